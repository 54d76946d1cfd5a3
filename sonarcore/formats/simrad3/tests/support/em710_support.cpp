/*
 * Cuts files into datagrams and builds new ones byte by byte without the library's codecs, so
 * tests can compare the two. Reader and Writer go through the library instead: each keeps the
 * handle for closing and the same pointer as a descriptor, which stays null unless opening
 * succeeded. A record read by Reader::next() lands in the descriptor's own store, which can be
 * handed to Writer::put().
 */
#include "em710_support.hpp"

#include <cstring>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace em710test {

namespace {
uint32_t le32(const unsigned char *p) {
  // The top byte is widened first, because a value of 0x80 or more shifted by 24 would not fit a
  // signed int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
}  // namespace

std::vector<Datagram> walk(const Bytes &file) {
  std::vector<Datagram> out;
  std::size_t i = 0;
  while (i + 8 <= file.size()) {
    const uint32_t length = le32(&file[i]);
    // The length leaves out its own four bytes. A bad or cut datagram ends the walk, keeping those
    // already found.
    if (length < 4 || i + 4 + length > file.size()) break;
    out.push_back({file[i + 5], i, Bytes(file.begin() + i, file.begin() + i + 4 + length)});
    i += 4 + length;
  }
  return out;
}

std::vector<Datagram> of_type(const std::vector<Datagram> &all, unsigned char type) {
  std::vector<Datagram> out;
  for (const Datagram &g : all)
    if (g.type == type) out.push_back(g);
  return out;
}

Bytes frame(unsigned char type, int sonar, const Bytes &body, bool little) {
  Bytes out(4);
  out.push_back(0x02);
  out.push_back(type);
  if (little) {
    out.push_back(sonar & 0xFF);
    out.push_back((sonar >> 8) & 0xFF);
  } else {
    out.push_back((sonar >> 8) & 0xFF);
    out.push_back(sonar & 0xFF);
  }
  out.insert(out.end(), body.begin(), body.end());
  unsigned sum = 0;
  // The sum runs from the type byte to the end of the body, skipping length and STX, so it is
  // taken before ETX is added.
  for (std::size_t k = 5; k < out.size(); ++k) sum += out[k];
  out.push_back(0x03);
  if (little) {
    out.push_back(sum & 0xFF);
    out.push_back((sum >> 8) & 0xFF);
  } else {
    out.push_back((sum >> 8) & 0xFF);
    out.push_back(sum & 0xFF);
  }
  const uint32_t length = static_cast<uint32_t>(out.size() - 4);
  // A length of 300 (0x012C) gives 2C 01 00 00 little-endian and 00 00 01 2C big-endian.
  for (int k = 0; k < 4; ++k) out[little ? k : 3 - k] = (length >> (8 * k)) & 0xFF;
  return out;
}

std::string sample(const char *name) {
  return qz::test::testdata(std::string("all/") + name);
}

Reader::Reader(const std::string &path, int verbose, int format) : verbose_(verbose) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1962, 2, 21, 10, 30, 0, 0};
  const int etime[7] = {2062, 2, 21, 10, 30, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int nb = 0, na = 0, ns = 0;
  if (qz_read_init(verbose, path.c_str(), format, 1, 0, bounds, btime, etime, 0.0, 1.0e9, &handle_, &btime_d, &etime_d,
                   &nb, &na, &ns, &open_error_) == QZ_SUCCESS)
    d_ = static_cast<qz_io_descriptor *>(handle_);
}

Reader::~Reader() {
  int error = 0;
  if (handle_ != nullptr) qz_close(verbose_, &handle_, &error);
}

int Reader::next(int *error) {
  int kind = 0;
  // Call only when ok() is true, as d_ is dereferenced unchecked.
  return qz_read_ping(verbose_, d_, d_->own_store, &kind, error);
}

Writer::Writer(const std::string &path, int format) {
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &handle_, &nb, &na, &ns, &error) == QZ_SUCCESS)
    d_ = static_cast<qz_io_descriptor *>(handle_);
}

Writer::~Writer() {
  close();
}

int Writer::put(void *store, int *error) {
  return qz_write_ping(0, d_, store, error);
}

int Writer::close() {
  int error = 0;
  if (handle_ == nullptr) return QZ_SUCCESS;
  const int status = qz_close(0, &handle_, &error);
  // The descriptor is gone after closing, so ok() turns false.
  d_ = nullptr;
  return status;
}

}  // namespace em710test
