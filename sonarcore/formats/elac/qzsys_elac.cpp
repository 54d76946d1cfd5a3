// System module of the ELAC BottomChart store (formats 91 and 93): beams in
// swath order, quality codes as beam flags, navigation, altitude and sound
// velocity in the library's units.
#include "sonarcore/formats/elac/qzsys_elac.h"

#include <cmath>
#include <cstring>

#include "sonarcore/formats/elac/elac_units.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

using qz::elac::round_int;

// Converts one in-memory ping store between the sonar's integer units and arrays of metres,
// degrees and seconds ordered across the swath. The store's kind decides what an entry does:
// survey data, a comment and a sound velocity profile use different parts of the same struct.
// Loops over beams share one clamped profile count and one index formula, so a given output index
// means the same beam in extraction, insertion and travel times. Profile 0 supplies the ping's
// time, position and heading. Insertion overwrites beams of a ping whose profile and beam counts
// are already set; it does not set those counts itself.
constexpr int kDetectAmplitude = 1;
// Start value for the minimum search. It must exceed any possible distance: a 32-bit across-track
// value times 0.02 stays below 42949673 m, so the first beam that passes the filter replaces it.
constexpr double kSearchStart = 99999999.9;

// Swath position of beam j of profile p in a ping of P profiles.
constexpr int swath_index(int P, int p, int j) noexcept {
  // Profiles interleave: neighbouring outputs come from different profiles, and beam 7 of the last
  // profile lands at 0. With P = 7, p = 0 and j = 4 this gives 3 * 7 + 6 = 27, one of the two
  // middle places of 56. For p below P and j from 0 to 7 it yields each index from 0 to 8P - 1
  // once. The 7 is the last beam number and must follow the beams per profile.
  return (7 - j) * P + (P - 1 - p);
}

// Clamps the stored count to 0..7, so a bad profile_num cannot send a loop past the profile array.
// A zeroed store gives 0 and therefore no beams.
int profile_count(const qzsys_elac &s) noexcept {
  return s.profile_num < 0 ? 0 : (s.profile_num > QZSYS_ELAC_PROFILES ? QZSYS_ELAC_PROFILES : s.profile_num);
}

// The time of the whole ping is that of profile 0; the times of the later profiles are not
// consulted.
void ping_time(const qzsys_elac &s, int time_i[7], double *time_d) {
  const auto &p = s.profile[0];
  qz::elac::to_time(p.year, p.month, p.day, p.hour, p.minute, p.sec, p.hundredth_sec, p.thousandth_sec, time_i, time_d);
}

// Counterpart of ping_time. It changes profile 0 alone, so the other profiles keep the times they
// had.
void set_ping_time(qzsys_elac &s, const int time_i[7]) {
  const auto f = qz::elac::from_time(time_i);
  auto &p = s.profile[0];
  p.year = f.year;
  p.month = f.month;
  p.day = f.day;
  p.hour = f.hour;
  p.minute = f.minute;
  p.sec = f.sec;
  p.hundredth_sec = f.hundredth;
  p.thousandth_sec = f.thousandth;
}

// Smallest |across-track| among the beams whose quality passes `use`; the
// first of equal distances wins. Returns the depth in metres, 0 when none.
template <typename Use>
double nearest_depth(const qzsys_elac &s, Use use) {
  double best = kSearchStart;
  double depth = 0.0;
  for (int p = 0; p < profile_count(s); p++)
    for (int j = 0; j < QZSYS_ELAC_PROFILE_BEAMS; j++) {
      if (!use(s.profile[p].quality[j])) continue;
      const double across = std::fabs(s.profile[p].bath_acrosstrack[j] * -0.02);
      // Strict comparison keeps the earlier beam on a tie, in store order: profile first, then
      // beam, not swath order.
      if (across < best) {
        best = across;
        depth = s.profile[p].bath[j] * 0.01;
      }
    }
  return depth;
}

}  // namespace

extern "C" {

int qzsys_elac_alloc(int verbose, void *, void **store_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_elac_alloc");
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_elac), store_ptr, error);
  // Zeroing makes the counts 0, so beam and profile loops do nothing until a record fills the
  // store. It runs just after a successful allocation, because otherwise there is no block to
  // clear.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_elac));
  return status;
}
// Supplies the handlers of the function try block above, so it has to follow the closing brace
// directly. The other entries are built the same way.
QZ_ENTRY_CATCH(error)

int qzsys_elac_deall(int verbose, void *, void **store_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_elac_deall");
  return QZ_FREED(verbose, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_dimensions(int verbose, void *, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                          int *error) try {
  qz::trace::called(verbose, "qzsys_elac_dimensions");
  // The beam count comes from beams_bath here but from profile_num in extraction, so the two
  // fields must be kept in step.
  const auto &s = *static_cast<const qzsys_elac *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = s.kind == QZ_DATA_DATA ? s.beams_bath : 0;
  *nss = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                       double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                       char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                       double *, double *, double *, char *comment, int *error) try {
  qz::trace::called(verbose, "qzsys_elac_extract");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_elac *>(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  // For kinds other than survey data and comment, the kind and a success status are the whole
  // result; the other outputs are left untouched.
  if (s.kind == QZ_DATA_DATA) {
    ping_time(s, time_i, time_d);
    *navlon = s.profile[0].longitude * qz::elac::kPositionUnit;
    *navlat = s.profile[0].latitude * qz::elac::kPositionUnit;
    *heading = s.profile[0].heading * 0.01;
    *speed = 0.0;
    // Side effect on the descriptor: extracting a ping also sets its beam widths, in degrees, to
    // constants that do not depend on the store.
    d.beamwidth_xtrack = 3.0;
    d.beamwidth_ltrack = 6.0;
    const int P = profile_count(s);
    *nbath = *namp = 8 * P;
    *nss = 0;
    for (int p = 0; p < P; p++) {
      const auto &pr = s.profile[p];
      for (int j = 0; j < QZSYS_ELAC_PROFILE_BEAMS; j++) {
        // The store runs by profile and then beam; k moves each value to its swath place, and
        // every per-beam array uses the same k.
        const int k = swath_index(P, p, j);
        beamflag[k] = qz::elac::quality_to_flag(pr.quality[j]);
        bath[k] = pr.bath[j] * 0.01;
        // The stored sign is opposite to the library's: -500 becomes +10 m and 500 becomes -10 m.
        bathacrosstrack[k] = pr.bath_acrosstrack[j] * -0.02;
        bathalongtrack[k] = pr.bath_alongtrack[j] * 0.01;
        amp[k] = pr.amp[j];
      }
    }
  } else if (s.kind == QZ_DATA_COMMENT) {
    // Copies the full 200 bytes whatever the text length, so the caller's buffer must hold at
    // least that many.
    std::memcpy(comment, s.comment, QZSYS_ELAC_COMMENT_LENGTH);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_insert(int verbose, void *, void *store_ptr, int kind, const int time_i[7], double, double navlon,
                      double navlat, double, double heading, int nbath, int, int, const char *beamflag,
                      const double *bath, const double *amp, const double *bathacrosstrack,
                      const double *bathalongtrack, const double *, const double *, const double *, const char *comment,
                      int *error) try {
  qz::trace::called(verbose, "qzsys_elac_insert");
  auto &s = *static_cast<qzsys_elac *>(store_ptr);
  // The kind is replaced before anything else, also for kinds that store no further data below.
  s.kind = kind;
  *error = QZ_ERROR_NONE;
  if (kind == QZ_DATA_DATA) {
    set_ping_time(s, time_i);
    s.profile[0].longitude = qz::elac::position_units(navlon);
    s.profile[0].latitude = qz::elac::position_units(navlat);
    s.profile[0].heading = round_int(heading * 100.0);
    const int P = profile_count(s);
    // Beams are written only when the caller's count matches both the stored count and the clamped
    // profile count. For 5 profiles nbath must be 40. On a mismatch the beams stay as they were,
    // while time, position and heading have already been updated and success is returned.
    if (nbath == s.beams_bath && nbath == 8 * P) {
      for (int p = 0; p < P; p++) {
        auto &pr = s.profile[p];
        for (int j = 0; j < QZSYS_ELAC_PROFILE_BEAMS; j++) {
          const int k = swath_index(P, p, j);
          // The old quality code is passed along with the flag, so the new code can depend on
          // both; pr.quality[j] must not be overwritten before this call.
          pr.quality[j] = static_cast<int16_t>(qz::elac::flag_to_quality(beamflag[k], pr.quality[j]));
          // Rounded: 10.02 / 0.01 is 1001.99..., and truncation would move
          // every unchanged beam of a read-write round trip.
          pr.bath[j] = round_int(bath[k] / 0.01);
          // Dividing by the negative unit undoes the sign change of extraction: 10 m is stored as
          // -500.
          pr.bath_acrosstrack[j] = round_int(bathacrosstrack[k] / -0.02);
          pr.bath_alongtrack[j] = qz::elac::low16(round_int(bathalongtrack[k] / 0.01));
          pr.amp[j] = qz::elac::low16(qz::trunc_to<int>(amp[k]));
        }
      }
    }
  } else if (kind == QZ_DATA_COMMENT) {
    // Clearing first and copying at most 199 characters leaves a terminating zero even for longer
    // text. A null comment stores an empty one.
    std::memset(s.comment, 0, QZSYS_ELAC_COMMENT_LENGTH);
    if (comment != nullptr) std::strncpy(s.comment, comment, QZSYS_ELAC_COMMENT_LENGTH - 1);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_extract_nav(int verbose, void *, void *store_ptr, int *kind, int time_i[7], double *time_d,
                           double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                           double *pitch, double *heave, int *error) try {
  qz::trace::called(verbose, "qzsys_elac_extract_nav");
  const auto &s = *static_cast<const qzsys_elac *>(store_ptr);
  *kind = s.kind;
  // On any other kind, the kind is the one output set before the failure status is returned.
  if (s.kind != QZ_DATA_DATA) return qz::fail_not_survey(s.kind, error);
  ping_time(s, time_i, time_d);
  const auto &p = s.profile[0];
  *navlon = p.longitude * qz::elac::kPositionUnit;
  *navlat = p.latitude * qz::elac::kPositionUnit;
  *heading = p.heading * 0.01;
  *speed = 0.0;
  *draft = (s.transducer_port_depth + s.transducer_starboard_depth) * 0.005;
  *roll = p.roll * 0.005;
  *pitch = p.pitch * 0.005;
  *heave = p.heave * 0.001;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_insert_nav(int verbose, void *, void *store_ptr, const int time_i[7], double, double navlon,
                          double navlat, double, double heading, double draft, double roll, double pitch, double heave,
                          int *error) try {
  qz::trace::called(verbose, "qzsys_elac_insert_nav");
  auto &s = *static_cast<qzsys_elac *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // Unlike the extracting side, a store of another kind is not an error here: it is left unchanged
  // and the call succeeds.
  if (s.kind != QZ_DATA_DATA) return QZ_SUCCESS;
  set_ping_time(s, time_i);
  auto &p = s.profile[0];
  p.longitude = qz::elac::position_units(navlon);
  p.latitude = qz::elac::position_units(navlat);
  // Rounded like the position: a heading of 29 units comes back as 0.29
  // degrees, and 0.29 x 100 truncates to 28.
  p.heading = round_int(heading * 100.0);
  // The factor is the inverse of the 0.005 degree unit: 1.5 degrees becomes 300.
  p.roll = round_int(roll * 200.0);
  p.pitch = round_int(pitch * 200.0);
  p.heave = round_int(heave * 1000.0);
  // Extraction averages the two depths: 250 and 254 give 504 * 0.005 = 2.52 m. Writing that draft
  // back puts 252 in both, so a difference between port and starboard is not kept.
  s.transducer_port_depth = s.transducer_starboard_depth = qz::elac::low16(round_int(draft * 100.0));
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_extract_altitude(int verbose, void *, void *store_ptr, int *kind, double *transducer_depth,
                                double *altitude, int *error) try {
  qz::trace::called(verbose, "qzsys_elac_extract_altitude");
  const auto &s = *static_cast<const qzsys_elac *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::fail_not_survey(s.kind, error);
  *transducer_depth = (s.transducer_port_depth + s.transducer_starboard_depth) * 0.005;
  double bottom = 0.0;
  // Beam 4 of profile 0 lies next to the middle of the swath and is taken directly when its
  // quality is 1. Otherwise the search looks for the quality 1 beam closest to the track.
  if (s.profile[0].quality[4] == 1)
    bottom = s.profile[0].bath[4] * 0.01;
  else
    bottom = nearest_depth(s, [](int q) { return q == 1; });
  // Reached when no quality 1 beam gave a positive depth; codes below 8 are then accepted. If that
  // finds nothing either, bottom is 0 and the altitude becomes minus the transducer depth.
  if (bottom <= 0.0) bottom = nearest_depth(s, [](int q) { return q < 8; });
  *altitude = bottom - *transducer_depth;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_extract_svp(int verbose, void *, void *store_ptr, int *kind, int *nsvp, double *depth, double *velocity,
                           int *error) try {
  qz::trace::called(verbose, "qzsys_elac_extract_svp");
  const auto &s = *static_cast<const qzsys_elac *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) return qz::fail_not_survey(s.kind, error);
  const int n = s.svp_num < 0 ? 0 : (s.svp_num > QZSYS_ELAC_SVP_MAX ? QZSYS_ELAC_SVP_MAX : s.svp_num);
  *nsvp = n;
  for (int i = 0; i < n; i++) {
    depth[i] = s.svp_depth[i] * 0.1;
    velocity[i] = s.svp_vel[i] * 0.1;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_insert_svp(int verbose, void *, void *store_ptr, int nsvp, const double *depth, const double *velocity,
                          int *error) try {
  qz::trace::called(verbose, "qzsys_elac_insert_svp");
  auto &s = *static_cast<qzsys_elac *>(store_ptr);
  *error = QZ_ERROR_NONE;
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) return QZ_SUCCESS;
  // At most 500 points are kept, the first ones; a negative count stores an empty profile. Old
  // entries beyond the new count remain in the arrays but are not read back.
  const int n = nsvp < 0 ? 0 : (nsvp > QZSYS_ELAC_SVP_MAX ? QZSYS_ELAC_SVP_MAX : nsvp);
  s.svp_num = n;
  for (int i = 0; i < n; i++) {
    s.svp_depth[i] = qz::trunc_to<int>(depth[i] * 10.0);
    s.svp_vel[i] = qz::trunc_to<int>(velocity[i] * 10.0);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_ttimes(int verbose, void *, void *store_ptr, int *kind, int *nbeams, double *ttimes, double *angles,
                      double *angles_forward, double *angles_null, double *heave, double *alongtrack_offset,
                      double *draft, double *ssv, int *error) try {
  qz::trace::called(verbose, "qzsys_elac_ttimes");
  const auto &s = *static_cast<const qzsys_elac *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::fail_not_survey(s.kind, error);
  const int P = profile_count(s);
  *nbeams = 8 * P;
  *draft = 0.0;
  *ssv = (s.sound_vel < 1400 || s.sound_vel > 1600) ? 1480.0 : s.sound_vel;
  // The null angle of each side is 30 degrees plus that side's error: an error of 20 units gives
  // 30.1.
  const double port_null = 30.0 + s.transducer_port_error * 0.005;
  const double stbd_null = 30.0 + s.transducer_starboard_error * 0.005;
  for (int p = 0; p < P; p++) {
    const auto &pr = s.profile[p];
    for (int j = 0; j < QZSYS_ELAC_PROFILE_BEAMS; j++) {
      const int k = swath_index(P, p, j);
      ttimes[k] = pr.tt[j] * 0.0001;
      const double a = pr.angle[j] * 0.005;
      // The sign of the stored angle picks the side, and the output carries a magnitude plus a
      // direction. A value of -9000 is -45 degrees and yields 45 with forward angle 0 and the port
      // null; zero takes the starboard branch.
      if (a < 0.0) {
        angles[k] = -a;
        angles_forward[k] = 0.0;
        angles_null[k] = port_null;
      } else {
        angles[k] = a;
        angles_forward[k] = 180.0;
        angles_null[k] = stbd_null;
      }
      // Heave is taken per profile, so the 8 beams of one profile share a value while interleaved
      // neighbours can differ.
      heave[k] = pr.heave * 0.001;
      alongtrack_offset[k] = pr.bath_alongtrack[j] * 0.01;
    }
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_detects(int verbose, void *, void *store_ptr, int *kind, int *nbeams, int *detects, int *error) try {
  qz::trace::called(verbose, "qzsys_elac_detects");
  const auto &s = *static_cast<const qzsys_elac *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::fail_not_survey(s.kind, error);
  *nbeams = 8 * profile_count(s);
  // The store holds no detection method per beam, so all beams get the same constant.
  for (int i = 0; i < *nbeams; i++) detects[i] = kDetectAmplitude;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elac_copy(int verbose, void *, void *store_ptr, void *copy_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_elac_copy");
  // The store contains no pointers, so a byte copy is complete and independent. Copying onto
  // itself is skipped because memcpy must not be given overlapping blocks.
  if (copy_ptr != store_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_elac));
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
