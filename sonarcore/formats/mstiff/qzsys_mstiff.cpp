// System module of the MSTIFF sidescan store: every record is one ping of
// survey data with pixels and no beams.
#include "sonarcore/formats/mstiff/qzsys_mstiff.h"

#include <algorithm>
#include <cstring>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_zeroed_store.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Moves one sidescan ping between the typed store and the flat arguments of the library's calls.
// The entry points cast the untyped store pointer here without a check, so it must come from
// qzsys_mstiff_alloc or be a store of the same type, such as the one the file driver fills. Insert
// calls write the fields that extract calls later read; beam counts are reported as zero
// throughout, and the beam arrays are left untouched.
qzsys_mstiff &store(void *p) {
  return *static_cast<qzsys_mstiff *>(p);
}

// Bounds the stored count, so that a loop over it stays inside the pixel arrays whatever the field
// holds: -3 gives 0, and a count above the capacity gives the capacity.
int pixels_of(const qzsys_mstiff &s) {
  return std::clamp<int>(s.pixels_ss, 0, QZSYS_MSTIFF_PIXELS);
}

// Shifts by one turn at most, giving a result above -180 and up to 180 for inputs above -540 and
// up to 540. So 190 becomes -170, and -180 becomes 180.
double wrap_lon(double lon) {
  if (lon <= -180.0) return lon + 360.0;
  if (lon > 180.0) return lon - 360.0;
  return lon;
}

// Low 8 bits of the value truncated toward zero; NaN gives 0.
unsigned char pixel_byte(double v) {
  // NaN is the one value unequal to itself. It has to be caught here because the clamp would pass
  // it on, and converting it to an integer is undefined.
  if (!(v == v)) return 0;
  // The clamp keeps the value inside the int64_t range, outside which the conversion is undefined.
  // Large values wrap rather than saturate: 300.7 is cut to 300 and gives 44, while -1.0 gives
  // 255.
  return static_cast<unsigned char>(static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18)) & 0xff);
}

// One array at a time: each is then a plain vector loop or a block copy.
__attribute__((target_clones("avx2", "default"))) void pixels_out(const qzsys_mstiff &s, int n, double *__restrict ss,
                                                                    double *__restrict across,
                                                                    double *__restrict along) {
  // Widens each byte to a double. The outputs are declared __restrict, so the caller's three
  // arrays must not overlap.
  for (int i = 0; i < n; i++) ss[i] = s.ss[i];
  std::memcpy(across, s.xtrack, sizeof(double) * static_cast<size_t>(n));
  // The store keeps no along-track distance, so the caller's array is zeroed rather than left with
  // old values.
  std::fill_n(along, n, 0.0);
}

void trace_in(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz::trace::value(verbose, "store_ptr", store_ptr);
}

}  // namespace

extern "C" {

// The caller owns the store returned through store_ptr and gives it back with qzsys_mstiff_deall.
int qzsys_mstiff_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_mstiff_alloc";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  // Cleared, so a store read before any ping reports nothing stale.
  *store_ptr = qz::zeroed_store<sizeof(qzsys_mstiff)>();
  *error = *store_ptr != nullptr ? QZ_ERROR_NONE : QZ_ERROR_NO_MEMORY;
  return qz::trace::finish(verbose, kName, *store_ptr != nullptr ? QZ_SUCCESS : QZ_FAILURE, error);
}
// The body is a function try block, so this macro has to follow the closing brace directly to
// supply its handler.
QZ_ENTRY_CATCH(error)

int qzsys_mstiff_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_mstiff_deall";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  // The size must be the one used at allocation. The pointer is cleared below even if the release
  // fails, so the caller keeps no stale address.
  const bool released = qz::release_zeroed_store<sizeof(qzsys_mstiff)>(*store_ptr);
  *store_ptr = nullptr;
  *error = released ? QZ_ERROR_NONE : QZ_ERROR_BAD_DESCRIPTOR;
  return qz::trace::finish(verbose, kName, released ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mstiff_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                            int *nss, int *error) try {
  // Reports the same bounded pixel count that qzsys_mstiff_extract uses, so arrays sized from it
  // fit a later extract of the unchanged store.
  constexpr const char *kName = "qzsys_mstiff_dimensions";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  *kind = QZ_DATA_DATA;
  *nbath = *namp = 0;
  *nss = pixels_of(store(store_ptr));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mstiff_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                         double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                         int *nss, char * /*beamflag*/, double * /*bath*/, double * /*amp*/,
                         double * /*bathacrosstrack*/, double * /*bathalongtrack*/, double *ss, double *ssacrosstrack,
                         double *ssalongtrack, char * /*comment*/, int *error) try {
  constexpr const char *kName = "qzsys_mstiff_extract";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_mstiff &s = store(store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *kind = QZ_DATA_DATA;
  *time_d = s.time;
  // The calendar form is derived from the stored seconds, so the two times handed out describe the
  // same moment.
  qz_get_date(verbose, s.time, time_i);
  *navlon = s.lon;
  *navlat = s.lat;
  *speed = s.speed;
  *heading = s.heading;
  // Extraction also changes the descriptor: with no beams in the ping, both beam widths are reset
  // to zero.
  d.beamwidth_xtrack = d.beamwidth_ltrack = 0.0;
  *nbath = *namp = 0;
  const int n = pixels_of(s);
  *nss = n;
  // The caller's three sidescan arrays must each have room for n values; entries past n are not
  // written.
  pixels_out(s, n, ss, ssacrosstrack, ssalongtrack);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mstiff_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int * /*time_i*/,
                        double time_d, double navlon, double navlat, double speed, double heading, int /*nbath*/,
                        int /*namp*/, int nss, const char * /*beamflag*/, const double * /*bath*/,
                        const double * /*amp*/, const double * /*bathacrosstrack*/,
                        const double * /*bathalongtrack*/, const double *ss, const double *ssacrosstrack,
                        const double * /*ssalongtrack*/, const char * /*comment*/, int *error) try {
  constexpr const char *kName = "qzsys_mstiff_insert";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  qzsys_mstiff &s = store(store_ptr);
  // Any other kind leaves the store as it was and still reports success.
  if (kind == QZ_DATA_DATA) {
    s.time = time_d;
    s.lon = wrap_lon(navlon);
    s.lat = navlat;
    s.heading = heading;
    s.speed = speed;
    // More pixels than the store holds are cut to it.
    const int n = std::clamp(nss, 0, QZSYS_MSTIFF_PIXELS);
    // Readers stop at this count, so pixels of a longer earlier ping may remain behind it in the
    // arrays without being reported.
    s.pixels_ss = n;
    for (int i = 0; i < n; i++) {
      // Values taken from extract are whole numbers from 0 to 255 and come back unchanged;
      // fractions are lost, so 12.9 is stored as 12.
      s.ss[i] = pixel_byte(ss[i]);
      s.xtrack[i] = ssacrosstrack[i];
    }
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mstiff_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                             double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                             double *draft, double *roll, double *pitch, double *heave, int *error) try {
  // Draft, roll, pitch and heave are returned as zero because this store has no source for them.
  constexpr const char *kName = "qzsys_mstiff_extract_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_mstiff &s = store(store_ptr);
  *kind = QZ_DATA_DATA;
  *time_d = s.time;
  qz_get_date(verbose, s.time, time_i);
  *navlon = s.lon;
  *navlat = s.lat;
  *speed = s.speed;
  *heading = s.heading;
  *draft = *roll = *pitch = *heave = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mstiff_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int * /*time_i*/, double time_d,
                            double navlon, double navlat, double speed, double heading, double /*draft*/,
                            double /*roll*/, double /*pitch*/, double /*heave*/, int *error) try {
  constexpr const char *kName = "qzsys_mstiff_insert_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  // There is no kind argument to test, so the navigation is written on every call. The pixels,
  // their count and the altitude keep their values, and time_i is ignored in favour of time_d.
  qzsys_mstiff &s = store(store_ptr);
  s.time = time_d;
  s.lon = wrap_lon(navlon);
  s.lat = navlat;
  s.heading = heading;
  s.speed = speed;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mstiff_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                  double *transducer_depth, double *altitude, int *error) try {
  // The altitude is the one the file driver computed, or zero in a freshly cleared store; neither
  // insert call changes it. The transducer depth is a constant zero.
  constexpr const char *kName = "qzsys_mstiff_extract_altitude";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  *kind = QZ_DATA_DATA;
  *transducer_depth = 0.0;
  *altitude = store(store_ptr).altitude;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mstiff_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double * /*ttimes*/,
                        double * /*angles*/, double * /*angles_forward*/, double * /*angles_null*/,
                        double * /*heave*/, double * /*alongtrack_offset*/, double *draft, double *ssv,
                        int *error) try {
  // A beam count of zero tells the caller that the travel time and angle arrays were not filled.
  constexpr const char *kName = "qzsys_mstiff_ttimes";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  *kind = QZ_DATA_DATA;
  *nbeams = 0;
  *draft = *ssv = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mstiff_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                         int * /*detects*/, int *error) try {
  // As with travel times, the count is zero and the detects array is not written.
  constexpr const char *kName = "qzsys_mstiff_detects";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  *kind = QZ_DATA_DATA;
  *nbeams = 0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mstiff_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_mstiff_copy";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  // Copying a store onto itself is skipped because memcpy requires separate regions. Otherwise the
  // full structure is copied, including pixels beyond the current count, so copy_ptr must point to
  // a complete store.
  if (copy_ptr != store_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_mstiff));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
