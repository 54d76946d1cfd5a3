// System module of the Benthos SIS-1624 sidescan store: the ping handed out
// as one bathymetry value (the altitude) and one pixel per raw sample, and
// the sidescan builder that places those pixels across track.
#include "sonarcore/formats/benthos/qzsys_benthos.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>

#include "sonarcore/formats/benthos/qzsys_benthos_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using Store = qzsys_benthos;

constexpr double kBeamwidth = 2.0;  // degrees, both directions, set on every survey extract

// Only a caller can put counts beyond the arrays into a store; the reader never does.
bool counts_fit(const Store &s) {
  return s.beams_bath >= 0 && s.beams_bath <= 1 && s.pixels_ss >= 0 && s.pixels_ss <= QZSYS_BENTHOS_PIXELS;
}

int done(int verbose, const char *name, int status, int *error) {
  return qz::trace::finish(verbose, name, status, error);
}

// Across-track distance of range indices [from, to) into out[0..to-from):
// sqrt(r * r - h2) with r = j * step, 0 where that is not positive (or NaN).
// Written so that it vectorises: same operations per element, same results.
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void across_distances(int from, int to, double step, double h2,
                                                                        double *out) {
  for (int j = from; j < to; j++) {
    const double r = j * step;
    const double v = r * r - h2;
    out[j - from] = std::sqrt(v > 0.0 ? v : 0.0);
  }
}

// The raw samples as pixels (port, then starboard), and port pixel i's
// distance mirrored from starboard range index np - i for i >= first.
// The x86-64-v4 clone converts 512 bits at a time; the one for avx512f alone
// keeps to 256.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"), optimize("fp-contract=off"))) void samples_out(
    const uint16_t *port, int np, const uint16_t *stbd, int ns, int first, double *__restrict ss,
    double *__restrict across) {
  for (int k = 0; k < ns; k++) ss[np + k] = stbd[k];
  for (int i = 0; i < np; i++) ss[i] = port[i];
  const double *stbd_x = across + np;
  for (int i = first; i < np; i++) {
    const double x = stbd_x[np - i];
    across[i] = x > 0.0 ? -x : 0.0;
  }
}

void ping_time(const Store &s, int time_i[7], double *time_d) {
  *time_d = s.time_d;
  qz_get_date(0, s.time_d, time_i);
}

constexpr const char *kMakess = "qzsys_benthos_makess";

// Starboard's distances into out[0..ns): 0 above the bottom, then one per
// range index; copied from `kept` when the geometry repeats the last ping's.
void starboard_distances(int bottom, int ns, double step, double h2, double *out, qz::benthos::KeptDistances *kept) {
  if (kept != nullptr && ns > static_cast<int>(std::size(kept->x))) kept = nullptr;  // more than a channel holds
  const bool same = kept != nullptr && kept->bottom == bottom && kept->count == ns &&
                    std::bit_cast<uint64_t>(kept->step) == std::bit_cast<uint64_t>(step) &&
                    std::bit_cast<uint64_t>(kept->h2) == std::bit_cast<uint64_t>(h2);
  if (same && kept->kept) {
    std::copy_n(kept->x, ns, out);
    return;
  }
  std::fill_n(out, bottom, 0.0);
  across_distances(bottom, ns, step, h2, out + bottom);
  if (kept == nullptr) return;
  if (same) std::copy_n(out, ns, kept->x);
  kept->bottom = bottom;
  kept->count = ns;
  kept->step = step;
  kept->h2 = h2;
  kept->kept = same;
}

// The pixels of a ping of kind data; the sizes of the *_set arguments of 0
// are computed.
void make_pixels(Store &s, int pixel_size_set, double *pixel_size, int swath_width_set, double *swath_width,
                 qz::benthos::KeptDistances *kept) {
  if (s.kind != QZ_DATA_DATA) return;
  const int np = s.port_count;
  const int ns = s.stbd_count;
  const double h = s.altitude;
  const double c = s.sound_speed;
  const double slant2 = static_cast<double>(s.SlantRange) * s.SlantRange;
  // An empty channel, or a range short of the bottom, leaves nothing to place:
  // the ping shows no pixels rather than unplaced or NaN ones.
  if (np == 0 || ns == 0 || !(slant2 >= h * h) || np + ns > QZSYS_BENTHOS_PIXELS) {
    s.pixels_ss = 0;
    return;
  }
  const float dt = s.TimeDuration / static_cast<float>(np);
  // A zero interval or sound speed puts the bottom beyond every sample.
  const double first = 2.0 * h / (c * dt) + 1.0;
  const int istart = first >= 0.0 ? static_cast<int>(std::min(first, double{QZSYS_BENTHOS_PIXELS + 1})) : 0;
  const double rmax = std::sqrt(slant2 - h * h);
  if (swath_width_set == 0) *swath_width = 2.0 * rmax;
  if (pixel_size_set == 0 && np > istart) {
    const double target = rmax / (np - istart);
    if (*pixel_size <= 0.0)
      *pixel_size = target;
    else if (0.95 * *pixel_size > target)
      *pixel_size = 0.95 * *pixel_size;
    else
      *pixel_size = std::min(1.05 * *pixel_size, target);
  }
  const double step = dt / 2.0 * c;  // range of one sample
  // Starboard's distances, one per range index; port takes them mirrored.
  starboard_distances(std::min(istart, ns), ns, step, h * h, s.ss_acrosstrack + np, kept);
  // Port pixel i is range index np - i; those short of starboard's count
  // mirror it, the rest (a longer port channel) are computed.
  const int beyond = std::max(0, np - ns + 1);  // pixels 0..beyond-1 have index >= ns
  samples_out(s.port_raw, np, s.stbd_raw, ns, beyond, s.ss, s.ss_acrosstrack);
  for (int i = 0; i < beyond; i++) {
    const int j = np - i;
    double x = 0.0;
    if (j >= istart) across_distances(j, j + 1, step, h * h, &x);
    s.ss_acrosstrack[i] = x > 0.0 ? -x : 0.0;
  }
  // ss_alongtrack stays 0 from allocation: nothing writes another value.
  s.pixels_ss = np + ns;
  s.pixel_size = *pixel_size;
}

}  // namespace

extern "C" {

int qzsys_benthos_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzsys_benthos_alloc", sonarcore_ptr);
  const int status = qz_mallocd(verbose, __FILE__, __LINE__, sizeof(Store), store_ptr, error);
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(Store));
  return done(verbose, "qzsys_benthos_alloc", status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_benthos_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzsys_benthos_deall", sonarcore_ptr);
  return done(verbose, "qzsys_benthos_deall", qz_freed(verbose, __FILE__, __LINE__, store_ptr, error), error);
}
QZ_ENTRY_CATCH(error)

int qzsys_benthos_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                             int *nss, int *error) try {
  qz::trace::called_on(verbose, "qzsys_benthos_dimensions", sonarcore_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = *nss = 0;
  if (s.kind == QZ_DATA_DATA && counts_fit(s)) {
    *nbath = s.beams_bath;
    *nss = s.pixels_ss;
  }
  return done(verbose, "qzsys_benthos_dimensions", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_benthos_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                          double *time_d, double *navlon, double *navlat, double *speed, double *heading, int *nbath,
                          int *namp, int *nss, char *beamflag, double *bath, double * /*amp*/,
                          double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                          double *ssalongtrack, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_benthos_extract";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) {
    if (!counts_fit(s)) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return done(verbose, kName, QZ_FAILURE, error);
    }
    ping_time(s, time_i, time_d);
    *navlon = s.longitude;
    *navlat = s.latitude;
    *speed = s.speed;
    *heading = s.heading;
    auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
    d.beamwidth_xtrack = kBeamwidth;
    d.beamwidth_ltrack = kBeamwidth;
    *nbath = s.beams_bath;
    for (int i = 0; i < s.beams_bath; i++) {
      beamflag[i] = QZ_FLAG_NONE;
      bath[i] = s.altitude;
      bathacrosstrack[i] = bathalongtrack[i] = 0.0;
    }
    *namp = 0;
    *nss = s.pixels_ss;
    const auto n = static_cast<std::size_t>(s.pixels_ss);
    std::copy_n(s.ss, n, ss);
    std::copy_n(s.ss_acrosstrack, n, ssacrosstrack);
    std::fill_n(ssalongtrack, n, 0.0);
  } else if (s.kind == QZ_DATA_NAV) {
    *time_d = s.nav_time_d;
    qz_get_date(0, s.nav_time_d, time_i);
    *navlon = s.nav_longitude;
    *navlat = s.nav_latitude;
    *heading = s.nav_heading;
    *speed = 0.0;
    *nbath = *namp = *nss = 0;
  } else if (s.kind == QZ_DATA_COMMENT) {
    std::memcpy(comment, s.comment, sizeof(s.comment));
    comment[sizeof(s.comment) - 1] = '\0';
  }
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_benthos_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int * /*time_i*/,
                         double /*time_d*/, double /*navlon*/, double /*navlat*/, double /*speed*/,
                         double /*heading*/, int /*nbath*/, int /*namp*/, int /*nss*/, const char * /*beamflag*/,
                         const double * /*bath*/, const double * /*amp*/, const double * /*bathacrosstrack*/,
                         const double * /*bathalongtrack*/, const double * /*ss*/, const double * /*ssacrosstrack*/,
                         const double * /*ssalongtrack*/, const char * /*comment*/, int *error) try {
  qz::trace::called_on(verbose, "qzsys_benthos_insert", sonarcore_ptr);
  // Read-only format: only the kind is taken.
  static_cast<Store *>(store_ptr)->kind = kind;
  return done(verbose, "qzsys_benthos_insert", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_benthos_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                              double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                              double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_benthos_extract_nav";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) {
    ping_time(s, time_i, time_d);
    *navlon = s.longitude;
    *navlat = s.latitude;
    *speed = s.speed;
    *heading = s.heading;
  } else if (s.kind == QZ_DATA_NAV) {
    *time_d = s.nav_time_d;
    qz_get_date(0, s.nav_time_d, time_i);
    *navlon = s.nav_longitude;
    *navlat = s.nav_latitude;
    *speed = 0.0;
    *heading = s.nav_heading;
  } else {
    return done(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  }
  *draft = s.OffsetZ;
  *roll = s.roll;
  *pitch = s.pitch;
  *heave = s.heave;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_benthos_insert_nav(int verbose, void *sonarcore_ptr, void * /*store_ptr*/, const int * /*time_i*/,
                             double /*time_d*/, double /*navlon*/, double /*navlat*/, double /*speed*/,
                             double /*heading*/, double /*draft*/, double /*roll*/, double /*pitch*/,
                             double /*heave*/, int *error) try {
  qz::trace::called_on(verbose, "qzsys_benthos_insert_nav", sonarcore_ptr);
  return done(verbose, "qzsys_benthos_insert_nav", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_benthos_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                   double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_benthos_extract_altitude";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return done(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  double depth = s.OffsetZ;
  depth += s.heave;
  depth += s.SensorDepth;
  *transducer_depth = depth;
  *altitude = s.altitude;
  *error = QZ_ERROR_NONE;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_benthos_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                         double *angles, double *angles_forward, double *angles_null, double *heave,
                         double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_benthos_ttimes";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return done(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  // The one value is the altitude at nadir: straight down, below the draft,
  // at the ping's sound speed.
  *nbeams = 1;
  ttimes[0] = angles[0] = angles_forward[0] = angles_null[0] = heave[0] = alongtrack_offset[0] = 0.0;
  *draft = s.OffsetZ;
  *ssv = s.sound_speed;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_benthos_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  qz::trace::called_on(verbose, "qzsys_benthos_copy", sonarcore_ptr);
  if (copy_ptr != store_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(Store));
  return done(verbose, "qzsys_benthos_copy", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_benthos_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                         int swath_width_set, double *swath_width, int *error) try {
  qz::trace::called_on(verbose, kMakess, sonarcore_ptr);
  make_pixels(*static_cast<Store *>(store_ptr), pixel_size_set, pixel_size, swath_width_set, swath_width, nullptr);
  return done(verbose, kMakess, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"

int qz::benthos::makess_kept(int verbose, void *sonarcore_ptr, qzsys_benthos &s, double *pixel_size,
                             double *swath_width, KeptDistances &kept, int *error) {
  qz::trace::called_on(verbose, kMakess, sonarcore_ptr);
  make_pixels(s, 0, pixel_size, 0, swath_width, &kept);
  return done(verbose, kMakess, QZ_SUCCESS, error);
}
