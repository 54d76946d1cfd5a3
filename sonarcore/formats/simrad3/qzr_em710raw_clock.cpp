// Format 58: clock ("C"), tide ("T"), height ("h") and heading ("H")
// datagrams. Every reader also takes the datagram's time as the record time.
#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_layouts.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710 {

namespace {

// Body bytes (after the 8-byte header) before ETX.
constexpr std::size_t kClockBody = 21;
constexpr std::size_t kTideBody = 23;  // with the spare byte
constexpr std::size_t kHeightBody = 17;
// The entry count is the last header field, at offset 12, so entries begin at 14.
constexpr std::size_t kHeadingHeader = 14;
constexpr std::size_t kHeadingEntry = 4;

// One reader and one writer for the three fixed layouts.
template <std::size_t Body, int Kind, int Type, void (*Fields)(Decode &, qzsys_simrad3 &), int qzsys_simrad3::*Date,
          int qzsys_simrad3::*Msec>
int read_fixed(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend, int *error) {
  *goodend = 0;
  // Kind, type and model are set before the size check, so a rejected datagram still changes them
  // but leaves the decoded fields alone.
  store->kind = Kind;
  store->type = Type;
  store->sonar = in.sonar;
  // The size also counts ETX and checksum. A body cut off right after its fields is accepted, with
  // goodend left at 0.
  if (in.size < Body) return unintelligible(error);
  Decode dec{qz::Reader(in.body, in.swap)};
  Fields(dec, *store);
  // The member pointers pick the date and time fields of this datagram type, so one template
  // serves all three.
  store->date = store->*Date;
  store->msec = store->*Msec;
  *goodend = in.size > Body && in.body[Body] == 0x03;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The order matters: begin() reserves the length, the layout appends the fields, and end() closes
// the datagram and patches the length.
template <unsigned char TypeByte, void (*Fields)(Encode &, qzsys_simrad3 &)>
int write_fixed(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  out.begin(TypeByte, store->sonar);
  Encode enc{out};
  Fields(enc, *store);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int read_heading(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                 int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_HEADING;
  store->type = QZSYS_SIMRAD3_HEADING;
  store->sonar = in.sonar;
  qzsys_simrad3_heading *h = store->heading;
  if (h == nullptr || in.size < kHeadingHeader) return unintelligible(error);
  // The count is read in place so that the length can be checked before anything is decoded. With
  // n = 10, end is 14 + 4 * 10 = 54, the status byte is at 54 and ETX at 55.
  const std::size_t n = peek<uint16_t>(in, 12);
  const std::size_t end = kHeadingHeader + kHeadingEntry * n;
  if (in.size < end) return unintelligible(error);

  Decode dec{qz::Reader(in.body, in.swap)};
  heading_header(dec, *h);
  store->date = h->hed_date;
  store->msec = h->hed_msec;
  // Entries beyond the sub-record's room are passed over.
  const std::size_t kept = n < QZSYS_SIMRAD3_MAXHEADING ? n : QZSYS_SIMRAD3_MAXHEADING;
  // Stopping early does not disturb what follows, because the status and ETX are found from end,
  // which uses the full count n.
  for (std::size_t i = 0; i < kept; ++i) {
    io<uint16_t>(dec, h->hed_time[i]);
    io<uint16_t>(dec, h->hed_heading[i]);
  }
  // Storing the kept count, not n, keeps later loops over these arrays within their room.
  h->hed_ndata = static_cast<int>(kept);
  // When the datagram stops at the last entry, the status keeps its previous value.
  if (in.size > end) h->hed_heading_status = in.body[end];
  *goodend = in.size > end + 1 && in.body[end + 1] == 0x03;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The count is checked before begin(), so a refused record appends nothing to the output.
int write_heading(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  qzsys_simrad3_heading *h = store->heading;
  if (h == nullptr || h->hed_ndata < 0 || h->hed_ndata > QZSYS_SIMRAD3_MAXHEADING) return unintelligible(error);
  out.begin('H', store->sonar);
  Encode enc{out};
  heading_header(enc, *h);
  for (int i = 0; i < h->hed_ndata; ++i) {
    io<uint16_t>(enc, h->hed_time[i]);
    io<uint16_t>(enc, h->hed_heading[i]);
  }
  io<uint8_t>(enc, h->hed_heading_status);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Type bytes are case-sensitive: 'h' is height and 'H' is heading. Only heading names a
// sub-record, which the reading loop must make before read_heading runs.
constexpr ReadEntry kReaders[] = {
    {'C', Role::Record,
     read_fixed<kClockBody, QZ_DATA_CLOCK, QZSYS_SIMRAD3_CLOCK, clock_fields<Decode>, &qzsys_simrad3::clk_date,
                &qzsys_simrad3::clk_msec>,
     SubRecord::None},
    {'T', Role::Record,
     read_fixed<kTideBody, QZ_DATA_TIDE, QZSYS_SIMRAD3_TIDE, tide_fields<Decode>, &qzsys_simrad3::tid_date,
                &qzsys_simrad3::tid_msec>,
     SubRecord::None},
    {'h', Role::Record,
     read_fixed<kHeightBody, QZ_DATA_HEIGHT, QZSYS_SIMRAD3_HEIGHT, height_fields<Decode>, &qzsys_simrad3::hgt_date,
                &qzsys_simrad3::hgt_msec>,
     SubRecord::None},
    {'H', Role::Record, read_heading, SubRecord::Heading},
};
constexpr WriteEntry kWriters[] = {
    {QZ_DATA_CLOCK, 0, write_fixed<'C', clock_fields<Encode>>},
    {QZ_DATA_TIDE, 0, write_fixed<'T', tide_fields<Encode>>},
    {QZ_DATA_HEIGHT, 0, write_fixed<'h', height_fields<Encode>>},
    {QZ_DATA_HEADING, 0, write_heading},
};

}  // namespace

// The spans refer to constant arrays with static storage, so they stay valid after the return.
Codecs clock_codecs() noexcept {
  return {kReaders, kWriters};
}

}  // namespace qz::em710
