// System module of the prototype subsea lidar: every pulse of a scan is one
// bathymetry and one amplitude beam; preprocessing merges navigation,
// attitude and the platform's lever arms into the scan and its pulses.
#include "sonarcore/formats/lidar/qzsys_3datdepthlidar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/lidar/lidar_nav.hpp"
#include "sonarcore/formats/lidar/lidar_time.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using Store = qzsys_3datdepthlidar;
using Pulse = qzsys_3datdepthlidar_pulse;
using qz::lidar::FirstFailure;
using qz::lidar::interpolate;
using qz::lidar::Nav;
using qz::lidar::time_fields;
using qz::lidar::to_sensor;

// Degrees to radians, pi / 180. The pulse angles are stored in degrees, while std::sin and
// std::cos take radians.
constexpr double kDtr = 0.017453292519943295;
// Microseconds times km/h into metres, as the sensor's software has it.
constexpr double kUsecKmhToM = 2.777777e-7;

// There is no null check here, so an entry point that accepts a null store has to test the pointer
// before calling this, as preprocess and copy do.
Store &store(void *p) {
  return *static_cast<Store *>(p);
}

void trace_in(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz::trace::value(verbose, "store_ptr", store_ptr);
}

// Beams of a scan: the header's pulse count, never more than the array holds.
int pulse_count(const Store &s) {
  // A nonzero counts_per_scan wins; otherwise the two per-track counts are multiplied, so 0, 10
  // and 145 give 1450. The product is formed in 64 bits because two 16-bit counts can reach 65535
  // * 65535 = 4294836225, which an int cannot hold.
  const int64_t n =
      s.counts_per_scan != 0 ? s.counts_per_scan : int64_t{s.counts_per_forward_track} * s.counts_per_cross_track;
  // With 1450 pulses in the header and num_pulses_alloc at 1000 the result is 1000. A store
  // without pulses has num_pulses_alloc 0, so the result is 0 and loops over it never touch a null
  // array.
  return static_cast<int>(std::clamp<int64_t>(n, 0, s.num_pulses_alloc));
}

// Bounds a loop by num_pulses instead of the header's count. Calculation, navigation changes and
// printing use this one; dimensions, extract, ttimes and detects use pulse_count, so that the beam
// counts they report agree. Both stop at num_pulses_alloc.
int pulses_read(const Store &s) {
  return std::clamp(s.num_pulses, 0, s.num_pulses_alloc);
}

// The scan's time: its broken-down fields, which every scan layout carries
// (a full scan's own time_d may say otherwise).
double fields_time(int verbose, const Store &s, int time_i[7]) {
  // time_i is a result as well as a step: extract and extract_nav hand the same seven values to
  // their callers, so the array and the returned time always describe the same moment.
  time_fields(s, time_i);
  double time_d = 0.0;
  qz_get_time(verbose, time_i, &time_d);
  return time_d;
}

// Takes off or adds one turn at most: -10 becomes 350 and 363 becomes 3, while exactly 360 stays
// 360. One turn is enough here, since a heading of 0 to 360 plus the difference of two such
// headings lies between -360 and 720.
double wrap_heading(double h) {
  if (h < 0.0) h += 360.0;
  if (h > 360.0) h -= 360.0;
  return h;
}

}  // namespace

extern "C" {

// Allocates the store alone, without a pulse array. The caller owns the result and gives it back
// through deall.
int qzsys_3datdepthlidar_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_alloc";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = QZ_MALLOCD(verbose, sizeof(Store), store_ptr, error);
  if (status == QZ_SUCCESS) {
    Store &s = store(*store_ptr);
    // Zeroing makes pulse_records null and the pulse counts 0. The rest of the module relies on
    // that state: pulse_count and pulses_read give 0, deall skips the array, and copy sees that it
    // has to allocate one.
    std::memset(&s, 0, sizeof(Store));
    // A store that has not been filled from a file still carries these header values; sub_version
    // 0 stands for bare scans without record ids.
    s.file_version = 1;
    s.sub_version = 0;
    s.scan_type = 0x0101;
  }
  // Done whether or not the allocation succeeded. The descriptor is optional, so a store can be
  // made without one.
  if (sonarcore_ptr != nullptr) static_cast<qz_io_descriptor *>(sonarcore_ptr)->record_size = 0;
  return qz::trace::finish(verbose, kName, status, error);
}
// Supplies the handler that the function-level try needs. It can use error because parameters stay
// in scope there; locals of the body such as kName and status do not.
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_deall";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  int status = QZ_SUCCESS;
  // A null handle or an already empty one is not an error: nothing is freed and the call succeeds.
  if (store_ptr != nullptr && *store_ptr != nullptr) {
    Store &s = store(*store_ptr);
    // The array goes before the store, because the store holds the pointer to it; in the other
    // order that pointer would be lost and the array leaked.
    if (s.pulse_records != nullptr) status = QZ_FREED(verbose, &s.pulse_records, error);
    s.num_pulses = s.num_pulses_alloc = s.pulse_room = 0;
    status = QZ_FREED(verbose, store_ptr, error);
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                                    int *nss, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_dimensions";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  // Only a survey record has beams, so the other kinds report 0. The count comes from pulse_count,
  // the same as in extract, so arrays sized from this answer hold what extract writes. There is
  // never any sidescan.
  const Store &s = store(store_ptr);
  *kind = s.kind;
  *nbath = *namp = s.kind == QZ_DATA_DATA ? pulse_count(s) : 0;
  *nss = 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_calculatebathymetry(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_calculatebathymetry";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  Store &s = store(store_ptr);
  // Records that are not scans succeed unchanged, so callers need not test the kind first.
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  int time_i[7];
  time_fields(s, time_i);
  // The fields decide, and whatever time_d held is replaced. A caller with a new time must
  // therefore put it into the fields first, as preprocess does.
  qz_get_time(verbose, time_i, &s.time_d);
  // Metres travelled per microsecond. At 7.2 km/h, which is 2 m/s, this is about 2.0e-6, so a
  // pulse sent 500000 microseconds into the scan is moved about 1 m along track.
  const double along_per_usec = kUsecKmhToM * s.speed;
  const int n = pulses_read(s);
  for (int i = 0; i < n; i++) {
    Pulse &p = s.pulse_records[i];
    // Written so that a NaN range fails the comparison as well and ends up in the null branch
    // instead of spreading into the coordinates.
    if (static_cast<double>(p.range) > 0.001) {
      // Each run sets the flag anew, so a flag stored earlier by insert does not survive a
      // recalculation.
      p.beamflag = QZ_FLAG_NONE;
      // The pulse's own attitude is used, not the scan's. Pitch adds to the forward angle, while
      // the cross-track angle is subtracted from 90 and roll added: 30 degrees across with 2
      // degrees of roll gives beta 62.
      const float alpha = p.pitch + p.forward_track_angle;
      const double beta = 90.0 - p.cross_track_angle + p.roll;
      double theta = 0.0, phi = 0.0;
      int e = QZ_ERROR_NONE;
      qz_rollpitch_to_takeoff(verbose, alpha, beta, &theta, &phi, &e);
      // The range is split into a vertical part and a horizontal part. For 10 m at theta 30
      // degrees the depth is 8.66 m and the horizontal distance 5 m, which phi then divides
      // between across track (cosine) and along track (sine).
      const double st = std::sin(theta * kDtr);
      p.depth = p.range * std::cos(theta * kDtr);
      p.acrosstrack = p.range * st * std::cos(phi * kDtr) + p.cross_track_offset;
      // Besides the offset at the scanner, the along-track distance includes how far the platform
      // moved between the scan time and this pulse, as all pulses of a scan share one origin.
      p.alongtrack =
          p.range * st * std::sin(phi * kDtr) + p.forward_track_offset + p.pulse_time_offset * along_per_usec;
    } else {
      // Zeros replace results of an earlier run. The beam keeps its place in the array, so beam
      // numbers still match pulse numbers, and extract gives it a depth equal to its sonardepth.
      p.beamflag = QZ_FLAG_NULL;
      p.depth = p.acrosstrack = p.alongtrack = 0.0;
    }
  }
  s.bathymetry_calculated = 1;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

// Returns the first failure of the interpolation and platform calls rather
// than hiding it behind the bathymetry's success.
int qzsys_3datdepthlidar_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                                    void *preprocess_pars_ptr, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_preprocess";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  *error = QZ_ERROR_NONE;
  // platform_ptr is left out of this test because null is a valid value for it: the navigation is
  // then merged without a lever arm correction.
  if (store_ptr == nullptr || preprocess_pars_ptr == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  Store &s = store(store_ptr);
  const auto &pars = *static_cast<const qz_preprocess_pars *>(preprocess_pars_ptr);
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  // Passed to every interpolate and to_sensor call below. A failure does not stop the loop; it is
  // looked at once, after the bathymetry.
  FirstFailure ff;

  // This has to come before t is chosen and before the bathymetry runs, since calculatebathymetry
  // derives time_d from the fields again and would otherwise bring back the old time.
  if (pars.timestamp_changed != 0) {
    s.time_d = pars.time_d;
    qz::lidar::set_time_fields(verbose, s, s.time_d);
  }

  // The series are taken at the scan's time, that of its fields (a full
  // scan's own time_d may say otherwise).
  int time_i[7];
  const double t = pars.timestamp_changed != 0 ? s.time_d : fields_time(verbose, s, time_i);
  // Without a series the scan's own values enter the platform correction.
  Nav scan{s.navlon, s.navlat, s.sonardepth, s.heading, s.roll, s.pitch};
  // A double copy, because interpolate works through a pointer to double while the store keeps the
  // speed as a float.
  double speed = s.speed;
  interpolate(verbose, pars, t, scan, &speed, -1.0, ff);
  // Taken after interpolation but before the lever arms. The pulses start from this copy where a
  // series is absent; starting from the corrected scan would apply the lever arms to them twice.
  const Nav uncorrected = scan;
  if (platform_ptr != nullptr) to_sensor(verbose, platform_ptr, pars.target_sensor, scan, ff);
  s.navlon = scan.lon;
  s.navlat = scan.lat;
  s.sonardepth = scan.depth;
  s.heading = static_cast<float>(scan.heading);
  s.roll = static_cast<float>(scan.roll);
  s.pitch = static_cast<float>(scan.pitch);
  // Has to be stored before the bathymetry is calculated, which uses it for the movement between
  // pulses.
  s.speed = static_cast<float>(speed);

  const bool any_series = pars.n_nav > 0 || pars.n_sensordepth > 0 || pars.n_heading > 0 || pars.n_attitude > 0;
  const int n = pulses_read(s);
  for (int i = 0; i < n; i++) {
    Pulse &p = s.pulse_records[i];
    // Microseconds to seconds: an offset of 250000 puts the pulse 0.25 s after the scan. This is
    // set even when the rest of the loop is skipped.
    p.time_d = t + p.pulse_time_offset * 1.0e-6;
    // With neither a series nor a platform there is nothing to merge, so the pulse keeps its own
    // navigation and attitude.
    if (!any_series && platform_ptr == nullptr) continue;
    // Without a platform, a quantity that has no series keeps the pulse's own value. With one, it
    // is replaced below by the scan's value before the correction is applied.
    Nav pn{p.navlon, p.navlat, p.sonardepth, p.heading, p.roll, p.pitch};
    if (platform_ptr != nullptr) {
      // Values the series do not give come from the scan before correction.
      if (pars.n_nav <= 0) pn.lon = uncorrected.lon, pn.lat = uncorrected.lat;
      if (pars.n_sensordepth <= 0) pn.depth = uncorrected.depth;
      if (pars.n_heading <= 0) pn.heading = uncorrected.heading;
      if (pars.n_attitude <= 0) pn.roll = uncorrected.roll, pn.pitch = uncorrected.pitch;
    }
    // Interpolated at the pulse's own time, so pulses of one scan get different positions and
    // attitudes as the platform moves. Speed is not wanted here: the scan has a single one, set
    // above.
    interpolate(verbose, pars, p.time_d, pn, nullptr, -1.0, ff);
    if (platform_ptr != nullptr) to_sensor(verbose, platform_ptr, pars.target_sensor, pn, ff);
    p.navlon = pn.lon;
    p.navlat = pn.lat;
    p.sonardepth = pn.depth;
    p.heading = static_cast<float>(pn.heading);
    p.roll = static_cast<float>(pn.roll);
    p.pitch = static_cast<float>(pn.pitch);
  }

  // Last, because it reads the roll and pitch just written to each pulse and the scan's new speed.
  int status = qzsys_3datdepthlidar_calculatebathymetry(verbose, sonarcore_ptr, store_ptr, error);
  // An earlier failure takes precedence over the status of the bathymetry. The values already
  // merged stay in the store; nothing is rolled back.
  if (ff.status != QZ_SUCCESS) {
    status = ff.status;
    *error = ff.error;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                 double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                 int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                 double *bathacrosstrack, double *bathalongtrack, double * /*ss*/,
                                 double * /*ssacrosstrack*/, double * /*ssalongtrack*/, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_extract";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) {
    *time_d = fields_time(verbose, s, time_i);
    *navlon = s.navlon;
    *navlat = s.navlat;
    *speed = s.speed;
    *heading = s.heading;
    // The descriptor is optional; without it the beam widths are simply not set and the beams are
    // still extracted.
    if (sonarcore_ptr != nullptr) {
      auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
      d.beamwidth_xtrack = d.beamwidth_ltrack = 0.02;
    }
    // The caller's beam arrays need room for this many entries, which is the number dimensions
    // reports for the same store.
    const int n = pulse_count(s);
    *nbath = *namp = n;
    *nss = 0;
    for (int i = 0; i < n; i++) {
      const Pulse &p = s.pulse_records[i];
      beamflag[i] = static_cast<char>(p.beamflag);
      // The pulse's depth is measured from the scanner, so its sonardepth is added: 100 m and 12.5
      // m give 112.5 m. insert subtracts the same value on the way back.
      bath[i] = p.sonardepth + p.depth;
      amp[i] = p.amplitude;
      bathacrosstrack[i] = p.acrosstrack;
      bathalongtrack[i] = p.alongtrack;
    }
    *error = QZ_ERROR_NONE;
  } else if (s.kind == QZ_DATA_COMMENT) {
    // A comment read from a file need not end in a NUL.
    const size_t n = std::min<size_t>(std::min<size_t>(s.comment_len, QZSYS_3DATDEPTHLIDAR_COMMENT - 1),
                                      strnlen(s.comment, QZSYS_3DATDEPTHLIDAR_COMMENT));
    // n is at most 1943, so the caller's buffer may need 1944 bytes with the NUL. comment_len
    // counts the NUL too: for "abc" it is 4, and strnlen brings n down to 3.
    std::memcpy(comment, s.comment, n);
    comment[n] = '\0';
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                int /*namp*/, int /*nss*/, const char *beamflag, const double *bath, const double *amp,
                                const double *bathacrosstrack, const double *bathalongtrack, const double * /*ss*/,
                                const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/, const char *comment,
                                int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_insert";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  Store &s = store(store_ptr);
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    // The broken-down time is required because a scan's time is taken from it, not from time_d.
    if (time_i == nullptr || nbath < 0) {
      *error = QZ_ERROR_BAD_PARAMETER;
      return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
    }
    // The scan's own time leaves its fields as they are: the microseconds
    // given would drop the nanoseconds below them.
    int t[7];
    time_fields(s, t);
    // The comparison covers the seven values down to microseconds. After a change the fields are
    // read back, so that time_d is computed from what the store really holds.
    if (!std::equal(t, t + 7, time_i)) {
      qz::lidar::put_time_fields(s, time_i);
      time_fields(s, t);
    }
    qz_get_time(verbose, t, &s.time_d);
    // The differences must be taken before the scan's values are overwritten. Adding them to each
    // pulse keeps the spread of positions and headings within the scan, where copying the scan's
    // values would flatten it.
    const double dlon = navlon - s.navlon, dlat = navlat - s.navlat, dheading = heading - s.heading;
    s.navlon = navlon;
    s.navlat = navlat;
    s.heading = static_cast<float>(heading);
    s.speed = static_cast<float>(speed);
    // Beams beyond the pulse array have nowhere to go.
    const int n = std::min(nbath, s.num_pulses_alloc);
    for (int i = 0; i < n; i++) {
      Pulse &p = s.pulse_records[i];
      p.beamflag = static_cast<uint8_t>(beamflag[i]);
      p.navlon += dlon;
      p.navlat += dlat;
      // With the scan's heading changed from 350 to 355, a pulse at 358 goes to 363 and is wrapped
      // to 3.
      p.heading = static_cast<float>(wrap_heading(p.heading + dheading));
      // The reverse of extract: a depth of 112.5 with sonardepth 100 is stored as 12.5. sonardepth
      // itself is not changed by insert.
      p.depth = bath[i] - p.sonardepth;
      const double a = amp[i];
      // NaN is the one value not equal to itself and becomes 0. Clamping comes before the cast
      // because converting an out-of-range double to an integer is undefined: 40000 is stored as
      // 32767. Fractions are cut off, so 12.9 becomes 12.
      p.amplitude = a == a ? static_cast<int16_t>(std::clamp(a, -32768.0, 32767.0)) : 0;
      p.acrosstrack = bathacrosstrack[i];
      p.alongtrack = bathalongtrack[i];
    }
  } else if (kind == QZ_DATA_COMMENT) {
    s.time_d = time_d;
    // The text and its NUL stay within the field.
    const size_t n = comment != nullptr ? strnlen(comment, QZSYS_3DATDEPTHLIDAR_COMMENT - 1) : 0;
    // The whole field is cleared, so no bytes of a longer earlier comment remain behind the new
    // text, and the NUL is already in place.
    std::memset(s.comment, 0, sizeof(s.comment));
    if (n > 0) std::memcpy(s.comment, comment, n);
    // Counts the NUL: "abc" gives 4, and a null or empty comment gives 1. The largest value is
    // 1944, which fits 16 bits.
    s.comment_len = static_cast<uint16_t>(n + 1);
  } else {
    *error = QZ_ERROR_OTHER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (verbose >= 4) qzsys_3datdepthlidar_print_store(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                     double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                     double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_extract_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  // kind has been set by now, so the caller learns what the record is even though no navigation is
  // returned.
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *time_d = fields_time(verbose, s, time_i);
  *navlon = s.navlon;
  *navlat = s.navlat;
  *speed = s.speed;
  *heading = s.heading;
  *draft = s.sonardepth;
  *roll = s.roll;
  *pitch = s.pitch;
  *heave = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int * /*time_i*/,
                                    double time_d, double navlon, double navlat, double speed, double heading,
                                    double draft, double roll, double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_insert_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  Store &s = store(store_ptr);
  if (s.kind == QZ_DATA_DATA) {
    // The store has no field for heave, so it is folded into the depth: draft 5.0 with heave 0.3
    // is stored as 4.7. extract_nav then returns 4.7 as draft and 0 as heave.
    const double depth = draft - heave;
    // As in insert, the differences are taken before the assignments below, which would otherwise
    // make them zero.
    const double dlon = navlon - s.navlon, dlat = navlat - s.navlat, ddepth = depth - s.sonardepth;
    const double dheading = heading - s.heading, droll = roll - s.roll, dpitch = pitch - s.pitch;
    // A new time goes into the fields, where both extracts read it; the same
    // time leaves them, nanoseconds and all.
    int t[7];
    // An exact comparison works here because extract_nav computes its time in the same way, so a
    // time handed back unchanged compares equal. A NaN or infinite time never reaches the fields.
    if (std::isfinite(time_d) && time_d != fields_time(verbose, s, t)) qz::lidar::set_time_fields(verbose, s, time_d);
    s.time_d = time_d;
    s.navlon = navlon;
    s.navlat = navlat;
    s.speed = static_cast<float>(speed);
    s.heading = static_cast<float>(heading);
    s.roll = static_cast<float>(roll);
    s.pitch = static_cast<float>(pitch);
    s.sonardepth = depth;
    const int n = pulses_read(s);
    for (int i = 0; i < n; i++) {
      // Only navigation and attitude are shifted. The pulse's depth, acrosstrack and alongtrack
      // keep their values until calculatebathymetry runs again.
      Pulse &p = s.pulse_records[i];
      p.navlon += dlon;
      p.navlat += dlat;
      p.sonardepth += ddepth;
      p.heading = static_cast<float>(wrap_heading(p.heading + dheading));
      p.roll = static_cast<float>(p.roll + droll);
      p.pitch = static_cast<float>(p.pitch + dpitch);
    }
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                          double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_extract_altitude";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *transducer_depth = s.sonardepth;
  double best = 9999999.9;
  const int n = pulses_read(s);
  for (int i = 0; i < n; i++) {
    const Pulse &p = s.pulse_records[i];
    // Horizontal distance from the scanner. The altitude is the depth of the pulse where this is
    // smallest; on a tie the first one stays, so distances 3.0, 0.4 and 0.4 select the second
    // pulse.
    const double r = std::sqrt(p.acrosstrack * p.acrosstrack + p.alongtrack * p.alongtrack);
    if (r < best) {
      best = r;
      *altitude = p.depth;
    }
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int * /*nsvp*/,
                                     double * /*depth*/, double * /*velocity*/, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_extract_svp";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  // The store keeps no sound velocity profile. Only kind is set; the profile outputs are not
  // touched, and the status is that of fail_not_survey for this kind.
  return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int /*nsvp*/,
                                    const double * /*depth*/, const double * /*velocity*/, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_insert_svp";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  // The profile arguments are ignored and the store is left unchanged; its kind is read only to
  // choose the status.
  return qz::trace::finish(verbose, kName, qz::fail_not_survey(store(store_ptr).kind, error), error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_ttimes";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const int n = pulse_count(s);
  *nbeams = n;
  // The store holds ranges, not travel times, so the outputs are filled with zeros. The beam count
  // matches that of extract, and each array needs room for that many entries.
  for (int i = 0; i < n; i++)
    ttimes[i] = angles[i] = angles_forward[i] = angles_null[i] = heave[i] = alongtrack_offset[i] = 0.0;
  *draft = *ssv = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                 int *detects, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_detects";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const int n = pulse_count(s);
  *nbeams = n;
  // Each beam gets the same value, whatever its flag or range, so detects needs room for n
  // entries.
  std::fill(detects, detects + n, 3);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_3datdepthlidar_copy";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  *error = QZ_ERROR_NONE;
  if (store_ptr == nullptr || copy_ptr == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  // Copying a store onto itself is finished at once; the memcpy calls below require source and
  // target not to overlap.
  if (copy_ptr == store_ptr) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  const Store &s = store(store_ptr);
  Store &c = store(copy_ptr);
  // The target's own array is remembered before the structure is overwritten, so that it can be
  // used again instead of being allocated for every copy.
  qzsys_3datdepthlidar_pulse *pulses = c.pulse_records;
  int alloc = c.num_pulses_alloc;
  int room = pulses != nullptr ? std::max(c.pulse_room, alloc) : 0;
  // The larger of the two counts, since extract goes by one and the calculations by the other:
  // 1450 in the header with 1400 read copies 1450. Neither exceeds the source's num_pulses_alloc.
  const int need = std::max(pulse_count(s), pulses_read(s));
  int status = QZ_SUCCESS;
  // Memory is requested only when the target's room is too small. With room for 2000, a count of
  // 1000 and 1450 needed, the array stays and the count rises to 1450.
  if (need > 0 && (pulses == nullptr || room < need)) {
    status = QZ_REALLOCD(verbose, static_cast<size_t>(need) * sizeof(Pulse), &pulses, error);
    alloc = room = status == QZ_SUCCESS ? need : 0;
    if (status != QZ_SUCCESS) pulses = nullptr;
  } else {
    // Room from an earlier, larger header: the count still has to say so,
    // as what reads and writes the pulses stops at it.
    alloc = std::max(alloc, need);
  }
  // This also copies the source's array pointer, so the three saved values go back right after it.
  // Otherwise both stores would own one array and deall would free it twice.
  std::memcpy(&c, &s, sizeof(Store));
  c.pulse_records = pulses;
  c.num_pulses_alloc = alloc;
  c.pulse_room = room;
  // The array is null and its count 0 at this point; clearing num_pulses as well leaves a target
  // that later calls treat as a scan without pulses.
  if (status != QZ_SUCCESS) {
    c.num_pulses = 0;
    return qz::trace::finish(verbose, kName, status, error);
  }
  // Skipped at 0, when either array may be null; memcpy must not be given a null pointer even for
  // zero bytes.
  if (need > 0) std::memcpy(c.pulse_records, s.pulse_records, static_cast<size_t>(need) * sizeof(Pulse));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3datdepthlidar_print_store(int verbose, void *store_ptr, int *error) try {
  const Store &s = store(store_ptr);
  const char *first = verbose >= 2 ? "dbg2  " : "  ";
  if (verbose < 2) fprintf(stderr, "\n%sSONARCORE function <%s> called\n", first, "qzsys_3datdepthlidar_print_store");
  fprintf(stderr, "%s struct qzsys_3datdepthlidar contents:\n", first);
  // Widening to long long lets one format serve every integer field, whatever its width. Names are
  // padded to 31 characters so that the values line up.
  const auto i = [first](const char *name, long long v) { fprintf(stderr, "%s     %-31s%lld\n", first, name, v); };
  const auto f = [first](const char *name, double v) { fprintf(stderr, "%s     %-31s%f\n", first, name, v); };
  i("kind:", s.kind);
  i("file_version:", s.file_version);
  i("sub_version:", s.sub_version);
  i("scan_type:", s.scan_type);
  f("cross_track_angle_start:", s.cross_track_angle_start);
  f("cross_track_angle_end:", s.cross_track_angle_end);
  f("forward_track_angle_start:", s.forward_track_angle_start);
  f("forward_track_angle_end:", s.forward_track_angle_end);
  i("counts_per_scan:", s.counts_per_scan);
  i("counts_per_cross_track:", s.counts_per_cross_track);
  i("counts_per_forward_track:", s.counts_per_forward_track);
  i("scanner_efficiency:", s.scanner_efficiency);
  i("scans_per_file:", s.scans_per_file);
  i("scan_count:", s.scan_count);
  i("record_id:", s.record_id);
  // What was printed above is shown for each kind; from here on the output depends on the record,
  // and kinds other than scans and comments add nothing.
  if (s.kind == QZ_DATA_DATA) {
    i("current_scan:", s.current_scan);
    i("year:", s.year);
    i("month:", s.month);
    i("day:", s.day);
    i("days_since_jan_1:", s.days_since_jan_1);
    i("hour:", s.hour);
    i("minutes:", s.minutes);
    i("seconds:", s.seconds);
    i("nanoseconds:", s.nanoseconds);
    f("time_d:", s.time_d);
    f("navlon:", s.navlon);
    f("navlat:", s.navlat);
    f("sonardepth:", s.sonardepth);
    f("heading:", s.heading);
    f("roll:", s.roll);
    f("pitch:", s.pitch);
    f("speed:", s.speed);
    i("bathymetry_calculated:", s.bathymetry_calculated);
    i("num_pulses:", s.num_pulses);
    i("num_pulses_alloc:", s.num_pulses_alloc);
    for (int k = 0; k < pulses_read(s); k++) {
      const Pulse &p = s.pulse_records[k];
      fprintf(stderr, "%s------------------------------------------\n", first);
      i("pulse:", k);
      f("range:", p.range);
      i("amplitude:", p.amplitude);
      f("snr:", p.snr);
      f("cross_track_angle:", p.cross_track_angle);
      f("forward_track_angle:", p.forward_track_angle);
      f("cross_track_offset:", p.cross_track_offset);
      f("forward_track_offset:", p.forward_track_offset);
      i("pulse_time_offset:", static_cast<int32_t>(p.pulse_time_offset));
      i("saturated:", p.saturated);
      f("time_d:", p.time_d);
      i("beamflag:", p.beamflag);
      f("acrosstrack:", p.acrosstrack);
      f("alongtrack:", p.alongtrack);
      f("depth:", p.depth);
      f("navlon:", p.navlon);
      f("navlat:", p.navlat);
      f("sonardepth:", p.sonardepth);
      f("heading:", p.heading);
      f("roll:", p.roll);
      f("pitch:", p.pitch);
    }
  } else if (s.kind == QZ_DATA_COMMENT) {
    i("comment_len:", s.comment_len);
    // The precision stops the output at the end of the field, so a comment without a NUL cannot be
    // read past it. The cast is needed because the asterisk takes an int.
    fprintf(stderr, "%s     %-31s%.*s\n", first, "comment:", static_cast<int>(sizeof(s.comment)), s.comment);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
