// Input of the format 56 and 57 read benchmarks. No sample of these formats
// is public, so it is made here: a model-300 ping of 135 beams (bathymetry,
// first-form raw range and angle, sidescan of 4,050 samples and, for format
// 57, 1024 processed pixels), a position and a 100-sample attitude datagram
// per ping, written through the format's own writer with the time
// advancing, up to about 200 MB.
#ifndef QZ_BENCH_EM300_INPUT_HPP
#define QZ_BENCH_EM300_INPUT_HPP

#include <string>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad2.h"

namespace qz::bench::em300 {

// Builds one synthetic ping and writes it over and over with moving time stamps. fill_ping sets
// once what stays the same in every ping, so make_input only has to change times and counters
// between writes. A single store serves all three record types: each round sets its kind to
// navigation, attitude and survey data in turn and writes it after each change. Any failed call
// clears ok, which stops the writing but still leads to the cleanup at the end.
constexpr int kBeams = 135;
constexpr int kSamplesPerBeam = 30;
constexpr int kAttitudeSamples = 100;

inline void fill_ping(qzsys_simrad2_ping &p) {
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
    // Beam 67 is the centre with 0 across; beams 0 and 134 lie at -4020 and 4020.
    const int across = (i - kBeams / 2) * 60;
    p.png_depth[i] = 5000 + (i % 7) * 3;
    p.png_acrosstrack[i] = across;
    p.png_alongtrack[i] = i % 5 - 2;
    // Falls by 50 a beam through 9000 at the centre: 12350 at beam 0 and 5650 at beam 134. The raw
    // point angle below is the same value less 9000, so it runs from 3350 to -3350.
    p.png_depression[i] = 9000 - (i - kBeams / 2) * 50;
    p.png_azimuth[i] = across < 0 ? 27000 : 9000;
    p.png_range[i] = 600 + i;
    p.png_quality[i] = 0x80 | (i % 16);
    p.png_window[i] = 10;
    p.png_amp[i] = -20 - i % 10;
    p.png_beam_num[i] = p.png_raw_beam_num[i] = i + 1;
    p.png_beam_index[i] = i;  // the sidescan beam of bathymetry beam i + 1
    p.png_beamflag[i] = 0;
    p.png_raw_point_angle[i] = p.png_depression[i] - 9000;
    p.png_raw_tilt_angle[i] = -150;
    p.png_raw_range[i] = p.png_range[i];
    p.png_raw_amp[i] = p.png_amp[i];
    p.png_sort_direction[i] = 1;
    p.png_beam_samples[i] = kSamplesPerBeam;
    p.png_center_sample[i] = kSamplesPerBeam / 2;
    // Each beam's samples follow the previous beam's without a gap: beam 1 starts at 30 and beam
    // 134 at 4020, ending at 4049. The start index and the samples written below must use the same
    // running value.
    p.png_start_sample[i] = start;
    // Values stay between -49 and -30, within the range of a signed char.
    for (int k = 0; k < kSamplesPerBeam; ++k) p.png_ssraw[start + k] = static_cast<signed char>(-30 - (i + k) % 20);
    start += kSamplesPerBeam;
  }
  p.png_npixels = start;
  p.png_pixel_size = 50;
  p.png_pixels_ss = QZSYS_SIMRAD2_MAXPIXELS;
  for (int j = 0; j < QZSYS_SIMRAD2_MAXPIXELS; ++j) {
    p.png_ss[j] = static_cast<short>(-2000 - j % 500);
    p.png_ssalongtrack[j] = static_cast<short>(j % 7 - 3);
  }
  p.png_raw1_read = 1;
  p.png_ss_read = 1;
}

inline bool make_input(const std::string &out, int format) {
  void *writer = nullptr;
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), format, &writer, &nb, &na, &ns, &error)) return false;
  // ptr stays null unless the allocation sets it, which is what the release at the end tests.
  bool ok = qzsys_simrad2_alloc(0, nullptr, &ptr, &error) == QZ_SUCCESS;
  auto *s = static_cast<qzsys_simrad2 *>(ptr);
  if (ok) {
    s->sonar = 300;
    ok = qzsys_simrad2_survey_alloc(0, nullptr, s, &error) == QZ_SUCCESS &&
         qzsys_simrad2_attitude_alloc(0, nullptr, s, &error) == QZ_SUCCESS;
  }
  // ping1 is dereferenced only after both allocations have reported success.
  if (ok) fill_ping(*s->ping1);
  // n has no step here because the inner loop advances it, so times continue from one chunk to the
  // next. The size is looked up once per 1000 rounds, so the file can end somewhat above the
  // target.
  for (int n = 0; ok && qz::bench::file_bytes(out) < qz::bench::kTargetBytes;) {
    for (int chunk = 0; ok && chunk < 1000; ++chunk, ++n) {
      // Rounds are 200 apart. Round 0 has its attitude at 900, its position at 950 and its ping at
      // 1000; round 1 has 1100, 1150 and 1200.
      const int msec = 1000 + n * 200;
      s->kind = QZ_DATA_NAV;
      s->pos_date = 20040316;
      s->pos_msec = msec - 50;
      s->pos_latitude = 1100000000 + n * 20;
      s->pos_longitude = -705000000 - n * 10;
      s->pos_speed = 250;
      s->pos_system = 0x81;
      s->pos_input_size = 0;
      // Needs no "ok &&": both loop conditions guarantee that ok is still true here. The two later
      // writes do need it, so that a failure is neither followed by another write nor overwritten.
      ok = qz_write_ping(0, writer, s, &error) == QZ_SUCCESS;

      qzsys_simrad2_attitude &a = *s->attitude;
      s->kind = QZ_DATA_ATTITUDE;
      a.att_date = 20040316;
      a.att_msec = msec - 100;
      a.att_ndata = kAttitudeSamples;
      for (int j = 0; j < kAttitudeSamples; ++j) {
        // Offsets run from 0 to 198, filling the 200 between rounds, so one datagram's samples
        // lead up to the next one's start.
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
      // The counter is kept to 16 bits: round 65535 writes 65535 and round 65536 writes 0.
      p.png_count = p.png_raw_count = p.png_ss_count = n & 0xFFFF;
      ok = ok && qz_write_ping(0, writer, s, &error) == QZ_SUCCESS;
    }
  }
  if (ptr != nullptr) qzsys_simrad2_deall(0, nullptr, &ptr, &error);
  // The close comes first in the expression so that it runs even when ok is already false.
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace qz::bench::em300

#endif
