// Format 89 snippet (7028), snippet backscattering strength (7058),
// calibrated beam (7048) and calibrated sidescan (7057) records.
//
// 7028: serial u64, ping u32, multi_ping u16, N u16, error_flag u8,
//       control_flags u8, flags u32 (bit 0: 32-bit samples), reserved 6 x u32
//       (46 bytes); N descriptors of 14 bytes (beam u16, begin, detect, end
//       u32); then each beam's end - begin + 1 samples. Optional data:
//       frequency f32, latitude f64, longitude f64, heading f32, then per
//       beam alongtrack f32, acrosstrack f32, center_sample u32.
// 7058: serial u64, ping u32, multi_ping u16, N u16, error_flag u8,
//       control_flags u32 (0x40: footprints), absorption f32, reserved 6 x
//       u32 (49 bytes); N descriptors (beam u16, begin, bottom, end u32);
//       every beam's bs f32, then, with 0x40, every beam's footprints f32.
// 7048: serial u64, ping u32, multi_ping u16, first_beam u16, total_beams
//       u16, total_samples u32, foward_looking_sonar u8, error_flag u8,
//       reserved 8 x u32 (56 bytes), then beams x samples f32.
// 7057: serial u64, ping u32, multi_ping u16, beam_position f32, reserved
//       u32, samples u32, reserved2 f32, beams u16, current_beam u16,
//       bytes_persample u8 (4 or 8), data_types u8, error_flag u8 (37
//       bytes); port, starboard samples; port, starboard beam numbers u16.
//       Optional data: frequency f32, latitude f64, longitude f64, heading
//       f32, depth f32.
// Beams beyond 512, windows that end before they begin or run past the
// frame, and sample widths other than 4 and 8 in 7057 are -9.
#include <algorithm>
#include <cstring>

#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k3;

// Walks the 46 fixed bytes of 7028. number_beams gives the count of descriptors and flags the
// sample width, so both must be decoded before the rest of the body can be measured.
template <typename Walk, typename V>
void snippet_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("error_flag", v.error_flag);
  io("control_flags", v.control_flags);
  io("flags", v.flags);
  io("reserved", v.reserved);
}

// Only the 24 bytes that open the optional data; the reader and the writer handle the 12 bytes per
// beam after them in loops of their own.
template <typename Walk, typename V>
void snippet_optional(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("heading", v.heading);
}

// Walks the 49 fixed bytes of 7058. Unlike in 7028, the control flags themselves say what follows
// the descriptors: they announce the footprints.
template <typename Walk, typename V>
void backscatter_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("error_flag", v.error_flag);
  io("control_flags", v.control_flags);
  io("absorption", v.absorption);
  io("reserved", v.reserved);
}

template <typename Walk, typename V>
void calibratedbeam_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("first_beam", v.first_beam);
  io("total_beams", v.total_beams);
  io("total_samples", v.total_samples);
  io("foward_looking_sonar", v.foward_looking_sonar);
  io("error_flag", v.error_flag);
  io("reserved", v.reserved);
}

// Walks the 37 fixed bytes of 7057. samples counts one side, so the port and starboard arrays have
// that many entries apiece, and bytes_persample applies to both sides.
template <typename Walk, typename V>
void calibratedsidescan_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("beam_position", v.beam_position);
  io("reserved", v.reserved);
  io("samples", v.samples);
  io("reserved2", v.reserved2);
  io("beams", v.beams);
  io("current_beam", v.current_beam);
  io("bytes_persample", v.bytes_persample);
  io("data_types", v.data_types);
  io("error_flag", v.error_flag);
}

template <typename Walk, typename V>
void calibratedsidescan_optional(Walk &&io, V &v) {
  io("frequency", v.frequency);
  io("latitude", v.latitude);
  io("longitude", v.longitude);
  io("heading", v.heading);
  io("depth", v.depth);
}

// Reader, writer and printer all test this bit. They have to agree on it, since it doubles the
// sample bytes of a 7058 record.
constexpr uint32_t kFootprints = 0x40;

// Samples of a window; 0 when it ends before it begins.
uint64_t window(uint32_t begin, uint32_t end) {
  // Both ends belong to the window: 100 to 109 is 10 samples, and equal ends are 1. The sum is
  // done in 64 bits because 0 to 4294967295 would wrap to 0 in 32. Callers test for a reversed
  // window themselves, as the 0 returned for it would pass as an empty one.
  return end >= begin ? uint64_t{end} - begin + 1 : 0;
}

unsigned snippet_width(uint32_t flags) {
  // Only bit 0 counts, so flags of 3 give 4 bytes and flags of 2 give 2.
  return (flags & 1u) != 0 ? 4 : 2;
}

// The width multiplies the lengths in 7057, so reader and writer both ask this before they rely on
// a size computed from it.
bool calibrated_width(uint8_t w) {
  return w == 4 || w == 8;
}

}  // namespace

extern "C" {

// Works in passes: descriptors, a check of the sample total, growth of the arrays, copying, and
// then the optional data through a second cursor. Each pass relies on the checks made before it.
int qzr_reson7k3_rd_Snippet(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.Snippet;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        snippet_fields(Decode{c}, v);
        const std::size_t n = v.number_beams;
        if (n > kReson7k3MaxBeamEntries || !c.fits(n, 14)) return Body::Bad;
        // The descriptors are decoded through a bare address that carries no length, so the fits()
        // test for n times 14 bytes has to come first. Descriptor 3, for example, starts 42 bytes
        // in.
        const unsigned char *heads = c.pos();
        for (std::size_t i = 0; i < n; ++i) {
          auto &b = v.snippetdata[i];
          CheckedDecode d{heads + i * 14};
          d("beam", b.beam), d("begin", b.begin), d("detect", b.detect), d("end", b.end);
        }
        // Decoding from heads did not move the cursor, so it is taken past the descriptors here,
        // to the first sample.
        c.skip(n * 14);
        // Every window must lie inside the frame before an array grows.
        const unsigned width = snippet_width(v.flags);
        uint64_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
          const auto &b = v.snippetdata[i];
          // window() would count a reversed window as 0 bytes and hide it in the total, so it is
          // refused by itself.
          if (b.end < b.begin) return Body::Bad;
          // With 16-bit samples, a window from 100 to 109 adds 20 bytes, with 32-bit ones 40. The
          // sum is 64 bits wide and cannot overflow: 512 full windows of 4-byte samples stay at 2
          // to the power of 43.
          total += window(b.begin, b.end) * width;
        }
        if (total > c.left()) return Body::Bad;
        for (std::size_t i = 0; i < n; ++i) {
          auto &b = v.snippetdata[i];
          const std::size_t bytes = window(b.begin, b.end) * width;
          // nalloc is a capacity in bytes and each beam has its own buffer, so changes of window
          // or sample width between pings are covered by the byte count alone.
          if (!grow(verbose, b.amplitude, b.nalloc, bytes, error)) return Body::NoMemory;
        }
        for (std::size_t i = 0; i < n; ++i) {
          auto &b = v.snippetdata[i];
          // Samples are copied as raw bytes. Whoever reads amplitude later must derive the element
          // type from flags, as the printer does.
          c.bytes(b.amplitude, window(b.begin, b.end) * width);
        }
        if (!c.ok()) return Body::Bad;
        v.optionaldata = v.header.OptionalDataOffset != 0 ? 1 : 0;
        if (v.optionaldata != 0) {
          // The optional data is found by the offset in the header, not by where the samples
          // ended. Its cursor keeps a state of its own, so it is tested apart from c, which was
          // tested above.
          Cursor o = optional_cursor(buffer, v.header);
          snippet_optional(Decode{o}, v);
          if (!o.fits(n, 12)) return Body::Bad;
          // One decoder runs on across all beams, which is why it is made outside the loop; the 12
          // bytes per beam follow one another without gaps. It leaves o where it was, hence the
          // skip afterwards.
          CheckedDecode d{o.pos()};
          for (std::size_t i = 0; i < n; ++i)
            d("alongtrack", v.beam_alongtrack[i]), d("acrosstrack", v.beam_acrosstrack[i]),
                d("center_sample", v.center_sample[i]);
          o.skip(n * 12);
          if (!o.ok()) return Body::Bad;
        }
        return Body::Ok;
      },
      error);
  // The beam count alone is reset. The sample buffers stay with the store, together with their
  // capacities, for the next read.
  if (status != QZ_SUCCESS) {
    v.number_beams = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_Snippet(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_Snippet(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                            int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->Snippet;
  if (verbose >= 2) qzsys_reson7k3_print_Snippet(verbose, &v, error);
  if (!writable(v.number_beams, kReson7k3MaxBeamEntries, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_beams;
  const unsigned width = snippet_width(v.flags);
  std::size_t length = 114;
  for (std::size_t i = 0; i < n; ++i) {
    const auto &b = v.snippetdata[i];
    const uint64_t bytes = window(b.begin, b.end) * width;
    // The buffer must hold the window the descriptor claims, as begin, end and flags may have been
    // changed since it was filled. Setting bit 0 of flags, for one, doubles the bytes needed.
    if (b.end < b.begin || !writable(bytes, b.nalloc, size, error)) return QZ_FAILURE;
    length += 14 + bytes;
  }
  if (v.optionaldata != 0) {
    // The last 4 bytes counted in length come after the optional data, so the section starts at
    // length - 4. Two beams of ten 16-bit samples give 114 + 2 * 34 = 182 and an offset of 178;
    // the optional data then brings the record to 230. The identifier is left as the header has
    // it.
    v.header.OptionalDataOffset = static_cast<uint32_t>(length - 4);
    length += 24 + 12 * n;
  } else {
    v.header.OptionalDataOffset = 0;
    v.header.OptionalDataIdentifier = 0;
  }
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        snippet_fields(Encode{w}, v);
        for (std::size_t i = 0; i < n; ++i) {
          const auto &b = v.snippetdata[i];
          w.write(b.beam);
          w.write(b.begin);
          w.write(b.detect);
          w.write(b.end);
        }
        // A separate loop, because the samples start only after the last descriptor.
        for (std::size_t i = 0; i < n; ++i) {
          const auto &b = v.snippetdata[i];
          // The cast makes put_array count in bytes, which matches a length already multiplied by
          // the width.
          qz::r7k::put_array(w, static_cast<const unsigned char *>(b.amplitude), window(b.begin, b.end) * width);
        }
        if (v.optionaldata != 0) {
          snippet_optional(Encode{w}, v);
          for (std::size_t i = 0; i < n; ++i) {
            w.write(v.beam_alongtrack[i]);
            w.write(v.beam_acrosstrack[i]);
            w.write(v.center_sample[i]);
          }
        }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_Snippet(int verbose, const qzsys_reson7k3_Snippet *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_Snippet";
  const char *p = print_open(verbose, func, v, v->header);
  snippet_fields(Print{p}, *v);
  const uint32_t n = std::min<uint32_t>(v->number_beams, kReson7k3MaxBeamEntries);
  const unsigned width = snippet_width(v->flags);
  for (uint32_t i = 0; i < n; ++i) {
    const auto &b = v->snippetdata[i];
    std::fprintf(stderr, "%s     %5d beam: %u begin:%u detect:%u end:%u nalloc:%u\n", p, i, b.beam, b.begin, b.detect,
                 b.end, b.nalloc);
    // Limited to what the buffer holds, so a beam without a buffer, with nalloc at 0, prints no
    // samples and amplitude is not read.
    const uint64_t count = std::min<uint64_t>(window(b.begin, b.end), b.nalloc / width);
    std::fprintf(stderr, "%s     ", p);
    for (uint64_t j = 0; j < count; ++j) {
      const unsigned long value = width == 4 ? static_cast<const uint32_t *>(b.amplitude)[j]
                                             : static_cast<const uint16_t *>(b.amplitude)[j];
      std::fprintf(stderr, "%9lu ", value);
      // Breaks the line after ten values unless that was the last one: 10 samples give one line,
      // 11 give two.
      if ((j + 1) % 10 == 0 && j + 1 < count) std::fprintf(stderr, "\n%s     ", p);
    }
    std::fprintf(stderr, "\n");
  }
  std::fprintf(stderr, "%s     optionaldata:               %u\n", p, v->optionaldata);
  if (v->optionaldata != 0) {
    snippet_optional(Print{p}, *v);
    for (uint32_t i = 0; i < n; ++i)
      std::fprintf(stderr, "%s     %5d beam: %u beam_alongtrack:%f beam_acrosstrack:%f center_sample:%u\n", p, i,
                   v->snippetdata[i].beam, v->beam_alongtrack[i], v->beam_acrosstrack[i], v->center_sample[i]);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_SnippetBackscatteringStrength(int verbose, const unsigned char *buffer, void *store_ptr,
                                                  int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.SnippetBackscatteringStrength;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        backscatter_fields(Decode{c}, v);
        const std::size_t n = v.number_beams;
        if (n > kReson7k3MaxBeamEntries || !c.fits(n, 14)) return Body::Bad;
        for (std::size_t i = 0; i < n; ++i) {
          auto &b = v.snippetbackscatteringstrengthdata[i];
          // Four fields of 2, 4, 4 and 4 bytes, the 14 that fits() was asked about for each beam.
          c >> b.beam >> b.begin >> b.bottom >> b.end;
        }
        const bool footprints = (v.control_flags & kFootprints) != 0;
        uint64_t total = 0;
        for (std::size_t i = 0; i < n; ++i) {
          const auto &b = v.snippetbackscatteringstrengthdata[i];
          if (b.end < b.begin) return Body::Bad;
          // With footprints a sample takes 8 bytes, 4 in each of the two blocks, so a window of 10
          // adds 80 instead of 40.
          total += window(b.begin, b.end) * 4 * (footprints ? 2 : 1);
        }
        if (total > c.left()) return Body::Bad;
        for (std::size_t i = 0; i < n; ++i) {
          auto &b = v.snippetbackscatteringstrengthdata[i];
          const std::size_t bytes = window(b.begin, b.end) * 4;
          if (!grow(verbose, b.bs, b.nalloc, bytes, error)) return Body::NoMemory;
          // Footprints have a capacity of their own, since records without them grow only bs. When
          // the bit is clear, an older buffer stays as it was, so control_flags must be checked
          // before footprints is used.
          if (footprints && !grow(verbose, b.footprints, b.nalloc_footprints, bytes, error)) return Body::NoMemory;
        }
        for (std::size_t i = 0; i < n; ++i) {
          auto &b = v.snippetbackscatteringstrengthdata[i];
          c.array(b.bs, window(b.begin, b.end));
        }
        // The footprints of all beams follow the bs values of all beams, so this loop cannot be
        // merged with the one above.
        if (footprints)
          for (std::size_t i = 0; i < n; ++i) {
            auto &b = v.snippetbackscatteringstrengthdata[i];
            c.array(b.footprints, window(b.begin, b.end));
          }
        return c.ok() ? Body::Ok : Body::Bad;
      },
      error);
  if (status != QZ_SUCCESS) {
    v.number_beams = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_SnippetBackscatteringStrength(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_SnippetBackscatteringStrength(int verbose, int *bufferalloc, unsigned char **bufferptr,
                                                  void *store_ptr, int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->SnippetBackscatteringStrength;
  if (!writable(v.number_beams, kReson7k3MaxBeamEntries, size, error)) return QZ_FAILURE;
  const std::size_t n = v.number_beams;
  const bool footprints = (v.control_flags & kFootprints) != 0;
  std::size_t length = 117;
  for (std::size_t i = 0; i < n; ++i) {
    const auto &b = v.snippetbackscatteringstrengthdata[i];
    const uint64_t bytes = window(b.begin, b.end) * 4;
    if (b.end < b.begin || !writable(bytes, b.nalloc, size, error) ||
        (footprints && !writable(bytes, b.nalloc_footprints, size, error)))
      return QZ_FAILURE;
    // Starting from 117, the 49 fixed bytes plus 68 of framing, one beam with 10 samples and
    // footprints gives 117 + 14 + 80 = 211.
    length += 14 + bytes * (footprints ? 2 : 1);
  }
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  v.optionaldata = 0;
  v.header.Size = static_cast<uint32_t>(length);
  // Printed only after the checks have passed and the header fields are set, so the printer is
  // given the header with its new Size and no optional data.
  if (verbose >= 2) qzsys_reson7k3_print_SnippetBackscatteringStrength(verbose, &v, error);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        backscatter_fields(Encode{w}, v);
        for (std::size_t i = 0; i < n; ++i) {
          const auto &b = v.snippetbackscatteringstrengthdata[i];
          w.write(b.beam);
          w.write(b.begin);
          w.write(b.bottom);
          w.write(b.end);
        }
        for (std::size_t i = 0; i < n; ++i) {
          const auto &b = v.snippetbackscatteringstrengthdata[i];
          qz::r7k::put_array(w, b.bs, window(b.begin, b.end));
        }
        if (footprints)
          for (std::size_t i = 0; i < n; ++i) {
            const auto &b = v.snippetbackscatteringstrengthdata[i];
            qz::r7k::put_array(w, b.footprints, window(b.begin, b.end));
          }
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_SnippetBackscatteringStrength(int verbose, const qzsys_reson7k3_SnippetBackscatteringStrength *v,
                                                       int *error) try {
  const char *func = "qzsys_reson7k3_print_SnippetBackscatteringStrength";
  const char *p = print_open(verbose, func, v, v->header);
  backscatter_fields(Print{p}, *v);
  const uint32_t n = std::min<uint32_t>(v->number_beams, kReson7k3MaxBeamEntries);
  for (uint32_t i = 0; i < n; ++i) {
    const auto &b = v->snippetbackscatteringstrengthdata[i];
    std::fprintf(stderr, "%s     beam: %u begin:%u bottom:%u end:%u\n", p, b.beam, b.begin, b.bottom, b.end);
    const uint64_t count = std::min<uint64_t>(window(b.begin, b.end), b.nalloc / 4);
    for (uint64_t j = 0; j < count; ++j)
      std::fprintf(stderr, "%s     bs[%d]:%f\n", p, static_cast<int>(b.begin + j), b.bs[j]);
    // The bit may be set on a record for which no footprints were allocated, so the pointer is
    // tested as well, and the count is limited by the footprints' own capacity.
    if ((v->control_flags & kFootprints) != 0 && b.footprints != nullptr) {
      const uint64_t fcount = std::min<uint64_t>(window(b.begin, b.end), b.nalloc_footprints / 4);
      for (uint64_t j = 0; j < fcount; ++j)
        std::fprintf(stderr, "%s     footprints[%d]:%f\n", p, static_cast<int>(b.begin + j), b.footprints[j]);
    }
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_CalibratedBeam(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.CalibratedBeam;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_WATER_COLUMN,
      [&](Cursor &c) {
        calibratedbeam_fields(Decode{c}, v);
        // The product is taken in size_t: a u16 times a u32 stays below 2 to the power of 48, so
        // with 64 bits the factor 4 cannot overflow it either. 256 beams of 1000 samples make
        // 256000 floats, or 1024000 bytes.
        const std::size_t count = std::size_t{v.total_beams} * v.total_samples;
        if (!c.fits(count, 4)) return Body::Bad;
        if (!grow(verbose, v.amplitude, v.nalloc, 4 * count, error)) return Body::NoMemory;
        c.array(v.amplitude, count);
        return Body::Ok;
      },
      error);
  // Both factors are cleared, so neither loops over beams nor loops over samples find anything
  // after a failed read.
  if (status != QZ_SUCCESS) {
    v.total_beams = 0;
    v.total_samples = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_CalibratedBeam(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_CalibratedBeam(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                   int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->CalibratedBeam;
  if (verbose >= 2) qzsys_reson7k3_print_CalibratedBeam(verbose, &v, error);
  const std::size_t count = std::size_t{v.total_beams} * v.total_samples;
  if (!writable(4 * count, v.nalloc, size, error)) return QZ_FAILURE;
  v.header.OptionalDataOffset = 0;
  v.header.OptionalDataIdentifier = 0;
  // 124 is the 56 fixed bytes plus 68 of framing.
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, 124 + 4 * count,
      [&](auto &w) {
        calibratedbeam_fields(Encode{w}, v);
        qz::r7k::put_array(w, v.amplitude, count);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_CalibratedBeam(int verbose, const qzsys_reson7k3_CalibratedBeam *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_CalibratedBeam";
  const char *p = print_open(verbose, func, v, v->header);
  calibratedbeam_fields(Print{p}, *v);
  std::fprintf(stderr, "%s     nalloc:         %u\n", p, v->nalloc);
  const std::size_t held = std::min<std::size_t>(std::size_t{v->total_beams} * v->total_samples, v->nalloc / 4);
  // Prints only the first total_samples values, not the whole matrix: 2 beams of 5 samples hold 10
  // values and show 5. The limit of held keeps this within the allocated array.
  const std::size_t count = std::min<std::size_t>(v->total_samples, held);
  for (std::size_t i = 0; i < count; ++i)
    std::fprintf(stderr, "%s     amplitude[%3d]:             %f\n", p, static_cast<int>(i), v->amplitude[i]);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_CalibratedSideScan(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &v = store.CalibratedSideScan;
  const int status = read_record(
      verbose, buffer, store, v, QZ_DATA_DATA,
      [&](Cursor &c) {
        calibratedsidescan_fields(Decode{c}, v);
        const std::size_t n = v.samples;
        const std::size_t width = v.bytes_persample;
        // A sample costs width bytes plus a 2-byte beam number, on two sides: 12 bytes at width 4
        // and 20 at width 8. The width is tested first, so other widths are never used to measure
        // the frame.
        if (!calibrated_width(v.bytes_persample) || !c.fits(n, 2 * (width + 2))) return Body::Bad;
        // The beam numbers have a room of their own: a narrower width with
        // more samples needs more of them than the sample room says.
        const bool grown = qz::r7k::grow_owned(verbose, v.nalloc, width * n, error, v.port_data, v.stbd_data);
        if (!grown || !qz::r7k::grow_owned(verbose, v.nalloc_beam, 2 * n, error, v.port_beam, v.stbd_beam)) {
          // Either failure drops both capacities along with the count, so the writer and the
          // printer, which go by them, treat the arrays as empty.
          v.nalloc = 0;
          v.nalloc_beam = 0;
          v.samples = 0;
          return Body::NoMemory;
        }
        // The order is fixed by the file: all port samples, all starboard samples, then the beam
        // numbers in the same order. Samples are copied as bytes because their width varies; the
        // beam numbers have a fixed type.
        c.bytes(v.port_data, width * n);
        c.bytes(v.stbd_data, width * n);
        c.array(v.port_beam, n);
        c.array(v.stbd_beam, n);
        if (v.header.OptionalDataOffset != 0) {
          v.optionaldata = 1;
          Cursor o = optional_cursor(buffer, v.header);
          calibratedsidescan_optional(Decode{o}, v);
          if (!o.ok()) return Body::Bad;
        } else {
          v.optionaldata = 0;
        }
        return c.ok() ? Body::Ok : Body::Bad;
      },
      error);
  if (status != QZ_SUCCESS) {
    v.samples = 0;
  }
  if (verbose >= 2) qzsys_reson7k3_print_CalibratedSideScan(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_CalibratedSideScan(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                       int *size, int *error) try {
  auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->CalibratedSideScan;
  if (verbose >= 2) qzsys_reson7k3_print_CalibratedSideScan(verbose, &v, error);
  const std::size_t n = v.samples;
  const std::size_t width = v.bytes_persample;
  // The stored width and count are checked against both capacities before the length is computed,
  // as the caller may have changed them since the arrays were allocated.
  if (!calibrated_width(v.bytes_persample) || !writable(width * n, v.nalloc, size, error) ||
      !writable(2 * n, v.nalloc_beam, size, error)) {
    *size = 0;
    *error = QZ_ERROR_WRONG_FORMAT;
    return QZ_FAILURE;
  }
  // 105 is the 37 fixed bytes plus 68 of framing. With 100 samples of width 4 this gives 105 +
  // 1200 = 1305, the optional data starts at 1301, and its 28 bytes make the record 1333 long.
  std::size_t length = 105 + 2 * n * (width + 2);
  if (v.optionaldata != 0) {
    v.header.OptionalDataOffset = static_cast<uint32_t>(length - 4);
    length += 28;
  } else {
    v.header.OptionalDataOffset = 0;
    v.header.OptionalDataIdentifier = 0;
  }
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        calibratedsidescan_fields(Encode{w}, v);
        qz::r7k::put_array(w, static_cast<const unsigned char *>(v.port_data), width * n);
        qz::r7k::put_array(w, static_cast<const unsigned char *>(v.stbd_data), width * n);
        qz::r7k::put_array(w, v.port_beam, n);
        qz::r7k::put_array(w, v.stbd_beam, n);
        // Has to be written last and under the same condition as above, or the offset and the
        // length in the header would not match the bytes.
        if (v.optionaldata != 0) calibratedsidescan_optional(Encode{w}, v);
      },
      __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_CalibratedSideScan(int verbose, const qzsys_reson7k3_CalibratedSideScan *v, int *error) try {
  const char *func = "qzsys_reson7k3_print_CalibratedSideScan";
  const char *p = print_open(verbose, func, v, v->header);
  calibratedsidescan_fields(Print{p}, *v);
  std::fprintf(stderr, "%s     nalloc:                     %u\n", p, v->nalloc);
  // nalloc_beam is in bytes and a beam number takes 2, hence the half. The smallest of the three
  // limits is used because both loops index a sample array and a beam array together.
  const std::size_t n = std::min<std::size_t>({v->samples, v->nalloc, v->nalloc_beam / 2});
  for (std::size_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     port[%d]: %10u from beam:%3u\n", p, static_cast<int>(i),
                 static_cast<const unsigned char *>(v->port_data)[i], v->port_beam[i]);
  for (std::size_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     stbd[%d]: %10u from beam:%3u\n", p, static_cast<int>(i),
                 static_cast<const unsigned char *>(v->stbd_data)[i], v->stbd_beam[i]);
  std::fprintf(stderr, "%s     optionaldata:               %u\n", p, v->optionaldata);
  calibratedsidescan_optional(Print{p}, *v);
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
