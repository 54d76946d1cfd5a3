// Driver of the text Hydrosweep DS format 26: fixed-size survey records of
// an 87-character header and five 415-character blocks, and comment records.
//
// Survey header (CR LF ended), columns:
//    0  4 tag (anything but "COMM")   4 4 year   8 2 month   10 2 day
//   13  2 hour  15 2 minute  17 2 second  19 12 longitude  31 12 latitude
//   43  8 spare  51 8 spare  59 9 heading  68 9 centre-beam depth  77 8 blanks
// Blocks: 59 values of 7 characters and CR LF each: depth, across-track
// distance, amplitude (all in metres or units, kept in tenths), two spares.
// Comment: "COMM" and 81 blanks, CR LF, then the text and CR LF.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "sonarcore/formats/hydrosweep/hsds_internal.hpp"
#include "sonarcore/formats/hydrosweep/qzr_hydrosweep.h"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_read_stream.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hsds.h"

namespace {

constexpr int kBeams = QZSYS_HSDS_BEAMS;
constexpr size_t kHeaderSize = 87;
constexpr size_t kBlockSize = 415;
constexpr int kValueWidth = 7;
constexpr int kBlocks = 5;
constexpr double kTenths = 0.1;
constexpr size_t kCommentMax = QZSYS_HSDS_COMMENT_LENGTH - 1;
constexpr int kSaveStreamSized = 0;  // save_int slot: writing, the stream's buffer is settled
constexpr char kCommentHeader[] =
    "COMM                                                                                 \r\n";
static_assert(sizeof(kCommentHeader) - 1 == kHeaderSize);

// The two spare blocks a survey record ends with, the same in every record.
constexpr std::array<char, 2 * kBlockSize> kSpareBlocks = [] {
  std::array<char, 2 * kBlockSize> text{};
  char *p = text.data();
  for (const char *spare : {"-9999.9", "  100.0"}) {
    for (int i = 0; i < kBeams; i++)
      for (int c = 0; c < kValueWidth; c++) *p++ = spare[c];
    *p++ = '\r';
    *p++ = '\n';
  }
  return text;
}();

// A decimal number in `width` characters: leading blanks skipped, stops at
// the first character that cannot continue it; no digits gives 0, and so
// does a value that is not finite. What the shared scan leaves (the C
// library's hexadecimal form, a value beyond a double's range) goes to
// strtod as before.
double parse(const char *p, int width) {
  const char *end = p + width;
  const char *q = qz::text::skip_blanks(p, end);
  if (!(q < end && (*q == '+' || *q == '-' || *q == '.' || qz::text::is_digit(*q)))) return 0.0;
  double v = 0.0;
  const char *stop = qz::text::number(q, end, v);
  if (stop == nullptr || (stop < end && (*stop == 'x' || *stop == 'X'))) {
    char text[16];
    const size_t n = static_cast<size_t>(end - q);
    std::memcpy(text, q, n);
    text[n] = '\0';
    char *after = nullptr;
    v = std::strtod(text, &after);
    if (after == text) return 0.0;
  }
  return std::isfinite(v) ? v : 0.0;
}

// The whole units (with `per`, tenths) of a column; a value past the range
// of int is no number, as one that is not finite: held at an end of the
// range it was another value (1e300 as a depth of 214748364.7 m).
int parse_int(const char *p, int width, double per = 1.0) {
  const double v = parse(p, width) * per;
  return v > -2147483649.0 && v < 2147483648.0 ? qz::trunc_to<int>(v) : 0;
}

void decode_header(const char *h, qzsys_hsds &s) {
  s.year = parse_int(h + 4, 4);
  s.month = parse_int(h + 8, 2);
  s.day = parse_int(h + 10, 2);
  s.hour = parse_int(h + 13, 2);
  s.minute = parse_int(h + 15, 2);
  s.second = parse_int(h + 17, 2);
  s.longitude = parse(h + 19, 12);
  s.latitude = parse(h + 31, 12);
  s.course_true = parse(h + 59, 9);
  s.depth_center = parse(h + 68, 9);
  s.depth_scale = kTenths;
  s.back_scale = kTenths;
}

// True when the `got` bytes of a block that ended the file hold all of its
// values: the line end alone is missing or cut to one character, as an
// editor or a cut may leave the last line of a file.
bool values_whole(const char *block, int got) {
  constexpr int kValues = kBeams * kValueWidth;
  static_assert(static_cast<size_t>(kValues) + 2 == kBlockSize);
  return got == kValues || (got == kValues + 1 && (block[kValues] == '\r' || block[kValues] == '\n'));
}

// Reads the rest of the line; keeps at most kCommentMax characters without
// its line end. False at the end of the file.
bool read_comment_line(qz_io_descriptor &d, char *comment) {
  std::FILE *fp = d.qzfp;
  if (fp == nullptr) return false;
  size_t n = 0;
  int c = 0;
  int last = 0;
  bool any = false;
  char text[kCommentMax + 1];
  while ((c = getc_unlocked(fp)) != EOF) {
    any = true;
    qz::count_on(d.file_bytes_read, 1);
    if (c == '\n') break;
    last = c;
    if (n < kCommentMax) text[n++] = static_cast<char>(c);
  }
  if (!any) return false;
  // The CR of the line end; at the end of the file also one whose LF is lost.
  if ((c == '\n' || last == '\r') && n > 0 && text[n - 1] == '\r') n--;
  text[n] = '\0';
  qz::hsds::copy_text(comment, QZSYS_HSDS_COMMENT_LENGTH, text, sizeof(text));
  return true;
}

// The whole record text; false with the name of a value that does not fit
// its column.
bool encode(const qzsys_hsds &s, qz::hsds::Output &out) {
  if (s.kind == QZ_DATA_COMMENT) {
    out.text(kCommentHeader);
    char text[QZSYS_HSDS_COMMENT_LENGTH];
    qz::hsds::copy_text(text, sizeof(text), s.comment, sizeof(s.comment));
    out.text(text);
    out.text("\r\n");
    return out.bad_field() == nullptr;
  }
  out.text(" M  ");
  const struct {
    const int *value;
    qz::text::Spec format;
    int width;
    const char *name;
  } when[] = {{&s.year, "%4.4d", 4, "year"}, {&s.month, "%2.2d", 2, "month"},   {&s.day, "%2.2d", 2, "day"},
              {&s.hour, "%2.2d", 2, "hour"}, {&s.minute, "%2.2d", 2, "minute"}, {&s.second, "%2.2d", 2, "second"}};
  for (const auto &w : when) {
    if (w.value == &s.hour) out.text(" ");
    if (!out.digits(w.value, 1, w.width)) out.put(w.format, w.width, w.name, *w.value);
  }
  out.put("%12.7f", 12, "longitude", s.longitude);
  out.put("%12.7f", 12, "latitude", s.latitude);
  out.text("     0.0     0.0");
  out.put("%9.3f", 9, "course_true", s.course_true);
  out.put("%9.3f", 9, "depth_center", s.depth_center);
  out.text("        \r\n");
  const struct {
    const int *values;
    double scale;
    const char *name;
  } blocks[] = {{s.depth, s.depth_scale, "depth"}, {s.distance, s.depth_scale, "distance"},
                {s.back, s.back_scale, "back"}};
  for (const auto &b : blocks) {
    // Values in tenths, as this format's reader leaves them, are written
    // from their digits.
    if (b.scale != kTenths || !out.tenths(b.values, kBeams, kValueWidth))
      for (int i = 0; i < kBeams; i++) out.put("%7.1f", kValueWidth, b.name, b.values[i] * b.scale);
    out.text("\r\n");
  }
  out.text(kSpareBlocks.data(), kSpareBlocks.size());
  return out.bad_field() == nullptr;
}

}  // namespace

extern "C" {

int qzr_alm_hsunknwn(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_hsunknwn";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area = nullptr;
  d.work_area_size = 0;
  const int status = qzsys_hsds_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_hsunknwn(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_hsunknwn";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, error) != QZ_SUCCESS) status = QZ_FAILURE;
  int e = QZ_ERROR_NONE;
  if (d.own_store != nullptr && qzsys_hsds_deall(verbose, &d, &d.own_store, &e) != QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = e;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_hsunknwn(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_hsunknwn";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_hsds *>(store_ptr != nullptr ? store_ptr : d.own_store);
  // An editor's byte-order mark before the first record is no part of it.
  const bool first = d.file_bytes_read == 0;
  if (first && d.qzfp != nullptr) d.file_bytes_read = static_cast<int>(qz::text::skip_stream_byte_order_mark(d.qzfp));
  d.file_record_pos = d.file_bytes_read;
  char header[kHeaderSize];
  *error = QZ_ERROR_NONE;
  if (!qz::hsds::read_exact(d, header, kHeaderSize)) {
    *error = QZ_ERROR_READ_EOF;
  } else if (first && std::memcmp(header + kHeaderSize - 2, "\r\n", 2) != 0) {
    // Records are counted in bytes with CR LF line ends: a file whose lines
    // end otherwise (another system's, or an editor's) cannot be read.
    std::fprintf(stderr, "\n%s: the first record does not end its lines in CR LF: not read as format 26\n", kName);
    *error = QZ_ERROR_BAD_FORMAT;
  } else if (std::memcmp(header, "COMM", 4) == 0) {
    s.kind = QZ_DATA_COMMENT;
    if (!read_comment_line(d, s.comment)) *error = QZ_ERROR_READ_EOF;
  } else {
    s.kind = QZ_DATA_DATA;
    decode_header(header, s);
    int *targets[kBlocks] = {s.depth, s.distance, s.back, nullptr, nullptr};
    for (int b = 0; b < kBlocks && *error == QZ_ERROR_NONE; b++) {
      char block[kBlockSize];
      const int before = d.file_bytes_read;
      if (!qz::hsds::read_exact(d, block, kBlockSize) &&
          !(b == kBlocks - 1 && values_whole(block, d.file_bytes_read - before))) {
        *error = QZ_ERROR_READ_EOF;
        break;
      }
      if (targets[b] == nullptr) continue;  // the spare blocks
      for (int i = 0; i < kBeams; i++) targets[b][i] = parse_int(block + kValueWidth * i, kValueWidth, 10.0);
    }
  }
  d.new_kind = s.kind;
  d.new_error = *error;
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", s.kind);
  return qz::trace::finish(verbose, kName, *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_hsunknwn(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_hsunknwn";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_hsds *>(store_ptr);
  *error = QZ_ERROR_NONE;
  if (s.kind != QZ_DATA_DATA && s.kind != QZ_DATA_COMMENT)
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);  // no record for other kinds
  qz::size_write_stream(verbose, &d, d.save_int[kSaveStreamSized]);
  static_assert(sizeof(qz::hsds::Output) < 16384);
  qz::hsds::Output out;
  out.clear();
  if (!encode(s, out)) {
    // A value wider than its column would shift every record after it.
    std::fprintf(stderr, "\n%s: %s does not fit its column; record not written\n", kName, out.bad_field());
    *error = QZ_ERROR_BAD_PARAMETER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  d.file_record_pos = d.file_bytes_read;
  const bool ok = qz::hsds::write_exact(d, out.data(), out.size());
  *error = ok ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, kName, ok ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
