// Preprocessing of a kmall ping: navigation, speed, sensor depth, heading and
// attitude at each fan's ping time from the caller's series, every sounding
// re-pointed in the earth frame into the fan's #XQT record, and the sidescan
// synthesized when the store's #XQS belongs to another ping.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/geo/fastmath.hpp"
#include "sonarcore/geo/geometry.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_kmbes.h"

namespace {

constexpr int kKlugeAuvSentrySensorDepth = 6;

struct Series {
  int n;
  const double *t;
  const double *v;
  bool interp(int verbose, double at, double *out) const {
    if (n <= 0 || t == nullptr || v == nullptr) return false;
    int i = 0, error = 0;
    // The interpolation tables count from 1.
    return qz_linear_interp(verbose, t - 1, v - 1, n, at, out, &i, &error) == QZ_SUCCESS;
  }
};

bool has_kluge(const qz_preprocess_pars &p, int id) {
  const int n = std::clamp(p.n_kluge, 0, QZ_PREPROCESS_MAX_KLUGE);
  return std::find(p.kluge_id, p.kluge_id + n, id) != p.kluge_id + n;
}

// Speed over ground from the two fixes around t: numbering the fixes from
// 1, k is the last fix at or before t but at least 2, and fixes k-1 and k
// give it. Only a series of two or more fixes has such a pair.
bool speed_from_fixes(int verbose, const qz_preprocess_pars &p, double t, double lat, double *speed) {
  if (p.n_nav < 2) return false;
  const double *times = p.nav_time_d;
  int k = static_cast<int>(std::upper_bound(times, times + p.n_nav, t) - times);  // fixes at or before t
  k = std::clamp(k, 2, p.n_nav);
  const double dt = times[k - 1] - times[k - 2];
  if (!(dt > 0.0)) return false;
  double mtodeglon = 0.0, mtodeglat = 0.0;
  qz_coor_scale(verbose, lat, &mtodeglon, &mtodeglat);
  if (!(mtodeglon > 0.0) || !(mtodeglat > 0.0)) return false;
  const double dx = (p.nav_lon[k - 1] - p.nav_lon[k - 2]) / mtodeglon;
  const double dy = (p.nav_lat[k - 1] - p.nav_lat[k - 2]) / mtodeglat;
  *speed = std::sqrt(dx * dx + dy * dy) / dt;
  return true;
}

// Beams re-pointed a step: the scratch arrays stay small on the stack.
constexpr int kBeamChunk = 256;

// Steering angles the inline sine takes.
constexpr double kTameDegrees = 1e6;

// Inputs of the direction loop, one entry per beam of a chunk. The transmit
// axis is the fan's for every beam, but with both axes fixed for the loop GCC
// folds the parallel-axes test into a mask it cannot vectorise.
struct BeamChunk {
  double tx_x[kBeamChunk], tx_y[kBeamChunk], tx_z[kBeamChunk];
  double tx_sine[kBeamChunk], rx_steer[kBeamChunk];
  double azimuth[kBeamChunk], depression[kBeamChunk];
};

// Directions of beams [0, n) of a chunk in one loop free of calls and
// branches; a NaN depression where the common form does not hold. Made for
// AVX2 too where the processor has it: twice the beams a step. No FMA, so the
// values are the same on either path.
__attribute__((target_clones("avx2", "default"))) void beam_directions(BeamChunk &b, int n, const qz_vector &rx_axis,
                                                                      double heading) {
  const qz_vector rx = rx_axis;
  for (int i = 0; i < n; i++) {
    // The inline sine takes angles of sane size; a damaged one (or NaN) is
    // left to the general form through a NaN depression.
    const double steer = b.rx_steer[i];
    const bool tame = std::fabs(steer) < kTameDegrees;
    double steer_s = 0.0, steer_c = 0.0;
    qz::geo::sincos_deg(tame ? -steer : 0.0, steer_s, steer_c);
    const qz_vector tx{b.tx_x[i], b.tx_y[i], b.tx_z[i]};
    const qz::geo::BeamDirection beam = qz::geo::beam_direction_common(tx, b.tx_sine[i], rx, steer_s, heading);
    b.azimuth[i] = beam.azimuth;
    b.depression[i] = tame ? beam.depression : std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace

extern "C" int qzsys_kmbes_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                                      void *preprocess_pars_ptr, int *error) try {
  constexpr const char *func = "qzsys_kmbes_preprocess";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  (void)platform_ptr;
  *error = QZ_ERROR_NONE;
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *s = static_cast<qzsys_kmbes *>(store_ptr);
  const auto *p = static_cast<const qz_preprocess_pars *>(preprocess_pars_ptr);
  if (d == nullptr || s == nullptr || p == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return qz::trace::finish(verbose, func, QZ_FAILURE, error);
  }
  if (s->kind != QZ_DATA_DATA) return qz::trace::finish(verbose, func, QZ_SUCCESS, error);

  if (p->timestamp_changed) {
    s->time_d = p->time_d;
    qz_get_date(verbose, s->time_d, s->time_i);
    std::fprintf(stderr,
                 "Timestamp changed in function %s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d | ping_number:%d\n", func,
                 s->time_i[0], s->time_i[1], s->time_i[2], s->time_i[3], s->time_i[4], s->time_i[5], s->time_i[6],
                 s->mrz[0].cmnPart.pingCnt);
  }
  const bool auv_kluge = has_kluge(*p, kKlugeAuvSentrySensorDepth);
  const Series depth_series{p->n_sensordepth, p->sensordepth_time_d, p->sensordepth_sensordepth};
  const Series roll_series{p->n_attitude, p->attitude_time_d, p->attitude_roll};
  const Series pitch_series{p->n_attitude, p->attitude_time_d, p->attitude_pitch};
  const Series heave_series{p->n_attitude, p->attitude_time_d, p->attitude_heave};
  const Series sound_series{p->n_soundspeed, p->soundspeed_time_d, p->soundspeed_soundspeed};

  int status = QZ_SUCCESS;
  const int fans = std::clamp(s->num_mrz, 0, QZSYS_KMBES_MAX_NUM_MRZ_DGMS);
  for (int f = 0; f < fans; f++) {
    qzsys_kmbes_mrz &m = s->mrz[f];
    qzsys_kmbes_xqt &x = s->xqt[f];
    const double t = m.header.time_sec + m.header.time_nanosec * 1.0e-9;
    const int soundings =
        std::min(m.rxInfo.numSoundingsMaxMain + m.rxInfo.numExtraDetections, QZSYS_KMBES_MAX_NUM_BEAMS);

    x.header = m.header;
    std::memcpy(x.header.dgmType, "#XQT", 4);
    x.partition = m.partition;
    x.cmnPart = m.cmnPart;
    x.numBytesInfoData = 60;
    x.numBytesPerSounding = 24;
    x.numSoundings = soundings;

    x.longitude = m.pingInfo.longitude_deg;
    x.latitude = m.pingInfo.latitude_deg;
    x.heading = m.pingInfo.headingVessel_deg;
    x.speed = s->spo.speedOverGround_mPerSec > 0.0f   ? s->spo.speedOverGround_mPerSec
              : s->cpo.speedOverGround_mPerSec > 0.0f ? s->cpo.speedOverGround_mPerSec
                                                      : 0.0f;
    x.sensordepth = m.pingInfo.txTransducerDepth_m;
    const int skm_samples = std::min<int>(s->skm.infoPart.numSamplesArray, QZSYS_KMBES_MAX_ATT_SAMPLES);
    if (skm_samples > 0) {
      const qzsys_kmbes_skm_binary &last = s->skm.sample[skm_samples - 1].KMdefault;
      x.roll = last.roll_deg;
      x.pitch = last.pitch_deg;
      x.heave = auv_kluge ? 0.0f : last.heave_m;
    }

    // Navigation.
    if (p->n_nav > 0) {
      double lon = 0.0, lat = 0.0;
      int i = 0, e1 = 0, e2 = 0;
      const bool got_lon = qz_linear_interp_longitude(verbose, p->nav_time_d - 1, p->nav_lon - 1, p->n_nav, t, &lon, &i,
                                                      &e1) == QZ_SUCCESS;
      const bool got_lat = qz_linear_interp_latitude(verbose, p->nav_time_d - 1, p->nav_lat - 1, p->n_nav, t, &lat, &i,
                                                     &e2) == QZ_SUCCESS;
      if (got_lon) {
        m.pingInfo.longitude_deg = lon;
        x.longitude = lon;
      }
      if (got_lat) {
        m.pingInfo.latitude_deg = lat;
        x.latitude = lat;
      }
      double speed = 0.0;
      if (got_lon && got_lat && speed_from_fixes(verbose, *p, t, lat, &speed) && speed > 0.0)
        x.speed = static_cast<float>(speed);
      double given = 0.0;
      if (p->nav_speed != nullptr && Series{p->n_nav, p->nav_time_d, p->nav_speed}.interp(verbose, t, &given))
        x.speed = static_cast<float>(given);
    }

    // Sensor depth at ping time.
    double depth_t = m.pingInfo.txTransducerDepth_m;
    double value = 0.0;
    if (depth_series.interp(verbose, t, &value)) {
      depth_t = value;
      m.pingInfo.txTransducerDepth_m = static_cast<float>(depth_t);
    } else if (auv_kluge) {
      depth_t = -m.pingInfo.ellipsoidHeightReRefPoint_m;
      m.pingInfo.txTransducerDepth_m = static_cast<float>(depth_t);
    }
    x.sensordepth = depth_t;

    // Heading and attitude; an empty series leaves the fan's own values,
    // which then orient the beams as well.
    double heading_t = x.heading;
    if (p->n_heading > 0) {
      int i = 0, e = 0;
      if (qz_linear_interp_heading(verbose, p->heading_time_d - 1, p->heading_heading - 1, p->n_heading, t, &value, &i,
                                   &e) == QZ_SUCCESS) {
        heading_t = value;
        m.pingInfo.headingVessel_deg = static_cast<float>(heading_t);
        x.heading = heading_t;
      }
    }
    double roll_t = x.roll, pitch_t = x.pitch;
    if (p->n_attitude > 0) {
      double heave_t = 0.0;
      if (roll_series.interp(verbose, t, &roll_t) && pitch_series.interp(verbose, t, &pitch_t) &&
          heave_series.interp(verbose, t, &heave_t)) {
        x.roll = static_cast<float>(roll_t);
        x.pitch = static_cast<float>(pitch_t);
        x.heave = auv_kluge ? 0.0f : static_cast<float>(heave_t);
      } else {
        roll_t = x.roll;
        pitch_t = x.pitch;
      }
    }
    if (p->modify_soundspeed && sound_series.interp(verbose, t, &value))
      m.pingInfo.soundSpeedAtTxDepth_mPerSec = static_cast<float>(value);

    // Beam re-pointing as qz_beaudoin does it, with the array axes turned
    // into the geographic frame once per fan and the steering sines once per
    // sector: both arrays share the fan's orientation and have no alignment.
    const qz_orientation align{0.0, 0.0, 0.0};
    const qz_orientation orientation{roll_t, pitch_t, heading_t};
    const qz_vector tx_axis = qz::geo::unrotate(qz::geo::unrotate({1.0, 0.0, 0.0}, align), orientation);
    const qz_vector rx_axis = qz::geo::unrotate(qz::geo::unrotate({0.0, 1.0, 0.0}, align), orientation);
    const int sectors = std::min<int>(m.pingInfo.numTxSectors, QZSYS_KMBES_MAX_NUM_TX_PULSES);
    double steering_sine[QZSYS_KMBES_MAX_NUM_TX_PULSES];
    for (int k = 0; k < sectors; k++) steering_sine[k] = qz::geo::steering_sine(m.sectorInfo[k].tiltAngleReTx_deg);
    // Three passes a chunk: the inputs and the per-sounding fields
    // (interpolation calls), the directions in a loop the compiler
    // vectorises, then the general form where that one gave up.
    BeamChunk chunk;
    for (int base = 0; base < soundings; base += kBeamChunk) {
      const int n = std::min(kBeamChunk, soundings - base);
      for (int j = 0; j < n; j++) {
        const qzsys_kmbes_mrz_sounding &so = m.sounding[base + j];
        qzsys_kmbes_xqt_sounding &q = x.xqt_soundings[base + j];
        // A sounding naming no sector of the ping is not re-pointed.
        const bool sector_known = so.txSectorNumb < sectors;
        const double twtt = static_cast<double>(so.twoWayTravelTime_sec) + so.twoWayTravelTimeCorrection_sec;
        const double tau = (sector_known ? m.sectorInfo[so.txSectorNumb].sectorTransmitDelay_sec : 0.0) + twtt;
        double depth_r = depth_t;
        if (depth_series.interp(verbose, t + tau, &value))
          depth_r = value;
        else if (auv_kluge)
          depth_r = -m.pingInfo.ellipsoidHeightReRefPoint_m;
        q.soundingIndex = so.soundingIndex;
        q.padding0 = 0;
        q.twtt = static_cast<float>(twtt);
        q.beam_heave = static_cast<float>(depth_r - depth_t);
        q.alongtrack_offset = static_cast<float>(x.speed * tau);
        chunk.tx_x[j] = tx_axis.x;
        chunk.tx_y[j] = tx_axis.y;
        chunk.tx_z[j] = tx_axis.z;
        chunk.tx_sine[j] = sector_known ? steering_sine[so.txSectorNumb] : 0.0;
        chunk.rx_steer[j] = static_cast<double>(so.beamAngleReRx_deg) - so.beamAngleCorrection_deg;
      }
      beam_directions(chunk, n, rx_axis, heading_t);
      for (int j = 0; j < n; j++) {
        if (m.sounding[base + j].txSectorNumb >= sectors) continue;
        double azimuth = chunk.azimuth[j], depression = chunk.depression[j];
        // Parallel arrays or steering past the cone (a NaN depression).
        if (std::isnan(depression)) {
          const qz::geo::BeamDirection beam =
              qz::geo::beam_direction(tx_axis, chunk.tx_sine[j], rx_axis, chunk.rx_steer[j], heading_t);
          azimuth = beam.azimuth;
          depression = beam.depression;
        }
        double az = 90.0 - azimuth;
        if (az < 0.0) az += 360.0;
        qzsys_kmbes_xqt_sounding &q = x.xqt_soundings[base + j];
        q.angle_vertical = static_cast<float>(90.0 - depression);
        q.angle_azimuthal = static_cast<float>(az);
      }
    }
    if (auv_kluge && soundings > 0) m.pingInfo.z_waterLevelReRefPoint_m = static_cast<float>(-depth_t);
  }

  if (s->xqs.pingCnt != s->mrz[0].cmnPart.pingCnt) {
    status = qzsys_kmbes_makess(verbose, d, s, 0, &d->save_value[qz::kmall::kPixelSizeSlot].d, 0,
                                &d->save_value[qz::kmall::kSwathWidthSlot].d, 0, error);
  }
  return qz::trace::finish(verbose, func, status, error);
}
QZ_ENTRY_CATCH(error)
