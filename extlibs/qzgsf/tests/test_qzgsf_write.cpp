// Writing: copies of real files, records built from scratch, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gsf_test_util.hpp"
#include "qzgsf.h"

namespace test_qzgsf_write {

namespace {

using namespace gsftest;

// Tests the writing side of the GSF library by sending records through gsfWrite or gsfCopyRecords
// and comparing what comes back. Three sources feed it: sample files copied record by record,
// pings built in memory, and files with bytes overwritten at random. Reading back goes through
// Reader, which keeps one handle and one record structure for its whole life, while PingFixture
// owns the ping that its tests write. The refusal tests look at the library's error code and then
// at the file, to show that a refused record left nothing behind. Array memory comes from malloc
// or calloc, because gsfFree releases it.
const std::string kDir = testdata() + "/gsf/";

// Copies every record of src into dst through the library.
int copy_file(const std::string &src, const std::string &dst) {
  int in = 0, out = 0;
  if (gsfOpen(src.c_str(), GSF_READONLY, &in) != 0) return -1;
  if (gsfOpen(dst.c_str(), GSF_CREATE, &out) != 0) return -1;
  gsfRecords rec{};
  gsfDataID id{};
  int n = 0;
  // Any result of zero or less ends the loop, so the count alone does not tell the end of the file
  // from a read error. The source's header record passes through here too, although a created file
  // holds a header even when nothing is written to it.
  while (gsfRead(in, GSF_NEXT_RECORD, &id, &rec, nullptr, 0) > 0) {
    if (gsfWrite(out, &id, &rec) < 0) {
      n = -1;
      break;
    }
    n++;
  }
  // One structure serves every read, so it is released once, after the last of them.
  gsfFree(&rec);
  gsfClose(in);
  // A failed close of the output turns the whole copy into a failure, whatever the count was.
  if (gsfClose(out) != 0) return -1;
  return n;
}

// Owns a handle and the record read through it, releasing both at the end of the scope. The
// constructor uses EXPECT because the ASSERT macros return from the function, which a constructor
// does not allow; after a failed open the test therefore carries on.
struct Reader {
  int h = 0;
  gsfRecords rec{};
  gsfDataID id{};
  explicit Reader(const std::string &path) { EXPECT_EQ(gsfOpen(path.c_str(), GSF_READONLY, &h), 0); }
  ~Reader() {
    gsfFree(&rec);
    gsfClose(h);
  }
  // False means either the end of the file or an error; callers that need to know which ask
  // gsfLastError straight afterwards.
  bool next() { return gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0) > 0; }
};

// Compares with tolerances because positions and beam values are stored as scaled integers. A
// failed ASSERT leaves only this helper, and the calling test continues with its next record.
void expect_same_ping(const gsfSwathBathyPing &a, const gsfSwathBathyPing &b) {
  EXPECT_EQ(a.ping_time.tv_sec, b.ping_time.tv_sec);
  EXPECT_EQ(a.ping_time.tv_nsec, b.ping_time.tv_nsec);
  EXPECT_NEAR(a.latitude, b.latitude, 1e-7);
  EXPECT_NEAR(a.longitude, b.longitude, 1e-7);
  EXPECT_NEAR(a.heading, b.heading, 0.01);
  EXPECT_NEAR(a.depth_corrector, b.depth_corrector, 0.01);
  // Must hold before the loops below, which index both pings with the beam count of the first.
  ASSERT_EQ(a.number_beams, b.number_beams);
  EXPECT_EQ(a.sensor_id, b.sensor_id);
  ASSERT_EQ(a.depth != nullptr, b.depth != nullptr);
  const gsfScaleInfo &s = a.scaleFactors.scaleTable[GSF_SUB_DEPTH - 1];
  // Half a storage step is allowed: with a multiplier of 100 one step is 0.01 and the tolerance
  // 0.005.
  for (int i = 0; a.depth && i < a.number_beams; i++) EXPECT_NEAR(a.depth[i], b.depth[i], 0.5 / s.multiplier) << i;
  ASSERT_EQ(a.beam_flags != nullptr, b.beam_flags != nullptr);
  for (int i = 0; a.beam_flags && i < a.number_beams; i++) EXPECT_EQ(a.beam_flags[i], b.beam_flags[i]);
  // The choice of array below compares against the plain numbers 2 and 4, so it depends on those
  // being the across-track and travel-time ids; the remaining id falls through to the beam angles.
  for (int id : {GSF_SUB_ACROSS_TRACK, GSF_SUB_TRAVEL_TIME, GSF_SUB_BEAM_ANGLE}) {
    const double *x = id == 2 ? a.across_track : id == 4 ? a.travel_time : a.beam_angle;
    const double *y = id == 2 ? b.across_track : id == 4 ? b.travel_time : b.beam_angle;
    ASSERT_EQ(x != nullptr, y != nullptr) << id;
    const double step = 0.5 / a.scaleFactors.scaleTable[id - 1].multiplier;
    for (int i = 0; x && i < a.number_beams; i++) EXPECT_NEAR(x[i], y[i], step) << id << " " << i;
  }
}

// The first copy may differ from the source in its bytes, so it is compared record by record. The
// second copy starts from the library's own output and must reproduce it exactly.
TEST(GsfWrite, CopiesOfRealFilesKeepTheirRecordsAndCopyAgainByteForByte) {
  TempDir tmp;
  for (const char *name :
       {"gsf2_09_132pings.gsf", "gsf3_06_4pings.gsf", "gsf3_09_test_file.gsf", "comment.gsf", "history.gsf"}) {
    SCOPED_TRACE(name);
    const std::string src = kDir + name, one = tmp.file("one.gsf"), two = tmp.file("two.gsf");
    const int n = copy_file(src, one);
    ASSERT_GT(n, 0);
    ASSERT_EQ(copy_file(one, two), n);
    EXPECT_EQ(slurp(one), slurp(two));

    Reader a(src), b(one);
    int pings = 0;
    // Both files advance in lockstep, so a record that was dropped, added or moved shows up as a
    // differing id or an early end.
    while (a.next()) {
      ASSERT_TRUE(b.next());
      ASSERT_EQ(a.id.recordID, b.id.recordID);
      switch (a.id.recordID) {
        case GSF_RECORD_SWATH_BATHYMETRY_PING:
          pings++;
          expect_same_ping(a.rec.mb_ping, b.rec.mb_ping);
          break;
        case GSF_RECORD_COMMENT:
          EXPECT_STREQ(a.rec.comment.comment, b.rec.comment.comment);
          break;
        case GSF_RECORD_SOUND_VELOCITY_PROFILE:
          ASSERT_EQ(a.rec.svp.number_points, b.rec.svp.number_points);
          for (int i = 0; i < a.rec.svp.number_points; i++) {
            EXPECT_DOUBLE_EQ(a.rec.svp.depth[i], b.rec.svp.depth[i]);
            EXPECT_DOUBLE_EQ(a.rec.svp.sound_speed[i], b.rec.svp.sound_speed[i]);
          }
          break;
        case GSF_RECORD_ATTITUDE:
          ASSERT_EQ(a.rec.attitude.num_measurements, b.rec.attitude.num_measurements);
          for (int i = 0; i < a.rec.attitude.num_measurements; i++) {
            EXPECT_EQ(a.rec.attitude.attitude_time[i].tv_nsec, b.rec.attitude.attitude_time[i].tv_nsec);
            EXPECT_DOUBLE_EQ(a.rec.attitude.roll[i], b.rec.attitude.roll[i]);
          }
          break;
        case GSF_RECORD_HISTORY:
          EXPECT_STREQ(a.rec.history.host_name, b.rec.history.host_name);
          EXPECT_STREQ(a.rec.history.command_line, b.rec.history.command_line);
          EXPECT_STREQ(a.rec.history.comment, b.rec.history.comment);
          break;
        case GSF_RECORD_PROCESSING_PARAMETERS:
          ASSERT_EQ(a.rec.process_parameters.number_parameters, b.rec.process_parameters.number_parameters);
          for (int i = 0; i < a.rec.process_parameters.number_parameters; i++)
            EXPECT_STREQ(a.rec.process_parameters.param[i], b.rec.process_parameters.param[i]);
          break;
        // Other record types are checked by their id and position only.
        default:
          break;
      }
    }
    // The copy must end where the source does, and end cleanly: a decoding error would also make
    // next() false, but with another code. The code belongs to this call because it was the last
    // one made.
    EXPECT_FALSE(b.next());
    EXPECT_EQ(gsfLastError(), GSF_ERR_EOF);
    (void)pings;
  }
}

// A ping built in memory, arrays from the runtime allocator.
struct PingFixture : ::testing::Test {
  TempDir tmp;
  gsfRecords rec{};
  gsfDataID id{};

  // Needs n of at least 2, since the across-track spacing divides by n - 1. It overwrites the
  // array pointers without releasing them, so a second call has to come after gsfFree.
  void make_ping(int n) {
    gsfSwathBathyPing &p = rec.mb_ping;
    p.ping_time = {1600000000, 250000000};
    p.latitude = 45.5;
    p.longitude = -60.25;
    p.heading = 359.996;  // rounds to 360, stored as 0
    p.course = GSF_NULL_COURSE;
    p.speed = 8.5;
    p.height = GSF_NULL_HEIGHT;
    p.sep = GSF_NULL_SEP;
    p.gps_tide_corrector = GSF_NULL_GPS_TIDE_CORRECTOR;
    p.number_beams = static_cast<short>(n);
    p.depth = static_cast<double *>(std::malloc(n * sizeof(double)));
    p.across_track = static_cast<double *>(std::malloc(n * sizeof(double)));
    p.beam_flags = static_cast<unsigned char *>(std::calloc(n, 1));
    for (int i = 0; i < n; i++) {
      p.depth[i] = 1200.0 + 3.7 * i;
      // Spreads the beams evenly from -900 to 900: with n = 11, beam 0 gets -900, beam 5 gets 0
      // and beam 10 gets 900.
      p.across_track[i] = -900.0 + 1800.0 * i / (n - 1);
    }
    id.recordID = GSF_RECORD_SWATH_BATHYMETRY_PING;
  }
  ~PingFixture() override { gsfFree(&rec); }
  // Writes the current record into a new file. Gives gsfWrite's own result on success, the
  // library's error code on refusal, and -2 if the file cannot be created.
  int write(const std::string &path) {
    int h = 0;
    if (gsfOpen(path.c_str(), GSF_CREATE, &h) != 0) return -2;
    int r = gsfWrite(h, &id, &rec);
    // Fetched before gsfClose, which is a library call itself and could replace the last error.
    int e = gsfLastError();
    gsfClose(h);
    return r < 0 ? e : r;
  }
};

// make_ping leaves the scale table zeroed, so the library has to choose scales that fit depths
// from 1200 to 1570 and distances out to 900 on either side.
TEST_F(PingFixture, PingWithoutScaleFactorsGetsUsableOnesAndReadsBack) {
  make_ping(101);
  ASSERT_GT(write(tmp.file("p.gsf")), 0);
  Reader r(tmp.file("p.gsf"));
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.id.recordID, GSF_RECORD_HEADER);
  EXPECT_STREQ(r.rec.header.version, GSF_VERSION);
  ASSERT_TRUE(r.next());
  const gsfSwathBathyPing &p = r.rec.mb_ping;
  EXPECT_DOUBLE_EQ(p.heading, 0.0);
  EXPECT_DOUBLE_EQ(p.course, GSF_NULL_COURSE);
  ASSERT_EQ(p.number_beams, 101);
  for (int i = 0; i < 101; i++) {
    // The scales come from the ping that was read, as the one in memory never had any. A full step
    // is allowed here, not half.
    const double step = 1.0 / p.scaleFactors.scaleTable[0].multiplier;
    EXPECT_NEAR(p.depth[i], rec.mb_ping.depth[i], step);
    EXPECT_NEAR(p.across_track[i], rec.mb_ping.across_track[i], 1.0 / p.scaleFactors.scaleTable[1].multiplier);
  }
}

TEST_F(PingFixture, IntensitySeriesRoundTripsForEverySampleWidth) {
  make_ping(3);
  rec.mb_ping.sensor_id = 0;
  for (int bits : {8, 12, 16, 32}) {
    SCOPED_TRACE(bits);
    auto *b = static_cast<gsfBRBIntensity *>(std::calloc(1, sizeof(gsfBRBIntensity)));
    b->bits_per_sample = bits;
    b->series_count = 3;
    b->time_series = static_cast<gsfTimeSeriesIntensity *>(std::calloc(3, sizeof(gsfTimeSeriesIntensity)));
    // Largest value the width can hold: 255 for 8 bits, 4095 for 12. Shifting a 32-bit unsigned by
    // 32 is undefined, hence the separate case.
    const unsigned limit = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    for (int i = 0; i < 3; i++) {
      gsfTimeSeriesIntensity &t = b->time_series[i];
      // Gives 1, 3 and 5 samples. At 12 bits these take 12, 36 and 60 bits, none of them a whole
      // number of bytes, so the end of each series is exercised as well.
      t.sample_count = static_cast<unsigned short>(2 * i + 1);  // odd counts
      t.detect_sample = static_cast<unsigned short>(i);
      t.samples = static_cast<unsigned *>(std::malloc(t.sample_count * sizeof(unsigned)));
      // Counts down from the limit in sevens, so the high bits are in use; the smallest 8-bit
      // value is 255 - 28 = 227.
      for (int j = 0; j < t.sample_count; j++) t.samples[j] = limit - unsigned(j * 7);
    }
    // Releases the previous round's ping together with its series. The new series is not attached
    // yet and survives; once attached below, it belongs to rec and stays readable until the next
    // round.
    gsfFree(&rec);
    make_ping(3);
    rec.mb_ping.brb_inten = b;
    ASSERT_GT(write(tmp.file("i.gsf")), 0);
    Reader r(tmp.file("i.gsf"));
    ASSERT_TRUE(r.next());
    ASSERT_TRUE(r.next());
    const gsfBRBIntensity *got = r.rec.mb_ping.brb_inten;
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->bits_per_sample, bits);
    for (int i = 0; i < 3; i++) {
      ASSERT_EQ(got->time_series[i].sample_count, b->time_series[i].sample_count);
      EXPECT_EQ(got->time_series[i].detect_sample, b->time_series[i].detect_sample);
      for (int j = 0; j < got->time_series[i].sample_count; j++)
        EXPECT_EQ(got->time_series[i].samples[j], b->time_series[i].samples[j]);
    }
    EXPECT_FALSE(r.next());
  }
}

TEST_F(PingFixture, ValuesThatDoNotFitAreRefusedAndNothingIsWritten) {
  // Each case damages one otherwise writable ping and names the exact code expected. The lambdas
  // capture nothing, so they convert to plain function pointers.
  struct Case {
    const char *what;
    void (*spoil)(gsfRecords &);
    int error;
  };
  const Case cases[] = {
      {"seconds beyond 32 bits", [](gsfRecords &r) { r.mb_ping.ping_time.tv_sec = 4294967296LL; }, GSF_ERR_RANGE},
      {"negative seconds", [](gsfRecords &r) { r.mb_ping.ping_time.tv_sec = -1; }, GSF_ERR_RANGE},
      {"negative beam count", [](gsfRecords &r) { r.mb_ping.number_beams = -3; }, GSF_ERR_RANGE},
      {"depth beyond its scale",
       [](gsfRecords &r) {
         // Fixes the depth scale at 100 counts per unit, so the two-byte limit of 65535
         // corresponds to 655.35.
         r.mb_ping.scaleFactors.scaleTable[0] = {0, 100, 0};
         r.mb_ping.depth[5] = 700.0;  // 70000 counts in a two-byte field
       },
       GSF_ERR_RANGE},
      {"latitude beyond its field", [](gsfRecords &r) { r.mb_ping.latitude = 1e9; }, GSF_ERR_RANGE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The order matters: release the last ping, build a fresh one, then spoil it, as make_ping
    // would overwrite fields such as the time and beam count.
    gsfFree(&rec);
    make_ping(11);
    c.spoil(rec);
    EXPECT_EQ(write(tmp.file("bad.gsf")), c.error);
    // The file holds its header and nothing of the refused ping.
    EXPECT_EQ(slurp(tmp.file("bad.gsf")).size(), 20u);
  }
}

TEST(GsfWriteRecords, OversizedTextsAreRefused) {
  TempDir tmp;
  int h = 0;
  ASSERT_EQ(gsfOpen(tmp.file("t.gsf").c_str(), GSF_CREATE, &h), 0);
  gsfRecords rec{};
  gsfDataID id{};
  id.recordID = GSF_RECORD_COMMENT;
  const size_t big = GSF_MAX_RECORD_SIZE;
  // The extra zeroed byte stays untouched by the memset and ends the string; comment_length counts
  // it too.
  rec.comment.comment = static_cast<char *>(std::calloc(big + 1, 1));
  std::memset(rec.comment.comment, 'a', big);
  rec.comment.comment_length = static_cast<int>(big + 1);
  EXPECT_LT(gsfWrite(h, &id, &rec), 0);
  EXPECT_EQ(gsfLastError(), GSF_ERR_TOO_LONG);
  // Shortens the same buffer to 100 characters plus the terminator. The write that follows also
  // shows that the handle still works after a refusal.
  rec.comment.comment[100] = 0;
  rec.comment.comment_length = 101;
  EXPECT_GT(gsfWrite(h, &id, &rec), 0);

  id.recordID = GSF_RECORD_HISTORY;
  std::memset(rec.history.host_name, 'h', GSF_HOST_NAME_LENGTH);  // 64 characters
  EXPECT_LT(gsfWrite(h, &id, &rec), 0);
  EXPECT_EQ(gsfLastError(), GSF_ERR_TOO_LONG);

  // A record id the library does not know must be refused rather than written.
  id.recordID = 13;
  EXPECT_LT(gsfWrite(h, &id, &rec), 0);
  EXPECT_EQ(gsfLastError(), GSF_ERR_UNKNOWN_RECORD);
  gsfFree(&rec);
  ASSERT_EQ(gsfClose(h), 0);

  // Only the header and the short comment may be found, which shows that none of the three refused
  // writes left bytes in the file.
  Reader r(tmp.file("t.gsf"));
  ASSERT_TRUE(r.next());
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.id.recordID, GSF_RECORD_COMMENT);
  EXPECT_EQ(std::string(r.rec.comment.comment), std::string(100, 'a'));
  EXPECT_FALSE(r.next());
}

TEST(GsfWriteRecords, EmptyCreatedFileIsStillAGsfFile) {
  TempDir tmp;
  int h = 0;
  ASSERT_EQ(gsfOpen(tmp.file("e.gsf").c_str(), GSF_CREATE, &h), 0);
  ASSERT_EQ(gsfClose(h), 0);
  Reader r(tmp.file("e.gsf"));
  ASSERT_TRUE(r.next());
  EXPECT_EQ(r.id.recordID, GSF_RECORD_HEADER);
  EXPECT_FALSE(r.next());
}

TEST(GsfRecordsMemory, CopyIsDeepAndIndependent) {
  Reader r(kDir + "gsf3_06_4pings.gsf");
  // Earlier records remain in r.rec while the loop moves on to the first ping, which is why the
  // comment and sound velocity profile can be checked below.
  while (r.next() && r.id.recordID != GSF_RECORD_SWATH_BATHYMETRY_PING) {}
  ASSERT_EQ(r.id.recordID, GSF_RECORD_SWATH_BATHYMETRY_PING);
  gsfRecords copy{};
  ASSERT_EQ(gsfCopyRecords(&copy, &r.rec), 0);
  ASSERT_NE(copy.mb_ping.depth, r.rec.mb_ping.depth);
  EXPECT_NE(copy.comment.comment, r.rec.comment.comment);
  EXPECT_STREQ(copy.comment.comment, r.rec.comment.comment);
  EXPECT_NE(copy.mb_ping.sensor_data.raw, r.rec.mb_ping.sensor_data.raw);
  const double d0 = r.rec.mb_ping.depth[0];
  // Changing the copy must leave the source alone; a shared array would show -1 in both.
  copy.mb_ping.depth[0] = -1;
  EXPECT_EQ(r.rec.mb_ping.depth[0], d0);
  EXPECT_EQ(copy.svp.number_points, r.rec.svp.number_points);
  gsfFree(&copy);
  // gsfFree also clears the pointers, which lets the tests here release a structure and fill it
  // again.
  EXPECT_EQ(copy.mb_ping.depth, nullptr);
  double fa = 0, at = 0;
  // The source must still be usable after its copy has been released.
  EXPECT_EQ(gsfGetSwathBathyBeamWidths(&r.rec, &fa, &at), 0);
  EXPECT_GT(fa, 0);
  EXPECT_GT(at, 0);
}

}  // namespace

namespace {

// Damage inside pings that carry sensor data and intensity series must never
// make the reader go past a record.
TEST_F(PingFixture, DamagedIntensityPingsNeverCrash) {
  make_ping(20);
  gsfSwathBathyPing &p = rec.mb_ping;
  p.sensor_id = 118;  // carries an 18-byte imagery block in the series
  p.sensor_data.raw_size = 70;
  p.sensor_data.raw = static_cast<unsigned char *>(std::calloc(70, 1));
  p.brb_inten = static_cast<gsfBRBIntensity *>(std::calloc(1, sizeof(gsfBRBIntensity)));
  p.brb_inten->bits_per_sample = 12;
  p.brb_inten->series_count = 20;
  p.brb_inten->time_series = static_cast<gsfTimeSeriesIntensity *>(std::calloc(20, sizeof(gsfTimeSeriesIntensity)));
  for (int i = 0; i < 20; i++) {
    gsfTimeSeriesIntensity &t = p.brb_inten->time_series[i];
    // Series lengths run from 3 to 22 samples, so odd and even counts of 12-bit samples both
    // occur.
    t.sample_count = static_cast<unsigned short>(i + 3);
    t.samples = static_cast<unsigned *>(std::calloc(t.sample_count, sizeof(unsigned)));
  }
  const std::string file = tmp.file("i.gsf");
  int h = 0;
  ASSERT_EQ(gsfOpen(file.c_str(), GSF_CREATE, &h), 0);
  for (int k = 0; k < 5; k++) ASSERT_GT(gsfWrite(h, &id, &rec), 0);
  ASSERT_EQ(gsfClose(h), 0);
  const auto good = slurp(file);
  // A fixed seed repeats the same sequence of damage on each run with the same C library.
  std::srand(777);
  for (int round = 0; round < 60; round++) {
    auto bad = good;
    // Overwrites up to eight bytes, since positions may repeat. The first 20 bytes, the header
    // record, stay intact because Reader expects the file to open.
    for (int k = 0; k < 8; k++) bad[20 + size_t(std::rand()) % (bad.size() - 20)] = std::uint8_t(std::rand());
    spit(file, bad);
    Reader r(file);
    // Reading goes on after a decoding error, to reach the records behind it, and stops at the end
    // of the file or any other error. The limit of 100 keeps a reader that makes no progress from
    // looping for ever.
    for (int guard = 0; guard < 100; guard++)
      if (!r.next() && gsfLastError() != GSF_ERR_DECODE) break;
  }
}

}  // namespace

namespace {

// Copying record after record into one target reuses its arrays; whatever
// the target held before, it ends up equal to the source.
TEST(GsfRecordsMemory, RepeatedCopiesIntoOneTargetFollowTheSource) {
  // Declared outside the loops on purpose: the arrays left by one record, and by one file, are
  // what the next copy has to cope with.
  gsfRecords target{};
  for (const char *name : {"gsf3_06_4pings.gsf", "gsf2_09_132pings.gsf"}) {
    Reader r(kDir + name);
    while (r.next()) {
      ASSERT_EQ(gsfCopyRecords(&target, &r.rec), 0);
      const gsfSwathBathyPing &a = r.rec.mb_ping, &b = target.mb_ping;
      ASSERT_EQ(a.number_beams, b.number_beams);
      ASSERT_EQ(a.depth != nullptr, b.depth != nullptr);
      if (a.depth) {
        // A copy in memory involves no scaling, so the depths must match bit for bit.
        ASSERT_EQ(std::memcmp(a.depth, b.depth, a.number_beams * sizeof(double)), 0);
      }
      ASSERT_EQ(target.svp.number_points, r.rec.svp.number_points);
      if (r.rec.comment.comment) {
        EXPECT_STREQ(target.comment.comment, r.rec.comment.comment);
      }
    }
  }
  // Intensity series of different counts, then none.
  gsfRecords src{};
  // Shrinks, grows and then drops the series, so the target has to give up surplus entries, gain
  // new ones and finally let go of the whole block.
  for (int count : {5, 2, 7, 0}) {
    gsfFree(&src);
    src.mb_ping.number_beams = static_cast<short>(count);
    if (count) {
      auto *b = static_cast<gsfBRBIntensity *>(std::calloc(1, sizeof(gsfBRBIntensity)));
      b->bits_per_sample = 8;
      b->series_count = count;
      b->time_series = static_cast<gsfTimeSeriesIntensity *>(std::calloc(count, sizeof(gsfTimeSeriesIntensity)));
      for (int i = 0; i < count; i++) {
        b->time_series[i].sample_count = static_cast<unsigned short>(i + 1);
        b->time_series[i].samples = static_cast<unsigned *>(std::calloc(i + 1, sizeof(unsigned)));
        // Marks the last sample of each series with a value particular to the round: 50 to 54 for
        // five, 20 and 21 for two, 70 to 76 for seven. Data left from an earlier round would not
        // match.
        b->time_series[i].samples[i] = unsigned(count * 10 + i);
      }
      src.mb_ping.brb_inten = b;
    }
    ASSERT_EQ(gsfCopyRecords(&target, &src), 0);
    if (!count) {
      // A source without intensities must clear the pointer in the target, not leave the seven
      // series of the round before.
      EXPECT_EQ(target.mb_ping.brb_inten, nullptr);
      continue;
    }
    ASSERT_EQ(target.mb_ping.brb_inten->series_count, count);
    for (int i = 0; i < count; i++)
      EXPECT_EQ(target.mb_ping.brb_inten->time_series[i].samples[i], unsigned(count * 10 + i));
  }
  gsfFree(&src);
  gsfFree(&target);
}

}  // namespace

}  // namespace test_qzgsf_write
