// MGD77 fixed records (formats 161 and 173): header sequences, comments,
// every column of a data record, copies, and values too wide for a column.
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/singlebeam/tests/support/singlebeam_test.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_singlebeam_mgd77 {

namespace {

using qz::test::singlebeam::File;

// Holds the columns of one MGD77 data record as text, from column 2 to column 120, with defaults
// that form a valid record. A test replaces the columns it cares about and leaves the rest. A
// replacement must keep the width of the default, because the columns are joined without
// separators and one of another width would shift those after it. The members are bare pointers,
// so text put into them must outlive the call to data_record.
struct DataFields {
  const char *id = "SURVEY01";
  const char *timezone = "-05";
  const char *date = "2020010203";  // year, month, day, hour
  // Thousandths of a minute: 30500 is 30.500 minutes, which reads as 30 minutes 30 seconds.
  const char *minutes = "30500";
  // Hundred-thousandths of a degree with the sign in the first column: -1234567 is -12.34567
  // degrees. The longitude has the same scale and one column more.
  const char *lat = "-1234567";
  const char *lon = "012345678";
  const char *pos_type = "1";
  // Ten-thousandths, so 012345 reads as 1.2345; the depth with the same digits is in tenths and
  // reads as 1234.5.
  const char *tt = "012345";
  const char *depth = "012345";
  const char *cpco = "01";
  const char *typco = "1";
  const char *mag_tot = "512345";
  // Tenths, as are the other magnetic and gravity values except the sensor depth, which is a whole
  // number. All nines in mag_tot2 read as the plain value 99999.9, while all nines in the depth
  // mark a missing sounding.
  const char *mag_tot2 = "999999";
  const char *mag_res = "-00123";
  const char *ressen = "1";
  const char *dicorr = "00012";
  const char *sdepth = "000010";
  const char *gra_obs = "9801234";
  const char *eotvos = "000123";
  const char *freeair = "-0012";
  const char *line = "00007";
  const char *shot = "000042";
  const char *navq = "1";
};

// A data record assembled column by column.
std::string data_record(const DataFields &f) {
  // The leading "5" marks a data record. It is made a std::string first because two character
  // pointers cannot be joined with +.
  std::string r = std::string("5") + f.id + f.timezone + f.date + f.minutes + f.lat + f.lon + f.pos_type + f.tt +
                  f.depth + f.cpco + f.typco + f.mag_tot + f.mag_tot2 + f.mag_res + f.ressen + f.dicorr + f.sdepth +
                  f.gra_obs + f.eotvos + f.freeair + f.line + f.shot + f.navq;
  // Catches a replaced column of the wrong width. It is an EXPECT because the ASSERT macros return
  // without a value and so cannot stand in a function that returns one.
  EXPECT_EQ(r.size(), 120u);
  return r;
}

// Fills text with blanks to the 120 characters of a record. The text must not be longer than that,
// since the count of blanks is unsigned and would wrap to a huge number.
std::string padded(const std::string &text) {
  return text + std::string(120 - text.size(), ' ');
}

// The store after reading a file of the one data record of `f`.
qzsys_singlebeam read_one_record(const DataFields &f) {
  // The directory, the file and its reader live only within this call, so the store is returned by
  // value and stays usable afterwards.
  qz::test::TempDir dir;
  const std::string path = dir.path("one.mgd77");
  EXPECT_TRUE(qz::test::write_file(path, data_record(f)));
  File file(QZF_MGD77DAT, path, 'r');
  // The error code is not looked at here: a failed read shows up in the status and in the kind,
  // which would still be 0.
  int kind = 0, error = 0;
  EXPECT_EQ(file.read(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_DATA);
  return file.store();
}

// Counts of the records read, by kind, with the error code of the read that ended the loop in
// end_error.
struct Tally {
  int header = 0, comment = 0, data = 0, other = 0, end_error = 0;
};

// Reads until the first read that does not succeed, whatever its cause, so a test that cares why
// reading stopped must check end_error. The nested choice below yields the counter itself, not its
// value, which is why ++ can be applied to it.
Tally read_all(int format, const std::string &path) {
  File f(format, path, 'r');
  Tally t;
  for (;;) {
    int kind = 0, error = 0;
    if (f.read(&kind, &error) != QZ_SUCCESS) {
      t.end_error = error;
      break;
    }
    (kind == QZ_DATA_HEADER    ? t.header
     : kind == QZ_DATA_COMMENT ? t.comment
     : kind == QZ_DATA_DATA    ? t.data
                               : t.other)++;
  }
  return t;
}

// One header sequence (two of its records start "5" and "#"), 2 comments, 20
// data records and one record of an unknown first character.
std::vector<std::string> survey_records() {
  std::vector<std::string> recs;
  recs.push_back(padded("4SURVEY01 header one"));
  // Fifteen records follow the "4" record, making a header of 16. The fifth and sixth begin like a
  // data record and a comment, so a reader that went by the first character alone would miscount.
  for (int k = 2; k <= 16; k++)
    recs.push_back(padded(k == 5   ? "5 looks like data"
                          : k == 6 ? "# looks like a comment"
                                   : "header " + std::to_string(k)));
  recs.push_back(padded("#first comment"));
  recs.push_back(padded("#second comment"));
  for (int k = 0; k < 20; k++) {
    DataFields f;
    // The string must be a named variable: the field holds a pointer into it, and data_record
    // reads through that pointer two lines on. The values run from 10000 to 10209, so the width
    // stays at five.
    const std::string minutes = std::to_string(10000 + 11 * k);  // 00011 steps keep every thousandth
    f.minutes = minutes.c_str();
    recs.push_back(data_record(f));
  }
  recs.push_back(padded("X unknown"));
  return recs;
}

// Reads the same 39 records packed without separators and then ended by LF and by CR LF, since the
// reader of format 161 must find the record bounds in all three.
TEST(Mgd77Fixed, RecordKindsAndHeaderSequence) {
  qz::test::TempDir dir;
  const auto recs = survey_records();
  struct Case {
    const char *name, *sep;
  } cases[] = {{"packed", ""}, {"lf", "\n"}, {"crlf", "\r\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (const std::string &r : recs) text += r + c.sep;
    const std::string path = dir.path(std::string(c.name) + ".mgd77");
    ASSERT_TRUE(qz::test::write_file(path, text));
    const Tally t = read_all(QZF_MGD77DAT, path);
    // Had the two misleading header records been taken by their first character, there would be 21
    // data records and 3 comments.
    EXPECT_EQ(t.header, 16);
    EXPECT_EQ(t.comment, 2);
    EXPECT_EQ(t.data, 20);
    EXPECT_EQ(t.other, 1);
    EXPECT_EQ(t.end_error, QZ_ERROR_READ_EOF);
  }
  // The same records as CR LF lines in format 173.
  std::string lines;
  for (const std::string &r : recs) lines += r + "\r\n";
  const std::string path = dir.path("lines.a77");
  // Format 173 is line based, so the packed layout is not tried with it.
  ASSERT_TRUE(qz::test::write_file(path, lines));
  const Tally t = read_all(QZF_MGD77TXT, path);
  EXPECT_EQ(t.header, 16);
  EXPECT_EQ(t.comment, 2);
  EXPECT_EQ(t.data, 20);
  EXPECT_EQ(t.other, 1);
}

// The layout files are exchanged in: a header of 24 lines of 80 characters
// (record type "4" first, the sequence number in columns 79-80) before the
// data lines of 120 characters, each line ended by LF or CR LF.
TEST(Mgd77Fixed, HeaderOfEightyCharacterLinesBeforeDataLines) {
  std::vector<std::string> header;
  // The 24 lines of 80 characters hold 1920 characters, as many as 16 records of 120, so the
  // length of the lines has to tell the two header layouts apart.
  for (int k = 1; k <= 24; k++) {
    // Header lines start with anything, data-like characters included.
    std::string text = k == 1   ? "4SURVEY01MGD77 header"
                       : k == 2 ? "5 SOURCE INSTITUTION"
                       : k == 3 ? "3 PLATFORM"
                       : k == 4 ? "#NOT A COMMENT"
                                : "HEADER LINE " + std::to_string(k);
    // Blanks up to column 78 leave room for the two digits of the sequence number, with a leading
    // zero below 10.
    text += std::string(78 - text.size(), ' ');
    text += (k < 10 ? "0" : "") + std::to_string(k);
    ASSERT_EQ(text.size(), 80u);
    header.push_back(text);
  }
  std::vector<std::string> data;
  for (int k = 0; k < 45; k++) {
    DataFields f;
    const std::string minutes = std::to_string(10000 + 11 * k);
    f.minutes = minutes.c_str();
    data.push_back(data_record(f));
  }
  qz::test::TempDir dir;
  for (const char *sep : {"\n", "\r\n"}) {
    SCOPED_TRACE(sep[0] == '\n' ? "lf" : "crlf");
    std::string text;
    for (const std::string &h : header) text += h + sep;
    for (const std::string &r : data) text += r + sep;
    const std::string path = dir.path("survey.mgd77");
    ASSERT_TRUE(qz::test::write_file(path, text));
    const Tally t = read_all(QZF_MGD77DAT, path);
    EXPECT_EQ(t.header, 24);
    EXPECT_EQ(t.comment, 0);
    EXPECT_EQ(t.data, 45);
    EXPECT_EQ(t.other, 0);
    EXPECT_EQ(t.end_error, QZ_ERROR_READ_EOF);

    // A second pass looks at the content, which the counts above cannot vouch for.
    File f(QZF_MGD77DAT, path, 'r');
    int kind = 0, error = 0;
    // After these reads the store holds the last header line, so the next read must deliver the
    // first data record.
    for (int k = 0; k < 24; k++) ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
    EXPECT_EQ(kind, QZ_DATA_HEADER);
    // The sequence number in columns 79 and 80 is part of the text kept.
    EXPECT_EQ(std::string(f.store().comment), header[23]) << "the line, without its line end";
    ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
    ASSERT_EQ(kind, QZ_DATA_DATA);
    // The length is given because the identifier can fill its eight characters, leaving no room
    // for a terminating zero.
    EXPECT_EQ(std::string(f.store().survey_id, 8), "SURVEY01");
    EXPECT_NEAR(f.store().latitude, -12.34567, 1e-9);
    // The first data record has minutes 10000, which is 10.000.
    EXPECT_EQ(f.store().time_i[4], 10);
  }
  // A copy keeps the header lines as lines and reads back the same; a copy
  // of the copy is identical.
  std::string text;
  for (const std::string &h : header) text += h + "\r\n";
  for (const std::string &r : data) text += r + "\r\n";
  const std::string in = dir.path("in.mgd77"), copy = dir.path("copy.mgd77"), again = dir.path("again.mgd77");
  ASSERT_TRUE(qz::test::write_file(in, text));
  // 24 header lines and 45 data records.
  EXPECT_EQ(qz::test::copy_file(QZF_MGD77DAT, in, copy).records_written, 69);
  const Tally t = read_all(QZF_MGD77DAT, copy);
  EXPECT_EQ(t.header, 24);
  EXPECT_EQ(t.data, 45);
  EXPECT_EQ(t.other, 0);
  // The first copy is compared by its record counts and only this second one byte by byte, so the
  // test does not demand that the first copy keeps the layout of its input exactly.
  qz::test::copy_file(QZF_MGD77DAT, copy, again);
  EXPECT_EQ(qz::test::read_file(again), qz::test::read_file(copy));
}

// Thousandths of a minute are whole microseconds: none is lost on the way.
TEST(Mgd77Fixed, MinutesToTheMicrosecond) {
  // One thousandth of a minute is 60000 microseconds. For 58867 the fraction 0.867 of a minute is
  // 52.02 seconds, hence second 52 and 20000 microseconds; a result cut off just below that would
  // show as 19999.
  struct Case {
    const char *minutes;
    int minute, second, micro;
  } cases[] = {{"58867", 58, 52, 20000}, {"00001", 0, 0, 60000}, {"59999", 59, 59, 940000}, {"30500", 30, 30, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.minutes);
    DataFields f;
    f.minutes = c.minutes;
    const qzsys_singlebeam s = read_one_record(f);
    EXPECT_EQ(s.time_i[4], c.minute);
    EXPECT_EQ(s.time_i[5], c.second);
    EXPECT_EQ(s.time_i[6], c.micro);
  }
}

// Reads the default record and checks its columns against values worked out by hand, so changing a
// default in DataFields means changing the expected value here too.
TEST(Mgd77Fixed, DataColumnsDecodeToTheirValues) {
  qz::test::TempDir dir;
  const std::string path = dir.path("one.mgd77");
  ASSERT_TRUE(qz::test::write_file(path, data_record(DataFields{})));
  File f(QZF_MGD77DAT, path, 'r');
  int kind = 0, error = 0;
  ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
  const qzsys_singlebeam &s = f.store();
  EXPECT_EQ(std::string(s.survey_id, 8), "SURVEY01");
  EXPECT_EQ(s.timezone, -5);
  const int t[7] = {2020, 1, 2, 3, 30, 30, 0};  // 30500: 30 min 30 s, zone not applied
  for (int i = 0; i < 7; i++) EXPECT_EQ(s.time_i[i], t[i]) << i;
  // Seconds since 1970 for 2020-01-02 03:30:30 taken as it stands: midnight is 1577923200, and 3 h
  // 30 min 30 s add 12630. The zone of -5 hours shifts nothing.
  EXPECT_DOUBLE_EQ(s.time_d, 1577935830.0);
  struct Value {
    const char *name;
    double got, want;
  } values[] = {
      {"latitude", s.latitude, -12.34567},
      {"longitude", s.longitude, 123.45678},
      {"tt", s.tt, 1.2345},
      {"bath", s.bath, 1234.5},
      {"mag_tot", s.mag_tot, 51234.5},
      {"mag_tot2", s.mag_tot2, 99999.9},
      {"mag_res", s.mag_res, -12.3},
      {"mag_dicorr", s.mag_dicorr, 1.2},
      {"mag_sdepth", s.mag_sdepth, 10},
      {"gra_obs", s.gra_obs, 980123.4},
      {"eotvos", s.eotvos, 12.3},
      {"freeair", s.freeair, -1.2},
  };
  for (const Value &v : values) EXPECT_NEAR(v.got, v.want, 1e-9) << v.name;
  // The record has a depth, so the sounding is not marked null.
  EXPECT_EQ(s.flag, 0);
  EXPECT_EQ(s.pos_type, 1);
  EXPECT_EQ(s.bat_cpco, 1);
  EXPECT_EQ(s.bat_typco, 1);
  EXPECT_EQ(s.mag_ressen, 1);
  EXPECT_EQ(s.seismic_line, 7);
  EXPECT_EQ(s.seismic_shot, 42);
  EXPECT_EQ(s.nav_qualco, 1);
}

// Zero-padded columns and the rarer forms (blanks, a sign, a stray
// character) must read alike: one odd column puts the whole record on the
// slower path, so an untouched column is checked along with the changed one.
TEST(Mgd77Fixed, ColumnsReadAlikeWhateverTheirPadding) {
  using Get = double (*)(const qzsys_singlebeam &);
  // These lambdas capture nothing and so convert to the plain function pointer Get. Integer
  // columns are cast to double so that one table can hold all the expected values.
  const Get lat = [](const qzsys_singlebeam &s) { return s.latitude; };
  const Get lon = [](const qzsys_singlebeam &s) { return s.longitude; };
  const Get bath = [](const qzsys_singlebeam &s) { return s.bath; };
  const Get freeair = [](const qzsys_singlebeam &s) { return s.freeair; };
  const Get shot = [](const qzsys_singlebeam &s) { return static_cast<double>(s.seismic_shot); };
  const Get timezone = [](const qzsys_singlebeam &s) { return static_cast<double>(s.timezone); };
  const Get sdepth = [](const qzsys_singlebeam &s) { return s.mag_sdepth; };
  // One changed column and the value it must give. The pointer to member picks the column. Leading
  // blanks are skipped, then the digits run until the first character that is not one: depth "12
  // 345" stops at 12 and gives 1.2, shot "00004A" gives 4, and "-   5" has no digit right after
  // its sign and gives 0.
  struct Case {
    const char *DataFields::*column;
    const char *text;
    Get get;
    double want;
  } cases[] = {
      {&DataFields::lat, "-1234567", lat, -12.34567},
      {&DataFields::lat, "+1234567", lat, 12.34567},
      {&DataFields::lat, " -123456", lat, -1.23456},
      {&DataFields::lat, "0012-345", lat, 0.00012},  // a sign inside ends the digits
      {&DataFields::lon, "123456789", lon, 1234.56789},
      {&DataFields::lon, "-12345678", lon, -123.45678},
      {&DataFields::lon, "   345678", lon, 3.45678},
      {&DataFields::depth, "  1234", bath, 123.4},
      {&DataFields::depth, "12 345", bath, 1.2},
      {&DataFields::freeair, "-0012", freeair, -1.2},
      {&DataFields::freeair, "-   5", freeair, 0.0},
      {&DataFields::shot, "00004A", shot, 4},
      {&DataFields::shot, "-00042", shot, -42},
      {&DataFields::timezone, "+05", timezone, 5},
      {&DataFields::timezone, " -5", timezone, -5},
      // The odd character in column 41, 57, 89 or 105: each the first of a
      // group of 16 columns, counted from column 9.
      {&DataFields::lon, "01234 678", lon, 0.01234},
      {&DataFields::depth, "12345 ", bath, 1234.5},
      {&DataFields::sdepth, "0000 7", sdepth, 0},
      {&DataFields::freeair, "1-234", freeair, 0.1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    DataFields f;
    // The member pointer is taken from the case first and then applied to f, so this sets the
    // chosen column of a fresh default record.
    f.*c.column = c.text;
    const qzsys_singlebeam s = read_one_record(f);
    EXPECT_NEAR(c.get(s), c.want, 1e-9);
    // No case changes this column, the gravity or the minutes, so a wrong value here means the odd
    // column disturbed its neighbours.
    EXPECT_NEAR(s.mag_res, -12.3, 1e-9) << "an untouched column";
    EXPECT_NEAR(s.gra_obs, 980123.4, 1e-9) << "an untouched column";
    EXPECT_EQ(s.time_i[4], 30);
  }
}

// All nines, zero and blanks each stand for a missing depth; 000001 is the smallest depth above
// zero and must stay a good sounding.
TEST(Mgd77Fixed, MissingDepthsAreNullSoundings) {
  struct Case {
    const char *depth;
    int flag;
  } cases[] = {{"999999", QZ_FLAG_NULL}, {"000000", QZ_FLAG_NULL}, {"      ", QZ_FLAG_NULL}, {"000001", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.depth);
    DataFields f;
    f.depth = c.depth;
    EXPECT_EQ(read_one_record(f).flag, c.flag);
  }
}

// Copies the survey in both formats, packed for 161 and as CR LF lines for 173, and expects the
// output to match the input to the byte, header and comments included.
TEST(Mgd77Fixed, CopiesAreByteIdentical) {
  qz::test::TempDir dir;
  const auto recs = survey_records();
  std::string packed, lines;
  for (const std::string &r : recs) {
    packed += r;
    lines += r + "\r\n";
  }
  struct Case {
    int format;
    const char *name;
    std::string text;
  } cases[] = {{QZF_MGD77DAT, "in.mgd77", packed}, {QZF_MGD77TXT, "in.a77", lines}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.path(c.name), out = dir.path(std::string("copy_") + c.name);
    // The unknown record is left out: no writer has a form for it.
    std::string text = c.text.substr(0, c.text.rfind('X'));
    ASSERT_TRUE(qz::test::write_file(in, text));
    const auto r = qz::test::copy_file(c.format, in, out);
    // 16 header records, 2 comments and 20 data records.
    EXPECT_EQ(r.records_written, 38);
    const auto got = qz::test::read_file(out);
    EXPECT_EQ(std::string(got.begin(), got.end()), text) << "00011 steps stay as written";
  }
}

TEST(Mgd77Fixed, TruncatedLastRecordEndsTheFile) {
  qz::test::TempDir dir;
  const std::string path = dir.path("cut.mgd77");
  const std::string rec = data_record(DataFields{});
  // The 70 characters left of the second record include its time, position and depth, yet it must
  // not be delivered: a record cut by the end of the file counts as the end.
  ASSERT_TRUE(qz::test::write_file(path, rec + rec.substr(0, 70)));
  const Tally t = read_all(QZF_MGD77DAT, path);
  EXPECT_EQ(t.data, 1);
  EXPECT_EQ(t.end_error, QZ_ERROR_READ_EOF);
}

// A line end inside a record ends it there (and the rest is a record of its
// own); in format 173 a NUL ends the line, and the rest of it is dropped.
TEST(Mgd77Fixed, LineEndOrNulInsideARecordCutsIt) {
  // Unlike a record cut by the end of the file, one cut by a line end or a NUL is still read as
  // data, with the columns beyond the cut as zero.
  const std::string rec = data_record(DataFields{});
  struct Case {
    int format;
    char cut;
    std::vector<int> kinds;
  } cases[] = {
      {QZF_MGD77DAT, '\n', {QZ_DATA_DATA, QZ_DATA_DATA, 0, QZ_DATA_DATA}},
      {QZF_MGD77DAT, '\r', {QZ_DATA_DATA, QZ_DATA_DATA, 0, QZ_DATA_DATA}},
      {QZF_MGD77TXT, '\n', {QZ_DATA_DATA, QZ_DATA_DATA, 0, QZ_DATA_DATA}},
      {QZF_MGD77TXT, '\0', {QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA}},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " cut by " + std::to_string(c.cut));
    std::string cut = rec;
    // Index 100 is the fourth of the six eotvos characters, so "000" is left before the cut. After
    // a line end the remaining 19 characters begin with "2", no known record type, which gives the
    // kind 0 in the table.
    cut[100] = c.cut;  // within eotvos, after gravity
    const std::string path = dir.path("cut.txt");
    // The whole record in front leaves nonzero values in the store, and the one behind shows that
    // the reader finds its place again.
    ASSERT_TRUE(qz::test::write_file(path, rec + "\r\n" + cut + "\r\n" + rec + "\r\n"));
    File f(c.format, path, 'r');
    for (size_t k = 0; k < c.kinds.size(); k++) {
      // Starts at -1 because 0 is one of the kinds expected here.
      int kind = -1, error = 0;
      ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS) << k;
      EXPECT_EQ(kind, c.kinds[k]) << k;
      if (kind != QZ_DATA_DATA) continue;
      EXPECT_NEAR(f.store().gra_obs, 980123.4, 1e-9) << k;
      // Record 1 is the cut one. Zero also proves that 12.3 from the record before was not left
      // standing.
      EXPECT_NEAR(f.store().eotvos, k == 1 ? 0.0 : 12.3, 1e-9) << k;
      EXPECT_NEAR(f.store().freeair, k == 1 ? 0.0 : -1.2, 1e-9) << k;
    }
    int kind = -1, error = 0;
    EXPECT_NE(f.read(&kind, &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

// Writes three times with one store, giving two records, and checks the text of single columns at
// offsets counted from 0, so offset 12 is column 13.
TEST(Mgd77Fixed, WriterRoundsCarriesAndKeepsColumnsApart) {
  qz::test::TempDir dir;
  const std::string path = dir.path("w.mgd77");
  {
    File w(QZF_MGD77DAT, path, 'w');
    qzsys_singlebeam &s = w.store();
    int error = 0;
    s.kind = QZ_DATA_DATA;
    std::memcpy(s.survey_id, "ABCDEFGH", 8);
    // 59 minutes 59.99999 seconds is 59.9999998 minutes, which rounds to 60.000. The carry runs
    // through hour, day, month and year, giving 2021010100 followed by minutes 00000.
    const int t[7] = {2020, 12, 31, 23, 59, 59, 999990};  // rounds to the next hour, and year
    std::memcpy(s.time_i, t, sizeof t);
    s.latitude = 12.34567;
    s.longitude = -123.45678;
    // The column has one character. A value that does not fit is replaced by nines, as spilling
    // over would move the columns after it.
    s.pos_type = 12;  // too wide
    s.flag = 0;
    s.tt = 1.0;
    // In tenths this is 1000000, seven digits for six columns, so it becomes 999999, which the
    // reader takes as a missing depth.
    s.bath = 100000.0;  // too wide
    s.mag_res = -12.3;
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    s.kind = 0;
    EXPECT_EQ(w.write(&error), QZ_SUCCESS) << "a record of another kind writes nothing";
    s.kind = QZ_DATA_DATA;
    // The other fields keep their values from the first record, so differences between the two
    // records come from the flag.
    s.flag = 5;
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
  }
  const auto bytes = qz::test::read_file(path);
  // Two records of 120 bytes with no line ends between them.
  ASSERT_EQ(bytes.size(), 240u);
  const std::string rec(bytes.begin(), bytes.begin() + 120);
  EXPECT_EQ(rec.substr(0, 9), "5ABCDEFGH");
  EXPECT_EQ(rec.substr(12, 15), "202101010000000");
  EXPECT_EQ(rec.substr(27, 8), "01234567");
  EXPECT_EQ(rec.substr(35, 9), "-12345678");
  EXPECT_EQ(rec.substr(44, 1), "9");
  EXPECT_EQ(rec.substr(45, 6), "010000");
  EXPECT_EQ(rec.substr(51, 6), "999999");
  EXPECT_EQ(rec.substr(72, 6), "-00123");
  const std::string flagged(bytes.begin() + 120, bytes.end());
  // These twelve characters are the travel time and the depth. The depth was too wide anyway, but
  // the travel time was written as 010000 before, so its nines show the effect of the flag.
  EXPECT_EQ(flagged.substr(45, 12), "999999999999");
}

// A survey identifier shorter than its eight columns is written padded with
// zero bytes; both formats read such a record back whole.
TEST(Mgd77Fixed, ShortSurveyIdentifierReadsBack) {
  qz::test::TempDir dir;
  for (const int format : {QZF_MGD77DAT, QZF_MGD77TXT}) {
    SCOPED_TRACE(format);
    const std::string path = dir.path("short_id." + std::to_string(format));
    {
      File w(format, path, 'w');
      qzsys_singlebeam &s = w.store();
      int error = 0;
      s.kind = QZ_DATA_DATA;
      // Copied by length, since a string copy would stop at the first zero byte and not set the
      // last character of the field.
      std::memcpy(s.survey_id, "EW0112\0\0", 8);
      const int t[7] = {2001, 10, 5, 17, 17, 0, 0};
      std::memcpy(s.time_i, t, sizeof t);
      s.latitude = -4.62671;
      s.longitude = 55.46403;
      s.flag = 0;
      s.bath = 1234.5;
      s.gra_obs = 980123.4;
      // The second record shows that the zero bytes in the first did not upset the finding of
      // record bounds.
      for (int k = 0; k < 2; k++) EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    }
    File f(format, path, 'r');
    for (int k = 0; k < 2; k++) {
      int kind = 0, error = 0;
      ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS) << k;
      ASSERT_EQ(kind, QZ_DATA_DATA) << k;
      const qzsys_singlebeam &s = f.store();
      // Both strings are built with a length of 8 so that the zero bytes take part in the
      // comparison.
      EXPECT_EQ(std::string(s.survey_id, 8), std::string("EW0112\0\0", 8)) << k;
      EXPECT_EQ(s.time_i[0], 2001) << k;
      EXPECT_EQ(s.time_i[4], 17) << k;
      EXPECT_NEAR(s.latitude, -4.62671, 1e-9) << k;
      EXPECT_NEAR(s.longitude, 55.46403, 1e-9) << k;
      EXPECT_NEAR(s.bath, 1234.5, 1e-9) << k;
      EXPECT_NEAR(s.gra_obs, 980123.4, 1e-9) << k;
    }
  }
}

// The "#" belongs to the file and not to the comment: the reader takes it off along with the line
// end, and the writer puts it back.
TEST(Mgd77Fixed, CommentsAndHeadersKeepTheirText) {
  qz::test::TempDir dir;
  const std::string path = dir.path("c.a77");
  ASSERT_TRUE(qz::test::write_file(path, std::string("#abc\r\n")));
  File f(QZF_MGD77TXT, path, 'r');
  int kind = 0, error = 0;
  ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(f.store().comment, "abc");

  const std::string out = dir.path("c.mgd77");
  {
    File w(QZF_MGD77DAT, out, 'w');
    w.store().kind = QZ_DATA_COMMENT;
    std::strcpy(w.store().comment, "abc");
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
  }
  const auto bytes = qz::test::read_file(out);
  // In format 161 a comment fills a whole record, so the four characters are followed by 116
  // blanks and no line end.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), padded("#abc"));
}

}  // namespace

}  // namespace test_singlebeam_mgd77
