// Format 89 sidescan: a ping's snippets (7058, 7028) or sidescan series
// (7057, 7007) binned across track with the soundings of its detection
// record into at most 2048 pixels, stored as its processed sidescan
// (3199); and the platform model from the installation record (7030).
//
// Placements with no defined answer are settled here: a pixel size of 0 or
// below bins nothing (every pixel empty); a footprint under one sample at
// receive angle 0 steps by one sample's slant range; a detection whose beam
// number is 0 or beyond the beam geometry takes the nearest entry.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/reson7k/r7k_platform.hpp"
#include "sonarcore/formats/reson7k/r7k_sidescan.hpp"
#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_thread_scratch.hpp"

namespace {

using namespace qz::reson7k3;

// Receive angles are held in radians, while the swath width is passed in and out in degrees.
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;
using Bins = qz::r7k::Bins<kReson7k3MaxPixels>;

// One detection as the construction sees it.
struct Detection {
  // False when the lowest bit of the beam flag is set, or when a segmented detection has no sample
  // rate to give it a travel time.
  bool good;
  // The soundings as preprocessing stored them. Depth includes the sonar's own depth, so a height
  // above the bottom needs vehicle_depth taken off.
  double depth, across, along;
  double tt;     // two-way travel time, s
  double angle;  // receive angle, radians
};

// Brings raw and segmented detection records into one form, so the later steps need to know which
// it was only when they reach for the detections themselves.
struct Ping {
  bool raw;
  uint32_t n;  // detections
  double vehicle_depth;
  double bw;       // receive beam width, radians
  double c;        // sound speed
  double rate;     // sample rate of the spacing
  int pixels;
  // Points into the store and is not a copy, so a Ping must not be kept beyond the store it was
  // made from.
  const qzsys_reson7k3_header *header;
  uint64_t serial;
  uint32_t ping;
  uint16_t multi_ping;
};

// The top byte of quality, where preprocessing puts the beam flag: 0x81000001 gives 0x81.
uint32_t flag_of(uint32_t quality) {
  return quality >> 24;
}

// A NaN fails the comparison as well, so it also gives way to the fallback.
double positive_or(double v, double fallback) {
  return v > 0.0 ? v : fallback;
}

// The beam-geometry entry of a beam number, within what the record holds.
uint32_t geometry_index(const qzsys_reson7k3 &s, uint16_t beam) {
  const uint32_t held = std::min<uint32_t>(s.BeamGeometry.number_beams, kReson7k3MaxBeamEntries);
  if (held == 0) return 0;
  // Beam numbers count from 1 here. With 256 entries held, beam 1 gives 0, beam 0 also gives 0 and
  // beam 300 gives 255.
  const uint32_t i = beam > 0 ? beam - 1u : 0u;
  return std::min(i, held - 1);
}

// Prefers the raw record when both are present, as preprocessing does, so the sidescan uses the
// detections that were placed. The caller makes sure that at least one is there.
Ping ping_of(const qzsys_reson7k3 &s) {
  Ping p{};
  p.raw = s.has_RawDetection != 0;
  const double c_settings = s.SonarSettings.sound_velocity, c_sv = s.SoundVelocity.SoundVelocity;
  if (p.raw) {
    const auto &r = s.RawDetection;
    const uint32_t nb = std::min<uint32_t>(s.BeamGeometry.number_beams, kReson7k3MaxBeamEntries);
    p.n = std::min<uint32_t>(r.number_beams, kReson7k3MaxBeams);
    p.vehicle_depth = r.vehicle_depth;
    // The entry halfway through the beam geometry stands for the whole ping: with 256 beams it is
    // entry 128.
    p.bw = s.BeamGeometry.beamwidth_acrosstrack[std::min<uint32_t>(nb / 2, kReson7k3MaxBeamEntries - 1)];
    p.c = positive_or(c_settings, positive_or(c_sv, 1500.0));
    p.rate = s.SonarSettings.sample_rate;
    // Two pixels per beam, up to the array size, so 256 beams give 512 pixels. A beam geometry of
    // 0 beams gives no pixels.
    p.pixels = static_cast<int>(std::min<uint32_t>(2 * s.BeamGeometry.number_beams, kReson7k3MaxPixels));
    p.header = &r.header;
    p.serial = r.serial_number;
    p.ping = r.ping_number;
    p.multi_ping = r.multi_ping;
  } else {
    const auto &g = s.SegmentedRawDetection;
    p.n = std::min<uint32_t>(g.n_rx, kReson7k3MaxBeams);
    p.vehicle_depth = g.vehicle_depth;
    // The first transmit segment supplies the beam width and the sample spacing for the whole
    // ping, while travel times use each detection's own segment.
    p.bw = g.segmentedrawdetectiontxdata[0].rxbeamwidth;
    // Tries the record's own sound speed first, then the settings, then the sound velocity record,
    // and last 1500.
    p.c = positive_or(g.sound_velocity, positive_or(c_settings, positive_or(c_sv, 1500.0)));
    p.rate = g.segmentedrawdetectiontxdata[0].samplerate;
    p.pixels = 1024;
    p.header = &g.header;
    p.serial = g.serial_number;
    p.ping = g.ping_number;
    p.multi_ping = g.multi_ping;
  }
  return p;
}

// Reads one detection with the sounding computed for it; i must be below p.n, which was held to
// the array size.
Detection detection_of(const qzsys_reson7k3 &s, const Ping &p, uint32_t i) {
  Detection d{};
  if (p.raw) {
    const auto &r = s.RawDetection;
    const auto &e = r.rawdetectiondata[i];
    // Tests the lowest flag bit alone, so both values that preprocessing gives to poor detections,
    // 0x21 and 0x81, are rejected.
    d.good = (flag_of(e.quality) & 1u) == 0;
    d.depth = r.depth[i];
    d.across = r.acrosstrack[i];
    d.along = r.alongtrack[i];
    // The quotient passes through float before it is widened, so travel times carry float
    // precision here. A sampling rate of 0 gives time 0.
    d.tt = r.sampling_rate != 0.0f ? static_cast<double>(static_cast<float>(e.detection_point / r.sampling_rate)) : 0.0;
    d.angle = e.rx_angle;
  } else {
    const auto &g = s.SegmentedRawDetection;
    const auto &e = g.segmentedrawdetectionrxdata[i];
    d.good = (flag_of(e.quality) & 1u) == 0;
    d.depth = g.depth[i];
    d.across = g.acrosstrack[i];
    d.along = g.alongtrack[i];
    const uint32_t segments = std::min<uint32_t>(g.n_segments, kReson7k3MaxSegments);
    // A detection naming no segment of the record has no travel time.
    const float rate = e.seg >= 1 && e.seg <= segments ? g.segmentedrawdetectiontxdata[e.seg - 1].samplerate : 0.0f;
    if (rate == 0.0f) d.good = false;
    d.tt = rate != 0.0f ? static_cast<double>(static_cast<float>(e.detection / rate)) : 0.0;
    d.angle = e.rxacross;
  }
  return d;
}

// Copies the detection record's whole header, time included, so finish_header has to follow to
// make it that of a processed sidescan.
void fill_header(qzsys_reson7k3_ProcessedSideScan &out, const Ping &p, int source, int pixels) {
  out.header = *p.header;
  out.serial_number = p.serial;
  out.ping_number = p.ping;
  out.multi_ping = p.multi_ping;
  out.ss_source = static_cast<uint32_t>(source);
  out.number_pixels = static_cast<uint32_t>(pixels);
  out.spare = 1;
}

void finish_header(qzsys_reson7k3_ProcessedSideScan &out) {
  out.header.Offset = 60;
  out.header.OptionalDataOffset = 0;
  out.header.OptionalDataIdentifier = 0;
  out.header.RecordType = 3199;
  // Needs number_pixels to be set already. Each pixel takes 8 bytes, a float of sidescan and a
  // float of along-track distance, so 1024 pixels give 116 + 8192 = 8308.
  out.header.Size = 116 + 8 * std::min<uint32_t>(out.number_pixels, kReson7k3MaxPixels);
  out.recordversion = 1;
}

// Nadir detection (smallest across-track among the good) and the heights.
struct Good {
  // Starts at the middle detection and keeps that value when none is good.
  uint32_t nadir;
  double max_across;
  int count;
};
// Makes one pass over the detections. The heights of the good ones are packed at the front of the
// array, in detection order, and count tells how many of its entries are filled.
Good good_detections(const qzsys_reson7k3 &s, const Ping &p, std::array<double, kReson7k3MaxBeams> &heights) {
  Good g{p.n / 2, 0.0, 0};
  // A negative value stands for none found yet, which no absolute distance can equal. On a tie the
  // earlier detection is kept.
  double nadir_x = -1.0;
  for (uint32_t i = 0; i < p.n; ++i) {
    const Detection d = detection_of(s, p, i);
    if (!d.good) continue;
    heights[g.count++] = d.depth - p.vehicle_depth;
    const double x = std::fabs(d.across);
    g.max_across = std::max(g.max_across, x);
    if (nadir_x < 0.0 || x < nadir_x) {
      nadir_x = x;
      g.nadir = i;
    }
  }
  return g;
}

double nadir_depth(const qzsys_reson7k3 &s, const Ping &p, uint32_t nadir) {
  // Reached when the ping has no detections: the default nadir of 0 is then not below n, and 0 is
  // returned without reading the arrays.
  if (nadir >= p.n) return 0.0;
  return p.raw ? s.RawDetection.depth[nadir] : s.SegmentedRawDetection.depth[nadir];
}

// Stores a processed sidescan with no values, so the ping still has the record. With detections
// present, its heading, sonar depth and altitude are filled as for a full one; without them only
// the record's identity and its arrays are written.
void empty_sidescan(qzsys_reson7k3 &s, int source, double pixel_size) {
  auto &out = s.ProcessedSideScan;
  s.has_ProcessedSideScan = 1;
  if (s.has_RawDetection != 0 || s.has_SegmentedRawDetection != 0) {
    const Ping p = ping_of(s);
    fill_header(out, p, source, p.pixels);
    out.pixelwidth = static_cast<float>(pixel_size);
    std::array<double, kReson7k3MaxBeams> heights{};
    const Good g = good_detections(s, p, heights);
    out.sonardepth = p.vehicle_depth;
    out.altitude = nadir_depth(s, p, g.nadir) - p.vehicle_depth;
  }
  finish_header(out);
  for (int i = 0; i < kReson7k3MaxPixels; ++i) {
    out.sidescan[i] = static_cast<float>(qz::r7k::kNoPixel);
    out.alongtrack[i] = 0.0f;
  }
}

// With 0 the first record present in this order wins. A named source is returned only if its
// record is present, so asking for 7028 in a ping that has just 7058 gives 0 and no substitute.
int choose_source(const qzsys_reson7k3 &s, int source) {
  const std::pair<int, int> order[] = {{7058, s.has_SnippetBackscatteringStrength},
                                       {7028, s.has_Snippet},
                                       {7057, s.has_CalibratedSideScan},
                                       {7007, s.has_SideScan}};
  for (const auto &[id, flag] : order)
    if ((source == 0 || source == id) && flag != 0) return id;
  return 0;
}

// Snippet windows binned around each beam's detection.
void bin_snippets(const qzsys_reson7k3 &s, const Ping &p, int source, Bins &bins) {
  const double half = p.c / 2.0;
  // Slant range covered by one sample: at 1500 m/s and 30000 samples per second, 750 / 30000 =
  // 0.025 m.
  const double dr = p.rate > 0.0 ? half / p.rate : 0.0;
  const bool bs = source == 7058;
  const uint16_t entries = bs ? s.SnippetBackscatteringStrength.number_beams : s.Snippet.number_beams;
  // Bit 0 of the snippet flags tells whether amplitudes take 4 bytes or 2; both the count of
  // samples held and the reading below depend on it.
  const unsigned width = (s.Snippet.flags & 1u) != 0 ? 4 : 2;
  // Moves forward to the last match and no further, so a second entry of the same beam can find
  // that detection again. A beam that is not found leaves it where it was, which relies on entries
  // and detections sharing one beam order.
  uint32_t start = 0;
  for (uint16_t k = 0; k < std::min<uint16_t>(entries, kReson7k3MaxBeamEntries); ++k) {
    uint16_t beam = 0;
    uint32_t begin = 0, centre = 0, end = 0, held = 0;
    if (bs) {
      const auto &e = s.SnippetBackscatteringStrength.snippetbackscatteringstrengthdata[k];
      beam = e.beam, begin = e.begin, centre = e.bottom, end = e.end, held = e.nalloc / 4;
    } else {
      const auto &e = s.Snippet.snippetdata[k];
      beam = e.beam, begin = e.begin, centre = e.detect, end = e.end, held = e.nalloc / width;
    }
    // The detection of this beam, searched from where the last one was found.
    uint32_t j = start;
    bool found = false;
    for (; j < p.n; ++j) {
      if (p.raw) {
        const auto &e = s.RawDetection.rawdetectiondata[j];
        if (e.beam_descriptor != beam) continue;
        // For 7058 the search goes on past such a detection to another of the same beam. For 7028
        // the match stands, and the test after the search drops the whole snippet.
        if (bs && (e.flags & 0x40u) != 0) continue;
      } else {
        const auto &e = s.SegmentedRawDetection.segmentedrawdetectionrxdata[j];
        if (e.beam_number != beam || (e.flag & 0x4000u) != 0) continue;
      }
      found = true;
      break;
    }
    if (!found) continue;
    start = j;
    if (!bs && p.raw && (s.RawDetection.rawdetectiondata[j].flags & 0x40u) != 0) continue;
    const Detection d = detection_of(s, p, j);
    if (!d.good || end < begin) continue;
    const qz::r7k::Footprint fp = qz::r7k::footprint(2.0 * p.bw, d.tt, half, dr, d.angle);
    // The window is the footprint around the detection, cut to the snippet: begin 1000, centre
    // 1050, end 1100 and a half width of 20 give samples 1030 to 1070.
    const long first = std::max<long>(begin, static_cast<long>(centre) - fp.half);
    // Only samples the arrays hold.
    const long last = std::min<long>({static_cast<long>(centre) + fp.half, static_cast<long>(end),
                                      static_cast<long>(begin) + static_cast<long>(held) - 1});
    if (bs) {
      const float *values = s.SnippetBackscatteringStrength.snippetbackscatteringstrengthdata[k].bs;
      qz::r7k::bin_window(bins, d.across, d.along, fp, first, last, centre, begin,
                          [&](long i) { return static_cast<double>(values[i]); });
    } else {
      const void *values = s.Snippet.snippetdata[k].amplitude;
      qz::r7k::bin_window(bins, d.across, d.along, fp, first, last, centre, begin, [&](long i) {
        return width == 4 ? static_cast<double>(static_cast<const uint32_t *>(values)[i])
                          : static_cast<double>(static_cast<const uint16_t *>(values)[i]);
      });
    }
  }
}

// Sidescan samples placed by interpolating the soundings over travel time.
void bin_series(const qzsys_reson7k3 &s, const Ping &p, int source, Bins &bins) {
  struct Entry {
    double t, x, l;
  };
  // Left uninitialised; only the first m entries, the good detections in their own order, may be
  // read.
  std::array<Entry, kReson7k3MaxBeams> table;
  int m = 0, k0 = 0;
  for (uint32_t i = 0; i < p.n; ++i) {
    const Detection d = detection_of(s, p, i);
    if (!d.good) continue;
    table[m] = {d.tt, d.across, d.along};
    // Keeps the entry nearest to the track, from which both sides are walked outwards.
    if (std::fabs(d.across) < std::fabs(table[k0].x)) k0 = m;
    ++m;
  }
  // Interpolation needs two soundings, so a ping with fewer keeps its pixels empty.
  if (m < 2) return;
  const double fs = s.SonarSettings.sample_rate;
  std::size_t count = 0;
  unsigned width = 0;
  const void *port = nullptr, *stbd = nullptr;
  bool floats = false;
  if (source == 7057) {
    const auto &c = s.CalibratedSideScan;
    width = c.bytes_persample;
    floats = true;
    // Takes no more samples than the allocated bytes can hold, and a width of 0 gives none instead
    // of dividing by it.
    count = std::min<std::size_t>(c.samples, width > 0 ? c.nalloc / width : 0);
    port = c.port_data, stbd = c.stbd_data;
  } else {
    const auto &c = s.SideScan;
    width = c.sample_size;
    count = std::min<std::size_t>(c.number_samples, width > 0 ? c.nalloc / width : 0);
    port = c.port_data, stbd = c.stbd_data;
  }
  const bool known = floats ? (width == 4 || width == 8) : (width == 1 || width == 2 || width == 4);
  // Writing the rate test as a negation turns away NaN along with 0 and negative rates.
  if (!known || count == 0 || port == nullptr || stbd == nullptr || !(fs > 0.0)) return;
  const auto value = [&](const void *data, long i) -> double {
    const auto *b = static_cast<const unsigned char *>(data) + static_cast<std::size_t>(i) * width;
    if (floats) return width == 4 ? qz::get_le<float>(b) : qz::get_le<double>(b);
    if (width == 1) return *b;
    return width == 2 ? qz::get_le<uint16_t>(b) : qz::get_le<uint32_t>(b);
  };
  // Converting a double that does not fit into a long is undefined, so values that are not finite
  // or reach 1.0e9 become 0.
  const auto index = [](double v) { return std::isfinite(v) && std::fabs(v) < 1.0e9 ? static_cast<long>(v) : 0L; };
  const double last_sample = static_cast<double>(count) - 1.0;
  for (int side = 0; side < 2; ++side) {
    // Port walks from the nadir towards the first entry and starboard towards the last, so the
    // table is expected to run from port to starboard.
    const int step = side == 0 ? -1 : 1;
    const double edge = side == 0 ? table[0].t : table[m - 1].t;
    // Samples run from the nadir's travel time to the outermost sounding's. At 30000 per second,
    // times of 0.125 and 0.25 s give 3750 up to but not including 7500; with 7000 samples held,
    // the end is 6999.
    const long from = std::max(0L, index(fs * table[k0].t));
    const long to = index(std::min(last_sample, fs * edge));
    int j = k0;
    for (long i = from; i < to; ++i) {
      const double tau = i / fs;
      // Looks outwards from the pair last used, so the whole side takes about one pass. If no pair
      // encloses the time, j stays and the current pair is used.
      for (int probe = j; probe + step >= 0 && probe + step < m; probe += step)
        if (table[probe].t <= tau && tau < table[probe + step].t) {
          j = probe;
          break;
        }
      const int next = j + step;
      if (next < 0 || next >= m) continue;
      const double span = table[next].t - table[j].t;
      // The fraction of the way between two soundings: 0.11 s between 0.10 and 0.14 is 0.25, so
      // offsets of 10 and 18 m give 12 m. Equal times give 0, avoiding the division.
      const double f = span != 0.0 ? (tau - table[j].t) / span : 0.0;
      const double x = table[j].x + (table[next].x - table[j].x) * f;
      const double l = table[j].l + (table[next].l - table[j].l) * f;
      bins.add(x, value(side == 0 ? port : stbd, i), l, false);
    }
  }
}

}  // namespace

extern "C" {

// Picks the source record, settles the swath width and pixel size, bins the samples and writes the
// processed sidescan. Both sizes are read as well as written: one marked as set is used as given,
// otherwise it is worked out here and handed back, and the previous pixel size steadies the new
// one. A ping with nothing to bin gets an empty record and still counts as success.
int qzsys_reson7k3_makess_source(int verbose, void *sonarcore_ptr, void *store_ptr, int source, int pixel_size_set,
                                 double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                 int *error) try {
  auto &s = *static_cast<qzsys_reson7k3 *>(store_ptr);
  (void)sonarcore_ptr;
  (void)error;
  // Kept because source is overwritten below. An empty record names the source that was asked for,
  // a filled one the source that was used.
  const int requested = source;
  if (s.kind != QZ_DATA_DATA || (s.has_RawDetection == 0 && s.has_SegmentedRawDetection == 0)) {
    empty_sidescan(s, requested, *pixel_size);
    return QZ_SUCCESS;
  }
  // An id outside the four known ones becomes 0 after the choice, so it ends as an empty sidescan
  // and not as a free choice.
  source = (source == 0 || source == 7058 || source == 7028 || source == 7057 || source == 7007)
               ? choose_source(s, source)
               : 0;
  if (source == 0) {
    empty_sidescan(s, requested, *pixel_size);
    return QZ_SUCCESS;
  }
  const Ping p = ping_of(s);
  if (swath_width_set == 0 && p.n > 0) {
    if (p.raw) {
      const auto &r = s.RawDetection;
      // Takes the wider of the first and last beams' steering angles as the half swath: -1.0 and
      // 0.9 radians give 57.3 degrees. Segmented pings use the receive angles of the detections
      // instead.
      const float a = s.BeamGeometry.angle_acrosstrack[geometry_index(s, r.rawdetectiondata[0].beam_descriptor)];
      const float b = s.BeamGeometry.angle_acrosstrack[geometry_index(s, r.rawdetectiondata[p.n - 1].beam_descriptor)];
      *swath_width = kRadToDeg * std::max(std::fabs(a), std::fabs(b));
    } else {
      const auto &g = s.SegmentedRawDetection;
      *swath_width = kRadToDeg * std::max(std::fabs(g.segmentedrawdetectionrxdata[0].rxacross),
                                          std::fabs(g.segmentedrawdetectionrxdata[p.n - 1].rxacross));
    }
  }
  std::array<double, kReson7k3MaxBeams> heights{};
  const Good good = good_detections(s, p, heights);
  const int pixels = p.pixels;
  if (pixel_size_set == 0 && good.count > 0 && pixels > 0) {
    std::sort(heights.begin(), heights.begin() + good.count);
    // The median height, which a few bad depths cannot pull far. With an even count it is the
    // upper of the middle two: the third of four.
    const double h = heights[good.count / 2];
    // The largest of three sizes: one to fit the swath over a flat bottom, one to fit the farthest
    // sounding, and a floor that grows with height. The factor 2.1 covers both sides with a 5
    // percent margin. A height of 100 m, 60 degrees and 1024 pixels give about 0.355 m for the
    // first.
    double ps = std::max({2.1 * h * std::tan(kDegToRad * *swath_width) / pixels, 2.1 * good.max_across / pixels,
                          h * qz::r7k::kSinTenthDegree});
    const double previous = *pixel_size;
    // Allows at most 5 percent change from the previous ping, so the image scale does not jump:
    // after 0.40, a new 0.355 is raised to 0.38.
    if (previous > 0.0) ps = ps < 0.95 * previous ? 0.95 * previous : std::min(ps, 1.05 * previous);
    *pixel_size = ps;
  }
  Bins &bins = qz::thread_scratch<Bins>();  // 50 kB reused from ping to ping
  // The scratch object still holds the last ping's bins, so it is cleared before use.
  bins = Bins{};
  bins.pixels = pixels;
  bins.pixel_size = *pixel_size;
  if (*pixel_size > 0.0) {
    if (source == 7058 || source == 7028)
      bin_snippets(s, p, source, bins);
    else
      bin_series(s, p, source, bins);
  }
  // Runs even when nothing was binned, since the loop below copies the pixels either way.
  bins.finish(pixel_int);

  auto &out = s.ProcessedSideScan;
  s.has_ProcessedSideScan = 1;
  fill_header(out, p, source, pixels);
  finish_header(out);
  out.pixelwidth = static_cast<float>(*pixel_size);
  out.sonardepth = p.vehicle_depth;
  out.altitude = nadir_depth(s, p, good.nadir) - p.vehicle_depth;
  // Writes the whole array, with zeros beyond the pixels in use, so nothing of an earlier ping
  // remains there.
  for (int k = 0; k < kReson7k3MaxPixels; ++k) {
    out.sidescan[k] = k < pixels ? static_cast<float>(bins.amp[k]) : 0.0f;
    out.alongtrack[k] = k < pixels ? static_cast<float>(bins.along[k]) : 0.0f;
  }
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SideScan regenerated in <%s>\n", "qzsys_reson7k3_makess_source");
    std::fprintf(stderr, "dbg2       pixels_ss:  %d\n", pixels);
    // Across-track distance is counted from the middle pixel: with 1024 pixels of 0.38 m, pixel 0
    // lies at -194.56 m.
    for (int k = 0; k < pixels; ++k)
      std::fprintf(stderr, "dbg2       pixel:%4d  cnt:%3d  ss:%10f  xtrack:%10f  ltrack:%10f\n", k, bins.count[k],
                   bins.amp[k], (k - pixels / 2) * *pixel_size, bins.along[k]);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                          int swath_width_set, double *swath_width, int pixel_int, int *error) try {
  // Rebuilds from the same kind of record as the stored sidescan names. Any other value becomes 0,
  // which lets the choice fall on the first source present.
  const auto &s = *static_cast<const qzsys_reson7k3 *>(store_ptr);
  int source = static_cast<int>(s.ProcessedSideScan.ss_source);
  if (source != 7007 && source != 7028 && source != 7057 && source != 7058) source = 0;
  return qzsys_reson7k3_makess_source(verbose, sonarcore_ptr, store_ptr, source, pixel_size_set, pixel_size,
                                      swath_width_set, swath_width, pixel_int, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_extract_platform(int verbose, void * /*sonarcore_ptr*/, void *store_ptr, int * /*kind*/,
                                    void **platform_ptr, int *error) try {
  const auto &in = static_cast<const qzsys_reson7k3 *>(store_ptr)->InstallationParameters;
  // The values are matched by position, so their order must be that of the Installation fields:
  // transmitter, receiver, motion sensor with its delay, then position sensor with its delay.
  const qz::r7k::Installation offsets{
      in.transmit_x, in.transmit_y, in.transmit_z, in.transmit_roll, in.transmit_pitch, in.transmit_heading,
      in.receive_x,  in.receive_y,  in.receive_z,  in.receive_roll,  in.receive_pitch,  in.receive_heading,
      in.motion_x,   in.motion_y,   in.motion_z,   in.motion_roll,   in.motion_pitch,   in.motion_heading,
      static_cast<double>(in.motion_time_delay), in.Position_x, in.Position_y, in.Position_z,
      static_cast<double>(in.Position_time_delay)};
  return qz::r7k::build_platform(verbose, offsets, platform_ptr, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
