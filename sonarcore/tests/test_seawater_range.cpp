// Sound absorption outside liquid sea water: refused, never NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sonarcore/qz_seawater.h"
#include "sonarcore/qz_status.h"

namespace test_seawater_range {

namespace {

// Runs each row through qz_absorption and expects either success with a finite, non-negative
// result, or a bad-parameter failure that sets the result to exactly 0.
TEST(SeawaterAbsorptionRange, RefusedOutsideLiquidSeaWater) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *name;
    double f, t, s, d, ph, c;
    bool valid;
  };
  // The rows bracket the limits. At salinity 35 and the surface, -1.92 passes and -1.93 is
  // refused, yet -1.95 passes at depth 100 because the freezing limit falls with depth. In fresh
  // water the limit is 0 itself, which still passes.
  const Case cases[] = {
      {"ordinary", 12, 4, 35, 1000, 8, 0, true},
      {"negative frequency", -10, 10, 35, 0, 8, 0, false},
      {"negative salinity", 200, 10, -1, 0, 8, 0, false},
      {"negative depth", 200, 10, 35, -100, 8, 0, false},
      {"below freezing", 200, -5, 35, 0, 8, 0, false},
      {"all of them", -10, -5, -1, -100, 8, 0, false},
      {"just above freezing at 35", 200, -1.92, 35, 0, 8, 0, true},
      {"just below freezing at 35", 200, -1.93, 35, 0, 8, 0, false},
      {"colder water deep down", 200, -1.95, 35, 100, 8, 0, true},
      {"fresh water at 0 C", 200, 0, 0, 0, 8, 0, true},
      {"fresh water below 0 C", 200, -0.01, 0, 0, 8, 0, false},
      {"zero frequency in fresh water", 0, 10, 0, 0, 8, 0, true},
      {"not a number", nan, 10, 35, 0, 8, 0, false},
      {"infinite sound speed", 200, 10, 35, 0, 8, INFINITY, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from -1 fails both branches if the function leaves the result unwritten.
    double a = -1;
    int error = -1;
    const int status = qz_absorption(0, c.f, c.t, c.s, c.d, c.ph, c.c, &a, &error);
    EXPECT_TRUE(std::isfinite(a));
    if (c.valid) {
      EXPECT_EQ(status, QZ_SUCCESS);
      EXPECT_EQ(error, QZ_ERROR_NONE);
      EXPECT_GE(a, 0.0);
    } else {
      EXPECT_EQ(status, QZ_FAILURE);
      EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
      EXPECT_EQ(a, 0.0);
    }
  }
}

}  // namespace

}  // namespace test_seawater_range
