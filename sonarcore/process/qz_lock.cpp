// Advisory lock files beside data files.
#include <sonarcore/qz_lock.h>
#include <sonarcore/qz_status.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "io/qz_name_util.h"
#include "io/qz_text_line.hpp"
#include "io/qz_sysutil.hpp"
#include "sonarcore/io/qz_guard.hpp"

using namespace qz::names;

namespace {

constexpr const char *kPurposeText[] = {"None (unknown)", "Process", "Edit Bathymetry", "Edit Navigation"};

std::string lock_name(const char *file) {
  return std::string(file) + ".lck";
}

int finish(int verbose, const char *func, int *error, int err, int status) {
  *error = err;
  trace_done(verbose, func, err, status);
  return status;
}

// The lock's text, as one block so that it goes out in one write.
std::string lock_text(const char *file, int purpose, const char *program_name) {
  const std::string user = qz::sys::user_name();
  const std::string cpu = qz::sys::host_name();
  const std::string date = qz::sys::date_text();
  const std::string program = program_name != nullptr ? program_name : "";
  std::string text =
      "# File " + std::string(file) + " \n# Locked by user <" + user + "> on cpu <" + cpu + "> at <" + date + ">\n";
  text += "Locking Program: " + program + "\n";
  text += "Locking User: " + user + "\n";
  text += "Locking CPU: " + cpu + "\n";
  text += "Locking Time: " + date + "\n";
  text += "Locking Purpose ID: " + std::to_string(purpose) + "\n";
  if (purpose >= 0 && purpose < static_cast<int>(std::size(kPurposeText)))
    text += "Locking Purpose Description: " + std::string(kPurposeText[purpose]) + "\n";
  return text;
}

// Writes all of text and closes fd; false when either fails.
bool write_whole(int fd, std::string_view text) {
  const bool all = qz::sys::write_all(fd, text.data(), text.size());
  return ::close(fd) == 0 && all;
}

}  // namespace

extern "C" {

int qz_pr_lockswathfile(int verbose, const char *file, int purpose, const char *program_name, int *error) try {
  trace_call(verbose, __func__);
  const std::string lck = lock_name(file);
  if (qz::sys::file_status(lck).exists) return finish(verbose, __func__, error, QZ_ERROR_FILE_LOCKED, QZ_FAILURE);

  const std::string text = lock_text(file, purpose, program_name);
  // The lock is written whole under a name of its own, then linked to the
  // lock's name: like an exclusive creation only one of two programs racing
  // here wins, and nobody reading the lock finds it still empty.
  std::string temp = lck + ".XXXXXX";
  const int tfd = ::mkstemp(temp.data());
  if (tfd >= 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(tfd, 0644 & ~mask);
    const bool written = write_whole(tfd, text);
    // Looked at again, as the writing gave another program time to lock.
    if (qz::sys::file_status(lck).exists) {
      ::unlink(temp.c_str());
      return finish(verbose, __func__, error, QZ_ERROR_FILE_LOCKED, QZ_FAILURE);
    }
    const int linked = written ? ::link(temp.c_str(), lck.c_str()) : -1;
    const int saved = errno;
    ::unlink(temp.c_str());
    if (linked == 0) return finish(verbose, __func__, error, QZ_ERROR_NONE, QZ_SUCCESS);
    // A file system without hard links falls back to creating the lock
    // in place.
    if (!written || (saved != EPERM && saved != ENOTSUP && saved != EOPNOTSUPP && saved != ENOSYS))
      return finish(verbose, __func__, error, QZ_ERROR_OPEN_FAIL, QZ_FAILURE);
  }

  const int fd = ::open(lck.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return finish(verbose, __func__, error, QZ_ERROR_OPEN_FAIL, QZ_FAILURE);
  if (!write_whole(fd, text)) {
    // A lock nobody can read back would hold the file forever.
    ::unlink(lck.c_str());
    return finish(verbose, __func__, error, QZ_ERROR_OPEN_FAIL, QZ_FAILURE);
  }
  return finish(verbose, __func__, error, QZ_ERROR_NONE, QZ_SUCCESS);
}
QZ_ENTRY_CATCH(error)

int qz_pr_lockinfo(int verbose, const char *file, bool *locked, int *purpose, char *program, char *user, char *cpu,
                   char *date, int *error) try {
  trace_call(verbose, __func__);
  *locked = false;
  *purpose = 0;
  program[0] = user[0] = cpu[0] = date[0] = '\0';
  const std::string lck = lock_name(file);
  if (!qz::sys::file_status(lck).exists) return finish(verbose, __func__, error, QZ_ERROR_NONE, QZ_SUCCESS);

  *locked = true;
  File fp = open_file(lck, "r");
  if (!fp) return finish(verbose, __func__, error, QZ_ERROR_OPEN_FAIL, QZ_FAILURE);

  struct Field {
    std::string_view key;
    char *dst;
  };
  const Field fields[] = {
      {"Locking Program: ", program}, {"Locking User: ", user}, {"Locking CPU: ", cpu}, {"Locking Time: ", date}};
  constexpr std::string_view kPurpose = "Locking Purpose ID: ";
  char line[QZ_PATH_MAXLINE];
  while (qz::read_text_line(line, sizeof line, fp.get()) != nullptr) {
    std::string_view s(line);
    if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
    for (const auto &f : fields) {
      if (s.starts_with(f.key)) copy_name(f.dst, s.substr(f.key.size()));
    }
    // A purpose past an int is none: %d would wrap it into another purpose,
    // and the holder of that one could release the lock.
    if (s.starts_with(kPurpose)) {
      const char *number = line + kPurpose.size();
      read_int(number, purpose);
    }
  }
  return finish(verbose, __func__, error, QZ_ERROR_NONE, QZ_SUCCESS);
}
QZ_ENTRY_CATCH(error)

int qz_pr_unlockswathfile(int verbose, const char *file, int purpose, const char *program_name, int *error) try {
  trace_call(verbose, __func__);
  const std::string lck = lock_name(file);
  if (!qz::sys::file_status(lck).exists) return finish(verbose, __func__, error, QZ_ERROR_FILE_NOT_FOUND, QZ_FAILURE);

  bool locked = false;
  int lock_purpose = 0;
  char program[QZ_PATH_MAXLINE], user[QZ_PATH_MAXLINE], cpu[QZ_PATH_MAXLINE], date[QZ_PATH_MAXLINE];
  int err = QZ_ERROR_NONE;
  qz_pr_lockinfo(verbose, file, &locked, &lock_purpose, program, user, cpu, date, &err);
  const std::string me = qz::sys::user_name();
  const bool mine = locked && program_name != nullptr && std::strcmp(program_name, program) == 0 && me == user &&
                    purpose == lock_purpose;
  // A refused release is a failure: the caller still does not hold the file.
  if (!mine) return finish(verbose, __func__, error, QZ_ERROR_FILE_LOCKED, QZ_FAILURE);
  if (::unlink(lck.c_str()) != 0 && errno != ENOENT)
    return finish(verbose, __func__, error, QZ_ERROR_FILE_LOCKED, QZ_FAILURE);
  return finish(verbose, __func__, error, QZ_ERROR_NONE, QZ_SUCCESS);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
