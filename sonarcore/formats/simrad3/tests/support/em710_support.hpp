// Helpers of the format 58 tests: an independent walk over a datagram file,
// datagram fixtures, and open files through the library's own entry points.
#ifndef SIMRAD3_TESTS_EM710_SUPPORT_HPP
#define SIMRAD3_TESTS_EM710_SUPPORT_HPP

#include <cstdint>
#include <string>
#include <vector>

#include "sonarcore/qz_io.h"
#include "sonarcore/qzsys_simrad3.h"

namespace em710test {

using Bytes = std::vector<unsigned char>;

// One datagram of a little-endian file: its type byte and all its bytes,
// from the length field through the checksum.
struct Datagram {
  unsigned char type;
  std::size_t offset;
  Bytes bytes;
};

// Walks a little-endian datagram file by its length fields alone.
std::vector<Datagram> walk(const Bytes &file);

// The datagrams of one type byte, in file order.
std::vector<Datagram> of_type(const std::vector<Datagram> &all, unsigned char type);

// Frames a body (the bytes after the model number, before the ETX) as a
// datagram: length, STX, type, model, body, ETX, checksum. `little` picks
// the byte order of the length, model and checksum.
Bytes frame(unsigned char type, int sonar, const Bytes &body, bool little = true);

// The samples used by several tests.
std::string sample(const char *name);  // path under testdata/all/

// An open file of format 58 (or `format`); closes on destruction.
class Reader {
 public:
  explicit Reader(const std::string &path, int verbose = 0, int format = QZF_EM710RAW);
  ~Reader();
  Reader(const Reader &) = delete;
  Reader &operator=(const Reader &) = delete;
  bool ok() const { return d_ != nullptr; }
  // Reads the next record through the read slot; returns its status.
  int next(int *error);
  qz_io_descriptor *d() const { return d_; }
  qzsys_simrad3 *store() const { return static_cast<qzsys_simrad3 *>(d_->own_store); }
  int open_error() const { return open_error_; }

 private:
  qz_io_descriptor *d_ = nullptr;
  void *handle_ = nullptr;
  int verbose_;
  int open_error_ = 0;
};

class Writer {
 public:
  explicit Writer(const std::string &path, int format = QZF_EM710RAW);
  ~Writer();
  Writer(const Writer &) = delete;
  Writer &operator=(const Writer &) = delete;
  bool ok() const { return d_ != nullptr; }
  int put(void *store, int *error);
  // Closes the file now; returns the close status.
  int close();
  qz_io_descriptor *d() const { return d_; }

 private:
  qz_io_descriptor *d_ = nullptr;
  void *handle_ = nullptr;
};

}  // namespace em710test

#endif
