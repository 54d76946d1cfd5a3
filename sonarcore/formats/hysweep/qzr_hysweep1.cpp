// Format 201 driver: HSX text files. Reading gathers lines into records (a
// ping from its RMB line and the RSS, SNR and MSS lines of its ping number),
// feeds navigation and attitude into the descriptor's interpolation lists,
// and gives each ping interpolated navigation, bathymetry from its ranges
// and sidescan regenerated from its raw samples.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sonarcore/formats/hysweep/qzr_hysweep1.h"
#include "sonarcore/formats/hysweep/qzr_hysweep1_lines.hpp"
#include "sonarcore/formats/hysweep/qzsys_hysweep.h"
#include "sonarcore/formats/hysweep/qzsys_hysweep_internal.hpp"
#include "sonarcore/geo/fastmath.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_kept.hpp"
#include "sonarcore/io/qz_read_stream.hpp"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using qz::hsx::Line;
using qz::hsx::Values;
using qz::hysweep::ping_match;

// Saved state of reading in the descriptor.
constexpr int kSaveHeaderRead = 2;     // EOH has been read
constexpr int kSaveLinePending = 4;    // readline_buffer is taken again by the next read
constexpr int kSavePingPending = 5;    // an RMB ping waits for its RSS or SNR line
constexpr int kSaveNoProjection = 12;  // the file's projection could not be made
constexpr int kSaveLookedAhead = 13;   // the first ping has looked ahead for its sidescan
constexpr int kSavePixelSize = 0;      // save_value: sidescan pixel size of the previous ping
constexpr int kSaveSwathWidth = 1;     // save_value: sidescan swath width of the previous ping

// Reading state of one open file beyond the descriptor's saved values.
struct Work {
  // The projection text PROJ could not make for this file, or empty: a file
  // may repeat its EOH line, and each attempt costs PROJ a database search.
  char failed_projection[QZSYS_HYSWEEP_NAME_LENGTH];
};

// Pings without data lines have nothing to check their beam count against.
constexpr int kBeamsWithoutData = 512;
constexpr int kRmbCapabilityMin = 32768;
constexpr double kDtr = M_PI / 180.0;

bool device_ok(int n) {
  return n >= 0 && n < QZSYS_HYSWEEP_DEVICE_MAX;
}

// The most values a data line of `length` characters can hold.
long values_in(size_t length) {
  return static_cast<long>((length + 1) / 2);
}

// Reads one whole line, of any length, into the store's line buffer; false at
// the end of the file or on a read error (error 4) or without memory. With
// `view`, a line the stream holds whole is left there and *view points at
// it (valid until the stream is read again); otherwise *view is the buffer.
bool read_line(int verbose, qz_io_descriptor &d, qzsys_hysweep &s, size_t *length, int *error,
               const char **view = nullptr) {
  constexpr int kFirst = 4096;
  if (s.readline_alloc < kFirst &&
      qz::hysweep::grow_text(verbose, &s.readline_buffer, &s.readline_alloc, kFirst, error) != QZ_SUCCESS)
    return false;
  size_t len = 0;
  size_t consumed = 0;  // bytes of the stream, a NUL's line counted whole
  s.readline_buffer[0] = '\0';
  // An editor's byte-order mark before the first line is no part of it.
  if (d.file_bytes_read == 0 && d.qzfp != nullptr)
    d.file_bytes_read = static_cast<int>(qz::text::skip_stream_byte_order_mark(d.qzfp));
  for (;;) {
    char *at = s.readline_buffer + len;
    const int room = s.readline_alloc - static_cast<int>(len);
    // As fgets reads (a NUL in the line ends what is kept), found in place;
    // lines end as any system ends them ('\n', "\r\n" or a lone '\r').
    const char *text = nullptr;
    size_t taken = 0;
    const size_t n =
        d.qzfp != nullptr ? qz::text::next_text_line(d.qzfp, at, static_cast<size_t>(room), &text, &taken) : 0;
    if (text == nullptr) {
      if (len > 0) break;
      *error = QZ_ERROR_READ_EOF;
      return false;
    }
    consumed += taken;
    // The line ends where the characters taken end, a NUL in it or not; a
    // '\r' that filled the piece may have its '\n' still to come.
    const char last = taken > 0 ? text[taken - 1] : '\0';
    const bool ended = last == '\n' || (last == '\r' && taken + 1 < static_cast<size_t>(room));
    if (view != nullptr && len == 0 && text != at && n > 0 && (ended || std::feof(d.qzfp))) {
      // Parsed where it is: not copied.
      d.file_bytes_read = static_cast<int>(static_cast<unsigned>(d.file_bytes_read) + static_cast<unsigned>(taken));
      *length = n;
      *view = text;
      if (verbose >= 4)
        std::fprintf(stderr, "\ndbg4  Raw line read by SONARCORE function <%s>\ndbg4       line: %.*s\n",
                     "qzr_hysweep1_rd_line", static_cast<int>(n), text);
      return true;
    }
    if (text != at) std::memcpy(at, text, n);
    at[n] = '\0';
    len += n;
    if (ended || std::feof(d.qzfp)) break;
    if (qz::hysweep::grow_text(verbose, &s.readline_buffer, &s.readline_alloc, 2L * s.readline_alloc, error) !=
        QZ_SUCCESS)
      return false;
  }
  d.file_bytes_read = static_cast<int>(static_cast<unsigned>(d.file_bytes_read) + static_cast<unsigned>(consumed));
  *length = len;
  if (view != nullptr) *view = s.readline_buffer;
  if (verbose >= 4)
    std::fprintf(stderr, "\ndbg4  Raw line read by SONARCORE function <%s>\ndbg4       line: %s\n",
                 "qzr_hysweep1_rd_line", s.readline_buffer);
  return true;
}

// The text of a line from its fifth character.
const char *fields_of(const char *line, size_t length) {
  return length >= 4 ? line + 4 : line + length;
}

// Copies text up to its line end, cut to the capacity.
void copy_text(char *to, size_t capacity, const char *from) {
  size_t n = std::strcspn(from, "\r\n");
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// One word (up to white space), cut to the capacity.
bool copy_word(char *to, size_t capacity, const char *from) {
  from += std::strspn(from, " \t");
  size_t n = std::strcspn(from, " \t\r\n");
  if (n == 0) return false;
  if (n > capacity - 1) n = capacity - 1;
  std::memcpy(to, from, n);
  to[n] = '\0';
  return true;
}

// A word of one to eight digits at `word` (eight characters readable) into v.
bool digits_word(const char *word, unsigned length, int &v) {
  const uint64_t t = qz::text::digit_word(word);
  // All `length` characters digits (the blank after them is none).
  if (length - 1 >= 8 || (qz::text::non_digits(t) & (~uint64_t{0} >> (64 - 8 * length))) != 0) return false;
  v = static_cast<int>(qz::text::digits_value(t, length));
  return true;
}

typedef uint32_t Lanes __attribute__((vector_size(32)));

// Values of the leading words of one to four digits of `count` words, each
// at word[i] (four characters readable) of length[i], into out; returns how
// many. Eight at a time in 32-bit lanes, as the sample lines hold them; the
// group with any other word, and the last few, are left to digits_word.
__attribute__((target_clones("avx2", "default"))) int short_digit_words(const char *const *word, const uint32_t *length,
                                                                        int count, int *__restrict out) {
  int k = 0;
  for (; count - k >= 8; k += 8) {
    uint32_t gathered[8];
    for (int j = 0; j < 8; j++) std::memcpy(&gathered[j], word[k + j], sizeof(uint32_t));
    Lanes w, len;
    std::memcpy(&w, gathered, sizeof w);
    std::memcpy(&len, length + k, sizeof len);
    const Lanes t = w ^ 0x30303030u;
    // The characters past the word go out at the top; one to four only.
    const Lanes shift = (32 - 8 * len) & 31;
    const Lanes bad = (((t + 0x76767676u) | t) & (0x80808080u >> shift)) | (len - 1 > 3);
    if ((bad[0] | bad[1] | bad[2] | bad[3] | bad[4] | bad[5] | bad[6] | bad[7]) != 0) break;
    // Pairs of digits in the bytes, then the two pairs.
    const Lanes d = (t << shift) * 10 + ((t << shift) >> 8);
    const Lanes v = (d & 0xFF) * 100 + ((d >> 16) & 0xFF);
    std::memcpy(out + k, &v, sizeof v);
  }
  return k;
}

// The leading words of one to eight digits each ended by one blank, from p,
// as many as n; returns how many, p moved to the word after them. Whole
// numbers: the words are found a batch at a time and then converted.
template <class T>
int blank_separated_digits(const char *&p, const char *end, T *array, int n) {
  if constexpr (!qz::text::kDigitWords) return 0;
  int k = 0;
  if constexpr (std::is_same_v<T, int>) {
    constexpr int kBatch = 256;
    const char *word[kBatch];
    uint32_t length[kBatch];
    for (;;) {
      int got = 0;
      const int most = std::min(kBatch, n - k);
      const char *const next = qz::text::blank_words(p, end, [&](const char *w, unsigned len) {
        if (got == most) return false;
        word[got] = w;
        length[got++] = len;
        return true;
      });
      for (int i = 0; i < got;) {
        i += short_digit_words(word + i, length + i, got - i, array + k + i);
        if (i == got) break;
        if (!digits_word(word[i], length[i], array[k + i])) {
          // Stopped at a word that is none: the general scan takes it.
          p = word[i];
          return k + i;
        }
        i++;
      }
      k += got;
      p = next;
      if (got < most || k == n) return k;
    }
  }
  p = qz::text::blank_words(p, end, [&](const char *word, unsigned length) {
    int v = 0;
    if (k == n || !digits_word(word, length, v)) return false;
    array[k++] = static_cast<T>(v);
    return true;
  });
  return k;
}

// Converts the leading values of a line of whole numbers that are a sign
// and at most nine digits ended by white space, as many as n; returns how
// many, the scan left at the first other word (for the general scanner).
template <class T>
int short_whole_numbers(qz::text::Scan &sc, T *array, int n) {
  const char *p = sc.p;
  const char *const end = sc.end;
  // A line ending in a non-digit (its newline) ends every run of digits
  // before `end`: no bound test per digit.
  if (p >= end || qz::text::is_digit(end[-1])) return 0;
  int k = blank_separated_digits(p, end, array, n);
  for (; k < n; k++) {
    // Mostly one blank between values.
    if (*p == ' ') p++;
    if (p < end && static_cast<unsigned char>(*p) <= ' ') p = qz::text::skip_space(p, end);
    if (p == end) break;
    const char *q = p;
    const bool negative = *q == '-';
    if (*q == '-' || *q == '+') q++;
    const char *const digits = q;
    unsigned value = 0;
    while (qz::text::is_digit(*q)) value = value * 10 + static_cast<unsigned>(*q++ - '0');
    if (q == digits || q - digits > 9 || !qz::text::is_space(*q)) break;
    const int v = static_cast<int>(value);
    array[k] = static_cast<T>(negative ? -v : v);
    p = q;
  }
  sc.p = p;
  return k;
}

enum class Step {
  Next,            // go on with the next line
  Record,          // a record is complete; the store's kind says which
  Unintelligible,  // the line is dropped
  Fail,            // reading ends with *error
};

class Reader {
 public:
  Reader(int verbose, qz_io_descriptor &d, qzsys_hysweep &s, int *error) : v_(verbose), d_(d), s_(s), error_(error) {}

  // One record into the store (qzr_hysweep1_rd_data).
  int read();

 private:
  Step dispatch(std::string_view code, const char *text);
  Step table_line(const Line &line, const char *text, int kind);
  Step rmb(const char *text);
  Step rss(const char *text);
  Step snr(const char *text);
  Step mss(const char *text);
  Step dev(const char *text);
  Step inf(const char *line);
  Step tnd(const char *text);
  Step eoh();
  Step record(int kind, double time);
  Step ping_done();
  bool next_line();
  bool peek_data_line(long needed);
  template <class T>
  bool data_line(T *array, int n, bool whole);
  bool rmb_complete_now();
  bool sidescan_follows();
  bool matching_next(bool rss, bool snr);

  int v_;
  qz_io_descriptor &d_;
  qzsys_hysweep &s_;
  int *error_;
  size_t length_ = 0;
  bool peeked_ = false;  // the next data line is already in the buffer
};

bool Reader::next_line() {
  if (peeked_) {
    peeked_ = false;
    return true;
  }
  return read_line(v_, d_, s_, &length_, error_);
}

// Reads the next data line ahead to check that it can hold `needed` values
// before arrays grow for them; the line stays for the next data_line.
bool Reader::peek_data_line(long needed) {
  if (!read_line(v_, d_, s_, &length_, error_)) return false;
  if (values_in(length_) < needed) {
    d_.save_int[kSaveLinePending] = 1;  // perhaps a record line: not lost
    return false;
  }
  peeked_ = true;
  return true;
}

// The next data line as n values into array; false when it is missing or
// holds fewer values (a line of white space only changes nothing).
template <class T>
bool Reader::data_line(T *array, int n, bool whole) {
  // A data line is never read again: parsed where the stream holds it.
  const char *text = s_.readline_buffer;
  if (peeked_)
    peeked_ = false;
  else if (!read_line(v_, d_, s_, &length_, error_, &text))
    return false;
  qz::text::Scan sc{text, text + length_};
  qz::text::DecimalForm form;
  int k = 0;
  if (whole) k = short_whole_numbers(sc, array, n);
  for (; k < n; k++) {
    bool ok = false;
    if (whole) {
      int value = 0;
      ok = sc.i(value);
      if (ok) array[k] = static_cast<T>(value);
    } else {
      double value = 0;
      // A plain decimal ended by white space leaves no rest of its word.
      if (const char *q = qz::text::blank_decimal(sc.p, sc.end, value, form)) {
        array[k] = static_cast<T>(value);
        sc.p = q;
        continue;
      }
      ok = sc.d(value);
      if (ok) array[k] = static_cast<T>(value);
    }
    if (!ok) return k == 0 && sc.at_end();
    // What a scanner left of a token (a fraction after an integer) is not
    // a value of its own.
    sc.skip_word();
  }
  return true;
}

Step Reader::record(int kind, double time) {
  s_.kind = kind;
  if (kind != QZ_DATA_HEADER && kind != QZ_DATA_COMMENT) {
    s_.time_d = s_.TND_survey_time_d + time;
    qz_get_date(v_, s_.time_d, s_.time_i);
  }
  return Step::Record;
}

Step Reader::ping_done() {
  d_.save_int[kSavePingPending] = 0;
  return record(QZ_DATA_DATA, s_.RMB_time);
}

Step Reader::table_line(const Line &line, const char *text, int kind) {
  Values v;
  const int n = qz::hsx::parse_fields(line, text, v);
  if (n < line.required) return Step::Unintelligible;
  if (line.device_checked && !device_ok(v.v[0].i)) return Step::Unintelligible;
  if (line.target == qz::hsx::Target::Offset && s_.devices[v.v[0].i].num_offsets >= QZSYS_HYSWEEP_OFFSET_MAX)
    return Step::Unintelligible;
  // Without the file's projection an easting would be handed out as a
  // longitude: such positions are dropped.
  if (kind == QZ_DATA_NAV && d_.save_int[kSaveNoProjection] != 0) return Step::Unintelligible;
  qz::hsx::assign(line, v, n, s_);
  double time = 0;
  switch (kind) {
    case 0:
      return Step::Next;
    case QZ_DATA_NAV:
      time = s_.POS_time;
      if (!s_.devices[s_.POS_device_number].DV2_enabled) kind = QZ_DATA_NAV1;
      break;
    case QZ_DATA_ATTITUDE:
      time = s_.HCP_time;
      break;
    case QZ_DATA_HEADING:
      time = s_.GYR_time;
      break;
    case QZ_DATA_SONARDEPTH:
      time = s_.DFT_time;
      break;
    case QZ_DATA_ALTITUDE:
      time = s_.EC1_time;
      break;
    case QZ_DATA_TIDE:
      time = s_.TID_time;
      break;
    default:
      break;
  }
  return record(kind, time);
}

// True when the next line is an RSS or SNR line (as `codes` allow) of the
// ping held in the store; the line is left to be read again. A ping whose
// RSS or SNR data have not been seen yet in the file waits for such a line,
// so the first ping keeps its sidescan whatever the line order.
bool Reader::matching_next(bool rss, bool snr) {
  if (!read_line(v_, d_, s_, &length_, error_)) {
    if (*error_ == QZ_ERROR_READ_EOF) *error_ = QZ_ERROR_NONE;  // met again by the next read
    return false;
  }
  d_.save_int[kSaveLinePending] = 1;
  const std::string_view code(s_.readline_buffer, std::min<size_t>(length_, 3));
  const bool wanted = (rss && code == "RSS") || (snr && code == "SNR");
  if (!wanted) return false;
  const Line &line = *qz::hsx::find_line(code);
  Values v;
  const int n = qz::hsx::parse_fields(line, fields_of(s_.readline_buffer, length_), v);
  const int index = code == "RSS" ? 6 : 2;  // its ping number
  return n > index && ping_match(v.v[index].i, s_.RMB_ping_number);
}

// True when an RSS or SNR line of the ping held in the store follows before
// the next RMB line, other lines between. Looks on a seekable stream and
// goes back; a stream that cannot seek says no.
bool Reader::sidescan_follows() {
  std::FILE *fp = d_.qzfp;
  const long at = fp != nullptr ? std::ftell(fp) : -1;
  if (at < 0) return false;
  bool found = false;
  std::string head;  // the line's first characters: the code and the leading fields
  for (int c = 0; c != EOF;) {
    head.clear();
    while ((c = std::getc(fp)) != EOF && c != '\n')
      if (head.size() < 256) head.push_back(static_cast<char>(c));
    // Ended before the code is viewed: the push may move the text.
    head.push_back('\0');
    const std::string_view code(head.data(), std::min<size_t>(head.size() - 1, 3));
    if (code == "RMB") break;
    if (code != "RSS" && code != "SNR") continue;
    Values v;
    const int n = qz::hsx::parse_fields(*qz::hsx::find_line(code), fields_of(head.data(), head.size() - 1), v);
    const int index = code == "RSS" ? 6 : 2;  // its ping number
    if (n > index && ping_match(v.v[index].i, s_.RMB_ping_number)) {
      found = true;
      break;
    }
  }
  std::clearerr(fp);
  if (std::fseek(fp, at, SEEK_SET) != 0) return false;
  return found;
}

bool Reader::rmb_complete_now() {
  const bool snr = s_.SNR_ping_number <= 0 || ping_match(s_.SNR_ping_number, s_.RMB_ping_number);
  const bool rss = s_.RSS_ping_number <= 0 || ping_match(s_.RSS_ping_number, s_.RMB_ping_number);
  if (!snr || !rss) return false;
  if (s_.SNR_ping_number > 0 && s_.RSS_ping_number > 0) return true;
  // The file's first ping: its RSS or SNR line may come after other lines.
  if (s_.SNR_ping_number <= 0 && s_.RSS_ping_number <= 0 && d_.save_int[kSaveLookedAhead] == 0) {
    d_.save_int[kSaveLookedAhead] = 1;
    if (sidescan_follows()) return false;
  }
  return !matching_next(s_.RSS_ping_number <= 0, s_.SNR_ping_number <= 0);
}

Step Reader::rmb(const char *text) {
  const Line &line = *qz::hsx::find_line("RMB");
  Values v;
  if (qz::hsx::parse_fields(line, text, v) < line.required || !device_ok(v.v[0].i) ||
      s_.devices[v.v[0].i].DEV_device_capability < kRmbCapabilityMin)
    return Step::Unintelligible;
  const int bits = v.v[4].i;
  const int nbeams = v.v[5].i;
  if (nbeams < 0) return Step::Unintelligible;
  if (nbeams > s_.RMB_num_beams_alloc) {
    // The count must fit its data lines before anything grows for it.
    if ((bits & 0x3fff) == 0 ? nbeams > kBeamsWithoutData : !peek_data_line(nbeams))
      return *error_ == QZ_ERROR_NONE || *error_ == QZ_ERROR_READ_EOF ? Step::Unintelligible : Step::Fail;
    if (qz::hysweep::grow_beams(v_, s_, nbeams, error_) != QZ_SUCCESS) return Step::Fail;
  }
  qz::hsx::assign(line, v, line.nfields, s_);
  for (const auto &a : qz::hysweep::kBeamArrays) {
    if ((bits & a.bit) == 0) continue;
    const bool ok = a.real != nullptr ? data_line(s_.*a.real, nbeams, false) : data_line(s_.*a.whole, nbeams, true);
    if (!ok) {
      peeked_ = false;
      return *error_ == QZ_ERROR_NONE || *error_ == QZ_ERROR_READ_EOF ? Step::Unintelligible : Step::Fail;
    }
  }
  if (nbeams > d_.beams_bath_max) d_.beams_bath_max = nbeams;
  if (nbeams > d_.beams_amp_max) d_.beams_amp_max = nbeams;
  if (rmb_complete_now()) return ping_done();
  d_.save_int[kSavePingPending] = 1;
  return Step::Next;
}

Step Reader::rss(const char *text) {
  const Line &line = *qz::hsx::find_line("RSS");
  Values v;
  const int n = qz::hsx::parse_fields(line, text, v);
  if (n < 10 || n == 11) {
    s_.RSS_port_num_samples = s_.RSS_starboard_num_samples = 0;
    return Step::Unintelligible;
  }
  const int port = v.v[3].i, starboard = v.v[4].i;
  if (!device_ok(v.v[0].i) || port < 0 || starboard < 0) return Step::Unintelligible;
  // Port samples, then starboard; each count checked against its line first.
  struct Side {
    int count;
    int *qzsys_hysweep::*array;
    int qzsys_hysweep::*alloc;
  };
  const Side sides[] = {{port, &qzsys_hysweep::RSS_port, &qzsys_hysweep::RSS_port_num_samples_alloc},
                        {starboard, &qzsys_hysweep::RSS_starboard, &qzsys_hysweep::RSS_starboard_num_samples_alloc}};
  for (const Side &side : sides) {
    if (side.count > s_.*side.alloc) {
      if (!peek_data_line(side.count))
        return *error_ == QZ_ERROR_NONE || *error_ == QZ_ERROR_READ_EOF ? Step::Unintelligible : Step::Fail;
      if (qz::hysweep::grow_ints(v_, &(s_.*side.array), &(s_.*side.alloc), side.count, error_) != QZ_SUCCESS) {
        s_.RSS_port_num_samples = std::min(s_.RSS_port_num_samples, s_.RSS_port_num_samples_alloc);
        s_.RSS_starboard_num_samples = std::min(s_.RSS_starboard_num_samples, s_.RSS_starboard_num_samples_alloc);
        return Step::Fail;
      }
    }
    if (!data_line(s_.*side.array, side.count, true)) {
      peeked_ = false;
      return *error_ == QZ_ERROR_NONE || *error_ == QZ_ERROR_READ_EOF ? Step::Unintelligible : Step::Fail;
    }
  }
  if (n < 13) v.v[12].i = 0;
  if (n < 12) v.v[11].i = v.v[10].i = 0;
  qz::hsx::assign(line, v, line.nfields, s_);
  const bool snr = s_.SNR_ping_number <= 0 || ping_match(s_.SNR_ping_number, s_.RMB_ping_number);
  if (d_.save_int[kSavePingPending] != 0 && ping_match(s_.RSS_ping_number, s_.RMB_ping_number) && snr &&
      !(s_.SNR_ping_number <= 0 && matching_next(false, true)))
    return ping_done();
  return Step::Next;
}

Step Reader::snr(const char *text) {
  const Line &line = *qz::hsx::find_line("SNR");
  Values v;
  const int n = qz::hsx::parse_fields(line, text, v);
  if (n < line.required || !device_ok(v.v[0].i)) return Step::Unintelligible;
  const int count = v.v[4].i;
  if (count < 0 || count > QZSYS_HYSWEEP_SNR_MAX) return Step::Unintelligible;
  // Exactly the announced settings: skip the five fields, read the rest.
  const char *p = text;
  for (int k = 0; k < 5; k++) {
    p += std::strspn(p, " \t");
    p += std::strcspn(p, " \t\r\n");
  }
  double settings[QZSYS_HYSWEEP_SNR_MAX];
  int got = 0;
  double extra = 0;
  while (got < count && qz::hsx::scan_dec(p, settings[got])) {
    p += std::strcspn(p, " \t\r\n");
    got++;
  }
  if (got != count || qz::hsx::scan_dec(p, extra)) return Step::Unintelligible;
  qz::hsx::assign(line, v, n, s_);
  std::copy(settings, settings + count, s_.SNR_settings);
  const bool rss = s_.RSS_ping_number <= 0 || ping_match(s_.RSS_ping_number, s_.RMB_ping_number);
  if (d_.save_int[kSavePingPending] != 0 && ping_match(s_.SNR_ping_number, s_.RMB_ping_number) && rss &&
      !(s_.RSS_ping_number <= 0 && matching_next(true, false)))
    return ping_done();
  return Step::Next;
}

Step Reader::mss(const char *text) {
  const Line &line = *qz::hsx::find_line("MSS");
  Values v;
  if (qz::hsx::parse_fields(line, text, v) < line.required || !device_ok(v.v[0].i)) return Step::Unintelligible;
  const int npixels = v.v[3].i;
  if (npixels < 0 || npixels > QZSYS_HYSWEEP_MSS_MAX) return Step::Unintelligible;
  double values[QZSYS_HYSWEEP_MSS_MAX], along[QZSYS_HYSWEEP_MSS_MAX];
  std::copy(s_.MSS_ss, s_.MSS_ss + npixels, values);
  std::copy(s_.MSS_ss_along, s_.MSS_ss_along + npixels, along);
  if (!data_line(values, npixels, false) || !data_line(along, npixels, false))
    return *error_ == QZ_ERROR_NONE || *error_ == QZ_ERROR_READ_EOF ? Step::Unintelligible : Step::Fail;
  qz::hsx::assign(line, v, line.nfields, s_);
  std::copy(values, values + npixels, s_.MSS_ss);
  std::copy(along, along + npixels, s_.MSS_ss_along);
  for (int j = 0; j < npixels; j++) s_.MSS_ss_across[j] = (j - npixels / 2) * s_.MSS_pixel_size;
  return Step::Next;
}

Step Reader::dev(const char *text) {
  const char *p = text;
  int number = 0, capability = 0;
  if (!qz::hsx::scan_int(p, number) || !qz::hsx::scan_int(p, capability) || !device_ok(number) ||
      s_.num_devices >= QZSYS_HYSWEEP_DEVICE_MAX)
    return Step::Unintelligible;
  qzsys_hysweep_device &device = s_.devices[number];
  device.DEV_device_number = number;
  device.DEV_device_capability = capability;
  device.DEV_device_name[0] = '\0';
  if (const char *open = std::strchr(p, '"'); open != nullptr) {
    const char *name = open + 1;
    const char *close = std::strchr(name, '"');
    size_t len = close != nullptr ? static_cast<size_t>(close - name) : std::strcspn(name, "\r\n");
    len = std::min(len, sizeof(device.DEV_device_name) - 1);
    std::memcpy(device.DEV_device_name, name, len);
    device.DEV_device_name[len] = '\0';
  }
  s_.num_devices++;
  return Step::Next;
}

Step Reader::inf(const char *line) {
  char *strings[4] = {s_.INF_surveyor, s_.INF_boat, s_.INF_project, s_.INF_area};
  constexpr size_t kCap = sizeof(s_.INF_surveyor);
  const char *numbers = nullptr;
  constexpr std::string_view kAllEmpty = "INF \"\" \"\" \"\" \"\" ";
  if (std::strncmp(line, kAllEmpty.data(), kAllEmpty.size()) == 0) {
    for (char *str : strings) str[0] = '\0';
    numbers = line + kAllEmpty.size();
  } else {
    // The text from the fifth character split at double quotes, empty
    // pieces skipped. A piece starting with a space is the separator that
    // stands for an empty string; a string is followed by its separator,
    // except the fourth, which is followed by the numbers.
    const char *p = line + std::min<size_t>(std::strlen(line), 4);
    auto next_piece = [&p]() -> std::string_view {
      while (*p == '"') p++;
      const char *start = p;
      while (*p != '\0' && *p != '"') p++;
      return {start, static_cast<size_t>(p - start)};
    };
    numbers = nullptr;
    for (int k = 0; k < 4; k++) {
      const std::string_view piece = next_piece();
      if (piece.empty() || piece.front() == ' ') {
        strings[k][0] = '\0';
        // Empty last strings: this piece is not a separator but the numbers.
        if (piece.find_first_not_of(" \t\r\n") != std::string_view::npos && numbers == nullptr) numbers = piece.data();
        continue;
      }
      const size_t n = std::min(piece.size(), kCap - 1);
      std::memcpy(strings[k], piece.data(), n);
      strings[k][n] = '\0';
      if (k < 3) next_piece();
    }
    if (numbers == nullptr) {
      while (*p == '"') p++;
      numbers = p;
    }
  }
  double values[3] = {0, 0, 0};
  int got = 0;
  const char *q = numbers;
  while (got < 3 && qz::hsx::scan_dec(q, values[got])) got++;
  s_.INF_tide_correction = got >= 1 ? values[0] : 0.0;
  s_.INF_draft_correction = got >= 2 ? values[1] : 0.0;
  s_.INF_sound_velocity = got >= 3 ? values[2] : 1500.0;
  return got < 3 ? Step::Unintelligible : Step::Next;
}

Step Reader::tnd(const char *text) {
  // "%d:%d:%d %d/%d/%d", but a number past the range of int does not read
  // (%d wrapped it into another date).
  int hour = 0, minute = 0, second = 0, month = 0, day = 0, year = 0;
  qz::text::Scan sc{text, text + std::strlen(text)};
  if (!(sc.i(hour) && sc.lit(':') && sc.i(minute) && sc.lit(':') && sc.i(second) && sc.i(month) && sc.lit('/') &&
        sc.i(day) && sc.lit('/') && sc.i(year)))
    return Step::Unintelligible;
  const int t[7] = {year, month, day, hour, minute, second, 0};
  std::copy(t, t + 7, s_.TND_survey_time_i);
  const int midnight[7] = {year, month, day, 0, 0, 0, 0};
  qz_get_time(v_, midnight, &s_.TND_survey_time_d);
  return Step::Next;
}

Step Reader::eoh() {
  d_.save_int[kSaveHeaderRead] = 1;
  if (d_.projection_active) {
    copy_text(s_.PRJ_proj4_command, sizeof(s_.PRJ_proj4_command), d_.projection_id);
    return record(QZ_DATA_HEADER, 0);
  }
  if (s_.PRJ_proj4_command[0] == '\0') std::strcpy(s_.PRJ_proj4_command, "UTM01N");
  int e = QZ_ERROR_NONE;
  Work *work = static_cast<Work *>(d_.work_area);
  const bool failed_before = work != nullptr && std::strcmp(work->failed_projection, s_.PRJ_proj4_command) == 0;
  if (failed_before || qz_proj_init(v_, s_.PRJ_proj4_command, &d_.pjptr, &e) != QZ_SUCCESS) {
    if (work != nullptr) std::strcpy(work->failed_projection, s_.PRJ_proj4_command);
    // Positions of this file cannot be converted: the header fails, and no
    // position is handed out later as if it were geographic.
    d_.pjptr = nullptr;
    d_.save_int[kSaveNoProjection] = 1;
    std::fprintf(stderr, "\nUnable to initialize projection %s of the HSX file %s\n", s_.PRJ_proj4_command, d_.file);
    s_.kind = QZ_DATA_HEADER;
    *error_ = QZ_ERROR_BAD_PROJECTION;
    return Step::Fail;
  }
  copy_text(d_.projection_id, sizeof(d_.projection_id), s_.PRJ_proj4_command);
  d_.projection_active = 1;
  return record(QZ_DATA_HEADER, 0);
}

Step Reader::dispatch(std::string_view code, const char *text) {
  if (code == "RMB") return rmb(text);
  if (code == "RSS") return rss(text);
  if (code == "SNR") return snr(text);
  if (code == "MSS") return mss(text);
  if (code == "POS") return table_line(*qz::hsx::find_line(code), text, QZ_DATA_NAV);
  if (code == "HCP") return table_line(*qz::hsx::find_line(code), text, QZ_DATA_ATTITUDE);
  if (code == "GYR") return table_line(*qz::hsx::find_line(code), text, QZ_DATA_HEADING);
  if (code == "DFT") return table_line(*qz::hsx::find_line(code), text, QZ_DATA_SONARDEPTH);
  if (code == "EC1") return table_line(*qz::hsx::find_line(code), text, QZ_DATA_ALTITUDE);
  if (code == "TID") return table_line(*qz::hsx::find_line(code), text, QZ_DATA_TIDE);
  if (code == "COM") {
    copy_text(s_.COM_comment, sizeof(s_.COM_comment), text);
    return record(QZ_DATA_COMMENT, 0);
  }
  if (code == "EOH") return eoh();
  if (code == "DEV") return dev(text);
  if (code == "INF") return inf(s_.readline_buffer);
  if (code == "TND") return tnd(text);
  if (code == "FTP") {
    if (std::strcspn(text, "\r\n") == 0) return Step::Unintelligible;
    copy_text(s_.FTP_record, sizeof(s_.FTP_record), text);
    return Step::Next;
  }
  if (code == "VER") return copy_word(s_.VER_version, sizeof(s_.VER_version), text) ? Step::Next : Step::Unintelligible;
  if (code == "PRJ") {
    if (s_.PRJ_proj4_command[0] != '\0') return Step::Next;  // the first one stands
    return copy_word(s_.PRJ_proj4_command, sizeof(s_.PRJ_proj4_command), text) ? Step::Next : Step::Unintelligible;
  }
  if (code == "PRI") {
    const char *p = text;
    int n = 0;
    if (!qz::hsx::scan_int(p, n) || !device_ok(n)) return Step::Unintelligible;
    s_.primary_nav_device = n;
    s_.devices[n].primary_nav = 1;
    return Step::Next;
  }
  if (const Line *line = qz::hsx::find_line(code); line != nullptr) return table_line(*line, text, 0);
  return Step::Next;  // ignored and unknown codes
}

int Reader::read() {
  d_.file_record_pos = d_.file_bytes_read;
  *error_ = QZ_ERROR_NONE;
  for (;;) {
    if (d_.save_int[kSaveLinePending] != 0) {
      d_.save_int[kSaveLinePending] = 0;
      length_ = std::strlen(s_.readline_buffer);
    } else if (!next_line()) {
      // A ping still waiting for its RSS or SNR line is returned first.
      if (*error_ == QZ_ERROR_READ_EOF && d_.save_int[kSavePingPending] != 0) {
        *error_ = QZ_ERROR_NONE;
        ping_done();
        return QZ_SUCCESS;
      }
      return QZ_FAILURE;
    }
    const char *line = s_.readline_buffer;
    const std::string_view code(line, std::min<size_t>(length_, 3));
    const char *text = fields_of(line, length_);
    Step step;
    if (d_.save_int[kSavePingPending] != 0 && code == "RMB") {
      // The next ping's RMB line completes the pending ping and is read again.
      const Line &rmb = *qz::hsx::find_line("RMB");
      Values v;
      if (qz::hsx::parse_fields(rmb, text, v) >= rmb.required && device_ok(v.v[0].i) &&
          s_.devices[v.v[0].i].DEV_device_capability >= kRmbCapabilityMin) {
        d_.save_int[kSaveLinePending] = 1;
        ping_done();
        return QZ_SUCCESS;
      }
      continue;
    }
    step = dispatch(code, text);
    switch (step) {
      case Step::Next:
        continue;
      case Step::Unintelligible:
        *error_ = QZ_ERROR_NONE;
        continue;
      case Step::Record:
        return QZ_SUCCESS;
      case Step::Fail:
        return QZ_FAILURE;
    }
  }
}

// Takeoff angle and azimuth of a beam's pitch and roll, as
// qz_rollpitch_to_takeoff gives them; the pitch is mostly the same for every
// beam of a ping, so its sine and cosine are kept while its bits are. Also
// the beam's unit direction (across, along, down), which the angles give
// back through sines and cosines: distances and depths take it directly.
class Takeoff {
 public:
  struct Direction {
    double across, along, down;
    double sin_theta;  // the horizontal part
    bool library;      // the angles only from the library's arc functions
  };

  Direction direction(double pitch, double roll) {
    double sp = 0.0, cp = 0.0;
    this->pitch(pitch, sp, cp);
    Direction d = turn(sp, cp, std::sin(roll * kDtr), std::cos(roll * kDtr));
    if (d.library) d.sin_theta = std::fabs(std::sin(std::acos(d.down)));
    return d;
  }

  // The sine and cosine of a pitch in degrees, kept while its bits are.
  void pitch(double pitch, double &sp, double &cp) {
    const SinCos &k = pitch_.at(pitch, [](double p) { return SinCos{std::sin(p * kDtr), std::cos(p * kDtr)}; });
    sp = k.sin;
    cp = k.cos;
  }

  // The direction of a beam from the sines and cosines of its pitch and
  // roll: sin t as sqrt(1 - c^2), `library` where the test in
  // library_angles could tell that from the library's own (and for NaN),
  // which the caller then takes. Branch-free, for loops over the beams.
  static Direction turn(double sp, double cp, double sr, double cr) {
    const double c = std::clamp(cp * sr, -1.0, 1.0);
    const double st = std::sqrt((1.0 - c) * (1.0 + c));
    return {cr, sp * sr, c, st, !(std::fabs(st - 1.0e-5) > 1.0e-8)};
  }

  static void library_angles(const Direction &d, double &theta, double &phi) {
    theta = std::acos(d.down) * kRtd;
    phi = d.sin_theta < 1.0e-5 ? 0.0 : std::atan2(d.along, d.across) * kRtd;
  }

  Direction operator()(double pitch, double roll, double &theta, double &phi) {
    const Direction d = direction(pitch, roll);
    library_angles(d, theta, phi);
    return d;
  }

 private:
  static constexpr double kRtd = 180.0 / M_PI;
  struct SinCos {
    double sin, cos;
  };
  qz::KeptByBits<SinCos> pitch_;
};

constexpr int kAngleChunk = 64;
struct ArcInputs {
  double sin_theta[kAngleChunk], down[kAngleChunk], along[kAngleChunk], across[kAngleChunk];
};

// The sines and cosines of m beams' pitches and rolls, each beam's as one
// row of four.
struct Turns {
  double sp[kAngleChunk], cp[kAngleChunk], sr[kAngleChunk], cr[kAngleChunk];
};

// Directions of m beams (Takeoff::turn), several at a time; `library`
// marks those whose horizontal part the caller takes from the library (a
// word, not a byte, beside the doubles: so the loop goes in vectors).
__attribute__((target_clones("avx2", "default"))) void beam_directions(const Turns &in, int m, ArcInputs &out,
                                                                       int64_t *__restrict library) {
  for (int k = 0; k < m; k++) {
    const Takeoff::Direction d = Takeoff::turn(in.sp[k], in.cp[k], in.sr[k], in.cr[k]);
    out.sin_theta[k] = d.sin_theta;
    out.down[k] = d.down;
    out.along[k] = d.along;
    out.across[k] = d.across;
    library[k] = d.library;
  }
}

// Takeoff angles and azimuths of m beams from their directions: the two
// arc functions as one inline pair, branch-free so that the beams go
// several at a time.
__attribute__((target_clones("avx2", "default"))) void arc_angles(const ArcInputs &in, int m,
                                                                 double *__restrict theta, double *__restrict phi) {
  for (int k = 0; k < m; k++) {
    double t = 0.0, a = 0.0;
    qz::geo::atan2_deg_pair(in.sin_theta[k], in.down[k], in.along[k], in.across[k], t, a);
    theta[k] = t;
    phi[k] = in.sin_theta[k] < 1.0e-5 ? 0.0 : a;
  }
}

constexpr double kDirectRangeMax = 1.0e6;

// A beam's across and along distances and depth below the transducer from
// its takeoff angle and azimuth in degrees.
struct BeamPosition {
  double across, along, down;
};
BeamPosition from_angles(double range, double takeoff, double azimuth) {
  const double theta = takeoff * kDtr;
  const double phi = (90.0 - azimuth) * kDtr;
  const double st = std::sin(theta);
  return {range * st * std::cos(phi), range * st * std::sin(phi), range * std::cos(theta)};
}

// Bathymetry from ranges and beam angles, filling only what the file left
// out (the bits of RMB_beam_data_available say what is there).
void bathymetry_from_ranges(qzsys_hysweep &s) {
  const int n = s.RMB_num_beams_alloc >= s.RMB_num_beams ? s.RMB_num_beams : 0;
  if (n <= 0) return;
  int b = s.RMB_beam_data_available;
  const qzsys_hysweep_device &device = s.devices[device_ok(s.RMB_device_number) ? s.RMB_device_number : 0];
  const int mount = device.MBI_sonar_flags;
  const double below = s.RMB_interp_sonardepth + s.RMB_interp_heave;
  auto depths = [&](const double *range) {
    if ((b & 0x38) == 0x38) return;
    for (int i = 0; i < n; i++) {
      const BeamPosition p = from_angles(range[i], s.RMB_takeoff_angle[i], s.RMB_azimuth_angle[i]);
      s.RMB_acrosstrack[i] = p.across;
      s.RMB_alongtrack[i] = p.along;
      s.RMB_depth[i] = p.down + below;
    }
    b |= 0x38;
  };
  if (b & QZSYS_HYSWEEP_BEAM_RANGE) {
    if (s.RMB_sonar_type == 1 || s.RMB_sonar_type == 2) {
      if (!(b & QZSYS_HYSWEEP_BEAM_ROLL))
        for (int i = 0; i < n; i++) s.RMB_roll_angle[i] = device.MBI_first_beam_angle + i * device.MBI_angle_increment;
      if (!(b & QZSYS_HYSWEEP_BEAM_PITCH)) std::fill(s.RMB_pitch_angle, s.RMB_pitch_angle + n, 0.0);
      b |= QZSYS_HYSWEEP_BEAM_ROLL | QZSYS_HYSWEEP_BEAM_PITCH;
    }
    if ((b & 0x300) != 0x300) {
      const double add_pitch = (mount & 0x2) ? 0.0 : s.RMB_interp_pitch;
      const double add_roll = (mount & 0x1) ? 0.0 : s.RMB_interp_roll;
      // Positions too, when the file has none, from the beam's direction;
      // a beam near the vertical, where the angles are less exact, or of an
      // absurd range as from the angles, which they match to 1e-10 m then.
      const bool positions = (b & 0x38) != 0x38;
      Takeoff takeoff;
      Turns turns;
      ArcInputs arcs;
      int64_t library[kAngleChunk];
      double thetas[kAngleChunk], azimuths[kAngleChunk];
      for (int i0 = 0; i0 < n; i0 += kAngleChunk) {
        const int m = std::min(kAngleChunk, n - i0);
        for (int k = 0; k < m; k++) {
          const int i = i0 + k;
          takeoff.pitch(s.RMB_pitch_angle[i] + add_pitch, turns.sp[k], turns.cp[k]);
          const double roll = s.RMB_roll_angle[i] + 90.0 + add_roll;
          turns.sr[k] = std::sin(roll * kDtr);
          turns.cr[k] = std::cos(roll * kDtr);
        }
        beam_directions(turns, m, arcs, library);
        for (int k = 0; k < m; k++)
          if (library[k]) arcs.sin_theta[k] = std::fabs(std::sin(std::acos(arcs.down[k])));
        arc_angles(arcs, m, thetas, azimuths);
        for (int k = 0; k < m; k++) {
          const int i = i0 + k;
          const Takeoff::Direction dir{arcs.across[k], arcs.along[k], arcs.down[k], arcs.sin_theta[k], library[k] != 0};
          if (dir.library) Takeoff::library_angles(dir, thetas[k], azimuths[k]);
          const double theta = thetas[k], azimuth = azimuths[k];
          s.RMB_takeoff_angle[i] = theta;
          s.RMB_azimuth_angle[i] = 90.0 - azimuth;
          if (!positions) continue;
          const double r = s.RMB_beam_range[i];
          const BeamPosition p = dir.sin_theta >= 1.0e-3 && std::fabs(r) <= kDirectRangeMax
                                     ? BeamPosition{r * dir.across, r * dir.along, r * dir.down}
                                     : from_angles(r, theta, 90.0 - azimuth);
          s.RMB_acrosstrack[i] = p.across;
          s.RMB_alongtrack[i] = p.along;
          s.RMB_depth[i] = p.down + below;
        }
      }
      if (positions) b |= 0x38;
      b |= 0x300;
    }
    depths(s.RMB_beam_range);
    if (!(b & QZSYS_HYSWEEP_BEAM_FLAG)) {
      std::fill(s.RMB_flag, s.RMB_flag + n, 0);
      b |= QZSYS_HYSWEEP_BEAM_FLAG;
      if ((b & QZSYS_HYSWEEP_BEAM_QUALITY) && std::strncmp(device.DEV_device_name, "Reson Seabat 8", 14) == 0)
        for (int i = 0; i < n; i++)
          if (s.RMB_quality[i] < 2) s.RMB_flag[i] = QZ_FLAG_FLAG | QZ_FLAG_SONAR;
      for (int i = 0; i < n; i++)
        if (s.RMB_beam_range[i] <= 0.0) s.RMB_flag[i] = QZ_FLAG_FLAG | QZ_FLAG_SONAR;
    }
  }
  if (b & QZSYS_HYSWEEP_BEAM_MULTIRANGE) {
    if (!(b & QZSYS_HYSWEEP_BEAM_ROLL)) {
      std::fill(s.RMB_roll_angle, s.RMB_roll_angle + n, 0.0);
      b |= QZSYS_HYSWEEP_BEAM_ROLL;
    }
    if (!(mount & 0x1))
      for (int i = 0; i < n; i++) s.RMB_roll_angle[i] -= s.RMB_interp_roll;
    if (!(b & QZSYS_HYSWEEP_BEAM_PITCH)) {
      std::fill(s.RMB_pitch_angle, s.RMB_pitch_angle + n, (mount & 0x2) ? 0.0 : s.RMB_interp_pitch);
      b |= QZSYS_HYSWEEP_BEAM_PITCH;
    }
    if ((b & 0x300) != 0x300) {
      Takeoff takeoff;
      for (int i = 0; i < n; i++) {
        double theta = 0, azimuth = 0;
        takeoff(s.RMB_pitch_angle[i], 90.0 - s.RMB_roll_angle[i], theta, azimuth);
        s.RMB_takeoff_angle[i] = theta;
        s.RMB_azimuth_angle[i] = 90.0 - azimuth;
      }
      b |= 0x300;
    }
    depths(s.RMB_multi_range);
    if (!(b & QZSYS_HYSWEEP_BEAM_FLAG)) {
      std::fill(s.RMB_flag, s.RMB_flag + n, 0);
      b |= QZSYS_HYSWEEP_BEAM_FLAG;
    }
  }
  s.RMB_beam_data_available = b;
}

// What a record read feeds the lists and, for a ping, what it gets from them.
int process(int verbose, qz_io_descriptor &d, qzsys_hysweep &s, int *error) {
  int e = 0;
  const auto enabled = [&](int device) { return device_ok(device) && s.devices[device].DV2_enabled != 0; };
  // A sample the lists cannot keep fails the record: later pings would be
  // placed without it.
  int added = QZ_SUCCESS;
  switch (s.kind) {
    case QZ_DATA_NAV:
    case QZ_DATA_NAV1:
    case QZ_DATA_NAV2:
      if (enabled(s.POS_device_number)) {
        double lon = s.POS_x, lat = s.POS_y;
        if (d.projection_active && d.pjptr != nullptr)
          qz_proj_inverse(verbose, d.pjptr, s.POS_x, s.POS_y, &lon, &lat, &e);
        added = qz_navint_add(verbose, &d, s.time_d, lon, lat, error);
      }
      break;
    case QZ_DATA_ATTITUDE:
      if (enabled(s.HCP_device_number))
        added = qz_attint_add(verbose, &d, s.time_d, s.HCP_heave, -s.HCP_roll, s.HCP_pitch, error);
      break;
    case QZ_DATA_HEADING:
      if (enabled(s.GYR_device_number)) added = qz_hedint_add(verbose, &d, s.time_d, s.GYR_heading, error);
      break;
    case QZ_DATA_SONARDEPTH:
      if (enabled(s.DFT_device_number)) added = qz_depint_add(verbose, &d, s.time_d, s.DFT_draft, error);
      break;
    case QZ_DATA_ALTITUDE:
      if (enabled(s.EC1_device_number)) added = qz_altint_add(verbose, &d, s.time_d, s.EC1_rawdepth, error);
      break;
    default:
      break;
  }
  if (s.kind != QZ_DATA_DATA) return added;

  qz_hedint_interp(verbose, &d, s.time_d, &s.RMB_interp_heading, &e);
  qz_depint_interp(verbose, &d, s.time_d, &s.RMB_interp_sonardepth, &e);
  double roll = 0;
  qz_attint_interp(verbose, &d, s.time_d, &s.RMB_interp_heave, &roll, &s.RMB_interp_pitch, &e);
  s.RMB_interp_roll = -roll;
  double lon = 0, lat = 0, speed = 0;
  if (qz_navint_interp(verbose, &d, s.time_d, s.RMB_interp_heading, 0.0, &lon, &lat, &speed, &e) == QZ_SUCCESS) {
    s.RMB_interp_lon = s.RMB_interp_x = lon;
    s.RMB_interp_lat = s.RMB_interp_y = lat;
    if (d.projection_active && d.pjptr != nullptr)
      qz_proj_forward(verbose, d.pjptr, lon, lat, &s.RMB_interp_x, &s.RMB_interp_y, &e);
  } else {
    s.RMB_interp_lon = s.RMB_interp_lat = s.RMB_interp_x = s.RMB_interp_y = 0.0;
  }
  bathymetry_from_ranges(s);
  if (s.RSS_ping_number != s.MSS_ping_number && ping_match(s.RSS_ping_number, s.RMB_ping_number))
    return qzsys_hysweep_makess(verbose, &d, &s, 0, &d.save_value[kSavePixelSize].d, 0,
                                &d.save_value[kSaveSwathWidth].d, 5, error);
  return QZ_SUCCESS;
}

// ---- writing ----

// Saved state of writing in the descriptor.
constexpr int kSaveHeaderWritten = 3;
constexpr int kSaveWritePos = 4;  // interpolated POS, HCP, GYR, DFT lines with every ping:
constexpr int kSaveWriteHcp = 5;  // flags 4 to 7, their device numbers 8 to 11
constexpr int kSaveWriteGyr = 6;
constexpr int kSaveWriteDft = 7;
constexpr int kSaveDeviceOffset = 4;      // save_int[flag + 4] is the device of flag
constexpr int kSaveForeign = 13;          // the store has no survey date: times from time_d
constexpr int kSaveStreamSized = 14;      // the stream's buffer is settled
constexpr int kSaveWriterProjection = 2;  // save_value: the writer's projection handle
constexpr int kSaveMidnight = 3;          // save_value: survey date of a store without one

constexpr std::string_view kOwnDevices = "QZ-Suite";

// An interpolated device the writer adds to the header.
struct AddedDevice {
  int flag;  // save_int index of its flag
  const char *name;
  int dev_capability;
  int dv2_capability;
  int offset_types[3];
  int noffsets;
};
constexpr AddedDevice kAddedDevices[] = {
    {kSaveWritePos, "QZ-Suite interpolated position", 4, QZSYS_HYSWEEP_CAP_POSITION, {0, 1, 2}, 3},
    {kSaveWriteGyr, "QZ-Suite interpolated heading", 32, QZSYS_HYSWEEP_CAP_HEADING, {1, 2}, 2},
    {kSaveWriteHcp, "QZ-Suite interpolated attitude", 512, QZSYS_HYSWEEP_CAP_ATTITUDE, {1, 2}, 2},
    {kSaveWriteDft, "QZ-Suite interpolated sonar depth", 16384, QZSYS_HYSWEEP_CAP_SONARDEPTH, {0, 1, 2}, 3},
};

// Writes whole lines to the descriptor's stream, one call per line; the
// first short write ends everything with error 5.
class Writer {
 public:
  Writer(int verbose, qz_io_descriptor &d, qzsys_hysweep &s, int *error) : v_(verbose), d_(d), s_(s), error_(error) {}

  int write();

 private:
  bool put(const char *text, size_t n);
  bool put(const char *text) { return put(text, std::strlen(text)); }
  bool printf_line(const char *format, ...) __attribute__((format(printf, 2, 3)));
  bool record_line(const Line &line, const Values &v) { return put(line_, qz::hsx::format_values(line, v, line_)); }
  bool record_line(std::string_view code) { return record_line(*qz::hsx::find_line(code), values(code)); }
  Values values(std::string_view code);
  template <class T>
  bool data_line(const T *array, int n, bool whole);
  bool header();
  bool ping();
  bool refuse();
  double time_of(double record_time) const;

  int v_;
  qz_io_descriptor &d_;
  qzsys_hysweep &s_;
  int *error_;
  char line_[qz::hsx::kLineMax];
};

bool Writer::put(const char *text, size_t n) {
  const size_t written = d_.qzfp != nullptr ? std::fwrite(text, 1, n, d_.qzfp) : 0;
  d_.file_bytes_read = static_cast<int>(static_cast<unsigned>(d_.file_bytes_read) + static_cast<unsigned>(written));
  if (written == n) return true;
  *error_ = QZ_ERROR_WRITE_FAIL;
  return false;
}

bool Writer::printf_line(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(line_, sizeof(line_), format, ap);
  va_end(ap);
  return n >= 0 && put(line_, std::min<size_t>(static_cast<size_t>(n), sizeof(line_) - 1));
}

// A value the line formats cannot hold: nothing of the record is written.
bool Writer::refuse() {
  *error_ = QZ_ERROR_WRITE_FAIL;
  return false;
}

// Record time after midnight of the survey date: the record's own, or for a
// store without a survey date its time_d against the date written.
double Writer::time_of(double record_time) const {
  return d_.save_int[kSaveForeign] != 0 ? s_.time_d - d_.save_value[kSaveMidnight].d : record_time;
}

// The store's values of a record line, with the time of time_of().
Values Writer::values(std::string_view code) {
  const Line &line = *qz::hsx::find_line(code);
  Values v = qz::hsx::values_of(line, s_);
  if (line.fields[1].sd != nullptr) v.v[1].d = time_of(v.v[1].d);
  return v;
}

// One data line of n values joined by single spaces, built in the store's
// write buffer and written in one call.
template <class T>
bool Writer::data_line(const T *array, int n, bool whole) {
  size_t len = 0;
  for (int k = 0; k < n; k++) {
    for (;;) {
      const size_t room = static_cast<size_t>(s_.writeline_alloc) - len;
      int w = -1;
      if (s_.writeline_buffer != nullptr) {
        char *const at = s_.writeline_buffer + len;
        if (whole) {
          const int v = static_cast<int>(array[k]);
          w = k ? qz::text::format<" %d">(at, room, v) : qz::text::format<"%d">(at, room, v);
        } else {
          const double v = static_cast<double>(array[k]);
          w = k ? qz::text::format<" %.2f">(at, room, v) : qz::text::format<"%.2f">(at, room, v);
        }
      }
      if (w >= 0 && static_cast<size_t>(w) + 3 < room) {
        len += static_cast<size_t>(w);
        break;
      }
      if (qz::hysweep::grow_text(v_, &s_.writeline_buffer, &s_.writeline_alloc,
                                 std::max<long>(4096, 2L * s_.writeline_alloc), error_) != QZ_SUCCESS)
        return false;
    }
  }
  if (s_.writeline_buffer == nullptr &&
      qz::hysweep::grow_text(v_, &s_.writeline_buffer, &s_.writeline_alloc, 4096, error_) != QZ_SUCCESS)
    return false;
  s_.writeline_buffer[len++] = '\r';
  s_.writeline_buffer[len++] = '\n';
  return put(s_.writeline_buffer, len);
}

// UTM zone of a position, for a store that names no projection.
void utm_zone(double lon, double lat, char *out, size_t size) {
  int zone = 1;
  if (std::isfinite(lon) && lon >= -180.0 && lon <= 180.0)
    zone = std::clamp(static_cast<int>((lon + 180.0) / 6.0) + 1, 1, 60);
  std::snprintf(out, size, "UTM%02d%c", zone, lat < 0.0 ? 'S' : 'N');
}

// The file header, from a working copy of the store's header: the store
// itself is not changed.
bool Writer::header() {
  const bool foreign = s_.TND_survey_time_i[0] == 0;
  int tnd[7];
  std::copy(s_.TND_survey_time_i, s_.TND_survey_time_i + 7, tnd);
  double midnight = s_.TND_survey_time_d;
  if (foreign) {
    qz_get_date(v_, s_.time_d, tnd);
    const int date[7] = {tnd[0], tnd[1], tnd[2], 0, 0, 0, 0};
    qz_get_time(v_, date, &midnight);
  }
  std::vector<qzsys_hysweep_device> devices(s_.devices,
                                            s_.devices + std::clamp(s_.num_devices, 0, QZSYS_HYSWEEP_DEVICE_MAX));
  // A store from another format has no sonar device for its pings.
  if (foreign && devices.empty()) {
    qzsys_hysweep_device sonar{};
    std::snprintf(sonar.DEV_device_name, sizeof(sonar.DEV_device_name), "QZ-Suite swath sonar");
    sonar.DEV_device_capability = 32768;
    sonar.DV2_device_capability = QZSYS_HYSWEEP_CAP_MULTIBEAM;
    sonar.DV2_enabled = 1;
    devices.push_back(sonar);
  }
  bool add[4] = {true, true, true, true};  // position, heading, attitude, sonar depth as kAddedDevices
  for (qzsys_hysweep_device &dev : devices) {
    if (!dev.DV2_enabled) continue;
    const int c = dev.DV2_device_capability;
    const bool own = std::string_view(dev.DEV_device_name).substr(0, kOwnDevices.size()) == kOwnDevices;
    const bool roles[4] = {(c & QZSYS_HYSWEEP_CAP_POSITION) != 0, (c & QZSYS_HYSWEEP_CAP_HEADING) != 0,
                           (c & QZSYS_HYSWEEP_CAP_ATTITUDE) != 0, c == QZSYS_HYSWEEP_CAP_SONARDEPTH};
    for (int r = 0; r < 4; r++) {
      if (!roles[r]) continue;
      if (own)
        add[r] = false;
      else
        dev.DV2_enabled = 0;
    }
  }
  const int nadded = static_cast<int>(std::count(add, add + 4, true));
  if (static_cast<int>(devices.size()) + nadded > QZSYS_HYSWEEP_DEVICE_MAX) return refuse();
  for (int r = 0; r < 4; r++) {
    const AddedDevice &a = kAddedDevices[r];
    d_.save_int[a.flag] = add[r] ? 1 : 0;
    if (!add[r]) continue;
    qzsys_hysweep_device dev{};
    const int number = static_cast<int>(devices.size());
    dev.DEV_device_number = number;
    dev.DEV_device_capability = a.dev_capability;
    std::snprintf(dev.DEV_device_name, sizeof(dev.DEV_device_name), "%s", a.name);
    dev.DV2_device_capability = a.dv2_capability;
    dev.DV2_enabled = 1;
    dev.num_offsets = a.noffsets;
    for (int k = 0; k < a.noffsets; k++) {
      dev.offsets[k].OF2_device_number = number;
      dev.offsets[k].OF2_offset_type = a.offset_types[k];
    }
    devices.push_back(dev);
    d_.save_int[a.flag + kSaveDeviceOffset] = number;
  }

  // The projection first: a file whose positions cannot be written is not begun.
  char prj[QZSYS_HYSWEEP_NAME_LENGTH];
  if (s_.PRJ_proj4_command[0] != '\0')
    std::snprintf(prj, sizeof(prj), "%s", s_.PRJ_proj4_command);
  else if (foreign && s_.kind == QZ_DATA_DATA)
    utm_zone(s_.RMB_interp_lon, s_.RMB_interp_lat, prj, sizeof(prj));
  else if (foreign && (s_.kind == QZ_DATA_NAV || s_.kind == QZ_DATA_NAV1))
    utm_zone(s_.POS_x, s_.POS_y, prj, sizeof(prj));
  else
    std::snprintf(prj, sizeof(prj), "UTM01N");
  void *&pj = d_.save_value[kSaveWriterProjection].p;
  int e = QZ_ERROR_NONE;
  qz_proj_free(v_, &pj, &e);
  if (qz_proj_init(v_, prj, &pj, &e) != QZ_SUCCESS) {
    pj = nullptr;
    std::fprintf(stderr, "\nUnable to initialize projection %s for the HSX file %s\n", prj, d_.file);
    *error_ = QZ_ERROR_BAD_PROJECTION;
    return false;
  }
  d_.save_int[kSaveForeign] = foreign ? 1 : 0;
  d_.save_value[kSaveMidnight].d = midnight;

  // Header lines carry their own values, whatever the store's kind.
  auto header_line = [&](std::string_view code) {
    const Line &line = *qz::hsx::find_line(code);
    return record_line(line, qz::hsx::values_of(line, s_));
  };
  bool ok = printf_line(qz::hsx::kWriteFtp, s_.FTP_record) && header_line("HSX") &&
            printf_line(qz::hsx::kWriteVer, s_.VER_version) &&
            printf_line(qz::hsx::kWriteTnd, tnd[3], tnd[4], tnd[5], tnd[1], tnd[2], tnd[0]) &&
            printf_line(qz::hsx::kWriteInf, s_.INF_surveyor, s_.INF_boat, s_.INF_project, s_.INF_area,
                        s_.INF_tide_correction, s_.INF_draft_correction, s_.INF_sound_velocity) &&
            header_line("HSP");
  for (size_t n = 0; ok && n < devices.size(); n++) {
    const qzsys_hysweep_device &dev = devices[n];
    ok = printf_line(qz::hsx::kWriteDev, static_cast<int>(n), dev.DEV_device_capability, dev.DEV_device_name);
    qzsys_hysweep_device numbered = dev;
    numbered.DEV_device_number = static_cast<int>(n);
    const Line &dv2 = *qz::hsx::find_line("DV2");
    ok = ok && record_line(dv2, qz::hsx::values_of(dv2, s_, &numbered));
    const Line &of2 = *qz::hsx::find_line("OF2");
    for (int k = 0; ok && k < std::clamp(dev.num_offsets, 0, QZSYS_HYSWEEP_OFFSET_MAX); k++)
      ok = record_line(of2, qz::hsx::values_of(of2, s_, &numbered, &dev.offsets[k]));
    if (ok && dev.primary_nav) ok = printf_line(qz::hsx::kWritePri, static_cast<int>(n));
    if (ok && (dev.DV2_device_capability & 0x3)) {
      const Line &mbi = *qz::hsx::find_line("MBI");
      const Line &ssi = *qz::hsx::find_line("SSI");
      ok = record_line(mbi, qz::hsx::values_of(mbi, s_, &numbered)) &&
           record_line(ssi, qz::hsx::values_of(ssi, s_, &numbered));
    }
  }
  ok =
      ok && printf_line(qz::hsx::kWritePrj, prj) && put(qz::hsx::kWriteEoh) && header_line("HVF") && header_line("FIX");
  if (ok) d_.save_int[kSaveHeaderWritten] = 1;
  return ok;
}

bool Writer::ping() {
  const int n = s_.RMB_num_beams;
  const bool rss = ping_match(s_.RSS_ping_number, s_.RMB_ping_number) &&
                   s_.RSS_port_num_samples + static_cast<long>(s_.RSS_starboard_num_samples) > 0;
  const bool mss = ping_match(s_.MSS_ping_number, s_.RMB_ping_number) && s_.MSS_num_pixels > 0;
  const bool snr = ping_match(s_.SNR_ping_number, s_.RMB_ping_number);
  // What the line formats cannot hold is refused before anything is written.
  if (!device_ok(s_.RMB_device_number) || n < 0 || n > s_.RMB_num_beams_alloc ||
      (rss && (s_.RSS_port_num_samples < 0 || s_.RSS_starboard_num_samples < 0 ||
               s_.RSS_port_num_samples > s_.RSS_port_num_samples_alloc ||
               s_.RSS_starboard_num_samples > s_.RSS_starboard_num_samples_alloc)) ||
      (mss && s_.MSS_num_pixels > QZSYS_HYSWEEP_MSS_MAX) ||
      (snr && (s_.SNR_num_settings < 0 || s_.SNR_num_settings > QZSYS_HYSWEEP_SNR_MAX)))
    return refuse();
  const double t = time_of(s_.RMB_time);
  bool ok = true;
  // A ping that had no position (the reader leaves 0, 0) gets no position
  // line: it would read back as a point of the projection's plane.
  if (d_.save_int[kSaveWritePos] && (s_.RMB_interp_lon != 0.0 || s_.RMB_interp_lat != 0.0)) {
    double x = s_.RMB_interp_lon, y = s_.RMB_interp_lat;
    int e = 0;
    qz_proj_forward(v_, d_.save_value[kSaveWriterProjection].p, s_.RMB_interp_lon, s_.RMB_interp_lat, &x, &y, &e);
    Values v{};
    v.v[0].i = d_.save_int[kSaveWritePos + kSaveDeviceOffset];
    v.v[1].d = t;
    v.v[2].d = x;
    v.v[3].d = y;
    ok = record_line(*qz::hsx::find_line("POS"), v);
  }
  if (ok && d_.save_int[kSaveWriteGyr]) {
    Values v{};
    v.v[0].i = d_.save_int[kSaveWriteGyr + kSaveDeviceOffset];
    v.v[1].d = t;
    v.v[2].d = s_.RMB_interp_heading;
    ok = record_line(*qz::hsx::find_line("GYR"), v);
  }
  if (ok && d_.save_int[kSaveWriteHcp]) {
    Values v{};
    v.v[0].i = d_.save_int[kSaveWriteHcp + kSaveDeviceOffset];
    v.v[1].d = t;
    v.v[2].d = s_.RMB_interp_heave;
    v.v[3].d = s_.RMB_interp_roll;
    v.v[4].d = s_.RMB_interp_pitch;
    ok = record_line(*qz::hsx::find_line("HCP"), v);
  }
  if (ok && d_.save_int[kSaveWriteDft]) {
    Values v{};
    v.v[0].i = d_.save_int[kSaveWriteDft + kSaveDeviceOffset];
    v.v[1].d = t;
    v.v[2].d = s_.RMB_interp_sonardepth;
    ok = record_line(*qz::hsx::find_line("DFT"), v);
  }
  if (ok && rss)
    ok = record_line("RSS") && data_line(s_.RSS_port, s_.RSS_port_num_samples, true) &&
         data_line(s_.RSS_starboard, s_.RSS_starboard_num_samples, true);
  if (ok && mss)
    ok = record_line("MSS") && data_line(s_.MSS_ss, s_.MSS_num_pixels, false) &&
         data_line(s_.MSS_ss_along, s_.MSS_num_pixels, false);
  if (ok && snr) {
    const Line &line = *qz::hsx::find_line("SNR");
    size_t len = qz::hsx::format_values(line, values("SNR"), line_, true);
    for (int k = 0; k < s_.SNR_num_settings; k++) {
      const int w = qz::text::format<" %g">(line_ + len, sizeof(line_) - len, s_.SNR_settings[k]);
      if (w > 0) len = std::min(len + static_cast<size_t>(w), sizeof(line_) - 3);
    }
    line_[len++] = '\r';
    line_[len++] = '\n';
    ok = put(line_, len);
  }
  if (ok) {
    Values v = values("RMB");
    v.v[1].d = t;
    ok = record_line(*qz::hsx::find_line("RMB"), v);
  }
  const int bits = s_.RMB_beam_data_available;
  for (const auto &a : qz::hysweep::kBeamArrays) {
    if (!ok || !(bits & a.bit) || n == 0) continue;
    ok = a.real != nullptr ? data_line(s_.*a.real, n, false) : data_line(s_.*a.whole, n, true);
  }
  return ok;
}

int Writer::write() {
  *error_ = QZ_ERROR_NONE;
  d_.file_record_pos = d_.file_bytes_read;
  if (s_.kind == QZ_DATA_COMMENT) return printf_line(qz::hsx::kWriteCom, s_.COM_comment) ? QZ_SUCCESS : QZ_FAILURE;
  if (d_.save_int[kSaveHeaderWritten] == 0 && !header()) return QZ_FAILURE;
  const bool foreign = d_.save_int[kSaveForeign] != 0;
  auto device_line = [&](std::string_view code, int device) {
    if (!device_ok(device)) return refuse();
    return record_line(code);
  };
  bool ok = true;
  switch (s_.kind) {
    case QZ_DATA_DATA:
      ok = ping();
      break;
    case QZ_DATA_NAV:
    case QZ_DATA_NAV1:
      if (foreign) {
        // Positions given as longitude and latitude, in the file's projection.
        double x = s_.POS_x, y = s_.POS_y;
        int e = 0;
        qz_proj_forward(v_, d_.save_value[kSaveWriterProjection].p, s_.POS_x, s_.POS_y, &x, &y, &e);
        Values v{};
        v.v[0].i = d_.save_int[kSaveWritePos] ? d_.save_int[kSaveWritePos + kSaveDeviceOffset] : 0;
        v.v[1].d = time_of(0.0);
        v.v[2].d = x;
        v.v[3].d = y;
        ok = record_line(*qz::hsx::find_line("POS"), v);
        break;
      }
      if (!device_ok(s_.POS_device_number)) {
        refuse();
        return QZ_FAILURE;
      }
      if (s_.GPS_device_number == s_.POS_device_number) ok = record_line("GPS");
      ok = ok && record_line("POS");
      break;
    case QZ_DATA_TIDE:
      ok = device_line("TID", s_.TID_device_number);
      break;
    case QZ_DATA_HEADING:
      ok = device_line("GYR", s_.GYR_device_number);
      break;
    case QZ_DATA_ATTITUDE:
      ok = device_line("HCP", s_.HCP_device_number);
      break;
    case QZ_DATA_SONARDEPTH:
      ok = device_line("DFT", s_.DFT_device_number);
      break;
    case QZ_DATA_ALTITUDE:
      ok = device_line("EC1", s_.EC1_device_number);
      break;
    default:
      break;  // nothing beyond the header
  }
  return ok ? QZ_SUCCESS : QZ_FAILURE;
}

}  // namespace

extern "C" {

int qzr_alm_hysweep1(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_hysweep1";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Work));
  int status = QZ_MALLOCD(verbose, sizeof(Work), &d.work_area, error);
  if (status == QZ_SUCCESS) {
    std::memset(d.work_area, 0, sizeof(Work));
    status = qzsys_hysweep_alloc(verbose, &d, &d.own_store, error);
  } else {
    d.work_area_size = 0;
  }
  for (int k = 2; k <= 11; k++) d.save_int[k] = 0;
  d.save_int[kSaveLookedAhead] = 0;
  d.save_value[kSavePixelSize].d = 0.0;
  d.save_value[kSaveSwathWidth].d = 0.0;
  d.save_value[kSaveWriterProjection].p = nullptr;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_hysweep1(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_hysweep1";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int e = QZ_ERROR_NONE;
  qz_proj_free(verbose, &d.save_value[kSaveWriterProjection].p, &e);
  int status = qzsys_hysweep_deall(verbose, &d, &d.own_store, error);
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, &e) != QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = e;
  }
  d.work_area_size = 0;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_hysweep1(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_hysweep1";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_hysweep *>(store_ptr);
  int status = Reader(verbose, d, s, error).read();
  if (status == QZ_SUCCESS) status = process(verbose, d, s, error);
  d.new_kind = s.kind;
  d.new_error = *error;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"

extern "C" int qzr_wt_hysweep1(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_hysweep1";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_hysweep *>(store_ptr);
  qz::size_write_stream(verbose, &d, d.save_int[kSaveStreamSized]);
  const int status = Writer(verbose, d, s, error).write();
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)
