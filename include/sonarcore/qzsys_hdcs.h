/* sonarcore: the store of the HDCS processed-depth format (format 151) and
 * its system module.
 *
 * One store holds the file's summary, one profile with its beams, the raw
 * sidescan samples of that profile and the 1024-pixel swath binned from
 * them, or one comment. Values are the file's integers; the slots convert
 * to the library's units. Units: refTime 100 s since 1970; timeOffset
 * timeScale microseconds; refLat, refLong, vesselHeading, vesselPitch,
 * vesselRoll 1e-7 rad; vessel position offsets positionScale x 1e-9 rad;
 * heave, tide, depths and distances mm; vesselVelocity mm/s; beam widths
 * tenths of a degree.
 *
 * The version-4 extension values are carried with their own width and
 * written back unchanged; the reader does not interpret them. */
#ifndef SONARCORE_QZSYS_HDCS_H
#define SONARCORE_QZSYS_HDCS_H

#include "qz_define.h"

#define QZSYS_HDCS_COMMENT_LENGTH 252
#define QZSYS_HDCS_PIXELS 1024
#define QZSYS_HDCS_V4_PROFILE_RESERVED 13
#define QZSYS_HDCS_V4_BEAM_RESERVED 14

QZ_EXTERN_C_BEGIN

typedef struct qzsys_hdcs_beam {
  int32_t status; /* 0 good, 22 flagged, other unusable */
  uint8_t scalePower;
  int32_t observedDepth;
  int32_t acrossTrack;
  int32_t alongTrack;
  int32_t latOffset;
  int32_t longOffset;
  int32_t processedDepth;
  int32_t timeOffset;
  int32_t depthAccuracy;
  uint8_t reflectivity;
  int8_t Q_factor;
  int8_t beam_no;
  int8_t freq;
  int8_t calibBackscatter;
  int8_t mindB;
  int8_t maxdB;
  uint8_t AngleIndepBacks;
  int32_t range;
  int32_t no_samples; /* raw sidescan samples of the beam ... */
  int32_t offset;     /* ... starting at this byte of the sidescan file */
  int32_t centre_no;  /* sample at the beam's own across-track position */
  int8_t sample_unit;
  int8_t sample_interval;
  int8_t dummy0;
  int8_t dummy1;
  uint8_t samp_win_length;
  int16_t beam_depress_angle; /* 0.01 degree */
  uint16_t beam_heading_angle;
  /* version-4 extension values, by beam mask and bit */
  int16_t m4_bits2_4[3];
  int8_t m4_bit5;
  float m4_bit6;
  int32_t m5_bit0;
  int16_t m5_bits1_4[4];
  int8_t m5_bits5_6[2];
  int16_t m5_bits7_8[2];
  uint16_t m5_bit9;
  int16_t m5_bit10;
  int32_t m5_bits11_16[6];
  float m6_bit0;
  int32_t m6_bits1_2[2];
  float m6_bit3;
} qzsys_hdcs_beam;

/* One of the two parameter blocks of profile mask 5. */
typedef struct qzsys_hdcs_param_block {
  int16_t bits2_5[4];
  int32_t bit6;
  int16_t bits7_14[8];
  int16_t bit15[20];
  int16_t bit16[20];
} qzsys_hdcs_param_block;

typedef struct qzsys_hdcs {
  int kind; /* QZ_DATA_DATA, QZ_DATA_COMMENT, QZ_DATA_SUMMARY; 0 after allocation */

  /* record layout of the file */
  int summaryRead;
  int profileSize;
  int maxBeams;
  int beamSize;
  int beamBlockSize;
  int reservedSize;

  /* summary */
  int32_t sensorNumber;
  int32_t subFileID;
  int32_t fileVersion;
  int32_t toolType;
  int32_t numProfiles;
  int32_t numDepths_summary; /* beam records per profile in version 4 */
  int32_t timeScale;
  int32_t refTime;
  int32_t minTime;
  int32_t maxTime;
  int32_t positionType;
  int32_t positionScale;
  int32_t refLat;
  int32_t minLat;
  int32_t maxLat;
  int32_t refLong;
  int32_t minLong;
  int32_t maxLong;
  int32_t minObsDepth;
  int32_t maxObsDepth;
  int32_t minProcDepth;
  int32_t maxProcDepth;
  int32_t status_summary;

  /* version-4 summary extension */
  int32_t v4ProfileSize;
  int32_t profileMask[7];
  int32_t v4ProfileReserved[QZSYS_HDCS_V4_PROFILE_RESERVED];
  int32_t v4BeamSize;
  int32_t beamMask[6];
  int32_t v4BeamReserved[QZSYS_HDCS_V4_BEAM_RESERVED];

  /* profile header */
  int32_t status;
  int32_t numDepths; /* beams of this profile */
  int32_t numSamples;
  int32_t timeOffset;
  int32_t vesselLatOffset;
  int32_t vesselLongOffset;
  int32_t vesselHeading;
  int32_t vesselHeave;
  int32_t vesselPitch;
  int32_t vesselRoll;
  int32_t tide;
  int32_t vesselVelocity;
  int8_t power;
  int8_t TVG;
  int8_t attenuation;
  int8_t edflag;
  int32_t soundVelocity;
  int32_t lengthImageDataField;
  int32_t pingNo;
  int8_t mode;
  int8_t Q_factor;
  int8_t pulseLength;
  uint8_t unassigned;
  uint16_t td_sound_speed;
  uint16_t samp_rate;
  uint8_t z_res_cm;
  uint8_t xy_res_cm;
  uint8_t ssp_source;
  uint8_t filter_ID;
  uint16_t absorp_coeff;
  uint16_t tx_pulse_len;
  uint16_t tx_beam_width;
  uint16_t max_swath_width;
  uint8_t tx_power_reduction;
  uint8_t rx_beam_width;
  uint8_t rx_bandwidth;
  uint8_t rx_gain_reduction;
  uint8_t tvg_crossover;
  uint8_t beam_spacing;
  uint8_t coverage_sector;
  uint8_t yaw_stab_mode;

  /* version-4 profile extension values, by profile mask and bit */
  int16_t pm4_bits8_20[13];
  int32_t pm4_bits21_23[3];
  int32_t pm4_bits28_29[2];
  int16_t pm4_bit24;
  int32_t pm4_bits25_26[2];
  int16_t pm4_bit27;
  qzsys_hdcs_param_block pm5_block[2];
  int32_t pm6_bits0_9[10];
  int32_t pm7_bits0_1[2];
  int16_t pm7_bit2;
  int32_t pm7_bit3;
  int8_t pm7_bit4;
  float pm7_bit5;
  int32_t pm7_bit6;
  int16_t pm7_bits7_8[2];
  int8_t pm7_bit9;
  int32_t pm7_bit10;

  qzsys_hdcs_beam *beams; /* beams_alloc records; entries from numDepths on unused */
  int beams_alloc;
  int8_t *ss_raw; /* numSamples raw samples; ss_raw_alloc allocated */
  int ss_raw_alloc;

  int32_t pixelSize; /* mm */
  int32_t numPixels; /* 1024 after a binned profile, else 0 */
  int16_t ss[QZSYS_HDCS_PIXELS];
  int32_t ssAlongTrack[QZSYS_HDCS_PIXELS]; /* mm, cut to 16 bits */

  char comment[QZSYS_HDCS_COMMENT_LENGTH]; /* not terminated when full */
} qzsys_hdcs;

QZ_EXPORT int qzsys_hdcs_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_hdcs_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_hdcs_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                                    int *nss, int *error);
QZ_EXPORT int qzsys_hdcs_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
QZ_EXPORT int qzsys_hdcs_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);
QZ_EXPORT int qzsys_hdcs_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                 double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                 int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                 double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                 double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_hdcs_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                int *error);
QZ_EXPORT int qzsys_hdcs_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_hdcs_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                 int *detects, int *error);
QZ_EXPORT int qzsys_hdcs_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                          double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_hdcs_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                         double altitude, int *error);
QZ_EXPORT int qzsys_hdcs_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                     double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                     double *draft, double *roll, double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_hdcs_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                    double time_d, double navlon, double navlat, double speed, double heading,
                                    double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_hdcs_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

QZ_EXTERN_C_END

#endif
