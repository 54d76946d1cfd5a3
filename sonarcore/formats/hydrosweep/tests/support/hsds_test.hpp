// Test helpers of the Hydrosweep DS formats: reading a file record by record
// through the public interface, and writing stores to a file.
#ifndef SONARCORE_FORMATS_ATLAS_TESTS_SUPPORT_HSDS_TEST_HPP
#define SONARCORE_FORMATS_ATLAS_TESTS_SUPPORT_HSDS_TEST_HPP

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hsds.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test::hsds {

// One read_ping outcome and, when it succeeded, the store it filled.
struct Read {
  int status = 0;
  int kind = 0;
  int error = 0;
  qzsys_hsds store{};
};

// Opens `path` in `format` for reading; null (with a test failure) if it fails.
inline void *open_read(int format, const std::string &path) {
  void *ptr = qz::test::open_unbounded(path, format);
  return ptr;
}

// Every read of the file up to and including the first fatal one.
inline std::vector<Read> read_all(int format, const std::string &path) {
  std::vector<Read> out;
  void *ptr = open_read(format, path);
  if (ptr == nullptr) return out;
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  for (int guard = 0; guard < 100000; guard++) {
    Read r;
    r.status = qz_read_ping(0, ptr, store, &r.kind, &r.error);
    if (r.status == QZ_SUCCESS) std::memcpy(&r.store, store, sizeof(qzsys_hsds));
    out.push_back(r);
    if (r.status != QZ_SUCCESS && r.error >= 0) break;
  }
  int error = 0;
  qz_close(0, &ptr, &error);
  return out;
}

// Kinds of the successful reads, with the error of each failed one as -100 + error.
inline std::vector<int> kinds(const std::vector<Read> &reads) {
  std::vector<int> k;
  for (const Read &r : reads) k.push_back(r.status == QZ_SUCCESS ? r.kind : -100 + r.error);
  return k;
}

// Writes each store through the format's writer; the errors of the writes.
inline std::vector<int> write_stores(int format, const std::string &path, const std::vector<qzsys_hsds> &stores) {
  std::vector<int> errors;
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  EXPECT_EQ(qz_write_init(0, path.c_str(), format, &ptr, &nb, &na, &ns, &error), QZ_SUCCESS);
  if (ptr == nullptr) return errors;
  for (const qzsys_hsds &s : stores) {
    qzsys_hsds copy = s;
    error = 0;
    qz_write_ping(0, ptr, &copy, &error);
    errors.push_back(error);
  }
  qz_close(0, &ptr, &error);
  return errors;
}

// A store of `kind`, everything else zero.
inline qzsys_hsds store_of(int kind) {
  qzsys_hsds s{};
  s.kind = kind;
  return s;
}

}  // namespace qz::test::hsds

#endif
