// barscript: a gnuplot script of a bar chart (x, height) beside its input,
// drawn to a PNG of the same name where gnuplot is installed.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "qz_plotscript.hpp"
#include "qz_utilframe.h"

namespace {

constexpr std::size_t kMaxName = 1023;

// gnuplot gives up on an axis spanning a quarter of the largest double or
// more (a warning, no bars, and still success): a bar that wide is refused.
constexpr double kMaxWidth = 1e300;

constexpr qzu::LongOption kLong[] = {{"help", false, 'H'}, {"verbose", false, 'V'}};

constexpr qzu::ProgramSpec kProgram{
    .name = "BARSCRIPT",
    .description =
        "BARSCRIPT writes a gnuplot script drawing the first two columns of a text\n"
        "file as bars (x the bar's centre, y its height) and runs gnuplot on it where\n"
        "gnuplot is installed. Script and picture are named after the input without\n"
        "its suffix: <root>.gp and <root>.png (800 x 600 pixels).\n"
        "\t-I file      the bars\n"
        "\t-C width     bar width in x units (default: gnuplot's, the bars touching)\n"
        "\t-L title:xlabel:ylabel:  the plot's labels\n"
        "Example: barscript -I hist.txt -C0.1 -L\"Histogram:Lag (sec):Frequency:\"",
    .usage = "barscript -Ifile [-Cwidth -Ltitle:xlabel:ylabel: -V -H]",
    .optstring = "C:c:HhI:i:L:l:Vv",
    .long_options = kLong,
};

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  std::string input;
  double width = 0.0;
  qzplot::Labels labels;
  bool bad = false;
  std::string width_text;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'C':
      case 'c':
        // The whole value: "0.1x", "1e999" or "8e307" is no width gnuplot can draw.
        width_text = opt.arg;
        if (frame.double_value(opt, width, -HUGE_VAL, kMaxWidth)) bad |= !(width > 0.0);
        break;
      case 'I':
      case 'i': input.assign(opt.arg, strnlen(opt.arg, kMaxName)); break;
      case 'L':
      case 'l': labels = qzplot::read_labels(opt.arg); break;
      default: break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("input", input);
        d("width", width);
        d("title", labels.title);
      }))
    return *code;
  if (bad || input.empty()) {
    std::fprintf(stderr, "\nBARSCRIPT needs an input (-I file) and a positive width (-C)\n");
    if (bad) std::fprintf(stderr, "BARSCRIPT cannot use -C %s\n", width_text.c_str());
    return frame.usage_error();
  }
  const std::string root = qzplot::root_of(input);
  if (auto refused = qzplot::refuse_inputs(frame, root, {input})) return *refused;
  std::string script = "set style fill solid 0.5 border -1\n";
  if (width > 0.0) {
    char box[64];
    std::snprintf(box, sizeof(box), "set boxwidth %.10g absolute\n", width);
    script += box;
  }
  script += "plot " + qzplot::quoted(input) + " using 1:2 with boxes notitle\n";
  return qzplot::write_and_run(frame, root, labels, script);
}
