// Reading real GSF files of three versions, and damaged copies of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gsf_fixture.hpp"
#include "gsf_test_util.hpp"
#include "qzgsf.h"
#include "qzgsf_arrays.hpp"

namespace test_qzgsf_read {

namespace {

using namespace gsftest;

const std::string kDir = testdata() + "/gsf/";

// Plain big-endian reads, kept apart from the library's own helpers.
std::uint32_t be32(const std::vector<unsigned char> &b, size_t at) {
  return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
std::uint16_t be16(const std::vector<unsigned char> &b, size_t at) {
  return std::uint16_t((b[at] << 8) | b[at + 1]);
}

// The bytes as a file in tmp, open for reading: its handle, 0 when it does
// not open.
int open_bytes(const TempDir &tmp, const std::vector<unsigned char> &bytes) {
  const std::string path = tmp.file("made.gsf");
  spit(path, bytes);
  int h = 0;
  return gsfOpen(path.c_str(), GSF_READONLY, &h) == 0 ? h : 0;
}

struct Walk {
  std::map<int, int> counts;
  int records = 0;
  int end_error = 0;
};

Walk walk(const std::string &path) {
  Walk w;
  int h = 0;
  if (gsfOpen(path.c_str(), GSF_READONLY, &h) != 0) {
    w.end_error = gsfLastError();
    return w;
  }
  gsfRecords rec{};
  gsfDataID id{};
  while (gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0) > 0) {
    w.counts[id.recordID]++;
    w.records++;
  }
  w.end_error = gsfLastError();
  gsfFree(&rec);
  gsfClose(h);
  return w;
}

TEST(GsfRead, EveryFileReadsToItsEndWithTheListedCounts) {
  struct Case {
    const char *file;
    std::map<int, int> counts;
  };
  const Case cases[] = {
      {"gsf3_09_test_file.gsf", {{1, 1}, {9, 1}, {6, 1}, {2, 3}}},
      {"gsf3_06_4pings.gsf", {{1, 1}, {9, 1}, {6, 2}, {4, 1}, {3, 1}, {2, 4}, {12, 34}, {7, 1}}},
      {"gsf2_09_132pings.gsf", {{1, 1}, {9, 1}, {6, 2}, {4, 1}, {3, 21}, {12, 132}, {2, 132}, {7, 1}}},
      {"comment.gsf", {{1, 1}, {6, 1}}},
      {"history.gsf", {{1, 1}, {7, 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Walk w = walk(kDir + c.file);
    EXPECT_EQ(w.end_error, GSF_ERR_EOF);
    EXPECT_EQ(w.counts, c.counts);
  }
}

// The first ping decoded by hand from the file bytes, compared with the library.
TEST(GsfRead, FirstPingMatchesAHandDecodeOfItsBytes) {
  for (const char *name : {"gsf2_09_132pings.gsf", "gsf3_06_4pings.gsf", "gsf3_09_test_file.gsf"}) {
    SCOPED_TRACE(name);
    const auto b = slurp(kDir + name);
    ASSERT_GT(b.size(), 20u);
    const int major = (b[13] - '0') * 10 + (b[14] - '0');  // "GSF-vMM.NN" at byte 8
    size_t pos = 0, ping = 0, size = 0;
    while (pos + 8 <= b.size()) {
      size = be32(b, pos);
      std::uint32_t idw = be32(b, pos + 4);
      size_t body = pos + 8 + ((idw & 0x80000000u) ? 4 : 0);
      if ((idw & 0x3FFFFF) == 2) {
        ping = body;
        break;
      }
      pos = body + size;
    }
    ASSERT_NE(ping, 0u);
    const double sec = be32(b, ping), nsec = be32(b, ping + 4);
    const double lon = std::int32_t(be32(b, ping + 8)) / 1e7;
    const double lat = std::int32_t(be32(b, ping + 12)) / 1e7;
    const int nbeams = std::int16_t(be16(b, ping + 16));
    // Walk the subrecords for the scale table and the depth array.
    size_t sub = ping + (major >= 3 ? 56 : 42), end = ping + size;
    double mult = 0, off = 0;
    std::vector<double> depth;
    while (end - sub > 4) {
      std::uint32_t w = be32(b, sub);
      size_t sid = w >> 24, sz = w & 0xFFFFFF;
      if (sid == 100) {
        for (std::uint32_t k = 0; k < be32(b, sub + 4); k++) {
          size_t e = sub + 8 + 12 * k;
          if ((be32(b, e) >> 24) == 1) {
            mult = be32(b, e + 4);
            off = std::int32_t(be32(b, e + 8));
          }
        }
      } else if (sid == 1) {
        const size_t width = sz / size_t(nbeams);
        for (int i = 0; i < std::min(nbeams, 3); i++) {
          double raw = width == 4 ? be32(b, sub + 4 + 4 * i) : be16(b, sub + 4 + 2 * i);
          depth.push_back(raw / mult - off);
        }
      }
      if (sid == 21) break;
      sub += 4 + sz;
    }
    ASSERT_FALSE(depth.empty());

    int h = 0;
    ASSERT_EQ(gsfOpen((kDir + name).c_str(), GSF_READONLY, &h), 0);
    gsfRecords rec{};
    gsfDataID id{};
    ASSERT_GT(gsfRead(h, GSF_RECORD_SWATH_BATHYMETRY_PING, &id, &rec, nullptr, 0), 0);
    const gsfSwathBathyPing &p = rec.mb_ping;
    EXPECT_EQ(id.recordID, 2);
    EXPECT_EQ(double(p.ping_time.tv_sec), sec);
    EXPECT_EQ(double(p.ping_time.tv_nsec), nsec);
    EXPECT_DOUBLE_EQ(p.longitude, lon);
    EXPECT_DOUBLE_EQ(p.latitude, lat);
    EXPECT_EQ(p.number_beams, nbeams);
    ASSERT_NE(p.depth, nullptr);
    for (size_t i = 0; i < depth.size(); i++) EXPECT_DOUBLE_EQ(p.depth[i], depth[i]) << i;
    gsfFree(&rec);
    gsfClose(h);
  }
}

// Scaled arrays of every width, signed and not, under multipliers from 1 to
// the largest the scale entry holds, and the points of a sound speed
// profile: every value is exactly stored / m - off (the very double of that
// division), for random stored integers and the extremes of each field.
TEST(GsfRead, ScaledArraysAreTheExactQuotientsOfTheirIntegers) {
  TempDir tmp;
  constexpr std::uint32_t kBeams = 1024;
  struct Array {
    int id, width;
    bool is_signed;
    double *gsfSwathBathyPing::*values;
  };
  const Array arrays[] = {{GSF_SUB_DEPTH, 4, false, &gsfSwathBathyPing::depth},
                          {GSF_SUB_ACROSS_TRACK, 4, true, &gsfSwathBathyPing::across_track},
                          {GSF_SUB_ALONG_TRACK, 2, true, &gsfSwathBathyPing::along_track},
                          {GSF_SUB_TRAVEL_TIME, 2, false, &gsfSwathBathyPing::travel_time},
                          {GSF_SUB_MEAN_CAL_AMPLITUDE, 1, true, &gsfSwathBathyPing::mc_amplitude},
                          {GSF_SUB_MEAN_REL_AMPLITUDE, 1, false, &gsfSwathBathyPing::mr_amplitude}};
  const struct {
    std::uint32_t multiplier;
    std::int32_t offset;
  } scales[] = {{1, 0}, {3, -2}, {7, 5}, {100, 0}, {1000, -1}, {10000, 0}, {100000, 0}, {10000000, 3},
                {65535, 0}, {999983, -7}, {2147483647u, 0}, {4294967295u, 1}};
  std::uint32_t seed = 12345;
  std::vector<std::vector<std::uint32_t>> stored;  // per ping and array, the integers written
  BigEndian f;
  f.u32(12).u32(GSF_RECORD_HEADER);
  for (char c : std::string("GSF-v03.09\0\0", 12)) f.u8(std::uint8_t(c));
  std::vector<std::uint32_t> profile = {0, 1, 0xFFFFFFFFu, 0x7FFFFFFFu, 150000, 149999};
  while (profile.size() < 2 * 1001) profile.push_back(seed = seed * 1664525u + 1013904223u);
  f.u32(28 + 4 * std::uint32_t(profile.size())).u32(GSF_RECORD_SOUND_VELOCITY_PROFILE);
  f.u32(1700000000).u32(0).u32(1700000000).u32(0).u32(0).u32(0).u32(std::uint32_t(profile.size() / 2));
  for (std::uint32_t w : profile) f.u32(w);  // depth, speed of each point
  for (const auto &sc : scales) {
    BigEndian p;
    p.u32(1700000000).u32(0).u32(0).u32(0).u16(kBeams).u16(0).u16(0).u16(0);
    for (int k = 0; k < 11; k++) p.u16(0);  // tide .. speed
    p.u32(0).u32(0).u32(0).u16(0);          // height, separation, GPS tide, spare
    p.word(GSF_SUB_SCALE_FACTORS, 4 + 12 * std::size(arrays)).u32(std::uint32_t(std::size(arrays)));
    for (const Array &a : arrays)
      p.u32(std::uint32_t(a.id) << 24).u32(sc.multiplier).u32(std::uint32_t(sc.offset));
    for (const Array &a : arrays) {
      const std::uint32_t mask = a.width == 4 ? 0xFFFFFFFFu : (1u << (8 * a.width)) - 1;
      std::vector<std::uint32_t> v = {0, mask, mask >> 1, (mask >> 1) + 1};  // zero and the extremes
      while (v.size() < kBeams) v.push_back((seed = seed * 1664525u + 1013904223u) & mask);
      p.word(a.id, size_t(a.width) * kBeams);
      for (std::uint32_t x : v) {
        if (a.width == 4) p.u32(x);
        else if (a.width == 2) p.u16(x);
        else p.u8(x);
      }
      stored.push_back(v);
    }
    p.u32(0);  // no sensor-specific subrecord
    f.u32(std::uint32_t(p.b.size())).u32(GSF_RECORD_SWATH_BATHYMETRY_PING);
    f.b.insert(f.b.end(), p.b.begin(), p.b.end());
  }
  const int h = open_bytes(tmp, f.b);
  ASSERT_NE(h, 0);
  gsfRecords rec{};
  gsfDataID id{};
  ASSERT_GT(gsfRead(h, GSF_RECORD_SOUND_VELOCITY_PROFILE, &id, &rec, nullptr, 0), 0);
  ASSERT_EQ(size_t(rec.svp.number_points), profile.size() / 2);
  for (size_t i = 0; i < profile.size() / 2; i++) {
    ASSERT_EQ(rec.svp.depth[i], profile[2 * i] / 100.0) << i;
    ASSERT_EQ(rec.svp.sound_speed[i], profile[2 * i + 1] / 100.0) << i;
  }
  size_t k = 0;
  for (const auto &sc : scales) {
    SCOPED_TRACE(sc.multiplier);
    ASSERT_GT(gsfRead(h, GSF_RECORD_SWATH_BATHYMETRY_PING, &id, &rec, nullptr, 0), 0);
    ASSERT_EQ(rec.mb_ping.number_beams, std::int16_t(kBeams));
    for (const Array &a : arrays) {
      SCOPED_TRACE(a.id);
      const std::vector<std::uint32_t> &v = stored[k++];
      const double *d = rec.mb_ping.*a.values;
      ASSERT_NE(d, nullptr);
      int wrong = 0;
      for (size_t i = 0; i < kBeams && wrong < 5; i++) {
        double x = v[i];
        if (a.is_signed) x = a.width == 4 ? std::int32_t(v[i]) : a.width == 2 ? std::int16_t(v[i]) : std::int8_t(v[i]);
        const double want = x / double(sc.multiplier) - double(sc.offset);
        if (d[i] != want) {
          ADD_FAILURE() << "beam " << i << " stored " << v[i] << ": " << d[i] << " not " << want;
          wrong++;
        }
      }
    }
  }
  gsfFree(&rec);
  gsfClose(h);
}

// The same first pings as literal values, worked out from the raw counts:
// depth = count / multiplier - offset of the file's depth scale entry.
TEST(GsfRead, FirstPingValuesWorkedOutByHand) {
  struct Case {
    const char *file;
    long sec, nsec;
    double lon, lat;
    int beams;
    std::vector<double> depths;
  };
  const Case cases[] = {
      // counts 8630 at multiplier 10000, offset -12
      {"gsf2_09_132pings.gsf", 947169642, 799999952, -76.3502001, 38.0030681, 1, {12.863}},
      // counts 8, 29240, 29247 at multiplier 20, offset -2
      {"gsf3_06_4pings.gsf", 1427066793, 170000076, -67.6183567, 18.7403258, 432, {2.4, 1464.0, 1464.35}},
      // counts 34464, 3392, 37856 at multiplier 100, offset 0
      {"gsf3_09_test_file.gsf", 1541193704, 559999465, -64.5970738, 17.8471517, 7, {344.64, 33.92, 378.56}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    int h = 0;
    ASSERT_EQ(gsfOpen((kDir + c.file).c_str(), GSF_READONLY, &h), 0);
    gsfRecords rec{};
    gsfDataID id{};
    ASSERT_GT(gsfRead(h, GSF_RECORD_SWATH_BATHYMETRY_PING, &id, &rec, nullptr, 0), 0);
    const gsfSwathBathyPing &p = rec.mb_ping;
    EXPECT_EQ(p.ping_time.tv_sec, c.sec);
    EXPECT_EQ(p.ping_time.tv_nsec, c.nsec);
    EXPECT_NEAR(p.longitude, c.lon, 1e-12);
    EXPECT_NEAR(p.latitude, c.lat, 1e-12);
    EXPECT_EQ(p.number_beams, c.beams);
    for (size_t i = 0; i < c.depths.size(); i++) EXPECT_NEAR(p.depth[i], c.depths[i], 1e-9) << i;
    gsfFree(&rec);
    gsfClose(h);
  }
}

TEST(GsfRead, RefusesFilesThatAreNotGsfAndBadHandles) {
  TempDir tmp;
  spit(tmp.file("junk.gsf"), std::vector<unsigned char>(64, 'x'));
  int h = 7;
  EXPECT_EQ(gsfOpen(tmp.file("junk.gsf").c_str(), GSF_READONLY, &h), -1);
  EXPECT_EQ(gsfLastError(), GSF_ERR_NOT_GSF);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(gsfOpen(tmp.file("missing.gsf").c_str(), GSF_READONLY, &h), -1);
  EXPECT_EQ(gsfOpen(tmp.file("x.gsf").c_str(), 3, &h), -1);
  EXPECT_EQ(gsfLastError(), GSF_ERR_BAD_MODE);
  gsfRecords rec{};
  gsfDataID id{};
  EXPECT_EQ(gsfRead(99, 0, &id, &rec, nullptr, 0), -1);
  EXPECT_EQ(gsfLastError(), GSF_ERR_BAD_HANDLE);
  EXPECT_EQ(gsfClose(99), -1);
}

// Offsets of the records of a file, by walking its framing.
std::vector<size_t> record_starts(const std::vector<unsigned char> &b) {
  std::vector<size_t> starts;
  size_t pos = 0;
  while (pos + 8 <= b.size()) {
    starts.push_back(pos);
    pos += 8 + ((be32(b, pos + 4) & 0x80000000u) ? 4 : 0) + be32(b, pos);
  }
  return starts;
}

// Every attitude sample of both files that carry them, against the stored
// integers: offsets in ms from the base time, hundredths of degrees and cm.
TEST(GsfRead, AttitudeSamplesMatchTheirBytes) {
  for (const char *name : {"gsf3_06_4pings.gsf", "gsf2_09_132pings.gsf"}) {
    SCOPED_TRACE(name);
    const auto b = slurp(kDir + name);
    std::vector<size_t> attitude;
    for (size_t s : record_starts(b))
      if ((be32(b, s + 4) & 0x3FFFFF) == GSF_RECORD_ATTITUDE) attitude.push_back(s + 8);
    ASSERT_FALSE(attitude.empty());
    int h = 0;
    ASSERT_EQ(gsfOpen((kDir + name).c_str(), GSF_READONLY, &h), 0);
    gsfRecords rec{};
    gsfDataID id{};
    size_t k = 0, samples = 0;
    while (gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0) > 0) {
      if (id.recordID != GSF_RECORD_ATTITUDE) continue;
      ASSERT_LT(k, attitude.size());
      const size_t at = attitude[k++];
      const gsfAttitude &a = rec.attitude;
      ASSERT_EQ(a.num_measurements, be16(b, at + 8));
      for (int i = 0; i < a.num_measurements; i++, samples++) {
        const size_t q = at + 10 + 10 * size_t(i);
        const long long ns = (long long)be32(b, at) * 1000000000LL + be32(b, at + 4) + be16(b, q) * 1000000LL;
        EXPECT_EQ(a.attitude_time[i].tv_sec * 1000000000LL + a.attitude_time[i].tv_nsec, ns);
        EXPECT_EQ(a.pitch[i], std::int16_t(be16(b, q + 2)) / 100.0);
        EXPECT_EQ(a.roll[i], std::int16_t(be16(b, q + 4)) / 100.0);
        EXPECT_EQ(a.heave[i], std::int16_t(be16(b, q + 6)) / 100.0);
        EXPECT_EQ(a.heading[i], be16(b, q + 8) / 100.0);
      }
    }
    EXPECT_EQ(k, attitude.size());
    EXPECT_GT(samples, 100u);
    gsfFree(&rec);
    gsfClose(h);
  }
}

// Every 16-bit word in every attitude field, in records long enough to be
// decoded many samples at a time: values are the exact quotients of the
// stored words, and times carry whole seconds over from bases whose
// nanosecond word is near or past a second.
TEST(GsfRead, AttitudeFieldsHoldEveryWordExactly) {
  TempDir tmp;
  constexpr std::uint32_t kSamples = 32767;  // the most a record holds; 10 + 10 * 32767 needs no padding
  const std::uint32_t base_nsec[] = {999999999, 3500000000u, 0};
  auto word = [](std::uint32_t r, std::uint32_t i, int field) {
    const std::uint16_t w = std::uint16_t(r * kSamples + i);
    const std::uint16_t per_field[] = {w, w, std::uint16_t(w ^ 0x8000), std::uint16_t(w + 12345),
                                       std::uint16_t(65535 - w)};
    return per_field[field];  // offset, pitch, roll, heave, heading
  };
  BigEndian f;
  f.u32(12).u32(GSF_RECORD_HEADER);
  for (char c : std::string("GSF-v03.09\0\0", 12)) f.u8(std::uint8_t(c));
  for (std::uint32_t r = 0; r < 3; r++) {
    f.u32(8 + 2 + 10 * kSamples).u32(GSF_RECORD_ATTITUDE).u32(1700000000u + r).u32(base_nsec[r]).u16(kSamples);
    for (std::uint32_t i = 0; i < kSamples; i++)
      for (int field = 0; field < 5; field++) f.u16(word(r, i, field));
  }
  const int h = open_bytes(tmp, f.b);
  ASSERT_NE(h, 0);
  gsfRecords rec{};
  gsfDataID id{};
  ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0), 0);
  for (std::uint32_t r = 0; r < 3; r++) {
    ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0), 0);
    const gsfAttitude &a = rec.attitude;
    ASSERT_EQ(a.num_measurements, std::int16_t(kSamples));
    int wrong = 0;
    for (std::uint32_t i = 0; i < kSamples && wrong < 5; i++) {
      const long long ns = (1700000000LL + r) * 1000000000LL + base_nsec[r] + word(r, i, 0) * 1000000LL;
      const bool ok = a.attitude_time[i].tv_sec * 1000000000LL + a.attitude_time[i].tv_nsec == ns &&
                      a.attitude_time[i].tv_nsec >= 0 && a.attitude_time[i].tv_nsec < 1000000000L &&
                      a.pitch[i] == std::int16_t(word(r, i, 1)) / 100.0 &&
                      a.roll[i] == std::int16_t(word(r, i, 2)) / 100.0 &&
                      a.heave[i] == std::int16_t(word(r, i, 3)) / 100.0 && a.heading[i] == word(r, i, 4) / 100.0;
      if (!ok) {
        ADD_FAILURE() << "record " << r << " sample " << i;
        wrong++;
      }
    }
  }
  gsfFree(&rec);
  gsfClose(h);
}

// Sample times carry whole seconds over, also from a base whose nanosecond
// word holds more than a second.
TEST(GsfRead, AttitudeTimesCarryOverSeconds) {
  TempDir tmp;
  struct Case {
    std::uint32_t base_nsec;
    std::uint16_t offset_ms;
    long long sec, nsec;  // expected, seconds after the base's seconds word
  };
  const Case cases[] = {{999999999, 1, 1, 999999},
                        {999999999, 0, 0, 999999999},
                        {500000000, 1999, 2, 499000000},
                        {0, 65535, 65, 535000000},
                        {3500000000u, 600, 4, 100000000}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset_ms);
    std::vector<unsigned char> f = {0, 0, 0, 12, 0, 0, 0, GSF_RECORD_HEADER};
    for (char ch : std::string("GSF-v03.09\0\0", 12)) f.push_back(std::uint8_t(ch));
    const std::uint32_t words[] = {24, GSF_RECORD_ATTITUDE, 1700000000u, c.base_nsec};
    for (std::uint32_t w : words)
      for (int k = 3; k >= 0; k--) f.push_back(std::uint8_t(w >> (8 * k)));
    // one sample: offset, pitch -1.5, roll 2.25, heave -0.1, heading 359.99; padding
    for (std::uint16_t v : {std::uint16_t(1), c.offset_ms, std::uint16_t(-150), std::uint16_t(225), std::uint16_t(-10),
                            std::uint16_t(35999), std::uint16_t(0), std::uint16_t(0)}) {
      f.push_back(std::uint8_t(v >> 8));
      f.push_back(std::uint8_t(v));
    }
    spit(tmp.file("att.gsf"), f);
    int h = 0;
    ASSERT_EQ(gsfOpen(tmp.file("att.gsf").c_str(), GSF_READONLY, &h), 0);
    gsfRecords rec{};
    gsfDataID id{};
    ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0), 0);
    ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0), 0);
    ASSERT_EQ(rec.attitude.num_measurements, 1);
    EXPECT_EQ(rec.attitude.attitude_time[0].tv_sec, 1700000000LL + c.sec);
    EXPECT_EQ(rec.attitude.attitude_time[0].tv_nsec, c.nsec);
    EXPECT_EQ(rec.attitude.pitch[0], -150 / 100.0);
    EXPECT_EQ(rec.attitude.roll[0], 225 / 100.0);
    EXPECT_EQ(rec.attitude.heave[0], -10 / 100.0);
    EXPECT_EQ(rec.attitude.heading[0], 35999 / 100.0);
    gsfFree(&rec);
    gsfClose(h);
  }
}

TEST(GsfRead, DamagedFilesEndWithAnErrorAtTheDamagedRecord) {
  TempDir tmp;
  const auto good = slurp(kDir + "gsf3_06_4pings.gsf");
  const auto starts = record_starts(good);
  ASSERT_GT(starts.size(), 20u);
  const size_t k = 20;  // the damaged record
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes;
    int error;
  };
  std::vector<Case> cases;
  cases.push_back({"cut inside a record", {good.begin(), good.begin() + long(starts[k] + 13)}, GSF_ERR_TRUNCATED});
  cases.push_back({"cut inside the framing", {good.begin(), good.begin() + long(starts[k] + 5)}, GSF_ERR_TRUNCATED});
  auto huge = good;
  huge[starts[k]] = 0x7F;  // size far beyond any record
  cases.push_back({"size too large", huge, GSF_ERR_RECORD_SIZE});
  auto tiny = good;
  tiny[starts[k]] = tiny[starts[k] + 1] = tiny[starts[k] + 2] = 0;
  tiny[starts[k] + 3] = 4;
  cases.push_back({"size too small", tiny, GSF_ERR_RECORD_SIZE});
  auto odd = good;
  odd[starts[k] + 3] ^= 0x02;  // not a multiple of four
  cases.push_back({"size not padded", odd, GSF_ERR_RECORD_SIZE});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    spit(tmp.file("bad.gsf"), c.bytes);
    Walk w = walk(tmp.file("bad.gsf"));
    EXPECT_EQ(w.records, int(k));
    EXPECT_EQ(w.end_error, c.error);
  }
  // A size that is plausible but too long swallows the start of the next
  // record; the intact contents still decode, and the misplaced framing
  // after them ends the reading.
  auto longer = good;
  longer[starts[k] + 2] ^= 0x01;
  spit(tmp.file("bad.gsf"), longer);
  Walk w = walk(tmp.file("bad.gsf"));
  EXPECT_LE(w.records, int(k) + 1);
  EXPECT_NE(w.end_error, GSF_ERR_EOF);
}

// Counts inside records that disagree with the record's size are refused
// without reading past it, and the reader goes on with the next record.
TEST(GsfRead, InnerCountsAreCheckedAgainstTheRecordSize) {
  TempDir tmp;
  const auto good = slurp(kDir + "gsf3_06_4pings.gsf");
  const auto starts = record_starts(good);
  // Patch a count field of the first record of an id; the offset is from
  // the start of its data portion.
  struct Case {
    int id;
    size_t offset;
    std::vector<unsigned char> value;
  };
  const Case cases[] = {
      {2, 16, {0x7F, 0xFF}},              // beam count
      {3, 24, {0x00, 0xFF, 0xFF, 0xFF}},  // sound-speed points
      {6, 8, {0x00, 0x10, 0x00, 0x00}},   // comment length
      {12, 8, {0x7F, 0x00}},              // attitude measurements
      {4, 8, {0x00, 0x7F}},               // parameter count
      {7, 8, {0x7F, 0x00}},               // host name length
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    auto bad = good;
    size_t at = 0;
    for (size_t s : starts)
      if ((be32(good, s + 4) & 0x3FFFFF) == std::uint32_t(c.id)) {
        at = s + 8;
        break;
      }
    ASSERT_NE(at, 0u);
    std::copy(c.value.begin(), c.value.end(), bad.begin() + long(at + c.offset));
    spit(tmp.file("bad.gsf"), bad);
    int h = 0;
    ASSERT_EQ(gsfOpen(tmp.file("bad.gsf").c_str(), GSF_READONLY, &h), 0);
    gsfRecords rec{};
    gsfDataID id{};
    int decode_errors = 0, total = 0;
    for (;;) {
      int n = gsfRead(h, 0, &id, &rec, nullptr, 0);
      if (n < 0 && gsfLastError() != GSF_ERR_DECODE) break;
      if (n < 0) decode_errors++;
      total++;
    }
    EXPECT_EQ(gsfLastError(), GSF_ERR_EOF);
    EXPECT_EQ(decode_errors, 1);
    EXPECT_EQ(total, int(starts.size()));
    gsfFree(&rec);
    gsfClose(h);
  }
}

// A scaled value whose integer field cannot hold it is inconsistent content:
// that ping fails with a decode error and reading goes on.  The damaged file
// came out of fuzzing: its sector-number offset is -2^31 (scale entry of
// array 22, bytes 338-341).
// Pings that carry different arrays, and more beams than the ping that last
// carried an array: each ping holds exactly the arrays it carries, with its
// own values, whether read into one records structure or into two in turn;
// intensity series likewise, with more or fewer beams than the last ping
// that had them.
TEST(GsfRead, PingsCarryingDifferentArraysHoldWhatEachCarries) {
  using P = MixedPings::Ping;
  const std::vector<int> all = {GSF_SUB_DEPTH,      GSF_SUB_ACROSS_TRACK, GSF_SUB_ALONG_TRACK,
                                GSF_SUB_TRAVEL_TIME, GSF_SUB_BEAM_ANGLE,   GSF_SUB_BEAM_FLAGS};
  const std::vector<P> pings = {{3, all},
                                {5, {GSF_SUB_DEPTH}},
                                {5, all},
                                {2, {GSF_SUB_DEPTH, GSF_SUB_ACROSS_TRACK}},
                                {7, {GSF_SUB_DEPTH}},
                                {7, all},
                                {1, all},
                                {4, {GSF_SUB_DEPTH, GSF_SUB_BEAM_ANGLE}},
                                {9, all},
                                {3, all, 4},
                                {6, {GSF_SUB_DEPTH}, 0},
                                {5, {GSF_SUB_DEPTH}},
                                {2, all},
                                {8, all, 2},
                                {4, {GSF_SUB_DEPTH}, 7},
                                {4, all}};
  const TempDir tmp;
  for (int holders : {1, 2}) {
    SCOPED_TRACE(std::to_string(holders) + " records structures");
    const int h = open_bytes(tmp, MixedPings::file(pings));
    ASSERT_NE(h, 0);
    gsfRecords rec[2] = {};
    gsfDataID id{};
    ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec[0], nullptr, 0), 0);  // the header
    for (size_t k = 0; k < pings.size(); k++) {
      SCOPED_TRACE("ping " + std::to_string(k));
      gsfSwathBathyPing &p = rec[k % size_t(holders)].mb_ping;
      ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec[k % size_t(holders)], nullptr, 0), 0);
      ASSERT_EQ(p.number_beams, pings[k].beams);
      const auto carries = [&](int array) {
        return std::find(pings[k].arrays.begin(), pings[k].arrays.end(), array) != pings[k].arrays.end();
      };
      for (int array : MixedPings::kScaled) {
        const double *v = *qzgsf::array_values(p, array);
        ASSERT_EQ(v != nullptr, carries(array)) << "array " << array;
        for (int i = 0; v && i < p.number_beams; i++)
          EXPECT_EQ(v[i], MixedPings::stored(int(k), array, i) / MixedPings::kMultiplier) << array << " beam " << i;
      }
      ASSERT_EQ(p.beam_flags != nullptr, carries(GSF_SUB_BEAM_FLAGS));
      for (int i = 0; p.beam_flags && i < p.number_beams; i++)
        EXPECT_EQ(p.beam_flags[i], MixedPings::stored(int(k), GSF_SUB_BEAM_FLAGS, i) & 1u) << "beam " << i;
      ASSERT_EQ(p.brb_inten != nullptr, pings[k].samples >= 0);
      if (!p.brb_inten) continue;
      ASSERT_EQ(p.brb_inten->series_count, p.number_beams);
      for (unsigned char c : p.brb_inten->sensor_imagery) ASSERT_EQ(c, 0);
      for (int i = 0; i < p.number_beams; i++) {
        const gsfTimeSeriesIntensity &t = p.brb_inten->time_series[i];
        const int n = MixedPings::series_samples(pings[k], i);
        ASSERT_EQ(t.sample_count, n) << "beam " << i;
        ASSERT_EQ(t.samples != nullptr, n > 0) << "beam " << i;
        EXPECT_EQ(t.detect_sample, n / 2) << "beam " << i;
        for (int j = 0; j < n; j++) EXPECT_EQ(t.samples[j], MixedPings::sample(int(k), i, j)) << i << " " << j;
      }
    }
    for (gsfRecords &r : rec) gsfFree(&r);
    gsfClose(h);
  }
}

TEST(GsfRead, ScaledValuesOutsideTheirIntegerFieldAreADecodeError) {
  TempDir tmp;
  const auto fuzzed = slurp(std::string(QZ_SOURCE_DIR) + "/extlibs/qzgsf/tests/data/gsf-ping-floatcast.gsf");
  ASSERT_EQ(fuzzed.size(), 432u);
  constexpr size_t kSectorOffset = 338;
  ASSERT_EQ(be32(fuzzed, kSectorOffset), 0x80000000u);
  auto with_offset = [&](std::int32_t offset) {
    auto b = fuzzed;
    for (int i = 0; i < 4; i++) b[kSectorOffset + size_t(i)] = std::uint8_t(std::uint32_t(offset) >> (24 - 8 * i));
    return b;
  };
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes;
    int ping_error;  // GSF_OK: the ping decodes
    unsigned short sector;
  };
  const Case cases[] = {
      {"as fuzzed", fuzzed, GSF_ERR_DECODE, 0},
      {"largest that fits", with_offset(-65535), GSF_OK, 65535},
      {"one beyond", with_offset(-65536), GSF_ERR_DECODE, 0},
      {"negative", with_offset(1), GSF_ERR_DECODE, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    spit(tmp.file("bad.gsf"), c.bytes);
    int h = 0;
    ASSERT_EQ(gsfOpen(tmp.file("bad.gsf").c_str(), GSF_READONLY, &h), 0);
    gsfRecords rec{};
    gsfDataID id{};
    EXPECT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0), 0);
    EXPECT_EQ(id.recordID, GSF_RECORD_HEADER);
    const int n = gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0);
    if (c.ping_error == GSF_OK) {
      EXPECT_GT(n, 0);
      ASSERT_NE(rec.mb_ping.sector_number, nullptr);
      EXPECT_EQ(rec.mb_ping.sector_number[0], c.sector);
    } else {
      EXPECT_LT(n, 0);
      EXPECT_EQ(gsfLastError(), c.ping_error);
      EXPECT_EQ(rec.mb_ping.sector_number, nullptr);
    }
    EXPECT_LT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0), 0);
    EXPECT_EQ(gsfLastError(), GSF_ERR_EOF);
    gsfFree(&rec);
    gsfClose(h);
  }
}

// Processing parameter records whose texts grow, shrink, come and go from
// one record to the next, read into one records structure and copied into
// another, as a reader and its store do: every text as written, the slots
// past the count empty.
TEST(GsfRead, ChangingParameterTextsReadAndCopyAsWritten) {
  // Each text as stored; a stored text may count NULs after it.
  const std::vector<std::vector<std::string>> records = {
      {"A=1", "NAME=short"},
      {"A=1000000", "N", std::string("X=5\0\0\0", 6)},
      {"", "NAME=a much longer value than before"},
      {"A=1000000"},
  };
  BigEndian f;
  f.u32(12).u32(GSF_RECORD_HEADER);
  for (char c : {'G', 'S', 'F', '-', 'v', '0', '3', '.', '0', '9', '\0', '\0'}) f.u8(std::uint8_t(c));
  for (const auto &texts : records) {
    BigEndian r;
    r.u32(1700000000).u32(0).u16(std::uint32_t(texts.size()));
    for (const std::string &t : texts) {
      r.u16(std::uint32_t(t.size()));
      for (char c : t) r.u8(std::uint8_t(c));
    }
    while (r.b.size() % 4) r.u8(0);
    f.u32(std::uint32_t(r.b.size())).u32(GSF_RECORD_PROCESSING_PARAMETERS);
    f.b.insert(f.b.end(), r.b.begin(), r.b.end());
  }
  TempDir tmp;
  spit(tmp.file("params.gsf"), f.b);
  int h = 0;
  ASSERT_EQ(gsfOpen(tmp.file("params.gsf").c_str(), GSF_READONLY, &h), 0);
  gsfRecords rec{}, copy{};
  gsfDataID id{};
  ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0), 0);  // the header
  for (size_t n = 0; n < records.size(); n++) {
    SCOPED_TRACE(n);
    ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0), 0);
    ASSERT_EQ(id.recordID, GSF_RECORD_PROCESSING_PARAMETERS);
    ASSERT_EQ(gsfCopyRecord(&copy, &rec, GSF_RECORD_PROCESSING_PARAMETERS), 0);
    const auto &texts = records[n];
    for (const gsfProcessingParameters *pp : {&rec.process_parameters, &copy.process_parameters}) {
      ASSERT_EQ(pp->number_parameters, int(texts.size()));
      for (size_t i = 0; i < texts.size(); i++) {
        const std::string want = texts[i].c_str();  // up to the first NUL
        ASSERT_NE(pp->param[i], nullptr) << i;
        EXPECT_EQ(std::string(pp->param[i]), want) << i;
        EXPECT_EQ(pp->param_size[i], short(want.size() + 1)) << i;
      }
      for (size_t i = texts.size(); i < GSF_MAX_PROCESSING_PARAMETERS; i++) EXPECT_EQ(pp->param[i], nullptr) << i;
    }
  }
  gsfFree(&rec);
  gsfFree(&copy);
  gsfClose(h);
}

// Random byte damage anywhere must never crash or read out of bounds.
TEST(GsfRead, RandomDamageNeverCrashes) {
  TempDir tmp;
  const auto good = slurp(kDir + "gsf2_09_132pings.gsf");
  std::srand(12345);
  for (int round = 0; round < 40; round++) {
    auto bad = good;
    for (int k = 0; k < 20; k++) bad[size_t(std::rand()) % bad.size()] = std::uint8_t(std::rand());
    spit(tmp.file("bad.gsf"), bad);
    int h = 0;
    if (gsfOpen(tmp.file("bad.gsf").c_str(), GSF_READONLY, &h) != 0) continue;
    gsfRecords rec{};
    gsfDataID id{};
    for (int guard = 0; guard < 2000; guard++) {
      if (gsfRead(h, 0, &id, &rec, nullptr, 0) < 0 && gsfLastError() != GSF_ERR_DECODE) break;
    }
    gsfFree(&rec);
    gsfClose(h);
  }
}

}  // namespace

}  // namespace test_qzgsf_read
