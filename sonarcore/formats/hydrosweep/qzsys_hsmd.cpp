// System module of the Hydrosweep MD store (formats 101 and 102): one-sided
// pings laid into the two-sided swath of the library's ping view.
#include "sonarcore/formats/hydrosweep/qzsys_hsmd.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/hydrosweep/hsds_internal.hpp"
#include "sonarcore/io/qz_template_clones.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// The side and swath sizes must agree: the loops in swath_out cover the swath exactly only when a
// swath holds twice the side count less one, for beams and for pixels alike, because both sides
// share the centre entry.
constexpr int kBeams = QZSYS_HSMD_BEAMS;
constexpr int kPixels = QZSYS_HSMD_PIXELS;
constexpr int kSwathBeams = QZSYS_HSMD_SWATH_BEAMS;
constexpr int kSwathPixels = QZSYS_HSMD_SWATH_PIXELS;
// Swath index of the nadir beam, which is side beam 0 on either side. If a side had 4 beams, the
// centre would be index 3 in a swath of 7.
constexpr int kCenterBeam = kBeams - 1;
constexpr int kCenterPixel = kPixels - 1;
constexpr double kBeamWidth = 1.7;      // degrees
constexpr double kAnglesNull = 40.0;    // degrees, every beam
constexpr double kFineUnit = 1.5e-5;    // s per travel-time count when skals is 0
constexpr double kCoarseUnit = 1.5e-4;  // otherwise

void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// Only -1 means port. Any other value reads as starboard, including the 0 of a freshly cleared
// store.
bool port(const qzsys_hsmd &s) {
  return s.Port == -1;
}

// Swath beam of side beam k and swath pixel of side pixel m.
int swath_beam(bool port_side, int k) {
  // Side beams count outward from nadir while swath beams run from outer port to outer starboard,
  // so port is mirrored. With a centre index of 3, side beam 2 lands on swath beam 1 for port and
  // 5 for starboard.
  return port_side ? kCenterBeam - k : kCenterBeam + k;
}
int swath_pixel(bool port_side, int m) {
  return port_side ? kCenterPixel - m : kCenterPixel + m;
}

// Builds the seven-part time array and derives the epoch time from it, so both outputs describe
// the same instant. Used by extract and extract_nav.
void ping_time(const qzsys_hsmd &s, int time_i[7], double *time_d) {
  time_i[0] = s.year;
  time_i[1] = s.month;
  time_i[2] = s.day;
  time_i[3] = s.hour;
  time_i[4] = s.minute;
  time_i[5] = s.second;
  // The last element is in microseconds, so a stored 250 ms becomes 250000.
  time_i[6] = s.millisecond * 1000;
  qz_get_time(0, time_i, time_d);
}

// Gate for everything that touches beams or pixels; other record kinds have no swath to report.
bool survey(const qzsys_hsmd &s) {
  return s.kind == QZ_DATA_DATA;
}

// Depth of the beam nearest nadir among those whose depth has the given sign.
double nearest_nadir(const qzsys_hsmd &s, bool good) {
  // The start value only has to exceed any real across-track distance. If no beam has the wanted
  // sign, the result stays 0.0, which the caller takes as nothing found.
  double best = 99999999.9;
  double depth = 0.0;
  for (int k = 0; k < kBeams; k++) {
    const double d = s.depth[k];
    // The negated tests also skip a NaN depth, which a plain comparison for the opposite sign
    // would let through.
    if (good ? !(d > 0.0) : !(d < 0.0)) continue;
    // Distances are compared by magnitude, so the result does not depend on the side's sign
    // convention. On a tie the lower beam index wins.
    if (std::fabs(s.distance[k]) < best) {
      best = std::fabs(s.distance[k]);
      // Negative depths mark flagged beams, so the sign is removed and the result is a positive
      // depth in both modes.
      depth = good ? d : -d;
    }
  }
  return depth;
}

// Lays one side into the swath, writing every entry once: the side's beams
// and pixels, the other side's empty ones. One loop per array, so each
// vectorises (the char flags would otherwise alias the doubles).
template <bool Port>
QZ_TEMPLATE_CLONES_AVX2 void swath_out(const double *__restrict depth, const double *__restrict distance,
                                       const unsigned char *__restrict ampl, double spacing, char *__restrict beamflag,
                                       double *__restrict bath, double *__restrict bathacrosstrack,
                                       double *__restrict bathalongtrack, double *__restrict ss,
                                       double *__restrict ssacrosstrack, double *__restrict ssalongtrack) {
  // Port runs from the outer beam to the centre, starboard from the centre out.
  constexpr int b0 = Port ? 0 : kCenterBeam;
  constexpr int e0 = Port ? kBeams : 0;  // the other side's beams
  constexpr int p0 = Port ? 0 : kCenterPixel;
  constexpr int q0 = Port ? kPixels : 0;
  // Inverse of swath_beam: turns a swath index back into the side beam to read. Walking the output
  // in ascending order keeps the writes contiguous, with only the port reads running backwards.
  const auto beam = [](int i) { return Port ? kCenterBeam - i : i - kCenterBeam; };
  const auto pixel = [](int j) { return Port ? kCenterPixel - j : j - kCenterPixel; };
  for (int i = b0; i < b0 + kBeams; i++) {
    const double d = depth[beam(i)];
    // The sign of the stored depth carries the flag: positive is good, negative is flagged as
    // manual, and zero or NaN is null. A depth of -3200 therefore comes out as 3200 with the flag
    // set, the magnitude being written by the next loop.
    beamflag[i] = d > 0.0 ? QZ_FLAG_NONE : d < 0.0 ? static_cast<char>(QZ_FLAG_FLAG | QZ_FLAG_MANUAL) : QZ_FLAG_NULL;
  }
  for (int i = b0; i < b0 + kBeams; i++) bath[i] = std::fabs(depth[beam(i)]);
  for (int i = b0; i < b0 + kBeams; i++) bathacrosstrack[i] = distance[beam(i)];
  // The silent side is marked null as well as zeroed, so its zero depths are not read as
  // soundings.
  std::memset(beamflag + e0, QZ_FLAG_NULL, kSwathBeams - kBeams);
  for (int i = e0; i < e0 + kSwathBeams - kBeams; i++) bath[i] = bathacrosstrack[i] = 0.0;
  for (int i = 0; i < kSwathBeams; i++) bathalongtrack[i] = 0.0;
  for (int j = p0; j < p0 + kPixels; j++) ss[j] = ampl[pixel(j)];
  for (int j = p0; j < p0 + kPixels; j++) {
    const int m = pixel(j);
    // Across-track distance is negative to port and positive to starboard. With a spacing of 5.0,
    // pixel 3 lies at -15.0 or 15.0, and pixel 0 at 0.0 on either side.
    ssacrosstrack[j] = Port ? -m * spacing : m * spacing;
  }
  for (int j = q0; j < q0 + kSwathPixels - kPixels; j++) ss[j] = ssacrosstrack[j] = 0.0;
  for (int j = 0; j < kSwathPixels; j++) ssalongtrack[j] = 0.0;
}

}  // namespace

extern "C" {

int qzsys_hsmd_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hsmd_alloc";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_hsmd), store_ptr, error);
  // Cleared: no record leaves a field it does not carry undefined.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_hsmd));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsmd_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hsmd_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  // A null handle or an already empty store is not an error; there is nothing to free and the call
  // reports success.
  if (store_ptr != nullptr && *store_ptr != nullptr) status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsmd_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                          int *nss, int *error) try {
  constexpr const char *kName = "qzsys_hsmd_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // The sizes depend on the kind of the record now in the store, so they hold only until the next
  // record is put there. Survey pings report the full two-sided swath although only one side has
  // data.
  const auto &s = *static_cast<const qzsys_hsmd *>(store_ptr);
  *kind = s.kind;
  // No amplitude beams: the formats' amplitude maximum is 0.
  *nbath = survey(s) ? kSwathBeams : 0;
  *namp = 0;
  *nss = survey(s) ? kSwathPixels : 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsmd_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                       double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                       int *nss, char *beamflag, double *bath, double * /*amp*/, double *bathacrosstrack,
                       double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment,
                       int *error) try {
  constexpr const char *kName = "qzsys_hsmd_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hsmd *>(store_ptr);
  *kind = s.kind;
  // A comment record fills only the kind and the comment text. Navigation, counts and arrays keep
  // whatever the caller had in them, and kinds other than comment and survey set the kind alone.
  if (s.kind == QZ_DATA_COMMENT) {
    // A full comment has no terminator in the store.
    qz::hsds::copy_text(comment, QZSYS_HSMD_COMMENT_LENGTH + 1, s.comment, QZSYS_HSMD_COMMENT_LENGTH);
  } else if (survey(s)) {
    ping_time(s, time_i, time_d);
    *navlon = s.lon;
    *navlat = s.lat;
    *heading = s.heading_tx;
    *speed = s.speed;
    // The beam widths belong to the descriptor and not to the ping, so they are refreshed on each
    // survey extract. A null descriptor is accepted and skipped.
    if (auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr); d != nullptr) {
      d->beamwidth_xtrack = kBeamWidth;
      d->beamwidth_ltrack = kBeamWidth;
    }
    *nbath = kSwathBeams;
    *namp = 0;
    *nss = kSwathPixels;
    // Dividing by the last pixel index, not the pixel count, puts the outermost pixel exactly at
    // ss_range. Insert relies on this when it recovers the range from that pixel.
    const double spacing = s.ss_range / kCenterPixel;
    if (port(s))
      swath_out<true>(s.depth, s.distance, s.ampl, spacing, beamflag, bath, bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack);
    else
      swath_out<false>(s.depth, s.distance, s.ampl, spacing, beamflag, bath, bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack);
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", *kind);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsmd_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                      double /*time_d*/, double navlon, double navlat, double /*speed*/, double heading, int nbath,
                      int /*namp*/, int nss, const char *beamflag, const double *bath, const double * /*amp*/,
                      const double *bathacrosstrack, const double * /*bathalongtrack*/, const double *ss,
                      const double *ssacrosstrack, const double * /*ssalongtrack*/, const char *comment,
                      int *error) try {
  constexpr const char *kName = "qzsys_hsmd_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Writes into the existing record rather than building a new one. Travel times, angles and
  // attitude are not set here and keep their stored values.
  auto &s = *static_cast<qzsys_hsmd *>(store_ptr);
  s.kind = kind;
  if (kind == QZ_DATA_COMMENT) {
    // Clearing first removes the tail of a longer earlier comment. The copy is bounded by the
    // field, so a text that fills it is stored without a terminator, as extract expects.
    std::memset(s.comment, 0, sizeof(s.comment));
    if (comment != nullptr) std::memcpy(s.comment, comment, strnlen(comment, sizeof(s.comment)));
  } else if (kind == QZ_DATA_DATA) {
    s.year = time_i[0];
    s.month = time_i[1];
    s.day = time_i[2];
    s.hour = time_i[3];
    s.minute = time_i[4];
    s.second = time_i[5];
    // Longitudes are stored without negative values: -30.0 becomes 330.0.
    s.lon = navlon < 0.0 ? navlon + 360.0 : navlon;
    s.lat = navlat;
    s.heading_tx = heading;
    // Beams and pixels beyond the caller's counts are taken as empty.
    const int nb = bath != nullptr && beamflag != nullptr && bathacrosstrack != nullptr ? std::min(nbath, kSwathBeams) : 0;
    // Sidescan needs both of its arrays, otherwise its count is 0 and the pixels are stored as
    // empty. The upper bound keeps a larger caller count from reaching past the swath.
    const int np = ss != nullptr && ssacrosstrack != nullptr ? std::min(nss, kSwathPixels) : 0;
    // The side is inferred from the data: the scan starts at the outer port beam and stops at the
    // first non-zero depth. A depth anywhere to port of centre therefore makes the whole ping
    // port.
    int first = -1;
    for (int i = 0; i < nb && first < 0; i++)
      if (bath[i] != 0.0) first = i;
    // When only the centre beam, or beams beyond it, hold depths, the first hit is not below the
    // centre and the ping becomes starboard. The choice selects which half is stored; values on
    // the other half are dropped.
    const bool p = first < kCenterBeam;  // none found counts as port
    s.Port = p ? -1 : 1;
    for (int k = 0; k < kBeams; k++) {
      const int i = swath_beam(p, k);
      // Starboard beams have the highest swath indices, so they are the first to fall outside a
      // short caller count.
      if (i >= nb) {
        s.depth[k] = s.distance[k] = 0.0;
        continue;
      }
      // The unsigned cast stops a flag byte with its top bit set from being sign-extended before
      // it is tested.
      const auto f = static_cast<unsigned char>(beamflag[i]);
      // Encodes the flag in the sign, the reverse of swath_out. A null beam loses its depth, and a
      // flagged 3200 is stored as -3200. The kind of flag is not kept, so any flagged beam reads
      // back as manual.
      s.depth[k] = f == QZ_FLAG_NULL ? 0.0 : (f & QZ_FLAG_FLAG) != 0 ? -bath[i] : bath[i];
      s.distance[k] = bathacrosstrack[i];
    }
    // The outermost pixel sits at opposite ends of the swath for the two sides. Its absolute
    // distance is the range, or 0 when the caller's pixels do not reach it.
    const int outer = p ? 0 : kSwathPixels - 1;
    s.ss_range = outer < np ? std::fabs(ssacrosstrack[outer]) : 0.0;
    for (int m = 0; m < kPixels; m++) {
      const int j = swath_pixel(p, m);
      const double v = j < np ? ss[j] : 0.0;
      // Clamped before the cast because converting an out-of-range double to a byte is undefined.
      // Fractions are dropped: 17.9 is stored as 17, 300.0 as 255, and negative or NaN values as
      // 0.
      s.ampl[m] = static_cast<unsigned char>(v > 0.0 ? (v < 255.0 ? v : 255.0) : 0.0);
    }
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsmd_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                      double *angles, double *angles_forward, double *angles_null, double *heave,
                      double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_hsmd_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hsmd *>(store_ptr);
  *kind = s.kind;
  // The kind is already reported at this point, but on failure the beam count and arrays are left
  // untouched.
  if (!survey(s)) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = kSwathBeams;
  for (int i = 0; i < kSwathBeams; i++) {
    // Every beam is set first, so the side without data holds zeros and the loop below needs to
    // write only its own side.
    ttimes[i] = angles[i] = angles_forward[i] = heave[i] = alongtrack_offset[i] = 0.0;
    angles_null[i] = kAnglesNull;
  }
  // skals selects the travel-time resolution for the whole ping. A count of 1000 is 0.015 s when
  // it is 0 and 0.15 s otherwise.
  const double unit = s.skals == 0 ? kFineUnit : kCoarseUnit;
  const bool p = port(s);
  for (int k = 0; k < kBeams; k++) {
    const int i = swath_beam(p, k);
    ttimes[i] = std::fabs(s.spfb[k] * unit);
    if (p) {
      // Port splits the stored signed angle into a magnitude and a direction: -35 gives 35 with a
      // forward angle of 0, and +35 gives 35 with 180, the opposite side.
      angles[i] = std::fabs(s.angle[k]);
      angles_forward[i] = s.angle[k] < 0.0 ? 0.0 : 180.0;
    } else {
      // Starboard keeps the sign as stored, and the forward angle remains at the 0 set above.
      angles[i] = s.angle[k];
    }
    heave[i] = s.heave;
  }
  *draft = 0.0;
  *ssv = s.ckeel;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsmd_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                       int *error) try {
  constexpr const char *kName = "qzsys_hsmd_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hsmd *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *nbeams = kSwathBeams;
  // Each swath beam gets the same value, the empty side included; neither depths nor flags are
  // consulted.
  for (int i = 0; i < kSwathBeams; i++) detects[i] = 1;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsmd_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_hsmd_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hsmd *>(store_ptr);
  *kind = s.kind;
  if (!survey(s)) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  // Altitude comes from the best beam available: nadir itself if good, then the good beam nearest
  // nadir, then the nearest flagged one. With depths of 0, -3100 and 3150 going outward, the good
  // 3150 wins over the closer flagged beam. With no depths at all the altitude is 0.
  double a = s.depth[0];
  if (!(a > 0.0)) a = nearest_nadir(s, true);
  if (!(a > 0.0)) a = nearest_nadir(s, false);
  *transducer_depth = 0.0;
  *altitude = a;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsmd_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                           double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                           double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_hsmd_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const auto &s = *static_cast<const qzsys_hsmd *>(store_ptr);
  *kind = s.kind;
  // Navigation can also be read from pure navigation records, which have a time and position but
  // no swath, so this test is wider than the one in the other extract calls.
  if (!survey(s) && s.kind != QZ_DATA_NAV) {
    *error = qz::not_survey_error(s.kind);
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  ping_time(s, time_i, time_d);
  *navlon = s.lon;
  *navlat = s.lat;
  *heading = s.heading_tx;
  *speed = s.speed;
  *draft = 0.0;
  *roll = s.roll_tx;
  *pitch = s.pitch_tx;
  *heave = s.heave;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsmd_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double /*time_d*/,
                          double navlon, double navlat, double speed, double heading, double /*draft*/, double roll,
                          double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_hsmd_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &s = *static_cast<qzsys_hsmd *>(store_ptr);
  if (survey(s)) {
    s.year = time_i[0];
    s.month = time_i[1];
    s.day = time_i[2];
    s.hour = time_i[3];
    s.minute = time_i[4];
    s.second = time_i[5];
    // Same longitude convention as insert, so a position reads back the same whichever of the two
    // calls stored it.
    s.lon = navlon < 0.0 ? navlon + 360.0 : navlon;
    s.lat = navlat;
    s.heading_tx = heading;
    // Speed and attitude are written here, while insert leaves them alone. The draft argument is
    // not stored, matching the constant 0 that extract_nav returns.
    s.speed = speed;
    s.roll_tx = roll;
    s.pitch_tx = pitch;
    s.heave = heave;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_hsmd_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_hsmd_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  // Copying a record onto itself is skipped because memcpy does not allow overlapping regions. The
  // byte copy, like the memset in alloc, requires the struct to remain plain data: a pointer
  // member would end up shared between both records.
  if (store_ptr != copy_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_hsmd));
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
