// System module of the SeaBeam 2000 store: the slots between the labelled
// record's fields (tenths, hundredths, 1e-7 degrees, one- or two-byte pixels)
// and the library's values.
#include "sonarcore/formats/seabeam/qzsys_sb2000.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// The store has no beam width of its own, so extract puts this one value into both width fields of
// the descriptor.
constexpr double kBeamWidth = 2.0;
// The reading and writing factors are rounded separately and are not exact inverses: a speed of 10
// is stored as 5400 and reads back as 9.99.
constexpr double kSpeedToKmh = 0.00185;
constexpr double kKmhToSpeed = 540.0;
// The store marks a flagged depth by its sign and has no room for the reason, so a negative depth
// reads back as a manual flag, whatever flag it was inserted with.
constexpr char kFlagManual = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);

// Reinterprets the caller's opaque pointer without a check; it must point to a qzsys_sb2000, such
// as a block from qzsys_sb2000_alloc.
qzsys_sb2000 &store(void *p) {
  return *static_cast<qzsys_sb2000 *>(p);
}

// Bounds the loops that read beams. The stored count is not trusted as an index limit: -3 gives 0
// and 500 gives 121, the length of bath and across_track.
int beams_of(const qzsys_sb2000 &s) {
  return std::clamp<int>(s.beams_bath, 0, QZSYS_SB2000_BEAMS);
}

// Same bound for the pixels. The limit of 2000 holds for both pixel layouts, since the one-byte
// form fills just the first half of ss.
int pixels_of(const qzsys_sb2000 &s) {
  return std::clamp<int>(s.pixels_ss, 0, QZSYS_SB2000_PIXELS);
}

// Truncation toward zero of a caller's value; NaN gives 0. The store keeps
// the low bits its field has room for.
int64_t trunc64(double v) {
  // The comparison fails just for NaN, which has to leave here: clamp would hand it through, and
  // converting NaN to an integer is undefined.
  if (!(v == v)) return 0;
  // The limits lie inside the int64_t range of about 9.22e18, so infinities convert too. Callers
  // then narrow the result: 70000 cast to int16_t ends as 4464.
  return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

// The ss array has two layouts. With type 'G' pixel 5 is byte 5 of the array; otherwise it is the
// 16-bit element 5. Insert writes by the same test, so sidescan_type must not change between
// writing and reading the pixels.
unsigned pixel(const qzsys_sb2000 &s, int i) {
  if (s.sidescan_type == 'G') return reinterpret_cast<const unsigned char *>(s.ss)[i];
  return s.ss[i];
}

// Turns the stored clock into both library forms: the calendar array first, then the seconds value
// computed from that array.
void time_of(int verbose, const qzsys_sb2000 &s, int time_i[7], double *time_d) {
  // Splits the hundredths: 4567 gives 45 whole seconds here, and the remaining 67 times 10000
  // gives 670000 microseconds in the last slot.
  const int seconds = s.sec / 100;
  const int time_j[5] = {s.year, s.day, s.min, seconds, (s.sec - 100 * seconds) * 10000};
  qz_get_itime(verbose, time_j, time_i);
  qz_get_time(verbose, time_i, time_d);
}

// Shared by extract and extract_nav, so both give the same scaled position: a stored lon of
// -750000000 gives -75 degrees, and a heading of 1234 gives 123.4.
void nav_of(const qzsys_sb2000 &s, double *lon, double *lat, double *speed, double *heading) {
  *lon = s.lon * 1.0e-7;
  *lat = s.lat * 1.0e-7;
  *heading = s.heading * 0.1;
  *speed = s.speed * kSpeedToKmh;
}

// The reverse of time_of and nav_of, used by insert and insert_nav. The scaled values are cut
// toward zero rather than rounded.
void store_nav(int verbose, qzsys_sb2000 &s, const int time_i[7], double lon, double lat, double speed,
               double heading) {
  int time_j[5] = {0, 0, 0, 0, 0};
  qz_get_jtime(verbose, time_i, time_j);
  s.year = static_cast<int16_t>(time_j[0]);
  s.day = static_cast<int16_t>(time_j[1]);
  s.min = static_cast<int16_t>(time_j[2]);
  // Joins seconds and microseconds into hundredths: 45 s and 678901 us give 4500 + 67 = 4567; the
  // rest below a hundredth is lost.
  s.sec = static_cast<int16_t>(100 * time_j[3] + time_j[4] / 10000);
  // Together the two steps bring a longitude from -180 to 540 into the range above -180 up to 180:
  // 200 goes to -160, and -75 goes to 285 and back to -75. The range matters for the scaling
  // below, because 285 times 1e7 would not fit int32_t.
  if (lon < 180.0) lon += 360.0;
  if (lon > 180.0) lon -= 360.0;
  s.lon = static_cast<int32_t>(trunc64(lon * 1.0e7));
  s.lat = static_cast<int32_t>(trunc64(lat * 1.0e7));
  s.heading = static_cast<int16_t>(trunc64(heading * 10.0));
  s.speed = static_cast<int16_t>(trunc64(speed * kKmhToSpeed));
}

// Common start of the entries that take a store; alloc and deall trace the call without it because
// they receive a pointer to the store pointer.
void trace_in(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz::trace::value(verbose, "store_ptr", store_ptr);
}

// Gate of the entries that make sense for a survey record alone. The kind is reported even on
// refusal, and the failure is traced here, so a caller returns QZ_FAILURE at once without calling
// finish a second time.
bool holds_survey(int verbose, const char *name, const qzsys_sb2000 &s, int *kind, int *error) {
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) return true;
  *error = qz::not_survey_error(s.kind);
  qz::trace::finish(verbose, name, QZ_FAILURE, error);
  return false;
}

// Index of the beam with the smallest absolute across-track distance among the positive depths
// (good) or the negative, flagged ones; -1 if there is none. Zero depths are null beams and match
// neither choice.
int nearest(const qzsys_sb2000 &s, int n, bool good) {
  // Above any int16_t distance, so the first matching beam is taken whatever its position.
  double best = 99999999.9;
  int found = -1;
  for (int i = 0; i < n; i++) {
    if (good ? s.bath[i] <= 0 : s.bath[i] >= 0) continue;
    const double d = std::fabs(static_cast<double>(s.across_track[i]));
    // Strictly less, so of two beams equally far out, such as -20 and 20, the one with the lower
    // index wins.
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

}  // namespace

extern "C" {

// Gives the caller a block of sizeof(qzsys_sb2000) through store_ptr; it is to be released with
// qzsys_sb2000_deall. The allocator's status is returned as it is.
int qzsys_sb2000_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_sb2000_alloc";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_sb2000), store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
// Supplies the handler of the function-level try above, which lets these C-linkage entries deal
// with a C++ exception at their own boundary. Parameters such as error are visible in such a
// handler, locals such as kName are not.
QZ_ENTRY_CATCH(error)

int qzsys_sb2000_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  // Takes the address of the caller's pointer, as the freeing macro does, and passes its status
  // on.
  constexpr const char *kName = "qzsys_sb2000_deall";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2000_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                            int *nss, int *error) try {
  constexpr const char *kName = "qzsys_sb2000_dimensions";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2000 &s = store(store_ptr);
  *kind = s.kind;
  // A comment or other record may still carry beam and pixel counts from an earlier ping, so
  // counts are reported for survey data alone. The format has no amplitudes, hence the constant 0.
  const bool survey = s.kind == QZ_DATA_DATA;
  *nbath = survey ? beams_of(s) : 0;
  *namp = 0;
  *nss = survey ? pixels_of(s) : 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2000_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                         double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                         int *nss, char *beamflag, double *bath, double * /*amp*/, double *bathacrosstrack,
                         double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment,
                         int *error) try {
  constexpr const char *kName = "qzsys_sb2000_extract";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const qzsys_sb2000 &s = store(store_ptr);
  *kind = s.kind;
  // What gets written depends on the kind: a survey record fills time, navigation, counts and
  // arrays, a comment record fills just the text, and for other kinds nothing but the kind is set.
  if (s.kind == QZ_DATA_DATA) {
    time_of(verbose, s, time_i, time_d);
    nav_of(s, navlon, navlat, speed, heading);
    d.beamwidth_xtrack = kBeamWidth;
    d.beamwidth_ltrack = kBeamWidth;
    const int n = beams_of(s);
    const int p = pixels_of(s);
    *nbath = n;
    *namp = 0;
    *nss = p;
    for (int i = 0; i < n; i++) {
      const int16_t depth = s.bath[i];
      // Sign and zero carry the flag: 1500 is an unflagged beam, 0 a null beam and -1500 a flagged
      // one, whose depth is returned as 1500 by the next statement.
      beamflag[i] = depth > 0 ? QZ_FLAG_NONE : depth == 0 ? QZ_FLAG_NULL : kFlagManual;
      bath[i] = depth < 0 ? -static_cast<double>(depth) : depth;
      bathacrosstrack[i] = s.across_track[i];
      bathalongtrack[i] = 0.0;
    }
    for (int i = 0; i < p; i++) {
      const unsigned raw = pixel(s, i);
      // A raw 0 means no data and becomes the library's null value, so a true intensity of 0
      // cannot be told from a missing pixel.
      ss[i] = raw > 0 ? static_cast<double>(raw) : QZSYS_SB2000_SS_NULL;
      // Positions count from pixel p / 2: with 1000 pixels and a pixel_size of 5, pixel 0 lies at
      // -2500, pixel 500 at 0 and pixel 999 at 2495.
      ssacrosstrack[i] = static_cast<double>((i - p / 2) * s.pixel_size);
      ssalongtrack[i] = 0.0;
    }
  } else if (s.kind == QZ_DATA_COMMENT) {
    // The search stops one short of the array, so text without a NUL is still cut at 249
    // characters; the caller's buffer needs 250 bytes.
    const size_t len = strnlen(s.comment, QZSYS_SB2000_COMMENT_LENGTH - 1);
    std::memcpy(comment, s.comment, len);
    comment[len] = '\0';
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2000_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                        double /*time_d*/, double navlon, double navlat, double speed, double heading, int nbath,
                        int /*namp*/, int nss, const char *beamflag, const double *bath, const double * /*amp*/,
                        const double *bathacrosstrack, const double * /*bathalongtrack*/, const double *ss,
                        const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/, const char *comment,
                        int *error) try {
  constexpr const char *kName = "qzsys_sb2000_insert";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  qzsys_sb2000 &s = store(store_ptr);
  // Set before the branches and for any kind. A kind that is neither comment nor survey changes
  // nothing else in the store.
  s.kind = kind;
  if (kind == QZ_DATA_COMMENT) {
    // The store keeps 249 characters and the NUL.
    const size_t len = comment != nullptr ? strnlen(comment, QZSYS_SB2000_COMMENT_LENGTH - 1) : 0;
    // The header fields must describe the text: no sensor type, data type "TR", no sensor block,
    // and a body size that counts the NUL, so "abc" gives a data_size of 4.
    s.sensor_type[0] = s.sensor_type[1] = '\0';
    s.data_type[0] = 'T';
    s.data_type[1] = 'R';
    s.sensor_size = 0;
    s.data_size = static_cast<uint16_t>(len + 1);
    std::memcpy(s.comment, comment, len);
    // Clears the tail as well, so no text of a longer earlier comment remains behind the new one.
    std::memset(s.comment + len, 0, QZSYS_SB2000_COMMENT_LENGTH - len);
  } else if (kind == QZ_DATA_DATA) {
    store_nav(verbose, s, time_i, navlon, navlat, speed, heading);
    // At most what the store holds; more would be written past its arrays.
    const int n = std::clamp(nbath, 0, QZSYS_SB2000_BEAMS);
    s.beams_bath = static_cast<int16_t>(n);
    for (int j = 0; j < n; j++) {
      const auto flag = static_cast<unsigned char>(beamflag[j]);
      int16_t depth = 0, across = 0;
      // The null value is compared as a whole before the flag bit is tested; a null beam loses its
      // depth and distance and is stored as 0 and 0.
      if (flag == QZ_FLAG_NULL) {
        depth = across = 0;
      } else if (flag & QZ_FLAG_FLAG) {
        // Flagging is stored as negation: a flagged bath of 1500.7 becomes -1500.
        depth = static_cast<int16_t>(trunc64(-bath[j]));
        across = static_cast<int16_t>(trunc64(bathacrosstrack[j]));
        // A flagged beam whose bath was negative would end up positive and read back as unflagged,
        // so it is turned into a null beam.
        if (depth > 0) depth = across = 0;
      } else {
        depth = static_cast<int16_t>(trunc64(bath[j]));
        across = static_cast<int16_t>(trunc64(bathacrosstrack[j]));
      }
      s.bath[j] = depth;
      s.across_track[j] = across;
    }
    const int p = std::clamp(nss, 0, QZSYS_SB2000_PIXELS);
    s.pixels_ss = static_cast<int16_t>(p);
    auto *bytes = reinterpret_cast<unsigned char *>(s.ss);
    for (int j = 0; j < p; j++) {
      // The library's null, and anything below it, becomes raw 0, which extract maps back to null.
      // Fractions are cut, so 0.6 also ends as 0.
      const int64_t v = ss[j] > QZSYS_SB2000_SS_NULL ? trunc64(ss[j]) : 0;
      // The layout comes from the sidescan_type already in the store; insert does not set it, so
      // it has to be in place before pixels are inserted.
      if (s.sidescan_type == 'G')
        bytes[j] = static_cast<unsigned char>(v);
      else
        s.ss[j] = static_cast<uint16_t>(v);
    }
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2000_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                             double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                             double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_sb2000_extract_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2000 &s = store(store_ptr);
  // On refusal just kind and error have been written; the time and navigation outputs keep the
  // caller's values.
  if (!holds_survey(verbose, kName, s, kind, error)) return QZ_FAILURE;
  time_of(verbose, s, time_i, time_d);
  nav_of(s, navlon, navlat, speed, heading);
  *draft = 0.0;
  *roll = s.roll * 0.01;
  *pitch = s.pitch * 0.01;
  *heave = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2000_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double /*time_d*/,
                            double navlon, double navlat, double speed, double heading, double /*draft*/, double roll,
                            double pitch, double /*heave*/, int *error) try {
  constexpr const char *kName = "qzsys_sb2000_insert_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  qzsys_sb2000 &s = store(store_ptr);
  // Unlike extract_nav, a record of another kind is not an error here: the store stays as it was
  // and the call succeeds. Draft and heave have no field in this store and are dropped.
  if (s.kind == QZ_DATA_DATA) {
    store_nav(verbose, s, time_i, navlon, navlat, speed, heading);
    // Hundredths of a degree, cut toward zero: 1.239 is stored as 123 and reads back as 1.23.
    s.roll = static_cast<int16_t>(trunc64(roll * 100.0));
    s.pitch = static_cast<int16_t>(trunc64(pitch * 100.0));
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2000_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                  double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_sb2000_extract_altitude";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2000 &s = store(store_ptr);
  if (!holds_survey(verbose, kName, s, kind, error)) return QZ_FAILURE;
  // The altitude comes from the first choice that succeeds: the centre beam (index 60 of 121), the
  // nearest unflagged beam, the nearest flagged beam with its sign removed, or else 0.
  const int n = beams_of(s);
  *transducer_depth = 0.0;
  // Without beams there is no centre beam to test.
  if (n > 0 && s.bath[n / 2] > 0) {
    *altitude = s.bath[n / 2];
  } else if (const int good = nearest(s, n, true); good >= 0) {
    *altitude = s.bath[good];
  } else if (const int flagged = nearest(s, n, false); flagged >= 0) {
    *altitude = -static_cast<double>(s.bath[flagged]);
  } else {
    *altitude = 0.0;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2000_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                        double *angles, double *angles_forward, double *angles_null, double *heave,
                        double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_sb2000_ttimes";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2000 &s = store(store_ptr);
  if (!holds_survey(verbose, kName, s, kind, error)) return QZ_FAILURE;
  // The store keeps no travel times or angles, so the per-beam arrays are filled with zeros up to
  // this count and surface_vel is the one stored value handed out.
  const int n = beams_of(s);
  *nbeams = n;
  for (int i = 0; i < n; i++)
    ttimes[i] = angles[i] = angles_forward[i] = angles_null[i] = heave[i] = alongtrack_offset[i] = 0.0;
  *draft = 0.0;
  *ssv = s.surface_vel;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2000_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                         int *error) try {
  constexpr const char *kName = "qzsys_sb2000_detects";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2000 &s = store(store_ptr);
  if (!holds_survey(verbose, kName, s, kind, error)) return QZ_FAILURE;
  const int n = beams_of(s);
  *nbeams = n;
  // The store records no detection method per beam, so the beams all report 0.
  std::fill(detects, detects + n, 0);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2000_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_sb2000_copy";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  // memcpy must not be given overlapping blocks, so copying a store onto itself is skipped. The
  // struct holds no pointers, which makes the byte copy a full, independent one.
  if (copy_ptr != store_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_sb2000));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
