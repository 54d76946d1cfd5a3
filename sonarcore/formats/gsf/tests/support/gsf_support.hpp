// Helpers of the GSF store and driver tests: a descriptor with format 121's
// slots, stores from its store slots, and the sample files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_gsf.h"

namespace gsftest {

// The sample files sit beside the repository; from a worktree they are found
// further up.
inline std::string gsf_file(const std::string &name) {
  namespace fs = std::filesystem;
  fs::path dir = QZ_TESTDATA_DIR;
  if (!fs::is_directory(dir))
    for (fs::path p = fs::absolute(QZ_SOURCE_DIR); p.has_relative_path(); p = p.parent_path())
      if (fs::is_directory(p / "shared" / "testdata")) {
        dir = p / "shared" / "testdata";
        break;
      }
  return (dir / "gsf" / name).string();
}

// A descriptor registered as format 121, as the open functions leave it
// before the files are opened.
struct Gsf121 {
  std::unique_ptr<qz_io_descriptor> d = std::make_unique<qz_io_descriptor>();
  int error = 0;
  Gsf121() {
    d->format = 121;
    EXPECT_EQ(qzr_register_gsfgenmb(0, d.get(), &error), QZ_SUCCESS);
  }
  void *ptr() { return d.get(); }
};

// A store made and released through the store slots.
struct Store {
  qz_io_descriptor *d;
  void *p = nullptr;
  explicit Store(Gsf121 &g) : d(g.d.get()) {
    int error = 0;
    EXPECT_EQ(d->store_alloc(0, d, &p, &error), QZ_SUCCESS);
  }
  ~Store() {
    int error = 0;
    d->store_free(0, d, &p, &error);
  }
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;
  qzsys_gsf *operator->() { return static_cast<qzsys_gsf *>(p); }
  gsfSwathBathyPing &ping() { return static_cast<qzsys_gsf *>(p)->records.mb_ping; }
};

}  // namespace gsftest
