// Format 201 writing: the header with its interpolated devices, the lines of
// each record kind, round trips through the reader, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hsx_fixture.hpp"
#include "sonarcore/formats/hysweep/qzsys_hysweep.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_hysweep_write {

namespace {

using qz::test::hsx::Order;
using qz::test::hsx::Record;
using qz::test::hsx::Survey;

// Returns the full path under the temporary directory, ready for the open calls. A failed write is
// recorded without stopping the test, so a later open may then fail as well.
std::string put(const qz::test::TempDir &dir, const std::string &name, const std::string &text) {
  const std::string path = dir.path(name);
  EXPECT_TRUE(qz::test::write_file(path, text));
  return path;
}

// Keeps the bytes as they are, carriage returns included, so tests can compare line endings and
// whole files exactly.
std::string text_of(const std::string &path) {
  const auto bytes = qz::test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The search resumes one character after the start of the last match, so overlapping matches count
// too. Callers put "\r\n" in front of a tag to match it only at the start of a line.
int count(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

// An input file open for reading and an output file open for writing.
struct Pair {
  void *in = nullptr, *out = nullptr;
  // A fatal gtest assertion cannot be used in a constructor, so a failed open is only recorded and
  // the handle may stay null.
  Pair(const std::string &in_path, const std::string &out_path) {
    // Bounds and times are set wide, the whole globe and 1970 to 2100, so that fixture records are
    // not filtered out by place or date.
    const double bounds[4] = {-360, 360, -90, 90};
    const int bt[7] = {1970, 1, 1, 0, 0, 0, 0}, et[7] = {2100, 1, 1, 0, 0, 0, 0};
    double t0 = 0, t1 = 0;
    int nb = 0, na = 0, ns = 0, error = 0;
    EXPECT_EQ(qz_read_init(0, in_path.c_str(), QZF_HYSWEEP1, 1, 0, bounds, bt, et, 0.0, 0.0, &in, &t0, &t1, &nb, &na,
                           &ns, &error),
              QZ_SUCCESS);
    EXPECT_EQ(qz_write_init(0, out_path.c_str(), QZF_HYSWEEP1, &out, &nb, &na, &ns, &error), QZ_SUCCESS);
  }
  // Tests hold a Pair in an inner block and read the output after it ends, because lines may sit
  // in the stream buffer until this close.
  ~Pair() { close(); }
  void close() {
    int error = 0;
    if (in) qz_close(0, &in, &error);
    if (out) qz_close(0, &out, &error);
  }
  // This is the reader's own store, and write() sends the same one to the output. A change made
  // through the reference after next() therefore reaches the written lines, and the next read
  // works on that store again. The input must have opened.
  qzsys_hysweep &store() { return *static_cast<qzsys_hysweep *>(static_cast<qz_io_descriptor *>(in)->own_store); }
  // Reads up to the next record of `kind`; false at the end.
  bool next(int kind) {
    // A failed read ends the search only if its error is above zero; any other failure is passed
    // over and reading goes on. Records of other kinds are read into the store and dropped.
    for (;;) {
      int k = 0, error = 0;
      if (qz_read_ping(0, in, &store(), &k, &error) != QZ_SUCCESS) {
        if (error > 0) return false;
        continue;
      }
      if (k == kind) return true;
    }
  }
  // No kind is passed: what gets written follows from the state the last read left in the store,
  // plus any change the test made.
  int write(int *error) { return qz_write_ping(0, out, &store(), error); }
};

// Leaves out headers and reads that did not succeed, so records from two files can be paired by
// index even though their headers differ.
std::vector<Record> survey_records(const std::vector<Record> &all) {
  std::vector<Record> out;
  for (const Record &r : all)
    if (r.status == QZ_SUCCESS && (r.kind == QZ_DATA_DATA || r.kind == QZ_DATA_COMMENT)) out.push_back(r);
  return out;
}

// The first copy cannot be compared with its input byte for byte, since writing adds devices. It
// already holds them when copied again, so from then on the text must be stable.
TEST(HsxWriteRoundTrip, ReadWriteReadGivesTheSameSurveyAndWritingAgainTheSameBytes) {
  qz::test::TempDir dir;
  Survey sv;
  const std::string in = put(dir, "in.hsx", "COM before the header\r\n" + sv.header() + sv.pings(Order::RmbFirst, 3));
  const std::string once = dir.path("once.hsx"), twice = dir.path("twice.hsx");
  const auto r1 = qz::test::copy_file(QZF_HYSWEEP1, in, once);
  // Copying goes on until a read fails, so end of file is the expected fatal error of a complete
  // copy.
  EXPECT_EQ(r1.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r1.write_error, 0);
  const auto r2 = qz::test::copy_file(QZF_HYSWEEP1, once, twice);
  EXPECT_EQ(r2.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(text_of(once), text_of(twice));
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // early comment still stands ahead of the header.
  EXPECT_EQ(text_of(once).rfind("COM before the header\r\nFTP NEW 2\r\n", 0), 0u);

  const auto a = survey_records(qz::test::hsx::read_all(in));
  const auto b = survey_records(qz::test::hsx::read_all(once));
  // One comment and three pings. The size checks are fatal because the loop indexes both lists.
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), a.size());
  for (size_t i = 0; i < a.size(); i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(b[i].kind, a[i].kind);
    EXPECT_EQ(b[i].comment, a[i].comment);
    // Tolerances are half of the last written digit: 0.0005 for three decimals of time, 0.005 for
    // values with two.
    EXPECT_NEAR(b[i].time_d, a[i].time_d, 0.0005);
    // Near northing 4000015, 0.005 m is about 4.5e-8 degrees of latitude and 5.6e-8 of longitude,
    // so 1e-7 leaves room for both.
    EXPECT_NEAR(b[i].lon, a[i].lon, 1e-7);  // 0.005 m of easting and northing
    EXPECT_NEAR(b[i].lat, a[i].lat, 1e-7);
    EXPECT_NEAR(b[i].heading, a[i].heading, 0.005);
    ASSERT_EQ(b[i].nbath, a[i].nbath);
    ASSERT_EQ(b[i].nss, a[i].nss);
    for (int j = 0; j < a[i].nbath; j++) {
      EXPECT_NEAR(b[i].bath[j], a[i].bath[j], 0.005) << j;
      EXPECT_NEAR(b[i].across[j], a[i].across[j], 0.005) << j;
      EXPECT_EQ(b[i].flag[j], a[i].flag[j]) << j;
      EXPECT_EQ(b[i].amp[j], a[i].amp[j]) << j;
    }
    for (int j = 0; j < a[i].nss; j++) {
      EXPECT_NEAR(b[i].ss[j], a[i].ss[j], 0.005) << j;
      EXPECT_NEAR(b[i].ssl[j], a[i].ssl[j], 0.005) << j;
      // the pixel size is written with three decimals
      EXPECT_NEAR(b[i].ssx[j], a[i].ssx[j], 512 * 0.0005 + 1e-9) << j;
    }
  }
}

// The second copy starts from a file that already has the added devices, so equal counts in both
// outputs show that they are reused and not added again.
TEST(HsxWriteDevices, OwnDevicesAreDisabledAndInterpolatedOnesAddedOnce) {
  qz::test::TempDir dir;
  Survey sv;
  const std::string in = put(dir, "in.hsx", sv.header() + sv.pings(Order::RssFirst, 2));
  const std::string once = dir.path("once.hsx"), twice = dir.path("twice.hsx");
  qz::test::copy_file(QZF_HYSWEEP1, in, once);
  qz::test::copy_file(QZF_HYSWEEP1, once, twice);
  for (const std::string &path : {once, twice}) {
    SCOPED_TRACE(path);
    const std::string t = text_of(path);
    EXPECT_EQ(count(t, "\"QZ-Suite interpolated"), 4);
    // The file's gyro (device 2, DV2 capability 0x20) is kept but disabled,
    // and so are its position, attitude and draft devices; the sonar stays.
    for (const char *line : {"DV2 0 9 0 1\r\n", "DV2 1 4 0 0\r\n", "DV2 2 20 0 0\r\n", "DV2 3 200 0 0\r\n",
                             "DV2 4 8000 0 0\r\n", "DEV 6 32 \"QZ-Suite interpolated heading\"\r\nDV2 6 20 0 1\r\n"})
      EXPECT_EQ(count(t, line), 1) << line;
    EXPECT_EQ(count(t, "PRI 1\r\n"), 1);
    // Two pings give two heading lines on device 6, even in the second copy, where the input
    // already held such lines: they are replaced, not doubled.
    EXPECT_EQ(count(t, "\r\nGYR 6 "), 2);
    EXPECT_EQ(count(t, "\r\nRMB "), 2);
  }
  // Every ping's own lines follow the heading line at its time.
  const std::string t = text_of(once);
  for (int k = 0; k < 2; k++) {
    const size_t gyr = t.find(qz::test::hsx::fmt("GYR 6 %.3f 45.00\r\n", Survey::ping_time(k)));
    const size_t rmb = t.find(qz::test::hsx::fmt("RMB 0 %.3f ", Survey::ping_time(k)));
    ASSERT_NE(gyr, std::string::npos) << k;
    EXPECT_LT(gyr, rmb);
  }
}

// The input is a header without pings. Its only device is number 0, so the added ones take 1 to 4.
TEST(HsxWriteLines, HeaderOfASmallStoreLineByLine) {
  qz::test::TempDir dir;
  const std::string in = put(dir, "in.hsx",
                             "FTP NEW 2\r\nHSX 9\r\nVER 13.0.0.0\r\nTND 12:34:56 06/15/2023\r\n"
                             "INF \"a\" \"b\" \"c\" \"d\" 0.10 0.20 1480.00\r\n"
                             "HSP 0.00 1000.00 0.00 0.00 75 75 3 1 100.00 0.00 0 29\r\n"
                             "DEV 0 32768 \"S\"\r\nDV2 0 1 0 1\r\nPRI 0\r\nMBI 0 1 0 1 5 0 -60.000 30.000\r\n"
                             "SSI 0 0 500 500\r\nPRJ UTM10N\r\nHVF 99 0.000 0.0 1000.0 0.0 0.0 -75.0 75.0\r\n"
                             "FIX 3 10.500 7\r\nEOH\r\n");
  const std::string out = dir.path("out.hsx");
  const auto r = qz::test::copy_file(QZF_HYSWEEP1, in, out);
  EXPECT_EQ(r.records_written, 1);
  // Seven zero offsets with a leading space, completing each "OF2 device kind" prefix.
  const std::string zero = " 0.00 0.00 0.00 0.00 0.00 0.00 0.00\r\n";
  EXPECT_EQ(text_of(out),
            "FTP NEW 2\r\nHSX 9\r\nVER 13.0.0.0\r\nTND 12:34:56 06/15/2023\r\n"
            "INF \"a\" \"b\" \"c\" \"d\" 0.10 0.20 1480.00\r\n"
            "HSP 0.00 1000.00 0.00 0.00 75 75 3 1 100.00 0.00 0 29\r\n"
            "DEV 0 32768 \"S\"\r\nDV2 0 1 0 1\r\nPRI 0\r\nMBI 0 1 0 1 5 0 -60.000 30.000\r\nSSI 0 0 500 500\r\n"
            "DEV 1 4 \"QZ-Suite interpolated position\"\r\nDV2 1 4 0 1\r\n"
            "OF2 1 0" +
                zero + "OF2 1 1" + zero + "OF2 1 2" + zero +
                "DEV 2 32 \"QZ-Suite interpolated heading\"\r\nDV2 2 20 0 1\r\nOF2 2 1" + zero + "OF2 2 2" + zero +
                "DEV 3 512 \"QZ-Suite interpolated attitude\"\r\nDV2 3 200 0 1\r\nOF2 3 1" + zero + "OF2 3 2" + zero +
                "DEV 4 16384 \"QZ-Suite interpolated sonar depth\"\r\nDV2 4 8000 0 1\r\n"
                "OF2 4 0" +
                zero + "OF2 4 1" + zero + "OF2 4 2" + zero +
                "PRJ UTM10N\r\nEOH\r\nHVF 99 0.000 0.0 1000.0 0.0 0.0 -75.0 75.0\r\nFIX 3 10.500 7\r\n");
}

TEST(HsxWriteLines, PingLinesFollowTheStore) {
  qz::test::TempDir dir;
  Survey sv;
  const std::string in = put(dir, "in.hsx", sv.header() + sv.pings(Order::RssFirst, 1));
  struct Case {
    const char *name;
    void (*change)(qzsys_hysweep &);
    // Whether an RSS line is expected; `pos` says the same for the POS line and defaults to true,
    // so only the case without a position sets it.
    bool rss;
    bool pos = true;
  };
  // The ping is number 471. Sidescan is written only if its own ping number matches and it has
  // samples, so 472 or two zero counts drop the line. A longitude and latitude of zero drop POS.
  const Case cases[] = {
      {"as read", [](qzsys_hysweep &) {}, true},
      {"no position", [](qzsys_hysweep &s) { s.RMB_interp_lon = s.RMB_interp_lat = 0.0; }, true, false},
      {"RSS of another ping", [](qzsys_hysweep &s) { s.RSS_ping_number = 472; }, false},
      {"RSS without samples", [](qzsys_hysweep &s) { s.RSS_port_num_samples = s.RSS_starboard_num_samples = 0; },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.path("out.hsx");
    {
      // Each case opens the files afresh, so a store changed by one case cannot affect the next.
      Pair p(in, out);
      ASSERT_TRUE(p.next(QZ_DATA_DATA));
      c.change(p.store());
      // The mask decides which beam arrays follow the RMB line. It is printed in hex as 2001, and
      // just two arrays come after it: five ranges, then five flags.
      p.store().RMB_beam_data_available = 0x2001;  // ranges and flags
      int error = 0;
      ASSERT_EQ(p.write(&error), QZ_SUCCESS);
    }
    const std::string t = text_of(out);
    EXPECT_EQ(count(t, "\r\nRSS "), c.rss ? 1 : 0);
    EXPECT_EQ(count(t, "\r\nPOS 5 100.500 500007.50 4000015.00\r\n"), c.pos ? 1 : 0);
    // The offset of 2 skips the line break before the tag. The rest of the file is then compared
    // whole, so nothing may follow the beam arrays.
    const size_t rmb = t.find("\r\nRMB ");
    ASSERT_NE(rmb, std::string::npos);
    EXPECT_EQ(t.substr(rmb + 2),
              "RMB 0 100.500 1 0 2001 5 1500.00 4710\r\n20.00 12.00 10.00 0.00 20.50\r\n0 0 0 129 0\r\n");
    // Interpolated lines at the ping time, on the added devices.
    EXPECT_EQ(count(t, "\r\nGYR 6 100.500 45.00\r\nHCP 7 100.500 0.30 2.00 1.00\r\nDFT 8 100.500 1.50\r\n"), 1);
    EXPECT_EQ(count(t, "\r\nSNR 0 100.500 471 7 3 1 2.5 -3\r\n"), 1);
  }
}

// Each refused ping must leave the file at its earlier length, which means the checks have to come
// before the first line is output.
TEST(HsxWriteRefusals, ValuesTheLinesCannotHoldWriteNothing) {
  qz::test::TempDir dir;
  Survey sv;
  const std::string in = put(dir, "in.hsx", sv.header() + sv.pings(Order::RssFirst, 1));
  struct Case {
    const char *name;
    void (*change)(qzsys_hysweep &);
    int error;
  };
  const Case cases[] = {
      {"device 12", [](qzsys_hysweep &s) { s.RMB_device_number = 12; }, QZ_ERROR_WRITE_FAIL},
      {"13 SNR settings", [](qzsys_hysweep &s) { s.SNR_num_settings = 13; }, QZ_ERROR_WRITE_FAIL},
      {"projection that cannot be made",
       [](qzsys_hysweep &s) { std::snprintf(s.PRJ_proj4_command, 32, "NOT-A-PROJECTION"); }, QZ_ERROR_BAD_PROJECTION},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.path("out.hsx");
    // Stays zero in the projection case, where no header is written first and the file must end up
    // empty.
    long after_header = 0;
    {
      Pair p(in, out);
      ASSERT_TRUE(p.next(QZ_DATA_HEADER));
      int error = 0;
      if (c.error != QZ_ERROR_BAD_PROJECTION) {
        ASSERT_EQ(p.write(&error), QZ_SUCCESS);
        // Pushes buffered lines to disk; without it the size measured next could be too small.
        std::fflush(static_cast<qz_io_descriptor *>(p.out)->qzfp);
        after_header = static_cast<long>(qz::test::read_file(out).size());
      }
      ASSERT_TRUE(p.next(QZ_DATA_DATA));
      c.change(p.store());
      EXPECT_EQ(p.write(&error), QZ_FAILURE);
      EXPECT_EQ(error, c.error);
    }
    // Measured after the Pair has closed, so a partial line left in the buffer would show up here.
    EXPECT_EQ(static_cast<long>(qz::test::read_file(out).size()), after_header);
  }
}

TEST(HsxWriteRefusals, AStreamThatFailsIsErrorFive) {
  Survey sv;
  qz::test::TempDir dir;
  // Pings of 3000 samples, more of them than the writer's stream buffer holds.
  sv.nsamples = 3000;
  const std::string in = put(dir, "in.hsx", sv.header() + sv.pings(Order::RssFirst, 24));
  // On Linux this device opens normally but fails with "no space left" once data reaches it. The
  // error thus appears when the buffer is flushed, partway through the copy.
  const auto r = qz::test::copy_file(QZF_HYSWEEP1, in, "/dev/full");
  EXPECT_EQ(r.write_error, QZ_ERROR_WRITE_FAIL);
  EXPECT_LT(r.records_written, r.records_read);
}

// A store filled from format 71 pings through insert: no survey date, no
// devices; the file takes its date from the first record.
TEST(HsxWriteForeign, Format71PingsConvertedReadBackTheSame) {
  qz::test::TempDir dir;
  const std::string f71 = dir.path("in.qz71"), hsx = dir.path("out.hsx");
  constexpr int kBeams = 7;
  // Seconds since 1970, falling on 14 November 2023 at 23:13:20.25 UTC. Four pings two seconds
  // apart stay within that day, and the quarter second fits three decimals exactly.
  const double t0 = 1.7e9 + 3600.25;
  {
    void *w = nullptr, *store = nullptr;
    int nb = 0, na = 0, ns = 0, error = 0;
    ASSERT_EQ(qz_write_init(0, f71.c_str(), QZF_QZVRTAIH, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
    qz_get_store(0, w, &store, &error);
    std::vector<char> flag(kBeams, 0);
    std::vector<double> bath(kBeams), amp(kBeams), across(kBeams), along(kBeams, 0.0);
    const int time_i[7] = {};
    for (int p = 0; p < 4; p++) {
      for (int i = 0; i < kBeams; i++) {
        // Steps of 0.25 survive two decimals without rounding: beam 6 of ping 2 is 50 + 2 + 1.5 =
        // 53.5.
        bath[i] = 50.0 + p + 0.25 * i;
        across[i] = -30.0 + 10.0 * i;
        amp[i] = 20 + i;
      }
      // The array is reused for each ping, so the zero branch is needed to clear the mark again
      // after ping 2.
      flag[3] = p == 2 ? QZ_FLAG_FLAG | QZ_FLAG_MANUAL : 0;
      ASSERT_EQ(qz_put_all(0, w, store, 1, QZ_DATA_DATA, time_i, t0 + 2.0 * p, -122.25 + 1e-4 * p, 36.75, 8.0, 45.0,
                           kBeams, kBeams, 0, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                           nullptr, nullptr, nullptr, "", &error),
                QZ_SUCCESS);
    }
    qz_close(0, &w, &error);
  }
  std::vector<Record> source;
  {
    const double bounds[4] = {-360, 360, -90, 90};
    const int bt[7] = {1970, 1, 1, 0, 0, 0, 0}, et[7] = {2100, 1, 1, 0, 0, 0, 0};
    void *r = nullptr, *w = nullptr, *in_store = nullptr, *out_store = nullptr;
    double a = 0, b = 0;
    int nb = 0, na = 0, ns = 0, error = 0;
    ASSERT_EQ(
        qz_read_init(0, f71.c_str(), QZF_QZVRTAIH, 1, 0, bounds, bt, et, 0.0, 0.0, &r, &a, &b, &nb, &na, &ns, &error),
        QZ_SUCCESS);
    ASSERT_EQ(qz_write_init(0, hsx.c_str(), QZF_HYSWEEP1, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
    qz_get_store(0, r, &in_store, &error);
    qz_get_store(0, w, &out_store, &error);
    for (;;) {
      Record rec;
      // The arrays must have their room before qz_extract fills them through raw pointers; 64
      // entries are ample for seven beams.
      rec.flag.assign(64, 0);
      for (auto *v : {&rec.bath, &rec.amp, &rec.across, &rec.along}) v->assign(64, 0.0);
      int kind = 0, time_i[7];
      double speed = 0;
      std::vector<char> comment(QZ_COMMENT_MAXLINE, 0);
      // Any failed read ends the loop, not only end of file; the check for four source records
      // catches an early stop.
      if (qz_read_ping(0, r, in_store, &kind, &error) != QZ_SUCCESS) break;
      qz_extract(0, r, in_store, &rec.kind, time_i, &rec.time_d, &rec.lon, &rec.lat, &speed, &rec.heading, &rec.nbath,
                 &rec.namp, &rec.nss, rec.flag.data(), rec.bath.data(), rec.amp.data(), rec.across.data(),
                 rec.along.data(), nullptr, nullptr, nullptr, comment.data(), &error);
      source.push_back(rec);
      // The two formats have separate stores, so values pass through plain arrays. The sidescan
      // count is zero, matching the null sidescan pointers.
      ASSERT_EQ(qz_insert(0, w, out_store, rec.kind, time_i, rec.time_d, rec.lon, rec.lat, speed, rec.heading,
                          rec.nbath, rec.namp, 0, rec.flag.data(), rec.bath.data(), rec.amp.data(), rec.across.data(),
                          rec.along.data(), nullptr, nullptr, nullptr, comment.data(), &error),
                QZ_SUCCESS);
      ASSERT_EQ(qz_write_ping(0, w, out_store, &error), QZ_SUCCESS);
    }
    // The writer has to be closed before its file is read back below.
    qz_close(0, &w, &error);
    qz_close(0, &r, &error);
  }
  ASSERT_EQ(source.size(), 4u);
  // The source names no projection, so one follows from the position: longitude -122.25 lies
  // between -126 and -120, which is UTM zone 10. It must be written once, not per ping.
  EXPECT_EQ(count(text_of(hsx), "PRJ UTM10N\r\n"), 1);
  const auto back = survey_records(qz::test::hsx::read_all(hsx));
  ASSERT_EQ(back.size(), source.size());
  for (size_t p = 0; p < back.size(); p++) {
    SCOPED_TRACE(p);
    EXPECT_NEAR(back[p].time_d, source[p].time_d, 0.0005);
    EXPECT_NEAR(back[p].lon, source[p].lon, 1e-7);
    EXPECT_NEAR(back[p].lat, source[p].lat, 1e-7);
    ASSERT_EQ(back[p].nbath, kBeams);
    for (int i = 0; i < kBeams; i++) {
      EXPECT_NEAR(back[p].bath[i], source[p].bath[i], 0.005) << i;
      EXPECT_NEAR(back[p].across[i], source[p].across[i], 0.005) << i;
      EXPECT_EQ(back[p].flag[i], source[p].flag[i]) << i;
    }
  }
}

}  // namespace

}  // namespace test_hysweep_write
