// Advisory lock files beside data files.
#include <sonarcore/qz_lock.h>
#include <sonarcore/qz_status.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "io/qz_name_util.h"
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

}  // namespace

extern "C" {

int qz_pr_lockswathfile(int verbose, const char *file, int purpose, const char *program_name, int *error) try {
  trace_call(verbose, __func__);
  const std::string lck = lock_name(file);
  if (qz::sys::file_status(lck).exists) return finish(verbose, __func__, error, QZ_ERROR_FILE_LOCKED, QZ_FAILURE);

  // Exclusive creation: of two programs racing here only one wins.
  const int fd = ::open(lck.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return finish(verbose, __func__, error, QZ_ERROR_OPEN_FAIL, QZ_FAILURE);
  FILE *fp = ::fdopen(fd, "w");
  if (fp == nullptr) {
    ::close(fd);
    ::unlink(lck.c_str());
    return finish(verbose, __func__, error, QZ_ERROR_OPEN_FAIL, QZ_FAILURE);
  }
  const std::string user = qz::sys::user_name();
  const std::string cpu = qz::sys::host_name();
  const std::string date = qz::sys::date_text();
  const char *program = program_name != nullptr ? program_name : "";
  std::fprintf(fp, "# File %s \n# Locked by user <%s> on cpu <%s> at <%s>\n", file, user.c_str(), cpu.c_str(),
               date.c_str());
  std::fprintf(fp, "Locking Program: %s\n", program);
  std::fprintf(fp, "Locking User: %s\n", user.c_str());
  std::fprintf(fp, "Locking CPU: %s\n", cpu.c_str());
  std::fprintf(fp, "Locking Time: %s\n", date.c_str());
  std::fprintf(fp, "Locking Purpose ID: %d\n", purpose);
  if (purpose >= 0 && purpose < static_cast<int>(std::size(kPurposeText)))
    std::fprintf(fp, "Locking Purpose Description: %s\n", kPurposeText[purpose]);
  const bool ok = std::ferror(fp) == 0;
  if (std::fclose(fp) != 0 || !ok) {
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
  while (std::fgets(line, sizeof line, fp.get()) != nullptr) {
    std::string_view s(line);
    if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
    for (const auto &f : fields) {
      if (s.starts_with(f.key)) copy_name(f.dst, s.substr(f.key.size()));
    }
    if (s.starts_with(kPurpose)) std::sscanf(line + kPurpose.size(), "%d", purpose);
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
