// Formats 42 and 43, the SeaBeam 2100 binary formats: records built byte by
// byte from their layout, read and written through the library; and copies
// between format 41 and format 42.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/seabeam/qzsys_sb2100.h"
#include "sonarcore/formats/seabeam/tests/support/sb2100_files.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_sb2100_binary {

namespace {

// The current count of blocks in the library's own memory tracking. CopiesKeepTheBytes takes it
// before and after a copy; the other figures the call returns are dropped.
int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

using qz::sb2100test::read_records;
using qz::sb2100test::survey_store;
using qz::sb2100test::write_stores;
using qz::test::Bytes;
using Image = std::vector<unsigned char>;

// The checksum adds the bytes as signed values, so 0xFF counts as -1 and not 255. An unsigned sum
// would agree for plain text but differ as soon as a body holds a negative number or a float with
// its top bit set.
int32_t sum_of(const Image &body) {
  int32_t sum = 0;
  for (unsigned char c : body) sum += static_cast<signed char>(c);
  return sum;
}

// A framed record: label, length, body, checksum, CR LF.
Image record(const char *id, const Image &body, int length = -1) {
  // The length field counts the body plus 6: four checksum bytes, CR and LF. "abc" with its NUL
  // gives 4 + 6 = 10, and the whole record is length + 10 = 20 bytes, since the label and the
  // length field are not counted. Passing a length of 0 or more writes that number instead, while
  // body and checksum stay true to the data, which is how a record with a false length is made.
  Bytes b(QZ_BIG_ENDIAN);
  b.text("SB21BI", 6).text(id, 2).i16(static_cast<int16_t>(length >= 0 ? length : body.size() + 6));
  b.raw(body).i32(sum_of(body)).u8('\r').u8('\n');
  return b.data();
}

// Data header body: 1998 day 123 04:05:06.789, lon -117.5, lat 32.25, ...
Image dh_body(int32_t nbeams, int32_t npixels) {
  // The two counts are only claims about the records that follow. Nothing here ties them to real
  // beams or pixels, so the tests can announce 2 beams and then supply one, or none.
  Bytes b(QZ_BIG_ENDIAN);
  b.i16(1998).i16(123).i16(4).i16(5).i16(6).i16(789).i16(11).i16(12);
  b.f64(-117.5).f64(32.25).f32(45.0f).f32(12.5f).f32(-2.5f).f32(1.5f).f32(0.25f).f32(1500.0f);
  b.u8('H').u8('M').i8(30).i8(5).i8(-3).u8('V').u8('T').u8('D');
  b.f32(1.5f).i32(nbeams).i32(npixels).i16(13).i16(14);
  return b.data();
}

// 32 bytes a beam: six floats, three 16-bit numbers and two characters. Depth and angle grow by 1
// with the beam number, so beam 1 has depth 101 and angle -29, and a reader that is off by one
// beam shows up. Only beam 0 has the quality flag 'Q'.
Image br_body(int nbeams) {
  Bytes b(QZ_BIG_ENDIAN);
  for (int i = 0; i < nbeams; i++) {
    b.f32(100.0f + i).f32(-50.0f + i).f32(2.0f).f32(0.25f).f32(-30.0f + i).f32(1.0f);
    b.i16(40).i16(12).i16(34).u8(i == 0 ? 'Q' : ' ').u8('B');
  }
  return b.data();
}

// 4 bytes a pixel: the amplitude, then the alongtrack distance in tenths. Pixel j stores j - 1, so
// pixel 0 holds -1 and reads back as -0.1, which covers a negative distance.
Image sr_body(const std::vector<int16_t> &amps) {
  Bytes b(QZ_BIG_ENDIAN);
  for (size_t j = 0; j < amps.size(); j++) b.i16(amps[j]).i16(static_cast<int16_t>(j) - 1);
  return b.data();
}

// The body has 30 depth and velocity pairs whatever num_svp says, with zeros after the points in
// use. That makes 12 + 28 + 4 + 240 = 284 bytes and a record length of 290. A count of 31 or -1
// therefore changes the count field but not the size.
Image pr_body(int32_t num_svp) {
  Bytes b(QZ_BIG_ENDIAN);
  b.i16(1998).i16(123).i16(4).i16(5).i16(6).i16(789);
  b.f32(1.5f).f32(2.5f).f32(-0.25f).f32(5.5f).f32(1.0f).f32(2.0f).f32(3.0f).i32(num_svp);
  for (int k = 0; k < 30; k++) b.f32(k < num_svp ? 10.0f * k : 0.0f).f32(k < num_svp ? 1500.0f + k : 0.0f);
  return b.data();
}

// The closing NUL is part of the body, so it is counted in the record length.
Image comment_body(const std::string &text) {
  Image b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

// Joins records in the order given; nothing is put between them.
Image cat(std::initializer_list<Image> parts) {
  Image out;
  for (const Image &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A consistent ping: header, beams, sidescan, in that order, with the pixel count taken from the
// amplitudes. Tests that need counts and records to disagree put the three together by hand.
Image ping(int nbeams, const std::vector<int16_t> &amps) {
  const int32_t npixels = static_cast<int32_t>(amps.size());
  return cat({record("DH", dh_body(nbeams, npixels)), record("BR", br_body(nbeams)), record("SR", sr_body(amps))});
}

// The file header is framed differently from the records: its length is six ASCII digits padded
// with spaces on the left, and it has no checksum. The 10 characters of "any text\r\n" give four
// spaces and "10". Just six digits are copied, so the text must stay below a million bytes.
Image file_header(const std::string &text) {
  char digits[8];
  std::snprintf(digits, sizeof(digits), "%6d", static_cast<int>(text.size()));
  Image out = {'S', 'B', '2', '1', 'B', 'I', 'F', 'H'};
  out.insert(out.end(), digits, digits + 6);
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

// dir has to be declared before path, because members are initialised in declaration order and
// path is built from dir.
struct File {
  qz::test::TempDir dir;
  std::string path = dir.path("data.mb42");
  explicit File(const Image &bytes) { qz::test::write_file(path, bytes); }
};

// Puts a whole read into one list: a good read gives its record kind, a failed one 100 plus its
// error. So 104 is error 4, the end of the file, and 100 - 9 is error -9.
std::vector<int> kinds(const std::vector<qz::sb2100test::Read> &rs) {
  std::vector<int> k;
  for (const auto &r : rs) k.push_back(r.status == QZ_SUCCESS ? r.store->kind : 100 + r.error);
  return k;
}

// The file header gives no entry of its own: the list starts with the profile (6), followed by the
// comment (2) and the ping (1).
TEST(Sb2100Binary, DecodesARecordOfEachKind) {
  File f(cat({file_header("any text\r\n"), record("PR", pr_body(3)), record("TR", comment_body("abc")),
              ping(2, {100, 0, 40000 - 65536})}));
  const auto rs = read_records(QZF_SB2100B1, f.path);
  ASSERT_EQ(kinds(rs), (std::vector<int>{6, 2, 1, 104}));
  const qzsys_sb2100 &pr = *rs[0].store;
  EXPECT_FLOAT_EQ(pr.roll_bias_strbrd, 2.5f);
  EXPECT_FLOAT_EQ(pr.offset_z, 3.0f);
  ASSERT_EQ(pr.num_svp, 3);
  EXPECT_FLOAT_EQ(pr.svp[2].depth, 20.0f);
  EXPECT_FLOAT_EQ(pr.svp[2].velocity, 1502.0f);
  EXPECT_STREQ(rs[1].store->comment, "abc");
  const qzsys_sb2100 &s = *rs[2].store;
  EXPECT_EQ(s.msec, 789);
  EXPECT_EQ(s.spare2, 12);
  // Exact comparison works here because values such as -117.5 and 0.25 have an exact binary form.
  // The -0.1 further down has none and needs the float comparison.
  EXPECT_EQ(s.longitude, -117.5);
  EXPECT_EQ(s.latitude, 32.25);
  EXPECT_EQ(s.heave, 0.25f);
  EXPECT_EQ(s.frequency, 'H');
  EXPECT_EQ(s.trans_atten, -3);
  EXPECT_EQ(s.pixel_algorithm, 'D');
  EXPECT_EQ(s.pixel_size, 1.5f);
  EXPECT_EQ(s.spare4, 14);
  ASSERT_EQ(s.nbeams, 2);
  EXPECT_EQ(s.beams[1].depth, 101.0f);
  EXPECT_EQ(s.beams[1].angle, -29.0f);
  EXPECT_EQ(s.beams[0].quality, 'Q');
  EXPECT_EQ(s.beams[1].src, 'B');
  ASSERT_EQ(s.npixels, 3);
  EXPECT_EQ(s.pixels[0].amplitude, 100.0f);
  EXPECT_EQ(s.pixels[2].amplitude, -25536.0f);  // 40000 as a signed 16-bit value
  EXPECT_FLOAT_EQ(s.pixels[0].alongtrack, -0.1f);
  // Fixed values of the fields only format 41 carries.
  EXPECT_EQ(s.range_scale, ' ');
  EXPECT_EQ(s.ss_data_length, 8000);
  EXPECT_EQ(s.num_algorithms, 1);
}

TEST(Sb2100Binary, FramingCases) {
  // Holds a label broken off after "SB21" and ends in "SB", directly before the real "SB21BI". The
  // search has to start again at the second 'S' and not lose it while rejecting the false start.
  const Image garbage = {'x', 'S', 'B', '2', '1', 0, 7, 'S', 'B'};
  struct Case {
    const char *what;
    Image bytes;
    std::vector<int> kinds;
  };
  // Each list ends in 104, the read that meets the end of the file. A data header without its beam
  // record still counts as a ping, and the header that interrupts it is kept for the next read,
  // hence two 1s. Error -9 comes from beams whose length does not fit the header's count, or that
  // have no header before them; reading then goes on with the next record. A bad comment leaves no
  // entry, but an unknown id gives kind 0.
  const Case cases[] = {
      {"no file header", ping(1, {5}), {1, 104}},
      {"garbage before the label", cat({garbage, ping(1, {5})}), {1, 104}},
      {"a ping with 0 beams", ping(0, {}), {1, 104}},
      {"data header followed by data header",
       cat({record("DH", dh_body(2, 0)), ping(1, {})}),
       {1, 1, 104}},
      {"data header and beams at the end", cat({record("DH", dh_body(1, 1)), record("BR", br_body(1))}), {1, 104}},
      {"sidescan of the wrong length after the beams",
       cat({record("DH", dh_body(1, 2)), record("BR", br_body(1)), record("SR", sr_body({7})),
            record("TR", comment_body("x"))}),
       {1, 2, 104}},
      {"beams of the wrong length", cat({record("DH", dh_body(2, 0)), record("BR", br_body(1))}), {100 - 9, 104}},
      {"beams without a header", cat({record("BR", br_body(0)), record("TR", comment_body("x"))}), {100 - 9, 2, 104}},
      {"a comment of the wrong length is skipped",
       cat({record("TR", comment_body("abc"), 2000), record("TR", comment_body("x"))}),
       {2, 104}},
      {"an unknown id", cat({record("XX", comment_body("abc")), record("TR", comment_body("x"))}), {0, 2, 104}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    File f(c.bytes);
    const auto rs = read_records(QZF_SB2100B1, f.path);
    EXPECT_EQ(kinds(rs), c.kinds);
  }
  {
    SCOPED_TRACE("the header-only ping has no beams; the mismatched sidescan leaves pixels 0");
    File f(cat({record("DH", dh_body(2, 0)), ping(1, {})}));
    const auto rs = read_records(QZF_SB2100B1, f.path);
    // The header announced 2 beams but none followed, so beam 0 carries the flag '0' instead of
    // values left from elsewhere.
    EXPECT_EQ(rs[0].store->beams[0].quality, '0');
    EXPECT_EQ(rs[1].store->nbeams, 1);
    File g(cat({record("DH", dh_body(1, 2)), record("BR", br_body(1)), record("SR", sr_body({7}))}));
    // The sidescan record held one pixel of 7 where the header promised two. None of it is taken
    // over, not even the pixel that was there.
    EXPECT_EQ(read_records(QZF_SB2100B1, g.path)[0].store->pixels[0].amplitude, 0.0f);
  }
}

TEST(Sb2100Binary, CutPastTwoAndFourGigabytesGivesTheTrueOffset) {
  // A ping cut short by the end of a file past 2 and 4 GB: the warning gives
  // the offset of its first label, not the reader's count, which has wrapped.
  const Image first = record("TR", comment_body("abc"));
  const Image cut = ping(2, {100, 200});
  // The last 10 bytes are the 6 after the sidescan body and the 4 of the second pixel. The cut
  // thus falls inside the third record of the ping, while the offset expected is that of its
  // first, the data header.
  const Image bytes = cat({first, Image(cut.begin(), cut.end() - 10)});
  qz::test::TempDir dir;
  for (const int format : {QZF_SB2100B1, QZF_SB2100B2})
    for (const long long at : {(1LL << 31) + 3, (1LL << 32) + 5}) {
      SCOPED_TRACE(testing::Message() << format << " at " << at);
      int error = 0;
      const std::string err = qz::test::read_past_hole(dir.path("cut.mb42"), bytes, at, format, &error);
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
      // The comment before the ping is 20 bytes long, so the first case expects 2147483651 + 20 =
      // 2147483671.
      const std::string where = "cut short inside a record at byte " + std::to_string(at + first.size());
      // The line end belongs to the match: without it, a longer number starting with the same
      // digits would pass.
      EXPECT_NE(err.find(where + "\n"), std::string::npos) << err;
    }
}

TEST(Sb2100Binary, CountsBeyondTheStoreResynchronise) {
  Image no_nul = record("TR", {'a', 'b', 'c'});
  Image fh_bad = {'S', 'B', '2', '1', 'B', 'I', 'F', 'H', ' ', ' ', '1', 'x', '2', ' '};
  struct Case {
    const char *what;
    Image bad;
  };
  // Each row breaks one limit or form and is followed by a good comment. The 152 beams come with a
  // beam record of matching size, so only the count itself can give them away. The -1 is there
  // because a check against the upper limit alone would let it through. The comment of length 6
  // has an empty body and so no room even for a NUL.
  const Case cases[] = {
      {"152 beams in the data header", cat({record("DH", dh_body(152, 0)), record("BR", br_body(152))})},
      {"2001 pixels in the data header", record("DH", dh_body(0, 2001))},
      {"31 profile points", record("PR", pr_body(31))},
      {"-1 profile points", record("PR", pr_body(-1))},
      {"a comment of length 6", record("TR", {}, 6)},
      {"a comment without NUL", no_nul},
      {"a file header length that is no number", fh_bad},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    File f(cat({c.bad, record("TR", comment_body("next"))}));
    const auto rs = read_records(QZF_SB2100B1, f.path);
    ASSERT_FALSE(rs.empty());
    // Whatever the bad record gave, the comment after it is found and no
    // count beyond the store reaches it.
    bool found = false;
    // Failed reads are checked as well: the counts in the store must stay in range whatever the
    // status, since callers use them to index its arrays.
    for (const auto &r : rs) {
      EXPECT_LE(r.store->nbeams, QZSYS_SB2100_BEAMS);
      EXPECT_LE(r.store->npixels, QZSYS_SB2100_PIXELS);
      EXPECT_GE(r.store->num_svp, 0);
      EXPECT_LE(r.store->num_svp, QZSYS_SB2100_SVP);
      if (r.status == QZ_SUCCESS && r.store->kind == QZ_DATA_COMMENT) {
        EXPECT_STREQ(r.store->comment, "next");
        found = true;
      }
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(rs.back().error, QZ_ERROR_READ_EOF);
  }
}

TEST(Sb2100Binary, WrittenRecords) {
  qz::test::TempDir dir;
  {
    SCOPED_TRACE("comment abc: length 10, checksum 294, after the file header");
    auto s = survey_store();
    s->kind = QZ_DATA_COMMENT;
    std::strcpy(s->comment, "abc");
    const std::string path = dir.path("c.mb42");
    ASSERT_EQ(write_stores(QZF_SB2100B1, path, {s.get()}).status, std::vector<int>{QZ_SUCCESS});
    const Image bytes = qz::test::read_file(path);
    ASSERT_GE(bytes.size(), 14u);
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "SB21BIFH");
    // The size of the header text is taken from its own digits, so the test does not depend on the
    // wording the library writes.
    const int text = std::stoi(std::string(bytes.begin() + 8, bytes.begin() + 14));
    const Image expected = record("TR", comment_body("abc"));
    ASSERT_EQ(bytes.size(), 14u + text + expected.size());
    EXPECT_EQ(Image(bytes.begin() + 14 + text, bytes.end()), expected);
    EXPECT_EQ(expected[8] * 256 + expected[9], 10);
    EXPECT_EQ(sum_of(comment_body("abc")), 294);
    // These are the last two bytes of the header text, just before the first record.
    EXPECT_EQ(std::string(bytes.begin() + 12 + text, bytes.begin() + 14 + text), "\r\n");
  }
  {
    SCOPED_TRACE("a comment filling the store is written as 1950 bytes and cut in the store");
    auto s = survey_store();
    s->kind = QZ_DATA_COMMENT;
    std::memset(s->comment, 'c', sizeof(s->comment));  // no room left for its NUL
    const std::string path = dir.path("long.mb42");
    write_stores(QZF_SB2100B1, path, {s.get()});
    const auto rs = read_records(QZF_SB2100B1, path);
    ASSERT_EQ(rs[0].kind, QZ_DATA_COMMENT);
    // 1943 characters and a NUL make a body of 1944 bytes; with the 6 that follow it the length is
    // 1950, and with label and length field the record takes 1960 bytes, the size of the tail
    // taken below.
    EXPECT_EQ(std::strlen(rs[0].store->comment), 1943u);
    const Image bytes = qz::test::read_file(path);
    const Image tail(bytes.end() - 1960, bytes.end());
    EXPECT_EQ(std::string(tail.begin(), tail.begin() + 8), "SB21BITR");
    EXPECT_EQ(tail[8] * 256 + tail[9], 1950);
    // The write itself puts the NUL into the caller's store. Before the write, strlen would have
    // run past the end of the array.
    EXPECT_EQ(std::strlen(s->comment), 1943u);
  }
  {
    SCOPED_TRACE("a profile with 3 points has length 290, checksum before the record end");
    auto s = survey_store();
    s->kind = QZ_DATA_VELOCITY_PROFILE;
    s->num_svp = 3;
    for (int k = 0; k < 3; k++) s->svp[k] = {10.0f * k, 1500.0f + k};
    // pr_body has zeros in these slots, so any 99 that reached the file would break the
    // comparison.
    for (int k = 3; k < 30; k++) s->svp[k] = {99.0f, 99.0f};  // no data: not written
    s->roll_bias_port = 1.5f;
    s->roll_bias_strbrd = 2.5f;
    s->pitch_bias = -0.25f;
    s->ship_draft = 5.5f;
    s->offset_x = 1.0f;
    s->offset_y = 2.0f;
    s->offset_z = 3.0f;
    const std::string path = dir.path("p.mb42");
    write_stores(QZF_SB2100B1, path, {s.get()});
    const Image bytes = qz::test::read_file(path);
    // 300 bytes are the length of 290 plus label and length field. The comparison takes in the
    // time as well, which is not set here and so has to come from survey_store.
    EXPECT_EQ(Image(bytes.end() - 300, bytes.end()), record("PR", pr_body(3)));
  }
  {
    SCOPED_TRACE("a ping of 0 beams has a beam record of length 6; pixel 40000 reads back as -25536");
    auto s = survey_store(0, 1);
    // 40000 does not fit a signed 16-bit number; its low 16 bits read as 40000 - 65536 = -25536.
    s->pixels[0].amplitude = 40000.0f;
    s->pixels[0].alongtrack = -0.1f;
    const std::string path = dir.path("z.mb42");
    write_stores(QZF_SB2100B1, path, {s.get()});
    const Image bytes = qz::test::read_file(path);
    const Image sr = record("SR", sr_body({static_cast<int16_t>(40000 - 65536)}));
    EXPECT_EQ(Image(bytes.end() - sr.size(), bytes.end()), sr);
    const Image br = record("BR", {});
    // Located from the end of the file: the sidescan record is last and the 16-byte beam record
    // stands right before it. The empty record is still written, so a ping keeps its three parts.
    EXPECT_EQ(Image(bytes.end() - sr.size() - br.size(), bytes.end() - sr.size()), br);
    EXPECT_EQ(read_records(QZF_SB2100B1, path)[0].store->pixels[0].amplitude, -25536.0f);
  }
  {
    SCOPED_TRACE("format 43 writes no pixels and clears the caller's count; kind 12 fails");
    auto s = survey_store(1, 2000);
    auto other = survey_store();
    other->kind = 12;
    const std::string path = dir.path("b2.mb43");
    const auto w = write_stores(QZF_SB2100B2, path, {s.get(), other.get()});
    EXPECT_EQ(w.status, (std::vector<int>{QZ_SUCCESS, QZ_FAILURE}));
    EXPECT_EQ(w.error[1], QZ_ERROR_BAD_WRITE_KIND);
    // The writer changes the store it is given, so a caller that wants to write the same ping in
    // format 42 afterwards has lost its pixel count.
    EXPECT_EQ(s->npixels, 0);
    const Image bytes = qz::test::read_file(path);
    // The empty sidescan record is still the end of the file, so the refused store of kind 12
    // added nothing after it.
    EXPECT_EQ(Image(bytes.end() - 16, bytes.end()), record("SR", {}));
  }
}

// The beams are kept, and the sidescan record with its two pixels does not disturb the read that
// follows.
TEST(Sb2100Binary, Format42ReadAs43HasNoPixels) {
  File f(ping(1, {5, 6}));
  const auto rs = read_records(QZF_SB2100B2, f.path);
  ASSERT_EQ(kinds(rs), (std::vector<int>{1, 104}));
  EXPECT_EQ(rs[0].store->npixels, 0);
  EXPECT_EQ(rs[0].store->nbeams, 1);
}

TEST(Sb2100Binary, CopiesKeepTheBytes) {
  const int blocks_before = tracked_blocks();
  // Whole files are compared below, header included, so this text has to match byte for byte the
  // one in the copy.
  File f(cat({file_header("SeaBeam 2100 binary data: big-endian records, each labelled \"SB21BI\" with a two-character "
                          "id,\r\na 16-bit length, the body, a 32-bit checksum and CR LF.\r\n"),
              record("PR", pr_body(3)), record("TR", comment_body("abc")), ping(2, {100, 0, -25536}), ping(0, {})}));
  const std::string out = f.dir.path("copy.mb42");
  const auto r = qz::test::copy_file(QZF_SB2100B1, f.path, out);
  // The end of the input is reported as an error even when the copy went well. The four records
  // are the profile, the comment and two pings; the file header is not counted.
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_written, 4);
  EXPECT_EQ(qz::test::read_file(out), qz::test::read_file(f.path));
  EXPECT_EQ(tracked_blocks(), blocks_before);  // no tracked block left behind
}

TEST(Sb2100Binary, Format41ThroughFormat42KeepsSharedValues) {
  // A format 41 file written from stores, copied to 42 and back.
  qz::test::TempDir dir;
  auto a = survey_store(5, 4);
  a->range_scale = 'S';
  // Beam 2 is a beam without data: flag '0', blank source and zeros throughout, so the trip
  // through both formats also covers a null beam.
  a->beams[2].quality = '0';
  a->beams[2].src = ' ';
  a->beams[2].depth = a->beams[2].xtrack = a->beams[2].ltrack = a->beams[2].tt = 0.0f;
  a->beams[2].angle = a->beams[2].angfor = 0.0f;
  a->beams[2].amp = a->beams[2].sig2noise = a->beams[2].echo = 0;
  for (int j = 0; j < 4; j++) a->pixels[j].alongtrack = 0.0f;
  auto pr = survey_store();
  pr->kind = QZ_DATA_VELOCITY_PROFILE;
  pr->num_svp = 2;
  pr->svp[0] = {0.0f, 1500.0f};
  pr->svp[1] = {100.0f, 1480.5f};
  auto c = survey_store();
  c->kind = QZ_DATA_COMMENT;
  std::strcpy(c->comment, "survey line 7");
  const std::string p41 = dir.path("a.mb41"), p42 = dir.path("a.mb42"), back = dir.path("b.mb41");
  // This order fixes the indexes used at the end: 0 is the profile, 1 the comment and 2 the ping.
  write_stores(QZF_SB2100RW, p41, {pr.get(), c.get(), a.get()});

  std::vector<std::string> dump41, dump42, dump_back;
  // Copies one file into another format and collects a dump of the records on the way. Both files
  // are closed before it returns, which the second call relies on, as it reads what the first one
  // wrote.
  auto copy = [](int in_format, const std::string &in, int out_format, const std::string &out,
                 std::vector<std::string> *dump) {
    int error = 0, beams = 0, amps = 0, pixels = 0;
    void *ih = qz::sbtest::open_read(in_format, in, &error);
    void *oh = nullptr;
    EXPECT_EQ(qz_write_init(0, out.c_str(), out_format, &oh, &beams, &amps, &pixels, &error), QZ_SUCCESS);
    const auto r = qz::test::copy_records(ih, oh, dump);
    qz_close(0, &oh, &error);
    qz_close(0, &ih, &error);
    return r;
  };
  EXPECT_EQ(copy(QZF_SB2100RW, p41, QZF_SB2100B1, p42, &dump41).records_written, 3);
  EXPECT_EQ(copy(QZF_SB2100B1, p42, QZF_SB2100RW, back, &dump42).records_written, 3);
  // The two dumps come from reading the same data in format 41 and in format 42, so a difference
  // points to the first copy or to the reading of format 42.
  EXPECT_EQ(dump41, dump42);
  const auto first = read_records(QZF_SB2100RW, p41), again = read_records(QZF_SB2100RW, back);
  // Stops the test if the lists differ, before the ping at index 2 is taken from both.
  ASSERT_EQ(kinds(first), kinds(again));
  const qzsys_sb2100 &x = *first[2].store, &y = *again[2].store;
  EXPECT_EQ(y.nbeams, x.nbeams);
  for (int i = 0; i < x.nbeams; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(y.beams[i].tt, x.beams[i].tt);
    EXPECT_EQ(y.beams[i].angle, x.beams[i].angle);
    EXPECT_EQ(y.beams[i].amp, x.beams[i].amp);
    EXPECT_EQ(y.beams[i].quality, x.beams[i].quality);
    EXPECT_EQ(y.beams[i].src, x.beams[i].src);
  }
  EXPECT_EQ(y.heave, x.heave);
  EXPECT_EQ(y.ping_gain, x.ping_gain);
  EXPECT_FLOAT_EQ(first[0].store->svp[1].velocity, again[0].store->svp[1].velocity);
  EXPECT_FLOAT_EQ(first[0].store->ship_draft, again[0].store->ship_draft);
}

}  // namespace

}  // namespace test_sb2100_binary
