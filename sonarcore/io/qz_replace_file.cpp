// Whole-file replacement for the companion files the library rewrites.
#include <sonarcore/qz_status.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "io/qz_name_util.h"

namespace qz::names {

namespace {

bool write_all(std::FILE *f, std::string_view text) {
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return (std::fclose(f) == 0) && ok;
}

}  // namespace

int replace_file(const std::string &name, std::string_view text) {
  std::string tmpname = name + ".XXXXXX";
  const int fd = ::mkstemp(tmpname.data());
  if (fd < 0) {
    // The folder takes no new file, but the old one may still be writable.
    std::FILE *f = std::fopen(name.c_str(), "w");
    if (f == nullptr) return QZ_ERROR_OPEN_FAIL;
    return write_all(f, text) ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::FILE *f = ::fdopen(fd, "w");
  if (f == nullptr) {
    ::close(fd);
    std::remove(tmpname.c_str());
    return QZ_ERROR_OPEN_FAIL;
  }
  if (!write_all(f, text)) {
    std::remove(tmpname.c_str());
    return QZ_ERROR_WRITE_FAIL;
  }
  if (std::rename(tmpname.c_str(), name.c_str()) != 0) {
    std::remove(tmpname.c_str());
    return QZ_ERROR_OPEN_FAIL;
  }
  return QZ_ERROR_NONE;
}

}  // namespace qz::names
