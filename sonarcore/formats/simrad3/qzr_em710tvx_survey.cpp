// Format 59: the suite's processed bathymetry (0xE3 read, 0xE5 read and
// written) and processed sidescan (0xE4) datagrams, the vendor seabed image
// ('Y') as a sidescan part, and the writer of a whole survey record.
//
// Processed bathymetry, offsets of the body (datagram offset - 8):
//   0 date i32 | 4 msec i32 | 8 ping counter u16 | 10 serial u16 |
//   12 latitude i32 (5e-8 deg) | 16 longitude i32 (1e-7 deg) | 20 heading u16 |
//   22 heave i16 | 24 roll i16 | 26 pitch i16 | 28 speed u16 | 30 ssv u16 |
//   32 transducer depth f32 | 36 beams u16 | 38 valid beams u16 |
//   40 sampling rate f32 | 44 spare i32 | 48 beam entries (34 bytes for 0xE3,
//   38 for 0xE5) | spare | ETX | checksum.
// A beam entry is the 20-byte bathymetry beam of format 58, then depression,
// azimuth and range (f32), the beam's heave (f32, 0xE5 only), the beam flag
// and a spare byte.
//
// Processed sidescan: the 28-byte seabed image header of format 58, then
//   28 pixel size f32 | 32 pixels i32 | 36 seabed image beams (6 bytes each) |
//   samples (i16, their sum) | pixels (i16) | along-track (i16) | spare | ETX |
//   checksum.
// The pixels of a datagram are centred in the store's 2048: they begin at
// element (2048 - pixels) / 2.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/formats/simrad3/qzr_em710tvx.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710tvx {

namespace {

using qz::em710::Codecs;
using qz::em710::Decode;
using qz::em710::Encode;
using qz::em710::io;
using qz::em710::peek;
using qz::em710::Role;
using qz::em710::SubRecord;
using qz::em710::unintelligible;

constexpr std::size_t kBathHeader = 48;
constexpr std::size_t kBeam2 = 34;  // 0xE3 entry
constexpr std::size_t kBeam3 = 38;  // 0xE5 entry
constexpr std::size_t kSsHeader = 36;
constexpr std::size_t kSsBeam = 6;
constexpr std::size_t kTail = 4;  // spare, ETX, checksum

template <typename F>
void bath_header(F &f, qzsys_simrad3_ping &p) {
  io<int32_t>(f, p.png_date, "png_date");
  io<int32_t>(f, p.png_msec, "png_msec");
  io<uint16_t>(f, p.png_count, "png_count");
  io<uint16_t>(f, p.png_serial, "png_serial");
  io<int32_t>(f, p.png_latitude, "png_latitude");
  io<int32_t>(f, p.png_longitude, "png_longitude");
  io<uint16_t>(f, p.png_heading, "png_heading");
  io<int16_t>(f, p.png_heave, "png_heave");
  io<int16_t>(f, p.png_roll, "png_roll");
  io<int16_t>(f, p.png_pitch, "png_pitch");
  io<uint16_t>(f, p.png_speed, "png_speed");
  io<uint16_t>(f, p.png_ssv, "png_ssv");
  io<float>(f, p.png_xducer_depth, "png_xducer_depth");
  io<uint16_t>(f, p.png_nbeams, "png_nbeams");
  io<uint16_t>(f, p.png_nbeams_valid, "png_nbeams_valid");
  io<float>(f, p.png_sample_rate, "png_sample_rate");
  io<int32_t>(f, p.png_spare, "png_spare");
}

template <typename F>
void bath_beam(F &f, qzsys_simrad3_ping &p, int j, bool beam_heave) {
  qz::em710::bath_beam_layout(f, p, j);
  io<float>(f, p.png_depression[j], "png_depression");
  io<float>(f, p.png_azimuth[j], "png_azimuth");
  io<float>(f, p.png_range[j], "png_range");
  if (beam_heave) io<float>(f, p.png_bheave[j], "png_bheave");
  io<uint8_t>(f, p.png_beamflag[j], "png_beamflag");
  f.skip(1);
}

template <typename F>
void ss_header(F &f, qzsys_simrad3_ping &p) {
  qz::em710::seabed_header_layout(f, p);
  io<float>(f, p.png_pixel_size, "png_pixel_size");
  io<int32_t>(f, p.png_pixels_ss, "png_pixels_ss");
}

// First element of the store's pixel arrays that a datagram's pixels fill.
constexpr int first_pixel(int pixels) noexcept {
  return (QZSYS_SIMRAD3_MAXPIXELS - pixels) / 2;
}

// ---- Verbose-5 listings --------------------------------------------------------

// The per-beam heave is listed for 0xE3 too: its reader derives it.
void print_bath(bool reading, const char *function, const qzsys_simrad3 &s, qzsys_simrad3_ping &p) {
  qz::em710::print_values_head(reading, function, s);
  qz::em710::Print pr;
  bath_header(pr, p);
  qz::em710::print_table(
      p.png_nbeams, [&p](auto w, int j) { bath_beam(w, p, j, true); },
      "dbg5       cnt  depth xtrack ltrack win  qual  iba det cln amp depression azimuth range heave flag\n");
}

void print_ss(bool reading, const char *function, const qzsys_simrad3 &s, qzsys_simrad3_ping &p) {
  qz::em710::print_values_head(reading, function, s);
  qz::em710::Print pr;
  ss_header(pr, p);
  std::fprintf(stderr, "dbg5       %-24s%d\n", "png_npixels:", p.png_npixels);
  std::fprintf(stderr, "dbg5       cnt  index sort samples start center\n");
  for (int j = 0; j < p.png_nbeams_ss; ++j)
    std::fprintf(stderr, "dbg5       %3d  %5d %4d %7d %5d %6d\n", j, p.png_beam_index[j], p.png_sort_direction[j],
                 p.png_beam_samples[j], p.png_start_sample[j], p.png_center_sample[j]);
  std::fprintf(stderr, "dbg5       cnt  ss\n");
  for (int k = 0; k < p.png_npixels; ++k) std::fprintf(stderr, "dbg5       %5d  %d\n", k, p.png_ssraw[k]);
  std::fprintf(stderr, "dbg5       cnt  ss ssalongtrack\n");
  for (int k = 0; k < QZSYS_SIMRAD3_MAXPIXELS; ++k)
    std::fprintf(stderr, "dbg5       %5d  %d %d\n", k, p.png_ss[k], p.png_ssalongtrack[k]);
}

// ---- Readers -------------------------------------------------------------------

// Processed bathymetry; 0xE3 has no per-beam heave and takes the ping's.
template <bool kBeamHeave>
int read_bath_tvx(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                  int *error) {
  constexpr std::size_t kBeam = kBeamHeave ? kBeam3 : kBeam2;
  *goodend = 0;
  store->kind = QZ_DATA_DATA;
  store->type = QZSYS_SIMRAD3_BATH;
  store->sonar = in.sonar;
  if (in.size < kBathHeader) return unintelligible(error);
  // Counts are checked before anything is stored, so a rejected datagram
  // leaves no count beyond the arrays in the ping.
  const int nbeams = peek<uint16_t>(in, 36);
  const int nvalid = peek<uint16_t>(in, 38);
  const std::size_t end = kBathHeader + kBeam * static_cast<std::size_t>(nbeams);
  if (nbeams > QZSYS_SIMRAD3_MAXBEAMS || nvalid > nbeams || in.size < end + kTail) return unintelligible(error);

  qzsys_simrad3_ping &p = qz::em710::choose_slot(store, peek<uint16_t>(in, 8), peek<uint16_t>(in, 10));
  Decode dec{qz::Reader(in.body, in.swap)};
  bath_header(dec, p);
  store->date = p.png_date;
  store->msec = p.png_msec;
  for (int j = 0; j < nbeams; ++j) bath_beam(dec, p, j, kBeamHeave);
  if constexpr (!kBeamHeave) {
    const float heave = static_cast<float>(p.png_heave * 0.01);
    std::fill(p.png_bheave, p.png_bheave + nbeams, heave);
  }
  *goodend = in.body[end + 1] == 0x03;
  if (verbose >= 5) print_bath(true, kBeamHeave ? "qzr_em710tvx_rd_bath3_tvx" : "qzr_em710tvx_rd_bath2_tvx", *store, p);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int read_ss2_tvx(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                 int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_DATA;
  store->type = kSs2Tvx;
  store->sonar = in.sonar;
  if (in.size < kSsHeader) return unintelligible(error);
  const int nbeams = peek<uint16_t>(in, 26);
  const int pixels = peek<int32_t>(in, 32);
  if (nbeams > QZSYS_SIMRAD3_MAXBEAMS || pixels < 0 || pixels > QZSYS_SIMRAD3_MAXPIXELS ||
      in.size < kSsHeader + kSsBeam * nbeams)
    return unintelligible(error);
  long samples = 0;
  for (int j = 0; j < nbeams; ++j) samples += peek<uint16_t>(in, kSsHeader + kSsBeam * j + 2);
  if (samples > QZSYS_SIMRAD3_MAXRAWPIXELS) {
    if (verbose >= 1)
      std::fprintf(stderr, "WARNING: Simrad multibeam sidescan pixels %ld exceed maximum %d!\n", samples,
                   QZSYS_SIMRAD3_MAXRAWPIXELS);
    return unintelligible(error);
  }
  const std::size_t samples_at = kSsHeader + kSsBeam * nbeams;
  const std::size_t end = samples_at + 2 * static_cast<std::size_t>(samples) + 4 * static_cast<std::size_t>(pixels);
  if (in.size < end) return unintelligible(error);

  qzsys_simrad3_ping &p = qz::em710::choose_slot(store, peek<uint16_t>(in, 8), peek<uint16_t>(in, 10));
  Decode dec{qz::Reader(in.body, in.swap)};
  ss_header(dec, p);
  store->date = p.png_ss_date;
  store->msec = p.png_ss_msec;
  int start = 0;
  for (int j = 0; j < nbeams; ++j) {
    qz::em710::seabed_beam_layout(dec, p, j);
    p.png_start_sample[j] = start;
    start += p.png_beam_samples[j];
  }
  p.png_npixels = start;
  if (qz::is_little(in.swap)) {
    dec.r.bytes(p.png_ssraw, 2 * static_cast<std::size_t>(start));
  } else {
    // Samples are 16-bit fields like any other: swapped in a big-endian file.
    for (int k = 0; k < start; ++k) io<int16_t>(dec, p.png_ssraw[k]);
  }
  // Pixels outside the datagram's are empty.
  const int s = first_pixel(pixels);
  std::fill(p.png_ss, p.png_ss + s, static_cast<short>(QZSYS_SIMRAD3_SS_NULL));
  std::fill(p.png_ss + s + pixels, p.png_ss + QZSYS_SIMRAD3_MAXPIXELS, static_cast<short>(QZSYS_SIMRAD3_SS_NULL));
  std::fill(p.png_ssalongtrack, p.png_ssalongtrack + s, static_cast<short>(0));
  std::fill(p.png_ssalongtrack + s + pixels, p.png_ssalongtrack + QZSYS_SIMRAD3_MAXPIXELS, static_cast<short>(0));
  if (qz::is_little(in.swap)) {
    dec.r.bytes(p.png_ss + s, 2 * static_cast<std::size_t>(pixels));
    dec.r.bytes(p.png_ssalongtrack + s, 2 * static_cast<std::size_t>(pixels));
  } else {
    for (int k = 0; k < pixels; ++k) io<int16_t>(dec, p.png_ss[s + k]);
    for (int k = 0; k < pixels; ++k) io<int16_t>(dec, p.png_ssalongtrack[s + k]);
  }
  const std::size_t etx = qz::em710::find_etx(in, end);
  *goodend = etx + 2 < in.size;
  if (verbose >= 5) print_ss(true, "qzr_em710tvx_rd_ss2_tvx", *store, p);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// A vendor seabed image has no built sidescan: read with its own layout by
// format 58's codec, it leaves the ping without pixels rather than with those
// of an earlier ping of the same record.
int read_seabed(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend,
                int *error) {
  const ReadEntry *vendor = qz::em710::reader_for('Y');
  const int status = vendor->read(verbose, d, store, in, goodend, error);
  store->type = kSs2Tvx;
  if (status != QZ_SUCCESS) return status;
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  p.png_pixel_size = 0.0f;
  p.png_pixels_ss = 0;
  std::fill(p.png_ss, p.png_ss + QZSYS_SIMRAD3_MAXPIXELS, static_cast<short>(QZSYS_SIMRAD3_SS_NULL));
  std::fill(p.png_ssalongtrack, p.png_ssalongtrack + QZSYS_SIMRAD3_MAXPIXELS, static_cast<short>(0));
  return status;
}

// ---- Writers ---------------------------------------------------------------------
// Counts come from the store, which insert and programs may have changed:
// a count beyond the store's arrays is refused rather than read past them.

int write_bath3_tvx(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  if (p.png_nbeams < 0 || p.png_nbeams > QZSYS_SIMRAD3_MAXBEAMS) return unintelligible(error);
  if (verbose >= 5) print_bath(false, "qzr_em710tvx_wr_bath3_tvx", *store, p);
  out.begin(kBath3Tvx & 0xFF, store->sonar);
  Encode enc{out};
  bath_header(enc, p);
  for (int j = 0; j < p.png_nbeams; ++j) bath_beam(enc, p, j, true);
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_ss2_tvx(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  if (p.png_nbeams_ss < 0 || p.png_nbeams_ss > QZSYS_SIMRAD3_MAXBEAMS || p.png_npixels < 0 ||
      p.png_npixels > QZSYS_SIMRAD3_MAXRAWPIXELS || p.png_pixels_ss < 0 || p.png_pixels_ss > QZSYS_SIMRAD3_MAXPIXELS)
    return unintelligible(error);
  if (verbose >= 5) print_ss(false, "qzr_em710tvx_wr_ss2_tvx", *store, p);
  out.begin(kSs2Tvx & 0xFF, store->sonar);
  Encode enc{out};
  ss_header(enc, p);
  for (int j = 0; j < p.png_nbeams_ss; ++j) qz::em710::seabed_beam_layout(enc, p, j);
  if (qz::is_little(out.swap()))
    out.bytes(p.png_ssraw, 2 * static_cast<std::size_t>(p.png_npixels));
  else
    for (int k = 0; k < p.png_npixels; ++k) io<int16_t>(enc, p.png_ssraw[k]);
  const int s = first_pixel(p.png_pixels_ss);
  for (int k = 0; k < p.png_pixels_ss; ++k) io<int16_t>(enc, p.png_ss[s + k]);
  for (int k = 0; k < p.png_pixels_ss; ++k) io<int16_t>(enc, p.png_ssalongtrack[s + k]);
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// A survey record: raw range and angle and quality factors where they were
// read, the processed bathymetry always, the processed sidescan where there
// is one. Each part that can be written is; the first failure is the result.
int write_ping(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  const qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  int status = QZ_SUCCESS;
  int first_error = QZ_ERROR_NONE;
  auto part = [&](qz::em710::WriteFn write) {
    int e = QZ_ERROR_NONE;
    if (write(verbose, d, store, out, &e) != QZ_SUCCESS && status == QZ_SUCCESS) {
      status = QZ_FAILURE;
      first_error = e;
    }
  };
  if (p.png_raw_read) part(qz::em710::write_rawbeam4);
  if (p.png_quality_read) part(qz::em710::write_quality);
  part(write_bath3_tvx);
  if (p.png_ss_read) part(write_ss2_tvx);
  *error = first_error;
  return status;
}

constexpr ReadEntry kReaders[] = {
    {kBath2Tvx & 0xFF, Role::PingBath, read_bath_tvx<false>, SubRecord::None},
    {kBath3Tvx & 0xFF, Role::PingBath, read_bath_tvx<true>, SubRecord::None},
    {kSs2Tvx & 0xFF, Role::PingSeabed, read_ss2_tvx, SubRecord::None},
    {'Y', Role::PingSeabed, read_seabed, SubRecord::None},
};
constexpr WriteEntry kWriters[] = {{QZ_DATA_DATA, 0, write_ping}};

}  // namespace

Codecs survey_codecs() noexcept {
  return {kReaders, kWriters};
}

}  // namespace qz::em710tvx
