// System module of photogrammetric soundings: one sounding is one
// bathymetry beam (no amplitudes, no sidescan); depths are kept relative to
// the camera and speeds in metres per second.
#include "sonarcore/formats/lidar/qzsys_stereopair.h"

#include <algorithm>
#include <cstring>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using Store = qzsys_stereopair;
using Sounding = qzsys_stereopair_sounding;

// Serves the library's general calls from one qzsys_stereopair store by copying between its fields
// and the caller's arguments. The stored kind steers the calls: survey and navigation records
// carry position and speed, only survey records carry soundings, and comments carry text. The
// array pointer and its capacity must change together, which qzsys_stereopair_reserve and
// qzsys_stereopair_copy see to. Speeds cross the interface in km/h, so 18 is stored as 5 m/s and
// read back as 18.
constexpr double kMpsToKmh = 3.6;

// Casts without testing for type or null, so the entries that use it need a store made by
// qzsys_stereopair_alloc.
Store &store(void *p) {
  return *static_cast<Store *>(p);
}

void trace_in(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz::trace::value(verbose, "store_ptr", store_ptr);
}

// Bounds the code that reads soundings by count and capacity: a count of 120 with room for 100
// gives 100, and -1 gives 0. std::clamp requires that the capacity is not negative.
int soundings_held(const Store &s) {
  return std::clamp(s.num_soundings, 0, s.num_soundings_alloc);
}

bool carries_nav(int kind) {
  return kind == QZ_DATA_DATA || kind == QZ_DATA_NAV;
}

}  // namespace

extern "C" {

// Makes room for n soundings and leaves num_soundings to the caller. The array only grows: with
// room for 100, a request for 60 returns at once and touches nothing. New places are not filled
// here, so the caller has to write those it counts.
int qzsys_stereopair_reserve(int verbose, qzsys_stereopair *s, int n, int *error) try {
  if (n <= s->num_soundings_alloc) return QZ_SUCCESS;
  if (QZ_REALLOCD(verbose, static_cast<size_t>(n) * sizeof(Sounding), &s->soundings, error) == QZ_SUCCESS) {
    s->num_soundings_alloc = n;
    return QZ_SUCCESS;
  }
  // On failure the store falls back to an empty state with array, capacity and count all zero, so
  // earlier soundings are lost. The local e keeps the release from overwriting the allocation
  // error.
  int e = QZ_ERROR_NONE;
  if (s->soundings != nullptr) QZ_FREED(verbose, &s->soundings, &e);
  s->soundings = nullptr;
  s->num_soundings_alloc = 0;
  s->num_soundings = 0;
  return QZ_FAILURE;
}
// A function try block needs its handler right after the body, so each of these functions has to
// end with this macro. They have C linkage, and C callers cannot catch a C++ exception.
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_alloc";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = QZ_MALLOCD(verbose, sizeof(Store), store_ptr, error);
  // The zero fill is needed because reserve compares with num_soundings_alloc and deall tests
  // soundings; leftover bytes would pass for a capacity or for an array to free.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(Store));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_deall";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  if (store_ptr != nullptr && *store_ptr != nullptr) {
    Store &s = store(*store_ptr);
    // The array goes first, since its address is held in the store. A null store skips both
    // releases and still returns success.
    if (s.soundings != nullptr) QZ_FREED(verbose, &s.soundings, error);
    QZ_FREED(verbose, store_ptr, error);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                                int *nss, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_dimensions";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  *nbath = s.kind == QZ_DATA_DATA ? soundings_held(s) : 0;
  *namp = *nss = 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_pingnumber";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  *pingnumber = 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_sonartype";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  *sonartype = 6;  // camera
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_sidescantype";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  *ss_type = 1;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                             double *time_d, double *navlon, double *navlat, double *speed, double *heading, int *nbath,
                             int *namp, int *nss, char *beamflag, double *bath, double * /*amp*/,
                             double *bathacrosstrack, double *bathalongtrack, double * /*ss*/,
                             double * /*ssacrosstrack*/, double * /*ssalongtrack*/, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_extract";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  // Survey records pass through this block and the next: first navigation with all counts at 0,
  // then the soundings, which set nbath again. A comment record writes none of the counts.
  if (carries_nav(s.kind)) {
    *time_d = s.time_d;
    qz_get_date(verbose, s.time_d, time_i);
    *navlon = s.longitude;
    *navlat = s.latitude;
    *speed = s.speed * kMpsToKmh;
    *heading = s.heading;
    *nbath = *namp = *nss = 0;
  }
  if (s.kind == QZ_DATA_DATA) {
    if (sonarcore_ptr != nullptr) {
      auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
      d.beamwidth_xtrack = d.beamwidth_ltrack = 0.0;
    }
    const int n = soundings_held(s);
    *nbath = n;
    for (int i = 0; i < n; i++) {
      const Sounding &p = s.soundings[i];
      bath[i] = p.depth + s.sensordepth;
      beamflag[i] = static_cast<char>(p.beamflag);
      bathacrosstrack[i] = p.acrosstrack;
      bathalongtrack[i] = p.alongtrack;
    }
  } else if (s.kind == QZ_DATA_COMMENT) {
    *time_d = s.time_d;
    qz_get_date(verbose, s.time_d, time_i);
    // Bounded because insert rounds comment_len up, which can take it past the array. Text ends at
    // the first zero byte within that length and the rest is zeroed: 5 characters with length 8
    // give 5 characters and 3 zeros.
    const size_t n = static_cast<size_t>(std::clamp(s.comment_len, 0, QZSYS_STEREOPAIR_COMMENT));
    const size_t text = strnlen(s.comment, n);
    std::memcpy(comment, s.comment, text);
    std::memset(comment + text, 0, n - text);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int * /*time_i*/,
                            double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                            int /*namp*/, int /*nss*/, const char *beamflag, const double *bath, const double * /*amp*/,
                            const double *bathacrosstrack, const double *bathalongtrack, const double * /*ss*/,
                            const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/, const char *comment,
                            int *error) try {
  constexpr const char *kName = "qzsys_stereopair_insert";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  Store &s = store(store_ptr);
  s.kind = kind;
  if (carries_nav(kind)) {
    s.time_d = time_d;
    s.longitude = navlon;
    s.latitude = navlat;
    s.heading = static_cast<float>(heading);
    s.speed = static_cast<float>(speed / kMpsToKmh);
  }
  if (kind == QZ_DATA_DATA) {
    const int n = std::max(nbath, 0);
    // The count may rise only after the array can hold it. If this fails, kind and navigation are
    // already changed and num_soundings is 0.
    if (qzsys_stereopair_reserve(verbose, &s, n, error) != QZ_SUCCESS)
      return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
    s.num_soundings = n;
    for (int i = 0; i < n; i++) {
      Sounding &p = s.soundings[i];
      // Uses the sensordepth already in the store, so a new one has to go in through insert_nav
      // first. With bath 12.5 and sensordepth 2.0 the stored depth is 10.5; a later change to 3.0
      // would make extract return 13.5.
      p.depth = bath[i] - s.sensordepth;
      p.beamflag = static_cast<uint8_t>(beamflag[i]);
      p.acrosstrack = bathacrosstrack[i];
      p.alongtrack = bathalongtrack[i];
      // The caller passes no attributes, and the array may be reused from an earlier record, whose
      // values would otherwise stay beside the new soundings.
      p.attributes[0] = p.attributes[1] = p.attributes[2] = 0;
    }
  } else if (kind == QZ_DATA_COMMENT) {
    std::memset(s.comment, 0, sizeof(s.comment));
    const size_t n = comment != nullptr ? strnlen(comment, sizeof(s.comment)) : 0;
    std::memcpy(s.comment, comment, n);
    // Rounds up to a multiple of four that is greater than n: 5 characters give 4 * (6 / 4 + 1) =
    // 8 in integer division, and an empty comment gives 4.
    s.comment_len = 4 * (static_cast<int>((n + 1) / 4) + 1);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                 double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                 double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_extract_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  *time_d = s.time_d;
  if (s.kind == QZ_DATA_COMMENT) {
    // For a comment the calendar time is the stored one and is not derived from time_d. Kind and
    // time are filled in before the call ends through fail_not_survey.
    std::memcpy(time_i, s.time_i, sizeof(s.time_i));
    return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  }
  qz_get_date(verbose, s.time_d, time_i);
  if (!carries_nav(s.kind)) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *navlon = s.longitude;
  *navlat = s.latitude;
  *speed = s.speed * kMpsToKmh;
  *heading = s.heading;
  *draft = s.sensordepth;
  *roll = s.roll;
  *pitch = s.pitch;
  *heave = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int /*nmax*/, int *kind, int *n,
                                  int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                                  double *heading, double *draft, double *roll, double *pitch, double *heave,
                                  int *error) try {
  constexpr const char *kName = "qzsys_stereopair_extract_nnav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  time_d[0] = s.time_d;
  qz_get_date(verbose, s.time_d, time_i);
  // n is written only past this test, so the caller has to check the status before using it. One
  // record yields one fix, so nmax is not consulted and each array needs one place, time_i seven.
  if (!carries_nav(s.kind)) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *n = 1;
  navlon[0] = s.longitude;
  navlat[0] = s.latitude;
  speed[0] = s.speed * kMpsToKmh;
  heading[0] = s.heading;
  draft[0] = s.sensordepth;
  roll[0] = s.roll;
  pitch[0] = s.pitch;
  heave[0] = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int * /*time_i*/,
                                double time_d, double navlon, double navlat, double speed, double heading, double draft,
                                double roll, double pitch, double /*heave*/, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_insert_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  Store &s = store(store_ptr);
  // Tests the kind already in the store, so that has to be set beforehand. For other kinds the
  // arguments are dropped and the call still succeeds.
  if (carries_nav(s.kind)) {
    s.time_d = time_d;
    s.longitude = navlon;
    s.latitude = navlat;
    s.speed = static_cast<float>(speed / kMpsToKmh);
    s.heading = static_cast<float>(heading);
    s.sensordepth = draft;
    s.roll = static_cast<float>(roll);
    s.pitch = static_cast<float>(pitch);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                      double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_extract_altitude";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  // Stricter than the navigation calls: a navigation record is refused here, although extract_nav
  // reads sensordepth from it.
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *transducer_depth = s.sensordepth;
  *altitude = s.altitude;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                            double *angles_xtrk, double *angles_ltrk, double *angles_null, double *heave,
                            double *ltrk_off, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_ttimes";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const int n = soundings_held(s);
  *nbeams = n;
  *draft = s.sensordepth;
  *ssv = 0.0;
  *error = QZ_ERROR_NONE;
  for (int i = 0; i < n; i++) {
    const Sounding &p = s.soundings[i];
    // The angle conversion reports into a local code, so trouble with one sounding neither changes
    // error nor stops the loop.
    int e = QZ_ERROR_NONE;
    ttimes[i] = 0.0;
    // The depth goes in without sensordepth because the angles are taken at the camera; adding it
    // would make them too steep.
    qz_xyz_to_takeoff(verbose, p.acrosstrack, p.alongtrack, p.depth, &angles_xtrk[i], &angles_ltrk[i], &e);
    angles_null[i] = heave[i] = ltrk_off[i] = 0.0;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_stereopair_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_stereopair_copy";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  // memcpy on overlapping memory is undefined, so a store copied onto itself has to return before
  // the copying below.
  if (copy_ptr == store_ptr) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  const Store &s = store(store_ptr);
  Store &c = store(copy_ptr);
  const int n = soundings_held(s);
  // Room is made while the copy still has its own pointer and capacity, which reserve needs and
  // the block copy below overwrites.
  const int status = qzsys_stereopair_reserve(verbose, &c, n, error);
  Sounding *array = c.soundings;
  const int alloc = c.num_soundings_alloc;
  // Brings over the plain fields but also the source's array pointer and capacity. The copy's own
  // are put back at once, or both stores would free the same array. Copying 3 soundings into a
  // store with room for 10 leaves the count at 3 and the room at 10.
  std::memcpy(&c, &s, sizeof(Store));
  c.soundings = array;
  c.num_soundings_alloc = alloc;
  if (status != QZ_SUCCESS) {
    // After a failed reserve the copy has no array, so the count taken from the source has to be
    // cleared; the other copied fields stay.
    c.num_soundings = 0;
    return qz::trace::finish(verbose, kName, status, error);
  }
  c.num_soundings = n;
  // With no soundings either pointer may be null, and memcpy does not allow that even for zero
  // bytes.
  if (n > 0) std::memcpy(c.soundings, s.soundings, static_cast<size_t>(n) * sizeof(Sounding));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
