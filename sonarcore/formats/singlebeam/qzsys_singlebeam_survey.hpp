// What the single-beam store's extract and altitude slots give for a survey
// record, inline: the slots are made of these, and qz_get_all uses them in
// place of the two calls, whose arguments cost more than the copies.
#ifndef SONARCORE_FORMATS_SINGLEBEAM_QZSYS_SINGLEBEAM_SURVEY_HPP
#define SONARCORE_FORMATS_SINGLEBEAM_QZSYS_SINGLEBEAM_SURVEY_HPP

#include <cstring>

#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

#pragma GCC visibility push(hidden)

namespace qz::singlebeam {

// The sensor depth from the store's pressure, kept in the store. Out of line:
// few records have a pressure and no depth.
double depth_from_pressure(qzsys_singlebeam &s);

// The outputs of the extract slot for a record of kind QZ_DATA_DATA (its
// kind and status aside).
[[gnu::always_inline]] inline void extract_survey(qz_io_descriptor &d, const qzsys_singlebeam &s, int time_i[7],
                                                  double *time_d, double *navlon, double *navlat, double *speed,
                                                  double *heading, int *nbath, int *namp, int *nss, char *beamflag,
                                                  double *bath, double *bathacrosstrack, double *bathalongtrack) {
  // A copy the compiler need not guard against overlap.
  std::memcpy(time_i, s.time_i, sizeof s.time_i);
  *time_d = s.time_d;
  *navlon = s.longitude;
  *navlat = s.latitude;
  *speed = s.speed;
  *heading = s.heading;
  *nbath = 1;
  *namp = 0;
  *nss = 0;
  // Navigation-only formats announce no beams, so a caller may pass no arrays.
  if (bath != nullptr) bath[0] = s.bath;
  if (beamflag != nullptr) beamflag[0] = static_cast<char>(s.flag);
  if (bathacrosstrack != nullptr) bathacrosstrack[0] = 0.0;
  if (bathalongtrack != nullptr) bathalongtrack[0] = 0.0;
  d.beamwidth_xtrack = 5.0;
  d.beamwidth_ltrack = 5.0;
}

// The altitude outputs of a survey record whose sensor depth is `depth`.
[[gnu::always_inline]] inline void altitude_of(const qzsys_singlebeam &s, double depth, double *transducer_depth,
                                               double *altitude) {
  *transducer_depth = 0.0;
  *altitude = 0.0;
  if (s.rov_altitude > 0.0) {
    *altitude = s.rov_altitude;
    if (depth > 0.0)
      *transducer_depth = depth;
    else if (s.bath != 0.0)
      *transducer_depth = s.bath - s.rov_altitude;
  } else if (depth > 0.0) {
    *transducer_depth = depth;
    if (s.bath > 0.0) *altitude = s.bath - depth;
  } else {
    *transducer_depth = s.heave;
    if (s.bath > 0.0 && s.flag != QZ_FLAG_NULL) *altitude = s.bath - s.heave;
  }
}

// The outputs of the altitude slot for a survey record, its error and
// status aside (none and success).
[[gnu::always_inline]] inline void altitude_survey(qzsys_singlebeam &s, double *transducer_depth, double *altitude) {
  const double depth = s.sonardepth <= 0.0 && s.rov_pressure > 0.0 ? depth_from_pressure(s) : s.sonardepth;
  altitude_of(s, depth, transducer_depth, altitude);
}

}  // namespace qz::singlebeam

#pragma GCC visibility pop

#endif
