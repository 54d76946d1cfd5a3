// Test helpers of the single-beam family: a file opened for reading or
// writing through the library, with its own store.
#ifndef SONARCORE_FORMATS_SINGLEBEAM_TESTS_SUPPORT_SINGLEBEAM_TEST_HPP
#define SONARCORE_FORMATS_SINGLEBEAM_TESTS_SUPPORT_SINGLEBEAM_TEST_HPP

#include <gtest/gtest.h>

#include <string>

#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::test::singlebeam {

// Opens a file through the library on construction and closes it on destruction, so a test needs
// no cleanup of its own. Reads and writes both go through the descriptor's own store: a record
// read is looked at in store(), and one to be written is filled in there first.
class File {
 public:
  // mode 'r' or 'w'
  File(int format, const std::string &path, char mode) {
    int beams = 0, amps = 0, pixels = 0;
    if (mode == 'r') {
      const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
      const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
      const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
      double btime_d = 0.0, etime_d = 0.0;
      qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr_, &btime_d, &etime_d,
                   &beams, &amps, &pixels, &open_error_);
    } else {
      qz_write_init(0, path.c_str(), format, &ptr_, &beams, &amps, &pixels, &open_error_);
    }
    // A fatal assertion cannot stand in a constructor, so a failed open is only recorded and the
    // test runs on; check ok() before read(), write() or store(), which dereference the
    // descriptor.
    EXPECT_NE(ptr_, nullptr) << "open error " << open_error_;
  }
  ~File() { close(); }
  // A copy would hold the same descriptor and close it a second time.
  File(const File &) = delete;
  File &operator=(const File &) = delete;

  int close() {
    int error = QZ_ERROR_NONE;
    // The destructor calls this again after an explicit close() and relies on ptr_ being null by
    // then.
    if (ptr_ != nullptr) qz_close(0, &ptr_, &error);
    return error;
  }
  bool ok() const { return ptr_ != nullptr; }
  qz_io_descriptor *d() { return static_cast<qz_io_descriptor *>(ptr_); }
  qzsys_singlebeam &store() { return *static_cast<qzsys_singlebeam *>(d()->own_store); }

  // One record through qz_read_ping; returns the status.
  int read(int *kind, int *error) {
    *error = QZ_ERROR_NONE;
    return qz_read_ping(0, ptr_, d()->own_store, kind, error);
  }
  int write(int *error) {
    *error = QZ_ERROR_NONE;
    return qz_write_ping(0, ptr_, d()->own_store, error);
  }

 private:
  void *ptr_ = nullptr;
  int open_error_ = QZ_ERROR_NONE;
};

// One read's outcome.
struct Read {
  int status, error, kind;
};

inline Read read_one(File &f) {
  // Zeroed so that kind is 0 if the read sets none.
  Read r{};
  r.status = f.read(&r.kind, &r.error);
  return r;
}

}  // namespace qz::test::singlebeam

#endif
