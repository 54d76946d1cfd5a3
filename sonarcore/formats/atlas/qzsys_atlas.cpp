// STN Atlas system module: record access to the store of formats 182 and
// 183, the beam-angle tables and the travel-time correction.
#include "sonarcore/formats/atlas/qzsys_atlas.h"

#include <algorithm>
#include <array>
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

// The store keeps roll, pitch, heading and the beam tables in radians while callers work in
// degrees, so the read paths multiply by kRtd and the insert paths by kDtr.
constexpr double kRtd = 57.29577951308232;
constexpr double kDtr = 0.017453292519943295;
// Reported for both the across-track and the along-track direction whenever extract is given a
// descriptor; nothing in the record changes it.
constexpr double kBeamWidth = 2.3;

// Beam angles equally spaced from -a to +a, port first.
template <int N>
constexpr std::array<double, N> spread(double a) {
  // Value-initialised because a constexpr function may not leave a variable uninitialised before
  // C++20. N must be at least 2, as the step divides by N - 1.
  std::array<double, N> t{};
  // With a = 0.779988 and N = 59 the step is 1.559976 / 58 = 0.026896, and beam 29 falls at about
  // 0. With N = 140 no beam points straight down: beams 69 and 70 lie at about -0.0056 and
  // +0.0056.
  for (int i = 0; i < N; i++) t[i] = -a + i * (2.0 * a / (N - 1));
  return t;
}
// The outermost angle in radians, about 44.69 degrees.
constexpr double kNarrow = 0.779988;  // start_opmode[3] 0
// The outermost angle in radians, about 59.59 degrees.
constexpr double kWide = 1.040042;    // start_opmode[3] 1
// The four tables are built at compile time and live as long as the program, so
// qzsys_atlas_beam_angles can hand out pointers into them.
constexpr auto kNarrow59 = spread<59>(kNarrow);
constexpr auto kNarrow140 = spread<140>(kNarrow);
constexpr auto kWide59 = spread<59>(kWide);
constexpr auto kWide140 = spread<140>(kWide);

// Travel-time corrections of 140-beam pings, milliseconds: A is added
// (start_opmode[6] 1), B subtracted (start_opmode[6] 2).
constexpr double kCorrectionA[140] = {
    -24,     -24,     -24,     -24,     -24,     -24,     -24,     -24,     -24,     -24,     -24,     -24,     -24,
    -24,     -24,     -24,     -24,     -24,     -24,     -24,     -24,     -23.973, -23.907, -23.76,  -23.52,  -23.2,
    -22.84,  -22.453, -22.067, -21.68,  -21.32,  -21,     -20.76,  -20.6,   -20.533, -20.507, -20.507, -20.507, -20.507,
    -20.507, -20.507, -20.507, -20.507, -20.507, -20.507, -20.507, -20.507, -20.507, -20.493, -20.453, -20.373, -20.253,
    -20.08,  -19.88,  -19.68,  -19.467, -19.253, -19.053, -18.84,  -18.627, -18.44,  -18.267, -18.133, -18.053, -18.013,
    -18,     -18,     -18,     -18,     -18,     -18,     -18,     -18,     -18,     -17.92,  -17.693, -17.24,  -16.493,
    -15.507, -14.387, -13.173, -11.973, -10.76,  -9.547,  -8.347,  -7.133,  -6.013,  -5.027,  -4.267,  -3.813,  -3.587,
    -3.507,  -3.507,  -3.507,  -3.507,  -3.507,  -3.507,  -3.507,  -3.507,  -3.507,  -3.507,  -3.507,  -3.507,  -3.507,
    -3.48,   -3.413,  -3.267,  -3.027,  -2.707,  -2.347,  -1.96,   -1.56,   -1.173,  -0.813,  -0.493,  -0.253,  -0.093,
    -0.027,  0,       0,       0,       0,       0,       0,       0,       0,       0,       0,       0,       0,
    0,       0,       0,       0,       0,       0,       0,       0,       0,       0};
// The entries are zero or negative, so subtracting them lengthens the time where adding those of
// table A shortens it: beam 0 gains 64 ms here and loses 24 ms there.
constexpr double kCorrectionB[140] = {
    -64,     -64,     -64,     -64,     -64,     -64,     -64,     -63.96,  -63.84,  -63.587, -63.173, -62.627, -62,
    -61.333, -60.667, -60,     -59.333, -58.667, -58,     -57.333, -56.667, -56,     -55.373, -54.84,  -54.413, -54.173,
    -54.04,  -54,     -54,     -54,     -54,     -54,     -54,     -54,     -54,     -54,     -54,     -54,     -54,
    -54,     -54,     -54,     -53.973, -53.92,  -53.787, -53.587, -53.307, -53,     -52.667, -52.333, -52,     -51.667,
    -51.333, -51,     -50.667, -50.333, -50,     -49.667, -49.333, -49,     -48.693, -48.413, -48.213, -48.08,  -48.027,
    -48,     -48,     -48,     -48,     -48,     -48,     -48,     -48,     -48,     -47.853, -47.387, -46.467, -44.947,
    -42.96,  -40.653, -38.213, -35.76,  -33.307, -30.867, -28.413, -25.96,  -23.52,  -21.067, -18.613, -16.307, -14.253,
    -12.6,   -11.493, -10.787, -10.4,   -10.2,   -10.08,  -10.027, -10,     -10,     -10,     -10,     -10,     -10,
    -10,     -10,     -10,     -10,     -10,     -10,     -10,     -9.96,   -9.84,   -9.613,  -9.227,  -8.72,   -8.133,
    -7.507,  -6.88,   -6.253,  -5.627,  -5,      -4.387,  -3.76,   -3.133,  -2.507,  -1.88,   -1.293,  -0.787,  -0.387,
    -0.16,   -0.04,   0,       0,       0,       0,       0,       0,       0,       0};

// In alloc and deall the second pointer printed is the address of the caller's store pointer; in
// the other entry points it is the store itself.
void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// The beam count clamped to what the arrays hold: -3 gives 0, and a count above
// QZSYS_ATLAS_MAXBEAMS gives that limit. Loops over the beam arrays use it where the count in the
// store has not been checked otherwise.
int beams_of(const qzsys_atlas &s) {
  return s.tt_beam_cnt < 0 ? 0 : s.tt_beam_cnt > QZSYS_ATLAS_MAXBEAMS ? QZSYS_ATLAS_MAXBEAMS : s.tt_beam_cnt;
}

// Sidescan counts that fit the store, else none.
bool pixel_counts(const qzsys_atlas &s, int *bb, int *sb) {
  *bb = s.ss_max_side_bb_cnt;
  *sb = s.ss_max_side_sb_cnt;
  // The sum is formed in long, so that two large counts do not overflow int where long is wider.
  if (*bb < 0 || *sb < 0 || *bb + static_cast<long>(*sb) > QZSYS_ATLAS_MAXPIXELS) {
    *bb = *sb = 0;
    // The callers here ignore the result and rely on both counts being zero, which turns their
    // pixel loops into no-ops.
    return false;
  }
  return true;
}

// A value stored in one byte: truncated toward zero, kept in 0 to 255.
uint8_t to_byte(double v) {
  // Written as a negated comparison so that NaN also ends up as 0; v <= 0.0 would let it through
  // to the cast.
  if (!(v > 0.0)) return 0;
  // Must come before the cast, since converting a double outside the range of uint8_t is
  // undefined. 300.0 gives 255 and 254.9 gives 254.
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

// The first of n pixels whose time j * spacing + delay lies after tmin. With
// spacing >= 0 the test goes from false to true at most once along j (NaN
// and infinite values included), so halving finds the pixel a scan would.
int first_after(double spacing, double delay, double tmin, int n) {
  // hi starts at n, not n - 1, so that n is the answer when no pixel lies after tmin.
  int lo = 0, hi = n;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    // With spacing 0.5, delay 0, tmin 1.2 and n = 4 the times are 0, 0.5, 1.0 and 1.5. mid = 2
    // fails and sets lo to 3, mid = 3 passes and sets hi to 3, so 3 is returned and pixels 0 to 2
    // stay empty.
    if (mid * spacing + delay > tmin)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// Sidescan pixels and their across-track distances; a pixel no later than
// the first bottom return has no range and stays empty.
__attribute__((target_clones("avx2", "default"))) void place_pixels(const qzsys_atlas &s, double tmin, int bb,
                                                                    int sb, double *ss, double *across) {
  // Local copies, because the double fields of s could alias ss and across; without them each
  // store in the loops might force a reload.
  const double spacing = s.ss_timespacing;
  const double delay = s.ss_timedelay;
  const double cmean = s.start_cmean;
  // The first return is taken as coming from straight below, so h is the height over a flat
  // bottom. Distances then follow from Pythagoras: tmin 0.1 and cmean 1500 give h = 75, and a
  // pixel at 0.125 has r = 93.75 and lies 56.25 out.
  const double h = tmin * cmean / 2.0;
  const int ns = bb + sb;
  // Negated so that a NaN spacing takes this branch as well as a negative one. first_after needs
  // times that do not decrease, so halving cannot be used here.
  if (!(spacing >= 0.0)) {
    // Times out of order: pixel by pixel.
    for (int k = 0; k < ns; k++) ss[k] = across[k] = 0.0;
    // Skipped pixels write nothing and depend on the zeros set just before.
    for (int j = 0; j < bb; j++) {
      const double t = j * spacing + delay;
      if (!(t > tmin)) continue;
      const double r = t * cmean / 2.0;
      ss[bb - 1 - j] = s.ss_pixels[j];
      across[bb - 1 - j] = -std::sqrt(r * r - h * h);
    }
    // Starboard time starts again at the centre, hence i - bb, while the sample is still taken
    // from index i because both sides share one array.
    for (int i = bb; i < ns; i++) {
      const double t = (i - bb) * spacing + delay;
      if (!(t > tmin)) continue;
      const double r = t * cmean / 2.0;
      ss[i] = s.ss_pixels[i];
      across[i] = std::sqrt(r * r - h * h);
    }
    return;
  }
  // Times grow with j: the empty pixels come first on each side. Port
  // pixels are walked in swath order, which vectorises.
  const int port = bb - first_after(spacing, delay, tmin, bb);
  // The outermost port pixel comes first. With bb = 4 and one empty pixel, port is 3: k = 0, 1, 2
  // take samples 3, 2, 1, and k = 3 is cleared below. As j stays at or above the first pixel after
  // tmin, r is not below h for non-negative times and sound speed, and the root is real.
  for (int k = 0; k < port; k++) {
    const int j = bb - 1 - k;
    const double r = (j * spacing + delay) * cmean / 2.0;
    ss[k] = s.ss_pixels[j];
    across[k] = -std::sqrt(r * r - h * h);
  }
  // These are the port pixels next to the centre, too early to have a range. They must be written,
  // as the caller's arrays may hold values of the previous ping.
  for (int k = port; k < bb; k++) ss[k] = across[k] = 0.0;
  // Both sides use the same spacing and delay, but the search runs again because sb can differ
  // from bb.
  const int i0 = first_after(spacing, delay, tmin, sb);
  for (int i = 0; i < i0; i++) ss[bb + i] = across[bb + i] = 0.0;
  for (int i = i0; i < sb; i++) {
    const double r = (i * spacing + delay) * cmean / 2.0;
    ss[bb + i] = s.ss_pixels[bb + i];
    across[bb + i] = std::sqrt(r * r - h * h);
  }
}

}  // namespace

extern "C" {

// Picks the table for the ping's mode and beam count, or returns nullptr when the pair has none.
// The match on the exact count is what keeps an index below tt_beam_cnt inside the table. The
// result points to constant data that the caller must not free.
const double *qzsys_atlas_beam_angles(const qzsys_atlas *s) {
  const int mode = s->start_opmode[3];
  if (mode == 0 && s->tt_beam_cnt == 59) return kNarrow59.data();
  if (mode == 0 && s->tt_beam_cnt == 140) return kNarrow140.data();
  if (mode == 1 && s->tt_beam_cnt == 59) return kWide59.data();
  if (mode == 1 && s->tt_beam_cnt == 140) return kWide140.data();
  return nullptr;
}

int qzsys_atlas_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_atlas_alloc";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_atlas), store_ptr, error);
  if (status == QZ_SUCCESS) {
    auto *s = static_cast<qzsys_atlas *>(*store_ptr);
    // A byte-wise clear is enough because the store is handled as flat data, here and in
    // qzsys_atlas_copy.
    std::memset(s, 0, sizeof(qzsys_atlas));
    // Beams that have not been filled are marked as null, which keeps them out of the search for
    // the earliest return in extract and out of the second pass in extract_altitude.
    std::memset(s->proc_beamflag, QZ_FLAG_NULL, sizeof(s->proc_beamflag));
  }
  return qz::trace::finish(verbose, kName, status, error);
}
// Closes the function-try-block of the entry point. The handler can name the parameter error, but
// not the locals of the body.
QZ_ENTRY_CATCH(error)

int qzsys_atlas_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_atlas_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // A store that was never allocated, or a null store_ptr, counts as success.
  if (store_ptr != nullptr && *store_ptr != nullptr) status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_atlas_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                           int *nss, int *error) try {
  constexpr const char *kName = "qzsys_atlas_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_atlas *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = *nss = 0;
  // Other kinds report zero sizes, calibration pings included. For survey pings the counts come
  // from the same helpers as in extract, so arrays sized from this call fit what extract writes.
  if (s.kind == QZ_DATA_DATA) {
    *nbath = *namp = beams_of(s);
    int bb = 0, sb = 0;
    pixel_counts(s, &bb, &sb);
    *nss = bb + sb;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_atlas_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                        double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                        char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                        double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_atlas_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_atlas *>(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_COMMENT) {
    // The caller's buffer must hold QZSYS_ATLAS_COMMENT_LENGTH characters. Longer text is cut and
    // still terminated.
    std::snprintf(comment, QZSYS_ATLAS_COMMENT_LENGTH, "%s", s.comment);
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
  // Only the kind is set for the remaining kinds. The call succeeds, yet counts, time and arrays
  // keep what the caller had in them.
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *time_d = s.start_transmit_time_d;
  qz_get_date(verbose, *time_d, time_i);
  *navlon = s.proc_navlon;
  *navlat = s.proc_navlat;
  *heading = s.start_heading * kRtd;
  *speed = s.proc_speed * 3.6;
  // The descriptor may be null in this function; then only the beam widths go unreported.
  if (d != nullptr) d->beamwidth_xtrack = d->beamwidth_ltrack = kBeamWidth;

  const int n = beams_of(s);
  *nbath = *namp = n;
  // Flags apart: a char store may alias anything and keeps the loop scalar.
  for (int i = 0; i < n; i++) beamflag[i] = static_cast<char>(s.proc_beamflag[i]);
  // Stays this large when no beam qualifies, so pixels with ordinary times all count as too early
  // and the sidescan comes out empty.
  double tmin = 999999.9;
  for (int i = 0; i < n; i++) {
    bath[i] = s.proc_bath[i];
    bathacrosstrack[i] = s.proc_bathacrosstrack[i];
    bathalongtrack[i] = s.proc_bathalongtrack[i];
    amp[i] = s.tt_amplitude[i];
    // Flagged beams still count here, since a rejected depth has a travel time; only null beams
    // are left out. This loop has to finish before place_pixels, which needs the minimum over the
    // whole ping.
    if (s.proc_beamflag[i] != QZ_FLAG_NULL && s.tt_traveltime[i] < tmin) tmin = s.tt_traveltime[i];
  }

  // Port pixel j lies j spacings after the delay and goes outward from the
  // centre: swath pixel bb - 1 - j. Starboard pixels follow in order.
  int bb = 0, sb = 0;
  pixel_counts(s, &bb, &sb);
  const int nss_out = bb + sb;
  *nss = nss_out;
  std::fill_n(ssalongtrack, nss_out, 0.0);
  place_pixels(s, tmin, bb, sb, ss, ssacrosstrack);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_atlas_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                       double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                       const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                       const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                       const double *ssalongtrack, const char *comment, int *error) try {
  constexpr const char *kName = "qzsys_atlas_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)time_i;
  (void)namp;
  (void)ssalongtrack;
  auto &s = *static_cast<qzsys_atlas *>(store_ptr);
  // Set before the kind is looked at, so the store takes the new kind even when nothing else is
  // copied.
  s.kind = kind;
  if (kind == QZ_DATA_COMMENT) {
    // A null comment is stored as an empty string, since passing null for %s is undefined.
    std::snprintf(s.comment, sizeof(s.comment), "%s", comment != nullptr ? comment : "");
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
  if (kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  // The inverse of the scaling in extract: 18.0 comes in, 5.0 is stored, and 18.0 goes out again.
  s.proc_speed = speed / 3.6;
  s.start_transmit_time_d = time_d;
  s.proc_navlon = navlon;
  s.proc_navlat = navlat;
  s.start_heading = heading * kDtr;
  // Counts beyond the store's arrays leave those values as they are.
  if (nbath >= 0 && nbath <= QZSYS_ATLAS_MAXBEAMS) {
    // The travel times have no counterpart among the arguments and keep their old values, also
    // when the beam count changes.
    s.tt_beam_cnt = nbath;
    for (int i = 0; i < nbath; i++) {
      s.proc_bath[i] = bath[i];
      s.proc_beamflag[i] = static_cast<uint8_t>(beamflag[i]);
      s.proc_bathacrosstrack[i] = bathacrosstrack[i];
      s.proc_bathalongtrack[i] = bathalongtrack[i];
      // Amplitudes lose their fraction and anything beyond 255, so extract may return a value
      // different from the one inserted.
      s.tt_amplitude[i] = to_byte(amp[i]);
    }
  }
  // The across-track distances are not stored. They serve only to find the centre below; extract
  // works them out again from the timing fields and the travel times.
  if (nss >= 0 && nss <= QZSYS_ATLAS_MAXPIXELS) {
    // A stored split whose sides add up to nss is kept, so an extract followed by an insert puts
    // the samples back where they were. Otherwise the split is derived from the data.
    if (nss != s.ss_max_side_bb_cnt + static_cast<long>(s.ss_max_side_sb_cnt) || s.ss_max_side_bb_cnt < 0 ||
        s.ss_max_side_sb_cnt < 0) {
      // The first starboard pixel is the one with a value nearest nadir.
      int centre = 0;
      // Empty pixels must not take part: extract gives them distance 0, and they would win as
      // nearest to nadir.
      double best = 99999.9;
      for (int k = 0; k < nss; k++)
        if (ss[k] > 0.0 && std::fabs(ssacrosstrack[k]) < best) {
          best = std::fabs(ssacrosstrack[k]);
          centre = k;
        }
      // With 1000 pixels and the nearest one at 480, port gets 480 and starboard 520. A centre of
      // 0 also means that no pixel had a value, and the swath is then halved: 500 and 500.
      s.ss_max_side_bb_cnt = centre > 0 ? centre : nss / 2;
      s.ss_max_side_sb_cnt = centre > 0 ? nss - centre : nss / 2;
    }
    const int bb = s.ss_max_side_bb_cnt;
    // Undoes the reversal made by place_pixels: with bb = 4, sample 0, next to the centre, comes
    // from swath pixel 3.
    for (int j = 0; j < bb; j++) s.ss_pixels[j] = to_byte(ss[bb - 1 - j]);
    for (int i = bb; i < nss; i++) s.ss_pixels[i] = to_byte(ss[i]);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_atlas_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                            double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                            double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_atlas_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_atlas *>(store_ptr);
  *kind = s.kind;
  // Unlike extract, which succeeds for other kinds, this call fails for them and takes the error
  // code from the kind.
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *time_d = s.start_transmit_time_d;
  qz_get_date(verbose, *time_d, time_i);
  *navlon = s.proc_navlon;
  *navlat = s.proc_navlat;
  *heading = s.start_heading * kRtd;
  *speed = s.proc_speed * 3.6;
  *draft = s.tt_draught;
  *roll = s.start_roll * kRtd;
  *pitch = s.start_pitch * kRtd;
  *heave = s.start_heave;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_atlas_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                           double navlon, double navlat, double speed, double heading, double draft, double roll,
                           double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_atlas_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)time_i;
  auto &s = *static_cast<qzsys_atlas *>(store_ptr);
  // The kind already in the store decides, as none is passed in. For other kinds nothing changes
  // and the call still succeeds.
  if (s.kind == QZ_DATA_DATA) {
    s.proc_speed = speed / 3.6;
    s.start_transmit_time_d = time_d;
    s.proc_navlon = navlon;
    s.proc_navlat = navlat;
    s.start_heading = heading * kDtr;
    s.start_roll = roll * kDtr;
    s.start_pitch = pitch * kDtr;
    s.tt_draught = draft;
    s.start_heave = heave;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_atlas_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transducer_depth,
                                 double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_atlas_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_atlas *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *error = QZ_ERROR_NONE;
  *transducer_depth = s.tt_draught + s.start_heave;
  // Altitude is the depth of the chosen beam less the transducer depth: draught 6.0 and heave 0.5
  // give 6.5, and a depth of 106.5 then gives 100.0. Without a usable beam it is 0.
  const int n = beams_of(s);
  // Nearest nadir among the good beams, else among the flagged ones.
  auto nearest = [&](bool good_only) {
    int pick = -1;
    double best = 99999999.9;
    for (int i = 0; i < n; i++) {
      // The first pass wants the lowest flag bit clear. The second accepts any beam that is not
      // null, so a ping with all its beams flagged still yields an altitude.
      const bool usable = good_only ? (s.proc_beamflag[i] & 1) == 0 : s.proc_beamflag[i] != QZ_FLAG_NULL;
      // The strict comparison keeps the lower beam index on a tie and passes over NaN distances.
      if (usable && std::fabs(s.proc_bathacrosstrack[i]) < best) {
        best = std::fabs(s.proc_bathacrosstrack[i]);
        pick = i;
      }
    }
    return pick;
  };
  int beam = nearest(true);
  // pick is -1 when no beam qualified, which keeps beam 0 a valid answer.
  if (beam < 0) beam = nearest(false);
  *altitude = beam >= 0 ? s.proc_bath[beam] - *transducer_depth : 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_atlas_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                       double *angles, double *angles_forward, double *angles_null, double *heave,
                       double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_atlas_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)draft;
  (void)ssv;
  const auto &s = *static_cast<const qzsys_atlas *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  const double *table = qzsys_atlas_beam_angles(&s);
  if (table == nullptr) {
    // No beam geometry is known for this beam count or mode.
    *nbeams = 0;
    *error = QZ_ERROR_OTHER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = s.tt_beam_cnt;
  // The raw count can be used without clamping, because a table was found and the count is
  // therefore 59 or 140.
  for (int i = 0; i < s.tt_beam_cnt; i++) {
    const double a = table[i];
    ttimes[i] = s.tt_traveltime[i];
    // The signed table angle is split into a magnitude and a direction. The first beam of
    // kNarrow59, at -0.779988, becomes 44.69 degrees with a forward angle of 180; the last has the
    // same magnitude with 0.
    angles[i] = std::fabs(a) * kRtd;
    angles_forward[i] = a < 0.0 ? 180.0 : 0.0;
    angles_null[i] = 0.0;
    heave[i] = s.start_heave;
    alongtrack_offset[i] = 0.0;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_atlas_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                        int *error) try {
  constexpr const char *kName = "qzsys_atlas_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_atlas *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = beams_of(s);
  // One detection type holds for the whole ping: start_opmode[14] up to 1 gives 2, and larger
  // values give 1.
  const int type = s.start_opmode[14] <= 1 ? 2 : 1;
  for (int i = 0; i < *nbeams; i++) detects[i] = type;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_atlas_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_atlas_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Copying a store onto itself is skipped, since memcpy must not be given overlapping memory. A
  // byte copy stays correct only while the store owns nothing through pointers.
  if (store_ptr != copy_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_atlas));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_atlas_ttcorr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_atlas_ttcorr";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_atlas *>(store_ptr);
  // The tables have one entry per beam of a 140-beam ping, so other counts must not reach the
  // loop.
  if (s.start_opmode[14] == 6 && s.kind == QZ_DATA_DATA && s.tt_beam_cnt == 140) {
    const int mode = s.start_opmode[6];
    // Changes the travel times in place, so a second call on the same ping applies the correction
    // twice. Call it before ttimes or extract if their results are to include it. For beam 0 a
    // time of 2.5 becomes 2.476 in mode 1 and 2.564 in mode 2; other modes leave the times alone.
    for (int i = 0; i < 140 && (mode == 1 || mode == 2); i++)
      s.tt_traveltime[i] = static_cast<float>(mode == 1 ? s.tt_traveltime[i] + 0.001 * kCorrectionA[i]
                                                        : s.tt_traveltime[i] - 0.001 * kCorrectionB[i]);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
