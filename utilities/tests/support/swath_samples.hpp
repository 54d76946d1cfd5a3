// The shared swath samples of testdata/ with what is known of them apart
// from our readers (the samples' README, or the datagrams walked in the
// test), and running the built programs with their folder first on PATH.
#ifndef UTILITIES_TESTS_SWATH_SAMPLES_HPP
#define UTILITIES_TESTS_SWATH_SAMPLES_HPP

#include <string>
#include <vector>

#include "qzu_run.hpp"

namespace samples {

struct Sample {
  std::string relative;  // under testdata/
  int format;
  int pings;                  // survey records
  long long soundings = -1;   // beams in all pings (-1: not known)
  long long good = -1;        // good soundings (-1: not known)
};

// Every readable swath sample; the .all files' counts come from walking
// their datagrams.
std::vector<Sample> all();

std::string path(const std::string &relative);

// Copies a sample into `dir` (programs write companions beside their
// input, and the originals are never written to); returns the copy's path.
std::string copy(const qzu::test::TempDir &dir, const std::string &relative);

// A survey ping as the library reads it.
struct Ping {
  double time_d, lon, lat, sonardepth;
  std::vector<unsigned char> flags;
  std::vector<double> bath, across, along;
  std::vector<double> amp;
};

// Every survey ping of a file, read with nothing filtered; a failure to
// open it is a test failure.
std::vector<Ping> read_pings(const std::string &path, int format);

// A format-41 file of a profile and two pings with a line of text between
// them, which the reader cannot make out: a record of no kind whose store
// still holds the ping before it.
std::string sb2100_with_a_stray_line();

// Runs a built program with the build's program folder first on PATH, HOME
// in `dir` and `dir` as working directory.
qzu::test::RunResult run(const qzu::test::TempDir &dir, const std::string &program,
                         const std::vector<std::string> &args, const std::string &stdout_path = {});

}  // namespace samples

#endif
