// Formats 56 and 57: the sidescan datagram ('S' in format 56, the processed
// 0xE2 in format 57) and the water column datagram ('k').
//
// 'S' body: 28-byte header (date, msec, counter, serial, max range, r_zero,
// corrected r_zero, TVG start and stop, backscatter normal and oblique, tx
// beam width, TVG crossover, beams N), N entries of 6 bytes (index, sort
// direction, samples, centre sample), the raw samples of all beams and a
// pad byte when their count is even; length 36 + 6N + n - n%2.
// 0xE2 adds pixel size and pixel count P after the header (32 bytes), and
// after the samples and pad P processed pixels and P along-track values,
// 16 bits each; length 40 + 6N + n - n%2 + 4P.
// 'k' body: format 58's 36-byte header and 6-byte sectors, then B beams of
// 10 bytes each followed by its samples, and a pad byte to an even length.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/simrad2/qzr_em300raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710raw_layouts.hpp"
#include "sonarcore/qz_status.h"

namespace qz::em300 {

namespace {

constexpr std::size_t kSsHeader = 28;
// The plain header plus two 16-bit fields, pixel size and pixel count.
constexpr std::size_t kMbaSsHeader = 32;
constexpr std::size_t kSsBeam = 6;
constexpr std::size_t kWcHeader = 36;
constexpr std::size_t kWcSector = 6;
constexpr std::size_t kWcBeam = 10;

// Field order and widths are the wire layout, for reading, writing and printing alike. read_ss
// also peeks at fixed offsets in it: counter at 8, serial at 10, beam count at 27 and, when
// processed, pixel count at 30. Those numbers must move with any change here.
template <typename F>
void ss_header(F &f, qzsys_simrad2_ping &p, bool processed) {
  io<int32_t>(f, p.png_ss_date, "png_ss_date");
  io<int32_t>(f, p.png_ss_msec, "png_ss_msec");
  io<uint16_t>(f, p.png_ss_count, "png_ss_count");
  io<uint16_t>(f, p.png_ss_serial, "png_ss_serial");
  io<uint16_t>(f, p.png_max_range, "png_max_range");
  io<uint16_t>(f, p.png_r_zero, "png_r_zero");
  io<uint16_t>(f, p.png_r_zero_corr, "png_r_zero_corr");
  io<uint16_t>(f, p.png_tvg_start, "png_tvg_start");
  io<uint16_t>(f, p.png_tvg_stop, "png_tvg_stop");
  io<int8_t>(f, p.png_bsn, "png_bsn");
  io<int8_t>(f, p.png_bso, "png_bso");
  io<uint16_t>(f, p.png_tx, "png_tx");
  io<uint8_t>(f, p.png_tvg_crossover, "png_tvg_crossover");
  io<uint8_t>(f, p.png_nbeams_ss, "png_nbeams_ss");
  if (processed) {
    io<uint16_t>(f, p.png_pixel_size, "png_pixel_size");
    io<uint16_t>(f, p.png_pixels_ss, "png_pixels_ss");
  }
}

// Six bytes a beam, with the sample count at offset 2, where read_ss peeks it before decoding.
template <typename F>
void ss_beam(F &f, qzsys_simrad2_ping &p, int i) {
  io<uint8_t>(f, p.png_beam_index[i], "png_beam_index");
  io<int8_t>(f, p.png_sort_direction[i], "png_sort_direction");
  io<uint16_t>(f, p.png_beam_samples[i], "png_beam_samples");
  io<uint16_t>(f, p.png_center_sample[i], "png_center_sample");
}

// Ten bytes ahead of the beam's samples. The sample count sits at offset 4, which the checking
// walk in read_wc relies on.
template <typename F>
void wc_beam(F &f, qzsys_simrad2_wcbeam &b) {
  io<int16_t>(f, b.wtc_rxpointangle, "wtc_rxpointangle");
  io<int16_t>(f, b.wtc_start_sample, "wtc_start_sample");
  io<uint16_t>(f, b.wtc_beam_samples, "wtc_beam_samples");
  io<uint16_t>(f, b.wtc_unknown, "wtc_unknown");
  io<uint8_t>(f, b.wtc_sector, "wtc_sector");
  io<uint8_t>(f, b.wtc_beam_num, "wtc_beam_num");
}

void print_ss(bool reading, const char *function, const qzsys_simrad2 &s, qzsys_simrad2_ping &p, bool processed) {
  std::fprintf(stderr,
               reading ? "\ndbg5  Values read in SONARCORE function <%s>\n"
                       : "\ndbg5  Values to be written in SONARCORE function <%s>\n",
               function);
  std::fprintf(stderr, "dbg5       type:            %d\ndbg5       sonar:           %d\n", s.type, s.sonar);
  qz::em710::Print pr;
  ss_header(pr, p, processed);
  std::fprintf(stderr, "dbg5       png_npixels:     %d\n", p.png_npixels);
  qz::em710::print_table(p.png_nbeams_ss, [&p](auto w, int i) { ss_beam(w, p, i); });
}

// The ping a sidescan datagram belongs to (dual-head sonars).
qzsys_simrad2_ping *ss_head_of(qzsys_simrad2 *store, int sonar, int count, int serial) {
  // Must run before the header is decoded, since it compares the new counter and serial with what
  // the pings already hold. The same sidescan counter as ping1 with another serial means the
  // second head; so does a match with the counter and serial already in ping2. Anything else goes
  // to ping1.
  if (sonar == QZSYS_SIMRAD2_EM3002 && store->numberheads == 2 && store->ping2 != nullptr) {
    if (count == store->ping1->png_ss_count && serial != store->ping1->png_ss_serial) return store->ping2;
    if (count == store->ping2->png_count && serial == store->ping2->png_serial) return store->ping2;
  }
  return store->ping1;
}

}  // namespace

int read_ss(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, Flavor f, int *match,
            int *goodend, int *error) {
  // The flavour decides the header size, the pixel arrays and how strictly the end of the samples
  // is located; the raw sample part is common to both.
  const bool processed = f == Flavor::Tvx;
  *goodend = 0;
  *match = 0;
  store->kind = QZ_DATA_DATA;
  store->type = processed ? QZSYS_SIMRAD2_SS_MBA : QZSYS_SIMRAD2_SS;
  store->sonar = in.sonar;
  const std::size_t header = processed ? kMbaSsHeader : kSsHeader;
  if (store->ping1 == nullptr || in.size < header) return unintelligible(error);

  // Every count is checked against the datagram and the ping's room before
  // anything is stored.
  const int nbeams = in.body[27];
  if (nbeams > QZSYS_SIMRAD2_MAXBEAMS) return unintelligible(error);
  // Without processing there are no pixel fields, so offset 30 would fall into the beam entries.
  const int npix = processed ? peek<uint16_t>(in, 30) : 0;
  if (npix > QZSYS_SIMRAD2_MAXPIXELS) return unintelligible(error);
  const std::size_t beams_end = header + kSsBeam * static_cast<std::size_t>(nbeams);
  if (in.size < beams_end) return unintelligible(error);
  std::size_t total = 0;
  int last_index = -1;
  // Adds up the beams' sample counts and checks their indexes without storing anything. Indexes
  // may repeat but must not decrease: 3, 3, 7 passes and 3, 2 is refused.
  for (int i = 0; i < nbeams; ++i) {
    const std::size_t at = header + kSsBeam * static_cast<std::size_t>(i);
    total += peek<uint16_t>(in, at + 2);
    const int index = in.body[at];
    if (index > QZSYS_SIMRAD2_MAXBEAMS || index < last_index) return unintelligible(error);
    last_index = index;
  }
  // A length of exactly the header and beams means a datagram without samples.
  const bool no_samples = in.size == beams_end + 4;
  if (no_samples) {
    if (verbose >= 1) std::fprintf(stderr, "WARNING: No Simrad multibeam sidescan pixels in data record!\n");
    total = 0;
  } else if (total > QZSYS_SIMRAD2_MAXRAWPIXELS) {
    if (verbose >= 1)
      std::fprintf(stderr, "WARNING: Simrad multibeam sidescan pixels %d exceed maximum %d!\n", static_cast<int>(total),
                   QZSYS_SIMRAD2_MAXRAWPIXELS);
    return unintelligible(error);
  }
  // The pad is counted only for processed data, where the pixels start right behind it. With 2
  // beams and 100 samples, beams_end is 32 + 12 = 44 and samples_end 145; 101 samples also give
  // 145, with no pad. Ten pixels then take 40 bytes, so end is 185 and the ETX belongs there.
  const std::size_t samples_end = beams_end + total + (processed && !no_samples ? 1 - total % 2 : 0);
  const std::size_t end = samples_end + (no_samples ? 0 : 4 * static_cast<std::size_t>(npix));
  if (in.size < end) return unintelligible(error);

  // The counter and serial are peeked because the target ping has to be known before ss_header can
  // store into it.
  qzsys_simrad2_ping &p = *ss_head_of(store, in.sonar, peek<uint16_t>(in, 8), peek<uint16_t>(in, 10));
  Decode dec{qz::Reader(in.body, in.swap)};
  ss_header(dec, p, processed);
  store->date = p.png_ss_date;
  store->msec = p.png_ss_msec;
  int start = 0;
  for (int i = 0; i < nbeams; ++i) {
    ss_beam(dec, p, i);
    // Each beam's samples follow those of the one before in png_ssraw, so its start is a running
    // sum: counts of 3, 5 and 2 give starts 0, 3 and 8.
    p.png_start_sample[i] = start;
    start += p.png_beam_samples[i];
  }
  p.png_npixels = static_cast<int>(total);
  std::memcpy(p.png_ssraw, in.body + beams_end, total);
  if (processed) {
    // The pixels centred, zero around them.
    const int n = no_samples ? 0 : npix;
    // An odd remainder leaves the extra zero at the end. For a room of 10 and 4 pixels, first is
    // 3, the values fill 3 to 6 and zeros fill the rest. write_ss repeats this expression to find
    // them, so the two must agree.
    const int first = (QZSYS_SIMRAD2_MAXPIXELS - n) / 2;
    for (short *a : {p.png_ss, p.png_ssalongtrack}) {
      std::fill(a, a + first, static_cast<short>(0));
      std::fill(a + first + n, a + QZSYS_SIMRAD2_MAXPIXELS, static_cast<short>(0));
    }
    // A second reader placed at samples_end is needed because `dec` still stands at the raw
    // samples, which were copied without moving it. All pixels come first, then all along-track
    // values.
    qz::Reader r(in.body + samples_end, in.swap);
    for (int j = 0; j < n; ++j) p.png_ss[first + j] = r.read<int16_t>();
    for (int j = 0; j < n; ++j) p.png_ssalongtrack[first + j] = r.read<int16_t>();
  }
  *goodend = qz::em710::find_etx(in, processed ? end : samples_end) < in.size;
  if (verbose >= 5) print_ss(true, processed ? "qzr_em300tvx_rd_ss" : "qzr_em300raw_rd_ss", *store, p, processed);
  *match = p.png_ss_date == p.png_date && p.png_ss_msec == p.png_msec;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Writes one head's sidescan; ping2 is used only for head 1 of a dual-head store. The counts are
// checked before begin(), so a refused ping adds nothing to `out`.
int write_ss(int verbose, qzsys_simrad2 *store, DatagramOut &out, Flavor f, int head, int *error) {
  const bool processed = f == Flavor::Tvx;
  qzsys_simrad2_ping &p = head == 1 && dual_head(store) ? *store->ping2 : *store->ping1;
  if (p.png_nbeams_ss < 0 || p.png_nbeams_ss > QZSYS_SIMRAD2_MAXBEAMS || p.png_npixels < 0 ||
      p.png_npixels > QZSYS_SIMRAD2_MAXRAWPIXELS || (processed && (p.png_pixels_ss < 0 || p.png_pixels_ss > QZSYS_SIMRAD2_MAXPIXELS)))
    return unintelligible(error);
  if (verbose >= 5) print_ss(false, processed ? "qzr_em300tvx_wr_ss" : "qzr_em300raw_wr_ss", *store, p, processed);
  out.begin(processed ? 0xE2 : 'S', store->sonar);
  Encode enc{out};
  ss_header(enc, p, processed);
  for (int i = 0; i < p.png_nbeams_ss; ++i) ss_beam(enc, p, i);
  out.bytes(p.png_ssraw, static_cast<std::size_t>(p.png_npixels));
  // Zero counts as even, so a ping without samples still gets its pad byte, giving the plain
  // datagram the beams_end + 4 size that read_ss recognises as empty.
  if (p.png_npixels % 2 == 0) out.put<uint8_t>(0);
  if (processed) {
    // Takes the pixels from the centred position where read_ss put them. A pixel count changed in
    // between would shift this start, so the arrays must be centred again for the new count.
    const int first = (QZSYS_SIMRAD2_MAXPIXELS - p.png_pixels_ss) / 2;
    for (int j = 0; j < p.png_pixels_ss; ++j) io<int16_t>(enc, p.png_ss[first + j]);
    for (int j = 0; j < p.png_pixels_ss; ++j) io<int16_t>(enc, p.png_ssalongtrack[first + j]);
  }
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Beams vary in length, so their positions can be found only by stepping from one to the next:
// first a walk over the counts, then the decoding in the same order.
int read_wc(int verbose, qz_io_descriptor *, qzsys_simrad2 *store, const DatagramIn &in, int *goodend, int *error) {
  *goodend = 0;
  store->kind = QZ_DATA_WATER_COLUMN;
  store->type = QZSYS_SIMRAD2_WATERCOLUMN;
  store->sonar = in.sonar;
  if (store->wc == nullptr || in.size < kWcHeader) return unintelligible(error);
  const int ntx = peek<uint16_t>(in, 16);
  const int nbeam = peek<uint16_t>(in, 20);
  if (nbeam > QZSYS_SIMRAD2_MAXBEAMS || ntx > QZSYS_SIMRAD2_MAXTX) return unintelligible(error);
  // Walk the beams once to check that every one fits before storing any.
  std::size_t at = kWcHeader + kWcSector * static_cast<std::size_t>(ntx);
  for (int j = 0; j < nbeam; ++j) {
    // The beam's fixed part must be inside the datagram before its sample count can be peeked; the
    // check after the step then covers the samples. A beam of 25 samples moves `at` by 35.
    if (in.size < at + kWcBeam) return unintelligible(error);
    at += kWcBeam + peek<uint16_t>(in, at + 4);
    if (in.size < at) return unintelligible(error);
  }
  qzsys_simrad2_watercolumn &w = *store->wc;
  Decode dec{qz::Reader(in.body, in.swap)};
  qz::em710::wc_header(dec, w);
  store->date = w.wtc_date;
  store->msec = w.wtc_msec;
  for (int t = 0; t < ntx; ++t) qz::em710::wc_sector(dec, w, t);
  for (int j = 0; j < nbeam; ++j) {
    qzsys_simrad2_wcbeam &b = w.wtc_beam[j];
    wc_beam(dec, b);
    // The samples are read through the decoder's own reader, which leaves it at the next beam's
    // first field.
    dec.r.bytes(b.wtc_amp, static_cast<std::size_t>(b.wtc_beam_samples));
  }
  *goodend = qz::em710::find_etx(in, at) < in.size;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_wc(int verbose, qzsys_simrad2 *store, DatagramOut &out, int *error) {
  if (store->wc == nullptr) return unintelligible(error);
  qzsys_simrad2_watercolumn &w = *store->wc;
  if (w.wtc_ntx < 0 || w.wtc_ntx > QZSYS_SIMRAD2_MAXTX || w.wtc_nbeam < 0 || w.wtc_nbeam > QZSYS_SIMRAD2_MAXBEAMS)
    return unintelligible(error);
  // Sums the bytes after the header while checking each count. The sum is needed again for the
  // pad, and checking here means a bad beam is found before begin() has started the datagram.
  std::size_t t = kWcSector * static_cast<std::size_t>(w.wtc_ntx);
  for (int j = 0; j < w.wtc_nbeam; ++j) {
    const int s = w.wtc_beam[j].wtc_beam_samples;
    if (s < 0 || s > QZSYS_SIMRAD2_MAXRAWPIXELS) return unintelligible(error);
    t += kWcBeam + static_cast<std::size_t>(s);
  }
  out.begin('k', store->sonar);
  Encode enc{out};
  qz::em710::wc_header(enc, w);
  for (int i = 0; i < w.wtc_ntx; ++i) qz::em710::wc_sector(enc, w, i);
  for (int j = 0; j < w.wtc_nbeam; ++j) {
    wc_beam(enc, w.wtc_beam[j]);
    out.bytes(w.wtc_beam[j].wtc_amp, static_cast<std::size_t>(w.wtc_beam[j].wtc_beam_samples));
  }
  // 43 is the 36-byte header plus 4 bytes ahead of it and 3 for ETX and checksum. Sectors and beam
  // headers are even in size, so only the samples decide: beams of 25 and 25 samples make the sum
  // odd and get a pad, beams of 25 and 30 do not.
  if ((43 + t) % 2 == 1) out.put<uint8_t>(0);
  out.end();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace qz::em300
