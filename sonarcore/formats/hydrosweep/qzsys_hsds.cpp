// System module of the Hydrosweep DS store (formats 21 to 26): record access
// between the 59-beam store and the library's ping view.
#include "sonarcore/qzsys_hsds.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sonarcore/formats/hydrosweep/hsds_internal.hpp"
#include "sonarcore/io/qz_template_clones.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Translates between the store, which keeps depths and distances as integer counts times a scale,
// and the caller's arrays of metres and flags. The sign of a depth count carries the beam's state:
// positive is good, negative is flagged and zero is no depth; extract decodes this and insert
// encodes it. Both directions share the scales held in the store, so insert writes its counts
// under the scale already there. Beam counts taken from the descriptor pass through two clamping
// helpers, and the functions for times, altitude, navigation and profiles first check that the
// store holds a fitting kind.
constexpr int kBeams = QZSYS_HSDS_BEAMS;
constexpr int kCenter = QZSYS_HSDS_CENTER_BEAM;
constexpr double kBeamSpacing = 1.51;  // degrees between neighbouring beams
constexpr double kBeamWidth = 2.3;     // degrees, given to the descriptor on extract
constexpr double kMsToKmh = 3.6;
// Rounded inverse of 3.6: the product of the two is 1.00000000008, so a speed that is extracted
// and inserted again comes back almost, but not exactly, the same.
constexpr double kKmhToMs = 0.2777777778;

void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// The descriptor's beam counts, never more than the store holds.
int bath_count(const void *sonarcore_ptr) {
  // With no descriptor the full beam count is used; a negative count in the descriptor becomes 0
  // and a larger one is cut to the store's size, which keeps the loops inside the arrays.
  const auto *d = static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  return d == nullptr ? kBeams : std::clamp(d->beams_bath_max, 0, kBeams);
}
int amp_count(const void *sonarcore_ptr) {
  // Unlike the bathymetry count, a missing descriptor gives 0 here, so extract then writes no
  // amplitudes.
  const auto *d = static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  return d == nullptr ? 0 : std::clamp(d->beams_amp_max, 0, kBeams);
}

// The store has no field for the seventh time element, so it is given as 0, and it must be set
// before qz_get_time turns the array into time_d.
void store_time(const qzsys_hsds &s, int time_i[7], double *time_d) {
  time_i[0] = s.year;
  time_i[1] = s.month;
  time_i[2] = s.day;
  time_i[3] = s.hour;
  time_i[4] = s.minute;
  time_i[5] = s.second;
  time_i[6] = 0;
  qz_get_time(0, time_i, time_d);
}

// Drops time_i[6], so a time that goes into the store and out again is cut to the whole second.
void set_time(qzsys_hsds &s, const int time_i[7]) {
  s.year = time_i[0];
  s.month = time_i[1];
  s.day = time_i[2];
  s.hour = time_i[3];
  s.minute = time_i[4];
  s.second = time_i[5];
}

// Angles from vertical of the beams: computed once, not per ping.
constexpr std::array<double, kBeams> beam_angles() {
  // The centre beam gets 0, the one below it in index -1.51 and the one above it 1.51; ttimes uses
  // the sign to tell the two sides apart.
  std::array<double, kBeams> a{};
  for (int i = 0; i < kBeams; i++) a[i] = (i - kCenter) * kBeamSpacing;
  return a;
}
constexpr std::array<double, kBeams> kBeamAngle = beam_angles();

// Depth of the beam nearest nadir among those whose scaled depth has the
// given sign; 0 when there is none.
double nearest_nadir(const qzsys_hsds &s, int n, bool good) {
  // Starting value larger than a real distance in metres, so the first beam that passes the sign
  // test is taken.
  double best = 99999999.9;
  double depth = 0.0;
  for (int i = 0; i < n; i++) {
    const double d = s.depth[i] * s.depth_scale;
    // Written as a negated comparison so that a NaN depth, from a NaN scale, is skipped as well as
    // a zero or a depth of the wrong sign.
    if (good ? !(d > 0.0) : !(d < 0.0)) continue;
    // Distances are counted in units of the depth scale too, so the same factor serves both.
    const double x = std::fabs(s.distance[i] * s.depth_scale);
    // The strict comparison leaves a tie with the lower beam index.
    if (x < best) {
      best = x;
      // A flagged depth is stored negative and is turned round here, so the result is positive in
      // both modes: a count of -4000 at a scale of 0.5 gives 2000.
      depth = good ? d : -d;
    }
  }
  return depth;
}

// Runs f(i) for i in [0, n): over whole blocks of W from the start, then,
// when N is known, over one block that ends at N and overlaps the last whole
// one. f(i) writes the same value however often it runs, and the blocks
// vectorise without a scalar tail (11 of a ping's 59 flags).
template <int N, int W, typename F>
[[gnu::always_inline]] inline void beam_blocks(int count, F f) {
  // N of 0 means the count is known only at run time, so a plain loop over count is used;
  // otherwise count is ignored and N rules.
  if constexpr (N == 0) {
    for (int i = 0; i < count; i++) f(i);
  } else {
    static_assert(N >= W);
    // For N = 59 and W = 32 this is 32: beams 0 to 31 run first, then 27 to 58, so 27 to 31 run
    // twice. For W = 4 it is 56, and the second block is 55 to 58, repeating beam 55.
    constexpr int kWhole = N / W * W;
    for (int i = 0; i < kWhole; i++) f(i);
    if constexpr (kWhole != N)
      for (int i = N - W; i < N; i++) f(i);
  }
}

// The store's beams into the caller's arrays; wider vectors where the
// processor has them (the same operations on each beam either way). One loop
// per array: a char store in a loop of doubles makes the vectors 32 beams
// wide, and a ping has 59. Count N at compile time when not 0.
template <int N>
QZ_TEMPLATE_CLONES_AVX2 void beams_out(const int *__restrict depth, const int *__restrict distance, double scale,
                                       int count, char *__restrict beamflag, double *__restrict bath,
                                       double *__restrict across, double *__restrict along) {
  // The sign of the count decides the flag. Only the fact of being flagged is stored, so each
  // flagged beam comes out as a manual flag, whatever reason it was inserted with.
  beam_blocks<N, 32>(count, [&](int i) {
    const int v = depth[i];
    beamflag[i] = v > 0 ? QZ_FLAG_NONE : v < 0 ? static_cast<char>(QZ_FLAG_FLAG | QZ_FLAG_MANUAL) : QZ_FLAG_NULL;
  });
  // |v| x scale is the record's depth for either sign; no depth is +0
  // (masked, not selected, or the conversion is moved into a branch).
  beam_blocks<N, 4>(count, [&](int i) {
    // The sign is removed because it belongs to the flag: -4000 and 4000 at a scale of 0.5 both
    // give 2000.
    const double magnitude = std::fabs(static_cast<double>(depth[i])) * scale;
    // Zero minus one wraps to all ones, which keeps the bits of the magnitude; for a zero count
    // the mask is 0 and the result is +0, even when the scale is infinite or NaN.
    const uint64_t keep = uint64_t{0} - static_cast<uint64_t>(depth[i] != 0);
    bath[i] = std::bit_cast<double>(std::bit_cast<uint64_t>(magnitude) & keep);
  });
  // Distances keep their sign, which tells the side of the track, and are converted even for beams
  // without a depth. The arrays are declared __restrict, so the caller must not pass overlapping
  // ones.
  beam_blocks<N, 4>(count, [&](int i) { across[i] = distance[i] * scale; });
  beam_blocks<N, 4>(count, [&](int i) { along[i] = 0.0; });
}

}  // namespace

namespace qz::hsds {

// Bounded on both sides: the input needs no terminator within in_size, and the output is always
// terminated. With out_size 8, at most 7 characters are kept. out_size must be at least 1, since 0
// - 1 wraps to a huge size_t.
void copy_text(char *out, size_t out_size, const char *in, size_t in_size) noexcept {
  const size_t n = std::min(strnlen(in, in_size), out_size - 1);
  std::memcpy(out, in, n);
  // Fills the rest of the field, not just one terminator, so no characters of a longer earlier
  // text remain in it.
  std::memset(out + n, 0, out_size - n);
}

}  // namespace qz::hsds

extern "C" {

int qzsys_hsds_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hsds_alloc";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_hsds), store_ptr, error);
  // A cleared store has both scales at 0, which insert takes as not set and replaces by 1.0;
  // without this they would hold whatever was in the memory.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_hsds));
  if (verbose >= 2) std::fprintf(stderr, "dbg2       store_ptr:  %p\n", *store_ptr);
  return qz::trace::finish(verbose, kName, status, error);
}
// The function body is itself a try block and this macro supplies its handler, so the two must
// stay together, and error must remain the name of the parameter.
QZ_ENTRY_CATCH(error)

int qzsys_hsds_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hsds_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // A store that was never allocated is not an error: both levels of pointer are tested and the
  // call then succeeds with nothing freed.
  if (store_ptr != nullptr && *store_ptr != nullptr) status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                          int *nss, int *error) try {
  constexpr const char *kName = "qzsys_hsds_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hsds *>(store_ptr);
  *kind = s.kind;
  // Only survey pings report beams. A calibration ping gives its kind with counts of 0, although
  // its store holds depths as well.
  const bool survey = s.kind == QZ_DATA_DATA;
  *nbath = survey ? bath_count(sonarcore_ptr) : 0;
  *namp = survey ? amp_count(sonarcore_ptr) : 0;
  *nss = 0;
  *error = QZ_ERROR_NONE;
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       kind:  %d\ndbg2       nbath: %d\ndbg2       namp:  %d\ndbg2       nss:   %d\n",
                 *kind, *nbath, *namp, *nss);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                       double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                       int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                       double *bathalongtrack, double * /*ss*/, double * /*ssacrosstrack*/,
                       double * /*ssalongtrack*/, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_hsds_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Not const, because extracting may repair the backscatter scale in the store, as seen further
  // down.
  auto &s = *static_cast<qzsys_hsds *>(store_ptr);
  *kind = s.kind;
  // Kinds other than survey and comment set nothing but *kind, so the caller must look at the kind
  // before using the other outputs.
  if (s.kind == QZ_DATA_DATA) {
    store_time(s, time_i, time_d);
    *navlon = s.longitude;
    *navlat = s.latitude;
    *heading = s.course_true;
    *speed = s.speed * kMsToKmh;
    if (auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr); d != nullptr) {
      // A side effect on the descriptor: the beam widths are set with each survey ping, and this
      // is skipped when there is no descriptor.
      d->beamwidth_xtrack = kBeamWidth;
      d->beamwidth_ltrack = kBeamWidth;
    }
    // Counts and scales in locals: the flag stores are chars, which could
    // alias them, and would reload them for every beam.
    const int n = bath_count(sonarcore_ptr);
    const int na = amp_count(sonarcore_ptr);
    *nbath = n;
    *namp = na;
    *nss = 0;
    // A full ping takes the version with the count fixed at compile time, where the overlapping
    // blocks apply; a smaller count must take the other, since the fixed one writes all 59 beams.
    if (n == kBeams)
      beams_out<kBeams>(s.depth, s.distance, s.depth_scale, n, beamflag, bath, bathacrosstrack, bathalongtrack);
    else
      beams_out<0>(s.depth, s.distance, s.depth_scale, n, beamflag, bath, bathacrosstrack, bathalongtrack);
    // The centre beam has its own depth as a floating value in metres, finer than a scaled count.
    // It replaces the computed one, so this must follow beams_out. The sign is dropped because the
    // flag already came from the count.
    if (n > kCenter) {
      bath[kCenter] = std::fabs(s.depth_center);
      bathacrosstrack[kCenter] = 0.0;
    }
    // A scale of zero or less would wipe out or invert the amplitudes, so it is replaced by 1.0,
    // in the store itself and not just for this call.
    if (s.back_scale <= 0.0) s.back_scale = 1.0;
    const double back_scale = s.back_scale;
    const int *back = s.back;
    for (int i = 0; i < na; i++) amp[i] = back[i] * back_scale;
    if (verbose >= 2) {
      std::fprintf(stderr, "dbg2       time:       %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d\n", time_i[0], time_i[1],
                   time_i[2], time_i[3], time_i[4], time_i[5]);
      std::fprintf(stderr, "dbg2       longitude:  %f\ndbg2       latitude:   %f\ndbg2       speed:      %f\n"
                           "dbg2       heading:    %f\ndbg2       nbath:      %d\ndbg2       namp:       %d\n",
                   *navlon, *navlat, *speed, *heading, *nbath, *namp);
    }
    if (verbose >= 4)
      for (int i = 0; i < *nbath; i++)
        std::fprintf(stderr, "dbg4       beam:%d  flag:%3d  bath:%f  acrosstrack:%f\n", i,
                     static_cast<unsigned char>(beamflag[i]), bath[i], bathacrosstrack[i]);
  } else if (s.kind == QZ_DATA_COMMENT) {
    // The caller's buffer must hold QZSYS_HSDS_COMMENT_LENGTH bytes, since the part after the text
    // is filled with zeros up to that size.
    qz::hsds::copy_text(comment, QZSYS_HSDS_COMMENT_LENGTH, s.comment, QZSYS_HSDS_COMMENT_LENGTH);
    if (verbose >= 2) std::fprintf(stderr, "dbg2       comment:    %s\n", comment);
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", *kind);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                      double /*time_d*/, double navlon, double navlat, double speed, double heading, int nbath,
                      int namp, int /*nss*/, const char *beamflag, const double *bath, const double *amp,
                      const double *bathacrosstrack, const double * /*bathalongtrack*/, const double * /*ss*/,
                      const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/, const char *comment,
                      int *error) try {
  constexpr const char *kName = "qzsys_hsds_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\ndbg2       nbath:      %d\n", kind, nbath);
  auto &s = *static_cast<qzsys_hsds *>(store_ptr);
  // Set for each kind, even those for which nothing else is inserted; their other fields keep
  // their values.
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    set_time(s, time_i);
    s.speed = speed * kKmhToMs;
    // Longitudes are kept in the 0 to 360 sense: -70.5 is stored as 289.5, and extract returns it
    // in that form.
    s.longitude = navlon < 0.0 ? navlon + 360.0 : navlon;
    s.latitude = navlat;
    s.course_true = heading;
    // Counts rounded to the nearest: a depth read under a scale of 0.29 m
    // (1 count is 0.28999... m) goes back to its count, not the one below.
    double factor = 1.0;
    // A positive scale already in the store is kept, so the counts match those of the record it
    // came from. At a scale of 0.5 the factor is 2, and a depth of 1000 m becomes 2000 counts. An
    // unset scale becomes 1.0, which means whole metres.
    if (s.depth_scale > 0.0)
      factor = 1.0 / s.depth_scale;
    else
      s.depth_scale = 1.0;
    // More beams than the store holds are dropped; with fewer, the beams from nb upward keep their
    // earlier counts.
    const int nb = std::clamp(nbath, 0, kBeams);
    // The three arrays are needed together; if one is null, the depths, the distances and the
    // centre depth all stay as they were.
    if (beamflag != nullptr && bath != nullptr && bathacrosstrack != nullptr) {
      for (int i = 0; i < nb; i++) {
        // Made unsigned before testing, since a plain char may be signed and a flag with its top
        // bit set would then compare as a negative number.
        const auto f = static_cast<unsigned char>(beamflag[i]);
        if (f == QZ_FLAG_NULL)
          s.depth[i] = 0;
        else if ((f & QZ_FLAG_FLAG) != 0)
          s.depth[i] = qz::round_to<int>(-bath[i] * factor);
        else
          s.depth[i] = qz::round_to<int>(bath[i] * factor);
        // Stored for null beams too, in counts of the depth scale.
        s.distance[i] = qz::round_to<int>(bathacrosstrack[i] * factor);
      }
      // Extract prefers depth_center to the count of the centre beam, so it has to be updated
      // along with it, or an edited centre depth would come back with its old value. It is in
      // metres and takes no scale.
      if (nb > kCenter) {
        const auto f = static_cast<unsigned char>(beamflag[kCenter]);
        s.depth_center = f == QZ_FLAG_NULL ? 0.0 : (f & QZ_FLAG_FLAG) != 0 ? -bath[kCenter] : bath[kCenter];
      }
    }
    // Must come before the division below. At a scale of 0.5 an amplitude of 12.3 becomes 24.6 and
    // is stored as 25, which extract returns as 12.5.
    if (s.back_scale <= 0.0) s.back_scale = 1.0;
    const int na = std::clamp(namp, 0, kBeams);
    if (amp != nullptr)
      for (int i = 0; i < na; i++) s.back[i] = qz::round_to<int>(amp[i] / s.back_scale);
  } else if (kind == QZ_DATA_COMMENT) {
    // A null comment empties the field. A longer one is cut to leave room for the terminator, and
    // at most QZ_COMMENT_MAXLINE bytes of the input are looked at.
    if (comment != nullptr)
      qz::hsds::copy_text(s.comment, QZSYS_HSDS_COMMENT_LENGTH, comment, QZ_COMMENT_MAXLINE);
    else
      std::memset(s.comment, 0, sizeof(s.comment));
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                      double *angles, double *angles_forward, double *angles_null, double *heave,
                      double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_hsds_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // The draught and keel velocity returned below are not part of a ping body in format 24: its
  // reader keeps them in the work area from the last mean velocity record.
  const auto &s = *static_cast<const qzsys_hsds *>(store_ptr);
  *kind = s.kind;
  // Calibration pings are accepted here as well as survey pings, unlike in detects and
  // extract_nav.
  if (s.kind != QZ_DATA_DATA && s.kind != QZ_DATA_CALIBRATE) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = bath_count(sonarcore_ptr);
  for (int i = 0; i < *nbeams; i++) {
    // Travel times are counts like the depths, but have a scale of their own.
    ttimes[i] = s.travel_time[i] * s.time_scale;
    // The angle is given as a magnitude and the side goes into angles_forward: two beams below the
    // centre, -3.02 becomes 3.02 with 180, and two above it becomes 3.02 with 0.
    angles[i] = std::fabs(kBeamAngle[i]);
    angles_forward[i] = kBeamAngle[i] < 0.0 ? 180.0 : 0.0;
    angles_null[i] = 0.0;
    // The store has one heave for the ping, so each beam gets the same value.
    heave[i] = s.heave;
    alongtrack_offset[i] = 0.0;
  }
  *draft = s.draught;
  *ssv = s.keel_velocity;
  *error = QZ_ERROR_NONE;
  if (verbose >= 2) std::fprintf(stderr, "dbg2       nbeams:     %d\ndbg2       draft:      %f\n", *nbeams, *draft);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                       int *error) try {
  constexpr const char *kName = "qzsys_hsds_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hsds *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = bath_count(sonarcore_ptr);
  // The store's detection method is the same for all beams, so nothing is read from it here.
  for (int i = 0; i < *nbeams; i++) detects[i] = 1;  // amplitude detection
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_hsds_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hsds *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA && s.kind != QZ_DATA_CALIBRATE) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  const int n = bath_count(sonarcore_ptr);
  // Starts from the middle beam of the descriptor's count, which is beam 29 for 59 beams; the test
  // for n > 0 keeps a count of 0 from using beam 0.
  double d = n > 0 ? s.depth[n / 2] * s.depth_scale : 0.0;
  // A flagged or missing middle beam sends the search to the good beam nearest the track.
  if (!(d > 0.0)) d = nearest_nadir(s, n, true);
  // Flagged depths are the last resort, used only when no good one exists, and come back positive.
  // The order matters: searching these first would prefer a rejected depth to a good one.
  if (!(d > 0.0)) d = nearest_nadir(s, n, false);
  *transducer_depth = s.draught;
  *altitude = d - s.draught;
  *error = QZ_ERROR_NONE;
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       transducer_depth: %f\ndbg2       altitude:         %f\n", *transducer_depth,
                 *altitude);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                           double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                           double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_hsds_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hsds *>(store_ptr);
  *kind = s.kind;
  // Calibration pings are refused, although ttimes and extract_altitude take them.
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  store_time(s, time_i, time_d);
  *navlon = s.longitude;
  *navlat = s.latitude;
  *speed = s.speed * kMsToKmh;
  *heading = s.course_true;
  *draft = s.draught;
  *roll = s.roll;
  *pitch = s.pitch;
  *heave = s.heave;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double /*time_d*/,
                          double navlon, double navlat, double speed, double heading, double draft, double roll,
                          double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_hsds_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_hsds *>(store_ptr);
  // Other kinds are left untouched and the call still succeeds, so success does not prove that the
  // navigation was stored.
  if (s.kind == QZ_DATA_DATA) {
    set_time(s, time_i);
    s.longitude = navlon < 0.0 ? navlon + 360.0 : navlon;
    s.latitude = navlat;
    s.course_true = heading;
    s.speed = speed * kKmhToMs;
    // The format 24 ping body has no draught field, so in that format this value reaches a file
    // only when a mean velocity record is written.
    s.draught = draft;
    s.roll = roll;
    s.pitch = pitch;
    s.heave = heave;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                           double *velocity, int *error) try {
  constexpr const char *kName = "qzsys_hsds_extract_svp";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hsds *>(store_ptr);
  *kind = s.kind;
  // Profiles exist only in velocity profile records; a ping is refused even if its store still
  // carries values from an earlier profile.
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nsvp = std::clamp(s.num_vel, 0, QZSYS_HSDS_PROFILE_MAX);
  // The caller's arrays need room for up to QZSYS_HSDS_PROFILE_MAX points.
  for (int i = 0; i < *nsvp; i++) {
    depth[i] = s.water_depth[i];
    velocity[i] = s.velocity[i];
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       nsvp:       %d\n", *nsvp);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                          const double *velocity, int *error) try {
  constexpr const char *kName = "qzsys_hsds_insert_svp";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_hsds *>(store_ptr);
  if (s.kind == QZ_DATA_VELOCITY_PROFILE) {
    // Points beyond the maximum are dropped and a negative count becomes 0. Entries after num_vel
    // keep their old values, and the format 24 writer puts out the whole arrays, so only num_vel
    // tells which points count.
    s.num_vel = std::clamp(nsvp, 0, QZSYS_HSDS_PROFILE_MAX);
    for (int i = 0; i < s.num_vel; i++) {
      s.water_depth[i] = depth[i];
      s.velocity[i] = velocity[i];
    }
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsds_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hsds_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Copying a store onto itself is skipped, because memcpy does not allow overlapping memory. The
  // store is copied as plain bytes, so a pointer added to it would end up shared by both copies.
  if (store_ptr != copy_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_hsds));
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
