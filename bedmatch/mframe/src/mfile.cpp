// File objects: a descriptor with the path, flags and permissions it was
// opened with. The framework's flag and permission bits are translated to
// the platform's at each open.
#include "bedmatch/mfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int platform_flags(mfile_flags_t flags) {
  int out = O_RDONLY;
  // The access mode is a single choice, unlike the flags below that are combined. Read-write is
  // tested first and wins over write-only, and read-only is what remains when neither is asked
  // for.
  if ((flags & MFILE_RDWR) != 0)
    out = O_RDWR;
  else if ((flags & MFILE_WRONLY) != 0)
    out = O_WRONLY;
  if ((flags & MFILE_APPEND) != 0) out |= O_APPEND;
  if ((flags & MFILE_CREATE) != 0) out |= O_CREAT;
  if ((flags & MFILE_TRUNC) != 0) out |= O_TRUNC;
  if ((flags & MFILE_EXCL) != 0) out |= O_EXCL;
  return out;
}

int platform_mode(mfile_mode_t mode) {
  struct Bit {
    mfile_mode_t ours;
    int platform;
  };
  static constexpr Bit kBits[] = {
      {MFILE_XOTH, S_IXOTH}, {MFILE_WOTH, S_IWOTH}, {MFILE_ROTH, S_IROTH}, {MFILE_RWXO, S_IRWXO},
      {MFILE_XGRP, S_IXGRP}, {MFILE_WGRP, S_IWGRP}, {MFILE_RGRP, S_IRGRP}, {MFILE_RWXG, S_IRWXG},
      {MFILE_XUSR, S_IXUSR}, {MFILE_WUSR, S_IWUSR}, {MFILE_RUSR, S_IRUSR}, {MFILE_RWXU, S_IRWXU},
  };
  int out = 0;
  for (const Bit &b : kBits) {
    if ((mode & b.ours) != 0) out |= b.platform;
  }
  return out;
}

const char *pad(uint16_t indent) {
  return indent > 0 ? " " : "";
}

// Opens the object's path; a descriptor it already holds is closed first so
// reopening never leaks one.
int open_path(mfile_file *self, int flags, int mode, bool with_mode) {
  // Descriptors of 0 or less count as not open throughout this file. The old one is closed before
  // the new open is tried, so a failed reopen leaves the object with no descriptor at all.
  if (self->fd > 0) close(self->fd);
  int fd = with_mode ? open(self->path, flags, mode) : open(self->path, flags);
  if (fd <= 0) {
    fprintf(stderr, "open failed [%d/%s]\n", errno, strerror(errno));
    self->fd = -1;
    return fd;
  }
  self->fd = fd;
  // These are the platform's bits, already translated, and mfile_rename hands them straight back
  // to open. They are updated only on success, so a failed open keeps the earlier values.
  self->flags = flags;
  if (with_mode) self->mode = mode;
  return fd;
}

}  // namespace

extern "C" {

// The path is copied, so the caller keeps its own string. A null path is accepted here, but
// mfile_open, mfile_mopen and mfile_fsize refuse such an object.
mfile_file *mfile_file_new(const char *path) {
  auto *self = static_cast<mfile_file *>(calloc(1, sizeof(mfile_file)));
  if (self == nullptr) return nullptr;
  // calloc leaves 0, which is a real descriptor number, so the closed state has to be set
  // explicitly.
  self->fd = -1;
  if (path != nullptr) self->path = strdup(path);
  return self;
}

// Releases memory only. Call mfile_close first, because the descriptor number is lost with the
// object.
void mfile_file_destroy(mfile_file **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  free((*pself)->path);
  free(*pself);
  *pself = nullptr;
}

void mfile_file_show(mfile_file *self, bool verbose, uint16_t indent) {
  if (self == nullptr) return;
  const char *p = pad(indent);
  fprintf(stderr, "%*s[self     %10p]\n", indent, p, static_cast<void *>(self));
  fprintf(stderr, "%*s[path     %10s]\n", indent, p, self->path != nullptr ? self->path : "(null)");
  fprintf(stderr, "%*s[fd       %10d]\n", indent, p, self->fd);
  fprintf(stderr, "%*s[flags    %010X]\n", indent, p, static_cast<unsigned>(self->flags));
  fprintf(stderr, "%*s[mode     %010X]\n", indent, p, static_cast<unsigned>(self->mode));
}

int mfile_open(mfile_file *self, mfile_flags_t flags) {
  if (self == nullptr || self->path == nullptr) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  return open_path(self, platform_flags(flags), 0, false);
}

// Differs from mfile_open in passing permissions, which the platform applies, less the umask, when
// the open creates the file. They are also remembered for mfile_rename.
int mfile_mopen(mfile_file *self, mfile_flags_t flags, mfile_mode_t mode) {
  if (self == nullptr || self->path == nullptr) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  return open_path(self, platform_flags(flags), platform_mode(mode), true);
}

int mfile_close(mfile_file *self) {
  if (self == nullptr || self->fd <= 0) return -1;
  int rc = close(self->fd);
  // Cleared even if close reports an error: the number may already belong to another file, so it
  // must not be closed a second time. A repeated call returns -1.
  self->fd = -1;
  return rc;
}

// Returns the new offset from the start of the file, so seeking by 0 from MFILE_END gives the
// file's size.
int64_t mfile_seek(mfile_file *self, int64_t offset, int whence) {
  if (self == nullptr) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  int how = SEEK_SET;
  switch (whence) {
    case MFILE_SET:
      how = SEEK_SET;
      break;
    case MFILE_CUR:
      how = SEEK_CUR;
      break;
    case MFILE_END:
      how = SEEK_END;
      break;
    default:
      fprintf(stderr, "ERR - invalid mode[%d]\n", whence);
      fprintf(stderr, "seek failed [%d/%s]\n", errno, strerror(errno));
      return -1;
  }
  off_t pos = lseek(self->fd, static_cast<off_t>(offset), how);
  if (pos < 0) {
    fprintf(stderr, "seek failed [%d/%s]\n", errno, strerror(errno));
    return -1;
  }
  return pos;
}

// A result of 0 means the end of the file, not a failure. Fewer bytes than asked for may come
// back, so a caller that needs an exact amount has to loop.
int64_t mfile_read(mfile_file *self, void *dest, uint32_t size) {
  if (self == nullptr || dest == nullptr || size == 0) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  ssize_t n = read(self->fd, dest, size);
  if (n < 0) {
    fprintf(stderr, "read failed [%d/%s]\n", errno, strerror(errno));
    return -1;
  }
  return n;
}

// May write fewer than len bytes; the caller continues from the returned count. Since len is at
// least 1, a result of 0 made no progress and is reported as a failure.
int64_t mfile_write(mfile_file *self, const void *src, uint32_t len) {
  if (self == nullptr || src == nullptr || len == 0) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  ssize_t n = write(self->fd, src, len);
  if (n <= 0) {
    fprintf(stderr, "write failed [%d/%s]\n", errno, strerror(errno));
    return -1;
  }
  return n;
}

int mfile_ftruncate(mfile_file *self, int64_t size) {
  if (self == nullptr) return -1;
  return ftruncate(self->fd, static_cast<off_t>(size));
}

// Formats straight to the descriptor with no stdio buffer kept between calls, so the output mixes
// in call order with mfile_write. After the call args is used up, and the caller still owes its
// va_end.
int mfile_vfprintf(mfile_file *self, const char *fmt, va_list args) {
  if (self == nullptr || self->fd <= 0) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  return vdprintf(self->fd, fmt, args);
}

int mfile_fprintf(mfile_file *self, const char *fmt, ...) {
  if (self == nullptr) return -1;
  va_list args;
  va_start(args, fmt);
  int n = mfile_vfprintf(self, fmt, args);
  va_end(args);
  return n;
}

// The results differ from the neighbouring calls: 1 when fsync succeeded, 0 when it failed and -1
// for an object that is not open.
int mfile_flush(mfile_file *self) {
  if (self == nullptr || self->fd <= 0) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  return fsync(self->fd) == 0 ? 1 : 0;
}

// Asks by path, not by descriptor, so it works on a closed object and describes whatever file the
// path names now.
int64_t mfile_fsize(mfile_file *self) {
  if (self == nullptr || self->path == nullptr) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  struct stat info {};
  if (stat(self->path, &info) != 0) {
    fprintf(stderr, "stat failed[%d/%s]\n", errno, strerror(errno));
    return -1;
  }
  return info.st_size;
}

int64_t mfile_mtime(const char *path) {
  if (path == nullptr) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  struct stat info {};
  if (stat(path, &info) != 0) {
    fprintf(stderr, "stat failed[%d/%s]\n", errno, strerror(errno));
    return -1;
  }
  return info.st_mtime;
}

// Points the object at another path and opens it there; no file on disk is moved or renamed. The
// old descriptor is closed first, so every failure after that leaves the object closed.
int mfile_rename(mfile_file *self, const char *path) {
  if (self == nullptr || path == nullptr) {
    fprintf(stderr, "invalid arguments\n");
    return -1;
  }
  if (self->fd > 0) {
    close(self->fd);
    self->fd = -1;
  }
  // Copied before the old path is freed, so a failed allocation keeps the old path, and passing
  // the object's own path string still works.
  char *copy = strdup(path);
  if (copy == nullptr) {
    fprintf(stderr, "open %s failed [%d/%s]\n", path, ENOMEM, strerror(ENOMEM));
    return -1;
  }
  free(self->path);
  self->path = copy;
  // Adds creation, and below it owner read and write, for this open only; the stored flags and
  // mode stay as they were. A stored mode of 0 thus opens with 0600.
  int flags = self->flags | O_CREAT;
  int mode = self->mode | S_IRUSR | S_IWUSR;
  int fd = open(self->path, flags, mode);
  if (fd <= 0) {
    fprintf(stderr, "open %s failed [%d/%s]\n", path, errno, strerror(errno));
    self->fd = -1;
    return fd;
  }
  self->fd = fd;
  return fd;
}

}  // extern "C"
