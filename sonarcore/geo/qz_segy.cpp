// SEG-Y file access: text and binary headers, traces, and the Hilbert
// transforms of the seismic toolbox.
#include "io/qz_trace.hpp"
#include "sonarcore/qz_segy.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_bytes.hpp"

namespace {

constexpr const char *kSource = "qz_segy";
constexpr int kLittleEndian = 1;

// ---- field codecs ---------------------------------------------------------

struct Decoder {
  const char *buf;
  int little_endian;
  template <class T>
  void operator()(int off, T &v) const {
    v = qz::get<T>(buf + off, little_endian);
  }
};

struct Encoder {
  char *buf;
  int little_endian;
  template <class T>
  void operator()(int off, const T &v) const {
    qz::put<T>(buf + off, v, little_endian);
  }
};

// The numeric fields of the binary header with their file offsets. The
// unassigned bytes go separately (copy_extra_*).
template <class H, class V>
void each_file_field(H &h, V &&v) {
  v(0, h.jobid);
  v(4, h.line);
  v(8, h.reel);
  v(12, h.channels);
  v(14, h.aux_channels);
  v(16, h.sample_interval);
  v(18, h.sample_interval_org);
  v(20, h.number_samples);
  v(22, h.number_samples_org);
  v(24, h.format);
  v(26, h.cdp_fold);
  v(28, h.trace_sort);
  v(30, h.vertical_sum);
  v(32, h.sweep_start);
  v(34, h.sweep_end);
  v(36, h.sweep_length);
  v(38, h.sweep_type);
  v(40, h.sweep_trace);
  v(42, h.sweep_taper_start);
  v(44, h.sweep_taper_end);
  v(46, h.sweep_taper);
  v(48, h.correlated);
  v(50, h.binary_gain);
  v(52, h.amplitude);
  v(54, h.units);
  v(56, h.impulse_polarity);
  v(58, h.vibrate_polarity);
  v(60, h.domain);
  v(300, h.rev);
  v(302, h.fixed_length);
  v(304, h.num_ext_headers);
}

// Unassigned bytes: extra[0..237] <-> file 62..299, extra[238..331] <-> 306..399.
constexpr int kExtraLow = 238;
constexpr int kExtraHigh = 94;

void decode_fileheader(const char *buf, int le, qz_segyfileheader &h) {
  each_file_field(h, Decoder{buf, le});
  memcpy(h.extra, buf + 62, kExtraLow);
  memcpy(h.extra + kExtraLow, buf + 306, kExtraHigh);
}

void encode_fileheader(const qz_segyfileheader &h, int le, char *buf) {
  memset(buf, 0, QZ_SEGY_FILEHEADER_LENGTH);
  each_file_field(h, Encoder{buf, le});
  memcpy(buf + 62, h.extra, kExtraLow);
  memcpy(buf + 306, h.extra + kExtraLow, kExtraHigh);
}

template <class H, class V>
void each_trace_field(H &h, V &&v) {
  v(0, h.seq_num);
  v(4, h.seq_reel);
  v(8, h.shot_num);
  v(12, h.shot_tr);
  v(16, h.espn);
  v(20, h.rp_num);
  v(24, h.rp_tr);
  v(28, h.trc_id);
  v(30, h.num_vstk);
  v(32, h.cdp_fold);
  v(34, h.use);
  v(36, h.range);
  v(40, h.grp_elev);
  v(44, h.src_elev);
  v(48, h.src_depth);
  v(52, h.grp_datum);
  v(56, h.src_datum);
  v(60, h.src_wbd);
  v(64, h.grp_wbd);
  v(68, h.elev_scalar);
  v(70, h.coord_scalar);
  v(72, h.src_long);
  v(76, h.src_lat);
  v(80, h.grp_long);
  v(84, h.grp_lat);
  v(88, h.coord_units);
  v(90, h.wvel);
  v(92, h.sbvel);
  v(94, h.src_up_vel);
  v(96, h.grp_up_vel);
  v(98, h.src_static);
  v(100, h.grp_static);
  v(102, h.tot_static);
  v(104, h.laga);
  v(106, h.delay_mils);
  v(110, h.smute_mils);
  v(112, h.emute_mils);
  v(114, h.nsamps);
  v(116, h.si_micros);
  for (int i = 0; i < 19; i++) v(118 + 2 * i, h.other_1[i]);
  v(156, h.year);
  v(158, h.day_of_yr);
  v(160, h.hour);
  v(162, h.min);
  v(164, h.sec);
  v(166, h.mils);
  v(168, h.tr_weight);
  for (int i = 0; i < 5; i++) v(170 + 2 * i, h.other_2[i]);
  v(180, h.delay);
  v(184, h.smute_sec);
  v(188, h.emute_sec);
  v(192, h.si_secs);
  v(196, h.wbt_secs);
  v(200, h.end_of_rp);
  v(204, h.dummy1);
  v(208, h.dummy2);
  v(212, h.dummy3);
  v(216, h.dummy4);
  v(220, h.soundspeed);
  v(224, h.distance);
  v(228, h.roll);
  v(232, h.pitch);
  v(236, h.heading);
}

// ---- samples --------------------------------------------------------------

// Bytes per sample of each sample code read; 0 for a code that is not read.
// Code 4 (the obsolete fixed point with gain) is refused: no file or layout
// text at hand settles which way its gain exponent scales the mantissa.
constexpr int kSampleBytes[17] = {0, 4, 4, 2, 0, 4, 8, 3, 1, 8, 4, 2, 8, 0, 0, 3, 1};

int sample_size(int format) {
  return format >= 0 && format <= 16 ? kSampleBytes[format] : 0;
}

// Codes the writer encodes; the others are read only.
bool writable_format(int format) {
  switch (format) {
    case QZ_SEGY_SAMPLEFORMAT_IBM:
    case QZ_SEGY_SAMPLEFORMAT_INT32:
    case QZ_SEGY_SAMPLEFORMAT_INT16:
    case QZ_SEGY_SAMPLEFORMAT_IEEE:
    case QZ_SEGY_SAMPLEFORMAT_DOUBLE:
    case QZ_SEGY_SAMPLEFORMAT_INT8:
    case QZ_SEGY_SAMPLEFORMAT_UINT16:
      return true;
    default:
      return false;
  }
}

// IBM hexadecimal float: sign, 7-bit base-16 exponent biased by 64, 24-bit
// fraction; the value is fraction * 2^(4 * (exponent - 64) - 24). The scale
// is built directly as a double (its exponent field stays in 743..1251), the
// product is exact in double, and the cast to float is the one rounding.
// Setting the sign bit negates, zero fractions included (they give -0).
inline float ibm_to_float(uint32_t u) {
  const uint64_t exponent = (u >> 24) & 0x7fu;
  const double scale = std::bit_cast<double>((4 * exponent + 1023 - 280) << 52);
  const double value = static_cast<double>(u & 0x00ffffffu) * scale;
  return static_cast<float>(std::bit_cast<double>(std::bit_cast<uint64_t>(value) | (uint64_t{u & 0x80000000u} << 32)));
}

uint32_t float_to_ibm(float f) {
  if (f == 0.0f) return std::signbit(f) ? 0x80000000u : 0u;
  const uint32_t sign = std::signbit(f) ? 0x80000000u : 0u;
  if (std::isnan(f) || std::isinf(f)) return sign | 0x7fffffffu;
  int e2 = 0;
  const double m = std::frexp(std::fabs(static_cast<double>(f)), &e2);  // |f| = m * 2^e2, m in [0.5, 1)
  int e16 = (e2 + 3) >> 2;                                              // ceil(e2 / 4)
  double fraction = std::ldexp(m, e2 - 4 * e16);                        // in [1/16, 1)
  auto mant = static_cast<uint64_t>(std::llround(std::ldexp(fraction, 24)));
  if (mant >= (1u << 24)) {
    mant >>= 4;
    e16++;
  }
  const int biased = e16 + 64;
  if (biased > 127) return sign | 0x7fffffffu;
  if (biased < 0) return sign;
  return sign | (static_cast<uint32_t>(biased) << 24) | static_cast<uint32_t>(mant);
}

// Truncates toward zero; values beyond the integer range saturate, NaN gives 0.
int64_t truncate_sample(float f) {
  if (std::isnan(f)) return 0;
  const double d = std::trunc(static_cast<double>(f));
  if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// One sample's parts from its four bytes as they lie in memory (the first
// holds sign and exponent). Spelled in shifts and masks rather than a byte
// swap: the baseline instruction set has no byte shuffle and the vectoriser
// gives up on the swap.
struct IbmParts {
  uint32_t sign, exponent, fraction;
};

template <bool kLittle>
inline IbmParts ibm_parts(const char *p) {
  const uint32_t w = qz::get_le<uint32_t>(p);
  if constexpr (kLittle) return {w & 0x80000000u, (w >> 24) & 0x7fu, w & 0x00ffffffu};
  return {(w & 0x80u) << 24, w & 0x7fu, ((w & 0xff00u) << 8) | ((w >> 8) & 0xff00u) | (w >> 24)};
}

// IBM samples whose exponent is 39..96 have values 2^(4e-280) .. 2^(4e-256),
// all normal floats, so a float product is exact and equals the double path;
// that loop is plain 32-bit arithmetic the compiler vectorises. A trace with
// any other exponent is decoded again sample by sample.
template <bool kLittle>
void decode_ibm(const char *buf, int n, float *out) {
  uint32_t outside = 0;
  for (int i = 0; i < n; i++) {
    const IbmParts u = ibm_parts<kLittle>(buf + 4 * i);
    outside |= static_cast<uint32_t>(u.exponent - 39u > 57u);
    const float scale = std::bit_cast<float>((4 * u.exponent - 153u) << 23);
    const float value = static_cast<float>(static_cast<int32_t>(u.fraction)) * scale;
    out[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(value) | u.sign);
  }
  if (outside == 0) return;
  for (int i = 0; i < n; i++)
    out[i] = ibm_to_float(kLittle ? qz::get_le<uint32_t>(buf + 4 * i) : qz::get_be<uint32_t>(buf + 4 * i));
}

// Three-byte integers, most significant byte first or last.
template <bool kLittle>
inline uint32_t get_u24(const char *p) {
  const auto *u = reinterpret_cast<const unsigned char *>(p);
  return kLittle ? (uint32_t{u[2]} << 16) | (uint32_t{u[1]} << 8) | u[0]
                 : (uint32_t{u[0]} << 16) | (uint32_t{u[1]} << 8) | u[2];
}

template <bool kLittle>
inline int32_t get_i24(const char *p) {
  // Shift the sign bit into place, then back with sign extension.
  return static_cast<int32_t>(get_u24<kLittle>(p) << 8) >> 8;
}

// One loop per sample format and byte order, so neither is asked per sample.
// Every conversion to float rounds to nearest.
template <bool kLittle>
void decode_samples_in(const char *buf, int format, int n, float *out) {
  auto get = [](const char *p, auto type) {
    using T = decltype(type);
    return kLittle ? qz::get_le<T>(p) : qz::get_be<T>(p);
  };
  switch (format) {
    case QZ_SEGY_SAMPLEFORMAT_IBM:
      decode_ibm<kLittle>(buf, n, out);
      break;
    case QZ_SEGY_SAMPLEFORMAT_INT32:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(get(buf + 4 * i, int32_t{}));
      break;
    case QZ_SEGY_SAMPLEFORMAT_INT16:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(get(buf + 2 * i, int16_t{}));
      break;
    case QZ_SEGY_SAMPLEFORMAT_IEEE:
      for (int i = 0; i < n; i++) out[i] = get(buf + 4 * i, float{});
      break;
    case QZ_SEGY_SAMPLEFORMAT_DOUBLE:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(get(buf + 8 * i, double{}));
      break;
    case QZ_SEGY_SAMPLEFORMAT_INT24:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(get_i24<kLittle>(buf + 3 * i));
      break;
    case QZ_SEGY_SAMPLEFORMAT_INT8:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(static_cast<int8_t>(buf[i]));
      break;
    case QZ_SEGY_SAMPLEFORMAT_INT64:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(get(buf + 8 * i, int64_t{}));
      break;
    case QZ_SEGY_SAMPLEFORMAT_UINT32:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(get(buf + 4 * i, uint32_t{}));
      break;
    case QZ_SEGY_SAMPLEFORMAT_UINT16:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(get(buf + 2 * i, uint16_t{}));
      break;
    case QZ_SEGY_SAMPLEFORMAT_UINT64:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(get(buf + 8 * i, uint64_t{}));
      break;
    case QZ_SEGY_SAMPLEFORMAT_UINT24:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(get_u24<kLittle>(buf + 3 * i));
      break;
    case QZ_SEGY_SAMPLEFORMAT_UINT8:
      for (int i = 0; i < n; i++) out[i] = static_cast<float>(static_cast<uint8_t>(buf[i]));
      break;
    default:
      // Only a file without a sample code gets here, and its traces have no
      // samples (the read refuses any).
      break;
  }
}

// Kept out of the trace read: inlined there, its loops were left scalar.
[[gnu::noinline]] void decode_samples(const char *buf, int format, int le, int n, float *out) {
  if (qz::is_little(le))
    decode_samples_in<true>(buf, format, n, out);
  else
    decode_samples_in<false>(buf, format, n, out);
}

// Integer codes truncate toward zero; 32- and 16-bit unsigned values saturate,
// the 16- and 8-bit signed ones keep their low bits.
void encode_samples(const float *in, int format, int le, int n, char *buf) {
  switch (format) {
    case QZ_SEGY_SAMPLEFORMAT_IBM:
      for (int i = 0; i < n; i++) qz::put<uint32_t>(buf + 4 * i, float_to_ibm(in[i]), le);
      break;
    case QZ_SEGY_SAMPLEFORMAT_INT32:
      for (int i = 0; i < n; i++) {
        const int64_t v = std::clamp<int64_t>(truncate_sample(in[i]), std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max());
        qz::put<int32_t>(buf + 4 * i, static_cast<int32_t>(v), le);
      }
      break;
    case QZ_SEGY_SAMPLEFORMAT_INT16:
      for (int i = 0; i < n; i++) qz::put<uint16_t>(buf + 2 * i, static_cast<uint16_t>(truncate_sample(in[i])), le);
      break;
    case QZ_SEGY_SAMPLEFORMAT_IEEE:
      for (int i = 0; i < n; i++) qz::put<float>(buf + 4 * i, in[i], le);
      break;
    case QZ_SEGY_SAMPLEFORMAT_DOUBLE:
      for (int i = 0; i < n; i++) qz::put<double>(buf + 8 * i, static_cast<double>(in[i]), le);
      break;
    case QZ_SEGY_SAMPLEFORMAT_INT8:
      for (int i = 0; i < n; i++) buf[i] = static_cast<char>(static_cast<uint8_t>(truncate_sample(in[i])));
      break;
    case QZ_SEGY_SAMPLEFORMAT_UINT16:
      for (int i = 0; i < n; i++) {
        const int64_t v = std::clamp<int64_t>(truncate_sample(in[i]), 0, std::numeric_limits<uint16_t>::max());
        qz::put<uint16_t>(buf + 2 * i, static_cast<uint16_t>(v), le);
      }
      break;
    default:
      break;  // refused before any byte is written
  }
}

// A sample format code in one byte order or the other; tells the file's order.
bool known_format(unsigned short code) {
  return sample_size(code) > 0 || code == QZ_SEGY_SAMPLEFORMAT_FIXED_GAIN;
}

// ---- handle buffers -------------------------------------------------------

// Grows the working buffer to at least `size` bytes; on failure it is
// released and bufferalloc becomes 0.
bool grow_buffer(int verbose, qz_segyio *h, int size, int *error) {
  if (h->bufferalloc >= size && h->buffer != nullptr) return true;
  void *p = h->buffer;
  if (qz_reallocd(verbose, kSource, __LINE__, static_cast<size_t>(size), &p, error) == QZ_SUCCESS) {
    h->buffer = static_cast<char *>(p);
    h->bufferalloc = size;
    return true;
  }
  int e = QZ_ERROR_NONE;
  qz_freed(verbose, kSource, __LINE__, reinterpret_cast<void **>(&h->buffer), &e);
  h->buffer = nullptr;
  h->bufferalloc = 0;
  return false;
}

bool grow_trace(int verbose, qz_segyio *h, int nsamps, int *error) {
  const int size = nsamps * static_cast<int>(sizeof(float));
  if (h->tracealloc >= size && (h->trace != nullptr || size == 0)) return true;
  void *p = h->trace;
  if (qz_reallocd(verbose, kSource, __LINE__, static_cast<size_t>(size), &p, error) == QZ_SUCCESS) {
    h->trace = static_cast<float *>(p);
    h->tracealloc = size;
    return true;
  }
  int e = QZ_ERROR_NONE;
  qz_freed(verbose, kSource, __LINE__, reinterpret_cast<void **>(&h->trace), &e);
  h->trace = nullptr;
  h->tracealloc = 0;
  return false;
}

// Makes a zero-filled handle with its 400-byte working buffer and copies the
// file name. Returns false (error set) when memory or the name fails.
bool new_handle(int verbose, const char *segyfile, void **qzsegyio_ptr, int *error) {
  *qzsegyio_ptr = nullptr;
  if (qz_mallocd(verbose, kSource, __LINE__, sizeof(qz_segyio), qzsegyio_ptr, error) != QZ_SUCCESS) return false;
  auto *h = static_cast<qz_segyio *>(*qzsegyio_ptr);
  memset(h, 0, sizeof(*h));
  if (!grow_buffer(verbose, h, QZ_SEGY_FILEHEADER_LENGTH, error)) return false;
  return true;
}

// Traces are read through a block of their own: a trace header is decoded
// where it lies and the samples converted from there, with one stdio call
// per many traces instead of one or two copying calls per trace. The block
// lives in the handle's filebuffer; without the memory, traces are read
// with fread as they come.
struct ReadAhead {
  static constexpr size_t kBytes = 256 * 1024;
  size_t next;  // first unread byte of data
  size_t end;   // end of the bytes read
  char data[kBytes];
};

void set_read_ahead(int verbose, qz_segyio *h) {
  void *p = nullptr;
  int e = QZ_ERROR_NONE;
  if (qz_mallocd(verbose, kSource, __LINE__, sizeof(ReadAhead), &p, &e) != QZ_SUCCESS) return;
  auto *ahead = new (p) ReadAhead;
  ahead->next = ahead->end = 0;
  h->filebuffer = static_cast<char *>(p);
}

// take() past the bytes at hand: refills the block, or reads a run longer
// than it into h->buffer, or gives what the file still has there.
[[gnu::noinline]] const char *take_more(qz_segyio *h, size_t n, size_t *got) {
  auto *ahead = reinterpret_cast<ReadAhead *>(h->filebuffer);
  if (ahead == nullptr) {
    *got = fread(h->buffer, 1, n, h->fp);
    return h->buffer;
  }
  size_t have = ahead->end - ahead->next;
  if (n <= ReadAhead::kBytes) {
    memmove(ahead->data, ahead->data + ahead->next, have);
    ahead->next = 0;
    ahead->end = have + fread(ahead->data + have, 1, ReadAhead::kBytes - have, h->fp);
    have = ahead->end;
    if (have >= n) {
      ahead->next = n;
      *got = n;
      return ahead->data;
    }
  }
  memcpy(h->buffer, ahead->data + ahead->next, have);
  ahead->next = ahead->end = 0;
  *got = have + (n > ReadAhead::kBytes ? fread(h->buffer + have, 1, n - have, h->fp) : 0);
  return h->buffer;
}

// The next `n` bytes of the file: a pointer into the read-ahead block, or
// into h->buffer (grown to n bytes by the caller) for a handle without the
// block or a run longer than it. `got` is how many bytes the file still had,
// at most n; the bytes are consumed either way, and a short run leaves the
// block empty, so ftell then tells where the file ends.
inline const char *take(qz_segyio *h, size_t n, size_t *got) {
  auto *ahead = reinterpret_cast<ReadAhead *>(h->filebuffer);
  if (ahead == nullptr || ahead->end - ahead->next < n) return take_more(h, n, got);
  *got = n;
  const char *p = ahead->data + ahead->next;
  ahead->next += n;
  return p;
}

bool set_name(qz_segyio *h, const char *segyfile) {
  if (segyfile == nullptr) return false;
  const size_t len = strlen(segyfile);
  if (len >= sizeof(h->segyfile)) return false;
  memcpy(h->segyfile, segyfile, len + 1);
  return true;
}

// A file that did not open (errno from the open, or 0 for a name refused
// before it): memory running out says nothing of the file.
int open_failed(int verbose, const char *func, const char *segyfile, int *error) {
  *error = errno == ENOMEM ? QZ_ERROR_NO_MEMORY : QZ_ERROR_OPEN_FAIL;
  fprintf(stderr, "\nUnable to open segy file %s\n", segyfile != nullptr ? segyfile : "(null)");
  return qz::trace::done(verbose, func, QZ_FAILURE, *error);
}

bool write_bytes(FILE *fp, const void *data, size_t n) {
  return fwrite(data, 1, n, fp) == n;
}

bool write_fileheader(int verbose, qz_segyio *h, int *error) {
  if (!grow_buffer(verbose, h, QZ_SEGY_FILEHEADER_LENGTH, error)) return false;
  encode_fileheader(h->fileheader, h->little_endian, h->buffer);
  if (!write_bytes(h->fp, h->buffer, QZ_SEGY_FILEHEADER_LENGTH)) {
    *error = QZ_ERROR_WRITE_FAIL;
    return false;
  }
  h->fileheader_set = 1;
  return true;
}

bool write_asciiheader(qz_segyio *h, int *error) {
  if (!write_bytes(h->fp, h->asciiheader, QZ_SEGY_ASCIIHEADER_LENGTH)) {
    *error = QZ_ERROR_WRITE_FAIL;
    return false;
  }
  h->asciiheader_set = 1;
  return true;
}

// The stanza that ends a run of extended textual headers of unannounced
// count, in ASCII and in EBCDIC.
constexpr char kEndTextAscii[] = "((SEG: EndText))";
constexpr char kEndTextEbcdic[] = "\x4d\x4d\xe2\xc5\xc7\x7a\x40\xc5\x95\x84\xe3\x85\xa7\xa3\x5d\x5d";
static_assert(sizeof kEndTextAscii == sizeof kEndTextEbcdic);

bool holds(const char *block, size_t size, const char *text, size_t length) {
  return std::search(block, block + size, text, text + length) != block + size;
}

// Skips the extended textual headers that follow the binary header: as many
// as it announces, or with -1 up to the block holding the end stanza. A count
// the file cannot hold refuses the file.
bool skip_extended_headers(int verbose, qz_segyio *h, int *error) {
  const int count = h->fileheader.num_ext_headers;
  constexpr long long kBlock = QZ_SEGY_ASCIIHEADER_LENGTH;
  if (count > 0) {
    const long long bytes = count * kBlock;
    if ((h->filesize >= 0 && h->position + bytes > h->filesize) || fseeko(h->fp, bytes, SEEK_CUR) != 0) {
      fprintf(stderr, "\nSEG-Y file %s announces %d extended textual headers, more than it holds\n", h->segyfile,
              count);
      *error = QZ_ERROR_BAD_FORMAT;
      return false;
    }
    h->position += bytes;
    return true;
  }
  if (count == -1) {
    if (!grow_buffer(verbose, h, QZ_SEGY_ASCIIHEADER_LENGTH, error)) return false;
    constexpr size_t kStanza = sizeof kEndTextAscii - 1;
    while (fread(h->buffer, 1, kBlock, h->fp) == kBlock) {
      h->position += kBlock;
      if (holds(h->buffer, kBlock, kEndTextAscii, kStanza) || holds(h->buffer, kBlock, kEndTextEbcdic, kStanza))
        return true;
    }
    fprintf(stderr, "\nSEG-Y file %s has extended textual headers without the end stanza %s\n", h->segyfile,
            kEndTextAscii);
    *error = QZ_ERROR_BAD_FORMAT;
    return false;
  }
  if (count < 0) {
    fprintf(stderr, "\nSEG-Y file %s gives %d extended textual headers\n", h->segyfile, count);
    *error = QZ_ERROR_BAD_FORMAT;
    return false;
  }
  return true;
}

// Checks the sample code and moves to the first trace. Code 0 stands for a
// file of header-only traces (the writer leaves it so without a binary
// header).
bool start_traces(int verbose, qz_segyio *h, int *error) {
  const int format = h->fileheader.format;
  if (format != 0 && sample_size(format) == 0) {
    fprintf(stderr, "\nSEG-Y file %s has sample format code %d, which is not read (codes 1-3, 5-12, 15 and 16 are)\n",
            h->segyfile, format);
    *error = QZ_ERROR_BAD_FORMAT;
    return false;
  }
  struct stat st {};
  h->filesize = (fstat(fileno(h->fp), &st) == 0 && S_ISREG(st.st_mode)) ? st.st_size : -1;
  h->position = QZ_SEGY_ASCIIHEADER_LENGTH + QZ_SEGY_FILEHEADER_LENGTH;
  return skip_extended_headers(verbose, h, error);
}

// True when `rest` bytes are a whole number of traces of `nsamps` samples.
bool frames(long long rest, int nsamps, int size) {
  const long long trace = QZ_SEGY_TRACEHEADER_LENGTH + static_cast<long long>(nsamps) * size;
  return rest >= trace && rest % trace == 0;
}

// The sample count of the trace whose header was just read. The trace header
// gives it, unless the binary header's count is to hold: for fixed-length
// files, for a trace header without a count, and where the trace header's
// count does not cut the rest of the file into whole traces while the binary
// header's does.
int trace_nsamps(const qz_segyio *h, int size) {
  const int own = h->traceheader.nsamps;
  const int file = h->fileheader.number_samples;
  if (file == 0 || own == file) return own;
  if (own == 0 || h->fileheader.fixed_length == 1) return file;
  if (h->filesize < 0 || size == 0) return own;
  const long long rest = h->filesize - h->position;
  return !frames(rest, own, size) && frames(rest, file, size) ? file : own;
}

}  // namespace

extern "C" {

int qz_segy_read_init(int verbose, const char *segyfile, void **qzsegyio_ptr, char *asciiheader,
                      qz_segyfileheader *fileheader, int *error) {
  constexpr const char *func = "qz_segy_read_init";
  qz::trace::called(verbose, func);
  *error = QZ_ERROR_NONE;
  if (!new_handle(verbose, segyfile, qzsegyio_ptr, error)) return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  auto *h = static_cast<qz_segyio *>(*qzsegyio_ptr);

  // fopen takes a folder for reading; it is no SEG-Y file.
  struct stat st {};
  errno = 0;
  if (set_name(h, segyfile) && !(stat(h->segyfile, &st) == 0 && S_ISDIR(st.st_mode))) h->fp = fopen(h->segyfile, "rb");
  if (h->fp == nullptr) return open_failed(verbose, func, segyfile, error);
  set_read_ahead(verbose, h);

  int status = QZ_SUCCESS;
  if (fread(h->asciiheader, 1, QZ_SEGY_ASCIIHEADER_LENGTH, h->fp) != QZ_SEGY_ASCIIHEADER_LENGTH) {
    status = QZ_FAILURE;
    *error = QZ_ERROR_READ_EOF;
  } else {
    h->asciiheader_set = 1;
  }
  if (fread(h->buffer, 1, QZ_SEGY_FILEHEADER_LENGTH, h->fp) != QZ_SEGY_FILEHEADER_LENGTH) {
    status = QZ_FAILURE;
    *error = QZ_ERROR_READ_EOF;
  } else {
    h->fileheader_set = 1;
    if (status == QZ_SUCCESS) {
      // Files written on little-endian machines carry every field in that
      // order; the sample format code tells which order this file uses. A
      // code known in neither order is small in its own (and then refused by
      // its right number).
      const auto code = qz::get_be<uint16_t>(h->buffer + 24);
      const auto swapped = qz::get_le<uint16_t>(h->buffer + 24);
      h->little_endian = (!known_format(code) && (known_format(swapped) || swapped < code)) ? 1 : 0;
      decode_fileheader(h->buffer, h->little_endian, h->fileheader);
      if (!start_traces(verbose, h, error)) status = QZ_FAILURE;
    }
  }

  if (asciiheader != nullptr) memcpy(asciiheader, h->asciiheader, QZ_SEGY_ASCIIHEADER_LENGTH);
  if (fileheader != nullptr) *fileheader = h->fileheader;
  return qz::trace::done(verbose, func, status, *error);
}

int qz_segy_write_init(int verbose, const char *segyfile, const char *asciiheader, const qz_segyfileheader *fileheader,
                       void **qzsegyio_ptr, int *error) {
  constexpr const char *func = "qz_segy_write_init";
  qz::trace::called(verbose, func);
  *error = QZ_ERROR_NONE;
  if (!new_handle(verbose, segyfile, qzsegyio_ptr, error)) return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  auto *h = static_cast<qz_segyio *>(*qzsegyio_ptr);
  h->writing = 1;

  errno = 0;
  if (set_name(h, segyfile)) h->fp = fopen(h->segyfile, "wb");
  if (h->fp == nullptr) return open_failed(verbose, func, segyfile, error);

  if (asciiheader != nullptr) memcpy(h->asciiheader, asciiheader, QZ_SEGY_ASCIIHEADER_LENGTH);
  if (fileheader != nullptr) h->fileheader = *fileheader;
  // A binary header is never written ahead of the text header: given alone,
  // it is preceded by the (blank) text header so the file keeps SEG-Y order.
  if (asciiheader != nullptr || fileheader != nullptr) {
    if (!write_asciiheader(h, error)) return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  if (fileheader != nullptr) {
    if (!write_fileheader(verbose, h, error)) return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  return qz::trace::done(verbose, func, QZ_SUCCESS, *error);
}

int qz_segy_read_trace(int verbose, void *qzsegyio_ptr, qz_segytraceheader *traceheader, float **traceptr, int *error) {
  constexpr const char *func = "qz_segy_read_trace";
  qz::trace::called(verbose, func);
  auto *h = static_cast<qz_segyio *>(qzsegyio_ptr);
  *error = QZ_ERROR_NONE;
  if (h == nullptr || h->fp == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  if (!grow_buffer(verbose, h, QZ_SEGY_TRACEHEADER_LENGTH, error))
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  size_t header_bytes = 0;
  const char *header = take(h, QZ_SEGY_TRACEHEADER_LENGTH, &header_bytes);
  if (header_bytes != QZ_SEGY_TRACEHEADER_LENGTH) {
    if (header_bytes > 0)
      qz::trace::cut_short(func, "trace header", std::ftell(h->fp) - static_cast<long>(header_bytes));
    *error = QZ_ERROR_READ_EOF;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  each_trace_field(h->traceheader, Decoder{header, h->little_endian});
  if (h->little_endian) {
    // delay_mils spans the two standard words (lag time B, then delay); keep
    // that word order so the delay reads the same in either byte order.
    h->traceheader.delay_mils = static_cast<int>((static_cast<uint32_t>(qz::get_le<uint16_t>(header + 106)) << 16) |
                                                 qz::get_le<uint16_t>(header + 108));
  }
  // The returned header gives the count actually read.
  const int size = sample_size(h->fileheader.format);
  const int nsamps = trace_nsamps(h, size);
  if (nsamps != h->traceheader.nsamps && h->traceheader.nsamps != 0 && h->nsamps_overruled == 0) {
    h->nsamps_overruled = 1;
    fprintf(stderr, "\nSEG-Y file %s: trace headers give %d samples, the binary header %d; traces are read with %d\n",
            h->segyfile, h->traceheader.nsamps, h->fileheader.number_samples, nsamps);
  }
  h->traceheader.nsamps = static_cast<unsigned short>(nsamps);
  if (nsamps > 0 && size == 0) {
    fprintf(stderr, "\nSEG-Y file %s has no sample format code, but a trace of %d samples\n", h->segyfile, nsamps);
    *error = QZ_ERROR_BAD_FORMAT;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  const int nbytes = nsamps * size;
  if (!grow_buffer(verbose, h, nbytes, error)) return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  if (!grow_trace(verbose, h, nsamps, error)) return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  const char *samples = h->buffer;
  if (nbytes > 0) {
    size_t got = 0;
    samples = take(h, static_cast<size_t>(nbytes), &got);
    if (got != static_cast<size_t>(nbytes)) {
      qz::trace::cut_short(func, "trace", std::ftell(h->fp) - static_cast<long>(got) - QZ_SEGY_TRACEHEADER_LENGTH);
      *error = QZ_ERROR_READ_EOF;
      return qz::trace::done(verbose, func, QZ_FAILURE, *error);
    }
  }
  h->position += QZ_SEGY_TRACEHEADER_LENGTH + nbytes;
  if (nsamps > 0) decode_samples(samples, h->fileheader.format, h->little_endian, nsamps, h->trace);

  if (traceheader != nullptr) *traceheader = h->traceheader;
  if (traceptr != nullptr) *traceptr = h->trace;
  return qz::trace::done(verbose, func, QZ_SUCCESS, *error);
}

int qz_segy_write_trace(int verbose, void *qzsegyio_ptr, const qz_segytraceheader *traceheader, const float *trace,
                        int *error) {
  constexpr const char *func = "qz_segy_write_trace";
  qz::trace::called(verbose, func);
  auto *h = static_cast<qz_segyio *>(qzsegyio_ptr);
  *error = QZ_ERROR_NONE;
  if (h == nullptr || h->fp == nullptr || traceheader == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  if (h->asciiheader_set == 0 && !write_asciiheader(h, error))
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  if (h->fileheader_set == 0 && !write_fileheader(verbose, h, error))
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);

  const int nsamps = traceheader->nsamps;
  if (nsamps > 0 && trace == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  // Samples in a code the writer does not encode would be lost: refused
  // before the trace header goes out.
  if (nsamps > 0 && !writable_format(h->fileheader.format)) {
    fprintf(stderr,
            "\nSEG-Y file %s: samples are not written in sample format code %d (codes 1-3, 5, 6, 8 and 11 are)\n",
            h->segyfile, h->fileheader.format);
    *error = QZ_ERROR_BAD_PARAMETER;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  const int nbytes = nsamps * sample_size(h->fileheader.format);
  const int needed = nbytes > QZ_SEGY_TRACEHEADER_LENGTH ? nbytes : QZ_SEGY_TRACEHEADER_LENGTH;
  if (!grow_buffer(verbose, h, needed, error)) return qz::trace::done(verbose, func, QZ_FAILURE, *error);

  memset(h->buffer, 0, QZ_SEGY_TRACEHEADER_LENGTH);
  each_trace_field(*traceheader, Encoder{h->buffer, h->little_endian});
  if (!write_bytes(h->fp, h->buffer, QZ_SEGY_TRACEHEADER_LENGTH)) {
    *error = QZ_ERROR_WRITE_FAIL;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  if (nbytes > 0) {
    encode_samples(trace, h->fileheader.format, h->little_endian, nsamps, h->buffer);
    if (!write_bytes(h->fp, h->buffer, static_cast<size_t>(nbytes))) {
      *error = QZ_ERROR_WRITE_FAIL;
      return qz::trace::done(verbose, func, QZ_FAILURE, *error);
    }
  }
  return qz::trace::done(verbose, func, QZ_SUCCESS, *error);
}

int qz_segy_close(int verbose, void **qzsegyio_ptr, int *error) {
  constexpr const char *func = "qz_segy_close";
  qz::trace::called(verbose, func);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  auto *h = qzsegyio_ptr != nullptr ? static_cast<qz_segyio *>(*qzsegyio_ptr) : nullptr;
  if (h != nullptr) {
    // A file closed before its first trace is still a SEG-Y file: both
    // headers, and no traces.
    if (h->writing && h->fp != nullptr) {
      if ((h->asciiheader_set == 0 && !write_asciiheader(h, error)) ||
          (h->fileheader_set == 0 && !write_fileheader(verbose, h, error)))
        status = QZ_FAILURE;
    }
    int e = QZ_ERROR_NONE;
    if (h->bufferalloc > 0) qz_freed(verbose, kSource, __LINE__, reinterpret_cast<void **>(&h->buffer), &e);
    if (h->tracealloc > 0) qz_freed(verbose, kSource, __LINE__, reinterpret_cast<void **>(&h->trace), &e);
    h->buffer = nullptr;
    h->trace = nullptr;
    h->bufferalloc = 0;
    h->tracealloc = 0;
    // Closing flushes written traces; a failure there means lost data.
    if (h->fp != nullptr && fclose(h->fp) != 0) {
      status = QZ_FAILURE;
      *error = QZ_ERROR_WRITE_FAIL;
    }
    h->fp = nullptr;
    // The stream used this buffer until fclose.
    if (h->filebuffer != nullptr) qz_freed(verbose, kSource, __LINE__, reinterpret_cast<void **>(&h->filebuffer), &e);
    h->filebuffer = nullptr;
  }
  return qz::trace::done(verbose, func, status, *error);
}

void hilbert(int n, const double *data, double *result) {
  constexpr double pi = 3.141592653589793;
  if (n <= 0) return;
  if (n < 2) {
    for (int i = 0; i < n; i++) result[i] = 0.0;
    return;
  }
  auto x = [&](long j) { return (j >= 0 && j < n) ? data[j] : 0.0; };
  for (int i = 0; i < n; i++) {
    double sum = 0.0;
    for (int k = 1; k < n; k++) {
      sum += 0.5 * ((x(i + k) - x(i - k)) / k + (x(i + k + 1) - x(i - k - 1)) / (k + 1));
    }
    result[i] = -sum / pi;
  }
}

void hilbert2(int n, double *data) {
  constexpr double pi = 3.141592653589793;
  if (n <= 0) return;
  if (n < 2) {
    data[1] = 0.0;
    return;
  }
  auto x = [&](long j) { return (j >= 0 && j < n) ? data[2 * j] : 0.0; };
  for (int i = 0; i < n; i++) {
    double sum = 0.0;
    for (int k = 1; k < n; k++) {
      sum += 0.5 * ((x(i + k) - x(i - k)) / k + (x(i + k + 1) - x(i - k - 1)) / (k + 1));
    }
    data[2 * i + 1] = -sum / pi;
  }
}

}  // extern "C"
