/* bedmatch small utilities: hex dump, byte sum, byte-order reversal, heap
 * formatting, trimming and XML indentation. */
#ifndef BEDMATCH_MUTILS_H
#define BEDMATCH_MUTILS_H

#include "bedmatch/mframe.h"

MF_BEGIN_DECLS

int mfu_bswap(void *field, uint32_t len);
int mfu_bswap_copy(void *dest, const void *src, uint32_t len);
void mfu_hex_show(const void *data, uint32_t len, uint16_t cols, bool show_offsets, uint16_t indent);
uint32_t mfu_checksum(const void *data, uint32_t len);
/* New heap text (caller frees) or null. */
char *mfu_vsprint(int32_t init_size, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* Formats at wpos into *pdest (size bytes), growing it when needed. */
int mfu_vbprint(char **pdest, size_t size, size_t wpos, const char *fmt, ...) __attribute__((format(printf, 4, 5)));
void mfu_trim(char *text, size_t len);
void mfu_fmt_xml(int fd, const char *xml, const char *line_break, int depth);

MF_END_DECLS

#endif
