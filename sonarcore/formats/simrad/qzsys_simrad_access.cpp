// Simrad first-generation store: extraction and insertion of pings,
// positions, comments and profiles, navigation and altitude.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

#include "sonarcore/formats/simrad/qzsys_simrad.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_simrad.h"

namespace {

// Moves data between the store's scaled integers and the caller's physical units, in both
// directions. The record kind picks the branch: a survey ping uses the survey record and the ping
// time, a navigation record the position fields and position time, while comments and velocity
// profiles have fields of their own. Depth and distance factors come from read_units on both
// paths, so insertion divides by what extraction multiplies by. Extraction clamps stored counts to
// the array sizes before looping. The sentinel defined here marks pixels without a sample.
constexpr double kSidescanNull = -1000000000.0;

using qz::round_to;

// Two-digit year and centiseconds of the store to and from time_i.
void to_time_i(int verbose, int year, int month, int day, int hour, int minute, int sec, int centisecond,
               int time_i[7], double *time_d) {
  // All seven entries of time_i are set before qz_get_time derives time_d from them. The last
  // holds microseconds: 37 centiseconds give 370000.
  qz_fix_y2k(verbose, year, &time_i[0]);
  time_i[1] = month;
  time_i[2] = day;
  time_i[3] = hour;
  time_i[4] = minute;
  time_i[5] = sec;
  time_i[6] = centisecond * 10000;
  qz_get_time(verbose, time_i, time_d);
}

void from_time_i(int verbose, const int time_i[7], int &year, int &month, int &day, int &hour, int &minute, int &sec,
                 int &centisecond) {
  qz_unfix_y2k(verbose, time_i[0], &year);
  month = time_i[1];
  day = time_i[2];
  hour = time_i[3];
  minute = time_i[4];
  sec = time_i[5];
  // Integer division drops anything finer than a centisecond: 379999 microseconds is stored as 37
  // and reads back as 370000.
  centisecond = time_i[6] / 10000;
}

// The store keeps two timestamps. This one belongs to survey pings and the one in pos_time to
// navigation records, so storing a position leaves the ping time alone.
void ping_time(int verbose, const qzsys_simrad &s, int time_i[7], double *time_d) {
  to_time_i(verbose, s.ping_year, s.ping_month, s.ping_day, s.ping_hour, s.ping_minute, s.ping_sec,
            s.ping_centisecond, time_i, time_d);
}

void pos_time(int verbose, const qzsys_simrad &s, int time_i[7], double *time_d) {
  to_time_i(verbose, s.pos_year, s.pos_month, s.pos_day, s.pos_hour, s.pos_minute, s.pos_sec, s.pos_centisecond,
            time_i, time_d);
}

// The 1024 pixels of a ping, branch-free (masks, not selects, which the
// compiler leaves as branches) so that they go at memory speed. No
// contraction into FMA (AVX-512 has it), so every form gives the same values.
// The fills stay loops (not memset calls), one pass over all three arrays.
__attribute__((target_clones("avx512f", "avx2", "default"),
               optimize("fp-contract=off", "no-tree-loop-distribute-patterns"))) void
extract_pixels(const qzsys_simrad_survey &p, double along, double *ss, double *ssacrosstrack, double *ssalongtrack) {
  // Pixel size is stored in hundredths, so 250 means 2.5 per pixel. Pixel 512 then lies at 0,
  // pixel 0 at -1280 and pixel 1023 at 1277.5.
  const double size = p.pixel_size * 0.01;
  // Pings without sidescan (every ping of some formats) only fill.
  // Gathered in 16 bits, the samples' own width, so that no lane widens.
  std::uint16_t any = 0;
  for (int i = 0; i < QZSYS_SIMRAD_MAXPIXELS; ++i) any |= static_cast<std::uint16_t>(p.ss[i]);
  if (any == 0) {
    // Across-track positions are still written, so a ping without sidescan gets a complete axis of
    // null pixels.
    for (int i = 0; i < QZSYS_SIMRAD_MAXPIXELS; ++i) {
      ssacrosstrack[i] = (i - QZSYS_SIMRAD_MAXPIXELS / 2) * size;
      ss[i] = kSidescanNull;
      ssalongtrack[i] = 0.0;
    }
    return;
  }
  for (int i = 0; i < QZSYS_SIMRAD_MAXPIXELS; ++i) ssacrosstrack[i] = (i - QZSYS_SIMRAD_MAXPIXELS / 2) * size;
  const auto null_bits = std::bit_cast<std::uint64_t>(kSidescanNull);
  for (int i = 0; i < QZSYS_SIMRAD_MAXPIXELS; ++i) {
    const double value = p.ss[i] * 0.01;  // zero only for a zero sample
    // The mask is all ones for a sample and all zeros for none, so bit operations choose between
    // value and sentinel. A stored -2537 gives -25.37; a stored 0 gives the sentinel and an
    // along-track distance of 0.0, whatever ss_alongtrack holds.
    const std::uint64_t keep = value != 0.0 ? ~std::uint64_t{0} : 0;
    const auto at = std::bit_cast<std::uint64_t>(p.ss_alongtrack[i] * along);
    ss[i] = std::bit_cast<double>((std::bit_cast<std::uint64_t>(value) & keep) | (null_bits & ~keep));
    ssalongtrack[i] = std::bit_cast<double>(at & keep);
  }
}

// extract_pixels in 512-bit registers, eight pixels a step, one pass.
QZ_SIMRAD_V4 void extract_pixels_v4(const qzsys_simrad_survey &p, double along, double *ss, double *ssacrosstrack,
                                    double *ssalongtrack) {
  // With all eight lanes selected, the zero-masked operations below act as plain ones.
  constexpr auto kAll8 = static_cast<__mmask8>(0xFFu);
  const __m512d size = _mm512_set1_pd(p.pixel_size * 0.01);
  const __m512d hundredth = _mm512_set1_pd(0.01), distance = _mm512_set1_pd(along);
  const __m512d null = _mm512_set1_pd(kSidescanNull), zero = _mm512_setzero_pd();
  __m512i any = _mm512_setzero_si512();
  // Each load takes 32 samples of 16 bits, so the pixel count has to be a multiple of 32; 1024
  // pixels take 32 loads.
  for (int i = 0; i < QZSYS_SIMRAD_MAXPIXELS; i += 32) any = _mm512_or_si512(any, _mm512_loadu_si512(p.ss + i));
  const bool none = _mm512_test_epi64_mask(any, any) == 0;
  // Holds pixel indices minus 512 as integers: -512 to -505 in the first step, 8 more in each
  // later one. Multiplying exact integers by the size avoids the rounding error that repeated
  // floating-point addition would build up.
  __m256i px = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  px = _mm256_sub_epi32(px, _mm256_set1_epi32(QZSYS_SIMRAD_MAXPIXELS / 2));
  for (int i = 0; i < QZSYS_SIMRAD_MAXPIXELS; i += 8) {
    _mm512_storeu_pd(ssacrosstrack + i, _mm512_maskz_mul_pd(kAll8, _mm512_maskz_cvtepi32_pd(kAll8, px), size));
    px = _mm256_add_epi32(px, _mm256_set1_epi32(8));
    if (none) {
      _mm512_storeu_pd(ss + i, null);
      _mm512_storeu_pd(ssalongtrack + i, zero);
      continue;
    }
    // Eight 16-bit samples are widened with their sign to 32 bits and then to double. Widening
    // them as unsigned would turn negative levels into large positive ones.
    const __m512d value = _mm512_maskz_mul_pd(
        kAll8,
        _mm512_maskz_cvtepi32_pd(kAll8,
                                 _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p.ss + i)))),
        hundredth);
    const __m512d at = _mm512_maskz_mul_pd(
        kAll8,
        _mm512_maskz_cvtepi32_pd(
            kAll8, _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p.ss_alongtrack + i)))),
        distance);
    // Clear bits mark zero samples, which take the sentinel in ss and 0.0 in ssalongtrack, as in
    // extract_pixels.
    const __mmask8 keep = _mm512_cmp_pd_mask(value, zero, _CMP_NEQ_UQ);
    _mm512_storeu_pd(ss + i, _mm512_mask_blend_pd(keep, null, value));
    _mm512_storeu_pd(ssalongtrack + i, _mm512_maskz_mov_pd(keep, at));
  }
}

// The beams' depths, distances and amplitudes in metres and dB: the
// caller's arrays apart from the store and each other, so a vector loop.
__attribute__((target_clones("avx512f", "avx2", "default"))) void extract_beams(
    const qzsys_simrad_survey &p, const qz::simrad::Units &u, int n, double *__restrict bath,
    double *__restrict across, double *__restrict along, double *__restrict amp) {
  // The count must already lie within the beam arrays; qzsys_simrad_extract clamps it. With the
  // EM1000 depth unit of 0.02 a stored 2500 becomes 50 m, and an amplitude of -41 becomes -20.5
  // dB.
  for (int i = 0; i < n; ++i) {
    bath[i] = p.bath[i] * u.depth;
    across[i] = p.bath_acrosstrack[i] * u.across;
    along[i] = p.bath_alongtrack[i] * u.along;
    amp[i] = p.amp[i] * 0.5;
  }
}

// A stored heading of 1234 is 12.34 degrees for EM121 and 123.4 degrees for the others.
double heading_unit(int sonar) noexcept { return sonar == QZSYS_SIMRAD_EM121 ? 0.01 : 0.1; }

// Beam widths reported for a survey ping of this sonar and mode.
void set_beamwidths(void *sonarcore_ptr, const qzsys_simrad &s) {
  // Without a descriptor there is nowhere to report widths. The EM121 case reads s.survey, so the
  // caller has to check it for null first.
  if (sonarcore_ptr == nullptr) return;
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  double x = 0.0, l = 0.0;
  switch (s.sonar) {
    case QZSYS_SIMRAD_EM1000:
      x = l = 3.3;
      break;
    case QZSYS_SIMRAD_EM12S:
    case QZSYS_SIMRAD_EM12D:
      x = 3.5;
      l = 1.7;
      break;
    case QZSYS_SIMRAD_EM121:
      x = l = s.survey->bath_mode == 3 ? 4.0 : s.survey->bath_mode == 2 ? 2.0 : 1.0;
      break;
    default:
      // Other sonars leave the descriptor's widths as they were.
      return;
  }
  d->beamwidth_xtrack = x;
  d->beamwidth_ltrack = l;
}

// Units for storing a ping; false when the store cannot represent one.
bool insert_units(int sonar, const qzsys_simrad_survey &p, qz::simrad::Units &u) {
  switch (sonar) {
    case QZSYS_SIMRAD_EM1000:
      break;
    case QZSYS_SIMRAD_EM12S:
    case QZSYS_SIMRAD_EM12D:
      // For reading, read_units takes any value other than 2 as high resolution. Storing is
      // stricter and refuses, for example, the 0 of a newly cleared record.
      if (p.bath_res != 1 && p.bath_res != 2) return false;
      break;
    case QZSYS_SIMRAD_EM121:
      // Without resolutions every stored value would be a division by zero.
      if (p.depth_res <= 0 || p.across_res <= 0 || p.along_res <= 0) return false;
      break;
    default:
      // Sonars not listed, EM100 among them, can be read with the default units but not inserted.
      return false;
  }
  u = qz::simrad::read_units(sonar, p);
  return true;
}

}  // namespace

extern "C" {

int qzsys_simrad_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                         double *time_d, double *navlon, double *navlat, double *speed, double *heading, int *nbath,
                         int *namp, int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                         double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                         char *comment, int *error) try {
  const auto *s = static_cast<const qzsys_simrad *>(store_ptr);
  *kind = s->kind;
  // A record that matches no branch, including a survey kind without its survey record, reports
  // only its kind and returns success with the other outputs untouched.
  if (s->kind == QZ_DATA_DATA && s->survey != nullptr) {
    const qzsys_simrad_survey &p = *s->survey;
    ping_time(verbose, *s, time_i, time_d);
    *navlon = p.longitude;
    *navlat = p.latitude;
    *heading = p.heading * heading_unit(s->sonar);
    *speed = s->speed * 3.6;
    set_beamwidths(sonarcore_ptr, *s);
    const qz::simrad::Units u = qz::simrad::read_units(s->sonar, p);
    // Bounds the copies below even when the stored count is out of range: 500 yields 121 beams, a
    // negative count none.
    const int n = std::clamp(p.beams_bath, 0, QZSYS_SIMRAD_MAXBEAMS);
    *nbath = *namp = n;
    // Flags apart: a char store may alias anything and keeps the loop scalar.
    qz::copy_bytes(beamflag, p.beamflag, static_cast<std::size_t>(n));
    extract_beams(p, u, n, bath, bathacrosstrack, bathalongtrack, amp);
    *nss = 0;
    // A null ss skips sidescan. Otherwise all three pixel arrays are written in full, so each
    // needs room for 1024 values.
    if (ss != nullptr) {
      *nss = QZSYS_SIMRAD_MAXPIXELS;
      // The processor is queried once, on the first call that wants sidescan, and the answer
      // serves all later calls.
      static const bool v4 = qz::simrad::runs_v4();
      if (v4) {
        extract_pixels_v4(p, u.along, ss, ssacrosstrack, ssalongtrack);
      } else {
        extract_pixels(p, u.along, ss, ssacrosstrack, ssalongtrack);
      }
    }
  } else if (s->kind == QZ_DATA_NAV) {
    // Heading comes from line_heading without a unit factor, unlike the scaled integer of a ping.
    pos_time(verbose, *s, time_i, time_d);
    *navlon = s->longitude;
    *navlat = s->latitude;
    *heading = s->line_heading;
    *speed = s->speed * 3.6;
    *nbath = *namp = *nss = 0;
  } else if (s->kind == QZ_DATA_COMMENT) {
    // The search is bounded because a full field may have no zero byte. The caller's buffer needs
    // one byte beyond the longest text for the terminator.
    const std::size_t n = strnlen(s->comment, QZSYS_SIMRAD_COMMENT_LENGTH);
    std::memcpy(comment, s->comment, n);
    comment[n] = '\0';
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                        double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                        int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                        const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                        const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                        int *error) try {
  auto *s = static_cast<qzsys_simrad *>(store_ptr);
  // The caller's kind replaces the stored one and decides which fields are written. Pings and
  // navigation records share the speed field, but not their times and positions.
  s->kind = kind;
  if (kind == QZ_DATA_DATA) {
    // A store may have no survey record until a ping first needs one; a failed allocation ends the
    // insert.
    if (s->survey == nullptr) {
      const int status = qzsys_simrad_survey_alloc(verbose, sonarcore_ptr, s, error);
      if (status != QZ_SUCCESS) return status;
    }
    qzsys_simrad_survey &p = *s->survey;
    from_time_i(verbose, time_i, s->ping_year, s->ping_month, s->ping_day, s->ping_hour, s->ping_minute,
                s->ping_sec, s->ping_centisecond);
    p.longitude = navlon;
    p.latitude = navlat;
    p.heading = round_to<int>(heading / heading_unit(s->sonar));
    s->speed = speed / 3.6;
    // Tested before beams_bath and the beam arrays are touched, so the beam loop stays within 121
    // entries. A beam count out of range fails, while surplus amplitudes and pixels are merely
    // dropped.
    if (nbath < 0 || nbath > QZSYS_SIMRAD_MAXBEAMS) {
      *error = QZ_ERROR_DATA_NOT_INSERTED;
      return QZ_FAILURE;
    }
    p.beams_bath = nbath;
    // An unknown sonar is inferred from the beam count: up to 60 is EM1000, 61 to 81 EM12S, more
    // EM121. Setting bath_res to 2 satisfies insert_units for EM12S and selects its coarser units.
    // This has to precede insert_units, which refuses an unknown sonar.
    if (s->sonar == QZSYS_SIMRAD_UNKNOWN) {
      s->sonar = nbath <= 60 ? QZSYS_SIMRAD_EM1000 : nbath <= 81 ? QZSYS_SIMRAD_EM12S : QZSYS_SIMRAD_EM121;
      p.bath_mode = 0;
      if (s->sonar != QZSYS_SIMRAD_EM1000) p.bath_res = 2;
    }
    qz::simrad::Units u{};
    if (!insert_units(s->sonar, p, u)) {
      *error = QZ_ERROR_DATA_NOT_INSERTED;
      return QZ_FAILURE;
    }
    for (int i = 0; i < nbath; ++i) {
      p.beamflag[i] = beamflag[i];
      // A null beam stores depth 0, which qzsys_simrad_extract_altitude skips as no sounding.
      // Other depths are counted in units: 100 m at 0.2 m per unit is stored as 500.
      p.bath[i] = beamflag[i] == QZ_FLAG_NULL ? 0 : round_to<uint16_t>(bath[i] / u.depth);
      p.bath_acrosstrack[i] = round_to<int16_t>(bathacrosstrack[i] / u.across);
      p.bath_alongtrack[i] = round_to<int16_t>(bathalongtrack[i] / u.along);
    }
    // The store holds 121 amplitudes and 1024 pixels; more are not stored.
    const int na = std::clamp(namp, 0, QZSYS_SIMRAD_MAXBEAMS);
    // Amplitudes are kept in half-decibel steps, the inverse of the 0.5 in extract_beams. A signed
    // 8-bit value spans -64 to 63.5 dB.
    for (int i = 0; i < na; ++i) p.amp[i] = round_to<int8_t>(amp[i] * 2.0);
    const int np = std::clamp(nss, 0, QZSYS_SIMRAD_MAXPIXELS);
    for (int i = 0; i < np; ++i) {
      // The sentinel, anything below it and NaN fail this test and are stored as 0, which
      // extraction turns back into the sentinel. A level of exactly 0.0 therefore also reads back
      // as null.
      if (ss[i] > kSidescanNull) {
        p.ss[i] = round_to<int16_t>(ss[i] * 100.0);
        p.ss_alongtrack[i] = round_to<int16_t>(ssalongtrack[i] / u.along);
      } else {
        p.ss[i] = 0;
        p.ss_alongtrack[i] = 0;
      }
    }
  } else if (kind == QZ_DATA_NAV) {
    from_time_i(verbose, time_i, s->pos_year, s->pos_month, s->pos_day, s->pos_hour, s->pos_minute, s->pos_sec,
                s->pos_centisecond);
    s->speed = speed / 3.6;
    s->longitude = navlon;
    s->latitude = navlat;
    s->line_heading = heading;
  } else if (kind == QZ_DATA_COMMENT) {
    // Clearing first removes the tail of a longer earlier comment. Copying at most one character
    // less than the length keeps a zero byte after the text; anything longer is cut.
    std::memset(s->comment, 0, sizeof(s->comment));
    std::strncpy(s->comment, comment, QZSYS_SIMRAD_COMMENT_LENGTH - 1);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                             double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                             double *draft, double *roll, double *pitch, double *heave, int *error) try {
  const auto *s = static_cast<const qzsys_simrad *>(store_ptr);
  *kind = s->kind;
  // Unlike qzsys_simrad_extract, this function does not pass over records without navigation:
  // comments, profiles and pings lacking a survey record end in fail_not_survey.
  if (s->kind == QZ_DATA_DATA && s->survey != nullptr) {
    const qzsys_simrad_survey &p = *s->survey;
    ping_time(verbose, *s, time_i, time_d);
    *navlon = p.longitude;
    *navlat = p.latitude;
    *heading = p.heading * heading_unit(s->sonar);
    *speed = s->speed * 3.6;
    *draft = qz::simrad::transducer_depth(*s);
    *roll = p.roll * 0.01;
    *pitch = p.pitch * 0.01;
    *heave = p.ping_heave * 0.01;
    return QZ_SUCCESS;
  }
  // A position record carries no attitude, so roll, pitch and heave are returned as 0. The draft
  // comes from the store itself, as for a ping.
  if (s->kind == QZ_DATA_NAV) {
    pos_time(verbose, *s, time_i, time_d);
    *navlon = s->longitude;
    *navlat = s->latitude;
    *heading = s->line_heading;
    *speed = s->speed * 3.6;
    *draft = qz::simrad::transducer_depth(*s);
    *roll = *pitch = *heave = 0.0;
    return QZ_SUCCESS;
  }
  return qz::fail_not_survey(s->kind, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                            double navlon, double navlat, double speed, double heading, double draft, double roll,
                            double pitch, double heave, int *error) try {
  auto *s = static_cast<qzsys_simrad *>(store_ptr);
  // Draft is kept in the store, in one field per sonar family; EM12S, EM12D and EM121 share
  // em12_td. For any other sonar the draft is not stored.
  const auto set_draft = [&] {
    switch (s->sonar) {
      case QZSYS_SIMRAD_EM12S:
      case QZSYS_SIMRAD_EM12D:
      case QZSYS_SIMRAD_EM121:
        s->em12_td = draft;
        break;
      case QZSYS_SIMRAD_EM100:
        s->em100_td = draft;
        break;
      case QZSYS_SIMRAD_EM1000:
        s->em1000_td = draft;
        break;
      default:
        break;
    }
  };
  // The kind already in the store selects the branch and is not changed here. Records that match
  // neither branch stay untouched and still return success.
  if (s->kind == QZ_DATA_DATA && s->survey != nullptr) {
    qzsys_simrad_survey &p = *s->survey;
    from_time_i(verbose, time_i, s->ping_year, s->ping_month, s->ping_day, s->ping_hour, s->ping_minute,
                s->ping_sec, s->ping_centisecond);
    p.longitude = navlon;
    p.latitude = navlat;
    p.heading = round_to<int>(heading / heading_unit(s->sonar));
    s->speed = speed / 3.6;
    set_draft();
    // Attitude is kept in hundredths: a roll of 1.25 is stored as 125, and the factor 0.01 in
    // qzsys_simrad_extract_nav restores it.
    p.roll = round_to<int>(roll * 100.0);
    p.pitch = round_to<int>(pitch * 100.0);
    p.ping_heave = round_to<int>(heave * 100.0);
  } else if (s->kind == QZ_DATA_NAV) {
    from_time_i(verbose, time_i, s->pos_year, s->pos_month, s->pos_day, s->pos_hour, s->pos_minute, s->pos_sec,
                s->pos_centisecond);
    s->speed = speed / 3.6;
    s->longitude = navlon;
    s->latitude = navlat;
    s->line_heading = heading;
    set_draft();
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                  double *transducer_depth, double *altitude, int *error) try {
  const auto *s = static_cast<const qzsys_simrad *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_DATA || s->survey == nullptr) {
    return qz::fail_not_survey(s->kind, error);
  }
  // Ping heave, in hundredths, is added to the draft: a heave of 50 with a draft of 4.0 gives a
  // transducer depth of 4.5.
  const qzsys_simrad_survey &p = *s->survey;
  *transducer_depth = p.ping_heave * 0.01 + qz::simrad::transducer_depth(*s);
  const qz::simrad::Units u = qz::simrad::read_units(s->sonar, p);
  const int n = std::clamp(p.beams_bath, 0, QZSYS_SIMRAD_MAXBEAMS);
  double bottom = 0.0;
  // The middle beam is tried first: beam 30 of 60, or 40 of 81. With no beams centre equals n, the
  // test fails and bottom stays 0, so the altitude becomes minus the transducer depth.
  const int centre = n / 2;
  if (centre < n && p.bath[centre] != 0) {
    bottom = p.bath[centre] * u.depth;
  } else {
    // Falls back to the sounding with the smallest across-track distance. Starting at -1 accepts
    // the first beam with a depth uncompared, and the strict comparison keeps the earlier beam on
    // a tie. Distances of -40 and 38 select the latter.
    int best = -1;
    for (int i = 0; i < n; ++i) {
      if (p.bath[i] == 0) continue;
      if (best < 0 || std::abs(p.bath_acrosstrack[i]) < std::abs(p.bath_acrosstrack[best])) best = i;
    }
    if (best >= 0) bottom = p.bath[best] * u.depth;
  }
  *altitude = bottom - *transducer_depth;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                             double *velocity, int *error) try {
  const auto *s = static_cast<const qzsys_simrad *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_VELOCITY_PROFILE) {
    return qz::fail_not_survey(s->kind, error);
  }
  // Keeps the loop inside the profile arrays when the stored count is out of range. The caller's
  // arrays need room for up to QZSYS_SIMRAD_MAXSVP values.
  const int n = std::clamp(s->svp_num, 0, QZSYS_SIMRAD_MAXSVP);
  *nsvp = n;
  for (int i = 0; i < n; ++i) {
    depth[i] = s->svp_depth[i];
    // Velocities are stored in tenths and depths in whole units: 15003 reads as 1500.3.
    velocity[i] = s->svp_vel[i] * 0.1;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                            const double *velocity, int *error) try {
  auto *s = static_cast<qzsys_simrad *>(store_ptr);
  // Writes only into a store that is already a profile. Unlike qzsys_simrad_insert it does not set
  // the kind; any other record is left unchanged and success is returned.
  if (s->kind == QZ_DATA_VELOCITY_PROFILE) {
    // Points beyond the array size are dropped, and svp_num takes the shortened count so that it
    // agrees with the arrays.
    const int n = std::clamp(nsvp, 0, QZSYS_SIMRAD_MAXSVP);
    s->svp_num = n;
    for (int i = 0; i < n; ++i) {
      s->svp_depth[i] = round_to<int>(depth[i]);
      s->svp_vel[i] = round_to<int>(velocity[i] * 10.0);
    }
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
