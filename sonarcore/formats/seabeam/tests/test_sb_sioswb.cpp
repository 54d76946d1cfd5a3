// Format 16: SIO swath-bathy labelled records built byte by byte, with
// garbage before and between them, read and written through the library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonarcore/formats/seabeam/tests/support/sb_files.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_sb_sioswb {

namespace {

using qz::sbtest::read_records;
using qz::sbtest::write_stores;
using qz::test::Bytes;
using Image = std::vector<unsigned char>;

struct Head {
  int16_t year = 1997, day = 45, min = 700, sec = 1500;
  int32_t lat = 450000000, lon = 125000000;
  int16_t heading = 900;
  int16_t sensor_size = 4, data_size = 80;
  const char *sensor = "SB";
  const char *label = "SR";
};

Bytes header(const Head &h) {
  Bytes b(QZ_BIG_ENDIAN);
  b.i16(h.year).i16(h.day).i16(h.min).i16(h.sec).i32(h.lat).i32(h.lon).i16(h.heading).zeros(8);
  b.i16(h.sensor_size).i16(h.data_size).zeros(2);
  b.raw(h.sensor, 2).raw(h.label, 2);
  return b;
}

struct Pair {
  int16_t bath, across;
};

std::vector<Pair> ramp_pairs(int n = 19) {
  std::vector<Pair> p;
  for (int i = 0; i < n; i++) p.push_back({static_cast<int16_t>(4000 + i), static_cast<int16_t>(900 - 100 * i)});
  return p;
}

// A survey record; sizes follow the blocks unless the head says otherwise.
Image survey(Head h, const std::vector<Pair> &pairs, int16_t beams_bath = 19, int16_t eclipse_time = 77,
             int16_t eclipse_heading = 16384) {
  Bytes body(QZ_BIG_ENDIAN);
  body.i16(beams_bath).i16(100);
  for (const Pair &p : pairs) body.i16(p.bath).i16(p.across);
  Bytes sensor(QZ_BIG_ENDIAN);
  sensor.i16(eclipse_time).i16(eclipse_heading);
  Bytes r = header(h);
  if (h.sensor_size > 0) r.raw(sensor.data());
  return r.raw(Image(body.data().begin(), body.data().begin() + std::max<int>(0, h.data_size))).data();
}

Image comment(const std::string &text, const char *sensor = "\0\0") {
  Head h;
  h = Head{0, 0, 0, 0, 0, 0, 0, 0, static_cast<int16_t>(text.size()), sensor, "TR"};
  return header(h).raw(text.data(), text.size()).data();
}

Image join(std::initializer_list<Image> parts) {
  Image all;
  for (const Image &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::string file(const qz::test::TempDir &dir, const Image &bytes) {
  const std::string path = dir.path("swb");
  qz::test::write_file(path, bytes);
  return path;
}

TEST(SioSwbFraming, FindsChecksAndSkipsRecords) {
  const Image garbage = {'x', 'y', 'z', 0, 1, 2, 'S', 'R', 9, 9, 9, 9, 9};
  // A false header: a label where the window lands, with sizes to skip.
  Head fake;
  fake.label = "RS";
  fake.sensor_size = 0;
  fake.data_size = 10;
  const Image false_header = join({header(fake).data(), Image(10, 0xEE)});
  Head s2;
  s2.sensor = "S2";
  Head big_sensor;
  big_sensor.sensor_size = 8;
  Head big_data;
  big_data.data_size = 120;
  Head negative;
  negative.data_size = -4;
  negative.sensor_size = 0;
  Head big_comment{0, 0, 0, 0, 0, 0, 0, 0, 250, "\0\0", "TR"};
  Head zero_year;
  zero_year.year = 0;
  const Image whole = survey(Head(), ramp_pairs());

  struct Case {
    const char *what;
    Image bytes;
    std::vector<int> errors;  // error of each call, the last one 4
    int first_record_pos;
  };
  const Case cases[] = {
      {"garbage first", join({garbage, survey(Head(), ramp_pairs())}), {0, 4}, 13},
      {"false label skipped by its sizes", join({false_header, comment("after")}), {-9, 0, 4}, 0},
      {"survey of another sensor", join({survey(s2, ramp_pairs()), comment("next")}), {-9, 0, 4}, 0},
      {"comment from no sensor", comment("hello", "\0\0"), {0, 4}, 0},
      {"comment from any sensor", comment("hello", "S2"), {0, 4}, 0},
      {"sensor block too big", join({header(big_sensor).zeros(8 + 80).data(), comment("next")}), {-9, 0, 4}, 0},
      {"survey data too big", join({header(big_data).zeros(4 + 120).data(), comment("next")}), {-9, 0, 4}, 0},
      {"comment too big", join({header(big_comment).zeros(250).data(), comment("next")}), {-9, 0, 4}, 0},
      {"negative size", join({header(negative).data(), comment("next")}), {-9, 0, 4}, 0},
      {"survey of year 0", join({survey(zero_year, ramp_pairs()), comment("next")}), {-9, 0, 4}, 0},
      {"cut inside a block", Image(whole.begin(), whole.end() - 3), {4}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::TempDir dir;
    const auto r = read_records(QZF_SBSIOSWB, file(dir, c.bytes));
    ASSERT_EQ(r.size(), c.errors.size());
    for (size_t i = 0; i < r.size(); i++) {
      EXPECT_EQ(r[i].error, c.errors[i]) << "call " << i;
      EXPECT_EQ(r[i].status, c.errors[i] == 0 ? QZ_SUCCESS : QZ_FAILURE) << "call " << i;
    }
    EXPECT_EQ(r[0].record_pos, c.first_record_pos);
    for (size_t i = 0; i < r.size(); i++)
      if (r[i].kind == QZ_DATA_COMMENT) {
        EXPECT_TRUE(std::string(r[i].store.comment) == "hello" || std::string(r[i].store.comment) == "after" ||
                    std::string(r[i].store.comment) == "next");
      }
  }
}

TEST(SioSwbFraming, LongFilesComeBackInOrderAtTheirOffsets) {
  // Far more bytes than the reader takes from the stream at a time: records,
  // comments and garbage lie across every boundary.
  constexpr int kRecords = 2500;
  const Image garbage = {'S', 'R', 0, 7};
  Image bytes;
  std::vector<int> offsets;
  for (int i = 0; i < kRecords; i++) {
    if (i % 97 == 13) bytes.insert(bytes.end(), garbage.begin(), garbage.end());
    offsets.push_back(static_cast<int>(bytes.size()));
    Head h;
    h.min = static_cast<int16_t>(i / 60);
    h.sec = static_cast<int16_t>(i % 60 * 100);
    const Image rec = i % 250 == 249 ? comment("c" + std::to_string(i)) : survey(h, ramp_pairs());
    bytes.insert(bytes.end(), rec.begin(), rec.end());
  }
  qz::test::TempDir dir;
  const auto r = read_records(QZF_SBSIOSWB, file(dir, bytes), kRecords + 10);
  ASSERT_EQ(r.size(), static_cast<size_t>(kRecords) + 1);
  int wrong = 0, first_wrong = -1;
  for (int i = 0; i < kRecords; i++) {
    const qzsys_sb &s = r[i].store;
    const bool ok = r[i].status == QZ_SUCCESS && r[i].record_pos == offsets[i] &&
                    (i % 250 == 249 ? std::string(s.comment) == "c" + std::to_string(i)
                                    : s.min == i / 60 && s.sec == i % 60 && s.deph[18] == 4000 && s.dist[0] == -900);
    if (!ok && wrong++ == 0) first_wrong = i;
  }
  EXPECT_EQ(wrong, 0) << "first at record " << first_wrong;
  EXPECT_EQ(r[kRecords].error, QZ_ERROR_READ_EOF);
}

TEST(SioSwbFraming, CutPastTwoAndFourGigabytesGivesTheTrueOffset) {
  // A record cut short by the end of a file past 2 and 4 GB: the warning
  // gives the record's offset, not the reader's count, which has wrapped.
  const Image first = comment("before the cut");
  const Image cut = survey(Head{}, ramp_pairs());
  const Image bytes = join({first, Image(cut.begin(), cut.end() - 20)});
  qz::test::TempDir dir;
  for (const long long at : {(1LL << 31) + 3, (1LL << 32) + 5}) {
    SCOPED_TRACE(at);
    int error = 0;
    const std::string err = qz::test::read_past_hole(dir.path("swb"), bytes, at, QZF_SBSIOSWB, &error);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    const std::string where = "cut short inside a record at byte " + std::to_string(at + first.size());
    EXPECT_NE(err.find(where + "\n"), std::string::npos) << err;
  }
}

TEST(SioSwbValues, PairsRangeAndMissingBlocks) {
  std::vector<Pair> ranged = ramp_pairs();
  ranged[0] = {11000, 0};
  ranged[1] = {11001, 0};
  ranged[2] = {500, -11000};
  ranged[3] = {500, 11000};
  ranged[4] = {500, -11001};
  ranged[5] = {500, 11001};
  ranged[6] = {-3000, 50};
  Head short_data;
  short_data.data_size = 64;
  Head no_sensor;
  no_sensor.sensor_size = 0;
  Head no_data;
  no_data.data_size = 0;

  struct Case {
    const char *what;
    Image record;
    std::vector<Pair> expected;  // record pairs 0 .. 18 as read (store element 18 - i)
    int sbtim;
  };
  std::vector<Pair> expect_ranged = ranged;
  expect_ranged[1] = expect_ranged[4] = expect_ranged[5] = {0, 0};
  std::vector<Pair> fifteen = ramp_pairs();
  for (int i = 15; i < 19; i++) fifteen[i] = {0, 0};
  const Case cases[] = {
      {"range test", survey(Head(), ranged), expect_ranged, 77},
      {"15 pairs in 64 bytes", survey(short_data, ramp_pairs()), fifteen, 77},
      {"no sensor block", survey(no_sensor, ramp_pairs()), ramp_pairs(), 0},
      {"no data block", survey(no_data, ramp_pairs()), std::vector<Pair>(19, {0, 0}), 77},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::TempDir dir;
    // A full ping first, so that nothing of it may survive into the case.
    const auto r = read_records(QZF_SBSIOSWB, file(dir, join({survey(Head(), ramp_pairs(), 19, 555), c.record})));
    ASSERT_EQ(r.size(), 3u);
    ASSERT_EQ(r[1].status, QZ_SUCCESS);
    for (int i = 0; i < 19; i++) {
      EXPECT_EQ(r[1].store.deph[18 - i], c.expected[i].bath) << "pair " << i;
      EXPECT_EQ(r[1].store.dist[18 - i], c.expected[i].across) << "pair " << i;
    }
    EXPECT_EQ(r[1].store.sbtim, c.sbtim);
  }
}

TEST(SioSwbValues, FewerPairsLeaveTheOtherBeamsNull) {
  Head ten;
  ten.data_size = 44;
  qz::test::TempDir dir;
  const auto r =
      read_records(QZF_SBSIOSWB, file(dir, join({survey(Head(), ramp_pairs()), survey(ten, ramp_pairs(10), 10)})));
  ASSERT_EQ(r[1].status, QZ_SUCCESS);
  for (int i = 0; i < 10; i++) EXPECT_EQ(r[1].store.deph[9 - i], 4000 + i) << i;
  for (int k = 10; k < 19; k++) EXPECT_EQ(r[1].store.deph[k], 0) << k;
  Head twenty;
  twenty.data_size = 80;
  const auto r20 = read_records(QZF_SBSIOSWB, file(dir, join({survey(twenty, ramp_pairs(), 20), comment("next")})));
  EXPECT_EQ(r20[0].error, QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(r20[1].kind, QZ_DATA_COMMENT);
}

TEST(SioSwbValues, PositionTimeAndHeading) {
  Head h;
  h.lon = -5000000;
  h.lat = -123456789;
  h.heading = -10;
  h.sec = 5999;
  qz::test::TempDir dir;
  const auto r = read_records(QZF_SBSIOSWB, file(dir, survey(h, ramp_pairs())));
  ASSERT_EQ(r[0].status, QZ_SUCCESS);
  const qzsys_sb &s = r[0].store;
  EXPECT_EQ(s.lon2u, 21570);
  EXPECT_EQ(s.lon2b, 0);
  // 77.6543211 degrees: 4659 minutes and 0.259266 minute, rounded.
  EXPECT_EQ(s.lat2u, 4659);
  EXPECT_EQ(s.lat2b, 2593);
  EXPECT_EQ(s.sec, 59);
  EXPECT_EQ(s.sbhdg, 65354);
  EXPECT_NEAR(s.sbhdg * 0.0054932, 359.0, 0.01);
  EXPECT_EQ(s.axis, 0);

  const std::string out = dir.path("out");
  write_stores(QZF_SBSIOSWB, out, {s});
  const Image bytes = qz::test::read_file(out);
  ASSERT_EQ(bytes.size(), 120u);
  EXPECT_EQ(qz::get_be<int32_t>(&bytes[12]), -5000000);
  EXPECT_EQ(qz::get_be<int16_t>(&bytes[6]), 5900);
  EXPECT_EQ(qz::get_be<int16_t>(&bytes[16]), 3590);
}

// Minutes and 1e-4 minutes where the rounding is a tie, a whole minute or
// a latitude below the pole: the stored values are those of the rounded
// doubles (a tie may go either way, a whole minute may become the last
// one's 10000), and an ordinary value beside each.
TEST(SioSwbValues, PositionsAtTiesWholeMinutesAndOutOfRange) {
  struct Case {
    int32_t lon, lat;
    uint16_t lon2u, lon2b, lat2u, lat2b;
  };
  const Case cases[] = {
      {25, -899999975, 0, 1, 0, 2},               // 1.5 steps each: down, up
      {75, 123456775, 0, 5, 6140, 7406},          // 4.5 and 7406.5 steps: up, down
      {500000, 100000000, 2, 10000, 6000, 0},     // whole minutes
      {-500000, -900000000, 21597, 0, 0, 0},      // whole minutes; the south pole
      {-1, -900000001, 21599, 10000, 0, 0},       // just below 0 and -90 degrees
      {-25, -1000000000, 21599, 9998, 64936, 0},  // -100 degrees of latitude
      {2147483647, -2147483647 - 1, 12884, 9019, 58052, 56517},
      {1, -899999999, 0, 0, 0, 0},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    Head h;
    h.lon = c.lon;
    h.lat = c.lat;
    const auto r = read_records(QZF_SBSIOSWB, file(dir, survey(h, ramp_pairs())));
    ASSERT_EQ(r.at(0).status, QZ_SUCCESS) << c.lon;
    const qzsys_sb &s = r[0].store;
    EXPECT_EQ(s.lon2u, c.lon2u) << c.lon;
    EXPECT_EQ(s.lon2b, c.lon2b) << c.lon;
    EXPECT_EQ(s.lat2u, c.lat2u) << c.lat;
    EXPECT_EQ(s.lat2b, c.lat2b) << c.lat;
  }
}

// Tenths of a degree into the sonar's 65536ths of a turn, rounded, over
// the whole 16-bit field (negative tenths count from 3600; the low 16 bits
// kept), and the heading nearest a rounding step.
TEST(SioSwbValues, HeadingsOverTheWholeField) {
  const std::pair<int16_t, uint16_t> cases[] = {
      {0, 0}, {1800, 32768}, {-1, 65518}, {3599, 65518}, {-32768, 58837}, {32767, 6681}, {32603, 3696},
  };
  qz::test::TempDir dir;
  for (const auto &[tenths, units] : cases) {
    Head h;
    h.heading = tenths;
    const auto r = read_records(QZF_SBSIOSWB, file(dir, survey(h, ramp_pairs())));
    ASSERT_EQ(r.at(0).status, QZ_SUCCESS) << tenths;
    EXPECT_EQ(r[0].store.sbhdg, units) << tenths;
  }
}

TEST(SioSwbWrite, LongCommentAndRoundTrip) {
  qzsys_sb c{};
  c.kind = QZ_DATA_COMMENT;
  const std::string text(250, 'q');
  std::snprintf(c.comment, sizeof(c.comment), "%s", text.c_str());
  qz::test::TempDir dir;
  const std::string out = dir.path("c");
  write_stores(QZF_SBSIOSWB, out, {c});
  const Image bytes = qz::test::read_file(out);
  ASSERT_EQ(bytes.size(), 36u + 199u);
  EXPECT_EQ(qz::get_be<int16_t>(&bytes[28]), 199);
  EXPECT_EQ(qz::get_be<int16_t>(&bytes[26]), 0);
  EXPECT_EQ(std::string(bytes.begin() + 34, bytes.begin() + 36), "TR");

  // Values that survive the store's minutes exactly come back byte for byte.
  Head second;
  second.lon = -1795000000;
  second.heading = 0;
  const Image original =
      join({survey(Head(), ramp_pairs()), comment("a comment"), survey(second, ramp_pairs(), 19, 9, 0)});
  const std::string in = file(dir, original), copy = dir.path("copy");
  const auto r = qz::test::copy_file(QZF_SBSIOSWB, in, copy);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_written, 3);
  EXPECT_EQ(qz::test::read_file(copy), original);

  qzsys_sb nav{};
  nav.kind = QZ_DATA_NAV;
  const std::string none = dir.path("none");
  const auto w = write_stores(QZF_SBSIOSWB, none, {nav});
  EXPECT_EQ(w.status[0], QZ_SUCCESS);
  EXPECT_TRUE(qz::test::read_file(none).empty());
}

// The system's other formats fill the minutes from whole 16-bit words, so a
// store converted from them can hold a longitude past a turn or a latitude
// past the pole: the longitude goes out as the same angle within a turn, the
// latitude held at the field's end.
TEST(SioSwbWrite, MinutesPastATurnFromTheOtherFormats) {
  struct Case {
    uint16_t lon2u, lon2b, lat2u;
    int32_t lon, lat;
  };
  const Case cases[] = {
      {21600 + 600, 0, 5400, 100000000, 0},      // 370 degrees, the equator
      {65535, 0, 65535, 122500000, 2147483647},  // 1092.25 degrees; 1002.25 north
      {21599, 0, 0, -166666, -900000000},        // a minute west (truncated), the south pole
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    qzsys_sb s{};
    s.kind = QZ_DATA_DATA;
    s.year = 1997, s.day = 45;
    s.lon2u = c.lon2u, s.lon2b = c.lon2b, s.lat2u = c.lat2u;
    const std::string out = dir.path("past");
    ASSERT_EQ(write_stores(QZF_SBSIOSWB, out, {s}).status.at(0), QZ_SUCCESS) << c.lon2u;
    const Image bytes = qz::test::read_file(out);
    ASSERT_EQ(bytes.size(), 120u);
    EXPECT_EQ(qz::get_be<int32_t>(&bytes[12]), c.lon) << c.lon2u;
    EXPECT_EQ(qz::get_be<int32_t>(&bytes[8]), c.lat) << c.lat2u;
  }
}

}  // namespace

}  // namespace test_sb_sioswb
