// DSL AMS-120 formats 111 and 112 on records built byte by byte: the store's
// beams, pixels, navigation and altitude, both file arrangements read
// against the values written, byte-identical copies, pairs kept in step,
// refused and foreign blocks, and the second file's name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsl_records.hpp"
#include "sonarcore/formats/dsl/qzr_dsl.h"
#include "sonarcore/formats/dsl/qzsys_dsl.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_dsl {

namespace {

using dsltest::Blob;
using dsltest::Header;
// Exercises the store functions directly on hand-filled records, then both file formats through
// the general read, write and copy calls. The file tests write built bytes into a temporary
// directory, read them back with `read_all` and compare the sequence of outcomes as short strings
// before looking at single values. Format 111 tests work on a pair of files, and `convert` carries
// records from one arrangement to the other. The last test checks how the two names of a pair are
// derived.
constexpr char kManualFlag = QZ_FLAG_MANUAL | QZ_FLAG_FLAG;

// Receives or supplies the arguments of one extract or insert call. The arrays hold both sides of
// a full store, 2 * 1024 beams and 2 * 4096 pixels. They start with values extract would not give
// here (flag 9, numbers -1), so an element that was not written can be recognised. `across`,
// `along` and `amp` copy `bath`, so `bath` must stay declared before them.
struct DslSwath {
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  std::vector<char> flag = std::vector<char>(2048, 9);
  std::vector<double> bath = std::vector<double>(2048, -1.0);
  std::vector<double> across = bath, along = bath, amp = bath;
  std::vector<double> ss = std::vector<double>(8192, -1.0), ssx = ss, ssl = ss;
  char comment[QZ_COMMENT_LENGTH] = {};
};

int extract(void *d, void *store, DslSwath &w) {
  int error = 0;
  return qzsys_dsl_extract(0, d, store, &w.kind, w.time_i, &w.time_d, &w.lon, &w.lat, &w.speed, &w.heading, &w.nbath,
                           &w.namp, &w.nss, w.flag.data(), w.bath.data(), w.amp.data(), w.across.data(), w.along.data(),
                           w.ss.data(), w.ssx.data(), w.ssl.data(), w.comment, &error);
}

// `namp` is passed as 0 whatever the swath holds, since this store has no beam amplitudes; extract
// reports `namp` 0 as well.
int insert(void *d, void *store, const DslSwath &w) {
  int error = 0;
  return qzsys_dsl_insert(0, d, store, w.kind, w.time_i, w.time_d, w.lon, w.lat, w.speed, w.heading, w.nbath, 0, w.nss,
                          w.flag.data(), w.bath.data(), w.amp.data(), w.across.data(), w.along.data(), w.ss.data(),
                          w.ssx.data(), w.ssl.data(), w.comment, &error);
}

// Builds a survey ping with different values on the two sides, so a swapped side or a reversed bin
// order shows up. Starboard amplitudes are negative to show that a pixel's sign is data, unlike a
// depth's sign, which carries the flag. `bins` and `samples` must not exceed the store's arrays,
// 1024 and 4096 a side. The counts may be 0.
std::unique_ptr<qzsys_dsl> ping_store(int bins, int samples) {
  auto s = std::make_unique<qzsys_dsl>();
  int error = 0;
  qzr_zero_dsl120sf(0, s.get(), &error);
  s->kind = QZ_DATA_DATA;
  s->bat_num_bins = bins;
  s->amp_num_samp = samples;
  s->swath_width = 400;
  s->depth = 1000.0f;
  s->tv_sec = 1000000000;
  s->tv_usec = 250000;
  s->nav_x = -70.5f;
  s->nav_y = 41.25f;
  s->heading = 33.0f;
  for (int i = 0; i < bins; i++) {
    s->bat_port[i] = 1500.0f + i;
    s->bat_starbd[i] = 1600.0f + i;
  }
  for (int i = 0; i < samples; i++) {
    s->amp_port[i] = 10.0f + i;
    s->amp_starbd[i] = -20.0f - i;
  }
  return s;
}

TEST(DslStore, BeamsPixelsAndFlags) {
  qz_io_descriptor d{};
  auto s = ping_store(4, 2);
  // The sign and value of a bin encode its state: negative is a flagged depth, and zero, negative
  // zero and NaN are null beams. The four edited bins land on beams 2, 1, 6 and 7.
  s->bat_port[1] = -1510.0f;
  s->bat_port[2] = 0.0f;
  s->bat_starbd[2] = -0.0f;
  s->bat_starbd[3] = NAN;
  DslSwath w;
  ASSERT_EQ(extract(&d, s.get(), w), QZ_SUCCESS);
  EXPECT_EQ(w.nbath, 8);
  EXPECT_EQ(w.namp, 0);
  EXPECT_EQ(w.nss, 4);
  EXPECT_DOUBLE_EQ(w.time_d, 1000000000.25);
  EXPECT_EQ(w.lon, -70.5);
  // The descriptor began all zero, so extract itself must have set this beam width.
  EXPECT_EQ(d.beamwidth_xtrack, 0.2);
  // Beam 3 is port bin 0, beam 0 port bin 3, beam 4 starboard bin 0.
  const std::vector<char> flags(w.flag.begin(), w.flag.begin() + 8);
  EXPECT_EQ(flags, std::vector<char>({0, QZ_FLAG_NULL, kManualFlag, 0, 0, 0, QZ_FLAG_NULL, QZ_FLAG_NULL}));
  EXPECT_EQ(w.bath[2], 1510.0);
  EXPECT_EQ(w.bath[3], 1500.0);
  EXPECT_EQ(w.bath[5], 1601.0);
  // A swath of 400 m gives 200 m a side; over 4 bins that is 50 m a bin, and positions are bin
  // centres: 0.5 * 50 = 25 for bin 0 and 3.5 * 50 = 175 for bin 3, negative to port.
  EXPECT_EQ(w.across[3], -25.0);  // half a bin of 50 m
  EXPECT_EQ(w.across[0], -175.0);
  EXPECT_EQ(w.across[7], 175.0);
  EXPECT_EQ(w.ss[1], 10.0);
  EXPECT_EQ(w.ss[0], 11.0);
  EXPECT_EQ(w.ss[3], -21.0);
  // Pixels use the same rule with their own count: 200 m over 2 samples is 100 m each, so port
  // sample 0 is centred at -50.
  EXPECT_EQ(w.ssx[1], -50.0);
  EXPECT_EQ(w.along[0], -1.0);  // not written
  // Back through insert: flagged and null beams keep their sign.
  w.flag[3] = kManualFlag;
  w.bath[4] = 0.0;
  w.flag[4] = QZ_FLAG_NULL;
  w.ss[2] = 99.0;
  w.time_d = 12.000250;
  ASSERT_EQ(insert(&d, s.get(), w), QZ_SUCCESS);
  // Beam 3 went in as 1500 with a manual flag and is stored as -1500 in port bin 0.
  EXPECT_EQ(s->bat_port[0], -1500.0f);
  // Negative zero equals 0.0 in a comparison, so the sign bit has to be tested separately.
  EXPECT_TRUE(std::signbit(s->bat_starbd[0]) && s->bat_starbd[0] == 0.0f);
  EXPECT_EQ(s->bat_port[1], -1510.0f);
  EXPECT_EQ(s->amp_starbd[0], 99.0f);
  EXPECT_EQ(s->tv_sec, 12);
  EXPECT_EQ(s->tv_usec, 250);
  // Both parts of a time before 1970 carry the sign: -1.000500 splits into -1 s and -500 us, not
  // -2 s and a positive remainder.
  w.time_d = -1.000500;
  ASSERT_EQ(insert(&d, s.get(), w), QZ_SUCCESS);
  EXPECT_EQ(s->tv_sec, -1);
  EXPECT_EQ(s->tv_usec, -500);
  DslSwath v;
  ASSERT_EQ(extract(&d, s.get(), v), QZ_SUCCESS);
  EXPECT_EQ(v.flag[3], kManualFlag);
  EXPECT_EQ(v.flag[4], QZ_FLAG_NULL);
}

// Altitude is a bottom depth minus the sonar depth of 1000 m set by `ping_store`. The bin is
// sought outward from nadir, so in the first case 1300 in port bin 1 beats the shallower 1200 in
// bin 2. A flagged depth serves only when no positive one exists, by its magnitude: 1400 - 1000 =
// 400. With all bins zero the result is 0 - 1000 = -1000.
TEST(DslStore, NavigationAltitudeAndOtherKinds) {
  qz_io_descriptor d{};
  struct Case {
    const char *name;
    std::vector<float> port, stbd;
    double altitude;
  };
  const Case cases[] = {
      {"nearest positive", {0.0f, 1300.0f, 1200.0f}, {-1100.0f, 1250.0f, 0.0f}, 300.0},
      {"port wins a tie", {0.0f, 1300.0f}, {0.0f, 1250.0f}, 300.0},
      {"only flagged", {0.0f, -1400.0f}, {0.0f, -1450.0f}, 400.0},
      {"all zero", {0.0f, 0.0f}, {0.0f, 0.0f}, -1000.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = ping_store(static_cast<int>(c.port.size()), 0);
    std::copy(c.port.begin(), c.port.end(), s->bat_port);
    std::copy(c.stbd.begin(), c.stbd.end(), s->bat_starbd);
    int kind = 0, error = 0;
    double depth = 0, altitude = 0;
    ASSERT_EQ(qzsys_dsl_extract_altitude(0, &d, s.get(), &kind, &depth, &altitude, &error), QZ_SUCCESS);
    EXPECT_EQ(depth, 1000.0);
    EXPECT_EQ(altitude, c.altitude);
  }
  auto s = ping_store(2, 2);
  // A longitude of 400 is out of range, and both coordinates then come back as 0, although the
  // latitude alone would be valid. They start at 9 so that the zeros are known to be written.
  s->nav_x = 400.0f;
  int kind = 0, error = 0, n = 0, time_i[7];
  double time_d, lon = 9, lat = 9, speed, heading, draft, roll, pitch, heave;
  ASSERT_EQ(qzsys_dsl_extract_nav(0, &d, s.get(), &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &draft, &roll,
                                  &pitch, &heave, &error),
            QZ_SUCCESS);
  EXPECT_EQ(lon, 0.0);
  EXPECT_EQ(lat, 0.0);
  EXPECT_EQ(draft, 1000.0);
  // Two bins a side make four beams; the fifth element keeps its -1, which shows the call stops at
  // the beam count.
  std::vector<int> det(8, -1);
  ASSERT_EQ(qzsys_dsl_detects(0, &d, s.get(), &kind, &n, det.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(std::vector<int>(det.begin(), det.begin() + 5), std::vector<int>({2, 2, 2, 2, -1}));
  // Counts beyond the arrays are refused, not clipped.
  s->bat_num_bins = 1025;
  int nbath = 0, namp = 0, nss = 0;
  EXPECT_EQ(qzsys_dsl_dimensions(0, &d, s.get(), &kind, &nbath, &namp, &nss, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  DslSwath w;
  EXPECT_EQ(extract(&d, s.get(), w), QZ_FAILURE);
  // The refused extract left the depth array alone: its first element still has the initial -1.
  EXPECT_EQ(w.bath[0], -1.0);
  // A comment: extract gives its text, the survey-only slots fail with -5.
  s->kind = QZ_DATA_COMMENT;
  std::strcpy(s->comment, "towed at 2000 m");
  ASSERT_EQ(extract(&d, s.get(), w), QZ_SUCCESS);
  EXPECT_STREQ(w.comment, "towed at 2000 m");
  EXPECT_EQ(qzsys_dsl_detects(0, &d, s.get(), &kind, &n, det.data(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
  // A fresh store takes an inserted ping but no beams: its counts are 0.
  void *fresh = nullptr;
  ASSERT_EQ(qzsys_dsl_alloc(0, &d, &fresh, &error), QZ_SUCCESS);
  DslSwath in;
  in.kind = QZ_DATA_DATA;
  // Insert is offered 8 beams, but the bin counts belong to the store and are not raised to fit,
  // so the later dimensions call still reports 0.
  in.nbath = 8;
  in.flag.assign(2048, 0);
  ASSERT_EQ(insert(&d, fresh, in), QZ_SUCCESS);
  ASSERT_EQ(qzsys_dsl_dimensions(0, &d, fresh, &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_DATA);
  EXPECT_EQ(nbath, 0);
  ASSERT_EQ(qzsys_dsl_deall(0, &d, &fresh, &error), QZ_SUCCESS);
}

// --- Files -----------------------------------------------------------------

struct Read {
  int status, kind, error;
  std::shared_ptr<qzsys_dsl> store;
  DslSwath swath;
};

// Reads until a fatal failure and keeps that failure as the last entry. A negative error is
// recoverable and reading goes on after it; an error of zero or more ends the loop. The bounds and
// times are wide enough for the test records. The limit of 100 reads stops a reader that never
// reports the end, so a test file must have fewer records than that.
std::vector<Read> read_all(int format, const std::string &path) {
  std::vector<Read> out;
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *ptr = nullptr;
  EXPECT_EQ(qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &btime_d, &etime_d,
                         &beams, &amps, &pixels, &error),
            QZ_SUCCESS);
  if (ptr == nullptr) return out;
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  for (int guard = 0; guard < 100; guard++) {
    Read r{};
    r.status = qz_read_ping(0, ptr, store, &r.kind, &r.error);
    // The descriptor's own store is reused by the next read, so the record is copied whole here; a
    // kept pointer would show later content.
    r.store = std::make_shared<qzsys_dsl>(*static_cast<qzsys_dsl *>(store));
    if (r.status == QZ_SUCCESS) {
      EXPECT_EQ(extract(ptr, store, r.swath), QZ_SUCCESS);
    }
    out.push_back(r);
    if (r.status != QZ_SUCCESS && r.error >= 0) break;
  }
  qz_close(0, &ptr, &error);
  return out;
}

// "C" a comment, "P" a ping, "E<n>" a failure.
std::vector<std::string> records(const std::vector<Read> &reads) {
  std::vector<std::string> v;
  for (const Read &r : reads)
    v.push_back(r.status != QZ_SUCCESS ? "E" + std::to_string(r.error) : r.kind == QZ_DATA_COMMENT ? "C" : "P");
  return v;
}

// The two counts differ so that a mix-up of beams and pixels cannot pass unnoticed.
constexpr int kBins = 6;
constexpr int kSamples = 10;

// Ping number, time and longitude all depend on `k`, so a test can tell which record it got. Ping
// 2, for example, has number 102 and tv_sec 1000000002.
Header header_of(int k) {
  Header h;
  h.ping = 100 + k;
  h.tv_sec = 1000000000 + k;
  h.nav_x = -70.5f + 0.001f * k;
  return h;
}

Blob bath_block(int k, int bins = kBins) {
  return dsltest::block("BATH", dsltest::depths(k, bins), dsltest::depths(k, bins, 1000.0f));
}
Blob amp_block(int k, int samples = kSamples) {
  return dsltest::block("AMP ", dsltest::amplitudes(k, samples), dsltest::amplitudes(k, samples, 100.0f));
}

// Lists the outcomes of a clean file: comments first, then pings, then the error that ends it.
// With 2, 10 and end of file this gives two "C", ten "P" and "E4".
std::vector<std::string> expected(int comments, int pings, int end) {
  std::vector<std::string> v(static_cast<size_t>(comments), "C");
  v.insert(v.end(), static_cast<size_t>(pings), "P");
  v.push_back("E" + std::to_string(end));
  return v;
}

// The pings of a read carry the values the records were built with.
void check_pings(const std::vector<Read> &reads, int first) {
  int k = 0;
  for (size_t j = static_cast<size_t>(first); j < reads.size() && reads[j].status == QZ_SUCCESS; j++, k++) {
    SCOPED_TRACE(k);
    const DslSwath &w = reads[j].swath;
    ASSERT_EQ(w.nbath, 2 * kBins);
    ASSERT_EQ(w.nss, 2 * kSamples);
    // 1000000000 s falls on 01:46:40 UTC, so ping `k` must show second 40 + k. The text time stamp
    // in the built header stays at 40.005 for each ping, so the value can only come from tv_sec.
    EXPECT_EQ(w.time_i[5], 40 + k);
    EXPECT_FLOAT_EQ(static_cast<float>(w.lon), -70.5f + 0.001f * k);
    // Beams run from far port to far starboard: with 6 bins, beam 5 is port bin 0, beam 0 port bin
    // 5 and beam 11 starboard bin 5.
    EXPECT_EQ(w.bath[kBins - 1], dsltest::depth_of(k, 0));
    EXPECT_EQ(w.bath[0], dsltest::depth_of(k, kBins - 1));
    EXPECT_EQ(w.bath[2 * kBins - 1], dsltest::depth_of(k, kBins - 1) + 1000.0f);
    EXPECT_EQ(w.across[kBins], 1000.0 * 0.5 / kBins * 0.5);
    EXPECT_EQ(w.ss[kSamples - 1], dsltest::amplitude_of(k, 0));
    EXPECT_EQ(w.ss[2 * kSamples - 1], dsltest::amplitude_of(k, kSamples - 1) + 100.0f);
    // The outermost port pixel: 500 m a side over 10 samples is 50 m each, so its centre lies at
    // -(9.5 * 50) = -475.
    EXPECT_EQ(w.ssx[0], -(kSamples - 0.5) * 1000.0 * 0.5 / kSamples);
  }
}

// GoogleTest makes a new fixture for each test, so each has its own temporary directory and file
// names may repeat between tests.
class DslFiles : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  std::string write(const Blob &bytes, const std::string &name) {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, bytes));
    return path;
  }
  // Two comments then `pings` pings: one file of both blocks (format 112).
  Blob single(int pings) {
    Blob b;
    for (const char *text : {"first comment", "second comment"})
      append(b, dsltest::record(Header{}, {dsltest::comment_block(text)}));
    for (int k = 0; k < pings; k++) append(b, dsltest::record(header_of(k), {bath_block(k), amp_block(k)}));
    return b;
  }
  // The same as a format-111 pair: comments and BATH records, AMP records.
  void parallel(int pings, int amp_pings, Blob &bat, Blob &amp) {
    for (const char *text : {"first comment", "second comment"})
      append(bat, dsltest::record(Header{}, {dsltest::comment_block(text)}));
    for (int k = 0; k < pings; k++) append(bat, dsltest::record(header_of(k), {bath_block(k)}));
    for (int k = 0; k < amp_pings; k++) {
      Header h = header_of(k);
      // The amplitude header gets other flags and another altitude than the bathymetry one, so a
      // reader that takes these two from the wrong file is caught.
      h.p_flags = 0;
      h.alt = -0.1f;
      append(amp, dsltest::record(h, {amp_block(k)}));
    }
  }
  static void append(Blob &to, const Blob &from) { to.insert(to.end(), from.begin(), from.end()); }
};

TEST_F(DslFiles, SingleFileReadsCommentsAndPings) {
  const auto reads = read_all(QZF_DSL120SF, write(single(10), "line1.dsl"));
  ASSERT_EQ(records(reads), expected(2, 10, QZ_ERROR_READ_EOF));
  EXPECT_STREQ(reads[1].swath.comment, "second comment");
  check_pings(reads, 2);
}

TEST_F(DslFiles, ParallelFilesReadTheSame) {
  Blob bat, amp;
  parallel(10, 10, bat, amp);
  write(amp, "line1.amp");
  // Either name opens the pair, the bathymetry file first.
  for (const char *name : {"line1.bat", "line1.amp"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.path(name);
    // The bathymetry file is written on the first pass only; the second pass finds it on disk and
    // is given the amplitude name.
    if (std::string(name) == "line1.bat") write(bat, name);
    const auto reads = read_all(QZF_DSL120PF, path);
    ASSERT_EQ(records(reads), expected(2, 10, QZ_ERROR_READ_EOF));
    check_pings(reads, 2);
    // Header from the amplitude record, flags and altitude from the bathymetry one.
    EXPECT_EQ(reads[2].store->p_flags, 3);
    EXPECT_EQ(reads[2].store->alt, 50.0f);
  }
  // Two amplitude records short: the ninth ping ends the file.
  Blob bat2, amp2;
  // The pings that have both halves are still delivered: 2 comments and 8 pings come before the
  // end of the data.
  parallel(10, 8, bat2, amp2);
  write(amp2, "short.amp");
  EXPECT_EQ(records(read_all(QZF_DSL120PF, write(bat2, "short.bat"))), expected(2, 8, QZ_ERROR_READ_EOF));
}

TEST_F(DslFiles, CopiesAreByteIdentical) {
  const std::string in = write(single(4), "in.dsl");
  auto r = qz::test::copy_file(QZF_DSL120SF, in, dir.path("out.dsl"));
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  // Two comments and four pings count as six records for the pair too, since a ping written to
  // both files is one record.
  EXPECT_EQ(r.records_written, 6);
  EXPECT_EQ(qz::test::read_file(dir.path("out.dsl")), qz::test::read_file(in));
  Blob bat, amp;
  parallel(4, 4, bat, amp);
  write(amp, "in.amp");
  r = qz::test::copy_file(QZF_DSL120PF, write(bat, "in.bat"), dir.path("out.bat"));
  EXPECT_EQ(r.records_written, 6);
  EXPECT_EQ(qz::test::read_file(dir.path("out.bat")), bat);
  EXPECT_EQ(qz::test::read_file(dir.path("out.amp")), amp);
}

// Copies a file of one DSL format into a file of the other.
qz::test::CopyResult convert(int from, const std::string &in_path, int to, const std::string &out_path) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *in = nullptr, *out = nullptr;
  EXPECT_EQ(qz_read_init(0, in_path.c_str(), from, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &in, &btime_d, &etime_d,
                         &beams, &amps, &pixels, &error),
            QZ_SUCCESS);
  EXPECT_EQ(qz_write_init(0, out_path.c_str(), to, &out, &beams, &amps, &pixels, &error), QZ_SUCCESS);
  qz::test::CopyResult r;
  if (in != nullptr && out != nullptr) r = qz::test::copy_records(in, out);
  qz_close(0, &out, &error);
  qz_close(0, &in, &error);
  return r;
}

// Walks a file's records by their rec_len; false when one does not end
// where the next sync (or the file) begins.
bool lengths_match(const Blob &file, int *count) {
  size_t at = 0;
  *count = 0;
  while (at < file.size()) {
    if (at + 8 > file.size() || std::memcmp(&file[at], "DSL ", 4) != 0) return false;
    at += static_cast<size_t>(qz::get_be<int32_t>(&file[at + 4]));
    ++*count;
  }
  return at == file.size();
}

// A ping record changes size when its blocks are split, so its rec_len cannot be carried over.
// With 6 bins and 10 samples the single record has 128 + 112 + 144 = 384 bytes, the bathymetry
// record 240 and the amplitude record 272. Comments go only to the bathymetry file, hence 5
// records there against 3.
TEST_F(DslFiles, SingleToParallelGivesMatchingLengths) {
  const std::string in = write(single(3), "conv.dsl");
  const auto r = convert(QZF_DSL120SF, in, QZF_DSL120PF, dir.path("conv.bat"));
  EXPECT_EQ(r.records_written, 5);
  int n = 0;
  EXPECT_TRUE(lengths_match(qz::test::read_file(dir.path("conv.bat")), &n));
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(lengths_match(qz::test::read_file(dir.path("conv.amp")), &n));
  EXPECT_EQ(n, 3);
  const auto reads = read_all(QZF_DSL120PF, dir.path("conv.bat"));
  ASSERT_EQ(records(reads), expected(2, 3, QZ_ERROR_READ_EOF));
  check_pings(reads, 2);
}

// The two files of a pair are matched record by record. Ping 1 has no samples, yet it needs its
// place in the amplitude file; otherwise ping 1 would be joined with the amplitudes of ping 2 and
// the pair would run out one ping early.
TEST_F(DslFiles, PingWithoutSamplesKeepsThePairInStep) {
  Blob b;
  for (int k = 0; k < 3; k++)
    DslFiles::append(b, dsltest::record(header_of(k), {bath_block(k), amp_block(k, k == 1 ? 0 : kSamples)}));
  const auto r = convert(QZF_DSL120SF, write(b, "gap.dsl"), QZF_DSL120PF, dir.path("gap.bat"));
  EXPECT_EQ(r.records_written, 3);
  const auto reads = read_all(QZF_DSL120PF, dir.path("gap.bat"));
  ASSERT_EQ(records(reads), expected(0, 3, QZ_ERROR_READ_EOF));
  EXPECT_EQ(reads[1].swath.nss, 0);
  EXPECT_EQ(reads[2].swath.ss[kSamples - 1], dsltest::amplitude_of(2, 0));
  EXPECT_EQ(reads[2].store->ping, 102);
}

TEST_F(DslFiles, RefusedForeignAndStrayBytes) {
  Blob b;
  // Begins like a sync but breaks off at the fourth byte, then offers another lone 'D', so the
  // search must drop a partial match and go on.
  const Blob garbage = {'D', 'S', 'L', 'x', 'D', 0, 1, 2};
  DslFiles::append(b, dsltest::record(header_of(0), {bath_block(0), amp_block(0)}));
  DslFiles::append(b, garbage);
  // A BATH block announcing 2000 bins, more than the store holds.
  DslFiles::append(
      b, dsltest::record(header_of(1),
                         {dsltest::block("BATH", dsltest::depths(1, 3), dsltest::depths(1, 3), 2000), amp_block(1)}));
  // A block of another type inside a ping.
  qz::test::Bytes other(QZ_BIG_ENDIAN);
  // The length of 20 covers a 12-byte header and two data words. The reader steps over the block
  // by that length and still finds the AMP block behind it, so ping 102 is read as usual.
  other.raw("XTRA", 4).i32(20).i32(12).i32(-1).i32(-1);
  DslFiles::append(b, dsltest::record(header_of(2), {bath_block(2), other.data(), amp_block(2)}));
  // Together with the next record this makes "DDSL ". The second 'D' must be able to start a new
  // match, or ping 103 is lost.
  DslFiles::append(b, {'D'});
  DslFiles::append(b, dsltest::record(header_of(3), {bath_block(3), amp_block(3)}));
  // A block longer than its record.
  Header bad = header_of(4);
  // The record header and the 112-byte BATH block need 240 bytes, which passes the announced 200,
  // so the record is refused.
  bad.rec_len = 200;
  DslFiles::append(b, dsltest::record(bad, {bath_block(4), amp_block(4)}));
  DslFiles::append(b, dsltest::record(header_of(5), {bath_block(5), amp_block(5)}));
  const auto reads = read_all(QZF_DSL120SF, write(b, "damaged.dsl"));
  // Each refused record costs one recoverable failure, and reading resumes at the next sync. The
  // garbage, the stray 'D' and the foreign block produce no entry of their own.
  ASSERT_EQ(records(reads), std::vector<std::string>({"P", "E-9", "P", "P", "E-9", "P", "E4"}));
  EXPECT_EQ(reads[2].store->ping, 102);
  EXPECT_EQ(reads[2].swath.bath[kBins - 1], dsltest::depth_of(2, 0));
  EXPECT_EQ(reads[3].store->ping, 103);
  EXPECT_EQ(reads[5].store->ping, 105);
  // Cut copies end with the end of the data, never reading past a buffer.
  for (size_t n = 0; n < b.size(); n += 97) {
    SCOPED_TRACE(n);
    const auto r = records(read_all(QZF_DSL120SF, write(Blob(b.begin(), b.begin() + static_cast<long>(n)), "cut.dsl")));
    EXPECT_EQ(r.back(), "E4");
  }
}

TEST_F(DslFiles, WritingOtherKindsFails) {
  for (int format : {QZF_DSL120SF, QZF_DSL120PF}) {
    SCOPED_TRACE(format);
    void *ptr = nullptr;
    int nb = 0, na = 0, ns = 0, error = 0;
    ASSERT_EQ(qz_write_init(0, dir.path("kinds.bat").c_str(), format, &ptr, &nb, &na, &ns, &error), QZ_SUCCESS);
    auto &s = *static_cast<qzsys_dsl *>(static_cast<qz_io_descriptor *>(ptr)->own_store);
    s.kind = 12;
    EXPECT_EQ(qz_write_ping(0, ptr, &s, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);
    s.kind = QZ_DATA_COMMENT;
    std::strcpy(s.comment, "kept");
    // The refused kind leaves the file usable: this comment is still accepted on the same
    // descriptor.
    EXPECT_EQ(qz_write_ping(0, ptr, &s, &error), QZ_SUCCESS);
    qz_close(0, &ptr, &error);
    // 128 bytes of record header and a 92-byte comment block make 220, so the refused write left
    // nothing in the file.
    EXPECT_EQ(qz::test::read_file(dir.path("kinds.bat")).size(), 220u);
  }
}

TEST(DslNames, SecondFileFollowsTheFirst) {
  struct Case {
    const char *given, *first, *second;
  };
  const Case cases[] = {
      {"/data/line1.bat", "/data/line1.bat", "/data/line1.amp"},
      {"/data/line1.amp", "/data/line1.bat", "/data/line1.amp"},
      {"/survey/combat/line1.amp", "/survey/combat/line1.amp", "/survey/comamp/line1.amp"},
      {"/data/line1.dsl", "/data/line1.dsl", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    // The descriptor starts zeroed, so `file2` is empty until the format's allocation call fills
    // it. That call may also rewrite `file` in place, as when the amplitude name is given and the
    // bathymetry name has to come first.
    auto d = std::make_unique<qz_io_descriptor>();
    std::strcpy(d->file, c.given);
    int error = 0;
    ASSERT_EQ(qzr_alm_dsl120pf(0, d.get(), &error), QZ_SUCCESS);
    EXPECT_STREQ(d->file, c.first);
    EXPECT_STREQ(d->file2, c.second);
    ASSERT_EQ(qzr_dem_dsl120pf(0, d.get(), &error), QZ_SUCCESS);
  }
}

}  // namespace

}  // namespace test_dsl
