// Format 261: the suite's own datagrams #XQB, #XQC, #XQT and #XQS.
//
// Offsets from the datagram start; a = numBytesDgm, the last four bytes repeat it.
// #XQB  20 qzsuite_extensions i32, 24 watercolumn i32, 28 unused[24], 52 version text (a-56, max 1944)
// #XQC  20 unused[32], 52 comment (a-56, max 1944); texts of odd length carry a zero pad byte
// #XQT  20 numOfDgms, 22 dgmNum u16, 24 common part as #MRZ (numBytesCmnPart, pingCnt, 8 bytes),
//       P = 24 + numBytesCmnPart: numBytesInfoData, numBytesPerSounding u16, padding0 i32,
//       longitude, latitude, sensordepth, heading f64, speed, roll, pitch, heave f32,
//       numSoundings i32 (max 2048); soundings from P + numBytesInfoData, numBytesPerSounding
//       apart: soundingIndex, padding0 u16, twtt, angle_vertical, angle_azimuthal,
//       beam_heave, alongtrack_offset f32
// #XQS  20 pingCnt, 22 spare u16, 24 pixel_size f32, 28 pixels_ss i32 (max 2048), 32 unused[32],
//       64 ss f32[pixels_ss], then ss_alongtrack f32[pixels_ss]
#include <algorithm>
#include <bit>
#include <cstring>

#include "sonarcore/formats/kmall/kmall_codec.hpp"
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_status.h"

namespace qz::kmall {

namespace {

// The 20-byte header and 32 bytes of fixed fields come before the text in both #XQB and #XQC, so
// the two share one reader and one writer.
constexpr std::size_t kXqTextAt = 52;
constexpr std::size_t kXqMinimum = kXqTextAt + kTrailerSize;  // 56
// Two 16-bit fields and eight single bytes: 2 + 2 + 8 = 12. The writer emits exactly this size,
// while the reader goes by the size stated in the datagram.
constexpr std::size_t kXqtCmnPart = 12;
// 8 bytes of sizes and padding, four f64, four f32 and the i32 count: 8 + 32 + 16 + 4 = 60. The
// count therefore sits at offset 56 of this part.
constexpr std::size_t kXqtInfo = 60;
constexpr std::size_t kXqtSounding = 24;
// The store's #XQT sounding holds the wire's fields in wire order at their
// own widths; without padding, on a little-endian machine one copy reads it.
constexpr bool kXqtSoundingAsWire =
    std::endian::native == std::endian::little && sizeof(qzsys_kmbes_xqt_sounding) == kXqtSounding;
constexpr std::size_t kXqsPixels = 64;

// One field list serves reading, writing and printing, depending on whether F is In, Out or Print.
// The order of the calls is the wire layout, so moving, adding or dropping a call in any of these
// lists changes the format in both directions.
template <typename F, typename R>
void xqb_fields(F &f, R &r) {
  f(r.qzsuite_extensions, "qzsuite_extensions");
  f(r.watercolumn, "watercolumn");
  f.text(reinterpret_cast<char *>(r.unused), sizeof(r.unused), "unused");
}

template <typename F, typename R>
void xqc_fields(F &f, R &r) {
  f.text(reinterpret_cast<char *>(r.unused), sizeof(r.unused), "unused");
}

template <typename F, typename R>
void xqt_common(F &f, R &r) {
  f(r.partition.numOfDgms, "numOfDgms");
  f(r.partition.dgmNum, "dgmNum");
  f(r.cmnPart.numBytesCmnPart, "numBytesCmnPart");
  f(r.cmnPart.pingCnt, "pingCnt");
  f(r.cmnPart.rxFansPerPing, "rxFansPerPing");
  f(r.cmnPart.rxFanIndex, "rxFanIndex");
  f(r.cmnPart.swathsPerPing, "swathsPerPing");
  f(r.cmnPart.swathAlongPosition, "swathAlongPosition");
  f(r.cmnPart.txTransducerInd, "txTransducerInd");
  f(r.cmnPart.rxTransducerInd, "rxTransducerInd");
  f(r.cmnPart.numRxTransducers, "numRxTransducers");
  f(r.cmnPart.algorithmType, "algorithmType");
}

// Expects the cursor at P. The reader sets it there explicitly; the writer arrives there because
// it has just emitted a 12-byte common part.
template <typename F, typename R>
void xqt_info(F &f, R &r) {
  f(r.numBytesInfoData, "numBytesInfoData");
  f(r.numBytesPerSounding, "numBytesPerSounding");
  f(r.padding0, "padding0");
  f(r.longitude, "longitude");
  f(r.latitude, "latitude");
  f(r.sensordepth, "sensordepth");
  f(r.heading, "heading");
  f(r.speed, "speed");
  f(r.roll, "roll");
  f(r.pitch, "pitch");
  f(r.heave, "heave");
  f(r.numSoundings, "numSoundings");
}

// Writing and printing use this list on every machine, reading only where the direct copy does not
// apply. A change here must also keep the store's struct in step, or the copying reader will
// disagree with the writer.
template <typename F, typename S>
void xqt_sounding(F &f, S &s) {
  f(s.soundingIndex, "soundingIndex");
  f(s.padding0, "padding0");
  f(s.twtt, "twtt");
  f(s.angle_vertical, "angle_vertical");
  f(s.angle_azimuthal, "angle_azimuthal");
  f(s.beam_heave, "beam_heave");
  f(s.alongtrack_offset, "alongtrack_offset");
}

// Covers offsets 20 to 63: 2 + 2 + 4 + 4 + 32 = 44 bytes, which leaves the cursor at the first
// pixel value.
template <typename F, typename R>
void xqs_fields(F &f, R &r) {
  f(r.pingCnt, "pingCnt");
  f(r.spare, "spare");
  f(r.pixel_size, "pixel_size");
  f(r.pixels_ss, "pixels_ss");
  f.text(reinterpret_cast<char *>(r.unused), sizeof(r.unused), "unused");
}

qzsys_kmbes *as_store(void *p) {
  return static_cast<qzsys_kmbes *>(p);
}

void print_fields(bool reading, const char *function, const qzsys_kmbes_header &h, auto &&fields) {
  print_head(reading, function);
  Print pr;
  header_fields(pr, h);
  fields(pr);
}

// A text of numBytesDgm - 56 bytes after 32 bytes of fields (#XQB, #XQC).
template <typename R, typename Fields>
int read_xq_text(int verbose, const char *function, const char *buffer, const qzsys_kmbes_header &h, R &r, char *text,
                 int kind, qzsys_kmbes *store, int *error, Fields fields) {
  const std::size_t n = h.numBytesDgm;
  // The minimum is tested first because the subtraction is unsigned and would wrap for a shorter
  // datagram. A length of exactly 56 is valid and means an empty text; 60 means four bytes of
  // text, pad byte included.
  if (n < kXqMinimum || n - kXqMinimum > QZSYS_KMBES_MAX_XQ_TEXT) return unintelligible(error);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  r.header = h;
  In in{b + kHeaderSize};
  fields(in, r);
  copy_text(text, QZSYS_KMBES_MAX_XQ_TEXT, b + kXqTextAt, n - kXqMinimum);
  // Set only after the length check has passed, so a refused datagram leaves both the record and
  // the store's kind as they were.
  store->kind = kind;
  if (verbose >= 5)
    print_fields(true, function, h, [&](Print &pr) {
      fields(pr, r);
      pr.text(text, n - kXqMinimum, "text");
    });
  return QZ_SUCCESS;
}

// Writes a text cut to the buffer, with a zero pad byte when its length is odd.
template <typename R, typename Fields>
int write_xq_text(int verbose, const char *function, int *bufferalloc, char **bufferptr, R &r, const char *text,
                  std::size_t *size, int *error, Fields fields) {
  // The bounded search stops at the maximum even when the array holds no terminator.
  const std::size_t length = strnlen(text, QZSYS_KMBES_MAX_XQ_TEXT);
  // A text of 5 bytes is padded to 6 and gives a datagram of 62 bytes; an empty one needs no
  // padding and gives 56.
  const std::size_t padded = length + (length % 2);
  if (verbose >= 5)
    print_fields(false, function, r.header, [&](Print &pr) {
      fields(pr, r);
      pr.text(text, length, "text");
    });
  // The size passed is that of the whole datagram, frame included, while the callback supplies
  // only the body. For a 5-byte text the body is 32 + 5 + 1 = 38 bytes, and 38 + 24 bytes of
  // header and trailer make 62.
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, kXqMinimum + padded, size, error, [&](Out &out) {
    fields(out, r);
    out.text(text, length, "text");
    out.skip(padded - length);
  });
}

// A generic lambda, because a function template cannot be passed as a value without fixing its
// types, and the same layout is called with In, Out and Print.
auto xqc_layout = [](auto &f, auto &r) { xqc_fields(f, r); };

}  // namespace

}  // namespace qz::kmall

using namespace qz::kmall;

extern "C" {

int qzr_kemkmall_rd_xqb(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_xq_text(verbose, __func__, buffer, *header, s->xqb, s->xqb.version, QZ_DATA_QZSUITE, s, error,
                      [](auto &f, auto &r) { xqb_fields(f, r); });
}

int qzr_kemkmall_rd_xqc(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  return read_xq_text(verbose, __func__, buffer, *header, s->xqc, s->xqc.comment, QZ_DATA_COMMENT, s, error,
                      xqc_layout);
}

// The file marker takes its ids and time from the installation record it
// follows and always says the file carries the suite's extensions.
int qzr_kemkmall_wr_xqb(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  auto *s = as_store(store_ptr);
  qzsys_kmbes_xqb &r = s->xqb;
  std::memcpy(r.header.dgmType, "#XQB", 4);
  r.header.dgmVersion = 1;
  r.header.systemID = s->iip.header.systemID;
  r.header.echoSounderID = s->iip.header.echoSounderID;
  r.header.time_sec = s->iip.header.time_sec;
  r.header.time_nanosec = s->iip.header.time_nanosec;
  // Clearing the array and then copying at most one byte less than the maximum keeps a terminator
  // in place however long the version string is, and leaves nothing of a version read earlier.
  std::memset(r.version, 0, sizeof(r.version));
  std::strncpy(r.version, QZSYS_KMBES_XQB_VERSION, QZSYS_KMBES_MAX_XQ_TEXT - 1);
  return write_xq_text(verbose, __func__, bufferalloc, bufferptr, r, r.version, size, error, [](auto &f, auto &x) {
    // The constant lives in a local, so the value read from an input file stays untouched in the
    // store while both the output and the debug print show 1.
    int32_t extensions = 1;
    f(extensions, "qzsuite_extensions");
    f(x.watercolumn, "watercolumn");
    f.text(reinterpret_cast<char *>(x.unused), sizeof(x.unused), "unused");
  });
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_wr_xqc(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  qzsys_kmbes_xqc &r = as_store(store_ptr)->xqc;
  std::memcpy(r.header.dgmType, "#XQC", 4);
  // Only type and version are stamped here; the ids and the time must already be in the comment's
  // header.
  r.header.dgmVersion = 0;
  return write_xq_text(verbose, __func__, bufferalloc, bufferptr, r, r.comment, size, error, xqc_layout);
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_rd_xqt(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header, int *imrz,
                        int *error) {
  auto *s = as_store(store_ptr);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  const std::size_t n = header->numBytesDgm;
  // At least 20 + 4 + 12 + 4 = 40 bytes, so that the fan index at 29 and the common part's size at
  // 24 can be read before anything else is known.
  if (n < kHeaderSize + 4 + kXqtCmnPart + kTrailerSize) return unintelligible(error);
  const std::size_t end = n - kTrailerSize;
  // The rxFanIndex byte, 5 bytes into the common part. It selects the store's slot, so it is
  // checked against the number of slots before use; being unsigned, it needs no test below zero.
  const int fan = b[29];
  if (fan >= QZSYS_KMBES_MAX_NUM_MRZ_DGMS) return unintelligible(error);
  // P from the format notes: 36 for the usual 12-byte common part. The size comes from the data,
  // so the next check makes sure that the 60 known bytes of the info part end before the trailer.
  const std::size_t info = 24 + qz::get_le<uint16_t>(b + 24);
  if (info + kXqtInfo > end) return unintelligible(error);
  const std::size_t info_size = qz::get_le<uint16_t>(b + info);
  const std::size_t sounding_size = qz::get_le<uint16_t>(b + info + 2);
  const int32_t count = qz::get_le<int32_t>(b + info + 56);
  // The count's range is tested before it is cast and multiplied, since a negative value would
  // become a huge size. With the usual sizes, 100 soundings end at 36 + 60 + 2400 = 2496, so the
  // datagram needs at least 2500 bytes. Larger info parts and soundings are accepted, and without
  // soundings their stated size does not matter.
  if (info_size < kXqtInfo || count < 0 || count > QZSYS_KMBES_MAX_NUM_BEAMS ||
      (count > 0 && sounding_size < kXqtSounding) ||
      info + info_size + static_cast<std::size_t>(count) * sounding_size > end)
    return unintelligible(error);

  // The store is first changed here, after all the checks, so a refused datagram leaves the fan's
  // earlier contents whole.
  qzsys_kmbes_xqt &r = s->xqt[fan];
  r.header = *header;
  In in{b + kHeaderSize};
  xqt_common(in, r);
  // Jumps to P instead of reading on, which passes over bytes that a longer common part has after
  // its twelve known ones.
  in.p = b + info;
  xqt_info(in, r);
  for (int32_t i = 0; i < count; i++) {
    // Steps by the size stated in the datagram, not by 24: with 32-byte soundings the third one
    // starts 64 bytes in, and the last 8 bytes of each are ignored. Slots past the count keep
    // their old contents, so users must go by numSoundings.
    const unsigned char *at = b + info + info_size + i * sounding_size;
    if constexpr (kXqtSoundingAsWire) {
      std::memcpy(&r.xqt_soundings[i], at, kXqtSounding);
    } else {
      in.p = at;
      xqt_sounding(in, r.xqt_soundings[i]);
    }
  }
  s->kind = QZ_DATA_DATA;
  *imrz = fan;
  if (verbose >= 5)
    print_fields(true, __func__, r.header, [&](Print &pr) {
      xqt_common(pr, r);
      xqt_info(pr, r);
      for (int32_t i = 0; i < count; i++) xqt_sounding(pr, r.xqt_soundings[i]);
    });
  return QZ_SUCCESS;
}

int qzr_kemkmall_wr_xqt(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, int imrz, size_t *size,
                        int *error) try {
  if (imrz < 0 || imrz >= QZSYS_KMBES_MAX_NUM_MRZ_DGMS) return unintelligible(error);
  qzsys_kmbes_xqt &r = as_store(store_ptr)->xqt[imrz];
  // The count sizes the output and bounds the loop over the fixed array, so it must be in range
  // before either.
  if (r.numSoundings < 0 || r.numSoundings > QZSYS_KMBES_MAX_NUM_BEAMS) return unintelligible(error);
  std::memcpy(r.header.dgmType, "#XQT", 4);
  r.header.dgmVersion = 0;
  // The sizes are reset to what is written below. A record read from a file with longer parts
  // still carries that file's sizes, which would send a reader to the wrong offsets.
  r.cmnPart.numBytesCmnPart = kXqtCmnPart;
  r.numBytesInfoData = kXqtInfo;
  r.numBytesPerSounding = kXqtSounding;
  r.padding0 = 0;
  if (verbose >= 5)
    print_fields(false, __func__, r.header, [&](Print &pr) {
      xqt_common(pr, r);
      xqt_info(pr, r);
    });
  // The 100 is 24 + 12 + 60 + 4: everything but the soundings, trailer included. Ten soundings
  // give 340 bytes.
  const std::size_t length = 100 + kXqtSounding * static_cast<std::size_t>(r.numSoundings);
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, length, size, error, [&](Out &out) {
    xqt_common(out, r);
    xqt_info(out, r);
    for (int32_t i = 0; i < r.numSoundings; i++) xqt_sounding(out, r.xqt_soundings[i]);
  });
}
QZ_ENTRY_CATCH(error)

int qzr_kemkmall_rd_xqs(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                        int *error) {
  auto *s = as_store(store_ptr);
  const auto *b = reinterpret_cast<const unsigned char *>(buffer);
  const std::size_t n = header->numBytesDgm;
  if (n < kXqsPixels + kTrailerSize) return unintelligible(error);
  const int32_t pixels = qz::get_le<int32_t>(b + 28);
  // As for the soundings, the sign is tested before the cast. 1024 pixels need 64 + 8192 + 4 =
  // 8260 bytes; a longer datagram is accepted and its surplus ignored.
  if (pixels < 0 || pixels > QZSYS_KMBES_MAX_PIXELS ||
      kXqsPixels + 8 * static_cast<std::size_t>(pixels) + kTrailerSize > n)
    return unintelligible(error);
  qzsys_kmbes_xqs &r = s->xqs;
  r.header = *header;
  In in{b + kHeaderSize};
  xqs_fields(in, r);
  // The arrays lie back to back, not interleaved: with 1024 pixels ss starts at 64 and
  // ss_alongtrack at 4160. Entries past the count keep earlier values, so pixels_ss limits what
  // may be used.
  std::memcpy(r.ss, b + kXqsPixels, 4 * static_cast<std::size_t>(pixels));
  std::memcpy(r.ss_alongtrack, b + kXqsPixels + 4 * static_cast<std::size_t>(pixels),
              4 * static_cast<std::size_t>(pixels));
  s->kind = QZ_DATA_DATA;
  if (verbose >= 5)
    print_fields(true, __func__, r.header, [&](Print &pr) {
      xqs_fields(pr, r);
      for (int32_t i = 0; i < pixels; i++) {
        pr(r.ss[i], "ss");
        pr(r.ss_alongtrack[i], "ss_alongtrack");
      }
    });
  return QZ_SUCCESS;
}

// The length follows the pixel count, which insertion may have changed.
int qzr_kemkmall_wr_xqs(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                        int *error) try {
  qzsys_kmbes_xqs &r = as_store(store_ptr)->xqs;
  if (r.pixels_ss < 0 || r.pixels_ss > QZSYS_KMBES_MAX_PIXELS) return unintelligible(error);
  const auto pixels = static_cast<std::size_t>(r.pixels_ss);
  std::memcpy(r.header.dgmType, "#XQS", 4);
  r.header.dgmVersion = 0;
  if (verbose >= 5) print_fields(false, __func__, r.header, [&](Print &pr) { xqs_fields(pr, r); });
  return write_datagram(verbose, bufferalloc, bufferptr, r.header, kXqsPixels + 8 * pixels + kTrailerSize, size, error,
                        [&](Out &out) {
                          xqs_fields(out, r);
                          // Here text moves a block of raw bytes, so the length is 4 * pixels
                          // bytes and not a number of pixels. The two blocks together must match
                          // the 8 * pixels in the size above.
                          out.text(reinterpret_cast<const char *>(r.ss), 4 * pixels, "ss");
                          out.text(reinterpret_cast<const char *>(r.ss_alongtrack), 4 * pixels, "ss_alongtrack");
                        });
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
