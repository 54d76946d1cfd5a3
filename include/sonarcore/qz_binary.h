/* sonarcore: byte order, binary and text fields, bounds and comparators
 * Helpers: no verbose level, no error argument.
 *
 * Byte-order flag `little_endian`: only its lowest byte counts. Non-zero
 * means the buffer holds host (little-endian) order and bytes are copied as
 * they are; 0 means the buffer holds big-endian data and bytes are reversed.
 * Buffers need no alignment.
 *
 * Format drivers written in C++ should use the inline helpers of the internal
 * header sonarcore/io/qz_bytes.hpp in their inner loops; the functions below
 * are the exported C interface. */
#ifndef SONARCORE_QZ_BINARY_H
#define SONARCORE_QZ_BINARY_H

#include "qz_define.h"

#define QZ_TEXTFIELD_BUFFER 200 /* text-field scratch buffer; len limited to 0..199 */

QZ_EXTERN_C_BEGIN

/* Byte swapping; each returns 1. qz_swap_check() returns 1: the host must
 * swap bytes to read big-endian data. */
QZ_EXPORT int qz_swap_check(void);
QZ_EXPORT int qz_swap_float(float *a);
QZ_EXPORT int qz_swap_double(double *a);
QZ_EXPORT int qz_swap_long(int64_t *a);

/* Binary fields; each returns 0. */
QZ_EXPORT int qz_get_binary_short(int little_endian, const void *buffer, short *value);
QZ_EXPORT int qz_get_binary_int(int little_endian, const void *buffer, int *value);
QZ_EXPORT int qz_get_binary_float(int little_endian, const void *buffer, float *value);
QZ_EXPORT int qz_get_binary_double(int little_endian, const void *buffer, double *value);
QZ_EXPORT int qz_get_binary_long(int little_endian, const void *buffer, int64_t *value);
QZ_EXPORT int qz_put_binary_short(int little_endian, short value, void *buffer);
QZ_EXPORT int qz_put_binary_int(int little_endian, int value, void *buffer);
QZ_EXPORT int qz_put_binary_float(int little_endian, float value, void *buffer);
QZ_EXPORT int qz_put_binary_double(int little_endian, double value, void *buffer);
QZ_EXPORT int qz_put_binary_long(int little_endian, int64_t value, void *buffer);

/* Fixed-width text fields (not NUL-terminated); each returns 0. Share one
 * process-wide 200-byte scratch buffer. */
QZ_EXPORT int qz_get_double(double *value, const char *text, int len);
QZ_EXPORT int qz_get_int(int *value, const char *text, int len);

/* Angles "dd:mm:ss[NSEW]", "dd:mm", "dd.ddd" in decimal degrees. */
QZ_EXPORT double qz_ddmmss_to_degree(const char *text);
/* "west/east/south/north" into bounds[4]; 1 when four values were read. The
 * text is modified. */
QZ_EXPORT int qz_get_bounds(char *text, double *bounds);

/* Comparators for qsort/bsearch. Equal values compare 0. */
QZ_EXPORT int qz_double_compare(const void *a, const void *b);
QZ_EXPORT int qz_int_compare(const void *a, const void *b);
/* On edit records laid out as { double time_d; int beam; }. */
QZ_EXPORT int qz_edit_compare(const void *a, const void *b);
QZ_EXPORT int qz_edit_compare_coarse(const void *a, const void *b);

QZ_EXTERN_C_END

#endif
