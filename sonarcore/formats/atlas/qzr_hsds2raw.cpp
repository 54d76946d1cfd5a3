// Format 182 driver: raw telegram recordings of the STN Atlas multibeams. A
// ping is START, its TRAVELTIMES and SIDESCAN telegrams, TRACKINGWINDOWS and
// BACKSCATTER from the ".fsw" data file; the ".nav" file's SYSTEM telegrams
// give the fixes. Depths come from travel times and fixed beam-angle tables.
// Reading only: the writer accepts every record and writes nothing.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/atlas/qzr_atlas.h"
#include "sonarcore/formats/atlas/qzsys_atlas.h"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr int kBigEndian = 0;
constexpr double kRtd = 180.0 / M_PI;

// Telegram kinds, their names in messages and their body sizes (the bytes
// after the 48-byte header).
struct Telegram {
  int32_t id;
  const char *name;
  size_t body;
};
constexpr Telegram kStart{10, "START", 144};
constexpr Telegram kTraveltimes{11, "TRAVELTIMES", 1320};
constexpr Telegram kSidescan{12, "SIDESCAN", 1108};
constexpr Telegram kTrackingWindows{19, "TRACKINGWINDOWS", 1252};
constexpr Telegram kBackscatter{28, "BACKSCATTER", 752};
constexpr Telegram kSystem{40, "SYSTEM", 592};
constexpr size_t kTimeBlock = 24;  // UTC and local time, block number and count
constexpr int kBeamsPerTelegram = 200;
constexpr int kSamplesPerTelegram = 1024;
constexpr double kMaxTravelTime = 20.0;

// A stream and the descriptor's count of the bytes read from it: the count
// is kept as the bytes are taken, not asked of the stream (a system call)
// per ping.
struct Source {
  std::FILE *fp;
  int *count;
};

bool read_bytes(const Source &in, void *out, size_t n) {
  if (in.fp == nullptr) return false;
  const size_t got = std::fread(out, 1, n, in.fp);
  qz::count_on(*in.count, static_cast<long long>(got));
  return got == n;
}

// Reads a telegram header of the expected kind. Bytes that do not begin
// with it are skipped until the receiver name "BROADCAST" is found; the
// message counts the header bytes lost (negative when more were skipped).
bool read_header(const Source &in, const Telegram &t) {
  unsigned char id[4];
  if (!read_bytes(in, id, sizeof(id))) return false;
  if (qz::get_be<int32_t>(id) == t.id) {
    unsigned char rest[44];
    return read_bytes(in, rest, sizeof(rest));
  }
  std::array<unsigned char, 16> window{};
  const auto r = qz::frame_scan(
      window,
      [&in](unsigned char &b) {
        const int c = std::getc(in.fp);
        b = static_cast<unsigned char>(c);
        if (c == EOF) return false;
        qz::count_on(*in.count, 1);
        return true;
      },
      [](const std::array<unsigned char, 16> &w) { return std::memcmp(w.data(), "BROADCAST", 9) == 0; });
  if (!r.found) return false;
  std::fprintf(stderr, "Resync on %s telegram: %d missing bytes\n", t.name, static_cast<int>(44 - r.skipped));
  return true;
}

// Header and body; the body is read as the expected kind's.
template <size_t N>
bool read_telegram(const Source &in, const Telegram &t, std::array<unsigned char, N> &body) {
  static_assert(N >= 1320);
  if (!read_header(in, t)) return false;
  // Where the telegram began is asked of the stream only to report it.
  const int body_start = *in.count;
  const qz::FrameWatch watch(
      "qzr_hsds2raw_rd_data", "telegram", [&] { return qz::stream_offset(in.fp, *in.count, body_start) - 48L; },
      [&in] { return std::feof(in.fp) != 0; });
  return read_bytes(in, body.data(), t.body);
}

void decode_start(const unsigned char *b, qzsys_atlas &s) {
  qz::Reader r(b, kBigEndian);
  r.skip(kTimeBlock);
  s.start_ping_no = r.u32();
  s.start_transmit_time_d = r.f64();
  r.skip(4);
  r.bytes(s.start_opmode, sizeof(s.start_opmode));
  s.start_heave = r.f64();
  s.start_roll = r.f64();
  s.start_pitch = r.f64();
  s.start_heading = r.f64();
  s.start_ckeel = r.f64();
  s.start_cmean = r.f64();
  s.start_depth_min = r.f64();
  s.start_depth_max = r.f64();
}

struct Part {
  int32_t max_no;
  int32_t act_no;
};

Part part_of(const unsigned char *b) {
  qz::Reader r(b + kTimeBlock, kBigEndian);
  Part p;
  p.max_no = r.i32();
  p.act_no = r.i32();
  return p;
}

// One TRAVELTIMES telegram; its beams go after the `first` before them.
// False, with nothing stored, when its count does not fit.
bool decode_traveltimes(const unsigned char *b, qzsys_atlas &s, int first) {
  qz::Reader r(b + kTimeBlock + 16, kBigEndian);
  const uint32_t ping_no = r.u32();
  const double transmit = r.f64();
  const int32_t table_index = r.i32();
  r.skip(4);
  const int32_t count = r.i32();
  if (count < 0 || count > kBeamsPerTelegram || first + count > QZSYS_ATLAS_MAXBEAMS) return false;
  s.tt_ping_no = ping_no;
  s.tt_transmit_time_d = transmit;
  s.tt_beam_table_index = table_index;
  s.tt_long1 = r.i32();
  s.tt_long2 = r.i32();
  s.tt_long3 = r.i32();
  s.tt_xdraught = r.i32();
  s.tt_double1 = r.f64();
  s.tt_double2 = r.f64();
  s.tt_sensdraught = r.f64();
  s.tt_draught = r.f64();
  const unsigned char *times = r.pos();
  for (int i = 0; i < count; i++) s.tt_traveltime[first + i] = qz::get_be<float>(times + 4 * i);
  const unsigned char *amplitudes = times + 4 * kBeamsPerTelegram + 4;
  const unsigned char *status = amplitudes + kBeamsPerTelegram + 4;
  std::memcpy(s.tt_amplitude + first, amplitudes, static_cast<size_t>(count));
  std::memcpy(s.tt_status + first, status, static_cast<size_t>(count));
  s.tt_beam_cnt = first + count;
  return true;
}

// One SIDESCAN telegram; false for a block number before the first.
bool decode_sidescan(const unsigned char *b, qzsys_atlas &s, const Part &p) {
  if (p.act_no < 1) return false;
  qz::Reader r(b + kTimeBlock + 16, kBigEndian);
  s.ss_ping_no = r.u32();
  s.ss_transmit_time_d = r.f64();
  s.ss_timedelay = r.f64();
  s.ss_timespacing = r.f64();
  s.ss_max_side_bb_cnt = r.i32();
  s.ss_max_side_sb_cnt = r.i32();
  r.skip(8);
  const long block = static_cast<long>(p.act_no) * kSamplesPerTelegram > QZSYS_ATLAS_MAXPIXELS ? 0 : p.act_no - 1;
  r.bytes(s.ss_pixels + block * kSamplesPerTelegram, kSamplesPerTelegram);
  return true;
}

void decode_trackingwindows(const unsigned char *b, qzsys_atlas &s) {
  qz::Reader r(b + kTimeBlock + 8, kBigEndian);
  s.tr_transmit_time_d = r.f64();
  s.tr_ping_no = r.u32();
  s.tr_window_mode = r.i32();
  s.tr_no_of_win_groups = r.i32();
  for (int k = 0; k < QZSYS_ATLAS_MAXWINDOWS; k++) {
    s.tr_window_count[k] = r.i32();
    s.tr_window_start[k] = r.f32();
    s.tr_window_stop[k] = r.f32();
  }
}

void decode_backscatter(const unsigned char *b, qzsys_atlas &s) {
  qz::Reader r(b + kTimeBlock + 8, kBigEndian);
  s.bs_transmit_time_d = r.f64();
  s.bs_ping_no = r.i32();
  s.bs_nrActualGainSets = static_cast<uint16_t>(r.u32());
  s.bs_rxGup = r.f32();
  s.bs_rxGain = r.f32();
  s.bs_ar = r.f32();
  for (int k = 0; k < QZSYS_ATLAS_MAXRXSETS; k++) {
    s.bs_tvgrx_time[k] = r.f32();
    s.bs_tvgrx_gain[k] = r.f32();
  }
  s.bs_nrTxSets = static_cast<uint16_t>(r.u32());
  for (int k = 0; k < QZSYS_ATLAS_MAXTXSETS; k++) {
    s.bs_tx_beam_index[k] = r.u32();
    s.bs_tx_level[k] = r.f32();
    s.bs_tx_beam_angle[k] = r.f32();
    s.bs_tx_pulse_length[k] = r.f32();
  }
  s.bs_nrBsSets = static_cast<uint16_t>(r.u32());
  for (float &tau : s.bs_tau) tau = r.f32();
  r.skip(4);
  r.bytes(s.bs_amplitude, QZSYS_ATLAS_MAXBSSETS);
  r.skip(1 + 4);
  r.bytes(s.bs_nis, QZSYS_ATLAS_MAXBSSETS);
}

// Depths and across-track distances from the travel times. Without a beam
// table for the ping's beam count and mode no geometry is known: every beam
// is then null, its travel time and amplitude kept.
void compute_beams(qzsys_atlas &s) {
  const double *angle = qzsys_atlas_beam_angles(&s);
  for (int i = 0; i < s.tt_beam_cnt; i++) {
    s.proc_bathalongtrack[i] = 0.0;
    if (angle != nullptr && s.tt_traveltime[i] > 0.0f) {
      const double r = s.tt_traveltime[i] * s.start_cmean * 0.5;
      s.proc_bath[i] = std::cos(angle[i]) * r + s.start_heave + s.tt_draught;
      s.proc_bathacrosstrack[i] = std::sin(angle[i]) * r;
      s.proc_beamflag[i] = QZ_FLAG_NONE;
    } else {
      s.proc_bath[i] = s.proc_bathacrosstrack[i] = 0.0;
      s.proc_beamflag[i] = QZ_FLAG_NULL;
    }
  }
}

// Fixes of the navigation file up to the ping's time into the list, then
// the ping's position from it. False (error 1) when the list cannot keep a
// fix: later pings would be placed without it.
bool navigate(int verbose, qz_io_descriptor &d, qzsys_atlas &s, std::array<unsigned char, 1320> &body, int *error) {
  int e = 0;
  while (d.qzfp2 != nullptr && (d.nfix <= 0 || d.fix_time_d[d.nfix - 1] < s.tt_transmit_time_d)) {
    const Source nav{d.qzfp2, &d.file2_bytes_read};
    if (!read_header(nav, kSystem) || !read_bytes(nav, body.data(), kSystem.body)) break;
    const double lat = qz::get_be<double>(body.data() + 212);
    const double lon = qz::get_be<double>(body.data() + 220);
    const double time = qz::get_be<double>(body.data() + 256);
    if (qz_navint_add(verbose, &d, time, lon * kRtd, lat * kRtd, error) != QZ_SUCCESS) return false;
  }
  if (d.nfix > 0) {
    double lon = 0, lat = 0, speed = 0;
    qz_navint_interp(verbose, &d, s.tt_transmit_time_d, s.start_heading * kRtd, 0.0, &lon, &lat, &speed, &e);
    s.proc_navlon = lon;
    s.proc_navlat = lat;
    s.proc_speed = speed / 3.6;
  }
  return true;
}

// The checks of a ping read whole.
bool ping_ok(const qzsys_atlas &s) {
  const long pixels = static_cast<long>(s.ss_max_side_bb_cnt) + s.ss_max_side_sb_cnt;
  if (s.tt_beam_cnt < 0 || s.tt_beam_cnt > QZSYS_ATLAS_MAXBEAMS || s.ss_max_side_bb_cnt < 0 ||
      s.ss_max_side_sb_cnt < 0 || pixels > QZSYS_ATLAS_MAXPIXELS || s.start_opmode[0] != 1)
    return false;
  for (int i = 0; i < s.tt_beam_cnt; i++)
    if (s.tt_traveltime[i] > kMaxTravelTime) return false;
  return true;
}

int read_ping(int verbose, qz_io_descriptor &d, qzsys_atlas &s, int *error) {
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;
  std::array<unsigned char, 1320> body{};
  const Source fp{d.qzfp, &d.file_bytes_read};
  bool read = read_telegram(fp, kStart, body);
  bool sound = true;
  if (read) decode_start(body.data(), s);
  s.tt_beam_cnt = 0;
  while (read && sound) {
    read = read_telegram(fp, kTraveltimes, body);
    if (!read) break;
    const Part p = part_of(body.data());
    sound = decode_traveltimes(body.data(), s, s.tt_beam_cnt);
    if (p.act_no == p.max_no) break;
  }
  while (read && sound) {
    read = read_telegram(fp, kSidescan, body);
    if (!read) break;
    const Part p = part_of(body.data());
    sound = decode_sidescan(body.data(), s, p);
    if (p.act_no == p.max_no) break;
  }
  if (read && sound) {
    read = read_telegram(fp, kTrackingWindows, body);
    if (read) decode_trackingwindows(body.data(), s);
  }
  if (read && sound) {
    read = read_telegram(fp, kBackscatter, body);
    if (read) decode_backscatter(body.data(), s);
  }
  int status = QZ_SUCCESS;
  if (!read) {
    *error = QZ_ERROR_READ_EOF;
    status = QZ_FAILURE;
  } else if (!sound || !ping_ok(s)) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    status = QZ_FAILURE;
  } else {
    compute_beams(s);
  }
  if (!navigate(verbose, d, s, body, error)) status = QZ_FAILURE;
  s.kind = s.start_opmode[12] != 0 ? QZ_DATA_CALIBRATE : QZ_DATA_DATA;
  return status;
}

// "name.fsw" gives "name.nav" and "name.ang"; any other name no parallel files.
void parallel_names(qz_io_descriptor &d) {
  const size_t n = std::strlen(d.file);
  if (n < 5 || std::strcmp(d.file + n - 4, ".fsw") != 0) return;
  std::snprintf(d.file2, sizeof(d.file2), "%.*s.nav", static_cast<int>(n - 4), d.file);
  std::snprintf(d.file3, sizeof(d.file3), "%.*s.ang", static_cast<int>(n - 4), d.file);
}

}  // namespace

extern "C" {

int qzr_alm_hsds2raw(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_hsds2raw";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area = nullptr;
  d.work_area_size = 0;
  const int status = qzsys_atlas_alloc(verbose, &d, &d.own_store, error);
  if (status == QZ_SUCCESS) parallel_names(d);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_hsds2raw(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_hsds2raw";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qzsys_atlas_deall(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_hsds2raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_hsds2raw";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_atlas *>(store_ptr);
  const int status = read_ping(verbose, d, s, error);
  d.new_error = *error;
  d.new_kind = s.kind;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

// The raw format is read only: every record is accepted and nothing written.
int qzr_wt_hsds2raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_hsds2raw";
  qz::trace::called(verbose, kName);
  (void)sonarcore_ptr;
  (void)store_ptr;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
