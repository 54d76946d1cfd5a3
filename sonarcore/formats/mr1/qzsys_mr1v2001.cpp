// System module of the MR1 version-2 store: a format-64 ping held in the
// BS-format library's records moves to and from the library's arrays.
#include "sonarcore/formats/mr1/qzsys_mr1v2001.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using Store = qzsys_mr1v2001;

constexpr double kBeamwidthXtrack = 0.1;  // degrees, set on every survey extract
constexpr double kBeamwidthLtrack = 2.0;
constexpr double kSoundSpeed = 1500.0;
// Given to beams that hold a sample; ttimes leaves the others at zero.
constexpr double kAnglesNull = 50.0;
constexpr int kDetectPhase = 2;
constexpr double kNoCandidate = 10000.0;  // across-track start of the altitude search
// The value insert writes for a flagged or null beam. Readers treat any nonzero flag word as
// flagged, not just this one.
constexpr unsigned int kSampleFlagged = 2;
constexpr char kGood = QZ_FLAG_NONE;
constexpr char kNull = QZ_FLAG_NULL;
// Both bits are set on extract, while insert tests only QZ_FLAG_FLAG, so a beam flagged with
// another reason bit is still stored as flagged.
constexpr char kManual = QZ_FLAG_MANUAL | QZ_FLAG_FLAG;

// The ping's sides as the buffer holds them: a store whose buffer is missing
// or smaller than its counts say has no samples, so nothing reads past it.
struct Sides {
  // The counts start at zero and are raised only once the buffer is known to cover them. Loops in
  // this module run over these counts and not over those in the ping.
  int bty[2] = {0, 0};
  int ss[2] = {0, 0};
  int stride = 2;  // floats per bathymetry sample
  int nbath = 0, nss = 0;
  explicit Sides(const Store &s) {
    // The library works out the bytes that the ping's counts and flags call for. If that fails, or
    // the buffer is shorter, both sides stay empty and the swath comes out with zero beams and
    // pixels.
    unsigned int need = 0;
    if (s.data_buffer != nullptr && qzbs_pngdatasize(&s.ping, &need) == QZBS_SUCCESS && need <= s.data_size) {
      for (int k = 0; k < 2; k++) {
        bty[k] = s.ping.png_sides[k].ps_btycount;
        ss[k] = s.ping.png_sides[k].ps_sscount;
      }
    }
    // A bathymetry sample is across-track and depth, or across-track, along-track and depth when
    // the ping carries along-track values.
    stride = (s.ping.png_flags & QZBS_PNG_BTYALONG) != 0 ? 3 : 2;
    // Both sides get the width of the fuller one, and there is no nadir beam between them. With 3
    // port and 2 starboard samples nbath is 6 and the centre 3: port samples 0 to 2 go to beams 2,
    // 1 and 0, starboard samples 0 and 1 to beams 3 and 4, and beam 5 stays null.
    nbath = 2 * std::max(bty[0], bty[1]);
    const int m = std::max(ss[0], ss[1]);
    nss = m > 0 ? 2 * m + 3 : 0;
  }
  // Along-track distance and depth of sample i of a side's bty array.
  float along(const float *bty, int i) const { return stride == 3 ? bty[stride * i + 1] : 0.0f; }
  // Depth is the last float of a sample in either layout: index 1 of two or index 2 of three.
  float depth(const float *bty, int i) const { return bty[stride * i + stride - 1]; }
};

// Writes the entry trace for each function. The pointers are printed only from verbosity 2 upwards
// and are never followed here.
void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// The calendar fields are derived from the same epoch value that is returned, so the two forms of
// the time agree.
void ping_time(const Store &s, int time_i[7], double *time_d) {
  *time_d = s.ping.sec + s.ping.usec * 0.000001;
  qz_get_date(0, *time_d, time_i);
}

// Splits epoch seconds into whole seconds and microseconds of the same sign: -1.25 becomes -1 and
// -250000, which ping_time adds back to -1.25. The negated range test also turns away NaN, which
// would fail any plain comparison.
void set_time(Store &s, double time_d) {
  // Times outside the int range keep the old ones.
  if (!(time_d > -2147483648.0 && time_d < 2147483648.0)) return;
  // Microseconds to the nearest one, as the format 61-63 store does.
  double whole = std::trunc(time_d);
  // Rounding can reach a full second, which must not be stored as 1000000 microseconds. For
  // 1.9999996 the fraction rounds to 1000000, so the time becomes 2 seconds and 0 microseconds.
  int usec = qz::round_to<int>((time_d - whole) * 1000000.0);
  if (usec == 1000000 || usec == -1000000) {
    const double carried = whole + usec / 1000000;
    if (carried > -2147483648.0 && carried < 2147483648.0) {
      whole = carried;
      usec = 0;
    } else {
      // The carry would leave the int range, so the time stays at the last microsecond that fits.
      usec = usec > 0 ? 999999 : -999999;
    }
  }
  s.ping.sec = static_cast<int>(whole);
  s.ping.usec = usec;
}

// Prefers the towfish position, then the ship's, and gives 0, 0 without either. A pair counts only
// when both values are present, so a longitude is never joined with a latitude from the other
// source.
void position(const Store &s, double *navlon, double *navlat) {
  const bs_ping &p = s.ping;
  if (!qzbs_isnand(p.towfish_longitude) && !qzbs_isnand(p.towfish_latitude)) {
    *navlon = p.towfish_longitude;
    *navlat = p.towfish_latitude;
  } else if (!qzbs_isnand(p.ship_longitude) && !qzbs_isnand(p.ship_latitude)) {
    *navlon = p.ship_longitude;
    *navlat = p.ship_latitude;
  } else {
    *navlon = 0.0;
    *navlat = 0.0;
  }
}

// Heading from the compass with its magnetic correction, else the course;
// without either the output keeps what it held.
void heading_of(const Store &s, double *heading) {
  const bs_ping &p = s.ping;
  if (!qzbs_isnanf(p.png_compass.value)) {
    *heading = p.png_compass.value;
    if (!qzbs_isnanf(p.png_magcorr)) *heading += p.png_magcorr;
  } else if (!qzbs_isnanf(p.towfish_course)) {
    *heading = p.towfish_course;
  }
  // One turn is added or removed at most, which is enough for a sum between -360 and 720. A
  // compass value of 355 with a correction of 10 gives 365 and comes out as 5.
  if (*heading < 0.0) *heading += 360.0;
  if (*heading >= 360.0) *heading -= 360.0;
}

// The writing side of ping_time, position and heading_of, shared by insert and insert_nav. It
// fills the towfish position, which position looks at first, so the new values are the ones read
// back.
void set_position_heading(Store &s, double time_d, double navlon, double navlat, double heading) {
  set_time(s, time_d);
  // Longitudes are stored from 0 upwards, so -157.5 is kept as 202.5 and position returns it in
  // that form.
  s.ping.towfish_longitude = navlon < 0.0 ? navlon + 360.0 : navlon;
  s.ping.towfish_latitude = navlat;
  const float magcorr = qzbs_isnanf(s.ping.png_magcorr) ? 0.0f : s.ping.png_magcorr;
  // The correction is taken off here because heading_of adds it again. A heading of 5 with a
  // correction of 10 is stored as -5 and reads back as 5.
  s.ping.png_compass.value = static_cast<float>(heading) - magcorr;
}

int alloc(int verbose, void *d, void **store_ptr, int *error) {
  trace_store(verbose, "qzsys_mr1v2001_alloc", d, store_ptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(Store), store_ptr, error);
  // The zeroed store has null buffer and annotation pointers and a data size of 0. Sides, copy and
  // deall rely on that: an unfilled store counts as empty, and its pointers may be passed to free.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(Store));
  return qz::trace::finish(verbose, "qzsys_mr1v2001_alloc", status, error);
}

// Accepts a null store_ptr or a null store and then has nothing to release.
int deall(int verbose, void *d, void **store_ptr, int *error) {
  trace_store(verbose, "qzsys_mr1v2001_deall", d, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (store_ptr != nullptr && *store_ptr != nullptr) {
    auto &s = *static_cast<Store *>(*store_ptr);
    // The buffer and the annotation are separate heap blocks reached only through the store, so
    // they have to go before the store itself.
    std::free(s.data_buffer);
    s.data_buffer = nullptr;
    s.data_size = 0;
    // The annotation is the store's too; nothing else would release it.
    std::free(s.header.mf_log);
    s.header.mf_log = nullptr;
    status = QZ_FREED(verbose, store_ptr, error);
  }
  return qz::trace::finish(verbose, "qzsys_mr1v2001_deall", status, error);
}

int dimensions(int verbose, void *d, void *store_ptr, int *kind, int *nbath, int *namp, int *nss, int *error) {
  trace_store(verbose, "qzsys_mr1v2001_dimensions", d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = *nss = 0;
  // Only survey pings have a size; for other kinds the three counts stay zero. The amplitude count
  // is zero for survey pings too, as this module supplies no amplitudes.
  if (s.kind == QZ_DATA_DATA) {
    const Sides l(s);
    *nbath = l.nbath;
    *nss = l.nss;
  }
  return qz::trace::finish(verbose, "qzsys_mr1v2001_dimensions", QZ_SUCCESS, error);
}

// Writes only what the record kind provides: the text for a comment, just the kind for other
// non-survey records, and navigation plus the full swath for a ping. All three cases return
// success.
int extract(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d, double *navlon,
            double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss, char *beamflag,
            double *bath, double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
            double *ssalongtrack, char *comment, int *error) {
  constexpr const char *kName = "qzsys_mr1v2001_extract";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_COMMENT) {
    // Copies the whole fixed-size array, so the caller's comment must be at least as large. The
    // last byte is then forced to zero in case the stored text fills the array.
    std::memcpy(comment, s.comment, sizeof(s.comment));
    comment[sizeof(s.comment) - 1] = '\0';
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  ping_time(s, time_i, time_d);
  position(s, navlon, navlat);
  heading_of(s, heading);
  *speed = 0.0;
  // The beam widths go into the descriptor as a side effect. Elsewhere in this module d is only
  // traced, but here it must point to a live descriptor.
  auto &desc = *static_cast<qz_io_descriptor *>(d);
  desc.beamwidth_xtrack = kBeamwidthXtrack;
  desc.beamwidth_ltrack = kBeamwidthLtrack;
  const Sides l(s);
  // The caller's arrays hold the format's maxima, or more once grown for a
  // larger ping.
  const int beams = std::max(QZSYS_MR1V2001_BEAMS_MAX, l.nbath);
  const int pixels = std::max(QZSYS_MR1V2001_PIXELS_MAX, l.nss);
  // Clearing the full arrays, and not just the first nbath entries, removes what a wider ping left
  // behind and gives beams without a sample their null flag.
  std::fill_n(beamflag, beams, kNull);
  std::fill_n(bath, beams, 0.0);
  std::fill_n(bathacrosstrack, beams, 0.0);
  std::fill_n(bathalongtrack, beams, 0.0);
  std::fill_n(ss, pixels, 0.0);
  std::fill_n(ssacrosstrack, pixels, 0.0);
  std::fill_n(ssalongtrack, pixels, 0.0);
  *nbath = l.nbath;
  *namp = 0;
  *nss = l.nss;
  const int c = l.nbath / 2;
  for (int side = 0; side < 2; side++) {
    const float *bty = s.data_ptrs.pd_bty[side];
    const unsigned int *flags = s.data_ptrs.pd_btyflags[side];
    const double sign = side == QZBS_PORT ? -1.0 : 1.0;
    for (int i = 0; i < l.bty[side]; i++) {
      // Samples are stored nearest first, so port runs down from the centre and starboard up from
      // it. The swath thus goes from outer port to outer starboard.
      const int j = side == QZBS_PORT ? c - 1 - i : c + i;
      beamflag[j] = flags[i] != 0 ? kManual : kGood;
      // Both sides store the distance outwards from the track, and the sign makes port negative:
      // 30 becomes -30 on port and stays 30 on starboard.
      bathacrosstrack[j] = sign * bty[l.stride * i];
      bathalongtrack[j] = l.along(bty, i);
      bath[j] = l.depth(bty, i);
    }
  }
  // With 4 pixels on the fuller side nss is 11 and the centre 5: port fills pixels 4 down to 1 and
  // starboard 5 to 8, while 0, 9 and 10 keep their zeros.
  const int h = l.nss / 2;
  const float incr = s.ping.png_ssincr;
  for (int side = 0; side < 2; side++) {
    const bs_ping_side &ps = s.ping.png_sides[side];
    const float *pix = s.data_ptrs.pd_ss[side];
    // One along-track offset serves every pixel of the side; a missing one counts as zero.
    const double along = qzbs_isnanf(ps.ps_ssyoffset) ? 0.0 : ps.ps_ssyoffset;
    for (int i = 0; i < l.ss[side]; i++) {
      const float fi = static_cast<float>(i);
      const int j = side == QZBS_PORT ? h - 1 - i : h + i;
      ss[j] = pix[i];
      // Pixel positions are computed, not stored: with an offset of 2.0 and a spacing of 0.5,
      // pixel 3 lies at -3.5 on port and at 3.5 on starboard.
      ssacrosstrack[j] = side == QZBS_PORT ? -ps.ps_ssxoffset - fi * incr : ps.ps_ssxoffset + fi * incr;
      ssalongtrack[j] = along;
    }
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

// Writes edited values back into a ping that already has its layout. The kind is stored first, and
// kinds other than survey and comment change nothing else.
int insert(int verbose, void *d, void *store_ptr, int kind, double time_d, double navlon, double navlat, double heading,
           int nbath, int nss, const char *beamflag, const double *bath, const double *bathacrosstrack,
           const double *bathalongtrack, const double *ss, const char *comment, int *error) {
  constexpr const char *kName = "qzsys_mr1v2001_insert";
  trace_store(verbose, kName, d, store_ptr);
  auto &s = *static_cast<Store *>(store_ptr);
  s.kind = kind;
  if (kind == QZ_DATA_COMMENT) {
    // One byte is held back for the terminator, so a longer comment is cut.
    std::strncpy(s.comment, comment, sizeof(s.comment) - 1);
    s.comment[sizeof(s.comment) - 1] = '\0';
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
  if (kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  set_position_heading(s, time_d, navlon, navlat, heading);
  // Values change in place: the ping keeps its counts, layout and buffer.
  const Sides l(s);
  // The centre comes from the caller's nbath, while the loops run over the store's own counts.
  // Beams go back to the samples they came from only if nbath is the value extract gave.
  const int c = nbath / 2;
  for (int side = 0; side < 2; side++) {
    float *bty = s.data_ptrs.pd_bty[side];
    unsigned int *flags = s.data_ptrs.pd_btyflags[side];
    const double sign = side == QZBS_PORT ? -1.0 : 1.0;
    for (int i = 0; i < l.bty[side]; i++) {
      const int j = side == QZBS_PORT ? c - 1 - i : c + i;
      // Samples that fall outside the caller's swath keep their stored values. With 5 samples a
      // side and an nbath of 6, port samples 3 and 4 map to -1 and -2 and are skipped.
      if (j < 0 || j >= nbath) continue;
      float *sample = bty + l.stride * i;
      // A null beam is zeroed and flagged, since the sample keeps its place in the ping. The next
      // extract therefore shows it as a flagged beam of depth zero.
      if (beamflag[j] == kNull) {
        std::fill_n(sample, l.stride, 0.0f);
        flags[i] = kSampleFlagged;
        continue;
      }
      sample[0] = static_cast<float>(sign * bathacrosstrack[j]);
      if (l.stride == 3) sample[1] = static_cast<float>(bathalongtrack[j]);
      sample[l.stride - 1] = static_cast<float>(bath[j]);
      flags[i] = (beamflag[j] & QZ_FLAG_FLAG) != 0 ? kSampleFlagged : 0;
    }
  }
  // Same centre rule as in extract. Only pixel values are written, as their positions follow from
  // the side's offsets and the ping's spacing.
  const int h = nss / 2;
  for (int side = 0; side < 2; side++) {
    float *pix = s.data_ptrs.pd_ss[side];
    for (int i = 0; i < l.ss[side]; i++)
      if (const int j = side == QZBS_PORT ? h - 1 - i : h + i; j >= 0 && j < nss) pix[i] = static_cast<float>(ss[j]);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

// Derives travel times and takeoff angles from the stored positions, because the module reads none
// from the ping. Non-survey records get only their kind before the failure from fail_not_survey is
// returned.
int ttimes(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, double *tt, double *angles,
           double *angles_forward, double *angles_null, double *heave, double *alongtrack_offset, double *draft,
           double *ssv, int *error) {
  constexpr const char *kName = "qzsys_mr1v2001_ttimes";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const bs_ping &p = s.ping;
  *ssv = qzbs_isnanf(p.png_sndvel) ? kSoundSpeed : p.png_sndvel;
  *draft = p.png_depth.value;
  const Sides l(s);
  *nbeams = l.nbath;
  // Beams without a sample on the shorter side keep these zeros, and heave and along-track offset
  // stay zero for all beams.
  for (double *a : {tt, angles, angles_forward, angles_null, heave, alongtrack_offset}) std::fill_n(a, l.nbath, 0.0);
  const int c = l.nbath / 2;
  const double sndvel = p.png_sndvel;
  for (int side = 0; side < 2; side++) {
    const float *bty = s.data_ptrs.pd_bty[side];
    const double sign = side == QZBS_PORT ? -1.0 : 1.0;
    for (int i = 0; i < l.bty[side]; i++) {
      const int j = side == QZBS_PORT ? c - 1 - i : c + i;
      const double x = sign * bty[l.stride * i];
      const double y = l.along(bty, i);
      // Depths count from the surface, so the transducer depth is taken off to get the vertical
      // leg, with the sign of the stored depth ignored.
      const double z = std::fabs(static_cast<double>(l.depth(bty, i))) - p.png_depth.value;
      // Two-way time along a straight path. With x 300, y 0, a depth of 500, a transducer at 100
      // and 1500 for the speed, z is 400, the range 500 and the time 1000 / 1500 = 0.667 s.
      tt[j] = 2.0 * std::sqrt(x * x + y * y + z * z) / sndvel;
      int e = QZ_ERROR_NONE;
      qz_xyz_to_takeoff(0, x, y, z, &angles[j], &angles_forward[j], &e);
      angles_null[j] = kAnglesNull;
    }
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

int detects(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, int *det, int *error) {
  constexpr const char *kName = "qzsys_mr1v2001_detects";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *nbeams = Sides(s).nbath;
  // The ping is not consulted for detection types: each beam, null or not, is reported as a phase
  // detection.
  std::fill_n(det, *nbeams, kDetectPhase);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

// Takes the ping's own altitude when it is present and positive, and otherwise estimates it from
// the bathymetry sample closest to the track.
int extract_altitude(int verbose, void *d, void *store_ptr, int *kind, double *transducer_depth, double *altitude,
                     int *error) {
  constexpr const char *kName = "qzsys_mr1v2001_extract_altitude";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const bs_ping &p = s.ping;
  *transducer_depth = qzbs_isnanf(p.png_depth.value) ? 0.0 : std::fabs(p.png_depth.value);
  if (!qzbs_isnanf(p.png_alt) && p.png_alt > 0.0f) {
    *altitude = p.png_alt;
  } else {
    // The nearest good sample, else the nearest of the others.
    const Sides l(s);
    // The start value also limits the search: a sample 10000 or more across track is never chosen,
    // and if none is nearer the altitude is 0.
    double good_x = kNoCandidate, other_x = kNoCandidate;
    // The pointers only record that a candidate was found; the depth is kept separately.
    const float *good = nullptr, *other = nullptr;
    float good_depth = 0.0f, other_depth = 0.0f;
    for (int side = 0; side < 2; side++) {
      const float *bty = s.data_ptrs.pd_bty[side];
      const unsigned int *flags = s.data_ptrs.pd_btyflags[side];
      for (int i = 0; i < l.bty[side]; i++) {
        // Taken without a sign, as both sides measure outwards and can be compared directly. On
        // equal distances the earlier sample stays, so port wins over starboard.
        const double x = bty[l.stride * i];
        if (flags[i] == 0 && x < good_x) {
          good_x = x;
          good = bty;
          good_depth = l.depth(bty, i);
        } else if (x < other_x) {
          other_x = x;
          other = bty;
          other_depth = l.depth(bty, i);
        }
      }
    }
    // A good sample wins even when a flagged one is nearer. With a good depth of 850 at 12 across
    // track, a flagged 840 at 3 and the transducer at 100, the altitude is 850 - 100 = 750.
    if (good != nullptr)
      *altitude = good_depth - *transducer_depth;
    else if (other != nullptr)
      *altitude = other_depth - *transducer_depth;
    else
      *altitude = 0.0;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

// Uses the same helpers as extract, so time, position and heading agree between the two. Speed and
// heave are reported as zero.
int extract_nav(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d, double *navlon,
                double *navlat, double *speed, double *heading, double *draft, double *roll, double *pitch,
                double *heave, int *error) {
  constexpr const char *kName = "qzsys_mr1v2001_extract_nav";
  trace_store(verbose, kName, d, store_ptr);
  const auto &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  ping_time(s, time_i, time_d);
  position(s, navlon, navlat);
  heading_of(s, heading);
  *speed = 0.0;
  *draft = s.ping.png_depth.value;
  *roll = s.ping.png_roll.value;
  *pitch = s.ping.png_pitch.value;
  *heave = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

// Changes navigation and attitude only and leaves the samples alone. On a non-survey record it
// does nothing and still returns success.
int insert_nav(int verbose, void *d, void *store_ptr, double time_d, double navlon, double navlat, double heading,
               double draft, double roll, double pitch, int *error) {
  constexpr const char *kName = "qzsys_mr1v2001_insert_nav";
  trace_store(verbose, kName, d, store_ptr);
  auto &s = *static_cast<Store *>(store_ptr);
  if (s.kind == QZ_DATA_DATA) {
    set_position_heading(s, time_d, navlon, navlat, heading);
    s.ping.png_depth.value = static_cast<float>(draft);
    s.ping.png_roll.value = static_cast<float>(roll);
    s.ping.png_pitch.value = static_cast<float>(pitch);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

// Makes a deep copy into an existing store. The target must come from alloc or hold an earlier
// ping, because its annotation is freed and its buffer resized here.
int copy(int verbose, void *d, void *store_ptr, void *copy_ptr, int *error) {
  constexpr const char *kName = "qzsys_mr1v2001_copy";
  trace_store(verbose, kName, d, store_ptr);
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself has to stop here, or the annotation would be freed before it is
  // read.
  if (copy_ptr == store_ptr) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  const auto &from = *static_cast<const Store *>(store_ptr);
  auto &to = *static_cast<Store *>(copy_ptr);
  to.kind = from.kind;
  to.header.mf_version = from.header.mf_version;
  to.header.mf_count = from.header.mf_count;
  std::free(to.header.mf_log);
  to.header.mf_log = nullptr;
  if (from.header.mf_count > 0) {
    const size_t have = from.header.mf_log != nullptr ? std::strlen(from.header.mf_log) : 0;
    // The shorter of the string and its stated count is copied. A count of 40 with a text of 25
    // characters allocates 26 bytes, the last for the terminator.
    const size_t n = std::min(have, static_cast<size_t>(from.header.mf_count));
    to.header.mf_log = static_cast<char *>(std::malloc(n + 1));
    if (to.header.mf_log == nullptr) {
      *error = QZ_ERROR_NO_MEMORY;
      return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
    }
    if (n > 0) std::memcpy(to.header.mf_log, from.header.mf_log, n);
    to.header.mf_log[n] = '\0';
  }
  // The ping goes first, because the resize below takes its sizes from the target's own counts.
  to.ping = from.ping;
  // The destination's buffer grows by its own size, never by the source's
  // figure, so it holds both what the counts need and the bytes copied.
  const unsigned int bytes = from.data_buffer != nullptr ? from.data_size : 0;
  if (qzbs_pngrealloc(&to.ping, &to.data_buffer, &to.data_size) != QZBS_SUCCESS) {
    *error = QZ_ERROR_NO_MEMORY;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (to.data_size < bytes) {
    void *grown = std::realloc(to.data_buffer, bytes);
    if (grown == nullptr) {
      *error = QZ_ERROR_NO_MEMORY;
      return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
    }
    // realloc may have moved the block, so the new address has to be stored before anything is
    // copied into it.
    to.data_buffer = static_cast<unsigned char *>(grown);
    to.data_size = bytes;
  }
  if (bytes > 0) std::memcpy(to.data_buffer, from.data_buffer, bytes);
  // The pointers are worked out afresh for the target's buffer, as those of the source refer to
  // its own memory. This has to follow the last resize, which can move the buffer.
  qzbs_getpngdataptrs(&to.ping, to.data_buffer, &to.data_ptrs);
  std::memcpy(to.comment, from.comment, sizeof(to.comment));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

}  // namespace

extern "C" {

// The function try block puts the whole body under the handlers from QZ_ENTRY_CATCH, which are
// given error. The other entry points follow the same pattern.
int qzsys_mr1v2001_alloc(int verbose, void *d, void **store_ptr, int *error) try {
  return alloc(verbose, d, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mr1v2001_deall(int verbose, void *d, void **store_ptr, int *error) try {
  return deall(verbose, d, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mr1v2001_dimensions(int verbose, void *d, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                              int *error) try {
  return dimensions(verbose, d, store_ptr, kind, nbath, namp, nss, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mr1v2001_extract(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d,
                           double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                           int *nss, char *beamflag, double *bath, double *, double *bathacrosstrack,
                           double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                           char *comment, int *error) try {
  // The amplitude array has no name in the signature because it is never written; the count
  // returned for it is zero.
  return extract(verbose, d, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, nbath, namp, nss,
                 beamflag, bath, bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack, comment, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mr1v2001_insert(int verbose, void *d, void *store_ptr, int kind, const int *, double time_d, double navlon,
                          double navlat, double, double heading, int nbath, int, int nss, const char *beamflag,
                          const double *bath, const double *, const double *bathacrosstrack,
                          const double *bathalongtrack, const double *ss, const double *, const double *,
                          const char *comment, int *error) try {
  // Calendar time, speed, amplitudes and sidescan positions are dropped: time_d alone sets the
  // time, and insert has no use for the rest.
  return insert(verbose, d, store_ptr, kind, time_d, navlon, navlat, heading, nbath, nss, beamflag, bath,
                bathacrosstrack, bathalongtrack, ss, comment, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mr1v2001_ttimes(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, double *tt, double *angles,
                          double *angles_forward, double *angles_null, double *heave, double *alongtrack_offset,
                          double *draft, double *ssv, int *error) try {
  return ttimes(verbose, d, store_ptr, kind, nbeams, tt, angles, angles_forward, angles_null, heave, alongtrack_offset,
                draft, ssv, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mr1v2001_detects(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, int *det, int *error) try {
  return detects(verbose, d, store_ptr, kind, nbeams, det, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mr1v2001_extract_altitude(int verbose, void *d, void *store_ptr, int *kind, double *transducer_depth,
                                    double *altitude, int *error) try {
  return extract_altitude(verbose, d, store_ptr, kind, transducer_depth, altitude, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mr1v2001_extract_nav(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d,
                               double *navlon, double *navlat, double *speed, double *heading, double *draft,
                               double *roll, double *pitch, double *heave, int *error) try {
  return extract_nav(verbose, d, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, draft, roll, pitch,
                     heave, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mr1v2001_insert_nav(int verbose, void *d, void *store_ptr, const int *, double time_d, double navlon,
                              double navlat, double, double heading, double draft, double roll, double pitch, double,
                              int *error) try {
  // Calendar time, speed and heave are ignored here, so changing them through this call has no
  // effect on the ping.
  return insert_nav(verbose, d, store_ptr, time_d, navlon, navlat, heading, draft, roll, pitch, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_mr1v2001_copy(int verbose, void *d, void *store_ptr, void *copy_ptr, int *error) try {
  return copy(verbose, d, store_ptr, copy_ptr, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
