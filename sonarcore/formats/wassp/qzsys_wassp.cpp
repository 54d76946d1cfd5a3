// System module of the WASSP store (format 241): a ping's soundings laid
// into the framework's beam arrays by their GENBATHY beam number, navigation
// from the ping and the last navigation update, travel times from GENBATHY.
#include "sonarcore/formats/wassp/qzsys_wassp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

// Fixed length of the beam arrays in the store; the two count clamps and the beam index checks
// below all use it.
constexpr int kBeams = QZSYS_WASSP_BEAMS;
// Store speeds are in knots and framework speeds in km/h, so reads multiply by this and writes
// divide: 10 knots becomes 18.52 km/h.
constexpr double kKnotsToKmh = 1.852;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kBeamWidth = 4.0;  // degrees, both directions
// Codes that qzsys_wassp_detects writes per beam; 0 there means neither method was recognised.
constexpr int kDetectAmplitude = 1;
constexpr int kDetectPhase = 2;

void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// Counts the reader already held to the store; clamped again so a store
// filled by hand cannot index past an array.
int gen_beams(const qzsys_wassp &s) {
  // The minimum is taken while the count is still unsigned. A count of 4294967295 therefore comes
  // out as kBeams, where casting first would give a negative int and loops that never run.
  return static_cast<int>(std::min<uint32_t>(s.genbathy.number_beams, kBeams));
}
// Counts corrected soundings, which can differ from the GENBATHY beam count. Index i below this
// limit addresses CORBATHY arrays only; beam_index[i] gives the matching GENBATHY beam.
int cor_beams(const qzsys_wassp &s) {
  return static_cast<int>(std::min<uint32_t>(s.corbathy.num_beams, kBeams));
}

void store_time(const qzsys_wassp &s, int time_i[7], double *time_d) {
  for (int i = 0; i < 7; i++) time_i[i] = s.time_i[i];
  *time_d = s.time_d;
}

// Grows a tracked array to `count` elements of `size` bytes when smaller.
int grow(int verbose, void *pptr, size_t &alloc, size_t count, size_t size, int *error) {
  // Capacity is counted in elements and never shrinks. With alloc 100, a request for 60 returns
  // without touching the pointer; a request for 200 floats asks for 800 bytes. A request for 0
  // succeeds even when the pointer is still null, so callers check their copy length before using
  // it.
  if (alloc >= count) return QZ_SUCCESS;
  const int status = QZ_REALLOCD(verbose, count * size, pptr, error);
  // A failed growth records capacity 0, so the next call with a nonzero count tries to allocate
  // again instead of relying on the old size.
  alloc = status == QZ_SUCCESS ? count : 0;
  return status;
}

}  // namespace

extern "C" {

int qzsys_wassp_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_wassp_alloc";
  // No store exists yet, so the trace shows the address of the caller's pointer rather than a
  // store.
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_wassp), store_ptr, error);
  // The zero fill sets every array pointer to null and every capacity to 0. grow depends on this
  // for the first allocation and qzsys_wassp_deall for skipping arrays that were never allocated.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_wassp));
  return qz::trace::finish(verbose, kName, status, error);
}
// Supplies the handler for the function-level try that opens on the signature, as at the end of
// each entry point here. The try block does not compile without it.
QZ_ENTRY_CATCH(error)

int qzsys_wassp_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_wassp_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // A null store counts as already released and gives success.
  if (store_ptr == nullptr || *store_ptr == nullptr) return qz::trace::finish(verbose, kName, status, error);
  auto &s = *static_cast<qzsys_wassp *>(*store_ptr);
  // Takes the address of a tracked pointer, whatever its element type. A failed free only marks
  // the status, so the remaining arrays and the store itself are still released.
  const auto release = [&](void *pptr, size_t &alloc) {
    if (*static_cast<void **>(pptr) != nullptr && QZ_FREED(verbose, pptr, error) != QZ_SUCCESS) status = QZ_FAILURE;
    alloc = 0;
  };
  release(&s.rawsonar.rawdata, s.rawsonar.rawdata_alloc);
  // The three water column arrays share one capacity field, and release zeroes the capacity it is
  // given. The first two calls get a local copy, so the real field is cleared only with the last
  // array.
  size_t points = s.wcd_navi.wcdata_alloc;
  release(&s.wcd_navi.wcdata_x, points);
  points = s.wcd_navi.wcdata_alloc;
  release(&s.wcd_navi.wcdata_y, points);
  release(&s.wcd_navi.wcdata_mag, s.wcd_navi.wcdata_alloc);
  release(&s.sensprop.sensors, s.sensprop.sensors_alloc);
  release(&s.sys_cfg1.data, s.sys_cfg1.alloc);
  release(&s.unknown1.data, s.unknown1.alloc);
  // The store's own free reports through a separate variable, so a success here cannot overwrite a
  // code left in *error by one of the arrays.
  int e = QZ_ERROR_NONE;
  // The store goes last because the array pointers live inside it.
  if (QZ_FREED(verbose, store_ptr, &e) != QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = e;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                           int *nss, int *error) try {
  constexpr const char *kName = "qzsys_wassp_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Only survey pings have beams, so other kinds report zero. Amplitudes come one per sounding and
  // share the bathymetry count; there is no sidescan.
  const auto &s = *static_cast<const qzsys_wassp *>(store_ptr);
  *kind = s.kind;
  *nbath = s.kind == QZ_DATA_DATA ? cor_beams(s) : 0;
  *namp = *nbath;
  *nss = 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  constexpr const char *kName = "qzsys_wassp_pingnumber";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  // Reads the descriptor's own store, since no store is passed in. Without one the ping number is
  // 0.
  const auto *s = static_cast<const qzsys_wassp *>(d.own_store);
  *pingnumber = s != nullptr ? s->corbathy.ping_number : 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) try {
  constexpr const char *kName = "qzsys_wassp_sonartype";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *sonartype = QZ_SONARTYPE_MULTIBEAM;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                        double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                        int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                        double *bathalongtrack, double * /*ss*/, double * /*ssacrosstrack*/,
                        double * /*ssalongtrack*/, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_wassp_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_wassp *>(store_ptr);
  *kind = s.kind;
  // Kind and time are filled in for every record. Kinds without a branch below leave all other
  // outputs as the caller had them.
  store_time(s, time_i, time_d);
  if (s.kind == QZ_DATA_DATA) {
    // Position and heading belong to the ping itself, while speed comes from the navigation update
    // held in the same store.
    const auto &c = s.corbathy;
    *navlon = c.longitude;
    *navlat = c.latitude;
    *speed = s.nvupdate.sog * kKnotsToKmh;
    *heading = c.bearing;
    d.beamwidth_xtrack = kBeamWidth;
    d.beamwidth_ltrack = kBeamWidth;
    const int n = cor_beams(s);
    *nbath = n;
    *namp = n;
    *nss = 0;
    // Every GENBATHY beam is first set to null, because the soundings below fill only the beams
    // they name. A beam without a sounding then stays flagged null and does not keep values from
    // an earlier ping.
    for (int i = 0; i < gen_beams(s); i++) {
      bath[i] = 0.0;
      bathacrosstrack[i] = 0.0;
      bathalongtrack[i] = 0.0;
      amp[i] = 0.0;
      beamflag[i] = QZ_FLAG_NULL;
    }
    // The store keeps x and y in fixed axes, and the bearing turns them into across and along
    // track. At bearing 0, across is x and along is -y; at bearing 90, across is y and along is x.
    const double h = *heading * kDegToRad;
    const double ch = std::cos(h), sh = std::sin(h);
    for (int i = 0; i < n; i++) {
      // Sounding i belongs at beam j, not at position i: if beam_index[5] is 9, sounding 5 fills
      // bath[9].
      const uint32_t j = c.beam_index[i];
      if (j >= kBeams) continue;  // the reader refuses such pings
      // Depth is positive down in the framework and z has the opposite sign, so z = -25 gives a
      // depth of 25. qzsys_wassp_insert negates again on the way back.
      bath[j] = -c.z[i];
      // The byte named empty is used unchanged as the beam flag, and insert stores the flag back
      // into it, so edits to flags survive a round trip.
      beamflag[j] = static_cast<char>(c.empty[i]);
      bathacrosstrack[j] = c.x[i] * ch + c.y[i] * sh;
      bathalongtrack[j] = c.x[i] * sh - c.y[i] * ch;
      amp[j] = c.backscatter[i];
    }
  } else if (s.kind == QZ_DATA_NAV) {
    const auto &v = s.nvupdate;
    *navlon = v.longitude;
    *navlat = v.latitude;
    *heading = v.heading;
    *speed = v.sog * kKnotsToKmh;
    *nbath = 0;
    *namp = 0;
    *nss = 0;
  } else if (s.kind == QZ_DATA_COMMENT) {
    // The stored length may exceed the array and the text may lack a NUL, so the scan stops at
    // whichever comes first: the recorded length, the array end or a NUL.
    const size_t n = std::min<size_t>(s.mcomment.comment_length, QZSYS_WASSP_COMMENT);
    size_t len = 0;
    while (len < n && s.mcomment.comment_message[len] != '\0') len++;
    // Keeps one place free for the NUL written below, so longer text is cut to QZ_COMMENT_MAXLINE
    // - 1 characters.
    len = std::min<size_t>(len, QZ_COMMENT_MAXLINE - 1);
    std::memcpy(comment, s.mcomment.comment_message, len);
    comment[len] = '\0';
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", *kind);
  qz::trace::completed(verbose, kName);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                       double time_d, double navlon, double navlat, double speed, double heading, int /*nbath*/,
                       int /*namp*/, int /*nss*/, const char *beamflag, const double *bath, const double *amp,
                       const double *bathacrosstrack, const double *bathalongtrack, const double * /*ss*/,
                       const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/, const char *comment,
                       int *error) try {
  constexpr const char *kName = "qzsys_wassp_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_wassp *>(store_ptr);
  // The kind is replaced for any value passed in, including those with no branch below. A comment
  // leaves the stored time unchanged.
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
    s.time_d = time_d;
    // Only the CORBATHY part of a ping is rewritten. The speed argument is not stored for this
    // kind, so a later extract still returns the speed of the navigation update.
    auto &c = s.corbathy;
    c.longitude = navlon;
    c.latitude = navlat;
    c.bearing = static_cast<float>(heading);
    const double h = heading * kDegToRad;
    const double ch = std::cos(h), sh = std::sin(h);
    // The loop uses the store's own sounding count and beam_index, not the nbath argument. Both
    // must already be in the store, from a read or a copy; in a freshly zeroed store no sounding
    // is written.
    for (int i = 0; i < cor_beams(s); i++) {
      const uint32_t j = c.beam_index[i];
      if (j >= kBeams) continue;
      c.z[i] = static_cast<float>(-bath[j]);
      c.empty[i] = static_cast<uint8_t>(beamflag[j]);
      // The same formulas as in extract, since this transform is its own inverse. At heading 90, x
      // = 3 and y = 4 are extracted as across 4 and along 3, and these lines turn them back into x
      // = 3 and y = 4.
      c.x[i] = static_cast<float>(bathacrosstrack[j] * ch + bathalongtrack[j] * sh);
      c.y[i] = static_cast<float>(bathacrosstrack[j] * sh - bathalongtrack[j] * ch);
      c.backscatter[i] = static_cast<float>(amp[j]);
    }
  } else if (kind == QZ_DATA_NAV) {
    for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
    s.time_d = time_d;
    s.nvupdate.latitude = navlat;
    s.nvupdate.longitude = navlon;
    s.nvupdate.heading = static_cast<float>(heading);
    s.nvupdate.sog = static_cast<float>(speed / kKnotsToKmh);
  } else if (kind == QZ_DATA_COMMENT) {
    auto &m = s.mcomment;
    // Clearing the whole array removes the rest of a longer earlier text and provides the NUL that
    // an odd length counts below.
    std::memset(m.comment_message, 0, sizeof(m.comment_message));
    // A null comment is stored as an empty one. Text that fills the array completely is kept
    // without a NUL, which is why extract also limits its scan by length.
    size_t len = comment != nullptr ? strnlen(comment, QZSYS_WASSP_COMMENT) : 0;
    std::memcpy(m.comment_message, comment, len);
    // Makes the length even: "abc" is recorded as 4 with its NUL, "abcd" stays 4. An array that is
    // already full is not extended.
    if (len % 2 == 1 && len < QZSYS_WASSP_COMMENT) len++;  // the terminating NUL goes with an odd text
    m.comment_length = static_cast<uint32_t>(len);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                            double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                            double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_wassp_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_wassp *>(store_ptr);
  *kind = s.kind;
  store_time(s, time_i, time_d);
  if (s.kind == QZ_DATA_DATA) {
    // Attitude and heave for a ping come from CORBATHY, whereas qzsys_wassp_ttimes and
    // qzsys_wassp_extract_altitude take theirs from the navigation update. Changing one set does
    // not change the other.
    const auto &c = s.corbathy;
    *navlon = c.longitude;
    *navlat = c.latitude;
    *speed = s.nvupdate.sog * kKnotsToKmh;
    *heading = c.bearing;
    *draft = 0.0;
    *roll = c.roll;
    *pitch = c.pitch;
    *heave = c.heave;
  } else if (s.kind == QZ_DATA_NAV) {
    const auto &v = s.nvupdate;
    *navlon = v.longitude;
    *navlat = v.latitude;
    *speed = v.sog * kKnotsToKmh;
    *heading = v.heading;
    *draft = 0.0;
    *roll = v.roll;
    *pitch = v.pitch;
    *heave = v.heave;
  } else {
    // Kinds without navigation fail here, though kind and time have already been set.
    qz::fail_not_survey(s.kind, error);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                           double navlon, double navlat, double speed, double heading, double /*draft*/, double roll,
                           double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_wassp_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_wassp *>(store_ptr);
  // Called inside each branch so that a store of another kind keeps its time. Such a store is left
  // entirely unchanged and the call still succeeds.
  const auto set_time = [&] {
    for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
    s.time_d = time_d;
  };
  // The stored kind decides which part is written, as no kind is passed in. For a ping the speed
  // has no place in CORBATHY and is dropped; draft is ignored for both kinds.
  if (s.kind == QZ_DATA_DATA) {
    set_time();
    auto &c = s.corbathy;
    c.longitude = navlon;
    c.latitude = navlat;
    c.bearing = static_cast<float>(heading);
    c.roll = static_cast<float>(roll);
    c.pitch = static_cast<float>(pitch);
    c.heave = static_cast<float>(heave);
  } else if (s.kind == QZ_DATA_NAV) {
    set_time();
    auto &v = s.nvupdate;
    v.longitude = navlon;
    v.latitude = navlat;
    v.heading = static_cast<float>(heading);
    v.roll = static_cast<float>(roll);
    v.pitch = static_cast<float>(pitch);
    v.heave = static_cast<float>(heave);
    v.sog = static_cast<float>(speed / kKnotsToKmh);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                 double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_wassp_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Heave moves between the two outputs, and their sum stays the nadir depth. With heave 0.5 and
  // nadir depth 20, the transducer depth is -0.5 and the altitude 20.5.
  const auto &s = *static_cast<const qzsys_wassp *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    qz::fail_not_survey(s.kind, error);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *transducer_depth = -s.nvupdate.heave;
  *altitude = s.nvupdate.nadir_depth + s.nvupdate.heave;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                       double *angles, double *angles_forward, double *angles_null, double *heave,
                       double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_wassp_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_wassp *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    qz::fail_not_survey(s.kind, error);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  // These arrays run over GENBATHY beams in order, the same numbering that extract uses for bath,
  // so index i means the same beam in both.
  const auto &g = s.genbathy;
  const auto &v = s.nvupdate;
  *nbeams = gen_beams(s);
  *draft = 0.0;
  *ssv = g.sound_velocity;
  for (int i = 0; i < *nbeams; i++) {
    // The detection point is a sample count, so dividing by the sampling rate gives time: sample
    // 1500 at 30000 per second is 0.05 s. The cast keeps the division in floating point.
    ttimes[i] = static_cast<double>(g.detection_point[i]) / g.sampling_frequency;
    int e = QZ_ERROR_NONE;
    // The receive angle is shifted by 90 degrees and corrected for roll before conversion: an
    // angle of 30 with roll 2 is passed as 118. Pitch goes in separately, and the result is the
    // takeoff angle pair for this beam.
    qz_rollpitch_to_takeoff(verbose, v.pitch, g.rx_angle[i] + 90.0 - v.roll, &angles[i], &angles_forward[i], &e);
    angles_null[i] = 0.0;
    heave[i] = v.heave;
    alongtrack_offset[i] = 0.0;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                        int *error) try {
  constexpr const char *kName = "qzsys_wassp_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_wassp *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    qz::fail_not_survey(s.kind, error);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = gen_beams(s);
  for (int i = 0; i < *nbeams; i++) {
    // Only the low four bits select the detection method, and higher bits are ignored. A flag of
    // 0x17 has low bits 7 and gives amplitude; 0x2B has 11 and gives phase; any other value gives
    // 0.
    const uint32_t low = s.genbathy.flags[i] & 0xFu;
    detects[i] = low == 7 ? kDetectAmplitude : low == 11 ? kDetectPhase : 0;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_wassp_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                      double *pulse_length, double *receive_gain, int *error) try {
  constexpr const char *kName = "qzsys_wassp_gains";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Transmit power and pulse width are passed on in the store's own units without conversion, and
  // receive gain is reported as 0.
  const auto &s = *static_cast<const qzsys_wassp *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    qz::fail_not_survey(s.kind, error);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *transmit_gain = s.genbathy.tx_power;
  *pulse_length = s.genbathy.pulse_width;
  *receive_gain = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

// Fixed parts are copied whole; the destination keeps its own arrays, grown
// to the source's size when smaller. After a failed growth the later arrays
// are left alone, the fixed parts are still copied.
int qzsys_wassp_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_wassp_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_wassp *>(store_ptr);
  // The destination must be an initialised store, because its array pointers and capacities are
  // read and reused below.
  auto &c = *static_cast<qzsys_wassp *>(copy_ptr);
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself would hand memcpy overlapping ranges, so it ends here as a
  // success.
  if (&s == &c) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  c.kind = s.kind;
  c.time_d = s.time_d;
  std::memcpy(c.time_i, s.time_i, sizeof(c.time_i));
  // Plain structure assignments suffice for these parts; those that own arrays need the separate
  // handling below.
  c.genbathy = s.genbathy;
  c.corbathy = s.corbathy;
  c.nvupdate = s.nvupdate;
  c.gen_sens = s.gen_sens;
  c.sys_prop = s.sys_prop;
  c.mcomment = s.mcomment;

  // One status runs through all the array blocks, so the first failed growth stops every later
  // growth and data copy.
  int status = QZ_SUCCESS;
  {
    // Assigning the structure also overwrites the pointer and capacity. Saving and restoring the
    // destination's own pair avoids losing its buffer and having both stores free the same memory.
    unsigned char *keep = c.rawsonar.rawdata;
    size_t alloc = c.rawsonar.rawdata_alloc;
    c.rawsonar = s.rawsonar;
    c.rawsonar.rawdata = keep;
    c.rawsonar.rawdata_alloc = alloc;
    status = grow(verbose, &c.rawsonar.rawdata, c.rawsonar.rawdata_alloc, s.rawsonar.rawdata_alloc, 1, error);
    // Widening before the multiplication matters on 64-bit platforms: 70000 by 70000 is 4.9
    // billion, more than 32 bits hold. The copy is also limited to the source's allocated bytes.
    const size_t n = size_t{s.rawsonar.n} * s.rawsonar.m;
    if (status == QZ_SUCCESS && n > 0 && s.rawsonar.rawdata != nullptr)
      std::memcpy(c.rawsonar.rawdata, s.rawsonar.rawdata, std::min(n, s.rawsonar.rawdata_alloc));
  }
  {
    auto &w = c.wcd_navi;
    // Same exchange as for the raw sonar data, with three pointers that share a single capacity.
    float *kx = w.wcdata_x, *ky = w.wcdata_y, *km = w.wcdata_mag;
    size_t alloc = w.wcdata_alloc;
    w = s.wcd_navi;
    w.wcdata_x = kx;
    w.wcdata_y = ky;
    w.wcdata_mag = km;
    w.wcdata_alloc = alloc;
    if (status == QZ_SUCCESS && w.wcdata_alloc < s.wcd_navi.wcdata_alloc) {
      // Each array gets its own copy of the old capacity. If all three calls shared the field, the
      // first would raise it to the wanted size and the other two would return without growing
      // their arrays.
      size_t ax = w.wcdata_alloc, ay = w.wcdata_alloc, am = w.wcdata_alloc;
      const size_t want = s.wcd_navi.wcdata_alloc;
      status = grow(verbose, &w.wcdata_x, ax, want, sizeof(float), error);
      if (status == QZ_SUCCESS) status = grow(verbose, &w.wcdata_y, ay, want, sizeof(float), error);
      if (status == QZ_SUCCESS) status = grow(verbose, &w.wcdata_mag, am, want, sizeof(float), error);
      // After a failure the shared capacity must hold for all three arrays, so the smallest is
      // kept. If y fails, its capacity is 0 and so is the shared one, and the next copy with
      // points to hold grows all three again.
      w.wcdata_alloc = status == QZ_SUCCESS ? want : std::min({ax, ay, am});
    }
    // The point count is limited by the source's capacity, which the destination has reached
    // whenever status is still success.
    const size_t n = std::min<size_t>(s.wcd_navi.num_points, s.wcd_navi.wcdata_alloc);
    if (status == QZ_SUCCESS && n > 0) {
      std::memcpy(w.wcdata_x, s.wcd_navi.wcdata_x, n * sizeof(float));
      std::memcpy(w.wcdata_y, s.wcd_navi.wcdata_y, n * sizeof(float));
      std::memcpy(w.wcdata_mag, s.wcd_navi.wcdata_mag, n * sizeof(float));
    }
  }
  {
    // Carried so that a copied store writes the same SENSPROP record.
    auto &p = c.sensprop;
    // The destination's sensor array is kept through the assignment in the same way.
    qzsys_wassp_sensor *keep = p.sensors;
    size_t alloc = p.sensors_alloc;
    p = s.sensprop;
    p.sensors = keep;
    p.sensors_alloc = alloc;
    if (status == QZ_SUCCESS)
      status = grow(verbose, &p.sensors, p.sensors_alloc, s.sensprop.sensors_alloc, sizeof(qzsys_wassp_sensor), error);
    const size_t n = std::min<size_t>(s.sensprop.n, s.sensprop.sensors_alloc);
    if (status == QZ_SUCCESS && n > 0) std::memcpy(p.sensors, s.sensprop.sensors, n * sizeof(qzsys_wassp_sensor));
  }
  // Here the members are set one by one, so the destination keeps its pointer without saving it.
  // After a failure it also keeps its old length.
  const auto copy_raw = [&](qzsys_wassp_raw &to, const qzsys_wassp_raw &from) {
    if (status == QZ_SUCCESS) status = grow(verbose, &to.data, to.alloc, from.alloc, 1, error);
    if (status != QZ_SUCCESS) return;
    // The length never exceeds what the source allocated: a length of 300 with 256 bytes allocated
    // is copied as 256.
    to.len = std::min(from.len, from.alloc);
    if (to.len > 0) std::memcpy(to.data, from.data, to.len);
  };
  copy_raw(c.sys_cfg1, s.sys_cfg1);
  copy_raw(c.unknown1, s.unknown1);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
