// The 7k system module's preprocessing of a survey ping: quality bytes of
// older software converted, an optional new time, the caller's navigation
// and attitude series interpolated and moved through the platform model,
// the soundings recomputed from travel times and steering angles, and the
// sidescan rebuilt.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/formats/reson7k/qzsys_reson7k_internal.hpp"
#include "sonarcore/formats/reson7k/r7k_series.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_time.h"

namespace {

using namespace qz::reson7k;

using qz::r7k::Series;

// Turns a stored ping into positioned soundings, editing the store in place. The entry function
// has converted_quality() rewrite the quality bytes, settles the ping time, samples the caller's
// series at that time and picks one sound speed. snell() then bends the stored receive angles, and
// the place lambda combines travel time, angles and attitude into one beam's position. The order
// matters: the quality rules use the recorded year, the series need the final time, and the
// positions need the corrected angles. The sidescan comes last, from the updated store.
uint8_t converted_quality(uint8_t q, int version, int year, bool bluefin, float range, float intensity,
                          const qz_preprocess_pars &pars) {
  // Below version 5 a byte of 16 or more is kept; a smaller one is replaced by a value that
  // depends on range alone: 0.05 gives 23, 0.004 gives 20 and 0 gives 0.
  if (version < 5) return q >= 16 ? q : range > 0.007f ? 23 : range > 0.0f ? 20 : 0;
  if (version == 5 && year < 2006) return q == 8 ? 47 : q == 4 ? 31 : q;
  // Years before 2006 have already returned, so this rule covers 2006 and 2007, with the two
  // tested values half those of the rule above.
  if (version == 5 && year <= 2007 && bluefin) return q == 4 ? 47 : q == 2 ? 31 : q;
  // Upper bits are dropped and rebuilt from the low four, so converting a converted byte again
  // under the same settings gives the same result. Bit 0x08 wins over 0x04: 0x0F becomes 0x2F,
  // 0x07 becomes 0x17.
  uint8_t out = q & 0x0F;
  out |= (out & 0x08) ? 0x20 : (out & 0x04) ? 0x10 : 0;
  const bool both = (out & 0x03) == 0x03;
  if ((version > 5 || year >= 2008) && bluefin && year <= 2010) {
    // On this path 0x40 marks a nonzero byte with neither of its two lowest bits set; 0x04 becomes
    // 0x54, while 0x05 becomes 0x15.
    if ((out & 0x03) == 0 && q != 0) out |= 0x40;
  } else if (both) {
    // With both low bits set, 0x40 is added only when the amplitude filter is on and the intensity
    // lies below the threshold. A nonzero byte lacking one of the two bits gets it regardless.
    if (pars.sounding_amplitude_filter != 0 && pars.sounding_amplitude_threshold > intensity) out |= 0x40;
  } else if (q != 0) {
    out |= 0x40;
  }
  return out;
}

// Scales the sine of each angle, in radians, by a ratio of sound speeds. The clamp keeps asin
// defined when the product passes 1: at 1.45 rad a factor of 1.02 gives about 1.013, which is held
// at 1 and returns a right angle instead of NaN.
void snell(float *angles, uint32_t n, double factor) {
  for (uint32_t i = 0; i < n; ++i)
    angles[i] = static_cast<float>(std::asin(std::clamp(factor * std::sin(angles[i]), -1.0, 1.0)));
}

}  // namespace

extern "C" int qzsys_reson7k_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                                        void *preprocess_pars_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *store = static_cast<qzsys_reson7k *>(store_ptr);
  const auto *pars = static_cast<const qz_preprocess_pars *>(preprocess_pars_ptr);
  if (d == nullptr || store == nullptr || pars == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  auto &s = *store;
  bool zero_attitude = false, zero_along = false, snell_beam = false, snell_speed = false;
  double beam_factor = 1.0, speed_factor = 1.0;
  // The count is capped at the size of the parameter arrays. If an id occurs twice, the later
  // factor replaces the earlier one.
  for (int k = 0; k < std::min(pars->n_kluge, QZ_PREPROCESS_MAX_KLUGE); ++k) {
    switch (pars->kluge_id[k]) {
      case 1:
        snell_beam = true;
        beam_factor = pars->kluge_pars[k][0];
        break;
      case 2:
        snell_speed = true;
        speed_factor = pars->kluge_pars[k][0];
        break;
      case 3:
        zero_attitude = true;
        break;
      case 4:
        zero_along = true;
        break;
      default:
        break;
    }
  }
  // Records of other kinds succeed unchanged; a survey ping without its bathymetry record fails
  // with the ignore error, as there is nothing to place.
  if (s.kind != QZ_DATA_DATA) return QZ_SUCCESS;
  if (s.read_bathymetry != 1) {
    *error = QZ_ERROR_IGNORE;
    return QZ_FAILURE;
  }
  auto &b = s.bathymetry;
  // The count comes from the record, so it is capped before it indexes the fixed beam arrays.
  const uint32_t nbeams = std::min<uint32_t>(b.number_beams, QZSYS_RESON7K_MAX_BEAMS);
  int time_i[7];
  double t = 0.0;
  set_time_from_header(b.header, time_i, &t);

  // A stored bluefin navigation record is what selects the bluefin rules for quality.
  const bool bluefin = s.nrec_bluefinnav > 0;
  // This has to run before the time stamp is replaced, because the recorded year picks the rule,
  // and before the soundings are computed, because the last of their three sources tests the
  // converted low bits.
  for (uint32_t i = 0; i < nbeams; ++i)
    b.quality[i] = converted_quality(b.quality[i], b.header.protocol_ver, b.header._7ktime.year, bluefin, b.range[i],
                                     b.intensity[i], *pars);
  // Clearing the flag makes the later steps treat the beamformed record as absent, so it gets no
  // new time stamp either.
  if (pars->ignore_water_column) s.read_v2beamformed = 0;

  if (pars->timestamp_changed) {
    t = pars->time_d;
    qz_get_date(verbose, t, time_i);
    int j[5];
    qz_get_jtime(verbose, time_i, j);
    // The record's time holds year, day of year, seconds with their fraction, hours and minutes.
    // The seconds are a float, so the full precision of the new time survives only in the store's
    // time_d.
    const qzsys_reson7k_time stamp{static_cast<uint16_t>(j[0]), static_cast<uint16_t>(j[1]),
                                   static_cast<float>(time_i[5] + 0.000001 * time_i[6]),
                                   static_cast<uint8_t>(time_i[3]), static_cast<uint8_t>(time_i[4])};
    // The table holds pointers into the store, so the loop below stamps the headers themselves,
    // and only those of records that were read.
    const std::pair<int, qzsys_reson7k_header *> headers[] = {
        {s.read_volatilesettings, &s.volatilesettings.header},
        {s.read_matchfilter, &s.matchfilter.header},
        {s.read_beamgeometry, &s.beamgeometry.header},
        {s.read_remotecontrolsettings, &s.remotecontrolsettings.header},
        {s.read_bathymetry, &b.header},
        {s.read_backscatter, &s.backscatter.header},
        {s.read_beam, &s.beam.header},
        {s.read_verticaldepth, &s.verticaldepth.header},
        {s.read_image, &s.image.header},
        {s.read_v2pingmotion, &s.v2pingmotion.header},
        {s.read_v2detectionsetup, &s.v2detectionsetup.header},
        {s.read_v2beamformed, &s.v2beamformed.header},
        {s.read_v2detection, &s.v2detection.header},
        {s.read_v2rawdetection, &s.v2rawdetection.header},
        {s.read_v2snippet, &s.v2snippet.header},
        {s.read_calibratedsnippet, &s.calibratedsnippet.header},
        {s.read_processedsidescan, &s.processedsidescan.header}};
    for (const auto &[read, header] : headers)
      if (read) header->_7ktime = stamp;
    std::copy(time_i, time_i + 7, s.time_i);
    s.time_d = t;
    if (verbose >= 2)
      std::fprintf(stderr,
                   "Timestamp changed in function %s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d | ping_number:%u\n",
                   "qzsys_reson7k_preprocess", time_i[0], time_i[1], time_i[2], time_i[3], time_i[4], time_i[5],
                   time_i[6], b.ping_number);
  }

  // The platform at the ping time; quantities without a series are 0.
  const Series lon_s{pars->n_nav, pars->nav_time_d, pars->nav_lon, qz_linear_interp_longitude};
  const Series lat_s{pars->n_nav, pars->nav_time_d, pars->nav_lat, qz_linear_interp_latitude};
  const Series depth_s{pars->n_sensordepth, pars->sensordepth_time_d, pars->sensordepth_sensordepth};
  const Series heading_s{pars->n_heading, pars->heading_time_d, pars->heading_heading, qz_linear_interp_heading};
  const Series roll_s{pars->n_attitude, pars->attitude_time_d, pars->attitude_roll};
  const Series pitch_s{pars->n_attitude, pars->attitude_time_d, pars->attitude_pitch};
  const Series heave_s{pars->n_attitude, pars->attitude_time_d, pars->attitude_heave};
  const Series speed_s{pars->n_soundspeed, pars->soundspeed_time_d, pars->soundspeed_soundspeed};
  double lon = 0, lat = 0, sensordepth = 0, heading = 0, roll = 0, pitch = 0, heave = 0, soundspeed = 0;
  // The series are sampled here, after any change of time, so that they are read at the new ping
  // time.
  lon_s.at(verbose, t, &lon);
  lat_s.at(verbose, t, &lat);
  depth_s.at(verbose, t, &sensordepth);
  heading_s.at(verbose, t, &heading);
  roll_s.at(verbose, t, &roll);
  pitch_s.at(verbose, t, &pitch);
  heave_s.at(verbose, t, &heave);
  speed_s.at(verbose, t, &soundspeed);

  // Without a platform model the target sensor simply has the interpolated attitude.
  double target_heading = heading, target_roll = roll, target_pitch = pitch;
  int status = QZ_SUCCESS;
  if (platform_ptr != nullptr) {
    // Position and depth are overwritten with those of the target sensor, while heading, roll and
    // pitch stay as interpolated; the target's attitude goes into separate variables.
    status = qz_platform_position(verbose, platform_ptr, pars->target_sensor, 0, lon, lat, sensordepth, heading, roll,
                                  pitch, &lon, &lat, &sensordepth, error);
    status &= qz_platform_orientation_target(verbose, platform_ptr, pars->target_sensor, 0, heading, roll, pitch,
                                             &target_heading, &target_roll, &target_pitch, error);
  }
  if (status != QZ_SUCCESS) return status;
  // Nonzero optionaldata means the ping already has soundings. They stay unless recalculation is
  // asked for, but the quality bytes and any new time stamp have been changed by now.
  if (b.optionaldata != 0 && pars->recalculate_bathymetry == 0) return QZ_SUCCESS;

  for (uint32_t i = 0; i < nbeams; ++i) {
    // Quality is cleared only when the chosen source brings its own. Beams that source does not
    // list then stay at zero quality and zero position instead of keeping old values.
    if (s.read_v2rawdetection || (s.read_v2detection && s.read_v2detectionsetup)) b.quality[i] = 0;
    b.depth[i] = b.ltrack[i] = b.xtrack[i] = b.pointing_angle[i] = b.azimuth_angle[i] = 0.0f;
  }
  b.height_source = 1;
  b.tide = 0.0f;
  // The record holds angles in radians, while the series and the platform model work in degrees.
  b.longitude = kDegToRad * lon;
  b.latitude = kDegToRad * lat;
  b.heading = static_cast<float>(kDegToRad * target_heading);
  b.roll = static_cast<float>(kDegToRad * target_roll);
  b.pitch = static_cast<float>(kDegToRad * target_pitch);
  b.heave = static_cast<float>(heave);
  // Height is the negative of depth. With a sensor depth of 3.0 and a heave of 0.2 it is -3.2 when
  // receive flag 0x2 is set, and -3.0 otherwise.
  b.vehicle_height = static_cast<float>(-sensordepth - ((s.volatilesettings.receive_flags & 0x2) ? heave : 0.0));

  double c = 1500.0;
  // The first positive speed wins, in this order, and 1500 remains if there is none. Zeros in both
  // settings records and 1482.5 in the bathymetry give 1482.5.
  for (double v : {static_cast<double>(s.volatilesettings.sound_velocity),
                   static_cast<double>(s.remotecontrolsettings.sound_velocity), static_cast<double>(b.sound_velocity),
                   static_cast<double>(s.bluefin.env[0].sound_speed)})
    if (v > 0.0) {
      c = v;
      break;
    }
  double ping_roll = target_roll, ping_pitch = target_pitch;
  if (zero_attitude) ping_roll = ping_pitch = 0.0;
  // This overwrites the stored along-track angles, which serve as transmit angles only when no
  // detection record is present.
  if (zero_along) std::fill(s.beamgeometry.angle_alongtrack, s.beamgeometry.angle_alongtrack + nbeams, 0.0f);
  // Corrects the receive angles of whichever angle records were read, in place. Successive calls
  // therefore multiply: the beam factor and the speed ratio both act on the same sines.
  const auto snell_all = [&](double factor) {
    if (s.read_v2rawdetection)
      snell(s.v2rawdetection.rx_angle, std::min<uint32_t>(s.v2rawdetection.number_beams, QZSYS_RESON7K_MAX_BEAMS),
            factor);
    if (s.read_v2detection)
      snell(s.v2detection.angle_x, std::min<uint32_t>(s.v2detection.number_beams, QZSYS_RESON7K_MAX_BEAMS), factor);
    if (s.read_beamgeometry) snell(s.beamgeometry.angle_acrosstrack, nbeams, factor);
  };
  if (snell_beam) snell_all(beam_factor);
  double ratio = 1.0;
  if (pars->modify_soundspeed && pars->n_soundspeed > 0 && c > 0.0) {
    // Going from 1500 to 1530 gives a ratio of 1.02, which moves a receive angle of 0.5 rad to
    // about 0.511.
    ratio = soundspeed / c;
    c = soundspeed;
    b.sound_velocity = static_cast<float>(c);
  }
  if (snell_speed) {
    ratio *= speed_factor;
    c *= speed_factor;
  }
  if (pars->modify_soundspeed || snell_speed) {
    // Storing the speed that the angles now match keeps the two consistent: a later run would
    // start from it and find a ratio of 1 for the same series value.
    s.volatilesettings.sound_velocity = static_cast<float>(c);
    snell_all(ratio);
  }

  // Mounting of the two arrays: zero without a platform model.
  qz_orientation tx_align{0, 0, 0}, rx_align{0, 0, 0};
  if (platform_ptr != nullptr) {
    // Index 0 is used for the transmit array and index 1 for the receive array of the same target
    // sensor.
    status = qz_platform_orientation_offset(verbose, platform_ptr, pars->target_sensor, 0, &tx_align.heading,
                                            &tx_align.roll, &tx_align.pitch, error);
    status &= qz_platform_orientation_offset(verbose, platform_ptr, pars->target_sensor, 1, &rx_align.heading,
                                             &rx_align.roll, &rx_align.pitch, error);
  }
  // Treats an array mounted facing backwards as a forward one with reversed steering. A heading of
  // 182 becomes 2 and returns -1; exactly 90 or 270 is left alone. It changes its argument, so it
  // must run before the alignments are used.
  const auto flip = [](qz_orientation &a) {
    if (a.heading > 90.0 && a.heading < 270.0) {
      a.heading -= 180.0;
      return -1.0;
    }
    return 1.0;
  };
  const double tx_factor = flip(tx_align) * kRadToDeg;
  // The factors also turn steering angles from radians to degrees. The receive side has the
  // opposite sign, so an unflipped receive array gets about -57.3 and a flipped one about +57.3.
  const double rx_factor = -flip(rx_align) * kRadToDeg;
  const double half_c = c / 2.0;
  const auto &vs = s.volatilesettings;

  // Computes one beam from its two-way travel time in seconds and its steering angles in radians,
  // and writes the result into the bathymetry arrays. The caller must pass a beam index within
  // those arrays.
  const auto place = [&](uint32_t beam, double travel, double tx_angle, double rx_angle, bool raw) {
    // The echo arrives after the ping, so receive attitude is sampled at that later time; the
    // ping-time values stand in where no series exists.
    const double tr = t + travel;
    double rx_roll = ping_roll, rx_pitch = ping_pitch, rx_heading = target_heading, rx_heave = heave;
    if (pars->n_attitude > 0) {
      roll_s.at(verbose, tr, &rx_roll);
      pitch_s.at(verbose, tr, &rx_pitch);
      heave_s.at(verbose, tr, &rx_heave);
    }
    if (pars->n_heading > 0) heading_s.at(verbose, tr, &rx_heading);
    // For detections that are not raw, the flags in the volatile settings drop receive roll, pitch
    // or heave. Raw detections keep the full motion whatever the flags say.
    if (!raw) {
      if (vs.receive_flags & 0x1) rx_roll = 0.0;
      if (vs.transmit_flags & 0x0F) rx_pitch = 0.0;
      if (vs.receive_flags & 0x2) rx_heave = 0.0;
    }
    double azimuth = 0.0, depression = 0.0;
    status = qz_beaudoin(verbose, tx_align, qz_orientation{ping_roll, ping_pitch, heading}, tx_angle * tx_factor,
                         rx_align, qz_orientation{rx_roll, rx_pitch, rx_heading}, rx_angle * rx_factor, heading,
                         &azimuth, &depression, error);
    // Changes an azimuth counted clockwise from ahead into an angle counted from starboard towards
    // ahead: 90 gives 0, all across-track, and 270 gives 180, which makes xtrack negative.
    double az = 90.0 - azimuth;
    if (az < 0.0) az += 360.0;
    // Theta is measured from straight down, so a depression of 90 gives 0.
    const double theta = kDegToRad * (90.0 - depression);
    // Half the speed is used because the travel time covers both ways: 0.2 s at 1500 gives 150. At
    // a theta of 60 degrees that is about 130 across and 75 down.
    const double rho = travel * half_c;
    az *= kDegToRad;
    b.xtrack[beam] = static_cast<float>(rho * std::sin(theta) * std::cos(az));
    b.ltrack[beam] = static_cast<float>(rho * std::sin(theta) * std::sin(az));
    // Heave is averaged over transmit and receive: 75 down, a sensor depth of 3 and heaves of 0.2
    // and 0.4 give 77.7.
    b.depth[beam] = static_cast<float>(rho * std::cos(theta) + sensordepth - (heave + rx_heave) / 2.0);
    b.pointing_angle[beam] = static_cast<float>(theta);
    b.azimuth_angle[beam] = static_cast<float>(az);
  };

  // Sources are tried from raw detections, through processed detections, to the ranges of the
  // bathymetry record itself.
  if (s.read_v2rawdetection) {
    const auto &r = s.v2rawdetection;
    for (uint32_t i = 0; i < std::min<uint32_t>(r.number_beams, QZSYS_RESON7K_MAX_BEAMS); ++i) {
      const uint32_t beam = r.beam_descriptor[i];
      // The descriptor comes from the data and indexes fixed arrays, and a zero sampling rate
      // would divide by zero; both cases skip the detection.
      if (beam >= QZSYS_RESON7K_MAX_BEAMS || r.sampling_rate == 0.0f) continue;
      // Sample number over rate gives seconds: 6000 at 30000 per second is 0.2.
      b.range[beam] = r.detection_point[i] / r.sampling_rate;
      b.quality[beam] = static_cast<uint8_t>(r.quality[i] & 0xFF);
      place(beam, b.range[beam], r.tx_angle, r.rx_angle[i], true);
    }
  } else if (s.read_v2detection) {
    const auto &r = s.v2detection;
    for (uint32_t i = 0; i < std::min<uint32_t>(r.number_beams, QZSYS_RESON7K_MAX_BEAMS); ++i) {
      // Without the setup record the position in the list is the beam number, and the quality
      // converted earlier stays in place.
      uint32_t beam = i;
      if (s.read_v2detectionsetup) {
        beam = s.v2detectionsetup.descriptor[i];
        if (beam >= QZSYS_RESON7K_MAX_BEAMS) continue;
        b.quality[beam] = static_cast<uint8_t>(s.v2detectionsetup.quality[i] & 0xFF);
      }
      b.range[beam] = r.range[i];
      place(beam, r.range[i], r.angle_y[i], r.angle_x[i], false);
    }
  } else {
    // Beams with no low quality bit set are not placed and keep the zeros written above.
    for (uint32_t i = 0; i < nbeams; ++i)
      if (b.quality[i] & 0x0F)
        place(i, b.range[i], s.beamgeometry.angle_alongtrack[i], s.beamgeometry.angle_acrosstrack[i], false);
  }
  // Marks the soundings as present, which is what the early return above tests on a later run.
  b.optionaldata = 1;
  // The optional data follow 9 bytes per beam, so 256 beams give an offset of 2392.
  b.header.opt_data_offset = 88 + 9 * b.number_beams;

  const int source = pars->multibeam_sidescan_source == 1   ? R7KRECID_7kCalibratedSnippetData
                     : pars->multibeam_sidescan_source == 2 ? R7KRECID_7kV2SnippetData
                     : pars->multibeam_sidescan_source == 3 ? R7KRECID_7kBackscatterImageData
                                                            : 0;
  const int ss = qzsys_reson7k_makess_source(verbose, d, &s, source, 0, &saved(d, kPixelSize), 0,
                                             &saved(d, kSwathWidth), 1, error);
  // Success needs both the sidescan and the last sounding status to be good.
  return ss & status;
}
QZ_ENTRY_CATCH(error)
