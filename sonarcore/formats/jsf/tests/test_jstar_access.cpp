// Record access of the Jstar store: pixels and distances of a sidescan ping,
// their way back into samples, navigation and depth fields, raw sidescan,
// SEG-Y and CTD views, preprocessing, and the record-kind errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sonarcore/formats/jsf/jstar_internal.hpp"
#include "sonarcore/formats/jsf/qzsys_jstar.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_jstar_access {

namespace {

// Extract gives this exact value for a pixel that no sample reaches, so the tests compare it with
// EXPECT_EQ and not with a tolerance.
constexpr double kNull = -1000000000.0;

// Takes just the block count from qz_memory_status. A test reads it before a Store is made and
// after it is gone; a higher count at the end means a trace buffer was not freed.
int live_blocks() {
  int n = 0, nmax = 0, overflow = 0, error = 0;
  size_t bytes = 0;
  qz_memory_status(0, &n, &nmax, &overflow, &bytes, &error);
  return n;
}

// Owns one Jstar store for the length of a test: the constructor allocates it and the destructor
// frees it with its trace buffers. The descriptor only points at the store. It starts zeroed, so
// any value a test finds in it beyond format and own_store was put there by the call under test.
class Store {
 public:
  Store() {
    int error = 0;
    qzsys_jstar_alloc(0, nullptr, &ptr_, &error);
    // The same format number that the write and read test at the end passes to qz_write_init and
    // qz_read_init.
    d_.format = 132;
    d_.own_store = ptr_;
  }
  ~Store() {
    int error = 0;
    qzsys_jstar_deall(0, nullptr, &ptr_, &error);
  }
  qzsys_jstar *operator->() const { return static_cast<qzsys_jstar *>(ptr_); }
  void *get() const { return ptr_; }
  qz_io_descriptor *desc() { return &d_; }

 private:
  void *ptr_ = nullptr;
  qz_io_descriptor d_{};
};

// Fills one channel with one 16-bit value per sample. The assertion returns from this helper
// alone, so after a failed allocation the calling test goes on, with the failure recorded.
void set_trace(qzsys_jstar_channel &c, uint16_t samples, int16_t weighting, const std::function<uint16_t(int)> &v) {
  int error = 0;
  c.samples = samples;
  c.weightingFactor = weighting;
  // The size is in bytes, two for each sample; the buffer must have grown before the loop below
  // writes to it.
  ASSERT_TRUE(qz::jstar::grow_trace(0, c, 2u * samples, &error));
  for (int i = 0; i < samples; ++i) c.trace_data[i] = v(i);
}

// A ping at 2024 day 100, 12:30:15.250, both sides with the same geometry.
void make_ping(Store &s, uint16_t samples, int32_t altitude_mm, uint32_t interval_ns) {
  // Can be called again on a store already in use: it overwrites the fields set here and reuses or
  // grows the trace buffers, and leaves the other fields as they are.
  s->kind = QZ_DATA_DATA;
  for (qzsys_jstar_channel *c : {&s->sidescan_port, &s->sidescan_starboard}) {
    c->header.subsystem = 20;
    c->pingNum = 42;
    c->year = 2024;
    c->day = 100;
    c->hour = 12;
    c->minute = 30;
    c->second = 15;
    // The 250 ms are held here alone, since the fields above stop at whole seconds: 45,015 s after
    // midnight gives 45,015,250.
    c->millisecondsToday = (12 * 3600 + 30 * 60 + 15) * 1000 + 250;
    c->sampleInterval = interval_ns;
    c->sonarAltitude = altitude_mm;
    // Positions count 1/600000 degree, so this is 6,900,000 for 11.5 degrees east, and the next
    // line is 37 degrees south.
    c->coordX = 600000 * 11 + 300000;
    c->coordY = -600000 * 37;
    // Hundredths of a degree, signed: -90 degrees, which extract reports as 270.
    c->heading = -9000;
    // Millimetres, where the minus sign marks a flagged depth: extract gives 12.5 m together with
    // the manual and flag bits.
    c->sonarDepth = -12500;
  }
  // The two sides differ in level and in weighting, so swapped sides or a missed scale change the
  // pixels. Weighting 0 reads a count as it is (sample 5 gives 105); weighting 1 halves it (sample
  // 5 is stored as 8010 and reads as 4005).
  set_trace(s->sidescan_port, samples, 0, [](int i) { return static_cast<uint16_t>(100 + i); });
  set_trace(s->sidescan_starboard, samples, 1, [](int i) { return static_cast<uint16_t>(8000 + 2 * i); });
}

// Everything one qzsys_jstar_extract call returns, in the form insert takes back, so a test can
// extract, change one member and insert the result.
struct Ping {
  int kind = 0, nbath = 0, namp = 0, nss = 0, status = 0, error = 0;
  int time_i[7] = {};
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  char flag[1] = {};
  double bath[1] = {}, bathx[1] = {}, bathl[1] = {}, amp[1] = {};
  // Room for 2000 pixels, the count the sidescan pings here extract to: the centre is index 1000,
  // port runs down to 0 and starboard up to 1999.
  std::vector<double> ss = std::vector<double>(2000), ssx = std::vector<double>(2000), ssl = std::vector<double>(2000);
  char comment[QZSYS_JSTAR_TEXT_LENGTH] = {};
};

// Status and error travel inside the result for the caller to check. The store is not const
// because extract also writes the beam widths into its descriptor.
Ping extract(Store &s) {
  Ping p;
  p.status = qzsys_jstar_extract(0, s.desc(), s.get(), &p.kind, p.time_i, &p.time_d, &p.lon, &p.lat, &p.speed,
                                 &p.heading, &p.nbath, &p.namp, &p.nss, p.flag, p.bath, p.amp, p.bathx, p.bathl,
                                 p.ss.data(), p.ssx.data(), p.ssl.data(), p.comment, &p.error);
  return p;
}

// Hands a Ping back through qzsys_jstar_insert; the status is returned and the error goes to the
// caller's variable, so tests of refused inserts can look at both.
int insert(Store &s, const Ping &p, int *error) {
  return qzsys_jstar_insert(0, s.desc(), s.get(), p.kind, p.time_i, p.time_d, p.lon, p.lat, p.speed, p.heading, p.nbath,
                            p.namp, p.nss, p.flag, p.bath, p.amp, p.bathx, p.bathl, p.ss.data(), p.ssx.data(),
                            p.ssl.data(), p.comment, error);
}

TEST(JstarAccess, SidescanPingExtractsToBinnedPixelsAndDistances) {
  Store s;
  // 20,000 ns at 750 m/s (1500 m/s, there and back) is 0.015 m. The 10 m altitude spans 666.67
  // samples, cut to 666, which leaves samples 666 to 999 for the pixels.
  make_ping(s, 1000, 10000, 20000);  // 0.015 m per sample: 666 samples of water column
  const Ping p = extract(s);
  ASSERT_EQ(p.status, QZ_SUCCESS);
  EXPECT_EQ(p.kind, QZ_DATA_DATA);
  EXPECT_EQ(p.nbath, 1);
  EXPECT_EQ(p.namp, 0);
  EXPECT_EQ(p.nss, 2000);
  // Day 100 of a leap year is 9 April, since January to March take 91 days. The last element is in
  // microseconds.
  const int t[7] = {2024, 4, 9, 12, 30, 15, 250000};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(p.time_i[k], t[k]);
  double expected_time = 0.0;
  qz_get_time(0, t, &expected_time);
  EXPECT_DOUBLE_EQ(p.time_d, expected_time);
  EXPECT_DOUBLE_EQ(p.lon, 11.5);
  EXPECT_DOUBLE_EQ(p.lat, -37.0);
  EXPECT_DOUBLE_EQ(p.heading, 270.0);
  EXPECT_DOUBLE_EQ(p.bath[0], 12.5);
  EXPECT_EQ(p.flag[0], static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG));
  // The descriptor started zeroed, so these widths show that extract fills them in for its caller.
  EXPECT_DOUBLE_EQ(s.desc()->beamwidth_ltrack, 1.5);
  EXPECT_DOUBLE_EQ(s.desc()->beamwidth_xtrack, 0.1);

  const double o = 0.015;
  for (int i = 0; i < 2000; ++i) {
    SCOPED_TRACE(i);
    // Signed pixel number counted from the centre: negative to port, positive to starboard.
    const int k = i - 1000;
    double value = kNull;
    // The centre pixel takes the first sample below the water column from both sides: 766 to port
    // and 4666 to starboard, mean 2716.
    if (k == 0) value = ((100 + 666) + (8000 + 2 * 666) / 2.0) / 2.0;
    // Sample 999 is the last one, so pixels reach out to 999 - 666 = 333 on either side; those
    // beyond keep the null value.
    if (k < 0 && -k <= 333) value = 100 + 666 - k;
    if (k > 0 && k <= 333) value = (8000 + 2 * (666 + k)) / 2.0;
    EXPECT_NEAR(p.ss[i], value, 1e-9);
    // The slant range starts at the altitude and grows by one sample per pixel; the distance
    // across track is the other leg of the triangle. For k = 100 the range is 11.5 m and the
    // distance sqrt(132.25 - 100) = 5.68 m. Null pixels have a distance too.
    const double x = std::abs(k) * o + 10.0;
    EXPECT_NEAR(p.ssx[i], (k < 0 ? -1 : 1) * std::sqrt(x * x - 100.0), 1e-9);
    EXPECT_EQ(p.ssl[i], 0.0);
  }
}

// More samples than pixels: each pixel two samples wide, the centre pixel
// shared by both sides.
TEST(JstarAccess, WidePixelsAverageTheirSamples) {
  Store s;
  // Altitude 0 means no water column, so sample 0 falls in the centre pixel, and 2000 samples over
  // 1000 pixels a side make two per pixel.
  make_ping(s, 2000, 0, 20000);
  const Ping p = extract(s);
  ASSERT_EQ(p.nss, 2000);
  const auto port = [](int j) { return 100.0 + j; };
  const auto stbd = [](int j) { return (8000.0 + 2 * j) / 2.0; };
  // Samples 0 and 1 of both sides: (100 + 101 + 4000 + 4001) / 4 = 2050.5.
  EXPECT_DOUBLE_EQ(p.ss[1000], (port(0) + port(1) + stbd(0) + stbd(1)) / 4.0);
  EXPECT_DOUBLE_EQ(p.ss[999], (port(2) + port(3)) / 2.0);
  EXPECT_DOUBLE_EQ(p.ss[1], (port(1998) + port(1999)) / 2.0);
  // Port pixel 1000 would need samples 2000 and 2001, which do not exist. Starboard ends at pixel
  // 999, so its outermost pixel is filled.
  EXPECT_EQ(p.ss[0], kNull);
  EXPECT_DOUBLE_EQ(p.ss[1999], (stbd(1998) + stbd(1999)) / 2.0);
  // A pixel is two samples wide, 0.03 m, and at altitude 0 the slant range is the distance across
  // track.
  EXPECT_NEAR(p.ssx[999], -2 * 0.015, 1e-12);
}

TEST(JstarAccess, InsertedPixelsExtractAgainWithinOneStep) {
  Store from;
  make_ping(from, 1000, 0, 20000);
  const Ping first = extract(from);
  EXPECT_EQ(first.ss[0], kNull);  // no port sample reaches the outermost pixel
  // Into a store of the same geometry whose traces give other pixels.
  Store s;
  // Ten samples a side give pixels unlike the ones inserted, so insert has to rebuild the traces
  // and grow both buffers; the comparison below cannot pass on what was there before.
  make_ping(s, 10, 0, 20000);
  int error = 0;
  ASSERT_EQ(insert(s, first, &error), QZ_SUCCESS) << error;
  EXPECT_EQ(s->sidescan_port.dataFormat, 0);
  // Insert makes room for four bytes a sample although dataFormat 0 uses two of them.
  EXPECT_GE(s->sidescan_port.trace_size, 4u * s->sidescan_port.samples);
  const Ping second = extract(s);
  // Traces hold whole counts, so a pixel may come back up to one count off. The weighting is read
  // after the insert because it is the one the new counts were stored with.
  const double step = 1.0 / qz::jstar::sample_scale(s->sidescan_port.weightingFactor);
  ASSERT_EQ(second.nss, 2000);
  for (int i = 0; i < 2000; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(second.ss[i], first.ss[i], step);
  }
  // Heading and depth pass through their decoded forms, 270 degrees and a flagged 12.5 m, and must
  // return to the same signed counts.
  EXPECT_EQ(s->sidescan_port.heading, -9000);
  EXPECT_EQ(s->sidescan_port.sonarDepth, -12500);
  // make_ping sets the subsystem in the channel headers alone; after the insert the record itself
  // must carry it too.
  EXPECT_EQ(s->subsystem, 20);
}

// A ping written back with the pixels its traces extract to keeps the traces
// as recorded (water column, sample interval and scale included); any other
// pixels or distances rebuild them.
TEST(JstarAccess, PixelsGivenBackUnchangedKeepTheTraces) {
  // Each case changes an extracted ping in one way and says whether the recorded traces must
  // survive. The negative altitude matters because rebuilding is refused there: an unchanged ping
  // can be inserted only because its traces are kept.
  const struct {
    const char *what;
    int32_t altitude_mm;
    std::function<void(Ping &)> change;
    bool kept;
  } cases[] = {
      {"unchanged", 10000, [](Ping &) {}, true},
      {"unchanged below a negative altitude", -3000, [](Ping &) {}, true},
      {"one pixel", 10000, [](Ping &p) { p.ss[1005] += 1.0; }, false},
      {"one distance", 10000, [](Ping &p) { p.ssx[990] *= 1.5; }, false},
      {"one pixel fewer", 10000, [](Ping &p) { p.nss -= 1; }, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Store s;
    make_ping(s, 1000, c.altitude_mm, 20000);  // at 10 m, 666 samples of water column a side
    // Copies, because insert writes into the channel's own buffers and may replace them.
    const std::vector<uint16_t> port(s->sidescan_port.trace_data, s->sidescan_port.trace_data + 1000);
    const std::vector<uint16_t> stbd(s->sidescan_starboard.trace_data, s->sidescan_starboard.trace_data + 1000);
    const Ping first = extract(s);
    Ping given = first;
    c.change(given);
    int error = 0;
    ASSERT_EQ(insert(s, given, &error), QZ_SUCCESS) << error;
    const auto &p = s->sidescan_port;
    const auto &b = s->sidescan_starboard;
    // The sample counts are compared first, so std::equal runs only when both traces still hold
    // the 1000 samples it reads.
    const bool kept = p.samples == 1000 && b.samples == 1000 && p.sampleInterval == 20000 &&
                      b.sampleInterval == 20000 && p.weightingFactor == 0 && b.weightingFactor == 1 &&
                      std::equal(port.begin(), port.end(), p.trace_data) &&
                      std::equal(stbd.begin(), stbd.end(), b.trace_data);
    EXPECT_EQ(kept, c.kept);
    if (!c.kept) continue;
    // Kept traces under the same geometry must give identical pixels, hence the exact comparison
    // below where the rebuilt case in the previous test allows one step.
    const Ping second = extract(s);
    ASSERT_EQ(second.nss, first.nss);
    for (int i = 0; i < first.nss; ++i) {
      ASSERT_EQ(second.ss[i], first.ss[i]) << i;
      ASSERT_EQ(second.ssx[i], first.ssx[i]) << i;
    }
  }
}

TEST(JstarAccess, NegativeAltitudeGivesNullPixelsNearNadirNotNaN) {
  Store s;
  // With -3 m the range of pixel k is k x 0.015 - 3, and its square less 9 is negative for ranges
  // between 0 and 6 m, that is for k from 1 to 399. A plain square root would give NaN there.
  make_ping(s, 1000, -3000, 20000);
  const Ping p = extract(s);
  int nulls_near_nadir = 0;
  for (int i = 0; i < p.nss; ++i) {
    ASSERT_FALSE(std::isnan(p.ss[i])) << i;
    ASSERT_FALSE(std::isnan(p.ssx[i])) << i;
    const int k = std::abs(i - 1000);
    if (k > 0 && k < 395) {  // where (k o - 3)^2 < 9, away from the edge at k o = 6
      EXPECT_EQ(p.ss[i], kNull) << i;
      EXPECT_EQ(p.ssx[i], 0.0) << i;
      // Counted so that the test fails if extract returns no pixels and the loop checks nothing.
      ++nulls_near_nadir;
    }
  }
  EXPECT_GT(nulls_near_nadir, 0);
  // Pixel 500 lies at 7.5 m: 4.5 squared less 9 is 11.25, so the distance exists and the pixel has
  // a value.
  EXPECT_NE(p.ss[1000 - 500], kNull);
  // Insert refuses to rebuild the traces below a negative altitude.
  Ping changed = p;
  // One altered pixel is enough to stop insert from keeping the traces, which leads it to the
  // rebuild it must refuse.
  changed.ss[500] += 1.0;
  int error = 0;
  EXPECT_EQ(insert(s, changed, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
}

TEST(JstarAccess, InsertStoresPositionHeadingAndFlaggedDepth) {
  Store s;
  make_ping(s, 10, 0, 20000);
  Ping p = extract(s);
  // Beyond 180 degrees, so it is stored as 190 - 360 = -170; the heading of 270 becomes -90 in the
  // same way.
  p.lon = 190.0;
  p.heading = 270.0;
  // The flag bits decide the sign of the stored depth: 12.5 m goes in as -12500.
  p.flag[0] = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
  p.bath[0] = 12.5;
  int error = 0;
  insert(s, p, &error);
  EXPECT_EQ(s->sidescan_port.coordX, -170 * 600000);
  EXPECT_EQ(s->sidescan_starboard.coordX, -170 * 600000);
  EXPECT_EQ(s->sidescan_port.heading, -9000);
  EXPECT_EQ(s->sidescan_port.sonarDepth, -12500);
  // A null flag wins over the value: bath still holds 12.5, yet the stored depth becomes 0.
  p.flag[0] = QZ_FLAG_NULL;
  insert(s, p, &error);
  EXPECT_EQ(s->sidescan_port.sonarDepth, 0);
}

// A buffer that cannot grow leaves the channel empty, never with a stale size.
TEST(JstarAccess, InsertsThatCannotGrowLeaveChannelsEmpty) {
  // The store lives in the inner block, so its destructor has run by the time the count is
  // compared at the end.
  const int before = live_blocks();
  {
    Store s;
    make_ping(s, 10, 0, 20000);
    std::vector<double> port(3000, 7.0), stbd(3000, 9.0);
    int error = 0;
    // One failure is armed and the port side uses it up. Port must grow from the 20 bytes of a
    // ten-sample trace to hold 3000 samples.
    qz::jstar::fail_next_allocations_for_test(1);
    EXPECT_EQ(qzsys_jstar_insert_rawss(0, s.desc(), s.get(), QZ_DATA_DATA, 1, 2e-5, 0.1, 1.0, 3000, port.data(), 3000,
                                       stbd.data(), &error),
              QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
    EXPECT_EQ(s->sidescan_port.samples, 0);
    EXPECT_EQ(s->sidescan_port.trace_size, 0u);
    EXPECT_EQ(s->sidescan_port.trace_data, nullptr);
    EXPECT_EQ(s->sidescan_starboard.samples, 3000);  // the other side is still stored
    // 9.0 is stored as 18 because the raw insert keeps the channel's weighting of 1, which is
    // halved on reading.
    EXPECT_EQ(s->sidescan_starboard.trace_data[2999], 18);

    s->kind = QZ_DATA_SUBBOTTOM_SUBBOTTOM;
    qz_segytraceheader h{};
    h.nsamps = 500;
    std::vector<float> v(500, 3.0f);
    // The subbottom trace is the one to grow here, and it must end up empty in the same way as the
    // port trace above.
    qz::jstar::fail_next_allocations_for_test(1);
    EXPECT_EQ(qzsys_jstar_insert_segy(0, s.desc(), s.get(), QZ_DATA_SUBBOTTOM_SUBBOTTOM, &h, v.data(), &error),
              QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
    EXPECT_EQ(s->subbottom.samples, 0);
    EXPECT_EQ(s->subbottom.trace_size, 0u);

    // Refills the emptied port trace at 1000 samples, while the starboard buffer keeps the room it
    // got for 3000. The rebuild below therefore has to grow port alone.
    make_ping(s, 1000, 0, 20000);
    Ping p = extract(s);
    p.ss[1500] += 1.0;  // pixels of its own: the traces are rebuilt
    qz::jstar::fail_next_allocations_for_test(2);
    EXPECT_EQ(insert(s, p, &error), QZ_FAILURE);
    // Two failures were armed and the starboard side needed no allocation, so what is left is
    // cleared before it can hit a later one.
    qz::jstar::fail_next_allocations_for_test(0);
    EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
    // The port buffer had to grow and could not; the starboard one was large enough.
    EXPECT_EQ(s->sidescan_port.samples, 0);
    EXPECT_EQ(s->sidescan_port.trace_size, 0u);
    EXPECT_EQ(s->sidescan_port.trace_data, nullptr);
    // The rule behind this test: trace_size counts bytes and must cover two for every sample the
    // channel claims.
    EXPECT_GE(s->sidescan_starboard.trace_size, 2u * s->sidescan_starboard.samples);
  }
  EXPECT_EQ(live_blocks(), before);
}

TEST(JstarAccess, RawSidescanComesBackSampleForSample) {
  Store s;
  make_ping(s, 1500, 0, 25000);
  // Above 32767, so reading it as a signed value would give -25536.
  s->sidescan_port.trace_data[3] = 40000;  // read as unsigned
  s->sidescan_port.startFreq = 9000;
  int kind = 0, np = 0, ns = 0, type = 0, error = 0;
  double interval = 0, bx = 0, bl = 0;
  // Asks for the sample counts first, because the extract below fills buffers the caller has
  // sized. The interval comes in nanoseconds here and in seconds from the extract.
  ASSERT_EQ(qzsys_jstar_extract_rawssdimensions(0, s.desc(), s.get(), &kind, &interval, &np, &ns, &error), QZ_SUCCESS);
  EXPECT_EQ(interval, 25000.0);
  std::vector<double> port(np), stbd(ns);
  ASSERT_EQ(qzsys_jstar_extract_rawss(0, s.desc(), s.get(), &kind, &type, &interval, &bx, &bl, &np, port.data(), &ns,
                                      stbd.data(), &error),
            QZ_SUCCESS);
  EXPECT_EQ(type, 1);
  EXPECT_DOUBLE_EQ(interval, 2.5e-5);
  EXPECT_DOUBLE_EQ(bl, 0.65);
  EXPECT_EQ(port[3], 40000.0);
  EXPECT_EQ(stbd[10], (8000 + 20) / 2.0);
  // Both traces are saved and port is then zeroed, so its comparison after the insert can pass
  // only on samples really written back.
  const std::vector<uint16_t> before_port(s->sidescan_port.trace_data, s->sidescan_port.trace_data + 1500);
  const std::vector<uint16_t> before_stbd(s->sidescan_starboard.trace_data, s->sidescan_starboard.trace_data + 1500);
  std::memset(s->sidescan_port.trace_data, 0, 3000);
  s->sidescan_port.dataFormat = 1;  // pairs announced: one value per sample is what insert stores
  ASSERT_EQ(qzsys_jstar_insert_rawss(0, s.desc(), s.get(), kind, type, interval, bx, bl, np, port.data(), ns,
                                     stbd.data(), &error),
            QZ_SUCCESS);
  EXPECT_EQ(s->sidescan_port.sampleInterval, 25000u);
  EXPECT_EQ(s->sidescan_port.dataFormat, 0);
  EXPECT_EQ(std::vector<uint16_t>(s->sidescan_port.trace_data, s->sidescan_port.trace_data + 1500), before_port);
  EXPECT_EQ(std::vector<uint16_t>(s->sidescan_starboard.trace_data, s->sidescan_starboard.trace_data + 1500),
            before_stbd);
  // The beam width follows the start frequency in steps: 8999 falls below the step at 9000, which
  // itself gave 0.65 above, and 15000 gives the narrowest of the three.
  for (const auto &[freq, width] : {std::pair{8999, 1.3}, {15000, 0.26}}) {
    s->sidescan_port.startFreq = static_cast<uint16_t>(freq);
    qzsys_jstar_extract_rawss(0, s.desc(), s.get(), &kind, &type, &interval, &bx, &bl, &np, port.data(), &ns,
                              stbd.data(), &error);
    EXPECT_DOUBLE_EQ(bl, width);
  }
}

TEST(JstarAccess, SegyHeaderOfASubbottomTrace) {
  Store s;
  s->kind = QZ_DATA_SUBBOTTOM_SUBBOTTOM;
  qzsys_jstar_channel &c = s->subbottom;
  c.pingNum = 77;
  // With no sonar depth the draft comes from the window start: 400 samples x 50,000 ns x 750 m/s =
  // 15 m.
  c.sonarDepth = 0;
  c.startDepth = 400;
  c.sampleInterval = 50000;
  c.sonarAltitude = 12000;
  c.coordX = -600;  // -0.001 degree
  c.coordY = 600000 * 45;
  // The header is built without any trace data, so no buffer is allocated.
  c.samples = 0;
  c.dataFormat = 0;
  c.year = 2024;
  c.day = 100;
  c.hour = 1;
  c.minute = 2;
  c.second = 3;
  c.millisecondsToday = 3723456;
  c.heading = 4500;
  c.roll = 1820;
  qz_segytraceheader h{};
  int kind = 0, error = 0;
  ASSERT_EQ(qzsys_jstar_extract_segytraceheader(0, s.desc(), s.get(), &kind, &h, &error), QZ_SUCCESS);
  EXPECT_EQ(h.seq_num, 77);
  EXPECT_EQ(h.shot_num, 77);
  EXPECT_EQ(h.shot_tr, 1);
  // 15 m in hundredths, which the elevation scalar of -100 below tells readers to divide by 100.
  EXPECT_EQ(h.src_depth, 1500);
  EXPECT_EQ(h.grp_elev, -1500);
  // Water depth is altitude plus draft, 12 + 15 = 27 m; the two-way time in the next check is 27 /
  // 750 = 0.036 s.
  EXPECT_EQ(h.src_wbd, 2700);
  EXPECT_FLOAT_EQ(h.wbt_secs, 0.036f);
  // Hundredths of an arc second: -0.001 degree x 3600 x 100 = -360.
  EXPECT_EQ(h.src_long, -360);
  EXPECT_EQ(h.src_lat, 45 * 3600 * 100);
  EXPECT_EQ(h.elev_scalar, -100);
  EXPECT_EQ(h.si_micros, 50);
  EXPECT_EQ(h.day_of_yr, 100);
  EXPECT_EQ(h.hour, 1);
  // The remainder of millisecondsToday, 3,723,456, over whole seconds; 3723 s is 1:02:03.
  EXPECT_EQ(h.mils, 456);
  EXPECT_FLOAT_EQ(h.heading, 45.0f);
  // 32768 counts make 180 degrees, so 1820 counts are just under 10 degrees.
  EXPECT_NEAR(h.roll, 9.997, 1e-3);
}

TEST(JstarAccess, SegyTraceGoesInScaledAndComesBackWithinAStep) {
  Store s;
  std::vector<float> v(400);
  for (int i = 0; i < 400; ++i) v[i] = static_cast<float>(i * 2500.0 + 0.5 * (i % 7));  // up to 997,500
  // The largest value, which decides the scale of the whole trace.
  v[399] = 1.0e6f;
  qz_segytraceheader h{};
  h.seq_reel = 17;
  h.use = 1;  // pairs announced, one value per sample given
  h.nsamps = 400;
  h.si_micros = 40;
  h.src_depth = 15;
  h.src_wbd = 40;
  h.year = 2024;
  h.day_of_yr = 60;
  h.hour = 5;
  h.min = 6;
  h.sec = 7;
  h.mils = 500;
  int error = 0;
  ASSERT_EQ(qzsys_jstar_insert_segy(0, s.desc(), s.get(), QZ_DATA_SUBBOTTOM_SUBBOTTOM, &h, v.data(), &error),
            QZ_SUCCESS);
  const qzsys_jstar_channel &c = s->subbottom;
  EXPECT_EQ(c.pingNum, 17);
  EXPECT_EQ(c.weightingFactor, -4);  // 1e6 / 16 = 62500 fits, 1e6 / 8 does not
  EXPECT_EQ(c.dataFormat, 0);        // the writer must not write pairs it does not hold
  // The elevation scalar was left 0 and the depth is then taken as whole metres. The altitude is
  // water depth less source depth, 40 - 15 = 25 m.
  EXPECT_EQ(c.sonarDepth, 15000);
  EXPECT_EQ(c.sonarAltitude, 25000);
  EXPECT_EQ(c.sampleInterval, 40000u);
  EXPECT_EQ(c.millisecondsToday, (5u * 3600 + 6 * 60 + 7) * 1000 + 500);

  // Goes in as the wanted format and comes back as the one delivered, so it has to be set again
  // before each call below.
  int sampleformat = 1, kind = 0;
  std::vector<float> out(400);
  qz_segytraceheader back{};
  ASSERT_EQ(qzsys_jstar_extract_segy(0, s.desc(), s.get(), &sampleformat, &kind, &back, out.data(), &error),
            QZ_SUCCESS);
  EXPECT_EQ(sampleformat, 3);
  // At weighting -4 one stored count is worth 16, the most a value can lose.
  for (int i = 0; i < 400; ++i) EXPECT_NEAR(out[i], v[i], 16.0) << i;

  // A trace of pairs: magnitudes, or both values of each pair.
  int16_t pairs[4] = {3, -4, -6, 8};
  s->subbottom.dataFormat = 1;
  s->subbottom.samples = 2;
  // Drops the scale of 16 left by the insert, so the pairs read as they stand.
  s->subbottom.weightingFactor = 0;
  std::memcpy(s->subbottom.trace_data, pairs, sizeof(pairs));
  sampleformat = 1;
  qzsys_jstar_extract_segy(0, s.desc(), s.get(), &sampleformat, &kind, &back, out.data(), &error);
  EXPECT_EQ(sampleformat, 3);
  EXPECT_FLOAT_EQ(out[0], 5.0f);
  EXPECT_FLOAT_EQ(out[1], 10.0f);
  sampleformat = 4;
  qzsys_jstar_extract_segy(0, s.desc(), s.get(), &sampleformat, &kind, &back, out.data(), &error);
  EXPECT_EQ(sampleformat, 4);
  // With format 4 the values come out in stored order and keep their signs: index 1 is the second
  // value of the first pair, index 2 the first of the second.
  EXPECT_FLOAT_EQ(out[1], -4.0f);
  EXPECT_FLOAT_EQ(out[2], -6.0f);
}

TEST(JstarAccess, CtdSampleFromAPressureRecord) {
  Store s;
  s->kind = QZ_DATA_CTD;
  s->pressure_record.seconds = 1700000000;
  s->pressure_record.milliseconds = 250;
  s->pressure_record.pressure = 1000000;
  s->pressure_record.conductivity = 3;
  s->pressure_record.salinity = 35000;
  s->pressure_record.soundspeed = 2;
  int kind = 0, n = 0, error = 0;
  // The temperature starts at -1 to show that the 0 expected below is written by the call.
  double t = 0, cond = 0, temp = -1, depth = 0, sal = 0, ss = 0;
  ASSERT_EQ(qzsys_jstar_ctd(0, s.desc(), s.get(), &kind, &n, &t, &cond, &temp, &depth, &sal, &ss, &error), QZ_SUCCESS);
  EXPECT_EQ(n, 1);
  EXPECT_DOUBLE_EQ(t, 1700000000.25);
  // A count is a thousandth of a psi, so 1,000,000 counts are 1000 psi or 689.47 decibars.
  const double p = 1000000 * 0.00068947;  // decibars
  // The UNESCO polynomial from pressure to depth, with a gravity term that takes no latitude.
  const double unesco = ((((-1.82e-15 * p + 2.279e-10) * p - 2.2512e-5) * p + 9.72659) * p) / (9.780318 + 1.092e-6 * p);
  EXPECT_NEAR(depth, unesco, 1e-9);
  // Conductivity is multiplied by a million and sound speed by a thousand, while salinity is
  // divided by a thousand.
  EXPECT_DOUBLE_EQ(cond, 3000000.0);
  EXPECT_DOUBLE_EQ(temp, 0.0);
  EXPECT_DOUBLE_EQ(sal, 35.0);
  EXPECT_DOUBLE_EQ(ss, 2000.0);
  // Other kinds leave the outputs alone.
  s->kind = QZ_DATA_COMMENT;
  // A value the call would not produce, so finding it unchanged shows that the output was left
  // alone.
  n = 9;
  EXPECT_EQ(qzsys_jstar_ctd(0, s.desc(), s.get(), &kind, &n, &t, &cond, &temp, &depth, &sal, &ss, &error), QZ_SUCCESS);
  EXPECT_EQ(n, 9);
}

TEST(JstarAccess, PreprocessingInterpolatesIntoTheRecordChannels) {
  Store s;
  s->kind = QZ_DATA_SUBBOTTOM_SUBBOTTOM;
  qzsys_jstar_channel &c = s->subbottom;
  c.year = 1970;  // ping time 150 s since 1970
  c.day = 1;
  c.minute = 2;
  c.second = 30;
  c.millisecondsToday = 150000;
  c.sampleInterval = 50000;
  // A marker: if the navigation went to a sidescan channel, the 5 would be overwritten.
  s->sidescan_port.coordX = 5;
  // The ping at 150 s lies midway between the fixes, so it gets 11 degrees east and 2 south.
  double nav_t[2] = {100, 200}, lon[2] = {10.0, 12.0}, lat[2] = {-1.0, -3.0};
  // The short way from 340 to 0 crosses north and its middle is 350; averaging the bare numbers
  // would give 170.
  double head_t[2] = {100, 200}, heading[2] = {340.0, 0.0};
  double dep_t[2] = {140, 160}, depth[2] = {11.0, 13.0};
  double att_t[2] = {0, 300}, roll[2] = {10.0, 10.0}, pitch[2] = {-2.0, -2.0}, heave[2] = {0, 0};
  qz_preprocess_pars pars{};
  pars.n_nav = 2;
  pars.nav_time_d = nav_t;
  pars.nav_lon = lon;
  pars.nav_lat = lat;
  pars.n_heading = 2;
  pars.heading_time_d = head_t;
  pars.heading_heading = heading;
  pars.n_sensordepth = 2;
  pars.sensordepth_time_d = dep_t;
  pars.sensordepth_sensordepth = depth;
  pars.n_attitude = 2;
  pars.attitude_time_d = att_t;
  pars.attitude_roll = roll;
  pars.attitude_pitch = pitch;
  pars.attitude_heave = heave;
  int error = -1;
  ASSERT_EQ(qzsys_jstar_preprocess(0, s.desc(), s.get(), nullptr, &pars, &error), QZ_SUCCESS);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(c.coordX, 6600000);
  EXPECT_EQ(c.coordY, -1200000);
  EXPECT_EQ(c.coordUnits, 2);
  EXPECT_EQ(c.heading, -1000);  // 350 degrees
  EXPECT_EQ(c.sonarDepth, 12000);
  // The window start follows the new depth: a sample of 50,000 ns is 0.0375 m, and 12 / 0.0375 =
  // 320.
  EXPECT_EQ(c.startDepth, 320);
  EXPECT_EQ(c.roll, 1820);
  EXPECT_EQ(s->sidescan_port.coordX, 5);  // the sidescan channels are not the record's

  // One fix changes nothing; a new time stamp is written and read back.
  pars.n_nav = 1;
  // Interpolation needs two points, and the other series are switched off so that only the time
  // stamp can change the channel.
  pars.n_heading = pars.n_sensordepth = pars.n_attitude = 0;
  c.coordX = 1;
  pars.timestamp_changed = 1;
  const int t[7] = {2021, 3, 4, 5, 6, 7, 500000};
  qz_get_time(0, t, &pars.time_d);
  ASSERT_EQ(qzsys_jstar_preprocess(0, s.desc(), s.get(), nullptr, &pars, &error), QZ_SUCCESS);
  EXPECT_EQ(c.coordX, 1);
  EXPECT_EQ(c.year, 2021);
  // 4 March in a common year: 31 + 28 + 4.
  EXPECT_EQ(c.day, 63);
  EXPECT_EQ(c.hour, 5);
  EXPECT_EQ(c.minute, 6);
  EXPECT_EQ(c.second, 7);
  EXPECT_EQ(c.millisecondsToday, 5u * 3600000 + 6 * 60000 + 7500);

  // Records that are not sonar data pass unchanged.
  s->kind = QZ_DATA_COMMENT;
  pars.timestamp_changed = 0;
  pars.n_nav = 2;
  ASSERT_EQ(qzsys_jstar_preprocess(0, s.desc(), s.get(), nullptr, &pars, &error), QZ_SUCCESS);
  EXPECT_EQ(c.coordX, 1);
}

// Which slots serve which record kinds, and the error of the others.
TEST(JstarAccess, RecordKindErrorsOverTheSlots) {
  Store s;
  make_ping(s, 10, 1000, 20000);
  s->subbottom = s->sidescan_port;
  // The struct copy shares the port buffer. Both channels would free it when the store goes, so
  // the copy gives up the pointer along with its size and sample count.
  s->subbottom.trace_data = nullptr;
  s->subbottom.trace_size = 0;
  s->subbottom.samples = 0;
  std::vector<double> a(4000), b(4000);
  std::vector<float> f(4000);
  std::vector<int> detects(10);
  struct Slot {
    const char *name;
    std::function<int(int *)> call;
  };
  int kind = 0, n = 0, i7[7];
  double x = 0, y = 0, z = 0, u = 0, v = 0, w = 0, r = 0, p = 0, hv = 0;
  qz_segytraceheader h{};
  // The lambdas hold references to the locals above, so they see the kind set later for each row.
  // They share their output variables, whose values are not checked here.
  const std::vector<Slot> slots = {
      {"extract_nav",
       [&](int *e) {
         return qzsys_jstar_extract_nav(0, s.desc(), s.get(), &kind, i7, &x, &y, &z, &u, &v, &w, &r, &p, &hv, e);
       }},
      {"extract_altitude",
       [&](int *e) { return qzsys_jstar_extract_altitude(0, s.desc(), s.get(), &kind, &x, &y, e); }},
      {"insert_altitude", [&](int *e) { return qzsys_jstar_insert_altitude(0, s.desc(), s.get(), 1.0, 20.0, e); }},
      {"ttimes",
       [&](int *e) {
         return qzsys_jstar_ttimes(0, s.desc(), s.get(), &kind, &n, a.data(), a.data(), a.data(), a.data(), a.data(),
                                   a.data(), &x, &y, e);
       }},
      {"detects", [&](int *e) { return qzsys_jstar_detects(0, s.desc(), s.get(), &kind, &n, detects.data(), e); }},
      {"extract_rawssdimensions",
       [&](int *e) { return qzsys_jstar_extract_rawssdimensions(0, s.desc(), s.get(), &kind, &x, &n, &n, e); }},
      {"extract_rawss",
       [&](int *e) {
         return qzsys_jstar_extract_rawss(0, s.desc(), s.get(), &kind, &n, &x, &y, &z, &n, a.data(), &n, b.data(), e);
       }},
      {"extract_segytraceheader",
       [&](int *e) { return qzsys_jstar_extract_segytraceheader(0, s.desc(), s.get(), &kind, &h, e); }},
      {"extract_segy",
       [&](int *e) {
         int format = 1;
         return qzsys_jstar_extract_segy(0, s.desc(), s.get(), &format, &kind, &h, f.data(), e);
       }},
  };
  constexpr int ok = 0, keep = 99;  // keep: success with the error left as it was
  struct Row {
    int kind;
    std::vector<int> errors;  // per slot: 0 or keep for success, else the failure's error
  };
  // Columns follow the order of slots. The two sidescan kinds differ only in detects, the raw
  // sidescan slots give 11 for kinds they do not serve, and elsewhere a comment gives -5 where CTD
  // gives -8.
  const std::vector<Row> rows = {
      {QZ_DATA_DATA, {keep, ok, ok, keep, ok, keep, keep, -8, -8}},
      {QZ_DATA_SIDESCAN2, {keep, ok, ok, keep, -8, keep, keep, -8, -8}},
      {QZ_DATA_SUBBOTTOM_SUBBOTTOM, {keep, ok, ok, -8, -8, 11, 11, keep, keep}},
      {QZ_DATA_COMMENT, {-5, -5, -5, -5, -5, 11, 11, -5, -5}},
      {QZ_DATA_CTD, {-8, -8, -8, -8, -8, 11, 11, -8, -8}},
  };
  for (const Row &row : rows) {
    for (std::size_t k = 0; k < slots.size(); ++k) {
      SCOPED_TRACE(std::string(slots[k].name) + " on kind " + std::to_string(row.kind));
      s->kind = row.kind;
      // Starts at the marker value, which tells a slot that clears the error on success from one
      // that does not touch it.
      int error = keep;
      const int status = slots[k].call(&error);
      const int want = row.errors[k];
      EXPECT_EQ(status, want == ok || want == keep ? QZ_SUCCESS : QZ_FAILURE);
      EXPECT_EQ(error, want);
      EXPECT_EQ(s->kind, row.kind);
    }
  }
}

TEST(JstarAccess, NavigationOutAndBackIn) {
  Store s;
  make_ping(s, 10, 1000, 20000);
  s->kind = QZ_DATA_SIDESCAN2;
  // A missing depth makes the draft come from the window start: 400 samples of 0.015 m are 6 m.
  s->sidescan_port.sonarDepth = 0;
  s->sidescan_port.startDepth = 400;
  s->sidescan_port.roll = 1820;
  int kind = 0, time_i[7], error = 0;
  double t, lon, lat, speed, heading, draft, roll, pitch, heave;
  ASSERT_EQ(qzsys_jstar_extract_nav(0, s.desc(), s.get(), &kind, time_i, &t, &lon, &lat, &speed, &heading, &draft,
                                    &roll, &pitch, &heave, &error),
            QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(draft, 20000 * 400 * 7.5e-7);
  EXPECT_NEAR(roll, 9.997, 1e-3);
  // Changed between reading and writing, so the window start has to be worked out from the
  // interval now in the channel: 12 / 0.0375 = 320 samples.
  s->sidescan_port.sampleInterval = 50000;
  s->sidescan_starboard.sampleInterval = 50000;
  ASSERT_EQ(qzsys_jstar_insert_nav(0, s.desc(), s.get(), time_i, t, 200.0, lat, speed, 350.0, 12.0, 10.0, -5.0, heave,
                                   &error),
            QZ_SUCCESS);
  // Inserting navigation turns the second sidescan kind into the ordinary data kind, unlike the
  // altitude insert in the slot test.
  EXPECT_EQ(s->kind, QZ_DATA_DATA);
  for (const qzsys_jstar_channel *c : {&s->sidescan_port, &s->sidescan_starboard}) {
    EXPECT_EQ(c->coordX, -160 * 600000);
    EXPECT_EQ(c->heading, -1000);
    EXPECT_EQ(c->sonarDepth, 12000);
    EXPECT_EQ(c->startDepth, 320);
    EXPECT_EQ(c->roll, 1820);
    EXPECT_EQ(c->pitch, -910);
  }
}

// A program that reads a ping's navigation and depths and gives them back
// unchanged keeps every count: 1/600000 degree, hundredths of a degree and
// millimetres read as decimals (1.003 m) are not cut to the count below;
// the window start stays, and a null or flagged depth, whose draft comes
// from the window start, stays null or flagged.
TEST(JstarAccess, NavigationAndDepthsGivenBackKeepTheirCounts) {
  // Counts picked because their decimal form falls just short in binary: 0.29 x 100 gives
  // 28.999..., which a plain cast would cut to 28. The last two rows hold a flagged and a null
  // depth with a window start of 615.
  const struct {
    int32_t x, y;
    int16_t heading;
    int32_t depth, altitude, start;
  } cases[] = {
      {6600004, 28870391, 29, 1003, 1005, 400},
      {-6600023, -28870396, 113, 20011, 15, 0},
      {6600004, 28870391, 29, -12500, 1005, 615},  // 615 x 0.015 m comes back as 614.99...
      {6600004, 28870391, 29, 0, 1005, 615},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    Store s;
    make_ping(s, 10, c.altitude, 20000);
    for (qzsys_jstar_channel *ch : {&s->sidescan_port, &s->sidescan_starboard}) {
      ch->coordX = c.x;
      ch->coordY = c.y;
      ch->heading = c.heading;
      ch->sonarDepth = c.depth;
      ch->startDepth = c.start;
    }
    int kind = 0, time_i[7], error = 0;
    double t, lon, lat, speed, heading, draft, roll, pitch, heave, tdepth, altitude;
    ASSERT_EQ(qzsys_jstar_extract_nav(0, s.desc(), s.get(), &kind, time_i, &t, &lon, &lat, &speed, &heading, &draft,
                                      &roll, &pitch, &heave, &error),
              QZ_SUCCESS);
    // Three round trips follow each other on one store: navigation, then altitude, then the whole
    // ping. The checks come after the last, so a count lost in any of them shows.
    ASSERT_EQ(qzsys_jstar_insert_nav(0, s.desc(), s.get(), time_i, t, lon, lat, speed, heading, draft, roll, pitch,
                                     heave, &error),
              QZ_SUCCESS);
    ASSERT_EQ(qzsys_jstar_extract_altitude(0, s.desc(), s.get(), &kind, &tdepth, &altitude, &error), QZ_SUCCESS);
    ASSERT_EQ(qzsys_jstar_insert_altitude(0, s.desc(), s.get(), tdepth, altitude, &error), QZ_SUCCESS);
    Ping p = extract(s);
    ASSERT_EQ(insert(s, p, &error), QZ_SUCCESS);
    for (const qzsys_jstar_channel *ch : {&s->sidescan_port, &s->sidescan_starboard}) {
      EXPECT_EQ(ch->coordX, c.x);
      EXPECT_EQ(ch->coordY, c.y);
      EXPECT_EQ(ch->heading, c.heading);
      EXPECT_EQ(ch->sonarAltitude, c.altitude);
      EXPECT_EQ(ch->startDepth, c.start);
      EXPECT_EQ(ch->sonarDepth, c.depth);
    }
  }
}

}  // namespace

namespace {

// A ping made by insert in a fresh store is written as messages a reader
// finds, and reads back as the same ping.
TEST(JstarAccess, InsertedPingIsWrittenAndReadBack) {
  // The ping comes from a separate store, so what the new file's store holds is what the insert
  // put there.
  Store source;
  make_ping(source, 1000, 0, 20000);
  Ping p = extract(source);
  p.lon = -70.25;
  p.lat = 41.5;
  p.heading = 45.0;

  qz::test::TempDir dir;
  const std::string path = dir.path("made.jsf");
  void *w = nullptr;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, path.c_str(), 132, &w, &beams, &amps, &pixels, &error), QZ_SUCCESS);
  // The writer's descriptor owns this store; it is borrowed for the insert and the write and goes
  // away with the close.
  void *store = static_cast<qz_io_descriptor *>(w)->own_store;
  ASSERT_EQ(
      qz_insert(0, w, store, p.kind, p.time_i, p.time_d, p.lon, p.lat, p.speed, p.heading, p.nbath, p.namp, p.nss,
                p.flag, p.bath, p.amp, p.bathx, p.bathl, p.ss.data(), p.ssx.data(), p.ssl.data(), p.comment, &error),
      QZ_SUCCESS)
      << error;
  ASSERT_EQ(qz_write_ping(0, w, store, &error), QZ_SUCCESS);
  // The file is closed before the same path is opened for reading.
  ASSERT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);

  // Position and time limits wide enough to let any ping through, so the reader's selection plays
  // no part in the result.
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  void *r = nullptr;
  ASSERT_EQ(qz_read_init(0, path.c_str(), 132, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &r, &btime_d, &etime_d,
                         &beams, &amps, &pixels, &error),
            QZ_SUCCESS);
  int kind = 0;
  void *rs = static_cast<qz_io_descriptor *>(r)->own_store;
  EXPECT_EQ(qz_read_ping(0, r, rs, &kind, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_DATA);
  const auto &s = *static_cast<const qzsys_jstar *>(rs);
  // A Ping carries no ping number, so the test asks only that both sides got the same one. The
  // reference points into the reader's store and must not be used after the close below.
  EXPECT_EQ(s.sidescan_port.pingNum, s.sidescan_starboard.pingNum);
  EXPECT_EQ(s.sidescan_port.coordX, static_cast<int32_t>(-70.25 * 600000));
  EXPECT_EQ(s.sidescan_port.samples, 1000);
  EXPECT_EQ(s.sidescan_starboard.samples, 1000);
  qz_close(0, &r, &error);
}

}  // namespace

}  // namespace test_jstar_access
