// grdtrack against values worked out by hand on a small grid written here,
// and the GNSS tide extractor's geoid path run end to end through it.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "nc_grid.hpp"
#include "qzu_run.hpp"
#include "stub_programs.hpp"
#include "swath_samples.hpp"

namespace test_grdtrack {

namespace {

qzu::test::RunResult grdtrack(const qzu::test::TempDir &dir, const std::vector<std::string> &args,
                              const std::string &input) {
  qzu::test::RunOptions options;
  options.input = input;
  options.env = {{"HOME", dir.path()}, {"PATH", stubs::path_with(QZ_BIN_DIR)}};
  return qzu::test::run("grdtrack", args, options);
}

// Nodes at x 10, 11, 12 and y 20, 21, 22; z = x + 10 y except the node
// (12, 22), which has no data.
TEST(Grdtrack, BilinearValuesWorkedOutByHand) {
  qzu::test::TempDir dir;
  const std::string grid = dir.path("small.grd");
  std::vector<float> z;
  for (double y : {20.0, 21.0, 22.0})
    for (double x : {10.0, 11.0, 12.0}) z.push_back(static_cast<float>(x + 10.0 * y));
  z.back() = NAN;
  ASSERT_TRUE(ncgrid::write(grid, {10, 11, 12}, {20, 21, 22}, z));
  const std::string input =
      "10 20\n"            // a node: 210
      "10.5 20.25 t1\n"    // (1-u)(1-v) 210 + u(1-v) 211 + (1-u)v 220 + uv 221 = 213
      "11.75 20.5 1 2\n"   // 211.75 + 0.5 * 10: 216.75
      "12 20\n"            // the east edge: 212
      "370.25 20\n"        // a longitude a turn further: 210.25
      "-3589.5 21\n"       // ten turns back: 220.5
      "1152921504606846976 20\n"  // 2^60, 136 past a whole number of turns
      "-inf 20\n"
      "11.5 21.5\n"        // next to the node without data
      "9.99 21\n"          // outside
      "# comment\n"
      "no numbers here\n";
  const auto r = grdtrack(dir, {"-G" + grid}, input);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "10 20 210\n"
            "10.5 20.25 t1 213\n"
            "11.75 20.5 1 2 216.75\n"
            "12 20 212\n"
            "370.25 20 210.25\n"
            "-3589.5 21 220.5\n"
            "1152921504606846976 20 NaN\n"
            "-inf 20 NaN\n"
            "11.5 21.5 NaN\n"
            "9.99 21 NaN\n"
            "# comment\n");
}

// Track points written on another system are looked up as their Unix twins
// are (blanks in a line echo as they came, so words are compared).
TEST(Grdtrack, TrackPointsFromOtherSystemsReadAsTheirUnixTwins) {
  qzu::test::TempDir dir;
  const std::string grid = dir.path("small.grd");
  std::vector<float> z;
  for (double y : {20.0, 21.0, 22.0})
    for (double x : {10.0, 11.0, 12.0}) z.push_back(static_cast<float>(x + 10.0 * y));
  ASSERT_TRUE(ncgrid::write(grid, {10, 11, 12}, {20, 21, 22}, z));
  const std::string input = "10.5 20.25 t1\n# comment\n11.75 20.5\n12 20\n";
  const auto words = [](const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  const auto want = grdtrack(dir, {"-G" + grid}, input);
  ASSERT_EQ(want.status, 0) << want.err;
  ASSERT_EQ(want.out, "10.5 20.25 t1 213\n# comment\n11.75 20.5 216.75\n12 20 212\n");
  for (const auto &v : qz::test::text_variants()) {
    SCOPED_TRACE(v.name);
    const auto r = grdtrack(dir, {"-G" + grid}, v.make(input));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(words(r.out), words(want.out)) << r.out;
  }
}

// Grids whose columns go round the world once, the first not repeated at
// the end: between the last column and the first (at Greenwich, or at the
// date line) the values run from one to the other, not NaN.
TEST(Grdtrack, RoundTheWorldGridsHaveNoGapAtTheirSeam) {
  qzu::test::TempDir dir;
  const struct {
    const char *name;
    double west;  // 360 columns a degree apart from here
    const char *input, *output;
  } cases[] = {
      // z is the column's number: 359 at the last, 0 at the first.
      {"0 to 359", 0.0, "359.5 -17\n-0.25 -17\n358.5 -17\n", "359.5 -17 179.5\n-0.25 -17 89.75\n358.5 -17 358.5\n"},
      // z is 1000 plus the distance from Greenwich.
      {"-179.5 to 179.5", -179.5, "179.75 -17\n-180 -16.5\n179 -17\n",
       "179.75 -17 1179.5\n-180 -16.5 1179.5\n179 -17 1179\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x;
    std::vector<float> z;
    for (int i = 0; i < 360; ++i) x.push_back(c.west + i);
    for (int row = 0; row < 3; ++row)
      for (int i = 0; i < 360; ++i) z.push_back(static_cast<float>(c.west == 0.0 ? i : 1000.0 + std::fabs(x[i])));
    const std::string grid = dir.path("world.grd");
    ASSERT_TRUE(ncgrid::write(grid, x, {-18, -17, -16}, z));
    const auto r = grdtrack(dir, {"-G" + grid}, c.input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.output);
  }
}

TEST(Grdtrack, MissingOrUnreadableGrid) {
  qzu::test::TempDir dir;
  qzu::test::write_file(dir.path("text.grd"), "not a grid\n");
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{}, {"-G" + dir.path("none.grd")}, {"-G" + dir.path("text.grd")}}) {
    const auto r = grdtrack(dir, args, "1 2\n");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(r.err.empty());
  }
}

// A grid another program wrote, with float coordinates and rows from the
// south: nodes on whole half-degrees, whose coordinates floats hold exactly,
// give the stored depths (read from the file's dump).
TEST(Grdtrack, RealGridNodes) {
  qzu::test::TempDir dir;
  const auto r = grdtrack(dir, {"-G" + samples::path("grids/tut_bathy.nc")},
                          "-66 30\n-63 32\n-65.5 30.5\n-60 35\n-70 32\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "-66 30 -4815\n"
            "-63 32 -4606\n"
            "-65.5 30.5 -4749\n"
            "-60 35 -4547\n"
            "-70 32 NaN\n");
}

std::vector<std::string> tide_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.starts_with("#")) lines.push_back(line);
  return lines;
}

// The Belgica sample's four heights (47.14, 47.33, 47.41, 47.31 m) less a
// geoid of 40 m everywhere, through swathtable | grdtrack, then through the
// navigation companion.
TEST(Grdtrack, GnssTidesWithAGeoid) {
  qzu::test::TempDir dir;
  const std::string file = samples::copy(dir, "all/em2040_0077_belgica.all");
  std::vector<float> z(5 * 5, 40.0f);
  ASSERT_TRUE(ncgrid::write(dir.path("geoid.grd"), {-180, -90, 0, 90, 180}, {-90, -45, 0, 45, 90}, z));
  const std::vector<std::string> expected = {"2022 11 09 12 36 56    7.1400", "2022 11 09 12 36 57    7.3300",
                                             "2022 11 09 12 36 58    7.4100", "2022 11 09 12 36 59    7.3100"};
  for (const bool companion : {false, true}) {
    SCOPED_TRACE(companion ? "with .fnv" : "swathtable");
    if (companion) {
      ASSERT_EQ(samples::run(dir, "swathtable", {"-F58", "-I" + file, "-OtMXYHScRPr=X=Y+X+Y", "-UN"}, file + ".fnv")
                    .status,
                0);
    }
    const auto r = samples::run(dir, "gnsswaterlevel", {"-F58", "-I" + file, "-D0", "-Tgeoid.grd", "-Otide.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Geoid model"), std::string::npos) << r.err;
    EXPECT_EQ(tide_lines(qzu::test::read_file(dir.path("tide.txt"))), expected);
  }
}

}  // namespace

}  // namespace test_grdtrack
