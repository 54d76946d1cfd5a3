// Format 89 survey line, navigation, installation, contact and processed
// sidescan records (1014-3199).
//
// 1014: n u16, type u16, turnradius f32, name 64 chars, then n points of
//       latitude_northing, longitude_easting f64.
// 1015: vertical_reference u8, latitude f64, longitude f64,
//       position_accuracy, height, height_accuracy, speed, course,
//       heading f32 (41 bytes).
// 1016: n u8, then n sets of delta_time u16, roll, pitch, heave,
//       heading f32.
// 1017: pan, tilt f32, always from byte 64.  1020: 164 bytes.  1022: 40
//       bytes.  3001: 446 bytes.
// 2004: 47 fixed bytes, then min(points_number, 5) points of five f32.
// 3199: serial u64, ping u32, multi_ping u16, recordversion u16, ss_source
//       u32, number_pixels u32, spare u32, pixelwidth f32, sonardepth f64,
//       altitude f64 (48 bytes), then number_pixels sidescan f32 and as
//       many alongtrack f32. At most 2048 pixels.
// Counts whose values run past the frame, or beyond the member, are -9.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k3;

// Walks the five time members in wire order, which puts Seconds ahead of Hours and Minutes. The
// callback decides what happens to each member, so reader and writer share a single ordering.
// Reordering these calls changes the byte layout of the records that embed a time.
template <typename Walk>
void time_fields(Walk &&io, s7kTime &t) {
  io("Year", t.Year);
  io("Day", t.Day);
  io("Seconds", t.Seconds);
  io("Hours", t.Hours);
  io("Minutes", t.Minutes);
}
// Same walk for a const time. When the enclosing record is const its s7kTime member is const too
// and cannot bind to the overload above, so the two lists must stay identical.
template <typename Walk>
void time_fields(Walk &&io, const s7kTime &t) {
  io("Year", t.Year);
  io("Day", t.Day);
  io("Seconds", t.Seconds);
  io("Hours", t.Hours);
  io("Minutes", t.Minutes);
}

// Prints in reading order rather than wire order, with Day zero-padded to three digits. Year 2020,
// Day 45, Hours 3, Minutes 7, Seconds 5.5 comes out as 2020-045-03:07: 5.500000, where the blank
// comes from the nine-column seconds field.
void print_time(const char *p, const s7kTime &t) {
  std::fprintf(stderr, "%s     s7kTime:                    %4u-%3.3u-%2.2u:%2.2u:%9.6f\n", p, t.Year, t.Day, t.Hours,
               t.Minutes, static_cast<double>(t.Seconds));
}

// Covers the 72 bytes ahead of the points: 2 for n, 2 for type, 4 for turnradius and 64 for name.
// V is deduced, so the same list serves a mutable record when reading or writing and a const one
// when printing.
template <typename Walk, typename V>
void surveyline_fields(Walk &&io, V &v) {
  io("n", v.n);
  io("type", v.type);
  io("turnradius", v.turnradius);
  io("name", v.name);
}

// The order of calls is the wire layout: 1 + 8 + 8 + 6 x 4 = 41 bytes. The strings serve as labels
// and have no influence on where a value lies.
template <typename Walk, typename V>
void navigation_fields(Walk &&io, V &v) {
  io("vertical_reference", v.vertical_reference);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("position_accuracy", v.position_accuracy);
  io("height", v.height);
  io("height_accuracy", v.height_accuracy);
  io("speed", v.speed);
  io("course", v.course);
  io("heading", v.heading);
}

// Two f32, 8 bytes in all. Reader, writer and printer of PanTilt all go through this list.
template <typename Walk, typename V>
void pantilt_fields(Walk &&io, V &v) {
  io("pan", v.pan);
  io("tilt", v.tilt);
}

// The printer for this record counts the scalar fields as they pass and changes its label style
// after the ninth. Inserting or moving a scalar ahead of tx_radius therefore alters the printed
// output as well as the wire layout.
template <typename Walk, typename V>
void installationids_fields(Walk &&io, V &v) {
  io("system_id", v.system_id);
  io("tx_id", v.tx_id);
  io("rx_id", v.rx_id);
  io("std_id", v.std_id);
  io("conf_pars", v.conf_pars);
  io("tx_length", v.tx_length);
  io("tx_width", v.tx_width);
  io("tx_height", v.tx_height);
  io("tx_radius", v.tx_radius);
  io("offset_srp2tx_x", v.offset_srp2tx_x);
  io("offset_srp2tx_y", v.offset_srp2tx_y);
  io("offset_srp2tx_z", v.offset_srp2tx_z);
  io("offset_tx_roll", v.offset_tx_roll);
  io("offset_tx_pitch", v.offset_tx_pitch);
  io("offset_tx_yaw", v.offset_tx_yaw);
  io("rx_length", v.rx_length);
  io("rx_width", v.rx_width);
  io("rx_height", v.rx_height);
  io("rx_radius", v.rx_radius);
  io("offset_srp2rx_x", v.offset_srp2rx_x);
  io("offset_srp2rx_y", v.offset_srp2rx_y);
  io("offset_srp2rx_z", v.offset_srp2rx_z);
  io("offset_rx_roll", v.offset_rx_roll);
  io("offset_rx_pitch", v.offset_rx_pitch);
  io("offset_rx_yaw", v.offset_rx_yaw);
  io("frequency", v.frequency);
  io("offset_vrp2srp_x", v.offset_vrp2srp_x);
  io("offset_vrp2srp_y", v.offset_vrp2srp_y);
  io("offset_vrp2srp_z", v.offset_vrp2srp_z);
  io("cable_length", v.cable_length);
  io("reserved", v.reserved);
}

template <typename Walk, typename V>
void mystery_fields(Walk &&io, V &v) {
  io("data", v.data);
}

// Walks the 47 fixed bytes, with the time embedded after pipe_number. Both points_number and n are
// carried, but the number of points that follow is taken from points_number. The printer lists its
// fields by hand, so a field added here needs a line there too.
template <typename Walk, typename V>
void pipe_fields(Walk &&io, V &v) {
  io("pipe_number", v.pipe_number);
  time_fields(io, v.s7kTime);
  io("ping_number", v.ping_number);
  io("multiping_number", v.multiping_number);
  io("pipe_diameter", v.pipe_diameter);
  io("sound_velocity", v.sound_velocity);
  io("sample_rate", v.sample_rate);
  io("finished", v.finished);
  io("points_number", v.points_number);
  io("n", v.n);
  io("reserved", v.reserved);
}

// Sets the wire order for contacts. The printer for this record does not use this walk but names
// each field itself, so the two have to be changed together.
template <typename Walk, typename V>
void contact_fields(Walk &&io, V &v) {
  io("target_id", v.target_id);
  io("ping_number", v.ping_number);
  time_fields(io, v.s7kTime);
  io("operator_name", v.operator_name);
  io("contact_state", v.contact_state);
  io("range", v.range);
  io("bearing", v.bearing);
  io("info_flags", v.info_flags);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("azimuth", v.azimuth);
  io("contact_length", v.contact_length);
  io("contact_width", v.contact_width);
  io("classification", v.classification);
  io("description", v.description);
}

// The names matter here beyond labelling: the printer compares them with "spare" to leave that
// field out, so renaming that string would make it appear in the output.
template <typename Walk, typename V>
void processed_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("recordversion", v.recordversion);
  io("ss_source", v.ss_source);
  io("number_pixels", v.number_pixels);
  io("spare", v.spare);
  io("pixelwidth", v.pixelwidth);
  io("sonardepth", v.sonardepth);
  io("altitude", v.altitude);
}

// Number of points actually on the wire. The clamp leaves points_number itself untouched: a value
// of 9 stays 9 in the record, while reader and writer both handle 5 points and stay within the
// fixed x, y, z, angle and number arrays.
std::size_t pipe_points(const qzsys_reson7k3_SonarPipeEnvironment &v) {
  return std::min<std::size_t>(v.points_number, kReson7k3MaxPipePoints);
}

}  // namespace

// The numbers are whole frame sizes: 64 header bytes, the body, and 4 closing bytes. Navigation
// gives 64 + 41 + 4 = 109, installation 64 + 164 + 4 = 232, the 40-byte record 108 and contact 64
// + 446 + 4 = 514. The three _IO records have their printers spelled out below.
QZR_RESON7K3_FIXED_RECORD(Navigation, QZ_DATA_NAV, 109, navigation_fields)
QZR_RESON7K3_FIXED_RECORD_IO(SonarInstallationIDs, QZ_DATA_INSTALLATION, 232, installationids_fields)
QZR_RESON7K3_FIXED_RECORD_IO(Mystery, QZ_DATA_RAW_LINE, 108, mystery_fields)
QZR_RESON7K3_FIXED_RECORD_IO(ContactOutput, QZ_DATA_CONTACT, 514, contact_fields)

// The transmitter's size keeps its colons; from the offsets on the names
// stand without one, and the reserved bytes print a column narrower.
QZR_RESON7K3_PRINTER(SonarInstallationIDs, {
  int field = 0;
  installationids_fields(
      [&](const char *name, const auto &x) {
        // The choice has to be made at compile time, because indexing x would not compile for a
        // scalar field. Arrays print one element per line and do not advance the field counter.
        if constexpr (std::is_array_v<std::remove_reference_t<decltype(x)>>) {
          for (std::size_t i = 0; i < std::size(x); ++i)
            std::fprintf(stderr, "%s     %s[%2zu]:          %d\n", p, name, i, static_cast<int>(x[i]));
        } else if (field++ < 9) {
          // Reached by the first nine scalars, system_id through tx_radius. The tenth,
          // offset_srp2tx_x, finds field at 9 and takes the other branch.
          Print{p, 24}(name, x);
        } else {
          std::fprintf(stderr, "%s     %-24s", p, name);
          Print::value(x);
          std::fprintf(stderr, "\n");
        }
      },
      v);
})

// The bytes stand one per line, without the prefix.
QZR_RESON7K3_PRINTER(Mystery, {
  std::fprintf(stderr, "%s     data:                   \n", p);
  for (const uint8_t b : v.data) std::fprintf(stderr, "%u \n", b);
})

QZR_RESON7K3_PRINTER(ContactOutput, {
  Print{p}("target_id", v.target_id);
  Print{p}("ping_number", v.ping_number);
  print_time(p, v.s7kTime);
  const Print q{p, 29};
  q("operator_name", v.operator_name);
  q("contact_state", v.contact_state);
  q("range", v.range);
  q("bearing", v.bearing);
  q("info_flags", v.info_flags);
  q("latitude", v.latitude);
  q("longitude", v.longitude);
  q("azimuth", v.azimuth);
  q("contact_length", v.contact_length);
  q("contact_width", v.contact_width);
  q("classification", v.classification);
  q("description", v.description);
})

extern "C" {

// Pan and tilt lie right behind the 64-byte header, whatever its Offset.
int qzr_reson7k3_rd_PanTilt(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.PanTilt;
  // The lambda decodes the body and reports the outcome, while read_record handles the work common
  // to the records. The cursor it passes in is deliberately left unnamed, since this record does
  // not start where that cursor stands.
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_TILT,
      [&](Cursor &) {
        // Builds a separate cursor at the end of the fixed header, bounded by the frame's Size.
        // This depends on v.header having been decoded before the lambda runs.
        Cursor c = Cursor::over(buffer, v.header.Size, qz::r7k::kHeaderBytes);
        pantilt_fields(Decode{c}, v);
        // The result must come from this local cursor: read_record knows nothing about it, so a
        // frame too short for the two floats would otherwise go unreported.
        return c.ok() ? Body::Ok : Body::Bad;
      },
      error);
  if (verbose >= 2) qzsys_reson7k3_print_PanTilt(verbose, &v, error);
  return status;
}
// Closes the function try block. These entry points have C linkage, so exceptions are turned into
// an error result here instead of travelling into the caller.
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_PanTilt(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                            int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->PanTilt;
  if (verbose >= 2) qzsys_reson7k3_print_PanTilt(verbose, &v, error);
  // The frame built here has no optional data section, so an offset or identifier kept from an
  // earlier read would refer to bytes that are not written. This changes the stored header, not a
  // copy.
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // 76 is 64 header bytes, 8 for the two angles and 4 closing bytes. The size passed has to agree
  // with what the lambda writes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 76, [&](auto &w) { pantilt_fields(Encode{w}, v); }, __FILE__,
      __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_PanTilt(int verbose, const qzsys_reson7k3_PanTilt *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_PanTilt";
  // print_open runs first and returns the line prefix, which goes straight into the Print
  // callback; 24 is the label width.
  pantilt_fields(Print{print_open(verbose, func, v, v->header), 24}, *v);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_SurveyLine(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.SurveyLine;
  // The steps inside depend on their order: decode the count, check it against the frame, grow the
  // arrays, then fill them.
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_SURVEY_LINE,
      [&](Cursor &c) {
        surveyline_fields(Decode{c}, v);
        const std::size_t n = v.n;
        // One point is two f64, 16 bytes. Testing before growing keeps a damaged count from
        // causing a large allocation; the u16 count could otherwise ask for 65535 points, about 1
        // MB.
        if (!c.fits(n, 16)) return Body::Bad;
        // Both arrays grow together under the single nalloc, so one capacity check covers either
        // of them.
        if (!qz::r7k::grow_entries(verbose, v.nalloc, n, error, v.latitude_northing, v.longitude_easting))
          return Body::NoMemory;
        // Points are interleaved on the wire, latitude_northing then longitude_easting for each,
        // although memory keeps them in two arrays.
        for (std::size_t i = 0; i < n; ++i) c >> v.latitude_northing[i] >> v.longitude_easting[i];
        return Body::Ok;
      },
      error);
  // The count may already be decoded when the body is rejected or memory runs out. Zeroing it
  // keeps later code from treating old array contents as points of this record.
  if (status != QZ_SUCCESS) v.n = 0;
  if (verbose >= 2) qzsys_reson7k3_print_SurveyLine(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_SurveyLine(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                               int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->SurveyLine;
  if (verbose >= 2) qzsys_reson7k3_print_SurveyLine(verbose, &v, error);
  const std::size_t n = v.n;
  // Refuses a count larger than the arrays hold before anything is read from them. A negative
  // nalloc is raised to 0 first, since converting it to size_t would give a huge capacity and let
  // every count through.
  if (!writable(n, static_cast<std::size_t>(std::max(v.nalloc, 0)), size, error)) return QZ_FAILURE;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // 140 is 64 header bytes, 72 fixed body bytes and 4 closing bytes. Three points give 140 + 48 =
  // 188.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 140 + 16 * n,
      [&](auto &w) {
        surveyline_fields(Encode{w}, v);
        for (std::size_t i = 0; i < n; ++i) {
          w.write(v.latitude_northing[i]);
          w.write(v.longitude_easting[i]);
        }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_SurveyLine(int verbose, const qzsys_reson7k3_SurveyLine *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_SurveyLine";
  const char *p = print_open(verbose, func, v, v->header);
  surveyline_fields(Print{p}, *v);
  Print{p}("nalloc", v->nalloc);
  // A caller may hand in a record whose n exceeds its allocation, and the writer prints before it
  // checks. Taking the smaller value keeps the loop inside the arrays, and a negative nalloc
  // prints no points.
  const int n = std::min<int>(v->n, v->nalloc);
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d latitude_northing:%f longitude_easting:%f\n", p, i, v->latitude_northing[i],
                 v->longitude_easting[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_Attitude(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.Attitude;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_ATTITUDE,
      [&](Cursor &c) {
        c >> v.n;
        const std::size_t n = v.n;
        // A set is one u16 and four f32, 2 + 16 = 18 bytes. The check comes before the arrays are
        // grown or touched.
        if (!c.fits(n, 18)) return Body::Bad;
        // Five parallel arrays share one nalloc. An array added to the record must be added to
        // this call, or it would not grow with the others.
        if (!qz::r7k::grow_entries(verbose, v.nalloc, n, error, v.delta_time, v.roll, v.pitch, v.heave, v.heading))
          return Body::NoMemory;
        for (std::size_t i = 0; i < n; ++i) c >> v.delta_time[i] >> v.roll[i] >> v.pitch[i] >> v.heave[i] >> v.heading[i];
        return Body::Ok;
      },
      error);
  // Drops a count that was decoded before the failure, so no sets are claimed that were not read.
  if (status != QZ_SUCCESS) v.n = 0;
  if (verbose >= 2) qzsys_reson7k3_print_Attitude(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_Attitude(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                             int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->Attitude;
  if (verbose >= 2) qzsys_reson7k3_print_Attitude(verbose, &v, error);
  const std::size_t n = v.n;
  // Same capacity test as for survey lines: n must fit nalloc, with a negative nalloc counted as
  // 0.
  if (!writable(n, static_cast<std::size_t>(std::max(v.nalloc, 0)), size, error)) return QZ_FAILURE;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // 69 is 64 header bytes, the one-byte n and 4 closing bytes. The largest count, 255, gives 69 +
  // 4590 = 4659 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 69 + 18 * n,
      [&](auto &w) {
        w.write(v.n);
        for (std::size_t i = 0; i < n; ++i) {
          w.write(v.delta_time[i]);
          // The four floats share a braced list, which needs elements of one type. That is why the
          // u16 delta_time is written separately, ahead of them as the layout requires.
          for (const float x : {v.roll[i], v.pitch[i], v.heave[i], v.heading[i]}) w.write(x);
        }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_Attitude(int verbose, const qzsys_reson7k3_Attitude *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_Attitude";
  const char *p = print_open(verbose, func, v, v->header);
  Print{p}("n", v->n);
  Print{p}("nalloc", v->nalloc);
  const int n = std::min<int>(v->n, v->nalloc);
  // heading is printed before heave here, the reverse of the wire order. The labels match the
  // values, so the line must not be taken as a guide to the layout.
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d delta_time:%d roll:%f pitch:%f heading:%f heave:%f\n", p, i, v->delta_time[i],
                 v->roll[i], v->pitch[i], v->heading[i], v->heave[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_SonarPipeEnvironment(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.SonarPipeEnvironment;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_PIPE,
      [&](Cursor &c) {
        pipe_fields(Decode{c}, v);
        const std::size_t k = pipe_points(v);
        // A point is five f32, 20 bytes. The clamped count is checked, so a frame with
        // points_number 9 needs room for 5 points, 100 bytes.
        if (!c.fits(k, 20)) return Body::Bad;
        for (std::size_t j = 0; j < k; ++j) c >> v.x[j] >> v.y[j] >> v.z[j] >> v.angle[j] >> v.number[j];
        return Body::Ok;
      },
      error);
  // No count is reset after a failure, unlike in the records with growing arrays. The point arrays
  // are fixed in size, and the writer clamps points_number again through pipe_points.
  if (verbose >= 2) qzsys_reson7k3_print_SonarPipeEnvironment(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_SonarPipeEnvironment(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                         int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->SonarPipeEnvironment;
  if (verbose >= 2) qzsys_reson7k3_print_SonarPipeEnvironment(verbose, &v, error);
  const std::size_t k = pipe_points(v);
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // 115 is 64 + 47 + 4, and five points bring the frame to its largest size, 215 bytes. Because k
  // is clamped there is no count to refuse, hence no writable test.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 115 + 20 * k,
      [&](auto &w) {
        pipe_fields(Encode{w}, v);
        for (std::size_t j = 0; j < k; ++j)
          for (const float x : {v.x[j], v.y[j], v.z[j], v.angle[j], v.number[j]}) w.write(x);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_SonarPipeEnvironment(int verbose, const qzsys_reson7k3_SonarPipeEnvironment *v,
                                              int *error) try {
  const char *func = "qzsys_reson7k3_print_SonarPipeEnvironment";
  const char *p = print_open(verbose, func, v, v->header);
  Print{p}("pipe_number", v->pipe_number);
  print_time(p, v->s7kTime);
  Print{p, 29}("ping_number", v->ping_number);
  Print{p, 29}("multiping_number", v->multiping_number);
  Print{p, 29}("pipe_diameter", v->pipe_diameter);
  Print{p, 29}("sound_velocity", v->sound_velocity);
  Print{p, 29}("sample_rate", v->sample_rate);
  Print{p, 29}("finished", v->finished);
  Print{p, 29}("points_number", v->points_number);
  Print{p, 29}("n", v->n);
  for (int i = 0; i < 10; ++i) std::fprintf(stderr, "%s     reserved[%d]:                %u\n", p, i, v->reserved[i]);
  // Prints all the fixed slots whatever points_number says, so slots past the decoded count appear
  // as well.
  for (int j = 0; j < kReson7k3MaxPipePoints; ++j)
    std::fprintf(stderr, "%s     Points[%d] (x y z angle #):  %.3f %.3f %.3f %.3f %.3f\n", p, j, v->x[j], v->y[j],
                 v->z[j], v->angle[j], v->number[j]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_ProcessedSideScan(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.ProcessedSideScan;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        processed_fields(Decode{c}, v);
        const std::size_t n = v.number_pixels;
        // The arrays are fixed members, so the limit of 2048 must hold before anything is copied.
        // The 8 bytes per pixel are one sidescan and one alongtrack f32; a full record needs 16384
        // bytes after the fixed part.
        if (n > kReson7k3MaxPixels || !c.fits(n, 8)) return Body::Bad;
        // The two arrays lie one after the other, not pixel by pixel. With 3 pixels, bytes 0-11
        // are sidescan and bytes 12-23 are alongtrack.
        c.array(v.sidescan, n);
        c.array(v.alongtrack, n);
        return Body::Ok;
      },
      error);
  // A rejected number_pixels can be far above the array size. Zero leaves the record consistent
  // with having no pixels.
  if (status != QZ_SUCCESS) v.number_pixels = 0;
  if (verbose >= 2) qzsys_reson7k3_print_ProcessedSideScan(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_ProcessedSideScan(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                      int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->ProcessedSideScan;
  if (verbose >= 2) qzsys_reson7k3_print_ProcessedSideScan(verbose, &v, error);
  // The capacity is the fixed array size, as there is no nalloc here. The test must precede the
  // writing, which reads n elements from both arrays.
  if (!writable(v.number_pixels, kReson7k3MaxPixels, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_pixels;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // 116 is 64 + 48 + 4. With all 2048 pixels the frame takes 116 + 16384 = 16500 bytes.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 116 + 8 * n,
      [&](auto &w) {
        processed_fields(Encode{w}, v);
        qz::r7k::put_array(w, v.sidescan, n);
        qz::r7k::put_array(w, v.alongtrack, n);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_ProcessedSideScan(int verbose, const qzsys_reson7k3_ProcessedSideScan *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_ProcessedSideScan";
  const char *p = print_open(verbose, func, v, v->header);
  // Wraps Print to filter by field name, so the shared walk can be reused. The spare field is
  // still read and written, just not shown.
  processed_fields([p](const char *name, const auto &x) {
    if (std::strcmp(name, "spare") != 0) Print{p}(name, x);
  }, *v);
  // The comparison is done in uint32_t because number_pixels is a u32: as an int, a value above
  // 2147483647 would turn negative and win the minimum.
  const uint32_t n = std::min<uint32_t>(v->number_pixels, kReson7k3MaxPixels);
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     pixel[%d]:  sidescan:%f alongtrack:%f\n", p, i, v->sidescan[i], v->alongtrack[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
