// The SeaBeam 2100 store's slots: flags, gains, pixel placement, travel
// times and profiles, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sonarcore/formats/seabeam/qzsys_sb2100.h"
#include "sonarcore/formats/seabeam/tests/support/sb2100_files.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace test_sb2100_store {

namespace {

using qz::sb2100test::survey_store;
// Null sidescan as the caller sees it: a stored amplitude of 0 comes out as this number, and this
// number goes in as 0.
constexpr double kNull = -1000000000.0;

// The buffers have the store's full beam and pixel counts, because the extract call is told no
// capacity. Members are initialized in the order they are declared, so bath has to stay ahead of
// the arrays copied from it, and ss ahead of sx and sl.
struct Extracted {
  int kind = 0, nbath = 0, namp = 0, nss = 0;
  int time_i[7] = {};
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  // 0x7f is a flag that the letters of the first case do not map to, so a beam whose flag the
  // library leaves alone can be recognized.
  std::vector<char> flag = std::vector<char>(QZSYS_SB2100_BEAMS, 0x7f);
  std::vector<double> bath = std::vector<double>(QZSYS_SB2100_BEAMS), amp = bath, xt = bath, lt = bath;
  std::vector<double> ss = std::vector<double>(QZSYS_SB2100_PIXELS), sx = ss, sl = ss;
};

// Status and error are not handed on; tests judge by the values, and counts that nobody set stay
// 0.
Extracted extract(qz_io_descriptor &d, qzsys_sb2100 &s) {
  Extracted o;
  std::vector<char> comment(QZSYS_SB2100_COMMENT_LENGTH);
  int error = 0;
  qzsys_sb2100_extract(0, &d, &s, &o.kind, o.time_i, &o.time_d, &o.lon, &o.lat, &o.speed, &o.heading, &o.nbath,
                       &o.namp, &o.nss, o.flag.data(), o.bath.data(), o.amp.data(), o.xt.data(), o.lt.data(),
                       o.ss.data(), o.sx.data(), o.sl.data(), comment.data(), &error);
  return o;
}

// Beam count comes from flag, amplitude count from amp and pixel count from ss, so an empty vector
// inserts none of that kind. ssx needs at least as many elements as ss.
void insert(qz_io_descriptor &d, qzsys_sb2100 &s, double lon, const std::vector<char> &flag,
            const std::vector<double> &amp, const std::vector<double> &ss, const std::vector<double> &ssx) {
  // 3 May 1998 is day 31 + 28 + 31 + 30 + 3 = 123, and 789123 microseconds are cut to 789 ms.
  const int time_i[7] = {1998, 5, 3, 4, 5, 6, 789123};
  const std::vector<double> bath(flag.size(), 100.0), xt(flag.size(), 5.0), lt(flag.size(), 1.0);
  const std::vector<double> sl(ss.size(), 0.0);
  int error = 0;
  qzsys_sb2100_insert(0, &d, &s, QZ_DATA_DATA, time_i, 0.0, lon, 10.0, 0.0, 45.0, static_cast<int>(flag.size()),
                      static_cast<int>(amp.size()), static_cast<int>(ss.size()), flag.data(), bath.data(), amp.data(),
                      xt.data(), lt.data(), ss.data(), ssx.data(), sl.data(), nullptr, &error);
}

TEST(Sb2100Store, SlotCases) {
  auto d = std::make_unique<qz_io_descriptor>();
  {
    SCOPED_TRACE("quality X leaves the caller's flag; flags map to letters and back");
    auto s = survey_store(6);
    const char letters[] = {' ', '0', 'Q', 'E', 'F', 'X'};
    for (int i = 0; i < 6; i++) s->beams[i].quality = letters[i];
    const Extracted o = extract(*d, *s);
    EXPECT_EQ(o.flag[0], 0);
    EXPECT_EQ(o.flag[1], 1);
    // The cast is needed where char is signed: 0x81 would compare as -127.
    EXPECT_EQ(static_cast<unsigned char>(o.flag[2]), 0x81);
    EXPECT_EQ(o.flag[3], 0x05);
    EXPECT_EQ(o.flag[4], 0x09);
    EXPECT_EQ(o.flag[5], 0x7f);
    // Not a mirror of the extraction above: 0x21, a flag none of these letters gives, is stored as
    // 'X'.
    insert(*d, *s, 0.0, {0, 1, 5, 9, static_cast<char>(0x81), 0x21}, {}, {}, {});
    EXPECT_EQ(std::string(1, s->beams[0].quality) + s->beams[1].quality + s->beams[2].quality +
                  s->beams[3].quality + s->beams[4].quality + s->beams[5].quality,
              " 0EFQX");
  }
  {
    SCOPED_TRACE("longitude -10.5 stored 349.5; time split into hour, minute, msec");
    auto s = survey_store();
    // -10.5 + 360 = 349.5. The extraction hands out the stored value and does not bring the
    // negative one back.
    insert(*d, *s, -10.5, {0}, {}, {}, {});
    EXPECT_DOUBLE_EQ(s->longitude, 349.5);
    EXPECT_EQ(extract(*d, *s).lon, 349.5);
    EXPECT_EQ(s->jday, 123);
    EXPECT_EQ(s->hour, 4);
    EXPECT_EQ(s->minute, 5);
    EXPECT_EQ(s->sec, 6);
    EXPECT_EQ(s->msec, 789);
  }
  {
    SCOPED_TRACE("5 pixels of size 2 lie at -4 to 4 m");
    auto s = survey_store(0, 5);
    s->pixel_size = 2.0f;
    const Extracted o = extract(*d, *s);
    ASSERT_EQ(o.nss, 5);
    // Pixel 2 is the centre of five, so pixel j lies at (j - 2) * 2: -4 for j = 0 and 4 for j = 4.
    for (int j = 0; j < 5; j++) EXPECT_EQ(o.sx[j], -4.0 + 2 * j) << j;
  }
  {
    SCOPED_TRACE("pixel_size 2 from inserted pixels; a positive size stays");
    auto s = survey_store(0, 0);
    s->pixel_size = 0.0f;
    insert(*d, *s, 0.0, {}, {}, {1, 2, 3, 4, 5}, {-4, -2, 0, 2, 4});
    EXPECT_EQ(s->pixel_size, 2.0f);
    // These positions would give a size of 4, but the 2 already stored is positive and wins.
    insert(*d, *s, 0.0, {}, {}, {1, 2, 3, 4, 5}, {-8, -4, 0, 4, 8});
    EXPECT_EQ(s->pixel_size, 2.0f);
    // A positive position at the centre pixel would divide by zero.
    s->pixel_size = 0.0f;
    // Pixel 1 is the centre of three. The size comes from pixel 2, one step out at position 2: 2 /
    // 1 = 2, not the spacing of 1.
    insert(*d, *s, 0.0, {}, {}, {1, 2, 3}, {0, 1, 2});
    EXPECT_EQ(s->pixel_size, 2.0f);
  }
  {
    SCOPED_TRACE("G = 0: amp 40 gives 10 dB and back; null sidescan inserts as 0");
    auto s = survey_store(1, 2);
    // These settings make G = 10 log10(5/5) + (30 - 0) - 30 = 0, so the stored 40, in quarter
    // decibels, is 40 / 4 = 10 dB.
    s->ping_pulse_width = 5;
    s->ping_gain = 30;
    s->trans_atten = 0;
    EXPECT_DOUBLE_EQ(extract(*d, *s).amp[0], 10.0);
    insert(*d, *s, 0.0, {0}, {10.0}, {kNull, 7.0}, {-1, 0});
    EXPECT_EQ(s->beams[0].amp, 40);
    EXPECT_EQ(s->pixels[0].amplitude, 0.0f);
    EXPECT_EQ(s->pixels[1].amplitude, 7.0f);
    const Extracted o = extract(*d, *s);
    EXPECT_EQ(o.ss[0], kNull);
    EXPECT_EQ(o.ss[1], 7.0);
    // G = 10 log10(10/5) + (20 - 4) - 30 = -10.9897 dB
    s->ping_pulse_width = 10;
    s->ping_gain = 20;
    s->trans_atten = 4;
    // Amplitude loses G in decibels, 10 + 10.99 = 20.99; sidescan is scaled by the matching
    // factor, 7 * 10^(10.99/20), about 24.8.
    const double g = 10.0 * std::log10(2.0) - 14.0;
    EXPECT_NEAR(extract(*d, *s).amp[0], 10.0 - g, 1e-9);
    EXPECT_NEAR(extract(*d, *s).ss[1], 7.0 * std::pow(10.0, -g / 20.0), 1e-9);
    // An unset pulse width has no pulse term: the values stay finite both ways.
    for (const int width : {0, -3}) {
      SCOPED_TRACE(width);
      s->ping_pulse_width = static_cast<int8_t>(width);
      s->ping_gain = 30;
      s->trans_atten = 0;
      // Set again on each pass, since the insert at the end of the previous one left 48 and 9.
      s->beams[0].amp = 40;
      s->pixels[1].amplitude = 7.0f;
      const Extracted z = extract(*d, *s);
      EXPECT_DOUBLE_EQ(z.amp[0], 10.0);
      EXPECT_DOUBLE_EQ(z.ss[1], 7.0);
      insert(*d, *s, 0.0, {0}, {12.0}, {kNull, 9.0}, {-1, 0});
      EXPECT_EQ(s->beams[0].amp, 48);
      EXPECT_EQ(s->pixels[1].amplitude, 9.0f);
    }
  }
  {
    SCOPED_TRACE("ttimes of angle -30, angfor 1 gives 30 and 181");
    auto s = survey_store(1);
    s->beams[0].angle = -30.0f;
    s->beams[0].angfor = 1.0f;
    s->heave = 0.5f;
    int kind = 0, n = 0, error = 0;
    double tt[1], an[1], af[1], a0[1], hv[1], lo[1], draft = 0, ssv = 0;
    ASSERT_EQ(qzsys_sb2100_ttimes(0, d.get(), s.get(), &kind, &n, tt, an, af, a0, hv, lo, &draft, &ssv, &error),
              QZ_SUCCESS);
    // A negative angle is made positive by adding 180 to its azimuth: -30 at 1 becomes 30 at 181.
    // Heave comes out with its sign reversed.
    EXPECT_EQ(an[0], 30.0);
    EXPECT_EQ(af[0], 181.0);
    EXPECT_EQ(hv[0], -0.5);
    EXPECT_EQ(ssv, 1500.0);
  }
  {
    SCOPED_TRACE("insert_svp of 40 points keeps 30; on a survey store nothing");
    auto s = survey_store();
    // The kind decides whether a profile is accepted, so it is set before the insert; the survey
    // store further down keeps num_svp at 0 and refuses the extraction.
    s->kind = QZ_DATA_VELOCITY_PROFILE;
    std::vector<double> depth(40), vel(40);
    for (int k = 0; k < 40; k++) {
      depth[k] = k;
      vel[k] = 1500 + k;
    }
    int error = 0, kind = 0, n = 0;
    qzsys_sb2100_insert_svp(0, d.get(), s.get(), 40, depth.data(), vel.data(), &error);
    EXPECT_EQ(s->num_svp, 30);
    std::vector<double> od(40), ov(40);
    ASSERT_EQ(qzsys_sb2100_extract_svp(0, d.get(), s.get(), &kind, &n, od.data(), ov.data(), &error), QZ_SUCCESS);
    EXPECT_EQ(n, 30);
    // Points past the thirtieth are dropped from the end: index 29 still holds 1500 + 29.
    EXPECT_EQ(ov[29], 1529.0);
    auto p = survey_store();
    qzsys_sb2100_insert_svp(0, d.get(), p.get(), 40, depth.data(), vel.data(), &error);
    EXPECT_EQ(p->num_svp, 0);
    EXPECT_EQ(qzsys_sb2100_extract_svp(0, d.get(), p.get(), &kind, &n, od.data(), ov.data(), &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_OTHER);
  }
  {
    SCOPED_TRACE("altitude: centre beam, else nearest positive, else 0");
    auto s = survey_store(3);
    // Beam 1 is the centre of three; without a depth it forces the search for another beam.
    s->beams[1].depth = 0.0f;
    int kind = 0, error = 0;
    double td = 1, alt = 0;
    qzsys_sb2100_extract_altitude(0, d.get(), s.get(), &kind, &td, &alt, &error);
    EXPECT_EQ(alt, 102.0);  // beam 2 at |x| 30 is nearer than beam 0 at 50
    for (qzsys_sb2100_beam &b : s->beams) b.depth = 0.0f;
    qzsys_sb2100_extract_altitude(0, d.get(), s.get(), &kind, &td, &alt, &error);
    EXPECT_EQ(alt, 0.0);
  }
}

TEST(Sb2100Store, CountsBeyondTheArraysAreCut) {
  auto d = std::make_unique<qz_io_descriptor>();
  auto s = survey_store();
  std::vector<char> flag(400, 0);
  // The vectors are as long as the counts passed below, so the cut to the store's arrays is left
  // to the library and its reads stay inside the caller's data.
  std::vector<double> v(4000, 1.0);
  const int time_i[7] = {1998, 5, 3, 4, 5, 6, 0};
  int error = 0;
  qzsys_sb2100_insert(0, d.get(), s.get(), QZ_DATA_DATA, time_i, 0, 0, 0, 0, 0, 400, 400, 4000, flag.data(), v.data(),
                      v.data(), v.data(), v.data(), v.data(), v.data(), v.data(), nullptr, &error);
  EXPECT_EQ(s->nbeams, QZSYS_SB2100_BEAMS);
  EXPECT_EQ(s->npixels, QZSYS_SB2100_PIXELS);
  const std::string long_comment(3000, 'c');
  qzsys_sb2100_insert(0, d.get(), s.get(), QZ_DATA_COMMENT, time_i, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, long_comment.c_str(), &error);
  // The length is counted up to the terminator, so this also shows that the cut text is ended.
  EXPECT_EQ(std::string(s->comment).size(), 1943u);
  // The counts start at 1, so the zeros must come from the call, even though this same store held
  // a survey before the comment.
  int kind = 0, nb = 1, na = 1, ns = 1;
  qzsys_sb2100_dimensions(0, d.get(), s.get(), &kind, &nb, &na, &ns, &error);
  EXPECT_EQ(nb + na + ns, 0);
}

}  // namespace

}  // namespace test_sb2100_store
