// OIC formats 141 and 142 on records built byte by byte: beams and sidescan
// derived from raw angle and sidescan channels against the test's own
// geometry, the processed blocks of 142, byte-identical copies, refused
// channel tables and truncated records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "sonarcore/formats/oic/qzsys_oic.h"
#include "sonarcore/formats/swathplus/tests/support/phasemb_test.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_oic {

namespace {

using qz::test::Bytes;
using qz::test::phasemb::Blob;
using qz::test::phasemb::first_difference;
using qz::test::phasemb::join;
using qz::test::phasemb::kBad;
using qz::test::phasemb::kEof;

struct Chan {
  uint8_t type = 0, side = 0, size = 0;
  int32_t n = 0;
  Blob data;  // big-endian samples
};

Chan shorts(uint8_t type, uint8_t side, const std::vector<int16_t> &v) {
  Chan c{type, side, 1, static_cast<int32_t>(v.size()), {}};
  Bytes b(QZ_BIG_ENDIAN);
  for (int16_t x : v) b.i16(x);
  c.data = b.data();
  return c;
}
Chan chars(uint8_t side, const std::vector<uint8_t> &v) {
  return Chan{0, side, 0, static_cast<int32_t>(v.size()), Blob(v.begin(), v.end())};
}

struct Fish {
  float depth = 100.0f, range = 50.0f, altitude = 10.0f, period = 0.2f, sv = 1500.0f, pitch = 0.0f;
  int32_t sec = 1700000000, usec = 250000;
  int32_t altitude_samples = 66;  // what the format 141 reader computes, so copies match
};

Blob record(const char *sync, uint8_t type, const std::string &client, const Fish &f, int32_t num_chan,
            const std::vector<Chan> &chans, bool with_counts = false) {
  Bytes b(QZ_BIG_ENDIAN);
  b.raw(sync, 3).u8(type).i32(7).i32(0).u8(static_cast<uint8_t>(client.size())).u8(1).i8(1).i8(2).i32(60);
  b.f32(1.0f).f32(2.0f).f32(3.0f).f32(2.5f).i32(f.sec).i32(f.usec).f32(0.0f).f32(30.0f).f32(f.depth).f32(f.range);
  b.f32(0.001f).f32(1.0f).f32(2.0f).f32(3.0f).f32(f.pitch).f32(0.0f).f32(0.0f).f32(174.5f).f32(-41.25f).f32(0.0f);
  b.f32(f.altitude).i32(f.altitude_samples).f32(f.period).f32(f.sv).i32(num_chan);
  for (int i = 0; i < 8; i++) b.i32(100 * i);
  for (size_t i = 0; i < 8; i++) {
    const Chan c = i < chans.size() ? chans[i] : Chan{};
    b.u8(c.type).u8(c.side).u8(c.size).u8(0).i32(12000).i32(c.n);
  }
  if (with_counts)
    for (int k = 0; k < 7; k++) b.i32(0);
  b.raw(client.data(), client.size());
  for (const Chan &c : chans) b.raw(c.data);
  return b.data();
}

// Ping p: port and starboard angle channels of 100 samples (the first
// 10 + p % 3 and 8 positive) and two sidescan channels of 1000 samples.
int port_positive(int p) { return 10 + p % 3; }
int16_t port_height(int j) { return static_cast<int16_t>(123 + j); }
int16_t stbd_height(int j) { return static_cast<int16_t>(130 + 2 * j); }
uint8_t ss_sample(int k) { return k % 5 == 0 ? 0 : static_cast<uint8_t>((k * 7) % 256); }

std::vector<Chan> ping_channels(int p) {
  std::vector<int16_t> port(100, 0), stbd(100, 0);
  for (int j = 0; j < port_positive(p); j++) port[j] = port_height(j);
  for (int j = 0; j < 8; j++) stbd[j] = stbd_height(j);
  std::vector<uint8_t> ss(1000);
  for (int k = 0; k < 1000; k++) ss[k] = ss_sample(k);
  return {shorts(1, 0, port), shorts(1, 1, stbd), chars(0, ss), chars(1, ss)};
}

Blob geo_ping(int p, const Fish &f = Fish{}) {
  Fish g = f;
  g.sec += p;
  return record("GEO", 0, "", g, 4, ping_channels(p));
}
Blob comment(const char *sync, bool counts = false) {
  return record(sync, 255, std::string("abc\0", 4), Fish{}, 0, {}, counts);
}

struct Arrays : qz::test::phasemb::Arrays {
  Arrays() : qz::test::phasemb::Arrays(4096, 4096) {}
};

class Oic : public qz::test::phasemb::ReaderTest {
 protected:
  void open(const Blob &bytes, int format) { open_path(write(bytes, "in.oic"), format); }
  int next() { return qz::test::phasemb::code(read()); }
  int extract(Arrays &a) { return qz::test::phasemb::extract(ptr, store(), a); }
};

Blob five_pings_and_comment() {
  return join({comment("GEO"), geo_ping(0), geo_ping(1), geo_ping(2), geo_ping(3), geo_ping(4)});
}

// The test's geometry at pitch 0: a height sample h at across-track x lies at
// depth fish depth + h; a sidescan sample k past the bottom sample A lies
// r·sqrt(1 - (A/k)²) across, with r half the sound path.
void expect_geo_ping(const Arrays &a, int p) {
  const int np = port_positive(p);
  const int nbeams = 2 * std::max(np, 8) + 1;
  ASSERT_EQ(a.nbath, nbeams);
  const int c = nbeams / 2;
  EXPECT_NEAR(a.bath[c], 110.0, 1e-4);  // nadir from the altitude
  EXPECT_NEAR(a.across[c], 0.0, 1e-4);
  for (int j = 0; j < np; j++) {
    SCOPED_TRACE("port " + std::to_string(j));
    EXPECT_NEAR(a.bath[c - 1 - j], 100.0 + 0.1 * port_height(j), 1e-4);
    EXPECT_NEAR(a.across[c - 1 - j], -(j + 0.5) * 0.5, 1e-4);
    EXPECT_EQ(a.flag[c - 1 - j], QZ_FLAG_NONE);
  }
  for (int j = 0; j < 8; j++) {
    SCOPED_TRACE("starboard " + std::to_string(j));
    EXPECT_NEAR(a.bath[c + 1 + j], 100.0 + 0.1 * stbd_height(j), 1e-4);
    EXPECT_NEAR(a.across[c + 1 + j], (j + 0.5) * 0.5, 1e-4);
  }
  for (int b = c + 9; b < nbeams; b++) {
    EXPECT_EQ(a.bath[b], 0.0);
    EXPECT_EQ(a.flag[b], QZ_FLAG_NULL);
  }
  // Bottom sample A = trunc(2 · 10 · 1000 / 1500 / 0.2) = 66.
  ASSERT_EQ(a.nss, 2000);
  const double dt = 0.2f / 1000.0f;
  for (int k : {67, 68, 500, 999}) {
    SCOPED_TRACE("sample " + std::to_string(k));
    const double r = 1500.0 * 0.5 * dt * k;
    const double across = r * std::sqrt(1.0 - (66.0 / k) * (66.0 / k));
    const int port = 66 - k + 1000, stbd = 933 + k;
    EXPECT_EQ(a.ss[port], ss_sample(k) == 0 ? -1.0e9 : ss_sample(k));
    EXPECT_EQ(a.ss[stbd], ss_sample(k));
    EXPECT_NEAR(a.ssx[port], -across, 1e-3);
    EXPECT_NEAR(a.ssx[stbd], across, 1e-3);
  }
  for (int p2 : {0, 66, 1933, 1999}) EXPECT_EQ(a.ss[p2], 0.0);
}

TEST_F(Oic, Format141DerivesBeamsAndSidescanFromTheChannels) {
  open(five_pings_and_comment(), QZF_OICGEODA);
  Arrays a;
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  ASSERT_EQ(extract(a), QZ_SUCCESS);
  EXPECT_STREQ(a.comment.data(), "abc");
  for (int p = 0; p < 5; p++) {
    SCOPED_TRACE(p);
    ASSERT_EQ(next(), QZ_DATA_DATA);
    ASSERT_EQ(extract(a), QZ_SUCCESS);
    EXPECT_NEAR(a.time_d, 1700000000.25 + p, 1e-6);
    EXPECT_NEAR(a.lon, 174.5, 1e-5);
    EXPECT_NEAR(a.speed, 9.0, 1e-5);
    expect_geo_ping(a, p);
  }
  EXPECT_EQ(next(), kEof);
}

TEST_F(Oic, Format142FromOurWriterKeepsBeamsAndCopiesAreByteIdentical) {
  const std::string geo = write(five_pings_and_comment(), "in.geo");
  const std::string ge2 = dir.path("out.ge2");
  // Format 141 to 142 through one store: the derived arrays are written.
  {
    open_path(geo, QZF_OICGEODA);
    void *out = nullptr;
    int nb = 0, na = 0, ns = 0, error = 0;
    ASSERT_EQ(qz_write_init(0, ge2.c_str(), QZF_OICTOVEX, &out, &nb, &na, &ns, &error), QZ_SUCCESS);
    const auto r = qz::test::copy_records(ptr, out);
    EXPECT_EQ(r.records_written, 6);
    qz_close(0, &out, &error);
    close();
  }
  open_path(ge2, QZF_OICTOVEX);
  Arrays a;
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  for (int p = 0; p < 5; p++) {
    SCOPED_TRACE(p);
    ASSERT_EQ(next(), QZ_DATA_DATA);
    ASSERT_EQ(extract(a), QZ_SUCCESS);
    expect_geo_ping(a, p);
  }
  EXPECT_EQ(next(), kEof);
  close();
  for (const auto &[path, format] : {std::pair{geo, QZF_OICGEODA}, std::pair{ge2, QZF_OICTOVEX}}) {
    SCOPED_TRACE(format);
    const std::string copy = path + ".copy";
    const auto r = qz::test::copy_file(format, path, copy);
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.records_written, 6);
    EXPECT_EQ(first_difference(qz::test::read_file(copy), qz::test::read_file(path)), -1);
  }
}

TEST_F(Oic, EditedFlagsSurviveFormat142) {
  const std::string geo = write(join({geo_ping(0)}), "one.geo");
  const std::string ge2 = dir.path("one.ge2");
  open_path(geo, QZF_OICGEODA);
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, ge2.c_str(), QZF_OICTOVEX, &out, &nb, &na, &ns, &error), QZ_SUCCESS);
  ASSERT_EQ(next(), QZ_DATA_DATA);
  static_cast<qzsys_oic *>(store())->beamflag[3] = QZ_FLAG_FLAG | QZ_FLAG_MANUAL;
  ASSERT_EQ(qz_write_ping(0, out, store(), &error), QZ_SUCCESS);
  qz_close(0, &out, &error);
  close();
  open_path(ge2, QZF_OICTOVEX);
  ASSERT_EQ(next(), QZ_DATA_DATA);
  EXPECT_EQ(static_cast<qzsys_oic *>(store())->beamflag[3], QZ_FLAG_FLAG | QZ_FLAG_MANUAL);
}

// Channel tables that leave the record's end unknown or wrong: -9, and the
// next record still reads.
TEST_F(Oic, RefusedChannelTablesAndTruncatedRecords) {
  Chan bad_size = ping_channels(0)[0];
  bad_size.size = 7;
  Chan negative = ping_channels(0)[0];
  negative.n = -5;
  negative.data.clear();
  Chan huge = ping_channels(0)[0];
  huge.n = 0x20000000;
  huge.data.clear();
  const struct Case {
    const char *what;
    Blob bad;
  } cases[] = {
      {"num_chan 0", record("GEO", 0, "", Fish{}, 0, {})},
      {"num_chan 9", record("GEO", 0, "", Fish{}, 9, {})},
      {"size code 7", record("GEO", 0, "", Fish{}, 1, {bad_size})},
      {"negative num_samples", record("GEO", 0, "", Fish{}, 1, {negative})},
      {"num_samples past the file", record("GEO", 0, "", Fish{}, 1, {huge})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    open(join({c.bad, geo_ping(1)}), QZF_OICGEODA);
    EXPECT_EQ(codes(), (std::vector<int>{kBad, QZ_DATA_DATA, kEof}));
    close();
  }
  // Cut in the header: end of data. Cut in the channel data: the channel's
  // count runs past the end of the file, then end of data.
  Blob in_header = geo_ping(2);
  in_header.resize(200);
  open(join({geo_ping(1), in_header}), QZF_OICGEODA);
  EXPECT_EQ(codes(), (std::vector<int>{QZ_DATA_DATA, kEof}));
  close();
  Blob in_data = geo_ping(2);
  in_data.resize(in_data.size() - 100);
  open(join({geo_ping(1), in_data}), QZF_OICGEODA);
  EXPECT_EQ(codes(), (std::vector<int>{QZ_DATA_DATA, kBad, kEof}));
}

// Bytes that are no record are passed over up to the next sync, whether the
// sync lies within a header's length of where the search starts or beyond;
// each ping found is the one written after the junk.
TEST_F(Oic, JunkBeforeARecordIsPassedOver) {
  const Blob near_junk = {'G', 'E', 0, 'G', 'E', 'G', 1, 2};  // partial syncs, shorter than a header
  const Blob far_junk(300, 'G');                               // past a header's length
  Blob cut = geo_ping(3);
  cut.resize(100);
  const struct Case {
    const char *what;
    Blob bytes;
    std::vector<int> pings;  // -1 where no ping is expected
  } cases[] = {
      {"junk first", join({near_junk, geo_ping(1), geo_ping(2)}), {1, 2}},
      {"junk between", join({geo_ping(1), near_junk, geo_ping(2)}), {1, 2}},
      {"long junk between", join({geo_ping(1), far_junk, geo_ping(2)}), {1, 2}},
      {"junk then a cut header", join({geo_ping(1), near_junk, cut}), {1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    open(c.bytes, QZF_OICGEODA);
    for (int p : c.pings) {
      ASSERT_EQ(next(), QZ_DATA_DATA);
      Arrays a;
      ASSERT_EQ(extract(a), QZ_SUCCESS);
      EXPECT_EQ(a.time_d, 1700000000.25 + p);
      expect_geo_ping(a, p);
    }
    EXPECT_EQ(next(), kEof);
    close();
  }
}

// A format 142 survey record whose header counts cannot be backed by the
// file, a comment whose counts exceed the work area, and mixed channel
// roles: refused or decoded without a write outside the arrays.
TEST_F(Oic, Format142CountsAndOddChannelTables) {
  const auto ge2 = [](uint8_t type, int32_t beams, int32_t amps, int32_t pixels) {
    Blob r = record("GE2", type, "", Fish{}, 1, {chars(0, {1, 2})}, true);
    qz::put_be<int32_t>(r.data() + 248, beams);
    qz::put_be<int32_t>(r.data() + 252, amps);
    qz::put_be<int32_t>(r.data() + 264, pixels);
    return r;
  };
  const Blob good = ge2(0, 0, 0, 0);
  const struct Case {
    const char *what;
    Blob bad;
  } cases[] = {
      {"negative beams", ge2(0, -1, 0, 0)},
      {"beams past the file", ge2(0, 1 << 24, 0, 0)},
      {"negative pixels", ge2(0, 0, 0, -3)},
      {"comment counts beyond the work area", ge2(255, 10, 0, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    open(join({c.bad, good}), QZF_OICTOVEX);
    EXPECT_EQ(codes(), (std::vector<int>{kBad, QZ_DATA_DATA, kEof}));
    close();
  }
  // Port multibeam beside a starboard angle channel; a comment of nine
  // channels and 255 bytes of client text keeps eight and 252.
  Chan mb{2, 0, 4, 3, {}};
  Bytes triples(QZ_BIG_ENDIAN);
  for (int k = 0; k < 3; k++) triples.f32(0.01f * (k + 1)).f32(10.0f * k).f32(5.0f);
  mb.data = triples.data();
  std::vector<int16_t> heights(40, 0);
  for (int j = 0; j < 30; j++) heights[j] = 100;
  Blob nine = record("GEO", 255, std::string(255, 'c'), Fish{}, 9, std::vector<Chan>(8, chars(0, {1, 2, 3})));
  open(join({record("GEO", 0, "", Fish{}, 2, {mb, shorts(1, 1, heights)}), nine, geo_ping(0)}), QZF_OICGEODA);
  EXPECT_EQ(codes(), (std::vector<int>{QZ_DATA_DATA, QZ_DATA_COMMENT, QZ_DATA_DATA, kEof}));
}

// A channel table claiming more samples than the store's buffer holds is not
// written at all, rather than read past the buffer.
TEST_F(Oic, ChannelLargerThanItsBufferIsNotWritten) {
  open(geo_ping(0), QZF_OICGEODA);
  ASSERT_EQ(next(), QZ_DATA_DATA);
  static_cast<qzsys_oic *>(store())->channel[2].num_samples = 5000;
  const std::string out_path = dir.path("out.geo");
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, out_path.c_str(), QZF_OICGEODA, &out, &nb, &na, &ns, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_write_ping(0, out, store(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  qz_close(0, &out, &error);
  EXPECT_TRUE(qz::test::read_file(out_path).empty());
}

TEST_F(Oic, NegativeAltitudeGivesNoSidescan) {
  Fish f;
  f.altitude = -10.0f;
  open(geo_ping(0, f), QZF_OICGEODA);
  ASSERT_EQ(next(), QZ_DATA_DATA);
  Arrays a;
  ASSERT_EQ(extract(a), QZ_SUCCESS);
  EXPECT_EQ(a.nss, 0);
  EXPECT_EQ(a.nbath, 21);
  EXPECT_NEAR(a.bath[11], 100.0 + 0.1 * stbd_height(0), 1e-4);
}

// A channel of big-endian samples of any type.
template <typename T>
Chan typed(uint8_t type, uint8_t side, uint8_t size, const std::vector<T> &v) {
  Chan c{type, side, size, static_cast<int32_t>(v.size()), {}};
  Bytes b(QZ_BIG_ENDIAN);
  for (T x : v) {
    if constexpr (std::is_same_v<T, float>)
      b.f32(x);
    else if constexpr (sizeof(T) == 4)
      b.i32(x);
    else if constexpr (sizeof(T) == 2)
      b.i16(x);
    else
      b.u8(x);
  }
  c.data = b.data();
  return c;
}

// What a beam or pixel at `roll` and `range` reads as through the takeoff
// angles of roll and pitch, rounded to the store's floats.
struct Placed {
  float across, along, bath;
};
Placed through_takeoff(double pitch, double roll, double range, double depth) {
  constexpr double kDtr = M_PI / 180.0;
  double theta = 0, phi = 0;
  int error = 0;
  qz_rollpitch_to_takeoff(0, pitch, roll, &theta, &phi, &error);
  const double st = std::sin(theta * kDtr);
  return {static_cast<float>(std::cos(phi * kDtr) * st * range), static_cast<float>(std::sin(phi * kDtr) * st * range),
          static_cast<float>(depth + std::cos(theta * kDtr) * range)};
}

// Equal, both NaN, or within 1e-9 (what separates neighbouring floats near 0).
bool same(double got, double want) {
  return got == want || (std::isnan(got) && std::isnan(want)) || std::fabs(got - want) <= 1e-9;
}

// Beams and pixels of a ping read whatever the pitch, sample types and the
// runs of resolved heights (longer than the reader's blocks, broken, odd
// values): each as the takeoff angles of its roll give it.
TEST_F(Oic, Format141BeamsAndPixelsAreThoseOfTheTakeoffAngles) {
  constexpr int kN = 300;
  // Heights resolved from sample `first` to `last`, but not at `hole`.
  const auto heights = [](int first, int last, int hole, double base) {
    std::vector<double> h(kN, 0.0);
    for (int j = first; j <= last; j++) h[j] = j == hole ? 0.0 : base + 0.37 * j + 3.0 * std::sin(0.1 * j);
    return h;
  };
  const auto as = [](const std::vector<double> &v, auto t, double scale) {
    std::vector<decltype(t)> out;
    for (double x : v) out.push_back(static_cast<decltype(t)>(x * scale));
    return out;
  };
  std::vector<double> port = heights(5, 150, 80, 12.0), stbd = heights(3, 120, -1, 14.0), ss(kN);
  // Runs of 278 and 10 heights: longer than the reader takes at once, and
  // shorter than its vectors.
  const std::vector<double> long_run = heights(2, 290, 280, 9.0);
  for (int k = 0; k < kN; k++) ss[k] = k % 7 == 0 ? 0 : 1 + (k * 37) % 250;
  std::vector<double> odd = port;
  odd[10] = std::nan("");
  odd[11] = INFINITY;
  odd[12] = 1e30;
  odd[13] = 1e-30;
  const struct Case {
    const char *what;
    float pitch;
    std::vector<Chan> chans;  // sidescan port, starboard; heights port, starboard
    float range = 50.0f;      // 50 / 300: across-track distances that are not floats
  } cases[] = {
      {"pitch 0, 16 bits",
       0.0f,
       {typed(0, 0, 1, as(ss, int16_t{}, 1)), typed(0, 1, 1, as(ss, int16_t{}, 1)),
        typed(1, 0, 1, as(port, int16_t{}, 10)), typed(1, 1, 1, as(stbd, int16_t{}, 10))}},
      {"pitch -0", -0.0f,
       {typed(0, 0, 1, as(ss, int16_t{}, 1)), typed(0, 1, 1, as(ss, int16_t{}, 1)),
        typed(1, 0, 1, as(port, int16_t{}, 10)), typed(1, 1, 1, as(stbd, int16_t{}, 10))}},
      {"pitch 2.5, 8-bit sidescan, 32-bit heights",
       2.5f,
       {typed(0, 0, 0, as(ss, uint8_t{}, 1)), typed(0, 1, 0, as(ss, uint8_t{}, 1)),
        typed(1, 0, 2, as(port, int32_t{}, 10)), typed(1, 1, 2, as(stbd, int32_t{}, 10))}},
      {"pitch 1.5, 16 bits, across-track distances that are floats (75 / 300)",
       1.5f,
       {typed(0, 0, 1, as(ss, int16_t{}, 1)), typed(0, 1, 1, as(ss, int16_t{}, 1)),
        typed(1, 0, 1, as(port, int16_t{}, 10)), typed(1, 1, 1, as(stbd, int16_t{}, 10))},
       75.0f},
      {"pitch 0.7, 16 bits, a long run and a short one",
       0.7f,
       {typed(0, 0, 1, as(ss, int16_t{}, 1)), typed(0, 1, 1, as(ss, int16_t{}, 1)),
        typed(1, 0, 1, as(long_run, int16_t{}, 10)), typed(1, 1, 1, as(long_run, int16_t{}, 10))}},
      {"pitch -3, floats with NaN, infinite, huge and tiny heights",
       -3.0f,
       {typed(0, 0, 3, as(ss, float{}, 0.5)), typed(0, 1, 2, as(ss, int32_t{}, 1000)),
        typed(1, 0, 3, as(odd, float{}, 1)), typed(1, 1, 3, as(stbd, float{}, 1))}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fish f;
    f.pitch = c.pitch;
    f.range = c.range;
    f.altitude_samples = 19;  // as the reader has it, so that nothing else differs
    open(record("GEO", 0, "", f, 4, c.chans), QZF_OICGEODA);
    ASSERT_EQ(next(), QZ_DATA_DATA);
    Arrays a;
    ASSERT_EQ(extract(a), QZ_SUCCESS);
    const auto &s = *static_cast<const qzsys_oic *>(store());
    // Beams: the m-th positive height out from the fish, m + 1 out from the centre.
    const int c0 = a.nbath / 2;
    for (int side = 0; side < 2; side++) {
      const Chan &ch = c.chans[2 + side];
      const float step = f.range / static_cast<float>(kN);
      int m = 0;
      for (int j = 0; j < kN; j++) {
        double h = 0;
        if (ch.size == 3)
          h = qz::get_be<float>(ch.data.data() + 4 * j);
        else
          h = 0.1 * (ch.size == 1 ? qz::get_be<int16_t>(ch.data.data() + 2 * j) : qz::get_be<int32_t>(ch.data.data() + 4 * j));
        if (!(h > 0.0)) continue;
        const double x = (side == 0 ? -1.0 : 1.0) * (j + 0.5) * step, range = std::sqrt(h * h + x * x);
        const double roll = std::acos(x / range) * 180.0 / M_PI;
        const int b = side == 0 ? c0 - 1 - m : c0 + 1 + m;
        m++;
        const Placed want = through_takeoff(c.pitch, roll, range, f.depth);
        SCOPED_TRACE("beam " + std::to_string(b));
        EXPECT_PRED2(same, a.across[b], want.across);
        EXPECT_PRED2(same, a.along[b], want.along);
        EXPECT_PRED2(same, a.bath[b], want.bath);
        EXPECT_PRED2(same, s.tt[b], static_cast<float>(2.0 * range / f.sv));
        EXPECT_PRED2(same, s.angle[b], static_cast<float>(roll));
      }
    }
    // Pixels: sample k past the bottom sample at its share of the ping's range.
    ASSERT_EQ(a.nss, 2 * kN);
    const int bottom = static_cast<int>(2.0 * f.altitude * kN / f.sv / f.period);  // 19 (6000 / 1500 / 0.2f)
    const float dt = f.period / static_cast<float>(kN);
    for (int k = bottom + 1; k < kN; k++) {
      const double incidence = std::asin(static_cast<double>(bottom) / k) * 180.0 / M_PI, range = f.sv * 0.5 * dt * k;
      for (int side = 0; side < 2; side++) {
        const int p = side == 0 ? bottom - k + kN : kN + k - bottom - 1;
        const Placed want = through_takeoff(c.pitch, side == 0 ? 180.0 - incidence : incidence, range, 0.0);
        SCOPED_TRACE("pixel " + std::to_string(p));
        EXPECT_PRED2(same, a.ssx[p], want.across);
        EXPECT_PRED2(same, a.ssl[p], want.along);
      }
    }
    close();
  }
}

// Travel times are 2·range / sound velocity to the bit, as the takeoff
// angles' beams have them, for any sound velocity: one not round, one of
// the other sign, 0 and one so small the times overflow (both left to the
// reference), and an infinite one (times of 0). The beams' places do not
// depend on it.
TEST_F(Oic, Format141TravelTimesWhateverTheSoundVelocity) {
  constexpr int kN = 300, kFirst = 4, kLast = 250;
  std::vector<int16_t> heights(kN, 0);
  for (int j = kFirst; j < kLast; j++) heights[j] = static_cast<int16_t>(120 + (j * 7) % 40);  // decimetres
  for (const float sv : {1500.0f, 1487.3f, -1500.0f, 0.0f, 1e-39f, INFINITY}) {
    SCOPED_TRACE(sv);
    Fish f;
    f.pitch = 1.5f;
    f.sv = sv;
    open(record("GEO", 0, "", f, 2, {typed(1, 0, 1, heights), typed(1, 1, 1, heights)}), QZF_OICGEODA);
    ASSERT_EQ(next(), QZ_DATA_DATA);
    Arrays a;
    ASSERT_EQ(extract(a), QZ_SUCCESS);
    ASSERT_EQ(a.nbath, 2 * (kLast - kFirst) + 1);
    const auto &s = *static_cast<const qzsys_oic *>(store());
    const float step = f.range / static_cast<float>(kN);
    for (int side = 0; side < 2; side++)
      for (int j = kFirst; j < kLast; j++) {
        const double h = 0.1 * heights[j], x = (side == 0 ? -1.0 : 1.0) * (j + 0.5) * step;
        const double range = std::sqrt(h * h + x * x), roll = std::acos(x / range) * 180.0 / M_PI;
        const int b = a.nbath / 2 + (side == 0 ? -1 : 1) * (j - kFirst + 1);
        SCOPED_TRACE("beam " + std::to_string(b));
        EXPECT_EQ(s.tt[b], static_cast<float>(2.0 * range / sv));
        const Placed want = through_takeoff(f.pitch, roll, range, f.depth);
        EXPECT_PRED2(same, a.across[b], want.across);
        EXPECT_PRED2(same, a.along[b], want.along);
        EXPECT_PRED2(same, a.bath[b], want.bath);
      }
    close();
  }
}

// A ping after a fuller one: every entry its own beams and pixels leave
// reads 0, whatever the fuller ping left in the store's arrays. The second
// ping's beams leave both ends and the centre (no centre beam beside a
// multibeam channel); its bottom lies further out, so fewer pixels.
TEST_F(Oic, Format141EntriesNoBeamOrPixelReachesAreZeroAfterAFullerPing) {
  constexpr int kN = 100;
  const auto heights = [](int positive) {
    std::vector<int16_t> h(kN, 0);
    for (int j = 0; j < positive; j++) h[j] = static_cast<int16_t>(150 + 3 * j);
    return h;
  };
  std::vector<int16_t> ss(kN);
  for (int k = 0; k < kN; k++) ss[k] = static_cast<int16_t>(1 + k);
  Fish near, far;
  near.pitch = far.pitch = 1.5f;
  near.altitude = 3.2f;  // bottom sample 2 (trunc(2 · 3.2 · 100 / 1500 / 0.2))
  far.altitude = 30.5f;  // bottom sample 20
  const Chan ss_port = typed(0, 0, 1, ss), ss_stbd = typed(0, 1, 1, ss);
  open(join({record("GEO", 0, "", near, 4,
                    {ss_port, ss_stbd, typed(1, 0, 1, heights(kN)), typed(1, 1, 1, heights(kN))}),
             record("GEO", 0, "", far, 4,
                    {ss_port, ss_stbd, typed(1, 0, 1, heights(10)), typed(2, 1, 1, heights(4))})}),
       QZF_OICGEODA);
  Arrays a;
  ASSERT_EQ(next(), QZ_DATA_DATA);
  ASSERT_EQ(extract(a), QZ_SUCCESS);
  ASSERT_EQ(a.nbath, 2 * kN + 1);
  ASSERT_EQ(next(), QZ_DATA_DATA);
  ASSERT_EQ(extract(a), QZ_SUCCESS);
  // 21 beams of the heights, 100 more of the multibeam channel: centre 60,
  // port beams 50 to 59, starboard 61 to 64.
  ASSERT_EQ(a.nbath, 121);
  const auto &s = *static_cast<const qzsys_oic *>(store());
  for (int b = 0; b < a.nbath; b++) {
    SCOPED_TRACE("beam " + std::to_string(b));
    if ((b >= 50 && b < 60) || (b >= 61 && b < 65)) {
      EXPECT_NE(a.bath[b], 0.0);
      continue;
    }
    EXPECT_EQ(a.flag[b], QZ_FLAG_NULL);
    for (double v : {a.bath[b], a.across[b], a.along[b], double{s.tt[b]}, double{s.angle[b]}}) EXPECT_EQ(v, 0.0);
  }
  // Pixels of samples 21 to 99 each side.
  ASSERT_EQ(a.nss, 2 * kN);
  for (int p = 0; p < a.nss; p++) {
    SCOPED_TRACE("pixel " + std::to_string(p));
    if (p >= 21 && p <= 178) {
      EXPECT_NE(a.ssx[p], 0.0);
      continue;
    }
    for (double v : {a.ss[p], a.ssx[p], a.ssl[p]}) EXPECT_EQ(v, 0.0);
  }
}

// A format 142 survey record of one empty channel and the processed blocks
// of the counts given; beam i holds depth 50 + i and pixel k value k + 1.
Blob ge2_ping(int32_t beams, int32_t amps, int32_t pixels) {
  Blob r = record("GE2", 0, "", Fish{}, 1, {Chan{}}, true);
  qz::put_be<int32_t>(r.data() + 248, beams);
  qz::put_be<int32_t>(r.data() + 252, amps);
  qz::put_be<int32_t>(r.data() + 264, pixels);
  Bytes b(QZ_BIG_ENDIAN);
  for (int i = 0; i < beams; i++) b.u8(QZ_FLAG_NONE);
  for (int k = 0; k < 5; k++)
    for (int i = 0; i < beams; i++) b.f32(50.0f + i);
  for (int i = 0; i < amps; i++) b.u8(0);
  for (int k = 0; k < 3; k++)
    for (int i = 0; i < pixels; i++) b.f32(1.0f + i);
  return join({r, b.data()});
}

// Processed blocks built byte by byte, a value of its own in every entry of
// every array, at counts that end each block part way into a vector.
TEST_F(Oic, Format142BlocksReadAsTheirBytesHold) {
  constexpr int kBeams = 37, kAmps = 12, kPixels = 45;
  Blob head = record("GE2", 0, "", Fish{}, 1, {Chan{}}, true);
  qz::put_be<int32_t>(head.data() + 248, kBeams);
  qz::put_be<int32_t>(head.data() + 252, kAmps);
  qz::put_be<int32_t>(head.data() + 264, kPixels);
  const auto value = [](int block, int i) {
    return 1000.0f * static_cast<float>(block) + static_cast<float>(i) + 0.25f;
  };
  const auto flag = [](int i) { return static_cast<uint8_t>(i % 3 == 0 ? QZ_FLAG_NULL : QZ_FLAG_NONE); };
  Bytes b(QZ_BIG_ENDIAN);
  for (int i = 0; i < kBeams; i++) b.u8(flag(i));
  for (int k = 0; k < 5; k++)  // bath, across, along, travel time, angle
    for (int i = 0; i < kBeams; i++) b.f32(value(k, i));
  for (int i = 0; i < kAmps / 4; i++) b.f32(value(5, i));  // kAmps bytes: three floats
  for (int k = 6; k < 9; k++)
    for (int i = 0; i < kPixels; i++) b.f32(value(k, i));
  open(join({head, b.data()}), QZF_OICTOVEX);
  Arrays a;
  ASSERT_EQ(next(), QZ_DATA_DATA);
  ASSERT_EQ(extract(a), QZ_SUCCESS);
  ASSERT_EQ(a.nbath, kBeams);
  ASSERT_EQ(a.namp, kAmps);
  ASSERT_EQ(a.nss, kPixels);
  std::vector<double> tt(kBeams), angles(kBeams), forward(kBeams), null(kBeams), heave(kBeams), along(kBeams);
  int kind = 0, n = 0, error = 0;
  double draft = 0, ssv = 0;
  ASSERT_EQ(qz_ttimes(0, ptr, store(), &kind, &n, tt.data(), angles.data(), forward.data(), null.data(), heave.data(),
                      along.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  ASSERT_EQ(n, kBeams);
  for (int i = 0; i < kBeams; i++) {
    SCOPED_TRACE("beam " + std::to_string(i));
    EXPECT_EQ(static_cast<uint8_t>(a.flag[i]), flag(i));
    EXPECT_EQ(a.bath[i], value(0, i));
    EXPECT_EQ(a.across[i], value(1, i));
    EXPECT_EQ(a.along[i], value(2, i));
    EXPECT_EQ(tt[i], value(3, i));
  }
  for (int i = 0; i < kAmps; i++) EXPECT_EQ(a.amp[i], i < kAmps / 4 ? value(5, i) : 0.0f) << "amplitude " << i;
  for (int i = 0; i < kPixels; i++) {
    SCOPED_TRACE("pixel " + std::to_string(i));
    EXPECT_EQ(a.ss[i], value(6, i));
    EXPECT_EQ(a.ssx[i], value(7, i));
    EXPECT_EQ(a.ssl[i], value(8, i));
  }
}

// What a record leaves past its counts, up to the maxima told at open, is
// cleared on every qz_get_all (flags to null, the rest to +0.0 bit for bit)
// whatever the caller wrote there since the last call; comments and records
// of fewer entries than the one before included.
TEST_F(Oic, GetAllClearsPastTheCountsWhateverTheCallerWrote) {
  const Blob empty_ping = record("GEO", 0, "", Fish{}, 1, {Chan{}});
  const struct Case {
    const char *what;
    int format;
    Blob bytes;
    int pings;
  } cases[] = {
      {"141", QZF_OICGEODA, join({geo_ping(0), comment("GEO"), geo_ping(1), empty_ping, geo_ping(2)}), 4},
      {"142", QZF_OICTOVEX,
       join({ge2_ping(1024, 256, 2048), comment("GE2", true), ge2_ping(700, 3, 1500), ge2_ping(0, 0, 0),
             ge2_ping(5, 256, 7)}),
       4},
  };
  const double marks[] = {-0.0, std::nan(""), 7.5};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    open(c.bytes, c.format);
    int format = c.format, nb = 0, na = 0, ns = 0, error = 0;
    ASSERT_EQ(qz_format_dimensions(0, &format, &nb, &na, &ns, &error), QZ_SUCCESS);
    Arrays a;
    for (std::vector<double> *v : {&a.bath, &a.across, &a.along, &a.amp}) v->resize(static_cast<size_t>(nb));
    for (std::vector<double> *v : {&a.ss, &a.ssx, &a.ssl}) v->resize(static_cast<size_t>(ns));
    a.flag.resize(static_cast<size_t>(nb));
    const auto cleared = [](const std::vector<double> &v, int from, int to) {
      for (int i = from; i < to; i++)
        if (std::signbit(v[i]) || v[i] != 0.0) return i;
      return -1;
    };
    int pings = 0;
    for (int call = 0; call < 10; call++) {
      std::fill(a.flag.begin(), a.flag.end(), 0x5a);
      for (std::vector<double> *v : {&a.bath, &a.across, &a.along, &a.amp, &a.ss, &a.ssx, &a.ssl})
        std::fill(v->begin(), v->end(), marks[call % 3]);
      const int status = qz::test::phasemb::get_all(ptr, a, &error);
      if (status != QZ_SUCCESS && error > 0) break;
      ASSERT_EQ(status, QZ_SUCCESS) << "call " << call;
      SCOPED_TRACE("call " + std::to_string(call));
      pings += a.kind == QZ_DATA_DATA ? 1 : 0;
      EXPECT_EQ(std::count(a.flag.begin() + a.nbath, a.flag.end(), char{QZ_FLAG_NULL}), nb - a.nbath);
      for (const std::vector<double> *v : {&a.bath, &a.across, &a.along}) EXPECT_EQ(cleared(*v, a.nbath, nb), -1);
      EXPECT_EQ(cleared(a.amp, a.namp, na), -1);
      for (const std::vector<double> *v : {&a.ss, &a.ssx, &a.ssl}) EXPECT_EQ(cleared(*v, a.nss, ns), -1);
    }
    EXPECT_EQ(pings, c.pings);
    close();
  }
}

TEST_F(Oic, CommentsInsertedAreCutToTheClientArea) {
  open(comment("GEO"), QZF_OICGEODA);
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  const int zero_t[7] = {};
  const std::vector<double> none(8);
  const std::vector<char> flags(8);
  int error = 0;
  const std::string long_text(300, 'x');
  ASSERT_EQ(qz_insert(0, ptr, store(), QZ_DATA_COMMENT, zero_t, 0.0, 0, 0, 0, 0, 0, 0, 0, flags.data(), none.data(),
                      none.data(), none.data(), none.data(), none.data(), none.data(), none.data(),
                      long_text.c_str(), &error),
            QZ_SUCCESS);
  const auto &s = *static_cast<const qzsys_oic *>(store());
  EXPECT_EQ(s.client_size, 252);
  EXPECT_EQ(s.client[251], '\0');
  EXPECT_EQ(s.type, 255);
  int kind = 0, nbeams = 0;
  double d[8] = {};
  EXPECT_EQ(qz_ttimes(0, ptr, store(), &kind, &nbeams, d, d, d, d, d, d, &d[0], &d[1], &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
}

// A ping time given back unchanged keeps its microseconds (1700000000.000001
// is a hair below in binary); a fraction that rounds to a whole second
// carries into the seconds.
TEST(OicStore, TimeGivenBackKeepsItsMicroseconds) {
  void *ptr = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_oic_alloc(0, nullptr, &ptr, &error), QZ_SUCCESS);
  auto &s = *static_cast<qzsys_oic *>(ptr);
  s.kind = QZ_DATA_DATA;
  const auto given_back = [&](double shift) {
    int kind = 0, time_i[7] = {};
    double t = 0, lon = 0, lat = 0, speed = 0, heading = 0, draft = 0, roll = 0, pitch = 0, heave = 0;
    ASSERT_EQ(qzsys_oic_extract_nav(0, nullptr, ptr, &kind, time_i, &t, &lon, &lat, &speed, &heading, &draft, &roll,
                                    &pitch, &heave, &error),
              QZ_SUCCESS);
    ASSERT_EQ(qzsys_oic_insert_nav(0, nullptr, ptr, time_i, t + shift, lon, lat, speed, heading, draft, roll, pitch,
                                   heave, &error),
              QZ_SUCCESS);
  };
  for (const int32_t usec : {1, 1995, 6980, 999999}) {
    SCOPED_TRACE(usec);
    s.sec = 1700000000;
    s.usec = usec;
    given_back(0.0);
    EXPECT_EQ(s.sec, 1700000000);
    EXPECT_EQ(s.usec, usec);
  }
  s.usec = 999999;
  given_back(0.0000007);
  EXPECT_EQ(s.sec, 1700000001);
  EXPECT_EQ(s.usec, 0);
  EXPECT_EQ(qzsys_oic_deall(0, nullptr, &ptr, &error), QZ_SUCCESS);
}

}  // namespace

}  // namespace test_oic
