/* sonarcore: the MR1 version-2 store (format 64) and its system module.
 *
 * The store holds the records of the BS-format library: the file header, the
 * ping header and the ping-data buffer with pointers into it. The swath puts
 * port samples below the centre and starboard samples from it upward:
 * nbath = 2 x max(bathymetry counts), c = nbath / 2, port sample i is beam
 * c - 1 - i and starboard sample i beam c + i; pixels alike around
 * h = nss / 2 with nss = 2 x max(pixel counts) + 3. */
#ifndef SONARCORE_FORMATS_MR1_QZSYS_MR1V2001_H
#define SONARCORE_FORMATS_MR1_QZSYS_MR1V2001_H

#include "qzbsio.h"
#include "sonarcore/formats/mr1/qzsys_mr1.h"
#include "sonarcore/qz_define.h"

#define QZSYS_MR1V2001_COMMENT 256
#define QZSYS_MR1V2001_BEAMS_MAX 3003
#define QZSYS_MR1V2001_PIXELS_MAX 7003

QZ_EXTERN_C_BEGIN

typedef struct qzsys_mr1v2001 {
  int kind;
  bs_file_header header; /* mf_log: runtime heap, released with the store */
  bs_ping ping;
  unsigned int data_size;     /* bytes of data_buffer */
  unsigned char *data_buffer; /* runtime heap, sized by the library */
  bs_ping_data data_ptrs;     /* into data_buffer, for the last ping */
  char comment[QZSYS_MR1V2001_COMMENT];
} qzsys_mr1v2001;

QZSYS_MR1_DECLARE(qzsys_mr1v2001)

QZ_EXTERN_C_END

#endif
