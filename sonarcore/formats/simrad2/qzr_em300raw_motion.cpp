// Formats 56 and 57: attitude ("A") and position ("P") datagrams, on format
// 58's layouts.
//
// Attitude: 14-byte header (date, msec, counter, serial, n), n samples of 12
// bytes (time, sensor status, roll, pitch, heave, heading), then the heading
// status byte, ETX and checksum; length field 12n + 22.
// Position: 30-byte header (date, msec, counter, serial, latitude,
// longitude, quality, speed, course, heading, system, input size n), the n
// bytes of the positioning system's own datagram and, for an even n, one pad
// byte; then ETX and checksum; length field n - n%2 + 38.
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/simrad2/qzr_em300raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_layouts.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em300 {

namespace {

using qz::em710::Print;

constexpr std::size_t kAttHeader = 14;
constexpr std::size_t kAttEntry = 12;
constexpr std::size_t kPosHeader = 30;

void print_head(bool reading, const char *function, const qzsys_simrad2 &s) {
  std::fprintf(stderr,
               reading ? "\ndbg5  Values read in SONARCORE function <%s>\n"
                       : "\ndbg5  Values to be written in SONARCORE function <%s>\n",
               function);
  std::fprintf(stderr, "dbg5       type:            %d\ndbg5       sonar:           %d\n", s.type, s.sonar);
  std::fprintf(stderr, "dbg5       date:            %d\ndbg5       msec:            %d\n", s.date, s.msec);
}

void print_attitude(bool reading, const char *function, const qzsys_simrad2 &s, qzsys_simrad2_attitude &a) {
  print_head(reading, function, s);
  Print pr;
  qz::em710::att_header(pr, a);
  qz::em710::print_table(a.att_ndata, [&a](auto w, int j) { qz::em710::att_entry(w, a, j); });
  std::fprintf(stderr, "dbg5       att_heading_status:  %d\n", a.att_heading_status);
}

void print_pos(bool reading, const char *function, qzsys_simrad2 &s) {
  print_head(reading, function, s);
  Print pr;
  qz::em710::pos_header(pr, s);
  std::fprintf(stderr, "dbg5       pos_input:\ndbg5            %s\n", s.pos_input);
}

}  // namespace

int read_attitude(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend,
                  int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_ATTITUDE;
  store->type = QZSYS_SIMRAD2_ATTITUDE;
  store->sonar = in.sonar;
  if (store->attitude == nullptr || in.size < kAttHeader) return unintelligible(error);
  const std::size_t n = peek<uint16_t>(in, 12);
  const std::size_t end = kAttHeader + kAttEntry * n;
  if (in.size < end) return unintelligible(error);

  qzsys_simrad2_attitude &a = *store->attitude;
  Decode dec{qz::Reader(in.body, in.swap)};
  qz::em710::att_header(dec, a);
  store->date = a.att_date;
  store->msec = a.att_msec;
  // Samples beyond the sub-record's room are passed over by the datagram's
  // length; the record keeps the first ones and says it is incomplete.
  const std::size_t kept = n < QZSYS_SIMRAD2_MAXATTITUDE ? n : QZSYS_SIMRAD2_MAXATTITUDE;
  for (std::size_t j = 0; j < kept; ++j) qz::em710::att_entry(dec, a, static_cast<int>(j));
  a.att_ndata = static_cast<int>(kept);
  if (in.size >= end + 4) {
    a.att_heading_status = in.body[end];
    *goodend = in.body[end + 1] == 0x03;
  }
  if (verbose >= 5) print_attitude(true, "qzr_em300raw_rd_attitude", *store, a);
  if (kept < n) return unintelligible(error);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int read_pos(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_NAV;
  store->type = QZSYS_SIMRAD2_POS;
  store->sonar = in.sonar;
  if (in.size < kPosHeader) return unintelligible(error);
  const std::size_t ninput = in.body[29];
  if (in.size < kPosHeader + ninput) return unintelligible(error);

  Decode dec{qz::Reader(in.body, in.swap)};
  qz::em710::pos_header(dec, *store);
  store->date = store->pos_date;
  store->msec = store->pos_msec;
  std::memcpy(store->pos_input, in.body + kPosHeader, ninput);
  store->pos_input[ninput] = '\0';
  *goodend = qz::em710::find_etx(in, kPosHeader + ninput) < in.size;
  if (verbose >= 5) print_pos(true, "qzr_em300raw_rd_pos", *store);

  if (store->pos_system & 0x80) {
    store->kind = QZ_DATA_NAV;
  } else {
    switch (store->pos_system & 0x03) {
      case 1:
        store->kind = QZ_DATA_NAV1;
        break;
      case 2:
        store->kind = QZ_DATA_NAV2;
        break;
      case 3:
        store->kind = QZ_DATA_NAV3;
        break;
      default:
        return unintelligible(error);
    }
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_attitude(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  if (store->attitude == nullptr) return unintelligible(error);
  qzsys_simrad2_attitude &a = *store->attitude;
  if (a.att_ndata < 0 || a.att_ndata > QZSYS_SIMRAD2_MAXATTITUDE) return unintelligible(error);
  if (verbose >= 5) print_attitude(false, "qzr_em300raw_wr_attitude", *store, a);
  out.begin('A', store->sonar);
  Encode enc{out};
  qz::em710::att_header(enc, a);
  for (int j = 0; j < a.att_ndata; ++j) qz::em710::att_entry(enc, a, j);
  out.put<uint8_t>(static_cast<uint8_t>(a.att_heading_status));
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_pos(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  const int n = store->pos_input_size;
  if (n < 0 || n > 255) return unintelligible(error);
  if (verbose >= 5) print_pos(false, "qzr_em300raw_wr_pos", *store);
  out.begin('P', store->sonar);
  Encode enc{out};
  qz::em710::pos_header(enc, *store);
  out.bytes(store->pos_input, static_cast<std::size_t>(n));
  // An even-sized text is followed by its terminating NUL as a pad.
  if (n % 2 == 0) out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace qz::em300
