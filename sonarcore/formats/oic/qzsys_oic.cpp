// System module of the OIC store (formats 141 and 142): header values and
// the processed arrays out of and into a store; channel samples are the
// drivers' work.
#include "sonarcore/formats/oic/qzsys_oic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/oic/oic_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::oic {
namespace {

// The argument is the address of a pointer, so one helper serves arrays of any element type. A
// null array counts as freed and leaves error untouched, which lets a record that never held data
// be released.
bool free_ptr(int verbose, void *pptr, int *error) {
  if (*static_cast<void **>(pptr) == nullptr) return true;
  return QZ_FREED(verbose, pptr, error) == QZ_SUCCESS;
}

}  // namespace

// Replaces a group of arrays that share one capacity. Old contents are lost, because each array is
// freed before the new ones are requested, so callers must fill the arrays again. The capacity
// ends as n only when the whole group was allocated. After a partial failure it stays 0, while
// arrays already obtained remain in their pointers for a later remake or release to free.
bool remake(int verbose, int32_t &alloc, int32_t n, std::initializer_list<GroupArray> arrays, int *error) {
  bool ok = true;
  // The call stands before && so that a failed free doesn't keep the remaining arrays from being
  // freed.
  for (const GroupArray &a : arrays) ok = free_ptr(verbose, a.ptr, error) && ok;
  // Cleared before allocation starts: readers clamp their counts to this capacity, so a failure
  // below leaves them with zero elements instead of a length for arrays that are gone.
  alloc = 0;
  for (const GroupArray &a : arrays)
    if (ok) ok = QZ_MALLOCD(verbose, static_cast<size_t>(n) * a.elem, a.ptr, error) == QZ_SUCCESS;
  if (ok) alloc = n;
  return ok;
}

// Frees what the record points to but not the record itself. The element counts and num_chan keep
// their values, so a caller that goes on using the record must reset them, as qzsys_oic_copy does
// after a failed copy.
bool release(int verbose, qzsys_oic &s, int *error) {
  bool ok = true;
  // Goes through the whole table instead of stopping at num_chan, because that header value
  // needn't match the slots that hold buffers.
  for (int i = 0; i < QZSYS_OIC_CHANNELS; i++) {
    ok = free_ptr(verbose, &s.raw[i], error) && ok;
    s.rawsize[i] = 0;
  }
  for (void *p : {static_cast<void *>(&s.beamflag), static_cast<void *>(&s.bath), static_cast<void *>(&s.amp),
                  static_cast<void *>(&s.bathacrosstrack), static_cast<void *>(&s.bathalongtrack),
                  static_cast<void *>(&s.tt), static_cast<void *>(&s.angle), static_cast<void *>(&s.ss),
                  static_cast<void *>(&s.ssacrosstrack), static_cast<void *>(&s.ssalongtrack)})
    ok = free_ptr(verbose, p, error) && ok;
  s.beams_bath_alloc = s.beams_amp_alloc = s.pixels_ss_alloc = 0;
  return ok;
}

// Copies into buffers owned by the destination, so the two records can be changed and freed
// independently. The destination must be a valid record, zeroed by qzsys_oic_alloc or filled
// earlier, since its pointers are examined if it has to be released. On false it may be partly
// written, and the caller has to clean it up.
bool copy_record(int verbose, const qzsys_oic &from, qzsys_oic &to, int *error) {
  // Header fields, kind to ss_chan_stbd, sit before the channel table.
  std::memcpy(&to, &from, offsetof(qzsys_oic, channel));
  // The whole channel table travels, so the words of unused slots are
  // written back as read; buffers only for the channels in use.
  std::memcpy(to.channel, from.channel, sizeof(to.channel));
  // The header's channel count is bounded before it is used as an index: a value of -1 copies no
  // buffers, and one above QZSYS_OIC_CHANNELS stops at the table's end.
  const int nchan = std::clamp(from.num_chan, 0, QZSYS_OIC_CHANNELS);
  for (int i = 0; i < nchan; i++) {
    if (from.raw[i] == nullptr || from.rawsize[i] <= 0) continue;
    if (!grow_raw(verbose, to, i, from.rawsize[i], error)) return false;
    std::memcpy(to.raw[i], from.raw[i], static_cast<size_t>(from.rawsize[i]));
  }
  // Counts never exceed what the source holds.
  to.beams_bath = std::clamp(from.beams_bath, 0, from.bath != nullptr ? from.beams_bath_alloc : 0);
  // With beams_amp 300 and a capacity of 256 the copy gets 256; with no amp array the upper bound
  // is 0 and so is the count.
  to.beams_amp = std::clamp(from.beams_amp, 0, from.amp != nullptr ? from.beams_amp_alloc : 0);
  to.pixels_ss = std::clamp(from.pixels_ss, 0, from.ss != nullptr ? from.pixels_ss_alloc : 0);
  // The counts above are already set when the arrays grow, so after a failure they can exceed the
  // capacities. The caller must reset them before the record is read.
  if (!grow_beams(verbose, to, to.beams_bath, error) || !grow_amp(verbose, to, to.beams_amp, error) ||
      !grow_ss(verbose, to, to.pixels_ss, error))
    return false;
  const auto n = [](int32_t c) { return static_cast<size_t>(c); };
  // A positive count implies that the source has a bath array and a positive capacity. That test
  // stands for the whole beam group, which shares beams_bath_alloc. Skipping the block at zero
  // also keeps null pointers away from memcpy.
  if (to.beams_bath > 0) {
    std::memcpy(to.beamflag, from.beamflag, n(to.beams_bath));
    for (auto [d, s] : {std::pair{to.bath, from.bath}, std::pair{to.bathacrosstrack, from.bathacrosstrack},
                        std::pair{to.bathalongtrack, from.bathalongtrack}, std::pair{to.tt, from.tt},
                        std::pair{to.angle, from.angle}})
      std::memcpy(d, s, n(to.beams_bath) * sizeof(float));
  }
  if (to.beams_amp > 0) std::memcpy(to.amp, from.amp, n(to.beams_amp) * sizeof(float));
  if (to.pixels_ss > 0)
    for (auto [d, s] : {std::pair{to.ss, from.ss}, std::pair{to.ssacrosstrack, from.ssacrosstrack},
                        std::pair{to.ssalongtrack, from.ssalongtrack}})
      std::memcpy(d, s, n(to.pixels_ss) * sizeof(float));
  // Only the used part of the client area is copied, and a client_size larger than the area is cut
  // to the area's length.
  std::memcpy(to.client, from.client, std::min<size_t>(from.client_size, QZSYS_OIC_CLIENT));
  return true;
}

}  // namespace qz::oic

namespace {

// Prints the pointer values without following them, so it can be called before any null check.
void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// Both forms of the time come from the same sum, so they agree: sec 1000 with usec 250000 gives
// 1000.25, and the calendar fields are derived from that value.
void get_time(const qzsys_oic &s, int time_i[7], double *time_d) {
  *time_d = s.sec + s.usec * 1e-6;
  qz_get_date(0, *time_d, time_i);
}

void put_time(qzsys_oic &s, double time_d) {
  // Times outside the 32-bit seconds are not representable in the record.
  int32_t sec = 0, usec = 0;
  // When the split fails, the record keeps its earlier time. The function returns nothing, so the
  // insert calls carry on with the other fields.
  if (!qz::split_seconds(time_d, &sec, &usec)) return;
  s.sec = sec;
  s.usec = usec;
}

// A position is reported only for nav_type 2; with another type both coordinates are 0.0, while
// speed and heading are still taken from the record. The factor 3.6 is the one between metres per
// second and kilometres per hour, so a ship_speed of 2.5 is returned as 9.0.
void get_nav(const qzsys_oic &s, double *lon, double *lat, double *speed, double *heading) {
  *lon = s.nav_type == 2 ? s.fish_x : 0.0;
  *lat = s.nav_type == 2 ? s.fish_y : 0.0;
  *speed = s.ship_speed * 3.6;
  *heading = s.fish_heading;
}

void put_nav(qzsys_oic &s, double lon, double lat, double speed, double heading) {
  // Negative longitudes are stored shifted by a full turn: -70.5 becomes 289.5. get_nav doesn't
  // shift back, so a value written as -70.5 is read as 289.5. The cast to float also rounds; near
  // 289.5 neighbouring floats lie about 0.00003 degrees apart.
  s.fish_x = static_cast<float>(lon < 0.0 ? lon + 360.0 : lon);
  s.fish_y = static_cast<float>(lat);
  // Without this mark get_nav would ignore the position just stored and return zeros.
  s.nav_type = 2;
  // Inverse of the factor in get_nav: 9.0 is stored as 2.5.
  s.ship_speed = static_cast<float>(speed / 3.6);
  s.fish_heading = static_cast<float>(heading);
}

// Gate for the survey fields. Records of another kind either make a call fail, as in the altitude
// and travel time functions, or are passed over, as in qzsys_oic_insert_nav.
bool survey(const qzsys_oic &s) {
  return s.kind == QZ_DATA_DATA;
}

// One array a loop (a char store in a shared loop may alias the floats and
// keeps them scalar); the AVX2 clone widens four floats an instruction.
__attribute__((target_clones("avx2", "default"))) void widen(double *__restrict to, const float *__restrict from,
                                                             int n) {
  // The __restrict qualifiers require that the two arrays don't overlap. A count of zero or less
  // copies nothing.
  for (int i = 0; i < n; i++) to[i] = from[i];
}

// Bodies of the slots qz_get_all calls every record; see untraced_apart.
[[gnu::always_inline]] inline int dimensions_slot(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                  int *nbath, int *namp, int *nss, int *error) {
  constexpr const char *kName = "qzsys_oic_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Sizes are given for survey records alone; a comment or other kind yields three zeros, so a
  // caller won't expect arrays from it.
  const auto &s = *static_cast<const qzsys_oic *>(store_ptr);
  *kind = s.kind;
  *nbath = survey(s) ? s.beams_bath : 0;
  *namp = survey(s) ? s.beams_amp : 0;
  *nss = survey(s) ? s.pixels_ss : 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

// What is filled depends on the kind. A survey record sets time, navigation, counts and arrays; a
// comment record sets only the text; another kind sets nothing beyond kind itself. Outputs that
// don't apply keep the caller's values, so kind has to be checked first. The caller's arrays must
// have room for the counts, as no size is passed in.
[[gnu::always_inline]] inline int extract_slot(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                               int time_i[7], double *time_d, double *navlon, double *navlat,
                                               double *speed, double *heading, int *nbath, int *namp, int *nss,
                                               char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                                               double *bathalongtrack, double *ss, double *ssacrosstrack,
                                               double *ssalongtrack, char *comment, int *error) {
  constexpr const char *kName = "qzsys_oic_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_oic *>(store_ptr);
  *kind = s.kind;
  if (survey(s)) {
    get_time(s, time_i, time_d);
    get_nav(s, navlon, navlat, speed, heading);
    // The beam widths go to the descriptor and not to an argument. They are fixed values, written
    // again for each survey record extracted.
    d.beamwidth_xtrack = 0.2;
    d.beamwidth_ltrack = 2.0;
    *nbath = std::clamp(s.beams_bath, 0, s.beams_bath_alloc);
    *namp = std::clamp(s.beams_amp, 0, s.beams_amp_alloc);
    *nss = std::clamp(s.pixels_ss, 0, s.pixels_ss_alloc);
    // An empty group may have null arrays behind it, so its copies are skipped.
    if (*nbath > 0) {
      std::memcpy(beamflag, s.beamflag, static_cast<size_t>(*nbath));
      widen(bath, s.bath, *nbath);
      widen(bathacrosstrack, s.bathacrosstrack, *nbath);
      widen(bathalongtrack, s.bathalongtrack, *nbath);
    }
    if (*namp > 0) widen(amp, s.amp, *namp);
    if (*nss > 0) {
      widen(ss, s.ss, *nss);
      widen(ssacrosstrack, s.ssacrosstrack, *nss);
      widen(ssalongtrack, s.ssalongtrack, *nss);
    }
  } else if (s.kind == QZ_DATA_COMMENT) {
    // The text in the client area may lack a NUL, so the search is bounded by the area's length.
    // The second bound leaves one byte in the caller's buffer for the terminator written below:
    // "abc" gives n = 3 and the NUL goes to comment[3].
    const size_t n = strnlen(s.client, std::min<size_t>(QZSYS_OIC_CLIENT, QZ_COMMENT_MAXLINE - 1));
    std::memcpy(comment, s.client, n);
    comment[n] = '\0';
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

// The kind is written before the check, so a caller can see which record caused the failure. Depth
// and altitude are left unchanged in that case.
[[gnu::always_inline]] inline int altitude_slot(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                double *transducer_depth, double *altitude, int *error) {
  constexpr const char *kName = "qzsys_oic_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_oic *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) {
    qz::fail_not_survey(s.kind, error);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *transducer_depth = s.fish_depth;
  *altitude = s.fish_altitude;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

}  // namespace

extern "C" {

int qzsys_oic_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_oic_alloc";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_oic), store_ptr, error);
  // The rest of the module depends on this clearing: null pointers tell free_ptr there is nothing
  // to free, and zero capacities clamp the counts to zero. The memory is touched only if the
  // allocation succeeded.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_oic));
  return qz::trace::finish(verbose, kName, status, error);
}
// Supplies the handler part of the function's try block, so it has to follow the closing brace
// directly, here and after the other entry points.
QZ_ENTRY_CATCH(error)

int qzsys_oic_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_oic_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  // Nothing to free is a success, so a store that was already released and set to null can be
  // passed again.
  if (store_ptr == nullptr || *store_ptr == nullptr) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  // The arrays go first, since the only pointers to them are inside the record freed next.
  bool ok = qz::oic::release(verbose, *static_cast<qzsys_oic *>(*store_ptr), error);
  // The record is freed even if an array failed to free, and that earlier failure still decides
  // the returned status.
  ok = QZ_FREED(verbose, store_ptr, error) == QZ_SUCCESS && ok;
  return qz::trace::finish(verbose, kName, ok ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_oic_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                         int *error) try {
  return qz::trace::untraced_apart<dimensions_slot>(verbose, sonarcore_ptr, store_ptr, kind, nbath, namp, nss, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_oic_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                      double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                      char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                      double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {
  return qz::trace::untraced_apart<extract_slot>(
      verbose, sonarcore_ptr, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, nbath, namp, nss,
      beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack, comment, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_oic_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int * /*time_i*/,
                     double time_d, double navlon, double navlat, double speed, double heading, int nbath, int namp,
                     int nss, const char *beamflag, const double *bath, const double *amp,
                     const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                     const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error) try {
  constexpr const char *kName = "qzsys_oic_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_oic *>(store_ptr);
  // Set for each kind. Kinds other than survey and comment store nothing else, and the call still
  // succeeds.
  s.kind = kind;
  int status = QZ_SUCCESS;
  if (kind == QZ_DATA_DATA) {
    put_time(s, time_d);
    put_nav(s, navlon, navlat, speed, heading);
    // Negative counts are treated as empty, so the growth calls and the later casts to size_t see
    // values of zero or more.
    nbath = std::max(nbath, 0);
    namp = std::max(namp, 0);
    nss = std::max(nss, 0);
    // All three groups must have room before a new count is stored or an element is written; the
    // counts may never run ahead of the arrays.
    if (!qz::oic::grow_beams(verbose, s, nbath, error) || !qz::oic::grow_amp(verbose, s, namp, error) ||
        !qz::oic::grow_ss(verbose, s, nss, error)) {
      // The old counts are cut to whatever capacity is left. If a group lost its arrays and its
      // capacity is 0, an old count of 120 becomes 0, and later readers don't index freed memory.
      s.beams_bath = std::min(s.beams_bath, s.beams_bath_alloc);
      s.beams_amp = std::min(s.beams_amp, s.beams_amp_alloc);
      s.pixels_ss = std::min(s.pixels_ss, s.pixels_ss_alloc);
      return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
    }
    s.beams_bath = nbath;
    s.beams_amp = namp;
    s.pixels_ss = nss;
    for (int i = 0; i < nbath; i++) {
      // Flags are stored unchanged as bytes, but the double values are rounded to float.
      // Extraction widens the rounded value, so 0.1 comes back as about 0.1000000015.
      s.beamflag[i] = static_cast<uint8_t>(beamflag[i]);
      s.bath[i] = static_cast<float>(bath[i]);
      s.bathacrosstrack[i] = static_cast<float>(bathacrosstrack[i]);
      s.bathalongtrack[i] = static_cast<float>(bathalongtrack[i]);
    }
    for (int i = 0; i < namp; i++) s.amp[i] = static_cast<float>(amp[i]);
    for (int i = 0; i < nss; i++) {
      s.ss[i] = static_cast<float>(ss[i]);
      s.ssacrosstrack[i] = static_cast<float>(ssacrosstrack[i]);
      s.ssalongtrack[i] = static_cast<float>(ssalongtrack[i]);
    }
  } else if (kind == QZ_DATA_COMMENT) {
    // Cut to 251 characters so the text and its NUL fit the client area.
    const size_t n = comment != nullptr ? strnlen(comment, QZSYS_OIC_CLIENT - 1) : 0;
    // Clearing the whole area supplies the terminator, because the copy below takes the n
    // characters without a NUL, and it removes the tail of a longer earlier comment. A null
    // comment has n = 0 and is stored as an empty text.
    std::memset(s.client, 0, sizeof(s.client));
    if (n > 0) std::memcpy(s.client, comment, n);
    s.type = QZSYS_OIC_COMMENT_TYPE;
    // The size includes the NUL: "abc" is stored as 4 and an empty comment as 1. The longest text,
    // 251 characters, gives 252, which still fits in eight bits. copy_record uses this size to
    // decide how many bytes to take.
    s.client_size = static_cast<uint8_t>(n + 1);
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_oic_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                          double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                          double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_oic_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_oic *>(store_ptr);
  *kind = s.kind;
  // Other kinds fail with only kind filled in; time, position and attitude keep the caller's
  // values.
  if (!survey(s)) {
    qz::fail_not_survey(s.kind, error);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  get_time(s, time_i, time_d);
  // Draft, roll and pitch below are the record's own values for the fish, while heave is returned
  // as a constant zero.
  get_nav(s, navlon, navlat, speed, heading);
  *draft = s.fish_depth;
  *roll = s.fish_roll;
  *pitch = s.fish_pitch;
  *heave = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_oic_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int * /*time_i*/, double time_d,
                         double navlon, double navlat, double speed, double heading, double draft, double roll,
                         double pitch, double /*heave*/, int *error) try {
  constexpr const char *kName = "qzsys_oic_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_oic *>(store_ptr);
  // A record of another kind is left as it is and the call still reports success, unlike
  // qzsys_oic_insert_altitude, which fails. The calendar time and heave arguments are ignored; the
  // time is taken from time_d alone.
  if (survey(s)) {
    put_time(s, time_d);
    put_nav(s, navlon, navlat, speed, heading);
    // Draft shares its field with the transducer depth of the altitude calls, so whichever of the
    // two inserts runs last determines what both extract functions return.
    s.fish_depth = static_cast<float>(draft);
    s.fish_roll = static_cast<float>(roll);
    s.fish_pitch = static_cast<float>(pitch);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_oic_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                               double *transducer_depth, double *altitude, int *error) try {
  return qz::trace::untraced_apart<altitude_slot>(verbose, sonarcore_ptr, store_ptr, kind, transducer_depth, altitude,
                                                  error);
}
QZ_ENTRY_CATCH(error)

int qzsys_oic_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                              double altitude, int *error) try {
  constexpr const char *kName = "qzsys_oic_insert_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_oic *>(store_ptr);
  // The kind is checked before anything is written, so a failed call leaves the record unchanged.
  if (!survey(s)) {
    qz::fail_not_survey(s.kind, error);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  s.fish_depth = static_cast<float>(transducer_depth);
  s.fish_altitude = static_cast<float>(altitude);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_oic_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                     double *angles, double *angles_forward, double *angles_null, double *heave,
                     double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_oic_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_oic *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) {
    qz::fail_not_survey(s.kind, error);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = std::clamp(s.beams_bath, 0, s.beams_bath_alloc);
  bool failed = false;
  // The count was clamped to the beam capacity, so a record without beam arrays runs no iterations
  // and its null pointers aren't read.
  for (int i = 0; i < *nbeams; i++) {
    ttimes[i] = s.tt[i];
    int e = QZ_ERROR_NONE;
    // Each beam combines its own angle with the one pitch value of the record. The local error
    // variable keeps a failed conversion from reaching the caller's error, and the loop goes on
    // with the remaining beams.
    if (qz_rollpitch_to_takeoff(verbose, s.fish_pitch, s.angle[i], &angles[i], &angles_forward[i], &e) != QZ_SUCCESS)
      failed = true;
    // These three outputs aren't taken from the record; they are filled with zeros so that the
    // caller gets defined values for each beam.
    angles_null[i] = 0.0;
    heave[i] = 0.0;
    alongtrack_offset[i] = 0.0;
  }
  // One warning covers the whole record however many beams failed. It is printed at any verbosity,
  // and the call still returns success.
  if (failed) std::fprintf(stderr, "WARNING: status is QZ_FAILURE\n");
  *draft = s.fish_depth;
  *ssv = s.sound_velocity;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_oic_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                      int *error) try {
  constexpr const char *kName = "qzsys_oic_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_oic *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) {
    qz::fail_not_survey(s.kind, error);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = std::clamp(s.beams_bath, 0, s.beams_bath_alloc);
  // The same value goes to each beam; the flags aren't consulted, so a flagged beam gets it too.
  for (int i = 0; i < *nbeams; i++) detects[i] = 2;  // phase detection
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_oic_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_oic_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *error = QZ_ERROR_NONE;
  // A missing record on either side is accepted as nothing to do. Copying a record onto itself
  // also has to stop here, because memcpy doesn't allow its source and destination to overlap.
  if (store_ptr == nullptr || copy_ptr == nullptr || store_ptr == copy_ptr)
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  auto &to = *static_cast<qzsys_oic *>(copy_ptr);
  if (!qz::oic::copy_record(verbose, *static_cast<const qzsys_oic *>(store_ptr), to, error)) {
    // A separate variable takes errors from the cleanup, so the caller still sees the reason the
    // copy failed.
    int e = QZ_ERROR_NONE;
    qz::oic::release(verbose, to, &e);
    // release frees the arrays but leaves the counts, so they are cleared here together with
    // num_chan. The destination remains allocated, with the copied header fields in place, and its
    // owner must still free it.
    to.beams_bath = to.beams_amp = to.pixels_ss = 0;
    to.num_chan = 0;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
