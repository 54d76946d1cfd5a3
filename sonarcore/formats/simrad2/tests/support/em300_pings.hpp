// Survey datagram fixtures of formats 56 and 57, built byte by byte from
// the datagram layouts with known values, and the small model-300 and
// dual-head files the reader tests use.
#ifndef SIMRAD2_TESTS_EM300_PINGS_HPP
#define SIMRAD2_TESTS_EM300_PINGS_HPP

#include <cstddef>
#include <vector>

#include "em300_support.hpp"

namespace em300test {

struct Beam {
  int depth, across, along, depression, azimuth, range, quality, window, amp, num, flag;
};

// One ping of one head with the values every datagram of it carries.
struct Ping {
  int date = 20040316;
  int msec = 0;
  int count = 0;
  int serial = 301;
  int model = 300;
  int heading = 9000;
  int ssv = 15000;
  int xducer_depth = 250;
  int nbeams_max = 135;
  int depth_res = 10;
  int distance_res = 10;
  int sample_rate = 4500;
  int offset_multiplier = 0;
  int latitude = 0;  // processed bathymetry only
  int longitude = 0;
  int speed = 0;
  std::vector<Beam> beams;
  std::vector<int> ss_samples;  // sidescan samples per beam
  int pixel_size = 0;           // processed sidescan only
  std::vector<int> pixels;      // processed pixels, 0.01 dB; along-track = -pixel
};

// The same three beams in every test ping, varied by the ping's counter.
Ping test_ping(int count, int msec, int model = 300, int serial = 301);

Bytes bath(const Ping &p, bool little);           // 'D'
Bytes bath_processed(const Ping &p, bool little);  // 0xE1
Bytes rawbeam(const Ping &p, bool little);        // 'F'
Bytes rawbeam3(const Ping &p, bool little);       // 'f'
Bytes sidescan(const Ping &p, bool little);       // 'S'
Bytes sidescan_processed(const Ping &p, bool little);  // 0xE2
// Position and attitude datagrams of known values.
Bytes position(int model, int msec, int latitude, int longitude, bool little);
Bytes attitude(int model, int msec, const std::vector<int> &rolls, bool little);

// The value of sample k of sidescan beam b.
inline int ss_value(int b, int k) {
  return static_cast<signed char>((b * 17 + k * 3) % 200 - 100);
}

// A file and the offset of each datagram in it.
struct File {
  Bytes bytes;
  std::vector<std::size_t> starts;
  void add(const Bytes &datagram) {
    starts.push_back(bytes.size());
    bytes.insert(bytes.end(), datagram.begin(), datagram.end());
  }
};

}  // namespace em300test

#endif
