// HS-10 format 171 on lines written column by column: ping values and beam
// flags, comments, byte-identical copies, unintelligible and overlong lines,
// the writer's column limits and the store's slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/hs10/qzsys_hs10.h"
#include "sonarcore/formats/swathplus/tests/support/phasemb_test.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_hs10jams {

namespace {

using qz::test::phasemb::kBad;
using qz::test::phasemb::kEof;

// A number right-aligned in its columns.
void put(std::string &line, size_t at, int width, long v) {
  const std::string t = std::to_string(v);
  ASSERT_LE(t.size(), static_cast<size_t>(width));
  line.replace(at + width - t.size(), t.size(), t);
}

int depth_of(int p, int i) {
  if (i == 3) return 29999;        // no data
  if (i == 7) return -(150 + p);   // flagged by hand
  if (i == 9) return 0;            // leaves the caller's beam alone
  return 100 + 2 * i + p;
}
int across_of(int i) { return 4 * (i - 22); }
int amp_of(int p, int i) { return 10 * p + i; }

// Ping p of the test file: 2024-03-07 13:45:(12 + p).5, 35 deg 12.345 min S,
// 139 deg 45.678 min E, heading 123.4, centre depth 118.
std::string ping_line(int p) {
  std::string line(715, ' ');
  put(line, 0, 2, 24);
  put(line, 2, 2, 3);
  put(line, 4, 2, 7);
  put(line, 6, 2, 13);
  put(line, 8, 2, 45);
  put(line, 10, 3, 10 * (12 + p) + 5);
  line[13] = 'S';
  put(line, 14, 3, 35);
  put(line, 17, 5, 12345);
  line[22] = 'E';
  put(line, 23, 3, 139);
  put(line, 26, 5, 45678);
  put(line, 31, 4, 1234);
  put(line, 35, 5, 118);
  for (int i = 0; i < 45; i++) {
    put(line, 40 + 5 * i, 5, depth_of(p, i));
    put(line, 265 + 5 * i, 5, depth_of(p, i) == 29999 ? 99999 : across_of(i));
    put(line, 490 + 5 * i, 5, amp_of(p, i));
  }
  return line + "\r\n";
}

std::string three_pings_two_comments() {
  return "##HS-10 line 12\r\n" + ping_line(0) + ping_line(1) + "##operator: A. N. Other\r\n" + ping_line(2);
}

// 'x' and -1 show the beams the library leaves alone.
struct Arrays : qz::test::phasemb::Arrays {
  Arrays() : qz::test::phasemb::Arrays(45, 45, 'x', -1.0) {}
};

class Hs10 : public qz::test::phasemb::ReaderTest {
 protected:
  void open(const std::string &text) { open_path(write(text, "in.hs10"), QZF_HS10JAMS); }
  qzsys_hs10 &store() const { return *static_cast<qzsys_hs10 *>(ReaderTest::store()); }
  int next() { return qz::test::phasemb::code(read()); }
  void extract(Arrays &a) { ASSERT_EQ(qz::test::phasemb::extract(ptr, &store(), a), QZ_SUCCESS); }
};

TEST_F(Hs10, HandWrittenFileReadsPingsAndComments) {
  open(three_pings_two_comments());
  EXPECT_EQ(codes(), (std::vector<int>{QZ_DATA_COMMENT, 1, 1, QZ_DATA_COMMENT, 1, kEof}));
  open(three_pings_two_comments());
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  Arrays c;
  extract(c);
  EXPECT_STREQ(c.comment.data(), "HS-10 line 12");
  for (int p = 0; p < 2; p++) {
    SCOPED_TRACE("ping " + std::to_string(p));
    ASSERT_EQ(next(), QZ_DATA_DATA);
    Arrays a;
    extract(a);
    const int want[7] = {2024, 3, 7, 13, 45, 12 + p, 500000};
    for (int i = 0; i < 7; i++) EXPECT_EQ(a.time_i[i], want[i]) << i;
    double t = 0;
    qz_get_time(0, want, &t);
    EXPECT_DOUBLE_EQ(a.time_d, t);
    EXPECT_NEAR(a.lat, -(35.0 + 12.345 / 60.0), 1e-12);
    EXPECT_NEAR(a.lon, 139.0 + 45.678 / 60.0, 1e-12);
    EXPECT_NEAR(a.heading, 123.4, 1e-12);
    EXPECT_EQ(a.speed, 0.0);
    ASSERT_EQ(a.nbath, 45);
    ASSERT_EQ(a.namp, 45);
    EXPECT_EQ(static_cast<qz_io_descriptor *>(ptr)->beamwidth_xtrack, 3.0);
    for (int i = 0; i < 45; i++) {
      SCOPED_TRACE("beam " + std::to_string(i));
      EXPECT_EQ(store().depth[i], depth_of(p, i));
      EXPECT_EQ(a.amp[i], amp_of(p, i));
      const int z = depth_of(p, i);
      if (z == 29999) {
        EXPECT_EQ(a.flag[i], QZ_FLAG_NULL);
        EXPECT_EQ(a.bath[i], 0.0);
      } else if (z < 0) {
        EXPECT_EQ(a.flag[i], QZ_FLAG_FLAG | QZ_FLAG_MANUAL);
        EXPECT_EQ(a.bath[i], -z);
        EXPECT_EQ(a.across[i], across_of(i));
      } else if (z == 0) {
        EXPECT_EQ(a.flag[i], 'x');  // the caller's values stay
        EXPECT_EQ(a.bath[i], -1.0);
      } else {
        EXPECT_EQ(a.flag[i], QZ_FLAG_NONE);
        EXPECT_EQ(a.bath[i], z);
        EXPECT_EQ(a.across[i], across_of(i));
      }
    }
  }
  int kind = 0, error = 0;
  double td = -1, alt = 0;
  ASSERT_EQ(qz_extract_altitude(0, ptr, &store(), &kind, &td, &alt, &error), QZ_SUCCESS);
  EXPECT_EQ(alt, 118.0);
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  Arrays c2;
  extract(c2);
  EXPECT_STREQ(c2.comment.data(), "operator: A. N. Other");
}

// The file as another system's editor leaves it gives the records of the
// file written: line ends of LF, CR or a mix, a byte-order mark, no end on
// the last line.
TEST_F(Hs10, FilesFromOtherSystemsReadAlike) {
  const std::string own = three_pings_two_comments();
  for (const auto &v : qz::test::line_end_twins(own)) {
    SCOPED_TRACE(v.name);
    open(v.text);
    const char *comments[] = {"HS-10 line 12", "operator: A. N. Other"};
    int comment = 0, ping = 0;
    for (int code : {QZ_DATA_COMMENT, 1, 1, QZ_DATA_COMMENT, 1}) {
      ASSERT_EQ(next(), code);
      if (code == QZ_DATA_COMMENT) {
        // The text ends where its line's end begins, whichever end it is
        // (the two characters before it were once cut, CR LF or not).
        EXPECT_EQ(store().comment, std::string(comments[comment++]));
        continue;
      }
      EXPECT_EQ(store().tenth_second, 10 * (12 + ping) + 5);
      EXPECT_EQ(store().londeg, 139);
      for (int i = 0; i < 45; i++) EXPECT_EQ(store().depth[i], depth_of(ping, i)) << i;
      EXPECT_EQ(store().amplitude[44], amp_of(ping, 44));
      ping++;
    }
    EXPECT_EQ(next(), kEof);
  }
}

// Read with qz_get_all, a beam without a depth comes out null, whatever the
// caller's arrays held before.
TEST_F(Hs10, GetAllGivesABeamWithoutDepthAsNull) {
  open(three_pings_two_comments());
  Arrays a;
  int pings = 0;
  for (;;) {
    int error = 0;
    const int status = qz::test::phasemb::get_all(ptr, a, &error);
    if (status != QZ_SUCCESS && error > 0) break;
    if (a.kind != QZ_DATA_DATA) continue;
    SCOPED_TRACE("ping " + std::to_string(pings));
    pings++;
    EXPECT_EQ(a.flag[9], QZ_FLAG_NULL);
    EXPECT_EQ(a.bath[9], 0.0);
    EXPECT_EQ(a.across[9], 0.0);
    EXPECT_EQ(a.amp[9], amp_of(pings - 1, 9));
    EXPECT_EQ(a.flag[10], QZ_FLAG_NONE);
    // The caller's arrays are marked again: nothing of them may come back.
    std::fill(a.flag.begin(), a.flag.end(), 'x');
    std::fill(a.bath.begin(), a.bath.end(), -1.0);
    std::fill(a.across.begin(), a.across.end(), -1.0);
  }
  EXPECT_EQ(pings, 3);
}

TEST_F(Hs10, CopyIsByteIdentical) {
  const std::string in = write(three_pings_two_comments(), "copy.in"), out = dir.path("copy.out");
  const auto r = qz::test::copy_file(QZF_HS10JAMS, in, out);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_written, 5);
  EXPECT_EQ(qz::test::read_file(in), qz::test::read_file(out));
}

TEST_F(Hs10, ShortAndOverlongLines) {
  const std::string p = ping_line(0);
  struct Case {
    const char *name;
    std::string text;
    std::vector<int> want;
  } cases[] = {
      {"line of 700 characters", std::string(698, '1') + "\r\n" + p, {kBad, 1, kEof}},
      {"empty line", "\r\n" + p, {kBad, 1, kEof}},
      {"714 characters with its end", p.substr(0, 712) + "\r\n" + p, {kBad, 1, kEof}},
      {"715 characters with its end", p.substr(0, 713) + "\r\n" + p, {1, 1, kEof}},
      // More than 799 characters: one record, its rest not a line of its own.
      {"ping line with 400 more", p.substr(0, 715) + std::string(400, '7') + "\r\n" + p, {1, 1, kEof}},
      {"comment of 1000", "#" + std::string(1000, 'c') + "\r\n" + p, {QZ_DATA_COMMENT, 1, kEof}},
      {"last line without its end", p + "##end", {1, QZ_DATA_COMMENT, kEof}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open(c.text);
    EXPECT_EQ(codes(), c.want);
  }
  // An unintelligible line leaves the store as it was.
  open(p + std::string(698, '1') + "\r\n");
  ASSERT_EQ(next(), 1);
  const int depth0 = store().depth[0];
  EXPECT_EQ(next(), kBad);
  EXPECT_EQ(store().kind, QZ_DATA_DATA);
  EXPECT_EQ(store().depth[0], depth0);
  // A comment ending in a bare line feed keeps its last character (two
  // bytes were once cut as if for CR LF).
  open("##abcdef\n");
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  EXPECT_STREQ(store().comment, "abcdef");
  open("#" + std::string(1000, 'c') + "\r\n");
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  EXPECT_EQ(std::strlen(store().comment), 255u);
}

// A comment's text is its line without whatever line end it has; copied,
// a CR LF file comes out as it was, and any other the writer's CR LF lines
// with every character of each comment.
TEST_F(Hs10, CommentsLoseOnlyTheirLineEnd) {
  const std::string ping = ping_line(0).substr(0, 715);
  const struct {
    const char *name;
    std::string text;   // two comments around a ping, the last line as given
    const char *first;  // texts of the two comments
    const char *last;
  } cases[] = {
      {"CR LF", "##first\r\n" + ping + "\r\n##last one\r\n", "first", "last one"},
      {"CR LF, last line unended", "##first\r\n" + ping + "\r\n##last one", "first", "last one"},
      {"LF", "##first\n" + ping + "\n##last one\n", "first", "last one"},
      {"LF, last line unended", "##first\n" + ping + "\n##last one", "first", "last one"},
      {"CR", "##first\r" + ping + "\r##last one\r", "first", "last one"},
      {"one-character texts, LF", "##a\n" + ping + "\n##z", "a", "z"},
      {"empty texts", "##\n" + ping + "\n#\r\n", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = write(c.text, "comments.in"), out = dir.path("comments.out");
    open_path(in, QZF_HS10JAMS);
    ASSERT_EQ(next(), QZ_DATA_COMMENT);
    EXPECT_EQ(std::string(store().comment), c.first);
    ASSERT_EQ(next(), 1);
    ASSERT_EQ(next(), QZ_DATA_COMMENT);
    EXPECT_EQ(std::string(store().comment), c.last);
    EXPECT_EQ(next(), kEof);
    close();
    const auto r = qz::test::copy_file(QZF_HS10JAMS, in, out);
    EXPECT_EQ(r.records_written, 3);
    const auto bytes = qz::test::read_file(out);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "##" + std::string(c.first) + "\r\n" + ping + "\r\n##" + c.last + "\r\n");
  }
}

// The writer's line for values wider than their columns and a store that
// never held a record, checked column by column.
TEST_F(Hs10, WriterKeepsEveryValueInItsColumn) {
  void *w = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  const std::string path = dir.path("limits.hs10");
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_HS10JAMS, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  auto &s = *static_cast<qzsys_hs10 *>(static_cast<qz_io_descriptor *>(w)->own_store);
  ASSERT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);  // never held a record
  s.kind = QZ_DATA_DATA;
  s.NorS = 'N', s.EorW = 'W';
  s.heading = 12345;
  s.latmin = -123456;
  s.depth[0] = 123456;
  s.depth[1] = -123456;
  s.depth[44] = 42;
  s.amplitude[44] = 1000000;
  ASSERT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);
  s.kind = QZ_DATA_COMMENT;
  const std::string long_text(300, 'c');
  std::memcpy(s.comment, long_text.data(), sizeof(s.comment));  // no terminator in the field
  ASSERT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);

  const auto bytes = qz::test::read_file(path);
  const std::string text(bytes.begin(), bytes.end());
  ASSERT_EQ(text.size(), 717u + 717u + 2u + 255u + 2u);
  const std::string zero = text.substr(0, 717), line = text.substr(717, 717);
  EXPECT_EQ(zero.substr(0, 13), " 0 0 0 0 0  0");
  EXPECT_EQ(zero[13], '\0');
  EXPECT_EQ(zero.substr(710), "    0\r\n");
  EXPECT_EQ(line.substr(31, 4), "9999");
  EXPECT_EQ(line.substr(17, 5), "-9999");
  EXPECT_EQ(line.substr(40, 5), "99999");
  EXPECT_EQ(line.substr(45, 5), "-9999");
  EXPECT_EQ(line.substr(50, 5), "    0");
  EXPECT_EQ(line.substr(260, 5), "   42");
  EXPECT_EQ(line.substr(710, 7), "99999\r\n");
  EXPECT_EQ(text.substr(1434, 2), "##");
  EXPECT_EQ(text.substr(1436 + 255), "\r\n");
}

TEST_F(Hs10, StoreSlots) {
  open(three_pings_two_comments());
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  auto &s = store();
  int kind = 0, n = 0, error = 0;
  std::vector<double> tt(45), ang(45), fwd(45), nul(45), hv(45), al(45);
  double draft = -1, ssv = -1;
  EXPECT_EQ(qz_ttimes(0, ptr, &s, &kind, &n, tt.data(), ang.data(), fwd.data(), nul.data(), hv.data(), al.data(),
                      &draft, &ssv, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
  ASSERT_EQ(next(), QZ_DATA_DATA);
  ASSERT_EQ(qz_ttimes(0, ptr, &s, &kind, &n, tt.data(), ang.data(), fwd.data(), nul.data(), hv.data(), al.data(),
                      &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(n, 45);
  EXPECT_EQ(ang[0], 44.0);
  EXPECT_EQ(fwd[0], 180.0);
  EXPECT_EQ(ang[22], 0.0);
  EXPECT_EQ(ang[44], 44.0);
  EXPECT_EQ(fwd[44], 0.0);
  EXPECT_EQ(tt[10], 0.0);

  // Insert: longitude folded into -180..180, hemispheres, flags in the
  // depth's sign, more than 45 beams refused.
  struct Case {
    double lon, lat;
    int londeg, lonmin, latdeg, latmin;
    char ew, ns;
  } cases[] = {{190.0, -0.5, 170, 0, 0, 30000, 'W', 'S'}, {-45.25, 12.0, 45, 15000, 12, 0, 'W', 'N'}};
  std::vector<char> flag(46, QZ_FLAG_NONE);
  flag[1] = QZ_FLAG_NULL;
  flag[2] = QZ_FLAG_FLAG | QZ_FLAG_MANUAL;
  std::vector<double> bath(46, 50.7), amp(46, 3.9), across(46, -12.6);
  bath[3] = 0.4;
  flag[3] = QZ_FLAG_FLAG | QZ_FLAG_MANUAL;
  const int t[7] = {2061, 5, 6, 7, 8, 59, 999999};
  for (const Case &c : cases) {
    ASSERT_EQ(qz_insert(0, ptr, &s, QZ_DATA_DATA, t, 0, c.lon, c.lat, 0, 12.34, 45, 45, 0, flag.data(), bath.data(),
                        amp.data(), across.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &error),
              QZ_SUCCESS);
    EXPECT_EQ(s.londeg, c.londeg);
    EXPECT_EQ(s.lonmin, c.lonmin);
    EXPECT_EQ(s.latdeg, c.latdeg);
    EXPECT_EQ(s.latmin, c.latmin);
    EXPECT_EQ(s.EorW, c.ew);
    EXPECT_EQ(s.NorS, c.ns);
  }
  EXPECT_EQ(s.year, 61);
  EXPECT_EQ(s.tenth_second, 599);
  EXPECT_EQ(s.heading, 123);
  EXPECT_EQ(s.depth[0], 50);
  EXPECT_EQ(s.acrosstrack[0], -12);
  EXPECT_EQ(s.amplitude[0], 3);
  EXPECT_EQ(s.depth[1], 29999);
  EXPECT_EQ(s.acrosstrack[1], 99999);
  EXPECT_EQ(s.depth[2], -50);
  EXPECT_EQ(s.depth[3], 0);  // a flagged beam of 0.4 m loses its flag
  Arrays a;
  extract(a);
  EXPECT_EQ(a.time_i[0], 2061);
  EXPECT_EQ(qz_insert(0, ptr, &s, QZ_DATA_DATA, t, 0, 1.0, 1.0, 0, 0, 46, 46, 0, flag.data(), bath.data(),
                      amp.data(), across.data(), nullptr, nullptr, nullptr, nullptr, nullptr, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
  EXPECT_EQ(s.londeg, 45);  // untouched

  // Two-digit years: " 5" is 2005, 75 is 1975.
  std::string l = ping_line(0);
  l.replace(0, 2, " 5");
  open(l);
  ASSERT_EQ(next(), 1);
  extract(a);
  EXPECT_EQ(a.time_i[0], 2005);
  l.replace(0, 2, "75");
  open(l);
  ASSERT_EQ(next(), 1);
  extract(a);
  EXPECT_EQ(a.time_i[0], 1975);
}

}  // namespace

}  // namespace test_hs10jams
