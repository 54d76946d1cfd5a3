// Format 58: the bathymetry ("X"), raw range and angle ("N") and quality
// factor ("O") datagrams of a ping, and the writer of a whole survey record.
#include <cmath>
#include <cstdio>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710 {

namespace {

// ---- Layouts (offsets of the body, i.e. datagram offset - 8) ----------------

constexpr std::size_t kBathHeader = 32;
// Each size is the sum of the widths in the matching layout function, and the readers rely on it
// for size checks and for the place of the ETX. Change a layout and its size together.
constexpr std::size_t kBathBeam = 20;
constexpr std::size_t kRawHeader = 28;
constexpr std::size_t kRawSector = 24;
constexpr std::size_t kRawBeam = 16;
constexpr std::size_t kQualityHeader = 16;
constexpr std::size_t kTail = 4;  // spare, ETX, checksum

// The same function decodes, encodes and lists the header. read_bath2 peeks at the ping count,
// serial, beams and valid beams at offsets 8, 10, 20 and 22 before this runs, so those offsets
// depend on the field order here.
template <typename F>
void bath_header(F &f, qzsys_simrad3_ping &p) {
  io<int32_t>(f, p.png_date, "png_date");
  io<int32_t>(f, p.png_msec, "png_msec");
  io<uint16_t>(f, p.png_count, "png_count");
  io<uint16_t>(f, p.png_serial, "png_serial");
  io<uint16_t>(f, p.png_heading, "png_heading");
  io<uint16_t>(f, p.png_ssv, "png_ssv");
  io<float>(f, p.png_xducer_depth, "png_xducer_depth");
  io<uint16_t>(f, p.png_nbeams, "png_nbeams");
  io<uint16_t>(f, p.png_nbeams_valid, "png_nbeams_valid");
  io<float>(f, p.png_sample_rate, "png_sample_rate");
  io<int32_t>(f, p.png_spare, "png_spare");
}

// Count, serial, sectors, beams and detections lie at offsets 8, 10, 14, 16 and 18, where
// read_rawbeam4 peeks at them.
template <typename F>
void raw_header(F &f, qzsys_simrad3_ping &p) {
  io<int32_t>(f, p.png_raw_date, "png_raw_date");
  io<int32_t>(f, p.png_raw_msec, "png_raw_msec");
  io<uint16_t>(f, p.png_raw_count, "png_raw_count");
  io<uint16_t>(f, p.png_raw_serial, "png_raw_serial");
  io<uint16_t>(f, p.png_raw_ssv, "png_raw_ssv");
  io<uint16_t>(f, p.png_raw_ntx, "png_raw_ntx");
  io<uint16_t>(f, p.png_raw_nbeams, "png_raw_nbeams");
  io<uint16_t>(f, p.png_raw_detections, "png_raw_detections");
  io<float>(f, p.png_raw_sample_rate, "png_raw_sample_rate");
  io<int32_t>(f, p.png_raw_spare, "png_raw_spare");
}

// Sector i is spread over parallel arrays of the ping, while in the datagram its fields lie
// together as one 24-byte entry.
template <typename F>
void raw_sector(F &f, qzsys_simrad3_ping &p, int i) {
  io<int16_t>(f, p.png_raw_txtiltangle[i], "png_raw_txtiltangle");
  io<uint16_t>(f, p.png_raw_txfocus[i], "png_raw_txfocus");
  io<float>(f, p.png_raw_txsignallength[i], "png_raw_txsignallength");
  io<float>(f, p.png_raw_txoffset[i], "png_raw_txoffset");
  io<float>(f, p.png_raw_txcenter[i], "png_raw_txcenter");
  io<uint16_t>(f, p.png_raw_txabsorption[i], "png_raw_txabsorption");
  io<int8_t>(f, p.png_raw_txwaveform[i], "png_raw_txwaveform");
  io<int8_t>(f, p.png_raw_txsector[i], "png_raw_txsector");
  io<float>(f, p.png_raw_txbandwidth[i], "png_raw_txbandwidth");
}

template <typename F>
void raw_beam(F &f, qzsys_simrad3_ping &p, int j) {
  io<int16_t>(f, p.png_raw_rxpointangle[j], "png_raw_rxpointangle");
  io<uint8_t>(f, p.png_raw_rxsector[j], "png_raw_rxsector");
  io<uint8_t>(f, p.png_raw_rxdetection[j], "png_raw_rxdetection");
  io<uint16_t>(f, p.png_raw_rxwindow[j], "png_raw_rxwindow");
  io<uint8_t>(f, p.png_raw_rxquality[j], "png_raw_rxquality");
  io<int8_t>(f, p.png_raw_rxspare1[j], "png_raw_rxspare1");
  io<float>(f, p.png_raw_rxrange[j], "png_raw_rxrange");
  io<int16_t>(f, p.png_raw_rxamp[j], "png_raw_rxamp");
  io<int8_t>(f, p.png_raw_rxcleaning[j], "png_raw_rxcleaning");
  io<uint8_t>(f, p.png_raw_rxspare2[j], "png_raw_rxspare2");
}

// png_quality_nparameters is a signed byte, so a file can hold a negative number there;
// read_quality and write_quality both refuse it.
template <typename F>
void quality_header(F &f, qzsys_simrad3_ping &p) {
  io<int32_t>(f, p.png_quality_date, "png_quality_date");
  io<int32_t>(f, p.png_quality_msec, "png_quality_msec");
  io<uint16_t>(f, p.png_quality_count, "png_quality_count");
  io<uint16_t>(f, p.png_quality_serial, "png_quality_serial");
  io<uint16_t>(f, p.png_quality_nbeams, "png_quality_nbeams");
  io<int8_t>(f, p.png_quality_nparameters, "png_quality_nparameters");
  io<int8_t>(f, p.png_quality_spare, "png_quality_spare");
}

// ---- Verbose-5 listings --------------------------------------------------------

void print_bath2(bool reading, const char *function, const qzsys_simrad3 &s, qzsys_simrad3_ping &p) {
  print_values_head(reading, function, s);
  Print pr;
  bath_header(pr, p);
  print_table(p.png_nbeams, [&p](auto w, int j) { bath_beam_layout(w, p, j); });
}

void print_rawbeam4(bool reading, const char *function, const qzsys_simrad3 &s, qzsys_simrad3_ping &p) {
  print_values_head(reading, function, s);
  Print pr;
  raw_header(pr, p);
  print_table(p.png_raw_ntx, [&p](auto w, int i) { raw_sector(w, p, i); });
  print_table(p.png_raw_nbeams, [&p](auto w, int j) { raw_beam(w, p, j); });
}

void print_quality(bool reading, const char *function, const qzsys_simrad3 &s, qzsys_simrad3_ping &p) {
  print_values_head(reading, function, s);
  Print pr;
  quality_header(pr, p);
  // A beam has png_quality_nparameters values of its own, so a table row has as many columns as
  // the header announces.
  print_table(p.png_quality_nbeams, [&p](auto w, int j) {
    for (int k = 0; k < p.png_quality_nparameters; ++k) io<float>(w, p.png_quality_parameters[j][k], "parameter");
  });
}

// Here at is the first byte after the data, the spare, and the ETX must be the byte after it. For
// a bathymetry datagram of 2 beams at is 32 + 40 = 72, so the ETX is looked for at 73. Unlike
// find_etx, this accepts a single position.
bool tail_etx(const DatagramIn &in, std::size_t at) {
  return at + 1 < in.size && in.body[at + 1] == 0x03;
}

// ---- Readers -------------------------------------------------------------------

int read_bath2(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend, int *error) {
  *goodend = 0;
  // These are set before the checks, so a refused datagram has still changed kind, type and sonar,
  // but no ping slot.
  store->kind = QZ_DATA_DATA;
  store->type = QZSYS_SIMRAD3_BATH;
  store->sonar = in.sonar;
  if (in.size < kBathHeader) return unintelligible(error);
  const int nbeams = peek<uint16_t>(in, 20);
  const int nvalid = peek<uint16_t>(in, 22);
  // Bounds the writes into the beam arrays and the reads from the body at once. Two beams need 32
  // + 40 + 4 = 76 bytes, the tail included, so a datagram cut off in its tail is refused and not
  // merely reported through goodend.
  if (nbeams > QZSYS_SIMRAD3_MAXBEAMS || nvalid > nbeams ||
      in.size < kBathHeader + kBathBeam * static_cast<std::size_t>(nbeams) + kTail)
    return unintelligible(error);

  // Ping count and serial are peeked from the body because the slot has to be known before the
  // header can be decoded into it. The readers of the other ping datagrams pass the same two
  // numbers, which lets the parts of one ping meet in one slot.
  qzsys_simrad3_ping &p = choose_slot(store, peek<uint16_t>(in, 8), peek<uint16_t>(in, 10));
  Decode dec{qz::Reader(in.body, in.swap)};
  bath_header(dec, p);
  store->date = p.png_date;
  store->msec = p.png_msec;
  // The loop uses the nbeams that was checked above, the same value bath_header has just stored in
  // the slot.
  for (int j = 0; j < nbeams; ++j) bath_beam_layout(dec, p, j);
  *goodend = tail_etx(in, kBathHeader + kBathBeam * nbeams);
  if (verbose >= 5) print_bath2(true, "qzr_em710raw_rd_bath2", *store, p);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Sectors come first, then beams, both of variable number. Of the store's own fields only date and
// msec are set here; kind, type and sonar keep their values.
int read_rawbeam4(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                  int *error) {
  *goodend = 0;
  if (in.size < kRawHeader) return unintelligible(error);
  const int ntx = peek<uint16_t>(in, 14);
  const int nbeams = peek<uint16_t>(in, 16);
  const int ndetect = peek<uint16_t>(in, 18);
  // The first byte after the beams. With 3 sectors and 100 beams it is 28 + 72 + 1600 = 1700, and
  // the body must have at least 1704 bytes.
  const std::size_t end = kRawHeader + kRawSector * ntx + kRawBeam * static_cast<std::size_t>(nbeams);
  if (ndetect > nbeams || nbeams > QZSYS_SIMRAD3_MAXBEAMS || ntx > QZSYS_SIMRAD3_MAXTX || in.size < end + kTail)
    return unintelligible(error);

  qzsys_simrad3_ping &p = choose_slot(store, peek<uint16_t>(in, 8), peek<uint16_t>(in, 10));
  Decode dec{qz::Reader(in.body, in.swap)};
  raw_header(dec, p);
  store->date = p.png_raw_date;
  store->msec = p.png_raw_msec;
  for (int i = 0; i < ntx; ++i) raw_sector(dec, p, i);
  for (int j = 0; j < nbeams; ++j) {
    raw_beam(dec, p, j);
    // A NaN range would fail every comparison and spread through later arithmetic, so it is stored
    // as 0. A record written back then carries 0 as well.
    if (std::isnan(p.png_raw_rxrange[j])) p.png_raw_rxrange[j] = 0.0f;
  }
  *goodend = tail_etx(in, end);
  if (verbose >= 5) print_rawbeam4(true, "qzr_em710raw_rd_rawbeam4", *store, p);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int read_quality(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                 int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_DATA;
  store->type = QZSYS_SIMRAD3_QUALITY;
  store->sonar = in.sonar;
  if (in.size < kQualityHeader) return unintelligible(error);
  const int nbeams = peek<uint16_t>(in, 12);
  // Read as signed to match the layout, so a byte of 0xFF comes out as -1 and not as 255
  // parameters.
  const int nparameters = peek<int8_t>(in, 14);
  // The product is unsigned, so a negative parameter count is taken as 0 here to keep it from
  // wrapping to a huge size; the next test then refuses it. With 256 beams and 2 parameters end is
  // 16 + 2048 = 2064, and the body needs 2068 bytes.
  const std::size_t end = kQualityHeader + 4 * static_cast<std::size_t>(nbeams) * (nparameters > 0 ? nparameters : 0);
  if (nbeams > QZSYS_SIMRAD3_MAXBEAMS || nparameters < 0 || nparameters > QZSYS_SIMRAD3_MAXQUALITYPARAMETERS ||
      in.size < end + kTail)
    return unintelligible(error);

  qzsys_simrad3_ping &p = choose_slot(store, peek<uint16_t>(in, 8), peek<uint16_t>(in, 10));
  Decode dec{qz::Reader(in.body, in.swap)};
  quality_header(dec, p);
  store->date = p.png_quality_date;
  store->msec = p.png_quality_msec;
  // Values are stored beam by beam: all parameters of beam 0, then those of beam 1. write_quality
  // must keep the same nesting.
  for (int j = 0; j < nbeams; ++j)
    for (int k = 0; k < nparameters; ++k) io<float>(dec, p.png_quality_parameters[j][k]);
  *goodend = tail_etx(in, end);
  if (verbose >= 5) print_quality(true, "qzr_em710raw_rd_quality", *store, p);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace

// ---- Writers ---------------------------------------------------------------------
// Counts come from the store, which insert and programs may have changed:
// a count beyond the store's arrays is refused rather than read past them.

int write_bath2(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  // Tested before the listing and before out.begin(): print_bath2 loops over this count too, and a
  // refused ping leaves out as it was.
  if (p.png_nbeams < 0 || p.png_nbeams > QZSYS_SIMRAD3_MAXBEAMS) return unintelligible(error);
  if (verbose >= 5) print_bath2(false, "qzr_em710raw_wr_bath2", *store, p);
  out.begin('X', store->sonar);
  Encode enc{out};
  bath_header(enc, p);
  for (int j = 0; j < p.png_nbeams; ++j) bath_beam_layout(enc, p, j);
  // The spare byte, which the beam entries do not include. Without it the ETX would come one byte
  // early and tail_etx would miss it on reading.
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_rawbeam4(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  // Both counts index fixed arrays, sectors and beams separately, so each needs its own limit. A
  // count of zero is accepted and simply writes no entries of that sort.
  if (p.png_raw_nbeams < 0 || p.png_raw_nbeams > QZSYS_SIMRAD3_MAXBEAMS || p.png_raw_ntx < 0 ||
      p.png_raw_ntx > QZSYS_SIMRAD3_MAXTX)
    return unintelligible(error);
  if (verbose >= 5) print_rawbeam4(false, "qzr_em710raw_wr_rawbeam4", *store, p);
  out.begin('N', store->sonar);
  Encode enc{out};
  raw_header(enc, p);
  for (int i = 0; i < p.png_raw_ntx; ++i) raw_sector(enc, p, i);
  for (int j = 0; j < p.png_raw_nbeams; ++j) raw_beam(enc, p, j);
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_quality(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  // The two counts index the two dimensions of png_quality_parameters. Either may be zero, which
  // leaves a datagram of header and tail only.
  if (p.png_quality_nbeams < 0 || p.png_quality_nbeams > QZSYS_SIMRAD3_MAXBEAMS || p.png_quality_nparameters < 0 ||
      p.png_quality_nparameters > QZSYS_SIMRAD3_MAXQUALITYPARAMETERS)
    return unintelligible(error);
  if (verbose >= 5) print_quality(false, "qzr_em710raw_wr_quality", *store, p);
  out.begin('O', store->sonar);
  Encode enc{out};
  quality_header(enc, p);
  for (int j = 0; j < p.png_quality_nbeams; ++j)
    for (int k = 0; k < p.png_quality_nparameters; ++k) io<float>(enc, p.png_quality_parameters[j][k]);
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

namespace {

// A survey record: raw range and angle, quality factor, bathymetry and seabed
// image of the current slot, each only when it was read (bathymetry always).
int write_ping(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  const qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  int status = QZ_SUCCESS;
  // The read flag is tested first, so a part that was not read is skipped and status stays
  // QZ_SUCCESS. The first writer that fails ends the record, but the datagrams before it have
  // already been put into out.
  if (p.png_raw_read && (status = write_rawbeam4(verbose, d, store, out, error)) != QZ_SUCCESS) return status;
  if (p.png_quality_read && (status = write_quality(verbose, d, store, out, error)) != QZ_SUCCESS) return status;
  if ((status = write_bath2(verbose, d, store, out, error)) != QZ_SUCCESS) return status;
  // The last part, so its status needs no test of its own and is returned below. Each writer looks
  // up the current slot again, so the slot must not change between these calls.
  if (p.png_ss_read) status = write_ss2(verbose, d, store, out, error);
  return status;
}

constexpr ReadEntry kReaders[] = {
    {'X', Role::PingBath, read_bath2, SubRecord::None},
    {'N', Role::PingRaw, read_rawbeam4, SubRecord::None},
    {'O', Role::PingQuality, read_quality, SubRecord::None},
};
// A single entry covers the whole ping: bathymetry, quality and seabed image readers all set
// QZ_DATA_DATA, and write_ping sorts out which datagrams to write.
constexpr WriteEntry kWriters[] = {{QZ_DATA_DATA, 0, write_ping}};

}  // namespace

// The tables and write_ping are local to this file, so this function is the only way to reach
// them. They have static storage and stay valid for as long as the program runs.
Codecs survey_codecs() noexcept {
  return {kReaders, kWriters};
}

}  // namespace qz::em710
