// PROJ, netCDF and libtirpc are loaded on first use, not linked: a program
// that never projects or opens such a file starts without their libraries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sonarcore/io/qz_dynlib.hpp"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"

namespace test_dynlib {

namespace {

// Inspects the shared library that holds qz_format, found by asking dladdr which object contains
// that function's address. One test reads its dependency list through readelf and expects the
// three heavy names to be absent; another makes a projection and then looks for libproj among the
// objects loaded in the process. The last calls qz::dynlib directly and reads its messages from
// stderr. An empty path or list stands for a failed lookup, so the tests rule that out before they
// trust a missing name.
std::string sonarcore_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&qz_format), &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

// The DT_NEEDED names of a shared library, as readelf lists them.
std::vector<std::string> needed(const std::string &lib) {
  std::vector<std::string> names;
  FILE *pipe = popen(("readelf -d '" + lib + "'").c_str(), "r");
  if (pipe == nullptr) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string s(line);
    const auto open = s.find("Shared library: [");
    if (open == std::string::npos) continue;
    // The marker is 17 characters long, so in "Shared library: [libm.so.6]" the name starts right
    // after the opening bracket and runs up to the closing one.
    const auto start = open + 17;
    names.push_back(s.substr(start, s.find(']', start) - start));
  }
  pclose(pipe);
  return names;
}

// Whether a library whose path contains `fragment` is loaded in this process.
bool loaded(const std::string &fragment) {
  struct Search {
    const std::string *fragment;
    bool found;
  } search{&fragment, false};
  dl_iterate_phdr(
      [](dl_phdr_info *info, size_t, void *data) {
        auto *s = static_cast<Search *>(data);
        if (info->dlpi_name != nullptr && std::string(info->dlpi_name).find(*s->fragment) != std::string::npos)
          s->found = true;
        // Zero tells dl_iterate_phdr to go on. The walk continues after a match, which changes
        // nothing because found is not cleared again.
        return 0;
      },
      &search);
  return search.found;
}

TEST(LoadOnFirstUse, LibraryDoesNotLinkProjNetcdfOrTirpc) {
  const std::string lib = sonarcore_path();
  ASSERT_NE(lib.find("libsonarcore.so"), std::string::npos) << lib;
  const auto names = needed(lib);
  ASSERT_FALSE(names.empty()) << "readelf failed on " << lib;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    for (const char *heavy : {"libproj", "libnetcdf", "libtirpc"}) EXPECT_EQ(name.find(heavy), std::string::npos);
  }
}

TEST(LoadOnFirstUse, ProjectionLoadsProj) {
  void *pj = nullptr;
  int error = QZ_ERROR_NONE;
  ASSERT_EQ(qz_proj_init(0, "UTM32N", &pj, &error), QZ_SUCCESS) << error;
  EXPECT_TRUE(loaded("libproj.so"));
  double e = 0, n = 0;
  EXPECT_EQ(qz_proj_forward(0, pj, 9.0, 0.0, &e, &n, &error), QZ_SUCCESS);
  // Longitude 9 is the central meridian of UTM zone 32, where the easting is just the false
  // easting of 500000 m. That gives an exact expected value.
  EXPECT_NEAR(e, 500000.0, 1e-6);
  qz_proj_free(0, &pj, &error);
}

// Both pointers are looked up under names libm does not have. The test then expects a null table
// and a message with the first missing name.
struct TwoFunctions {
  int (*first)(void);
  int (*second)(void);
};

TEST(LoadOnFirstUse, MissingLibraryOrFunctionIsReportedAndGivesNoTable) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz::dynlib::open_library("Test", "libqz-no-such-library.so.0"), nullptr);
  const std::string missing_library = testing::internal::GetCapturedStderr();
  EXPECT_NE(missing_library.find("the Test library (libqz-no-such-library.so.0) could not be loaded"),
            std::string::npos)
      << missing_library;

  // libm is there, but has no function of this name.
  testing::internal::CaptureStderr();
  const TwoFunctions *table =
      qz::dynlib::load<TwoFunctions>("math", "libm.so.6", [](qz::dynlib::Symbols &s, TwoFunctions &t) {
        s.get("qz_no_such_function", t.first);
        s.get("qz_nor_this_one", t.second);
      });
  const std::string missing_function = testing::internal::GetCapturedStderr();
  EXPECT_EQ(table, nullptr);
  EXPECT_NE(missing_function.find("the math library lacks qz_no_such_function"), std::string::npos) << missing_function;
}

}  // namespace

}  // namespace test_dynlib
