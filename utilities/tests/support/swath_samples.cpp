/*
 * Lists sample files with their expected counts, copies them into a test's own directory, runs
 * programs there and reads pings back through the library. Expected counts for the .all files are
 * worked out from their datagrams when the list is built, while the others are constants. Reading
 * opens the file, registers the arrays, takes records until an error ends the loop, and closes.
 */
#include "swath_samples.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "all_datagrams.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "stub_programs.hpp"

namespace samples {

std::string path(const std::string &relative) { return std::string(QZ_TESTDATA_DIR) + "/" + relative; }

std::vector<Sample> all() {
  std::vector<Sample> list;
  for (const char *name : {"all/em710_g.all", "all/em2045_a_y.all", "all/em2040_0077_belgica.all"}) {
    const alldg::Depths d = alldg::depths(path(name));
    list.push_back({name, 58, d.pings, d.soundings, d.valid});
  }
  // Entries with three values leave `soundings` and `good` at -1, and those with four leave `good`
  // there, so a test must treat -1 as unknown rather than compare it.
  const std::vector<Sample> rest = {
      // 25 pings of 12,800 main soundings and 2,384 extra detections.
      {"kmall/em2040_eg.kmall", 261, 25, 12800 + 2384},
      // Its one datagram is half a ping (the other receive fan is missing),
      // which is not delivered as a ping.
      {"kmall/em2040_mrz_versionF.kmall", 261, 0, 0},
      {"kmall/em2040_mrz_versionH.kmall", 261, 1, 400},
      {"gsf/gsf3_09_test_file.gsf", 121, 3},
      {"gsf/gsf3_06_4pings.gsf", 121, 4},
      {"gsf/gsf2_09_132pings.gsf", 121, 132},
      {"gsf/comment.gsf", 121, 0, 0},
      {"gsf/history.gsf", 121, 0, 0},
      {"r2rnav/navmanager_tmp.r2rnav", 172, 459},
      // 3,999 data records, 264 of them without a time, which are not
      // delivered.
      {"mgd77/ew0112_first4000.m77t", 174, 3999 - 264},
  };
  list.insert(list.end(), rest.begin(), rest.end());
  return list;
}

std::string copy(const qzu::test::TempDir &dir, const std::string &relative) {
  // Only the file name is kept, so "gsf/comment.gsf" becomes "comment.gsf" in `dir`. Two samples
  // of the same name would share one copy, the later replacing the earlier.
  const std::string to = dir.path(std::filesystem::path(relative).filename().string());
  std::filesystem::copy_file(path(relative), to, std::filesystem::copy_options::overwrite_existing);
  return to;
}

qzu::test::RunResult run(const qzu::test::TempDir &dir, const std::string &program,
                         const std::vector<std::string> &args, const std::string &stdout_path) {
  qzu::test::RunOptions options;
  // HOME in the temporary directory keeps the user's own settings out of the run and whatever the
  // program writes there out of the user's home.
  options.env = {{"HOME", dir.path()}, {"PATH", stubs::path_with(QZ_BIN_DIR)}};
  options.cwd = dir.path();
  options.stdout_path = stdout_path;
  return qzu::test::run(program, args, options);
}

std::vector<Ping> read_pings(const std::string &path, int format) {
  std::vector<Ping> out;
  // Limits wide enough to drop nothing: longitudes from -360 to 360 cover both the -180 to 180 and
  // the 0 to 360 conventions, and the times span a century.
  const double bounds[4] = {-360, 360, -90, 90};
  const int btime[7] = {1962, 1, 1, 0, 0, 0, 0}, etime[7] = {2062, 1, 1, 0, 0, 0, 0};
  void *sonar = nullptr;
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime, etime, 0.0, 1.0e9, &sonar, &btime_d, &etime_d, &nb,
                   &na, &ns, &error) != QZ_SUCCESS) {
    // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with an
    // empty list.
    ADD_FAILURE() << "cannot read " << path << " as format " << format;
    return out;
  }
  char *flag = nullptr;
  double *bath = nullptr, *across = nullptr, *along = nullptr, *amp = nullptr, *ss = nullptr, *ssx = nullptr,
         *ssl = nullptr;
  // The addresses of the pointers are registered, not the pointers, which are still null: the
  // library provides the arrays. This has to come before the first read. Flags take one byte each,
  // the other arrays a double.
  qz_register_array(0, sonar, QZ_ARRAYTYPE_BATH, 1, reinterpret_cast<void **>(&flag), &error);
  for (double **a : {&bath, &across, &along})
    qz_register_array(0, sonar, QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(a), &error);
  qz_register_array(0, sonar, QZ_ARRAYTYPE_AMP, sizeof(double), reinterpret_cast<void **>(&amp), &error);
  for (double **a : {&ss, &ssx, &ssl})
    qz_register_array(0, sonar, QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(a), &error);
  std::vector<char> comment(QZ_COMMENT_MAXLINE);
  for (;;) {
    void *store = nullptr;
    int kind = 0, t[7] = {}, nbath = 0, namp = 0, nss = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
    error = 0;
    qz_get_all(0, sonar, &store, &kind, t, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude, &sonardepth,
               &nbath, &namp, &nss, flag, bath, amp, across, along, ss, ssx, ssl, comment.data(), &error);
    // Positive errors end the loop, the end of the file among them. A negative one does not, so
    // reading carries on past a record that could not be made out.
    if (error > 0) break;
    if (kind != QZ_DATA_DATA) continue;
    // The values follow the order of Ping's members; the five empty braces are its vectors.
    Ping p{time_d, lon, lat, sonardepth, {}, {}, {}, {}, {}};
    for (int i = 0; i < nbath; ++i) {
      // Through unsigned char, a flag with its top bit set stays positive.
      p.flags.push_back(static_cast<unsigned char>(flag[i]));
      p.bath.push_back(bath[i]);
      p.across.push_back(across[i]);
      p.along.push_back(along[i]);
    }
    // Amplitudes have their own count, which may differ from the number of beams.
    p.amp.assign(amp, amp + namp);
    out.push_back(std::move(p));
  }
  qz_close(0, &sonar, &error);
  return out;
}

std::string sb2100_with_a_stray_line() {
  // One text serves for both pings, so the record after the stray line is identical to the one
  // before it.
  const std::string ping =
      "SB2100DR\r\n1998123040506789N32123456W117300000+0012340001THH-00123  I150000VA300500+01500-025000450001WB  \r\n"
      "W01234-30000+010085000-12345+0001204012034 \r\n";
  return "SB2100PR\r\n1998123040506789+00150-00025020000550\r\n0000000150000\r\n0100000148000\r\n" + ping +
         "hello\r\n" + ping;
}

}  // namespace samples
