/* sonarcore: the preprocessing parameters a program fills and hands, through
 * the preprocess slot, to a system module: a new ping time and merged time
 * series of navigation, sensor depth, heading, altitude, attitude and sound
 * speed, with processing switches. The caller owns every array; a series is
 * its count and that many samples in ascending time (seconds since 1970;
 * degrees, metres, m/s). */
#ifndef SONARCORE_QZ_PREPROCESS_H
#define SONARCORE_QZ_PREPROCESS_H

#include "qz_define.h"

#define QZ_PREPROCESS_MAX_KLUGE 10

typedef struct qz_preprocess_pars {
  int target_sensor;
  int timestamp_changed; /* nonzero: time_d replaces the record's time */
  double time_d;

  int n_nav;
  double *nav_time_d;
  double *nav_lon;
  double *nav_lat;
  double *nav_speed; /* may be null */

  int n_sensordepth;
  double *sensordepth_time_d;
  double *sensordepth_sensordepth;

  int n_heading;
  double *heading_time_d;
  double *heading_heading;

  int n_altitude;
  double *altitude_time_d;
  double *altitude_altitude;

  int n_attitude;
  double *attitude_time_d;
  double *attitude_roll;
  double *attitude_pitch;
  double *attitude_heave;

  int n_soundspeed;
  double *soundspeed_time_d;
  double *soundspeed_soundspeed;

  int no_change_survey;
  int multibeam_sidescan_source;
  int modify_soundspeed;
  int recalculate_bathymetry;
  int sounding_amplitude_filter;
  double sounding_amplitude_threshold;
  int sounding_altitude_filter;
  double sounding_target_altitude;
  int ignore_water_column;

  int heada_offsets;
  double heada_offset_x_m;
  double heada_offset_y_m;
  double heada_offset_z_m;
  double heada_offset_heading_deg;
  double heada_offset_roll_deg;
  double heada_offset_pitch_deg;
  int headb_offsets;
  double headb_offset_x_m;
  double headb_offset_y_m;
  double headb_offset_z_m;
  double headb_offset_heading_deg;
  double headb_offset_roll_deg;
  double headb_offset_pitch_deg;

  int n_kluge;
  int kluge_id[QZ_PREPROCESS_MAX_KLUGE];
  double kluge_pars[QZ_PREPROCESS_MAX_KLUGE][8]; /* 64 bytes per kluge */
} qz_preprocess_pars;

#endif
