// Label reading and record writing of the labelled ELAC formats.
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/formats/elac/elac_records.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qz::elac {

namespace {

// Moves framed records between the stream and memory. Reading takes the label first, whose table
// row gives the body length for read_body; both draw on the same read-ahead buffer, so they must
// be given the same one. Bytes are counted as they are consumed, not as they are fetched, because
// bchrt_read takes a record's position from that count.
void count(qz_io_descriptor &d, size_t n) {
  qz::count_on(d.file_bytes_read, static_cast<long long>(n));
}

}  // namespace

// Next byte of the input, or EOF.
int next_byte(qz_io_descriptor &d, InputBuffer &in) {
  // Equal positions mean an empty buffer, which is also how bchrt_alloc leaves it, so the first
  // call fills it.
  if (in.pos == in.len) {
    in.len = std::fread(in.data, 1, InputBuffer::kSize, d.qzfp);
    in.pos = 0;
    if (in.len == 0) return EOF;
  }
  count(d, 1);
  return in.data[in.pos++];
}

const RecordType *read_label(qz_io_descriptor &d, InputBuffer &in, std::span<const RecordType> table, int *error) {
  const int first = next_byte(d, in);
  if (first == EOF) {
    *error = QZ_ERROR_READ_EOF;
    return nullptr;
  }
  if (first != kLabelStart) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return nullptr;
  }
  const int id = next_byte(d, in);
  if (id == EOF) {
    *error = QZ_ERROR_READ_EOF;
    return nullptr;
  }
  // The id is narrowed after the EOF test, as a real 0xff byte arrives as 255 and must stay
  // distinct from EOF.
  const RecordType *type = find_record(table, static_cast<uint8_t>(id));
  if (type == nullptr) *error = QZ_ERROR_UNINTELLIGIBLE;
  return type;
}

bool read_body(qz_io_descriptor &d, InputBuffer &in, unsigned char *buffer, size_t n) {
  while (n > 0) {
    if (in.pos == in.len) {
      in.len = std::fread(in.data, 1, InputBuffer::kSize, d.qzfp);
      in.pos = 0;
      if (in.len == 0) return false;
    }
    // A body may straddle a refill: with 100 bytes left, a 2019-byte body takes 100, then 1919.
    const size_t take = std::min(n, in.len - in.pos);
    std::memcpy(buffer, in.data + in.pos, take);
    in.pos += take;
    count(d, take);
    buffer += take;
    n -= take;
  }
  return true;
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
