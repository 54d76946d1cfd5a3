// Whole-file replacement for the companion files the library rewrites.
#include <fcntl.h>
#include <sonarcore/qz_status.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "io/qz_name_util.h"
#include "io/qz_sysutil.hpp"

namespace qz::names {

namespace {

// With `sync`, on the disk before it is closed.
bool write_all(std::FILE *f, std::string_view text, bool sync) {
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (ok && sync) ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  return (std::fclose(f) == 0) && ok;
}

// All of `bytes` at `offset`, through write() so that a preloaded failing
// disk sees it.
bool write_at(int fd, std::string_view bytes, off_t offset) {
  return ::lseek(fd, offset, SEEK_SET) == offset && qz::sys::write_all(fd, bytes.data(), bytes.size());
}

// No temporary can be made beside the file (a folder closed to new files, a
// name with no room for the temporary's suffix), so the file is rewritten in
// place. Its old bytes are read first and the file grows to the new length
// before any of them is overwritten: a full disk fails while they are whole,
// and a later failure writes them back.
int rewrite_in_place(const std::string &name, std::string_view text) {
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return QZ_ERROR_OPEN_FAIL;
  struct stat st {};
  const bool sized = ::fstat(fd, &st) == 0 && st.st_size >= 0;
  std::string old(sized ? static_cast<size_t>(st.st_size) : 0, '\0');
  if (!sized || qz::sys::read_at(fd, old.data(), old.size(), 0) != old.size()) {
    ::close(fd);
    return QZ_ERROR_OPEN_FAIL;
  }
  const size_t kept = std::min(old.size(), text.size());
  bool ok = true;
  if (text.size() > old.size() && (!write_at(fd, text.substr(kept), static_cast<off_t>(kept)) || ::fsync(fd) != 0)) {
    ok = false;
    (void)::ftruncate(fd, static_cast<off_t>(old.size()));
  } else if (!write_at(fd, text.substr(0, kept), 0) || ::ftruncate(fd, static_cast<off_t>(text.size())) != 0 ||
             ::fsync(fd) != 0) {
    ok = false;
    if (write_at(fd, old, 0)) (void)::ftruncate(fd, static_cast<off_t>(old.size()));
  }
  ok = ::close(fd) == 0 && ok;
  return ok ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
}

}  // namespace

int replace_file(const std::string &name, std::string_view text) {
  std::string tmpname = name + ".XXXXXX";
  const int fd = ::mkstemp(tmpname.data());
  if (fd < 0) return rewrite_in_place(name, text);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  std::FILE *f = ::fdopen(fd, "w");
  if (f == nullptr) {
    ::close(fd);
    std::remove(tmpname.c_str());
    return QZ_ERROR_OPEN_FAIL;
  }
  // A file that replaces another is on the disk before the rename: renamed
  // first, a crash could leave an empty file where the earlier one was.
  struct stat st {};
  if (!write_all(f, text, ::stat(name.c_str(), &st) == 0)) {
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
