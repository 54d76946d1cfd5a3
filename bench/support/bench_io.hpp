// Shared parts of the read benchmarks: where the sample files are, a scratch
// folder for the large inputs, a pass through qz_get_all, and the paired
// measurement against a plain read() of the same file.
//
// A benchmark makes its input once, then calls report():
//   qz::bench::ScratchDir dir;
//   const std::string path = make_input(dir.file("large.all"));
//   return qz::bench::report("58", path, [&] { return qz::bench::read_get_all(path, QZF_EM710RAW); });
#ifndef QZ_BENCH_IO_HPP
#define QZ_BENCH_IO_HPP

#include <cstddef>
#include <functional>
#include <string>

#include "utilities/qz_swatharrays.hpp"

namespace qz::bench {

// Target size of the generated inputs.
constexpr std::size_t kTargetBytes = 200u * 1000u * 1000u;

// Path of a sample file, `relative` to the sample folder: $QZ_TESTDATA_DIR,
// else the repository's testdata/, else the shared folder beside it.
std::string sample(const std::string &relative);

// A fresh folder in the temporary directory, removed with everything in it
// when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  std::string file(const std::string &name) const { return dir_ + "/" + name; }
  bool ok() const { return !dir_.empty(); }

 private:
  std::string dir_;
};

// Size of a file in bytes, 0 when it cannot be read.
std::size_t file_bytes(const std::string &path);

// Reads the whole file with read() into one reused buffer; returns the bytes.
std::size_t plain_read(const std::string &path);

// Opens a swath file for reading as programs do (the whole world, a century,
// `pings` a bin) and registers `arrays` with it; null when either fails.
void *open_for_reading(const std::string &path, int format, int pings, qzswath::Arrays &arrays);

// One pass over a swath file through qz_read_init + qz_get_all into
// registered arrays, as programs read; returns the survey pings read, or -1
// when the file does not open.
long read_get_all(const std::string &path, int format);

// Runs the reader and the plain read in pairs ($QZ_BENCH_RUNS rounds, 5 by
// default, after one warm-up of each), prints one tab-separated line
//   format  MB  MB/s  plain-MB/s  ratio
// (medians; ratio is the median of the per-round ratios) and returns the
// exit status. `read_once` returns the items it read; a count below 1 or one
// that changes between passes fails the run. $QZ_BENCH_VERBOSE also prints
// that count to stderr.
int report(const std::string &format, const std::string &path, const std::function<long()> &read_once);

// Prints why a benchmark could not run; returns the exit status.
int fail(const std::string &format, const std::string &why);

}  // namespace qz::bench

#endif
