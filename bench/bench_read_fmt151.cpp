// Read speed of format 151 through qz_get_all against a plain read().
//
// The input is synthetic: version-3 profiles of tool type 36 (400 beams of
// 28 bytes) with ten raw sidescan samples a beam in the ".ss_data" file,
// written through the format's own writer up to about 100 MB of main file.
// Every profile's sidescan is binned while reading.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hdcs.h"

namespace {

// main times reading back a file that make_input writes through the store owned by the descriptor.
// One summary record goes first, carrying the scales and reference position, and the profiles
// follow with their times and positions as offsets. The beam and sample arrays are allocated once
// and refilled for each profile from the counter p, so every run writes the same data.
constexpr int kBeams = 400;
constexpr int kSamplesPerBeam = 10;
constexpr std::size_t kTargetBytes = 100u * 1000u * 1000u;

bool make_input(const std::string &path) {
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_OMGHDCSJ, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  auto &s = *static_cast<qzsys_hdcs *>(static_cast<qz_io_descriptor *>(ptr)->own_store);
  s.kind = QZ_DATA_SUMMARY;
  s.fileVersion = 3;
  s.toolType = 36;
  s.timeScale = 1000;
  s.refTime = 17000000;
  s.positionType = 1;
  s.positionScale = 10;
  s.refLat = 6405000;
  s.refLong = -21350000;
  bool ok = qz_write_ping(0, ptr, &s, &error) == QZ_SUCCESS;

  const int nsamples = kBeams * kSamplesPerBeam;
  // The arrays are allocated after the summary is written, and the && chain stops at the first
  // failure, so the memset below runs with both in place.
  ok = ok && QZ_MALLOCD(0, sizeof(qzsys_hdcs_beam) * kBeams, &s.beams, &error) == QZ_SUCCESS &&
       QZ_MALLOCD(0, static_cast<size_t>(nsamples), &s.ss_raw, &error) == QZ_SUCCESS;
  if (ok) {
    std::memset(s.beams, 0, sizeof(qzsys_hdcs_beam) * kBeams);
    // The store keeps each array's capacity beside its pointer, so these counts must match the
    // sizes allocated above.
    s.beams_alloc = kBeams;
    s.ss_raw_alloc = nsamples;
  }
  s.kind = QZ_DATA_DATA;
  s.numDepths = kBeams;
  s.numSamples = nsamples;
  // Beams alone take 400 * 28 = 11,200 bytes a profile, so roughly 8,900 profiles reach the
  // target. The size is checked once per 256 of them.
  for (int p = 0; ok && (p % 256 != 0 || qz::bench::file_bytes(path) < kTargetBytes); p++) {
    s.timeOffset = p * 500;
    s.vesselLatOffset = p * 3;
    s.vesselLongOffset = p * 5;
    s.vesselHeading = 7000000 + (p % 100) * 1000;
    s.vesselPitch = (p % 40) * 1000;
    s.vesselRoll = -(p % 30) * 1000;
    s.vesselHeave = p % 200;
    s.power = 3;
    const double depth = 100.0 + 20.0 * std::sin(p * 0.01);
    for (int i = 0; i < kBeams; i++) {
      qzsys_hdcs_beam &b = s.beams[i];
      // Spreads the beams over 130 degrees in steps of 0.325, from -65 at beam 0 to 64.675 at beam
      // 399.
      const double angle = (i - kBeams / 2) * (130.0 / kBeams);
      b.status = (i + p) % 97 == 0 ? 22 : 0;
      b.observedDepth = static_cast<int32_t>(1000.0 * (depth + 0.002 * ((p * 7 + i * 13) % 1000)));
      // Flat-bottom geometry scaled by 1000: at depth 100 and -65 degrees the offset is about
      // -214,450.
      b.acrossTrack = static_cast<int32_t>(1000.0 * depth * std::tan(angle * M_PI / 180.0));
      b.alongTrack = static_cast<int32_t>(300.0 * std::sin(angle * M_PI / 180.0));
      b.reflectivity = static_cast<uint8_t>((i * 31 + p) % 200);
      b.beam_depress_angle = static_cast<int16_t>((92.5 - std::fabs(angle)) * 100.0);
      b.no_samples = kSamplesPerBeam;
      b.centre_no = kSamplesPerBeam / 2;
    }
    // The remainder lies in 0 to 255, so subtracting 128 covers exactly the int8_t range.
    for (int k = 0; k < nsamples; k++) s.ss_raw[k] = static_cast<int8_t>((k * 17 + p * 3) % 256 - 128);
    ok = qz_write_ping(0, ptr, &s, &error) == QZ_SUCCESS;
  }
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("synthetic.hdcs");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("151", "could not write the synthetic input");
  return qz::bench::report("151", path, [&] { return qz::bench::read_get_all(path, QZF_OMGHDCSJ); });
}
