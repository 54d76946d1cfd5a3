// Format 88 read slot: after each read, asynchronous navigation, attitude,
// heading, sensor depth and altitude go into the descriptor's interpolation
// lists, and every survey ping is completed with a bathymetry record whose
// optional data place each sounding.
#include <cmath>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/formats/reson7k/qzsys_reson7k_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_navint.h"

namespace {

using namespace qz::reson7k;

// The interpolation lists take degrees. Fails (error 1) when a list cannot
// keep a sample: later pings would be placed without it.
int feed_lists(int verbose, qz_io_descriptor *d, qzsys_reson7k &s, int *error) {
  // Stays at success for kinds that feed no list; each case below replaces it with the result of
  // its last call.
  int status = QZ_SUCCESS;
  const double t = s.time_d;
  switch (s.kind) {
    case QZ_DATA_NAV1:
      status = qz_navint_add(verbose, d, t, kRadToDeg * s.position.longitude, kRadToDeg * s.position.latitude, error);
      break;
    case QZ_DATA_NAV2: {
      auto &b = s.bluefin;
      // The frame count comes from the record, so the size of the nav array limits it too.
      const int frames =
          b.number_frames < QZSYS_RESON7K_BLUEFIN_FRAMES ? b.number_frames : QZSYS_RESON7K_BLUEFIN_FRAMES;
      for (int i = 0; i < frames && status == QZ_SUCCESS; ++i) {
        auto &f = b.nav[i];
        // Each frame carries its own time, which is used in place of the record time.
        status = qz_navint_add(verbose, d, f.position_time, kRadToDeg * f.longitude, kRadToDeg * f.latitude, error);
        // Heave is passed as 0.0 here; roll and pitch come from the frame.
        if (status == QZ_SUCCESS)
          status = qz_attint_add(verbose, d, f.position_time, 0.0, kRadToDeg * f.roll, kRadToDeg * f.pitch, error);
        if (status == QZ_SUCCESS) status = qz_hedint_add(verbose, d, f.position_time, kRadToDeg * f.yaw, error);
        // A depth equal to the newest in the list is left out, also across records: 50.0, 50.0,
        // 50.2 add two samples. The count is tested first so that an empty list is not indexed at
        // -1.
        if (status == QZ_SUCCESS && (d->nsonardepth < 1 || d->sonardepth_sonardepth[d->nsonardepth - 1] != f.depth)) {
          // A frame without a depth time borrows its position time. This changes the stored frame,
          // not just the value passed on.
          if (f.depth_time <= 0.0) f.depth_time = f.position_time;
          status = qz_depint_add(verbose, d, f.depth_time, f.depth, error);
        }
        // Altitudes count only between 0 and 250, both excluded. Repeats are judged against the
        // previous frame of this record, so its first frame is added even if it equals the last
        // one of the record before.
        if (status == QZ_SUCCESS && f.altitude > 0.0 && f.altitude < 250.0 &&
            (i == 0 || f.altitude != b.nav[i - 1].altitude))
          status = qz_altint_add(verbose, d, f.position_time, f.altitude, error);
      }
      break;
    }
    case QZ_DATA_NAV3:
      status =
          qz_navint_add(verbose, d, t, kRadToDeg * s.navigation.longitude, kRadToDeg * s.navigation.latitude, error);
      if (status == QZ_SUCCESS) status = qz_hedint_add(verbose, d, t, kRadToDeg * s.navigation.heading, error);
      break;
    case QZ_DATA_ATTITUDE:
      // Three record types share this kind and differ in how they time their samples, so the type
      // decides.
      if (s.type == R7KRECID_Attitude) {
        const auto &a = s.attitude;
        const int n = a.n < a.nalloc ? a.n : a.nalloc;
        for (int i = 0; i < n && status == QZ_SUCCESS; ++i) {
          // Offsets are in milliseconds from the record time: 250 gives t + 0.25 s.
          const double ti = t + 0.001 * a.delta_time[i];
          status = qz_attint_add(verbose, d, ti, a.heave[i], kRadToDeg * a.roll[i], kRadToDeg * a.pitch[i], error);
          if (status == QZ_SUCCESS) status = qz_hedint_add(verbose, d, ti, kRadToDeg * a.heading[i], error);
        }
      } else if (s.type == R7KRECID_RollPitchHeave) {
        const auto &r = s.rollpitchheave;
        status = qz_attint_add(verbose, d, t, r.heave, kRadToDeg * r.roll, kRadToDeg * r.pitch, error);
      } else if (s.type == R7KRECID_CustomAttitude && s.customattitude.frequency > 0.0f) {
        const auto &c = s.customattitude;
        const int n = c.n < c.nalloc ? c.n : c.nalloc;
        for (int i = 0; i < n && status == QZ_SUCCESS; ++i) {
          // Samples are evenly spaced: at 50 Hz, sample 5 lies at t + 0.1 s. The frequency was
          // tested above zero before this division.
          const double ti = t + i / static_cast<double>(c.frequency);
          status = qz_attint_add(verbose, d, ti, c.heave[i], kRadToDeg * c.roll[i], kRadToDeg * c.pitch[i], error);
          if (status == QZ_SUCCESS) status = qz_hedint_add(verbose, d, ti, kRadToDeg * c.heading[i], error);
        }
      }
      break;
    case QZ_DATA_HEADING:
      status = qz_hedint_add(verbose, d, t, kRadToDeg * s.heading.heading, error);
      break;
    case QZ_DATA_ALTITUDE:
      status = qz_altint_add(verbose, d, t, s.altitude.altitude, error);
      break;
    case QZ_DATA_SONARDEPTH:
      // A depth of exactly 0 or a nonzero descriptor adds nothing, and this is not an error.
      if (s.depth.descriptor == 0 && s.depth.depth != 0.0f) status = qz_depint_add(verbose, d, t, s.depth.depth, error);
      break;
    default:
      break;
  }
  return status;
}

// A ping without a bathymetry record gets one from its raw detections, else
// from its detections.
void bathymetry_from_detections(qzsys_reson7k &s) {
  // Fills in the ping's identity and beam count. Ranges and positions are left to
  // compute_optional, which the caller runs next because optionaldata is 0.
  auto &b = s.bathymetry;
  if (s.read_v2rawdetection) {
    const auto &r = s.v2rawdetection;
    b.header = r.header;
    b.serial_number = r.serial_number;
    b.ping_number = r.ping_number;
    b.multi_ping = r.multi_ping;
    // Bathymetry arrays are indexed by beam number, and raw detections may skip beams. Detections
    // for beams 3, 7 and 12 give 13 beams, which takes the last detection to have the highest
    // number.
    b.number_beams = r.number_beams > 0 ? r.beam_descriptor[r.number_beams - 1] + 1u : 0u;
  } else if (s.read_v2detection) {
    const auto &r = s.v2detection;
    b.header = r.header;
    b.serial_number = r.serial_number;
    b.ping_number = r.ping_number;
    b.multi_ping = r.multi_ping;
    b.number_beams = r.number_beams;
  } else {
    // Without either record read_bathymetry stays unset, and the ping goes on without soundings.
    return;
  }
  // The copied header still bears the detection record's type and would otherwise be taken for
  // one.
  b.header.record_type_id = R7KRECID_7kBathymetricData;
  b.layer_comp_flag = b.sound_vel_flag = 0;
  b.sound_velocity = static_cast<float>(sound_speed(s));
  b.optionaldata = 0;
  s.read_bathymetry = 1;
}

// Places each sounding from the ping's ranges and angles and the platform
// at the ping time.
void compute_optional(int verbose, qz_io_descriptor *d, qzsys_reson7k &s) {
  auto &b = s.bathymetry;
  const double t = s.time_d;
  double heading = 0.0, lon = 0.0, lat = 0.0, speed = 0.0, sensordepth = 0.0, heave = 0.0, roll = 0.0, pitch = 0.0;
  // Interpolation errors stay in this local variable and do not fail the read; what could not be
  // interpolated keeps its starting value of zero.
  int e = QZ_ERROR_NONE;
  // The heading goes first because the position call takes it as input. Sensor depth is looked up
  // only when both succeed.
  if (qz_hedint_interp(verbose, d, t, &heading, &e) == QZ_SUCCESS &&
      qz_navint_interp(verbose, d, t, heading, 0.0, &lon, &lat, &speed, &e) == QZ_SUCCESS)
    qz_depint_interp(verbose, d, t, &sensordepth, &e);
  if (qz_attint_interp(verbose, d, t, &heave, &roll, &pitch, &e) != QZ_SUCCESS) heave = roll = pitch = 0.0;

  b.optionaldata = 1;
  b.height_source = 1;
  b.tide = 0.0f;
  // The lists give degrees while the record holds radians.
  b.longitude = kDegToRad * lon;
  b.latitude = kDegToRad * lat;
  b.heading = static_cast<float>(kDegToRad * heading);
  // Roll and pitch must be stored before any beam is placed, as the calls to place below read them
  // back from the record.
  b.roll = static_cast<float>(kDegToRad * roll);
  b.pitch = static_cast<float>(kDegToRad * pitch);
  b.heave = static_cast<float>(heave);
  b.vehicle_height = static_cast<float>(-sensordepth);
  // Ranges are two-way travel times, so half the sound speed turns them into distance: 0.02 s at
  // 1500 m/s is 15 m.
  const double half_c = sound_speed(s) / 2.0;

  // Takes its angles in degrees and needs b.range[beam] set beforehand. With r = 15 m, theta 60
  // and phi 0 degrees, xtrack is 12.99 m, ltrack 0 and depth 7.5 m plus sensor depth less heave.
  const auto place = [&](uint32_t beam, double alpha, double beta) {
    double theta = 0.0, phi = 0.0;
    qz_rollpitch_to_takeoff(verbose, alpha, beta, &theta, &phi, &e);
    const double r = b.range[beam] * half_c;
    theta *= kDegToRad;
    phi *= kDegToRad;
    b.xtrack[beam] = static_cast<float>(r * std::sin(theta) * std::cos(phi));
    b.ltrack[beam] = static_cast<float>(r * std::sin(theta) * std::sin(phi));
    b.depth[beam] = static_cast<float>(r * std::cos(theta) + sensordepth - heave);
    b.pointing_angle[beam] = static_cast<float>(theta);
    b.azimuth_angle[beam] = static_cast<float>(phi);
  };
  // Zeroes the quality and the position of a beam; its range is left as it is.
  const auto clear_beam = [&](uint32_t i) {
    b.quality[i] = 0;
    b.depth[i] = b.ltrack[i] = b.xtrack[i] = b.pointing_angle[i] = b.azimuth_angle[i] = 0.0f;
  };

  if (s.read_v2rawdetection) {
    const auto &r = s.v2rawdetection;
    // Raw detections may leave gaps, so each beam is cleared first and those without a detection
    // stay at quality 0.
    for (uint32_t i = 0; i < b.number_beams && i < QZSYS_RESON7K_MAX_BEAMS; ++i) clear_beam(i);
    const double rate = r.sampling_rate;
    for (uint32_t i = 0; i < r.number_beams; ++i) {
      const uint32_t beam = r.beam_descriptor[i];  // below 1024, checked by the reader
      // The detection point is a sample number: 3000 at 30000 samples per second is 0.1 s. A zero
      // rate gives range 0 and avoids the division.
      b.range[beam] = rate != 0.0 ? static_cast<float>(r.detection_point[i] / rate) : 0.0f;
      b.quality[beam] = static_cast<uint8_t>(r.quality[i] & 0xFF);
      place(beam, kRadToDeg * (b.pitch + r.tx_angle), 90.0 - kRadToDeg * (r.rx_angle[i] - b.roll));
    }
  } else if (s.read_v2detection) {
    const auto &r = s.v2detection;
    for (uint32_t i = 0; i < r.number_beams; ++i) {
      uint32_t beam = i;
      // When a detection setup was read, it maps the detection to its beam; otherwise the index
      // itself is the beam.
      if (s.read_v2detectionsetup && i < s.v2detectionsetup.number_beams) beam = s.v2detectionsetup.descriptor[i];
      if (beam >= QZSYS_RESON7K_MAX_BEAMS) continue;
      // Here the range is already a time and needs no sampling rate.
      b.range[beam] = r.range[i];
      place(beam, kRadToDeg * (r.angle_y[i] + b.pitch + s.volatilesettings.steering_vertical),
            90.0 - kRadToDeg * (r.angle_x[i] - b.roll));
    }
  } else {
    // With no detections the record's own ranges are placed using the angles of the beam geometry,
    // whose beam count replaces the stored one.
    const auto &g = s.beamgeometry;
    b.number_beams = g.number_beams < QZSYS_RESON7K_MAX_BEAMS ? g.number_beams : QZSYS_RESON7K_MAX_BEAMS;
    for (uint32_t i = 0; i < b.number_beams; ++i) {
      // The low four bits decide: quality 0x30 clears the beam, 0x33 places it.
      if ((b.quality[i] & 0x0F) == 0) {
        clear_beam(i);
        continue;
      }
      place(i, kRadToDeg * (b.pitch + g.angle_alongtrack[i] + s.volatilesettings.steering_vertical),
            90.0 - kRadToDeg * (g.angle_acrosstrack[i] - b.roll));
    }
  }
  b.optionaldata = 1;
  // Needs the final beam count, so it comes after the branches: 256 beams give 88 + 2304 = 2392.
  b.header.opt_data_offset = 88 + 9 * b.number_beams;
}

}  // namespace

namespace qz::reson7k {

// The first positive value wins: the ping's settings, then the first environment frame, then 1500
// m/s. Every sound speed used above comes through here, so the stored velocity and the ranges
// agree.
double sound_speed(const qzsys_reson7k &s) {
  if (s.volatilesettings.sound_velocity > 0.0f) return s.volatilesettings.sound_velocity;
  if (s.bluefin.env[0].sound_speed > 0.0f) return s.bluefin.env[0].sound_speed;
  return 1500.0;
}

}  // namespace qz::reson7k

extern "C" int qzr_rt_reson7kr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_reson7k *>(store_ptr);
  int status = qzr_reson7kr_rd_data(verbose, d, &s, error);
  // A survey ping dated before 2004 is refused here, before any soundings or sidescan are made
  // from it.
  if (status == QZ_SUCCESS && s.kind == QZ_DATA_DATA && s.time_i[0] < 2004) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    status = QZ_FAILURE;
  }
  if (status == QZ_SUCCESS) status = feed_lists(verbose, d, s, error);
  if (status == QZ_SUCCESS) {
    if (s.kind == QZ_DATA_DATA) {
      // The order matters: a record built from detections has optionaldata 0, so the next line
      // places its soundings. One that arrived with optional data keeps them.
      if (!s.read_bathymetry) bathymetry_from_detections(s);
      if (s.read_bathymetry && s.bathymetry.optionaldata == 0) compute_optional(verbose, d, s);
      // Sidescan is made last because it is built for pings that have bathymetry. The saved pixel
      // size and swath width are passed by address from the descriptor and so outlast this call.
      if (s.read_bathymetry && !s.read_processedsidescan)
        status = qzsys_reson7k_makess_source(verbose, d, &s, 0, 0, &saved(d, kPixelSize), 0, &saved(d, kSwathWidth), 1,
                                             error);
    }
  }
  // Kind and error are handed to the descriptor after failures as well as successes.
  d->new_kind = s.kind;
  d->new_error = *error;
  return status;
}
QZ_ENTRY_CATCH(error)
