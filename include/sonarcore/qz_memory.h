/* sonarcore: tracked memory allocator.
 *
 * Every call takes the address of the caller's pointer variable (void **; cast
 * &p with (void **)) and leaves that variable either holding the block or
 * null. Use the QZ_MALLOCD /
 * QZ_REALLOCD / QZ_FREED convenience macros to pass __FILE__ and __LINE__. */
#ifndef SONARCORE_QZ_MEMORY_H
#define SONARCORE_QZ_MEMORY_H

#include "qz_define.h"

#define QZ_MEMORY_HEAP_MAX 10000       /* nallocmax: recorded live blocks */
#define QZ_MEMORY_SOURCEFILE_LENGTH 32 /* 31 characters kept + NUL */

QZ_EXTERN_C_BEGIN

QZ_EXPORT int qz_mallocd(int verbose, const char *sourcefile, int sourceline, size_t size, void **ptr, int *error);
QZ_EXPORT int qz_reallocd(int verbose, const char *sourcefile, int sourceline, size_t size, void **ptr, int *error);
QZ_EXPORT int qz_freed(int verbose, const char *sourcefile, int sourceline, void **ptr, int *error);
QZ_EXPORT int qz_malloc(int verbose, size_t size, void **ptr, int *error);
QZ_EXPORT int qz_realloc(int verbose, size_t size, void **ptr, int *error);
QZ_EXPORT int qz_free(int verbose, void **ptr, int *error);
/* Releases every recorded block. When blocks were still recorded it
 * reports each released block (with its allocating file and line) on stderr,
 * so owners left holding released addresses do not go unnoticed. */
QZ_EXPORT int qz_memory_clear(int verbose, int *error);
QZ_EXPORT int qz_memory_status(int verbose, int *nalloc, int *nallocmax, int *overflow, size_t *allocsize, int *error);
QZ_EXPORT int qz_memory_list(int verbose, int *error);
QZ_EXPORT int qz_mem_debug_on(int verbose, int *error);
QZ_EXPORT int qz_mem_debug_off(int verbose, int *error);

QZ_EXTERN_C_END

/* Source file name recorded by the convenience macros: the base name where
 * the compiler offers it (the table keeps only 31 characters, and build
 * systems pass absolute paths in __FILE__). */
#ifdef __FILE_NAME__
#define QZ_SOURCE_FILE __FILE_NAME__
#else
#define QZ_SOURCE_FILE __FILE__
#endif

/* Convenience: QZ_MALLOCD(verbose, size, &p, &error) */
#define QZ_MALLOCD(verbose, size, pptr, error) \
  qz_mallocd((verbose), QZ_SOURCE_FILE, __LINE__, (size), (void **)(pptr), (error))
#define QZ_REALLOCD(verbose, size, pptr, error) \
  qz_reallocd((verbose), QZ_SOURCE_FILE, __LINE__, (size), (void **)(pptr), (error))
#define QZ_FREED(verbose, pptr, error) qz_freed((verbose), QZ_SOURCE_FILE, __LINE__, (void **)(pptr), (error))

#endif
