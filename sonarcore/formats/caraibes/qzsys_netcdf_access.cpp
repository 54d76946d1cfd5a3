// Read-side access to the CARAIBES swath store: counts, beams, navigation
// and altitude, with scaled integers turned to values by scale_factor only.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sonarcore/formats/caraibes/qzr_qznetcdf.hpp"
#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

using namespace qz::netcdf;

namespace {

// Turns the raw arrays of one qzsys_netcdf store into physical values for callers, and puts such
// values back as scaled integers. The extract functions test the record kind, take beam counts
// from qzsys_netcdf_dimensions and multiply by attribute scale factors; depths and distances are
// also multiplied by a per-cycle scale byte. Insert runs the other way: it sizes the arrays,
// settles the position attributes, picks the scale bytes, then divides by the factors those bytes
// give. Both directions share the store's dimensions, attributes and arrays, so counts and scales
// must be settled before elements are converted.
bool has_amplitudes(const qzsys_netcdf &s) { return s.id[mbReflectivity] >= 0; }

// First-antenna value of a cycle array, 0 when the store holds none.
template <class T>
T first(const qzsys_netcdf &s, Var v) {
  const T *a = s.data<T>(v);
  // The antenna count is tested as well as the pointer, so element 0 is not read from an array of
  // length zero.
  return a != nullptr && s[Dim::AntennaNbr] > 0 ? a[0] : T{};
}

// Sounding arrays are read only while they hold the store's beam count.
bool soundings_present(const qzsys_netcdf &s) {
  // Tests the four pointers only. Loops that follow run to Dim::BeamNbr, so whoever changes that
  // count must keep the arrays at least that long.
  return s.array[mbDepth] != nullptr && s.array[mbSFlag] != nullptr && s.array[mbAcrossDistance] != nullptr &&
         s.array[mbAlongDistance] != nullptr;
}

// Stored 0 means no sounding and 2 a good one; any other value reads as manually flagged. Insert
// writes 4 for a flagged beam, while a file may hold 1, and both come back as the same flag.
char beamflag_of(unsigned char flag) { return flag == 0 ? QZ_FLAG_NULL : flag == 2 ? QZ_FLAG_NONE : QZ_FLAG_MANUAL | QZ_FLAG_FLAG; }

// Value of one depth count: the scale byte of the cycle times that byte's own attribute factor. A
// byte of 2 with a factor of 0.01 gives 0.02 per count. The cast to signed char gives the same
// result whether plain char is signed or not.
double depth_factor(const qzsys_netcdf &s) {
  return static_cast<signed char>(first<char>(s, mbDepthScale)) * s.attr[mbDepthScale].scale();
}
double distance_factor(const qzsys_netcdf &s) {
  return static_cast<signed char>(first<char>(s, mbDistanceScale)) * s.attr[mbDistanceScale].scale();
}

// Date is in whole days and time in milliseconds of the day: 19000 and 3600000 give 19000 * 86400
// + 3600 = 1641603600 s. Heading goes through uint16_t because values above 32767 are stored
// wrapped: at a scale of 0.01, 350 degrees is held as -30536 and must read as 35000. Speed is
// always given as 0.
void time_and_nav(const qzsys_netcdf &s, int time_i[7], double *time_d, double *navlon, double *navlat, double *speed,
                  double *heading) {
  *time_d = first<std::int32_t>(s, mbDate) * 86400.0 + first<std::int32_t>(s, mbTime) * 0.001;
  qz_get_date(0, *time_d, time_i);
  *navlon = first<std::int32_t>(s, mbAbscissa) * s.attr[mbAbscissa].scale();
  *navlat = first<std::int32_t>(s, mbOrdinate) * s.attr[mbOrdinate].scale();
  *heading = static_cast<std::uint16_t>(first<std::int16_t>(s, mbHeading)) * s.attr[mbHeading].scale();
  *speed = 0.0;
}

// Shared refusal for callers that need a survey record: a comment gets its own error code, so that
// it can be told from the remaining kinds.
int other_kind(int kind, int *error) {
  *error = kind == QZ_DATA_COMMENT ? QZ_ERROR_COMMENT : QZ_ERROR_OTHER;
  return QZ_FAILURE;
}

}  // namespace

// Counts stay 0 for any record that is not survey data and for a store whose sounding arrays are
// absent. Extract and detects bound their loops with these counts, which is what keeps them off
// null arrays.
extern "C" int qzsys_netcdf_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                       int *namp, int *nss, int *error) try {
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = *nss = 0;
  if (s.kind == QZ_DATA_DATA && soundings_present(s)) {
    *nbath = static_cast<int>(std::min<std::size_t>(s[Dim::BeamNbr], INT32_MAX));
    // Amplitudes need both a variable id and an array. Insert fills the array but does not set the
    // id, so amplitudes put into a fresh store are not counted until the id is set.
    if (has_amplitudes(s) && s.array[mbReflectivity] != nullptr) *namp = *nbath;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                    double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                    double *ssalongtrack, char *comment, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  if (s.kind == QZ_DATA_DATA) {
    time_and_nav(s, time_i, time_d, navlon, navlat, speed, heading);
    // The descriptor is optional here; a caller holding only a store may pass null.
    if (d != nullptr) d->beamwidth_xtrack = d->beamwidth_ltrack = 2.0;
    // Must come before the loops: it leaves nbath at 0 when a sounding array is missing, and namp
    // at 0 when reflectivity is, so the pointers fetched below are not followed in those cases.
    qzsys_netcdf_dimensions(verbose, sonarcore_ptr, store_ptr, kind, nbath, namp, nss, error);
    const double zf = depth_factor(s), xf = distance_factor(s);
    const auto *flag = s.data<unsigned char>(mbSFlag);
    const auto *depth = s.data<std::int32_t>(mbDepth);
    const auto *across = s.data<std::int16_t>(mbAcrossDistance);
    const auto *along = s.data<std::int16_t>(mbAlongDistance);
    for (int i = 0; i < *nbath; ++i) {
      beamflag[i] = beamflag_of(flag[i]);
      bath[i] = depth[i] * zf;
      bathacrosstrack[i] = across[i] * xf;
      bathalongtrack[i] = along[i] * xf;
    }
    const auto *refl = s.data<signed char>(mbReflectivity);
    const double af = s.attr[mbReflectivity].scale();
    for (int i = 0; i < *namp; ++i) amp[i] = refl[i] * af;
    return QZ_SUCCESS;
  }
  if (s.kind == QZ_DATA_COMMENT) {
    // The caller's buffer must hold sizeof s.comment bytes, because the full length is copied
    // whatever the text's length. The last byte is set separately so the result is terminated.
    std::memcpy(comment, s.comment, sizeof s.comment - 1);
    comment[sizeof s.comment - 1] = '\0';
    return QZ_SUCCESS;
  }
  *error = QZ_ERROR_OTHER;
  return QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                        double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                        double *draft, double *roll, double *pitch, double *heave, int *error) try {
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  time_and_nav(s, time_i, time_d, navlon, navlat, speed, heading);
  *draft = s.mbDraught;
  *roll = first<std::int16_t>(s, mbRoll) * s.attr[mbRoll].scale();
  *pitch = first<std::int16_t>(s, mbPitch) * s.attr[mbPitch].scale();
  *heave = first<std::int16_t>(s, mbTransmissionHeave) * s.attr[mbTransmissionHeave].scale();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             double *transducer_depth, double *altitude, int *error) try {
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  *transducer_depth = *altitude = 0.0;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  // A positive dynamic draught is taken as the transducer depth. Zero, which is also what a
  // missing array yields, falls back to transmission heave plus the store's draught.
  const std::int16_t dyn = first<std::int16_t>(s, mbDynamicDraught);
  *transducer_depth = dyn > 0 ? dyn * s.attr[mbDynamicDraught].scale()
                              : first<std::int16_t>(s, mbTransmissionHeave) * s.attr[mbTransmissionHeave].scale() + s.mbDraught;
  const std::int32_t vertical = first<std::int32_t>(s, mbVerticalDepth);
  // The stored vertical depth includes the transducer depth, so that is subtracted: 1000 with a
  // transducer at 5 gives an altitude of 995. Without a positive value the altitude is estimated
  // from the sounding nearest the centre.
  if (vertical > 0) {
    *altitude = vertical * s.attr[mbVerticalDepth].scale() - *transducer_depth;
  } else if (soundings_present(s)) {
    const auto *flag = s.data<unsigned char>(mbSFlag);
    const auto *depth = s.data<std::int32_t>(mbDepth);
    const auto *across = s.data<std::int16_t>(mbAcrossDistance);
    // Starts above any possible distance, as the magnitude of an int16_t is at most 32768, so the
    // first eligible beam is accepted.
    int best_good = 10000000, best_any = 10000000;
    std::int32_t depth_good = 0, depth_any = 0;
    for (std::size_t i = 0; i < s[Dim::BeamNbr]; ++i) {
      const int x = std::abs(static_cast<int>(across[i]));
      // Two searches run side by side, one over good beams and one over all beams that are not
      // null. The strict comparison keeps the earlier beam on a tie.
      if (flag[i] == 2 && x < best_good) best_good = x, depth_good = depth[i];
      if (flag[i] != 0 && x < best_any) best_any = x, depth_any = depth[i];
    }
    const double zf = depth_factor(s);
    // A good beam wins even if a flagged one lies nearer the centre: good at 50 beats flagged at
    // 0. If neither search found a positive depth, the altitude stays 0.
    if (depth_good > 0)
      *altitude = depth_good * zf - *transducer_depth;
    else if (depth_any > 0)
      *altitude = depth_any * zf - *transducer_depth;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                   double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  *nbeams = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                    int *detects, int *error) try {
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  int namp = 0, nss = 0;
  // Reuses the count that extract reports, so the detect list matches the beams a caller gets from
  // it. Each beam is given 0.
  qzsys_netcdf_dimensions(verbose, sonarcore_ptr, store_ptr, kind, nbeams, &namp, &nss, error);
  for (int i = 0; i < *nbeams; ++i) detects[i] = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzr_alm_qznetcdf(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qzsys_netcdf_alloc(verbose, d, &d->own_store, error);
  // The descriptor's saved values are reset even when the allocation failed; its status is held
  // until then and returned last.
  for (int i : {0, 1, 2, 3, 4}) d->save_int[i] = 0;
  d->save_value[0].d = 0.0;
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzr_dem_qznetcdf(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  return qzsys_netcdf_deall(verbose, d, &d->own_store, error);
}
QZ_ENTRY_CATCH(error)

namespace {

constexpr const char *kAccessSource = "qzsys_netcdf";

// Stored whole or cut to its low 16 or 8 bits. Scaled values are rounded:
// one read from the store goes back to the integer it came from.
std::int16_t low16(double x) {
  // Keeps the low 16 bits, so an unsigned quantity fits a signed field: 35000 is 0x88b8 and is
  // stored as -30536. Reading it back through uint16_t restores it.
  return static_cast<std::int16_t>(static_cast<std::uint32_t>(qz::round_to<std::int32_t>(x)) & 0xffffu);
}
char low8(std::int32_t v) { return static_cast<char>(static_cast<std::uint32_t>(v) & 0xffu); }

// A zero factor gives 0 instead of an infinity or NaN, which the integer conversions that follow
// would otherwise receive.
double safe_div(double x, double factor) { return factor != 0.0 ? x / factor : 0.0; }

// The texts are copied with their terminator and without a length check, so each must fit its
// field. The shared limit of 1800000000 counts means 180 degrees at a scale of 1e-7 and 90 degrees
// at 5e-8; the missing value lies outside that range.
void set_position_record(qz_netcdf_attributes &a, const char *long_name, const char *name_code, double scale) {
  auto text = [](char *field, const char *t) { std::memcpy(field, t, std::strlen(t) + 1); };
  text(a.type, "real");
  text(a.long_name, long_name);
  text(a.name_code, name_code);
  text(a.units, "degree");
  text(a.unit_code, "MB_DEGREE");
  text(a.format_C, "%f");
  text(a.orientation, "direct");
  a.add_offset.d = 0.0;
  a.scale_factor.d = scale;
  a.minimum.d = -1800000000.0;
  a.maximum.d = 1800000000.0;
  a.valid_minimum = -1800000000;
  a.valid_maximum = 1800000000;
  a.missing_value = INT32_MIN;
}

void position_records(qzsys_netcdf &s) {
  // Attributes that already carry the expected name code are left alone, so a scale factor read
  // from a file survives. Run this before put_time_and_nav, which divides by these scales.
  if (std::strcmp(s.attr[mbOrdinate].name_code, "MB_POSITION_LATITUDE") != 0)
    set_position_record(s.attr[mbOrdinate], "Latitude", "MB_POSITION_LATITUDE", 5e-8);
  if (std::strcmp(s.attr[mbAbscissa].name_code, "MB_POSITION_LONGITUDE") != 0)
    set_position_record(s.attr[mbAbscissa], "Longitude", "MB_POSITION_LONGITUDE", 1e-7);
}

void put_time_and_nav(qzsys_netcdf &s, double time_d, double navlon, double navlat, double heading) {
  auto *date = s.data<std::int32_t>(mbDate);
  auto *time = s.data<std::int32_t>(mbTime);
  auto *lon = s.data<std::int32_t>(mbAbscissa);
  auto *lat = s.data<std::int32_t>(mbOrdinate);
  auto *head = s.data<std::int16_t>(mbHeading);
  // One missing array skips the whole group, so the fields are not left half updated.
  if (date == nullptr || time == nullptr || lon == nullptr || lat == nullptr || head == nullptr) return;
  for (std::size_t a = 0; a < s[Dim::AntennaNbr]; ++a) {
    // The date must be set before the time, which is what remains after whole days. For
    // 1600000000.25 s the date is 18518, and the remaining 44800.25 s are stored as 44800250 ms.
    // date[0] serves every antenna because the first pass has filled it.
    date[a] = qz::trunc_to<std::int32_t>(time_d / 86400.0);
    time[a] = qz::trunc_to<std::int32_t>((time_d - date[0] * 86400.0) * 1000.0);
    lon[a] = qz::round_to<std::int32_t>(safe_div(navlon, s.attr[mbAbscissa].scale()));
    lat[a] = qz::round_to<std::int32_t>(safe_div(navlat, s.attr[mbOrdinate].scale()));
    head[a] = low16(safe_div(heading, s.attr[mbHeading].scale()));
  }
}

struct Geometry {
  int beams, antennas, sounder;
};
// Maps a beam count to antenna count and sounder code when insert sets up an empty store: 20 beams
// give one antenna and code 40, 162 beams give two and 53. A count not listed gets one antenna and
// code 0.
constexpr Geometry kGeometry[] = {{15, 1, 20}, {19, 1, 10},  {20, 1, 40},  {32, 1, 50},  {45, 1, 70},  {59, 1, 30},
                                  {60, 1, 21}, {81, 1, 52},  {127, 1, 54}, {162, 2, 53}, {254, 2, 55}, {500, 1, 41}};

// Non-history arrays at the store's lengths; all released when one fails.
bool allocate_cycle_arrays(int verbose, qzsys_netcdf &s, int *error) {
  int status = QZ_SUCCESS, e = 0;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    if (kVars[v].count == Dim::HistoryRecNbr) continue;
    // An old array is released first, as the pointer is about to be overwritten. Failures are
    // noted in status and the loop goes on, so the cleanup below is done once for all arrays.
    if (s.array[v] != nullptr) qz_freed(verbose, kAccessSource, __LINE__, &s.array[v], &e);
    const std::size_t bytes = s.elements(static_cast<Var>(v)) * kVars[v].element_size();
    if (qz_mallocd(verbose, kAccessSource, __LINE__, bytes, &s.array[v], &e) != QZ_SUCCESS)
      status = QZ_FAILURE;
    else if (s.array[v] != nullptr)
      std::memset(s.array[v], 0, bytes);
  }
  if (status == QZ_SUCCESS) return true;
  for (std::size_t v = 0; v < kVarCount; ++v)
    if (kVars[v].count != Dim::HistoryRecNbr) qz_freed(verbose, kAccessSource, __LINE__, &s.array[v], &e);
  *error = QZ_ERROR_NO_MEMORY;
  return false;
}

// Grows the sounding and beam arrays to `beams`, keeping their contents.
bool grow_soundings(int verbose, qzsys_netcdf &s, std::size_t beams, int *error) {
  for (std::size_t v = 0; v < kVarCount; ++v) {
    if (kVars[v].count != Dim::BeamNbr) continue;
    // Old sizes come from Dim::BeamNbr, which is why that count is changed only after the loop.
    const std::size_t old = s.array[v] != nullptr ? s[Dim::BeamNbr] * kVars[v].element_size() : 0;
    const std::size_t bytes = beams * kVars[v].element_size();
    if (qz_reallocd(verbose, kAccessSource, __LINE__, bytes, &s.array[v], error) != QZ_SUCCESS) {
      // Some arrays may already have the new length and others the old, so all beam arrays are
      // dropped and the count goes to 0, leaving no mixture behind.
      int e = 0;
      for (std::size_t w = 0; w < kVarCount; ++w)
        if (kVars[w].count == Dim::BeamNbr) qz_freed(verbose, kAccessSource, __LINE__, &s.array[w], &e);
      s[Dim::BeamNbr] = 0;
      return false;
    }
    // Clears only the added tail. Going from 10 to 300 beams, a 4-byte array keeps its first 40
    // bytes and has 1160 cleared.
    std::memset(static_cast<char *>(s.array[v]) + old, 0, bytes - std::min(old, bytes));
  }
  s[Dim::BeamNbr] = beams;
  return true;
}

}  // namespace

extern "C" int qzsys_netcdf_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                   double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                   int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                   const double *bathacrosstrack, const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                                   const double *ssalongtrack, const char *comment, int *error) try {
  auto &s = *static_cast<qzsys_netcdf *>(store_ptr);
  if (kind == QZ_DATA_DATA) {
    // More amplitudes than soundings are refused because the amplitude loop indexes beamflag and
    // the beam arrays. Zero soundings are accepted once the store has a depth array.
    if (nbath < 0 || namp < 0 || namp > nbath || (nbath == 0 && s.array[mbDepth] == nullptr)) {
      *error = QZ_ERROR_BAD_PARAMETER;  // nothing to size the store's arrays from
      return QZ_FAILURE;
    }
    s.kind = kind;
    const std::size_t beams = static_cast<std::size_t>(nbath);
    // Geometry is looked up only for an empty store; later inserts keep the antenna count and
    // sounder and at most grow the beam arrays.
    if (s[Dim::BeamNbr] == 0 && s.array[mbDepth] == nullptr) {
      int antennas = 1, sounder = 0;
      for (const Geometry &g : kGeometry)
        if (g.beams == nbath) antennas = g.antennas, sounder = g.sounder;
      s[Dim::AntennaNbr] = static_cast<std::size_t>(antennas);
      s.mbSounder = static_cast<std::int16_t>(sounder);
      s[Dim::BeamNbr] = beams;
      if (!allocate_cycle_arrays(verbose, s, error)) return QZ_FAILURE;
    } else if (beams > s[Dim::BeamNbr] && !grow_soundings(verbose, s, beams, error)) {
      return QZ_FAILURE;
    }
    position_records(s);
    put_time_and_nav(s, time_d, navlon, navlat, heading);
    double depth_max = 0.0, distance_max = 0.0;
    for (int i = 0; i < nbath; ++i) {
      // Null beams are stored as zeros, so their input values must not widen the scales.
      if (beamflag[i] == QZ_FLAG_NULL) continue;
      depth_max = std::max(depth_max, std::fabs(bath[i]));
      distance_max = std::max(distance_max, std::fabs(bathacrosstrack[i]));
    }
    // A smaller count only shortens the used part; the arrays are not reallocated.
    s[Dim::BeamNbr] = beams;
    // A scale above 127 would wrap negative when read back as a signed byte.
    auto scale = [](double largest, std::int32_t valid_max, double factor) {
      // With a largest value of 1000, a valid maximum of 32000 and a factor of 0.01, this is 2100
      // / 32000 / 0.01 = 6.56, cut to 6, plus 1 = 7. Each count is then worth 0.07 and 1000 is
      // stored as 14286. The 64-bit sum keeps the added 1 from overflowing at INT32_MAX.
      const std::int64_t v =
          std::int64_t{qz::trunc_to<std::int32_t>(safe_div(safe_div(2.1 * largest, valid_max), factor))} + 1;
      return low8(static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 1, 127)));
    };
    const char zscale = scale(depth_max, s.attr[mbDepth].valid_maximum, s.attr[mbDepthScale].scale());
    const char xscale = scale(distance_max, s.attr[mbAcrossDistance].valid_maximum, s.attr[mbDistanceScale].scale());
    for (std::size_t a = 0; a < s[Dim::AntennaNbr]; ++a) {
      s.data<char>(mbDepthScale)[a] = zscale;
      s.data<char>(mbDistanceScale)[a] = xscale;
    }
    // Read back from the bytes just written, so the divisors here are exactly the multipliers
    // extract will use.
    const double zf = depth_factor(s), xf = distance_factor(s);
    auto *flag = s.data<unsigned char>(mbSFlag);
    auto *depth = s.data<std::int32_t>(mbDepth);
    auto *across = s.data<std::int16_t>(mbAcrossDistance);
    auto *along = s.data<std::int16_t>(mbAlongDistance);
    for (int i = 0; i < nbath; ++i) {
      const char f = beamflag[i];
      if (f == QZ_FLAG_NONE)
        flag[i] = 2;
      else if (f == QZ_FLAG_NULL)
        flag[i] = 0;
      else if ((f & QZ_FLAG_FLAG) != 0)
        flag[i] = 4;
      if (f == QZ_FLAG_NULL) {
        depth[i] = 0, across[i] = 0, along[i] = 0;
      } else {
        depth[i] = qz::round_to<std::int32_t>(safe_div(bath[i], zf));
        across[i] = low16(safe_div(bathacrosstrack[i], xf));
        along[i] = low16(safe_div(bathalongtrack[i], xf));
      }
    }
    auto *refl = s.data<char>(mbReflectivity);
    const double af = s.attr[mbReflectivity].scale();
    // At a scale of 0.5 an amplitude of -30 becomes -60, held as byte 0xc4 and read back through
    // signed char.
    for (int i = 0; i < namp; ++i)
      refl[i] = beamflag[i] == QZ_FLAG_NULL ? 0 : low8(qz::round_to<std::int32_t>(safe_div(amp[i], af)));
    return QZ_SUCCESS;
  }
  s.kind = kind;
  if (kind == QZ_DATA_COMMENT) {
    // Clearing first and copying at most one byte less than the field guarantees a terminator;
    // longer text is cut.
    std::memset(s.comment, 0, sizeof s.comment);
    std::strncpy(s.comment, comment, sizeof s.comment - 1);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                                       double navlon, double navlat, double speed, double heading, double draft,
                                       double roll, double pitch, double heave, int *error) try {
  auto &s = *static_cast<qzsys_netcdf *>(store_ptr);
  // Records of other kinds are left unchanged and still count as success, whereas insert_altitude
  // refuses them.
  if (s.kind != QZ_DATA_DATA) return QZ_SUCCESS;
  position_records(s);
  put_time_and_nav(s, time_d, navlon, navlat, heading);
  s.mbDraught = draft;
  auto *r = s.data<std::int16_t>(mbRoll);
  auto *p = s.data<std::int16_t>(mbPitch);
  auto *h = s.data<std::int16_t>(mbTransmissionHeave);
  if (r == nullptr || p == nullptr || h == nullptr) return QZ_SUCCESS;
  // Every antenna gets the same attitude. Speed and time_i are not stored; the time comes from
  // time_d.
  for (std::size_t a = 0; a < s[Dim::AntennaNbr]; ++a) {
    r[a] = low16(safe_div(roll, s.attr[mbRoll].scale()));
    p[a] = low16(safe_div(pitch, s.attr[mbPitch].scale()));
    h[a] = low16(safe_div(heave, s.attr[mbTransmissionHeave].scale()));
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                            double altitude, int *error) try {
  auto &s = *static_cast<qzsys_netcdf *>(store_ptr);
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  auto *dyn = s.data<std::int16_t>(mbDynamicDraught);
  auto *vd = s.data<std::int32_t>(mbVerticalDepth);
  for (std::size_t a = 0; dyn != nullptr && vd != nullptr && a < s[Dim::AntennaNbr]; ++a) {
    dyn[a] = low16(safe_div(transducer_depth, s.attr[mbDynamicDraught].scale()));
    // Stores the sum of transducer depth and altitude, because extract_altitude subtracts the
    // transducer depth again.
    vd[a] = qz::round_to<std::int32_t>(safe_div(transducer_depth + altitude, s.attr[mbVerticalDepth].scale()));
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)
