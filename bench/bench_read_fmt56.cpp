// Read speed of format 56 against a plain read().
//
// No sample of this format is public, so the input is made here: a model-300
// ping of 135 beams (bathymetry, first-form raw range and angle, sidescan of
// 4,000 samples), a position and a 100-sample attitude datagram per ping,
// written through the format's own writer with the time advancing, up to
// about 200 MB.
#include <string>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad2.h"

namespace {

// The input is built in a store allocated apart from the writer, with its ping and attitude blocks
// added separately. fill_ping sets once what stays the same for all pings; the write loop then
// changes times, counters, position and attitude and emits three records per ping. Reading is
// timed with a local loop over single records, which counts the survey pings.
constexpr int kBeams = 135;
constexpr int kSamplesPerBeam = 30;
constexpr int kAttitudeSamples = 100;

void fill_ping(qzsys_simrad2_ping &p) {
  p.png_date = p.png_raw_date = p.png_ss_date = 20040316;
  p.png_serial = p.png_raw_serial = p.png_ss_serial = 301;
  p.png_heading = 9000;
  p.png_ssv = p.png_raw_ssv = 15000;
  p.png_xducer_depth = 250;
  p.png_nbeams_max = p.png_raw_nbeams_max = kBeams;
  p.png_nbeams = p.png_raw_nbeams = p.png_nbeams_ss = kBeams;
  p.png_depth_res = p.png_distance_res = 10;
  p.png_sample_rate = 4500;
  int start = 0;
  for (int i = 0; i < kBeams; ++i) {
    // Integer division makes beam 67 the centre: across is -4020 at beam 0, 0 at beam 67 and 4020
    // at beam 134.
    const int across = (i - kBeams / 2) * 60;
    p.png_depth[i] = 5000 + (i % 7) * 3;
    p.png_acrosstrack[i] = across;
    p.png_alongtrack[i] = i % 5 - 2;
    p.png_depression[i] = 9000 - (i - kBeams / 2) * 50;
    // The centre beam, at across 0, falls on the 9000 side.
    p.png_azimuth[i] = across < 0 ? 27000 : 9000;
    p.png_range[i] = 600 + i;
    // The top bit is set for every beam and the low four bits cycle with the index: beam 17 gets
    // 0x81.
    p.png_quality[i] = 0x80 | (i % 16);
    p.png_window[i] = 10;
    p.png_amp[i] = -20 - i % 10;
    p.png_beam_num[i] = p.png_raw_beam_num[i] = p.png_beam_index[i] = i + 1;
    p.png_beamflag[i] = 0;
    // This uses the depression set above, so it must come after it; the values run from 3350 at
    // beam 0 to -3350 at beam 134.
    p.png_raw_point_angle[i] = p.png_depression[i] - 9000;
    p.png_raw_tilt_angle[i] = -150;
    p.png_raw_range[i] = p.png_range[i];
    p.png_raw_amp[i] = p.png_amp[i];
    p.png_sort_direction[i] = 1;
    p.png_beam_samples[i] = kSamplesPerBeam;
    p.png_center_sample[i] = kSamplesPerBeam / 2;
    // Samples of all beams lie end to end in one array, and each beam keeps its offset: beam 2
    // starts at 60.
    p.png_start_sample[i] = start;
    for (int k = 0; k < kSamplesPerBeam; ++k) p.png_ssraw[start + k] = static_cast<signed char>(-30 - (i + k) % 20);
    start += kSamplesPerBeam;
  }
  // After the loop start equals the total, 135 times 30, or 4050 samples.
  p.png_npixels = start;
  p.png_raw1_read = 1;
  p.png_ss_read = 1;
}

bool make_input(const std::string &out) {
  void *writer = nullptr;
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_EM300RAW, &writer, &nb, &na, &ns, &error)) return false;
  bool ok = qzsys_simrad2_alloc(0, nullptr, &ptr, &error) == QZ_SUCCESS;
  auto *s = static_cast<qzsys_simrad2 *>(ptr);
  if (ok) {
    s->sonar = 300;
    // The ping and attitude blocks are separate from the store and must exist before fill_ping and
    // the loop below dereference them.
    ok = qzsys_simrad2_survey_alloc(0, nullptr, s, &error) == QZ_SUCCESS &&
         qzsys_simrad2_attitude_alloc(0, nullptr, s, &error) == QZ_SUCCESS;
  }
  if (ok) fill_ping(*s->ping1);
  // The step is left empty because the inner loop advances n, which keeps counting across chunks;
  // the size is checked once per 1000 pings.
  for (int n = 0; ok && qz::bench::file_bytes(out) < qz::bench::kTargetBytes;) {
    for (int chunk = 0; ok && chunk < 1000; ++chunk, ++n) {
      // Pings are 200 apart, with the position 50 and the attitude 100 before each: n = 0 gives
      // 1000, 950 and 900.
      const int msec = 1000 + n * 200;
      s->kind = QZ_DATA_NAV;
      s->pos_date = 20040316;
      s->pos_msec = msec - 50;
      s->pos_latitude = 1100000000 + n * 20;
      s->pos_longitude = -705000000 - n * 10;
      s->pos_speed = 250;
      s->pos_system = 0x81;
      s->pos_input_size = 0;
      ok = qz_write_ping(0, writer, s, &error) == QZ_SUCCESS;

      qzsys_simrad2_attitude &a = *s->attitude;
      s->kind = QZ_DATA_ATTITUDE;
      a.att_date = 20040316;
      a.att_msec = msec - 100;
      a.att_ndata = kAttitudeSamples;
      for (int j = 0; j < kAttitudeSamples; ++j) {
        // The offsets end at 198, below the step of 200 between pings.
        a.att_time[j] = j * 2;
        a.att_roll[j] = (n + j) % 300 - 150;
        a.att_pitch[j] = (n + j) % 100 - 50;
        a.att_heave[j] = (n + j) % 20 - 10;
        a.att_heading[j] = 9000;
      }
      ok = ok && qz_write_ping(0, writer, s, &error) == QZ_SUCCESS;

      qzsys_simrad2_ping &p = *s->ping1;
      s->kind = QZ_DATA_DATA;
      p.png_msec = p.png_raw_msec = p.png_ss_msec = msec;
      // The counter is kept to 16 bits, so n = 65536 starts again at 0. Bathymetry, raw and
      // sidescan parts get the same count and time, marking them as one ping.
      p.png_count = p.png_raw_count = p.png_ss_count = n & 0xFFFF;
      ok = ok && qz_write_ping(0, writer, s, &error) == QZ_SUCCESS;
    }
  }
  // The store was allocated without a descriptor and is released the same way.
  if (ptr != nullptr) qzsys_simrad2_deall(0, nullptr, &ptr, &error);
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

// Every record through the read slot; the survey pings read.
long read_records(const std::string &path) {
  // The bounds and the years 1962 to 2062 are wide enough to take in every record made above.
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1962, 1, 1, 0, 0, 0, 0};
  const int etime[7] = {2062, 1, 1, 0, 0, 0, 0};
  double bt = 0, et = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  void *ptr = nullptr;
  if (qz_read_init(0, path.c_str(), QZF_EM300RAW, 1, 0, bounds, btime, etime, 0.0, 1e9, &ptr, &bt, &et, &nb, &na, &ns,
                   &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return -1;
  }
  // The store belongs to the descriptor, so it is used only until the close and not released here.
  void *store = static_cast<qz_io_descriptor *>(ptr)->own_store;
  long pings = 0;
  int kind = 0;
  // A negative error does not end the loop; a failed read with any other error does. The count
  // goes by the kind held in the store, so position and attitude records are passed over.
  while (qz_read_ping(0, ptr, store, &kind, &error) == QZ_SUCCESS || error < 0)
    if (static_cast<qzsys_simrad2 *>(store)->kind == QZ_DATA_DATA) pings++;
  qz_close(0, &ptr, &error);
  return pings;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.all");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("56", "could not make the input");
  return qz::bench::report("56", path, [&] { return read_records(path); });
}
