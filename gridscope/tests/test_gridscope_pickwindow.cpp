// Picks and the profile window in the test host: the grid cell under a
// pixel in 2-D and 3-D worked out here from the view's reported projection
// and window, clicks on the background, two-point picks with their profile,
// and the profile plot read back from the X server.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gs_xharness.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_gridscope_pickwindow {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kXmin = 500000.0;
constexpr double kYmin = 5500000.0;
constexpr double kSpacing = 100.0;

// The host's tilted plane.
double plane(double x, double y) {
  return -1000.0 + 0.02 * (x - kXmin) + 0.01 * (y - kYmin);
}

using Fields = std::map<std::string, std::string>;

Fields fields_of(const std::string &line) {
  return gstest::line_fields(line);
}

std::vector<double> numbers(const std::string &slashed) {
  std::vector<double> out;
  std::istringstream parts(slashed);
  std::string part;
  while (std::getline(parts, part, '/')) out.push_back(std::stod(part));
  return out;
}

double num(const Fields &f, const std::string &key) {
  return std::stod(f.at(key));
}

// What the host printed for one --pick: findpoint, notifies, record, profile.
struct PickOutput {
  Fields findpoint, record, profile;
  std::vector<Fields> points;
  std::vector<std::string> notifies;
};

std::vector<PickOutput> picks_of(const std::string &out) {
  std::vector<PickOutput> picks;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("findpoint ", 0) == 0) {
      picks.emplace_back();
      picks.back().findpoint = fields_of(line);
    } else if (picks.empty()) {
      continue;
    } else if (line.rfind("pick instance=", 0) == 0) {
      picks.back().notifies.push_back(line);
    } else if (line.rfind("pickrecord ", 0) == 0) {
      picks.back().record = fields_of(line);
    } else if (line.rfind("profile ", 0) == 0) {
      picks.back().profile = fields_of(line);
    } else if (line.rfind("profilepoint ", 0) == 0) {
      picks.back().points.push_back(fields_of(line));
    }
  }
  return picks;
}

int cell(double coordinate, double origin) {
  return static_cast<int>(std::floor((coordinate - origin) / kSpacing));
}

// The picked position is the centroid of a cell's lower-left or upper-right
// triangle, and its value the mean of that triangle's corners.
void expect_centroid(const std::vector<double> &p) {
  const double fx = (p[0] - kXmin) / kSpacing - cell(p[0], kXmin);
  const double fy = (p[1] - kYmin) / kSpacing - cell(p[1], kYmin);
  const bool lower = std::fabs(fx - 1.0 / 3) < 1e-6 && std::fabs(fy - 1.0 / 3) < 1e-6;
  const bool upper = std::fabs(fx - 2.0 / 3) < 1e-6 && std::fabs(fy - 2.0 / 3) < 1e-6;
  EXPECT_TRUE(lower || upper) << fx << " " << fy;
  const int i = cell(p[0], kXmin), j = cell(p[1], kYmin);
  auto value = [&](int di, int dj) { return plane(kXmin + (i + di) * kSpacing, kYmin + (j + dj) * kSpacing); };
  const double mean =
      lower ? (value(0, 0) + value(1, 0) + value(0, 1)) / 3 : (value(1, 1) + value(1, 0) + value(0, 1)) / 3;
  EXPECT_NEAR(p[4], mean, 1e-3);
}

double angle_between(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

std::vector<std::string> host_args(std::vector<std::string> extra) {
  std::vector<std::string> args = {
      gstest::bin_path("gs_host"), "--window", "--exit-after", "600000", "--tilted", "60", "40"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The window and size on the dump line that holds position at.
bool window_of_line(const std::string &out, size_t at, unsigned long &window, int &width, int &height) {
  const size_t line_start = out.rfind('\n', at) + 1;
  return std::sscanf(out.c_str() + out.find("window=", line_start), "window=%lu geometry=%dx%d", &window, &width,
                     &height) == 3;
}

struct Rgb {
  int r, g, b;
  bool white() const { return r > 245 && g > 245 && b > 245; }
  bool green() const { return g > 200 && r < 60 && b < 60; }
  bool red() const { return r > 200 && g < 60 && b < 60; }
  bool black() const { return r < 80 && g < 80 && b < 80; }
};

// A profile drawn in the profile window: the plot box spans x 0 to 3 and
// y -1.5 a to 1.5 a of a window -0.3 to 3.3 by -1.8 a to 1.8 a.
struct ProfileCase {
  std::vector<double> markers;  // plot x of the green markers inside the box
  bool red_frame;
  const char *label;
};

class GridscopePickWindow : public gstest::XvfbTest {
 protected:
  // Starts the host and reads its picks; the host stays up for captures.
  std::vector<PickOutput> run(const std::vector<std::string> &extra, size_t expected) {
    host_ = std::make_unique<gstest::Child>(host_args(extra), x_env());
    EXPECT_TRUE(host_->read_until("picked\n", 120000)) << host_->out();
    std::vector<PickOutput> picks = picks_of(host_->out());
    EXPECT_EQ(picks.size(), expected) << host_->out();
    return picks;
  }

  // Reads the profile area back after "picked" and checks markers, sections and frame.
  void check_plot(const ProfileCase &c) {
    const std::string out = host_->out();
    const size_t after = out.find("picked\n");
    // The last dump, made once the dialog is up.
    const size_t area_at = out.rfind("parent=gridscope_drawingArea_profile", after);
    ASSERT_NE(area_at, std::string::npos) << out;
    unsigned long window = 0;
    int width = 0, height = 0;
    ASSERT_TRUE(window_of_line(out, area_at, window, width, height));
    const size_t label_at = out.rfind("name=gridscope_profile_label_info", after);
    ASSERT_NE(label_at, std::string::npos);
    EXPECT_NE(out.substr(label_at, out.find('\n', label_at) - label_at).find(std::string("text=") + c.label),
              std::string::npos);

    std::vector<unsigned char> rgb;
    ASSERT_TRUE(capture_window(window, width, height, rgb));
    auto at = [&](int x, int y) {  // y from the top
      const size_t k = (static_cast<size_t>(y) * width + x) * 3;
      return Rgb{rgb[k], rgb[k + 1], rgb[k + 2]};
    };
    auto column = [&](double x) { return static_cast<int>((x + 0.3) / 3.6 * width); };
    const int middle = height / 2;
    const int top = static_cast<int>(height * (0.3 / 3.6));  // the box's top edge from the top

    for (double x : c.markers) {
      SCOPED_TRACE(x);
      int greens = 0;
      for (int dx = -3; dx <= 3; dx++) greens += at(column(x) + dx, middle).green() ? 1 : 0;
      EXPECT_GE(greens, 1);
    }
    // Nothing green elsewhere in the middle row, and no section with markers only.
    int greens = 0;
    for (int x = column(0.0) + 4; x < column(3.0) - 4; x++) greens += at(x, middle).green() ? 1 : 0;
    EXPECT_LE(greens, static_cast<int>(c.markers.size()) * 4);
    if (!c.red_frame) {
      EXPECT_TRUE(at(column(1.5), middle + height / 4).white());
    }
    // The frame's top edge over the middle of the box.
    Rgb edge{255, 255, 255};
    for (int dy = -3; dy <= 3 && edge.white(); dy++) edge = at(column(1.5), top + dy);
    EXPECT_EQ(edge.red(), c.red_frame) << edge.r << "," << edge.g << "," << edge.b;
    EXPECT_EQ(edge.black(), !c.red_frame) << edge.r << "," << edge.g << "," << edge.b;
  }

  std::unique_ptr<gstest::Child> host_;
};

TEST_F(GridscopePickWindow, PicksIn2D) {
  const std::vector<std::pair<int, int>> cells = {{200, 150}, {120, 90}, {300, 220}, {61, 251}};
  std::vector<std::string> args;
  for (const auto &[x, y] : cells) args.insert(args.end(), {"--pick", std::to_string(x) + "," + std::to_string(y)});
  // the white background; due north; due west; across the plane
  args.insert(args.end(),
              {"--pick", "3,4", "--pick", "200,100,200,200", "--pick", "300,150,100,150", "--pick", "80,60,330,240"});
  // Then a route-like profile too steep for its box, in the profile window.
  args.insert(args.end(), {"--dump-widgets", "--profile", "1000/0:-1000:1,500:0:0,1000:1000:1", "--profile-window"});
  const std::vector<PickOutput> picks = run(args, cells.size() + 4);
  ASSERT_EQ(picks.size(), cells.size() + 4);

  const Fields &view = picks[0].record;
  EXPECT_EQ(view.at("viewbounds"), "0/59/0/39") << "the whole grid is in sight";
  const double scale = num(view, "scale");
  const std::vector<double> origin = numbers(view.at("origin"));
  const std::vector<double> window = numbers(view.at("window"));  // left, right, bottom, top
  const std::vector<double> pan = numbers(view.at("pan2d"));
  const double width = num(view, "width"), height = num(view, "height");
  // Grid position under a point of the drawing area (x, y from the bottom left).
  auto grid_at = [&](double x, double y) {
    const double xd = window[0] + x / width * (window[1] - window[0]) - pan[0];
    const double yd = window[2] + y / height * (window[3] - window[2]) - pan[1];
    return std::pair{xd / scale + origin[0], yd / scale + origin[1]};
  };

  for (size_t k = 0; k < cells.size(); k++) {
    SCOPED_TRACE("pixel " + std::to_string(cells[k].first) + "," + std::to_string(cells[k].second));
    const PickOutput &pick = picks[k];
    EXPECT_EQ(pick.findpoint.at("found"), "1");
    EXPECT_EQ(pick.record.at("picks"), "1");
    ASSERT_EQ(pick.notifies.size(), 1u);
    EXPECT_NE(pick.notifies[0].find("kind=1"), std::string::npos);
    const std::vector<double> p = numbers(pick.record.at("p0"));
    const auto [x, y] = grid_at(cells[k].first + 0.5, cells[k].second + 0.5);
    EXPECT_LE(std::abs(cell(p[0], kXmin) - cell(x, kXmin)), 1);
    EXPECT_LE(std::abs(cell(p[1], kYmin) - cell(y, kYmin)), 1);
    expect_centroid(p);
  }

  // Off the grid in 2-D: found, at the position under the pointer, no value; no bell.
  const PickOutput &background = picks[cells.size()];
  EXPECT_EQ(background.findpoint.at("found"), "1");
  const std::vector<double> b = numbers(background.record.at("p0"));
  const auto [bx, by] = grid_at(3, 4);
  EXPECT_NEAR(b[0], bx, 1e-3);
  EXPECT_NEAR(b[1], by, 1e-3);
  EXPECT_LT(b[0], kXmin);
  EXPECT_EQ(b[4], 0.0);
  EXPECT_EQ(background.notifies.size(), 1u);
  EXPECT_EQ(background.record.at("bells"), "0");

  // Two points: bearing and range from the two picked positions; north and west.
  const double expected_bearing[] = {0.0, 270.0, 54.0};
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    const PickOutput &pick = picks[cells.size() + 1 + k];
    EXPECT_EQ(pick.record.at("picks"), "2");
    ASSERT_EQ(pick.notifies.size(), 1u);
    EXPECT_NE(pick.notifies[0].find("kind=2"), std::string::npos);
    const std::vector<double> p = numbers(pick.record.at("p0"));
    const std::vector<double> q = numbers(pick.record.at("p1"));
    const double dx = q[0] - p[0], dy = q[1] - p[1];
    EXPECT_NEAR(num(pick.record, "range"), std::hypot(dx, dy), 1e-3);
    double bearing = std::atan2(dx, dy) * 180.0 / kPi;
    if (bearing < 0) bearing += 360.0;
    EXPECT_NEAR(num(pick.record, "bearing"), bearing, 1e-6);
    EXPECT_LT(angle_between(bearing, expected_bearing[k]), k < 2 ? 1.0 : 10.0);
  }

  // The profile across the plane: distances from the first point, values of the plane.
  const PickOutput &across = picks.back();
  EXPECT_EQ(across.profile.at("status"), "1");
  EXPECT_EQ(across.profile.at("source"), "Two");  // "Two point pick", cut at the blank
  const std::vector<double> p = numbers(across.record.at("p0"));
  const std::vector<double> q = numbers(across.record.at("p1"));
  const int n = std::stoi(across.profile.at("npoints"));
  EXPECT_EQ(n, std::stoi(across.record.at("segment")));
  ASSERT_EQ(across.points.size(), static_cast<size_t>(n));
  // One point per crossed grid line and the two ends.
  EXPECT_EQ(n, std::abs(cell(q[0], kXmin) - cell(p[0], kXmin)) + std::abs(cell(q[1], kYmin) - cell(p[1], kYmin)) + 2);
  EXPECT_NEAR(num(across.profile, "length"), std::hypot(q[0] - p[0], q[1] - p[1]), 1e-3);
  for (int k = 0; k < n; k++) {
    SCOPED_TRACE(k);
    const Fields &point = across.points[k];
    const double x = num(point, "xgrid"), y = num(point, "ygrid");
    EXPECT_EQ(point.at("boundary"), k == 0 || k == n - 1 ? "1" : "0");
    EXPECT_NEAR(num(point, "zdata"), plane(x, y), 1e-3);
    EXPECT_NEAR(num(point, "distance"), std::hypot(x - p[0], y - p[1]), 1e-3);
  }
  EXPECT_NEAR(num(across.points.back(), "distance"), num(across.profile, "length"), 1e-3);

  // Values beyond the box are drawn at its edge and turn the frame red.
  check_plot({{}, true, "Profile Source: Route| Length: 1000.00 m| Vertical Range: | -1000.00 to 1000.00 m|"});
}

// Column-major 4 x 4 matrices.
struct Matrix {
  double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Matrix operator*(const Matrix &b) const {
    Matrix r;
    for (int c = 0; c < 4; c++)
      for (int row = 0; row < 4; row++) {
        double s = 0;
        for (int k = 0; k < 4; k++) s += m[k * 4 + row] * b.m[c * 4 + k];
        r.m[c * 4 + row] = s;
      }
    return r;
  }
};

Matrix translate(double x, double y, double z) {
  Matrix t;
  t.m[12] = x, t.m[13] = y, t.m[14] = z;
  return t;
}

Matrix rotate(double degrees, double x, double y, double z) {
  const double n = std::sqrt(x * x + y * y + z * z);
  x /= n, y /= n, z /= n;
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  Matrix r;
  const double v[9] = {x * x * (1 - c) + c,     y * x * (1 - c) + z * s, x * z * (1 - c) - y * s,
                       x * y * (1 - c) - z * s, y * y * (1 - c) + c,     y * z * (1 - c) + x * s,
                       x * z * (1 - c) + y * s, y * z * (1 - c) - x * s, z * z * (1 - c) + c};
  for (int col = 0; col < 3; col++)
    for (int row = 0; row < 3; row++) r.m[col * 4 + row] = v[col * 3 + row];
  return r;
}

Matrix perspective(double fovy, double aspect, double near, double far) {
  const double f = 1.0 / std::tan(fovy * kPi / 360);
  Matrix p;
  p.m[0] = f / aspect;
  p.m[5] = f;
  p.m[10] = (far + near) / (near - far);
  p.m[11] = -1;
  p.m[14] = 2 * far * near / (near - far);
  p.m[15] = 0;
  return p;
}

TEST_F(GridscopePickWindow, PicksIn3D) {
  const std::vector<std::pair<int, int>> cells = {{200, 60}, {150, 80}, {260, 100}, {180, 35}};
  // With the profile window at twice the width, to be scrolled.
  std::vector<std::string> args = {"--display",       "3d",    "--view-elevation", "60",
                                   "--pick",          "2,297", "--dump-widgets",   "--profile-window",
                                   "--profile-width", "2"};
  for (const auto &[x, y] : cells) args.insert(args.end(), {"--pick", std::to_string(x) + "," + std::to_string(y)});
  // Pressed on the grid, dragged and released off it.
  args.insert(args.end(), {"--pick", "200,60,2,297"});
  const std::vector<PickOutput> picks = run(args, cells.size() + 2);
  ASSERT_EQ(picks.size(), cells.size() + 2);

  // The background: nothing found, a bell, no pick and no notify.
  const PickOutput &background = picks[0];
  EXPECT_EQ(background.findpoint.at("found"), "0");
  EXPECT_EQ(background.record.at("picks"), "0");
  EXPECT_EQ(background.record.at("kind"), "0");
  EXPECT_EQ(background.record.at("bells"), "1");
  EXPECT_TRUE(background.notifies.empty());

  const Fields &view = picks[1].record;
  const double scale = num(view, "scale");
  const std::vector<double> origin = numbers(view.at("origin"));
  const std::vector<double> pan = numbers(view.at("pan3d"));
  const std::vector<double> angles = numbers(view.at("angles"));  // view elevation, azimuth, model elevation, azimuth
  const float aspect = static_cast<float>(num(view, "aspect"));
  const double eye = num(view, "eye"), exageration = num(view, "exageration");
  const double width = num(view, "width"), height = num(view, "height");
  const double d = static_cast<float>(4.32 / aspect);
  const Matrix transform = perspective(40.0, aspect, 0.03, 3000.0) * translate(0, 0, eye - d) *
                           rotate(angles[0] - 90, 1, 0, 0) * rotate(angles[1], 0, 1, 1) *
                           translate(pan[0], pan[1], pan[2] - d) * rotate(angles[2] - 90, 1, 0, 0) *
                           rotate(angles[3], 0, 0, 1);
  // Pixel of a grid node, y from the bottom.
  auto pixel_of = [&](int i, int j) {
    const double x = kXmin + i * kSpacing, y = kYmin + j * kSpacing;
    const double v[4] = {(x - origin[0]) * scale, (y - origin[1]) * scale,
                         (plane(x, y) * exageration - origin[2]) * scale, 1.0};
    double c[4] = {};
    for (int row = 0; row < 4; row++)
      for (int k = 0; k < 4; k++) c[row] += transform.m[k * 4 + row] * v[k];
    return std::pair{(c[0] / c[3] + 1) / 2 * width, (c[1] / c[3] + 1) / 2 * height};
  };

  for (size_t k = 0; k < cells.size(); k++) {
    SCOPED_TRACE("pixel " + std::to_string(cells[k].first) + "," + std::to_string(cells[k].second));
    const PickOutput &pick = picks[k + 1];
    ASSERT_EQ(pick.findpoint.at("found"), "1");
    EXPECT_EQ(pick.notifies.size(), 1u);
    // The node drawn nearest to the pixel's centre.
    int ni = -1, nj = -1;
    double best = 1e300;
    for (int i = 0; i < 60; i++)
      for (int j = 0; j < 40; j++) {
        const auto [px, py] = pixel_of(i, j);
        const double dist = std::hypot(px - (cells[k].first + 0.5), py - (cells[k].second + 0.5));
        if (dist < best) best = dist, ni = i, nj = j;
      }
    const std::vector<double> p = numbers(pick.record.at("p0"));
    // The picked cell has the nearest node among its corners, give or take a cell.
    const int i = cell(p[0], kXmin), j = cell(p[1], kYmin);
    // The bounds of what is in sight hold every cell picked on the grid.
    const std::vector<double> bounds = numbers(pick.record.at("viewbounds"));
    EXPECT_TRUE(i >= bounds[0] && i + 1 <= bounds[1] && j >= bounds[2] && j + 1 <= bounds[3]);
    EXPECT_TRUE(ni >= i - 1 && ni <= i + 2 && nj >= j - 1 && nj <= j + 2)
        << "picked cell " << i << "," << j << " nearest node " << ni << "," << nj;
    expect_centroid(p);
  }

  // The drag off the grid rings the bell and keeps the one point, which the release reports.
  const PickOutput &dragged = picks.back();
  EXPECT_EQ(dragged.record.at("picks"), "1");
  EXPECT_EQ(dragged.record.at("bells"), "2");
  ASSERT_EQ(dragged.notifies.size(), 1u);
  EXPECT_NE(dragged.notifies[0].find("kind=1"), std::string::npos);
  EXPECT_EQ(dragged.record.at("p0"), picks[1].record.at("p0"));

  // The profile area: twice the scrolled window's width less 20, its height less 35.
  const std::string &out = host_->out();
  auto geometry = [&](const std::string &key) {
    const size_t at = out.rfind(key, out.find("picked\n"));
    int w = 0, h = 0;
    EXPECT_NE(at, std::string::npos) << key;
    if (at != std::string::npos)
      std::sscanf(out.c_str() + out.find("geometry=", out.rfind('\n', at) + 1), "geometry=%dx%d", &w, &h);
    return std::pair{w, h};
  };
  const auto [sw, sh] = geometry("name=gridscope_scrolledWindow_profile ");
  const auto [aw, ah] = geometry("parent=gridscope_drawingArea_profile");
  EXPECT_EQ(aw, 2 * (sw - 20));
  EXPECT_EQ(ah, sh - 35);
}

TEST_F(GridscopePickWindow, ProfileOfTwoBoundaryPointsAndDismiss) {
  // Two boundary points inside a longer path: two green markers, no section, a black frame.
  run({"--dump-widgets", "--profile", "1000/250:0:1,750:0:1", "--profile-window"}, 0);
  check_plot({{0.75, 2.25}, false, "Profile Source: Route| Length: 750.00 m| Vertical Range: | 0.00 to 0.00 m|"});

  // Dismiss closes the dialog.
  const std::string out = host_->out();
  const size_t button_at = out.rfind("name=gridscope_profile_pushButton_dismiss");
  ASSERT_NE(button_at, std::string::npos);
  int bw = 0, bh = 0, bx = 0, by = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + out.find("geometry=", button_at), "geometry=%dx%d+%d+%d", &bw, &bh, &bx, &by), 4);
  for (const std::vector<std::string> &step :
       {std::vector<std::string>{"mousemove", std::to_string(bx + bw / 2), std::to_string(by + bh / 2)},
        std::vector<std::string>{"click", "1"}}) {
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    argv.insert(argv.end(), step.begin(), step.end());
    EXPECT_EQ(gstest::run_child(argv, x_env(), 120000).exit_status, 0);
  }
  bool closed = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int dumps = 1; !closed && std::chrono::steady_clock::now() < end; dumps++) {
    kill(host_->pid(), SIGUSR1);
    ASSERT_TRUE(host_->read_until("redumped\n", 120000, dumps)) << host_->out();
    const std::string &now = host_->out();
    const size_t form = now.rfind("name=gridscope_form_profile ");
    closed = form != std::string::npos && now.compare(now.find("managed=", form), 10, "managed=0 ") == 0;
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(closed);
}

// Soundings of a known plane under one east-going line, written as a swath
// file (format 71) around (lon0, lat0): 201 pings 1 m apart, 41 beams 1 m
// apart across track. depth(x, y) in metres east and north of the origin.
bool write_plane_line(const std::string &path, double lon0, double lat0, double (*depth)(double, double)) {
  void *sonar = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  if (qz_write_init(0, path.c_str(), 71, &sonar, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  void *store = nullptr;
  qz_get_store(0, sonar, &store, &error);
  double mlon = 0, mlat = 0;
  qz_coor_scale(0, lat0, &mlon, &mlat);
  constexpr int kBeams = 41;
  std::vector<char> flags(kBeams, static_cast<char>(QZ_FLAG_NONE));
  std::vector<double> bath(kBeams), across(kBeams), along(kBeams, 0.0), none(1);
  bool ok = true;
  double t = 1.6e9;
  for (int p = 0; p <= 200 && ok; ++p, t += 1.0) {
    for (int b = 0; b < kBeams; ++b) {
      across[b] = b - 20.0;
      bath[b] = depth(p, -across[b]);  // heading east: starboard is south
    }
    int time_i[7];
    qz_get_date(0, t, time_i);
    ok = qz_put_all(0, sonar, store, 1, QZ_DATA_DATA, time_i, t, lon0 + p * mlon, lat0, 1.0, 90.0, kBeams, 0, 0,
                    flags.data(), bath.data(), nullptr, across.data(), along.data(), none.data(), none.data(),
                    none.data(), "", &error) == QZ_SUCCESS;
  }
  return qz_close(0, &sonar, &error) == QZ_SUCCESS && ok;
}

// A grid made by the gridder from soundings of a known plane opens in the
// view host through the grid reader: the view draws it (many shades where
// the plane slopes) and picks read the plane's elevation where they land.
TEST_F(GridscopePickWindow, GridderOutputOpensWithItsValues) {
  constexpr double kLon0 = -70.0, kLat0 = 40.0;
  auto depth = [](double x, double y) { return 100.0 + 0.05 * x - 0.03 * y; };
  const qz::test::TempDir dir;
  ASSERT_TRUE(write_plane_line(dir.path() + "/a.qz71", kLon0, kLat0, depth));
  qz::test::write_file(dir.path() + "/list.qz-1", std::string("a.qz71 71\n"));
  const gstest::ChildResult gridded =
      gstest::run_child({"/bin/sh", "-c",
                         "cd '" + dir.path() + "' && '" + gstest::bin_path("surfacebuilder") +
                             "' -I list.qz-1 -E 2/2 -A2 -F1 -N -O g"},
                        {}, 120000);
  ASSERT_EQ(gridded.exit_status, 0) << gridded.out << gridded.err;
  const std::vector<std::pair<int, int>> cells = {{200, 150}, {100, 150}, {300, 150}};
  std::vector<std::string> args = {gstest::bin_path("gs_host"), "--window", "--exit-after", "600000",
                                   "--grd", dir.path() + "/g.grd", "--dump-widgets"};
  for (const auto &[x, y] : cells) args.insert(args.end(), {"--pick", std::to_string(x) + "," + std::to_string(y)});
  host_ = std::make_unique<gstest::Child>(args, x_env());
  ASSERT_TRUE(host_->read_until("picked\n", 120000)) << host_->out() << host_->err();
  const std::string out = host_->out();
  const Fields grid = gstest::fields_after(out, "grd nx=");
  ASSERT_FALSE(grid.empty()) << out;
  EXPECT_EQ(grid.at("mode"), "0");
  double mlon = 0, mlat = 0;
  qz_coor_scale(0, kLat0, &mlon, &mlat);
  // The swath: 200 m east from the origin, 20 m either side (a cell's slack).
  EXPECT_NEAR((num(grid, "xmin") - kLon0) / mlon, 0.0, 2.5);
  EXPECT_NEAR((num(grid, "xmax") - kLon0) / mlon, 200.0, 2.5);
  EXPECT_NEAR((num(grid, "ymin") - kLat0) / mlat, -20.0, 2.5);
  EXPECT_NEAR((num(grid, "ymax") - kLat0) / mlat, 20.0, 2.5);
  const std::vector<PickOutput> picks = picks_of(out);
  ASSERT_EQ(picks.size(), cells.size()) << out;
  std::vector<double> values;
  for (const PickOutput &pick : picks) {
    SCOPED_TRACE(pick.findpoint.at("x"));
    ASSERT_EQ(pick.findpoint.at("found"), "1");
    const std::vector<double> p = numbers(pick.record.at("p0"));
    const double x = (p[0] - kLon0) / mlon, y = (p[1] - kLat0) / mlat;
    ASSERT_GT(x, 2.0);
    ASSERT_LT(x, 198.0);
    ASSERT_LT(std::fabs(y), 18.0) << "inside the swath";
    // The value is that of the picked node triangle: within the plane's
    // rise over one 2 m cell each way of the pointer's position.
    EXPECT_NEAR(p[4], -depth(x, y), 2.0 * (0.05 + 0.03)) << "topography at " << x << " " << y;
    values.push_back(p[4]);
  }
  EXPECT_GT(values[0], values[2]) << "deeper to the east";
  EXPECT_LT(values[0], values[1]);
  // The drawing area's picture: the sloping plane in many shades.
  const size_t area_at = out.rfind("class=GLwMDrawingArea", out.find("picked\n"));
  ASSERT_NE(area_at, std::string::npos) << out;
  unsigned long window = 0;
  int width = 0, height = 0;
  ASSERT_TRUE(window_of_line(out, area_at, window, width, height));
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(capture_window(window, width, height, rgb));
  std::set<unsigned long> shades;
  for (size_t k = 0; k + 2 < rgb.size(); k += 3) shades.insert((rgb[k] << 16) | (rgb[k + 1] << 8) | rgb[k + 2]);
  EXPECT_GT(shades.size(), 20u) << "a drawn grid, not an empty area";
}

}  // namespace

}  // namespace test_gridscope_pickwindow
