// SWATHplus formats 221 (SXI) and 222 (SXP) on files built record by record
// from the record layouts: decoded fields against the bytes written, beams
// against the test's own transformation of the points, the interpolation
// lists, byte-identical copies, navigation insertion, resynchronisation and
// refused counts, and the codec's and module's edge cases.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sonarcore/formats/swathplus/qzsys_swathplus.h"
#include "sonarcore/formats/swathplus/tests/support/phasemb_test.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_swathplus {

namespace {

using qz::test::Bytes;
using qz::test::phasemb::append;
using qz::test::phasemb::Blob;
using qz::test::phasemb::code;
using qz::test::phasemb::held_blocks;
using qz::test::phasemb::join;
using qz::test::phasemb::kBad;
using qz::test::phasemb::kEof;
using qz::test::phasemb::Read;

// Builds SWATHplus files in memory from known values, runs them through the library and compares
// the results with those same values. Small builders make one record each, and sxi_file and
// sxp_file string them together in file order. SwathplusFiles writes such bytes to a scratch file
// and reads it through an open descriptor, while SwathplusCodec calls the record decoders and
// encoders on a bare store. The expected values come from the functions that fed the builders, so
// a changed builder formula changes both sides of a check together. Both fixtures also compare the
// count of tracked memory blocks before and after.
constexpr double kDeg = 0.017453292519943295;
constexpr int32_t kT0 = 1709251200;       // 2024-03-01 00:00:00 UTC
// Used for pings that must be refused as kBad because of their date; the same pings dated kT0 are
// accepted.
constexpr int32_t kT2002 = 1041206400;    // 2002-12-31 00:00:00 UTC
constexpr int kPoints = 500;

// One record: id, byte count of the rest (the body's size unless given).
Blob record(uint32_t id, const Bytes &body, int64_t count = -1) {
  // The frame is two little-endian 32-bit words, the id and the count of the bytes after the
  // frame. A count of zero or more is written as given without touching the body, so a frame can
  // disagree with its contents.
  Bytes b;
  b.u32(id).u32(count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(body.size()));
  b.raw(body.data());
  return b.data();
}

// The body is two 32-bit versions, which makes the record 16 bytes long.
Blob file_header(uint32_t id, int32_t swver, int32_t fmtver) {
  Bytes b;
  b.i32(swver).i32(fmtver);
  return record(id, b);
}

// Comment or projection: the text NUL-padded to a multiple of 4 with 1 to 4
// NULs, or `nchars` as given with the text's bytes alone.
Blob text_record(uint32_t id, int32_t t, const std::string &text, int32_t nchars = -1) {
  // The 20 is the 8-byte frame plus the three 32-bit fields before the text. "UTM32N" has 6
  // characters: 26 % 4 is 2, so 2 NULs follow and the count is 8. A text that already ends on a
  // multiple of 4 gets 4 NULs rather than none, which keeps it terminated.
  const int32_t pad = 4 - static_cast<int32_t>((20 + text.size()) % 4);
  const int32_t n = nchars >= 0 ? nchars : static_cast<int32_t>(text.size()) + pad;
  Bytes b;
  b.i32(t).i32(0).i32(n).raw(text.data(), text.size());
  // With an explicit nchars nothing is padded, so a test can write a text without a NUL or a count
  // larger than the text.
  if (nchars < 0) b.zeros(static_cast<size_t>(pad));
  return record(id, b);
}

// ---- SXP pings -------------------------------------------------------------

struct Ping {
  int k = 1;
  // The defaults for time, heading and transducer position are those of ping_no(1).
  double time = kT0 + 1.0;
  // These are the values as stored in the file. The module hands roll out with the opposite sign,
  // so 1.5 here is extracted as -1.5.
  double heading = 31.0, roll = 1.5, pitch = -0.75, height = 2.5, tide = 0.5;
  double txer_e = 500010.0, txer_n = 5600005.0;
  // The waterdepth comes back from extract_nav as the draft.
  double forward = 0.5, starboard = 1.25, txer_height = 0.75, waterdepth = 1.2;
  // Reading a ping at this frequency sets the beam width to 0.55; the geometry test uses 199999 Hz
  // and expects 0.85.
  double frequency = 234000.0;
  // Sets both how many points are written and, unless overridden in sxp_ping, the count stored in
  // the record.
  int points = kPoints;
};

// Time, heading and position all change with k, so a value taken from a neighbouring ping shows
// up. Ping 5 is at kT0 + 5 with heading 35, easting 500050 and northing 5600025.
Ping ping_no(int k) {
  Ping p;
  p.k = k;
  p.time = kT0 + k;
  p.heading = 30.0 + k;
  p.txer_e = 500000.0 + 10.0 * k;
  p.txer_n = 5600000.0 + 5.0 * k;
  return p;
}

// Members have the widths the file uses. The depth is a float there, so comparisons must expect
// the rounded value and not the decimal one.
struct Point {
  double northing, easting;
  float depth;
  uint16_t aux, amp;
  uint8_t status;
  double extra;
};

// Point 250 lies at the transducer's easting and points 0 and 499 at -100 m and +99.6 m from it.
// Each tenth point, beginning with 0, has status 0 and must come out flagged. For ping 1, point 1
// is at northing 5600008.01, easting 499910.40 and depth 20.01, the numbers the print test looks
// for.
Point point_of(const Ping &p, int j) {
  return {p.txer_n + 3.0 + 0.01 * j, p.txer_e + (j - 250) * 0.4, static_cast<float>(20.0 + 0.01 * j),
          static_cast<uint16_t>(j), static_cast<uint16_t>(1000 + j), static_cast<uint8_t>(j % 10 != 0 ? 1 : 0),
          0.5 * j};
}

// The smallest int32 marks "not given" because -1000 is itself a count that a test writes.
constexpr int32_t kAsWritten = INT32_MIN;  // nosampsfile: the points written

// The SXP ping layout, padding written as zeros; id 40 lacks txer_pitch and
// each point's extra.
Blob sxp_ping(const Ping &p, uint32_t id = SWPLS_ID_PROCESSED_PING2, int32_t nosampsfile = kAsWritten,
              const std::string &linename = "line_0001") {
  // The id decides the size: 264 bytes with the frame plus 40 per point for id 40, and 272 plus 48
  // per point for id 82.
  const bool id82 = id == SWPLS_ID_PROCESSED_PING2;
  Bytes b;
  b.text(linename.c_str(), 40);
  // The zeros after the 32-bit fields bring the next double to a multiple of 8 within the body: 40
  // + 4 + 4 is 48, where the time starts.
  b.i32(1000 + p.k).zeros(4).f64(p.time).i32(1).zeros(4);
  // The first position is set 1 m and 2 m off the transducer's, so a reader that took it for the
  // transducer position would miss the expected fixes and beams.
  b.f64(p.txer_e - 1.0).f64(p.txer_n - 2.0).f64(p.roll).f64(p.pitch).f64(p.heading).f64(p.height).f64(p.tide);
  // The sound speed, which the travel time test gets back as ssv.
  b.f64(1500.0);
  // Small distinct numbers make a shifted offset visible: the test expects -12 as analoggain, 7 as
  // the third txinfo and 8 as freq.
  b.u8(1).u8(2).u8(3).zeros(1).i16(-12).u8(4).u8(5).u8(6).u8(7).zeros(1).u8(8).zeros(4).f64(p.frequency);
  b.i16(250).i16(300).u8(9).zeros(3);
  // Three counts that differ by 100. The middle one alone says how many points follow, so a
  // decoder that used either neighbour would run past the record.
  b.i32(p.points + 100).i32(nosampsfile != kAsWritten ? nosampsfile : p.points).i32(p.points + 200).zeros(4);
  b.f64(p.txer_e).f64(p.txer_n).f64(p.txer_height).f64(p.forward).f64(p.starboard).f64(0.1).f64(0.2).f64(0.3);
  b.f64(0.004).f64(p.waterdepth);
  if (id82) b.f64(0.6);
  for (int j = 0; j < p.points; j++) {
    const Point q = point_of(p, j);
    // One point takes 40 bytes up to here, the 7 closing zeros included; the extra of id 82 makes
    // it 48.
    b.i32(j).zeros(4).f64(q.northing).f64(q.easting).f32(q.depth).u16(q.aux).u16(q.amp).u8(q.status).zeros(7);
    if (id82) b.f64(q.extra);
  }
  return record(id, b);
}

// ---- SXI records -------------------------------------------------------------

struct Sample {
  uint16_t sampnum;
  int16_t angle;
  uint16_t amplitude;
  uint8_t quality;
};
// The ping number enters the angle, so samples of different pings differ. For k = 5 and j = 44 the
// angle is -3000 + 572 + 5 = -2423, which also exercises the sign.
Sample sample_of(int k, int j) {
  return {static_cast<uint16_t>(j * 2), static_cast<int16_t>(-3000 + 13 * j + k), static_cast<uint16_t>(4000 + j),
          static_cast<uint8_t>(j % 7)};
}

// A record cut to `count` bytes after its frame, the frame saying so.
Blob shortened(Blob rec, uint32_t count) {
  // Takes the record by value, so the caller's copy is untouched. The count leaves out the 8 frame
  // bytes, hence the addition.
  rec.resize(8 + count);
  // Writes the count low byte first; 63 becomes 3F 00 00 00. Without this the reader would take
  // bytes of the next record as the rest of this one.
  for (int i = 0; i < 4; i++) rec[4 + i] = static_cast<unsigned char>(count >> (8 * i));
  return rec;
}

// The fixed part is 35 bytes after the frame and each sample adds 7, so a ping of 40 samples is 8
// + 35 + 280 = 323 bytes long.
Blob sxi_ping(int k, int32_t t, int nsamps, int64_t count = -1) {
  Bytes b;
  // The 250000 microseconds put the ping a quarter second after t, so the tests can see that the
  // fraction is added to the time.
  b.i32(t).i32(250000).u8(1).u32(static_cast<uint32_t>(7000 + k)).f32(117000.0f).f32(0.0000125f);
  // nsamps is stored in 16 bits and must match the samples that follow; the damaged records break
  // this by shortening afterwards.
  b.u16(static_cast<uint16_t>(nsamps)).f32(1490.5f).i16(-7).u8(3).u8(4).u16(2048).u16(0);
  for (int j = 0; j < nsamps; j++) {
    const Sample s = sample_of(k, j);
    b.u16(s.sampnum).i16(s.angle).u16(s.amplitude).u8(s.quality);
  }
  return record(SWPLS_ID_SXI_PARSED_PING, b, count);
}

// The 9-byte start shared by the sensor and offset records: seconds, microseconds and channel.
// Callers append their own fields to the returned bytes.
Bytes timed(int32_t t, int32_t us, uint8_t channel = 1) {
  Bytes b;
  b.i32(t).i32(us).u8(channel);
  return b;
}

// Heading comes before height in the record. With the 9 common bytes the body is 25 bytes long,
// the size the print test expects.
Blob attitude(int32_t t, int32_t us, float roll, float pitch, float heading, float height) {
  return record(SWPLS_ID_PARSED_ATTITUDE, timed(t, us).f32(roll).f32(pitch).f32(heading).f32(height));
}
// Latitude is stored before longitude, the reverse of the order in which the library's calls take
// them.
Blob posll(int32_t t, double lat, double lon) {
  return record(SWPLS_ID_PARSED_POSITION_LL, timed(t, 0).f64(lat).f64(lon));
}
Blob one_float(uint32_t id, int32_t t, float v) { return record(id, timed(t, 0).f32(v)); }
Blob agds(int32_t t) { return record(SWPLS_ID_PARSED_AGDS, timed(t, 0).f32(0.25f).f32(0.75f)); }
Blob offset(uint32_t id, int32_t t) { return record(id, timed(t, 0).f32(1.0f).f32(2.0f).f32(3.0f).f32(4.0f)); }
// The eight values run from 0 to 3.5 in steps of 0.5, so each field is told apart by its value;
// the last, 3.5, is checked as the time offset.
Blob txer_offset(int32_t t) {
  Bytes b = timed(t, 0);
  for (int i = 0; i < 8; i++) b.f32(0.5f * i);
  return record(SWPLS_ID_TXER_OFFSET, b);
}

// Values of SXI navigation and attitude record i (one per second).
double sxi_lat(int i) { return 54.25 + 0.001 * i; }
double sxi_lon(int i) { return 10.5 - 0.002 * i; }
// The attitude, heading and altitude steps are binary fractions or whole numbers, so the float in
// the file and the double in the lists compare equal.
float sxi_roll(int i) { return 1.0f + 0.5f * i; }
float sxi_pitch(int i) { return -0.25f * i; }
float sxi_heave(int i) { return 0.125f * i; }
float sxi_heading(int i) { return 90.0f + i; }
// Starts at 12 while the tide stays below 1, so an altitude list filled from the wrong record
// cannot pass.
float sxi_altitude(int i) { return 12.0f + i; }
float sxi_tide(int i) { return 0.75f + 0.01f * i; }

// SXI file: header, offsets, then for each second i an attitude, a position,
// a tide, an echosounder record and a ping of 40 + i samples. No AGDS
// record: it is read but never written, and copies must be identical.
constexpr int kSxiPings = 6;
// Holds 7 leading records and 5 for each second, 37 in all, the number the copy test expects to
// read.
Blob sxi_file() {
  Blob f = file_header(SWPLS_ID_SXI_HEADER_DATA, 3, 4);
  append(f, offset(SWPLS_ID_POS_OFFSET, kT0));
  append(f, offset(SWPLS_ID_IMU_OFFSET, kT0));
  append(f, txer_offset(kT0));
  append(f, one_float(SWPLS_ID_WL_OFFSET, kT0, 0.4f));
  append(f, text_record(SWPLS_ID_COMMENT, kT0, "intermediate test file"));
  append(f, one_float(SWPLS_ID_PARSED_SSV, kT0, 1490.5f));
  for (int i = 0; i < kSxiPings; i++) {
    const int32_t t = kT0 + i;
    // The attitude is half a second later than the position of the same second, and later than the
    // ping at a quarter second that follows it in the file. The lists must therefore take each
    // record's own time.
    append(f, attitude(t, 500000, sxi_roll(i), sxi_pitch(i), sxi_heading(i), sxi_heave(i)));
    append(f, posll(t, sxi_lat(i), sxi_lon(i)));
    append(f, one_float(SWPLS_ID_SXI_PARSED_TIDE, t, sxi_tide(i)));
    append(f, one_float(SWPLS_ID_PARSED_ECHOSOUNDER, t, sxi_altitude(i)));
    // The sample count grows by one with each ping, so a count left over from the ping before is
    // noticed.
    append(f, sxi_ping(i, t, 40 + i));
  }
  return f;
}

// SXP file: header, projection, comment, then 20 pings of 500 points; with
// `foreign`, SXI records between the pings (format 222 passes them over).
constexpr int kSxpPings = 20;
// The projection record precedes the pings because their positions are projected coordinates and
// need it when they are read. The crs argument lets a test name a projection that cannot be made.
Blob sxp_file(bool foreign, const std::string &crs = "UTM32N") {
  Blob f = file_header(SWPLS_ID_SXP_HEADER_DATA, 5, 6);
  append(f, text_record(SWPLS_ID_PROJECTION, kT0, crs));
  append(f, text_record(SWPLS_ID_COMMENT, kT0, "processed test file"));
  for (int k = 1; k <= kSxpPings; k++) {
    // The foreign records carry positions and attitudes unlike those of the pings. If the SXP
    // reader used them, the fix count and the fix values would be wrong.
    if (foreign) {
      append(f, attitude(kT0 + k, 0, 1.0f, 2.0f, 3.0f, 4.0f));
      append(f, posll(kT0 + k, 50.0, 8.0));
      append(f, one_float(SWPLS_ID_SXI_PARSED_TIDE, kT0 + k, 0.5f));
      append(f, one_float(SWPLS_ID_PARSED_ECHOSOUNDER, kT0 + k, 9.0f));
    }
    append(f, sxp_ping(ping_no(k)));
  }
  return f;
}

// The beam of point j in the vessel frame: across (starboard), along
// (forward) and depth, from the ping's transducer and heading.
struct Beam {
  double across, along, depth;
};
// Works from the offset to the transducer, so it is independent of where the ship is. With heading
// 90 a point 10 m north gives across -10 and along 0; with heading 0 the same point gives across 0
// and along 10.
Beam beam_of(const Ping &p, int j) {
  const Point q = point_of(p, j);
  const double de = q.easting - p.txer_e, dn = q.northing - p.txer_n;
  // Heading is counted clockwise from north, while the file stores degrees.
  const double h = p.heading * kDeg;
  return {de * std::cos(h) - dn * std::sin(h), de * std::sin(h) + dn * std::cos(h), q.depth};
}

// Adds to the shared reader fixture the access to the SWATHplus store and a one-argument write.
// Tests open a file first, then read; the store belongs to the open descriptor, so references into
// it end with close or the next open.
class SwathplusFiles : public qz::test::phasemb::ReaderTest {
 protected:
  using ReaderTest::write;
  // The fixed name matters to the geometry test, which finds "in.swpls" as the line name after an
  // insert. Each call overwrites the previous file.
  std::string write(const Blob &bytes) { return write(bytes, "in.swpls"); }
  // The file is written before open_path closes the one open so far, because the argument is
  // evaluated first.
  void open(const Blob &bytes, int format) { open_path(write(bytes), format); }
  qzsys_swathplus &s() const { return *static_cast<qzsys_swathplus *>(store()); }
  Read next() { return read(); }
  // Reads to the first record of `kind`.
  void read_to(int kind) {
    // The bound turns a reader that never reaches end of data into a failure instead of an endless
    // loop.
    for (int guard = 0; guard < 1000; guard++) {
      const Read r = next();
      if (r.status == QZ_SUCCESS && r.kind == kind) return;
      // Errors below zero are not fatal, so reading goes on past a refused record. The assertion
      // leaves this helper alone, not the calling test.
      ASSERT_TRUE(r.status == QZ_SUCCESS || r.error < 0) << "read failed with " << r.error;
    }
    FAIL() << "no record of kind " << kind;
  }
};

// ---- format 222 ----------------------------------------------------------------

TEST_F(SwathplusFiles, SxpFileGivesEveryKindWrittenAndBeamsOfTheWrittenPoints) {
  // The SXI records between the pings must leave no trace in the kinds counted below.
  open(sxp_file(true), QZF_SWPLSSXP);
  std::map<int, int> kinds;
  int last = 0;
  for (int guard = 0; guard < 1000; guard++) {
    const Read r = next();
    if (r.status != QZ_SUCCESS) {
      last = r.error;
      break;
    }
    // The old count is tested and then raised, so the beam checks run for the first ping alone
    // while the rest are still counted.
    if (kinds[r.kind]++ == 0 && r.kind == QZ_DATA_DATA) {
      // The first ping: beams from the library against the test's geometry.
      const Ping p = ping_no(1);
      std::vector<char> flag(kPoints);
      std::vector<double> bath(kPoints), amp(kPoints), across(kPoints), along(kPoints), ss(1), ssx(1), ssl(1);
      char comment[QZ_COMMENT_MAXLINE] = "";
      int kind = 0, time_i[7] = {0}, nbath = 0, namp = 0, nss = 0, error = 0;
      double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
      ASSERT_EQ(qz_extract(0, ptr, store(), &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                           flag.data(), bath.data(), amp.data(), across.data(), along.data(), ss.data(), ssx.data(),
                           ssl.data(), comment, &error),
                QZ_SUCCESS);
      ASSERT_EQ(nbath, kPoints);
      EXPECT_EQ(namp, kPoints);
      EXPECT_DOUBLE_EQ(time_d, p.time);
      EXPECT_DOUBLE_EQ(heading, p.heading);
      EXPECT_EQ(time_i[0], 2024);
      for (int j = 0; j < kPoints; j++) {
        SCOPED_TRACE(j);
        const Beam b = beam_of(p, j);
        const Point q = point_of(p, j);
        // The expected depth is the float from point_of, so the tolerance does not have to cover
        // the rounding to float.
        EXPECT_NEAR(bath[j], b.depth, 1e-6);
        EXPECT_NEAR(across[j], b.across, 1e-6);
        EXPECT_NEAR(along[j], b.along, 1e-6);
        EXPECT_EQ(amp[j], q.amp);
        // The cast avoids a negative value where char is signed. Points 0, 10, 20 and so on have
        // status 0 and must carry the filter flag.
        EXPECT_EQ(static_cast<unsigned char>(flag[j]), q.status != 0 ? QZ_FLAG_NONE : QZ_FLAG_FLAG + QZ_FLAG_FILTER);
      }
      EXPECT_DOUBLE_EQ(d().beamwidth_xtrack, 0.55);  // 234 kHz
      const auto &sp = s().sxp_ping;
      EXPECT_STREQ(sp.linename, "line_0001");
      EXPECT_EQ(sp.pingnumber, 1001);
      EXPECT_EQ(sp.analoggain, -12);
      EXPECT_EQ(sp.txinfo[2], 7);
      EXPECT_EQ(sp.freq, 8);
      EXPECT_EQ(sp.samprate, 9);
      EXPECT_EQ(sp.nosampsorig, kPoints + 100);
      EXPECT_EQ(sp.nosampslots, kPoints + 200);
      EXPECT_DOUBLE_EQ(sp.txer_waterdepth, 1.2);
      EXPECT_DOUBLE_EQ(sp.txer_pitch, 0.6);
      EXPECT_DOUBLE_EQ(sp.points[7].extra, 3.5);
      EXPECT_EQ(sp.points[7].aux, 7);
    }
  }
  EXPECT_EQ(last, QZ_ERROR_READ_EOF);
  // Comparing the whole map also fails on a kind that should not be there, such as attitude or
  // navigation from the foreign records.
  const std::map<int, int> want{{QZ_DATA_HEADER, 1}, {QZ_DATA_PARAMETER, 1}, {QZ_DATA_COMMENT, 1},
                                {QZ_DATA_DATA, kSxpPings}};
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(s().sxp_header.swver, 5);
  EXPECT_EQ(s().sxp_header.fmtver, 6);
  EXPECT_STREQ(s().comment.message, "processed test file");
  // The file's projection is in force, and the pings' transducer positions
  // fill the navigation list.
  EXPECT_EQ(d().projection_active, 1);
  EXPECT_NE(d().pjptr, nullptr);
  EXPECT_STREQ(d().projection_id, "UTM32N");
  ASSERT_EQ(d().nfix, kSxpPings);
  // Index 4 is ping 5, as the pings are numbered from 1. The list keeps easting and northing,
  // 500050 and 5600025, not degrees.
  EXPECT_DOUBLE_EQ(d().fix_time_d[4], ping_no(5).time);
  EXPECT_DOUBLE_EQ(d().fix_lon[4], ping_no(5).txer_e);
  EXPECT_DOUBLE_EQ(d().fix_lat[4], ping_no(5).txer_n);
}

// A reader that went on without a projection would pass metres off as longitude and latitude. The
// projection record and each ping are therefore refused, while the header and the comment, which
// need no projection, still read.
TEST_F(SwathplusFiles, ProjectionThatCannotBeMadeHandsOutNoPosition) {
  open(sxp_file(false, "NO_SUCH_CRS"), QZF_SWPLSSXP);
  testing::internal::CaptureStderr();
  const std::vector<int> got = codes();
  const std::string err = testing::internal::GetCapturedStderr();
  constexpr int kNoProjection = -100 + QZ_ERROR_BAD_PROJECTION;
  std::vector<int> want{QZ_DATA_HEADER, kNoProjection, QZ_DATA_COMMENT};
  want.insert(want.end(), kSxpPings, kNoProjection);
  // The refusals are not fatal, so codes() runs on to the end of the file.
  want.push_back(kEof);
  EXPECT_EQ(got, want);
  EXPECT_NE(err.find("NO_SUCH_CRS"), std::string::npos) << err;
  // Refused pings must not feed the navigation list either, where later positions would be taken
  // from.
  EXPECT_EQ(d().nfix, 0);
}

// ---- format 221 ----------------------------------------------------------------

TEST_F(SwathplusFiles, SxiFileGivesPingsSamplesAndFillsTheLists) {
  open(sxi_file(), QZF_SWPLSSXI);
  std::vector<int> pings;
  int last = 0;
  for (int guard = 0; guard < 1000; guard++) {
    const Read r = next();
    if (r.status != QZ_SUCCESS) {
      last = r.error;
      break;
    }
    if (r.kind != QZ_DATA_DATA) continue;
    const auto &p = s().sxi_ping;
    const int k = static_cast<int>(pings.size());
    SCOPED_TRACE(k);
    pings.push_back(static_cast<int>(p.pingnumber));
    // Whole seconds from the ping plus its 250000 microseconds.
    EXPECT_DOUBLE_EQ(s().time_d, kT0 + k + 0.25);
    ASSERT_EQ(p.nosamps, 40 + k);
    EXPECT_FLOAT_EQ(p.frequency, 117000.0f);
    EXPECT_EQ(p.txpulse, -7);
    EXPECT_EQ(p.max_count, 2048);
    for (int j = 0; j < p.nosamps; j++) {
      const Sample w = sample_of(k, j);
      EXPECT_EQ(p.sampnum[j], w.sampnum);
      EXPECT_EQ(p.angle[j], w.angle);
      EXPECT_EQ(p.amplitude[j], w.amplitude);
      EXPECT_EQ(p.quality[j], w.quality);
    }
    int nbath = -1, namp = -1, nss = -1, kind = 0, error = 0;
    // The counts start at -1 so that a call which leaves them untouched cannot pass. One sample
    // counts as one beam.
    qz_dimensions(0, ptr, store(), &kind, &nbath, &namp, &nss, &error);
    EXPECT_EQ(nbath, 40 + k);
  }
  EXPECT_EQ(last, QZ_ERROR_READ_EOF);
  EXPECT_EQ(pings, (std::vector<int>{7000, 7001, 7002, 7003, 7004, 7005}));
  EXPECT_EQ(s().sxi_header.fmtver, 4);
  // The eighth value of txer_offset, 7 * 0.5, which shows that the decoder walked through the
  // fields before it at the right widths.
  EXPECT_FLOAT_EQ(s().txer_offset.time, 3.5f);
  // Geographic fixes (no projection), attitude with heave from the height,
  // heading, and altitude from the echosounder (not the tide).
  ASSERT_EQ(d().nfix, kSxiPings);
  ASSERT_EQ(d().nattitude, kSxiPings);
  ASSERT_EQ(d().nheading, kSxiPings);
  ASSERT_EQ(d().naltitude, kSxiPings);
  for (int i = 0; i < kSxiPings; i++) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(d().fix_time_d[i], kT0 + i);
    EXPECT_DOUBLE_EQ(d().fix_lon[i], sxi_lon(i));
    EXPECT_DOUBLE_EQ(d().fix_lat[i], sxi_lat(i));
    // The attitude record carries 500000 microseconds, the position record none, hence the half
    // second between the two lists.
    EXPECT_DOUBLE_EQ(d().attitude_time_d[i], kT0 + i + 0.5);
    EXPECT_DOUBLE_EQ(d().attitude_roll[i], sxi_roll(i));
    EXPECT_DOUBLE_EQ(d().attitude_pitch[i], sxi_pitch(i));
    EXPECT_DOUBLE_EQ(d().attitude_heave[i], sxi_heave(i));
    EXPECT_DOUBLE_EQ(d().heading_heading[i], sxi_heading(i));
    EXPECT_DOUBLE_EQ(d().altitude_altitude[i], sxi_altitude(i));
  }
}

// The SXP header, the projection and pings of both ids must be skipped by their length without a
// report or a change to the store. Two records remain, the SXI header and the SXI ping.
TEST_F(SwathplusFiles, SxiFilePassesOverSxpRecords) {
  Blob f = file_header(SWPLS_ID_SXI_HEADER_DATA, 3, 4);
  append(f, file_header(SWPLS_ID_SXP_HEADER_DATA, 5, 6));
  append(f, text_record(SWPLS_ID_PROJECTION, kT0, "UTM32N"));
  append(f, sxp_ping(ping_no(1), SWPLS_ID_PROCESSED_PING));
  append(f, sxp_ping(ping_no(2)));
  append(f, sxi_ping(1, kT0, 3));
  open(f, QZF_SWPLSSXI);
  EXPECT_EQ(codes(), (std::vector<int>{QZ_DATA_HEADER, QZ_DATA_DATA, kEof}));
  EXPECT_EQ(s().projection_set, 0);
  EXPECT_EQ(d().projection_active, 0);
}

// ---- copies ----------------------------------------------------------------------

TEST_F(SwathplusFiles, CopiesAreByteIdentical) {
  struct Case {
    const char *name;
    int format;
    Blob bytes;
    // Records the reader hands out, which may be more than are written: the third case reads 26
    // and writes 24.
    int records;
    Blob want;  // empty: the input itself
  };
  // A header or projection met again later is not written again.
  Blob repeated = sxp_file(false);
  // Versions and projection name differ from the first ones, so a second record written by mistake
  // would change the bytes.
  append(repeated, file_header(SWPLS_ID_SXP_HEADER_DATA, 7, 8));
  append(repeated, text_record(SWPLS_ID_PROJECTION, kT0, "UTM33N"));
  append(repeated, text_record(SWPLS_ID_COMMENT, kT0, "after"));
  Blob repeated_want = sxp_file(false);
  append(repeated_want, text_record(SWPLS_ID_COMMENT, kT0, "after"));
  const Case cases[] = {
      {"sxp", QZF_SWPLSSXP, sxp_file(false), 3 + kSxpPings, {}},
      {"sxi", QZF_SWPLSSXI, sxi_file(), 7 + 5 * kSxiPings, {}},
      {"sxp with a second header and projection", QZF_SWPLSSXP, repeated, 6 + kSxpPings, repeated_want},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = write(c.bytes, std::string("in_") + c.name);
    const std::string out = dir.path(std::string("out_") + c.name);
    const auto r = qz::test::copy_file(c.format, in, out);
    // End of data is how a copy normally ends, so it is the expected fatal error.
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.records_read, c.records);
    EXPECT_EQ(r.write_error, 0);
    EXPECT_EQ(r.skipped, 0);
    // Compared as a truth value: a failing EXPECT_EQ would print both files, and an SXP file holds
    // about 485000 bytes.
    EXPECT_TRUE(qz::test::read_file(out) == (c.want.empty() ? c.bytes : c.want)) << "copy differs";
  }
}

// Beams move with the ship: a new position and heading leave them unchanged
// in the vessel frame, and extract_nav returns what was inserted.
TEST_F(SwathplusFiles, InsertNavMovesThePointsAndReturnsTheInsertedValues) {
  open(sxp_file(false), QZF_SWPLSSXP);
  read_to(QZ_DATA_DATA);
  // A reference into the store, so the checks below see what insert_nav changed in place.
  auto &p = s().sxp_ping;
  const auto beams = [&] {
    std::vector<double> out;
    std::vector<char> flag(kPoints);
    std::vector<double> bath(kPoints), amp(kPoints), across(kPoints), along(kPoints);
    char comment[8];
    int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0, error = 0;
    double t = 0, lon = 0, lat = 0, speed = 0, heading = 0;
    // Calls the module and not qz_extract, which keeps the steps of the general layer out of the
    // comparison.
    qzsys_swathplus_extract(0, ptr, store(), &kind, time_i, &t, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                            flag.data(), bath.data(), amp.data(), across.data(), along.data(), nullptr, nullptr,
                            nullptr, comment, &error);
    // Flattens depth, across and along of each beam into one list, so two states compare by index.
    for (int j = 0; j < nbath; j++) out.insert(out.end(), {bath[j], across[j], along[j]});
    return out;
  };
  d().nfix = 0;  // the ping's own position, not the list's
  int kind = 0, time_i[7], error = 0;
  double t = 0, lon = 0, lat = 0, speed = 0, heading = 0, draft = 0, roll = 0, pitch = 0, heave = 0;
  ASSERT_EQ(qzsys_swathplus_extract_nav(0, ptr, store(), &kind, time_i, &t, &lon, &lat, &speed, &heading, &draft,
                                        &roll, &pitch, &heave, &error),
            QZ_SUCCESS);
  // The file's roll is 1.5; the library's sign is the opposite. The insertion further down has to
  // turn it back, or p.roll would end as -1.5.
  EXPECT_DOUBLE_EQ(roll, -1.5);
  EXPECT_DOUBLE_EQ(draft, 1.2);

  // The values extracted, inserted again, change nothing.
  const std::vector<double> before = beams();
  const float depth0 = p.points[3].depth;
  const double height0 = p.height;
  ASSERT_EQ(qzsys_swathplus_insert_nav(0, ptr, store(), time_i, t, lon, lat, 0, heading, draft, roll, pitch, heave,
                                       &error),
            QZ_SUCCESS);
  // The heave is derived from the height, so going there and back may leave a rounding difference.
  EXPECT_NEAR(p.height, height0, 1e-9);
  EXPECT_DOUBLE_EQ(p.roll, 1.5);
  // The depth is a float, which limits how closely it can return.
  EXPECT_NEAR(p.points[3].depth, depth0, 1e-4);

  // A new position and heading: the points follow.
  ASSERT_EQ(qzsys_swathplus_insert_nav(0, ptr, store(), time_i, t, lon + 100.0, lat - 50.0, 0, heading + 90.0, draft,
                                       roll, pitch, heave, &error),
            QZ_SUCCESS);
  // The points were shifted by 100 and -50 and turned by 90 degrees together with the ship. Had
  // the position or heading changed without them, across and along would differ by metres.
  const std::vector<double> after = beams();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); i++) EXPECT_NEAR(after[i], before[i], 1e-5) << i;

  // New roll, heave and draft come back from extract_nav.
  ASSERT_EQ(qzsys_swathplus_insert_nav(0, ptr, store(), time_i, t + 1, lon, lat, 0, heading, 3.25, roll + 2.0, pitch,
                                       heave + 0.4, &error),
            QZ_SUCCESS);
  // Fresh variables receive the values, so a call that wrote nothing would leave zeros and not the
  // earlier results.
  double t2 = 0, lon2 = 0, lat2 = 0, heading2 = 0, draft2 = 0, roll2 = 0, pitch2 = 0, heave2 = 0;
  ASSERT_EQ(qzsys_swathplus_extract_nav(0, ptr, store(), &kind, time_i, &t2, &lon2, &lat2, &speed, &heading2,
                                        &draft2, &roll2, &pitch2, &heave2, &error),
            QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(t2, t + 1);
  EXPECT_DOUBLE_EQ(lon2, lon);
  EXPECT_DOUBLE_EQ(lat2, lat);
  EXPECT_DOUBLE_EQ(heading2, heading);
  EXPECT_NEAR(roll2, roll + 2.0, 1e-9);
  EXPECT_NEAR(pitch2, pitch, 1e-9);
  EXPECT_NEAR(heave2, heave + 0.4, 1e-9);
  EXPECT_DOUBLE_EQ(draft2, 3.25);
}

// ---- damaged input -----------------------------------------------------------------

TEST_F(SwathplusFiles, DamagedInputIsSkippedOrRefusedAndReadingGoesOn) {
  const Blob ping = sxi_ping(1, kT0, 5);
  const Blob comment = text_record(SWPLS_ID_COMMENT, kT0, "note");
  // Ten equal bytes form no valid record id at any offset, so the reader has to step over them to
  // the next frame.
  const Blob garbage(10, 0xEE);
  Blob huge = ping;  // a frame whose byte count no int32 length holds
  // The count becomes 0x7FFFFFF8, that is 2147483640. It fits an int32 by itself, but with the 8
  // frame bytes the record length would be 2147483648 and overflow.
  huge[4] = 0xF8;
  huge[5] = huge[6] = 0xFF;
  huge[7] = 0x7F;
  struct Case {
    const char *name;
    int format;
    Blob bytes;
    // Codes as given by code(): the kind of a good record, kBad for a refused one, kEof at the
    // end.
    std::vector<int> want;
    int skip_reports;
  };
  // Loses the last 3 bytes of the ping, so its frame promises more than the file holds; the read
  // ends as end of data.
  Blob cut = join({comment, ping});
  cut.resize(cut.size() - 3);
  // A record that is framed correctly but wrong inside costs one kBad and no skip report, since
  // its length still leads to the next record. In the second row 43 + 28 - 8 = 63 bytes hold 4
  // samples while the ping claims 5. Garbage and the oversized count give no usable frame, so the
  // reader searches byte by byte, hands out no code for the gap and reports it.
  const Case cases[] = {
      {"garbage between records", QZF_SWPLSSXI, join({comment, garbage, ping, garbage, ping}),
       {QZ_DATA_COMMENT, QZ_DATA_DATA, QZ_DATA_DATA, kEof}, 2},
      {"nosamps beyond the byte count", QZF_SWPLSSXI, join({shortened(sxi_ping(1, kT0, 5), 43 + 7 * 4 - 8), ping}),
       {kBad, QZ_DATA_DATA, kEof}, 0},
      {"ping shorter than its fixed part", QZF_SWPLSSXI, join({shortened(sxi_ping(1, kT0, 0), 30), ping}),
       {kBad, QZ_DATA_DATA, kEof}, 0},
      {"ping dated 2002", QZF_SWPLSSXI, join({sxi_ping(1, kT2002, 5), ping}), {kBad, QZ_DATA_DATA, kEof}, 0},
      {"sxp ping dated 2002", QZF_SWPLSSXP, join({sxp_ping([] {
                                                    Ping p = ping_no(1);
                                                    p.time = kT2002;
                                                    return p;
                                                  }()),
                                                  comment}),
       {kBad, QZ_DATA_COMMENT, kEof}, 0},
      {"nosampsfile beyond the byte count", QZF_SWPLSSXP, join({sxp_ping(ping_no(1), 82, kPoints + 1), comment}),
       {kBad, QZ_DATA_COMMENT, kEof}, 0},
      {"negative nosampsfile", QZF_SWPLSSXP, join({sxp_ping(ping_no(1), 82, -1000), comment}),
       {kBad, QZ_DATA_COMMENT, kEof}, 0},
      {"nchars beyond the byte count", QZF_SWPLSSXP, join({text_record(SWPLS_ID_COMMENT, kT0, "abc", 400), comment}),
       {kBad, QZ_DATA_COMMENT, kEof}, 0},
      {"byte count too large for a record", QZF_SWPLSSXI, join({huge, comment}), {QZ_DATA_COMMENT, kEof}, 1},
      {"record cut short", QZF_SWPLSSXI, cut, {QZ_DATA_COMMENT, kEof}, 0},
      {"empty file", QZF_SWPLSSXP, Blob{}, {kEof}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    open(c.bytes, c.format);
    testing::internal::CaptureStderr();
    const std::vector<int> got = codes();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.want);
    int reports = 0;
    // Starts the next search one character after the last hit, so each report is counted once.
    for (size_t at = err.find("bytes between records"); at != std::string::npos;
         at = err.find("bytes between records", at + 1))
      reports++;
    EXPECT_EQ(reports, c.skip_reports) << err;
    // The long notice comes once per file.
    const size_t notice = err.find("skipped data between identified");
    EXPECT_EQ(notice != std::string::npos, c.skip_reports > 0) << err;
    if (notice != std::string::npos) {
      EXPECT_EQ(err.find("skipped data between identified", notice + 1), std::string::npos);
    }
    // Closed here because the next round writes to the same file name before open_path would close
    // it.
    close();
  }
  // The report names the count and both records.
  open(join({comment, garbage, ping}), QZF_SWPLSSXI);
  testing::internal::CaptureStderr();
  // Read for the messages alone; the codes are checked in the table above.
  codes();
  const std::string err = testing::internal::GetCapturedStderr();
  // Each record is named by its id in hexadecimal and again in decimal: 0100 is 256, the comment,
  // and 0029 is 41, the SXI ping.
  EXPECT_NE(err.find("QZR_SWPLSSXI skipped 10 bytes between records 0100:256 and 0029:41"), std::string::npos) << err;
}

// ---- codec -----------------------------------------------------------------------

class SwathplusCodec : public ::testing::Test {
 protected:
  void *store = nullptr;
  // Grown by the encoders and reused from call to call. Its size is kept in alloc, so the two must
  // be passed together and never reset alone.
  char *buffer = nullptr;
  int alloc = 0;
  int before = 0;
  void SetUp() override {
    before = held_blocks();
    int error = 0;
    // The store is made without a descriptor, since the codec functions tested here work on the
    // store alone.
    ASSERT_EQ(qzsys_swathplus_alloc(0, nullptr, &store, &error), QZ_SUCCESS);
  }
  void TearDown() override {
    int error = 0;
    // The buffer comes from the library's tracked allocation, so it is given back through
    // qz_freed; the block count below would otherwise not return to its start.
    if (buffer != nullptr) qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&buffer), &error);
    qzsys_swathplus_deall(0, nullptr, &store, &error);
    EXPECT_EQ(held_blocks(), before);
  }
  qzsys_swathplus &s() { return *static_cast<qzsys_swathplus *>(store); }
  // Runs any encoder of this signature and returns a copy of its output, so a later call may
  // overwrite the shared buffer.
  Blob encoded(int (*encoder)(int, int *, char **, void *, int *, int *)) {
    int size = 0, error = 0;
    EXPECT_EQ(encoder(0, &alloc, &buffer, store, &size, &error), QZ_SUCCESS);
    return Blob(buffer, buffer + size);
  }
};

// Angles to quaternion and back: half turns about each axis, a tilt, the
// locked case (second angle a right angle) and round trips.
TEST(SwathplusQuaternion, AnglesAndQuaternions) {
  // Sine and cosine of 45 degrees, the half angle of a right-angle turn.
  const double h = std::sqrt(0.5);
  const struct {
    double angles[3];
    double q[4];
    // Differs from the input in the locked case. With the second angle at a right angle only the
    // difference of the others can be recovered: 0.5 and 0.25 come back as 0.25 and 0.
    double back[3];
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0}},
      {{M_PI, 0, 0}, {0, 0, 1, 0}, {M_PI, 0, 0}},
      {{0, 0, M_PI}, {0, 0, 0, 1}, {0, 0, M_PI}},
      {{0, M_PI / 3, 0}, {std::sqrt(3.0) / 2, 0.5, 0, 0}, {0, M_PI / 3, 0}},
      {{0, M_PI / 2, 0}, {h, h, 0, 0}, {0, M_PI / 2, 0}},
      {{0.5, M_PI / 2, 0.25}, {h * std::cos(0.125), h * std::cos(0.125), h * std::sin(0.125), -h * std::sin(0.125)},
       {0.25, M_PI / 2, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.angles[0]) + " " + std::to_string(c.angles[1]) + " " + std::to_string(c.angles[2]));
    double q[4] = {}, back[3] = {};
    // A value that is no result, so the check shows that the function sets the error itself on
    // success.
    int error = 99;
    EXPECT_EQ(swpls_angles_to_quat(0, c.angles, q, &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(q[i], c.q[i], 1e-12) << i;
    error = 99;
    EXPECT_EQ(swpls_quat_to_angles(0, q, back, &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(back[i], c.back[i], 1e-9) << i;
  }
  for (const auto &t : {std::array<double, 3>{0.3, 0.2, 0.1}, std::array<double, 3>{-1, 0.5, 2}}) {
    double q[4], back[3];
    int error = 0;
    swpls_angles_to_quat(0, t.data(), q, &error);
    // A rotation needs a quaternion of length 1; the inverse is checked on the same values next.
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-12);
    swpls_quat_to_angles(0, q, back, &error);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(back[i], t[i], 1e-12);
  }
}

// The table goes along the edges of the accepted ids: 42, 50, 81, 255 and 262 lie just outside and
// are refused. Id and size are handed back in either case, and refusal shows in the return value
// and the error.
TEST_F(SwathplusCodec, HeaderCheckAcceptsOnlyRecordIds) {
  const struct {
    uint32_t id;
    int ok;
  } cases[] = {{40, 1}, {41, 1}, {42, 0}, {43, 1}, {49, 1}, {50, 0}, {81, 0}, {82, 1}, {255, 0}, {256, 1},
               {261, 1}, {262, 0}, {0x01DF01DF, 1}, {0x521D52D1, 1}, {0xD1521D52, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    Bytes b;
    b.u32(c.id).u32(1234);
    int id = 0, size = 0, error = 99;
    EXPECT_EQ(swpls_chk_header(0, nullptr, reinterpret_cast<const char *>(b.data().data()), &id, &size, &error), c.ok);
    EXPECT_EQ(error, c.ok ? QZ_ERROR_NONE : QZ_ERROR_UNINTELLIGIBLE);
    // The id is returned as an int, so the last value, which has its top bit set, arrives negative
    // and is cast back.
    EXPECT_EQ(static_cast<uint32_t>(id), c.id);
    EXPECT_EQ(size, 1234);
  }
}

// Ids 40 and 82 share one structure in the store, so the two fields that id 40 lacks must be set
// to 0 and not left from an earlier ping. The encoder writes id 82 whichever id was read.
TEST_F(SwathplusCodec, Id40PingDecodesWithoutExtrasAndEncodesAsId82) {
  Ping p = ping_no(1);
  p.points = 3;
  // Forty characters fill the name field and leave no room for a NUL; the decoder keeps 39 and
  // terminates.
  const Blob rec = sxp_ping(p, SWPLS_ID_PROCESSED_PING, kAsWritten, std::string(40, 'L'));
  ASSERT_EQ(rec.size(), 264u + 3 * 40);
  int error = 0;
  ASSERT_EQ(swpls_rd_sxpping(0, reinterpret_cast<const char *>(rec.data()), store, SWPLS_ID_PROCESSED_PING, &error),
            QZ_SUCCESS);
  EXPECT_EQ(s().type, SWPLS_ID_PROCESSED_PING);
  EXPECT_EQ(s().kind, QZ_DATA_DATA);
  EXPECT_EQ(std::string(s().sxp_ping.linename), std::string(39, 'L'));
  EXPECT_EQ(s().sxp_ping.txer_pitch, 0.0);
  for (int j = 0; j < 3; j++) {
    EXPECT_EQ(s().sxp_ping.points[j].extra, 0.0);
    EXPECT_EQ(s().sxp_ping.points[j].amp, point_of(p, j).amp);
  }
  const Blob out = encoded(swpls_wr_sxpping);
  // 272 bytes with the frame plus 3 * 48; the stored count, 408, leaves out the 8 frame bytes.
  ASSERT_EQ(out.size(), 416u);
  EXPECT_EQ(qz::get_le<uint32_t>(out.data()), 82u);
  EXPECT_EQ(qz::get_le<uint32_t>(out.data() + 4), 408u);
  // The last byte of the 40-byte line name, which follows the 8-byte frame.
  EXPECT_EQ(out[8 + 39], 0);
  // Skips the fixed part and two points, then the index and padding of the third, to reach its
  // northing.
  EXPECT_DOUBLE_EQ(qz::get_le<double>(out.data() + 272 + 48 * 2 + 8), point_of(p, 2).northing);
}

// Covers a text that comes without a NUL, its rewriting with padding, and the rule that the first
// projection of a file stays in force.
TEST_F(SwathplusCodec, TextsAreTerminatedAndPaddedToFourBytes) {
  // Twelve characters without a NUL.
  const Blob rec = text_record(SWPLS_ID_COMMENT, kT0, "ABCDEFGHIJKL", 12);
  int error = 0;
  ASSERT_EQ(swpls_rd_comment(0, reinterpret_cast<const char *>(rec.data()), store, &error), QZ_SUCCESS);
  EXPECT_STREQ(s().comment.message, "ABCDEFGHIJKL");
  const Blob out = encoded(swpls_wr_comment);
  // 20 bytes before the text, 12 characters and 4 NULs, because 32 is already a multiple of 4.
  ASSERT_EQ(out.size(), 36u);
  EXPECT_EQ(qz::get_le<int32_t>(out.data() + 16), 16);
  EXPECT_EQ(std::string(out.begin() + 20, out.end()), std::string("ABCDEFGHIJKL") + std::string(4, '\0'));
  // Written again, the record keeps its length.
  EXPECT_EQ(encoded(swpls_wr_comment), out);
  // A second projection record leaves the first in the store.
  const Blob first = text_record(SWPLS_ID_PROJECTION, kT0, "UTM32N");
  // Both the name and the time differ from the first record, so keeping either one from the second
  // would show.
  const Blob second = text_record(SWPLS_ID_PROJECTION, kT0 + 9, "UTM33N");
  ASSERT_EQ(swpls_rd_projection(0, reinterpret_cast<const char *>(first.data()), store, &error), QZ_SUCCESS);
  ASSERT_EQ(swpls_rd_projection(0, reinterpret_cast<const char *>(second.data()), store, &error), QZ_SUCCESS);
  EXPECT_STREQ(s().projection.projection_id, "UTM32N");
  EXPECT_EQ(s().projection.time_d, kT0);
}

TEST_F(SwathplusCodec, FixedRecordsDecodeTheirFieldsAndTime) {
  const Blob att = attitude(kT0, 500000, 1.5f, -2.5f, 270.0f, 0.25f);
  int error = 0;
  ASSERT_EQ(swpls_rd_attitude(0, reinterpret_cast<const char *>(att.data()), store, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(s().time_d, kT0 + 0.5);
  EXPECT_EQ(s().kind, QZ_DATA_ATTITUDE);
  EXPECT_FLOAT_EQ(s().attitude.heading, 270.0f);
  // The decoded store encodes to the very bytes it came from, the microseconds included.
  EXPECT_EQ(encoded(swpls_wr_attitude), att);
  // Short by a byte: refused, store unchanged.
  Blob shortened(att.begin(), att.end() - 1);
  // The frame is lowered to 24 so that it agrees with the shorter record. The refusal then rests
  // on the body being smaller than the 25 bytes an attitude needs.
  shortened[4] = static_cast<unsigned char>(shortened.size() - 8);
  // Marks the field, which held 1.5; a decoder that stored values before checking the size would
  // overwrite the 0.
  s().attitude.roll = 0;
  EXPECT_EQ(swpls_rd_attitude(0, reinterpret_cast<const char *>(shortened.data()), store, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(s().attitude.roll, 0.0f);
  // AGDS records decode with no kind and are not written.
  const Blob a = agds(kT0);
  ASSERT_EQ(swpls_rd_agds(0, reinterpret_cast<const char *>(a.data()), store, &error), QZ_SUCCESS);
  // No kind is assigned although the decoding succeeds, so the record's values are in the store
  // but it counts as no data.
  EXPECT_EQ(s().kind, 0);
  EXPECT_FLOAT_EQ(s().agds.hardness, 0.25f);
}

// Checks the two ways to print: the trace a decoder writes to stderr at a high verbose level, and
// a print function given a stream.
TEST_F(SwathplusCodec, PrintFunctionsListTheFields) {
  Ping p = ping_no(1);
  p.points = 2;
  const Blob ping = sxp_ping(p);
  const Blob att = attitude(kT0, 500000, 1.5f, -2.5f, 270.0f, 0.25f);
  int error = 0;
  // Decoded first because the print function at the end shows this attitude; the ping that follows
  // fills other members of the store.
  ASSERT_EQ(swpls_rd_attitude(0, reinterpret_cast<const char *>(att.data()), store, &error), QZ_SUCCESS);
  testing::internal::CaptureStderr();
  ASSERT_EQ(swpls_rd_sxpping(5, reinterpret_cast<const char *>(ping.data()), store, 82, &error), QZ_SUCCESS);
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_NE(trace.find("dbg4 SXP Ping values read from file:"), std::string::npos);
  // The length is that of the body: 264 bytes and 2 points of 48 make 360.
  EXPECT_NE(trace.find("dbg5  SWPLS_ID_PROCESSED_PING2 [ID: 0x52] 360 bytes"), std::string::npos) << trace;
  EXPECT_NE(trace.find("dbg5           1  5600008.01  499910.40   20.01     1  1001 1  0.50"), std::string::npos)
      << trace;
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(swpls_pr_attitude(0, f, &s().attitude, &error), QZ_SUCCESS);
  // The same stream is written and then read, which needs a repositioning in between.
  std::rewind(f);
  char text[2048] = {0};
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  const std::string out(text, n);
  // Searching backwards from position 0 can match at the start alone, so this tests that the
  // output begins with the title.
  EXPECT_EQ(out.rfind("\n      SWPLS_ID_PARSED_ATTITUDE [ID: 0x2B] 25 bytes\n", 0), 0u) << out;
  EXPECT_NE(out.find("            time_d:       1709251200 :: Fri Mar  1 00:00:00 2024"), std::string::npos) << out;
  EXPECT_NE(out.find("            heading: 270.000000"), std::string::npos) << out;
}

// ---- system module --------------------------------------------------------------

TEST_F(SwathplusFiles, ModuleGeometryFlagsAmplitudesAndAltitude) {
  Ping p = ping_no(1);
  p.heading = 90.0;
  p.txer_e = 100.0;
  p.txer_n = 200.0;
  // Just below 200 kHz; the beam width expected further down is 0.85 instead of the 0.55 of a 234
  // kHz ping.
  p.frequency = 199999.0;
  open(sxp_ping(p), QZF_SWPLSSXP);
  read_to(QZ_DATA_DATA);
  // Empties the navigation list, so the ping's own position is used and not one interpolated from
  // the list.
  d().nfix = 0;
  auto &sp = s().sxp_ping;
  // Limits the work to one point, which the next lines place 10 m north of the transducer.
  sp.nosampsfile = 1;
  sp.points[0].easting = 100.0;
  sp.points[0].northing = 210.0;
  std::vector<char> flag(1);
  std::vector<double> bath(1), amp(1), across(1), along(1);
  char comment[8];
  int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0, error = 0;
  double t = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  const auto extract = [&] {
    return qzsys_swathplus_extract(0, ptr, store(), &kind, time_i, &t, &lon, &lat, &speed, &heading, &nbath, &namp,
                                   &nss, flag.data(), bath.data(), amp.data(), across.data(), along.data(), nullptr,
                                   nullptr, nullptr, comment, &error);
  };
  ASSERT_EQ(extract(), QZ_SUCCESS);
  // Heading east, north is to port, so the point is at -10 across and level with the transducer.
  EXPECT_NEAR(across[0], -10.0, 1e-9);
  EXPECT_NEAR(along[0], 0.0, 1e-9);
  EXPECT_DOUBLE_EQ(d().beamwidth_xtrack, 0.85);
  sp.heading = 0.0;
  ASSERT_EQ(extract(), QZ_SUCCESS);
  EXPECT_NEAR(across[0], 0.0, 1e-9);
  EXPECT_NEAR(along[0], 10.0, 1e-9);

  // Insert into a format-222 store: the point comes back; a large amplitude
  // keeps its low 16 bits; a flagged beam is rejected.
  const char flags[2] = {QZ_FLAG_NONE, QZ_FLAG_FLAG + QZ_FLAG_MANUAL};
  // 70000.9 is cut to 70000, and 70000 - 65536 leaves 4464. The second value, 1e300, fits no
  // integer type and must end as 0.
  const double bath2[2] = {bath[0], 30.0}, amp2[2] = {70000.9, 1e300}, across2[2] = {0.0, 1.0}, along2[2] = {10.0, 0};
  // Position, heading 0 and along 10 put the first beam back at easting 100 and northing 210. The
  // insertion also raises the point count from 1 to 2.
  ASSERT_EQ(qzsys_swathplus_insert(0, ptr, store(), QZ_DATA_DATA, time_i, t, 100.0, 200.0, 0.0, 0.0, 2, 2, 0, flags,
                                   bath2, amp2, across2, along2, nullptr, nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  EXPECT_NEAR(sp.points[0].easting, 100.0, 1e-9);
  EXPECT_NEAR(sp.points[0].northing, 210.0, 1e-9);
  EXPECT_EQ(sp.points[0].amp, 4464);
  EXPECT_EQ(sp.points[0].status, 1);
  EXPECT_EQ(sp.points[1].amp, 0);
  EXPECT_EQ(sp.points[1].status, 0);
  EXPECT_STREQ(sp.linename, "in.swpls");

  // Altitude: the first 25 accepted points only (odd j up to 49: mean 25).
  sp.nosampsfile = 60;
  // Odd points are accepted and each depth equals its index, so the mean tells which points were
  // used. All 30 accepted points would give 30 and not 25.
  for (int j = 0; j < 60; j++) {
    sp.points[j].status = static_cast<uint8_t>(j % 2);
    sp.points[j].depth = static_cast<float>(j);
  }
  double depth = 0, altitude = 0;
  ASSERT_EQ(qzsys_swathplus_extract_altitude(0, ptr, store(), &kind, &depth, &altitude, &error), QZ_SUCCESS);
  // Depths are counted from the datum, so the transducer's own offset, height less tide, is taken
  // off to get the distance below it.
  EXPECT_NEAR(altitude, 25.0 - (sp.height - sp.tide), 1e-9);
  EXPECT_DOUBLE_EQ(depth, sp.txer_waterdepth);
  for (int j = 0; j < 60; j++) sp.points[j].status = 0;
  ASSERT_EQ(qzsys_swathplus_extract_altitude(0, ptr, store(), &kind, &depth, &altitude, &error), QZ_SUCCESS);
  // Without an accepted point there is no mean; the call still succeeds and gives 0.
  EXPECT_EQ(altitude, 0.0);

  // An SXI ping yields its time only.
  s().type = SWPLS_ID_SXI_PARSED_PING;
  // The module picks the structure by the type in the store, so setting the type is enough to
  // switch between the two pings here.
  double gain = 0, pulse = 0, rgain = 0;
  EXPECT_EQ(qzsys_swathplus_gains(0, ptr, store(), &kind, &gain, &pulse, &rgain, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
  s().type = SWPLS_ID_PROCESSED_PING2;
  ASSERT_EQ(qzsys_swathplus_gains(0, ptr, store(), &kind, &gain, &pulse, &rgain, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(gain, 3.0);
  // The pulse length is stored as 250 cycles and divided by the frequency; at 199999 Hz that is
  // about 1250 microseconds.
  EXPECT_DOUBLE_EQ(pulse, 250.0 / 199999.0 * 1e6);
  EXPECT_DOUBLE_EQ(rgain, -12.0);
}

// A program writing format 222 from beams fills a fresh store with insert.
TEST_F(SwathplusFiles, PingInsertedIntoAFreshStoreIsWrittenAndReadBack) {
  const std::string path = dir.path("new.sxp");
  void *writer = nullptr, *st = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_SWPLSSXP, &writer, &nb, &na, &ns, &error), QZ_SUCCESS);
  // The store is fresh, so any header, projection or earlier ping found in the file would come
  // from the insertion.
  ASSERT_EQ(qz_alloc(0, writer, &st, &error), QZ_SUCCESS);
  const int time_i[7] = {2024, 3, 1, 0, 0, 1, 0};
  const char flags[3] = {QZ_FLAG_NONE, QZ_FLAG_NONE, QZ_FLAG_FLAG + QZ_FLAG_MANUAL};
  const double bath[3] = {20.0, 21.0, 22.0}, amp[3] = {100, 200, 300}, across[3] = {-5, 0, 5}, along[3] = {1, 0, -1};
  EXPECT_EQ(qz_insert(0, writer, st, QZ_DATA_DATA, time_i, kT0 + 1.0, 500000.0, 5600000.0, 0.0, 0.0, 3, 3, 0, flags,
                      bath, amp, across, along, nullptr, nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  EXPECT_EQ(qz_write_ping(0, writer, st, &error), QZ_SUCCESS);
  // Released before the close because the call still takes the writer, which qz_close ends.
  qz_deall(0, writer, &st, &error);
  ASSERT_EQ(qz_close(0, &writer, &error), QZ_SUCCESS);
  const Blob bytes = qz::test::read_file(path);
  // One ping of three points and nothing else: 416 bytes, with no header or projection record
  // before it.
  ASSERT_EQ(bytes.size(), 272u + 3 * 48);
  open(bytes, QZF_SWPLSSXP);
  EXPECT_EQ(codes(), (std::vector<int>{QZ_DATA_DATA, kEof}));
  const auto &p = s().sxp_ping;
  ASSERT_EQ(p.nosampsfile, 3);
  EXPECT_STREQ(p.linename, "new.sxp");
  EXPECT_DOUBLE_EQ(p.time_d, kT0 + 1.0);
  for (int j = 0; j < 3; j++) {
    SCOPED_TRACE(j);
    // The heading was inserted as 0, so across adds straight to the easting and along to the
    // northing.
    EXPECT_NEAR(p.points[j].easting, 500000.0 + across[j], 1e-9);
    EXPECT_NEAR(p.points[j].northing, 5600000.0 + along[j], 1e-9);
    EXPECT_FLOAT_EQ(p.points[j].depth, static_cast<float>(bath[j]));
    EXPECT_EQ(p.points[j].amp, amp[j]);
    EXPECT_EQ(p.points[j].status, j < 2 ? 1 : 0);
  }
}

// A ping of a projected file put with its own values (longitude and
// latitude, as read) into a new file reads back where it was, not at its
// geographic values taken for metres of the projection.
TEST_F(SwathplusFiles, PingPutWithItsValuesKeepsItsPositionInANewFile) {
  open(sxp_file(false), QZF_SWPLSSXP);
  const std::string path = dir.path("out.sxp");
  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_SWPLSSXP, &writer, &nb, &na, &ns, &error), QZ_SUCCESS);
  std::vector<std::pair<double, double>> written;
  for (int guard = 0; guard < 1000; guard++) {
    // Sized by the descriptor's own limits; at least one pixel is asked for so that the sidescan
    // arrays are not empty.
    qz::test::phasemb::Arrays a(d().beams_bath_max, std::max(d().pixels_ss_max, 1));
    void *st = nullptr;
    double distance = 0, altitude = 0, sonardepth = 0;
    if (qz_get_all(0, ptr, &st, &a.kind, a.time_i, &a.time_d, &a.lon, &a.lat, &a.speed, &a.heading, &distance,
                   &altitude, &sonardepth, &a.nbath, &a.namp, &a.nss, a.flag.data(), a.bath.data(), a.amp.data(),
                   a.across.data(), a.along.data(), a.ss.data(), a.ssx.data(), a.ssl.data(), a.comment.data(),
                   &error) != QZ_SUCCESS)
      break;
    // Pings are stored anew from the values passed, which is the path under test. Other records go
    // out as they stand in the store, and so the projection record reaches the new file before the
    // pings that need it.
    const int use = a.kind == QZ_DATA_DATA ? 1 : 0;
    if (use) written.emplace_back(a.lon, a.lat);
    ASSERT_EQ(qz_put_all(0, writer, st, use, a.kind, a.time_i, a.time_d, a.lon, a.lat, a.speed, a.heading, a.nbath,
                         a.namp, a.nss, a.flag.data(), a.bath.data(), a.amp.data(), a.across.data(), a.along.data(),
                         a.ss.data(), a.ssx.data(), a.ssl.data(), a.comment.data(), &error),
              QZ_SUCCESS);
  }
  // The file has to be complete on disk before it is opened for reading below.
  ASSERT_EQ(qz_close(0, &writer, &error), QZ_SUCCESS);
  ASSERT_EQ(written.size(), size_t(kSxpPings));
  open_path(path, QZF_SWPLSSXP);
  size_t n = 0;
  for (int guard = 0; guard < 1000; guard++) {
    qz::test::phasemb::Arrays a(d().beams_bath_max, std::max(d().pixels_ss_max, 1));
    if (qz::test::phasemb::get_all(ptr, a, &error) != QZ_SUCCESS) break;
    // Stops indexing past the list when the file holds more pings than were written.
    if (a.kind != QZ_DATA_DATA || n >= written.size()) continue;
    // A tolerance of 1e-7 degrees is about 1 cm on the ground in latitude.
    EXPECT_NEAR(a.lon, written[n].first, 1e-7) << n;
    EXPECT_NEAR(a.lat, written[n].second, 1e-7) << n;
    ++n;
  }
  // Catches a file that ends early, which the loop alone would let through.
  EXPECT_EQ(n, written.size());
}

// Height 3 less tide 1 puts the transducer 2 m below the datum, so a point at depth 22 is 20 m
// below it. Heading 0 keeps easting equal to across.
TEST_F(SwathplusFiles, TravelTimesPutTheTransducerAtTheOrigin) {
  Ping p = ping_no(1);
  p.heading = 0.0;
  p.height = 3.0;
  p.tide = 1.0;
  open(sxp_ping(p), QZF_SWPLSSXP);
  read_to(QZ_DATA_DATA);
  auto &sp = s().sxp_ping;
  sp.nosampsfile = 2;
  // Straight below the transducer, then 10 m to starboard at the same depth.
  sp.points[0] = {0, p.txer_n, p.txer_e, 22.0f, 0, 0, 1, 0};
  // The second member is the northing and the third the easting, as in the record.
  sp.points[1] = {1, p.txer_n, p.txer_e + 10.0, 22.0f, 0, 0, 1, 0};
  std::vector<double> tt(2), ax(2), al(2), an(2), hv(2), lo(2);
  int kind = 0, n = 0, error = 0;
  double draft = -1, ssv = 0;
  ASSERT_EQ(qzsys_swathplus_ttimes(0, ptr, store(), &kind, &n, tt.data(), ax.data(), al.data(), an.data(), hv.data(),
                                   lo.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  ASSERT_EQ(n, 2);
  EXPECT_DOUBLE_EQ(ssv, 1500.0);
  EXPECT_EQ(draft, 0.0);
  // Out and back over 20 m at 1500 m/s, about 26.7 ms. Leaving the transducer depth out would give
  // 22 m and a longer time.
  EXPECT_NEAR(tt[0], 2 * 20.0 / 1500.0, 1e-12);  // transducer 2 m below the datum
  EXPECT_NEAR(ax[0], 0.0, 1e-9);
  EXPECT_NEAR(tt[1], 2 * std::hypot(20.0, 10.0) / 1500.0, 1e-12);
  // The angle from the vertical in degrees, about 26.57 for 10 m sideways and 20 m down.
  EXPECT_NEAR(ax[1], std::atan2(10.0, 20.0) / kDeg, 1e-9);
}

// The points and texts must be copied and not shared: the source is changed after the copy, and
// the copy must still encode to the ping as it was in the file.
TEST_F(SwathplusFiles, CopiedStoreIsIndependentAndWritesTheSameBytes) {
  const Blob bytes = sxp_file(false);
  open(bytes, QZF_SWPLSSXP);
  read_to(QZ_DATA_DATA);
  void *copy = nullptr;
  int error = 0;
  // The copy goes into a store that has been allocated beforehand.
  ASSERT_EQ(qzsys_swathplus_alloc(0, ptr, &copy, &error), QZ_SUCCESS);
  ASSERT_EQ(qzsys_swathplus_copy(0, ptr, store(), copy, &error), QZ_SUCCESS);
  auto &c = *static_cast<qzsys_swathplus *>(copy);
  s().sxp_ping.points[0].depth = -1.0f;
  s().comment.message[0] = 'X';
  EXPECT_FLOAT_EQ(c.sxp_ping.points[0].depth, point_of(ping_no(1), 0).depth);
  // The comment and the projection came from records before the ping; the store keeps them while
  // later records are read, and the copy has to carry them too.
  EXPECT_STREQ(c.comment.message, "processed test file");
  EXPECT_STREQ(c.projection.projection_id, "UTM32N");
  int alloc = 0, size = 0;
  char *buffer = nullptr;
  ASSERT_EQ(swpls_wr_sxpping(0, &alloc, &buffer, copy, &size, &error), QZ_SUCCESS);
  const Blob first = sxp_ping(ping_no(1));
  EXPECT_TRUE(Blob(buffer, buffer + size) == first);
  // Both the encoder's buffer and the copied store belong to this test. Either one left over would
  // fail the block count made after the test.
  qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&buffer), &error);
  qzsys_swathplus_deall(0, ptr, &copy, &error);
}

}  // namespace

}  // namespace test_swathplus
