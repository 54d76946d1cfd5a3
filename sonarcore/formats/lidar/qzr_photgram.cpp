// Driver of format 251, photogrammetric soundings: a 16-byte signature, then
// little-endian records of an 8-byte header (recordsize i32, identifier), a
// body and a 6-byte end block ("END!", checksum i16 written as 0).
//
//   DDPG  70 + 28 n  time_d, lon, lat, sensordepth (f64), heading, roll,
//                    pitch, speed, altitude (f32), n i32; soundings of
//                    across, along, depth (f64), flag u8, 3 attribute bytes
//   DDIN  66         the same fixed fields without n
//   DDCM  18 + len   len i32, the text padded with NULs to len
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/lidar/lidar_io.hpp"
#include "sonarcore/formats/lidar/qzsys_stereopair.h"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using Store = qzsys_stereopair;
using Sounding = qzsys_stereopair_sounding;
using qz::lidar::fail;
using qz::lidar::get;
using qz::lidar::put;
using qz::lidar::skip;

// The literal is 16 characters, so the NUL the compiler adds is the one byte of the array that
// never reaches the file.
constexpr char kSignature[] = "##PHOTGRAM##V001";
constexpr size_t kSignatureBytes = 16;
// Thirteen characters take in everything up to and including the V, so a signature ending in other
// digits still passes.
constexpr size_t kSignatureChecked = 13;  // the version digits are not checked
constexpr size_t kRecordHeaderBytes = 8;
// Four doubles (32 bytes) and five floats (20 bytes) make the 52; a field added to fixed_layout
// must be counted here and in the record sizes below.
constexpr size_t kFixedBytes = 52;  // time_d to altitude
// Three doubles, the flag byte and three attribute bytes: 24 + 1 + 3.
constexpr size_t kSoundingBytes = 28;
constexpr size_t kEndBytes = 6;
// Whole record without soundings: header 8, fixed fields 52, count 4, end block 6. The other two
// sizes are built the same way, 8 + 52 + 6 and 8 + 4 + 6.
constexpr int kSoundingsRecordBytes = 70;
constexpr int kNavRecordBytes = 66;
constexpr int kCommentRecordBytes = 18;
// The writer pads comments of 1943 and 1944 characters to this length.
constexpr int kLongestComment = 1948;
// Raw sounding i starts at 28 i and its slot at i times the struct's size, so a struct smaller
// than 28 bytes would put slots ahead of their raw bytes and break the backward decoding in
// read_soundings.
static_assert(sizeof(Sounding) >= kSoundingBytes, "soundings are decoded in place");

// Zero until the signature has been read or written, then 1. Reading and writing share the slot,
// and qzr_alm_photgram clears it.
constexpr int kHeaderRead = 0;  // save_int slot

using qz::lidar::Decode;
using qz::lidar::descriptor;
using qz::lidar::Encode;

// One field list serves both Decode and Encode, so reading and writing cannot drift apart. The
// order of the calls is the byte order in the file.
template <typename F, typename S>
void fixed_layout(F &&f, S &s) {
  f(s.time_d), f(s.longitude), f(s.latitude), f(s.sensordepth);
  f(s.heading), f(s.roll), f(s.pitch), f(s.speed), f(s.altitude);
}

// Shared by reader and writer like fixed_layout; each call must consume or produce exactly
// kSoundingBytes, as both sides step through their blocks by that size.
template <typename F, typename P>
void sounding_layout(F &&f, P &p) {
  f(p.acrosstrack), f(p.alongtrack), f(p.depth), f(p.beamflag);
  f(p.attributes[0]), f(p.attributes[1]), f(p.attributes[2]);
}

// The recordsize counts the whole record, these 8 bytes and the end block included. The identifier
// is copied as four bytes without a NUL.
void put_header(unsigned char *out, int32_t recordsize, const char *id) {
  qz::put_le<int32_t>(out, recordsize);
  std::memcpy(out + 4, id, 4);
}

void put_end(unsigned char *out) {
  std::memcpy(out, "END!", 4);
  qz::put_le<int16_t>(out + 4, 0);
}

// The fields of a record at verbose 4 and above.
void dump_record(const Store &s, const unsigned char *end) {
  std::fprintf(stderr, "dbg4     kind:                       %d\n", s.kind);
  if (s.kind == QZ_DATA_DATA || s.kind == QZ_DATA_NAV) {
    std::fprintf(stderr, "dbg4     time_d:                     %f\n", s.time_d);
    std::fprintf(stderr, "dbg4     longitude:                  %f\n", s.longitude);
    std::fprintf(stderr, "dbg4     latitude:                   %f\n", s.latitude);
    std::fprintf(stderr, "dbg4     sensordepth:                %f\n", s.sensordepth);
    std::fprintf(stderr, "dbg4     heading:                    %f\n", s.heading);
    std::fprintf(stderr, "dbg4     roll:                       %f\n", s.roll);
    std::fprintf(stderr, "dbg4     pitch:                      %f\n", s.pitch);
    std::fprintf(stderr, "dbg4     speed:                      %f\n", s.speed);
    std::fprintf(stderr, "dbg4     altitude:                   %f\n", s.altitude);
  }
  if (s.kind == QZ_DATA_DATA) {
    // The count is held to the allocated room before the array is walked, since a dump also
    // follows failed or partial use of the store; the line below still prints the count as stored.
    const int n = std::clamp(s.num_soundings, 0, s.num_soundings_alloc);
    std::fprintf(stderr, "dbg4     num_soundings:              %d\n", s.num_soundings);
    for (int i = 0; i < n; i++) {
      const Sounding &p = s.soundings[i];
      std::fprintf(stderr, "dbg4     %10d  %10g  %10g  %10g %x   %3d %3d %3d\n", i, p.acrosstrack, p.alongtrack,
                   p.depth, p.beamflag, p.attributes[0], p.attributes[1], p.attributes[2]);
    }
  }
  if (s.kind == QZ_DATA_COMMENT) {
    std::fprintf(stderr, "dbg4     comment_len:                %d\n", s.comment_len);
    // The precision stops the print at the field's size, because a comment that fills the field
    // has no NUL to end it.
    std::fprintf(stderr, "dbg4     comment:                    %.*s\n", static_cast<int>(sizeof(s.comment)), s.comment);
  }
  std::fprintf(stderr, "dbg4     end identifier:             %c%c%c%c\n", end[0], end[1], end[2], end[3]);
  std::fprintf(stderr, "dbg4     checksum:                   %d\n", qz::get_le<int16_t>(end + 4));
}

// Reads the part that soundings and navigation records have in common. The calendar time is not in
// the file and is derived from time_d here.
int read_fixed(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  unsigned char body[kFixedBytes];
  if (get(verbose, d, body, sizeof(body), error) != QZ_SUCCESS) return QZ_FAILURE;
  fixed_layout(Decode{body}, s);
  qz_get_date(verbose, s.time_d, s.time_i);
  return QZ_SUCCESS;
}

// Soundings are read in blocks straight into the array and decoded from the
// last to the first, each record lying at or before its slot. The array
// grows block by block, so a record cut short never claims more memory than
// the bytes that came with it; a whole record leaves it exactly n long.
constexpr int kReadBlock = 65536;

// A count of 150000 is taken as blocks of 65536, 65536 and 18928, with the array reserved for
// 65536, 131072 and then 150000 soundings. A count of 0 reads nothing and succeeds.
int read_soundings(int verbose, qz_io_descriptor &d, Store &s, int n, int *error) {
  for (int first = 0; first < n; first += kReadBlock) {
    const int count = std::min(kReadBlock, n - first);
    if (qzsys_stereopair_reserve(verbose, &s, first + count, error) != QZ_SUCCESS) {
      // Nothing is stored; the rest of the record is passed over.
      int e = QZ_ERROR_NONE;
      // The skip covers the soundings not yet read and the end block, so the next read starts at
      // the following record. It reports into its own variable so that the reserve's error stays
      // in the caller's.
      skip(verbose, d, int64_t{kSoundingBytes} * (n - first) + static_cast<int64_t>(kEndBytes), &e);
      return QZ_FAILURE;
    }
    // Taken anew for each block and only after the reserve, because growing the array may move it.
    auto *bytes = reinterpret_cast<unsigned char *>(s.soundings + first);
    if (get(verbose, d, bytes, kSoundingBytes * static_cast<size_t>(count), error) != QZ_SUCCESS) {
      s.num_soundings = 0;
      return QZ_FAILURE;
    }
    unsigned char one[kSoundingBytes];
    // Going down keeps undecoded bytes intact. With a 32-byte struct, slot 2 covers bytes 64 to 95
    // while raw sounding 3 starts at 84, so going up would overwrite it. The copy into a separate
    // buffer is needed because a slot can also overlap its own raw bytes.
    for (int i = count - 1; i >= 0; i--) {
      std::memcpy(one, bytes + static_cast<size_t>(i) * kSoundingBytes, kSoundingBytes);
      Sounding p{};
      sounding_layout(Decode{one}, p);
      s.soundings[first + i] = p;
    }
  }
  return QZ_SUCCESS;
}

// The soundings record after its header. Its count must agree with its
// recordsize, so a damaged count cannot ask for memory the record lacks.
int read_soundings_record(int verbose, qz_io_descriptor &d, Store &s, int32_t recordsize, int *error) {
  // Set before anything is read, so the caller learns the kind of record even when its body fails.
  s.kind = QZ_DATA_DATA;
  if (read_fixed(verbose, d, s, error) != QZ_SUCCESS) return QZ_FAILURE;
  unsigned char count[4];
  if (get(verbose, d, count, sizeof(count), error) != QZ_SUCCESS) return QZ_FAILURE;
  const int32_t n = qz::get_le<int32_t>(count);
  // Worked in 64 bits, since a damaged count times 28 can exceed 32. Three soundings need a
  // recordsize of exactly 154; any other value is refused before the array is touched.
  if (n < 0 || int64_t{kSoundingsRecordBytes} + int64_t{kSoundingBytes} * n != recordsize) {
    s.num_soundings = 0;
    return fail(error, QZ_ERROR_UNINTELLIGIBLE);
  }
  s.num_soundings = n;
  const int status = read_soundings(verbose, d, s, n, error);
  // After a failure the array may be shorter than n or hold undecoded bytes, so the count must not
  // point into it.
  if (status != QZ_SUCCESS) s.num_soundings = 0;
  return status;
}

int read_comment_record(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  s.kind = QZ_DATA_COMMENT;
  unsigned char len[4];
  if (get(verbose, d, len, sizeof(len), error) != QZ_SUCCESS) return QZ_FAILURE;
  const int32_t n = qz::get_le<int32_t>(len);
  // Clears the previous comment, so a shorter text is followed by NULs rather than by old
  // characters.
  std::memset(s.comment, 0, sizeof(s.comment));
  if (n < 0) {
    s.comment_len = 0;
    return fail(error, QZ_ERROR_UNINTELLIGIBLE);
  }
  // Only what fits the field is stored; the skip below passes over the rest so that the end block
  // comes next in the stream.
  const size_t kept = std::min<size_t>(static_cast<size_t>(n), sizeof(s.comment));
  if (get(verbose, d, s.comment, kept, error) != QZ_SUCCESS) return QZ_FAILURE;
  if (skip(verbose, d, n - static_cast<int64_t>(kept), error) != QZ_SUCCESS) return QZ_FAILURE;
  // Up to the writer's own padding the length is kept, so copies match;
  // beyond it the comment is cut and its length made anew.
  if (n <= kLongestComment) {
    s.comment_len = n;
  } else {
    const int text = static_cast<int>(strnlen(s.comment, sizeof(s.comment)));
    // Rounds to a multiple of 4 that leaves at least one NUL after the text: 10 characters give
    // 12, and both 1943 and 1944 give 1948.
    s.comment_len = 4 * ((text + 1) / 4 + 1);
  }
  return QZ_SUCCESS;
}

// The block starts zeroed, so a short read dumps zeros for what did not arrive. The checksum's
// value is not compared with anything.
int read_end(int verbose, qz_io_descriptor &d, const Store &s, int *error) {
  unsigned char end[kEndBytes] = {};
  size_t got = 0;
  const int status = get(verbose, d, end, sizeof(end), error, &got);
  if (verbose >= 4) dump_record(s, end);
  if (got < 4 && status != QZ_SUCCESS) return status;  // the file ends inside the mark
  if (got < 4 || std::memcmp(end, "END!", 4) != 0) return fail(error, QZ_ERROR_UNINTELLIGIBLE);
  // With the mark intact this is the read's own status, so a file that ends inside the checksum
  // still reports a failure.
  return status;
}

int read_data(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  *error = QZ_ERROR_NONE;
  d.file_record_pos = d.file_bytes_read;
  // The signature is read once per descriptor, and the slot is set only after it matched.
  if (d.save_int[kHeaderRead] == 0) {
    unsigned char signature[kSignatureBytes];
    if (get(verbose, d, signature, sizeof(signature), error) != QZ_SUCCESS) return QZ_FAILURE;
    if (std::memcmp(signature, kSignature, kSignatureChecked) != 0) return fail(error, QZ_ERROR_BAD_FORMAT);
    d.save_int[kHeaderRead] = 1;
  }
  for (;;) {
    std::array<unsigned char, kRecordHeaderBytes> w{};
    if (get(verbose, d, w.data(), w.size(), error) != QZ_SUCCESS) return QZ_FAILURE;
    // Only the two letters shared by the identifiers are tested, so a record of an unknown DD type
    // is found too and can be passed over by its size. The window keeps the four size bytes ahead
    // of the tag.
    const auto tagged = [](const std::array<unsigned char, kRecordHeaderBytes> &h) {
      return h[4] == 'D' && h[5] == 'D';
    };
    const auto next = [&](unsigned char &b) { return get(verbose, d, &b, 1, error) == QZ_SUCCESS; };
    if (!qz::frame_scan(w, next, tagged).found) return QZ_FAILURE;
    const qz::FrameWatch watch("qzr_photgram_rd_data", "record",
                               static_cast<uint32_t>(d.file_bytes_read) - static_cast<long long>(w.size()),
                               [&] { return *error == QZ_ERROR_READ_EOF; });
    const int32_t recordsize = qz::get_le<int32_t>(w.data());
    const unsigned char *tag = w.data() + 4;
    int status = QZ_SUCCESS;
    if (std::memcmp(tag, "DDPG", 4) == 0) {
      status = read_soundings_record(verbose, d, s, recordsize, error);
    } else if (std::memcmp(tag, "DDIN", 4) == 0) {
      // Neither this record nor the comment is checked against its recordsize; their bodies are
      // read by their own layout, and read_end then shows whether they ended where expected.
      s.kind = QZ_DATA_NAV;
      status = read_fixed(verbose, d, s, error);
    } else if (std::memcmp(tag, "DDCM", 4) == 0) {
      status = read_comment_record(verbose, d, s, error);
    } else {
      // Another record type: passed over whole, and the next one is read.
      if (recordsize > static_cast<int32_t>(kRecordHeaderBytes) &&
          skip(verbose, d, recordsize - static_cast<int64_t>(kRecordHeaderBytes), error) != QZ_SUCCESS)
        return QZ_FAILURE;
      // A recordsize of 100 has skipped 92 bytes by now. One of 8 or less skips none, and the
      // search resumes right after this header.
      continue;
    }
    // The end block is left unread after a failed body; a later call searches for the next tag
    // from wherever the stream stands.
    if (status != QZ_SUCCESS) return status;
    return read_end(verbose, d, s, error);
  }
}

int write_soundings(int verbose, qz_io_descriptor &d, const Store &s, int *error) {
  // The same clamped count goes into the recordsize, the count field and the loop, which keeps the
  // agreement read_soundings_record insists on. Two soundings give 126.
  const int n = std::clamp(s.num_soundings, 0, s.num_soundings_alloc);
  unsigned char head[kRecordHeaderBytes + kFixedBytes + 4];
  put_header(head, kSoundingsRecordBytes + static_cast<int32_t>(kSoundingBytes) * n, "DDPG");
  // Kept as a named object so that its position carries on from the fixed fields to the count
  // behind them.
  Encode out{head + kRecordHeaderBytes};
  fixed_layout(out, s);
  out(static_cast<int32_t>(n));
  if (put(verbose, d, head, sizeof(head), error) != QZ_SUCCESS) return QZ_FAILURE;
  // Soundings are encoded through a fixed stack buffer of 3584 bytes; 300 of them go out as 128,
  // 128 and 44.
  constexpr int kBlock = 128;
  unsigned char block[kBlock * kSoundingBytes];
  for (int first = 0; first < n; first += kBlock) {
    const int count = std::min(kBlock, n - first);
    // Starts again at the front of the buffer for each block, then advances through the soundings
    // of that block.
    Encode enc{block};
    for (int i = 0; i < count; i++) sounding_layout(enc, s.soundings[first + i]);
    if (put(verbose, d, block, static_cast<size_t>(count) * kSoundingBytes, error) != QZ_SUCCESS) return QZ_FAILURE;
  }
  unsigned char end[kEndBytes];
  put_end(end);
  return put(verbose, d, end, sizeof(end), error);
}

int write_nav(int verbose, qz_io_descriptor &d, const Store &s, int *error) {
  unsigned char out[kNavRecordBytes];
  put_header(out, kNavRecordBytes, "DDIN");
  fixed_layout(Encode{out + kRecordHeaderBytes}, s);
  put_end(out + kRecordHeaderBytes + kFixedBytes);
  return put(verbose, d, out, sizeof(out), error);
}

// Text beyond the store's field is written as the NULs it stood for.
int write_comment(int verbose, qz_io_descriptor &d, const Store &s, int *error) {
  const int n = std::clamp(s.comment_len, 0, kLongestComment);
  // Zeroed in full, so the padding between the text and the end block is already NULs.
  unsigned char out[kCommentRecordBytes + kLongestComment] = {};
  put_header(out, kCommentRecordBytes + n, "DDCM");
  qz::put_le<int32_t>(out + kRecordHeaderBytes, n);
  // Bounded by both the length and the field, as neither promises a NUL. A length of 12 with a
  // text of 5 characters copies 5 and leaves 7 NULs, in a record of 30 bytes.
  std::memcpy(out + 12, s.comment, strnlen(s.comment, std::min<size_t>(n, sizeof(s.comment))));
  put_end(out + 12 + n);
  return put(verbose, d, out, kCommentRecordBytes + static_cast<size_t>(n), error);
}

int write_data(int verbose, qz_io_descriptor &d, const Store &s, int *error) {
  *error = QZ_ERROR_NONE;
  if (verbose >= 4) {
    unsigned char end[kEndBytes];
    put_end(end);
    dump_record(s, end);
    // Mirrors the sizes and clamps of the three writers, so a change there belongs here too. The
    // signature is not counted.
    const size_t n = s.kind == QZ_DATA_DATA ? kSoundingsRecordBytes +
                                                  kSoundingBytes * std::clamp(s.num_soundings, 0, s.num_soundings_alloc)
                     : s.kind == QZ_DATA_NAV     ? kNavRecordBytes
                     : s.kind == QZ_DATA_COMMENT ? kCommentRecordBytes + std::clamp(s.comment_len, 0, kLongestComment)
                                                 : 0;
    std::fprintf(stderr, "dbg4     write_len:                  %zu\n", n);
  }
  // The signature precedes the first record, and goes out even when that first call brings a kind
  // that is not stored.
  if (d.save_int[kHeaderRead] == 0) {
    if (put(verbose, d, kSignature, kSignatureBytes, error) != QZ_SUCCESS) return QZ_FAILURE;
    d.save_int[kHeaderRead] = 1;
  }
  switch (s.kind) {
    case QZ_DATA_DATA:
      return write_soundings(verbose, d, s, error);
    case QZ_DATA_NAV:
      return write_nav(verbose, d, s, error);
    case QZ_DATA_COMMENT:
      return write_comment(verbose, d, s, error);
    default:
      return QZ_SUCCESS;  // a kind this format does not hold
  }
}

}  // namespace

extern "C" {

// Must run before the first read or write, as it creates the store and clears the slot that makes
// that call handle the signature.
int qzr_alm_photgram(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_photgram";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  d.work_area_size = 0;
  d.work_area = nullptr;
  d.save_int[kHeaderRead] = 0;
  const int status = qzsys_stereopair_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
// Stands where the handlers of the function's try block go; the entry points have C linkage, so
// failures are to reach callers as a status and an error.
QZ_ENTRY_CATCH(error)

int qzr_dem_photgram(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_photgram";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = qzsys_stereopair_deall(verbose, sonarcore_ptr, &descriptor(sonarcore_ptr).own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_photgram(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_photgram";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  auto &s = *static_cast<Store *>(store_ptr);
  const int status = read_data(verbose, d, s, error);
  // Error and kind are passed on after failures too. If the read failed before a known tag was
  // met, the kind is still the one the store held before.
  d.new_error = *error;
  d.new_kind = s.kind;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_photgram(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_photgram";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = write_data(verbose, descriptor(sonarcore_ptr), *static_cast<Store *>(store_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
