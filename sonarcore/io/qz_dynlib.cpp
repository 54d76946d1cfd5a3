// Libraries loaded on first use (see qz_dynlib.hpp).
#include "io/qz_dynlib.hpp"

#include <dlfcn.h>

#include <cstdio>

namespace qz::dynlib {

void *Symbols::find(const char *name) {
  void *p = dlsym(library_, name);
  if (p == nullptr && missing_ == nullptr) missing_ = name;
  return p;
}

void *open_library(const char *what, const char *soname) {
  // Local binding: its symbols serve only the calls made through the table.
  if (void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL)) return library;
  const char *reason = dlerror();
  std::fprintf(stderr, "sonarcore: the %s library (%s) could not be loaded: %s\n", what, soname,
               reason != nullptr ? reason : "unknown reason");
  return nullptr;
}

void report_missing(const char *what, const char *symbol) {
  std::fprintf(stderr, "sonarcore: the %s library lacks %s; it is not used\n", what, symbol);
}

}  // namespace qz::dynlib
