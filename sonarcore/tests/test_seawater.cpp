// Sea-water equations against the published UNESCO check values and against
// the TEOS-10 library (python3-gsw).
#include <gtest/gtest.h>

#include <cmath>

#include "sonarcore/qz_seawater.h"

namespace test_seawater {

namespace {

constexpr double kStdConductivity = 4.2914;  // S/m at 35 PSU, 15 C, 0 dbar

double salinity(double c, double t, double p) {
  int error = -1;
  double s = -1.0;
  EXPECT_EQ(qz_seabird_salinity(0, c, t, p, &s, &error), 1);
  EXPECT_EQ(error, 0);
  return s;
}
double density(double s, double t, double p) {
  int error = -1;
  double rho = 0.0;
  EXPECT_EQ(qz_seabird_density(0, s, t, p, &rho, &error), 1);
  EXPECT_EQ(error, 0);
  return rho;
}
double depth(double p, double lat) {
  int error = -1;
  double z = -1.0;
  EXPECT_EQ(qz_seabird_depth(0, p, lat, &z, &error), 1);
  EXPECT_EQ(error, 0);
  return z;
}
double soundspeed(int algorithm, double s, double t, double p) {
  int error = -1;
  double c = 0.0;
  EXPECT_EQ(qz_seabird_soundspeed(0, algorithm, s, t, p, &c, &error), 1);
  EXPECT_EQ(error, 0);
  return c;
}
double theta(double t, double s, double p) {
  int error = -1;
  double pt = 0.0;
  EXPECT_EQ(qz_potential_temperature(0, t, s, p, &pt, &error), 1);
  EXPECT_EQ(error, 0);
  return pt;
}
double absorption(double f, double t, double s, double d, double ph, double c) {
  int error = -1;
  double a = 0.0;
  EXPECT_EQ(qz_absorption(0, f, t, s, d, ph, c, &a, &error), 1);
  EXPECT_EQ(error, 0);
  return a;
}

// UNESCO Technical Papers in Marine Science 44 (1983) check values.
TEST(Seawater, UnescoCheckValues) {
  // Practical salinity from conductivity ratio R, t68, p.
  struct SalCase {
    double r, t, p, s;
  };
  for (const SalCase &c :
       {SalCase{1.0, 15, 0, 35.0}, SalCase{1.2, 20, 2000, 37.245628}, SalCase{0.65, 5, 1500, 27.995347}}) {
    SCOPED_TRACE(c.r);
    EXPECT_NEAR(salinity(c.r * kStdConductivity, c.t, c.p), c.s, 1e-6);
  }
  // Depth from pressure and latitude.
  EXPECT_NEAR(depth(10000, 30), 9712.653, 1e-3);
  // EOS-80 density: S, t, p (dbar).
  struct RhoCase {
    double s, t, p, rho;
  };
  constexpr RhoCase kRho[] = {{0, 5, 0, 999.96675},       {0, 5, 10000, 1044.12802},  {0, 25, 0, 997.04796},
                              {0, 25, 10000, 1037.90204}, {35, 5, 0, 1027.67547},     {35, 5, 10000, 1069.48914},
                              {35, 25, 0, 1023.34306},    {35, 25, 10000, 1062.53817}};
  for (const RhoCase &c : kRho) {
    SCOPED_TRACE(testing::Message() << c.s << ' ' << c.t << ' ' << c.p);
    EXPECT_NEAR(density(c.s, c.t, c.p), c.rho, 1e-5);
  }
  // Chen and Millero sound speed.
  EXPECT_NEAR(soundspeed(1, 40, 40, 10000), 1731.995, 1e-3);
}

// Values computed with python3-gsw 3.6.16 (TEOS-10):
//   SA = SA_from_SP(S, p, 0, 0); t90 = t68 / 1.00024
//   rho_t_exact(SA, t90, p), sound_speed_t_exact(SA, t90, p),
//   pt0_from_t(SA, t90, p) * 1.00024.
// EOS-80 and UNESCO 1983 differ from TEOS-10 by small known amounts, hence
// the tolerances; a wrong coefficient shows up far outside them.
TEST(Seawater, AgreesWithTeos10) {
  struct Case {
    double s, t, p, rho, c, pt;
  };
  constexpr Case kCases[] = {
      {35, 25, 0, 1023.3459, 1534.343, 25.0000},      {35, 10, 1000, 1031.4368, 1506.133, 9.8791},
      {34.7, 4, 2000, 1036.6742, 1498.954, 3.8328},   {34.7, 2, 4000, 1045.7960, 1524.314, 1.6660},
      {34.7, 1.5, 6000, 1054.3738, 1557.017, 0.9363}, {30, 15, 0, 1022.1269, 1500.824, 15.0000},
      {38, 13, 1000, 1033.1318, 1520.105, 12.8546},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "S=" << c.s << " t=" << c.t << " p=" << c.p);
    EXPECT_NEAR(density(c.s, c.t, c.p), c.rho, 0.03);
    EXPECT_NEAR(soundspeed(1, c.s, c.t, c.p), c.c, 1.0);  // Chen and Millero
    EXPECT_NEAR(soundspeed(2, c.s, c.t, c.p), c.c, 1.0);  // Wilson
    EXPECT_NEAR(soundspeed(3, c.s, c.t, c.p), c.c, 0.3);  // Del Grosso
    EXPECT_NEAR(theta(c.t, c.s, c.p), c.pt, 0.01);
  }
  // PSS-78 is the same algorithm in both: SP_from_C(10 C, t68 / 1.00024, p).
  struct SalCase {
    double c, t, p, s;
  };
  for (const SalCase &c : {SalCase{3.0, 10, 500, 26.6801696620562}, SalCase{5.5, 28, 3000, 33.37032401588836},
                           SalCase{2.5, -1.5, 4000, 29.24107285012446}}) {
    SCOPED_TRACE(c.c);
    EXPECT_NEAR(salinity(c.c, c.t, c.p), c.s, 1e-6);
  }
  // z_from_p integrates the TEOS-10 density: within about 1 m at 10 km.
  EXPECT_NEAR(depth(10000, 30), 9713.735, 1.5);
  EXPECT_NEAR(depth(2000, -45), 1974.329, 0.05);
}

TEST(Seawater, EdgeCases) {
  // Conductivity 0 leaves the caller's salinity alone.
  int error = -1;
  double s = 12.5;
  EXPECT_EQ(qz_seabird_salinity(0, 0.0, 15, 0, &s, &error), 1);
  EXPECT_EQ(s, 12.5);
  EXPECT_EQ(error, 0);
  // 1 + 0.0162 (t - 15) = 0 has no salinity.
  EXPECT_EQ(salinity(4.0, 15.0 - 1.0 / 0.0162, 0), -99.0);

  EXPECT_EQ(depth(0, 45), 0.0);
  EXPECT_EQ(theta(12.3, 35, 0), 12.3);
  // Zero or negative salinity must not produce a NaN from S^1.5.
  EXPECT_TRUE(std::isfinite(density(-1.0, 10, 100)));
  EXPECT_NEAR(density(-1.0, 10, 100), density(0.0, 10, 100), 1e-6);
  // Chen and Millero treats negative salinity as fresh water.
  EXPECT_EQ(soundspeed(1, -3, 10, 100), soundspeed(1, 0, 10, 100));
  // Any algorithm other than 1 and 2 is Del Grosso.
  EXPECT_EQ(soundspeed(0, 35, 10, 1000), soundspeed(3, 35, 10, 1000));
  EXPECT_EQ(soundspeed(-7, 35, 10, 1000), soundspeed(3, 35, 10, 1000));
}

TEST(Seawater, Absorption) {
  // Estimated sound speed: 1412 + 3.21 t + 1.19 S + 0.0167 d.
  EXPECT_DOUBLE_EQ(absorption(12, 4, 35, 1000, 8, 0), absorption(12, 4, 35, 1000, 8, 1483.19));
  EXPECT_DOUBLE_EQ(absorption(12, 4, 35, 1000, 8, -5), absorption(12, 4, 35, 1000, 8, 1483.19));

  // Against the simplified equation of Ainslie and McColm (1998), which
  // follows the same relaxation model within a few per cent.
  auto ainslie = [](double f, double t, double s, double zkm, double ph) {
    const double f1 = 0.78 * std::sqrt(s / 35) * std::exp(t / 26);
    const double f2 = 42 * std::exp(t / 17);
    return 0.106 * f1 * f * f / (f1 * f1 + f * f) * std::exp((ph - 8) / 0.56) +
           0.52 * (1 + t / 43) * (s / 35) * f2 * f * f / (f2 * f2 + f * f) * std::exp(-zkm / 6) +
           0.00049 * f * f * std::exp(-(t / 27 + zkm / 17));
  };
  struct Case {
    double f, t, s, d, ph;
  };
  for (const Case &c : {Case{12, 4, 35, 1000, 8}, Case{3.5, 10, 35, 0, 8}, Case{100, 15, 35, 50, 8},
                        Case{30, 2, 34, 3000, 7.8}, Case{300, 25, 36, 0, 8.1}}) {
    SCOPED_TRACE(c.f);
    const double ref = ainslie(c.f, c.t, c.s, c.d / 1000, c.ph);
    EXPECT_NEAR(absorption(c.f, c.t, c.s, c.d, c.ph, 0), ref, 0.06 * ref);
  }

  // At exactly 20 C the colder pure-water coefficients apply; just above,
  // the warmer ones. At 20 C the sets differ by 1e-7: 0.1 dB/km at 1 MHz.
  const double at20 = absorption(1000, 20, 35, 0, 8, 1500);
  const double above = absorption(1000, std::nextafter(20.0, 21.0), 35, 0, 8, 1500);
  EXPECT_NEAR(at20 - above, 0.1, 0.002);
}

}  // namespace

}  // namespace test_seawater
