// Helpers of the format 56 and 57 tests: datagram framing done here
// independently of the library, and files opened through the library's own
// entry points.
#ifndef SIMRAD2_TESTS_EM300_SUPPORT_HPP
#define SIMRAD2_TESTS_EM300_SUPPORT_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "sonarcore/qz_io.h"
#include "sonarcore/qzsys_simrad2.h"

namespace em300test {

using Bytes = std::vector<unsigned char>;

// Frames a body (the bytes after the model number, before the ETX) as a
// datagram: length, STX, type byte, model, body, ETX, checksum, with the
// length, model and checksum in the given byte order.
Bytes frame(unsigned char type, int model, const Bytes &body, bool little);

// The bytes of several datagrams one after the other.
Bytes join(const std::vector<Bytes> &parts);

// An open file of format 56 or 57; closes on destruction.
class Reader {
 public:
  Reader(const std::string &path, int format, int verbose = 0);
  ~Reader();
  Reader(const Reader &) = delete;
  Reader &operator=(const Reader &) = delete;
  bool ok() const { return d_ != nullptr; }
  // Reads the next record through the read slot; returns its status.
  int next(int *error);
  qz_io_descriptor *d() const { return d_; }
  qzsys_simrad2 *store() const { return static_cast<qzsys_simrad2 *>(d_->own_store); }

 private:
  qz_io_descriptor *d_ = nullptr;
  void *handle_ = nullptr;
  int verbose_;
};

class Writer {
 public:
  Writer(const std::string &path, int format);
  ~Writer();
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;
  bool ok() const { return d_ != nullptr; }
  int put(void *store, int *error);
  int close();

 private:
  qz_io_descriptor *d_ = nullptr;
  void *handle_ = nullptr;
};

}  // namespace em300test

#endif
