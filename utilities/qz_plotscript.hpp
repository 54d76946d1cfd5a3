// What scatterscript and barscript share: the -L labels, the script and
// picture names beside the input, gnuplot quoting, and writing the script
// then drawing it with gnuplot when gnuplot is installed.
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

// The script's opening lines: a PNG of our size named `picture`.
inline std::string preamble(const std::string &picture, const Labels &l) {
  return "set terminal png size " + std::to_string(kWidth) + "," + std::to_string(kHeight) + "\n" + "set output " +
         qzplot::quoted(picture) + "\n" + "set title " + qzplot::quoted(l.title) + "\n" + "set xlabel " +
         qzplot::quoted(l.xlabel) + "\n" + "set ylabel " + qzplot::quoted(l.ylabel) + "\n" + "set grid\n";
}

// Writes `root`.gp, the preamble and `body`, through a temporary file, and
// draws it where gnuplot is installed. gnuplot empties its output file before
// it plots, so the picture replaces `root`.png only when gnuplot succeeded: a
// failed drawing leaves the earlier picture. Returns the exit status.
inline int write_and_run(const qzu::Frame &frame, const std::string &root, const Labels &labels,
                         const std::string &body) {
  const std::string name = root + ".gp";
  const std::string picture = root + ".png";
  // QZ_ERROR_NONE, or why the script could not be written.
  const auto write_script = [](const std::string &path, const std::string &text) {
    qzu::OutputFile out;
    if (!out.open(path)) return QZ_ERROR_OPEN_FAIL;
    const bool written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
    return written && out.commit() ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  };
  if (const int e = write_script(name, preamble(picture, labels) + body); e != QZ_ERROR_NONE)
    return qzu::fail(frame, e, e == QZ_ERROR_OPEN_FAIL ? "Unable to open plot script" : "Unable to write plot script",
                     name);
  if (frame.verbose() >= 1) std::fprintf(stderr, "Plot script %s written\n", name.c_str());
  if (!have_gnuplot()) {
    std::fprintf(stderr, "gnuplot is not installed: run gnuplot %s to draw %s\n", name.c_str(), picture.c_str());
    return frame.finish(QZ_SUCCESS, QZ_ERROR_NONE);
  }
  // The picture goes through a temporary file like any output; gnuplot
  // draws into it from a temporary copy of the script that names it.
  qzu::OutputFile drawing;
  const std::string drawing_script = drawing.open(picture) ? qzu::temp_name_beside(name) : std::string();
  const bool ready = !drawing_script.empty() &&
                     write_script(drawing_script, preamble(drawing.written_path(), labels) + body) == QZ_ERROR_NONE;
  if (!ready) {
    if (!drawing_script.empty()) std::remove(drawing_script.c_str());
    qzu::release_temporary(drawing_script);
    return qzu::fail(frame, QZ_ERROR_OPEN_FAIL, "Unable to make a temporary picture beside", picture);
  }
  const int rc = qz::sys::run_program({"gnuplot", drawing_script});
  std::remove(drawing_script.c_str());
  qzu::release_temporary(drawing_script);
  if (rc != 0) {
    drawing.discard();
    return qzu::fail(frame, QZ_ERROR_WRITE_FAIL, "gnuplot failed on", name);
  }
  if (!drawing.commit()) return qzu::fail(frame, QZ_ERROR_WRITE_FAIL, "Unable to write picture", picture);
  if (frame.verbose() >= 1) std::fprintf(stderr, "Plot %s drawn\n", picture.c_str());
  return frame.finish(QZ_SUCCESS, QZ_ERROR_NONE);
}

}  // namespace qzplot

#endif
