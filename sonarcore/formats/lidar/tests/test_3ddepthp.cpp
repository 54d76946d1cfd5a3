// Format 231 on files built byte by byte: both sub-versions read against the
// values written, the pulses' geometry, byte-identical copies, and files that
// break the store's limits (oversized scans and comments, scans before any
// header, unknown layouts, stray words, truncation).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/lidar/qzsys_3datdepthlidar.h"
#include "sonarcore/formats/lidar/tests/support/lidar_fixture.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_3ddepthp {

namespace {

using qz::test::Bytes;
using Blob = std::vector<unsigned char>;
// Builds lidar files byte by byte in memory, reads or copies them through the library and compares
// the outcome with the formulas that produced the bytes. The small writers append records to a
// buffer; a reader then snapshots the store after each read, and the snapshots are reduced to
// short strings so that a whole file's sequence of records and failures is compared at once.
// Because the store is reused from read to read, the snapshot must own its pulses. The last
// fixture fills a store by hand, with no file, for preprocessing, copying and long comments.
constexpr double kDtr = M_PI / 180.0;

// By default the pulse count equals cross times forward, 100 = 10 x 10. A count of 0 makes the
// reader use the product instead, which several tests rely on.
struct Header {
  uint16_t sub_version = 1;
  uint16_t counts_per_scan = 100;
  uint16_t cross = 10, forward = 10;
  uint16_t version = 1;
};

// Writes 38 bytes including the leading id. The pulse count starts 24 bytes in, after four 16-bit
// words and four floats; tests that patch bytes or cut files depend on these sizes.
void file_header(Bytes &b, const Header &h) {
  b.u16(0x3D07).u16(h.version).u16(h.sub_version).u16(0x0101);
  b.f32(-30.0f).f32(30.0f).f32(-5.0f).f32(5.0f);
  b.u16(h.counts_per_scan).u16(h.cross).u16(h.forward).u16(95).u16(10).u32(7);
}

// Writes 14 bytes, the nanoseconds starting at byte 10. The scan number goes in as the seconds, so
// scan 3 is at 12:30:03.25 and a test can tell which scan it got; the number must stay below 60.
void scan_time(Bytes &b, int scan, uint16_t year = 2024, uint8_t month = 3) {
  b.u16(year).u8(month).u8(14).u16(74).u16(12).u8(30).u8(static_cast<uint8_t>(scan)).u32(250000000);
}

// Test values of pulse i of scan k.
float range_of(int k, int i) {
  // Pulses 5, 22, 39, 56, 73 and 90 of a 100-pulse scan get range 0, so each such scan also
  // exercises the no-return path. Others vary with both arguments: pulse 7 of scan 0 is at 4.07,
  // of scan 1 at 4.17.
  return i % 17 == 5 ? 0.0f : 4.0f + 0.01f * static_cast<float>(i) + 0.1f * static_cast<float>(k);
}
// Runs from -30 to 29.4 degrees and starts again every 100 pulses.
float cross_of(int i) {
  return -30.0f + 0.6f * static_cast<float>(i % 100);
}
// Runs from -5 to 4 degrees and repeats every 10 pulses.
float forward_of(int i) {
  return -5.0f + static_cast<float>(i % 10);
}

// One raw pulse is 31 bytes. Amplitude is 100 + i and the time offset is 100 microseconds per
// pulse, so values identify their pulse; 0.25 and -0.5 are the across and along offsets that the
// geometry check adds back. Just pulse 3 is marked saturated.
void raw_pulse(Bytes &b, int k, int i) {
  b.f32(range_of(k, i)).i16(static_cast<int16_t>(100 + i)).f32(12.5f).f32(cross_of(i)).f32(forward_of(i));
  b.f32(0.25f).f32(-0.5f).u32(static_cast<uint32_t>(i) * 100u).u8(i == 3 ? 1 : 0);
}

// The announced count is separate from the number of pulses written, so a test can make the two
// disagree. The scan takes 20 bytes plus 31 for each pulse.
void raw_scan(Bytes &b, int k, int n, int32_t announced) {
  b.u16(0x3D52);
  scan_time(b, k);
  b.i32(announced);
  for (int i = 0; i < n; i++) raw_pulse(b, k, i);
}

// Takes 68 bytes plus 100 for each pulse, since a raw pulse is followed here by 69 bytes of
// computed values. The double 1.7e9 + k is another instant than the calendar fields written just
// before it, which the time tests need. Every third pulse from 0 is flagged good, the others null,
// so a copy has both flags to preserve.
void full_scan(Bytes &b, int k, int n) {
  b.u16(0x3D4C);
  scan_time(b, k);
  b.f64(1.7e9 + k).f64(-70.5 + 1e-5 * k).f64(41.25).f64(20.0 + k).f32(90.0f).f32(1.5f).f32(-0.5f).f32(3.6f).i32(n);
  for (int i = 0; i < n; i++) {
    raw_pulse(b, k, i);
    b.f64(1.7e9 + k + i * 1e-4).u8(i % 3 == 0 ? QZ_FLAG_NONE : QZ_FLAG_NULL);
    b.f64(0.5 * i).f64(-0.25 * i).f64(5.0 + i).f64(-70.5).f64(41.25).f64(20.0).f32(90.0f).f32(1.5f).f32(-0.5f);
  }
}

// The stored length includes the null byte: "next" is written with length 5.
void comment(Bytes &b, const std::string &text) {
  b.u16(0x3D43).u16(static_cast<uint16_t>(text.size() + 1)).raw(text.c_str(), text.size() + 1);
}

// A snapshot of the store after one read, kept with the status and error that the shared reading
// loop checks to decide when to stop.
struct Read {
  int status = 0, kind = 0, error = 0;
  qzsys_3datdepthlidar store{};
  std::vector<qzsys_3datdepthlidar_pulse> pulses;
};

Read read_one(void *ptr) {
  Read r;
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  r.status = qz_read_ping(0, ptr, store, &r.kind, &r.error);
  r.store = *static_cast<qzsys_3datdepthlidar *>(store);
  // Takes the allocated count, not the scan's own, so that a test can look at the slots beyond the
  // end of a short scan.
  if (r.store.pulse_records != nullptr)
    r.pulses.assign(r.store.pulse_records, r.store.pulse_records + r.store.num_pulses_alloc);
  // The array belongs to the live store and goes away with it on closing, so the snapshot drops
  // the pointer and relies on its own vector.
  r.store.pulse_records = nullptr;
  return r;
}

std::vector<Read> read_all(const std::string &path, int limit = 100) {
  // The limit stops a reader that never reaches a fatal error; negative errors do not end the
  // loop.
  return qz::test::lidar::read_file(path, QZF_3DDEPTHP, read_one, limit);
}

// "H" header, "S<n>" scan of n pulses read, "C" comment, "E<n>" failure.
std::vector<std::string> shape(const std::vector<Read> &reads) {
  std::vector<std::string> v;
  for (const Read &r : reads) {
    // Status comes first, so a kind left behind by a failed read is not taken for a record.
    if (r.status != QZ_SUCCESS)
      v.push_back("E" + std::to_string(r.error));
    else if (r.kind == QZ_DATA_PARAMETER)
      v.push_back("H");
    else if (r.kind == QZ_DATA_DATA)
      v.push_back("S" + std::to_string(r.store.num_pulses));
    else if (r.kind == QZ_DATA_COMMENT)
      v.push_back("C");
    else
      v.push_back("K" + std::to_string(r.kind));
  }
  return v;
}

// Builds the expected list for a run of equal scans: a head of "H", 2 scans of 100 and a tail of
// "E4" give H, S100, S100, E4.
std::vector<std::string> expect_shape(std::initializer_list<std::string> head, int scans, int pulses,
                                      std::initializer_list<std::string> tail) {
  std::vector<std::string> v(head);
  for (int k = 0; k < scans; k++) v.push_back("S" + std::to_string(pulses));
  v.insert(v.end(), tail);
  return v;
}

// The inherited teardown compares block counts, so a test here must have closed its files and
// freed its stores by the time it returns.
class Lidar231 : public qz::test::lidar::FileTest {};

// Geometry of a raw pulse (no attitude, scan speed 0), worked out without the
// takeoff-angle route the module takes.
void expect_geometry(const qzsys_3datdepthlidar_pulse &p, int k, int i) {
  SCOPED_TRACE("pulse " + std::to_string(i));
  const double r = range_of(k, i), c = cross_of(i) * kDtr, f = forward_of(i) * kDtr;
  // Ranges of 0 from the generator end here: such a pulse must be flagged null with depth 0, and
  // its other coordinates are not checked.
  if (r <= 0.001) {
    EXPECT_EQ(p.beamflag, QZ_FLAG_NULL);
    EXPECT_EQ(p.depth, 0.0);
    return;
  }
  EXPECT_EQ(p.beamflag, QZ_FLAG_NONE);
  // Offsets aside, the three components have length r. For pulse 0 of scan 0, range 4 at -30 and
  // -5 degrees gives depth 3.451, across -2 + 0.25 = -1.75 and along -0.302 - 0.5 = -0.802.
  EXPECT_NEAR(p.depth, r * std::cos(f) * std::cos(c), 1e-3);
  EXPECT_NEAR(p.acrosstrack, r * std::sin(c) + 0.25, 1e-3);
  EXPECT_NEAR(p.alongtrack, r * std::sin(f) * std::cos(c) - 0.5, 1e-3);
}

TEST_F(Lidar231, SubVersionOneReadsHeaderScansAndGeometry) {
  Bytes b;
  b.u16(0x3D46);
  file_header(b, Header{});
  for (int k = 0; k < 10; k++) raw_scan(b, k, 100, 100);
  const auto reads = read_all(write(b, "v1.3dd"));
  // End of data is itself a failed read with error 4, so ten scans and a header make twelve
  // entries, and entry k + 1 is scan k.
  EXPECT_EQ(shape(reads), expect_shape({"H"}, 10, 100, {"E4"}));
  ASSERT_GE(reads.size(), 2u);
  const Read &h = reads[0];
  EXPECT_EQ(h.store.counts_per_scan, 100);
  EXPECT_EQ(h.store.scan_count, 7u);
  EXPECT_FLOAT_EQ(h.store.cross_track_angle_end, 30.0f);
  const Read &s = reads[1];
  EXPECT_EQ(s.store.current_scan, 0);
  EXPECT_EQ(s.store.year, 2024);
  EXPECT_EQ(s.store.month, 3);
  EXPECT_DOUBLE_EQ(std::fmod(s.store.time_d, 60.0), 0.25);  // 12:30:00.25
  ASSERT_EQ(s.pulses.size(), 100u);
  EXPECT_EQ(s.pulses[7].amplitude, 107);
  EXPECT_EQ(s.pulses[3].saturated, 1);
  // Pulse 7 has an offset of 700 microseconds, which is added to the scan's time.
  EXPECT_DOUBLE_EQ(s.pulses[7].time_d, s.store.time_d + 700e-6);
  for (int i = 0; i < 100; i++) expect_geometry(s.pulses[i], 0, i);
  EXPECT_EQ(reads[10].store.current_scan, 9);
}

TEST_F(Lidar231, SubVersionZeroReadsBareScans) {
  Bytes b;
  file_header(b, Header{.sub_version = 0});
  // Full scans fill the header's count; the last is short and ends at the
  // file's end, the fifth ends where the next header begins.
  for (int k = 0; k < 10; k++) {
    scan_time(b, k, 124, 2);  // years since 1900, month from 0
    // Just scan 4 is short. No count or record id is written in this layout, so the reader has to
    // recognise the next scan's time where pulse 60 would have been.
    const int n = k == 4 ? 60 : 100;
    for (int i = 0; i < n; i++) raw_pulse(b, 0, i);
  }
  const auto reads = read_all(write(b, "v0.3dd"));
  auto want = expect_shape({"H"}, 10, 100, {"E4"});
  want[5] = "S60";
  EXPECT_EQ(shape(reads), want);
  ASSERT_EQ(reads.size(), 12u);
  EXPECT_EQ(reads[1].store.year, 2024);
  EXPECT_EQ(reads[1].store.month, 3);
  // This scan follows the short one; the right seconds show that the reader stopped at the correct
  // byte.
  EXPECT_EQ(reads[6].store.seconds, 5);
  for (int i = 0; i < 100; i++) expect_geometry(reads[6].pulses[i], 0, i);
  // The scan before filled all 100 slots, so without clearing, its last 40 pulses would still look
  // valid here.
  for (int i = 60; i < 100; i++) EXPECT_EQ(reads[5].pulses[i].beamflag, QZ_FLAG_NULL);
}

TEST_F(Lidar231, CopiesAreByteIdentical) {
  Bytes b;
  b.u16(0x3D46);
  file_header(b, Header{.counts_per_scan = 0, .cross = 5, .forward = 4});
  comment(b, "lidar survey line 1");
  // These four short records hold a time and one to three values; the copy has to carry them
  // through in their places.
  b.u16(0x3D50).f64(1.7e9).f64(-70.5).f64(41.25);
  b.u16(0x3D41).f64(1.7e9).f64(0.1).f64(0.2).f64(0.3);
  b.u16(0x3D48).f64(1.7e9).f64(91.0);
  b.u16(0x3D5A).f64(1.7e9).f64(20.5);
  for (int k = 0; k < 3; k++) full_scan(b, k, 20);
  // Fewer pulses than the header's 20, so the copy must write the scan's own count.
  full_scan(b, 3, 7);
  const std::string in = write(b, "in.3dd");
  const auto r = qz::test::copy_file(QZF_3DDEPTHP, in, dir.path("out.3dd"));
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  // A header, a comment, the four short records and four scans.
  EXPECT_EQ(r.records_written, 10);
  // The input doubles as the expected output with one byte changed. The count is at offset 26: 2
  // bytes of file id, 2 of header id, then 22 of fields. It is little-endian, and 20 fits its low
  // byte.
  Blob want = b.data();
  // The writer puts the header's replaced pulse count (5 x 4) in the file.
  want[2 + 2 + 22] = 20;
  EXPECT_EQ(qz::test::read_file(dir.path("out.3dd")), want);

  // A raw-scan file becomes full scans carrying the computed geometry.
  Bytes raw;
  raw.u16(0x3D46);
  file_header(raw, Header{});
  raw_scan(raw, 0, 100, 100);
  const auto r2 = qz::test::copy_file(QZF_3DDEPTHP, write(raw, "raw.3dd"), dir.path("full.3dd"));
  EXPECT_EQ(r2.records_written, 2);
  const auto reads = read_all(dir.path("full.3dd"));
  ASSERT_EQ(shape(reads), expect_shape({"H"}, 1, 100, {"E4"}));
  // The copy must have changed the record type, or the geometry check below would pass on values
  // recomputed from raw pulses.
  EXPECT_EQ(reads[1].store.record_id, 0x3D4C);
  for (int i = 0; i < 100; i++) expect_geometry(reads[1].pulses[i], 0, i);
}

// A full scan carries a time_d of its own beside the time fields every scan
// layout has; here the two differ. Survey and navigation extract give the
// one time of the fields, as read and after a new time is given through the
// navigation.
TEST_F(Lidar231, SurveyAndNavigationGiveTheScanOneTime) {
  Bytes b;
  b.u16(0x3D46);
  file_header(b, Header{});
  full_scan(b, 0, 5);
  raw_scan(b, 1, 5, 5);
  struct Times {
    int status = 0, kind = 0, error = 0;
    double survey = 0, nav = 0, survey_moved = 0, nav_moved = 0;
    int survey_i[7] = {}, nav_i[7] = {}, moved_i[7] = {};
  };
  const auto times = qz::test::lidar::read_file(
      write(b, "t.3dd"), QZF_3DDEPTHP,
      [](void *ptr) {
        Times t;
        int error = 0;
        void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
        t.status = qz_read_ping(0, ptr, store, &t.kind, &t.error);
        // The header and the end of data have no scan to extract, so their entries keep the
        // defaults.
        if (t.status != QZ_SUCCESS || t.kind != QZ_DATA_DATA) return t;
        std::vector<char> flag(100);
        std::vector<double> bath(100), amp(100), across(100), along(100);
        int kind = 0, nbath = 0, namp = 0, nss = 0, unused_i[7];
        double lon = 0, lat = 0, speed = 0, heading = 0, draft = 0, roll = 0, pitch = 0, heave = 0;
        char comment[QZSYS_3DATDEPTHLIDAR_COMMENT] = {};
        // Both lambdas write into the shared locals; the position and attitude left there by the
        // navigation call are what the insert gives back.
        const auto survey = [&](double *time_d, int *time_i) {
          qzsys_3datdepthlidar_extract(0, ptr, store, &kind, time_i, time_d, &lon, &lat, &speed, &heading, &nbath,
                                       &namp, &nss, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                                       nullptr, nullptr, nullptr, comment, &error);
        };
        const auto nav = [&](double *time_d, int *time_i) {
          qzsys_3datdepthlidar_extract_nav(0, ptr, store, &kind, time_i, time_d, &lon, &lat, &speed, &heading, &draft,
                                           &roll, &pitch, &heave, &error);
        };
        survey(&t.survey, t.survey_i);
        nav(&t.nav, t.nav_i);
        // The old calendar fields are passed with a later time_d on purpose: the results below
        // show that time_d decides. Both extracts have to run before this, as it overwrites the
        // scan's time.
        qzsys_3datdepthlidar_insert_nav(0, ptr, store, t.nav_i, t.nav + 10.5, lon, lat, speed, heading, draft, roll,
                                        pitch, heave, &error);
        survey(&t.survey_moved, t.moved_i);
        nav(&t.nav_moved, unused_i);
        return t;
      },
      10);
  ASSERT_EQ(times.size(), 4u);  // header, two scans, end of data
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const Times &t = times[static_cast<std::size_t>(k) + 1];
    ASSERT_EQ(t.kind, QZ_DATA_DATA);
    const int fields[7] = {2024, 3, 14, 12, 30, k, 250000};
    double expected = 0.0;
    qz_get_time(0, fields, &expected);
    EXPECT_EQ(t.survey, expected);
    EXPECT_EQ(t.nav, expected);
    for (int j = 0; j < 7; ++j) EXPECT_EQ(t.nav_i[j], fields[j]) << j;
    // Doubles near 1.7e9 step by about 2.4e-7 s, so a sum is compared within a microsecond, while
    // the unmoved times must match exactly.
    EXPECT_NEAR(t.survey_moved, expected + 10.5, 1e-6);
    EXPECT_NEAR(t.nav_moved, expected + 10.5, 1e-6);
    // k + 0.25 s moved by 10.5 s is k + 10.75 s, hence 10 more seconds and 750000 microseconds.
    EXPECT_EQ(t.moved_i[5], k + 10);
    EXPECT_EQ(t.moved_i[6], 750000);
  }
}

// A scan given back through insert at its own time keeps its time fields,
// nanoseconds below the microsecond included; another time replaces them.
TEST_F(Lidar231, InsertAtTheScansOwnTimeKeepsItsNanoseconds) {
  Bytes b;
  b.u16(0x3D46);
  file_header(b, Header{});
  full_scan(b, 0, 5);
  Blob bytes = b.data();
  // Comes to 52.
  const std::size_t ns = 2 + 38 + 2 + 10;  // magic, header, scan id, time up to nanoseconds
  // The low byte of 250000000 is 0x80; adding 123 gives 0xFB with no carry, so one byte is enough.
  bytes[ns] = 0xFB;                        // 250000123 ns
  const std::string path = dir.path("ns.3dd");
  ASSERT_TRUE(qz::test::write_file(path, bytes));
  const struct {
    const char *what;
    int shift_s;
    uint8_t seconds;
    uint32_t nanoseconds;
  } cases[] = {{"own time", 0, 0, 250000123u}, {"a second later", 1, 1, 250000000u}};
  // Calendar arrays stop at microseconds, so the 123 ns can survive only if insert leaves the
  // fields alone when the time is unchanged. A second later they are rebuilt and the remainder is
  // gone.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    struct Result {
      int status = 0, kind = 0, error = 0;
      uint8_t seconds = 0;
      uint32_t nanoseconds = 0;
    };
    const auto results = qz::test::lidar::read_file(
        path, QZF_3DDEPTHP,
        [&c](void *ptr) {
          Result r;
          auto *s = static_cast<qzsys_3datdepthlidar *>(static_cast<qz_io_descriptor *>(ptr)->own_store);
          r.status = qz_read_ping(0, ptr, s, &r.kind, &r.error);
          if (r.status != QZ_SUCCESS || r.kind != QZ_DATA_DATA) return r;
          std::vector<char> flag(100);
          std::vector<double> bath(100), amp(100), across(100), along(100);
          int kind = 0, nbath = 0, namp = 0, nss = 0, time_i[7], error = 0;
          double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
          char comment[QZSYS_3DATDEPTHLIDAR_COMMENT] = {};
          qzsys_3datdepthlidar_extract(0, ptr, s, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp,
                                       &nss, flag.data(), bath.data(), amp.data(), across.data(), along.data(), nullptr,
                                       nullptr, nullptr, comment, &error);
          // The fields and time_d are shifted together so that they still agree.
          time_i[5] += c.shift_s;
          qzsys_3datdepthlidar_insert(0, ptr, s, kind, time_i, time_d + c.shift_s, lon, lat, speed, heading, nbath,
                                      namp, nss, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                                      nullptr, nullptr, nullptr, comment, &error);
          r.seconds = s->seconds;
          r.nanoseconds = s->nanoseconds;
          return r;
        },
        10);
    ASSERT_EQ(results.size(), 3u);  // header, scan, end of data
    EXPECT_EQ(results[1].seconds, c.seconds);
    EXPECT_EQ(results[1].nanoseconds, c.nanoseconds);
  }
}

TEST_F(Lidar231, DamagedFilesAreRefusedAndReadingGoesOn) {
  struct Case {
    const char *name;
    void (*build)(Bytes &);
    std::vector<std::string> want;
  };
  // The -9 entries are negative and let reading go on; each case therefore also shows where the
  // reader picks up again.
  const Case cases[] = {
      {"oversized scan",
       [](Bytes &b) {
         b.u16(0x3D46);
         file_header(b, Header{});
         // One failure for 10000 pulses: the reader must pass over all 310000 bytes of them, not
         // look for records inside.
         raw_scan(b, 0, 10000, 10000);
         raw_scan(b, 1, 100, 100);
       },
       {"H", "E-9", "S100", "E4"}},
      {"scan beyond a smaller header that follows a larger one",
       [](Bytes &b) {
         b.u16(0x3D46);
         file_header(b, Header{.counts_per_scan = 200});
         raw_scan(b, 0, 200, 200);
         b.u16(0x3D46);
         file_header(b, Header{});
         // 150 pulses would fit the room made for the first header, but the limit is the count of
         // the latest one.
         raw_scan(b, 1, 150, 150);
         raw_scan(b, 2, 100, 100);
       },
       {"H", "S200", "H", "E-9", "S100", "E4"}},
      {"negative count",
       [](Bytes &b) {
         b.u16(0x3D46);
         file_header(b, Header{});
         // No pulses are written, so the next record starts right after the count.
         raw_scan(b, 0, 0, -5);
         raw_scan(b, 1, 100, 100);
       },
       {"H", "E-9", "S100", "E4"}},
      {"scan before any header",
       [](Bytes &b) {
         b.u16(0x3D46);
         // With no header there is no room for pulses, yet these three must be stepped over to
         // find the header.
         raw_scan(b, 0, 3, 3);
         file_header(b, Header{});
         raw_scan(b, 1, 100, 100);
       },
       {"E-9", "H", "S100", "E4"}},
      {"comment beyond the store",
       [](Bytes &b) {
         b.u16(0x3D46);
         b.u16(0x3D43).u16(3000).zeros(3000);
         comment(b, "next");
       },
       {"E-9", "C", "E4"}},
      {"stray words before a record",
       [](Bytes &b) {
         // Unlike a refused record, unknown words are skipped without an entry in the result.
         b.u16(0x3D46).u16(0x1234).u16(0x0042);
         comment(b, "after");
       },
       {"C", "E4"}},
      {"header of an unknown layout",
       [](Bytes &b) {
         file_header(b, Header{.version = 2});
         b.u16(0x0101).u16(0x0202);
         file_header(b, Header{});
         raw_scan(b, 0, 100, 100);
       },
       {"E-9", "E-9", "E-9", "H", "S100", "E4"}},
      {"counts whose product passes 16 bits",
       [](Bytes &b) {
         // The product is 3592750336, beyond a signed 32-bit int too, and its low 16 bits alone
         // are 1280. The header is accepted, and the file ends straight after a scan id.
         file_header(b, Header{.counts_per_scan = 0, .cross = 64576, .forward = 55636});
         b.u16(0x3D52);
       },
       {"H", "E4"}},
      {"bare header without room for pulses",
       [](Bytes &b) {
         // Count and product are both 0, so even a single pulse is too many.
         file_header(b, Header{.sub_version = 0, .counts_per_scan = 0, .cross = 0, .forward = 0});
         scan_time(b, 0);
         raw_pulse(b, 0, 0);
       },
       {"H", "E-9", "E4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b;
    c.build(b);
    EXPECT_EQ(shape(read_all(write(b, "damaged.3dd"))), c.want);
  }
}

TEST_F(Lidar231, TruncatedFilesEndWithEndOfData) {
  Bytes b;
  b.u16(0x3D46);
  file_header(b, Header{});
  raw_scan(b, 0, 100, 100);
  full_scan(b, 1, 100);
  comment(b, "last words");
  const Blob whole = b.data();
  // The header ends at 40 and the raw scan at 3160. The cuts fall inside the first id, in the
  // header, exactly after it, inside a scan id, just before the first pulse, among the raw pulses,
  // in the first full pulse, near the full scan's end and in the comment text.
  for (size_t cut : {1ul, 3ul, 20ul, 40ul, 41ul, 60ul, 3000ul, 3300ul, whole.size() - 200, whole.size() - 3}) {
    SCOPED_TRACE(cut);
    const std::string path = dir.path("cut.3dd");
    ASSERT_TRUE(qz::test::write_file(path, Blob(whole.begin(), whole.begin() + static_cast<long>(cut))));
    const auto reads = read_all(path);
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().error, QZ_ERROR_READ_EOF);
    // The uncut file gives five entries, so a reader that reported a failure for each leftover
    // piece would soon pass this bound.
    EXPECT_LE(reads.size(), 6u);
  }
}

// Store-level behaviour that the files above do not reach.
class Lidar231Store : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qzsys_3datdepthlidar_alloc(0, nullptr, &ptr, &error), QZ_SUCCESS);
    s = static_cast<qzsys_3datdepthlidar *>(ptr);
    // Taken from the library's allocator because the store owns the array from here on; the copy
    // test also regrows it through the same library.
    ASSERT_EQ(QZ_MALLOCD(0, 4 * sizeof(qzsys_3datdepthlidar_pulse), &s->pulse_records, &error), QZ_SUCCESS);
    std::memset(s->pulse_records, 0, 4 * sizeof(qzsys_3datdepthlidar_pulse));
    s->num_pulses = s->num_pulses_alloc = 4;
    s->counts_per_scan = 4;
    s->kind = QZ_DATA_DATA;
    s->year = 2024, s->month = 3, s->day = 14, s->hour = 12;
    for (int i = 0; i < 4; i++) s->pulse_records[i].range = 10.0f;
    s->pulse_records[1].cross_track_angle = 30.0f;
    s->pulse_records[2].cross_track_angle = -30.0f;
    // Just under the 0.001 threshold, so this pulse counts as no return although its range is not
    // zero.
    s->pulse_records[3].range = 0.0009f;
  }
  void TearDown() override { EXPECT_EQ(qzsys_3datdepthlidar_deall(0, nullptr, &ptr, &error), QZ_SUCCESS); }
  void *ptr = nullptr;
  qzsys_3datdepthlidar *s = nullptr;
  int error = 0;
};

TEST_F(Lidar231Store, PreprocessMergesSeriesAndReportsFirstFailure) {
  double t0 = 0.0;
  const int time_i[7] = {2024, 3, 14, 12, 0, 0, 0};
  qz_get_time(0, time_i, &t0);
  s->time_d = t0;
  // The scan lies midway between the two samples, so linear interpolation gives -70.5 and 41.5.
  // The depth series has a single sample, which must be used as it is.
  double nav_t[2] = {t0 - 1, t0 + 1}, lon[2] = {-71.0, -70.0}, lat[2] = {41.0, 42.0}, speed[2] = {3.6, 3.6};
  double att_t[2] = {t0 - 1, t0 + 1}, roll[2] = {0.0, 0.0}, pitch[2] = {0.0, 0.0}, heave[2] = {0, 0};
  double dep_t[1] = {t0}, dep[1] = {25.0};
  qz_preprocess_pars pars{};
  pars.n_nav = 2, pars.nav_time_d = nav_t, pars.nav_lon = lon, pars.nav_lat = lat, pars.nav_speed = speed;
  pars.n_attitude = 2, pars.attitude_time_d = att_t, pars.attitude_roll = roll, pars.attitude_pitch = pitch;
  pars.attitude_heave = heave;
  pars.n_sensordepth = 1, pars.sensordepth_time_d = dep_t, pars.sensordepth_sensordepth = dep;
  ASSERT_EQ(qzsys_3datdepthlidar_preprocess(0, nullptr, ptr, nullptr, &pars, &error), QZ_SUCCESS);
  EXPECT_NEAR(s->navlon, -70.5, 1e-9);
  EXPECT_NEAR(s->navlat, 41.5, 1e-9);
  EXPECT_DOUBLE_EQ(s->sonardepth, 25.0);
  EXPECT_FLOAT_EQ(s->speed, 3.6f);
  EXPECT_NEAR(s->pulse_records[0].depth, 10.0, 1e-3);
  EXPECT_NEAR(s->pulse_records[1].depth, 10.0 * std::cos(30 * kDtr), 1e-3);
  // 10 x sin 30 degrees, with its sign following the angle.
  EXPECT_NEAR(s->pulse_records[1].acrosstrack, 5.0, 1e-3);
  EXPECT_NEAR(s->pulse_records[2].acrosstrack, -5.0, 1e-3);
  EXPECT_EQ(s->pulse_records[3].beamflag, QZ_FLAG_NULL);

  // A platform without the target sensor: the failure is returned, not
  // hidden behind the bathymetry's success.
  void *platform = nullptr;
  ASSERT_EQ(qz_platform_init(0, &platform, &error), QZ_SUCCESS);
  // The platform was just initialised and has no sensors, so looking up sensor 5 fails.
  pars.target_sensor = 5;
  EXPECT_EQ(qzsys_3datdepthlidar_preprocess(0, nullptr, ptr, platform, &pars, &error), QZ_FAILURE);
  EXPECT_NE(error, QZ_ERROR_NONE);
  // The soundings are still computed; the failure is checked before the platform is freed, since
  // that call writes to the same error variable.
  EXPECT_EQ(s->bathymetry_calculated, 1);
  qz_platform_deall(0, &platform, &error);
}

// The series are taken at the scan's time, that of its fields, not at a
// time_d of its own that says another time.
TEST_F(Lidar231Store, PreprocessTakesTheSeriesAtTheScansTime) {
  double t0 = 0.0;
  const int time_i[7] = {2024, 3, 14, 12, 0, 0, 0};
  qz_get_time(0, time_i, &t0);
  // 100 s lies well outside the two-second series, so using it could not give the midpoint
  // expected below.
  s->time_d = t0 + 100.0;
  s->pulse_records[2].pulse_time_offset = 500000;  // half a second after the scan
  double nav_t[2] = {t0 - 1, t0 + 1}, lon[2] = {-71.0, -70.0}, lat[2] = {41.0, 42.0}, speed[2] = {3.6, 3.6};
  qz_preprocess_pars pars{};
  pars.n_nav = 2, pars.nav_time_d = nav_t, pars.nav_lon = lon, pars.nav_lat = lat, pars.nav_speed = speed;
  ASSERT_EQ(qzsys_3datdepthlidar_preprocess(0, nullptr, ptr, nullptr, &pars, &error), QZ_SUCCESS);
  EXPECT_NEAR(s->navlon, -70.5, 1e-9);
  EXPECT_NEAR(s->navlat, 41.5, 1e-9);
  EXPECT_DOUBLE_EQ(s->time_d, t0);
  EXPECT_DOUBLE_EQ(s->pulse_records[2].time_d, t0 + 0.5);
  // Half a second after the scan is three quarters of the way through the series: -71 + 0.75 =
  // -70.25.
  EXPECT_NEAR(s->pulse_records[2].navlon, -70.25, 1e-9);
}

// A store that read a header of 100 pulses, then one of 10, keeps the room
// of the first: a scan of 50 copied into it is 50 pulses, not 10.
TEST_F(Lidar231Store, CopyIntoRoomLeftByAnEarlierHeaderKeepsEveryPulse) {
  constexpr int kPulses = 50;
  ASSERT_EQ(QZ_REALLOCD(0, kPulses * sizeof(qzsys_3datdepthlidar_pulse), &s->pulse_records, &error), QZ_SUCCESS);
  // Regrowing leaves the added elements unset, so just the ranges, whole numbers that a float
  // holds exactly, are filled and compared.
  for (int i = 0; i < kPulses; i++) s->pulse_records[i].range = 1.0f + i;
  s->num_pulses = s->num_pulses_alloc = s->pulse_room = s->counts_per_scan = kPulses;
  void *copy_ptr = nullptr;
  ASSERT_EQ(qzsys_3datdepthlidar_alloc(0, nullptr, &copy_ptr, &error), QZ_SUCCESS);
  auto *c = static_cast<qzsys_3datdepthlidar *>(copy_ptr);
  ASSERT_EQ(QZ_MALLOCD(0, 100 * sizeof(qzsys_3datdepthlidar_pulse), &c->pulse_records, &error), QZ_SUCCESS);
  c->pulse_room = 100;
  // The counts say 10 while the array has room for 100; the copy must raise the counts to match
  // the source.
  c->num_pulses_alloc = c->counts_per_scan = 10;
  ASSERT_EQ(qzsys_3datdepthlidar_copy(0, nullptr, ptr, copy_ptr, &error), QZ_SUCCESS);
  int kind = 0, nbath = 0, namp = 0, nss = 0;
  ASSERT_EQ(qzsys_3datdepthlidar_dimensions(0, nullptr, copy_ptr, &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
  EXPECT_EQ(nbath, kPulses);
  EXPECT_GE(c->num_pulses_alloc, kPulses);
  for (int i = 0; i < kPulses; i++) EXPECT_EQ(c->pulse_records[i].range, 1.0f + i) << i;
  // The teardown frees just the fixture's store, so this second one is released here.
  EXPECT_EQ(qzsys_3datdepthlidar_deall(0, nullptr, &copy_ptr, &error), QZ_SUCCESS);
}

TEST_F(Lidar231Store, LongCommentStaysWithinTheField) {
  const std::string text(3000, 'x');
  int time_i[7] = {0};
  ASSERT_EQ(
      qzsys_3datdepthlidar_insert(0, nullptr, ptr, QZ_DATA_COMMENT, time_i, 0.0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, text.c_str(), &error),
      QZ_SUCCESS);
  // The length counts the null byte, so the text kept is one character shorter than the field.
  EXPECT_EQ(s->comment_len, QZSYS_3DATDEPTHLIDAR_COMMENT);
  EXPECT_EQ(s->comment[QZSYS_3DATDEPTHLIDAR_COMMENT - 1], '\0');
  // Filled with 'y' so that a missing terminator would show as a longer string.
  std::vector<char> out(QZ_COMMENT_MAXLINE, 'y');
  int kind = 0, n = 0;
  double d = 0;
  ASSERT_EQ(
      qzsys_3datdepthlidar_extract(0, nullptr, ptr, &kind, time_i, &d, &d, &d, &d, &d, &n, &n, &n, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, out.data(), &error),
      QZ_SUCCESS);
  EXPECT_EQ(std::strlen(out.data()), QZSYS_3DATDEPTHLIDAR_COMMENT - 1u);
}

}  // namespace

}  // namespace test_3ddepthp
