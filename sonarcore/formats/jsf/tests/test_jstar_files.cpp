// JSF files through formats 132 and 133: record kinds, ping assembly across
// other messages, NMEA feeding the interpolation lists, damaged input, and
// byte-identical copies through the writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sonarcore/formats/jsf/jstar_internal.hpp"
#include "sonarcore/formats/jsf/qzsys_jstar.h"
#include "sonarcore/formats/jsf/tests/support/jsf_test_bytes.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_jstar_files {

namespace {

namespace jt = qz::test::jsf;
using jt::ByteVec;

// Builds sonar files from messages made in memory, runs them through the library's open, read,
// write and close calls, and checks the records, the store contents and the bytes that come out.
// Small builders make the messages, OpenFile keeps one reader open, and each of its reads is
// summed up in a Read. Traces and comment text are not copied into a Read: they stay in the
// descriptor's store, where a later read can replace them, so tests look at them between reads.
// This function returns the memory tracker's block count, which tests compare before and after a
// run to find blocks left behind.
int live_blocks() {
  int n = 0, nmax = 0, overflow = 0, error = 0;
  size_t bytes = 0;
  qz_memory_status(0, &n, &nmax, &overflow, &bytes, &error);
  return n;
}

// One read of the file: kind, status and error, plus what the store held.
struct Read {
  int status;
  int kind;
  // A refused message shows up as status QZ_SUCCESS with a positive error here, so status alone
  // does not tell whether a record was read.
  int error;
  int ping;       // port ping number of a sidescan record, subbottom ping of kind 37
  uint16_t port;  // samples of each side
  uint16_t stbd;
};

// Holds one reader for the length of a scope. The constructor only records the outcome of the
// open, so a test can also check an open that fails; d(), store(), next() and all() need one that
// succeeded.
class OpenFile {
 public:
  OpenFile(const std::string &path, int format) {
    // The bounds cover every longitude and latitude and the times run from 1930 to 3000, so that
    // no record of a test file is left out for its position or date.
    const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
    const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
    const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
    double btime_d = 0.0, etime_d = 0.0;
    int beams = 0, amps = 0, pixels = 0;
    status_ = qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr_, &btime_d,
                           &etime_d, &beams, &amps, &pixels, &error_);
  }
  ~OpenFile() {
    int error = 0;
    // A failed open may leave no descriptor, so there is nothing to close then.
    if (ptr_ != nullptr) qz_close(0, &ptr_, &error);
  }
  int status() const { return status_; }
  int error() const { return error_; }
  qz_io_descriptor &d() const { return *static_cast<qz_io_descriptor *>(ptr_); }
  qzsys_jstar &store() const { return *static_cast<qzsys_jstar *>(d().own_store); }

  // Reads one record at verbose 0 and takes the numbers from the store straight afterwards. For a
  // kind other than subbottom, ping and the sample counts show whatever the sidescan channels hold
  // at that moment, so they mean something only after a sidescan record.
  Read next() {
    Read r{};
    r.error = 0;
    r.status = qz_read_ping(0, ptr_, d().own_store, &r.kind, &r.error);
    // The descriptor's new_kind replaces the kind returned through the argument; the tests compare
    // this value, which is 0 for a refused or uninterpreted message.
    r.kind = d().new_kind;
    const qzsys_jstar &s = store();
    r.ping = r.kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM ? s.subbottom.pingNum : s.sidescan_port.pingNum;
    r.port = s.sidescan_port.samples;
    r.stbd = s.sidescan_starboard.samples;
    return r;
  }
  // Every read up to the end of data.
  std::vector<Read> all() {
    std::vector<Read> reads;
    // The bound stops a reader that never reports an end from hanging the test. In that case
    // end_error() stays 0, and checks against QZ_ERROR_READ_EOF fail.
    for (int guard = 0; guard < 100000; ++guard) {
      Read r = next();
      // Both conditions are needed: a refused message has a positive error but a successful
      // status, and must be kept in the list. The read that ends the loop is not added, so the
      // size of the result counts only what came before the end.
      if (r.status != QZ_SUCCESS && r.error > 0) {
        end_error_ = r.error;
        break;
      }
      reads.push_back(r);
    }
    return reads;
  }
  int end_error() const { return end_error_; }

 private:
  void *ptr_ = nullptr;
  int status_ = 0;
  int error_ = 0;
  int end_error_ = 0;
};

// Returns a map the caller can change, because looking up a kind that never occurred with n[kind]
// inserts it with a count of 0, which then fails the comparison cleanly.
std::map<int, int> count_kinds(const std::vector<Read> &reads) {
  std::map<int, int> n;
  for (const Read &r : reads) n[r.kind]++;
  return n;
}

// Makes a whole sidescan ping: the port trace (channel 0) followed directly by the starboard trace
// (channel 1), both with the same number and subsystem.
ByteVec ping(int number, uint8_t subsystem, uint16_t samples = 1000, int16_t weighting = 0) {
  ByteVec m;
  for (uint8_t channel : {0, 1}) {
    jt::Trace t{
        .ping = number, .subsystem = subsystem, .channel = channel, .samples = samples, .weighting_factor = weighting};
    // Sample values count up from this base, so the two sides differ: ping 7 starts at 7 on port
    // and at 1007 on starboard.
    t.sample_base = static_cast<uint16_t>(1000 * channel + number);
    jt::append(m, jt::sonar_message(t));
  }
  return m;
}

// A single trace on subsystem 0 is a full record by itself. Data format 1 stores two 16-bit values
// per sample, so 500 samples take 2000 bytes.
ByteVec subbottom(int number) {
  jt::Trace t{.ping = number, .subsystem = 0, .channel = 0, .samples = 500, .data_format = 1};
  return jt::sonar_message(t);
}

// The index changes the seconds, the latitude's decimals and the heading, so sentences can be told
// apart: rmc(1) has time 120001, latitude 4807.001 and heading 91.0. The two-digit and three-digit
// fields keep their width for the small indices used here. The checksum text is the same for every
// index.
std::string rmc(int i) {
  char s[128];
  std::snprintf(s, sizeof s, "$GPRMC,1200%02d,A,4807.%03d,N,01131.000,E,4.5,%d.0,230394,003.1,W*6A", i, i, 90 + i);
  return s;
}

// A mixed file: 20 low-frequency pings, 5 high-frequency
// pings, 5 subbottom traces, 10 RMC sentences, 3 comments and a
// system-information message.
ByteVec mixed_file() {
  ByteVec f = jt::sysinfo_message(9, "two sidescan frequencies and a subbottom profiler");
  int rmc_count = 0, comments = 0;
  for (int i = 0; i < 20; ++i) {
    if (i % 2 == 0) jt::append(f, jt::nmea_message(1700000000 + i, 0, rmc(rmc_count++)));
    jt::append(f, ping(i, 20));
    // True for i = 0, 4, 8, 12 and 16, which gives the 5 high-frequency pings, numbered from 100
    // so they never share a number with a low-frequency one.
    if (i % 4 == 0) jt::append(f, ping(100 + i, 21));
    if (i % 4 == 1) jt::append(f, subbottom(200 + i));
    // True for i = 3, 10 and 17, which gives the 3 comments.
    if (i % 7 == 3) jt::append(f, jt::comment_message("comment " + std::to_string(comments++)));
  }
  return f;
}

TEST(JstarFiles, RecordKindsFollowTheFormat) {
  qz::test::TempDir dir;
  const std::string path = dir.path("mixed.jsf");
  ASSERT_TRUE(qz::test::write_file(path, mixed_file()));
  struct Case {
    int format;
    int low_kind, high_kind;
  };
  // The same bytes are read twice. Format 132 returns subsystem 20 as the main data and subsystem
  // 21 as the second sidescan; format 133 swaps the two.
  for (const Case c : {Case{132, QZ_DATA_DATA, QZ_DATA_SIDESCAN2}, Case{133, QZ_DATA_SIDESCAN2, QZ_DATA_DATA}}) {
    SCOPED_TRACE(c.format);
    OpenFile f(path, c.format);
    ASSERT_EQ(f.status(), QZ_SUCCESS) << f.error();
    const auto reads = f.all();
    EXPECT_EQ(f.end_error(), QZ_ERROR_READ_EOF);
    auto n = count_kinds(reads);
    EXPECT_EQ(n[c.low_kind], 20);
    EXPECT_EQ(n[c.high_kind], 5);
    EXPECT_EQ(n[QZ_DATA_SUBBOTTOM_SUBBOTTOM], 5);
    EXPECT_EQ(n[QZ_DATA_NMEA_RMC], 10);
    EXPECT_EQ(n[QZ_DATA_COMMENT], 3);
    EXPECT_EQ(n[QZ_DATA_HEADER], 1);
    // 20 + 5 + 5 + 10 + 3 + 1 = 44. The total also catches a record of some kind not counted
    // above, or a ping returned once per trace instead of once per pair.
    EXPECT_EQ(reads.size(), 44u);
    for (const Read &r : reads) {
      if (r.kind != QZ_DATA_DATA && r.kind != QZ_DATA_SIDESCAN2) continue;
      EXPECT_EQ(r.port, 1000);
      EXPECT_EQ(r.stbd, 1000);
    }
    // The system information was the first message of the file, and its text must still be in the
    // store after all the later reads.
    EXPECT_STREQ(f.store().sysinfo_record.sysinfo, "two sidescan frequencies and a subbottom profiler");
  }
}

// A ping whose traces are split by messages that yield their own records is
// still returned, once, with both traces.
TEST(JstarFiles, PingSplitByOtherRecordsIsReturnedOnceWhole) {
  qz::test::TempDir dir;
  const std::string path = dir.path("split.jsf");
  ByteVec f;
  // The two sides have different sample counts and bases (1000 from 10, 800 from 5000), so a
  // swapped side or a length taken from the other trace would show below.
  jt::append(f, jt::sonar_message({.ping = 7, .subsystem = 20, .channel = 0, .samples = 1000, .sample_base = 10}));
  jt::append(f, jt::nmea_message(1700000000, 0, rmc(1)));
  jt::append(f, subbottom(300));
  jt::append(f, jt::sonar_message({.ping = 7, .subsystem = 20, .channel = 1, .samples = 800, .sample_base = 5000}));
  // A port trace whose partner never comes, then a complete ping.
  jt::append(f, jt::sonar_message({.ping = 8, .subsystem = 20, .channel = 0, .samples = 10}));
  jt::append(f, ping(9, 20));
  ASSERT_TRUE(qz::test::write_file(path, f));
  OpenFile file(path, 132);
  ASSERT_EQ(file.status(), QZ_SUCCESS);

  // The ping's port trace came first in the file, but the ping counts as read only when its
  // starboard trace arrives, so the sentence and the subbottom trace are returned ahead of it.
  Read r = file.next();
  EXPECT_EQ(r.kind, QZ_DATA_NMEA_RMC);
  r = file.next();
  EXPECT_EQ(r.kind, QZ_DATA_SUBBOTTOM_SUBBOTTOM);
  EXPECT_EQ(r.ping, 300);
  r = file.next();
  EXPECT_EQ(r.kind, QZ_DATA_DATA);
  EXPECT_EQ(r.ping, 7);
  EXPECT_EQ(r.port, 1000);
  EXPECT_EQ(r.stbd, 800);
  const qzsys_jstar &s = file.store();
  EXPECT_EQ(s.sidescan_port.trace_data[999], 10 + 999);
  EXPECT_EQ(s.sidescan_starboard.trace_data[0], 5000);
  // Ping 8 has only a port trace. It yields no record of its own and must not be paired with the
  // starboard trace of ping 9.
  r = file.next();
  EXPECT_EQ(r.kind, QZ_DATA_DATA);
  EXPECT_EQ(r.ping, 9);
  r = file.next();
  EXPECT_EQ(r.status, QZ_FAILURE);
  EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
}

// Traces are sized by their samples and data format, whatever the header's
// size says; message 82 comes in as a type-80 trace.
TEST(JstarFiles, TracesAreSizedByTheirSamples) {
  qz::test::TempDir dir;
  const std::string path = dir.path("sizes.jsf");
  ByteVec f;
  // The header claims 12 bytes, while 1000 samples in format 1 need 240 + 1000 * 4 = 4240.
  // Trusting the claim would make the reader look for the next message in the middle of this one.
  jt::append(f, jt::sonar_message({.ping = 1, .subsystem = 0, .samples = 1000, .data_format = 1, .size_field = 12}));
  // In format 0 a sample is one 16-bit value, so the trace data takes 2000 bytes although the size
  // field says 0.
  jt::append(f, jt::sonar_message({.ping = 2, .subsystem = 0, .samples = 1000, .data_format = 0, .size_field = 0}));
  // Message 82: 80-byte header, then 300 samples of pairs.
  for (uint8_t channel : {0, 1}) {
    qz::test::Bytes b(QZ_LITTLE_ENDIAN);
    // These two lines must add up to 80 bytes: 44 here and 36 on the next. The second value is the
    // ping number 3 and the fourth the 300 samples, both checked below.
    b.i32(0).i32(3).i32(0).i32(300).u32(40000).i32(0).i16(1).zeros(10).i16(1).zeros(2).i32(1000);
    b.i16(2024).i16(5).i16(0).i16(0).i16(1).zeros(26);
    for (int i = 0; i < 600; ++i) b.u16(static_cast<uint16_t>(i));
    jt::append(f, jt::message(82, b.data(), 21, channel));
  }
  jt::append(f, jt::comment_message("after"));
  ASSERT_TRUE(qz::test::write_file(path, f));
  OpenFile file(path, 132);
  Read r = file.next();
  EXPECT_EQ(r.kind, QZ_DATA_SUBBOTTOM_SUBBOTTOM);
  EXPECT_EQ(file.store().subbottom.samples, 1000);
  // Index 1999 is the last of 2 * 1000 values; the samples count up from a base of 100.
  EXPECT_EQ(file.store().subbottom.trace_data[1999], 100 + 1999);
  r = file.next();
  EXPECT_EQ(r.ping, 2);
  EXPECT_EQ(file.store().subbottom.trace_data[999], 100 + 999);
  r = file.next();
  EXPECT_EQ(r.kind, QZ_DATA_SIDESCAN2);
  EXPECT_EQ(r.ping, 3);
  EXPECT_EQ(r.port, 300);
  EXPECT_EQ(file.store().sidescan_port.header.type, 80);
  // 300 pairs make 600 values, so index 599 is the last one and proves that the whole trace was
  // read from behind the shorter header.
  EXPECT_EQ(file.store().sidescan_starboard.trace_data[599], 599);
  EXPECT_EQ(file.store().sidescan_port.weightingFactor, 1);
  r = file.next();
  EXPECT_EQ(r.kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(file.store().comment_record.comment, "after");
}

// NMEA sentences feed the lists from their own fields: empty fields feed
// nothing and do not shift the others.
TEST(JstarFiles, NmeaSentencesFeedTheInterpolationLists) {
  qz::test::TempDir dir;
  const std::string path = dir.path("nmea.jsf");
  ByteVec f;
  // Has a position but no speed or heading, so it adds a fix and nothing to the heading list. The
  // second sentence is the reverse: no position, but a heading of 350.0.
  jt::append(f, jt::nmea_message(1000, 500, "$GPRMC,123519,A,3745.5000,S,01131.000,E,,,230394,003.1,W*6A"));
  jt::append(f, jt::nmea_message(1001, 0, "$GPRMC,123520,A,,N,,E,4.0,350.0,230394,,*6A"));
  jt::append(f, jt::nmea_message(1002, 0, "$SDDBT,40.3,f,12.3,M,6.7,F*00"));
  jt::append(f, jt::nmea_message(1003, 0, "$SDDPT,12.5,0.5*00"));
  jt::append(f, jt::nmea_message(1004, 0, "$GPZDA,123519,04,07,2024,00,00*00"));
  ASSERT_TRUE(qz::test::write_file(path, f));
  OpenFile file(path, 132);
  const auto reads = file.all();
  ASSERT_EQ(reads.size(), 5u);
  EXPECT_EQ(reads[0].kind, QZ_DATA_NMEA_RMC);
  EXPECT_EQ(reads[1].kind, QZ_DATA_NMEA_RMC);
  EXPECT_EQ(reads[2].kind, QZ_DATA_NMEA_DBT);
  EXPECT_EQ(reads[3].kind, QZ_DATA_NMEA_DPT);
  EXPECT_EQ(reads[4].kind, 0);  // not interpreted: an empty record, not the last one again
  const qz_io_descriptor &d = file.d();
  ASSERT_EQ(d.nfix, 1);
  // The time is that of the message, 1000 s plus 500 ms, not the 123519 written in the sentence.
  EXPECT_DOUBLE_EQ(d.fix_time_d[0], 1000.5);
  // 3745.5000 means 37 degrees and 45.5 minutes: 37 + 45.5 / 60 = 37.758333, negative because of
  // the S. The longitude is 11 + 31 / 60 = 11.516667.
  EXPECT_NEAR(d.fix_lat[0], -37.758333, 1e-6);
  EXPECT_NEAR(d.fix_lon[0], 11.516667, 1e-6);
  ASSERT_EQ(d.nheading, 1);  // only from the second sentence
  EXPECT_DOUBLE_EQ(d.heading_heading[0], 350.0);
  ASSERT_EQ(d.naltitude, 1);
  // Taken from the metre field of the sentence, not from the 40.3 feet or the 6.7 fathoms beside
  // it.
  EXPECT_DOUBLE_EQ(d.altitude_altitude[0], 12.3);
  ASSERT_EQ(d.nsonardepth, 1);
  // The depth and the offset are added: 12.5 + 0.5 = 13.0.
  EXPECT_DOUBLE_EQ(d.sonardepth_sonardepth[0], 13.0);
}

// Zero fields of a trace come from the lists; a heading past 180 degrees is
// stored as its negative equivalent so it fits the 16-bit field.
TEST(JstarFiles, TracesAreCompletedFromTheLists) {
  qz::test::TempDir dir;
  const std::string path = dir.path("complete.jsf");
  const int32_t t0 = 1712752215;  // 2024-04-10 12:30:15 UTC, day 101
  ByteVec f;
  // This sentence and the next lie 10 seconds either side of the trace time and carry the same
  // values, so the value between them is known exactly.
  jt::append(f, jt::nmea_message(t0 - 10, 0, "$GPRMC,1,A,4800.000,N,01100.000,E,4.0,350.0,1,,*6A"));
  jt::append(f, jt::nmea_message(t0 + 10, 0, "$GPRMC,1,A,4800.000,N,01100.000,E,4.0,350.0,1,,*6A"));
  jt::append(f, jt::nmea_message(t0, 0, "$SDDBT,0,f,12.3456,M,0,F*00"));
  // Day 101 and 45,015,000 ms give the trace the time t0. Heading, position and altitude are left
  // unset so that they have to come from the lists.
  jt::Trace t{.ping = 4, .subsystem = 0, .samples = 10, .day = 101, .ms_today = (12 * 3600 + 30 * 60 + 15) * 1000};
  jt::append(f, jt::sonar_message(t));
  // The second trace has its own heading and altitude; values that are not zero must not be
  // overwritten from the lists.
  t.heading = 4500;
  t.sonar_altitude = 777;
  t.ping = 5;
  jt::append(f, jt::sonar_message(t));
  ASSERT_TRUE(qz::test::write_file(path, f));
  OpenFile file(path, 132);
  // The three sentences have to be read first, since it is reading them that fills the lists the
  // trace is completed from.
  for (int i = 0; i < 3; ++i) file.next();
  Read r = file.next();
  ASSERT_EQ(r.kind, QZ_DATA_SUBBOTTOM_SUBBOTTOM);
  const qzsys_jstar_channel &c = file.store().subbottom;
  // 350 degrees is 35000 in hundredths, too large for a signed 16-bit field, so it is stored as
  // 350 - 360 = -10 degrees, or -1000.
  EXPECT_EQ(c.heading, -1000);
  // Positions are stored in ten-thousandths of a minute, 60 * 10000 = 600000 to the degree.
  EXPECT_EQ(c.coordY, 48 * 600000);
  EXPECT_EQ(c.coordX, 11 * 600000);
  // 12.3456 m becomes whole millimetres with the rest cut off: 12345, not 12346.
  EXPECT_EQ(c.sonarAltitude, 12345);
  r = file.next();
  // c refers to the channel inside the store, so after the read it shows the second trace.
  EXPECT_EQ(c.heading, 4500);
  EXPECT_EQ(c.sonarAltitude, 777);
}

// Garbage between messages is passed over; messages that do not fit are
// refused one by one and reading goes on; a cut trace ends with error 4.
TEST(JstarFiles, DamagedInputIsSkippedOrRefusedAndReadingGoesOn) {
  qz::test::TempDir dir;
  const std::string path = dir.path("damaged.jsf");
  ByteVec f = {0x55, 0x02, 0x16, 0xff};
  jt::append(f, ping(1, 20));
  // The odd length puts the following messages at odd offsets, so a search for the next message
  // that moved two bytes at a time would miss them.
  jt::append(f, ByteVec(37, 0xaa));
  jt::append(f, jt::sysinfo_message(1, std::string(16380, 's')));  // 16,400-byte body
  jt::append(f, jt::message(2002, ByteVec(8, 0)));                 // NMEA body shorter than 12 bytes
  jt::append(f, jt::message(182, ByteVec(10, 0)));                 // system information shorter than 20
  // 1943 characters is the longest comment accepted; the next one, a single character longer, is
  // refused.
  jt::append(f, jt::comment_message(std::string(1943, 'c'), false));
  jt::append(f, jt::comment_message(std::string(1944, 'c'), false));
  jt::append(f, jt::message(3000, ByteVec(100, 0x01)));
  jt::append(f, ping(2, 20));
  ByteVec cut = ping(3, 20);
  // Removes the end of the starboard trace only. The port trace is whole, but the ping never gets
  // its second side, so no record comes of it and ping 2 remains the last one read.
  cut.resize(cut.size() - 100);
  jt::append(f, cut);
  ASSERT_TRUE(qz::test::write_file(path, f));
  OpenFile file(path, 132);
  const auto reads = file.all();
  EXPECT_EQ(file.end_error(), QZ_ERROR_READ_EOF);
  // Kind and error of each read in file order. The garbage has no entry, since skipping it yields
  // no record, while each refused message takes up one read.
  const std::vector<std::pair<int, int>> expected = {
      {QZ_DATA_DATA, 0},    {0, QZ_ERROR_UNINTELLIGIBLE}, {0, QZ_ERROR_UNINTELLIGIBLE}, {0, QZ_ERROR_UNINTELLIGIBLE},
      {QZ_DATA_COMMENT, 0}, {0, QZ_ERROR_UNINTELLIGIBLE}, {0, QZ_ERROR_UNINTELLIGIBLE}, {QZ_DATA_DATA, 0}};
  ASSERT_EQ(reads.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reads[i].status, QZ_SUCCESS);
    EXPECT_EQ(reads[i].kind, expected[i].first);
    EXPECT_EQ(reads[i].error, expected[i].second);
  }
  EXPECT_EQ(reads.back().ping, 2);
  // The refused 1944-character comment came later, yet the store still holds the accepted one.
  EXPECT_EQ(std::strlen(file.store().comment_record.comment), 1943u);
}

// Carried-through bytes of a trace header: set in the message as built.
ByteVec with_carried_fields(ByteVec m) {
  // The message header takes 16 bytes, so the trace header's offsets are counted from here, while
  // m[2] and m[9] lie in the message header itself. The message must be a trace, long enough for
  // offset 238 of its header.
  const std::size_t body = 16;
  qz::put_le<int32_t>(m.data() + body + 0, 123456);    // pingTime
  qz::put_le<int16_t>(m.data() + body + 16, -3);       // msb
  qz::put_le<int16_t>(m.data() + body + 28, 9);        // idCode
  std::memcpy(m.data() + body + 90, "annotated", 9);   // annotation
  qz::put_le<float>(m.data() + body + 148, 1499.5f);   // soundspeed
  std::memcpy(m.data() + body + 210, "v1.2.3", 6);     // softwareVersion
  qz::put_le<int16_t>(m.data() + body + 238, 0x7abc);  // reserved14
  m[2] = 8;                                            // header version
  m[9] = 3;                                            // header sequence
  return m;
}

// Position, depth, altitude and heading are all set to values other than zero. The copied file
// also holds NMEA sentences, and a zero field would be filled from their lists on reading, so the
// copy would no longer match the input.
ByteVec located(int number, uint8_t subsystem, uint8_t channel, int16_t data_format, int16_t weighting) {
  jt::Trace t{.ping = number,
              .subsystem = subsystem,
              .channel = channel,
              .samples = 1000,
              .data_format = data_format,
              .weighting_factor = weighting,
              .coord_x = 6000000,
              .coord_y = 30000000,
              .sonar_depth = 5000,
              .sonar_altitude = 20000,
              .heading = 1234,
              .pitch = 5,
              .roll = -5};
  // Gives neighbouring traces different data: ping 51 on channel 1 starts at 154, ping 52 on
  // channel 0 at 156.
  t.sample_base = static_cast<uint16_t>(number * 3 + channel);
  return with_carried_fields(jt::sonar_message(t));
}

// Every kind the writer keeps survives a read and a write byte for byte.
TEST(JstarFiles, CopyThroughTheWriterIsByteIdentical) {
  qz::test::TempDir dir;
  const std::string in = dir.path("in.jsf"), out = dir.path("out.jsf");
  ByteVec f = jt::sysinfo_message(3, "system text");
  jt::append(f, jt::nmea_message(1700000000, 250, rmc(1)));
  jt::append(f, jt::nmea_message(1700000001, 0, "$SDDBT,40.3,f,12.3,M,6.7,F*00"));
  jt::append(f, jt::nmea_message(1700000002, 0, "$SDDPT,12.5,0.5*00"));
  for (int i = 0; i < 3; ++i) {
    jt::append(f, located(i, 20, 0, 0, 2));
    jt::append(f, located(i, 20, 1, 0, -1));
    jt::append(f, located(50 + i, 21, 0, 0, 0));
    jt::append(f, located(50 + i, 21, 1, 0, 0));
    jt::append(f, located(90 + i, 0, 0, 1, 3));
  }
  ByteVec body(44);
  // Each byte differs from its neighbours, so a field that is moved, swapped or dropped shows up
  // in the comparison.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<unsigned char>(i + 1);
  jt::append(f, jt::message(2020, body));
  body.assign(72, 0);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<unsigned char>(200 - i);
  jt::append(f, jt::message(2060, body));
  jt::append(f, jt::message(2080, body));
  jt::append(f, jt::comment_message("abc"));
  ASSERT_TRUE(qz::test::write_file(in, f));

  const int before = live_blocks();
  const auto r = qz::test::copy_file(132, in, out);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.write_error, 0);
  // 4 records are the system information and three sentences, 9 are three rounds of two sidescan
  // pings and a subbottom trace, and 4 are the three sensor messages and the comment. The 15
  // traces count as 9 because two sides make one ping.
  EXPECT_EQ(r.records_read, 4 + 9 + 4);
  const ByteVec copy = qz::test::read_file(out);
  EXPECT_EQ(copy.size(), f.size());
  const auto diff = std::mismatch(copy.begin(), copy.end(), f.begin(), f.end());
  EXPECT_TRUE(diff.first == copy.end() && diff.second == f.end())
      << "first difference at byte " << (diff.first - copy.begin());
  EXPECT_EQ(live_blocks(), before);
}

// Messages the writer does not keep: file timestamps; a message 82 comes
// back as a message 80.
TEST(JstarFiles, CopyDropsTimestampsAndRewritesOldSidescan) {
  qz::test::TempDir dir;
  const std::string in = dir.path("in.jsf"), out = dir.path("out.jsf");
  qz::test::Bytes ts(QZ_LITTLE_ENDIAN);
  ts.i32(1700000000).i32(5);
  ByteVec f = jt::message(426, ts.data());
  const ByteVec comment = jt::comment_message("x");
  jt::append(f, comment);
  for (uint8_t channel : {0, 1}) {
    qz::test::Bytes b(QZ_LITTLE_ENDIAN);
    b.i32(0).i32(6).i32(0).i32(10).u32(40000).zeros(60);
    for (int i = 0; i < 10; ++i) b.u16(static_cast<uint16_t>(500 + i));
    jt::append(f, jt::message(82, b.data(), 20, channel));
  }
  ASSERT_TRUE(qz::test::write_file(in, f));
  const auto r = qz::test::copy_file(132, in, out);
  // The timestamp, the comment and one ping from the two traces. The timestamp is read as a record
  // but is missing from the size checked below.
  EXPECT_EQ(r.records_read, 3);
  const ByteVec copy = qz::test::read_file(out);
  ASSERT_EQ(copy.size(), comment.size() + 2 * (16 + 240 + 20));
  EXPECT_TRUE(std::equal(comment.begin(), comment.end(), copy.begin()));
  // The two traces follow the comment, each 16 + 240 + 20 = 276 bytes long. The 80-byte header has
  // become one of 240 bytes, and the size field, which leaves out the message header, reads 260.
  for (std::size_t at : {comment.size(), comment.size() + 276}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(qz::get_le<uint16_t>(copy.data() + at + 4), 80);               // type
    EXPECT_EQ(qz::get_le<uint32_t>(copy.data() + at + 12), 260u);            // size
    EXPECT_EQ(qz::get_le<int32_t>(copy.data() + at + 16 + 8), 6);            // pingNum
    EXPECT_EQ(qz::get_le<uint16_t>(copy.data() + at + 16 + 240 + 18), 509);  // last sample
  }
}

// The writer rebuilds sizes: a comment gets its own header, a trace the size
// of its samples.
TEST(JstarFiles, WriterRebuildsCommentHeadersAndTraceSizes) {
  qz::test::TempDir dir;
  const std::string path = dir.path("written.jsf");
  void *w = nullptr;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, path.c_str(), 132, &w, &beams, &amps, &pixels, &error), QZ_SUCCESS);
  auto &d = *static_cast<qz_io_descriptor *>(w);
  auto &s = *static_cast<qzsys_jstar *>(d.own_store);
  s.kind = QZ_DATA_COMMENT;
  s.comment_record.header.command = 4;
  std::strcpy(s.comment_record.comment, "abc");
  EXPECT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);
  s.kind = QZ_DATA_SUBBOTTOM_SUBBOTTOM;
  s.subbottom.samples = 1000;
  s.subbottom.dataFormat = 1;
  // Cleared so that the size found in the file can only have been worked out from the samples: 240
  // + 1000 * 4 = 4240.
  s.subbottom.header.size = 0;
  // The trace buffer must have room for 4000 bytes before it is filled on the next line.
  ASSERT_TRUE(qz::jstar::grow_trace(0, s.subbottom, 4000, &error));
  std::memset(s.subbottom.trace_data, 0x11, 4000);
  EXPECT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);
  s.kind = QZ_DATA_TIMESTAMP;
  // Writing a kind that is not kept reports success but adds nothing, as the file size below
  // confirms.
  EXPECT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);

  const ByteVec bytes = qz::test::read_file(path);
  // The comment takes 16 header bytes plus "abc" and its closing zero, 20 in all; the trace takes
  // 16 + 240 + 4000.
  ASSERT_EQ(bytes.size(), 20u + 16 + 240 + 4000);
  ByteVec expected_comment = jt::header(17229, 4, 0, 0, 10, 0, 4);
  expected_comment.insert(expected_comment.end(), {'a', 'b', 'c', 0});
  EXPECT_TRUE(std::equal(expected_comment.begin(), expected_comment.end(), bytes.begin()));
  EXPECT_EQ(qz::get_le<uint32_t>(bytes.data() + 20 + 12), 240u + 4000);
}

TEST(JstarFiles, StoreThatCannotBeMadeFailsTheOpen) {
  qz::test::TempDir dir;
  const std::string path = dir.path("any.jsf");
  ASSERT_TRUE(qz::test::write_file(path, jt::comment_message("x")));
  // Counted before the open, so that whatever the failed open allocated must be gone again at the
  // end.
  const int before = live_blocks();
  qz::jstar::fail_next_allocations_for_test(1);
  {
    // The inner scope makes the destructor run before the blocks are counted.
    OpenFile f(path, 132);
    EXPECT_EQ(f.status(), QZ_FAILURE);
    EXPECT_EQ(f.error(), QZ_ERROR_NO_MEMORY);
  }
  // Switches the forced failures off again, so that none is left over for a later test in the same
  // process.
  qz::jstar::fail_next_allocations_for_test(0);
  EXPECT_EQ(live_blocks(), before);
}

}  // namespace

namespace {

// At verbose 5 a record read is printed field by field.
TEST(JstarFiles, VerboseFivePrintsTheRecordRead) {
  qz::test::TempDir dir;
  const std::string path = dir.path("verbose.jsf");
  ASSERT_TRUE(qz::test::write_file(path, ping(7, 20, 10)));
  // The open runs at verbose 0 and before the capture starts, so the captured text comes from the
  // one read at verbose 5. That read is called directly because next() passes 0.
  OpenFile file(path, 132);
  ASSERT_EQ(file.status(), QZ_SUCCESS);
  int kind = 0, error = 0;
  testing::internal::CaptureStderr();
  qz_read_ping(5, &file.d(), file.d().own_store, &kind, &error);
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("dbg5       pingNum: 7"), std::string::npos);
  EXPECT_NE(printed.find("dbg5       samples: 10"), std::string::npos);
}

}  // namespace

}  // namespace test_jstar_files
