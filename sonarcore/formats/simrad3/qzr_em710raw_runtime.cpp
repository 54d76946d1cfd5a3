// Format 58: PU status ("1") and runtime parameter ("R") datagrams, both of
// fixed size.
#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710 {

namespace {

// Body bytes (after the 8-byte header) before ETX, including the spare byte.
constexpr std::size_t kStatusBody = 81;
// The named fields up to run_stab_mode take 39 bytes, so run_spare has to supply the other 6. A
// field added to run_fields or taken out must change this number too, since read_run_parameter
// uses it both as the minimum size and as the place of the ETX.
constexpr std::size_t kRunBody = 45;

// One field list serves both directions: with Decode it fills the store from the body, with Encode
// it writes the store out. The order and the width given to each io call are the datagram layout,
// and they add up to the 81 bytes of kStatusBody.
template <typename F>
void status_fields(F &f, qzsys_simrad3 &s) {
  io<int32_t>(f, s.sts_date);
  io<int32_t>(f, s.sts_msec);
  io<uint16_t>(f, s.sts_status_count);
  io<uint16_t>(f, s.sts_serial);
  io<uint16_t>(f, s.sts_pingrate);
  io<uint16_t>(f, s.sts_ping_count);
  io<int32_t>(f, s.sts_load);
  io<int32_t>(f, s.sts_udp_status);
  io<int32_t>(f, s.sts_serial1_status);
  io<int32_t>(f, s.sts_serial2_status);
  io<int32_t>(f, s.sts_serial3_status);
  io<int32_t>(f, s.sts_serial4_status);
  io<uint8_t>(f, s.sts_pps_status);
  io<int8_t>(f, s.sts_position_status);
  io<int8_t>(f, s.sts_attitude_status);
  io<int8_t>(f, s.sts_clock_status);
  io<int8_t>(f, s.sts_heading_status);
  io<uint8_t>(f, s.sts_pu_status);
  io<uint16_t>(f, s.sts_last_heading);
  io<int16_t>(f, s.sts_last_roll);
  io<int16_t>(f, s.sts_last_pitch);
  io<int16_t>(f, s.sts_last_heave);
  io<uint16_t>(f, s.sts_last_ssv);
  io<int32_t>(f, s.sts_last_depth);
  io<int32_t>(f, s.sts_spare);
  io<int8_t>(f, s.sts_bso);
  io<int8_t>(f, s.sts_bsn);
  io<int8_t>(f, s.sts_gain);
  io<uint8_t>(f, s.sts_dno);
  io<uint16_t>(f, s.sts_rno);
  io<int8_t>(f, s.sts_port);
  io<uint8_t>(f, s.sts_stbd);
  io<uint16_t>(f, s.sts_ssp);
  io<uint16_t>(f, s.sts_yaw);
  io<uint16_t>(f, s.sts_port2);
  io<uint16_t>(f, s.sts_stbd2);
  io<uint8_t>(f, s.sts_spare2);
}

template <typename F>
void run_fields(F &f, qzsys_simrad3 &s) {
  io<int32_t>(f, s.run_date);
  io<int32_t>(f, s.run_msec);
  io<uint16_t>(f, s.run_ping_count);
  io<uint16_t>(f, s.run_serial);
  io<int32_t>(f, s.run_status);
  io<uint8_t>(f, s.run_mode);
  io<uint8_t>(f, s.run_filter_id);
  io<uint16_t>(f, s.run_min_depth);
  io<uint16_t>(f, s.run_max_depth);
  io<uint16_t>(f, s.run_absorption);
  io<uint16_t>(f, s.run_tran_pulse);
  io<uint16_t>(f, s.run_tran_beam);
  io<uint8_t>(f, s.run_tran_pow);
  io<uint8_t>(f, s.run_rec_beam);
  io<uint8_t>(f, s.run_rec_band);
  io<uint8_t>(f, s.run_rec_gain);
  io<uint8_t>(f, s.run_tvg_cross);
  io<uint8_t>(f, s.run_ssv_source);
  io<uint16_t>(f, s.run_max_swath);
  io<uint8_t>(f, s.run_beam_space);
  io<uint8_t>(f, s.run_swath_angle);
  io<uint8_t>(f, s.run_stab_mode);
  for (signed char &c : s.run_spare) io<int8_t>(f, c);
}

// A body shorter than the layout is refused before any field is decoded, though kind, type and
// sonar have changed by then. A missing ETX is no error: the record is stored, QZ_SUCCESS is
// returned, and only goodend stays 0. A body of exactly 81 bytes ends that way, as it has no byte
// 81 to test.
int read_status(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_STATUS;
  store->type = in.type;
  store->sonar = in.sonar;
  if (in.size < kStatusBody) return unintelligible(error);
  Decode dec{qz::Reader(in.body, in.swap)};
  status_fields(dec, *store);
  // A status datagram without a date keeps the time of the record before it.
  if (store->sts_date != 0) {
    store->date = store->sts_date;
    store->msec = store->sts_msec;
  }
  *goodend = in.size > kStatusBody && in.body[kStatusBody] == 0x03;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int read_run_parameter(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                       int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_RUN_PARAMETER;
  store->type = QZSYS_SIMRAD3_RUN_PARAMETER;
  store->sonar = in.sonar;
  if (in.size < kRunBody) return unintelligible(error);
  Decode dec{qz::Reader(in.body, in.swap)};
  run_fields(dec, *store);
  // Date and time are taken over as a pair, so a zero run_date also leaves msec as it was,
  // whatever run_msec holds.
  if (store->run_date != 0) {
    store->date = store->run_date;
    store->msec = store->run_msec;
  }
  *goodend = in.size > kRunBody && in.body[kRunBody] == 0x03;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The id is '1' whatever store->type holds. No separate spare byte is put before out.end(),
// because sts_spare2, the last field of the layout, already fills that place.
int write_status(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  out.begin('1', store->sonar);
  Encode enc{out};
  status_fields(enc, *store);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_run_parameter(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  out.begin('R', store->sonar);
  Encode enc{out};
  run_fields(enc, *store);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

constexpr ReadEntry kReaders[] = {
    {'1', Role::Record, read_status, SubRecord::None},
    {'R', Role::Record, read_run_parameter, SubRecord::None},
};
// The kinds are the same values that the two readers put in store->kind, so a record that was read
// finds its writer by them.
constexpr WriteEntry kWriters[] = {
    {QZ_DATA_STATUS, 0, write_status},
    {QZ_DATA_RUN_PARAMETER, 0, write_run_parameter},
};

}  // namespace

Codecs runtime_codecs() noexcept {
  return {kReaders, kWriters};
}

}  // namespace qz::em710
