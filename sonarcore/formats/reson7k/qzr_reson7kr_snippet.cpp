// Format 88 snippet (7028), calibrated snippet (7058) and processed
// sidescan (3199) records.
//
// 7028: serial_number u64, ping_number u32, multi_ping u16, number_beams u16
//       (N), error_flag u8, control_flags u8, reserved[28]; N descriptors
//       (beam_number u16, begin_sample u32, detect_sample u32, end_sample
//       u32); then each beam's end - begin + 1 amplitudes u16, beam after beam.
// 7058: serial_number u64, ping_number u32, multi_ping u16, number_beams u16
//       (N), error_flag u8, control_flags u32, absorption f32, reserved
//       u32[6]; N descriptors as 7028; the amplitude windows f32 of all
//       beams, then, with control_flags 0x40, their footprint windows f32.
// 3199: serial_number u64, ping_number u32, multi_ping u16, recordversion
//       u16, ss_source u32, number_pixels u32 (n, at most 4096), ss_flag u32,
//       pixelwidth f32, sonardepth f64, altitude f64, sidescan f32[n],
//       alongtrack f32[n].
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using namespace qz::reson7k;

// Reader, writer and printer test this same bit, so the bytes per sample and the presence of the
// second block of windows are decided alike in all three.
constexpr uint32_t kFootprints = 0x40;

// The order of the calls is the byte order of the record, and one list serves Decode, Encode and
// Print, so a field added here changes reading, writing and printing together. The fixed lengths
// in the writers then have to follow.
template <typename Walk, typename V>
void snippet_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("number_beams", v.number_beams);
  io("error_flag", v.error_flag);
  io("control_flags", v.control_flags);
  // Of the two snippet structures the calibrated one has this member; for the other the requires
  // test fails at compile time and the call is dropped.
  if constexpr (requires { v.absorption; }) io("absorption", v.absorption);
  io("reserved", v.reserved);
}

// The four fields take 2 + 4 + 4 + 4 = 14 bytes, the figure that read_descriptors and both snippet
// writers use for one beam.
template <typename Walk, typename B>
void descriptor_fields(Walk &&io, B &b) {
  io("beam_number", b.beam_number);
  io("begin_sample", b.begin_sample);
  io("detect_sample", b.detect_sample);
  io("end_sample", b.end_sample);
}

// Both end samples count, so begin 100 and end 109 give 10. The operands are widened before the
// subtraction, so begin 0 with end 0xFFFFFFFF gives 2^32 and not 0. An end below begin would wrap,
// which is why callers compare the two first.
template <typename B>
uint64_t window(const B &b) {
  return uint64_t{b.end_sample} - uint64_t{b.begin_sample} + 1;
}

// Descriptors of N beams, then the total of their windows, which must lie
// in the record before any array grows.
template <typename B>
bool read_descriptors(qz::r7k::Cursor &c, B *beams, uint16_t count, std::size_t sample_bytes) {
  // The count comes from the record, so it is held against the array limit and the remaining bytes
  // before beams is indexed with it.
  if (count > QZSYS_RESON7K_MAX_BEAMS || !c.fits(count, 14)) return false;
  uint64_t total = 0;
  for (uint16_t i = 0; i < count; ++i) {
    descriptor_fields(Decode{c}, beams[i]);
    if (beams[i].end_sample < beams[i].begin_sample) return false;
    // The sum cannot overflow: at most 65535 windows of at most 2^32 samples stay below 2^48.
    total += window(beams[i]);
  }
  // Windows of 10 and 20 samples at 2 bytes each need 60 bytes after the last descriptor. Callers
  // pass 8 when each sample has two values.
  return c.fits(total, sample_bytes);
}

// The fixed part takes 48 bytes. The two pixel arrays are left to the callers, because
// number_pixels has to be checked before it may size them.
template <typename Walk, typename V>
void sidescan_fields(Walk &&io, V &v) {
  io("serial_number", v.serial_number);
  io("ping_number", v.ping_number);
  io("multi_ping", v.multi_ping);
  io("recordversion", v.recordversion);
  io("ss_source", v.ss_source);
  io("number_pixels", v.number_pixels);
  io("ss_flag", v.ss_flag);
  io("pixelwidth", v.pixelwidth);
  io("sonardepth", v.sonardepth);
  io("altitude", v.altitude);
}

}  // namespace

extern "C" {

// Works in three passes inside the lambda: fields and descriptors, then buffers for each beam,
// then the amplitudes. The cursor reaches the first amplitude only after the last descriptor, so
// the passes cannot be merged into one loop over the beams.
int qzr_reson7kr_rd_v2snippet(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->v2snippet;
  // The lambda can only answer true or false; this flag tells a failed allocation from a malformed
  // body.
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        snippet_fields(Decode{c}, v);
        if (!read_descriptors(c, v.snippettimeseries, v.number_beams, 2)) {
          // The printer below runs whatever the status is, so a refused record must not leave a
          // count over descriptors that were not verified.
          v.number_beams = 0;
          return false;
        }
        for (uint16_t i = 0; i < v.number_beams; ++i) {
          auto &b = v.snippettimeseries[i];
          // nalloc counts bytes, not samples: a window of 10 amplitudes asks for 20. A buffer from
          // an earlier ping is reused when it is large enough.
          if (!grow_owned(verbose, b.nalloc, 2 * window(b), error, b.amplitude)) {
            no_memory = true;
            return false;
          }
        }
        // The results of c.array need no test here, since read_descriptors has already matched the
        // total of the windows against the record.
        for (uint16_t i = 0; i < v.number_beams; ++i) {
          auto &b = v.snippettimeseries[i];
          c.array(b.amplitude, window(b));
        }
        return true;
      },
      error);
  // Set after read_record has returned, so that the memory error replaces whatever code the
  // refused body produced.
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_v2snippet(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_v2snippet(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store, int *size,
                              int *error) try {
  auto &v = store->v2snippet;
  // The store may have been filled by a caller and not by the reader, so the count is checked
  // again before it indexes the descriptors.
  if (!room_for(v.number_beams, QZSYS_RESON7K_MAX_BEAMS, size, error)) return QZ_FAILURE;
  // The fixed fields take 46 bytes; the other 68 lie outside them and recur in the fixed lengths
  // of the other writers.
  std::size_t length = 114;
  for (uint16_t i = 0; i < v.number_beams; ++i) {
    const auto &b = v.snippettimeseries[i];
    // The order of the samples is tested first because window wraps when end lies below begin. The
    // second test keeps the write from running past the amplitudes held.
    if (b.end_sample < b.begin_sample || !room_for(2 * window(b), b.nalloc, size, error)) return QZ_FAILURE;
    // Two beams with windows of 10 and 20 samples add 34 and 54 bytes, which makes a record of
    // 202.
    length += 14 + 2 * window(b);
  }
  // The size follows from the descriptors just walked, so any value the caller left in the stored
  // header is overwritten.
  v.header.size = static_cast<uint32_t>(length);
  v.header.opt_data_offset = 0;
  if (verbose >= 2) qzsys_reson7k_print_v2snippet(verbose, &v, error);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        snippet_fields(Encode{w}, v);
        // All descriptors go out before the first amplitude, in the order the reader expects.
        for (uint16_t i = 0; i < v.number_beams; ++i) descriptor_fields(Encode{w}, v.snippettimeseries[i]);
        for (uint16_t i = 0; i < v.number_beams; ++i)
          put_array(w, v.snippettimeseries[i].amplitude, window(v.snippettimeseries[i]));
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_calibratedsnippet(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->calibratedsnippet;
  bool no_memory = false;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        snippet_fields(Decode{c}, v);
        // The flags must have been decoded by now: they settle how many bytes a sample takes in
        // the check that follows.
        const bool footprints = (v.control_flags & kFootprints) != 0;
        // An amplitude and a footprint of 4 bytes each share one window, hence 8 bytes per sample
        // when both are present.
        if (!read_descriptors(c, v.calibratedsnippettimeseries, v.number_beams, footprints ? 8 : 4)) {
          v.number_beams = 0;
          return false;
        }
        for (uint16_t i = 0; i < v.number_beams; ++i) {
          auto &b = v.calibratedsnippettimeseries[i];
          // Bytes for one of the two arrays. They share nalloc, which therefore gives the size of
          // each and not of the pair.
          const uint64_t need = 4 * window(b);
          // Footprints, once held, grow with the amplitudes; they appear on
          // the first record that carries them.
          bool grown = b.footprints != nullptr ? grow_owned(verbose, b.nalloc, need, error, b.amplitude, b.footprints)
                                               : grow_owned(verbose, b.nalloc, need, error, b.amplitude);
          // The new array gets nalloc bytes and not need. If nalloc is 400 from an earlier ping
          // and this window needs 40, a footprint array of 40 would make the shared size wrong.
          if (grown && footprints && b.footprints == nullptr && b.nalloc > 0)
            grown = QZ_REALLOCD(verbose, b.nalloc, &b.footprints, error) == QZ_SUCCESS;
          // After a failure the two arrays may differ in size. With nalloc at 0 the printer and
          // writer treat the beam as holding nothing, and the next read allocates again.
          if (!grown) {
            b.nalloc = 0;
            no_memory = true;
            return false;
          }
        }
        for (uint16_t i = 0; i < v.number_beams; ++i) {
          auto &b = v.calibratedsnippettimeseries[i];
          c.array(b.amplitude, window(b));
        }
        // Footprints follow the amplitudes of the last beam. A record without them leaves older
        // values in the buffers, so the flag, not the pointer, tells whether they belong to this
        // ping.
        if (footprints)
          for (uint16_t i = 0; i < v.number_beams; ++i) {
            auto &b = v.calibratedsnippettimeseries[i];
            c.array(b.footprints, window(b));
          }
        return true;
      },
      error);
  if (no_memory) *error = QZ_ERROR_NO_MEMORY;
  if (verbose >= 2) qzsys_reson7k_print_calibratedsnippet(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_calibratedsnippet(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                      int *size, int *error) try {
  auto &v = store->calibratedsnippet;
  if (!room_for(v.number_beams, QZSYS_RESON7K_MAX_BEAMS, size, error)) return QZ_FAILURE;
  const bool footprints = (v.control_flags & kFootprints) != 0;
  // Made up of 49 bytes of fixed fields and the same 68 as in the other snippet writer.
  std::size_t length = 117;
  for (uint16_t i = 0; i < v.number_beams; ++i) {
    const auto &b = v.calibratedsnippettimeseries[i];
    // The test uses 4 bytes per sample even with footprints, because nalloc is the size of one
    // array.
    if (b.end_sample < b.begin_sample || !room_for(4 * window(b), b.nalloc, size, error)) return QZ_FAILURE;
    // A window of 10 samples adds 54 bytes, or 94 with footprints.
    length += 14 + (footprints ? 8 : 4) * window(b);
  }
  v.header.size = static_cast<uint32_t>(length);
  v.header.opt_data_offset = 0;
  if (verbose >= 2) qzsys_reson7k_print_calibratedsnippet(verbose, &v, error);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        snippet_fields(Encode{w}, v);
        const auto *beams = v.calibratedsnippettimeseries;
        for (uint16_t i = 0; i < v.number_beams; ++i) descriptor_fields(Encode{w}, beams[i]);
        for (uint16_t i = 0; i < v.number_beams; ++i) put_array(w, beams[i].amplitude, window(beams[i]));
        if (footprints)
          for (uint16_t i = 0; i < v.number_beams; ++i) put_array(w, beams[i].footprints, window(beams[i]));
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_rd_processedsidescan(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error) try {
  auto &v = store->processedsidescan;
  const int status = read_record(
      verbose, buffer, store, v.header, QZ_DATA_DATA,
      [&](qz::r7k::Cursor &c) {
        sidescan_fields(Decode{c}, v);
        // Each pixel has one f32 in either array, hence 8 bytes; 1000 pixels need 8000. The arrays
        // belong to the structure, so nothing is allocated and the limit is what protects them.
        if (v.number_pixels > QZSYS_RESON7K_MAX_PIXELS || !c.fits(v.number_pixels, 8)) {
          v.number_pixels = 0;
          return false;
        }
        // The arrays lie one after the other and are not interleaved by pixel.
        return c.array(v.sidescan, v.number_pixels) && c.array(v.alongtrack, v.number_pixels);
      },
      error);
  if (verbose >= 2) qzsys_reson7k_print_processedsidescan(verbose, &v, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7kr_wr_processedsidescan(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                      int *size, int *error) try {
  auto &v = store->processedsidescan;
  if (!room_for(v.number_pixels, QZSYS_RESON7K_MAX_PIXELS, size, error)) return QZ_FAILURE;
  // The fixed fields take 48 of the 116 bytes; 1000 pixels give a record of 8116. The limit tested
  // above keeps the result well inside the 32-bit size field.
  const std::size_t length = 116 + 8 * std::size_t{v.number_pixels};
  v.header.size = static_cast<uint32_t>(length);
  v.header.opt_data_offset = 0;
  if (verbose >= 2) qzsys_reson7k_print_processedsidescan(verbose, &v, error);
  return write_record(
      verbose, bufferalloc, bufferptr, v.header, length,
      [&](auto &w) {
        sidescan_fields(Encode{w}, v);
        put_array(w, v.sidescan, v.number_pixels);
        put_array(w, v.alongtrack, v.number_pixels);
      },
      size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_print_v2snippet(int verbose, const qzsys_reson7k_v2snippet *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_v2snippet";
  const Print print{print_open(verbose, func, "v2snippet", v, v->header)};
  snippet_fields(print, *v);
  // The printer also runs after a failed read and can be called directly, so it limits the count
  // itself.
  const int n = v->number_beams < QZSYS_RESON7K_MAX_BEAMS ? v->number_beams : QZSYS_RESON7K_MAX_BEAMS;
  for (int i = 0; i < n; ++i) {
    const auto &b = v->snippettimeseries[i];
    std::fprintf(stderr, "%s     beam: %u begin:%u detect:%u end:%u\n", print.prefix, b.beam_number, b.begin_sample,
                 b.detect_sample, b.end_sample);
    // A beam whose buffer cannot hold its window, as after a failed allocation, shows its
    // descriptor line but no samples.
    if (b.end_sample < b.begin_sample || 2 * window(b) > b.nalloc) continue;
    for (uint64_t j = 0; j < window(b); ++j)
      std::fprintf(stderr, "%s     sample:%llu amplitude:%u\n", print.prefix,
                   static_cast<unsigned long long>(b.begin_sample + j), b.amplitude[j]);
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_calibratedsnippet(int verbose, const qzsys_reson7k_calibratedsnippet *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_calibratedsnippet";
  const Print print{print_open(verbose, func, "calibratedsnippet", v, v->header)};
  snippet_fields(print, *v);
  const int n = v->number_beams < QZSYS_RESON7K_MAX_BEAMS ? v->number_beams : QZSYS_RESON7K_MAX_BEAMS;
  const bool footprints = (v->control_flags & kFootprints) != 0;
  for (int i = 0; i < n; ++i) {
    const auto &b = v->calibratedsnippettimeseries[i];
    std::fprintf(stderr, "%s     beam: %u begin:%u detect:%u end:%u\n", print.prefix, b.beam_number, b.begin_sample,
                 b.detect_sample, b.end_sample);
    // The descriptor line is already out; samples are skipped when the window is reversed or
    // larger than the amplitudes held.
    if (b.end_sample < b.begin_sample || 4 * window(b) > b.nalloc) continue;
    for (uint64_t j = 0; j < window(b); ++j) {
      std::fprintf(stderr, "%s     sample:%llu amplitude:%f", print.prefix,
                   static_cast<unsigned long long>(b.begin_sample + j), static_cast<double>(b.amplitude[j]));
      // The flag excludes footprints left over from an earlier ping, the pointer test a beam that
      // never had any.
      if (footprints && b.footprints != nullptr)
        std::fprintf(stderr, " footprint:%f", static_cast<double>(b.footprints[j]));
      std::fprintf(stderr, "\n");
    }
  }
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_print_processedsidescan(int verbose, const qzsys_reson7k_processedsidescan *v, int *error) {
  constexpr const char *func = "qzsys_reson7k_print_processedsidescan";
  const Print print{print_open(verbose, func, "processedsidescan", v, v->header)};
  // Wraps the usual printer to leave ss_flag out of the listing. The match is by the name given in
  // sidescan_fields, so renaming the field there would bring it back.
  sidescan_fields(
      [&](const char *name, const auto &value) {
        if (std::strcmp(name, "ss_flag") != 0) print(name, value);
      },
      *v);
  // Limits the loop to the arrays in the structure, whatever count the caller's record holds.
  const uint32_t n = v->number_pixels < QZSYS_RESON7K_MAX_PIXELS ? v->number_pixels : QZSYS_RESON7K_MAX_PIXELS;
  for (uint32_t i = 0; i < n; ++i)
    std::fprintf(stderr, "%s     pixel[%d]:  sidescan:%f alongtrack:%f\n", print.prefix, static_cast<int>(i),
                 static_cast<double>(v->sidescan[i]), static_cast<double>(v->alongtrack[i]));
  print_close(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"
