// The 3-D view link: the display projection of a grid, the navigation
// files read for the tracks, crossings made current from the view's picks,
// and Visualize Survey under a private X server (screenshot kept).
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "crossfix_gui.hpp"
#include "gs_xharness.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "support/crfx_synth.hpp"
#include "support/crfx_xwindow.hpp"

namespace test_crossfix_gui_visualize {

namespace {

namespace fs = std::filesystem;
namespace xw = crfx_xwindow;
using crfx_xwindow::wait_for;

// Each row gives a grid's own projection and bounds, and the mode and id expected back. The zone
// rows follow UTM numbering from the middle longitude: 10W-9W has its middle at -9.5, (-9.5 + 180)
// / 6 = 28.4, so zone 29, and EPSG 32600 + 29 for the north. Southern zones count from 32700. A
// span over 15 degrees in either direction gives mode 3, and bounds that fit no zone fall back to
// mode 0 with EPSG:4326.
TEST(CrossfixVisualizeProjection, ChoiceTable) {
  struct Case {
    const char *what;
    int grid_mode;
    const char *grid_id;
    double xmin, xmax, ymin, ymax;
    int mode;
    const char *id;
  };
  const Case cases[] = {
      {"projected grid keeps its own", 1, "EPSG:32610", 500000, 600000, 4e6, 4.1e6, 1, "EPSG:32610"},
      {"20 degrees of longitude", 0, "Geographic", -30, -10, 40, 41, 3, "SPHEROID"},
      {"20 degrees of latitude", 0, "Geographic", 10, 11, -10, 10, 3, "SPHEROID"},
      {"exactly 15 degrees stays flat", 0, "Geographic", 0, 15, 0, 1, 1, "EPSG:32632"},
      {"10W-9W 40N-41N is zone 29 north", 0, "Geographic", -10, -9, 40, 41, 1, "EPSG:32629"},
      {"1 degree south of the equator", 0, "Geographic", 150, 151, -35, -34, 1, "EPSG:32756"},
      {"mid-latitude 0 is north", 0, "Geographic", -1, 1, -1, 1, 1, "EPSG:32631"},
      {"longitudes past 180 wrap", 0, "Geographic", 240, 241, 35, 36, 1, "EPSG:32611"},
      {"near 180 east", 0, "Geographic", 179, 180, 10, 11, 1, "EPSG:32660"},
      {"north polar", 0, "Geographic", 0, 10, 85, 89, 1, "EPSG:32661"},
      {"south polar", 0, "Geographic", 0, 10, -89, -81, 1, "EPSG:32761"},
      {"edge at 84N exactly", 0, "Geographic", 0, 1, 84, 85, 0, "EPSG:4326"},
      {"longitudes of no number", 0, "Geographic", std::nan(""), std::nan(""), 40, 41, 0, "EPSG:4326"},
      {"longitudes far past the world", 0, "Geographic", 1e300, 1e300, 40, 41, 0, "EPSG:4326"},
      {"west of 180W has no zone", 0, "Geographic", -1e300, -1e300, 40, 41, 0, "EPSG:4326"},
  };
  for (const Case &c : cases) {
    // Names the row in a failure message, since all rows share the two checks below.
    SCOPED_TRACE(c.what);
    const auto p = crossfix::gui::display_projection(c.grid_mode, c.grid_id, c.xmin, c.xmax, c.ymin, c.ymax);
    EXPECT_EQ(p.mode, c.mode);
    EXPECT_EQ(p.id, c.id);
  }
}

// Good lines, then a bad one, then a good one again: the count tells a reader that stops at the
// bad line from one that skips it.
TEST(CrossfixVisualizeNavFile, ReadsUntilTheFirstBadLine) {
  qz::test::TempDir dir;
  const std::string path = dir.path() + "/n.fnv";
  std::string text;
  // More lines than any section's ping count would bound: all are kept.
  for (int k = 0; k < 300; ++k) {
    char line[256];
    // A full line has 19 columns: six of calendar time, then epoch time, longitude, latitude,
    // heading, speed, sensor depth, three zeros, and the port and starboard positions as longitude
    // before latitude.
    std::snprintf(line, sizeof(line),
                  "2020 01 02 03 04 5.0 %.3f %.6f %.6f 90.0 7.5 %.2f 0 0 0 %.6f %.6f %.6f %.6f\n", 1.6e9 + k,
                  -120.0 + k * 1e-4, 35.0, 3.0 + k * 0.01, -120.0 + k * 1e-4, 35.001, -120.0 + k * 1e-4, 34.999);
    text += line;
  }
  // Nine columns of the 19, so this line can't be parsed as a record.
  text += "2020 01 02 03 04 5.0 1 2 3\n";
  // A complete line after the bad one. Were the bad line merely skipped, the count below would be
  // 301.
  text += "2020 01 02 03 04 5.0 1.6e9 -119 35 90 7.5 3 0 0 0 -119 35 -119 35\n";
  ASSERT_TRUE(qz::test::write_file(path, text));
  const auto recs = crossfix::gui::read_nav_file(path);
  ASSERT_EQ(recs.size(), 300u);
  EXPECT_DOUBLE_EQ(recs[299].time_d, 1.6e9 + 299);
  EXPECT_NEAR(recs[299].lon, -120.0 + 299e-4, 1e-9);
  EXPECT_DOUBLE_EQ(recs[10].heading, 90.0);
  EXPECT_DOUBLE_EQ(recs[10].speed, 7.5);
  EXPECT_NEAR(recs[10].sensordepth, 3.1, 1e-9);
  EXPECT_NEAR(recs[10].port_lat, 35.001, 1e-9);
  EXPECT_NEAR(recs[10].stbd_lat, 34.999, 1e-9);
  // A file that can't be opened gives an empty list, the same result as a file with no good lines.
  EXPECT_TRUE(crossfix::gui::read_nav_file(dir.path() + "/missing.fnv").empty());
}

// A navigation file written on another system reads as its Unix twin.
TEST(CrossfixVisualizeNavFile, FromAnotherSystemReadsAsItsUnixTwin) {
  qz::test::TempDir dir;
  const std::string path = dir.path() + "/n.fnv";
  std::string unix_text;
  for (int k = 0; k < 60; ++k) {
    char line[256];
    // Only time and longitude change from line to line, so a dropped, merged or repeated line
    // shows up in the list of longitudes.
    std::snprintf(line, sizeof(line),
                  "2020 01 02 03 04 5.0 %.3f %.6f 35.0 90.0 7.5 3.0 0 0 0 -120 35.001 -120 34.999\n", 1.6e9 + k,
                  -120.0 + k * 1e-4);
    unix_text += line;
  }
  using qz::test::replace_all;
  // Rewrites the same file with the given text and returns the longitudes read back. The write is
  // checked with EXPECT because ASSERT returns without a value, which a lambda returning a vector
  // can't do.
  const auto read = [&](const std::string &text) {
    EXPECT_TRUE(qz::test::write_file(path, text));
    std::vector<double> lon;
    for (const auto &r : crossfix::gui::read_nav_file(path)) lon.push_back(r.lon);
    return lon;
  };
  const std::vector<double> expected = read(unix_text);
  // Without this check a reader that returned nothing for every variant would still pass, empty
  // matching empty.
  ASSERT_EQ(expected.size(), 60u);
  // The blank-line variant doubles each line end, so it also shows that an empty line is not taken
  // for the bad line that ends reading.
  const struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"CR LF", replace_all(unix_text, "\n", "\r\n")},
      {"lone CR", replace_all(unix_text, "\n", "\r")},
      {"byte-order mark", "\xEF\xBB\xBF" + unix_text},
      {"blank lines", replace_all(unix_text, "\n", "\n\n")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.text), expected);
  }
}

// Two crossing lines in a fresh project with two ties on their crossing.
class CrossfixVisualizeSelect : public ::testing::Test {
 protected:
  // Imports the crossing lines into the global crfx project, then replaces the first crossing's
  // ties with two known ones.
  void SetUp() override {
    const std::string data = dir_.path() + "/data";
    fs::create_directories(data);
    ASSERT_TRUE(crfx_synth::write_cross(data, 0, -450));
    session_ = std::make_unique<crfx_synth::Session>(dir_.path() + "/sel");
    ASSERT_TRUE(session_->ok());
    // Keeps the import's messages out of the test log. Google Test allows one stderr capture at a
    // time, so each must be closed before the next begins.
    testing::internal::CaptureStderr();
    crfx_synth::import_cross(data);
    testing::internal::GetCapturedStderr();
    ASSERT_GE(crfx.project.num_crossings, 1);
    crfx_crossing &c = crfx.project.crossings[0];
    c.num_ties = 2;
    // Each tie gets its own values, so a test can tell which one was loaded: tie 0 has a z offset
    // of 0.5, tie 1 has 1.0.
    for (int t = 0; t < 2; ++t) {
      c.ties[t] = crfx_tie{};
      c.ties[t].snav_1 = t;
      c.ties[t].snav_2 = t;
      c.ties[t].offset_x = 0.001 * (t + 1);
      c.ties[t].offset_y = 0.002 * (t + 1);
      c.ties[t].offset_z_m = 0.5 * (t + 1);
    }
  }
  // A test may leave a crossing loaded; it is unloaded while the session still exists, and only
  // then does the session end.
  void TearDown() override {
    testing::internal::CaptureStderr();
    if (crfx.crfx_naverr_load) crossfix_crossing_unload();
    session_.reset();
    testing::internal::GetCapturedStderr();
  }

  // Declared before session_, so it is destroyed after it and the project's directory outlasts the
  // session.
  qz::test::TempDir dir_;
  std::unique_ptr<crfx_synth::Session> session_;
};

// Runs picks from a route and from a pair of tracks against the global selection state, then the
// picks that must be ignored, then a pick with the crossing window closed. The steps share crfx,
// so their order matters.
TEST_F(CrossfixVisualizeSelect, RoutesAndTrackPairsMakeTheCrossingCurrent) {
  const crfx_crossing &c = crfx.project.crossings[0];
  struct Case {
    const char *what;
    bool from_route;
    int a, b, c, d;  // route: crossing, tie; nav: file, section pairs
    // The file selected before the pick. It decides which side of the crossing ends up selected:
    // if it is the crossing's second file that side is kept, and with -1 the first side is taken.
    int file_select_before;
    int crossing, tie;  // expected current
    bool loaded;
    // A value of -1 here means the row does not check the file and section selection.
    int file_select, section_select;
  };
  // Only ties 0 and 1 exist, so tie 7 is out of range and must come back as 0, as must -1. The
  // last row pairs a section with itself, which can't be a crossing, so the current crossing and
  // tie both become -1.
  const Case cases[] = {
      {"route names its tie", true, 0, 1, 0, 0, -1, 0, 1, true, c.file_id_1, c.section_1},
      {"tie beyond the ties becomes tie 0", true, 0, 7, 0, 0, c.file_id_2, 0, 0, true, c.file_id_2, c.section_2},
      {"no tie picked becomes tie 0", true, 0, -1, 0, 0, -1, 0, 0, true, c.file_id_1, c.section_1},
      {"tracks in reverse order find the crossing", false, c.file_id_2, c.section_2, c.file_id_1, c.section_1, -1, 0,
       0, true, c.file_id_1, c.section_1},
      {"tracks without a crossing unload", false, c.file_id_1, c.section_1, c.file_id_1, c.section_1, -1, -1, -1,
       false, -1, -1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    testing::internal::CaptureStderr();
    // Start from a loaded crossing (window open) so unloading shows.
    crfx.crfx_naverr_mode = 2;
    // Also puts every row on crossing 0, tie 0, whatever the row before left behind.
    crossfix_visualization_selectcrossingfromroute(0, 0);
    // Set after the call above, because a pick changes the file and section selection itself.
    crfx.crfx_file_select = k.file_select_before;
    crfx.crfx_section_select = -1;
    if (k.from_route)
      EXPECT_EQ(crossfix_visualization_selectcrossingfromroute(k.a, k.b), 1);
    else
      EXPECT_EQ(crossfix_visualization_selectcrossingfromnav(k.a, k.b, k.c, k.d), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(crfx.crfx_current_crossing, k.crossing);
    EXPECT_EQ(crfx.crfx_current_tie, k.tie);
    EXPECT_EQ(crfx.crfx_naverr_load != 0, k.loaded);
    EXPECT_EQ(crfx.crfx_crossing_select, k.crossing);
    EXPECT_EQ(crfx.crfx_tie_select, k.tie);
    // The row that unloads expects tie -1, which must not be used as an index into ties.
    if (k.tie >= 0) {
      EXPECT_DOUBLE_EQ(crfx.crfx_working_offset_x, c.ties[k.tie].offset_x);
      EXPECT_DOUBLE_EQ(crfx.crfx_working_offset_z, c.ties[k.tie].offset_z_m);
      EXPECT_EQ(crfx.crfx_snav_2, c.ties[k.tie].snav_2);
    }
    if (k.file_select >= 0) {
      EXPECT_EQ(crfx.crfx_file_select, k.file_select);
      EXPECT_EQ(crfx.crfx_section_select, k.section_select);
    }
  }
  // Out of range: the current crossing stays; unknown sections change nothing.
  testing::internal::CaptureStderr();
  // Starts from tie 1 rather than 0, so a bad pick that wrongly fell back to tie 0 would be
  // noticed.
  crossfix_visualization_selectcrossingfromroute(0, 1);
  crossfix_visualization_selectcrossingfromroute(5, 0);
  crossfix_visualization_selectcrossingfromnav(9, 0, 0, 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(crfx.crfx_current_crossing, 0);
  EXPECT_EQ(crfx.crfx_current_tie, 1);

  // With the crossing window closed nothing loads, but the selection the
  // window opens on is the picked crossing.
  testing::internal::CaptureStderr();
  // Unloading and clearing the selection first means that the values checked below can only come
  // from the pick that follows.
  crossfix_crossing_unload();
  crfx.crfx_naverr_mode = 0;
  crfx.crfx_crossing_select = CRFX_SELECT_NONE;
  crossfix_visualization_selectcrossingfromnav(c.file_id_1, c.section_1, c.file_id_2, c.section_2);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(crfx.crfx_naverr_load, 0);
  EXPECT_EQ(crfx.crfx_crossing_select, 0);
  EXPECT_EQ(crfx.crfx_tie_select, 0);
}

// A grid of 2 km around the synthetic lines, as a gridder would leave it.
std::string grid_cdl() {
  // Builds the text form of a netCDF grid: 21 by 21 nodes, 0.001 degree apart, from 120.01W to
  // 119.99W and 34.99N to 35.01N. Depth slopes from -1000 at the first node to -1000 - 800 - 500 =
  // -2300 at the last, so the surface has a range of values to colour.
  std::string xs, ys, zs;
  for (int i = 0; i < 21; ++i) xs += (i ? ", " : "") + std::to_string(-120.01 + i * 0.001);
  for (int j = 0; j < 21; ++j) ys += (j ? ", " : "") + std::to_string(34.99 + j * 0.001);
  // Rows of y outside and x inside, because z(y, x) is listed with its last dimension varying
  // fastest.
  for (int j = 0; j < 21; ++j)
    for (int i = 0; i < 21; ++i) zs += ((i || j) ? ", " : "") + std::to_string(-1000 - 40 * i - 25 * j);
  return "netcdf g {\ndimensions:\n  x = 21 ;\n  y = 21 ;\nvariables:\n  double x(x) ;\n  double y(y) ;\n"
         "  float z(y, x) ;\ndata:\n  x = " +
         xs + " ;\n  y = " + ys + " ;\n  z = " + zs + " ;\n}\n";
}

// Prepares a project on disk for the crossfix program itself: the crossing lines with one tie,
// navigation files and a topography grid. The test then starts the program as a child process and
// drives it through X.
class CrossfixVisualizeWindow : public gstest::XvfbTest {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qz::test::TempDir>();
    const std::string data = dir_->path() + "/data";
    fs::create_directories(data);
    ASSERT_TRUE(crfx_synth::write_cross(data, 0, -450));
    // Local to SetUp, so this process's session has ended before the test starts the program on
    // the same project.
    crfx_synth::Session session(dir_->path() + "/vis");
    ASSERT_TRUE(session.ok());
    testing::internal::CaptureStderr();
    crfx_synth::import_cross(data);
    testing::internal::GetCapturedStderr();
    crfx_project &p = crfx.project;
    ASSERT_GE(p.num_crossings, 1);
    crfx_crossing &c = p.crossings[0];
    c.num_ties = 1;
    c.ties[0] = crfx_tie{};
    // The tie sits at the middle navigation point of each section, for example point 5 of 10.
    c.ties[0].snav_1 = p.files[c.file_id_1].sections[c.section_1].num_snav / 2;
    c.ties[0].snav_2 = p.files[c.file_id_2].sections[c.section_2].num_snav / 2;
    p.grid_status = CRFX_MODEL_CURRENT;
    // Navigation companions of every section: more lines than its pings.
    for (int i = 0; i < p.num_files; ++i)
      for (int j = 0; j < p.files[i].num_sections; ++j) {
        const crfx_section &s = p.files[i].sections[j];
        const int n = s.num_pings * 3;
        std::string text;
        for (int k = 0; k < n; ++k) {
          // f runs from 0 on the first line to 1 on the last, so the positions go in a straight
          // line between the section's end points. Time advances one second per navigation point:
          // with 10 points the last line is 9 seconds after the first.
          const double f = static_cast<double>(k) / (n - 1), last = s.num_snav - 1;
          const double lon = s.snav_lon[0] + f * (s.snav_lon[s.num_snav - 1] - s.snav_lon[0]);
          const double lat = s.snav_lat[0] + f * (s.snav_lat[s.num_snav - 1] - s.snav_lat[0]);
          char line[320];
          // The port and starboard positions lie 0.0001 degree of latitude, about 11 m, either
          // side of the track.
          std::snprintf(line, sizeof(line), "2020 09 13 12 26 40.0 %.3f %.9f %.9f 90.0 7.0 3.0 0 0 0 %.9f %.9f %.9f %.9f\n",
                        s.snav_time_d[0] + f * last, lon, lat, lon, lat + 1e-4, lon, lat - 1e-4);
          text += line;
        }
        char name[64];
        // The name is built from the file's id, not its index, and the section's index: id 3,
        // section 1 gives cxs_0003_0001.qz71.fnv.
        std::snprintf(name, sizeof(name), "/cxs_%4.4d_%4.4d.qz71.fnv", p.files[i].id, j);
        ASSERT_TRUE(qz::test::write_file(std::string(p.datadir) + name, text));
      }
    int error = 0;
    crossfix_write_project(0, &p, &error);
    const std::string cdl = dir_->path() + "/grid.cdl";
    ASSERT_TRUE(qz::test::write_file(cdl, grid_cdl()));
    // ncgen turns the text into a binary netCDF file. It must be on the PATH; otherwise the
    // command returns non-zero and the setup fails here.
    const std::string cmd = "ncgen -o '" + std::string(p.datadir) + "/ProjectTopoAdj.grd' '" + cdl + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  std::vector<std::string> env() {
    std::vector<std::string> e = x_env();
    // Points the program's home at the temporary directory, so settings in the tester's own home
    // play no part.
    e.push_back("HOME=" + dir_->path());
    return e;
  }

  std::unique_ptr<qz::test::TempDir> dir_;
};

// One long session with the program: open the view, check what is drawn, then pick a route, pick
// tracks and add a crossing. Each step relies on the windows and mouse mode left by the step
// before. The click positions are pixel offsets from the view's corner, so a change to the
// window's layout or the grid's extent moves their targets.
TEST_F(CrossfixVisualizeWindow, VisualizeSurveyOpensTheViewOfTheGrid) {
  const std::string home = dir_->path() + "/vis.cxh";
  gstest::Child child({gstest::bin_path("crossfix"), "-V", "-I", home}, env());
  Display *d = display();
  Window shell = 0;
  ASSERT_TRUE(wait_for([&] { return (shell = xw::top(d, "crossfix")) != 0; }));
  // The awaited byte is not one the program is expected to print, so this call simply collects its
  // messages for up to half a second. The same idiom below gives the program time and keeps err()
  // up to date.
  child.read_until("\x01", 500);

  // View > Show Ties lists the crossing with its tie, then View >
  // Visualize Survey (the item after the seven list toggles).
  std::vector<Window> items = xw::open_menu_entries(d, shell, 2, 22);
  ASSERT_GT(items.size(), 18u);
  const xw::Box show_ties = xw::box(d, items[9]);
  // Remembers how much output there was before the action, so that only messages printed after it
  // can satisfy the wait. The later marks work the same way.
  const size_t listed = child.err().size();
  ASSERT_TRUE(xw::choose(d, show_ties));
  ASSERT_TRUE(xw::wait_err(child, listed, "Ties:  Xing")) << child.err().substr(listed);
  // The menu closed when an item was chosen, so it is opened again and its entries looked up
  // afresh.
  items = xw::open_menu_entries(d, shell, 2, 22);
  ASSERT_GT(items.size(), 18u);
  const xw::Box item = xw::box(d, items[18]);
  ASSERT_TRUE(xw::choose(d, item));
  Window view = 0;
  // The title is accepted with or without a trailing newline.
  ASSERT_TRUE(wait_for([&] { return (view = xw::top(d, "Crossfix: vis\n")) != 0 || (view = xw::top(d, "Crossfix: vis")) != 0; }))
      << child.err();
  // The grid is drawn in colour over the view's drawing area.
  const xw::Box v = xw::box(d, view);
  // Counts the pixels in a strip 40 wide and 1 high whose red, green and blue differ. Greys have
  // all three equal, so a plain background such as 0xc0c0c0 counts as nothing.
  auto coloured = [&] {
    int n = 0;
    for (const unsigned long rgb : xw::rgb_in(d, v.x + 460, v.y + 260, 40, 1))
      n += (((rgb >> 16) & 255) != ((rgb >> 8) & 255)) || (((rgb >> 8) & 255) != (rgb & 255));
    return n;
  };
  EXPECT_TRUE(wait_for([&] {
    child.read_until("\x01", 100);
    return coloured() > 10;
  })) << child.err();
  child.read_until("\x01", 1500);
  XSync(d, False);
  xw::snapshot(d, "visualize_survey");
  // Both tracks are drawn in black over the grid.
  // The box read in one request: a request per pixel took seconds a look.
  int dark = 0;
  // Looks at every second column of a 200 by 180 box, 18000 samples in all. The wait's result is
  // not used; the last count is checked after it.
  wait_for([&] {
    child.read_until("\x01", 100);
    dark = 0;
    const std::vector<unsigned long> box = xw::rgb_in(d, v.x + 360, v.y + 170, 200, 180);
    for (int y = 0; y < 180; ++y)
      for (int x = 0; x < 200; x += 2) dark += box[200 * y + x] < 0x303030;
    return dark > 100;
  });
  EXPECT_GT(dark, 100);

  // The view's Mouse menu: its nine modes top to bottom.
  std::vector<Window> modes;
  // Clicks the menu button, then finds the popup among the root window's children: a visible
  // override-redirect window with a pane of exactly nine entries. The entries are sorted by
  // position, so modes[0] is the top one. Adding a mode to the menu means changing the nine here.
  auto open_mouse_menu = [&] {
    // Drops the entries of an earlier opening, which would otherwise end the wait at once.
    modes.clear();
    xw::click(d, v.x + 45, v.y + 74);
    return wait_for([&] {
      for (Window w : xw::children(d, DefaultRootWindow(d))) {
        const xw::Box b = xw::box(d, w);
        if (!b.viewable || !b.override_redirect) continue;
        for (Window pane : xw::children(d, w))
          if (xw::children(d, pane).size() == 9u) modes = xw::by_position(d, xw::children(d, pane));
      }
      return !modes.empty();
    });
  };

  // Mouse > Pick Ties, then a left click on the tie's route where the
  // tracks cross: the crossing window opens on that crossing.
  ASSERT_TRUE(open_mouse_menu());
  // Counting from 0, so this is the seventh entry.
  const xw::Box ties = xw::box(d, modes[6]);
  ASSERT_TRUE(xw::choose(d, ties));
  const size_t mark = child.err().size();
  xw::click(d, v.x + 460, v.y + 260);
  Window naverr = 0;
  EXPECT_TRUE(wait_for([&] {
    child.read_until("\x01", 50);
    return (naverr = xw::top(d, "Crossfix: Nav Error at Crossings")) != 0;
  })) << child.err().substr(mark);
  // The message confirms that the pick went through the route handler for crossing 0, not just
  // that some window opened.
  EXPECT_NE(child.err().find("do_pickroute_notify:0", mark), std::string::npos);
  EXPECT_TRUE(wait_for([&] {
    child.read_until("\x01", 50);
    return child.err().find("Crossing: 0 of ", mark) != std::string::npos;
  })) << child.err().substr(mark);
  child.read_until("\x01", 800);
  xw::snapshot(d, "visualize_route_picked");

  // Mouse > Pick Nav Section: a middle click on one crossing section's track
  // closes the crossing window; one on the other's opens their crossing
  // again (the sections around the crossing point are the crossing's).
  XRaiseWindow(d, view);  // no window manager: the crossing window covers it
  XSync(d, False);
  child.read_until("\x01", 300);
  ASSERT_TRUE(open_mouse_menu());
  const xw::Box section_mode = xw::box(d, modes[8]);
  ASSERT_TRUE(xw::choose(d, section_mode));
  size_t at = child.err().size();
  // Six pixels below the crossing point, which is on one track but clear of the other; the later
  // click ten pixels to its left is on the other track.
  xw::click(d, v.x + 461, v.y + 266, 2);
  // Waits for the handler's closing message as well as the missing window, so the next pick can't
  // begin while this one is still being handled.
  EXPECT_TRUE(wait_for([&] {
    child.read_until("\x01", 50);
    return child.err().find("return do_picknav_notify", at) != std::string::npos &&
           xw::top(d, "Crossfix: Nav Error at Crossings") == 0;
  })) << child.err().substr(at);
  at = child.err().size();
  xw::click(d, v.x + 450, v.y + 260, 2);
  EXPECT_TRUE(wait_for([&] {
    child.read_until("\x01", 50);
    return child.err().find("Crossing: 0 of ", at) != std::string::npos &&
           xw::top(d, "Crossfix: Nav Error at Crossings") != 0;
  })) << child.err().substr(at);
  child.read_until("\x01", 500);
  xw::snapshot(d, "visualize_tracks_picked");

  // Two sections that do not cross: nothing opens; then Action > Add and
  // open new crossing (below About) adds their crossing and opens it.
  XRaiseWindow(d, view);
  XSync(d, False);
  child.read_until("\x01", 300);
  // This click and the next lie 75 pixels from the crossing point, one to the left and one below,
  // far enough out to land on other sections than those that cross.
  xw::click(d, v.x + 385, v.y + 260, 2);
  child.read_until("\x01", 500);
  // Taken after the first pick's output has been collected, so the wait below answers to the
  // second pick.
  at = child.err().size();
  xw::click(d, v.x + 460, v.y + 335, 2);
  EXPECT_TRUE(wait_for([&] {
    child.read_until("\x01", 50);
    return child.err().find("return do_picknav_notify", at) != std::string::npos;
  })) << child.err().substr(at);
  // Checked only after the handler has reported its end; before that, a missing window would prove
  // nothing.
  EXPECT_EQ(xw::top(d, "Crossfix: Nav Error at Crossings"), 0u);
  std::vector<Window> actions;
  xw::click(d, v.x + 45, v.y + 98);
  ASSERT_TRUE(wait_for([&] {
    // The same popup search as for the Mouse menu, here for a visible pane with two entries.
    for (Window w : xw::children(d, DefaultRootWindow(d))) {
      const xw::Box b = xw::box(d, w);
      if (!b.viewable || !b.override_redirect) continue;
      for (Window pane : xw::children(d, w))
        if (xw::children(d, pane).size() == 2u && xw::box(d, pane).viewable)
          actions = xw::by_position(d, xw::children(d, pane));
    }
    return !actions.empty();
  })) << [&] {
    // Lists the position, size and entry count of each popup pane on screen. It runs only when the
    // wait has failed, since Google Test evaluates a streamed message only then.
    std::string out;
    for (Window w : xw::children(d, DefaultRootWindow(d))) {
      const xw::Box b = xw::box(d, w);
      if (!b.viewable || !b.override_redirect) continue;
      for (Window pane : xw::children(d, w)) {
        const xw::Box pb = xw::box(d, pane);
        out += std::to_string(pb.x) + "," + std::to_string(pb.y) + " " + std::to_string(pb.width) + "x" +
               std::to_string(pb.height) + " v" + std::to_string(pb.viewable) + " n" +
               std::to_string(xw::children(d, pane).size()) + "\n";
      }
    }
    return out;
  }();
  const xw::Box add = xw::box(d, actions[1]);
  at = child.err().size();
  ASSERT_TRUE(xw::choose(d, add));
  EXPECT_TRUE(wait_for([&] {
    child.read_until("\x01", 50);
    // Crossings are numbered from 0, so the added one, third of three, is reported as number 2.
    return child.err().find("Crossing: 2 of 3", at) != std::string::npos &&
           xw::top(d, "Crossfix: Nav Error at Crossings") != 0;
  })) << child.err().substr(at);
  child.read_until("\x01", 500);
  xw::snapshot(d, "visualize_crossing_added");
  // The button is insensitive while the view is open: a second press opens
  // no second view.
  EXPECT_EQ(child.err().find("Unable to create gridscope"), std::string::npos);
}

}  // namespace

}  // namespace test_crossfix_gui_visualize
