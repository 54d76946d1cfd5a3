// The user defaults file and the version.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>
#include <string>

#include "../process/qz_defaults_internal.h"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_defaults {

namespace {

// A fresh HOME in a temporary folder, restored afterwards.
class DefaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Stays without a value when HOME is not set, so that TearDown can tell an unset variable from
    // an empty one.
    if (const char *h = std::getenv("HOME")) saved_home_ = h;
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qz_defaults_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so HOME is put back for later tests, also
    // after a test that removed it.
    if (saved_home_)
      setenv("HOME", saved_home_->c_str(), 1);
    else
      unsetenv("HOME");
    std::filesystem::remove_all(dir_);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // library reads it. Opening truncates, so each call replaces the whole file.
  void write(const std::string &text) { std::ofstream(std::filesystem::path(dir_) / ".sonarcore_defaults") << text; }

  // The starting values differ from the built-in ones, so a setting the library fails to fill in
  // is noticed.
  struct Controls {
    int format = -9, pings = -9, lonflip = -9;
    double bounds[4] = {};
    int btime[7] = {}, etime[7] = {};
    double speedmin = -9, timegap = -9;
  };
  Controls controls() {
    Controls c;
    // The call returns 1 even when there is no defaults file or no HOME.
    EXPECT_EQ(qz_defaults(0, &c.format, &c.pings, &c.lonflip, c.bounds, c.btime, c.etime, &c.speedmin, &c.timegap), 1);
    return c;
  }
  // Only lonflip and timegap are parameters, because they are the only ones of these controls the
  // tests change through the file; the rest must keep their built-in values.
  static void expect_builtin(const Controls &c, int lonflip = 0, double timegap = 1.0) {
    EXPECT_EQ(c.format, 0);
    EXPECT_EQ(c.pings, 1);
    EXPECT_EQ(c.lonflip, lonflip);
    const double bounds[4] = {-360, 360, -90, 90};
    const int btime[7] = {1962, 2, 21, 10, 30, 0, 0};
    const int etime[7] = {2062, 2, 21, 10, 30, 0, 0};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c.bounds[k], bounds[k]);
    for (int k = 0; k < 7; ++k) {
      EXPECT_EQ(c.btime[k], btime[k]);
      EXPECT_EQ(c.etime[k], etime[k]);
    }
    EXPECT_EQ(c.speedmin, 0.0);
    EXPECT_EQ(c.timegap, timegap);
  }

  std::string dir_;
  std::optional<std::string> saved_home_;
};

// Lonflip, fast-bathymetry version and file buffer as the library gives them.
using Ints = std::array<int, 3>;
Ints int_settings() {
  Ints v{-1, -1, -1};
  qz_lonflip(0, &v[0]);
  qz_fbtversion(0, &v[1]);
  qz_fileiobuffer(0, &v[2]);
  return v;
}

TEST_F(DefaultsTest, MissingFileOrHomeGivesBuiltIns) {
  expect_builtin(controls());
  // The first check had a HOME without a defaults file; now there is no HOME to look in.
  unsetenv("HOME");
  expect_builtin(controls());

  char ps[1024], img[1024], project[1024];
  ASSERT_EQ(qz_env(0, ps, img, project), 1);
  EXPECT_STREQ(ps, "Default");
  EXPECT_STREQ(img, "Default");
  EXPECT_STREQ(project, "none");
  EXPECT_EQ(int_settings(), (Ints{0, 3, 0}));
}

TEST_F(DefaultsTest, WrittenSettingsOverrideBuiltIns) {
  write("lonflip:    1\ntimegap:    5.000000\nuselockfiles:    1\n");
  expect_builtin(controls(), 1, 5.0);
  int v = -1;
  qz_lonflip(0, &v);
  EXPECT_EQ(v, 1);
  v = -1;
  qz_uselockfiles(0, &v);
  // The file says 1, yet 0 comes back: this setting does not follow the file.
  EXPECT_EQ(v, 0);

  // The last of repeated keys wins; an unreadable value keeps what was there.
  write("lonflip: 1\nlonflip: -1\nfbtversion: three\nfileiobuffer:64\n");
  // The second lonflip replaces the first, "three" leaves the built-in 3, and 64 is read although
  // no blank follows its colon.
  EXPECT_EQ(int_settings(), (Ints{-1, 3, 64}));
  write("lonflip: 1\nlonflip: x\n");
  qz_lonflip(0, &v);
  // v held 0 from the lock file check, so this 1 was read from the first lonflip line and survived
  // the unreadable second one.
  EXPECT_EQ(v, 1);

  // Numbers past an int, which %d wraps to another setting, are unreadable.
  write("lonflip: 0\nlonflip: 4294967297\nfbtversion: 4294967298\nfileiobuffer:-4294967232\n");
  // Wrapped to 32 bits these would be 1, 2 and 64. Instead lonflip keeps the 0 read from its
  // earlier line, and the other two keep their built-in 3 and 0.
  EXPECT_EQ(int_settings(), (Ints{0, 3, 0}));
}

// A defaults file saved on another system reads as its '\n' twin, its first
// key too.
TEST_F(DefaultsTest, ForeignLineEndsAndByteOrderMarkReadAsUnix) {
  // Each value differs from its built-in one, so a key lost to a line end or byte order mark
  // shows. lonflip is first, where the mark would sit.
  const std::string unix_text = "lonflip: 1\ntimegap: 5.5\nfbtversion: 2\nfileiobuffer: 64\nproject: survey\n";
  write(unix_text);
  const Ints want = int_settings();
  ASSERT_EQ(want, (Ints{1, 2, 64}));
  for (const auto &[name, body] : qz::test::foreign_texts(unix_text)) {
    SCOPED_TRACE(name);
    write(body);
    EXPECT_EQ(int_settings(), want);
    expect_builtin(controls(), 1, 5.5);
    char ps[1024], img[1024], project[1024];
    ASSERT_EQ(qz_env(0, ps, img, project), 1);
    EXPECT_STREQ(project, "survey");
  }
}

TEST_F(DefaultsTest, TextValuesAreOneWord) {
  const std::string long_word(3000, 'w');
  // The viewer values cover a word with an argument after it, which is dropped, and a value right
  // after the colon. The project line outgrows a 1024-byte buffer: 1023 characters are read, and
  // the 9 of "project: " leave 1014. The commented key after it must not replace that value.
  write("ps viewer: gv --watch\nimg viewer:display\nproject: " + long_word + "\n# project: other\n");
  char ps[1024], img[1024], project[1024];
  ASSERT_EQ(qz_env(0, ps, img, project), 1);
  EXPECT_STREQ(ps, "gv");
  EXPECT_STREQ(img, "display");
  // A line longer than a read is cut, never written past the buffer.
  EXPECT_EQ(std::string(project), std::string(1014, 'w'));
}

TEST_F(DefaultsTest, DisplayKeys) {
  // All eleven values differ from the built-in ones checked below. Some keys are the beginning of
  // others, such as the colour table keys and their _mode twins, so a key must match up to its
  // colon.
  write(
      "gridscope_primary_colortable:3\ngridscope_primary_colortable_mode:1\n"
      "gridscope_primary_shade_mode:4\ngridscope_slope_colortable:5\n"
      "gridscope_slope_colortable_mode:1\ngridscope_secondary_colortable:6\n"
      "gridscope_secondary_colortable_mode:0\ngridscope_illuminate_magnitude:1.5\n"
      "gridscope_illuminate_elevation:30\ngridscope_illuminate_azimuth:270.25\n"
      "gridscope_slope_magnitude:0.5\n");
  int pc, pcm, psm, sc, scm, sec, secm;
  double im, ie, ia, sm;
  ASSERT_EQ(qz_gridscope_defaults(0, &pc, &pcm, &psm, &sc, &scm, &sec, &secm, &im, &ie, &ia, &sm), 1);
  EXPECT_EQ((std::vector<int>{pc, pcm, psm, sc, scm, sec, secm}), (std::vector<int>{3, 1, 4, 5, 1, 6, 0}));
  EXPECT_EQ((std::vector<double>{im, ie, ia, sm}), (std::vector<double>{1.5, 30, 270.25, 0.5}));

  // An empty file brings the built-in values back. The variables still hold the earlier settings,
  // so the call has to write all of them.
  write("");
  ASSERT_EQ(qz_gridscope_defaults(0, &pc, &pcm, &psm, &sc, &scm, &sec, &secm, &im, &ie, &ia, &sm), 1);
  EXPECT_EQ((std::vector<int>{pc, pcm, psm, sc, scm, sec, secm}), (std::vector<int>{0, 0, 2, 0, 0, 0, 1}));
  EXPECT_EQ((std::vector<double>{im, ie, ia, sm}), (std::vector<double>{2.0, 5.0, 90.0, 1.0}));
}

TEST(Version, TextAndNumbers) {
  // The text takes 12 bytes with its terminator.
  char text[16];
  int number = -1, major = -1, minor = -1, release = -1, error = 99;
  ASSERT_EQ(qz_version(0, text, &number, &major, &minor, &release, &error), 1);
  EXPECT_STREQ(text, "1.0.0beta01");
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(release, 0);
  EXPECT_EQ(number, 10000000);
  EXPECT_EQ(error, QZ_ERROR_NONE);
}

}  // namespace

}  // namespace test_defaults
