/* Edit save files ("<data file>.esf") and their journal ("<esf>.stream"):
 * beam-flag edits kept as big-endian records (time, beam, action) after an
 * optional 1024-byte header, loaded, applied to pings and appended to. */
#ifndef SONARCORE_QZ_ESF_H
#define SONARCORE_QZ_ESF_H

#include <stdio.h>

#include "qz_define.h"

QZ_EXTERN_C_BEGIN

/* Edit actions. */
#define QZ_ESF_FLAG_MANUAL 1
#define QZ_ESF_UNFLAG 2
#define QZ_ESF_ZERO 3
#define QZ_ESF_FLAG_FILTER 4
#define QZ_ESF_FLAG_SONAR 5

/* Implicit modes: what happens to unedited beams of an edited ping. */
#define QZ_ESF_MODE_EXPLICIT 0
#define QZ_ESF_MODE_IMPLICIT_NULL 1
#define QZ_ESF_MODE_IMPLICIT_GOOD 2

/* Output modes of qz_esf_load / qz_esf_open. */
#define QZ_ESF_OUTPUT_NONE 0
#define QZ_ESF_OUTPUT_WRITE 1
#define QZ_ESF_OUTPUT_APPEND 2

#define QZ_ESF_HEADER_SIZE 1024
#define QZ_ESF_RECORD_SIZE 16
#define QZ_ESF_MULTIPLICITY_FACTOR 100000000
#define QZ_ESF_MAXTIMEDIFF 0.0000011  /* versions 2 and 3 */
#define QZ_ESF_MAXTIMEDIFF_X10 0.0011 /* version 1 */

typedef struct qz_esf_edit {
  double time_d;
  int beam;
  int action;
  int use;
} qz_esf_edit;

typedef struct qz_esf {
  char esffile[QZ_PATH_MAXLINE];
  char esstream[QZ_PATH_MAXLINE];
  int byteswapped;
  int version;
  int mode;
  int nedit;
  qz_esf_edit *edit;
  FILE *esffp;
  FILE *essfp;
  int startnextsearch;
} qz_esf;

QZ_EXPORT int qz_esf_check(int verbose, const char *swathfile, char *esffile, int *found, int *error);
QZ_EXPORT int qz_esf_load(int verbose, const char *program_name, const char *swathfile, int load, int output,
                          char *esffile, qz_esf *esf, int *error);
QZ_EXPORT int qz_esf_open(int verbose, const char *program_name, const char *esffile, int load, int output, qz_esf *esf,
                          int *error);
QZ_EXPORT int qz_esf_fixtimestamps(int verbose, qz_esf *esf, double time_d, double tolerance, int *error);
QZ_EXPORT int qz_esf_apply(int verbose, qz_esf *esf, double time_d, int pingmultiplicity, int nbath, char *beamflag,
                           int *error);
QZ_EXPORT int qz_esf_save(int verbose, qz_esf *esf, double time_d, int beam, int action, int *error);
QZ_EXPORT int qz_ess_save(int verbose, qz_esf *esf, double time_d, int beam, int action, int *error);
QZ_EXPORT int qz_esf_close(int verbose, qz_esf *esf, int *error);

/* Stable merge sort; 0, or -1 when size is below 4 or memory is short. */
QZ_EXPORT int qz_mergesort(void *base, size_t nmemb, size_t size, int (*cmp)(const void *, const void *));

QZ_EXTERN_C_END

#endif
