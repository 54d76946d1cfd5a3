// Line reading and writing of the single-beam text formats.
#include "sonarcore/formats/singlebeam/singlebeam_text.hpp"

#include <cmath>
#include <cstring>

#include "sonarcore/io/qz_read_stream.hpp"
#include "sonarcore/io/qz_textscan.hpp"

#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::singlebeam {

// Moves lines between a file and memory for the text drivers, and turns comments and clock times
// into the form those lines need. Lines read are passed on as a pointer and a length, so they need
// no zero byte; comment_text makes a terminated string of one, and comment_line does the reverse.
// Writing nothing succeeds without touching the stream, and a short write sets the error and
// returns false.
bool write_text(qz_io_descriptor &d, const char *text, size_t n, int *error) {
  if (n == 0) return true;
  qz::size_write_stream(0, &d, d.save_int[kSaveStreamSized]);
  if (d.qzfp == nullptr || std::fwrite(text, 1, n, d.qzfp) != n) {
    *error = QZ_ERROR_WRITE_FAIL;
    return false;
  }
  return true;
}

bool read_line_after_header(qz_io_descriptor &d, const char *header, char *spill, size_t size, const char **text,
                            size_t *length, int *error) {
  if (!read_line(d, spill, size, text, length, error)) return false;
  // The first character turns away nearly every data line without the call.
  if (*length < 25 || **text != header[0] || std::memcmp(*text, header, 25) != 0) return true;
  // The record is to begin at the header, so its position is put back after the second read, even
  // a failed one. Only one header is skipped.
  const int start = d.file_record_pos;
  const bool ok = read_line(d, spill, size, text, length, error);
  d.file_record_pos = start;
  return ok;
}

// Drops the first character and one line end: "#abc\r\n" with n 6 gives "abc". Longer text is cut
// to size - 1, so size must be at least 1.
void comment_text(const char *line, size_t n, char *out, size_t size) {
  size_t len = n > 0 ? n - 1 : 0;
  if (len > 0 && line[len] == '\n') len--;
  if (len > 0 && line[len] == '\r') len--;
  if (len > size - 1) len = size - 1;
  std::memcpy(out, line + 1, len);
  out[len] = '\0';
}

void clock_of_epoch(const int time_i[7], double time_d, int out[7]) {
  std::memcpy(out, time_i, 7 * sizeof(int));
  out[6] = 0;
  double second = 0.0;
  // Moves to the next whole second only if time_d rounds there: 12:00:59.7 becomes 12:01:00, while
  // 12:00:59.4 keeps its fields and fraction.
  if (qz_get_time(0, out, &second) != QZ_SUCCESS || second == 0.0 || std::nearbyint(time_d) != second + 1.0) {
    out[6] = time_i[6];
    return;
  }
  qz_get_date(0, second + 1.0, out);
}

// out needs limit + 2 bytes and gets no zero byte: "abc" becomes "#abc\n" and returns 5.
size_t comment_line(const char *comment, size_t limit, char *out) {
  const size_t len = strnlen(comment, limit);
  out[0] = '#';
  std::memcpy(out + 1, comment, len);
  size_t n = len + 1;
  if (len == 0 || comment[len - 1] != '\n') out[n++] = '\n';
  return n;
}

// Stops at the first line break, so "ab\ncd" gives 2 and the rest cannot spill onto a line of its
// own.
size_t comment_length(const char *comment, size_t limit) {
  const size_t len = strnlen(comment, limit);
  for (size_t k = 0; k < len; k++)
    if (comment[k] == '\n' || comment[k] == '\r') return k;
  return len;
}

}  // namespace qz::singlebeam
