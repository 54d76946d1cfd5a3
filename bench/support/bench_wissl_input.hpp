// Input of the format 232 and 233 read benchmarks. No sample of these
// formats is public, so it is made here: a file header and scans of 1000
// pulses of up to three returns, head A and head B in turn 25 ms apart,
// written through format 232's own writer; format 233's input is such a
// file's records as format 232 reads them (soundings computed), written
// through format 233.
#ifndef QZ_BENCH_WISSL_INPUT_HPP
#define QZ_BENCH_WISSL_INPUT_HPP

#include <cstddef>
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/lidar/qzsys_3ddwissl.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::bench::wissl {

inline const double kBounds[4] = {-360.0, 360.0, -90.0, 90.0};
inline const int kBtime[7] = {1962, 1, 1, 0, 0, 0, 0};
inline const int kEtime[7] = {2062, 1, 1, 0, 0, 0, 0};

constexpr int kPulses = 1000;
constexpr int kSoundings = 3;

// Writes scans through format 232 until the file reaches `bytes`.
inline bool make_raw(const std::string &out, std::size_t bytes) {
  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_3DWISSLR, &writer, &nb, &na, &ns, &error)) return false;
  auto &s = *static_cast<qzsys_3ddwissl *>(static_cast<qz_io_descriptor *>(writer)->own_store);
  bool ok = QZ_MALLOCD(0, kPulses * sizeof(qzsys_3ddwissl_pulse), &s.pulse_data, &error) == QZ_SUCCESS;
  if (ok) {
    std::memset(s.pulse_data, 0, kPulses * sizeof(qzsys_3ddwissl_pulse));
    s.num_pulses_alloc = kPulses;
    s.pulses_per_scan = kPulses;
    s.soundings_per_pulse = kSoundings;
    s.cross_track_angle_start = -30.0f;
    s.cross_track_angle_end = 30.0f;
    s.kind = QZ_DATA_PARAMETER;
    ok = qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
  }
  s.kind = QZ_DATA_DATA;
  s.pulse_count = kPulses;
  for (int i = 0; ok && i < kPulses; i++) {
    qzsys_3ddwissl_pulse &p = s.pulse_data[i];
    p.angle_az = -30.0f + 0.06f * static_cast<float>(i);
    p.angle_el = 0.5f;
    p.time_offset = 2.3e-5f * static_cast<float>(i);
    for (int j = 0; j < kSoundings; j++) {
      // Most pulses have a strong first return, some a second, few a third.
      p.soundings[j].range = j == 0 || (j == 1 && i % 4 == 0) || (j == 2 && i % 16 == 0) ? 6.0f + 0.3f * j : 0.0f;
      p.soundings[j].amplitude = static_cast<int16_t>(j == 0 ? 5000 : 2500);
    }
  }
  const int start[7] = {2024, 6, 3, 14, 0, 0, 0};
  double t0 = 0.0;
  qz_get_time(0, start, &t0);
  for (int scan = 0; ok && qz::bench::file_bytes(out) < bytes; scan++) {
    for (int k = 0; k < 64 && ok; k++) {
      const int n = 64 * scan + k;
      int time_i[7];
      qz_get_date(0, t0 + 0.025 * n, time_i);
      s.record_id = n % 2 == 0 ? QZSYS_3DDWISSL_ID_RAW_A : QZSYS_3DDWISSL_ID_RAW_B;
      s.year = static_cast<uint16_t>(time_i[0]), s.month = static_cast<uint8_t>(time_i[1]);
      s.day = static_cast<uint8_t>(time_i[2]), s.hour = static_cast<uint16_t>(time_i[3]);
      s.minutes = static_cast<uint8_t>(time_i[4]), s.seconds = static_cast<uint8_t>(time_i[5]);
      s.nanoseconds = static_cast<uint32_t>(time_i[6]) * 1000u;
      ok = qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
    }
  }
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

// The records of a format 232 file as format 232 reads them, written through
// format 233.
inline bool write_as_233(const std::string &in_path, const std::string &out_path) {
  void *in = nullptr, *out = nullptr;
  double bt = 0, et = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_read_init(0, in_path.c_str(), QZF_3DWISSLR, 1, 0, kBounds, kBtime, kEtime, 0.0, 1e9, &in, &bt, &et, &nb,
                    &na, &ns, &error)) {
    qz_close(0, &in, &error);
    return false;
  }
  bool ok = qz_write_init(0, out_path.c_str(), QZF_3DWISSLP, &out, &nb, &na, &ns, &error) == QZ_SUCCESS;
  void *store = static_cast<qz_io_descriptor *>(in)->own_store;
  int kind = 0;
  while (ok && qz_read_ping(0, in, store, &kind, &error) == QZ_SUCCESS) qz_write_ping(0, out, store, &error);
  qz_close(0, &in, &error);
  if (out != nullptr && qz_close(0, &out, &error) != QZ_SUCCESS) ok = false;
  return ok;
}

}  // namespace qz::bench::wissl

#endif
