// System module of the HS-10 store (format 171): time, position and the 45
// beams out of and into a store. A beam's depth column carries its flag:
// negative for a flagged beam, 29999 or more for a beam without data.
#include "sonarcore/formats/hs10/qzsys_hs10.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/imagenex/phasemb_numbers.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Lowest depth that means "no data". The reading side tests for this value and up, while the
// writing side stores exactly this one.
constexpr int kNoData = 29999;
// Stored as the acrosstrack distance of a beam without data. It fills the five-character column
// exactly, and extraction ignores it because the depth alone decides.
constexpr int kNoAcross = 99999;
constexpr int kBeams = QZSYS_HS10_BEAMS;

// The pointers are printed only from verbosity 2 up. They are printed as addresses and not
// followed, so null is acceptable here.
void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// Shared by qzsys_hs10_extract and qzsys_hs10_extract_nav, so both report the same time and
// position. The store has no speed, which comes out as 0.
void get_time_nav(const qzsys_hs10 &s, int time_i[7], double *time_d, double *navlon, double *navlat,
                  double *speed, double *heading) {
  // The store keeps a two-digit year, so it is expanded before the time is computed from the
  // array.
  qz_fix_y2k(0, s.year, &time_i[0]);
  time_i[1] = s.month;
  time_i[2] = s.day;
  time_i[3] = s.hour;
  time_i[4] = s.minute;
  // Tenths split into whole seconds and microseconds: 123 gives 12 s and 300000 us.
  time_i[5] = s.tenth_second / 10;
  time_i[6] = (s.tenth_second % 10) * 100000;
  // Needs all seven entries of time_i, so it has to come after they are filled.
  qz_get_time(0, time_i, time_d);
  *navlon = s.lonmin / 60000.0 + s.londeg;
  // Degrees and minutes are stored without a sign. 142 degrees and 15000 thousandths make 142.25,
  // negated for 'W'; any other letter counts as east.
  if (s.EorW == 'W') *navlon = -*navlon;
  *navlat = s.latmin / 60000.0 + s.latdeg;
  if (s.NorS == 'S') *navlat = -*navlat;
  *heading = 0.1 * s.heading;
  *speed = 0.0;
}

// Whole degrees and thousandths of a minute of |v|.
void degrees_minutes(double v, int &deg, int &min) {
  // The sign is dropped here because the hemisphere letter carries it; callers set that letter
  // themselves.
  const double a = std::fabs(v);
  deg = qz::trunc_to<int>(a);
  // Cutting instead of rounding keeps the result below 60000, so no carry into the degrees is
  // needed. For 142.25 this gives 142 and 15000.
  min = qz::trunc_to<int>((a - deg) * 60000.0);
}

// Inverse of get_time_nav, shared by both insert functions. What is finer than a column's unit is
// cut off, so a value read back can differ slightly from the one put in.
void put_time_nav(qzsys_hs10 &s, const int time_i[7], double navlon, double navlat, double heading) {
  qz_unfix_y2k(0, time_i[0], &s.year);
  s.month = time_i[1];
  s.day = time_i[2];
  s.hour = time_i[3];
  s.minute = time_i[4];
  // 12 s and 345678 us become 3 + 120 = 123 tenths.
  s.tenth_second = time_i[6] / 100000 + 10 * time_i[5];
  if (navlon < -180.0)
    navlon += 360.0;
  else if (navlon > 180.0)
    navlon -= 360.0;
  // The letter must be chosen after the wrap above: 190 becomes -170 and is stored as 'W' with 170
  // degrees. The wrap adds or takes off a single turn, so it covers longitudes from -540 to 540.
  s.EorW = navlon < 0.0 ? 'W' : 'E';
  degrees_minutes(navlon, s.londeg, s.lonmin);
  s.NorS = navlat < 0.0 ? 'S' : 'N';
  degrees_minutes(navlat, s.latdeg, s.latmin);
  // Tenths of a degree, cut: 123.47 is stored as 1234.
  s.heading = qz::trunc_to<int>(10.0 * heading);
}

}  // namespace

extern "C" {

int qzsys_hs10_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hs10_alloc";
  // No store exists yet, so the address traced is that of the caller's pointer.
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_hs10), store_ptr, error);
  // Cleared, so a store that never held a record writes zeros, not garbage.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_hs10));
  return qz::trace::finish(verbose, kName, status, error);
}
// The body is a function try block, so its handler must directly follow the closing brace.
// Parameters such as error are still in scope there, but locals such as status are not.
QZ_ENTRY_CATCH(error)

int qzsys_hs10_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hs10_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // A null argument or an already null store counts as success with nothing to free.
  if (store_ptr != nullptr && *store_ptr != nullptr) status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hs10_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                          int *nss, int *error) try {
  constexpr const char *kName = "qzsys_hs10_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Only a survey ping has beams; every other kind reports zero, so sizes taken from here suit
  // comments as well.
  const auto &s = *static_cast<const qzsys_hs10 *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = s.kind == QZ_DATA_DATA ? kBeams : 0;
  *nss = 0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hs10_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                       double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                       int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                       double *bathalongtrack, double * /*ss*/, double * /*ssacrosstrack*/,
                       double * /*ssalongtrack*/, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_hs10_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_hs10 *>(store_ptr);
  *kind = s.kind;
  // For a kind that is neither ping nor comment, the outputs other than the kind are left as the
  // caller had them.
  if (s.kind == QZ_DATA_DATA) {
    get_time_nav(s, time_i, time_d, navlon, navlat, speed, heading);
    d.beamwidth_xtrack = 3.0;
    d.beamwidth_ltrack = 3.0;
    *nbath = *namp = kBeams;
    *nss = 0;
    for (int i = 0; i < kBeams; i++) {
      const int z = s.depth[i];
      // Must be tested before the positive case, since 29999 is itself positive and would pass for
      // a real depth.
      if (z >= kNoData) {
        beamflag[i] = QZ_FLAG_NULL;
        bath[i] = 0.0;
        bathacrosstrack[i] = 0.0;
      } else if (z > 0) {
        beamflag[i] = QZ_FLAG_NONE;
        bath[i] = z;
        bathacrosstrack[i] = s.acrosstrack[i];
      } else if (z < 0) {
        // The minus sign is the flag, not part of the depth: -1250 comes out as 1250 m, flagged as
        // a manual edit.
        beamflag[i] = QZ_FLAG_FLAG | QZ_FLAG_MANUAL;
        // Converted before negating, because the lowest int has no positive counterpart.
        bath[i] = -static_cast<double>(z);
        bathacrosstrack[i] = s.acrosstrack[i];
      }
      // Passed on for beams without data too, as the depth's sentinel says nothing about the
      // amplitude.
      amp[i] = s.amplitude[i];
      bathalongtrack[i] = 0.0;
    }
  } else if (s.kind == QZ_DATA_COMMENT) {
    // The bounded search copes with text that fills its field without a terminator. The caller's
    // buffer needs room for QZSYS_HS10_COMMENT characters, terminator included.
    const size_t n = strnlen(s.comment, QZSYS_HS10_COMMENT - 1);
    std::memcpy(comment, s.comment, n);
    comment[n] = '\0';
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hs10_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                      double /*time_d*/, double navlon, double navlat, double /*speed*/, double heading, int nbath,
                      int /*namp*/, int /*nss*/, const char *beamflag, const double *bath, const double *amp,
                      const double *bathacrosstrack, const double * /*bathalongtrack*/, const double * /*ss*/,
                      const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/, const char *comment,
                      int *error) try {
  constexpr const char *kName = "qzsys_hs10_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_hs10 *>(store_ptr);
  // A line holds 45 beams: a ping of more is refused, the store untouched.
  if (kind == QZ_DATA_DATA && (nbath < 0 || nbath > kBeams)) {
    *error = QZ_ERROR_DATA_NOT_INSERTED;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  // Set only after the beam count has been accepted, so a refused ping does not change the kind of
  // the record already held.
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    put_time_nav(s, time_i, navlon, navlat, heading);
    for (int i = 0; i < nbath; i++) {
      // Null beams take both sentinels, which qzsys_hs10_extract turns back into a null flag with
      // zero depth and distance.
      if (beamflag[i] == QZ_FLAG_NULL) {
        s.depth[i] = kNoData;
        s.acrosstrack[i] = kNoAcross;
      } else {
        const int z = std::max(qz::trunc_to<int>(bath[i]), -INT_MAX);  // negated below
        // Folds the flag into the sign: 1250.7 m is cut to 1250 and stored as -1250 when flagged.
        // Whether the flag was manual is not kept.
        s.depth[i] = (beamflag[i] & QZ_FLAG_FLAG) != 0 ? -z : z;
        s.acrosstrack[i] = qz::trunc_to<int>(bathacrosstrack[i]);
      }
      // Amplitudes are optional and become 0 without an array; the flag, depth and distance arrays
      // must hold nbath entries.
      s.amplitude[i] = amp != nullptr ? qz::trunc_to<int>(amp[i]) : 0;
    }
  } else if (kind == QZ_DATA_COMMENT) {
    // Cut so the text keeps its terminator.
    const size_t n = comment != nullptr ? strnlen(comment, QZSYS_HS10_COMMENT - 1) : 0;
    std::memcpy(s.comment, comment, n);
    // Clears the whole rest of the field, so the tail of a longer earlier comment cannot survive.
    std::memset(s.comment + n, 0, QZSYS_HS10_COMMENT - n);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hs10_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                           double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                           double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_hs10_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hs10 *>(store_ptr);
  *kind = s.kind;
  // Stricter than the altitude and travel time functions, which also accept calibrate records.
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  get_time_nav(s, time_i, time_d, navlon, navlat, speed, heading);
  *draft = *roll = *pitch = *heave = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hs10_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double /*time_d*/,
                          double navlon, double navlat, double /*speed*/, double heading, double /*draft*/,
                          double /*roll*/, double /*pitch*/, double /*heave*/, int *error) try {
  constexpr const char *kName = "qzsys_hs10_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_hs10 *>(store_ptr);
  // Other kinds are left alone and still report success. Speed, draft and attitude are dropped, as
  // the store has no place for them.
  if (s.kind == QZ_DATA_DATA) put_time_nav(s, time_i, navlon, navlat, heading);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hs10_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_hs10_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hs10 *>(store_ptr);
  *kind = s.kind;
  // The altitude comes from the header's own centre depth, not from the middle entry of the beam
  // array, so that beam's flag or missing data does not affect it.
  if (s.kind != QZ_DATA_DATA && s.kind != QZ_DATA_CALIBRATE)
    return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *transducer_depth = 0.0;
  *altitude = s.center_depth;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hs10_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                      double *angles, double *angles_forward, double *angles_null, double *heave,
                      double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_hs10_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_hs10 *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA && s.kind != QZ_DATA_CALIBRATE)
    return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *nbeams = kBeams;
  // Beam 22 points straight down, the others 2 degrees apart to either side.
  const int n = std::clamp(d.beams_bath_max, 0, kBeams);
  // The bound above also respects the descriptor's beam limit, so a limit below 45 fills fewer
  // entries and one of zero or less fills none.
  for (int i = 0; i < n; i++) {
    // Beam 0 gives -44, beam 22 gives 0 and beam 44 gives 44. The size goes into angles and the
    // side into angles_forward, as 180 for the beams before 22.
    const double b = 2.0 * (i - 22);
    // The format carries no travel times, so only the angles tell the beams apart.
    ttimes[i] = 0.0;
    angles[i] = std::fabs(b);
    angles_forward[i] = b < 0.0 ? 180.0 : 0.0;
    angles_null[i] = heave[i] = alongtrack_offset[i] = 0.0;
  }
  *draft = *ssv = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hs10_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                       int *error) try {
  constexpr const char *kName = "qzsys_hs10_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hs10 *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *nbeams = kBeams;
  constexpr int kAmplitudeDetect = 1;
  // The same value goes to all 45 beams, flagged and empty ones included, because the store does
  // not record a detection method. The caller's array must have room for 45.
  std::fill(detects, detects + kBeams, kAmplitudeDetect);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hs10_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hs10_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // memcpy must not be given overlapping memory, so copying a store onto itself is skipped.
  if (store_ptr != copy_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_hs10));
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
