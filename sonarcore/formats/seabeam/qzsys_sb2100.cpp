// System module of the SeaBeam 2100 store: the slots between the store's
// fields (raw amplitudes before gain correction, quality letters, pixels
// placed by one pixel size) and the library's values.
#include "sonarcore/formats/seabeam/qzsys_sb2100.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Put into both width fields of the descriptor by extract for a survey record.
constexpr double kBeamWidth = 2.0;
// This factor and the next are reciprocals to about seven digits, so a speed survives insert and
// extract apart from float rounding.
constexpr double kSpeedToKmh = 0.18553167;
constexpr double kKmhToSpeed = 5.3899155;
// Longest text kept; the last byte of the array is reserved for the NUL.
constexpr int kCommentKept = QZSYS_SB2100_COMMENT_LENGTH - 1;

// Unchecked cast of the caller's opaque pointer, which must refer to a qzsys_sb2100.
qzsys_sb2100 &store(void *p) {
  return *static_cast<qzsys_sb2100 *>(p);
}

// Keeps loops inside the beam array whatever count the store carries: a negative count gives 0,
// one too large gives the array length.
int beams_of(const qzsys_sb2100 &s) {
  return std::clamp<int>(s.nbeams, 0, QZSYS_SB2100_BEAMS);
}

// Does the same for the pixel array.
int pixels_of(const qzsys_sb2100 &s) {
  return std::clamp<int>(s.npixels, 0, QZSYS_SB2100_PIXELS);
}

// Truncation toward zero of a caller's value; NaN gives 0.
int64_t trunc64(double v) {
  // True for NaN alone; it must not reach the conversion below, which is undefined for it.
  if (!(v == v)) return 0;
  // Values outside the int64_t range cannot be converted either, so they are pulled to limits just
  // inside it before the cast.
  return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

// Gain term in dB of the ping's settings. A pulse width that is not
// positive (unset) has no pulse term: its logarithm would make every
// amplitude infinite.
double gain_term(const qzsys_sb2100 &s) {
  // A width of 5 gives 0 dB and each factor of ten adds 10 dB, so 50 gives 10. With a ping_gain of
  // 40 and a trans_atten of 10 the whole term is 10 + 30 - 30 = 10.
  const double pulse = s.ping_pulse_width > 0 ? 10.0 * std::log10(s.ping_pulse_width / 5.0) : 0.0;
  return pulse + (s.ping_gain - s.trans_atten) - 30.0;
}

void time_of(int verbose, const qzsys_sb2100 &s, int time_i[7], double *time_d) {
  // The library's day-of-year form has one slot for minutes of the day, so 13:45 goes in as 825;
  // milliseconds are widened to microseconds.
  const int time_j[5] = {s.year, s.jday, s.hour * 60 + s.minute, s.sec, s.msec * 1000};
  qz_get_itime(verbose, time_j, time_i);
  qz_get_time(verbose, time_i, time_d);
}

// The reverse of time_of: 825 minutes of the day split into hour 13 and minute 45.
void store_time(int verbose, qzsys_sb2100 &s, const int time_i[7]) {
  int time_j[5] = {0, 0, 0, 0, 0};
  qz_get_jtime(verbose, time_i, time_j);
  s.year = static_cast<int16_t>(time_j[0]);
  s.jday = static_cast<int16_t>(time_j[1]);
  s.hour = static_cast<int16_t>(time_j[2] / 60);
  s.minute = static_cast<int16_t>(time_j[2] % 60);
  s.sec = static_cast<int16_t>(time_j[3]);
  // Microseconds are cut to whole milliseconds: 123456 is stored as 123 and reads back as 123000.
  s.msec = static_cast<int16_t>(trunc64(time_j[4] * 0.001));
}

// Position and heading are stored in library units, so speed alone is scaled. Longitude is
// returned as stored, which after an insert means that -75 comes back as 285.
void nav_of(const qzsys_sb2100 &s, double *lon, double *lat, double *speed, double *heading) {
  *lon = s.longitude;
  *lat = s.latitude;
  *heading = s.heading;
  *speed = s.speed * kSpeedToKmh;
}

// The beam flag of a quality letter; false for letters without one.
bool flag_of(char quality, char *flag) {
  // Counterpart of quality_of, which writes the same letters except for the newline: a beam read
  // with '\n' is written back as a blank.
  switch (quality) {
    case ' ':
    case '\n':
      *flag = QZ_FLAG_NONE;
      return true;
    case '0':
      *flag = QZ_FLAG_NULL;
      return true;
    case 'Q':
      *flag = static_cast<char>(QZ_FLAG_SONAR | QZ_FLAG_FLAG);
      return true;
    case 'E':
      *flag = QZ_FLAG_MANUAL | QZ_FLAG_FLAG;
      return true;
    case 'F':
      *flag = QZ_FLAG_FILTER | QZ_FLAG_FLAG;
      return true;
    default:
      return false;
  }
}

// Chooses the letter to store for a flag. A flag can carry several reasons but the store has one
// letter, so the order of the tests sets the precedence: manual, then filter, then sonar.
char quality_of(unsigned char flag, char quality) {
  // Tested first: without the flag bit the beam counts as good, whatever other bits are set.
  if ((flag & QZ_FLAG_FLAG) == 0) return ' ';
  if (flag == QZ_FLAG_NULL) return '0';
  if (flag & QZ_FLAG_MANUAL) return 'E';
  if (flag & QZ_FLAG_FILTER) return 'F';
  if (flag & QZ_FLAG_SONAR) return 'Q';
  // Flagged without a reason known here, so the beam keeps the letter it had.
  return quality;
}

void trace_in(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz::trace::value(verbose, "store_ptr", store_ptr);
}

// Gate for entries that need one kind of record: survey data for most of them, a velocity profile
// for extract_svp. It reports the kind either way and traces the failure itself, so the caller
// just returns QZ_FAILURE.
bool holds(int verbose, const char *name, const qzsys_sb2100 &s, int wanted, int *kind, int *error) {
  *kind = s.kind;
  if (s.kind == wanted) return true;
  *error = qz::not_survey_error(s.kind);
  qz::trace::finish(verbose, name, QZ_FAILURE, error);
  return false;
}

// The beam with positive (or negative) depth nearest the track; -1 if none.
int nearest(const qzsys_sb2100 &s, int n, bool positive) {
  double best = 99999999.9;
  int found = -1;
  for (int i = 0; i < n; i++) {
    const float depth = s.beams[i].depth;
    // Written as negated comparisons so that a NaN depth is skipped along with the zero depths and
    // those of the wrong sign.
    if (positive ? !(depth > 0.0f) : !(depth < 0.0f)) continue;
    const double d = std::fabs(static_cast<double>(s.beams[i].xtrack));
    // The strict comparison keeps the lower index when two beams are equally far from the track.
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

}  // namespace

extern "C" {

int qzsys_sb2100_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_alloc";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  // On failure the status goes straight to the caller and the block is not touched.
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_sb2100), store_ptr, error);
  // Cleared, so a store read before any record reports nothing stale.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_sb2100));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_deall";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                            int *nss, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_dimensions";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2100 &s = store(store_ptr);
  *kind = s.kind;
  // Counts left from an earlier ping are hidden when the record is of another kind. Amplitudes
  // come one per beam, so both counts are equal.
  const bool survey = s.kind == QZ_DATA_DATA;
  *nbath = *namp = survey ? beams_of(s) : 0;
  *nss = survey ? pixels_of(s) : 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                         double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                         int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                         double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment,
                         int *error) try {
  constexpr const char *kName = "qzsys_sb2100_extract";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2100 &s = store(store_ptr);
  *kind = s.kind;
  // The descriptor is needed for survey data alone. A comment record fills just the text, and
  // other kinds set nothing but the kind.
  if (s.kind == QZ_DATA_DATA) {
    auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
    time_of(verbose, s, time_i, time_d);
    nav_of(s, navlon, navlat, speed, heading);
    d.beamwidth_xtrack = kBeamWidth;
    d.beamwidth_ltrack = kBeamWidth;
    const int n = beams_of(s);
    const int p = pixels_of(s);
    *nbath = *namp = n;
    *nss = p;
    // Computed once per ping from the stored settings; it corrects the amplitudes as a difference
    // in dB and the pixels as a factor.
    const double g = gain_term(s);
    for (int i = 0; i < n; i++) {
      const qzsys_sb2100_beam &b = s.beams[i];
      char flag = 0;
      // A letter without a flag leaves the caller's beamflag entry as it was.
      if (flag_of(b.quality, &flag)) beamflag[i] = flag;
      bath[i] = b.depth;
      bathacrosstrack[i] = b.xtrack;
      bathalongtrack[i] = b.ltrack;
      // Raw amplitudes are quarter decibels before gain correction: raw 200 with a gain term of 10
      // gives 50 - 10 = 40.
      amp[i] = 0.25 * b.amp - g;
    }
    // Pixels are linear amplitudes, so the dB term becomes a factor over 20: a term of 20
    // multiplies them by 0.1.
    const double scale = std::pow(10.0, -g / 20.0);
    const int h = p / 2;
    for (int j = 0; j < p; j++) {
      const qzsys_sb2100_pixel &px = s.pixels[j];
      // Zero and negative amplitudes stand for missing pixels and become the null value without
      // scaling.
      ss[j] = px.amplitude > 0.0f ? px.amplitude * scale : QZSYS_SB2100_SS_NULL;
      // Across-track position follows from the index: with 2000 pixels and a pixel_size of 2,
      // pixel 1000 lies at 0 and pixel 1200 at 400.
      ssacrosstrack[j] = static_cast<float>(j - h) * s.pixel_size;
      ssalongtrack[j] = px.alongtrack;
    }
  } else if (s.kind == QZ_DATA_COMMENT) {
    // Bounded search, so text that fills the array without a NUL is cut to what leaves room for
    // one in the caller's buffer.
    const size_t len = strnlen(s.comment, kCommentKept);
    std::memcpy(comment, s.comment, len);
    comment[len] = '\0';
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                        double /*time_d*/, double navlon, double navlat, double speed, double heading, int nbath,
                        int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                        const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                        const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                        int *error) try {
  constexpr const char *kName = "qzsys_sb2100_insert";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  qzsys_sb2100 &s = store(store_ptr);
  // Set for any kind. For a velocity profile this is the step that has to come before insert_svp,
  // which writes only into a store already of that kind.
  s.kind = kind;
  if (kind == QZ_DATA_COMMENT) {
    // 1943 characters and the NUL at most.
    const size_t len = comment != nullptr ? strnlen(comment, kCommentKept) : 0;
    if (len > 0) std::memcpy(s.comment, comment, len);
    s.comment[len] = '\0';
  } else if (kind == QZ_DATA_DATA) {
    // Counts beyond the store's arrays are cut to them.
    const int n = std::clamp(nbath, 0, QZSYS_SB2100_BEAMS);
    // Amplitudes have their own count and may be fewer than the beams; beams beyond it keep their
    // old raw value.
    const int na = std::clamp(namp, 0, QZSYS_SB2100_BEAMS);
    const int p = std::clamp(nss, 0, QZSYS_SB2100_PIXELS);
    store_time(verbose, s, time_i);
    s.nbeams = n;
    s.npixels = p;
    // Stored longitudes do not go below 0 for input from -360 up: -75 becomes 285.
    s.longitude = navlon < 0.0 ? navlon + 360.0 : navlon;
    s.latitude = navlat;
    s.heading = static_cast<float>(heading);
    s.speed = static_cast<float>(speed * kKmhToSpeed);
    for (int i = 0; i < n; i++) {
      qzsys_sb2100_beam &b = s.beams[i];
      // The old letter is passed in because quality_of returns it for a flag without a known
      // reason.
      b.quality = quality_of(static_cast<unsigned char>(beamflag[i]), b.quality);
      b.depth = static_cast<float>(bath[i]);
      b.xtrack = static_cast<float>(bathacrosstrack[i]);
      b.ltrack = static_cast<float>(bathalongtrack[i]);
    }
    // Insert takes the gain settings from the store and does not change them, so they must be
    // those of this ping. Extract uses the same term, which makes the two conversions undo each
    // other.
    const double g = gain_term(s);
    // The reverse of extract: 4 * (10 + 40) = 200. The cut to whole quarter decibels can lose up
    // to just under 0.25 dB.
    for (int i = 0; i < na; i++) s.beams[i].amp = static_cast<int16_t>(trunc64(4.0 * (g + amp[i])));
    // The exponent has the opposite sign to the one in extract, so the two factors cancel.
    const double scale = std::pow(10.0, g / 20.0);
    // Read before the loop, so a size found in the loop does not change the test. The negated
    // comparison also treats NaN as unknown. A size already positive is kept, and ssacrosstrack is
    // then ignored.
    const bool size_unknown = !(s.pixel_size > 0.0f);
    bool size_found = false;
    for (int j = 0; j < p; j++) {
      qzsys_sb2100_pixel &px = s.pixels[j];
      px.amplitude = ss[j] > QZSYS_SB2100_SS_NULL ? static_cast<float>(ss[j] * scale) : 0.0f;
      px.alongtrack = static_cast<float>(ssalongtrack[j]);
      // A positive pixel at or left of the centre would give an infinite or
      // negative size: only pixels right of it can set one.
      const int offset = j - p / 2;
      if (size_unknown && !size_found && ssacrosstrack[j] > 0.0 && offset > 0) {
        // The first suitable pixel sets the size for the ping: with 2000 pixels, pixel 1200 at 400
        // gives 400 / 200 = 2.
        s.pixel_size = static_cast<float>(ssacrosstrack[j] / offset);
        size_found = true;
      }
    }
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                             double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                             double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_extract_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2100 &s = store(store_ptr);
  // A refusal leaves the navigation outputs as the caller had them.
  if (!holds(verbose, kName, s, QZ_DATA_DATA, kind, error)) return QZ_FAILURE;
  time_of(verbose, s, time_i, time_d);
  nav_of(s, navlon, navlat, speed, heading);
  *draft = s.ship_draft;
  *roll = s.roll;
  *pitch = s.pitch;
  *heave = -s.heave;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double /*time_d*/,
                            double navlon, double navlat, double speed, double heading, double draft, double roll,
                            double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_insert_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  qzsys_sb2100 &s = store(store_ptr);
  // For other kinds the store is left alone and the call still succeeds, whereas extract_nav fails
  // for them.
  if (s.kind == QZ_DATA_DATA) {
    store_time(verbose, s, time_i);
    s.heading = static_cast<float>(heading);
    s.ship_draft = static_cast<float>(draft);
    s.speed = static_cast<float>(speed * kKmhToSpeed);
    s.roll = static_cast<float>(roll);
    s.longitude = navlon < 0.0 ? navlon + 360.0 : navlon;
    // The store's heave has the opposite sign to the library's; extract_nav and ttimes negate it
    // again, so a heave of 0.5 is stored as -0.5.
    s.heave = static_cast<float>(-heave);
    s.latitude = navlat;
    s.pitch = static_cast<float>(pitch);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                  double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_extract_altitude";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2100 &s = store(store_ptr);
  if (!holds(verbose, kName, s, QZ_DATA_DATA, kind, error)) return QZ_FAILURE;
  // Tries the centre beam, then the positive depth nearest the track, then the nearest negative
  // depth with its sign reversed; 0 remains when no beam has a usable depth.
  const int n = beams_of(s);
  *transducer_depth = 0.0;
  // Without beams there is no centre beam to test.
  if (n > 0 && s.beams[n / 2].depth > 0.0f) {
    *altitude = s.beams[n / 2].depth;
  } else if (const int good = nearest(s, n, true); good >= 0) {
    *altitude = s.beams[good].depth;
  } else if (const int other = nearest(s, n, false); other >= 0) {
    *altitude = -s.beams[other].depth;
  } else {
    *altitude = 0.0;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                             double *velocity, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_extract_svp";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2100 &s = store(store_ptr);
  // The one entry here that asks for a profile record; a survey record is refused.
  if (!holds(verbose, kName, s, QZ_DATA_VELOCITY_PROFILE, kind, error)) return QZ_FAILURE;
  // A count beyond the profile's 30 entries gives the 30.
  const int n = std::clamp<int>(s.num_svp, 0, QZSYS_SB2100_SVP);
  *nsvp = n;
  // The caller's depth and velocity arrays need room for up to 30 entries.
  for (int k = 0; k < n; k++) {
    depth[k] = s.svp[k].depth;
    velocity[k] = s.svp[k].velocity;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                            const double *velocity, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_insert_svp";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  qzsys_sb2100 &s = store(store_ptr);
  // The record must already be a velocity profile; otherwise nothing is written and the call
  // succeeds.
  if (s.kind == QZ_DATA_VELOCITY_PROFILE) {
    // Entries past the 30th are dropped, and a negative count stores an empty profile.
    const int n = std::clamp(nsvp, 0, QZSYS_SB2100_SVP);
    s.num_svp = n;
    for (int k = 0; k < n; k++) {
      s.svp[k].depth = static_cast<float>(depth[k]);
      s.svp[k].velocity = static_cast<float>(velocity[k]);
    }
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                        double *angles, double *angles_forward, double *angles_null, double *heave,
                        double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_ttimes";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2100 &s = store(store_ptr);
  if (!holds(verbose, kName, s, QZ_DATA_DATA, kind, error)) return QZ_FAILURE;
  const int n = beams_of(s);
  *nbeams = n;
  for (int i = 0; i < n; i++) {
    const qzsys_sb2100_beam &b = s.beams[i];
    ttimes[i] = b.tt;
    // The library wants a non-negative angle, so the side is moved into the forward angle: -30
    // with angfor 0 becomes 30 with 180, the same direction turned half a circle.
    if (b.angle < 0.0f) {
      angles[i] = -b.angle;
      angles_forward[i] = b.angfor + 180.0;
    } else {
      angles[i] = b.angle;
      angles_forward[i] = b.angfor;
    }
    angles_null[i] = 0.0;
    // One heave applies to the whole ping, so it is repeated for each beam, with the library's
    // sign.
    heave[i] = -s.heave;
    alongtrack_offset[i] = 0.0;
  }
  *draft = 0.0;
  *ssv = s.ssv;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                         int *error) try {
  constexpr const char *kName = "qzsys_sb2100_detects";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2100 &s = store(store_ptr);
  if (!holds(verbose, kName, s, QZ_DATA_DATA, kind, error)) return QZ_FAILURE;
  const int n = beams_of(s);
  *nbeams = n;
  // Maps the beam's source letter to the library's detection code: 'W' gives 1, 'B' gives 2, and
  // other letters give 0.
  for (int i = 0; i < n; i++) detects[i] = s.beams[i].src == 'W' ? 1 : s.beams[i].src == 'B' ? 2 : 0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                       double *pulse_length, double *receive_gain, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_gains";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  const qzsys_sb2100 &s = store(store_ptr);
  // Hands out the settings that gain_term uses, without its corrections; just the pulse width is
  // rescaled, so 5 gives 0.005.
  if (!holds(verbose, kName, s, QZ_DATA_DATA, kind, error)) return QZ_FAILURE;
  *transmit_gain = s.trans_atten;
  *pulse_length = s.ping_pulse_width * 0.001;
  *receive_gain = s.ping_gain;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_sb2100_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_sb2100_copy";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  // A store copied onto itself is skipped, since memcpy does not allow overlapping blocks;
  // otherwise copy_ptr must refer to a full qzsys_sb2100.
  if (copy_ptr != store_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_sb2100));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
