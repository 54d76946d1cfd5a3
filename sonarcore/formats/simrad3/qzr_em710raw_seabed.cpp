// Format 58: the seabed image ("Y") and water column ("k") datagrams.
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_codec.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_layouts.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em710 {

namespace {

// These sizes must equal the widths summed in ss_header (28) and wc_beam (10), because the readers
// use them to find counts and samples before anything is decoded. The beam entries of a water
// column datagram are followed by their own samples, so kWcBeam covers just the fixed part.
constexpr std::size_t kSsHeader = 28;
constexpr std::size_t kSsBeam = 6;
constexpr std::size_t kWcHeader = 36;
constexpr std::size_t kWcSector = 6;
constexpr std::size_t kWcBeam = 10;

// Visited by Decode, Encode and Print, which use the names as labels. read_ss2 peeks at the count,
// the serial and the number of beams at offsets 8, 10 and 26, so moving a field here means
// changing those offsets as well.
template <typename F>
void ss_header(F &f, qzsys_simrad3_ping &p) {
  io<int32_t>(f, p.png_ss_date, "png_ss_date");
  io<int32_t>(f, p.png_ss_msec, "png_ss_msec");
  io<uint16_t>(f, p.png_ss_count, "png_ss_count");
  io<uint16_t>(f, p.png_ss_serial, "png_ss_serial");
  io<float>(f, p.png_ss_sample_rate, "png_ss_sample_rate");
  io<uint16_t>(f, p.png_r_zero, "png_r_zero");
  io<int16_t>(f, p.png_bsn, "png_bsn");
  io<int16_t>(f, p.png_bso, "png_bso");
  io<uint16_t>(f, p.png_tx, "png_tx");
  io<uint16_t>(f, p.png_tvg_crossover, "png_tvg_crossover");
  io<uint16_t>(f, p.png_nbeams_ss, "png_nbeams_ss");
}

// The fixed part of a beam; wtc_beam_samples amplitude bytes come right after it. That count sits
// at offset 4, where the size check in read_wc peeks at it.
template <typename F>
void wc_beam(F &f, qzsys_simrad3_wcbeam &b) {
  io<int16_t>(f, b.wtc_rxpointangle, "wtc_rxpointangle");
  io<int16_t>(f, b.wtc_start_sample, "wtc_start_sample");
  io<uint16_t>(f, b.wtc_beam_samples, "wtc_beam_samples");
  io<uint16_t>(f, b.wtc_beam_centre_sample, "wtc_beam_centre_sample");
  io<uint8_t>(f, b.wtc_sector, "wtc_sector");
  io<uint8_t>(f, b.wtc_beam_number, "wtc_beam_number");
}

// ---- Verbose-5 listings --------------------------------------------------------

void print_ss2(bool reading, const char *function, const qzsys_simrad3 &s, qzsys_simrad3_ping &p) {
  print_values_head(reading, function, s);
  Print pr;
  ss_header(pr, p);
  std::fprintf(stderr, "dbg5       %-24s%d\n", "png_npixels:", p.png_npixels);
  std::fprintf(stderr, "dbg5       cnt  index sort samples start center\n");
  for (int j = 0; j < p.png_nbeams_ss; ++j)
    std::fprintf(stderr, "dbg5       %3d  %5d %4d %7d %5d %6d\n", j, p.png_beam_index[j], p.png_sort_direction[j],
                 p.png_beam_samples[j], p.png_start_sample[j], p.png_center_sample[j]);
  std::fprintf(stderr, "dbg5       cnt  ss\n");
  for (int k = 0; k < p.png_npixels; ++k) std::fprintf(stderr, "dbg5       %5d  %d\n", k, p.png_ssraw[k]);
}

void print_wc(bool reading, const char *function, const qzsys_simrad3 &s, qzsys_simrad3_watercolumn &w) {
  print_values_head(reading, function, s);
  Print pr;
  wc_header(pr, w);
  print_table(
      w.wtc_ntx, [&w](auto f, int i) { wc_sector(f, w, i); }, "dbg5       cnt  tilt center sector\n");
  print_table(
      w.wtc_nbeam, [&w](auto f, int j) { wc_beam(f, w.wtc_beam[j]); },
      "dbg5       cnt  angle start samples unknown sector beam\n");
}

// Works in two passes. The first only peeks at the counts and checks them against the arrays and
// the body size; the second decodes into a ping slot. A refused datagram therefore leaves the
// slots untouched, although kind, type and sonar of the store are already set.
int read_ss2(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend, int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_DATA;
  store->type = QZSYS_SIMRAD3_SS2;
  store->sonar = in.sonar;
  if (in.size < kSsHeader) return unintelligible(error);
  const int nbeams = peek<uint16_t>(in, 26);
  if (nbeams > QZSYS_SIMRAD3_MAXBEAMS || in.size < kSsHeader + kSsBeam * nbeams) return unintelligible(error);
  long npixels = 0;
  // The header has no total, so the samples per beam are added up, each count lying 2 bytes into
  // its beam entry. With 3 beams of 10, 20 and 5 samples npixels is 35, the samples begin at 28 +
  // 18 = 46, and the body needs at least 46 + 70 = 116 bytes.
  for (int j = 0; j < nbeams; ++j) npixels += peek<uint16_t>(in, kSsHeader + kSsBeam * j + 2);
  // This bounds the copy into png_ssraw further down, which has no check of its own.
  if (npixels > QZSYS_SIMRAD3_MAXRAWPIXELS) {
    if (verbose > 0)
      fprintf(stderr, "WARNING: Simrad multibeam sidescan pixels %ld exceed maximum %d!\n", npixels,
              QZSYS_SIMRAD3_MAXRAWPIXELS);
    return unintelligible(error);
  }
  const std::size_t samples_at = kSsHeader + kSsBeam * nbeams;
  if (in.size < samples_at + 2 * static_cast<std::size_t>(npixels)) return unintelligible(error);

  qzsys_simrad3_ping &p = choose_slot(store, peek<uint16_t>(in, 8), peek<uint16_t>(in, 10));
  Decode dec{qz::Reader(in.body, in.swap)};
  ss_header(dec, p);
  store->date = p.png_ss_date;
  store->msec = p.png_ss_msec;
  int start = 0;
  for (int j = 0; j < nbeams; ++j) {
    seabed_beam_layout(dec, p, j);
    // Beams lie back to back in png_ssraw, so each one starts where the one before it ended: 0, 10
    // and 30 for counts of 10, 20 and 5. seabed_beam_layout must take the count from the same
    // offset 2 as the first pass, or the total could outgrow the one that was checked.
    p.png_start_sample[j] = start;
    start += p.png_beam_samples[j];
  }
  p.png_npixels = start;
  // Little-endian samples are copied as one block straight from the body, which does not move dec.
  // The other branch reads on from dec, which stands at the first sample only because the header
  // and all beam entries were decoded before.
  if (qz::is_little(in.swap)) {
    std::memcpy(p.png_ssraw, in.body + samples_at, 2 * static_cast<std::size_t>(start));
  } else {
    // Samples are 16-bit fields like any other: swapped in a big-endian file.
    for (int k = 0; k < start; ++k) io<int16_t>(dec, p.png_ssraw[k]);
  }
  const std::size_t etx = find_etx(in, samples_at + 2 * static_cast<std::size_t>(start));
  *goodend = etx + 2 < in.size;
  if (verbose >= 5) print_ss2(true, "qzr_em710raw_rd_ss2", *store, p);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int read_wc(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, const DatagramIn &in, int *goodend, int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_WATER_COLUMN;
  store->type = QZSYS_SIMRAD3_WATERCOLUMN;
  store->sonar = in.sonar;
  // The water column lives in a block of its own behind store->wc, and a store without one gets
  // the datagram refused instead of a null dereference.
  if (store->wc == nullptr || in.size < kWcHeader) return unintelligible(error);
  const int ntx = peek<uint16_t>(in, 16);
  const int nbeam = peek<uint16_t>(in, 20);
  if (nbeam > QZSYS_SIMRAD3_MAXWCBEAMS || ntx > QZSYS_SIMRAD3_MAXTX) return unintelligible(error);
  // Walk the beams once to check that every one fits before storing any.
  std::size_t at = kWcHeader + kWcSector * ntx;
  // The first test makes sure the sample count can be read at all, the second that the samples it
  // announces are there. With 1 sector and beams of 100 and 50 samples, at goes from 42 to 152 and
  // then to 212, the smallest body accepted.
  for (int j = 0; j < nbeam; ++j) {
    if (in.size < at + kWcBeam) return unintelligible(error);
    at += kWcBeam + peek<uint16_t>(in, at + 4);
    if (in.size < at) return unintelligible(error);
  }

  qzsys_simrad3_watercolumn &w = *store->wc;
  Decode dec{qz::Reader(in.body, in.swap)};
  wc_header(dec, w);
  store->date = w.wtc_date;
  store->msec = w.wtc_msec;
  for (int i = 0; i < ntx; ++i) wc_sector(dec, w, i);
  for (int j = 0; j < nbeam; ++j) {
    qzsys_simrad3_wcbeam &b = w.wtc_beam[j];
    wc_beam(dec, b);
    dec.r.bytes(b.wtc_amp, static_cast<std::size_t>(b.wtc_beam_samples));
  }
  // After the walk, at is the end of the last beam's samples. A good end also needs two bytes
  // after the ETX, enough for the checksum.
  const std::size_t etx = find_etx(in, at);
  *goodend = etx + 2 < in.size;
  if (verbose >= 5) print_wc(true, "qzr_em710raw_rd_wc", *store, w);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// All counts are checked before out.begin(), so a refused record puts nothing into out.
int write_wc(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  if (store->wc == nullptr) return unintelligible(error);
  qzsys_simrad3_watercolumn &w = *store->wc;
  if (w.wtc_ntx < 0 || w.wtc_ntx > QZSYS_SIMRAD3_MAXTX || w.wtc_nbeam < 0 || w.wtc_nbeam > QZSYS_SIMRAD3_MAXWCBEAMS)
    return unintelligible(error);
  // Counts the bytes after the header, just to settle the padding at the end. One sector and one
  // beam of 3 samples give t = 6 + 10 + 3 = 19, and 43 + 19 is even, so no byte is added; with 4
  // samples the sum is 63 and one zero byte follows.
  std::size_t t = kWcSector * w.wtc_ntx;
  for (int j = 0; j < w.wtc_nbeam; ++j) {
    const int s = w.wtc_beam[j].wtc_beam_samples;
    if (s < 0 || s > QZSYS_SIMRAD3_MAXWCSAMPLES) return unintelligible(error);
    t += kWcBeam + static_cast<std::size_t>(s);
  }
  if (verbose >= 5) print_wc(false, "qzr_em710raw_wr_wc", *store, w);
  out.begin('k', store->sonar);
  Encode enc{out};
  wc_header(enc, w);
  for (int i = 0; i < w.wtc_ntx; ++i) wc_sector(enc, w, i);
  for (int j = 0; j < w.wtc_nbeam; ++j) {
    wc_beam(enc, w.wtc_beam[j]);
    out.bytes(w.wtc_beam[j].wtc_amp, static_cast<std::size_t>(w.wtc_beam[j].wtc_beam_samples));
  }
  // Pad to an even length.
  if ((43 + t) % 2 == 1) out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

constexpr ReadEntry kReaders[] = {
    {'Y', Role::PingSeabed, read_ss2, SubRecord::None},
    {'k', Role::Record, read_wc, SubRecord::WaterColumn},
};
// The seabed image has no entry here, because its kind is QZ_DATA_DATA: write_ping calls write_ss2
// as part of a survey record.
constexpr WriteEntry kWriters[] = {{QZ_DATA_WATER_COLUMN, 0, write_wc}};

}  // namespace

// Gives other source files access to ss_header, which is local to this one.
template <typename F>
void seabed_header_layout(F &f, qzsys_simrad3_ping &p) {
  ss_header(f, p);
}
// The template body is visible only here, so each visitor type used elsewhere needs its own
// instantiation; a new one without a line here fails at link time.
template void seabed_header_layout<Decode>(Decode &, qzsys_simrad3_ping &);
template void seabed_header_layout<Encode>(Encode &, qzsys_simrad3_ping &);
template void seabed_header_layout<Print>(Print &, qzsys_simrad3_ping &);

// Has external linkage because the survey writer calls it. png_npixels alone sets how many samples
// go out, so it must equal the sum of png_beam_samples: read_ss2 finds the samples of each beam
// from those counts.
int write_ss2(int verbose, qz_io_descriptor *d, qzsys_simrad3 *store, DatagramOut &out, int *error) {
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  if (p.png_nbeams_ss < 0 || p.png_nbeams_ss > QZSYS_SIMRAD3_MAXBEAMS || p.png_npixels < 0 ||
      p.png_npixels > QZSYS_SIMRAD3_MAXRAWPIXELS)
    return unintelligible(error);
  if (verbose >= 5) print_ss2(false, "qzr_em710raw_wr_ss2", *store, p);
  out.begin('Y', store->sonar);
  Encode enc{out};
  ss_header(enc, p);
  for (int j = 0; j < p.png_nbeams_ss; ++j) seabed_beam_layout(enc, p, j);
  if (qz::is_little(out.swap()))
    out.bytes(p.png_ssraw, 2 * static_cast<std::size_t>(p.png_npixels));
  else
    for (int k = 0; k < p.png_npixels; ++k) io<int16_t>(enc, p.png_ssraw[k]);
  // Header, beam entries and samples all have even sizes, so one spare byte, the ETX and a
  // two-byte checksum keep the length even whatever the counts are.
  out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

Codecs seabed_codecs() noexcept {
  return {kReaders, kWriters};
}

}  // namespace qz::em710
