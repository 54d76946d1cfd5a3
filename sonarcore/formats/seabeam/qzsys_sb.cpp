// System module of the classic Sea Beam store: the slots that turn the
// store's integer minutes, 16-bit heading and reversed 19 beams into the
// library's values and back.
#include "sonarcore/formats/seabeam/qzsys_sb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sonarcore/io/qz_template_clones.hpp"
#include "sonarcore/geo/time_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr double kHeadingToDegrees = 0.0054932;  // the sonar's own factor, not 360/65536
constexpr double kDegreesToHeading = 182.044444;
constexpr double kBeamWidth = 2.67;
constexpr int kDetectAmplitude = 1;
constexpr char kFlagManual = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);

qzsys_sb &store(void *p) {
  return *static_cast<qzsys_sb *>(p);
}

qz_io_descriptor &descriptor(void *p) {
  return *static_cast<qz_io_descriptor *>(p);
}

// Beams a call handles: the format's count, never more than the store holds.
int beams_of(const qz_io_descriptor &d) {
  return std::clamp(d.beams_bath_max, 0, QZSYS_SB_BEAMS);
}

// Truncation toward zero of a caller's value into 64 bits without overflow
// (NaN gives 0); the store then keeps the low bits its field has room for.
int64_t trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.0e18) return INT64_C(9000000000000000000);
  if (v <= -9.0e18) return -INT64_C(9000000000000000000);
  return static_cast<int64_t>(v);
}

// The same of the value rounded to the nearest integer.
int64_t round64(double v) {
  return trunc64(std::round(v));
}

int32_t trunc32(double v) {
  return static_cast<int32_t>(std::clamp<int64_t>(trunc64(v), INT32_MIN, INT32_MAX));
}

void time_of(int verbose, const qzsys_sb &s, int time_i[7], double *time_d) {
  if (verbose < 2) {
    qz::time_from_j(s.year, s.day, s.min, s.sec, time_i, time_d);
    return;
  }
  const int time_j[5] = {s.year, s.day, s.min, s.sec, 0};
  qz_get_itime(verbose, time_j, time_i);
  qz_get_time(verbose, time_i, time_d);
}

void nav_of(const qzsys_sb &s, double *lon, double *lat, double *heading) {
  *lon = s.lon2u / 60.0 + s.lon2b / 600000.0;
  *lat = s.lat2u / 60.0 + s.lat2b / 600000.0 - 90.0;
  *heading = s.sbhdg * kHeadingToDegrees;
}

void store_time_nav(int verbose, qzsys_sb &s, const int time_i[7], double lon, double lat, double heading) {
  int time_j[5] = {0, 0, 0, 0, 0};
  qz_get_jtime(verbose, time_i, time_j);
  s.year = time_j[0];
  s.day = time_j[1];
  s.min = time_j[2];
  s.sec = time_j[3];
  // Minutes and ten-thousandths of a minute split from one count rounded to
  // the nearest, so that a position read and given back keeps both fields.
  if (lon < 0.0) lon += 360.0;
  const int64_t lonc = round64(lon * 600000.0);
  s.lon2u = static_cast<uint16_t>(lonc / 10000);
  s.lon2b = static_cast<uint16_t>(lonc % 10000);
  const int64_t latc = round64((lat + 90.0) * 600000.0);
  s.lat2u = static_cast<uint16_t>(latc / 10000);
  s.lat2b = static_cast<uint16_t>(latc % 10000);
  s.sbhdg = static_cast<uint16_t>(trunc64(heading * kDegreesToHeading));
}

void trace_in(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz::trace::value(verbose, "store_ptr", store_ptr);
}

bool holds_survey(int verbose, const char *name, const qzsys_sb &s, int *kind, int *error) {
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) return true;
  *error = qz::not_survey_error(s.kind);
  qz::trace::finish(verbose, name, QZ_FAILURE, error);
  return false;
}

// Element with a depth of the wanted sign and the smallest |dist|; the
// lowest element wins among equal distances. -1 when there is none.
int nearest(const qzsys_sb &s, int n, bool positive) {
  double best = 99999999.9;
  int found = -1;
  for (int k = 0; k < n; k++) {
    if (positive ? s.deph[k] <= 0 : s.deph[k] >= 0) continue;
    const double d = std::fabs(static_cast<double>(s.dist[k]));
    if (d < best) {
      best = d;
      found = k;
    }
  }
  return found;
}

#if defined(__SSE2__)
// The flags of a full ping as bytes: the depths, last first, narrowed with
// saturation (which keeps each one's sign and zero) sixteen to a vector, and
// both sign tests made on the bytes. Narrowing by the compiler's own loop
// masks and packs every step instead. Beams 0 to 15 and 3 to 18 are two
// such vectors, the second stored over the first's last thirteen.
[[gnu::always_inline]] inline void flags_of_full_ping(const int32_t *deph, char *beamflag) {
  static_assert(QZSYS_SB_BEAMS == 19);
  const auto four_last_first = [deph](int first) {
    return _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(deph + first)), _MM_SHUFFLE(0, 1, 2, 3));
  };
  const __m128i zero = _mm_setzero_si128();
  const auto flags = [zero](__m128i depth) {
    const __m128i null = _mm_andnot_si128(_mm_cmpgt_epi8(depth, zero), _mm_set1_epi8(QZ_FLAG_NULL));
    return _mm_or_si128(null, _mm_and_si128(_mm_cmpgt_epi8(zero, depth), _mm_set1_epi8(QZ_FLAG_MANUAL)));
  };
  // Beam b is element 18 - b: sixteen beams from `first` are the elements
  // from 3 - first up, four at a time.
  const auto sixteen = [&](int first) {
    const int e = QZSYS_SB_BEAMS - 16 - first;
    return _mm_packs_epi16(_mm_packs_epi32(four_last_first(e + 12), four_last_first(e + 8)),
                           _mm_packs_epi32(four_last_first(e + 4), four_last_first(e)));
  };
  _mm_storeu_si128(reinterpret_cast<__m128i *>(beamflag), flags(sixteen(0)));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(beamflag + 3), flags(sixteen(3)));
}
#endif

// The store's beams, last first, into the caller's arrays; wider vectors
// where the processor has them (the same operations either way). One loop
// per array: a char store among double stores makes the vectors 32 beams
// wide, and a ping has 19. The store is turned round first, on integers.
// Count N at compile time when not 0.
template <int N>
QZ_TEMPLATE_CLONES_AVX2 void beams_out(const qzsys_sb *__restrict s, int count, char *__restrict beamflag,
                                       double *__restrict bath, double *__restrict across, double *__restrict along) {
  const int32_t *deph = s->deph, *dist = s->dist;
  const int n = N != 0 ? N : count;
  int32_t depth[QZSYS_SB_BEAMS], distance[QZSYS_SB_BEAMS];
  for (int b = 0; b < n; b++) {
    depth[b] = deph[n - 1 - b];
    distance[b] = dist[n - 1 - b];
  }
  // Good 0, null 1, flagged by hand 5, from the two sign tests as bits.
  static_assert(QZ_FLAG_NONE == 0 && QZ_FLAG_NULL == 1 && kFlagManual == (QZ_FLAG_NULL | QZ_FLAG_MANUAL));
#if defined(__SSE2__)
  if constexpr (N == QZSYS_SB_BEAMS) {
    flags_of_full_ping(deph, beamflag);
  } else
#endif
  {
    for (int b = 0; b < n; b++)
      beamflag[b] =
          static_cast<char>(static_cast<int>(depth[b] <= 0) | static_cast<int>(depth[b] < 0) * QZ_FLAG_MANUAL);
  }
  for (int b = 0; b < n; b++) {
    bath[b] = std::fabs(static_cast<double>(depth[b]));
    across[b] = distance[b];
    along[b] = 0.0;
  }
}

[[gnu::always_inline]] inline int dimensions_slot(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                  int *nbath, int *namp, int *nss, int *error) {
  constexpr const char *kName = "qzsys_sb_dimensions";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb &s = store(store_ptr);
  *kind = s.kind;
  *nbath = s.kind == QZ_DATA_DATA ? beams_of(descriptor(sonarcore_ptr)) : 0;
  *namp = 0;
  *nss = 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

[[gnu::always_inline]] inline int extract_slot(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                               int time_i[7], double *time_d, double *navlon, double *navlat,
                                               double *speed, double *heading, int *nbath, int *namp, int *nss,
                                               char *beamflag, double *bath, double * /*amp*/, double *bathacrosstrack,
                                               double *bathalongtrack, double * /*ss*/, double * /*ssacrosstrack*/,
                                               double * /*ssalongtrack*/, char *comment, int *error) {
  constexpr const char *kName = "qzsys_sb_extract";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  const qzsys_sb &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) {
    time_of(verbose, s, time_i, time_d);
    nav_of(s, navlon, navlat, heading);
    *speed = 0.0;
    d.beamwidth_xtrack = kBeamWidth;
    d.beamwidth_ltrack = kBeamWidth;
    const int n = beams_of(d);
    *nbath = n;
    *namp = 0;
    *nss = 0;
    if (n == QZSYS_SB_BEAMS)
      beams_out<QZSYS_SB_BEAMS>(&s, n, beamflag, bath, bathacrosstrack, bathalongtrack);
    else
      beams_out<0>(&s, n, beamflag, bath, bathacrosstrack, bathalongtrack);
  } else if (s.kind == QZ_DATA_COMMENT) {
    const size_t len = strnlen(s.comment, QZSYS_SB_COMMENT_LENGTH - 1);
    std::memcpy(comment, s.comment, len);
    comment[len] = '\0';
  }
  qz::trace::value(verbose, "kind", *kind);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

[[gnu::always_inline]] inline int altitude_slot(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                double *transducer_depth, double *altitude, int *error) {
  constexpr const char *kName = "qzsys_sb_extract_altitude";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb &s = store(store_ptr);
  if (!holds_survey(verbose, kName, s, kind, error)) return QZ_FAILURE;
  const int n = beams_of(descriptor(sonarcore_ptr));
  const int centre = n / 2;
  *transducer_depth = 0.0;
  if (n > 0 && s.deph[centre] > 0) {
    *altitude = s.deph[centre];
  } else if (const int good = nearest(s, n, true); good >= 0) {
    *altitude = s.deph[good];
  } else if (const int flagged = nearest(s, n, false); flagged >= 0) {
    *altitude = -static_cast<double>(s.deph[flagged]);
  } else {
    *altitude = 0.0;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

}  // namespace

extern "C" {

int qzsys_sb_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_sb_alloc";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_sb), store_ptr, error);
  qz::trace::value(verbose, "store_ptr", *store_ptr);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_sb_deall";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                        int *error) try {
  return qz::trace::untraced_apart<dimensions_slot>(verbose, sonarcore_ptr, store_ptr, kind, nbath, namp, nss, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                     double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                     char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                     double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {
  return qz::trace::untraced_apart<extract_slot>(
      verbose, sonarcore_ptr, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, nbath, namp, nss,
      beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack, comment, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double /*time_d*/,
                    double navlon, double navlat, double /*speed*/, double heading, int nbath, int /*namp*/,
                    int /*nss*/, const char *beamflag, const double *bath, const double * /*amp*/,
                    const double *bathacrosstrack, const double * /*bathalongtrack*/, const double * /*ss*/,
                    const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/, const char *comment,
                    int *error) try {
  constexpr const char *kName = "qzsys_sb_insert";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  qzsys_sb &s = store(store_ptr);
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    store_time_nav(verbose, s, time_i, navlon, navlat, heading);
    // The store has room for 19 beams; more would be written before its arrays.
    const int n = std::clamp(nbath, 0, QZSYS_SB_BEAMS);
    if (nbath > QZSYS_SB_BEAMS && verbose >= 2)
      std::fprintf(stderr, "dbg2       %d beams given, the first %d stored, the rest ignored\n", nbath, QZSYS_SB_BEAMS);
    for (int b = 0; b < n; b++) {
      const int k = n - 1 - b;
      s.deph[k] = (beamflag[b] & QZ_FLAG_FLAG) ? trunc32(-bath[b]) : trunc32(bath[b]);
      s.dist[k] = trunc32(bathacrosstrack[b]);
    }
  } else if (kind == QZ_DATA_COMMENT) {
    // Longer texts are cut: the store keeps 199 characters and the NUL.
    const size_t len = comment != nullptr ? strnlen(comment, QZSYS_SB_COMMENT_LENGTH - 1) : 0;
    std::memcpy(s.comment, comment, len);
    s.comment[len] = '\0';
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                         double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                         double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_sb_extract_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb &s = store(store_ptr);
  if (!holds_survey(verbose, kName, s, kind, error)) return QZ_FAILURE;
  time_of(verbose, s, time_i, time_d);
  nav_of(s, navlon, navlat, heading);
  *speed = *draft = *roll = *pitch = *heave = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double /*time_d*/,
                        double navlon, double navlat, double /*speed*/, double heading, double /*draft*/,
                        double /*roll*/, double /*pitch*/, double /*heave*/, int *error) try {
  constexpr const char *kName = "qzsys_sb_insert_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  qzsys_sb &s = store(store_ptr);
  if (s.kind == QZ_DATA_DATA) store_time_nav(verbose, s, time_i, navlon, navlat, heading);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transducer_depth,
                              double *altitude, int *error) try {
  return qz::trace::untraced_apart<altitude_slot>(verbose, sonarcore_ptr, store_ptr, kind, transducer_depth, altitude,
                                                    error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                    double *angles, double *angles_forward, double *angles_null, double *heave,
                    double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_sb_ttimes";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb &s = store(store_ptr);
  if (!holds_survey(verbose, kName, s, kind, error)) return QZ_FAILURE;
  const int n = beams_of(descriptor(sonarcore_ptr));
  *nbeams = n;
  for (int i = 0; i < n; i++)
    ttimes[i] = angles[i] = angles_forward[i] = angles_null[i] = heave[i] = alongtrack_offset[i] = 0.0;
  *draft = 0.0;
  *ssv = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                     int *error) try {
  constexpr const char *kName = "qzsys_sb_detects";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb &s = store(store_ptr);
  if (!holds_survey(verbose, kName, s, kind, error)) return QZ_FAILURE;
  const int n = beams_of(descriptor(sonarcore_ptr));
  *nbeams = n;
  std::fill(detects, detects + n, kDetectAmplitude);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_sb_copy";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (copy_ptr != store_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_sb));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
