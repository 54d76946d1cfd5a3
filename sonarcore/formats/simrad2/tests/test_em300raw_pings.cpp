// Formats 56 and 57: pings gathered from their survey datagrams, for one
// head and for the two heads of model 3020, from fixtures built byte by byte
// in both byte orders; record offsets, resynchronisation, cut and damaged
// files, and the copy written back big-endian.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "em300_pings.hpp"
#include "em300_support.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad2.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_em300raw_pings {

namespace {

using em300test::Beam;
using em300test::Bytes;
using em300test::File;
using em300test::Ping;
using em300test::Reader;
using em300test::Writer;

// Position, attitude, then three pings with a position and an attitude
// datagram between them.
File model300_file(bool little, bool processed, std::vector<Ping> *pings = nullptr) {
  File f;
  // The pings are at 1000, 2000 and 3000 ms, and the position at 1500 and the attitude at 2500
  // fall between them, so the whole file runs in time order from the first fix at 500 ms.
  std::vector<Ping> ps = {em300test::test_ping(100, 1000), em300test::test_ping(101, 2000),
                          em300test::test_ping(102, 3000)};
  f.add(em300test::position(300, 500, 1100000000, -705000000, little));
  f.add(em300test::attitude(300, 600, {100, 200}, little));
  for (std::size_t i = 0; i < ps.size(); ++i) {
    const Ping &p = ps[i];
    // Only the bathymetry and sidescan datagrams differ between the two kinds of file. The raw
    // range datagram is the same in both, which is why a reader of the wrong format still meets
    // raw ranges.
    f.add(processed ? em300test::bath_processed(p, little) : em300test::bath(p, little));
    f.add(em300test::rawbeam(p, little));
    f.add(processed ? em300test::sidescan_processed(p, little) : em300test::sidescan(p, little));
    if (i == 0) f.add(em300test::position(300, 1500, 1100000100, -705000100, little));
    if (i == 1) f.add(em300test::attitude(300, 2500, {-50}, little));
  }
  // The pings hold values, not bytes, so one set serves to check the file in either byte order.
  if (pings != nullptr) *pings = ps;
  return f;
}

// Kind and starting datagram of each record of model300_file.
struct Expected {
  int kind;
  // Index into File::starts, which turns it into the byte offset expected in file_record_pos.
  std::size_t datagram;
  int ping;  // index of the ping, -1 for other records
};
// Must follow the order in model300_file. A ping takes three datagrams but makes one record,
// placed at its bathymetry: ping 0 is datagrams 2 to 4, the extra position is 5, ping 1 starts at
// 6, the extra attitude is 9 and ping 2 starts at 10.
const Expected kModel300Records[] = {
    {QZ_DATA_NAV, 0, -1}, {QZ_DATA_ATTITUDE, 1, -1}, {QZ_DATA_DATA, 2, 0}, {QZ_DATA_NAV, 5, -1},
    {QZ_DATA_DATA, 6, 1}, {QZ_DATA_ATTITUDE, 9, -1}, {QZ_DATA_DATA, 10, 2},
};

// Compares one gathered ping with the fixture it was built from, field by field. An ASSERT that
// fails here leaves only this function, so the calling loop still goes on to the next record.
void check_ping(const qzsys_simrad2_ping &got, const Ping &p, bool processed) {
  EXPECT_EQ(got.png_count, p.count);
  EXPECT_EQ(got.png_msec, p.msec);
  EXPECT_EQ(got.png_serial, p.serial);
  EXPECT_EQ(got.png_heading, p.heading);
  EXPECT_EQ(got.png_ssv, p.ssv);
  EXPECT_EQ(got.png_xducer_depth, p.xducer_depth);
  EXPECT_EQ(got.png_nbeams_max, p.nbeams_max);
  // Fatal, because the loop below indexes the ping's arrays by the fixture's beam count.
  ASSERT_EQ(got.png_nbeams, static_cast<int>(p.beams.size()));
  EXPECT_EQ(got.png_depth_res, p.depth_res);
  EXPECT_EQ(got.png_sample_rate, p.sample_rate);
  for (std::size_t i = 0; i < p.beams.size(); ++i) {
    SCOPED_TRACE(i);
    const Beam &b = p.beams[i];
    EXPECT_EQ(got.png_depth[i], b.depth);
    EXPECT_EQ(got.png_acrosstrack[i], b.across);
    EXPECT_EQ(got.png_alongtrack[i], b.along);
    EXPECT_EQ(got.png_depression[i], b.depression);
    EXPECT_EQ(got.png_azimuth[i], b.azimuth);
    EXPECT_EQ(got.png_range[i], b.range);
    EXPECT_EQ(got.png_quality[i], b.quality);
    EXPECT_EQ(got.png_window[i], b.window);
    // A processed ping stores five times the fixture's amplitude, so -20 would be expected as
    // -100. An unprocessed ping keeps the value as it is.
    EXPECT_EQ(got.png_amp[i], processed ? b.amp * 5 : b.amp);
    EXPECT_EQ(got.png_beam_num[i], b.num);
    // Flags are expected only from processed bathymetry. In an unprocessed ping every beam must
    // read as unflagged, whatever the fixture's flag says.
    EXPECT_EQ(got.png_beamflag[i], processed ? b.flag : 0);
  }
  EXPECT_EQ(got.png_ss_count, p.count);
  ASSERT_EQ(got.png_nbeams_ss, static_cast<int>(p.ss_samples.size()));
  // Raw sidescan samples of all beams lie end to end in one array. Beams of 3, 5 and 4 samples
  // would start at 0, 3 and 8, and the final sum, 12, is the total expected in png_npixels.
  int start = 0;
  for (std::size_t i = 0; i < p.ss_samples.size(); ++i) {
    EXPECT_EQ(got.png_beam_samples[i], p.ss_samples[i]);
    EXPECT_EQ(got.png_start_sample[i], start);
    for (int k = 0; k < p.ss_samples[i]; ++k) EXPECT_EQ(got.png_ssraw[start + k], em300test::ss_value(static_cast<int>(i), k));
    start += p.ss_samples[i];
  }
  EXPECT_EQ(got.png_npixels, start);
  if (processed) {
    EXPECT_EQ(got.png_latitude, p.latitude);
    EXPECT_EQ(got.png_longitude, p.longitude);
    EXPECT_EQ(got.png_pixel_size, p.pixel_size);
    EXPECT_EQ(got.png_pixels_ss, static_cast<int>(p.pixels.size()));
    // Processed pixels are centred in the 1024 pixel array: 100 pixels would occupy 462 to 561,
    // and pixel 461 must still be 0. The fixture may have at most 1022 pixels, or first - 1 would
    // fall before the array.
    const int first = (1024 - static_cast<int>(p.pixels.size())) / 2;
    EXPECT_EQ(got.png_ss[first - 1], 0);
    for (std::size_t j = 0; j < p.pixels.size(); ++j) {
      EXPECT_EQ(got.png_ss[first + static_cast<int>(j)], p.pixels[j]);
      // The alongtrack values are the pixel values negated, so reading the two arrays in each
      // other's place would not go unnoticed.
      EXPECT_EQ(got.png_ssalongtrack[first + static_cast<int>(j)], -p.pixels[j]);
    }
  }
  EXPECT_EQ(got.png_raw1_read, 1);
  EXPECT_EQ(got.png_raw_nbeams, static_cast<int>(p.beams.size()));
  // The raw range datagram gives the same beam's angle less 9000, so this ties the raw arrays to
  // the bathymetry of the same ping. It needs a fixture of at least three beams.
  EXPECT_EQ(got.png_raw_point_angle[2], p.beams[2].depression - 9000);
  EXPECT_EQ(got.png_raw_tilt_angle[0], -150);
}

// Reads every record, checking kinds, offsets and pings, and writes each
// one with the same format; returns the bytes written.
Bytes read_all_and_copy(const qz::test::TempDir &dir, const File &f, int format, const std::vector<Ping> &pings,
                        bool processed) {
  qz::test::write_file(dir.path("in.all"), f.bytes);
  Reader r(dir.path("in.all"), format);
  EXPECT_TRUE(r.ok());
  // ASSERT macros need a function returning void, so the open is checked with EXPECT and the
  // function leaves by hand. The empty result then fails the caller's comparison as well.
  if (!r.ok()) return {};
  {
    // The writer lives only in this block, so it is destroyed before out.all is read back below.
    Writer w(dir.path("out.all"), format);
    int error = 0;
    for (const Expected &e : kModel300Records) {
      SCOPED_TRACE(e.datagram);
      EXPECT_EQ(r.next(&error), QZ_SUCCESS);
      EXPECT_EQ(error, QZ_ERROR_NONE);
      EXPECT_EQ(r.store()->kind, e.kind);
      // For a ping this must be the start of its bathymetry datagram, although the reader has gone
      // on through the raw range and sidescan datagrams by the time it returns.
      EXPECT_EQ(static_cast<std::size_t>(r.d()->file_record_pos), f.starts[e.datagram]);
      if (e.ping >= 0) check_ping(*r.store()->ping1, pings[static_cast<std::size_t>(e.ping)], processed);
      EXPECT_EQ(w.put(r.store(), &error), QZ_SUCCESS);
    }
    // The seven records must use up the file: an eighth read that still succeeded would mean a
    // datagram was returned as a record of its own.
    EXPECT_EQ(r.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
  return qz::test::read_file(dir.path("out.all"));
}

TEST(Em300Pings, Model300FileInEitherByteOrder) {
  qz::test::TempDir dir;
  std::vector<Ping> pings;
  // Serves twice: its pings are the values to check, and its bytes are what the copy must equal,
  // even when the input was little-endian.
  const File big = model300_file(false, false, &pings);
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    EXPECT_EQ(read_all_and_copy(dir, model300_file(little, false), QZF_EM300RAW, pings, false), big.bytes);
  }
}

TEST(Em300Pings, ProcessedFileRoundTripsThroughFormat57) {
  qz::test::TempDir dir;
  std::vector<Ping> pings;
  const File big = model300_file(false, true, &pings);
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian input" : "big-endian input");
    const File in = model300_file(little, true);
    if (little) {
      // Format 57 is written big-endian only: a little-endian file is none.
      qz::test::write_file(dir.path("le.all"), in.bytes);
      Reader r(dir.path("le.all"), QZF_EM300TVX);
      int error = 0;
      // The very first read must end at the end of the file, with no record returned and no
      // damaged-record error.
      EXPECT_EQ(r.next(&error), QZ_FAILURE);
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
      continue;
    }
    EXPECT_EQ(read_all_and_copy(dir, in, QZF_EM300TVX, pings, true), big.bytes);
  }
}

TEST(Em300Pings, EachFormatReadsOnlyItsOwnSurveyDatagrams) {
  qz::test::TempDir dir;
  for (int format : {QZF_EM300RAW, QZF_EM300TVX}) {
    SCOPED_TRACE(format);
    // Format 56 datagrams read as format 57, and format 57's read as 56.
    const File f = model300_file(false, format == QZF_EM300RAW);
    qz::test::write_file(dir.path("x.all"), f.bytes);
    Reader r(dir.path("x.all"), format);
    ASSERT_TRUE(r.ok());
    int error = 0;
    int surveys = 0;
    // The loop stops at whatever failure comes first, so the end-of-file check after it is what
    // shows that the whole file was read.
    while (r.next(&error) == QZ_SUCCESS) {
      // Only raw range datagrams of the ping arrive, which make no record.
      surveys += r.store()->kind == QZ_DATA_DATA;
    }
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(surveys, 0);
  }
}

// Datagram 0 is the installation record. Each ping then has bathymetry, raw ranges and sidescan
// for head 301, followed by the same for head 302, so pings start at datagrams 1 and 7. Dropping
// the first ping's sidescans leaves it four datagrams and moves the second ping to 5.
File dual_head_file(bool little, bool drop_first_sidescan) {
  File f;
  auto ins = qz::test::Bytes(little ? QZ_LITTLE_ENDIAN : QZ_BIG_ENDIAN);
  // Both serial numbers, 301 and 302, are given here; the dual-head test expects numberheads to be
  // 2 after this record.
  ins.i32(20040316).i32(100).u16(1).u16(301).u16(302);
  const std::string text = "WLZ=0.50,,";
  ins.raw(text.data(), text.size());
  f.add(em300test::frame('I', 3020, ins.data(), little));
  for (int n = 0; n < 2; ++n) {
    for (int serial : {301, 302}) {
      // The two heads share the ping count and time and differ only in serial number, so the count
      // must join them into one ping and the serial must keep them apart.
      Ping p = em300test::test_ping(200 + n, 1000 * (n + 1), 3020, serial);
      // Read as an unsigned 16-bit value this depth would come out as 65531.
      p.beams[0].depth = -5;  // signed depths for this model
      f.add(em300test::bath(p, little));
      f.add(em300test::rawbeam3(p, little));
      if (!(drop_first_sidescan && n == 0)) f.add(em300test::sidescan(p, little));
    }
  }
  return f;
}

TEST(Em300Pings, DualHeadPingsGatherBothHeads) {
  qz::test::TempDir dir;
  const File big = dual_head_file(false, false);
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    const File f = dual_head_file(little, false);
    qz::test::write_file(dir.path("d.all"), f.bytes);
    Reader r(dir.path("d.all"), QZF_EM300RAW);
    ASSERT_TRUE(r.ok());
    int error = 0;
    // The installation record is read before the writer exists, so it is not in the copy. That is
    // why the final comparison starts at big.starts[1].
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    EXPECT_EQ(r.store()->kind, QZ_DATA_START);
    EXPECT_EQ(r.store()->numberheads, 2);
    Bytes copy;
    {
      Writer w(dir.path("c.all"), QZF_EM300RAW);
      for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(r.next(&error), QZ_SUCCESS);
        EXPECT_EQ(r.store()->kind, QZ_DATA_DATA);
        EXPECT_EQ(static_cast<std::size_t>(r.d()->file_record_pos), f.starts[1 + 6 * static_cast<std::size_t>(n)]);
        const qzsys_simrad2 &s = *r.store();
        ASSERT_NE(s.ping2, nullptr);
        for (const qzsys_simrad2_ping *p : {s.ping1, s.ping2}) {
          EXPECT_EQ(p->png_count, 200 + n);
          EXPECT_EQ(p->png_ss_count, 200 + n);
          EXPECT_EQ(p->png_raw3_count, 200 + n);
          EXPECT_EQ(p->png_depth[0], -5);
          // 0xBEEF has its top bit set, so it must come back as 48879. Stored as a signed 16-bit
          // number it would be -16657.
          EXPECT_EQ(p->png_raw3_rxspare[1], 0xBEEF);
        }
        EXPECT_EQ(s.ping1->png_serial, 301);
        EXPECT_EQ(s.ping2->png_serial, 302);
        EXPECT_EQ(s.ping2->png_ss_serial, 302);
        EXPECT_EQ(s.ping2->png_raw3_serial, 302);
        // Given back unchanged through insert, as a navigation edit does: the
        // second head's beams are taken from where extract put them, so the
        // copy below still matches byte for byte.
        {
          // Extract lays the beams and pixels of both heads in single arrays, so each array is
          // twice the size for one head.
          std::vector<char> flag(2 * QZSYS_SIMRAD2_MAXBEAMS);
          std::vector<double> bath(flag.size()), amp(flag.size()), across(flag.size()), along(flag.size());
          std::vector<double> ss(2 * QZSYS_SIMRAD2_MAXPIXELS), ssx(ss.size()), ssl(ss.size());
          int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
          double time_d, lon, lat, speed, heading;
          char comment[QZ_COMMENT_MAXLINE];
          ASSERT_EQ(qzsys_simrad2_extract(0, r.d(), r.store(), &kind, time_i, &time_d, &lon, &lat, &speed, &heading,
                                          &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), across.data(),
                                          along.data(), ss.data(), ssx.data(), ssl.data(), comment, &error),
                    QZ_SUCCESS);
          ASSERT_EQ(qzsys_simrad2_insert(0, r.d(), r.store(), kind, time_i, time_d, lon, lat, speed, heading, nbath,
                                         namp, nss, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                                         ss.data(), ssx.data(), ssl.data(), comment, &error),
                    QZ_SUCCESS);
        }
        EXPECT_EQ(w.put(r.store(), &error), QZ_SUCCESS);
      }
      EXPECT_EQ(r.next(&error), QZ_FAILURE);
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    }
    copy = qz::test::read_file(dir.path("c.all"));
    EXPECT_EQ(copy, Bytes(big.bytes.begin() + static_cast<long>(big.starts[1]), big.bytes.end()));
  }
}

TEST(Em300Pings, PingWithoutSidescanEndsAtTheNextPing) {
  qz::test::TempDir dir;
  const File f = dual_head_file(false, true);
  qz::test::write_file(dir.path("d.all"), f.bytes);
  Reader r(dir.path("d.all"), QZF_EM300RAW);
  ASSERT_TRUE(r.ok());
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  EXPECT_EQ(r.store()->kind, QZ_DATA_DATA);
  EXPECT_EQ(r.store()->ping1->png_count, 200);
  EXPECT_EQ(r.store()->ping2->png_count, 200);
  // The first ping had no sidescan, and none may be reported as read.
  EXPECT_EQ(r.store()->ping1->png_ss_read, 0);
  // The next ping starts with the bathymetry that ended this one.
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  EXPECT_EQ(r.store()->ping1->png_count, 201);
  // Datagram 5 is 1 for the installation plus two heads of two datagrams each. The bathymetry that
  // closed the last ping must be kept and used here, with its own offset, or the second ping would
  // lose its first head.
  EXPECT_EQ(static_cast<std::size_t>(r.d()->file_record_pos), f.starts[5]);
  EXPECT_EQ(r.next(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

TEST(Em300Pings, GarbageIsSkippedAndReportedAtVerboseOne) {
  qz::test::TempDir dir;
  File f;
  f.add(em300test::position(300, 500, 1, 2, false));
  // The last two bytes, 02 and 41, look like the start of an attitude datagram (0241 in the
  // message below), so resynchronising must not settle on them.
  f.add(Bytes{0x55, 0x02, 0x41});
  f.add(em300test::attitude(300, 600, {1}, false));
  qz::test::write_file(dir.path("g.all"), f.bytes);
  for (int verbose : {0, 1}) {
    SCOPED_TRACE(verbose);
    Reader r(dir.path("g.all"), QZF_EM300RAW, verbose);
    ASSERT_TRUE(r.ok());
    int error = 0;
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    // Capture begins after the first record, so only what the second read prints is examined.
    testing::internal::CaptureStderr();
    // The status is kept and checked only after the capture has ended, because an ASSERT leaving
    // the test here would leave stderr captured.
    const int status = r.next(&error);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, QZ_SUCCESS);
    EXPECT_EQ(r.store()->kind, QZ_DATA_ATTITUDE);
    EXPECT_EQ(static_cast<std::size_t>(r.d()->file_record_pos), f.starts[2]);
    // The message gives each record's start and type bytes in hex and again in decimal: 0x0250 is
    // 592 for the position and 0x0241 is 577 for the attitude.
    const bool reported =
        said.find("QZF_EM300RAW skipped 3 bytes between records 0250:592 and 0241:577\n") != std::string::npos;
    EXPECT_EQ(reported, verbose == 1) << said;
    if (verbose == 0) {
      EXPECT_EQ(said, "");
    }
  }
}

TEST(Em300Pings, CutAfterBathymetryReturnsThePing) {
  qz::test::TempDir dir;
  const Ping p = em300test::test_ping(100, 1000);
  // The file is a single bathymetry datagram. The reader must hand over the ping it has gathered
  // when the data runs out, and report the end of the file only on the following call.
  qz::test::write_file(dir.path("c.all"), em300test::bath(p, true));
  Reader r(dir.path("c.all"), QZF_EM300RAW);
  ASSERT_TRUE(r.ok());
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  EXPECT_EQ(r.store()->kind, QZ_DATA_DATA);
  EXPECT_EQ(r.store()->ping1->png_depth[2], p.beams[2].depth);
  EXPECT_EQ(r.store()->ping1->png_ss_read, 0);
  EXPECT_EQ(r.next(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// A ping whose counts do not fit gives -9 for that record only.
TEST(Em300Pings, BadCountsAreNonfatal) {
  struct Damage {
    const char *name;
    // Changes the ping it is given and returns the bathymetry built from it, so callers must pass
    // a copy if they need the good values afterwards.
    std::function<Bytes(Ping &, bool)> datagram;
  };
  const Damage table[] = {
      {"beams above the maximum",
       [](Ping &p, bool le) {
         // The fixture has three beams, one more than the maximum now claimed.
         p.nbeams_max = 2;
         return em300test::bath(p, le);
       }},
      {"maximum above 254",
       [](Ping &p, bool le) {
         p.nbeams_max = 255;
         return em300test::bath(p, le);
       }},
      {"beam numbers decreasing",
       [](Ping &p, bool le) {
         // Works as a decrease only while 9 is below the number of the beam before it in
         // test_ping.
         p.beams[2].num = 9;
         return em300test::bath(p, le);
       }},
      {"last beam number past the maximum",
       [](Ping &p, bool le) {
         p.beams[2].num = p.nbeams_max + 1;
         return em300test::bath(p, le);
       }},
  };
  qz::test::TempDir dir;
  for (const Damage &d : table) {
    SCOPED_TRACE(d.name);
    File f;
    for (int n = 0; n < 3; ++n) {
      Ping p = em300test::test_ping(100 + n, 1000 * (n + 1));
      Ping damaged = p;
      // Only the bathymetry of ping 101 is damaged. Its raw ranges and sidescan come from the
      // untouched p, as do pings 100 and 102 on either side.
      f.add(n == 1 ? d.datagram(damaged, true) : em300test::bath(p, true));
      f.add(em300test::rawbeam(p, true));
      f.add(em300test::sidescan(p, true));
    }
    qz::test::write_file(dir.path("b.all"), f.bytes);
    Reader r(dir.path("b.all"), QZF_EM300RAW);
    ASSERT_TRUE(r.ok());
    int error = 0;
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    EXPECT_EQ(r.store()->ping1->png_count, 100);
    EXPECT_EQ(r.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    // Even after the failure the counts left in the store must stay within the arrays, so that a
    // caller looping over the beams does not run past them.
    EXPECT_LE(r.store()->ping1->png_nbeams, r.store()->ping1->png_nbeams_max);
    EXPECT_LE(r.store()->ping1->png_nbeams_max, QZSYS_SIMRAD2_MAXBEAMS);
    // The sound raw range and sidescan datagrams of ping 101 must not form a record without their
    // bathymetry. The next record is ping 102, with its own sidescan.
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    EXPECT_EQ(r.store()->kind, QZ_DATA_DATA);
    EXPECT_EQ(r.store()->ping1->png_count, 102);
    EXPECT_EQ(r.store()->ping1->png_ss_count, 102);
    EXPECT_EQ(r.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

TEST(Em300Pings, ProcessedSidescanOfMoreThan1024PixelsIsRefused) {
  qz::test::TempDir dir;
  Ping p = em300test::test_ping(100, 1000);
  p.pixels.assign(1100, 50);
  File f;
  f.add(em300test::bath_processed(p, false));
  f.add(em300test::sidescan_processed(p, false));
  qz::test::write_file(dir.path("p.all"), f.bytes);
  Reader r(dir.path("p.all"), QZF_EM300TVX);
  ASSERT_TRUE(r.ok());
  int error = 0;
  // The bathymetry alone is the ping; its sidescan is refused.
  const int status = r.next(&error);
  EXPECT_EQ(r.store()->kind, QZ_DATA_DATA);
  EXPECT_EQ(r.store()->ping1->png_ss_read, 0);
  // Either outcome is accepted, a failed read or the nonfatal error, but a plain success that
  // hides the refused sidescan is not.
  EXPECT_TRUE(status == QZ_FAILURE || error == QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(r.store()->ping1->png_ss[0], QZSYS_SIMRAD2_INVALID_AMP);

  // A store asking for more pixels than the arrays hold is not written.
  r.store()->ping1->png_ss_read = 1;
  // One more than the 1024 pixels an array holds, the smallest count that must be refused.
  r.store()->ping1->png_pixels_ss = 1025;
  Writer w(dir.path("w.all"), QZF_EM300TVX);
  EXPECT_EQ(w.put(r.store(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
}

}  // namespace

namespace {

// Every byte of the files damaged in turn: reading goes to the end of the
// file without a fault (the sanitizers watch), whatever the records say.
TEST(Em300Pings, DamagedBytesNeverBreakTheReader) {
  qz::test::TempDir dir;
  struct Damaged {
    int format;
    File file;
  };
  const Damaged files[] = {{QZF_EM300RAW, model300_file(true, false)},
                           {QZF_EM300RAW, dual_head_file(false, false)},
                           {QZF_EM300TVX, model300_file(false, true)}};
  for (const Damaged &f : files) {
    // One byte is damaged in each run, at offsets 0, 11, 22 and so on, always in a fresh copy, so
    // damage does not add up.
    for (std::size_t at = 0; at < f.file.bytes.size(); at += 11) {
      Bytes bytes = f.file.bytes;
      // The mask is not zero, so the byte always changes: 0x02 becomes 0xA7.
      bytes[at] ^= 0xA5;
      qz::test::write_file(dir.path("x.all"), bytes);
      Reader r(dir.path("x.all"), f.format);
      ASSERT_TRUE(r.ok());
      int error = 0;
      // Nonfatal errors are negative and reading goes on past them. The limit of 1000 stops a
      // reader that never advances, and the check after the loop then fails because no positive,
      // fatal error was reached.
      int records = 0;
      while ((r.next(&error) == QZ_SUCCESS || error < 0) && records < 1000) ++records;
      EXPECT_GT(error, 0) << at;
    }
  }
}

}  // namespace

}  // namespace test_em300raw_pings
