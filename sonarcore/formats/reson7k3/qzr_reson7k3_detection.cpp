// Format 89 bathymetry (7006), raw detection (7027) and segmented raw
// detection (7047) records, with their optional data.
//
// 7006: serial u64, ping u32, multi_ping u16, N u32, [version 5:
//       layer_comp_flag u8, sound_vel_flag u8, sound_velocity f32], then N
//       ranges f32, N qualities u8, N intensities f32 and, when the frame is
//       long enough, N min and N max depth gates f32.
// 7027: serial u64, ping u32, multi_ping u16, N u32, S u32 (bytes per
//       entry), detection_algorithm u8, detection_flags u32, sampling_rate
//       f32, tx_angle f32, applied_roll f32, reserved 15 x u32 (99 bytes);
//       N entries: beam_descriptor u16, detection_point f32, rx_angle f32,
//       flags u32, quality u32, then uncertainty, intensity, min, max f32
//       as S covers them (18 to 34 bytes; S bytes when above 34).
// 7047: record_header_size u16, n_segments u32, segment_field_size u16,
//       n_rx u32, rx_field_size u16, serial u64, ping u32, multi_ping u16,
//       sound_velocity f32, rx_delay f32 (36 bytes); segment entries of
//       max(size, 68) bytes, detection entries of max(size, 32) bytes.
// Optional data (all three): frequency f32, latitude f64, longitude f64,
//       heading f32, height_source u8, tide, roll, pitch, heave,
//       vehicle_depth f32 (45 bytes), then per beam depth, alongtrack,
//       acrosstrack, pointing_angle, azimuth_angle f32.
// Counts above the member's arrays, or running past the frame, are -9.
#include <algorithm>
#include <cstring>

#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k3;

// The fixed part is the sum of the optional_fields entries: 4 + 8 + 8 + 4 + 1 + 5 x 4 = 45 bytes.
// The writers use both constants to work out a frame's length before encoding, so a field added to
// a table without changing its constant makes the length comparison in write_record fail.
constexpr std::size_t kOptionalFixed = 45;
constexpr std::size_t kOptionalPerBeam = 20;

// One table serves several walks: Decode fills the fields, Encode puts them, Print lists them, and
// a lambda in the Bathymetry reader clears them. The order of the calls is the byte order in the
// frame, so moving a line changes the format. V is deduced as const when a printer passes its
// member.
template <typename Walk, typename V>
void optional_fields(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("heading", v.heading);
  io("height_source", v.height_source);
  io("tide", v.tide);
  io("roll", v.roll);
  io("pitch", v.pitch);
  io("heave", v.heave);
  io("vehicle_depth", v.vehicle_depth);
}

// The five values of one beam lie together in the frame although the member keeps them in five
// parallel arrays, so the walk goes beam by beam. The caller must keep i within those arrays;
// nothing is tested here.
template <typename Walk, typename V>
void optional_beam(Walk &&io, V &v, std::size_t i) {
  io("depth", v.depth[i]);
  io("alongtrack", v.alongtrack[i]);
  io("acrosstrack", v.acrosstrack[i]);
  io("pointing_angle", v.pointing_angle[i]);
  io("azimuth_angle", v.azimuth_angle[i]);
}

// Reads the optional block of n beams; false when it runs past the frame.
template <typename V>
bool read_optional(const unsigned char *buffer, V &v, std::size_t n) {
  // The block gets a cursor of its own because it is found by OptionalDataOffset and not by where
  // the record data ended. An offset outside the frame gives an empty cursor, and the read then
  // ends in false.
  Cursor o = optional_cursor(buffer, v.header);
  optional_fields(Decode{o}, v);
  // One test covers all beams before the loop starts. For n = 10 it asks for 200 bytes after the
  // 45 fixed ones. The fixed fields may already have been stored when this returns false, so
  // callers refuse the whole record.
  if (!o.fits(n, kOptionalPerBeam)) return false;
  for (std::size_t i = 0; i < n; ++i) optional_beam(Decode{o}, v, i);
  return o.ok();
}

// Runs once with the Sizer and once with the real writer, so it must put the same bytes both
// times. n has to be the beam count the caller used for its length: 45 + 20n bytes come out.
template <typename W, typename V>
void write_optional(W &w, V &v, std::size_t n) {
  optional_fields(Encode{w}, v);
  for (std::size_t i = 0; i < n; ++i) optional_beam(Encode{w}, v, i);
}

// The optionaldata flag is not stored in the frame, which shows the block's presence by a nonzero
// offset. It is therefore printed by hand here and is missing from the field table; its spacing
// matches the default column of Print.
template <typename V>
void print_optional(const char *p, const V &v) {
  std::fprintf(stderr, "%s     optionaldata:               %d\n", p, v.optionaldata);
  optional_fields(Print{p}, v);
}

// ---- 7006 --------------------------------------------------------------------

template <typename Walk, typename V>
void bathymetry_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
}
// Kept apart from bathymetry_fields because frames below version 5 lack these 6 bytes. The writer
// puts both tables, 18 + 6 = 24 bytes, which with the 64 header bytes gives the 88 in its offset
// formula.
template <typename Walk, typename V>
void bathymetry_v5_fields(Walk &&io, V &v) {
  io("layer_comp_flag", v.layer_comp_flag);
  io("sound_vel_flag", v.sound_vel_flag);
  io("sound_velocity", v.sound_velocity);
}

// ---- 7027 --------------------------------------------------------------------

constexpr uint32_t kMaxBeamDescriptor = 512;

// data_field_size travels in this table, so the writer has to settle its value before encoding
// starts. reserved is an array, which Print shows as one line per element.
template <typename Walk, typename V>
void rawdetection_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("data_field_size", v.data_field_size);
  io("detection_algorithm", v.detection_algorithm);
  io("detection_flags", v.detection_flags);
  io("sampling_rate", v.sampling_rate);
  io("tx_angle", v.tx_angle);
  io("applied_roll", v.applied_roll);
  io("reserved", v.reserved);
}

// Bytes of an entry's values that a data_field_size covers.
std::size_t rawdetection_covered(uint32_t s) {
  // Only whole trailing floats count, so the size is rounded down to a step: 25 gives 22, which is
  // the 18 leading bytes plus uncertainty. Anything below 18 still gives 18, because the first
  // five fields are walked in every case.
  if (s >= 34) return 34;
  if (s >= 30) return 30;
  if (s >= 26) return 26;
  if (s >= 22) return 22;
  return 18;
}

// covered must come from rawdetection_covered. Each threshold below is the entry's length once
// that float is included: 18 + 4 = 22 for uncertainty, up to 34 for max. Fields that are not
// covered are left untouched by the walk.
template <typename Walk, typename E>
void rawdetection_entry(Walk &&io, E &e, std::size_t covered) {
  io("beam_descriptor", e.beam_descriptor);
  io("detection_point", e.detection_point);
  io("rx_angle", e.rx_angle);
  io("flags", e.flags);
  io("quality", e.quality);
  if (covered >= 22) io("uncertainty", e.uncertainty);
  if (covered >= 26) io("intensity", e.intensity);
  if (covered >= 30) io("min", e.min);
  if (covered >= 34) io("max", e.max);
}

// ---- 7047 --------------------------------------------------------------------

constexpr std::size_t kSegmentBytes = 68;
// This and kSegmentBytes are the bytes that one call of rx_entry and of segment_entry takes. The
// reader subtracts them from the stride to find the padding and the writer multiplies them into
// the length, so they must change together with those tables.
constexpr std::size_t kRxBytes = 32;

// The two field sizes and the two counts come before the entries they describe, so the reader
// knows both strides once this walk is done. The writer must likewise set the sizes before it
// encodes this table.
template <typename Walk, typename V>
void segmented_fields(Walk &&io, V &v) {
  io("record_header_size", v.record_header_size);
  io("n_segments", v.n_segments);
  io("segment_field_size", v.segment_field_size);
  io("n_rx", v.n_rx);
  io("rx_field_size", v.rx_field_size);
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("sound_velocity", v.sound_velocity);
  io("rx_delay", v.rx_delay);
}

// Takes exactly kSegmentBytes. Bytes that a larger segment_field_size adds are not known to this
// table; the reader skips them after each call.
template <typename Walk, typename E>
void segment_entry(Walk &&io, E &e) {
  io("segment_number", e.segment_number);
  io("txalong", e.txalong);
  io("txacross", e.txacross);
  io("txdelay", e.txdelay);
  io("freq", e.freq);
  io("type", e.type);
  io("bandwidth", e.bandwidth);
  io("pulsewidth", e.pulsewidth);
  io("pulsewidthx", e.pulsewidthx);
  io("pulsewidthl", e.pulsewidthl);
  io("pulseenv", e.pulseenv);
  io("pulseenvpar", e.pulseenvpar);
  io("srclevel", e.srclevel);
  io("rxbeamwidth", e.rxbeamwidth);
  io("algorithm", e.algorithm);
  io("flags", e.flags);
  io("samplerate", e.samplerate);
  io("tvg", e.tvg);
  io("rxbandwidth", e.rxbandwidth);
}

// Takes exactly kRxBytes per detection; the reader skips the rest of a longer entry, as it does
// for segments.
template <typename Walk, typename E>
void rx_entry(Walk &&io, E &e) {
  io("beam_number", e.beam_number);
  io("seg", e.seg);
  io("detection", e.detection);
  io("rxacross", e.rxacross);
  io("flag", e.flag);
  io("quality", e.quality);
  io("uncert", e.uncert);
  io("amp", e.amp);
  io("snrat", e.snrat);
}

}  // namespace

// Shared test for the limit the RawDetection reader applies: a descriptor of 512 passes, 513 does
// not. The count is clamped first, so a member whose number_beams exceeds its array can be passed
// in. With no beams the answer is true.
bool qz::reson7k3::beams_readable(const qzsys_reson7k3_RawDetection &v) {
  const uint32_t n = std::min<uint32_t>(v.number_beams, kReson7k3MaxBeams);
  for (uint32_t i = 0; i < n; ++i)
    if (v.rawdetectiondata[i].beam_descriptor > kMaxBeamDescriptor) return false;
  return true;
}

extern "C" {

// read_record does the header, the cursor and the store's kind and time, while the lambda takes
// only the body. The lambda's result decides whether the store receives a kind or is set to 0.
int qzr_reson7k3_rd_Bathymetry(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.Bathymetry;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        bathymetry_fields(Decode{c}, v);
        // An older frame has no such bytes, so nothing is read and the cursor stays at the ranges.
        // The zeros keep values of an earlier record from remaining in the member.
        if (v.header.Version >= 5) {
          bathymetry_v5_fields(Decode{c}, v);
        } else {
          v.layer_comp_flag = 0;
          v.sound_vel_flag = 0;
          v.sound_velocity = 0.0f;
        }
        const std::size_t n = v.number_beams;
        // The 9 bytes per beam are range (4), quality (1) and intensity (4), the arrays that every
        // version carries. The gates are left out of this test because a frame may end without
        // them. The count is also held to the member's capacity before it is used as an array
        // length.
        if (n > kReson7k3MaxBeams || !c.fits(n, 9)) return Body::Bad;
        // Unlike the optional block, these values are stored array by array: all ranges, then all
        // qualities, then all intensities.
        c.array(v.range, n);
        c.array(v.quality, n);
        c.array(v.intensity, n);
        const uint64_t size = v.header.Size;
        // Whether the gates are present is judged from the frame size, as no field says so. The
        // limits are the full lengths the writer produces: 92 + 17n without optional data, and 45
        // + 20n more with it. For n = 10 they are 262 and 507. The sum is made in 64 bits.
        const bool gates = v.header.OptionalDataOffset == 0 ? size >= 17 * uint64_t{n} + 92
                                                            : size >= 37 * uint64_t{n} + 137;
        // Size covers the whole frame, optional data included, so the cursor is asked as well
        // whether 8 bytes per beam are left in its range.
        if (gates && c.fits(n, 8)) {
          c.array(v.min_depth_gate, n);
          c.array(v.max_depth_gate, n);
        }
        if (!c.ok()) return Body::Bad;
        if (v.header.OptionalDataOffset != 0) {
          v.optionaldata = 1;
          if (!read_optional(buffer, v, n)) return Body::Bad;
        } else {
          v.optionaldata = 0;
          // The same tables run with a walk that assigns an empty value to each field, clearing
          // the block without a second list of names. The loop covers the arrays' whole extent and
          // not just n beams. It matters for the printer, which lists the optional values of a
          // Bathymetry record whether or not the flag is set.
          optional_fields([](const char *, auto &x) { x = {}; }, v);
          for (std::size_t i = 0; i < kReson7k3MaxBeamEntries; ++i) optional_beam([](const char *, auto &x) { x = {}; }, v, i);
        }
        return Body::Ok;
      },
      error);
  // A record that could not be taken leaves no count beyond what the
  // member holds.
  if (status != QZ_SUCCESS) {
    // Done before the print below, which then lists no beams, and before a later write could take
    // the count for a good one.
    v.number_beams = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_Bathymetry(verbose, &v, error);
  return status;
}
// The whole function body is the try block, so its locals are out of scope here, while the
// parameter error can still be used.
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_Bathymetry(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                               int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->Bathymetry;
  if (verbose >= 2) qzsys_reson7k3_print_Bathymetry(verbose, &v, error);
  // Comes before n is used for the length and for the array walks: a count above the capacity
  // would make put_array read past the members.
  if (!writable(v.number_beams, kReson7k3MaxBeams, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_beams;
  // Always written as version 5, with both gate arrays.
  v.header.Version = 5;
  // 64 header bytes, 24 bytes of fields and 4 of checksum make 92; each beam adds 4 + 1 + 4 + 4 +
  // 4 = 17.
  std::size_t length = 92 + 17 * n;
  if (v.optionaldata != 0) {
    // The optional block starts where the checksum would stand without it, hence 88 and not 92.
    // For n = 10 the offset is 258 and the length 262 + 245 = 507. It is set before write_record
    // because the header is encoded there.
    v.header.OptionalDataOffset = static_cast<uint32_t>(88 + 17 * n);
    length += kOptionalFixed + kOptionalPerBeam * n;
  } else {
    // The header may still hold values from a frame that had optional data. A nonzero offset would
    // make a reader look for a block that is not written.
    v.header.OptionalDataOffset = 0;
    v.header.OptionalDataIdentifier = 0;
  }
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        // These calls must follow the order in which the reader takes the fields. The lambda is
        // generic because write_record passes it a Sizer first and a Writer afterwards.
        bathymetry_fields(Encode{w}, v);
        bathymetry_v5_fields(Encode{w}, v);
        qz::r7k::put_array(w, v.range, n);
        qz::r7k::put_array(w, v.quality, n);
        qz::r7k::put_array(w, v.intensity, n);
        qz::r7k::put_array(w, v.min_depth_gate, n);
        qz::r7k::put_array(w, v.max_depth_gate, n);
        if (v.optionaldata != 0) write_optional(w, v, n);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_Bathymetry(int verbose, const qzsys_reson7k3_Bathymetry *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_Bathymetry";
  const char *p = print_open(verbose, func, v, v->header);
  bathymetry_fields(Print{p}, *v);
  bathymetry_v5_fields(Print{p}, *v);
  // The writer calls this printer before it has checked the count, so the loops are clamped to the
  // arrays here.
  const uint32_t n = std::min<uint32_t>(v->number_beams, kReson7k3MaxBeams);
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     beam[%d]:  range:%f quality:%d intensity:%f min_depth_gate:%f max_depth_gate:%f\n", p,
                 i, v->range[i], v->quality[i], v->intensity[i], v->min_depth_gate[i], v->max_depth_gate[i]);
  print_optional(p, *v);
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     beam[%d]:  depth:%f ltrack:%f xtrack:%f angles: %f %f\n", p, i, v->depth[i],
                 v->alongtrack[i], v->acrosstrack[i], v->pointing_angle[i], v->azimuth_angle[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_RawDetection(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.RawDetection;
  // Set inside the lambda but acted on after read_record, since such a beam does not stop the
  // reading: the remaining entries and the optional data are still taken.
  bool descriptor_beyond = false;
  int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        rawdetection_fields(Decode{c}, v);
        const std::size_t n = v.number_beams;
        const std::size_t covered = rawdetection_covered(v.data_field_size);
        // Above 34 the entry is longer than the known fields and the full size is the step: 40
        // reads 34 bytes and passes over 6. Up to 34 the step is the covered size, so 18 is the
        // least.
        const std::size_t stride = v.data_field_size > 34 ? v.data_field_size : covered;
        // This single test carries the whole loop: CheckedDecode works on bare pointers and tests
        // nothing itself. For 100 beams of 40 bytes it asks for 4000 bytes.
        if (n > kReson7k3MaxBeams || !c.fits(n, stride)) return Body::Bad;
        const unsigned char *entries = c.pos();
        for (std::size_t i = 0; i < n; ++i) {
          auto &e = v.rawdetectiondata[i];
          rawdetection_entry(CheckedDecode{entries + i * stride}, e, covered);
          if (e.beam_descriptor > kMaxBeamDescriptor) descriptor_beyond = true;
        }
        // The loop read through the entries pointer, so the cursor has not moved yet; this brings
        // it past the entries.
        c.skip(n * stride);
        if (!c.ok()) return Body::Bad;
        v.optionaldata = v.header.OptionalDataOffset != 0 ? 1 : 0;
        if (v.optionaldata != 0 && !read_optional(buffer, v, n)) return Body::Bad;
        return Body::Ok;
      },
      error);
  // Must stay ahead of the descriptor test. A body that could not be read loses its count, while a
  // record refused only for a descriptor keeps its beams, and also the kind and time that
  // read_record has set.
  if (status != QZ_SUCCESS) {
    v.number_beams = 0;
  }
  // Beam numbers the sonar cannot have: the values stay, the read fails.
  if (status == QZ_SUCCESS && descriptor_beyond) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    status = QZ_FAILURE;
  }
  if (verbose >= 2) qzsys_reson7k3_print_RawDetection(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_RawDetection(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                                 int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->RawDetection;
  if (verbose >= 2) qzsys_reson7k3_print_RawDetection(verbose, &v, error);
  if (!writable(v.number_beams, kReson7k3MaxBeams, size, error)) return QZ_FAILURE;
  // Kept from a refused read: written so, the frame would be refused again.
  if (!beams_readable(v)) {
    *size = 0;
    *error = QZ_ERROR_WRONG_FORMAT;
    return QZ_FAILURE;
  }
  // Only 34 bytes of an entry are known and kept, so a larger size cannot be written back. The
  // member itself is changed, because this field is encoded with the others and has to match the
  // entries that follow.
  if (v.data_field_size > 34) v.data_field_size = 34;
  const std::size_t n = v.number_beams;
  const std::size_t s = v.data_field_size;
  const std::size_t covered = rawdetection_covered(v.data_field_size);
  // 64 + 99 + 4 = 167 bytes surround the entries. The length uses the stated size while the walk
  // puts the covered one, so with beams present they agree only for 18, 22, 26, 30 and 34. With
  // 24, the formula counts 24 per beam against 22 encoded, and write_record refuses the record.
  std::size_t length = 167 + n * s;
  if (v.optionaldata != 0) {
    // 163 is 64 + 99, the first byte after the entries once n times s is added.
    v.header.OptionalDataOffset = static_cast<uint32_t>(163 + n * s);
    length += kOptionalFixed + kOptionalPerBeam * n;
  } else {
    v.header.OptionalDataOffset = 0;
    v.header.OptionalDataIdentifier = 0;
  }
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        rawdetection_fields(Encode{w}, v);
        for (std::size_t i = 0; i < n; ++i) rawdetection_entry(Encode{w}, v.rawdetectiondata[i], covered);
        if (v.optionaldata != 0) write_optional(w, v, n);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_RawDetection(int verbose, const qzsys_reson7k3_RawDetection *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_RawDetection";
  const char *p = print_open(verbose, func, v, v->header);
  rawdetection_fields(Print{p}, *v);
  const uint32_t n = std::min<uint32_t>(v->number_beams, kReson7k3MaxBeams);
  std::fprintf(stderr, "\n%s     beam  beam_descriptor detection_point rx_angle flags quality uncertainty intensity min max\n",
               p);
  for (uint32_t i = 0; i < n; ++i) {
    const auto &e = v->rawdetectiondata[i];
    std::fprintf(stderr, "%s     %3d %3u %12.6f %10.6f %3u %11u %.6f %.6f %.6f %.6f\n", p, i, e.beam_descriptor,
                 e.detection_point, e.rx_angle, e.flags, e.quality, e.uncertainty, e.intensity, e.min, e.max);
  }
  // The per-beam table needs the optional arrays, so it is printed only with the flag set. The
  // beam number comes from the detection entry, as the optional block has none of its own.
  if (v->optionaldata != 0) {
    print_optional(p, *v);
    std::fprintf(stderr, "\n%s       sdg beam      depth     alongtrack  acrosstrack  pointing_angle  azimuth_angle\n", p);
    for (uint32_t i = 0; i < n; ++i)
      std::fprintf(stderr, "%s     %4d %4u %12.3f %12.3f %12.3f   %11.6f %11.6f\n", p, i,
                   v->rawdetectiondata[i].beam_descriptor, v->depth[i], v->alongtrack[i], v->acrosstrack[i],
                   v->pointing_angle[i], v->azimuth_angle[i]);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_SegmentedRawDetection(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.SegmentedRawDetection;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        segmented_fields(Decode{c}, v);
        const std::size_t segments = v.n_segments;
        const std::size_t rx = v.n_rx;
        // Sizes below the known entry are raised to it, so the subtractions in the loops cannot
        // wrap around. A size of 72 gives a padding of 4 bytes, and 60 is read as 68 with none.
        const std::size_t segment_stride = std::max<std::size_t>(v.segment_field_size, kSegmentBytes);
        const std::size_t rx_stride = std::max<std::size_t>(v.rx_field_size, kRxBytes);
        // Both counts are held to their arrays before any entry is stored. The room for the
        // detections is not tested here, because it depends on where the segments end.
        if (segments > kReson7k3MaxSegments || rx > kReson7k3MaxBeams || !c.fits(segments, segment_stride))
          return Body::Bad;
        for (std::size_t i = 0; i < segments; ++i) {
          segment_entry(Decode{c}, v.segmentedrawdetectiontxdata[i]);
          c.skip(segment_stride - kSegmentBytes);
        }
        // The cursor now stands after the last segment and its padding, so this measures what is
        // left for the detections.
        if (!c.fits(rx, rx_stride)) return Body::Bad;
        for (std::size_t i = 0; i < rx; ++i) {
          rx_entry(Decode{c}, v.segmentedrawdetectionrxdata[i]);
          c.skip(rx_stride - kRxBytes);
        }
        if (!c.ok()) return Body::Bad;
        v.optionaldata = v.header.OptionalDataOffset != 0 ? 1 : 0;
        // The optional block is per detection, so its beam count is n_rx; the segments have no
        // part in it.
        if (v.optionaldata != 0 && !read_optional(buffer, v, rx)) return Body::Bad;
        return Body::Ok;
      },
      error);
  // Both counts are cleared together, so neither table of a refused record is printed or written
  // later.
  if (status != QZ_SUCCESS) {
    v.n_segments = 0;
    v.n_rx = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_SegmentedRawDetection(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_SegmentedRawDetection(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                          int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->SegmentedRawDetection;
  if (verbose >= 2) qzsys_reson7k3_print_SegmentedRawDetection(verbose, &v, error);
  if (!writable(v.n_segments, kReson7k3MaxSegments, size, error) || !writable(v.n_rx, kReson7k3MaxBeams, size, error))
    return QZ_FAILURE;
  // Entries are written in their known length whatever the record was read with, since padding is
  // not kept on reading. The sizes are set in the member because segmented_fields encodes them
  // from there; 36 is the length of that table.
  v.record_header_size = 36;
  v.segment_field_size = kSegmentBytes;
  v.rx_field_size = kRxBytes;
  const std::size_t segments = v.n_segments;
  const std::size_t rx = v.n_rx;
  // 104 is 64 header bytes, 36 of fields and 4 of checksum. Two segments and 10 detections give
  // 104 + 136 + 320 = 560; optional data then starts at 556 and adds 45 + 200 bytes.
  std::size_t length = 104 + kSegmentBytes * segments + kRxBytes * rx;
  if (v.optionaldata != 0) {
    v.header.OptionalDataOffset = static_cast<uint32_t>(100 + kSegmentBytes * segments + kRxBytes * rx);
    length += kOptionalFixed + kOptionalPerBeam * rx;
  } else {
    v.header.OptionalDataOffset = 0;
    v.header.OptionalDataIdentifier = 0;
  }
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        segmented_fields(Encode{w}, v);
        for (std::size_t i = 0; i < segments; ++i) segment_entry(Encode{w}, v.segmentedrawdetectiontxdata[i]);
        for (std::size_t i = 0; i < rx; ++i) rx_entry(Encode{w}, v.segmentedrawdetectionrxdata[i]);
        if (v.optionaldata != 0) write_optional(w, v, rx);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_SegmentedRawDetection(int verbose, const qzsys_reson7k3_SegmentedRawDetection *v,
                                               int *error) try {
  const char *func = "qzsys_reson7k3_print_SegmentedRawDetection";
  const char *p = print_open(verbose, func, v, v->header);
  segmented_fields(Print{p}, *v);
  // Each count is clamped to its own array, since the writer prints the member before testing
  // either of them.
  const uint32_t segments = std::min<uint32_t>(v->n_segments, kReson7k3MaxSegments);
  const uint32_t rx = std::min<uint32_t>(v->n_rx, kReson7k3MaxBeams);
  std::fprintf(stderr,
               "\n%s   cnt seg_# txalong txacross txdelay freq type bandwidth pulsewidth pulsewidthx pulsewidthl "
               "pulseenv pulseenvpar srclevel rxbeamwidth algorithm flags samplerate tvg rxbandwidth\n",
               p);
  std::fprintf(stderr, "%s   -------------------------------------------------------------------------\n", p);
  for (uint32_t i = 0; i < segments; ++i) {
    const auto &e = v->segmentedrawdetectiontxdata[i];
    std::fprintf(stderr, "%s   %3u %u %f %f %f %f %u %f %f %f %f %u %f %f %f %u %u %f %u %f\n", p, i, e.segment_number,
                 e.txalong, e.txacross, e.txdelay, e.freq, e.type, e.bandwidth, e.pulsewidth, e.pulsewidthx,
                 e.pulsewidthl, e.pulseenv, e.pulseenvpar, e.srclevel, e.rxbeamwidth, e.algorithm, e.flags,
                 e.samplerate, e.tvg, e.rxbandwidth);
  }
  std::fprintf(stderr, "\n%s   cnt bm_# seg detection rxacross flag quality uncert amp snrat\n", p);
  std::fprintf(stderr, "%s   -------------------------------------------------------------------------\n", p);
  for (uint32_t i = 0; i < rx; ++i) {
    const auto &e = v->segmentedrawdetectionrxdata[i];
    std::fprintf(stderr, "%s   %3u %u %u %f %f %u %u %f %f %f\n", p, i, e.beam_number, e.seg, e.detection, e.rxacross,
                 e.flag, e.quality, e.uncert, e.amp, e.snrat);
  }
  if (v->optionaldata != 0) {
    print_optional(p, *v);
    std::fprintf(stderr, "\n%s   cnt bm_# depth ltrack xtrack ptgangle aziangle\n", p);
    std::fprintf(stderr, "%s   -------------------------------------------------------------------------\n", p);
    for (uint32_t i = 0; i < rx; ++i)
      std::fprintf(stderr, "%s   %3u %u %f %f %f %f %f\n", p, i, v->segmentedrawdetectionrxdata[i].beam_number,
                   v->depth[i], v->alongtrack[i], v->acrosstrack[i], v->pointing_angle[i], v->azimuth_angle[i]);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
