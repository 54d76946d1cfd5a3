/* qzbsio: reads and writes MR1 version-2 files (the BS format, format 64)
 * on an XDR stream. README.md beside this folder gives the byte layout.
 *
 * Every call returns QZBS_SUCCESS (0) or one of the QZBS_* failure codes.
 * Buffers and annotation texts are heap blocks of the C runtime (malloc):
 * the caller may release them with free(). Counts read from a file are
 * checked against the data block they describe and against the bytes left
 * in the stream before anything is allocated or read. */
#ifndef QZBSIO_H
#define QZBSIO_H

#include <rpc/xdr.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZBS_VERSION 2                 /* the only layout written and read */
#define QZBS_FILE_MAGIC 0x42534632u    /* "BSF2" */
#define QZBS_PING_MAGIC 0x504e4732u    /* "PNG2" */
#define QZBS_MAXCOUNT (1 << 20)        /* any count in a ping */
#define QZBS_MAXLOG (16 * 1024 * 1024) /* annotation characters */

/* Failure codes. */
#define QZBS_SUCCESS 0
#define QZBS_BADARG 1     /* null pointer or a count the layout cannot hold */
#define QZBS_MEMFAIL 2    /* allocation failed */
#define QZBS_READERR 3    /* end of stream or short read */
#define QZBS_WRITEERR 4   /* the stream refused bytes */
#define QZBS_BADMAGIC 5   /* not a file or ping header of this layout */
#define QZBS_BADVERSION 6 /* a layout version this library does not know */
#define QZBS_BADCOUNT 7   /* a count below 0, above the limits or beyond the stream */

/* Bits of png_flags. */
#define QZBS_PNG_BTYALONG 0x1u /* three floats per sample: xtrack, along-track, depth */
#define QZBS_PNG_NEGDEPTH 0x4u /* flagged samples carry negative depths */

#define QZBS_PORT 0
#define QZBS_STBD 1

typedef struct bs_file_header {
  int mf_version;
  int mf_count; /* annotation characters; 0 without one */
  char *mf_log; /* NUL-terminated annotation (malloc), or NULL */
} bs_file_header;

typedef struct bs_sensor {
  float interval; /* seconds between samples */
  int samples;    /* floats of this sensor in the data block */
  float value;    /* the ping's value */
} bs_sensor;

typedef struct bs_ping_side {
  int ps_btycount;
  float ps_ssxoffset;
  int ps_sscount;
  float ps_ssyoffset;
  int ps_abicount; /* floats of the side's abi array */
} bs_ping_side;

typedef struct bs_ping {
  unsigned int png_flags;
  int sec;
  int usec;
  double ship_longitude;
  double ship_latitude;
  double towfish_longitude;
  double towfish_latitude;
  float towfish_course;
  bs_sensor png_compass;
  bs_sensor png_depth;
  bs_sensor png_pitch;
  bs_sensor png_roll;
  float png_ssincr;
  float png_alt;
  float png_magcorr;
  float png_sndvel;
  bs_ping_side png_sides[2]; /* port, starboard */
} bs_ping;

/* Pointers into a ping-data buffer; valid while the buffer is unchanged. */
typedef struct bs_ping_data {
  float *pd_compass;
  float *pd_depth;
  float *pd_pitch;
  float *pd_roll;
  float *pd_bty[2];
  unsigned int *pd_btyflags[2];
  float *pd_ss[2];
  unsigned char *pd_ssflags[2];
  float *pd_abi[2];
} bs_ping_data;

int qzbs_rdbsfhdr(bs_file_header *header, XDR *xdrs);
int qzbs_wrbsfhdr(const bs_file_header *header, XDR *xdrs);

int qzbs_rdpnghdr(bs_ping *ping, XDR *xdrs, int version);
int qzbs_wrpnghdr(const bs_ping *ping, XDR *xdrs);

/* Bytes of the ping's data block; 0 and *size untouched on a bad count. */
int qzbs_pngdatasize(const bs_ping *ping, unsigned int *size);
/* Grows *buffer (malloc/realloc) to hold the ping's data; updates *size. */
int qzbs_pngrealloc(const bs_ping *ping, unsigned char **buffer, unsigned int *size);
/* Reads the data block into a buffer sized by qzbs_pngrealloc. */
int qzbs_rdpngdata(const bs_ping *ping, unsigned char *buffer, XDR *xdrs);
int qzbs_wrpngdata(const bs_ping *ping, const unsigned char *buffer, XDR *xdrs);
int qzbs_getpngdataptrs(const bs_ping *ping, unsigned char *buffer, bs_ping_data *data);

/* Replaces *text with a malloc copy of `with` (NULL gives NULL). */
int qzbs_replacestr(char **text, const char *with);

int qzbs_isnand(double value);
int qzbs_isnanf(float value);

#ifdef __cplusplus
}
#endif

#endif
