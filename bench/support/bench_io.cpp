// Shared parts of the read benchmarks (see bench_io.hpp).
#include "bench_io.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "utilities/qz_swatharrays.hpp"

namespace fs = std::filesystem;

namespace qz::bench {

namespace {

// Times a swath reader against plain reads of the same file and reports the median speeds. report
// drives the measurement: it takes the file size and the warm-up count as references, then times
// one plain read and one reader pass per round and checks each against them. The reader is a
// callback, for which read_get_all offers a full pass built on open_for_reading. The remaining
// functions find samples and manage the scratch folder that holds generated inputs.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy because sorting reorders it. The list must not be empty, which report ensures by
// adding one value per round. An even count averages the middle two: 4, 1, 3, 2 gives 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Text that is no number reads as 0 and, like 0 or 1001, falls back to 5. The result is at least
// 1, which median relies on.
int rounds() {
  if (const char *s = std::getenv("QZ_BENCH_RUNS")) {
    const int n = std::atoi(s);
    if (n >= 1 && n <= 1000) return n;
  }
  return 5;
}

}  // namespace

std::string sample(const std::string &relative) {
  // A folder set in the environment wins without a check that the file exists there, so a wrong
  // setting shows up when the sample is opened, not as a silent switch to another folder.
  if (const char *dir = std::getenv("QZ_TESTDATA_DIR"); dir != nullptr && *dir != '\0')
    return (fs::path(dir) / relative).string();
  const fs::path source(QZ_SOURCE_DIR);
  std::error_code ec;
  // With an error code passed in, a failed lookup counts as "not there" and the search moves on
  // instead of throwing.
  if (const fs::path in_repo = source / "testdata" / relative; fs::exists(in_repo, ec)) return in_repo.string();
  if (const fs::path configured = fs::path(QZ_TESTDATA_DIR) / relative; fs::exists(configured, ec))
    return configured.string();
  return (source.parent_path() / "shared" / "testdata" / relative).string();
}

ScratchDir::ScratchDir() {
  std::error_code ec;
  std::string tmpl = (fs::temp_directory_path(ec) / "qz_bench_XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs the string's own writable buffer. dir_ is set
  // only on success; left empty, it makes ok() false and gives the destructor nothing to remove.
  if (!ec && mkdtemp(tmpl.data()) != nullptr) dir_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  if (!dir_.empty()) fs::remove_all(dir_, ec);
}

// An empty file also gives 0, so report treats it like a missing one.
std::size_t file_bytes(const std::string &path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::size_t>(n);
}

// The static buffer is allocated on the first call, which in report is the untimed warm-up. It is
// shared by all calls, so they must not overlap. A read error ends the loop with a short total,
// which report detects by comparing it with the file size.
std::size_t plain_read(const std::string &path) {
  static std::vector<char> buffer(1 << 20);
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::size_t total = 0;
  ssize_t n = 0;
  while ((n = read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(n);
  close(fd);
  return total;
}

// Registration is tried only after a successful open, and either failure closes the handle here.
// On success the caller must close it.
void *open_for_reading(const std::string &path, int format, int pings, qzswath::Arrays &arrays) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1962, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {2062, 1, 1, 0, 0, 0, 0};
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  void *ptr = nullptr;
  if (qz_read_init(0, path.c_str(), format, pings, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &btime_d, &etime_d,
                   &nb, &na, &ns, &error) != QZ_SUCCESS ||
      arrays.register_with(0, ptr, &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return nullptr;
  }
  return ptr;
}

long read_get_all(const std::string &path, int format) {
  // Declared outside the handle's lifetime: qz_close runs before the arrays are destroyed, so the
  // handle never outlives what is registered with it.
  qzswath::Arrays arrays;
  void *ptr = open_for_reading(path, format, 1, arrays);
  if (ptr == nullptr) return -1;
  int error = 0;
  std::vector<char> comment(QZ_COMMENT_MAXLINE);
  long pings = 0;
  int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
  double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
  void *store = nullptr;
  double sink = 0.0;
  while (true) {
    const int status =
        qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                   &sonardepth, &nbath, &namp, &nss, arrays.beamflag, arrays.bath, arrays.amp, arrays.bathacrosstrack,
                   arrays.bathalongtrack, arrays.ss, arrays.ssacrosstrack, arrays.ssalongtrack, comment.data(), &error);
    // Comments, navigation and other record kinds are read but not counted.
    if (status == QZ_SUCCESS && kind == QZ_DATA_DATA) {
      pings++;
      if (nbath > 0) sink += arrays.bath[nbath / 2];
    }
    // A failure with an error of 0 or below does not end the pass; reading goes on until a failure
    // comes with a positive error.
    if (status != QZ_SUCCESS && error > 0) break;
  }
  qz_close(0, &ptr, &error);
  // Keeps the decoded values alive through the optimiser.
  volatile double keep = sink;
  (void)keep;
  return pings;
}

int report(const std::string &format, const std::string &path, const std::function<long()> &read_once) {
  const std::size_t bytes = file_bytes(path);
  if (bytes == 0) return fail(format, "no input file");
  // Warm-up: the file into the page cache, the reader's first-use costs paid.
  if (plain_read(path) != bytes) return fail(format, "plain read came short");
  const long expected = read_once();
  // Covers both -1 for a file that did not open and 0 for one without pings.
  if (expected < 1) return fail(format, "the reader read nothing");
  if (std::getenv("QZ_BENCH_VERBOSE") != nullptr)
    std::fprintf(stderr, "bench %s: %ld read per pass\n", format.c_str(), expected);

  std::vector<double> reader_rate, plain_rate, ratio;
  const double mb = static_cast<double>(bytes) / 1.0e6;
  for (int r = 0, n = rounds(); r < n; r++) {
    auto start = std::chrono::steady_clock::now();
    // Both reads run back to back in each round, so a slow spell of the machine tends to affect
    // both sides of the ratio.
    if (plain_read(path) != bytes) return fail(format, "plain read came short");
    const double plain = seconds_since(start);
    start = std::chrono::steady_clock::now();
    const long got = read_once();
    const double reader = seconds_since(start);
    if (got != expected) return fail(format, "passes read different counts");
    plain_rate.push_back(mb / plain);
    reader_rate.push_back(mb / reader);
    // Time over time equals reader speed over plain speed: for 200 MB, 0.1 s plain and 0.4 s in
    // the reader give 2000 and 500 MB/s and a ratio of 0.25.
    ratio.push_back(plain / reader);
  }
  std::printf("%s\t%.1f\t%.1f\t%.1f\t%.3f\n", format.c_str(), mb, median(reader_rate), median(plain_rate),
              median(ratio));
  std::fflush(stdout);
  return 0;
}

// Writes to stderr, which leaves stdout to the result lines.
int fail(const std::string &format, const std::string &why) {
  std::fprintf(stderr, "bench %s: %s\n", format.c_str(), why.c_str());
  return 1;
}

}  // namespace qz::bench
