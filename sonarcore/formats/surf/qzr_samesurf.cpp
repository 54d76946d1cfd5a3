// Format 181 driver: reads SURF data sets sounding by sounding through the
// SURF access library into the SURF store, turning projected positions
// into geographic ones. Read only.
#include "sonarcore/formats/surf/qzr_samesurf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sapi.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_surf.h"

namespace {

// The projection library calls here give degrees, while the SURF store holds its positions and
// reference meridian in radians. These two factors convert between them.
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

// Saved state: the projection of an 'X' data set (save_value 0, owned by the
// driver so that the record access does not convert the geographic
// positions of the store a second time), the reference easting and
// northing (save_value 1 and 2), and whether reading has ended.
constexpr int kSaveProjection = 0;
// Both are set before the reference in the store is made geographic, since they are the only place
// the projected values survive.
constexpr int kSaveEasting = 1;
constexpr int kSaveNorthing = 2;
// An index into save_int, not save_value, so it does not collide with kSaveProjection although
// both are 0.
constexpr int kSaveStopped = 0;

// The target must have room for SAPI_NAME_LENGTH bytes and is cleared in full first, so nothing of
// a longer earlier name remains. A null source gives an empty name, and at most that many bytes
// are taken from the source.
void copy_name(char *to, const char *from) {
  std::memset(to, 0, SAPI_NAME_LENGTH);
  if (from != nullptr) std::memcpy(to, from, strnlen(from, SAPI_NAME_LENGTH));
}

// The library counts in long, which has 64 bits on many platforms. A value out of range is held at
// the limit instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
int32_t count(long v) {
  return static_cast<int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// Easting and northing to radians; false when the point has no position.
bool to_radians(int verbose, void *pj, double easting, double northing, double *lon, double *lat) {
  // Failure is told only by the return value. The library's error stays local and the outputs are
  // left as they were, so a caller can keep its old values when the point cannot be converted.
  int e = QZ_ERROR_NONE;
  double x = 0.0, y = 0.0;
  if (qz_proj_inverse(verbose, pj, easting, northing, &x, &y, &e) != QZ_SUCCESS || !std::isfinite(x) ||
      !std::isfinite(y))
    return false;
  *lon = x * kDegToRad;
  *lat = y * kDegToRad;
  return true;
}

// The projection step of the first read: a projected ('X') data set gets a
// UTM projection of its reference meridian's zone (or the projection a
// projection file put in use), and its reference and statistics become
// geographic. False (message printed) when no projection can be made.
bool project_data_set(int verbose, qz_io_descriptor &d, qzsys_surf &s) {
  constexpr const char *kName = "qzr_rt_samesurf";
  // Any other presentation needs no projection. The saved pointer then stays null, which is how
  // take_sounding knows to leave positions alone.
  if (s.GlobalData.presentationOfPosition != 'X') return true;
  void *pj = nullptr;
  if (d.projection_active && d.pjptr != nullptr) {
    // The projection file's projection: the driver converts with it, so the
    // record access must not convert again.
    pj = d.pjptr;
    // The pointer moves from the descriptor to save_value, so it has one owner and is released
    // once, by qzr_dem_samesurf.
    d.pjptr = nullptr;
    d.projection_active = 0;
  } else {
    // Zones are 6 degrees wide and zone 1 is centred on -177. The meridian is turned into degrees
    // first, then rounded to the nearest zone: 9 degrees gives 192 / 6 = 32, so zone 32. At 180
    // degrees the result is 61, which the check below refuses.
    const double zone = std::floor((s.GlobalData.referenceMeridian * kRadToDeg + 183.0) / 6.0 + 0.5);
    char id[16] = "";
    int e = QZ_ERROR_NONE;
    // Written as a negated range so that a meridian that is not a number is refused as well, since
    // every comparison with NaN is false.
    if (!(zone >= 1.0 && zone <= 60.0)) {
      std::fprintf(stderr, "\n%s: no UTM zone for the reference meridian %g of %s\n", kName,
                   s.GlobalData.referenceMeridian, d.file);
      return false;
    }
    // The zone is padded to two digits, so zone 5 gives UTM05N.
    std::snprintf(id, sizeof(id), "UTM%2.2dN", static_cast<int>(zone));
    if (qz_proj_init(verbose, id, &pj, &e) != QZ_SUCCESS || pj == nullptr) {
      std::fprintf(stderr, "\n%s: projection %s for %s cannot be made\n", kName, id, d.file);
      return false;
    }
  }
  // Saved before the reference is converted, so the projection is also released on the failing
  // path below. The reference easting and northing have to be saved here too, because they are
  // overwritten with radians a few lines on.
  d.save_value[kSaveProjection].p = pj;
  d.save_value[kSaveEasting].d = s.GlobalData.referenceOfPositionX;
  d.save_value[kSaveNorthing].d = s.GlobalData.referenceOfPositionY;
  double lon = 0.0, lat = 0.0;
  if (!to_radians(verbose, pj, s.GlobalData.referenceOfPositionX, s.GlobalData.referenceOfPositionY, &lon, &lat)) {
    std::fprintf(stderr, "\n%s: reference position of %s cannot be projected\n", kName, d.file);
    return false;
  }
  s.GlobalData.referenceOfPositionX = lon;
  s.GlobalData.referenceOfPositionY = lat;
  // Marks the data set as geographic. The positions in the store now agree with it, and readers of
  // the store need not convert them.
  s.GlobalData.presentationOfPosition = 'E';
  SurfStatistics &st = s.Statistics;
  // Each corner is converted as a pair and replaced only if that works. Afterwards the easting and
  // northing fields hold longitude and latitude in radians.
  if (to_radians(verbose, pj, st.minEasting, st.minNorthing, &lon, &lat)) st.minEasting = lon, st.minNorthing = lat;
  if (to_radians(verbose, pj, st.maxEasting, st.maxNorthing, &lon, &lat)) st.maxEasting = lon, st.maxNorthing = lat;
  return true;
}

// Copies what holds for the whole data set and is needed once, on the first read. It must come
// before project_data_set, which works on the GlobalData copied here, and before take_sounding,
// which takes its sensor and beam counts from the store.
void take_file_records(qzsys_surf &s) {
  copy_name(s.NameOfShip, SAPI_getNameOfShip());
  copy_name(s.NameOfSounder, SAPI_getNameOfSounder());
  copy_name(s.TypeOfSounder, SAPI_getTypeOfSounder());
  s.NrSoundings = count(SAPI_getNrSoundings());
  s.NrBeams = count(SAPI_getNrBeams());
  s.SAPI_posPresentationIsRad = count(SAPI_posPresentationIsRad());
  s.NrPositionsensors = count(SAPI_getNrPositionsensors());
  s.NrSoundvelocityProfiles = count(SAPI_getNrSoundvelocityProfiles());
  s.NrEvents = count(SAPI_getNrEvents());
  s.NrPolygonElements = count(SAPI_getNrPolygonElements());
  s.AbsoluteStartTimeOfProfile = SAPI_getAbsoluteStartTimeOfProfile();
  s.GlobalData = *SAPI_getGlobalData();
  s.Statistics = *SAPI_getStatistics();
  // The copy is limited to the array in the store, but NrPositionsensors keeps the number from the
  // file. Code that loops over the sensors has to clamp again, as take_sounding does.
  const int sensors = std::clamp(s.NrPositionsensors, 0, QZSYS_SURF_MAX_SENSORS);
  for (int i = 0; i < sensors; i++) s.PositionSensor[i] = *SAPI_getPositionSensor(i);
}

// Copies `n` entries from the library while it has them; returns the count.
template <class T, class Get>
int32_t take_beams(T *to, int n, Get get) {
  // A record's entries lie in one array: when the last one wanted is there,
  // all are, and they come over in one copy.
  if (n > 0) {
    const T *first = get(0);
    if (first != nullptr && get(n - 1) != nullptr) {
      std::memcpy(static_cast<void *>(to), first, sizeof(T) * static_cast<size_t>(n));
      return n;
    }
  }
  // Reached when the last entry is missing. Entries are copied one by one up to the first gap:
  // with 100 wanted and 60 present, 60 are copied and returned. Those beyond the count keep what
  // an earlier sounding left, so only the count says what is valid.
  int j = 0;
  for (; j < n; j++) {
    const T *e = get(j);
    if (e == nullptr) break;
    to[j] = *e;
  }
  return j;
}

// Fills the store from the sounding the library currently stands on. A block the library does not
// have is skipped and keeps its earlier contents, whereas the counts for beams, transmit sets and
// sidescan are set anew each time.
void take_sounding(int verbose, qz_io_descriptor &d, qzsys_surf &s) {
  s.kind = QZ_DATA_DATA;
  if (const SurfSoundingData *p = SAPI_getSoundingData()) s.SoundingData = *p;
  if (const SurfTransducerParameterTable *p = SAPI_getActualTransducerTable()) s.ActualTransducerTable = *p;
  // Only the used front of the table is copied: everything before beamAngle and one float per
  // actual beam, limited to the size of the array. With 4 beams that is 16 bytes of angles.
  if (const SurfAngleTable *p = SAPI_getActualAngleTable())
    std::memcpy(static_cast<void *>(&s.ActualAngleTable), p,
                offsetof(SurfAngleTable, beamAngle) +
                    sizeof(float) * std::min<size_t>(p->actualNumberOfBeams, QZSYS_SURF_MAX_BEAMS));
  // Each profile entry is a pair of floats, hence the factor 2: 50 values take 400 bytes.
  if (const SurfCProfileTable *p = SAPI_getActualCProfileTable())
    std::memcpy(static_cast<void *>(&s.ActualCProfileTable), p,
                offsetof(SurfCProfileTable, values) +
                    2 * sizeof(float) * std::min<size_t>(p->numberOfActualValues, QZSYS_SURF_MAX_CPROFILE));
  void *pj = d.save_value[kSaveProjection].p;
  const int sensors = std::clamp(s.NrPositionsensors, 0, QZSYS_SURF_MAX_SENSORS);
  for (int i = 0; i < sensors; i++) {
    const SurfCenterPosition *p = SAPI_getCenterPosition(i);
    if (p == nullptr) continue;
    // Work is done on a copy, since the library's own record is const and must not change.
    SurfCenterPosition c = *p;
    double lon = 0.0, lat = 0.0;
    // Centre positions are offsets from the reference point. The saved projected reference is
    // added to get a full easting and northing, that point is converted, and the geographic
    // reference is subtracted again, so the store still holds offsets, now in radians. If the
    // conversion fails, the offset is stored unchanged.
    if (pj != nullptr && to_radians(verbose, pj, c.centerPositionX + d.save_value[kSaveEasting].d,
                                    c.centerPositionY + d.save_value[kSaveNorthing].d, &lon, &lat)) {
      // The subtraction is done in double and only the small difference is narrowed to float,
      // which keeps far more of its digits than narrowing a full longitude would.
      c.centerPositionX = static_cast<float>(lon - s.GlobalData.referenceOfPositionX);
      c.centerPositionY = static_cast<float>(lat - s.GlobalData.referenceOfPositionY);
    }
    s.CenterPosition[i] = c;
  }
  if (const SurfSingleBeamDepth *p = SAPI_getSingleBeamDepth()) s.SingleBeamDepth = *p;
  // One limit for all beam arrays, but each gets its own count, as a sounding may have depths for
  // more beams than amplitudes.
  const int n = std::clamp(s.NrBeams, 0, QZSYS_SURF_MAX_BEAMS);
  s.NrDepths = take_beams(s.MultiBeamDepth, n, SAPI_getMultiBeamDepth);
  s.NrTraveltimes = take_beams(s.MultiBeamTraveltime, n, SAPI_getMultiBeamTraveltime);
  s.NrReceiveParams = take_beams(s.MultiBeamReceiveParams, n, SAPI_getMultiBeamReceiveParams);
  s.NrAmplitudes = take_beams(s.MultibeamBeamAmplitudes, n, SAPI_getMultibeamBeamAmplitudes);
  s.NrExtAmplitudes = take_beams(s.MultibeamBeamExtendedAmplitudes, n, SAPI_getMultibeamExtendedBeamAmplitudes);
  if (const SurfSignalParameters *p = SAPI_getMultibeamSignalParameters())
    std::memcpy(static_cast<void *>(&s.MultibeamSignalParameters), p,
                offsetof(SurfSignalParameters, gainSets) +
                    2 * sizeof(float) * std::min<size_t>(p->nrActualGainSets, SAPI_MAX_GAIN_SETS));
  long sets = 0;
  // Zeroed first, so that a sounding without transmit parameters does not keep the count of the
  // one before.
  s.NrTxSets = 0;
  if (const SurfTxParameters *p = SAPI_getMultibeamTransmitterParameters(&sets)) {
    // The clamp also rules out a negative number of sets, which would turn into a huge size in the
    // copy below.
    s.NrTxSets = static_cast<int32_t>(std::clamp<long>(sets, 0, QZSYS_SURF_MAX_TX_SETS));
    std::memcpy(static_cast<void *>(s.MultibeamTransmitterParameters), p, sizeof(SurfTxParameters) * s.NrTxSets);
  }
  s.NrSidescan = 0;
  if (const SurfSidescanData *p = SAPI_getSidescanData()) {
    // Port and starboard samples lie one after the other in ssData, one byte each, so the copy is
    // sized by their sum: 1000 and 1000 give 2000 bytes after the fixed part.
    s.NrSidescan = std::min(p->actualNrOfSsDataPort + p->actualNrOfSsDataStb, QZSYS_SURF_MAX_SIDESCAN);
    std::memcpy(static_cast<void *>(&s.SidescanData), p,
                offsetof(SurfSidescanData, ssData) + static_cast<size_t>(s.NrSidescan));
  }
}

// Common way out of a read: kind and error are also left in the descriptor. The error must be set
// before the call, because its value is copied here.
int end_read(int verbose, const char *name, qz_io_descriptor &d, int kind, int status, int *error) {
  d.new_kind = kind;
  d.new_error = *error;
  return qz::trace::finish(verbose, name, status, error);
}

}  // namespace

extern "C" {

int qzr_alm_samesurf(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_samesurf";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Both saved values are reset before the store is allocated. The null pointer tells the first
  // read that no projection exists yet, and tells qzr_dem_samesurf that there is none to release.
  d.save_value[kSaveProjection].p = nullptr;
  d.save_int[kSaveStopped] = 0;
  const int status = qzsys_surf_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
// The body is a function try block, which needs its handler right after the closing brace, so this
// line cannot be moved or dropped.
QZ_ENTRY_CATCH(error)

int qzr_dem_samesurf(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_samesurf";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int e = QZ_ERROR_NONE;
  // A separate error variable is used, so a failure to release the projection does not mix with
  // the result of freeing the store.
  if (d.save_value[kSaveProjection].p != nullptr) qz_proj_free(verbose, &d.save_value[kSaveProjection].p, &e);
  const int status = qzsys_surf_deall(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_samesurf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_samesurf";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_surf *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // The order of the tests matters. A stopped data set never touches the library again. After the
  // first read, SAPI_nextSounding moves on one sounding, and a non-zero result means there is
  // none. The first read does not move, or the first sounding would be skipped; it only checks
  // that there are soundings at all.
  if (d.save_int[kSaveStopped] != 0 || (s.initialized != 0 && SAPI_nextSounding() != 0) ||
      (s.initialized == 0 && SAPI_getNrSoundings() == 0)) {
    *error = QZ_ERROR_READ_EOF;
    return end_read(verbose, kName, d, s.kind, QZ_FAILURE, error);
  }
  if (s.initialized == 0) {
    // File records come first, then the projection, then the sounding, as each step uses what the
    // one before put into the store.
    take_file_records(s);
    if (d.save_value[kSaveProjection].p == nullptr && !project_data_set(verbose, d, s)) {
      // Positions that cannot be made geographic: the data set is not read.
      d.save_int[kSaveStopped] = 1;
      *error = QZ_ERROR_BAD_PROJECTION;
      return end_read(verbose, kName, d, s.kind, QZ_FAILURE, error);
    }
    // Set only once the positions can be made geographic. From now on each read advances the
    // library and the file records are not taken again.
    s.initialized = 1;
  }
  take_sounding(verbose, d, s);
  return end_read(verbose, kName, d, s.kind, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_samesurf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  // Refuses every call with a write error and touches neither the descriptor nor the store.
  constexpr const char *kName = "qzr_wt_samesurf";
  qz::trace::called(verbose, kName);
  (void)sonarcore_ptr, (void)store_ptr;
  *error = QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
