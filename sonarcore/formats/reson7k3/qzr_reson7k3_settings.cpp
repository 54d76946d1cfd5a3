// Format 89 sonar settings records: sonar settings (7000), match filter
// (7002), beam geometry (7004), TVG (7010) and detection setup (7017).
//
// 7000: 156 bytes of fixed fields (kind: parameter).
// 7002: 88 bytes of fixed fields.
// 7004: serial u64, N u32, then four whole arrays of N f32: along angles,
//       across angles, along widths, across widths (N at most 512).
// 7010: serial u64, ping u32, multi_ping u16, n u32, reserved 8 x i32
//       (50 bytes), then n gains f32.
// 7017: 116 fixed bytes (the 13 reserved words kept as their bit
//       patterns), then N items of 30 bytes (34 with the uncertainty when
//       data_block_size is 34 or more; data_block_size bytes above 34):
//       descriptor u16, pick f32, flag u32, amin, amax, umin, umax u32
//       (floats in the store), quality u32, [uncertainty f32].
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k3;

// Walks the body of 7000 in byte order. Many names recur in the list for 7503, but the two are not
// interchangeable: multi_ping, for one, stands third here and is absent there, so the fields after
// it lie at other offsets.
template <typename Walk, typename V>
void settings_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("frequency", v.frequency);
  io("sample_rate", v.sample_rate);
  io("receiver_bandwidth", v.receiver_bandwidth);
  io("tx_pulse_width", v.tx_pulse_width);
  io("tx_pulse_type", v.tx_pulse_type);
  io("tx_pulse_envelope", v.tx_pulse_envelope);
  io("tx_pulse_envelope_par", v.tx_pulse_envelope_par);
  io("tx_pulse_mode", v.tx_pulse_mode);
  io("max_ping_rate", v.max_ping_rate);
  io("ping_period", v.ping_period);
  io("range_selection", v.range_selection);
  io("power_selection", v.power_selection);
  io("gain_selection", v.gain_selection);
  io("control_flags", v.control_flags);
  io("projector_magic_no", v.projector_magic_no);
  io("steering_vertical", v.steering_vertical);
  io("steering_horizontal", v.steering_horizontal);
  io("beamwidth_vertical", v.beamwidth_vertical);
  io("beamwidth_horizontal", v.beamwidth_horizontal);
  io("focal_point", v.focal_point);
  io("projector_weighting", v.projector_weighting);
  io("projector_weighting_par", v.projector_weighting_par);
  io("transmit_flags", v.transmit_flags);
  io("hydrophone_magic_no", v.hydrophone_magic_no);
  io("rx_weighting", v.rx_weighting);
  io("rx_weighting_par", v.rx_weighting_par);
  io("rx_flags", v.rx_flags);
  io("rx_width", v.rx_width);
  io("range_minimum", v.range_minimum);
  io("range_maximum", v.range_maximum);
  io("depth_minimum", v.depth_minimum);
  io("depth_maximum", v.depth_maximum);
  io("absorption", v.absorption);
  io("sound_velocity", v.sound_velocity);
  io("spreading", v.spreading);
  io("reserved", v.reserved);
}

template <typename Walk, typename V>
void matchfilter_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("operation", v.operation);
  io("start_frequency", v.start_frequency);
  io("end_frequency", v.end_frequency);
  io("window_type", v.window_type);
  io("shading", v.shading);
  io("pulse_width", v.pulse_width);
  io("reserved", v.reserved);
}

// Covers only the 12 bytes ahead of the arrays. The arrays are left to the callers, because their
// length depends on number_beams, which has to be decoded first.
template <typename Walk, typename V>
void geometry_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("number_beams", v.number_beams);
}

template <typename Walk, typename V>
void tvg_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("n", v.n);
  io("reserved", v.reserved);
}

// Covers the 116 fixed bytes. Of these, number_beams and data_block_size decide how many items
// follow and how far apart they lie, so the reader must run this before it touches an item.
template <typename Walk, typename V>
void setup_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("data_block_size", v.data_block_size);
  io("detection_algorithm", v.detection_algorithm);
  io("detection_flags", v.detection_flags);
  io("minimum_depth", v.minimum_depth);
  io("maximum_depth", v.maximum_depth);
  io("minimum_range", v.minimum_range);
  io("maximum_range", v.maximum_range);
  io("minimum_nadir_search", v.minimum_nadir_search);
  io("maximum_nadir_search", v.maximum_nadir_search);
  io("automatic_filter_window", v.automatic_filter_window);
  io("applied_roll", v.applied_roll);
  io("depth_gate_tilt", v.depth_gate_tilt);
  io("nadir_depth", v.nadir_depth);
  io("reserved", v.reserved);
}

// 2 bytes of descriptor, 4 each for pick and flag, 16 for the four limits and 4 for quality make
// 30; the uncertainty brings it to 34.
constexpr std::size_t kSetupItem = 30;
constexpr std::size_t kSetupItemWide = 34;

// A sample limit as the whole number the file holds: truncated toward
// zero, and INT32_MIN for what no 32-bit integer holds.
int32_t sample_limit(float x) {
  // The test is written as a negation so that NaN, which fails both comparisons, also ends here.
  // The lower bound rounds to -2147483648 as a float, so exactly that value returns early too,
  // with the same result as the cast. Without the test the cast would be undefined for values out
  // of range. Examples: 12.9 gives 12, -3.7 gives -3, 3e9 gives INT32_MIN.
  if (!(x > -2147483649.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

}  // namespace

// Both sizes include 68 bytes of framing: 156 + 68 = 224 here and 88 + 68 = 156 below. The 156 of
// MatchFilter is thus a whole record, and only by chance equals the body length of SonarSettings.
QZR_RESON7K3_FIXED_RECORD(SonarSettings, QZ_DATA_PARAMETER, 224, settings_fields)
QZR_RESON7K3_FIXED_RECORD(MatchFilter, QZ_DATA_DATA, 156, matchfilter_fields)

extern "C" {

// Decodes into the store's own BeamGeometry. read_record is handed the body decoder as a lambda,
// whose Body result tells a malformed body from a good one; the code after it only tidies up and
// prints.
int qzr_reson7k3_rd_BeamGeometry(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.BeamGeometry;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        geometry_fields(Decode{c}, v);
        const std::size_t n = v.number_beams;
        // The 16 is one f32 from each of the four arrays. The arrays are not grown here, so the
        // cap has to hold before anything is copied; 512 beams need 8192 bytes in the frame.
        if (n > kReson7k3MaxBeamEntries || !c.fits(n, 16)) return Body::Bad;
        // The arrays lie one after another, not interleaved by beam. With n = 2 the along angles
        // start at body offset 12, the across angles at 20, the along widths at 28 and the across
        // widths at 36.
        c.array(v.angle_alongtrack, n);
        c.array(v.angle_acrosstrack, n);
        c.array(v.beamwidth_alongtrack, n);
        c.array(v.beamwidth_acrosstrack, n);
        return Body::Ok;
      },
      error);
  // A failed read can leave the arrays half filled or holding an earlier record. With the count at
  // 0, the printer below and a later write pass over them.
  if (status != QZ_SUCCESS) {
    v.number_beams = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_BeamGeometry(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_BeamGeometry(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                                 int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->BeamGeometry;
  if (verbose >= 2) qzsys_reson7k3_print_BeamGeometry(verbose, &v, error);
  if (!writable(v.number_beams, kReson7k3MaxBeamEntries, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_beams;
  // The header may come from a record that was read with an offset in it. No optional data is
  // written here, so both fields are cleared.
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // 80 is the 12 fixed bytes plus 68 of framing, so 256 beams give 80 + 4096 = 4176. The lambda
  // has to write just what this length promises, in the order the reader expects.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 80 + 16 * n,
      [&](auto &w) {
        geometry_fields(Encode{w}, v);
        qz::r7k::put_array(w, v.angle_alongtrack, n);
        qz::r7k::put_array(w, v.angle_acrosstrack, n);
        qz::r7k::put_array(w, v.beamwidth_alongtrack, n);
        qz::r7k::put_array(w, v.beamwidth_acrosstrack, n);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_BeamGeometry(int verbose, const qzsys_reson7k3_BeamGeometry *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_BeamGeometry";
  const char *p = print_open(verbose, func, v, v->header);
  geometry_fields(Print{p}, *v);
  // The caller can pass a record that never went through the reader, so the count is capped again
  // before it indexes the arrays.
  const uint32_t n = std::min<uint32_t>(v->number_beams, kReson7k3MaxBeamEntries);
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr,
                 "%s     beam[%d]:  angle_alongtrack:%f angle_acrosstrack:%f beamwidth_alongtrack:%f "
                 "beamwidth_acrosstrack:%f\n",
                 p, i, v->angle_alongtrack[i], v->angle_acrosstrack[i], v->beamwidth_alongtrack[i],
                 v->beamwidth_acrosstrack[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_TVG(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.TVG;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        tvg_fields(Decode{c}, v);
        const std::size_t n = v.n;
        // Checked before the array grows, so a count larger than the frame can hold never leads to
        // an allocation.
        if (!c.fits(n, 4)) return Body::Bad;
        if (!grow(verbose, v.TVG, v.tvg_alloc, 4 * n, error)) {
          v.n = 0;
          return Body::NoMemory;
        }
        c.array(v.TVG, n);
        return Body::Ok;
      },
      error);
  if (status != QZ_SUCCESS) {
    v.n = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_TVG(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_TVG(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                        int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->TVG;
  if (verbose >= 2) qzsys_reson7k3_print_TVG(verbose, &v, error);
  // tvg_alloc counts bytes, hence the factor 4. Widening n first matters where size_t has 64 bits:
  // in 32 bits, 1073741824 gains times 4 would wrap to 0 and pass.
  if (!writable(4 * std::size_t{v.n}, v.tvg_alloc, size, error)) return QZ_FAILURE;
  const std::size_t n = v.n;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 118 + 4 * n,
      [&](auto &w) {
        tvg_fields(Encode{w}, v);
        qz::r7k::put_array(w, v.TVG, n);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_TVG(int verbose, const qzsys_reson7k3_TVG *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_TVG";
  const char *p = print_open(verbose, func, v, v->header);
  tvg_fields(Print{p}, *v);
  // The capacity in bytes over 4 is the number of gains held, so a count set too high by the
  // caller prints no more than the array has.
  const uint32_t n = std::min<uint32_t>(v->n, v->tvg_alloc / 4);
  for (uint32_t i = 0; i < n; ++i) std::fprintf(stderr, "%s     TVG[%d]:  %f\n", p, i, v->TVG[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_DetectionDataSetup(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.DetectionDataSetup;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        setup_fields(Decode{c}, v);
        const std::size_t n = v.number_beams;
        const bool wide = v.data_block_size >= kSetupItemWide;
        // Sizes below 34 are read as 30-byte items without uncertainty, whatever the number says;
        // from 34 on the stated size is the distance between items. A size of 40 therefore reads
        // 34 bytes and skips 6 for each beam.
        const std::size_t stride = wide ? v.data_block_size : kSetupItem;
        if (n > kReson7k3MaxBeamEntries || !c.fits(n, stride)) return Body::Bad;
        for (std::size_t i = 0; i < n; ++i) {
          c >> v.descriptor[i] >> v.pick[i] >> v.flag[i];
          v.amin[i] = static_cast<float>(c.get<uint32_t>());
          v.amax[i] = static_cast<float>(c.get<uint32_t>());
          v.umin[i] = static_cast<float>(c.get<uint32_t>());
          v.umax[i] = static_cast<float>(c.get<uint32_t>());
          c >> v.quality[i];
          if (wide) {
            c >> v.uncertainty[i];
            c.skip(stride - kSetupItemWide);
          } else {
            // Overwrites what an earlier record may have left, since the printer shows this column
            // for narrow items too.
            v.uncertainty[i] = 0.0f;
          }
        }
        // The bytes past 34 were not kept, so the stored size is lowered to what the items now
        // hold. The writer takes its item length from this field.
        if (v.data_block_size > kSetupItemWide) v.data_block_size = kSetupItemWide;
        return Body::Ok;
      },
      error);
  if (status != QZ_SUCCESS) {
    v.number_beams = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_DetectionDataSetup(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_DetectionDataSetup(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                       int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->DetectionDataSetup;
  // Repeated for a store that was not filled by the reader. It comes before the print and the
  // length, so both use the size that is written, and the test for wide items below can be a plain
  // equality.
  if (v.data_block_size > kSetupItemWide) v.data_block_size = kSetupItemWide;
  if (verbose >= 2) qzsys_reson7k3_print_DetectionDataSetup(verbose, &v, error);
  if (!writable(v.number_beams, kReson7k3MaxBeamEntries, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_beams;
  const bool wide = v.data_block_size == kSetupItemWide;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // An item size the items cannot have is refused before any is encoded.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 184 + std::size_t{v.data_block_size} * n,
      [&](auto &w) {
        setup_fields(Encode{w}, v);
        for (std::size_t i = 0; i < n; ++i) {
          w.write(v.descriptor[i]);
          w.write(v.pick[i]);
          w.write(v.flag[i]);
          // The store keeps the limits as floats while the file has 4-byte integers, so they are
          // converted back, in the order in which the reader takes them.
          for (const float x : {v.amin[i], v.amax[i], v.umin[i], v.umax[i]}) w.write(sample_limit(x));
          w.write(v.quality[i]);
          if (wide) w.write(v.uncertainty[i]);
        }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_DetectionDataSetup(int verbose, const qzsys_reson7k3_DetectionDataSetup *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_DetectionDataSetup";
  const char *p = print_open(verbose, func, v, v->header);
  setup_fields(Print{p, 28, 2}, *v);
  std::fprintf(stderr, "%s     beam  descriptor pick flag amin amax umin umax quality uncertainty\n", p);
  std::fprintf(stderr, "%s     ---------------------------------------------------------\n", p);
  const uint32_t n = std::min<uint32_t>(v->number_beams, kReson7k3MaxBeamEntries);
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     %3d %u %10.3f %u %f %f %f %f %u %f\n", p, i, v->descriptor[i], v->pick[i], v->flag[i],
                 v->amin[i], v->amax[i], v->umin[i], v->umax[i], v->quality[i], v->uncertainty[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
