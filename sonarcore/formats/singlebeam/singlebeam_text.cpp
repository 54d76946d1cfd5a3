// Line reading and writing of the single-beam text formats.
#include "sonarcore/formats/singlebeam/singlebeam_text.hpp"

#include <cstring>

#include "sonarcore/qz_status.h"

namespace qz::singlebeam {

bool read_line(qz_io_descriptor &d, char *buf, size_t size, size_t *length, int *error) {
  buf[0] = '\0';
  *length = 0;
  if (d.qzfp == nullptr) {
    *error = QZ_ERROR_READ_EOF;
    return false;
  }
  // Positions are counted, not asked of the stream: ftell costs a system call.
  d.file_record_pos = d.file_bytes_read;
  if (std::fgets(buf, static_cast<int>(size), d.qzfp) == nullptr) {
    buf[0] = '\0';
    *error = QZ_ERROR_READ_EOF;
    return false;
  }
  // A NUL inside the line ends it for every later use.
  *length = std::strlen(buf);
  d.file_bytes_read = static_cast<int>(static_cast<unsigned>(d.file_bytes_read) + static_cast<unsigned>(*length));
  return true;
}

bool write_text(qz_io_descriptor &d, const char *text, size_t n, int *error) {
  if (n == 0) return true;
  if (d.qzfp == nullptr || std::fwrite(text, 1, n, d.qzfp) != n) {
    *error = QZ_ERROR_WRITE_FAIL;
    return false;
  }
  return true;
}

}  // namespace qz::singlebeam
