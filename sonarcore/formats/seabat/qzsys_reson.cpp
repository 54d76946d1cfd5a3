// System module of the SeaBat store: record access between the integer
// fields of qzsys_reson and the library's degrees, metres and seconds.
#include "sonarcore/formats/seabat/qzsys_reson.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/seabat/seabat_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using qz::seabat::clamp_int16;
using qz::seabat::clamp_int32;
using qz::seabat::kPositionUnit;

// Nothing is checked here: the untyped pointer must be a non-null store of this module, as made by
// qzsys_reson_alloc.
inline qzsys_reson &store_of(void *p) { return *static_cast<qzsys_reson *>(p); }

// Flag of a beam from its quality and depth.
inline char beam_flag(int qual, int bath) {
  // A zero depth makes the beam null whatever its quality, so this test comes before the quality
  // is graded.
  if (qual == 0 || bath == 0) return static_cast<char>(QZ_FLAG_NULL);
  // Quality 1 or 2 gives a flagged beam and 3 or more a good one. For example, quality 2 with
  // depth 1500 comes out flagged, while quality 3 with the same depth comes out unflagged.
  return qual < 3 ? static_cast<char>(QZ_FLAG_FLAG | QZ_FLAG_MANUAL) : static_cast<char>(QZ_FLAG_NONE);
}

// The flags of n beams, with restricted pointers (a char store may alias
// anything) so that the loop vectorises.
__attribute__((target_clones("avx2", "default"))) void beam_flags(const int16_t *__restrict qual,
                                                                 const int16_t *__restrict bath, int n,
                                                                 char *__restrict flag) {
  // The clones are built for AVX2 and for the baseline, and the one that suits the processor is
  // picked at run time. The restrict promise means flag must not overlap qual or bath.
  for (int i = 0; i < n; i++) flag[i] = beam_flag(qual[i], bath[i]);
}

// Depths, distances and amplitudes of n beams in metres; apart from the
// flags (a char store may alias anything) so that the loop vectorises.
__attribute__((target_clones("avx2", "default"))) void beam_values(const qzsys_reson &s, int n,
                                                                  double *__restrict bath, double *__restrict across,
                                                                  double *__restrict along, double *__restrict amp) {
  // The four output arrays must not overlap one another and must each have room for n values. The
  // caller bounds n, as nothing is checked in the loop.
  for (int i = 0; i < n; i++) {
    // Depths and distances are stored in hundredths of a metre, so 1234 becomes 12.34 m.
    bath[i] = s.bath[i] * 0.01;
    across[i] = s.xtrack[i] * 0.01;
    along[i] = s.ltrack[i] * 0.01;
    // Amplitudes carry no scale; they are only widened to double.
    amp[i] = s.amp[i];
  }
}

// Near inverse of beam_flag, used on insert. The store keeps one quality number, so detail is lost
// on a round trip: quality 2 is extracted as flagged and comes back as 1, and anything above 3
// comes back as 3.
inline int16_t qual_of(char flag) {
  // Plain char may be signed, so the flag is made unsigned before it is compared and masked as an
  // integer.
  const auto f = static_cast<unsigned char>(flag);
  // Null is matched as a whole value before the flag bit is looked at, so a null beam gets quality
  // 0 whichever bits the null value has.
  if (f == QZ_FLAG_NULL) return 0;
  return (f & QZ_FLAG_FLAG) ? 1 : 3;
}

}  // namespace

namespace qz::seabat {

// Builds the seven-part time and the time in seconds from the stored fields. The year goes through
// qz_fix_y2k first, because qz_get_time works from the finished array.
void time_out(int year, int month, int day, int hour, int minute, int sec, int hundredth, int tenthousandth,
              int time_i[7], double *time_d) {
  qz_fix_y2k(0, year, &time_i[0]);
  time_i[1] = month;
  time_i[2] = day;
  time_i[3] = hour;
  time_i[4] = minute;
  time_i[5] = sec;
  // The last element is in microseconds. The final field counts units of 100 microseconds within
  // the hundredth, so hundredth 37 and tenthousandth 45 give 370000 + 4500 = 374500.
  time_i[6] = hundredth * 10000 + tenthousandth * 100;
  qz_get_time(0, time_i, time_d);
}

// Reverse of time_out. The integer divisions cut off anything finer than 100 microseconds: 374567
// splits into hundredth 37 and tenthousandth 45, and the last 67 microseconds are dropped.
void time_in(const int time_i[7], int *year, int *month, int *day, int *hour, int *minute, int *sec, int *hundredth,
             int *tenthousandth) {
  qz_unfix_y2k(0, time_i[0], year);
  *month = time_i[1];
  *day = time_i[2];
  *hour = time_i[3];
  *minute = time_i[4];
  *sec = time_i[5];
  *hundredth = time_i[6] / 10000;
  *tenthousandth = (time_i[6] - *hundredth * 10000) / 100;
}

}  // namespace qz::seabat

extern "C" {

// Creates one flat block for all record kinds. On failure the status of qz_mallocd is returned and
// the block is not touched.
int qzsys_reson_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_alloc");
  (void)sonarcore_ptr;
  const int status = qz_mallocd(verbose, __FILE__, __LINE__, sizeof(qzsys_reson), store_ptr, error);
  if (status == QZ_SUCCESS) {
    // Raw memory has no defined content, so everything is zeroed before the one non-zero default,
    // the beam count, is set. The order matters, as the memset would wipe the count.
    std::memset(*store_ptr, 0, sizeof(qzsys_reson));
    store_of(*store_ptr).beams_bath = QZSYS_RESON_MAXBEAMS;
  }
  return status;
}
// The function body is a try block, and this macro supplies the handler that must follow it.
// Parameters such as error can be used in that handler, but locals of the body cannot.
QZ_ENTRY_CATCH(error)

int qzsys_reson_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_deall");
  (void)sonarcore_ptr;
  // The address of the caller's pointer is passed on, not the pointer itself. The beam, profile
  // and comment arrays lie inside the store, so they need no release of their own.
  return qz_freed(verbose, __FILE__, __LINE__, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_dimensions(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                           int *error) try {
  qz::trace::called(verbose, "qzsys_reson_dimensions");
  (void)qz_ptr;
  const qzsys_reson &s = store_of(store_ptr);
  *kind = s.kind;
  *nbath = *namp = s.kind == QZ_DATA_DATA ? s.beams_bath : 0;
  *nss = 0;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_copy(int verbose, void *qz_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_copy");
  (void)qz_ptr;
  // memcpy must not be given overlapping blocks, so copying a store onto itself is skipped. The
  // copy takes the whole struct whatever its kind, so copy_ptr must point to a full store.
  if (store_ptr != copy_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_reson));
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_extract(int verbose, void *qz_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                        double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                        int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                        double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                        char *comment, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_extract");
  (void)ss, (void)ssacrosstrack, (void)ssalongtrack;
  const qzsys_reson &s = store_of(store_ptr);
  *kind = s.kind;
  // The kind decides which outputs are written. For a kind with no branch here, only kind is set
  // and the call still succeeds.
  if (s.kind == QZ_DATA_DATA) {
    // The field named thousandth_sec is passed as the tenthousandth argument, so it counts units
    // of 100 microseconds, not of a millisecond.
    qz::seabat::time_out(s.year, s.month, s.day, s.hour, s.minute, s.sec, s.hundredth_sec, s.thousandth_sec, time_i,
                         time_d);
    *navlon = s.longitude * kPositionUnit;
    *navlat = s.latitude * kPositionUnit;
    *heading = s.heading * 0.01;
    *speed = 0.0;
    // The descriptor is optional; without one the beam widths are simply not reported.
    if (qz_ptr != nullptr) {
      auto *d = static_cast<qz_io_descriptor *>(qz_ptr);
      d->beamwidth_xtrack = 1.5;
      d->beamwidth_ltrack = 1.5;
    }
    // The stored count is held to 0..QZSYS_RESON_MAXBEAMS before it drives the loops, so a bad
    // count in a record cannot run them past the beam arrays.
    const int n = s.beams_bath < 0 ? 0 : (s.beams_bath > QZSYS_RESON_MAXBEAMS ? QZSYS_RESON_MAXBEAMS : s.beams_bath);
    *nbath = *namp = n;
    *nss = 0;
    beam_values(s, n, bath, bathacrosstrack, bathalongtrack, amp);
    beam_flags(s.qual, s.bath, n, beamflag);
  } else if (s.kind == QZ_DATA_NAV) {
    // A navigation record has its own pos_ fields for time and position, but takes its heading
    // from the same field as a ping.
    qz::seabat::time_out(s.pos_year, s.pos_month, s.pos_day, s.pos_hour, s.pos_minute, s.pos_sec,
                         s.pos_hundredth_sec, s.pos_thousandth_sec, time_i, time_d);
    *navlon = s.pos_longitude * kPositionUnit;
    *navlat = s.pos_latitude * kPositionUnit;
    *heading = s.heading * 0.01;
    *speed = 0.0;
    *nbath = *namp = *nss = 0;
  } else if (s.kind == QZ_DATA_COMMENT) {
    // The whole field is copied, not just the text, so the caller's buffer must hold at least
    // sizeof(s.comment) bytes.
    std::memcpy(comment, s.comment, sizeof(s.comment));
    // Stored text may fill the field without a terminator, so the last byte is forced to zero.
    comment[sizeof(s.comment) - 1] = '\0';
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_insert(int verbose, void *qz_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                       double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                       const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                       const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                       const double *ssalongtrack, const char *comment, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_insert");
  (void)qz_ptr, (void)time_d, (void)speed, (void)nss, (void)ss, (void)ssacrosstrack, (void)ssalongtrack;
  qzsys_reson &s = store_of(store_ptr);
  // The kind is taken from the caller and replaces the one in the store, unlike in
  // qzsys_reson_insert_nav, where the stored kind picks the fields.
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    // The time comes from time_i alone; time_d is ignored, so the two need not agree.
    qz::seabat::time_in(time_i, &s.year, &s.month, &s.day, &s.hour, &s.minute, &s.sec, &s.hundredth_sec,
                        &s.thousandth_sec);
    // Positions are stored as whole multiples of kPositionUnit, the same unit that extract
    // multiplies by.
    s.longitude = clamp_int32(navlon / kPositionUnit);
    s.latitude = clamp_int32(navlat / kPositionUnit);
    s.heading = clamp_int32(heading * 100.0);
    // The store holds 101 beams; the rest of a longer ping is dropped.
    const int nb = nbath < 0 ? 0 : (nbath > QZSYS_RESON_MAXBEAMS ? QZSYS_RESON_MAXBEAMS : nbath);
    // Only the first nb beams are rewritten. Older values may remain above that index, and the
    // lower count keeps readers from reaching them.
    s.beams_bath = nb;
    for (int i = 0; i < nb; i++) {
      // Starts afresh for each beam, so a clamp on one beam does not lower the quality of the
      // next. A null beam keeps quality 0 even when clamped.
      bool clamped = false;
      s.qual[i] = qual_of(beamflag[i]);
      // In hundredths of a metre a 16-bit field ends near 327.67 m, so a depth of 400 m is held at
      // the limit and an unflagged beam drops from quality 3 to 1.
      s.bath[i] = clamp_int16(bath[i] / 0.01, clamped);
      s.xtrack[i] = clamp_int16(bathacrosstrack[i] / 0.01, clamped);
      s.ltrack[i] = clamp_int16(bathalongtrack[i] / 0.01, clamped);
      // A value beyond the 16-bit field is held at its limit and marked doubtful.
      if (clamped && s.qual[i] != 0) s.qual[i] = 1;
    }
    // The amplitude count is bounded separately because namp may differ from nbath. Only the nbath
    // count is kept in the store.
    const int na = namp < 0 ? 0 : (namp > QZSYS_RESON_MAXBEAMS ? QZSYS_RESON_MAXBEAMS : namp);
    for (int i = 0; i < na; i++) {
      // clamp_int16 needs this argument, but a clamped amplitude does not change the quality of
      // the beam.
      bool clamped = false;
      s.amp[i] = clamp_int16(amp[i], clamped);
    }
  } else if (kind == QZ_DATA_NAV) {
    qz::seabat::time_in(time_i, &s.pos_year, &s.pos_month, &s.pos_day, &s.pos_hour, &s.pos_minute, &s.pos_sec,
                        &s.pos_hundredth_sec, &s.pos_thousandth_sec);
    s.pos_longitude = clamp_int32(navlon / kPositionUnit);
    s.pos_latitude = clamp_int32(navlat / kPositionUnit);
    s.heading = clamp_int32(heading * 100.0);
  } else if (kind == QZ_DATA_COMMENT) {
    // Clearing first removes the tail of a longer earlier comment. Since at most size minus one
    // characters are then copied, the last byte stays zero, and a null comment leaves an empty
    // string.
    std::memset(s.comment, 0, sizeof(s.comment));
    if (comment != nullptr) std::strncpy(s.comment, comment, sizeof(s.comment) - 1);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_extract_nav(int verbose, void *qz_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                            double *navlon, double *navlat, double *speed, double *heading, double *draft,
                            double *roll, double *pitch, double *heave, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_extract_nav");
  (void)qz_ptr;
  const qzsys_reson &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) {
    qz::seabat::time_out(s.year, s.month, s.day, s.hour, s.minute, s.sec, s.hundredth_sec, s.thousandth_sec, time_i,
                         time_d);
    *navlon = s.longitude * kPositionUnit;
    *navlat = s.latitude * kPositionUnit;
  } else if (s.kind == QZ_DATA_NAV) {
    qz::seabat::time_out(s.pos_year, s.pos_month, s.pos_day, s.pos_hour, s.pos_minute, s.pos_sec,
                         s.pos_hundredth_sec, s.pos_thousandth_sec, time_i, time_d);
    *navlon = s.pos_longitude * kPositionUnit;
    *navlat = s.pos_latitude * kPositionUnit;
  } else {
    // Other kinds have no navigation here, so only kind has been written when this returns.
    return qz::fail_not_survey(s.kind, error);
  }
  *speed = 0.0;
  *heading = s.heading * 0.01;
  *draft = s.transducer_depth * 0.001;
  *roll = s.roll * 0.005;
  *pitch = s.pitch * 0.005;
  *heave = s.heave * 0.001;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_insert_nav(int verbose, void *qz_ptr, void *store_ptr, const int time_i[7], double time_d,
                           double navlon, double navlat, double speed, double heading, double draft, double roll,
                           double pitch, double heave, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_insert_nav");
  (void)qz_ptr, (void)time_d, (void)speed;
  qzsys_reson &s = store_of(store_ptr);
  // The stored kind selects the time and position fields. Any other kind is left unchanged and
  // reported as success, while the extract counterpart hands such records to fail_not_survey.
  if (s.kind == QZ_DATA_DATA) {
    qz::seabat::time_in(time_i, &s.year, &s.month, &s.day, &s.hour, &s.minute, &s.sec, &s.hundredth_sec,
                        &s.thousandth_sec);
    s.longitude = clamp_int32(navlon / kPositionUnit);
    s.latitude = clamp_int32(navlat / kPositionUnit);
  } else if (s.kind == QZ_DATA_NAV) {
    qz::seabat::time_in(time_i, &s.pos_year, &s.pos_month, &s.pos_day, &s.pos_hour, &s.pos_minute, &s.pos_sec,
                        &s.pos_hundredth_sec, &s.pos_thousandth_sec);
    s.pos_longitude = clamp_int32(navlon / kPositionUnit);
    s.pos_latitude = clamp_int32(navlat / kPositionUnit);
  } else {
    return QZ_SUCCESS;
  }
  bool clamped = false;
  // Heading and attitude have one set of fields shared by pings and navigation records, so both
  // branches fall through to here.
  s.heading = clamp_int32(heading * 100.0);
  // Draft is kept in millimetres in a 16-bit field, which limits it to 32.767 m.
  s.transducer_depth = clamp_int16(draft * 1000.0, clamped);
  // Multiplying by 200 is the inverse of the 0.005 degree step used on reading: a roll of 2.5
  // degrees is stored as 500 and read back as 500 * 0.005 = 2.5.
  s.roll = clamp_int32(roll * 200.0);
  s.pitch = clamp_int32(pitch * 200.0);
  s.heave = clamp_int32(heave * 1000.0);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_extract_altitude(int verbose, void *qz_ptr, void *store_ptr, int *kind, double *transducer_depth,
                                 double *altitude, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_extract_altitude");
  (void)qz_ptr;
  const qzsys_reson &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    return qz::fail_not_survey(s.kind, error);
  }
  const int n = s.beams_bath < 0 ? 0 : (s.beams_bath > QZSYS_RESON_MAXBEAMS ? QZSYS_RESON_MAXBEAMS : s.beams_bath);
  // Zero stands for no depth found yet. If no beam qualifies it stays zero, and the altitude
  // becomes minus the transducer depth.
  double bottom = 0.0;
  // With 101 beams this is index 50, the middle beam.
  const int centre = n / 2;
  // The centre beam is taken straight away if it has a depth and good quality. The n > 0 test
  // comes first, so an empty ping reads no beam.
  if (n > 0 && s.bath[centre] != 0 && s.qual[centre] >= 3) {
    bottom = s.bath[centre] * 0.01;
  } else {
    // Starts above any distance the field can hold, so the first good beam is accepted. The strict
    // comparison then keeps the lowest index among beams equally far from the centre line.
    double best = 99999999.9;
    for (int i = 0; i < n; i++) {
      if (s.bath[i] != 0 && s.qual[i] >= 3 && std::fabs(s.xtrack[i] * 0.01) < best) {
        best = std::fabs(s.xtrack[i] * 0.01);
        bottom = s.bath[i] * 0.01;
      }
    }
    // The exact comparison works because the loop above only stores non-zero depths. Flagged
    // beams, quality 1 or 2, are used only when no good beam was found.
    if (bottom == 0.0) {
      best = 99999999.9;
      for (int i = 0; i < n; i++) {
        if ((s.qual[i] == 1 || s.qual[i] == 2) && std::fabs(s.xtrack[i] * 0.01) < best) {
          best = std::fabs(s.xtrack[i] * 0.01);
          bottom = s.bath[i] * 0.01;
        }
      }
    }
  }
  *transducer_depth = s.transducer_depth * 0.001 + s.heave * 0.001;
  *altitude = bottom - *transducer_depth;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_extract_svp(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                            double *velocity, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_extract_svp");
  (void)qz_ptr;
  const qzsys_reson &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) {
    return qz::fail_not_survey(s.kind, error);
  }
  // Bounds the count before it indexes the profile arrays. The caller's depth and velocity need
  // room for up to QZSYS_RESON_MAXSVP values.
  const int n = s.svp_num < 0 ? 0 : (s.svp_num > QZSYS_RESON_MAXSVP ? QZSYS_RESON_MAXSVP : s.svp_num);
  *nsvp = n;
  for (int i = 0; i < n; i++) {
    // Both columns are in tenths: a depth of 1234 gives 123.4 m and a velocity of 15003 gives
    // 1500.3 m/s.
    depth[i] = s.svp_depth[i] * 0.1;
    velocity[i] = s.svp_vel[i] * 0.1;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_insert_svp(int verbose, void *qz_ptr, void *store_ptr, int nsvp, const double *depth,
                           const double *velocity, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_insert_svp");
  (void)qz_ptr;
  qzsys_reson &s = store_of(store_ptr);
  // A record of another kind is left alone and counts as success, so the profile never overwrites
  // a ping.
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) return QZ_SUCCESS;
  const int n = nsvp < 0 ? 0 : (nsvp > QZSYS_RESON_MAXSVP ? QZSYS_RESON_MAXSVP : nsvp);
  // Points beyond QZSYS_RESON_MAXSVP are dropped, and the stored count matches what the loop
  // writes.
  s.svp_num = n;
  for (int i = 0; i < n; i++) {
    s.svp_depth[i] = clamp_int32(depth[i] * 10.0);
    s.svp_vel[i] = clamp_int32(velocity[i] * 10.0);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_ttimes(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                       double *angles, double *angles_forward, double *angles_null, double *heave,
                       double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  qz::trace::called(verbose, "qzsys_reson_ttimes");
  (void)qz_ptr;
  const qzsys_reson &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    return qz::fail_not_survey(s.kind, error);
  }
  const int n = s.beams_bath < 0 ? 0 : (s.beams_bath > QZSYS_RESON_MAXBEAMS ? QZSYS_RESON_MAXBEAMS : s.beams_bath);
  *nbeams = n;
  *draft = s.transducer_depth * 0.001;
  *ssv = s.sound_vel * 0.1;
  // Heave is one value for the whole ping, converted once from millimetres and repeated for each
  // beam.
  const double h = s.heave * 0.001;
  // Split beam: the smallest non-zero angle, the first of equals.
  int split = 0;
  // Angles are treated as sizes without a side, falling towards the middle of the swath and rising
  // again. The search finds that turning point; zeros are skipped, and with no usable angle split
  // stays 0.
  int smallest = 32000;
  for (int i = 0; i < n; i++) {
    if (s.angle[i] != 0 && s.angle[i] < smallest) {
      smallest = s.angle[i];
      split = i;
    }
  }
  // Decides which side the smallest angle belongs to. With angles 400, 100, 200 the right
  // neighbour is the smaller, so split moves from 1 to 2 and the beams become 92, 90.5 and 89
  // degrees, evenly spaced. The range tests keep both neighbours inside the ping.
  if (split > 0 && split < n - 1 && s.angle[split + 1] < s.angle[split - 1]) split++;
  const double pitch = s.pitch * 0.005;
  for (int j = 0; j < n; j++) {
    // Travel times are stored in steps of 10 microseconds, so 5000 gives 0.05 s.
    ttimes[j] = s.tt[j] * 0.00001;
    const double a = s.angle[j] * 0.005;
    // Restores the side that the stored angle lacks: beams before split lie above 90 degrees, the
    // rest at or below it.
    const double roll_angle = j < split ? 90.0 + a : 90.0 - a;
    // Combines the ping's pitch with the beam's own angle and writes the takeoff angle and its
    // forward angle for beam j.
    qz_rollpitch_to_takeoff(verbose, pitch, roll_angle, &angles[j], &angles_forward[j], error);
    angles_null[j] = angles[j];
    heave[j] = h;
    alongtrack_offset[j] = 0.0;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson_detects(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                        int *error) try {
  qz::trace::called(verbose, "qzsys_reson_detects");
  (void)qz_ptr;
  const qzsys_reson &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    return qz::fail_not_survey(s.kind, error);
  }
  const int n = s.beams_bath < 0 ? 0 : (s.beams_bath > QZSYS_RESON_MAXBEAMS ? QZSYS_RESON_MAXBEAMS : s.beams_bath);
  *nbeams = n;
  // Each beam gets the same value; neither its quality nor its depth is consulted.
  for (int i = 0; i < n; i++) detects[i] = 1;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
