/* Advisory file locks: "<data file>.lck", created exclusively, recording
 * the program, user, machine, time and purpose of the lock. */
#ifndef SONARCORE_QZ_LOCK_H
#define SONARCORE_QZ_LOCK_H

#include <stdbool.h>

#include "qz_define.h"

QZ_EXTERN_C_BEGIN

/* Purposes recorded in a lock file. */
#define QZ_LOCK_PURPOSE_NONE 0
#define QZ_LOCK_PURPOSE_PROCESS 1
#define QZ_LOCK_PURPOSE_EDITBATHY 2
#define QZ_LOCK_PURPOSE_EDITNAV 3

/* Fails with -23 (QZ_ERROR_FILE_LOCKED) when a lock exists, 2 when the
 * lock file cannot be created. */
QZ_EXPORT int qz_pr_lockswathfile(int verbose, const char *file, int purpose, const char *program_name, int *error);
/* Fails with -22 when there is no lock, and with -23 when the lock belongs
 * to another program, user or purpose (the lock then stays). */
QZ_EXPORT int qz_pr_unlockswathfile(int verbose, const char *file, int purpose, const char *program_name, int *error);
/* program, user, cpu and date are buffers of QZ_PATH_MAXLINE bytes. */
QZ_EXPORT int qz_pr_lockinfo(int verbose, const char *file, bool *locked, int *purpose, char *program, char *user,
                             char *cpu, char *date, int *error);

QZ_EXTERN_C_END

#endif
