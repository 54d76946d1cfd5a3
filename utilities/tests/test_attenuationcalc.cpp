// attenuationcalc: the printed absorption and density against the library
// and the UNESCO check values of the equation of state.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qzu_run.hpp"
#include "sonarcore/qz_seawater.h"

namespace test_attenuationcalc {

namespace {

using qzu::test::run;

// Gives the same six decimals as the program's reports, so a value worked out here can be compared
// with the output as text.
std::string fixed(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", v);
  return text;
}

// Seventeen significant digits bring a double back unchanged when it is read again, so no rounding
// of the input enters the density check.
std::string exact(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

double absorption(double f, double t, double s, double d, double ph, double c) {
  double a = 0.0;
  int error = 0;
  qz_absorption(0, f, t, s, d, ph, c, &a, &error);
  return a;
}

// The number after `label` in a report.
double value_after(const std::string &report, const std::string &label) {
  // The first match counts, so the label must be long enough to fit one line of the report only. A
  // missing label gives -1.0, which is near no density expected here.
  const auto at = report.find(label);
  if (at == std::string::npos) return -1.0;
  return std::strtod(report.c_str() + at + label.size(), nullptr);
}

TEST(Attenuationcalc, AbsorptionAsTheLibraryComputesIt) {
  struct Case {
    std::vector<std::string> args;
    // These go to absorption() in this order and repeat what args say, with the program's defaults
    // filled in by hand. A c of 0 stands for no given sound speed, so no options and -C0 expect
    // the same result.
    double f, t, s, d, ph, c;
  };
  const Case kCases[] = {
      {{}, 200, 10, 35, 0, 8, 0},
      {{"-C0"}, 200, 10, 35, 0, 8, 0},
      {{"-C1500"}, 200, 10, 35, 0, 8, 1500},
      {{"-F12", "-T4", "-S35", "-D1000", "-P8"}, 12, 4, 35, 1000, 8, 0},
      {{"-f3.5", "-t2", "-s34", "-d3000", "-p7.8", "-c1490"}, 3.5, 2, 34, 3000, 7.8, 1490},
  };
  for (const Case &c : kCases) {
    // The row of defaults has no arguments, and front() on an empty vector is undefined.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    const auto r = run("attenuationcalc", c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, fixed(absorption(c.f, c.t, c.s, c.d, c.ph, c.c)) + "\n");
    EXPECT_EQ(r.err, "");
  }
  // The derived sound speed of the defaults is 1485.75 m/s.
  EXPECT_EQ(run("attenuationcalc", {}).out, run("attenuationcalc", {"-C1485.75"}).out);
  // Without this the equality above would also hold for a program that ignores -C.
  EXPECT_NE(run("attenuationcalc", {}).out, run("attenuationcalc", {"-C1500"}).out);
}

TEST(Attenuationcalc, DensityMatchesUnescoCheckValues) {
  // EOS-80 check values: salinity, temperature, pressure (dbar), density.
  struct Case {
    double s, t, p, rho;
  };
  constexpr Case kCases[] = {{0, 5, 0, 999.96675},       {0, 5, 10000, 1044.12802},  {0, 25, 0, 997.04796},
                             {0, 25, 10000, 1037.90204}, {35, 5, 0, 1027.67547},     {35, 5, 10000, 1069.48914},
                             {35, 25, 0, 1023.34306},    {35, 25, 10000, 1062.53817}};
  // A pressure of 10000 dbar goes in as a depth of about 9940.358 m, which times 1.006 is 10000
  // again.
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.s << ' ' << c.t << ' ' << c.p);
    // The program takes the pressure as 1.006 dbar per metre of depth.
    const auto r = run("attenuationcalc", {"-V", "-S" + exact(c.s), "-T" + exact(c.t), "-D" + exact(c.p / 1.006)});
    EXPECT_EQ(r.status, 0);
    // The check values have five decimals, so their own rounding may take up 5e-6 of the
    // tolerance.
    EXPECT_NEAR(value_after(r.out, "     Density:          "), c.rho, 1.1e-5);
  }
}

TEST(Attenuationcalc, VerboseReport) {
  const auto r = run("attenuationcalc", {"-V", "-C1500", "-D100"});
  // The density is read back from the same output, so here only its label, six decimals and unit
  // are checked; its value rests on the UNESCO test.
  EXPECT_EQ(r.out,
            "\nProgram Attenuationcalc\nQZ-suite Version 1.0.0beta01\n"
            "\nProgram <Attenuationcalc>\nQZ-suite Version 1.0.0beta01\n"
            "Input Parameters:\n"
            "     Frequency:        200.000000 kHz\n"
            "     Temperature:      10.000000 deg C\n"
            "     Salinity:         35.000000 per mil\n"
            "     Soundspeed:       1500.000000 m/sec\n"
            "     Depth:            100.000000 m\n"
            "     pH:               8.000000\n"
            "Result:\n"
            "     Sound absorption: " +
                fixed(absorption(200, 10, 35, 100, 8, 1500)) +
                " dB/km\n"
                "     Density:          " +
                fixed(value_after(r.out, "     Density:          ")) + " kg/m3\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run("attenuationcalc", {"-V"}).out.find("Soundspeed:"), std::string::npos);

  // From verbose 2 everything moves to standard error.
  const auto two = run("attenuationcalc", {"-VV"});
  EXPECT_EQ(two.out, "");
  EXPECT_NE(two.err.find("dbg2       frequency:  200.000000\ndbg2       temperature:10.000000\n"), std::string::npos);
  EXPECT_NE(two.err.find("     Sound absorption: "), std::string::npos);

  const auto help = run("attenuationcalc", {"-H"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("\nusage: attenuationcalc [-Csoundspeed"), std::string::npos);

  const auto bad = run("attenuationcalc", {"-X"});
  // An unknown option differs from -H in status and stream: 9 and standard error, with standard
  // output left empty.
  EXPECT_EQ(bad.status, 9);
  EXPECT_EQ(bad.out, "");
  EXPECT_TRUE(bad.err.ends_with(
      "usage: attenuationcalc [-Csoundspeed -Ddepth -Ffrequency -Pph -Ssalinity -Ttemperature -V -H]\n"));
}

}  // namespace

}  // namespace test_attenuationcalc
