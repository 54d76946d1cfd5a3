// The SeaBat store's slots: allocation, dimensions, extract and insert in
// both beam counts, beam flags, clamping, altitude and takeoff angles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "sonarcore/formats/seabat/qzsys_reson.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"

namespace test_reson_store {

namespace {

// One array per quantity, each with n beams and zeroed. The wrappers below hand the raw data
// pointers to the store calls, so a count passed along with a Ping must not exceed the n it was
// built with.
struct Ping {
  std::vector<char> flag;
  std::vector<double> bath, amp, across, along;
  explicit Ping(int n) : flag(n, 0), bath(n, 0.0), amp(n, 0.0), across(n, 0.0), along(n, 0.0) {}
};

// Starts at zero, and its Ping has room for QZSYS_RESON_MAXBEAMS beams because the extract call
// writes as many beams as the store holds and is given no array size.
struct Out {
  int kind = 0, nbath = 0, namp = 0, nss = 0, time_i[7] = {0};
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  Ping p{QZSYS_RESON_MAXBEAMS};
  char comment[256] = {0};
};

// Uses EXPECT rather than ASSERT because ASSERT expands to a bare return, which a function
// returning a value cannot contain. After a failure the caller still gets whatever was filled in.
Out extract(qzsys_reson &s) {
  Out o;
  int error = 0;
  EXPECT_EQ(qzsys_reson_extract(0, nullptr, &s, &o.kind, o.time_i, &o.time_d, &o.lon, &o.lat, &o.speed, &o.heading,
                                &o.nbath, &o.namp, &o.nss, o.p.flag.data(), o.p.bath.data(), o.p.amp.data(),
                                o.p.across.data(), o.p.along.data(), nullptr, nullptr, nullptr, o.comment, &error),
            QZ_SUCCESS);
  return o;
}

// The sidescan count is 0, so its pointers can be null. The time is fixed so that round_trip can
// check the stored date and sub-second fields against known digits.
void insert(qzsys_reson &s, const Ping &p, int nbath, int namp, double lon = -120.5, double lat = 45.25) {
  const int time_i[7] = {2005, 3, 4, 5, 6, 7, 123456};
  int error = 0;
  EXPECT_EQ(qzsys_reson_insert(0, nullptr, &s, QZ_DATA_DATA, time_i, 0.0, lon, lat, 0.0, 271.5, nbath, namp, 0,
                               p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(), p.along.data(), nullptr,
                               nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
}

// The depth grows by 0.25 m a beam, which is a whole number of centimetres, so rounding to the
// stored counts loses nothing. Beam 100 has a depth of 35.00 m and an amplitude of 200, the
// numbers the 120-beam case relies on.
Ping sample_ping(int n) {
  Ping p(n);
  const char flags[] = {QZ_FLAG_NONE, QZ_FLAG_FLAG | QZ_FLAG_MANUAL, QZ_FLAG_NULL};
  for (int i = 0; i < n; i++) {
    // Flags cycle through good, flagged and null. Null beams carry a real depth too, and
    // round_trip expects it back along with the flag.
    p.flag[i] = flags[i % 3];
    p.bath[i] = 10.0 + 0.25 * i;
    p.across[i] = -50.0 + i;
    p.along[i] = 0.5 * (i % 7) - 1.0;
    p.amp[i] = 100 + i;
  }
  return p;
}

// A named check that gets a freshly allocated store, so no case sees what another one wrote.
struct StoreCase {
  const char *name;
  std::function<void(qzsys_reson &)> check;
};

// Looks at the raw fields between insert and extract. Without that step, two conversions that were
// wrong in opposite ways would cancel out and still pass.
void round_trip(qzsys_reson &s, int n) {
  const Ping in = sample_ping(n);
  insert(s, in, n, n);
  EXPECT_EQ(s.beams_bath, n);
  // One count is 9e-8 degree: -120.5 / 9e-8 = -1338888888.9, which rounds to -1338888889.
  // Truncation would end in 888.
  EXPECT_EQ(s.longitude, -1338888889);
  EXPECT_EQ(s.year, 5);
  // 123456 microseconds splits into 12 hundredths and a further 34. The last two digits have no
  // field, so extract gives back 123400.
  EXPECT_EQ(s.hundredth_sec, 12);
  EXPECT_EQ(s.thousandth_sec, 34);
  const Out o = extract(s);
  EXPECT_EQ(o.nbath, n);
  EXPECT_EQ(o.namp, n);
  EXPECT_EQ(o.time_i[0], 2005);
  EXPECT_EQ(o.time_i[6], 123400);
  EXPECT_NEAR(o.heading, 271.5, 1e-9);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.p.flag[i], in.flag[i]);
    // The tolerance is just over one stored count of 1 cm, so a difference of a single count
    // passes here. The test of values read and written back demands exact counts.
    EXPECT_NEAR(o.p.bath[i], in.bath[i], 0.011);
    EXPECT_NEAR(o.p.across[i], in.across[i], 0.011);
    EXPECT_NEAR(o.p.along[i], in.along[i], 0.011);
    EXPECT_EQ(o.p.amp[i], in.amp[i]);
  }
}

const StoreCase kStoreCases[] = {
    {"new store",
     [](qzsys_reson &s) {
       EXPECT_EQ(s.kind, 0);
       EXPECT_EQ(s.beams_bath, 101);
       // The -1 start values show that the call really writes its outputs. A new store has 101 in
       // beams_bath, yet its dimensions are reported as zero while its kind is 0.
       int kind = -1, nb = -1, na = -1, ns = -1, error = 0;
       qzsys_reson_dimensions(0, nullptr, &s, &kind, &nb, &na, &ns, &error);
       EXPECT_EQ(kind, 0);
       EXPECT_EQ(nb, 0);
       EXPECT_EQ(na, 0);
       EXPECT_EQ(ns, 0);
     }},
    {"60-beam ping", [](qzsys_reson &s) { round_trip(s, 60); }},
    {"101-beam ping", [](qzsys_reson &s) { round_trip(s, 101); }},
    {"beam flags from quality and depth",
     [](qzsys_reson &s) {
       s.kind = QZ_DATA_DATA;
       s.beams_bath = 3;
       // The raw fields are set by hand to test extract alone. Quality 2 comes back flagged with
       // its depth intact, quality 3 comes back good, and a depth of 0 makes the beam null even
       // though its quality is 5.
       s.bath[0] = 1234, s.qual[0] = 2;
       s.bath[1] = 1234, s.qual[1] = 3;
       s.bath[2] = 0, s.qual[2] = 5;
       const Out o = extract(s);
       EXPECT_EQ(o.p.flag[0], 0x05);
       EXPECT_NEAR(o.p.bath[0], 12.34, 1e-9);
       EXPECT_EQ(o.p.flag[1], 0);
       EXPECT_EQ(o.p.flag[2], 1);
       Ping p(5);
       // Insert keeps less than the flag holds: 0x05, 0x09 and 0x21 all become quality 1, and a
       // plain 1 becomes quality 0. Since quality 1 is read back as 0x05, the other two flag
       // values do not survive a round trip.
       const char flags[] = {0, 0x05, 0x09, 0x21, 1};
       for (int i = 0; i < 5; i++) p.flag[i] = flags[i], p.bath[i] = 10.0;
       insert(s, p, 5, 5);
       const int16_t want[] = {3, 1, 1, 1, 0};
       for (int i = 0; i < 5; i++) EXPECT_EQ(s.qual[i], want[i]) << i;
     }},
    {"insert of 120 beams keeps 101",
     [](qzsys_reson &s) {
       Ping p = sample_ping(120);
       insert(s, p, 120, 120);
       // The beams past the limit are dropped without an error, as insert still returns success.
       // The last one kept is index 100, with 10.0 + 0.25 * 100 = 35.00 m, or 3500 counts.
       EXPECT_EQ(s.beams_bath, 101);
       EXPECT_EQ(s.amp[100], 200);
       EXPECT_EQ(s.bath[100], 3500);
     }},
    {"values beyond the fields are clamped and flagged",
     [](qzsys_reson &s) {
       Ping p(3);
       // 400 m would be 40000 counts of 1 cm, beyond the 32767 a 16-bit field can hold. Beam 0
       // overflows in depth and beam 1 in across-track distance, and either one lowers the quality
       // from 3 to 1. Beam 2 fits and stays at 3.
       p.bath = {400.0, 10.0, 10.0};
       p.across = {0.0, -400.0, 5.0};
       p.flag = {QZ_FLAG_NONE, QZ_FLAG_NONE, QZ_FLAG_NONE};
       insert(s, p, 3, 3, 1000.0, -1000.0);
       EXPECT_EQ(s.bath[0], 32767);
       EXPECT_EQ(s.qual[0], 1);
       // The lower limit is -32767, not -32768, so the range is symmetric. The latitude below
       // follows the same rule with -INT32_MAX.
       EXPECT_EQ(s.xtrack[1], -32767);
       EXPECT_EQ(s.qual[1], 1);
       EXPECT_EQ(s.qual[2], 3);
       EXPECT_EQ(s.longitude, INT32_MAX);
       EXPECT_EQ(s.latitude, -INT32_MAX);
       const Out o = extract(s);
       EXPECT_EQ(o.p.flag[0], 0x05);
       EXPECT_NEAR(o.p.bath[0], 327.67, 1e-9);
       int error = 0;
       const int t[7] = {2005, 1, 1, 0, 0, 0, 0};
       s.kind = QZ_DATA_NAV;
       qzsys_reson_insert_nav(0, nullptr, &s, t, 0, 0, 0, 0, 0, 40.0, 0, 0, 0, &error);
       // The transducer depth is in millimetres, unlike the beam depths: 40.0 m would be 40000
       // counts and is clamped.
       EXPECT_EQ(s.transducer_depth, 32767);
     }},
    {"altitude from the nearest good, then doubtful, beam",
     [](qzsys_reson &s) {
       s.kind = QZ_DATA_DATA;
       s.beams_bath = 5;
       // These two are in millimetres and add up: 1.500 + 0.250 = 1.75 m, the depth expected
       // below. The altitude is the chosen beam's depth minus this sum.
       s.transducer_depth = 1500;
       s.heave = 250;
       const int16_t bath[] = {2000, 2100, 2200, 2300, 2400};
       const int16_t across[] = {-300, -50, 0, 40, 300};
       // Beam 2 lies right below at 0 but has quality 0, so it is passed over. Of the good beams,
       // 40 cm to one side is nearer than 50 cm to the other, so beam 3 with 23.00 m is chosen.
       const int16_t qual_good[] = {3, 3, 0, 3, 3};
       for (int i = 0; i < 5; i++) s.bath[i] = bath[i], s.xtrack[i] = across[i], s.qual[i] = qual_good[i];
       int kind = 0, error = 0;
       double depth = 0, altitude = 0;
       ASSERT_EQ(qzsys_reson_extract_altitude(0, nullptr, &s, &kind, &depth, &altitude, &error), QZ_SUCCESS);
       EXPECT_NEAR(depth, 1.75, 1e-9);
       EXPECT_NEAR(altitude, 23.0 - 1.75, 1e-9);
       // No beam has quality 3 now, so the search falls back to the doubtful ones. Beam 1, with
       // quality 1 at 50 cm, beats the two at 300 cm and gives 21.00 m.
       const int16_t qual_doubtful[] = {2, 1, 0, 0, 2};
       for (int i = 0; i < 5; i++) s.qual[i] = qual_doubtful[i];
       qzsys_reson_extract_altitude(0, nullptr, &s, &kind, &depth, &altitude, &error);
       EXPECT_NEAR(altitude, 21.0 - 1.75, 1e-9);
     }},
    {"takeoff angles around the split beam",
     [](qzsys_reson &s) {
       s.kind = QZ_DATA_DATA;
       s.beams_bath = 6;
       // The angles carry no sign, so the side has to come from the beam order. They fall to the
       // smallest one, at index 3, and then rise. Beams before it get azimuth 180, while that beam
       // and those after it get 0. One count is 0.005 degree, so 300 gives 1.5.
       const int16_t angle[] = {300, 200, 100, 50, 100, 200};
       for (int i = 0; i < 6; i++) s.angle[i] = angle[i], s.tt[i] = static_cast<int16_t>(1000 + i);
       s.sound_vel = 15005;
       int kind = 0, n = 0, error = 0;
       double tt[6], xt[6], lt[6], nl[6], hv[6], off[6], draft = 0, ssv = 0;
       ASSERT_EQ(qzsys_reson_ttimes(0, nullptr, &s, &kind, &n, tt, xt, lt, nl, hv, off, &draft, &ssv, &error),
                 QZ_SUCCESS);
       ASSERT_EQ(n, 6);
       EXPECT_NEAR(ssv, 1500.5, 1e-9);
       const double takeoff[] = {1.5, 1.0, 0.5, 0.25, 0.5, 1.0};
       const double azimuth[] = {180, 180, 180, 0, 0, 0};
       for (int i = 0; i < 6; i++) {
         SCOPED_TRACE(i);
         EXPECT_NEAR(xt[i], takeoff[i], 1e-9);
         EXPECT_NEAR(lt[i], azimuth[i], 1e-9);
         EXPECT_NEAR(tt[i], (1000 + i) * 0.00001, 1e-12);
       }
     }},
};

TEST(ResonStore, Cases) {
  for (const StoreCase &c : kStoreCases) {
    SCOPED_TRACE(c.name);
    void *ptr = nullptr;
    int error = 0;
    ASSERT_EQ(qzsys_reson_alloc(0, nullptr, &ptr, &error), QZ_SUCCESS);
    // A failed ASSERT inside a check returns from that lambda only, so the store is still released
    // below and the remaining cases run.
    c.check(*static_cast<qzsys_reson *>(ptr));
    qzsys_reson_deall(0, nullptr, &ptr, &error);
    EXPECT_EQ(ptr, nullptr);
  }
}

// What is read from a store, written back unchanged (a conversion, or a
// navigation edit giving the ping its own position), keeps every count:
// truncation lost one count on values such as 1003 cm, 10.029999... m.
TEST(ResonStore, ValuesReadAreWrittenBackToTheSameCounts) {
  qzsys_reson s{};
  s.kind = QZ_DATA_DATA;
  s.beams_bath = QZSYS_RESON_MAXBEAMS;
  // Values ending in digits such as 3 are used because scaling them to metres or degrees and back
  // seldom lands on an exact whole number, which is where rounding and truncation differ.
  s.longitude = -1338888889, s.latitude = 503000003;
  s.heading = 27151, s.transducer_depth = 1003;
  s.roll = -1003, s.pitch = 2017, s.heave = -1013;
  for (int i = 0; i < QZSYS_RESON_MAXBEAMS; i++) {
    s.qual[i] = 3;
    s.bath[i] = static_cast<int16_t>(1000 + 7 * i);
    s.xtrack[i] = static_cast<int16_t>(-5003 + 97 * i);
    // Alternating signs cover rounding on both sides of zero.
    s.ltrack[i] = static_cast<int16_t>(i % 2 == 0 ? -203 - i : 203 + i);
  }
  const qzsys_reson before = s;
  const Out o = extract(s);
  int kind = 0, error = 0, time_i[7];
  double time_d, lon, lat, speed, heading, draft, roll, pitch, heave;
  ASSERT_EQ(qzsys_reson_extract_nav(0, nullptr, &s, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &draft, &roll,
                                    &pitch, &heave, &error),
            QZ_SUCCESS);
  // The values were extracted once, before the loop, so both passes write the same numbers. The
  // second pass shows that writing over an already written store shifts nothing.
  for (int pass = 0; pass < 2; pass++) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(qzsys_reson_insert(0, nullptr, &s, QZ_DATA_DATA, o.time_i, o.time_d, o.lon, o.lat, o.speed, o.heading,
                                 o.nbath, o.namp, 0, o.p.flag.data(), o.p.bath.data(), o.p.amp.data(),
                                 o.p.across.data(), o.p.along.data(), nullptr, nullptr, nullptr, nullptr, &error),
              QZ_SUCCESS);
    // Needed besides the ping insert because that call has no arguments for draft, roll, pitch and
    // heave.
    ASSERT_EQ(qzsys_reson_insert_nav(0, nullptr, &s, time_i, time_d, lon, lat, speed, heading, draft, roll, pitch,
                                     heave, &error),
              QZ_SUCCESS);
    EXPECT_EQ(s.longitude, before.longitude);
    EXPECT_EQ(s.latitude, before.latitude);
    EXPECT_EQ(s.heading, before.heading);
    EXPECT_EQ(s.transducer_depth, before.transducer_depth);
    EXPECT_EQ(s.roll, before.roll);
    EXPECT_EQ(s.pitch, before.pitch);
    EXPECT_EQ(s.heave, before.heave);
    for (int i = 0; i < QZSYS_RESON_MAXBEAMS; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(s.bath[i], before.bath[i]);
      EXPECT_EQ(s.xtrack[i], before.xtrack[i]);
      EXPECT_EQ(s.ltrack[i], before.ltrack[i]);
    }
  }

  qzsys_reson p{};
  p.kind = QZ_DATA_VELOCITY_PROFILE;
  p.svp_num = 4;
  const int depth[] = {3, 1003, 2009, 4013}, vel[] = {14873, 14901, 15003, 15099};
  for (int i = 0; i < 4; i++) p.svp_depth[i] = depth[i], p.svp_vel[i] = vel[i];
  int nsvp = 0;
  // Room for exactly the four levels set in svp_num. The extract call is not told the array size,
  // so raising svp_num means enlarging these as well.
  double d[4], v[4];
  ASSERT_EQ(qzsys_reson_extract_svp(0, nullptr, &p, &kind, &nsvp, d, v, &error), QZ_SUCCESS);
  ASSERT_EQ(qzsys_reson_insert_svp(0, nullptr, &p, nsvp, d, v, &error), QZ_SUCCESS);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(p.svp_depth[i], depth[i]) << i;
    EXPECT_EQ(p.svp_vel[i], vel[i]) << i;
  }
}

TEST(ResonStore, SlotsServingPingsRefuseOtherKinds) {
  qzsys_reson s{};
  // Each slot kind has its own refusal code: a comment gives QZ_ERROR_COMMENT and a navigation
  // record gives QZ_ERROR_OTHER.
  for (const auto &[kind, want] : {std::pair{QZ_DATA_COMMENT, QZ_ERROR_COMMENT}, {QZ_DATA_NAV, QZ_ERROR_OTHER}}) {
    s.kind = kind;
    int k = 0, n = 0, error = 0;
    int det[4];
    double depth = 0, altitude = 0;
    EXPECT_EQ(qzsys_reson_detects(0, nullptr, &s, &k, &n, det, &error), QZ_FAILURE);
    EXPECT_EQ(error, want);
    // Cleared so that the code left by the first call cannot satisfy the check on the second.
    error = 0;
    EXPECT_EQ(qzsys_reson_extract_altitude(0, nullptr, &s, &k, &depth, &altitude, &error), QZ_FAILURE);
    EXPECT_EQ(error, want);
  }
}

}  // namespace

}  // namespace test_reson_store
