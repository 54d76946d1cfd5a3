// Format 41, the SeaBeam 2100 vendor text format: files written line by line
// from the column layout, read and written through the library.
#include <gtest/gtest.h>

#include <cstdio>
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

namespace test_sb2100_text {

namespace {

// Number of blocks the library's memory tracking counts as held. The copy test takes it before and
// after its work and expects no difference.
int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

using qz::sb2100test::read_records;
using qz::sb2100test::survey_store;
using qz::sb2100test::write_stores;

const std::string kCrLf = "\r\n";
const std::string kTime = "1998123040506789";  // 1998 day 123 04:05, 6789 ms
// Latitude N 32 deg 12.3456', longitude W 117 deg 30', speed 12.34.
const std::string kPosition = kTime + "N32123456" + "W117300000" + "+001234";

// DR header with `beams` beam lines to follow; frequency letters and range
// scale as given. Gains 30/05/00, pitch 1.5, roll -2.5, heading 45 degrees.
std::string dr_header(int beams, const std::string &freq = "LL", char range = 'S', const std::string &pos = kPosition) {
  // Counting columns from 0: position up to 41, beam count at 42, frequency pair at 47, range
  // letter at 57, first gain at 66, 95 characters in all. The write tests pick fields at these
  // columns, so a field width changed here has to be followed there.
  char count[8];
  std::snprintf(count, sizeof(count), "%04d", beams);
  return "SB2100DR" + kCrLf + pos + count + "T" + freq + "-00123" + "  " + range + "150000" + "VA" + "300500" +
         "+01500" + "-02500" + "045000" + "1" + "WB  " + kCrLf;
}

// W, tt 1234 ms, angle -30, angfor 1, depth 85000, xtrack -12345, ltrack 12,
// amp 40, s/n 12, echo 34, good.
const std::string kBeam = std::string("W") + "01234" + "-30000" + "+0100" + "85000" + "-12345" + "+00012" + "040" + "12" +
                          "034" + " " + kCrLf;
// As long as kBeam, 43 characters: the quality letter stands in the last column, after 42 blanks.
const std::string kNullBeam = std::string(42, ' ') + "0" + kCrLf;

// SS header announcing `length` bytes; range letter and pixel size as given.
std::string ss_header(int length, char range = 'S', const std::string &size = "1.50", const std::string &freq = "LL") {
  // A pixel takes four bytes, so the pixel column is length / 4, cut for a length such as 4001
  // (1000 pixels). size must have four characters and freq two to keep the header at 99. The range
  // letter is at column 55 here, not at 57 as in the DR header.
  char count[16], pixels[16];
  std::snprintf(count, sizeof(count), "%04d", length);
  std::snprintf(pixels, sizeof(pixels), "%04d", length / 4);
  return "SB2100SS" + kCrLf + kPosition + count + "T" + freq + "-00123" + range + " " + "D" + "L" + "150000" + "VA" +
         pixels + size + "300500" + "+01500" + "-02500" + "045000" + kCrLf;
}

// Pixels of amplitude 100 + j and along-track j - 1 units, big-endian.
std::string ss_block(int pixels) {
  // Pixel 0 becomes 00 64 FF FF: amplitude 100 and along-track -1. The masks keep one byte each,
  // also of a negative number.
  std::string b;
  for (int j = 0; j < pixels; j++) {
    const int amp = 100 + j, lt = j - 1;
    b += static_cast<char>((amp >> 8) & 0xff);
    b += static_cast<char>(amp & 0xff);
    b += static_cast<char>((lt >> 8) & 0xff);
    b += static_cast<char>(lt & 0xff);
  }
  return b;
}

// One whole survey record: the reader joins the DR block and the SS block after it into a single
// store. With pixels = 0 the block is empty but its closing CR LF stays.
std::string ping(int pixels = 3) {
  const std::string size = "1.50";
  return dr_header(2) + kBeam + kNullBeam + ss_header(4 * pixels, 'S', size) + ss_block(pixels) + kCrLf;
}

// The header has 37 characters: time 16, one roll bias 6, pitch bias 6, point count 2, draft 7.
// Each profile line has seven digits of depth and six of velocity, in hundredths, so 0100000148000
// is 1000 m at 1480 m/s.
const std::string kPrCurrent = "SB2100PR" + kCrLf + kTime + "+00150" + "-00025" + "02" + "0000550" + kCrLf +
                               "0000000150000" + kCrLf + "0100000148000" + kCrLf;
const std::string kComment = "SB2100TR" + kCrLf + "abc" + kCrLf;

// path is built from dir and therefore has to be declared after it.
struct File {
  qz::test::TempDir dir;
  std::string path = dir.path("data.mb41");
  explicit File(const std::string &text) { qz::test::write_file(path, text); }
};

// Folds a run of reads into one list to compare: the store's kind for a success, 100 + error for a
// failure. In the tables below 104 is the end of the file and 100 - 9 an unintelligible record.
std::vector<int> kinds(const std::vector<qz::sb2100test::Read> &rs) {
  std::vector<int> k;
  for (const auto &r : rs) k.push_back(r.status == QZ_SUCCESS ? r.store->kind : 100 + r.error);
  return k;
}

TEST(Sb2100Text, DecodesEveryRecordKind) {
  // Four blocks of text make three records, since DR and SS count as one; the fourth read meets
  // the end.
  File f(kPrCurrent + kComment + ping());
  const auto rs = read_records(QZF_SB2100RW, f.path);
  ASSERT_EQ(rs.size(), 4u);
  const qzsys_sb2100 &pr = *rs[0].store;
  EXPECT_EQ(pr.kind, QZ_DATA_VELOCITY_PROFILE);
  // The time ends in 06789 ms, which is split into 6 s and 789 ms.
  EXPECT_EQ(pr.sec, 6);
  EXPECT_EQ(pr.msec, 789);
  EXPECT_FLOAT_EQ(pr.roll_bias_port, 1.5f);
  // The current layout has one roll bias, which goes to both sides.
  EXPECT_FLOAT_EQ(pr.roll_bias_strbrd, 1.5f);
  EXPECT_FLOAT_EQ(pr.pitch_bias, -0.25f);
  EXPECT_FLOAT_EQ(pr.ship_draft, 5.5f);
  ASSERT_EQ(pr.num_svp, 2);
  EXPECT_FLOAT_EQ(pr.svp[1].depth, 1000.0f);
  EXPECT_FLOAT_EQ(pr.svp[1].velocity, 1480.0f);
  EXPECT_STREQ(rs[1].store->comment, "abc");

  const qzsys_sb2100 &s = *rs[2].store;
  EXPECT_EQ(s.kind, QZ_DATA_DATA);
  // N32123456 is 32 degrees and 12.3456 minutes; the W of the longitude makes it negative.
  EXPECT_NEAR(s.latitude, 32.0 + 12.3456 / 60.0, 1e-12);
  EXPECT_NEAR(s.longitude, -117.5, 1e-12);
  EXPECT_FLOAT_EQ(s.speed, 12.34f);
  EXPECT_FLOAT_EQ(s.heave, -0.123f);
  EXPECT_FLOAT_EQ(s.ssv, 1500.0f);
  EXPECT_EQ(s.ping_gain, 30);
  EXPECT_EQ(s.ping_pulse_width, 5);
  EXPECT_FLOAT_EQ(s.pitch, 1.5f);
  EXPECT_FLOAT_EQ(s.roll, -2.5f);
  EXPECT_FLOAT_EQ(s.heading, 45.0f);
  EXPECT_EQ(s.range_scale, 'S');
  EXPECT_EQ(s.svp_correction, 'T');
  EXPECT_EQ(std::string(s.algorithm_order, 4), "WB  ");
  ASSERT_EQ(s.nbeams, 2);
  EXPECT_EQ(s.beams[0].src, 'W');
  EXPECT_FLOAT_EQ(s.beams[0].tt, 1.234f);
  EXPECT_FLOAT_EQ(s.beams[0].angle, -30.0f);
  EXPECT_FLOAT_EQ(s.beams[0].angfor, 1.0f);
  // Range letter S means centimetres for depth and distances: 85000 is 850 m and -12345 is -123.45
  // m.
  EXPECT_FLOAT_EQ(s.beams[0].depth, 850.0f);
  EXPECT_FLOAT_EQ(s.beams[0].xtrack, -123.45f);
  EXPECT_FLOAT_EQ(s.beams[0].ltrack, 0.12f);
  EXPECT_EQ(s.beams[0].amp, 40);
  EXPECT_EQ(s.beams[0].sig2noise, 12);
  EXPECT_EQ(s.beams[0].echo, 34);
  EXPECT_EQ(s.beams[0].quality, ' ');
  // The null-beam line: blank source, zeros, quality '0'.
  EXPECT_EQ(s.beams[1].src, ' ');
  EXPECT_EQ(s.beams[1].quality, '0');
  EXPECT_EQ(s.beams[1].depth, 0.0f);
  EXPECT_EQ(s.beams[1].tt, 0.0f);
  ASSERT_EQ(s.npixels, 3);
  EXPECT_EQ(s.pixel_size, 1.5f);
  EXPECT_EQ(s.pixels[2].amplitude, 102.0f);
  EXPECT_FLOAT_EQ(s.pixels[0].alongtrack, -0.01f);
  EXPECT_EQ(rs[3].error, QZ_ERROR_READ_EOF);
}

TEST(Sb2100Text, LabelsAndOddLines) {
  struct Case {
    const char *what;
    std::string text;
    std::vector<int> kinds;  // store kind of each read, 100 + error of a failed one
  };
  // Ten characters, the eight of the label and CR LF, are cut off so that a case can put a
  // shortened label in front.
  const std::string pr_body = kPrCurrent.substr(10);
  const std::string tr_body = kComment.substr(10);
  const std::string dr = dr_header(2) + kBeam + kNullBeam;
  const std::string ss_body = ss_header(12).substr(10) + ss_block(3) + kCrLf;
  // A DR block makes a ping of its own when something other than an SS label follows, and that
  // label is kept for the next read: two DR blocks and a comment give 1, 1, 2. An SS block without
  // a DR is one unintelligible record, yet the comment behind it is still found. Text in place of
  // the closing CR LF costs the sidescan, not the ping.
  const Case cases[] = {
      {"PR without S", "B2100PR" + kCrLf + pr_body, {6, 104}},
      {"TR without SB", "2100TR" + kCrLf + tr_body, {2, 104}},
      {"DR without SB2", "100DR" + kCrLf + dr.substr(10) + ss_header(12) + ss_block(3) + kCrLf, {1, 104}},
      {"SS as its last four", dr + "00SS" + kCrLf + ss_body, {1, 104}},
      {"a non-label line and an empty line", "hello" + kCrLf + kCrLf + kComment, {100 - 9, 100 - 9, 2, 104}},
      {"DR followed by DR", dr + dr + kComment, {1, 1, 2, 104}},
      {"DR at the end of the file", dr, {1, 104}},
      {"SS without DR", ss_header(12) + ss_block(3) + kCrLf + kComment, {100 - 9, 2, 104}},
      {"unterminated block keeps the ping", dr + ss_header(12) + ss_block(3) + "xx" + kComment, {1, 2, 104}},
      {"a three-letter comment at the end without CR LF", "SB2100TR" + kCrLf + "abc", {2, 104}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    File f(c.text);
    const auto rs = read_records(QZF_SB2100RW, f.path);
    EXPECT_EQ(kinds(rs), c.kinds);
  }
  {
    SCOPED_TRACE("pixel counts after the labels");
    File f(dr + "00SS" + kCrLf + ss_body);
    const auto rs = read_records(QZF_SB2100RW, f.path);
    EXPECT_EQ(rs[0].store->npixels, 3);
    File g(dr + dr);
    const auto gs = read_records(QZF_SB2100RW, g.path);
    EXPECT_EQ(gs[0].store->npixels, 0);
    EXPECT_EQ(gs[1].store->nbeams, 2);
    File h(dr + ss_header(12) + ss_block(3) + "xx" + kComment);
    // The file has 100 for pixel 0, but an unterminated block is not taken over, so the store
    // shows 0.
    EXPECT_EQ(read_records(QZF_SB2100RW, h.path)[0].store->pixels[0].amplitude, 0.0f);
    File k("SB2100TR" + kCrLf + "abc");
    EXPECT_STREQ(read_records(QZF_SB2100RW, k.path)[0].store->comment, "abc");
  }
  {
    SCOPED_TRACE("a raw line is reported with kind 28");
    File f("hello" + kCrLf);
    int error = 0, kind = 0;
    // Opened by hand because the kind of the failed read is looked up in the descriptor, where
    // new_kind holds it.
    void *h = qz::sbtest::open_read(QZF_SB2100RW, f.path, &error);
    ASSERT_NE(h, nullptr);
    auto *d = static_cast<qz_io_descriptor *>(h);
    EXPECT_EQ(qz_read_ping(0, h, d->own_store, &kind, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    EXPECT_EQ(d->new_kind, QZ_DATA_RAW_LINE);
    qz_close(0, &h, &error);
  }
}

TEST(Sb2100Text, HeaderLayoutsAndHemispheres) {
  // The older layout has a starboard bias of its own and no draft: 16 + 6 + 6 + 6 + 2 = 36
  // characters, 38 with CR LF.
  const std::string old_pr = "SB2100PR" + kCrLf + kTime + "+00150" + "+00200" + "-00025" + "01" + kCrLf +
                             "0000000150000" + kCrLf;
  // Read in the older columns, the draft's last digits give one profile point.
  const std::string current37 = kTime + "+00150" + "-00025" + "01" + "0000015";
  struct Case {
    const char *what;
    std::string text;
    float strbrd, pitch, draft;
  };
  // The line's length, its ending included, picks the layout. In the lone LF case the older
  // columns cut the text differently: starboard takes -00025, pitch takes 01 and 0000 as 010000,
  // which is 100.00, and the point count takes the next 01.
  const Case cases[] = {
      {"38 characters: older layout", old_pr, 2.0f, -0.25f, 0.0f},
      {"39 characters: current layout", "SB2100PR" + kCrLf + current37 + kCrLf + "0000000150000" + kCrLf, 1.5f,
       -0.25f, 0.15f},
      // 37 characters and a lone LF: 38 in all, so the older columns apply.
      {"lone LF", "SB2100PR" + kCrLf + current37 + "\n" + "0000000150000" + kCrLf, -0.25f, 100.0f, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    File f(c.text);
    const auto rs = read_records(QZF_SB2100RW, f.path);
    ASSERT_EQ(rs[0].status, QZ_SUCCESS);
    EXPECT_FLOAT_EQ(rs[0].store->roll_bias_port, 1.5f);
    EXPECT_FLOAT_EQ(rs[0].store->roll_bias_strbrd, c.strbrd);
    EXPECT_FLOAT_EQ(rs[0].store->pitch_bias, c.pitch);
    EXPECT_FLOAT_EQ(rs[0].store->ship_draft, c.draft);
  }
  std::string south = kPosition;
  // Columns 16 and 25 hold the hemisphere letters; lower case must count like upper case.
  south[16] = 's';
  south[25] = 'w';
  File f(dr_header(0, "LL", 'S', south) + ss_header(0));
  const auto rs = read_records(QZF_SB2100RW, f.path);
  // The SS header's own letters (N, W) replace the DR's.
  EXPECT_LT(rs[0].store->longitude, 0.0);
  // With no SS header behind it the DR's own position stands: s negates the latitude and w the
  // longitude.
  File g(dr_header(0, "LL", 'S', south));
  const auto gs = read_records(QZF_SB2100RW, g.path);
  EXPECT_NEAR(gs[0].store->latitude, -(32.0 + 12.3456 / 60.0), 1e-12);
  EXPECT_NEAR(gs[0].store->longitude, -117.5, 1e-12);
}

TEST(Sb2100Text, SidescanBlockCases) {
  {
    SCOPED_TRACE("ss_data_length 4001 gives 1000 pixels, CR LF after 4001 bytes");
    // 4001 bytes are 1000 whole pixels and one byte over, the z. The reader has to take that byte
    // before it looks for CR LF, or the comment behind would be lost.
    File f(dr_header(0) + ss_header(4001) + ss_block(1000) + "z" + kCrLf + kComment);
    const auto rs = read_records(QZF_SB2100RW, f.path);
    EXPECT_EQ(kinds(rs), (std::vector<int>{1, 2, 104}));
    EXPECT_EQ(rs[0].store->npixels, 1000);
    EXPECT_EQ(rs[0].store->pixels[999].amplitude, 1099.0f);
  }
  {
    SCOPED_TRACE("a blank SS range letter keeps the DR's");
    File f(dr_header(1, "LL", 'I') + kBeam + ss_header(12, ' ') + ss_block(3) + kCrLf);
    const auto rs = read_records(QZF_SB2100RW, f.path);
    EXPECT_EQ(rs[0].store->range_scale, 'I');
    EXPECT_FLOAT_EQ(rs[0].store->beams[0].depth, 8500.0f);
    EXPECT_FLOAT_EQ(rs[0].store->pixels[2].alongtrack, 0.1f);
  }
  {
    SCOPED_TRACE("frequency H takes the 36 kHz columns of the SS header");
    File f(dr_header(0, "HH") + ss_header(0, 'S', "12.5", "HH"));
    const auto rs = read_records(QZF_SB2100RW, f.path);
    EXPECT_EQ(rs[0].store->frequency, 'H');
    EXPECT_EQ(rs[0].store->pixel_size, 12.5f);
    EXPECT_EQ(rs[0].store->ping_gain, 30);
  }
}

TEST(Sb2100Text, CountsBeyondTheWorkAreaAreConsumed) {
  // One point more than the 30 a store holds, with 31 lines to match the header's count.
  std::string svp31 = "SB2100PR" + kCrLf + kTime + "+00150" + "-00025" + "31" + "0000550" + kCrLf;
  for (int k = 0; k < 31; k++) svp31 += "0000000150000" + kCrLf;
  std::string dr152 = dr_header(152);
  for (int i = 0; i < 152; i++) dr152 += kBeam;
  struct Case {
    const char *what;
    std::string text;
    std::vector<int> kinds;
  };
  // Too many points or beams make the record unintelligible, but its lines are still consumed, so
  // the comment behind reads normally. 8004 bytes are 2001 pixels; after a DR the ping itself
  // survives them.
  const Case cases[] = {
      {"31 profile points", svp31 + kComment, {100 - 9, 2, 104}},
      {"152 beams", dr152 + kComment, {100 - 9, 2, 104}},
      {"8004 sidescan bytes after a DR", dr_header(0) + ss_header(8004) + ss_block(2001) + kCrLf + kComment,
       {1, 2, 104}},
      {"8004 sidescan bytes alone", ss_header(8004) + ss_block(2001) + kCrLf + kComment, {100 - 9, 2, 104}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    File f(c.text);
    const auto rs = read_records(QZF_SB2100RW, f.path);
    EXPECT_EQ(kinds(rs), c.kinds);
    // Failed reads are checked too, since a count past its array would lead a later user of the
    // store out of bounds.
    for (const auto &r : rs) {
      EXPECT_LE(r.store->nbeams, QZSYS_SB2100_BEAMS);
      EXPECT_LE(r.store->npixels, QZSYS_SB2100_PIXELS);
      EXPECT_LE(r.store->num_svp, QZSYS_SB2100_SVP);
    }
  }
}

TEST(Sb2100Text, SavedLabelBelongsToItsFile) {
  // The first file's read stops with the comment label read ahead.
  File a(dr_header(0) + kComment);
  // If the saved comment label outlived the first file, the first read of this one would start in
  // a comment and 6 would not come first.
  File b(kPrCurrent);
  int error = 0, kind = 0;
  void *h = qz::sbtest::open_read(QZF_SB2100RW, a.path, &error);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(qz_read_ping(0, h, static_cast<qz_io_descriptor *>(h)->own_store, &kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_DATA);
  qz_close(0, &h, &error);
  const auto rs = read_records(QZF_SB2100RW, b.path);
  EXPECT_EQ(kinds(rs), (std::vector<int>{6, 104}));
}

// ---------------------------------------------------------------- writing

std::string write_one(qzsys_sb2100 &s, int *status = nullptr, int *error = nullptr) {
  // Puts one store into a file of its own and returns the bytes, copied out before the directory
  // goes out of scope. A status or error of -1 means that no write was recorded.
  qz::test::TempDir dir;
  const std::string path = dir.path("out.mb41");
  const auto w = write_stores(QZF_SB2100RW, path, {&s});
  if (status != nullptr) *status = w.status.empty() ? -1 : w.status[0];
  if (error != nullptr) *error = w.error.empty() ? -1 : w.error[0];
  const auto bytes = qz::test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Line `n` (from 0) of a written record.
std::string line_of(const std::string &text, int n) {
  // The text must hold at least n CR LF pairs ahead of the wanted line. Pixel bytes may form such
  // a pair by chance, so this suits lines before a sidescan block.
  size_t start = 0;
  for (int i = 0; i < n; i++) start = text.find("\r\n", start) + 2;
  return text.substr(start, text.find("\r\n", start) - start);
}

TEST(Sb2100TextWrite, RangeScaleChoice) {
  struct Case {
    const char *what;
    float depth, xtrack;
    char letter;
    const char *depth_column;
  };
  // A column has five digits and one letter serves the whole ping, so the largest value decides:
  // 850 m is 85000 cm; 1500 m would be 150000 cm and becomes 15000 dm; 12000 m would be 120000 dm
  // and goes to metres, which leaves the 100 m depth as 00100.
  const Case cases[] = {
      {"850 m in centimetres", 850.0f, 10.0f, 'S', "85000"},
      {"1500 m in decimetres", 1500.0f, 10.0f, 'I', "15000"},
      {"a 12000 m distance in metres", 100.0f, 12000.0f, 'D', "00100"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    auto s = survey_store(1);
    s->beams[0].depth = c.depth;
    s->beams[0].xtrack = c.xtrack;
    // An empty beam takes no part in the choice (it is written as a null line).
    s->nbeams = 2;
    s->beams[1].depth = 0.0f;
    // If this beam counted, its 50000 m would force the letter D in each case.
    s->beams[1].xtrack = 50000.0f;
    s->beams[1].quality = '0';
    const std::string out = write_one(*s);
    const std::string header = line_of(out, 1);
    ASSERT_GE(header.size(), 95u);
    EXPECT_EQ(header[57], c.letter);
    EXPECT_EQ(line_of(out, 2).substr(17, 5), c.depth_column);
    EXPECT_EQ(s->range_scale, ' ');  // the store keeps its letter
  }
}

TEST(Sb2100TextWrite, HeaderColumns) {
  {
    SCOPED_TRACE("a ping without sidescan: SS with length 0, empty block, CR LF");
    auto s = survey_store(1, 0);
    const std::string out = write_one(*s);
    const size_t ss = out.find("SB2100SS\r\n");
    ASSERT_NE(ss, std::string::npos);
    const std::string header = line_of(out.substr(ss), 1);
    EXPECT_EQ(header.size(), 99u);
    EXPECT_EQ(header.substr(42, 4), "0000");
    // 10 bytes of label with CR LF, 99 of header and 2 for its line end; what remains must be the
    // block's closing CR LF alone.
    EXPECT_EQ(out.substr(ss + 10 + 99 + 2), "\r\n");
  }
  struct Freq {
    char letter;
    const char *pair;
    const char *gain_12, *gain_36;  // DR columns 66-67, SS columns 75-76 carry the chosen set
  };
  for (const Freq &f : {Freq{'H', "HH", "00", "30"}, Freq{'2', "20", "30", "00"}, Freq{'L', "LL", "30", "00"}}) {
    SCOPED_TRACE(f.letter);
    auto s = survey_store(1, 2);
    s->frequency = f.letter;
    const std::string out = write_one(*s);
    const std::string dr = line_of(out, 1);
    EXPECT_EQ(dr.substr(47, 2), f.pair);
    EXPECT_EQ(dr.substr(66, 2), "30");
    // Read back through a file; the lambda keeps the directory alive until read_records has
    // returned its stores.
    const auto rs = [&] {
      qz::test::TempDir dir;
      qz::test::write_file(dir.path("x"), out);
      return read_records(QZF_SB2100RW, dir.path("x"));
    }();
    EXPECT_EQ(rs[0].store->frequency, f.letter);
    EXPECT_EQ(rs[0].store->ping_gain, 30);
    EXPECT_EQ(rs[0].store->npixels, 2);
  }
  struct Lon {
    double lon;
    const char *column;
  };
  // Longitudes beyond 180 either way are wrapped first: 190 - 360 = -170 is W, -185 + 360 = 175 is
  // E.
  for (const Lon &l : {Lon{190.0, "W170000000"}, Lon{-185.0, "E175000000"}}) {
    SCOPED_TRACE(l.lon);
    auto s = survey_store();
    s->longitude = l.lon;
    EXPECT_EQ(line_of(write_one(*s), 1).substr(25, 10), l.column);
  }
  {
    SCOPED_TRACE("the fraction rounds up to 60 minutes");
    auto s = survey_store();
    // 0.99999999 degree is 59.9999994 minutes and rounds to 60.0000 in the four decimals. The
    // degrees stay 10 with no carry, and 10 + 60/60 reads back as 11.
    s->latitude = 10.99999999;
    const std::string out = write_one(*s);
    EXPECT_EQ(line_of(out, 1).substr(16, 9), "N10600000");
    qz::test::TempDir dir;
    qz::test::write_file(dir.path("x"), out);
    EXPECT_DOUBLE_EQ(read_records(QZF_SB2100RW, dir.path("x"))[0].store->latitude, 11.0);
  }
  struct Size {
    float size;
    const char *column;
  };
  // The column has four characters, so the decimals shrink as the size grows, and a size below 1
  // gives up its leading zero.
  for (const Size &z : {Size{12.5f, "12.5"}, Size{1.5f, "1.50"}, Size{0.5f, ".500"}}) {
    SCOPED_TRACE(z.column);
    auto s = survey_store(0, 1);
    s->pixel_size = z.size;
    const std::string out = write_one(*s);
    EXPECT_EQ(line_of(out.substr(out.find("SB2100SS")), 1).substr(71, 4), z.column);
  }
}

TEST(Sb2100TextWrite, RefusedRecords) {
  {
    SCOPED_TRACE("kind 12");
    auto s = survey_store();
    s->kind = 12;
    int status = 0, error = 0;
    // The empty file shows that the kind is refused before even a label is written.
    EXPECT_EQ(write_one(*s, &status, &error), "");
    EXPECT_EQ(status, QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);
  }
  struct Case {
    const char *what;
    void (*change)(qzsys_sb2100 &);
  };
  // Values that do not fit their columns refuse the record: -100 m of heave is -100000 mm, six
  // digits for a field of five. A letter set in the store is binding, so the writer may not move
  // 1500 m from S (150000 cm) to the coarser I. The lambdas capture nothing and so convert to a
  // plain function pointer.
  const Case cases[] = {
      {"heave beyond 99999 mm", [](qzsys_sb2100 &s) { s.heave = -100.0f; }},
      {"negative depth", [](qzsys_sb2100 &s) { s.beams[0].depth = -5.0f; }},
      {"depth beyond five digits under a fixed letter",
       [](qzsys_sb2100 &s) {
         s.range_scale = 'S';
         s.beams[0].depth = 1500.0f;
       }},
      {"distance beyond five digits under a fixed letter",
       [](qzsys_sb2100 &s) {
         s.range_scale = 'I';
         s.beams[0].xtrack = 12000.0f;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    qz::test::TempDir dir;
    const std::string path = dir.path("out.mb41");
    auto good = survey_store(1, 1);
    auto bad = survey_store(1, 1);
    c.change(*bad);
    // The bad record stands between two good ones, so a partial line left behind would spoil the
    // reading of the one after it.
    const auto w = write_stores(QZF_SB2100RW, path, {good.get(), bad.get(), good.get()});
    ASSERT_EQ(w.status.size(), 3u);
    EXPECT_EQ(w.status[1], QZ_FAILURE);
    EXPECT_EQ(w.error[1], QZ_ERROR_BAD_PARAMETER);
    // Nothing of the refused record reached the file: it reads as two pings.
    const auto rs = read_records(QZF_SB2100RW, path);
    EXPECT_EQ(kinds(rs), (std::vector<int>{1, 1, 104}));
  }
}

// A stream that accepts `room` bytes and fails every write after them.
struct FailingSink {
  size_t room;
};

// Takes a chunk whole or not at all, and room shrinks by what was taken, so the failure comes with
// the first chunk that does not fit.
ssize_t failing_write(void *cookie, const char *, size_t size) {
  auto *sink = static_cast<FailingSink *>(cookie);
  if (size > sink->room) return -1;
  sink->room -= size;
  return static_cast<ssize_t>(size);
}

TEST(Sb2100TextWrite, FailureInsideARecordIsReported) {
  for (size_t room : {size_t{0}, size_t{200}, size_t{400}}) {
    SCOPED_TRACE(room);
    qz::test::TempDir dir;
    int beams = 0, amps = 0, pixels = 0, error = 0;
    void *h = nullptr;
    ASSERT_EQ(qz_write_init(0, dir.path("out.mb41").c_str(), QZF_SB2100RW, &h, &beams, &amps, &pixels, &error),
              QZ_SUCCESS);
    auto *d = static_cast<qz_io_descriptor *>(h);
    // A first record settles the writer's stream: the failing one put in
    // after it keeps its own (no) buffering.
    auto first = survey_store(1, 1);
    ASSERT_EQ(qz_write_ping(0, h, first.get(), &error), QZ_SUCCESS);
    // The descriptor's stream is swapped for the failing one and put back before the close, so
    // that the library closes its own file and the test its own stream.
    FILE *real = d->qzfp;
    FailingSink sink{room};
    cookie_io_functions_t io{nullptr, failing_write, nullptr, nullptr};
    FILE *failing = fopencookie(&sink, "w", io);
    ASSERT_NE(failing, nullptr);
    // Without buffering, a write meets the limit inside the call under test instead of waiting for
    // a flush.
    setvbuf(failing, nullptr, _IONBF, 0);
    d->qzfp = failing;
    auto s = survey_store(5, 10);
    EXPECT_EQ(qz_write_ping(0, h, s.get(), &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
    d->qzfp = real;
    std::fclose(failing);
    qz_close(0, &h, &error);
  }
}

TEST(Sb2100TextWrite, FilesCopyToTheSameBytes) {
  const int blocks_before = tracked_blocks();
  File f(kPrCurrent + kComment + ping() + ping(0) + dr_header(1, "HH", 'I') + kBeam + ss_header(8, 'I', "12.5", "HH") +
         ss_block(2) + kCrLf + dr_header(1, "20", 'D') + kBeam + ss_header(0, 'D', ".500", "20") + kCrLf);
  const std::string out = f.dir.path("copy.mb41");
  std::vector<std::string> dump;
  const auto r = qz::test::copy_file(QZF_SB2100RW, f.path, out, &dump);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_written, 6);
  const auto a = qz::test::read_file(f.path), b = qz::test::read_file(out);
  EXPECT_EQ(std::string(a.begin(), a.end()), std::string(b.begin(), b.end()));
  EXPECT_EQ(tracked_blocks(), blocks_before);  // no tracked block left behind
}

}  // namespace

}  // namespace test_sb2100_text
