/* bedmatch framework: identity texts and the common includes of its headers. */
#ifndef BEDMATCH_MFRAME_H
#define BEDMATCH_MFRAME_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define MF_BEGIN_DECLS extern "C" {
#define MF_END_DECLS }
#else
#define MF_BEGIN_DECLS
#define MF_END_DECLS
#endif

MF_BEGIN_DECLS

const char *mframe_name(void);
const char *mframe_version(void);
const char *mframe_build(void);

MF_END_DECLS

#endif
