// scatterscript: a gnuplot script of x-y data sets, lines or symbols, beside
// the first input, drawn to a PNG of the same name where gnuplot is
// installed.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qz_plotscript.hpp"
#include "qz_utilframe.h"

namespace {

// Collects the data sets and plot options from the command line, builds the plot commands of a
// gnuplot script as one string, and hands it to qzplot to be written and run. read_set turns an -I
// argument into a Set, whose symbol and size main later formats as a gnuplot style. The option
// scan has to come first, since the debug listing, the check for inputs and the output name, taken
// from the first Set, depend on it.
constexpr std::size_t kMaxName = 1023;

constexpr qzu::LongOption kLong[] = {{"help", false, 'H'}, {"verbose", false, 'V'}};

constexpr qzu::ProgramSpec kProgram{
    .name = "SCATTERSCRIPT",
    .description =
        "SCATTERSCRIPT writes a gnuplot script plotting the first two columns (x, y)\n"
        "of text files, each -I one data set, and runs gnuplot on it where gnuplot is\n"
        "installed. Script and picture are named after the first input without its\n"
        "suffix: <root>.gp and <root>.png (800 x 600 pixels). Blank lines in an input\n"
        "break its line; lines starting with # are ignored.\n"
        "\t-I file              a data set drawn as a line\n"
        "\t-IS<sym><size>:file  a data set drawn as symbols: sym c circle, s square,\n"
        "\t                     t triangle, d diamond, x cross, + plus, a star;\n"
        "\t                     size in inches (0.05 is gnuplot's normal size)\n"
        "\t-N                   no key naming the data sets\n"
        "\t-L title:xlabel:ylabel:  the plot's labels\n"
        "Example: scatterscript -I model.txt -ISc0.05:estimates.txt -L\"Model:Time:Lag:\"",
    .usage = "scatterscript -Ifile [-IS<sym><size>:file ... -N -Ltitle:xlabel:ylabel: -V -H]",
    .optstring = "HhI:i:L:l:NnVv",
    .long_options = kLong,
};

struct Set {
  std::string path;
  char symbol = 0;  // 0: a line
  double size = 0.05;
};

constexpr char kSymbols[] = "cstdx+a";

// The circle is the default branch; read_set has already refused letters outside kSymbols, so no
// other letter ends up there.
int point_type(char symbol) {
  switch (symbol) {
    case 's': return 5;
    case 't': return 9;
    case 'd': return 13;
    case 'x': return 2;
    case '+': return 1;
    case 'a': return 3;
    default: return 7;
  }
}

// "S<sym><size>:file" or a plain file name.
bool read_set(const char *arg, Set &set) {
  const char *colon = std::strchr(arg, ':');
  // The S form needs both the leading S and a colon, so a plain name such as Survey.txt is still
  // taken as a path. In Sc0.1:a.txt the symbol is c, the size 0.1 and the path a.txt.
  if (arg[0] == 'S' && colon != nullptr) {
    set.symbol = arg[1] != ':' ? arg[1] : 'c';
    // A symbol or size that does not read would be drawn as some other one.
    if (std::strchr(kSymbols, set.symbol) == nullptr) return false;
    // The size stands between the symbol and the colon. S:a.txt and Sc:a.txt have none, and the
    // default 0.05 stays.
    if (colon > arg + 2 && qzu::read_numbers(std::string(arg + 2, colon).c_str(), {&set.size, 1}, 1) != 1) return false;
    set.path.assign(colon + 1, strnlen(colon + 1, kMaxName));
  } else {
    set.path.assign(arg, strnlen(arg, kMaxName));
  }
  // Points are drawn at size / 0.05 times the plotter's own: 1e308 gave it "inf".
  return !set.path.empty() && set.size > 0 && std::isfinite(set.size / 0.05);
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  std::vector<Set> sets;
  qzplot::Labels labels;
  bool nokey = false;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'I':
      case 'i': {
        // A new Set for each option keeps the symbol and size of one data set from carrying over
        // to the next.
        Set s;
        if (!read_set(opt.arg, s))
          frame.reject(opt, "a file, or S<sym><size>:file with sym one of c s t d x + a and a size above 0");
        sets.push_back(s);
        break;
      }
      case 'L':
      case 'l': labels = qzplot::read_labels(opt.arg); break;
      case 'N':
      case 'n': nokey = true; break;
      default: break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("sets", static_cast<int>(sets.size()));
        d("title", labels.title);
        d("nokey", nokey);
      }))
    return *code;
  if (sets.empty()) {
    std::fprintf(stderr, "\nSCATTERSCRIPT needs at least one input (-I file)\n");
    return frame.usage_error();
  }
  const std::string root = qzplot::root_of(sets.front().path);
  std::vector<std::string> inputs;
  for (const Set &set : sets) inputs.push_back(set.path);
  if (auto refused = qzplot::refuse_inputs(frame, root, inputs)) return *refused;
  // gnuplot draws when it meets the plot command, so the key has to be switched off before it.
  std::string script = nokey ? "unset key\n" : "";
  script += "plot ";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const Set &s = sets[i];
    // The backslash carries the plot command on to the next line and must be the last character
    // before the line break.
    if (i > 0) script += ", \\\n     ";
    script += qzplot::quoted(s.path) + " using 1:2 ";
    if (s.symbol == 0) {
      script += "with lines";
    } else {
      char style[64];
      // Size 0.1 gives ps 2, twice the plotter's normal point.
      std::snprintf(style, sizeof(style), "with points pt %d ps %.3g", point_type(s.symbol), s.size / 0.05);
      script += style;
    }
    script += " title " + qzplot::quoted(s.path);
  }
  script += "\n";
  return qzplot::write_and_run(frame, root, labels, script);
}
