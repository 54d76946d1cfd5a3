// The exported interface of libsonarcore.so: nm -D lists the C-linkage
// registry, memory and format info/register functions.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "sonarcore/qz_format.h"
#include "sonarcore/qz_memory.h"

namespace test_exports {

namespace {

// Checks which functions the built library offers to other programs, by their unmangled names. The
// path comes from dladdr on qz_format, the symbol names from the output of nm, and the test
// compares them with a list of required names and with the number of format functions. Both
// helpers return an empty value on failure, which the test rejects first so that a missing tool is
// not mistaken for missing exports.
std::string library_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&qz_format), &info) == 0 || info.dli_fname == nullptr) return "";
  return info.dli_fname;
}

std::set<std::string> dynamic_symbols(const std::string &lib) {
  std::set<std::string> symbols;
  const std::string cmd = "nm -D --defined-only '" + lib + "'";
  FILE *pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return symbols;
  char line[1024];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    char addr[64], type[8], name[512];
    // Each line holds an address, a type letter and a name; the field widths are one less than the
    // buffers to leave room for the terminator. Type T means a global function in the code
    // section, so data and weak symbols are left out.
    if (std::sscanf(line, "%63s %7s %511s", addr, type, name) == 3 && std::string(type) == "T") symbols.insert(name);
  }
  pclose(pipe);
  return symbols;
}

TEST(Exports, NmShowsRegistryMemoryAndFormatFunctions) {
  const std::string lib = library_path();
  ASSERT_NE(lib.find("libsonarcore.so"), std::string::npos) << lib;
  const auto symbols = dynamic_symbols(lib);
  ASSERT_FALSE(symbols.empty()) << "nm failed on " << lib;
  // The names are compared as plain C names. A function that lost its C linkage would be listed
  // under a mangled name and fail here.
  for (const char *name : {"qz_format",
                           "qz_format_register",
                           "qz_format_info",
                           "qz_format_system",
                           "qz_format_description",
                           "qz_format_dimensions",
                           "qz_format_flags",
                           "qz_format_source",
                           "qz_format_beamwidth",
                           "qz_memory_list",
                           "qz_memory_clear",
                           "qz_memory_status",
                           "qz_mallocd",
                           "qz_reallocd",
                           "qz_freed",
                           "qz_malloc",
                           "qz_realloc",
                           "qz_free",
                           "qz_mem_debug_on",
                           "qz_mem_debug_off",
                           "qz_error",
                           "qz_notice_message",
                           "qz_notice_get_list",
                           "qz_notice_log_datatype",
                           "qz_notice_log_error",
                           "qz_notice_log_problem",
                           "qz_get_binary_int",
                           "qz_put_binary_double",
                           "qz_swap_check",
                           "qz_get_bounds",
                           "qz_double_compare",
                           "qz_edit_compare",
                           "qzr_info_em710raw",
                           "qzr_register_em710raw",
                           "qzr_info_qzncdfxt",
                           "qzr_register_qznetcdf",
                           "qzr_info_3ddepthp",
                           "qzr_register_gsfgenmb"})
    EXPECT_TRUE(symbols.count(name)) << name;
  // The totals catch what the list above cannot: a format function added or dropped without being
  // named there. A new format with its own pair of functions raises both numbers by one.
  int ninfo = 0, nregister = 0;
  for (const auto &s : symbols) {
    if (s.rfind("qzr_info_", 0) == 0) ninfo++;
    if (s.rfind("qzr_register_", 0) == 0) nregister++;
  }
  EXPECT_EQ(ninfo, 84);      // one info function per current id
  EXPECT_EQ(nregister, 83);  // formats 75 and 76 share one register function
  // Format 76 has an info function of its own but is registered through qzr_register_qznetcdf,
  // which is why there is one register function fewer than info functions.
  EXPECT_FALSE(symbols.count("qzr_register_qzncdfxt"));
}

}  // namespace

}  // namespace test_exports
