// The STN Atlas store on its own: beam-angle tables, the travel-time
// correction, sidescan out and back in, detects and altitude.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "sonarcore/formats/atlas/qzsys_atlas.h"
#include "sonarcore/qz_status.h"

namespace test_atlas_store {

namespace {

constexpr double kRtd = 57.29577951308232;

// Owns one Atlas store for a test, allocated in the constructor and freed in the destructor. The
// null second argument takes the place of an I/O descriptor, so the qzsys_atlas calls run with no
// open file.
struct Store {
  void *ptr = nullptr;
  Store() {
    int error = 0;
    qzsys_atlas_alloc(0, nullptr, &ptr, &error);
  }
  ~Store() {
    int error = 0;
    qzsys_atlas_deall(0, nullptr, &ptr, &error);
  }
  // Typed view of the memory behind ptr: fields set through it are what the next qzsys_atlas call
  // on ptr works with.
  qzsys_atlas &s() { return *static_cast<qzsys_atlas *>(ptr); }
};

// Output buffers for one extract. The call gets bare pointers and no lengths, so every array must
// already be large enough for what it writes.
struct Extracted {
  int kind = 0, nbath = 0, namp = 0, nss = 0;
  std::vector<char> flag = std::vector<char>(1440);
  // amp, across and along are copied from bath, so bath must stay declared before them; ss, ssx
  // and ssl depend on order in the same way.
  std::vector<double> bath = std::vector<double>(1440), amp = bath, across = bath, along = bath;
  std::vector<double> ss = std::vector<double>(4096), ssx = ss, ssl = ss;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
};

// Drops the time array, the comment and the status, so callers assert on e.nss before they trust
// the arrays.
Extracted extract(void *store) {
  Extracted e;
  int time_i[7], error = 0;
  char comment[256];
  qzsys_atlas_extract(0, nullptr, store, &e.kind, time_i, &e.time_d, &e.lon, &e.lat, &e.speed, &e.heading, &e.nbath,
                      &e.namp, &e.nss, e.flag.data(), e.bath.data(), e.amp.data(), e.across.data(), e.along.data(),
                      e.ss.data(), e.ssx.data(), e.ssl.data(), comment, &error);
  return e;
}

TEST(AtlasStore, BeamAngleTablesAndTravelTimeCorrection) {
  struct Case {
    const char *name;
    int beams, mode;
    double outer_degrees;
  };
  // The outer angle follows the mode and not the beam count: both 59 and 140 beams reach 44.69
  // degrees in mode 0 and 59.59 in mode 1.
  const Case cases[] = {{"59 beams, mode 0", 59, 0, 44.69},
                        {"59 beams, mode 1", 59, 1, 59.59},
                        {"140 beams, mode 0", 140, 0, 44.69},
                        {"140 beams, mode 1", 140, 1, 59.59}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Store st;
    qzsys_atlas &s = st.s();
    s.kind = QZ_DATA_DATA;
    s.tt_beam_cnt = c.beams;
    s.start_opmode[3] = static_cast<uint8_t>(c.mode);
    s.start_heave = 0.25;
    for (int i = 0; i < c.beams; i++) s.tt_traveltime[i] = 1.0f + 0.01f * i;
    std::vector<double> tt(1440), ang(1440), fwd(1440), null(1440), heave(1440), off(1440);
    int kind = 0, n = 0, error = 0;
    // Both start at an impossible value, so a draft still at -1 after the call proves it was not
    // written.
    double draft = -1, ssv = -1;
    ASSERT_EQ(qzsys_atlas_ttimes(0, nullptr, st.ptr, &kind, &n, tt.data(), ang.data(), fwd.data(), null.data(),
                                 heave.data(), off.data(), &draft, &ssv, &error),
              QZ_SUCCESS);
    ASSERT_EQ(n, c.beams);
    // Angles are magnitudes, equal at both ends of the swath. The side is carried by fwd alone:
    // 180 for the first half of the beams, 0 for the second.
    EXPECT_NEAR(ang[0], c.outer_degrees, 0.005);
    EXPECT_NEAR(ang[n - 1], c.outer_degrees, 0.005);
    EXPECT_EQ(fwd[0], 180.0);
    EXPECT_EQ(fwd[n - 1], 0.0);
    EXPECT_FLOAT_EQ(tt[5], 1.05f);
    EXPECT_EQ(heave[3], 0.25);
    EXPECT_EQ(draft, -1);  // neither draft nor sound speed is set
    // With 59 beams, beam 29 is the exact centre with 29 on each side, and its zero angle goes
    // with the 0 side. With 140 the sides meet between beams 69 and 70.
    if (c.beams == 59) {
      EXPECT_EQ(ang[29], 0.0);
      EXPECT_EQ(fwd[28], 180.0);
      EXPECT_EQ(fwd[29], 0.0);
    } else {
      EXPECT_GT(ang[69], 0.0);  // no beam at the centre
      EXPECT_EQ(fwd[69], 180.0);
      EXPECT_EQ(fwd[70], 0.0);
    }
  }

  // No table for another beam count: no angles are made up.
  Store other;
  other.s().kind = QZ_DATA_DATA;
  other.s().tt_beam_cnt = 60;
  std::vector<double> a(1440);
  int kind = 0, n = 0, error = 0;
  double draft = 0, ssv = 0;
  // One buffer serves for all six arrays because nothing in it is looked at once the call has
  // refused.
  EXPECT_EQ(qzsys_atlas_ttimes(0, nullptr, other.ptr, &kind, &n, a.data(), a.data(), a.data(), a.data(), a.data(),
                               a.data(), &draft, &ssv, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);

  struct Correction {
    int mode;
    double beam0, beam139;
  };
  // Each beam starts at 1.0, so beam 0 must end at 0.976 in mode 1, 1.064 in mode 2 and unchanged
  // in mode 3.
  for (const Correction &c : {Correction{1, -0.024, 0.0}, Correction{2, 0.064, 0.0}, Correction{3, 0.0, 0.0}}) {
    SCOPED_TRACE(c.mode);
    Store st;
    qzsys_atlas &s = st.s();
    s.kind = QZ_DATA_DATA;
    s.tt_beam_cnt = 140;
    s.start_opmode[14] = 6;
    // Element 6 picks the correction under test, while element 14 is held at the same value in all
    // three cases.
    s.start_opmode[6] = static_cast<uint8_t>(c.mode);
    for (int i = 0; i < 140; i++) s.tt_traveltime[i] = 1.0f;
    // The correction is applied in place, so a second call on the same store would start from
    // corrected times; each case therefore gets a new store.
    ASSERT_EQ(qzsys_atlas_ttcorr(0, nullptr, st.ptr, &error), QZ_SUCCESS);
    EXPECT_FLOAT_EQ(s.tt_traveltime[0], static_cast<float>(1.0 + c.beam0));
    EXPECT_FLOAT_EQ(s.tt_traveltime[139], 1.0f);
  }
}

TEST(AtlasStore, SidescanOutAndBackInKeepsEveryPixelBeyondTmin) {
  Store st;
  qzsys_atlas &s = st.s();
  s.kind = QZ_DATA_DATA;
  s.start_cmean = 1500.0;
  s.tt_beam_cnt = 3;
  const float tt[3] = {0.2f, 0.1f, 0.3f};
  for (int i = 0; i < 3; i++) {
    s.tt_traveltime[i] = tt[i];
    // A zero flag marks a good beam. A new store does not start that way (the last test finds 1 in
    // beam 1439), so beams in use are cleared here.
    s.proc_beamflag[i] = 0;
  }
  s.ss_max_side_bb_cnt = 5;
  s.ss_max_side_sb_cnt = 4;
  s.ss_timedelay = 0.098;
  s.ss_timespacing = 0.001;
  // The store keeps port pixels first (10 to 14), then starboard (15 to 18), each side running
  // outward from the centre.
  for (int k = 0; k < 9; k++) s.ss_pixels[k] = static_cast<uint8_t>(10 + k);
  const Extracted e = extract(st.ptr);
  ASSERT_EQ(e.nss, 9);
  // Port pixel j at time 0.098 + j ms goes to swath pixel 4 - j; those not
  // later than tmin (0.1 s) stay empty.
  const double tmin = 0.1f;
  // Half the two-way path gives a height of 75. tmin is widened from a float and so lies just
  // above 0.1, which keeps pixel j = 2, at about 0.1, on the empty side.
  const double h = tmin * 1500.0 / 2;
  for (int j = 0; j < 5; j++) {
    SCOPED_TRACE(j);
    const double t = 0.098 + 0.001 * j;
    const double r = t * 1500.0 / 2;
    // Port is mirrored: j = 3 at 0.101 s has slant range 75.75, so value 13 lands in swath pixel 1
    // at about -10.63.
    EXPECT_EQ(e.ss[4 - j], t > tmin ? 10.0 + j : 0.0);
    EXPECT_NEAR(e.ssx[4 - j], t > tmin ? -std::sqrt(r * r - h * h) : 0.0, 1e-9);
  }
  // Starboard keeps its order, so index and value offset agree. Only i = 8, at 0.101 s, lies
  // beyond tmin, at about +10.63.
  for (int i = 5; i < 9; i++) {
    const double t = 0.098 + 0.001 * (i - 5);
    const double r = t * 1500.0 / 2;
    EXPECT_EQ(e.ss[i], t > tmin ? 10.0 + i : 0.0) << i;
    EXPECT_NEAR(e.ssx[i], t > tmin ? std::sqrt(r * r - h * h) : 0.0, 1e-9) << i;
  }

  // Back in: the counts stay and every pixel beyond tmin returns to its place.
  int error = 0;
  const int time_i[7] = {};
  ASSERT_EQ(qzsys_atlas_insert(0, nullptr, st.ptr, QZ_DATA_DATA, time_i, e.time_d, e.lon, e.lat, e.speed, e.heading,
                               e.nbath, e.namp, e.nss, e.flag.data(), e.bath.data(), e.amp.data(), e.across.data(),
                               e.along.data(), e.ss.data(), e.ssx.data(), e.ssl.data(), "", &error),
            QZ_SUCCESS);
  EXPECT_EQ(s.ss_max_side_bb_cnt, 5);
  EXPECT_EQ(s.ss_max_side_sb_cnt, 4);
  int returned = 0;
  for (int k = 0; k < 9; k++) {
    const double t = 0.098 + 0.001 * (k < 5 ? k : k - 5);
    // Extract gave zero for these pixels, so their stored values cannot be expected back.
    if (!(t > tmin)) continue;
    EXPECT_EQ(s.ss_pixels[k], 10 + k) << k;
    returned++;
  }
  // Port j = 3 and 4 and starboard j = 3 qualify. The count keeps the loop above from passing
  // without comparing anything.
  EXPECT_EQ(returned, 3);

  // Other counts: the split is at the valued pixel nearest nadir, else even.
  std::vector<double> ss(7, 0.0), ssx(7, 0.0);
  // Seven pixels do not match the stored 5 + 4, and none has a value, so the even split applies: 7
  // / 2 = 3 a side, the odd pixel in neither.
  ASSERT_EQ(
      qzsys_atlas_insert(0, nullptr, st.ptr, QZ_DATA_DATA, time_i, 0, 0, 0, 0, 0, 3, 3, 7, e.flag.data(), e.bath.data(),
                         e.amp.data(), e.across.data(), e.along.data(), ss.data(), ssx.data(), ssx.data(), "", &error),
      QZ_SUCCESS);
  EXPECT_EQ(s.ss_max_side_bb_cnt, 3);
  EXPECT_EQ(s.ss_max_side_sb_cnt, 3);
  // More pixels than the store holds leave the sidescan as it was.
  std::vector<double> big(5000, 1.0);
  // The call still reports success, so only the unchanged counts, 3 + 3 from the insert before,
  // show that the sidescan was not taken.
  ASSERT_EQ(qzsys_atlas_insert(0, nullptr, st.ptr, QZ_DATA_DATA, time_i, 0, 0, 0, 0, 0, 3, 3, 5000, e.flag.data(),
                               e.bath.data(), e.amp.data(), e.across.data(), e.along.data(), big.data(), big.data(),
                               big.data(), "", &error),
            QZ_SUCCESS);
  EXPECT_EQ(s.ss_max_side_bb_cnt + s.ss_max_side_sb_cnt, 6);
}

// Whatever the timing, a pixel is empty exactly when its time j * spacing +
// delay is not after tmin, on both sides.
TEST(AtlasStore, SidescanPixelsEmptyUpToTminForAnyTiming) {
  constexpr double kInf = INFINITY;
  const double tmin = 0.1f;
  struct Case {
    const char *name;
    double delay, spacing;
  };
  // Zero times infinity, and any sum with NaN, is NaN, which never compares greater than tmin.
  // Infinite spacing thus empties only j = 0, while the NaN delay empties every pixel.
  const Case cases[] = {{"first pixel at tmin", tmin, 0.001},
                        {"all at one time after", 0.2, 0.0},
                        {"all at one time before", 0.05, 0.0},
                        {"infinite spacing", 0.05, kInf},
                        {"no delay", NAN, 0.001},
                        {"minus infinite delay", -kInf, kInf},
                        {"one ranged per side", 0.0965, 0.001}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Store st;
    qzsys_atlas &s = st.s();
    s.kind = QZ_DATA_DATA;
    s.start_cmean = 1500.0;
    s.tt_beam_cnt = 1;
    s.tt_traveltime[0] = 0.1f;
    s.proc_beamflag[0] = 0;
    s.ss_max_side_bb_cnt = 5;
    s.ss_max_side_sb_cnt = 4;
    s.ss_timedelay = c.delay;
    s.ss_timespacing = c.spacing;
    for (int k = 0; k < 9; k++) s.ss_pixels[k] = static_cast<uint8_t>(10 + k);
    const Extracted e = extract(st.ptr);
    ASSERT_EQ(e.nss, 9);
    for (int k = 0; k < 9; k++) {
      SCOPED_TRACE(k);
      // Turns a swath index into a per-side pixel number: k = 0 to 4 gives j = 4 to 0, k = 5 to 8
      // gives j = 0 to 3.
      const int j = k < 5 ? 4 - k : k - 5;
      const bool ranged = j * c.spacing + c.delay > tmin;
      EXPECT_EQ(e.ss[k], ranged ? 10.0 + (k < 5 ? j : k) : 0.0);
      if (!ranged) {
        // An infinite pixel time need not give a finite distance, so the sign, negative to port
        // only, is checked just for finite ones.
        EXPECT_EQ(e.ssx[k], 0.0);
      } else if (std::isfinite(e.ssx[k])) {
        EXPECT_EQ(e.ssx[k] < 0, k < 5);
      }
    }
  }
}

TEST(AtlasStore, NewStoreDetectsAndAltitude) {
  Store st;
  qzsys_atlas &s = st.s();
  int kind = -1, nbath = -1, namp = -1, nss = -1, error = 0;
  qzsys_atlas_dimensions(0, nullptr, st.ptr, &kind, &nbath, &namp, &nss, &error);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(nbath + namp + nss, 0);
  EXPECT_EQ(s.proc_beamflag[1439], 1);

  s.kind = QZ_DATA_DATA;
  s.tt_beam_cnt = 3;
  s.tt_draught = 5.0;
  s.start_heave = 0.5;
  const double depth[3] = {100, 90, 110}, across[3] = {-20, 1, 20};
  const uint8_t flag[3] = {0, 0x05, 0};
  for (int i = 0; i < 3; i++) {
    s.proc_bath[i] = depth[i];
    s.proc_bathacrosstrack[i] = across[i];
    s.proc_beamflag[i] = flag[i];
  }
  double td = 0, altitude = 0;
  ASSERT_EQ(qzsys_atlas_extract_altitude(0, nullptr, st.ptr, &kind, &td, &altitude, &error), QZ_SUCCESS);
  // Transducer depth is draught plus heave, 5.0 + 0.5.
  EXPECT_EQ(td, 5.5);
  // Beams 0 and 2 are equally far out at 20, and the depth of 100 shows that the first of them is
  // taken, giving 94.5.
  EXPECT_EQ(altitude, 100 - 5.5);  // the nadir beam is flagged: the nearest good one
  int detects[3] = {};
  // The detect type comes from element 14 of the operating mode: 0 and 1 both give 2, while 2
  // gives 1.
  for (const auto &[mode, type] : {std::pair{0, 2}, std::pair{1, 2}, std::pair{2, 1}}) {
    s.start_opmode[14] = static_cast<uint8_t>(mode);
    int n = 0;
    ASSERT_EQ(qzsys_atlas_detects(0, nullptr, st.ptr, &kind, &n, detects, &error), QZ_SUCCESS);
    EXPECT_EQ(detects[2], type) << mode;
  }
  // A comment record has its own error code; another non-survey kind, such as the calibrate record
  // below, gives QZ_ERROR_OTHER.
  s.kind = QZ_DATA_COMMENT;
  EXPECT_EQ(qzsys_atlas_detects(0, nullptr, st.ptr, &kind, &nbath, detects, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
  s.kind = QZ_DATA_CALIBRATE;
  EXPECT_EQ(qzsys_atlas_extract_altitude(0, nullptr, st.ptr, &kind, &td, &altitude, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
}

}  // namespace

}  // namespace test_atlas_store
