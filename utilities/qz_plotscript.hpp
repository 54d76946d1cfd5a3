// What scatterscript and barscript share: the -L labels, the script and
// picture names beside the input, gnuplot quoting, and writing the script
// then running gnuplot on it when gnuplot is installed.
#ifndef UTILITIES_QZ_PLOTSCRIPT_HPP
#define UTILITIES_QZ_PLOTSCRIPT_HPP

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "qz_swathread.h"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/qz_status.h"

namespace qzplot {

// The picture's size in pixels; the tests look for it.
constexpr int kWidth = 800, kHeight = 600;

struct Labels {
  std::string title, xlabel, ylabel;
};

// "title:xlabel:ylabel:"; missing parts stay empty.
inline Labels read_labels(std::string_view arg) {
  Labels l;
  std::string *parts[] = {&l.title, &l.xlabel, &l.ylabel};
  for (std::string *p : parts) {
    const std::size_t colon = arg.find(':');
    *p = std::string(arg.substr(0, colon));
    if (colon == std::string_view::npos) break;
    arg.remove_prefix(colon + 1);
  }
  return l;
}

// A gnuplot string in single quotes, where only a quote is special.
inline std::string quoted(std::string_view s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
  return q + "'";
}

// The input's name without its last suffix (a folder's dots left alone).
inline std::string root_of(const std::string &input) {
  const std::size_t slash = input.rfind('/');
  const std::size_t dot = input.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) return input;
  return input.substr(0, dot);
}

// The script and the picture are written over files of their names, so
// neither may be an input: "-I plot.gp" would lose its data to the script.
inline std::optional<int> refuse_inputs(qzu::Frame &frame, const std::string &root,
                                        const std::vector<std::string> &inputs) {
  frame.add_output(root + ".gp");
  frame.add_output(root + ".png");
  return frame.refuse_overwrite(inputs);
}

// gnuplot on PATH, as the run would find it.
inline bool have_gnuplot() {
  const char *path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "";
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    if (::access((dir + "/gnuplot").c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// The script's opening lines: a PNG of our size named after the root.
inline std::string preamble(const std::string &root, const Labels &l) {
  return "set terminal png size " + std::to_string(kWidth) + "," + std::to_string(kHeight) + "\n" +
         "set output " + quoted(root + ".png") + "\n" + "set title " + quoted(l.title) + "\n" + "set xlabel " +
         quoted(l.xlabel) + "\n" + "set ylabel " + quoted(l.ylabel) + "\n" + "set grid\n";
}

// Writes `root`.gp (through a temporary file) and runs gnuplot on it where
// installed. Returns the exit status.
inline int write_and_run(const qzu::Frame &frame, const std::string &root, const std::string &script) {
  const std::string name = root + ".gp";
  qzu::OutputFile out;
  if (!out.open(name)) return qzu::fail(frame, QZ_ERROR_OPEN_FAIL, "Unable to open plot script", name);
  const bool written = std::fwrite(script.data(), 1, script.size(), out.get()) == script.size();
  if (!written || !out.commit()) return qzu::fail(frame, QZ_ERROR_WRITE_FAIL, "Unable to write plot script", name);
  if (frame.verbose() >= 1) std::fprintf(stderr, "Plot script %s written\n", name.c_str());
  if (!have_gnuplot()) {
    std::fprintf(stderr, "gnuplot is not installed: run gnuplot %s to draw %s.png\n", name.c_str(), root.c_str());
    return frame.finish(QZ_SUCCESS, QZ_ERROR_NONE);
  }
  const int rc = qz::sys::run_program({"gnuplot", name});
  if (rc != 0) return qzu::fail(frame, QZ_ERROR_WRITE_FAIL, "gnuplot failed on", name);
  if (frame.verbose() >= 1) std::fprintf(stderr, "Plot %s.png drawn\n", root.c_str());
  return frame.finish(QZ_SUCCESS, QZ_ERROR_NONE);
}

}  // namespace qzplot

#endif
