// Format 181 on SURF data sets made with the access library's writer: what
// the reader and the store hand out against values computed here, the
// projection of metric data sets, the caps of the store, one open data set
// at a time, and damaged data sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sapi.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_surf.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_surf {

namespace {

constexpr double kRadToDeg = 57.29577951308232;

// Number of blocks the library's allocator has in use; the fixture compares it before and after
// each test to find leaks.
int live_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// One sounding's records, owned here and handed to the writer.
struct Sounding {
  SurfSoundingData data{};
  SurfTransducerParameterTable transducer{};
  // The tables with fixed arrays live on the heap, and moving a Sounding moves just their
  // pointers.
  std::unique_ptr<SurfAngleTable> angles = std::make_unique<SurfAngleTable>();
  std::unique_ptr<SurfCProfileTable> profile = std::make_unique<SurfCProfileTable>();
  std::vector<SurfCenterPosition> centers = std::vector<SurfCenterPosition>(1);
  SurfSingleBeamDepth single{};
  std::vector<SurfMultiBeamDepth> depths;
  std::vector<SurfMultiBeamTT> traveltimes;
  std::vector<SurfMultiBeamReceive> receive;
  std::vector<SurfAmplitudes> amplitudes;
  std::unique_ptr<SurfSidescanData> sidescan;
  std::vector<uint8_t> samples;  // when set, the sidescan's samples

  // Lends pointers into this object and copies no records. The Sounding must stay alive and
  // unchanged until the writer has taken the view.
  SapiSounding view() const {
    SapiSounding s{};
    s.soundingData = &data;
    s.transducerTable = &transducer;
    s.angleTable = angles.get();
    s.cProfileTable = profile.get();
    s.nrCenterPositions = static_cast<long>(centers.size());
    s.centerPositions = centers.data();
    s.singleBeamDepth = &single;
    s.nrDepths = static_cast<long>(depths.size());
    s.depths = depths.data();
    s.nrTraveltimes = static_cast<long>(traveltimes.size());
    s.traveltimes = traveltimes.data();
    s.nrReceiveParams = static_cast<long>(receive.size());
    s.receiveParams = receive.data();
    s.nrAmplitudes = static_cast<long>(amplitudes.size());
    s.amplitudes = amplitudes.data();
    s.sidescan = sidescan.get();
    // Null means that the samples lie in the sidescan record itself. The separate vector is for
    // tests with more samples than that record holds.
    s.sidescanSamples = samples.empty() ? nullptr : samples.data();
    return s;
  }
};

struct DataSet {
  SurfGlobalData global{};
  SurfStatistics statistics{};
  // Goes into the file records on its own and is not derived from the depths, so a multibeam test
  // has to set it; left at 0, the store would count no beams.
  long beams = 0;
  std::vector<SurfPositionSensor> sensors = std::vector<SurfPositionSensor>(1);
  std::vector<Sounding> soundings;
};

// The ASSERT macros return from the current function, so a failure here ends the helper but not
// the test that called it. The writer leaves a .sda file and its .six index in dir.
void write_data_set(const std::string &dir, const std::string &name, const DataSet &ds) {
  SapiWriter *w = SAPI_writerCreate(dir.c_str(), name.c_str());
  ASSERT_NE(w, nullptr);
  SapiFileRecords r{};
  r.nameOfShip = "Meteor";
  r.nameOfSounder = "Test sounder";
  // The same string for all data sets; the type that the store functions branch on is the one in
  // the global data.
  r.typeOfSounder = "B";
  r.nrBeams = ds.beams;
  // The tests add each sounding's relTime to this start time to get the expected time.
  r.absoluteStartTimeOfProfile = 1.7e9;
  r.globalData = &ds.global;
  r.statistics = &ds.statistics;
  r.nrPositionsensors = static_cast<long>(ds.sensors.size());
  r.positionSensors = ds.sensors.data();
  ASSERT_EQ(SAPI_writerSetFileRecords(w, &r), 0);
  for (const Sounding &s : ds.soundings) {
    // The view is needed just for the one append, while ds keeps the records alive.
    const SapiSounding v = s.view();
    ASSERT_EQ(SAPI_writerAppendSounding(w, &v), 0);
  }
  ASSERT_EQ(SAPI_writerFinish(w), 0);
}

// Arguments run depth, starboard, flag, ahead; the ahead offset comes last because few beams need
// one.
SurfMultiBeamDepth beam(float depth, float star, uint16_t flag = 0, float ahead = 0.0f) {
  SurfMultiBeamDepth b{};
  b.depth = depth;
  b.beamPositionStar = star;
  b.beamPositionAhead = ahead;
  b.depthFlag = flag;
  return b;
}

// A multibeam sounding: transducer 5 m deep, no heave, three beams within
// the cone on the line c = 100 + 0.2 s (nadir 105 m), a beam outside it, a
// flagged one inside, and sidescan of 3 port and 2 starboard samples.
Sounding nadir_sounding() {
  Sounding s;
  s.data.relTime = 10.0f;
  s.data.headingWhileTransmitting = 0.5f;
  s.data.cMean = 1500.0f;
  s.data.cKeel = 1490.0f;
  s.transducer.transducerDepth = 5.0f;
  // Less the 5 m of the transducer, the first three are 98, 100 and 102 at x -10, 0 and 10. The
  // fourth is 195 below and 50 out, past its limit of 27.6 m. The fifth lies near the centre, so
  // its flag alone keeps it from spoiling the fit.
  s.depths = {beam(103.0f, -10.0f), beam(105.0f, 0.0f), beam(107.0f, 10.0f), beam(200.0f, 50.0f),
              beam(300.0f, 1.0f, 0x1000)};
  const float angles_deg[] = {-30.0f, 0.0f, 10.0f, 20.0f, 0.5f};
  s.angles->actualNumberOfBeams = 5;
  for (int i = 0; i < 5; i++) s.angles->beamAngle[i] = static_cast<float>(angles_deg[i] / kRadToDeg);
  // One-way times, which ttimes doubles; the receive heaves on the next line grow by 0.1 a beam so
  // that each beam has its own expected value.
  for (int i = 0; i < 5; i++) s.traveltimes.push_back({0.07f + 0.001f * i});
  for (int i = 0; i < 5; i++) s.receive.push_back({0.0f, 0.1f * i});
  for (int i = 0; i < 5; i++) s.amplitudes.push_back({static_cast<uint16_t>(40 + i)});
  s.profile->numberOfActualValues = 3;
  const float svp[3][2] = {{0.0f, 1500.0f}, {100.0f, 1490.0f}, {4000.0f, 1520.0f}};
  std::memcpy(s.profile->values, svp, sizeof(svp));
  s.sidescan = std::make_unique<SurfSidescanData>();
  s.sidescan->actualNrOfSsDataPort = 3;
  s.sidescan->actualNrOfSsDataStb = 2;
  // Two-way times, which extract halves. Three port samples fall at 0.05, 0.10 and 0.15 s one way,
  // two starboard ones at 0.10 and 0.20 s.
  s.sidescan->minSsTimePort = 0.1f, s.sidescan->maxSsTimePort = 0.3f;
  s.sidescan->minSsTimeStb = 0.2f, s.sidescan->maxSsTimeStb = 0.4f;
  // Port samples first, from the inside out, then starboard. All differ, so a swapped or reversed
  // sample shows.
  const uint8_t samples[] = {11, 12, 13, 21, 22};
  std::memcpy(s.sidescan->ssData, samples, sizeof(samples));
  return s;
}

DataSet geographic(char type) {
  DataSet ds;
  ds.global.typeOfSounder = type;
  ds.global.presentationOfPosition = 'E';
  ds.global.referenceOfPositionX = -2.1;
  ds.global.referenceOfPositionY = 0.7;
  return ds;
}

// A data set opened through the library for format 181.
class Surf181 {
 public:
  explicit Surf181(const std::string &path) {
    // Limits wide enough to take in the positions and times of these tests.
    const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
    const int btime[7] = {1930, 1, 1, 0, 0, 0, 0};
    const int etime[7] = {3000, 1, 1, 0, 0, 0, 0};
    double bt = 0.0, et = 0.0;
    int nb = 0, na = 0, ns = 0;
    // The constructor cannot return a status, so it is kept for ok() and open_error(), which a
    // test asks before reading.
    status_ = qz_read_init(0, path.c_str(), QZF_SAMESURF, 1, 0, bounds, btime, etime, 0.0, 1.0e9, &h_, &bt, &et, &nb,
                           &na, &ns, &error_);
  }
  ~Surf181() { close(); }
  // The handle has one owner, since a copy would close it a second time.
  Surf181(const Surf181 &) = delete;
  Surf181 &operator=(const Surf181 &) = delete;
  void close() {
    int error = 0;
    // A failed open may leave no handle, and there is then nothing to close.
    if (h_ != nullptr) qz_close(0, &h_, &error);
  }
  bool ok() const { return status_ == QZ_SUCCESS; }
  int open_error() const { return error_; }
  void *h() { return h_; }
  qz_io_descriptor *d() { return static_cast<qz_io_descriptor *>(h_); }
  // The descriptor's own store, which read() fills anew; a reference to it shows the latest
  // sounding.
  qzsys_surf &store() { return *static_cast<qzsys_surf *>(d()->own_store); }
  int read(int *error) {
    int kind = 0;
    // The kind is dropped here; tests that need it look at the descriptor or at what extract
    // gives.
    return qz_read_ping(0, h_, d()->own_store, &kind, error);
  }

 private:
  void *h_ = nullptr;
  int status_ = QZ_FAILURE;
  int error_ = 0;
};

// The arrays have the full 1440 and 4096 entries because extract writes empty beams up to the
// store's limit, even for a sounding of five.
struct Ping {
  int kind = 0, nbath = 0, namp = 0, nss = 0, time_i[7] = {};
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  std::vector<char> flag = std::vector<char>(1440);
  std::vector<double> bath = std::vector<double>(1440), amp = std::vector<double>(1440),
                      across = std::vector<double>(1440), along = std::vector<double>(1440),
                      ss = std::vector<double>(4096), ssx = std::vector<double>(4096), ssl = std::vector<double>(4096);
};

// Writes into a Ping the caller keeps, so that leftovers of an earlier sounding can be seen;
// extract() below starts from a fresh one.
void extract_into(Ping &p, qz_io_descriptor *d, void *store) {
  char comment[QZ_COMMENT_MAXLINE] = "";
  int error = 0;
  EXPECT_EQ(qzsys_surf_extract(0, d, store, &p.kind, p.time_i, &p.time_d, &p.lon, &p.lat, &p.speed, &p.heading,
                               &p.nbath, &p.namp, &p.nss, p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(),
                               p.along.data(), p.ss.data(), p.ssx.data(), p.ssl.data(), comment, &error),
            QZ_SUCCESS);
}

Ping extract(qz_io_descriptor *d, void *store) {
  Ping p;
  extract_into(p, d, store);
  return p;
}

class SurfFiles : public testing::Test {
 protected:
  // Runs after the test body's locals are gone, so data sets held by a Surf181 are closed by then,
  // and anything else allocated must have been freed in the test.
  void TearDown() override { EXPECT_EQ(live_blocks(), blocks_at_start_); }
  std::string sda(const std::string &name) const { return dir_.path(name + ".sda"); }
  // Taken when the fixture is built, before the test body allocates anything.
  int blocks_at_start_ = live_blocks();
  qz::test::TempDir dir_;
};

TEST_F(SurfFiles, MultibeamSoundingsReadBackAsWritten) {
  DataSet ds = geographic('B');
  ds.beams = 5;
  for (int k = 0; k < 3; k++) {
    Sounding s;
    s.data.relTime = 10.0f + k;
    s.data.headingWhileTransmitting = 0.5f;
    s.data.heaveWhileTransmitting = 0.2f;
    // With the heave of 0.2 the transducer is 4.8 m deep, so the 3 m beam below lies above it and
    // must come back flagged.
    s.transducer.transducerDepth = 5.0f;
    s.centers[0].centerPositionX = 1e-5f * k;
    s.centers[0].centerPositionY = 2e-5f;
    s.centers[0].speed = 5.0f;
    // One beam for each case: good with an ahead offset, flagged by 0x0800, without depth, above
    // the transducer, and good with a depth that changes from sounding to sounding.
    s.depths = {beam(100.0f, -50.0f, 0, 1.0f), beam(100.0f, -5.0f, 0x0800), beam(100.0f, 0.0f, 0x0001),
                beam(3.0f, 2.0f), beam(101.0f + k, 5.0f)};
    ds.soundings.push_back(std::move(s));
  }
  write_data_set(dir_.path(), "line", ds);

  Surf181 f(sda("line"));
  ASSERT_TRUE(f.ok()) << f.open_error();
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    int error = 0;
    ASSERT_EQ(f.read(&error), QZ_SUCCESS) << error;
    EXPECT_EQ(f.d()->new_kind, QZ_DATA_DATA);
    const Ping p = extract(f.d(), f.d()->own_store);
    // Exact, as the start time and these small relative times are whole numbers that the types
    // hold without rounding.
    EXPECT_DOUBLE_EQ(p.time_d, 1.7e9 + 10.0 + k);
    EXPECT_NEAR(p.lon, (1e-5 * k - 2.1) * kRadToDeg, 1e-9);
    EXPECT_NEAR(p.lat, (2e-5 + 0.7) * kRadToDeg, 1e-9);
    EXPECT_NEAR(p.heading, 0.5 * kRadToDeg, 1e-5);
    // 5 m/s stored comes out as 18 km/h.
    EXPECT_NEAR(p.speed, 18.0, 1e-5);
    ASSERT_EQ(p.nbath, 5);
    // 0x0800 flagged, bit 0 null, shallower than the transducer (4.8 m) flagged.
    const int flags[] = {0, 5, 1, 5, 0};
    const double depths[] = {100.0, 100.0, 100.0, 3.0, 101.0 + k};
    for (int i = 0; i < 5; i++) {
      EXPECT_EQ(static_cast<unsigned char>(p.flag[i]), flags[i]) << i;
      EXPECT_DOUBLE_EQ(p.bath[i], depths[i]) << i;
    }
    EXPECT_DOUBLE_EQ(p.across[0], -50.0);
    EXPECT_DOUBLE_EQ(p.along[0], 1.0);
  }
  int error = 0;
  // After the third sounding the next read must report the end of the file and not repeat the last
  // one.
  EXPECT_EQ(f.read(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

TEST_F(SurfFiles, NadirDepthPlacesSidescanAndGivesAltitude) {
  DataSet ds = geographic('B');
  ds.beams = 5;
  ds.soundings.push_back(nadir_sounding());
  // Besides these three, one beam lies outside the cone and one is flagged, so the fit gets no
  // beams at all.
  Sounding none = nadir_sounding();  // no good beam within the cone
  none.depths[0].depthFlag = none.depths[1].depthFlag = none.depths[2].depthFlag = 0x0001;
  ds.soundings.push_back(std::move(none));
  write_data_set(dir_.path(), "nadir", ds);

  Surf181 f(sda("nadir"));
  ASSERT_TRUE(f.ok());
  int error = 0;
  ASSERT_EQ(f.read(&error), QZ_SUCCESS);
  double z = 0.0;
  ASSERT_EQ(qzsys_surf_nadir_depth(&f.store(), &z), 1);
  // The good beams lie exactly on a line, so the fit returns its value at x 0 up to float
  // rounding.
  EXPECT_NEAR(z, 105.0, 1e-4);

  int kind = 0;
  double td = 0.0, altitude = 0.0;
  ASSERT_EQ(qz_extract_altitude(0, f.h(), f.d()->own_store, &kind, &td, &altitude, &error), QZ_SUCCESS);
  // The first result is the transducer depth, 5 m with no heave; the altitude is the 105 m nadir
  // less that depth.
  EXPECT_NEAR(td, 5.0, 1e-6);
  EXPECT_NEAR(altitude, 100.0, 1e-4);

  const Ping p = extract(f.d(), f.d()->own_store);
  ASSERT_EQ(p.nss, 5);
  const double tn = 100.0 / 1500.0;
  // Works out the expected flat-bottom range apart from the library's code: 0.10 s gives about
  // 111.8 m, 0.15 s 201.6 m and 0.20 s 282.8 m. The sample at 0.05 s comes before the bottom
  // return at 0.0667 s and sits at 0.
  auto range = [&](double t) { return t > tn ? 1500.0 * std::sqrt(t * t - tn * tn) : 0.0; };
  // Port samples 11, 12, 13 at one-way 0.05, 0.10, 0.15 s go to pixels 2, 1, 0.
  const struct {
    int pixel;
    double value, across;
  } pixels[] = {{2, 11, 0.0}, {1, 12, -range(0.10)}, {0, 13, -range(0.15)}, {3, 21, range(0.10)}, {4, 22, range(0.20)}};
  for (const auto &x : pixels) {
    SCOPED_TRACE(x.pixel);
    EXPECT_EQ(p.ss[x.pixel], x.value);
    EXPECT_NEAR(p.ssx[x.pixel], x.across, 1e-3);
  }

  // Travel times, takeoff angles and heave of each beam; the profile.
  int nbeams = 0;
  std::vector<double> tt(1440), xtrk(1440), ltrk(1440), null(1440), heave(1440), off(1440);
  double draft = 0.0, ssv = 0.0;
  ASSERT_EQ(qz_ttimes(0, f.h(), f.d()->own_store, &kind, &nbeams, tt.data(), xtrk.data(), ltrk.data(), null.data(),
                      heave.data(), off.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  ASSERT_EQ(nbeams, 5);
  EXPECT_NEAR(tt[0], 0.14, 1e-6);
  EXPECT_NEAR(xtrk[0], 30.0, 1e-4);
  // Compared by size, because 180 and -180 degrees are the same direction.
  EXPECT_NEAR(std::fabs(ltrk[0]), 180.0, 1e-4);  // to port
  EXPECT_NEAR(xtrk[2], 10.0, 1e-4);
  EXPECT_NEAR(ltrk[2], 0.0, 1e-4);
  // Beam 3 has a receive heave of 0.3 and a transmit heave of 0; the mean with its sign turned is
  // -0.15.
  EXPECT_NEAR(heave[3], -0.15, 1e-6);
  EXPECT_DOUBLE_EQ(draft, 5.0);
  EXPECT_DOUBLE_EQ(ssv, 1490.0);
  int nsvp = 0;
  std::vector<double> depth(1024), velocity(1024);
  ASSERT_EQ(qz_extract_svp(0, f.h(), f.d()->own_store, &kind, &nsvp, depth.data(), velocity.data(), &error),
            QZ_SUCCESS);
  ASSERT_EQ(nsvp, 3);
  EXPECT_DOUBLE_EQ(depth[2], 4000.0);
  EXPECT_DOUBLE_EQ(velocity[1], 1490.0);

  // Extract then insert puts every sample back in its place.
  qzsys_surf &st = f.store();
  // Cleared first, so that the comparison below can pass only if insert wrote the samples.
  std::memset(st.SidescanData.ssData, 0, 5);
  char comment[4] = "";
  const int time_i[7] = {};
  // Uses the counts and arrays just extracted. The 5 pixels match the 3 + 2 samples held, which
  // insert requires before it replaces any.
  ASSERT_EQ(qzsys_surf_insert(0, f.d(), &st, QZ_DATA_DATA, time_i, p.time_d, p.lon, p.lat, p.speed, p.heading, p.nbath,
                              p.namp, p.nss, p.flag.data(), p.bath.data(), p.amp.data(), p.across.data(),
                              p.along.data(), p.ss.data(), p.ssx.data(), p.ssl.data(), comment, &error),
            QZ_SUCCESS);
  const uint8_t back[] = {11, 12, 13, 21, 22};
  EXPECT_EQ(std::memcmp(st.SidescanData.ssData, back, 5), 0);

  // No good beam in the cone: no nadir depth, no sidescan, no altitude.
  ASSERT_EQ(f.read(&error), QZ_SUCCESS);
  // The samples are still in the store; the count is 0 because no range can be given to them.
  EXPECT_EQ(extract(f.d(), f.d()->own_store).nss, 0);
  EXPECT_EQ(qz_extract_altitude(0, f.h(), f.d()->own_store, &kind, &td, &altitude, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
}

TEST_F(SurfFiles, ExtractLeavesNothingOfEarlierPingsInTheCallersArrays) {
  DataSet ds = geographic('B');
  ds.beams = 5;
  ds.soundings.push_back(nadir_sounding());
  // Two beams in the cone, one amplitude, one port sample (a side of one
  // sample is not placed) and three starboard ones.
  Sounding narrow = nadir_sounding();
  // Two beams at x -10 and 0 are enough for a line: the denominator is 2 * 100 - 100 = 100, and
  // the nadir is still 105 m.
  narrow.depths.resize(2);
  narrow.amplitudes.resize(1);
  narrow.sidescan->actualNrOfSsDataPort = 1;
  narrow.sidescan->actualNrOfSsDataStb = 3;
  ds.soundings.push_back(std::move(narrow));
  Sounding none = nadir_sounding();  // no nadir depth: no pixel placed
  none.depths[0].depthFlag = none.depths[1].depthFlag = none.depths[2].depthFlag = 0x0001;
  ds.soundings.push_back(std::move(none));
  write_data_set(dir_.path(), "stale", ds);

  Surf181 f(sda("stale"));
  ASSERT_TRUE(f.ok());
  Ping p;
  // Marks every entry with values that no sounding here yields, so an entry that extract skips is
  // noticed. The same Ping then serves all three soundings.
  std::fill(p.flag.begin(), p.flag.end(), char{3});
  for (auto *v : {&p.bath, &p.amp, &p.across, &p.along, &p.ss, &p.ssx, &p.ssl}) std::fill(v->begin(), v->end(), 7.0);
  // held is the number of samples in the store; pixels from first_placed up to placed_end carry
  // values and the other held ones must be zero. In the second row the lone port sample takes
  // pixel 0, so placing begins at 1. The third row has 5 held samples and none placed.
  const struct {
    int nbath, namp, nss, held, first_placed, placed_end;
  } cases[] = {{5, 5, 5, 5, 0, 5}, {2, 1, 4, 4, 1, 4}, {5, 5, 0, 5, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.nbath * 100 + c.nss);
    int error = 0;
    ASSERT_EQ(f.read(&error), QZ_SUCCESS);
    extract_into(p, f.d(), f.d()->own_store);
    ASSERT_EQ(p.nbath, c.nbath);
    ASSERT_EQ(p.namp, c.namp);
    ASSERT_EQ(p.nss, c.nss);
    for (int i = 0; i < c.nbath; i++) EXPECT_NE(p.bath[i], 0.0) << i;
    // Checked up to the store's limit, as a caller may look past nbath.
    for (int i = c.nbath; i < 1440; i++) {
      ASSERT_EQ(p.flag[i], QZ_FLAG_NULL) << i;
      ASSERT_EQ(p.bath[i], 0.0) << i;
      ASSERT_EQ(p.across[i], 0.0) << i;
      ASSERT_EQ(p.along[i], 0.0) << i;
    }
    for (int i = c.namp; i < 1440; i++) ASSERT_EQ(p.amp[i], 0.0) << i;
    for (int i = 0; i < c.held; i++) {
      const bool placed = i >= c.first_placed && i < c.placed_end;
      if (placed) {
        // Only the value is tested: the across-track position may rightly be 0, as for a sample
        // before the bottom return.
        EXPECT_NE(p.ss[i], 0.0) << i;
      } else {
        EXPECT_EQ(p.ss[i], 0.0) << i;
        EXPECT_EQ(p.ssx[i], 0.0) << i;
        EXPECT_EQ(p.ssl[i], 0.0) << i;
      }
    }
  }
}

// Per-beam records decoded from big-endian bytes put into a data set by
// hand at the places the layout gives, not as our writer put them.
TEST_F(SurfFiles, PerBeamRecordsAreDecodedFromTheirBigEndianBytes) {
  DataSet ds = geographic('B');
  ds.beams = 5;
  ds.soundings.push_back(nadir_sounding());
  write_data_set(dir_.path(), "bytes", ds);
  std::vector<unsigned char> sda_bytes = qz::test::read_file(sda("bytes"));
  const std::vector<unsigned char> six = qz::test::read_file(dir_.path("bytes.six"));
  ASSERT_GE(six.size(), 20u);
  // Joins n bytes with the most significant first: 0x12, 0x34 gives 0x1234.
  auto be = [](const unsigned char *p, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; i++) v = v << 8 | p[i];
    return v;
  };
  // The index begins with 12 bytes, then come the entries; the first 8 bytes of an entry are the
  // sounding's offset in the .sda file.
  const size_t at = be(six.data() + 12, 8);  // first sounding
  ASSERT_LT(at + 24, sda_bytes.size());
  const unsigned char *head = sda_bytes.data() + at + 4;
  const auto present = be(head, 4);
  const size_t centers = be(head + 4, 2), depths = be(head + 6, 2), tts = be(head + 8, 2), rx = be(head + 10, 2);
  ASSERT_EQ(depths, 5u);
  // Steps over the records that come before the depths. A bit in present tells whether each
  // optional record was written; the angle and profile tables vary in length with the count in
  // their first two bytes.
  size_t off = at + 24;
  if (present & 1) off += 48;
  if (present & 2) off += 40;
  if (present & 4) off += 20 + 4 * be(sda_bytes.data() + off, 2);
  if (present & 8) off += 24 + 8 * be(sda_bytes.data() + off, 2);
  off += 16 * centers;
  if (present & 16) off += 20;
  // Record sizes in bytes are 16 for a depth, 4 for a travel time, 8 for a receive record and 2
  // for an amplitude. Each block starts where the one before ends.
  const size_t tt_at = off + 16 * depths, rx_at = tt_at + 4 * tts, amp_at = rx_at + 8 * rx;
  ASSERT_LE(amp_at + 10, sda_bytes.size());
  // Overwrites bytes in place, so sizes and offsets stay valid and the index still fits.
  auto put = [&](size_t where, std::initializer_list<unsigned char> bytes) {
    std::copy(bytes.begin(), bytes.end(), sda_bytes.begin() + static_cast<std::ptrdiff_t>(where));
  };
  // Beam 1: flag 0x0801, reserved bytes, depth 123.25, ahead -1.5, star 7.
  put(off + 16, {0x08, 0x01, 0xAB, 0xCD, 0x42, 0xF6, 0x80, 0x00, 0xBF, 0xC0, 0x00, 0x00, 0x40, 0xE0, 0x00, 0x00});
  // 8 bytes on is the third 4-byte time; 0x3E800000 is the float 0.25.
  put(tt_at + 8, {0x3E, 0x80, 0x00, 0x00});                          // beam 2: 0.25 s
  put(rx_at, {0x3F, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00});      // beam 0: 0.5, -2
  // The fifth 2-byte amplitude. Its two bytes differ, so reading them in the wrong order would
  // give 0x3412.
  put(amp_at + 8, {0x12, 0x34});                                     // beam 4
  ASSERT_TRUE(qz::test::write_file(sda("bytes"), sda_bytes));

  Surf181 f(sda("bytes"));
  ASSERT_TRUE(f.ok());
  int error = 0;
  ASSERT_EQ(f.read(&error), QZ_SUCCESS);
  const qzsys_surf &st = f.store();
  ASSERT_EQ(st.NrDepths, 5);
  const SurfMultiBeamDepth &b = st.MultiBeamDepth[1];
  EXPECT_EQ(b.depthFlag, 0x0801);
  EXPECT_EQ(b.reserved[0], 0xAB);
  EXPECT_EQ(b.reserved[1], 0xCD);
  // Exact comparison is right here, since 123.25, -1.5 and 7 have exact float forms.
  EXPECT_EQ(b.depth, 123.25f);
  EXPECT_EQ(b.beamPositionAhead, -1.5f);
  EXPECT_EQ(b.beamPositionStar, 7.0f);
  EXPECT_EQ(st.MultiBeamDepth[0].depth, 103.0f);  // neighbours as written
  EXPECT_EQ(st.MultiBeamDepth[2].depth, 107.0f);
  EXPECT_EQ(st.MultiBeamTraveltime[2].travelTimeOfRay, 0.25f);
  EXPECT_EQ(st.MultiBeamReceiveParams[0].headingWhileReceiving, 0.5f);
  EXPECT_EQ(st.MultiBeamReceiveParams[0].heaveWhileReceiving, -2.0f);
  EXPECT_EQ(st.MultibeamBeamAmplitudes[4].beamAmplitude, 0x1234);
  // The amplitude before the changed one still has its written value, 40 + 3, so a decoder that is
  // off by one record would be caught.
  EXPECT_EQ(st.MultibeamBeamAmplitudes[3].beamAmplitude, 43);
}

TEST_F(SurfFiles, SingleBeamTakesTheFirstPositiveFrequency) {
  DataSet ds = geographic('V');
  Sounding s;
  // The other two frequencies stay 0, so extract has to go past both to reach this one. No
  // multibeam depths are given, which is what leads it to the single-beam record.
  s.single.depthLFreq = 35.0f;
  ds.soundings.push_back(std::move(s));
  write_data_set(dir_.path(), "single", ds);
  Surf181 f(sda("single"));
  int error = 0;
  ASSERT_EQ(f.read(&error), QZ_SUCCESS);
  const Ping p = extract(f.d(), f.d()->own_store);
  ASSERT_EQ(p.nbath, 1);
  EXPECT_DOUBLE_EQ(p.bath[0], 35.0);
  EXPECT_EQ(p.flag[0], 0);
}

// Metric ('X') data sets are projected with the UTM zone of their reference
// meridian; northings are signed, so a southern set gives southern latitudes.
TEST_F(SurfFiles, ProjectedDataSetsBecomeGeographic) {
  // The third data set's meridian gives zone 32, but a projection file puts
  // zone 31 in use: its positions follow the projection file.
  const struct {
    const char *name;
    double northing;
    double meridian_deg;
    bool projection_file;
  } cases[] = {{"north", 5000000.0, 3.0, false}, {"south", -1000000.0, 3.0, false}, {"prj", 5000000.0, 9.0, true}};
  void *pj = nullptr;
  int error = 0;
  // A projection set up apart from the data sets, used below to compute the expected positions.
  ASSERT_EQ(qz_proj_init(0, "UTM31N", &pj, &error), QZ_SUCCESS);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DataSet ds = geographic('B');
    ds.global.presentationOfPosition = 'X';
    // The writer wants radians: 3 degrees is the central meridian of zone 31, 9 degrees that of
    // zone 32.
    ds.global.referenceMeridian = c.meridian_deg / kRadToDeg;
    ds.global.referenceOfPositionX = 500000.0;
    ds.global.referenceOfPositionY = c.northing;
    Sounding s;
    s.centers[0].centerPositionX = 100.0f;
    s.centers[0].centerPositionY = 200.0f;
    ds.soundings.push_back(std::move(s));
    write_data_set(dir_.path(), c.name, ds);
    if (c.projection_file) {
      // Lies beside the data set under its full name with .prj added, and must exist before the
      // data set is opened.
      ASSERT_TRUE(qz::test::write_file(sda(c.name) + ".prj", std::string("UTM31N\n")));
    }
    Surf181 f(sda(c.name));
    ASSERT_EQ(f.read(&error), QZ_SUCCESS) << error;
    double lon = 0.0, lat = 0.0;
    // Reference plus offset in metres: 500000 + 100 east, and 5000000 + 200 or -1000000 + 200
    // north.
    ASSERT_EQ(qz_proj_inverse(0, pj, 500100.0, c.northing + 200.0, &lon, &lat, &error), QZ_SUCCESS);
    const Ping p = extract(f.d(), f.d()->own_store);
    EXPECT_NEAR(p.lon, lon, 1e-7);
    EXPECT_NEAR(p.lat, lat, 1e-7);
    EXPECT_EQ(c.northing < 0, p.lat < 0);
    // The store must say that its positions are now geographic, for position_of treats them as
    // radians.
    EXPECT_EQ(f.store().GlobalData.presentationOfPosition, 'E');
    // The record access hands out the same geographic position.
    int kind = 0, time_i[7];
    double time_d, alon, alat, speed, heading, draft, roll, pitch, heave;
    ASSERT_EQ(qz_extract_nav(0, f.h(), f.d()->own_store, &kind, time_i, &time_d, &alon, &alat, &speed, &heading, &draft,
                             &roll, &pitch, &heave, &error),
              QZ_SUCCESS);
    EXPECT_NEAR(alon, lon, 1e-7);
    EXPECT_NEAR(alat, lat, 1e-7);
  }
  // Freed here because TearDown counts this block too.
  qz_proj_free(0, &pj, &error);

  // A meridian without a zone: the first read fails, and reading ends.
  DataSet bad = geographic('B');
  bad.global.presentationOfPosition = 'X';
  // Far outside any meridian in radians, so no zone can be found.
  bad.global.referenceMeridian = 1000.0;
  bad.soundings.push_back(Sounding{});
  write_data_set(dir_.path(), "nozone", bad);
  // Capture starts before the open, so that the message is caught whichever call prints it.
  testing::internal::CaptureStderr();
  Surf181 f(sda("nozone"));
  EXPECT_EQ(f.read(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_PROJECTION);
  // A second try must give the end of the file, so a loop that goes on after an error still stops.
  EXPECT_EQ(f.read(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("zone"), std::string::npos);
}

// Counts past what the store holds: 2000 beams, 20 sensors and 3000 + 2000
// sidescan samples keep 1440, 16 and 4096.
TEST_F(SurfFiles, StoreKeepsAtMostWhatItHolds) {
  DataSet ds = geographic('B');
  ds.beams = 2000;
  ds.sensors.resize(20);
  Sounding s = nadir_sounding();
  s.depths.assign(2000, beam(100.0f, 0.0f));
  s.amplitudes.assign(2000, SurfAmplitudes{7});
  s.centers.resize(20);
  // Index 15 is the last centre position held and index 19 lies past it, so the two values tell
  // which ones were kept.
  s.centers[15].centerPositionX = 0.25f;
  s.centers[19].centerPositionX = 0.5f;
  s.sidescan->actualNrOfSsDataPort = 3000;
  s.sidescan->actualNrOfSsDataStb = 2000;
  // A separate vector, as 5000 samples are more than the 4096 held in the record. The period of
  // 251 does not divide powers of two, so samples shifted by a block would show; the last one held
  // is 4095 % 251 = 79.
  for (int i = 0; i < 5000; i++) s.samples.push_back(static_cast<uint8_t>(i % 251));
  ds.soundings.push_back(std::move(s));
  write_data_set(dir_.path(), "big", ds);

  Surf181 f(sda("big"));
  int error = 0;
  ASSERT_EQ(f.read(&error), QZ_SUCCESS) << error;
  const qzsys_surf &st = f.store();
  // NrBeams keeps the file's count and may be more than the arrays hold, while NrDepths is cut.
  // beams_held takes the smaller, hence the 1440 beams below.
  EXPECT_EQ(st.NrBeams, 2000);
  EXPECT_EQ(st.NrDepths, 1440);
  EXPECT_EQ(st.NrAmplitudes, 1440);
  EXPECT_EQ(st.NrPositionsensors, 20);
  EXPECT_EQ(st.CenterPosition[15].centerPositionX, 0.25f);
  EXPECT_EQ(st.NrSidescan, 4096);
  EXPECT_EQ(st.SidescanData.ssData[4095], 4095 % 251);
  const Ping p = extract(f.d(), f.d()->own_store);
  EXPECT_EQ(p.nbath, 1440);
  EXPECT_EQ(p.nss, 0);  // 3000 + 2000 samples do not fit the 4096 held
}

TEST_F(SurfFiles, OneDataSetOpenAtATimeReadOnly) {
  DataSet ds = geographic('B');
  ds.beams = 5;
  ds.soundings.push_back(nadir_sounding());
  write_data_set(dir_.path(), "a", ds);
  write_data_set(dir_.path(), "b", ds);
  // Held by pointer so that it can be closed in the middle of the test.
  auto first = std::make_unique<Surf181>(sda("a"));
  ASSERT_TRUE(first->ok());
  testing::internal::CaptureStderr();
  {
    // Its own block ends this failed open before the captured output is read.
    Surf181 second(sda("b"));
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.open_error(), QZ_ERROR_OPEN_FAIL);
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("already open"), std::string::npos);
  int error = 0;
  // The refused open must not have disturbed the data set that was open before it.
  ASSERT_EQ(first->read(&error), QZ_SUCCESS);  // still the first data set
  EXPECT_EQ(qz_write_ping(0, first->h(), first->d()->own_store, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  // Closing the first data set is what lets the second be opened.
  first.reset();
  Surf181 second(sda("b"));
  EXPECT_TRUE(second.ok());
}

TEST_F(SurfFiles, DamagedDataSetsEndWithAnError) {
  DataSet ds = geographic('B');
  ds.beams = 5;
  for (int k = 0; k < 3; k++) ds.soundings.push_back(nadir_sounding());
  write_data_set(dir_.path(), "cut", ds);
  // The uncut bytes, from which each case writes its own shortened file. The index beside it is
  // left as it was and still lists three soundings.
  const std::vector<unsigned char> whole = qz::test::read_file(sda("cut"));
  const struct {
    const char *name;
    size_t keep;
    bool opens;
    int soundings;
  } cases[] = {{"cut in the last sounding", whole.size() - 10, true, 2},
               {"cut in the file records", 100, false, 0},
               {"cut after the file records", 12 + 48 + 24 + 8 + 400 + 104 + 124 + 2, false, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qz::test::write_file(
        sda("cut"), std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep))));
    Surf181 f(sda("cut"));
    ASSERT_EQ(f.ok(), c.opens);
    if (!c.opens) continue;
    int error = 0, read = 0;
    while (f.read(&error) == QZ_SUCCESS) read++;
    EXPECT_EQ(read, c.soundings);
    // A sounding cut short is reported as the end of the file, after the whole ones have been
    // read.
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
  // An index that does not match its own count.
  ASSERT_TRUE(qz::test::write_file(sda("cut"), whole));
  std::vector<unsigned char> six = qz::test::read_file(dir_.path("cut.six"));
  // The last byte before the first index entry, the low byte of the count; 9 does not agree with
  // the three entries that follow.
  six[11] = 9;
  ASSERT_TRUE(qz::test::write_file(dir_.path("cut.six"), six));
  Surf181 f(sda("cut"));
  EXPECT_FALSE(f.ok());
}

// A profile count past the 1024 pairs held: the slots work on the pairs
// held, and an inserted profile keeps its first 1024.
TEST_F(SurfFiles, SoundSpeedProfilesKeepTheFirst1024Pairs) {
  void *ptr = nullptr;
  int error = 0, kind = 0, nsvp = 0;
  // The profile slots work on the store alone, so no descriptor or data set is needed.
  ASSERT_EQ(qzsys_surf_alloc(0, nullptr, &ptr, &error), QZ_SUCCESS);
  auto &st = *static_cast<qzsys_surf *>(ptr);
  // A new store is zeroed; without this kind insert_svp would change nothing and extract_svp would
  // fail.
  st.kind = QZ_DATA_DATA;
  std::vector<double> depth(2000), velocity(2000);
  for (int j = 0; j < 2000; j++) depth[j] = j, velocity[j] = 1450.0 + 0.01 * j;
  ASSERT_EQ(qzsys_surf_insert_svp(0, nullptr, ptr, 2000, depth.data(), velocity.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(st.ActualCProfileTable.numberOfActualValues, 1024);
  st.ActualCProfileTable.numberOfActualValues = 2000;  // as a library might give it
  // Filled with -1, which no pair contains, so that a write past the 1024th pair is seen at index
  // 1024 below.
  std::vector<double> d(2000, -1.0), v(2000, -1.0);
  ASSERT_EQ(qzsys_surf_extract_svp(0, nullptr, ptr, &kind, &nsvp, d.data(), v.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(nsvp, 1024);
  EXPECT_EQ(d[1023], 1023.0);
  EXPECT_EQ(d[1024], -1.0);
  // A count of zero is a failure and not an empty profile.
  st.ActualCProfileTable.numberOfActualValues = 0;
  EXPECT_EQ(qzsys_surf_extract_svp(0, nullptr, ptr, &kind, &nsvp, d.data(), v.data(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
  // The store was allocated in the test, so it must be freed here for the block count in TearDown
  // to match.
  qzsys_surf_deall(0, nullptr, &ptr, &error);
}

}  // namespace

}  // namespace test_surf
