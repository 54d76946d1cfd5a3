// Walking datalists: directives, entries, nested lists and the choice
// between a raw file and the processed file its parameters name.
#include <sonarcore/qz_datalist.h>
#include <sonarcore/qz_memory.h>
#include <sonarcore/qz_names.h>
#include <sonarcore/qz_process.h>
#include <sonarcore/qz_status.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "io/qz_datalist_internal.hpp"
#include "io/qz_guard.hpp"
#include "io/qz_list_chain.hpp"
#include "io/qz_name_util.h"
#include "io/qz_sysutil.hpp"
#include "io/qz_text_line.hpp"

using namespace qz::names;

namespace {

constexpr std::string_view kProcessed = "$PROCESSED";
constexpr std::string_view kRaw = "$RAW";
constexpr std::string_view kNoLocalWeight = "$NOLOCALWEIGHT";

bool starts_with(const char *line, std::string_view head) {
  return std::strncmp(line, head.data(), head.size()) == 0;
}

// Relative entry names are taken relative to the list's own folder
// (a '/' or, failing that, a backslash ends the folder part).
std::string complete_name(const char *list_path, const char *name) {
  if (is_absolute(name)) return name;
  std::string_view lp(list_path);
  auto cut = lp.rfind('/');
  if (cut == std::string_view::npos) cut = lp.rfind('\\');
  if (cut == std::string_view::npos) return name;
  return std::string(lp.substr(0, cut + 1)) + name;
}

void warn_skipped(int verbose, const char *list, const char *entry) {
  if (verbose < 1) return;
  std::fprintf(stderr, "SONARCORE Warning: Datalist entry skipped because it could not be opened!\n");
  std::fprintf(stderr, "\tDatalist: %s\n", list);
  std::fprintf(stderr, "\tFile:     %s\n", entry);
}

// A format number past the range of int would be read as another format
// (4294967353 as 57, a number past any long as -1, a nested list).
bool format_fits(const char *fields) {
  int format = 0;
  return int_after_word(fields, &format);
}

// Entries are blank-separated: a name, then a format and a weight. A line
// with anything else after them (a name holding a blank, say) would name
// another file, so it is reported and skipped.
bool entry_is_whole(const char *fields, int nscan) {
  if (nscan >= 2 && !format_fits(fields)) return false;
  int used = 0;
  char name[QZ_PATH_MAXLINE];
  int format = 0;
  double weight = 0.0;
  int n = 0;
  if (nscan >= 3)
    n = std::sscanf(fields, " %1023s %d %lf%n", name, &format, &weight, &used);
  else if (nscan == 2)
    n = std::sscanf(fields, " %1023s %d%n", name, &format, &used);
  else
    n = std::sscanf(fields, " %1023s%n", name, &used);
  if (n < 1) return false;
  for (const char *p = fields + used; *p != '\0'; ++p)
    if (!std::isspace(static_cast<unsigned char>(*p))) return false;
  return true;
}

void warn_unreadable(const char *list, const char *line) {
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::fprintf(stderr, "SONARCORE Warning: Datalist entry skipped because it is not a name, a format and a weight\n");
  std::fprintf(stderr, "\t(a file name with blanks cannot be listed)\n");
  std::fprintf(stderr, "\tDatalist: %s\n", list);
  std::fprintf(stderr, "\tLine:     %s\n", text.c_str());
}

void warn_nul(const char *list, const char *line) {
  std::fprintf(stderr, "SONARCORE Warning: Datalist entry skipped because its line holds a NUL byte\n");
  std::fprintf(stderr, "\tDatalist: %s\n", list);
  std::fprintf(stderr, "\tLine:     %s\n", line);
}

// A list naming a list already being read (itself, or one above it) would
// be walked inside itself again and again; such an entry is skipped.
bool open_in_chain(const qz_datalist *top, const qz_datalist *last, const char *path) {
  struct stat want {};
  if (::stat(path, &want) != 0) return false;
  for (const qz_datalist *l = top; l != nullptr; l = l->datalist) {
    struct stat have {};
    if (l->fp != nullptr && ::fstat(fileno(l->fp), &have) == 0 && have.st_dev == want.st_dev &&
        have.st_ino == want.st_ino)
      return true;
    if (l == last) break;
  }
  return false;
}

// Frees one list (and any nested lists still open below it).
int release(int verbose, qz_datalist **list, int *error) {
  int status = QZ_SUCCESS;
  while (*list != nullptr) {
    qz_datalist *inner = (*list)->datalist;
    if ((*list)->open && (*list)->fp != nullptr) std::fclose((*list)->fp);
    (*list)->fp = nullptr;
    (*list)->open = false;
    int err = QZ_ERROR_NONE;
    const int s = QZ_FREED(verbose, list, &err);
    if (s != QZ_SUCCESS) {
      status = s;
      *error = err;
    }
    *list = inner;
  }
  return status;
}

int open_list(int verbose, qz_datalist **out, const char *path, int look_processed, int *error) {
  *out = nullptr;
  qz_datalist *list = nullptr;
  if (const int status = qz::open_list_file(verbose, path, kMaxName, &list, error); status != QZ_SUCCESS) return status;
  list->look_processed = look_processed;
  list->use_entry_weights = true;
  copy_name(list->path, path);
  *out = list;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The processed file the entry's parameter file names, or empty.
std::string processed_name(int verbose, const std::string &entry) {
  int specified = 0;
  int err = QZ_ERROR_NONE;
  char ofile[QZ_PATH_MAXLINE] = {};
  qz_pr_get_ofile(verbose, entry.c_str(), &specified, ofile, &err);
  if (!specified || ofile[0] == '\0') return {};
  std::string name = ofile;
  if (name[0] != '/') {
    const auto slash = entry.rfind('/');
    if (slash != std::string::npos && slash > 0) name = entry.substr(0, slash + 1) + name;
  }
  if (name.size() > kMaxName || !qz::sys::is_nonempty_file(name)) return {};
  return name;
}

// `any_processed`: the processed file is wanted whether or not the entry
// is to be read through it; else it is looked for only when it is.
int read_entry(int verbose, const qz_datalist *top, qz_datalist *list, bool any_processed, int *pstatus, char *path,
               char *ppath, char *dpath, int *format, double *weight, int *error) {
  for (;;) {
    copy_name(dpath, list->path);

    if (list->datalist != nullptr) {
      const int status = read_entry(verbose, top, list->datalist, any_processed, pstatus, path, ppath, dpath, format,
                                    weight, error);
      if (status == QZ_SUCCESS) return status;
      int err = QZ_ERROR_NONE;
      release(verbose, &list->datalist, &err);
      *error = QZ_ERROR_NONE;
      continue;
    }

    // Find the next entry line of this list.
    bool raw_marker = false;
    bool processed_marker = false;
    int nscan = 0;
    char line[QZ_PATH_MAXLINE];
    std::size_t length = 0;
    for (;;) {
      if (list->fp == nullptr || qz::read_text_line(line, sizeof line, list->fp, &length) == nullptr) {
        *pstatus = QZ_PSTATUS_NONE;
        *error = QZ_ERROR_READ_EOF;
        return QZ_FAILURE;
      }
      if (starts_with(line, kProcessed)) {
        if (list->look_processed == QZ_LIST_PREFER_UNSET) list->look_processed = QZ_LIST_PREFER_PROCESSED;
        continue;
      }
      if (starts_with(line, kRaw)) {
        if (list->look_processed == QZ_LIST_PREFER_UNSET) list->look_processed = QZ_LIST_PREFER_RAW;
        continue;
      }
      if (starts_with(line, kNoLocalWeight)) {
        list->use_entry_weights = false;
        continue;
      }
      if (line[0] == '#') continue;

      // A marker belongs to its own line only.
      raw_marker = line[1] == ':' && line[0] == 'R';
      processed_marker = line[1] == ':' && line[0] == 'P';
      const char *fields = (raw_marker || processed_marker) ? line + 2 : line;
      nscan = std::sscanf(fields, "%1023s %d %lf", path, format, weight);
      if (nscan < 1) continue;
      // A NUL byte would hide the rest of the line: its format or weight.
      if (std::strlen(line) < length) {
        warn_nul(list->path, fields);
        continue;
      }
      if (!entry_is_whole(fields, nscan)) {
        warn_unreadable(list->path, fields);
        continue;
      }

      const std::string name = complete_name(list->path, path);
      if (name.size() > kMaxName) {
        warn_skipped(verbose, list->path, path);
        continue;
      }
      copy_name(path, name);

      if (nscan == 1) {
        int err = QZ_ERROR_NONE;
        *format = 0;
        if (qz_get_format(verbose, path, nullptr, format, &err) != QZ_SUCCESS || *format == 0) {
          // A name whose format is read from the file's first bytes
          // fails to open like any other entry.
          if (err == QZ_ERROR_OPEN_FAIL) warn_skipped(verbose, list->path, path);
          *format = 0;
          *error = QZ_ERROR_NONE;
          continue;
        }
        nscan = 2;
      }

      if (!qz::sys::is_nonempty_file(path)) {
        warn_skipped(verbose, list->path, path);
        continue;
      }
      break;
    }

    // Looking costs a reading of the entry's parameter file, for every
    // entry of a survey that has them.
    const bool used = list->look_processed == QZ_LIST_PREFER_PROCESSED ? !raw_marker : processed_marker;
    const std::string processed = any_processed || used ? processed_name(verbose, path) : std::string();
    if (!processed.empty()) {
      copy_name(ppath, processed);
      if (list->look_processed == QZ_LIST_PREFER_PROCESSED)
        *pstatus = raw_marker ? QZ_PSTATUS_EXISTS : QZ_PSTATUS_USE;
      else
        *pstatus = processed_marker ? QZ_PSTATUS_USE : QZ_PSTATUS_EXISTS;
    } else {
      *pstatus = QZ_PSTATUS_NONE;
    }

    const bool own_weight = nscan == 3;
    if (list->has_parent_weight)
      *weight = (list->use_entry_weights && own_weight) ? *weight : list->parent_weight;
    else if (!own_weight)
      *weight = 1.0;

    if (*format >= 0) {
      *error = QZ_ERROR_NONE;
      return QZ_SUCCESS;
    }
    if (*format != QZF_DATALIST || list->recursion >= QZ_DATALIST_RECURSION_MAX) continue;
    if (open_in_chain(top, list, path)) {
      std::fprintf(stderr, "SONARCORE Notice: Datalist entry skipped because that list is already being read!\n");
      std::fprintf(stderr, "\tDatalist: %s\n", list->path);
      std::fprintf(stderr, "\tFile:     %s\n", path);
      continue;
    }

    qz_datalist *inner = nullptr;
    if (open_list(verbose, &inner, path, list->look_processed, error) != QZ_SUCCESS) {
      *error = QZ_ERROR_NONE;
      continue;
    }
    inner->recursion = list->recursion + 1;
    inner->use_entry_weights = list->use_entry_weights;
    inner->has_parent_weight = own_weight || list->has_parent_weight;
    inner->parent_weight = inner->has_parent_weight ? *weight : 0.0;
    list->datalist = inner;
  }
}

int read_next(const char *func, int verbose, void *datalist, bool any_processed, int *pstatus, char *path,
              char *ppath, char *dpath, int *format, double *weight, int *error) {
  qz::names::trace_call(verbose, func);
  auto *list = static_cast<qz_datalist *>(datalist);
  *pstatus = QZ_PSTATUS_NONE;
  if (list == nullptr) {
    *error = QZ_ERROR_READ_EOF;
    return QZ_FAILURE;
  }
  const int status = read_entry(verbose, list, list, any_processed, pstatus, path, ppath, dpath, format, weight, error);
  qz::names::trace_done(verbose, func, *error, status);
  return status;
}

}  // namespace

extern "C" {

int qz_datalist_open(int verbose, void **datalist_ptr, const char *path, int look_processed, int *error) try {
  trace_call(verbose, __func__);
  qz_datalist *list = nullptr;
  const int status = open_list(verbose, &list, path, look_processed, error);
  *datalist_ptr = list;
  trace_done(verbose, __func__, *error, status);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_datalist_read2(int verbose, void *datalist, int *pstatus, char *path, char *ppath, char *dpath, int *format,
                      double *weight, int *error) try {
  return read_next(__func__, verbose, datalist, true, pstatus, path, ppath, dpath, format, weight, error);
}
QZ_ENTRY_CATCH(error)

int qz_datalist_read(int verbose, void *datalist, char *path, char *dpath, int *format, double *weight,
                     int *error) try {
  int pstatus = QZ_PSTATUS_NONE;
  char ppath[QZ_PATH_MAXLINE] = {};
  const int status = read_next("qz_datalist_read2", verbose, datalist, false, &pstatus, path, ppath, dpath, format,
                               weight, error);
  if (status == QZ_SUCCESS && *error == QZ_ERROR_NONE && pstatus == QZ_PSTATUS_USE) copy_name(path, ppath);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_datalist_recursion(int verbose, void *datalist, bool print, int *recursion, int *error) try {
  qz::walk_chain(static_cast<qz_datalist *>(datalist), &qz_datalist::datalist, print, recursion);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_datalist_close(int verbose, void **datalist_ptr, int *error) try {
  trace_call(verbose, __func__);
  if (datalist_ptr == nullptr || *datalist_ptr == nullptr) return QZ_SUCCESS;
  auto *list = static_cast<qz_datalist *>(*datalist_ptr);
  *error = QZ_ERROR_NONE;
  const int status = release(verbose, &list, error);
  *datalist_ptr = nullptr;
  trace_done(verbose, __func__, *error, status);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"

int qz::qz_datalist_readorg(int verbose, void *datalist, char *path, int *format, double *weight, int *error) {
  char dpath[QZ_PATH_MAXLINE] = {};
  return qz_datalist_read(verbose, datalist, path, dpath, format, weight, error);
}
