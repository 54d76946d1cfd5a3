// Path name operations: shortest, relative and base names, in place on
// the caller's 1024-byte buffers.
#include <sonarcore/qz_names.h>
#include <sonarcore/qz_status.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

#include "io/qz_name_util.h"
#include "sonarcore/io/qz_guard.hpp"

namespace qz::names {

void normalize_path(std::string &s) {
  for (char &c : s)
    if (c == '\\') c = '/';
  if (s.size() > 1 && s[1] == ':') s.erase(0, 2);
}

std::string working_directory() {
  char buf[QZ_PATH_MAXLINE];
  if (getcwd(buf, sizeof buf) == nullptr) return {};
  return buf;
}

namespace {

// One pass of shortening; sets `removed` when a ".." undid a step.
std::string shorten_once(std::string_view in, bool &removed) {
  std::string out = (!in.empty() && in[0] == '/') ? "/" : "";
  std::optional<std::string_view> pending;
  std::size_t pos = 0;
  while (pos <= in.size()) {
    std::size_t next = in.find('/', pos);
    if (next == std::string_view::npos) next = in.size();
    std::string_view step = in.substr(pos, next - pos);
    pos = next + 1;
    if (step.empty() || step == ".") continue;
    if (step == "..") {
      if (pending) {
        pending.reset();
        removed = true;
      } else {
        out += "../";
      }
      continue;
    }
    if (pending) {
      out += *pending;
      out += '/';
    }
    pending = step;
  }
  if (pending) out += *pending;
  return out;
}

// The working directory, normalised, in front of a relative name, when the
// result fits a name buffer; otherwise the name unchanged.
std::string absolute_of(const std::string &name, std::size_t noted_length) {
  std::string cwd = working_directory();
  if (cwd.empty()) return name;
  normalize_path(cwd);
  if (cwd.size() + noted_length + 1 >= QZ_PATH_MAXLINE) return name;
  return cwd + "/" + name;
}

}  // namespace

std::string shortest_path(std::string_view path) {
  std::string cur(path.substr(0, kMaxName));
  for (;;) {
    bool removed = false;
    std::string next = shorten_once(cur, removed);
    cur = std::move(next);
    if (!removed) return cur;
  }
}

}  // namespace qz::names

using namespace qz::names;

extern "C" int qz_get_shortest_path(int verbose, char *path, int *error) try {
  trace_call(verbose, __func__);
  if (path != nullptr) {
    // A shortened name is never longer than the original.
    copy_name(path, shortest_path(std::string_view(path, strnlen(path, kMaxName))));
  }
  if (error) *error = QZ_ERROR_NONE;
  trace_done(verbose, __func__, QZ_ERROR_NONE, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_get_relative_path(int verbose, char *path, char *ipwd, int *error) try {
  trace_call(verbose, __func__);
  if (error) *error = QZ_ERROR_NONE;
  if (path == nullptr || ipwd == nullptr) return QZ_SUCCESS;

  std::string p(path, strnlen(path, kMaxName));
  std::string d(ipwd, strnlen(ipwd, kMaxName));
  const std::size_t path_len = p.size();
  const std::size_t pwd_len = d.size();
  normalize_path(p);
  normalize_path(d);
  copy_name(ipwd, d);  // the caller's directory text is normalised too

  if (!p.empty() && p[0] != '/') p = absolute_of(p, path_len);
  std::string ref;
  if (!d.empty()) ref = (d[0] == '/') ? d : absolute_of(d, pwd_len);

  p = shortest_path(p);
  ref = shortest_path(ref);

  // Position of the last separator the two names share.
  std::size_t last = 0;
  for (std::size_t i = 0; i < p.size() && i < ref.size() && p[i] == ref[i]; ++i) {
    if (p[i] == '/') last = i;
    if (i + 1 == ref.size() && i + 1 < p.size() && p[i + 1] == '/') last = i + 1;
  }

  std::string result = p;
  if (last > 0) {
    int ups = 0;
    for (std::size_t j = last; j + 1 < ref.size(); ++j)
      if (ref[j] == '/') ++ups;
    std::string rel;
    for (int k = 0; k < ups; ++k) rel += "../";
    if (last + 1 < p.size()) rel += p.substr(last + 1);
    // A deep reference directory can make the relative form longer than
    // the buffer; the absolute name is kept then.
    if (!rel.empty() && rel.size() <= kMaxName) result = rel;
  }
  copy_name(path, result);
  trace_done(verbose, __func__, QZ_ERROR_NONE, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_get_basename(int verbose, char *path, int *error) try {
  trace_call(verbose, __func__);
  if (error) *error = QZ_ERROR_NONE;
  if (path == nullptr) return QZ_SUCCESS;
  std::string s(path, strnlen(path, kMaxName));
  auto slash = s.rfind('/');
  if (slash != std::string::npos && slash + 1 < s.size()) s.erase(0, slash + 1);
  if (s.size() > 4) {
    for (std::string_view suffix : {".fbt", ".fnv", ".inf", ".esf"}) {
      if (ends_with(s, suffix)) {
        s.resize(s.size() - 4);
        break;
      }
    }
  }
  copy_name(path, s);
  trace_done(verbose, __func__, QZ_ERROR_NONE, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)
