// Imagelists: lists of still images, single or in stereo pairs, with their
// times; they may name further imagelists. Internal to the library.
#pragma once

#include <sonarcore/qz_define.h>

#include <cstdio>

namespace qz {

struct qz_imagelist {
  int open;
  int recursion;
  int camera_mode;  // 0 not set, 1 single or left, 2 right, 3 stereo
  int printed;
  char path[QZ_PATH_MAXLINE];
  std::FILE *fp;
  qz_imagelist *imagelist;  // nested list being read, owned
};

// image_status bits: 1 when path0 (single or left image) is returned, 2 when
// path1 (right image) is.
constexpr int kImageLeft = 1;
constexpr int kImageRight = 2;

int qz_imagelist_open(int verbose, void **imagelist_ptr, const char *path, int *error);
int qz_imagelist_read(int verbose, void *imagelist, int *image_status, char *path0, char *path1, char *dpath,
                      double *time_d, double *dtime_d, double *quality, int *error);
int qz_imagelist_recursion(int verbose, void *imagelist, bool print, int *recursion, int *error);
int qz_imagelist_close(int verbose, void **imagelist_ptr, int *error);

}  // namespace qz
