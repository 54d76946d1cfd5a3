// Format 54: hand-built 1056-byte big-endian records read into the store,
// damaged and partial records, and byte-identical copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_em12darw {

namespace {

// Builds format 54 files in memory from 1056-byte big-endian records, writes them to a temporary
// folder and takes them through the library's open, read, write and close calls. Reader holds the
// open file, and its next() folds kind and error into one number, so a test can assert a whole
// sequence of results. The copy test compares input and output byte for byte, while the write test
// fills a store by hand and inspects the raw bytes. Reader's store() refers to the descriptor's
// own store, so what it shows changes with the next read.
const double kBounds[4] = {-360, 360, -90, 90};
const int kBtime[7] = {1962, 1, 1, 0, 0, 0, 0};
const int kEtime[7] = {2062, 1, 1, 0, 0, 0, 0};

// The text field of 80 bytes starts at byte 80, after the type word and 78 zeros; 1056 - 160 = 896
// zeros fill up the record.
std::vector<unsigned char> comment_record(const std::string &text) {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  b.i16(100).zeros(78).text(text.c_str(), 80).zeros(1056 - 160);
  return b.data();
}

// A ping at 1991 day 62, 12:05:45.23; beams 0 to 2 carry depths 120, -120, 0.
// refl of beam 5 is 0x01F4 unless given: only its low byte is kept.
std::vector<unsigned char> ping_record(int corflag, double lat, double lon, int type = 150, int refl5 = 0x01F4) {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  // Day 62 is 3 March (31 + 28 + 3), 725 minutes make 12:05, and 4523 is 45.23 s in hundredths.
  b.i16(static_cast<int16_t>(type)).i16(91).i16(62).i16(725).i16(4523).zeros(6);
  // With corflag 0 the two doubles come back as latitude and longitude, with 1 as UTM northing and
  // easting, in that order.
  b.f64(lat).f64(lon).i16(static_cast<int16_t>(corflag)).zeros(2).f32(3.0f).i16(31).i16(2);
  b.i32(4711).i16(2).zeros(2).f32(5.0f).f32(4.5f).f32(123.4f).f32(1.25f).f32(-0.5f).f32(0.33f).f32(1500.5f);
  // The depths start at byte 80. Six arrays of 81 16-bit values take 972 bytes and end at 1052, so
  // the last four zeros complete the 1056.
  for (int i = 0; i < 81; ++i) b.i16(static_cast<int16_t>(i == 0 ? 120 : i == 1 ? -120 : i == 2 ? 0 : 1000 + i));
  for (int i = 0; i < 81; ++i) b.i16(static_cast<int16_t>((i - 40) * 10));
  for (int i = 0; i < 81; ++i) b.i16(static_cast<int16_t>(i % 3));
  for (int i = 0; i < 81; ++i) b.i16(static_cast<int16_t>(3000 + i));
  for (int i = 0; i < 81; ++i) b.i16(static_cast<int16_t>(i == 5 ? refl5 : -i));
  for (int i = 0; i < 81; ++i) b.i16(static_cast<int16_t>(i));
  b.zeros(4);
  EXPECT_EQ(b.data().size(), 1056u);
  return b.data();
}

void append(std::vector<unsigned char> &f, const std::vector<unsigned char> &r) { f.insert(f.end(), r.begin(), r.end()); }

struct Reader {
  void *ptr = nullptr;
  int error = 0;
  explicit Reader(const std::string &path) {
    double bt, et;
    int nb, na, ns;
    EXPECT_EQ(qz_read_init(0, path.c_str(), QZF_EM12DARW, 1, 0, kBounds, kBtime, kEtime, 0.0, 1e9, &ptr, &bt, &et,
                           &nb, &na, &ns, &error),
              QZ_SUCCESS);
  }
  ~Reader() { qz_close(0, &ptr, &error); }
  qzsys_simrad &store() { return *static_cast<qzsys_simrad *>(static_cast<qz_io_descriptor *>(ptr)->own_store); }
  // A record gives its kind, a failure -1000 minus the error code, so both can be compared in one
  // assertion.
  int next() {
    int kind = 0;
    return qz_read_ping(0, ptr, static_cast<qz_io_descriptor *>(ptr)->own_store, &kind, &error) == QZ_SUCCESS
               ? kind
               : -1000 - error;
  }
};

TEST(Em12darw, ReadsEachRecordType) {
  qz::test::TempDir dir;
  std::vector<unsigned char> f;
  append(f, comment_record("calibration line 7"));
  append(f, ping_record(0, 50.25, -10.5));
  append(f, ping_record(0, 0, 0, 99));  // unknown record type
  append(f, ping_record(1, 5568000.5, 412000.25));
  // The 500 added bytes are zeros and too few for a record, so the last read must report the end
  // of the file.
  f.resize(f.size() + 500);  // a partial last record
  ASSERT_TRUE(qz::test::write_file(dir.path("d.em12"), f));
  Reader r(dir.path("d.em12"));

  ASSERT_EQ(r.next(), QZ_DATA_COMMENT);
  EXPECT_STREQ(r.store().comment, "calibration line 7");

  ASSERT_EQ(r.next(), QZ_DATA_DATA);
  qzsys_simrad &s = r.store();
  ASSERT_NE(s.survey, nullptr);
  const qzsys_simrad_survey &p = *s.survey;
  EXPECT_EQ(s.sonar, QZSYS_SIMRAD_EM12S);
  EXPECT_EQ(s.ping_year, 91);
  EXPECT_EQ(s.ping_month, 3);
  EXPECT_EQ(s.ping_day, 3);
  EXPECT_EQ(s.ping_hour, 12);
  EXPECT_EQ(s.ping_minute, 5);
  EXPECT_EQ(s.ping_sec, 45);
  EXPECT_EQ(s.ping_centisecond, 23);
  EXPECT_EQ(s.pos_sec, 45);
  EXPECT_DOUBLE_EQ(s.latitude, 50.25);
  EXPECT_DOUBLE_EQ(s.longitude, -10.5);
  EXPECT_EQ(s.utm_zone, 31);
  EXPECT_DOUBLE_EQ(s.utm_zone_lon, 3.0);
  EXPECT_EQ(s.pos_quality, 2);
  EXPECT_DOUBLE_EQ(s.speed, 4.5);
  EXPECT_EQ(p.ping_number, 4711);
  EXPECT_EQ(p.bath_res, 2);
  EXPECT_EQ(p.beams_bath, 81);
  EXPECT_EQ(p.keel_depth, 5);
  // The record's floats are stored as scaled integers: 123.4 becomes 1234 tenths, 1.25 becomes 125
  // hundredths and 1500.5 becomes 15005 tenths.
  EXPECT_EQ(p.heading, 1234);
  EXPECT_EQ(p.roll, 125);
  EXPECT_EQ(p.pitch, -50);
  // The record holds one pitch, which fills both pitch fields.
  EXPECT_EQ(p.xducer_pitch, -50);
  EXPECT_EQ(p.ping_heave, 33);
  EXPECT_EQ(p.sound_vel, 15005);
  EXPECT_EQ(p.bath[0], 120);
  EXPECT_EQ(p.beamflag[0], QZ_FLAG_NONE);
  // The sign of a raw depth carries the flag: -120 is kept as 120 and marked, and 0 becomes a null
  // beam.
  EXPECT_EQ(p.bath[1], 120);
  EXPECT_EQ(p.beamflag[1], QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
  EXPECT_EQ(p.bath[2], 0);
  EXPECT_EQ(p.beamflag[2], QZ_FLAG_NULL);
  EXPECT_EQ(p.bath_acrosstrack[0], -400);
  EXPECT_EQ(p.tt[80], 3080);
  // The low byte of 0x01F4 is 0xF4, which is -12 as a signed byte.
  EXPECT_EQ(p.amp[5], -12);
  EXPECT_EQ(p.amp[7], -7);
  EXPECT_EQ(p.quality[80], 80);

  // The record of type 99 is used up by the failing read, so the next call starts at the ping
  // behind it.
  EXPECT_EQ(r.next(), -1000 - QZ_ERROR_UNINTELLIGIBLE);
  ASSERT_EQ(r.next(), QZ_DATA_DATA);
  EXPECT_EQ(s.latitude, 0.0);
  EXPECT_DOUBLE_EQ(s.utm_northing, 5568000.5);
  EXPECT_DOUBLE_EQ(s.utm_easting, 412000.25);
  EXPECT_DOUBLE_EQ(s.survey->latitude, 5568000.5);
  EXPECT_EQ(s.utm_system, 1);
  EXPECT_EQ(r.next(), -1000 - QZ_ERROR_READ_EOF);
}

TEST(Em12darw, CopyingGivesTheSameBytes) {
  qz::test::TempDir dir;
  std::vector<unsigned char> f;
  append(f, comment_record("calibration line 7"));
  // The refl of beam 5 has to fit a signed byte here; 0x01F4 would lose its high byte on reading
  // and the copy would differ.
  append(f, ping_record(0, 50.25, -10.5, 150, -5));
  // Eighty characters fill the text field to its last byte, with no terminating zero in the
  // record.
  append(f, comment_record(std::string(80, 'c')));
  append(f, ping_record(1, 5568000.5, 412000.25, 150, -5));
  const std::string in = dir.path("in.em12"), out = dir.path("out.em12");
  ASSERT_TRUE(qz::test::write_file(in, f));
  const qz::test::CopyResult r = qz::test::copy_file(QZF_EM12DARW, in, out);
  EXPECT_EQ(r.records_written, 4);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(qz::test::read_file(in), qz::test::read_file(out));
}

TEST(Em12darw, WritesFlagsAndOnlyItsKinds) {
  qz::test::TempDir dir;
  void *w = nullptr;
  int nb, na, ns, error = 0;
  const std::string path = dir.path("w.em12");
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_EM12DARW, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  void *sp = nullptr;
  ASSERT_EQ(qzsys_simrad_alloc(0, nullptr, &sp, &error), QZ_SUCCESS);
  auto &s = *static_cast<qzsys_simrad *>(sp);
  s.kind = QZ_DATA_NAV;
  s.ping_year = 91;
  s.ping_month = 3;
  s.ping_day = 3;
  EXPECT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);  // nothing written
  ASSERT_EQ(qzsys_simrad_survey_alloc(0, nullptr, &s, &error), QZ_SUCCESS);
  s.kind = QZ_DATA_DATA;
  s.survey->beams_bath = 121;  // more than the format holds: the first 81 go out
  for (int i = 0; i < 121; ++i) {
    s.survey->bath[i] = 300;
    s.survey->beamflag[i] = i == 0 ? QZ_FLAG_NONE : i == 1 ? char(QZ_FLAG_FLAG | QZ_FLAG_MANUAL) : QZ_FLAG_NULL;
  }
  s.survey->amp[0] = -12;
  EXPECT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);
  // The file is closed before it is read back, as output may still lie in the stream's buffer.
  EXPECT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);
  qzsys_simrad_deall(0, nullptr, &sp, &error);
  const std::vector<unsigned char> f = qz::test::read_file(path);
  // The size of one record also shows that the navigation write added no bytes.
  ASSERT_EQ(f.size(), 1056u);
  const auto be16 = [&](int off) { return static_cast<int16_t>((f[off] << 8) | f[off + 1]); };
  EXPECT_EQ(be16(0), 150);
  // Every beam holds depth 300, so the flags alone make the difference: 300 plain, -300 flagged, 0
  // null.
  EXPECT_EQ(be16(80), 300);
  EXPECT_EQ(be16(82), -300);
  EXPECT_EQ(be16(84), 0);
  // The refl array is the fifth, at 80 + 4 * 162 = 728.
  EXPECT_EQ(be16(728), -12);  // refl 0xFFF4
}

}  // namespace

}  // namespace test_em12darw
