// System module of the ELAC BottomChart MkII store (format 92): beams in
// reverse record order, quality codes as beam flags, navigation, attitude,
// altitude and sound velocity in the library's units.
#include "sonarcore/formats/elac/qzsys_elacmk2.h"

#include <cmath>
#include <cstring>

#include "sonarcore/formats/elac/elac_units.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

using qz::elac::kPositionUnit;
using qz::elac::round_int;

// Reported by qzsys_elacmk2_detects for each beam, as the beam record has no field that tells how
// the bottom was detected.
constexpr int kDetectAmplitude = 1;
// Start value for a minimum search. It must exceed every distance a beam can hold: an int32 in
// 0.01 m ends near 21,474,836 m, so the first accepted beam always replaces it.
constexpr double kSearchStart = 99999999.9;
// The store keeps speed in m/s and the library's interface uses km/h, so extraction multiplies by
// this and insertion divides: 5 m/s goes out as 18 km/h.
constexpr double kMsToKmh = 3.6;

// Limits the stored count to the size of beams[], so loops bounded by it stay inside the array
// even when the record's count is out of range: -3 gives 0 and 130 gives 126.
int beam_count(const qzsys_elacmk2 &s) noexcept {
  return s.beams_bath < 0 ? 0 : (s.beams_bath > QZSYS_ELACMK2_BEAMS_MAX ? QZSYS_ELACMK2_BEAMS_MAX : s.beams_bath);
}

// Survey and position sections each carry their own clock. Survey records must use this one,
// because the pos_ fields may still hold the time of an earlier position record.
void survey_time(const qzsys_elacmk2 &s, int time_i[7], double *time_d) {
  qz::elac::to_time(s.year, s.month, s.day, s.hour, s.minute, s.sec, s.hundredth_sec, s.thousandth_sec, time_i, time_d);
}

void position_time(const qzsys_elacmk2 &s, int time_i[7], double *time_d) {
  qz::elac::to_time(s.pos_year, s.pos_month, s.pos_day, s.pos_hour, s.pos_minute, s.pos_sec, s.pos_hundredth_sec,
                    s.pos_thousandth_sec, time_i, time_d);
}

// Splits the seven-part library time into the store's eight fields, the fraction of a second going
// to separate hundredth and thousandth fields. Counterpart of survey_time, so the two must agree
// on the field order.
void set_survey_time(qzsys_elacmk2 &s, const int time_i[7]) {
  const auto f = qz::elac::from_time(time_i);
  s.year = f.year;
  s.month = f.month;
  s.day = f.day;
  s.hour = f.hour;
  s.minute = f.minute;
  s.sec = f.sec;
  s.hundredth_sec = f.hundredth;
  s.thousandth_sec = f.thousandth;
}

void set_position_time(qzsys_elacmk2 &s, const int time_i[7]) {
  const auto f = qz::elac::from_time(time_i);
  s.pos_year = f.year;
  s.pos_month = f.month;
  s.pos_day = f.day;
  s.pos_hour = f.hour;
  s.pos_minute = f.minute;
  s.pos_sec = f.sec;
  s.pos_hundredth_sec = f.hundredth;
  s.pos_thousandth_sec = f.thousandth;
}

// Mean of the two transducer depths in metres. The factor joins the 0.01 m unit and the division
// by two: 150 and 170 give 320 * 0.005 = 1.6 m. The int16 values are summed as int, so the sum
// cannot overflow.
double draft_of(const qzsys_elacmk2 &s) noexcept {
  return (s.transducer_port_depth + s.transducer_starboard_depth) * 0.005;
}

// Depth of the beam nearest the track among those whose quality passes
// `use`, searched from slot 0; 0 when none.
template <typename Use>
double nearest_depth(const qzsys_elacmk2 &s, Use use) {
  double best = kSearchStart;
  double depth = 0.0;
  for (int i = 0; i < beam_count(s); i++) {
    const auto &b = s.beams[i];
    if (!use(b.quality)) continue;
    // The sign is dropped, so port and starboard beams compete on distance alone and the store's
    // opposite across-track sign doesn't matter. The strict comparison below keeps the lower slot
    // when two beams are equally near.
    const double across = std::fabs(b.bath_acrosstrack * 0.01);
    if (across < best) {
      best = across;
      depth = b.bath * 0.01;
    }
  }
  return depth;
}

}  // namespace

extern "C" {

// Clears the new store, so that sections no record has filled yet read as zero counts and values.
// On failure the status is returned and no memory is touched.
int qzsys_elacmk2_alloc(int verbose, void *, void **store_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_alloc");
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_elacmk2), store_ptr, error);
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_elacmk2));
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_deall(int verbose, void *, void **store_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_deall");
  return QZ_FREED(verbose, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_dimensions(int verbose, void *, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                             int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_dimensions");
  // Amplitudes are counted like depths because each beam record holds both. Kinds other than
  // survey data report zero beams, and sidescan is zero throughout since the store has no samples.
  const auto &s = *static_cast<const qzsys_elacmk2 *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = s.kind == QZ_DATA_DATA ? beam_count(s) : 0;
  *nss = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                          int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                          double *bathalongtrack, double *, double *, double *, char *comment, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_extract");
  // The descriptor is needed just for the beam widths set below. The store itself is read and not
  // changed.
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_elacmk2 *>(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) {
    survey_time(s, time_i, time_d);
    *navlon = s.longitude;
    *navlat = s.latitude;
    *heading = s.heading * 0.01;
    *speed = s.speed * kMsToKmh;
    // A side effect on the descriptor: extracting a survey record sets both beam widths to fixed
    // values, whatever they were before.
    d.beamwidth_xtrack = 1.5;
    d.beamwidth_ltrack = 2.8;
    const int n = beam_count(s);
    *nbath = *namp = n;
    *nss = 0;
    // The caller's beam arrays must have room for the clamped count, at most 126 entries.
    for (int i = 0; i < n; i++) {
      // Output runs opposite to record order: with 126 beams, output 0 comes from slot 125 and
      // output 125 from slot 0. Insert and ttimes use the same index, so one output number means
      // the same beam in all three.
      const auto &b = s.beams[n - 1 - i];
      beamflag[i] = qz::elac::quality_to_flag(b.quality);
      bath[i] = b.bath * 0.01;
      // The negative factor turns the store's across-track sign into the library's while scaling
      // to metres: a stored 2500 becomes -25.0 m.
      bathacrosstrack[i] = b.bath_acrosstrack * -0.01;
      bathalongtrack[i] = b.bath_alongtrack * 0.01;
      amp[i] = b.amplitude;
    }
  } else if (s.kind == QZ_DATA_NAV) {
    // Position records have their own clock and integer coordinates, but share the heading field
    // with the survey section. They have no speed of their own, so zero is returned.
    position_time(s, time_i, time_d);
    *navlon = s.pos_longitude * kPositionUnit;
    *navlat = s.pos_latitude * kPositionUnit;
    *heading = s.heading * 0.01;
    *speed = 0.0;
  } else if (s.kind == QZ_DATA_COMMENT) {
    // Copies the full fixed length, not just up to the terminator, so the caller's buffer must
    // hold at least 200 bytes.
    std::memcpy(comment, s.comment, QZSYS_ELACMK2_COMMENT_LENGTH);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_insert(int verbose, void *, void *store_ptr, int kind, const int time_i[7], double, double navlon,
                         double navlat, double speed, double heading, int nbath, int, int, const char *beamflag,
                         const double *bath, const double *amp, const double *bathacrosstrack,
                         const double *bathalongtrack, const double *, const double *, const double *,
                         const char *comment, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_insert");
  auto &s = *static_cast<qzsys_elacmk2 *>(store_ptr);
  // Set first, since later calls on this store choose their section by the kind.
  s.kind = kind;
  *error = QZ_ERROR_NONE;
  if (kind == QZ_DATA_DATA) {
    set_survey_time(s, time_i);
    s.longitude = navlon;
    s.latitude = navlat;
    s.speed = speed / kMsToKmh;
    // Held in steps of 0.01 degree, rounded to the nearest: 123.45 degrees is stored as 12345.
    s.heading = round_int(heading * 100.0);
    const int n = beam_count(s);
    // Beams are replaced only when the caller brings exactly as many as the store holds; the ping
    // is not resized. Otherwise time, position, speed and heading are still updated and the beams
    // stay as read. The last test also rejects a stored count above 126, which beam_count would
    // have cut.
    if (nbath == s.beams_bath && nbath > 0 && nbath == n) {
      for (int i = 0; i < n; i++) {
        auto &b = s.beams[n - 1 - i];
        // The previous code is handed over together with the flag, so it must still be in place
        // when this line runs.
        b.quality = qz::elac::flag_to_quality(beamflag[i], b.quality);
        // Rounded, as 10.02 m / 0.01 truncates to 1001 and would move every
        // unchanged beam of a read-write round trip.
        b.bath = static_cast<uint32_t>(round_int(std::fabs(bath[i]) / 0.01));
        // Dividing by -0.01 undoes the sign change and scale of extract: -25.0 m goes back as
        // 2500.
        b.bath_acrosstrack = round_int(bathacrosstrack[i] / -0.01);
        b.bath_alongtrack = round_int(bathalongtrack[i] / 0.01);
        // Cut to a whole number, not rounded as the lengths are: 87.9 becomes 87.
        b.amplitude = qz::trunc_to<int>(amp[i]);
      }
    }
  } else if (kind == QZ_DATA_NAV) {
    // Mirrors the position branch of extract. The speed passed in is dropped, and the heading
    // overwrites the field that survey records use too.
    set_position_time(s, time_i);
    s.pos_longitude = qz::elac::position_units(navlon);
    s.pos_latitude = qz::elac::position_units(navlat);
    s.heading = round_int(heading * 100.0);
  } else if (kind == QZ_DATA_COMMENT) {
    // Clearing first and copying at most 199 characters keeps the last byte zero, so even a text
    // that fills the field stays terminated. A null pointer leaves an empty comment.
    std::memset(s.comment, 0, QZSYS_ELACMK2_COMMENT_LENGTH);
    if (comment != nullptr) std::strncpy(s.comment, comment, QZSYS_ELACMK2_COMMENT_LENGTH - 1);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_extract_nav(int verbose, void *, void *store_ptr, int *kind, int time_i[7], double *time_d,
                              double *navlon, double *navlat, double *speed, double *heading, double *draft,
                              double *roll, double *pitch, double *heave, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_extract_nav");
  const auto &s = *static_cast<const qzsys_elacmk2 *>(store_ptr);
  *kind = s.kind;
  // Survey and position records both carry navigation, each in its own section with its own clock
  // and coordinate unit. Draft, heading and attitude below are read from the same fields for both
  // kinds.
  if (s.kind == QZ_DATA_DATA) {
    survey_time(s, time_i, time_d);
    *navlon = s.longitude;
    *navlat = s.latitude;
    *speed = s.speed * kMsToKmh;
  } else if (s.kind == QZ_DATA_NAV) {
    position_time(s, time_i, time_d);
    *navlon = s.pos_longitude * kPositionUnit;
    *navlat = s.pos_latitude * kPositionUnit;
    *speed = 0.0;
  } else {
    // Leaves before heading, draft and attitude are written; for such a record just the kind is
    // set here.
    return qz::fail_not_survey(s.kind, error);
  }
  *heading = s.heading * 0.01;
  *draft = draft_of(s);
  // Attitude comes from record slot 4, so at least five beams must be present; with fewer it is
  // reported as zero. A stored roll of 300 gives 1.5 degrees, a stored heave of 250 gives 0.25 m.
  if (s.beams_bath > 4) {
    *roll = s.beams[4].roll * 0.005;
    *pitch = s.beams[4].pitch * 0.005;
    *heave = s.beams[4].heave * 0.001;
  } else {
    *roll = *pitch = *heave = 0.0;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_insert_nav(int verbose, void *, void *store_ptr, const int time_i[7], double, double navlon,
                             double navlat, double speed, double heading, double draft, double, double, double,
                             int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_insert_nav");
  auto &s = *static_cast<qzsys_elacmk2 *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // The time and position go to the section that extract_nav reads for the same kind. Roll, pitch
  // and heave are accepted for the common signature but not stored.
  if (s.kind == QZ_DATA_DATA) {
    set_survey_time(s, time_i);
    s.speed = speed / kMsToKmh;
    s.longitude = navlon;
    s.latitude = navlat;
  } else if (s.kind == QZ_DATA_NAV) {
    set_position_time(s, time_i);
    s.pos_longitude = qz::elac::position_units(navlon);
    s.pos_latitude = qz::elac::position_units(navlat);
  } else {
    // Records without navigation are left unchanged and count as success, whereas extract_nav
    // reports failure for them.
    return QZ_SUCCESS;
  }
  s.heading = round_int(heading * 100.0);
  // Both transducers get the same depth so that draft_of returns the value put in: 1.6 m is stored
  // as 160 twice, and 320 * 0.005 is 1.6 again. A former difference between port and starboard is
  // lost.
  s.transducer_port_depth = s.transducer_starboard_depth = qz::elac::low16(round_int(draft * 100.0));
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_extract_altitude(int verbose, void *, void *store_ptr, int *kind, double *transducer_depth,
                                   double *altitude, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_extract_altitude");
  const auto &s = *static_cast<const qzsys_elacmk2 *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::fail_not_survey(s.kind, error);
  *transducer_depth = draft_of(s);
  // The depth is sought in three steps: the middle slot if its quality is 1, then the quality 1
  // beam nearest the track, then the nearest beam with a code below 8. For 126 beams the middle
  // slot is 63.
  const int middle = beam_count(s) / 2;
  double depth = 0.0;
  if (beam_count(s) > 0 && s.beams[middle].quality == 1)
    depth = s.beams[middle].bath * 0.01;
  else
    depth = nearest_depth(s, [](int q) { return q == 1; });
  // Tests the depth and not whether a beam was found, so a beam of quality 1 with zero depth also
  // leads to the wider search.
  if (depth <= 0.0) depth = nearest_depth(s, [](int q) { return q < 8; });
  *altitude = depth - *transducer_depth;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_extract_svp(int verbose, void *, void *store_ptr, int *kind, int *nsvp, double *depth,
                              double *velocity, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_extract_svp");
  const auto &s = *static_cast<const qzsys_elacmk2 *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) return qz::fail_not_survey(s.kind, error);
  // Bounds the loop by the 500 entries of the profile arrays; the caller's arrays must have room
  // for as many.
  const int n = s.svp_num < 0 ? 0 : (s.svp_num > QZSYS_ELACMK2_SVP_MAX ? QZSYS_ELACMK2_SVP_MAX : s.svp_num);
  *nsvp = n;
  for (int i = 0; i < n; i++) {
    // Both columns are held in tenths: a velocity of 15000 is 1500.0 m/s.
    depth[i] = s.svp_depth[i] * 0.1;
    velocity[i] = s.svp_vel[i] * 0.1;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_insert_svp(int verbose, void *, void *store_ptr, int nsvp, const double *depth,
                             const double *velocity, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_insert_svp");
  auto &s = *static_cast<qzsys_elacmk2 *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // Another kind of record is left as it is and reported as success, so a profile can't be put
  // into a survey or position record here.
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) return QZ_SUCCESS;
  // Points beyond the 500th are dropped and a negative count stores an empty profile.
  const int n = nsvp < 0 ? 0 : (nsvp > QZSYS_ELACMK2_SVP_MAX ? QZSYS_ELACMK2_SVP_MAX : nsvp);
  s.svp_num = n;
  for (int i = 0; i < n; i++) {
    // Cuts to tenths without rounding: 12.39 m is stored as 123 and reads back as 12.3 m.
    s.svp_depth[i] = qz::trunc_to<int>(depth[i] * 10.0);
    s.svp_vel[i] = qz::trunc_to<int>(velocity[i] * 10.0);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_ttimes(int verbose, void *, void *store_ptr, int *kind, int *nbeams, double *ttimes, double *angles,
                         double *angles_forward, double *angles_null, double *heave, double *alongtrack_offset,
                         double *draft, double *ssv, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_ttimes");
  const auto &s = *static_cast<const qzsys_elacmk2 *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::fail_not_survey(s.kind, error);
  const int n = beam_count(s);
  *nbeams = n;
  *draft = draft_of(s);
  *ssv = s.sound_vel * 0.1;
  // Null angle per transducer in degrees: 37.5 plus its stored error in steps of 0.005 degree. An
  // error of 20 gives 37.6.
  const double port_null = 37.5 + 0.005 * s.transducer_port_error;
  const double stbd_null = 37.5 + 0.005 * s.transducer_starboard_error;
  for (int i = 0; i < n; i++) {
    const auto &b = s.beams[n - 1 - i];
    ttimes[i] = b.tt * 0.0001;
    // The angle conversion reports into this local variable, so its outcome does not reach the
    // caller's error.
    int e = QZ_ERROR_NONE;
    // The beam angle is shifted by 90 degrees before conversion: a stored 0 goes in as 90 and
    // -6000 as 60. The conversion writes both takeoff angles straight into the output arrays.
    qz_rollpitch_to_takeoff(verbose, b.pitch * 0.005, 90.0 + b.angle * 0.005, &angles[i], &angles_forward[i], &e);
    // The sign of the stored angle tells which transducer received the beam, negative being port;
    // zero counts as starboard.
    angles_null[i] = b.angle < 0 ? port_null : stbd_null;
    heave[i] = b.heave * 0.001;
    alongtrack_offset[i] = b.bath_alongtrack * 0.01;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_detects(int verbose, void *, void *store_ptr, int *kind, int *nbeams, int *detects, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_detects");
  const auto &s = *static_cast<const qzsys_elacmk2 *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::fail_not_survey(s.kind, error);
  *nbeams = beam_count(s);
  for (int i = 0; i < *nbeams; i++) detects[i] = kDetectAmplitude;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_elacmk2_copy(int verbose, void *, void *store_ptr, void *copy_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_elacmk2_copy");
  // The store is one block without pointers, so a byte copy gives an independent duplicate.
  // Copying onto itself is skipped because memcpy must not be given overlapping memory.
  if (copy_ptr != store_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_elacmk2));
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
