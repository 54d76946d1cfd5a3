// SWATHplus record codec: the header check, one decoder and one encoder per
// record type, the record writer and the print functions. Formats 221 (SXI)
// and 222 (SXP) are streams of these records.
//
// Every record is little-endian, packed, and opens with an 8-byte frame:
//   OFFSET SIZE MEANING
//   0      4    record id (SWPLS_ID_*)
//   4      4    byte count of the rest of the record (length - 8)
// Records other than the two file headers and the SXP pings carry int32
// time_d at 8 and int32 microsec at 12; the parsed and offset records then a
// uint8 channel at 16, so their payload starts at 17. The field offsets of
// each record are in its *_fields function below; one function serves the
// decoder and the encoder, so they cannot disagree. Every count a record
// carries is checked against its byte count before anything is stored.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sonarcore/formats/swathplus/qzsys_swathplus.h"
#include "sonarcore/formats/swathplus/swathplus_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using Store = qzsys_swathplus;
using qz::swpls::kFrame;

// Fixed lengths, frame included.
constexpr uint32_t kHeaderLength = 16;
// The id-82 lengths are 8 bytes larger than the other layout's in both places. The fixed part
// grows from 264 to 272 to hold txer_pitch at 264, and a point grows from 40 to 48 to hold extra
// at 40.
constexpr uint32_t kSxpFixed82 = 272, kSxpPoint82 = 48;
constexpr uint32_t kSxpFixed40 = 264, kSxpPoint40 = 40;
// The last fixed field, reserve1, sits at 41 and takes 2 bytes, which gives 43. A sample is three
// 2-byte values and one quality byte, 2 + 2 + 2 + 1 = 7.
constexpr uint32_t kSxiFixed = 43, kSxiSample = 7;
// These follow from a payload that starts at 17: attitude is 17 + 4 * 4 = 33, a position is 17 + 2
// * 8 = 33, a single 4-byte value gives 21 and two of them give 25. A field added to a *_fields
// function needs its length raised here too, or the decoder reads past what it checked and the
// encoder writes past what it allocated.
constexpr uint32_t kAttitudeLength = 33, kPositionLength = 33, kSingleLength = 21, kAgdsLength = 25;
// The offsets hold four and eight 4-byte values after byte 17, so 33 and 49. A text record has no
// channel: its count follows the times directly at 16 and the text starts at 20.
constexpr uint32_t kOffsetLength = 33, kTxerOffsetLength = 49, kTextFixed = 20;

// Field access at absolute offsets of a record; Writing picks the direction.
template <bool Writing>
struct At {
  // Base that the offsets are counted from. It is the record start for header fields, but the
  // start of one point or one sample in point_fields and sample_fields.
  unsigned char *p;
  // T is deduced from the store member, so the member's declared type sets how many bytes are read
  // or written. Changing a type in the store struct changes the record layout.
  template <typename T>
  void f(size_t off, T &x) const {
    // The branch is chosen at compile time, so an In instance contains no write to the buffer and
    // an Out instance no write to the store.
    if constexpr (Writing)
      qz::put_le<T>(p + off, x);
    else
      x = qz::get_le<T>(p + off);
  }
};
using In = At<false>;
using Out = At<true>;

// Record length from the frame's byte count (64-bit: the count may be huge).
uint64_t record_length(const char *buffer) {
  // With 32-bit arithmetic a byte count of 0xFFFFFFFF plus 8 would wrap to 7; here it stays
  // 4294967303 and the callers' comparisons hold.
  return kFrame + uint64_t{qz::get_le<uint32_t>(buffer + 4)};
}

// The const is cast away because At holds one pointer type for both directions. The reading
// direction calls get_le and leaves the buffer unchanged.
In in(const char *buffer) { return In{reinterpret_cast<unsigned char *>(const_cast<char *>(buffer))}; }

// Works for any record struct with time_d and microsec members, which is why R is a template
// parameter.
template <bool W, typename R>
void timed_fields(At<W> a, R &r) {
  a.f(8, r.time_d);
  a.f(12, r.microsec);
}
// Adds the channel byte, which brings the payload to offset 17. Values after it are therefore
// unaligned and have to go through get_le and put_le instead of a pointer cast.
template <bool W, typename R>
void channel_fields(At<W> a, R &r) {
  timed_fields(a, r);
  a.f(16, r.channel);
}

// The two file headers share this layout. They carry no time, so their fields begin right after
// the frame.
template <bool W>
void header_fields(At<W> a, swpls_header &h) {
  a.f(8, h.swver);
  a.f(12, h.fmtver);
}

template <bool W>
void attitude_fields(At<W> a, swpls_attitude &r) {
  channel_fields(a, r);
  a.f(17, r.roll);
  a.f(21, r.pitch);
  a.f(25, r.heading);
  a.f(29, r.height);
}
// Latitude and longitude are 8 bytes apart, unlike the 4-byte values of the attitude record.
template <bool W>
void posll_fields(At<W> a, swpls_posll &r) {
  channel_fields(a, r);
  a.f(17, r.latitude);
  a.f(25, r.longitude);
}
template <bool W>
void posen_fields(At<W> a, swpls_posen &r) {
  channel_fields(a, r);
  a.f(17, r.easting);
  a.f(25, r.northing);
}
template <bool W>
void ssv_fields(At<W> a, swpls_ssv &r) {
  channel_fields(a, r);
  a.f(17, r.ssv);
}
template <bool W>
void echosounder_fields(At<W> a, swpls_echosounder &r) {
  channel_fields(a, r);
  a.f(17, r.altitude);
}
template <bool W>
void tide_fields(At<W> a, swpls_tide &r) {
  channel_fields(a, r);
  a.f(17, r.tide);
}
template <bool W>
void agds_fields(At<W> a, swpls_agds &r) {
  channel_fields(a, r);
  a.f(17, r.hardness);
  a.f(21, r.roughness);
}
// Also serves the IMU offset record, whose struct and layout are the same.
template <bool W>
void pos_offset_fields(At<W> a, swpls_pos_offset &r) {
  channel_fields(a, r);
  a.f(17, r.height);
  a.f(21, r.forward);
  a.f(25, r.starboard);
  a.f(29, r.time);
}
template <bool W>
void txer_offset_fields(At<W> a, swpls_txer_offset &r) {
  channel_fields(a, r);
  a.f(17, r.height);
  a.f(21, r.forward);
  a.f(25, r.starboard);
  a.f(29, r.azimuth);
  a.f(33, r.elevation);
  a.f(37, r.pitch);
  a.f(41, r.skew);
  a.f(45, r.time);
}
template <bool W>
void wl_offset_fields(At<W> a, swpls_wl_offset &r) {
  channel_fields(a, r);
  a.f(17, r.height);
}

// SXP ping header after the line name; txer_pitch (offset 264) only in id 82.
template <bool W>
void sxpping_fields(At<W> a, swpls_sxpping &p) {
  // The line name lies between the frame and this field, from byte 8 up to 48. Encoder and decoder
  // copy it themselves because it is raw bytes and not a little-endian number.
  a.f(48, p.pingnumber);
  a.f(56, p.time_d);
  a.f(64, p.notxers);
  a.f(72, p.easting);
  a.f(80, p.northing);
  a.f(88, p.roll);
  a.f(96, p.pitch);
  a.f(104, p.heading);
  a.f(112, p.height);
  a.f(120, p.tide);
  a.f(128, p.sos);
  a.f(136, p.txno);
  a.f(137, p.txstat);
  a.f(138, p.txpower);
  a.f(140, p.analoggain);
  a.f(142, p.nostaves);
  // Three single bytes at 143, 144 and 145. Byte 146 belongs to no field; on output it stays 0
  // because start_record clears the record.
  for (int i = 0; i < 3; i++) a.f(143 + i, p.txinfo[i]);
  a.f(147, p.freq);
  a.f(152, p.frequency);
  a.f(160, p.trnstime);
  a.f(162, p.recvtime);
  a.f(164, p.samprate);
  a.f(168, p.nosampsorig);
  // Number of points that follow the fixed part. The decoder reads this offset ahead of the other
  // fields to check the length, and the encoder overwrites it afterwards with the number of points
  // it really writes.
  a.f(172, p.nosampsfile);
  a.f(176, p.nosampslots);
  a.f(184, p.txer_e);
  a.f(192, p.txer_n);
  a.f(200, p.txer_height);
  a.f(208, p.txer_forward);
  a.f(216, p.txer_starboard);
  a.f(224, p.txer_azimuth);
  a.f(232, p.txer_elevation);
  a.f(240, p.txer_skew);
  a.f(248, p.txer_time);
  a.f(256, p.txer_waterdepth);
}

// One SXP point at `a`; `extra` at 40 only in id 82.
template <bool W>
void point_fields(At<W> a, swpls_point &q, bool extra) {
  a.f(0, q.sampnum);
  a.f(8, q.northing);
  a.f(16, q.easting);
  a.f(24, q.depth);
  a.f(28, q.aux);
  a.f(30, q.amp);
  a.f(32, q.status);
  // In the shorter layout a point ends at 40, so reading extra there would take the first bytes of
  // the next point.
  if (extra) a.f(40, q.extra);
}

template <bool W>
void sxiping_fields(At<W> a, swpls_sxiping &p) {
  channel_fields(a, p);
  a.f(17, p.pingnumber);
  a.f(21, p.frequency);
  a.f(25, p.samp_period);
  a.f(29, p.nosamps);
  // Sample count, 2 bytes wide. Like the SXP point count it is read early by the decoder and
  // rewritten by the encoder.
  a.f(31, p.sos);
  a.f(35, p.txpulse);
  a.f(37, p.data_options);
  a.f(38, p.ping_state);
  a.f(39, p.max_count);
  a.f(41, p.reserve1);
}

// The record interleaves the four values of a sample while the store keeps four parallel arrays.
// The accessor must already point at sample j; j itself selects the array element.
template <bool W>
void sample_fields(At<W> a, swpls_sxiping &p, size_t j) {
  a.f(0, p.sampnum[j]);
  a.f(2, p.angle[j]);
  a.f(4, p.amplitude[j]);
  a.f(6, p.quality[j]);
}

// ---- helpers -------------------------------------------------------------

// Grows a tracked array to exactly n elements when it holds fewer.
template <typename T>
bool grow(int verbose, T *&array, uint64_t have, uint64_t n, int *error) {
  // The null test covers a capacity that is set while the pointer is not. With n == 0 nothing is
  // allocated and the array may stay null. The new capacity is not recorded here: the caller
  // stores it once the growth has succeeded.
  if (have >= n && (array != nullptr || n == 0)) return true;
  return QZ_REALLOCD(verbose, static_cast<size_t>(n * sizeof(T)), &array, error) == QZ_SUCCESS;
}

// Lets a check set the error and return failure in one statement.
int unintelligible(int *error) {
  *error = QZ_ERROR_UNINTELLIGIBLE;
  return QZ_FAILURE;
}

// Keeps the two forms of the record time in step: seconds in time_d and the broken-down date in
// time_i. Every change of the store's time in the decoders goes through here.
void set_time(int verbose, Store &s, double t) {
  s.time_d = t;
  qz_get_date(verbose, t, s.time_i);
}

template <typename R>
void set_record_time(int verbose, Store &s, const R &r) {
  // Joins whole seconds and microseconds: time_d 100 with microsec 250000 gives 100.25.
  set_time(verbose, s, r.time_d + r.microsec * 0.000001);
}

// Type is the record id and kind the general data class. swpls_wr_data picks the encoder from this
// pair, so the two have to be set together.
void identify(Store &s, int type, int kind) {
  s.type = type;
  s.kind = kind;
}

// A fixed-length record with the time fields: decoded when the byte count
// covers it.
template <typename R, typename Fields>
int decode_fixed(int verbose, const char *buffer, Store &s, R &r, uint32_t length, int type, int kind, Fields fields,
                 int *error) {
  *error = QZ_ERROR_NONE;
  // Tests the length the frame states, so the caller must have read the whole record into the
  // buffer first. A longer record is accepted and its extra bytes are ignored.
  if (record_length(buffer) < length) return unintelligible(error);
  fields(in(buffer), r);
  // Has to follow the field decoding, since it takes the time from the values just stored in r.
  set_record_time(verbose, s, r);
  // Done last, so a record rejected by the length check leaves the type and kind of the previous
  // one in place.
  identify(s, type, kind);
  return QZ_SUCCESS;
}

// Text records (comment, projection): int32 nchars at 16, text from 20. The
// buffer holds nchars + 1 bytes so that the text always ends in a NUL.
int decode_text(int verbose, const char *buffer, Store &s, int32_t &time_d, int32_t &microsec, int32_t &nchars,
                uint64_t &alloc, char *&text, int type, int kind, int *error) {
  *error = QZ_ERROR_NONE;
  const uint64_t length = record_length(buffer);
  // Must precede the read of the count at 16, which lies inside these 20 bytes.
  if (length < kTextFixed) return unintelligible(error);
  const int32_t n = qz::get_le<int32_t>(buffer + 16);
  // The sign test comes first because a negative count would wrap when made unsigned: -1 plus 20
  // would become 19 and pass the length test.
  if (n < 0 || kTextFixed + uint64_t(n) > length) return unintelligible(error);
  // At least 1 even for an empty text, so a store with no buffer yet gets one and text is not null
  // below.
  const uint64_t need = uint64_t(n) + 1;
  if (alloc < need) {
    if (!grow(verbose, text, alloc, need, error)) {
      // A capacity of 0 makes the next text record allocate again, and clearing kind keeps the
      // store from passing for the record decoded before.
      alloc = 0;
      s.kind = 0;
      return QZ_FAILURE;
    }
    alloc = need;
  }
  time_d = qz::get_le<int32_t>(buffer + 8);
  microsec = qz::get_le<int32_t>(buffer + 12);
  nchars = n;
  // The text ends at the first NUL within the count. For n = 8 and the bytes "abc", NUL, "wxyz",
  // len is 3 and the remaining 6 of the 9 needed bytes are cleared, so nothing after the NUL
  // reaches the store, though nchars stays 8.
  const size_t len = strnlen(buffer + kTextFixed, static_cast<size_t>(n));
  std::memcpy(text, buffer + kTextFixed, len);
  std::memset(text + len, 0, static_cast<size_t>(need - len));
  // The times arrive as separate references and not as a record struct, so the sum is formed here
  // instead of in set_record_time.
  set_time(verbose, s, time_d + microsec * 0.000001);
  identify(s, type, kind);
  return QZ_SUCCESS;
}

void dbg5_written(int verbose, const char *name) {
  if (verbose >= 5) std::fprintf(stderr, "\ndbg5  Values to be written in SONARCORE function <%s>\n", name);
}

// Makes room for a record of `size` bytes, zeroed so that padding is 0, and
// writes its frame.
unsigned char *start_record(int verbose, int *bufferalloc, char **buffer, uint64_t size, uint32_t id, int *error) {
  *error = QZ_ERROR_NONE;
  // Record size and buffer capacity are passed around as int, so a larger size could not be
  // represented. The test also makes the casts below exact.
  if (size > INT32_MAX) {
    *error = QZ_ERROR_NO_MEMORY;
    return nullptr;
  }
  // The buffer is reused from record to record and grows when one does not fit; it is not shrunk
  // for smaller ones.
  if (*bufferalloc < static_cast<int>(size) || *buffer == nullptr) {
    // On failure the recorded capacity drops to 0, which forces a new allocation on the next call.
    if (QZ_REALLOCD(verbose, static_cast<size_t>(size), buffer, error) != QZ_SUCCESS) {
      *bufferalloc = 0;
      return nullptr;
    }
    *bufferalloc = static_cast<int>(size);
  }
  // Taken after the possible reallocation, because that may move the block.
  auto *p = reinterpret_cast<unsigned char *>(*buffer);
  // The reused buffer still holds the previous record. Clearing it supplies the gaps between SXP
  // fields and the NULs that end a text record, which no encoder writes itself.
  std::memset(p, 0, static_cast<size_t>(size));
  qz::put_le<uint32_t>(p, id);
  // The count excludes the frame: a 33-byte attitude record states 25.
  qz::put_le<uint32_t>(p + 4, static_cast<uint32_t>(size - kFrame));
  return p;
}

// Counterpart of decode_fixed. The length must cover everything that fields writes, since no
// further bounds check follows. R is not const because At::f takes its values by non-const
// reference in both directions; the writing direction does not change them.
template <typename R, typename Fields>
int encode_fixed(int verbose, int *bufferalloc, char **buffer, R &r, uint32_t length, uint32_t id, Fields fields,
                 int *size, int *error) {
  unsigned char *p = start_record(verbose, bufferalloc, buffer, length, id, error);
  if (p == nullptr) return QZ_FAILURE;
  fields(Out{p}, r);
  *size = static_cast<int>(length);
  return QZ_SUCCESS;
}

// Text records are padded to a multiple of 4 with 1 to 4 NULs after the
// text, so the file always holds its terminator; the padded count goes back
// into the store. The pad follows the text, not the count, so a record read
// and written again keeps its length.
int encode_text(int verbose, int *bufferalloc, char **buffer, int32_t time_d, int32_t microsec, int32_t &nchars,
                uint64_t alloc, const char *text, uint32_t id, int *size, int *error) {
  // Both bounds are needed. A negative count becomes 0, and alloc matters because nchars can
  // exceed it: "hello" decoded with a count of 5 has 6 bytes allocated, yet the first encoding
  // sets nchars to 8.
  const uint64_t limit = std::min<uint64_t>(uint64_t(std::max<int32_t>(nchars, 0)), alloc);
  // A missing text is written as an empty one, which makes a 24-byte record with a count of 4.
  const size_t len = text != nullptr ? strnlen(text, static_cast<size_t>(limit)) : 0;
  // Never 0, so a terminator is guaranteed. A text of 5 gives 25 % 4 = 1, pad 3, length 28 and
  // count 8. A text of 8 gives 28 % 4 = 0, pad 4, length 32 and count 12.
  const uint64_t pad = 4 - ((kTextFixed + len) % 4);
  const uint64_t length = kTextFixed + len + pad;
  unsigned char *p = start_record(verbose, bufferalloc, buffer, length, id, error);
  if (p == nullptr) return QZ_FAILURE;
  // Updated only once the buffer is secured, so a failed allocation leaves the store's count as it
  // was.
  nchars = static_cast<int32_t>(len + pad);
  qz::put_le<int32_t>(p + 8, time_d);
  qz::put_le<int32_t>(p + 12, microsec);
  qz::put_le<int32_t>(p + 16, nchars);
  // The test avoids passing a null text to memcpy. The pad bytes need no write because the record
  // was cleared.
  if (len > 0) std::memcpy(p + kTextFixed, text, len);
  *size = static_cast<int>(length);
  return QZ_SUCCESS;
}

// ---- printing ------------------------------------------------------------

struct Printer {
  // Destination of the output; stderr stands in when the caller passes a null file.
  FILE *out;
  // Put in front of each output line. The verbosity is capped at 9 below, so the longest value,
  // "dbg9", takes 5 bytes with its NUL.
  char prefix[8];
  Printer(int verbose, FILE *f) : out(f != nullptr ? f : stderr) {
    if (verbose >= 1)
      std::snprintf(prefix, sizeof prefix, "dbg%d", std::min(verbose, 9));
    else
      std::snprintf(prefix, sizeof prefix, "    ");
  }
  // The byte figure is the count without the frame, the same number the record states at offset 4.
  void title(const char *name, uint32_t id, long long bytes) const {
    std::fprintf(out, "\n%s  %s [ID: 0x%X] %lld bytes\n", prefix, name, id, bytes);
  }
  // Lets the compiler check the arguments against the format. The indices are 3 and 4 because the
  // implicit this counts as the first argument.
  [[gnu::format(printf, 3, 4)]] void line(const char *name, const char *fmt, ...) const {
    // The name is written through its own %s, so it is not interpreted as part of the caller's
    // format.
    std::fprintf(out, "%s        %s: ", prefix, name);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(out, fmt, ap);
    va_end(ap);
    std::fputc('\n', out);
  }
  void time(int32_t t) const {
    const time_t tt = t;
    // A local struct with gmtime_r avoids the static buffer of gmtime.
    struct tm tm {};
    char text[64] = "";
    // The date is in UTC. If the conversion fails, text stays empty and the line still shows the
    // raw seconds.
    if (gmtime_r(&tt, &tm) != nullptr) std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &tm);
    std::fprintf(out, "%s        time_d:       %d :: %s\n", prefix, t, text);
  }
  template <typename R>
  void timed(const R &r) const {
    time(r.time_d);
    line("microsec", "%d", r.microsec);
  }
  // Prints in record order, times first and then the channel. It suits the structs that
  // channel_fields handles.
  template <typename R>
  void channel(const R &r) const {
    timed(r);
    line("channel", "%u", r.channel);
  }
};

// Common ending of the print functions, which report success whatever the stream's state.
int printed(int *error) {
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

void print_header(int verbose, FILE *f, const swpls_header &h, const char *name, uint32_t id) {
  const Printer p(verbose, f);
  // 16 - 8 = 8 bytes, the two version numbers.
  p.title(name, id, kHeaderLength - kFrame);
  p.line("swver", "%d", h.swver);
  p.line("fmtver", "%d", h.fmtver);
}

void print_text(int verbose, FILE *f, const char *name, uint32_t id, int32_t time_d, int32_t microsec, int32_t nchars,
                const char *label, const char *text) {
  const Printer p(verbose, f);
  // The 12 bytes are time_d, microsec and nchars, which lie between the frame and the text.
  // Widening nchars before the addition keeps a very large count from overflowing int.
  p.title(name, id, static_cast<long long>(nchars) + 12);
  p.time(time_d);
  p.line("microsec", "%d", microsec);
  p.line("nchars", "%d", nchars);
  // %s needs a terminated text; decode_text ensures that for the texts it stores. A null pointer
  // prints as an empty value.
  p.line(label, "%s", text != nullptr ? text : "");
}

// Shared by the position and IMU offset printers; the caller supplies the name and id that tell
// them apart.
void print_pos_offset(int verbose, FILE *f, const swpls_pos_offset &r, const char *name, uint32_t id) {
  const Printer p(verbose, f);
  p.title(name, id, kOffsetLength - kFrame);
  p.channel(r);
  p.line("height", "%f", r.height);
  p.line("forward", "%f", r.forward);
  p.line("starboard", "%f", r.starboard);
  p.line("time", "%f", r.time);
}

// The pointer must really refer to a qzsys_swathplus, as the cast cannot check it.
Store &store_of(void *p) { return *static_cast<Store *>(p); }

}  // namespace

extern "C" {

// ---- header check --------------------------------------------------------

int swpls_chk_header(int verbose, void *sonarcore_ptr, const char *buffer, int *recordid, int *size, int *error) try {
  (void)verbose;
  (void)sonarcore_ptr;
  // Needs just the 8 frame bytes in the buffer. The id and size are handed back even when the id
  // is then rejected, and size leaves out the frame.
  const uint32_t id = qz::get_le<uint32_t>(buffer);
  *recordid = static_cast<int>(id);
  *size = static_cast<int>(qz::get_le<uint32_t>(buffer + 4));
  // Accepts the ids this codec has a decoder for. The length is not judged here; each decoder
  // compares it with its own layout. A new record type must be listed here as well as given a
  // decoder.
  switch (id) {
    case SWPLS_ID_SXP_HEADER_DATA:
    case SWPLS_ID_SXI_HEADER_DATA:
    case SWPLS_ID_PROCESSED_PING:
    case SWPLS_ID_PROCESSED_PING2:
    case SWPLS_ID_SXI_PARSED_PING:
    case SWPLS_ID_PARSED_ATTITUDE:
    case SWPLS_ID_PARSED_POSITION_LL:
    case SWPLS_ID_PARSED_POSITION_EN:
    case SWPLS_ID_PARSED_SSV:
    case SWPLS_ID_PARSED_ECHOSOUNDER:
    case SWPLS_ID_SXI_PARSED_TIDE:
    case SWPLS_ID_PARSED_AGDS:
    case SWPLS_ID_COMMENT:
    case SWPLS_ID_POS_OFFSET:
    case SWPLS_ID_IMU_OFFSET:
    case SWPLS_ID_TXER_OFFSET:
    case SWPLS_ID_WL_OFFSET:
    case SWPLS_ID_PROJECTION: *error = QZ_ERROR_NONE; return QZ_SUCCESS;
    default: return unintelligible(error);
  }
}
// Supplies the handler of the function try block opened in the signature, so it has to stand
// directly after the closing brace. The same holds for each entry point below.
QZ_ENTRY_CATCH(error)

// ---- decoders ------------------------------------------------------------

int swpls_rd_sxpheader(int verbose, const char *buffer, void *store_ptr, int *error) try {
  (void)verbose;
  Store &s = store_of(store_ptr);
  *error = QZ_ERROR_NONE;
  if (record_length(buffer) < kHeaderLength) return unintelligible(error);
  header_fields(in(buffer), s.sxp_header);
  // Marked after the fields are decoded, so a record that is too short does not set it. The header
  // has no time, and the store's time keeps its earlier value.
  s.sxp_header_set = 1;
  identify(s, SWPLS_ID_SXP_HEADER_DATA, QZ_DATA_HEADER);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int swpls_rd_sxiheader(int verbose, const char *buffer, void *store_ptr, int *error) try {
  (void)verbose;
  Store &s = store_of(store_ptr);
  *error = QZ_ERROR_NONE;
  if (record_length(buffer) < kHeaderLength) return unintelligible(error);
  // Kept in a struct of its own with its own flag, so an SXI header does not overwrite an SXP one.
  header_fields(in(buffer), s.sxi_header);
  s.sxi_header_set = 1;
  identify(s, SWPLS_ID_SXI_HEADER_DATA, QZ_DATA_HEADER);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int swpls_rd_sxpping(int verbose, const char *buffer, void *store_ptr, int pingtype, int *error) try {
  Store &s = store_of(store_ptr);
  auto &p = s.sxp_ping;
  *error = QZ_ERROR_NONE;
  const bool id82 = pingtype == SWPLS_ID_PROCESSED_PING2;
  // The layout follows the caller's pingtype and not the id in the buffer, so the caller has to
  // pass the id that swpls_chk_header returned.
  if (!id82 && pingtype != SWPLS_ID_PROCESSED_PING) return unintelligible(error);
  const uint32_t fixed = id82 ? kSxpFixed82 : kSxpFixed40;
  const uint32_t each = id82 ? kSxpPoint82 : kSxpPoint40;
  const uint64_t length = record_length(buffer);
  if (length < fixed) return unintelligible(error);
  const int32_t n = qz::get_le<int32_t>(buffer + 172);
  // For 10 points the record must reach 272 + 480 = 752 bytes in the id-82 layout, or 264 + 400 =
  // 664 in the other. The product is formed in 64 bits, so a large count cannot wrap and pass.
  if (n < 0 || fixed + uint64_t(n) * each > length) return unintelligible(error);
  // The array is kept from ping to ping and its capacity is counted in points, so a smaller ping
  // reuses it. The allocation precedes the field decoding, so on failure the previous ping's
  // header fields are still intact.
  if (p.points_alloc < uint64_t(n)) {
    if (!grow(verbose, p.points, p.points_alloc, uint64_t(n), error)) {
      p.points_alloc = 0;
      s.kind = 0;
      return QZ_FAILURE;
    }
    p.points_alloc = uint64_t(n);
  }
  std::memcpy(p.linename, buffer + 8, SWPLS_SIZE_LINENAME);
  // Forces a terminator, so a name that fills the whole field loses its last character.
  p.linename[SWPLS_SIZE_LINENAME - 1] = '\0';
  const In a = in(buffer);
  sxpping_fields(a, p);
  // In the shorter layout offset 264 is already the first point, so the field is set to 0 there
  // instead of being read.
  if (id82)
    a.f(264, p.txer_pitch);
  else
    p.txer_pitch = 0.0;
  for (int32_t j = 0; j < n; j++) {
    swpls_point &q = p.points[j];
    // Point 2 of an id-82 record starts at 272 + 2 * 48 = 368. The cast to size_t keeps the
    // product from being formed in 32 bits.
    point_fields(In{a.p + fixed + size_t(j) * each}, q, id82);
    // The array may still hold the extra values of an earlier id-82 ping, so they are cleared.
    if (!id82) q.extra = 0.0;
  }
  // The SXP ping's time_d already includes the fraction, so there is no microsec to add.
  set_time(verbose, s, p.time_d);
  identify(s, pingtype, QZ_DATA_DATA);
  if (verbose >= 4) {
    std::fprintf(stderr, "\ndbg4 SXP Ping values read from file:\n");
    // A separate error variable keeps the printer from changing the result of the decoding.
    int e = 0;
    swpls_pr_sxpping(verbose, stderr, &p, &e);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int swpls_rd_sxiping(int verbose, const char *buffer, void *store_ptr, int *error) try {
  Store &s = store_of(store_ptr);
  auto &p = s.sxi_ping;
  *error = QZ_ERROR_NONE;
  const uint64_t length = record_length(buffer);
  if (length < kSxiFixed) return unintelligible(error);
  const uint16_t n = qz::get_le<uint16_t>(buffer + 29);
  // The count is 16 bits, so the largest record it can ask for is 43 + 65535 * 7 = 458788 bytes.
  if (kSxiFixed + uint64_t(n) * kSxiSample > length) return unintelligible(error);
  if (p.samps_alloc < n) {
    // The four arrays share one capacity, samps_alloc, which is raised only when all have grown.
    // If a later one fails, the earlier ones are already resized, but the capacity is set to 0 and
    // the next ping with samples goes through all four again.
    const bool ok = grow(verbose, p.sampnum, p.samps_alloc, n, error) &&
                    grow(verbose, p.angle, p.samps_alloc, n, error) &&
                    grow(verbose, p.amplitude, p.samps_alloc, n, error) &&
                    grow(verbose, p.quality, p.samps_alloc, n, error);
    if (!ok) {
      p.samps_alloc = 0;
      s.kind = 0;
      return QZ_FAILURE;
    }
    p.samps_alloc = n;
  }
  const In a = in(buffer);
  // Also sets nosamps, from the same two bytes as n, so the stored count agrees with the arrays
  // filled below.
  sxiping_fields(a, p);
  // Sample 3 starts at 43 + 3 * 7 = 64. An empty ping skips the loop, and its arrays may still be
  // null.
  for (size_t j = 0; j < n; j++) sample_fields(In{a.p + kSxiFixed + j * kSxiSample}, p, j);
  set_record_time(verbose, s, p);
  identify(s, SWPLS_ID_SXI_PARSED_PING, QZ_DATA_DATA);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

#define SWPLS_DECODER(name, member, length, id, kind)                                                    \
  int swpls_rd_##name(int verbose, const char *buffer, void *store_ptr, int *error) try {               \
    Store &s = store_of(store_ptr);                                                                    \
    return decode_fixed(verbose, buffer, s, s.member, length, id, kind,                                \
                        [](In a, auto &r) { name##_fields(a, r); }, error);                            \
  }                                                                                                    \
  QZ_ENTRY_CATCH(error)

SWPLS_DECODER(attitude, attitude, kAttitudeLength, SWPLS_ID_PARSED_ATTITUDE, QZ_DATA_ATTITUDE)
SWPLS_DECODER(posll, posll, kPositionLength, SWPLS_ID_PARSED_POSITION_LL, QZ_DATA_NAV)
SWPLS_DECODER(posen, posen, kPositionLength, SWPLS_ID_PARSED_POSITION_EN, QZ_DATA_NAV1)
SWPLS_DECODER(ssv, ssv, kSingleLength, SWPLS_ID_PARSED_SSV, QZ_DATA_SSV)
SWPLS_DECODER(echosounder, echosounder, kSingleLength, SWPLS_ID_PARSED_ECHOSOUNDER, QZ_DATA_ALTITUDE)
SWPLS_DECODER(tide, tide, kSingleLength, SWPLS_ID_SXI_PARSED_TIDE, QZ_DATA_TIDE)
SWPLS_DECODER(agds, agds, kAgdsLength, SWPLS_ID_PARSED_AGDS, 0)
SWPLS_DECODER(txer_offset, txer_offset, kTxerOffsetLength, SWPLS_ID_TXER_OFFSET, QZ_DATA_PARAMETER)
SWPLS_DECODER(wl_offset, wl_offset, kSingleLength, SWPLS_ID_WL_OFFSET, QZ_DATA_PARAMETER)
#undef SWPLS_DECODER

int swpls_rd_pos_offset(int verbose, const char *buffer, void *store_ptr, int *error) try {
  Store &s = store_of(store_ptr);
  return decode_fixed(verbose, buffer, s, s.pos_offset, kOffsetLength, SWPLS_ID_POS_OFFSET, QZ_DATA_PARAMETER,
                      [](In a, auto &r) { pos_offset_fields(a, r); }, error);
}
QZ_ENTRY_CATCH(error)

int swpls_rd_imu_offset(int verbose, const char *buffer, void *store_ptr, int *error) try {
  Store &s = store_of(store_ptr);
  // Written out because SWPLS_DECODER would look for an imu_offset_fields function, while this
  // record uses pos_offset_fields. The result goes to its own member, so the position offset is
  // kept.
  return decode_fixed(verbose, buffer, s, s.imu_offset, kOffsetLength, SWPLS_ID_IMU_OFFSET, QZ_DATA_PARAMETER,
                      [](In a, auto &r) { pos_offset_fields(a, r); }, error);
}
QZ_ENTRY_CATCH(error)

int swpls_rd_comment(int verbose, const char *buffer, void *store_ptr, int *error) try {
  Store &s = store_of(store_ptr);
  auto &c = s.comment;
  // nchars_alloc and message are passed by reference, so decode_text can replace the buffer and
  // record its new size in the store.
  return decode_text(verbose, buffer, s, c.time_d, c.microsec, c.nchars, c.nchars_alloc, c.message, SWPLS_ID_COMMENT,
                     QZ_DATA_COMMENT, error);
}
QZ_ENTRY_CATCH(error)

// The first projection record of a file is the one kept.
int swpls_rd_projection(int verbose, const char *buffer, void *store_ptr, int *error) try {
  Store &s = store_of(store_ptr);
  *error = QZ_ERROR_NONE;
  // A later projection record returns success with the whole store untouched, including its time,
  // type and kind.
  if (s.projection_set != 0) return QZ_SUCCESS;
  auto &r = s.projection;
  const int status = decode_text(verbose, buffer, s, r.time_d, r.microsec, r.nchars, r.nchars_alloc, r.projection_id,
                                 SWPLS_ID_PROJECTION, QZ_DATA_PARAMETER, error);
  // Set after a successful decoding, so if the first record is rejected the next one is still
  // tried.
  if (status == QZ_SUCCESS) s.projection_set = 1;
  return status;
}
QZ_ENTRY_CATCH(error)

// ---- encoders ------------------------------------------------------------

int swpls_wr_sxpheader(int verbose, int *bufferalloc, char **buffer, void *store_ptr, int *size, int *error) try {
  Store &s = store_of(store_ptr);
  dbg5_written(verbose, "swpls_wr_sxpheader");
  // Calls print_header directly, which needs no error variable, unlike the public printers used by
  // other encoders.
  if (verbose >= 5) print_header(verbose, stderr, s.sxp_header, "SWPLS_ID_SXP_HEADER_DATA", SWPLS_ID_SXP_HEADER_DATA);
  return encode_fixed(verbose, bufferalloc, buffer, s.sxp_header, kHeaderLength, SWPLS_ID_SXP_HEADER_DATA,
                      [](Out a, swpls_header &h) { header_fields(a, h); }, size, error);
}
QZ_ENTRY_CATCH(error)

int swpls_wr_sxiheader(int verbose, int *bufferalloc, char **buffer, void *store_ptr, int *size, int *error) try {
  Store &s = store_of(store_ptr);
  dbg5_written(verbose, "swpls_wr_sxiheader");
  if (verbose >= 5) print_header(verbose, stderr, s.sxi_header, "SWPLS_ID_SXI_HEADER_DATA", SWPLS_ID_SXI_HEADER_DATA);
  return encode_fixed(verbose, bufferalloc, buffer, s.sxi_header, kHeaderLength, SWPLS_ID_SXI_HEADER_DATA,
                      [](Out a, swpls_header &h) { header_fields(a, h); }, size, error);
}
QZ_ENTRY_CATCH(error)

// Always written in the id-82 layout. A count beyond the points held is cut
// to them, so the record never claims points it does not carry.
int swpls_wr_sxpping(int verbose, int *bufferalloc, char **buffer, void *store_ptr, int *size, int *error) try {
  Store &s = store_of(store_ptr);
  auto &p = s.sxp_ping;
  if (verbose >= 4) {
    std::fprintf(stderr, "\ndbg4  Values to be written in SONARCORE function <%s>\n", "swpls_wr_sxpping");
    int e = 0;
    swpls_pr_sxpping(verbose, stderr, &p, &e);
  }
  // With nosampsfile 100 and 60 points allocated, 60 are written; a negative count or a missing
  // array gives 0. The upper bound is not below 0, as std::clamp requires.
  const int32_t n = static_cast<int32_t>(
      std::clamp<int64_t>(p.nosampsfile, 0, p.points != nullptr ? static_cast<int64_t>(p.points_alloc) : 0));
  // For 60 points, 272 + 60 * 48 = 3152 bytes.
  const uint64_t length = kSxpFixed82 + uint64_t(n) * kSxpPoint82;
  unsigned char *out = start_record(verbose, bufferalloc, buffer, length, SWPLS_ID_PROCESSED_PING2, error);
  if (out == nullptr) return QZ_FAILURE;
  // Must come after start_record, which clears the whole record.
  std::memcpy(out + 8, p.linename, SWPLS_SIZE_LINENAME);
  const Out a{out};
  sxpping_fields(a, p);
  a.f(264, p.txer_pitch);
  // At::f takes its type from the variable, so this has to be an int32_t to fill exactly the 4
  // bytes of the count.
  int32_t count = n;
  // Replaces the nosampsfile that sxpping_fields has just written, so it has to come after that
  // call. The store's own count is not changed.
  a.f(172, count);
  // Passing true writes extra for every point. For pings read from the shorter layout these are
  // the zeros set by the decoder.
  for (int32_t j = 0; j < n; j++) point_fields(Out{out + kSxpFixed82 + size_t(j) * kSxpPoint82}, p.points[j], true);
  *size = static_cast<int>(length);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int swpls_wr_sxiping(int verbose, int *bufferalloc, char **buffer, void *store_ptr, int *size, int *error) try {
  Store &s = store_of(store_ptr);
  auto &p = s.sxi_ping;
  dbg5_written(verbose, "swpls_wr_sxiping");
  if (verbose >= 5) {
    int e = 0;
    swpls_pr_sxiping(verbose, stderr, &p, &e);
  }
  // One missing array drops all samples, since a sample needs its four values together.
  const bool held = p.sampnum != nullptr && p.angle != nullptr && p.amplitude != nullptr && p.quality != nullptr;
  // The minimum cannot exceed nosamps, so it fits 16 bits. The fixed part is written even when no
  // sample is held.
  const uint16_t n = held ? static_cast<uint16_t>(std::min<uint64_t>(p.nosamps, p.samps_alloc)) : 0;
  const uint64_t length = kSxiFixed + uint64_t(n) * kSxiSample;
  unsigned char *out = start_record(verbose, bufferalloc, buffer, length, SWPLS_ID_SXI_PARSED_PING, error);
  if (out == nullptr) return QZ_FAILURE;
  const Out a{out};
  sxiping_fields(a, p);
  // Must be 16 bits wide: a wider variable would run into the sound speed field at 31, which
  // sxiping_fields has already written.
  uint16_t count = n;
  a.f(29, count);
  for (size_t j = 0; j < n; j++) sample_fields(Out{out + kSxiFixed + j * kSxiSample}, p, j);
  *size = static_cast<int>(length);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

#define SWPLS_ENCODE_FIXED(name, member, length, id)                                                           \
  int swpls_wr_##name(int verbose, int *bufferalloc, char **buffer, void *store_ptr, int *size, int *error) try { \
    Store &s = store_of(store_ptr);                                                                            \
    dbg5_written(verbose, "swpls_wr_" #name);                                                                  \
    if (verbose >= 5) {                                                                                        \
      int e = 0;                                                                                               \
      swpls_pr_##name(verbose, stderr, &s.member, &e);                                                         \
    }                                                                                                          \
    return encode_fixed(verbose, bufferalloc, buffer, s.member, length, id,                                    \
                        [](Out a, auto &r) { name##_fields(a, r); }, size, error);                             \
  }                                                                                                            \
  QZ_ENTRY_CATCH(error)

SWPLS_ENCODE_FIXED(attitude, attitude, kAttitudeLength, SWPLS_ID_PARSED_ATTITUDE)
SWPLS_ENCODE_FIXED(posll, posll, kPositionLength, SWPLS_ID_PARSED_POSITION_LL)
SWPLS_ENCODE_FIXED(posen, posen, kPositionLength, SWPLS_ID_PARSED_POSITION_EN)
SWPLS_ENCODE_FIXED(ssv, ssv, kSingleLength, SWPLS_ID_PARSED_SSV)
SWPLS_ENCODE_FIXED(echosounder, echosounder, kSingleLength, SWPLS_ID_PARSED_ECHOSOUNDER)
SWPLS_ENCODE_FIXED(tide, tide, kSingleLength, SWPLS_ID_SXI_PARSED_TIDE)
SWPLS_ENCODE_FIXED(agds, agds, kAgdsLength, SWPLS_ID_PARSED_AGDS)
SWPLS_ENCODE_FIXED(pos_offset, pos_offset, kOffsetLength, SWPLS_ID_POS_OFFSET)
SWPLS_ENCODE_FIXED(txer_offset, txer_offset, kTxerOffsetLength, SWPLS_ID_TXER_OFFSET)
SWPLS_ENCODE_FIXED(wl_offset, wl_offset, kSingleLength, SWPLS_ID_WL_OFFSET)
#undef SWPLS_ENCODE_FIXED

int swpls_wr_imu_offset(int verbose, int *bufferalloc, char **buffer, void *store_ptr, int *size, int *error) try {
  Store &s = store_of(store_ptr);
  dbg5_written(verbose, "swpls_wr_imu_offset");
  if (verbose >= 5) {
    int e = 0;
    swpls_pr_imu_offset(verbose, stderr, &s.imu_offset, &e);
  }
  // Written out for the same reason as its decoder: the layout function carries the pos_offset
  // name.
  return encode_fixed(verbose, bufferalloc, buffer, s.imu_offset, kOffsetLength, SWPLS_ID_IMU_OFFSET,
                      [](Out a, auto &r) { pos_offset_fields(a, r); }, size, error);
}
QZ_ENTRY_CATCH(error)

int swpls_wr_comment(int verbose, int *bufferalloc, char **buffer, void *store_ptr, int *size, int *error) try {
  Store &s = store_of(store_ptr);
  auto &c = s.comment;
  dbg5_written(verbose, "swpls_wr_comment");
  if (verbose >= 5) {
    int e = 0;
    swpls_pr_comment(verbose, stderr, &c, &e);
  }
  // nchars goes by reference and comes back as the padded count, so encoding changes the store.
  // The debug print above shows the count before that change.
  return encode_text(verbose, bufferalloc, buffer, c.time_d, c.microsec, c.nchars, c.nchars_alloc, c.message,
                     SWPLS_ID_COMMENT, size, error);
}
QZ_ENTRY_CATCH(error)

int swpls_wr_projection(int verbose, int *bufferalloc, char **buffer, void *store_ptr, int *size, int *error) try {
  Store &s = store_of(store_ptr);
  auto &r = s.projection;
  dbg5_written(verbose, "swpls_wr_projection");
  if (verbose >= 5) {
    int e = 0;
    swpls_pr_projection(verbose, stderr, &r, &e);
  }
  // Writes whatever the store holds; projection_set is not consulted here.
  return encode_text(verbose, bufferalloc, buffer, r.time_d, r.microsec, r.nchars, r.nchars_alloc, r.projection_id,
                     SWPLS_ID_PROJECTION, size, error);
}
QZ_ENTRY_CATCH(error)

// ---- record writer -------------------------------------------------------

int swpls_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Store &s = store_of(store_ptr);
  using Encoder = int (*)(int, int *, char **, void *, int *, int *);
  Encoder encoder = nullptr;
  // Kind is examined first, and type where one kind covers several records. Both must therefore be
  // set by whoever filled the store, whether a decoder or other code.
  switch (s.kind) {
    case QZ_DATA_DATA:
      // Both ping ids lead to the same encoder, so a ping read in the shorter layout is written
      // with the id-82 layout and id.
      if (s.type == SWPLS_ID_PROCESSED_PING || s.type == SWPLS_ID_PROCESSED_PING2)
        encoder = swpls_wr_sxpping;
      else if (s.type == SWPLS_ID_SXI_PARSED_PING)
        encoder = swpls_wr_sxiping;
      break;
    case QZ_DATA_COMMENT: encoder = swpls_wr_comment; break;
    case QZ_DATA_HEADER:
      if (s.type == SWPLS_ID_SXP_HEADER_DATA)
        encoder = swpls_wr_sxpheader;
      else if (s.type == SWPLS_ID_SXI_HEADER_DATA)
        encoder = swpls_wr_sxiheader;
      break;
    case QZ_DATA_PARAMETER:
      // Five record types share the parameter kind, so the type alone decides here.
      switch (s.type) {
        case SWPLS_ID_POS_OFFSET: encoder = swpls_wr_pos_offset; break;
        case SWPLS_ID_IMU_OFFSET: encoder = swpls_wr_imu_offset; break;
        case SWPLS_ID_TXER_OFFSET: encoder = swpls_wr_txer_offset; break;
        case SWPLS_ID_WL_OFFSET: encoder = swpls_wr_wl_offset; break;
        case SWPLS_ID_PROJECTION: encoder = swpls_wr_projection; break;
        default: break;
      }
      break;
    // From here on each kind stands for a single record type, and type is not looked at.
    case QZ_DATA_NAV: encoder = swpls_wr_posll; break;
    case QZ_DATA_TIDE: encoder = swpls_wr_tide; break;
    case QZ_DATA_ATTITUDE: encoder = swpls_wr_attitude; break;
    case QZ_DATA_SSV: encoder = swpls_wr_ssv; break;
    case QZ_DATA_NAV1: encoder = swpls_wr_posen; break;
    case QZ_DATA_ALTITUDE: encoder = swpls_wr_echosounder; break;
    default: break;
  }
  if (encoder == nullptr) return QZ_SUCCESS;  // nothing of this kind is written
  // References into the descriptor, so that when start_record reallocates, the new pointer and
  // capacity are kept there for the next record.
  auto *&buffer = reinterpret_cast<char *&>(d.save_value[qz::swpls::kSaveBuffer].p);
  int &alloc = d.save_int[qz::swpls::kSaveBufferAlloc];
  int size = 0;
  if (encoder(verbose, &alloc, &buffer, &s, &size, error) != QZ_SUCCESS) return QZ_FAILURE;
  // The size includes the frame, so the frame and the payload go out in a single write.
  size_t n = static_cast<size_t>(size);
  return qz_fileio_put(verbose, &d, buffer, &n, error);
}
QZ_ENTRY_CATCH(error)

// ---- print functions -----------------------------------------------------

int swpls_pr_sxpheader(int verbose, FILE *fout, const swpls_header *header, int *error) try {
  print_header(verbose, fout, *header, "SWPLS_ID_SXP_HEADER_DATA", SWPLS_ID_SXP_HEADER_DATA);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_sxiheader(int verbose, FILE *fout, const swpls_header *header, int *error) try {
  print_header(verbose, fout, *header, "SWPLS_ID_SXI_HEADER_DATA", SWPLS_ID_SXI_HEADER_DATA);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_sxpping(int verbose, FILE *fout, const swpls_sxpping *ping, int *error) try {
  const Printer p(verbose, fout);
  const auto &r = *ping;
  // 264 is the fixed length 272 without the frame: 10 points show 264 + 480 = 744 bytes. The title
  // names the id-82 record even for pings read from the other layout, in line with what the
  // encoder writes. A negative count is treated as 0.
  p.title("SWPLS_ID_PROCESSED_PING2", SWPLS_ID_PROCESSED_PING2, 264 + 48LL * std::max(r.nosampsfile, 0));
  // One byte longer than the field and zeroed, so the name is terminated even when the field has
  // no NUL.
  char name[SWPLS_SIZE_LINENAME + 1] = {0};
  std::memcpy(name, r.linename, SWPLS_SIZE_LINENAME);
  p.line("linename", "%s", name);
  p.line("pingnumber", "%d", r.pingnumber);
  p.line("time_d", "%f", r.time_d);
  p.line("notxers", "%d", r.notxers);
  p.line("easting", "%f", r.easting);
  p.line("northing", "%f", r.northing);
  p.line("roll", "%f", r.roll);
  p.line("pitch", "%f", r.pitch);
  p.line("heading", "%f", r.heading);
  p.line("height", "%f", r.height);
  p.line("tide", "%f", r.tide);
  p.line("sos", "%f", r.sos);
  p.line("txno", "%u", r.txno);
  p.line("txstat", "%u", r.txstat);
  p.line("txpower", "%u", r.txpower);
  p.line("analoggain", "%d", r.analoggain);
  p.line("nostaves", "%u", r.nostaves);
  p.line("txinfo", "%u %u %u", r.txinfo[0], r.txinfo[1], r.txinfo[2]);
  p.line("freq", "%u", r.freq);
  p.line("frequency", "%f", r.frequency);
  p.line("trnstime", "%d", r.trnstime);
  p.line("recvtime", "%d", r.recvtime);
  p.line("samprate", "%u", r.samprate);
  p.line("nosampsorig", "%d", r.nosampsorig);
  p.line("nosampsfile", "%d", r.nosampsfile);
  p.line("nosampslots", "%d", r.nosampslots);
  p.line("txer_e", "%f", r.txer_e);
  p.line("txer_n", "%f", r.txer_n);
  p.line("txer_height", "%f", r.txer_height);
  p.line("txer_forward", "%f", r.txer_forward);
  p.line("txer_starboard", "%f", r.txer_starboard);
  p.line("txer_azimuth", "%f", r.txer_azimuth);
  p.line("txer_elevation", "%f", r.txer_elevation);
  p.line("txer_skew", "%f", r.txer_skew);
  p.line("txer_time", "%f", r.txer_time);
  p.line("txer_waterdepth", "%f", r.txer_waterdepth);
  p.line("txer_pitch", "%f", r.txer_pitch);
  // Rows are limited to the points held, while the nosampsfile line and the title show the count
  // as stored.
  const int64_t n = r.points != nullptr ? std::clamp<int64_t>(r.nosampsfile, 0, int64_t(r.points_alloc)) : 0;
  for (int64_t j = 0; j < n; j++) {
    const swpls_point &q = r.points[j];
    std::fprintf(p.out, "%s        %4d %11.2lf %10.2lf %7.2f %5u %5u %u %5.2lf\n", p.prefix, q.sampnum, q.northing,
                 q.easting, q.depth, q.aux, q.amp, q.status, q.extra);
  }
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_sxiping(int verbose, FILE *fout, const swpls_sxiping *ping, int *error) try {
  const Printer p(verbose, fout);
  const auto &r = *ping;
  // 35 is the fixed length 43 without the frame, followed by 7 bytes for each stated sample.
  p.title("SWPLS_ID_SXI_PARSED_PING", SWPLS_ID_SXI_PARSED_PING, 35 + 7LL * r.nosamps);
  p.channel(r);
  p.line("pingnumber", "%u", r.pingnumber);
  p.line("frequency", "%f", r.frequency);
  p.line("samp_period", "%f", r.samp_period);
  p.line("nosamps", "%u", r.nosamps);
  p.line("sos", "%f", r.sos);
  p.line("txpulse", "%d", r.txpulse);
  p.line("data_options", "%u", r.data_options);
  p.line("ping_state", "%u", r.ping_state);
  p.line("max_count", "%u", r.max_count);
  p.line("reserve1", "%u", r.reserve1);
  // The same test and limit as in swpls_wr_sxiping, so the rows printed match the samples that
  // would be written.
  const bool held = r.sampnum != nullptr && r.angle != nullptr && r.amplitude != nullptr && r.quality != nullptr;
  const uint64_t n = held ? std::min<uint64_t>(r.nosamps, r.samps_alloc) : 0;
  for (uint64_t j = 0; j < n; j++)
    std::fprintf(p.out, "%s        sampnum: %4u angle: %6d amplitude: %5u quality: %u\n", p.prefix, r.sampnum[j],
                 r.angle[j], r.amplitude[j], r.quality[j]);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_attitude(int verbose, FILE *fout, const swpls_attitude *attitude, int *error) try {
  const Printer p(verbose, fout);
  // 33 - 8 = 25 bytes: the times, the channel and four 4-byte values.
  p.title("SWPLS_ID_PARSED_ATTITUDE", SWPLS_ID_PARSED_ATTITUDE, kAttitudeLength - kFrame);
  p.channel(*attitude);
  p.line("roll", "%f", attitude->roll);
  p.line("pitch", "%f", attitude->pitch);
  p.line("heading", "%f", attitude->heading);
  p.line("height", "%f", attitude->height);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_posll(int verbose, FILE *fout, const swpls_posll *posll, int *error) try {
  const Printer p(verbose, fout);
  p.title("SWPLS_ID_PARSED_POSITION_LL", SWPLS_ID_PARSED_POSITION_LL, kPositionLength - kFrame);
  p.channel(*posll);
  p.line("latitude", "%f", posll->latitude);
  p.line("longitude", "%f", posll->longitude);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_posen(int verbose, FILE *fout, const swpls_posen *posen, int *error) try {
  const Printer p(verbose, fout);
  p.title("SWPLS_ID_PARSED_POSITION_EN", SWPLS_ID_PARSED_POSITION_EN, kPositionLength - kFrame);
  p.channel(*posen);
  p.line("easting", "%f", posen->easting);
  p.line("northing", "%f", posen->northing);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_ssv(int verbose, FILE *fout, const swpls_ssv *ssv, int *error) try {
  const Printer p(verbose, fout);
  p.title("SWPLS_ID_PARSED_SSV", SWPLS_ID_PARSED_SSV, kSingleLength - kFrame);
  p.channel(*ssv);
  p.line("ssv", "%f", ssv->ssv);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_echosounder(int verbose, FILE *fout, const swpls_echosounder *echosounder, int *error) try {
  const Printer p(verbose, fout);
  p.title("SWPLS_ID_PARSED_ECHOSOUNDER", SWPLS_ID_PARSED_ECHOSOUNDER, kSingleLength - kFrame);
  p.channel(*echosounder);
  p.line("altitude", "%f", echosounder->altitude);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_tide(int verbose, FILE *fout, const swpls_tide *tide, int *error) try {
  const Printer p(verbose, fout);
  p.title("SWPLS_ID_SXI_PARSED_TIDE", SWPLS_ID_SXI_PARSED_TIDE, kSingleLength - kFrame);
  p.channel(*tide);
  p.line("tide", "%f", tide->tide);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_agds(int verbose, FILE *fout, const swpls_agds *agds, int *error) try {
  const Printer p(verbose, fout);
  // 25 - 8 = 17 bytes: 9 for the times and channel and 8 for the two values.
  p.title("SWPLS_ID_PARSED_AGDS", SWPLS_ID_PARSED_AGDS, kAgdsLength - kFrame);
  p.channel(*agds);
  p.line("hardness", "%f", agds->hardness);
  p.line("roughness", "%f", agds->roughness);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_comment(int verbose, FILE *fout, const swpls_comment *comment, int *error) try {
  // The count shown is the stored nchars, which after an encoding includes the padding NULs.
  print_text(verbose, fout, "SWPLS_ID_COMMENT", SWPLS_ID_COMMENT, comment->time_d, comment->microsec, comment->nchars,
             "message", comment->message);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_pos_offset(int verbose, FILE *fout, const swpls_pos_offset *offset, int *error) try {
  print_pos_offset(verbose, fout, *offset, "SWPLS_ID_POS_OFFSET", SWPLS_ID_POS_OFFSET);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_imu_offset(int verbose, FILE *fout, const swpls_pos_offset *offset, int *error) try {
  // Same layout as the position offset; the name and id in the title are the difference in the
  // output.
  print_pos_offset(verbose, fout, *offset, "SWPLS_ID_IMU_OFFSET", SWPLS_ID_IMU_OFFSET);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_txer_offset(int verbose, FILE *fout, const swpls_txer_offset *offset, int *error) try {
  const Printer p(verbose, fout);
  // 49 - 8 = 41 bytes, the 9 common ones and eight 4-byte values.
  p.title("SWPLS_ID_TXER_OFFSET", SWPLS_ID_TXER_OFFSET, kTxerOffsetLength - kFrame);
  p.channel(*offset);
  p.line("height", "%f", offset->height);
  p.line("forward", "%f", offset->forward);
  p.line("starboard", "%f", offset->starboard);
  p.line("azimuth", "%f", offset->azimuth);
  p.line("elevation", "%f", offset->elevation);
  p.line("pitch", "%f", offset->pitch);
  p.line("skew", "%f", offset->skew);
  p.line("time", "%f", offset->time);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_wl_offset(int verbose, FILE *fout, const swpls_wl_offset *offset, int *error) try {
  const Printer p(verbose, fout);
  p.title("SWPLS_ID_WL_OFFSET", SWPLS_ID_WL_OFFSET, kSingleLength - kFrame);
  p.channel(*offset);
  p.line("height", "%f", offset->height);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

int swpls_pr_projection(int verbose, FILE *fout, const swpls_projection *projection, int *error) try {
  // The label and text pointer are what set this apart from the comment printer.
  print_text(verbose, fout, "SWPLS_ID_PROJECTION", SWPLS_ID_PROJECTION, projection->time_d, projection->microsec,
             projection->nchars, "projection_id", projection->projection_id);
  return printed(error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
