// Crossing search over a synthetic grid of survey lines, the skip rules
// and mask cells of the search, a survey over the date line, and the file
// navigation status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "crossfix/crossfix_invert.h"
#include "crossfix/crossfix_io.h"
#include "crossfix/crossfix_prog.h"
#include "crossfix_internal.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "support/crfx_synth.hpp"

namespace test_crossfix_search {

namespace {

using crfx_synth::Line;

// Three east-west and three north-south lines, 45 pings 19 m apart (five
// sections of nine pings), each its own survey; they cross in the middle of
// sections 0, 2 and 4 of each line.
class CrossfixGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<crfx_synth::Session>(dir_.path("grid"));
    ASSERT_TRUE(session_->ok());
    std::string list;
    for (int i = 0; i < 3; ++i) {
      Line ew;
      ew.t0 = 1.6e9 + 1000.0 * i;
      ew.x0 = 0;
      ew.y0 = offsets_[i];
      ew.heading = 90;
      ew.spacing = 19;
      Line ns;
      ns.t0 = 1.6e9 + 1000.0 * (3 + i);
      ns.x0 = offsets_[i];
      ns.y0 = 0;
      ns.heading = 0;
      ns.spacing = 19;
      const std::string a = dir_.path("ew" + std::to_string(i) + ".qz71");
      const std::string b = dir_.path("ns" + std::to_string(i) + ".qz71");
      ASSERT_TRUE(crfx_synth::write_line(a, ew));
      ASSERT_TRUE(crfx_synth::write_line(b, ns));
      list += a + " 71\n" + b + " 71\n";
    }
    ASSERT_TRUE(qz::test::write_file(dir_.path("list.qz-1"), list));
    testing::internal::CaptureStderr();
    crossfix_import_data(dir_.path("list.qz-1").c_str(), -1);
    testing::internal::GetCapturedStderr();
  }

  // Index of the section of file f whose nav track spans the point at
  // distance d along the line: first and last nav point bracket it.
  int section_at(int f, double lon, double lat, bool east) {
    const crfx_file &file = crfx.project.files[f];
    for (int s = 0; s < file.num_sections; ++s) {
      const crfx_section &sec = file.sections[s];
      const double a = east ? sec.snav_lon[0] : sec.snav_lat[0];
      const double b = east ? sec.snav_lon[sec.num_snav - 1] : sec.snav_lat[sec.num_snav - 1];
      const double v = east ? lon : lat;
      if (v > a && v < b) return s;
    }
    return -1;
  }

  qz::test::TempDir dir_;
  std::unique_ptr<crfx_synth::Session> session_;
  const double offsets_[3] = {76, 418, 760};
};

TEST_F(CrossfixGrid, FindsEveryTrueCrossingOnceAndNoContinuousNeighbours) {
  const crfx_project &p = crfx.project;
  ASSERT_EQ(p.num_files, 6);
  EXPECT_EQ(p.num_surveys, 6);

  std::set<std::tuple<int, int, int, int>> pairs;
  for (int c = 0; c < p.num_crossings; ++c) {
    const crfx_crossing &x = p.crossings[c];
    EXPECT_TRUE(pairs.emplace(x.file_id_1, x.section_1, x.file_id_2, x.section_2).second) << "crossing " << c;
    EXPECT_FALSE(pairs.count({x.file_id_2, x.section_2, x.file_id_1, x.section_1}) && x.file_id_1 != x.file_id_2);
    // The earlier section comes first; continuous neighbours never cross.
    EXPECT_TRUE(x.file_id_1 < x.file_id_2 || (x.file_id_1 == x.file_id_2 && x.section_1 < x.section_2));
    if (x.file_id_1 == x.file_id_2 && x.section_2 == x.section_1 + 1) {
      EXPECT_EQ(p.files[x.file_id_2].sections[x.section_2].continuity, 0) << "crossing " << c;
    }
    EXPECT_GE(x.overlap, 1);
    EXPECT_LE(x.overlap, 100);
  }

  // Every line intersection lies inside one section of each line: that pair
  // is a true crossing, found once.
  int predicted = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(testing::Message() << "east-west " << i << " north-south " << j);
      const int few = 2 * i, fns = 2 * j + 1;
      double lon = 0, lat = 0;
      crfx_synth::to_lonlat(offsets_[j], offsets_[i], lon, lat);
      const int sew = section_at(few, lon, lat, true), sns = section_at(fns, lon, lat, false);
      ASSERT_GE(sew, 0);
      ASSERT_GE(sns, 0);
      predicted++;
      int found = 0;
      for (int c = 0; c < p.num_crossings; ++c) {
        const crfx_crossing &x = p.crossings[c];
        if (std::tie(x.file_id_1, x.section_1, x.file_id_2, x.section_2) == std::tie(std::min(few, fns), few < fns ? sew : sns, std::max(few, fns), few < fns ? sns : sew)) {
          found++;
          EXPECT_EQ(x.truecrossing, 1);
          EXPECT_GE(x.overlap, 25);
        }
      }
      EXPECT_EQ(found, 1);
    }
  }
  int truecount = 0, good = 0;
  for (int c = 0; c < p.num_crossings; ++c) {
    truecount += p.crossings[c].truecrossing;
    good += p.crossings[c].overlap >= 25;
  }
  EXPECT_EQ(truecount, predicted);
  EXPECT_EQ(p.num_truecrossings, predicted);
  EXPECT_EQ(p.num_goodcrossings, good);
  EXPECT_EQ(p.num_crossings_analyzed, 0);

  // Sorted by the larger key, then the first, then the second.
  for (int c = 1; c < p.num_crossings; ++c)
    EXPECT_LE(crossfix_crossing_compare(&p.crossings[c - 1], &p.crossings[c]), 0) << c;

  const int before = p.num_crossings;
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_findcrossings(), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.num_crossings, before);
  EXPECT_EQ(err.find("added crossing"), std::string::npos);
}

TEST_F(CrossfixGrid, AddCrossingByHandKeepsExistingPairs) {
  crfx_project &p = crfx.project;
  ASSERT_GT(p.num_crossings, 0);
  const crfx_crossing first = p.crossings[0];
  const int before = p.num_crossings;
  crfx.crfx_crossing_select = 7;
  // Both orders of a pair already found change nothing, nor the selection.
  EXPECT_EQ(crossfix_addcrossing(first.file_id_2, first.section_2, first.file_id_1, first.section_1), 1);
  EXPECT_EQ(crossfix_addcrossing(first.file_id_1, first.section_1, first.file_id_2, first.section_2), 1);
  EXPECT_EQ(crossfix_addcrossing(0, 0, 0, 0), 1);
  EXPECT_EQ(crossfix_addcrossing(0, 0, 99, 0), 1);
  EXPECT_EQ(p.num_crossings, before);
  EXPECT_EQ(crfx.crfx_crossing_select, 7);
  // A new pair given in reverse is stored lower pair first and selected.
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_addcrossing(4, 0, 0, 4), 1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(p.num_crossings, before + 1);
  const crfx_crossing &added = p.crossings[before];
  EXPECT_EQ(std::tie(added.file_id_1, added.section_1, added.file_id_2, added.section_2),
            std::make_tuple(0, 4, 4, 0));
  EXPECT_EQ(crfx.crfx_crossing_select, before);
  EXPECT_EQ(crfx.crfx_tie_select, CRFX_SELECT_NONE);
}

TEST_F(CrossfixGrid, NavigationStatusOfTheSelectedSurvey) {
  crfx_project &p = crfx.project;
  crfx.crfx_view_list = 2;
  crfx.crfx_file_select = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_fixednav_file(), 1);
  std::string err = testing::internal::GetCapturedStderr();
  for (int i = 0; i < p.num_files; ++i) EXPECT_EQ(p.files[i].status, i == 3 ? CRFX_FILE_FIXED : CRFX_FILE_GOODNAV);
  EXPECT_NE(err.find("Set file 3 to have fixed nav: "), std::string::npos);
  EXPECT_EQ(p.inversion_status, CRFX_MODEL_OUTOFDATE);
  // Already fixed: nothing changes, nothing is logged.
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_fixednav_file(), 1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Set file"), std::string::npos);
  // With crossings listed the operations do nothing.
  crfx.crfx_view_list = 4;
  EXPECT_EQ(crossfix_poornav_file(), 1);
  EXPECT_EQ(p.files[3].status, CRFX_FILE_FIXED);
}

// In-memory projects of two one-section files for the search's own rules.
crfx_section masked(double lon0, double w, const std::vector<int> &columns, int continuity) {
  crfx_section s{};
  s.lonmin = lon0;
  s.lonmax = lon0 + w;
  s.latmin = 0.0;
  s.latmax = 0.025;
  for (int i : columns)
    for (int j = 0; j < CRFX_MASK_DIM; ++j) s.coverage[i + CRFX_MASK_DIM * j] = 1;
  s.num_snav = 2;
  s.snav_lon[0] = lon0;
  s.snav_lon[1] = lon0 + w;
  s.continuity = continuity;
  return s;
}

TEST(CrossfixSearchRules, MaskCellsAndContinuity) {
  struct Case {
    const char *name;
    crfx_section a, b;
    int crossings;
  };
  const Case cases[] = {
      // Cells are a 25th of the bounds: column 24 of the first ends where
      // column 1 of the second begins, so they only touch.
      {"touching cells", masked(0.0, 0.025, {24}, 0), masked(0.024, 0.025, {1}, 0), 0},
      {"overlapping cells", masked(0.0, 0.025, {24}, 0), masked(0.024, 0.025, {0}, 0), 1},
      {"boxes touch only", masked(0.0, 0.025, {24}, 0), masked(0.025, 0.025, {0}, 0), 0},
      {"continuing run", masked(0.0, 0.025, {24}, 0), masked(0.024, 0.025, {0}, 1), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    crossfix_init_globals();
    crfx_project &p = crfx.project;
    p.open = 1;
    p.num_files = p.num_files_alloc = 2;
    p.files.assign(2, crfx_file{});
    for (int f = 0; f < 2; ++f) {
      p.files[f].id = f;
      p.files[f].num_sections = p.files[f].num_sections_alloc = 1;
    }
    p.files[0].sections = {c.a};
    p.files[1].sections = {c.b};
    p.mtodeglon = p.mtodeglat = 1e-5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(crossfix_findcrossings(), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.num_crossings, c.crossings);
    crossfix_project_reset(p);
  }
}

// A survey over a meridian: two east-going lines across it and two
// north-going ones 30 m either side of it, these recorded with navigation
// errors. What the adjustment makes of it: each crossing as file and section
// ids, overlap and true-crossing flag; the offsets of the ties picked; the
// inverted offsets of every section's nav points, in metres; and, per
// crossing, what its view is made of (see view_of).
struct Adjusted {
  std::vector<std::tuple<int, int, int, int, int, int>> crossings;
  std::vector<double> ties, offsets, views;
};

// Crossing c at no offset, in metres east of the meridian (north of the
// origin): the focus point, the overlap bounds and the plot bounds the
// crossing is loaded with; the misfit grid's bins holding soundings of the
// first section, of the second and of both; the lines drawn inside the
// plot; then the nav points nearest the plot's middle.
std::vector<double> view_of(int c, double meridian) {
  crfx_state &s = crfx;
  const double kx = 1.0 / s.project.mtodeglon, ky = 1.0 / s.project.mtodeglat;
  const auto east = [&](double lon) { return std::remainder(lon - meridian, 360.0) * kx; };
  const auto north = [&](double lat) { return (lat - crfx_synth::kLat0) * ky; };
  const double nan = std::nan("");
  double lon = nan, lat = nan, w = nan, e = nan, so = nan, n = nan;
  int error = 0;
  crossfix_crossing_focuspoint(0, &s.project, c, 0.0, 0.0, &lon, &lat, &error);
  crossfix_crossing_overlapbounds(0, &s.project, c, 0.0, 0.0, &w, &e, &so, &n, &error);
  std::vector<double> v = {east(lon), north(lat), east(w), east(e), north(so), north(n)};
  s.crfx_current_crossing = c;
  s.crfx_current_tie = -1;
  crossfix_crossing_load();
  v.insert(v.end(), {east(s.crfx_plot_lon_min), (s.crfx_plot_lon_max - s.crfx_plot_lon_min) * kx,
                     north(s.crfx_plot_lat_min), north(s.crfx_plot_lat_max)});
  int first = 0, second = 0, both = 0;
  for (size_t k = 0; k < s.crfx_depthgrid_n1.size(); ++k) {
    first += s.crfx_depthgrid_n1[k] > 0;
    second += s.crfx_depthgrid_n2[k] > 0;
    both += s.crfx_depthgrid_n1[k] > 0 && s.crfx_depthgrid_n2[k] > 0;
  }
  v.insert(v.end(), {double(first), double(second), double(both)});
  // Lines of the contour area (the tracks, nav points) inside it.
  struct Lines : crossfix::PlotSink {
    int inside = 0;
    void fill(void *, int, int, int, int, unsigned int, int) override {}
    void rect(void *, int, int, int, int, unsigned int, int) override {}
    void line(void *xg, int x1, int y1, int x2, int y2, unsigned int, int) override {
      inside += xg == &inside && std::min({x1, y1, x2, y2}) >= 0 && std::max({x1, y1, x2, y2}) <= 600;
    }
  } lines;
  crossfix::set_plot_sink(&lines);
  crossfix_set_graphics(&lines.inside, nullptr, nullptr);
  crossfix_naverr_plot(0);
  crossfix_set_graphics(nullptr, nullptr, nullptr);
  crossfix::set_plot_sink(nullptr);
  v.push_back(lines.inside);
  s.crfx_snav_1 = s.crfx_snav_2 = -1;
  crossfix_naverr_snavpoints(300, 300);
  v.insert(v.end(), {double(s.crfx_snav_1), double(s.crfx_snav_2)});
  crossfix_crossing_unload();
  return v;
}

Adjusted adjust_over(const qz::test::TempDir &dir, const std::string &name, double meridian) {
  double mtodeglon = 0, mtodeglat = 0;
  qz_coor_scale(0, crfx_synth::kLat0, &mtodeglon, &mtodeglat);
  const double xm = (meridian - crfx_synth::kLon0) / mtodeglon;  // metres east of the origin to it
  crfx_synth::Session session(dir.path(name));
  EXPECT_TRUE(session.ok());
  struct Start {
    double x0, y0, heading, nav_east, nav_north;
  };
  const Start starts[] = {{xm - 130, -30, 90, 0, 0},
                          {xm - 30.63, -129.71, 0, 3, 0},
                          {xm + 30.37, -129.71, 0, 0, -2},
                          {xm - 130, 30, 90, 0, 0}};
  std::string list;
  for (int i = 0; i < 4; ++i) {
    Line l;
    l.t0 = 1.6e9 + 86400.0 * i;
    l.x0 = starts[i].x0;
    l.y0 = starts[i].y0;
    l.heading = starts[i].heading;
    l.nav_east = starts[i].nav_east;
    l.nav_north = starts[i].nav_north;
    l.floor = crfx_synth::rough_seafloor;
    l.npings = 261;
    l.spacing = 1.0;
    l.beams = 61;
    l.beam_spacing = 1.0;
    const std::string path = dir.path(name + std::to_string(i) + ".qz71");
    EXPECT_TRUE(crfx_synth::write_line(path, l));
    list += path + " 71\n";
  }
  EXPECT_TRUE(qz::test::write_file(dir.path(name + ".qz-1"), list));
  testing::internal::CaptureStderr();
  crossfix_import_data(dir.path(name + ".qz-1").c_str(), -1);
  crfx_synth::set_host_borders();
  crfx.crfx_naverr_mode = 1;
  Adjusted a;
  crossfix_autopick(0);
  for (int c = 0; c < crfx.project.num_crossings; ++c) {
    const std::vector<double> v = view_of(c, meridian);
    a.views.insert(a.views.end(), v.begin(), v.end());
  }
  crfx.crfx_naverr_mode = 0;
  crossfix_invertnav();
  testing::internal::GetCapturedStderr();
  const crfx_project &p = crfx.project;
  for (int c = 0; c < p.num_crossings; ++c) {
    const crfx_crossing &x = p.crossings[c];
    a.crossings.emplace_back(x.file_id_1, x.section_1, x.file_id_2, x.section_2, x.overlap, x.truecrossing);
    for (int t = 0; t < x.num_ties; ++t) a.ties.insert(a.ties.end(), {x.ties[t].offset_x_m, x.ties[t].offset_y_m});
  }
  for (int f = 0; f < p.num_files; ++f)
    for (int t = 0; t < p.files[f].num_sections; ++t) {
      const crfx_section &sec = p.files[f].sections[t];
      for (int k = 0; k < sec.num_snav; ++k)
        a.offsets.insert(a.offsets.end(), {sec.snav_lon_offset[k] / p.mtodeglon, sec.snav_lat_offset[k] / p.mtodeglat});
    }
  return a;
}

// Sections either side of 180, and those across it, cross, tie and invert as
// the same survey does 10 degrees west.
TEST(CrossfixSearchDateLine, SurveyOverTheDateLineIsAdjustedAsAwayFromIt) {
  qz::test::TempDir dir;
  const Adjusted away = adjust_over(dir, "away", 170.0);
  const Adjusted over = adjust_over(dir, "over", 180.0);
  ASSERT_GE(away.crossings.size(), 8u);
  ASSERT_GE(away.ties.size(), 8u);
  EXPECT_EQ(over.crossings, away.crossings);
  // Ties are picked on a misfit grid that falls on the soundings a little
  // differently wherever the survey lies (as much between 160 and 170
  // degrees): a metre apart at most, the inversion half a metre.
  const auto near = [](const std::vector<double> &a, const std::vector<double> &b, double within, const char *what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], within) << i;
  };
  near(over.ties, away.ties, 1.05, "ties, m");
  near(over.offsets, away.offsets, 0.5, "inverted offsets, m");
  near(over.views, away.views, 0.01, "crossing views, m");
  double largest = 0.0;
  for (double o : away.offsets) largest = std::max(largest, std::fabs(o));
  EXPECT_GT(largest, 1.0);  // the errors were taken up
}

}  // namespace

}  // namespace test_crossfix_search
