// Binned reading over the scripted test format: means of good soundings,
// the circular mean of headings, copying with one ping per bin, records
// that end a bin, time gaps, and the positions of qz_read.
#include <gtest/gtest.h>

#include <cmath>

#include "qz_scripted_driver.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_binned {

namespace sd = qz::test::scripted;

namespace {

constexpr char kFlagged = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);

class Binned : public ::testing::Test {
 protected:
  sd::Session &open(const std::vector<sd::Record> &recs, int pings, sd::Options o = {}) {
    o.pings = pings;
    EXPECT_TRUE(sd::write_records(dir.path("f.qzs"), recs));
    session = std::make_unique<sd::Session>(dir.path("f.qzs"), sd::Session::Read, o);
    out = std::make_unique<sd::Outputs>(o);
    return *session;
  }
  qz::test::TempDir dir;
  std::unique_ptr<sd::Session> session;
  std::unique_ptr<sd::Outputs> out;
};

TEST_F(Binned, MeanOfGoodSoundingsAndCircularHeading) {
  sd::Record a = sd::ping(1000.0, 1.0, 1.0, {10.0, 20.0, 30.0}, 0.0, 350.0);
  sd::Record b = sd::ping(1001.0, 1.0, 1.0, {12.0, 22.0, 32.0}, 0.0, 20.0);
  sd::Record c = sd::ping(1002.0, 1.0, 1.0, {99.0, 24.0, 34.0}, 0.0, 5.0);
  c.flags[0] = kFlagged;
  for (auto *r : {&a, &b, &c}) r->flags[2] = static_cast<char>(QZ_FLAG_NULL);
  auto &s = open({a, b, c}, 3);
  ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS) << out->error;
  EXPECT_EQ(out->pings, 3);
  EXPECT_EQ(out->kind, QZ_DATA_DATA);
  EXPECT_DOUBLE_EQ(out->bath[0], 11.0);  // the flagged 99 is left out
  EXPECT_EQ(out->flag[0], 0);
  EXPECT_DOUBLE_EQ(out->bath[1], 22.0);
  EXPECT_EQ(out->flag[2], static_cast<char>(QZ_FLAG_NULL));  // null in every ping
  EXPECT_EQ(out->bath[2], 0.0);
  EXPECT_EQ(out->nbath, 2);
  EXPECT_DOUBLE_EQ(out->time_d, 1001.0);
  EXPECT_NEAR(out->heading, 5.0, 0.1);  // not the arithmetic 125
}

TEST_F(Binned, HeadingsAcrossNorth) {
  struct Case {
    double h1, h2, mean;
  };
  for (const Case &c : {Case{350, 20, 5}, Case{340, 10, 355}, Case{90, 90, 90}}) {
    auto &s = open({sd::ping(1000.0, 1.0, 1.0, {1.0}, 0, c.h1), sd::ping(1001.0, 1.0, 1.0, {1.0}, 0, c.h2)}, 2);
    ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS);
    EXPECT_NEAR(out->heading, c.mean, 1e-9) << c.h1 << " " << c.h2;
  }
}

// Pings either side of the date line (or of 0 in 0 to 360) average where
// they lie, in the convention the file is read in.
TEST_F(Binned, LongitudesAcrossTheDateLine) {
  struct Case {
    int lonflip;
    double lon1, lon2, lon3, mean;
  };
  for (const Case &c : {Case{0, 179.998, -179.999, -179.996, -179.999}, Case{0, -179.999, 179.998, 179.995, 179.998},
                        Case{1, 359.999, 0.002, 0.005, 0.002}, Case{0, 10.0, 10.3, 10.6, 10.3}}) {
    SCOPED_TRACE(c.lon1);
    sd::Options o;
    o.lonflip = c.lonflip;
    auto &s = open({sd::ping(1000.0, c.lon1, 1.0, {1.0}), sd::ping(1001.0, c.lon2, 1.0, {1.0}),
                    sd::ping(1002.0, c.lon3, 1.0, {1.0})},
                   3, o);
    ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS);
    EXPECT_NEAR(out->navlon, c.mean, 1e-9);
  }
}

TEST_F(Binned, OnePingPerBinCopiesFlags) {
  sd::Record a = sd::ping(1000.0, 1.0, 1.0, {10.0, 20.0, 30.0});
  a.flags[1] = kFlagged;
  for (int variable : {1, 0}) {
    sd::Options o;
    o.variable_beams = variable;
    auto &s = open({a}, 1, o);
    ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS);
    EXPECT_EQ(out->flag[1], kFlagged);
    EXPECT_EQ(out->bath[1], 20.0);
    EXPECT_EQ(out->nbath, variable ? 3 : o.beams);
  }
}

// A bin after a wider one starts from nothing: its beams, amplitudes and
// pixels past its own pings' counts come back empty, summing and copying.
TEST_F(Binned, ABinAfterAWiderOneKeepsNothingOfIt) {
  const auto with_side = [](sd::Record r, double amp, double sample, size_t pixels) {
    r.amp.assign(r.bath.size(), amp);
    r.ss.assign(pixels, sample);
    r.ss_across.assign(pixels, 5.0);
    r.ss_along.assign(pixels, 1.0);
    return r;
  };
  struct Case {
    int pings;
    std::vector<sd::Record> recs;
  };
  const Case cases[] = {
      {2,
       {with_side(sd::ping(1000.0, 1.0, 1.0, {10.0, 10.0, 10.0, 10.0}), 4.0, 8.0, 6),
        with_side(sd::ping(1001.0, 1.0, 1.0, {20.0, 20.0, 20.0, 20.0}), 6.0, 8.0, 6),
        with_side(sd::ping(1002.0, 1.0, 1.0, {1.0, 1.0}), 1.0, 2.0, 3),
        with_side(sd::ping(1003.0, 1.0, 1.0, {3.0, 3.0}), 3.0, 2.0, 3)}},
      {1,
       {with_side(sd::ping(1000.0, 1.0, 1.0, {15.0, 15.0, 15.0, 15.0}), 5.0, 8.0, 6),
        with_side(sd::ping(1001.0, 1.0, 1.0, {2.0, 2.0}), 2.0, 2.0, 3)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pings);
    auto &s = open(c.recs, c.pings);
    ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS) << out->error;
    EXPECT_EQ(out->nbath, 4);
    EXPECT_DOUBLE_EQ(out->bath[3], 15.0);
    EXPECT_DOUBLE_EQ(out->amp[3], 5.0);
    EXPECT_EQ(out->nss, 6);
    ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS) << out->error;
    EXPECT_EQ(out->nbath, 2);
    EXPECT_EQ(out->namp, 2);
    EXPECT_EQ(out->nss, 3);
    for (int i = 0; i < 2; i++) {
      EXPECT_DOUBLE_EQ(out->bath[i], 2.0) << i;
      EXPECT_DOUBLE_EQ(out->bx[i], 10.0 * i) << i;
      EXPECT_DOUBLE_EQ(out->amp[i], 2.0) << i;
    }
    for (int i = 2; i < 4; i++) {
      EXPECT_EQ(out->flag[i], static_cast<char>(QZ_FLAG_NULL)) << i;
      EXPECT_EQ(out->bath[i], 0.0) << i;
      EXPECT_EQ(out->bx[i], 0.0) << i;
      EXPECT_EQ(out->amp[i], 0.0) << i;
    }
    for (int i = 0; i < 3; i++) {
      EXPECT_DOUBLE_EQ(out->ss[i], 2.0) << i;
      EXPECT_DOUBLE_EQ(out->sx[i], 5.0) << i;
    }
    for (int i = 3; i < 6; i++) EXPECT_EQ(out->ss[i], 0.0) << i;
  }
}

TEST_F(Binned, RecordsThatEndABin) {
  // A comment or end of data after one binned ping: the ping comes back
  // first, the comment or the end with the next call.
  {
    auto &s = open({sd::ping(1000.0, 1.0, 1.0, {5.0}), sd::comment("note")}, 2);
    ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS);
    EXPECT_EQ(out->pings, 1);
    EXPECT_EQ(out->bath[0], 5.0);
    EXPECT_EQ(out->get(s.ptr()), QZ_FAILURE);
    EXPECT_EQ(out->error, QZ_ERROR_COMMENT);
    EXPECT_EQ(out->kind, QZ_DATA_COMMENT);
    EXPECT_EQ(out->text(), "note");
    EXPECT_EQ(out->get(s.ptr()), QZ_FAILURE);
    EXPECT_EQ(out->error, QZ_ERROR_READ_EOF);
  }
  {
    auto &s = open({sd::ping(1000.0, 1.0, 1.0, {5.0})}, 2);
    ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS);
    EXPECT_EQ(out->pings, 1);
    EXPECT_EQ(out->time_d, 1000.0);
    EXPECT_EQ(out->get(s.ptr()), QZ_FAILURE);
    EXPECT_EQ(out->error, QZ_ERROR_READ_EOF);
  }
  {
    auto &s = open({sd::ping(1000.0, 1.0, 1.0, {5.0}), sd::ping(1001.0, 1.0, 1.0, {7.0}), sd::comment("c")}, 3);
    ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS);
    EXPECT_EQ(out->pings, 2);
    EXPECT_EQ(out->bath[0], 6.0);
    EXPECT_EQ(out->get(s.ptr()), QZ_FAILURE);
    EXPECT_EQ(out->kind, QZ_DATA_COMMENT);
  }
}

TEST_F(Binned, RejectedPingComesBackAloneAndTheBinBeforeItKeepsItsOwnTime) {
  sd::Options o;
  o.bounds[0] = -10.0;  // 20 is out a turn away too
  o.bounds[1] = 10.0;
  auto &s = open({sd::ping(1000.0, 1.0, 1.0, {5.0}), sd::ping(1001.0, 20.0, 1.0, {7.0})}, 2, o);
  ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->pings, 1);
  EXPECT_EQ(out->time_d, 1000.0);
  EXPECT_EQ(out->time_i[5], 40);  // 00:16:40, the binned ping's, not the held one's
  EXPECT_EQ(out->get(s.ptr()), QZ_FAILURE);
  EXPECT_EQ(out->error, QZ_ERROR_OUT_BOUNDS);
  EXPECT_EQ(out->pings, 1);
  EXPECT_EQ(out->navlon, 20.0);
  int list[QZ_NOTICE_COUNT] = {0};
  qz_notice_get_list(0, s.ptr(), list);
  EXPECT_EQ(list[QZ_NOTICE_OF_ERROR(QZ_ERROR_OUT_BOUNDS)], 1);  // counted once, though tested twice
}

TEST_F(Binned, TimeGapIsReportedWithTheBinItStarts) {
  sd::Options o;
  o.timegap = 1.0;
  auto &s = open({sd::ping(1000.0, 1.0, 1.0, {1.0}), sd::ping(1001.0, 1.0, 1.0, {1.0}),
                  sd::ping(2000.0, 1.0, 1.0, {3.0}), sd::ping(2001.0, 1.0, 1.0, {5.0})},
                 2, o);
  ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->get(s.ptr()), QZ_FAILURE);
  EXPECT_EQ(out->error, QZ_ERROR_TIME_GAP);
  EXPECT_EQ(out->pings, 2);
  EXPECT_EQ(out->bath[0], 4.0);
  EXPECT_EQ(out->get(s.ptr()), QZ_FAILURE);
  EXPECT_EQ(out->error, QZ_ERROR_READ_EOF);
}

TEST_F(Binned, UnintelligibleRecordInsideABinIsSkipped) {
  auto &s = open({sd::ping(1000.0, 1.0, 1.0, {2.0}), sd::failing(QZ_ERROR_UNINTELLIGIBLE),
                  sd::other(QZ_DATA_ATTITUDE, 1000.5), sd::ping(1001.0, 1.0, 1.0, {4.0})},
                 2);
  ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->pings, 2);
  EXPECT_EQ(out->bath[0], 3.0);
}

TEST_F(Binned, PositionsOfQzRead) {
  sd::Record a = sd::ping(1000.0, 1.0, 0.0, {10.0, 11.0}, 0.0, 90.0);  // heading east
  a.ss = {0.0, 2.0};
  a.ss_across = {-5.0, 5.0};
  a.ss_along = {0.0, 0.0};
  auto &s = open({a, a, a, a}, 2);  // summing: a zero sample is no sample
  double mlon = 0, mlat = 0;
  qz_coor_scale(0, 0.0, &mlon, &mlat);

  ASSERT_EQ(out->read(s.ptr()), QZ_SUCCESS);
  // Beam 1 lies 10 m to starboard, which is south when heading east.
  EXPECT_NEAR(out->bx[1], 1.0, 1e-12);
  EXPECT_NEAR(out->bl[1], -10.0 * mlat, 1e-12);
  EXPECT_EQ(out->ss[0], -1000000000.0);  // a pixel without samples
  EXPECT_NEAR(out->sl[1], -5.0 * mlat, 1e-12);

  ASSERT_EQ(out->get(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->bx[1], 10.0);
  EXPECT_EQ(out->ss[0], 0.0);
  EXPECT_EQ(out->ss[1], 2.0);
}

// Beams just past 180 (or 0 in 0 to 360) come back in the convention the
// navigation is read in, a turn over; those within it stay as placed.
TEST_F(Binned, BeamPositionsPastTheDateLineFollowTheConvention) {
  struct Case {
    int lonflip;
    double lon, heading;  // beams 10 m apart to starboard: east heading north, west heading south
  };
  const Case cases[] = {{0, 179.99995, 0.0}, {0, -179.99995, 180.0}, {1, 0.00005, 180.0},
                        {-1, -0.00005, 0.0}, {0, 10.0, 0.0},         {1, 359.99995, 0.0}};
  double mlon = 0, mlat = 0;
  qz_coor_scale(0, 1.0, &mlon, &mlat);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "lonflip " << c.lonflip << " at " << c.lon);
    sd::Options o;
    o.lonflip = c.lonflip;
    auto &s = open({sd::ping(1000.0, c.lon, 1.0, {10.0, 11.0, 12.0, 13.0}, 0.0, c.heading)}, 1, o);
    ASSERT_EQ(out->read(s.ptr()), QZ_SUCCESS) << out->error;
    const double west = c.lonflip < 0 ? -360.0 : c.lonflip == 0 ? -180.0 : 0.0;
    const double east = c.heading == 0.0 ? 1.0 : -1.0;
    for (int i = 0; i < 4; i++) {
      double expected = out->navlon + east * 10.0 * i * mlon;
      if (expected > west + 360.0) expected -= 360.0;
      if (expected < west) expected += 360.0;
      EXPECT_NEAR(out->bx[i], expected, 1e-9) << i;
      EXPECT_GE(out->bx[i], west) << i;
      EXPECT_LE(out->bx[i], west + 360.0) << i;
    }
  }
}

TEST_F(Binned, RegisteredArraysFollowALargerPing) {
  auto &s = open({sd::ping(1000.0, 1.0, 1.0, std::vector<double>(300, 4.0))}, 1);
  char *flag = nullptr;
  double *bath = nullptr, *bx = nullptr, *bl = nullptr;
  s.register_beam_arrays(&flag, &bath, &bx, &bl);
  auto &o = *out;
  ASSERT_EQ(qz_get(0, s.ptr(), &o.kind, &o.pings, o.time_i, &o.time_d, &o.navlon, &o.navlat, &o.speed, &o.heading,
                   &o.distance, &o.altitude, &o.sonardepth, &o.nbath, &o.namp, &o.nss, flag, bath, o.amp.data(), bx, bl,
                   o.ss.data(), o.sx.data(), o.sl.data(), o.comment.data(), &o.error),
            QZ_SUCCESS);
  EXPECT_EQ(o.nbath, 300);
  EXPECT_EQ(bath[299], 4.0);
  EXPECT_EQ(bx[299], 2990.0);
  session.reset();  // releases the registered arrays through their variables
}

TEST_F(Binned, ReleasedArraysAreNotReadInto) {
  auto &s = open({sd::ping(1000.0, 1.0, 1.0, {2.0})}, 1);
  // The state a failed growth leaves: arrays released, counts at 0.
  int error = 0;
  for (double **a : {&s.d().bath, &s.d().new_bath}) QZ_FREED(0, a, &error);
  s.d().beams_bath_alloc = 0;
  EXPECT_EQ(out->get(s.ptr()), QZ_FAILURE);
  EXPECT_EQ(out->error, QZ_ERROR_NO_MEMORY);
}

}  // namespace

}  // namespace test_binned
