// Formats 56 and 57: runtime parameter ("R"), clock ("C"), tide ("T") and
// height ("h") datagrams, four fixed layouts. Clock, tide and height are
// format 58's layouts; the runtime parameters are this family's own.
//
// Runtime parameters, offsets from the first byte after the model number:
//   0 int32 run_date         4 int32 run_msec        8 uint16 run_ping_count
//   10 uint16 run_serial     12 int32 run_status     16 uint8 run_mode
//   17 uint8 run_filter_id   18 uint16 run_min_depth 20 uint16 run_max_depth
//   22 uint16 run_absorption 24 uint16 run_tran_pulse 26 uint16 run_tran_beam
//   28 uint8 run_tran_pow    29 uint8 run_rec_beam   30 uint8 run_rec_band
//   31 uint8 run_rec_gain    32 uint8 run_tvg_cross  33 uint8 run_ssv_source
//   34 uint16 run_max_swath  36 uint8 run_beam_space 37 uint8 run_swath_angle
//   38 uint8 run_stab_mode   39 uint8[6] run_spare   45 ETX, 46 checksum
#include <cstdio>

#include "sonarcore/formats/simrad2/qzr_em300raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_layouts.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em300 {

namespace {

using qz::em710::Print;

// Body bytes before the ETX.
constexpr std::size_t kRunBody = 45;
// These sizes serve twice: read_fixed takes each as the least size it will decode and as the index
// where it looks for the ETX. A change to a layout's fields therefore has to change its size here
// as well.
constexpr std::size_t kClockBody = 21;
constexpr std::size_t kTideBody = 23;  // with the spare byte
constexpr std::size_t kHeightBody = 17;

// One field list serves decoding, encoding and printing, depending on which F is passed. The order
// of the lines and the widths given to io are the wire layout itself, so moving or resizing one
// line shifts everything after it. The widths add up to kRunBody: 39 bytes through run_stab_mode,
// then 6 spare bytes make 45.
template <typename F>
void run_fields(F &f, qzsys_simrad2 &s) {
  io<int32_t>(f, s.run_date, "run_date");
  io<int32_t>(f, s.run_msec, "run_msec");
  io<uint16_t>(f, s.run_ping_count, "run_ping_count");
  io<uint16_t>(f, s.run_serial, "run_serial");
  io<int32_t>(f, s.run_status, "run_status");
  io<uint8_t>(f, s.run_mode, "run_mode");
  io<uint8_t>(f, s.run_filter_id, "run_filter_id");
  io<uint16_t>(f, s.run_min_depth, "run_min_depth");
  io<uint16_t>(f, s.run_max_depth, "run_max_depth");
  io<uint16_t>(f, s.run_absorption, "run_absorption");
  io<uint16_t>(f, s.run_tran_pulse, "run_tran_pulse");
  io<uint16_t>(f, s.run_tran_beam, "run_tran_beam");
  io<uint8_t>(f, s.run_tran_pow, "run_tran_pow");
  io<uint8_t>(f, s.run_rec_beam, "run_rec_beam");
  io<uint8_t>(f, s.run_rec_band, "run_rec_band");
  io<uint8_t>(f, s.run_rec_gain, "run_rec_gain");
  io<uint8_t>(f, s.run_tvg_cross, "run_tvg_cross");
  io<uint8_t>(f, s.run_ssv_source, "run_ssv_source");
  io<uint16_t>(f, s.run_max_swath, "run_max_swath");
  io<uint8_t>(f, s.run_beam_space, "run_beam_space");
  io<uint8_t>(f, s.run_swath_angle, "run_swath_angle");
  io<uint8_t>(f, s.run_stab_mode, "run_stab_mode");
  // The spare bytes are carried one by one, so a record that is read and written again keeps them
  // instead of getting zeros.
  for (signed char &c : s.run_spare) io<int8_t>(f, c, "run_spare");
}

// Prints a record by running its field list with a Print in place of the Decode or Encode. `s` is
// not const because those lists take a reference that they may also write through. The type and
// time lines come from the record's common fields, which is why read_fixed fills those in before
// it calls this.
void print_fixed(bool reading, const char *function, qzsys_simrad2 &s, void (*fields)(Print &, qzsys_simrad2 &)) {
  std::fprintf(stderr,
               reading ? "\ndbg5  Values read in SONARCORE function <%s>\n"
                       : "\ndbg5  Values to be written in SONARCORE function <%s>\n",
               function);
  std::fprintf(stderr, "dbg5       type:            %d\ndbg5       sonar:           %d\n", s.type, s.sonar);
  std::fprintf(stderr, "dbg5       date:            %d\ndbg5       msec:            %d\n", s.date, s.msec);
  Print pr;
  fields(pr, s);
}

// What one fixed datagram needs so that read_fixed and write_fixed can serve all four without
// branching on the type. The three function pointers name one field template instantiated for
// Decode, Encode and Print, and have to stay in step.
struct Fixed {
  std::size_t body;
  int kind;
  int type;
  unsigned char type_byte;
  // Pointers to members let the shared reader copy the time of whichever datagram it has just
  // decoded into the record's own date and msec.
  int qzsys_simrad2::*date;
  int qzsys_simrad2::*msec;
  bool date_if_set;  // the record time is taken only from a date that is set
  void (*decode)(Decode &, qzsys_simrad2 &);
  void (*encode)(Encode &, qzsys_simrad2 &);
  void (*print)(Print &, qzsys_simrad2 &);
  const char *reader;
  const char *writer;
};

// The only entry with date_if_set true: a runtime parameter datagram whose date decodes as 0
// leaves the record's date and msec as they were before the call.
constexpr Fixed kRun{kRunBody,
                     QZ_DATA_RUN_PARAMETER,
                     QZSYS_SIMRAD2_RUN_PARAMETER,
                     'R',
                     &qzsys_simrad2::run_date,
                     &qzsys_simrad2::run_msec,
                     true,
                     run_fields<Decode>,
                     run_fields<Encode>,
                     run_fields<Print>,
                     "qzr_em300raw_rd_run_parameter",
                     "qzr_em300raw_wr_run_parameter"};
constexpr Fixed kClock{kClockBody,
                       QZ_DATA_CLOCK,
                       QZSYS_SIMRAD2_CLOCK,
                       'C',
                       &qzsys_simrad2::clk_date,
                       &qzsys_simrad2::clk_msec,
                       false,
                       qz::em710::clock_fields<Decode, qzsys_simrad2>,
                       qz::em710::clock_fields<Encode, qzsys_simrad2>,
                       qz::em710::clock_fields<Print, qzsys_simrad2>,
                       "qzr_em300raw_rd_clock",
                       "qzr_em300raw_wr_clock"};
constexpr Fixed kTide{kTideBody,
                      QZ_DATA_TIDE,
                      QZSYS_SIMRAD2_TIDE,
                      'T',
                      &qzsys_simrad2::tid_date,
                      &qzsys_simrad2::tid_msec,
                      false,
                      qz::em710::tide_fields<Decode, qzsys_simrad2>,
                      qz::em710::tide_fields<Encode, qzsys_simrad2>,
                      qz::em710::tide_fields<Print, qzsys_simrad2>,
                      "qzr_em300raw_rd_tide",
                      "qzr_em300raw_wr_tide"};
constexpr Fixed kHeight{kHeightBody,
                        QZ_DATA_HEIGHT,
                        QZSYS_SIMRAD2_HEIGHT,
                        'h',
                        &qzsys_simrad2::hgt_date,
                        &qzsys_simrad2::hgt_msec,
                        false,
                        qz::em710::height_fields<Decode, qzsys_simrad2>,
                        qz::em710::height_fields<Encode, qzsys_simrad2>,
                        qz::em710::height_fields<Print, qzsys_simrad2>,
                        "qzr_em300raw_rd_height",
                        "qzr_em300raw_wr_height"};

// Labels the record before checking the size, so kind, type and sonar are set even when a short
// datagram is refused. A missing ETX is no failure: it leaves goodend at 0 and the call still
// succeeds.
int read_fixed(const Fixed &k, int verbose, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  *goodend = 0;
  store->kind = k.kind;
  store->type = k.type;
  store->sonar = in.sonar;
  // The bound covers the fields but not the ETX. A runtime parameter body of exactly 45 bytes is
  // decoded and returns success with goodend 0; at least 46 are needed before index 45 is looked
  // at.
  if (in.size < k.body) return unintelligible(error);
  Decode dec{qz::Reader(in.body, in.swap)};
  k.decode(dec, *store);
  // This has to follow the decode, since it is the freshly decoded date that is tested. Date and
  // msec are taken or left together, so they stay a pair.
  if (!k.date_if_set || store->*k.date != 0) {
    store->date = store->*k.date;
    store->msec = store->*k.msec;
  }
  *goodend = in.size > k.body && in.body[k.body] == 0x03;
  if (verbose >= 5) print_fixed(true, k.reader, *store, k.print);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Counterpart of read_fixed, driven by the same table entry. run_fields encodes run_date and
// run_msec, not the record's date and msec, so a changed record time reaches a runtime parameter
// datagram only if those fields are changed too.
int write_fixed(const Fixed &k, int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  if (verbose >= 5) print_fixed(false, k.writer, *store, k.print);
  out.begin(k.type_byte, store->sonar);
  Encode enc{out};
  k.encode(enc, *store);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace

// The entry points only bind a table entry to the shared code. The readers leave the I/O
// descriptor unnamed because everything they decode is already in `in`.
int read_run_parameter(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend,
                       int *error) {
  return read_fixed(kRun, verbose, store, in, goodend, error);
}
int read_clock(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  return read_fixed(kClock, verbose, store, in, goodend, error);
}
int read_tide(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  return read_fixed(kTide, verbose, store, in, goodend, error);
}
int read_height(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  return read_fixed(kHeight, verbose, store, in, goodend, error);
}
int write_run_parameter(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  return write_fixed(kRun, verbose, store, out, error);
}
int write_clock(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  return write_fixed(kClock, verbose, store, out, error);
}
int write_tide(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  return write_fixed(kTide, verbose, store, out, error);
}
int write_height(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  return write_fixed(kHeight, verbose, store, out, error);
}

}  // namespace qz::em300
