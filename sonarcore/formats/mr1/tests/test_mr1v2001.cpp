// MR1 version-2 store and format 64: the swath layout of extract and insert,
// heading, position, travel times and altitude from the library's records,
// copies, and files built byte by byte read and written through qzbsio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "extlibs/qzbsio/tests/support/bs_bytes.hpp"
#include "qzbsio.h"
#include "sonarcore/formats/mr1/qzsys_mr1v2001.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_mr1v2001 {

namespace {

using Blob = std::vector<unsigned char>;
// What extract gives for a beam whose sample flag is nonzero, whatever the number: the sample flag
// 9 in the flags test comes out as this, and goes back into the store as 2.
constexpr char kManualFlag = QZ_FLAG_MANUAL | QZ_FLAG_FLAG;

// A store made through the module, freed through it.
class V2Store {
 public:
  // EXPECT rather than ASSERT, because a constructor cannot use the ASSERT macros, which return a
  // value-less void from the function.
  V2Store() {
    int e = 0;
    EXPECT_EQ(qzsys_mr1v2001_alloc(0, &d_, &ptr_, &e), QZ_SUCCESS);
  }
  ~V2Store() {
    int e = 0;
    qzsys_mr1v2001_deall(0, &d_, &ptr_, &e);
  }
  // The object owns what ptr_ points to and frees it in the destructor, so a copy would free the
  // same store twice.
  V2Store(const V2Store &) = delete;
  V2Store &operator=(const V2Store &) = delete;
  qzsys_mr1v2001 &operator*() { return *static_cast<qzsys_mr1v2001 *>(ptr_); }
  qzsys_mr1v2001 *operator->() { return static_cast<qzsys_mr1v2001 *>(ptr_); }
  void *get() { return ptr_; }
  qz_io_descriptor &desc() { return d_; }

  // Loads a ping as the reader leaves it: counts, buffer and pointers.
  void load(const bstest::Ping &p) {
    // Only the ping, its kind and its data are replaced. The data buffer and its size carry over
    // from an earlier load, so a second load on the same store goes through the library's
    // reallocation with a buffer already in place.
    auto &s = **this;
    s.kind = QZ_DATA_DATA;
    s.ping = bs_ping{};
    s.ping.png_flags = p.flags;
    s.ping.sec = p.sec;
    s.ping.usec = p.usec;
    s.ping.ship_longitude = p.ship_lon;
    s.ping.ship_latitude = p.ship_lat;
    s.ping.towfish_longitude = p.fish_lon;
    s.ping.towfish_latitude = p.fish_lat;
    s.ping.towfish_course = p.course;
    bs_sensor *sensors[4] = {&s.ping.png_compass, &s.ping.png_depth, &s.ping.png_pitch, &s.ping.png_roll};
    for (int k = 0; k < 4; k++) sensors[k]->value = p.sensor_value[k];
    s.ping.png_ssincr = p.ssincr;
    s.ping.png_alt = p.alt;
    s.ping.png_magcorr = p.magcorr;
    s.ping.png_sndvel = p.sndvel;
    for (int k = 0; k < 2; k++) {
      // The sample count comes from the flags, not from bty: there is one flag per sample but two
      // floats, or three with QZBS_PNG_BTYALONG. The btycount and sscount overrides of
      // bstest::Ping are not used here; they matter only for files built from bytes.
      s.ping.png_sides[k].ps_btycount = static_cast<int>(p.side[k].flags.size());
      s.ping.png_sides[k].ps_sscount = static_cast<int>(p.side[k].ss.size());
      s.ping.png_sides[k].ps_ssxoffset = p.side[k].xoffset;
      s.ping.png_sides[k].ps_ssyoffset = p.side[k].yoffset;
    }
    // The order matters. The counts above must be set first, since the buffer is sized from the
    // ping, and the pointers must be taken after the reallocation, which may move the buffer. Only
    // then is there somewhere to copy the samples to.
    ASSERT_EQ(qzbs_pngrealloc(&s.ping, &s.data_buffer, &s.data_size), QZBS_SUCCESS);
    ASSERT_EQ(qzbs_getpngdataptrs(&s.ping, s.data_buffer, &s.data_ptrs), QZBS_SUCCESS);
    for (int k = 0; k < 2; k++) {
      std::copy(p.side[k].bty.begin(), p.side[k].bty.end(), s.data_ptrs.pd_bty[k]);
      std::copy(p.side[k].flags.begin(), p.side[k].flags.end(), s.data_ptrs.pd_btyflags[k]);
      std::copy(p.side[k].ss.begin(), p.side[k].ss.end(), s.data_ptrs.pd_ss[k]);
    }
  }

 private:
  qz_io_descriptor d_{};
  void *ptr_ = nullptr;
};

// The caller's side of extract and insert in one object. The arrays start with values that extract
// does not produce for an empty beam or pixel (flag 9, depth -1), so a test can tell an entry that
// was cleared from one that was never touched.
struct Swath {
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  std::vector<char> flag = std::vector<char>(QZSYS_MR1V2001_BEAMS_MAX, 9);
  std::vector<double> bath = std::vector<double>(QZSYS_MR1V2001_BEAMS_MAX, -1.0);
  // These copy bath as their initial value, so bath has to stay declared before them; the same
  // holds for ss and the two arrays after it.
  std::vector<double> across = bath, along = bath, amp = bath;
  std::vector<double> ss = std::vector<double>(QZSYS_MR1V2001_PIXELS_MAX, -1.0), ssx = ss, ssl = ss;
  char comment[QZ_COMMENT_LENGTH] = {};
};

// A failed ASSERT leaves only this helper, not the test that called it. Values already in w matter
// as well: the heading test sets w.heading beforehand and expects it back when the ping has no
// heading of its own.
void extract(V2Store &s, Swath &w) {
  int error = 0;
  ASSERT_EQ(
      qzsys_mr1v2001_extract(0, &s.desc(), s.get(), &w.kind, w.time_i, &w.time_d, &w.lon, &w.lat, &w.speed, &w.heading,
                             &w.nbath, &w.namp, &w.nss, w.flag.data(), w.bath.data(), w.amp.data(), w.across.data(),
                             w.along.data(), w.ss.data(), w.ssx.data(), w.ssl.data(), w.comment, &error),
      QZ_SUCCESS);
}

// The amplitude count is passed as 0 whatever w.namp holds. The time that counts is time_d: the
// position test changes it alone, leaves time_i as extracted, and still finds the new time in the
// ping.
void insert(V2Store &s, const Swath &w) {
  int error = 0;
  ASSERT_EQ(qzsys_mr1v2001_insert(0, &s.desc(), s.get(), w.kind, w.time_i, w.time_d, w.lon, w.lat, w.speed, w.heading,
                                  w.nbath, 0, w.nss, w.flag.data(), w.bath.data(), w.amp.data(), w.across.data(),
                                  w.along.data(), w.ss.data(), w.ssx.data(), w.ssl.data(), w.comment, &error),
            QZ_SUCCESS);
}

TEST(Mr1v2Store, FreshStoreHasNothing) {
  V2Store s;
  // Starting at -1 shows that the zeros were written by the call and were not there before.
  int kind = -1, nbath = -1, namp = -1, nss = -1, error = 0;
  EXPECT_EQ(qzsys_mr1v2001_dimensions(0, &s.desc(), s.get(), &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
  EXPECT_EQ(std::vector<int>({kind, nbath, namp, nss}), std::vector<int>({0, 0, 0, 0}));
  Swath w;
  extract(s, w);
  EXPECT_EQ(w.kind, 0);
  EXPECT_EQ(w.nbath, 0);
  EXPECT_EQ(w.bath[0], -1.0);  // untouched
}

// Both sides share one array, port reversed in the lower half and starboard in the upper. With h
// the larger sample count there are 2h beams, port sample i at h-1-i and starboard sample i at
// h+i. For pixels, h counts the larger side and a nonempty array has 2h+3 entries, with port pixel
// i at nss/2-1-i and starboard pixel i at nss/2+i.
TEST(Mr1v2Store, SwathLayoutOfBeamsAndPixels) {
  struct Case {
    int port, stbd, port_ss, stbd_ss;
    // The indexes at which sample or pixel 0 of each side must appear; -1 means the side has none
    // and its checks are skipped.
    int nbath, port0_beam, stbd0_beam, nss, port0_pixel, stbd0_pixel;
  };
  // First row: 10 and 12 samples give 2*12 = 24 beams, port 0 at 11 and starboard 0 at 12. Second
  // row: 100 and 90 pixels give 2*100+3 = 203 entries with the middle at 203/2 = 101, so port 0 is
  // at 100. The last row is the smallest case, with one side empty.
  const Case cases[] = {
      {10, 12, 0, 0, 24, 11, 12, 0, -1, -1},
      {0, 0, 100, 90, 0, -1, -1, 203, 100, 101},
      {1, 0, 1, 0, 2, 0, -1, 5, 1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.port << "/" << c.stbd << " samples, " << c.port_ss << "/" << c.stbd_ss);
    V2Store s;
    bstest::Ping p = bstest::sample_ping(c.port, c.stbd, c.port_ss, c.stbd_ss);
    // A different offset on each side shows that each half of ssl takes its own side's value, and
    // that a NaN offset counts as 0.
    p.side[QZBS_STBD].yoffset = 3.5f;
    p.side[QZBS_PORT].yoffset = NAN;
    s.load(p);
    Swath w;
    extract(s, w);
    EXPECT_EQ(w.nbath, c.nbath);
    EXPECT_EQ(w.namp, 0);
    EXPECT_EQ(w.nss, c.nss);
    if (c.port0_beam >= 0) {
      EXPECT_EQ(w.flag[c.port0_beam], 0);
      EXPECT_EQ(w.bath[c.port0_beam], 1400.0);
      EXPECT_EQ(w.across[c.port0_beam], -10.0);
      // With 10 port samples this is index 11-10+1 = 2. Index 1, checked next, lies in the port
      // half but has no sample, because starboard is the longer side, and must be null.
      EXPECT_EQ(w.flag[c.port0_beam - c.port + 1], 0);  // the outermost port sample
      // In the last row the port side fills its half, so the index would be -1.
      if (c.port0_beam - c.port >= 0) {
        EXPECT_EQ(w.flag[c.port0_beam - c.port], QZ_FLAG_NULL);
      }
    }
    if (c.stbd0_beam >= 0) {
      EXPECT_EQ(w.bath[c.stbd0_beam + 1], 1501.0);
      EXPECT_EQ(w.across[c.stbd0_beam + 1], 21.0);
    }
    if (c.port0_pixel >= 0) {
      EXPECT_EQ(w.ss[c.port0_pixel], 0.0);
      // Across-track distance is negative to port. It starts at the side's offset, 5 here, and
      // grows by 2 per pixel, so the outermost of 100 pixels lies at -5-2*99 = -203.
      EXPECT_FLOAT_EQ(w.ssx[c.port0_pixel], -5.0f);
      EXPECT_FLOAT_EQ(w.ssx[c.port0_pixel - c.port_ss + 1], -5.0f - 2.0f * (c.port_ss - 1));
      EXPECT_EQ(w.ss[c.port0_pixel - c.port_ss + 1], 3.0 * (c.port_ss - 1));
      EXPECT_EQ(w.ssl[c.port0_pixel], 0.0);  // NaN along-track offset
    }
    if (c.stbd0_pixel >= 0) {
      EXPECT_EQ(w.ss[c.stbd0_pixel + 2], 7.0);
      EXPECT_FLOAT_EQ(w.ssx[c.stbd0_pixel + 2], 6.0f + 4.0f);
      EXPECT_EQ(w.ssl[c.stbd0_pixel + 2], 3.5);
    }
    if (c.nss == 203) {
      // The entries just outside the samples: port fills 1 to 100 and starboard 101 to 190, which
      // leaves 0 free at one end and 191 to 202 at the other.
      for (int j : {0, 191, 192, 202}) {
        SCOPED_TRACE(j);
        EXPECT_EQ(w.ss[j], 0.0);
        EXPECT_EQ(w.ssx[j], 0.0);
      }
    }
    // Everything up to the format's maxima is cleared.
    EXPECT_EQ(w.flag[QZSYS_MR1V2001_BEAMS_MAX - 1], QZ_FLAG_NULL);
    EXPECT_EQ(w.bath[QZSYS_MR1V2001_BEAMS_MAX - 1], 0.0);
    EXPECT_EQ(w.ss[QZSYS_MR1V2001_PIXELS_MAX - 1], 0.0);
  }
}

TEST(Mr1v2Store, FlagsAndValuesThroughExtractAndInsert) {
  V2Store s;
  bstest::Ping p;
  // With this flag a sample is three floats: across, along, depth. Without it there are two:
  // across, depth.
  p.flags = QZBS_PNG_BTYALONG;
  p.side[QZBS_PORT].bty = {10.0f, -1.5f, 1500.0f, 20.0f, 2.5f, 1510.0f};
  p.side[QZBS_PORT].flags = {0, 9};
  p.side[QZBS_STBD].bty = {15.0f, 0.5f, 1505.0f, 25.0f, 0.75f, 1515.0f};
  p.side[QZBS_STBD].flags = {0, 0};
  p.side[QZBS_STBD].ss = {1.0f, 2.0f};
  s.load(p);
  Swath w;
  extract(s, w);
  ASSERT_EQ(w.nbath, 4);
  // Beam 0 is port sample 1, the one flagged 9; beam 1 is port sample 0, and beams 2 and 3 are the
  // starboard samples in order.
  EXPECT_EQ(std::vector<char>(w.flag.begin(), w.flag.begin() + 4), std::vector<char>({kManualFlag, 0, 0, 0}));
  EXPECT_EQ(w.along[0], 2.5);
  // Port distances are positive in the ping and negative in the swath. Insert has to turn the sign
  // back, or the comparison with the original samples further down would fail.
  EXPECT_EQ(w.across[0], -20.0);
  EXPECT_EQ(w.bath[3], 1515.0);
  // Same arrays back: values unchanged, the nonzero flag becomes 2.
  insert(s, w);
  EXPECT_EQ(s->data_ptrs.pd_btyflags[QZBS_PORT][1], 2u);
  EXPECT_EQ(s->data_ptrs.pd_btyflags[QZBS_PORT][0], 0u);
  EXPECT_EQ(std::vector<float>(s->data_ptrs.pd_bty[QZBS_PORT], s->data_ptrs.pd_bty[QZBS_PORT] + 6),
            p.side[QZBS_PORT].bty);
  EXPECT_EQ(std::vector<float>(s->data_ptrs.pd_bty[QZBS_STBD], s->data_ptrs.pd_bty[QZBS_STBD] + 6),
            p.side[QZBS_STBD].bty);
  // A null beam writes zeros and flag 2, a flagged one its values and flag 2.
  w.flag[2] = QZ_FLAG_NULL;
  w.flag[3] = kManualFlag;
  w.bath[3] = 1600.0;
  // Two starboard pixels give nss = 2*2+3 = 7, so the middle is 3 and index 4 is starboard pixel
  // 1.
  w.ss[w.nss / 2 + 1] = 42.0;
  insert(s, w);
  // Taken once and read again after the next insert, which therefore has to write into the
  // existing buffer and not replace it.
  const float *stbd = s->data_ptrs.pd_bty[QZBS_STBD];
  EXPECT_EQ(std::vector<float>(stbd, stbd + 6), std::vector<float>({0.0f, 0.0f, 0.0f, 25.0f, 0.75f, 1600.0f}));
  EXPECT_EQ(s->data_ptrs.pd_btyflags[QZBS_STBD][0], 2u);
  EXPECT_EQ(s->data_ptrs.pd_btyflags[QZBS_STBD][1], 2u);
  EXPECT_EQ(s->data_ptrs.pd_ss[QZBS_STBD][1], 42.0f);
  // Fewer beams than samples: the samples outside them stay as they were.
  w.nbath = 2;
  w.flag[0] = w.flag[1] = 0;
  w.bath[0] = 111.0;
  w.bath[1] = 222.0;
  insert(s, w);
  EXPECT_EQ(s->data_ptrs.pd_bty[QZBS_PORT][2], 111.0f);
  EXPECT_EQ(s->data_ptrs.pd_bty[QZBS_PORT][5], 1510.0f);
  EXPECT_EQ(stbd[2], 222.0f);
  EXPECT_EQ(stbd[5], 1600.0f);
}

TEST(Mr1v2Store, HeadingPositionAndTime) {
  // `given` is the heading in the caller's variable before extract, `heading` the one expected
  // after it.
  struct Case {
    float compass, magcorr, course;
    double given, heading;
  };
  // The compass plus the magnetic correction is used first, wrapped to 0 to 360: 359+5 gives 4 and
  // 10-20 gives 350. A NaN correction counts as none. A NaN compass falls back to the course,
  // without the correction, and if that is NaN too the caller's value stays.
  const Case cases[] = {
      {359.0f, 5.0f, 10.0f, 0.0, 4.0}, {10.0f, -20.0f, 10.0f, 0.0, 350.0}, {10.0f, NAN, 30.0f, 0.0, 10.0},
      {NAN, 5.0f, 90.0f, 0.0, 90.0},   {NAN, 5.0f, NAN, 123.0, 123.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.compass << " " << c.magcorr << " " << c.course);
    V2Store s;
    bstest::Ping p = bstest::sample_ping(1, 1, 0, 0);
    p.sensor_value[0] = c.compass;
    p.magcorr = c.magcorr;
    p.course = c.course;
    s.load(p);
    Swath w;
    w.heading = c.given;
    extract(s, w);
    EXPECT_DOUBLE_EQ(w.heading, c.heading);
  }
  V2Store s;
  bstest::Ping p = bstest::sample_ping(1, 1, 0, 0);
  // One NaN coordinate is enough to reject the towfish position as a whole. Longitude and latitude
  // then both come from the ship, so the two sources are never mixed in this case.
  p.fish_lat = NAN;
  s.load(p);
  Swath w;
  extract(s, w);
  EXPECT_EQ(w.lon, 200.0);  // the ship's
  EXPECT_EQ(w.lat, 21.0);
  EXPECT_DOUBLE_EQ(w.time_d, 1000000000.25);
  EXPECT_EQ(w.time_i[0], 2001);
  // Insert: a negative longitude is wrapped, the compass loses the correction.
  s->ping.png_magcorr = 2.0f;
  w.lon = -150.0;
  w.heading = 100.0;
  w.time_d = 1000000010.5;
  insert(s, w);
  EXPECT_EQ(s->ping.towfish_longitude, 210.0);
  EXPECT_FLOAT_EQ(s->ping.png_compass.value, 98.0f);
  EXPECT_EQ(s->ping.sec, 1000000010);
  EXPECT_EQ(s->ping.usec, 500000);
}

// The time given back unchanged keeps its microseconds.
TEST(Mr1v2Store, TimeGivenBackKeepsItsMicroseconds) {
  // Near 1e9 seconds a double moves in steps of about 0.12 microseconds, so the time that extract
  // returns can lie slightly below the exact one. Cutting off the fraction could then lose a
  // microsecond; the value has to be rounded. 999999 also checks that nothing carries into the
  // seconds.
  for (const int usec : {1, 1995, 6980, 999999}) {
    SCOPED_TRACE(usec);
    V2Store s;
    s.load(bstest::sample_ping(1, 1, 0, 0));
    s->ping.sec = 1000000000;
    s->ping.usec = usec;
    Swath w;
    extract(s, w);
    insert(s, w);
    EXPECT_EQ(s->ping.sec, 1000000000);
    EXPECT_EQ(s->ping.usec, usec);
  }
}

TEST(Mr1v2Store, TravelTimesDetectsAndAltitude) {
  V2Store s;
  // Two port samples and one starboard give four beams: port 1, port 0, starboard 0 and an empty
  // one.
  bstest::Ping p = bstest::sample_ping(2, 1, 0, 0);
  p.sensor_value[1] = 1000.0f;  // towfish depth
  // Pairs of across distance and depth. Depths count from the surface, so the 1000 m of the
  // towfish come off first: the samples lie 40 and 80 m below it, which makes slant ranges of 50
  // and 100 m.
  p.side[QZBS_PORT].bty = {30.0f, 1040.0f, 60.0f, 1080.0f};
  p.side[QZBS_PORT].flags = {5, 0};
  p.side[QZBS_STBD].bty = {20.0f, 1300.0f};
  p.side[QZBS_STBD].flags = {3};
  // An altitude of 0 counts as not given, which makes extract_altitude look at the samples.
  p.alt = 0.0f;
  s.load(p);
  int kind = 0, n = 0, error = 0;
  std::vector<double> tt(8), ang(8), fwd(8), null(8), heave(8), off(8);
  double draft = 0, ssv = 0;
  ASSERT_EQ(qzsys_mr1v2001_ttimes(0, &s.desc(), s.get(), &kind, &n, tt.data(), ang.data(), fwd.data(), null.data(),
                                  heave.data(), off.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(draft, 1000.0);
  EXPECT_EQ(ssv, 1500.0);
  EXPECT_DOUBLE_EQ(tt[1], 2.0 * 50.0 / 1500.0);  // port sample 0: 30 across, 40 down
  EXPECT_DOUBLE_EQ(tt[0], 2.0 * 100.0 / 1500.0);
  EXPECT_NEAR(ang[1], std::atan2(30.0, 40.0) * 180.0 / M_PI, 1e-9);
  EXPECT_EQ(null[2], 50.0);
  std::vector<int> det(8, -1);
  ASSERT_EQ(qzsys_mr1v2001_detects(0, &s.desc(), s.get(), &kind, &n, det.data(), &error), QZ_SUCCESS);
  // All four beams report 2, the flagged and the empty one included; the fifth entry lies beyond n
  // and stays -1.
  EXPECT_EQ(std::vector<int>(det.begin(), det.begin() + 5), std::vector<int>({2, 2, 2, 2, -1}));
  // No altitude in the ping: the nearest good sample's depth below the towfish.
  double depth = 0, altitude = 0;
  ASSERT_EQ(qzsys_mr1v2001_extract_altitude(0, &s.desc(), s.get(), &kind, &depth, &altitude, &error), QZ_SUCCESS);
  // Port sample 1 is the only one with flag 0: 1080-1000 = 80. Port sample 0 is nearer, 30 m
  // against 60 m, but flagged.
  EXPECT_EQ(altitude, 80.0);
  // With no good sample: the nearest of the flagged ones (starboard, 20 m out).
  s->data_ptrs.pd_btyflags[QZBS_PORT][1] = 1;
  ASSERT_EQ(qzsys_mr1v2001_extract_altitude(0, &s.desc(), s.get(), &kind, &depth, &altitude, &error), QZ_SUCCESS);
  // Now every sample is flagged. Starboard at 20 m across beats port at 30 m, so the answer is
  // 1300-1000 = 300 and not 40.
  EXPECT_EQ(altitude, 300.0);
  s->ping.png_alt = 123.0f;
  ASSERT_EQ(qzsys_mr1v2001_extract_altitude(0, &s.desc(), s.get(), &kind, &depth, &altitude, &error), QZ_SUCCESS);
  EXPECT_EQ(altitude, 123.0);
  // Without a sound speed the times cannot be known.
  s->ping.png_sndvel = NAN;
  ASSERT_EQ(qzsys_mr1v2001_ttimes(0, &s.desc(), s.get(), &kind, &n, tt.data(), ang.data(), fwd.data(), null.data(),
                                  heave.data(), off.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  // The reported surface speed still falls back to 1500, while the travel times become NaN and are
  // not computed from that fallback.
  EXPECT_EQ(ssv, 1500.0);
  EXPECT_TRUE(std::isnan(tt[1]));
  // Other kinds: -5 for a comment, -8 for anything else.
  for (int k : {QZ_DATA_COMMENT, QZ_DATA_NONE}) {
    s->kind = k;
    EXPECT_EQ(qzsys_mr1v2001_detects(0, &s.desc(), s.get(), &kind, &n, det.data(), &error), QZ_FAILURE);
    EXPECT_EQ(error, k == QZ_DATA_COMMENT ? QZ_ERROR_COMMENT : QZ_ERROR_OTHER);
  }
}

TEST(Mr1v2Store, CommentsAndCopies) {
  V2Store a, b;
  Swath w;
  w.kind = QZ_DATA_COMMENT;
  // Longer than the store keeps: insert cuts the text to 255 characters plus the terminator.
  std::memset(w.comment, 'c', 300);
  w.comment[300] = '\0';
  insert(a, w);
  EXPECT_EQ(std::strlen(a->comment), 255u);
  int error = 0;
  ASSERT_EQ(qzsys_mr1v2001_copy(0, &a.desc(), a.get(), b.get(), &error), QZ_SUCCESS);
  EXPECT_EQ(b->kind, QZ_DATA_COMMENT);
  EXPECT_EQ(std::string(b->comment), std::string(255, 'c'));
  // A destination with a small buffer takes a larger ping: it gets its own,
  // large enough, buffer, and keeps it when the source goes.
  b.load(bstest::sample_ping(1, 0, 0, 0));
  auto src = std::make_unique<V2Store>();
  // The last argument is added to the sample values, which is where the 7.0 in the sums below
  // comes from.
  src->load(bstest::sample_ping(40, 30, 500, 400, 7.0f));
  (*src)->header.mf_count = 3;
  (*src)->header.mf_log = strdup("abcdef");
  ASSERT_EQ(qzsys_mr1v2001_copy(0, &src->desc(), src->get(), b.get(), &error), QZ_SUCCESS);
  // The log is copied by mf_count, 3 bytes here, and terminated; the rest of the source string is
  // not taken over.
  EXPECT_STREQ(b->header.mf_log, "abc");
  EXPECT_NE(b->data_buffer, (*src)->data_buffer);
  src.reset();
  Swath v;
  extract(b, v);
  EXPECT_EQ(v.nbath, 80);
  // Starboard sample 29 sits at 40+29 because the larger side has 40 samples.
  EXPECT_EQ(v.bath[40 + 29], 1400.0 + 7.0 + 29 + 100);
  // 500 port pixels give nss = 1003 and the middle 501, so index 1 is port pixel 499, the
  // outermost.
  EXPECT_EQ(v.ss[v.nss / 2 - 500], 7.0 + 3.0 * 499);
}

// --- Format 64 files -------------------------------------------------------

struct Read {
  int status, kind, error;
  std::string comment;
  bs_ping ping{};
  std::vector<float> port_bty;
  std::vector<unsigned int> port_flags;
};

// Reads to the end or to a fatal error and returns one entry per call of qz_read_ping, the failing
// last one included. Bounds and times are set wide so that no ping is filtered out.
std::vector<Read> read_all(const std::string &path) {
  std::vector<Read> out;
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *ptr = nullptr;
  EXPECT_EQ(qz_read_init(0, path.c_str(), QZF_MR1PRVR2, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &btime_d,
                         &etime_d, &beams, &amps, &pixels, &error),
            QZ_SUCCESS);
  if (ptr == nullptr) return out;
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  const auto &s = *static_cast<const qzsys_mr1v2001 *>(store);
  // The limit keeps a reader that never reports its end from hanging the test.
  for (int guard = 0; guard < 100; guard++) {
    Read r{};
    r.status = qz_read_ping(0, ptr, store, &r.kind, &r.error);
    if (r.status == QZ_SUCCESS && r.kind == QZ_DATA_COMMENT) r.comment = s.comment;
    if (r.status == QZ_SUCCESS && r.kind == QZ_DATA_DATA) {
      // The samples are copied into vectors because data_ptrs points into the store's buffer,
      // which the next read overwrites and qz_close gives up.
      r.ping = s.ping;
      const int k = (s.ping.png_flags & QZBS_PNG_BTYALONG) != 0 ? 3 : 2;
      const int n = s.ping.png_sides[QZBS_PORT].ps_btycount;
      r.port_bty.assign(s.data_ptrs.pd_bty[QZBS_PORT], s.data_ptrs.pd_bty[QZBS_PORT] + k * n);
      r.port_flags.assign(s.data_ptrs.pd_btyflags[QZBS_PORT], s.data_ptrs.pd_btyflags[QZBS_PORT] + n);
    }
    out.push_back(r);
    // Negative errors are not fatal and reading goes on after them; a failure with an error of 0
    // or more ends the loop.
    if (r.status != QZ_SUCCESS && r.error >= 0) break;
  }
  qz_close(0, &ptr, &error);
  return out;
}

// Comments as their text, pings as "P", the end as "E<error>".
std::vector<std::string> records(const std::vector<Read> &reads) {
  std::vector<std::string> v;
  for (const Read &r : reads) {
    if (r.status != QZ_SUCCESS)
      v.push_back("E" + std::to_string(r.error));
    else
      v.push_back(r.kind == QZ_DATA_COMMENT ? r.comment : r.kind == QZ_DATA_DATA ? "P" : "?");
  }
  return v;
}

class Format64 : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  std::string write(const Blob &bytes, const std::string &name = "in.bsf") {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, bytes));
    return path;
  }
  // The ping number times 10 is added to the samples, so the pings of one file differ and a
  // swapped or repeated one shows.
  Blob file(const std::string &annotation, int pings) {
    qz::test::Bytes b = bstest::file_header(annotation);
    for (int k = 0; k < pings; k++) bstest::ping(b, bstest::sample_ping(2, 3, 4, 5, 10.0f * k));
    return b.data();
  }
};

TEST_F(Format64, AnnotationLinesComeBackAsComments) {
  struct Case {
    std::string annotation;
    std::vector<std::string> expected;
  };
  const std::string q(600, 'q');
  // Each line becomes a comment, an empty one too, and a last line needs no newline. A line over
  // 255 characters is split, so 600 gives 255, 255 and 90. A line of exactly 255 gives one
  // comment, with no empty one after it.
  const Case cases[] = {
      {"first line\nsecond\n", {"first line", "second", "P", "P", "E4"}},
      {"a\n\nlast", {"a", "", "last", "P", "P", "E4"}},
      {q, {q.substr(0, 255), q.substr(0, 255), q.substr(0, 90), "P", "P", "E4"}},
      {std::string(255, 'r') + "\nx\n", {std::string(255, 'r'), "x", "P", "P", "E4"}},
      {"", {"P", "P", "E4"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.annotation.substr(0, 20));
    EXPECT_EQ(records(read_all(write(file(c.annotation, 2)))), c.expected);
  }
  // Even an empty file opens without error; the end shows up only at the first read.
  EXPECT_EQ(records(read_all(write({}))), std::vector<std::string>({"E4"}));
}

TEST_F(Format64, PingsReadAsWrittenAndNegativeDepthsBecomeFlags) {
  qz::test::Bytes b = bstest::file_header("");
  bstest::ping(b, bstest::sample_ping(2, 1, 3, 0));
  bstest::Ping p = bstest::sample_ping(3, 0, 0, 0);
  p.flags = QZBS_PNG_BTYALONG | QZBS_PNG_NEGDEPTH;
  // Three samples of across, along and depth, with depths -120.5, 130 and NaN. Only the negative
  // one is made positive and flagged 2; the NaN stays NaN with flag 0. The NEGDEPTH bit is gone
  // from the flags afterwards, as the depths no longer carry signs.
  p.side[QZBS_PORT].bty = {10.0f, 1.0f, -120.5f, 20.0f, 2.0f, 130.0f, 30.0f, 3.0f, NAN};
  p.side[QZBS_PORT].flags = {0, 0, 0};
  bstest::ping(b, p);
  const auto reads = read_all(write(b.data()));
  ASSERT_EQ(records(reads), std::vector<std::string>({"P", "P", "E4"}));
  EXPECT_EQ(reads[0].ping.png_sides[QZBS_PORT].ps_sscount, 3);
  EXPECT_EQ(reads[0].port_bty, std::vector<float>({10.0f, 1400.0f, 20.0f, 1401.0f}));
  EXPECT_EQ(reads[1].ping.png_flags, QZBS_PNG_BTYALONG);
  EXPECT_EQ(reads[1].port_bty[2], 120.5f);
  EXPECT_EQ(reads[1].port_bty[5], 130.0f);
  EXPECT_TRUE(std::isnan(reads[1].port_bty[8]));
  EXPECT_EQ(reads[1].port_flags, std::vector<unsigned int>({2, 0, 0}));
}

TEST_F(Format64, DamagedFilesEndWithEof) {
  bstest::Ping big = bstest::sample_ping(2, 1, 3, 0);
  // Sets the count in the ping's header apart from the samples that are really written, so the
  // reader meets a count it cannot satisfy.
  big.side[QZBS_STBD].sscount = 800000;  // far more than the file holds
  bstest::Ping negative = bstest::sample_ping(2, 1, 3, 0);
  negative.side[QZBS_PORT].btycount = -2;
  for (const bstest::Ping &bad : {big, negative}) {
    qz::test::Bytes b = bstest::file_header("note\n");
    bstest::ping(b, bstest::sample_ping(1, 1, 1, 1));
    bstest::ping(b, bad);
    EXPECT_EQ(records(read_all(write(b.data()))), std::vector<std::string>({"note", "P", "E4"}));
  }
  const Blob whole = file("x\n", 2);
  // Cuts the file at every seventh byte, from nothing up to nearly the whole, so the end falls
  // inside the header, the annotation and the pings. Records before the cut may come out, but the
  // last entry has to be the end of file.
  for (size_t n = 0; n < whole.size(); n += 7) {
    SCOPED_TRACE(n);
    const auto r = records(read_all(write(Blob(whole.begin(), whole.begin() + static_cast<long>(n)))));
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back(), "E4");
  }
}

TEST_F(Format64, CopiesByteForByte) {
  const std::string in = write(file("line one\nline two\n", 3));
  std::vector<std::string> dump;
  const auto r = qz::test::copy_file(QZF_MR1PRVR2, in, dir.path("copy.bsf"), &dump);
  // End of file is how a complete copy stops; the five records are two comments and three pings.
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_read, 5);
  EXPECT_EQ(r.write_error, QZ_ERROR_NONE);
  EXPECT_EQ(qz::test::read_file(dir.path("copy.bsf")), qz::test::read_file(in));
}

// Writes records through format 64's writer from one store.
class Writer {
 public:
  explicit Writer(const std::string &path) {
    int nb = 0, na = 0, ns = 0;
    EXPECT_EQ(qz_write_init(0, path.c_str(), QZF_MR1PRVR2, &ptr_, &nb, &na, &ns, &error), QZ_SUCCESS);
    store_ = static_cast<qz_io_descriptor *>(ptr_)->own_store;
  }
  ~Writer() { close(); }
  void close() {
    if (ptr_ != nullptr) qz_close(0, &ptr_, &error);
  }
  // The store belongs to the descriptor, so the reference is good only until close.
  qzsys_mr1v2001 &store() { return *static_cast<qzsys_mr1v2001 *>(store_); }
  // The text must fit the store's comment, terminator included.
  int put_comment(const char *text) {
    store().kind = QZ_DATA_COMMENT;
    std::strcpy(store().comment, text);
    return qz_write_ping(0, ptr_, store_, &error);
  }
  int put(int kind) {
    store().kind = kind;
    return qz_write_ping(0, ptr_, store_, &error);
  }
  int error = 0;

 private:
  void *ptr_ = nullptr;
  void *store_ = nullptr;
};

TEST_F(Format64, WritingGathersCommentsBeforeTheFirstPing) {
  const std::string path = dir.path("out.bsf");
  {
    // The inner block ends the writer, and with it closes the file, before the file is read back.
    Writer w(path);
    EXPECT_EQ(w.put_comment("a"), QZ_SUCCESS);
    EXPECT_EQ(w.put_comment("b"), QZ_SUCCESS);
    EXPECT_EQ(w.put(QZ_DATA_DATA), QZ_SUCCESS);
    // The annotation sits in the file header, which is already written by now. The late comment is
    // accepted without an error but leaves nothing in the file, as the size and the records below
    // show.
    EXPECT_EQ(w.put_comment("late"), QZ_SUCCESS);
    EXPECT_EQ(w.error, QZ_ERROR_NONE);
    EXPECT_EQ(w.put(QZ_DATA_DATA), QZ_SUCCESS);
  }
  // The header with the two comments, then two pings of 156 bytes each.
  const Blob want = bstest::file_header("a\nb\n").data();
  const Blob got = qz::test::read_file(path);
  ASSERT_EQ(got.size(), want.size() + 2 * 156);
  EXPECT_EQ(Blob(got.begin(), got.begin() + static_cast<long>(want.size())), want);
  EXPECT_EQ(records(read_all(path)), std::vector<std::string>({"a", "b", "P", "P", "E4"}));
}

TEST_F(Format64, WritingOtherKindsFails) {
  const std::string path = dir.path("nav.bsf");
  {
    Writer w(path);
    // A refused record must not spoil the writer: the ping after it is still written, and the file
    // holds just the 12-byte header and that one ping of 156 bytes.
    EXPECT_EQ(w.put(12), QZ_FAILURE);
    EXPECT_EQ(w.error, QZ_ERROR_BAD_WRITE_KIND);
    EXPECT_EQ(w.put(QZ_DATA_DATA), QZ_SUCCESS);
  }
  // The header went out with the first record, without an annotation.
  EXPECT_EQ(records(read_all(path)), std::vector<std::string>({"P", "E4"}));
  EXPECT_EQ(qz::test::read_file(path).size(), 12u + 156u);
}

}  // namespace

}  // namespace test_mr1v2001
