// Format 58: the attitude ("A"), network attitude velocity ("n") and
// position ("P") datagrams.
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_layouts.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710 {

namespace {

// Turns attitude, network attitude and position datagram bodies into store fields and back. Each
// reader checks the body size against the counts it carries before decoding, copies the record's
// time to the store's common date and msec, sets the kind, and reports through goodend whether an
// ETX was found. Each writer checks its counts, then encodes between begin and end. The same field
// walkers serve decoding, encoding and listings, which keeps the byte order of the three alike.
// The tables at the end tie these functions to datagram types and record kinds.
constexpr std::size_t kAttHeader = 14;
constexpr std::size_t kAttEntry = 12;
constexpr std::size_t kNatHeader = 16;
// Five 16-bit values and the raw length byte. The raw bytes come on top, so this is the smallest
// size of an entry.
constexpr std::size_t kNatEntry = 11;
constexpr std::size_t kPosHeader = 30;

template <typename F>
void nat_header(F &f, qzsys_simrad3_netattitude &n) {
  io<int32_t>(f, n.nat_date, "nat_date");
  io<int32_t>(f, n.nat_msec, "nat_msec");
  io<uint16_t>(f, n.nat_count, "nat_count");
  io<uint16_t>(f, n.nat_serial, "nat_serial");
  io<uint16_t>(f, n.nat_ndata, "nat_ndata");
  // Kept signed, so a byte of 0xB0 becomes -80. Its low eight bits stay the same, so bit tests
  // such as the 0x0E mask in add_attitude still work.
  io<int8_t>(f, n.nat_sensordescriptor, "nat_sensordescriptor");
  f.skip(1);
}

template <typename F>
void nat_entry(F &f, qzsys_simrad3_netattitude &n, int j) {
  io<uint16_t>(f, n.nat_time[j], "nat_time");
  io<int16_t>(f, n.nat_roll[j], "nat_roll");
  io<int16_t>(f, n.nat_pitch[j], "nat_pitch");
  io<int16_t>(f, n.nat_heave[j], "nat_heave");
  io<uint16_t>(f, n.nat_heading[j], "nat_heading");
  // The walk ends at the length byte; the reader and writer move the raw bytes themselves right
  // after each entry.
  io<uint8_t>(f, n.nat_nraw[j], "nat_nraw");
}

// ---- Verbose-5 listings --------------------------------------------------------

void print_attitude(bool reading, const char *function, const qzsys_simrad3 &s, qzsys_simrad3_attitude &a) {
  print_values_head(reading, function, s);
  Print pr;
  att_header(pr, a);
  print_table(a.att_ndata, [&a](auto w, int j) { att_entry(w, a, j); });
  // Printed apart because the descriptor byte follows the entries in this datagram and so is not
  // in att_header.
  std::fprintf(stderr, "dbg5       %-24s%d\n", "att_sensordescriptor:", a.att_sensordescriptor);
}

void print_netattitude(bool reading, const char *function, const qzsys_simrad3 &s, qzsys_simrad3_netattitude &n) {
  print_values_head(reading, function, s);
  Print pr;
  nat_header(pr, n);
  print_table(n.nat_ndata, [&n](auto w, int j) { nat_entry(w, n, j); });
}

void print_pos(bool reading, const char *function, qzsys_simrad3 &s) {
  print_values_head(reading, function, s);
  Print pr;
  pos_header(pr, s);
  std::fprintf(stderr, "dbg5       pos_input:\ndbg5            %s\n", s.pos_input);
}

int read_attitude(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                  int *error) {
  *goodend = 0;
  store->type = QZSYS_SIMRAD3_ATTITUDE;
  store->sonar = in.sonar;
  if (store->attitude == nullptr || in.size < kAttHeader) return unintelligible(error);
  // Peeked behind date, msec, count and serial, so a count the body cannot hold is refused before
  // the sub-record is changed.
  const int ndata = peek<uint16_t>(in, 12);
  // A count of 100 gives 14 + 12 * 100 = 1214, which is also the offset of the descriptor byte.
  const std::size_t end = kAttHeader + kAttEntry * ndata;
  if (in.size < end) return unintelligible(error);

  qzsys_simrad3_attitude &a = *store->attitude;
  Decode dec{qz::Reader(in.body, in.swap)};
  att_header(dec, a);
  store->date = a.att_date;
  store->msec = a.att_msec;
  // Entries beyond the store's 256 are in the datagram but not kept.
  const int keep = ndata < QZSYS_SIMRAD3_MAXATTITUDE ? ndata : QZSYS_SIMRAD3_MAXATTITUDE;
  for (int j = 0; j < keep; ++j) att_entry(dec, a, j);
  // The header walk stored the datagram's full count; it must drop to the entries kept, or loops
  // over it, such as the listing below, would run past them.
  a.att_ndata = keep;
  // A short tail is forgiven: the descriptor byte and ETX are optional here.
  if (end < in.size) a.att_sensordescriptor = in.body[end];
  *goodend = end + 1 < in.size && in.body[end + 1] == 0x03;
  // Sensors 3 and 4 (bits 0x20, 0x30) are secondary sensors like sensor 2.
  store->kind = (a.att_sensordescriptor & 0x30) == 0 ? QZ_DATA_ATTITUDE : QZ_DATA_ATTITUDE1;
  if (verbose >= 5) print_attitude(true, "qzr_em710raw_rd_attitude", *store, a);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int read_netattitude(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                     int *error) {
  *goodend = 0;
  store->type = QZSYS_SIMRAD3_NETATTITUDE;
  store->sonar = in.sonar;
  store->kind = QZ_DATA_ATTITUDE2;
  if (store->netattitude == nullptr || in.size < kNatHeader) return unintelligible(error);
  const int ndata = peek<uint16_t>(in, 12);
  std::size_t end = kNatHeader;
  // Entries vary in length, so all of them are walked first, also those beyond the store's limit:
  // this proves the body holds them and finds where they end.
  for (int j = 0; j < ndata; ++j) {
    if (in.size < end + kNatEntry) return unintelligible(error);
    // Offset 10 is the entry's raw length byte, in bounds by the check above. With 20 raw bytes
    // the first entry moves end from 16 to 47.
    end += kNatEntry + in.body[end + 10];
    if (in.size < end) return unintelligible(error);
  }

  qzsys_simrad3_netattitude &n = *store->netattitude;
  Decode dec{qz::Reader(in.body, in.swap)};
  nat_header(dec, n);
  store->date = n.nat_date;
  store->msec = n.nat_msec;
  const int keep = ndata < QZSYS_SIMRAD3_MAXATTITUDE ? ndata : QZSYS_SIMRAD3_MAXATTITUDE;
  for (int j = 0; j < keep; ++j) {
    nat_entry(dec, n, j);
    // Reads through the decoder's own reader, which must pass the raw bytes to stand at the next
    // entry.
    dec.r.bytes(n.nat_raw[j], static_cast<std::size_t>(n.nat_nraw[j]));
  }
  n.nat_ndata = keep;
  // One pad byte may stand before the ETX.
  std::size_t etx = end;
  if (etx < in.size && in.body[etx] != 0x03) ++etx;
  *goodend = etx < in.size && in.body[etx] == 0x03;
  if (verbose >= 5) print_netattitude(true, "qzr_em710raw_rd_netattitude", *store, n);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int read_pos(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend, int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_NAV;
  store->type = QZSYS_SIMRAD3_POS;
  store->sonar = in.sonar;
  if (in.size < kPosHeader) return unintelligible(error);
  // The last byte of the fixed part is the sentence length, so it is at most 255.
  const std::size_t ninput = in.body[29];
  if (in.size < kPosHeader + ninput) return unintelligible(error);

  Decode dec{qz::Reader(in.body, in.swap)};
  pos_header(dec, *store);
  store->date = store->pos_date;
  store->msec = store->pos_msec;
  std::memcpy(store->pos_input, in.body + kPosHeader, ninput);
  // The sentence is copied without a terminator; at the longest length this one lands at index
  // 255.
  store->pos_input[ninput] = '\0';
  *goodend = find_etx(in, kPosHeader + ninput) < in.size;

  // The active mark wins over the system number: 0x81 gives QZ_DATA_NAV, while 0x01 gives
  // QZ_DATA_NAV1.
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
        // System number 0 without the active mark fails the record, although the position fields
        // are already in the store by then.
        return unintelligible(error);
    }
  }
  if (verbose >= 5) print_pos(true, "qzr_em710raw_rd_pos", *store);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_attitude(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  if (store->attitude == nullptr) return unintelligible(error);
  qzsys_simrad3_attitude &a = *store->attitude;
  // Checked before begin, so a refused record leaves the output untouched.
  if (a.att_ndata < 0 || a.att_ndata > QZSYS_SIMRAD3_MAXATTITUDE) return unintelligible(error);
  if (verbose >= 5) print_attitude(false, "qzr_em710raw_wr_attitude", *store, a);
  out.begin('A', store->sonar);
  Encode enc{out};
  att_header(enc, a);
  for (int j = 0; j < a.att_ndata; ++j) att_entry(enc, a, j);
  out.put<uint8_t>(static_cast<uint8_t>(a.att_sensordescriptor));
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_netattitude(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  if (store->netattitude == nullptr) return unintelligible(error);
  qzsys_simrad3_netattitude &n = *store->netattitude;
  if (n.nat_ndata < 0 || n.nat_ndata > QZSYS_SIMRAD3_MAXATTITUDE) return unintelligible(error);
  // Running datagram size: 8 header bytes plus the 16 of kNatHeader.
  std::size_t r = 24;
  for (int j = 0; j < n.nat_ndata; ++j) {
    // The length goes out as a single byte, so a larger value would no longer match the raw bytes
    // written.
    if (n.nat_nraw[j] < 0 || n.nat_nraw[j] > 255) return unintelligible(error);
    r += kNatEntry + static_cast<std::size_t>(n.nat_nraw[j]);
  }
  if (verbose >= 5) print_netattitude(false, "qzr_em710raw_wr_netattitude", *store, n);
  out.begin('n', store->sonar);
  Encode enc{out};
  nat_header(enc, n);
  for (int j = 0; j < n.nat_ndata; ++j) {
    nat_entry(enc, n, j);
    out.bytes(n.nat_raw[j], static_cast<std::size_t>(n.nat_nraw[j]));
  }
  // The pad makes the size before the ETX odd, so that ETX and two checksum bytes give an even
  // total. No entries: 24 + 1 + 3 = 28; one entry without raw bytes: 35 + 3 = 38, with no pad.
  if (r % 2 == 0) out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_pos(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  const int n = store->pos_input_size;
  // One below the maximum, because an even length also sends the byte at index n.
  if (n < 0 || n > QZSYS_SIMRAD3_MAXPOSINPUT - 1) return unintelligible(error);
  if (verbose >= 5) print_pos(false, "qzr_em710raw_wr_pos", *store);
  out.begin('P', store->sonar);
  Encode enc{out};
  pos_header(enc, *store);
  // An even-sized sentence carries the byte after it (its NUL) as a pad.
  out.bytes(store->pos_input, static_cast<std::size_t>(n - n % 2 + 1));
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The reading loop passes the sub-record named here to ensure_subrecord before it calls the
// reader, and Role::Record makes it return after the one datagram.
constexpr ReadEntry kReaders[] = {
    {'A', Role::Record, read_attitude, SubRecord::Attitude},
    {'n', Role::Record, read_netattitude, SubRecord::NetAttitude},
    {'P', Role::Record, read_pos, SubRecord::None},
};
// Kinds that share a writer give the same bytes: the sensor or system is written from the
// descriptor fields, so changing only the kind does not change the datagram.
constexpr WriteEntry kWriters[] = {
    {QZ_DATA_ATTITUDE, QZSYS_SIMRAD3_ATTITUDE, write_attitude},
    {QZ_DATA_ATTITUDE1, QZSYS_SIMRAD3_ATTITUDE, write_attitude},
    {QZ_DATA_ATTITUDE2, QZSYS_SIMRAD3_NETATTITUDE, write_netattitude},
    {QZ_DATA_NAV, 0, write_pos},
    {QZ_DATA_NAV1, 0, write_pos},
    {QZ_DATA_NAV2, 0, write_pos},
    {QZ_DATA_NAV3, 0, write_pos},
};

}  // namespace

Codecs motion_codecs() noexcept {
  return {kReaders, kWriters};
}

}  // namespace qz::em710
