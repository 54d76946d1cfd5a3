// Hydrosweep MD formats 101 and 102 on XDR files built item by item: record
// kinds, resynchronisation, depths from travel times, navigation
// interpolation, record times, byte-identical copies, the side mapping of the
// store and the independence of files read in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/hydrosweep/qzsys_hsmd.h"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_hsmd {

namespace {

using qz::test::Bytes;
using Blob = std::vector<unsigned char>;

// kinds() lists a failed read as -100 plus its error code, so failures and record kinds can stand
// side by side in one expected vector.
constexpr int kEof = -100 + QZ_ERROR_READ_EOF;
constexpr int kBad = -100 + QZ_ERROR_UNINTELLIGIBLE;
// Pairs with the reftime of the start event: with rev(100.0, ...), a record of reftime 112.0 falls
// at this time plus 12 s.
constexpr double kDatuhr = 883656000.0;  // 1998-01-01 12:00:00

// Each character takes a whole 32-bit item, so n characters fill 4n bytes. Short text is padded
// with zero items and longer text is cut at n. The cast to int8_t sign-extends characters from
// 0x80 up, whatever the signedness of char on the platform.
Bytes &chars(Bytes &b, const std::string &text, size_t n) {
  for (size_t i = 0; i < n; i++) b.i32(i < text.size() ? static_cast<int8_t>(text[i]) : 0);
  return b;
}

// Comes to 64 bytes: 32 for the two words, 12 for three integers, 8 for a double, then transid at
// byte 52 and reftime at byte 56. The nav_year offset in NavigationYearFollowsTheHeaderTime counts
// on this size.
Bytes header(int transid, double reftime) {
  Bytes b(QZ_BIG_ENDIAN);
  chars(b, "DXTA", 4);
  chars(b, "art1", 4);
  b.i32(11).i32(12).i32(13).f64(1.5).i32(transid).f64(reftime);
  return b;
}

Blob done(Bytes &b) {
  return b.data();
}

// The word alone decides the kind the reader reports: 10 for "START", 11 for "STOP". The body is 8
// + 32 + 336 = 376 bytes, a size the nav_year offset also relies on.
Blob rev(double reftime, const std::string &word, double datuhr = kDatuhr) {
  Bytes b = header(6, reftime);
  b.f64(datuhr);
  chars(b, word, 8);
  chars(b, "start of line", 84);
  return done(b);
}

// The year goes in as given, and the tests pass two digits (98). Latitude comes before longitude
// here, while processed() takes longitude first.
Blob nav(double reftime, int year, int month, int day, int hour, int minute, double seconds, double lat, double lon) {
  Bytes b = header(2, reftime);
  b.i32(77).i32(year).i32(month).i32(day).i32(hour).i32(minute).f64(seconds).f64(lat).f64(lon);
  chars(b, "G1", 2);
  return done(b);
}

// Writes 40 angles in degrees whatever the length of the list, so beams past its end are set to 0
// degrees rather than left at their former angle.
Blob angles(double reftime, const std::vector<double> &a) {
  Bytes b = header(4, reftime);
  b.i32(40);
  for (int i = 0; i < 40; i++) b.f64(i < static_cast<int>(a.size()) ? a[i] : 0.0);
  return done(b);
}

// One side's ping: port is -1 for port and 1 for starboard, and the 40 travel times run outwards
// from the centre beam. A skals of 0 means units of 0.015 ms, and 1 means units ten times as long.
struct Ping {
  int port = -1;
  int skals = 0;
  double cmean = 1500.0;
  // The explicit constructor gives 40 zeros; a braced {40, 0} would make a vector of two elements.
  std::vector<int> spfb = std::vector<int>(40, 0);
};

// The part that raw and processed pings share. Its values differ from item to item, so a reader
// that slips by one item shows up in checks such as pitch_rx[4] == -5.0.
Bytes &ping_tail(Bytes &b) {
  b.f64(120.0);
  // Amplitudes are bytes written as signed items: from m = 78 the value reaches 128 and goes out
  // negative. The last, 209, is written as -47 and has to be read back as 209.
  for (int m = 0; m < 160; m++) b.i32(static_cast<int8_t>(static_cast<unsigned char>(m + 50)));
  b.f64(45.5);
  for (int k = 0; k < 5; k++) b.f64(45.0 + k);
  b.f64(1.25);
  for (int k = 0; k < 5; k++) b.f64(1.0 + k);
  b.f64(-0.5);
  for (int k = 0; k < 5; k++) b.f64(-1.0 - k);
  return b;
}

Blob raw(double reftime, const Ping &p) {
  Bytes b = header(1, reftime);
  // The two sound speeds differ on purpose: 1490 is what qzsys_hsmd_ttimes has to return as ssv,
  // while depths are worked out with cmean.
  b.f64(1490.0).f64(p.cmean).i32(p.port).i32(40).i32(p.skals);
  for (int v : p.spfb) b.i32(v);
  ping_tail(b);
  return done(b);
}

// Unlike angles(), this does not pad: depth and across must hold 40 values each, or every item
// after them moves out of place.
Blob processed(double reftime, double time_d, double lon, double lat, const Ping &p, const std::vector<double> &depth,
               const std::vector<double> &across) {
  Bytes b = header(8, reftime);
  b.f64(time_d).f64(lon).f64(lat).f64(1490.0).f64(p.cmean).i32(p.port).i32(40).i32(p.skals);
  for (int v : p.spfb) b.i32(v);
  for (double v : depth) b.f64(v);
  for (double v : across) b.f64(v);
  ping_tail(b);
  return done(b);
}

// The body carries no count of its 20 pairs; the reader has to supply vel_count itself.
Blob profile(double reftime) {
  Bytes b = header(5, reftime);
  for (int i = 0; i < 20; i++) b.f64(10.0 * i).f64(1500.0 + i);
  return done(b);
}

Blob event(double reftime) {
  Bytes b = header(3, reftime);
  b.i32(5);
  chars(b, "event text", 84);
  return done(b);
}

Blob comment(double reftime, const std::string &text) {
  Bytes b = header(7, reftime);
  chars(b, text, 128);
  return done(b);
}

Blob join(std::initializer_list<Blob> parts) {
  Blob out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Each pair is a beam index from 0 to 39 and its travel time, negative for a flagged beam. The
// index is not checked, and beams not named stay at 0.
Ping ping_with(int port, std::initializer_list<std::pair<int, int>> beams, int skals = 0) {
  Ping p;
  p.port = port;
  p.skals = skals;
  for (const auto &[k, v] : beams) p.spfb[static_cast<size_t>(k)] = v;
  return p;
}

// Holds the store by value, because the reader reuses a single store for each record and the
// descriptor is closed before the tests look at the results.
struct Read {
  int status, kind, error;
  qzsys_hsmd store;
};

// Reads until the first fatal error, which is kept as the last entry. If the file cannot be opened
// the result is empty, so the check on kinds() fails before a test indexes into it.
std::vector<Read> read_all(int format, const std::string &path) {
  std::vector<Read> out;
  void *ptr = qz::test::open_unbounded(path, format);
  if (ptr == nullptr) return out;
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  // The bound keeps a reader that never reports the end of the file from hanging the test.
  for (int guard = 0; guard < 10000; guard++) {
    Read r{};
    r.status = qz_read_ping(0, ptr, store, &r.kind, &r.error);
    if (r.status == QZ_SUCCESS) std::memcpy(&r.store, store, sizeof(qzsys_hsmd));
    out.push_back(r);
    // Negative error codes are not fatal: the failed read is recorded and the loop goes on. This
    // is how kBad can stand in the middle of a list with good records after it.
    if (r.status != QZ_SUCCESS && r.error >= 0) break;
  }
  int error = 0;
  qz_close(0, &ptr, &error);
  return out;
}

std::vector<int> kinds(const std::vector<Read> &reads) {
  std::vector<int> k;
  for (const Read &r : reads) k.push_back(r.status == QZ_SUCCESS ? r.kind : -100 + r.error);
  return k;
}

class Hsmd : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  // With the default name, each call replaces the test's earlier input. Tests that need several
  // files at once must pass names of their own.
  std::string write(const Blob &bytes, const std::string &name = "in.mb101") {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, bytes));
    return path;
  }
  std::vector<Read> read(const Blob &bytes) { return read_all(QZF_HSMDARAW, write(bytes)); }
};

TEST_F(Hsmd, EveryRecordKindAndJunkSkipped) {
  // Holds false starts for the search: a lone 'D' byte, then 0, 0, 0, 'D', which is a complete
  // first item of "DXTA" followed by the wrong bytes. Its 11 bytes also put the records behind it
  // off any four-byte boundary.
  Blob junk = {'x', 'y', 'D', 'z', 0, 0, 0, 'D', 1, 2, 3};
  // An intact header with a transid the reader does not know. It costs one kBad entry, and reading
  // must find its way to the stop event past both this body and the second run of junk.
  Bytes unknown = header(9, 130.0);
  unknown.zeros(40);
  const auto reads =
      read(join({junk, rev(100.0, "START"), nav(110.0, 98, 1, 1, 12, 0, 10.0, 54.0, 10.0), angles(111.0, {0.0, 3.0}),
                 raw(112.0, ping_with(-1, {{0, 1000}})), profile(113.0), event(114.0), comment(115.0, "a note"),
                 done(unknown), junk, rev(120.0, "STOP")}));
  ASSERT_EQ(kinds(reads), (std::vector<int>{10, 12, 20, 1, 6, 21, 2, kBad, 11, kEof}));
  const qzsys_hsmd &stop = reads[8].store;
  EXPECT_EQ(std::string(stop.mksysint, 4), "STOP");
  EXPECT_EQ(reads[2].store.angle[1], 3.0);
  EXPECT_EQ(reads[4].store.vel_count, 20);
  EXPECT_DOUBLE_EQ(reads[4].store.velocity[19], 1519.0);
  EXPECT_EQ(reads[5].store.evid, 5);
  EXPECT_STREQ(reads[5].store.evtxt, "event text");
  EXPECT_STREQ(reads[6].store.comment, "a note");
  const qzsys_hsmd &p = reads[3].store;
  EXPECT_EQ(p.Port, -1);
  EXPECT_EQ(p.ampl[159], 209);
  EXPECT_DOUBLE_EQ(p.ss_range, 120.0);
  EXPECT_DOUBLE_EQ(p.pitch_rx[4], -5.0);
  // Record time: the start event's time plus the reftime offset.
  EXPECT_EQ(p.year, 1998);
  EXPECT_EQ(p.hour, 12);
  // The ping's reftime is 112.0 and the start event's 100.0, so it lies 12 s after 12:00:00.
  EXPECT_EQ(p.second, 12);
}

TEST_F(Hsmd, DepthsFromTravelTimes) {
  // Beam 5's start angle in degrees, turned into radians. It applies because these files hold no
  // angle record.
  const double a5 = 21.028 * 0.017453292519943295;
  // Slant range is travel time times unit times cmean, halved: 1000 * 0.000015 s * 1500 / 2 =
  // 11.25 m. Times count only up to 65535 in size; beyond that on either side the beam becomes 0,
  // and INT32_MIN must be caught without negating it. A negative time gives a negative depth.
  // Depth is the range times the cosine of the beam angle and distance the range times its sine,
  // negated on the port side: 2000 units give 22.5 m, so about 21.0 m down and 8.07 m out.
  const struct {
    const char *name;
    Ping ping;
    int beam;
    double depth, across;
  } cases[] = {
      {"fine unit", ping_with(1, {{0, 1000}}), 0, 11.25, 0.0},
      {"coarse unit", ping_with(1, {{0, 1000}}, 1), 0, 112.5, 0.0},
      {"out of range", ping_with(1, {{0, 70000}}), 0, 0.0, 0.0},
      {"largest kept", ping_with(1, {{0, 65535}}), 0, 737.26875, 0.0},
      {"most negative kept", ping_with(1, {{0, -65535}}), 0, -737.26875, 0.0},
      {"just below the limit", ping_with(1, {{0, -65536}}), 0, 0.0, 0.0},
      {"lowest integer", ping_with(1, {{0, INT32_MIN}}), 0, 0.0, 0.0},
      {"flagged", ping_with(1, {{0, -1000}}), 0, -11.25, 0.0},
      {"starboard", ping_with(1, {{5, 2000}}), 5, 22.5 * std::cos(a5), 22.5 * std::sin(a5)},
      {"port", ping_with(-1, {{5, 2000}}), 5, 22.5 * std::cos(a5), -22.5 * std::sin(a5)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto reads = read(join({rev(100.0, "START"), raw(101.0, c.ping)}));
    ASSERT_EQ(kinds(reads), (std::vector<int>{10, 1, kEof}));
    EXPECT_NEAR(reads[1].store.depth[c.beam], c.depth, 1e-9);
    EXPECT_NEAR(reads[1].store.distance[c.beam], c.across, 1e-9);
  }
}

// Each ping's depths use the beam angles in force when it was read, also
// after another file with other angles was read.
TEST_F(Hsmd, DepthsFollowTheAngleRecordsInForce) {
  // Beam 5 goes from 30 to 45 degrees and back to 30, so angles worked out for an earlier record
  // cannot be reused unnoticed. Beam 6 goes from 0.0 to -0.0, two values that compare equal.
  const Ping p = ping_with(1, {{5, 2000}, {6, 2000}});
  const auto with = [](double a5, double a6) {
    std::vector<double> a(40, 0.0);
    a[5] = a5;
    a[6] = a6;
    return a;
  };
  const auto reads =
      read(join({rev(100.0, "START"), angles(101.0, with(30.0, 0.0)), raw(102.0, p), angles(103.0, with(45.0, -0.0)),
                 raw(104.0, p), angles(105.0, with(30.0, 10.0)), raw(106.0, p)}));
  ASSERT_EQ(kinds(reads), (std::vector<int>{10, 20, 1, 20, 1, 20, 1, kEof}));
  const struct {
    int read;
    double a5, a6;
  } pings[] = {{2, 30.0, 0.0}, {4, 45.0, -0.0}, {6, 30.0, 10.0}};
  for (const auto &c : pings) {
    SCOPED_TRACE(c.read);
    const qzsys_hsmd &s = reads[static_cast<size_t>(c.read)].store;
    for (const auto &[k, deg] : {std::pair{5, c.a5}, std::pair{6, c.a6}}) {
      const double a = deg * 0.017453292519943295;
      EXPECT_NEAR(s.depth[k], 22.5 * std::cos(a), 1e-9) << k;
      EXPECT_NEAR(s.distance[k], 22.5 * std::sin(a), 1e-9) << k;
      // EXPECT_NEAR cannot tell 0.0 from -0.0, so the sign is checked by itself: an angle of -0.0
      // must give a distance of -0.0.
      EXPECT_EQ(std::signbit(s.distance[k]), std::signbit(deg)) << k;
    }
  }
  // A file without angle records keeps the start angles.
  const auto other = read(join({rev(100.0, "START"), raw(101.0, p)}));
  ASSERT_EQ(kinds(other), (std::vector<int>{10, 1, kEof}));
  const double a5 = 21.028 * 0.017453292519943295;
  EXPECT_NEAR(other[1].store.depth[5], 22.5 * std::cos(a5), 1e-9);
  EXPECT_NEAR(other[1].store.distance[5], 22.5 * std::sin(a5), 1e-9);
}

TEST_F(Hsmd, SurveyPositionsInterpolatedBetweenFixes) {
  // Fixes 10 s apart moving north, pings before, between and after them.
  // The fixes are read before the ping that lies between them in time.
  const Blob fixes = join({rev(100.0, "START"), raw(101.0, ping_with(1, {{0, 1000}})),
                           nav(110.0, 98, 1, 1, 12, 0, 10.0, 54.0, 10.0), nav(120.0, 98, 1, 1, 12, 0, 20.0, 54.01, 10.02),
                           raw(112.5, ping_with(1, {{0, 1000}}))});
  const auto r101 = read_all(QZF_HSMDARAW, write(fixes));
  ASSERT_EQ(kinds(r101), (std::vector<int>{10, 1, 12, 12, 1, kEof}));
  // The ping of reftime 101.0 is read before either fix, and the reader does not look ahead, so
  // position and speed stay 0.
  EXPECT_EQ(r101[1].store.lon, 0.0);  // no fix yet
  EXPECT_EQ(r101[1].store.speed, 0.0);
  // Reftime 112.5 is 2.5 s into the 10 s between the fixes: 54.0 + 0.25 * 0.01 = 54.0025 and 10.0
  // + 0.25 * 0.02 = 10.005.
  EXPECT_NEAR(r101[4].store.lat, 54.0025, 1e-9);
  EXPECT_NEAR(r101[4].store.lon, 10.005, 1e-9);
  // Speed from the two fixes: about 1.1 km north and 1.3 km east in 10 s.
  const double north = 0.01 * 111.2;
  // A degree of longitude shrinks with the cosine of latitude, taken here midway between the
  // fixes.
  const double east = 0.02 * 111.2 * std::cos(54.005 * 0.017453292519943295);
  // About 1.72 km in 10 s, or 618 km/h. The tolerance is 1 percent of that, since 111.2 km per
  // degree is itself a rounded figure.
  EXPECT_NEAR(r101[4].store.speed, std::hypot(north, east) / 10.0 * 3600.0, 0.01 * std::hypot(north, east) * 360.0);

  // Format 102 places only pings without a position of their own.
  const Ping p = ping_with(1, {{0, 1000}});
  const std::vector<double> depth(40, 11.25), across(40, 0.0);
  const auto r102 = read_all(
      QZF_HSMDVRIH, write(join({rev(100.0, "START"), nav(110.0, 98, 1, 1, 12, 0, 10.0, 54.0, 10.0),
                                nav(120.0, 98, 1, 1, 12, 0, 20.0, 54.01, 10.02),
                                processed(121.0, kDatuhr + 15.0, 0.0, 0.0, p, depth, across),
                                processed(122.0, kDatuhr + 15.0, 7.0, 8.0, p, depth, across)}),
                          "in.mb102"));
  ASSERT_EQ(kinds(r102), (std::vector<int>{10, 12, 12, 1, 1, kEof}));
  // The ping's own time is 15 s after the start, halfway between the fixes, hence 54.005. Its
  // reftime of 121.0 lies after the last fix, so this also shows that time_d places the ping.
  EXPECT_NEAR(r102[3].store.lat, 54.005, 1e-9);
  EXPECT_DOUBLE_EQ(r102[4].store.lat, 8.0);
  EXPECT_DOUBLE_EQ(r102[4].store.lon, 7.0);
}

TEST_F(Hsmd, NavigationYearFollowsTheHeaderTime) {
  // The body says 1997; the start event puts the record in 1998.
  const auto in = write(join({comment(5000.0, "first"), rev(100.0, "START"), nav(110.0, 97, 1, 1, 12, 0, 10.0, 54.0, 10.0)}));
  const auto reads = read_all(QZF_HSMDARAW, in);
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 10, 12, kEof}));
  // The comment did not fix the time base: the fix lies 10 s after the start.
  EXPECT_EQ(reads[2].store.year, 1998);
  EXPECT_EQ(reads[2].store.second, 10);
  const auto out = dir.path("out.mb101");
  EXPECT_EQ(qz::test::copy_file(QZF_HSMDARAW, in, out).records_written, 3);
  const auto bytes = qz::test::read_file(out);
  const size_t nav_year = 3 * 64 + 512 + 376 + 4;  // comment, start event, fix header, navid
  ASSERT_GT(bytes.size(), nav_year + 4);
  // The copy holds the corrected year in its two-digit form, so a file whose body year disagrees
  // with the header time is not copied byte for byte.
  EXPECT_EQ(qz::get_be<int32_t>(bytes.data() + nav_year), 98);
}

TEST_F(Hsmd, CopiesAreByteIdenticalAndFormatsConvertSurveyTypes) {
  // Covers the centre beam, a flagged beam and the outermost beam. Format 101 stores no depths, so
  // the flag has to survive as the sign of the travel time.
  const Ping p = ping_with(-1, {{0, 1000}, {3, -1800}, {39, 30000}});
  const Blob raw101 =
      join({rev(100.0, "START"), nav(110.0, 98, 1, 1, 12, 0, 10.0, 54.0, 10.0), angles(111.0, {0.0, 2.0, 4.0, 6.0}),
            raw(112.0, p), profile(113.0), event(114.0), comment(115.0, std::string(128, 'c')), rev(120.0, "STOP")});
  const auto in = write(raw101);
  const auto out = dir.path("copy.mb101");
  int before = 0, after = 0, nmax = 0, overflow = 0, error = 0;
  size_t held = 0;
  qz_memory_status(0, &before, &nmax, &overflow, &held, &error);
  // Measured between two memory counts: whatever the copy allocates must be released by the time
  // it returns. Its normal ending is a fatal_error of QZ_ERROR_READ_EOF.
  const auto r = qz::test::copy_file(QZF_HSMDARAW, in, out);
  qz_memory_status(0, &after, &nmax, &overflow, &held, &error);
  EXPECT_EQ(after, before);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_written, 8);
  EXPECT_EQ(qz::test::read_file(out), raw101);

  // Format 102 writes the raw ping as a processed one with the same depths.
  const auto as102 = dir.path("converted.mb102");
  {
    // World-wide bounds and a time span from 1930 to 3000 keep the reader from leaving out
    // records, so all eight reach the writer.
    const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
    const int bt[7] = {1930, 1, 1, 0, 0, 0, 0}, et[7] = {3000, 1, 1, 0, 0, 0, 0};
    double btd = 0, etd = 0;
    int nb = 0, na = 0, ns = 0;
    void *rd = nullptr, *wr = nullptr;
    ASSERT_EQ(qz_read_init(0, in.c_str(), QZF_HSMDARAW, 1, 0, bounds, bt, et, 0.0, 1e9, &rd, &btd, &etd, &nb, &na,
                           &ns, &error),
              QZ_SUCCESS);
    ASSERT_EQ(qz_write_init(0, as102.c_str(), QZF_HSMDVRIH, &wr, &nb, &na, &ns, &error), QZ_SUCCESS);
    EXPECT_EQ(qz::test::copy_records(rd, wr).records_written, 8);
    qz_close(0, &wr, &error);
    qz_close(0, &rd, &error);
  }
  const auto r101 = read_all(QZF_HSMDARAW, in);
  const auto r102 = read_all(QZF_HSMDVRIH, as102);
  ASSERT_EQ(kinds(r102), kinds(r101));
  // The raw ping had transid 1. The output format picks the record type, and the way back to
  // format 101 below turns 8 into 1 again.
  EXPECT_EQ(r102[3].store.transid, 8);
  for (int k : {0, 3, 39}) {
    SCOPED_TRACE(k);
    // Format 102 stores depths and distances in the file, so here values that were read are
    // compared with values computed from travel times.
    EXPECT_DOUBLE_EQ(r102[3].store.depth[k], r101[3].store.depth[k]);
    EXPECT_DOUBLE_EQ(r102[3].store.distance[k], r101[3].store.distance[k]);
  }
  // And format 101 writes it back as a raw ping: the original bytes again.
  const auto back = dir.path("back.mb101");
  {
    const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
    const int bt[7] = {1930, 1, 1, 0, 0, 0, 0}, et[7] = {3000, 1, 1, 0, 0, 0, 0};
    double btd = 0, etd = 0;
    int nb = 0, na = 0, ns = 0;
    void *rd = nullptr, *wr = nullptr;
    ASSERT_EQ(qz_read_init(0, as102.c_str(), QZF_HSMDVRIH, 1, 0, bounds, bt, et, 0.0, 1e9, &rd, &btd, &etd, &nb, &na,
                           &ns, &error),
              QZ_SUCCESS);
    ASSERT_EQ(qz_write_init(0, back.c_str(), QZF_HSMDARAW, &wr, &nb, &na, &ns, &error), QZ_SUCCESS);
    EXPECT_EQ(qz::test::copy_records(rd, wr).records_written, 8);
    qz_close(0, &wr, &error);
    qz_close(0, &rd, &error);
  }
  const auto r_back = read_all(QZF_HSMDARAW, back);
  ASSERT_EQ(kinds(r_back), kinds(r101));
  EXPECT_EQ(r_back[3].store.transid, 1);
  EXPECT_DOUBLE_EQ(r_back[3].store.depth[3], r101[3].store.depth[3]);
}

// A processed ping keeps its travel times as the file gave them; on writing,
// each takes the sign of its depth, and the lowest integer has no opposite.
TEST_F(Hsmd, TravelTimeSignsFollowTheDepthsOnWriting) {
  // Beams 1 and 2 have depths of the opposite sign, so their times swap sign. Beam 0 needs the
  // positive of INT32_MIN, which an int cannot hold, and gets INT32_MAX instead. Beam 3 already
  // agrees with its negative depth and must stay untouched.
  Ping p = ping_with(1, {{0, INT32_MIN}, {1, 1000}, {2, -1000}, {3, INT32_MIN}});
  std::vector<double> depth(40, 0.0);
  depth[0] = 5.0;
  depth[1] = -11.25;
  depth[2] = 11.25;
  depth[3] = -5.0;
  const auto in = write(join({rev(100.0, "START"), processed(101.0, kDatuhr + 1.0, 7.0, 8.0, p, depth,
                                                            std::vector<double>(40, 0.0))}),
                        "in.mb102");
  const auto out = dir.path("out.mb102");
  const auto r = qz::test::copy_file(QZF_HSMDVRIH, in, out);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_written, 2);
  const auto back = read_all(QZF_HSMDVRIH, out);
  ASSERT_EQ(kinds(back), (std::vector<int>{10, 1, kEof}));
  const int *spfb = back[1].store.spfb;
  EXPECT_EQ(spfb[0], INT32_MAX);
  EXPECT_EQ(spfb[1], -1000);
  EXPECT_EQ(spfb[2], 1000);
  EXPECT_EQ(spfb[3], INT32_MIN);
}

TEST_F(Hsmd, CommentFillingItsFieldIsTerminatedOnExtract) {
  // 128 characters fill the field completely, leaving no zero item in the file to end the text.
  const auto reads = read(join({comment(1.0, std::string(128, 'k'))}));
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, kEof}));
  qzsys_hsmd s = reads[0].store;
  char text[QZ_COMMENT_MAXLINE];
  // With the buffer full of 'z', a missing terminator makes the string below run on past the 128
  // characters instead of ending on a zero that happened to be there.
  std::memset(text, 'z', sizeof(text));
  int kind = 0, t[7], nb, na, ns, error = 0;
  double td, lon, lat, sp, hd;
  qzsys_hsmd_extract(0, nullptr, &s, &kind, t, &td, &lon, &lat, &sp, &hd, &nb, &na, &ns, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, nullptr, text, &error);
  EXPECT_EQ(std::string(text), std::string(128, 'k'));
}

// Extraction spreads a one-sided ping over a full swath. The 40 side beams share the centre beam
// 39, giving 79: side beam k lands at 39 - k to port and 39 + k to starboard. The 160 amplitudes
// share pixel 159 in the same way, giving 319. Insertion must undo this exactly.
TEST_F(Hsmd, SideMappingOfTheStore) {
  const auto reads = read(join({rev(100.0, "START"), raw(101.0, ping_with(-1, {{0, 1000}, {2, -1200}, {10, 1400}})),
                                raw(102.0, ping_with(1, {{1, 1000}, {20, 1500}}))}));
  ASSERT_EQ(kinds(reads), (std::vector<int>{10, 1, 1, kEof}));
  for (const size_t r : {size_t{1}, size_t{2}}) {
    qzsys_hsmd s = reads[r].store;
    const bool port = s.Port == -1;
    SCOPED_TRACE(port ? "port" : "starboard");
    // namp starts at -1 so that the 0 expected below must have been set by the call.
    int kind = 0, t[7], nbath = 0, namp = -1, nss = 0, error = 0;
    double td, lon, lat, sp, hd;
    char flag[79];
    double bath[79], across[79], along[79], ss[319], ssx[319], ssl[319];
    char text[QZ_COMMENT_MAXLINE];
    ASSERT_EQ(qzsys_hsmd_extract(0, nullptr, &s, &kind, t, &td, &lon, &lat, &sp, &hd, &nbath, &namp, &nss, flag, bath,
                                 nullptr, across, along, ss, ssx, ssl, text, &error),
              QZ_SUCCESS);
    EXPECT_EQ(nbath, 79);
    EXPECT_EQ(namp, 0);
    EXPECT_EQ(nss, 319);
    // The centre beam belongs to both ranges. Outside them each beam has to be marked null with a
    // depth of 0.
    const int first = port ? 0 : 39, last = port ? 39 : 78;
    for (int i = 0; i < 79; i++) {
      if (i >= first && i <= last) continue;
      EXPECT_EQ(flag[i], QZ_FLAG_NULL) << i;
      EXPECT_EQ(bath[i], 0.0) << i;
    }
    for (int j = 0; j < 319; j++) {
      if (port ? j > 159 : j < 159) {
        EXPECT_EQ(ss[j], 0.0) << j;
      }
    }
    // The outermost pixel lies at ss_range, 120 m, negative to port.
    EXPECT_DOUBLE_EQ(ssx[port ? 0 : 318], port ? -120.0 : 120.0);
    if (port) {
      EXPECT_EQ(flag[37], 5);  // side beam 2, flagged
      // The stored depth is negative because the time is -1200, but extraction gives the size as
      // bath and the sign as the flag: 1200 units are 13.5 m of range, at beam 2's start angle of
      // 8.74 degrees.
      EXPECT_DOUBLE_EQ(bath[37], 13.5 * std::cos(8.74 * 0.017453292519943295));
    }
    qzsys_hsmd back{};
    // Only transid is carried over. Port stays 0 in the new store, so insertion has to work out
    // the side from the arrays it is given.
    back.transid = s.transid;
    ASSERT_EQ(qzsys_hsmd_insert(0, nullptr, &back, kind, t, td, lon, lat, sp, hd, nbath, 0, nss, flag, bath, nullptr,
                                across, along, ss, ssx, ssl, text, &error),
              QZ_SUCCESS);
    EXPECT_EQ(back.Port, port ? -1 : 1);
    EXPECT_DOUBLE_EQ(back.ss_range, s.ss_range);
    EXPECT_EQ(std::memcmp(back.ampl, s.ampl, sizeof(s.ampl)), 0);
    for (int k = 0; k < 40; k++) {
      // Comparing signed depths also shows that the flag of a flagged beam came back as a negative
      // depth.
      EXPECT_DOUBLE_EQ(back.depth[k], s.depth[k]) << k;
      EXPECT_DOUBLE_EQ(back.distance[k], s.distance[k]) << k;
    }
    int nbeams = 0;
    double tt[79], ax[79], al[79], an[79], hv[79], lo[79], draft = 1, ssv = 0;
    ASSERT_EQ(qzsys_hsmd_ttimes(0, nullptr, &s, &kind, &nbeams, tt, ax, al, an, hv, lo, &draft, &ssv, &error),
              QZ_SUCCESS);
    EXPECT_EQ(nbeams, 79);
    // Filled for all 79 beams, including the side that this ping did not measure.
    for (int i = 0; i < 79; i++) EXPECT_EQ(an[i], 40.0) << i;
    EXPECT_DOUBLE_EQ(ssv, 1490.0);
  }
}

TEST_F(Hsmd, FilesReadInTurnDoNotShareBeamAngles) {
  const Blob b = join({rev(100.0, "START"), raw(101.0, ping_with(1, {{10, 1500}, {30, 2000}}))});
  const auto alone = read_all(QZF_HSMDARAW, write(b, "b.mb101"));
  // The result is dropped on purpose: this read matters only for what it could leave behind. Its
  // 33 degrees on all 40 beams would alter the depths of beams 10 and 30 if they leaked into the
  // next file.
  read_all(QZF_HSMDARAW, write(join({rev(1.0, "START"), angles(2.0, std::vector<double>(40, 33.0))}), "a.mb101"));
  const auto after = read_all(QZF_HSMDARAW, write(b, "b2.mb101"));
  ASSERT_EQ(kinds(after), kinds(alone));
  EXPECT_DOUBLE_EQ(after[1].store.depth[10], alone[1].store.depth[10]);
  EXPECT_DOUBLE_EQ(after[1].store.depth[30], alone[1].store.depth[30]);
}

TEST_F(Hsmd, CutPastTwoAndFourGigabytesGivesTheTrueOffset) {
  // A record cut short by the end of a file past 2 and 4 GB: the warning
  // gives the record's offset, not the reader's count, which has wrapped.
  const Blob first = rev(100.0, "START");
  Blob cut = raw(101.0, ping_with(1, {{0, 1000}}));
  // Items are multiples of four bytes, so taking off 21 ends the file in the middle of one.
  cut.resize(cut.size() - 21);  // and not on an item's bounds
  const Blob bytes = join({first, cut});
  // The two positions lie just past the ranges of signed and unsigned 32-bit counts, and neither
  // is a multiple of four.
  for (const int format : {QZF_HSMDARAW, QZF_HSMDVRIH})
    for (const long long at : {(1LL << 31) + 3, (1LL << 32) + 5}) {
      SCOPED_TRACE(testing::Message() << format << " at " << at);
      int error = 0;
      const std::string err = qz::test::read_past_hole(dir.path("cut.mb101"), bytes, at, format, &error);
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
      // The offset is that of the cut record's first byte, not of the place where data ran out.
      // The start event is 440 bytes long, so for the first position it is 2147483651 + 440 =
      // 2147484091.
      const std::string where = "cut short inside a record at byte " + std::to_string(at + first.size());
      // The newline ends the match, so a number with further digits behind it does not pass.
      EXPECT_NE(err.find(where + "\n"), std::string::npos) << err;
    }
}

TEST_F(Hsmd, TruncatedBodiesAndRefusedWrites) {
  Blob cut = raw(101.0, ping_with(1, {{0, 1000}}));
  // Takes off the last two and a half doubles, so the data stops inside a value. The partial ping
  // must not appear as a record.
  cut.resize(cut.size() - 20);
  EXPECT_EQ(kinds(read(join({rev(100.0, "START"), cut}))), (std::vector<int>{10, kEof}));
  qzsys_hsmd s{};
  s.kind = QZ_DATA_DATA;
  // A ping kind with a transid that none of the record builders above uses. The writer has to
  // refuse it before putting out even a header, which the empty file at the end confirms.
  s.transid = 12;
  const auto path = dir.path("refused.mb101");
  void *wr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_HSMDARAW, &wr, &nb, &na, &ns, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_write_ping(0, wr, &s, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  qz_close(0, &wr, &error);
  EXPECT_TRUE(qz::test::read_file(path).empty());
}

}  // namespace

}  // namespace test_hsmd
