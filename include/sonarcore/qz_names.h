/* File names: recognising a swath file's format from its name, and
 * rewriting path names (absolute, relative, shortest, base name). */
#ifndef SONARCORE_QZ_NAMES_H
#define SONARCORE_QZ_NAMES_H

#include "qz_define.h"

QZ_EXTERN_C_BEGIN

/* Longest data-file name qz_get_format accepts: room is left for ".par". */
#define QZ_NAME_MAX_DATAFILE 1019

/* Guesses the format id from the end of `filename` (and for some suffixes
 * from the file's first bytes); a FORMAT line in "<filename>.par" overrides
 * the guess. `fileroot` (may be null) receives the name less the recognised
 * suffix and needs strlen(filename) + 1 bytes. Fails with error 3 when no
 * format is found, and with error 12 when the name is too long. */
QZ_EXPORT int qz_get_format(int verbose, const char *filename, char *fileroot, int *format, int *error);

/* The path operations work in place on buffers of QZ_PATH_MAXLINE bytes. */
QZ_EXPORT int qz_get_relative_path(int verbose, char *path, char *ipwd, int *error);
QZ_EXPORT int qz_get_shortest_path(int verbose, char *path, int *error);
QZ_EXPORT int qz_get_basename(int verbose, char *path, int *error);

QZ_EXTERN_C_END

#endif
