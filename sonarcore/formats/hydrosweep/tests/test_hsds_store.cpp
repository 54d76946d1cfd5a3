// Record access of the Hydrosweep DS store: flags and scales, longitude
// convention, fresh-store scales, travel-time angles, altitude choice,
// profiles and the kinds each slot serves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hsds.h"

namespace test_hsds_store {

namespace {

// Calls the store's access functions directly, with no file behind them: a test fills a store by
// hand, passes it with a zeroed descriptor to one function, and checks the values or the error.
// The Ping structure holds the caller's side of an exchange, and the extract and insert helpers
// move it out of and into a store, so a round trip is one call inside the other. The store keeps
// integer counts with a scale and shows a flagged sounding by a negative depth and a missing one
// by zero, and most expected values follow from that. Its kind decides which functions accept it.
constexpr int kBeams = QZSYS_HSDS_BEAMS;

// The descriptor comes from calloc, so it must be released with free and not with delete.
struct FreeDescriptor {
  void operator()(qz_io_descriptor *d) const { std::free(d); }
};

// A descriptor as formats 21 and 24 set it: 59 beams with amplitudes.
std::unique_ptr<qz_io_descriptor, FreeDescriptor> descriptor() {
  auto *d = static_cast<qz_io_descriptor *>(std::calloc(1, sizeof(qz_io_descriptor)));
  // The limits tell the access functions how many beams the caller's arrays hold; everything else
  // in the descriptor stays zero.
  d->beams_bath_max = kBeams;
  d->beams_amp_max = kBeams;
  return std::unique_ptr<qz_io_descriptor, FreeDescriptor>(d);
}

// The ping view of one extract.
struct Ping {
  // All members start at zero, so a value that extract leaves alone is recognisable, as the
  // calibration case below uses.
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0, error = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  char flag[kBeams] = {};
  double bath[kBeams] = {}, amp[kBeams] = {}, across[kBeams] = {}, along[kBeams] = {};
  char comment[QZ_COMMENT_MAXLINE] = {};
};

// The store is not const because extract may change it: a zero back_scale is replaced in the
// caller's store.
Ping extract(qz_io_descriptor *d, qzsys_hsds &s) {
  Ping p;
  EXPECT_EQ(qzsys_hsds_extract(0, d, &s, &p.kind, p.time_i, &p.time_d, &p.lon, &p.lat, &p.speed, &p.heading, &p.nbath,
                               &p.namp, &p.nss, p.flag, p.bath, p.amp, p.across, p.along, nullptr, nullptr, nullptr,
                               p.comment, &p.error),
            QZ_SUCCESS);
  return p;
}

// Passes the ping's own kind and counts. Sidescan is given as zero pixels, which is why its arrays
// may be null.
void insert(qz_io_descriptor *d, qzsys_hsds &s, const Ping &p) {
  int error = 0;
  EXPECT_EQ(qzsys_hsds_insert(0, d, &s, p.kind, p.time_i, p.time_d, p.lon, p.lat, p.speed, p.heading, p.nbath, p.namp,
                              0, p.flag, p.bath, p.amp, p.across, p.along, nullptr, nullptr, nullptr, p.comment,
                              &error),
            QZ_SUCCESS);
}

TEST(HsdsStoreAccess, ExtractFlagsAndScalesDepths) {
  auto d = descriptor();
  qzsys_hsds s{};
  s.kind = QZ_DATA_DATA;
  s.depth_scale = 0.5;
  s.depth[0] = 120;
  s.depth[1] = -130;
  s.depth[2] = 0;
  s.distance[0] = -400;
  // The centre beam has two sources that disagree on purpose: 4000 x 0.5 would be 2000, but
  // depth_center must win with 2500. The count still supplies the flag, so the negative sign of
  // depth_center neither flags the beam nor shows in the depth.
  s.depth[QZSYS_HSDS_CENTER_BEAM] = 4000;
  s.depth_center = -2500.0;
  s.back[3] = 7;
  s.speed = 5.0;
  const Ping p = extract(d.get(), s);
  EXPECT_EQ(p.nbath, kBeams);
  EXPECT_EQ(p.namp, kBeams);
  const struct {
    int beam;
    int flag;
    double bath;
  } cases[] = {{0, 0, 60.0}, {1, 5, 65.0}, {2, 1, 0.0}, {QZSYS_HSDS_CENTER_BEAM, 0, 2500.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.beam);
    EXPECT_EQ(static_cast<unsigned char>(p.flag[c.beam]), c.flag);
    EXPECT_DOUBLE_EQ(p.bath[c.beam], c.bath);
  }
  EXPECT_DOUBLE_EQ(p.across[0], -200.0);
  // 5 m/s in the store are 18 km/h for the caller.
  EXPECT_DOUBLE_EQ(p.speed, 18.0);
  // A zero back_scale is taken (and kept) as 1.
  EXPECT_DOUBLE_EQ(p.amp[3], 7.0);
  EXPECT_DOUBLE_EQ(s.back_scale, 1.0);
  EXPECT_DOUBLE_EQ(d->beamwidth_xtrack, 2.3);
}

// An all-zero store has no scales yet. Insert must set them to 1 before dividing by them, and the
// round trip at the end shows that extract then agrees.
TEST(HsdsStoreAccess, InsertIntoFreshStoreKeepsUnitScalesAndFlags) {
  auto d = descriptor();
  qzsys_hsds s{};
  Ping p;
  p.kind = QZ_DATA_DATA;
  const int t[7] = {1995, 3, 4, 5, 6, 7, 0};
  std::memcpy(p.time_i, t, sizeof(t));
  p.lon = -75.5;
  p.lat = 12.25;
  p.speed = 36.0;
  p.nbath = p.namp = kBeams;
  for (int i = 0; i < kBeams; i++) {
    p.bath[i] = 1000.0 + i;
    p.across[i] = (i - 29) * 50.0;
    p.amp[i] = 3.0 * i;
  }
  p.flag[4] = static_cast<char>(QZ_FLAG_FLAG | QZ_FLAG_FILTER);
  // Beam 5 still has a depth of 1005 in the ping, so the zero expected below comes from the flag
  // alone.
  p.flag[5] = QZ_FLAG_NULL;
  insert(d.get(), s, p);
  EXPECT_DOUBLE_EQ(s.depth_scale, 1.0);
  EXPECT_DOUBLE_EQ(s.back_scale, 1.0);
  // The store counts longitude from 0 to 360, so -75.5 becomes 284.5, and extract returns it in
  // that form.
  EXPECT_DOUBLE_EQ(s.longitude, 284.5);
  EXPECT_NEAR(s.speed, 10.0, 1e-8);
  EXPECT_EQ(s.depth[3], 1003);
  EXPECT_EQ(s.depth[4], -1004);
  EXPECT_EQ(s.depth[5], 0);
  // (5 - 29) x 50 = -1200: a null beam loses its depth but keeps its distance.
  EXPECT_EQ(s.distance[5], -1200);
  EXPECT_EQ(s.back[10], 30);
  EXPECT_EQ(s.year, 1995);
  const Ping out = extract(d.get(), s);
  EXPECT_DOUBLE_EQ(out.lon, 284.5);
  EXPECT_EQ(static_cast<unsigned char>(out.flag[4]), 5);  // flag reasons other than null are not kept
  EXPECT_EQ(static_cast<unsigned char>(out.flag[5]), 1);
  EXPECT_DOUBLE_EQ(out.bath[3], 1003.0);
  // Extract takes this beam from depth_center, so insert has to fill that field as well as the
  // count; otherwise the centre would come back as 0.
  EXPECT_DOUBLE_EQ(out.bath[QZSYS_HSDS_CENTER_BEAM], 1029.0);
}

// A ping read and given back unchanged keeps its counts under any scale
// the files give (format 23 reads hundredths of a metre: 0.29 m, 0.01 m).
TEST(HsdsStoreAccess, PingGivenBackKeepsItsCounts) {
  auto d = descriptor();
  // Insert must keep a scale that is already set. With 0.29, 1001 counts leave as 290.29 m and
  // have to return as 1001; a scale reset to 1 would store 290. It must also round, because the
  // division can end just below a whole number.
  for (const double scale : {0.29, 0.01, 0.1}) {
    SCOPED_TRACE(scale);
    qzsys_hsds s{};
    s.kind = QZ_DATA_DATA;
    s.depth_scale = scale;
    s.back_scale = scale;
    for (int i = 0; i < kBeams; i++) {
      s.depth[i] = i == 4 ? -(1001 + 7 * i) : 1001 + 7 * i;
      s.distance[i] = (i - 29) * 37;
      s.back[i] = 11 * i + 1;
    }
    s.depth_center = s.depth[QZSYS_HSDS_CENTER_BEAM] * scale;  // as the readers set it
    // Kept apart because both calls work on s itself.
    const qzsys_hsds before = s;
    insert(d.get(), s, extract(d.get(), s));
    for (int i = 0; i < kBeams; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(s.depth[i], before.depth[i]);
      EXPECT_EQ(s.distance[i], before.distance[i]);
      EXPECT_EQ(s.back[i], before.back[i]);
    }
  }
}

TEST(HsdsStoreAccess, TravelTimeAnglesAndKindsServed) {
  auto d = descriptor();
  qzsys_hsds s{};
  // Travel times are served for calibration pings as well as for surveys, so one store can show
  // which functions accept this kind and which refuse it.
  s.kind = QZ_DATA_CALIBRATE;
  s.time_scale = 0.001;
  s.travel_time[0] = 2500;
  s.heave = 0.5;
  s.draught = 6.0;
  s.keel_velocity = 1490.0;
  int kind = 0, n = 0, error = 0;
  double tt[kBeams], ax[kBeams], al[kBeams], an[kBeams], hv[kBeams], lo[kBeams], draft = 0, ssv = 0;
  ASSERT_EQ(qzsys_hsds_ttimes(0, d.get(), &s, &kind, &n, tt, ax, al, an, hv, lo, &draft, &ssv, &error), QZ_SUCCESS);
  EXPECT_EQ(n, kBeams);
  const struct {
    // The angle from the vertical is positive on both sides; the second angle tells the side, 180
    // for beam 0 and 0 for beam 58.
    int beam;
    double xtrk, ltrk;
  } cases[] = {{0, 43.79, 180.0}, {QZSYS_HSDS_CENTER_BEAM, 0.0, 0.0}, {58, 43.79, 0.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.beam);
    EXPECT_NEAR(ax[c.beam], c.xtrk, 1e-9);
    EXPECT_DOUBLE_EQ(al[c.beam], c.ltrk);
  }
  // 2500 counts x 0.001 = 2.5 s.
  EXPECT_DOUBLE_EQ(tt[0], 2.5);
  // The single heave of the store is repeated for the beams; beam 7 is a sample.
  EXPECT_DOUBLE_EQ(hv[7], 0.5);
  EXPECT_DOUBLE_EQ(draft, 6.0);
  EXPECT_DOUBLE_EQ(ssv, 1490.0);

  // A calibration ping: extract gives only its kind, detects refuses it.
  const Ping p = extract(d.get(), s);
  EXPECT_EQ(p.kind, QZ_DATA_CALIBRATE);
  // The call succeeds although there are no soundings, so a caller has to look at the kind before
  // using the arrays.
  EXPECT_EQ(p.nbath, 0);
  int detects[kBeams];
  EXPECT_EQ(qzsys_hsds_detects(0, d.get(), &s, &kind, &n, detects, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
  // Only the kind changes from here on. A comment is refused with an error code of its own, so
  // callers can tell it from an unsuitable ping.
  s.kind = QZ_DATA_COMMENT;
  EXPECT_EQ(qzsys_hsds_ttimes(0, d.get(), &s, &kind, &n, tt, ax, al, an, hv, lo, &draft, &ssv, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
  s.kind = QZ_DATA_DATA;
  ASSERT_EQ(qzsys_hsds_detects(0, d.get(), &s, &kind, &n, detects, &error), QZ_SUCCESS);
  EXPECT_EQ(detects[58], 1);
}

TEST(HsdsStoreAccess, AltitudeTakesTheSoundingNearestNadir) {
  auto d = descriptor();
  qzsys_hsds s{};
  s.kind = QZ_DATA_DATA;
  s.depth_scale = 1.0;
  s.draught = 5.0;
  // Beam 28 is nearest to the track at 10 m but flagged, beam 31 is good at 40 m, and beam 50 is
  // good but far out. The centre beam is left at zero, so the search has to look beyond it.
  s.depth[28] = -300;
  s.distance[28] = -10;
  s.depth[31] = 400;
  s.distance[31] = 40;
  s.depth[50] = 500;
  s.distance[50] = 900;
  int kind = 0, error = 0;
  double transducer = 0, altitude = 0;
  ASSERT_EQ(qzsys_hsds_extract_altitude(0, d.get(), &s, &kind, &transducer, &altitude, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(transducer, 5.0);
  // 400 - 5: altitude is measured from the transducer, so the draught comes off the depth.
  EXPECT_DOUBLE_EQ(altitude, 395.0);  // the good beam, though a flagged one is nearer
  s.depth[31] = 0;
  s.depth[50] = 0;
  s.depth[40] = -700;
  s.distance[40] = 200;
  ASSERT_EQ(qzsys_hsds_extract_altitude(0, d.get(), &s, &kind, &transducer, &altitude, &error), QZ_SUCCESS);
  // Beam 28 at 10 m beats beam 40 at 200 m, and its depth counts without the sign: 300 - 5.
  EXPECT_DOUBLE_EQ(altitude, 295.0);  // only flagged beams: the one nearest nadir
  s.depth[QZSYS_HSDS_CENTER_BEAM] = 250;
  ASSERT_EQ(qzsys_hsds_extract_altitude(0, d.get(), &s, &kind, &transducer, &altitude, &error), QZ_SUCCESS);
  // A good centre beam takes precedence: 250 - 5. The depth comes from the count, since
  // depth_center is still zero here.
  EXPECT_DOUBLE_EQ(altitude, 245.0);
  s.kind = QZ_DATA_MEAN_VELOCITY;
  EXPECT_EQ(qzsys_hsds_extract_altitude(0, d.get(), &s, &kind, &transducer, &altitude, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
}

// A longer profile is cut to its first 30 points and insert still reports success, so a caller
// learns of the loss only from num_vel.
TEST(HsdsStoreAccess, ProfileKeepsAtMostThirtyPoints) {
  auto d = descriptor();
  qzsys_hsds s{};
  s.kind = QZ_DATA_VELOCITY_PROFILE;
  std::vector<double> depth(45), velocity(45);
  for (int i = 0; i < 45; i++) {
    depth[i] = 10.0 * i;
    velocity[i] = 1500.0 + i;
  }
  int error = 0;
  ASSERT_EQ(qzsys_hsds_insert_svp(0, d.get(), &s, 45, depth.data(), velocity.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(s.num_vel, 30);
  int kind = 0, n = 0;
  // Filled with -1 so that a write past the returned count would show.
  std::vector<double> od(45, -1.0), ov(45, -1.0);
  ASSERT_EQ(qzsys_hsds_extract_svp(0, d.get(), &s, &kind, &n, od.data(), ov.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(n, 30);
  // Point 29 is the last one kept: 10 x 29 = 290 and 1500 + 29 = 1529.
  EXPECT_DOUBLE_EQ(od[29], 290.0);
  EXPECT_DOUBLE_EQ(ov[29], 1529.0);
  EXPECT_DOUBLE_EQ(od[30], -1.0);
  s.kind = QZ_DATA_MEAN_VELOCITY;
  EXPECT_EQ(qzsys_hsds_extract_svp(0, d.get(), &s, &kind, &n, od.data(), ov.data(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
}

TEST(HsdsStoreAccess, AllocatedStoreIsZeroAndFreedWithoutTrace) {
  auto d = descriptor();
  void *store = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_hsds_alloc(0, d.get(), &store, &error), QZ_SUCCESS);
  const qzsys_hsds zero{};
  // Insert recognises a fresh store by its zero scales, so allocation must clear the memory.
  EXPECT_EQ(std::memcmp(store, &zero, sizeof(zero)), 0);
  EXPECT_EQ(qzsys_hsds_deall(0, d.get(), &store, &error), QZ_SUCCESS);
  // Release takes the address of the pointer and clears it, so the caller is not left with a
  // dangling one.
  EXPECT_EQ(store, nullptr);
}

}  // namespace

}  // namespace test_hsds_store
