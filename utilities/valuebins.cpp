// valuebins: a histogram of the bathymetry, amplitude or sidescan values of
// swath files, or the boundaries that cut their distribution into equally
// populated intervals (optionally in equal steps of a normal distribution).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "qz_heap_kept.hpp"
#include "qz_swatharrays.hpp"
#include "qz_utilframe.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_datalist.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// Most bins (and intervals) a run may ask for: 80 MB of counts. More is a
// typing slip, and would not be allocated anyway.
constexpr long long kMaxBins = 10000000;

// Only -G, -H and -V stand without a value, as the colons in optstring show.
constexpr qzu::ProgramSpec kProgram{
    .name = "VALUEBINS",
    .description =
        "VALUEBINS reads a swath sonar data file and generates a histogram\n"
        "\tof the bathymetry,  amplitude, or sidescan values. Alternatively,\n"
        "\tvaluebins can output a list of values which break up the\n"
        "\tdistribution into equal sized regions.\n"
        "\tThe results are dumped to stdout.",
    .usage =
        "valuebins [-Akind -Byr/mo/da/hr/mn/sc -Dmin/max -Eyr/mo/da/hr/mn/sc -Fformat -G -Ifile -Llonflip "
        "-Mnintervals -Nnbins -Ppings -Rw/e/s/n -Sspeed -V -H]",
    .optstring = "A:a:B:b:D:d:E:e:F:f:GgHhI:i:L:l:M:m:N:n:P:p:R:r:S:s:T:t:Vv",
    .stream = qzu::Stream::StdoutBelow2,
    .dbg2_column = 12,
};

// These are the numbers typed after -A. main accepts the range from the first to the last of them,
// so they have to stay consecutive.
enum Mode { kBathymetry = 0, kAmplitude = 1, kSidescan = 2 };

// Marks sidescan pixels without data: main bins only values strictly above it, so a pixel equal to
// it is left out.
constexpr double kNoSidescan = -1000000000.0;

// Inverse of the standard normal distribution function (Abramowitz and
// Stegun 26.2.23).
double normal_inverse(double p) {
  // The logarithm below has no finite value for a probability of 0, so both ends return a large
  // finite score instead.
  if (p <= 0.0) return -1000000.0;
  if (p >= 1.0) return 1000000.0;
  // The approximation comes only close to 0 here, so the middle is set exactly.
  if (p == 0.5) return 0.0;
  const auto tail = [](double q) {
    // q is the probability of the tail, between 0 and 0.5. For q = 0.025 t is about 2.716, the
    // fraction about 0.756, and the result 1.96.
    const double t = std::sqrt(-2.0 * std::log(q));
    return t - (2.515517 + 0.802853 * t + 0.010328 * t * t) /
                   (1.0 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
  };
  // The distribution is symmetric, so one tail serves both sides: 0.975 gives 1.96 and 0.025 gives
  // -1.96.
  return p > 0.5 ? tail(1.0 - p) : -tail(p);
}

// The calls have an order: set the range, then setup, then add for each value. to_normal_scores
// may follow once, and after it only gaussian_boundaries fits, because counts then holds scores
// and total no longer gives a number of values. plain_boundaries needs the counts themselves.
struct Histogram {
  double value_min = 0.0;
  double value_max = 128.0;
  int nbins = 0;
  double d = 0.0;      // bin width
  double start = 0.0;  // lower edge of bin 0
  // Doubles, because to_normal_scores puts its scores into the same array. Whole numbers stay
  // exact in them far beyond what ndata can count.
  std::vector<double> counts;
  // Counts each value passed to add, also those outside the range that fall into no bin, so it can
  // exceed total(). The same goes for data_min and data_max, which have a meaning only once ndata
  // is above 0.
  int ndata = 0;
  double data_min = 0.0;
  double data_max = 0.0;

  std::vector<double> bounds;  // interval boundaries

  void setup(int bins, int nintervals) {
    nbins = bins;
    counts.assign(static_cast<std::size_t>(nbins), 0.0);
    // One entry for each boundary to print, ends included; without -M it stays empty and main
    // prints the histogram.
    bounds.assign(static_cast<std::size_t>(std::max(nintervals, 0)), 0.0);
    // The range limits are the centres of the first and last bins, hence nbins - 1. With 0 to 128
    // and 17 bins the width is 8, bin 0 starts at -4 and the last bin ends at 132. nbins must be
    // at least 2, which main checks before the call.
    d = (value_max - value_min) / (nbins - 1);
    start = value_min - 0.5 * d;
  }

  void add(double v) {
    // The first value sets both extremes; the initial 0 would otherwise count as data.
    if (ndata == 0) data_min = data_max = v;
    data_min = std::min(data_min, v);
    data_max = std::max(data_max, v);
    ++ndata;
    // Truncation toward zero: values down to one bin below start land in
    // bin 0. Testing the quotient first keeps huge values out of the cast.
    const double q = (v - start) / d;
    // With start at -4 and a width of 8, the value 10 gives 1.75 and goes to bin 1. Values beyond
    // the last bin are dropped, and so is a NaN, which fails both comparisons.
    if (q > -1.0 && q < nbins) counts[static_cast<std::size_t>(static_cast<int>(q))] += 1.0;
  }

  double total() const {
    double n = 0.0;
    for (double c : counts) n += c;
    return n;
  }

  // Counts to standard-normal scores of the bin midpoints.
  void to_normal_scores() {
    // Must be taken before the loop, which overwrites the counts one after the other.
    const double n = total();
    double before = 0.0;
    for (double &c : counts) {
      const double count = c;
      // The probability of a midpoint is all the values in earlier bins plus half of its own, over
      // n + 1, which keeps it below 1. Counts of 1, 2 and 1 give 0.1, 0.4 and 0.7, hence scores of
      // about -1.28, -0.25 and 0.52.
      c = normal_inverse((0.5 * count + before) / (n + 1.0));
      before += count;
    }
  }

  // Places boundaries at equal steps of the normal score, using the scores that to_normal_scores
  // left in counts. bounds must not be empty, which main ensures by calling this only with -M
  // above 0.
  void gaussian_boundaries() {
    auto &b = bounds;
    const int n = static_cast<int>(b.size());
    // The outer boundaries are the extremes of the data, cut to the requested range.
    b[0] = std::max(data_min, value_min);
    b[static_cast<std::size_t>(n - 1)] = std::min(data_max, value_max);
    // j is not reset between boundaries: the targets rise and the scores never fall, so each
    // search goes on where the last one stopped.
    int j = 0;
    for (int k = 1; k < n - 1; ++k) {
      // The targets divide the scores from -2 to 2 evenly: with five boundaries the three inner
      // ones aim at -1, 0 and 1.
      const double target = 4.0 / (n - 1) * k - 2.0;
      while (j < nbins - 1 && counts[static_cast<std::size_t>(j)] < target) ++j;
      double u = 0.0;
      if (j >= 1) {
        // The place is interpolated between the scores of bins j - 1 and j. With scores of -0.25
        // and 0.75 and a target of 0.25, u is 0.5, half way through bin j.
        const double step = counts[static_cast<std::size_t>(j)] - counts[static_cast<std::size_t>(j - 1)];
        // Equal scores: the search ran out of bins; take the bin's end.
        u = step != 0.0 ? 1.0 - (counts[static_cast<std::size_t>(j)] - target) / step : 1.0;
      }
      b[static_cast<std::size_t>(k)] = start + (j + u) * d;
    }
  }

  void plain_boundaries() {
    auto &b = bounds;
    const int n = static_cast<int>(b.size());
    const double total_count = total();
    b[0] = start;
    // -1 means that no bin has been added to cumulative yet.
    int j = -1;
    double cumulative = 0.0;
    for (int l = 1; l < n; ++l) {
      // Each boundary aims at an equal share of the binned values. Counts of 2, 4 and 2 with three
      // boundaries give targets of 4 and 8. The first is reached in bin 1 with cumulative at 6, so
      // the boundary lies at start + (2 - 2/4) * d, or 1.5 widths above start.
      const double target = total_count / (n - 1) * l;
      // The limit on j guards the array's end: rounding can leave the last target slightly above
      // the full sum.
      while (target > cumulative && j < nbins - 1) {
        ++j;
        cumulative += counts[static_cast<std::size_t>(j)];
        if (cumulative == 0.0) b[0] = start + j * d;
      }
      // j is at least 0 here only because total_count is above 0, which makes the first target
      // positive and the loop run. main refuses a histogram without counts before it calls this.
      const double c = counts[static_cast<std::size_t>(j)];
      // An empty last bin (rounding of the target) ends at its upper edge.
      b[static_cast<std::size_t>(l)] = start + (j + 1 - (c != 0.0 ? (cumulative - target) / c : 0.0)) * d;
    }
  }
};

}  // namespace

int main(int argc, char **argv) {
  qzu::keep_released_memory();
  qzu::Frame frame(kProgram, argc, argv);
  qzu::Controls c;
  c.load();

  std::string read_file = "stdin";
  int mode = kSidescan;
  bool gaussian = false;
  int nbins = 0;
  bool nbins_given = false;
  int nintervals = 0;
  Histogram h;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'A':
      case 'a':
        frame.int_value(opt, mode, kBathymetry, kSidescan);
        break;
      case 'B':
      case 'b':
        frame.time_value(opt, c.btime_i);
        break;
      case 'D':
      case 'd': {
        double range[2] = {h.value_min, h.value_max};
        // Both limits are taken together or not at all, so a single number cannot pair a new
        // minimum with the old maximum.
        if (frame.doubles_value(opt, range, 2) == 2) {
          h.value_min = range[0];
          h.value_max = range[1];
        }
        break;
      }
      case 'E':
      case 'e':
        frame.time_value(opt, c.etime_i);
        break;
      case 'F':
      case 'f':
        frame.int_value(opt, c.format);
        break;
      case 'G':
      case 'g':
        gaussian = true;
        break;
      case 'I':
      case 'i':
        frame.name_value(opt, read_file);
        break;
      case 'L':
      case 'l':
        frame.int_value(opt, c.lonflip, -1, 1);
        break;
      case 'M':
      case 'm':
        frame.int_value(opt, nintervals, 0);
        break;
      case 'N':
      case 'n':
        if (frame.int_value(opt, nbins)) nbins_given = true;
        break;
      case 'P':
      case 'p':
        frame.int_value(opt, c.pings, 0);
        break;
      case 'R':
      case 'r': {
        frame.bounds_value(opt, c.bounds);
        break;
      }
      case 'S':
      case 's':
        frame.double_value(opt, c.speedmin, 0.0);
        break;
      case 'T':
      case 't':
        frame.double_value(opt, c.timegap, 0.0);
        break;
      default:
        break;
    }
  });
  // A bin count given is used as given: one that is not positive, or too
  // many to hold, is refused rather than replaced. Without -N and -M the
  // count is 16; with -M alone it follows the number of intervals.
  const long long interval_bins = std::max(50LL * nintervals, 16LL);
  // A null pointer means that the counts are acceptable. The complaint itself waits until bad
  // options, help and the trace have been dealt with.
  const char *bad_count = nullptr;
  long long bad_value = 0;
  if (nbins_given && (nbins < 2 || nbins > kMaxBins)) {
    bad_count = "bins";
    bad_value = nbins;
  } else if (nintervals > kMaxBins) {
    bad_count = "intervals";
    bad_value = nintervals;
  } else if (!nbins_given && nintervals >= 1 && interval_bins > kMaxBins) {
    // At 50 bins per interval the limit of 10000000 bins is reached at 200000 intervals when -N is
    // not given.
    bad_count = "bins (50 per interval)";
    bad_value = interval_bins;
  }
  // -M4 alone gives 200 bins. min comes before the cast, so the result fits an int even when the
  // count has already been marked as bad and is only traced.
  if (!nbins_given) nbins = nintervals < 1 ? 16 : static_cast<int>(std::min(interval_bins, kMaxBins));

  std::FILE *out = frame.out();
  if (frame.bad()) return frame.usage_error();
  const int verbose = frame.verbose();
  if (verbose == 1 || frame.help()) frame.print_version();
  if (frame.help()) {
    frame.print_help();
    return 0;
  }
  if (verbose >= 2)
    frame.print_dbg2([&](const qzu::Dbg2 &d) {
      d("verbose", verbose);
      c.trace(d);
      d("file", read_file);
      d("mode", mode);
      d("gaussian", gaussian);
      d("nbins", nbins);
      d("nintervals", nintervals);
      d("value_min", h.value_min);
      d("value_max", h.value_max);
    });

  if (bad_count != nullptr) {
    std::fprintf(stderr, "\nVALUEBINS needs a number of %s from %d to %lld, not %lld\n", bad_count,
                 bad_count == std::string_view("intervals") ? 1 : 2, kMaxBins, bad_value);
    return frame.usage_error();
  }

  // Failures are reported on standard error, away from the results.
  int error = QZ_ERROR_NONE;

  // The format is worked out from the file name only when it is 0; any other value is kept.
  if (c.format == 0 && qz_get_format(verbose, read_file.c_str(), nullptr, &c.format, &error) != QZ_SUCCESS &&
      error == QZ_ERROR_OPEN_FAIL)
    return frame.format_guess_failed(error, read_file);
  if (error != QZ_ERROR_NONE) return frame.format_guess_failed(error, read_file);
  if (auto refused = frame.refuse_overwrite({read_file})) return *refused;
  // One bin, or a range of no width, would make the bin width a division
  // by zero; a range turned round counts its values in the wrong bins.
  const double width = nbins > 1 ? (h.value_max - h.value_min) / (nbins - 1) : 0.0;
  if (nbins < 2 || !(width > 0.0) || !std::isfinite(width)) {
    if (nbins < 2)
      std::fprintf(stderr, "\nVALUEBINS needs at least 2 bins, not %d\n", nbins);
    else
      std::fprintf(stderr, "\nVALUEBINS needs a value range of some width, minimum below maximum, not %f/%f\n",
                   h.value_min, h.value_max);
    return frame.terminate(QZ_ERROR_BAD_PARAMETER);
  }
  try {
    // The two assign calls in setup are what can throw; a refused allocation ends the run with the
    // library's own message.
    h.setup(nbins, nintervals);
  } catch (const std::exception &) {  // bad_alloc or length_error
    const char *message = nullptr;
    qz_error(verbose, QZ_ERROR_NO_MEMORY, &message);
    std::fprintf(stderr, "\nSONARCORE Error allocating histogram arrays:\n%s\n", message);
    return frame.terminate(QZ_ERROR_NO_MEMORY);
  }

  // These notes go to standard error, as the results may be read by another program.
  if (verbose >= 1) {
    std::fprintf(stderr, "\nNumber of data bins: %d\n", nbins);
    std::fprintf(stderr, "Minimum value:         %f\n", h.value_min);
    std::fprintf(stderr, "Maximum value:         %f\n", h.value_max);
    std::fprintf(stderr, mode == kAmplitude    ? "Working on beam amplitude data...\n"
                         : mode == kBathymetry ? "Working on bathymetry data...\n"
                                               : "Working on sidescan data...\n");
  }

  // The files to read: the one named, or every file of a datalist.
  void *datalist = nullptr;
  // Only -1 names a datalist; another negative number is no format at all.
  if (c.format < 0 && c.format != QZF_DATALIST) return frame.read_init_failed(QZ_ERROR_BAD_FORMAT, read_file);
  const bool use_list = c.format < 0;
  if (use_list && qz_datalist_open(verbose, &datalist, read_file.c_str(), QZ_LIST_PREFER_UNSET, &error) != QZ_SUCCESS) {
    std::fprintf(stderr, "\nUnable to open data list file: %s\n", read_file.c_str());
    return frame.terminate(QZ_ERROR_OPEN_FAIL);
  }
  char path[QZ_PATH_MAXLINE] = {};
  char dpath[QZ_PATH_MAXLINE] = {};
  int format = c.format;
  double weight = 1.0;
  // Returns false for a single file, so the loop below runs once. The list has an error variable
  // of its own: reaching its end must not disturb error, which decides the closing messages and
  // the exit code.
  const auto next_file = [&]() {
    if (!use_list) return false;
    int list_error = QZ_ERROR_NONE;
    return qz_datalist_read(verbose, datalist, path, dpath, &format, &weight, &list_error) == QZ_SUCCESS;
  };
  bool more = use_list ? next_file() : true;
  if (!use_list) std::snprintf(path, sizeof path, "%s", read_file.c_str());

  int total_records = 0;
  int total_data = 0;
  int status = QZ_SUCCESS;
  while (more) {
    // May replace the format given for this file with another number, so it has to precede
    // qz_read_init.
    qz_format(verbose, &format, &error);
    void *sonar = nullptr;
    double btime_d = 0.0, etime_d = 0.0;
    int beams_bath = 0, beams_amp = 0, pixels_ss = 0;
    if (qz_read_init(verbose, path, format, c.pings, c.lonflip, c.bounds, c.btime_i, c.etime_i, c.speedmin, c.timegap,
                     &sonar, &btime_d, &etime_d, &beams_bath, &beams_amp, &pixels_ss, &error) != QZ_SUCCESS) {
      // A second variable takes the closing error, so that the reason for the failed opening is
      // still there to report. One file that cannot be opened ends the whole run, also within a
      // datalist.
      int close_error = 0;
      if (datalist != nullptr) qz_datalist_close(verbose, &datalist, &close_error);
      return frame.read_init_failed(error, path);
    }
    // Declared inside the loop, so each file has its own arrays; they are registered with the
    // sonar handle opened just above and go out of scope only after it is closed.
    qzswath::Arrays arrays;
    if (arrays.register_with(verbose, sonar, &error) != QZ_SUCCESS) {
      int close_error = 0;
      // The file was opened successfully by now, so this way out has to close it in addition to
      // the list.
      qz_close(verbose, &sonar, &close_error);
      if (datalist != nullptr) qz_datalist_close(verbose, &datalist, &close_error);
      return frame.arrays_failed(error);
    }
    if (verbose >= 1) std::fprintf(stderr, "\nprocessing file: %s %d\n", path, format);

    int records = 0;
    int ndata = 0;
    int kind = 0, pings = 0, time_i[7] = {};
    double time_d = 0.0, navlon = 0.0, navlat = 0.0, speed = 0.0, heading = 0.0, distance = 0.0;
    double altitude = 0.0, sonardepth = 0.0;
    int nbath = 0, namp = 0, nss = 0;
    char comment[QZ_COMMENT_MAXLINE] = {};
    while (error <= QZ_ERROR_NONE) {
      // The error of the previous record must not be mistaken for one of the next.
      error = QZ_ERROR_NONE;
      qz_get(verbose, sonar, &kind, &pings, time_i, &time_d, &navlon, &navlat, &speed, &heading, &distance, &altitude,
             &sonardepth, &nbath, &namp, &nss, arrays.beamflag, arrays.bath, arrays.amp, arrays.bathacrosstrack,
             arrays.bathalongtrack, arrays.ss, arrays.ssacrosstrack, arrays.ssalongtrack, comment, &error);
      // continue goes back to the loop condition: an error below QZ_ERROR_NONE skips just this
      // record, one above it ends the file. A time gap is no reason to skip, because the record
      // that follows the gap is a usable one.
      if (error != QZ_ERROR_NONE && error != QZ_ERROR_TIME_GAP) continue;
      ++records;
      // The difference in h.ndata is the number of values this record supplied, whether or not
      // they fell into a bin.
      const int before = h.ndata;
      if (mode == kBathymetry) {
        for (int i = 0; i < nbath; ++i)
          if (!qz_beam_check_flag(arrays.beamflag[i])) h.add(arrays.bath[i]);
      } else if (mode == kAmplitude) {
        // Flags exist for the bathymetry beams only.
        for (int i = 0; i < std::min(namp, nbath); ++i)
          if (!qz_beam_check_flag(arrays.beamflag[i])) h.add(arrays.amp[i]);
      } else if (mode == kSidescan) {
        for (int i = 0; i < nss; ++i)
          if (arrays.ss[i] > kNoSidescan) h.add(arrays.ss[i]);
      }
      ndata += h.ndata - before;
    }
    // Closing writes to error again, replacing the code that ended the reading loop, so the next
    // file and the closing checks start from the result of the close.
    status = qz_close(verbose, &sonar, &error);
    if (error == QZ_ERROR_NONE && verbose >= 1)
      std::fprintf(stderr, "%d records processed\n%d data processed\n", records, ndata);
    total_records += records;
    total_data += ndata;
    more = next_file();
  }
  if (datalist != nullptr) {
    int close_error = 0;
    qz_datalist_close(verbose, &datalist, &close_error);
  }
  if (error == QZ_ERROR_NONE && verbose >= 1)
    std::fprintf(stderr, "\n%d total records processed\n%d total data processed\n\n", total_records, total_data);

  // An input without a single usable record (an empty file, say) has no
  // histogram, not a histogram of nothing.
  if (total_records == 0) {
    std::fprintf(stderr, "\nVALUEBINS found no data records to bin in %s\n", read_file.c_str());
    return frame.terminate(QZ_ERROR_MISSING_DATA);
  }
  // Records were read, but their values may all have been flagged or out of range. Without a count
  // there is no distribution to divide, and plain_boundaries depends on a total above 0.
  if (nintervals > 0 && h.total() == 0.0) {
    std::fprintf(stderr, "\nVALUEBINS counted no values in the bins, so it has no intervals to compute\n");
    return frame.terminate(QZ_ERROR_MISSING_DATA);
  }
  // Must come before gaussian_boundaries, which searches the scores; without -M the scores are
  // printed in place of the counts.
  if (gaussian) h.to_normal_scores();
  if (nintervals > 0) {
    if (gaussian)
      h.gaussian_boundaries();
    else
      h.plain_boundaries();
    for (double v : h.bounds) std::fprintf(out, "%f\n", v);
  } else {
    for (int i = 0; i < h.nbins; ++i) {
      // The centre of bin i, half a width above its lower edge: for 17 bins from 0 to 128 this
      // runs 0, 8, 16 and so on to 128.
      const double centre = h.value_min + i * h.d;
      if (gaussian)
        std::fprintf(out, "%f %f\n", centre, h.counts[static_cast<std::size_t>(i)]);
      else
        std::fprintf(out, "%f %d\n", centre, static_cast<int>(h.counts[static_cast<std::size_t>(i)]));
    }
  }
  std::fprintf(out, "\n");
  // Tested before finish, so that results lost on the way out end the run with an error.
  if (!qzu::results_written(out)) return frame.terminate(QZ_ERROR_WRITE_FAIL);
  return frame.finish(status, error);
}
