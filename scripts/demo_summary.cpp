// demo_summary: the first look at one swath file for scripts/demo.sh: pings,
// time span, navigation range and depth range of the good beams, read
// through the library's plain reading interface.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "utilities/qz_swatharrays.hpp"

namespace {

// Starts inverted, lo at plus and hi at minus infinity, so the first value sets both ends: add(5)
// gives 5 to 5, which is no longer empty because lo > hi is false.
struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  // The argument order matters: with a NaN as second argument std::min and std::max return the
  // first, so a NaN leaves the range unchanged.
  void add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  bool empty() const { return lo > hi; }
};

// t[6] holds microseconds; the integer division cuts to milliseconds, so 123999 prints as 123.
void print_time(const char *label, double time_d) {
  int t[7] = {};
  qz_get_date(0, time_d, t);
  std::printf("%s%04d-%02d-%02d %02d:%02d:%02d.%03d UTC\n", label, t[0], t[1], t[2], t[3], t[4], t[5], t[6] / 1000);
}

}  // namespace

// Returns 2 for wrong usage, 1 for a failure and 0 for success. Results are printed only after the
// whole file was read, so a failed run leaves standard output empty.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: demo_summary <swath file>\n");
    return 2;
  }
  const char *file = argv[1];
  const int verbose = 0;
  int error = QZ_ERROR_NONE;
  int format = 0;
  if (qz_get_format(verbose, file, nullptr, &format, &error) != QZ_SUCCESS || format <= 0) {
    std::fprintf(stderr, "demo_summary: format of %s not recognised\n", file);
    return 1;
  }

  // Longitudes from -360 to 360 take in both the -180 to 180 and the 0 to 360 convention.
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1962, 2, 21, 10, 30, 0, 0};
  const int etime_i[7] = {2062, 2, 21, 10, 30, 0, 0};
  void *sonar = nullptr;
  double btime_d = 0.0, etime_d = 0.0;
  int beams_bath = 0, beams_amp = 0, pixels_ss = 0;
  if (qz_read_init(verbose, file, format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0, &sonar, &btime_d, &etime_d,
                   &beams_bath, &beams_amp, &pixels_ss, &error) != QZ_SUCCESS) {
    std::fprintf(stderr, "demo_summary: cannot open %s (error %d)\n", file, error);
    return 1;
  }
  // The library grows these arrays through their addresses and frees them
  // at qz_close.
  qzswath::Arrays arrays;
  if (arrays.register_with(verbose, sonar, &error) != QZ_SUCCESS) {
    // A separate variable keeps the error of the failed allocation for the message below.
    int close_error = 0;
    qz_close(verbose, &sonar, &close_error);
    std::fprintf(stderr, "demo_summary: cannot allocate arrays (error %d)\n", error);
    return 1;
  }

  int pings_read = 0;
  long long soundings = 0;
  Range time, lon, lat, depth;
  int kind = 0, pings = 0, time_i[7] = {};
  double time_d = 0, navlon = 0, navlat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
  int nbath = 0, namp = 0, nss = 0;
  char comment[QZ_COMMENT_MAXLINE] = {};
  // Values below QZ_ERROR_NONE do not end the loop: the record is skipped and the next one read.
  // Only a positive error stops it.
  while (error <= QZ_ERROR_NONE) {
    error = QZ_ERROR_NONE;
    // The array pointers are taken from arrays afresh for each call; local copies would dangle
    // once the library has grown an array.
    qz_read(verbose, sonar, &kind, &pings, time_i, &time_d, &navlon, &navlat, &speed, &heading, &distance, &altitude,
            &sonardepth, &nbath, &namp, &nss, arrays.beamflag, arrays.bath, arrays.amp, arrays.bathacrosstrack,
            arrays.bathalongtrack, arrays.ss, arrays.ssacrosstrack, arrays.ssalongtrack, comment, &error);
    if (error > QZ_ERROR_NONE) break;
    if (kind != QZ_DATA_DATA || error != QZ_ERROR_NONE) continue;
    ++pings_read;
    time.add(time_d);
    // Only a position with both values zero counts as no fix; longitude 0 at latitude 51 is kept.
    if (navlon != 0.0 || navlat != 0.0) {
      lon.add(navlon);
      lat.add(navlat);
    }
    for (int i = 0; i < nbath; ++i) {
      if (qz_beam_check_flag(arrays.beamflag[i])) continue;
      depth.add(arrays.bath[i]);
      ++soundings;
    }
  }
  // Saved before the close, because reaching the end of the file is the one error that means
  // success here.
  const int read_error = error;
  int close_error = 0;
  qz_close(verbose, &sonar, &close_error);
  if (read_error != QZ_ERROR_READ_EOF) {
    std::fprintf(stderr, "demo_summary: reading %s stopped with error %d\n", file, read_error);
    return 1;
  }

  // A file without survey pings still succeeds: it prints a count of 0 and the empty ranges are
  // left out.
  std::printf("Pings:            %d\n", pings_read);
  if (!time.empty()) {
    print_time("Start:            ", time.lo);
    print_time("End:              ", time.hi);
    std::printf("Duration:         %.3f s\n", time.hi - time.lo);
  }
  if (!lon.empty()) {
    std::printf("Longitude:        %.6f to %.6f\n", lon.lo, lon.hi);
    std::printf("Latitude:         %.6f to %.6f\n", lat.lo, lat.hi);
  }
  if (!depth.empty())
    std::printf("Depth:            %.2f to %.2f m (%lld good soundings)\n", depth.lo, depth.hi, soundings);
  return 0;
}
