// Survey, navigation and sound-velocity access of the Kongsberg
// third-generation store: the library's values in and out of a record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sonarcore/formats/simrad3/qzsys_simrad3_time.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"
#include "sonarcore/io/qz_guard.hpp"

using qz::simrad3::date_of;
using qz::simrad3::msec_of;
using qz::simrad3::time_fields;

namespace {

// Moves values between the caller's plain arrays and the one record held in the store, turning
// stored integer counts into degrees, metres and the like and back. Every entry point works on the
// store's kind: survey data lives in the current ping slot, position data in the pos_ fields,
// comments and sound-velocity profiles in fields of their own. The extract functions scale counts
// up, and the insert functions divide by the same factors and round to the nearest count, so the
// two sides must be changed together. The small converters at the top hold the scales,
// missing-value markers and limits that the entry points share.
constexpr double kSsNull = -1000000000.0;
// Upper bound on the attitude samples handed out by one extract_nnav call, whatever nmax the
// caller passes.
constexpr int kNnavMax = 10000;

qzsys_simrad3_ping &current(qzsys_simrad3 *s) {
  return qz::simrad3::current_slot(*s);
}

bool is_nav(int kind) {
  return kind == QZ_DATA_NAV || kind == QZ_DATA_NAV1 || kind == QZ_DATA_NAV2 || kind == QZ_DATA_NAV3;
}

// A stored count is 1e-7 degree, so -1225000000 gives -122.5. A missing position comes out as 0.0,
// which callers cannot tell from a real zero.
double lon_of(int v) {
  return v == QZSYS_SIMRAD3_INVALID_INT ? 0.0 : v * 1e-7;
}
// Latitude counts are half the size of longitude counts: 5e-8 degree, so 900000000 gives 45.0.
double lat_of(int v) {
  return v == QZSYS_SIMRAD3_INVALID_INT ? 0.0 : v * 5e-8;
}
// One count is 0.036 of the library's speed unit, so 500 gives 18.0; the missing marker becomes
// 0.0.
double speed_of(int v) {
  return v == QZSYS_SIMRAD3_INVALID_U16 ? 0.0 : v * 0.036;
}

// The stored count may come from a damaged record, so loops over beams take this clamped value and
// stay inside the per-beam arrays.
int beams_of(const qzsys_simrad3_ping &p) {
  return std::clamp(p.png_nbeams, 0, QZSYS_SIMRAD3_MAXBEAMS);
}

// The transmit sector of a receive beam, kept inside the sector arrays.
int sector_of(const qzsys_simrad3_ping &p, int beam) {
  const int s = p.png_raw_rxsector[beam];
  return s >= 0 && s < QZSYS_SIMRAD3_MAXTX ? s : 0;
}

int not_survey(const qzsys_simrad3 *s, int *error) {
  return qz::fail_not_survey(s->kind, error);
}

// Rounds to the nearest integer and saturates instead of wrapping. The negated comparison is also
// true for NaN, which therefore becomes -32768 rather than reaching an undefined cast.
short to_short(double v) {
  v = std::rint(v);
  if (!(v > -32768.0)) return -32768;
  if (v > 32767.0) return 32767;
  return static_cast<short>(v);
}

// To the nearest count: a value read from a field goes back to the same count.
int to_int(double v) {
  v = std::rint(v);
  // Written as a negation so that NaN takes this branch too; casting NaN or an out-of-range double
  // to int is undefined.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int>(v);
}

// The destination must hold QZSYS_SIMRAD3_COMMENT_LENGTH chars. strncpy adds no terminator when
// the text fills its limit, hence the explicit one; longer text is cut.
void copy_comment(char *to, const char *from) {
  std::strncpy(to, from, QZSYS_SIMRAD3_COMMENT_LENGTH - 1);
  to[QZSYS_SIMRAD3_COMMENT_LENGTH - 1] = '\0';
}

// Longitude brought into -180..180 by one turn at most.
double wrap_lon(double lon) {
  return lon < -180.0 ? lon + 360.0 : lon > 180.0 ? lon - 360.0 : lon;
}

// Position, heading and speed of a ping (survey insert and insert_nav).
void set_ping_nav(qzsys_simrad3 *s, const int time_i[7], double navlon, double navlat, double speed, double heading) {
  qzsys_simrad3_ping &p = current(s);
  // The ping's own time and the store's record time are set together so that they stay equal.
  p.png_date = s->date = date_of(time_i);
  p.png_msec = s->msec = msec_of(time_i);
  // Wrapping comes first because the scaled value must fit an int: 180 degrees is 1800000000, but
  // 215 would pass 2147483647 and saturate.
  p.png_longitude = to_int(wrap_lon(navlon) * 10000000.0);
  p.png_latitude = to_int(navlat * 20000000.0);
  // One turn at most, so -90 is stored as 27000 and 360 as 0; a heading further out is not fully
  // reduced.
  if (heading < 0.0)
    heading += 360.0;
  else if (heading >= 360.0)
    heading -= 360.0;
  p.png_heading = to_int(heading * 100.0);
  p.png_speed = to_int(speed / 0.036);
}

// The same for a position record, whose heading is kept as given; the
// record's kind names its positioning system.
void set_pos_nav(qzsys_simrad3 *s, const int time_i[7], double navlon, double navlat, double speed, double heading) {
  s->pos_date = s->date = date_of(time_i);
  s->pos_msec = s->msec = msec_of(time_i);
  s->pos_longitude = to_int(wrap_lon(navlon) * 10000000.0);
  s->pos_latitude = to_int(navlat * 20000000.0);
  s->pos_heading = to_int(heading * 100.0);
  s->pos_speed = to_int(speed / 0.036);
  // Indexed by kind: slot 0 is for QZ_DATA_NAV, and NAV1 to NAV3 use their distance from NAV1 plus
  // one, so NAV2 picks the value 2. This needs the three numbered kinds to be consecutive.
  constexpr int kSystemBits[] = {0x80, 1, 2, 3};  // QZ_DATA_NAV, NAV1, NAV2, NAV3
  if (s->kind == QZ_DATA_NAV)
    s->pos_system |= kSystemBits[0];
  else if (s->kind >= QZ_DATA_NAV1 && s->kind <= QZ_DATA_NAV3)
    s->pos_system |= kSystemBits[s->kind - QZ_DATA_NAV1 + 1];
}

// The first n beams of a ping. The caller's arrays never overlap (the beam
// flags, being chars, could alias anything as far as the compiler knows),
// so that the loop vectorises; more beams a step where the processor has
// AVX-512 or AVX2.
__attribute__((target_clones("avx512f", "avx2", "default"))) void extract_beams(
    const qzsys_simrad3_ping &p, int n, char *__restrict beamflag, double *__restrict bath, double *__restrict amp,
    double *__restrict across, double *__restrict along) {
  for (int i = 0; i < n; ++i) {
    // Stored depths are relative to the transducer, so its depth is added here and taken off again
    // on insert. Both are widened to double before the sum to avoid float rounding.
    bath[i] = double(p.png_depth[i]) + double(p.png_xducer_depth);
    beamflag[i] = static_cast<char>(p.png_beamflag[i]);
    across[i] = p.png_acrosstrack[i];
    along[i] = p.png_alongtrack[i];
    amp[i] = p.png_amp[i] * 0.1;
  }
}

// The pixels of a ping. An empty pixel is chosen by multiplying with 0 or 1
// rather than by a branch, so that the loop vectorises: more pixels a step
// where the processor has AVX-512 or AVX2. The values are those of the plain
// form (adding +0.0 changes no product here, none being -0.0), and no
// contraction into FMA keeps them so on every path.
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void extract_pixels(
    const qzsys_simrad3_ping &p, double *ss, double *ssacrosstrack, double *ssalongtrack) {
  const double pixel_size = p.png_pixel_size;
  for (int j = 0; j < QZSYS_SIMRAD3_MAXPIXELS; ++j) {
    const int v = p.png_ss[j], along = p.png_ssalongtrack[j];
    // Bitwise operators avoid short-circuit branches. A pixel is empty if it holds the null
    // marker, or if it is 127 with a zero along-track value; 127 with a non-zero one is kept.
    const int keep = (v != QZSYS_SIMRAD3_SS_NULL) & ((v != 127) | (along != 0));
    // Across-track distance follows from the index alone, with zero at pixel MAXPIXELS / 2, and is
    // filled in for empty pixels as well.
    ssacrosstrack[j] = (j - QZSYS_SIMRAD3_MAXPIXELS / 2) * pixel_size;
    // With v = -2500 and keep = 1 this gives -25.0; with keep = 0 the first term vanishes and
    // kSsNull remains.
    ss[j] = v * keep * 0.01 + (1 - keep) * kSsNull;
    ssalongtrack[j] = along * keep * 0.01;
  }
}

}  // namespace

extern "C" {

// Fills only the outputs that belong to the record's kind; for other kinds just the kind is
// returned. The beam arrays must hold up to MAXBEAMS entries and the pixel arrays MAXPIXELS.
int qzsys_simrad3_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                          int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                          double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                          char *comment, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  *kind = s->kind;
  if (s->kind == QZ_DATA_DATA) {
    qzsys_simrad3_ping &p = current(s);
    time_fields(p.png_date, p.png_msec, time_i);
    qz_get_time(verbose, time_i, time_d);
    *navlon = lon_of(p.png_longitude);
    *navlat = lat_of(p.png_latitude);
    *heading = p.png_heading * 0.01;
    *speed = speed_of(p.png_speed);
    // The descriptor is optional. Beam widths are stored in tenths of a degree, and a zero means
    // not given, which leaves the descriptor's value alone.
    if (d != nullptr) {
      if (s->run_rec_beam > 0) d->beamwidth_xtrack = s->run_rec_beam * 0.1;
      // The ping's own transmit width wins over the one from the runtime settings.
      if (p.png_tx > 0)
        d->beamwidth_ltrack = p.png_tx * 0.1;
      else if (s->run_tran_beam > 0)
        d->beamwidth_ltrack = s->run_tran_beam * 0.1;
    }
    const int n = beams_of(p);
    *nbath = *namp = n;
    extract_beams(p, n, beamflag, bath, amp, bathacrosstrack, bathalongtrack);
    *nss = QZSYS_SIMRAD3_MAXPIXELS;
    extract_pixels(p, ss, ssacrosstrack, ssalongtrack);
  } else if (s->kind == QZ_DATA_COMMENT) {
    // strncpy pads with zeros to the full length, so the caller's buffer must be that long even
    // for a short comment.
    std::strncpy(comment, s->par_com, QZSYS_SIMRAD3_COMMENT_LENGTH);
    comment[QZSYS_SIMRAD3_COMMENT_LENGTH - 1] = '\0';
  } else if (is_nav(s->kind)) {
    time_fields(s->pos_date, s->pos_msec, time_i);
    qz_get_time(verbose, time_i, time_d);
    *navlon = lon_of(s->pos_longitude);
    *navlat = lat_of(s->pos_latitude);
    *heading = s->pos_heading * 0.01;
    *speed = speed_of(s->pos_speed);
    *nbath = *namp = *nss = 0;
  }
  return QZ_SUCCESS;
}
// Supplies the handler of the function try block that forms the whole body; the macro is given the
// error pointer.
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                         double time_d, double navlon, double navlat, double speed, double heading, int nbath, int namp,
                         int nss, const char *beamflag, const double *bath, const double *amp,
                         const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                         const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  // Must come before the navigation is stored, because set_pos_nav reads the store's kind to
  // choose the positioning system.
  s->kind = kind;
  if (kind == QZ_DATA_DATA) {
    qzsys_simrad3_ping &p = current(s);
    set_ping_nav(s, time_i, navlon, navlat, speed, heading);
    // The inverse of extract_beams: transducer depth comes off the depth, and amplitude goes back
    // to tenths, so 12.3 is stored as 123.
    auto put_beam = [&](int i) {
      p.png_depth[i] = static_cast<float>(bath[i] - p.png_xducer_depth);
      p.png_beamflag[i] = static_cast<unsigned char>(beamflag[i]);
      p.png_acrosstrack[i] = static_cast<float>(bathacrosstrack[i]);
      p.png_alongtrack[i] = static_cast<float>(bathalongtrack[i]);
      p.png_amp[i] = to_int(amp[i] / 0.1);
    };
    // A ping with no beams yet takes its count from nbath. Otherwise the stored count rules and
    // nbath is not used, so the arrays must cover that many beams.
    if (p.png_nbeams == 0) {
      const int n = std::clamp(nbath, 0, QZSYS_SIMRAD3_MAXBEAMS);
      // Counted afresh below: beams with the null flag keep their place in the arrays but do not
      // count as valid.
      p.png_nbeams_valid = 0;
      for (int i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(beamflag[i]) == QZ_FLAG_NULL) {
          // The caller's numbers for a null beam are ignored, so no stray values end up in the
          // record.
          p.png_depth[i] = p.png_acrosstrack[i] = p.png_alongtrack[i] = 0.0f;
          p.png_amp[i] = 0;
          p.png_beamflag[i] = QZ_FLAG_NULL;
        } else {
          put_beam(i);
          p.png_nbeams_valid++;
        }
      }
      p.png_nbeams = n;
    } else {
      const int n = beams_of(p);
      for (int i = 0; i < n; ++i) put_beam(i);
    }
    // Pixels from npixels onward keep what the ping already held.
    const int npixels = std::clamp(nss, 0, QZSYS_SIMRAD3_MAXPIXELS);
    for (int j = 0; j < npixels; ++j) {
      // NaN fails this comparison as well and is stored as an empty pixel. Other values are kept
      // in hundredths, so anything beyond about 327.67 either way saturates.
      if (ss[j] > kSsNull) {
        p.png_ss[j] = to_short(ss[j] * 100.0);
        p.png_ssalongtrack[j] = to_short(ssalongtrack[j] * 100.0);
      } else {
        p.png_ss[j] = QZSYS_SIMRAD3_SS_NULL;
        p.png_ssalongtrack[j] = 0;
      }
    }
  } else if (kind == QZ_DATA_COMMENT) {
    copy_comment(s->par_com, comment);
  } else if (is_nav(kind)) {
    set_pos_nav(s, time_i, navlon, navlat, speed, heading);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                         double *angles, double *angles_forward, double *angles_null, double *heave,
                         double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_DATA) return not_survey(s, error);
  qzsys_simrad3_ping &p = current(s);
  // par_aps selects which of the three along-ship sensor offsets applies; values other than 1 and
  // 2 mean the first.
  double x0 = s->par_aps == 1 ? s->par_p2x : s->par_aps == 2 ? s->par_p3x : s->par_p1x;
  // A zero offset is taken as not filled in, so the first non-zero one is used. With par_aps 1,
  // par_p2x 0 and par_p1x 3.2, x0 becomes 3.2; if all are zero it stays zero.
  if (x0 == 0.0) x0 = s->par_p1x != 0.0 ? s->par_p1x : s->par_p2x != 0.0 ? s->par_p2x : s->par_p3x;
  *ssv = p.png_ssv * 0.1;
  *draft = p.png_xducer_depth - p.png_heave * 0.01;
  const int n = beams_of(p);
  *nbeams = n;
  for (int i = 0; i < n; ++i) {
    ttimes[i] = p.png_range[i];
    angles[i] = p.png_depression[i];
    // Reverses the sense of the stored azimuth and brings a negative result up by one turn: 90
    // stays 90, and 270 gives -90, then 270.
    double forward = 180.0 - p.png_azimuth[i];
    if (forward < 0.0) forward += 360.0;
    angles_forward[i] = forward;
    angles_null[i] = 0.0;
    // The per-beam part is used as stored, while the ping's heave is in hundredths and is scaled
    // first.
    heave[i] = p.png_bheave[i] + p.png_heave * 0.01;
    // The sector's offset multiplied by speed is the distance run before that sector fired, added
    // to the sensor offset. The factor 0.01 yields metres per second here, unlike the 0.036 of
    // speed_of: 500 counts and 0.02 give 0.1.
    alongtrack_offset[i] = p.png_raw_txoffset[sector_of(p, i)] * (p.png_speed * 0.01) + x0;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                          int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_DATA) return not_survey(s, error);
  const qzsys_simrad3_ping &p = current(s);
  const int n = beams_of(p);
  *nbeams = n;
  for (int i = 0; i < n; ++i) {
    const int det = p.png_detection[i];
    // Bit 0x80 is tested first and overrides the rest: 0x81 gives 0, 0x01 gives 2 and 0x00 gives
    // 1.
    detects[i] = (det & 0x80) ? 0 : (det & 0x01) ? 2 : 1;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *pulses,
                         int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_DATA) return not_survey(s, error);
  const qzsys_simrad3_ping &p = current(s);
  const int n = beams_of(p);
  *nbeams = n;
  for (int i = 0; i < n; ++i) {
    const int w = p.png_raw_txwaveform[sector_of(p, i)];
    // Waveforms 0, 1 and 2 shift to 1, 2 and 3, leaving 0 to mean unknown.
    pulses[i] = (w >= 0 && w <= 2) ? w + 1 : 0;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                        double *pulse_length, double *receive_gain, int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_DATA) return not_survey(s, error);
  *transmit_gain = s->run_tran_pow;
  *pulse_length = s->run_tran_pulse * 1e-6;
  *receive_gain = s->run_rec_gain;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                   double *transducer_depth, double *altitude, int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_DATA) return not_survey(s, error);
  const qzsys_simrad3_ping &p = current(s);
  *transducer_depth = p.png_xducer_depth;
  const int n = beams_of(p);
  // Finds the usable beam closest to the centre line, or -1. The strict comparison keeps the lower
  // index on a tie, and a NaN distance never wins.
  auto nearest = [&](auto usable) {
    double best = 99999999.9;
    int found = -1;
    for (int i = 0; i < n; ++i) {
      if (usable(i) && std::fabs(p.png_acrosstrack[i]) < best) {
        best = std::fabs(p.png_acrosstrack[i]);
        found = i;
      }
    }
    return found;
  };
  // Unflagged beams are preferred; only when there are none do flagged beams with a positive
  // quality count. With neither, the altitude is 0. Stored depth is already measured from the
  // transducer, so it is used without adding the transducer depth.
  int beam = nearest([&](int i) { return (p.png_beamflag[i] & QZ_FLAG_FLAG) == 0; });
  if (beam < 0) beam = nearest([&](int i) { return p.png_quality[i] > 0; });
  *altitude = beam >= 0 ? p.png_depth[beam] : 0.0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                              double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                              double *draft, double *roll, double *pitch, double *heave, int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  *kind = s->kind;
  // Taken for position records too, since their draft below combines the ping's transducer depth
  // with the record's own heave.
  const qzsys_simrad3_ping &p = current(s);
  if (s->kind == QZ_DATA_DATA) {
    time_fields(p.png_date, p.png_msec, time_i);
    qz_get_time(verbose, time_i, time_d);
    *navlon = lon_of(p.png_longitude);
    *navlat = lat_of(p.png_latitude);
    *heading = p.png_heading * 0.01;
    *speed = speed_of(p.png_speed);
    *draft = p.png_xducer_depth - p.png_heave * 0.01;
    *roll = p.png_roll * 0.01;
    *pitch = p.png_pitch * 0.01;
    *heave = p.png_heave * 0.01;
  } else if (is_nav(s->kind)) {
    time_fields(s->pos_date, s->pos_msec, time_i);
    qz_get_time(verbose, time_i, time_d);
    *navlon = lon_of(s->pos_longitude);
    *navlat = lat_of(s->pos_latitude);
    *heading = s->pos_heading == QZSYS_SIMRAD3_INVALID_U16 ? 0.0 : s->pos_heading * 0.01;
    *speed = speed_of(s->pos_speed);
    *draft = p.png_xducer_depth - s->pos_heave * 0.01;
    *roll = s->pos_roll * 0.01;
    *pitch = s->pos_pitch * 0.01;
    *heave = s->pos_heave * 0.01;
  } else {
    return not_survey(s, error);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                             double navlon, double navlat, double speed, double heading, double draft, double roll,
                             double pitch, double heave, int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  if (s->kind == QZ_DATA_DATA) {
    qzsys_simrad3_ping &p = current(s);
    set_ping_nav(s, time_i, navlon, navlat, speed, heading);
    // The inverse of the draft on extraction: draft 5.0 with heave 0.5 stores 5.5, and 5.5 - 0.5
    // reads back as 5.0.
    p.png_xducer_depth = static_cast<float>(draft + heave);
    p.png_roll = to_int(roll / 0.01);
    p.png_pitch = to_int(pitch / 0.01);
    p.png_heave = to_int(heave / 0.01);
  } else if (is_nav(s->kind)) {
    // A heading or speed the record lacks is extracted as 0: given back as
    // 0 it stays lacking, not a real north or standstill.
    const bool no_heading = s->pos_heading == QZSYS_SIMRAD3_INVALID_U16 && heading == 0.0;
    // Both tests have to run before set_pos_nav, which overwrites the fields they look at.
    const bool no_speed = s->pos_speed == QZSYS_SIMRAD3_INVALID_U16 && speed == 0.0;
    set_pos_nav(s, time_i, navlon, navlat, speed, heading);
    if (no_heading) s->pos_heading = QZSYS_SIMRAD3_INVALID_U16;
    if (no_speed) s->pos_speed = QZSYS_SIMRAD3_INVALID_U16;
    s->pos_roll = to_int(roll / 0.01);
    s->pos_pitch = to_int(pitch / 0.01);
    s->pos_heave = to_int(heave / 0.01);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n,
                               int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                               double *heading, double *draft, double *roll, double *pitch, double *heave,
                               int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  *kind = s->kind;
  *n = 0;
  if (s->kind == QZ_DATA_DATA || is_nav(s->kind)) {
    // The caller's arrays hold nmax entries.
    if (nmax < 1) return QZ_SUCCESS;
    *n = 1;
    return qzsys_simrad3_extract_nav(verbose, sonarcore_ptr, store_ptr, kind, time_i, time_d, navlon, navlat, speed,
                                     heading, draft, roll, pitch, heave, error);
  }

  int date = 0, msec = 0, ndata = 0;
  // These point into the store's attitude record so that one loop can serve both record types;
  // nothing is copied or owned here.
  const int *t_ms = nullptr, *r = nullptr, *pt = nullptr, *hv = nullptr;
  // Chosen by the record type rather than the kind, and only if its data is allocated; otherwise
  // the call fails with *n still 0.
  if (s->type == QZSYS_SIMRAD3_ATTITUDE && s->attitude != nullptr) {
    const qzsys_simrad3_attitude &a = *s->attitude;
    date = a.att_date, msec = a.att_msec, ndata = a.att_ndata;
    t_ms = a.att_time, r = a.att_roll, pt = a.att_pitch, hv = a.att_heave;
  } else if (s->type == QZSYS_SIMRAD3_NETATTITUDE && s->netattitude != nullptr) {
    const qzsys_simrad3_netattitude &a = *s->netattitude;
    date = a.nat_date, msec = a.nat_msec, ndata = a.nat_ndata;
    t_ms = a.nat_time, r = a.nat_roll, pt = a.nat_pitch, hv = a.nat_heave;
  } else {
    return not_survey(s, error);
  }
  // std::clamp needs a lower bound no greater than the upper one, so a negative nmax is raised to
  // 0 first.
  ndata = std::clamp(ndata, 0, std::min({kNnavMax, QZSYS_SIMRAD3_MAXATTITUDE, std::max(nmax, 0)}));
  const double base = qz::simrad3::time_of(verbose, date, msec);
  for (int i = 0; i < ndata; ++i) {
    int e = QZ_ERROR_NONE;
    // Sample times are milliseconds after the record's own time: an entry of 250 falls 0.25 s
    // after base.
    time_d[i] = base + t_ms[i] * 0.001;
    // Each sample takes seven consecutive ints, so time_i must hold 7 * nmax of them.
    qz_get_date(verbose, time_d[i], &time_i[7 * i]);
    roll[i] = r[i] * 0.01;
    pitch[i] = pt[i] * 0.01;
    heave[i] = hv[i] * 0.01;
    // Attitude samples carry no navigation, so it is interpolated at each sample's time. Heading
    // comes first because the position call takes it as input. Errors go to the local e and do not
    // end the loop.
    qz_hedint_interp(verbose, sonarcore_ptr, time_d[i], &heading[i], &e);
    qz_navint_interp(verbose, sonarcore_ptr, time_d[i], heading[i], 0.0, &navlon[i], &navlat[i], &speed[i], &e);
    qz_depint_interp(verbose, sonarcore_ptr, time_d[i], &draft[i], &e);
  }
  *n = ndata;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                              double *velocity, int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  *kind = s->kind;
  if (s->kind != QZ_DATA_VELOCITY_PROFILE) return not_survey(s, error);
  const int n = std::clamp(s->svp_num, 0, QZSYS_SIMRAD3_MAXSVP);
  *nsvp = n;
  for (int i = 0; i < n; ++i) {
    // The record's depth resolution is in centimetres: with resolution 100, a count of 25 is 25.0
    // m.
    depth[i] = s->svp_depth_res * 0.01 * s->svp_depth[i];
    velocity[i] = s->svp_vel[i] * 0.1;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                             const double *velocity, int *error) try {
  auto *s = static_cast<qzsys_simrad3 *>(store_ptr);
  if (s->kind == QZ_DATA_VELOCITY_PROFILE) {
    // A resolution of 1 makes each count a centimetre, which matches the factor 100 below: 12.34 m
    // becomes 1234. A record of another kind is left unchanged and the call still succeeds.
    s->svp_depth_res = 1;
    s->svp_num = std::clamp(nsvp, 0, QZSYS_SIMRAD3_MAXSVP);
    for (int i = 0; i < s->svp_num; ++i) {
      s->svp_depth[i] = to_int(depth[i] * 100.0);
      s->svp_vel[i] = to_int(velocity[i] * 10.0);
    }
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
