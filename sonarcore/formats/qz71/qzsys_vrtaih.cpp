// System module of the compact generic store (formats 71 and 72): record
// access between the scaled 16-bit store and the library's double arrays.
#include "sonarcore/qzsys_vrtaih.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "sonarcore/formats/qz71/qzsys_vrtaih_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Stands for a missing sidescan sample in the caller's arrays; in the store a missing sample is
// the count 0. The two conversion loops for pixels and maxima_of must agree on this value, and
// anything at or below it counts as missing on the way in.
constexpr double kNoSample = -1000000000.0;

void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// Error of a slot that serves survey stores only.
using qz::not_survey_error;

using qz::vrtaih::pick;

// The conversion loops below are built for AVX2 and for the baseline and
// chosen when the library loads (no FMA, so every value is the same).
#define QZ_VRTAIH_WIDE_LOOP __attribute__((target_clones("avx2", "default")))

// The store's beams in the caller's units. The caller's arrays never overlap
// the store's, which lets the loops run vectorised.
QZ_VRTAIH_WIDE_LOOP void beams_out(const qzsys_vrtaih &s, char *__restrict flag, double *__restrict bath,
                                   double *__restrict across, double *__restrict along) {
  // A depth is its count times the scale, plus the sonar depth: count 50, scale 0.5 and sonar
  // depth 4 give 25 + 4 = 29. The product is rounded to single precision before the double sonar
  // depth is added, and beams_in relies on that rounding being small enough to get the same count
  // back.
  const float dscale = s.depth_scale;
  const float xscale = s.distance_scale;
  const double sonardepth = s.sonardepth;
  const unsigned char *__restrict f = s.beamflag;
  const int16_t *__restrict b = s.bath;
  const int16_t *__restrict x = s.bath_acrosstrack;
  const int16_t *__restrict l = s.bath_alongtrack;
  const int n = s.beams_bath;
  for (int i = 0; i < n; i++) {
    // A null beam gives depth 0 and not the sonar depth, which its count of 0 would otherwise
    // produce. Its flag is still copied, so the caller can tell it from a real value.
    const bool keep = f[i] != QZ_FLAG_NULL;
    flag[i] = static_cast<char>(f[i]);
    bath[i] = pick(keep, static_cast<float>(b[i] * dscale) + sonardepth, 0.0);
    across[i] = pick(keep, static_cast<float>(x[i] * xscale), 0.0);
    along[i] = pick(keep, static_cast<float>(l[i] * xscale), 0.0);
  }
}

// Turns the store's pixels into the caller's units, the reverse of pixels_in. With no pixels the
// loop does not run, so null arrays are then harmless.
QZ_VRTAIH_WIDE_LOOP void pixels_out(const qzsys_vrtaih &s, double *__restrict ss, double *__restrict across,
                                    double *__restrict along) {
  const float xscale = s.distance_scale;
  // The samples are scaled by a power of two: with ss_scalepower 3 a count of 100 reads as 800,
  // with -2 as 25.
  const double ssfactor = std::ldexp(1.0, s.ss_scalepower);
  const int16_t *__restrict v = s.ss;
  const int16_t *__restrict x = s.ss_acrosstrack;
  const int16_t *__restrict l = s.ss_alongtrack;
  const int n = s.pixels_ss;
  for (int k = 0; k < n; k++) {
    // Only the sample is replaced when the count is 0. The distances of a missing pixel are
    // converted like the others.
    ss[k] = pick(v[k] != 0, v[k] * ssfactor, kNoSample);
    across[k] = static_cast<float>(x[k] * xscale);
    along[k] = static_cast<float>(l[k] * xscale);
  }
}

// The bits of |v|, which order as the magnitudes do; 0 (those of +0.0) for
// a value left out or NaN. The largest of them is the largest magnitude,
// found in a vector loop: std::fmax is a call a value.
inline int64_t magnitude_bits(double v, bool keep) noexcept {
  // With the sign bit cleared the bits of a double are a non-negative integer, and a larger
  // magnitude has the larger integer: 1.0 is 0x3FF0000000000000 and 2.0 is 0x4000000000000000.
  const auto bits = std::bit_cast<int64_t>(std::fabs(v));
  // The bits of a NaN are above those of infinity, so without the test v == v a single NaN would
  // win the maximum. NaN is the one value that is not equal to itself.
  return keep && v == v ? bits : 0;
}

// Largest depth or distance a scale of single precision reaches (the scale
// is a 30,000th of it). One beyond (infinite, or a damaged 1e300) sets no
// scale: it made the scale infinite and every beam of the ping read back as
// no number. It is held at the counts' end instead.
constexpr double kScaledMax = 30.0 * static_cast<double>(std::numeric_limits<float>::max());

// As magnitude_bits, 0 also for a magnitude beyond kScaledMax.
inline int64_t scaled_magnitude_bits(double v, bool keep) noexcept {
  // NaN needs no test of its own here, because the comparison with kScaledMax is false for it.
  const double m = std::fabs(v);
  return keep && m <= kScaledMax ? std::bit_cast<int64_t>(m) : 0;
}

// Largest magnitudes of a ping's values, NaN and left-out values not
// counted, nor depths and distances beyond kScaledMax; each at least 0.
struct Maxima {
  double depth = 0.0;      // below the sonar, of the beams not null
  double distance = 0.0;   // across or along track, of those beams and of the pixels
  double ss = 0.0;         // of the pixels
  bool any_pixel = false;  // a pixel above kNoSample
};

QZ_VRTAIH_WIDE_LOOP Maxima maxima_of(const char *__restrict flag, const double *__restrict bath,
                                     const double *__restrict across, const double *__restrict along, int nbath,
                                     double sonardepth, const double *__restrict ss, const double *__restrict ss_across,
                                     const double *__restrict ss_along, int nss) {
  // Integer zero has the bits of +0.0, so a ping in which nothing is counted ends with maxima of
  // 0.0 after the cast back.
  int64_t depth = 0, distance = 0, ssmax = 0;
  for (int i = 0; i < nbath; i++) {
    const bool keep = static_cast<unsigned char>(flag[i]) != QZ_FLAG_NULL;
    // Measured from the sonar, since that difference is what beams_in divides by the scale: a
    // depth of 1030 with the sonar at 30 counts as 1000. A beam above the sonar counts by its
    // magnitude and gets a negative count later.
    depth = std::max(depth, scaled_magnitude_bits(bath[i] - sonardepth, keep));
    distance =
        std::max(distance, std::max(scaled_magnitude_bits(across[i], keep), scaled_magnitude_bits(along[i], keep)));
  }
  int any = 0;
  for (int k = 0; k < nss; k++) {
    // False for NaN as well as for a missing sample. The distances of such a pixel are left out
    // too, so they cannot coarsen the distance scale that the beams share with the pixels.
    const bool keep = ss[k] > kNoSample;
    // Kept apart from the maximum, because a maximum of 0 does not tell a ping without samples
    // from one whose samples are all 0.
    any |= keep;
    ssmax = std::max(ssmax, magnitude_bits(ss[k], keep));
    distance = std::max(distance,
                        std::max(scaled_magnitude_bits(ss_across[k], keep), scaled_magnitude_bits(ss_along[k], keep)));
  }
  return {std::bit_cast<double>(depth), std::bit_cast<double>(distance), std::bit_cast<double>(ssmax), any != 0};
}

// The caller's beams as the store's counts; a null beam's counts are 0.
// Rounded, not truncated: a depth extract gave from a count (its product
// rounded to single precision) comes back to that very count, so a ping
// read and written again keeps its values.
QZ_VRTAIH_WIDE_LOOP void beams_in(const char *__restrict flag, const double *__restrict bath,
                                  const double *__restrict across, const double *__restrict along, int n,
                                  double sonardepth, double dscale, double xscale, qzsys_vrtaih &s) {
  unsigned char *__restrict f = s.beamflag;
  int16_t *__restrict b = s.bath;
  int16_t *__restrict x = s.bath_acrosstrack;
  int16_t *__restrict l = s.bath_alongtrack;
  for (int i = 0; i < n; i++) {
    f[i] = static_cast<unsigned char>(flag[i]);
    // A mask in place of a branch: -1 has all bits set and leaves the count as it is, 0 clears it.
    // A count of 2500 thus stays 2500 for a kept beam and becomes 0 for a null one.
    const int16_t keep = f[i] == QZ_FLAG_NULL ? 0 : -1;
    // The reverse of beams_out: depth 29 with the sonar at 4 and a scale of 0.5 gives 25 / 0.5 =
    // 50.
    b[i] = static_cast<int16_t>(qz::round_to<int16_t>((bath[i] - sonardepth) / dscale) & keep);
    x[i] = static_cast<int16_t>(qz::round_to<int16_t>(across[i] / xscale) & keep);
    l[i] = static_cast<int16_t>(qz::round_to<int16_t>(along[i] / xscale) & keep);
  }
}

// The caller's pixels as the store's counts; `ssfactor` is a power of two,
// so the product is the quotient by its inverse to the bit.
QZ_VRTAIH_WIDE_LOOP void pixels_in(const double *__restrict ss, const double *__restrict across,
                                   const double *__restrict along, int n, double ssfactor, double xscale,
                                   qzsys_vrtaih &s) {
  int16_t *__restrict v = s.ss;
  int16_t *__restrict x = s.ss_acrosstrack;
  int16_t *__restrict l = s.ss_alongtrack;
  for (int k = 0; k < n; k++) {
    // Count 0 is reserved for a missing sample, so a valid one that comes out as 0 is stored as 1.
    // With a factor of 1 a sample of 0.2 gives the count 0 and is kept as 1.
    const int16_t c = qz::vrtaih::count16(ss[k] * ssfactor);
    // A valid sample never reads back as missing.
    v[k] = ss[k] <= kNoSample ? int16_t{0} : c != 0 ? c : int16_t{1};
    // The distances are converted for missing pixels too, although maxima_of did not count them
    // when the scale was chosen.
    x[k] = qz::round_to<int16_t>(across[k] / xscale);
    l[k] = qz::round_to<int16_t>(along[k] / xscale);
  }
}

// The address of one of the store's array pointers with the size of its elements in bytes. It lets
// ensure treat the one-byte flags and the two-byte counts in a single loop.
struct ArrayRef {
  void **ptr;
  size_t elsize;
};

// A null array counts as released, so callers can pass every array of a group without asking which
// were ever allocated.
int release(int verbose, void **ptr, int *error) {
  if (*ptr == nullptr) return QZ_SUCCESS;
  return QZ_FREED(verbose, ptr, error);
}

}  // namespace

namespace qz::vrtaih {

// Makes the arrays of one group hold at least n elements. They grow together and are not shrunk,
// so one allocated length describes them all. With keep the old elements survive and the new ones
// are 0; without it the caller must fill the arrays. The count is left to the caller, who sets it
// after success. On failure the whole group is released, with its length and count set to 0.
int ensure(int verbose, qzsys_vrtaih &s, Group group, int n, bool keep, int *error) {
  int *alloc = nullptr;
  int *count = nullptr;
  ArrayRef arrays[4]{};
  int narrays = 0;
  switch (group) {
    case Group::Beams:
      alloc = &s.beams_bath_alloc;
      count = &s.beams_bath;
      arrays[0] = {reinterpret_cast<void **>(&s.beamflag), 1};
      arrays[1] = {reinterpret_cast<void **>(&s.bath), 2};
      arrays[2] = {reinterpret_cast<void **>(&s.bath_acrosstrack), 2};
      arrays[3] = {reinterpret_cast<void **>(&s.bath_alongtrack), 2};
      narrays = 4;
      break;
    case Group::Amp:
      alloc = &s.beams_amp_alloc;
      count = &s.beams_amp;
      arrays[0] = {reinterpret_cast<void **>(&s.amp), 2};
      narrays = 1;
      break;
    case Group::Pixels:
      alloc = &s.pixels_ss_alloc;
      count = &s.pixels_ss;
      arrays[0] = {reinterpret_cast<void **>(&s.ss), 2};
      arrays[1] = {reinterpret_cast<void **>(&s.ss_acrosstrack), 2};
      arrays[2] = {reinterpret_cast<void **>(&s.ss_alongtrack), 2};
      narrays = 3;
      break;
  }
  // With room for 100 elements a request for 80 changes nothing. A request for 0 on a fresh store
  // allocates nothing either, so its pointers stay null. The caller's error value is not touched
  // on this path.
  if (n <= *alloc) return QZ_SUCCESS;
  const int old = *alloc;
  int status = QZ_SUCCESS;
  for (int i = 0; i < narrays && status == QZ_SUCCESS; i++) {
    const size_t size = static_cast<size_t>(n) * arrays[i].elsize;
    if (keep) {
      // The part beyond the old length is cleared, because a caller need not write every element.
      // Growing two-byte elements from 100 to 150 makes 300 bytes, of which the last 100, from
      // byte 200 on, are set to 0.
      status = QZ_REALLOCD(verbose, size, arrays[i].ptr, error);
      if (status == QZ_SUCCESS)
        std::memset(static_cast<char *>(*arrays[i].ptr) + static_cast<size_t>(old) * arrays[i].elsize, 0,
                    size - static_cast<size_t>(old) * arrays[i].elsize);
    } else {
      // The old array goes first, so the old and the new one are not held at the same time. The
      // result of the release is kept out of the caller's error.
      int ignore = 0;
      release(verbose, arrays[i].ptr, &ignore);
      status = QZ_MALLOCD(verbose, size, arrays[i].ptr, error);
    }
  }
  if (status == QZ_SUCCESS) {
    *alloc = n;
    return QZ_SUCCESS;
  }
  int ignore = 0;
  // When one array fails, those before it may already have the new length and those after it still
  // the old one. Releasing them all brings the group back to a single length, 0.
  for (int i = 0; i < narrays; i++) release(verbose, arrays[i].ptr, &ignore);
  *alloc = 0;
  *count = 0;  // no count may promise elements the group no longer has
  *error = QZ_ERROR_NO_MEMORY;
  return QZ_FAILURE;
}

}  // namespace qz::vrtaih

using qz::vrtaih::Group;

extern "C" {

int qzsys_vrtaih_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_alloc";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  int status = QZ_MALLOCD(verbose, sizeof(qzsys_vrtaih), store_ptr, error);
  // The zeros are the state the other functions start from: null arrays with length 0, which
  // ensure can grow and release can pass over, and no survey kind set by a reader or by insert.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_vrtaih));
  if (verbose >= 2) std::fprintf(stderr, "dbg2       store_ptr:  %p\n", *store_ptr);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  int status = QZ_SUCCESS;
  *error = QZ_ERROR_NONE;
  // A null argument or an already empty store pointer is not an error; there is simply nothing to
  // free.
  if (store_ptr != nullptr && *store_ptr != nullptr) {
    auto *s = static_cast<qzsys_vrtaih *>(*store_ptr);
    void **arrays[] = {reinterpret_cast<void **>(&s->beamflag),
                       reinterpret_cast<void **>(&s->bath),
                       reinterpret_cast<void **>(&s->bath_acrosstrack),
                       reinterpret_cast<void **>(&s->bath_alongtrack),
                       reinterpret_cast<void **>(&s->amp),
                       reinterpret_cast<void **>(&s->ss),
                       reinterpret_cast<void **>(&s->ss_acrosstrack),
                       reinterpret_cast<void **>(&s->ss_alongtrack)};
    // A failure is remembered but does not end the loop, so the remaining arrays are still
    // released.
    for (void **a : arrays)
      if (release(verbose, a, error) != QZ_SUCCESS) status = QZ_FAILURE;
    // Comes last, because the array pointers just released are members of this block.
    if (QZ_FREED(verbose, store_ptr, error) != QZ_SUCCESS) status = QZ_FAILURE;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                            int *nss, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto *s = static_cast<const qzsys_vrtaih *>(store_ptr);
  *kind = s->kind;
  // Inserting a comment changes the kind and leaves the counts of an earlier ping in the store.
  // They are therefore reported as 0 unless the store holds a survey.
  const bool survey = s->kind == QZ_DATA_DATA;
  *nbath = survey ? s->beams_bath : 0;
  *namp = survey ? s->beams_amp : 0;
  *nss = survey ? s->pixels_ss : 0;
  *error = QZ_ERROR_NONE;
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       kind:  %d\ndbg2       nbath: %d\ndbg2       namp:  %d\ndbg2       nss:   %d\n",
                 *kind, *nbath, *namp, *nss);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_sonartype";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto *s = static_cast<const qzsys_vrtaih *>(store_ptr);
  // A type given in the store wins. Otherwise both widths must be above 0: widths of 2.0 and 0.0
  // still give 0.
  if (s->topo_type != 0)
    *sonartype = s->topo_type;
  else
    *sonartype = (s->beam_xwidth > 0.0f && s->beam_lwidth > 0.0f) ? 2 : 0;  // multibeam when widths are given
  *error = QZ_ERROR_NONE;
  if (verbose >= 2) std::fprintf(stderr, "dbg2       sonartype: %d\n", *sonartype);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_sidescantype";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *ss_type = static_cast<const qzsys_vrtaih *>(store_ptr)->ss_type;
  *error = QZ_ERROR_NONE;
  if (verbose >= 2) std::fprintf(stderr, "dbg2       ss_type: %d\n", *ss_type);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_sensorhead(int verbose, void *sonarcore_ptr, void *store_ptr, int *sensorhead, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_sensorhead";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto *s = static_cast<const qzsys_vrtaih *>(store_ptr);
  *sensorhead = s->kind == QZ_DATA_DATA ? s->sensorhead : 0;
  *error = QZ_ERROR_NONE;
  if (verbose >= 2) std::fprintf(stderr, "dbg2       sensorhead: %d\n", *sensorhead);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                         double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                         int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                         double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment,
                         int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto *s = static_cast<const qzsys_vrtaih *>(store_ptr);
  *kind = s->kind;
  // The caller's arrays must have room for the store's counts, which are not checked against
  // anything here; dimensions reports them beforehand. For a kind that is neither survey nor
  // comment, only the kind is filled in.
  if (s->kind == QZ_DATA_DATA) {
    *time_d = s->time_d;
    // The calendar fields are derived from time_d, the only form in which the store keeps the
    // time.
    qz_get_date(verbose, s->time_d, time_i);
    *navlon = s->longitude;
    *navlat = s->latitude;
    *heading = s->heading;
    *speed = s->speed;
    if (auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr); d != nullptr) {
      // Extracting also updates the descriptor: it takes on this ping's beam widths, or 2.0 where
      // the store has none. A later insert through the same descriptor uses them for a store
      // without widths.
      d->beamwidth_xtrack = s->beam_xwidth > 0.0f ? s->beam_xwidth : 2.0;
      d->beamwidth_ltrack = s->beam_lwidth > 0.0f ? s->beam_lwidth : 2.0;
    }
    *nbath = s->beams_bath;
    *namp = s->beams_amp;
    *nss = s->pixels_ss;
    beams_out(*s, beamflag, bath, bathacrosstrack, bathalongtrack);
    // Amplitudes are passed on as counts without a scale, and without regard to the beam flags.
    for (int j = 0; j < s->beams_amp; j++) amp[j] = s->amp[j];
    pixels_out(*s, ss, ssacrosstrack, ssalongtrack);
  } else if (s->kind == QZ_DATA_COMMENT) {
    // Copies the full fixed length, so the caller's buffer must be that long. The last byte is
    // then set to the terminator, which ends the text even if the store's comment fills its field.
    std::memcpy(comment, s->comment, QZSYS_VRTAIH_COMMENT_LENGTH);
    comment[QZSYS_VRTAIH_COMMENT_LENGTH - 1] = '\0';
  }
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       kind:  %d\ndbg2       nbath: %d\ndbg2       namp:  %d\ndbg2       nss:   %d\n",
                 *kind, s->beams_bath, s->beams_amp, s->pixels_ss);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                        double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                        const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                        const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                        const double *ssalongtrack, const char *comment, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       kind:  %d\ndbg2       nbath: %d\ndbg2       namp:  %d\ndbg2       nss:   %d\n",
                 kind, nbath, namp, nss);
  auto *s = static_cast<qzsys_vrtaih *>(store_ptr);

  // A survey ping with impossible counts or missing arrays is refused
  // before the store is touched.
  if (kind == QZ_DATA_DATA) {
    const bool bad_counts = nbath < 0 || namp < 0 || nss < 0 || nbath > qz::vrtaih::kCountMax ||
                            namp > qz::vrtaih::kCountMax || nss > qz::vrtaih::kCountMax;
    // An array is only required when its count is above 0, so a ping without sidescan may pass
    // null for all three pixel arrays.
    const bool missing = (nbath > 0 && (beamflag == nullptr || bath == nullptr || bathacrosstrack == nullptr ||
                                        bathalongtrack == nullptr)) ||
                         (namp > 0 && amp == nullptr) ||
                         (nss > 0 && (ss == nullptr || ssacrosstrack == nullptr || ssalongtrack == nullptr));
    if (bad_counts || missing) {
      *error = QZ_ERROR_BAD_PARAMETER;
      return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
    }
  }

  // From here on the store changes, and a later memory failure does not restore what it held.
  s->kind = kind;
  *error = QZ_ERROR_NONE;
  if (kind == QZ_DATA_COMMENT) {
    std::memset(s->comment, 0, QZSYS_VRTAIH_COMMENT_LENGTH);
    // One byte less than the field is copied into cleared memory, so the text always ends with a
    // terminator. A null comment gives an empty one.
    if (comment != nullptr) std::strncpy(s->comment, comment, QZSYS_VRTAIH_COMMENT_LENGTH - 1);
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
  // For other kinds only the kind is recorded; the ping data already in the store stays as it was.
  if (kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);

  // Only time_d is stored. The calendar fields in time_i are ignored, and extract works them out
  // again.
  s->time_d = time_d;
  s->longitude = navlon;
  s->latitude = navlat;
  s->heading = static_cast<float>(heading);
  s->speed = static_cast<float>(speed);

  // Existing elements are kept and new ones cleared, because the amplitude loop below does not
  // write an element for a null beam.
  if (qz::vrtaih::ensure(verbose, *s, Group::Beams, nbath, true, error) != QZ_SUCCESS ||
      qz::vrtaih::ensure(verbose, *s, Group::Amp, namp, true, error) != QZ_SUCCESS ||
      qz::vrtaih::ensure(verbose, *s, Group::Pixels, nss, true, error) != QZ_SUCCESS)
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);

  // The sonar depth comes from the store, not from the caller, and the counts are relative to it.
  // It must have its final value before this call: if a depth of 105 is inserted with the sonar at
  // 5 and the sonar depth is then changed to 8, extract returns 108.
  const double sonardepth = s->sonardepth;
  // One pass over the whole ping comes first, since a scale must be known before the first value
  // can be turned into a count.
  const Maxima most = maxima_of(beamflag, bath, bathacrosstrack, bathalongtrack, nbath, sonardepth, ss, ssacrosstrack,
                                ssalongtrack, nss);
  s->depth_scale = qz::vrtaih::scale_for(most.depth);
  // The largest distance is taken over beams and pixels together, as a single scale serves the
  // track distances of both.
  s->distance_scale = qz::vrtaih::scale_for(most.distance);
  // Without a valid sample there is no magnitude to fit, so the power is 0 and the factor 1.
  s->ss_scalepower = most.any_pixel ? qz::vrtaih::ss_power_for(most.ss) : 0;

  if (const auto *d = static_cast<const qz_io_descriptor *>(sonarcore_ptr); d != nullptr) {
    // Widths already in the store are kept; the descriptor's are used only where the store has
    // exactly 0.
    if (s->beam_xwidth == 0.0f) s->beam_xwidth = static_cast<float>(d->beamwidth_xtrack);
    if (s->beam_lwidth == 0.0f) s->beam_lwidth = static_cast<float>(d->beamwidth_ltrack);
  }

  s->beams_bath = nbath;
  // The scales are read back from the store, so the division uses the values that extract will
  // multiply by.
  beams_in(beamflag, bath, bathacrosstrack, bathalongtrack, nbath, sonardepth, s->depth_scale, s->distance_scale, *s);
  // Amplitudes beyond the beam count have no flag to consult.
  s->beams_amp = namp;
  // The index is compared first, so beamflag is not read beyond its nbath elements when there are
  // more amplitudes than beams.
  for (int j = 0; j < namp; j++)
    if (j >= nbath || static_cast<unsigned char>(beamflag[j]) != QZ_FLAG_NULL) s->amp[j] = qz::vrtaih::count16(amp[j]);
  s->pixels_ss = nss;
  // The negated power gives the inverse of the factor in pixels_out: with a power of 3 a sample of
  // 800 becomes 800 * 0.125 = 100, and 100 * 8 reads back as 800.
  pixels_in(ss, ssacrosstrack, ssalongtrack, nss, std::ldexp(1.0, -s->ss_scalepower), s->distance_scale, *s);
  (void)time_i;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                        double *angles, double *angles_forward, double *angles_null, double *heave,
                        double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto *s = static_cast<const qzsys_vrtaih *>(store_ptr);
  *kind = s->kind;
  // The kind has been reported by now, but on this path the beam count and the arrays are left
  // untouched.
  if (s->kind != QZ_DATA_DATA) {
    *error = not_survey_error(s->kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = s->beams_bath;
  // The store has no travel times or angles, which matches traveltime = 0 in the format table.
  // Each beam gets zeros so that the caller does not read leftovers of another ping.
  for (int i = 0; i < s->beams_bath; i++) {
    ttimes[i] = 0.0;
    angles[i] = 0.0;
    angles_forward[i] = 0.0;
    angles_null[i] = 0.0;
    heave[i] = 0.0;
    alongtrack_offset[i] = 0.0;
  }
  *draft = 0.0;
  *ssv = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                         int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto *s = static_cast<const qzsys_vrtaih *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_DATA) {
    *error = not_survey_error(s->kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = s->beams_bath;
  // No detection method is kept in the store, so each beam reports 0.
  for (int i = 0; i < s->beams_bath; i++) detects[i] = 0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                  double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto *s = static_cast<const qzsys_vrtaih *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_DATA) {
    *error = not_survey_error(s->kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *transducer_depth = s->sonardepth;
  *error = QZ_ERROR_NONE;
  // An altitude above 0 is taken as given. Without beams there is nothing to derive one from, so
  // the stored value is returned even if it is 0 or negative.
  if (s->altitude > 0.0 || s->beams_bath <= 0) {
    *altitude = s->altitude;
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
  // No altitude given: take the beam nearest the centre line with a depth.
  const int n = s->beams_bath;
  const double dscale = s->depth_scale;
  const double xscale = s->distance_scale;
  double depth = 0.0;
  // The middle index stands for the centre line: 2 for 5 beams and also 2 for 4. The search over
  // distances is needed only when that beam has no positive count.
  const int centre = n / 2;
  // A count of 0 is what insert stores for a null beam, so the test for a positive count passes
  // over those. With a count of 1000, a scale of 0.1 and the sonar at 5 the depth is 105 and the
  // altitude 100.
  if (s->bath[centre] > 0) {
    depth = s->bath[centre] * dscale + s->sonardepth;
  } else {
    double xtrackmin = 100000000.0;
    for (int i = 0; i < n; i++) {
      const double x = std::fabs(s->bath_acrosstrack[i] * xscale);
      // The comparison is strict, so of two beams equally far from the centre line the one with
      // the lower index is used.
      if (s->bath[i] > 0 && x < xtrackmin) {
        depth = s->bath[i] * dscale + s->sonardepth;
        xtrackmin = x;
      }
    }
  }
  // Reached when no positive count gave a depth above 0. The search is repeated over negative
  // counts, which are used by their magnitude: a count of -200 with a scale of 0.1 and the sonar
  // at 5 gives a depth of 25 and an altitude of 20.
  if (depth <= 0.0) {
    double xtrackmin = 100000000.0;
    for (int i = 0; i < n; i++) {
      const double x = std::fabs(s->bath_acrosstrack[i] * xscale);
      if (s->bath[i] < 0 && x < xtrackmin) {
        depth = s->sonardepth - s->bath[i] * dscale;
        xtrackmin = x;
      }
    }
  }
  *altitude = depth - s->sonardepth;
  if (verbose >= 2) std::fprintf(stderr, "dbg2       altitude: %f\n", *altitude);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                 double altitude, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_insert_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto *s = static_cast<qzsys_vrtaih *>(store_ptr);
  // A store that was just allocated has no survey kind yet, so it is refused here until a reader
  // or insert has set one.
  if (s->kind != QZ_DATA_DATA) {
    *error = not_survey_error(s->kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  // The stored counts are not recomputed, so the depths that extract returns move along with the
  // sonar depth.
  s->sonardepth = transducer_depth;
  s->altitude = altitude;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                             double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                             double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto *s = static_cast<const qzsys_vrtaih *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_DATA) {
    *error = not_survey_error(s->kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *time_d = s->time_d;
  qz_get_date(verbose, s->time_d, time_i);
  *navlon = s->longitude;
  *navlat = s->latitude;
  *speed = s->speed;
  *heading = s->heading;
  *draft = static_cast<double>(s->heave) + s->sonardepth;
  *roll = s->roll;
  *pitch = s->pitch;
  *heave = s->heave;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                            double navlon, double navlat, double speed, double heading, double draft, double roll,
                            double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto *s = static_cast<qzsys_vrtaih *>(store_ptr);
  // For other kinds nothing is stored and the call still succeeds, unlike insert_altitude, which
  // refuses them.
  if (s->kind == QZ_DATA_DATA) {
    s->time_d = time_d;
    s->longitude = navlon;
    s->latitude = navlat;
    s->speed = static_cast<float>(speed);
    s->heading = static_cast<float>(heading);
    s->roll = static_cast<float>(roll);
    s->pitch = static_cast<float>(pitch);
    s->heave = static_cast<float>(heave);
    // The reverse of extract_nav, which returns heave plus sonar depth as the draft: a draft of 6
    // with a heave of 1 stores 5 and reads back as 6. As in insert_altitude, depths already in the
    // store shift with this value.
    s->sonardepth = draft - heave;
  }
  (void)time_i;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_vrtaih_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_vrtaih_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself has to end here, since the release below would free the very
  // arrays that are to be copied.
  if (store_ptr == copy_ptr) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  const auto *s = static_cast<const qzsys_vrtaih *>(store_ptr);
  auto *c = static_cast<qzsys_vrtaih *>(copy_ptr);

  // The copy's arrays are made anew at the source's counts.
  void **arrays[] = {reinterpret_cast<void **>(&c->beamflag),
                     reinterpret_cast<void **>(&c->bath),
                     reinterpret_cast<void **>(&c->bath_acrosstrack),
                     reinterpret_cast<void **>(&c->bath_alongtrack),
                     reinterpret_cast<void **>(&c->amp),
                     reinterpret_cast<void **>(&c->ss),
                     reinterpret_cast<void **>(&c->ss_acrosstrack),
                     reinterpret_cast<void **>(&c->ss_alongtrack)};
  int ignore = 0;
  for (void **a : arrays) release(verbose, a, &ignore);
  // Must go with the release: with the old lengths left in place ensure would find enough room and
  // return without allocating.
  c->beams_bath_alloc = c->beams_amp_alloc = c->pixels_ss_alloc = 0;

  // A negative count is treated as 0 here, since it would become a huge size once converted to
  // size_t.
  const int nbath = s->beams_bath > 0 ? s->beams_bath : 0;
  const int namp = s->beams_amp > 0 ? s->beams_amp : 0;
  const int nss = s->pixels_ss > 0 ? s->pixels_ss : 0;
  if (qz::vrtaih::ensure(verbose, *c, Group::Beams, nbath, false, error) != QZ_SUCCESS ||
      qz::vrtaih::ensure(verbose, *c, Group::Amp, namp, false, error) != QZ_SUCCESS ||
      qz::vrtaih::ensure(verbose, *c, Group::Pixels, nss, false, error) != QZ_SUCCESS) {
    for (void **a : arrays) release(verbose, a, &ignore);
    c->beams_bath_alloc = c->beams_amp_alloc = c->pixels_ss_alloc = 0;
    *error = QZ_ERROR_NO_MEMORY;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }

  // Scalars field by field: the copy keeps its own arrays and their lengths.
  c->kind = s->kind;
  // The structure is not copied as a whole, so a field added to qzsys_vrtaih has to be added to
  // this list as well.
  c->time_d = s->time_d;
  c->longitude = s->longitude;
  c->latitude = s->latitude;
  c->sonardepth = s->sonardepth;
  c->altitude = s->altitude;
  c->heading = s->heading;
  c->speed = s->speed;
  c->roll = s->roll;
  c->pitch = s->pitch;
  c->heave = s->heave;
  c->beam_xwidth = s->beam_xwidth;
  c->beam_lwidth = s->beam_lwidth;
  c->beams_bath = s->beams_bath;
  c->beams_amp = s->beams_amp;
  c->pixels_ss = s->pixels_ss;
  c->sensorhead = s->sensorhead;
  // The scales belong to the counts copied below; the same counts under other scales would be
  // other depths and distances.
  c->depth_scale = s->depth_scale;
  c->distance_scale = s->distance_scale;
  c->ss_scalepower = s->ss_scalepower;
  c->ss_type = s->ss_type;
  c->imagery_type = s->imagery_type;
  c->topo_type = s->topo_type;
  // The guards matter because the arrays may be null when the count is 0, and memcpy may not be
  // given a null pointer even for a length of 0. The factor 2 is the size of an int16_t.
  if (nbath > 0) {
    std::memcpy(c->beamflag, s->beamflag, static_cast<size_t>(nbath));
    std::memcpy(c->bath, s->bath, 2 * static_cast<size_t>(nbath));
    std::memcpy(c->bath_acrosstrack, s->bath_acrosstrack, 2 * static_cast<size_t>(nbath));
    std::memcpy(c->bath_alongtrack, s->bath_alongtrack, 2 * static_cast<size_t>(nbath));
  }
  if (namp > 0) std::memcpy(c->amp, s->amp, 2 * static_cast<size_t>(namp));
  if (nss > 0) {
    std::memcpy(c->ss, s->ss, 2 * static_cast<size_t>(nss));
    std::memcpy(c->ss_acrosstrack, s->ss_acrosstrack, 2 * static_cast<size_t>(nss));
    std::memcpy(c->ss_alongtrack, s->ss_alongtrack, 2 * static_cast<size_t>(nss));
  }
  // Copied whatever the kind, so the copy's comment matches the source even for a survey.
  std::memcpy(c->comment, s->comment, QZSYS_VRTAIH_COMMENT_LENGTH);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
