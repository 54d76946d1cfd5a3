/* sonarcore: SEG-Y files, header by header and trace by trace, and the
 * Hilbert transforms of the seismic toolbox. */
#ifndef SONARCORE_QZ_SEGY_H
#define SONARCORE_QZ_SEGY_H

#include <stdio.h>

#include "qz_define.h"

#define QZ_SEGY_ASCIIHEADER_LENGTH 3200
#define QZ_SEGY_FILEHEADER_LENGTH 400
#define QZ_SEGY_TRACEHEADER_LENGTH 240
#define QZ_SEGY_FILEHEADER_EXTRA 338

/* Sample format codes of the binary header, in the file's byte order. All
 * are read as 32-bit floats (doubles and 64-bit integers rounded); code 4
 * (fixed point with gain) is refused at open. The writer encodes codes 1, 2,
 * 3, 5, 6, 8 and 11. */
#define QZ_SEGY_SAMPLEFORMAT_IBM 1
#define QZ_SEGY_SAMPLEFORMAT_INT32 2
#define QZ_SEGY_SAMPLEFORMAT_INT16 3
#define QZ_SEGY_SAMPLEFORMAT_FIXED_GAIN 4
#define QZ_SEGY_SAMPLEFORMAT_IEEE 5
#define QZ_SEGY_SAMPLEFORMAT_DOUBLE 6
#define QZ_SEGY_SAMPLEFORMAT_INT24 7
#define QZ_SEGY_SAMPLEFORMAT_INT8 8
#define QZ_SEGY_SAMPLEFORMAT_INT64 9
#define QZ_SEGY_SAMPLEFORMAT_UINT32 10
#define QZ_SEGY_SAMPLEFORMAT_UINT16 11
#define QZ_SEGY_SAMPLEFORMAT_UINT64 12
#define QZ_SEGY_SAMPLEFORMAT_UINT24 15
#define QZ_SEGY_SAMPLEFORMAT_UINT8 16

/* Binary file header (400 bytes in the file, converted field by field). */
typedef struct {
  int jobid;
  int line;
  int reel;
  unsigned short channels;
  unsigned short aux_channels;
  unsigned short sample_interval;
  unsigned short sample_interval_org;
  unsigned short number_samples;
  unsigned short number_samples_org;
  unsigned short format;
  unsigned short cdp_fold;
  unsigned short trace_sort;
  unsigned short vertical_sum;
  unsigned short sweep_start;
  unsigned short sweep_end;
  unsigned short sweep_length;
  unsigned short sweep_type;
  unsigned short sweep_trace;
  unsigned short sweep_taper_start;
  unsigned short sweep_taper_end;
  unsigned short sweep_taper;
  unsigned short correlated;
  unsigned short binary_gain;
  unsigned short amplitude;
  unsigned short units;
  unsigned short impulse_polarity;
  unsigned short vibrate_polarity;
  short domain;
  short rev;
  short fixed_length;
  short num_ext_headers;
  /* Unassigned bytes: 0-237 are file bytes 62-299, 238-331 are file bytes
   * 306-399; 332-337 are not in the file. */
  char extra[QZ_SEGY_FILEHEADER_EXTRA];
} qz_segyfileheader;

/* Trace header (240 bytes in the file). Bytes 180-239 carry the suite's own
 * floats in place of the unassigned end of the standard header. */
typedef struct {
  int seq_num;
  int seq_reel;
  int shot_num;
  int shot_tr;
  int espn;
  int rp_num;
  int rp_tr;
  unsigned short trc_id;
  unsigned short num_vstk;
  unsigned short cdp_fold;
  unsigned short use;
  int range;
  int grp_elev;
  int src_elev;
  int src_depth;
  int grp_datum;
  int src_datum;
  int src_wbd;
  int grp_wbd;
  short elev_scalar;
  short coord_scalar;
  int src_long;
  int src_lat;
  int grp_long;
  int grp_lat;
  short coord_units;
  short wvel;
  short sbvel;
  short src_up_vel;
  short grp_up_vel;
  short src_static;
  short grp_static;
  short tot_static;
  short laga;
  int delay_mils; /* one 32-bit field over the two standard words at 106 */
  short smute_mils;
  short emute_mils;
  unsigned short nsamps;
  unsigned short si_micros;
  short other_1[19];
  short year;
  short day_of_yr;
  short hour;
  short min;
  short sec;
  short mils;
  short tr_weight;
  short other_2[5];
  float delay;
  float smute_sec;
  float emute_sec;
  float si_secs;
  float wbt_secs;
  int end_of_rp;
  float dummy1;
  float dummy2;
  float dummy3;
  float dummy4;
  float soundspeed;
  float distance;
  float roll;
  float pitch;
  float heading;
} qz_segytraceheader;

/* One open SEG-Y file; callers hold it as an untyped pointer. */
typedef struct {
  FILE *fp;
  char segyfile[QZ_PATH_MAXLINE];
  int bufferalloc;
  char *buffer;
  int asciiheader_set;
  int fileheader_set;
  char asciiheader[QZ_SEGY_ASCIIHEADER_LENGTH];
  qz_segyfileheader fileheader;
  qz_segytraceheader traceheader;
  int tracealloc; /* bytes */
  float *trace;
  /* 1 when the file's headers and samples are little-endian (found from the
   * binary header's format code when reading; written files are big-endian). */
  int little_endian;
  /* 1 for a handle opened for writing. */
  int writing;
  /* Reading: the block traces are read ahead into (null: read with fread
   * trace by trace). */
  char *filebuffer;
  /* Reading: the file's size in bytes (-1 when not a regular file) and the
   * offset of the next trace, past any extended textual headers. */
  long long filesize;
  long long position;
  /* Reading: 1 once a trace header's sample count was overruled (said once). */
  int nsamps_overruled;
} qz_segyio;

QZ_EXTERN_C_BEGIN

/* Opens `segyfile` for reading and reads both headers; copies them into
 * `asciiheader` (3200 bytes) and `fileheader` when those are not null, then
 * skips the extended textual headers the binary header announces (a count
 * of -1: up to the one holding "((SEG: EndText))"). A sample code that is
 * not read, or extended headers the file does not hold, fail with error 3
 * and a message. The handle is returned even when the open fails (with fp
 * null); release it with qz_segy_close and then qz_freed. */
QZ_EXPORT int qz_segy_read_init(int verbose, const char *segyfile, void **qzsegyio_ptr, char *asciiheader,
                                qz_segyfileheader *fileheader, int *error);
/* Creates `segyfile`; writes the text header and the binary header that are
 * given. Headers not given are written from the handle before the first
 * trace. */
QZ_EXPORT int qz_segy_write_init(int verbose, const char *segyfile, const char *asciiheader,
                                 const qz_segyfileheader *fileheader, void **qzsegyio_ptr, int *error);
/* Reads the next trace; *traceptr is the handle's sample array (valid until
 * the next read or the close). The trace header's sample count is read
 * unless the binary header's holds: with the fixed-length flag set, for a
 * trace header without a count, or where only the binary header's count
 * cuts the rest of the file into whole traces (said once per file); the
 * returned header gives the count read. End of file gives error 4. */
QZ_EXPORT int qz_segy_read_trace(int verbose, void *qzsegyio_ptr, qz_segytraceheader *traceheader, float **traceptr,
                                 int *error);
/* Writes one trace of traceheader->nsamps samples in the handle's sample
 * format; samples in a code the writer does not encode give error 12. */
QZ_EXPORT int qz_segy_write_trace(int verbose, void *qzsegyio_ptr, const qz_segytraceheader *traceheader,
                                  const float *trace, int *error);
/* Closes the stream and frees the buffers; the handle record itself stays
 * allocated (its headers remain readable) until the caller frees it. A file
 * written without traces still gets its text and binary headers. A failure to
 * write or flush gives error 5. */
QZ_EXPORT int qz_segy_close(int verbose, void **qzsegyio_ptr, int *error);

/* Hilbert transform of n samples of `data` into `result` (distinct arrays). */
QZ_EXPORT void hilbert(int n, const double *data, double *result);
/* Hilbert transform of the real parts of n complex pairs into their imaginary
 * parts. */
QZ_EXPORT void hilbert2(int n, double *data);

QZ_EXTERN_C_END

#endif
