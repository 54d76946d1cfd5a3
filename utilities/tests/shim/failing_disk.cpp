// Preloaded into a program by the tests: a disk that fails under one folder.
// Writes through write() to files under FAILING_DISK_DIR take at most
// FAILING_DISK_BYTES bytes in all (a short write, then ENOSPC); with
// FAILING_DISK_CLOSE set, closing such a file reports EIO. Writes the C
// library makes for its own streams do not pass here. With
// FAILING_DISK_FSYNC set, flushing such a file to the disk reports EIO. A
// rename onto a name ending in FAILING_DISK_RENAME fails with EIO; one onto
// a name ending in FAILING_DISK_RENAME_SIGNAL is ended by SIGTERM first.
// With FAILING_DISK_NO_LINKS set, the folder takes no hard links (EPERM).
// With FAILING_DISK_OPENED naming a file, each name fopen opens for reading
// is added to it, a line each, so a test can count how often a file is read.
// With FAILING_DISK_GROW naming a file, its second opening for reading
// first appends the bytes of FAILING_DISK_GROW_FROM to it: a file still
// being logged, grown between two reads of a program. With
// FAILING_DISK_NO_MEMORY set, fopen of a name ending in it fails as when
// memory runs out (ENOMEM). With FAILING_DISK_ALLOC_LIMIT set to a byte
// count, once a name ending in FAILING_DISK_ALLOC_AFTER has been opened, each
// allocation of at least that many bytes fails as when memory runs out.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long long written = 0;

// A file under FAILING_DISK_DIR; unless `any_mode`, one open for writing.
bool watched(int fd, bool any_mode = false) {
  const char *dir = std::getenv("FAILING_DISK_DIR");
  if (dir == nullptr || *dir == '\0' || fd < 0) return false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (!any_mode && (flags & O_ACCMODE) == O_RDONLY)) return false;
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  return std::strncmp(target, dir, std::strlen(dir)) == 0;
}

template <typename F>
F next(const char *name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t n) {
  static auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
  const char *limit = std::getenv("FAILING_DISK_BYTES");
  if (limit == nullptr || !watched(fd)) return real(fd, buf, n);
  const long long room = std::atoll(limit) - written;
  if (room <= 0) {
    errno = ENOSPC;
    return -1;
  }
  const size_t take = static_cast<long long>(n) < room ? n : static_cast<size_t>(room);
  const ssize_t w = real(fd, buf, take);
  if (w > 0) written += w;
  return w;
}

extern "C" int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  const bool fail = std::getenv("FAILING_DISK_CLOSE") != nullptr && watched(fd);
  const int rc = real(fd);
  if (rc == 0 && fail) {
    errno = EIO;
    return -1;
  }
  return rc;
}

extern "C" int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  if (std::getenv("FAILING_DISK_FSYNC") != nullptr && watched(fd, true)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int rename(const char *from, const char *to) {
  static auto real = next<int (*)(const char *, const char *)>("rename");
  const char *refused = std::getenv("FAILING_DISK_RENAME");
  const size_t n = refused != nullptr ? std::strlen(refused) : 0, m = to != nullptr ? std::strlen(to) : 0;
  if (n > 0 && m >= n && std::strcmp(to + m - n, refused) == 0) {
    errno = EIO;
    return -1;
  }
  const char *ends = std::getenv("FAILING_DISK_RENAME_SIGNAL");
  const size_t k = ends != nullptr ? std::strlen(ends) : 0;
  if (k > 0 && m >= k && std::strcmp(to + m - k, ends) == 0) ::raise(SIGTERM);
  return real(from, to);
}

extern "C" int link(const char *from, const char *to) {
  static auto real = next<int (*)(const char *, const char *)>("link");
  const char *dir = std::getenv("FAILING_DISK_DIR");
  if (std::getenv("FAILING_DISK_NO_LINKS") != nullptr && dir != nullptr && *dir != '\0' &&
      std::strncmp(to, dir, std::strlen(dir)) == 0) {
    errno = EPERM;
    return -1;
  }
  return real(from, to);
}

namespace {

// Adds `path` to the log of FAILING_DISK_OPENED when it is opened for reading.
void note_opened(const char *path, const char *mode) {
  const char *log = std::getenv("FAILING_DISK_OPENED");
  if (log == nullptr || *log == '\0' || path == nullptr || mode == nullptr || mode[0] != 'r') return;
  static auto real_write = next<ssize_t (*)(int, const void *, size_t)>("write");
  const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = std::string(path) + "\n";
  (void)real_write(fd, line.data(), line.size());
  ::close(fd);
}

void grow_on_second_reading(const char *path, const char *mode) {
  const char *grown = std::getenv("FAILING_DISK_GROW");
  const char *from = std::getenv("FAILING_DISK_GROW_FROM");
  if (grown == nullptr || from == nullptr || path == nullptr || mode == nullptr || mode[0] != 'r' ||
      std::strcmp(path, grown) != 0)
    return;
  static int openings = 0;
  if (++openings != 2) return;
  static auto real_write = next<ssize_t (*)(int, const void *, size_t)>("write");
  const int in = ::open(from, O_RDONLY | O_CLOEXEC);
  const int out = ::open(grown, O_WRONLY | O_APPEND | O_CLOEXEC);
  char block[65536];
  ssize_t n = 0;
  while (in >= 0 && out >= 0 && (n = ::read(in, block, sizeof block)) > 0) (void)real_write(out, block, n);
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
}

// Set once the file after which large allocations fail has been opened.
long long alloc_limit = -1;

void arm_allocations(const char *path) {
  const char *after = std::getenv("FAILING_DISK_ALLOC_AFTER");
  const char *limit = std::getenv("FAILING_DISK_ALLOC_LIMIT");
  const size_t n = after != nullptr ? std::strlen(after) : 0, m = path != nullptr ? std::strlen(path) : 0;
  if (limit != nullptr && n > 0 && m >= n && std::strcmp(path + m - n, after) == 0) alloc_limit = std::atoll(limit);
}

bool allocation_fails(size_t n) {
  if (alloc_limit < 0 || static_cast<long long>(n) < alloc_limit) return false;
  errno = ENOMEM;
  return true;
}

bool out_of_memory(const char *path) {
  const char *ends = std::getenv("FAILING_DISK_NO_MEMORY");
  const size_t n = ends != nullptr ? std::strlen(ends) : 0, m = path != nullptr ? std::strlen(path) : 0;
  if (n == 0 || m < n || std::strcmp(path + m - n, ends) != 0) return false;
  errno = ENOMEM;
  return true;
}

}  // namespace

// The sanitizer's allocator where it is loaded, else the C library's: found
// without dlsym, which itself allocates.
extern "C" {
void *__interceptor_malloc(size_t) __attribute__((weak));
void *__interceptor_calloc(size_t, size_t) __attribute__((weak));
void *__interceptor_realloc(void *, size_t) __attribute__((weak));
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
}

extern "C" void *malloc(size_t n) {
  if (allocation_fails(n)) return nullptr;
  return __interceptor_malloc != nullptr ? __interceptor_malloc(n) : __libc_malloc(n);
}

extern "C" void *calloc(size_t count, size_t size) {
  if (allocation_fails(count * size)) return nullptr;
  return __interceptor_calloc != nullptr ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}

extern "C" void *realloc(void *p, size_t n) {
  if (allocation_fails(n)) return nullptr;
  return __interceptor_realloc != nullptr ? __interceptor_realloc(p, n) : __libc_realloc(p, n);
}

extern "C" FILE *fopen(const char *path, const char *mode) {
  static auto real = next<FILE *(*)(const char *, const char *)>("fopen");
  if (out_of_memory(path)) return nullptr;
  arm_allocations(path);
  note_opened(path, mode);
  grow_on_second_reading(path, mode);
  return real(path, mode);
}

extern "C" FILE *fopen64(const char *path, const char *mode) {
  static auto real = next<FILE *(*)(const char *, const char *)>("fopen64");
  if (out_of_memory(path)) return nullptr;
  arm_allocations(path);
  note_opened(path, mode);
  grow_on_second_reading(path, mode);
  return real(path, mode);
}
