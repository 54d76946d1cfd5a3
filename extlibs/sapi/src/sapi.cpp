// Opening and closing of SURF data sets. A data set is the pair of files
// <name>.sda (soundings) and <name>.six (index) in one directory.
#include "sapi.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace {

struct DataSet {
  FILE *sda = nullptr;
  FILE *six = nullptr;
};

DataSet g_open;

bool regular_file(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

extern "C" {

int SAPI_open(const char *directory, const char *name, int verbose) {
  SAPI_close();
  if (directory == nullptr || name == nullptr || name[0] == '\0') return 1;
  const std::string base = std::string(directory) + "/" + name;
  const std::string sda = base + ".sda";
  const std::string six = base + ".six";
  if (!regular_file(sda) || !regular_file(six)) {
    if (verbose > 0) fprintf(stderr, "SAPI: no SURF data set %s\n", base.c_str());
    return 1;
  }
  g_open.sda = fopen(sda.c_str(), "rb");
  g_open.six = fopen(six.c_str(), "rb");
  if (g_open.sda == nullptr || g_open.six == nullptr) {
    SAPI_close();
    return 1;
  }
  return 0;
}

int SAPI_close(void) {
  const bool was_open = g_open.sda != nullptr || g_open.six != nullptr;
  if (g_open.sda != nullptr) fclose(g_open.sda);
  if (g_open.six != nullptr) fclose(g_open.six);
  g_open = DataSet{};
  return was_open ? 0 : 1;
}

}  // extern "C"
