// MR1 stores: the two-sided swath layout of dimensions, extract, insert,
// travel times and detects, over both store sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sonarcore/formats/mr1/qzsys_mr1.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace test_mr1_store {

namespace {

// A negative stored depth or altitude comes out of extract with this flag, and insert writes a
// value carrying it back with a minus sign.
constexpr char kManualFlag = QZ_FLAG_MANUAL | QZ_FLAG_FLAG;

// Swath arrays sized for the larger store.
struct Swath {
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  // The arrays start at 9 and -1 rather than zero, so the zeros expected at empty positions prove
  // that extract cleared them, even past nbath and nss.
  std::vector<char> flag = std::vector<char>(QZSYS_MR1_BEAMS_MAX, 9);
  std::vector<double> bath = std::vector<double>(QZSYS_MR1_BEAMS_MAX, -1.0);
  // Members are initialised in declaration order, so bath must stay above the copies taken from it
  // here, just as ss must precede ssx and ssl on the next line.
  std::vector<double> across = bath, along = bath, amp = bath;
  std::vector<double> ss = std::vector<double>(QZSYS_MR1_PIXELS_MAX, -1.0), ssx = ss, ssl = ss;
  char comment[QZ_COMMENT_LENGTH] = {};
};

// Builds a ping whose values tell side and index apart: port depths count up from 800 and
// starboard depths from 900, port pixels from 100 and starboard pixels from 200. The counts also
// bound the fill loops, which do not check them against the arrays of S, so a test that wants an
// oversized count sets it on the finished store.
template <typename S>
std::unique_ptr<S> sample_ping(int port_bath, int stbd_bath, int port_ss, int stbd_ss) {
  auto s = std::make_unique<S>();
  std::memset(s.get(), 0, sizeof(S));
  s->kind = QZ_DATA_DATA;
  s->sec = 1000000000;
  // A quarter second has an exact binary form, so the extracted time can be compared with
  // 1000000000.25 without a tolerance.
  s->usec = 250000;
  s->longitude = 200.25;
  s->latitude = 21.5;
  s->heading = 45.0f;
  s->pressure_depth = 400.0f;
  s->altitude = 150.0f;
  s->nadir_tt = 0.2f;
  s->pixel_spacing = 2.0f;
  s->port_ss_offset = 20.0f;
  s->stbd_ss_offset = 30.0f;
  s->port_bath_count = port_bath;
  s->stbd_bath_count = stbd_bath;
  s->port_ss_count = port_ss;
  s->stbd_ss_count = stbd_ss;
  for (int i = 0; i < port_bath; i++) {
    s->port_xtrack[i] = 10.0f * (i + 1);
    s->port_depth[i] = 800.0f + i;
    s->port_tt[i] = 1.0f + 0.01f * i;
    s->port_angle[i] = -5.0f * (i + 1);
  }
  for (int i = 0; i < stbd_bath; i++) {
    s->stbd_xtrack[i] = 12.0f * (i + 1);
    s->stbd_depth[i] = 900.0f + i;
    s->stbd_tt[i] = 2.0f + 0.01f * i;
    s->stbd_angle[i] = 6.0f * (i + 1);
  }
  for (int i = 0; i < port_ss; i++) s->port_ss[i] = 100.0f + i;
  for (int i = 0; i < stbd_ss; i++) s->stbd_ss[i] = 200.0f + i;
  return s;
}

template <typename S>
void extract(S &s, qz_io_descriptor &d, Swath &w) {
  int error = 0;
  // Both extract functions take the store as void pointer and share one signature, so a single
  // pointer type serves either store. The choice must follow S, because the compiler cannot catch
  // a store passed to the wrong function.
  int (*f)(int, void *, void *, int *, int *, double *, double *, double *, double *, double *, int *, int *, int *,
           char *, double *, double *, double *, double *, double *, double *, double *, char *, int *) =
      std::is_same_v<S, qzsys_mr1> ? qzsys_mr1_extract : qzsys_mr1b_extract;
  // ASSERT_EQ needs a function returning void, which is why the results come back through w. A
  // failure here leaves this helper but not the calling test.
  ASSERT_EQ(f(0, &d, &s, &w.kind, w.time_i, &w.time_d, &w.lon, &w.lat, &w.speed, &w.heading, &w.nbath, &w.namp,
              &w.nss, w.flag.data(), w.bath.data(), w.amp.data(), w.across.data(), w.along.data(), w.ss.data(),
              w.ssx.data(), w.ssl.data(), w.comment, &error),
            QZ_SUCCESS);
}

void insert(qzsys_mr1 &s, qz_io_descriptor &d, const Swath &w) {
  int error = 0;
  // The amplitude count is passed as 0, while nbath and nss are those the preceding extract left
  // in w, so the positions match the store's counts.
  ASSERT_EQ(qzsys_mr1_insert(0, &d, &s, w.kind, w.time_i, w.time_d, w.lon, w.lat, w.speed, w.heading, w.nbath, 0,
                             w.nss, w.flag.data(), w.bath.data(), w.amp.data(), w.across.data(), w.along.data(),
                             w.ss.data(), w.ssx.data(), w.ssl.data(), w.comment, &error),
            QZ_SUCCESS);
}

TEST(Mr1StoreLayout, DimensionsOfBothStores) {
  struct Case {
    const char *name;
    bool small;
    int kind, port_bath, stbd_bath, port_ss, stbd_ss;
    int nbath, nss;
  };
  // Beams number 2 x max(port, starboard) + 3, so 10 and 7 give 23, and no samples at all still
  // give 3. Pixels follow the same sum, 1 giving 5, but drop to 0 when neither side has one.
  // Negative counts act as 0, and counts above the arrays are cut first: 900 becomes 75, hence
  // 153.
  const Case cases[] = {
      {"10 port, 7 starboard", false, QZ_DATA_DATA, 10, 7, 0, 0, 23, 0},
      {"one port pixel", false, QZ_DATA_DATA, 0, 0, 1, 0, 3, 5},
      {"full mr1", false, QZ_DATA_DATA, 1500, 1500, 3500, 3500, 3003, 7003},
      {"full mr1b", true, QZ_DATA_DATA, 75, 75, 2000, 2000, 153, 4003},
      {"negative counts", false, QZ_DATA_DATA, -5, -1, -7, -2, 3, 0},
      {"counts above the arrays", true, QZ_DATA_DATA, 900, 0, 9000, 0, 153, 4003},
      {"comment", false, QZ_DATA_COMMENT, 10, 7, 5, 5, 0, 0},
  };
  qz_io_descriptor d{};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The value 77 is a marker: dimensions must leave error untouched when it succeeds, as the
    // last check of the loop requires.
    int kind = -1, nbath = -1, namp = -1, nss = -1, error = 77;
    if (c.small) {
      // The store is built with zero counts and gets the case's counts afterwards, since the fill
      // loops of sample_ping would run past the arrays with 900 or 9000.
      auto s = sample_ping<qzsys_mr1b>(0, 0, 0, 0);
      s->kind = c.kind;
      s->port_bath_count = c.port_bath, s->stbd_bath_count = c.stbd_bath;
      s->port_ss_count = c.port_ss, s->stbd_ss_count = c.stbd_ss;
      EXPECT_EQ(qzsys_mr1b_dimensions(0, &d, s.get(), &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
    } else {
      auto s = sample_ping<qzsys_mr1>(0, 0, 0, 0);
      s->kind = c.kind;
      s->port_bath_count = c.port_bath, s->stbd_bath_count = c.stbd_bath;
      s->port_ss_count = c.port_ss, s->stbd_ss_count = c.stbd_ss;
      EXPECT_EQ(qzsys_mr1_dimensions(0, &d, s.get(), &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
    }
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(nbath, c.nbath);
    EXPECT_EQ(namp, 0);
    EXPECT_EQ(nss, c.nss);
    EXPECT_EQ(error, 77);
  }
}

// With 23 beams the centre c is 11: the nadir sits there, port sample i at c - 2 - i and starboard
// sample i at c + 2 + i, so port 0 is beam 9 and starboard 6 is beam 19. Beams 10 and 12 beside
// the nadir stay empty. The 9 pixels follow the same pattern around 4.
TEST(Mr1StoreLayout, ExtractPlacesBothHalves) {
  auto s = sample_ping<qzsys_mr1>(10, 7, 3, 2);
  s->port_depth[0] = -812.5f;  // flagged
  s->stbd_depth[6] = 0.0f;     // no depth
  qz_io_descriptor d{};
  Swath w;
  extract(*s, d, w);
  EXPECT_EQ(w.nbath, 23);
  EXPECT_EQ(w.nss, 9);
  EXPECT_DOUBLE_EQ(w.time_d, 1000000000.25);
  // The descriptor started out zeroed, so extract itself must have stored these beam widths in it.
  EXPECT_DOUBLE_EQ(d.beamwidth_xtrack, 0.1);
  EXPECT_DOUBLE_EQ(d.beamwidth_ltrack, 2.0);
  struct Beam {
    int j;
    char flag;
    double bath, across;
  };
  // The nadir depth of 550 is pressure depth 400 plus altitude 150. Beam 19 has no depth and is
  // null, yet keeps its distance of 12 x 7 = 84. Beams 20 to 22 have no starboard sample, and 3002
  // is the last array element, far beyond nbath.
  const Beam beams[] = {
      {9, kManualFlag, 812.5, -10.0}, {8, 0, 801.0, -20.0},  {0, 0, 809.0, -100.0}, {10, QZ_FLAG_NULL, 0.0, 0.0},
      {11, 0, 550.0, 0.0},            {12, QZ_FLAG_NULL, 0.0, 0.0}, {13, 0, 900.0, 12.0},  {18, 0, 905.0, 72.0},
      {19, QZ_FLAG_NULL, 0.0, 84.0},  {20, QZ_FLAG_NULL, 0.0, 0.0}, {22, QZ_FLAG_NULL, 0.0, 0.0},
      {3002, QZ_FLAG_NULL, 0.0, 0.0},
  };
  for (const Beam &b : beams) {
    SCOPED_TRACE(b.j);
    EXPECT_EQ(w.flag[b.j], b.flag);
    EXPECT_DOUBLE_EQ(w.bath[b.j], b.bath);
    EXPECT_DOUBLE_EQ(w.across[b.j], b.across);
    EXPECT_DOUBLE_EQ(w.along[b.j], 0.0);
  }
  // Each row is pixel, value, distance. Distances start at the side's offset and grow by the
  // spacing of 2, negative to port: port pixel 1 lies at -(20 + 2) = -22.
  const double pixels[][3] = {{2, 100, -20}, {1, 101, -22}, {0, 102, -24}, {3, 0, 0}, {4, 0, 0},
                              {5, 0, 0},     {6, 200, 30},  {7, 201, 32},  {8, 0, 0}, {7002, 0, 0}};
  for (const auto &p : pixels) {
    SCOPED_TRACE(p[0]);
    EXPECT_DOUBLE_EQ(w.ss[static_cast<size_t>(p[0])], p[1]);
    EXPECT_DOUBLE_EQ(w.ssx[static_cast<size_t>(p[0])], p[2]);
  }
  // A flagged nadir.
  s->altitude = -150.0f;
  // The sign of the altitude only sets the flag; its magnitude still enters the depth, so 400 +
  // 150 stays 550.
  extract(*s, d, w);
  EXPECT_EQ(w.flag[11], kManualFlag);
  EXPECT_DOUBLE_EQ(w.bath[11], 550.0);
}

TEST(Mr1StoreLayout, InsertFlagsNadirAndLongitude) {
  auto s = sample_ping<qzsys_mr1>(3, 2, 2, 2);
  qz_io_descriptor d{};
  Swath w;
  extract(*s, d, w);
  const int c = w.nbath / 2;  // 4
  // Here c - 2, c - 3 and c - 4 are port samples 0, 1 and 2, and c + 3 is starboard sample 1. The
  // port distance changes sign on the way in, so -11 is stored as 11.
  w.flag[c - 2] = kManualFlag, w.bath[c - 2] = 812.5, w.across[c - 2] = -11.0;
  w.flag[c - 3] = 0, w.bath[c - 3] = 812.5;
  // Extract left a depth and a distance at this beam; the null flag must override both, and insert
  // stores zeros.
  w.flag[c - 4] = QZ_FLAG_NULL;
  // Insert takes the pressure depth off the nadir depth, so 600 - 400 gives an altitude of 200.
  w.flag[c] = 0, w.bath[c] = 600.0;
  w.flag[c + 3] = kManualFlag, w.bath[c + 3] = 950.0, w.across[c + 3] = 13.0;
  w.ss[w.nss / 2 + 3] = 7.5;
  // Negative longitudes are stored shifted by 360, here as 209.5.
  w.lon = -150.5;
  w.time_d = 1234.5;
  insert(*s, d, w);
  EXPECT_FLOAT_EQ(s->port_depth[0], -812.5f);
  EXPECT_FLOAT_EQ(s->port_xtrack[0], 11.0f);
  EXPECT_FLOAT_EQ(s->port_depth[1], 812.5f);
  EXPECT_FLOAT_EQ(s->port_depth[2], 0.0f);
  EXPECT_FLOAT_EQ(s->port_xtrack[2], 0.0f);
  EXPECT_FLOAT_EQ(s->altitude, 200.0f);
  EXPECT_FLOAT_EQ(s->stbd_depth[1], -950.0f);
  EXPECT_FLOAT_EQ(s->stbd_xtrack[1], 13.0f);
  EXPECT_FLOAT_EQ(s->stbd_ss[1], 7.5f);
  EXPECT_DOUBLE_EQ(s->longitude, 209.5);
  EXPECT_EQ(s->sec, 1234);
  EXPECT_EQ(s->usec, 500000);
  EXPECT_EQ(s->port_bath_count, 3);
  // Flagged nadir back in.
  w.flag[c] = kManualFlag, w.bath[c] = 550.0;
  insert(*s, d, w);
  EXPECT_FLOAT_EQ(s->altitude, -150.0f);
}

// A ping's time given back unchanged keeps its microseconds (1000000000.000001
// is a hair below in binary); a fraction that rounds to a whole second
// carries into the seconds.
TEST(Mr1StoreLayout, TimeGivenBackKeepsItsMicroseconds) {
  // Near 1e9 seconds neighbouring doubles lie about 0.12 microseconds apart, so rounding to the
  // nearest microsecond restores each of these values, while truncation could lose one.
  for (const int usec : {1, 1995, 6980, 999999}) {
    SCOPED_TRACE(usec);
    auto s = sample_ping<qzsys_mr1>(1, 1, 0, 0);
    s->usec = usec;
    qz_io_descriptor d{};
    Swath w;
    extract(*s, d, w);
    insert(*s, d, w);
    EXPECT_EQ(s->sec, 1000000000);
    EXPECT_EQ(s->usec, usec);
  }
  auto s = sample_ping<qzsys_mr1>(1, 1, 0, 0);
  qz_io_descriptor d{};
  Swath w;
  extract(*s, d, w);
  // The fraction rounds to 1000000 microseconds, which must become one more second and 0.
  w.time_d = 1000000000.9999997;
  insert(*s, d, w);
  EXPECT_EQ(s->sec, 1000000001);
  EXPECT_EQ(s->usec, 0);
}

TEST(Mr1StoreLayout, InsertReadsOnlyTheCallersArrays) {
  // Counts far above the arrays the caller hands in: positions beyond them
  // must not be read (the sanitizer build catches a stray read).
  auto s = sample_ping<qzsys_mr1>(1500, 1500, 3500, 3500);
  qz_io_descriptor d{};
  // Three beams put the nadir at 1, so port sample 0 would be beam -1 and starboard sample 0 beam
  // 3, both outside. The 801 at beam 0 belongs to an empty position and must not reach the store.
  std::vector<char> flag(3, 0);
  std::vector<double> bath = {801.0, 550.0, 901.0}, zero3(3, 0.0), ss(3, 5.0);
  const int time_i[7] = {};
  int error = 0;
  ASSERT_EQ(qzsys_mr1_insert(0, &d, s.get(), QZ_DATA_DATA, time_i, 0.0, 0.0, 0.0, 0.0, 0.0, 3, 0, 3, flag.data(),
                             bath.data(), nullptr, zero3.data(), zero3.data(), ss.data(), zero3.data(), zero3.data(),
                             "", &error),
            QZ_SUCCESS);
  EXPECT_FLOAT_EQ(s->altitude, 150.0f);       // nadir beam 1
  EXPECT_FLOAT_EQ(s->port_depth[0], 800.0f);  // beam -1: left alone
  EXPECT_FLOAT_EQ(s->port_ss[0], 100.0f);
}

TEST(Mr1StoreLayout, TravelTimesDetectsAltitude) {
  auto s = sample_ping<qzsys_mr1b>(10, 4, 0, 0);
  // Port sample 2 is beam 7, which the checks below expect without time or angle.
  s->port_depth[2] = 0.0f;
  qz_io_descriptor d{};
  int kind = 0, n = 0, error = 9;
  std::vector<double> tt(QZSYS_MR1B_BEAMS_MAX, -1), ang = tt, fwd = tt, nul = tt, heave = tt, off = tt;
  double draft = 0, ssv = 0;
  ASSERT_EQ(qzsys_mr1b_ttimes(0, &d, s.get(), &kind, &n, tt.data(), ang.data(), fwd.data(), nul.data(), heave.data(),
                              off.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  EXPECT_EQ(n, 23);
  EXPECT_DOUBLE_EQ(ssv, 1500.0);
  EXPECT_DOUBLE_EQ(draft, 400.0);
  // Port angles are stored negative and come out as magnitudes; the side shows in the second angle
  // instead, 180 to port and 0 to starboard.
  EXPECT_FLOAT_EQ(tt[9], 1.0f);
  EXPECT_FLOAT_EQ(ang[9], 5.0f);
  EXPECT_DOUBLE_EQ(fwd[9], 180.0);
  EXPECT_DOUBLE_EQ(nul[9], 50.0);
  EXPECT_DOUBLE_EQ(tt[7], 0.0);  // depth 0: no time, no angle, still the fixed angles
  EXPECT_DOUBLE_EQ(ang[7], 0.0);
  EXPECT_DOUBLE_EQ(fwd[7], 180.0);
  EXPECT_DOUBLE_EQ(nul[7], 50.0);
  EXPECT_FLOAT_EQ(tt[11], 0.2f);
  EXPECT_DOUBLE_EQ(nul[10], 0.0);
  EXPECT_FLOAT_EQ(tt[14], 2.01f);
  EXPECT_FLOAT_EQ(ang[14], 12.0f);
  EXPECT_DOUBLE_EQ(fwd[14], 0.0);
  EXPECT_DOUBLE_EQ(nul[14], 50.0);
  std::vector<int> det(QZSYS_MR1B_BEAMS_MAX, -1);
  ASSERT_EQ(qzsys_mr1b_detects(0, &d, s.get(), &kind, &n, det.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(n, 23);
  EXPECT_EQ(det[22], 2);
  // Unlike extract, detects writes just the n beams it reports and leaves the rest of the array
  // alone.
  EXPECT_EQ(det[23], -1);
  double depth = 0, alt = 0;
  // With both values negative, the depth comes back as a magnitude but the altitude keeps its
  // sign.
  s->pressure_depth = -400.0f;
  s->altitude = -150.0f;
  ASSERT_EQ(qzsys_mr1b_extract_altitude(0, &d, s.get(), &kind, &depth, &alt, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(depth, 400.0);
  EXPECT_DOUBLE_EQ(alt, -150.0);
  // Other kinds fail with their own errors.
  for (const auto &[k, e] : {std::pair{QZ_DATA_COMMENT, QZ_ERROR_COMMENT}, std::pair{0, QZ_ERROR_OTHER}}) {
    SCOPED_TRACE(k);
    s->kind = k;
    EXPECT_EQ(qzsys_mr1b_ttimes(0, &d, s.get(), &kind, &n, tt.data(), ang.data(), fwd.data(), nul.data(),
                                heave.data(), off.data(), &draft, &ssv, &error),
              QZ_FAILURE);
    EXPECT_EQ(error, e);
    EXPECT_EQ(qzsys_mr1b_detects(0, &d, s.get(), &kind, &n, det.data(), &error), QZ_FAILURE);
    EXPECT_EQ(error, e);
  }
}

TEST(Mr1StoreLayout, CopyAndNewStore) {
  qz_io_descriptor d{};
  void *a = nullptr, *b = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_mr1_alloc(0, &d, &a, &error), QZ_SUCCESS);
  ASSERT_EQ(qzsys_mr1_alloc(0, &d, &b, &error), QZ_SUCCESS);
  EXPECT_EQ(static_cast<qzsys_mr1 *>(a)->mf_magic, QZSYS_MR1_MAGIC);
  auto s = sample_ping<qzsys_mr1>(5, 5, 5, 5);
  std::strcpy(s->comment, "kept");
  s->port_depth[1400] = 3.0f;  // beyond the count, still copied
  // The whole store is overwritten, including the magic that alloc set, so the comparison after
  // the copy covers every byte.
  std::memcpy(a, s.get(), sizeof(qzsys_mr1));
  ASSERT_EQ(qzsys_mr1_copy(0, &d, a, b, &error), QZ_SUCCESS);
  EXPECT_EQ(std::memcmp(a, b, sizeof(qzsys_mr1)), 0);
  EXPECT_EQ(qzsys_mr1_deall(0, &d, &a, &error), QZ_SUCCESS);
  EXPECT_EQ(qzsys_mr1_deall(0, &d, &b, &error), QZ_SUCCESS);
  // Deall takes the address of the pointer and clears it, so the caller keeps no stale pointer.
  EXPECT_EQ(a, nullptr);
}

}  // namespace

}  // namespace test_mr1_store
