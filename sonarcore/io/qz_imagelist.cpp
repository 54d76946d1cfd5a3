// Walking imagelists: camera directives, stereo pairs, single images and
// nested lists.
#include "io/qz_imagelist.hpp"

#include <sonarcore/qz_datalist.h>
#include <sonarcore/qz_memory.h>
#include <sonarcore/qz_status.h>

#include <cstring>
#include <string>
#include <string_view>

#include "io/qz_list_chain.hpp"
#include "io/qz_name_util.h"
#include "io/qz_sysutil.hpp"
#include "io/qz_text_line.hpp"

using namespace qz::names;

namespace qz {
namespace {

bool is_null_name(const char *name) {
  return std::strcmp(name, "NULL") == 0;
}

// Relative names are taken relative to the list's folder, unless that
// folder is the root alone.
bool complete(const qz_imagelist &list, char *name) {
  // With list path "data/run.txt" the last slash is at 4, so "a.png" becomes "data/a.png". For
  // "/run.txt" the slash is at 0 and for "run.txt" there is none; both leave the name unchanged.
  if (name[0] == '/') return true;
  std::string_view lp(list.path);
  const auto slash = lp.rfind('/');
  if (slash == std::string_view::npos || slash + 1 <= 1) return true;
  return copy_name(name, std::string(lp.substr(0, slash + 1)) + name);
}

bool usable(const qz_imagelist &list, char *name) {
  return complete(list, name) && qz::sys::is_nonempty_file(name);
}

// Frees a list and everything nested in it, outermost first, so the inner pointer is saved before
// its owner goes. The local err keeps the caller's error untouched.
void release(int verbose, qz_imagelist **list) {
  while (*list != nullptr) {
    qz_imagelist *inner = (*list)->imagelist;
    if ((*list)->fp != nullptr) std::fclose((*list)->fp);
    int err = QZ_ERROR_NONE;
    QZ_FREED(verbose, list, &err);
    *list = inner;
  }
}

// Walks depth first: an open nested list is drained before the next line of this one is read.
// Unusable entries are skipped, so failure means this list has run out.
int read_image(int verbose, qz_imagelist *list, int *image_status, char *path0, char *path1, char *dpath,
               double *time_d, double *dtime_d, double *quality, int *error) {
  for (;;) {
    // Set before descending, so the deepest list overwrites it and dpath ends up naming the list
    // that held the image.
    copy_name(dpath, list->path);
    if (list->imagelist != nullptr) {
      if (read_image(verbose, list->imagelist, image_status, path0, path1, dpath, time_d, dtime_d, quality, error) ==
          QZ_SUCCESS)
        return QZ_SUCCESS;
      release(verbose, &list->imagelist);
      *error = QZ_ERROR_NONE;
      continue;
    }
    char line[QZ_PATH_MAXLINE];
    if (list->fp == nullptr || qz::read_text_line(line, sizeof line, list->fp) == nullptr) {
      *error = QZ_ERROR_READ_EOF;
      return QZ_FAILURE;
    }
    *image_status = 0;
    *time_d = *dtime_d = *quality = 0.0;

    if (line[0] == '#') {
      // The mode lasts until the next directive in the same list; nested lists keep their own.
      if (std::strncmp(line, "#SINGLE", 7) == 0 || std::strncmp(line, "#LEFT", 5) == 0)
        list->camera_mode = 1;
      else if (std::strncmp(line, "#RIGHT", 6) == 0)
        list->camera_mode = 2;
      else if (std::strncmp(line, "#STEREO", 7) == 0)
        list->camera_mode = 3;
      continue;
    }

    // Both path buffers need at least 1024 bytes. The pair form is tried first: "a.png 1.5 0.9"
    // yields only three fields here, with "1.5" taken as a name, and so falls through to the
    // single form.
    const int npair = std::sscanf(line, "%1023s %1023s %lf %lf %lf", path0, path1, time_d, dtime_d, quality);
    if (npair >= 4) {
      if (npair == 4) *quality = 1.0;
      char *names[2] = {path0, path1};
      // One usable side is enough to return the pair; the bits in image_status tell which paths
      // count.
      for (int k = 0; k < 2; ++k) {
        if (is_null_name(names[k])) continue;
        if (usable(*list, names[k])) {
          *image_status |= k == 0 ? kImageLeft : kImageRight;
        } else if (verbose >= 1) {
          std::fprintf(stderr, "SONARCORE Warning: Imagelist entry skipped because it could not be opened!\n");
          std::fprintf(stderr, "\tImagelist: %s\n", list->path);
          std::fprintf(stderr, "\tFile:     %s\n", names[k]);
        }
      }
      if (*image_status != 0) {
        *error = QZ_ERROR_NONE;
        return QZ_SUCCESS;
      }
      continue;
    }

    *time_d = *dtime_d = *quality = 0.0;
    // The failed pair attempt may have stored numbers (0.9 as the time in that example), hence the
    // reset before parsing again.
    const int nsingle = std::sscanf(line, "%1023s %lf %lf", path0, time_d, quality);
    path1[0] = '\0';
    if (nsingle >= 2) {
      if (nsingle == 2) *quality = 1.0;
      if (is_null_name(path0) || !usable(*list, path0)) continue;
      // A right camera image moves to path1, leaving path0 empty.
      if (list->camera_mode == 2) {
        copy_name(path1, path0);
        path0[0] = '\0';
        *image_status = kImageRight;
      } else {
        *image_status = kImageLeft;
      }
      *error = QZ_ERROR_NONE;
      return QZ_SUCCESS;
    }
    // A name without a time is taken as a nested list.
    if (nsingle != 1 || is_null_name(path0) || !usable(*list, path0)) continue;
    // The depth limit also stops a list that names itself from nesting forever.
    if (list->recursion >= QZ_DATALIST_RECURSION_MAX) continue;

    void *inner = nullptr;
    // path0 was already completed by usable, so the nested list's own entries resolve against its
    // folder.
    if (qz_imagelist_open(verbose, &inner, path0, error) != QZ_SUCCESS) {
      *error = QZ_ERROR_NONE;
      continue;
    }
    list->imagelist = static_cast<qz_imagelist *>(inner);
    list->imagelist->recursion = list->recursion + 1;
  }
}

}  // namespace

// The handle is cleared first, so a failed open leaves the caller with null. The stored path later
// serves as the base for relative entries.
int qz_imagelist_open(int verbose, void **imagelist_ptr, const char *path, int *error) {
  *imagelist_ptr = nullptr;
  qz_imagelist *list = nullptr;
  if (const int status = qz::open_list_file(verbose, path, kMaxName, &list, error); status != QZ_SUCCESS) return status;
  copy_name(list->path, path);
  *imagelist_ptr = list;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qz_imagelist_read(int verbose, void *imagelist, int *image_status, char *path0, char *path1, char *dpath,
                      double *time_d, double *dtime_d, double *quality, int *error) {
  *image_status = 0;
  auto *list = static_cast<qz_imagelist *>(imagelist);
  // A null handle reads as an exhausted list.
  if (list == nullptr) {
    *error = QZ_ERROR_READ_EOF;
    return QZ_FAILURE;
  }
  return read_image(verbose, list, image_status, path0, path1, dpath, time_d, dtime_d, quality, error);
}

int qz_imagelist_recursion(int verbose, void *imagelist, bool print, int *recursion, int *error) {
  qz::walk_chain(static_cast<qz_imagelist *>(imagelist), &qz_imagelist::imagelist, print, recursion);
  return QZ_SUCCESS;
}

int qz_imagelist_close(int verbose, void **imagelist_ptr, int *error) {
  // Closing nulls the caller's handle, so a second close through it succeeds without doing
  // anything.
  if (imagelist_ptr == nullptr || *imagelist_ptr == nullptr) return QZ_SUCCESS;
  auto *list = static_cast<qz_imagelist *>(*imagelist_ptr);
  release(verbose, &list);
  *imagelist_ptr = nullptr;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace qz
