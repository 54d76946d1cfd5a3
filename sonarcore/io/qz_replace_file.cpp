// Whole-file replacement for the companion files the library rewrites.
#include <fcntl.h>
#include <sonarcore/qz_status.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "io/qz_name_util.h"

namespace qz::names {

namespace {

// With `sync`, on the disk before it is closed.
bool write_all(std::FILE *f, std::string_view text, bool sync) {
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (ok && sync) ok = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  return (std::fclose(f) == 0) && ok;
}

// All of `bytes` at `offset`. Through write(), so that a preloaded failing
// disk sees it.
bool write_at(int fd, std::string_view bytes, off_t offset) {
  if (::lseek(fd, offset, SEEK_SET) != offset) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool read_whole(int fd, std::string &out) {
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

// No temporary can be made beside the file (a folder closed to new files, a
// name with no room for the temporary's suffix), so the file is rewritten in
// place. Its old bytes are read first and the file grows to the new length
// before any of them is overwritten: a full disk fails while they are whole,
// and a later failure writes them back.
int rewrite_in_place(const std::string &name, std::string_view text) {
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return QZ_ERROR_OPEN_FAIL;
  std::string old;
  if (!read_whole(fd, old)) {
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
