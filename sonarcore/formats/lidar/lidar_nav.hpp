// Internal: navigation and attitude at one time from the preprocessing
// series, and the platform's lever arms, as both lidar modules merge them
// into a scan and its pulses.
#ifndef SONARCORE_FORMATS_LIDAR_LIDAR_NAV_HPP
#define SONARCORE_FORMATS_LIDAR_LIDAR_NAV_HPP

#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"

namespace qz::lidar {

// Position and attitude of one time, either from the series or kept.
struct Nav {
  double lon, lat, depth, heading, roll, pitch;
};

// Remembers the first failing call of a sequence.
struct FirstFailure {
  int status = QZ_SUCCESS;
  int error = QZ_ERROR_NONE;
  // By reference: the call's error is read after the call has set it.
  void note(int s, const int &e) {
    if (status == QZ_SUCCESS && s != QZ_SUCCESS) {
      status = s;
      error = e;
    }
  }
};

// Values at time t from the series that have any; the others stay as `n`
// holds them. A sensor whose roll runs against the series' passes
// roll_sign -1.
inline void interpolate(int verbose, const qz_preprocess_pars &p, double t, Nav &n, double *speed, double roll_sign,
                        FirstFailure &ff) {
  int i = 0, e = QZ_ERROR_NONE;
  // The interpolation tables are numbered from 1, hence the arrays - 1.
  if (p.n_nav > 0) {
    ff.note(qz_linear_interp_longitude(verbose, p.nav_time_d - 1, p.nav_lon - 1, p.n_nav, t, &n.lon, &i, &e), e);
    ff.note(qz_linear_interp_latitude(verbose, p.nav_time_d - 1, p.nav_lat - 1, p.n_nav, t, &n.lat, &i, &e), e);
    if (speed != nullptr && p.nav_speed != nullptr)
      ff.note(qz_linear_interp(verbose, p.nav_time_d - 1, p.nav_speed - 1, p.n_nav, t, speed, &i, &e), e);
  }
  if (p.n_sensordepth > 0)
    ff.note(qz_linear_interp(verbose, p.sensordepth_time_d - 1, p.sensordepth_sensordepth - 1, p.n_sensordepth, t,
                             &n.depth, &i, &e),
            e);
  if (p.n_heading > 0)
    ff.note(qz_linear_interp_heading(verbose, p.heading_time_d - 1, p.heading_heading - 1, p.n_heading, t, &n.heading,
                                     &i, &e),
            e);
  if (p.n_attitude > 0) {
    double roll = 0.0;
    ff.note(qz_linear_interp(verbose, p.attitude_time_d - 1, p.attitude_roll - 1, p.n_attitude, t, &roll, &i, &e), e);
    n.roll = roll_sign * roll;
    ff.note(qz_linear_interp(verbose, p.attitude_time_d - 1, p.attitude_pitch - 1, p.n_attitude, t, &n.pitch, &i, &e),
            e);
  }
}

// Moves the position and turns the attitude to the target sensor.
inline void to_sensor(int verbose, void *platform, int sensor, Nav &n, FirstFailure &ff) {
  int e = QZ_ERROR_NONE;
  double lon = n.lon, lat = n.lat, depth = n.depth;
  ff.note(qz_platform_position(verbose, platform, sensor, 0, n.lon, n.lat, n.depth, n.heading, n.roll, n.pitch, &lon,
                               &lat, &depth, &e),
          e);
  n.lon = lon;
  n.lat = lat;
  n.depth = depth;
  ff.note(qz_platform_orientation_target(verbose, platform, sensor, 0, n.heading, n.roll, n.pitch, &n.heading, &n.roll,
                                         &n.pitch, &e),
          e);
}

}  // namespace qz::lidar

#endif
