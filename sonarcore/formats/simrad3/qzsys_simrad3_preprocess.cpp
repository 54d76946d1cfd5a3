// Kongsberg third-generation store: preprocessing of a survey ping with the
// caller's merged navigation, sensor depth, heading and attitude series.
// The ping is re-timed when asked, its navigation and attitude replaced by
// values from the series, and every beam's travel time, heave correction,
// angles and flag worked out again; the sidescan is then rebuilt.
#include <cmath>
#include <cstdio>

#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_values.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_time.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using Interp = int (*)(int, const double *, const double *, int, double, double *, int *, int *);

// One of the caller's series; an empty one gives no value.
struct Series {
  int n;
  const double *time;
  const double *value;
  Interp interp = qz_linear_interp;

  bool at(int verbose, double t, double *v) const {
    if (n < 1 || time == nullptr || value == nullptr) return false;
    int i = 0, e = QZ_ERROR_NONE;
    // The interpolation tables count from 1.
    return interp(verbose, time - 1, value - 1, n, t, v, &i, &e) == QZ_SUCCESS;
  }
  double or_zero(int verbose, double t) const {
    double v = 0.0;
    return at(verbose, t, &v) ? v : 0.0;
  }
};

double heading_range(double h) {
  if (h < 0.0)
    h += 360.0;
  else if (h >= 360.0)
    h -= 360.0;
  return h;
}

// 1500 m/s in the field's unit of 0.1 m/s.
constexpr int kDefaultSsv = 15000;

}  // namespace

extern "C" int qzsys_simrad3_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                                        void *preprocess_pars_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *store = static_cast<qzsys_simrad3 *>(store_ptr);
  const auto *pars = static_cast<const qz_preprocess_pars *>(preprocess_pars_ptr);
  if (d == nullptr || store == nullptr || pars == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  if (verbose >= 2) {
    fprintf(stderr, "dbg2       target_sensor:     %d\n", pars->target_sensor);
    fprintf(stderr, "dbg2       n_altitude:        %d\n", pars->n_altitude);
    fprintf(stderr, "dbg2       n_kluge:           %d\n", pars->n_kluge);
    for (int i = 0; i < pars->n_kluge && i < QZ_PREPROCESS_MAX_KLUGE; ++i)
      fprintf(stderr, "dbg2       kluge_id[%d]:       %d\n", i, pars->kluge_id[i]);
  }
  if (store->kind != QZ_DATA_DATA) return QZ_SUCCESS;
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);

  const bool depth_heave = store->par_dsh[0] == 'I';

  if (pars->timestamp_changed) {
    int time_i[7];
    qz_get_date(verbose, pars->time_d, time_i);
    p.png_date = qz::simrad3::date_of(time_i);
    p.png_msec = qz::simrad3::msec_of(time_i);
    store->date = p.png_date;
    store->msec = p.png_msec;
    fprintf(stderr, "Timestamp changed in function %s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d | ping_number:%d\n",
            "qzsys_simrad3_preprocess", time_i[0], time_i[1], time_i[2], time_i[3], time_i[4], time_i[5], time_i[6],
            p.png_count);
  }
  const double t = qz::simrad3::time_of(verbose, p.png_date, p.png_msec);

  const Series lon{pars->n_nav, pars->nav_time_d, pars->nav_lon, qz_linear_interp_longitude};
  const Series lat{pars->n_nav, pars->nav_time_d, pars->nav_lat, qz_linear_interp_latitude};
  const Series heading{pars->n_heading, pars->heading_time_d, pars->heading_heading, qz_linear_interp_heading};
  const Series sensordepth{pars->n_sensordepth, pars->sensordepth_time_d, pars->sensordepth_sensordepth};
  const Series roll{pars->n_attitude, pars->attitude_time_d, pars->attitude_roll};
  const Series pitch{pars->n_attitude, pars->attitude_time_d, pars->attitude_pitch};
  const Series heave{pars->n_attitude, pars->attitude_time_d, pars->attitude_heave};

  // Ping navigation and attitude; a quantity without a series keeps its value.
  // A value no field can hold leaves its field as it was and makes the ping
  // unintelligible.
  using qz::simrad3::rint_to_int;
  bool fits = true;
  double v = 0.0;
  if (lon.at(verbose, t, &v)) {
    if (v < -180.0)
      v += 360.0;
    else if (v > 180.0)
      v -= 360.0;
    // To the nearest count, as the other fields: navigation at a position
    // read from the file gives that position's count.
    if (!rint_to_int(v * 10000000.0, p.png_longitude)) fits = false;
  }
  if (lat.at(verbose, t, &v)) {
    if (!rint_to_int(v * 20000000.0, p.png_latitude)) fits = false;
  }
  double ref_heading = 0.0;
  if (heading.at(verbose, t, &v)) {
    ref_heading = heading_range(v);
    fits = rint_to_int(ref_heading * 100.0, p.png_heading) && fits;
  }
  if (roll.at(verbose, t, &v)) fits = rint_to_int(v / 0.01, p.png_roll) && fits;
  if (pitch.at(verbose, t, &v)) fits = rint_to_int(v / 0.01, p.png_pitch) && fits;
  double ref_heave = 0.0;
  if (heave.at(verbose, t, &v)) {
    ref_heave = v;
    fits = rint_to_int(v / 0.01, p.png_heave) && fits;
  }

  qz_orientation tx_align, rx_align;
  qz::simrad3::array_alignment(*store, p.png_serial, tx_align, rx_align);

  if (p.png_ssv < 1) p.png_ssv = kDefaultSsv;

  int status = QZ_SUCCESS;
  const int nbeams = p.png_nbeams < 0                        ? 0
                     : p.png_nbeams > QZSYS_SIMRAD3_MAXBEAMS ? QZSYS_SIMRAD3_MAXBEAMS
                                                             : p.png_nbeams;
  for (int i = 0; i < nbeams; ++i) {
    // A sector number outside the transmit arrays gives no offset and no tilt.
    const int s = p.png_raw_rxsector[i];
    const bool sector_ok = s >= 0 && s < QZSYS_SIMRAD3_MAXTX;
    const double t_tx = t + (sector_ok ? p.png_raw_txoffset[s] : 0.0);
    const double t_rx = t_tx + p.png_raw_rxrange[i];

    const qz_orientation o_tx{roll.or_zero(verbose, t_tx), pitch.or_zero(verbose, t_tx),
                              heading_range(heading.or_zero(verbose, t_tx))};
    const qz_orientation o_rx{roll.or_zero(verbose, t_rx), pitch.or_zero(verbose, t_rx),
                              heading_range(heading.or_zero(verbose, t_rx))};
    double heave_tx = heave.or_zero(verbose, t_tx);
    double heave_rx = heave.or_zero(verbose, t_rx);
    double reference = ref_heave;
    if (depth_heave) {
      heave_tx = sensordepth.or_zero(verbose, t_tx);
      heave_rx = sensordepth.or_zero(verbose, t_rx);
      reference = heave_tx;
    }
    p.png_range[i] = p.png_raw_rxrange[i];
    p.png_bheave[i] = static_cast<float>((heave_tx + heave_rx) * 0.5 - reference);

    double tx_steer = sector_ok ? p.png_raw_txtiltangle[s] * 0.01 : 0.0;
    double rx_steer = p.png_raw_rxpointangle[i] * 0.01;
    qz_orientation txa = tx_align, rxa = rx_align;
    qz::simrad3::unreverse(txa, tx_steer);
    qz::simrad3::unreverse(rxa, rx_steer);
    double azimuth = 0.0, depression = 0.0;
    status = qz_beaudoin(verbose, txa, o_tx, tx_steer, rxa, o_rx, rx_steer, ref_heading, &azimuth, &depression, error);
    p.png_depression[i] = static_cast<float>(90.0 - depression);
    double az = azimuth + 90.0;
    if (az < 0.0) az += 360.0;
    p.png_azimuth[i] = static_cast<float>(az);

    qz::simrad3::flag_beam(store->sonar, p, i);
  }

  p.png_pixel_size = 0.0f;
  p.png_pixels_ss = 0;
  const int ss_status =
      qzsys_simrad3_makess(verbose, d, store, 0, &d->save_value[0].d, 0, &d->save_value[1].d, 1, error);
  if (status && ss_status && !fits) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  return status && ss_status ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)
