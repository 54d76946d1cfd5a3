// swathconvert: every shared sample into the generic format and back
// through the library; a vendor file to GSF keeps every sounding; pairs that
// cannot be converted are refused without leaving an output.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qzu_run.hpp"
#include "sonarcore/formats/hdcs/tests/support/hdcs_files.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "swath_samples.hpp"

namespace test_swathconvert {

namespace {

namespace fs = std::filesystem;

using samples::Ping;
using samples::read_pings;

// Same pings, times, positions and soundings, to `tolerance` in depths and
// distances; format 71 keeps a ping's depths and distances in 16-bit steps
// of a 30000th of the largest, which can be coarser.
void expect_same(const std::vector<Ping> &a, const std::vector<Ping> &b, double fixed) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("ping " + std::to_string(i));
    double largest = 0.0;
    for (std::size_t j = 0; j < a[i].flags.size(); ++j)
      largest = std::max({largest, std::fabs(a[i].bath[j]), std::fabs(a[i].across[j]), std::fabs(a[i].along[j])});
    const double tolerance = std::max(fixed, 1.5 * largest / 30000.0);
    EXPECT_NEAR(a[i].time_d, b[i].time_d, 1.0e-5);
    EXPECT_NEAR(a[i].lon, b[i].lon, 1.0e-7);
    EXPECT_NEAR(a[i].lat, b[i].lat, 1.0e-7);
    EXPECT_NEAR(a[i].sonardepth, b[i].sonardepth, 0.01);
    ASSERT_EQ(a[i].flags.size(), b[i].flags.size());
    for (std::size_t j = 0; j < a[i].flags.size(); ++j) {
      EXPECT_EQ(a[i].flags[j], b[i].flags[j]) << j;
      if (a[i].flags[j] == QZ_FLAG_NULL) continue;
      EXPECT_NEAR(a[i].bath[j], b[i].bath[j], tolerance) << j;
      EXPECT_NEAR(a[i].across[j], b[i].across[j], tolerance) << j;
      EXPECT_NEAR(a[i].along[j], b[i].along[j], tolerance) << j;
    }
  }
}

TEST(Swathconvert, EverySampleToTheGenericFormatAndBack) {
  for (const samples::Sample &s : samples::all()) {
    SCOPED_TRACE(s.relative);
    qzu::test::TempDir dir;
    // Bathymetry only (-D) on one sample: the same path with fewer values.
    std::vector<bool> variants = {false};
    if (s.relative == "all/em710_g.all") variants.push_back(true);
    for (const bool bathymetry_only : variants) {
      const std::string out = dir.path(bathymetry_only ? "sample.fbt" : "sample.qz71");
      std::vector<std::string> args = {"-F", std::to_string(s.format) + "/71", "-I", samples::path(s.relative), "-O",
                                       out};
      if (bathymetry_only) args.push_back("-D");
      const auto r = samples::run(dir, "swathconvert", args);
      ASSERT_EQ(r.status, 0) << r.err;
      const auto original = read_pings(samples::path(s.relative), s.format);
      EXPECT_EQ(static_cast<int>(original.size()), s.pings);
      expect_same(original, read_pings(out, QZF_QZVRTAIH), 0.0015);
      EXPECT_EQ(fs::status(out).permissions() & fs::perms::others_read, fs::perms::others_read);
    }
  }
}

TEST(Swathconvert, VendorFileToGsfKeepsEverySounding) {
  qzu::test::TempDir dir;
  for (const char *sample : {"all/em710_g.all", "all/em2045_a_y.all"}) {
    SCOPED_TRACE(sample);
    const std::string gsf = dir.path("out.gsf"), back = dir.path("back.qz71");
    auto r = samples::run(dir, "swathconvert", {"-F58/121", "-I", samples::path(sample), "-O", gsf});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto original = read_pings(samples::path(sample), QZF_EM710RAW);
    expect_same(original, read_pings(gsf, QZF_GSFGENMB), 0.01);
    r = samples::run(dir, "swathconvert", {"-F121/71", "-I", gsf, "-O", back});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_same(original, read_pings(back, QZF_QZVRTAIH), 0.01);
  }
}

// Each value a generic target can hold reads back as the source's, to the
// target's steps: 71 keeps whole amplitudes, GSF tenths.
TEST(Swathconvert, GenericTargetsKeepTheSourceValues) {
  const struct {
    const char *sample;
    int from, to;
    const char *field;  // what drifted
    double amp_step;
  } cases[] = {
      {"all/em710_g.all", 58, 121, "amplitudes", 0.051},
      {"all/em710_g.all", 58, 71, "amplitudes", 1.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " to " + std::to_string(c.to) + ": " + c.field);
    qzu::test::TempDir dir;
    const std::string out = dir.path("out");
    const auto r = samples::run(
        dir, "swathconvert",
        {"-F" + std::to_string(c.from) + "/" + std::to_string(c.to), "-I", samples::path(c.sample), "-O", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto original = read_pings(samples::path(c.sample), c.from);
    const auto converted = read_pings(out, c.to);
    expect_same(original, converted, 0.0015);
    ASSERT_EQ(original.size(), converted.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
      const Ping &a = original[i], &b = converted[i];
      ASSERT_FALSE(a.amp.empty());
      ASSERT_EQ(a.amp.size(), b.amp.size()) << "ping " << i;
      for (std::size_t j = 0; j < a.amp.size(); ++j)
        if (j >= a.flags.size() || a.flags[j] != QZ_FLAG_NULL) {
          EXPECT_NEAR(a.amp[j], b.amp[j], c.amp_step) << "ping " << i << " beam " << j;
        }
    }
  }
}

// Values a target has no place for are left out and told, never written as
// others: format 72 has no beam flags, so it gets the good soundings alone.
TEST(Swathconvert, WhatATargetCannotHoldIsLeftOutAndTold) {
  const struct {
    const char *sample;
    int from, to;
    const char *notice;  // null: nothing left out
    bool through_71;     // the sample made format 71 first
  } cases[] = {
      {"gsf/gsf3_06_4pings.gsf", 121, 72,
       "282 flagged or null soundings, 1728 amplitudes, 0 sidescan pixels, 2 comments\n", false},
      {"gsf/gsf3_06_4pings.gsf", 121, 72,
       "282 flagged or null soundings, 1728 amplitudes, 0 sidescan pixels, 2 comments\n", true},
      {"all/em710_g.all", 58, 121, "0 flagged or null soundings, 0 amplitudes, 20480 sidescan pixels", false},
      {"all/em710_g.all", 58, 71, nullptr, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " to " + std::to_string(c.to) + (c.through_71 ? " through 71" : ""));
    qzu::test::TempDir dir;
    std::string in = samples::path(c.sample);
    int from = c.from;
    if (c.through_71) {
      const std::string qz71 = dir.path("in.qz71");
      ASSERT_EQ(samples::run(dir, "swathconvert", {"-F" + std::to_string(from) + "/71", "-I", in, "-O", qz71}).status,
                0);
      in = qz71, from = QZF_QZVRTAIH;
    }
    const std::string out = dir.path("out");
    const auto r = samples::run(dir, "swathconvert",
                                {"-F" + std::to_string(from) + "/" + std::to_string(c.to), "-I", in, "-O", out});
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.notice)
      EXPECT_NE(r.err.find(c.notice), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err.find("left out"), std::string::npos) << r.err;
    auto expected = read_pings(samples::path(c.sample), c.from);
    if (c.to == QZF_TOVEXQZ1) {
      for (Ping &p : expected) {
        Ping good{p.time_d, p.lon, p.lat, p.sonardepth, {}, {}, {}, {}, {}};
        for (std::size_t j = 0; j < p.flags.size(); ++j) {
          if (p.flags[j] & QZ_FLAG_FLAG) continue;
          good.flags.push_back(QZ_FLAG_NONE);
          good.bath.push_back(p.bath[j]);
          good.across.push_back(p.across[j]);
          good.along.push_back(p.along[j]);
        }
        p = good;
      }
    }
    expect_same(expected, read_pings(out, c.to), 0.0015);
  }
}

// Records copied whole are told too: the singlebeam writers of SEG-Y and of
// the binary soundings pass over a comment (here the MGD77 records without
// a time), the MGD77 one keeps it.
TEST(Swathconvert, CommentsCopiedWholeThatTheWriterPassesOverAreTold) {
  const struct {
    int to;
    const char *notice;  // null: nothing left out
  } cases[] = {{160, "0 sidescan pixels, 264 comments\n"}, {164, "0 sidescan pixels, 264 comments\n"}, {161, nullptr}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.to);
    qzu::test::TempDir dir;
    const auto r = samples::run(dir, "swathconvert",
                                {"-F174/" + std::to_string(c.to), "-I", samples::path("mgd77/ew0112_first4000.m77t"),
                                 "-O", dir.path("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.notice)
      EXPECT_NE(r.err.find(c.notice), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err.find("left out"), std::string::npos) << r.err;
  }
}

// A format-222 line of pings, a beam 20 m deep for each amplitude given:
// its amplitudes are 16 bits unsigned, where format 71's are signed. The
// first ping's first beam lies `deep` down.
bool write_sxp(const std::string &path, const std::vector<std::vector<double>> &pings, double deep = 20.0) {
  void *sonar = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  if (qz_write_init(0, path.c_str(), QZF_SWPLSSXP, &sonar, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  void *store = nullptr;
  qz_get_store(0, sonar, &store, &error);
  bool ok = true;
  double t = 1.6e9;
  for (const auto &amp : pings) {
    const int n = static_cast<int>(amp.size());
    std::vector<char> flags(n, QZ_FLAG_NONE);
    std::vector<double> bath(n, 20.0), across(n), along(n, 0.0), none(1);
    for (int j = 0; j < n; ++j) across[j] = j - n / 2;
    if (t == 1.6e9 && n > 0) bath[0] = deep;
    int time_i[7];
    qz_get_date(0, t, time_i);
    ok = ok && qz_put_all(0, sonar, store, 1, QZ_DATA_DATA, time_i, t, 500000.0, 6000000.0, 0.0, 90.0, n, n, 0,
                          flags.data(), bath.data(), amp.data(), across.data(), along.data(), none.data(), none.data(),
                          none.data(), "", &error) == QZ_SUCCESS;
    t += 1.0;
  }
  return qz_close(0, &sonar, &error) == QZ_SUCCESS && ok;
}

// Amplitudes beyond format 71's 16 bits, and a depth beyond any of its
// scales, are held at its limits and counted in the notice; what it holds
// passes without one.
TEST(Swathconvert, ValuesHeldAtFormat71sLimitsAreTold) {
  const struct {
    const char *what;
    std::vector<std::vector<double>> pings;
    double deep;
    const char *notice;  // null: no notice
  } cases[] = {
      {"all within", {{0.0, 1.0, 32767.0}, {32767.0, 12.0, 300.0}}, 11000.0, nullptr},
      {"at the edge and beyond",
       {{32767.0, 32768.0, 5.0}},
       20.0,
       "0 sidescan pixels; held at its limits: 1 amplitudes, 0 soundings"},
      {"across pings",
       {{65535.0, 40000.0, 1.0}, {32768.0, 2.0, 3.0}},
       20.0,
       "0 sidescan pixels; held at its limits: 3 amplitudes, 0 soundings"},
      {"a depth beyond any scale",
       {{1.0, 2.0, 3.0}},
       1e300,
       "0 sidescan pixels; held at its limits: 0 amplitudes, 1 soundings"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    qzu::test::TempDir dir;
    const std::string in = dir.path("line.sxp"), out = dir.path("out.qz71");
    ASSERT_TRUE(write_sxp(in, c.pings, c.deep));
    const auto source = read_pings(in, QZF_SWPLSSXP);
    ASSERT_EQ(source.size(), c.pings.size());
    const auto r = samples::run(dir, "swathconvert", {"-F222/71", "-I", in, "-O", out});
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.notice)
      EXPECT_NE(r.err.find(c.notice), std::string::npos) << r.err;
    else
      EXPECT_EQ(r.err.find("SWATHCONVERT left out"), std::string::npos) << r.err;
    const auto converted = read_pings(out, QZF_QZVRTAIH);
    ASSERT_EQ(converted.size(), source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
      ASSERT_EQ(converted[i].amp.size(), source[i].amp.size());
      for (std::size_t j = 0; j < source[i].amp.size(); ++j)
        EXPECT_EQ(converted[i].amp[j], std::min(source[i].amp[j], 32767.0)) << i << " " << j;
    }
  }
}

TEST(Swathconvert, SameSystemCopiesWholeRecords) {
  qzu::test::TempDir dir;
  const struct {
    const char *sample;
    int from, to;
  } cases[] = {{"all/em710_g.all", 58, 59}, {"gsf/gsf3_06_4pings.gsf", 121, 121}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string out = dir.path("copy");
    const auto r = samples::run(
        dir, "swathconvert",
        {"-F" + std::to_string(c.from) + "/" + std::to_string(c.to), "-I", samples::path(c.sample), "-O", out});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_same(read_pings(samples::path(c.sample), c.from), read_pings(out, c.to), 0.01);
    fs::remove(out);
  }
}

// A format-151 line of two profiles, with its ".ss_data" sidescan file of
// 6 bytes (a profile's raw sidescan samples in a second file named after the
// first).
std::string hdcs_line(const qzu::test::TempDir &dir) {
  hdcstest::Summary summary;
  summary.version = 3, summary.tool = 10, summary.profile_size = 56, summary.max_beams = 60, summary.beam_size = 28;
  hdcstest::Profile profile;
  hdcstest::Beam beam;
  beam.depth = 25000, beam.across = 50, beam.along = 300, beam.no_samples = 3, beam.centre = 1;
  profile.beams = {beam};
  profile.samples = {10, -20, 30};
  const std::string in = dir.path("line.hdcs");
  hdcstest::write_hdcs(in, summary, {{"", &profile}, {"", &profile}});
  return in;
}

std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The files a format names after its main file come out under the output's
// name, in its folder, and no temporary name is left behind.
TEST(Swathconvert, CompanionFilesFollowTheOutput) {
  qzu::test::TempDir dir;
  const std::string in = hdcs_line(dir);
  ASSERT_EQ(fs::file_size(in + ".ss_data"), 6u);
  fs::create_directory(dir.path("out"));
  const std::string out = dir.path("out/copy.hdcs");
  const auto r = samples::run(dir, "swathconvert", {"-F151/151", "-I", in, "-O", out});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GT(fs::file_size(out), 0u);
  EXPECT_EQ(qzu::test::read_file(out + ".ss_data"), qzu::test::read_file(in + ".ss_data"));
  EXPECT_EQ(names_in(dir.path("out")), (std::vector<std::string>{"copy.hdcs", "copy.hdcs.ss_data"}));
}

// out/copy.hdcs and its sidescan companion as an earlier run left them.
std::string earlier_output(const qzu::test::TempDir &dir) {
  fs::create_directory(dir.path("out"));
  const std::string out = dir.path("out/copy.hdcs");
  qzu::test::write_file(out, "earlier main file\n");
  qzu::test::write_file(out + ".ss_data", "earlier sidescan\n");
  return out;
}

// When one of an output's files cannot be moved into place, the files moved
// before it are taken back: the earlier main file and its companion stay as
// they were, never a new companion beside the old main file.
TEST(Swathconvert, AFailedMoveLeavesTheEarlierFiles) {
  for (const char *refused : {"/copy.hdcs", "/copy.hdcs.ss_data"}) {
    SCOPED_TRACE(refused);
    qzu::test::TempDir dir;
    const std::string in = hdcs_line(dir), out = earlier_output(dir);
    const auto options = qzu::test::failing_disk(dir.path(), {{"FAILING_DISK_RENAME", refused}});
    const auto r = qzu::test::run("swathconvert", {"-F151/151", "-I", in, "-O", out}, options);
    EXPECT_EQ(r.status, QZ_ERROR_WRITE_FAIL) << r.err;
    EXPECT_NE(r.err.find("Unable to write output file"), std::string::npos) << r.err;
    EXPECT_EQ(qzu::test::read_file(out), "earlier main file\n");
    EXPECT_EQ(qzu::test::read_file(out + ".ss_data"), "earlier sidescan\n");
    EXPECT_EQ(names_in(dir.path("out")), (std::vector<std::string>{"copy.hdcs", "copy.hdcs.ss_data"}));
  }
}

// On a folder without hard links each earlier file is moved aside before
// its new one moves in; a run ended then keeps the earlier companion (in the
// hidden folder) instead of removing it with the temporaries.
TEST(Swathconvert, ARunEndedWhileMovingKeepsTheEarlierFiles) {
  qzu::test::TempDir dir;
  const std::string in = hdcs_line(dir), out = earlier_output(dir);
  const auto options = qzu::test::failing_disk(
      dir.path(), {{"FAILING_DISK_NO_LINKS", "1"}, {"FAILING_DISK_RENAME_SIGNAL", "/copy.hdcs"}});
  const auto r = qzu::test::run("swathconvert", {"-F151/151", "-I", in, "-O", out}, options);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  EXPECT_EQ(qzu::test::read_file(out), "earlier main file\n");
  bool kept = false;
  for (const auto &e : fs::recursive_directory_iterator(dir.path("out")))
    kept = kept || (e.is_regular_file() && qzu::test::read_file(e.path().string()) == "earlier sidescan\n");
  EXPECT_TRUE(kept);
}

TEST(Swathconvert, RefusedPairsLeaveNothing) {
  qzu::test::TempDir dir;
  const std::string all = samples::copy(dir, "all/em710_g.all");
  ASSERT_EQ(samples::run(dir, "swathconvert", {"-F58/121", "-I", all, "-O", dir.path("g.gsf")}).status, 0);
  fs::remove(dir.path("g.gsf.inf"));
  const std::string gsf = dir.path("g.gsf");
  const struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      // A vendor format needs records no other system has.
      {{"-F121/58", "-I", gsf, "-O", dir.path("out.all")}, "cannot convert format 121 to format 58"},
      {{"-F58/88", "-I", all, "-O", dir.path("out.s7k")}, "cannot convert format 58 to format 88"},
      {{"-F58/71", "-I", all, "-O", all}, "will not write its output over its input"},
      {{"-F58/71", "-I", dir.path("missing.all"), "-O", dir.path("out.qz71")}, "not initialized for reading"},
      {{"-F58/9999", "-I", all, "-O", dir.path("out.qz71")}, "cannot convert format 58 to format 9999"},
      // Formats that share a system id but not a store: a record of one
      // read as the other's was garbage out, or a crash.
      {{"-F174/171", "-I", samples::path("mgd77/ew0112_first4000.m77t"), "-O", dir.path("out.hs10")},
       "cannot convert format 174 to format 171"},
      {{"-F171/173", "-I", all, "-O", dir.path("out.a77")}, "cannot convert format 171 to format 173"},
      {{"-F62/64", "-I", all, "-O", dir.path("out.bsf")}, "keep their records in different stores"},
      {{"-F64/61", "-I", all, "-O", dir.path("out.mr1")}, "cannot convert format 64 to format 61"},
      // Its writer would keep the trace headers' navigation alone.
      {{"-F160/160", "-I", samples::path("segy/small.sgy"), "-O", dir.path("out.sgy")},
       "cannot copy format 160 to format 160"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = samples::run(dir, "swathconvert", c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"em710_g.all", "g.gsf"}));
  EXPECT_EQ(qzu::test::read_file(all), qzu::test::read_file(samples::path("all/em710_g.all")));
}

// An empty input is refused as the formats whose opening reads a file
// header refuse it, not made into an empty output.
TEST(Swathconvert, AnEmptyInputIsRefused) {
  const struct {
    int format;
    const char *name;
  } cases[] = {{58, "empty.all"},    {261, "empty.kmall"}, {172, "empty.a77"},
               {174, "empty.m77t"},  {121, "empty.gsf"},   {160, "empty.sgy"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    qzu::test::TempDir dir;
    const std::string in = dir.path(c.name);
    qzu::test::write_file(in, "");
    const auto r =
        samples::run(dir, "swathconvert", {"-F" + std::to_string(c.format) + "/71", "-I", in, "-O", dir.path("out")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("The file is empty"), std::string::npos) << r.err;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{c.name});
  }
}

// A record the reader cannot make out is left out, not copied as the ping
// the store still holds from before it.
TEST(Swathconvert, ARecordTheReaderCannotMakeOutIsNotCopiedAsThePingBefore) {
  qzu::test::TempDir dir;
  const std::string in = dir.path("line.mb41");
  qzu::test::write_file(in, samples::sb2100_with_a_stray_line());
  for (const char *pair : {"41/41", "41/71"}) {
    SCOPED_TRACE(pair);
    const std::string out = dir.path(std::string("out") + (pair[3] == '4' ? ".mb41" : ".qz71"));
    const auto r = samples::run(dir, "swathconvert", {"-F", pair, "-I", in, "-O", out});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto original = read_pings(in, 41);
    ASSERT_EQ(original.size(), 2u);
    expect_same(original, read_pings(out, pair[3] == '4' ? 41 : 71), 0.01);
  }
}

// A 7k record cut off inside its ping reads as not made out but keeps the
// kind of a ping; it is left out, not written as a ping of stale values.
TEST(Swathconvert, APingTheReaderCouldNotMakeOutIsLeftOut) {
  const std::string in = std::string(QZ_SOURCE_DIR) + "/fuzz/corpus/format89/format89-pingmotion-count-alloc.s7k";
  for (const int to : {QZF_QZVRTAIH, QZF_GSFGENMB}) {
    SCOPED_TRACE(to);
    qzu::test::TempDir dir;
    const std::string out = dir.path("out");
    const auto r = samples::run(dir, "swathconvert", {"-F89/" + std::to_string(to), "-I", in, "-O", out, "-V"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("1 records the reader could not make out left out"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("0 records written"), std::string::npos) << r.err;
    if (to == QZF_QZVRTAIH) {
      EXPECT_EQ(fs::file_size(out), 0u);
    }
  }
}

}  // namespace

}  // namespace test_swathconvert
