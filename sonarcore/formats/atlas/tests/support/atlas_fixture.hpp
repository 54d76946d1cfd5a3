// Raw telegram files (".fsw" data, ".nav" navigation) written byte by byte
// from the telegram layouts, for the tests of formats 182 and 183.
//
//   qz::test::atlas::Ping p;                      // a 59-beam ping, 2 sidescan telegrams
//   Bytes fsw = qz::test::atlas::ping_bytes(p);   // START ... BACKSCATTER
//   Bytes nav = qz::test::atlas::system_bytes(time, lat_rad, lon_rad);
#ifndef SONARCORE_FORMATS_ATLAS_TESTS_SUPPORT_ATLAS_FIXTURE_HPP
#define SONARCORE_FORMATS_ATLAS_TESTS_SUPPORT_ATLAS_FIXTURE_HPP

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sonarcore/qz_define.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test::atlas {

// header() writes one of these ids as the first integer of each telegram.
constexpr int kStart = 10, kTraveltimes = 11, kSidescan = 12, kTrackingWindows = 19, kBackscatter = 28, kSystem = 40;

// The members are independent: a test that changes the number of travel times must also set
// per_telegram, because ping_bytes writes just the beams that per_telegram covers.
struct Ping {
  uint32_t number = 7;
  double time = 1.6e9 + 100.0;
  uint8_t opmode[32] = {1};
  double heave = 0.4, roll = 0.01, pitch = 0.02, heading = 1.0, ckeel = 1501.0, cmean = 1490.0;
  double draught = 6.5;
  std::vector<float> traveltimes = std::vector<float>(59, 2.0f);
  std::vector<int> per_telegram = {59};  // beams carried by each TRAVELTIMES telegram
  int bb = 1500, sb = 1500;              // sidescan samples per side
  double delay = 0.5, spacing = 0.001;
  // Three blocks hold 3072 bytes, enough for the default 1500 + 1500 samples with 72 to spare.
  int ss_telegrams = 3;  // 1024-byte blocks of samples
  int first_ss_act = 1;  // act_no of the first SIDESCAN telegram
  // Runs from 10 to 209, so a real beam never looks like the zero padding of an unused slot.
  uint8_t amplitude(int i) const { return static_cast<uint8_t>(10 + i % 200); }
  // Runs from 1 to 250 and repeats every 250 samples. As 1024 is no multiple of 250, neighbouring
  // blocks differ and a misplaced one shows.
  uint8_t sample(int k) const { return static_cast<uint8_t>(1 + (k * 7) % 250); }
};

// Takes 72 bytes: three integers, a counted 16-byte name, a second one, then a time block of 24
// bytes.
inline void header(Bytes &b, int id, const char *recv = "BROADCAST") {
  b.i32(id).i32(1).i32(16).text("SONAR", 16).i32(16).text(recv, 16);
  b.f64(0.0).f64(0.0).i32(0).i32(1);  // time block
}

inline Bytes ping_bytes(const Ping &p) {
  Bytes b(QZ_BIG_ENDIAN);
  header(b, kStart);
  b.u32(p.number).f64(p.time).i32(32).raw(p.opmode, 32);
  for (double v : {p.heave, p.roll, p.pitch, p.heading, p.ckeel, p.cmean, 10.0, 5000.0}) b.f64(v);
  b.i32(0).i32(0);
  const int telegrams = static_cast<int>(p.per_telegram.size());
  int beam = 0;
  for (int t = 0; t < telegrams; t++) {
    header(b, kTraveltimes);
    // The telegram number counts from 1, and the last integer is the beam count of this telegram,
    // not of the ping.
    b.i32(telegrams).i32(t + 1).i32(0).i32(0).u32(p.number).f64(p.time).i32(3).i32(0).i32(p.per_telegram[t]);
    b.i32(11).i32(12).i32(13).i32(14).f64(1.5).f64(2.5).f64(6.25).f64(p.draught);
    std::vector<unsigned char> amp(200, 0), status(200, 0);
    // The layout has 200 slots whatever the count says, so a per_telegram of 201 announces one
    // beam more than the telegram carries.
    for (int i = 0; i < 200; i++) {
      const int k = beam + i;
      const bool in = i < p.per_telegram[t] && k < static_cast<int>(p.traveltimes.size());
      b.f32(in ? p.traveltimes[k] : 0.0f);
      // k counts through the whole ping, so the values go on from one telegram to the next instead
      // of starting again.
      amp[i] = in ? p.amplitude(k) : 0;
      status[i] = in ? static_cast<unsigned char>(k % 3) : 0;
    }
    b.i32(200).raw(amp).i32(200).raw(status);
    // A negative count must not move the next telegram's beams backwards.
    beam += std::max(0, p.per_telegram[t]);
  }
  for (int t = 0; t < p.ss_telegrams; t++) {
    const int act = p.first_ss_act + t;
    header(b, kSidescan);
    // The total is raised along with first_ss_act, so the last telegram's number equals it: 2 with
    // four telegrams gives 5.
    b.i32(p.first_ss_act + p.ss_telegrams - 1).i32(act).i32(0).i32(0).u32(p.number).f64(p.time);
    b.f64(p.delay).f64(p.spacing).i32(p.bb).i32(p.sb).i32(0).i32(1024);
    std::vector<unsigned char> block(1024);
    for (int k = 0; k < 1024; k++) block[k] = p.sample(t * 1024 + k);
    b.raw(block);
  }
  header(b, kTrackingWindows);
  b.i32(0).i32(0).f64(p.time).u32(p.number).i32(2).i32(3);
  for (int k = 0; k < 100; k++) b.i32(k).f32(0.5f * k).f32(0.5f * k + 0.25f);
  header(b, kBackscatter);
  b.i32(0).i32(0).f64(p.time).i32(static_cast<int32_t>(p.number)).u32(4).f32(1.5f).f32(2.5f).f32(3.5f);
  for (int k = 0; k < 20; k++) b.f32(0.1f * k).f32(0.2f * k);
  b.u32(2);
  for (int k = 0; k < 10; k++) b.u32(k).f32(1.0f * k).f32(-1.0f * k).f32(0.001f * k);
  b.u32(59);
  for (int k = 0; k < 59; k++) b.f32(0.01f * k);
  // 59 values in 60 bytes: the count stays 59 and a zero byte fills up to a multiple of four.
  std::vector<unsigned char> amp(60, 0), nis(60, 0);
  for (int k = 0; k < 59; k++)
    amp[k] = static_cast<unsigned char>(200 + k % 50), nis[k] = static_cast<unsigned char>(k);
  b.i32(59).raw(amp).i32(59).raw(nis);
  return b;
}

// A SYSTEM telegram of the navigation file with one fix (radians).
inline Bytes system_bytes(double time, double lat, double lon) {
  Bytes b(QZ_BIG_ENDIAN);
  header(b, kSystem);
  // The zeros put latitude at byte 260, longitude at 268 and the fix time at 304; the second run
  // fills the telegram to 640 bytes.
  b.zeros(260 - b.size());
  b.f64(lat).f64(lon).i32(8).text("GPS", 8).f64(0).f64(0).f64(time);
  b.zeros(640 - b.size());
  return b;
}

}  // namespace qz::test::atlas

#endif
