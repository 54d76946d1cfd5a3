// Interpolation lists of asynchronous navigation, attitude, heading, sensor
// depth and altitude held by the I/O descriptor.
#include "sonarcore/qz_navint.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "geo/coor_scale_internal.hpp"
#include "io/qz_guard.hpp"
#include "io/qz_kept.hpp"
#include "geo/navint_internal.hpp"
#include "io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr int kMax = QZ_ASYNCH_SAVE_MAX;
constexpr int kFirstCapacity = 256;  // entries a list's first block holds
constexpr const char *kSource = "navint";
constexpr double kDegToRad = 0.017453292519943295;
constexpr int kSpeedWindow = 50;  // fixes on either side used to estimate speed
constexpr double kImpossibleSpeed = 1000.0;  // km/h: no survey platform moves faster

// One list: its count, the entries its columns hold, and the descriptor's
// column pointers, time first. The columns share one block, time column at
// its start, made with the first entry and doubled as entries come.
//
// A full list slides. Moving every column down by a ping's few entries
// would copy the whole list each time, so the first slide moves it into a
// block whose columns are twice the list's length, and later slides move
// the column pointers forward instead; only when a column's end is reached
// are the entries moved back to its start. While sliding, `capacity` is the
// room from the pointers to the columns' ends, always above kMax, which is
// how the block's start is found again.
template <std::size_t N>
struct List {
  static constexpr int kStride = 2 * kMax;  // a sliding block's column length

  int &count;
  int &capacity;
  std::array<double **, N> cols;

  int size() const { return std::clamp(count, 0, std::max(capacity, 0)); }
  const double *time() const { return *cols[0]; }
  double *col(std::size_t c) const { return *cols[c]; }
  bool sliding() const { return capacity > kMax; }
  double *block() const { return sliding() ? *cols[0] - (kStride - capacity) : *cols[0]; }

  // Makes room for n entries (at most kMax); false when memory ran out,
  // which leaves the list as it was.
  bool reserve(int n) {
    if (n <= capacity) return true;
    int grown = std::max(capacity, kFirstCapacity);
    while (grown < n) grown *= 2;
    grown = std::min(grown, kMax);
    double *fresh = make_block(grown);
    if (fresh == nullptr) return false;
    move_to(fresh, grown, 0, size());
    capacity = grown;
    return true;
  }

  // Drops the oldest `drop` entries.
  void drop_oldest(int drop) {
    const int n = size();
    drop = std::min(drop, n);
    if (!sliding()) {
      if (double *fresh = make_block(kStride)) {
        move_to(fresh, kStride, drop, n - drop);
        capacity = kStride;
        return;
      }
      // No memory for the sliding block: the entries move down instead.
      for (std::size_t c = 0; c < N; ++c)
        std::memmove(col(c), col(c) + drop, static_cast<std::size_t>(n - drop) * sizeof(double));
      count = n - drop;
      return;
    }
    if (capacity - drop > kMax) {
      for (double **c : cols) *c += drop;
      capacity -= drop;
    } else {
      double *start = block();
      for (std::size_t c = 0; c < N; ++c) {
        double *to = start + c * static_cast<std::size_t>(kStride);
        std::memmove(to, col(c) + drop, static_cast<std::size_t>(n - drop) * sizeof(double));
        *cols[c] = to;
      }
      capacity = kStride;
    }
    count = n - drop;
  }

  // Appends one entry when it is newer than the last; a full list slides.
  // An entry older than the last by more than `restart_after` seconds
  // (when positive) starts the list afresh: the clock was reset or two
  // recordings were joined, and the old entries say nothing about the new.
  bool add(const std::array<double, N> &v, double restart_after) {
    int n = count = size();
    if (!std::isfinite(v[0])) return true;
    if (n > 0 && restart_after > 0.0 && col(0)[n - 1] - v[0] > restart_after) n = count = 0;
    if (n > 0 && !(v[0] > col(0)[n - 1])) return true;
    if (n >= kMax) drop_oldest(n - kMax + 1);
    if (!reserve(count + 1)) return false;
    for (std::size_t c = 0; c < N; ++c) col(c)[count] = v[c];
    ++count;
    return true;
  }

  // Appends a batch in the order given. A batch longer than the list keeps
  // only its newest entries.
  bool add_batch(int nsamples, const std::array<const double *, N> &src) {
    if (nsamples <= 0) return true;
    int first = 0;
    if (nsamples > kMax) {
      first = nsamples - kMax;
      nsamples = kMax;
    }
    const int n = count = size();
    if (n + nsamples > kMax) drop_oldest(n + nsamples - kMax);
    if (!reserve(count + nsamples)) return false;
    for (std::size_t c = 0; c < N; ++c)
      std::memcpy(col(c) + count, src[c] + first, static_cast<std::size_t>(nsamples) * sizeof(double));
    count += nsamples;
    return true;
  }

  // Releases the columns; the list is empty and holds nothing after.
  void release() {
    if (*cols[0] != nullptr) free_block(block());
    for (double **c : cols) *c = nullptr;
    count = capacity = 0;
  }

 private:
  static double *make_block(int stride) {
    void *block = nullptr;
    int e = QZ_ERROR_NONE;
    if (qz_mallocd(0, kSource, __LINE__, sizeof(double) * N * static_cast<std::size_t>(stride), &block, &e) !=
        QZ_SUCCESS)
      return nullptr;
    return static_cast<double *>(block);
  }

  // Moves entries [from, from + n) into a new block of columns of `stride`
  // entries and frees the old one.
  void move_to(double *fresh, int stride, int from, int n) {
    double *old = *cols[0] != nullptr ? block() : nullptr;
    for (std::size_t c = 0; c < N; ++c) {
      double *to = fresh + c * static_cast<std::size_t>(stride);
      if (n > 0) std::memcpy(to, *cols[c] + from, static_cast<std::size_t>(n) * sizeof(double));
      *cols[c] = to;
    }
    free_block(old);
    count = n;
  }

  static void free_block(void *block) {
    if (block == nullptr) return;
    int e = QZ_ERROR_NONE;
    qz_freed(0, kSource, __LINE__, &block, &e);
  }
};

qz_io_descriptor *descriptor(void *ptr) {
  return static_cast<qz_io_descriptor *>(ptr);
}

// The descriptor's time gap in seconds; 0 (no limit) when none is set.
double gap_seconds(const qz_io_descriptor *d) {
  return std::isfinite(d->timegap) && d->timegap > 0.0 ? d->timegap * 60.0 : 0.0;
}

List<3> nav_list(qz_io_descriptor *d) {
  return {d->nfix, d->fix_alloc, {&d->fix_time_d, &d->fix_lon, &d->fix_lat}};
}
List<4> att_list(qz_io_descriptor *d) {
  return {d->nattitude,
          d->attitude_alloc,
          {&d->attitude_time_d, &d->attitude_heave, &d->attitude_roll, &d->attitude_pitch}};
}
List<2> hed_list(qz_io_descriptor *d) {
  return {d->nheading, d->heading_alloc, {&d->heading_time_d, &d->heading_heading}};
}
List<2> dep_list(qz_io_descriptor *d) {
  return {d->nsonardepth, d->sonardepth_alloc, {&d->sonardepth_time_d, &d->sonardepth_sonardepth}};
}
List<2> alt_list(qz_io_descriptor *d) {
  return {d->naltitude, d->altitude_alloc, {&d->altitude_time_d, &d->altitude_altitude}};
}

// Index j in 1..n-1 with t[j-1] <= time_d <= t[j] for a list of n >= 2
// increasing times and t[0] <= time_d <= t[n-1]; span is t[n-1] - t[0].
// The walk is bounded so a list whose times are out of order (batches are
// not checked) cannot take it past either end.
int locate(const double *t, int n, double span, double time_d) {
  int j = 1;
  if (span > 0.0) {
    const double guess = (time_d - t[0]) * (n - 1) / span;
    if (guess >= 1.0 && guess <= n - 1)
      j = static_cast<int>(guess);
    else if (guess > n - 1)
      j = n - 1;
  }
  while (j < n - 1 && time_d > t[j]) ++j;
  while (j > 1 && time_d < t[j - 1]) --j;
  return j;
}

int locate(const double *t, int n, double time_d) {
  return locate(t, n, t[n - 1] - t[0], time_d);
}

// Fraction of the way from t[j-1] to t[j]; 0 for equal times.
double fraction(const double *t, int j, double time_d) {
  const double dt = t[j] - t[j - 1];
  return dt != 0.0 ? (time_d - t[j - 1]) / dt : 0.0;
}

enum class Where { Empty, Single, Before, Inside, After };

Where where(const double *t, int n, double time_d) {
  if (n == 0) return Where::Empty;
  if (n == 1) return Where::Single;
  if (time_d == t[0]) return Where::Inside;
  if (time_d < t[0]) return Where::Before;
  if (time_d > t[n - 1]) return Where::After;
  return Where::Inside;
}

// A list's columns as interpolation reads them, taken once for any number
// of times.
template <std::size_t N>
struct Columns {
  int n;
  const double *t;
  std::array<const double *, N - 1> v;
  double span;

  explicit Columns(const List<N> &list) : n(list.size()), t(list.time()) {
    for (std::size_t c = 1; c < N; ++c) v[c - 1] = list.col(c);
    span = n > 0 ? t[n - 1] - t[0] : 0.0;
  }

  // The values at time_d of a list that is not empty; the ends hold their
  // values.
  template <typename Blend>
  std::array<double, N - 1> at(double time_d, Blend blend) const {
    std::array<double, N - 1> out;
    int k = 0;  // entry held
    switch (where(t, n, time_d)) {
      case Where::Empty:
      case Where::Single:
      case Where::Before:
        break;
      case Where::After:
        k = n - 1;
        break;
      case Where::Inside: {
        if (time_d == t[0]) break;
        const int j = locate(t, n, span, time_d);
        const double f = fraction(t, j, time_d);
        for (std::size_t c = 0; c < N - 1; ++c) out[c] = blend(v[c][j - 1], v[c][j], f);
        return out;
      }
    }
    for (std::size_t c = 0; c < N - 1; ++c) out[c] = v[c][k];
    return out;
  }
};

// Interpolates the value columns at each of times.size() times into
// out[c][i]; zeros and false for an empty list.
template <std::size_t N, typename Blend>
bool interp_hold(const List<N> &list, std::span<const double> times, const std::array<double *, N - 1> &out,
                 Blend blend) {
  const Columns<N> cols(list);
  if (cols.n == 0) {
    for (double *o : out) std::fill_n(o, times.size(), 0.0);
    return false;
  }
  for (std::size_t i = 0; i < times.size(); ++i) {
    const std::array<double, N - 1> v = cols.at(times[i], blend);
    for (std::size_t c = 0; c < N - 1; ++c) out[c][i] = v[c];
  }
  return true;
}

double blend_linear(double v0, double v1, double f) {
  return (v1 - v0) * f + v0;
}

double blend_heading(double h0, double h1, double f) {
  if (h1 - h0 > 180.0)
    h1 -= 360.0;
  else if (h1 - h0 < -180.0)
    h1 += 360.0;
  double h = h0 + (h1 - h0) * f;
  if (h < 0.0)
    h += 360.0;
  else if (h > 360.0)
    h -= 360.0;
  return h;
}

// Longitude difference b - a the short way round, for fixes either side of
// the 180 (or 0/360) meridian.
double lon_step(double a, double b) {
  return qz::geo::short_way(b - a);
}

// Longitude a fraction f of the way from a to b the short way round, in the
// range (-180..180, 0..360 or -360..0) that holds both.
double blend_longitude(double a, double b, double f) {
  double v = lon_step(a, b) * f + a;
  for (const double lo : {-180.0, 0.0, -360.0}) {
    const double hi = lo + 360.0;
    if (a < lo || a > hi || b < lo || b > hi) continue;
    if (v > hi)
      v -= 360.0;
    else if (v < lo)
      v += 360.0;
    break;
  }
  return v;
}

int finish(int verbose, const char *name, bool ok, int *error) {
  const int status = ok ? QZ_SUCCESS : QZ_FAILURE;
  if (!ok) *error = QZ_ERROR_NOT_ENOUGH_DATA;
  qz::trace::completed(verbose, name);
  qz::trace::result(verbose, status, error);
  return status;
}

int bad_descriptor(int verbose, const char *name, int *error) {
  *error = QZ_ERROR_BAD_DESCRIPTOR;
  qz::trace::completed(verbose, name);
  qz::trace::result(verbose, QZ_FAILURE, error);
  return QZ_FAILURE;
}

void trace_time(int verbose, double time_d) {
  if (verbose >= 2) std::fprintf(stderr, "dbg2       time_d:     %f\n", time_d);
}

// Position at time_d from the navigation list; factors are 1 for projected
// fixes and the metres-to-degrees factors for geographic ones.
// The metres-to-degrees factors at the latitude of the last fix, which stays
// from ping to ping until a fix is added: the last latitude's are kept (per
// thread), matched on its exact bits. Traced, the exported call shows itself.
struct Scale {
  bool ok = false;
  double x = 0.0, y = 0.0;
};
thread_local qz::KeptByBits<Scale> last_scale __attribute__((tls_model("initial-exec")));

bool scale_at(int verbose, double lat, double *xscale, double *yscale) {
  if (verbose >= 2) return qz_coor_scale(verbose, lat, xscale, yscale) == QZ_SUCCESS;
  const Scale &c = last_scale.at(lat, [](double l) {
    Scale s;
    s.ok = qz::geo::metres_per_degree(l, &s.x, &s.y);
    return s;
  });
  if (c.ok) {
    *xscale = c.x;
    *yscale = c.y;
  }
  return c.ok;
}

// Sine and cosine of the heading last extrapolated along, which stays from
// ping to ping on a line (per thread).
struct SinCos {
  double sin = 0.0, cos = 0.0;
};
thread_local qz::KeptByBits<SinCos> last_heading __attribute__((tls_model("initial-exec")));

const SinCos &sin_cos_of(double radians) {
  return last_heading.at(radians, [](double r) { return SinCos{std::sin(r), std::cos(r)}; });
}

int nav_interp(int verbose, const char *name, void *ptr, bool geographic, double time_d, double heading,
               double rawspeed, double *x, double *y, double *speed, int *error) {
  qz::trace::called(verbose, name);
  trace_time(verbose, time_d);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       heading:    %f\ndbg2       rawspeed:   %f\n", heading, rawspeed);
  auto *d = descriptor(ptr);
  if (d == nullptr) return bad_descriptor(verbose, name, error);
  const auto list = nav_list(d);
  const int n = list.size();
  const double *t = list.col(0);
  const double *xs = list.col(1);
  const double *ys = list.col(2);

  if (n == 0) {
    *x = *y = *speed = 0.0;
    return finish(verbose, name, false, error);
  }

  double xscale = 1.0;
  double yscale = 1.0;
  if (geographic && !scale_at(verbose, ys[n - 1], &xscale, &yscale))
    qz_coor_scale(verbose, 0.0, &xscale, &yscale);  // last fix is no latitude: use equator factors

  const Where w = where(t, n, time_d);
  // Beyond the time gap from the nearest fix nothing is known of the
  // position: no extrapolation that far.
  const double gap = gap_seconds(d);
  const double beyond = w == Where::After ? time_d - t[n - 1] : t[0] - time_d;
  if (gap > 0.0 && w != Where::Inside && std::fabs(beyond) > gap) {
    *x = *y = *speed = 0.0;
    return finish(verbose, name, false, error);
  }

  int j = 0;
  if (w == Where::After)
    j = n - 1;
  else if (w == Where::Inside && time_d != t[0])
    j = locate(t, n, time_d);

  // Straight-line speed in km/h from fix a to fix b; 0 for equal times.
  auto speed_between = [&](int a, int b) {
    const double dt = t[b] - t[a];
    if (!(dt > 0.0)) return 0.0;
    const double dx = (geographic ? lon_step(xs[a], xs[b]) : xs[b] - xs[a]) / xscale;
    const double dy = (ys[b] - ys[a]) / yscale;
    return std::sqrt(dx * dx + dy * dy) * 3.6 / dt;
  };
  double v = 0.0;  // km/h
  if (rawspeed > 0.0) {
    v = rawspeed;
  } else if (n >= 2) {
    v = speed_between(std::max(j - kSpeedWindow, 0), std::min(j + kSpeedWindow, n - 1));
    // One wild fix in the window (a jump, a receiver's 0/0 before its first
    // fix) would carry every position extrapolated near it far away: take
    // the pair of fixes around the time instead, or no speed at all.
    if (!(v <= kImpossibleSpeed)) {
      const int k = std::clamp(j, 1, n - 1);
      v = speed_between(k - 1, k);
      if (!(v <= kImpossibleSpeed)) v = 0.0;
    }
  }
  *speed = v;

  const double h = heading * kDegToRad;
  const double mps = v / 3.6;
  auto extrapolate = [&](int k) {
    // Not moving, or at the fix's own time, the position is the fix, whatever
    // the heading (a record's NaN would make it NaN).
    if (mps == 0.0 || time_d == t[k]) {
      *x = xs[k];
      *y = ys[k];
      return;
    }
    const double dist = (time_d - t[k]) * mps;
    const SinCos &along = sin_cos_of(h);
    const double east = along.sin * xscale * dist;
    const double north = along.cos * yscale * dist;
    if (!geographic) {
      *x = xs[k] + east;
      *y = ys[k] + north;
      return;
    }
    // Near a pole a few metres east are many degrees (at the pole itself,
    // some 1e11 a metre): the longitude stays within half a turn of the
    // fix, and a latitude carried past a pole is held at it.
    *x = xs[k] + qz::geo::short_way(east);
    *y = ys[k] + north;
    if (std::fabs(ys[k]) <= 90.0) *y = std::clamp(*y, -90.0, 90.0);
  };
  switch (w) {
    case Where::Single:
    case Where::Before:
      extrapolate(0);
      break;
    case Where::After:
      extrapolate(n - 1);
      break;
    case Where::Inside:
      if (j == 0) {
        *x = xs[0];
        *y = ys[0];
      } else {
        const double f = fraction(t, j, time_d);
        *x = geographic ? blend_longitude(xs[j - 1], xs[j], f) : blend_linear(xs[j - 1], xs[j], f);
        *y = blend_linear(ys[j - 1], ys[j], f);
      }
      break;
    case Where::Empty:
      break;
  }
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       x:          %f\ndbg2       y:          %f\ndbg2       speed:      %f\n", *x, *y,
                 *speed);
  return finish(verbose, name, true, error);
}

// A list that could not grow keeps what it had.
int added(int verbose, const char *name, bool ok, int *error) {
  if (!ok) *error = QZ_ERROR_NO_MEMORY;
  qz::trace::completed(verbose, name);
  if (ok)
    qz::trace::status(verbose, QZ_SUCCESS);
  else
    qz::trace::result(verbose, QZ_FAILURE, error);
  return ok ? QZ_SUCCESS : QZ_FAILURE;
}

template <std::size_t N>
int add_one(int verbose, const char *name, void *ptr, List<N> (*make)(qz_io_descriptor *),
            const std::array<double, N> &v, int *error) {
  qz::trace::called(verbose, name);
  trace_time(verbose, v[0]);
  auto *d = descriptor(ptr);
  if (d == nullptr) return bad_descriptor(verbose, name, error);
  return added(verbose, name, make(d).add(v, gap_seconds(d)), error);
}

template <std::size_t N>
int add_batch(int verbose, const char *name, void *ptr, List<N> (*make)(qz_io_descriptor *), int nsamples,
              const std::array<const double *, N> &src, int *error) {
  qz::trace::called(verbose, name);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       nsamples:   %d\n", nsamples);
  auto *d = descriptor(ptr);
  if (d == nullptr) return bad_descriptor(verbose, name, error);
  if (nsamples > 0 && std::find(src.begin(), src.end(), nullptr) != src.end()) {
    *error = QZ_ERROR_BAD_PARAMETER;
    qz::trace::completed(verbose, name);
    qz::trace::result(verbose, QZ_FAILURE, error);
    return QZ_FAILURE;
  }
  return added(verbose, name, make(d).add_batch(nsamples, src), error);
}

template <std::size_t N, typename Blend>
int interp(int verbose, const char *name, void *ptr, List<N> (*make)(qz_io_descriptor *), double time_d,
           std::array<double *, N - 1> out, Blend blend, int *error) {
  qz::trace::called(verbose, name);
  trace_time(verbose, time_d);
  auto *d = descriptor(ptr);
  if (d == nullptr) return bad_descriptor(verbose, name, error);
  const bool ok = interp_hold(make(d), std::span<const double>(&time_d, 1), out, blend);
  if (verbose >= 2)
    for (double *o : out) std::fprintf(stderr, "dbg2       value:      %f\n", *o);
  return finish(verbose, name, ok, error);
}

}  // namespace

namespace qz {

void release_interp_lists(qz_io_descriptor *d) {
  nav_list(d).release();
  att_list(d).release();
  hed_list(d).release();
  dep_list(d).release();
  alt_list(d).release();
}

bool attitude_at(qz_io_descriptor *d, std::span<const double> times, double *heave, double *roll, double *pitch) {
  return interp_hold(att_list(d), times, {heave, roll, pitch}, blend_linear);
}

bool heading_at(qz_io_descriptor *d, std::span<const double> times, double *heading) {
  return interp_hold(hed_list(d), times, {heading}, blend_heading);
}

}  // namespace qz

extern "C" {

int qz_navint_add(int verbose, void *sonarcore_ptr, double time_d, double lon_easting, double lat_northing,
                  int *error) try {
  return add_one<3>(verbose, "qz_navint_add", sonarcore_ptr, nav_list, {time_d, lon_easting, lat_northing}, error);
}
QZ_ENTRY_CATCH(error)

int qz_navint_interp(int verbose, void *sonarcore_ptr, double time_d, double heading, double rawspeed, double *lon,
                     double *lat, double *speed, int *error) try {
  return nav_interp(verbose, "qz_navint_interp", sonarcore_ptr, true, time_d, heading, rawspeed, lon, lat, speed,
                    error);
}
QZ_ENTRY_CATCH(error)

int qz_navint_prjinterp(int verbose, void *sonarcore_ptr, double time_d, double heading, double rawspeed,
                        double *easting, double *northing, double *speed, int *error) try {
  return nav_interp(verbose, "qz_navint_prjinterp", sonarcore_ptr, false, time_d, heading, rawspeed, easting, northing,
                    speed, error);
}
QZ_ENTRY_CATCH(error)

int qz_attint_add(int verbose, void *sonarcore_ptr, double time_d, double heave, double roll, double pitch,
                  int *error) try {
  return add_one<4>(verbose, "qz_attint_add", sonarcore_ptr, att_list, {time_d, heave, roll, pitch}, error);
}
QZ_ENTRY_CATCH(error)

int qz_attint_nadd(int verbose, void *sonarcore_ptr, int nsamples, const double *time_d, const double *heave,
                   const double *roll, const double *pitch, int *error) try {
  return add_batch<4>(verbose, "qz_attint_nadd", sonarcore_ptr, att_list, nsamples, {time_d, heave, roll, pitch},
                      error);
}
QZ_ENTRY_CATCH(error)

int qz_attint_interp(int verbose, void *sonarcore_ptr, double time_d, double *heave, double *roll, double *pitch,
                     int *error) try {
  return interp<4>(verbose, "qz_attint_interp", sonarcore_ptr, att_list, time_d, {heave, roll, pitch}, blend_linear,
                   error);
}
QZ_ENTRY_CATCH(error)

int qz_hedint_add(int verbose, void *sonarcore_ptr, double time_d, double heading, int *error) try {
  return add_one<2>(verbose, "qz_hedint_add", sonarcore_ptr, hed_list, {time_d, heading}, error);
}
QZ_ENTRY_CATCH(error)

int qz_hedint_nadd(int verbose, void *sonarcore_ptr, int nsamples, const double *time_d, const double *heading,
                   int *error) try {
  return add_batch<2>(verbose, "qz_hedint_nadd", sonarcore_ptr, hed_list, nsamples, {time_d, heading}, error);
}
QZ_ENTRY_CATCH(error)

int qz_hedint_interp(int verbose, void *sonarcore_ptr, double time_d, double *heading, int *error) try {
  return interp<2>(verbose, "qz_hedint_interp", sonarcore_ptr, hed_list, time_d, {heading}, blend_heading, error);
}
QZ_ENTRY_CATCH(error)

int qz_depint_add(int verbose, void *sonarcore_ptr, double time_d, double sonardepth, int *error) try {
  return add_one<2>(verbose, "qz_depint_add", sonarcore_ptr, dep_list, {time_d, sonardepth}, error);
}
QZ_ENTRY_CATCH(error)

int qz_depint_interp(int verbose, void *sonarcore_ptr, double time_d, double *sonardepth, int *error) try {
  return interp<2>(verbose, "qz_depint_interp", sonarcore_ptr, dep_list, time_d, {sonardepth}, blend_linear, error);
}
QZ_ENTRY_CATCH(error)

int qz_altint_add(int verbose, void *sonarcore_ptr, double time_d, double altitude, int *error) try {
  return add_one<2>(verbose, "qz_altint_add", sonarcore_ptr, alt_list, {time_d, altitude}, error);
}
QZ_ENTRY_CATCH(error)

int qz_altint_interp(int verbose, void *sonarcore_ptr, double time_d, double *altitude, int *error) try {
  return interp<2>(verbose, "qz_altint_interp", sonarcore_ptr, alt_list, time_d, {altitude}, blend_linear, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
