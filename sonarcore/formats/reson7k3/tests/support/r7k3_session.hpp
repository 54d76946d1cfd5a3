// Test helpers of the format-89 tests: a descriptor open on a file for
// reading or writing, and the frames of a file split by record type.
#ifndef SONARCORE_FORMATS_RESON7K3_TESTS_SUPPORT_R7K3_SESSION_HPP
#define SONARCORE_FORMATS_RESON7K3_TESTS_SUPPORT_R7K3_SESSION_HPP

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace r7k3test {

using Bytes = std::vector<unsigned char>;

class Session {
 public:
  Session(const std::string &path, bool write) {
    const double bounds[4] = {-360, 360, -90, 90};
    const int btime[7] = {1962, 2, 21, 10, 30, 0, 0};
    const int etime[7] = {2062, 2, 21, 10, 30, 0, 0};
    double btime_d = 0, etime_d = 0;
    int nb = 0, na = 0, ns = 0;
    if (write)
      status_ = qz_write_init(0, path.c_str(), QZF_RESON7K3, &handle_, &nb, &na, &ns, &error_);
    else
      status_ = qz_read_init(0, path.c_str(), QZF_RESON7K3, 1, 0, bounds, btime, etime, 0.0, 1000000.0, &handle_,
                             &btime_d, &etime_d, &nb, &na, &ns, &error_);
  }
  ~Session() { close(); }
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  int close(int *status = nullptr) {
    int error = 0;
    int s = QZ_SUCCESS;
    if (handle_ != nullptr) s = qz_close(0, &handle_, &error);
    handle_ = nullptr;
    if (status != nullptr) *status = s;
    return error;
  }
  bool ok() const { return status_ == QZ_SUCCESS; }
  void *handle() const { return handle_; }
  qz_io_descriptor *d() const { return static_cast<qz_io_descriptor *>(handle_); }
  qzsys_reson7k3 *store() const { return static_cast<qzsys_reson7k3 *>(d()->own_store); }
  // One record or ping through the read slot (with ping completion).
  int read(int *kind, int *error) const { return qz_read_ping(0, handle_, store(), kind, error); }
  // One record or ping as the frame reader gives it, without completion.
  int read_frames(int *kind, int *error) const {
    const int status = qzr_reson7k3_rd_data(0, handle_, store(), error);
    *kind = store()->kind;
    return status;
  }
  int write(qzsys_reson7k3 *s, int *error) const { return qz_write_ping(0, handle_, s, error); }

 private:
  void *handle_ = nullptr;
  int status_ = QZ_FAILURE;
  int error_ = 0;
};

// The frames of a file in order, each as its type and bytes; a frame that
// does not fit ends the list.
inline std::vector<std::pair<uint32_t, Bytes>> split_frames(const Bytes &file) {
  std::vector<std::pair<uint32_t, Bytes>> out;
  std::size_t at = 0;
  while (at + 68 <= file.size()) {
    uint32_t size = 0, type = 0;
    std::memcpy(&size, &file[at + 8], 4);
    std::memcpy(&type, &file[at + 32], 4);
    if (size < 68 || at + size > file.size()) break;
    out.emplace_back(type, Bytes(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + size)));
    at += size;
  }
  return out;
}

}  // namespace r7k3test

#endif
