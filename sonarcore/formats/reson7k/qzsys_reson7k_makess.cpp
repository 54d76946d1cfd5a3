// The 7k system module's sidescan: a ping's calibrated snippets, snippets,
// beam time series or backscatter series binned across the swath into up to
// 4096 pixels, stored as the ping's processed sidescan record (3199).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/reson7k/qzsys_reson7k_internal.hpp"
#include "sonarcore/formats/reson7k/r7k_sidescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace {

using namespace qz::reson7k;

// Rebuilds a ping's sidescan image from the amplitude samples it carries. One source is chosen,
// then a pass over the good beams collects the heights, the nadir beam and the widest across-track
// distance, which lead to the pixel size. Samples go into Bins, either as a window around each
// beam's detection or, for the backscatter series, by interpolation between beams. The bins are
// finished before they are copied into processedsidescan. Pixel size and swath width go back
// through the caller's pointers, and a positive pixel size passed in limits the next one.
constexpr int kMaxPixels = QZSYS_RESON7K_MAX_PIXELS;
using Bins = qz::r7k::Bins<kMaxPixels>;
using qz::r7k::Footprint;
using qz::r7k::footprint;
using qz::r7k::kSinTenthDegree;

// A beam counts only when bit 0 of its flag is clear, and 0 is the one even value beamflag_of
// returns. Quality 0x03 or 0x10 passes; 0, 0x01 and values with 0x40 or 0x80 set fail.
bool good(uint8_t q) {
  return (beamflag_of(q) & 0x01) == 0;
}

// Source 0 takes the first record present in the order below. A named source needs its own read
// flag, with no fallback to another, and 0 comes back when nothing fits.
int choose_source(const qzsys_reson7k &s, int source) {
  const int order[4] = {R7KRECID_7kCalibratedSnippetData, R7KRECID_7kV2SnippetData, R7KRECID_7kBeamData,
                        R7KRECID_7kBackscatterImageData};
  const int flags[4] = {s.read_calibratedsnippet, s.read_v2snippet, s.read_beam, s.read_backscatter};
  for (int i = 0; i < 4; ++i)
    if ((source == 0 || source == order[i]) && flags[i]) return order[i];
  return 0;
}

}  // namespace

extern "C" {

int qzsys_reson7k_makess_source(int verbose, void *sonarcore_ptr, void *store_ptr, int source, int pixel_size_set,
                                double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                int *error) try {
  auto &s = *static_cast<qzsys_reson7k *>(store_ptr);
  if (s.kind != QZ_DATA_DATA) return QZ_SUCCESS;
  source = choose_source(s, source);
  if (source == 0) return QZ_SUCCESS;

  const auto &b = s.bathymetry;
  const uint32_t nbeams = std::min<uint32_t>(b.number_beams, QZSYS_RESON7K_MAX_BEAMS);
  double c = 1500.0;
  for (double v :
       {static_cast<double>(s.volatilesettings.sound_velocity), static_cast<double>(s.soundvelocity.soundvelocity),
        static_cast<double>(s.bluefin.env[0].sound_speed)})
    if (v > 0.0) {
      c = v;
      break;
    }
  // Ranges are two-way travel times, so half the sound speed turns them into distance. The
  // distance per sample, d, is 750 / 30000 = 0.025 m at 1500 m/s and 30000 Hz.
  const double half_c = c / 2.0;
  const double rate = s.volatilesettings.sample_rate;
  const double d = rate > 0.0 ? half_c / rate : 0.0;
  const double w = 2.0 * s.volatilesettings.receive_width;

  std::array<double, QZSYS_RESON7K_MAX_BEAMS> heights{};
  int n_good = 0;
  uint32_t nadir = nbeams / 2;
  // The -1 makes the first good beam the nadir candidate whatever its distance; without good beams
  // the middle beam stays.
  double nadir_x = -1.0, max_x = 0.0;
  for (uint32_t i = 0; i < nbeams; ++i) {
    if (!good(b.quality[i])) continue;
    heights[n_good++] = b.vehicle_height + b.depth[i];
    const double x = std::fabs(b.xtrack[i]);
    if (nadir_x < 0.0 || x < nadir_x) {
      nadir_x = x;
      nadir = i;
    }
    max_x = std::max(max_x, x);
  }
  Bins bin_state;  // 80 kB on the stack: nothing is allocated per ping
  Bins *bins = &bin_state;
  bins->pixels = std::min<int>(4 * static_cast<int>(nbeams), kMaxPixels);
  const int pixels = bins->pixels;
  if (!swath_width_set && nbeams > 0)
    *swath_width = kRadToDeg * std::max(std::fabs(s.beamgeometry.angle_acrosstrack[0]),
                                        std::fabs(s.beamgeometry.angle_acrosstrack[nbeams - 1]));
  if (!pixel_size_set && n_good > 0 && pixels > 0) {
    std::sort(heights.begin(), heights.begin() + n_good);
    const double h = heights[n_good / 2];
    // The largest of three sizes is taken, and the factor 2.1 covers both sides with 5 percent to
    // spare. With a swath width of 60 degrees, h = 100 m and 1024 pixels, the first is 2.1 * 173.2
    // / 1024 = 0.355 m.
    const double e =
        std::max({2.1 * std::tan(kDegToRad * *swath_width) * h / pixels, 2.1 * max_x / pixels, kSinTenthDegree * h});
    // A size carried over from an earlier call moves by at most 5 percent, so neighbouring pings
    // keep similar pixels: from 0.40 m, an estimate of 0.355 gives 0.38 and one of 0.50 gives
    // 0.42.
    if (*pixel_size <= 0.0)
      *pixel_size = e;
    else if (e < 0.95 * *pixel_size)
      *pixel_size = 0.95 * *pixel_size;
    else
      *pixel_size = std::min(1.05 * *pixel_size, e);
  }
  bins->pixel_size = *pixel_size;

  if (*pixel_size > 0.0) {
    // Snippets: each good beam's window around its detection.
    const auto bin_snippets = [&](const auto *entries, uint16_t n, std::size_t width) {
      // The width is in bytes per sample, as is needed to compare with nalloc. Samples 100 to 199
      // at width 4 need 400 bytes, and an entry holding less is skipped before its amplitude is
      // read. The 64-bit sum keeps large sample numbers from wrapping.
      for (uint16_t e = 0; e < n && e < QZSYS_RESON7K_MAX_BEAMS; ++e) {
        const auto &entry = entries[e];
        const uint32_t beam = entry.beam_number;
        if (beam >= nbeams || !good(b.quality[beam])) continue;
        // Only samples the arrays hold.
        if (entry.end_sample < entry.begin_sample ||
            (uint64_t{entry.end_sample} - entry.begin_sample + 1) * width > entry.nalloc)
          continue;
        const Footprint fp = footprint(w, b.range[beam], half_c, d, s.beamgeometry.angle_acrosstrack[beam]);
        const long detect = entry.detect_sample;
        // The footprint's half width on both sides of the detection is cut to the recorded
        // samples: detection 500, half 20 and samples 490 to 600 give 490 to 520.
        const long first = std::max<long>(detect - fp.half, entry.begin_sample);
        const long last = std::min<long>(detect + fp.half, entry.end_sample);
        qz::r7k::bin_window(*bins, b.xtrack[beam], b.ltrack[beam], fp, first, last, detect, entry.begin_sample,
                   [&](long j) { return static_cast<double>(entry.amplitude[j]); });
      }
    };
    if (source == R7KRECID_7kCalibratedSnippetData) {
      const auto &cs = s.calibratedsnippet;
      if (cs.error_flag < 3) bin_snippets(cs.calibratedsnippettimeseries, cs.number_beams, 4);
    } else if (source == R7KRECID_7kV2SnippetData) {
      const auto &vs = s.v2snippet;
      if (vs.error_flag == 0) bin_snippets(vs.snippettimeseries, vs.number_beams, 2);
    } else if (source == R7KRECID_7kBeamData) {
      const auto &bd = s.beam;
      const unsigned width = (bd.sample_type & 0xF) == 3 ? 4 : (bd.sample_type & 0xF) == 2 ? 2 : 1;
      for (uint16_t e = 0; e < bd.number_beams && e < QZSYS_RESON7K_MAX_BEAMS; ++e) {
        const auto &entry = bd.snippets[e];
        const uint32_t beam = entry.beam_number;
        if (beam >= nbeams || !good(b.quality[beam]) || entry.amplitude == nullptr) continue;
        const Footprint fp = footprint(w, b.range[beam], half_c, d, s.beamgeometry.angle_acrosstrack[beam]);
        // The detection sample follows from the travel time: 0.02 s at 30000 Hz is sample 600. The
        // negated test below also drops NaN, because converting NaN or a value too large for long
        // is undefined.
        const double det = b.range[beam] * rate;
        if (!(std::fabs(det) < 1.0e9)) continue;
        const long detect = static_cast<long>(det);
        const long first = std::max<long>(detect - fp.half, entry.begin_sample);
        const long last = std::min<long>(detect + fp.half, entry.end_sample);
        if (last >= first && static_cast<uint64_t>(last - entry.begin_sample + 1) * width > entry.nalloc_amp) continue;
        qz::r7k::bin_window(*bins, b.xtrack[beam], b.ltrack[beam], fp, first, last, detect, entry.begin_sample, [&](long j) {
          uint32_t v = 0;
          std::memcpy(&v, entry.amplitude + j * width, width);
          return static_cast<double>(v);
        });
      }
    } else {
      // Backscatter: samples placed between the good beams their time falls between.
      const auto &bs = s.backscatter;
      std::array<uint32_t, QZSYS_RESON7K_MAX_BEAMS> list{};
      int m = 0, jn = 0;
      for (uint32_t i = 0; i < nbeams; ++i)
        if (good(b.quality[i])) {
          // This is a position in list, not a beam number; both sides start from it.
          if (m > 0 && std::fabs(b.xtrack[i]) < std::fabs(b.xtrack[list[jn]])) jn = m;
          list[m++] = i;
        }
      const unsigned width = bs.sample_size == 1 ? 1 : bs.sample_size == 2 ? 2 : 4;
      const uint64_t held = width > 0 ? bs.nalloc / width : 0;
      const auto value = [&](const uint8_t *data, long k) {
        uint32_t v = 0;
        std::memcpy(&v, data + k * width, width);
        return static_cast<double>(v);
      };
      if (m >= 2 && rate > 0.0 && bs.number_samples > 0 && bs.port_data != nullptr && bs.stbd_data != nullptr) {
        const auto t = [&](int j) { return static_cast<double>(b.range[list[j]]); };
        // Working in doubles makes an empty buffer give -1, and so an empty loop, instead of a
        // huge unsigned count.
        const double last_sample = std::min<double>(bs.number_samples - 1.0, static_cast<double>(held) - 1.0);
        const long k0 = static_cast<long>(t(jn) * rate);
        for (int side = 0; side < 2; ++side) {
          const int towards = side == 0 ? -1 : 1;
          const double edge = side == 0 ? t(0) : t(m - 1);
          const long stop = static_cast<long>(std::min(edge * rate, last_sample));
          int j = jn;
          for (long k = std::max<long>(k0, 0); k < stop; ++k) {
            const double tk = k / rate;
            // The search resumes at the last pair found and only moves outward. If no pair
            // brackets tk, the previous one stays in use.
            for (int probe = j; probe + towards >= 0 && probe + towards < m; probe += towards)
              if (t(probe) <= tk && tk < t(probe + towards)) {
                j = probe;
                break;
              }
            const int next = j + towards;
            if (next < 0 || next >= m) continue;
            const double span = t(next) - t(j);
            // With beam times 0.010 and 0.012 s, tk = 0.0115 gives u = 0.75, so beams at 10 and 14
            // m put the sample at 13 m. Equal times use beam j's own position.
            const double u = span != 0.0 ? (tk - t(j)) / span : 0.0;
            const uint32_t bj = list[j], bn = list[next];
            const double x = b.xtrack[bj] + (b.xtrack[bn] - b.xtrack[bj]) * u;
            const double y = b.ltrack[bj] + (b.ltrack[bn] - b.ltrack[bj]) * u;
            bins->add(x, value(side == 0 ? bs.port_data : bs.stbd_data, k), y, false);
          }
        }
      }
    }
  }

  // Averages, then short gaps filled from the pixels with data around them.
  bins->finish(pixel_int);

  auto &p = s.processedsidescan;
  p.header = b.header;
  // Each pixel adds 8 bytes, a 4-byte amplitude and a 4-byte along-track value: 1024 pixels give
  // 116 + 8192 = 8308.
  p.header.size = static_cast<uint32_t>(116 + 8 * pixels);
  p.header.offset = 60;
  p.header.opt_data_offset = p.header.opt_data_id = 0;
  p.header.record_type_id = R7KRECID_ProcessedSidescan;
  p.serial_number = b.serial_number;
  p.ping_number = b.ping_number;
  p.multi_ping = b.multi_ping;
  p.recordversion = 1;
  p.ss_source = static_cast<uint32_t>(source);
  p.number_pixels = static_cast<uint32_t>(pixels);
  p.ss_flag = 1;
  p.pixelwidth = static_cast<float>(*pixel_size);
  // With water_z 0, vehicle_height -50 and a nadir depth of 80, the sonar depth is 50 and the
  // altitude 30. Without beams the test on nadir fails and no depth is read.
  p.sonardepth = static_cast<float>(s.reference.water_z - b.vehicle_height);
  p.altitude = (nadir < nbeams ? b.depth[nadir] : 0.0f) - p.sonardepth;
  // The whole array is written, also past number_pixels, so that no pixel of an earlier ping stays
  // behind.
  for (int k = 0; k < kMaxPixels; ++k) {
    p.sidescan[k] = static_cast<float>(bins->amp[k]);
    p.alongtrack[k] = static_cast<float>(bins->along[k]);
  }
  s.read_processedsidescan = 1;
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  Sidescan regenerated in <%s>\n", "qzsys_reson7k_makess_source");
    std::fprintf(stderr, "dbg2       pixels_ss:  %d\n", pixels);
    for (int k = 0; k < pixels; ++k)
      std::fprintf(stderr, "dbg2       pixel:%4d  cnt:%3d  ss:%10f  xtrack:%10f  ltrack:%10f\n", k, bins->count[k],
                   bins->amp[k], (k - pixels / 2) * *pixel_size, bins->along[k]);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                         int swath_width_set, double *swath_width, int pixel_int, int *error) try {
  // Asks for the source stored in the processed record again; a stored 0 lets choose_source pick.
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  return qzsys_reson7k_makess_source(verbose, sonarcore_ptr, store_ptr, static_cast<int>(s.processedsidescan.ss_source),
                                     pixel_size_set, pixel_size, swath_width_set, swath_width, pixel_int, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
