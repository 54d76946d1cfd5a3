// Formats 56 and 57: the datagrams of a ping. Bathymetry ('D' in format 56,
// the processed 0xE1 in format 57), raw range and beam angle in three forms
// ('F', 'e', 'f') and the record writer of a survey record.
//
// 'D' body: 24-byte header (date, msec, counter, serial, heading, sound
// speed, transducer depth, max beams, beams N, depth and distance
// resolution, sample rate), N entries of 16 bytes, then the offset
// multiplier; length field 16N + 32.
// 0xE1 body: the 'D' header with latitude, longitude and speed after the
// serial (34 bytes), N entries of 18 bytes (16-bit reflectivity and the
// beam flag), then the offset multiplier; length field 18N + 42.
// 'F': 16-byte header, N entries of 8 bytes, spare; length 8N + 24.
// 'e': 42-byte header, T sectors of 12 bytes, N beams of 16, spare;
//      length 50 + 12T + 16N.
// 'f': 32-byte header, T sectors of 20 bytes, N beams of 12, spare;
//      length 40 + 20T + 12N.
#include <cstdio>

#include "sonarcore/formats/simrad2/qzr_em300raw.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em300 {

namespace {

// Reads and writes the ping datagrams against one shared store. Each wire layout is one set of
// field templates, and the order of its io calls is the order of bytes, so decoding and encoding
// follow the same list, as does the bathymetry dump. A reader checks the counts in the raw body,
// picks the ping to fill, decodes header and entries in sequence, then tests the beam numbers.
// write_survey runs the writers in a fixed order, bathymetry first, and adds the second head when
// it holds the same ping. The 'F' and 'e' forms share the png_raw fields, while 'f' has its own.
constexpr std::size_t kBathHeader = 24;
// Each size must equal the summed field widths of its template below. The readers find the end of
// the entries from these constants but walk the body with the templates, so a field added in one
// place alone puts the two out of step.
constexpr std::size_t kBathEntry = 16;
constexpr std::size_t kMbaHeader = 34;
constexpr std::size_t kMbaEntry = 18;
constexpr std::size_t kRaw1Header = 16;
constexpr std::size_t kRaw1Entry = 8;
// Includes the two bytes raw2_header skips at its end; kRaw3Header likewise includes four skipped
// bytes.
constexpr std::size_t kRaw2Header = 42;
constexpr std::size_t kRaw2Sector = 12;
constexpr std::size_t kRaw2Entry = 16;
constexpr std::size_t kRaw3Header = 32;
constexpr std::size_t kRaw3Sector = 20;
constexpr std::size_t kRaw3Entry = 12;

// Depths are unsigned for the models that never report a depth above the
// transducer.
bool unsigned_depth(Flavor f, int sonar) {
  // The second test is a numeric range over the model constants, so it takes in every model value
  // between the two ends. It applies to format 57 alone, while the first two models are unsigned
  // in both formats.
  return sonar == QZSYS_SIMRAD2_EM120 || sonar == QZSYS_SIMRAD2_EM300 ||
         (f == Flavor::Tvx && sonar >= QZSYS_SIMRAD2_EM12S && sonar <= QZSYS_SIMRAD2_EM1000);
}

// The bathymetry header; the processed form carries the ping's position and
// speed after the serial number.
template <typename F>
void bath_header(F &f, qzsys_simrad2_ping &p, bool processed) {
  // read_bath peeks at this layout before decoding: counter at byte 8, serial at 10, and the two
  // beam counts at 6 and 5 bytes before the header's end. Moving a field here means changing those
  // offsets too.
  io<int32_t>(f, p.png_date, "png_date");
  io<int32_t>(f, p.png_msec, "png_msec");
  io<uint16_t>(f, p.png_count, "png_count");
  io<uint16_t>(f, p.png_serial, "png_serial");
  if (processed) {
    // These ten bytes move the beam counts from 18 and 19 to 28 and 29. Both pairs lie equally far
    // from the end of their header, 24 or 34 bytes, which is why read_bath counts back from the
    // end.
    io<int32_t>(f, p.png_latitude, "png_latitude");
    io<int32_t>(f, p.png_longitude, "png_longitude");
    io<uint16_t>(f, p.png_speed, "png_speed");
  }
  io<uint16_t>(f, p.png_heading, "png_heading");
  io<uint16_t>(f, p.png_ssv, "png_ssv");
  io<uint16_t>(f, p.png_xducer_depth, "png_xducer_depth");
  io<uint8_t>(f, p.png_nbeams_max, "png_nbeams_max");
  io<uint8_t>(f, p.png_nbeams, "png_nbeams");
  io<uint8_t>(f, p.png_depth_res, "png_depth_res");
  io<uint8_t>(f, p.png_distance_res, "png_distance_res");
  io<uint16_t>(f, p.png_sample_rate, "png_sample_rate");
}

// One bathymetry entry after its depth.
template <typename F>
void bath_entry(F &f, qzsys_simrad2_ping &p, int i, bool processed) {
  // Depth is left to the caller because its signedness depends on the model, and so is the beam
  // flag, which exists on the wire in the processed form alone.
  io<int16_t>(f, p.png_acrosstrack[i], "png_acrosstrack");
  io<int16_t>(f, p.png_alongtrack[i], "png_alongtrack");
  io<int16_t>(f, p.png_depression[i], "png_depression");
  io<uint16_t>(f, p.png_azimuth[i], "png_azimuth");
  io<uint16_t>(f, p.png_range[i], "png_range");
  io<uint8_t>(f, p.png_quality[i], "png_quality");
  io<uint8_t>(f, p.png_window[i], "png_window");
  // The wider reflectivity accounts for one of the two extra bytes of a processed entry; the beam
  // flag after the beam number is the other.
  if (processed)
    io<int16_t>(f, p.png_amp[i], "png_amp");
  else
    io<int8_t>(f, p.png_amp[i], "png_amp");
  io<uint8_t>(f, p.png_beam_num[i], "png_beam_num");
}

// Four 4- and 2-byte fields put the beam counts at bytes 12 and 13, where read_rawbeam looks for
// them before decoding.
template <typename F>
void raw1_header(F &f, qzsys_simrad2_ping &p) {
  io<int32_t>(f, p.png_raw_date, "png_raw_date");
  io<int32_t>(f, p.png_raw_msec, "png_raw_msec");
  io<uint16_t>(f, p.png_raw_count, "png_raw_count");
  io<uint16_t>(f, p.png_raw_serial, "png_raw_serial");
  io<uint8_t>(f, p.png_raw_nbeams_max, "png_raw_nbeams_max");
  io<uint8_t>(f, p.png_raw_nbeams, "png_raw_nbeams");
  io<uint16_t>(f, p.png_raw_ssv, "png_raw_ssv");
}

// Angles and amplitude are signed and the range is not, so a range of 40000 stays positive.
template <typename F>
void raw1_entry(F &f, qzsys_simrad2_ping &p, int i) {
  io<int16_t>(f, p.png_raw_point_angle[i], "png_raw_point_angle");
  io<int16_t>(f, p.png_raw_tilt_angle[i], "png_raw_tilt_angle");
  io<uint16_t>(f, p.png_raw_range[i], "png_raw_range");
  io<int8_t>(f, p.png_raw_amp[i], "png_raw_amp");
  io<uint8_t>(f, p.png_raw_beam_num[i], "png_raw_beam_num");
}

// Fills the same png_raw fields as raw1_header and more besides. If a ping has both forms, the
// datagram read last decides the shared values. read_rawbeam2 relies on the beam counts being at
// bytes 18 and 19 and the sector count at 38.
template <typename F>
void raw2_header(F &f, qzsys_simrad2_ping &p) {
  io<int32_t>(f, p.png_raw_date, "png_raw_date");
  io<int32_t>(f, p.png_raw_msec, "png_raw_msec");
  io<uint16_t>(f, p.png_raw_count, "png_raw_count");
  io<uint16_t>(f, p.png_raw_serial, "png_raw_serial");
  io<uint16_t>(f, p.png_raw_heading, "png_raw_heading");
  io<uint16_t>(f, p.png_raw_ssv, "png_raw_ssv");
  io<uint16_t>(f, p.png_raw_xducer_depth, "png_raw_xducer_depth");
  io<uint8_t>(f, p.png_raw_nbeams_max, "png_raw_nbeams_max");
  io<uint8_t>(f, p.png_raw_nbeams, "png_raw_nbeams");
  io<uint8_t>(f, p.png_raw_depth_res, "png_raw_depth_res");
  io<uint8_t>(f, p.png_raw_distance_res, "png_raw_distance_res");
  io<uint16_t>(f, p.png_raw_sample_rate, "png_raw_sample_rate");
  io<int32_t>(f, p.png_raw_status, "png_raw_status");
  io<uint16_t>(f, p.png_raw_rangenormal, "png_raw_rangenormal");
  io<int8_t>(f, p.png_raw_normalbackscatter, "png_raw_normalbackscatter");
  io<int8_t>(f, p.png_raw_obliquebackscatter, "png_raw_obliquebackscatter");
  io<uint8_t>(f, p.png_raw_fixedgain, "png_raw_fixedgain");
  io<int8_t>(f, p.png_raw_txpower, "png_raw_txpower");
  io<uint8_t>(f, p.png_raw_mode, "png_raw_mode");
  io<uint8_t>(f, p.png_raw_coverage, "png_raw_coverage");
  io<uint16_t>(f, p.png_raw_yawstabheading, "png_raw_yawstabheading");
  io<uint16_t>(f, p.png_raw_ntx, "png_raw_ntx");
  // Steps over bytes 40 and 41 to complete the 42-byte header; without it the first sector would
  // start two bytes early.
  f.skip(2);
}

// Sectors come before the beams on the wire, so all of them must be passed before raw2_entry can
// be used.
template <typename F>
void raw2_sector(F &f, qzsys_simrad2_ping &p, int t) {
  io<uint16_t>(f, p.png_raw_txlastbeam[t], "png_raw_txlastbeam");
  io<int16_t>(f, p.png_raw_txtiltangle[t], "png_raw_txtiltangle");
  io<uint16_t>(f, p.png_raw_txheading[t], "png_raw_txheading");
  io<int16_t>(f, p.png_raw_txroll[t], "png_raw_txroll");
  io<int16_t>(f, p.png_raw_txpitch[t], "png_raw_txpitch");
  io<int16_t>(f, p.png_raw_txheave[t], "png_raw_txheave");
}

// Range, amplitude, beam number and pointing angle go to the same arrays as in raw1_entry, though
// their order and the entry size differ.
template <typename F>
void raw2_entry(F &f, qzsys_simrad2_ping &p, int i) {
  io<uint16_t>(f, p.png_raw_range[i], "png_raw_range");
  io<uint8_t>(f, p.png_raw_quality[i], "png_raw_quality");
  io<uint8_t>(f, p.png_raw_window[i], "png_raw_window");
  io<int8_t>(f, p.png_raw_amp[i], "png_raw_amp");
  io<uint8_t>(f, p.png_raw_beam_num[i], "png_raw_beam_num");
  io<int16_t>(f, p.png_raw_point_angle[i], "png_raw_point_angle");
  io<uint16_t>(f, p.png_raw_rxheading[i], "png_raw_rxheading");
  io<int16_t>(f, p.png_raw_rxroll[i], "png_raw_rxroll");
  io<int16_t>(f, p.png_raw_rxpitch[i], "png_raw_rxpitch");
  io<int16_t>(f, p.png_raw_rxheave[i], "png_raw_rxheave");
}

// The counts here are 16 bits wide, unlike the single bytes of the other forms, and lie at bytes
// 12, 14 and 26. The readers depend on those places.
template <typename F>
void raw3_header(F &f, qzsys_simrad2_ping &p) {
  io<int32_t>(f, p.png_raw3_date, "png_raw3_date");
  io<int32_t>(f, p.png_raw3_msec, "png_raw3_msec");
  io<uint16_t>(f, p.png_raw3_count, "png_raw3_count");
  io<uint16_t>(f, p.png_raw3_serial, "png_raw3_serial");
  io<uint16_t>(f, p.png_raw3_ntx, "png_raw3_ntx");
  io<uint16_t>(f, p.png_raw3_nbeams, "png_raw3_nbeams");
  io<int32_t>(f, p.png_raw3_sample_rate, "png_raw3_sample_rate");
  io<int32_t>(f, p.png_raw3_xducer_depth, "png_raw3_xducer_depth");
  io<uint16_t>(f, p.png_raw3_ssv, "png_raw3_ssv");
  io<uint16_t>(f, p.png_raw3_nbeams_max, "png_raw3_nbeams_max");
  // Bytes 28 to 31 carry nothing the store keeps, but must be passed so that the sectors start at
  // byte 32.
  f.skip(4);
}

template <typename F>
void raw3_sector(F &f, qzsys_simrad2_ping &p, int t) {
  io<int16_t>(f, p.png_raw3_txtiltangle[t], "png_raw3_txtiltangle");
  io<int16_t>(f, p.png_raw3_txfocus[t], "png_raw3_txfocus");
  io<int32_t>(f, p.png_raw3_txsignallength[t], "png_raw3_txsignallength");
  io<int32_t>(f, p.png_raw3_txoffset[t], "png_raw3_txoffset");
  io<int32_t>(f, p.png_raw3_txcenter[t], "png_raw3_txcenter");
  io<int16_t>(f, p.png_raw3_txbandwidth[t], "png_raw3_txbandwidth");
  io<int8_t>(f, p.png_raw3_txwaveform[t], "png_raw3_txwaveform");
  io<int8_t>(f, p.png_raw3_txsector[t], "png_raw3_txsector");
}

// The beam number is 16 bits here, against 8 in the other forms, and the spare word is kept in the
// store so that it is written back as read.
template <typename F>
void raw3_entry(F &f, qzsys_simrad2_ping &p, int i) {
  io<int16_t>(f, p.png_raw3_rxpointangle[i], "png_raw3_rxpointangle");
  io<uint16_t>(f, p.png_raw3_rxrange[i], "png_raw3_rxrange");
  io<uint8_t>(f, p.png_raw3_rxsector[i], "png_raw3_rxsector");
  io<int8_t>(f, p.png_raw3_rxamp[i], "png_raw3_rxamp");
  io<uint8_t>(f, p.png_raw3_rxquality[i], "png_raw3_rxquality");
  io<uint8_t>(f, p.png_raw3_rxwindow[i], "png_raw3_rxwindow");
  io<int16_t>(f, p.png_raw3_rxbeam_num[i], "png_raw3_rxbeam_num");
  io<uint16_t>(f, p.png_raw3_rxspare[i], "png_raw3_rxspare");
}

// The bathymetry entries from `at` on, in a byte order fixed here so that
// no field read tests it.
template <bool Little>
void bath_beams(const unsigned char *at, qzsys_simrad2_ping &p, int nbeams, bool processed, bool unsigned_depths) {
  // The order is a compile-time constant for each instance, so the caller makes the choice once
  // per datagram rather than per field.
  Decode dec{qz::Reader(at, Little ? 1 : 0)};
  for (int i = 0; i < nbeams; ++i) {
    // The same two bytes give different depths: 0xFFFE is 65534 when unsigned and -2 when signed.
    if (unsigned_depths)
      io<uint16_t>(dec, p.png_depth[i]);
    else
      io<int16_t>(dec, p.png_depth[i]);
    bath_entry(dec, p, i, processed);
    if (processed)
      io<uint8_t>(dec, p.png_beamflag[i]);
    else
      p.png_beamflag[i] = p.png_depth[i] == 0 ? 1 : 0;  // no flags in this form: depth 0 is a null beam
  }
}

// Beam numbers may repeat but never decrease, and none exceeds the maximum.
// Counted without a branch, so the loop vectorises.
bool beam_numbers_ok(const int *num, int n, int max) {
  // The first number has no predecessor, so it is tested against the maximum alone; an empty list
  // passes. With a maximum of 5, the numbers 1, 2, 2, 5 pass, while 1, 3, 2 fail because 2 is
  // below 3.
  int bad = n > 0 && num[0] > max;
  for (int i = 1; i < n; ++i) bad += (num[i] > max) | (num[i] < num[i - 1]);
  return bad == 0;
}

void print_head(bool reading, const char *function, const qzsys_simrad2 &s) {
  std::fprintf(stderr,
               reading ? "\ndbg5  Values read in SONARCORE function <%s>\n"
                       : "\ndbg5  Values to be written in SONARCORE function <%s>\n",
               function);
  std::fprintf(stderr, "dbg5       type:            %d\ndbg5       sonar:           %d\n", s.type, s.sonar);
  std::fprintf(stderr, "dbg5       date:            %d\ndbg5       msec:            %d\n", s.date, s.msec);
}

// Takes the ping by non-const reference because the layout templates do, as the same templates
// also decode into it.
void print_bath(bool reading, const char *function, const qzsys_simrad2 &s, qzsys_simrad2_ping &p, bool processed) {
  print_head(reading, function, s);
  qz::em710::Print pr;
  bath_header(pr, p, processed);
  std::fprintf(stderr, "dbg5       offset_multiplier: %d\n", p.png_offset_multiplier);
  // The row callback reuses bath_entry with a generic visitor, so the columns follow the wire
  // layout. Depth and flag are added around it, since bath_entry leaves them out.
  qz::em710::print_table(p.png_nbeams, [&](auto w, int i) {
    w.template f<int>(p.png_depth[i], "png_depth");
    bath_entry(w, p, i, processed);
    w.template f<int>(p.png_beamflag[i], "png_beamflag");
  });
}

// The ping a dual-head datagram belongs to: the second head's record when
// the first already holds this ping from another head.
qzsys_simrad2_ping *head_of(qzsys_simrad2 *store, int sonar, int count, int serial, int qzsys_simrad2_ping::*count_of,
                            int qzsys_simrad2_ping::*serial_of) {
  // Say ping1 holds counter 120 from serial 101. A datagram with 120 and serial 102 goes to ping2;
  // one with 121 goes to ping1 whichever head sent it, so the head that arrives first takes ping1.
  // The test must run before the header is decoded, while ping1 still holds its earlier identity.
  if (sonar == QZSYS_SIMRAD2_EM3002 && store->numberheads == 2 && store->ping2 != nullptr &&
      count == store->ping1->*count_of && serial != store->ping1->*serial_of)
    return store->ping2;
  return store->ping1;
}

}  // namespace

// Needs a non-null store. The writers use it before touching ping2, because a true result
// guarantees that ping2 exists.
bool dual_head(const qzsys_simrad2 *store) noexcept {
  return store->sonar == QZSYS_SIMRAD2_EM3002 && store->numberheads == 2 && store->ping2 != nullptr;
}

// Sets match when the decoded date and time equal those of the sidescan already in the same ping,
// and goodend when the ETX byte is in place. A missing ETX does not fail the read.
int read_bath(int verbose, qz_io_descriptor *d, qzsys_simrad2 *store, const DatagramIn &in, Flavor f, int *match,
              int *goodend, int *error) {
  const bool processed = f == Flavor::Tvx;
  *goodend = 0;
  *match = 0;
  // Kind, type and sonar are set before any check, so they change even when the datagram is then
  // rejected.
  store->kind = QZ_DATA_DATA;
  store->type = processed ? QZSYS_SIMRAD2_BATH_MBA : QZSYS_SIMRAD2_BATH;
  store->sonar = in.sonar;
  const std::size_t header = processed ? kMbaHeader : kBathHeader;
  const std::size_t entry = processed ? kMbaEntry : kBathEntry;
  if (store->ping1 == nullptr || in.size < header) return unintelligible(error);
  // Counts are checked before anything is stored.
  const int nbeams_max = in.body[header - 6];
  const int nbeams = in.body[header - 5];
  // Bounds the loops that fill the per-beam arrays: the beam count is at most the maximum, and the
  // maximum at most the array size.
  if (nbeams > nbeams_max || nbeams_max > QZSYS_SIMRAD2_MAXBEAMS) return unintelligible(error);
  const std::size_t end = header + entry * static_cast<std::size_t>(nbeams);
  // The offset multiplier at body[end] is required, the ETX after it is not. With 100 beams in
  // format 56, end is 24 + 1600 = 1624, so at least 1625 bytes are needed and the ETX is looked
  // for at 1625.
  if (in.size < end + 1) return unintelligible(error);

  // Counter and serial are peeked from the body because the ping must be chosen before bath_header
  // overwrites anything.
  qzsys_simrad2_ping &p = *head_of(store, in.sonar, peek<uint16_t>(in, 8), peek<uint16_t>(in, 10),
                                   &qzsys_simrad2_ping::png_count, &qzsys_simrad2_ping::png_serial);
  Decode dec{qz::Reader(in.body, in.swap)};
  bath_header(dec, p, processed);
  store->date = p.png_date;
  store->msec = p.png_msec;
  const bool unsigned_depths = unsigned_depth(f, in.sonar);
  if (qz::is_little(in.swap))
    bath_beams<true>(in.body + header, p, nbeams, processed, unsigned_depths);
  else
    bath_beams<false>(in.body + header, p, nbeams, processed, unsigned_depths);
  // The cast keeps the sign: byte 0xFF becomes -1, not 255.
  p.png_offset_multiplier = static_cast<int8_t>(in.body[end]);
  *goodend = in.size > end + 1 && in.body[end + 1] == 0x03;
  // Processor software before 2.0.0 of these models wrote no valid offset.
  const int version = d != nullptr ? d->save_int[kVersionSlot] : 0;
  // A version of 0, which also stands in when there is no descriptor, leaves the multiplier as
  // read. A version of 10900 would clear it, and 20000 would not.
  if (!processed && in.sonar >= QZSYS_SIMRAD2_EM3000 && version != 0 && version < 20000) p.png_offset_multiplier = 0;
  if (verbose >= 5) print_bath(true, processed ? "qzr_em300tvx_rd_bath" : "qzr_em300raw_rd_bath", *store, p, processed);
  // Runs after the ping has been filled, so a failure here leaves the decoded values in the store,
  // with match still 0.
  if (!beam_numbers_ok(p.png_beam_num, nbeams, p.png_nbeams_max)) return unintelligible(error);
  *match = p.png_ss_date == p.png_date && p.png_ss_msec == p.png_msec;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Fills ping1 whichever head sent the datagram, and leaves the store's kind, type and sonar alone.
// match stays 0, as the sidescan comparison belongs to the bathymetry.
int read_rawbeam(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, Flavor, int *match,
                 int *goodend, int *error) {
  *goodend = 0;
  *match = 0;
  if (store->ping1 == nullptr || in.size < kRaw1Header) return unintelligible(error);
  const int nbeams_max = in.body[12];
  const int nbeams = in.body[13];
  if (nbeams > nbeams_max || nbeams_max > QZSYS_SIMRAD2_MAXBEAMS) return unintelligible(error);
  const std::size_t end = kRaw1Header + kRaw1Entry * static_cast<std::size_t>(nbeams);
  // Only the entries are required. The spare byte at body[end] and the ETX after it may be
  // missing, in which case goodend stays 0.
  if (in.size < end) return unintelligible(error);

  qzsys_simrad2_ping &p = *store->ping1;
  Decode dec{qz::Reader(in.body, in.swap)};
  raw1_header(dec, p);
  store->date = p.png_raw_date;
  store->msec = p.png_raw_msec;
  for (int i = 0; i < nbeams; ++i) raw1_entry(dec, p, i);
  *goodend = in.size > end + 1 && in.body[end + 1] == 0x03;
  if (!beam_numbers_ok(p.png_raw_beam_num, nbeams, p.png_raw_nbeams_max)) return unintelligible(error);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Works as read_rawbeam does, with a sector table between header and beams that has its own count
// and limit.
int read_rawbeam2(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, Flavor, int *match,
                  int *goodend, int *error) {
  *goodend = 0;
  *match = 0;
  if (store->ping1 == nullptr || in.size < kRaw2Header) return unintelligible(error);
  const int nbeams_max = in.body[18];
  const int nbeams = in.body[19];
  // Peeked with the datagram's byte order, since it is 16 bits; the two beam counts are single
  // bytes and can be taken directly.
  const int ntx = peek<uint16_t>(in, 38);
  if (nbeams > nbeams_max || nbeams_max > QZSYS_SIMRAD2_MAXBEAMS || ntx > QZSYS_SIMRAD2_MAXTX)
    return unintelligible(error);
  // With 3 sectors and 254 beams this is 42 + 36 + 4064 = 4142 bytes, to which the length field
  // adds 8.
  const std::size_t end = kRaw2Header + kRaw2Sector * static_cast<std::size_t>(ntx) +
                          kRaw2Entry * static_cast<std::size_t>(nbeams);
  if (in.size < end) return unintelligible(error);

  qzsys_simrad2_ping &p = *store->ping1;
  Decode dec{qz::Reader(in.body, in.swap)};
  raw2_header(dec, p);
  store->date = p.png_raw_date;
  store->msec = p.png_raw_msec;
  for (int t = 0; t < ntx; ++t) raw2_sector(dec, p, t);
  for (int i = 0; i < nbeams; ++i) raw2_entry(dec, p, i);
  *goodend = in.size > end + 1 && in.body[end + 1] == 0x03;
  if (!beam_numbers_ok(p.png_raw_beam_num, nbeams, p.png_raw_nbeams_max)) return unintelligible(error);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Can fill either head's ping, unlike the readers of the two other raw forms.
int read_rawbeam3(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, Flavor, int *match,
                  int *goodend, int *error) {
  *goodend = 0;
  *match = 0;
  if (store->ping1 == nullptr || in.size < kRaw3Header) return unintelligible(error);
  const int ntx = peek<uint16_t>(in, 12);
  const int nbeams = peek<uint16_t>(in, 14);
  const int nbeams_max = peek<uint16_t>(in, 26);
  if (nbeams > nbeams_max || nbeams_max > QZSYS_SIMRAD2_MAXBEAMS || ntx > QZSYS_SIMRAD2_MAXTX)
    return unintelligible(error);
  // With 3 sectors and 254 beams this is 32 + 60 + 3048 = 3140 bytes.
  const std::size_t end = kRaw3Header + kRaw3Sector * static_cast<std::size_t>(ntx) +
                          kRaw3Entry * static_cast<std::size_t>(nbeams);
  if (in.size < end) return unintelligible(error);

  // The head is chosen by the counter and serial of the last 'f' datagram in ping1, not by those
  // of the bathymetry, because the png_raw3 fields are filled separately.
  qzsys_simrad2_ping &p = *head_of(store, in.sonar, peek<uint16_t>(in, 8), peek<uint16_t>(in, 10),
                                   &qzsys_simrad2_ping::png_raw3_count, &qzsys_simrad2_ping::png_raw3_serial);
  Decode dec{qz::Reader(in.body, in.swap)};
  raw3_header(dec, p);
  store->date = p.png_raw3_date;
  store->msec = p.png_raw3_msec;
  for (int t = 0; t < ntx; ++t) raw3_sector(dec, p, t);
  for (int i = 0; i < nbeams; ++i) raw3_entry(dec, p, i);
  *goodend = in.size > end + 1 && in.body[end + 1] == 0x03;
  if (!beam_numbers_ok(p.png_raw3_rxbeam_num, nbeams, p.png_raw3_nbeams_max)) return unintelligible(error);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// ---- Writing -------------------------------------------------------------------

namespace {

// Head 1 falls back to ping1 when there is no second head. ping1 must not be null, which
// write_survey checks before calling any writer.
qzsys_simrad2_ping &ping_of(qzsys_simrad2 *store, int head) {
  return head == 1 && dual_head(store) ? *store->ping2 : *store->ping1;
}

// Can change the store: in format 56 the depths of flagged beams are set to 0 for good. The dump
// is printed before that, so it still shows the original depths.
int write_bath(int verbose, qzsys_simrad2 *store, DatagramOut &out, Flavor f, int head, int *error) {
  const bool processed = f == Flavor::Tvx;
  qzsys_simrad2_ping &p = ping_of(store, head);
  // The count is tested before the datagram is begun, so a refusal here leaves out untouched.
  if (p.png_nbeams < 0 || p.png_nbeams > QZSYS_SIMRAD2_MAXBEAMS) return unintelligible(error);
  if (verbose >= 5) print_bath(false, processed ? "qzr_em300tvx_wr_bath" : "qzr_em300raw_wr_bath", *store, p, processed);
  out.begin(processed ? 0xE1 : 'D', store->sonar);
  Encode enc{out};
  bath_header(enc, p, processed);
  for (int i = 0; i < p.png_nbeams; ++i) {
    // Format 56 has no beam flags: a null or flagged beam goes out, and
    // stays in the store, as depth 0.
    if (!processed && (p.png_beamflag[i] & 0x01) != 0) p.png_depth[i] = 0;
    // One unsigned width serves signed and unsigned depths, as the low 16 bits are the same: -2
    // goes out as 0xFFFE, which a signed read turns back into -2.
    io<uint16_t>(enc, p.png_depth[i]);
    bath_entry(enc, p, i, processed);
    if (processed) io<uint8_t>(enc, p.png_beamflag[i]);
  }
  // Takes the single byte after the entries that the raw forms fill with a spare zero.
  io<int8_t>(enc, p.png_offset_multiplier);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Both branches must produce the same 16 bytes, because read_rawbeam decodes either flavor with
// raw1_header.
int write_rawbeam(int verbose, qzsys_simrad2 *store, DatagramOut &out, Flavor f, int *error) {
  qzsys_simrad2_ping &p = *store->ping1;
  if (p.png_raw_nbeams < 0 || p.png_raw_nbeams > QZSYS_SIMRAD2_MAXBEAMS) return unintelligible(error);
  out.begin('F', store->sonar);
  Encode enc{out};
  if (f == Flavor::Tvx) {
    // The processing format takes the ping's identity from its bathymetry.
    io<int32_t>(enc, p.png_date);
    io<int32_t>(enc, p.png_msec);
    io<uint16_t>(enc, p.png_count);
    io<uint16_t>(enc, p.png_serial);
    io<uint8_t>(enc, p.png_nbeams_max);
    // The beam count and sound speed remain the raw datagram's own; the count must match the
    // number of entries written below.
    io<uint8_t>(enc, p.png_raw_nbeams);
    io<uint16_t>(enc, p.png_raw_ssv);
  } else {
    raw1_header(enc, p);
  }
  for (int i = 0; i < p.png_raw_nbeams; ++i) raw1_entry(enc, p, i);
  // The spare byte keeps the ETX one place beyond the entries, at end + 1, where the reader tests
  // for it.
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Draws on ping1 alone and on the png_raw fields that write_rawbeam also uses. Both counts are
// checked before the datagram begins, as they bound the array loops.
int write_rawbeam2(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  qzsys_simrad2_ping &p = *store->ping1;
  if (p.png_raw_nbeams < 0 || p.png_raw_nbeams > QZSYS_SIMRAD2_MAXBEAMS || p.png_raw_ntx < 0 ||
      p.png_raw_ntx > QZSYS_SIMRAD2_MAXTX)
    return unintelligible(error);
  out.begin('e', store->sonar);
  Encode enc{out};
  raw2_header(enc, p);
  for (int t = 0; t < p.png_raw_ntx; ++t) raw2_sector(enc, p, t);
  for (int i = 0; i < p.png_raw_nbeams; ++i) raw2_entry(enc, p, i);
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The head argument picks the ping, so each head sends its own sector table and beams.
int write_rawbeam3(int verbose, qzsys_simrad2 *store, DatagramOut &out, int head, int *error) {
  qzsys_simrad2_ping &p = ping_of(store, head);
  if (p.png_raw3_nbeams < 0 || p.png_raw3_nbeams > QZSYS_SIMRAD2_MAXBEAMS || p.png_raw3_ntx < 0 ||
      p.png_raw3_ntx > QZSYS_SIMRAD2_MAXTX)
    return unintelligible(error);
  out.begin('f', store->sonar);
  Encode enc{out};
  raw3_header(enc, p);
  for (int t = 0; t < p.png_raw3_ntx; ++t) raw3_sector(enc, p, t);
  for (int i = 0; i < p.png_raw3_nbeams; ++i) raw3_entry(enc, p, i);
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace

// Bathymetry is written unconditionally and the others only when the ping's read flags say they
// were received. The first head precedes the second, which lets head_of sort them on reading back:
// ping1 already holds the counter when the datagram with the other serial arrives.
int write_survey(int verbose, qzsys_simrad2 *store, DatagramOut &out, Flavor f, int *error) {
  if (store->ping1 == nullptr) return unintelligible(error);
  const qzsys_simrad2_ping &p = *store->ping1;
  // The first datagram that cannot be written ends the record.
  int status = write_bath(verbose, store, out, f, 0, error);
  if (status == QZ_SUCCESS && p.png_raw1_read) status = write_rawbeam(verbose, store, out, f, error);
  if (status == QZ_SUCCESS && p.png_raw2_read) status = write_rawbeam2(verbose, store, out, error);
  if (status == QZ_SUCCESS && p.png_raw3_read) status = write_rawbeam3(verbose, store, out, 0, error);
  if (status == QZ_SUCCESS && p.png_ss_read) status = write_ss(verbose, store, out, f, 0, error);
  // ping2 may still hold another ping. With counter 120 in ping1 and 119 in ping2, just the first
  // head is written.
  if (status == QZ_SUCCESS && dual_head(store) && store->ping2->png_count == p.png_count) {
    status = write_bath(verbose, store, out, f, 1, error);
    // The flags of ping1 decide for the second head as well; those of ping2 are not consulted.
    if (status == QZ_SUCCESS && p.png_raw3_read) status = write_rawbeam3(verbose, store, out, 1, error);
    if (status == QZ_SUCCESS && p.png_ss_read) status = write_ss(verbose, store, out, f, 1, error);
  }
  return status;
}

}  // namespace qz::em300
