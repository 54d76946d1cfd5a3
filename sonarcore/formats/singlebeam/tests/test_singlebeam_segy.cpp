// SEG-Y traces as single-beam records (format 160): the sample files, the
// header rules over hand-built traces, and copies through the writer.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/singlebeam/tests/support/singlebeam_test.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_singlebeam_segy {

namespace {

using qz::test::singlebeam::File;

// The header fields a test can set for one trace. Each defaults to zero, so a case names only the
// fields its rule needs and the rest reach the reader as unset. The int members are written as
// four bytes and the short ones as two, so a new member's type must match the width segy_file
// patches.
struct Trace {
  int shot = 0, cdp = 0, src_depth = 0, src_wbd = 0;
  short scalar = 0;
  int src_long = 0, src_lat = 0, grp_long = 0, grp_lat = 0;
  short units = 0;
  short year = 0, day = 0, hour = 0, min = 0, sec = 0, mils = 0;
  float wbt = 0.0f, heading = 0.0f;
};

// A big-endian SEG-Y file without samples: blank text header, a binary
// header with only the line number, then one 240-byte header per trace.
std::vector<unsigned char> segy_file(const std::vector<Trace> &traces, int line = 0) {
  // The builder is big-endian, so each number appended or patched below is swapped as needed and
  // callers pass plain host values.
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  // The lengths add up to 3200 + 4 + 4 + 392 = 3600 bytes, which puts the line number at byte 3204
  // and the first trace header at 3600.
  b.zeros(3200).zeros(4).i32(line).zeros(392);
  for (const Trace &t : traces) {
    // The offset is taken before the zeros are appended, so it points at the start of this trace's
    // header: 3600 for the first trace, 3840 for the second. The offsets added to it count from
    // zero, while the SEG-Y standard counts header bytes from one, so at + 8 is its byte 9.
    const size_t at = b.size();
    b.zeros(240);
    b.patch<int32_t>(at + 8, t.shot).patch<int32_t>(at + 20, t.cdp);
    b.patch<int32_t>(at + 48, t.src_depth).patch<int32_t>(at + 60, t.src_wbd);
    b.patch<int16_t>(at + 70, t.scalar);
    b.patch<int32_t>(at + 72, t.src_long).patch<int32_t>(at + 76, t.src_lat);
    b.patch<int32_t>(at + 80, t.grp_long).patch<int32_t>(at + 84, t.grp_lat).patch<int16_t>(at + 88, t.units);
    b.patch<int16_t>(at + 156, t.year).patch<int16_t>(at + 158, t.day).patch<int16_t>(at + 160, t.hour);
    b.patch<int16_t>(at + 162, t.min).patch<int16_t>(at + 164, t.sec).patch<int16_t>(at + 166, t.mils);
    // The heading takes bytes 236 to 239, the last four of the header. A field patched any further
    // on would run past this trace.
    b.patch<float>(at + 196, t.wbt).patch<float>(at + 236, t.heading);
  }
  return b.data();
}

// The outcome of reading a file to its end: how many reads succeeded, and the error of the one
// that did not.
struct Count {
  int records = 0, end_error = 0;
};

// The loop has no other way out than a failed read, and that read is not counted. The kind is
// checked with EXPECT because the ASSERT macros return without a value and cannot be used in a
// function that returns one.
Count count_traces(const std::string &path) {
  File f(QZF_SEGYSEGY, path, 'r');
  Count c;
  for (;;) {
    int kind = 0, error = 0;
    if (f.read(&kind, &error) != QZ_SUCCESS) {
      c.end_error = error;
      return c;
    }
    EXPECT_EQ(kind, QZ_DATA_DATA);
    c.records++;
  }
}

// Each row pairs a sample with its number of traces. A row with 0 expects the very first read to
// fail with the end-of-file error.
TEST(SegyTraces, SampleFilesReadToTheEnd) {
  struct Case {
    const char *file;
    int traces;
  } cases[] = {{"segy/small.sgy", 25},
               {"segy/small-lsb.sgy", 25},
               {"segy/f3.sgy", 414},
               {"segy/multiformats_Format1msb.sgy", 414},
               {"segy/multiformats_Format5msb.sgy", 414},
               {"segy/multiformats_Format5lsb.sgy", 414},
               {"segy/delay-scalar.sgy", 1},
               {"segy/text.sgy", 0},
               {"segy/multi-text.sgy", 1},
               {"segy/multiformats_Format6msb.sgy", 414},
               {"segy/multiformats_Format7msb.sgy", 414},
               {"segy/multiformats_Format11lsb.sgy", 414},
               {"segy/multiformats_Format16msb.sgy", 414}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = qz::test::testdata(c.file);
    QZ_REQUIRE_FILE(path);
    const Count n = count_traces(path);
    EXPECT_EQ(n.records, c.traces);
    // The count alone would not show why reading stopped. Asking for the end-of-file error tells a
    // complete read from one broken off by a bad trace.
    EXPECT_EQ(n.end_error, QZ_ERROR_READ_EOF);
  }
}

// First and last traces of two files as the independent dump gives them:
// coordinates in lengths (units 1, scalar -10), no time, no depths. Lengths
// are no geographic position: none is given, and that is said once.
TEST(SegyTraces, FirstAndLastTracesOfSamples) {
  // Rows must be in ascending order of index, because the file is only read forward and the loop
  // below never goes back.
  struct Expect {
    int index, shot, cdp;
  } traces[] = {{0, 111, 875}, {413, 133, 892}};
  for (const char *file : {"segy/multiformats_Format5lsb.sgy", "segy/f3.sgy"}) {
    SCOPED_TRACE(file);
    const std::string path = qz::test::testdata(file);
    QZ_REQUIRE_FILE(path);
    // Capturing starts before the file is opened, so the message is caught whether opening or one
    // of the reads prints it.
    testing::internal::CaptureStderr();
    File f(QZF_SEGYSEGY, path, 'r');
    int index = 0;
    for (const Expect &e : traces) {
      int kind = 0, error = 0;
      // The index carries over from row to row. The first row reads one record, the second reads
      // records 1 to 413, and the store then holds the trace to be checked.
      for (; index <= e.index; index++) {
        ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS) << index;
        ASSERT_EQ(error, QZ_ERROR_NONE) << index;
      }
      const qzsys_singlebeam &s = f.store();
      SCOPED_TRACE(e.index);
      EXPECT_EQ(s.seismic_shot, e.shot);
      EXPECT_EQ(s.seismic_cdp, e.cdp);
      EXPECT_EQ(s.longitude, 0.0);
      EXPECT_EQ(s.latitude, 0.0);
      EXPECT_EQ(s.time_d, 0.0);
      for (int k = 0; k < 7; k++) EXPECT_EQ(s.time_i[k], 0);
      EXPECT_EQ(s.bath, 0.0);
      EXPECT_EQ(s.sonardepth, 0.0);
      EXPECT_EQ(s.flag, 0);
      unsigned int ping = 0;
      // The ping number of a trace is its shot number, so the two rows expect 111 and 133.
      EXPECT_EQ(qzsys_singlebeam_pingnumber(0, f.d(), &ping, &error), QZ_SUCCESS);
      EXPECT_EQ(ping, static_cast<unsigned int>(e.shot));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string said = "gives trace coordinates as lengths (units 1): no geographic position";
    // The second search starts one character after the first hit and must find nothing. If there
    // is no first hit, npos + 1 wraps to 0 and the second search covers the whole text, so only
    // the first check fails.
    const size_t at = err.find(said);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << "said once: " << err;
  }
}

// Each case becomes a file of one trace, is read back and compared with the position and time
// expected. Fields a case leaves at zero double as checks that nothing is made up for them.
TEST(SegyTraces, HeaderRules) {
  struct Case {
    const char *name;
    Trace t;
    // The longitude range asked of the reader. With 1, -36000 arc-seconds (-10 degrees) becomes
    // 350; with 0, 190 becomes -170; with -1, 10 becomes -350.
    int lonflip;
    // Degrees expected. A negative scalar divides and a positive one multiplies: -720 / 100 / 3600
    // = -0.002, and 36 * 10 / 3600 = 0.1. The group coordinate replaces a source coordinate that
    // is zero, each on its own. In units 4 the scaled number is read as digits: 155203015 / 100 =
    // 1552030.15 is 155 degrees, 20 minutes, 30.15 seconds.
    double lon, lat;
    // The year and microsecond expected. A year of 0 or one beyond 3000 leaves the whole time at
    // zero, even when the day and hour are filled in.
    int year, micro;
  } cases[] = {
      {"scalar -100", {.scalar = -100, .src_long = -720, .src_lat = 360}, 0, -0.002, 0.001, 0, 0},
      {"scalar 10, group stands in", {.scalar = 10, .src_long = 36, .grp_lat = 360}, 0, 0.1, 1.0, 0, 0},
      {"scalar 0 is unscaled", {.scalar = 0, .src_long = 3600, .src_lat = -7200}, 0, 1.0, -2.0, 0, 0},
      {"lonflip 1", {.scalar = 1, .src_long = -36000}, 1, 350.0, 0.0, 0, 0},
      {"lonflip 0", {.scalar = 1, .src_long = 190 * 3600}, 0, -170.0, 0.0, 0, 0},
      {"lonflip -1", {.scalar = 1, .src_long = 10 * 3600}, -1, -350.0, 0.0, 0, 0},
      {"mils 250", {.year = 2020, .day = 32, .hour = 1, .min = 2, .sec = 3, .mils = 250}, 0, 0.0, 0.0, 2020, 250000},
      {"year 0", {.day = 32, .hour = 1}, 0, 0.0, 0.0, 0, 0},
      {"year beyond 3000", {.year = 3001, .day = 1}, 0, 0.0, 0.0, 0, 0},
      {"units 2, arc-seconds", {.scalar = -100, .src_long = -720, .src_lat = 360, .units = 2}, 0, -0.002, 0.001, 0, 0},
      {"units 3, degrees",
       {.scalar = -10000, .src_long = -1553125, .src_lat = 194200, .units = 3},
       0,
       -155.3125,
       19.42,
       0,
       0},
      {"units 4, degrees minutes seconds",
       {.scalar = -100, .src_long = -155203015, .src_lat = 19241550, .units = 4},
       0,
       -(155 + 20 / 60.0 + 30.15 / 3600.0),
       19 + 24 / 60.0 + 15.5 / 3600.0,
       0,
       0},
      {"units 1, lengths", {.scalar = -10, .src_long = 6201972, .src_lat = 60742329, .units = 1}, 0, 0.0, 0.0, 0, 0},
      {"units 7, unknown", {.scalar = 1, .src_long = 3600, .src_lat = 3600, .units = 7}, 0, 0.0, 0.0, 0, 0},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path("rule.sgy");
    // The same path is written anew for each case. The reader of the case before is gone by then,
    // since it lives only inside the loop body.
    ASSERT_TRUE(qz::test::write_file(path, segy_file({c.t}, 17)));
    testing::internal::CaptureStderr();
    File f(QZF_SEGYSEGY, path, 'r');
    // The range must be set between opening and reading, because the longitude is already in its
    // final range when the read returns.
    f.d()->lonflip = c.lonflip;
    int kind = 0, error = 0;
    ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
    const std::string err = testing::internal::GetCapturedStderr();
    // Both sides are truth values, so the message must appear for units 1 and 7 and must be absent
    // for all other cases, including those without coordinates.
    EXPECT_EQ(err.find("no geographic position") != std::string::npos, c.t.units == 1 || c.t.units == 7) << err;
    const qzsys_singlebeam &s = f.store();
    EXPECT_NEAR(s.longitude, c.lon, 1e-12);
    EXPECT_NEAR(s.latitude, c.lat, 1e-12);
    EXPECT_EQ(s.time_i[0], c.year);
    EXPECT_EQ(s.time_i[6], c.micro);
    if (c.year == 0) {
      EXPECT_EQ(s.time_d, 0.0);
    }
    if (c.year == 2020) {
      // Day 32 of the year is 1 February, and 250 milliseconds become 250000 microseconds.
      const int t[7] = {2020, 2, 1, 1, 2, 3, 250000};
      for (int k = 0; k < 7; k++) EXPECT_EQ(s.time_i[k], t[k]) << k;
    }
    // The line number comes from the binary header, where segy_file put the 17, and not from the
    // trace.
    EXPECT_EQ(s.seismic_line, 17);
  }
}

// Depths are stored in hundredths here: 150 gives a sensor depth of 1.5 and 900 a bath of 9.0. The
// altitude is not in the header but follows from the two, 9.0 - 1.5 = 7.5.
TEST(SegyTraces, DepthsAndTheBeam) {
  qz::test::TempDir dir;
  const std::string path = dir.path("depth.sgy");
  Trace t{.src_depth = 150, .src_wbd = 900};
  t.wbt = 0.012f;
  t.heading = 45.5f;
  ASSERT_TRUE(qz::test::write_file(path, segy_file({t})));
  File f(QZF_SEGYSEGY, path, 'r');
  int kind = 0, error = 0;
  ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
  const qzsys_singlebeam &s = f.store();
  EXPECT_DOUBLE_EQ(s.bath, 9.0);
  EXPECT_DOUBLE_EQ(s.sonardepth, 1.5);
  EXPECT_DOUBLE_EQ(s.rov_altitude, 7.5);
  // The value 0.012 has no exact binary form, so it is compared in the precision it was written
  // with. The heading of 45.5 is exact and can be compared as a double.
  EXPECT_FLOAT_EQ(static_cast<float>(s.tt), 0.012f);
  EXPECT_DOUBLE_EQ(s.heading, 45.5);
  EXPECT_EQ(s.flag, 0);
}

// A trace has no text: whatever a caller left in the store's comment, all
// of it is gone after the read, so a copy carries none of it.
TEST(SegyTraces, TraceLeavesNoTextInTheStore) {
  qz::test::TempDir dir;
  const std::string path = dir.path("text.sgy");
  ASSERT_TRUE(qz::test::write_file(path, segy_file({Trace{.shot = 1}, Trace{.shot = 2}})));
  File f(QZF_SEGYSEGY, path, 'r');
  // Two traces are read, so that clearing the comment on the first read alone would not pass.
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    // The whole array is filled, with no terminating zero left. A reader that cleared only the
    // first byte would leave the rest behind and fail below.
    std::memset(f.store().comment, 'x', sizeof f.store().comment);
    int kind = 0, error = 0;
    ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
    const char *comment = f.store().comment;
    // Both strings are built with an explicit length, so the comparison covers every byte of the
    // array and does not stop at the first zero.
    EXPECT_EQ(std::string(comment, sizeof f.store().comment), std::string(sizeof f.store().comment, '\0'));
    EXPECT_EQ(f.store().seismic_shot, k + 1);
  }
}

// Reads every record of a file through format 160.
std::vector<qzsys_singlebeam> read_records(const std::string &path) {
  std::vector<qzsys_singlebeam> out;
  File f(QZF_SEGYSEGY, path, 'r');
  // Both files of a comparison are read with the same longitude range, so no difference of 360
  // degrees can come from the setting.
  f.d()->lonflip = 1;
  for (;;) {
    int kind = 0, error = 0;
    // Any failure ends the list and its reason is dropped. Callers therefore have to check the
    // number of records themselves.
    if (f.read(&kind, &error) != QZ_SUCCESS) break;
    // The record is copied out because the next read fills the same store again.
    out.push_back(f.store());
  }
  return out;
}

TEST(SegyTraces, CopiesKeepNumbersDepthsAndPositions) {
  const std::string in = qz::test::testdata("segy/multiformats_Format1msb.sgy");
  QZ_REQUIRE_FILE(in);
  qz::test::TempDir dir;
  const std::string copy = dir.path("copy.sgy"), copy2 = dir.path("copy2.sgy");
  const auto r = qz::test::copy_file(QZF_SEGYSEGY, in, copy);
  EXPECT_EQ(r.records_written, 414);
  // The copy runs until the input ends, so the end-of-file error is the expected outcome here and
  // any other means it broke off.
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  const auto a = read_records(in), b = read_records(copy);
  // The sizes are asserted, not just expected, because the loop below indexes both lists by the
  // same counter.
  ASSERT_EQ(b.size(), 414u);
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(b[k].seismic_shot, a[k].seismic_shot);
    EXPECT_EQ(b[k].seismic_cdp, a[k].seismic_cdp);
    EXPECT_EQ(b[k].bath, a[k].bath);
    EXPECT_EQ(b[k].sonardepth, a[k].sonardepth);
    // Numbers and depths must match exactly, but positions are written in hundredths of an
    // arc-second, so they may move by up to that step, about 0.0000028 degrees.
    EXPECT_NEAR(b[k].longitude, a[k].longitude, 0.01 / 3600.0);
    EXPECT_NEAR(b[k].latitude, a[k].latitude, 0.01 / 3600.0);
  }
  qz::test::copy_file(QZF_SEGYSEGY, copy, copy2);
  // The first copy has already rounded everything to what the format holds, so copying it again
  // must change no byte.
  EXPECT_EQ(qz::test::read_file(copy2), qz::test::read_file(copy));
}

TEST(SegyTraces, WriterRoundsScalesAndSkipsComments) {
  qz::test::TempDir dir;
  const std::string path = dir.path("w.sgy");
  {
    // The writer lives in its own block, so it is gone before the file is read back below.
    File w(QZF_SEGYSEGY, path, 'w');
    qzsys_singlebeam &s = w.store();
    int error = 0;
    // A comment record is accepted with success but puts nothing into the file. The size check
    // below shows this: 3600 bytes of file headers and a single trace header of 240.
    s.kind = QZ_DATA_COMMENT;
    std::strcpy(s.comment, "not a trace");
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    s.kind = QZ_DATA_DATA;
    // The header holds only milliseconds and the rest is cut off, not rounded: 250999 microseconds
    // are written as 250 and read back as 250000.
    const int t[7] = {2021, 3, 4, 5, 6, 7, 250999};
    std::memcpy(s.time_i, t, sizeof t);
    s.longitude = 0.001;
    s.latitude = -45.123456789;
    s.sonardepth = 1.239999;
    s.bath = 123.456;
    s.seismic_shot = 7;
    s.seismic_cdp = 9;
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
  }
  const auto bytes = qz::test::read_file(path);
  ASSERT_EQ(bytes.size(), 3600u + 240u) << "one trace: the comment wrote nothing";
  // The trace header follows the 3600 bytes of file headers. The size asserted above keeps the
  // reads through this pointer inside the buffer.
  const unsigned char *h = bytes.data() + 3600;
  EXPECT_EQ(qz::get_be<int16_t>(h + 70), -100);
  EXPECT_EQ(qz::get_be<int16_t>(h + 88), 2);  // arc-seconds
  EXPECT_EQ(qz::get_be<int32_t>(h + 72), 360);
  // Degrees times 3600 times 100, rounded to the nearest integer: -45.123456789 gives
  // -16244444.44, so -16244444 is stored.
  EXPECT_EQ(qz::get_be<int32_t>(h + 76), -16244444);
  // Depths are rounded to hundredths, not cut: 1.239999 gives 124, where cutting would give 123,
  // and 123.456 gives 12346.
  EXPECT_EQ(qz::get_be<int32_t>(h + 48), 124);
  EXPECT_EQ(qz::get_be<int32_t>(h + 60), 12346);
  // The day of the year for 4 March 2021: 31 + 28 + 4 = 63.
  EXPECT_EQ(qz::get_be<int16_t>(h + 158), 63);
  EXPECT_EQ(qz::get_be<int16_t>(h + 166), 250);
  File f(QZF_SEGYSEGY, path, 'r');
  int kind = 0, error = 0;
  ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
  EXPECT_NEAR(f.store().longitude, 0.001, 1e-12);
  // The latitude read back is that of the stored integer, about -45.1234556, and not the value
  // first given to the writer.
  EXPECT_NEAR(f.store().latitude, -16244444 / 360000.0, 1e-12);
  EXPECT_EQ(f.store().time_i[6], 250000);
  EXPECT_EQ(f.store().time_i[2], 4);
}

}  // namespace

}  // namespace test_singlebeam_segy
