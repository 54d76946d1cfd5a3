// Driver of format 171: HS-10 soundings as lines of text, one per ping or
// comment, ended by "\r\n". A ping line holds right-aligned decimal numbers
// at fixed columns (counted from 0):
//
//   COLUMN WIDTH FIELD
//   0      2x5   year (two digits), month, day, hour, minute
//   10     3     seconds in tenths
//   13     1     "N" or "S"            14  3  latitude degrees
//   17     5     latitude minutes in thousandths
//   22     1     "E" or "W"            23  3  longitude degrees
//   26     5     longitude minutes in thousandths
//   31     4     heading, tenths of a degree
//   35     5     depth at the centre beam, m
//   40     45x5  beam depths, m (negative: flagged; 29999 and up: no data)
//   265    45x5  acrosstrack distances, m
//   490    45x5  amplitudes
//   715    2     "\r\n"
//
// A line starting with "#" is a comment ("##" and the text as written); any
// other line shorter than a ping line is unintelligible.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/hs10/qzsys_hs10.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_read_stream.hpp"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr int kBeams = QZSYS_HS10_BEAMS;
constexpr int kPingLine = 715;  // without its line end
constexpr int kKeep = 800;      // characters of a line kept: more than a ping line needs
constexpr int kComment = QZSYS_HS10_COMMENT - 1;
constexpr int kSaveStreamSized = 0;  // save_int entry: writing, the stream's buffer is settled

// One column table serves the reader and the writer. A letter column holds
// one character, stored in `letter` or, for the longitude's, in `number`.
struct Column {
  int at, width;
  int qzsys_hs10::*number;
  char qzsys_hs10::*letter;
};
constexpr Column kHeader[] = {
    {0, 2, &qzsys_hs10::year, nullptr},         {2, 2, &qzsys_hs10::month, nullptr},
    {4, 2, &qzsys_hs10::day, nullptr},          {6, 2, &qzsys_hs10::hour, nullptr},
    {8, 2, &qzsys_hs10::minute, nullptr},       {10, 3, &qzsys_hs10::tenth_second, nullptr},
    {13, 1, nullptr, &qzsys_hs10::NorS},        {14, 3, &qzsys_hs10::latdeg, nullptr},
    {17, 5, &qzsys_hs10::latmin, nullptr},      {22, 1, &qzsys_hs10::EorW, nullptr},
    {23, 3, &qzsys_hs10::londeg, nullptr},      {26, 5, &qzsys_hs10::lonmin, nullptr},
    {31, 4, &qzsys_hs10::heading, nullptr},     {35, 5, &qzsys_hs10::center_depth, nullptr},
};
constexpr bool is_letter(const Column &c) {
  return c.letter != nullptr || c.number == &qzsys_hs10::EorW;
}

struct BeamColumns {
  int at;
  int (qzsys_hs10::*values)[kBeams];
};
constexpr int kBeamWidth = 5;
constexpr BeamColumns kBeamColumns[] = {
    {40, &qzsys_hs10::depth}, {265, &qzsys_hs10::acrosstrack}, {490, &qzsys_hs10::amplitude}};
static_assert(kBeamColumns[2].at + kBeams * kBeamWidth == kPingLine);

// ---- reading -------------------------------------------------------------

void decode_comment(qzsys_hs10 &s, const char *line, long n) {
  // The text runs from column 2 to the line's end, which is the writer's
  // CR LF, another system's LF or CR, or none on a file's last line. Past
  // the kept characters the end is not seen, and the text is cut anyway.
  long end = std::min<long>(n, kKeep);
  if (end > 0 && line[end - 1] == '\n') end--;
  if (end > 0 && line[end - 1] == '\r') end--;
  const long len = std::clamp<long>(end - 2, 0, kComment);
  std::memset(s.comment, 0, sizeof(s.comment));
  std::memcpy(s.comment, line + 2, static_cast<size_t>(len));
}

// A column's number: white space, a sign, digits; 0 without digits.
int column(const char *p, int width) {
  const char *end = p + width;
  return qz::text::column_int(qz::text::skip_space(p, end), end);
}

void decode_ping(qzsys_hs10 &s, const char *line) {
  for (const Column &c : kHeader) {
    if (c.letter != nullptr)
      s.*c.letter = line[c.at];
    else if (is_letter(c))
      s.*c.number = line[c.at];
    else
      s.*c.number = column(line + c.at, c.width);
  }
  for (const BeamColumns &b : kBeamColumns) {
    int *v = s.*b.values;
    for (int i = 0; i < kBeams; i++) v[i] = column(line + b.at + kBeamWidth * i, kBeamWidth);
  }
}

int read_line(qz_io_descriptor &d, qzsys_hs10 &s) {
  FILE *fp = d.qzfp;
  if (fp == nullptr) return QZ_ERROR_READ_EOF;
  // The whole line, end included; its first kKeep characters are kept (a
  // longer line is consumed whole, so its rest is never taken for a line).
  char spill[kKeep];
  const char *line = nullptr;
  const bool first = d.file_bytes_read == 0;
  long n = static_cast<long>(qz::text::whole_text_line(fp, spill, kKeep, &line));
  d.file_bytes_read = static_cast<int>(d.file_bytes_read + n);
  if (n == 0) return QZ_ERROR_READ_EOF;
  if (first && n <= kKeep) {
    size_t kept = static_cast<size_t>(n);
    qz::text::skip_byte_order_mark(&line, &kept);
    n = static_cast<long>(kept);
  }
  if (line[0] == '#') {
    s.kind = QZ_DATA_COMMENT;
    decode_comment(s, line, n);
    return QZ_ERROR_NONE;
  }
  if (n <= kPingLine - 1) return QZ_ERROR_UNINTELLIGIBLE;
  s.kind = QZ_DATA_DATA;
  decode_ping(s, line);
  return QZ_ERROR_NONE;
}

// ---- writing -------------------------------------------------------------

// Right-aligned in `width` characters; a value the column cannot carry is
// written as the column's largest (or most negative) number rather than
// pushing the next columns along.
void put_number(char *at, int width, int v) {
  static constexpr int kMax[] = {0, 9, 99, 999, 9999, 99999};
  const int held = std::clamp(v, -kMax[width - 1], kMax[width]);
  char text[qz::text::kMaxField];
  qz::text::put(text, qz::text::Conversion{.type = 'd', .width = width}, held);
  std::memcpy(at, text, static_cast<size_t>(width));
}

size_t encode_ping(const qzsys_hs10 &s, char *line) {
  for (const Column &c : kHeader) {
    if (c.letter != nullptr)
      line[c.at] = s.*c.letter;
    else if (is_letter(c))
      line[c.at] = static_cast<char>(s.*c.number);
    else
      put_number(line + c.at, c.width, s.*c.number);
  }
  for (const BeamColumns &b : kBeamColumns) {
    const int *v = s.*b.values;
    for (int i = 0; i < kBeams; i++) put_number(line + b.at + kBeamWidth * i, kBeamWidth, v[i]);
  }
  std::memcpy(line + kPingLine, "\r\n", 2);
  return kPingLine + 2;
}

size_t encode_comment(const qzsys_hs10 &s, char *line) {
  const size_t n = strnlen(s.comment, kComment);
  line[0] = line[1] = '#';
  std::memcpy(line + 2, s.comment, n);
  std::memcpy(line + 2 + n, "\r\n", 2);
  return n + 4;
}

// ---- driver slots ----------------------------------------------------------

int read_hs10(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) {
  constexpr const char *kName = "qzr_rt_hs10jams";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_hs10 *>(store_ptr);
  d.file_record_pos = d.file_bytes_read;
  *error = read_line(d, s);
  d.new_kind = s.kind;
  d.new_error = *error;
  return qz::trace::finish(verbose, kName, *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE, error);
}

int write_hs10(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) {
  constexpr const char *kName = "qzr_wt_hs10jams";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_hs10 *>(store_ptr);
  char line[kPingLine + 2];
  const size_t n = s.kind == QZ_DATA_COMMENT ? encode_comment(s, line) : encode_ping(s, line);
  qz::size_write_stream(verbose, &d, d.save_int[kSaveStreamSized]);
  *error = d.qzfp != nullptr && std::fwrite(line, 1, n, d.qzfp) == n ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, kName, *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE, error);
}

}  // namespace

extern "C" {

int qzr_alm_hs10jams(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_hs10jams";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qzsys_hs10_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_hs10jams(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_hs10jams";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qzsys_hs10_deall(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_hs10jams(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return read_hs10(verbose, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_hs10jams(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return write_hs10(verbose, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
