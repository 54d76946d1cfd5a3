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

void *open_library(const char *what, std::initializer_list<const char *> sonames) {
  const char *reason = "no library name";
  const char *tried = "";
  for (const char *soname : sonames) {
    if (soname == nullptr || *soname == '\0') continue;
    // Local binding: its symbols serve only this library's calls.
    if (void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL)) return library;
    tried = soname;
    if (const char *e = dlerror()) reason = e;
  }
  std::fprintf(stderr, "sonarcore: the %s library (%s) could not be loaded: %s\n", what, tried, reason);
  return nullptr;
}

void report_missing(const char *what, const char *symbol) {
  std::fprintf(stderr, "sonarcore: the %s library lacks %s; it is not used\n", what, symbol);
}

}  // namespace qz::dynlib
