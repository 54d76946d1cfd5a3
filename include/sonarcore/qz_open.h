/* sonarcore: opening swath files for reading and writing, closing them, the
 * buffered single-file stream, and the arrays that callers register with an
 * open file. */
#ifndef SONARCORE_QZ_OPEN_H
#define SONARCORE_QZ_OPEN_H

#include <stddef.h>

#include "qz_define.h"

/* Size classes of registered arrays: their length follows the bathymetry
 * beams, the amplitude beams or the sidescan pixels of the file. Any other
 * value registers a single element that never grows. */
#define QZ_ARRAYTYPE_BATH 1
#define QZ_ARRAYTYPE_AMP 2
#define QZ_ARRAYTYPE_SS 3

QZ_EXTERN_C_BEGIN

/* Opens `file` (and the further files of its format) for reading. An old
 * format id is replaced for the descriptor only. `bounds` is west, east,
 * south, north; `btime_i` and `etime_i` are seven integers each. On failure
 * *sonarcore_ptr is null and nothing is left allocated or open. A file name
 * must leave room for the ".prj" companion: at most 1019 characters. */
QZ_EXPORT int qz_read_init(int verbose, const char *file, int format, int pings, int lonflip, const double bounds[4],
                           const int btime_i[7], const int etime_i[7], double speedmin, double timegap,
                           void **sonarcore_ptr, double *btime_d, double *etime_d, int *beams_bath, int *beams_amp,
                           int *pixels_ss, int *error);

/* Creates `file` (and the further files of its format) for writing. */
QZ_EXPORT int qz_write_init(int verbose, const char *file, int format, void **sonarcore_ptr, int *beams_bath,
                            int *beams_amp, int *pixels_ss, int *error);

/* Releases everything the descriptor owns, closes (and so flushes) its files
 * and sets *sonarcore_ptr to null. Returns 0 with the error of the first step
 * that failed (for example 5 when written data could not be flushed). */
QZ_EXPORT int qz_close(int verbose, void **sonarcore_ptr, int *error);

/* The buffered single-file stream of formats of file type 2. The buffer size
 * comes from the user defaults ("fileiobuffer:", kilobytes). */
QZ_EXPORT int qz_fileio_open(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qz_fileio_close(int verbose, void *sonarcore_ptr, int *error);
/* Reads *size bytes; a short read stores the count read and gives error 4. */
QZ_EXPORT int qz_fileio_get(int verbose, void *sonarcore_ptr, char *buffer, size_t *size, int *error);
/* Writes *size bytes; a short write stores the count written and gives error 5. */
QZ_EXPORT int qz_fileio_put(int verbose, void *sonarcore_ptr, const char *buffer, size_t *size, int *error);

/* Registered arrays. `handle` is the address of the caller's pointer
 * variable, which holds null or a block of the tracked allocator; the
 * library allocates, grows and frees the array through it. */
QZ_EXPORT int qz_register_array(int verbose, void *sonarcore_ptr, int type, size_t size, void **handle, int *error);
/* Grows the ping arrays and the registered arrays of every class whose
 * request exceeds its allocated count. */
QZ_EXPORT int qz_update_arrays(int verbose, void *sonarcore_ptr, int nbath, int namp, int nss, int *error);
/* Replaces a pointer taken before the last growth by the array's current one. */
QZ_EXPORT int qz_update_arrayptr(int verbose, void *sonarcore_ptr, void **handle, int *error);
QZ_EXPORT int qz_list_arrays(int verbose, void *sonarcore_ptr, int *error);
/* Frees the ping arrays and every registered array (their variables become
 * null). */
QZ_EXPORT int qz_deall_ioarrays(int verbose, void *sonarcore_ptr, int *error);

QZ_EXTERN_C_END

#endif
