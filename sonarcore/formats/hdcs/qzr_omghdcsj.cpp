// Format 151 driver: reads and writes HDCS files and their ".ss_data"
// sidescan files between the descriptor's streams and the HDCS store, and
// bins each profile's raw sidescan into a 1024-pixel swath.
#include "sonarcore/formats/hdcs/qzr_omghdcsj.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "sonarcore/formats/hdcs/hdcs_layout.hpp"
#include "sonarcore/formats/hdcs/qzsys_hdcs_internal.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_ranked.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hdcs.h"

namespace {

using qz::hdcs::Layout;

constexpr const char *kSidescanSuffix = ".ss_data";
constexpr int kPixels = QZSYS_HDCS_PIXELS;
constexpr int kMaxBinnedSamples = 10000;

// Saved integers of the descriptor: the layout of the file being read or
// written, and whether reading has ended for want of a layout.
enum SaveInt {
  kSummaryRead,
  kFileVersion,
  kToolType,
  kProfileSize,
  kMaxBeams,
  kBeamSize,
  kBeamBlockSize,
  kReservedSize,
  kStopped,
};
constexpr int kSavePixelSize = 0;  // save_value: pixel size (m) of the last binned profile

typedef int32_t Ints4 __attribute__((vector_size(16)));

// Samples a beam's bins are worked out for at once; the bins past a beam's
// last sample are overwritten by the next beam's.
constexpr int kLanes = 8;

// A beam of a batch: its n samples, binned from `at` on in the batch's bins,
// lie `base[j]` + `across` across track.
struct BatchBeam {
  int at;
  int n;
  const int8_t *samples;
  double along;
  const double *base;
  double across;
};

// The binning's sums and scratch, reused from profile to profile.
struct Bins {
  // Binning sums per pixel, array by array so that the passes over all
  // pixels are vector loops; the last bin takes the samples off the pixels.
  // The along-track sums are zero between profiles.
  std::array<double, kPixels> value{};
  std::array<double, kPixels + 1> along{};
  std::array<int, kPixels> count{};
  // Count and sum of the samples' half units per bin in one word, the count
  // from bit kCountShift on: one addition a sample for both.
  std::array<uint64_t, kPixels + 1> packed{};
  // The bins of a batch's samples, and the distances from their beams'
  // centre samples of the beams past the steps' reach. Both are read and
  // written kLanes at a time, past a beam's last sample.
  std::array<double, kMaxBinnedSamples + kLanes> distance{};
  std::array<int, kMaxBinnedSamples + kLanes> bin{};
  // Distances of the samples from a beam's centre one, t x spacing for t
  // from -kSteps on, kept while the spacing stays; read kLanes at a time.
  static constexpr int kSteps = 1024;
  std::array<double, 2 * kSteps + kLanes> steps{};
  uint64_t steps_spacing = 0;  // bits of the spacing they are for; 0 none
};

// The driver's work area: the record read or to be written, the record
// buffer, and the binning's scratch, all reused from profile to profile.
struct Work {
  qzsys_hdcs *rec = nullptr;
  Layout layout;
  std::vector<unsigned char> buffer;
  std::vector<uint32_t> depths;  // of the good beams, mm without sign
  std::vector<unsigned char> skip;
  std::vector<uint8_t> powers;  // version-4 exponent of each beam, kept from profile to profile
  // The beams of the last profile, moved to a caller's store; null when the
  // record's own array holds them.
  const qzsys_hdcs_beam *lent = nullptr;
  int64_t sidescan_size = -2;  // bytes of the sidescan file; -1 not a regular file, -2 not asked yet
  // Made at the first profile that is binned: opening a file stays cheap.
  std::unique_ptr<Bins> bins;
  std::vector<BatchBeam> batch;
};

Work &work(qz_io_descriptor &d) {
  return *static_cast<Work *>(d.work_area);
}

size_t read_main(qz_io_descriptor &d, void *p, size_t n) {
  if (n == 0) return 0;
  const size_t got = d.qzfp != nullptr ? std::fread(p, 1, n, d.qzfp) : 0;
  qz::count_on(d.file_bytes_read, got);
  return got;
}

size_t write_main(qz_io_descriptor &d, const void *p, size_t n) {
  if (n == 0) return 0;
  const size_t put = d.qzfp != nullptr ? std::fwrite(p, 1, n, d.qzfp) : 0;
  qz::count_on(d.file_bytes_read, put);
  return put;
}

void save_layout(qz_io_descriptor &d, const Layout &l, int summary_read) {
  d.save_int[kSummaryRead] = summary_read;
  d.save_int[kFileVersion] = l.version;
  d.save_int[kToolType] = l.tool_type;
  d.save_int[kProfileSize] = l.profile_size;
  d.save_int[kMaxBeams] = l.max_beams;
  d.save_int[kBeamSize] = l.beam_size;
  d.save_int[kBeamBlockSize] = l.beam_block_size;
  d.save_int[kReservedSize] = l.reserved_size;
}

void layout_into_store(qzsys_hdcs &s, const Layout &l, int summary_read) {
  s.summaryRead = summary_read;
  s.profileSize = l.profile_size;
  s.maxBeams = l.max_beams;
  s.beamSize = l.beam_size;
  s.beamBlockSize = l.beam_block_size;
  s.reservedSize = l.reserved_size;
}

// Makes the record buffer and beam array fit a new layout; the beams start
// from zero (a version-4 beam's exponent starts at 0 after a summary).
int take_layout(int verbose, qz_io_descriptor &d, Work &w, const Layout &l, int *error) {
  w.layout = l;
  const size_t size = std::max({static_cast<size_t>(qz::hdcs::kSummaryV4Size),
                                static_cast<size_t>(l.profile_size) + static_cast<size_t>(l.beam_block_size),
                                static_cast<size_t>(l.reserved_size)});
  if (w.buffer.size() < size) w.buffer.resize(size);
  if (qz::hdcs::ensure_beams(verbose, *w.rec, l.max_beams, error) != QZ_SUCCESS) return QZ_FAILURE;
  if (w.rec->beams != nullptr)
    std::memset(w.rec->beams, 0, static_cast<size_t>(w.rec->beams_alloc) * sizeof(qzsys_hdcs_beam));
  w.powers.assign(static_cast<size_t>(std::max(l.max_beams, 0)), 0);
  w.lent = nullptr;
  save_layout(d, l, 1);
  layout_into_store(*w.rec, l, 1);
  return QZ_SUCCESS;
}

bool sidescan_tool(int tool) {
  return qz::hdcs::valid_tool_type(tool) && qz::hdcs::kToolTypes[tool].sidescan_file;
}

void close_sidescan(qz_io_descriptor &d) {
  if (d.qzfp2 != nullptr) std::fclose(d.qzfp2);
  d.qzfp2 = nullptr;
}

// Bytes left in the sidescan file from its position; -1 when not known
// (not a regular file). The size is asked once per file.
int64_t sidescan_left(const qz_io_descriptor &d, Work &w) {
  if (w.sidescan_size == -2) {
    struct stat st {};
    w.sidescan_size = fstat(fileno(d.qzfp2), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
  }
  if (w.sidescan_size < 0) return -1;
  return w.sidescan_size - static_cast<int64_t>(static_cast<uint32_t>(d.file2_bytes_read));
}

bool good_beam(const qzsys_hdcs_beam &b) {
  return b.observedDepth != 0 && (b.status == 0 || b.status == qz::hdcs::kFlaggedStatus);
}

// Where the profile's samples start in the sidescan file, from the good
// beams in order: the first offset, moved back when a beam's samples would
// start past those counted before it.
struct SampleStart {
  int64_t start = -1;
  int64_t counted = 0;
  // Takes the next good beam; true when its offset is missing (not past 0
  // once the start is known) and is to follow the samples counted before.
  bool take(int32_t offset, int32_t no_samples) {
    bool missing = false;
    if (start == -1 && no_samples > 0)
      start = offset;
    else if (offset - start > counted)
      start = offset - counted;
    else if (offset <= 0 && start > 0)
      missing = true;
    counted += no_samples;
    return missing;
  }
};

// What one pass over a profile's beams finds for reading and binning its
// sidescan: the samples the beams hold and, of the good beams, the depths
// (in Work::depths), the widest angle and where their samples start.
struct BeamSurvey {
  int64_t samples = 0;
  int64_t first = -1;  // offset of the first beam with samples; a negative one gives way to the next
  bool damaged = false;  // a beam with a negative count
  size_t good = 0;
  double widest = 0.0;
  SampleStart where;
  bool missing = false;  // a good beam's offset to be filled in
};

BeamSurvey survey_beams(Work &w, const qzsys_hdcs &r) {
  // Room for every beam first: the loop then stores without a check a beam.
  if (w.depths.size() < static_cast<size_t>(r.numDepths)) w.depths.resize(static_cast<size_t>(r.numDepths));
  BeamSurvey v;
  // The widest angle is that of the least depression: 92.5 - 0.01 a falls
  // as a grows, rounding and all.
  int least_depression = INT_MAX;
  for (int i = 0; i < r.numDepths; i++) {
    const qzsys_hdcs_beam &b = r.beams[i];
    if (b.no_samples < 0) v.damaged = true;
    if (b.no_samples > 0) {
      if (v.first < 0) v.first = b.offset;
      v.samples += b.no_samples;
    }
    if (!good_beam(b)) continue;
    w.depths[v.good++] = static_cast<uint32_t>(std::abs(static_cast<int64_t>(b.observedDepth)));
    least_depression = std::min<int>(least_depression, b.beam_depress_angle);
    v.missing |= v.where.take(b.offset, b.no_samples);
  }
  if (v.good > 0) v.widest = std::max(0.0, 92.5 - least_depression * 0.01);
  return v;
}

// The raw samples of the profile just read, and the survey of its beams
// that found them. Returns false when the beams'
// sample counts cannot be those of any profile (negative, or past 32 bits),
// or when no memory was left for them (error set).
bool read_sidescan(int verbose, qz_io_descriptor &d, Work &w, BeamSurvey &survey, int *error) {
  qzsys_hdcs &r = *w.rec;
  r.numSamples = 0;
  if (d.qzfp2 == nullptr || !sidescan_tool(r.toolType)) return true;
  survey = survey_beams(w, r);
  const int64_t n = survey.samples;
  const int64_t start = survey.first;
  if (survey.damaged || n > INT32_MAX) {
    if (verbose >= 1)
      std::fprintf(stderr, "Sidescan ss_raw file %s missing %d bytes\n", d.file2,
                   static_cast<int>(std::min<int64_t>(n, INT32_MAX)));
    return false;
  }
  if (n == 0) return true;

  int64_t left = sidescan_left(d, w);
  const int64_t at = static_cast<uint32_t>(d.file2_bytes_read);
  if (start > at) {
    const int64_t spare = start - at;
    if (verbose >= 1)
      std::fprintf(stderr, "Ignored %ld spare bytes in ss_raw file: %s\n", static_cast<long>(spare), d.file2);
    if (left >= 0 && spare > left) {
      close_sidescan(d);
      return true;
    }
    if (w.skip.size() < 4096) w.skip.resize(4096);
    for (int64_t rest = spare; rest > 0;) {
      const size_t chunk = static_cast<size_t>(std::min<int64_t>(rest, static_cast<int64_t>(w.skip.size())));
      const size_t got = std::fread(w.skip.data(), 1, chunk, d.qzfp2);
      qz::count_on(d.file2_bytes_read, got);
      if (got < chunk) {
        close_sidescan(d);
        return true;
      }
      rest -= static_cast<int64_t>(got);
    }
    if (left >= 0) left -= spare;
  }
  size_t got = 0;
  if (left < 0 || n <= left) {
    if (qz::hdcs::ensure_ss_raw(verbose, r, static_cast<int>(n), error) != QZ_SUCCESS) return false;
    got = std::fread(r.ss_raw, 1, static_cast<size_t>(n), d.qzfp2);
    qz::count_on(d.file2_bytes_read, got);
  }
  if (static_cast<int64_t>(got) < n) {
    if (verbose >= 1)
      std::fprintf(stderr, "Sidescan ss_raw file %s missing %d bytes\n", d.file2, static_cast<int>(n - got));
    close_sidescan(d);
    return true;
  }
  r.numSamples = static_cast<int32_t>(n);
  return true;
}

// Spacing of the raw samples across track, metres.
double sample_spacing(const qzsys_hdcs &r) {
  if (r.samp_rate != 0) return 750.0 / r.samp_rate;
  switch (r.toolType) {
    case 6:
    case 12:
      return 0.05357142857142857;
    case 23:
      return 0.16622340425531915;
    default:
      break;
  }
  switch (r.power) {
    case 1:
      return 0.6;
    case 2:
      return 2.4;
    case 3:
    case 4:
      return 0.3;
    default:
      return 0.15;
  }
}

// A sample's value 64 + 0.5 s, for raw sample s, is 128 + s half units, at
// most 255. Unpacked after every batch of at most kMaxBinnedSamples samples,
// the sums of the half units stay below 2^32, under the counts. Half a whole
// sum below 2^53 is exactly the sum of the values, in whatever order.
constexpr int kCountShift = 40;
// One sample's count and half units in the packed word: worked out, not
// looked up, so that the sample loop has one load fewer.
constexpr uint64_t packed_sample(int8_t s) {
  return (uint64_t{1} << kCountShift) + static_cast<uint64_t>(128 + s);
}

// Sums of the bins into means; an empty bin's zeros stay.
__attribute__((target_clones("avx512f", "avx2", "default"))) void mean_of_bins(const int *__restrict count,
                                                                               double *__restrict value,
                                                                               double *__restrict along) {
  for (int k = 0; k < kPixels; k++) {
    const double n = count[k] > 0 ? count[k] : 1;
    value[k] /= n;
    along[k] /= n;
  }
}

// Adds the packed counts and sums into the bins' (or, for a profile's first
// batch, puts them there) and clears them; after its last batch, the bins'
// sums become means, in the same pass when it is also the first.
__attribute__((target_clones("avx512f", "avx2", "default"))) void unpack_bins(uint64_t *__restrict packed,
                                                                              int *__restrict count,
                                                                              double *__restrict value,
                                                                              double *__restrict along, bool first,
                                                                              bool last) {
  // The sum, below 2^52, as the fraction of 2^52 plus it, so that the
  // conversion vectorises.
  const auto sum_of = [](uint64_t p) {
    const uint64_t sum = p & ((uint64_t{1} << kCountShift) - 1);
    return 0.5 * (std::bit_cast<double>(sum | std::bit_cast<uint64_t>(0x1p52)) - 0x1p52);
  };
  if (first && last) {
    for (int k = 0; k < kPixels; k++) {
      const int c = static_cast<int>(packed[k] >> kCountShift);
      const double n = c > 0 ? c : 1;
      count[k] = c;
      value[k] = sum_of(packed[k]) / n;
      along[k] /= n;
      packed[k] = 0;
    }
    packed[kPixels] = 0;
    return;
  }
  for (int k = 0; k < kPixels; k++) {
    const int c = static_cast<int>(packed[k] >> kCountShift);
    const double v = sum_of(packed[k]);
    count[k] = first ? c : count[k] + c;
    value[k] = first ? v : value[k] + v;
    packed[k] = 0;
  }
  packed[kPixels] = 0;
  if (last) mean_of_bins(count, value, along);
}

// The bins of a batch's samples: bins -511 to 511 from zero by the quotient
// of the distance across track over the pixel size truncated toward zero,
// kPixels off the pixels.
__attribute__((target_clones("avx512f", "avx2", "default"))) void bins_of_batch(const BatchBeam *batch, size_t beams,
                                                                                double pixel, int *__restrict bin) {
  for (size_t m = 0; m < beams; m++) {
    const int n = batch[m].n;
    const double *base = batch[m].base;
    const double across = batch[m].across;
    int *out = bin + batch[m].at;
    for (int j = 0; j < n; j += kLanes, base += kLanes, out += kLanes) {
      for (int l = 0; l < kLanes; l++) {
        const double q = (base[l] + across) / pixel;
        const bool inside = q > -512.0 && q < 512.0;
        out[l] = inside ? static_cast<int>(inside ? q : 0.0) + kPixels / 2 : kPixels;
      }
    }
  }
}

// The depth a full sort of the n depths puts at index `at` (qz::ranked_value).
__attribute__((target_clones("avx512f", "avx2", "default"))) unsigned ranked_depth(const uint32_t *depths, int n,
                                                                                   int at) {
  uint32_t least = UINT32_MAX, most = 0;
  for (int i = 0; i < n; i++) {
    least = std::min(least, depths[i]);
    most = std::max(most, depths[i]);
  }
  return qz::ranked_value(least, most, at, [&](uint32_t one, uint32_t two, uint32_t three) {
    int below_one = 0, below_two = 0, below_three = 0;
    for (int i = 0; i < n; i++) {
      below_one += depths[i] < one;
      below_two += depths[i] < two;
      below_three += depths[i] < three;
    }
    return std::array<int, 3>{below_one, below_two, below_three};
  });
}

// The bins' means as the store's pixels: whole values, along-track in mm.
// The along-track sums are cleared for the next profile on the way.
__attribute__((target_clones("avx512f", "avx2", "default"))) void pixels_of_bins(const double *__restrict value,
                                                                                 double *__restrict along,
                                                                                 int16_t *__restrict ss,
                                                                                 int32_t *__restrict along_mm) {
  for (int k = 0; k < kPixels; k++) {
    ss[k] = static_cast<int16_t>(static_cast<int>(value[k]));
    const double mm = std::clamp(along[k] * 1000.0, -2147483648.0, 2147483647.0);
    along_mm[k] = static_cast<int16_t>(static_cast<int32_t>(mm));
    along[k] = 0.0;
  }
  along[kPixels] = 0.0;
}

// Adds a batch of beams' samples to the bins' sums and those into the bins.
void bin_batch(Work &w, size_t beams, double pixel, bool first, bool last) {
  Bins &bins = *w.bins;
  bins_of_batch(w.batch.data(), beams, pixel, bins.bin.data());
  uint64_t *packed = bins.packed.data();
  double *along_sum = bins.along.data();
  for (size_t m = 0; m < beams; m++) {
    // In locals: the sums' stores could be to the batch for all the
    // compiler knows.
    const int n = w.batch[m].n;
    const int8_t *samples = w.batch[m].samples;
    const double along = w.batch[m].along;
    const int *bin = bins.bin.data() + w.batch[m].at;
    for (int j = 0; j < n; j++) {
      const auto k = static_cast<size_t>(bin[j]);
      packed[k] += packed_sample(samples[j]);
      along_sum[k] += along;
    }
  }
  unpack_bins(bins.packed.data(), bins.count.data(), bins.value.data(), bins.along.data(), first, last);
}

// Bins the profile's raw samples into the store's 1024 pixels. Out of line:
// inlined into the reader, its sample loop spills registers.
__attribute__((noinline)) void bin_sidescan(qz_io_descriptor &d, Work &w, const BeamSurvey &survey) {
  qzsys_hdcs &r = *w.rec;
  r.numPixels = 0;
  r.pixelSize = 0;
  // Samples come only with a survey of the beams.
  if (r.numSamples < 1 || r.numSamples > kMaxBinnedSamples) return;
  const size_t good = survey.good;
  const double widest = survey.widest;
  if (good == 0) return;
  // The depth in metres grows with the raw one, so the median of the raw
  // depths gives the median depth.
  const unsigned median = ranked_depth(w.depths.data(), static_cast<int>(good), static_cast<int>(good / 2));
  const double depth = (static_cast<double>(median) - r.tide) * 0.001;
  double pixel =
      std::max(2.0 * std::tan(widest * M_PI / 180.0) * depth / kPixels, std::sin(0.1 * M_PI / 180.0) * depth);
  // No size from the depths (none positive): no binned sidescan.
  if (!(pixel > 0.0) || !std::isfinite(pixel)) return;
  const double previous = d.save_value[kSavePixelSize].d;
  if (previous > 0.0) pixel = std::clamp(pixel, 0.95 * previous, 1.05 * previous);
  if (pixel * 1000.0 >= INT32_MAX) return;
  d.save_value[kSavePixelSize].d = pixel;

  const double spacing = sample_spacing(r);
  const int64_t start = survey.where.start;
  // Missing offsets are filled in only in a profile that is binned.
  if (survey.missing) {
    SampleStart again;
    for (int i = 0; i < r.numDepths; i++) {
      qzsys_hdcs_beam &b = r.beams[i];
      const int64_t before = again.counted;
      if (!good_beam(b)) continue;
      if (again.take(b.offset, b.no_samples)) b.offset = static_cast<int32_t>(before + again.start);
    }
  }

  const int8_t *samples = r.ss_raw;
  if (w.batch.size() < static_cast<size_t>(r.numDepths)) w.batch.resize(static_cast<size_t>(r.numDepths));
  if (!w.bins) w.bins = std::make_unique<Bins>();
  Bins &bins = *w.bins;
  if (std::bit_cast<uint64_t>(spacing) != bins.steps_spacing) {
    for (int t = 0; t < static_cast<int>(bins.steps.size()); t++)
      bins.steps[static_cast<size_t>(t)] = static_cast<double>(t - Bins::kSteps) * spacing;
    bins.steps_spacing = std::bit_cast<uint64_t>(spacing);
  }
  // In locals: the batch's stores would otherwise reload the store's fields.
  const qzsys_hdcs_beam *beams_in = r.beams;
  const int ndepths = r.numDepths;
  const int64_t nsamples = r.numSamples;
  BatchBeam *batch = w.batch.data();
  double *distances = bins.distance.data();
  size_t beams = 0;
  int batched = 0;
  bool first_batch = true;
  for (int i = 0; i < ndepths; i++) {
    const qzsys_hdcs_beam &b = beams_in[i];
    // Good beams, but not the flagged ones, with samples.
    if (!good_beam(b) || b.status != 0 || b.no_samples <= 0) continue;
    // Where the beam's samples lie among the profile's comes from the file;
    // samples that are not the profile's are dropped.
    const int64_t first = static_cast<int64_t>(b.offset) - start;
    const int64_t from = std::max<int64_t>(0, -first);
    const int64_t to = std::min<int64_t>(b.no_samples, nsamples - first);
    if (from >= to) continue;
    // The beams' samples add up to at most numSamples, which fit in one
    // batch.
    const int n = static_cast<int>(to - from);
    if (batched + n > kMaxBinnedSamples) {
      bin_batch(w, beams, pixel, first_batch, false);
      first_batch = false;
      beams = 0;
      batched = 0;
    }
    // Whole numbers of samples from the centre one times the spacing: the
    // table's products where it reaches, the same ones made here elsewhere.
    const int64_t steps = from - std::abs(static_cast<int64_t>(b.centre_no));
    const double *base = distances + batched;
    if (steps >= -Bins::kSteps && steps + n <= Bins::kSteps)
      base = bins.steps.data() + (steps + Bins::kSteps);
    else
      for (int j = 0; j < n; j++) distances[batched + j] = static_cast<double>(steps + j) * spacing;
    batch[beams++] = {batched, n, samples + first + from, b.alongTrack * 0.001, base, b.acrossTrack * 0.001};
    batched += n;
  }
  bin_batch(w, beams, pixel, first_batch, true);
  const auto filled = [&bins](int k) { return bins.count[static_cast<size_t>(k)] > 0; };
  int first = 0, last = kPixels - 1;
  while (first < kPixels && !filled(first)) first++;
  while (last > first && !filled(last)) last--;
  // The first empty bin from k on, before `last`; else `last`. Filled runs,
  // the usual swath, are passed eight bins a test.
  const auto empty_from = [&](int k) {
    for (; k + 8 <= last; k += 8) {
      Ints4 low, high;
      std::memcpy(&low, bins.count.data() + k, sizeof(low));
      std::memcpy(&high, bins.count.data() + k + 4, sizeof(high));
      const Ints4 both = (low > 0) & (high > 0);
      uint64_t halves[2];
      std::memcpy(halves, &both, sizeof(halves));
      if ((halves[0] & halves[1]) != ~uint64_t{0}) break;
    }
    while (k < last && filled(k)) k++;
    return k;
  };
  // Gaps between filled bins take values interpolated across them.
  for (int k = first < kPixels ? empty_from(first + 1) : kPixels; k < last; k = empty_from(k)) {
    const int before = k - 1;
    int after = k + 1;
    while (!filled(after)) after++;
    for (; k < after; k++) {
      const double t = static_cast<double>(k - before) / (after - before);
      bins.value[k] = bins.value[before] + t * (bins.value[after] - bins.value[before]);
      bins.along[k] = bins.along[before] + t * (bins.along[after] - bins.along[before]);
    }
  }
  pixels_of_bins(bins.value.data(), bins.along.data(), r.ss, r.ssAlongTrack);
  r.pixelSize = static_cast<int32_t>(pixel * 1000.0);
  r.numPixels = kPixels;
}

int end_read(int verbose, const char *name, qz_io_descriptor &d, int kind, int status, int *error) {
  d.new_kind = kind;
  d.new_error = *error;
  return qz::trace::finish(verbose, name, status, error);
}

// The offset of the record being read, whole where its count has wrapped
// past 2 GB.
long long record_offset(const qz_io_descriptor &d) {
  return qz::stream_offset(d.qzfp, d.file_bytes_read, d.file_record_pos);
}

// A record without a layout: the rest of the file cannot be parsed.
int stop_reading(int verbose, const char *name, qz_io_descriptor &d, int kind, const char *why, int *error) {
  d.save_int[kStopped] = 1;
  std::fprintf(stderr, "\n%s: %s at byte %lld of %s; reading stops\n", name, why, record_offset(d), d.file);
  *error = QZ_ERROR_UNINTELLIGIBLE;
  return end_read(verbose, name, d, kind, QZ_FAILURE, error);
}

void trace_profile(int verbose, const qzsys_hdcs &r) {
  if (verbose < 5) return;
  std::fprintf(stderr,
               "dbg5       profile: status %d numDepths %d timeOffset %d lat %d long %d heading %d heave %d "
               "pitch %d roll %d tide %d velocity %d numSamples %d\n",
               r.status, r.numDepths, r.timeOffset, r.vesselLatOffset, r.vesselLongOffset, r.vesselHeading,
               r.vesselHeave, r.vesselPitch, r.vesselRoll, r.tide, r.vesselVelocity, r.numSamples);
  for (int i = 0; i < r.numDepths; i++) {
    const qzsys_hdcs_beam &b = r.beams[i];
    std::fprintf(stderr,
                 "dbg5       beam %d: status %d depth %d across %d along %d reflectivity %d no_samples %d offset %d "
                 "centre_no %d\n",
                 i, b.status, b.observedDepth, b.acrossTrack, b.alongTrack, b.reflectivity, b.no_samples, b.offset,
                 b.centre_no);
  }
  for (int i = 0; i < r.numSamples; i++) std::fprintf(stderr, "dbg5       sample %d: %d\n", i, r.ss_raw[i]);
}

}  // namespace

extern "C" {

int qzr_alm_omghdcsj(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_omghdcsj";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  // The sidescan file is named after the data file; a name too long for it
  // would lose the sidescan unseen, so the open fails instead.
  const size_t len = strnlen(d.file, sizeof(d.file));
  if (len + std::strlen(kSidescanSuffix) >= sizeof(d.file2)) {
    std::fprintf(stderr, "\n%s: data file name too long for its sidescan file name: %s\n", kName, d.file);
    *error = QZ_ERROR_OPEN_FAIL;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  std::memcpy(d.file2, d.file, len);
  std::memcpy(d.file2 + len, kSidescanSuffix, std::strlen(kSidescanSuffix) + 1);

  auto *w = new Work;
  w->buffer.resize(qz::hdcs::kSummaryV4Size);
  void *rec = nullptr;
  if (qzsys_hdcs_alloc(verbose, &d, &rec, error) != QZ_SUCCESS) {
    delete w;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  w->rec = static_cast<qzsys_hdcs *>(rec);
  d.work_area = w;
  d.work_area_size = static_cast<int>(sizeof(Work));
  std::memset(d.save_int, 0, sizeof(d.save_int));
  std::memset(d.save_value, 0, sizeof(d.save_value));
  d.save_int[kToolType] = -1;
  const int status = qzsys_hdcs_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_omghdcsj(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_omghdcsj";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr) {
    auto *w = static_cast<Work *>(d.work_area);
    void *rec = w->rec;
    if (rec != nullptr && qzsys_hdcs_deall(verbose, &d, &rec, error) != QZ_SUCCESS) status = QZ_FAILURE;
    delete w;
    d.work_area = nullptr;
    d.work_area_size = 0;
  }
  if (d.own_store != nullptr && qzsys_hdcs_deall(verbose, &d, &d.own_store, error) != QZ_SUCCESS) status = QZ_FAILURE;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_omghdcsj(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_omghdcsj";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Work &w = work(d);
  qzsys_hdcs &r = *w.rec;
  d.file_record_pos = d.file_bytes_read;
  d.file2_record_pos = d.file2_bytes_read;
  *error = QZ_ERROR_NONE;

  // The end of the file: inside a record when some of it was read, which
  // the user must learn whatever the verbosity.
  auto eof = [&](int kind) {
    if (qz::count_between(d.file_bytes_read, d.file_record_pos) != 0) {
      const char *what = kind == QZ_DATA_SUMMARY   ? "summary"
                         : kind == QZ_DATA_COMMENT ? "comment"
                         : kind == QZ_DATA_DATA    ? "profile"
                                                   : "record";
      qz::trace::cut_short(kName, what, static_cast<long>(record_offset(d)));
    }
    *error = QZ_ERROR_READ_EOF;
    return end_read(verbose, kName, d, kind, QZ_FAILURE, error);
  };
  if (d.save_int[kStopped] != 0) return eof(0);
  unsigned char *buf = w.buffer.data();
  if (read_main(d, buf, qz::hdcs::kIdSize) < static_cast<size_t>(qz::hdcs::kIdSize)) return eof(0);

  if (std::memcmp(buf, "HDCS", 4) == 0) {
    r.kind = QZ_DATA_SUMMARY;
    constexpr size_t rest = qz::hdcs::kSummarySize - qz::hdcs::kIdSize;
    if (read_main(d, buf + qz::hdcs::kIdSize, rest) < rest) return eof(r.kind);
    qz::hdcs::decode_summary(buf + qz::hdcs::kIdSize, r);
    if (r.fileVersion == 4) {
      constexpr size_t ext = qz::hdcs::kSummaryExtensionSize;
      if (read_main(d, buf + qz::hdcs::kSummarySize, ext) < ext) return eof(r.kind);
      qz::hdcs::decode_summary_extension(buf + qz::hdcs::kSummarySize, r);
    }
    Layout layout;
    if (!qz::hdcs::layout_of(r, &layout)) {
      char why[96];
      std::snprintf(why, sizeof(why), "summary of version %d and tool type %d has no record layout", r.fileVersion,
                    r.toolType);
      return stop_reading(verbose, kName, d, r.kind, why, error);
    }
    if (take_layout(verbose, d, w, layout, error) != QZ_SUCCESS)
      return end_read(verbose, kName, d, r.kind, QZ_FAILURE, error);
  } else if (std::memcmp(buf, "####", 4) == 0) {
    r.kind = QZ_DATA_COMMENT;
    if (read_main(d, r.comment, QZSYS_HDCS_COMMENT_LENGTH) < QZSYS_HDCS_COMMENT_LENGTH) return eof(r.kind);
  } else {
    r.kind = QZ_DATA_DATA;
    // From here the record's own beams are this profile's, whether it is
    // read or not.
    w.lent = nullptr;
    if (d.save_int[kSummaryRead] == 0)
      return stop_reading(verbose, kName, d, r.kind, "profile before any summary", error);
    const Layout &l = w.layout;
    const size_t rest =
        static_cast<size_t>(l.profile_size - qz::hdcs::kIdSize) + static_cast<size_t>(l.beam_block_size);
    if (read_main(d, buf + qz::hdcs::kIdSize, rest) < rest) return eof(r.kind);
    qz::hdcs::decode_profile(l, buf, r);
    r.numPixels = 0;
    r.numSamples = 0;
    if (r.numDepths < 0 || r.numDepths > l.max_beams) {
      if (verbose >= 1)
        std::fprintf(stderr, "\n%s: profile at byte %lld has %d beams, more than the %d of its layout\n", kName,
                     record_offset(d), r.numDepths, l.max_beams);
      r.numDepths = 0;
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return end_read(verbose, kName, d, r.kind, QZ_FAILURE, error);
    }
    // The beams' array may be the one a caller's store gave for the last
    // profile's: smaller, or none.
    if (qz::hdcs::ensure_beams(verbose, r, l.max_beams, error) != QZ_SUCCESS) {
      r.numDepths = 0;
      return end_read(verbose, kName, d, r.kind, QZ_FAILURE, error);
    }
    const bool scales_ok = qz::hdcs::decode_beams(l, r, buf + l.profile_size, r.beams, r.numDepths, w.powers.data());
    BeamSurvey survey;
    const bool counts_ok = read_sidescan(verbose, d, w, survey, error);
    if (*error == QZ_ERROR_NO_MEMORY) {
      r.numSamples = 0;
      return end_read(verbose, kName, d, r.kind, QZ_FAILURE, error);
    }
    if (!scales_ok || !counts_ok) {
      if (verbose >= 1)
        std::fprintf(stderr, "\n%s: profile at byte %lld has beams that no file can hold\n", kName, record_offset(d));
      r.numSamples = 0;
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return end_read(verbose, kName, d, r.kind, QZ_FAILURE, error);
    }
    bin_sidescan(d, w, survey);
    trace_profile(verbose, r);
  }
  r.summaryRead = d.save_int[kSummaryRead];
  d.new_kind = r.kind;
  d.new_error = *error;
  int status = QZ_SUCCESS;
  // A profile's beams go to the store by exchanging arrays with it: they
  // are not needed again, and copying them costs as much as reading them.
  // The records after it carry its beams, which the store then holds.
  if (store_ptr != nullptr && store_ptr != w.rec) {
    auto &to = *static_cast<qzsys_hdcs *>(store_ptr);
    if (r.kind == QZ_DATA_DATA) {
      const qzsys_hdcs_beam *own = r.beams;
      status = qz::hdcs::move_record(verbose, r, to, error);
      w.lent = status == QZ_SUCCESS && r.beams != own ? to.beams : nullptr;
    } else if (w.lent != nullptr && to.beams == w.lent) {
      status = qz::hdcs::copy_record_but_beams(verbose, r, to, error);
    } else {
      status = qz::hdcs::copy_record(verbose, r, to, error);
    }
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", r.kind);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_omghdcsj(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_omghdcsj";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Work &w = work(d);
  qzsys_hdcs &r = *w.rec;
  d.file_record_pos = d.file_bytes_read;
  d.file2_record_pos = d.file2_bytes_read;
  *error = QZ_ERROR_NONE;
  if (store_ptr != nullptr && store_ptr != w.rec &&
      qz::hdcs::copy_record(verbose, *static_cast<const qzsys_hdcs *>(store_ptr), r, error) != QZ_SUCCESS)
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);

  auto refuse = [&](const char *why) {
    if (verbose >= 1) std::fprintf(stderr, "\n%s: %s; record not written\n", kName, why);
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  };
  auto wrote = [&](size_t put, size_t want) {
    *error = put == want ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
    return qz::trace::finish(verbose, kName, put == want ? QZ_SUCCESS : QZ_FAILURE, error);
  };

  unsigned char *buf = w.buffer.data();
  switch (r.kind) {
    case QZ_DATA_SUMMARY: {
      // The layout is worked out from the summary itself, never taken on
      // trust from the store.
      Layout layout;
      if (!qz::hdcs::layout_of(r, &layout)) return refuse("summary without a record layout");
      if (take_layout(verbose, d, w, layout, error) != QZ_SUCCESS)
        return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
      buf = w.buffer.data();
      qz::hdcs::encode_summary(r, buf);
      const size_t size = r.fileVersion == 4 ? qz::hdcs::kSummaryV4Size : qz::hdcs::kSummarySize;
      return wrote(write_main(d, buf, size), size);
    }
    case QZ_DATA_COMMENT: {
      std::memcpy(buf, "####", 4);
      std::memcpy(buf + 4, r.comment, QZSYS_HDCS_COMMENT_LENGTH);
      return wrote(write_main(d, buf, qz::hdcs::kCommentSize), qz::hdcs::kCommentSize);
    }
    case QZ_DATA_DATA: {
      Layout l;
      if (!qz::hdcs::layout_of(r, &l)) return refuse("profile without a summary giving its record layout");
      if (r.numDepths < 0 || r.numDepths > l.max_beams || (r.numDepths > 0 && r.beams == nullptr))
        return refuse("profile with more beams than its layout holds");
      const size_t size = static_cast<size_t>(l.profile_size) + static_cast<size_t>(l.beam_block_size);
      if (w.buffer.size() < size) w.buffer.resize(size);
      buf = w.buffer.data();
      save_layout(d, l, d.save_int[kSummaryRead]);
      const int nsamples = r.ss_raw != nullptr ? std::clamp(r.numSamples, 0, r.ss_raw_alloc) : 0;
      if (nsamples > 0) {
        int64_t at = static_cast<uint32_t>(d.file2_bytes_read);
        for (int i = 0; i < r.numDepths; i++) {
          r.beams[i].offset = static_cast<int32_t>(at);
          at += std::max(r.beams[i].no_samples, 0);
        }
      }
      qz::hdcs::encode_profile(l, r, buf);
      qz::hdcs::encode_beams(l, r, r.beams, r.numDepths, buf + l.profile_size);
      const size_t put = write_main(d, buf, size);
      if (put != size) return wrote(put, size);
      if (nsamples > 0 && d.qzfp2 != nullptr && sidescan_tool(r.toolType)) {
        const size_t ss = std::fwrite(r.ss_raw, 1, static_cast<size_t>(nsamples), d.qzfp2);
        qz::count_on(d.file2_bytes_read, ss);
        return wrote(ss, static_cast<size_t>(nsamples));
      }
      return wrote(size, size);
    }
    default:
      return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
