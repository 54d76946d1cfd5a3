// Format 58: the reading loop (framing, resynchronisation, dispatch and ping
// assembly) and the read slot (interpolation lists, ping navigation and
// attitude, beam angles and flags, sidescan).
#include <array>
#include <cmath>
#include <cstdio>
#include <span>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_time.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_values.hpp"
#include "geo/geometry.hpp"
#include "geo/navint_internal.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_read_stream.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/io/qz_guard.hpp"

namespace qz::em710 {

namespace {

// Datagram bodies are read in pieces of at most this size, so a corrupt
// length field costs no more memory than the file actually holds.
constexpr std::size_t kReadChunk = 1u << 20;

bool get_bytes(int verbose, qz_io_descriptor *d, void *buffer, std::size_t n, int *error) {
  // Datagrams run from tens of bytes to tens of kilobytes: the larger
  // stream buffer, settled before the first read, saves most read calls.
  if (d->file_bytes_read == 0) {
    int sized = 0;
    qz::size_read_stream(verbose, d, sized);
  }
  std::size_t size = n;
  const int status = qz_fileio_get(verbose, d, static_cast<char *>(buffer), &size, error);
  // The descriptor keeps a 32-bit count: let it wrap on huge files rather
  // than overflow.
  qz::count_on(d->file_bytes_read, static_cast<long long>(size));
  return status == QZ_SUCCESS && size == n;
}

// Reads n body bytes into the work area's input buffer.
bool get_body(int verbose, qz_io_descriptor *d, WorkArea &w, std::size_t n, int *error) {
  std::size_t done = 0;
  while (done < n) {
    const std::size_t piece = n - done < kReadChunk ? n - done : kReadChunk;
    if (done + piece > w.in_capacity) {
      std::size_t cap = w.in_capacity > 0 ? w.in_capacity : 65536;
      while (cap < done + piece) cap *= 2;
      if (QZ_REALLOCD(verbose, cap, &w.in, error) != QZ_SUCCESS) {
        w.in_capacity = 0;
        return false;
      }
      w.in_capacity = cap;
    }
    if (!get_bytes(verbose, d, w.in + done, piece, error)) return false;
    done += piece;
  }
  *error = QZ_ERROR_NONE;
  return true;
}

void print_skip_notice() {
  fprintf(stderr,
          "\nThe QZF_EM710RAW module skipped data between identified\n"
          "data records. Something is broken, most probably the data...\n"
          "However, the data may include a data record type that we\n"
          "haven't seen yet, or there could be an error in the code.\n"
          "If skipped data are reported multiple times, \n"
          "we recommend you send a data sample and problem \n"
          "description to the QZ-Suite team \n"
          "Have a nice day...\n");
}

bool ping_complete(const qzsys_simrad3_ping &p, int sonar) {
  if (!p.png_read) return false;
  if (sonar == 30) return p.png_raw_read && p.png_raw_count == p.png_count;
  return p.png_ss_read && p.png_ss_count == p.png_count;
}

}  // namespace

bool read_exact(int verbose, qz_io_descriptor *d, void *buffer, std::size_t n, int *error) {
  return get_bytes(verbose, d, buffer, n, error);
}

bool read_body(int verbose, qz_io_descriptor *d, WorkArea &w, std::size_t n, int *error) {
  return get_body(verbose, d, w, n, error);
}

void report_open_ping(qz_io_descriptor *d, qzsys_simrad3 &store, const WorkArea &w, const char *function) {
  long long first = -1;
  for (int i = 0; i < QZSYS_SIMRAD3_NUM_PING_STRUCTURES; ++i) {
    qzsys_simrad3_ping &p = store.pings[i];
    if (!qz::simrad3::slot_used(store, i) || p.slot_state != QZSYS_SIMRAD3_SLOT_PARTIAL) continue;
    const long long at = qz::stream_offset(d->qzfp, d->file_bytes_read, w.ping_start[i]);
    if (first < 0 || at < first) first = at;
    p.slot_state = QZSYS_SIMRAD3_SLOT_EMPTY;
  }
  if (first >= 0) qz::trace::cut_short(function, "ping", static_cast<long>(first));
}

}  // namespace qz::em710

using namespace qz::em710;

extern "C" {

int qzr_em710raw_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *store = static_cast<qzsys_simrad3 *>(store_ptr);
  auto *w = static_cast<WorkArea *>(d->work_area);
  *error = QZ_ERROR_NONE;
  if (w == nullptr || store == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return QZ_FAILURE;
  }
  for (int i = 0; i < QZSYS_SIMRAD3_NUM_PING_STRUCTURES; ++i) {
    qzsys_simrad3_ping &p = store->pings[i];
    if (qz::simrad3::slot_used(*store, i) && p.slot_state == QZSYS_SIMRAD3_SLOT_COMPLETE) {
      p.slot_state = QZSYS_SIMRAD3_SLOT_EMPTY;
      p.png_read = p.png_raw_read = p.png_quality_read = p.png_ss_read = 0;
    }
  }

  for (;;) {
    const int record_start = d->file_bytes_read;
    std::array<unsigned char, kHeaderSize> window{};
    if (!get_bytes(verbose, d, window.data(), window.size(), error)) {
      d->save_int[kLengthSlot] = 0;
      if (*error == QZ_ERROR_READ_EOF) report_open_ping(d, *store, *w, "qzr_rt_em710raw");
      return QZ_FAILURE;
    }

    short type = 0;
    short sonar = 0;
    auto is_header = [&](const std::array<unsigned char, kHeaderSize> &win) {
      return qzr_em710raw_chk_label(verbose, d, reinterpret_cast<const char *>(win.data() + 4), &type, &sonar) == 1;
    };
    auto next_byte = [&](unsigned char &b) { return get_bytes(verbose, d, &b, 1, error); };
    const qz::FrameScanResult scan = qz::frame_scan(window, next_byte, is_header);
    if (!scan.found) {
      d->save_int[kLengthSlot] = 0;
      if (*error == QZ_ERROR_READ_EOF) report_open_ping(d, *store, *w, "qzr_rt_em710raw");
      return QZ_FAILURE;
    }
    if (scan.skipped > 0 && verbose >= 1) {
      if (d->save_int[kSkipReportSlot] == 0) print_skip_notice();
      const short last = static_cast<short>(d->save_int[kLastTypeSlot]);
      qz::trace::skipped_between("QZF_EM710RAW", scan.skipped, static_cast<unsigned short>(last), last,
                                 static_cast<unsigned short>(type), type);
      d->save_int[kSkipReportSlot]++;
    }
    d->file_record_pos = static_cast<int>(static_cast<uint32_t>(record_start) + static_cast<uint32_t>(scan.skipped));

    const int swap = d->save_int[kSwapSlot] == 0 ? 0 : 1;
    const int type_code = type & 0xFFFF;
    const int model = sonar & 0xFFFF;
    d->save_int[kLastTypeSlot] = type_code;
    d->save_int[kLastSonarSlot] = model;
    const uint32_t length = qz::get<uint32_t>(window.data(), swap);
    d->save_int[kLengthSlot] = static_cast<int>(length);

    // A length too short for the frame cannot be a datagram: report it and
    // look for the next one from the byte after this header.
    if (length < 4 + 3) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return QZ_FAILURE;
    }
    const std::size_t body_size = length - 4;
    if (!get_body(verbose, d, *w, body_size, error)) {
      d->save_int[kLengthSlot] = 0;
      if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_READ_EOF;
      if (*error == QZ_ERROR_READ_EOF)
        qz::trace::cut_short("qzr_rt_em710raw", "datagram",
                             static_cast<long>(qz::stream_offset(d->qzfp, d->file_bytes_read, d->file_record_pos)));
      return QZ_FAILURE;
    }

    const ReadEntry *entry = reader_for(static_cast<unsigned>(type_code & 0xFF));
    if (entry == nullptr) continue;  // accepted type without a reader: skipped by its length

    int status = ensure_subrecord(verbose, d, store, entry->sub, error);
    if (status != QZ_SUCCESS) {
      d->save_int[kLengthSlot] = 0;
      return status;
    }
    const DatagramIn in{w->in, body_size, swap, type_code, model};
    int goodend = 0;
    status = entry->read(verbose, d, store, in, &goodend, error);
    if (status != QZ_SUCCESS) return status;

    if (entry->role == Role::Record) return status;
    qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
    if (p.slot_state != QZSYS_SIMRAD3_SLOT_PARTIAL) w->ping_start[store->ping_index & 3] = d->file_record_pos;
    p.slot_state = QZSYS_SIMRAD3_SLOT_PARTIAL;
    switch (entry->role) {
      case Role::Record:
        return status;
      case Role::PingRaw:
        p.png_raw_read = 1;
        break;
      case Role::PingQuality:
        p.png_quality_read = 1;
        break;
      case Role::PingBath:
      case Role::PingSeabed:
        (entry->role == Role::PingBath ? p.png_read : p.png_ss_read) = 1;
        if (ping_complete(p, model)) {
          p.slot_state = QZSYS_SIMRAD3_SLOT_COMPLETE;
          store->kind = QZ_DATA_DATA;
          return QZ_SUCCESS;
        }
        break;
    }
  }
}
QZ_ENTRY_CATCH(error)

}  // extern "C"

namespace {

using qz::simrad3::rint_to_int;
using qz::simrad3::time_fields;
using qz::simrad3::time_of;
using qz::simrad3::valid_fix;

// Feeds one attitude or network attitude datagram to the attitude list,
// unless it comes from a secondary sensor. Fails (error 1) when the list
// cannot keep the samples.
template <typename Sub>
int add_attitude(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, int descriptor, int date, int msec, int &ndata,
                 const Sub &sub, bool network, int *error) {
  if (descriptor & 0x0E) {
    if (d->attitude_source == store->kind)
      d->attitude_source =
          network ? QZ_DATA_ATTITUDE : (store->kind == QZ_DATA_ATTITUDE ? QZ_DATA_ATTITUDE1 : QZ_DATA_ATTITUDE);
    return QZ_SUCCESS;
  }
  d->attitude_source = store->kind;
  const double t0 = time_of(verbose, date, msec);
  if (ndata >= QZSYS_SIMRAD3_MAXATTITUDE) ndata = QZSYS_SIMRAD3_MAXATTITUDE;
  if (ndata < 0) ndata = 0;
  // Only the first ndata are filled and read: the rest is not cleared.
  std::array<double, QZSYS_SIMRAD3_MAXATTITUDE> t, heave, roll, pitch;
  for (int i = 0; i < ndata; ++i) {
    t[i] = t0 + sub.time[i] * 0.001;
    heave[i] = sub.heave[i] * 0.01;
    roll[i] = sub.roll[i] * 0.01;
    pitch[i] = sub.pitch[i] * 0.01;
  }
  return qz_attint_nadd(verbose, d, ndata, t.data(), heave.data(), roll.data(), pitch.data(), error);
}

struct AttitudeView {
  const int *time, *heave, *roll, *pitch;
};

// Per beam of a ping: receive roll, pitch, heading, steering and the
// transmit axis and steering sine, from the scalar pass that interpolates.
struct BeamInputs {
  std::array<double, QZSYS_SIMRAD3_MAXBEAMS> roll, pitch, heading, steer, tx, ty, tz, sine;
  std::array<double, QZSYS_SIMRAD3_MAXBEAMS> time, heave;  // receive time and heave there
  std::array<int, QZSYS_SIMRAD3_MAXBEAMS> sector;           // transmit sector
};

// Directions of beams [0, n) in one loop free of calls; the receive axis of
// each is left in tx, ty, tz for the general form. Made for AVX-512 and AVX2
// too where the processor has them: four and two times the beams a step.
// No contraction into FMA, so the values are the same on every path.
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void beam_directions(
    BeamInputs &b, int n, const qz_vector &rx_mounted, double heading, float *depression, float *azimuth) {
  const qz_vector mounted = rx_mounted;
  for (int i = 0; i < n; ++i) {
    qz::geo::RotationTrig rt;
    qz::geo::sincos_deg(b.roll[i], rt.sr, rt.cr);
    qz::geo::sincos_deg(b.pitch[i], rt.sp, rt.cp);
    qz::geo::sincos_deg(b.heading[i], rt.sh, rt.ch);
    const qz_vector tx{b.tx[i], b.ty[i], b.tz[i]};
    const qz_vector rx = qz::geo::unrotate(mounted, rt);
    double steer_s, steer_c;
    qz::geo::sincos_deg(-b.steer[i], steer_s, steer_c);
    const qz::geo::BeamDirection beam = qz::geo::beam_direction_common(tx, b.sine[i], rx, steer_s, heading);
    depression[i] = static_cast<float>(90.0 - beam.depression);
    const double az = 90.0 + beam.azimuth;
    azimuth[i] = static_cast<float>(az < 0.0 ? az + 360.0 : az);
    b.tx[i] = rx.x;
    b.ty[i] = rx.y;
    b.tz[i] = rx.z;
  }
}

int survey_ping(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, int *error) {
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  int status = QZ_SUCCESS;
  int e = QZ_ERROR_NONE;

  // 1. The sidescan belongs to this ping only when its times agree.
  const double bath_time = time_of(verbose, p.png_date, p.png_msec);
  if (!p.png_ss_read || p.png_ss_date == 0 || p.png_nbeams_ss == 0) {
    status = qzsys_simrad3_zero_ss(verbose, store, error);
  } else {
    const double ss_time = time_of(verbose, p.png_ss_date, p.png_ss_msec);
    int ti[7];
    time_fields(p.png_ss_date, p.png_ss_msec, ti);
    if (std::fabs(bath_time - ss_time) > 0.002) {
      if (verbose >= 1)
        fprintf(stderr, "%s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d Sidescan zeroed, bathtime:%f != sstime:%f\n",
                "qzr_rt_em710raw", ti[0], ti[1], ti[2], ti[3], ti[4], ti[5], ti[6], bath_time, ss_time);
      status = qzsys_simrad3_zero_ss(verbose, store, error);
    } else if ((p.png_nbeams < p.png_nbeams_ss || p.png_nbeams > p.png_nbeams_ss + 1) && verbose >= 2) {
      fprintf(stderr,
              "%s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d Sidescan ignored: num bath beams != num ss beams: %d "
              "%d\n",
              "qzr_rt_em710raw", ti[0], ti[1], ti[2], ti[3], ti[4], ti[5], ti[6], p.png_nbeams, p.png_nbeams_ss);
    }
  }
  if (status != QZ_SUCCESS) return status;

  // 2. Transducer installation angles.
  qz_orientation tx_align{}, rx_align{};
  qz::simrad3::array_alignment(*store, p.png_serial, tx_align, rx_align);

  // 3. Navigation at ping time.
  const double t = bath_time;
  const double heading = p.png_heading * 0.01;
  double speed = 0.0, lon = 0.0, lat = 0.0;
  if (ping_position(verbose, d, *static_cast<WorkArea *>(d->work_area), t, heading, &lon, &lat, &speed, error) !=
      QZ_SUCCESS)
    return QZ_FAILURE;
  // Damaged fixes or times can carry a ping far off the globe, or give it a
  // speed no field holds: such a ping is unintelligible and keeps no position.
  bool intelligible = true;
  p.png_longitude = QZSYS_SIMRAD3_INVALID_INT;
  p.png_latitude = QZSYS_SIMRAD3_INVALID_INT;
  if ((lon != 0.0 || lat != 0.0) &&
      !(valid_fix(lon, lat) && rint_to_int(lon * 1e7, p.png_longitude) && rint_to_int(lat * 2e7, p.png_latitude))) {
    p.png_longitude = QZSYS_SIMRAD3_INVALID_INT;
    p.png_latitude = QZSYS_SIMRAD3_INVALID_INT;
    intelligible = false;
  }
  if (!rint_to_int(speed / 0.036, p.png_speed)) {
    p.png_speed = 0;
    intelligible = false;
  }

  // 4. Attitude at ping time.
  double heave = 0.0, roll = 0.0, pitch = 0.0;
  qz_attint_interp(verbose, d, t, &heave, &roll, &pitch, &e);
  if (!(rint_to_int(roll / 0.01, p.png_roll) && rint_to_int(pitch / 0.01, p.png_pitch) &&
        rint_to_int(heave / 0.01, p.png_heave)))
    intelligible = false;

  // 5. Beams.
  // No sound speed recorded: 1500 m/s in the field's 0.1 m/s unit.
  if (p.png_ssv <= 0) p.png_ssv = 15000;
  const int nbeams = p.png_nbeams < QZSYS_SIMRAD3_MAXBEAMS ? p.png_nbeams : QZSYS_SIMRAD3_MAXBEAMS;
  // The mountings are one per ping: each array's axis turned by its
  // mounting (an array facing aft turned round, its steering mirrored).
  double tx_sign = 1.0, rx_sign = 1.0;
  qz::simrad3::unreverse(tx_align, tx_sign);
  qz::simrad3::unreverse(rx_align, rx_sign);
  const qz_vector tx_mounted = qz::geo::unrotate({1.0, 0.0, 0.0}, tx_align);
  const qz_vector rx_mounted = qz::geo::unrotate({0.0, 1.0, 0.0}, rx_align);
  // Beams of one transmit sector share its transmit time: heading and
  // attitude there, the transmit axis and its steering are worked out once
  // per sector used.
  struct Sector {
    bool used = false;
    double heave = 0.0;
    qz_vector axis{};
    double steer_sine = 0.0;
  };
  std::array<Sector, QZSYS_SIMRAD3_MAXTX> sectors{};
  // First the attitude at each beam's receive time (interpolation of all
  // beams in one pass), then the directions of all beams in one loop free
  // of calls. Per beam: receive roll, pitch, heading, steering and the
  // transmit axis.
  BeamInputs b;
  for (int i = 0; i < nbeams; ++i) {
    // A sector number beyond the transmit arrays falls back on sector 0.
    int s = p.png_raw_rxsector[i];
    if (s < 0 || s >= QZSYS_SIMRAD3_MAXTX) s = 0;
    b.sector[i] = s;
    sectors[s].used = true;
    b.time[i] = t + p.png_raw_txoffset[s] + p.png_raw_rxrange[i];
  }
  for (int s = 0; s < QZSYS_SIMRAD3_MAXTX; ++s) {
    Sector &tx = sectors[s];
    if (!tx.used) continue;
    const double t_tx = t + p.png_raw_txoffset[s];
    qz_orientation o{};
    qz_hedint_interp(verbose, d, t_tx, &o.heading, &e);
    qz_attint_interp(verbose, d, t_tx, &tx.heave, &o.roll, &o.pitch, &e);
    tx.axis = qz::geo::unrotate(tx_mounted, o);
    tx.steer_sine = qz::geo::steering_sine(tx_sign * (p.png_raw_txtiltangle[s] * 0.01));
  }
  const std::span<const double> rx_times(b.time.data(), static_cast<std::size_t>(nbeams));
  qz::heading_at(d, rx_times, b.heading.data());
  qz::attitude_at(d, rx_times, b.heave.data(), b.roll.data(), b.pitch.data());
  const double ping_heave = p.png_heave * 0.01;
  for (int i = 0; i < nbeams; ++i) {
    const Sector &tx = sectors[b.sector[i]];
    b.tx[i] = tx.axis.x;
    b.ty[i] = tx.axis.y;
    b.tz[i] = tx.axis.z;
    b.sine[i] = tx.steer_sine;
    p.png_bheave[i] = static_cast<float>(0.5 * (tx.heave + b.heave[i]) - ping_heave);
  }
  for (int i = 0; i < nbeams; ++i) {
    b.steer[i] = rx_sign * (p.png_raw_rxpointangle[i] * 0.01);
    p.png_range[i] = p.png_raw_rxrange[i];
  }
  // Beams whose arrays are parallel or whose steering passes the cone get
  // a NaN depression here and take the general form afterwards.
  beam_directions(b, nbeams, rx_mounted, heading, p.png_depression, p.png_azimuth);
  for (int i = 0; i < nbeams; ++i) {
    if (std::isnan(p.png_depression[i])) {
      const int s = b.sector[i];
      const qz::geo::BeamDirection beam = qz::geo::beam_direction(
          sectors[s].axis, sectors[s].steer_sine, qz_vector{b.tx[i], b.ty[i], b.tz[i]}, b.steer[i], heading);
      p.png_depression[i] = static_cast<float>(90.0 - beam.depression);
      double az = 90.0 + beam.azimuth;
      if (az < 0.0) az += 360.0;
      p.png_azimuth[i] = static_cast<float>(az);
    }
  }
  qz::simrad3::flag_beams(store->sonar, p, nbeams);
  *error = QZ_ERROR_NONE;

  // 6. Sidescan.
  p.png_pixel_size = 0.0f;
  p.png_pixels_ss = 0;
  status = qzsys_simrad3_makess(verbose, d, store, 0, &d->save_value[0].d, 0, &d->save_value[1].d, 1, error);
  if (status == QZ_SUCCESS && !intelligible) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    status = QZ_FAILURE;
  }
  return status;
}

}  // namespace

extern "C" {

int qzr_rt_em710raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_rt_em710raw");
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *store = static_cast<qzsys_simrad3 *>(store_ptr);
  int status = qzr_em710raw_rd_data(verbose, d, store, error);
  int e = QZ_ERROR_NONE;

  if (status == QZ_SUCCESS) {
    const int kind = store->kind;
    const bool nav = kind == QZ_DATA_NAV || kind == QZ_DATA_NAV1 || kind == QZ_DATA_NAV2 || kind == QZ_DATA_NAV3;
    if (nav) {
      const double t = time_of(verbose, store->pos_date, store->pos_msec);
      status = feed_position(verbose, d, *static_cast<WorkArea *>(d->work_area), *store, error);
      // A fix the lists could not keep ends the record here.
      if (status == QZ_SUCCESS || *error <= QZ_ERROR_NONE) {
        double heave = 0.0, roll = 0.0, pitch = 0.0;
        qz_attint_interp(verbose, d, t, &heave, &roll, &pitch, &e);
        if (!(rint_to_int(roll / 0.01, store->pos_roll) && rint_to_int(pitch / 0.01, store->pos_pitch) &&
              rint_to_int(heave / 0.01, store->pos_heave))) {
          *error = QZ_ERROR_UNINTELLIGIBLE;
          status = QZ_FAILURE;
        }
      }
    } else if (store->type == QZSYS_SIMRAD3_ATTITUDE && store->attitude != nullptr &&
               (kind == QZ_DATA_ATTITUDE || kind == QZ_DATA_ATTITUDE1)) {
      qzsys_simrad3_attitude &a = *store->attitude;
      status = add_attitude(verbose, d, store, a.att_sensordescriptor, a.att_date, a.att_msec, a.att_ndata,
                            AttitudeView{a.att_time, a.att_heave, a.att_roll, a.att_pitch}, false, error);
    } else if (store->type == QZSYS_SIMRAD3_NETATTITUDE && store->netattitude != nullptr && kind == QZ_DATA_ATTITUDE2) {
      qzsys_simrad3_netattitude &n = *store->netattitude;
      status = add_attitude(verbose, d, store, n.nat_sensordescriptor, n.nat_date, n.nat_msec, n.nat_ndata,
                            AttitudeView{n.nat_time, n.nat_heave, n.nat_roll, n.nat_pitch}, true, error);
    } else if (kind == QZ_DATA_HEIGHT) {
      status = qz_depint_add(verbose, d, time_of(verbose, store->hgt_date, store->hgt_msec), store->hgt_height * 0.01,
                             error);
    } else if (kind == QZ_DATA_DATA) {
      status = survey_ping(verbose, d, store, error);
    }
  }

  d->new_error = *error;
  d->new_kind = store->kind;
  qz::trace::completed(verbose, "qzr_rt_em710raw");
  if (verbose >= 2) fprintf(stderr, "dbg2       kind:       %d\n", store->kind);
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
