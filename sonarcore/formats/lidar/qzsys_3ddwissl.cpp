// System module of the wide-swath subsea lidar: sounding j of pulse i is
// beam i x soundings_per_pulse + j. The module's own work is the geometry
// (ranges and scanner angles into soundings with the two heads' mounting
// offsets) and preprocessing (navigation and attitude merged into a scan and
// its pulses); every other slot copies values between store and caller.
#include "sonarcore/formats/lidar/qzsys_3ddwissl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "sonarcore/formats/lidar/lidar_nav.hpp"
#include "sonarcore/formats/lidar/lidar_time.hpp"
#include "sonarcore/formats/lidar/wissl_codec.hpp"
#include "sonarcore/geo/fastmath.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using qz::lidar::interpolate;
using qz::lidar::Nav;
using qz::lidar::set_time_fields;
using qz::lidar::time_fields;
using qz::lidar::to_sensor;
using qz::wissl::Pulse;
using qz::wissl::Sounding;
using qz::wissl::Store;

constexpr double kDtr = 0.017453292519943295;
// Both bits are set together on purpose: detects tests for the whole pair, so a sounding carrying
// just one of them is not counted as a calculated return that was set aside.
constexpr uint8_t kFlagCalculated = QZ_FLAG_FLAG | QZ_FLAG_INTERPOLATE;  // 0x21: a return not kept
// A range must be strictly greater than this to count as a return, so zero, negative and NaN
// ranges all mean that nothing came back.
constexpr double kNoReturn = 0.001;

// There is no null test here. Each entry point rejects a null store before it calls this.
Store &store(void *p) {
  return *static_cast<Store *>(p);
}

// Shared opening for the entry points that are handed a store; those without a store argument of
// their own call the trace directly.
void trace_in(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz::trace::value(verbose, "store_ptr", store_ptr);
}

// The error pointer may itself be null, so it is tested before the write. Entry points return
// through this before they write any of the caller's outputs.
int bad_parameter(int verbose, const char *name, int *error) {
  if (error != nullptr) *error = QZ_ERROR_BAD_PARAMETER;
  return qz::trace::finish(verbose, name, QZ_FAILURE, error);
}

// Number of soundings in the scan, and so the length the caller's per-beam arrays must have.
// Dimensions, ttimes and pulses take it from here; extract and detects form the same product
// themselves.
int beams(const Store &s) {
  return qz::wissl::pulses(s) * qz::wissl::soundings(s);
}

// Raw and processed records carry different ids for the same head, so both are tested. Any other
// id is treated as head B by mount and sensorhead.
bool head_a(const Store &s) {
  return s.record_id == QZSYS_3DDWISSL_ID_RAW_A || s.record_id == QZSYS_3DDWISSL_ID_PROCESSED_A;
}

// Position in metres and angles in degrees of one head. The sign mirrors a pulse's own scanner
// angles and offsets between the heads; it is not applied to the mounting values, which are
// already signed per head.
struct Mount {
  double sign, x, y, z, heading, roll, pitch;
};

// Reads the offsets held in the store at the time of the call, so new offsets must be in place
// before the bathymetry is calculated.
Mount mount(const Store &s) {
  if (head_a(s))
    return {-1.0,
            s.heada_offset_x_m,
            s.heada_offset_y_m,
            s.heada_offset_z_m,
            s.heada_offset_heading_deg,
            s.heada_offset_roll_deg,
            s.heada_offset_pitch_deg};
  // Everything that is not head A lands here, with pulse angles and offsets taken as recorded.
  return {1.0,
          s.headb_offset_x_m,
          s.headb_offset_y_m,
          s.headb_offset_z_m,
          s.headb_offset_heading_deg,
          s.headb_offset_roll_deg,
          s.headb_offset_pitch_deg};
}

// Unit beam vector of one pulse: the takeoff angle theta from vertical and
// azimuth phi of the roll/pitch pair, turned by the heading offsets, in
// closed form: sin(theta)cos(phi) = cos(roll), sin(theta)sin(phi) =
// sin(pitch)sin(roll), cos(theta) = cos(pitch)sin(roll).
struct Direction {
  // Multiplied by a range in metres, these give the sounding's displacement from the head. Down is
  // positive, matching the stored depths.
  double across, along, down;
};

// The elevation angle seldom changes within a scan: its sine and cosine are
// kept from the pulse before.
struct PitchCache {
  // NaN compares unequal to every number, so the first pulse computes its sine and cosine without
  // a separate "filled" flag. The three fields must change together, or a later hit would return
  // values for another angle.
  double deg = NAN, sin = 0.0, cos = 1.0;
};

// Roll is measured from the across-track axis, so 90 degrees points down. With pitch and heading
// 0, a roll of 60 gives across 0.5, along 0 and down 0.866. The cache belongs to the caller and
// carries over from pulse to pulse.
Direction direction(double pitch_deg, double roll_deg, double heading_deg, PitchCache &pc) {
  if (pitch_deg != pc.deg) {
    pc.deg = pitch_deg;
    pc.sin = std::sin(pitch_deg * kDtr);
    pc.cos = std::cos(pitch_deg * kDtr);
  }
  const double sp = pc.sin, cp = pc.cos;
  // Inline for angles of sane size; a damaged roll goes to libm.
  double sr = 0.0, cr = 1.0;
  // A NaN roll fails this comparison as well and so takes the libm path, where it propagates as
  // NaN.
  if (std::fabs(roll_deg) < 1.0e9)
    qz::geo::sincos_deg(roll_deg, sr, cr);
  else
    sr = std::sin(roll_deg * kDtr), cr = std::cos(roll_deg * kDtr);
  // Rounding could push the product a hair past 1. Keeping it in range keeps it a valid cosine for
  // the square root below.
  const double down = std::clamp(cp * sr, -1.0, 1.0);
  double x = cr, y = sp * sr;
  const double sin_theta = std::sqrt(std::max(0.0, 1.0 - down * down));
  // Near the vertical the horizontal part is too small to hold a meaningful azimuth, so its whole
  // length is put on the across axis. The test is on the sine, so a beam pointing straight up
  // takes this path too.
  if (sin_theta < 1.0e-5) x = sin_theta, y = 0.0;  // straight down: azimuth 0
  // The heading turns the horizontal part alone; down is unaffected. At 90 degrees a beam of
  // across 1, along 0 becomes across 0, along 1. Skipping zero saves a sine and a cosine per
  // pulse.
  if (heading_deg != 0.0) {
    const double sh = std::sin(heading_deg * kDtr), ch = std::cos(heading_deg * kDtr);
    const double xr = x * ch - y * sh;
    y = x * sh + y * ch;
    x = xr;
  }
  return {x, y, down};
}

// A pulse's returns: flags (the strongest good one kept), depth and
// distances. With the altitude filter each return is weighed by how far it
// lies from the range that altitude expects. Selects rather than branches,
// which returns present or absent would mispredict; without the filter
// (`weighted` false) the loop holds no branch at all. The count of returns
// is a constant, so the loop unrolls and its values stay in registers.
template <bool weighted, int nsound>
void pulse_bathymetry(const Mount &m, Pulse &p, double threshold, double altitude, const Direction &u) {
  const double expected =
      weighted ? altitude / std::cos((p.angle_az * m.sign - m.roll - p.roll_offset) * kDtr) : 0.0;
  // The origin of the beam is the same for all returns of a pulse, so it is summed once: mounting
  // position, the scanner's own offset mirrored by head, and the pulse's displacement from the
  // scan position that preprocess worked out.
  const double x0 = m.x + p.offset_az * m.sign + p.acrosstrack_offset;
  const double y0 = m.y + p.offset_el * m.sign + p.alongtrack_offset;
  // Depths stay relative to the scan's sonar depth, which is not added here; extract adds it when
  // the values go to the caller.
  const double z0 = m.z + p.sensordepth_offset;
  // The best amplitude starts at zero and the comparison is strict, so a return with amplitude 0
  // or less cannot win, and of equal returns the earliest does. With no winner the index stays -1.
  int strongest = -1;
  int16_t best = 0;
  for (int j = 0; j < nsound; j++) {
    Sounding &q = p.soundings[j];
    const double r = q.range;
    const bool valid = r > kNoReturn;
    double w = 1.0;
    if constexpr (weighted) {
      if (valid) {
        // The miss is taken relative to the expected range, so near and far targets are judged
        // alike. Expected 20 m and measured 30 m give d = 0.5 and a weight of exp(-1) = 0.37, so
        // an amplitude of 1000 is compared with the threshold as about 368.
        const double d = (r - expected) / expected;
        w = std::exp(-4.0 * d * d);
      }
    }
    // First pass over the flags: a return that reaches the threshold is marked as calculated but
    // not kept, anything else as null. The winner is cleared after the loop, once all returns have
    // been seen.
    q.beamflag = valid && threshold <= q.amplitude * w ? kFlagCalculated : QZ_FLAG_NULL;
    // Missing returns get zero coordinates, so that no geometry from an earlier calculation stays
    // in the sounding.
    q.depth = valid ? static_cast<float>(r * u.down + z0) : 0.0f;
    q.acrosstrack = valid ? static_cast<float>(r * u.across + x0) : 0.0f;
    q.alongtrack = valid ? static_cast<float>(r * u.along + y0) : 0.0f;
    // The ranking uses the raw amplitude, while the threshold above uses the weighted one.
    const bool stronger = valid && q.amplitude > best;
    best = stronger ? q.amplitude : best;
    strongest = stronger ? j : strongest;
  }
  // At most one sounding per pulse is cleared to 0. If the strongest return missed the threshold
  // it stays null and no weaker one is promoted in its place.
  if (strongest >= 0 && p.soundings[strongest].beamflag != QZ_FLAG_NULL) p.soundings[strongest].beamflag = 0;
}

// Pulses' angles and unit vectors, a block of a scan at a time.
constexpr int kBlock = 256;
// Separate arrays rather than an array of structs, so that the direction loop can load several
// pulses at once. The eight arrays of 256 doubles take 16 KiB, which live on the stack of
// scan_bathymetry.
struct PulseBlock {
  double pitch[kBlock], roll[kBlock], heading[kBlock];
  double sp[kBlock], cp[kBlock];
  double across[kBlock], along[kBlock], down[kBlock];
};

// direction() for a block without a heading turn, in one loop without calls
// that vectorises: the same operations in the same order, so the same
// values. A roll the inline sine cannot take is left to the caller.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void block_directions(PulseBlock &b, int n) {
  for (int j = 0; j < n; j++) {
    const double roll = b.roll[j];
    double sr = 0.0, cr = 1.0;
    // An oversized or NaN roll is replaced by 0 just to keep the loop uniform. The direction
    // computed for such a pulse is discarded: scan_bathymetry recognises the same condition and
    // calls direction() instead.
    qz::geo::sincos_deg(std::fabs(roll) < 1.0e9 ? roll : 0.0, sr, cr);
    const double down = std::clamp(b.cp[j] * sr, -1.0, 1.0);
    const double sin_theta = std::sqrt(std::max(0.0, 1.0 - down * down));
    // The same near-vertical rule as in direction(), written as selects so the loop stays free of
    // branches. The two must be changed together, or pulses with and without a heading turn would
    // follow different geometry.
    const bool vertical = sin_theta < 1.0e-5;
    b.across[j] = vertical ? sin_theta : cr;
    b.along[j] = vertical ? 0.0 : b.sp[j] * sr;
    b.down[j] = down;
  }
}

// Works through each block in three passes: sum the angles per pulse, turn them into unit vectors
// together, then place the returns of each pulse. Both template arguments are fixed before the
// loop starts, so the inner code tests neither.
template <bool weighted, int nsound>
void scan_bathymetry(Store &s, const Mount &m, int n, double threshold, double altitude) {
  PitchCache pc;
  PulseBlock b;
  for (int i0 = 0; i0 < n; i0 += kBlock) {
    // The last block may be short: 600 pulses are handled as 256, 256 and 88.
    const int nb = std::min(kBlock, n - i0);
    Pulse *pulse = s.pulse_data + i0;
    for (int j = 0; j < nb; j++) {
      const Pulse &p = pulse[j];
      // Scan attitude, head mounting and the pulse's own deviation from the scan add up, so the
      // pulse offsets must be differences from the scan's stored values and not absolute angles.
      b.pitch[j] = p.angle_el * m.sign + s.pitch + m.pitch + p.pitch_offset;
      // Subtracting from 90 turns an angle off the vertical into one off the across-track axis, as
      // direction() expects. A scanner angle of 30 gives 60 for head B and 120 for head A, whose
      // across parts are +0.5 and -0.5: the heads look to opposite sides.
      b.roll[j] = s.roll + (90.0 - p.angle_az * m.sign) + m.roll + p.roll_offset;
      b.heading[j] = p.heading_offset + m.heading;
      // Same cache rule as in direction(), and the same cache object. Since the angle is stored
      // with its sine and cosine, the calls to direction() in the loop below may overwrite it
      // without harming the next block.
      if (b.pitch[j] != pc.deg) {
        pc.deg = b.pitch[j];
        pc.sin = std::sin(b.pitch[j] * kDtr);
        pc.cos = std::cos(b.pitch[j] * kDtr);
      }
      b.sp[j] = pc.sin;
      b.cp[j] = pc.cos;
    }
    block_directions(b, nb);
    for (int j = 0; j < nb; j++) {
      Direction u{b.across[j], b.along[j], b.down[j]};
      // The comparison is negated so that a NaN roll is caught along with an oversized one. Pulses
      // with a heading turn also come here, because the block version leaves the turn out.
      if (!(std::fabs(b.roll[j]) < 1.0e9) || b.heading[j] != 0.0) u = direction(b.pitch[j], b.roll[j], b.heading[j], pc);
      pulse_bathymetry<weighted, nsound>(m, pulse[j], threshold, altitude, u);
    }
  }
}

// Turns two run-time choices into template arguments: the sounding count, through with_soundings,
// and whether returns are weighted. An altitude of 0 or less, or NaN, selects the unweighted form,
// so the division by the expected range is not reached with a zero altitude.
void scan_bathymetry(Store &s, const Mount &m, int n, int nsound, double threshold, double altitude) {
  qz::wissl::with_soundings(nsound, [&](auto count) {
    if (altitude > 0.0)
      scan_bathymetry<true, decltype(count)::value>(s, m, n, threshold, altitude);
    else
      scan_bathymetry<false, decltype(count)::value>(s, m, n, threshold, altitude);
  });
}

// Each head's six offsets are replaced as a set when its switch is on; otherwise the values
// already in the store remain in force. The two heads are independent of each other.
void set_head_offsets_from(Store &s, const qz_preprocess_pars &p) {
  if (p.heada_offsets != 0) {
    s.heada_offset_x_m = p.heada_offset_x_m;
    s.heada_offset_y_m = p.heada_offset_y_m;
    s.heada_offset_z_m = p.heada_offset_z_m;
    s.heada_offset_heading_deg = p.heada_offset_heading_deg;
    s.heada_offset_roll_deg = p.heada_offset_roll_deg;
    s.heada_offset_pitch_deg = p.heada_offset_pitch_deg;
  }
  if (p.headb_offsets != 0) {
    s.headb_offset_x_m = p.headb_offset_x_m;
    s.headb_offset_y_m = p.headb_offset_y_m;
    s.headb_offset_z_m = p.headb_offset_z_m;
    s.headb_offset_heading_deg = p.headb_offset_heading_deg;
    s.headb_offset_roll_deg = p.headb_offset_roll_deg;
    s.headb_offset_pitch_deg = p.headb_offset_pitch_deg;
  }
}

// Printing: one visitor over the named layouts.
struct Printer {
  // The layouts call this object once for each named field, and the type of the value picks the
  // output format. The two strings go before every name: the first marks the debug level, the
  // second tells calibration A from B.
  const char *first;
  const char *prefix;
  void line(const char *name, const char *fmt, double v) const {
    // The empty string printed at a computed width serves as padding that lines the values up: a
    // 4-letter name is followed by 26 blanks. At least one blank remains however long the name is.
    std::fprintf(stderr, "%s     %s%s:%*s", first, prefix, name, std::max(1, 30 - static_cast<int>(std::strlen(name))),
                 "");
    std::fprintf(stderr, fmt, v);
    std::fputc('\n', stderr);
  }
  template <typename T>
  void operator()(const char *name, const T &v) const {
    // Compares just the leading characters, so numbered variants of these names are skipped as
    // well.
    if (std::strncmp(name, "spare", 5) == 0 || std::strncmp(name, "sub3", 4) == 0) return;
    // Character arrays are printed as text, with the array size as the upper limit so that a
    // missing terminator cannot run past the field. Arrays of other types print nothing.
    if constexpr (std::is_array_v<T>) {
      if constexpr (std::is_same_v<std::remove_extent_t<T>, char>)
        std::fprintf(stderr, "%s     %s%s:%*s%.*s\n", first, prefix, name,
                     std::max(1, 30 - static_cast<int>(std::strlen(name))), "", static_cast<int>(sizeof(T)), v);
    } else if constexpr (std::is_floating_point_v<T>) {
      line(name, "%f", v);
    } else {
      // Integers of every width are widened to one type so that a single format fits them all.
      std::fprintf(stderr, "%s     %s%s:%*s%lld\n", first, prefix, name,
                   std::max(1, 30 - static_cast<int>(std::strlen(name))), "", static_cast<long long>(v));
    }
  }
};

}  // namespace

extern "C" {

int qzsys_3ddwissl_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_alloc";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  const int status = QZ_MALLOCD(verbose, sizeof(Store), store_ptr, error);
  if (status == QZ_SUCCESS) {
    Store &s = store(*store_ptr);
    // Clearing the whole struct leaves a null pulse pointer and an allocated count of 0, the state
    // that deall reads as holding no pulses.
    std::memset(&s, 0, sizeof(Store));
    s.header_record_id = QZSYS_3DDWISSL_ID_HEADER;
    s.magic_number = QZSYS_3DDWISSL_MAGIC_RAW;
    // These versions also decide which calibration layout print_store uses for a parameter record.
    s.file_version = 1;
    s.sub_version = 1;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_deall";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  int status = QZ_SUCCESS;
  // A null argument or an already empty pointer is not an error: there is nothing to release and
  // the call succeeds.
  if (store_ptr != nullptr && *store_ptr != nullptr) {
    Store &s = store(*store_ptr);
    // The pulses must go first, because their pointer lives inside the store released below.
    if (s.pulse_data != nullptr) QZ_FREED(verbose, &s.pulse_data, error);
    s.num_pulses_alloc = 0;
    status = QZ_FREED(verbose, store_ptr, error);
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                              int *nss, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_dimensions";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  // Only survey data has beams. Other kinds report zero sizes and still succeed, so a caller can
  // size its arrays for any record.
  const Store &s = store(store_ptr);
  *kind = s.kind;
  *nbath = *namp = s.kind == QZ_DATA_DATA ? beams(s) : 0;
  *nss = 0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_pingnumber";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // This slot is given no store, so it reads the one the descriptor holds. Both the descriptor and
  // that store must exist.
  if (d == nullptr || d->own_store == nullptr) return bad_parameter(verbose, kName, error);
  *pingnumber = store(d->own_store).scan_count;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_sensorhead(int verbose, void *sonarcore_ptr, void *store_ptr, int *sensorhead, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_sensorhead";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  // For records other than survey data the caller's value is left as it was, although the call
  // succeeds.
  if (s.kind == QZ_DATA_DATA) *sensorhead = head_a(s) ? 1 : 0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_calculatebathymetry(int verbose, void *sonarcore_ptr, void *store_ptr, double amplitude_threshold,
                                       double target_altitude, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_calculatebathymetry";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  Store &s = store(store_ptr);
  // Other kinds pass through unchanged and successfully, so the caller need not sort its records
  // first.
  if (s.kind == QZ_DATA_DATA) {
    int time_i[7];
    // The stored calendar fields are the source here and the time in seconds is rebuilt from them.
    // Whoever changes the time must therefore update the fields too, as preprocess does, or the
    // change is lost at this point.
    time_fields(s, time_i);
    qz_get_time(verbose, time_i, &s.time_d);
    // Taken once per scan: all pulses of a record come from one head.
    const Mount m = mount(s);
    const int n = qz::wissl::pulses(s), nsound = qz::wissl::soundings(s);
    scan_bathymetry(s, m, n, nsound, amplitude_threshold, target_altitude);
    s.bathymetry_calculated = 1;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                              void *preprocess_pars_ptr, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_preprocess";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  // The parameters are required but the platform is not; without one, the lever-arm steps below
  // are skipped.
  if (store_ptr == nullptr || preprocess_pars_ptr == nullptr) return bad_parameter(verbose, kName, error);
  Store &s = store(store_ptr);
  const auto &pars = *static_cast<const qz_preprocess_pars *>(preprocess_pars_ptr);
  *error = QZ_ERROR_NONE;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);

  double snell = 1.0;
  bool snell_on = false;
  // The loop is bounded by the table size as well as by the given count. If the Snell correction
  // is listed more than once, the last entry decides.
  for (int k = 0; k < std::min(pars.n_kluge, QZ_PREPROCESS_MAX_KLUGE); k++)
    if (pars.kluge_id[k] == 1) snell_on = true, snell = pars.kluge_pars[k][0];

  // The seconds and the calendar fields are changed together because calculatebathymetry, called
  // at the end, recomputes the former from the latter.
  if (pars.timestamp_changed != 0) {
    s.time_d = pars.time_d;
    set_time_fields(verbose, s, s.time_d);
  }

  // This module reports no failure of the series: a value not found stays as held.
  qz::lidar::FirstFailure ff;
  const double t = s.time_d;
  // Seeded with the store's own values, so whatever the series lack keeps its recorded value.
  // Speed is held in a separate double since the store keeps it as a float.
  Nav scan{s.navlon, s.navlat, s.sonardepth, s.heading, s.roll, s.pitch};
  double speed = s.speed;
  interpolate(verbose, pars, t, scan, &speed, 1.0, ff);
  // A pulse takes the values the series do not give from the scan before the
  // lever arms, which then move it once, as they moved the scan.
  const Nav unmoved = scan;
  if (platform_ptr != nullptr) to_sensor(verbose, platform_ptr, pars.target_sensor, scan, ff);
  // The scan must be written back before the pulses are handled, because their offsets are taken
  // against these stored values. Differences from the rounded floats add up again to the pulse's
  // own angles in scan_bathymetry.
  s.navlon = scan.lon;
  s.navlat = scan.lat;
  s.sonardepth = scan.depth;
  s.speed = static_cast<float>(speed);
  s.heading = static_cast<float>(scan.heading);
  s.roll = static_cast<float>(scan.roll);
  s.pitch = static_cast<float>(scan.pitch);

  double mtodeglon = 0.0, mtodeglat = 0.0;
  // The scales are degrees per metre, so dividing a difference in degrees by them gives metres.
  // They start at zero, which the test in the loop uses to detect that no usable scale came back.
  qz_coor_scale(verbose, s.navlat, &mtodeglon, &mtodeglat);
  const double h = s.heading * kDtr, ch = std::cos(h), sh = std::sin(h);
  const int n = qz::wissl::pulses(s);
  for (int i = 0; i < n; i++) {
    Pulse &p = s.pulse_data[i];
    // Each pulse has its own moment within the scan, and navigation and attitude are interpolated
    // for that moment rather than for the scan.
    p.time_d = t + p.time_offset;
    // Cleared first, since the assignments below are conditional: a value left over from an
    // earlier run would otherwise be added again to the geometry.
    p.acrosstrack_offset = p.alongtrack_offset = p.sensordepth_offset = 0.0;
    p.heading_offset = p.roll_offset = p.pitch_offset = 0.0f;
    Nav pn = unmoved;
    interpolate(verbose, pars, p.time_d, pn, nullptr, 1.0, ff);
    if (platform_ptr != nullptr) to_sensor(verbose, platform_ptr, pars.target_sensor, pn, ff);
    // With a platform the pulse passes through the lever arms, which can shift every value even if
    // no series was given. Offsets are then worked out in all cases; without one, just for the
    // series that exist.
    const bool moved = platform_ptr != nullptr;
    if ((pars.n_nav > 0 || moved) && mtodeglon > 0.0 && mtodeglat > 0.0) {
      const double east = (pn.lon - s.navlon) / mtodeglon, north = (pn.lat - s.navlat) / mtodeglat;
      p.acrosstrack_offset = north * ch + east * sh;
      p.alongtrack_offset = east * ch - north * sh;
    }
    if (pars.n_sensordepth > 0 || moved) p.sensordepth_offset = static_cast<float>(pn.depth - s.sonardepth);
    // The difference is not wrapped at 360 degrees and need not be, since direction() uses only
    // its sine and cosine: from 359 to 1 gives -358, which turns the beam just as +2 would.
    if (pars.n_heading > 0 || moved) p.heading_offset = static_cast<float>(pn.heading - s.heading);
    if (pars.n_attitude > 0 || moved) {
      p.roll_offset = static_cast<float>(pn.roll - s.roll);
      p.pitch_offset = static_cast<float>(pn.pitch - s.pitch);
    }
    if (snell_on) {
      // A factor above 1 can push the sine out of the arcsine's domain: 60 degrees at 1.2 gives
      // 1.04, which is held at 1 and becomes 90 degrees. A factor of 1.1 turns 30 degrees into
      // about 33.4. The result replaces the recorded angle, so each run applies the factor to the
      // angle it finds.
      const double v = std::clamp(std::sin(p.angle_az * kDtr) * snell, -1.0, 1.0);
      p.angle_az = static_cast<float>(std::asin(v) / kDtr);
    }
  }

  // With the amplitude filter off a threshold still applies, the fixed 2000. With the altitude
  // filter off, an altitude of 0 selects the unweighted calculation.
  const double threshold = pars.sounding_amplitude_filter != 0 ? pars.sounding_amplitude_threshold : 2000.0;
  const double altitude = pars.sounding_altitude_filter != 0 ? pars.sounding_target_altitude : 0.0;
  // Has to come before the calculation, which reads the mounting offsets from the store.
  set_head_offsets_from(s, pars);
  const int status = qzsys_3ddwissl_calculatebathymetry(verbose, sonarcore_ptr, store_ptr, threshold, altitude, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                           double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                           int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                           double *bathalongtrack, double * /*ss*/, double * /*ssacrosstrack*/,
                           double * /*ssalongtrack*/, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_extract";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_DATA) {
    time_fields(s, time_i);
    qz_get_time(verbose, time_i, time_d);
    *navlon = s.navlon;
    *navlat = s.navlat;
    *speed = s.speed;
    *heading = s.heading;
    // The beam widths belong to the descriptor and not to the record, so they are set when a
    // descriptor was passed and skipped otherwise.
    if (sonarcore_ptr != nullptr) {
      auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
      d.beamwidth_xtrack = d.beamwidth_ltrack = 0.02;
    }
    const int n = qz::wissl::pulses(s), nsound = qz::wissl::soundings(s);
    *nbath = *namp = n * nsound;
    *nss = 0;
    qz::wissl::with_soundings(nsound, [&](auto count) {
      // Loaded before any store: the caller's arrays (char flags above all)
      // could alias the store or these references, which would reload every
      // field after each write.
      const Pulse *pulse = s.pulse_data;
      const double sonardepth = s.sonardepth;
      const int pulses = n;
      char *flags = beamflag;
      double *depths = bath, *amps = amp, *acrosses = bathacrosstrack, *alongs = bathalongtrack;
      // The output index runs on across pulses without a reset, giving the order that insert
      // expects back.
      for (int i = 0, k = 0; i < pulses; i++) {
        const Pulse &p = pulse[i];
        for (int j = 0; j < decltype(count)::value; j++, k++) {
          const Sounding &q = p.soundings[j];
          const char flag = static_cast<char>(q.beamflag);
          const double depth = q.depth, amplitude = q.amplitude, across = q.acrosstrack, along = q.alongtrack;
          flags[k] = flag;
          // Stored depths are relative to the sonar; the caller gets them from the surface. A
          // stored 12 with the sonar at 3 comes out as 15.
          depths[k] = depth + sonardepth;
          amps[k] = amplitude;
          acrosses[k] = across;
          alongs[k] = along;
        }
      }
    });
    *error = QZ_ERROR_NONE;
  } else if (s.kind == QZ_DATA_COMMENT && comment != nullptr) {
    // One byte is kept back for the terminator, so the caller's buffer needs at most
    // QZSYS_3DDWISSL_COMMENT bytes even if the stored text fills its field.
    const size_t n = strnlen(s.comment, QZSYS_3DDWISSL_COMMENT - 1);
    std::memcpy(comment, s.comment, n);
    comment[n] = '\0';
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                          double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                          int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                          const double *bathacrosstrack, const double *bathalongtrack, const double * /*ss*/,
                          const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/, const char *comment,
                          int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_insert";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  Store &s = store(store_ptr);
  if (kind == QZ_DATA_DATA) {
    // All arguments are checked before the record is touched. Each sounding holds one depth and
    // one amplitude, so the two counts must agree. Null arrays are accepted when there are no
    // beams to read.
    if (time_i == nullptr || nbath < 0 || namp < 0 || namp != nbath || nss < 0 ||
        (nbath > 0 && (beamflag == nullptr || bath == nullptr || amp == nullptr || bathacrosstrack == nullptr ||
                       bathalongtrack == nullptr)))
      return bad_parameter(verbose, kName, error);
    // A newly allocated store has no sounding count yet. One per pulse makes every beam its own
    // pulse and gives the division below a usable divisor.
    if (s.soundings_per_pulse == 0) s.soundings_per_pulse = 1;
    const int nsound = qz::wissl::soundings(s);
    // Whole pulses only: with 4 soundings per pulse, 10 beams make 2 pulses, and the last 2 beams
    // are not stored.
    const int npulse = nbath / nsound;
    // The pulse count is stored in 16 bits. A larger one would wrap in the cast below and no
    // longer match the data.
    if (npulse > UINT16_MAX) return bad_parameter(verbose, kName, error);
    s.kind = kind;
    qz::lidar::put_time_fields(s, time_i);
    s.time_d = time_d;
    s.navlon = navlon;
    s.navlat = navlat;
    s.speed = static_cast<float>(speed);
    s.heading = static_cast<float>(heading);
    s.pulses_per_scan = static_cast<uint16_t>(npulse);
    // Room for the pulses must be secured before the loop writes to them; on failure the call ends
    // before any sounding is written.
    const int status = qz::wissl::grow_pulses(verbose, s, npulse, error);
    if (status != QZ_SUCCESS) return qz::trace::finish(verbose, kName, status, error);
    for (int i = 0, k = 0; i < npulse; i++) {
      Pulse &p = s.pulse_data[i];
      for (int j = 0; j < nsound; j++, k++) {
        Sounding &q = p.soundings[j];
        q.beamflag = static_cast<uint8_t>(beamflag[k]);
        // The reverse of extract, using the sonar depth already in the store since this call
        // brings none. Changing that depth afterwards moves every extracted depth by the same
        // amount.
        q.depth = static_cast<float>(bath[k] - s.sonardepth);
        const double a = amp[k];
        // NaN is the one value unequal to itself and is stored as 0. The clamp comes before the
        // cast because converting an out-of-range double to a 16-bit integer is undefined: 40000
        // is stored as 32767, and fractions are cut off.
        q.amplitude = a == a ? static_cast<int16_t>(std::clamp(a, -32768.0, 32767.0)) : 0;
        q.acrosstrack = static_cast<float>(bathacrosstrack[k]);
        q.alongtrack = static_cast<float>(bathalongtrack[k]);
      }
    }
  } else if (kind == QZ_DATA_COMMENT) {
    s.kind = kind;
    s.time_d = time_d;
    // A null comment is stored as an empty one, with length 0.
    const size_t n = comment != nullptr ? strnlen(comment, QZSYS_3DDWISSL_COMMENT_MAX) : 0;
    // The whole field is cleared so that no tail of a longer, earlier comment remains behind the
    // new text.
    std::memset(s.comment, 0, sizeof(s.comment));
    if (n > 0) std::memcpy(s.comment, comment, n);
    s.comment_len = static_cast<uint16_t>(n);
  } else {
    s.kind = kind;
    *error = QZ_ERROR_OTHER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *error = QZ_ERROR_NONE;
  if (verbose > 3) qzsys_3ddwissl_print_store(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                               double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                               double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_extract_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  // For other records the caller gets the kind and a failure, and the remaining outputs keep their
  // old contents.
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  // Here the calendar time is derived from the seconds, the opposite way round from extract, which
  // starts from the stored calendar fields.
  qz_get_date(verbose, s.time_d, time_i);
  *time_d = s.time_d;
  *navlon = s.navlon;
  *navlat = s.navlat;
  *speed = s.speed;
  *heading = s.heading;
  *draft = s.sonardepth;
  *roll = s.roll;
  *pitch = s.pitch;
  *heave = 0.0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n,
                                int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                                double *heading, double *draft, double *roll, double *pitch, double *heave,
                                int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_extract_nnav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr || nmax <= 0) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  *n = 0;
  // The count was set to zero above, so a caller that looks at it after this failure finds no
  // positions.
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  // A scan carries one position, so the arrays receive a single element and any positive nmax is
  // large enough.
  const int status = qzsys_3ddwissl_extract_nav(verbose, sonarcore_ptr, store_ptr, kind, time_i, time_d, navlon,
                                                navlat, speed, heading, draft, roll, pitch, heave, error);
  *n = 1;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                              double navlon, double navlat, double speed, double heading, double draft, double roll,
                              double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_insert_nav";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr || time_i == nullptr) return bad_parameter(verbose, kName, error);
  Store &s = store(store_ptr);
  // Records of other kinds are left alone and the call still succeeds.
  if (s.kind == QZ_DATA_DATA) {
    s.speed = static_cast<float>(speed);
    s.heading = static_cast<float>(heading);
    s.roll = static_cast<float>(roll);
    s.pitch = static_cast<float>(pitch);
    s.time_d = time_d;
    s.navlon = navlon;
    s.navlat = navlat;
    // The store has one vertical value, so heave is folded into it: draft 5 with heave 0.5 is kept
    // as 4.5. That is why extract_nav returns it as draft and reports a heave of 0.
    s.sonardepth = draft - heave;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                    double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_extract_altitude";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *transducer_depth = s.sonardepth;
  // Upper limit for the search: a sounding must lie closer than this, measured horizontally from
  // the sonar, to be considered at all.
  double best = 9999999.9;
  // The square of the best distance so far: a sounding no nearer by it
  // cannot be nearer by its square root either, which is then not taken.
  double best_squared = INFINITY;
  // Kept local until the end: a store through the caller's pointer could
  // alias the store and reload it.
  const Sounding *nearest = nullptr;
  const Pulse *pulse = s.pulse_data;
  const int n = qz::wissl::pulses(s);
  qz::wissl::with_soundings(qz::wissl::soundings(s), [&](auto count) {
    for (int i = 0; i < n; i++) {
      for (int j = 0; j < decltype(count)::value; j++) {
        const Sounding &q = pulse[i].soundings[j];
        // Flagged soundings are passed over, so in a calculated scan the kept returns are the
        // candidates.
        if ((q.beamflag & QZ_FLAG_FLAG) != 0) continue;
        // Widened to double before multiplying, so the squares are not rounded to float. Across 3
        // and along 4 give 25, and a distance of 5 below.
        const double r2 = double{q.acrosstrack} * q.acrosstrack + double{q.alongtrack} * q.alongtrack;
        // Written as a negation so that a NaN distance is skipped too.
        if (!(r2 < best_squared)) continue;
        const double r = std::sqrt(r2);
        if (r < best) {
          best = r;
          best_squared = r2;
          nearest = &q;
        }
      }
    }
  });
  // The stored depth is already relative to the sonar and so serves as the altitude without adding
  // the sonar depth. If no sounding qualified, the caller's value is left unchanged.
  if (nearest != nullptr) *altitude = nearest->depth;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int * /*nsvp*/,
                               double * /*depth*/, double * /*velocity*/, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_extract_svp";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  // This module hands out no sound velocity profile, so every kind leaves through the same helper,
  // and the profile outputs are not written.
  return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double * /*depth*/,
                              const double * /*velocity*/, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_insert_svp";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  // An empty profile counts as a bad parameter; any other ends in the same helper as extract_svp,
  // with nothing stored.
  if (store_ptr == nullptr || nsvp <= 0) return bad_parameter(verbose, kName, error);
  return qz::trace::finish(verbose, kName, qz::fail_not_survey(store(store_ptr).kind, error), error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                          double *angles, double *angles_forward, double *angles_null, double *heave,
                          double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_ttimes";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const int n = beams(s);
  *nbeams = n;
  // The module supplies no travel times or angles. The arrays are zeroed over the full beam count,
  // so each must hold that many elements.
  for (int i = 0; i < n; i++)
    ttimes[i] = angles[i] = angles_forward[i] = angles_null[i] = heave[i] = alongtrack_offset[i] = 0.0;
  *draft = *ssv = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                           int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_detects";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const int n = qz::wissl::pulses(s), nsound = qz::wissl::soundings(s);
  *nbeams = n * nsound;
  // Both bits have to be present for the first value. Kept soundings, whose flag is 0, therefore
  // get the second.
  for (int i = 0, k = 0; i < n; i++)
    for (int j = 0; j < nsound; j++, k++)
      detects[k] = (s.pulse_data[i].soundings[j].beamflag & kFlagCalculated) == kFlagCalculated ? 259 : 3;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *pulses,
                          int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_pulses";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *nbeams = beams(s);
  // The same value goes to every beam, so the caller's array must have room for the full beam
  // count.
  std::fill(pulses, pulses + *nbeams, 4);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                         double *pulse_length, double *receive_gain, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_gains";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  if (store_ptr == nullptr) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *transmit_gain = s.gain;
  *pulse_length = *receive_gain = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_copy";
  trace_in(verbose, kName, sonarcore_ptr, store_ptr);
  // Copying a store onto itself is refused: the memcpy calls below require areas that do not
  // overlap.
  if (store_ptr == nullptr || copy_ptr == nullptr || store_ptr == copy_ptr) return bad_parameter(verbose, kName, error);
  const Store &s = store(store_ptr);
  Store &c = store(copy_ptr);
  *error = QZ_ERROR_NONE;
  // The copy's own array is enlarged before anything is overwritten, while its pointer and its
  // allocated count still describe it.
  const int status = qz::wissl::grow_pulses(verbose, c, s.pulses_per_scan, error);
  Pulse *pulses = c.pulse_data;
  const int alloc = c.num_pulses_alloc;
  // This also overwrites the pulse pointer and the allocated count with the source's. They were
  // saved above and are put back at once; otherwise both stores would own one array, deall would
  // free it twice, and the copy's own array would be lost.
  std::memcpy(&c, &s, sizeof(Store));
  c.pulse_data = pulses;
  c.num_pulses_alloc = alloc;
  // Tested only now, so that after a failed enlargement the copy still holds the source's header
  // fields together with its own array.
  if (status != QZ_SUCCESS) return qz::trace::finish(verbose, kName, status, error);
  const int n = qz::wissl::pulses(s);
  if (n > 0) std::memcpy(c.pulse_data, s.pulse_data, static_cast<size_t>(n) * sizeof(Pulse));
  // The header may announce more pulses than the source has available. The remainder is zeroed so
  // that pulses from an earlier use of the copy do not show up as part of this scan.
  if (s.pulses_per_scan > n)
    std::memset(c.pulse_data + n, 0, static_cast<size_t>(s.pulses_per_scan - n) * sizeof(Pulse));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_print_store(int verbose, void *store_ptr, int *error) try {
  if (store_ptr == nullptr) {
    if (error != nullptr) *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  const Store &s = store(store_ptr);
  // The prefix follows the verbosity, so the listing lines up with the debug trace when printed
  // from insert and stands alone when called directly.
  const char *first = verbose >= 2 ? "dbg2  " : "  ";
  if (verbose < 2) std::fprintf(stderr, "\n%sSONARCORE function <%s> called\n", first, "qzsys_3ddwissl_print_store");
  std::fprintf(stderr, "%s struct qzsys_3ddwissl contents:\n", first);
  Printer f{first, ""};
  f("kind", s.kind);
  f("magic_number", s.magic_number);
  f("file_version", s.file_version);
  f("sub_version", s.sub_version);
  f("cross_track_angle_start", s.cross_track_angle_start);
  f("cross_track_angle_end", s.cross_track_angle_end);
  f("pulses_per_scan", s.pulses_per_scan);
  f("soundings_per_pulse", s.soundings_per_pulse);
  f("heada_scans_per_file", s.heada_scans_per_file);
  f("headb_scans_per_file", s.headb_scans_per_file);
  // Calibration is printed for parameter records of file version 1. The sub-version selects the
  // layout: 1 takes the first form, any other the second.
  if (s.kind == QZ_DATA_PARAMETER && s.file_version == 1) {
    const Printer a{first, "calibration A: "}, b{first, "calibration B: "};
    if (s.sub_version == 1) {
      qz::wissl::calibration_v1_layout(a, s.calibration_v1_a);
      qz::wissl::calibration_v1_layout(b, s.calibration_v1_b);
    } else {
      qz::wissl::calibration_v2_layout(a, s.calibration_v2_a, false);
      qz::wissl::calibration_v2_layout(b, s.calibration_v2_b, false);
    }
  } else if (s.kind == QZ_DATA_DATA) {
    // The shared layout functions name the record's fields for the printer; the fields listed by
    // hand around them are printed in addition.
    f("record_id", s.record_id);
    qz::wissl::raw_scan_layout(f, s);
    f("time_d", s.time_d);
    f("navlon", s.navlon);
    f("navlat", s.navlat);
    f("sonardepth", s.sonardepth);
    f("speed", s.speed);
    f("heading", s.heading);
    f("roll", s.roll);
    f("pitch", s.pitch);
    f("validpulse_count", s.validpulse_count);
    f("validsounding_count", s.validsounding_count);
    f("scan_count", s.scan_count);
    f("size_pulse_record_raw", s.size_pulse_record_raw);
    f("size_pulse_record_processed", s.size_pulse_record_processed);
    f("bathymetry_calculated", s.bathymetry_calculated);
    f("num_pulses_alloc", s.num_pulses_alloc);
    const int n = qz::wissl::pulses(s), nsound = qz::wissl::soundings(s);
    // Each pulse is followed directly by its own soundings, and the sounding index restarts with
    // every pulse.
    for (int i = 0; i < n; i++) {
      const Pulse &p = s.pulse_data[i];
      std::fprintf(stderr, "%s------------------------------------------\n", first);
      f("ipulse", i);
      qz::wissl::processed_pulse_layout(f, p);
      for (int j = 0; j < nsound; j++) {
        f("isounding", j);
        qz::wissl::processed_sounding_layout(f, p.soundings[j], false);
      }
    }
  } else if (s.kind == QZ_DATA_COMMENT) {
    f("record_id", s.record_id);
    f("comment_len", s.comment_len);
    f("comment", s.comment);
  }
  // Unlike most slots here, this one accepts a null error pointer and reports through the return
  // value alone.
  if (error != nullptr) *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
