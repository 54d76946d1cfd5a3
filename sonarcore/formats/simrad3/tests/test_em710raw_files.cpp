// Format 58 against real datagram files: reading to the end, ping assembly,
// navigation, byte-exact copies, damaged copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "em710_support.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_em710raw_files {

using namespace em710test;

namespace {

struct Sample {
  const char *name;
  int surveys;  // survey records the assembly gives
};

constexpr Sample kSamples[] = {
    {"em2040_0077_belgica.all", 9},
    {"em710_g.all", 10},
    {"em2045_a_y.all", 35},
};

double ping_time(int date, int msec) {
  const int t[7] = {date / 10000,      date / 100 % 100, date % 100,        msec / 3600000,
                    msec / 60000 % 60, msec / 1000 % 60, msec % 1000 * 1000};
  double d = 0.0;
  qz_get_time(0, t, &d);
  return d;
}

int32_t le_i32(const Bytes &b, std::size_t at) {
  int32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
uint16_t le_u16(const Bytes &b, std::size_t at) {
  uint16_t v;
  std::memcpy(&v, &b[at], 2);
  return v;
}

// A fix of a position datagram, decoded here from its bytes.
struct Fix {
  double t, lon, lat, speed, course;  // s, degrees, m/s, degrees
};

// The fixes that should place the pings: those of the system marked active
// (descriptor bit 7) when the file marks one, else those of the first
// system seen; each later in time than the one before.
std::vector<Fix> feeding_fixes(const std::vector<Datagram> &pos) {
  bool marked = false;
  for (const Datagram &g : pos) marked = marked || (g.bytes[36] & 0x80);
  int first = -1;
  std::vector<Fix> fixes;
  for (const Datagram &g : pos) {
    const int system = g.bytes[36];
    if (marked ? !(system & 0x80) : (first >= 0 && (system & 3) != first)) continue;
    if (first < 0) first = system & 3;
    const Fix f{ping_time(le_i32(g.bytes, 8), le_i32(g.bytes, 12)), le_i32(g.bytes, 24) * 1e-7,
                le_i32(g.bytes, 20) * 5e-8, le_u16(g.bytes, 30) * 0.01, le_u16(g.bytes, 32) * 0.01};
    if (fixes.empty() || f.t > fixes.back().t) fixes.push_back(f);
  }
  return fixes;
}

// Where linear interpolation in time between the fixes puts time t; before
// the first fix or after the last, the nearest two fixes extrapolated, or
// a single fix carried along its course at its speed.
void expected_position(const std::vector<Fix> &f, double t, double *lon, double *lat) {
  if (f.size() == 1) {
    const double dist = (t - f[0].t) * f[0].speed, c = f[0].course * M_PI / 180.0;
    *lat = f[0].lat + std::cos(c) * dist / 111132.954;
    *lon = f[0].lon + std::sin(c) * dist / (111319.49 * std::cos(f[0].lat * M_PI / 180.0));
    return;
  }
  std::size_t j = 1;
  while (j + 1 < f.size() && f[j].t < t) ++j;
  const double k = (t - f[j - 1].t) / (f[j].t - f[j - 1].t);
  *lon = f[j - 1].lon + (f[j].lon - f[j - 1].lon) * k;
  *lat = f[j - 1].lat + (f[j].lat - f[j - 1].lat) * k;
}

}  // namespace

// Every ping is placed within 0.25 m of the feeding system's track: linear
// interpolation in time between its fixes, extrapolated before the first
// fix and after the last.
TEST(Em710rawFiles, PingPositionsFollowTheFeedingSystem) {
  for (const Sample &s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string path = sample(s.name);
    QZ_REQUIRE_FILE(path);
    const std::vector<Fix> fixes = feeding_fixes(of_type(walk(qz::test::read_file(path)), 'P'));
    ASSERT_FALSE(fixes.empty());
    Reader r(path);
    ASSERT_TRUE(r.ok());
    int error = 0, pings = 0;
    double worst = 0.0;
    while (r.next(&error) == QZ_SUCCESS) {
      if (r.store()->kind != QZ_DATA_DATA) continue;
      ++pings;
      const qzsys_simrad3_ping &p = r.store()->pings[r.store()->ping_index];
      ASSERT_NE(p.png_latitude, QZSYS_SIMRAD3_INVALID_INT);
      double lon = 0.0, lat = 0.0;
      expected_position(fixes, ping_time(p.png_date, p.png_msec), &lon, &lat);
      const double dy = (p.png_latitude * 5e-8 - lat) * 111132.954;
      const double dx = (p.png_longitude * 1e-7 - lon) * 111319.49 * std::cos(lat * M_PI / 180.0);
      const double off = std::hypot(dx, dy);
      worst = std::max(worst, off);
      EXPECT_LT(off, 0.25) << "ping " << p.png_count << " serial " << p.png_serial;
    }
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(pings, s.surveys);
    RecordProperty(std::string("worst_offset_m_") + s.name, std::to_string(worst));
  }
}

// Every sample reads to its end: no bytes skipped, nothing reported, no
// error but the end of data; the survey records match the depth datagrams.
TEST(Em710rawFiles, ReadToEndWithPingsInsideTheFile) {
  for (const Sample &s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string path = sample(s.name);
    QZ_REQUIRE_FILE(path);
    const Bytes file = qz::test::read_file(path);
    const auto all = walk(file);
    const auto depth = of_type(all, 'X');
    const auto pos = of_type(all, 'P');

    // Span of the file and range of its positions, from the datagrams.
    double t0 = std::numeric_limits<double>::max(), t1 = -t0;
    for (const Datagram &g : all) {
      if (g.type == '0' || g.bytes.size() < 16) continue;
      const double t = ping_time(le_i32(g.bytes, 8), le_i32(g.bytes, 12));
      t0 = std::min(t0, t), t1 = std::max(t1, t);
    }
    double lat0 = 90, lat1 = -90, lon0 = 360, lon1 = -360;
    double fix0 = std::numeric_limits<double>::max(), fix1 = -fix0, vmax = 0.0;
    for (const Datagram &g : pos) {
      const double lat = le_i32(g.bytes, 20) * 5e-8, lon = le_i32(g.bytes, 24) * 1e-7;
      lat0 = std::min(lat0, lat), lat1 = std::max(lat1, lat), lon0 = std::min(lon0, lon), lon1 = std::max(lon1, lon);
      const double t = ping_time(le_i32(g.bytes, 8), le_i32(g.bytes, 12));
      fix0 = std::min(fix0, t), fix1 = std::max(fix1, t);
      vmax = std::max(vmax, le_u16(g.bytes, 30) * 0.01);
    }

    testing::internal::CaptureStderr();
    {
      Reader r(path, 1);
      ASSERT_TRUE(r.ok()) << r.open_error();
      int error = 0, surveys = 0;
      std::map<int64_t, int> beams_by_counter;
      for (const Datagram &g : depth)
        beams_by_counter[int64_t(le_u16(g.bytes, 16)) * 65536 + le_u16(g.bytes, 18)] = le_u16(g.bytes, 28);
      while (true) {
        const int status = r.next(&error);
        if (status != QZ_SUCCESS) {
          ASSERT_EQ(error, QZ_ERROR_READ_EOF);
          break;
        }
        if (r.store()->kind != QZ_DATA_DATA) continue;
        ++surveys;
        const qzsys_simrad3_ping &p = r.store()->pings[r.store()->ping_index];
        const double t = ping_time(p.png_date, p.png_msec);
        EXPECT_GE(t, t0);
        EXPECT_LE(t, t1);
        if (!pos.empty()) {
          // Between fixes a ping is interpolated; before the first or after
          // the last it is carried along its heading at the fix's speed.
          const double outside = std::max({0.0, fix0 - t, t - fix1});
          const double slack = (outside * vmax + 0.01) / 111000.0;
          const double lon_slack = slack / std::cos(lat1 * M_PI / 180.0);
          ASSERT_NE(p.png_latitude, QZSYS_SIMRAD3_INVALID_INT);
          EXPECT_GE(p.png_latitude * 5e-8, lat0 - slack);
          EXPECT_LE(p.png_latitude * 5e-8, lat1 + slack);
          EXPECT_GE(p.png_longitude * 1e-7, lon0 - lon_slack);
          EXPECT_LE(p.png_longitude * 1e-7, lon1 + lon_slack);
        }
        EXPECT_EQ(p.png_nbeams, beams_by_counter[int64_t(p.png_count) * 65536 + p.png_serial]);
      }
      EXPECT_EQ(surveys, s.surveys);
      EXPECT_EQ(r.d()->file_bytes_read, static_cast<int>(file.size()));
      EXPECT_EQ(r.d()->save_int[9], 0);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("skipped"), std::string::npos) << err;
  }
}

// Copying every record through the read and write slots gives back each
// depth, raw range, quality, seabed image, position, attitude and network
// attitude datagram byte for byte. Datagrams of a ping that never completes
// (the last raw range datagram of the EM2040 sample) are not kept.
TEST(Em710rawFiles, CopyReproducesDatagrams) {
  for (const Sample &s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string path = sample(s.name);
    QZ_REQUIRE_FILE(path);
    qz::test::TempDir dir;
    const std::string copy = dir.path("copy.all");
    {
      Reader r(path);
      Writer w(copy);
      ASSERT_TRUE(r.ok() && w.ok());
      const qz::test::CopyResult result = qz::test::copy_records(r.d(), w.d());
      EXPECT_EQ(result.fatal_error, QZ_ERROR_READ_EOF);
      EXPECT_EQ(result.skipped, 0);
      EXPECT_EQ(result.write_error, 0);
      EXPECT_EQ(result.records_written, result.records_read);
      ASSERT_EQ(w.close(), QZ_SUCCESS);
    }
    const auto in = walk(qz::test::read_file(path));
    const auto out = walk(qz::test::read_file(copy));

    // Pings that complete: counter and serial of every depth datagram.
    std::set<std::pair<int, int>> pings;
    for (const Datagram &g : of_type(in, 'X')) pings.insert({le_u16(g.bytes, 16), le_u16(g.bytes, 18)});

    for (unsigned char type : {'X', 'N', 'O', 'Y', 'P', 'A', 'n'}) {
      SCOPED_TRACE(std::string(1, static_cast<char>(type)));
      std::vector<Datagram> expected;
      for (const Datagram &g : of_type(in, type)) {
        const bool survey = std::strchr("XNOY", type) != nullptr;
        if (!survey || pings.count({le_u16(g.bytes, 16), le_u16(g.bytes, 18)})) expected.push_back(g);
      }
      const auto got = of_type(out, type);
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].bytes, expected[i].bytes) << "datagram " << i;
    }
  }
}

// The first ping of the EM710 sample against its depth datagram decoded
// here with plain little-endian reads.
TEST(Em710rawFiles, FirstPingMatchesHandDecodedDepths) {
  const std::string path = sample("em710_g.all");
  QZ_REQUIRE_FILE(path);
  const Bytes file = qz::test::read_file(path);
  std::size_t at = 0;  // first "X" datagram
  while (at + 8 <= file.size() && file[at + 5] != 'X') {
    uint32_t length;
    std::memcpy(&length, &file[at], 4);
    at += 4 + length;
  }
  ASSERT_LT(at + 8, file.size());
  uint16_t nbeams;
  float xducer;
  std::memcpy(&nbeams, &file[at + 28], 2);
  std::memcpy(&xducer, &file[at + 24], 4);
  ASSERT_EQ(nbeams, 400);

  Reader r(path);
  ASSERT_TRUE(r.ok());
  int error = 0;
  while (r.next(&error) == QZ_SUCCESS && r.store()->kind != QZ_DATA_DATA) {}
  ASSERT_EQ(r.store()->kind, QZ_DATA_DATA);
  const int n = 1024, nss = 2048;
  std::vector<double> bath(n), amp(n), across(n), along(n), ss(nss), ssx(nss), ssy(nss);
  std::vector<char> flag(n);
  char comment[2048];
  int kind = 0, time_i[7], nbath = 0, namp = 0, npix = 0;
  double time_d, lon, lat, speed, heading;
  ASSERT_EQ(qzsys_simrad3_extract(0, r.d(), r.store(), &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath,
                                  &namp, &npix, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                                  ss.data(), ssx.data(), ssy.data(), comment, &error),
            QZ_SUCCESS);
  ASSERT_EQ(nbath, nbeams);
  for (int j = 0; j < nbeams; ++j) {
    float depth, xtrack;
    std::memcpy(&depth, &file[at + 40 + 20 * j], 4);
    std::memcpy(&xtrack, &file[at + 44 + 20 * j], 4);
    EXPECT_DOUBLE_EQ(bath[j], double(depth) + double(xducer)) << j;
    EXPECT_DOUBLE_EQ(across[j], double(xtrack)) << j;
  }
}

// Garbage between two datagrams is skipped and reported once with the
// exact line; the rest of the file still reads.
TEST(Em710rawFiles, GarbageBetweenDatagramsIsReported) {
  const std::string path = sample("em710_g.all");
  QZ_REQUIRE_FILE(path);
  const Bytes file = qz::test::read_file(path);
  const auto all = walk(file);
  ASSERT_GT(all.size(), 30u);
  const Datagram &before = all[19], &after = all[20];
  Bytes damaged(file.begin(), file.begin() + after.offset);
  for (int k = 0; k < 37; ++k) damaged.push_back(static_cast<unsigned char>(0xA5 ^ k));
  damaged.insert(damaged.end(), file.begin() + after.offset, file.end());
  qz::test::TempDir dir;
  ASSERT_TRUE(qz::test::write_file(dir.path("damaged.all"), damaged));

  char line[160];
  const int prev = 0x0200 | before.type, next = 0x0200 | after.type;
  std::snprintf(line, sizeof(line), "QZF_EM710RAW skipped %d bytes between records %4.4hX:%d and %4.4hX:%d\n", 37,
                static_cast<unsigned short>(prev), prev, static_cast<unsigned short>(next), next);
  testing::internal::CaptureStderr();
  int surveys = 0, error = 0, bytes = 0;
  {
    Reader r(dir.path("damaged.all"), 1);
    ASSERT_TRUE(r.ok());
    while (r.next(&error) == QZ_SUCCESS) surveys += r.store()->kind == QZ_DATA_DATA;
    bytes = r.d()->file_bytes_read;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(surveys, 10);
  EXPECT_EQ(bytes, static_cast<int>(damaged.size()));
  EXPECT_NE(err.find(line), std::string::npos) << err;
  EXPECT_NE(err.find("\nThe QZF_EM710RAW module skipped data between identified\n"), std::string::npos);
}

// Truncated and bit-flipped copies read to an end without a crash: every
// failure on the way is a non-fatal error and the last is the end of data.
TEST(Em710rawFiles, DamagedCopiesReadToTheirEnd) {
  for (const Sample &s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string path = sample(s.name);
    QZ_REQUIRE_FILE(path);
    const Bytes file = qz::test::read_file(path);
    qz::test::TempDir dir;
    std::vector<Bytes> copies;
    for (std::size_t cut : {std::size_t(3), std::size_t(9), file.size() / 7, file.size() / 2, file.size() - 1})
      copies.emplace_back(file.begin(), file.begin() + cut);
    uint32_t seed = 12345;
    for (int c = 0; c < 6; ++c) {
      Bytes b = file;
      for (int k = 0; k < 40; ++k) {
        seed = seed * 1103515245u + 12345u;
        b[(seed >> 4) % b.size()] ^= static_cast<unsigned char>(1u << ((seed >> 28) & 7));
      }
      copies.push_back(std::move(b));
    }
    for (std::size_t c = 0; c < copies.size(); ++c) {
      SCOPED_TRACE(c);
      const std::string name = dir.path("copy" + std::to_string(c) + ".all");
      ASSERT_TRUE(qz::test::write_file(name, copies[c]));
      Reader r(name);
      ASSERT_TRUE(r.ok());
      int error = 0, calls = 0;
      while (true) {
        ASSERT_LT(++calls, 100000);
        if (r.next(&error) == QZ_SUCCESS) continue;
        if (error > 0) break;
        EXPECT_LT(error, 0);
      }
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    }
  }
}

// Through qz_get_all every record of every sample comes back with status 1,
// then the end of data; closing leaves no tracked block behind.
TEST(Em710rawFiles, GetAllReadsEveryRecord) {
  auto blocks = [] {
    int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
    size_t size = 0;
    qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
    return nalloc;
  };
  const int before = blocks();
  for (const Sample &s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string path = sample(s.name);
    QZ_REQUIRE_FILE(path);
    Reader r(path);
    ASSERT_TRUE(r.ok());
    std::vector<char> flag(1024), comment(QZ_COMMENT_MAXLINE);
    std::vector<double> bath(1024), amp(1024), bx(1024), by(1024), ss(2048), sx(2048), sy(2048);
    void *store = nullptr;
    int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0, error = 0, surveys = 0, records = 0;
    double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
    while (qz_get_all(0, r.d(), &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                      &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), bx.data(), by.data(),
                      ss.data(), sx.data(), sy.data(), comment.data(), &error) == QZ_SUCCESS) {
      ++records;
      if (kind != QZ_DATA_DATA) continue;
      ++surveys;
      EXPECT_NE(lat, 0.0);
      EXPECT_GT(altitude, 0.0);
      EXPECT_EQ(nss, 2048);
    }
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(surveys, s.surveys);
    EXPECT_GT(records, surveys);
  }
  EXPECT_EQ(blocks(), before);
}

}  // namespace test_em710raw_files
