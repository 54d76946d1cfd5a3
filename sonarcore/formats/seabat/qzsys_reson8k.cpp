// System module of the SeaBat-in-XTF store: record access, travel times,
// detects, altitude and the sidescan builder.
#include "sonarcore/formats/seabat/qzsys_reson8k.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

constexpr double kDegToRad = 0.01745329251994329577;
// Marks a pixel that got no sample; no_pixels and pixel_means write it, always with an along
// distance of 0.
constexpr double kNoPixel = -1000000000.0;
// Has to be at least 1024, because place_samples fills pixels 1 to 1023 around a centre at 512.
constexpr int kPixels = QZSYS_RESON8K_MAXPIXELS;

// Casts without a check: the pointer has to be a non-null store of this format.
inline qzsys_reson8k &store_of(void *p) { return *static_cast<qzsys_reson8k *>(p); }

// Brings a count taken from a record or a caller into 0 to `most`, so that the loops and copies
// that use it stay inside the fixed arrays.
inline int clip(int n, int most) { return n < 0 ? 0 : (n > most ? most : n); }

// Four-bit quality of beam i: low half of byte i/2 for even i, high half for odd.
inline int quality_nibble(const qzsys_reson8k &s, int i) {
  // With a byte of 0x84, the even beam gets 4 and the odd beam gets 8.
  const int b = s.quality[i / 2];
  return (i % 2 == 0) ? (b & 0x0F) : ((b >> 4) & 0x0F);
}

// The angle between neighbouring beams in degrees, as numerator over denominator: 150 over 100
// gives 1.5. The cast keeps the fraction, and a denominator of 0 gives a spacing of 0 instead of a
// division by zero.
inline double spacing_of(const qzsys_reson8k &s) {
  return s.beam_width_denom > 0 ? static_cast<double>(s.beam_width_num) / s.beam_width_denom : 0.0;
}

// Sums of the samples that fall in each sidescan pixel, kept from `first`
// to `last` only: a ping mostly fills part of the pixels, so the rest is
// never cleared.
struct Bins {
  // These arrays start out uninitialised; an element may be read only after reach() has taken its
  // pixel into the kept range.
  double count[kPixels];
  double sum[kPixels];
  double along[kPixels];
  // A first above last means that the range is empty, which reach() tests before anything else.
  int first = kPixels, last = -1;

  // Takes pixel b into the kept range, clearing the pixels that join it.
  void reach(int b) {
    if (first > last) {
      clear(b, b);
      first = last = b;
    } else if (b < first) {
      // The pixels between b and the old start join too, so they must read as zero: with 500 to
      // 510 kept, reaching 495 clears 495 to 499 and leaves the sums already gathered alone.
      clear(b, first - 1);
      first = b;
    } else if (b > last) {
      clear(last + 1, b);
      last = b;
    }
  }

 private:
  // Both ends are included, hence the 1 added to the length.
  void clear(int from, int to) {
    const std::size_t n = static_cast<std::size_t>(to - from + 1);
    std::fill_n(count + from, n, 0.0);
    std::fill_n(sum + from, n, 0.0);
    std::fill_n(along + from, n, 0.0);
  }
};

// Samples between two beams: sample s0 lies at x0 across, y0 along, and the
// positions run linearly to the next beam `span` samples on.
struct Gap {
  // `size` is the pixel size. `span` must be above zero, since gap_positions divides by it; the
  // pass in qzsys_reson8k_makess builds a gap only when the later beam has the larger sample
  // number.
  double span, x0, dx, y0, dy, size;
};

// Capacity of the two stack arrays in place_samples, so no call may hand it more samples than
// this.
constexpr int kChunk = 256;

// Pixel positions (across distance / pixel size) and along distances of m
// samples from `first` samples past the gap's start; apart from the sums so
// that the divisions run four at a time.
__attribute__((target_clones("avx2", "default"))) void gap_positions(const Gap &g, double first, int m,
                                                                    double *__restrict kd, double *__restrict y) {
  const double span = g.span, x0 = g.x0, dx = g.dx, y0 = g.y0, dy = g.dy, size = g.size;
  for (int t = 0; t < m; t++) {
    // first + t is a whole number well inside a double's exact range.
    const double f = (first + t) / span;
    // With span 100, x0 -10, dx 5 and size 0.5, sample 40 has f 0.4 and lies at -8 across, which
    // is -16 pixels from the centre.
    kd[t] = (x0 + dx * f) / size;
    y[t] = y0 + dy * f;
  }
}

// Adds m samples to their pixels. Neighbouring samples mostly share a pixel,
// so its sums are kept in registers until the pixel changes; each sum still
// takes its samples one by one in order.
void place_samples(const Gap &g, double first, int m, const uint16_t *samples, Bins &bins) {
  double kd[kChunk], y[kChunk];
  gap_positions(g, first, m, kd, y);
  // -1 means that no pixel is held in c, sum and along yet.
  int cur = -1;
  double c = 0.0, sum = 0.0, along = 0.0;
  for (int t = 0; t < m; t++) {
    // Written as a negated test so that NaN is skipped along with positions off the row; it also
    // keeps the conversion to int within range.
    if (!(std::fabs(kd[t]) < 512.0)) continue;
    // Truncation goes toward zero, so positions -16.7 and -16.0 both give -16, and 0.9 and -0.9
    // both give the centre.
    const int k = static_cast<int>(kd[t]);
    if (k < -511 || k > 511) continue;
    // The centre is pixel 512, so -16 becomes pixel 496.
    const int b = 512 + k;
    // The sums held for the old pixel have to be written back before those of the new one are
    // loaded, or its samples would be lost.
    if (b != cur) {
      if (cur >= 0) {
        bins.count[cur] = c;
        bins.sum[cur] = sum;
        bins.along[cur] = along;
      }
      cur = b;
      // Must come before the loads below: a pixel new to the range holds garbage until reach()
      // clears it.
      bins.reach(b);
      c = bins.count[b];
      sum = bins.sum[b];
      along = bins.along[b];
    }
    c += 1.0;
    sum += samples[t];
    along += y[t];
  }
  // The last pixel held has not been written back by the loop; cur is still -1 if all samples were
  // skipped.
  if (cur >= 0) {
    bins.count[cur] = c;
    bins.sum[cur] = sum;
    bins.along[cur] = along;
  }
}

// Where each beam's range falls among the sidescan samples, in samples;
// the two divisions a beam run four at a time.
__attribute__((target_clones("avx2", "default"))) void sample_positions(const uint16_t *__restrict range, int n,
                                                                       uint16_t sample_rate, float delay, float dt,
                                                                       double *__restrict at) {
  // Ranges count quarters of a sampling period. Range 400 at rate 10000 is 0.01 s; less a delay of
  // 0.002 s and divided by a dt of 0.0001 s, that is about sample 80. The caller makes sure that
  // the rate and dt are not zero.
  for (int i = 0; i < n; i++) at[i] = (range[i] * 0.25 / sample_rate - delay) / dt;
}

// The means of n pixels, or the empty-pixel value; branch-free so that it vectorises.
__attribute__((target_clones("avx2", "default"))) void pixel_means(const double *__restrict count,
                                                                  const double *__restrict sum,
                                                                  const double *__restrict along, int n,
                                                                  double *__restrict ss, double *__restrict ss_along) {
  for (int b = 0; b < n; b++) {
    const bool has = count[b] > 0.0;
    // Dividing an empty pixel by 1 instead of 0 lets the division run for all pixels; the result
    // is then replaced below.
    const double c = has ? count[b] : 1.0;
    const double mean = sum[b] / c, mean_along = along[b] / c;
    ss[b] = has ? mean : kNoPixel;
    ss_along[b] = has ? mean_along : 0.0;
  }
}

// n pixels without samples; mostly the whole row, so in one wide loop.
__attribute__((target_clones("avx2", "default"))) void no_pixels(int n, double *__restrict ss,
                                                                double *__restrict ss_along) {
  for (int b = 0; b < n; b++) {
    ss[b] = kNoPixel;
    ss_along[b] = 0.0;
  }
}

// Low 16 bits of a value truncated toward zero; values no integer holds give 0.
inline uint16_t low16(double v) {
  // The bound lies just under 2^63, so the conversion to int64_t is defined for what passes; NaN
  // fails the comparison and gives 0 too.
  if (!(std::fabs(v) < 9.0e18)) return 0;
  // Going through the signed type makes the wrap well defined: 70000.7 gives 70000 - 65536 = 4464,
  // and -1.0 gives 65535.
  return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

// Depth of the beam nearest the track among those `usable`.
template <typename Usable>
double nearest_depth(const qzsys_reson8k &s, int n, Usable usable) {
  // Starts above any expected distance so that the first usable beam wins. On a tie the lower beam
  // index stays, and the result is 0.0 if no beam is usable, which qzsys_reson8k_extract_altitude
  // takes as not found.
  double best = 99999999.9;
  double depth = 0.0;
  for (int i = 0; i < n; i++) {
    if (!usable(s.beamflag[i])) continue;
    const double dist = std::fabs(s.bath_acrosstrack[i]);
    if (dist < best) {
      best = dist;
      depth = s.bath[i];
    }
  }
  return depth;
}

}  // namespace

extern "C" {

// This and the other entry points are function try blocks, with the handler supplied by
// QZ_ENTRY_CATCH after the body.
int qzsys_reson8k_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_alloc");
  (void)sonarcore_ptr;
  const int status = qz_mallocd(verbose, __FILE__, __LINE__, sizeof(qzsys_reson8k), store_ptr, error);
  if (status == QZ_SUCCESS) {
    // Zeroed counts make the new store an empty record.
    std::memset(*store_ptr, 0, sizeof(qzsys_reson8k));
    // Zero would not do for the flags: the methods below take a flag with bit 0 clear as a good
    // beam.
    std::memset(store_of(*store_ptr).beamflag, QZ_FLAG_NULL, sizeof(store_of(*store_ptr).beamflag));
  }
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_deall");
  (void)sonarcore_ptr;
  return qz_freed(verbose, __FILE__, __LINE__, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_dimensions(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                             int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_dimensions");
  (void)qz_ptr;
  const qzsys_reson8k &s = store_of(store_ptr);
  *kind = s.kind;
  // The beam and pixel counts of the last ping stay in the store when a record of another kind is
  // inserted, so they are reported for survey records only.
  const bool survey = s.kind == QZ_DATA_DATA;
  *nbath = survey ? clip(s.beams_bath, QZSYS_RESON8K_MAXBEAMS) : 0;
  *namp = survey ? clip(s.beams_amp, QZSYS_RESON8K_MAXBEAMS) : 0;
  *nss = survey ? clip(s.pixels_ss, kPixels) : 0;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_copy(int verbose, void *qz_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_copy");
  (void)qz_ptr;
  // memcpy may not be given overlapping memory, so copying a store onto itself is skipped.
  if (store_ptr != copy_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_reson8k));
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_extract(int verbose, void *qz_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                          int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                          double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                          char *comment, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_extract");
  // Which outputs are written depends on the kind. A comment sets just `kind` and `comment`, and a
  // kind not handled here sets `kind` alone and still succeeds, so the caller must not read the
  // rest in those cases.
  const qzsys_reson8k &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) {
    *time_d = s.time_d;
    qz_get_date(verbose, s.time_d, time_i);
    *navlon = s.longitude;
    *navlat = s.latitude;
    *heading = s.heading;
    *speed = s.speed;
    // The descriptor is optional here; when given, it gets fixed beam widths that do not depend on
    // the record.
    if (qz_ptr != nullptr) {
      auto *d = static_cast<qz_io_descriptor *>(qz_ptr);
      d->beamwidth_xtrack = 1.5;
      d->beamwidth_ltrack = 1.5;
    }
    // Counts kept locally and the arrays copied whole: through the char
    // flags every count and value would be read again for each beam.
    const int nb = clip(s.beams_bath, QZSYS_RESON8K_MAXBEAMS);
    const int na = clip(s.beams_amp, QZSYS_RESON8K_MAXBEAMS);
    const int np = clip(s.pixels_ss, kPixels);
    *nbath = nb;
    *namp = na;
    *nss = np;
    if (nb > 0) std::memcpy(beamflag, s.beamflag, static_cast<std::size_t>(nb));
    std::copy_n(s.bath, nb, bath);
    std::copy_n(s.bath_acrosstrack, nb, bathacrosstrack);
    std::copy_n(s.bath_alongtrack, nb, bathalongtrack);
    // A loop rather than a copy, because the stored integers have to be converted to double.
    for (int i = 0; i < na; i++) amp[i] = s.intensity[i];
    std::copy_n(s.ss, np, ss);
    // Across distances are not stored but rebuilt from the pixel size: with 1024 pixels of 0.5,
    // pixel 0 lies at -256, pixel 512 at 0 and pixel 1023 at 255.5.
    for (int i = 0; i < np; i++) ssacrosstrack[i] = (i - np / 2) * s.pixel_size;
    std::copy_n(s.ss_alongtrack, np, ssalongtrack);
  } else if (s.kind == QZ_DATA_NAV) {
    *time_d = s.nav_time_d;
    qz_get_date(verbose, s.nav_time_d, time_i);
    *navlon = s.nav_longitude;
    *navlat = s.nav_latitude;
    *heading = s.nav_heading;
    *speed = 0.0;
    *nbath = *namp = *nss = 0;
  } else if (s.kind == QZ_DATA_COMMENT) {
    // Copies the whole field whatever the text length, so the caller's buffer must be at least as
    // large as the stored one. The last byte is then forced to zero in case the field is full.
    std::memcpy(comment, s.comment, sizeof(s.comment));
    comment[sizeof(s.comment) - 1] = '\0';
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_insert(int verbose, void *qz_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                         double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                         const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                         const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                         const double *ssalongtrack, const char *comment, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_insert");
  (void)qz_ptr, (void)time_i;
  qzsys_reson8k &s = store_of(store_ptr);
  // The kind decides which block is filled below; the blocks of the other kinds keep their
  // contents. The time comes from time_d, and time_i is not used.
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    s.time_d = time_d;
    s.longitude = navlon;
    s.latitude = navlat;
    s.heading = heading;
    s.speed = speed;
    // Beams and pixels beyond the array sizes are dropped, and the clipped counts are what the
    // store records.
    const int nb = clip(nbath, QZSYS_RESON8K_MAXBEAMS);
    const int na = clip(namp, QZSYS_RESON8K_MAXBEAMS);
    const int np = clip(nss, kPixels);
    s.beams_bath = nb;
    s.beams_amp = na;
    s.pixels_ss = np;
    if (np > 0) s.pixel_size = (ssacrosstrack[np - 1] - ssacrosstrack[0]) / np;
    for (int i = 0; i < nb; i++) {
      s.beamflag[i] = static_cast<uint8_t>(beamflag[i]);
      s.bath[i] = bath[i];
      s.bath_acrosstrack[i] = bathacrosstrack[i];
      s.bath_alongtrack[i] = bathalongtrack[i];
    }
    // Amplitudes lose their fraction, and what does not fit 16 bits wraps: 70000 is stored as
    // 4464.
    for (int i = 0; i < na; i++) s.intensity[i] = low16(amp[i]);
    for (int i = 0; i < np; i++) {
      s.ss[i] = ss[i];
      s.ss_alongtrack[i] = ssalongtrack[i];
    }
  } else if (kind == QZ_DATA_NAV) {
    // Navigation records have their own fields, so the position of the last ping survives. Speed
    // is not kept for them, and reading one back gives 0.
    s.nav_time_d = time_d;
    s.nav_longitude = navlon;
    s.nav_latitude = navlat;
    s.nav_heading = static_cast<float>(heading);
  } else if (kind == QZ_DATA_COMMENT) {
    // Clearing first and copying at most one byte less than the size leaves a closing zero for a
    // text of any length. A null comment gives an empty one.
    std::memset(s.comment, 0, sizeof(s.comment));
    if (comment != nullptr) std::strncpy(s.comment, comment, sizeof(s.comment) - 1);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_ttimes(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                         double *angles, double *angles_forward, double *angles_null, double *heave,
                         double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_ttimes");
  (void)qz_ptr;
  const qzsys_reson8k &s = store_of(store_ptr);
  *kind = s.kind;
  // Angles and times exist for survey records only; for other kinds `kind` is the one output set
  // here before leaving.
  if (s.kind != QZ_DATA_DATA) {
    return qz::fail_not_survey(s.kind, error);
  }
  // Without a sample rate the ranges give no time.
  if (s.sample_rate == 0) {
    *nbeams = 0;
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  const int n = clip(s.beams_bath, QZSYS_RESON8K_MAXBEAMS);
  *nbeams = n;
  *draft = s.sonar_offset_z;
  *ssv = s.velocity;
  const int half = n / 2;
  const double spacing = spacing_of(s);
  // Same quarter-period unit as in sample_positions: range 400 at rate 10000 gives 0.01 s.
  const double to_time = 0.25 / s.sample_rate;
  for (int i = 0; i < n; i++) {
    ttimes[i] = s.range[i] * to_time;
    // Angle from the horizontal, with 90 straight down before roll is added. With 101 beams, a
    // spacing of 1.5 and no roll, beam 0 gets 165, beam 50 gets 90 and beam 100 gets 15.
    const double roll = (half - i) * spacing + 90.0 + s.roll;
    double theta = 0.0, phi = 0.0;
    int e = QZ_ERROR_NONE;
    qz_rollpitch_to_takeoff(verbose, s.pitch, roll, &theta, &phi, &e);
    angles[i] = theta;
    angles_forward[i] = phi;
    angles_null[i] = theta;
    // One heave value holds for the whole ping and is repeated for each beam.
    heave[i] = s.heave;
    alongtrack_offset[i] = 0.0;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_detects(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                          int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_detects");
  (void)qz_ptr;
  const qzsys_reson8k &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    return qz::fail_not_survey(s.kind, error);
  }
  const int n = clip(s.beams_bath, QZSYS_RESON8K_MAXBEAMS);
  *nbeams = n;
  for (int i = 0; i < n; i++) {
    // Bit 0x4 is tested before 0x8 below, so a beam with both set, such as 0xC, counts as
    // amplitude.
    const int q = quality_nibble(s, i);
    // 1 amplitude, 2 phase, 0 unknown.
    detects[i] = (q & 0x4) ? 1 : ((q & 0x8) ? 2 : 0);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_extract_altitude(int verbose, void *qz_ptr, void *store_ptr, int *kind, double *transducer_depth,
                                   double *altitude, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_extract_altitude");
  (void)qz_ptr;
  const qzsys_reson8k &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    return qz::fail_not_survey(s.kind, error);
  }
  const int n = clip(s.beams_bath, QZSYS_RESON8K_MAXBEAMS);
  // 0.0 stands for no depth found yet and triggers the last fallback. With a final depth of 50, an
  // offset of 2 and a heave of 0.5, the transducer depth is 2.5 and the altitude 47.5.
  double depth = 0.0;
  // The middle beam is preferred if its flag has bit 0 clear; otherwise the good beam with the
  // smallest across distance serves.
  if (n > 0 && (s.beamflag[n / 2] & 1) == 0) depth = s.bath[n / 2];
  else depth = nearest_depth(s, n, [](uint8_t f) { return (f & 1) == 0; });
  // As a last resort flagged beams are accepted too, but not null ones.
  if (depth == 0.0) depth = nearest_depth(s, n, [](uint8_t f) { return f != QZ_FLAG_NULL; });
  *transducer_depth = s.sonar_offset_z + s.heave;
  *altitude = depth - *transducer_depth;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_extract_nav(int verbose, void *qz_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                              double *navlon, double *navlat, double *speed, double *heading, double *draft,
                              double *roll, double *pitch, double *heave, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_extract_nav");
  (void)qz_ptr;
  const qzsys_reson8k &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) {
    *time_d = s.time_d;
    *navlon = s.longitude;
    *navlat = s.latitude;
    *speed = s.speed;
    *heading = s.heading;
  } else if (s.kind == QZ_DATA_NAV) {
    *time_d = s.nav_time_d;
    *navlon = s.nav_longitude;
    *navlat = s.nav_latitude;
    *speed = 0.0;
    *heading = s.nav_heading;
  } else {
    return qz::fail_not_survey(s.kind, error);
  }
  // Both branches above have set time_d by now. The attitude values below come from the same
  // fields for both kinds, as navigation records have none of their own.
  qz_get_date(verbose, *time_d, time_i);
  *draft = s.sonar_offset_z;
  *roll = s.roll;
  *pitch = s.pitch;
  *heave = s.heave;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_insert_nav(int verbose, void *qz_ptr, void *store_ptr, const int time_i[7], double time_d,
                             double navlon, double navlat, double speed, double heading, double draft, double roll,
                             double pitch, double heave, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_insert_nav");
  (void)qz_ptr, (void)time_i;
  qzsys_reson8k &s = store_of(store_ptr);
  // The kind already in the store picks the block, since none is passed in; for other kinds
  // nothing changes and the call still succeeds.
  if (s.kind == QZ_DATA_DATA) {
    s.time_d = time_d;
    s.sonar_offset_z = static_cast<float>(draft);
    s.longitude = navlon;
    s.latitude = navlat;
    s.heading = heading;
    s.speed = speed;
    s.roll = roll;
    s.pitch = pitch;
    s.heave = heave;
  } else if (s.kind == QZ_DATA_NAV) {
    // The draft goes into the field shared with survey records. Speed, roll, pitch and heave are
    // not stored for a navigation record.
    s.sonar_offset_z = static_cast<float>(draft);
    s.nav_time_d = time_d;
    s.nav_longitude = navlon;
    s.nav_latitude = navlat;
    s.nav_heading = static_cast<float>(heading);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_extract_svp(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                              double *velocity, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_extract_svp");
  (void)qz_ptr;
  const qzsys_reson8k &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) {
    return qz::fail_not_survey(s.kind, error);
  }
  *nsvp = clip(s.svp_num, QZSYS_RESON8K_MAXSVP);
  for (int i = 0; i < *nsvp; i++) {
    // The store counts in tenths, so 125 reads as 12.5.
    depth[i] = s.svp_depth[i] * 0.1;
    velocity[i] = s.svp_velocity[i] * 0.1;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_insert_svp(int verbose, void *qz_ptr, void *store_ptr, int nsvp, const double *depth,
                             const double *velocity, int *error) try {
  qz::trace::called(verbose, "qzsys_reson8k_insert_svp");
  (void)qz_ptr;
  qzsys_reson8k &s = store_of(store_ptr);
  // A store of another kind is left unchanged, and the call succeeds all the same.
  if (s.kind == QZ_DATA_VELOCITY_PROFILE) {
    s.svp_num = clip(nsvp, QZSYS_RESON8K_MAXSVP);
    for (int i = 0; i < s.svp_num; i++) {
      // Keeps whole tenths and cuts the rest instead of rounding: 12.37 is stored as 123 and reads
      // back as 12.3.
      s.svp_depth[i] = static_cast<float>(std::trunc(depth[i] * 10.0));
      s.svp_velocity[i] = static_cast<float>(std::trunc(velocity[i] * 10.0));
    }
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson8k_makess(int verbose, void *qz_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                         int swath_width_set, double *swath_width, int *error) try {
  // Builds the sidescan row from the raw port and starboard samples: it settles the swath width
  // and pixel size, turns beam ranges into sample numbers, spreads the samples between
  // neighbouring good beams over the pixels, averages them and fills the holes. pixel_size and
  // swath_width are read as well as written, so the caller should keep pixel_size from ping to
  // ping.
  qz::trace::called(verbose, "qzsys_reson8k_makess");
  (void)qz_ptr;
  qzsys_reson8k &s = store_of(store_ptr);
  // Without samples on both sides the stored sidescan and the two in-out values stay as they were.
  if (s.kind != QZ_DATA_DATA || s.ss_num_stbd == 0 || s.ss_num_port == 0) return QZ_SUCCESS;

  const int num_port = std::min<int>(s.ss_num_port, QZSYS_RESON8K_MAXRAWPIXELS);
  const int num_stbd = std::min<int>(s.ss_num_stbd, QZSYS_RESON8K_MAXRAWPIXELS);
  // N samples have N - 1 intervals: 0.1 s over 1001 samples gives 0.0001 s. The recorded count is
  // used, not the capped one, and the result serves both sides. A count of 1 gives no finite
  // positive interval, which can_place turns away.
  const float dt = s.ss_timeduration / static_cast<float>(s.ss_num_port - 1);
  const int n = clip(s.beams_bath, QZSYS_RESON8K_MAXBEAMS);
  const int half = n / 2;
  const double spacing = spacing_of(s);

  double depths[QZSYS_RESON8K_MAXBEAMS];
  int ngood = 0, first = -1, last = -1;
  bool unordered = false;  // a NaN or a zero (which may be -0) among the depths
  for (int i = 0; i < n; i++) {
    if ((s.beamflag[i] & 1) == 0) {
      unordered |= std::isnan(s.bath[i]) || s.bath[i] == 0.0;
      depths[ngood++] = s.bath[i];
    }
    // The swath edges take in flagged beams too and leave out null ones, whereas the depths above
    // come from good beams only.
    if (s.beamflag[i] != QZ_FLAG_NULL) {
      if (first < 0) first = i;
      last = i;
    }
  }
  // The width is the angle from straight down to the outer edge, at least 60 degrees. With 101
  // beams, a spacing of 1.5 and a roll of 2, the edges are at 77 and 73, so 77 is taken.
  if (!swath_width_set && ngood > 0) {
    *swath_width = std::max({std::fabs((half - first) * spacing + s.roll), std::fabs((half - last) * spacing + s.roll),
                             60.0});
  }
  if (!pixel_size_set && ngood > 0) {
    const double twice_tan = 2.0 * std::tan(*swath_width * kDegToRad);
    const double previous = *pixel_size;
    const auto size_for = [&](double median) {
      // Spreads the swath over the row: at 60 degrees and a depth of 100, about 346 is shared
      // among the pixels.
      double p = twice_tan * median / kPixels;
      // Lower limit: the width that 0.1 degree covers at this depth, about 0.17 at a depth of 100.
      p = std::max(p, std::sin(0.1 * kDegToRad) * median);
      // Upper limit: the whole row spans no more than twice the range setting.
      p = std::min(p, 2.0 * s.range_set / kPixels);
      // Applied last, so the 5 percent step overrules both limits: after 0.40 the size stays
      // within 0.38 to 0.42. With no previous size there is nothing to hold to.
      if (previous > 0.0) p = std::clamp(p, 0.95 * previous, 1.05 * previous);
      return p;
    };
    // The size never falls as the depth grows (the tangent not negative):
    // when the shallowest and the deepest beam give the same, the size
    // limit or the step from the last ping holds it, whatever the middle.
    double shallowest = depths[0], deepest = depths[0];
    for (int i = 1; i < ngood; i++) {
      shallowest = std::min(shallowest, depths[i]);
      deepest = std::max(deepest, depths[i]);
    }
    const double at_shallowest = size_for(shallowest);
    // Comparing bits rather than values keeps 0 and -0 apart, so the shortcut gives exactly what
    // the median would.
    if (!unordered && twice_tan >= 0.0 && std::isfinite(shallowest) && std::isfinite(deepest) &&
        std::bit_cast<uint64_t>(at_shallowest) == std::bit_cast<uint64_t>(size_for(deepest))) {
      *pixel_size = at_shallowest;
    } else {
      // Only the middle depth is wanted. Values that compare equal are the
      // same bits but for 0 and -0, and NaN orders nothing: then only the
      // full sort is sure to pick what it always picked.
      if (unordered)
        std::sort(depths, depths + ngood);
      else
        std::nth_element(depths, depths + ngood / 2, depths + ngood);
      *pixel_size = size_for(depths[ngood / 2]);
    }
  }

  // Large and left uninitialised on purpose of its design; only the kept range may be read later.
  Bins bins;
  const double size = *pixel_size;
  // Without a usable pixel size, sample interval or sample rate nothing is placed.
  const bool can_place = size > 0.0 && std::isfinite(size) && dt > 0.0f && std::isfinite(dt) && s.sample_rate > 0;
  double at_sample[QZSYS_RESON8K_MAXBEAMS];
  // Positions are worked out for flagged beams as well; the pass skips those afterwards.
  if (can_place) sample_positions(s.range, n, s.sample_rate, s.ss_timedelay, dt, at_sample);
  // Walks outward from the middle beam on one side. Each usable beam closes the gap opened by the
  // usable beam before it, and `chained` tells whether there was one.
  auto pass = [&](int from, int to, int step, const uint16_t *samples, int nsamples) {
    bool chained = false;
    int64_t s0 = 0;
    double x0 = 0.0, y0 = 0.0;
    for (int i = from; i != to; i += step) {
      // A flagged beam does not end the chain, so the gap stretches on to the next good beam.
      if (s.beamflag[i] & 1) continue;
      const double v = at_sample[i];
      // Drops NaN and infinite positions, and keeps the conversion to int64_t within range.
      if (!(std::fabs(v) < 1.0e12)) continue;
      const int64_t s1 = static_cast<int64_t>(v);
      const double x1 = s.bath_acrosstrack[i], y1 = s.bath_alongtrack[i];
      // Limits the gap to samples that exist: from -20 to 30 it uses samples 0 to 29. If s1 is not
      // above s0, lo is not below hi, so no gap with a zero or negative span is ever built.
      const int64_t lo = std::max<int64_t>(s0, 0), hi = std::min<int64_t>(s1, nsamples);
      // A gap wholly past the recorded samples places nothing.
      if (chained && lo < hi) {
        const Gap gap{static_cast<double>(s1 - s0), x0, x1 - x0, y0, y1 - y0, size};
        for (int64_t j = lo; j < hi; j += kChunk) {
          const int m = static_cast<int>(std::min<int64_t>(kChunk, hi - j));
          // The offset counts from the beam's own sample number, not from lo: with s0 at -20,
          // sample 0 is 20 samples into the gap, so cutting the gap does not shift positions.
          place_samples(gap, static_cast<double>(j - s0), m, samples + j, bins);
        }
      }
      // The beam starts the next gap even when its own gap placed nothing.
      chained = true;
      s0 = s1;
      x0 = x1;
      y0 = y1;
    }
  };
  // The port pass visits the middle beam before it can stop, so with no beams it would read a
  // position that was never set.
  if (can_place && n > 0) {
    // Both passes start at the middle beam, which opens the first gap on either side, and both add
    // to the same pixels.
    pass(half, -1, -1, s.ss_port, num_port);
    pass(half, n, 1, s.ss_stbd, num_stbd);
  }

  // Every pixel in the kept range has a sample at either end.
  const int lo = bins.first <= bins.last ? bins.first : -1;
  const int hi = bins.first <= bins.last ? bins.last : -1;
  // Splits the row into empty, averaged and empty runs that cover each pixel once. With 300 to 700
  // kept, from is 300 and to is 701; with nothing kept both equal kPixels, and the first run
  // blanks the whole row.
  const int from = lo >= 0 ? lo : kPixels, to = lo >= 0 ? hi + 1 : kPixels;
  no_pixels(from, s.ss, s.ss_alongtrack);
  pixel_means(bins.count + from, bins.sum + from, bins.along + from, to - from, s.ss + from, s.ss_alongtrack + from);
  no_pixels(kPixels - to, s.ss + to, s.ss_alongtrack + to);
  const double *count = bins.count;
  if (lo >= 0) {
    int below = lo;
    int above = lo;
    // The two end pixels are left out because they have samples; that gives each hole a filled
    // neighbour on both sides and makes the search for `above` stop by hi.
    for (int b = lo + 1; b < hi; b++) {
      if (count[b] > 0.0) {
        below = b;
        continue;
      }
      // Searches once per hole; the other pixels of the same hole reuse the result.
      if (above < b) {
        above = b + 1;
        while (count[above] <= 0.0) above++;
      }
      // In a hole from 11 to 13 between filled pixels 10 and 14, pixel 11 gets 0.25; with means of
      // 100 and 180 it becomes 120.
      const double f = static_cast<double>(b - below) / (above - below);
      // The count of a filled hole stays 0, so interpolated values do not serve as ends for other
      // pixels.
      s.ss[b] = s.ss[below] + (s.ss[above] - s.ss[below]) * f;
      s.ss_alongtrack[b] = s.ss_alongtrack[below] + (s.ss_alongtrack[above] - s.ss_alongtrack[below]) * f;
    }
  }
  // Stored even if nothing was placed; qzsys_reson8k_extract derives the across distances from it.
  s.pixel_size = *pixel_size;
  // At least two different pixels must have been reached; otherwise the row is reported as having
  // no pixels.
  s.pixels_ss = hi > lo ? kPixels : 0;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
