// Record-by-record reading and writing: qz_get_all, qz_put_all,
// qz_put_comment, and the limit tests and distance shared with the binned
// readers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <mutex>
#include <vector>

#include "geo/coor_scale_internal.hpp"
#include "io/qz_trace.hpp"
#include "io/qz_access_calls.hpp"
#include "io/qz_access_internal.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace qz::access {

namespace {

int regarray_type(Group g) {
  switch (g) {
    case Group::Beams:
      return QZ_ARRAYTYPE_BATH;
    case Group::Amplitudes:
      return QZ_ARRAYTYPE_AMP;
    case Group::Pixels:
      return QZ_ARRAYTYPE_SS;
  }
  return 0;
}

int current_max(const qz_io_descriptor *d, Group g) {
  switch (g) {
    case Group::Beams:
      return d->beams_bath_max;
    case Group::Amplitudes:
      return d->beams_amp_max;
    case Group::Pixels:
      return d->pixels_ss_max;
  }
  return 0;
}

int current_alloc(const qz_io_descriptor *d, Group g) {
  switch (g) {
    case Group::Beams:
      return d->beams_bath_alloc;
    case Group::Amplitudes:
      return d->beams_amp_alloc;
    case Group::Pixels:
      return d->pixels_ss_alloc;
  }
  return 0;
}

// The maxima opening a file of `format` tells its caller (-1 each for an
// unknown format). They never change, and the registry query behind them
// fills a whole attribute record, so each format's are asked once.
void told_dimensions(int format, int (&told)[3]) {
  struct Entry {
    int format;
    int told[3];
  };
  static std::mutex mutex;
  static std::vector<Entry> known;
  const std::lock_guard<std::mutex> lock(mutex);
  for (const Entry &e : known)
    if (e.format == format) {
      std::copy(std::begin(e.told), std::end(e.told), told);
      return;
    }
  Entry e{format, {0, 0, 0}};
  int query = format, error = QZ_ERROR_NONE;
  if (qz_format_dimensions(0, &query, &e.told[0], &e.told[1], &e.told[2], &error) != QZ_SUCCESS)
    e.told[0] = e.told[1] = e.told[2] = -1;  // unknown format: trust the current maxima
  known.push_back(e);
  std::copy(std::begin(e.told), std::end(e.told), told);
}

}  // namespace

int CallerArrays::capacity(const void *array, Group group, int *hint) {
  const int max = current_max(d_, group);
  if (array == nullptr || max <= 0) return 0;
  const int type = regarray_type(group);
  const int count = d_->regarray_count;
  const auto registered_at = [&](int i) {
    return d_->regarray_pointers[i] == array && d_->regarray_types[i] == type;
  };
  int i = hint != nullptr ? *hint : 0;
  if (i < 0 || i >= count || !registered_at(i)) {
    i = 0;
    while (i < count && !registered_at(i)) i++;
    if (hint != nullptr) *hint = i;
  }
  if (i < count) {
    const int alloc = current_alloc(d_, group);
    return alloc < max ? alloc : max;
  }
  return told_capacity(group, max);
}

// Not registered: the caller sized it from what opening the file told it.
// Apart, as its lookup would cost the registered case a frame.
[[gnu::noinline]] int CallerArrays::told_capacity(Group group, int max) {
  if (!told_known_) {
    told_dimensions(d_->format, told_);
    told_known_ = true;
  }
  const int told = told_[static_cast<int>(group)];
  return (told >= 0 && told < max) ? told : max;
}

void follow_grown_arrays(int verbose, void *sonarcore_ptr, void **const (&beams)[4], void **amp,
                         void **const (&pixels)[3]) {
  qz_io_descriptor *d = descriptor(sonarcore_ptr);
  int e = QZ_ERROR_NONE;
  if (d->bath_arrays_grown) {
    for (void **p : beams) qz_update_arrayptr(verbose, sonarcore_ptr, p, &e);
    d->bath_arrays_grown = 0;
  }
  if (d->amp_arrays_grown) {
    qz_update_arrayptr(verbose, sonarcore_ptr, amp, &e);
    d->amp_arrays_grown = 0;
  }
  if (d->ss_arrays_grown) {
    for (void **p : pixels) qz_update_arrayptr(verbose, sonarcore_ptr, p, &e);
    d->ss_arrays_grown = 0;
  }
}

bool ping_arrays_ready(const qz_io_descriptor *d) {
  // A failed growth releases every ping array and leaves the allocated
  // counts at 0 while the maxima stay.
  const auto ready = [](int max, int alloc) { return max <= 0 || alloc > 0; };
  return ready(d->beams_bath_max, d->beams_bath_alloc) && ready(d->beams_amp_max, d->beams_amp_alloc) &&
         ready(d->pixels_ss_max, d->pixels_ss_alloc);
}

namespace {

// Bounds reaching past the convention's range (179/181 with longitudes read
// in -180 to 180) hold a longitude a turn east or west of them too; bounds
// within the range select as they are given.
[[gnu::noinline]] bool in_bounds_a_turn_away(const qz_io_descriptor *d, double lon) {
  const double lo = d->lonflip < 0 ? -360.0 : (d->lonflip == 0 ? -180.0 : 0.0);
  if (d->bounds[0] >= lo && d->bounds[1] <= lo + 360.0) return false;
  const auto in = [d](double x) { return x >= d->bounds[0] && x <= d->bounds[1]; };
  return in(lon + 360.0) || in(lon - 360.0);
}

}  // namespace

// The body of bounds_or_window_error, inlined into qz_get_all's record path.
[[gnu::always_inline]] inline int bounds_or_window(const qz_io_descriptor *d, double lon, double lat, double time_d) {
  if (((lon < d->bounds[0] || lon > d->bounds[1]) && !in_bounds_a_turn_away(d, lon)) || lat < d->bounds[2] ||
      lat > d->bounds[3])
    return QZ_ERROR_OUT_BOUNDS;
  if (time_valid(time_d)) {
    if (d->etime_d > d->btime_d && (time_d > d->etime_d || time_d < d->btime_d)) return QZ_ERROR_OUT_TIME;
    if (d->etime_d < d->btime_d && time_d > d->etime_d && time_d < d->btime_d) return QZ_ERROR_OUT_TIME;
  }
  return QZ_ERROR_NONE;
}

int bounds_or_window_error(const qz_io_descriptor *d, double lon, double lat, double time_d) {
  return bounds_or_window(d, lon, lat, time_d);
}

namespace {

// A longitude and a latitude value side by side: the two series, and the
// two legs of a distance, are worked as one pair, each lane through the same
// operations in the same order as alone.
using LonLat = double __attribute__((vector_size(16)));

// Metres in a degree of longitude and of latitude as a series in d, the
// distance of the latitude (in radians) from the nearest multiple r0 of 2^-7:
// the coefficients are the scale's derivatives at r0, worked out when r0
// changes (consecutive records lie close together). Within a few units in the
// last place of the cosine-based scale and a function of the latitude alone,
// but a much shorter chain than a cosine, two divisions and a polynomial: the
// next record waits behind it. Beyond 89 degrees, where the longitude scale
// runs to 0, the cosine-based scale itself. Per thread; initial-exec, as the
// general model costs a call per record.
struct ScaleSeries {
  double k = std::numeric_limits<double>::quiet_NaN();  // r0 x 2^7
  double r0 = 0.0;
  LonLat c[6] = {};  // coefficients of d^0 .. d^5, of longitude and of latitude
};
thread_local ScaleSeries scale_series __attribute__((tls_model("initial-exec")));

// Out of line: its arrays and the registers it needs would cost every
// record's distance a frame, and the latitude seldom leaves its step.
[[gnu::noinline]] void expand_scale(double r0, ScaleSeries *series) {
  // cos(m r0) and sin(m r0), m = 0 .. 6, by angle addition.
  double cm[7], sm[7];
  cm[0] = 1.0;
  sm[0] = 0.0;
  cm[1] = std::cos(r0);
  sm[1] = std::sin(r0);
  for (int m = 2; m <= 6; m++) {
    cm[m] = cm[m - 1] * cm[1] - sm[m - 1] * sm[1];
    sm[m] = sm[m - 1] * cm[1] + cm[m - 1] * sm[1];
  }
  // The n-th derivative of cos(m r) is m^n cos(m r + n pi / 2).
  const auto derivative = [&](int m, int n) {
    const double turn[4] = {cm[m], -sm[m], -cm[m], sm[m]};
    return std::pow(static_cast<double>(m), n) * turn[n % 4];
  };
  double factorial = 1.0;
  for (int n = 0; n < 6; n++) {
    if (n > 0) factorial *= n;
    const double lon = (111412.84 * derivative(1, n) - 93.5 * derivative(3, n) + 0.118 * derivative(5, n)) / factorial;
    const double lat = ((n == 0 ? 111132.92 : 0.0) - 559.82 * derivative(2, n) + 1.175 * derivative(4, n) +
                        0.0023 * derivative(6, n)) /
                       factorial;
    series->c[n] = LonLat{lon, lat};
  }
}

// Metres in a degree at `lat` by the cosine-based scale, for records beyond
// 89 degrees.
LonLat metres_in_degree_polar(double lat) {
  constexpr double kDegToRad = 0.017453292519943295;
  double lon_m = 0.0, lat_m = 0.0;
  qz::geo::metres_in_degree(std::cos(lat * kDegToRad), &lon_m, &lat_m);
  return LonLat{lon_m, lat_m};
}

// Metres in a degree of longitude and of latitude at `lat`, |lat| <= 89.
[[gnu::always_inline]] inline LonLat metres_in_degree_at(double lat) {
  constexpr double kDegToRad = 0.017453292519943295;
  const double r = lat * kDegToRad;
  constexpr double kRound = 0x1.8p52;  // adding it rounds to a whole number
  const double k = (r * 0x1p7 + kRound) - kRound;
  ScaleSeries &s = scale_series;
  if (k != s.k) {
    expand_scale(k * 0x1p-7, &s);
    s.k = k;
    s.r0 = k * 0x1p-7;
  }
  // From the kept r0, which equals k x 2^-7 here: d need not wait for k's
  // rounding, only the (predicted) test does.
  const double d1 = r - s.r0;
  const LonLat d = {d1, d1};
  const LonLat d2 = d * d;
  const LonLat *c = s.c;
  const LonLat m = (c[0] + c[1] * d) + d2 * ((c[2] + c[3] * d) + d2 * (c[4] + c[5] * d));
  return LonLat{std::fabs(m[0]), std::fabs(m[1])};
}

// The exported call only for its trace; the distance is worked out the same
// way at every verbosity. Apart, so that its locals cost the usual call no frame.
[[gnu::noinline, gnu::cold]] void trace_scale(int verbose, double lat) {
  double mtodeglon = 0.0, mtodeglat = 0.0;
  qz_coor_scale(verbose, lat, &mtodeglon, &mtodeglat);
}

// The distance of `moved` (degrees) in km, from the metres in a degree.
[[gnu::always_inline]] inline double km_of(LonLat moved, LonLat metres_in_degree) {
  const LonLat metres = moved * metres_in_degree;
  const LonLat squares = metres * metres;
  return 0.001 * std::sqrt(squares[0] + squares[1]);
}

// distance_from() at a latitude beyond 89 degrees, beyond the poles or NaN.
// Apart: one test sends these few records here.
[[gnu::noinline, gnu::cold]] double km_near_pole(int verbose, LonLat moved, double lat) {
  if (!(std::fabs(lat) <= 90.0)) return 0.0;  // no scale beyond the poles
  if (verbose >= 2) trace_scale(verbose, lat);
  return km_of(moved, metres_in_degree_polar(lat));
}

}  // namespace

// The body of distance_km, inlined into qz_get_all's record path.
[[gnu::always_inline]] inline double distance_from(int verbose, double lon, double lat, double ref_time_d,
                                                   double ref_lon, double ref_lat) {
  if (ref_time_d <= 0.0) return 0.0;
  LonLat moved = LonLat{lon, lat} - LonLat{ref_lon, ref_lat};
  // Across the date line (or 0 in 0 to 360) the short way round.
  moved[0] = qz::geo::short_way(moved[0]);
  // Not moved: 0 whatever the scale (any scale of a latitude is positive,
  // infinite at most). A NaN or infinite position gives NaN differences.
  if (moved[0] == 0.0 && moved[1] == 0.0 && verbose < 2) return 0.0;
  if (!(std::fabs(lat) <= 89.0)) return km_near_pole(verbose, moved, lat);
  if (verbose >= 2) trace_scale(verbose, lat);
  return km_of(moved, metres_in_degree_at(lat));
}

double distance_km(int verbose, double lon, double lat, double ref_time_d, double ref_lon, double ref_lat) {
  return distance_from(verbose, lon, lat, ref_time_d, ref_lon, ref_lat);
}

}  // namespace qz::access

namespace {

using namespace qz::access;

// What qz_get_all does with each record kind: one bit a kind in each mask
// (every kind named here is below 64), tested without a table address.
constexpr std::uint64_t kind_mask(std::initializer_list<int> kinds) {
  std::uint64_t m = 0;
  for (int k : kinds) m |= std::uint64_t{1} << k;
  return m;
}
constexpr std::uint64_t kExtracted = kind_mask({1, 2, 12, 29, 30, 31, 35, 36, 37, 38, 39, 46});
constexpr std::uint64_t kSurvey = kind_mask({1, 4, 35, 36, 37, 38, 39, 46});
constexpr std::uint64_t kNav = kind_mask({12, 29, 30, 31});

bool kind_in(std::uint64_t mask, int k) {
  return static_cast<unsigned>(k) < 64 && ((mask >> k) & 1) != 0;
}

template <typename T>
void fill(T *array, int n, T value) {
  for (int i = 0; i < n; i++) array[i] = value;
}

// Sets entries [first, end) of an array of `size`-byte entries to bytes
// `byte`; a negative first counts as 0. Those below `stored_to` are stored
// outright; the rest mostly hold that already, from the last clear, but the
// caller may have written there since, so they are checked, not trusted.
void clear_after(void *array, std::size_t size, int first, int end, unsigned char byte, int stored_to) {
  if (array == nullptr) return;
  first = std::max(first, 0);
  if (first >= end) return;
  const int checked_from = std::clamp(stored_to, first, end);
  qz::fill_bytes_checked(static_cast<unsigned char *>(array) + size * static_cast<std::size_t>(first), byte,
                         size * static_cast<std::size_t>(end - first),
                         size * static_cast<std::size_t>(checked_from - first));
}

// The caller's eight output arrays, in the order of `kOutputGroups`.
struct Outputs {
  char *beamflag;
  double *arrays[7];  // bath, across, along, amp, ss, ss across, ss along
};
constexpr Group kOutputGroups[8] = {Group::Beams,      Group::Beams,  Group::Beams,  Group::Beams,
                                    Group::Amplitudes, Group::Pixels, Group::Pixels, Group::Pixels};
constexpr int kLeave = std::numeric_limits<int>::max();  // an array not to clear

// Callers pass the same registered arrays record after record: where each
// was found last time is tried first, instead of a scan of the whole list.
thread_local std::array<int, 8> registered_hints __attribute__((tls_model("initial-exec")));

// Where each output array's last clear started (kLeave: the record filled
// it whole): below it that record most likely left its values, a ping's
// beams before a navigation record, which are stored without a look. Only a
// guess (per thread, whatever the file or arrays): the rest is checked.
thread_local std::array<int, 8> last_cleared_from __attribute__((tls_model("initial-exec")));

// Clears each output array from entry from[i] on (beam flags to null, the rest
// to 0), only as far as the caller's arrays are known to reach. Out of line:
// few records leave anything to clear.
[[gnu::noinline]] void clear_from(const qz_io_descriptor *d, const Outputs &o, const std::array<int, 8> &from) {
  CallerArrays caller(d);
  std::array<int, 8> &hints = registered_hints;
  std::array<int, 8> &stored_to = last_cleared_from;
  if (from[0] != kLeave)
    clear_after(o.beamflag, 1, from[0], caller.capacity(o.beamflag, Group::Beams, &hints[0]), QZ_FLAG_NULL,
                stored_to[0]);
  // To +0.0, whose bytes are all zero (those of -0.0 are not).
  for (int i = 1; i < 8; i++)
    if (from[i] != kLeave)
      clear_after(o.arrays[i - 1], sizeof(double), from[i],
                  caller.capacity(o.arrays[i - 1], kOutputGroups[i], &hints[i]), 0, stored_to[i]);
  stored_to = from;
}

// Outputs that a format's extract leaves alone below its counts: an HS-10
// beam of depth 0, the along-track distances of DSL pings, the across- and
// along-track distances of JSF records. They are cleared before the extract
// so that they do not keep an earlier record's values; elsewhere only what
// lies past the counts is cleared, the same for an extract that writes every
// entry below them. Entry i of the answer is 0 for an array cleared first;
// null for a format that needs no such clear.
const std::array<int, 8> *cleared_before_extract(int format) {
  constexpr int L = kLeave;
  static constexpr std::array<int, 8> kHs10 = {0, 0, 0, L, L, L, L, L};
  static constexpr std::array<int, 8> kDsl = {L, L, L, 0, L, L, L, 0};
  static constexpr std::array<int, 8> kJsf = {L, L, 0, 0, L, L, L, L};
  // By format id from the first of them: one test and a load.
  constexpr int kFirst = QZF_DSL120PF;
  static_assert(QZF_DSL120PF <= QZF_HS10JAMS && QZF_HS10JAMS - kFirst < 64);
  static constexpr auto kByFormat = [] {
    std::array<const std::array<int, 8> *, 64> t{};
    t[QZF_HS10JAMS - kFirst] = &kHs10;
    t[QZF_DSL120PF - kFirst] = t[QZF_DSL120SF - kFirst] = &kDsl;
    t[QZF_EDGJSTAR - kFirst] = t[QZF_EDGJSTR2 - kFirst] = &kJsf;
    return t;
  }();
  const auto offset = static_cast<unsigned>(format - kFirst);
  return offset < kByFormat.size() ? kByFormat[offset] : nullptr;
}

// Distance from the family's reference and, when the record gave none, speed.
// Inline: a call and its frame would cost as much as the distance's series.
[[gnu::always_inline]] inline void measure(int verbose, double time_d, double lon, double lat, double ref_time_d,
                                           double ref_lon, double ref_lat, double *speed, double *distance) {
  if (ref_time_d <= 0.0) {  // no reference yet: no distance, and no speed from one
    *distance = 0.0;
    if (*speed < 0.0) *speed = 0.0;
    return;
  }
  if (*speed > 0.0) {  // the record's own speed stays
    *distance = distance_from(verbose, lon, lat, ref_time_d, ref_lon, ref_lat);
    return;
  }
  const double hours = (time_d - ref_time_d) * 0.000277778;
  *distance = distance_from(verbose, lon, lat, ref_time_d, ref_lon, ref_lat);
  // Times the inverse of the hours (not where that would overflow): the
  // division needs no distance, so it runs beside the distance's chain.
  *speed = hours > 1e-300 ? *distance * (1.0 / hours) : (hours > 0.0 ? *distance / hours : 0.0);
}

// Counts a record read or written by its kind.
[[gnu::always_inline]] inline void count_record(qz_io_descriptor *d, int k) {
  if (k == QZ_DATA_DATA)
    d->ping_count++;
  else if (k == QZ_DATA_NAV)
    d->nav_count++;
  else if (k == QZ_DATA_COMMENT)
    d->comment_count++;
}

// Makes the record the reference its family measures the next one from.
[[gnu::always_inline]] inline void refer_pings(qz_io_descriptor *d, double time_d, double lon, double lat) {
  d->old_time_d = time_d;
  d->old_lon = lon;
  d->old_lat = lat;
}
[[gnu::always_inline]] inline void refer_fixes(qz_io_descriptor *d, double time_d, double lon, double lat) {
  d->nav_old_time_d = time_d;
  d->nav_old_lon = lon;
  d->nav_old_lat = lat;
}

// What follows a record of kind `k` that the slots gave with `status`: the
// counts, distance and speed, the limit tests, the error notice and the
// references for the next record. Returns the record's status. `e` is what
// *error holds on the way in: a local is not read again after each store to
// the descriptor.
[[gnu::always_inline]] inline int settle(int verbose, void *sonarcore_ptr, qz_io_descriptor *d, const int k, int status,
                                         const double *time_d, double *navlon, double *navlat, double *speed,
                                         double *distance, double *altitude, double *sonardepth, int *error, int e) {
  if (status == QZ_SUCCESS) {
    count_record(d, k);
    if ((k == QZ_DATA_DATA || k == QZ_DATA_CALIBRATE || k == QZ_DATA_NAV) && d->ping_count == 1)
      refer_pings(d, *time_d, *navlon, *navlat);
    if (k == QZ_DATA_NAV && d->nav_count == 1) refer_fixes(d, *time_d, *navlon, *navlat);
    if (kind_in(kSurvey | kNav, k)) {
      // Survey records measure from the last ping, navigation from the last fix.
      const bool survey = kind_in(kSurvey, k);
      measure(verbose, *time_d, *navlon, *navlat, survey ? d->old_time_d : d->nav_old_time_d,
              survey ? d->old_lon : d->nav_old_lon, survey ? d->old_lat : d->nav_old_lat, speed, distance);
    } else {
      *navlon = *navlat = *distance = *altitude = *sonardepth = *speed = 0.0;
    }
  } else {
    *navlon = *navlat = *distance = *altitude = *sonardepth = *speed = 0.0;
  }

  if (status == QZ_SUCCESS && (k == QZ_DATA_DATA || k == QZ_DATA_CALIBRATE || k == QZ_DATA_NAV)) {
    int test = bounds_or_window(d, *navlon, *navlat, *time_d);
    if (test == QZ_ERROR_NONE && time_valid(*time_d) && d->ping_count > 1 &&
        *time_d - d->old_time_d > d->timegap * 60.0)
      test = QZ_ERROR_TIME_GAP;
    if (test == QZ_ERROR_NONE || test == QZ_ERROR_TIME_GAP) {
      // The speed is never negative here, so a limit of 0 or less (the
      // usual one) passes every record without waiting for the speed.
      const bool counted = (k == QZ_DATA_NAV) ? d->nav_count > 1 : d->ping_count > 1;
      if (counted && d->speedmin > 0.0 && time_valid(*time_d) && *speed < d->speedmin) test = QZ_ERROR_SPEED_TOO_SMALL;
    }
    if (test != QZ_ERROR_NONE) {
      *error = e = test;
      status = QZ_FAILURE;
    }
  }

  if (e <= 0 && e >= QZ_ERROR_SPEED_TOO_SMALL) {
    if (k == QZ_DATA_DATA || k == QZ_DATA_CALIBRATE)
      refer_pings(d, *time_d, *navlon, *navlat);
    else if (k == QZ_DATA_NAV)
      refer_fixes(d, *time_d, *navlon, *navlat);
  }

  // Last: the record's values need not be kept across the call.
  if (e < 0) qz_notice_log_error(verbose, sonarcore_ptr, e);
  return status;
}

// The body of qz_get_all between its trace blocks. It is inlined twice: into
// qz_get_all behind verbose < 2, where every trace test folds away and the
// driver slots are called directly, and into the traced calls' copy apart.
[[gnu::always_inline]] inline int get_all(int verbose, void *sonarcore_ptr, qz_io_descriptor *d, void **store_ptr,
                                          int *kind, int time_i[7], double *time_d, double *navlon, double *navlat,
                                          double *speed, double *heading, double *distance, double *altitude,
                                          double *sonardepth, int *nbath, int *namp, int *nss, char *beamflag,
                                          double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                                          double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment,
                                          int *error) {
  *store_ptr = d->own_store;
  *error = QZ_ERROR_NONE;
  if (!ping_arrays_ready(d)) {
    // A failed growth released the registered arrays the caller would pass.
    *error = QZ_ERROR_NO_MEMORY;
    *kind = QZ_DATA_NONE;
    return QZ_FAILURE;
  }

  // The access calls are made directly, each still inside the guard its
  // exported form has, so a failure inside one ends as it did there.
  // Arrays set at open to hold any record of the format cannot be too small
  // here: they only grow, or are all released, which the test above caught.
  // The counts are still asked when traced, for the trace.
  int status = QZ_FAILURE;
  try {
    status = qz::access::read_ping(verbose, sonarcore_ptr, d->own_store, kind, error, verbose < 2);
  } catch (...) {
    status = qz::entry_failed("qz_read_ping", error);
  }

  const int read_kind = status == QZ_SUCCESS ? *kind : QZ_DATA_NONE;
  if (read_kind == QZ_DATA_DATA && (d->bath_arrays_grown || d->amp_arrays_grown || d->ss_arrays_grown)) {
    // Registered arrays may have moved with this ping: follow them. Through
    // copies, so that the caller's pointers need no place in memory (and a
    // copy on every call) for this rare case.
    void *beams[4] = {beamflag, bath, bathacrosstrack, bathalongtrack};
    void *pixels[3] = {ss, ssacrosstrack, ssalongtrack};
    void *amps = amp;
    follow_grown_arrays(verbose, sonarcore_ptr, {&beams[0], &beams[1], &beams[2], &beams[3]}, &amps,
                        {&pixels[0], &pixels[1], &pixels[2]});
    beamflag = static_cast<char *>(beams[0]);
    bath = static_cast<double *>(beams[1]);
    bathacrosstrack = static_cast<double *>(beams[2]);
    bathalongtrack = static_cast<double *>(beams[3]);
    amp = static_cast<double *>(amps);
    ss = static_cast<double *>(pixels[0]);
    ssacrosstrack = static_cast<double *>(pixels[1]);
    ssalongtrack = static_cast<double *>(pixels[2]);
  }

  // The survey ping, the usual record, told at one test.
  if (status == QZ_SUCCESS && (read_kind == QZ_DATA_DATA || kind_in(kExtracted, read_kind))) {
    *kind = QZ_DATA_NONE;
    fill(time_i, 7, 0);
    *time_d = *navlon = *navlat = *speed = *heading = 0.0;
    *nbath = *namp = *nss = 0;
    if (comment != nullptr) comment[0] = '\0';
    // Made only for the clears, which few records need.
    const auto outputs = [&] {
      return Outputs{beamflag, {bath, bathacrosstrack, bathalongtrack, amp, ss, ssacrosstrack, ssalongtrack}};
    };
    if (const std::array<int, 8> *first = cleared_before_extract(d->format)) clear_from(d, outputs(), *first);

    try {
      status = qz::access::extract(verbose, sonarcore_ptr, d->own_store, kind, time_i, time_d, navlon, navlat, speed,
                                   heading, nbath, namp, nss, beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss,
                                   ssacrosstrack, ssalongtrack, comment, error);
    } catch (...) {
      status = qz::entry_failed("qz_extract", error);
    }

    // The record filled the first nbath, namp and nss entries. No capacity
    // reaches past the group's maximum, so a record that filled every group
    // up to it (most do) leaves nothing to clear and costs no lookup.
    const int filled_bath = status == QZ_SUCCESS ? *nbath : 0;
    const int filled_amp = status == QZ_SUCCESS ? *namp : 0;
    const int filled_ss = status == QZ_SUCCESS ? *nss : 0;
    if (filled_bath < d->beams_bath_max || filled_amp < d->beams_amp_max || filled_ss < d->pixels_ss_max) {
      const int b = filled_bath < d->beams_bath_max ? filled_bath : kLeave;
      const int a = filled_amp < d->beams_amp_max ? filled_amp : kLeave;
      const int p = filled_ss < d->pixels_ss_max ? filled_ss : kLeave;
      clear_from(d, outputs(), {b, b, b, b, a, p, p, p});
    }
    // The kind the extract gave stays: the slots below write their own. A
    // survey ping, the usual record, is told at one test.
    const int extracted = *kind;
    if (status == QZ_SUCCESS && (extracted == QZ_DATA_DATA || kind_in(kSurvey, extracted))) {
      int akind = 0;
      try {
        status =
            qz::access::extract_altitude(verbose, sonarcore_ptr, d->own_store, &akind, sonardepth, altitude, error);
      } catch (...) {
        status = qz::entry_failed("qz_extract_altitude", error);
      }
      // The survey ping goes on to its own copy of what follows, without
      // asking its kind again.
      if (status == QZ_SUCCESS && extracted == QZ_DATA_DATA)
        return settle(verbose, sonarcore_ptr, d, QZ_DATA_DATA, QZ_SUCCESS, time_d, navlon, navlat, speed, distance,
                      altitude, sonardepth, error, *error);
    }
    if (status == QZ_SUCCESS && kind_in(kNav, extracted)) {
      int nkind = 0;
      double roll = 0.0, pitch = 0.0, heave = 0.0;
      status = qz_extract_nav(verbose, sonarcore_ptr, d->own_store, &nkind, time_i, time_d, navlon, navlat, speed,
                              heading, sonardepth, &roll, &pitch, &heave, error);
    }
  }

  // Settled: in a local it needs no reload after each store to the descriptor.
  const int k = *kind;
  return settle(verbose, sonarcore_ptr, d, k, status, time_d, navlon, navlat, speed, distance, altitude, sonardepth,
                error, *error);
}

// The traced calls' copy, apart: its trace state would cost the usual
// call registers and stack.
[[gnu::noinline, gnu::cold]] int get_all_traced(int verbose, void *sonarcore_ptr, qz_io_descriptor *d, void **store_ptr,
                                                int *kind, int time_i[7], double *time_d, double *navlon,
                                                double *navlat, double *speed, double *heading, double *distance,
                                                double *altitude, double *sonardepth, int *nbath, int *namp, int *nss,
                                                char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                                                double *bathalongtrack, double *ss, double *ssacrosstrack,
                                                double *ssalongtrack, char *comment, int *error) {
  return get_all(verbose, sonarcore_ptr, d, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, distance,
                 altitude, sonardepth, nbath, namp, nss, beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss,
                 ssacrosstrack, ssalongtrack, comment, error);
}

}  // namespace

extern "C" {

int qz_get_all(int verbose, void *sonarcore_ptr, void **store_ptr, int *kind, int time_i[7], double *time_d,
               double *navlon, double *navlat, double *speed, double *heading, double *distance, double *altitude,
               double *sonardepth, int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
               double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
               char *comment, int *error) try {
  qz::trace::called(verbose, "qz_get_all");
  qz::maybe_throw_for_test("qz_get_all");
  qz_io_descriptor *d = descriptor(sonarcore_ptr);
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    *kind = QZ_DATA_NONE;
    return QZ_FAILURE;
  }
  const int status =
      verbose < 2 ? get_all(verbose, sonarcore_ptr, d, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading,
                            distance, altitude, sonardepth, nbath, namp, nss, beamflag, bath, amp, bathacrosstrack,
                            bathalongtrack, ss, ssacrosstrack, ssalongtrack, comment, error)
                  : get_all_traced(verbose, sonarcore_ptr, d, store_ptr, kind, time_i, time_d, navlon, navlat, speed,
                                   heading, distance, altitude, sonardepth, nbath, namp, nss, beamflag, bath, amp,
                                   bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack, comment, error);
  qz::trace::completed(verbose, "qz_get_all");
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_put_all(int verbose, void *sonarcore_ptr, void *store_ptr, int usevalues, int kind, const int time_i[7],
               double time_d, double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
               const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
               const double *bathalongtrack, const double *ss, const double *ssacrosstrack, const double *ssalongtrack,
               const char *comment, int *error) try {
  qz::trace::called(verbose, "qz_put_all");
  qz_io_descriptor *d = descriptor(sonarcore_ptr);
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return QZ_FAILURE;
  }
  int insert_status = QZ_SUCCESS;
  int insert_error = QZ_ERROR_NONE;
  if (usevalues != 0)
    insert_status = qz_insert(verbose, sonarcore_ptr, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading,
                              nbath, namp, nss, beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss, ssacrosstrack,
                              ssalongtrack, comment, &insert_error);
  const int write_status = qz_write_ping(verbose, sonarcore_ptr, store_ptr, error);
  // A failed insertion is not hidden behind a successful write.
  if (insert_status != QZ_SUCCESS && write_status == QZ_SUCCESS) *error = insert_error;
  const int status = (insert_status == QZ_SUCCESS && write_status == QZ_SUCCESS) ? QZ_SUCCESS : QZ_FAILURE;
  if (status == QZ_SUCCESS) count_record(d, kind);
  qz::trace::completed(verbose, "qz_put_all");
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_put_comment(int verbose, void *sonarcore_ptr, const char *comment, int *error) try {
  qz::trace::called(verbose, "qz_put_comment");
  qz_io_descriptor *d = descriptor(sonarcore_ptr);
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return QZ_FAILURE;
  }
  const int time_i[7] = {0, 0, 0, 0, 0, 0, 0};
  int insert_error = QZ_ERROR_NONE;
  const int insert_status =
      qz_insert(verbose, sonarcore_ptr, d->own_store, QZ_DATA_COMMENT, time_i, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0,
                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, comment, &insert_error);
  // Without the comment in it the own store still holds the last record
  // read; writing it would repeat that record in the output.
  int status = QZ_FAILURE;
  if (insert_status == QZ_SUCCESS)
    status = qz_write_ping(verbose, sonarcore_ptr, d->own_store, error);
  else
    *error = insert_error;
  qz::trace::completed(verbose, "qz_put_comment");
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
