// attitudelagfind: estimates the time lag of a survey's roll data by
// cross-correlating the roll series, shifted by trial lags, with roll minus
// apparent across-track slope over windows of pings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "qz_timelag.hpp"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr qzu::ProgramSpec kProgram{
    .name = "Attitudelagfind",
    .description =
        "Attitudelagfind extracts the roll time series and the apparent\n"
        "bottom slope time series from swath data, and then calculates\n"
        "the cross correlation between the roll and the slope minus roll\n"
        "for a specified set of time lags.",
    .usage =
        "attitudelagfind -Iswathdata [-Fformat -Krollsource -Nnping -Ooutputname -Snavchannel "
        "-Tnlag/lagmin/lagmax -V -H ]",
    .optstring = "VvHhC:c:F:f:I:i:K:k:O:o:N:n:S:s:T:t:",
    .memory_list = false,
    .completion_lines = false,
    .dbg2_column = 17,
};

// The defaults give 41 trial lags from -2 to 2 s, 0.1 s apart, and windows of 100 pings. A format
// of 0 means that main takes the format guessed from the name.
struct Settings {
  double rthreshold = 0.9;
  int format = 0;
  std::string swathdata = "datalist.qz-1";
  int kind = 1;
  int npings = 100;
  std::string output;
  int navchannel = 1;
  int nlag = 41;
  double lagstart = -2.0;
  double lagend = 2.0;
};

// A time series kept strictly increasing in time.
struct Series {
  // The two vectors run in parallel: sample i is time[i] with value[i], so they must grow
  // together, as add() does.
  std::vector<double> time, value;
  void add(double t, double v) {
    // A sample no later than the last one kept is dropped, so the first of two equal times wins:
    // times 1, 3, 2, 4 leave 1, 3, 4. This keeps at() from dividing by a zero time difference.
    if (!time.empty() && t <= time.back()) return;
    time.push_back(t);
    value.push_back(v);
  }
  // Linear between the samples that bracket t; the end values beyond them.
  double at(double t) const {
    // The series must not be empty, since front() and back() are read unchecked. The correlation
    // loop asks for values only after it has counted a roll sample in the window.
    if (t <= time.front()) return value.front();
    if (t >= time.back()) return value.back();
    // upper_bound gives the first sample later than t. The two returns above leave t strictly
    // inside the series, so hi is at least 1 and below the size, and lo is valid too. With times
    // 10 and 12, values 1 and 3 and t = 11, hi is 1 and the result 1 + 2 * 1 / 2 = 2.
    const auto hi = static_cast<std::size_t>(std::upper_bound(time.begin(), time.end(), t) - time.begin());
    const std::size_t lo = hi - 1;
    return value[lo] + (value[hi] - value[lo]) * (t - time[lo]) / (time[hi] - time[lo]);
  }
};

// Joins the arguments with blanks for messages. Nothing is quoted, so the text is not fit to be
// run as a command; the programs are started from the vector itself.
std::string shown(const std::vector<std::string> &argv) {
  std::string s;
  for (const auto &a : argv) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Reads a listing program's lines of `columns` numbers until one does not
// convert. Returns the program's exit status (-1 when it did not end
// normally), or nothing when it cannot be started.
std::optional<int> read_listing(const std::vector<std::string> &argv, int columns,
                                std::vector<std::vector<double>> &rows) {
  std::fprintf(stderr, "\nRunning %s...\n", shown(argv).c_str());
  qz::sys::Pipeline pipe;
  if (!pipe.start({argv})) return std::nullopt;
  char line[1024];
  bool listing = true;
  while (std::fgets(line, sizeof line, pipe.output()) != nullptr) {
    // Three slots are the limit for `columns`. The scan always tries for three numbers, and a line
    // passes if at least `columns` of them convert; for two columns a third number is ignored.
    double v[3] = {};
    // Once a line fails, `listing` stays false, and later lines are dropped even if they hold
    // numbers. A closing message therefore ends the data and cannot add a false row.
    if (listing && std::sscanf(line, "%lf %lf %lf", &v[0], &v[1], &v[2]) >= columns)
      rows.emplace_back(v, v + columns);
    else
      listing = false;  // the rest is read, so that the program ends by itself
  }
  // The status is asked for after the output has been read to its end. A caller has to look at it
  // before it uses the rows, since a program may fail after listing some of them.
  return pipe.close();
}

// A listing program that failed (it could not read the data, say) has told
// why; its empty listing must not pass for data without a time lag.
int listing_failed(const qzu::Frame &frame, const std::vector<std::string> &argv, int status) {
  std::fprintf(stderr, "\n%s failed (status %d): no time lags computed\n", argv[0].c_str(), status);
  // A status of 3 is passed on as 3. The -1 of a program that did not end normally is no usable
  // exit status, so a fixed error code takes its place.
  return frame.terminate(status > 0 ? status : QZ_ERROR_BAD_PARAMETER);
}

// The plot-script generators: their status is not looked at.
void run_plot(const std::vector<std::string> &argv) {
  std::fprintf(stderr, "Running: %s...\n", shown(argv).c_str());
  // Flushed first, so that this line stands ahead of whatever the script itself prints.
  std::fflush(stderr);
  qz::sys::run_program(argv);
}

// %g drops trailing zeros, so a step of 0.1 becomes "0.1" where std::to_string would give
// "0.100000".
std::string number_g(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::vector<std::string> histogram_plot(const std::string &hist, double step, const std::string &name) {
  // The lag step goes along with the file, so the plot follows the spacing chosen with -T. Colons
  // separate the title and the axis labels in the -L text.
  return {"barscript", "-I" + hist, "-C" + number_g(step),
          "-LFrequency Histogram of " + name + ":Time Lag (sec):Frequency:"};
}

// The run's output files; a failure to open one ends the run, and a run
// that fails leaves the files of an earlier run as they were.
struct RunFiles {
  // These pointers are borrowed from the OutputFile objects below, which own the streams. xcorr
  // stays null unless the input is a datalist, and the writing loop tests for that.
  std::FILE *xcorr = nullptr, *est = nullptr, *hist = nullptr, *model = nullptr;
  qzu::OutputFile xcorr_file, est_file, hist_file, model_file;
  std::string xcorr_name, est_name, hist_name, model_name;
  // Commits every file opened; false (with the name) on the first that fails.
  bool close(std::string &failed) {
    // The order is fixed, so when one commit fails the files ahead of it in the list have been
    // committed already, and those after it have not.
    for (qzu::OutputFile *f : {&xcorr_file, &est_file, &hist_file, &model_file}) {
      if (!f->is_open()) continue;
      // The name is copied before the commit, so the message does not depend on what the file
      // object holds after a failure.
      const std::string name = f->path();
      if (!f->commit()) {
        failed = name;
        return false;
      }
    }
    return true;
  }
};

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  Settings s;
  bool output_set = false;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'C':
      case 'c':
        frame.double_value(opt, s.rthreshold);
        break;
      case 'F':
      case 'f':
        frame.int_value(opt, s.format);
        break;
      case 'I':
      case 'i':
        frame.name_value(opt, s.swathdata);
        break;
      case 'K':
      case 'k':
        frame.int_value(opt, s.kind);
        break;
      case 'N':
      case 'n':
        frame.int_value(opt, s.npings);
        break;
      case 'O':
      case 'o':
        // Once a name has been accepted the flag stays set, even if a later -O is refused;
        // otherwise main would replace the accepted name with the root of the input.
        output_set = frame.name_value(opt, s.output) || output_set;
        break;
      case 'S':
      case 's':
        frame.int_value(opt, s.navchannel);
        // Kind 0 makes main ask tracktable for a navigation channel with -N instead of a kind with
        // -K. The options act in the order given, so a -K after -S brings a kind back.
        if (s.navchannel > 0) s.kind = 0;
        break;
      case 'T':
      case 't': {
        // Starts from the current settings, so fields left out keep their values and the test
        // below sees the complete combination. With the defaults, -T21 is checked as 21/-2/2 and
        // gives a step of 0.2 s.
        double v[3] = {static_cast<double>(s.nlag), s.lagstart, s.lagend};
        const std::size_t n = frame.doubles_value(opt, v, 1);
        // Lags that do not rise, or whose span overflows, leave no step
        // between them: every trial lag would be the same, or not a number.
        if (n > 0 &&
            (v[0] != std::trunc(v[0]) || std::fabs(v[0]) > 1e6 || !(v[1] < v[2]) || !std::isfinite(v[2] - v[1]))) {
          frame.reject(opt, "a whole number of lags, then the first and last lag, the first below the last");
          break;
        }
        // The conversion is exact, because the test above lets through only whole numbers up to a
        // million in size. Counts below 2 still pass here; main refuses them after the scan.
        if (n > 0) s.nlag = static_cast<int>(v[0]);
        if (n > 1) s.lagstart = v[1];
        if (n > 2) s.lagend = v[2];
        break;
      }
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        d("format", s.format);
        d("rthreshold", s.rthreshold);
        d("swathdata", s.swathdata);
        d("npings", s.npings);
        d("nlag", s.nlag);
        d("lagstart", s.lagstart);
        d("lagend", s.lagend);
        d("navchannel", s.navchannel);
        d("kind", s.kind);
      }))
    return *code;
  const int verbose = frame.verbose();

  // One lag gives a step of 0/0, and windows of no ping a division by zero.
  if (s.nlag < 2 || s.npings < 1) {
    std::fprintf(stderr, "\nAttitudelagfind needs at least 2 time lags and 1 ping per estimate, not %d and %d\n",
                 s.nlag, s.npings);
    return frame.terminate(QZ_ERROR_BAD_PARAMETER);
  }

  int error = QZ_ERROR_NONE;
  // Format and root name are worked out in one call, but each is used only where the user gave no
  // value: the format when it is 0, the root when no -O name was accepted.
  char fileroot[QZ_PATH_MAXLINE] = {};
  int guessed = 0;
  qz_get_format(verbose, s.swathdata.c_str(), fileroot, &guessed, &error);
  if (s.format == 0) s.format = guessed;
  if (!output_set) s.output = fileroot;
  // The datalist is the one negative format let through, so from here on a negative format means a
  // datalist.
  if (s.format < 0 && s.format != QZF_DATALIST) return frame.read_init_failed(QZ_ERROR_BAD_FORMAT, s.swathdata);
  const bool datalist = s.format < 0;
  // Dividing by nlag - 1 makes both ends trial lags: 4 s over 40 gaps is 0.1 s, with lag 0 at
  // index 20. The check for at least two lags has to come first.
  const double step = (s.lagend - s.lagstart) / (s.nlag - 1);
  std::vector<double> lags(static_cast<std::size_t>(s.nlag)), corr(lags.size());
  for (int j = 0; j < s.nlag; ++j) lags[static_cast<std::size_t>(j)] = s.lagstart + j * step;
  // lags, corr and hist share one index. corr is overwritten for each window that has roll data,
  // hist is set back to zero for each input file.
  std::vector<int> hist(lags.size());

  if (verbose >= 1) {
    std::fprintf(stderr, "Program %s parameters:\n", kProgram.name);
    std::fprintf(stderr, "  Input:                           %s\n", s.swathdata.c_str());
    std::fprintf(stderr, "  Format:                          %d\n", s.format);
    std::fprintf(stderr, "  Number of pings per estimate:    %d\n", s.npings);
    std::fprintf(stderr, "  Number of time lag calculations: %d\n", s.nlag);
    std::fprintf(stderr, "  Start time lag reported:         %f\n", s.lagstart);
    std::fprintf(stderr, "  End time lag reported:           %f\n", s.lagend);
    std::fprintf(stderr, "  Time lag step:                   %f\n", step);
  }

  std::vector<std::string> track = {"tracktable", "-I" + s.swathdata, "-F" + std::to_string(s.format)};
  track.push_back(s.kind >= 1 ? "-K" + std::to_string(s.kind) : "-N" + std::to_string(s.navchannel));
  track.push_back("-OMR");
  std::vector<std::vector<double>> rows;
  // The roll is listed once for the whole input, ahead of the walk over its files, so a window
  // near the start or end of one file can still use roll samples from its neighbours.
  const auto track_status = read_listing(track, 2, rows);
  if (!track_status) {
    std::fprintf(stderr, "\nUnable to run %s\n", track[0].c_str());
    return frame.terminate(QZ_ERROR_OPEN_FAIL);
  }
  if (*track_status != 0) return listing_failed(frame, track, *track_status);
  Series roll;
  for (const auto &r : rows) roll.add(r[0], r[1]);
  std::fprintf(stderr, "%d roll data read from %s\n", static_cast<int>(roll.time.size()), s.swathdata.c_str());
  // In time order (unless a time is no number) the roll samples of a window
  // are found by bisection, not by a pass over all of them for each window.
  bool roll_ordered = true;
  for (std::size_t k = 0; k < roll.time.size() && roll_ordered; ++k)
    roll_ordered = std::isfinite(roll.time[k]) && (k == 0 || roll.time[k] > roll.time[k - 1]);

  RunFiles run;
  // All four names are registered before refuse_overwrite() is asked, and that comes before the
  // first open. The cross correlation name is registered even when that file will not be opened.
  for (const char *suffix : {"_xcorr.txt", "_timelagest.txt", "_timelaghist.txt", "_timelagmodel.txt"})
    frame.add_output(s.output + suffix);
  if (auto refused = frame.refuse_overwrite({s.swathdata})) return *refused;
  // Sets the name first, so that the message can show it, and leaves f null when the open fails.
  // The suffixes must match those registered above.
  const auto open_or_fail = [&](qzu::OutputFile &file, std::FILE *&f, std::string &name, const std::string &suffix,
                                const char *what) {
    name = s.output + suffix;
    f = file.open(name) ? file.get() : nullptr;
    if (f == nullptr) std::fprintf(stderr, "\nUnable to open %s output: %s\n", what, name.c_str());
    return f != nullptr;
  };
  // The chain stops at the first file that does not open, so one message is printed. For a single
  // swath file the cross correlation file is skipped, and its name stays empty.
  if ((datalist && !open_or_fail(run.xcorr_file, run.xcorr, run.xcorr_name, "_xcorr.txt", "cross correlation")) ||
      !open_or_fail(run.est_file, run.est, run.est_name, "_timelagest.txt", "estimate") ||
      !open_or_fail(run.hist_file, run.hist, run.hist_name, "_timelaghist.txt", "histogram") ||
      !open_or_fail(run.model_file, run.model, run.model_name, "_timelagmodel.txt", "time lag model"))
    return frame.terminate(QZ_ERROR_OPEN_FAIL);

  int nmodel = 0;
  int nestimate_last = 0;
  int total_slope = 0;
  // Returning a value from the lambda ends the walk, and main returns that value as the exit
  // status; nullopt goes on to the next file.
  const auto stop = frame.walk_input(s.swathdata, s.format, 0, [&](const qzu::InputFile &in) -> std::optional<int> {
    const std::vector<std::string> table = {"swathtable", "-I" + in.path, "-F" + std::to_string(in.format), "-OMAR"};
    // read_listing() appends, so without this the roll rows or those of the file before would be
    // taken for slope data.
    rows.clear();
    const auto table_status = read_listing(table, 3, rows);
    if (!table_status) {
      std::fprintf(stderr, "\nUnable to run %s\n", table[0].c_str());
      return frame.terminate(QZ_ERROR_OPEN_FAIL);
    }
    if (*table_status != 0) return listing_failed(frame, table, *table_status);
    Series slope;  // time and roll minus apparent slope
    // The columns are time, slope and roll, so the stored value is roll minus slope: a roll of 1.5
    // and a slope of 0.5 give 1.0.
    for (const auto &r : rows) slope.add(r[0], r[2] - r[1]);
    const int nslope = static_cast<int>(slope.time.size());
    total_slope += nslope;
    std::fprintf(stderr, "%d slope data read from %s\n", nslope, in.path.c_str());
    double mean_time = 0.0;
    // The mean runs over all slope samples of the file, including those left over after the last
    // full window. It is the time written for the file's model point.
    for (double t : slope.time) mean_time += t;
    if (nslope > 0) mean_time /= nslope;

    const std::string hist_name = in.path + "_timelaghist.txt";
    const std::string xcorr_name = in.path + "_xcorr.txt";
    qzu::OutputFile hist_file, xcorr_file;
    if (!hist_file.open(hist_name)) {
      std::fprintf(stderr, "\nUnable to open histogram output: %s\n", hist_name.c_str());
      return frame.terminate(QZ_ERROR_OPEN_FAIL);
    }
    if (!xcorr_file.open(xcorr_name)) {
      std::fprintf(stderr, "\nUnable to open cross correlation output: %s\n", xcorr_name.c_str());
      return frame.terminate(QZ_ERROR_OPEN_FAIL);
    }
    std::FILE *fhist = hist_file.get();
    std::FILE *fxcorr = xcorr_file.get();
    std::fill(hist.begin(), hist.end(), 0);
    // Restarted for each file, so after the walk it holds the count of the last file walked.
    nestimate_last = 0;

    // Windows follow one another without overlap, and a short rest is left out: 250 samples with
    // 100 pings per window make 2 windows, and the last 50 are not used. A file with fewer than
    // npings samples has none, and its two output files are committed empty.
    const int nwindows = nslope / s.npings;
    for (int w = 0; w < nwindows; ++w) {
      const int first = w * s.npings;
      const int last = first + s.npings - 1;
      double mean_d = 0.0;
      for (int p = first; p <= last; ++p) mean_d += slope.value[static_cast<std::size_t>(p)];
      mean_d /= s.npings;
      // The span is widened by the lag range, so it covers each time at which the roll is looked
      // up below. Pings from 100 to 110 s with lags of -2 to 2 s use roll from 98 to 112 s.
      const double span0 = slope.time[static_cast<std::size_t>(first)] + s.lagstart;
      const double span1 = slope.time[static_cast<std::size_t>(last)] + s.lagend;
      double mean_r = 0.0;
      int nr = 0;
      std::size_t from = 0, to = roll.time.size();
      if (roll_ordered) {
        from =
            static_cast<std::size_t>(std::lower_bound(roll.time.begin(), roll.time.end(), span0) - roll.time.begin());
        to = static_cast<std::size_t>(std::upper_bound(roll.time.begin(), roll.time.end(), span1) - roll.time.begin());
      }
      for (std::size_t k = from; k < to; ++k) {
        // The test matters when the roll is not in order, as from and to then cover the whole
        // series. After a bisection it holds for every sample in the range.
        if (roll.time[k] >= span0 && roll.time[k] <= span1) {
          mean_r += roll.value[k];
          ++nr;
        }
      }
      qztimelag::Peak peak;
      // Without a roll sample in the span there is no mean, and the series may even be empty. Such
      // a window writes no correlation and no estimate, and the verbose line shows the peak as it
      // was constructed.
      if (nr > 0) {
        mean_r /= nr;
        for (std::size_t j = 0; j < lags.size(); ++j) {
          double szz = 0.0, syz = 0.0, syy = 0.0;
          for (int p = first; p <= last; ++p) {
            // Positive lags look up the roll later than the ping. The mean subtracted is that of
            // the widened span and is the same for every lag, not the mean of the shifted values
            // themselves.
            const double y = roll.at(slope.time[static_cast<std::size_t>(p)] + lags[j]) - mean_r;
            const double z = slope.value[static_cast<std::size_t>(p)] - mean_d;
            szz += z * z;
            syz += y * z;
            syy += y * y;
          }
          // The normalised correlation lies between -1 and 1, rounding aside. For y = 1, -1 and z
          // = 2, -2 the sums are syz = 4, szz = 8 and syy = 2, which gives 4 / (sqrt(8) * sqrt(2))
          // = 1. A flat series gives 0 instead of 0/0.
          corr[j] = szz > 0.0 && syy > 0.0 ? syz / (std::sqrt(szz) * std::sqrt(syy)) : 0.0;
        }
        // The curve goes to the file's own listing and, for a datalist, to the one for the whole
        // run as well. The ">" line parts it from the curve of the previous window.
        for (std::FILE *f : {fxcorr, datalist ? run.xcorr : nullptr}) {
          if (f == nullptr) continue;
          std::fprintf(f, ">\n");
          for (std::size_t j = 0; j < lags.size(); ++j) std::fprintf(f, "%5.3f %5.3f \n", lags[j], corr[j]);
        }
        peak = qztimelag::find_peak(lags, corr, s.lagstart, s.lagend);
        // The index is tested before it is used on hist. A peak exactly at the threshold does not
        // count.
        if (peak.index >= 0 && peak.corr > s.rthreshold) {
          ++hist[static_cast<std::size_t>(peak.index)];
          ++nestimate_last;
          // The estimate is dated by the middle ping, rounded down: pings 100 to 199 use ping 149.
          std::fprintf(run.est, "%10.3f %6.3f\n", slope.time[static_cast<std::size_t>((first + last) / 2)], peak.lag);
          std::fprintf(fhist, "%6.3f\n", peak.lag);
          std::fprintf(run.hist, "%6.3f\n", peak.lag);
        }
      }
      if (verbose >= 1)
        std::fprintf(stderr, "cross correlation pings %5d - %5d: max: %6.3f %5.3f  peak: %6.3f %5.3f\n", first, last,
                     peak.max_lag, peak.max_corr, peak.lag, peak.corr);
    }
    // Both files must be committed before the plot scripts run, since the scripts are given their
    // names and read them from disk.
    if (!xcorr_file.commit()) return frame.write_failed(xcorr_name);
    if (!hist_file.commit()) return frame.write_failed(hist_name);
    run_plot({"scatterscript", "-I" + xcorr_name, "-N"});
    run_plot(histogram_plot(hist_name, step, in.path));

    const qztimelag::Mode mode = qztimelag::histogram_mode(hist, nslope);
    // When no window gave an estimate kmax is 0, mode.index is not used, and the lag shown is 0.
    const double lag = mode.kmax > 0 ? lags[static_cast<std::size_t>(mode.index)] : 0.0;
    if (mode.accepted) {
      // Each accepted file adds one line to the model: its mean time and its most frequent lag. A
      // rejected file is reported on stderr but leaves no line.
      std::fprintf(run.model, "%f %f\n", mean_time, lag);
      ++nmodel;
      std::fprintf(stderr, "Time lag model point: %f %f | nslope:%d peakksum:%d peakkmax:%d\n", mean_time, lag, nslope,
                   mode.ksum, mode.kmax);
    } else {
      std::fprintf(stderr, "Time lag model point: %f %f | nslope:%d peakksum:%d peakkmax:%d | REJECTED\n", mean_time,
                   lag, nslope, mode.ksum, mode.kmax);
    }
    return std::nullopt;
  });
  // Leaving here skips run.close(), so the files for the whole run are not committed. Listings of
  // input files already finished have been committed and stay.
  if (stop) return *stop;
  std::string failed;
  // As with the files of each input, the commit has to come before the plot scripts that read
  // them.
  if (!run.close(failed)) return frame.write_failed(failed);

  if (datalist)
    run_plot({"scatterscript", "-I" + run.xcorr_name, "-N",
              "-LRoll Correlation With Acrosstrack Slope:Time Lag (sec):Correlation:"});
  run_plot(histogram_plot(run.hist_name, step, s.swathdata));
  // Drawn when the model has at least two points, or when the last file alone gave at least two
  // estimates.
  if (nmodel > 1 || nestimate_last > 1)
    run_plot({"scatterscript", "-I" + run.model_name, "-ISc0.05:" + run.est_name, "-I" + run.model_name,
              "-ISc0.1:" + run.model_name, "-LTime lag model of " + s.swathdata + ":Time (sec):Time Lag (sec):"});

  if (verbose >= 4) {
    int list_error = 0;
    qz_memory_list(verbose, &list_error);
  }
  if (verbose >= 1) {
    std::fprintf(stderr, "\n%d input roll records\n", static_cast<int>(roll.time.size()));
    std::fprintf(stderr, "%d input slope\n", total_slope);
  }
  return QZ_ERROR_NONE;
}
