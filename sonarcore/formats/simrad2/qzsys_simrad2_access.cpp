// Simrad second-generation store: record access. Translates between the
// store's integer units and the framework's metres, degrees, seconds, dB and
// km/h; beams are placed in the caller's arrays by their beam number.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sonarcore/formats/simrad2/qzsys_simrad2.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_time.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_values.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_simrad2.h"

using qz::simrad3::rint_to_int;
using qz::simrad3::time_fields;
using qz::simrad3::time_of;

namespace {

// Reads and rewrites the record held in a store: pings, navigation, attitude samples, travel
// times, detections, gains, altitude and sound velocity profiles, and copies one store to another.
// The record's kind picks the branch, and the helpers ahead of the C entry points convert units in
// both directions, so a scale changed on one side must change on the other. Beams are stored as a
// compact list with beam numbers, and absent ones come out as slots flagged 1. Insertion settles a
// ping's resolutions first, because beams and pixels are scaled by them.
constexpr int kInvalid = QZSYS_SIMRAD2_INVALID_INT;
// Level of an empty pixel in the caller's arrays. Insertion treats anything not above it as empty,
// so extracted gaps survive a round trip.
constexpr double kEmptyPixel = -1.0e9;

bool is_nav(int kind) {
  return kind == QZ_DATA_NAV || kind == QZ_DATA_NAV1 || kind == QZ_DATA_NAV2 || kind == QZ_DATA_NAV3;
}

// One count is 1e-7 degree, so -1200000000 is -120 degrees. An unknown position comes out as 0,
// which `set_position` turns back into the marker when both coordinates are 0.
double longitude_of(int v) {
  return v == kInvalid ? 0.0 : v * 1e-7;
}
// Latitude counts are half as large as longitude counts: 900000000 is 45 degrees. That is why
// `set_position` multiplies latitude by 2e7 and longitude by 1e7.
double latitude_of(int v) {
  return v == kInvalid ? 0.0 : v * 5e-8;
}
// 65535 marks a missing speed and gives 0. Otherwise a count is 0.036 km/h, which is 1 cm/s: 100
// gives 3.6 km/h.
double speed_of(int v) {
  return v == 65535 ? 0.0 : v * 0.036;
}
// Metres from a coarse step and centimetres: a multiplier of 1 with a depth of 1000 gives 655.36 +
// 10.00 = 665.36. `insert_nav` splits a depth the same way.
double xducer_depth(const qzsys_simrad2_ping &p) {
  return p.png_offset_multiplier * 655.36 + p.png_xducer_depth * 0.01;
}

bool dual(const qzsys_simrad2 &s) {
  // The model alone is not enough: both heads must be declared and both pings present before the
  // second one may be read.
  return s.sonar == QZSYS_SIMRAD2_EM3002 && s.numberheads == 2 && s.ping1 != nullptr && s.ping2 != nullptr;
}

// Caller index of beam i of a ping whose beams start at `offset`, or -1 for
// a beam number outside 1 .. limit, which would address outside the
// caller's arrays.
int slot_of(const qzsys_simrad2_ping &p, int i, int offset, int limit) {
  // Beam numbers start at 1: number 3 of a head that starts at offset 135 goes to entry 135 + 3 -
  // 1 = 137.
  const int num = p.png_beam_num[i];
  return num >= 1 && num <= limit ? offset + num - 1 : -1;
}

// Time integers into date and msec.
void date_msec_of(const int time_i[7], int *date, int *msec) {
  *date = time_i[0] * 10000 + time_i[1] * 100 + time_i[2];
  *msec = static_cast<int>(((time_i[3] * 60 + time_i[4]) * 60 + time_i[5]) * 1000 + time_i[6] * 0.001);
}

// A position into the store's units; both exactly 0 is this suite's
// unknown position.
void set_position(double lon, double lat, int *ilon, int *ilat) {
  // Tested before the longitude is wrapped, so only an exact 0, 0 from the caller counts as
  // unknown. A zero in just one coordinate is stored as a real value.
  if (lon == 0.0 && lat == 0.0) {
    *ilon = *ilat = kInvalid;
    return;
  }
  // Wrapping keeps the scaled value inside an int: 200 degrees becomes -160, stored as
  // -1600000000, while 360 degrees would need 3600000000. One turn is corrected, no more.
  if (lon < -180.0) lon += 360.0;
  if (lon > 180.0) lon -= 360.0;
  // A coordinate that cannot be converted becomes unknown by itself; the other one is kept.
  if (!rint_to_int(lon * 1e7, *ilon)) *ilon = kInvalid;
  if (!rint_to_int(lat * 2e7, *ilat)) *ilat = kInvalid;
}

// Leaves `out` as it was when the conversion fails, so the caller's earlier value acts as the
// fallback.
void set_rounded(double v, int *out) {
  int r = 0;
  if (rint_to_int(v, r)) *out = r;
}

// Chooses each width from the most specific source down: the runtime parameter in tenths of a
// degree, then for the along-track width the ping's own value, then a figure for the model. A
// `run_tran_beam` of 15 gives 1.5 degrees. For a model in none of the lists the descriptor keeps
// the width it had.
void beam_widths(qz_io_descriptor *d, const qzsys_simrad2 &s) {
  if (d == nullptr) return;
  const int m = s.sonar;
  const bool two = m == 120 || m == 300 || m == 1002;
  const bool one_five = m == 2000 || (m >= 3000 && m <= 3008) || m == 3020;
  // Values outside 1 to 29 are passed over, and the choice falls to the next source.
  if (s.run_tran_beam >= 1 && s.run_tran_beam <= 29)
    d->beamwidth_ltrack = s.run_tran_beam * 0.1;
  else if (s.ping1 != nullptr && s.ping1->png_tx > 0)
    d->beamwidth_ltrack = s.ping1->png_tx * 0.1;
  else if (two)
    d->beamwidth_ltrack = 2.0;
  else if (one_five)
    d->beamwidth_ltrack = 1.5;
  else if (m == 9901 || m == 9902)
    d->beamwidth_ltrack = 1.7;
  else if (m == 9903)
    d->beamwidth_ltrack = 1.0;
  else if (m == 9905)
    d->beamwidth_ltrack = 3.3;
  // Has to follow the along-track choice, because model 9903 takes its across-track width from
  // that result.
  if (s.run_rec_beam >= 1 && s.run_rec_beam <= 29)
    d->beamwidth_xtrack = s.run_rec_beam * 0.1;
  else if (two)
    d->beamwidth_xtrack = 2.0;
  else if (one_five)
    d->beamwidth_xtrack = 1.5;
  else if (m == 9901 || m == 9902)
    d->beamwidth_xtrack = 3.5;
  else if (m == 9903)
    d->beamwidth_xtrack = d->beamwidth_ltrack;
  else if (m == 9905)
    d->beamwidth_xtrack = 3.3;
}

// One head's beams and pixels into the caller's arrays from `boff`/`poff`;
// more pixels a step where the processor has AVX-512 or AVX2 (no
// contraction into FMA, so every form gives the same values).
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"), optimize("fp-contract=off"))) void extract_head(
    const qzsys_simrad2_ping &p, int boff, int poff, char *beamflag, double *bath, double *amp, double *across,
    double *along, double *ss, double *ssacross, double *ssalong) {
  // The caller's beam arrays hold both heads, 2 * MAXBEAMS entries, so a head starting at `boff`
  // may clear only what remains after it.
  const int nclear = std::min(p.png_nbeams_max, 2 * QZSYS_SIMRAD2_MAXBEAMS - boff);
  // The stored count is limited to the size of the ping's arrays before it is used as a loop
  // bound.
  const int nbeams = std::clamp(p.png_nbeams, 0, QZSYS_SIMRAD2_MAXBEAMS);
  // Beams numbered 1 to n in order, as most pings hold them, go to their
  // entries in a loop without indirection that vectorises; the rest of the
  // slots are cleared.
  bool in_order = nbeams <= nclear;
  // Accumulates with &= instead of leaving early, which keeps the loop free of branches.
  for (int i = 0; i < nbeams; ++i) in_order &= p.png_beam_num[i] == i + 1;
  const double t = xducer_depth(p);
  // Depths are stored relative to the transducer, so its depth is added: with a resolution of 2, a
  // count of 1500 adds 30 m. Distances are multiplied as doubles because two large ints could
  // overflow. `put_beam` is the inverse.
  const auto put = [&](int b, int i) {
    bath[b] = t + p.png_depth_res * 0.01 * p.png_depth[i];
    beamflag[b] = static_cast<char>(p.png_beamflag[i]);
    across[b] = p.png_acrosstrack[i] * static_cast<double>(p.png_distance_res) * 0.01;
    along[b] = p.png_alongtrack[i] * static_cast<double>(p.png_distance_res) * 0.01;
    amp[b] = p.png_amp[i] * 0.5;
  };
  // Flag 1 with zero values is what an absent beam looks like to the caller, and `insert_beams`
  // skips such entries when it builds a ping.
  const auto clear = [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      beamflag[boff + i] = 1;
      bath[boff + i] = amp[boff + i] = across[boff + i] = along[boff + i] = 0.0;
    }
  };
  if (in_order) {
    // With beams 1 to n in order, entries 0 to n - 1 are all overwritten, so only the tail has to
    // be cleared.
    for (int i = 0; i < nbeams; ++i) put(boff + i, i);
    clear(nbeams, nclear);
  } else {
    // Clearing comes first here: it is not known in advance which slots the beams will fill, and
    // clearing afterwards would erase them.
    clear(0, nclear);
    for (int i = 0; i < nbeams; ++i)
      if (const int b = slot_of(p, i, boff, p.png_nbeams_max); b >= 0) put(b, i);
  }
  // An empty pixel is chosen by multiplying with 0 or 1 rather than by a
  // branch, so that the loop vectorises; the values are those of the plain
  // form (adding +0.0 changes no product here, none being -0.0).
  // Doubles: a damaged record's resolutions would overflow an int product.
  const double pixel_size = p.png_pixel_size, distance_res = p.png_distance_res;
  for (int j = 0; j < QZSYS_SIMRAD2_MAXPIXELS; ++j) {
    const int v = p.png_ss[j];
    const int keep = v != QZSYS_SIMRAD2_INVALID_AMP;
    // Pixel 512 lies at zero across-track distance. With 50 cm pixels, pixel 612 is at 100 * 50 *
    // 0.01 = 50 m, and lower indices are negative.
    ssacross[poff + j] = (j - 512) * pixel_size * 0.01;
    // A present sample of -2500 gives -25.00 dB; an empty one has `keep` 0 and gives exactly the
    // empty level.
    ss[poff + j] = v * keep * 0.01 + (1 - keep) * kEmptyPixel;
    // The along-track distance of an empty pixel becomes 0, since its stored value is only a
    // marker.
    ssalong[poff + j] = p.png_ssalongtrack[j] * keep * distance_res * 0.01;
  }
}

// Resolutions able to hold the caller's depths and distances: never lowered.
void fit_resolutions(qzsys_simrad2_ping &p, int sonar, int nbath, const char *flag, const double *bath,
                     const double *across) {
  // These two models store depth as unsigned, which doubles the reach per resolution step: 65536
  // counts of 1 cm are 655.36 m, against 327.68 m for signed values.
  const bool unsigned_depths = sonar == 120 || sonar == 300;
  // If either resolution is unset, both are given the default, even when the other one had a
  // value. After this neither is 0, and `put_beam` can divide by them.
  if (p.png_depth_res == 0 || p.png_distance_res == 0) p.png_depth_res = p.png_distance_res = unsigned_depths ? 10 : 1;
  const double t = xducer_depth(p);
  double dmax = 0.0, xmax = 0.0;
  // Entries flagged 1 are absent beams and must not widen the range.
  for (int i = 0; i < nbath; ++i) {
    if (flag[i] == 1) continue;
    dmax = std::max(dmax, std::fabs(bath[i] - t));
    xmax = std::max(xmax, std::fabs(across[i]));
  }
  // The smallest whole number of centimetres that fits: a signed depth of 500 m gives 1 +
  // floor(1.52) = 2, so it is stored as 25000 counts.
  const double dneed = 1.0 + std::floor(dmax / (unsigned_depths ? 655.36 : 327.68));
  const double xneed = 1.0 + std::floor(xmax / 327.68);
  // A coarser resolution already in the ping stays. The upper bound keeps an infinite or absurd
  // depth out of the cast to int.
  if (dneed > p.png_depth_res && dneed < 1e9) p.png_depth_res = static_cast<int>(dneed);
  if (xneed > p.png_distance_res && xneed < 1e9) p.png_distance_res = static_cast<int>(xneed);
}

// Writes one beam with the scales that `extract_head` reads. At a transducer depth of 5 m and
// resolution 1, a depth of 50 m is stored as 4500. The resolutions must be non-zero, so
// `fit_resolutions` has to run first. A value that cannot be converted leaves the old one in
// place.
void put_beam(qzsys_simrad2_ping &p, int i, int b, const char *flag, const double *bath, const double *amp,
              const double *across, const double *along) {
  const double t = xducer_depth(p);
  set_rounded((bath[b] - t) / (p.png_depth_res * 0.01), &p.png_depth[i]);
  p.png_beamflag[i] = static_cast<unsigned char>(flag[b]);
  set_rounded(across[b] / (p.png_distance_res * 0.01), &p.png_acrosstrack[i]);
  set_rounded(along[b] / (p.png_distance_res * 0.01), &p.png_alongtrack[i]);
  set_rounded(amp[b] * 2.0, &p.png_amp[i]);
}

// Beams of the caller's entries `from` .. `to` - 1 into a ping: appended to
// a ping being built, else rewritten in place by beam number.
void insert_beams(qzsys_simrad2_ping &p, int from, int to, int offset, const char *flag, const double *bath,
                  const double *amp, const double *across, const double *along) {
  // An empty beam list means the ping is being built; any other count means an existing record is
  // being edited, and its set of beams is kept.
  if (p.png_nbeams == 0) {
    for (int b = from; b < to && p.png_nbeams < QZSYS_SIMRAD2_MAXBEAMS; ++b) {
      // Absent beams take no place in the list, so list index and beam number drift apart: if
      // entry 0 is absent, entry 1 becomes index 0 with beam number 2.
      if (flag[b] == 1) continue;
      const int i = p.png_nbeams++;
      p.png_beam_num[i] = b - offset + 1;
      put_beam(p, i, b, flag, bath, amp, across, along);
    }
    return;
  }
  // Editing changes only the values `put_beam` writes; beam numbers, ranges, angles and quality
  // stay as recorded.
  for (int i = 0; i < p.png_nbeams && i < QZSYS_SIMRAD2_MAXBEAMS; ++i) {
    const int b = offset + p.png_beam_num[i] - 1;
    // A beam whose number is below 1, or that falls outside the caller's entries, keeps its stored
    // values.
    if (p.png_beam_num[i] < 1 || b < from || b >= to) continue;
    put_beam(p, i, b, flag, bath, amp, across, along);
  }
}

// Stores levels in hundredths of a dB and along-track distances in the ping's distance resolution,
// which must already be set because it is a divisor. Pixels beyond `n` keep what they held.
void insert_pixels(qzsys_simrad2_ping &p, int from, int n, const double *ss, const double *ssalong) {
  for (int j = 0; j < n && j < QZSYS_SIMRAD2_MAXPIXELS; ++j) {
    const double v = ss[from + j];
    if (v > kEmptyPixel) {
      // Both start as the empty marker, so a value that cannot be converted is stored as an empty
      // one.
      int s = QZSYS_SIMRAD2_INVALID_AMP, a = QZSYS_SIMRAD2_INVALID_AMP;
      set_rounded(v * 100.0, &s);
      set_rounded(ssalong[from + j] / (p.png_distance_res * 0.01), &a);
      p.png_ss[j] = static_cast<short>(s);
      p.png_ssalongtrack[j] = static_cast<short>(a);
    } else {
      p.png_ss[j] = p.png_ssalongtrack[j] = QZSYS_SIMRAD2_INVALID_AMP;
    }
  }
}

// Pixel size in cm from the first and last present pixels, 0 when unknown.
int pixel_size_of(int from, int n, const double *ss, const double *ssacross) {
  int first = -1, last = -1;
  for (int j = 0; j < n; ++j)
    if (ss[from + j] > kEmptyPixel) {
      // `first` stays at the first hit while `last` moves on, so gaps between them do not matter.
      if (first < 0) first = j;
      last = j;
    }
  // Needs two present pixels at least two positions apart, otherwise there is too little distance
  // to divide.
  if (first < 0 || last - first <= 1) return 0;
  // With pixel 10 at -5 m and pixel 30 at 5 m, this is 10 * 100 / 20 = 50 cm.
  const double v = (ssacross[from + last] - ssacross[from + first]) * 100.0 / (last - first);
  // The magnitude is tested before the cast; a NaN fails the test as well and gives 0.
  return std::fabs(v) < 2e9 ? static_cast<int>(v) : 0;
}

// Seconds per range sample by model; 0 for a model without one.
double sample_interval(const qzsys_simrad2 &s, const qzsys_simrad2_ping &p) {
  // The rule differs by model: the first group takes half a period of the recorded rate, so 5000
  // gives 0.0001 s, and the last group takes a full period, 0.0002 s. The group in between has a
  // fixed rate and ignores the recorded one. A rate of 0 or less gives 0, which `ttimes` reports
  // as an error.
  const int m = s.sonar;
  if (m == 120 || m == 300 || m == 710 || m == 1002 || m == 2000 || m == 3000)
    return p.png_sample_rate > 0 ? 0.5 / p.png_sample_rate : 0.0;
  if ((m >= 3001 && m <= 3008) || m == 3020) return 1.0 / 28000.0;
  if (m == 9901 || m == 9902 || m == 9903 || m == 9905) return p.png_sample_rate > 0 ? 1.0 / p.png_sample_rate : 0.0;
  return 0.0;
}

int not_survey(const qzsys_simrad2 &s, int *error) {
  return qz::fail_not_survey(s.kind, error);
}

// The kind alone does not prove that a ping exists, so callers test this before dereferencing
// `ping1`.
bool survey(const qzsys_simrad2 &s) {
  return s.kind == QZ_DATA_DATA && s.ping1 != nullptr;
}

// Calls `each(b, ping, i)` for every stored beam with its caller index;
// returns the beam count.
template <typename Each>
int each_beam(const qzsys_simrad2 &s, Each each) {
  // Requires a first ping, which callers establish with `survey`.
  const qzsys_simrad2_ping &p1 = *s.ping1;
  int nbeams = p1.png_nbeams_max;
  for (int i = 0; i < p1.png_nbeams && i < QZSYS_SIMRAD2_MAXBEAMS; ++i) {
    // Beams with a number outside the head's range are passed over but do not change the returned
    // count.
    const int b = slot_of(p1, i, 0, p1.png_nbeams_max);
    if (b >= 0) each(b, p1, i, true);
  }
  if (s.sonar == QZSYS_SIMRAD2_EM3002 && s.ping2 != nullptr) {
    // The second head's beams follow the first head's full count, where
    // extract puts them, whether or not its outermost beam is present.
    const qzsys_simrad2_ping &p2 = *s.ping2;
    const int offset = p1.png_nbeams_max;
    nbeams += p2.png_nbeams_max;
    for (int i = 0; i < p2.png_nbeams && i < QZSYS_SIMRAD2_MAXBEAMS; ++i) {
      // `nbeams` already includes the second head here, so the limit works out to that head's own
      // count: with 160 and 160 beams, 320 - 160 = 160.
      const int b = slot_of(p2, i, offset, nbeams - offset);
      if (b >= 0) each(b, p2, i, false);
    }
  }
  return nbeams;
}

// Requires a first ping. Unknown coordinates and speed come out as 0 through the helpers; heading
// is in hundredths of a degree, so 9000 is 90.
void nav_of_ping(const qzsys_simrad2 &s, int time_i[7], double *time_d, double *lon, double *lat, double *speed,
                 double *heading, int verbose) {
  const qzsys_simrad2_ping &p = *s.ping1;
  time_fields(p.png_date, p.png_msec, time_i);
  *time_d = time_of(verbose, p.png_date, p.png_msec);
  *lon = longitude_of(p.png_longitude);
  *lat = latitude_of(p.png_latitude);
  *speed = speed_of(p.png_speed);
  *heading = p.png_heading * 0.01;
}

// Takes the position record's own fields, which exist without a ping. Heading is left to the
// caller.
void nav_of_pos(const qzsys_simrad2 &s, int time_i[7], double *time_d, double *lon, double *lat, double *speed,
                int verbose) {
  time_fields(s.pos_date, s.pos_msec, time_i);
  *time_d = time_of(verbose, s.pos_date, s.pos_msec);
  *lon = longitude_of(s.pos_longitude);
  *lat = latitude_of(s.pos_latitude);
  *speed = speed_of(s.pos_speed);
}

}  // namespace

extern "C" {

int qzsys_simrad2_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                          int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                          double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                          char *comment, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_simrad2 *>(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  // Survey, comment and navigation records fill different outputs. For any other kind only the
  // kind and error are set, so a caller must check the kind before using the rest.
  if (survey(s)) {
    nav_of_ping(s, time_i, time_d, navlon, navlat, speed, heading, verbose);
    // Widths are written to the descriptor, not returned, and a null descriptor is accepted.
    beam_widths(d, s);
    const qzsys_simrad2_ping &p1 = *s.ping1;
    *nbath = *namp = p1.png_nbeams_max;
    *nss = QZSYS_SIMRAD2_MAXPIXELS;
    extract_head(p1, 0, 0, beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack);
    // The second head is added only when its ping counter matches, so beams of two different pings
    // are never merged into one.
    if (dual(s) && s.ping2->png_count == p1.png_count) {
      // `*nbath` still holds the first head's count and serves as the offset, so the totals may be
      // raised only after this call.
      extract_head(*s.ping2, *nbath, QZSYS_SIMRAD2_MAXPIXELS, beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss,
                   ssacrosstrack, ssalongtrack);
      *nbath += s.ping2->png_nbeams_max;
      *namp = *nbath;
      *nss = 2 * QZSYS_SIMRAD2_MAXPIXELS;
    }
  } else if (s.kind == QZ_DATA_COMMENT) {
    // The bounded length copes with a stored text that has no terminator. The caller's buffer must
    // have room for the whole of `par_com`, including the final 0.
    const std::size_t n = strnlen(s.par_com, sizeof(s.par_com) - 1);
    std::memcpy(comment, s.par_com, n);
    comment[n] = '\0';
  } else if (is_nav(s.kind)) {
    nav_of_pos(s, time_i, time_d, navlon, navlat, speed, verbose);
    *heading = s.pos_heading * 0.01;
    *nbath = *namp = *nss = 0;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                         double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                         int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                         const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                         const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                         int *error) try {
  auto *s = static_cast<qzsys_simrad2 *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // The kind is stored before anything else and stays changed even when a later allocation fails.
  s->kind = kind;
  if (kind == QZ_DATA_DATA) {
    if (s->sonar == 0) {
      // Picks a model from the beam count when none is set. The limits ascend and the first that
      // fits wins: 120 beams exceed 87 and 111 but fit 127, giving 3000. Above 508 the model stays
      // 0.
      constexpr int kByBeams[][2] = {{87, 2000}, {111, 1002}, {127, 3000}, {135, 300}, {191, 120}, {254, 3002}, {508, 3020}};
      for (const auto &m : kByBeams)
        if (nbath <= m[0]) {
          s->sonar = m[1];
          break;
        }
    }
    // Comes after the model choice, which uses the caller's raw count, and before any array is
    // indexed.
    nbath = std::clamp(nbath, 0, 2 * QZSYS_SIMRAD2_MAXBEAMS);
    nss = std::clamp(nss, 0, 2 * QZSYS_SIMRAD2_MAXPIXELS);
    const bool dual_model = s->sonar == QZSYS_SIMRAD2_EM3002;
    if (s->ping1 == nullptr || (dual_model && s->ping2 == nullptr)) {
      // A store that has the first head's ping but not the second's gets
      // the second made, never written through a null record.
      const int status = s->ping1 == nullptr ? qzsys_simrad2_survey_alloc(verbose, sonarcore_ptr, s, error)
                                             : qz::simrad2::make_ping(verbose, s->ping2, error);
      if (status != QZ_SUCCESS) return status;
    }
    qzsys_simrad2_ping &p1 = *s->ping1;
    int date = 0, msec = 0;
    date_msec_of(time_i, &date, &msec);
    // The time goes into both the ping and the top level of the store, and the two have to agree.
    p1.png_date = s->date = date;
    p1.png_msec = s->msec = msec;
    set_position(navlon, navlat, &p1.png_longitude, &p1.png_latitude);
    set_rounded(heading * 100.0, &p1.png_heading);
    set_rounded(speed / 0.036, &p1.png_speed);
    // Must precede the beam and pixel calls, which divide by the resolutions set here.
    fit_resolutions(p1, s->sonar, dual_model ? nbath / 2 : nbath, beamflag, bath, bathacrosstrack);
    if (!dual_model) {
      // Remembered now because `insert_beams` raises the count it tests.
      const bool built = p1.png_nbeams == 0;
      insert_beams(p1, 0, std::min(nbath, QZSYS_SIMRAD2_MAXBEAMS), 0, beamflag, bath, amp, bathacrosstrack,
                   bathalongtrack);
      // Only a newly built ping takes its full beam count from the caller; an edited record keeps
      // its own.
      if (built) p1.png_nbeams_max = std::min(nbath, QZSYS_SIMRAD2_MAXBEAMS);
      insert_pixels(p1, 0, nss, ss, ssalongtrack);
    } else {
      qzsys_simrad2_ping &p2 = *s->ping2;
      // The second head shares time, position and scales with the first, so these copies must
      // follow the lines that settle the first head's values.
      p2.png_date = p1.png_date;
      p2.png_msec = p1.png_msec;
      p2.png_longitude = p1.png_longitude;
      p2.png_latitude = p1.png_latitude;
      p2.png_heading = p1.png_heading;
      p2.png_speed = p1.png_speed;
      p2.png_depth_res = p1.png_depth_res;
      p2.png_distance_res = p1.png_distance_res;
      // The first head's beam count decides for both heads whether they are built or edited.
      if (p1.png_nbeams == 0) {
        const int half = nbath / 2;
        // Emptying the second list makes `insert_beams` append instead of editing beams left from
        // earlier.
        p2.png_nbeams = 0;
        // The caller's entries are split in the middle: of 508, entries 0 to 253 are offered to
        // the first head and 254 to 507 to the second.
        insert_beams(p1, 0, half, 0, beamflag, bath, amp, bathacrosstrack, bathalongtrack);
        insert_beams(p2, half, nbath, 0, beamflag, bath, amp, bathacrosstrack, bathalongtrack);
        p1.png_nbeams_max = p2.png_nbeams_max = std::min(nbath, QZSYS_SIMRAD2_MAXBEAMS);
      } else {
        // The second head's beams from where extract puts them: after the
        // first head's full count, not after its last beam present.
        insert_beams(p1, 0, nbath, 0, beamflag, bath, amp, bathacrosstrack, bathalongtrack);
        // With a first head of 254 beams, beam 1 of the second is read from entry 254, the place
        // where extraction wrote it.
        insert_beams(p2, 0, nbath, p1.png_nbeams_max, beamflag, bath, amp, bathacrosstrack, bathalongtrack);
      }
      // Recorded pixel counts stay as long as their sum matches the caller's number.
      if (p1.png_pixels_ss + p2.png_pixels_ss != nss) p1.png_pixels_ss = p2.png_pixels_ss = nss / 2;
      // A recorded pixel size is kept; only a missing one is derived from the caller's distances.
      if (p1.png_pixel_size == 0) p1.png_pixel_size = pixel_size_of(0, nss / 2, ss, ssacrosstrack);
      if (p2.png_pixel_size == 0) p2.png_pixel_size = pixel_size_of(nss / 2, nss - nss / 2, ss, ssacrosstrack);
      insert_pixels(p1, 0, nss / 2, ss, ssalongtrack);
      insert_pixels(p2, nss / 2, nss - nss / 2, ss, ssalongtrack);
    }
  } else if (kind == QZ_DATA_COMMENT) {
    // Longer text is cut so that the terminator written below still fits.
    const std::size_t n = strnlen(comment, sizeof(s->par_com) - 1);
    std::memcpy(s->par_com, comment, n);
    s->par_com[n] = '\0';
  } else if (is_nav(kind)) {
    // Navigation goes to the position fields of the store and needs no ping. The top-level time
    // follows it.
    date_msec_of(time_i, &s->pos_date, &s->pos_msec);
    s->date = s->pos_date;
    s->msec = s->pos_msec;
    set_position(navlon, navlat, &s->pos_longitude, &s->pos_latitude);
    set_rounded(heading * 100.0, &s->pos_heading);
    set_rounded(speed / 0.036, &s->pos_speed);
    // The bits are ORed in, so those already set in the record remain.
    s->pos_system |= kind == QZ_DATA_NAV ? 0x80 : kind == QZ_DATA_NAV1 ? 1 : kind == QZ_DATA_NAV2 ? 2 : 3;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                         double *angles, double *angles_forward, double *angles_null, double *heave,
                         double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  const auto &s = *static_cast<const qzsys_simrad2 *>(store_ptr);
  *kind = s.kind;
  // Past this test the first ping is known to exist.
  if (!survey(s)) return not_survey(s, error);
  const qzsys_simrad2_ping &p1 = *s.ping1;
  // A model without a known sample interval has no travel times.
  const double interval = sample_interval(s, p1);
  // Reported as an error, since travel times of 0 would look like data.
  if (interval <= 0.0) {
    *error = QZ_ERROR_OTHER;
    return QZ_FAILURE;
  }
  *ssv = p1.png_ssv * 0.1;
  *draft = xducer_depth(p1) - p1.png_heave * 0.01;
  // Both heads' full counts, not the beams present, so the entries line up with those from
  // extraction.
  int n = p1.png_nbeams_max + (s.sonar == QZSYS_SIMRAD2_EM3002 && s.ping2 != nullptr ? s.ping2->png_nbeams_max : 0);
  n = std::min(n, 2 * QZSYS_SIMRAD2_MAXBEAMS);
  // Stored beams may leave gaps, and the walk below visits only stored ones, so every entry is
  // zeroed first.
  for (int b = 0; b < n; ++b) ttimes[b] = angles[b] = angles_forward[b] = angles_null[b] = heave[b] = alongtrack_offset[b] = 0.0;
  const bool null_angles = s.sonar == 1002 || s.sonar == 9905;
  each_beam(s, [&](int b, const qzsys_simrad2_ping &p, int i, bool first) {
    // `n` may have been cut to the arrays' size, while the walk still runs over the uncut count.
    if (b >= n) return;
    // Range counts times the interval: 2000 at 0.0001 s is 0.2 s.
    ttimes[b] = p.png_range[i] * interval;
    // Depression is measured from the horizontal, the result from the vertical: 3000 means 30
    // degrees down and gives 60.
    angles[b] = 90.0 - p.png_depression[i] * 0.01;
    double fwd = 90.0 - p.png_azimuth[i] * 0.01;
    // Brings negative results into the positive range: an azimuth of 27000 gives 90 - 270 = -180,
    // returned as 180.
    if (fwd < 0.0) fwd += 360.0;
    angles_forward[b] = fwd;
    // Both heads take the first ping's heave.
    heave[b] = p1.png_heave * 0.01;
    alongtrack_offset[b] = 0.0;
    angles_null[b] = first && null_angles ? angles[b] : 0.0;
  });
  // For this model with 60 beams, the outer entries take the null angle of entry 6 on one side and
  // entry 54 on the other. It has to run after the walk that fills those two.
  if (s.sonar == 9905 && n == 60) {
    for (int b = 0; b < 6; ++b) angles_null[b] = angles_null[6];
    for (int b = 55; b < 60; ++b) angles_null[b] = angles_null[54];
  }
  *nbeams = n;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                          int *error) try {
  const auto &s = *static_cast<const qzsys_simrad2 *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) return not_survey(s, error);
  int n = s.ping1->png_nbeams_max + (s.sonar == QZSYS_SIMRAD2_EM3002 && s.ping2 != nullptr ? s.ping2->png_nbeams_max : 0);
  n = std::min(n, 2 * QZSYS_SIMRAD2_MAXBEAMS);
  // 0 remains for slots without a stored beam, so it can be told apart from the two detection
  // values.
  std::fill(detects, detects + n, 0);
  each_beam(s, [&](int b, const qzsys_simrad2_ping &p, int i, bool) {
    // Only the top bit of the quality byte counts: 0x85 gives 2 and 0x05 gives 1.
    if (b < n) detects[b] = (p.png_quality[i] & 0x80) != 0 ? 2 : 1;
  });
  *nbeams = n;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *pulses,
                         int *error) try {
  const auto &s = *static_cast<const qzsys_simrad2 *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) return not_survey(s, error);
  int n = s.ping1->png_nbeams_max + (s.sonar == QZSYS_SIMRAD2_EM3002 && s.ping2 != nullptr ? s.ping2->png_nbeams_max : 0);
  n = std::min(n, 2 * QZSYS_SIMRAD2_MAXBEAMS);
  std::fill(pulses, pulses + n, 0);
  each_beam(s, [&](int b, const qzsys_simrad2_ping &, int, bool) {
    // Stored beams get the same value 1 whatever they contain; empty slots keep the 0 from the
    // fill.
    if (b < n) pulses[b] = 1;
  });
  *nbeams = n;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                        double *pulse_length, double *receive_gain, int *error) try {
  const auto &s = *static_cast<const qzsys_simrad2 *>(store_ptr);
  *kind = s.kind;
  // Tests the kind alone, because the values come from the store's runtime fields and no ping is
  // read. Pulse length is converted from microseconds, so 150 gives 0.00015 s.
  if (s.kind != QZ_DATA_DATA) return not_survey(s, error);
  *transmit_gain = s.run_tran_pow;
  *pulse_length = s.run_tran_pulse * 1e-6;
  *receive_gain = s.run_rec_gain;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                   double *transducer_depth, double *altitude, int *error) try {
  const auto &s = *static_cast<const qzsys_simrad2 *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) return not_survey(s, error);
  const qzsys_simrad2_ping &p = *s.ping1;
  *transducer_depth = xducer_depth(p);
  // Searches for the usable beam closest to zero across-track distance, by flag or by quality. It
  // returns an index into the stored list, not a beam number, or -1 if no beam qualifies.
  const auto nearest = [&p](bool by_flag) {
    int best = -1;
    double xmin = 99999999.9;
    for (int i = 0; i < p.png_nbeams && i < QZSYS_SIMRAD2_MAXBEAMS; ++i) {
      const bool use = by_flag ? (p.png_beamflag[i] & 0x01) == 0 : p.png_quality[i] > 0;
      const double x = std::fabs(p.png_acrosstrack[i] * p.png_distance_res * 0.01);
      // The strict comparison lets the first of two equally near beams win.
      if (use && x < xmin) {
        xmin = x;
        best = i;
      }
    }
    return best;
  };
  // Unflagged beams come first; only when there are none does a flagged beam with non-zero quality
  // serve. The altitude is the depth below the transducer, so 4500 at resolution 1 is 45 m, and 0
  // means that no beam was found.
  int i = nearest(true);
  if (i < 0) i = nearest(false);
  *altitude = i >= 0 ? p.png_depth[i] * p.png_depth_res * 0.01 : 0.0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                              double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                              double *draft, double *roll, double *pitch, double *heave, int *error) try {
  const auto &s = *static_cast<const qzsys_simrad2 *>(store_ptr);
  *kind = s.kind;
  // Draft leaves out heave, which is contained in the stored transducer depth: 5.50 m with 0.50 m
  // of heave gives 5.00 m. `insert_nav` adds it back.
  if (survey(s)) {
    const qzsys_simrad2_ping &p = *s.ping1;
    nav_of_ping(s, time_i, time_d, navlon, navlat, speed, heading, verbose);
    *draft = xducer_depth(p) - p.png_heave * 0.01;
    *roll = p.png_roll * 0.01;
    *pitch = p.png_pitch * 0.01;
    *heave = p.png_heave * 0.01;
  } else if (is_nav(s.kind)) {
    // A navigation record has no draft of its own; it is taken from a ping if the store still
    // holds one.
    nav_of_pos(s, time_i, time_d, navlon, navlat, speed, verbose);
    *heading = s.pos_heading == 65535 ? 0.0 : s.pos_heading * 0.01;
    *draft = s.ping1 != nullptr ? xducer_depth(*s.ping1) - s.ping1->png_heave * 0.01 : 0.0;
    *roll = s.pos_roll * 0.01;
    *pitch = s.pos_pitch * 0.01;
    *heave = s.pos_heave * 0.01;
  } else {
    return not_survey(s, error);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n,
                               int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                               double *heading, double *draft, double *roll, double *pitch, double *heave,
                               int *error) try {
  const auto &s = *static_cast<const qzsys_simrad2 *>(store_ptr);
  *kind = s.kind;
  if (survey(s) || is_nav(s.kind)) {
    *n = 1;
    // The kind has already been handed over, so the inner call's copy is discarded.
    int k = 0;
    return qzsys_simrad2_extract_nav(verbose, sonarcore_ptr, store_ptr, &k, time_i, time_d, navlon, navlat, speed,
                                     heading, draft, roll, pitch, heave, error);
  }
  // Attitude records are recognised by the datagram type, not by the kind, and need their
  // sub-record.
  if (s.type == QZSYS_SIMRAD2_ATTITUDE && s.attitude != nullptr) {
    auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
    const qzsys_simrad2_attitude &a = *s.attitude;
    // The caller's arrays hold nmax samples: no more are given.
    const int count = std::min(std::min(a.att_ndata, QZSYS_SIMRAD2_MAXATTITUDE), std::max(nmax, 0));
    // Sample times are millisecond offsets from the record's own time.
    const double t0 = time_of(verbose, a.att_date, a.att_msec);
    // Interpolation errors land here and do not fail the call.
    int e = QZ_ERROR_NONE;
    for (int i = 0; i < count; ++i) {
      time_d[i] = t0 + a.att_time[i] * 0.001;
      // Each sample takes seven integers, so sample 2 starts at `time_i[14]`.
      qz_get_date(verbose, time_d[i], &time_i[7 * i]);
      roll[i] = a.att_roll[i] * 0.01;
      pitch[i] = a.att_pitch[i] * 0.01;
      heave[i] = a.att_heave[i] * 0.01;
      // Zeroes are set before interpolating, so the outputs have a defined value whatever the
      // calls below do.
      heading[i] = navlon[i] = navlat[i] = speed[i] = draft[i] = 0.0;
      // Heading is looked up first because the navigation interpolation takes it as an argument.
      qz_hedint_interp(verbose, d, time_d[i], &heading[i], &e);
      qz_navint_interp(verbose, d, time_d[i], heading[i], 0.0, &navlon[i], &navlat[i], &speed[i], &e);
      qz_depint_interp(verbose, d, time_d[i], &draft[i], &e);
    }
    *n = count;
    *error = QZ_ERROR_NONE;
    return QZ_SUCCESS;
  }
  return not_survey(s, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                             double navlon, double navlat, double speed, double heading, double draft, double roll,
                             double pitch, double heave, int *error) try {
  auto *s = static_cast<qzsys_simrad2 *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // The record's own kind decides what is written. Kinds that are neither survey nor navigation
  // pass through unchanged and still report success.
  if (s->kind == QZ_DATA_DATA) {
    if (s->ping1 == nullptr) {
      const int status = qzsys_simrad2_survey_alloc(verbose, sonarcore_ptr, s, error);
      if (status != QZ_SUCCESS) return status;
    }
    qzsys_simrad2_ping &p = *s->ping1;
    date_msec_of(time_i, &p.png_date, &p.png_msec);
    s->date = p.png_date;
    s->msec = p.png_msec;
    set_position(navlon, navlat, &p.png_longitude, &p.png_latitude);
    set_rounded(heading * 100.0, &p.png_heading);
    set_rounded(speed / 0.036, &p.png_speed);
    // Splits the depth into 655.36 m steps and a remainder. Flooring keeps the remainder positive
    // for a negative draft: -1 m without heave gives a multiplier of -1 and about 65436 cm.
    const double mult = std::floor(draft / 655.36);
    // A draft outside this range, or a NaN, leaves the stored transducer depth untouched.
    if (std::fabs(mult) < 128.0) {
      p.png_offset_multiplier = static_cast<int>(mult);
      // Heave is added because extraction subtracts it from the transducer depth.
      const double xd = (draft + heave - mult * 655.36) * 100.0;
      if (std::fabs(xd) < 2e9) p.png_xducer_depth = static_cast<int>(xd);
    }
    set_rounded(roll / 0.01, &p.png_roll);
    set_rounded(pitch / 0.01, &p.png_pitch);
    set_rounded(heave / 0.01, &p.png_heave);
  } else if (is_nav(s->kind)) {
    date_msec_of(time_i, &s->pos_date, &s->pos_msec);
    s->date = s->pos_date;
    s->msec = s->pos_msec;
    set_position(navlon, navlat, &s->pos_longitude, &s->pos_latitude);
    // A heading or speed the record lacks is extracted as 0: given back as
    // 0 it stays lacking, not a real north or standstill.
    if (!(s->pos_heading == 65535 && heading == 0.0)) set_rounded(heading * 100.0, &s->pos_heading);
    if (!(s->pos_speed == 65535 && speed == 0.0)) set_rounded(speed / 0.036, &s->pos_speed);
    set_rounded(roll / 0.01, &s->pos_roll);
    set_rounded(pitch / 0.01, &s->pos_pitch);
    set_rounded(heave / 0.01, &s->pos_heave);
    s->pos_system |= s->kind == QZ_DATA_NAV ? 0x80 : s->kind == QZ_DATA_NAV1 ? 1 : s->kind == QZ_DATA_NAV2 ? 2 : 3;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                              double *velocity, int *error) try {
  const auto &s = *static_cast<const qzsys_simrad2 *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) return not_survey(s, error);
  // The stored count is limited to the arrays' size before it drives the loop.
  const int n = std::clamp(s.svp_num, 0, QZSYS_SIMRAD2_MAXSVP);
  for (int i = 0; i < n; ++i) {
    // Depth counts are scaled by the profile's own resolution in centimetres: 250 at resolution 10
    // is 25 m.
    depth[i] = s.svp_depth_res * 0.01 * s.svp_depth[i];
    velocity[i] = s.svp_vel[i] * 0.1;
  }
  *nsvp = n;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                             const double *velocity, int *error) try {
  auto *s = static_cast<qzsys_simrad2 *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // Other records are left alone, and the call still succeeds.
  if (s->kind != QZ_DATA_VELOCITY_PROFILE) return QZ_SUCCESS;
  // The new depths are written in whole centimetres, so the resolution has to be 1 or extraction
  // would scale them wrongly.
  s->svp_depth_res = 1;
  s->svp_num = std::clamp(nsvp, 0, QZSYS_SIMRAD2_MAXSVP);
  for (int i = 0; i < s->svp_num; ++i) {
    const double dz = depth[i] * 100.0, v = velocity[i] * 10.0;
    // To the nearest count, so that a profile read and given back keeps its values.
    s->svp_depth[i] = std::fabs(dz) < 2e9 ? static_cast<int>(std::rint(dz)) : 0;
    // Velocity is kept in tenths, 1500.3 becoming 15003. A value too large for an int, or a NaN,
    // is stored as 0.
    s->svp_vel[i] = std::fabs(v) < 2e9 ? static_cast<int>(std::rint(v)) : 0;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  const auto *src = static_cast<const qzsys_simrad2 *>(store_ptr);
  auto *dst = static_cast<qzsys_simrad2 *>(copy_ptr);
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself changes nothing.
  if (src == dst) return QZ_SUCCESS;
  const bool ping = src->kind == QZ_DATA_DATA && src->ping1 != nullptr;
  int status = QZ_SUCCESS;
  if (ping && dst->ping1 == nullptr) {
    // The copy's own model decides whether a second ping is made with it.
    const int sonar = dst->sonar;
    // With the model at 0 the allocation makes just the first ping. The model is put back straight
    // after, even when the allocation failed.
    dst->sonar = 0;
    status = qzsys_simrad2_survey_alloc(verbose, sonarcore_ptr, dst, error);
    dst->sonar = sonar;
  }
  // Missing sub-records are made before the top level is overwritten, so a failed allocation
  // leaves the destination's own record fields as they were.
  if (status == QZ_SUCCESS && src->attitude != nullptr && dst->attitude == nullptr)
    status = qzsys_simrad2_attitude_alloc(verbose, sonarcore_ptr, dst, error);
  if (status == QZ_SUCCESS && src->heading != nullptr && dst->heading == nullptr)
    status = qzsys_simrad2_heading_alloc(verbose, sonarcore_ptr, dst, error);
  if (status == QZ_SUCCESS && src->ssv != nullptr && dst->ssv == nullptr)
    status = qzsys_simrad2_ssv_alloc(verbose, sonarcore_ptr, dst, error);
  if (status == QZ_SUCCESS && src->tilt != nullptr && dst->tilt == nullptr)
    status = qzsys_simrad2_tilt_alloc(verbose, sonarcore_ptr, dst, error);
  if (status != QZ_SUCCESS) return status;

  // Top level copied; each store keeps its own sub-records.
  qzsys_simrad2 keep = *dst;
  *dst = *src;
  // The assignment above brought in the source's pointers. Without these lines both stores would
  // own the same blocks and release them twice, so a sub-record pointer added to the structure
  // needs a line here too.
  dst->extraparameters = keep.extraparameters;
  dst->attitude = keep.attitude;
  dst->heading = keep.heading;
  dst->ssv = keep.ssv;
  dst->tilt = keep.tilt;
  dst->ping1 = keep.ping1;
  dst->ping2 = keep.ping2;
  dst->wc = keep.wc;
  // Contents are copied block to block; the destination's blocks exist by now because of the
  // allocations above.
  if (ping) *dst->ping1 = *src->ping1;
  if (src->attitude != nullptr) *dst->attitude = *src->attitude;
  if (src->heading != nullptr) *dst->heading = *src->heading;
  if (src->ssv != nullptr) *dst->ssv = *src->ssv;
  if (src->tilt != nullptr) *dst->tilt = *src->tilt;
  // A copy that is no survey record holds no survey ping.
  if (!ping && dst->ping1 != nullptr) {
    // The release reports into a local, so a failure there does not turn a finished copy into an
    // error.
    int e = QZ_ERROR_NONE;
    QZ_FREED(verbose, &dst->ping1, &e);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
