// Map projections: identifiers, forward and inverse, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"

namespace test_proj {

namespace {

// Owns one handle for the length of a test.
struct Handle {
  void *pj = nullptr;
  int status = 0;
  int error = 99;
  explicit Handle(const char *id) { status = qz_proj_init(0, id, &pj, &error); }
  ~Handle() {
    int e = 0;
    qz_proj_free(0, &pj, &e);
  }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
};

struct Point {
  double a, b;
};

Point forward(void *pj, double lon, double lat) {
  Point p{NAN, NAN};
  int error = 99;
  EXPECT_EQ(qz_proj_forward(0, pj, lon, lat, &p.a, &p.b, &error), 1);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  return p;
}

Point inverse(void *pj, double e, double n) {
  Point p{NAN, NAN};
  int error = 99;
  EXPECT_EQ(qz_proj_inverse(0, pj, e, n, &p.a, &p.b, &error), 1);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  return p;
}

TEST(Projection, ForwardAndInverse) {
  struct Case {
    const char *id;
    double lon, lat, easting, northing, tol;
  };
  // Reference values from the command-line transformer of the same library.
  const Case cases[] = {
      {"UTM10N", -123.0, 45.0, 500000.0, 4982950.4002, 1e-4},
      {"UTM31N", 3.0, 0.0, 500000.0, 0.0, 1e-6},
      {"UTM31n", 3.0, 0.0, 500000.0, 0.0, 1e-6},
      {"UTM31s", 3.0, 0.0, 500000.0, 10000000.0, 1e-6},
      {"EPSG:32631", 3.0, 0.0, 500000.0, 0.0, 1e-6},
      {"epsg:32631", 3.0, 0.0, 500000.0, 0.0, 1e-6},
      {"EPSG:32610", -123.0, 45.0, 500000.0, 4982950.4002, 1e-4},
  };
  for (const auto &c : cases) {
    Handle h(c.id);
    ASSERT_EQ(h.status, 1) << c.id;
    ASSERT_EQ(h.error, QZ_ERROR_NONE) << c.id;
    ASSERT_NE(h.pj, nullptr) << c.id;
    const Point en = forward(h.pj, c.lon, c.lat);
    EXPECT_NEAR(en.a, c.easting, c.tol) << c.id;
    EXPECT_NEAR(en.b, c.northing, c.tol) << c.id;
    const Point ll = inverse(h.pj, en.a, en.b);
    EXPECT_NEAR(ll.a, c.lon, 1e-9) << c.id;
    EXPECT_NEAR(ll.b, c.lat, 1e-9) << c.id;
  }
}

TEST(Projection, BadIdentifiersRefused) {
  const std::string too_long(1100, '9');
  for (const char *id : {"UTM61N", "UTM0N", "UTM31X", "UTM31", "UTM", "UTMN", "UTM31 N", "UTM-5N",
                         "UTM99999999999999999999N", "EPSG:999999", "not a projection", "FOO", "", too_long.c_str(),
                         // Damaged names that only look like other forms.
                         "FO{", "x=1", "a+b", "WGS 84{", "WGS 84 / UTM zone 31N="}) {
    void *pj = reinterpret_cast<void *>(0x1);
    int error = 0;
    EXPECT_EQ(qz_proj_init(0, id, &pj, &error), 0) << id;
    EXPECT_EQ(error, QZ_ERROR_BAD_PROJECTION) << id;
    EXPECT_EQ(pj, nullptr) << id;
  }
}

// A damaged name that only looks like another form is refused as quickly
// as any unknown name: before, PROJ searched its whole database for it, ten
// to thirty times as long. Fastest of a few tries each, so that a busy
// machine slows both alike.
TEST(Projection, DamagedNamesRefusedWithoutASearch) {
  const auto fastest_refusal = [](const char *id) {
    double best = 1e30;
    for (int i = 0; i < 3; i++) {
      const auto start = std::chrono::steady_clock::now();
      Handle h(id);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      EXPECT_EQ(h.status, 0) << id;
      best = std::min(best, took.count());
    }
    return best;
  };
  const double unknown = fastest_refusal("FOO");
  for (const char *id : {"FO{", "x=1", "WGS 84{"}) EXPECT_LT(fastest_refusal(id), 2 * unknown + 0.05) << id;
}

// Every form of definition that names zone 31 north, and a compound
// system's exact name.
TEST(Projection, DefinitionsOfEachFormAccepted) {
  const char *const zone31[] = {
      "WGS 84 / UTM zone 31N",
      "+proj=utm +zone=31 +datum=WGS84",
      "proj=utm zone=31 datum=WGS84",
      "urn:ogc:def:crs:EPSG::32631",
      "PROJCS[\"WGS 84 / UTM zone 31N\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,"
      "298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION["
      "\"Transverse_Mercator\"],PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",3],"
      "PARAMETER[\"scale_factor\",0.9996],PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",0],"
      "UNIT[\"metre\",1]]",
  };
  for (const char *id : zone31) {
    Handle h(id);
    ASSERT_EQ(h.status, 1) << id;
    const Point en = forward(h.pj, 3.0, 0.0);
    EXPECT_NEAR(en.a, 500000.0, 1e-6) << id;
    EXPECT_NEAR(en.b, 0.0, 1e-6) << id;
  }
  Handle compound("WGS 84 + EGM96 height");
  EXPECT_EQ(compound.status, 1);
}

TEST(Projection, NullHandleAndFailedPointsReportFailure) {
  double uu = 1.5, vv = 2.5;
  int error = 0;
  EXPECT_EQ(qz_proj_forward(0, nullptr, 3.0, 0.0, &uu, &vv, &error), 0);
  EXPECT_EQ(error, QZ_ERROR_BAD_PROJECTION);
  error = 0;
  EXPECT_EQ(qz_proj_inverse(0, nullptr, 500000.0, 0.0, &uu, &vv, &error), 0);
  EXPECT_EQ(error, QZ_ERROR_BAD_PROJECTION);
  EXPECT_EQ(uu, 1.5);
  EXPECT_EQ(vv, 2.5);

  // A latitude beyond the pole cannot be projected.
  Handle h("UTM10N");
  ASSERT_EQ(h.status, 1);
  error = 0;
  EXPECT_EQ(qz_proj_forward(0, h.pj, -123.0, 95.0, &uu, &vv, &error), 0);
  EXPECT_EQ(error, QZ_ERROR_BAD_PROJECTION);
  EXPECT_EQ(uu, 1.5);
  EXPECT_EQ(vv, 2.5);
  // ...and the handle still works afterwards.
  const Point en = forward(h.pj, -123.0, 45.0);
  EXPECT_NEAR(en.a, 500000.0, 1e-4);
}

// Freed handles leave their PROJ contexts for later ones: a handle made
// after others were freed, some after failures of their own, projects alike,
// and more handles than are kept can live at once.
TEST(Projection, HandlesAfterFreedOnesWorkAlike) {
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    {
      Handle failed("UTM10N");
      ASSERT_EQ(failed.status, 1);
      double uu = 0, vv = 0;
      int error = 0;
      EXPECT_EQ(qz_proj_forward(0, failed.pj, -123.0, 95.0, &uu, &vv, &error), 0);
    }
    void *bad = nullptr;
    int error = 0;
    EXPECT_EQ(qz_proj_init(0, "FOO", &bad, &error), 0);
    std::vector<std::unique_ptr<Handle>> live;
    for (int i = 0; i < 6; i++) {
      live.push_back(std::make_unique<Handle>(i % 2 == 0 ? "UTM10N" : "EPSG:32631"));
      ASSERT_EQ(live.back()->status, 1) << i;
      ASSERT_EQ(live.back()->error, QZ_ERROR_NONE) << i;
    }
    for (int i = 0; i < 6; i++) {
      if (i % 2 == 0)
        EXPECT_NEAR(forward(live[size_t(i)]->pj, -123.0, 45.0).b, 4982950.4002, 1e-4) << i;
      else
        EXPECT_NEAR(forward(live[size_t(i)]->pj, 3.0, 0.0).a, 500000.0, 1e-6) << i;
    }
  }
}

TEST(Projection, FreeTolerantOfNull) {
  int error = 5;
  EXPECT_EQ(qz_proj_free(0, nullptr, &error), 1);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  void *pj = nullptr;
  EXPECT_EQ(qz_proj_free(0, &pj, &error), 1);

  // Several handles live side by side.
  Handle a("UTM10N"), b("UTM31N");
  ASSERT_EQ(a.status + b.status, 2);
  EXPECT_NEAR(forward(b.pj, 3.0, 0.0).a, 500000.0, 1e-6);
  EXPECT_NEAR(forward(a.pj, -123.0, 45.0).b, 4982950.4002, 1e-4);
}

}  // namespace

}  // namespace test_proj
