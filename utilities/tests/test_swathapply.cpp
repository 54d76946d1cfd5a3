// swathapply: each correction a parameter file asks for, applied to a small
// format-71 file, gives the processed file with the corrected values; a
// parameter file asking for nothing gives an unchanged copy; what is not
// applied is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "esf_bytes.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "qzu_run.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_esf.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_process.h"
#include "sonarcore/qz_status.h"
#include "swath71.hpp"
#include "swath_samples.hpp"

namespace test_swathapply {

namespace {

constexpr double kT0 = 1.6e9;
constexpr int kBeams = 5;

struct NavPing {
  double time_d, lon, lat, heading, sonardepth, roll, pitch, speed;
};

// Position, heading, sonar depth and attitude of every survey ping.
std::vector<NavPing> read_nav(const std::string &path, int format = 71) {
  std::vector<NavPing> out;
  void *sonar = nullptr;
  const double bounds[4] = {-360, 360, -90, 90};
  const int btime[7] = {1962, 1, 1, 0, 0, 0, 0}, etime[7] = {2062, 1, 1, 0, 0, 0, 0};
  int error = 0, nb = 0, na = 0, ns = 0;
  double bt = 0, et = 0;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime, etime, 0, 1e9, &sonar, &bt, &et, &nb, &na, &ns,
                   &error) != QZ_SUCCESS)
    return out;
  std::vector<char> flags(1024);
  std::vector<double> bath(1024), amp(1024), across(1024), along(1024), ss(4096), ssx(4096), ssl(4096);
  char comment[QZ_COMMENT_MAXLINE];
  while (true) {
    void *store = nullptr;
    int kind = 0, t[7], nbath = 0, namp = 0, nss = 0;
    double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
    const int status = qz_get_all(0, sonar, &store, &kind, t, &time_d, &lon, &lat, &speed, &heading, &distance,
                                  &altitude, &sonardepth, &nbath, &namp, &nss, flags.data(), bath.data(), amp.data(),
                                  across.data(), along.data(), ss.data(), ssx.data(), ssl.data(), comment, &error);
    if (status != QZ_SUCCESS && error > 0) break;
    if (kind != QZ_DATA_DATA || status != QZ_SUCCESS) continue;
    int k = 0, tt[7];
    double td, a, b, c, d, draft, roll = 0, pitch = 0, heave = 0;
    qz_extract_nav(0, sonar, store, &k, tt, &td, &a, &b, &c, &d, &draft, &roll, &pitch, &heave, &error);
    out.push_back({time_d, lon, lat, heading, sonardepth, roll, pitch, speed});
  }
  qz_close(0, &sonar, &error);
  return out;
}

// Three pings a second apart; beam 1 of the second is flagged by hand.
std::string make_input(const qzu::test::TempDir &dir) {
  std::vector<swath71::Ping> pings;
  for (int i = 0; i < 3; ++i) pings.push_back(swath71::make_ping(kT0 + i, kBeams, 0));
  pings[1].flags[1] = static_cast<char>(QZ_FLAG_FLAG | QZ_FLAG_MANUAL);
  const std::string path = dir.path("line.qz71");
  EXPECT_TRUE(swath71::write(path, pings));
  return path;
}

// Quantisation of format 71: a 30000th of the ping's largest value.
constexpr double kTol = 0.02;

struct Expect {
  const char *name;
  // Sets the parameters through the library's update functions.
  void (*setup)(const qzu::test::TempDir &dir, const std::string &file);
  // Checks the processed pings against the input's.
  void (*check)(const std::vector<samples::Ping> &in, const std::vector<NavPing> &in_nav,
                const std::vector<samples::Ping> &out, const std::vector<NavPing> &out_nav);
  const char *not_applied = nullptr;  // expected in standard error
};

void depths_shifted(const std::vector<samples::Ping> &in, const std::vector<samples::Ping> &out,
                    const std::vector<double> &shift) {
  ASSERT_EQ(in.size(), out.size());
  for (std::size_t p = 0; p < in.size(); ++p)
    for (std::size_t b = 0; b < in[p].bath.size(); ++b) {
      EXPECT_NEAR(out[p].bath[b], in[p].bath[b] + shift[p], kTol) << p << " " << b;
      EXPECT_NEAR(out[p].across[b], in[p].across[b], kTol);
    }
}

void write_text(const std::string &path, const std::string &text) { qzu::test::write_file(path, text); }

// swathapply on the fixture line with the parameters and correction file
// given; the processed line's navigation.
std::vector<NavPing> apply_with(const qzu::test::TempDir &dir, const char *par, const char *text) {
  write_text(dir.path("c.txt"), text);
  write_text(dir.path("line.qz71.par"), par);
  const auto r = samples::run(dir, "swathapply", {"-I", "line.qz71"});
  EXPECT_EQ(r.status, 0) << r.err;
  return read_nav(dir.path("linep.qz71"));
}

// The beams turned across track about the sonar by `angle` degrees, and the
// roll by as much.
void rolled(const std::vector<samples::Ping> &in, const std::vector<NavPing> &in_nav,
            const std::vector<samples::Ping> &out, const std::vector<NavPing> &nav, double angle) {
  ASSERT_EQ(in.size(), out.size());
  for (std::size_t p = 0; p < in.size(); ++p) {
    EXPECT_NEAR(nav[p].roll, in_nav[p].roll + angle, 0.01);
    for (std::size_t b = 0; b < in[p].bath.size(); ++b) {
      const double z = in[p].bath[b] - in_nav[p].sonardepth, x = in[p].across[b];
      const double a = std::atan2(x, z) + angle * M_PI / 180.0, r = std::hypot(x, z);
      EXPECT_NEAR(out[p].across[b], r * std::sin(a), kTol);
      EXPECT_NEAR(out[p].bath[b], in_nav[p].sonardepth + r * std::cos(a), kTol);
    }
  }
}

const Expect kCases[] = {
    {"adjusted navigation with depth offset",
     [](const qzu::test::TempDir &dir, const std::string &file) {
       // Two lines bracketing the pings; ping times fall at 0, 1/4 and 1/2.
       write_text(dir.path("line.qz71.na0"),
                  "# adjusted\n"
                  "2020 09 13 12 26 40.000000 1599999999.000000 -122.0010000000 36.0020000000 45.00 8.00 0.000 0.00 "
                  "0.00 0.00 0.400\r\n"
                  "2020 09 13 12 26 44.000000 1600000003.000000 -122.0050000000 36.0060000000 45.00 8.00 0.000 0.00 "
                  "0.00 0.00 0.800\r\n");
       int e = 0;
       qz_pr_update_navadj(0, file.c_str(), 2, dir.path("line.qz71.na0").c_str(), 0, &e);
     },
     [](const auto &in, const auto &, const auto &out, const auto &nav) {
       ASSERT_EQ(nav.size(), 3u);
       for (int i = 0; i < 3; ++i) {
         const double f = (i + 1) / 4.0;
         EXPECT_NEAR(nav[i].lon, -122.001 - 0.004 * f, 1e-7);
         EXPECT_NEAR(nav[i].lat, 36.002 + 0.004 * f, 1e-7);
       }
       depths_shifted(in, out, {0.5, 0.6, 0.7});
     }},
    // The vertical offset is positive down, as the navigation adjustment
    // moves a section's depths: a negative one lifts the soundings.
    {"adjusted navigation lifting the soundings",
     [](const qzu::test::TempDir &dir, const std::string &file) {
       write_text(dir.path("line.qz71.na3"),
                  "2020 09 13 12 26 40.000000 1600000000.000000 -122.0010000000 36.0020000000 45.00 8.00 0.000 0.00 "
                  "0.00 0.00 -1.250\r\n"
                  "2020 09 13 12 26 44.000000 1600000002.000000 -122.0010000000 36.0020000000 45.00 8.00 0.000 0.00 "
                  "0.00 0.00 -2.250\r\n");
       int e = 0;
       qz_pr_update_navadj(0, file.c_str(), 2, dir.path("line.qz71.na3").c_str(), 0, &e);
     },
     [](const auto &in, const auto &, const auto &out, const auto &) {
       depths_shifted(in, out, {-1.25, -1.75, -2.25});
     }},
    {"navigation from a file",
     [](const qzu::test::TempDir &dir, const std::string &file) {
       write_text(dir.path("nav.txt"), "1600000000.0 -121.5 35.5\n1600000002.0 -121.3 35.7\n");
       int e = 0;
       qz_pr_update_nav(0, file.c_str(), 1, dir.path("nav.txt").c_str(), 1, 0, 0, 0, 0, 0, 0.0, &e);
     },
     [](const auto &in, const auto &, const auto &out, const auto &nav) {
       ASSERT_EQ(nav.size(), 3u);
       EXPECT_NEAR(nav[1].lon, -121.4, 1e-7);
       EXPECT_NEAR(nav[1].lat, 35.6, 1e-7);
       EXPECT_NEAR(nav[2].lon, -121.3, 1e-7);
       depths_shifted(in, out, {0, 0, 0});
     }},
    // Lines that end at the position give no heading or speed: the pings
    // keep their own, not 0.
    {"navigation of positions alone",
     [](const qzu::test::TempDir &dir, const std::string &file) {
       write_text(dir.path("nav.txt"),
                  "2020 09 13 12 26 40.0 1600000000.0 -121.5 35.5\n"
                  "2020 09 13 12 26 42.0 1600000002.0 -121.3 35.7\n");
       int e = 0;
       qz_pr_update_nav(0, file.c_str(), 1, dir.path("nav.txt").c_str(), 9, 1, 1, 0, 0, 0, 0.0, &e);
     },
     [](const auto &in, const auto &, const auto &out, const auto &nav) {
       ASSERT_EQ(nav.size(), 3u);
       EXPECT_NEAR(nav[1].lon, -121.4, 1e-7);
       EXPECT_NEAR(nav[1].lat, 35.6, 1e-7);
       for (const auto &n : nav) EXPECT_NEAR(n.heading, 45.0, 0.01);
       depths_shifted(in, out, {0, 0, 0});
     },
     "line.qz71: not applied: NAVHEADING, NAVSPEED\n"},
    {"tide",
     [](const qzu::test::TempDir &dir, const std::string &file) {
       write_text(dir.path("tide.txt"), "1600000000.000 0.5000\n1600000002.000 1.5000\n");
       int e = 0;
       qz_pr_update_tide(0, file.c_str(), 1, dir.path("tide.txt").c_str(), 1, &e);
     },
     [](const auto &in, const auto &, const auto &out, const auto &) {
       depths_shifted(in, out, {-0.5, -1.0, -1.5});
     }},
    // Date columns; a line whose seconds no time can hold is left out.
    {"tide by date",
     [](const qzu::test::TempDir &dir, const std::string &file) {
       write_text(dir.path("tide.txt"),
                  "2020 09 13 12 26 40.000 0.5000\n2020 09 13 12 26 1e300 9.0\n2020 09 13 12 26 nan 9.0\n"
                  "2020 09 13 12 26 42.000 1.5000\n");
       int e = 0;
       qz_pr_update_tide(0, file.c_str(), 1, dir.path("tide.txt").c_str(), 2, &e);
     },
     [](const auto &in, const auto &, const auto &out, const auto &) {
       depths_shifted(in, out, {-0.5, -1.0, -1.5});
     }},
    {"fixed draft",
     [](const qzu::test::TempDir &, const std::string &file) {
       int e = 0;
       qz_pr_update_draft(0, file.c_str(), 4, 3.0, 0.0, 1.0, &e);
     },
     [](const auto &in, const auto &in_nav, const auto &out, const auto &nav) {
       for (const auto &n : nav) EXPECT_NEAR(n.sonardepth, 3.0, 0.01);
       const double d = 3.0 - in_nav[0].sonardepth;
       depths_shifted(in, out, {d, d, d});
     }},
    {"heading offset",
     [](const qzu::test::TempDir &, const std::string &file) {
       int e = 0;
       qz_pr_update_heading(0, file.c_str(), 2, 320.0, &e);
     },
     [](const auto &in, const auto &, const auto &out, const auto &nav) {
       for (const auto &n : nav) EXPECT_NEAR(n.heading, 5.0, 0.01);  // 45 + 320, wrapped
       depths_shifted(in, out, {0, 0, 0});
     }},
    // An offset of many turns keeps the record's own heading in the sum.
    {"heading offset of many turns",
     [](const qzu::test::TempDir &, const std::string &file) {
       int e = 0;
       qz_pr_update_heading(0, file.c_str(), 2, 1e30, &e);
     },
     [](const auto &in, const auto &, const auto &out, const auto &nav) {
       for (const auto &n : nav) EXPECT_NEAR(n.heading, std::fmod(45.0 + std::fmod(1e30, 360.0), 360.0), 0.01);
       depths_shifted(in, out, {0, 0, 0});
     }},
    {"roll bias",
     [](const qzu::test::TempDir &, const std::string &file) {
       int e = 0;
       qz_pr_update_rollbias(0, file.c_str(), 1, 2.0, 0.0, 0.0, &e);
     },
     [](const auto &in, const auto &in_nav, const auto &out, const auto &nav) { rolled(in, in_nav, out, nav, 2.0); }},
    // A bias of many turns turns the beams, and the roll, by what is left of
    // a whole number of turns.
    {"roll bias of many turns",
     [](const qzu::test::TempDir &, const std::string &file) {
       int e = 0;
       qz_pr_update_rollbias(0, file.c_str(), 1, 1e30, 0.0, 0.0, &e);
     },
     [](const auto &in, const auto &in_nav, const auto &out, const auto &nav) {
       rolled(in, in_nav, out, nav, std::fmod(1e30, 360.0));
     }},
    {"pitch bias",
     [](const qzu::test::TempDir &, const std::string &file) {
       int e = 0;
       qz_pr_update_pitchbias(0, file.c_str(), 1, -3.0, &e);
     },
     [](const auto &in, const auto &in_nav, const auto &out, const auto &) {
       for (std::size_t p = 0; p < in.size(); ++p)
         for (std::size_t b = 0; b < in[p].bath.size(); ++b) {
           const double z = in[p].bath[b] - in_nav[p].sonardepth;
           EXPECT_NEAR(out[p].along[b], z * std::sin(-3.0 * M_PI / 180.0), kTol);
           EXPECT_NEAR(out[p].bath[b], in_nav[p].sonardepth + z * std::cos(-3.0 * M_PI / 180.0), kTol);
         }
     }},
    {"edit save file",
     [](const qzu::test::TempDir &dir, const std::string &file) {
       write_text(dir.path("line.qz71.esf"), esfbytes::header(0) + esfbytes::record({kT0 + 1, 1, QZ_ESF_UNFLAG}) +
                                                 esfbytes::record({kT0 + 2, 3, QZ_ESF_FLAG_MANUAL}));
       int e = 0;
       qz_pr_update_edit(0, file.c_str(), 1, dir.path("line.qz71.esf").c_str(), &e);
     },
     [](const auto &in, const auto &, const auto &out, const auto &) {
       ASSERT_EQ(out.size(), 3u);
       EXPECT_NE(in[1].flags[1], QZ_FLAG_NONE);
       EXPECT_EQ(out[1].flags[1], QZ_FLAG_NONE);
       EXPECT_EQ(out[2].flags[3], QZ_FLAG_FLAG | QZ_FLAG_MANUAL);
       EXPECT_EQ(out[0].flags, in[0].flags);
       depths_shifted(in, out, {0, 0, 0});
     }},
    {"what is not applied is named",
     [](const qzu::test::TempDir &dir, const std::string &file) {
       int e = 0;
       qz_pr_update_static(0, file.c_str(), 1, dir.path("static.txt").c_str(), &e);
       qz_pr_update_ssv(0, file.c_str(), 1, 1500.0, &e);
     },
     [](const auto &in, const auto &, const auto &out, const auto &) {
       depths_shifted(in, out, {0, 0, 0});
     },
     "line.qz71: not applied: SSVMODE, STATICMODE\n"},
    {"modes no correction has are named",
     [](const qzu::test::TempDir &dir, const std::string &) {
       write_text(dir.path("line.qz71.par"),
                  "DRAFTMODE -1\nDRAFTOFFSET 5\nROLLBIASMODE 3\nROLLBIAS 5\nPITCHBIASMODE 2147483647\nPITCHBIAS 5\n"
                  "HEADINGMODE 4\nHEADINGOFFSET 5\n");
     },
     [](const auto &in, const auto &, const auto &out, const auto &nav) {
       for (const auto &n : nav) EXPECT_NEAR(n.heading, 45.0, 0.01);
       depths_shifted(in, out, {0, 0, 0});
     },
     "line.qz71: not applied: DRAFTMODE (not 1 to 4), ROLLBIASMODE (not 1 or 2), PITCHBIASMODE (not 1), HEADINGMODE "
     "(not 1 to 3)\n"},
};

}  // namespace

TEST(Swathapply, EachCorrectionIsApplied) {
  for (const Expect &c : kCases) {
    SCOPED_TRACE(c.name);
    qzu::test::TempDir dir;
    const std::string file = make_input(dir);
    c.setup(dir, file);
    const auto r = samples::run(dir, "swathapply", {"-I", "line.qz71"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = dir.path("linep.qz71");
    ASSERT_TRUE(qzu::test::file_exists(out)) << r.err;
    if (c.not_applied != nullptr) {
      EXPECT_NE(r.err.find(c.not_applied), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err.find("not applied"), std::string::npos) << r.err;
    }
    c.check(samples::read_pings(file, 71), read_nav(file), samples::read_pings(out, 71), read_nav(out));
    // Written last, so the processing status counts it current.
    int prstatus = -1, error = 0;
    qz_pr_checkstatus(0, file.c_str(), &prstatus, &error);
    EXPECT_EQ(prstatus, 0);
    // A second run leaves a current file alone.
    const auto again = samples::run(dir, "swathapply", {"-I", "line.qz71", "-V"});
    EXPECT_NE(again.err.find("processed file up to date"), std::string::npos) << again.err;
  }
}

TEST(Swathapply, NothingAskedGivesAnUnchangedCopyAndFailuresLeaveNoOutput) {
  qzu::test::TempDir dir;
  const std::string file = make_input(dir);
  int e = 0;
  qz_pr_update_format(0, file.c_str(), 1, 71, &e);
  qzu::test::write_file(dir.path("datalist.qz-1"), "line.qz71 71\n");
  // The default input is the project's datalist.
  auto r = samples::run(dir, "swathapply", {});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qzu::test::read_file(dir.path("linep.qz71")), qzu::test::read_file(file));

  // A named navigation file that is missing stops the program; no output.
  qzu::test::TempDir dir2;
  const std::string file2 = make_input(dir2);
  qz_pr_update_navadj(0, file2.c_str(), 1, dir2.path("missing.na0").c_str(), 0, &e);
  r = samples::run(dir2, "swathapply", {"-I", "line.qz71"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("missing.na0"), std::string::npos) << r.err;
  EXPECT_FALSE(qzu::test::file_exists(dir2.path("linep.qz71")));

  r = samples::run(dir2, "swathapply", {"-H"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Not applied"), std::string::npos) << r.out;
}

// A correction value of no number, or an infinite one, would make every
// sounding (or every heading) no number: the file is refused under the
// keyword, with no output. A value no mode asks for is no matter.
TEST(Swathapply, ACorrectionOfNoNumberIsRefused) {
  const struct {
    const char *par;
    const char *key;  // nullptr: applied
  } cases[] = {
      {"DRAFTMODE 1\nDRAFTOFFSET nan\n", "DRAFTOFFSET"},
      {"DRAFTMODE 3\nDRAFTOFFSET 1\nDRAFTMULTIPLY inf\n", "DRAFTMULTIPLY"},
      {"DRAFTMODE 4\nDRAFT -inf\n", "DRAFT"},
      {"ROLLBIASMODE 1\nROLLBIAS nan\n", "ROLLBIAS"},
      {"ROLLBIASMODE 2\nROLLBIASPORT 1\nROLLBIASSTBD inf\n", "ROLLBIASSTBD"},
      {"PITCHBIASMODE 1\nPITCHBIAS -nan\n", "PITCHBIAS"},
      {"HEADINGMODE 3\nHEADINGOFFSET inf\n", "HEADINGOFFSET"},
      {"NAVMODE 1\nNAVFILE nav.txt\nNAVFORMAT 1\nNAVTIMESHIFT nan\n", "NAVTIMESHIFT"},
      {"DRAFTMODE 2\nDRAFTOFFSET nan\nDRAFT inf\nROLLBIASMODE 2\nROLLBIAS nan\nHEADINGOFFSET nan\n", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.par);
    qzu::test::TempDir dir;
    make_input(dir);
    write_text(dir.path("nav.txt"), "1600000000.0 -121.5 35.5\n1600000002.0 -121.3 35.7\n");
    write_text(dir.path("line.qz71.par"), c.par);
    const auto r = samples::run(dir, "swathapply", {"-I", "line.qz71"});
    if (c.key == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(qzu::test::file_exists(dir.path("linep.qz71")));
      continue;
    }
    EXPECT_EQ(r.status, QZ_ERROR_BAD_PARAMETER) << r.err;
    EXPECT_NE(r.err.find(std::string("the ") + c.key + " of the parameters of: "), std::string::npos) << r.err;
    EXPECT_FALSE(qzu::test::file_exists(dir.path("linep.qz71")));
  }
}

// A correction line whose value is no number, or whose position is none, is
// left out: the ping between the good lines takes the values between them.
TEST(Swathapply, ACorrectionLineOfNoValueIsLeftOut) {
  constexpr double kAny = NAN;
  const struct {
    const char *par;
    const char *text;                 // lines at the first and the last ping, a bad one between
    double lon, lat, heading, shift;  // of the middle ping; kAny: not checked
  } cases[] = {
      {"NAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 1\n",
       "1600000000 -121.5 35.5\n1600000001 nan 35.6\n1600000002 -121.3 35.7\n", -121.4, 35.6, kAny, 0.0},
      {"NAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 2\n",
       "2020 09 13 12 26 40.0 -121.5 35.5\n2020 09 13 12 26 41.0 -121.4 -1e300\n2020 09 13 12 26 42.0 -121.3 35.7\n",
       -121.4, 35.6, kAny, 0.0},
      {"NAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 9\nNAVHEADING 1\n",
       "2020 09 13 12 26 40.0 1600000000.0 -121.5 35.5 40.0 8.0\n"
       "2020 09 13 12 26 41.0 1600000001.0 -121.4 35.6 inf 8.0\n"
       "2020 09 13 12 26 42.0 1600000002.0 -121.3 35.7 50.0 8.0\n",
       -121.4, 35.6, 45.0, 0.0},
      {"NAVADJMODE 2\nNAVADJFILE c.txt\n",
       "2020 09 13 12 26 40.0 1600000000.0 -121.5 35.5 45.0 8.0 0.0 0.0 0.0 0.0 0.4\n"
       "2020 09 13 12 26 41.0 1600000001.0 -121.4 35.6 45.0 8.0 0.0 0.0 0.0 0.0 nan\n"
       "2020 09 13 12 26 42.0 1600000002.0 -121.3 35.7 45.0 8.0 0.0 0.0 0.0 0.0 0.8\n",
       -121.4, 35.6, kAny, 0.6},
      {"TIDEMODE 1\nTIDEFILE c.txt\nTIDEFORMAT 1\n", "1600000000 0.5\n1600000001 inf\n1600000002 1.5\n", kAny, kAny,
       kAny, -1.0},
      {"TIDEMODE 1\nTIDEFILE c.txt\nTIDEFORMAT 5\n",
       "2020/09/13 12:26:40.000 0.5\n2020/09/13 12:26:41.000 -nan\n2020/09/13 12:26:42.000 1.5\n", kAny, kAny, kAny,
       -1.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.par);
    qzu::test::TempDir dir;
    const std::string file = make_input(dir);
    const auto nav = apply_with(dir, c.par, c.text);
    ASSERT_EQ(nav.size(), 3u);
    if (!std::isnan(c.lon)) {
      EXPECT_NEAR(nav[1].lon, c.lon, 1e-7);
    }
    if (!std::isnan(c.lat)) {
      EXPECT_NEAR(nav[1].lat, c.lat, 1e-7);
    }
    if (!std::isnan(c.heading)) {
      EXPECT_NEAR(nav[1].heading, c.heading, 0.01);
    }
    const auto in = samples::read_pings(file, 71), out = samples::read_pings(dir.path("linep.qz71"), 71);
    ASSERT_EQ(out.size(), 3u);
    for (std::size_t b = 0; b < in[1].bath.size(); ++b) EXPECT_NEAR(out[1].bath[b], in[1].bath[b] + c.shift, kTol);
  }
}

// Longitude and heading are interpolated the shorter way round: across the
// date line and across north, not through the other side of the circle.
TEST(Swathapply, AnglesAreInterpolatedTheShorterWayRound) {
  const struct {
    const char *par;
    const char *text;     // lines at the first and the last ping
    double lon, heading;  // of the middle ping, modulo a full turn
  } cases[] = {
      {"NAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 1\n", "1600000000 179.9 35.5\n1600000002 -179.9 35.7\n", 180.0, 45.0},
      {"NAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 9\nNAVHEADING 1\n",
       "2020 09 13 12 26 40.0 1600000000.0 -121.5 35.5 350.0 8.0\n"
       "2020 09 13 12 26 42.0 1600000002.0 -121.3 35.7 10.0 8.0\n",
       -121.4, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.par);
    qzu::test::TempDir dir;
    make_input(dir);
    const auto nav = apply_with(dir, c.par, c.text);
    ASSERT_EQ(nav.size(), 3u);
    EXPECT_NEAR(std::remainder(nav[1].lon - c.lon, 360.0), 0.0, 1e-7) << nav[1].lon;
    EXPECT_NEAR(std::remainder(nav[1].heading - c.heading, 360.0), 0.0, 0.01) << nav[1].heading;
  }
}

// A correction file written on another system (line ends, a byte-order
// mark, tabs) corrects the pings as its Unix twin does.
TEST(Swathapply, CorrectionFilesFromOtherSystemsReadAsTheirUnixTwins) {
  const struct {
    const char *par;
    const char *text;
  } cases[] = {
      {"NAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 1\n",
       "1600000000 -121.5 35.5\n1600000001 -121.45 35.61\n1600000002 -121.3 35.7\n"},
      {"NAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 2\n",
       "2020 09 13 12 26 40.0 -121.5 35.5\n2020 09 13 12 26 41.0 -121.45 35.61\n2020 09 13 12 26 42.0 -121.3 35.7\n"},
      {"NAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 9\nNAVHEADING 1\n",
       "2020 09 13 12 26 40.0 1600000000.0 -121.5 35.5 40.0 8.0\n"
       "2020 09 13 12 26 41.0 1600000001.0 -121.45 35.61 47.0 8.0\n"
       "2020 09 13 12 26 42.0 1600000002.0 -121.3 35.7 50.0 8.0\n"},
      {"NAVADJMODE 2\nNAVADJFILE c.txt\n",
       "2020 09 13 12 26 40.0 1600000000.0 -121.5 35.5 45.0 8.0 0.0 0.0 0.0 0.0 0.4\n"
       "2020 09 13 12 26 41.0 1600000001.0 -121.45 35.61 45.0 8.0 0.0 0.0 0.0 0.0 0.5\n"
       "2020 09 13 12 26 42.0 1600000002.0 -121.3 35.7 45.0 8.0 0.0 0.0 0.0 0.0 0.8\n"},
      {"TIDEMODE 1\nTIDEFILE c.txt\nTIDEFORMAT 1\n", "1600000000 0.5\n1600000001 0.7\n1600000002 1.5\n"},
      {"TIDEMODE 1\nTIDEFILE c.txt\nTIDEFORMAT 2\n",
       "2020 09 13 12 26 40.0 0.5\n2020 09 13 12 26 41.0 0.7\n2020 09 13 12 26 42.0 1.5\n"},
      {"TIDEMODE 1\nTIDEFILE c.txt\nTIDEFORMAT 5\n",
       "2020/09/13 12:26:40.000 0.5\n2020/09/13 12:26:41.000 0.7\n2020/09/13 12:26:42.000 1.5\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.par);
    qzu::test::TempDir unix_dir;
    make_input(unix_dir);
    const auto want_nav = apply_with(unix_dir, c.par, c.text);
    const auto want = samples::read_pings(unix_dir.path("linep.qz71"), 71);
    ASSERT_EQ(want_nav.size(), 3u);
    ASSERT_EQ(want.size(), 3u);
    for (const auto &v : qz::test::text_variants()) {
      SCOPED_TRACE(v.name);
      qzu::test::TempDir dir;
      make_input(dir);
      const auto nav = apply_with(dir, c.par, v.make(c.text).c_str());
      const auto got = samples::read_pings(dir.path("linep.qz71"), 71);
      ASSERT_EQ(nav.size(), 3u);
      ASSERT_EQ(got.size(), 3u);
      for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(nav[p].lon, want_nav[p].lon) << p;
        EXPECT_EQ(nav[p].lat, want_nav[p].lat) << p;
        EXPECT_EQ(nav[p].heading, want_nav[p].heading) << p;
        EXPECT_EQ(got[p].bath, want[p].bath) << p;
      }
    }
  }
}

// The kmall sample's store keeps the sonar depth less the heave it is given:
// a pass leaves every sonar depth as read, moved by the draft offset alone.
TEST(Swathapply, SonarDepthsReadBackAsCorrected) {
  for (const char *offset : {"0", "1.5"}) {
    SCOPED_TRACE(offset);
    qzu::test::TempDir dir;
    const std::string file = samples::copy(dir, "kmall/em2040_eg.kmall");
    write_text(file + ".par", std::string("OUTFILE out.kmall\nDRAFTMODE 1\nDRAFTOFFSET ") + offset + "\n");
    const auto r = samples::run(dir, "swathapply", {"-I", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto in = samples::read_pings(file, 261), out = samples::read_pings(dir.path("out.kmall"), 261);
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t p = 0; p < in.size(); ++p)
      EXPECT_NEAR(out[p].sonardepth, in[p].sonardepth + std::stod(offset), 0.002) << p;
  }
}

// A kmall ping without attitude of its own keeps the one before: a roll bias
// is added once to every ping, not once more for each ping before it.
TEST(Swathapply, ARollBiasIsAddedOncePerPing) {
  qzu::test::TempDir dir;
  const std::string file = samples::copy(dir, "kmall/em2040_eg.kmall");
  write_text(file + ".par", "OUTFILE out.kmall\nROLLBIASMODE 1\nROLLBIAS 1.5\n");
  const auto r = samples::run(dir, "swathapply", {"-I", file});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto in = read_nav(file, 261), out = read_nav(dir.path("out.kmall"), 261);
  ASSERT_EQ(in.size(), out.size());
  for (std::size_t p = 0; p < in.size(); ++p) EXPECT_NEAR(out[p].roll, in[p].roll + 1.5, 0.001) << p;
}

// The heading field of every position datagram of a format 58 file, in
// file order; with `drop`, the heading of those whose number `drop` picks is
// marked missing (65535) first, and their checksums mended.
std::vector<int> position_headings(std::string &bytes, bool (*drop)(int) = nullptr) {
  std::vector<int> headings;
  auto u16 = [&bytes](std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  };
  constexpr std::size_t kHeading = 8 + 26;  // from the length field
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    const std::size_t length = u16(at) | static_cast<std::size_t>(u16(at + 2)) << 16, end = at + 4 + length;
    if (bytes[at + 4] != 0x02 || end > bytes.size()) break;
    if (bytes[at + 5] == 'P') {
      if (drop != nullptr && drop(static_cast<int>(headings.size()))) {
        bytes[at + kHeading] = bytes[at + kHeading + 1] = '\xff';
        unsigned sum = 0;  // type byte to the byte before ETX
        for (std::size_t i = at + 5; i < end - 3; ++i) sum += static_cast<unsigned char>(bytes[i]);
        bytes[end - 2] = static_cast<char>(sum & 0xff);
        bytes[end - 1] = static_cast<char>(sum >> 8 & 0xff);
      }
      headings.push_back(u16(at + kHeading));
    }
    at = end;
  }
  return headings;
}

// A .all file keeps positions in datagrams of their own, from which the
// reader places the pings: navigation from a file moves every ping to the
// file's track, and a position datagram's missing heading stays missing
// (the beams take their heading from these datagrams).
TEST(Swathapply, NavigationMovesThePingsOfFilesWithPositionDatagrams) {
  // A straight track over the whole file: pings between fixes, and before
  // the first, lie on it too.
  constexpr double kT = 1667997400.0, kLon = 3.14, kLat = 51.37, kDLon = 2e-5, kDLat = -1e-5;
  const auto track = [](double t, int k) { return k == 0 ? kLon + kDLon * (t - kT) : kLat + kDLat * (t - kT); };
  const struct {
    const char *par;
    const char *line;  // one line of the file at time t: (t, lon, lat)
  } modes[] = {
      {"NAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 1\n", "%.3f %.9f %.9f\n"},
      {"NAVADJMODE 1\nNAVADJFILE c.txt\n", "2022 11 09 12 00 00.0 %.3f %.9f %.9f 311.0 8.0 0 0 0 0\n"},
  };
  for (const auto &m : modes) {
    SCOPED_TRACE(m.par);
    qzu::test::TempDir dir;
    const std::string file = samples::copy(dir, "all/em2040_0077_belgica.all");
    std::string bytes = qzu::test::read_file(file);
    // Every other datagram of each of its two systems without a heading.
    const auto headings = position_headings(bytes, [](int n) { return n % 4 < 2; });
    ASSERT_EQ(headings.size(), 8u);
    qzu::test::write_file(file, bytes);
    std::string text;
    char line[256];
    for (const double t : {kT, kT + 60.0}) {
      std::snprintf(line, sizeof(line), m.line, t, track(t, 0), track(t, 1));
      text += line;
    }
    write_text(dir.path("c.txt"), text);
    write_text(file + ".par", std::string("OUTFILE out.all\n") + m.par);
    const auto r = samples::run(dir, "swathapply", {"-I", file});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string out_bytes = qzu::test::read_file(dir.path("out.all"));
    EXPECT_EQ(position_headings(out_bytes), headings);
    const auto in = read_nav(file, 58), out = read_nav(dir.path("out.all"), 58);
    const auto in_pings = samples::read_pings(file, 58), out_pings = samples::read_pings(dir.path("out.all"), 58);
    ASSERT_EQ(out.size(), 9u);
    ASSERT_EQ(in.size(), out.size());
    ASSERT_EQ(out_pings.size(), out.size());
    for (std::size_t p = 0; p < out.size(); ++p) {
      EXPECT_NEAR(out[p].lon, track(out[p].time_d, 0), 1e-6) << p;
      EXPECT_NEAR(out[p].lat, track(out[p].time_d, 1), 1e-6) << p;
      EXPECT_EQ(out[p].heading, in[p].heading) << p;
      EXPECT_EQ(out_pings[p].bath, in_pings[p].bath) << p;
    }
  }
}

// A correction the processed file reads back as the input had it (beam
// flags where the format keeps only the sonar's own, a heading where it
// keeps none) is named, not reported as applied; one it keeps is not.
TEST(Swathapply, ACorrectionTheProcessedFileDoesNotKeepIsNamed) {
  const struct {
    const char *sample;
    int format;
    const char *par;
    const char *named;  // nullptr: nothing named
  } cases[] = {
      {"all/em710_g.all", 58, "EDITSAVEMODE 1\nEDITSAVEFILE c.esf\n", "EDITSAVEMODE"},
      {"r2rnav/navmanager_tmp.r2rnav", 172, "HEADINGMODE 2\nHEADINGOFFSET 10\n", "HEADINGMODE"},
      {"all/em710_g.all", 58, "TIDEMODE 1\nTIDEFILE c.txt\nTIDEFORMAT 1\n", nullptr},
      {"gsf/gsf3_06_4pings.gsf", 121, "EDITSAVEMODE 1\nEDITSAVEFILE c.esf\n", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " " + c.par);
    qzu::test::TempDir dir;
    const std::string file = samples::copy(dir, c.sample);
    // Beam 1 of every ping flagged by hand; a tide of half a metre.
    std::string esf = esfbytes::header(0);
    for (const auto &p : samples::read_pings(file, c.format))
      esf += esfbytes::record({p.time_d, 1, QZ_ESF_FLAG_MANUAL});
    qzu::test::write_file(dir.path("c.esf"), esf);
    write_text(dir.path("c.txt"), "0 0.5\n4000000000 0.5\n");
    write_text(file + ".par", std::string("OUTFILE out.x\nFORMAT ") + std::to_string(c.format) + "\n" + c.par);
    const auto r = samples::run(dir, "swathapply", {"-I", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(qzu::test::file_exists(dir.path("out.x")));
    if (c.named != nullptr) {
      EXPECT_NE(r.err.find(std::string("not applied: ") + c.named + " (the processed file reads back"),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.err.find("not applied"), std::string::npos) << r.err;
    }
  }
}

// The navigation's speed reaches a kmall file's pings through its extension
// datagrams, which a file without an installation datagram does not read
// (its pings are made anew from the sonar's own): there the speed is named.
TEST(Swathapply, ASpeedTheProcessedFileDoesNotKeepIsNamed) {
  const struct {
    const char *sample;
    bool kept;
  } cases[] = {{"kmall/em2040_eg.kmall", true}, {"kmall/em2040_mrz_versionH.kmall", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sample);
    qzu::test::TempDir dir;
    const std::string file = samples::copy(dir, c.sample);
    const auto in = read_nav(file, 261);
    ASSERT_FALSE(in.empty());
    // The pings' own places and headings, at 20 km/h.
    std::string text;
    char line[256];
    for (const auto &p : in) {
      std::snprintf(line, sizeof(line), "2020 1 1 0 0 0 %.6f %.9f %.9f %.3f 20.0 0 0 0 0\n", p.time_d, p.lon, p.lat,
                    p.heading);
      text += line;
    }
    write_text(dir.path("c.nav"), text);
    write_text(file + ".par", "OUTFILE out.kmall\nNAVMODE 1\nNAVFILE c.nav\nNAVFORMAT 9\nNAVSPEED 1\n");
    const auto r = samples::run(dir, "swathapply", {"-I", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = read_nav(dir.path("out.kmall"), 261);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t p = 0; p < out.size(); ++p) EXPECT_NEAR(out[p].speed, c.kept ? 20.0 : in[p].speed, 0.01) << p;
    EXPECT_EQ(r.err.find("NAVSPEED") != std::string::npos, !c.kept) << r.err;
  }
}

// A record the reader cannot make out (a line of text among the records
// of format 41) is left out, not written as the ping before it again.
TEST(Swathapply, ARecordTheReaderCannotMakeOutIsNotWrittenAsThePingBefore) {
  qzu::test::TempDir dir;
  write_text(dir.path("line.mb41"), samples::sb2100_with_a_stray_line());
  write_text(dir.path("tide.txt"), "0 0.5\n4000000000 0.5\n");
  write_text(dir.path("line.mb41.par"), "OUTFILE out.mb41\nFORMAT 41\nTIDEMODE 1\nTIDEFILE tide.txt\nTIDEFORMAT 1\n");
  const auto r = samples::run(dir, "swathapply", {"-I", "line.mb41"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto in = samples::read_pings(dir.path("line.mb41"), 41), out = samples::read_pings(dir.path("out.mb41"), 41);
  ASSERT_EQ(in.size(), 2u);
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t p = 0; p < out.size(); ++p) {
    ASSERT_EQ(out[p].bath.size(), in[p].bath.size());
    for (std::size_t b = 0; b < in[p].bath.size(); ++b) EXPECT_NEAR(out[p].bath[b], in[p].bath[b] - 0.5, 0.01);
  }
}

// The datagrams of the pings of a format 58 file (N, O, X, Y) that are not
// between its first and last position datagrams, less `margin` ms, taken
// out: the file then has position records before and after its pings.
std::string pings_within_fixes(const std::string &bytes, unsigned margin) {
  auto u32 = [&bytes](std::size_t at) {
    unsigned v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  unsigned first = ~0u, last = 0;  // ms of the day, from the header
  for (std::size_t at = 0; at + 16 <= bytes.size(); at += 4 + u32(at))
    if (bytes[at + 5] == 'P') first = std::min(first, u32(at + 12)), last = std::max(last, u32(at + 12));
  std::string out;
  for (std::size_t at = 0; at + 16 <= bytes.size(); at += 4 + u32(at)) {
    const unsigned ms = u32(at + 12);
    const bool ping = std::string("NOXY").find(bytes[at + 5]) != std::string::npos;
    if (!ping || (ms > first + margin && ms + margin < last)) out += bytes.substr(at, 4 + u32(at));
  }
  return out;
}

// A file whose reader places each ping at the position sensor's offset from
// the position records: the records are moved so that the pings, not the
// sensor, come to the navigation's track; records before the first ping and
// after the last too, though the pings' own places end there.
TEST(Swathapply, NavigationPlacesThePingsNotThePositionSensor) {
  for (const bool trimmed : {false, true}) {
    SCOPED_TRACE(trimmed ? "position records beyond the pings" : "whole file");
    qzu::test::TempDir dir;
    const std::string file = samples::copy(dir, "all/em710_g.all");
    // The navigation: the whole file's pings, over all its records.
    const auto whole = read_nav(file, 58);
    if (trimmed) qzu::test::write_file(file, pings_within_fixes(qzu::test::read_file(file), 900));
    const auto in = read_nav(file, 58);
    ASSERT_GT(in.size(), 2u);
    if (trimmed) {
      ASSERT_LT(in.size(), whole.size());
    }
    // The pings' own track moved by a few metres, as an adjustment moves it.
    constexpr double kDLon = 4e-5, kDLat = -3e-5;
    char line[256];
    std::string text;
    for (const NavPing &p : whole) {
      std::snprintf(line, sizeof(line), "%.6f %.9f %.9f\n", p.time_d, p.lon + kDLon, p.lat + kDLat);
      text += line;
    }
    write_text(dir.path("c.txt"), text);
    write_text(file + ".par", "OUTFILE out.all\nNAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 1\n");
    const auto r = samples::run(dir, "swathapply", {"-I", file});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto out = read_nav(dir.path("out.all"), 58);
    ASSERT_EQ(out.size(), in.size());
    // The records keep 1e-7 degrees of longitude and 5e-8 of latitude (the
    // way made from the first record to the first ping is 4e-6 degrees).
    for (std::size_t p = 0; p < out.size(); ++p) {
      EXPECT_NEAR(out[p].lon, in[p].lon + kDLon, 2e-7) << p;
      EXPECT_NEAR(out[p].lat, in[p].lat + kDLat, 2e-7) << p;
    }
  }
}

// Format 91 places pings without a position of their own from position
// records its store cannot change: navigation for those records is named,
// not passed over in silence.
TEST(Swathapply, PositionRecordsAStoreKeepsAsReadAreNamed) {
  qzu::test::TempDir dir;
  // One position record: label, day month year hour minute second
  // hundredths thousandths, latitude and longitude (9e-8 degree), the UTM
  // values, spheroid and quality, end mark.
  const unsigned char record[] = {0x02, 0x51, 15,   3,    4,    10,   20,   30,   0,    0,    0x17, 0xd7, 0x84, 0x00,
                                  0xe2, 0x32, 0x9b, 0x00, 0x00, 0x4c, 0x4b, 0x40, 0x00, 0x06, 0x1a, 0x80, 0xff, 0xff,
                                  0xff, 0x85, 'T',  'N',  'W',  0,    0x18, 0xea, 0x00, 0x07, 0x03, 0x00, 0x00};
  qzu::test::write_file(dir.path("line.mb91"), std::string(reinterpret_cast<const char *>(record), sizeof(record)));
  const struct {
    const char *par, *text, *key;
  } cases[] = {
      {"NAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 1\n", "1079346030.0 -45.5 36.5\n", "NAVMODE"},
      {"NAVADJMODE 1\nNAVADJFILE c.txt\n", "2004 03 15 10 20 30.0 1079346030.0 -45.5 36.5 0 0 0 0 0 0\n", "NAVADJMODE"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.par);
    write_text(dir.path("c.txt"), c.text);
    write_text(dir.path("line.mb91.par"), std::string("OUTFILE out.mb91\nFORMAT 91\n") + c.par);
    const auto r = samples::run(dir, "swathapply", {"-I", "line.mb91", "-F"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("not applied: ") + c.key + " to the position records"), std::string::npos)
        << r.err;
  }
}

// A format-101 file: a start record, then a position record every 10 s
// along a track to the north-east at 5 m/s with a raw ping 2.5 s after each
// of the first two. The reader carries each ping on from the last position
// record along its heading; the store keeps those records as read.
std::string hsmd_line() {
  std::string out;
  auto i32 = [&out](int v) {
    for (int k = 3; k >= 0; --k) out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * k) & 0xff);
  };
  auto f64 = [&out](double v) {
    uint64_t u = 0;
    std::memcpy(&u, &v, sizeof(u));
    for (int k = 7; k >= 0; --k) out += static_cast<char>(u >> (8 * k) & 0xff);
  };
  auto chars = [&i32](const char *text, int n) {
    for (int k = 0; k < n; ++k) i32(k < static_cast<int>(std::strlen(text)) ? text[k] : 0);
  };
  auto header = [&](int transid, double reftime) {
    chars("DXTA", 4);
    chars("art1", 4);
    i32(11), i32(12), i32(13), f64(1.5), i32(transid), f64(reftime);
  };
  header(6, 100.0);  // start: the file's clock at reftime 100
  f64(883656000.0);
  chars("START", 8);
  chars("line", 84);
  constexpr double kStep = 5.0 * 10.0 / 111195.0;  // degrees of 50 m
  for (int k = 0; k < 3; ++k) {
    header(2, 110.0 + 10.0 * k);
    i32(77), i32(98), i32(1), i32(1), i32(12), i32(0), f64(10.0 + 10.0 * k);
    f64(54.0 + k * kStep * M_SQRT1_2), f64(10.0 + k * kStep * M_SQRT1_2 / std::cos(54.0 * M_PI / 180.0));
    chars("G1", 2);
    if (k == 2) break;
    header(1, 112.5 + 10.0 * k);
    f64(1500.0), f64(1500.0), i32(-1), i32(40), i32(0);
    for (int b = 0; b < 40; ++b) i32(20000);
    f64(500.0);
    chars("", 160);
    for (int a = 0; a < 18; ++a) f64(a == 0 || a == 1 ? 45.0 : 0.0);  // heading, five more, roll, pitch
  }
  return out;
}

// Format 101 places its pings from position records its store keeps as
// read, carrying each along its heading: a heading from the navigation would
// move the pings away from both the navigation and where they were, so it is
// named and left out, and the pings stay as navigation alone leaves them.
TEST(Swathapply, AHeadingThatWouldCarryPingsOffPositionRecordsKeptAsReadIsNamed) {
  qzu::test::TempDir dir;
  qzu::test::write_file(dir.path("line.mb101"), hsmd_line());
  // The track's own places, the heading turned by 20 degrees.
  write_text(dir.path("c.txt"),
             "1998 01 01 12 00 10.0 883656010.0 10.0 54.0 65.0 9.7 0 0 0 0\n"
             "1998 01 01 12 00 30.0 883656030.0 10.000904 54.000636 65.0 9.7 0 0 0 0\n");
  write_text(dir.path("line.mb101.par"),
             "OUTFILE out.mb101\nFORMAT 101\nNAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 9\nNAVHEADING 1\n");
  const auto r = samples::run(dir, "swathapply", {"-I", "line.mb101"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("not applied: NAVHEADING (the format places its pings along their heading"), std::string::npos)
      << r.err;
  const auto in = read_nav(dir.path("line.mb101"), 101), out = read_nav(dir.path("out.mb101"), 101);
  ASSERT_EQ(in.size(), 2u);
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t p = 0; p < out.size(); ++p) {
    EXPECT_NEAR(out[p].lon, in[p].lon, 1e-9) << p;
    EXPECT_NEAR(out[p].lat, in[p].lat, 1e-9) << p;
    EXPECT_NEAR(out[p].heading, in[p].heading, 1e-9) << p;
  }
}

// A format-56 file of six pings a second apart, each half a second after a
// position record and read before the next: the reader carries each ping on
// from its record along the ping's heading. Position, depth, beam and
// sidescan datagrams of one ping, repeated with the time, the counter and
// the position moved on and the checksums mended.
std::string em300_line() {
  static const char *const kDatagrams[] = {
      "2a00000002502c017cca3101f401000000002d0100ab9041c08dfad50100fa002823282381054747412c3103f30a",
      "5000000002442c017cca3101e803000064002d012823983afa0087030a0a9411b20446f41100941178692203830ce40a4e041600fbfff622"
      "0000bc020508fe0b16051e0cf0ffa81128233603900e280d00037b15",
      "3000000002462c017cca3101e803000064002d018703983a6cee6aff2203e40aceff6affbc02fe0b80ee6aff3603280d0003dc10",
      "4600000002532c017cca3101e803000064002d01b80b280029000a005a00e7e20f0006030901070003000a01040002000c01060003009c9f"
      "a2a5a8abaeadb0b3b6bec1c4c7cacd03f312",
  };
  auto add = [](std::string &d, std::size_t at, int by, int bytes) {
    unsigned v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(d[at + i]);
    v += static_cast<unsigned>(by);
    for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
  };
  std::string out;
  for (int k = 0; k < 6; ++k)
    for (const char *hex : kDatagrams) {
      std::string d;
      for (std::size_t i = 0; hex[i] != '\0'; i += 2)
        d += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
      add(d, 12, 1000 * k, 4);                                             // ms of the day
      add(d, 16, k, 2);                                                    // ping counter
      if (d[5] == 'P') add(d, 20, 2000 * k, 4), add(d, 24, -3000 * k, 4);  // latitude, longitude
      unsigned sum = 0;                                                    // type byte to the byte before ETX
      for (std::size_t i = 5; i + 3 < d.size(); ++i) sum += static_cast<unsigned char>(d[i]);
      d[d.size() - 2] = static_cast<char>(sum & 0xff);
      d[d.size() - 1] = static_cast<char>(sum >> 8 & 0xff);
      out += d;
    }
  return out;
}

// The navigation's heading moves the pings of a reader that carries them on
// from position records along it: the records are moved from where the
// pings lie with the new heading, so that they still come to the navigation.
TEST(Swathapply, PingsCarriedOnAlongTheNavigationsHeadingComeToTheNavigation) {
  qzu::test::TempDir dir;
  qzu::test::write_file(dir.path("line.mb56"), em300_line());
  const auto in = read_nav(dir.path("line.mb56"), 56);
  ASSERT_EQ(in.size(), 6u);
  // The pings' own track moved by a few metres, the heading turned by 20
  // degrees.
  constexpr double kDLon = 4e-5, kDLat = -3e-5;
  std::string text;
  char line[256];
  for (const NavPing &p : in) {
    std::snprintf(line, sizeof(line), "2004 03 16 00 00 00.0 %.6f %.9f %.9f %.2f 8.0 0 0 0 0\n", p.time_d,
                  p.lon + kDLon, p.lat + kDLat, p.heading + 20.0);
    text += line;
  }
  write_text(dir.path("c.txt"), text);
  write_text(dir.path("line.mb56.par"),
             "OUTFILE out.mb56\nFORMAT 56\nNAVMODE 1\nNAVFILE c.txt\nNAVFORMAT 9\nNAVHEADING 1\n");
  const auto r = samples::run(dir, "swathapply", {"-I", "line.mb56"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = read_nav(dir.path("out.mb56"), 56);
  ASSERT_EQ(out.size(), in.size());
  // The records keep 1e-7 degrees of longitude and 5e-8 of latitude.
  for (std::size_t p = 0; p < out.size(); ++p) {
    EXPECT_NEAR(out[p].lon, in[p].lon + kDLon, 2e-7) << p;
    EXPECT_NEAR(out[p].lat, in[p].lat + kDLat, 2e-7) << p;
    EXPECT_NEAR(out[p].heading, in[p].heading + 20.0, 0.01) << p;
  }
}

// OUTFILE naming a file the run reads: it would be lost to the output.
// The files of a survey mostly name one navigation and one tide file in
// their parameters: those are read once for the whole datalist, not once a
// file, and each file comes out as it does on its own.
TEST(Swathapply, FilesNamingOneNavigationShareOneReadingOfIt) {
  qzu::test::TempDir dir;
  std::string nav, tide;
  for (int k = -10; k <= 40; ++k) {
    char line[128];
    std::snprintf(line, sizeof line, "%.3f %.9f %.9f\n", kT0 + k, -122.0 + 1e-5 * k, 36.0 + 2e-5 * k);
    nav += line;
    std::snprintf(line, sizeof line, "%.3f %.3f\n", kT0 + k, 0.01 * k);
    tide += line;
  }
  write_text(dir.path("nav.txt"), nav);
  write_text(dir.path("tide.txt"), tide);
  std::string list;
  for (int n = 0; n < 3; ++n) {
    const std::string file = dir.path("line" + std::to_string(n) + ".qz71");
    std::vector<swath71::Ping> pings;
    for (int k = 0; k < 8; ++k) pings.push_back(swath71::make_ping(kT0 + 10 * n + k, kBeams, 0));
    ASSERT_TRUE(swath71::write(file, pings));
    write_text(file + ".par", "FORMAT 71\nOUTFILE out" + std::to_string(n) +
                                  ".qz71\nNAVMODE 1\nNAVFILE nav.txt\nNAVFORMAT 1\nTIDEMODE 1\nTIDEFILE "
                                  "tide.txt\nTIDEFORMAT 1\n");
    list += file + " 71\n";
  }
  write_text(dir.path("survey.qz-1"), list);
  auto options = qzu::test::failing_disk(dir.path(), {{"FAILING_DISK_OPENED", dir.path("opened.log")}});
  options.cwd = dir.path();
  const auto r = qzu::test::run("swathapply", {"-I", dir.path("survey.qz-1")}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  int opened_nav = 0, opened_tide = 0;
  std::istringstream log(qzu::test::read_file(dir.path("opened.log")));
  for (std::string line; std::getline(log, line);) {
    opened_nav += line.ends_with("nav.txt");
    opened_tide += line.ends_with("tide.txt");
  }
  EXPECT_EQ(opened_nav, 1);
  EXPECT_EQ(opened_tide, 1);
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    const std::string out = dir.path("out" + std::to_string(n) + ".qz71");
    const std::string together = qzu::test::read_file(out);
    std::filesystem::remove(out);
    const auto alone = samples::run(dir, "swathapply", {"-I", dir.path("line" + std::to_string(n) + ".qz71")});
    ASSERT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(qzu::test::read_file(out), together);
    const auto pings = read_nav(out);
    ASSERT_EQ(pings.size(), 8u);
    EXPECT_NEAR(pings[0].lon, -122.0 + 1e-5 * 10 * n, 1e-7);
  }
}

// A file's parameters are read once to tell whether it is up to date and
// once for the run; the processed file's name from the data file's name
// takes no further reading of them.
TEST(Swathapply, TheParameterFileIsReadOnceForTheCheckAndOnceForTheRun) {
  const struct {
    const char *what, *par;
    bool listed;    // through a datalist giving the format
    int par_reads;  // the format guess reads it once more
  } cases[] = {
      {"no keywords", "## nothing asked\n", false, 3},
      {"a format", "FORMAT 71\n", false, 3},
      {"listed with its format", "## nothing asked\n", true, 3},  // the list looks for a FORMAT in it
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    qzu::test::TempDir dir;
    const std::string in = make_input(dir);
    write_text(in + ".par", c.par);
    write_text(dir.path("survey.qz-1"), in + " 71\n");
    auto options = qzu::test::failing_disk(dir.path(), {{"FAILING_DISK_OPENED", dir.path("opened.log")}});
    const auto r = qzu::test::run("swathapply", {"-I", c.listed ? dir.path("survey.qz-1") : in}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    int par_reads = 0;
    std::istringstream log(qzu::test::read_file(dir.path("opened.log")));
    for (std::string line; std::getline(log, line);) par_reads += line.ends_with(".par");
    EXPECT_EQ(par_reads, c.par_reads);
    EXPECT_EQ(qzu::test::read_file(dir.path("linep.qz71")), qzu::test::read_file(in));
  }
}

// Heap blocks a run takes, as the address sanitizer counts them at exit;
// -1 in a build without it.
long allocations_of(const qzu::test::RunResult &r) {
  std::istringstream err(r.err);
  long mb = 0, calls = -1;
  for (std::string line; std::getline(err, line);)
    if (std::sscanf(line.c_str(), "Stats: %ldM malloced (%*dM for red zones) by %ld calls", &mb, &calls) == 2)
      return calls;
  return -1;
}

// A navigation file is held as its numbers, not as a block per line: a
// survey's navigation of a million lines would otherwise be a million
// allocations.
TEST(Swathapply, ALongNavigationFileIsHeldAsItsNumbers) {
  qzu::test::TempDir dir;
  make_input(dir);
  constexpr int kLines = 10000;
  std::string nav;
  for (int k = 0; k < kLines; ++k) {
    char line[96];
    std::snprintf(line, sizeof line, "%.2f %.6f %.6f\n", kT0 - 30.0 + 0.01 * k, -122.0 + 1e-6 * k, 36.0 + 2e-6 * k);
    nav += line;
  }
  write_text(dir.path("long.txt"), nav);
  write_text(dir.path("short.txt"), "1600000000.0 -121.5 35.5\n1600000002.0 -121.3 35.7\n");
  qzu::test::RunOptions options;
  const char *asan = std::getenv("ASAN_OPTIONS");
  options.env = {{"HOME", dir.path()},
                 {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":print_stats=1:atexit=1"}};
  options.cwd = dir.path();
  long blocks[2] = {};
  for (int n = 0; n < 2; ++n) {
    write_text(dir.path("line.qz71.par"), std::string("NAVMODE 1\nNAVFORMAT 1\nNAVFILE ") + (n ? "long" : "short") +
                                              ".txt\n");
    const auto r = qzu::test::run("swathapply", {"-F", "-I", "line.qz71"}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    blocks[n] = allocations_of(r);
  }
  const auto pings = read_nav(dir.path("linep.qz71"));
  ASSERT_EQ(pings.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(pings[i].lon, -122.0 + 1e-6 * (3000 + 100 * i), 1e-7) << i;
    EXPECT_NEAR(pings[i].lat, 36.0 + 2e-6 * (3000 + 100 * i), 1e-7) << i;
  }
  if (blocks[0] < 0) GTEST_SKIP() << "allocations are counted by the address sanitizer";
  EXPECT_LT(blocks[1] - blocks[0], kLines / 10) << blocks[0] << " blocks, then " << blocks[1];
}

TEST(Swathapply, AnOutputOverTheParametersOrAFileTheyNameIsRefused) {
  for (const char *target : {"line.qz71.par", "tide.txt"}) {
    SCOPED_TRACE(target);
    qzu::test::TempDir dir;
    make_input(dir);
    write_text(dir.path("tide.txt"), "1600000000 1.0\n1600000010 1.0\n");
    write_text(dir.path("line.qz71.par"),
               std::string("OUTFILE ") + target + "\nTIDEMODE 1\nTIDEFILE tide.txt\nTIDEFORMAT 1\n");
    const std::string before = qzu::test::read_file(dir.path(target));
    const auto r = samples::run(dir, "swathapply", {"-I", "line.qz71", "-F"});
    EXPECT_EQ(r.status, QZ_ERROR_BAD_PARAMETER) << r.err;
    EXPECT_NE(r.err.find("will not write its output over a file its parameters read"), std::string::npos) << r.err;
    EXPECT_EQ(qzu::test::read_file(dir.path(target)), before);
  }
}

// An edit save file that is not there, or is a folder, holds no edits to
// apply: the run fails as for any other file the parameters name.
TEST(Swathapply, AMissingEditSaveFileFailsTheRun) {
  for (const char *esf : {"missing.esf", "folder.esf"}) {
    SCOPED_TRACE(esf);
    qzu::test::TempDir dir;
    make_input(dir);
    std::filesystem::create_directory(dir.path("folder.esf"));
    write_text(dir.path("line.qz71.par"), std::string("EDITSAVEMODE 1\nEDITSAVEFILE ") + esf + "\n");
    const auto r = samples::run(dir, "swathapply", {"-I", "line.qz71"});
    EXPECT_EQ(r.status, QZ_ERROR_OPEN_FAIL) << r.err;
    EXPECT_NE(r.err.find(std::string("name: ") + dir.path(esf)), std::string::npos) << r.err;
    EXPECT_FALSE(qzu::test::file_exists(dir.path("linep.qz71")));
  }
}

// OUTFILE a device, named here through a link: the device is written, never
// replaced by a file, and a full one fails the run.
TEST(Swathapply, AnOutputDeviceIsWrittenInPlace) {
  const struct {
    const char *device;
    int status;
  } cases[] = {{"/dev/full", QZ_ERROR_WRITE_FAIL}, {"/dev/null", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.device);
    qzu::test::TempDir dir;
    make_input(dir);
    std::filesystem::create_symlink(c.device, dir.path("dev.out"));
    write_text(dir.path("line.qz71.par"), "OUTFILE dev.out\nDRAFTMODE 1\nDRAFTOFFSET 1.0\n");
    const auto r = samples::run(dir, "swathapply", {"-I", "line.qz71", "-F"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path("dev.out")));
  }
}

}  // namespace test_swathapply
