// Formats 232 and 233 on files built byte by byte from the record layouts:
// the raw file read in time order through its index, the time-stamp repair,
// the soundings against a computation of the test's own, the processed
// format's round trip and byte-identical copy, and damaged or oversized
// files (wrong words, cut scans, long files, bad counts and lengths).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/formats/lidar/qzsys_3ddwissl.h"
#include "sonarcore/formats/lidar/tests/support/lidar_fixture.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_3dwissl {

namespace {

using qz::test::Bytes;
using qz::test::lidar::open_read;
using Blob = std::vector<unsigned char>;
constexpr double kDtr = M_PI / 180.0;

// The counts are what the header claims, not what a file built from it holds: small_file writes
// one scan per head under a header that says 20 and 20, and LongFileIsIndexedWhole writes 6000
// under 10 and 10.
struct RawHeader {
  uint16_t magic = 0x3D08;
  uint16_t sub_version = 1;
  uint16_t pulses = 10;
  // Signed and one byte wide in the file, so a test can also write a count of -1.
  int8_t soundings = 3;
  uint16_t scans_a = 20, scans_b = 20;
};

// A calibration set with a few recognisable values, zero elsewhere.
void calibration(Bytes &b, uint16_t sub_version, int head) {
  // The patch offsets below are relative to this start, since the second head's block follows the
  // first. The path (64 bytes) and the head number (4) make the 68 bytes taken off each block's
  // length.
  const size_t at = b.size();
  b.text(head == 0 ? "/cfg/head_a.cfg" : "/cfg/head_b.cfg", 64).i32(head + 1);
  if (sub_version == 1) {
    b.zeros(450 - 68);
    b.patch<float>(at + 170, 1.25f).patch<double>(at + 286, 0.5 + head).patch<float>(at + 330, 7.5f);
    b.patch<uint8_t>(at + 446, 0xAB);
  } else {
    // Sub-version 2 blocks are 407 bytes and sub-version 3 blocks 450, the same as sub-version 1.
    // A header of sub-version 1 or 3 is therefore 23 + 2 * 450 = 923 bytes, the figure the tests
    // below use as the start of the first record.
    b.zeros((sub_version == 3 ? 450 : 407) - 68);
    b.patch<double>(at + 283, 2.5).patch<double>(at + 399, -1.5 - head);
    if (sub_version == 3) b.patch<uint8_t>(at + 449, 0x5C);
  }
}

// The two file words, sizes and counts take 23 bytes; the magic number sits at offset 2 and the
// sub-version at offset 6, where tests patch or check them. Both calibration blocks are written in
// head order, A then B.
void header(Bytes &b, const RawHeader &h) {
  b.u16(0x3D47).u16(h.magic).u16(1).u16(h.sub_version).f32(-30.0f).f32(30.0f).u16(h.pulses).i8(h.soundings);
  b.u16(h.scans_a).u16(h.scans_b);
  calibration(b, h.sub_version, 0);
  calibration(b, h.sub_version, 1);
}

// The test's values of pulse i, sounding j of scan k.
float range_of(int k, int i, int j) {
  // Range 0 for the whole pulse, so in scan 0 pulse 3 has nothing to place. The next line gives a
  // range just under the 0.001 limit, which must count as no return although it is not zero.
  if ((i + k) % 7 == 3) return 0.0f;  // no return at all
  if (j == 2 && i % 2 == 0) return 0.0005f;
  return 5.0f + 0.25f * static_cast<float>(j) + 0.01f * static_cast<float>(i + k);
}
// The three patterns reach each flag. In scan 0, pulse 1 is all null at 1500 to 1502, and pulse 2
// has two returns of 4000, of which the first is good and the second 0x21. Other pulses get 2500,
// 2800 and 3100 in an order that turns with pulse and scan.
int16_t amplitude_of(int k, int i, int j) {
  if (i % 5 == 1) return static_cast<int16_t>(1500 + j);  // all below the threshold
  if (i % 5 == 2 && j < 2) return 4000;                   // equal strongest: the first wins
  return static_cast<int16_t>(2500 + 300 * ((j + i + k) % 3));
}
float angle_az_of(int i) {
  return -25.0f + 5.0f * static_cast<float>(i);
}
float angle_el_of(int i) {
  return 0.5f * static_cast<float>(i % 3);
}

struct Stamp {
  int year = 2024, month = 6, day = 3, hour = 14, minute = 0, second = 0, nanoseconds = 0;
};

// Stamp of a time given in seconds since 1970.
Stamp stamp_of(double t) {
  // The seventh element is in microseconds, while the record stores nanoseconds, hence the factor
  // 1000. Times finer than a microsecond are lost here, which is why the tests compare times to
  // 1e-6 s.
  int time_i[7];
  qz_get_date(0, t, time_i);
  return {time_i[0], time_i[1], time_i[2], time_i[3], time_i[4], time_i[5], time_i[6] * 1000};
}

// The leading part is 49 bytes. Each pulse adds 20 bytes of angles and offsets, then 4 per range
// and 2 per amplitude, and one more per sounding above sub-version 1. With 10 pulses of 3
// soundings a scan is 429 bytes in sub-version 1 and 459 in the later ones.
void raw_scan(Bytes &b, uint16_t id, const Stamp &t, int k, const RawHeader &h) {
  b.u16(id).u16(static_cast<uint16_t>(t.year)).u8(static_cast<uint8_t>(t.month)).u8(static_cast<uint8_t>(t.day));
  // 155 is the day of the year of 3 June 2024 (152 days up to the end of May), so it agrees with
  // the default stamp and with the times built from minute_m.
  b.u16(155).u16(static_cast<uint16_t>(t.hour)).u8(static_cast<uint8_t>(t.minute)).u8(static_cast<uint8_t>(t.second));
  b.u32(static_cast<uint32_t>(t.nanoseconds)).u8(7);
  // The fifth float is the scan's index. Tests read it back to learn which k a scan was built
  // from, so it must stay equal to k.
  b.f32(21.5f).f32(9.0f).f32(35.0f).f32(12.0f).f32(static_cast<float>(k)).f32(1.0f).f32(40.0f).i32(h.pulses);
  for (int i = 0; i < h.pulses; i++) {
    b.f32(angle_az_of(i)).f32(angle_el_of(i)).f32(0.01f).f32(-0.02f).f32(1.0e-4f * static_cast<float>(i));
    // All ranges of a pulse come first, then all amplitudes, then the extra bytes; they are not
    // interleaved per sounding. A negative count makes these loops run zero times.
    for (int j = 0; j < h.soundings; j++) b.f32(range_of(k, i, j));
    for (int j = 0; j < h.soundings; j++) b.i16(amplitude_of(k, i, j));
    // The extra byte holds 10 * pulse + sounding, for example 31 for pulse 3, sounding 1, so a
    // swapped pulse or slot shows in the value.
    if (h.sub_version > 1)
      for (int j = 0; j < h.soundings; j++) b.u8(static_cast<uint8_t>(10 * i + j));
  }
}

void comment(Bytes &b, const std::string &text) {
  b.u16(0x3D43).u16(static_cast<uint16_t>(text.size())).raw(text.data(), text.size());
}

double minute_m() {
  const int t[7] = {2024, 6, 3, 14, 0, 0, 0};
  double d = 0.0;
  qz_get_time(0, t, &d);
  return d;
}

// True time of scan k of a head: 4 s apart, head B 0.2 ms after head A;
// scan 1 falls on a whole minute and scan 16 on the next.
double true_time(int head, int k) {
  // With k = 1 this gives minute_m() and with k = 16 minute_m() + 60. Those two scans are the
  // anchors of the repair: 60 s over 15 steps gives back the 4 s spacing for every scan between
  // and around them.
  return minute_m() - 4.0 + 4.0 * k + (head == 1 ? 0.0002 : 0.0);
}
// The time stamp the instrument wrote: two stamps repeat the previous scan's.
double stamped_time(int head, int k) {
  // A6 carries A5's stamp and B11 carries B10's. Both lie between the anchor scans 1 and 16, so
  // the repair can work out their times from the spacing.
  if ((head == 0 && k == 6) || (head == 1 && k == 11)) return true_time(head, k - 1);
  return true_time(head, k);
}

// The survey file: 20 scans of each head written in blocks out of time
// order, a comment among them.
Bytes survey_file(const RawHeader &h = {}) {
  Bytes b;
  header(b, h);
  const auto scan = [&](int head, int k) {
    raw_scan(b, head == 0 ? 0x3D53 : 0x3D54, stamp_of(stamped_time(head, k)), k, h);
  };
  // In the file the order is A0 to A4, B0 to B9, the comment, A5 to A19, B10 to B19. A reader that
  // went by file position would give long runs of one head instead of alternating ones.
  for (int k = 0; k < 5; k++) scan(0, k);
  for (int k = 0; k < 10; k++) scan(1, k);
  comment(b, "wide swath lidar line 7");
  for (int k = 5; k < 20; k++) scan(0, k);
  for (int k = 10; k < 20; k++) scan(1, k);
  return b;
}

// Header, a comment, then scan 0 of each head.
Bytes small_file(const RawHeader &h) {
  Bytes b;
  header(b, h);
  comment(b, "wide swath lidar line 7");
  // Uses the true times, as no repeated stamp is wanted here. The comment comes first so that the
  // first scan starts at a known place, 27 bytes after the header.
  raw_scan(b, 0x3D53, stamp_of(true_time(0, 0)), 0, h);
  raw_scan(b, 0x3D54, stamp_of(true_time(1, 0)), 0, h);
  return b;
}

// One read's outcome, detached from the descriptor: the store is copied by value and its pulses
// into a vector, so it stays valid after later reads and after the file is closed.
struct Read {
  int status = 0, kind = 0, error = 0;
  qzsys_3ddwissl store{};
  std::vector<qzsys_3ddwissl_pulse> pulses;
};

Read read_one(void *ptr) {
  Read r;
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  r.status = qz_read_ping(0, ptr, store, &r.kind, &r.error);
  // This copies the pulse_data pointer as well, which still belongs to the descriptor's store. The
  // pulses are copied out through it and the pointer is then cleared, so nothing can later use or
  // free the driver's memory through a Read.
  r.store = *static_cast<qzsys_3ddwissl *>(store);
  if (r.store.pulse_data != nullptr)
    r.pulses.assign(r.store.pulse_data, r.store.pulse_data + r.store.num_pulses_alloc);
  // Code that needs a store with pulses again has to go through borrowed(), which points it at the
  // vector.
  r.store.pulse_data = nullptr;
  return r;
}

// Reads made earlier can be passed in; they stay at the front of the result. That lets a test read
// the header, change the index, and then go on in one list.
std::vector<Read> read_rest(void *ptr, std::vector<Read> out = {}, int limit = 10000) {
  return qz::test::lidar::read_rest(ptr, read_one, std::move(out), limit);
}

std::vector<Read> read_all(const std::string &path, int format, int limit = 10000) {
  return qz::test::lidar::read_file(path, format, read_one, limit);
}

// "H" header, "A"/"B" scan of a head, "C" comment, "E<n>" failure.
std::string shape(const std::vector<Read> &reads) {
  std::string v;
  for (const Read &r : reads) {
    if (!v.empty()) v += ' ';
    if (r.status != QZ_SUCCESS)
      v += "E" + std::to_string(r.error);
    else if (r.kind == QZ_DATA_PARAMETER)
      v += "H";
    else if (r.kind == QZ_DATA_DATA)
      v += (r.store.record_id & 1) ? "A" : "B";
    else if (r.kind == QZ_DATA_COMMENT)
      v += "C";
    else
      v += "K" + std::to_string(r.kind);
  }
  // The heads are told apart by the lowest bit of the record id: 0x3D53 and 0x3D73 are odd and
  // head A, 0x3D54 and 0x3D74 even and head B. The same letters therefore serve raw and processed
  // files.
  return v;
}

// The sounding of a raw scan as the test works it out: the beam's takeoff
// angle and azimuth from the scanner angles and the head's mounting, the
// strongest return of a pulse good when it passes 2000, other passing
// returns flagged 0x21, the rest null.
struct Expected {
  uint8_t flag;
  double across, along, depth;
};

// The mounting angles and lever arms are written out here rather than taken from the module, so
// the test does not inherit its numbers. Head A counts the scanner angles and pulse offsets with a
// negative sign, head B with a positive one.
Expected expected(int head, int k, int i, int j, int soundings) {
  const double s = head == 0 ? -1.0 : 1.0;
  const double x = head == 0 ? 0.012224004 : -0.012224004, y = head == 0 ? -0.120281954 : 0.120281954;
  const double z = 0.06200521, roll_m = head == 0 ? -22.08 : 22.08, pitch_m = head == 0 ? -4.68 : -5.01;
  const double r = range_of(k, i, j);
  // Only a return at or under 0.001 is expected at zero. One that is null for being weak still
  // gets its position below, and expect_soundings compares that position too.
  if (r <= 0.001) return {QZ_FLAG_NULL, 0, 0, 0};
  const double pitch = (angle_el_of(i) * s + pitch_m) * kDtr, roll = (90.0 - angle_az_of(i) * s + roll_m) * kDtr;
  // Theta is the angle from straight down and phi the direction from the across axis. Multiplied
  // out, across is r * cos(roll), along is r * sin(pitch) * sin(roll) and depth is r * cos(pitch)
  // * sin(roll), the shorter form that the long-scan test uses.
  const double theta = std::acos(std::cos(pitch) * std::sin(roll));
  const double phi = std::atan2(std::sin(pitch) * std::sin(roll), std::cos(roll));
  // The search ignores slots without a return, however loud, and uses a strict comparison so that
  // the first of equal amplitudes stays. The 2000 limit plays no part in it.
  int strongest = -1;
  for (int q = 0; q < soundings; q++)
    if (range_of(k, i, q) > 0.001 && amplitude_of(k, i, q) > 0 &&
        (strongest < 0 || amplitude_of(k, i, q) > amplitude_of(k, i, strongest)))
      strongest = q;
  uint8_t flag = amplitude_of(k, i, j) >= 2000 ? 0x21 : QZ_FLAG_NULL;
  // The strongest return is good only if it also passed 2000. If it did not, no weaker one did,
  // and the pulse has no good sounding.
  if (j == strongest && flag != QZ_FLAG_NULL) flag = QZ_FLAG_NONE;
  // The 0.01 and -0.02 are the per-pulse offsets raw_scan writes, turned by the head's sign; x, y
  // and z are the head's lever arms.
  return {flag, r * std::sin(theta) * std::cos(phi) + x + 0.01f * s,
          r * std::sin(theta) * std::sin(phi) + y - 0.02f * s, r * std::cos(theta) + z};
}

void expect_soundings(const Read &r, int head, int k, int soundings) {
  SCOPED_TRACE("head " + std::to_string(head) + " scan " + std::to_string(k));
  // A failed assertion here leaves only this helper, not the calling test, and keeps the loops
  // from using pulses of a record that is not a scan.
  ASSERT_EQ(r.kind, QZ_DATA_DATA);
  for (int i = 0; i < r.store.pulses_per_scan; i++) {
    for (int j = 0; j < soundings; j++) {
      SCOPED_TRACE("pulse " + std::to_string(i) + " sounding " + std::to_string(j));
      const qzsys_3ddwissl_sounding &q = r.pulses[i].soundings[j];
      const Expected e = expected(head, k, i, j, soundings);
      EXPECT_EQ(q.beamflag, e.flag);
      EXPECT_NEAR(q.acrosstrack, e.across, 1e-3);
      EXPECT_NEAR(q.alongtrack, e.along, 1e-3);
      EXPECT_NEAR(q.depth, e.depth, 1e-3);
    }
  }
}

double scan_time(const Read &r) {
  // The record's nanoseconds go back to microseconds for qz_get_time, the reverse of stamp_of.
  const int t[7] = {r.store.year,    r.store.month,   r.store.day, r.store.hour,
                    r.store.minutes, r.store.seconds, static_cast<int>(r.store.nanoseconds / 1000)};
  double d = 0.0;
  qz_get_time(0, t, &d);
  return d;
}

class Wissl : public qz::test::lidar::FileTest {};

TEST_F(Wissl, RawFileReadsInTimeOrderWithSoundings) {
  const auto reads = read_all(write(survey_file(), "survey.wissl"), QZF_3DWISSLR);
  // The comment's index time is its entry number: it follows the header.
  // The repeated stamps sort A6 with A5 and B11 with B10.
  std::string want = "H C";
  // The wanted order is worked out from the stamps as written, not the true times. Equal stamps
  // occur only within one head, so their order does not change the letters.
  std::vector<std::pair<double, char>> order;
  for (int head = 0; head < 2; head++)
    for (int k = 0; k < 20; k++) order.push_back({stamped_time(head, k), head == 0 ? 'A' : 'B'});
  std::stable_sort(order.begin(), order.end(), [](auto &a, auto &b) { return a.first < b.first; });
  for (const auto &o : order) want += std::string(" ") + o.second;
  EXPECT_EQ(shape(reads), want + " E4");
  // Header, comment, 40 scans and the read that finds the end make 43, so the scans are reads 2 to
  // 41.
  ASSERT_EQ(reads.size(), 43u);

  const Read &h = reads[0];
  EXPECT_EQ(h.store.pulses_per_scan, 10);
  EXPECT_EQ(h.store.soundings_per_pulse, 3);
  EXPECT_EQ(h.store.scan_count, 40u);
  EXPECT_STREQ(h.store.calibration_v1_b.cfg_path, "/cfg/head_b.cfg");
  EXPECT_EQ(h.store.calibration_v1_b.laser_head_no, 2);
  EXPECT_FLOAT_EQ(h.store.calibration_v1_a.az_ao_deg_to_volt, 1.25f);
  // The values come from calibration(): 0.5 + head is 1.5 for head B, and the head number is head
  // + 1. Checking B as well as A shows that the second block was taken from its own offset.
  EXPECT_DOUBLE_EQ(h.store.calibration_v1_b.temp_comp_poly2, 1.5);
  EXPECT_FLOAT_EQ(h.store.calibration_v1_a.el_angle_fixed_deg, 7.5f);
  EXPECT_EQ(h.store.calibration_v1_a.spare_int[0], 0xAB);
  EXPECT_STREQ(reads[1].store.comment, "wide swath lidar line 7");

  double last = 0.0;
  for (size_t n = 2; n < 42; n++) {
    const double t = scan_time(reads[n]);
    // Not strictly greater, because A6 and B11 still carry the stamp of the scan before them.
    EXPECT_GE(t, last) << "read " << n;
    last = t;
  }
  // The first scan of each head, A0 and B0.
  expect_soundings(reads[2], 0, 0, 3);
  expect_soundings(reads[3], 1, 0, 3);
  EXPECT_NEAR(scan_time(reads[3]), true_time(1, 0), 1e-6);
  // raw_scan writes 1e-4 * pulse, so pulse 4 has 4e-4 s.
  EXPECT_FLOAT_EQ(reads[2].pulses[4].time_offset, 4.0e-4f);
  EXPECT_EQ(reads[2].store.gain, 7);
  EXPECT_EQ(reads[2].store.days_since_jan_1, 155);
}

// The read call alone gives a scan's soundings null, whatever the scan
// read before left in the store; computing them then gives what the
// read slot gives.
TEST_F(Wissl, ReadCallAloneLeavesSoundingsNull) {
  const std::string path = write(survey_file(), "survey.wissl");
  const auto whole = read_all(path, QZF_3DWISSLR, 4);
  // With a limit of 4 the list stops before the end of the file, so it has no failure entry. Read
  // 3, scan B0, is the reference for the rest of the test.
  ASSERT_EQ(shape(whole), "H C A B");
  void *ptr = open_read(path, QZF_3DWISSLR);
  ASSERT_NE(ptr, nullptr);
  const auto first = read_rest(ptr, {}, 3);
  // After this the descriptor's store holds A0 with its soundings computed. These are the
  // leftovers that must not show up when B0 is read into the same store.
  ASSERT_EQ(shape(first), "H C A");
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  auto &s = *static_cast<qzsys_3ddwissl *>(store);
  int error = 0;
  // Calls the driver's read directly instead of qz_read_ping, so the computing step that normally
  // follows is not run.
  ASSERT_EQ(qzr_3dwisslr_rd_data(0, ptr, store, &error), QZ_SUCCESS);
  EXPECT_EQ(s.record_id, whole[3].store.record_id);
  EXPECT_EQ(s.bathymetry_calculated, 0u);
  for (int i = 0; i < s.pulses_per_scan; i++) {
    for (int j = 0; j < 3; j++) {
      const qzsys_3ddwissl_sounding &q = s.pulse_data[i].soundings[j];
      EXPECT_EQ(q.beamflag, QZ_FLAG_NULL) << i << " " << j;
      EXPECT_EQ(q.acrosstrack, 0.0f);
      EXPECT_EQ(q.alongtrack, 0.0f);
      EXPECT_EQ(q.depth, 0.0f);
    }
  }
  // The threshold 2000 and altitude 0 have to match what the read slot uses, or the comparison
  // below would differ in flags.
  ASSERT_EQ(qzsys_3ddwissl_calculatebathymetry(0, ptr, store, 2000.0, 0.0, &error), QZ_SUCCESS);
  // Compared byte for byte, so slots past the three soundings must be equal too, not only the
  // computed ones.
  for (int i = 0; i < s.pulses_per_scan; i++)
    EXPECT_EQ(std::memcmp(s.pulse_data[i].soundings, whole[3].pulses[i].soundings, sizeof s.pulse_data[i].soundings), 0)
        << "pulse " << i;
  qz_close(0, &ptr, &error);
}

TEST_F(Wissl, RepairedTimesSpaceRepeatedStamps) {
  void *ptr = open_read(write(survey_file(), "survey.wissl"), QZF_3DWISSLR);
  ASSERT_NE(ptr, nullptr);
  auto reads = read_rest(ptr, {}, 1);  // the first read builds the index
  int n = 0, error = 0;
  void *own = nullptr;
  ASSERT_EQ(qz_indextable(0, ptr, &n, &own, &error), QZ_SUCCESS);
  // One header, one comment and 40 scans.
  ASSERT_EQ(n, 42);
  // The repair works on a copy; the descriptor's own table stays as it was until
  // qz_indextableapply is called.
  std::vector<qz_indextable_entry> table(static_cast<qz_indextable_entry *>(own),
                                         static_cast<qz_indextable_entry *>(own) + n);
  // The same number is given to qz_indextableapply below, which ties these entries to this file.
  for (auto &e : table) e.file_number = 3;
  ASSERT_EQ(qz_indextablefix(0, ptr, n, table.data(), &error), QZ_SUCCESS);
  // Sorted by class, then by order in the file.
  EXPECT_EQ(table[1].record_class, 1);
  // Entries 1 to 20 are head A and 21 to 40 head B, each in file order, so k can be used as an
  // offset into either run.
  EXPECT_EQ(table[20].class_counter, 19);
  for (int k = 0; k < 20; k++) {
    SCOPED_TRACE(k);
    // Anchors A1 and A16 are 60 s apart over 15 steps, so A6 moves from minute_m() + 16 to + 20.
    // A0 lies before the first anchor and is found by stepping back 4 s.
    EXPECT_NEAR(table[1 + k].corrected_time, true_time(0, k), 1e-6);
    EXPECT_NEAR(table[21 + k].corrected_time, true_time(1, k), 1e-6);
  }
  // From here the reads go by the corrected order. The header has been read already, so the list
  // goes on with the comment.
  ASSERT_EQ(qz_indextableapply(0, ptr, n, table.data(), 3, &error), QZ_SUCCESS);
  reads = read_rest(ptr, reads);
  error = 0;
  qz_close(0, &ptr, &error);
  // The header was read; the comment and the 40 scans follow in repaired order.
  ASSERT_EQ(reads.size(), 43u);
  EXPECT_EQ(reads[1].kind, QZ_DATA_COMMENT);
  std::vector<double> head_times[2];
  // Odd record ids are head A, as in shape(). Splitting by head lets each run be compared with its
  // own k.
  for (size_t r = 2; r < 42; r++) head_times[reads[r].store.record_id & 1 ? 0 : 1].push_back(scan_time(reads[r]));
  for (int head = 0; head < 2; head++) {
    ASSERT_EQ(head_times[head].size(), 20u);
    for (int k = 0; k < 20; k++) EXPECT_NEAR(head_times[head][k], true_time(head, k), 1e-6) << head << " " << k;
  }
  // Before the repair each of these pairs had the same time.
  EXPECT_GT(head_times[0][6], head_times[0][5]);
  EXPECT_GT(head_times[1][11], head_times[1][10]);
}

// The driver's own time-stamp hook changes nothing; the repair is the
// store's, above.
TEST_F(Wissl, DriverTimeStampHookLeavesTheTable) {
  void *ptr = open_read(write(survey_file(), "survey.wissl"), QZF_3DWISSLR);
  ASSERT_NE(ptr, nullptr);
  read_rest(ptr, {}, 1);
  int n = 0, error = 0;
  void *own = nullptr;
  ASSERT_EQ(qz_indextable(0, ptr, &n, &own, &error), QZ_SUCCESS);
  ASSERT_GT(n, 0);
  const auto *first = static_cast<const qz_indextable_entry *>(own);
  std::vector<qz_indextable_entry> table(first, first + n);
  // Set to a value no success leaves behind, so the check below shows that the hook itself sets
  // the error to none.
  error = 99;
  EXPECT_EQ(qzr_3dwisslr_fixtimestamps(0, ptr, n, table.data(), 3, &error), QZ_SUCCESS);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  // The hook was given the copy, and the descriptor's table serves as the untouched reference.
  EXPECT_EQ(std::memcmp(table.data(), first, sizeof(qz_indextable_entry) * static_cast<size_t>(n)), 0);
  qz_close(0, &ptr, &error);
}

TEST_F(Wissl, RepairNeedsTwoAnchors) {
  // One head's run of five entries: the table case, the times and the
  // corrected times wanted.
  struct Case {
    // In the second case the anchors are entries 1 and 4, at m and m + 60. Three steps between
    // them give 20 s, so the entries become m + 20 and m + 40, and entry 0 becomes m - 20. In the
    // third case entry 0 is on a whole minute but is not used, so the anchors are again entries 1
    // and 4.
    const char *name;
    std::vector<double> times;
    std::vector<double> want;
  };
  const double m = minute_m();
  const Case cases[] = {
      {"one anchor keeps every time", {m - 8, m - 4, m, m + 4, m + 4}, {m - 8, m - 4, m, m + 4, m + 4}},
      {"anchors respace between them and extrapolate outside", {m - 1, m, m + 10, m + 10, m + 60},
       {m - 20, m, m + 20, m + 40, m + 60}},
      {"a first entry is never an anchor", {m, m + 60, m + 70, m + 70, m + 120}, {m + 40, m + 60, m + 80, m + 100, m + 120}},
      {"just before a whole minute is no anchor", {m - 0.0001, m + 1, m + 2, m + 3, m + 60.0001},
       {m - 0.0001, m + 1, m + 2, m + 3, m + 60.0001}},
  };
  qz_io_descriptor d{};
  qzsys_3ddwissl own{};
  // The function finds the pulse count through the descriptor's own_store, so this otherwise empty
  // descriptor needs a store behind it.
  own.pulses_per_scan = 1000;  // T = 0.0575 s
  d.own_store = &own;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<qz_indextable_entry> t(c.times.size());
    for (size_t k = 0; k < t.size(); k++) {
      t[k].record_class = 2;
      // Entry 0 is handed in with counter 4 and the last time. The results are checked by
      // position, so the function has to sort the table in place by class_counter before it looks
      // for anchors.
      t[k].class_counter = static_cast<int32_t>(t.size() - 1 - k);  // given in reverse
      t[k].recorded_time = c.times[t.size() - 1 - k];
    }
    int error = -1;
    ASSERT_EQ(qzsys_3ddwissl_indextablefix(0, &d, static_cast<int>(t.size()), t.data(), &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    for (size_t k = 0; k < t.size(); k++) EXPECT_NEAR(t[k].corrected_time, c.want[k], 1e-6) << k;
  }
}

TEST_F(Wissl, ProcessedFormatKeepsScansAndCopiesIdentically) {
  // Sub-version 3 is chosen because it carries the extra byte of each sounding and the
  // calibration's last byte, both of which must survive the conversion.
  const std::string raw = write(survey_file(RawHeader{.sub_version = 3}), "survey.wissl");
  const auto from_raw = read_all(raw, QZF_3DWISSLR);
  void *in = open_read(raw, QZF_3DWISSLR), *out = nullptr;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, dir.path("processed.233").c_str(), QZF_3DWISSLP, &out, &beams, &amps, &pixels, &error),
            QZ_SUCCESS);
  const auto copied = qz::test::copy_records(in, out);
  // The failed read at the end of the file is not a record, hence 42 and not 43.
  EXPECT_EQ(copied.records_written, 42);
  // The output is closed before it is read back, so that the whole file is on disk by then.
  qz_close(0, &out, &error);
  qz_close(0, &in, &error);

  const auto processed = read_all(dir.path("processed.233"), QZF_3DWISSLP);
  ASSERT_EQ(shape(processed), shape(from_raw));
  EXPECT_EQ(processed[0].store.magic_number, 0x3D09);
  EXPECT_EQ(processed[0].store.sub_version, 3);
  EXPECT_EQ(processed[0].store.calibration_v2_a.sub3_byte, 0x5C);
  // calibration() writes -1.5 - head, which is -2.5 for head B.
  EXPECT_DOUBLE_EQ(processed[0].store.calibration_v2_b.scanner_pos_polynom_5, -2.5);
  for (size_t n = 2; n < 42; n++) {
    SCOPED_TRACE(n);
    const Read &a = from_raw[n], &b = processed[n];
    // Raw 0x3D53 and 0x3D54 become 0x3D73 and 0x3D74 in the processed format; the low bit that
    // names the head is unchanged.
    EXPECT_EQ(b.store.record_id, a.store.record_id + 0x20);
    EXPECT_DOUBLE_EQ(scan_time(b), scan_time(a));
    EXPECT_EQ(b.store.index, a.store.index);
    for (int i = 0; i < 10; i++) {
      for (int j = 0; j < 3; j++) {
        const auto &p = a.pulses[i].soundings[j], &q = b.pulses[i].soundings[j];
        EXPECT_EQ(q.beamflag, p.beamflag);
        // For a null sounding only the flag is compared, since its other values need not survive.
        if (p.beamflag == QZ_FLAG_NULL) continue;
        EXPECT_EQ(q.range, p.range);
        EXPECT_EQ(q.amplitude, p.amplitude);
        EXPECT_EQ(q.extra_byte, p.extra_byte);
        EXPECT_EQ(q.depth, p.depth);
        EXPECT_EQ(q.acrosstrack, p.acrosstrack);
      }
      // Pulses without a sounding are not written and read back as zero.
      bool empty = true;
      // Pulse 1, for example, has amplitudes of 1500 to 1502 in every scan and so no sounding. Its
      // raw azimuth of -20 comes back as 0.
      for (int j = 0; j < 3; j++) empty = empty && a.pulses[i].soundings[j].beamflag == QZ_FLAG_NULL;
      if (empty)
        EXPECT_EQ(b.pulses[i].angle_az, 0.0f);
      else
        EXPECT_EQ(b.pulses[i].angle_az, a.pulses[i].angle_az);
    }
  }
  const auto again = qz::test::copy_file(QZF_3DWISSLP, dir.path("processed.233"), dir.path("copy.233"));
  EXPECT_EQ(again.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(again.records_written, 42);
  EXPECT_EQ(qz::test::read_file(dir.path("copy.233")), qz::test::read_file(dir.path("processed.233")));
}

TEST_F(Wissl, LongFileIsIndexedWhole) {
  // The header claims 20 scans, far below the 6000 that follow, so an index limited to the
  // header's counts would lose nearly all of them.
  const RawHeader h{.pulses = 1, .soundings = 1, .scans_a = 10, .scans_b = 10};
  Bytes b;
  header(b, h);
  for (int k = 0; k < 6000; k++) raw_scan(b, 0x3D53, stamp_of(minute_m() + 0.05 * k), k, h);
  void *ptr = open_read(write(b, "long.wissl"), QZF_3DWISSLR);
  ASSERT_NE(ptr, nullptr);
  auto reads = read_rest(ptr, {}, 7000);
  int n = 0, error = 0;
  void *table = nullptr;
  qz_indextable(0, ptr, &n, &table, &error);
  // The header and 6000 scans. The list has one read more, the failure at the end, and reads[6000]
  // is the last scan, k = 5999.
  EXPECT_EQ(n, 6001);
  qz_close(0, &ptr, &error);
  ASSERT_EQ(reads.size(), 6002u);
  EXPECT_EQ(reads.back().error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(reads[6000].status, QZ_SUCCESS);
  EXPECT_EQ(reads[6000].store.index, 5999.0f);
}

TEST_F(Wissl, DamagedRawFiles) {
  struct Case {
    const char *name;
    // A plain function pointer, so the builders below may not capture; each makes its own header.
    Bytes (*build)();
    std::string want;
  };
  const Case cases[] = {
      {"processed words", [] {
         Bytes b = survey_file();
         // Offset 2 is the magic number; 0x3D09 is the one of the processed format, which the raw
         // format must not accept.
         b.patch<uint16_t>(2, 0x3D09);
         return b;
       },
       "E4"},
      {"too short for a header", [] { return Bytes().u16(0x3D47).u16(0x3D08).u16(1); }, "E4"},
      {"scan cut by the end", [] {
         const RawHeader h{};
         Bytes b;
         header(b, h);
         for (int k = 0; k < 3; k++) raw_scan(b, 0x3D54, stamp_of(minute_m() + k), k, h);
         Bytes cut;
         // Adds the first 100 bytes of scan 0 again after three whole scans. A scan is 429 bytes
         // here, so this is a valid start without its end and must not be indexed as a scan.
         cut.raw(b.data()).raw(b.data().data() + 923, 100);
         return cut;
       },
       "H B B B E4"},
      {"stray bytes between records", [] {
         const RawHeader h{};
         Bytes b;
         header(b, h);
         // The bytes are 3D 00 00 53, and the next record starts with 53 3D. The stray bytes look
         // like parts of a record id, and the last one repeats the low byte of the real id, so the
         // search has to move on one byte at a time to find the record.
         b.u8(0x3D).u16(0x0000).u8(0x53);
         raw_scan(b, 0x3D53, stamp_of(minute_m()), 0, h);
         // The comment is written after the scan but expected before it, because its index time is
         // an entry number, far smaller than a time in seconds since 1970.
         comment(b, "x");
         return b;
       },
       "H C A E4"},
      {"stray bytes after scans", [] {
         const RawHeader h{};
         Bytes b;
         header(b, h);
         for (int k = 0; k < 2; k++) raw_scan(b, 0x3D53, stamp_of(minute_m() + k), k, h);
         // The same stray bytes in the middle of the file: the scans before them and all records
         // after them must still be indexed.
         b.u8(0x3D).u16(0x0000).u8(0x53);
         raw_scan(b, 0x3D54, stamp_of(minute_m() + 2), 2, h);
         comment(b, "x");
         raw_scan(b, 0x3D53, stamp_of(minute_m() + 3), 3, h);
         return b;
       },
       "H C A A B A E4"},
      {"more soundings than a pulse holds", [] { return survey_file(RawHeader{.soundings = 6}); }, "E3"},
      {"negative soundings", [] { return survey_file(RawHeader{.soundings = -1}); }, "E3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shape(read_all(write(c.build(), "damaged.wissl"), QZF_3DWISSLR)), c.want);
  }
}

// A count of soundings no pulse holds, in many pulses, gives scans of
// gigabytes; the file is refused without room made for one, and a header
// counting more scans than the file holds gets no index of that length.
TEST_F(Wissl, HeaderCountsMakeNoRoomBeyondTheFile) {
  const struct {
    const char *name;
    RawHeader h;
    std::string want;
  } cases[] = {
      {"soundings no pulse holds", RawHeader{.pulses = 5000, .soundings = -1}, "E3"},
      {"scans the file cannot hold", RawHeader{.pulses = 1, .soundings = 1, .scans_a = 65535, .scans_b = 65535},
       "H E4"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b;
    header(b, c.h);
    void *ptr = open_read(write(b, "counts.wissl"), QZF_3DWISSLR);
    ASSERT_NE(ptr, nullptr);
    const auto reads = read_rest(ptr);
    int n = 0, nmax = 0, overflow = 0, error = 0;
    // Taken while the file is still open, because closing releases the descriptor's memory and
    // would hide what was held.
    size_t held = 0;
    qz_memory_status(0, &n, &nmax, &overflow, &held, &error);
    qz_close(0, &ptr, &error);
    EXPECT_EQ(shape(reads), c.want);
    // One mebibyte is more than these small files need and far less than room for the claimed
    // scans would take.
    EXPECT_LT(held, size_t{1} << 20);
  }
}

TEST_F(Wissl, UnreachableRecordEndsThatReadOnly) {
  void *ptr = open_read(write(survey_file(), "survey.wissl"), QZF_3DWISSLR);
  ASSERT_NE(ptr, nullptr);
  auto reads = read_rest(ptr, {}, 1);
  int n = 0, error = 0;
  void *table = nullptr;
  qz_indextable(0, ptr, &n, &table, &error);
  ASSERT_GT(n, 3);
  // This writes into the descriptor's own table, not a copy, so it takes effect without
  // qz_indextableapply. Entry 2 is the first scan, A0, after the header and the comment.
  static_cast<qz_indextable_entry *>(table)[2].file_offset = -100;
  for (int k = 0; k < 3; k++) reads.push_back(read_one(ptr));
  qz_close(0, &ptr, &error);
  // Only A0 fails. The read after it takes the next entry, B0, so a bad position does not end the
  // reading.
  EXPECT_EQ(shape(reads), "H C E4 B");
}

TEST_F(Wissl, PipeIsRefusedAloud) {
  // The file in a named pipe: its records are read by position, which a pipe
  // cannot give, and every read fails as a file that cannot be opened rather
  // than as one without records.
  const auto bytes = survey_file().data();
  // Nothing reads the pipe while it is filled, so a write beyond its capacity would block the test
  // forever. The file is about 18 kB.
  ASSERT_LT(bytes.size(), 65536u) << "the pipe holds it all";
  const std::string fifo = dir.path("pipe.wissl");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR);  // keeps the reader's open from waiting
  ASSERT_GE(writer, 0);
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Opening still succeeds; the refusal comes with the first read.
  void *ptr = open_read(fifo, QZF_3DWISSLR);
  close(writer);  // the pipe ends after the file
  ASSERT_NE(ptr, nullptr);
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  int kind = 0, error = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_read_ping(0, ptr, store, &kind, &error), QZ_FAILURE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  EXPECT_NE(err.find("pipe.wissl is not a regular file"), std::string::npos) << err;
  // Cleared so that the second read has to report the failure itself.
  error = 0;
  EXPECT_EQ(qz_read_ping(0, ptr, store, &kind, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL) << "and so on every read";
  qz_close(0, &ptr, &error);
}

// Records are read where the index put them, the file cut after opening:
// each read starts where the one before stopped, a cut scan counts the
// bytes it got, and scans before the cut still read.
TEST_F(Wissl, FileCutAfterOpeningKeepsPositionsAndCounts) {
  const RawHeader h{};
  Bytes b;
  header(b, h);
  std::vector<size_t> a_at, b_at;
  for (int k = 0; k < 3; k++) {
    a_at.push_back(b.size());
    raw_scan(b, 0x3D53, stamp_of(true_time(0, k)), k, h);
  }
  for (int k = 0; k < 3; k++) {
    b_at.push_back(b.size());
    raw_scan(b, 0x3D54, stamp_of(true_time(1, k)), k, h);
  }
  // The file holds A0 to A2 at 923, 1352 and 1781 and B0 to B2 at 2210, 2639 and 3068, each 429
  // bytes. The cut at 2639 + 214 = 2853 falls inside B1.
  const size_t scan = a_at[1] - a_at[0], cut = b_at[1] + scan / 2;
  const std::string path = write(b, "cut.wissl");
  void *ptr = open_read(path, QZF_3DWISSLR);
  ASSERT_NE(ptr, nullptr);
  EXPECT_EQ(shape({read_one(ptr)}), "H");  // the whole file indexed
  // Done after the first read, so the index still lists B1 and B2 at their full positions although
  // the file now ends before them.
  std::filesystem::resize_file(path, cut);
  const auto &d = *static_cast<const qz_io_descriptor *>(ptr);
  struct Step {
    const char *want;
    // from is where the file stood before the read, not where the record lies. A1 is stored at
    // 1352, but its read starts from 2639, the end of B0 read just before.
    size_t from, bytes;
  };
  // Time order: A0 B0 A1 B1 A2 B2; B1 is cut, B2 beyond the end.
  const Step steps[] = {{"A", 923, scan},
                        {"B", a_at[0] + scan, scan},
                        {"A", b_at[0] + scan, scan},
                        {"E4", a_at[1] + scan, scan / 2},
                        {"A", cut, scan},
                        {"E4", a_at[2] + scan, 0}};
  for (const Step &step : steps) {
    SCOPED_TRACE(std::string(step.want) + " from " + std::to_string(step.from));
    // file_bytes_read is a running total, so a single read's count is the difference. The cut B1
    // counts the 214 bytes it found and B2, beyond the end, none.
    const int before = d.file_bytes_read;
    const Read r = read_one(ptr);
    EXPECT_EQ(shape({r}), step.want);
    EXPECT_EQ(d.file_record_pos, static_cast<int>(step.from));
    EXPECT_EQ(d.file_bytes_read - before, static_cast<int>(step.bytes));
    // The store's index is the k given to raw_scan, so the scan can be compared with the right
    // values.
    if (r.status == QZ_SUCCESS && r.kind == QZ_DATA_DATA)
      expect_soundings(r, r.store.record_id & 1 ? 0 : 1, static_cast<int>(r.store.index), h.soundings);
  }
  int error = 0;
  qz_close(0, &ptr, &error);
}

TEST_F(Wissl, DamagedProcessedScansAreSkippedByLength) {
  // A processed file of one good scan, then damaged copies of it, then the
  // good scan again: each damaged one is -9 and the next read goes on.
  Bytes raw = small_file(RawHeader{});
  void *in = open_read(write(raw, "one.wissl"), QZF_3DWISSLR), *out = nullptr;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, dir.path("one.233").c_str(), QZF_3DWISSLP, &out, &beams, &amps, &pixels, &error),
            QZ_SUCCESS);
  qz::test::copy_records(in, out, nullptr);
  qz_close(0, &out, &error);
  qz_close(0, &in, &error);
  const Blob good = qz::test::read_file(dir.path("one.233"));
  // Header 923, comment 4 + 23, then the first scan.
  const size_t scan = 923 + 27;
  // The low byte of 0x3D73, a processed head A scan. It confirms the hand-computed offset before
  // the damage is placed relative to it.
  ASSERT_EQ(good[scan], 0x73);
  // The length field follows the 2-byte id and counts neither the id nor itself, so the whole
  // record is 6 bytes longer.
  const size_t first_length = qz::get_le<uint32_t>(good.data() + scan + 2) + 6;
  struct Case {
    const char *name;
    size_t offset;
    uint32_t value;
    int width;
    size_t kept;  // bytes of the damaged record in the file
  };
  // The scan has 10 pulses numbered 0 to 9, so a pulse number of 10 and 11 valid pulses are each
  // the first value out of range. 30 soundings would fit 10 pulses of 3, so only the record's
  // length shows that this count is wrong.
  const Case cases[] = {
      {"length beyond the buffer", 2, 60000, 4, 6 + 60000},
      {"length short of the fixed part", 2, 50, 4, 6 + 50},
      {"pulse number beyond the scan", 106, 10, 2, first_length},
      {"valid pulses beyond the scan", 102, 11, 2, first_length},
      {"counts beyond the length", 104, 30, 2, first_length},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Blob bad(good.begin() + static_cast<long>(scan), good.begin() + static_cast<long>(scan + first_length));
    // Filled with zeros up to the longest claimed length, so that in the first case all 60000
    // bytes are present and the reader can step over them to the next record.
    bad.resize(60006, 0);
    if (c.width == 4)
      qz::put_le<uint32_t>(bad.data() + c.offset, c.value);
    else
      qz::put_le<uint16_t>(bad.data() + c.offset, static_cast<uint16_t>(c.value));
    Bytes b;
    // Each file is the good header and comment, the damaged scan cut to the length it claims, then
    // the good scan. If the reader skipped by anything but the stated length, it would not land on
    // the last scan.
    b.raw(good.data(), scan).raw(bad.data(), c.kept).raw(good.data() + scan, first_length);
    EXPECT_EQ(shape(read_all(write(b, "bad.233"), QZF_3DWISSLP)), "H C E-9 A E4");
  }
}

// A store that borrows a read's pulses, as a source for the module's copy.
qzsys_3ddwissl borrowed(const Read &r) {
  // The pulses still belong to the Read, which must outlive the result. Use it only as a source:
  // the const_cast would let a write through, and the pointer must never be freed.
  qzsys_3ddwissl s = r.store;
  s.pulse_data = const_cast<qzsys_3ddwissl_pulse *>(r.pulses.data());
  s.num_pulses_alloc = static_cast<int32_t>(r.pulses.size());
  return s;
}

TEST_F(Wissl, WriterHeaderStates) {
  const auto reads = read_all(write(small_file(RawHeader{.sub_version = 2}), "v2.wissl"), QZF_3DWISSLR);
  ASSERT_EQ(shape(reads), "H C A B E4");
  EXPECT_EQ(reads[0].store.calibration_v2_a.laser_head_no, 1);
  EXPECT_DOUBLE_EQ(reads[0].store.calibration_v2_a.trigger_level_volt, 2.5);
  // 10 * 3 + 1, from raw_scan's rule for the extra byte.
  EXPECT_EQ(reads[2].pulses[3].soundings[1].extra_byte, 31);

  // A comment first leaves a placeholder that the first scan's header
  // overwrites; a second header rewrites the first 923 bytes only.
  void *out = nullptr;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  const std::string path = dir.path("written.wissl");
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_3DWISSLR, &out, &beams, &amps, &pixels, &error), QZ_SUCCESS);
  auto *s = static_cast<qzsys_3ddwissl *>(static_cast<qz_io_descriptor *>(out)->own_store);
  // Comment, scan A0, header. This order makes the writer pass through each state: a placeholder,
  // the header filled in from the scan's store, and a late header that must add nothing to the end
  // of the file.
  for (int n : {1, 2, 0}) {
    qzsys_3ddwissl src = borrowed(reads[static_cast<size_t>(n)]);
    ASSERT_EQ(qzsys_3ddwissl_copy(0, nullptr, &src, s, &error), QZ_SUCCESS);
    EXPECT_EQ(qz_write_ping(0, out, s, &error), QZ_SUCCESS) << n;
  }
  qz_close(0, &out, &error);
  const Blob bytes = qz::test::read_file(path);
  // A 923-byte header, the comment record of 4 + 23 bytes, and one scan of 49 bytes plus 10 pulses
  // of 20 bytes with 3 soundings of 7: 1409 in all. A header appended in place of one rewritten
  // would change the size.
  ASSERT_EQ(bytes.size(), 923u + 4 + 23 + 49 + 10 * (20 + 3 * 7));
  EXPECT_EQ(qz::get_le<uint16_t>(bytes.data() + 2), 0x3D08);
  EXPECT_EQ(qz::get_le<uint16_t>(bytes.data() + 6), 3) << "sub-version 2 is written as 3";
  EXPECT_EQ(qz::get_le<uint16_t>(bytes.data() + 923), 0x3D43);
  const auto back = read_all(path, QZF_3DWISSLR);
  ASSERT_EQ(shape(back), "H C A E4");
  EXPECT_DOUBLE_EQ(back[0].store.calibration_v2_a.trigger_level_volt, 2.5);
  // The source was sub-version 2, whose calibration blocks end before this byte, so the longer
  // block written out has zero there.
  EXPECT_EQ(back[0].store.calibration_v2_a.sub3_byte, 0) << "no sub-version-3 fields were held";
  expect_soundings(back[2], 0, 0, 3);

  // A comment alone keeps its placeholder header, which its format reads.
  const std::string only = dir.path("only.233");
  ASSERT_EQ(qz_write_init(0, only.c_str(), QZF_3DWISSLP, &out, &beams, &amps, &pixels, &error), QZ_SUCCESS);
  s = static_cast<qzsys_3ddwissl *>(static_cast<qz_io_descriptor *>(out)->own_store);
  int t[7] = {0};
  ASSERT_EQ(qzsys_3ddwissl_insert(0, out, s, QZ_DATA_COMMENT, t, 0.0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, "solo", &error),
            QZ_SUCCESS);
  EXPECT_EQ(qz_write_ping(0, out, s, &error), QZ_SUCCESS);
  qz_close(0, &out, &error);
  // The expected placeholder is all zeros except the file word 0x3D47 and the processed magic
  // 0x3D09, both low byte first.
  Blob want(923, 0);
  want[0] = 0x47, want[1] = 0x3D, want[2] = 0x09, want[3] = 0x3D;
  // int{'s'} keeps every element an int, as the loop's braced list needs one common type. The
  // bytes are the comment id 0x3D43, the length 4 and the text.
  for (int c : {0x43, 0x3D, 4, 0, int{'s'}, int{'o'}, int{'l'}, int{'o'}}) want.push_back(static_cast<unsigned char>(c));
  EXPECT_EQ(qz::test::read_file(only), want);
  EXPECT_EQ(shape(read_all(only, QZF_3DWISSLP)), "H C E4");
}

TEST_F(Wissl, FailedHeaderWriteStopsTheWriter) {
  // /dev/full is a Linux device on which every write fails as if the disk were full.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (int format : {QZF_3DWISSLR, QZF_3DWISSLP}) {
    SCOPED_TRACE(format);
    void *out = nullptr;
    int beams = 0, amps = 0, pixels = 0, error = 0;
    ASSERT_EQ(qz_write_init(0, "/dev/full", format, &out, &beams, &amps, &pixels, &error), QZ_SUCCESS);
    auto *s = static_cast<qzsys_3ddwissl *>(static_cast<qz_io_descriptor *>(out)->own_store);
    s->kind = QZ_DATA_PARAMETER;
    EXPECT_EQ(qz_write_ping(0, out, s, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
    // After the failed header a comment must fail as well, since a record without a header before
    // it would leave an unreadable file. The error is cleared first so that the second failure has
    // to set its own.
    s->kind = QZ_DATA_COMMENT;
    error = 0;
    EXPECT_EQ(qz_write_ping(0, out, s, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
    qz_close(0, &out, &error);
  }
}

// Works on a bare store with no file or descriptor, so a test can set single values of a scan and
// call the module's functions directly.
class WisslStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qzsys_3ddwissl_alloc(0, nullptr, &ptr, &error), QZ_SUCCESS);
    s = static_cast<qzsys_3ddwissl *>(ptr);
    s->kind = QZ_DATA_DATA;
    // Head B, whose angles count with a positive sign, so expected values need no sign change. The
    // mounting offsets are left unset.
    s->record_id = 0x3D54;
    s->year = 2024, s->month = 6, s->day = 3, s->hour = 14;
    s->pulses_per_scan = 1;
    s->soundings_per_pulse = 3;
    int e = 0;
    // Allocated through the library's allocator, because qzsys_3ddwissl_deall in TearDown has to
    // be able to release it. num_pulses_alloc must always match the size allocated here.
    ASSERT_EQ(QZ_MALLOCD(0, sizeof(qzsys_3ddwissl_pulse), &s->pulse_data, &e), QZ_SUCCESS);
    std::memset(s->pulse_data, 0, sizeof(qzsys_3ddwissl_pulse));
    s->num_pulses_alloc = 1;
  }
  void TearDown() override { EXPECT_EQ(qzsys_3ddwissl_deall(0, nullptr, &ptr, &error), QZ_SUCCESS); }
  void *ptr = nullptr;
  qzsys_3ddwissl *s = nullptr;
  int error = 0;
};

TEST_F(WisslStore, StrongestReturnOfAPulse) {
  struct Case {
    const char *name;
    float range[3];
    int16_t amp[3];
    double altitude;
    uint8_t want[3];
  };
  // 0x00 is good, 0x21 passed but was not the strongest, 0x01 is null. In the fourth case the
  // return at 14 is strongest with 2600 but its weighted amplitude falls below 2000, so it is
  // null; the 2100 at range 10 passes, yet is not promoted in its place.
  const Case cases[] = {
      {"equal strongest: the first is good", {5, 6, 7}, {3000, 3000, 2500}, 0, {0x00, 0x21, 0x21}},
      {"strongest below the threshold: none good", {5, 6, 0}, {1500, 1800, 9000}, 0, {0x01, 0x01, 0x01}},
      {"a loud slot without a return is not the strongest", {5, 0, 7}, {2500, 9000, 2600}, 0, {0x21, 0x01, 0x00}},
      {"strongest weighted below the threshold: none good", {10, 14, 0}, {2100, 2600, 9000}, 10, {0x21, 0x01, 0x01}},
      {"at the expected range the weight is one", {10, 12, 14}, {2000, 1990, 1900}, 10, {0x00, 0x01, 0x01}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (int j = 0; j < 3; j++) s->pulse_data[0].soundings[j] = {c.range[j], c.amp[j], 0, 0, 0, 0, 0};
    // With azimuth 0 and no roll offset the beam points straight down, so depth equals range.
    s->pulse_data[0].angle_az = 0.0f;
    s->headb_offset_roll_deg = 0.0;
    ASSERT_EQ(qzsys_3ddwissl_calculatebathymetry(0, nullptr, ptr, 2000.0, c.altitude, &error), QZ_SUCCESS);
    for (int j = 0; j < 3; j++) EXPECT_EQ(s->pulse_data[0].soundings[j].beamflag, c.want[j]) << j;
  }
  double depth = 0.0, altitude = -1.0;
  int kind = 0;
  ASSERT_EQ(qzsys_3ddwissl_extract_altitude(0, nullptr, ptr, &kind, &depth, &altitude, &error), QZ_SUCCESS);
  // Rests on what the last case of the table left behind, a good sounding at range 10. A case
  // added after it changes this value.
  EXPECT_NEAR(altitude, 10.0, 1e-4);  // straight down, no mounting offsets set
}

// Every count of returns a pulse can hold, and one past it, which counts
// as the most: the returns within the count get their sounding and flag
// (the strongest, the last, good), those past it are left as they were.
TEST_F(WisslStore, EveryCountOfReturns) {
  constexpr uint8_t kUntouched = 0x55;
  for (const int count : {0, 1, 2, 3, 4, 5, 7}) {
    SCOPED_TRACE(count);
    s->soundings_per_pulse = static_cast<uint16_t>(count);
    s->pulse_data[0].angle_az = 0.0f;  // straight down: depth is the range
    // Amplitudes rise by 100 per slot, so the last slot within the count is the strongest. The
    // fourth value is the flag and the last the depth, preset to 0x55 and -1 to show which slots
    // were written.
    for (int j = 0; j < QZSYS_3DDWISSL_SOUNDINGS_MAX; j++)
      s->pulse_data[0].soundings[j] = {5.0f + j, static_cast<int16_t>(3000 + 100 * j), 0, kUntouched, 0, 0, -1.0f};
    ASSERT_EQ(qzsys_3ddwissl_calculatebathymetry(0, nullptr, ptr, 2000.0, 0.0, &error), QZ_SUCCESS);
    // A count of 7 is treated as the maximum; writing by the raw count would run past the pulse's
    // array.
    const int used = std::min(count, QZSYS_3DDWISSL_SOUNDINGS_MAX);
    for (int j = 0; j < QZSYS_3DDWISSL_SOUNDINGS_MAX; j++) {
      const auto &q = s->pulse_data[0].soundings[j];
      EXPECT_EQ(q.depth, j < used ? 5.0f + j : -1.0f) << j;
      // The unused slots are tested first, so a count of 0, where used - 1 is -1, expects every
      // slot untouched.
      EXPECT_EQ(q.beamflag, j >= used ? kUntouched : j == used - 1 ? 0x00 : 0x21) << j;
    }
  }
}

// A pulse azimuth of any size, or a damaged one, places the sounding where
// the trigonometry of that angle does.
TEST_F(WisslStore, SoundingsForEveryAzimuth) {
  const bool a = s->record_id == QZSYS_3DDWISSL_ID_RAW_A || s->record_id == QZSYS_3DDWISSL_ID_PROCESSED_A;
  const double sign = a ? -1.0 : 1.0;
  for (const float az : {30.0f, -1234.5f, 2.5e9f, 1.0e20f, -3.0e38f}) {
    SCOPED_TRACE(az);
    // The other two slots have range 0 and so no return; only slot 0 gets a position.
    s->pulse_data[0].soundings[0] = {10.0f, 3000, 0, 0, 0, 0, 0};
    s->pulse_data[0].angle_az = az;
    ASSERT_EQ(qzsys_3ddwissl_calculatebathymetry(0, nullptr, ptr, 2000.0, 0.0, &error), QZ_SUCCESS);
    // The subtraction is done in double: for 2.5e9 a float could not hold the 90 degrees, and the
    // exact comparisons below would fail. For azimuth 30 the roll is 60 degrees, so across is 5
    // and depth about 8.66.
    const double roll = (90.0 - static_cast<double>(az) * sign) * kDtr;
    const auto &q = s->pulse_data[0].soundings[0];
    EXPECT_EQ(q.depth, static_cast<float>(10.0 * std::sin(roll)));
    EXPECT_EQ(q.acrosstrack, static_cast<float>(10.0 * std::cos(roll)));
  }
}

// A scan of many pulses (past one block of the pulse loop): every pulse's
// soundings follow its own pitch, azimuth and heading offset, including a
// damaged azimuth, a pulse straight down and pulses without a return.
TEST_F(WisslStore, EveryPulseOfALongScanHasItsOwnDirection) {
  constexpr int kPulses = 600;
  int e = 0;
  // The fixture's single pulse is released first. The count, the allocated number and the buffer
  // must change together, since the module and TearDown rely on them.
  ASSERT_EQ(QZ_FREED(0, &s->pulse_data, &e), QZ_SUCCESS);
  ASSERT_EQ(QZ_MALLOCD(0, kPulses * sizeof(qzsys_3ddwissl_pulse), &s->pulse_data, &e), QZ_SUCCESS);
  std::memset(s->pulse_data, 0, kPulses * sizeof(qzsys_3ddwissl_pulse));
  s->num_pulses_alloc = s->pulses_per_scan = kPulses;
  s->soundings_per_pulse = 1;
  s->record_id = 0x3D54;  // head B: angles count positive
  s->pitch = 1.5f;
  for (int i = 0; i < kPulses; i++) {
    qzsys_3ddwissl_pulse &p = s->pulse_data[i];
    p.angle_az = -40.0f + 0.13f * static_cast<float>(i);
    // Integer division, so the elevation holds for 100 pulses and then steps by 0.25 degrees.
    // Azimuth, heading offset and lever arm change with other periods, so a value taken from a
    // neighbouring pulse gives a wrong position.
    p.angle_el = 0.25f * static_cast<float>(i / 100);
    p.heading_offset = i % 7 == 3 ? 2.0f + 0.5f * static_cast<float>(i % 11) : 0.0f;
    p.offset_az = 0.01f * static_cast<float>(i % 5);
    p.soundings[0] = {i % 9 == 4 ? 0.0f : 5.0f + 0.01f * static_cast<float>(i), 3000, 0, 0, 0, 0, 0};
  }
  s->pulse_data[257].angle_az = 1.0e20f;                                 // past the inline sine's range
  // The elevation of -1.5 cancels the scan's pitch of 1.5, and azimuth 0 gives a roll of 90
  // degrees, so the beam is exactly vertical. The heading offset of 30 must then not move the
  // sounding sideways.
  s->pulse_data[300].angle_az = 0.0f, s->pulse_data[300].angle_el = -1.5f;  // straight down
  s->pulse_data[300].heading_offset = 30.0f;
  ASSERT_EQ(qzsys_3ddwissl_calculatebathymetry(0, nullptr, ptr, 2000.0, 0.0, &error), QZ_SUCCESS);
  for (int i = 0; i < kPulses; i++) {
    SCOPED_TRACE(i);
    const qzsys_3ddwissl_pulse &p = s->pulse_data[i];
    const auto &q = p.soundings[0];
    const double r = p.soundings[0].range;
    if (i % 9 == 4) {
      EXPECT_EQ(q.beamflag, QZ_FLAG_NULL);
      EXPECT_EQ(q.depth, 0.0f);
      continue;
    }
    const double pitch = (p.angle_el + s->pitch) * kDtr, roll = (90.0 - p.angle_az) * kDtr;
    const double heading = p.heading_offset * kDtr;
    const double down = std::cos(pitch) * std::sin(roll);
    // For a beam within 1e-5 of vertical the horizontal direction has no meaning, so the expected
    // across and along parts are zero instead of rounding noise turned by the heading.
    const bool vertical = std::sqrt(1.0 - down * down) < 1e-5;
    const double x = vertical ? 0.0 : std::cos(roll), y = vertical ? 0.0 : std::sin(pitch) * std::sin(roll);
    EXPECT_EQ(q.beamflag, 0);
    EXPECT_NEAR(q.depth, r * down, 2e-6);
    // The heading offset rotates the beam's horizontal part only; offset_az is added afterwards,
    // unrotated.
    EXPECT_NEAR(q.acrosstrack, r * (x * std::cos(heading) - y * std::sin(heading)) + p.offset_az, 2e-6);
    EXPECT_NEAR(q.alongtrack, r * (x * std::sin(heading) + y * std::cos(heading)), 2e-6);
  }
}

TEST_F(WisslStore, CallerErrorsAreReturned) {
  const int t[7] = {2024, 6, 3, 14, 0, 0, 0};
  const char flags[2] = {0, 0};
  const double v[2] = {1, 2};
  int kind = 0, n = 0;
  struct Case {
    const char *name;
    int status;
  };
  // The calls run while this array is filled, in the order written, and share one error variable.
  // The loop checks each status, while the check of error after it sees the value left by the last
  // call.
  const Case cases[] = {
      {"insert with namp unlike nbath",
       qzsys_3ddwissl_insert(0, nullptr, ptr, QZ_DATA_DATA, t, 0, 0, 0, 0, 0, 2, 1, 0, flags, v, v, v, v, nullptr,
                             nullptr, nullptr, nullptr, &error)},
      {"insert with a negative count",
       qzsys_3ddwissl_insert(0, nullptr, ptr, QZ_DATA_DATA, t, 0, 0, 0, 0, 0, -1, -1, 0, flags, v, v, v, v, nullptr,
                             nullptr, nullptr, nullptr, &error)},
      {"insert without a time",
       qzsys_3ddwissl_insert(0, nullptr, ptr, QZ_DATA_DATA, nullptr, 0, 0, 0, 0, 0, 2, 2, 0, flags, v, v, v, v,
                             nullptr, nullptr, nullptr, nullptr, &error)},
      {"insert_svp without levels", qzsys_3ddwissl_insert_svp(0, nullptr, ptr, 0, v, v, &error)},
      {"preprocess without parameters", qzsys_3ddwissl_preprocess(0, nullptr, ptr, nullptr, nullptr, &error)},
      {"copy onto itself", qzsys_3ddwissl_copy(0, nullptr, ptr, ptr, &error)},
      {"copy from nothing", qzsys_3ddwissl_copy(0, nullptr, nullptr, ptr, &error)},
      {"extract_nnav without room", qzsys_3ddwissl_extract_nnav(0, nullptr, ptr, 0, &kind, &n, nullptr, nullptr,
                                                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                nullptr, nullptr, &error)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status, QZ_FAILURE);
  }
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  // The refused inserts asked for 2 and -1 beams, so a count stored before the arguments were
  // checked would show here.
  EXPECT_EQ(s->pulses_per_scan, 1) << "refused inserts leave the scan alone";
}

}  // namespace

namespace {

TEST_F(WisslStore, PreprocessMergesNavigationIntoPulses) {
  const int start[7] = {2024, 6, 3, 14, 0, 0, 0};
  double t0 = 0.0;
  qz_get_time(0, start, &t0);
  // Navigation is interpolated at this time. It lies midway between the samples at t0 - 1 and t0 +
  // 1, which gives longitude -70, sensor depth 21 and speed 6.
  s->time_d = t0;
  qzsys_3ddwissl_pulse &p = s->pulse_data[0];
  p.angle_az = 20.0f;
  p.time_offset = 0.5f;
  // Amplitude 500 passes the threshold of 100 set in the parameters but would be null under 2000.
  p.soundings[0] = {10.0f, 500, 0, 0, 0, 0, 0};
  double nav_t[2] = {t0 - 1, t0 + 1}, lon[2] = {-70.001, -69.999}, lat[2] = {41.0, 41.0}, speed[2] = {5, 7};
  double dep_t[2] = {t0 - 1, t0 + 1}, dep[2] = {20.0, 22.0};
  qz_preprocess_pars pars{};
  pars.n_nav = 2, pars.nav_time_d = nav_t, pars.nav_lon = lon, pars.nav_lat = lat, pars.nav_speed = speed;
  pars.n_sensordepth = 2, pars.sensordepth_time_d = dep_t, pars.sensordepth_sensordepth = dep;
  pars.n_kluge = 1, pars.kluge_id[0] = 1, pars.kluge_pars[0][0] = 1.1;
  pars.sounding_amplitude_filter = 1, pars.sounding_amplitude_threshold = 100.0;
  // Applies because the fixture's scan is from head B; only the z offset is set, so it adds 0.5 m
  // to the depth and turns nothing.
  pars.headb_offsets = 1, pars.headb_offset_z_m = 0.5;
  ASSERT_EQ(qzsys_3ddwissl_preprocess(0, nullptr, ptr, nullptr, &pars, &error), QZ_SUCCESS);
  EXPECT_NEAR(s->navlon, -70.0, 1e-9);
  EXPECT_NEAR(s->sonardepth, 21.0, 1e-9);
  EXPECT_NEAR(s->speed, 6.0, 1e-6);
  EXPECT_DOUBLE_EQ(p.time_d, t0 + 0.5);
  double mtodeglon = 0, mtodeglat = 0;
  qz_coor_scale(0, 41.0, &mtodeglon, &mtodeglat);
  // The pulse is 0.5 s after the scan, where the longitude is 0.0005 degrees further east;
  // dividing by the degrees per metre gives metres. By the same half second the sensor is at 21.5
  // m, 0.5 deeper than at the scan time.
  const double east = 0.0005 / mtodeglon;  // heading 0
  EXPECT_NEAR(p.alongtrack_offset, east, 1e-6);
  EXPECT_NEAR(p.acrosstrack_offset, 0.0, 1e-6);
  EXPECT_NEAR(p.sensordepth_offset, 0.5, 1e-6);
  // The kluge multiplies the sine of the azimuth by 1.1: sin(20) is 0.342, which becomes 0.376, or
  // about 22.1 degrees.
  const double az = std::asin(std::sin(20.0 * kDtr) * 1.1);
  EXPECT_NEAR(p.angle_az, az / kDtr, 1e-4);
  const qzsys_3ddwissl_sounding &q = p.soundings[0];
  EXPECT_EQ(q.beamflag, QZ_FLAG_NONE) << "the parameters' threshold";
  EXPECT_NEAR(q.acrosstrack, 10.0 * std::sin(az), 1e-3);
  EXPECT_NEAR(q.alongtrack, east, 1e-3);
  // One 0.5 is the head B z offset, the other the change in sensor depth since the scan's time.
  EXPECT_NEAR(q.depth, 10.0 * std::cos(az) + 0.5 + 0.5, 1e-3);
}

}  // namespace

}  // namespace test_3dwissl
