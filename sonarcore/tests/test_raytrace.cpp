// Ray tracing checked against an independent numerical integration of the
// ray equations (dr/dt = v^2 s, ds/dt = -grad v / v).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_raytrace.h"
#include "sonarcore/qz_status.h"

namespace test_raytrace {

namespace {

constexpr double kDtr = M_PI / 180.0;

struct Profile {
  std::vector<double> depth, speed;

  double v(double z) const {
    const size_t i = layer(z);
    return speed[i] + gradient(i) * (z - depth[i]);
  }
  double dvdz(double z) const { return gradient(layer(z)); }

 private:
  size_t layer(double z) const {
    size_t i = 0;
    while (i + 2 < depth.size() && z >= depth[i + 1]) i++;
    return i;
  }
  double gradient(size_t i) const { return (speed[i + 1] - speed[i]) / (depth[i + 1] - depth[i]); }
};

struct Point {
  double x, z;
};

// Fourth-order Runge-Kutta on the ray equations with a fixed small step.
Point integrate(const Profile &p, double z0, double angle_deg, double t_end) {
  const double v0 = p.v(z0);
  double s[4] = {0.0, z0, std::sin(angle_deg * kDtr) / v0, std::cos(angle_deg * kDtr) / v0};
  auto deriv = [&](const double *y, double *d) {
    const double v = p.v(y[1]);
    d[0] = v * v * y[2];
    d[1] = v * v * y[3];
    d[2] = 0.0;
    d[3] = -p.dvdz(y[1]) / v;
  };
  const int steps = static_cast<int>(std::ceil(t_end / 2e-5));
  const double h = t_end / steps;
  for (int n = 0; n < steps; n++) {
    double k1[4], k2[4], k3[4], k4[4], y[4];
    deriv(s, k1);
    for (int i = 0; i < 4; i++) y[i] = s[i] + 0.5 * h * k1[i];
    deriv(y, k2);
    for (int i = 0; i < 4; i++) y[i] = s[i] + 0.5 * h * k2[i];
    deriv(y, k3);
    for (int i = 0; i < 4; i++) y[i] = s[i] + h * k3[i];
    deriv(y, k4);
    for (int i = 0; i < 4; i++) s[i] += h / 6.0 * (k1[i] + 2 * k2[i] + 2 * k3[i] + k4[i]);
  }
  return {s[0], s[1]};
}

class Model {
 public:
  explicit Model(const Profile &p) : profile_(p) {
    int error = -1;
    EXPECT_EQ(qz_rt_init(0, static_cast<int>(p.depth.size()), p.depth.data(), p.speed.data(), &model_, &error), 1);
    EXPECT_EQ(error, QZ_ERROR_NONE);
  }
  ~Model() {
    int error = -1;
    qz_rt_deall(0, &model_, &error);
    EXPECT_EQ(model_, nullptr);
  }
  Model(const Model &) = delete;
  Model &operator=(const Model &) = delete;

  struct Ray {
    int status = -1, error = -1, raystat = -1, nplot = -1;
    double x = -1, z = -1, t = -1;
    std::vector<double> xplot, zplot;
  };
  Ray trace(double z0, double angle, double end_time, int nplot_max = 0, int ssv_mode = 0, double surface_vel = 0.0) {
    Ray r;
    const size_t n = static_cast<size_t>(std::abs(nplot_max)) + 1;
    r.xplot.assign(n, NAN);
    r.zplot.assign(n, NAN);
    r.status = qz_rt(0, model_, z0, angle, end_time, ssv_mode, surface_vel, 0.0, nplot_max, &r.nplot, r.xplot.data(),
                     r.zplot.data(), &r.x, &r.z, &r.t, &r.raystat, &r.error);
    return r;
  }
  const Profile &profile() const { return profile_; }

 private:
  Profile profile_;
  void *model_ = nullptr;
};

TEST(RayTrace, VerticalRayInConstantWater) {
  Model m({{0, 1000}, {1500, 1500}});
  const auto r = m.trace(0, 0, 0.2);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.error, QZ_ERROR_NONE);
  EXPECT_NEAR(r.z, 300.0, 1e-9);
  EXPECT_EQ(r.x, 0.0);
  EXPECT_NEAR(r.t, 0.2, 1e-12);
  EXPECT_EQ(r.raystat, QZ_RT_DOWN);
}

// Layered profiles against the integrated ray. x is the unsigned distance.
TEST(RayTrace, LayeredCasesMatchIntegratedRays) {
  const Profile constant{{0, 200, 1000}, {1500, 1500, 1500}};
  const Profile gradient{{0, 1000}, {1500, 1520}};
  const Profile steep{{0, 100, 1000}, {1500, 1500, 1600}};
  const Profile falling{{0, 1000}, {1550, 1450}};
  const Profile mixed{{0, 50, 300, 800, 2000}, {1530, 1525, 1490, 1485, 1505}};
  struct Case {
    const char *name;
    const Profile &profile;
    double z0, angle, t;
    int raystat;
  };
  const Case cases[] = {
      {"oblique across constant layers", constant, 10, 40, 0.5, QZ_RT_DOWN},
      // Upward straight segments must keep moving away from the source.
      {"upward in constant water", constant, 700, 120, 0.2, QZ_RT_UP},
      {"upward across a constant boundary", constant, 700, 150, 0.4, QZ_RT_UP},
      // A downward ray that runs out of time in a bending layer reports 4.
      {"constant gradient, no turn", gradient, 0, 30, 0.5, QZ_RT_TURNED_UP},
      {"vertical in a gradient", gradient, 10, 0, 0.4, QZ_RT_DOWN},
      {"upward vertical in a gradient", gradient, 900, 180, 0.3, QZ_RT_UP},
      {"turns upward below a constant layer", steep, 0, 80, 2.5, QZ_RT_TURNED_UP},
      {"falling speed steepens the ray", falling, 0, 60, 0.4, QZ_RT_DOWN},
      {"upward ray turns down", falling, 900, 100, 2.5, QZ_RT_TURNED_DOWN},
      {"upward ray steepens", gradient, 900, 120, 0.3, QZ_RT_UP},
      {"sound channel, two turns", mixed, 400, 83, 26.0, QZ_RT_TURNED_DOWN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Model m(c.profile);
    const auto r = m.trace(c.z0, c.angle, c.t);
    ASSERT_EQ(r.status, 1);
    const Point ref = integrate(c.profile, c.z0, c.angle, c.t);
    EXPECT_NEAR(r.x, std::fabs(ref.x), 0.02);
    EXPECT_NEAR(r.z, ref.z, 0.02);
    EXPECT_NEAR(r.t, c.t, 1e-9);
    EXPECT_EQ(r.raystat, c.raystat);
  }
}

TEST(RayTrace, LeavingTheModel) {
  Model m({{0, 100, 300}, {1500, 1510, 1505}});
  // Past the deepest node: stops there.
  auto r = m.trace(50, 20, 1.0);
  EXPECT_EQ(r.raystat, QZ_RT_OUT_BOTTOM);
  EXPECT_NEAR(r.z, 300.0, 1e-9);
  EXPECT_LT(r.t, 1.0);
  // Upward past the first node.
  r = m.trace(50, 170, 1.0);
  EXPECT_EQ(r.raystat, QZ_RT_OUT_TOP);
  EXPECT_NEAR(r.z, 0.0, 1e-9);
  EXPECT_GT(r.x, 0.0);
  // The time reported is that of the path inside the model.
  const Point ref = integrate(m.profile(), 50, 170, r.t);
  EXPECT_NEAR(ref.z, 0.0, 0.02);
  EXPECT_NEAR(r.x, ref.x, 0.02);
}

TEST(RayTrace, SourceOutsideModelFailsAndLeavesOutputs) {
  Model m({{10, 100}, {1500, 1500}});
  for (double z0 : {5.0, 100.5}) {
    const auto r = m.trace(z0, 10, 0.1, 4);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, QZ_ERROR_BAD_PARAMETER);
    EXPECT_EQ(r.x, -1.0);
    EXPECT_EQ(r.raystat, -1);
    EXPECT_EQ(r.nplot, -1);
  }
  // Both boundary depths belong to the model.
  EXPECT_EQ(m.trace(10, 0, 0.01).status, 1);
  EXPECT_EQ(m.trace(100, 180, 0.01).status, 1);
}

TEST(RayTrace, RejectsProfilesWithoutLayers) {
  struct Case {
    std::vector<double> depth, speed;
  };
  const Case cases[] = {
      {{0}, {1500}}, {{0, 0, 10}, {1500, 1500, 1501}}, {{0, 20, 10}, {1500, 1500, 1501}}, {{0, NAN}, {1500, 1500}}};
  for (const Case &c : cases) {
    void *model = reinterpret_cast<void *>(0x1);
    int error = 0;
    EXPECT_EQ(qz_rt_init(0, static_cast<int>(c.depth.size()), c.depth.data(), c.speed.data(), &model, &error), 0);
    EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  }
}

TEST(RayTrace, PlotPoints) {
  const Profile steep{{0, 100, 200, 300, 400}, {1500, 1520, 1540, 1560, 1580}};
  Model m(steep);
  // Ten points at most, of a ray of many arcs.
  auto r = m.trace(0, -70, 2.0, 10);
  ASSERT_EQ(r.status, 1);
  EXPECT_EQ(r.nplot, 10);
  EXPECT_EQ(r.xplot[0], 0.0);
  EXPECT_EQ(r.zplot[0], 0.0);
  EXPECT_TRUE(std::isnan(r.xplot[10]));
  for (int i = 1; i < 10; i++) {
    SCOPED_TRACE(i);
    EXPECT_LE(r.xplot[i], 0.0);  // negative angle: points on the negative side
    EXPECT_LT(r.xplot[i], r.xplot[i - 1]);
  }

  // x only: every point on the same side as the ray.
  r = m.trace(0, -30, 0.3, -50);
  ASSERT_EQ(r.status, 1);
  ASSERT_GT(r.nplot, 2);
  for (int i = 1; i < r.nplot; i++) EXPECT_LT(r.xplot[i], 0.0) << i;
  EXPECT_NEAR(r.xplot[r.nplot - 1], -r.x, 1e-9);
  EXPECT_TRUE(std::isnan(r.zplot[1]));
}

// A ray that turns above the arc centre sweeps across the atan2 seam; its
// plotted points must stay on the short arc between start and end.
TEST(RayTrace, PlotOfArcTurningDownward) {
  const Profile falling{{0, 1000}, {1550, 1450}};
  Model m(falling);
  const auto r = m.trace(900, 100, 2.5, 100);
  ASSERT_EQ(r.raystat, QZ_RT_TURNED_DOWN);
  ASSERT_GT(r.nplot, 5);
  const double p = std::sin(100 * kDtr) / falling.v(900);
  const double zturn = (1550 - 1 / p) / 0.1;
  for (int i = 0; i < r.nplot; i++) {
    SCOPED_TRACE(i);
    EXPECT_GE(r.zplot[i], zturn - 1e-6);
    EXPECT_LE(r.zplot[i], std::max(900.0, r.z) + 1e-6);
    EXPECT_GE(r.xplot[i], 0.0);
    EXPECT_LE(r.xplot[i], r.x + 1e-6);
  }
  EXPECT_NEAR(r.xplot[r.nplot - 1], r.x, 1e-6);
  EXPECT_NEAR(r.zplot[r.nplot - 1], r.z, 1e-6);
}

// Straight up is 180 degrees, whose sine is 1e-16 and not 0: its points must
// run along the vertical between the source and the ray's end, as those of a
// ray straight down do.
TEST(RayTrace, PlotOfVerticalRays) {
  const Profile gradient{{0, 2000}, {1500, 1540}};
  const Profile falling{{0, 1000}, {1550, 1450}};
  struct Case {
    const char *name;
    const Profile &profile;
    double z0, angle, t;
  };
  const Case cases[] = {
      {"up, speed rising with depth", gradient, 1000, 180, 0.5},
      {"up on the negative side", gradient, 1000, -180, 0.5},
      {"up, speed falling with depth", falling, 900, 180, 0.3},
      {"down", gradient, 100, 0, 0.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Model m(c.profile);
    const auto r = m.trace(c.z0, c.angle, c.t, 20);
    ASSERT_EQ(r.status, 1);
    const Point ref = integrate(c.profile, c.z0, c.angle, c.t);
    EXPECT_NEAR(r.z, ref.z, 0.02);
    ASSERT_GT(r.nplot, 1);
    const double lo = std::min(c.z0, r.z), hi = std::max(c.z0, r.z);
    for (int i = 0; i < r.nplot; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(r.xplot[i], 0.0);
      EXPECT_GE(r.zplot[i], lo - 1e-6);
      EXPECT_LE(r.zplot[i], hi + 1e-6);
    }
    EXPECT_NEAR(r.zplot[r.nplot - 1], r.z, 1e-6);
  }
}

TEST(RayTrace, SurfaceSoundSpeedCorrection) {
  Model m({{0, 1000}, {1500, 1500}});
  // Snell's law at the transducer: sin a' = 1500 sin a / 1400.
  auto r = m.trace(0, 30, 0.2, 0, 1, 1400);
  const double a = std::asin(1500 * 0.5 / 1400);
  EXPECT_NEAR(r.x, 300 * std::sin(a), 1e-9);
  EXPECT_NEAR(r.z, 300 * std::cos(a), 1e-9);
  // Past the critical angle on the negative side the angle clamps to -90
  // degrees instead of becoming NaN.
  r = m.trace(100, -70, 0.2, 0, 1, 1400);
  EXPECT_EQ(r.status, 1);
  EXPECT_NEAR(r.x, 300.0, 1e-6);
  EXPECT_NEAR(r.z, 100.0, 1e-6);
  EXPECT_EQ(r.raystat, QZ_RT_UP);
  // Without a surface speed nothing changes.
  r = m.trace(0, 30, 0.2, 0, 1, 0.0);
  EXPECT_NEAR(r.x, 150.0, 1e-9);
}

// Rays held in a sound channel for an end time no survey has, and a ray lying
// on the channel's axis (each crossing takes next to no time), end with an error
// rather than tracing for ever.
TEST(RayTrace, RayThatWouldNotEndFails) {
  Model m({{0, 500, 1000}, {1500, 1490, 1500}});
  struct Case {
    const char *name;
    double z0, angle, t;
  };
  const Case cases[] = {
      {"on the axis", 500, 90, 1.0},
      {"near the axis for ever", 500, 89.999, 1e300},
      {"turning for years", 400, 85, 1e9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = m.trace(c.z0, c.angle, c.t);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.error, QZ_ERROR_BAD_PARAMETER);
    EXPECT_EQ(r.x, -1.0);
    EXPECT_EQ(r.raystat, -1);
  }
  // The same rays for a survey's travel time still run.
  const auto r = m.trace(400, 85, 20.0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NEAR(r.t, 20.0, 1e-9);
}

TEST(RayTrace, GradientAtThresholdIsConstant) {
  // 1e-5 1/s: traced as a straight line at the top speed (as a gradient the
  // ray would reach 150.00075 m).
  Model m({{0, 100000}, {1500, 1501}});
  const auto r = m.trace(0, 0, 0.1);
  EXPECT_NEAR(r.z, 150.0, 1e-9);
  Model g({{0, 100000}, {1500, 1502}});
  EXPECT_NEAR(g.trace(0, 0, 0.1).z, (1500 * std::exp(2e-5 * 0.1) - 1500) / 2e-5, 1e-9);
}

TEST(RayTrace, ModelMemoryIsReleased) {
  int nalloc0 = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc0, &nallocmax, &overflow, &size, &error);
  {
    Model m({{0, 10, 20}, {1500, 1501, 1499}});
    int nalloc = 0;
    qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
    EXPECT_EQ(nalloc, nalloc0 + 6);
  }
  int nalloc = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  EXPECT_EQ(nalloc, nalloc0);
}

}  // namespace

}  // namespace test_raytrace
