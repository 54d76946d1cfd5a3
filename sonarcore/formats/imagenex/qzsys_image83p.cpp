// System module of the DeltaT store (formats 191 and 192): time, position
// and processed soundings out of and into a store. The header fields, the
// ranges and the beam geometry are the drivers' work.
#include "sonarcore/formats/imagenex/qzsys_image83p.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

namespace {

// Moves pings and comments between a caller's arrays and one flat store record, converting units
// on the way: the store keeps speed, heading, pitch and roll as integer counts, callers see km/h
// and degrees. The store's kind decides which fields count, so the extracting calls report it
// first and then branch on it. Insert sets the kind and insert_nav relies on it, so a fresh store
// needs an insert or a driver's read before navigation can go in. Loops over stored beams take
// their bound from one clamped count, and the arithmetic of both directions sits in shared helpers
// so that counts survive a round trip.
void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  // Level 2 adds the two addresses, which lets a log reader tell whether successive calls worked
  // on the same store.
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// The gate for the ping fields: on a store of another kind they may be zeros or left over from an
// earlier ping, since insert does not clear them when a comment goes in.
bool survey(const qzsys_image83p &s) {
  return s.kind == QZ_DATA_DATA;
}

// Processed beams a store can hand out, whatever its count says.
int proc_beams(const qzsys_image83p &s) {
  // The count is a plain field that others can write, while the beam arrays have a fixed length,
  // so loops use this value: 600 gives 480 and -3 gives 0.
  return std::clamp(s.num_proc_beams, 0, QZSYS_IMAGE83P_BEAMS);
}

// A knot is 1.852 km/h and the count is in tenths, so 53 becomes 5.3 knots, or 9.8156 km/h.
double knots_tenths_to_kmh(int nav_speed) {
  return nav_speed * 1.852 * 0.1;
}

// Both bounds are exclusive: 13001 gives 1300.1 m/s, but 13000 and 17000 give the default of 1500.
// A store without a sound velocity holds 0 and so also answers 1500.
double sound_speed(const qzsys_image83p &s) {
  return s.sound_velocity > 13000 && s.sound_velocity < 17000 ? 0.1 * s.sound_velocity : 1500.0;
}

// Shared by insert and insert_nav so both round alike. The two forms of the time are stored as
// given, without checking that they agree, and nav_heading is not touched.
void put_time_nav(qzsys_image83p &s, const int time_i[7], double time_d, double navlon, double navlat, double speed,
                  double heading) {
  std::copy(time_i, time_i + 7, s.time_i);
  s.time_d = time_d;
  s.nav_long = navlon;
  s.nav_lat = navlat;
  // Rounded to the nearest count: a heading turned by a full circle
  // (123.4 comes back 123.39999...) keeps its count, where truncation lost
  // one on every pass.
  s.heading = qz::round_to<int>(10.0 * heading);
  // Inverse of knots_tenths_to_kmh. The two factors multiply to slightly more than 1, and rounding
  // absorbs the difference: 49 tenths leave as 9.0748 km/h, return as about 49.004 and are stored
  // as 49.
  s.nav_speed = qz::round_to<int>(speed * 0.539996 * 10.0);
}

// Beam nearest the track: the lowest-numbered unflagged beam of least
// |across| below 999,999.9 m, or -1. |across| is compared through its bit
// pattern, whose integer order is the number order for non-negative floats
// (a NaN sorts past every bound), a flagged beam's key past all of them:
// the least key, then the first beam holding it, each a 32-bit pass that
// vectorises, where a branch per beam did not.
inline uint32_t beam_key(char flag, float across) {
  const uint32_t flagged = 0u - static_cast<uint32_t>(flag & QZ_FLAG_FLAG);  // all ones when flagged
  // Clearing the sign bit makes -2.0 and 2.0 share the key 0x40000000 and turns -0.0 into 0. It
  // also keeps an unflagged key at or below 0x7fffffff, leaving the upper half of the range to
  // flagged beams.
  return (std::bit_cast<uint32_t>(across) & 0x7fffffffu) | flagged;
}

// The compiler builds one copy per listed target and the processor decides at run time which is
// used. The work is integer minima and comparisons, so the copies agree on the beam, ties
// included.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) int nearest_beam(const char *flag,
                                                                                    const float *across, int n) {
  // Floats of this size are 0.0625 apart, so 999999.875 is the last one below 999,999.9 and the
  // limit itself still counts as near enough.
  constexpr uint32_t kFar = std::bit_cast<uint32_t>(999999.875f);  // below 999,999.9
  uint32_t best = UINT32_MAX;
  for (int i = 0; i < n; i++) best = std::min(best, beam_key(flag[i], across[i]));
  // Covers three cases at once: no beams (best is still all ones), all beams flagged, and no
  // unflagged beam within the limit. Past this point at least one beam holds the key, so the
  // second pass must find an index.
  if (best > kFar) return -1;
  uint32_t first = UINT32_MAX;  // all ones past the beams that miss
  for (int i = 0; i < n; i++) {
    // A match gives mask 0 and keeps its index; a miss gives all ones, which cannot win the
    // minimum. With beams 37, 300 and 301 all at 0.5 m the result is 37.
    const uint32_t miss = 0u - static_cast<uint32_t>(beam_key(flag[i], across[i]) != best);
    first = std::min(first, static_cast<uint32_t>(i) | miss);
  }
  return static_cast<int>(first);
}

// Store floats out to the caller's doubles, in the widest vectors the
// machine has.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void widen(const float *__restrict from,
                                                                              double *__restrict to, int n) {
  // Each float has an exact double, so nothing is rounded. The __restrict pointers promise that
  // the arrays do not overlap, and a caller must keep that promise.
  for (int i = 0; i < n; i++) to[i] = from[i];
}

}  // namespace

extern "C" {

int qzsys_image83p_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_image83p_alloc";
  // The store does not exist yet, so the address logged is that of the caller's pointer; deall
  // logs the store itself.
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_image83p), store_ptr, error);
  // Cleared, so a store that never held a record writes zeros, not garbage.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_image83p));
  return qz::trace::finish(verbose, kName, status, error);
}
// Supplies the handler for the function-level try above, so the body and its handler must stay
// together. The other entry points have the same shape.
QZ_ENTRY_CATCH(error)

int qzsys_image83p_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_image83p_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // A null argument or an already empty pointer skips the free and reports success. The pointer is
  // passed by address, not by value.
  if (store_ptr != nullptr && *store_ptr != nullptr) status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_image83p_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                              int *nss, int *error) try {
  constexpr const char *kName = "qzsys_image83p_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // The sizes come from the descriptor's maxima, not from this ping, so they suit array
  // allocation: a ping of 240 beams can still report 480. The actual count comes from extract.
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_image83p *>(store_ptr);
  *kind = s.kind;
  *nbath = survey(s) ? d.beams_bath_max : 0;
  *namp = survey(s) ? d.beams_amp_max : 0;
  *nss = 0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_image83p_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                           double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                           int *nbath, int *namp, int *nss, char *beamflag, double *bath, double * /*amp*/,
                           double *bathacrosstrack, double *bathalongtrack, double * /*ss*/,
                           double * /*ssacrosstrack*/, double * /*ssalongtrack*/, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_image83p_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Not const, unlike the store: extracting a ping also writes the beam widths into the
  // descriptor.
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_image83p *>(store_ptr);
  *kind = s.kind;
  // A caller must look at kind before anything else: a comment fills only the text, a ping leaves
  // the text alone, and another kind sets nothing further.
  if (survey(s)) {
    std::copy(s.time_i, s.time_i + 7, time_i);
    *time_d = s.time_d;
    *navlon = s.nav_long;
    *navlat = s.nav_lat;
    *heading = 0.1 * s.heading;
    *speed = knots_tenths_to_kmh(s.nav_speed);
    d.beamwidth_xtrack = 0.75;
    d.beamwidth_ltrack = 0.75;
    // The caller's flag and sounding arrays need room for this many beams, up to 480; entries
    // beyond it are not written.
    const int n = proc_beams(s);
    *nbath = n;
    *namp = 0;
    *nss = 0;
    std::memcpy(beamflag, s.beamflag, static_cast<size_t>(n));
    widen(s.bath, bath, n);
    widen(s.bathacrosstrack, bathacrosstrack, n);
    widen(s.bathalongtrack, bathalongtrack, n);
  } else if (s.kind == QZ_DATA_COMMENT) {
    // The search stops at 247 characters, so text without a terminator is not read past its array.
    // The caller's buffer needs up to 248 bytes, counting the zero added below.
    const size_t n = strnlen(s.comment, QZSYS_IMAGE83P_COMMENT - 1);
    std::memcpy(comment, s.comment, n);
    comment[n] = '\0';
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_image83p_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                          double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                          int /*namp*/, int /*nss*/, const char *beamflag, const double *bath, const double * /*amp*/,
                          const double *bathacrosstrack, const double *bathalongtrack, const double * /*ss*/,
                          const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/, const char *comment,
                          int *error) try {
  constexpr const char *kName = "qzsys_image83p_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_image83p *>(store_ptr);
  // The arrays hold 480 beams: a ping of more is refused, the store untouched.
  if (kind == QZ_DATA_DATA && (nbath < 0 || nbath > QZSYS_IMAGE83P_BEAMS)) {
    *error = QZ_ERROR_DATA_NOT_INSERTED;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  // Set only after the beam count has passed, so a refused ping does not turn a comment store into
  // a survey store.
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    put_time_nav(s, time_i, time_d, navlon, navlat, speed, heading);
    s.num_proc_beams = nbath;
    // Soundings are narrowed to float here. The range, tt and angle arrays keep their former
    // values, and ttimes answers from those.
    for (int i = 0; i < s.num_proc_beams; i++) {
      s.beamflag[i] = beamflag[i];
      s.bath[i] = static_cast<float>(bath[i]);
      s.bathacrosstrack[i] = static_cast<float>(bathacrosstrack[i]);
      s.bathalongtrack[i] = static_cast<float>(bathalongtrack[i]);
    }
  } else if (kind == QZ_DATA_COMMENT) {
    // Cut so the text keeps its terminator.
    const size_t n = comment != nullptr ? strnlen(comment, QZSYS_IMAGE83P_COMMENT - 1) : 0;
    std::memcpy(s.comment, comment, n);
    // Zeroing the whole tail both terminates the text and removes the rest of a longer earlier
    // comment. A text of 300 characters keeps 247 and gets one zero.
    std::memset(s.comment + n, 0, QZSYS_IMAGE83P_COMMENT - n);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_image83p_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                               double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                               double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_image83p_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_image83p *>(store_ptr);
  *kind = s.kind;
  // On a comment or other kind the caller gets kind, a failure status and an error chosen from the
  // kind; the navigation outputs stay unset.
  if (!survey(s)) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  // Pitch and roll are stored with an offset of 900, and the reported pitch includes the mounting
  // tilt: pitch 917 with tilt 190 gives 1.7 + 10 = 11.7 degrees, and roll 873 gives -2.7.
  std::copy(s.time_i, s.time_i + 7, time_i);
  *time_d = s.time_d;
  *navlon = s.nav_long;
  *navlat = s.nav_lat;
  *heading = 0.1 * s.heading;
  *speed = knots_tenths_to_kmh(s.nav_speed);
  *draft = s.sonar_depth;
  *roll = 0.1 * (s.roll - 900);
  *pitch = 0.1 * (s.pitch - 900) + (s.profile_tilt_angle - 180);
  *heave = s.heave;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_image83p_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                              double navlon, double navlat, double speed, double heading, double draft, double roll,
                              double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_image83p_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_image83p *>(store_ptr);
  // Unlike extract_nav, a store of another kind is no error here: it stays unchanged and the call
  // reports success.
  if (survey(s)) {
    put_time_nav(s, time_i, time_d, navlon, navlat, speed, heading);
    s.sonar_depth = static_cast<float>(draft);
    s.heave = static_cast<float>(heave);
    // Rounding matters because tenths are inexact in binary: -2.7 degrees must return to 873 even
    // if the sum lands just beside it.
    s.roll = qz::round_to<int>(10.0 * roll + 900.0);
    // Takes the tilt out again before scaling, so the tilt field must be the one extract_nav used:
    // 11.7 - 10 = 1.7 degrees, stored as 917. The soundings are not recomputed for the new
    // attitude.
    s.pitch = qz::round_to<int>(10.0 * (pitch - (s.profile_tilt_angle - 180)) + 900.0);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_image83p_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                    double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_image83p_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_image83p *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *transducer_depth = static_cast<double>(s.sonar_depth) - static_cast<double>(s.heave);
  // Depth 3.0 less heave 0.5 puts the transducer at 2.5 m, so a nearest beam 10 m deep gives an
  // altitude of 7.5 m. With no usable beam the altitude is 0 and the call still succeeds.
  const int i = nearest_beam(s.beamflag, s.bathacrosstrack, proc_beams(s));
  *altitude = i < 0 ? 0.0 : s.bath[i] - *transducer_depth;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_image83p_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                          double *angles, double *angles_forward, double *angles_null, double *heave,
                          double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_image83p_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_image83p *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *nbeams = proc_beams(s);
  for (int i = 0; i < *nbeams; i++) {
    // Handed out as stored, which is a slant range in metres, with no conversion to a time.
    ttimes[i] = s.tt[i];
    angles[i] = s.angles[i];
    angles_forward[i] = s.angles_forward[i];
    angles_null[i] = 0.0;
    // The store has one heave per ping, repeated here because the caller's array is per beam.
    heave[i] = s.heave;
    alongtrack_offset[i] = 0.0;
  }
  *draft = s.sonar_depth;
  *ssv = sound_speed(s);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_image83p_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                           int *error) try {
  constexpr const char *kName = "qzsys_image83p_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_image83p *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *nbeams = proc_beams(s);
  constexpr int kPhaseDetect = 2;
  // The store has no detection method per beam, so each beam handed out gets the same constant,
  // flagged ones included.
  std::fill(detects, detects + *nbeams, kPhaseDetect);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_image83p_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_image83p_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Source and destination of a memcpy must not overlap, so copying a store onto itself is
  // skipped. Otherwise the whole record is replaced, kind and unused beams included, and the
  // target must already be a full-sized store.
  if (store_ptr != copy_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_image83p));
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
