// System module of the HDCS store (format 151): record access between the
// file's integers and the library's units.
#include "sonarcore/qzsys_hdcs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sonarcore/formats/hdcs/hdcs_layout.hpp"
#include "sonarcore/formats/hdcs/qzsys_hdcs_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// The store keeps angles in units of 1e-7 radian, lengths in millimetres and speeds in millimetres
// per second, while the library works in degrees, metres and km/h. These factors convert between
// the two.
constexpr double kRadToDeg = 57.29577951308232;
// Degrees to 1e-7 radian, the inverse of kAttitudeToDeg: 90 degrees becomes 15707963.
constexpr double kDegTo1e7Rad = 174532.92519943297;
// A vesselRoll of 349066 comes out as 2.0 degrees.
constexpr double kAttitudeToDeg = 5.729577951308232e-6;  // 1e-7 rad to degrees
constexpr double kMmPerSToKmh = 0.0036;

// There is no null check here, so an entry point must hold a real store before it calls this.
// qzsys_hdcs_copy tests both of its pointers first for that reason.
qzsys_hdcs &store(void *p) {
  return *static_cast<qzsys_hdcs *>(p);
}

void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// A slot that serves profiles only, asked about another kind.
bool holds_profile(int verbose, const char *name, const qzsys_hdcs &s, int *error) {
  // On a mismatch the error code and the closing trace are both done here, so a caller only has to
  // return QZ_FAILURE. Callers set *kind before asking, so it is filled in even when the call
  // fails.
  if (s.kind == QZ_DATA_DATA) return true;
  *error = qz::not_survey_error(s.kind);
  qz::trace::finish(verbose, name, QZ_FAILURE, error);
  return false;
}

// The double as a 32-bit integer, rounded (a value read from the store goes
// back to the integer it came from); false when it has none.
bool to_i32(double v, int32_t *out) {
  // NaN and infinities are refused first. The bounds are exact doubles lying just outside the
  // int32_t range, so both INT32_MIN and INT32_MAX still pass.
  if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return false;
  *out = qz::round_to<int32_t>(v);
  return true;
}

// refTime counts units of 100 seconds and timeScale is the length of one timeOffset tick in
// microseconds. With refTime 10000000, timeScale 1000 and timeOffset 5000 the result is 1000000000
// + 5 seconds.
double time_of(const qzsys_hdcs &s) {
  return s.timeScale * 1.0e-6 * s.timeOffset + s.refTime * 100.0;
}

// Navigation in library units: seconds, degrees and km/h. qzsys_hdcs_extract and
// qzsys_hdcs_extract_nav both read it through nav_of, so they report the same values for one
// record.
struct Nav {
  double time_d, lon, lat, heading, speed;
};

Nav nav_of(const qzsys_hdcs &s) {
  Nav n{time_of(s), 0.0, 0.0, 0.0, 0.0};
  // Only position type 1 is decoded; with another type longitude and latitude stay 0.
  if (s.positionType == 1) {
    // The offset is a count of positionScale * 1e-9 radian steps from a reference held in 1e-7
    // radian. The sum is taken in radians and turned into degrees once.
    n.lon = (s.vesselLongOffset * 1.0e-9 * s.positionScale + s.refLong * 1.0e-7) * kRadToDeg;
    n.lat = (s.vesselLatOffset * 1.0e-9 * s.positionScale + s.refLat * 1.0e-7) * kRadToDeg;
  }
  n.heading = s.vesselHeading * kRadToDeg * 1.0e-7;
  // Stored headings may be negative: -15707963 is -90 degrees and is reported as 270.
  if (n.heading < 0.0) n.heading += 360.0;
  n.speed = s.vesselVelocity * kMmPerSToKmh;
  return n;
}

// Stores time, position, heading and speed; false when a value has no
// place in the file's integers (it is then left as it was).
bool store_nav(qzsys_hdcs &s, double time_d, double lon, double lat, double heading, double speed) {
  // A failed value clears ok but does not stop the others, so a call that returns false may still
  // have updated part of the navigation.
  bool ok = true;
  const double tick = s.timeScale * 1.0e-6;
  int32_t v = 0;
  // This inverts time_of: the time left after the reference is counted in ticks. With refTime
  // 10000000 and timeScale 1000, a time of 1000000005 s gives timeOffset 5000. A zero timeScale is
  // refused, since it would mean dividing by zero.
  if (tick != 0.0 && to_i32(std::nearbyint((time_d - s.refTime * 100.0) / tick), &v))
    s.timeOffset = v;
  else
    ok = false;
  // Longitude and latitude both exactly 0 mean that no position was given. The stored position and
  // its type are then left alone, and this is not counted as a failure.
  if (lon != 0.0 || lat != 0.0) {
    const double scale = s.positionScale;
    int32_t x = 0, y = 0;
    // Both coordinates are converted before either is stored, so a value out of range cannot leave
    // a new longitude beside an old latitude. A zero positionScale, as in a freshly allocated
    // store, is refused before the division.
    if (scale != 0.0 && to_i32((lon * M_PI / 180.0 - s.refLong * 1.0e-7) * 1.0e9 / scale, &x) &&
        to_i32((lat * M_PI / 180.0 - s.refLat * 1.0e-7) * 1.0e9 / scale, &y)) {
      // The offsets just computed are in the form nav_of decodes for type 1, so the type has to
      // change together with them.
      s.positionType = 1;
      s.vesselLongOffset = x;
      s.vesselLatOffset = y;
    } else {
      ok = false;
    }
  }
  // Headings are kept in (-180, 180] degrees so that every one fits the
  // 16-bit heading of version-4 files; extract gives them back in 0..360.
  double h = std::isfinite(heading) ? std::remainder(heading, 360.0) : heading;
  // std::remainder returns values from -180 to 180 with both ends possible, so -180 is moved to
  // 180 to keep one form. A heading of 270 has already become -90 and is stored as -15707963.
  if (h <= -180.0) h += 360.0;
  if (to_i32(h * kDegTo1e7Rad, &v))
    s.vesselHeading = v;
  else
    ok = false;
  // The inverse of the speed conversion in nav_of: 3.6 km/h is stored as 1000 mm/s.
  if (to_i32(speed / kMmPerSToKmh, &v))
    s.vesselVelocity = v;
  else
    ok = false;
  return ok;
}

// The type is checked before it is used as an index, because a new store carries toolType -1.
const char *tool_name(int tool) {
  return qz::hdcs::valid_tool_type(tool) ? qz::hdcs::kToolTypes[tool].name : "unknown";
}

// The caller's pixel arrays, apart from the store and each other: then the
// loop is a vector loop.
__attribute__((target_clones("avx2", "default"))) void pixels_out(const qzsys_hdcs &s, int n, double *__restrict ss,
                                                                    double *__restrict across,
                                                                    double *__restrict along) {
  // pixelSize is in millimetres and the distances given out are in metres.
  const double pixel = 0.001 * s.pixelSize;
  for (int k = 0; k < n; k++) {
    ss[k] = s.ss[k];
    // Pixel QZSYS_HDCS_PIXELS / 2 lies at distance 0, and lower indices are negative. With
    // pixelSize 50, the tenth pixel above the middle is at 0.5 m. The caller must keep n within
    // QZSYS_HDCS_PIXELS.
    across[k] = (k - QZSYS_HDCS_PIXELS / 2) * pixel;
    along[k] = s.ssAlongTrack[k] * 0.001;
  }
}

// An array that was never allocated counts as released, and *error is not touched in that case.
int release(int verbose, void **p, int *error) {
  if (*p == nullptr) return QZ_SUCCESS;
  return QZ_FREED(verbose, p, error);
}

}  // namespace

namespace qz::hdcs {

// Makes room for at least n beams. An array that is large enough is kept with its contents; a
// larger one replaces it, zeroed, and the old beams are lost. Callers therefore write their beams
// after this call. With n of 0 or less nothing is allocated and the call succeeds.
int ensure_beams(int verbose, qzsys_hdcs &s, int n, int *error) {
  if (n <= s.beams_alloc && (s.beams != nullptr || n <= 0)) return QZ_SUCCESS;
  int ignore = 0;
  // The result of the release goes to a local, so that *error speaks only of the allocation below.
  release(verbose, reinterpret_cast<void **>(&s.beams), &ignore);
  // The count drops to 0 before the allocation, so a failure cannot leave the store claiming room
  // it no longer has. beams_of and the other readers clamp to this count.
  s.beams_alloc = 0;
  const size_t size = static_cast<size_t>(n) * sizeof(qzsys_hdcs_beam);
  if (QZ_MALLOCD(verbose, size, &s.beams, error) != QZ_SUCCESS) return QZ_FAILURE;
  std::memset(s.beams, 0, size);
  s.beams_alloc = n;
  return QZ_SUCCESS;
}

// Works like ensure_beams, except that new bytes are not zeroed: copy_samples overwrites the
// samples it counts straight afterwards.
int ensure_ss_raw(int verbose, qzsys_hdcs &s, int n, int *error) {
  if (n <= s.ss_raw_alloc && (s.ss_raw != nullptr || n <= 0)) return QZ_SUCCESS;
  int ignore = 0;
  release(verbose, reinterpret_cast<void **>(&s.ss_raw), &ignore);
  s.ss_raw_alloc = 0;
  if (QZ_MALLOCD(verbose, static_cast<size_t>(n), &s.ss_raw, error) != QZ_SUCCESS) return QZ_FAILURE;
  s.ss_raw_alloc = n;
  return QZ_SUCCESS;
}

namespace {

// Every value of `from` but the beams into `to`, whose arrays stay its own.
void copy_fields(const qzsys_hdcs &from, qzsys_hdcs &to) {
  // The memcpy below would replace these pointers with those of `from`. Both stores would then own
  // the same arrays, qzsys_hdcs_deall would free them twice, and the arrays of `to` would leak.
  // They are saved here and put back after the copy.
  qzsys_hdcs_beam *beams = to.beams;
  const int beams_alloc = to.beams_alloc;
  int8_t *ss_raw = to.ss_raw;
  const int ss_raw_alloc = to.ss_raw_alloc;
  std::memcpy(&to, &from, sizeof(qzsys_hdcs));
  to.beams = beams;
  to.beams_alloc = beams_alloc;
  to.ss_raw = ss_raw;
  to.ss_raw_alloc = ss_raw_alloc;
}

int copy_samples(int verbose, const qzsys_hdcs &from, qzsys_hdcs &to, int *error) {
  // numSamples is a field of the record and may disagree with the array, so the number copied is
  // limited to what `from` has allocated. `to` gets the limited count.
  const int nsamples = from.ss_raw != nullptr ? std::clamp(from.numSamples, 0, from.ss_raw_alloc) : 0;
  to.numSamples = nsamples;
  if (nsamples > 0) {
    if (ensure_ss_raw(verbose, to, nsamples, error) != QZ_SUCCESS) {
      to.numSamples = 0;
      return QZ_FAILURE;
    }
    std::memcpy(to.ss_raw, from.ss_raw, static_cast<size_t>(nsamples));
  }
  return QZ_SUCCESS;
}

// The number of beams that can really be read: numDepths limited to the allocated array, and 0
// when there is no array.
int beams_of(const qzsys_hdcs &s) {
  return s.beams != nullptr ? std::clamp(s.numDepths, 0, s.beams_alloc) : 0;
}

// Zeroes the half-open range [from, to); an empty or reversed range does nothing.
void clear_beams(qzsys_hdcs_beam *beams, int from, int to) {
  if (to > from) std::memset(beams + from, 0, static_cast<size_t>(to - from) * sizeof(qzsys_hdcs_beam));
}

}  // namespace

int copy_record(int verbose, const qzsys_hdcs &from, qzsys_hdcs &to, int *error) {
  // With one store on both sides the memcpy calls would work on overlapping memory, and there is
  // nothing to copy anyway.
  if (&from == &to) return QZ_SUCCESS;
  copy_fields(from, to);
  const int nbeams = beams_of(from);
  if (from.beams != nullptr) {
    // Room is made for the whole layout and not just for the beams in use. With maxBeams 400 and
    // 380 beams, 380 are copied and records 380 to 399 are zeroed. qzsys_hdcs_extract_altitude
    // relies on this when the middle record lies past the last beam.
    const int room = std::max(from.maxBeams, nbeams);
    if (ensure_beams(verbose, to, room, error) != QZ_SUCCESS) {
      // copy_fields has already brought over the counts, so they are cleared to keep them from
      // describing arrays that were not filled.
      to.numDepths = 0;
      to.numSamples = 0;
      return QZ_FAILURE;
    }
    if (nbeams > 0) std::memcpy(to.beams, from.beams, static_cast<size_t>(nbeams) * sizeof(qzsys_hdcs_beam));
    clear_beams(to.beams, nbeams, room);
  }
  return copy_samples(verbose, from, to, error);
}

// numDepths and maxBeams still come across with the other fields, while the beam array of `to`
// keeps its old contents. The counts match the array only once the caller has dealt with the
// beams.
int copy_record_but_beams(int verbose, const qzsys_hdcs &from, qzsys_hdcs &to, int *error) {
  if (&from == &to) return QZ_SUCCESS;
  copy_fields(from, to);
  return copy_samples(verbose, from, to, error);
}

// Hands the beam array over instead of copying it. `from` receives the old array of `to`, so
// afterwards its beams no longer belong to its record. The samples are still copied.
int move_record(int verbose, qzsys_hdcs &from, qzsys_hdcs &to, int *error) {
  const int nbeams = beams_of(from);
  const int room = std::max(from.maxBeams, nbeams);
  // The swap needs an array with room for the whole layout, because clear_beams writes up to room.
  // If it is missing or too short, or both sides are the same store, the work goes to copy_record,
  // which allocates as needed.
  if (&from == &to || from.beams == nullptr || from.beams_alloc < room) return copy_record(verbose, from, to, error);
  copy_fields(from, to);
  std::swap(from.beams, to.beams);
  std::swap(from.beams_alloc, to.beams_alloc);
  clear_beams(to.beams, nbeams, room);
  return copy_samples(verbose, from, to, error);
}

}  // namespace qz::hdcs

extern "C" {

int qzsys_hdcs_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_alloc";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_hdcs), store_ptr, error);
  if (status == QZ_SUCCESS) {
    auto &s = store(*store_ptr);
    // Zeroing also makes both array pointers null and their counts 0, the state from which
    // ensure_beams and ensure_ss_raw start.
    std::memset(&s, 0, sizeof(qzsys_hdcs));
    s.sensorNumber = 1;
    s.subFileID = 1;
    // Tool type 0 is a possible table index, so the zero left by memset could pass for a real
    // tool; -1 cannot.
    s.toolType = -1;
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       store_ptr:  %p\n", *store_ptr);
  return qz::trace::finish(verbose, kName, status, error);
}
// The function body is a function-level try block, and this macro supplies its handler.
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  int status = QZ_SUCCESS;
  *error = QZ_ERROR_NONE;
  if (store_ptr != nullptr && *store_ptr != nullptr) {
    auto &s = store(*store_ptr);
    // The arrays go before the store because their pointers live inside it. A failure is
    // remembered but does not stop the remaining releases.
    if (release(verbose, reinterpret_cast<void **>(&s.beams), error) != QZ_SUCCESS) status = QZ_FAILURE;
    if (release(verbose, reinterpret_cast<void **>(&s.ss_raw), error) != QZ_SUCCESS) status = QZ_FAILURE;
    if (QZ_FREED(verbose, store_ptr, error) != QZ_SUCCESS) status = QZ_FAILURE;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                          int *error) try {
  constexpr const char *kName = "qzsys_hdcs_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  // Beam and pixel counts have meaning for a survey profile only; for other kinds all three come
  // out as 0. Amplitudes are part of the beam records, so their count equals that of the depths.
  const bool profile = s.kind == QZ_DATA_DATA;
  *nbath = profile ? s.numDepths : 0;
  *namp = *nbath;
  *nss = profile ? s.numPixels : 0;
  *error = QZ_ERROR_NONE;
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       kind:  %d\ndbg2       nbath: %d\ndbg2       namp:  %d\ndbg2       nss:   %d\n",
                 *kind, *nbath, *namp, *nss);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_sonartype";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const int tool = store(store_ptr).toolType;
  *sonartype = qz::hdcs::valid_tool_type(tool) ? qz::hdcs::kToolTypes[tool].sonartype : QZ_SONARTYPE_UNKNOWN;
  *error = QZ_ERROR_NONE;
  if (verbose >= 2) std::fprintf(stderr, "dbg2       sonartype: %d\n", *sonartype);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_sidescantype";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *ss_type = store(store_ptr).toolType == 13 ? 1 : 0;
  *error = QZ_ERROR_NONE;
  if (verbose >= 2) std::fprintf(stderr, "dbg2       ss_type: %d\n", *ss_type);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                       double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                       char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                       double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  if (verbose >= 5) std::fprintf(stderr, "dbg5       toolType: %d %s\n", s.toolType, tool_name(s.toolType));
  if (s.kind == QZ_DATA_DATA) {
    const Nav n = nav_of(s);
    *time_d = n.time_d;
    qz_get_date(verbose, n.time_d, time_i);
    *navlon = n.lon;
    *navlat = n.lat;
    *heading = n.heading;
    *speed = n.speed;
    // The descriptor may be null here, in which case only the beam widths are skipped.
    if (auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr); d != nullptr) {
      // Widths are held in tenths, so 15 becomes 1.5. A value outside these limits counts as not
      // given, and the table entry for the tool is used if it has a width. Failing both, the
      // descriptor keeps what it had.
      if (s.rx_beam_width >= 1 && s.rx_beam_width <= 254 && s.tx_beam_width >= 1 && s.tx_beam_width <= 65534) {
        d->beamwidth_xtrack = s.rx_beam_width * 0.1;
        d->beamwidth_ltrack = s.tx_beam_width * 0.1;
      } else if (qz::hdcs::valid_tool_type(s.toolType) && qz::hdcs::kToolTypes[s.toolType].beamwidth_xtrack > 0.0) {
        d->beamwidth_xtrack = qz::hdcs::kToolTypes[s.toolType].beamwidth_xtrack;
        d->beamwidth_ltrack = qz::hdcs::kToolTypes[s.toolType].beamwidth_ltrack;
      }
    }
    const int nb = s.beams != nullptr ? std::clamp(s.numDepths, 0, s.beams_alloc) : 0;
    *nbath = nb;
    *namp = nb;
    *nss = s.numPixels;
    const double tide = s.tide;
    for (int i = 0; i < nb; i++) {
      const qzsys_hdcs_beam &b = s.beams[i];
      // A beam has a depth only if observedDepth is nonzero and its status is 0 or kFlaggedStatus.
      // With another status it is reported as null with depth 0, though its distances and
      // amplitude are still given out.
      const bool depth = b.observedDepth != 0 && (b.status == 0 || b.status == qz::hdcs::kFlaggedStatus);
      beamflag[i] = static_cast<char>(!depth ? QZ_FLAG_NULL : b.status == 0 ? 0 : QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
      // The sign of the stored depth is dropped, then the tide is taken off in millimetres: -52300
      // or 52300 with tide 300 gives 52.0 m.
      bath[i] = depth ? (std::fabs(static_cast<double>(b.observedDepth)) - tide) * 0.001 : 0.0;
      bathacrosstrack[i] = b.acrossTrack * 0.001;
      bathalongtrack[i] = b.alongTrack * 0.001;
      amp[i] = b.reflectivity;
    }
    // The pixel count is limited to the size of the store's fixed arrays before the loop reads
    // them.
    pixels_out(s, std::min(s.numPixels, QZSYS_HDCS_PIXELS), ss, ssacrosstrack, ssalongtrack);
  } else if (s.kind == QZ_DATA_COMMENT) {
    // A full comment has no terminator in the store, so the length is bounded here and the zero
    // added afterwards. The caller's buffer needs QZSYS_HDCS_COMMENT_LENGTH + 1 bytes.
    const size_t n = strnlen(s.comment, QZSYS_HDCS_COMMENT_LENGTH);
    std::memcpy(comment, s.comment, n);
    comment[n] = '\0';
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:  %d\n", *kind);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                      double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                      const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                      const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                      const double *ssalongtrack, const char *comment, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)time_i, (void)nss, (void)bathacrosstrack, (void)bathalongtrack, (void)ss, (void)ssacrosstrack,
      (void)ssalongtrack;
  auto &s = store(store_ptr);
  s.kind = kind;
  *error = QZ_ERROR_NONE;
  if (kind == QZ_DATA_COMMENT) {
    std::memset(s.comment, 0, QZSYS_HDCS_COMMENT_LENGTH);
    // The file's comment field holds 252 characters with no terminator.
    if (comment != nullptr) std::memcpy(s.comment, comment, strnlen(comment, QZSYS_HDCS_COMMENT_LENGTH));
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
  // For the remaining kinds only the kind itself is recorded.
  if (kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);

  // A navigation value that does not fit does not end the call: the beams are still stored, and
  // the failure is reported at the end.
  bool stored = store_nav(s, time_d, navlon, navlat, heading, speed);
  // Beams need a place in the file's layout: a profile has maxBeams beam
  // records, and a store that never held a summary has none.
  if (nbath > s.maxBeams || nbath < 0) {
    stored = false;
  } else if (nbath > 0) {
    // The array is sized by maxBeams and not by nbath, so that it covers the layout's full set of
    // beam records.
    if (qz::hdcs::ensure_beams(verbose, s, s.maxBeams, error) != QZ_SUCCESS) {
      s.numDepths = 0;
      return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
    }
    s.numDepths = nbath;
    // Only depth, status and reflectivity are taken from the caller; the across-track and
    // along-track values of each beam stay as the store had them.
    for (int i = 0; i < nbath; i++) {
      qzsys_hdcs_beam &b = s.beams[i];
      int32_t depth = 0;
      // A null beam is written as depth 0, which qzsys_hdcs_extract turns back into the null flag.
      if (static_cast<unsigned char>(beamflag[i]) == QZ_FLAG_NULL) {
        b.status = 0;
        b.observedDepth = 0;
      } else if (to_i32(s.tide + bath[i] * 1000.0, &depth)) {
        b.observedDepth = depth;
        b.status = qz_beam_check_flag(beamflag[i]) ? qz::hdcs::kFlaggedStatus : 0;
      } else {
        stored = false;
      }
      int32_t a = 0;
      // There may be fewer amplitudes than beams; those past namp keep their reflectivity.
      if (i < namp && to_i32(amp[i], &a)) b.reflectivity = static_cast<uint8_t>(a);
    }
  } else {
    s.numDepths = 0;
  }
  if (!stored) *error = QZ_ERROR_DATA_NOT_INSERTED;
  return qz::trace::finish(verbose, kName, stored ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                      double *angles, double *angles_forward, double *angles_null, double *heave,
                      double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  if (!holds_profile(verbose, kName, s, error)) return QZ_FAILURE;
  *nbeams = std::max(s.numDepths, 0);
  // This format supplies no travel times or angles here, so the outputs are filled with zeros. The
  // caller's arrays must have room for numDepths values.
  for (int i = 0; i < *nbeams; i++)
    ttimes[i] = angles[i] = angles_forward[i] = angles_null[i] = heave[i] = alongtrack_offset[i] = 0.0;
  *draft = 0.0;
  *ssv = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                       int *error) try {
  constexpr const char *kName = "qzsys_hdcs_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  if (!holds_profile(verbose, kName, s, error)) return QZ_FAILURE;
  const int nb = s.beams != nullptr ? std::clamp(s.numDepths, 0, s.beams_alloc) : 0;
  *nbeams = nb;
  // A nonzero Q_factor gives detect code 2, and zero gives 1.
  for (int i = 0; i < nb; i++) detects[i] = s.beams[i].Q_factor != 0 ? 2 : 1;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transducer_depth,
                                double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  if (!holds_profile(verbose, kName, s, error)) return QZ_FAILURE;
  *transducer_depth = 0.0;
  // The middle beam record of the layout; a record past this profile's
  // beams holds zero.
  const int middle = s.maxBeams / 2;
  // With maxBeams 400 this reads record 200, and 52300 becomes 52.3 m. The tide is not taken off,
  // unlike in qzsys_hdcs_extract. Without such a record *altitude keeps the value the caller put
  // there.
  if (s.maxBeams > 0 && s.beams != nullptr && middle < s.beams_alloc) *altitude = s.beams[middle].observedDepth * 0.001;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                               double altitude, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_insert_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)transducer_depth, (void)altitude;
  const auto &s = store(store_ptr);
  // The kind is checked, but neither value is written to the store.
  if (!holds_profile(verbose, kName, s, error)) return QZ_FAILURE;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                           double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                           double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = store(store_ptr);
  *kind = s.kind;
  if (!holds_profile(verbose, kName, s, error)) return QZ_FAILURE;
  // Time, position, heading and speed share the decoding of qzsys_hdcs_extract; roll, pitch and
  // heave are added below from their own fields.
  const Nav n = nav_of(s);
  *time_d = n.time_d;
  qz_get_date(verbose, n.time_d, time_i);
  *navlon = n.lon;
  *navlat = n.lat;
  *heading = n.heading;
  *speed = n.speed;
  *draft = 0.0;
  *roll = s.vesselRoll * kAttitudeToDeg;
  *pitch = s.vesselPitch * kAttitudeToDeg;
  *heave = s.vesselHeave * 0.001;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                          double navlon, double navlat, double speed, double heading, double draft, double roll,
                          double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  (void)time_i, (void)draft;
  auto &s = store(store_ptr);
  *error = QZ_ERROR_NONE;
  // Unlike qzsys_hdcs_extract_nav, a record of another kind is not an error here: it is left
  // unchanged and the call succeeds.
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  bool stored = store_nav(s, time_d, navlon, navlat, heading, speed);
  int32_t r = 0, p = 0, h = 0;
  // All three are converted before any is stored, so one value out of range leaves the whole
  // attitude as it was. What store_nav has already written stays.
  if (to_i32(roll * kDegTo1e7Rad, &r) && to_i32(pitch * kDegTo1e7Rad, &p) && to_i32(heave * 1000.0, &h)) {
    s.vesselRoll = r;
    s.vesselPitch = p;
    s.vesselHeave = h;
  } else {
    stored = false;
  }
  if (!stored) *error = QZ_ERROR_DATA_NOT_INSERTED;
  return qz::trace::finish(verbose, kName, stored ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hdcs_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hdcs_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *error = QZ_ERROR_NONE;
  // A null on either side means there is nothing to copy, and this counts as success.
  if (store_ptr == nullptr || copy_ptr == nullptr) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  const int status = qz::hdcs::copy_record(verbose, store(store_ptr), store(copy_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
