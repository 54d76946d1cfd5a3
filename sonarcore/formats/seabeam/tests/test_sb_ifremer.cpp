// Format 17: IFREMER Sea Beam text lines built column by column, read and
// written through the library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "sonarcore/formats/seabeam/tests/support/sb_files.hpp"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_sb_ifremer {

namespace {

using qz::sbtest::read_records;
using qz::sbtest::write_stores;

// Defaults give 5 June 1995, 10:20:30. The year is the two digits that go into the line, so a test
// that needs another century sets only `yy`.
struct When {
  int mday = 5, month = 6, yy = 95, hour = 10, minute = 20, second = 30;
};

// Builds one 97-character line, newline included. Counting from 0, latitude starts at column 0,
// longitude at 12, depth at 24, ping number at 52, beam number at 59 and the date at 76. Other
// tests replace or compare text at these offsets, so a changed field width breaks them too.
std::string beam_line(double lat, double lon, double depth, int ping, int beam, const When &t = When()) {
  // The sign goes into the hemisphere letter, so degrees and minutes come from the absolute value.
  // A longitude of -0.75 becomes W000 45.0000; a signed degree field would lose the sign, as its
  // whole part is 0.
  const double alat = std::fabs(lat), alon = std::fabs(lon);
  const int latd = static_cast<int>(alat), lond = static_cast<int>(alon);
  char buf[160];
  std::snprintf(buf, sizeof(buf),
                "%c%2.2d%8.4f %c%3.3d%8.4f%11.3f ****************%7d%4d%7d    0 %2d/%2d/%2d %2dh%2dm%2ds00\n",
                lat < 0 ? 'S' : 'N', latd, (alat - latd) * 60.0, lon < 0 ? 'W' : 'E', lond, (alon - lond) * 60.0, depth,
                ping, beam, 1, t.mday, t.month, t.yy, t.hour, t.minute, t.second);
  return buf;
}

// A ping laid out across a ship heading east: beam number 19 lies furthest
// south, 0.05 minute of latitude between beams. Beams not in `beams` are left out.
std::string east_ping(int ping, double lat, double lon, const std::set<int> &beams, const When &t = When(),
                      double depth0 = -3000.0) {
  std::string text;
  for (int beam = 1; beam <= 19; beam++) {
    if (beams.count(beam) == 0) continue;
    // Store elements run opposite to beam numbers: beam 19 is element 0, beam 10 is element 9 and
    // beam 1 is element 18.
    const int index = 19 - beam;
    // Offset in degrees, zero at beam 10, so `lat` and `lon` are the position of the centre beam.
    // Beam 19 gets 9 * 0.05 / 60 = 0.0075 degree and lies that far south.
    const double offset = (9 - index) * 0.05 / 60.0;
    // Each beam has its own depth, so a swapped element shows up: with the default `depth0`, beam
    // 10 is written as -3010 and beam 19 as -3019.
    text += beam_line(lat - offset, lon, depth0 - beam, ping, beam, t);
  }
  return text;
}

std::set<int> all_beams() {
  std::set<int> s;
  for (int b = 1; b <= 19; b++) s.insert(b);
  return s;
}

// The path depends only on `name`, so a test that needs two files in one directory must give them
// different names.
std::string file(const qz::test::TempDir &dir, const std::string &text, const char *name = "f17") {
  const std::string path = dir.path(name);
  qz::test::write_file(path, text);
  return path;
}

TEST(IfremerRead, EastHeadingAndDistancesFromBeamPositions) {
  qz::test::TempDir dir;
  const auto r = read_records(QZF_SBIFREMR, file(dir, east_ping(7, 10.0, 20.0, all_beams())));
  ASSERT_EQ(r.size(), 2u);
  ASSERT_EQ(r[0].status, QZ_SUCCESS);
  EXPECT_EQ(r[1].error, QZ_ERROR_READ_EOF);
  const qzsys_sb &s = r[0].store;
  // East is a quarter of the 65536-step circle, 16384; the value worked out from the beam
  // positions comes to one step less.
  EXPECT_EQ(s.sbhdg, 16383);
  // Positions are in whole minutes: 20 * 60 for longitude, and (10 + 90) * 60 for latitude, which
  // is counted from the south pole.
  EXPECT_EQ(s.lon2u, 1200);
  EXPECT_EQ(s.lat2u, 6000);
  double mtodeglon = 0, mtodeglat = 0;
  qz_coor_scale(0, 10.0, &mtodeglon, &mtodeglat);
  for (int k = 0; k < 19; k++) {
    SCOPED_TRACE(k);
    // `mtodeglat` is degrees per metre, so dividing by it turns the offset into metres. Element 0
    // comes to roughly 830, and elements past 9 are negative, on the north side.
    const double metres = (9 - k) * 0.05 / 60.0 / mtodeglat;
    EXPECT_NEAR(s.dist[k], metres, 1.0);
    EXPECT_EQ(s.deph[k], 3000 + (19 - k));
  }
  EXPECT_EQ(s.year, 1995);
  // Day of the year counted from 1: 151 days up to the end of May plus 5 gives 156.
  EXPECT_EQ(s.day, 31 + 28 + 31 + 30 + 31 + 5);
  EXPECT_EQ(s.min, 10 * 60 + 20);
  EXPECT_EQ(s.sec, 30);
}

TEST(IfremerRead, PingSequences) {
  When y61;
  y61.yy = 61;
  When y62;
  y62.yy = 62;
  std::set<int> no_centre = all_beams();
  no_centre.erase(10);
  // `errors` has an entry for every call, while `headings` and `years` have one only for each data
  // ping read. A failed call or a comment therefore adds to the first list alone. In the last
  // case, three good calls yield two pings and one comment.
  struct Case {
    const char *what;
    std::string text;
    std::vector<int> errors;    // each call; the last is 4
    std::vector<int> headings;  // sbhdg of each successful ping, in order
    std::vector<int> years;
  };
  // What the cases pin down: a ping without beam 10 fails with -9 but the next one is still read;
  // a lone beam gives no direction, so the heading stays at the last one found, or 0 at the start;
  // years up to 61 fall in the 2000s and 62 in the 1900s. Lines after a comment start a new ping
  // even when their ping number is the same.
  const Case cases[] = {
      {"three pings",
       east_ping(1, 10, 20, all_beams()) + east_ping(2, 10, 20, all_beams()) + east_ping(3, 10, 20, all_beams()),
       {0, 0, 0, 4},
       {16383, 16383, 16383},
       {1995, 1995, 1995}},
      {"one-beam pings keep the heading before them",
       east_ping(1, 10, 20, {10}) + east_ping(2, 10, 20, all_beams()) + east_ping(3, 10, 20, {10}),
       {0, 0, 0, 4},
       {0, 16383, 16383},
       {1995, 1995, 1995}},
      {"missing centre beam",
       east_ping(1, 10, 20, no_centre) + east_ping(2, 10, 20, all_beams(), y61),
       {-9, 0, 4},
       {16383},
       {2061}},
      {"two-digit years",
       east_ping(1, 10, 20, all_beams(), y61) + east_ping(2, 10, 20, all_beams(), y62),
       {0, 0, 4},
       {16383, 16383},
       {2061, 1962}},
      {"beam numbers 0 and 20 passed over",
       east_ping(1, 10, 20, all_beams()) + beam_line(10, 20, -50, 1, 0) + beam_line(10, 20, -50, 1, 20) +
           beam_line(10, 20, -50, 2, 20) + east_ping(2, 10, 20, all_beams()),
       {0, 0, 4},
       {16383, 16383},
       {1995, 1995}},
      {"short lines and garbage passed over",
       "garbage\n\n" + east_ping(1, 10, 20, all_beams()) + "x\n" + east_ping(2, 10, 20, all_beams()),
       {0, 0, 4},
       {16383, 16383},
       {1995, 1995}},
      {"comment inside a ping comes after it",
       east_ping(1, 10, 20, {1, 2, 3, 9, 10}) + "##hello\n" + east_ping(1, 10, 20, all_beams()),
       {0, 0, 0, 4},
       {16383, 16383},
       {1995, 1995}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::TempDir dir;
    const auto r = read_records(QZF_SBIFREMR, file(dir, c.text));
    // Must come before the loop, which indexes `c.errors` by the position in `r`.
    ASSERT_EQ(r.size(), c.errors.size());
    std::vector<int> headings, years;
    for (size_t i = 0; i < r.size(); i++) {
      EXPECT_EQ(r[i].error, c.errors[i]) << "call " << i;
      if (r[i].status == QZ_SUCCESS && r[i].kind == QZ_DATA_DATA) {
        headings.push_back(r[i].store.sbhdg);
        years.push_back(r[i].store.year);
        // Holds for all cases because every ping here contains beam 10 at the default depth: 3000
        // + 10.
        EXPECT_EQ(r[i].store.deph[9], 3010) << "call " << i;
      }
    }
    EXPECT_EQ(headings, c.headings);
    EXPECT_EQ(years, c.years);
  }
}

TEST(IfremerRead, CommentsDepthsAndSign) {
  qz::test::TempDir dir;
  const std::string text = "##hello\n" + beam_line(10, -1.5, -1234.567, 4, 10) + beam_line(10, -1.5, 1234.567, 4, 11);
  const auto r = read_records(QZF_SBIFREMR, file(dir, text));
  ASSERT_EQ(r.size(), 3u);
  ASSERT_EQ(r[0].kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(r[0].store.comment, "hello\n");
  ASSERT_EQ(r[1].status, QZ_SUCCESS);
  // Depths are negative in the line and positive in the store, with the fraction cut off and not
  // rounded. A positive column therefore gives a negative depth, as beam 11 shows.
  EXPECT_EQ(r[1].store.deph[9], 1234);
  EXPECT_EQ(r[1].store.deph[8], -1234);
  // West longitudes are stored as 0 to 360 degrees: (360 - 1.5) * 60 = 21510.
  EXPECT_EQ(r[1].store.lon2u, 21510);
  EXPECT_EQ(r[1].store.lon2b, 0);
  EXPECT_EQ(r[2].error, QZ_ERROR_READ_EOF);
}

// A column's number runs from its leading blanks and sign through digits and
// one point; anything else, a second point included, ends it.
TEST(IfremerRead, ColumnsReadAsTheirCharactersSay) {
  // The text put into beam 11's line (store element 8) at column 24.
  struct Depth {
    const char *text;  // 11 characters
    int deph;          // 0: no depth, or a depth no store holds (beam dropped)
  };
  // A tab counts as a leading blank, but a blank or a second sign after the sign ends the number
  // before any digit, giving 0. The limit applies to the value and not to the digit count:
  // -00032767 is kept, while -32768 is dropped.
  const Depth depths[] = {
      {"  -3000.000", 3000}, {"-3000.9.999", 3000}, {"\t-2500.25  ", 2500}, {"   -2500.  ", 2500},  {"   -12.5abc", 12},
      {"-1234.56789", 1234}, {"-1.12345678", 1},    {"+-3000.0000", 0},     {"  -00032767", 32767}, {"-32768.0000", 0},
      {" -123456789", 0},    {"-.123456789", 0},    {"   +1200.75", -1200}, {" - 3000.000", 0},     {"-\t3000.000 ", 0},
  };
  for (const Depth &c : depths) {
    SCOPED_TRACE(c.text);
    std::string side = beam_line(10, 20, -50, 1, 11);
    // The replacement must be exactly 11 characters, or all the later columns shift and the ping
    // and beam numbers are misread.
    side.replace(24, 11, c.text);
    qz::test::TempDir dir;
    // Beam 10 keeps a good depth, so the ping still succeeds when beam 11 is dropped and the 0 can
    // be seen in the store.
    const auto r = read_records(QZF_SBIFREMR, file(dir, beam_line(10, 20, -3000, 1, 10) + side));
    ASSERT_EQ(r.size(), 2u);
    ASSERT_EQ(r[0].status, QZ_SUCCESS);
    EXPECT_EQ(r[0].store.deph[9], 3000);
    EXPECT_EQ(r[0].store.deph[8], c.deph);
  }
  // Latitude minutes of the centre beam's line at column 3, at 10 degrees north.
  struct Minutes {
    const char *text;  // 8 characters
    int lat2u, lat2b;  // lat2b within 1
  };
  // `lat2b` is the fraction of a minute in ten-thousandths. A signed column is added to the
  // degrees: -30.5 gives 6000 - 30.5 = 5969.5, so 5969 and 5000. Oversized minutes are not
  // rejected but wrap at 16 bits: 12351678 % 65536 = 30910.
  const Minutes minutes[] = {
      {" 30.5000", 6030, 5000},
      {"30.5.123", 6030, 5000},
      {"  30.5  ", 6030, 5000},
      {"\t30.25x ", 6030, 2500},
      {"30.12345", 6030, 1234},
      {"+-30.5  ", 6000, 0},
      {"  -30.5 ", 5969, 5000},
      {"30.00001", 6030, 0},
      {"       7", 6007, 0},
      {"        ", 6000, 0},
      {"12345678", (6000 + 12345678) % 65536, 0},
  };
  for (const Minutes &c : minutes) {
    SCOPED_TRACE(c.text);
    std::string centre = beam_line(10, 20, -3000, 1, 10);
    centre.replace(3, 8, c.text);
    qz::test::TempDir dir;
    const auto r = read_records(QZF_SBIFREMR, file(dir, centre));
    ASSERT_EQ(r.size(), 2u);
    ASSERT_EQ(r[0].status, QZ_SUCCESS);
    EXPECT_EQ(r[0].store.lat2u, c.lat2u);
    EXPECT_NEAR(r[0].store.lat2b, c.lat2b, 1);
  }
}

TEST(IfremerRead, EachFileStartsWithItsOwnState) {
  qz::test::TempDir dir;
  const std::string a = file(dir, east_ping(100, 10, 20, all_beams()) + east_ping(101, 11, 21, all_beams()), "a");
  const std::string b = file(dir, east_ping(5, 30, 40, {10}) + east_ping(6, 31, 41, all_beams()), "b");
  int error = 0;
  void *first = qz::sbtest::open_read(QZF_SBIFREMR, a, &error);
  ASSERT_NE(first, nullptr);
  int kind = 0;
  // Only the first of the two pings in `a` is read before closing, so the file is left midway with
  // ping 101 still to come.
  ASSERT_EQ(qz_read_ping(0, first, static_cast<qz_io_descriptor *>(first)->own_store, &kind, &error), QZ_SUCCESS);
  qz_close(0, &first, &error);
  const auto r = read_records(QZF_SBIFREMR, b);
  ASSERT_EQ(r.size(), 3u);
  ASSERT_EQ(r[0].status, QZ_SUCCESS);
  // Ping 101 of the first file would give (11 + 90) * 60 = 6060 here instead of 7200.
  EXPECT_EQ(r[0].store.lat2u, (30 + 90) * 60);
  EXPECT_EQ(r[0].store.sbhdg, 0);  // no heading carried over from the first file
  // Element 0 is beam 19, which this one-beam ping lacks; depths left from the first file would
  // show 3019.
  EXPECT_EQ(r[0].store.deph[0], 0);
  EXPECT_EQ(r[1].store.lat2u, (31 + 90) * 60);
}

TEST(IfremerWrite, LinesFromTheStore) {
  qzsys_sb s{};
  s.kind = QZ_DATA_DATA;
  s.lon2u = 21510;  // 1.5 degrees west
  s.lat2u = 100 * 60;
  s.year = 1962;
  // Day 32 is 1 February and minute 61 is 1h 1m, so both conversions have to carry over. They
  // appear in the line as " 1/ 2/62  1h 1m".
  s.day = 32;
  s.min = 61;
  s.sec = 9;
  // The only beam with a depth, so one line is expected. The sign flips on writing, giving
  // 1234.000 in the depth column.
  s.deph[9] = -1234;
  qzsys_sb c{};
  c.kind = QZ_DATA_COMMENT;
  std::snprintf(c.comment, sizeof(c.comment), "hello");
  qzsys_sb nav{};
  nav.kind = QZ_DATA_NAV;
  qz::test::TempDir dir;
  const std::string out = dir.path("w");
  const auto w = write_stores(QZF_SBIFREMR, out, {s, c, nav});
  ASSERT_EQ(w.status.size(), 3u);
  for (int st : w.status) EXPECT_EQ(st, QZ_SUCCESS);
  const auto bytes = qz::test::read_file(out);
  const std::string text(bytes.begin(), bytes.end());
  // One beam line of 97 characters plus "##hello" and its newline. The navigation store reports
  // success but adds nothing, and beams with zero depth get no line. The check also keeps
  // `substr(97)` within the text.
  ASSERT_EQ(text.size(), 97u + 8u);
  EXPECT_EQ(text.substr(0, 12), "N10  0.0000 ");
  EXPECT_EQ(text.substr(12, 12), "W001 30.0000");
  EXPECT_EQ(text.substr(24, 11), "   1234.000");
  EXPECT_EQ(text.substr(52, 11), "      1  10");
  EXPECT_EQ(text.substr(76, 21), " 1/ 2/62  1h 1m 9s00\n");
  EXPECT_EQ(text.substr(97), "##hello\n");
}

TEST(IfremerWrite, ReadWrittenAndReadAgainKeepsThePings) {
  When t;
  t.second = 59;
  // Covers south and west positions, a longitude close to 180 degrees, a ping with gaps, and a
  // one-beam ping whose heading can only come from the ping before it.
  const std::string text = east_ping(1, -10.25, -0.75, all_beams(), t) + "##a note\n" +
                           east_ping(2, 45.5, 179.9, {1, 5, 9, 10, 11, 19}) + east_ping(3, 45.6, 179.9, {10});
  qz::test::TempDir dir;
  const std::string in = file(dir, text), out = dir.path("out");
  const auto first = read_records(QZF_SBIFREMR, in);
  std::vector<qzsys_sb> stores;
  for (const auto &r : first)
    if (r.status == QZ_SUCCESS) stores.push_back(r.store);
  // Three pings and the comment; the comment is written out too, but is left out of `back`.
  ASSERT_EQ(stores.size(), 4u);
  write_stores(QZF_SBIFREMR, out, stores);
  const auto again = read_records(QZF_SBIFREMR, out);
  std::vector<qzsys_sb> back;
  for (const auto &r : again)
    if (r.status == QZ_SUCCESS && r.kind == QZ_DATA_DATA) back.push_back(r.store);
  ASSERT_EQ(back.size(), 3u);
  int j = 0;
  for (const qzsys_sb &s : stores) {
    if (s.kind != QZ_DATA_DATA) continue;
    SCOPED_TRACE(j);
    // `j` moves only on data pings, so it stays in step with `back` when the comment in `stores`
    // is skipped.
    const qzsys_sb &b = back[j++];
    EXPECT_EQ(b.year, s.year);
    EXPECT_EQ(b.day, s.day);
    EXPECT_EQ(b.min, s.min);
    EXPECT_EQ(b.sec, s.sec);
    EXPECT_EQ(b.lon2u, s.lon2u);
    EXPECT_EQ(b.lon2b, s.lon2b);
    EXPECT_EQ(b.lat2u, s.lat2u);
    EXPECT_EQ(b.lat2b, s.lat2b);
    // The lines have no heading column, so the heading is worked out again from the written beam
    // positions and may differ by a step or two.
    EXPECT_NEAR(b.sbhdg, s.sbhdg, 2);
    for (int k = 0; k < 19; k++) {
      EXPECT_EQ(b.deph[k], s.deph[k]) << k;
      EXPECT_EQ(b.dist[k], s.dist[k]) << k;
    }
  }
}

}  // namespace

}  // namespace test_sb_ifremer
