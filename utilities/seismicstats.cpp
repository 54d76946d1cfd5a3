// seismicstats: a summary of a whole SEG-Y file: binary header values, trace
// count, ranges of the trace header numbers and depths, start and end of
// the data and the navigation limits.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qz_segytrace.hpp"
#include "qz_utilframe.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"

namespace {

// Makes one pass over a SEG-Y file and keeps running ranges instead of the traces, so the summary
// does not grow with their number. take turns a trace header into plain TraceValues, Summary::add
// folds them in, and Summary::print writes the report once the pass has ended. The values travel
// in arrays whose order has to agree between take and the row labels in print. The report goes to
// stdout, to stderr at higher verbosity, or with -O to a file beside the input, which is opened
// before the pass and committed after it.
constexpr qzu::ProgramSpec kProgram{
    .name = "Seismicstats",
    .description = "Seismicstats lists table data from a segy data file.",
    .usage = "Seismicstats -Ifile [-Llonflip -O -H -V]",
    .optstring = "I:i:L:l:OoVvWwHh",
    .dbg2_column = 16,
};

// first has to come before update: both ends start at zero, so updating a fresh range with 5 and 9
// would give 0 to 9.
template <typename T>
struct Range {
  T min{};
  T max{};
  void first(T v) { min = max = v; }
  void update(T v) {
    min = std::min(min, v);
    max = std::max(max, v);
  }
};

// What one trace contributes to the summary.
struct TraceValues {
  std::array<int, 4> numbers{};   // shot_num, shot_tr, rp_num, rp_tr
  std::array<double, 7> reals{};  // delay, range, grp_elev, src_elev, src_depth, grp_wbd, src_wbd
  qzsegy::TraceInfo info;         // time and position
};

// The elevation factor is applied and the delay turned from milliseconds into seconds here, trace
// by trace, so that the ranges compare values in the units they are printed in.
TraceValues take(const qz_segytraceheader &h, int lonflip) {
  TraceValues t;
  t.info = qzsegy::derive(h, lonflip);
  t.numbers = {h.shot_num, h.shot_tr, h.rp_num, h.rp_tr};
  // Elevations keep their sign as stored.
  const double s = t.info.elev_factor;
  t.reals = {0.001 * h.delay_mils, double(h.range), s * h.grp_elev, s * h.src_elev,
             s * h.src_depth,      s * h.grp_wbd,   s * h.src_wbd};
  return t;
}

// Codes without a case here, 4 and 7 among them, are reported as Unknown.
const char *data_format_line(int format) {
  switch (format) {
    case 1:
      return "  Data Format:                IBM 32 bit floating point\n";
    case 2:
      return "  Data Format:                32 bit integer\n";
    case 3:
      return "  Data Format:                16 bit integer\n";
    case 5:
      return "  Data Format:                IEEE 32 bit floating point\n";
    case 6:
      return "  Data Format:                IEEE 32 bit integer\n";
    case 8:
      return "  Data Format:                8 bit integer\n";
    case 11:
      return "  Data Format:                Little-endian IEEE 32 bit floating point\n";
    default:
      return "  Data Format:                Unknown\n";
  }
}

// Call add for the traces in file order and print afterwards. start and end are the first and last
// traces added, not the earliest and latest times.
struct Summary {
  int ntraces = 0;
  std::array<Range<int>, 4> numbers{};
  std::array<Range<double>, 7> reals{};
  TraceValues start;
  TraceValues end;
  Range<double> lon;
  Range<double> lat;

  void add(const TraceValues &t) {
    if (ntraces == 0) {
      for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i].first(t.numbers[i]);
      for (std::size_t i = 0; i < reals.size(); ++i) reals[i].first(t.reals[i]);
      start = end = t;
      lon.first(t.info.lon);
      lat.first(t.info.lat);
    } else {
      for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i].update(t.numbers[i]);
      for (std::size_t i = 0; i < reals.size(); ++i) reals[i].update(t.reals[i]);
      // Traces without navigation do not move the limits.
      if (t.info.lon != 0.0 && t.info.lat != 0.0) {
        lon.update(t.info.lon);
        lat.update(t.info.lat);
      }
      // Replaced on each further trace, since which one is last is not known until the reads stop.
      end = t;
    }
    // Raised last, since the test for the first trace above depends on the old count.
    ++ntraces;
  }

  void print(std::FILE *out, const std::string &file, const qz_segyfileheader &fh) const {
    std::fprintf(out, "\nSEGY Data File:      %s\n", file.c_str());
    std::fprintf(out, "\nFile Header Info:\n");
    std::fprintf(out, "  Channels:                   %8d\n", fh.channels);
    std::fprintf(out, "  Auxiliary Channels:         %8d\n", fh.aux_channels);
    std::fprintf(out, "  Sample Interval (usec):     %8d\n", fh.sample_interval);
    std::fprintf(out, "  Number of Samples in Trace: %8d\n", fh.number_samples);
    // The sample count is made a double first, so the product cannot overflow an int: 2000 samples
    // of 250 microseconds print as 0.500000.
    std::fprintf(out, "  Trace length (sec):         %8f\n", double(fh.number_samples) * fh.sample_interval * 0.000001);
    std::fputs(data_format_line(fh.format), out);
    std::fprintf(out, "  CDP Fold:                   %8d\n", fh.cdp_fold);
    std::fprintf(out, "\nData Totals:\n");
    std::fprintf(out, "  Number of Traces:           %8d\n", ntraces);
    std::fprintf(out, "  Min Max Delta:\n");
    // These are whole numbers and both ends count, hence the 1 added to the span below: shots 100
    // to 149 give 50.
    constexpr const char *kNumberRows[] = {
        "    Shot number:              %8d %8d %8lld\n", "    Shot trace:               %8d %8d %8lld\n",
        "    RP number:                %8d %8d %8lld\n", "    RP trace:                 %8d %8d %8lld\n"};
    // The span of two ints can pass an int's range (a damaged header).
    for (std::size_t i = 0; i < numbers.size(); ++i)
      std::fprintf(out, kNumberRows[i], numbers[i].min, numbers[i].max,
                   static_cast<long long>(numbers[i].max) - numbers[i].min + 1);
    // Measured values get no such 1: a range from 1.5 to 4 gives 2.5. The loop below picks a row
    // by the index into reals, so a new value needs a row at the same place.
    constexpr const char *kRealRows[] = {
        "    Delay (sec):              %8f %8f %8f\n", "    Range (m):                %8f %8f %8f\n",
        "    Receiver Elevation (m):   %8f %8f %8f\n", "    Source Elevation (m):     %8f %8f %8f\n",
        "    Source Depth (m):         %8f %8f %8f\n", "    Receiver Water Depth (m): %8f %8f %8f\n",
        "    Source Water Depth (m):   %8f %8f %8f\n"};
    for (std::size_t i = 0; i < reals.size(); ++i)
      std::fprintf(out, kRealRows[i], reals[i].min, reals[i].max, reals[i].max - reals[i].min);
    // Month, day, year, time of day and day of year.
    const auto when = [out](const char *fmt, const qzsegy::TraceInfo &t) {
      // A format passed in must take eight ints in this order. Microseconds are padded to six
      // digits, so 1500 prints as 001500 after the point.
      std::fprintf(out, fmt, t.time_i[1], t.time_i[2], t.time_i[0], t.time_i[3], t.time_i[4], t.time_i[5], t.time_i[6],
                   t.time_j[1]);
    };
    std::fprintf(out, "\nNavigation Totals:\n");
    std::fprintf(out, "\n  Start of Data:\n");
    when("    Start Time:  %2.2d %2.2d %4.4d %2.2d:%2.2d:%2.2d.%6.6d  JD%d\n", start.info);
    std::fprintf(out, "    Start Position: Lon: %14.9f     Lat: %14.9f\n", start.info.lon, start.info.lat);
    std::fprintf(out, "\n  End of Data:\n");
    when("    End Time:    %2.2d %2.2d %4.4d %2.2d:%2.2d:%2.2d.%6.6d  JD%d\n", end.info);
    std::fprintf(out, "    End Position:   Lon: %14.9f     Lat: %14.9f \n", end.info.lon, end.info.lat);
    std::fprintf(out, "\nLimits:\n");
    std::fprintf(out, "  Minimum Longitude:   %14.9f   Maximum Longitude:   %14.9f\n", lon.min, lon.max);
    std::fprintf(out, "  Minimum Latitude:    %14.9f   Maximum Latitude:    %14.9f\n", lat.min, lat.max);
  }
};

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  qzu::Controls controls;
  // Loaded before the scan so that -L can replace the lonflip set here.
  controls.load();

  std::string file;
  bool to_sinf = false;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'I':
      case 'i':
        frame.name_value(opt, file);
        break;
      case 'L':
      case 'l':
        frame.int_value(opt, controls.lonflip, -1, 1);
        break;
      case 'O':
      case 'o':
        to_sinf = true;
        break;
      default:
        break;  // -W is accepted and ignored
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        d("lonflip", controls.lonflip);
        d.array<double>("bounds", controls.bounds);
        d.array<int>("btime_i", controls.btime_i);
        d.array<int>("etime_i", controls.etime_i);
        d("speedmin", controls.speedmin);
        d("timegap", controls.timegap);
        d("read_file", file);
      }))
    return *code;

  const int verbose = frame.verbose();
  if (file.empty()) {
    std::fprintf(stderr, "\nNo SEG-Y file given: name it with -I\n");
    return frame.usage_error();
  }
  int error = QZ_ERROR_NONE;
  void *segy = nullptr;
  qz_segyfileheader file_header{};
  char text_header[QZ_SEGY_ASCIIHEADER_LENGTH];
  if (!qzsegy::open_for_reading(verbose, file.c_str(), &segy, text_header, &file_header, &error))
    return frame.terminate(error);

  // At verbose 2 and up the report joins the debug output on stderr; -O overrides either choice
  // below.
  std::FILE *out = verbose < 2 ? stdout : stderr;
  qzu::OutputFile sinf;
  const std::string sinf_name = file + ".sinf";
  if (to_sinf) {
    // Opening the summary file before the pass means an unusable name is reported without reading
    // the traces first. The SEG-Y file is already open by now and has to be closed and freed on
    // this way out.
    if (!sinf.open(sinf_name)) {
      std::fprintf(stderr, "\nUnable to open the summary file <%s> for writing\n", sinf_name.c_str());
      int close_error = 0;
      qz_segy_close(verbose, &segy, &close_error);
      qz_freed(verbose, __FILE__, __LINE__, &segy, &close_error);
      return frame.terminate(QZ_ERROR_OPEN_FAIL);
    }
    out = sinf.get();
  }

  Summary summary;
  qz_segytraceheader header{};
  float *samples = nullptr;
  // A read that does not succeed adds nothing, and the loop goes on until error rises above
  // QZ_ERROR_NONE. header is filled again by the next read, so take has to pull its values out
  // before then.
  while (error <= QZ_ERROR_NONE)
    if (qz_segy_read_trace(verbose, segy, &header, &samples, &error) == QZ_SUCCESS)
      summary.add(take(header, controls.lonflip));

  // The close clears the error: a read that failed (memory run out) would
  // end as a file that ended.
  const int read_error = error;
  const int status = qz_segy_close(verbose, &segy, &error);
  // A variable of its own keeps the error from the close intact for finish.
  int free_error = 0;
  qz_freed(verbose, __FILE__, __LINE__, &segy, &free_error);
  // Leaving here means no partial totals are printed, and a summary file already opened is not
  // committed.
  if (qzsegy::read_failed(read_error)) return frame.terminate(read_error);
  summary.print(out, file, file_header);
  // The print calls are not checked one by one, so ferror catches a write that failed during the
  // report, and the flush one that fails on what was still buffered.
  if (to_sinf ? !sinf.commit() : (std::fflush(out) != 0 || std::ferror(out))) {
    std::fprintf(stderr, "\nUnable to write the summary%s%s\n", to_sinf ? " to " : "",
                 to_sinf ? sinf_name.c_str() : "");
    return frame.terminate(QZ_ERROR_WRITE_FAIL);
  }
  return frame.finish(status, error);
}
