// seismicdump: one line per SEG-Y trace (or per n-th trace) with the trace
// header values chosen by a list of one-letter codes, as text or as raw
// doubles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "qz_segytrace.hpp"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"

namespace {

// Reads a SEG-Y file trace by trace and turns the headers of the selected traces into output
// fields, driven by a string of codes. main parses the options, opens the file and loops over the
// reads; print_line walks the codes and sends its fields through a Printer, which holds the choice
// between text and doubles. Two kinds of state outlive a line: the Printer's pending flags and the
// first times kept in Listing. main also tracks the time of the preceding trace, so time
// differences do not depend on decimation.
constexpr qzu::ProgramSpec kProgram{
    .name = "Seismicdump",
    .description = "Seismicdump lists table data from a segy data file.",
    .usage = "Seismicdump -Ifile [-A -Ddecimate -Gdelimiter -Llonflip -Olist -H -V]",
    .optstring = "AaD:d:G:g:I:i:L:l:O:o:VvWwZ:z:Hh",
    .dbg2_column = 16,
};

constexpr std::size_t kMaxList = 25;

// Writes values as text or as host-order doubles, and keeps the pending
// invert and sign flags of the "/" and "-" codes, which last until a value
// goes through print_value.
class Printer {
 public:
  Printer(bool ascii, int verbose) : ascii_(ascii), verbose_(verbose) {}

  void raw(double value) const { std::fwrite(&value, sizeof value, 1, stdout); }

  // The format reaches printf as a variable, so the argument types have to be matched to the
  // conversions by hand: a long needs %ld.
  template <typename... Args>
  void text(const char *format, Args... args) const {
    std::printf(format, args...);
  }

  // An integer field: "%6d" as text, one double in binary.
  void integer(int value) const {
    // Integer fields leave the pending flags alone: in the list /NX the N prints as it is and X
    // gets inverted.
    if (ascii_) {
      char field[16];
      std::fwrite(field, 1, static_cast<std::size_t>(qz::text::format<"%6d">(field, sizeof field, value)), stdout);
    } else {
      raw(value);
    }
  }

  // The flags are used up here, inversion first and then the sign: 4 after both / and - prints as
  // -0.25. The debug listing comes before that and so shows the value and flags as they came in.
  void print_value(double value, int width, int precision) {
    if (verbose_ >= 2) {
      std::fprintf(stderr, "\ndbg2  Swathtable function <%s> called\n", "printsimplevalue");
      std::fprintf(stderr, "dbg2  Input arguments:\n");
      std::fprintf(stderr, "dbg2       verbose:         %d\n", verbose_);
      std::fprintf(stderr, "dbg2       value:           %f\n", value);
      std::fprintf(stderr, "dbg2       width:           %d\n", width);
      std::fprintf(stderr, "dbg2       precision:       %d\n", precision);
      std::fprintf(stderr, "dbg2       ascii:           %d\n", int{ascii_});
      std::fprintf(stderr, "dbg2       invert:          %d\n", int{invert_});
      std::fprintf(stderr, "dbg2       flipsign:        %d\n", int{flipsign_});
    }
    // "%g" after an invert, else "%<width>.<precision>f" ("%.<precision>f"
    // without a width).
    const qz::text::Conversion conversion =
        invert_ ? qz::text::Conversion{.type = 'g'}
                : qz::text::Conversion{.type = 'f', .width = std::max(width, 0), .precision = precision};
    // The conversion above had to be picked while the flag was still set. Zero has no reciprocal
    // and stays 0.
    if (invert_) {
      invert_ = false;
      if (value != 0.0) value = 1.0 / value;
    }
    if (flipsign_) {
      flipsign_ = false;
      value = -value;
    }
    if (ascii_) {
      char field[qz::text::kMaxField];
      std::fwrite(field, 1, qz::text::put(field, conversion, value), stdout);
    } else {
      raw(value);
    }
    if (verbose_ >= 2) {
      std::fprintf(stderr, "\ndbg2  Swathtable function <%s> completed\n", "printsimplevalue");
      std::fprintf(stderr, "dbg2  Return status:\n");
      std::fprintf(stderr, "dbg2       status:  %d\n", QZ_SUCCESS);
    }
  }

  void set_invert() { invert_ = true; }
  void set_flipsign() { flipsign_ = true; }
  bool ascii() const { return ascii_; }

 private:
  bool ascii_;
  int verbose_;
  bool invert_ = false;
  bool flipsign_ = false;
};

// Degrees and minutes of a magnitude: "%3d %8.5f%c".
void degrees_minutes(Printer &p, double value, char positive, char negative) {
  // Working on the magnitude keeps the minutes positive: -122.5 gives 122 degrees and 30 minutes,
  // in text "122 30.00000" and the negative letter.
  const double magnitude = std::fabs(value);
  const int degrees = static_cast<int>(magnitude);
  const double minutes = 60.0 * (magnitude - degrees);
  if (p.ascii()) {
    p.text("%3d %8.5f%c", degrees, minutes, value < 0.0 ? negative : positive);
  } else {
    p.raw(value < 0.0 ? -degrees : degrees);
    p.raw(minutes);
  }
}

// print_line takes this by reference, so a first time, once set by the m or u code, stays the
// origin for the rest of the file. The two codes have a flag each because either may be used
// alone.
struct Listing {
  std::string codes;
  std::string delimiter;
  bool first_m = true;
  double first_time_d = 0.0;
  bool first_u = true;
  long first_seconds = 0;
};

// t is a copy: codes x and y overwrite its lon and lat with magnitudes, which later codes on the
// same line see, while the caller's trace stays as it was. In binary a code writes a fixed number
// of doubles, six for J and five for j, so the record size follows from the list.
void print_line(Printer &p, Listing &listing, const qz_segytraceheader &h, const qz_segyfileheader &file_header,
                qzsegy::TraceInfo t, double prev_time_d, int sequence) {
  const double seconds = t.time_i[5] + 1e-6 * t.time_i[6];
  for (std::size_t k = 0; k < listing.codes.size(); ++k) {
    switch (listing.codes[k]) {
      case '/':
        p.set_invert();
        break;
      case '-':
        p.set_flipsign();
        break;
      case 'C':
        p.integer(h.rp_num);
        break;
      case 'c':
        p.integer(h.rp_tr);
        break;
      case 'D':
        p.print_value(0.001 * h.delay_mils, 0, 3);
        break;
      case 'I':
        p.print_value(0.000001 * h.si_micros, 0, 6);
        break;
      case 'i':
        // prev_time_d belongs to the trace read just before, printed or not, so with -D10 this is
        // still the gap between neighbours; it is 0 for the first trace. Unlike v, this code obeys
        // the pending flags.
        p.print_value(t.time_d - prev_time_d, 0, 3);
        break;
      case 'J':
        if (p.ascii()) {
          p.text("%.4d %.3d %.2d %.2d %9.6f", t.time_i[0], t.time_j[1], t.time_i[3], t.time_i[4], seconds);
        } else {
          // Binary keeps seconds and microseconds apart, where the text joins them.
          for (double v : {double(t.time_i[0]), double(t.time_j[1]), double(t.time_i[3]), double(t.time_i[4]),
                           double(t.time_i[5]), double(t.time_i[6])})
            p.raw(v);
        }
        break;
      case 'j':
        if (p.ascii()) {
          p.text("%.4d %.3d %.4d %9.6f", t.time_i[0], t.time_j[1], t.time_j[2], seconds);
        } else {
          for (double v : {double(t.time_i[0]), double(t.time_j[1]), double(t.time_j[2]), double(t.time_i[5]),
                           double(t.time_i[6])})
            p.raw(v);
        }
        break;
      case 'L':
        // The product is formed in double from the left, so a large count cannot overflow an int:
        // 250 microseconds times 2000 samples is 0.5 s.
        p.print_value(0.000001 * h.si_micros * h.nsamps, 0, 6);
        break;
      case 'l':
        p.integer(file_header.line);
        break;
      case 'M':
        p.print_value(t.time_d, 0, 6);
        break;
      case 'm':
        // The first trace read is printed at any decimation, so it is the one that sets the
        // origin.
        if (listing.first_m) {
          listing.first_time_d = t.time_d;
          listing.first_m = false;
        }
        p.print_value(t.time_d - listing.first_time_d, 0, 6);
        break;
      case 'N':
        p.integer(h.nsamps);
        break;
      case 'n':
        p.integer(sequence);
        break;
      case 'R':
        p.integer(h.range);
        break;
      case 'S':
        p.integer(h.shot_num);
        break;
      case 's':
        p.integer(h.shot_tr);
        break;
      case 'T':
      case 't':
        if (p.ascii()) {
          p.text(listing.codes[k] == 'T' ? "%.4d/%.2d/%.2d/%.2d/%.2d/%09.6f" : "%.4d %.2d %.2d %.2d %.2d %09.6f",
                 t.time_i[0], t.time_i[1], t.time_i[2], t.time_i[3], t.time_i[4], seconds);
        } else {
          for (int i = 0; i < 5; ++i) p.raw(t.time_i[i]);
          p.raw(seconds);
        }
        break;
      case 'U': {
        const long whole = static_cast<long>(t.time_d);
        if (p.ascii())
          p.text("%ld", whole);
        else
          p.raw(static_cast<double>(whole));
        break;
      }
      case 'u': {
        // Both times are cut to whole seconds before the subtraction: a start at 10.9 and a trace
        // at 12.1 differ by 2, not 1.
        const long whole = static_cast<long>(t.time_d);
        if (listing.first_u) {
          listing.first_seconds = whole;
          listing.first_u = false;
        }
        if (p.ascii())
          p.text("%ld", whole - listing.first_seconds);
        else
          p.raw(static_cast<double>(whole - listing.first_seconds));
        break;
      }
      case 'V':
      case 'v': {
        const double dt = t.time_d - prev_time_d;
        // Gaps above 100 s in either direction drop the fixed format: 0.25 prints with three
        // decimals as 0.250, but 250.5 as 250.5.
        if (p.ascii())
          p.text(std::fabs(dt) > 100.0 ? "%g" : "%7.3f", dt);
        else
          p.raw(dt);
        break;
      }
      case 'X':
        p.print_value(t.lon, 11, 6);
        break;
      case 'x':
        degrees_minutes(p, t.lon, 'E', 'W');
        t.lon = std::fabs(t.lon);
        break;
      case 'Y':
        p.print_value(t.lat, 11, 6);
        break;
      case 'y':
        degrees_minutes(p, t.lat, 'N', 'S');
        t.lat = std::fabs(t.lat);
        break;
      case 'Z': {
        double depth;
        // A zero field counts as not filled in and the next one is tried: receiver elevation,
        // source elevation, then source depth. Elevations are negated to read as depths, so -1500
        // with a factor of 1 prints as 1500.
        if (h.grp_elev != 0)
          depth = -h.grp_elev * t.elev_factor;
        else if (h.src_elev != 0)
          depth = -h.src_elev * t.elev_factor;
        else
          depth = h.src_depth * t.elev_factor;
        p.print_value(depth, 11, 6);
        break;
      }
      case 'z': {
        // The value at the source comes first and the one at the receiver stands in when it is
        // zero; either is printed with its stored sign reversed.
        const double depth = h.src_wbd != 0 ? -h.src_wbd * t.elev_factor : -h.grp_wbd * t.elev_factor;
        p.print_value(depth, 11, 6);
        break;
      }
      default:
        // An unknown code leaves a marker in text but no double in binary, so it adds nothing to
        // the record there.
        if (p.ascii()) p.text("<Invalid Option: %c>", listing.codes[k]);
        break;
    }
    if (p.ascii()) {
      if (k + 1 < listing.codes.size())
        std::fputs(listing.delimiter.c_str(), stdout);
      else
        std::putchar('\n');
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  qzu::Controls controls;
  // Loaded before the scan so that -L can replace the lonflip set here.
  controls.load();

  bool ascii = true;
  int decimate = 1;
  std::string file;
  Listing listing{.codes = "TiXYSsCcDINL", .delimiter = "\t"};
  bool segment = false;
  std::string segment_tag;

  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'A':
      case 'a':
        ascii = false;
        break;
      case 'D':
      case 'd':
        frame.int_value(opt, decimate);
        break;
      case 'G':
      case 'g':
        qzu::read_name(opt.arg, listing.delimiter);
        break;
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
        listing.codes = std::string(opt.arg).substr(0, kMaxList);
        break;
      case 'Z':
      case 'z':
        if (qzu::read_name(opt.arg, segment_tag)) segment = true;
        break;
      default:
        break;  // -W is accepted and ignored
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        d("lonflip", controls.lonflip);
        d("decimate", decimate);
        d.array<double>("bounds", controls.bounds);
        d.array<int>("btime_i", controls.btime_i);
        d.array<int>("etime_i", controls.etime_i);
        d("speedmin", controls.speedmin);
        d("timegap", controls.timegap);
        d("file", file);
        d("ascii", ascii);
        d("segment", segment);
        d("segment_tag", segment_tag);
        d("delimiter", listing.delimiter);
        d("n_list", static_cast<int>(listing.codes.size()));
        for (std::size_t i = 0; i < listing.codes.size(); ++i)
          std::fprintf(stderr, "dbg2         list[%zu]:      %c\n", i, listing.codes[i]);
      }))
    return *code;

  // Every trace count is a multiple of 0: refuse it rather than divide by it.
  if (decimate < 1) {
    std::fprintf(stderr, "\nDecimation must be 1 or more, not %d\n", decimate);
    return frame.terminate(QZ_ERROR_BAD_PARAMETER);
  }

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

  Printer printer(ascii, verbose);
  // The tag goes out once, ahead of the listing, and not in binary, where its bytes would shift
  // the doubles.
  if (ascii && segment) std::printf("%s\n", segment_tag.c_str());

  int count = 0;
  double prev_time_d = 0.0;
  qz_segytraceheader header{};
  float *samples = nullptr;
  int status = QZ_SUCCESS;
  while (error <= QZ_ERROR_NONE) {
    status = qz_segy_read_trace(verbose, segy, &header, &samples, &error);
    // A failed read goes back to the loop test, where an error above QZ_ERROR_NONE ends the loop.
    if (status != QZ_SUCCESS) continue;
    const auto trace = qzsegy::derive(header, controls.lonflip);
    if (count == 0) prev_time_d = trace.time_d;
    // count starts at 0 and includes the traces left out: with -D3 the first, fourth and seventh
    // are printed, with sequence numbers 1, 4 and 7.
    if (count % decimate == 0) print_line(printer, listing, header, file_header, trace, prev_time_d, count + 1);
    ++count;
    if (error == QZ_ERROR_NONE) prev_time_d = trace.time_d;
  }

  // The close writes to error as well, so the loop's reason for stopping is kept apart and tested
  // after the cleanup.
  const int read_error = error;
  status = qz_segy_close(verbose, &segy, &error);
  int free_error = 0;
  qz_freed(verbose, __FILE__, __LINE__, &segy, &free_error);
  if (qzsegy::read_failed(read_error)) {
    // Lines already listed are pushed out before the program ends with the read error.
    std::fflush(stdout);
    return frame.terminate(read_error);
  }
  if (std::fflush(stdout) != 0) {
    std::fprintf(stderr, "\nUnable to write the listing to standard output\n");
    return frame.terminate(QZ_ERROR_WRITE_FAIL);
  }
  return frame.finish(status, error);
}
