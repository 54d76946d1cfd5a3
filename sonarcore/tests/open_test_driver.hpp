// A scripted stand-in for one format's register function, for the opening
// tests. A test executable that includes this header defines
// qzr_register_em710raw itself; the executable's definition takes the place
// of the library's, so opening format 58 (QZF_EM710RAW) gets the attributes
// and the allocation slots scripted here. A test file that includes it is
// built as an executable of its own (cmake/QZTests.cmake), since the stand-in
// would otherwise replace the library's function for every test of its folder.
#ifndef QZ_TESTS_OPEN_TEST_DRIVER_HPP
#define QZ_TESTS_OPEN_TEST_DRIVER_HPP

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace opentest {

constexpr int kFormat = QZF_EM710RAW;

struct Script {
  int filetype = QZ_FILETYPE_STDIO;
  int numfile = 1;
  int beams_bath = 151;
  int beams_amp = 151;
  int pixels_ss = 1024;
  bool driver = true;        // fill the format_alloc and format_free slots
  bool alloc_fails = false;  // format_alloc makes its work area, then fails
  bool alloc_throws = false; // format_alloc makes its work area, then throws
  int alloc_calls = 0;
  int free_calls = 0;
};

inline Script script;

inline int test_alloc(int verbose, void *sonarcore_ptr, int *error) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  script.alloc_calls++;
  if (qz_mallocd(verbose, __FILE__, __LINE__, 256, &d->work_area, error) != QZ_SUCCESS) return QZ_FAILURE;
  d->work_area_size = 256;
  if (script.alloc_throws) throw std::runtime_error("scripted");
  if (script.alloc_fails) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  if (qz_mallocd(verbose, __FILE__, __LINE__, 512, &d->own_store, error) != QZ_SUCCESS) return QZ_FAILURE;
  // Names are at most 1019 characters, so these suffixes fit.
  strcpy(d->file2, d->file);
  strcat(d->file2, ".2");
  strcpy(d->file3, d->file);
  strcat(d->file3, ".3");
  return QZ_SUCCESS;
}

inline int test_free(int verbose, void *sonarcore_ptr, int *error) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  script.free_calls++;
  qz_freed(verbose, __FILE__, __LINE__, &d->own_store, error);
  qz_freed(verbose, __FILE__, __LINE__, &d->work_area, error);
  return QZ_SUCCESS;
}

}  // namespace opentest

extern "C" int qzr_register_em710raw(int verbose, void *sonarcore_ptr, int *error) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const opentest::Script &s = opentest::script;
  d->system = QZ_SYS_SIMRAD3;
  d->beams_bath_max = s.beams_bath;
  d->beams_amp_max = s.beams_amp;
  d->pixels_ss_max = s.pixels_ss;
  snprintf(d->format_name, sizeof(d->format_name), "TESTFMT");
  snprintf(d->system_name, sizeof(d->system_name), "TEST");
  d->numfile = s.numfile;
  d->filetype = s.filetype;
  if (s.driver) {
    d->format_alloc = opentest::test_alloc;
    d->format_free = opentest::test_free;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

#endif
