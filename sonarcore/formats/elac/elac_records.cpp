// Label reading and record writing of the labelled ELAC formats.
#include "sonarcore/formats/elac/elac_records.hpp"

#include <cstdio>

namespace qz::elac {

namespace {

void count(qz_io_descriptor &d, size_t n) {
  d.file_bytes_read = static_cast<int>(static_cast<uint32_t>(d.file_bytes_read) + static_cast<uint32_t>(n));
}

}  // namespace

const RecordType *read_label(qz_io_descriptor &d, std::span<const RecordType> table, int *error) {
  const int first = std::getc(d.qzfp);
  if (first == EOF) {
    *error = QZ_ERROR_READ_EOF;
    return nullptr;
  }
  count(d, 1);
  if (first != kLabelStart) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return nullptr;
  }
  const int id = std::getc(d.qzfp);
  if (id == EOF) {
    *error = QZ_ERROR_READ_EOF;
    return nullptr;
  }
  count(d, 1);
  const RecordType *type = find_record(table, static_cast<uint8_t>(id));
  if (type == nullptr) *error = QZ_ERROR_UNINTELLIGIBLE;
  return type;
}

bool read_body(qz_io_descriptor &d, unsigned char *buffer, size_t n) {
  const size_t got = std::fread(buffer, 1, n, d.qzfp);
  count(d, got);
  return got == n;
}

int write_record(qz_io_descriptor &d, uint8_t id, const unsigned char *body, size_t n, int *error) {
  const unsigned char label[2] = {kLabelStart, id};
  if (std::fwrite(label, 1, 2, d.qzfp) != 2 || std::fwrite(body, 1, n, d.qzfp) != n) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace qz::elac
