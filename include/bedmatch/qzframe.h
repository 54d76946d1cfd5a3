/* QZ1 sounding frames and format-71 version-5 record headers, for outside
 * terrain-relative-navigation programs. */
#ifndef BEDMATCH_QZFRAME_H
#define BEDMATCH_QZFRAME_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QZ1_TYPE 0x515A3100u /* 'Q','Z','1',NUL from the most significant byte */
#define QZ1_HEADER_BYTES 56
#define QZ1_BEAM_BYTES 28
#define QZ1_CHECKSUM_BYTES 4
#define QZ1_MAX_ZERO_BEAMS 512
#define QZ1_FRAME_SIZE(nbeams) (QZ1_HEADER_BYTES + QZ1_BEAM_BYTES * (nbeams) + QZ1_CHECKSUM_BYTES)

/* Zeroing flags of qz1_frame_resize and qz1_frame_zero. */
#define QZ1_ZERO_BEAMS 0x1
#define QZ1_ZERO_HEADER 0x2
#define QZ1_ZERO_ALL 0x7

#pragma pack(push, 1)

typedef struct qz1_beam_s {
  uint32_t beam;
  double rhox;
  double rhoy;
  double rhoz;
} qz1_beam;

/* Record header; nbeams beams and the checksum follow it. */
typedef struct qz1_header_s {
  uint32_t type;
  uint32_t size;
  double ts;
  double lat;
  double lon;
  double depth;
  double hdg;
  int32_t ping_number;
  uint32_t nbeams;
} qz1_header;

/* Format-71 version-5 record header (98 bytes); beams_bath flag bytes and
 * three int16 arrays of beams_bath values (vert, cross, along) follow it. */
typedef struct qz71v5_s {
  uint16_t recordtype;
  double time_d;
  double longitude;
  double latitude;
  double sonardepth;
  double altitude;
  float heading;
  float speed;
  float roll;
  float pitch;
  float heave;
  float beam_xwidth;
  float beam_lwidth;
  int32_t beams_bath;
  int32_t beams_amp;
  int32_t pixels_ss;
  int32_t spare1;
  float depth_scale;
  float distance_scale;
  uint8_t ss_scalepower;
  uint8_t ss_type;
  uint8_t imagery_type;
  uint8_t topo_type;
} qz71v5;

#pragma pack(pop)

/* One allocation: this handle, then the record it points to. */
typedef struct qz1_frame_s {
  qz1_header *header;
  uint32_t *checksum;
} qz1_frame;

qz1_frame *qz1_frame_new(int32_t nbeams);
qz1_frame *qz1_frame_resize(qz1_frame **pself, int32_t nbeams, int flags);
int qz1_frame_zero(qz1_frame *self, int flags);
void qz1_frame_destroy(qz1_frame **pself);
void qz1_frame_show(const qz1_frame *self, bool verbose, uint16_t indent);
/* Stores the byte sum of the size - 4 record bytes in the checksum field and
 * returns it. */
uint32_t qz1_frame_set_checksum(qz1_frame *self);
/* Beam i of the frame (no bounds check beyond a null frame). */
qz1_beam *qz1_frame_beam(qz1_frame *self, uint32_t index);

/* Byte-reverses every multi-byte field of the header and its bathymetry
 * arrays into dest, or in place when dest is null. beams_bath is read from
 * src as it stands (host order). */
int qz71v5_bswap(qz71v5 *dest, qz71v5 *src);
void qz71v5_show(const qz71v5 *self, bool verbose, uint16_t indent);

#ifdef __cplusplus
}
#endif

#endif
