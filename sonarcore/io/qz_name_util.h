// Small helpers shared by the file-name code of io/ and process/.
#pragma once

#include "sonarcore/io/qz_trace.hpp"
#include <sonarcore/qz_names.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qz::names {

inline constexpr std::size_t kMaxName = QZ_PATH_MAXLINE - 1;

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File open_file(const std::string &name, const char *mode) {
  return File(std::fopen(name.c_str(), mode));
}

// Copies `src` into a name buffer, zero-filling the rest so records compare
// bytewise. Returns false, leaving `dst` untouched, when it does not fit.
inline bool put_name(char *dst, std::string_view src) {
  if (src.size() > kMaxName) return false;
  if (!src.empty()) std::memcpy(dst, src.data(), src.size());
  std::memset(dst + src.size(), 0, QZ_PATH_MAXLINE - src.size());
  return true;
}

// Copies `src` and its NUL into a caller's name buffer; false, leaving
// `dst` untouched, when it does not fit.
inline bool copy_name(char *dst, std::string_view src) {
  if (src.size() > kMaxName) return false;
  if (!src.empty()) std::memcpy(dst, src.data(), src.size());
  dst[src.size()] = '\0';
  return true;
}

// A name that begins with '/' or carries a drive letter.
inline bool is_absolute(std::string_view s) {
  return (!s.empty() && s[0] == '/') || (s.size() > 1 && s[1] == ':');
}

// Reads the int that `text` starts with (after blanks, as %d does) and moves
// `text` past it. A number past the range of int is none: %d wrapped it to
// another value (4294967297 to 1).
inline bool read_int(const char *&text, int *value) {
  char *end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  *value = static_cast<int>(v);
  text = end;
  return true;
}

// The int after the first word of a line ("KEYWORD 12").
inline bool int_after_word(const char *line, int *value) {
  char word[QZ_PATH_MAXLINE];
  int start = 0;
  if (std::sscanf(line, "%1023s%n", word, &start) < 1) return false;
  const char *rest = line + start;
  return read_int(rest, value);
}

inline bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Writes `text` as the whole of file `name`: beside the old file and renamed
// over it, or in place where nothing can be made beside it; either way a
// failed write leaves the old file as it was. Returns QZ_ERROR_NONE,
// QZ_ERROR_OPEN_FAIL (no file made) or QZ_ERROR_WRITE_FAIL.
int replace_file(const std::string &name, std::string_view text);

// Backslashes become '/', and a leading drive letter with its colon goes.
void normalize_path(std::string &s);

// The working directory, or an empty string when it cannot be had.
std::string working_directory();

// Shortest form of a name (see qz_get_shortest_path).
std::string shortest_path(std::string_view path);

// Directory part of a name (up to, not including, its last '/'), or empty.
inline std::string_view dir_of(std::string_view s) {
  auto p = s.rfind('/');
  return p == std::string_view::npos ? std::string_view{} : s.substr(0, p);
}

inline void trace_call(int verbose, const char *func) {
  qz::trace::called(verbose, func);
}

inline void trace_done(int verbose, const char *func, int error, int status) {
  qz::trace::done(verbose, func, status, error);
}

}  // namespace qz::names
