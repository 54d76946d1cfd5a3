// Tab-separated MGD77 (format 174): the column-name line, the time zone
// turned to UTC, empty fields, quality codes and the writer's own form.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/singlebeam/tests/support/singlebeam_test.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_singlebeam_mgd77tab {

namespace {

using qz::test::singlebeam::File;

constexpr const char *kColumnNames =
    "SURVEY_ID\tTIMEZONE\tDATE\tTIME\tLAT\tLON\tPOS_TYPE\tNAV_QUALCO\tBAT_TTIME\tCORR_DEPTH\tBAT_CPCO\tBAT_TYPCO\t"
    "BAT_QUALCO\tMAG_TOT\tMAG_TOT2\tMAG_RES\tMAG_RESSEN\tMAG_DICORR\tMAG_SDEPTH\tMAG_QUALCO\tGRA_OBS\tEOTVOS\tFREEAIR\t"
    "GRA_QUALCO\tLINEID\tPOINTID\r\n";

// 26 fields joined by tabs, ended by CR LF.
std::string tab_line(const std::vector<std::string> &fields) {
  std::string s;
  for (size_t i = 0; i < fields.size(); i++) s += (i ? "\t" : "") + fields[i];
  return s + "\r\n";
}

const std::vector<std::string> kFull = {"CRUISE12", "5", "20200101", "2330.5", "-12.5",   "123.25", "1",     "2", "1.5",
                                        "1234.5",   "1", "1",        "1",      "51234.5", "0",      "-12.3", "1", "1.2",
                                        "10",       "3", "980123.4", "12.3",   "-1.2",    "4",      "7",     "42"};

using Got = qz::test::singlebeam::Read;
using qz::test::singlebeam::read_one;

TEST(Mgd77Tab, FullLineToUtcWithAndWithoutColumnNames) {
  qz::test::TempDir dir;
  for (bool names : {false, true}) {
    SCOPED_TRACE(names);
    const std::string path = dir.path("a.m77t");
    ASSERT_TRUE(qz::test::write_file(path, std::string(names ? kColumnNames : "") + tab_line(kFull)));
    File f(QZF_MGD77TAB, path, 'r');
    if (names) {
      const Got h = read_one(f);
      EXPECT_EQ(h.kind, QZ_DATA_HEADER);
      EXPECT_EQ(std::string(f.store().comment) + "\r\n", kColumnNames);
    }
    const Got g = read_one(f);
    ASSERT_EQ(g.status, QZ_SUCCESS);
    ASSERT_EQ(g.kind, QZ_DATA_DATA);
    const qzsys_singlebeam &s = f.store();
    const int t[7] = {2020, 1, 2, 4, 30, 30, 0};  // 23:30:30 plus 5 hours
    for (int i = 0; i < 7; i++) EXPECT_EQ(s.time_i[i], t[i]) << i;
    EXPECT_DOUBLE_EQ(s.time_d, 1577939430.0);
    EXPECT_EQ(s.timezone, 5);
    EXPECT_EQ(std::string(s.survey_id, 8), "CRUISE12");
    EXPECT_EQ(s.latitude, -12.5);
    EXPECT_EQ(s.longitude, 123.25);
    EXPECT_EQ(s.bath, 1234.5);
    EXPECT_EQ(s.flag, 0);
    EXPECT_NEAR(s.mag_tot, 51234.5, 1e-9);
    EXPECT_NEAR(s.mag_res, -12.3, 1e-5);
    EXPECT_EQ(s.mag_sdepth, 10);
    EXPECT_EQ(s.mag_qualco, 3);
    EXPECT_NEAR(s.gra_obs, 980123.4, 0.05);  // single precision
    EXPECT_EQ(s.gra_qualco, 4);
    EXPECT_EQ(s.seismic_line, 7);
    EXPECT_EQ(s.seismic_shot, 42);
    EXPECT_EQ(read_one(f).error, QZ_ERROR_READ_EOF);
  }
}

TEST(Mgd77Tab, DepthAndQualityGiveTheFlag) {
  struct Case {
    const char *depth, *quality;
    int flag;
  } cases[] = {{"", "1", QZ_FLAG_NULL}, {"1234.5", "1", 0}, {"1234.5", "4", 5}, {"x", "1", QZ_FLAG_NULL}};
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.depth) + "/" + c.quality);
    auto fields = kFull;
    fields[9] = c.depth;
    fields[12] = c.quality;
    const std::string path = dir.path("q.m77t");
    ASSERT_TRUE(qz::test::write_file(path, tab_line(fields)));
    File f(QZF_MGD77TAB, path, 'r');
    ASSERT_EQ(read_one(f).status, QZ_SUCCESS);
    EXPECT_EQ(f.store().flag, c.flag);
  }
}

TEST(Mgd77Tab, WriterFormCopiesExactlyAndDropsTheZone) {
  qz::test::TempDir dir;
  const std::string in = dir.path("in.m77t");
  ASSERT_TRUE(qz::test::write_file(
      in, std::string(kColumnNames) + "#note\r\n" + tab_line(kFull) + "AB\t\t20200101\t1230.5\t1.5\t2.5\r\n"));
  const std::string first = dir.path("first.m77t"), second = dir.path("second.m77t");
  auto r = qz::test::copy_file(QZF_MGD77TAB, in, first);
  EXPECT_EQ(r.records_written, 4);
  const auto bytes = qz::test::read_file(first);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.substr(0, std::strlen(kColumnNames)), kColumnNames);
  EXPECT_NE(text.find("#note\r\n"), std::string::npos);
  EXPECT_NE(
      text.find("CRUISE12\t\t20200102\t430.500000\t-12.500000\t123.250000\t1\t2\t1.500000\t1234.500000\t1\t1\t1\t"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("AB\t\t20200101\t1230.500000\t1.500000\t2.500000\r\n"), std::string::npos) << text;
  r = qz::test::copy_file(QZF_MGD77TAB, first, second);
  EXPECT_EQ(qz::test::read_file(second), bytes);
}

// Each value read is written to the writer's six decimals as read, not as
// the float nearest it (179.12345 as 179.123444, 980123.4 as
// 980123.375000), and a copy of the copy is the same file.
TEST(Mgd77Tab, WriterKeepsTheValuesReadToItsDecimals) {
  const struct {
    size_t field;
    const char *in, *out;
  } cases[] = {
      {4, "-4.62671", "-4.626710"},  {5, "179.12345", "179.123450"},    {8, "6.78901", "6.789010"},
      {9, "5123.45", "5123.450000"}, {13, "51234.56", "51234.560000"},  {15, "-12.34", "-12.340000"},
      {17, "1.23", "1.230000"},      {20, "980123.4", "980123.400000"}, {21, "12.34", "12.340000"},
      {22, "-1.23", "-1.230000"},
  };
  std::vector<std::string> fields = kFull;
  fields[1] = "";
  for (const auto &c : cases) fields[c.field] = c.in;
  qz::test::TempDir dir;
  const std::string in = dir.path("in.m77t"), first = dir.path("first.m77t"), second = dir.path("second.m77t");
  ASSERT_TRUE(qz::test::write_file(in, tab_line(fields)));
  ASSERT_EQ(qz::test::copy_file(QZF_MGD77TAB, in, first).records_written, 1);
  const auto bytes = qz::test::read_file(first);
  std::vector<std::string> out(1);
  for (const char c : std::string(bytes.begin(), bytes.end())) {
    if (c == '\t')
      out.emplace_back();
    else if (c != '\r' && c != '\n')
      out.back() += c;
  }
  ASSERT_EQ(out.size(), fields.size());
  for (const auto &c : cases) EXPECT_EQ(out[c.field], c.out) << c.in;
  qz::test::copy_file(QZF_MGD77TAB, first, second);
  EXPECT_EQ(qz::test::read_file(second), bytes);
}

// A record at midnight UTC (read so, or turned so by its zone) is written
// with its time of 0 and read back as a record, not a line without a time.
TEST(Mgd77Tab, MidnightIsWrittenAsATime) {
  qz::test::TempDir dir;
  const std::string in = dir.path("in.m77t"), out = dir.path("out.m77t");
  ASSERT_TRUE(qz::test::write_file(in, "AB\t\t20200101\t0000\t1.5\t2.5\r\nAB\t-12\t20200101\t1200\t1.5\t2.5\r\n"));
  EXPECT_EQ(qz::test::copy_file(QZF_MGD77TAB, in, out).records_written, 2);
  const auto bytes = qz::test::read_file(out);
  const std::string line = "AB\t\t20200101\t0.000000\t1.500000\t2.500000\r\n";
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), line + line);
  File f(QZF_MGD77TAB, out, 'r');
  for (int i = 0; i < 2; i++) {
    const Got g = read_one(f);
    EXPECT_EQ(g.kind, QZ_DATA_DATA) << i;
    EXPECT_EQ(f.store().time_d, 1577836800.0) << i;
  }
}

// Hours and decimal minutes to the microsecond, and written back as read.
TEST(Mgd77Tab, DecimalMinutesToTheMicrosecond) {
  struct Case {
    const char *time;
    int hour, minute, second, micro;
    const char *written;
  } cases[] = {
      {"1658.867", 16, 58, 52, 20000, "\t1658.867000\t"},
      {"2359.999", 23, 59, 59, 940000, "\t2359.999000\t"},
      {"0000.001", 0, 0, 0, 60000, "\t0.001000\t"},
      {"1230.5", 12, 30, 30, 0, "\t1230.500000\t"},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time);
    const std::string in = dir.path("t.m77t"), out = dir.path("copy.m77t");
    ASSERT_TRUE(qz::test::write_file(in, "AB\t\t20200101\t" + std::string(c.time) + "\t1.5\t2.5\r\n"));
    {
      File f(QZF_MGD77TAB, in, 'r');
      ASSERT_EQ(read_one(f).kind, QZ_DATA_DATA);
      const int *t = f.store().time_i;
      EXPECT_EQ(t[3], c.hour);
      EXPECT_EQ(t[4], c.minute);
      EXPECT_EQ(t[5], c.second);
      EXPECT_EQ(t[6], c.micro);
    }
    qz::test::copy_file(QZF_MGD77TAB, in, out);
    const auto bytes = qz::test::read_file(out);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(c.written), std::string::npos);
  }
}

// The first 4,000 lines of a real NCEI cruise file: 264 of its data lines have
// an empty TIME field. They come as comments holding the line, with no time,
// never as survey records at the local midnight of their date.
TEST(Mgd77Tab, LinesWithoutTimeOfARealFile) {
  const std::string path = qz::test::testdata("mgd77/ew0112_first4000.m77t");
  const auto bytes = qz::test::read_file(path);
  const std::string text(bytes.begin(), bytes.end());
  // Line 51 is the first without a time.
  size_t at = 0;
  for (int k = 1; k < 51; k++) at = text.find('\n', at) + 1;
  const std::string line51 = text.substr(at, text.find('\r', at) - at);
  ASSERT_EQ(line51.substr(0, 21), "EW0112\t-12\t20011006\t\t");

  int headers = 0, data = 0, untimed = 0, other = 0;
  std::string first_untimed;
  testing::internal::CaptureStderr();
  {
    File f(QZF_MGD77TAB, path, 'r');
    for (;;) {
      const Got g = read_one(f);
      if (g.status != QZ_SUCCESS) {
        EXPECT_EQ(g.error, QZ_ERROR_READ_EOF);
        break;
      }
      const qzsys_singlebeam &s = f.store();
      if (g.kind == QZ_DATA_HEADER) {
        headers++;
      } else if (g.kind == QZ_DATA_DATA) {
        if (data++ == 0) {
          const int t[7] = {2001, 10, 5, 17, 17, 0, 0};  // 20011006 05:17 in zone -12
          for (int i = 0; i < 7; i++) EXPECT_EQ(s.time_i[i], t[i]) << i;
        }
        EXPECT_GT(s.time_d, 1.0e9);
      } else if (g.kind == QZ_DATA_COMMENT) {
        if (untimed++ == 0) first_untimed = s.comment;
        EXPECT_EQ(s.time_d, 0.0);
      } else {
        other++;
      }
    }
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(data, 3735);
  EXPECT_EQ(untimed, 264);
  EXPECT_EQ(other, 0);
  EXPECT_EQ(first_untimed, line51);
  EXPECT_NE(err.find("QZF_MGD77TAB read 264 data records without a time as comments\n"), std::string::npos) << err;
}

// A TIME that is a number but too large for hours and minutes, or not
// finite, is a line without a time (a comment), as an empty TIME is; it was
// read as the midnight of its date. Up to that size an hour no day has
// still gives a record without a valid time.
TEST(Mgd77Tab, TimePastAnyClockIsNoTime) {
  const struct {
    const char *time;
    int kind;
  } cases[] = {
      {"2147483648", QZ_DATA_COMMENT}, {"99999999999999999999", QZ_DATA_COMMENT},
      {"1e300", QZ_DATA_COMMENT},      {"-1e7", QZ_DATA_COMMENT},
      {"nan", QZ_DATA_COMMENT},        {"inf", QZ_DATA_COMMENT},
      {"9999999", QZ_DATA_DATA},
  };
  qz::test::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.time);
    const std::string path = dir.path("t.m77t");
    // The line before teaches its shape to the reader.
    ASSERT_TRUE(qz::test::write_file(
        path, std::string("AB\t\t20200101\t1230.5\t1.5\t2.5\r\nAB\t\t20200101\t") + c.time + "\t1.5\t2.5\r\n"));
    testing::internal::CaptureStderr();
    File f(QZF_MGD77TAB, path, 'r');
    ASSERT_EQ(read_one(f).kind, QZ_DATA_DATA);
    const Got g = read_one(f);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(g.status, QZ_SUCCESS);
    EXPECT_EQ(g.kind, c.kind);
    EXPECT_EQ(f.store().time_d, 0.0);
  }
}

TEST(Mgd77Tab, InvalidDateKeepsTimeZero) {
  qz::test::TempDir dir;
  const std::string path = dir.path("bad.m77t");
  ASSERT_TRUE(qz::test::write_file(path, std::string("AB\t5\t0\t1230.5\t1.5\t2.5\r\nno tabs\r\n")));
  File f(QZF_MGD77TAB, path, 'r');
  Got g = read_one(f);
  ASSERT_EQ(g.status, QZ_SUCCESS);
  EXPECT_EQ(g.kind, QZ_DATA_DATA);
  EXPECT_EQ(f.store().time_d, 0.0) << "no zone added to a missing time";
  g = read_one(f);
  EXPECT_EQ(g.status, QZ_SUCCESS);
  EXPECT_EQ(g.kind, 0);
}

// A tab in the line end splits nothing; more tabs than fields make a
// column-name line of any text.
TEST(Mgd77Tab, TabsSplitFieldsBeforeTheLineEnd) {
  const std::string full = tab_line(kFull);
  const std::string body = full.substr(0, full.size() - 2);
  struct Case {
    const char *name;
    std::string line;
    int kind;
    int shot;
  } cases[] = {
      {"26 fields", full, QZ_DATA_DATA, 42},
      {"an empty 27th field", body + "\t\r\n", QZ_DATA_DATA, 42},
      {"a tab as the line end's first character", body + "\t\n", QZ_DATA_DATA, 42},
      {"a 27th and 28th field", body + "\t9\t9\r\n", QZ_DATA_HEADER, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    const std::string path = dir.path("t.m77t");
    ASSERT_TRUE(qz::test::write_file(path, c.line));
    File f(QZF_MGD77TAB, path, 'r');
    const Got g = read_one(f);
    ASSERT_EQ(g.status, QZ_SUCCESS);
    EXPECT_EQ(g.kind, c.kind);
    if (c.kind == QZ_DATA_DATA) {
      EXPECT_EQ(f.store().seismic_shot, c.shot);
      EXPECT_EQ(f.store().seismic_line, 7);
      EXPECT_EQ(std::string(f.store().survey_id, 8), "CRUISE12");
    } else {
      EXPECT_EQ(std::string(f.store().comment) + "\r\n", c.line);
    }
  }
}

// After a full line, a field that the next line leaves out, leaves empty or
// holds no number in reads as zero, never as the full line's value.
TEST(Mgd77Tab, FieldsMissingFromALineAreZeroAfterAFullOne) {
  std::vector<std::string> odd = kFull;
  odd[0] = "AB";
  odd[4] = "x";   // LAT
  odd[13] = "";   // MAG_TOT
  odd.resize(25);  // no POINTID
  struct Case {
    const char *name;
    std::string line;
    double lat, lon, mag_tot;
    int timezone, line_id;
  } cases[] = {
      {"five fields", "AB\t\t20200101\t1230.5\t1.5\r\n", 1.5, 0.0, 0.0, 0, 0},
      {"odd fields", tab_line(odd), 0.0, 123.25, 0.0, 5, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    const std::string path = dir.path("z.m77t");
    ASSERT_TRUE(qz::test::write_file(path, tab_line(kFull) + c.line));
    File f(QZF_MGD77TAB, path, 'r');
    ASSERT_EQ(read_one(f).kind, QZ_DATA_DATA);
    ASSERT_EQ(read_one(f).kind, QZ_DATA_DATA);
    const qzsys_singlebeam &s = f.store();
    EXPECT_EQ(std::string(s.survey_id, 8), std::string("AB\0\0\0\0\0\0", 8));
    EXPECT_EQ(s.latitude, c.lat);
    EXPECT_EQ(s.longitude, c.lon);
    EXPECT_EQ(s.mag_tot, c.mag_tot);
    EXPECT_EQ(s.timezone, c.timezone);
    EXPECT_EQ(s.seismic_line, c.line_id);
    EXPECT_EQ(s.seismic_shot, 0);
  }
}

TEST(Mgd77Tab, LongSurveyIdIsCut) {
  qz::test::TempDir dir;
  const std::string path = dir.path("id.m77t");
  ASSERT_TRUE(qz::test::write_file(path, std::string("ABCDEFGHIJKL\t\t20200101\t1230.5\t1.5\t2.5\r\n")));
  File f(QZF_MGD77TAB, path, 'r');
  ASSERT_EQ(read_one(f).status, QZ_SUCCESS);
  EXPECT_EQ(std::string(f.store().survey_id, 8), "ABCDEFGH");
  EXPECT_EQ(f.store().longitude, 2.5);
}

// Lines of one shape after the first are read from their known places: each
// must give its own identifier and what strtod and strtol give for its own
// digits; a line whose TIME holds no number is never a shape to reuse, so a
// line like it stays a comment.
TEST(Mgd77Tab, LinesOfOneShapeGiveTheirOwnValues) {
  const char *const texts[] = {
      "BENCH001\t\t20200101\t1.000000\t30.000099\t-120.000099\t1\t1\t2.500100\t1875.099976\t1\t1\t1\t45000.101562\t\t"
      "-119.900002\t1\t\t\t\t979500.125000\t12.300000\t-4.500000\t\t7\t1",
      "BENCH992\t\t20211231\t9.999999\t00.000000\t-000.000001\t9\t0\t9.999999\t0000.000001\t0\t9\t0\t00000.000000\t\t"
      "-000.000009\t9\t\t\t\t000000.000001\t99.999999\t-9.999999\t\t0\t9",
      "BENCH\t\t20200101\t1.5\t-1.5",
      "BENCH\t\t20200101\t \t-1.5",
      "BENCH\t\t20200101\t \t-2.5",
      "BENCH\t\t20200101\t2.5\t-2.5",
  };
  std::vector<std::vector<std::string>> lines;
  for (const char *t : texts) {
    std::vector<std::string> fields(1);
    for (const char *c = t; *c != '\0'; c++) {
      if (*c == '\t')
        fields.emplace_back();
      else
        fields.back() += *c;
    }
    lines.push_back(fields);
  }
  std::string text;
  for (const auto &l : lines) text += tab_line(l);
  qz::test::TempDir dir;
  const std::string path = dir.path("shape.m77t");
  ASSERT_TRUE(qz::test::write_file(path, text));
  File f(QZF_MGD77TAB, path, 'r');
  for (const auto &l : lines) {
    SCOPED_TRACE(l[0] + " " + l[3]);
    const Got g = read_one(f);
    ASSERT_EQ(g.status, QZ_SUCCESS);
    const qzsys_singlebeam &s = f.store();
    if (l[3] == " ") {
      EXPECT_EQ(g.kind, QZ_DATA_COMMENT);
      EXPECT_EQ(std::string(s.comment) + "\r\n", tab_line(l));
      continue;
    }
    ASSERT_EQ(g.kind, QZ_DATA_DATA);
    const auto real = [&](size_t i) { return i < l.size() ? std::strtod(l[i].c_str(), nullptr) : 0.0; };
    const auto integer = [&](size_t i) {
      return i < l.size() ? static_cast<int>(std::strtol(l[i].c_str(), nullptr, 10)) : 0;
    };
    EXPECT_EQ(std::string(s.survey_id, strnlen(s.survey_id, 8)), l[0]);
    EXPECT_EQ(s.time_i[2], integer(2) % 100);
    EXPECT_EQ(s.time_i[4], static_cast<int>(real(3)));
    EXPECT_EQ(s.latitude, real(4));
    EXPECT_EQ(s.longitude, real(5));
    EXPECT_EQ(s.pos_type, integer(6));
    EXPECT_EQ(s.nav_qualco, integer(7));
    EXPECT_EQ(s.tt, real(8));
    EXPECT_EQ(s.bath, real(9));
    EXPECT_EQ(s.bat_cpco, integer(10));
    EXPECT_EQ(s.mag_tot, real(13));
    EXPECT_EQ(s.mag_res, real(15));
    EXPECT_EQ(s.gra_obs, real(20));
    EXPECT_EQ(s.eotvos, real(21));
    EXPECT_EQ(s.freeair, real(22));
    EXPECT_EQ(s.seismic_line, integer(24));
    EXPECT_EQ(s.seismic_shot, integer(25));
  }
  EXPECT_EQ(read_one(f).error, QZ_ERROR_READ_EOF);
}

}  // namespace

}  // namespace test_singlebeam_mgd77tab
