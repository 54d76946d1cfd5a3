// Helpers of the format 56 and 57 tests.
#include "em300_support.hpp"

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace em300test {

namespace {

// Overwrites bytes that must already exist in out. Byte k counts from the least significant, so
// 300 (0x012C) becomes 2C 01 little-endian and 01 2C big-endian.
void put(Bytes &out, std::size_t at, uint32_t v, int width, bool little) {
  for (int k = 0; k < width; ++k) out[at + (little ? k : width - 1 - k)] = (v >> (8 * k)) & 0xFF;
}

}  // namespace

Bytes frame(unsigned char type, int model, const Bytes &body, bool little) {
  Bytes out(8, 0);
  out[4] = 0x02;
  out[5] = type;
  put(out, 6, static_cast<uint32_t>(model), 2, little);
  out.insert(out.end(), body.begin(), body.end());
  unsigned sum = 0;
  // The checksum runs from the type byte to the end of the body, so it is taken before the ETX is
  // appended.
  for (std::size_t k = 5; k < out.size(); ++k) sum += out[k];
  out.push_back(0x03);
  out.resize(out.size() + 2);
  put(out, out.size() - 2, sum & 0xFFFF, 2, little);
  // Written last because it needs the final size. The length does not count its own four bytes: a
  // 21-byte body gives 32 bytes in total and a length of 28.
  put(out, 0, static_cast<uint32_t>(out.size() - 4), 4, little);
  return out;
}

Bytes join(const std::vector<Bytes> &parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// On failure d_ stays null, so callers check ok() before they use next() or store().
Reader::Reader(const std::string &path, int format, int verbose) : verbose_(verbose) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1962, 2, 21, 10, 30, 0, 0};
  const int etime[7] = {2062, 2, 21, 10, 30, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_read_init(verbose, path.c_str(), format, 1, 0, bounds, btime, etime, 0.0, 1.0e9, &handle_, &btime_d,
                   &etime_d, &nb, &na, &ns, &error) == QZ_SUCCESS)
    d_ = static_cast<qz_io_descriptor *>(handle_);
}

Reader::~Reader() {
  int error = 0;
  if (handle_ != nullptr) qz_close(verbose_, &handle_, &error);
}

// Every record is read into the descriptor's one store, so pointers taken from store() see the
// next record's values.
int Reader::next(int *error) {
  int kind = 0;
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

// The destructor drops this status, so a test that cares about it calls close() itself. Clearing
// d_ makes ok() false afterwards.
int Writer::close() {
  int error = 0;
  if (handle_ == nullptr) return QZ_SUCCESS;
  const int status = qz_close(0, &handle_, &error);
  d_ = nullptr;
  return status;
}

}  // namespace em300test
