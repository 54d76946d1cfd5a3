// Read speed of formats 141 and 142 through qz_get_all against a plain read().
//
// Both inputs are written by the format's own writer up to about 200 MB.
// Format 141 holds what a towed phase-measuring fish records each ping:
// port and starboard sidescan of 1024 16-bit samples, and port and
// starboard height profiles of 1024 16-bit bins (decimetres, 0 where no
// bottom was resolved: a gap under the fish and the far range), with
// altitude, pitch and roll changing from ping to ping. The reader derives
// up to 1023 beams and 2048 pixels from them. Format 142 holds survey pings
// of 512 beams, 256 amplitudes and 2048 sidescan pixels beside one empty
// channel.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench_cases.hpp"
#include "bench_io.hpp"
#include "sonarcore/formats/oic/qzsys_oic.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr int kBeams = 512, kAmps = 256, kPixels = 2048;

// Format 142: processed arrays, no raw channel data.
bool make_processed(int format, const std::string &out) {
  void *writer = nullptr, *store = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), format, &writer, &nb, &na, &ns, &error)) return false;
  bool ok = qz_alloc(0, writer, &store, &error) == QZ_SUCCESS;
  std::vector<char> flag(kBeams, 0);
  std::vector<double> bath(kBeams), across(kBeams), along(kBeams, 0.0), amp(kAmps), ss(kPixels), ssx(kPixels),
      ssl(kPixels, 0.0);
  for (int i = 0; i < kBeams; i++) {
    across[i] = -100.0 + 200.0 * i / kBeams;
    bath[i] = 50.0 + 0.01 * i;
  }
  for (int i = 0; i < kAmps; i++) amp[i] = i;
  for (int i = 0; i < kPixels; i++) {
    ss[i] = i % 200;
    ssx[i] = -150.0 + 300.0 * i / kPixels;
  }
  const int time_i[7] = {};
  for (int ping = 0; ok && (ping % 500 != 0 || qz::bench::file_bytes(out) < qz::bench::kTargetBytes); ping++) {
    ok = qz_insert(0, writer, store, QZ_DATA_DATA, time_i, 1.7e9 + 0.1 * ping, 174.0 + 1e-6 * ping, -41.0, 8.0, 45.0,
                   kBeams, kAmps, kPixels, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                   ss.data(), ssx.data(), ssl.data(), nullptr, &error) == QZ_SUCCESS;
    auto &s = *static_cast<qzsys_oic *>(store);
    s.num_chan = 1;  // one empty channel: a survey record needs one
    s.sound_velocity = 1500.0f;
    ok = ok && qz_write_ping(0, writer, store, &error) == QZ_SUCCESS;
  }
  if (store != nullptr) qz_deall(0, writer, &store, &error);
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

constexpr int kSamples = 1024;       // a channel's samples or bins
constexpr float kRange = 150.0f;     // metres each side
constexpr float kSoundSpeed = 1500.0f;

// Uniform in [0, 1), the same sequence every run.
struct Noise {
  uint32_t x = 2463534242u;
  double next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x * (1.0 / 4294967296.0);
  }
};

// Format 141: the fish's raw channels only.
bool make_raw(const std::string &out) {
  void *writer = nullptr, *store = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_OICGEODA, &writer, &nb, &na, &ns, &error)) return false;
  bool ok = qz_alloc(0, writer, &store, &error) == QZ_SUCCESS;
  if (!ok) return false;
  auto &s = *static_cast<qzsys_oic *>(store);
  constexpr int kChannels = 4;
  constexpr int32_t kBytes = 2 * kSamples;
  for (int i = 0; ok && i < kChannels; i++) {
    ok = QZ_MALLOCD(0, kBytes, &s.raw[i], &error) == QZ_SUCCESS;
    if (ok) s.rawsize[i] = kBytes;
  }
  const struct {
    uint8_t type, side;
  } roles[kChannels] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};  // sidescan port, starboard; heights port, starboard
  for (int i = 0; i < kChannels; i++)
    s.channel[i] = qzsys_oic_channel{0, roles[i].type, roles[i].side, 1, 0, i < 2 ? 100000 : 300000, kSamples};
  Noise noise;
  const int time_i[7] = {};
  for (int ping = 0; ok && (ping % 500 != 0 || qz::bench::file_bytes(out) < qz::bench::kTargetBytes); ping++) {
    ok = qz_insert(0, writer, store, QZ_DATA_DATA, time_i, 1.7e9 + 0.2 * ping, 174.0 + 1e-6 * ping, -41.0, 7.0,
                   45.0 + 2.0 * std::sin(0.003 * ping), 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, &error) == QZ_SUCCESS;
    const double altitude = 20.0 + 4.0 * std::sin(0.01 * ping) + 0.2 * noise.next();
    s.type = 0;
    s.num_chan = kChannels;
    s.fish_depth = static_cast<float>(30.0 + std::sin(0.004 * ping));
    s.fish_altitude = static_cast<float>(altitude);
    s.fish_range = kRange;
    s.fish_ping_period = 2.0f * kRange / kSoundSpeed;
    s.sound_velocity = kSoundSpeed;
    s.fish_pitch = static_cast<float>(1.5 * std::sin(0.037 * ping));
    s.fish_roll = static_cast<float>(2.0 * std::sin(0.05 * ping));
    s.fish_pulse_width = 0.0001f;
    // Sidescan: the water column, then the bottom's return falling off with range.
    const int bottom = static_cast<int>(altitude / kRange * kSamples);
    for (int side = 0; side < 2; side++) {
      auto *v = reinterpret_cast<int16_t *>(s.raw[side]);
      for (int k = 0; k < kSamples; k++) {
        const double level = k < bottom ? 40.0 : 20000.0 * std::pow(double(bottom) / (k + 1), 1.3);
        v[k] = static_cast<int16_t>(1.0 + level * (0.5 + noise.next()));
      }
    }
    // Heights: a sloping seabed, resolved from beyond the gap under the fish
    // to a range that changes with the ping.
    const double step = kRange / kSamples, slope = 0.03 * std::sin(0.002 * ping);
    for (int side = 0; side < 2; side++) {
      auto *v = reinterpret_cast<int16_t *>(s.raw[2 + side]);
      const int first = static_cast<int>(0.6 * altitude / step);
      const int last = first + 470 + static_cast<int>(40.0 * noise.next());
      for (int j = 0; j < kSamples; j++) {
        const double x = (side == 0 ? -1.0 : 1.0) * (j + 0.5) * step;
        const double h = altitude + slope * x + 0.3 * (noise.next() - 0.5);
        v[j] = j >= first && j < last ? static_cast<int16_t>(10.0 * h) : 0;
      }
    }
    ok = ok && qz_write_ping(0, writer, store, &error) == QZ_SUCCESS;
  }
  qz_deall(0, writer, &store, &error);
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  struct Case {
    int format;
    const char *name, *file;
  } cases[] = {{QZF_OICGEODA, "141", "large.geo"}, {QZF_OICTOVEX, "142", "large.ge2"}};
  return qz::bench::report_cases(cases, [](const Case &c, const std::string &path) {
    return c.format == QZF_OICGEODA ? make_raw(path) : make_processed(c.format, path);
  });
}
