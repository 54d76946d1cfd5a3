/* sonarcore: the store of the SWATHplus interferometric sonar (formats 221
 * SXI and 222 SXP), its record codec, its system module and its drivers.
 *
 * The store holds one record of each type at a time plus the identity and
 * time of the record read or written last. The point array, the four sample
 * arrays and the two texts are tracked allocations owned by the store; they
 * only grow and keep their contents beyond the current counts. The texts
 * always hold a NUL within their allocation. */
#ifndef SONARCORE_FORMATS_PHASEMB_QZSYS_SWATHPLUS_H
#define SONARCORE_FORMATS_PHASEMB_QZSYS_SWATHPLUS_H

#include <stdint.h>
#include <stdio.h>

#include "sonarcore/qz_define.h"

/* Record ids */
#define SWPLS_ID_SXP_HEADER_DATA 0x01DF01DF
#define SWPLS_ID_PROCESSED_PING 40
/* Ids 40 and 82 are both processed pings. The store has one sxp_ping member for the two, with one
   decoder and one encoder, so the ping struct alone does not say which id it belongs to. */
#define SWPLS_ID_PROCESSED_PING2 82
/* Both file header ids stay below 0x80000000, so they fit the signed int32 type member of the
   store and the int that swpls_chk_header returns. */
#define SWPLS_ID_SXI_HEADER_DATA 0x521D52D1
#define SWPLS_ID_SXI_PARSED_PING 41
#define SWPLS_ID_PARSED_ATTITUDE 43
#define SWPLS_ID_PARSED_POSITION_LL 44
#define SWPLS_ID_PARSED_POSITION_EN 45
#define SWPLS_ID_PARSED_SSV 46
#define SWPLS_ID_PARSED_ECHOSOUNDER 47
#define SWPLS_ID_SXI_PARSED_TIDE 48
#define SWPLS_ID_PARSED_AGDS 49
#define SWPLS_ID_COMMENT 256
#define SWPLS_ID_POS_OFFSET 257
#define SWPLS_ID_IMU_OFFSET 258
#define SWPLS_ID_TXER_OFFSET 259
#define SWPLS_ID_WL_OFFSET 260
#define SWPLS_ID_PROJECTION 261

/* The 8-byte frame plus the two int32 fields of swpls_header: 8 + 4 + 4 = 16. */
#define SWPLS_SIZE_HEADER 16
/* The byte count in the frame leaves these 8 bytes out, so a record's length is its count plus 8.
   The largest count whose record length still fits an int32 is 0x7FFFFFF7, since 0x7FFFFFF7 + 8 =
   0x7FFFFFFF. */
#define SWPLS_SIZE_FRAME 8
/* A name that fills all 40 bytes leaves no room for a NUL, and the promise about NULs in the store
   covers only the two allocated texts. Bound each read or print of linename by this size. */
#define SWPLS_SIZE_LINENAME 40
#define SWPLS_MAX_COMMENT 1944

QZ_EXTERN_C_BEGIN

typedef struct swpls_header {
  int32_t swver;
  int32_t fmtver;
} swpls_header;

/* The fields add up to 37 bytes, but where doubles are aligned to 8 the compiler pads the struct
   to 48. Use sizeof for the memory of the array only, not as the length of a point inside a
   record. */
typedef struct swpls_point {
  int32_t sampnum;
  /* Northing comes before easting here, while swpls_sxpping and swpls_posen put easting first.
     Copy these by name, as a swapped pair still compiles. */
  double northing;
  double easting;
  float depth; /* positive down */
  uint16_t aux;
  uint16_t amp;
  uint8_t status; /* 0 rejected, nonzero accepted */
  double extra;
} swpls_point;

/* Positions in this ping are eastings and northings, whereas the extract functions report navlon
   and navlat. Getting from one to the other takes a projection, which is why the store keeps the
   projection record next to the pings. */
typedef struct swpls_sxpping {
  char linename[SWPLS_SIZE_LINENAME];
  int32_t pingnumber;
  /* A double that carries its own fraction. The time_d of the other record structs is an int32
     with the fraction in microsec, so 100.25 here corresponds to 100 and 250000 there. */
  double time_d;
  int32_t notxers;
  double easting;
  double northing;
  double roll;
  double pitch;
  double heading;
  double height;
  double tide;
  double sos;
  uint8_t txno;
  uint8_t txstat;
  uint8_t txpower;
  int16_t analoggain;
  uint8_t nostaves;
  uint8_t txinfo[3];
  uint8_t freq;
  double frequency;
  int16_t trnstime;
  int16_t recvtime;
  uint8_t samprate;
  /* These counts are signed. Compared directly with the uint64_t points_alloc, a count of -1 turns
     into 18446744073709551615, so test for negative values before any size arithmetic. */
  int32_t nosampsorig;
  int32_t nosampsfile;
  int32_t nosampslots;
  double txer_e;
  double txer_n;
  double txer_height;
  double txer_forward;
  double txer_starboard;
  double txer_azimuth;
  double txer_elevation;
  double txer_skew;
  double txer_time;
  double txer_waterdepth;
  double txer_pitch;
  /* Describes the allocation, not how many points are valid. After a ping of 500 points, one of
     200 leaves entries 200 to 499 with values of the older ping, so loops must stop at the current
     count. */
  uint64_t points_alloc;
  /* Growing the array can move it, so do not hold this pointer across the decoding of another
     ping. Plain struct assignment copies only the pointer and leaves two owners of one allocation. */
  swpls_point *points;
} swpls_sxpping;

/* The samples are held as four parallel arrays: index i in each describes the same sample. A
   change that sorts or drops samples has to treat all four alike. */
typedef struct swpls_sxiping {
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  uint32_t pingnumber;
  float frequency;
  float samp_period;
  /* Being 16 bits wide, the count tops out at 65535 samples in one ping. */
  uint16_t nosamps;
  float sos;
  int16_t txpulse;
  uint8_t data_options;
  uint8_t ping_state;
  uint16_t max_count;
  uint16_t reserve1;
  /* One allocation figure serves all four arrays, so they have to grow together. If one failed to
     grow after this was raised, later pings would run past its end. */
  uint64_t samps_alloc;
  uint16_t *sampnum;
  int16_t *angle;
  uint16_t *amplitude;
  /* One byte per sample against two in the other three arrays, so byte sizes differ: 1000 samples
     need 1000 bytes here and 2000 in each of the others. */
  uint8_t *quality;
} swpls_sxiping;

typedef struct swpls_attitude {
  /* Time is split into a whole part and microseconds, and both are needed: 100 with 500000 means
     100.5. Dropping microsec would give several records within one second the same time. */
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  float roll;
  float pitch;
  float heading;
  float height;
} swpls_attitude;

/* Geographic form of a position record; swpls_posen is the projected form. They have separate ids
   and separate store members, so either may still hold an older fix when the other is current.
   Latitude comes first here, while the extract functions take navlon first. */
typedef struct swpls_posll {
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  double latitude;
  double longitude;
} swpls_posll;

typedef struct swpls_posen {
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  double easting;
  double northing;
} swpls_posen;

typedef struct swpls_ssv {
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  float ssv;
} swpls_ssv;

typedef struct swpls_echosounder {
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  float altitude; /* height above the seafloor */
} swpls_echosounder;

typedef struct swpls_tide {
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  float tide;
} swpls_tide;

/* The store's kind is 0 while such a record is current, so code that has to recognise it must look
   at type. */
typedef struct swpls_agds {
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  float hardness;
  float roughness;
} swpls_agds;

typedef struct swpls_comment {
  int32_t time_d;
  int32_t microsec;
  int32_t nchars;
  /* Must leave room for the terminator: a text of 80 characters needs at least 81 bytes. The
     signed nchars needs a check for negative values before it is compared with this unsigned
     figure. */
  uint64_t nchars_alloc;
  char *message;
} swpls_comment;

/* Serves the position offset and the IMU offset alike. The compiler cannot tell the two apart, so
   passing pos_offset where imu_offset is meant goes unnoticed. */
typedef struct swpls_pos_offset {
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  float height;
  float forward;
  float starboard;
  /* Part of the offset itself, separate from time_d and microsec, which stamp the record. */
  float time;
} swpls_pos_offset;

/* The ping struct has txer_ fields with similar names, but as doubles and in another order: there
   skew and time come before pitch, here pitch comes before skew. Transfer values one by one, not
   as a block. */
typedef struct swpls_txer_offset {
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  float height;
  float forward;
  float starboard;
  float azimuth;
  float elevation;
  float pitch;
  float skew;
  float time;
} swpls_txer_offset;

typedef struct swpls_wl_offset {
  int32_t time_d;
  int32_t microsec;
  uint8_t channel;
  float height;
} swpls_wl_offset;

typedef struct swpls_projection {
  int32_t time_d;
  int32_t microsec;
  int32_t nchars;
  uint64_t nchars_alloc;
  char *projection_id;
} swpls_projection;

/* Members sit side by side and not in a union, so decoding one record type leaves the last record
   of the others in place. That lets a ping be combined with an earlier attitude or position, but
   it also means that a filled member is not proof of a current record; kind and type give that. */
typedef struct qzsys_swathplus {
  int32_t kind; /* QZ_DATA_* of the current record; 0 for AGDS */
  int32_t type; /* record id of the current record */
  /* time_d and time_i express the same record time in two forms, so code that sets one has to set
     the other. */
  double time_d;
  int32_t time_i[7];
  /* Tells whether projection holds a record at all. Check it before using projection_id. */
  int32_t projection_set;
  swpls_projection projection;
  int32_t sxp_header_set;
  swpls_header sxp_header;
  swpls_sxpping sxp_ping;
  /* Each format has its own header and flag, although both headers share one struct type, so one
     format's header does not overwrite the other's. */
  int32_t sxi_header_set;
  swpls_header sxi_header;
  swpls_sxiping sxi_ping;
  swpls_attitude attitude;
  swpls_posll posll;
  swpls_posen posen;
  swpls_ssv ssv;
  swpls_tide tide;
  swpls_echosounder echosounder;
  swpls_agds agds;
  swpls_comment comment;
  swpls_pos_offset pos_offset;
  swpls_pos_offset imu_offset;
  swpls_txer_offset txer_offset;
  swpls_wl_offset wl_offset;
} qzsys_swathplus;

/* Affine transform of row vectors: rotation m0..m8 row by row, then the
 * translation row m9..m11. */
typedef struct swpls_matrix {
  /* For a row vector, x' = x*m0 + y*m3 + z*m6 + m9, and likewise for y' and z' one column further
     on. With an identity rotation and a translation row of 10, 20, 30, the point (1, 2, 3) becomes
     (11, 22, 33). */
  double m[12];
} swpls_matrix;

typedef struct swpls_vector {
  double x;
  double y;
  double z;
} swpls_vector;

/* ---- Record codec -------------------------------------------------------
 * Decoders take one complete record, frame included; the frame's byte count
 * bounds every count the record carries (a record that does not hold what
 * its counts say fails with QZ_ERROR_UNINTELLIGIBLE and changes nothing).
 * Encoders grow the tracked buffer (*bufferalloc bytes) to the record. */
QZ_EXPORT int swpls_chk_header(int verbose, void *sonarcore_ptr, const char *buffer, int *recordid, int *size,
                               int *error);

/* The decoders get no buffer length, so the whole record must be in memory before the call: read
   the frame, have swpls_chk_header give id and size, read the rest, then decode. As store_ptr is a
   void pointer, the compiler cannot check that it points to a qzsys_swathplus. */
QZ_EXPORT int swpls_rd_sxpheader(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_sxiheader(int verbose, const char *buffer, void *store_ptr, int *error);
/* Both processed ping ids come through here and fill the same sxp_ping; pingtype tells the decoder
   which one it has. */
QZ_EXPORT int swpls_rd_sxpping(int verbose, const char *buffer, void *store_ptr, int pingtype, int *error);
QZ_EXPORT int swpls_rd_sxiping(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_attitude(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_posll(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_posen(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_ssv(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_echosounder(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_tide(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_agds(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_comment(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_pos_offset(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_imu_offset(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_txer_offset(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_wl_offset(int verbose, const char *buffer, void *store_ptr, int *error);
QZ_EXPORT int swpls_rd_projection(int verbose, const char *buffer, void *store_ptr, int *error);

/* One signature for every encoder lets a caller dispatch on the record type and treat the results
   alike. Growth may move the buffer, hence the char **: a copy of the old pointer is stale after
   the call. The record length comes back in *size. */
#define SWPLS_ENCODER(name) \
  QZ_EXPORT int name(int verbose, int *bufferalloc, char **buffer, void *store_ptr, int *size, int *error)
SWPLS_ENCODER(swpls_wr_sxpheader);
/* Has no pingtype argument, unlike the decoder, so the store is the only input that could tell the
   two processed ping ids apart. */
SWPLS_ENCODER(swpls_wr_sxpping);
SWPLS_ENCODER(swpls_wr_sxiheader);
SWPLS_ENCODER(swpls_wr_sxiping);
SWPLS_ENCODER(swpls_wr_attitude);
SWPLS_ENCODER(swpls_wr_posll);
SWPLS_ENCODER(swpls_wr_posen);
SWPLS_ENCODER(swpls_wr_ssv);
SWPLS_ENCODER(swpls_wr_echosounder);
SWPLS_ENCODER(swpls_wr_tide);
SWPLS_ENCODER(swpls_wr_agds);
SWPLS_ENCODER(swpls_wr_comment);
SWPLS_ENCODER(swpls_wr_pos_offset);
SWPLS_ENCODER(swpls_wr_imu_offset);
SWPLS_ENCODER(swpls_wr_txer_offset);
SWPLS_ENCODER(swpls_wr_wl_offset);
SWPLS_ENCODER(swpls_wr_projection);
#undef SWPLS_ENCODER

/* Encodes the store's current record into the descriptor's record buffer
 * and writes it; a record kind the formats cannot hold writes nothing. */
QZ_EXPORT int swpls_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

/* The printers take a single const record and not the store, so they cannot alter it or see which
   record is current; the caller picks the member that matches type. */
QZ_EXPORT int swpls_pr_sxpheader(int verbose, FILE *fout, const swpls_header *header, int *error);
QZ_EXPORT int swpls_pr_sxiheader(int verbose, FILE *fout, const swpls_header *header, int *error);
QZ_EXPORT int swpls_pr_sxpping(int verbose, FILE *fout, const swpls_sxpping *ping, int *error);
QZ_EXPORT int swpls_pr_sxiping(int verbose, FILE *fout, const swpls_sxiping *ping, int *error);
QZ_EXPORT int swpls_pr_attitude(int verbose, FILE *fout, const swpls_attitude *attitude, int *error);
QZ_EXPORT int swpls_pr_posll(int verbose, FILE *fout, const swpls_posll *posll, int *error);
QZ_EXPORT int swpls_pr_posen(int verbose, FILE *fout, const swpls_posen *posen, int *error);
QZ_EXPORT int swpls_pr_ssv(int verbose, FILE *fout, const swpls_ssv *ssv, int *error);
QZ_EXPORT int swpls_pr_echosounder(int verbose, FILE *fout, const swpls_echosounder *echosounder, int *error);
QZ_EXPORT int swpls_pr_tide(int verbose, FILE *fout, const swpls_tide *tide, int *error);
QZ_EXPORT int swpls_pr_agds(int verbose, FILE *fout, const swpls_agds *agds, int *error);
QZ_EXPORT int swpls_pr_comment(int verbose, FILE *fout, const swpls_comment *comment, int *error);
QZ_EXPORT int swpls_pr_pos_offset(int verbose, FILE *fout, const swpls_pos_offset *offset, int *error);
QZ_EXPORT int swpls_pr_imu_offset(int verbose, FILE *fout, const swpls_pos_offset *offset, int *error);
QZ_EXPORT int swpls_pr_txer_offset(int verbose, FILE *fout, const swpls_txer_offset *offset, int *error);
QZ_EXPORT int swpls_pr_wl_offset(int verbose, FILE *fout, const swpls_wl_offset *offset, int *error);
QZ_EXPORT int swpls_pr_projection(int verbose, FILE *fout, const swpls_projection *projection, int *error);

/* ---- Transforms --------------------------------------------------------- */
QZ_EXPORT int swpls_init_transform(int verbose, swpls_matrix *m, int *error);
/* The concat functions build on what the matrix already holds, so swpls_init_transform has to come
   first. Order matters: moving the origin by (1, 0, 0) and then turning it half way round z gives
   (-1, 0, 0), while turning first and then moving gives (1, 0, 0). */
QZ_EXPORT int swpls_concat_translate(int verbose, swpls_matrix *m, double dx, double dy, double dz, int *error);
QZ_EXPORT int swpls_concat_rotate_x(int verbose, swpls_matrix *m, double angle, int *error);
QZ_EXPORT int swpls_concat_rotate_y(int verbose, swpls_matrix *m, double angle, int *error);
QZ_EXPORT int swpls_concat_rotate_z(int verbose, swpls_matrix *m, double angle, int *error);
/* The result replaces the input in *p, so keep a copy if the untransformed point is needed later. */
QZ_EXPORT int swpls_transform(int verbose, const swpls_matrix *m, swpls_vector *p, int *error);
/* Three angles (radians) to a unit quaternion q[4] and back; no reader
 * uses them, the attitude records carry angles. */
QZ_EXPORT int swpls_angles_to_quat(int verbose, const double angles[3], double q[4], int *error);
/* q and -q stand for the same rotation, and angles repeat every full turn. A round trip can
   therefore return different numbers for an equal attitude, so compare rotations and not single
   elements. */
QZ_EXPORT int swpls_quat_to_angles(int verbose, const double q[4], double angles[3], int *error);

/* ---- System module (store slots) ---------------------------------------- */
int qzsys_swathplus_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* The arrays and texts are reachable only through the store, so they have to be released before
   the store itself. */
int qzsys_swathplus_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* Gives the counts a caller needs to size its arrays before extracting, since the extract call
   takes no capacities. */
int qzsys_swathplus_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                               int *nss, int *error);
/* Takes no store, so the ping number has to come from what the descriptor can reach. */
int qzsys_swathplus_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
int qzsys_swathplus_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
int qzsys_swathplus_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);
int qzsys_swathplus_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                            double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                            int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                            double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                            double *ssalongtrack, char *comment, int *error);
int qzsys_swathplus_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                           double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                           int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                           const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                           const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                           int *error);
int qzsys_swathplus_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                double *draft, double *roll, double *pitch, double *heave, int *error);
/* Has no kind argument, unlike qzsys_swathplus_insert, so the values can only go to the record the
   store already holds. */
int qzsys_swathplus_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                               double time_d, double navlon, double navlat, double speed, double heading,
                               double draft, double roll, double pitch, double heave, int *error);
int qzsys_swathplus_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                     double *transducer_depth, double *altitude, int *error);
int qzsys_swathplus_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                           double *ttimes, double *angles, double *angles_forward, double *angles_null,
                           double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
int qzsys_swathplus_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                            int *detects, int *error);
int qzsys_swathplus_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                          double *pulse_length, double *receive_gain, int *error);
/* The target needs arrays of its own, as each store owns and releases its allocations. Copying the
   struct bytes instead would have both release the same memory. */
QZ_EXPORT int qzsys_swathplus_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

/* ---- Drivers of formats 221 and 222 ------------------------------------- */
int qzr_alm_swplssxi(int verbose, void *sonarcore_ptr, int *error);
/* Counterpart of qzr_alm_swplssxi. The record buffer, the file offset and the last two record ids
   live in the descriptor's saved block between calls, so reading and writing belong between the
   two. */
int qzr_dem_swplssxi(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_swplssxi(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_swplssxi(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_swplssxi_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_swplssxp(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_swplssxp(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_swplssxp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
/* Flags in the descriptor's saved block note whether the file header and the projection record
   have been written. They follow the open file and not the store, so a store used for two files
   does not mix up their state. */
int qzr_wt_swplssxp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_swplssxp_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
