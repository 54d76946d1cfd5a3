// Format 88 ping records with sample series: backscatter (7007), beam data
// (7008), vertical depth (7009), TVG (7010), image (7011) and ping motion
// (7012).
//
// 7007: 64 fixed bytes (serial_number u64, ping_number u32, multi_ping u16,
//       beam_position f32, control_flags u32, number_samples u32 (S), eight
//       f32 widths and steerings, number_beams u16, current_beam u16,
//       sample_size u8, data_type u8), then S port and S starboard samples
//       of sample_size bytes; optional data (28 bytes): frequency f32,
//       latitude f64, longitude f64, heading f32, altitude f32.
// 7008: 30 fixed bytes (serial_number u64, ping_number u32, multi_ping u16,
//       number_beams u16 (N), reserved u16, number_samples u32,
//       record_subset_flag u8, row_column_flag u8, sample_header_id u16,
//       sample_type u32), N descriptors (beam_number u16, begin_sample u32,
//       end_sample u32), then each beam's samples: amplitude, phase, I and Q
//       in the widths that sample_type's 4-bit codes give.
// 7009: frequency f32, ping_number u32, multi_ping u16, latitude f64,
//       longitude f64, heading f32, alongtrack f32, acrosstrack f32,
//       vertical_depth f32 (42 bytes).
// 7010: serial_number u64, ping_number u32, multi_ping u16, n u32,
//       reserved u32[8], tvg f32[n].
// 7011: ping_number u32, multi_ping u16, width u32, height u32, color_depth
//       u16, width_height_flag u16, compression u16, then w x h pixels of
//       color_depth bytes.
// 7012: serial_number u64, ping_number u32, multi_ping u16, n u32, flags
//       u16, error_flags u32, frequency f32, then by flags bits 0-3: pitch
//       f32, roll f32[n], heading f32[n], heave f32[n].
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k;

// Widths that the readers and writers copy. Samples or pixels of another width, 3 bytes for
// instance, are left alone on both sides, so a reader can accept such a record without its samples
// reaching the arrays.
bool decodable_width(unsigned w) {
  return w == 1 || w == 2 || w == 4;
}

// One field list serves reader, writer and dump: Decode, Encode and Print each walk it, so the
// order here is the order in the record and moving a line shifts all fields behind it. Changing
// the 64-byte total also means changing the 128 and 132 in the writer. V stays a template
// parameter so that the dump can pass a const struct.
template <typename Walk, typename V>
void backscatter_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("beam_position", v.beam_position);
  io("control_flags", v.control_flags);
  io("number_samples", v.number_samples);
  io("port_beamwidth_x", v.port_beamwidth_x);
  io("port_beamwidth_y", v.port_beamwidth_y);
  io("stbd_beamwidth_x", v.stbd_beamwidth_x);
  io("stbd_beamwidth_y", v.stbd_beamwidth_y);
  io("port_steering_x", v.port_steering_x);
  io("port_steering_y", v.port_steering_y);
  io("stbd_steering_x", v.stbd_steering_x);
  io("stbd_steering_y", v.stbd_steering_y);
  io("number_beams", v.number_beams);
  io("current_beam", v.current_beam);
  io("sample_size", v.sample_size);
  io("data_type", v.data_type);
}

// These are 4 + 8 + 8 + 4 + 4 = 28 bytes, the amount the writer adds to the length when the
// optional part is present.
template <typename Walk, typename V>
void backscatter_optional(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("heading", v.heading);
  io("altitude", v.altitude);
}

// Only the 30 bytes that occur once are walked here. The descriptors and samples repeat by
// number_beams, which the reader has to check before it uses it as a loop bound.
template <typename Walk, typename V>
void beam_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("reserved", v.reserved);
  io("number_samples", v.number_samples);
  io("record_subset_flag", v.record_subset_flag);
  io("row_column_flag", v.row_column_flag);
  io("sample_header_id", v.sample_header_id);
  io("sample_type", v.sample_type);
}

// Byte widths of one 7008 sample's parts by sample_type.
struct SampleWidths {
  unsigned a, p, q;  // amplitude, phase, I and Q pair
  explicit SampleWidths(uint32_t type) {
    // The unlisted entries are zero, so codes 4 to 15 count as a part that is absent. The 4-bit
    // masks below keep the index within the 16 entries.
    constexpr unsigned kWidth[16] = {0, 1, 2, 4};
    // A type of 0x0021 gives a = kWidth[1] = 1 and p = kWidth[2] = 2 with q = 0, so one sample
    // takes 3 bytes.
    a = kWidth[type & 0xF];
    p = kWidth[(type >> 4) & 0xF];
    const unsigned iq = (type >> 8) & 0xF;
    q = iq == 1 ? 4 : iq == 2 ? 8 : 0;
  }
  unsigned bytes() const { return a + p + q; }
};

// Both ends of a window belong to it, hence the + 1: samples 10 to 19 are 10 samples. The 64-bit
// arithmetic lets the widest window, 0 to 4294967295, count 2^32 instead of wrapping to 0. An end
// below the begin wraps to a huge count or gives 0, so callers must test for that before they use
// the result.
uint64_t beam_samples(const qzsys_reson7k_beamsamples &b) {
  return uint64_t{b.end_sample} - uint64_t{b.begin_sample} + 1;
}

// One sample's parts between the record and the beam's arrays: amplitude,
// phase, then I into `amplitude` and Q into `phase` at the I and Q width.
template <typename Move>
void walk_sample(const SampleWidths &s, qzsys_reson7k_beamsamples &b, std::size_t j, Move &&move) {
  // The order of the moves is the order of the parts in the record, since `move` advances the
  // record side by itself. Sample j of a part lies at j times that part's own width: for type
  // 0x0021, sample 5 has its amplitude at byte 5 and its phase at byte 10.
  if (s.a > 0) move(b.amplitude + j * s.a, s.a);
  if (s.p > 0) move(b.phase + j * s.p, s.p);
  if (s.q > 0) {
    move(b.amplitude + j * (s.q / 2), s.q / 2);
    move(b.phase + j * (s.q / 2), s.q / 2);
  }
}

// This walk is the whole 42-byte body of the record, with no count in it, so the writer can use a
// constant length.
template <typename Walk, typename V>
void verticaldepth_fields(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("heading", v.heading);
  io("alongtrack", v.alongtrack);
  io("acrosstrack", v.acrosstrack);
  io("vertical_depth", v.vertical_depth);
}

// `n` comes before `reserved` in the record, while the values it counts follow after `reserved`.
// The fixed part is 50 bytes.
template <typename Walk, typename V>
void tvg_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("n", v.n);
  io("reserved", v.reserved);
}

// The fixed part is 20 bytes. Width, height and color_depth together fix the number of pixel bytes
// that follow.
template <typename Walk, typename V>
void image_fields(Walk &&io, V &v) {
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("width", v.width);
  io("height", v.height);
  io("color_depth", v.color_depth);
  io("width_height_flag", v.width_height_flag);
  io("compression", v.compression);
}

// The fixed part is 28 bytes and ends before pitch, because pitch is in the record only when bit 0
// of flags is set.
template <typename Walk, typename V>
void pingmotion_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("n", v.n);
  io("flags", v.flags);
  io("error_flags", v.error_flags);
  io("frequency", v.frequency);
}

// Counts bits 1 to 3, the per-beam series, and leaves out bit 0, which stands for the single pitch
// value. Flags of 0x000B set bits 0, 1 and 3 and give 2.
int series_count(uint16_t flags) {
  return ((flags >> 1) & 1) + ((flags >> 2) & 1) + ((flags >> 3) & 1);
}

// A null array prints nothing. The caller must limit n to what the array holds, as nothing here
// knows its size.
template <typename T>
void print_values(const char *prefix, const char *name, const T *values, std::size_t n) {
  for (std::size_t i = 0; values != nullptr && i < n; ++i)
    std::fprintf(stderr, "%s     %s[%d]: %g\n", prefix, name, static_cast<int>(i), static_cast<double>(values[i]));
}

}  // namespace

extern "C" {

// ---- 7007 -------------------------------------------------------------------

int qzr_reson7kr_rd_backscatter(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  // The record decodes into the long-lived store, whose sample arrays are kept and grown from one
  // record to the next.
  auto &v = store->backscatter;
  // The lambda's false cannot tell a malformed record from a failed allocation, so this flag
  // carries the second case out and the error code is set after read_record returns.
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        backscatter_fields(Decode{c}, v);
        // Bytes of one side. The cast makes the product 64 bits wide, so an 8-bit size times a
        // 32-bit count cannot overflow.
        const uint64_t need = uint64_t{v.sample_size} * v.number_samples;
        // The factor 2 stands for port and starboard. The test comes before the growth so that a
        // false count in the record cannot cause a large allocation. The count is cleared on
        // failure, since the dump below runs even then and uses it as a loop limit.
        if (!c.fits(need, 2)) {
          v.number_samples = 0;
          return false;
        }
        // One nalloc, in bytes, speaks for both arrays, so they have to grow together.
        if (!grow_owned(verbose, v.nalloc, need, error, v.port_data, v.stbd_data)) {
          v.number_samples = 0;
          no_memory = true;
          return false;
        }
        if (decodable_width(v.sample_size)) {
          // The record holds the whole port series and then the whole starboard series, not pairs.
          c.bytes(v.port_data, need);
          c.bytes(v.stbd_data, need);
        }
        // A non-zero offset in the header is the sole sign that optional data exist.
        v.optionaldata = v.header.opt_data_offset != 0 ? 1 : 0;
        if (v.optionaldata == 0) {
          // The store still holds the values of an earlier record, so they are cleared when this
          // one has none.
          v.frequency = v.heading = v.altitude = 0.0f;
          v.latitude = v.longitude = 0.0;
          return true;
        }
        // The optional data are reached by the header's offset through a cursor of their own, not
        // by reading on from the samples. Samples skipped for their width therefore do not shift
        // them. This cursor is separate from `c`, so its own ok() has to be returned.
        auto o = qz::r7k::Cursor::over(buffer, v.header.size, v.header.opt_data_offset);
        backscatter_optional(Decode{o}, v);
        return o.ok();
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_backscatter(verbose, &v, error);
  return status;
}
// The function body is a function-try-block, which the language requires to end in a handler. This
// macro supplies it, so it must stay directly behind the closing brace.
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_backscatter(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                int *size, int *error) try {
  auto &v = store->backscatter;
  if (verbose >= 2) qzsys_reson7k_print_backscatter(verbose, &v, error);
  // The arrays are grown to the size that the fields claim, unlike in the other writers with
  // arrays, which refuse a record larger than its allocation.
  const std::size_t need = std::size_t{v.sample_size} * v.number_samples;
  if (!grow_owned(verbose, v.nalloc, need, error, v.port_data, v.stbd_data)) {
    v.number_samples = 0;
    *size = 0;
    return QZ_FAILURE;
  }
  // The decision rests on the header's offset and not on v.optionaldata, which is overwritten from
  // it. To have the optional part written, a caller must set any non-zero offset; the right value
  // is computed next.
  const bool optional = v.header.opt_data_offset != 0;
  // The optional data go right behind the samples.
  if (optional) v.header.opt_data_offset = static_cast<uint32_t>(128 + 2 * need);
  v.optionaldata = optional ? 1 : 0;
  if (!optional) {
    v.frequency = v.heading = v.altitude = 0.0f;
    v.latitude = v.longitude = 0.0;
  }
  // The 132 is the 64 fixed bytes plus 68 around the data, 64 in front and 4 behind; the other
  // writers add the same 68. Continuing the example, 132 + 400 + 28 = 560, which is the offset
  // 528, the 28 optional bytes and the 4 at the end.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 132 + 2 * need + (optional ? 28 : 0),
      [&](auto &w) {
        backscatter_fields(Encode{w}, v);
        if (decodable_width(v.sample_size)) {
          put_array(w, v.port_data, need);
          put_array(w, v.stbd_data, need);
        }
        if (optional) backscatter_optional(Encode{w}, v);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- 7008 -------------------------------------------------------------------

int qzr_reson7kr_rd_beam(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->beam;
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        beam_fields(Decode{c}, v);
        // The first test guards the fixed `snippets` array, the second the record, at 10 bytes per
        // descriptor. Both must pass before the loop that fills the descriptors.
        if (v.number_beams > QZSYS_RESON7K_MAX_BEAMS || !c.fits(v.number_beams, 10)) {
          v.number_beams = 0;
          return false;
        }
        // All descriptors stand together ahead of the first sample, so every window is known
        // before samples are touched.
        for (uint16_t i = 0; i < v.number_beams; ++i) {
          auto &b = v.snippets[i];
          c >> b.beam_number >> b.begin_sample >> b.end_sample;
        }
        // One sample_type holds for all beams of the record.
        const SampleWidths s(v.sample_type);
        // Every window must lie in the record before anything grows. A
        // sample type of no known width cannot hold the samples a window
        // claims (and would leave their count unchecked).
        if (v.number_beams > 0 && s.bytes() == 0) return false;
        uint64_t total = 0;
        for (uint16_t i = 0; i < v.number_beams; ++i) {
          // Tested before beam_samples is called, because its subtraction would wrap for a
          // reversed window.
          if (v.snippets[i].end_sample < v.snippets[i].begin_sample) return false;
          // The sum cannot overflow: a window has at most 2^32 samples, a sample at most 16 bytes,
          // and number_beams is a 16-bit count, so the total stays below 2^52.
          total += beam_samples(v.snippets[i]) * s.bytes();
        }
        if (!c.fits(total, 1)) return false;
        for (uint16_t i = 0; i < v.number_beams; ++i) {
          auto &b = v.snippets[i];
          const uint64_t n = beam_samples(b);
          const uint64_t need_amp = (s.a + s.q / 2) * n;
          const uint64_t need_phase = (s.p + s.q / 2) * n;
          // The two arrays have separate byte counts because the widths of their parts can differ.
          if (!grow_owned(verbose, b.nalloc_amp, need_amp, error, b.amplitude) ||
              !grow_owned(verbose, b.nalloc_phase, need_phase, error, b.phase)) {
            // With both counts at zero the writer refuses this beam, as its window still claims
            // samples.
            b.nalloc_amp = b.nalloc_phase = 0;
            no_memory = true;
            return false;
          }
          // In the record the parts of one sample lie side by side, while the arrays hold one kind
          // each, so the copy has to go sample by sample.
          for (uint64_t j = 0; j < n; ++j)
            walk_sample(s, b, j, [&](uint8_t *at, unsigned width) { c.bytes(at, width); });
        }
        return true;
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_beam(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_beam(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                         int *error) try {
  auto &v = store->beam;
  if (verbose >= 2) qzsys_reson7k_print_beam(verbose, &v, error);
  // The count is tested ahead of the loops because it indexes the fixed `snippets` array.
  if (!room_for(v.number_beams, QZSYS_RESON7K_MAX_BEAMS, size, error)) return QZ_FAILURE;
  const SampleWidths s(v.sample_type);
  // The 30 fixed bytes plus the 68 around the data. Two beams of 10 samples at 3 bytes each then
  // give 98 + 2 * (10 + 30) = 178.
  std::size_t length = 98;
  for (uint16_t i = 0; i < v.number_beams; ++i) {
    const auto &b = v.snippets[i];
    // For a reversed window this value is meaningless, but the condition tests that case first and
    // never uses it. The failure exit asks room_for for one item where none fits, so size and
    // error are handled as for the other refusals.
    const uint64_t n = beam_samples(b);
    // Samples the arrays do not hold cannot be written.
    if (b.end_sample < b.begin_sample || (s.a + s.q / 2) * n > b.nalloc_amp || (s.p + s.q / 2) * n > b.nalloc_phase)
      return room_for(1, 0, size, error);
    length += 10 + s.bytes() * n;
  }
  // The optional data of a read record are not kept: the copy drops them.
  v.header.opt_data_offset = 0;
  v.header.opt_data_id = 0;
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        beam_fields(Encode{w}, v);
        // The descriptors go out in a loop of their own, since the reader expects them all before
        // the first sample.
        for (uint16_t i = 0; i < v.number_beams; ++i) {
          w.write(v.snippets[i].beam_number);
          w.write(v.snippets[i].begin_sample);
          w.write(v.snippets[i].end_sample);
        }
        // Samples of no width write nothing, however many a window claims.
        for (uint16_t i = 0; i < v.number_beams && s.bytes() > 0; ++i) {
          auto &b = v.snippets[i];
          const uint64_t n = beam_samples(b);
          for (uint64_t j = 0; j < n; ++j)
            walk_sample(s, b, j, [&](const uint8_t *at, unsigned width) { w.bytes(at, width); });
        }
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- 7009 -------------------------------------------------------------------

int qzr_reson7kr_rd_verticaldepth(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->verticaldepth;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        // The layout is fixed, so there is no count to check and no array to grow.
        verticaldepth_fields(Decode{c}, v);
        return true;
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_verticaldepth(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_verticaldepth(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                  int *size, int *error) try {
  auto &v = store->verticaldepth;
  if (verbose >= 2) qzsys_reson7k_print_verticaldepth(verbose, &v, error);
  // 42 data bytes plus 68 make 110.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 110, [&](auto &w) { verticaldepth_fields(Encode{w}, v); }, size,
      error);
}
QZ_ENTRY_CATCH(error)

// ---- 7010 -------------------------------------------------------------------

int qzr_reson7kr_rd_tvg(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->tvg;
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        tvg_fields(Decode{c}, v);
        // On failure `n` stays as the record gave it. The dump therefore limits itself by nalloc,
        // and the writer tests n against nalloc again.
        if (!c.fits(v.n, 4)) return false;
        // nalloc counts bytes, not values, hence the factor 4 here and the divisions by 4 in the
        // dump.
        if (!grow_owned(verbose, v.nalloc, std::size_t{v.n} * 4, error, v.tvg)) {
          no_memory = true;
          return false;
        }
        return c.array(v.tvg, v.n);
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_tvg(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_tvg(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                        int *error) try {
  auto &v = store->tvg;
  if (verbose >= 2) qzsys_reson7k_print_tvg(verbose, &v, error);
  // A caller that raises `n` must have grown the array first, or the write is refused.
  if (!room_for(std::size_t{v.n} * 4, v.nalloc, size, error)) return QZ_FAILURE;
  // 50 fixed bytes plus 68 make 118; 100 values bring the length to 518.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 118 + 4 * std::size_t{v.n},
      [&](auto &w) {
        tvg_fields(Encode{w}, v);
        put_array(w, v.tvg, v.n);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- 7011 -------------------------------------------------------------------

int qzr_reson7kr_rd_image(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->image;
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        image_fields(Decode{c}, v);
        // A 640 by 480 image with a color_depth of 2 needs 614400 bytes.
        const uint64_t need = uint64_t{v.width} * v.height * v.color_depth;
        if (!c.fits(need, 1)) {
          // Clearing width and height makes the pixel count zero, so the dump that follows a
          // failed read prints no pixels.
          v.width = v.height = 0;
          return false;
        }
        if (!grow_owned(verbose, v.nalloc, need, error, v.image)) {
          v.width = v.height = 0;
          no_memory = true;
          return false;
        }
        if (decodable_width(v.color_depth)) c.bytes(v.image, need);
        return true;
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_image(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_image(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                          int *error) try {
  auto &v = store->image;
  if (verbose >= 2) qzsys_reson7k_print_image(verbose, &v, error);
  const uint64_t need = uint64_t{v.width} * v.height * v.color_depth;
  // The image is not grown here: the dimensions must match an allocation that already exists.
  if (!room_for(need, v.nalloc, size, error)) return QZ_FAILURE;
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 88 + need,
      [&](auto &w) {
        image_fields(Encode{w}, v);
        if (decodable_width(v.color_depth)) put_array(w, v.image, need);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- 7012 -------------------------------------------------------------------

int qzr_reson7kr_rd_v2pingmotion(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->v2pingmotion;
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        pingmotion_fields(Decode{c}, v);
        // Pitch is one value for the ping and comes before the series. When its bit is clear,
        // v.pitch keeps the value it had.
        if (v.flags & 1) c >> v.pitch;
        // With no series the record holds its count alone: nothing to keep.
        if (series_count(v.flags) == 0) return true;
        // Only the series present take room in the record: flags 0x000A and n = 256 need 2 * 256 *
        // 4 = 2048 bytes.
        if (!c.fits(std::size_t{v.n} * series_count(v.flags), 4)) return false;
        // All three arrays grow, even those the record lacks, because one nalloc covers them all
        // and the absent ones are zeroed below.
        if (!grow_owned(verbose, v.nalloc, std::size_t{v.n} * 4, error, v.roll, v.heading, v.heave)) {
          no_memory = true;
          return false;
        }
        float *series[3] = {v.roll, v.heading, v.heave};
        for (int k = 0; k < 3; ++k) {
          // 2 << k is 2, 4 and 8, the flag bits for roll, heading and heave, so the order of
          // `series` must match both the bits and the record. An absent series is zeroed so that
          // values of an earlier ping do not remain. The n > 0 test keeps memset away from a
          // pointer that may be null.
          if (v.flags & (2 << k))
            c.array(series[k], v.n);
          else if (v.n > 0)
            std::memset(series[k], 0, std::size_t{v.n} * 4);
        }
        return true;
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_v2pingmotion(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_v2pingmotion(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                 int *size, int *error) try {
  auto &v = store->v2pingmotion;
  if (verbose >= 2) qzsys_reson7k_print_v2pingmotion(verbose, &v, error);
  // A record without series may carry an `n` that no array backs, so the room is tested only when
  // series will be written.
  if (series_count(v.flags) > 0 && !room_for(std::size_t{v.n} * 4, v.nalloc, size, error)) return QZ_FAILURE;
  // 28 fixed bytes plus 68 make 96. Flags 0x000B with n = 256 give 96 + 4 + 4 * 256 * 2 = 2148.
  const std::size_t length = 96 + ((v.flags & 1) ? 4 : 0) + 4 * std::size_t{v.n} * series_count(v.flags);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        pingmotion_fields(Encode{w}, v);
        if (v.flags & 1) w.write(v.pitch);
        const float *series[3] = {v.roll, v.heading, v.heave};
        for (int k = 0; k < 3; ++k)
          if (v.flags & (2 << k)) put_array(w, series[k], v.n);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

// ---- dumps ------------------------------------------------------------------

int qzsys_reson7k_print_backscatter(int verbose, const qzsys_reson7k_backscatter *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_backscatter";
  const Print print{print_open(verbose, func, "backscatter", v, v->header)};
  backscatter_fields(print, *v);
  // The dump also runs after failed reads and before the writer's checks, so the loop is bounded
  // by what is allocated as well as by number_samples. A sample_size of zero must not reach the
  // division.
  const std::size_t n = v->sample_size > 0 ? v->nalloc / v->sample_size : 0;
  for (std::size_t i = 0; i < n && i < v->number_samples; ++i) {
    // Starting from zero leaves the upper bytes clear for samples narrower than 4 bytes; of wider
    // ones the first 4 are shown. The bytes are taken as an unsigned number in host order whatever
    // data_type says: 34 12 prints as 4660 on a little-endian machine.
    uint32_t port = 0, stbd = 0;
    std::memcpy(&port, v->port_data + i * v->sample_size, v->sample_size < 4 ? v->sample_size : 4);
    std::memcpy(&stbd, v->stbd_data + i * v->sample_size, v->sample_size < 4 ? v->sample_size : 4);
    std::fprintf(stderr, "%s     sample[%d]: port:%u stbd:%u\n", print.prefix, static_cast<int>(i), port, stbd);
  }
  print("optionaldata", v->optionaldata);
  backscatter_optional(print, *v);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_beam(int verbose, const qzsys_reson7k_beam *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_beam";
  const Print print{print_open(verbose, func, "beam", v, v->header)};
  beam_fields(print, *v);
  // These are the raw 4-bit codes, not byte widths. The beamforming code in bits 12 to 15 plays no
  // part in SampleWidths.
  std::fprintf(stderr, "%s     sample_type amplitude:%u phase:%u iandq:%u beamforming:%u\n", print.prefix,
               v->sample_type & 0xF, (v->sample_type >> 4) & 0xF, (v->sample_type >> 8) & 0xF,
               (v->sample_type >> 12) & 0xF);
  // The writer calls this dump before it has tested number_beams, so the count is limited here
  // too.
  const int n = v->number_beams < QZSYS_RESON7K_MAX_BEAMS ? v->number_beams : QZSYS_RESON7K_MAX_BEAMS;
  for (int i = 0; i < n; ++i) {
    const auto &b = v->snippets[i];
    std::fprintf(stderr, "%s     beam[%d]: beam_number:%u begin_sample:%u end_sample:%u\n", print.prefix, i,
                 b.beam_number, b.begin_sample, b.end_sample);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_verticaldepth(int verbose, const qzsys_reson7k_verticaldepth *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_verticaldepth";
  verticaldepth_fields(Print{print_open(verbose, func, "verticaldepth", v, v->header)}, *v);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_tvg(int verbose, const qzsys_reson7k_tvg *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_tvg";
  const Print print{print_open(verbose, func, "tvg", v, v->header)};
  tvg_fields(print, *v);
  // The smaller of n and the allocated values is printed, because n can exceed the array after a
  // refused read.
  print_values(print.prefix, "tvg", v->tvg, v->n <= v->nalloc / 4 ? v->n : v->nalloc / 4);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_image(int verbose, const qzsys_reson7k_image *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_image";
  const Print print{print_open(verbose, func, "image", v, v->header)};
  image_fields(print, *v);
  // Number of whole pixels the allocation can hold; a depth of zero gives none and avoids the
  // division.
  const uint64_t n = v->color_depth > 0 ? v->nalloc / v->color_depth : 0;
  const uint64_t pixels = uint64_t{v->width} * v->height;
  // The width test also protects the copy below, which puts color_depth bytes into the 4-byte `p`.
  for (uint64_t i = 0; i < n && i < pixels && decodable_width(v->color_depth); ++i) {
    uint32_t p = 0;
    std::memcpy(&p, v->image + i * v->color_depth, v->color_depth);
    std::fprintf(stderr, "%s     image[%d]: %u\n", print.prefix, static_cast<int>(i), p);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_v2pingmotion(int verbose, const qzsys_reson7k_v2pingmotion *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_v2pingmotion";
  const Print print{print_open(verbose, func, "v2pingmotion", v, v->header)};
  pingmotion_fields(print, *v);
  print("pitch", v->pitch);
  std::fprintf(stderr, "%s     beam    roll    heading    heave\n", print.prefix);
  // nalloc is the byte size of each of the three arrays, so 1024 allows at most 256 rows, whatever
  // `n` claims.
  const uint32_t n = v->n <= v->nalloc / 4 ? v->n : v->nalloc / 4;
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     %4u %f %f %f\n", print.prefix, i, static_cast<double>(v->roll[i]),
                 static_cast<double>(v->heading[i]), static_cast<double>(v->heave[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"
