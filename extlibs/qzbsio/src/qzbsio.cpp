// The BS-format library: file header, ping header and ping data block of
// MR1 version-2 files, big-endian on an XDR stream (layout in README.md).
//
// The data block is read with one XDR_GETBYTES into the caller's buffer and
// turned to host order in place; the buffer keeps the file's order of arrays,
// so the pointers of qzbs_getpngdataptrs are offsets into it.
#include "qzbsio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sonarcore/io/qz_bytes.hpp"

namespace {

constexpr unsigned kFileHeaderBytes = 12;
constexpr unsigned kPingHeaderBytes = 156;
constexpr unsigned kSideBytes = 20;
// Blocks above this are first checked against the end of the stream.
constexpr uint64_t kProbeAbove = 1u << 20;
// A multiple of 4, so qzbs_wrpngdata never splits a word between two chunks.
constexpr unsigned kWriteChunk = 16384;

// Where each array of a ping's data block lies, in bytes from its start.
// Segments in file order; all but the ssflags ones are 4-byte words.
struct Layout {
  // The order must match the byte counts listed in layout(). Each starboard entry directly follows
  // its port one, because qzbs_getpngdataptrs reaches it by adding the side number.
  enum : int {
    kCompass,
    kDepth,
    kPitch,
    kRoll,
    kBtyPort,
    kBtyStbd,
    kFlagsPort,
    kFlagsStbd,
    kSsPort,
    kSsStbd,
    kSsFlagsPort,
    kSsFlagsStbd,
    kAbiPort,
    kAbiStbd,
    kCount
  };
  // Segment k spans offset[k] up to offset[k + 1]; the extra last entry is the end of the block.
  uint64_t offset[kCount + 1];
  bool ok = false;
  uint64_t total() const { return offset[kCount]; }
  static bool words(int k) { return k != kSsFlagsPort && k != kSsFlagsStbd; }
};

bool count_ok(int n) {
  return n >= 0 && n <= QZBS_MAXCOUNT;
}

// With a count out of range this returns ok false and zero offsets, so callers test ok before
// using an offset. Example: 2 port samples with QZBS_PNG_BTYALONG take 2 * 12 = 24 bytes of bty
// and 8 of flags; 5 port pixels take 20 bytes of ss and 8 of padded ssflags.
Layout layout(const bs_ping &p) {
  Layout l{};
  const bs_ping_side &port = p.png_sides[QZBS_PORT];
  const bs_ping_side &stbd = p.png_sides[QZBS_STBD];
  const int counts[] = {p.png_compass.samples, p.png_depth.samples, p.png_pitch.samples, p.png_roll.samples,
                        port.ps_btycount,      stbd.ps_btycount,    port.ps_sscount,     stbd.ps_sscount,
                        port.ps_abicount,      stbd.ps_abicount};
  // Checked before the casts to unsigned below, where -1 would turn into a huge size.
  for (int n : counts)
    if (!count_ok(n)) return l;
  const uint64_t per_sample = (p.png_flags & QZBS_PNG_BTYALONG) != 0 ? 12 : 8;
  // Rounds up to a multiple of 4 (5 gives 8, 4 stays 4), so the arrays after the one-byte flags
  // start on a word boundary again.
  const auto pad4 = [](uint64_t n) { return (n + 3) & ~uint64_t{3}; };
  const uint64_t bytes[Layout::kCount] = {
      4u * static_cast<uint64_t>(p.png_compass.samples),    4u * static_cast<uint64_t>(p.png_depth.samples),
      4u * static_cast<uint64_t>(p.png_pitch.samples),      4u * static_cast<uint64_t>(p.png_roll.samples),
      per_sample * static_cast<uint64_t>(port.ps_btycount), per_sample * static_cast<uint64_t>(stbd.ps_btycount),
      4u * static_cast<uint64_t>(port.ps_btycount),         4u * static_cast<uint64_t>(stbd.ps_btycount),
      4u * static_cast<uint64_t>(port.ps_sscount),          4u * static_cast<uint64_t>(stbd.ps_sscount),
      pad4(static_cast<uint64_t>(port.ps_sscount)),         pad4(static_cast<uint64_t>(stbd.ps_sscount)),
      4u * static_cast<uint64_t>(port.ps_abicount),         4u * static_cast<uint64_t>(stbd.ps_abicount),
  };
  l.offset[0] = 0;
  for (int k = 0; k < Layout::kCount; k++) l.offset[k + 1] = l.offset[k] + bytes[k];
  l.ok = true;  // at most about 70 MB, well inside an unsigned int
  return l;
}

// A zero length succeeds without touching the stream or the pointer, which may then be null.
bool get(XDR *x, void *p, uint64_t n) {
  return n == 0 || XDR_GETBYTES(x, static_cast<char *>(p), static_cast<u_int>(n)) != 0;
}

bool put(XDR *x, const void *p, uint64_t n) {
  return n == 0 || XDR_PUTBYTES(x, static_cast<const char *>(p), static_cast<u_int>(n)) != 0;
}

// False when a seekable stream ends before `need` more bytes; streams that
// cannot seek pass (the read itself then stops at their end).
bool stream_holds(XDR *x, uint64_t need) {
  // Up to 1 MiB the claim is let through: the allocation stays small, and a short stream shows up
  // as a failed read.
  if (need <= kProbeAbove) return true;
  const u_int here = XDR_GETPOS(x);
  if (static_cast<uint64_t>(here) + need > UINT32_MAX) return false;
  // Seeks to the last byte needed and then reads it, since a file can be positioned beyond its end
  // without an error. With here 12 and need 5000000, the byte at 5000011 is tried. A refused seek
  // counts as a pass, which is also what a memory stream gives for a position past its end.
  if (!XDR_SETPOS(x, static_cast<u_int>(here + need - 1))) return true;
  char last;
  const bool holds = XDR_GETBYTES(x, &last, 1) != 0;
  // A stream that cannot go back would be left at the wrong place.
  if (!XDR_SETPOS(x, here)) return false;
  return holds;
}

// Big-endian field walk shared by the ping-header reader and writer.
template <bool Writing>
struct Fields {
  // Cursor into the header bytes; each call moves it by sizeof(T), so the C type of a member fixes
  // its width in the file.
  unsigned char *p;
  template <typename T>
  void operator()(T &v) {
    if constexpr (Writing)
      qz::put_be<T>(p, v);
    else
      v = qz::get_be<T>(p);
    p += sizeof(T);
  }
};

// The order of these calls is the file layout. Reader and writer share it, so swapping two lines
// keeps them agreeing with each other but not with existing files.
template <bool W, typename Ping>
void ping_fields(Fields<W> &f, Ping &p) {
  f(p.png_flags);
  f(p.sec);
  f(p.usec);
  f(p.ship_longitude);
  f(p.ship_latitude);
  f(p.towfish_longitude);
  f(p.towfish_latitude);
  f(p.towfish_course);
  for (auto *s : {&p.png_compass, &p.png_depth, &p.png_pitch, &p.png_roll}) {
    f(s->interval);
    f(s->samples);
    f(s->value);
  }
  f(p.png_ssincr);
  f(p.png_alt);
  f(p.png_magcorr);
  f(p.png_sndvel);
  for (auto &s : p.png_sides) {
    f(s.ps_btycount);
    f(s.ps_ssxoffset);
    f(s.ps_sscount);
    f(s.ps_ssyoffset);
    f(s.ps_abicount);
  }
}

// Works in place because each word is fully read before it is stored. The bytes 3f 80 00 00 become
// 00 00 80 3f, the little-endian form that qzbs_wrpngdata takes from the buffer.
void swap_words(unsigned char *p, uint64_t bytes) {
  for (uint64_t i = 0; i + 4 <= bytes; i += 4) qz::put_le<uint32_t>(p + i, qz::get_be<uint32_t>(p + i));
}

}  // namespace

extern "C" {

// mf_log must be NULL or a malloc block on entry, since success frees the old text. On failure the
// header stays as it was, though the stream may have moved.
int qzbs_rdbsfhdr(bs_file_header *header, XDR *xdrs) {
  if (header == nullptr || xdrs == nullptr) return QZBS_BADARG;
  unsigned char b[kFileHeaderBytes];
  if (!get(xdrs, b, sizeof(b))) return QZBS_READERR;
  if (qz::get_be<uint32_t>(b) != QZBS_FILE_MAGIC) return QZBS_BADMAGIC;
  const int version = qz::get_be<int32_t>(b + 4);
  const int n = qz::get_be<int32_t>(b + 8);
  if (version != QZBS_VERSION) return QZBS_BADVERSION;
  if (n < 0 || n > QZBS_MAXLOG) return QZBS_BADCOUNT;
  const uint64_t padded = (static_cast<uint64_t>(n) + 3) & ~uint64_t{3};
  if (!stream_holds(xdrs, padded)) return QZBS_BADCOUNT;
  char *text = nullptr;
  if (n > 0) {
    // Holds the padding as well, so one read leaves the stream at the first ping; the extra byte
    // is for the NUL when n is already a multiple of 4.
    text = static_cast<char *>(std::malloc(padded + 1));
    if (text == nullptr) return QZBS_MEMFAIL;
    if (!get(xdrs, text, padded)) {
      std::free(text);
      return QZBS_READERR;
    }
    text[n] = '\0';
  }
  std::free(header->mf_log);
  header->mf_log = text;
  header->mf_version = version;
  // The count never claims more characters than the text holds.
  header->mf_count = text != nullptr ? static_cast<int>(std::strlen(text)) : 0;
  return QZBS_SUCCESS;
}

int qzbs_wrbsfhdr(const bs_file_header *header, XDR *xdrs) {
  if (header == nullptr || xdrs == nullptr) return QZBS_BADARG;
  const size_t n = header->mf_log != nullptr ? std::strlen(header->mf_log) : 0;
  if (n > static_cast<size_t>(QZBS_MAXLOG)) return QZBS_BADARG;
  unsigned char b[kFileHeaderBytes];
  qz::put_be<uint32_t>(b, QZBS_FILE_MAGIC);
  qz::put_be<int32_t>(b + 4, QZBS_VERSION);
  qz::put_be<int32_t>(b + 8, static_cast<int32_t>(n));
  const unsigned char zeros[4] = {};
  // Padding is 2 bytes for a length of 10 and none for 8. A NULL mf_log has length 0, so put()
  // skips it.
  if (!put(xdrs, b, sizeof(b)) || !put(xdrs, header->mf_log, n) || !put(xdrs, zeros, (4 - n % 4) % 4))
    return QZBS_WRITEERR;
  return QZBS_SUCCESS;
}

int qzbs_rdpnghdr(bs_ping *ping, XDR *xdrs, int version) {
  if (ping == nullptr || xdrs == nullptr) return QZBS_BADARG;
  if (version != QZBS_VERSION) return QZBS_BADVERSION;
  unsigned char b[kPingHeaderBytes];
  if (!get(xdrs, b, sizeof(b))) return QZBS_READERR;
  if (qz::get_be<uint32_t>(b) != QZBS_PING_MAGIC) return QZBS_BADMAGIC;
  bs_ping p{};
  Fields<false> f{b + 4};
  ping_fields(f, p);
  // *ping is assigned only after these checks. The stream then stands at the data block, which has
  // to be read before the next header.
  const Layout l = layout(p);
  if (!l.ok || !stream_holds(xdrs, l.total())) return QZBS_BADCOUNT;
  *ping = p;
  return QZBS_SUCCESS;
}

int qzbs_wrpnghdr(const bs_ping *ping, XDR *xdrs) {
  // Counts are checked before any byte goes out, so a refused ping leaves the stream where it was.
  if (ping == nullptr || xdrs == nullptr || !layout(*ping).ok) return QZBS_BADARG;
  unsigned char b[kPingHeaderBytes];
  qz::put_be<uint32_t>(b, QZBS_PING_MAGIC);
  bs_ping p = *ping;
  Fields<true> f{b + 4};
  ping_fields(f, p);
  // Magic, three ints, four doubles, course, four sensors, four floats and two sides; a field
  // added to ping_fields needs its size here and in kPingHeaderBytes.
  static_assert(4 + 4 * 3 + 4 * 8 + 4 + 4 * 12 + 4 * 4 + 2 * kSideBytes == kPingHeaderBytes);
  return put(xdrs, b, sizeof(b)) ? QZBS_SUCCESS : QZBS_WRITEERR;
}

int qzbs_pngdatasize(const bs_ping *ping, unsigned int *size) {
  if (ping == nullptr || size == nullptr) return QZBS_BADARG;
  const Layout l = layout(*ping);
  if (!l.ok) return QZBS_BADCOUNT;
  *size = static_cast<unsigned int>(l.total());
  return QZBS_SUCCESS;
}

int qzbs_pngrealloc(const bs_ping *ping, unsigned char **buffer, unsigned int *size) {
  if (ping == nullptr || buffer == nullptr || size == nullptr) return QZBS_BADARG;
  const Layout l = layout(*ping);
  if (!l.ok) return QZBS_BADCOUNT;
  const auto need = static_cast<unsigned int>(l.total());
  // The buffer grows but never shrinks, so one can serve a run of pings. If realloc fails below,
  // the old block survives and *buffer and *size still describe it.
  if (*buffer != nullptr && *size >= need) return QZBS_SUCCESS;
  // Never a null buffer, even for a ping without data.
  void *grown = std::realloc(*buffer, need > 0 ? need : 4);
  if (grown == nullptr) return QZBS_MEMFAIL;
  *buffer = static_cast<unsigned char *>(grown);
  *size = need > 0 ? need : 4;
  return QZBS_SUCCESS;
}

int qzbs_rdpngdata(const bs_ping *ping, unsigned char *buffer, XDR *xdrs) {
  if (ping == nullptr || xdrs == nullptr) return QZBS_BADARG;
  const Layout l = layout(*ping);
  if (!l.ok) return QZBS_BADCOUNT;
  // A ping without data needs no buffer, so this comes before the null check.
  if (l.total() == 0) return QZBS_SUCCESS;
  if (buffer == nullptr) return QZBS_BADARG;
  if (!get(xdrs, buffer, l.total())) return QZBS_READERR;
  for (int k = 0; k < Layout::kCount; k++)
    if (Layout::words(k)) swap_words(buffer + l.offset[k], l.offset[k + 1] - l.offset[k]);
  return QZBS_SUCCESS;
}

int qzbs_wrpngdata(const bs_ping *ping, const unsigned char *buffer, XDR *xdrs) {
  if (ping == nullptr || xdrs == nullptr) return QZBS_BADARG;
  const Layout l = layout(*ping);
  if (!l.ok) return QZBS_BADARG;
  if (l.total() == 0) return QZBS_SUCCESS;
  if (buffer == nullptr) return QZBS_BADARG;
  unsigned char chunk[kWriteChunk];
  for (int k = 0; k < Layout::kCount; k++) {
    const unsigned char *p = buffer + l.offset[k];
    const uint64_t bytes = l.offset[k + 1] - l.offset[k];
    if (!Layout::words(k)) {
      if (!put(xdrs, p, bytes)) return QZBS_WRITEERR;
      continue;
    }
    for (uint64_t done = 0; done < bytes;) {
      // The caller's buffer is const, so words are turned to big-endian in the chunk: 10000
      // floats, 40000 bytes, go out as 16384, 16384 and 7232.
      const uint64_t n = std::min<uint64_t>(bytes - done, kWriteChunk);
      for (uint64_t i = 0; i < n; i += 4) qz::put_be<uint32_t>(chunk + i, qz::get_le<uint32_t>(p + done + i));
      if (!put(xdrs, chunk, n)) return QZBS_WRITEERR;
      done += n;
    }
  }
  return QZBS_SUCCESS;
}

int qzbs_getpngdataptrs(const bs_ping *ping, unsigned char *buffer, bs_ping_data *data) {
  if (ping == nullptr || buffer == nullptr || data == nullptr) return QZBS_BADARG;
  const Layout l = layout(*ping);
  if (!l.ok) return QZBS_BADCOUNT;
  // An empty array still gets a pointer, so the ping's counts decide what may be read through it.
  // The offsets are multiples of 4, which keeps the float pointers aligned in a malloc block.
  const auto f = [&](int k) { return reinterpret_cast<float *>(buffer + l.offset[k]); };
  data->pd_compass = f(Layout::kCompass);
  data->pd_depth = f(Layout::kDepth);
  data->pd_pitch = f(Layout::kPitch);
  data->pd_roll = f(Layout::kRoll);
  for (int s = 0; s < 2; s++) {
    data->pd_bty[s] = f(Layout::kBtyPort + s);
    data->pd_btyflags[s] = reinterpret_cast<unsigned int *>(buffer + l.offset[Layout::kFlagsPort + s]);
    data->pd_ss[s] = f(Layout::kSsPort + s);
    data->pd_ssflags[s] = buffer + l.offset[Layout::kSsFlagsPort + s];
    data->pd_abi[s] = f(Layout::kAbiPort + s);
  }
  return QZBS_SUCCESS;
}

int qzbs_replacestr(char **text, const char *with) {
  if (text == nullptr) return QZBS_BADARG;
  char *copy = nullptr;
  if (with != nullptr) {
    const size_t n = std::strlen(with);
    // Copied before the old text is freed, so `with` may point into *text, and a failed allocation
    // leaves *text as it was.
    copy = static_cast<char *>(std::malloc(n + 1));
    if (copy == nullptr) return QZBS_MEMFAIL;
    std::memcpy(copy, with, n + 1);
  }
  std::free(*text);
  *text = copy;
  return QZBS_SUCCESS;
}

int qzbs_isnand(double value) {
  return std::isnan(value) ? 1 : 0;
}

int qzbs_isnanf(float value) {
  return std::isnan(value) ? 1 : 0;
}

}  // extern "C"
