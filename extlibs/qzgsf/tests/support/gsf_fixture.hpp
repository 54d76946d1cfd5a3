// A GSF file built byte by byte: the header and one ping carrying the arrays
// that real samples lack (depth, across-track error, along-track error, depth
// error, packed quality flags, beam flags, TVG gain) and a compressed
// across-track array.  Its records are laid out in the order our writer uses,
// so a copy must give the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "qzgsf.h"

namespace gsftest {

struct BigEndian {
  std::vector<unsigned char> b;
  BigEndian &u8(std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    return *this;
  }
  BigEndian &u16(std::uint32_t v) { return u8(v >> 8).u8(v); }
  BigEndian &u32(std::uint32_t v) { return u16(v >> 16).u16(v); }
  BigEndian &word(int id, std::size_t size) { return u32((std::uint32_t(id) << 24) | std::uint32_t(size)); }
};

struct ArraysFile {
  static constexpr int kBeams = 5;
  // Stored integers of each array, and the scale entries they were written with.
  static constexpr std::uint16_t kDepth[kBeams] = {1000, 1010, 1020, 1030, 65535};
  static constexpr std::uint16_t kDepthError[kBeams] = {15, 25, 35, 45, 55};
  static constexpr std::uint16_t kAcrossError[kBeams] = {100, 200, 300, 400, 500};
  static constexpr std::uint16_t kAlongError[kBeams] = {7, 8, 9, 10, 11};
  static constexpr unsigned char kBeamFlags[kBeams] = {0, 1, 0, 0x20, 0};
  static constexpr unsigned char kQuality[kBeams] = {3, 1, 2, 0, 1};
  static constexpr unsigned char kQualityPacked[2] = {0xD8, 0x40};
  static constexpr unsigned char kTvg[kBeams] = {10, 20, 30, 40, 255};
  static constexpr unsigned char kCompressed[13] = {0x1F, 0x8B, 0x08, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  static constexpr double kDepthMultiplier = 100, kErrorMultiplier = 1000, kTvgMultiplier = 2;
  static constexpr int kDepthOffset = -2;

  // The whole file.
  static std::vector<unsigned char> file() {
    BigEndian f;
    f.u32(12).u32(GSF_RECORD_HEADER);
    for (char c : {'G', 'S', 'F', '-', 'v', '0', '3', '.', '0', '9', '\0', '\0'}) f.u8(std::uint8_t(c));
    const std::vector<unsigned char> body = ping_body();
    f.u32(std::uint32_t(body.size())).u32(GSF_RECORD_SWATH_BATHYMETRY_PING);
    f.b.insert(f.b.end(), body.begin(), body.end());
    return f.b;
  }

  static std::vector<unsigned char> ping_body() {
    BigEndian p;
    p.u32(1700000000).u32(500000000);                                        // time
    p.u32(123456789).u32(std::uint32_t(-456789012));                         // longitude, latitude
    p.u16(kBeams).u16(2).u16(0x1000).u16(0);                                 // beams, centre beam, ping flags, reserved
    p.u16(12).u32(345);                                                      // tide, depth corrector
    p.u16(12345).u16(std::uint16_t(-150)).u16(250).u16(std::uint16_t(-30));  // heading, pitch, roll, heave
    p.u16(9000).u16(512);                                                    // course, speed
    p.u32(12345).u32(std::uint32_t(-2345)).u32(1500).u16(0);                 // height, separation, GPS tide, spare
    struct Entry {
      int id, flag;
      std::uint32_t multiplier;
      std::int32_t offset;
    };
    const Entry table[] = {{GSF_SUB_DEPTH, 0x00, std::uint32_t(kDepthMultiplier), kDepthOffset},
                           {GSF_SUB_ACROSS_TRACK, 0x01, 100, 0},  // compressed
                           {GSF_SUB_DEPTH_ERROR, 0x00, std::uint32_t(kErrorMultiplier), 0},
                           {GSF_SUB_ACROSS_TRACK_ERROR, 0x00, std::uint32_t(kErrorMultiplier), 0},
                           {GSF_SUB_ALONG_TRACK_ERROR, 0x00, std::uint32_t(kErrorMultiplier), 0},
                           {GSF_SUB_QUALITY_FLAGS, 0x00, 1, 0},
                           {GSF_SUB_BEAM_FLAGS, 0x00, 1, 0},
                           {GSF_SUB_TVG_DB, 0x00, std::uint32_t(kTvgMultiplier), 0}};
    const std::size_t entries = sizeof table / sizeof table[0];
    p.word(GSF_SUB_SCALE_FACTORS, 4 + 12 * entries).u32(std::uint32_t(entries));
    for (const Entry &e : table)
      p.u32((std::uint32_t(e.id) << 24) | (std::uint32_t(e.flag) << 16)).u32(e.multiplier).u32(std::uint32_t(e.offset));
    p.word(GSF_SUB_DEPTH, 2 * kBeams);
    for (auto v : kDepth) p.u16(v);
    p.word(GSF_SUB_ACROSS_TRACK, sizeof kCompressed);
    for (auto v : kCompressed) p.u8(v);
    for (auto [id, values] :
         {std::pair{GSF_SUB_DEPTH_ERROR, kDepthError}, std::pair{GSF_SUB_ACROSS_TRACK_ERROR, kAcrossError},
          std::pair{GSF_SUB_ALONG_TRACK_ERROR, kAlongError}}) {
      p.word(id, 2 * kBeams);
      for (int i = 0; i < kBeams; i++) p.u16(values[i]);
    }
    p.word(GSF_SUB_BEAM_FLAGS, kBeams);
    for (auto v : kBeamFlags) p.u8(v);
    p.word(GSF_SUB_QUALITY_FLAGS, sizeof kQualityPacked);
    for (auto v : kQualityPacked) p.u8(v);
    p.word(GSF_SUB_TVG_DB, kBeams);
    for (auto v : kTvg) p.u8(v);
    p.u32(0);  // no sensor-specific subrecord
    while (p.b.size() % 4) p.u8(0);
    return p.b;
  }
};

// Pings that carry different arrays: each lists the two-byte arrays it
// holds (and beam flags), the first also the scale table of every array any
// of them holds (multiplier 100, offset 0). Stored integer of array id at
// beam i of ping k: stored(k, id, i). A ping may carry intensity series of
// 8-bit samples, beam i's of series_samples(ping, i) samples, sample j
// being sample(k, i, j).
struct MixedPings {
  struct Ping {
    int beams;
    std::vector<int> arrays;  // ids of two-byte arrays; GSF_SUB_BEAM_FLAGS for one byte a beam
    int samples = -1;         // samples of beam 0's series (beam i has i more); -1: no series
  };
  static int series_samples(const Ping &ping, int i) { return ping.samples + i; }
  static std::uint8_t sample(int k, int i, int j) { return std::uint8_t(3 * k + 5 * i + j); }
  static constexpr double kMultiplier = 100;
  static constexpr int kScaled[] = {GSF_SUB_DEPTH, GSF_SUB_ACROSS_TRACK, GSF_SUB_ALONG_TRACK, GSF_SUB_TRAVEL_TIME,
                                    GSF_SUB_BEAM_ANGLE};

  static std::uint16_t stored(int k, int id, int i) { return std::uint16_t(1000 + 100 * id + 7 * k + i); }

  static std::vector<unsigned char> file(const std::vector<Ping> &pings) {
    BigEndian f;
    f.u32(12).u32(GSF_RECORD_HEADER);
    for (char c : {'G', 'S', 'F', '-', 'v', '0', '3', '.', '0', '9', '\0', '\0'}) f.u8(std::uint8_t(c));
    for (std::size_t k = 0; k < pings.size(); k++) {
      const std::vector<unsigned char> body = ping_body(int(k), pings[k]);
      f.u32(std::uint32_t(body.size())).u32(GSF_RECORD_SWATH_BATHYMETRY_PING);
      f.b.insert(f.b.end(), body.begin(), body.end());
    }
    return f.b;
  }

  static std::vector<unsigned char> ping_body(int k, const Ping &ping) {
    BigEndian p;
    p.u32(1700000000 + std::uint32_t(k)).u32(0);            // time
    p.u32(123456789).u32(std::uint32_t(-456789012));        // longitude, latitude
    p.u16(std::uint32_t(ping.beams)).u16(0).u16(0).u16(0);  // beams, centre beam, ping flags, reserved
    p.u16(0).u32(0);                                        // tide, depth corrector
    p.u16(9000).u16(0).u16(0).u16(0).u16(9000).u16(512);    // heading, pitch, roll, heave, course, speed
    p.u32(0).u32(0).u32(0).u16(0);                          // height, separation, GPS tide, spare
    if (k == 0) {
      constexpr std::size_t n = sizeof kScaled / sizeof kScaled[0];
      p.word(GSF_SUB_SCALE_FACTORS, 4 + 12 * n).u32(std::uint32_t(n));
      for (int id : kScaled) p.u32(std::uint32_t(id) << 24).u32(std::uint32_t(kMultiplier)).u32(0);
    }
    for (int id : ping.arrays) {
      const bool flags = id == GSF_SUB_BEAM_FLAGS;
      p.word(id, std::size_t(ping.beams) * (flags ? 1 : 2));
      for (int i = 0; i < ping.beams; i++) flags ? p.u8(stored(k, id, i) & 1u) : p.u16(stored(k, id, i));
    }
    if (ping.samples >= 0) {
      // Bits a sample, corrections, 16 spare bytes, no sensor imagery (no
      // sensor), then per beam: samples, detection sample, start range, 6
      // spare bytes and the samples.
      std::size_t size = 1 + 4 + 16;
      for (int i = 0; i < ping.beams; i++) size += 12 + std::size_t(series_samples(ping, i));
      p.word(GSF_SUB_INTENSITY_SERIES, size).u8(8).u32(0);
      for (int z = 0; z < 16; z++) p.u8(0);
      for (int i = 0; i < ping.beams; i++) {
        const int n = series_samples(ping, i);
        p.u16(std::uint32_t(n)).u16(std::uint32_t(n / 2)).u16(0);
        for (int z = 0; z < 6; z++) p.u8(0);
        for (int j = 0; j < n; j++) p.u8(sample(k, i, j));
      }
    }
    p.u32(0);  // no sensor-specific subrecord
    while (p.b.size() % 4) p.u8(0);
    return p.b;
  }
};

}  // namespace gsftest
