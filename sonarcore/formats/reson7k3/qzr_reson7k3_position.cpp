// Format 89 position, motion and environment records (1000-1013).
//
// 1000: offset_x, offset_y, offset_z, water_z f32 (16 bytes).
// 1001, 1002: offset x, y, z, roll, pitch, yaw f32 (24 bytes).
// 1003: datum i32, latency f32, latitude f64, longitude f64, height f64,
//       type, utm_zone, quality, method, nsat u8 (37 bytes).
// 1004: bitfield u8, reserved u8, n u16, frequency f32, then n f32 for
//       each set bit, bit 0 to 7 (pitch, roll, heading, heave and their
//       rates).
// 1005: tide f32, source u16, flags u8, gauge u16, datum i32, latency f32,
//       latitude, longitude, height f64, type u8, utm_zone u8 (43 bytes).
// 1006: altitude f32.  1008: descriptor u8, correction u8, reserved u16,
//       depth f32.  1012: roll, pitch, heave f32.  1013: heading f32.
// 1007: bitfield u8, reserved u8, n u16, frequency f32, then x, y, z (bit
//       0) and xa, ya, za (bit 1), n f32 each.
// 1009: position_flag u8, reserved1 u8, reserved2 u16, latitude f64,
//       longitude f64, n u32, then n points of depth, sound_velocity f32.
// 1010: 36 fixed bytes, then n samples of five f32.
// 1011: 320 bytes of geodetic parameters.
// Counts whose values run past the frame are -9, before any array grows.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k3;

// Decodes, encodes and prints position, attitude, motion and environment records. Kinds of fixed
// size need only a field list and a macro line that gives the frame length. The four with counted
// values have their own readers, writers and printers, built on the same lists. Their readers
// check the count against the bytes left, grow the arrays, then fill them, and set n to zero on
// failure; their writers check the room, clear the optional data fields and compute the length
// before encoding. In these four records nalloc counts entries, not bytes.
template <typename Walk, typename V>
void referencepoint_fields(Walk &&io, V &v) {
  io("offset_x", v.offset_x);
  io("offset_y", v.offset_y);
  io("offset_z", v.offset_z);
  io("water_z", v.water_z);
}

// Serves both the calibrated and the uncalibrated sensor offset, so a change here alters the
// layout of both records.
template <typename Walk, typename V>
void sensoroffset_fields(Walk &&io, V &v) {
  io("offset_x", v.offset_x);
  io("offset_y", v.offset_y);
  io("offset_z", v.offset_z);
  io("offset_roll", v.offset_roll);
  io("offset_pitch", v.offset_pitch);
  io("offset_yaw", v.offset_yaw);
}

// The printer below picks out nsat by the name given here, so the string is more than a label.
template <typename Walk, typename V>
void position_fields(Walk &&io, V &v) {
  io("datum", v.datum);
  io("latency", v.latency);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("height", v.height);
  io("type", v.type);
  io("utm_zone", v.utm_zone);
  io("quality", v.quality);
  io("method", v.method);
  io("nsat", v.nsat);
}

// The common start of the custom attitude and motion over ground records, 8 bytes in both. The
// bitfield comes first and decides which series follow, but its bits mean different things in the
// two records.
template <typename Walk, typename V>
void series_fields(Walk &&io, V &v) {
  io("bitfield", v.bitfield);
  io("reserved", v.reserved);
  io("n", v.n);
  io("frequency", v.frequency);
}

template <typename Walk, typename V>
void tide_fields(Walk &&io, V &v) {
  io("tide", v.tide);
  io("source", v.source);
  io("flags", v.flags);
  io("gauge", v.gauge);
  io("datum", v.datum);
  io("latency", v.latency);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("height", v.height);
  io("type", v.type);
  io("utm_zone", v.utm_zone);
}

template <typename Walk, typename V>
void altitude_fields(Walk &&io, V &v) {
  io("Altitude", v.Altitude);
}

template <typename Walk, typename V>
void depth_fields(Walk &&io, V &v) {
  io("descriptor", v.descriptor);
  io("correction", v.correction);
  io("reserved", v.reserved);
  io("depth", v.depth);
}

// The count is the last of these fields, so once the walk is done the cursor stands at the first
// depth.
template <typename Walk, typename V>
void svp_fields(Walk &&io, V &v) {
  io("position_flag", v.position_flag);
  io("reserved1", v.reserved1);
  io("reserved2", v.reserved2);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("n", v.n);
}

// These 36 bytes end with the count, so the samples follow directly after the walk.
template <typename Walk, typename V>
void ctd_fields(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("velocity_source_flag", v.velocity_source_flag);
  io("velocity_algorithm", v.velocity_algorithm);
  io("conductivity_flag", v.conductivity_flag);
  io("pressure_flag", v.pressure_flag);
  io("position_flag", v.position_flag);
  io("validity", v.validity);
  io("reserved", v.reserved);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("sample_rate", v.sample_rate);
  io("n", v.n);
}

// No count in this list controls a loop: number_parameters is carried as a plain value, and the
// record keeps its fixed size whatever it says.
template <typename Walk, typename V>
void geodesy_fields(Walk &&io, V &v) {
  io("spheroid", v.spheroid);
  io("semimajoraxis", v.semimajoraxis);
  io("flattening", v.flattening);
  io("reserved1", v.reserved1);
  io("datum", v.datum);
  io("calculation_method", v.calculation_method);
  io("number_parameters", v.number_parameters);
  io("dx", v.dx);
  io("dy", v.dy);
  io("dz", v.dz);
  io("rx", v.rx);
  io("ry", v.ry);
  io("rz", v.rz);
  io("scale", v.scale);
  io("reserved2", v.reserved2);
  io("grid_name", v.grid_name);
  io("distance_units", v.distance_units);
  io("angular_units", v.angular_units);
  io("latitude_origin", v.latitude_origin);
  io("central_meriidan", v.central_meriidan);
  io("false_easting", v.false_easting);
  io("false_northing", v.false_northing);
  io("central_scale_factor", v.central_scale_factor);
  io("custom_identifier", v.custom_identifier);
  io("reserved3", v.reserved3);
}

template <typename Walk, typename V>
void rollpitchheave_fields(Walk &&io, V &v) {
  io("roll", v.roll);
  io("pitch", v.pitch);
  io("heave", v.heave);
}

template <typename Walk, typename V>
void heading_fields(Walk &&io, V &v) {
  io("Heading", v.Heading);
}

// The channels of a custom attitude, in bit order.
auto attitude_channels(qzsys_reson7k3_CustomAttitude &v) {
  // The index in this array is the bit number, so entry 4, pitchrate, belongs to bit 0x10. The
  // entries point to the members, not to the float arrays, so growing through them updates the
  // struct and the table stays valid afterwards.
  return std::array<float **, 8>{&v.pitch, &v.roll, &v.heading, &v.heave,
                                 &v.pitchrate, &v.rollrate, &v.headingrate, &v.heaverate};
}
auto motion_channels(qzsys_reson7k3_MotionOverGround &v) {
  // Three entries belong to each bit: index k goes with bit k / 3, so 0 to 2 depend on bit 0 and 3
  // to 5 on bit 1.
  return std::array<float **, 6>{&v.x, &v.y, &v.z, &v.xa, &v.ya, &v.za};
}
int motion_groups(uint8_t bitfield) {
  // Gives 0, 1 or 2 and ignores the higher bits: 0x3 gives 2, and 0x6 gives 1. The size check and
  // the frame length both rest on it.
  return (bitfield & 1) + ((bitfield >> 1) & 1);
}

}  // namespace

// The frame length given in each of these lines is the body plus 68 bytes of framing: 16 + 68 = 84
// here, 24 + 68 = 92 for the offsets and 320 + 68 = 388 for geodesy. A field added to a list
// changes this number too.
QZR_RESON7K3_FIXED_RECORD_AT(ReferencePoint, QZ_DATA_PARAMETER, 84, referencepoint_fields, 25)
QZR_RESON7K3_FIXED_RECORD_AT(UncalibratedSensorOffset, QZ_DATA_PARAMETER, 92, sensoroffset_fields, 25)
QZR_RESON7K3_FIXED_RECORD_AT(CalibratedSensorOffset, QZ_DATA_PARAMETER, 92, sensoroffset_fields, 25)
QZR_RESON7K3_FIXED_RECORD_IO(Position, QZ_DATA_NAV1, 105, position_fields)
QZR_RESON7K3_PRINTER(Position, position_fields(
                                   [p](const char *name, const auto &x) {
                                     // Position gets its printer separately because one field is
                                     // printed with a different setting from the rest. The names p
                                     // and v come from the macro's own expansion.
                                     Print{p, std::strcmp(name, "nsat") == 0 ? 23 : 25}(name, x);
                                   },
                                   v))
QZR_RESON7K3_FIXED_RECORD(Tide, QZ_DATA_TIDE, 111, tide_fields)
QZR_RESON7K3_FIXED_RECORD(Altitude, QZ_DATA_ALTITUDE, 72, altitude_fields)
QZR_RESON7K3_FIXED_RECORD_AT(Depth, QZ_DATA_SONARDEPTH, 76, depth_fields, 29)
QZR_RESON7K3_FIXED_RECORD(Geodesy, QZ_DATA_PARAMETER, 388, geodesy_fields)
QZR_RESON7K3_FIXED_RECORD(RollPitchHeave, QZ_DATA_ATTITUDE1, 80, rollpitchheave_fields)
QZR_RESON7K3_FIXED_RECORD(Heading, QZ_DATA_HEADING, 72, heading_fields)

extern "C" {

int qzr_reson7k3_rd_CustomAttitude(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.CustomAttitude;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_ATTITUDE2,
      [&](Cursor &c) {
        series_fields(Decode{c}, v);
        const std::size_t n = v.n;
        // One sample takes 4 bytes for each set bit. A bitfield of 0x0F with n = 50 needs 4 * 4 *
        // 50 = 800 bytes, and this is settled before memory is requested.
        if (!c.fits(n, 4 * static_cast<std::size_t>(std::popcount(v.bitfield)))) return Body::Bad;
        auto ch = attitude_channels(v);
        // All eight arrays grow, whichever bits are set, because they share one nalloc and the
        // printer reads all of them. The size passed is n itself, since this call takes entries.
        if (!qz::r7k::grow_entries(verbose, v.nalloc, n, error, *ch[0], *ch[1], *ch[2], *ch[3], *ch[4], *ch[5], *ch[6],
                                   *ch[7]))
          return Body::NoMemory;
        // Each channel is stored whole, one after another, with the lowest bit first. A channel
        // that is absent takes up no bytes, so the cursor must not move for it.
        for (int bit = 0; bit < 8; ++bit)
          if ((v.bitfield & (1u << bit)) != 0) c.array(*ch[bit], n);
        return Body::Ok;
      },
      error);
  // The decoded n would otherwise outlive a refused record and describe samples that were never
  // read.
  if (status != QZ_SUCCESS) v.n = 0;
  if (verbose >= 2) qzsys_reson7k3_print_CustomAttitude(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_CustomAttitude(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                   int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->CustomAttitude;
  if (verbose >= 2) qzsys_reson7k3_print_CustomAttitude(verbose, &v, error);
  const std::size_t n = v.n;
  const int bits = std::popcount(v.bitfield);
  // The nalloc here is signed. Without the max, a negative value would turn into a huge size_t and
  // pass as plenty of room. With no bits set no array is read, so no room is needed.
  if (bits > 0 && !writable(n, static_cast<std::size_t>(std::max(v.nalloc, 0)), size, error)) return QZ_FAILURE;
  // The frame is sized for the body alone, so offsets left in the header by an earlier read must
  // not go out with it. The stored header itself is changed.
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  auto ch = attitude_channels(v);
  // 76 is 68 bytes of framing plus the 8 fixed bytes. Four channels of 50 samples give 76 + 4 * 50
  // * 4 = 876.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 76 + 4 * n * static_cast<std::size_t>(bits),
      [&](auto &w) {
        series_fields(Encode{w}, v);
        // Tests the bits in the same order as the reader, since a channel carries no mark of its
        // own in the record.
        for (int bit = 0; bit < 8; ++bit)
          if ((v.bitfield & (1u << bit)) != 0) qz::r7k::put_array(w, *ch[bit], n);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_CustomAttitude(int verbose, const qzsys_reson7k3_CustomAttitude *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_CustomAttitude";
  const char *p = print_open(verbose, func, v, v->header);
  series_fields(Print{p}, *v);
  Print{p}("nalloc", v->nalloc);
  // Compared as int, so a nalloc of zero or less prints no rows. The writer calls this before
  // checking the room, which makes the limit necessary.
  const int n = std::min<int>(v->n, v->nalloc);
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d pitch:%f roll:%f heading:%f heave:%f\n", p, i, v->pitch[i], v->roll[i],
                 v->heading[i], v->heave[i]);
  // The rates get a second pass, so the printout lists all angles and heave first and the rates
  // after them, under the same index i.
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d pitchrate:%f rollrate:%f headingrate:%f heaverate:%f\n", p, i, v->pitchrate[i],
                 v->rollrate[i], v->headingrate[i], v->heaverate[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_MotionOverGround(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.MotionOverGround;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_MOTION,
      [&](Cursor &c) {
        series_fields(Decode{c}, v);
        const std::size_t n = v.n;
        // A group is three f32 series, or 12 bytes a sample. With both groups and n = 10 the
        // record must still hold 240 bytes.
        if (!c.fits(n, 12 * static_cast<std::size_t>(motion_groups(v.bitfield)))) return Body::Bad;
        auto ch = motion_channels(v);
        // Both groups get room even when only one is present, so that nalloc holds for all six
        // arrays.
        if (!qz::r7k::grow_entries(verbose, v.nalloc, n, error, *ch[0], *ch[1], *ch[2], *ch[3], *ch[4], *ch[5]))
          return Body::NoMemory;
        // k / 3 turns the channel index into its bit: x, y and z test bit 0, and xa, ya and za
        // test bit 1. Each series is read whole before the next.
        for (int k = 0; k < 6; ++k)
          if ((v.bitfield & (1u << (k / 3))) != 0) c.array(*ch[k], n);
        return Body::Ok;
      },
      error);
  // Cleared so that the printer below and later users see an empty series after a failure.
  if (status != QZ_SUCCESS) v.n = 0;
  if (verbose >= 2) qzsys_reson7k3_print_MotionOverGround(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_MotionOverGround(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                     int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->MotionOverGround;
  if (verbose >= 2) qzsys_reson7k3_print_MotionOverGround(verbose, &v, error);
  const std::size_t n = v.n;
  const int groups = motion_groups(v.bitfield);
  // The same rule as for the custom attitude: room counts only if a group is written, and a
  // negative nalloc is taken as none.
  if (groups > 0 && !writable(n, static_cast<std::size_t>(std::max(v.nalloc, 0)), size, error)) return QZ_FAILURE;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  auto ch = motion_channels(v);
  // Two groups of 10 samples give 76 + 12 * 10 * 2 = 316 bytes, which has to match what the loop
  // below puts out.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 76 + 12 * n * static_cast<std::size_t>(groups),
      [&](auto &w) {
        series_fields(Encode{w}, v);
        for (int k = 0; k < 6; ++k)
          if ((v.bitfield & (1u << (k / 3))) != 0) qz::r7k::put_array(w, *ch[k], n);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_MotionOverGround(int verbose, const qzsys_reson7k3_MotionOverGround *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_MotionOverGround";
  const char *p = print_open(verbose, func, v, v->header);
  series_fields(Print{p}, *v);
  Print{p}("nalloc", v->nalloc);
  // The smaller of the two limits the rows, so a count larger than the arrays doesn't lead past
  // their end.
  const int n = std::min<int>(v->n, v->nalloc);
  for (int i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d x:%f y:%f z:%f xa:%f ya:%f za:%f\n", p, i, v->x[i], v->y[i], v->z[i], v->xa[i],
                 v->ya[i], v->za[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_SoundVelocityProfile(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.SoundVelocityProfile;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_VELOCITY_PROFILE,
      [&](Cursor &c) {
        svp_fields(Decode{c}, v);
        const std::size_t n = v.n;
        // A point is two f32. The count is compared with the bytes left before the arrays grow, so
        // a damaged n fails here and not in a large allocation.
        if (!c.fits(n, 8)) return Body::Bad;
        if (!qz::r7k::grow_entries(verbose, v.nalloc, n, error, v.depth, v.sound_velocity)) return Body::NoMemory;
        // Depth and velocity alternate in the record, unlike the series of the attitude records,
        // so the two arrays are filled side by side.
        for (std::size_t i = 0; i < n; ++i) c >> v.depth[i] >> v.sound_velocity[i];
        return Body::Ok;
      },
      error);
  // An n that was decoded before the failure must not stay next to arrays that don't match it.
  if (status != QZ_SUCCESS) v.n = 0;
  if (verbose >= 2) qzsys_reson7k3_print_SoundVelocityProfile(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_SoundVelocityProfile(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                         int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->SoundVelocityProfile;
  if (verbose >= 2) qzsys_reson7k3_print_SoundVelocityProfile(verbose, &v, error);
  const std::size_t n = v.n;
  // Checked without a condition, because this record has no bits that could leave its arrays out.
  if (!writable(n, v.nalloc, size, error)) return QZ_FAILURE;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // 92 is 68 bytes of framing plus 24 fixed bytes. A profile of 20 points gives 92 + 8 * 20 = 252.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 92 + 8 * n,
      [&](auto &w) {
        svp_fields(Encode{w}, v);
        // Writes the pairs alternately, as the reader takes them. Writing one array after the
        // other would keep the length but mix up depths and velocities.
        for (std::size_t i = 0; i < n; ++i) {
          w.write(v.depth[i]);
          w.write(v.sound_velocity[i]);
        }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_SoundVelocityProfile(int verbose, const qzsys_reson7k3_SoundVelocityProfile *v,
                                              int *error) try {
  const char *func = "qzsys_reson7k3_print_SoundVelocityProfile";
  const char *p = print_open(verbose, func, v, v->header);
  svp_fields(Print{p}, *v);
  Print{p}("nalloc", v->nalloc);
  // Keeps the rows within the room of the arrays, as this also runs on a record that the writer
  // has not yet checked.
  const uint32_t n = std::min(v->n, v->nalloc);
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     i:%d depth:%f sound_velocity:%f\n", p, i, v->depth[i], v->sound_velocity[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_CTD(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.CTD;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_CTD,
      [&](Cursor &c) {
        ctd_fields(Decode{c}, v);
        const std::size_t n = v.n;
        // A sample is five f32, so 20 samples need 400 bytes after the fixed part.
        if (!c.fits(n, 20)) return Body::Bad;
        // One nalloc covers the five arrays, so they have to be passed together. Growing one of
        // them alone would make the shared figure wrong for the rest.
        if (!qz::r7k::grow_entries(verbose, v.nalloc, n, error, v.conductivity_salinity, v.temperature,
                                   v.pressure_depth, v.sound_velocity, v.absorption))
          return Body::NoMemory;
        // The five values of a sample stand together, and the order of this chain is their order
        // in the record. The writer's list must name them in the same order.
        for (std::size_t i = 0; i < n; ++i)
          c >> v.conductivity_salinity[i] >> v.temperature[i] >> v.pressure_depth[i] >> v.sound_velocity[i] >>
              v.absorption[i];
        return Body::Ok;
      },
      error);
  // Leaves an empty record after a failure, whatever count had been decoded by then.
  if (status != QZ_SUCCESS) v.n = 0;
  if (verbose >= 2) qzsys_reson7k3_print_CTD(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_CTD(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                        int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->CTD;
  if (verbose >= 2) qzsys_reson7k3_print_CTD(verbose, &v, error);
  const std::size_t n = v.n;
  // The five arrays are read for each of the n samples, so this must pass before the encoding
  // starts.
  if (!writable(n, v.nalloc, size, error)) return QZ_FAILURE;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // 104 is 68 bytes of framing plus the 36 fixed bytes. With 20 samples the frame is 104 + 20 * 20
  // = 504 bytes long.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 104 + 20 * n,
      [&](auto &w) {
        ctd_fields(Encode{w}, v);
        // The inner list gathers one value from each array, which turns the separate arrays back
        // into samples of 20 bytes.
        for (std::size_t i = 0; i < n; ++i)
          for (const float x : {v.conductivity_salinity[i], v.temperature[i], v.pressure_depth[i], v.sound_velocity[i],
                                v.absorption[i]})
            w.write(x);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_CTD(int verbose, const qzsys_reson7k3_CTD *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_CTD";
  const char *p = print_open(verbose, func, v, v->header);
  ctd_fields(Print{p}, *v);
  Print{p}("nalloc", v->nalloc);
  // Stops at the smaller of count and room, because a caller may have set n without growing the
  // arrays.
  const uint32_t n = std::min(v->n, v->nalloc);
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr,
                 "%s     i:%d conductivity_salinity:%f temperature:%f pressure_depth:%f sound_velocity:%f "
                 "absorption:%f\n",
                 p, i, v->conductivity_salinity[i], v->temperature[i], v->pressure_depth[i], v->sound_velocity[i],
                 v->absorption[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
