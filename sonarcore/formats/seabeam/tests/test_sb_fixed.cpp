// Formats 11 to 15: fixed-length Sea Beam records built byte by byte from
// their layouts, read and written through the library.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sonarcore/formats/seabeam/tests/support/sb_files.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_sb_fixed {

namespace {

using qz::sbtest::read_records;
using qz::sbtest::write_stores;
using qz::test::Bytes;
using Image = std::vector<unsigned char>;

// One ping's words as a record holds them; beams in record order.
struct Ping {
  int16_t year = 1994, day = 123, min = 456, sec = 37;
  // The heading of 40000 is above 32767, so taking it for a signed word would show.
  uint16_t lon2u = 12345, lon2b = 6789, lat2u = 7000, lat2b = 4321, sbtim = 0x1234, sbhdg = 40000;
  int16_t axis = 11, major = -22, minor = 33;
  int16_t deph[19] = {};
  int16_t dist[19] = {};
  Ping() {
    for (int i = 0; i < 19; i++) {
      // Depths run from 3000 to 3180 and distances from -900 to 900 with 0 at beam 9. No two beams
      // are alike, so a swapped or shifted beam is noticed.
      deph[i] = static_cast<int16_t>(3000 + 10 * i);
      dist[i] = static_cast<int16_t>(-900 + 100 * i);
    }
    deph[5] = -3050;  // a flagged depth
  }
};

// Format 11, 100 bytes: depths start at byte 26 and distances at byte 58. It has room for 16
// beams, so the last three of the ping are left out, and axis, major and minor are not written.
Image sio_merge(const Ping &p) {
  Bytes b(QZ_BIG_ENDIAN);
  b.i16(p.year).i16(p.day).i16(p.min).i16(p.sec).u16(p.lon2u).u16(p.lon2b).u16(p.lat2u).u16(p.lat2b).zeros(6);
  b.u16(p.sbtim).u16(p.sbhdg);
  for (int i = 0; i < 16; i++) b.i16(p.deph[i]);
  for (int i = 0; i < 16; i++) b.i16(p.dist[i]);
  return b.zeros(10).data();
}

// Format 12, 112 bytes: the year is at byte 4, behind four zero bytes, and latitude comes ahead of
// longitude.
Image sio_centred(const Ping &p) {
  Bytes b(QZ_BIG_ENDIAN);
  b.zeros(4).i16(p.year).i16(p.day).i16(p.min).i16(p.sec).i16(p.major).zeros(2).i16(p.minor).zeros(2).i16(p.axis);
  b.u16(p.lat2u).u16(p.lat2b).u16(p.lon2u).u16(p.lon2b).u16(p.sbtim).u16(p.sbhdg);
  for (int16_t v : p.deph) b.i16(v);
  for (int16_t v : p.dist) b.i16(v);
  return b.zeros(2).data();
}

// The 100 bytes that formats 13, 14 and 15 share. The order runs roughly backwards from format 12:
// beams first, then position, and the year as the last word. b is returned so that a caller can
// append to it.
Bytes &uri_body(Bytes &b, const Ping &p) {
  for (int16_t v : p.deph) b.i16(v);
  for (int16_t v : p.dist) b.i16(v);
  b.i16(p.axis).i16(p.major).i16(p.minor).u16(p.sbhdg).u16(p.lat2b).u16(p.lat2u).u16(p.lon2b).u16(p.lon2u);
  return b.i16(p.sec).i16(p.min).i16(p.day).i16(p.year);
}

Image sio_lsi(const Ping &p) {
  Bytes b(QZ_BIG_ENDIAN);
  return uri_body(b, p).data();
}

// Adds sbtim as a last word, 102 bytes in all. Format 14 wants this big-endian and format 15
// little-endian.
Image uri(const Ping &p, int byte_order) {
  Bytes b(byte_order);
  return uri_body(b, p).u16(p.sbtim).data();
}

// A comment record: marker, text, NUL padding; format 14 swaps each pair.
Image comment(const char *marker, const std::string &text, size_t size, bool swap_pairs = false) {
  // Marker and text field together make size bytes. Swapping the pairs leaves a marker of two
  // equal characters as it is.
  Bytes b;
  Image r = b.text(marker, 2).text(text.c_str(), size - 2).data();
  if (swap_pairs)
    for (size_t i = 0; i + 1 < size; i += 2) std::swap(r[i], r[i + 1]);
  return r;
}

Image join(std::initializer_list<Image> parts) {
  Image all;
  for (const Image &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Format 15 file: two pad bytes after every fifth record.
Image vax_file(const std::vector<Image> &records, unsigned char pad = 0) {
  // Index 4 is the fifth record, so a file of exactly five ends with a pad too. A non-zero pad
  // value makes pad bytes visible if they are taken for data.
  Image all;
  for (size_t i = 0; i < records.size(); i++) {
    all.insert(all.end(), records[i].begin(), records[i].end());
    if (i % 5 == 4) all.insert(all.end(), {pad, pad});
  }
  return all;
}

// An id not named here builds a format 15 record.
Image record_of(int format, const Ping &p) {
  switch (format) {
    case QZF_SBSIOMRG:
      return sio_merge(p);
    case QZF_SBSIOCEN:
      return sio_centred(p);
    case QZF_SBSIOLSI:
      return sio_lsi(p);
    case QZF_SBURICEN:
      return uri(p, QZ_BIG_ENDIAN);
    default:
      return uri(p, QZ_LITTLE_ENDIAN);
  }
}

// Returns the path, so that the call can stand as an argument of read_records.
std::string write(const qz::test::TempDir &dir, const std::string &name, const Image &bytes) {
  const std::string path = dir.path(name);
  qz::test::write_file(path, bytes);
  return path;
}

// The beams stay 0 through the value initialization; a test that needs depths fills them in.
qzsys_sb survey_store() {
  qzsys_sb s{};
  s.kind = QZ_DATA_DATA;
  s.year = 1996;
  s.day = 200;
  s.min = 600;
  s.sec = 30;
  s.lon2u = 100;
  s.lat2u = 5500;
  return s;
}

TEST(SbFixedSurvey, FieldsOfEachLayout) {
  struct Case {
    int format;
    bool mirrored;
    bool has_sbtim;
    bool has_axes;
  };
  // Formats 14 and 15 count beams from the other side: record beam i lands in store beam 18 - i,
  // so the flagged depth at 5 is found at 13. Format 13 has no sbtim and must leave 0 there.
  const Case cases[] = {{QZF_SBSIOCEN, false, true, true},
                        {QZF_SBSIOLSI, false, false, true},
                        {QZF_SBURICEN, true, true, true},
                        {QZF_SBURIVAX, true, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    qz::test::TempDir dir;
    const Ping p;
    const auto r = read_records(c.format, write(dir, "one", record_of(c.format, p)));
    ASSERT_EQ(r.size(), 2u);
    ASSERT_EQ(r[0].status, QZ_SUCCESS);
    EXPECT_EQ(r[0].kind, QZ_DATA_DATA);
    EXPECT_EQ(r[1].error, QZ_ERROR_READ_EOF);
    const qzsys_sb &s = r[0].store;
    EXPECT_EQ(s.kind, QZ_DATA_DATA);
    EXPECT_EQ(s.year, 1994);
    EXPECT_EQ(s.day, 123);
    EXPECT_EQ(s.min, 456);
    EXPECT_EQ(s.sec, 37);
    EXPECT_EQ(s.lon2u, 12345);
    EXPECT_EQ(s.lon2b, 6789);
    EXPECT_EQ(s.lat2u, 7000);
    EXPECT_EQ(s.lat2b, 4321);
    EXPECT_EQ(s.sbhdg, 40000);
    EXPECT_EQ(s.sbtim, c.has_sbtim ? 0x1234 : 0);
    EXPECT_EQ(s.axis, c.has_axes ? 11 : 0);
    EXPECT_EQ(s.major, c.has_axes ? -22 : 0);
    EXPECT_EQ(s.minor, c.has_axes ? 33 : 0);
    for (int i = 0; i < 19; i++) {
      const int k = c.mirrored ? 18 - i : i;
      EXPECT_EQ(s.deph[k], p.deph[i]) << i;
      EXPECT_EQ(s.dist[k], p.dist[i]) << i;
    }
  }
}

TEST(SbMergeCentring, SixteenRawBeamsIntoNineteen) {
  struct Case {
    const char *what;
    std::vector<int16_t> dist;  // 16 raw distances
    std::vector<int16_t> deph;  // 16 raw depths
    int centre;                 // -1: every beam null
  };
  // ramp(7, 100) runs from -700 to 800 and is 0 at raw beam 7.
  auto ramp = [](int zero_at, int step) {
    std::vector<int16_t> d(16);
    for (int i = 0; i < 16; i++) d[i] = static_cast<int16_t>((i - zero_at) * step);
    return d;
  };
  auto line = [](int first, int step) {
    std::vector<int16_t> d(16);
    for (int i = 0; i < 16; i++) d[i] = static_cast<int16_t>(first + i * step);
    return d;
  };
  auto depths = [] {
    std::vector<int16_t> d(16);
    for (int i = 0; i < 16; i++) d[i] = static_cast<int16_t>(2000 + i);
    return d;
  };
  // No zero distance: -150 at raw beam 7 and 50 at raw beam 8, or -50 and 150.
  std::vector<int16_t> near8(16), near7(16);
  for (int i = 0; i < 16; i++) {
    // A straight line from -150 at raw beam 7 to 50 at 8 crosses zero at 7.75, nearest to 8. For
    // near7 the crossing is at 7.25, nearest to 7.
    near8[i] = static_cast<int16_t>(i <= 7 ? -150 - 100 * (7 - i) : 50 + 100 * (i - 8));
    near7[i] = static_cast<int16_t>(i <= 7 ? -50 - 100 * (7 - i) : 150 + 100 * (i - 8));
  }
  // Equal nearest distances: the first of them counts. -10 at raw beams 6
  // and 7 against 40 at 8 give 6 (7 if the last counted); -150 at 7 against
  // 50 at 8 and 9 give 8 (else 9); -32768 at raw 0 to 7 against 32767 at 8
  // to 15 give 4 (else 8).
  std::vector<int16_t> tie_negative(16), tie_positive(16), extremes(16);
  for (int i = 0; i < 16; i++) {
    // From -10 at raw beam 6 to 40 at 8 the crossing is 6 + 2 * 10/50 = 6.4; taken from raw beam 7
    // it would be 7.2, hence the different centres.
    tie_negative[i] = static_cast<int16_t>(i <= 7 ? -10 - 100 * std::max(0, 6 - i) : 40 + 100 * (i - 8));
    tie_positive[i] = static_cast<int16_t>(i <= 7 ? -150 - 100 * (7 - i) : 50 + 100 * std::max(0, i - 9));
    extremes[i] = static_cast<int16_t>(i <= 7 ? -32768 : 32767);
  }
  // Neighbours across zero: the nearer counts, raw 8 when equally near.
  const auto across = [](int16_t at7, int16_t at8) {
    // The clamps come before the narrowing cast: across(-32767, 32767) would need -32867 at raw
    // beam 6 and stops at -32768.
    std::vector<int16_t> d(16);
    for (int i = 0; i < 16; i++)
      d[i] = static_cast<int16_t>(i <= 7 ? std::max(-32768, at7 - 100 * (7 - i)) : std::min(32767, at8 + 100 * (i - 8)));
    return d;
  };
  // A zero distance without a depth counts only between a negative and a
  // positive neighbour; elsewhere the nearest positive distance is still
  // the 50 at raw beam 8, not that zero.
  const auto without_depth_at = [&](int i) {
    // The depths 2000 to 2015 name the raw beam they belong to; the one at i is taken away.
    std::vector<int16_t> d = depths();
    d[i] = 0;
    return d;
  };
  std::vector<int16_t> zero_past_centre = near8;
  // Replaces 450, which stood between 350 and 550, so both neighbours are positive.
  zero_past_centre[12] = 0;
  // The one-sided cases continue the line outwards. 50, 150, ... reaches 0 half a beam before raw
  // beam 0, which still counts as 0, while 300, 400, ... reaches it three beams before and leaves
  // the ping without a centre, so its 19 beams are null.
  const Case cases[] = {
      {"zero distance without a depth between neighbours across zero", ramp(7, 100), without_depth_at(7), 7},
      {"zero distance without a depth among positives", zero_past_centre, without_depth_at(12), 8},
      {"equally near neighbours", across(-100, 100), depths(), 8},
      {"negative neighbour nearer by one", across(-100, 101), depths(), 7},
      {"equally near neighbours at the limits", across(-32767, 32767), depths(), 8},
      {"equal nearest negatives", tie_negative, depths(), 6},
      {"equal nearest positives", tie_positive, depths(), 8},
      {"extreme distances", extremes, depths(), 4},
      // One side only: extrapolated from the extreme distances.
      {"extrapolated to raw beam 0", line(50, 100), depths(), 0},
      {"extrapolated to before raw beam 0", line(300, 100), depths(), -1},
      {"zero distance at raw beam 7", ramp(7, 100), depths(), 7},
      {"zero distance at raw beam 0", ramp(0, 100), depths(), 0},
      {"zero distance at raw beam 15", ramp(15, 100), depths(), 15},
      {"interpolated centre 8", near8, depths(), 8},
      {"interpolated centre 7", near7, depths(), 7},
      {"all zero", std::vector<int16_t>(16, 0), std::vector<int16_t>(16, 0), -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Ping p;
    // The last three beams keep their defaults, since sio_merge writes the first 16.
    for (int i = 0; i < 16; i++) {
      p.dist[i] = c.dist[i];
      p.deph[i] = c.deph[i];
    }
    qz::test::TempDir dir;
    const auto r = read_records(QZF_SBSIOMRG, write(dir, "mrg", sio_merge(p)));
    ASSERT_GE(r.size(), 1u);
    ASSERT_EQ(r[0].status, QZ_SUCCESS);
    EXPECT_EQ(r[0].kind, QZ_DATA_DATA);
    const qzsys_sb &s = r[0].store;
    EXPECT_EQ(s.axis, 0);
    EXPECT_EQ(s.sbtim, 0x1234);
    for (int b = 0; b < 19; b++) {
      // Beam 9 is the middle of the 19 and takes the raw beam at the centre. With centre 7, raw 0
      // to 15 fill beams 2 to 17; with centre 15, raw 0 to 5 fall off the edge. The store counts
      // from the other side, hence 18 - b.
      const int raw = b - 9 + c.centre;
      // The centre is tested as well, because with -1 the index alone would still point at raw
      // beams, such as raw 0 for beam 10.
      const bool held = c.centre >= 0 && raw >= 0 && raw < 16;
      EXPECT_EQ(s.deph[18 - b], held ? c.deph[raw] : 0) << "beam " << b;
      EXPECT_EQ(s.dist[18 - b], held ? c.dist[raw] : 0) << "beam " << b;
    }
  }
}

TEST(SbMergeCentring, WritingTakesSixteenConsecutiveBeams) {
  struct Case {
    const char *what;
    int first_nonzero;
    int first_written;
    int count;
  };
  // Writing begins at the first beam that is not empty. From beam 5 there are 14 beams, and zeros
  // fill the last two places. From beam 0 or 2 the record is full after 16, so beams 16 to 18, or
  // beam 18, are lost.
  const Case cases[] = {{"beams 5 to 18", 5, 5, 14}, {"all 19 beams", 0, 0, 16}, {"beams 2 to 18", 2, 2, 16}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qzsys_sb s = survey_store();
    for (int b = c.first_nonzero; b < 19; b++) {
      s.deph[18 - b] = 100 + b;
      s.dist[18 - b] = -500 + 10 * b;
    }
    qz::test::TempDir dir;
    const std::string path = dir.path("out");
    write_stores(QZF_SBSIOMRG, path, {s});
    const Image out = qz::test::read_file(path);
    ASSERT_EQ(out.size(), 100u);
    for (int i = 0; i < 16; i++) {
      const bool held = i < c.count;
      const int b = c.first_written + i;
      // 16 depths from byte 26 and 16 distances from 26 + 32 = 58, two bytes each.
      EXPECT_EQ(qz::get_be<int16_t>(&out[26 + 2 * i]), held ? 100 + b : 0) << "raw " << i;
      EXPECT_EQ(qz::get_be<int16_t>(&out[58 + 2 * i]), held ? -500 + 10 * b : 0) << "raw " << i;
    }
    EXPECT_EQ(qz::get_be<int16_t>(&out[0]), 1996);
  }
}

TEST(SbFixedRecords, CommentMarkersAndKinds) {
  // The limits are tried on both sides: a year of 7000 or a first depth of 15000 is still survey
  // data, one more makes a comment. The marker cc read as a word is 25443, above both limits.
  Ping year7000;
  year7000.year = 7000;
  Ping year7001;
  year7001.year = 7001;
  Ping depth15000;
  depth15000.deph[0] = 15000;
  Ping depth15001;
  depth15001.deph[0] = 15001;
  Image hash = sio_merge(Ping());
  // Format 11 knows a comment by the # in its first byte. The x after it is not part of the text,
  // which starts at byte 2 and ends at the zero.
  hash[0] = '#';
  hash[1] = 'x';
  hash[2] = 'h';
  hash[3] = 'i';
  hash[4] = 0;
  struct Case {
    const char *what;
    int format;
    Image record;
    int kind;
    int year;
  };
  const Case cases[] = {
      {"format 11 '#'", QZF_SBSIOMRG, hash, QZ_DATA_COMMENT, 0},
      {"format 12 year 7001", QZF_SBSIOCEN, sio_centred(year7001), QZ_DATA_COMMENT, 0},
      {"format 12 year 7000", QZF_SBSIOCEN, sio_centred(year7000), QZ_DATA_DATA, 7000},
      {"format 13 depth 15001", QZF_SBSIOLSI, sio_lsi(depth15001), QZ_DATA_COMMENT, 0},
      {"format 14 depth 15001", QZF_SBURICEN, uri(depth15001, QZ_BIG_ENDIAN), QZ_DATA_COMMENT, 0},
      {"format 14 depth 15000", QZF_SBURICEN, uri(depth15000, QZ_BIG_ENDIAN), QZ_DATA_DATA, 1994},
      {"format 15 depth 15001", QZF_SBURIVAX, uri(depth15001, QZ_LITTLE_ENDIAN), QZ_DATA_COMMENT, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::TempDir dir;
    const auto r = read_records(c.format, write(dir, "rec", c.record));
    ASSERT_GE(r.size(), 1u);
    ASSERT_EQ(r[0].status, QZ_SUCCESS);
    EXPECT_EQ(r[0].kind, c.kind);
    EXPECT_EQ(r[0].store.kind, c.kind);
    if (c.kind == QZ_DATA_DATA) {
      EXPECT_EQ(r[0].store.year, c.year);
    }
  }
  qz::test::TempDir dir;
  const auto r = read_records(QZF_SBSIOMRG, write(dir, "hash", hash));
  EXPECT_STREQ(r[0].store.comment, "hi");
}

TEST(SbFixedRecords, YearZeroIsUnintelligibleAndReadingGoesOn) {
  for (int format : {QZF_SBSIOMRG, QZF_SBSIOCEN, QZF_SBSIOLSI, QZF_SBURICEN, QZF_SBURIVAX}) {
    SCOPED_TRACE(format);
    Ping bad;
    bad.year = 0;
    Ping good;
    // Seconds tell the records apart: 59 in the good ones, 37 in the bad one between them.
    good.sec = 59;
    qz::test::TempDir dir;
    const auto r = read_records(
        format, write(dir, "f", join({record_of(format, good), record_of(format, bad), record_of(format, good)})));
    // The bad record is used up by its failure, so the third read starts on a record boundary and
    // the fourth meets the end.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].status, QZ_SUCCESS);
    EXPECT_EQ(r[1].status, QZ_FAILURE);
    EXPECT_EQ(r[1].error, QZ_ERROR_UNINTELLIGIBLE);
    EXPECT_EQ(r[1].store.year, 1994);  // store left as the previous record made it
    EXPECT_EQ(r[2].status, QZ_SUCCESS);
    EXPECT_EQ(r[2].store.sec, 59);
    EXPECT_EQ(r[3].error, QZ_ERROR_READ_EOF);
  }
}

TEST(SbFixedRecords, LongCommentsAreCutToTheRecord) {
  struct Case {
    int format;
    size_t kept;
  };
  // Each limit is the record's size less two marker bytes and the terminator: 100 - 3 = 97, 112 -
  // 3 = 109, 102 - 3 = 99.
  const Case cases[] = {
      {QZF_SBSIOMRG, 97}, {QZF_SBSIOCEN, 109}, {QZF_SBSIOLSI, 97}, {QZF_SBURICEN, 99}, {QZF_SBURIVAX, 99}};
  std::string text;
  // 150 characters are longer than the largest record; the running alphabet makes shifted text
  // differ from the expected start.
  for (int i = 0; i < 150; i++) text += static_cast<char>('A' + i % 26);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    qzsys_sb s{};
    s.kind = QZ_DATA_COMMENT;
    std::snprintf(s.comment, sizeof(s.comment), "%s", text.c_str());
    qz::test::TempDir dir;
    const std::string path = dir.path("c");
    const auto w = write_stores(c.format, path, {s});
    ASSERT_EQ(w.status.size(), 1u);
    EXPECT_EQ(w.status[0], QZ_SUCCESS);
    const auto r = read_records(c.format, path);
    ASSERT_GE(r.size(), 1u);
    ASSERT_EQ(r[0].kind, QZ_DATA_COMMENT);
    EXPECT_EQ(std::string(r[0].store.comment), text.substr(0, c.kept));
  }
}

TEST(SbFixedRecords, UriCommentCharactersLieTwoPerWord) {
  struct Case {
    int format;
    Image start;
  };
  // Both files hold the word 0x4241, with A in the low byte: big-endian writes it as 42 41,
  // little-endian as 41 42. The marker cc is the same either way.
  const Case cases[] = {{QZF_SBURICEN, {0x63, 0x63, 0x42, 0x41, 0x00, 0x00}},
                        {QZF_SBURIVAX, {0x63, 0x63, 0x41, 0x42, 0x00, 0x00}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    qzsys_sb s{};
    s.kind = QZ_DATA_COMMENT;
    std::snprintf(s.comment, sizeof(s.comment), "AB");
    qz::test::TempDir dir;
    const std::string path = dir.path("c");
    write_stores(c.format, path, {s});
    const Image out = qz::test::read_file(path);
    ASSERT_EQ(out.size(), 102u);
    EXPECT_EQ(Image(out.begin(), out.begin() + 6), c.start);
    EXPECT_EQ(Image(out.begin() + 6, out.end()), Image(96, 0));
    const auto r = read_records(c.format, path);
    EXPECT_STREQ(r[0].store.comment, "AB");
  }
}

TEST(SbUriVax, PadAfterFiveRecordsIsSkipped) {
  std::vector<Image> records;
  for (int i = 0; i < 7; i++) {
    Ping p;
    p.sec = static_cast<int16_t>(i);
    records.push_back(uri(p, QZ_LITTLE_ENDIAN));
  }
  qz::test::TempDir dir;
  // If the 0xAB pad were not skipped, the sixth record would be read two bytes out of step and its
  // seconds and year would be wrong.
  const auto r = read_records(QZF_SBURIVAX, write(dir, "v", vax_file(records, 0xAB)));
  ASSERT_EQ(r.size(), 8u);
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(r[i].status, QZ_SUCCESS) << i;
    EXPECT_EQ(r[i].store.sec, i) << i;
    EXPECT_EQ(r[i].store.year, 1994) << i;
  }
  EXPECT_EQ(r[7].error, QZ_ERROR_READ_EOF);

  // Five records and no final pad: five pings, then the end.
  records.resize(5);
  // Joined by hand, since vax_file would add the pad that this case leaves off.
  Image five;
  for (const Image &rec : records) five.insert(five.end(), rec.begin(), rec.end());
  const auto r5 = read_records(QZF_SBURIVAX, write(dir, "five", five));
  ASSERT_EQ(r5.size(), 6u);
  for (int i = 0; i < 5; i++) EXPECT_EQ(r5[i].status, QZ_SUCCESS) << i;
  EXPECT_EQ(r5[5].error, QZ_ERROR_READ_EOF);
}

TEST(SbUriVax, WestLongitudeInNegativeMinutes) {
  Ping p;
  // -60 is 65476 as an unsigned word. The reader has to bring it into the circle of 21600 minutes:
  // 21600 - 60 = 21540, or 359 degrees.
  p.lon2u = static_cast<uint16_t>(-60);
  p.lon2b = 0;
  qz::test::TempDir dir;
  const auto r = read_records(QZF_SBURIVAX, write(dir, "w", uri(p, QZ_LITTLE_ENDIAN)));
  ASSERT_EQ(r[0].status, QZ_SUCCESS);
  EXPECT_EQ(r[0].store.lon2u, 21540);
  EXPECT_EQ(r[0].store.lon2b, 0);
}

TEST(SbUriVax, LostPadIsAShortWrite) {
  // The file may grow to five records; the pad after them cannot be written.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Growing a file past the limit raises SIGXFSZ, which by default ends the process; with the
  // signal ignored the write fails with an error instead.
  auto *previous = signal(SIGXFSZ, SIG_IGN);
  qz::test::TempDir dir;
  const std::string path = dir.path("full");
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *handle = nullptr;
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_SBURIVAX, &handle, &beams, &amps, &pixels, &error), QZ_SUCCESS);
  auto *d = static_cast<qz_io_descriptor *>(handle);
  // Unbuffered, so that a failed write shows in the call that made it and not at the close.
  ASSERT_EQ(setvbuf(d->qzfp, nullptr, _IONBF, 0), 0);
  struct rlimit small = old;
  // Five records of 102 bytes fit exactly in 510, and the two pad bytes do not. The hard limit is
  // left alone, so the soft one can be raised again.
  small.rlim_cur = 5 * 102;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  qzsys_sb s = survey_store();
  std::vector<int> status, errors;
  for (int i = 0; i < 5; i++) {
    error = 0;
    status.push_back(qz_write_ping(0, handle, &s, &error));
    errors.push_back(error);
  }
  // Limit and signal handling belong to the whole process, so they are put back before the results
  // are checked.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, previous);
  qz_close(0, &handle, &error);
  for (int i = 0; i < 4; i++) EXPECT_EQ(status[i], QZ_SUCCESS) << i;
  // The fifth record itself fitted, yet losing the pad behind it fails the call.
  EXPECT_EQ(status[4], QZ_FAILURE);
  EXPECT_EQ(errors[4], QZ_ERROR_WRITE_FAIL);
}

TEST(SbFixedFiles, ReadAndWrittenAgainGivesTheSameBytes) {
  Ping a;
  Ping b;
  b.sec = 1;
  // The last minute before the full circle of 21600. Together with a zero and a negative depth it
  // must come back unchanged.
  b.lon2u = 21599;
  b.deph[9] = 0;
  b.deph[3] = -4000;
  struct Case {
    int format;
    Image file;
  };
  std::vector<Image> vax;
  // Six pings and a comment, so the pad after the fifth record lies inside the file and the last
  // two records follow it.
  for (int i = 0; i < 6; i++) vax.push_back(uri(i % 2 ? a : b, QZ_LITTLE_ENDIAN));
  vax.push_back(comment("cc", "vax comment", 102));
  const Case cases[] = {
      {QZF_SBSIOCEN, join({sio_centred(a), comment("cc", "a comment of format 12", 112), sio_centred(b)})},
      {QZF_SBSIOLSI, join({sio_lsi(a), comment("cc", "format 13 says hello", 100), sio_lsi(b)})},
      {QZF_SBURICEN, join({uri(a, QZ_BIG_ENDIAN), comment("cc", "format 14", 102, true), uri(b, QZ_BIG_ENDIAN)})},
      {QZF_SBURIVAX, vax_file(vax)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    qz::test::TempDir dir;
    const std::string in = write(dir, "in", c.file), out = dir.path("out");
    const auto r = qz::test::copy_file(c.format, in, out);
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_GE(r.records_written, 3);
    EXPECT_EQ(qz::test::read_file(out), c.file);
  }
}

TEST(SbFixedFiles, CentredToUriAndBackKeepsEveryValue) {
  Ping a;
  Ping b;
  b.lat2b = 9999;
  // A word with all bits set and a negative axis show whether signedness survives both
  // conversions.
  b.sbtim = 0xFFFF;
  b.axis = -1;
  // Format 12 tells a comment by the year word at bytes 4 and 5, which here hold the third and
  // fourth characters of the text. A comma and a space make 0x2C20 = 11296, above 7000, so the
  // record is not taken for a ping.
  const Image original =
      join({sio_centred(a), comment("cc", "ab, the third and fourth say comment", 112), sio_centred(b)});
  qz::test::TempDir dir;
  const std::string p12 = write(dir, "in12", original), p14 = dir.path("mid14"), back = dir.path("back12");
  // The lambda returns nothing because the ASSERT macros return without a value. A failed one
  // leaves just the lambda, not the test.
  auto convert = [](int from, const std::string &in, int to, const std::string &out, std::vector<std::string> *dump) {
    int error = 0, beams = 0, amps = 0, pixels = 0;
    void *r = qz::sbtest::open_read(from, in, &error);
    void *w = nullptr;
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(qz_write_init(0, out.c_str(), to, &w, &beams, &amps, &pixels, &error), QZ_SUCCESS);
    const auto result = qz::test::copy_records(r, w, dump);
    EXPECT_EQ(result.records_written, 3);
    qz_close(0, &w, &error);
    qz_close(0, &r, &error);
  };
  std::vector<std::string> dump12, dump14;
  convert(QZF_SBSIOCEN, p12, QZF_SBURICEN, p14, &dump12);
  convert(QZF_SBURICEN, p14, QZF_SBSIOCEN, back, &dump14);
  // Format 14 holds the beams mirrored against the store and format 12 does not, so equal dumps
  // mean that each layout's order was undone on reading.
  EXPECT_EQ(dump12, dump14);
  EXPECT_EQ(qz::test::read_file(back), original);
}

TEST(SbFixedFiles, PartialLastRecordAndNavigationStore) {
  for (int format : {QZF_SBSIOMRG, QZF_SBSIOCEN, QZF_SBSIOLSI, QZF_SBURICEN, QZF_SBURIVAX}) {
    SCOPED_TRACE(format);
    qz::test::TempDir dir;
    Image file = record_of(format, Ping());
    // 50 bytes are less than one record of each format, the shortest being 100.
    const Image half(file.begin(), file.begin() + 50);
    file.insert(file.end(), half.begin(), half.end());
    const auto r = read_records(format, write(dir, "cut", file));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].status, QZ_SUCCESS);
    EXPECT_EQ(r[1].status, QZ_FAILURE);
    EXPECT_EQ(r[1].error, QZ_ERROR_READ_EOF);

    // A navigation store is accepted without an error and puts nothing into the file.
    qzsys_sb nav = survey_store();
    nav.kind = QZ_DATA_NAV;
    const std::string out = dir.path("nav");
    const auto w = write_stores(format, out, {nav});
    ASSERT_EQ(w.status.size(), 1u);
    EXPECT_EQ(w.status[0], QZ_SUCCESS);
    EXPECT_EQ(w.error[0], QZ_ERROR_NONE);
    EXPECT_TRUE(qz::test::read_file(out).empty());
  }
}

TEST(SbFixedFiles, LongFilesComeBackInOrderToTheLastWholeRecord) {
  // Far more bytes than the reader takes from the stream at a time, with
  // records and pads across every boundary and a part record at the end.
  constexpr int kRecords = 3001;
  constexpr size_t kPart = 40;
  for (int format : {QZF_SBSIOCEN, QZF_SBURIVAX}) {
    SCOPED_TRACE(format);
    const bool padded = format == QZF_SBURIVAX;
    std::vector<Image> records;
    for (int i = 0; i < kRecords; i++) {
      Ping p;
      // Minute and second together number the records: record 3000 gets 50 and 0, and each pair
      // occurs once.
      p.min = static_cast<int16_t>(i / 60);
      p.sec = static_cast<int16_t>(i % 60);
      records.push_back(record_of(format, p));
    }
    Image file = padded ? vax_file(records) : Image();
    if (!padded)
      for (const Image &rec : records) file.insert(file.end(), rec.begin(), rec.end());
    // 3001 records leave one after the last pad, so no pad is due before the partial record.
    file.insert(file.end(), records[0].begin(), records[0].begin() + kPart);
    qz::test::TempDir dir;
    const auto r = read_records(format, write(dir, "long", file), kRecords + 10);
    ASSERT_EQ(r.size(), static_cast<size_t>(kRecords) + 1);
    const int size = static_cast<int>(records[0].size());
    // Record i comes after i records and i / 5 pads of two bytes: in format 15 record 7 starts at
    // 7 * 102 + 2 = 716.
    const auto offset = [&](int i) { return i * size + (padded ? i / 5 * 2 : 0); };
    // Mismatches are counted and the first one named, so one slip in the position does not print
    // thousands of failures.
    int wrong = 0, first_wrong = -1;
    for (int i = 0; i < kRecords; i++) {
      const bool ok = r[i].status == QZ_SUCCESS && r[i].store.min == i / 60 && r[i].store.sec == i % 60 &&
                      r[i].store.year == 1994 && r[i].record_pos == offset(i);
      if (!ok && wrong++ == 0) first_wrong = i;
    }
    EXPECT_EQ(wrong, 0) << "first at record " << first_wrong;
    EXPECT_EQ(r[kRecords].error, QZ_ERROR_READ_EOF);
    // The failing read still reports where the partial record starts.
    EXPECT_EQ(r[kRecords].record_pos, offset(kRecords));
  }
}

}  // namespace

namespace {

TEST(SbFixedRegistry, OldIdsOpenTheirCurrentFormats) {
  struct Case {
    int old_id;
    int format;
  };
  // The file is built in the current layout and opened under the old id. Year and lat2u lie at
  // different bytes in the three layouts, so a wrong pairing would not give 1994 and 7000.
  const Case cases[] = {{1, QZF_SBSIOMRG}, {2, QZF_SBSIOCEN}, {3, QZF_SBSIOLSI}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.old_id);
    qz::test::TempDir dir;
    const auto r = read_records(c.old_id, write(dir, "old", record_of(c.format, Ping())));
    ASSERT_GE(r.size(), 1u);
    EXPECT_EQ(r[0].status, QZ_SUCCESS);
    EXPECT_EQ(r[0].store.year, 1994);
    EXPECT_EQ(r[0].store.lat2u, 7000);
  }
}

}  // namespace

}  // namespace test_sb_fixed
