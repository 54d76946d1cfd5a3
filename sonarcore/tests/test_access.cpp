// Record access through the driver slots: what a null slot gives, the
// fallbacks, the position corrections of extract and insert, and
// qz_read_ping's array growth.
#include <gtest/gtest.h>

#include <functional>

#include "qz_scripted_driver.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_access {

namespace sd = qz::test::scripted;

namespace {

// Each test gets its own session in Read mode on a file of one ping: time 1000, longitude 1,
// latitude 2 and a single beam. Tests change the descriptor's fields and slots directly through
// d().
class Access : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sd::write_records(dir.path("f.qzs"), {sd::ping(1000.0, 1.0, 2.0, {5.0})}));
    s = std::make_unique<sd::Session>(dir.path("f.qzs"), sd::Session::Read);
  }
  void *p() { return s->ptr(); }
  qz_io_descriptor &d() { return s->d(); }
  // Must stay declared before s: members are destroyed in reverse, so the session goes first and
  // then the directory that holds its file.
  qz::test::TempDir dir;
  std::unique_ptr<sd::Session> s;
};

TEST_F(Access, NullSlotsFail) {
  // Every slot emptied: each function gives its documented code.
  void *saved[QZ_DRIVER_SLOT_COUNT];
  // The copy and the clear treat QZ_DRIVER_SLOT_COUNT pointers from format_alloc on as one array.
  // They depend on the slots lying side by side in the descriptor with format_alloc first; a slot
  // outside that run would be neither cleared nor restored.
  std::memcpy(saved, &d().format_alloc, sizeof(saved));
  std::memset(&d().format_alloc, 0, sizeof(void *) * QZ_DRIVER_SLOT_COUNT);
  void *st = d().own_store;
  int k = 0, n = 0, i = 0, e = 0;
  double x = 0;
  int ti[7] = {0};
  char c[8] = {0};
  struct Case {
    const char *name;
    std::function<int()> call;
    int error;
  };
  const Case cases[] = {
      {"read_ping", [&] { return qz_read_ping(0, p(), st, &k, &e); }, QZ_ERROR_BAD_FORMAT},
      {"write_ping", [&] { return qz_write_ping(0, p(), st, &e); }, QZ_ERROR_BAD_FORMAT},
      {"sensorhead", [&] { return qz_sensorhead(0, p(), st, &i, &e); }, QZ_ERROR_BAD_FORMAT},
      {"alloc",
       [&] {
         void *q = nullptr;
         return qz_alloc(0, p(), &q, &e);
       },
       QZ_ERROR_BAD_SYSTEM},
      {"dimensions", [&] { return qz_dimensions(0, p(), st, &k, &n, &n, &n, &e); }, QZ_ERROR_BAD_SYSTEM},
      {"extract",
       [&] {
         return qz_extract(0, p(), st, &k, ti, &x, &x, &x, &x, &x, &n, &n, &n, c, &x, &x, &x, &x, &x, &x, &x, c, &e);
       },
       QZ_ERROR_BAD_SYSTEM},
      {"insert",
       [&] {
         return qz_insert(0, p(), st, 1, ti, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, &e);
       },
       QZ_ERROR_BAD_SYSTEM},
      {"extract_nav", [&] { return qz_extract_nav(0, p(), st, &k, ti, &x, &x, &x, &x, &x, &x, &x, &x, &x, &e); },
       QZ_ERROR_BAD_SYSTEM},
      {"extract_nnav",
       [&] { return qz_extract_nnav(0, p(), st, 1, &k, &n, ti, &x, &x, &x, &x, &x, &x, &x, &x, &x, &e); },
       QZ_ERROR_BAD_SYSTEM},
      {"sidescantype", [&] { return qz_sidescantype(0, p(), st, &i, &e); }, QZ_ERROR_BAD_SYSTEM},
      {"ttimes", [&] { return qz_ttimes(0, p(), st, &k, &n, &x, &x, &x, &x, &x, &x, &x, &x, &e); },
       QZ_ERROR_BAD_SYSTEM},
      {"gains", [&] { return qz_gains(0, p(), st, &k, &x, &x, &x, &e); }, QZ_ERROR_BAD_SYSTEM},
      {"extract_segytraceheader", [&] { return qz_extract_segytraceheader(0, p(), st, &k, c, &e); },
       QZ_ERROR_BAD_SYSTEM},
      {"copyrecord", [&] { return qz_copyrecord(0, p(), st, st, &e); }, QZ_ERROR_BAD_SYSTEM},
  };
  for (const Case &cs : cases) {
    e = 0;
    k = 7;
    EXPECT_EQ(cs.call(), QZ_FAILURE) << cs.name;
    EXPECT_EQ(e, cs.error) << cs.name;
  }
  EXPECT_EQ(k, 7);
  e = 0;
  // k still holds 7 here, so the 0 shows that qz_read_ping itself clears the kind when its slot is
  // null.
  qz_read_ping(0, p(), st, &k, &e);
  EXPECT_EQ(k, 0);
  // restore the slots so the store is released through them
  std::memcpy(&d().format_alloc, saved, sizeof(saved));
}

TEST_F(Access, FallbacksOfNullSlots) {
  int e = -99;
  d().ping_count = 25;
  unsigned int pn = 0;
  EXPECT_EQ(qz_pingnumber(0, p(), &pn, &e), QZ_SUCCESS);
  EXPECT_EQ(pn, 25u);
  EXPECT_EQ(e, 0);
  int line = -1, shot = -1, cdp = -1;
  EXPECT_EQ(qz_segynumber(0, p(), &line, &shot, &cdp, &e), QZ_SUCCESS);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(shot, 25);
  EXPECT_EQ(cdp, 0);

  // Three beams in an array of four: the 0 at index 2 shows that the fill reaches the last beam,
  // and the 9 at index 3 that it stops there. With nbeams 0 even detects[0] keeps its 9.
  int detects[4] = {9, 9, 9, 9}, nbeams = 3, kind = -1;
  EXPECT_EQ(qz_detects(0, p(), d().own_store, &kind, &nbeams, detects, &e), QZ_SUCCESS);
  EXPECT_EQ(detects[2], 0);
  EXPECT_EQ(detects[3], 9);
  nbeams = 0;
  detects[0] = 9;
  EXPECT_EQ(qz_detects(0, p(), d().own_store, &kind, &nbeams, detects, &e), QZ_SUCCESS);
  EXPECT_EQ(detects[0], 9);

  int nsensor = 5;
  double x = 0;
  e = -42;
  EXPECT_EQ(qz_ancilliarysensor(0, p(), nullptr, &kind, &nsensor, &x, &x, &x, &x, &x, &x, &x, &x, &x, &e), QZ_SUCCESS);
  EXPECT_EQ(nsensor, 0);
  EXPECT_EQ(e, -42);  // untouched

  d().beamwidth_xtrack = 1.5;
  d().beamwidth_ltrack = 2.5;
  double bx = 0, bl = 0;
  EXPECT_EQ(qz_beamwidths(0, p(), &bx, &bl, &e), QZ_SUCCESS);
  EXPECT_EQ(bx, 1.5);
  EXPECT_EQ(bl, 2.5);

  int table = 7;
  d().num_indextable = 3;
  d().indextable = &table;
  int num = 0;
  void *tp = nullptr;
  EXPECT_EQ(qz_indextable(0, p(), &num, &tp, &e), QZ_SUCCESS);
  EXPECT_EQ(num, 3);
  EXPECT_EQ(tp, &table);
  // This slot fails with an error, yet qz_indextablefix must still return success and replace the
  // 5 in e with 0.
  d().indextablefix = [](int, void *, int, void *, int *error) {
    *error = QZ_ERROR_BAD_SYSTEM;
    return QZ_FAILURE;
  };
  e = 5;
  EXPECT_EQ(qz_indextablefix(0, p(), 3, &table, &e), QZ_SUCCESS);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(qz_indextableapply(0, p(), 3, &table, 1, &e), QZ_SUCCESS);
  // The table is a local of this test, while the session lives until the fixture is torn down, so
  // the descriptor must let go of the pointer before table goes out of scope.
  d().indextable = nullptr;
  d().num_indextable = 0;

  void *own = nullptr;
  EXPECT_EQ(qz_get_store(0, p(), &own, &e), QZ_SUCCESS);
  EXPECT_EQ(own, d().own_store);
}

TEST_F(Access, SonarTypeFromTheSystem) {
  struct Case {
    int system, format, type;
  };
  // System 22 shows that the format counts too: 169 and 162 give type 8, but 168 gives 1. Systems
  // 99 and -1 give type 0 and still succeed.
  const Case cases[] = {{7, 58, 2},   {22, 169, 8}, {22, 162, 8}, {22, 168, 1}, {36, 232, 0}, {8, 61, 4},
                        {19, 131, 3}, {35, 231, 5}, {38, 251, 6}, {10, 0, 4},   {99, 0, 0},   {-1, 0, 0}};
  for (const Case &c : cases) {
    d().system = c.system;
    d().format = c.format;
    int type = -1, e = -1;
    EXPECT_EQ(qz_sonartype(0, p(), nullptr, &type, &e), QZ_SUCCESS);
    EXPECT_EQ(type, c.type) << c.system << "/" << c.format;
    EXPECT_EQ(e, 0);
  }
  d().format = 0;
}

TEST_F(Access, ExtractPlatformWithoutAPlatformFails) {
  // The slot claims success and sets a kind but leaves the platform pointer unset. The caller's
  // pointer is still null afterwards, and qz_extract_platform must turn that into a failure.
  d().extract_platform = [](int, void *, void *, int *kind, void **, int *error) {
    *kind = 1;
    *error = 0;
    return QZ_SUCCESS;
  };
  void *platform = nullptr;
  int kind = 0, e = 0;
  EXPECT_EQ(qz_extract_platform(0, p(), d().own_store, &kind, &platform, &e), QZ_FAILURE);
  EXPECT_EQ(e, QZ_ERROR_BAD_SYSTEM);
}

TEST_F(Access, ExtractNnavFallsBackOnSingleNavigationAndTheLists) {
  // Room for two fixes, matching the 2 passed below; ti takes seven integers for each, hence 14.
  int kind = 0, n = -1, e = 0, ti[14] = {0};
  double t[2] = {0}, lon[2] = {0}, lat[2] = {0}, sp[2] = {0}, hd[2] = {0}, dr[2] = {0}, ro[2] = {0}, pi[2] = {0},
         hv[2] = {0};
  auto nnav = [&] {
    return qz_extract_nnav(0, p(), d().own_store, 2, &kind, &n, ti, t, lon, lat, sp, hd, dr, ro, pi, hv, &e);
  };
  ASSERT_EQ(qz_read_ping(0, p(), d().own_store, &kind, &e), QZ_SUCCESS);
  EXPECT_EQ(nnav(), QZ_SUCCESS);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(lat[0], 2.0);

  // An attitude record at 1500 s: no navigation of its own, so the lists.
  static_cast<sd::Store *>(d().own_store)->rec = sd::other(QZ_DATA_ATTITUDE, 1500.0);
  EXPECT_EQ(nnav(), QZ_FAILURE);  // empty lists
  EXPECT_EQ(n, 1);
  // Two entries in each list bracket the record's 1500 s. Latitude is 10 at 1000 s and 11 at 2000
  // s, so halfway gives 10.5. Heading, depth and attitude are equal at both ends, so interpolation
  // must return them as they are.
  for (double tt : {1000.0, 2000.0}) {
    qz_navint_add(0, p(), tt, 190.0, 10.0 + (tt - 1000.0) / 1000.0, &e);
    qz_hedint_add(0, p(), tt, 30.0, &e);
    qz_attint_add(0, p(), tt, 0.5, 1.0, 2.0, &e);
    qz_depint_add(0, p(), tt, 6.0, &e);
  }
  EXPECT_EQ(nnav(), QZ_SUCCESS);
  EXPECT_EQ(n, 1);
  EXPECT_NEAR(lat[0], 10.5, 1e-9);
  EXPECT_NEAR(lon[0], -170.0, 1e-9);  // the caller's longitude convention
  EXPECT_EQ(hd[0], 30.0);
  EXPECT_EQ(dr[0], 6.0);
  EXPECT_EQ(ro[0], 1.0);

  // The lists are still filled, but a comment record must not fall back on them: the call fails
  // and n drops from 1 to 0.
  static_cast<sd::Store *>(d().own_store)->rec = sd::comment("x");
  EXPECT_EQ(nnav(), QZ_FAILURE);
  EXPECT_EQ(e, QZ_ERROR_COMMENT);
  EXPECT_EQ(n, 0);
}

TEST_F(Access, ProjectedFileGivesGeographicPositions) {
  int e = 0;
  ASSERT_EQ(qz_proj_init(0, "UTM32N", &d().pjptr, &e), QZ_SUCCESS);
  d().projection_active = 1;
  const int ti[7] = {0};
  // Longitude 9 east is the central meridian of UTM zone 32, where the easting is 500000 m by
  // definition. Latitude 50 lies about 5.54 million metres north of the equator, hence the bound
  // of 5.5e6 below.
  const double lon = 9.0, lat = 50.0;
  ASSERT_EQ(qz_insert(0, p(), d().own_store, QZ_DATA_DATA, ti, 1000.0, lon, lat, 0, 0, 0, 0, 0, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &e),
            QZ_SUCCESS);
  const auto &rec = static_cast<sd::Store *>(d().own_store)->rec;
  EXPECT_NEAR(rec.lon, 500000.0, 1e-3);  // stored as easting
  EXPECT_GT(rec.lat, 5.5e6);
  sd::Outputs o(8, 8, 8);
  int kind = 0;
  ASSERT_EQ(qz_extract(0, p(), d().own_store, &kind, o.time_i, &o.time_d, &o.navlon, &o.navlat, &o.speed, &o.heading,
                       &o.nbath, &o.namp, &o.nss, o.flag.data(), o.bath.data(), o.amp.data(), o.bx.data(), o.bl.data(),
                       o.ss.data(), o.sx.data(), o.sl.data(), o.comment.data(), &e),
            QZ_SUCCESS);
  EXPECT_NEAR(o.navlon, lon, 1e-9);
  EXPECT_NEAR(o.navlat, lat, 1e-9);
  // The projection is freed and the flag cleared together, so that nothing done while the session
  // is torn down projects through a freed object.
  qz_proj_free(0, &d().pjptr, &e);
  d().projection_active = 0;
}

TEST(ReadPing, GrowsForLargerPingsOnlyAndAsksNoDimensionsOfOtherRecords) {
  qz::test::TempDir dir;
  ASSERT_TRUE(sd::write_records(dir.path("f.qzs"), {sd::ping(1, 0, 0, std::vector<double>(300, 1.0)),
                                                    sd::ping(2, 0, 0, {1.0}), sd::comment("c")}));
  sd::Session s(dir.path("f.qzs"), sd::Session::Read);
  // Static so that the lambda below can use it without a capture; only a captureless lambda
  // converts to the slot's function pointer. The assignment that follows resets the count if the
  // test is repeated in one process.
  static int asked = 0;
  asked = 0;
  s.d().dimensions = [](int v, void *p, void *st, int *k, int *nb, int *na, int *ns, int *e) {
    asked++;
    return sd::dimensions(v, p, st, k, nb, na, ns, e);
  };
  double *registered = nullptr;
  s.register_array(QZ_ARRAYTYPE_BATH, &registered);
  int kind = 0, e = 0;
  ASSERT_EQ(qz_read_ping(0, s.ptr(), s.d().own_store, &kind, &e), QZ_SUCCESS);
  // The first ping's 300 beams set the maximum to 300, while the allocation goes further, to 512,
  // and the growth is flagged.
  EXPECT_EQ(s.d().beams_bath_max, 300);
  EXPECT_EQ(s.d().beams_bath_alloc, 512);
  EXPECT_EQ(s.d().bath_arrays_grown, 1);
  registered[299] = 1.0;  // reaches the grown length
  // The second ping has one beam, and the maximum must stay at 300 instead of shrinking to fit.
  ASSERT_EQ(qz_read_ping(0, s.ptr(), s.d().own_store, &kind, &e), QZ_SUCCESS);
  EXPECT_EQ(s.d().beams_bath_max, 300);
  ASSERT_EQ(qz_read_ping(0, s.ptr(), s.d().own_store, &kind, &e), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_COMMENT);
  // Three records were read but the slot was asked only twice, once for each ping.
  EXPECT_EQ(asked, 2);
  int list[QZ_NOTICE_COUNT] = {0};
  qz_notice_get_list(0, s.ptr(), list);
  EXPECT_EQ(list[QZ_DATA_DATA], 2);
  EXPECT_EQ(list[QZ_DATA_COMMENT], 1);
  // registered is declared after s, so at the end of the test it would go out of scope before the
  // destructor of s runs.
  s.close();  // while the registered variable still exists
}

}  // namespace

}  // namespace test_access
