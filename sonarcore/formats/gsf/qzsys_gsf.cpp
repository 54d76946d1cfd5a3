// The GSF store: record access between GSF records and the system's ping,
// navigation, altitude, sound-speed and travel-time arguments.
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include <malloc.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_gsf.h"
#include "qzgsf_arrays.hpp"
#include "sonarcore/qz_geometry.h"

namespace {

constexpr double kDegToRad = M_PI / 180.0;
// GSF keeps speed in knots and the callers use km/h: extraction multiplies and insertion divides,
// so 10 knots become 18.52.
constexpr double kKnotsToKmh = 1.852;

qzsys_gsf *as_store(void *p) {
  return static_cast<qzsys_gsf *>(p);
}
qz_io_descriptor *as_desc(void *p) {
  return static_cast<qz_io_descriptor *>(p);
}

// A double near 1.7e9 has steps of about 0.24 microseconds, so the last digits of the nanoseconds
// do not survive a trip through time_d.
double to_time_d(const timespec &t) {
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// GSF seconds are a 32-bit word; times outside it are refused, not wrapped.
bool from_time_d(double time_d, timespec *t) {
  // The finite test comes first because NaN would pass both comparisons. The upper limit is 2^32,
  // the first value a 32-bit word cannot hold. On refusal *t is left as it was.
  if (!std::isfinite(time_d) || time_d < 0.0 || time_d >= 4294967296.0) return false;
  const double s = std::trunc(time_d);
  t->tv_sec = static_cast<time_t>(s);
  // 12.25 gives 12 seconds and 250000000 nanoseconds; the cap keeps tv_nsec below a full second.
  t->tv_nsec = std::min(999999999L, static_cast<long>((time_d - s) * 1e9));
  return true;
}

// A slot asked for what the store's record does not carry fails with the
// kind's error (-5 comment, -8 other) and its closing trace.
bool holds(int verbose, const char *fn, const qzsys_gsf *store, int wanted, int *error) {
  if (store->kind == wanted) return true;
  *error = qz::not_survey_error(store->kind);
  // The closing trace is written here, so a caller returns QZ_FAILURE at once without tracing
  // again. On a match neither *error nor the trace is touched.
  qz::trace::done(verbose, fn, QZ_FAILURE, *error);
  return false;
}

// Replaces *p by a runtime-allocated array of n elements, keeping the old
// contents and zero-filling the rest (the GSF library frees these with free).
template <class T>
bool grow(T **p, size_t old_n, size_t n) {
  // At least one element is asked for, because realloc to size zero may free the block and return
  // null, which would look like a failure.
  void *q = std::realloc(*p, std::max<size_t>(n, 1) * sizeof(T));
  // A failed realloc leaves the old block valid and *p still points to it, so the store can go on
  // and be freed as usual.
  if (!q) return false;
  *p = static_cast<T *>(q);
  // old_n must not be more than the array really held, or unset memory would pass for old
  // contents. Callers give 0 for an array that did not exist, which zeroes it whole.
  if (n > old_n) std::memset(*p + old_n, 0, (n - old_n) * sizeof(T));
  return true;
}

bool em3_family(int id) {
  // Two separate ranges; extraction uses them to pick the sensors whose sample rate is taken as
  // given.
  return (id >= 118 && id <= 120) || (id >= 128 && id <= 131);
}

// Nominal beam widths (across, along) of sensors whose pings give none.
void default_beamwidths(int sensor_id, double *xtrack, double *ltrack) {
  struct Row {
    int lo, hi;
    double x, l;
  };
  // Rows are inclusive id ranges that do not overlap, with the across value first. Sensor 105 gets
  // 3.3 for both, sensor 117 gets 2.8 across and 1.5 along, and an id in no row keeps the 2.0 set
  // below.
  static constexpr Row kRows[] = {{102, 102, 2.67, 2.67}, {112, 112, 2.67, 2.67}, {104, 105, 3.3, 3.3},
                                  {111, 111, 3.3, 3.3},   {106, 107, 1.0, 1.0},   {110, 110, 1.5, 1.5},
                                  {114, 115, 1.5, 1.5},   {117, 117, 2.8, 1.5},   {136, 136, 0.1, 1.0}};
  *xtrack = *ltrack = 2.0;
  for (const Row &r : kRows)
    if (sensor_id >= r.lo && sensor_id <= r.hi) {
      *xtrack = r.x;
      *ltrack = r.l;
    }
}

// The array of a subrecord id as doubles; the 16-bit integer arrays are
// copied into scratch.
const double *array_of(gsfSwathBathyPing &p, int id, std::vector<double> &scratch) {
  // This pointer is the ping's own array, or null where the ping lacks it. It must not be kept
  // past a change of the ping's arrays.
  if (double **d = qzgsf::array_values(p, id)) return *d;
  unsigned short **u = qzgsf::array_counts(p, id);
  if (!u || !*u) return nullptr;
  // The result points into scratch here, so it holds only until the next call with the same
  // vector.
  scratch.assign(*u, *u + std::max<int>(p.number_beams, 0));
  return scratch.data();
}

// Nearest-nadir good beam depth, 0 when there is none.
double nadir_depth(const gsfSwathBathyPing &p) {
  // The caller must have checked that the ping has depths. The start value is larger than any real
  // distance, so the first good beam always replaces it.
  double best = 99999999.9, depth = 0.0;
  for (int i = 0; i < p.number_beams; i++) {
    // Bit 0 of a flag marks a beam as bad.
    if (p.beam_flags && (p.beam_flags[i] & 1)) continue;
    const double a = p.across_track ? std::fabs(p.across_track[i]) : 0.0;
    // On equal distances the first beam wins. Without across-track distances each beam counts as 0
    // away, so the first good beam is taken.
    if (a < best) {
      best = a;
      depth = p.depth[i];
    }
  }
  return depth;
}

// The ping's n beams into the caller's arrays (missing distances as 0); a
// beam of no depth and no across-track distance is null, in the ping's flags
// too. Apart and without aliasing, so the loops run on whole vectors.
__attribute__((target_clones("avx512f", "avx2", "default"))) void beams_out(
    int n, const double *__restrict depth, const double *__restrict across_track,
    const double *__restrict along_track, unsigned char *__restrict flags, char *__restrict beamflag,
    double *__restrict bath, double *__restrict across, double *__restrict along) {
  // With n at 0 nothing is read, which is why extraction may pass a null depth array for a ping
  // without depths.
  for (int i = 0; i < n; i++) {
    bath[i] = depth[i];
    across[i] = across_track ? across_track[i] : 0.0;
    along[i] = along_track ? along_track[i] : 0.0;
  }
  // Reading a ping can change its flags in the store. A beam with depth 0 and distance 0 becomes
  // null, while one with depth 0 and distance 12.5 keeps the flag it had.
  if (flags) {
    for (int i = 0; i < n; i++) {
      const bool empty = bath[i] == 0.0 && across[i] == 0.0;
      flags[i] = empty ? static_cast<unsigned char>(QZ_FLAG_NULL) : flags[i];
      beamflag[i] = static_cast<char>(flags[i]);
    }
  } else {
    // The ping has no flags to update, so only the caller's array gets them, as null or good.
    for (int i = 0; i < n; i++)
      beamflag[i] = static_cast<char>(bath[i] == 0.0 && across[i] == 0.0 ? QZ_FLAG_NULL : QZ_FLAG_NONE);
  }
}

}  // namespace

extern "C" {

int qzsys_gsf_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  qz::trace::called(verbose, __func__);
  int status = QZ_MALLOCD(verbose, sizeof(qzsys_gsf), store_ptr, error);
  if (status == QZ_SUCCESS) {
    // The zeros matter: insertion takes null array pointers as missing arrays, gsfFree must find
    // no stray pointers, and a scale table of zero multipliers is how insertion knows a store that
    // never held a GSF ping.
    std::memset(*store_ptr, 0, sizeof(qzsys_gsf));
    *error = QZ_ERROR_NONE;
  }
  qz::trace::done(verbose, __func__, status, *error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  qz::trace::called(verbose, __func__);
  // The arrays hang from the records, so they must go before the struct that points to them.
  if (*store_ptr) gsfFree(&as_store(*store_ptr)->records);
  int status = QZ_FREED(verbose, store_ptr, error);
  qz::trace::done(verbose, __func__, status, *error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                         int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *store = as_store(store_ptr);
  *kind = store->kind;
  *nbath = *namp = *nss = 0;
  // Other kinds report their kind and zero counts.
  if (store->kind == QZ_DATA_DATA) {
    const gsfSwathBathyPing &p = store->records.mb_ping;
    const int n = std::max<int>(p.number_beams, 0);
    *nbath = p.depth ? n : 0;
    *namp = (p.mc_amplitude || p.mr_amplitude) ? n : 0;
    if (p.brb_inten && p.brb_inten->time_series) {
      // The series may number more or fewer than the beams, and only beams with both count. Series
      // of 10, 12 and 8 samples give 30 pixels. Extraction can yield fewer than this, since it
      // skips series without samples and needs beam angles.
      const int m = std::min(*nbath, p.brb_inten->series_count);
      for (int i = 0; i < m; i++) *nss += p.brb_inten->time_series[i].sample_count;
    }
  }
  *error = QZ_ERROR_NONE;
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) try {
  qz::trace::called(verbose, __func__);
  // The id comes from the store's ping member whatever kind of record is current, so the answer is
  // that of the last ping held.
  const int id = as_store(store_ptr)->records.mb_ping.sensor_id;
  // Tested first because both ids also lie inside the range of the next branch.
  if (id == 136 || id == 137)
    *sonartype = 4;
  else if (id >= 102 && id <= 155 && id != 154)
    *sonartype = 2;
  else if (id >= 201 && id <= 212)
    *sonartype = 1;
  else
    *sonartype = 0;
  *error = QZ_ERROR_NONE;
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error) try {
  qz::trace::called(verbose, __func__);
  *ss_type = as_store(store_ptr)->records.mb_ping.sensor_id == 116 ? 1 : 0;
  *error = QZ_ERROR_NONE;
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                      double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                      char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                      double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {
  qz::trace::called(verbose, __func__);
  qz_io_descriptor *d = as_desc(sonarcore_ptr);
  qzsys_gsf *store = as_store(store_ptr);
  *kind = store->kind;
  if (store->kind == QZ_DATA_DATA) {
    // Not const, because beams_out may mark empty beams as null in the ping itself.
    gsfSwathBathyPing &p = store->records.mb_ping;
    *time_d = to_time_d(p.ping_time);
    // The calendar form is derived from *time_d, so the two always agree. The GSF null values that
    // follow are turned into 0, and insertion turns 0 back into null.
    qz_get_date(verbose, *time_d, time_i);
    *navlon = p.longitude == GSF_NULL_LONGITUDE ? 0.0 : p.longitude;
    *navlat = p.latitude == GSF_NULL_LATITUDE ? 0.0 : p.latitude;
    *heading = p.heading == GSF_NULL_HEADING ? 0.0 : p.heading;
    *speed = p.speed == GSF_NULL_SPEED ? 0.0 : p.speed * kKnotsToKmh;

    // The widths are left in the descriptor, where the sidescan layout below reads them, so this
    // has to come first. If either is missing, both are replaced by the sensor's nominal pair.
    gsfGetSwathBathyBeamWidths(&store->records, &d->beamwidth_ltrack, &d->beamwidth_xtrack);
    if (d->beamwidth_xtrack <= 0.0 || d->beamwidth_ltrack <= 0.0)
      default_beamwidths(p.sensor_id, &d->beamwidth_xtrack, &d->beamwidth_ltrack);

    const int n = std::max<int>(p.number_beams, 0);
    *nbath = p.depth ? n : 0;
    *namp = (p.mc_amplitude || p.mr_amplitude) ? n : 0;
    *nss = 0;
    // Must run before the sidescan part, which takes each beam's position from the caller's arrays
    // filled here.
    beams_out(*nbath, p.depth, p.across_track, p.along_track, p.beam_flags, beamflag, bath, bathacrosstrack,
              bathalongtrack);
    // Calibrated amplitudes go before relative ones when a ping has both; insertion chooses in the
    // same order, so values put in are the ones read back.
    const double *a = p.mc_amplitude ? p.mc_amplitude : p.mr_amplitude;
    if (*namp > 0) std::memcpy(amp, a, size_t(*namp) * sizeof *amp);

    // Sidescan from the per-beam time series, laid out across the footprint.
    if (p.brb_inten && p.brb_inten->time_series && p.beam_angle) {
      double rate = 0.0;
      if ((p.sensor_id >= 122 && p.sensor_id <= 127) || em3_family(p.sensor_id) || p.sensor_data.sample_rate > 0)
        rate = double(p.sensor_data.sample_rate);
      // A rate of 15000 gives 0.05 a sample. With no rate the infinite value makes the test for
      // pix true, and the samples are spread evenly over the footprint instead.
      const double s = 750.0 / rate;  // infinite when the rate is unknown
      const int beams = std::min(*nbath, p.brb_inten->series_count);
      // The read function raises this limit to the sample total of the pings it reads, and the
      // caller's arrays follow it. Samples past the limit are dropped, not written.
      const int cap = std::max(d->pixels_ss_max, 0);
      for (int i = 0; i < beams; i++) {
        const gsfTimeSeriesIntensity &t = p.brb_inten->time_series[i];
        if (!t.samples || t.sample_count == 0) continue;
        const double dz = p.depth[i] - p.depth_corrector;
        // The slant range from the transducer, as dz is measured from the depth corrector: dz of
        // 40 and a distance of 30 give 50.
        const double R = std::sqrt(dz * dz + bathacrosstrack[i] * bathacrosstrack[i]);
        const double ang = (90.0 - std::fabs(p.beam_angle[i])) * kDegToRad;
        const double F = R * std::sin(d->beamwidth_xtrack * kDegToRad) / std::cos(ang);
        const double ns = t.sample_count;
        const double pix = (ns * s / F > std::fabs(std::sin(ang))) ? F / ns : s / std::fabs(std::sin(ang));
        for (int j = 0; j < t.sample_count && *nss < cap; j++) {
          ss[*nss] = double(t.samples[j]);
          // The detection sample falls on the beam itself and earlier samples get negative
          // offsets, hence the signed subtraction. With detection at 4 and pixels of 0.5, sample 6
          // of a beam at 20 lies at 21.
          ssacrosstrack[*nss] = (j - int(t.detect_sample)) * pix + bathacrosstrack[i];
          ssalongtrack[*nss] = bathalongtrack[i];
          (*nss)++;
        }
      }
    }
    if (verbose >= 4) {
      std::fprintf(stderr, "\ndbg4  Extracted ping: time_d %f lon %f lat %f speed %f heading %f\n", *time_d, *navlon,
                   *navlat, *speed, *heading);
      std::fprintf(stderr, "dbg4       nbath %d namp %d nss %d\n", *nbath, *namp, *nss);
      for (int i = 0; i < *nbath; i++)
        std::fprintf(stderr, "dbg4       beam %4d flag %3d bath %f across %f along %f\n", i,
                     static_cast<unsigned char>(beamflag[i]), bath[i], bathacrosstrack[i], bathalongtrack[i]);
    }
  } else if (store->kind == QZ_DATA_COMMENT) {
    const gsfComment &c = store->records.comment;
    // Set before the test, so a record without text still gives the caller a valid empty string.
    comment[0] = '\0';
    if (c.comment_length > 0 && c.comment) {
      // Longer comments are cut to the caller's buffer.
      const size_t len = strnlen(c.comment, std::min<size_t>(size_t(c.comment_length), QZ_COMMENT_MAXLINE - 1));
      // The length stops at the first zero byte, at the record's stated length or one short of the
      // buffer, whichever comes first, which leaves room for the terminator.
      std::memcpy(comment, c.comment, len);
      comment[len] = '\0';
    }
    if (verbose >= 4) std::fprintf(stderr, "\ndbg4  Extracted comment: %s\n", comment);
  }
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                     double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                     const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                     const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                     const double *ssalongtrack, const char *comment, int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *store = as_store(store_ptr);
  int status = QZ_SUCCESS;
  *error = QZ_ERROR_NONE;

  // Refuse what GSF cannot hold before anything changes.
  timespec t{};
  // Only pings and comments store a time here, so other kinds are not refused for a bad one. The
  // converted value is kept for use below.
  if ((kind == QZ_DATA_DATA || kind == QZ_DATA_COMMENT) && !from_time_d(time_d, &t)) {
    *error = QZ_ERROR_BAD_TIME;
    qz::trace::done(verbose, __func__, QZ_FAILURE, *error);
    return QZ_FAILURE;
  }
  // The beam count is stored as a short, so 32767 is the most it can hold; 40000 would turn
  // negative.
  if (kind == QZ_DATA_DATA && (nbath < 0 || nbath > 32767 || namp < 0 || namp > 32767)) {
    *error = QZ_ERROR_BAD_PARAMETER;
    qz::trace::done(verbose, __func__, QZ_FAILURE, *error);
    return QZ_FAILURE;
  }
  const size_t comment_len = (kind == QZ_DATA_COMMENT && comment) ? std::strlen(comment) : 0;
  // The terminator is stored with the text and counts towards the limit. Text that is too long is
  // refused whole rather than cut.
  if (kind == QZ_DATA_COMMENT && comment_len + 1 > size_t(GSF_MAX_RECORD_SIZE - 12)) {
    *error = QZ_ERROR_BAD_PARAMETER;
    qz::trace::done(verbose, __func__, QZ_FAILURE, *error);
    return QZ_FAILURE;
  }

  // From here on the store changes. Any other kind only sets this field, as it has no branch
  // below.
  store->kind = kind;
  if (kind == QZ_DATA_DATA) {
    gsfSwathBathyPing &p = store->records.mb_ping;
    // Kept in step with kind, because the writer chooses the record by this id. The record number
    // is not touched: the writer takes 0 there as the sign of a ping made elsewhere.
    store->dataID.recordID = GSF_RECORD_SWATH_BATHYMETRY_PING;
    p.ping_time = t;
    p.longitude = navlon == 0.0 ? GSF_NULL_LONGITUDE : navlon;
    p.latitude = navlat == 0.0 ? GSF_NULL_LATITUDE : navlat;
    p.heading = heading == 0.0 ? GSF_NULL_HEADING : heading;
    p.speed = speed / kKnotsToKmh;

    // Must be asked before the amplitude step, which sets a multiplier in the same table and would
    // make a new store look used.
    const bool fresh_table = std::all_of(std::begin(p.scaleFactors.scaleTable), std::end(p.scaleFactors.scaleTable),
                                         [](const gsfScaleInfo &s) { return s.multiplier == 0.0; });
    const size_t old_n = size_t(std::max<int>(p.number_beams, 0));
    const size_t n = size_t(nbath);
    // The grow call stands before "&& ok" in each line, so each array is tried even after a
    // failure. The beam count is raised only when all succeeded, so a partial growth leaves arrays
    // that are longer than needed, never shorter.
    bool ok = true;
    // The four beam arrays hold nbath; every other per-beam array of the
    // ping grows with them so the ping's beam count stays true for all.
    if (!p.beam_flags || n > old_n) ok = grow(&p.beam_flags, p.beam_flags ? old_n : 0, n) && ok;
    if (!p.depth || n > old_n) ok = grow(&p.depth, p.depth ? old_n : 0, n) && ok;
    if (!p.across_track || n > old_n) ok = grow(&p.across_track, p.across_track ? old_n : 0, n) && ok;
    if (!p.along_track || n > old_n) ok = grow(&p.along_track, p.along_track ? old_n : 0, n) && ok;
    if (n > old_n) {
      // Ids start at 1. Arrays the ping lacks stay absent, and the three grown above are passed
      // over. Going from 50 to 80 beams leaves zeros for beams 50 to 79 in the others; going down
      // keeps the blocks and lowers only the count.
      for (int id = 1; id <= GSF_MAX_PING_ARRAY_SUBRECORDS; id++) {
        double **arr = qzgsf::array_values(p, id);
        if (arr && *arr && arr != &p.depth && arr != &p.across_track && arr != &p.along_track)
          ok = grow(arr, old_n, n) && ok;
        if (unsigned short **u = qzgsf::array_counts(p, id); u && *u) ok = grow(u, old_n, n) && ok;
      }
      if (p.quality_flags) ok = grow(&p.quality_flags, old_n, n) && ok;
    }
    if (n != old_n) {
      // Arrays kept as compressed bytes hold the old beam count.
      for (gsfArrayBytes &c : p.compressed) {
        std::free(c.bytes);
        // The entry is cleared along with the free, so no later free or write follows the old
        // pointer.
        c = gsfArrayBytes{};
      }
    }
    double **ampp = p.mc_amplitude ? &p.mc_amplitude : p.mr_amplitude ? &p.mr_amplitude : nullptr;
    const size_t na = size_t(namp);
    // Amplitudes the array's field cannot hold even at one unit a step would
    // fail the write of the whole ping; the ping keeps none of them instead.
    if (ampp && namp > 0) {
      const int id = ampp == &p.mc_amplitude ? GSF_SUB_MEAN_CAL_AMPLITUDE : GSF_SUB_MEAN_REL_AMPLITUDE;
      const auto [lo, hi] =
          qzgsf::field_range(id, qzgsf::field_width(id, p.scaleFactors.scaleTable[id - 1].compressionFlag));
      const auto [mn, mx] = std::minmax_element(amp, amp + namp);
      // Checked apart from the range, since the minimum and maximum say nothing reliable once a
      // NaN is among the values.
      const bool numbers = std::all_of(amp, amp + namp, [](double a) { return std::isfinite(a); });
      // A signed field must hold both ends as they are. An unsigned one is reached through an
      // offset, so the span counts: -100 to 100 is shifted by 101 to 1 to 201, which is the span
      // plus one.
      if (!numbers || (lo < 0.0 ? (*mn < lo || *mx > hi) : *mx - *mn + 1.0 > hi)) {
        std::free(*ampp);
        *ampp = nullptr;
        // With the pointer cleared, the values get a second chance in the two-byte array tried
        // further down.
        ampp = nullptr;
      }
    }
    // There may be more amplitudes than beams. The array already holds the larger of the old and
    // new beam counts: with 50, then 60 beams, 70 amplitudes add the last ten.
    if (ampp && na > std::max(old_n, n)) ok = grow(ampp, std::max(old_n, n), na) && ok;
    // A ping made from another system's values has no amplitude array, and
    // its amplitudes were dropped unseen. They go into a two-byte one when
    // they fit it; otherwise the ping keeps none, which dimensions shows.
    if (!ampp && namp > 0 && nbath > 0 && ok &&
        std::all_of(amp, amp + namp, [](double a) { return a >= -32768.0 && a <= 32767.0; })) {
      gsfScaleInfo &e = p.scaleFactors.scaleTable[GSF_SUB_MEAN_CAL_AMPLITUDE - 1];
      // Starting from a null pointer with an old length of 0, this makes a new zeroed array. It
      // covers both counts, so a ping with fewer amplitudes than beams still has one entry for
      // each beam.
      if (grow(&p.mc_amplitude, 0, std::max(na, n))) {
        ampp = &p.mc_amplitude;
        // A new array needs an entry in the scale table too, as the field width decides the range
        // that qzsys_gsf_setscalefactors fits the values into.
        e.compressionFlag = GSF_FIELD_SIZE_TWO;
        e.multiplier = qzgsf::kArrayLayouts[GSF_SUB_MEAN_CAL_AMPLITUDE].default_multiplier;
        e.offset = 0.0;
      } else {
        ok = false;
      }
    }
    if (!ok) {
      *error = QZ_ERROR_NO_MEMORY;
      status = QZ_FAILURE;
    } else {
      // Raised only now that each array is long enough; whoever reads the ping trusts this count
      // for all of them.
      p.number_beams = static_cast<short>(nbath);
      bool any_good = false;
      for (int i = 0; i < nbath; i++) {
        const unsigned char f = static_cast<unsigned char>(beamflag[i]);
        if ((f & 1) == 0) any_good = true;
        p.beam_flags[i] = f;
        // Null beams are stored as plain zeros whatever the caller passed, which extraction
        // recognizes as null again.
        if (f == QZ_FLAG_NULL) {
          p.depth[i] = p.across_track[i] = p.along_track[i] = 0.0;
        } else {
          p.depth[i] = bath[i];
          p.across_track[i] = bathacrosstrack[i];
          p.along_track[i] = bathalongtrack[i];
        }
      }
      // The ping is marked bad when it has no good beam, and so also when it has no beams.
      p.ping_flags = any_good ? 0 : 1;
      if (ampp)
        for (int i = 0; i < namp; i++) (*ampp)[i] = amp[i];
      // A store that never held a GSF ping has no scale table; give it one
      // with four-byte depths and distances so converted beams survive.
      if (fresh_table && nbath > 0) {
        // The width is chosen before the scale factors are computed, because it sets the range
        // they are fitted to.
        for (int id : {GSF_SUB_DEPTH, GSF_SUB_ACROSS_TRACK, GSF_SUB_ALONG_TRACK})
          p.scaleFactors.scaleTable[id - 1].compressionFlag = GSF_FIELD_SIZE_FOUR;
      }
      // A new table is computed from scratch. Otherwise the file's own factors stay wherever they
      // still hold the new values.
      qzsys_gsf_setscalefactors(verbose, fresh_table ? 1 : 0, &p, error);
    }
  } else if (kind == QZ_DATA_COMMENT) {
    gsfComment &c = store->records.comment;
    store->dataID.recordID = GSF_RECORD_COMMENT;
    // The stored length includes the terminator, so "abc" takes and reports 4 bytes.
    const size_t L = comment_len + 1;
    // The length of the comment held last says nothing of its block's size.
    if (!c.comment || malloc_usable_size(c.comment) < L) {
      char *q = static_cast<char *>(std::realloc(c.comment, L));
      if (!q) {
        // The old block is still there and owned by the record, but a length of 0 makes it read as
        // empty.
        c.comment_length = 0;
        *error = QZ_ERROR_NO_MEMORY;
        status = QZ_FAILURE;
      } else {
        c.comment = q;
      }
    }
    if (status == QZ_SUCCESS) {
      // A null comment has length 0 and is never read; it is stored as an empty string.
      if (comment_len) std::memcpy(c.comment, comment, comment_len);
      c.comment[comment_len] = '\0';
      c.comment_length = static_cast<int>(L);
      c.comment_time = t;
    }
  }
  qz::trace::done(verbose, __func__, status, *error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                          double *pitch, double *heave, int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *store = as_store(store_ptr);
  *kind = store->kind;
  // The kind is handed out before this test, so a caller that gets the failure still learns what
  // the store holds.
  if (!holds(verbose, __func__, store, QZ_DATA_DATA, error)) return QZ_FAILURE;
  const gsfSwathBathyPing &p = store->records.mb_ping;
  *time_d = to_time_d(p.ping_time);
  // From here the GSF null values become 0. The reverse in insert_nav stores 0 as null, so a true
  // zero and a missing value look the same to callers.
  qz_get_date(verbose, *time_d, time_i);
  *navlon = p.longitude == GSF_NULL_LONGITUDE ? 0.0 : p.longitude;
  *navlat = p.latitude == GSF_NULL_LATITUDE ? 0.0 : p.latitude;
  *heading = p.heading == GSF_NULL_HEADING ? 0.0 : p.heading;
  *speed = p.speed == GSF_NULL_SPEED ? 0.0 : p.speed * kKnotsToKmh;
  *draft = p.depth_corrector == GSF_NULL_DEPTH_CORRECTOR ? 0.0 : p.depth_corrector;
  *roll = p.roll == GSF_NULL_ROLL ? 0.0 : p.roll;
  *pitch = p.pitch == GSF_NULL_PITCH ? 0.0 : p.pitch;
  *heave = p.heave == GSF_NULL_HEAVE ? 0.0 : p.heave;
  *error = QZ_ERROR_NONE;
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                         double navlon, double navlat, double speed, double heading, double draft, double roll,
                         double pitch, double heave, int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *store = as_store(store_ptr);
  *error = QZ_ERROR_NONE;
  // A store holding another kind is left alone and the call still succeeds, unlike extraction,
  // which fails.
  if (store->kind == QZ_DATA_DATA) {
    timespec t{};
    // Refused before the first field is set, so a bad time leaves the old navigation whole.
    if (!from_time_d(time_d, &t)) {
      *error = QZ_ERROR_BAD_TIME;
      qz::trace::done(verbose, __func__, QZ_FAILURE, *error);
      return QZ_FAILURE;
    }
    gsfSwathBathyPing &p = store->records.mb_ping;
    p.ping_time = t;
    p.longitude = navlon == 0.0 ? GSF_NULL_LONGITUDE : navlon;
    p.latitude = navlat == 0.0 ? GSF_NULL_LATITUDE : navlat;
    p.heading = heading == 0.0 ? GSF_NULL_HEADING : heading;
    // Zero speed is stored as zero, not as null, unlike the other fields here.
    p.speed = speed / kKnotsToKmh;
    p.depth_corrector = draft == 0.0 ? GSF_NULL_DEPTH_CORRECTOR : draft;
    p.roll = roll == 0.0 ? GSF_NULL_ROLL : roll;
    p.pitch = pitch == 0.0 ? GSF_NULL_PITCH : pitch;
    p.heave = heave == 0.0 ? GSF_NULL_HEAVE : heave;
  }
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transducer_depth,
                               double *altitude, int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *store = as_store(store_ptr);
  *kind = store->kind;
  if (!holds(verbose, __func__, store, QZ_DATA_DATA, error)) return QZ_FAILURE;
  gsfSwathBathyPing &p = store->records.mb_ping;
  // The null values must not enter the sum below. They are replaced in the store itself, so later
  // calls see 0 too.
  if (p.depth_corrector == GSF_NULL_DEPTH_CORRECTOR) p.depth_corrector = 0.0;
  if (p.heave == GSF_NULL_HEAVE) p.heave = 0.0;
  *transducer_depth = p.depth_corrector + p.heave;
  // This sensor carries its own altitude; for the others it is worked out from the depths.
  if (p.sensor_id == 109) {
    *altitude = p.sensor_data.altitude;
  } else if (p.depth) {
    double depth = 0.0;
    if (p.number_beams > 0) {
      const int c = p.number_beams / 2;
      // The middle beam is used unless it is flagged, and the good beam nearest nadir stands in
      // then. A depth of 100 with a corrector of 4 and a heave of 1 gives an altitude of 95.
      depth = (p.beam_flags && (p.beam_flags[c] & 1)) ? nadir_depth(p) : p.depth[c];
      // A middle beam without a usable depth gets the same replacement; if no beam is good, the
      // depth is 0.
      if (depth <= 0.0) depth = nadir_depth(p);
    }
    *altitude = depth - *transducer_depth;
  } else {
    *altitude = 0.0;
  }
  *error = QZ_ERROR_NONE;
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                              double altitude, int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *store = as_store(store_ptr);
  if (!holds(verbose, __func__, store, QZ_DATA_DATA, error)) return QZ_FAILURE;
  gsfSwathBathyPing &p = store->records.mb_ping;
  // A null heave reads back as 0 (extract_altitude), so it counts as 0 here.
  p.depth_corrector = transducer_depth - (p.heave == GSF_NULL_HEAVE ? 0.0 : p.heave);
  // Only this sensor has a place for the altitude. For others the value passed is not kept, and
  // extraction goes on deriving it from the depths.
  if (p.sensor_id == 109) p.sensor_data.altitude = altitude;
  *error = QZ_ERROR_NONE;
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                          double *velocity, int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *store = as_store(store_ptr);
  *kind = store->kind;
  if (!holds(verbose, __func__, store, QZ_DATA_VELOCITY_PROFILE, error)) return QZ_FAILURE;
  const gsfSVP &s = store->records.svp;
  *nsvp = (s.depth && s.sound_speed) ? std::clamp(s.number_points, 0, QZSYS_GSF_MAXSVP) : 0;
  // The count is limited to QZSYS_GSF_MAXSVP above, so a longer profile gives its first points
  // only, and a profile lacking either array gives none.
  for (int i = 0; i < *nsvp; i++) {
    depth[i] = s.depth[i];
    velocity[i] = s.sound_speed[i];
  }
  *error = QZ_ERROR_NONE;
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                         const double *velocity, int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *store = as_store(store_ptr);
  *error = QZ_ERROR_NONE;
  // Any other kind of record, or a negative count, changes nothing and still succeeds.
  if (store->kind == QZ_DATA_VELOCITY_PROFILE && nsvp >= 0) {
    gsfSVP &s = store->records.svp;
    // The present count stands for the size of the arrays. A shorter profile reuses them, and
    // growing again after that makes new ones even if the old would have been large enough.
    if (s.number_points < nsvp || !s.depth || !s.sound_speed) {
      // Grow both before touching either, so a failure leaves the profile whole.
      double *nd = static_cast<double *>(std::malloc(std::max<size_t>(size_t(nsvp), 1) * sizeof(double)));
      double *nv = static_cast<double *>(std::malloc(std::max<size_t>(size_t(nsvp), 1) * sizeof(double)));
      if (!nd || !nv) {
        // Either may have succeeded alone, and free accepts the null one.
        std::free(nd);
        std::free(nv);
        *error = QZ_ERROR_NO_MEMORY;
        qz::trace::done(verbose, __func__, QZ_FAILURE, *error);
        return QZ_FAILURE;
      }
      std::free(s.depth);
      std::free(s.sound_speed);
      s.depth = nd;
      s.sound_speed = nv;
    }
    s.number_points = nsvp;
    for (int i = 0; i < nsvp; i++) {
      s.depth[i] = depth[i];
      s.sound_speed[i] = velocity[i];
    }
  }
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                     double *angles, double *angles_forward, double *angles_null, double *heave,
                     double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *store = as_store(store_ptr);
  *kind = store->kind;
  if (!holds(verbose, __func__, store, QZ_DATA_DATA, error)) return QZ_FAILURE;
  const gsfSwathBathyPing &p = store->records.mb_ping;
  *nbeams = std::max<int>(p.number_beams, 0);
  *error = QZ_ERROR_NONE;
  if (p.travel_time && p.beam_angle) {
    const int id = p.sensor_id;
    const double *across = p.across_track;
    for (int i = 0; i < *nbeams; i++) {
      const double ac = across ? across[i] : 0.0;
      ttimes[i] = p.travel_time[i];
      // Angles are given as magnitudes; the side goes into angles_forward.
      angles[i] = std::fabs(p.beam_angle[i]);
      heave[i] = p.heave;
      alongtrack_offset[i] = 0.0;
      if (p.beam_angle_forward) {
        const double f = p.beam_angle_forward[i];
        angles_forward[i] = f;
        // A port beam, negative in both angle and distance, whose forward angle still points to
        // starboard is turned around: 10 becomes 190.
        if (p.beam_angle[i] < 0.0 && ac < 0.0 && (std::fabs(f) < 90.0 || std::fabs(f) > 270.0))
          angles_forward[i] += 180.0;
      } else {
        // Without forward angles the side alone decides: 180 to port, 0 to starboard.
        angles_forward[i] = (ac < 0.0 || p.beam_angle[i] < 0.0) ? 180.0 : 0.0;
        // A negative roll means that no conversion is wanted for this sensor.
        double roll = -1.0;
        // Both sign conventions for port beams end at the same roll: an angle of 60 with a
        // negative distance gives 60 + 90 = 150, and an angle of -60 gives 90 + 60 = 150. A
        // starboard 60 gives 30.
        if (id == 110 || id == 114 || id == 115)
          roll = (ac < 0.0 && p.beam_angle[i] > 0.0) ? p.beam_angle[i] + 90.0 : 90.0 - p.beam_angle[i];
        else if (id == 117)
          roll = 90.0 - p.beam_angle[i];
        // Overwrites the two angles set above with ones that take the ping's pitch into account.
        if (roll >= 0.0) {
          int geometry_error = 0;
          qz_rollpitch_to_takeoff(verbose, p.pitch, roll, &angles[i], &angles_forward[i], &geometry_error);
        }
      }
    }
    *draft = p.depth_corrector;
    // Sensors whose subrecord layout we do not decode give no surface sound
    // speed; 1500 m/s stands in rather than 0.
    const double surface = p.sensor_data.surface_velocity > 0.0 ? p.sensor_data.surface_velocity : 1500.0;
    double null_angle = 0.0;
    // When true, each beam's null angle is its own angle from the loop above; otherwise all beams
    // share null_angle.
    bool null_is_xtrk = false;
    *ssv = 1500.0;
    // Sensors that are not listed keep 1500 m/s and a null angle of 0.
    switch (id) {
      case 104:
        null_is_xtrk = true;
        break;
      case 105:
      case 111:
        *ssv = surface;
        null_is_xtrk = true;
        break;
      case 106:
      case 107:
      case 116:
        *ssv = surface;
        break;
      case 109:
        null_angle = 50.0;
        break;
      case 110:
      case 114:
      case 115:
      case 122:
        *ssv = surface;
        null_is_xtrk = true;
        break;
      case 117:
        *ssv = p.sensor_data.sound_vel > 0 ? double(p.sensor_data.sound_vel) : 1500.0;
        null_angle = 37.5;
        break;
      default:
        break;
    }
    // Runs after the loop because it copies the final angles, converted ones included.
    for (int i = 0; i < *nbeams; i++) angles_null[i] = null_is_xtrk ? angles[i] : null_angle;
  }
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                      int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *store = as_store(store_ptr);
  *kind = store->kind;
  if (!holds(verbose, __func__, store, QZ_DATA_DATA, error)) return QZ_FAILURE;
  *nbeams = std::max<int>(store->records.mb_ping.number_beams, 0);
  // No array of the ping is consulted, so each beam reports 0.
  for (int i = 0; i < *nbeams; i++) detects[i] = 0;
  *error = QZ_ERROR_NONE;
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  qz::trace::called(verbose, __func__);
  qzsys_gsf *src = as_store(store_ptr);
  qzsys_gsf *dst = as_store(copy_ptr);
  int status = QZ_SUCCESS;
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself is skipped, since source and target arrays would be the same
  // blocks. Unlike the reader's exchange of one member, this copies all the records the store
  // holds.
  if (src != dst) {
    if (gsfCopyRecords(&dst->records, &src->records) != 0) {
      *error = QZ_ERROR_NO_MEMORY;
      status = QZ_FAILURE;
    }
    dst->kind = src->kind;
    dst->dataID = src->dataID;
  }
  qz::trace::done(verbose, __func__, status, *error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_gsf_setscalefactors(int verbose, int reset_all, gsfSwathBathyPing *mb_ping, int *error) try {
  qz::trace::called(verbose, __func__);
  gsfSwathBathyPing &p = *mb_ping;
  const int n = std::max<int>(p.number_beams, 0);
  std::vector<double> scratch;
  for (int id = 1; id <= GSF_MAX_PING_ARRAY_SUBRECORDS; id++) {
    // Arrays that are not scaled, and below those the ping lacks, keep their table entries
    // unchanged.
    if (!qzgsf::is_scaled(id)) continue;
    const double *v = array_of(p, id, scratch);
    if (!v) continue;
    // Ids count from 1 and the table from 0.
    gsfScaleInfo &e = p.scaleFactors.scaleTable[id - 1];
    double mn = DBL_MAX, mx = DBL_MIN;
    for (int i = 0; i < n; i++) {
      mn = std::min(mn, v[i]);
      mx = std::max(mx, v[i]);
    }
    // The range of the field the library writes for this entry.
    const auto [lo, hi] = qzgsf::field_range(id, qzgsf::field_width(id, e.compressionFlag));
    const double m0 = qzgsf::kArrayLayouts[id].default_multiplier;
    double o = 0.0;
    // A value is written as (value + offset) * multiplier, so an unsigned field needs an offset
    // that lifts the minimum above zero: -3.2 gives 4 and is stored from 0.8.
    if (lo == 0.0 && mn < 0.0)
      o = std::floor(-mn) + 1.0;
    else if (id == GSF_SUB_DEPTH && p.depth_corrector > 0.0)
      o = std::floor(std::max(-p.depth_corrector, -mn)) + 1.0;
    const double T = e.offset;
    // The largest whole multiplier that keeps the maximum inside the field: 65535 over a maximum
    // of 100 gives 655. The next line does the same for the minimum of a signed field.
    const double m1 = (mx > 0.0 && mx > o) ? std::floor(hi / (mx + T)) : m0;
    const double m2 = (mn < 0.0 && mn < -o) ? std::floor(lo / (mn + T)) : m0;
    double m = std::min(m1, m2);
    // Written as a negated test so that NaN ends up at 1 as well.
    if (!(m > 1.0)) m = 1.0;
    // A kept entry must still hold this ping's values: a null beam's 0 under
    // a file's negative offset falls below an unsigned field.
    const bool kept_fits = mn > mx || ((mn + T) * e.multiplier >= lo && (mx + T) * e.multiplier <= hi);
    if (reset_all || e.multiplier > m || !kept_fits) {
      // The multiplier above was sized with the old offset, meaningless for
      // the new one (values below an old offset gave a multiplier of 1, the
      // depths cut to whole metres): it is sized again from the default,
      // within the field and the file's 32-bit word.
      m = m0;
      // With a field up to 65535 and a greatest depth of 6000 this gives 10, that is steps of 0.1
      // m.
      if (mx + o > 0.0) m = std::min(m, std::floor(hi / (mx + o)));
      if (mn + o < 0.0 && lo < 0.0) m = std::min(m, std::floor(lo / (mn + o)));
      m = std::clamp(m, 1.0, 2147483647.0);
      // The file's own multiplier, where it holds the values under the new
      // offset, is kept: an offset moved by whole units leaves every value
      // read on its grid, where another multiplier would move them all.
      const double em = e.multiplier;
      // Both offsets must be whole numbers for this. With multiplier 100, 12.34 is stored as 1234
      // under offset 0 and as 1634 under offset 4, and reads back as 12.34 either way. An unset
      // multiplier of 0 fails the first test.
      if (!reset_all && em >= 1.0 && em <= 2147483647.0 && (mx + o) * em <= hi && (mn + o) * em >= lo &&
          o == std::floor(o) && T == std::floor(T))
        m = em;
      e.multiplier = m;
      e.offset = o;
    }
  }
  if (verbose >= 4)
    for (int i = 0; i < GSF_MAX_PING_ARRAY_SUBRECORDS; i++)
      std::fprintf(stderr, "dbg4       scale %2d flag 0x%2.2x offset %g multiplier %g\n", i + 1,
                   p.scaleFactors.scaleTable[i].compressionFlag, p.scaleFactors.scaleTable[i].offset,
                   p.scaleFactors.scaleTable[i].multiplier);
  *error = QZ_ERROR_NONE;
  qz::trace::done(verbose, __func__, QZ_SUCCESS, *error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
