// The classic Sea Beam store: position, heading and beam conversions, the
// altitude pick and the survey-only slots, checked against hand-worked values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/seabeam/qzsys_sb.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace test_sb_store {

namespace {

// Beam b sits in store element kBeams - 1 - b, which the tests spell out as 18 - b; they hold only
// while this count is 19.
constexpr int kBeams = QZSYS_SB_BEAMS;
// The flag that extract gives for a negative stored depth. The store has no flag field of its own,
// so other flags set with a depth come back as this one.
constexpr char kFlagManual = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);

// A descriptor as the classic Sea Beam formats set it up, and one store.
struct SbStore {
  // Held by pointer and freed with the fixture, so each SbStore is independent and a test can
  // build a new one per case.
  std::unique_ptr<qz_io_descriptor> d = std::make_unique<qz_io_descriptor>();
  // Zeroed, so fields a test does not set are 0. The altitude case with no depth and the
  // navigation round trip rely on that.
  qzsys_sb s{};
  SbStore() { d->beams_bath_max = kBeams; }

  // Sets the kind to a survey ping first, because qzsys_sb_insert_nav leaves a store of another
  // kind untouched. Time is fixed at 4 March 1995, 05:06:07, and speed and the remaining values
  // are 0.
  int insert_nav(double lon, double lat, double heading) {
    const int time_i[7] = {1995, 3, 4, 5, 6, 7, 0};
    int error = 0;
    s.kind = QZ_DATA_DATA;
    return qzsys_sb_insert_nav(0, d.get(), &s, time_i, 0.0, lon, lat, 0.0, heading, 0.0, 0.0, 0.0, 0.0, &error);
  }

  // Passes the kind as an argument rather than through the store. The three vectors must each hold
  // at least nbath elements, as only their data pointers go down. Amplitude, sidescan and
  // along-track are null with their counts at 0.
  int insert_beams(int nbath, const std::vector<char> &flag, const std::vector<double> &bath,
                   const std::vector<double> &xtrack) {
    const int time_i[7] = {1995, 3, 4, 5, 6, 7, 0};
    int error = 0;
    return qzsys_sb_insert(0, d.get(), &s, QZ_DATA_DATA, time_i, 0.0, 10.0, 20.0, 0.0, 45.0, nbath, 0, 0, flag.data(),
                           bath.data(), nullptr, xtrack.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &error);
  }

  // Results of one extract, held by value so that a test can change the store afterwards and still
  // compare. The arrays have exactly kBeams elements, the number the store can give.
  struct Extracted {
    int status = 0, kind = 0, nbath = 0;
    int time_i[7] = {};
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
    char flag[kBeams] = {};
    double bath[kBeams] = {}, xtrack[kBeams] = {}, ltrack[kBeams] = {};
    std::string comment;
  };

  Extracted extract() {
    Extracted e;
    // Filled with zeros so that the conversion to a string below ends properly when a survey ping
    // writes no comment.
    std::vector<char> comment(QZ_COMMENT_MAXLINE, '\0');
    int namp = 0, nss = 0, error = 0;
    // The status is kept in the result for the caller to check; the error code is dropped.
    // Amplitude and sidescan outputs are null since the store has none to give.
    e.status = qzsys_sb_extract(0, d.get(), &s, &e.kind, e.time_i, &e.time_d, &e.lon, &e.lat, &e.speed, &e.heading,
                                &e.nbath, &namp, &nss, e.flag, e.bath, nullptr, e.xtrack, e.ltrack, nullptr, nullptr,
                                nullptr, comment.data(), &error);
    e.comment = comment.data();
    return e;
  }
};

TEST(SbStoreNavigation, PositionAndHeadingConversions) {
  struct Case {
    double lon, lat, heading;
    // Whole minutes and ten-thousandths of a minute. Longitude counts east from 0 and latitude
    // counts up from the south pole, so both stay unsigned: the equator is 90 * 60 = 5400.
    uint16_t lon2u, lon2b, lat2u, lat2b, sbhdg;
    double out_lon, out_lat, out_heading;
  };
  // Longitude -0.5 becomes 359.5, times 60 is 21570. 12.3456 * 60 = 740.736 gives 740 and 7360.
  // Heading 90 / 0.0054932 = 16383.89 is truncated to 16383, which reads back as 89.9950956 rather
  // than 90.
  const Case cases[] = {
      {-0.5, 10.0, 0.0, 21570, 0, 6000, 0, 0, 359.5, 10.0, 0.0},
      {0.0, -90.0, 90.0, 0, 0, 0, 0, 16383, 0.0, -90.0, 89.9950956},
      {0.0, 0.0, 0.0, 0, 0, 5400, 0, 0, 0.0, 0.0, 0.0},
      {12.3456, 0.0, 0.0, 740, 7360, 5400, 0, 0, 12.3456, 0.0, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "lon " << c.lon << " lat " << c.lat << " heading " << c.heading);
    SbStore t;
    ASSERT_EQ(t.insert_nav(c.lon, c.lat, c.heading), QZ_SUCCESS);
    EXPECT_EQ(t.s.lon2u, c.lon2u);
    EXPECT_EQ(t.s.lon2b, c.lon2b);
    EXPECT_EQ(t.s.lat2u, c.lat2u);
    EXPECT_EQ(t.s.lat2b, c.lat2b);
    EXPECT_EQ(t.s.sbhdg, c.sbhdg);
    const auto e = t.extract();
    // One position step, 1e-4 minute, is about 1.7e-6 degree, so this tolerance still catches an
    // error of a single step.
    EXPECT_NEAR(e.lon, c.out_lon, 5e-8);
    EXPECT_NEAR(e.lat, c.out_lat, 5e-8);
    EXPECT_NEAR(e.heading, c.out_heading, 5e-8);
    EXPECT_EQ(e.speed, 0.0);
  }
}

// A position read and given back unchanged keeps both of its fields:
// truncation lost a ten-thousandth of a minute on about half of them, and
// on a whole minute took one off the minutes and gave 9999.
TEST(SbStoreNavigation, PositionReadAndGivenBackKeepsItsFields) {
  // In the order lon2u, lon2b, lat2u, lat2b. The set holds whole minutes, a latitude one step
  // above the equator (5400, 1), and the last step before a minute rolls over, at 12.9999 and just
  // below the north pole.
  const uint16_t fields[][4] = {
      {9254, 2310, 7000, 4123}, {740, 7360, 5400, 1}, {21570, 0, 6000, 0}, {12, 9999, 10799, 9999}, {1200, 5, 7003, 7}};
  for (const auto &f : fields) {
    SCOPED_TRACE(testing::Message() << f[0] << " " << f[1] << " " << f[2] << " " << f[3]);
    SbStore t;
    // Needed here because extract runs before insert_nav, which would otherwise set it.
    t.s.kind = QZ_DATA_DATA;
    t.s.lon2u = f[0], t.s.lon2b = f[1], t.s.lat2u = f[2], t.s.lat2b = f[3];
    const auto e = t.extract();
    // Overwrites the fields that extract has just read, so the comparison below is against the
    // table and not the store.
    ASSERT_EQ(t.insert_nav(e.lon, e.lat, e.heading), QZ_SUCCESS);
    EXPECT_EQ(t.s.lon2u, f[0]);
    EXPECT_EQ(t.s.lon2b, f[1]);
    EXPECT_EQ(t.s.lat2u, f[2]);
    EXPECT_EQ(t.s.lat2b, f[3]);
  }
}

TEST(SbStoreNavigation, TimeGoesThroughDayOfYearAndNavSkipsOtherKinds) {
  SbStore t;
  ASSERT_EQ(t.insert_nav(1.0, 1.0, 1.0), QZ_SUCCESS);
  EXPECT_EQ(t.s.year, 1995);
  // Day of year counted from 1: 1995 is not a leap year, so 4 March is day 63. The next field is
  // the minute of the day, 306.
  EXPECT_EQ(t.s.day, 31 + 28 + 4);
  EXPECT_EQ(t.s.min, 5 * 60 + 6);
  EXPECT_EQ(t.s.sec, 7);
  const auto e = t.extract();
  const int expected[7] = {1995, 3, 4, 5, 6, 7, 0};
  for (int i = 0; i < 7; i++) EXPECT_EQ(e.time_i[i], expected[i]) << i;

  // Calls the library directly, since the insert_nav helper would turn the comment into a ping.
  // Longitude 5.0 would store 300 minutes; 77 surviving shows that nothing was written, although
  // the call reports success.
  SbStore comment;
  comment.s.kind = QZ_DATA_COMMENT;
  comment.s.lon2u = 77;
  const int time_i[7] = {1995, 3, 4, 5, 6, 7, 0};
  int error = 0;
  EXPECT_EQ(qzsys_sb_insert_nav(0, comment.d.get(), &comment.s, time_i, 0, 5.0, 5.0, 0, 5.0, 0, 0, 0, 0, &error),
            QZ_SUCCESS);
  EXPECT_EQ(comment.s.lon2u, 77);
}

TEST(SbStoreBeams, FlagAndDepthRules) {
  struct Case {
    const char *what;
    char in_flag;
    double in_bath;
    int32_t stored;
    char out_flag;
    double out_bath;
  };
  // Depth and flag share one signed integer: positive is good, negative is flagged and 0 is null.
  // Fractions are cut toward zero, 100.7 to 100 or -100. A null beam with a depth of 50 is stored
  // as -50, so it comes back flagged instead of null.
  const Case cases[] = {
      {"good", QZ_FLAG_NONE, 100.7, 100, QZ_FLAG_NONE, 100.0},
      {"flagged", kFlagManual, 120.0, -120, kFlagManual, 120.0},
      {"flagged fraction", kFlagManual, 100.7, -100, kFlagManual, 100.0},
      {"null without depth", QZ_FLAG_NULL, 0.0, 0, QZ_FLAG_NULL, 0.0},
      {"null with depth", QZ_FLAG_NULL, 50.0, -50, kFlagManual, 50.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SbStore t;
    std::vector<char> flag(kBeams, QZ_FLAG_NONE);
    std::vector<double> bath(kBeams, 1000.0), xtrack(kBeams, 0.0);
    // Beam 4 lies off centre, so its element, 14, differs from its beam number and a missing
    // reversal would show.
    flag[4] = c.in_flag;
    bath[4] = c.in_bath;
    ASSERT_EQ(t.insert_beams(kBeams, flag, bath, xtrack), QZ_SUCCESS);
    EXPECT_EQ(t.s.deph[18 - 4], c.stored);
    const auto e = t.extract();
    EXPECT_EQ(e.flag[4], c.out_flag);
    EXPECT_EQ(e.bath[4], c.out_bath);
  }
}

// Every beam position sees every kind of depth, the extremes too, and the
// flags land in an array of exactly nineteen (ASan sees a write past it).
TEST(SbStoreBeams, FlagOfEachBeamFollowsItsOwnDepth) {
  struct Depth {
    int32_t deph;
    char flag;
  };
  // Chosen against narrowing: 256 has a zero low byte and INT32_MIN zero low 16 bits, so a sign
  // test on fewer bits would call them null, while INT32_MAX cut to 16 bits reads as -1. Only
  // flags are compared, as INT32_MIN has no positive 32-bit counterpart.
  const Depth depths[] = {{1, QZ_FLAG_NONE},        {0, QZ_FLAG_NULL},     {-1, kFlagManual},
                          {70000, QZ_FLAG_NONE},    {-70000, kFlagManual}, {INT32_MAX, QZ_FLAG_NONE},
                          {INT32_MIN, kFlagManual}, {256, QZ_FLAG_NONE},   {-256, kFlagManual}};
  constexpr int kDepths = static_cast<int>(std::size(depths));
  // Each shift moves the table by one beam, so after nine shifts each beam has held each depth.
  for (int shift = 0; shift < kDepths; shift++) {
    SCOPED_TRACE(shift);
    SbStore t;
    t.s.kind = QZ_DATA_DATA;
    for (int b = 0; b < kBeams; b++) t.s.deph[18 - b] = depths[(b + shift) % kDepths].deph;
    // A separate heap array, unlike the one inside Extracted, where a write past the end would
    // stay within the same object. The 'x' fill makes a flag that was never written fail the
    // comparison.
    std::vector<char> flag(kBeams, 'x');
    std::vector<double> bath(kBeams), xtrack(kBeams), ltrack(kBeams);
    std::vector<char> comment(QZ_COMMENT_MAXLINE, '\0');
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0, error = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
    ASSERT_EQ(qzsys_sb_extract(0, t.d.get(), &t.s, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp,
                               &nss, flag.data(), bath.data(), nullptr, xtrack.data(), ltrack.data(), nullptr, nullptr,
                               nullptr, comment.data(), &error),
              QZ_SUCCESS);
    ASSERT_EQ(nbath, kBeams);
    for (int b = 0; b < kBeams; b++) EXPECT_EQ(flag[b], depths[(b + shift) % kDepths].flag) << "beam " << b;
  }
}

TEST(SbStoreBeams, ElementEighteenMinusBHoldsBeamBBothWays) {
  SbStore t;
  std::vector<char> flag(kBeams, QZ_FLAG_NONE);
  std::vector<double> bath(kBeams), xtrack(kBeams);
  for (int b = 0; b < kBeams; b++) {
    bath[b] = 1000 + b;
    xtrack[b] = -900 + 100 * b + 0.9;  // truncated toward zero
  }
  ASSERT_EQ(t.insert_beams(kBeams, flag, bath, xtrack), QZ_SUCCESS);
  for (int b = 0; b < kBeams; b++) {
    SCOPED_TRACE(b);
    EXPECT_EQ(t.s.deph[18 - b], 1000 + b);
    // Beam 0 has -900 + 0.9 = -899.1, stored as -899; rounding down would give -900. Beam 10 has
    // 100.9, stored as 100.
    EXPECT_EQ(t.s.dist[18 - b], static_cast<int32_t>(-900 + 100 * b + 0.9));
  }
  // Changed in the store itself, so that reading is tested apart from what insert wrote.
  t.s.deph[18 - 3] = 4321;
  t.s.dist[18 - 3] = -77;
  const auto e = t.extract();
  EXPECT_EQ(e.kind, QZ_DATA_DATA);
  EXPECT_EQ(e.nbath, kBeams);
  EXPECT_EQ(e.bath[3], 4321.0);
  EXPECT_EQ(e.xtrack[3], -77.0);
  EXPECT_EQ(e.ltrack[3], 0.0);
  // The fixture does not set the beam widths; the store calls above fill them in on the
  // descriptor.
  EXPECT_DOUBLE_EQ(t.d->beamwidth_xtrack, 2.67);
  EXPECT_DOUBLE_EQ(t.d->beamwidth_ltrack, 2.67);
}

TEST(SbStoreBeams, MoreThanNineteenBeamsStoreTheFirstNineteenOnly) {
  SbStore t;
  constexpr int kGiven = 25;
  std::vector<char> flag(kGiven, QZ_FLAG_NONE);
  std::vector<double> bath(kGiven), xtrack(kGiven, 5.0);
  for (int b = 0; b < kGiven; b++) bath[b] = 10 + b;
  // Beam 19 would map to element -1, outside the array. The marker in sbtim must also come through
  // the insert unchanged.
  t.s.sbtim = 0xBEEF;
  ASSERT_EQ(t.insert_beams(kGiven, flag, bath, xtrack), QZ_SUCCESS);
  for (int b = 0; b < kBeams; b++) EXPECT_EQ(t.s.deph[18 - b], 10 + b) << b;
  EXPECT_EQ(t.s.sbtim, 0xBEEF);
}

TEST(SbStoreComment, CommentsAreCutTo199Characters) {
  SbStore t;
  const std::string text(250, 'x');
  const int time_i[7] = {};
  int error = 0;
  ASSERT_EQ(qzsys_sb_insert(0, t.d.get(), &t.s, QZ_DATA_COMMENT, time_i, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, text.c_str(), &error),
            QZ_SUCCESS);
  // Building a string from the field reads up to the terminator, so this checks that the cut text
  // is terminated as well as its length.
  EXPECT_EQ(std::string(t.s.comment), std::string(199, 'x'));
  const auto e = t.extract();
  EXPECT_EQ(e.kind, QZ_DATA_COMMENT);
  EXPECT_EQ(e.comment, std::string(199, 'x'));
}

TEST(SbStoreAltitude, PickRules) {
  struct Case {
    const char *what;
    // The first number is the store element, not the beam. Element 9 is the centre either way,
    // since 18 - 9 = 9.
    std::vector<std::pair<int, std::pair<int32_t, int32_t>>> elements;  // element, (depth, distance)
    double altitude;
  };
  // A good centre wins outright, even over a shallower neighbour. Otherwise the good depth with
  // the smallest absolute distance is taken, the lower element on a tie (30 against -30). Flagged
  // depths count only when no good one exists, and then by size: 650 is nearer than 700, so -360
  // gives 360.
  const Case cases[] = {
      {"centre good", {{9, {500, 0}}, {8, {200, 30}}}, 500.0},
      {"centre null: nearest good", {{8, {200, 30}}, {10, {300, -30}}}, 200.0},
      {"good beats a nearer flagged", {{9, {-400, 0}}, {3, {250, 600}}}, 250.0},
      {"flagged only", {{2, {-350, 700}}, {16, {-360, -650}}}, 360.0},
      {"no depth", {}, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SbStore t;
    t.s.kind = QZ_DATA_DATA;
    for (const auto &[k, v] : c.elements) {
      t.s.deph[k] = v.first;
      t.s.dist[k] = v.second;
    }
    // The outputs start at values no case expects, so a result that was not written cannot pass.
    int kind = 0, error = -1;
    double transducer = -1, altitude = -1;
    EXPECT_EQ(qzsys_sb_extract_altitude(0, t.d.get(), &t.s, &kind, &transducer, &altitude, &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    EXPECT_EQ(transducer, 0.0);
    EXPECT_EQ(altitude, c.altitude);
  }
}

TEST(SbStoreSurveyOnly, TtimesDetectsAndKindErrors) {
  struct Case {
    int kind;
    int status;
    int error;
  };
  const Case cases[] = {{QZ_DATA_DATA, QZ_SUCCESS, QZ_ERROR_NONE},
                        {QZ_DATA_COMMENT, QZ_FAILURE, QZ_ERROR_COMMENT},
                        {12, QZ_FAILURE, QZ_ERROR_OTHER}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    SbStore t;
    t.s.kind = c.kind;
    int kind = 0, nbeams = 0, error = 0;
    // Filled with 9.0 because the expected result is 0: an element the call left alone would make
    // the sum below nonzero.
    std::vector<double> a(kBeams, 9.0), b(kBeams, 9.0), cc(kBeams, 9.0), dd(kBeams, 9.0), e(kBeams, 9.0),
        f(kBeams, 9.0);
    double draft = 9.0, ssv = 9.0;
    EXPECT_EQ(qzsys_sb_ttimes(0, t.d.get(), &t.s, &kind, &nbeams, a.data(), b.data(), cc.data(), dd.data(), e.data(),
                              f.data(), &draft, &ssv, &error),
              c.status);
    EXPECT_EQ(error, c.error);
    // The kind is reported even when the call fails, so a caller can tell what it was given.
    EXPECT_EQ(kind, c.kind);
    if (c.status == QZ_SUCCESS) {
      EXPECT_EQ(nbeams, kBeams);
      for (int i = 0; i < kBeams; i++) EXPECT_EQ(a[i] + b[i] + cc[i] + dd[i] + e[i] + f[i], 0.0) << i;
      EXPECT_EQ(draft, 0.0);
      EXPECT_EQ(ssv, 0.0);
    }
    std::vector<int> detects(kBeams, 0);
    // Reset so that the error of the travel-time call cannot stand in for the one from this call.
    error = 0;
    EXPECT_EQ(qzsys_sb_detects(0, t.d.get(), &t.s, &kind, &nbeams, detects.data(), &error), c.status);
    EXPECT_EQ(error, c.error);
    if (c.status == QZ_SUCCESS) {
      for (int v : detects) EXPECT_EQ(v, 1);
    }
    // Unlike the two calls above, a kind without beams is answered here with a count of 0.
    int dkind = 0, nbath = -1, namp = -1, nss = -1;
    qzsys_sb_dimensions(0, t.d.get(), &t.s, &dkind, &nbath, &namp, &nss, &error);
    EXPECT_EQ(nbath, c.kind == QZ_DATA_DATA ? kBeams : 0);
  }
}

}  // namespace

}  // namespace test_sb_store
