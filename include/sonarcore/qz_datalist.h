/* Datalists: text lists of swath files with their format ids and weights,
 * which may name further datalists. A program opens the list, reads entries
 * until error 4 (QZ_ERROR_READ_EOF) and closes it. */
#ifndef SONARCORE_QZ_DATALIST_H
#define SONARCORE_QZ_DATALIST_H

#include <stdbool.h>
#include <stdio.h>

#include "qz_define.h"

QZ_EXTERN_C_BEGIN

/* Which file of an entry is wanted (look_processed). */
#define QZ_LIST_PREFER_UNSET 0
#define QZ_LIST_PREFER_RAW 1
#define QZ_LIST_PREFER_PROCESSED 2

/* Processed-file status of an entry (pstatus). */
#define QZ_PSTATUS_NONE 0   /* no processed file found */
#define QZ_PSTATUS_EXISTS 1 /* a processed file exists; the raw file is chosen */
#define QZ_PSTATUS_USE 2    /* the processed file is chosen */

/* Lists nest this deep below the list the program opened. */
#define QZ_DATALIST_RECURSION_MAX 25

typedef struct qz_datalist {
  bool open;
  int recursion;
  int look_processed;
  bool use_entry_weights;
  bool has_parent_weight;
  double parent_weight;
  FILE *fp;
  char path[QZ_PATH_MAXLINE];
  int printed;
  struct qz_datalist *datalist; /* nested list being read, owned */
} qz_datalist;

/* Handles travel untyped (void *), as the I/O descriptor does. */
QZ_EXPORT int qz_datalist_open(int verbose, void **datalist_ptr, const char *path, int look_processed, int *error);
QZ_EXPORT int qz_datalist_read(int verbose, void *datalist, char *path, char *dpath, int *format, double *weight,
                               int *error);
QZ_EXPORT int qz_datalist_read2(int verbose, void *datalist, int *pstatus, char *path, char *ppath, char *dpath,
                                int *format, double *weight, int *error);
QZ_EXPORT int qz_datalist_recursion(int verbose, void *datalist, bool print, int *recursion, int *error);
/* Also closes and frees any nested list still open below this one. */
QZ_EXPORT int qz_datalist_close(int verbose, void **datalist_ptr, int *error);

QZ_EXTERN_C_END

#endif
