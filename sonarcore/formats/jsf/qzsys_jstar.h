/* sonarcore: the Jstar store of the JSF formats 132 and 133 and its system
 * module. The store keeps one record per JSF message family side by side;
 * reading a message replaces only its own record and sets `kind`, the record
 * the store currently stands for. Each sonar-data channel owns a sample buffer
 * (trace_data, trace_size bytes) that only grows and that only
 * qzsys_jstar_deall releases. Field names, widths and signedness follow the
 * messages on disk (jsf_codec.hpp has the byte layouts). */
#ifndef SONARCORE_FORMATS_JSTAR_QZSYS_JSTAR_H
#define SONARCORE_FORMATS_JSTAR_QZSYS_JSTAR_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

#define QZSYS_JSTAR_SYSINFO_LENGTH 16384 /* text buffer; at most 16383 characters */
/* The comment argument of qzsys_jstar_extract needs room for this many bytes, because the whole
   buffer is copied however short the text is. */
#define QZSYS_JSTAR_TEXT_LENGTH 1944     /* NMEA sentence and comment buffers */
/* Upper limit of the pixels in a ping. The ss array given to qzsys_jstar_extract needs this many
   places even for a smaller nss, because the places after nss are filled with the null value. */
#define QZSYS_JSTAR_PIXELS_MAX 2000

/* The 16-byte message header that starts every record. */
typedef struct qzsys_jstar_header {
  /* The widths add up to the 16 bytes of the message header (2+1+1+2+1+1+1+1+2+4), so a changed
     width would part the struct from the message. */
  uint16_t start_marker;
  uint8_t version;
  uint8_t session;
  uint16_t type;
  uint8_t command;
  /* When port and starboard agree on a sidescan subsystem, an insert keeps it for the store;
     otherwise it writes its own choice into both headers. */
  uint8_t subsystem;
  uint8_t channel;
  uint8_t sequence;
  uint16_t reserved;
  uint32_t size;
} qzsys_jstar_header;

/* One sonar-data message: header, the 240-byte trace header, the samples. */
typedef struct qzsys_jstar_channel {
  qzsys_jstar_header header;
  /* Not the source of a ping's time: ping_time reads the calendar fields and millisecondsToday,
     and the inserts leave this field alone. */
  int32_t pingTime;
  /* Counted in samples, not in length. At 40000 ns per sample, 100 samples are 40000 * 100 *
     7.5e-7 = 3 m, the draft used when sonarDepth is not above 0. */
  int32_t startDepth;
  int32_t pingNum;
  int16_t reserved1[2];
  int16_t msb;
  int16_t lsb1;
  int16_t lsb2;
  int16_t reserved2[3];
  int16_t idCode;
  uint16_t validityFlag;
  int16_t reserved3;
  int16_t dataFormat; /* 1: a pair of 16-bit values per sample */
  int16_t NMEAantennaeR;
  int16_t NMEAantennaeO;
  int16_t reserved4[2];
  float kmOfPipe;
  int16_t reserved5[16];
  /* Longitude: 12.5 degrees is stored as 7500000. An insert brings values beyond 180 degrees
     either way back by a full turn first. */
  int32_t coordX; /* 1/600000 degree */
  /* Latitude, in the same unit. */
  int32_t coordY;
  int16_t coordUnits;
  char annotation[24];
  /* Has to agree with what trace_data holds, since readers loop up to it. Inserted pixels that
     would need more than 65535 samples on a side are refused. */
  uint16_t samples;
  /* One sample spans this times 7.5e-7 m of slant range, so 40000 ns is 0.03 m. Binning uses the
     port's value for both sides. At 0 no sample can be placed, and a navigation insert leaves
     startDepth alone. */
  uint32_t sampleInterval; /* ns */
  uint16_t ADCGain;
  int16_t pulsePower;
  int16_t reserved6;
  uint16_t startFreq;
  uint16_t endFreq;
  uint16_t sweepLength;
  int32_t pressure;
  /* -12500 reads as a depth of 12.5 m with a manual flag, and 0 as a null beam. As a draft only a
     value above 0 counts; otherwise startDepth gives it. */
  int32_t sonarDepth; /* mm; 0 none, negative flagged */
  uint16_t sampleFreq;
  uint16_t pulseID;
  /* Tells binning where the water column ends: 6.01 m at 0.03 m per sample makes sample 200 the
     first one used. The port's value serves both sides, and rebuilding samples from pixels fails
     when it is negative. */
  int32_t sonarAltitude; /* mm */
  /* Pixel distances rest on a fixed 1500 m/s, so changing this moves no pixel. */
  float soundspeed;
  float mixerFrequency;
  int16_t year;
  /* There is no month field: this is the day of the year, so 1 February is 32. */
  int16_t day;
  int16_t hour;
  int16_t minute;
  int16_t second;
  int16_t timeBasis;
  /* Inserting pixels picks the factor from the largest one: for 1000, log2(65535 / 1000) is about
     6.03, cut to 6, and 1000 * 64 = 64000 still fits 16 bits. With no pixel above 0 the old factor
     stays. */
  int16_t weightingFactor; /* samples hold value x 2^weightingFactor */
  int16_t numberPulses;
  /* 16 bits reach only 327.67 degrees, so an insert stores 270 as -9000, and reading adds 360 to
     get 270 again. */
  int16_t heading; /* 0.01 degree */
  /* 90 degrees is 16384; roll has the same scale. */
  int16_t pitch;   /* 180/32768 degree */
  int16_t roll;
  int16_t reserved8;
  int16_t reserved9;
  int16_t triggerSource;
  uint16_t markNumber;
  int16_t NMEAHour;
  int16_t NMEAMinutes;
  int16_t NMEASeconds;
  int16_t NMEACourse;
  int16_t NMEASpeed;
  int16_t NMEADay;
  int16_t NMEAYear;
  /* Milliseconds since midnight, at most 86399999 in a normal day. ping_time takes only the part
     below a second from it, so hour, minute and second have to be set along with it. */
  uint32_t millisecondsToday;
  uint16_t ADCMax;
  int16_t reserved10[2];
  char softwareVersion[6];
  int32_t sphericalCorrection;
  uint16_t packetNum;
  int16_t ADCDecimation;
  int16_t reserved12;
  int16_t temperature;
  float layback;
  int32_t reserved13;
  int16_t cableOut;
  int16_t reserved14;
  /* in memory only */
  uint32_t trace_size;  /* bytes allocated for trace_data, 0 without a buffer */
  /* Owned by this channel. Plain assignment of a channel or store would share the pointer and lead
     to a double free; use qzsys_jstar_copyrecord. */
  uint16_t *trace_data; /* samples, or 2 x samples values when dataFormat is 1 */
} qzsys_jstar_channel;

typedef struct qzsys_jstar_sysinfo {
  qzsys_jstar_header header;
  int32_t system_type;
  int32_t reserved1;
  int32_t version;
  int32_t reserved2;
  int32_t platformserialnumber;
  /* Has to stay at 16383 or below, so that the text and its closing zero fit sysinfo. */
  int32_t sysinfosize; /* length of the text */
  char sysinfo[QZSYS_JSTAR_SYSINFO_LENGTH];
} qzsys_jstar_sysinfo;

/* qzsys_jstar_extract_nav does not read this record: its roll and pitch come from the sonar
   channel. */
typedef struct qzsys_jstar_rollpitch {
  qzsys_jstar_header header;
  int32_t seconds;
  int32_t milliseconds;
  int8_t reserve1[4];
  int16_t accelerationx;
  int16_t accelerationy;
  int16_t accelerationz;
  int16_t gyroratex;
  int16_t gyroratey;
  int16_t gyroratez;
  int16_t pitch;
  int16_t roll;
  int16_t temperature;
  uint16_t deviceinfo;
  int16_t heave;
  /* Unsigned, unlike the heading of a channel or of the DVL record, so values above 32767 do not
     survive a pass through int16_t. */
  uint16_t heading;
  int32_t datavalidflags;
  int32_t reserve2;
} qzsys_jstar_rollpitch;

typedef struct qzsys_jstar_nmea {
  qzsys_jstar_header header;
  int32_t seconds;
  int32_t milliseconds;
  int8_t source;
  int8_t reserve[3];
  char nmea[QZSYS_JSTAR_TEXT_LENGTH];
} qzsys_jstar_nmea;

typedef struct qzsys_jstar_dvl {
  qzsys_jstar_header header;
  int32_t seconds;
  int32_t milliseconds;
  int8_t reserve1[4];
  int32_t datavalidflags;
  int32_t beam1range;
  int32_t beam2range;
  int32_t beam3range;
  int32_t beam4range;
  int16_t velocitybottomx;
  int16_t velocitybottomy;
  int16_t velocitybottomz;
  int16_t velocitywaterx;
  int16_t velocitywatery;
  int16_t velocitywaterz;
  uint16_t depth;
  int16_t pitch;
  int16_t roll;
  int16_t heading;
  int16_t salinity;
  int16_t temperature;
  int16_t soundspeed;
  int16_t reserve2[7];
} qzsys_jstar_dvl;

typedef struct qzsys_jstar_pressure {
  qzsys_jstar_header header;
  int32_t seconds;
  int32_t milliseconds;
  int8_t reserve1[4];
  int32_t pressure;
  int32_t salinity;
  int32_t datavalidflags;
  int32_t conductivity;
  int32_t soundspeed;
  int32_t reserve2[10];
} qzsys_jstar_pressure;

/* The time is a pair of seconds and milliseconds, without a channel's calendar fields, so
   ping_time cannot convert it. */
typedef struct qzsys_jstar_timestamp {
  qzsys_jstar_header header;
  int32_t seconds;
  int32_t milliseconds;
} qzsys_jstar_timestamp;

typedef struct qzsys_jstar_comment {
  qzsys_jstar_header header;
  /* An insert cuts longer text to 1943 characters, and strncpy fills the rest with zeros, so
     nothing of a longer earlier comment remains. */
  char comment[QZSYS_JSTAR_TEXT_LENGTH];
} qzsys_jstar_comment;

/* Apart from the three channels, the records hold no pointers, which is why a copy can move them
   with one memcpy. A record that gains a buffer needs the handling the channels get in release and
   copy. */
typedef struct qzsys_jstar {
  /* Changing it alone switches which record the access functions read and write. A navigation
     insert sets it to QZ_DATA_DATA for either kind of sidescan ping. */
  int kind;          /* QZ_DATA_* of the record the store stands for */
  uint8_t subsystem; /* 0 subbottom, 20 low-frequency sidescan, 21 high-frequency */
  qzsys_jstar_channel subbottom;
  /* Gives a ping its number, time, position, depth, altitude and sample interval. */
  qzsys_jstar_channel sidescan_port;
  /* Extraction takes only the samples, their count and their weighting factor from this side;
     inserts still write time and navigation to both. */
  qzsys_jstar_channel sidescan_starboard;
  qzsys_jstar_sysinfo sysinfo_record;
  qzsys_jstar_rollpitch rollpitch_record;
  qzsys_jstar_nmea nmea_record;
  qzsys_jstar_dvl dvl_record;
  qzsys_jstar_pressure pressure_record;
  qzsys_jstar_timestamp timestamp_record;
  qzsys_jstar_comment comment_record;
} qzsys_jstar;

QZ_EXTERN_C_BEGIN

/* Store: allocation (cleared), release, dimensions, ping number, copy. */
int qzsys_jstar_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_jstar_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_jstar_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                           int *nss, int *error);
/* Reads the store held by the descriptor, not one handed in by the caller. */
int qzsys_jstar_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
/* copy_ptr has to be a store from qzsys_jstar_alloc, since its existing buffers are kept and
   grown. */
int qzsys_jstar_copyrecord(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

/* Record access (extract, insert, navigation, altitude, travel times,
 * bottom detects), raw sidescan, SEG-Y, CTD and preprocessing. */
int qzsys_jstar_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                        double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                        char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                        double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error);
/* Pixels equal to those the stored traces give leave the samples untouched; others rebuild them
   using the port altitude already in the store, so a new altitude has to be in place first. */
int qzsys_jstar_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                       double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                       const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                       const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                       const double *ssalongtrack, const char *comment, int *error);
/* Speed and heave come back as 0. Kinds without a sonar channel fail. */
int qzsys_jstar_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                            double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                            double *pitch, double *heave, int *error);
/* A draft equal to the one extracted leaves sonarDepth and startDepth as they are, so a flagged
   depth survives a round trip. Other kinds succeed unchanged. */
int qzsys_jstar_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                           double navlon, double navlat, double speed, double heading, double draft, double roll,
                           double pitch, double heave, int *error);
int qzsys_jstar_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transducer_depth,
                                 double *altitude, int *error);
int qzsys_jstar_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                double altitude, int *error);
/* Sidescan pings give 0 beams and leave the arrays unwritten; other kinds, subbottom included,
   fail. */
int qzsys_jstar_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                       double *angles, double *angles_forward, double *angles_null, double *heave,
                       double *alongtrack_offset, double *draft, double *ssv, int *error);
/* Accepts only QZ_DATA_DATA, again with 0 beams: the second sidescan kind fails here, though
   qzsys_jstar_ttimes takes it. */
int qzsys_jstar_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                        int *error);
int qzsys_jstar_extract_rawssdimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                        double *sample_interval, int *num_samples_port, int *num_samples_stbd,
                                        int *error);
int qzsys_jstar_extract_rawss(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *sidescan_type,
                              double *sample_interval, double *beamwidth_xtrack, double *beamwidth_ltrack,
                              int *num_samples_port, double *rawss_port, int *num_samples_stbd, double *rawss_stbd,
                              int *error);
int qzsys_jstar_insert_rawss(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, int sidescan_type,
                             double sample_interval, double beamwidth_xtrack, double beamwidth_ltrack,
                             int num_samples_port, const double *rawss_port, int num_samples_stbd,
                             const double *rawss_stbd, int *error);
int qzsys_jstar_extract_segytraceheader(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                        void *segytraceheader_ptr, int *error);
int qzsys_jstar_extract_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int *sampleformat, int *kind,
                             void *segytraceheader_ptr, float *segydata, int *error);
int qzsys_jstar_insert_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, void *segytraceheader_ptr,
                            const float *segydata, int *error);
int qzsys_jstar_ctd(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nctd, double *time_d,
                    double *conductivity, double *temperature, double *depth, double *salinity, double *soundspeed,
                    int *error);
int qzsys_jstar_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                           void *preprocess_pars_ptr, int *error);

/* The JSF driver of formats 132 and 133. */
int qzr_alm_edgjstar(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_edgjstar(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_edgjstar(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_edgjstar(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
