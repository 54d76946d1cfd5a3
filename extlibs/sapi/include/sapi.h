/* SURF data access: the library keeps one open data set and its current
 * sounding; no call takes a handle. */
#ifndef SAPI_H
#define SAPI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the data set `name` (without ".sda"/".six") in `directory`; 0 when
 * it is open at its first sounding, non-zero otherwise. An open data set is
 * closed first. */
int SAPI_open(const char *directory, const char *name, int verbose);

/* Closes the open data set; 0, or non-zero when none was open. */
int SAPI_close(void);

#ifdef __cplusplus
}
#endif

#endif
