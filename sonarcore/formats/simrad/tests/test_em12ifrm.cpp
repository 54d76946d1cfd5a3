// Format 53: a bathymetry file with its sidescan and navigation companions,
// built byte by byte; missing, short and damaged companions; long names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"
#include "sonarcore/formats/simrad/qzr_em12ifrm.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_em12ifrm {

namespace {

// Builds the three files of a format 53 line byte by byte: 1032-byte bathymetry and comment
// records, sidescan records of varying length and navigation lines of fixed columns. The tests
// name just the bathymetry file; the reader looks for the companions itself and merges them, so
// next() yields fixes between the pings, and a ping carries its sidescan samples and an
// interpolated position. Other tests cover absent, cut and damaged companions, comment lengths and
// very long paths. The record encoder is called directly, since writing through the library's
// ordinary call fails for this format.
const double kBounds[4] = {-360, 360, -90, 90};
const int kBtime[7] = {1962, 1, 1, 0, 0, 0, 0};
const int kEtime[7] = {2062, 1, 1, 0, 0, 0, 0};

// High byte first. The masks let negative values through as two's complement, so -25 becomes FF
// E7.
void put16(std::vector<unsigned char> &b, std::size_t at, int v) {
  b[at] = static_cast<unsigned char>((v >> 8) & 0xFF);
  b[at + 1] = static_cast<unsigned char>(v & 0xFF);
}

// Ping record of side `side` ('C', 'B', 'T') at 12:00:<sec>.00, 3 March 1991.
std::vector<unsigned char> ping(char side, int number, int sec) {
  std::vector<unsigned char> b(1032, 0);
  char head[64];
  std::snprintf(head, sizeof head, "$12SO%c,03/03/91,12:00:%02d.000,VOIE%c,", side, sec, side);
  // The head has 35 characters as long as sec has two digits (7 + 9 + 13 + 6), so the terminating
  // zero from snprintf is not copied.
  std::memcpy(b.data(), head, 35);
  put16(b, 36, number);
  b[38] = 2;
  b[39] = 7;
  put16(b, 40, 3);
  put16(b, 42, 1800);
  put16(b, 44, -25);
  put16(b, 46, 40);
  put16(b, 48, -7);
  put16(b, 50, 14990);
  b[52] = 1;
  b[53] = ',';
  for (int i = 0; i < 81; ++i) {
    // Entries are 12 bytes apart, the twelfth byte staying zero. The last one ends at 54 + 12 * 81
    // = 1026, short of the closing comma at 1029.
    const std::size_t o = 54 + 12 * static_cast<std::size_t>(i);
    // Three kinds of depth: 0 for a null beam, a negative one for a flagged beam, and 2500 + i for
    // the rest.
    put16(b, o, i == 0 ? 0 : i == 1 ? -2500 : 2500 + i);
    put16(b, o + 2, (i - 40) * 20);
    put16(b, o + 4, 1);
    put16(b, o + 6, 3000 + i);
    // The negated index is kept as its low byte, so beam 3 holds 0xFD and reads back as -3.
    b[o + 8] = static_cast<unsigned char>(-i);
    b[o + 9] = static_cast<unsigned char>(i);
    b[o + 10] = 2;
  }
  b[1029] = ',';
  b[1030] = '\r';
  b[1031] = '\n';
  return b;
}

// The length is passed as text, apart from the comment itself, so that a test can make it shorter
// than the comment or no valid count.
std::vector<unsigned char> comment(const std::string &digits, const std::string &text) {
  std::vector<unsigned char> b(1032, 0);
  const std::string head = "$COMM:" + digits + ":" + text;
  std::memcpy(b.data(), head.data(), head.size());
  b[1029] = ',';
  b[1030] = '\r';
  b[1031] = '\n';
  return b;
}

// Sidescan record: beams 40 and 41 (numbers 41, 42) with 6 and 3 samples.
std::vector<unsigned char> ss(char side, int number, int first_beam = 41) {
  // The record comes to 65 bytes: a head of 42, two entries of 6, nine samples, CR and LF.
  std::vector<unsigned char> b(42, 0);
  std::memcpy(b.data(), "$12IM", 5);
  b[5] = static_cast<unsigned char>(side);
  put16(b, 36, number);
  b[38] = 1;
  b[41] = 2;
  // For each entry the beam number, the sample count and a third value of about half the count;
  // the count decides how many of the samples below belong to the beam.
  const int beams[2][3] = {{first_beam, 6, 3}, {42, 3, 1}};
  for (const auto &e : beams) {
    b.push_back(static_cast<unsigned char>(e[0]));
    b.push_back(5);
    b.push_back(0);
    b.push_back(static_cast<unsigned char>(e[1]));
    b.push_back(0);
    b.push_back(static_cast<unsigned char>(e[2]));
  }
  for (int k = 0; k < 6; ++k) b.push_back(static_cast<unsigned char>(-40 + k));
  // The second beam's samples follow the first beam's six directly, so they start at index 6 and
  // the last one, at index 8, is -22.
  for (int k = 0; k < 3; ++k) b.push_back(static_cast<unsigned char>(-20 - k));
  b.push_back('\r');
  b.push_back('\n');
  return b;
}

// Navigation fix line at 12:00:<sec>.00: latitude 45 deg <min> N, longitude 6 deg 15 W.
std::string fix(int sec, double lat_min) {
  // Each replace puts in as many characters as it takes out. A shorter or longer text would shift
  // the columns behind it, and the fields are found by column.
  std::string l(104, ' ');
  char buf[32];
  std::snprintf(buf, sizeof buf, "03/03/91 12:00:%02d.00", sec);
  l.replace(7, std::strlen(buf), buf);
  l.replace(29, 5, "NACOU");
  l[35] = 'N';
  l.replace(37, 2, "45");
  std::snprintf(buf, sizeof buf, "%8.4f", lat_min);
  l.replace(40, 8, buf);
  l[49] = 'W';
  l.replace(51, 3, "006");
  l.replace(55, 8, " 15.0000");
  l.replace(97, 6, " 90.50");
  return l + "\n";
}

void append(std::vector<unsigned char> &f, const std::vector<unsigned char> &r) { f.insert(f.end(), r.begin(), r.end()); }

void write_text(const std::string &path, const std::string &text) {
  qz::test::write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

struct Reader {
  void *ptr = nullptr;
  int error = 0;
  explicit Reader(const std::string &path) {
    double bt, et;
    int nb, na, ns;
    EXPECT_EQ(qz_read_init(0, path.c_str(), QZF_EM12IFRM, 1, 0, kBounds, kBtime, kEtime, 0.0, 1e9, &ptr, &bt, &et,
                           &nb, &na, &ns, &error),
              QZ_SUCCESS);
  }
  ~Reader() { qz_close(0, &ptr, &error); }
  qz_io_descriptor *d() { return static_cast<qz_io_descriptor *>(ptr); }
  qzsys_simrad &store() { return *static_cast<qzsys_simrad *>(d()->own_store); }
  // Same convention as kEof: the kind on success, otherwise -1000 minus the error code.
  int next() {
    int kind = 0;
    return qz_read_ping(0, ptr, d()->own_store, &kind, &error) == QZ_SUCCESS ? kind : -1000 - error;
  }
};

constexpr int kEof = -1000 - QZ_ERROR_READ_EOF;

// The pings at 5 and 15 seconds lie midway between fixes ten seconds apart, which makes the
// interpolated positions easy to state. The first comment declares 5 characters, so its text is
// cut to HELLO.
std::vector<unsigned char> bathymetry() {
  std::vector<unsigned char> f;
  append(f, comment("005", "HELLO, and more"));
  append(f, ping('C', 10, 5));
  append(f, ping('C', 11, 15));
  return f;
}

TEST(Em12ifrm, ReadsThreeFilesWithSidescanAndNavigation) {
  qz::test::TempDir dir;
  ASSERT_TRUE(qz::test::write_file(dir.path("L012.SO"), bathymetry()));
  std::vector<unsigned char> s;
  append(s, ss('C', 10));
  append(s, ss('C', 11));
  ASSERT_TRUE(qz::test::write_file(dir.path("L012.IM"), s));
  // The header line gives no record. The fixes move north by one minute every ten seconds at a
  // constant longitude.
  write_text(dir.path("L012.NA"), "header line\n" + fix(0, 30.0) + fix(10, 31.0) + fix(20, 32.0));
  Reader r(dir.path("L012.SO"));
  ASSERT_NE(r.d()->qzfp2, nullptr);
  ASSERT_NE(r.d()->qzfp3, nullptr);
  ASSERT_EQ(r.next(), QZ_DATA_COMMENT);
  EXPECT_STREQ(r.store().comment, "HELLO");
  ASSERT_EQ(r.next(), QZ_DATA_NAV);
  EXPECT_DOUBLE_EQ(r.store().latitude, 45.5);
  EXPECT_DOUBLE_EQ(r.store().longitude, -6.25);
  EXPECT_DOUBLE_EQ(r.store().line_heading, 90.5);
  // Two fixes come before the first ping: at 5 s it needs the fix at 10 s as well as the one at 0
  // s. The fix at 20 s likewise comes before the ping at 15 s.
  ASSERT_EQ(r.next(), QZ_DATA_NAV);
  ASSERT_EQ(r.next(), QZ_DATA_DATA);
  const qzsys_simrad &st = r.store();
  const qzsys_simrad_survey &p = *st.survey;
  EXPECT_EQ(st.sonar, QZSYS_SIMRAD_EM12S);
  EXPECT_EQ(st.ping_sec, 5);
  EXPECT_EQ(p.ping_number, 10);
  EXPECT_EQ(p.bath_res, 2);
  EXPECT_EQ(p.heading, 1800);
  EXPECT_EQ(p.roll, -25);
  EXPECT_EQ(p.xducer_pitch, 40);
  EXPECT_EQ(p.sound_vel, 14990);
  EXPECT_EQ(p.beamflag[0], QZ_FLAG_NULL);
  EXPECT_EQ(p.bath[1], 2500);
  EXPECT_EQ(p.beamflag[1], QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
  EXPECT_EQ(p.bath[80], 2580);
  EXPECT_EQ(p.amp[3], -3);
  EXPECT_NEAR(p.latitude, 45.5 + 0.5 / 60.0, 1e-9);  // halfway between the fixes
  EXPECT_NEAR(p.longitude, -6.25, 1e-9);
  EXPECT_EQ(p.ss_mode, 1);
  EXPECT_EQ(p.ssraw_count, 9);
  EXPECT_EQ(p.beam_samples[40], 6);
  EXPECT_EQ(p.beam_start_sample[41], 6);
  EXPECT_EQ(p.ssraw[8], -22);
  EXPECT_EQ(p.pixels_ss, 1024);
  ASSERT_EQ(r.next(), QZ_DATA_NAV);
  ASSERT_EQ(r.next(), QZ_DATA_DATA);
  EXPECT_EQ(r.store().survey->ping_number, 11);
  // The count is 9 again and not 18: samples of the previous ping are not carried over.
  EXPECT_EQ(r.store().survey->ssraw_count, 9);
  EXPECT_EQ(r.next(), kEof);
}

TEST(Em12ifrm, MissingShortAndDamagedCompanions) {
  struct Case {
    const char *name;
    bool with_ss;
    int cut;          // bytes cut from the end of the sidescan file
    int first_beam;   // beam number of the first descriptor of ping 10
    int ss10, ss11;   // samples each ping gets
  } cases[] = {
      {"no companions", false, 0, 41, 0, 0},
      {"sidescan cut short", true, 5, 41, 9, 0},
      {"beam number 82", true, 0, 82, 0, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, so that no case finds the sidescan file of another.
    qz::test::TempDir dir;
    ASSERT_TRUE(qz::test::write_file(dir.path("L7.SO"), bathymetry()));
    if (c.with_ss) {
      std::vector<unsigned char> s;
      append(s, ss('C', 10, c.first_beam));
      append(s, ss('C', 11));
      // The five bytes cut off are CR, LF and the last three samples, which leaves the record of
      // ping 11 incomplete, and that ping then gets no samples.
      s.resize(s.size() - static_cast<std::size_t>(c.cut));
      ASSERT_TRUE(qz::test::write_file(dir.path("L7.IM"), s));
    }
    Reader r(dir.path("L7.SO"));
    EXPECT_EQ(r.next(), QZ_DATA_COMMENT);
    // Without a navigation file the ping follows the comment directly.
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    EXPECT_EQ(r.store().survey->ssraw_count, c.ss10);
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    // A bad beam number costs ping 10 its samples, but the reader finds the next sidescan record,
    // so ping 11 still gets all nine.
    EXPECT_EQ(r.store().survey->ssraw_count, c.ss11);
    EXPECT_EQ(r.store().survey->bath[80], 2580);
    EXPECT_EQ(r.next(), kEof);
  }
}

TEST(Em12ifrm, CommentLengthsAndUnknownRecords) {
  qz::test::TempDir dir;
  std::vector<unsigned char> f;
  append(f, comment("012", "a long comment"));
  // Read after a longer comment, this one also shows that no rest of the earlier text stays behind
  // it.
  append(f, comment("003", "abc"));
  append(f, comment("-01", "xyz"));
  // The junk is exactly one record long, so the ping behind it is still read at its proper start.
  std::vector<unsigned char> junk(1032, 'j');
  append(f, junk);
  append(f, ping('T', 3, 1));
  ASSERT_TRUE(qz::test::write_file(dir.path("c.SO"), f));
  Reader r(dir.path("c.SO"));
  ASSERT_EQ(r.next(), QZ_DATA_COMMENT);
  EXPECT_STREQ(r.store().comment, "a long comme");
  ASSERT_EQ(r.next(), QZ_DATA_COMMENT);
  EXPECT_STREQ(r.store().comment, "abc");
  EXPECT_EQ(r.next(), -1000 - QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(r.next(), -1000 - QZ_ERROR_UNINTELLIGIBLE);
  ASSERT_EQ(r.next(), QZ_DATA_DATA);
  // Side T gives the two-sided sonar and swath 1, where side C gave EM12S.
  EXPECT_EQ(r.store().sonar, QZSYS_SIMRAD_EM12D);
  EXPECT_EQ(r.store().survey->swath_id, 1);
  EXPECT_EQ(r.next(), kEof);
}

TEST(Em12ifrm, LongNamesAndWriting) {
  qz::test::TempDir dir;
  // A folder path that leaves the bathymetry name just inside the path
  // capacity; its sidescan companion lies only in ../imag, whose name is longer.
  std::string base = dir.path();
  while (base.size() < 900) base += "/" + std::string(std::min<std::size_t>(200, 900 - base.size()), 'd');
  // The loop leaves base at 900 or 901 characters, with folder names of at most 200, because
  // common file systems limit a single name to 255.
  const std::string bath_dir = base + "/bath", imag_dir = base + "/imag";
  std::filesystem::create_directories(bath_dir);
  std::filesystem::create_directories(imag_dir);
  std::string name = bath_dir + "/";
  // The run of n takes up whatever the folder path leaves, so the full name has 1018 characters
  // however long the temporary folder's path is.
  name += std::string(1018 - name.size() - 3, 'n') + ".SO";  // the longest name a file may have
  ASSERT_LT(name.size(), static_cast<std::size_t>(QZ_PATH_MAXLINE));
  ASSERT_TRUE(qz::test::write_file(name, bathymetry()));
  std::vector<unsigned char> s = ss('C', 10);
  // The slice keeps the slash and the run of n and drops .SO, so the companion has the same stem.
  ASSERT_TRUE(qz::test::write_file(imag_dir + name.substr(bath_dir.size(), name.size() - bath_dir.size() - 3) + ".IM", s));
  {
    Reader r(name);
    // The companion exists but is not opened, and the ping is still read, without samples.
    EXPECT_EQ(r.d()->qzfp2, nullptr);
    EXPECT_EQ(r.next(), QZ_DATA_COMMENT);
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    EXPECT_EQ(r.store().survey->ssraw_count, 0);
  }

  // The format is read only: writing fails and writes nothing.
  const std::string out = dir.path("out.SO");
  void *w = nullptr;
  int nb, na, ns, error = 0;
  ASSERT_EQ(qz_write_init(0, out.c_str(), QZF_EM12IFRM, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  void *store = static_cast<qz_io_descriptor *>(w)->own_store;
  static_cast<qzsys_simrad *>(store)->kind = QZ_DATA_COMMENT;
  // Opening for writing succeeds; the refusal comes with the first record.
  EXPECT_EQ(qz_write_ping(0, w, store, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  qz_close(0, &w, &error);
  EXPECT_EQ(qz::test::read_file(out).size(), 0u);
}

// The record encoder gives back the bytes the reader took in: a comment, a
// pair of EM12D sides and a record of another kind, which stays all zero.
TEST(Em12ifrm, EncoderWritesBackWhatWasRead) {
  qz::test::TempDir dir;
  std::vector<unsigned char> in;
  append(in, comment("005", "HELLO"));
  append(in, ping('B', 7, 9));
  append(in, ping('T', 7, 9));
  ASSERT_TRUE(qz::test::write_file(dir.path("in.SO"), in));
  const std::string out = dir.path("out.SO");
  void *w = nullptr;
  int nb, na, ns, error = 0;
  ASSERT_EQ(qz_write_init(0, out.c_str(), QZF_EM12IFRM, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  {
    Reader r(dir.path("in.SO"));
    for (const int kind : {QZ_DATA_COMMENT, QZ_DATA_DATA, QZ_DATA_DATA}) {
      ASSERT_EQ(r.next(), kind);
      // The encoder is given the reader's work_area as the last read left it, so the reader has to
      // stay open while the records are written.
      EXPECT_EQ(qzr_em12ifrm_wr_data(0, w, r.d()->work_area, &error), QZ_SUCCESS);
      EXPECT_EQ(error, QZ_ERROR_NONE);
    }
    static_cast<qzsys_simrad *>(r.d()->work_area)->kind = QZ_DATA_NAV;
    EXPECT_EQ(qzr_em12ifrm_wr_data(0, w, r.d()->work_area, &error), QZ_SUCCESS);
  }
  qz_close(0, &w, &error);
  const std::vector<unsigned char> got = qz::test::read_file(out);
  // The extra 1032 bytes are the zero record made for the navigation kind.
  ASSERT_EQ(got.size(), in.size() + 1032);
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_EQ(got[i], in[i]) << "byte " << i;
  for (std::size_t i = in.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << "byte " << i;
}

}  // namespace

}  // namespace test_em12ifrm
