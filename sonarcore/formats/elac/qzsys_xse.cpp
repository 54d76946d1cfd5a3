// XSE store: allocation, copy, dimensions, and the conversions between the
// store and the library's values (degrees, km/h, swath order).
#include "sonarcore/qzsys_xse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sonarcore/formats/elac/xse_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using qz::xse::kDtr;
using qz::xse::kRtd;

// Bounds, both inclusive, of the sensor types for which corrects_depth leaves the stored depths as
// they are.
constexpr int kSensorTypeLow = 2000;
constexpr int kSensorTypeHigh = 3000;

// The C interface passes stores as untyped pointers; the caller must hand in a real qzsys_xse,
// since nothing is checked here.
qzsys_xse &store_of(void *p) { return *static_cast<qzsys_xse *>(p); }

// +1 unless the largest lateral comes after the smallest in store order.
double swath_sign(const qzsys_xse &s) {
  // Without a multibeam frame there are no laterals to judge by, so values derived from the sign,
  // such as sidescan positions, keep their direction.
  if (!s.mul_frame) return 1.0;
  const int n = qz::xse::beam_count(s);
  // Both extremes start at zero and slot 0. Laterals -50, 0, 50 give kmin 0 and kmax 2, hence -1;
  // the order 50, 0, -50 gives kmin 2 and kmax 0, hence +1. With all laterals zero both indices
  // stay 0 and the result is +1.
  double min = 0.0, max = 0.0;
  int kmin = 0, kmax = 0;
  for (int k = 0; k < n; k++) {
    const double lat = s.beams[k].lateral;
    if (lat < min) {
      min = lat;
      kmin = k;
    }
    if (lat > max) {
      max = lat;
      kmax = k;
    }
  }
  return kmax > kmin ? -1.0 : 1.0;
}

// Output index of stored beam k, or -1 for a beam number outside the ping.
int output_index(const qzsys_xse &s, int k, int n) {
  // Stored beam numbers count from 1 and the output runs backwards: of 120 beams, number 1 goes to
  // index 119 and number 120 to index 0. Numbers outside 1 to n would index past the caller's
  // arrays, so callers skip the beam on -1.
  const int b = s.beams[k].beam;
  if (b < 1 || b > n) return -1;
  return n - b;
}

char flag_from_quality(char quality) {
  // Plain char may be signed or unsigned depending on the platform. The cast fixes it as signed,
  // so a byte of 0xFF is -1 and takes the branch below 8 everywhere.
  const auto q = static_cast<signed char>(quality);
  if (q == 1) return QZ_FLAG_NONE;
  // Code 1 has already returned, so this covers the remaining low codes, zero and negative ones
  // included. Codes from 8 up other than 10 and 20 end as null beams.
  if (q < 8) return static_cast<char>(QZ_FLAG_FLAG | QZ_FLAG_SONAR);
  if (q == 10) return QZ_FLAG_FLAG | QZ_FLAG_MANUAL;
  if (q == 20) return QZ_FLAG_FLAG | QZ_FLAG_FILTER;
  return QZ_FLAG_NULL;
}

char quality_from_flag(char flag, char quality) {
  const auto f = static_cast<unsigned char>(flag);
  // The flag bit decides first: without it the beam counts as good and gets code 1, whatever its
  // former code was.
  if ((f & QZ_FLAG_FLAG) == 0) return 1;
  if (f == QZ_FLAG_NULL) return 8;
  // Manual is tested before filter, so a beam flagged both ways is stored as 10 and reads back as
  // flagged by hand.
  if ((f & (QZ_FLAG_FLAG | QZ_FLAG_MANUAL)) == (QZ_FLAG_FLAG | QZ_FLAG_MANUAL)) return 10;
  if ((f & (QZ_FLAG_FLAG | QZ_FLAG_FILTER)) == (QZ_FLAG_FLAG | QZ_FLAG_FILTER)) return 20;
  // Flagged, but neither by hand nor by filter. A former code 1 would read back as a good beam, so
  // it becomes 7, which flag_from_quality returns as flagged by the sonar; other codes are kept.
  return quality == 1 ? 7 : quality;
}

// Tells whether stored depths lack heave and transducer depth. Extract adds both and insert
// subtracts both on the same answer. With no ship sensor listed, or a first sensor type from 2000
// to 3000, depths pass unchanged.
bool corrects_depth(const qzsys_xse &s) {
  return s.par_ship_nsensor > 0 &&
         (s.par_ship_sensor_type[0] < kSensorTypeLow || s.par_ship_sensor_type[0] > kSensorTypeHigh);
}

// Picks the side by the lateral as stored, not by the library's across-track; a lateral of exactly
// zero counts as starboard.
double transducer_depth_for(const qzsys_xse &s, double lateral) {
  return lateral >= 0.0 ? s.par_trans_z_stbd : s.par_trans_z_port;
}

// Uses the mean of both transducer depths once a parameter section is present, else the ship's
// draft. The insertion of navigation tests the same member to store a draft where this finds it.
double draft_of(const qzsys_xse &s) {
  return s.par_parameter ? (static_cast<double>(s.par_trans_z_port) + s.par_trans_z_stbd) * 0.5 : s.par_ship_draft;
}

void set_time(double time_d, unsigned int &sec, unsigned int &usec) {
  // Rounding down, not towards zero, keeps the fraction positive for times before the library's
  // epoch: -0.25 splits into -1 and 750000 microseconds.
  const double whole = std::floor(time_d);
  const double xse = whole + qz::xse::kEpochOffset;
  // Converting a double outside the range of unsigned int is undefined in C++, so seconds that
  // don't fit after the epoch shift are stored as 0.
  sec = (xse >= 0.0 && xse <= 4294967295.0) ? static_cast<unsigned int>(xse) : 0U;
  const double micro = (time_d - whole) * 1000000.0;
  // The fraction is cut to whole microseconds and must stay below one million, or it would amount
  // to another second.
  usec = (micro >= 0.0 && micro < 1000000.0) ? static_cast<unsigned int>(micro) : 0U;
}

// Heading of a navigation record in degrees, when one of its groups has one.
bool nav_heading(const qzsys_xse &s, double &heading) {
  // Order of preference: measured heading, then course over ground, then course through the water.
  // If no group is present the argument is left untouched and the result false, which lets the
  // caller interpolate.
  if (s.nav_group_heading)
    heading = s.nav_heading * kRtd;
  else if (s.nav_group_ground)
    heading = s.nav_course_ground * kRtd;
  else if (s.nav_group_water)
    heading = s.nav_course_water * kRtd;
  else
    return false;
  return true;
}

// Speed in km/h with the same order of preference as nav_heading. On false the argument keeps its
// value, so the caller has to supply a fallback.
bool nav_speed(const qzsys_xse &s, double &speed) {
  if (s.nav_group_speed)
    speed = s.nav_speed * 3.6;
  else if (s.nav_group_ground)
    speed = s.nav_speed_ground * 3.6;
  else if (s.nav_group_water)
    speed = s.nav_speed_water * 3.6;
  else
    return false;
  return true;
}

// Navigation of a survey record, shared by extract and extract_nav so both report the same values.
// Angles are stored in radians and speed in m/s.
void survey_nav(const qzsys_xse &s, int time_i[7], double *time_d, double *navlon, double *navlat, double *speed,
                double *heading) {
  *time_d = qz::xse::time_d(s.mul_sec, s.mul_usec);
  // The calendar form is derived from the seconds just computed, so the two times handed out
  // agree.
  qz_get_date(0, *time_d, time_i);
  *navlon = s.mul_lon * kRtd;
  *navlat = s.mul_lat * kRtd;
  *heading = s.mul_heading * kRtd;
  *speed = s.mul_speed * 3.6;
}

void insert_survey_nav(qzsys_xse &s, double time_d, double navlon, double navlat, double speed, double heading) {
  set_time(time_d, s.mul_sec, s.mul_usec);
  // The sidescan frame gets the same time as the multibeam frame. Extract derives the along-track
  // shift of the sidescan from the difference of the two, so the shift becomes zero after an
  // insertion.
  s.sid_sec = s.mul_sec;
  s.sid_usec = s.mul_usec;
  s.mul_lon = navlon * kDtr;
  s.mul_lat = navlat * kDtr;
  s.mul_heading = heading * kDtr;
  s.mul_speed = speed / 3.6;
}

void insert_nav_record(qzsys_xse &s, double time_d, double navlon, double navlat, double speed, double heading) {
  // The groups are switched on because the readers look at these marks: without them the inserted
  // heading and speed would be passed over for a course group or an interpolated value.
  s.nav_group_position = 1;
  s.nav_group_heading = 1;
  s.nav_group_speed = 1;
  set_time(time_d, s.nav_sec, s.nav_usec);
  s.nav_x = navlon * kDtr;
  s.nav_y = navlat * kDtr;
  s.nav_heading = heading * kDtr;
  s.nav_speed = speed / 3.6;
}

// Bottom depth under the transducer from the middle beam, else from the
// beam nearest the track of acceptable quality.
double bottom_depth(const qzsys_xse &s, int n) {
  // The caller must ensure n is above zero, so that slot n / 2 is a beam of this ping; for one
  // beam it is slot 0.
  const int c = n / 2;
  double depth = 0.0;
  // Scans the beams for the smallest absolute lateral among the accepted codes. The depth changes
  // only when a beam qualifies, so a scan without a match leaves the earlier value.
  auto nearest = [&](auto accept) {
    double best = 99999999.9;
    for (int k = 0; k < n; k++) {
      const auto &b = s.beams[k];
      if (accept(static_cast<signed char>(b.quality)) && std::fabs(b.lateral) < best) {
        best = std::fabs(b.lateral);
        depth = b.depth;
      }
    }
  };
  if (s.beams[c].quality == 1)
    depth = s.beams[c].depth;
  else
    nearest([](signed char q) { return q == 1; });
  // Reached when no beam of code 1 gave a positive depth; now codes below 8, flagged beams
  // included, are accepted too.
  if (depth <= 0.0) nearest([](signed char q) { return q < 8; });
  return depth;
}

}  // namespace

extern "C" {

int qzsys_xse_alloc(int verbose, void *, void **store_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_xse_alloc");
  // The address is held locally and handed out only after the store is prepared, so a failed
  // allocation leaves the caller's pointer unchanged.
  void *p = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_xse), &p, error);
  if (status == QZ_SUCCESS) {
    std::memset(p, 0, sizeof(qzsys_xse));
    auto &s = store_of(p);
    // Beams are numbered from 1, not left at zero: output_index rejects 0, so beams without a
    // number would be skipped by extract and insert.
    for (int k = 0; k < QZSYS_XSE_MAXBEAMS; k++) s.beams[k].beam = static_cast<short>(k + 1);
    *store_ptr = p;
  }
  return qz::trace::finish(verbose, "qzsys_xse_alloc", status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_deall(int verbose, void *, void **store_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_xse_deall");
  const int status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, "qzsys_xse_deall", status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_dimensions(int verbose, void *, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                         int *error) try {
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  *nbath = *namp = *nss = 0;
  if (s.kind == QZ_DATA_DATA) {
    // Depths and sidescan come in separate frames and either may be missing, so their counts are
    // set independently.
    if (s.mul_frame) {
      *nbath = qz::xse::beam_count(s);
      // Without the amplitude group the count stays zero, and extract then writes no amplitudes
      // either.
      if (s.mul_group_amp) *namp = *nbath;
    }
    if (s.sid_frame && s.sid_group_avl) *nss = qz::xse::avl_count(s);
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, "qzsys_xse_dimensions", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_copy(int verbose, void *, void *store_ptr, void *copy_ptr, int *error) try {
  // A byte copy of the whole store. Copying onto itself is skipped, as memcpy does not allow
  // overlapping memory.
  if (store_ptr != copy_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_xse));
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, "qzsys_xse_copy", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                      double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                      char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                      double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) {
    survey_nav(s, time_i, time_d, navlon, navlat, speed, heading);
    if (s.mul_frequency >= 50 || s.mul_frequency <= 0) {
      d.beamwidth_xtrack = 1.5;
      d.beamwidth_ltrack = 2.8;
    } else {
      d.beamwidth_xtrack = 1.0;
      d.beamwidth_ltrack = 1.0;
    }
    *nbath = *namp = *nss = 0;
    // Found once per ping and used for the beams and the sidescan, so both lie the same way round.
    const double sign = swath_sign(s);
    if (s.mul_frame) {
      const int n = qz::xse::beam_count(s);
      *nbath = n;
      if (s.mul_group_amp) *namp = n;
      const bool correct = corrects_depth(s);
      for (int k = 0; k < n; k++) {
        const int j = output_index(s, k, n);
        // A beam whose number lies outside the ping is left out, as it has no place in the output
        // arrays.
        if (j < 0) continue;
        const auto &b = s.beams[k];
        beamflag[j] = flag_from_quality(b.quality);
        // With correction, a depth of 100.0, a heave of 0.5 and a transducer depth of 4.0 give
        // 104.5. The side is chosen by the stored lateral, before the sign is applied.
        bath[j] = correct ? b.depth + b.heave + transducer_depth_for(s, b.lateral) : b.depth;
        bathacrosstrack[j] = sign * b.lateral;
        bathalongtrack[j] = b.along;
        // The caller's amplitudes reach as far as the ping's: none without the group.
        if (s.mul_group_amp) amp[j] = b.amplitude;
      }
    }
    if (s.sid_frame && s.sid_group_avl) {
      const int n = qz::xse::avl_count(s);
      *nss = n;
      const int h = n / 2;
      // One along-track shift for the whole sidescan line: the time from multibeam to sidescan
      // frame, times speed over ground, halved. 0.4 s at 5 m/s gives 1.0 m. Without a multibeam
      // frame there is no reference time and the shift is zero.
      const double along =
          s.mul_frame ? (s.sid_sec + s.sid_usec * 0.000001 - s.mul_sec - s.mul_usec * 0.000001) * s.nav_speed_ground * 0.5
                      : 0.0;
      // The bin size is in millimetres, so 500 gives steps of 0.5 m, turned by the swath sign.
      const double step = s.sid_avl_binsize * sign * 0.001;
      for (int i = 0; i < n; i++) {
        // Samples are reversed like the beams. With four samples, 0.5 m steps and sign +1, stored
        // sample 0 goes to output 3 at -1.0 m and stored sample 3 to output 0 at 0.5 m.
        const int k = n - 1 - i;
        ss[k] = s.sid_avl_amp[i];
        ssacrosstrack[k] = (i - h) * step;
        ssalongtrack[k] = along;
      }
    }
  } else if (s.kind == QZ_DATA_NAV) {
    *time_d = qz::xse::time_d(s.nav_sec, s.nav_usec);
    qz_get_date(0, *time_d, time_i);
    *navlon = s.nav_x * kRtd;
    *navlat = s.nav_y * kRtd;
    // A record without heading or course gets one interpolated at its own time from the headings
    // the descriptor keeps.
    if (!nav_heading(s, *heading)) qz_hedint_interp(verbose, sonarcore_ptr, *time_d, heading, error);
    nav_speed(s, *speed);
    *nbath = *namp = *nss = 0;
  } else if (s.kind == QZ_DATA_COMMENT) {
    std::memcpy(comment, s.comment, QZSYS_XSE_COMMENT_LENGTH);
    // Ends the text within the buffer even if the record filled the field; the caller's buffer
    // must hold the full comment length.
    comment[QZSYS_XSE_COMMENT_LENGTH - 1] = '\0';
  }
  return qz::trace::finish(verbose, "qzsys_xse_extract", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_insert(int verbose, void *, void *store_ptr, int kind, const int[7], double time_d, double navlon,
                     double navlat, double speed, double heading, int nbath, int namp, int nss, const char *beamflag,
                     const double *bath, const double *amp, const double *bathacrosstrack,
                     const double *bathalongtrack, const double *ss, const double *ssacrosstrack, const double *,
                     const char *comment, int *error) try {
  auto &s = store_of(store_ptr);
  s.kind = kind;
  if (kind == QZ_DATA_NAV) {
    insert_nav_record(s, time_d, navlon, navlat, speed, heading);
  } else if (kind == QZ_DATA_COMMENT) {
    // After clearing, at most one character less than the field is copied, so a terminating zero
    // remains. A null comment stores an empty text.
    std::memset(s.comment, 0, sizeof(s.comment));
    if (comment != nullptr) std::strncpy(s.comment, comment, QZSYS_XSE_COMMENT_LENGTH - 1);
  } else if (kind == QZ_DATA_DATA) {
    // Navigation is stored even when the record has no multibeam frame.
    insert_survey_nav(s, time_d, navlon, navlat, speed, heading);
    if (s.mul_frame) {
      // Must be computed before the loop, because the loop rewrites the laterals from which the
      // sign is derived.
      const double sign = swath_sign(s);
      const int n = qz::xse::beam_count(s);
      const bool correct = corrects_depth(s);
      for (int k = 0; k < n; k++) {
        const int j = output_index(s, k, n);
        // Beams for which the caller brought no value keep what the store holds; a smaller nbath
        // does not shrink the ping.
        if (j < 0 || j >= nbath) continue;
        auto &b = s.beams[k];
        b.quality = quality_from_flag(beamflag[j], b.quality);
        // The sign is +1 or -1, so applying it again undoes extract. This must come before the
        // depth below, which chooses the transducer by the new lateral.
        b.lateral = sign * bathacrosstrack[j];
        b.along = bathalongtrack[j];
        // Amplitudes may be fewer than depths; beams past their end keep the stored one.
        if (j < namp) b.amplitude = qz::xse::to_short(amp[j]);
        // Takes off what extract adds: 104.5 less 4.0 and 0.5 gives 100.0 again. The heave is the
        // stored one, as the caller passes none.
        b.depth = correct ? bath[j] - (transducer_depth_for(s, b.lateral) + b.heave) : bath[j];
      }
    }
    if (s.sid_frame) {
      // Marks the samples as present, since dimensions and extract leave out sidescan without this
      // group.
      s.sid_group_avl = 1;
      const int count = std::clamp(nss, 0, QZSYS_XSE_MAXSAMPLES);
      // The bin size is worked out anew only if the number of samples changes; for an equal count
      // the stored size stands and the caller's positions are not used.
      if (count != s.sid_avl_num_samples) {
        s.sid_avl_num_samples = count;
        double m = 0.0;
        // Index of the sample farthest from the track; its distance and its offset from the middle
        // sample give the spacing.
        int kmax = 0;
        for (int k = 0; k < count; k++)
          if (std::fabs(ssacrosstrack[k]) > m) {
            m = std::fabs(ssacrosstrack[k]);
            kmax = k;
          }
        const int dpix = kmax - count / 2;
        // Leaves the stored size alone if no sample lies off the track, or if the farthest one is
        // the middle sample, where the division would be by zero.
        if (m > 0.0 && dpix != 0) {
          const double bin = m * 1000.0 / dpix;
          // Checked before the cast, since converting a double that does not fit an int is
          // undefined.
          s.sid_avl_binsize = (bin > -2147483648.0 && bin < 2147483647.0) ? static_cast<int>(bin) : 0;
        }
      }
      // Same reversal as in extract: of three samples, stored sample 0 takes output 2.
      for (int i = 0; i < count; i++) s.sid_avl_amp[i] = qz::xse::to_short(ss[count - 1 - i]);
    }
  }
  return qz::trace::finish(verbose, "qzsys_xse_insert", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_ttimes(int verbose, void *, void *store_ptr, int *kind, int *nbeams, double *ttimes, double *angles,
                     double *angles_forward, double *angles_null, double *heave, double *alongtrack_offset,
                     double *draft, double *ssv, int *error) try {
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, "qzsys_xse_ttimes", QZ_FAILURE, error);
  }
  *draft = draft_of(s);
  *ssv = s.sbm_ssv > 0 ? s.sbm_ssv : s.svp_ssv;
  *nbeams = 0;
  if (s.mul_frame) {
    const double sign = swath_sign(s);
    const int n = qz::xse::beam_count(s);
    const bool null_angles = s.mul_frequency >= 50000 || s.mul_frequency <= 0;
    for (int k = 0; k < n; k++) {
      const int j = output_index(s, k, n);
      // Skipped beams don't count either. The number reported is the highest valid beam number and
      // not how many were filled: numbers 1, 2 and 5 in a ping of five or more give 5.
      if (j < 0) continue;
      const auto &b = s.beams[k];
      *nbeams = std::max(*nbeams, static_cast<int>(b.beam));
      ttimes[j] = b.tt;
      // The angle is turned by the swath sign like the laterals and taken from 90 degrees, so a
      // stored angle of 0 goes in as 90. The error it sets is cleared after the loop.
      qz_rollpitch_to_takeoff(verbose, b.pitch * kRtd, 90.0 - sign * b.angle * kRtd, &angles[j], &angles_forward[j],
                              error);
      // The null angle follows the side of the store beam at the output index.
      const double err = s.beams[j].angle >= 0.0 ? s.par_trans_err_stbd : s.par_trans_err_port;
      // The stored error is in radians: 0.01 gives 0.573 + 37.5, about 38.07 degrees. Where null
      // angles don't apply the result is 0.
      angles_null[j] = null_angles ? err * kRtd + 37.5 : 0.0;
      heave[j] = b.heave;
      // Distance covered during half the beam's delay: 0.2 s at 5 m/s gives 0.5 m.
      alongtrack_offset[j] = s.nav_speed_ground * 0.5 * b.delay;
    }
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, "qzsys_xse_ttimes", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                      int *error) try {
  const auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, "qzsys_xse_detects", QZ_FAILURE, error);
  }
  // The whole width given by the descriptor is preset to 1, so the caller's array must hold
  // beams_bath_max entries, not just those of this ping.
  for (int i = 0; i < d.beams_bath_max; i++) detects[i] = 1;
  *nbeams = 0;
  if (s.mul_frame) {
    const int n = qz::xse::beam_count(s);
    // Finds the highest beam number within the ping, the same count that ttimes reports.
    for (int k = 0; k < n; k++)
      if (s.beams[k].beam >= 1 && s.beams[k].beam <= n) *nbeams = std::max(*nbeams, static_cast<int>(s.beams[k].beam));
  }
  // Entries up to that number change to 0. The second limit keeps the loop inside the array if the
  // ping has more beams than the descriptor allows.
  for (int i = 0; i < std::min(*nbeams, d.beams_bath_max); i++) detects[i] = 0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, "qzsys_xse_detects", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_extract_altitude(int verbose, void *, void *store_ptr, int *kind, double *transducer_depth,
                               double *altitude, int *error) try {
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, "qzsys_xse_extract_altitude", QZ_FAILURE, error);
  }
  *transducer_depth = draft_of(s);
  double depth = 0.0;
  const int n = qz::xse::beam_count(s);
  // Guards both uses of the middle beam. Its heave is taken off the draft: 4.0 m with a heave of
  // 0.5 m gives a transducer depth of 3.5 m.
  if (n > 0) {
    *transducer_depth -= s.beams[n / 2].heave;
    depth = bottom_depth(s, n);
  }
  *altitude = depth - *transducer_depth;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, "qzsys_xse_extract_altitude", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                          double *pitch, double *heave, int *error) try {
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA && s.kind != QZ_DATA_NAV) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, "qzsys_xse_extract_nav", QZ_FAILURE, error);
  }
  const int n = qz::xse::beam_count(s);
  // Call only with n above zero, so that the middle slot belongs to a stored beam.
  auto from_middle_beam = [&] {
    const auto &b = s.beams[n / 2];
    *roll = b.roll * kRtd;
    *pitch = b.pitch * kRtd;
    *heave = b.heave;
  };
  // Prefers the combined group and otherwise needs all three single groups together, so attitude
  // is not mixed from different sources. On false nothing has been written and the caller must
  // choose a fallback.
  auto from_nav = [&] {
    if (s.nav_group_hrp) {
      *roll = s.nav_hrp_roll * kRtd;
      *pitch = s.nav_hrp_pitch * kRtd;
      *heave = s.nav_hrp_heave;
    } else if (s.nav_group_roll && s.nav_group_pitch && s.nav_group_heave) {
      *roll = s.nav_roll * kRtd;
      *pitch = s.nav_pitch * kRtd;
      *heave = s.nav_heave;
    } else {
      return false;
    }
    return true;
  };
  *draft = draft_of(s);
  if (s.kind == QZ_DATA_DATA) {
    survey_nav(s, time_i, time_d, navlon, navlat, speed, heading);
    // A survey record trusts its own beams first and then the navigation groups; the branch for
    // navigation records has the opposite order. Zero is the last resort in both.
    if (n > 0)
      from_middle_beam();
    else if (!from_nav())
      *roll = *pitch = *heave = 0.0;
  } else {
    *time_d = qz::xse::time_d(s.nav_sec, s.nav_usec);
    qz_get_date(0, *time_d, time_i);
    // Heading and speed must be settled before the position, because the interpolation further
    // down takes both as input.
    if (!nav_heading(s, *heading)) qz_hedint_interp(verbose, sonarcore_ptr, *time_d, heading, error);
    if (!nav_speed(s, *speed)) *speed = 0.0;
    if (s.nav_group_position) {
      *navlon = s.nav_x * kRtd;
      *navlat = s.nav_y * kRtd;
    } else {
      // No position in the record, so one is interpolated for its time. The speed is passed in by
      // value and by address, so the call may replace it.
      qz_navint_interp(verbose, sonarcore_ptr, *time_d, *heading, *speed, navlon, navlat, speed, error);
    }
    if (!from_nav()) {
      if (n > 0)
        from_middle_beam();
      else
        *roll = *pitch = *heave = 0.0;
    }
  }
  return qz::trace::finish(verbose, "qzsys_xse_extract_nav", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_insert_nav(int verbose, void *, void *store_ptr, const int[7], double time_d, double navlon,
                         double navlat, double speed, double heading, double draft, double, double, double,
                         int *error) try {
  auto &s = store_of(store_ptr);
  // Other kinds are left unchanged and still count as success, while extract_nav fails for them.
  if (s.kind == QZ_DATA_DATA || s.kind == QZ_DATA_NAV) {
    if (s.kind == QZ_DATA_DATA)
      insert_survey_nav(s, time_d, navlon, navlat, speed, heading);
    else
      insert_nav_record(s, time_d, navlon, navlat, speed, heading);
    // The draft goes where draft_of looks for it. Giving both transducers the same depth makes
    // their mean equal the draft, at float precision, but drops a difference between the sides.
    if (s.par_parameter) {
      s.par_trans_z_port = static_cast<float>(draft);
      s.par_trans_z_stbd = static_cast<float>(draft);
    } else {
      s.par_ship_draft = draft;
    }
  }
  return qz::trace::finish(verbose, "qzsys_xse_insert_nav", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_extract_svp(int verbose, void *, void *store_ptr, int *kind, int *nsvp, double *depth,
                          double *velocity, int *error) try {
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, "qzsys_xse_extract_svp", QZ_FAILURE, error);
  }
  *nsvp = std::clamp(s.svp_nsvp, 0, QZSYS_XSE_MAXSVP);
  // The count is clamped to the size of the profile arrays just above, so a bad stored count
  // cannot lead the loop past them.
  for (int i = 0; i < *nsvp; i++) {
    // Unlike the MkII store, values are kept in the library's units and copied without scaling.
    depth[i] = s.svp_depth[i];
    velocity[i] = s.svp_velocity[i];
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, "qzsys_xse_extract_svp", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_xse_insert_svp(int verbose, void *, void *store_ptr, int nsvp, const double *depth, const double *velocity,
                         int *error) try {
  auto &s = store_of(store_ptr);
  // A profile is accepted only by a record that is already of that kind; otherwise nothing changes
  // and success is returned.
  if (s.kind == QZ_DATA_VELOCITY_PROFILE) {
    // The clamped count is stored, so points beyond the capacity are dropped and a negative count
    // leaves an empty profile.
    s.svp_nsvp = std::clamp(nsvp, 0, QZSYS_XSE_MAXSVP);
    for (int i = 0; i < s.svp_nsvp; i++) {
      s.svp_depth[i] = depth[i];
      s.svp_velocity[i] = velocity[i];
    }
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, "qzsys_xse_insert_svp", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
