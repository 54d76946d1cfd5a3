// System module of the DSL AMS-120 store: bins and samples to and from the
// library's beams and pixels, navigation, altitude from the bin nearest nadir.
//
// A count beyond the store's arrays (only a caller can put one there; the
// readers refuse such blocks) is refused with -9 rather than clipped.
#include "sonarcore/formats/dsl/qzsys_dsl.h"

#include "sonarcore/formats/dsl/qzsys_dsl_internal.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using Store = qzsys_dsl;

constexpr double kBeamwidthXtrack = 0.2;  // degrees, set on every survey extract
constexpr double kBeamwidthLtrack = 2.0;
// Given to each beam alike by detects; it does not vary with the bin values.
constexpr int kDetectPhase = 2;
constexpr double kFar = 99999999.9;  // start of the search for the bin nearest nadir
constexpr char kGood = QZ_FLAG_NONE;
constexpr char kNull = QZ_FLAG_NULL;
// Contains the QZ_FLAG_FLAG bit that insert tests, so a beam flagged on extraction gets its
// negative sign back on insertion.
constexpr char kManual = QZ_FLAG_MANUAL | QZ_FLAG_FLAG;

// Run before the bin or sample arrays are indexed. Both counts are tested together, so a bad
// sample count also refuses calls that use bins alone.
bool counts_fit(const Store &s) {
  return s.bat_num_bins >= 0 && s.bat_num_bins <= QZSYS_DSL_BINS && s.amp_num_samp >= 0 &&
         s.amp_num_samp <= QZSYS_DSL_SAMPLES;
}

// Sets the error and yields the failure status in one expression, so that a refusal can be passed
// straight to trace::finish.
int refuse(int *error) {
  *error = QZ_ERROR_UNINTELLIGIBLE;
  return QZ_FAILURE;
}

void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// Joins seconds and microseconds into one time and derives the calendar fields from that same
// value, so the two outputs agree: 12 s and 250 us give 12.00025.
void ping_time(const Store &s, int time_i[7], double *time_d) {
  *time_d = s.tv_sec + s.tv_usec * 0.000001;
  qz_get_date(0, *time_d, time_i);
}

// Whole seconds toward zero, microseconds to the nearest one: a time like
// 12.000250 is 12.00024999... in binary and must still give 250.
void set_time(Store &s, double time_d) {
  // Times outside the int range keep the old ones.
  if (!(time_d > -2147483647.0 && time_d < 2147483647.0)) return;
  // The range test above also turns away NaN, for which this cast would be undefined. Truncation
  // goes toward zero, so -1.5 becomes -1 s and -500000 us, which ping_time adds back to -1.5.
  int sec = static_cast<int>(time_d);
  auto usec = static_cast<int>(std::lround((time_d - sec) * 1000000.0));
  // Rounding can reach a full second: 12.9999997 gives 12 s and 1000000 us, which is carried to 13
  // s and 0 us. The sign test does the same for times before zero.
  if (usec >= 1000000 || usec <= -1000000) {
    sec += usec > 0 ? 1 : -1;
    usec = 0;
  }
  s.tv_sec = sec;
  s.tv_usec = usec;
}

void position(const Store &s, double *navlon, double *navlat) {
  // The limits admit longitudes counted either from -180 or from 0. One bad coordinate zeroes
  // both, and NaN fails the comparisons and ends there too.
  if (s.nav_x >= -360.0f && s.nav_x <= 360.0f && s.nav_y >= -90.0f && s.nav_y <= 90.0f) {
    *navlon = s.nav_x;
    *navlat = s.nav_y;
  } else {
    *navlon = 0.0;
    *navlat = 0.0;
  }
}

// The store keeps a flag as the sign of the depth. A value of -35.5 comes out as a flagged 35.5,
// so the caller sees positive depths and a separate flag; insert reverses this.
void flag_value(float v, char &flag, double &bath) {
  if (v > 0.0f) {
    flag = kGood;
    bath = v;
  } else if (v < 0.0f) {
    flag = kManual;
    bath = -v;
  } else {
    flag = kNull;  // zero, minus zero and NaN
    bath = v;
  }
}

// Reports the array sizes extract will fill, port and starboard together: 50 bins give 100 beams.
// The counts are zeroed first, so comments and refused stores report 0.
int dimensions(int verbose, void *d, void *store_ptr, int *kind, int *nbath, int *namp, int *nss, int *error) {
  constexpr const char *kName = "qzsys_dsl_dimensions";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = *nss = 0;
  if (s.kind == QZ_DATA_DATA) {
    if (!counts_fit(s)) return qz::trace::finish(verbose, kName, refuse(error), error);
    *nbath = 2 * s.bat_num_bins;
    *nss = 2 * s.amp_num_samp;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

int extract(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d, double *navlon,
            double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss, char *beamflag,
            double *bath, double *bathacrosstrack, double *ss, double *ssacrosstrack, char *comment, int *error) {
  constexpr const char *kName = "qzsys_dsl_extract";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_COMMENT) {
    // Copies the full field, so the caller's buffer must have room for all of it; the NUL is
    // forced in case the store's text fills the field.
    std::memcpy(comment, s.comment, sizeof(s.comment));
    comment[sizeof(s.comment) - 1] = '\0';
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  // Checked before any ping output is written, since the counts drive the loops below. On refusal
  // only kind has been set.
  if (!counts_fit(s)) return qz::trace::finish(verbose, kName, refuse(error), error);
  ping_time(s, time_i, time_d);
  position(s, navlon, navlat);
  *speed = 0.0;
  *heading = s.heading;
  // The beam widths are a side effect on the descriptor, made for survey records alone; comments
  // leave it untouched.
  auto &desc = *static_cast<qz_io_descriptor *>(d);
  desc.beamwidth_xtrack = kBeamwidthXtrack;
  desc.beamwidth_ltrack = kBeamwidthLtrack;
  const int n = s.bat_num_bins;
  const int m = s.amp_num_samp;
  *nbath = 2 * n;
  *namp = 0;
  *nss = 2 * m;
  // Spacings once per ping; bins and pixels lie half a spacing out from nadir.
  const double bin = n > 0 ? s.swath_width * 0.5 / n : 0.0;
  const double pixel = m > 0 ? s.swath_width * 0.5 / m : 0.0;
  for (int i = 0; i < n; i++) {
    const double x = (i + 0.5) * bin;
    // The store counts outward from nadir on each side, while the library's arrays run from far
    // port to far starboard. Port is therefore reversed: with 50 bins, port bin 0 lands at index
    // 49 and starboard bin 0 at index 50, at -5 and +5 in the example above.
    flag_value(s.bat_port[i], beamflag[n - 1 - i], bath[n - 1 - i]);
    bathacrosstrack[n - 1 - i] = -x;
    flag_value(s.bat_starbd[i], beamflag[n + i], bath[n + i]);
    bathacrosstrack[n + i] = x;
  }
  // Same layout for the pixels, with their own count and spacing. Amplitudes are copied with their
  // sign, which carries no flag here.
  for (int i = 0; i < m; i++) {
    const double x = (i + 0.5) * pixel;
    ss[m - 1 - i] = s.amp_port[i];
    ssacrosstrack[m - 1 - i] = -x;
    ss[m + i] = s.amp_starbd[i];
    ssacrosstrack[m + i] = x;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

int insert(int verbose, void *d, void *store_ptr, int kind, double time_d, double navlon, double navlat, double heading,
           const char *beamflag, const double *bath, const double *ss, const char *comment, int *error) {
  constexpr const char *kName = "qzsys_dsl_insert";
  trace_store(verbose, kName, d, store_ptr);
  auto &s = *static_cast<Store *>(store_ptr);
  // Set before any check, so the store takes the caller's kind even when its counts are then
  // refused. Kinds other than comment and survey change nothing else.
  s.kind = kind;
  if (kind == QZ_DATA_COMMENT) {
    // strncpy pads a short text with NULs, which clears what remained of a longer earlier comment;
    // the last byte is set by hand because a text that fills the field gets no terminator.
    std::strncpy(s.comment, comment, sizeof(s.comment) - 1);
    s.comment[sizeof(s.comment) - 1] = '\0';
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
  if (kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  if (!counts_fit(s)) return qz::trace::finish(verbose, kName, refuse(error), error);
  // Only time_d is used; a time that set_time rejects leaves the ping's old time in place without
  // an error.
  set_time(s, time_d);
  s.nav_x = static_cast<float>(navlon);
  s.nav_y = static_cast<float>(navlat);
  s.heading = static_cast<float>(heading);
  // The store's own counts decide; a null or flagged beam keeps its sign.
  const int n = s.bat_num_bins;
  const int m = s.amp_num_samp;
  // Inverse of flag_value: a flagged beam of 35.5 is stored as -35.5, an unflagged one as given.
  // The bit test accepts any flag value that includes QZ_FLAG_FLAG, not just kManual.
  const auto value = [&](int j) {
    const auto v = static_cast<float>(bath[j]);
    return (beamflag[j] & QZ_FLAG_FLAG) != 0 ? -v : v;
  };
  // Uses the index mapping of extract in reverse, so the caller's arrays must hold 2 * n beams and
  // 2 * m pixels by the store's counts, whatever counts were passed to the entry point.
  for (int i = 0; i < n; i++) {
    s.bat_port[i] = value(n - 1 - i);
    s.bat_starbd[i] = value(n + i);
  }
  for (int i = 0; i < m; i++) {
    s.amp_port[i] = static_cast<float>(ss[m - 1 - i]);
    s.amp_starbd[i] = static_cast<float>(ss[m + i]);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

int ttimes(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, double *tt, double *angles,
           double *angles_forward, double *angles_null, double *heave, double *alongtrack_offset, double *draft,
           double *ssv, int *error) {
  constexpr const char *kName = "qzsys_dsl_ttimes";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  if (!counts_fit(s)) return qz::trace::finish(verbose, kName, refuse(error), error);
  *nbeams = 2 * s.bat_num_bins;
  // No travel times or angles are derived for these bins; the arrays are zeroed over the beam
  // count so that callers do not read stale values. Each must have room for 2 * bat_num_bins
  // entries.
  for (double *a : {tt, angles, angles_forward, angles_null, heave, alongtrack_offset}) std::fill_n(a, *nbeams, 0.0);
  *draft = 0.0;
  *ssv = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

int detects(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, int *det, int *error) {
  constexpr const char *kName = "qzsys_dsl_detects";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  if (!counts_fit(s)) return qz::trace::finish(verbose, kName, refuse(error), error);
  *nbeams = 2 * s.bat_num_bins;
  // Needs the beam count worked out above; with no bins the array is left alone and the call still
  // succeeds.
  std::fill_n(det, *nbeams, kDetectPhase);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

// The value of the bin nearest nadir that `usable` accepts, port first at
// equal distance; 0 when none.
template <typename Usable>
double nearest_bin(const Store &s, double spacing, Usable usable, bool *found) {
  // Starts beyond any plausible distance, so the first accepted bin replaces it.
  double best = kFar, value = 0.0;
  *found = false;
  for (int i = 0; i < s.bat_num_bins; i++) {
    const double x = (i + 0.5) * spacing;
    for (float v : {s.bat_port[i], s.bat_starbd[i]}) {
      // The strict comparison decides ties: port is visited first, so starboard at the same
      // distance cannot displace it. Bins are visited outward, and with a positive spacing the
      // first accepted one stays chosen.
      if (usable(v) && x < best) {
        best = x;
        // The sign is only a flag, so a stored -50 stands for a depth of 50.
        value = std::fabs(v);
        *found = true;
      }
    }
  }
  return value;
}

// Altitude is the bottom depth nearest nadir minus the sonar depth: with a nearest bin of 50 and a
// depth of 10 it is 40. It is worked out afresh from the bins; the alt field of the header is not
// used.
int extract_altitude(int verbose, void *d, void *store_ptr, int *kind, double *transducer_depth, double *altitude,
                     int *error) {
  constexpr const char *kName = "qzsys_dsl_extract_altitude";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  if (!counts_fit(s)) return qz::trace::finish(verbose, kName, refuse(error), error);
  *transducer_depth = s.depth;
  const double spacing = s.bat_num_bins > 0 ? s.swath_width * 0.5 / s.bat_num_bins : 0.0;
  bool found = false;
  // The first pass accepts positive values alone, so a good bin is preferred even when a flagged
  // one lies closer to nadir. The second pass runs only if there is no good bin, and then lets
  // flagged depths in.
  double bottom = nearest_bin(
      s, spacing, [](float v) { return v > 0.0f; }, &found);
  if (!found)
    bottom = nearest_bin(
        s, spacing, [](float v) { return v != 0.0f; }, &found);
  *altitude = bottom - *transducer_depth;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

int extract_nav(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d, double *navlon,
                double *navlat, double *speed, double *heading, double *draft, double *roll, double *pitch,
                double *heave, int *error) {
  constexpr const char *kName = "qzsys_dsl_extract_nav";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  // The counts are not checked because navigation reads no bins or samples; a store that extract
  // refuses can still give its navigation.
  ping_time(s, time_i, time_d);
  position(s, navlon, navlat);
  *speed = 0.0;
  *heading = s.heading;
  *draft = s.depth;
  *roll = s.roll;
  *pitch = s.pitch;
  *heave = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

int insert_nav(int verbose, void *d, void *store_ptr, double time_d, double navlon, double navlat, double heading,
               double draft, double roll, double pitch, int *error) {
  constexpr const char *kName = "qzsys_dsl_insert_nav";
  trace_store(verbose, kName, d, store_ptr);
  auto &s = *static_cast<Store *>(store_ptr);
  // A store that holds no survey data is left as it is and the call still succeeds, unlike
  // extract_nav, which goes through fail_not_survey. Draft is written to depth, the field
  // extract_altitude subtracts, so changing it also shifts the altitude.
  if (s.kind == QZ_DATA_DATA) {
    set_time(s, time_d);
    s.nav_x = static_cast<float>(navlon);
    s.nav_y = static_cast<float>(navlat);
    s.heading = static_cast<float>(heading);
    s.depth = static_cast<float>(draft);
    s.roll = static_cast<float>(roll);
    s.pitch = static_cast<float>(pitch);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

}  // namespace

namespace qz::dsl {

void reset(qzsys_dsl &store) {
  // Clears the object byte by byte, so the store must stay a plain structure; a member with a
  // constructor or owned memory would be corrupted here.
  std::memset(&store, 0, sizeof(store));
  store.side = 0;
  store.swapped = 3;
  // read_record does not set the two block types, yet put_bath and put_amp write them from the
  // store. Without these values a new store would write blocks tagged 0.
  store.bat_type = QZSYS_DSL_BATH;
  store.amp_type = QZSYS_DSL_AMP;
}

}  // namespace qz::dsl

extern "C" {

int qzsys_dsl_alloc(int verbose, void *d, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_dsl_alloc";
  trace_store(verbose, kName, d, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(Store), store_ptr, error);
  // Runs only when memory was obtained. The caller's pointer was set to null before the request,
  // so it does not keep an old address from before the call.
  if (status == QZ_SUCCESS) qz::dsl::reset(*static_cast<Store *>(*store_ptr));
  return qz::trace::finish(verbose, kName, status, error);
}
// The try before the body makes the whole function its scope, and this macro supplies the handler
// that must follow. It takes error so that a caught exception can be reported through it.
QZ_ENTRY_CATCH(error)

int qzsys_dsl_deall(int verbose, void *d, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_dsl_deall";
  trace_store(verbose, kName, d, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // A null handle or an empty one is accepted and counts as success, so this may be called for a
  // store that was never allocated.
  if (store_ptr != nullptr && *store_ptr != nullptr) status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_dsl_dimensions(int verbose, void *d, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                         int *error) try {
  return dimensions(verbose, d, store_ptr, kind, nbath, namp, nss, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_dsl_extract(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d, double *navlon,
                      double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss, char *beamflag,
                      double *bath, double *, double *bathacrosstrack, double *, double *ss, double *ssacrosstrack,
                      double *, char *comment, int *error) try {
  // The unnamed pointer parameters, for amplitudes and along-track distances, are not passed on;
  // those arrays keep what the caller had in them.
  return extract(verbose, d, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, nbath, namp, nss,
                 beamflag, bath, bathacrosstrack, ss, ssacrosstrack, comment, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_dsl_insert(int verbose, void *d, void *store_ptr, int kind, const int *, double time_d, double navlon,
                     double navlat, double, double heading, int, int, int, const char *beamflag, const double *bath,
                     const double *, const double *, const double *, const double *ss, const double *, const double *,
                     const char *comment, int *error) try {
  // The calendar time, speed, counts and position arrays of the call are ignored: time comes from
  // time_d, the counts from the store, and the bin spacing stays tied to the stored swath width.
  return insert(verbose, d, store_ptr, kind, time_d, navlon, navlat, heading, beamflag, bath, ss, comment, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_dsl_ttimes(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, double *tt, double *angles,
                     double *angles_forward, double *angles_null, double *heave, double *alongtrack_offset,
                     double *draft, double *ssv, int *error) try {
  return ttimes(verbose, d, store_ptr, kind, nbeams, tt, angles, angles_forward, angles_null, heave, alongtrack_offset,
                draft, ssv, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_dsl_detects(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, int *det, int *error) try {
  return detects(verbose, d, store_ptr, kind, nbeams, det, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_dsl_extract_altitude(int verbose, void *d, void *store_ptr, int *kind, double *transducer_depth,
                               double *altitude, int *error) try {
  return extract_altitude(verbose, d, store_ptr, kind, transducer_depth, altitude, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_dsl_extract_nav(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                          double *pitch, double *heave, int *error) try {
  return extract_nav(verbose, d, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, draft, roll, pitch,
                     heave, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_dsl_insert_nav(int verbose, void *d, void *store_ptr, const int *, double time_d, double navlon,
                         double navlat, double, double heading, double draft, double roll, double pitch, double,
                         int *error) try {
  // Calendar time, speed and heave are dropped here; extract_nav accordingly reports speed and
  // heave as 0.
  return insert_nav(verbose, d, store_ptr, time_d, navlon, navlat, heading, draft, roll, pitch, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_dsl_copy(int verbose, void *d, void *store_ptr, void *copy_ptr, int *error) try {
  trace_store(verbose, "qzsys_dsl_copy", d, store_ptr);
  // memcpy requires areas that do not overlap, so copying a store onto itself is skipped. copy_ptr
  // must point to an allocated store, and all its contents are replaced, kind and counts included.
  if (copy_ptr != store_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(Store));
  return qz::trace::finish(verbose, "qzsys_dsl_copy", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
