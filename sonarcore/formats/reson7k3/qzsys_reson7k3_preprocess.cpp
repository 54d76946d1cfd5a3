// Format 89 preprocessing: a ping's soundings computed from its raw
// detections with navigation, sensor depth, heading and attitude from the
// caller's series moved to the sonar by the platform model, by ray
// geometry; beam flags set, optional data filled, sidescan rebuilt.
//
// The status and error stay in agreement: the first failure (a series
// missing, a platform call or a ray that fails) is what the call reports,
// with its error, even when later steps succeed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/reson7k/r7k_series.hpp"
#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/formats/reson7k3/qzsys_reson7k3_preprocess_trace.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_time.h"

// Turns one ping's raw or segmented detections into soundings, then has its sidescan rebuilt from
// them. Control runs through one entry point: it reads the kluges, settles the ping time,
// interpolates the caller's series at that time, moves the result to the sonar and places the
// detections one by one. The order matters, because angle and sound speed corrections must be in
// the store before placement, and the sidescan step reads the depths, offsets and beam flags that
// placement writes. Platform, ray and sidescan results pass through one Outcome, so work goes on
// after a failure while the first one is kept for the caller.
extern "C" int qzsys_reson7k3_makess_source(int verbose, void *sonarcore_ptr, void *store_ptr, int source,
                                            int pixel_size_set, double *pixel_size, int swath_width_set,
                                            double *swath_width, int pixel_int, int *error);

namespace {

using namespace qz::reson7k3;
using qz::r7k::Series;

// The store's records hold angles in radians, while the series, the platform calls and the ray
// geometry work in degrees, so values are converted at each crossing.
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

// These ids arrive in pars.kluge_id, and the trace of the parameters names them by the same
// numbers, so the two lists have to change together.
enum Kluge { kBeamPatternSnell = 1, kSoundSpeedSnell = 2, kZeroAttitudeCorrection = 3, kZeroAlongTrackAngles = 4 };

// The first failure and its error stand.
struct Outcome {
  int status = QZ_SUCCESS;
  int error = QZ_ERROR_NONE;
  // Successes and later failures are ignored. A failure that brings no error code is given
  // QZ_ERROR_OTHER, so a failed status is never paired with QZ_ERROR_NONE.
  void take(int s, int e) {
    if (status == QZ_SUCCESS && s != QZ_SUCCESS) {
      status = s;
      error = e != QZ_ERROR_NONE ? e : QZ_ERROR_OTHER;
    }
  }
};

// Applies Snell's law to an angle in radians by scaling its sine. The clamp keeps asin defined: 60
// degrees with a factor of 1.2 gives a sine of 1.039, which is held at 1 and comes back as 90
// degrees instead of NaN.
double snell(double angle, double factor) {
  return std::asin(std::clamp(std::sin(angle) * factor, -1.0, 1.0));
}

// The header of every ping record present, in the order the ping time
// follows.
template <typename Fn>
void each_ping_header(qzsys_reson7k3 &s, Fn &&fn) {
  // The pointers lead into the store, so fn may change the headers in place. The flags are copied
  // on each call, so a record whose flag was cleared since the last call is passed over.
  const std::pair<int, qzsys_reson7k3_header *> records[] = {
      {s.has_SonarSettings, &s.SonarSettings.header},
      {s.has_MatchFilter, &s.MatchFilter.header},
      {s.has_BeamGeometry, &s.BeamGeometry.header},
      {s.has_SideScan, &s.SideScan.header},
      {s.has_VerticalDepth, &s.VerticalDepth.header},
      {s.has_TVG, &s.TVG.header},
      {s.has_Image, &s.Image.header},
      {s.has_PingMotion, &s.PingMotion.header},
      {s.has_Beamformed, &s.Beamformed.header},
      {s.has_VernierProcessingDataRaw, &s.VernierProcessingDataRaw.header},
      {s.has_RawDetection, &s.RawDetection.header},
      {s.has_Snippet, &s.Snippet.header},
      {s.has_VernierProcessingDataFiltered, &s.VernierProcessingDataFiltered.header},
      {s.has_CompressedBeamformedMagnitude, &s.CompressedBeamformedMagnitude.header},
      {s.has_CompressedWaterColumn, &s.CompressedWaterColumn.header},
      {s.has_SegmentedRawDetection, &s.SegmentedRawDetection.header},
      {s.has_CalibratedBeam, &s.CalibratedBeam.header},
      {s.has_CalibratedSideScan, &s.CalibratedSideScan.header},
      {s.has_SnippetBackscatteringStrength, &s.SnippetBackscatteringStrength.header},
      {s.has_RemoteControlSonarSettings, &s.RemoteControlSonarSettings.header}};
  for (const auto &[flag, header] : records)
    if (flag != 0) fn(*header);
}

// Mounting of one array from the platform: angles, and the sign of its
// steering (-1 for an array mounted back to front).
struct Mount {
  qz_orientation align{};
  // Applied to the transmit steering and the receive angle before the ray geometry; it stays at 1
  // unless the platform's heading offset shows a reversed array.
  double sign = 1.0;
};

// Translates the caller's choice into a record id, for example 2 into 7028. Any other value gives
// 0, which leaves the choice to the sidescan step's own order of preference.
int sidescan_source(int choice) {
  switch (choice) {
    case 1: return 7058;
    case 2: return 7028;
    case 3: return 7007;
    case 4: return 7057;
    default: return 0;
  }
}

}  // namespace

// The store and the parameters must be given, since both are dereferenced at once. The descriptor
// and the platform may be null: without the first the pixel size is not carried between pings, and
// without the second the interpolated values stand as the sonar's own.
extern "C" int qzsys_reson7k3_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                                         void *preprocess_pars_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_reson7k3 *>(store_ptr);
  const auto &pars = *static_cast<const qz_preprocess_pars *>(preprocess_pars_ptr);
  *error = QZ_ERROR_NONE;

  double k1 = 1.0, k2 = 1.0;
  bool kluge1 = false, kluge2 = false, kluge4 = false;
  // The count is held to the size of the parameter arrays. When an id occurs twice, the later
  // factor replaces the earlier one.
  for (int i = 0; i < std::min(pars.n_kluge, QZ_PREPROCESS_MAX_KLUGE); ++i) {
    const double factor = pars.kluge_pars[i][0];
    if (pars.kluge_id[i] == kBeamPatternSnell) kluge1 = true, k1 = factor;
    if (pars.kluge_id[i] == kSoundSpeedSnell) kluge2 = true, k2 = factor;
    if (pars.kluge_id[i] == kZeroAlongTrackAngles) kluge4 = true;
  }
  if (verbose >= 2) trace_preprocess_pars(stderr, "qzsys_reson7k3_preprocess", pars);
  // Records other than ping data leave here untouched and successful, though their parameters have
  // been traced.
  if (s.kind != QZ_DATA_DATA) return QZ_SUCCESS;
  if (verbose >= 2) trace_ping_records(stderr, s);

  // Ping time: that of the last ping record present.
  double ping_time = 0.0;
  // Each call overwrites the one before, so with SonarSettings, RawDetection and Snippet present
  // it is the Snippet time that stands. With no ping record the time stays 0.
  each_ping_header(s, [&](qzsys_reson7k3_header &h) { ping_time = time_of(h.s7kTime); });
  // Done after the ping time is taken, so a dropped record can still have supplied it, and before
  // any new time is written, so its header keeps the old one.
  if (pars.ignore_water_column != 0) s.has_Beamformed = s.has_CompressedBeamformedMagnitude = 0;
  if (pars.timestamp_changed != 0) {
    ping_time = pars.time_d;
    int time_i[7], time_j[5];
    qz_get_date(verbose, ping_time, time_i);
    qz_get_jtime(verbose, time_i, time_j);
    s7kTime t{};
    t.Year = static_cast<uint16_t>(time_i[0]);
    // 7k time counts days from the start of the year, so the day comes from time_j and not from
    // the calendar day in time_i[2].
    t.Day = static_cast<uint16_t>(time_j[1]);
    t.Hours = static_cast<uint8_t>(time_i[3]);
    t.Minutes = static_cast<uint8_t>(time_i[4]);
    // Seconds carry their fraction: 12 s and 500000 microseconds become 12.5.
    t.Seconds = static_cast<float>(time_i[5] + 1.0e-6 * time_i[6]);
    if (verbose >= 2)
      std::fprintf(stderr, "Timestamp changed in function %s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d | ping_number:%d\n",
                   "qzsys_reson7k3_preprocess", time_i[0], time_i[1], time_i[2], time_i[3], time_i[4], time_i[5],
                   time_i[6], static_cast<int>(s.RawDetection.ping_number));
    each_ping_header(s, [&](qzsys_reson7k3_header &h) { h.s7kTime = t; });
  }

  // Longitude, latitude and heading bring their own interpolators. Plain averaging would fail
  // where a circle closes: headings 359 and 1 would give 180 instead of 0.
  const Series lon_s{pars.n_nav, pars.nav_time_d, pars.nav_lon, qz_linear_interp_longitude};
  const Series lat_s{pars.n_nav, pars.nav_time_d, pars.nav_lat, qz_linear_interp_latitude};
  const Series depth_s{pars.n_sensordepth, pars.sensordepth_time_d, pars.sensordepth_sensordepth};
  const Series heading_s{pars.n_heading, pars.heading_time_d, pars.heading_heading, qz_linear_interp_heading};
  const Series roll_s{pars.n_attitude, pars.attitude_time_d, pars.attitude_roll};
  const Series pitch_s{pars.n_attitude, pars.attitude_time_d, pars.attitude_pitch};
  const Series heave_s{pars.n_attitude, pars.attitude_time_d, pars.attitude_heave};
  const Series speed_s{pars.n_soundspeed, pars.soundspeed_time_d, pars.soundspeed_soundspeed};
  double lon = 0.0, lat = 0.0, sensordepth = 0.0, heading = 0.0, roll = 0.0, pitch = 0.0, heave = 0.0, soundspeed = 0.0;
  bool interpolated = lon_s.at(verbose, ping_time, &lon);
  // The lookup stands before the && so that it runs even when an earlier series has failed; the
  // other way round, short-circuiting would leave the later values at 0.
  interpolated = lat_s.at(verbose, ping_time, &lat) && interpolated;
  interpolated = depth_s.at(verbose, ping_time, &sensordepth) && interpolated;
  interpolated = heading_s.at(verbose, ping_time, &heading) && interpolated;
  interpolated = roll_s.at(verbose, ping_time, &roll) && interpolated;
  interpolated = pitch_s.at(verbose, ping_time, &pitch) && interpolated;
  interpolated = heave_s.at(verbose, ping_time, &heave) && interpolated;
  // Sound speed counts as missing only when a correction needs it, so callers without such a
  // series do not fail.
  if (pars.modify_soundspeed != 0 || kluge2) interpolated = speed_s.at(verbose, ping_time, &soundspeed) && interpolated;

  Outcome outcome;
  int e = QZ_ERROR_NONE;
  if (platform_ptr != nullptr) {
    // Results go to copies and are taken over on success, so a failed platform call leaves the
    // interpolated values in use.
    double plon = lon, plat = lat, pdepth = sensordepth;
    int st = qz_platform_position(verbose, platform_ptr, pars.target_sensor, 0, lon, lat, sensordepth, heading, roll,
                                  pitch, &plon, &plat, &pdepth, &e);
    outcome.take(st, e);
    if (st == QZ_SUCCESS) lon = plon, lat = plat, sensordepth = pdepth;
    double ph = heading, pr = roll, pp = pitch;
    st = qz_platform_orientation_target(verbose, platform_ptr, pars.target_sensor, 0, heading, roll, pitch, &ph, &pr,
                                        &pp, &e);
    outcome.take(st, e);
    if (st == QZ_SUCCESS) heading = ph, roll = pr, pitch = pp;
  }
  // Reported after the platform calls, so when both go wrong the platform's error is the one
  // returned.
  if (!interpolated) outcome.take(QZ_FAILURE, QZ_ERROR_MISSING_NAVATTITUDE);

  const bool raw = s.has_RawDetection != 0;
  // Raw detections take precedence; the segmented ones are used when there are none.
  const bool segmented = !raw && s.has_SegmentedRawDetection != 0;
  const bool recalculate = (s.has_RawDetection != 0 && s.RawDetection.optionaldata == 0) ||
                           (s.has_SegmentedRawDetection != 0 && s.SegmentedRawDetection.optionaldata == 0) ||
                           pars.recalculate_bathymetry != 0;
  if (recalculate && verbose >= 2) trace_ping_flags(stderr, "qzsys_reson7k3_preprocess", s);
  if (recalculate && (raw || segmented)) {
    double c = s.SonarSettings.sound_velocity > 0.0f ? s.SonarSettings.sound_velocity : 1500.0;
    auto &r = s.RawDetection;
    auto &g = s.SegmentedRawDetection;
    // Held to the array size for all loops below, while the record's own beam count is left as
    // read.
    const uint32_t n = raw ? std::min<uint32_t>(r.number_beams, kReson7k3MaxBeams)
                           : std::min<uint32_t>(g.n_rx, kReson7k3MaxBeams);
    const auto fill_optional = [&](auto &m) {
      for (uint32_t i = 0; i < n; ++i) m.depth[i] = m.alongtrack[i] = m.acrosstrack[i] = m.pointing_angle[i] = m.azimuth_angle[i] = 0.0f;
      m.frequency = s.SonarSettings.frequency;
      m.height_source = 1;
      m.tide = 0.0f;
      m.longitude = kDegToRad * lon;
      m.latitude = kDegToRad * lat;
      m.heading = static_cast<float>(kDegToRad * heading);
      m.roll = static_cast<float>(kDegToRad * roll);
      m.pitch = static_cast<float>(kDegToRad * pitch);
      m.heave = static_cast<float>(heave);
      // Heave is added when bit 0x2 of rx_flags is set: a sensor depth of 5.0 with a heave of 0.3
      // is then stored as 5.3.
      m.vehicle_depth = static_cast<float>((s.SonarSettings.rx_flags & 0x2) != 0 ? sensordepth + heave : sensordepth);
    };
    if (raw) {
      // Clears the top byte, which carries the beam flag, and keeps the 24 bits below it.
      for (uint32_t i = 0; i < n; ++i) r.rawdetectiondata[i].quality &= 0x00FFFFFFu;
      fill_optional(r);
    } else {
      for (uint32_t i = 0; i < n; ++i) g.segmentedrawdetectionrxdata[i].quality &= 0x00FFFFFFu;
      fill_optional(g);
    }
    if (kluge4 && raw)
      for (uint32_t i = 0; i < std::min<uint32_t>(r.number_beams, kReson7k3MaxBeamEntries); ++i)
        s.BeamGeometry.angle_alongtrack[i] = 0.0f;
    // Rewrites the receive angles in the detections themselves, so it has to run before they are
    // placed.
    const auto each_angle = [&](double factor) {
      for (uint32_t i = 0; i < n; ++i) {
        float &a = raw ? r.rawdetectiondata[i].rx_angle : g.segmentedrawdetectionrxdata[i].rxacross;
        a = static_cast<float>(snell(a, factor));
      }
    };
    if (kluge1) each_angle(k1);
    double f = 1.0;
    bool changed = false;
    if (pars.modify_soundspeed != 0 && c > 0.0) {
      // The ratio must be taken before c is replaced. Going from 1500 to 1530 gives 1.02, so an
      // angle whose sine is 0.5 ends with a sine of 0.51.
      f = soundspeed / c;
      c = soundspeed;
      changed = true;
    }
    if (kluge2) {
      // Stacks on the change above: with k2 at 1.01, c goes from 1530 to 1545.3 and the ratio from
      // 1.02 to 1.0302.
      c *= k2;
      f *= k2;
      changed = true;
    }
    if (changed) {
      s.SonarSettings.sound_velocity = static_cast<float>(c);
      each_angle(f);
    }

    Mount tx, rx;
    if (platform_ptr != nullptr) {
      for (int k = 0; k < 2; ++k) {
        Mount &m = k == 0 ? tx : rx;
        double h = 0.0, ro = 0.0, pi = 0.0;
        const int st = qz_platform_orientation_offset(verbose, platform_ptr, pars.target_sensor, k, &h, &ro, &pi, &e);
        if (k == 1) outcome.take(st, e);
        if (st != QZ_SUCCESS) continue;
        // A heading offset beyond 100 degrees either way means a reversed array. The half turn is
        // taken out and put in the sign instead: -170 becomes -350, then 10, with sign -1.
        if (h > 100.0 || h < -100.0) {
          h -= 180.0;
          if (h < 0.0) h += 360.0;
          m.sign = -1.0;
        }
        m.align = {ro, pi, h};
      }
    }

    const qz_orientation tx_attitude{roll, pitch, heading};
    const auto place = [&](auto &m, uint32_t i, double tt, double tx_steer, double rx_angle) {
      double rx_roll = roll, rx_pitch = pitch, rx_heading = heading;
      // The receive attitude is looked up at the echo's arrival, tt after the ping, because the
      // sonar moves in between; the transmit attitude stays that of the ping time.
      roll_s.at(verbose, ping_time + tt, &rx_roll);
      pitch_s.at(verbose, ping_time + tt, &rx_pitch);
      heading_s.at(verbose, ping_time + tt, &rx_heading);
      double azimuth = 0.0, depression = 0.0;
      const int st = qz_beaudoin(verbose, tx.align, tx_attitude, tx_steer * tx.sign, rx.align,
                                 qz_orientation{rx_roll, rx_pitch, rx_heading}, -kRadToDeg * rx_angle * rx.sign, heading,
                                 &azimuth, &depression, &e);
      outcome.take(st, e);
      // Travel time is two-way, hence the half: 0.1 s at 1500 m/s is a range of 75 m.
      const double range = tt * c / 2.0;
      // Depression is taken from the horizontal and theta from the vertical. At 75 m, a depression
      // of 60 and an azimuth of 90, theta is 30 degrees and phi 0, which gives 37.5 m across, 0
      // along and 64.95 m down before sensor depth and heave.
      const double theta = kDegToRad * (90.0 - depression);
      double phi = 90.0 - azimuth;
      if (phi < 0.0) phi += 360.0;
      phi *= kDegToRad;
      m.acrosstrack[i] = static_cast<float>(range * std::sin(theta) * std::cos(phi));
      m.alongtrack[i] = static_cast<float>(range * std::sin(theta) * std::sin(phi));
      m.depth[i] = static_cast<float>(range * std::cos(theta) + sensordepth - heave);
      m.pointing_angle[i] = static_cast<float>(theta);
      m.azimuth_angle[i] = static_cast<float>(kDegToRad * azimuth);
    };
    if (raw) {
      for (uint32_t i = 0; i < n; ++i) {
        auto &det = r.rawdetectiondata[i];
        // Stays 0 when both low quality bits are set. Either other value has its lowest bit set,
        // and that is the bit the sidescan step tests to reject a detection.
        uint32_t flag = 0;
        if ((det.quality & 3u) != 3u)
          flag = (r.detection_flags & 0x10u) != 0 && (det.flags & 0x1E00u) != 0 ? 0x21u : 0x81u;
        det.quality = (det.quality & 0x00FFFFFFu) | (flag << 24);
        // Detection points count samples: 3000 at 30000 per second is 0.1 s. A rate of 0 gives
        // time 0 and so range 0, avoiding the division.
        const double tt = r.sampling_rate != 0.0f ? det.detection_point / static_cast<double>(r.sampling_rate) : 0.0;
        place(r, i, tt, kRadToDeg * r.tx_angle, det.rx_angle);
      }
      // Marks the soundings as present, so this record no longer asks for recalculation by itself
      // on a later call.
      r.optionaldata = 1;
      r.header.OptionalDataOffset = r.number_beams * r.data_field_size + 163;
    } else {
      const uint32_t segments = std::min<uint32_t>(g.n_segments, kReson7k3MaxSegments);
      for (uint32_t i = 0; i < n; ++i) {
        auto &det = g.segmentedrawdetectionrxdata[i];
        const uint32_t flag = (det.quality & 3u) == 3u ? 0u : 0x81u;
        det.quality = (det.quality & 0x00FFFFFFu) | (flag << 24);
        // A segment the record does not have leaves the detection unplaced.
        if (det.seg == 0 || det.seg > segments) continue;
        // Segments are numbered from 1. A detection skipped just above has its flag set already
        // and keeps the zeros from fill_optional.
        const auto &seg = g.segmentedrawdetectiontxdata[det.seg - 1];
        const double tt = seg.samplerate != 0.0f ? det.detection / static_cast<double>(seg.samplerate) : 0.0;
        place(g, i, tt, kRadToDeg * seg.txalong, det.rxacross);
      }
      g.optionaldata = 1;
      g.header.OptionalDataOffset = g.n_segments * g.segment_field_size + g.n_rx * g.rx_field_size + 100;
    }
  }

  if (s.has_ProcessedSideScan == 0 || pars.recalculate_bathymetry != 0 || pars.multibeam_sidescan_source != 0) {
    double scratch_size = 0.0, scratch_width = 0.0;
    // The descriptor's saved slots keep the pixel size from ping to ping, which lets the sidescan
    // step limit its change. The scratch value of 0 means no previous size and so no limit.
    double *pixel_size = d != nullptr ? &saved(d, kPixelSize) : &scratch_size;
    double *swath_width = d != nullptr ? &saved(d, kSwathWidth) : &scratch_width;
    int sse = QZ_ERROR_NONE;
    const int st = qzsys_reson7k3_makess_source(verbose, d, &s, sidescan_source(pars.multibeam_sidescan_source), 0,
                                                pixel_size, 0, swath_width, 1, &sse);
    outcome.take(st, sse);
  }
  *error = outcome.error;
  return outcome.status;
}
QZ_ENTRY_CATCH(error)
