// Further views of a Jstar record: the raw samples of a sidescan ping, a
// subbottom trace as a SEG-Y trace, one CTD sample from a pressure record,
// and preprocessing (a new time stamp and interpolated navigation).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/jsf/jsf_codec.hpp"
#include "sonarcore/formats/jsf/jstar_internal.hpp"
#include "sonarcore/formats/jsf/qzsys_jstar.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_seawater.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using qz::trunc_to;

// Coordinates are degrees times 600000, which is ten-thousandths of a minute of arc: 12.5 degrees
// is stored as 7500000. Even 180 degrees gives 108000000, well inside 32 bits.
constexpr double kCoordinateScale = 600000.0;
// Degrees per count, 180 / 32768. It undoes the factor 32768 / 180 that qzsys_jstar_preprocess
// applies when it stores roll and pitch, so the two must change together.
constexpr double kAttitudeScale = 0.0054931640625;
// One-way metres per nanosecond of two-way travel time at 1500 m/s: 1500 * 1e-9 / 2. It has to
// stay in step with kSoundSpeed.
constexpr double kSlantPerNanosecond = 7.5e-7;
// The factor takes thousandths of a psi, not whole psi: one psi is 0.68947 decibar, so a stored
// pressure of 1000 becomes 0.68947.
constexpr double kPsiToDecibar = 0.00068947;
constexpr double kSoundSpeed = 1500.0;

// Both kinds keep their data in sidescan_port and sidescan_starboard, so the sidescan functions
// and the preprocessing treat them alike.
bool is_sidescan(int kind) {
  return kind == QZ_DATA_DATA || kind == QZ_DATA_SIDESCAN2;
}

// Sonar depth in metres. A positive sonarDepth, in millimetres, wins; otherwise the depth comes
// from the window start, counted in samples. With an interval of 20000 ns and a startDepth of 1000
// that gives 20000 * 1000 * 7.5e-7 = 15 m. The cast makes the product a double, since a 32-bit one
// could overflow.
double sonar_depth(const qzsys_jstar_channel &c) {
  if (c.sonarDepth > 0) return c.sonarDepth / 1000.0;
  return c.sampleInterval * static_cast<double>(c.startDepth) * kSlantPerNanosecond;
}

// Values a channel's buffer holds for its samples.
std::size_t held_values(const qzsys_jstar_channel &c) {
  // trace_size counts bytes and each value takes two. A null buffer counts as empty whatever
  // trace_size says, which lets callers bound their reads by this result alone.
  return c.trace_data == nullptr ? 0 : c.trace_size / 2;
}

// Copies one side out in unscaled units. The caller's array needs room for c.samples values, and
// count reports how many were really written.
void extract_side(const qzsys_jstar_channel &c, int *count, double *values) {
  // The header's sample count may exceed what the buffer holds, so the smaller of the two limits
  // the loop; without this a short buffer would be read past its end.
  const std::size_t n = std::min<std::size_t>(c.samples, held_values(c));
  const double g = qz::jstar::sample_scale(c.weightingFactor);
  for (std::size_t i = 0; i < n; ++i) values[i] = c.trace_data[i] / g;
  *count = static_cast<int>(n);
}

// Stores one value per sample; the channel then holds one 16-bit value per
// sample whatever its data format said, so the format says so too.
bool insert_side(int verbose, qzsys_jstar_channel &c, int count, const double *values, int *error) {
  // A negative count is stored as an empty side, and the loop below then writes nothing.
  c.samples = static_cast<uint16_t>(count > 0 ? count : 0);
  if (c.dataFormat == 1) c.dataFormat = 0;
  // The buffer must have room for two bytes per sample before the loop writes to it. On failure
  // samples and dataFormat have already been changed.
  if (!qz::jstar::grow_trace(verbose, c, 2u * c.samples, error)) return false;
  // The weighting factor already in the channel is kept, unlike in qzsys_jstar_insert_segy, which
  // picks a new one from the data. extract_side divides by the same scale.
  const double g = qz::jstar::sample_scale(c.weightingFactor);
  for (int i = 0; i < c.samples; ++i) c.trace_data[i] = trunc_to<uint16_t>(values[i] * g);
  return true;
}

// The limits belong to the higher band: a start_freq of 8999 gives 1.3, 9000 gives 0.65 and 15000
// gives 0.26.
double beamwidth_ltrack(uint16_t start_freq) {
  if (start_freq < 9000) return 1.3;
  if (start_freq < 15000) return 0.65;
  return 0.26;
}

// Shared by both SEG-Y extract functions, so a header read alone matches the one that comes with
// the samples. Depths are worked out in metres first: d is the sonar's and w, the sonar depth plus
// its altitude, is the bottom's.
void fill_segy_header(int verbose, const qzsys_jstar_channel &c, qz_segytraceheader &h) {
  int time_i[7];
  double time_d = 0.0;
  qz::jstar::ping_time(verbose, c, time_i, &time_d);
  const double d = sonar_depth(c);
  const double w = d + c.sonarAltitude / 1000.0;
  // Clearing the whole header first makes the fields not assigned below read as zero instead of
  // keeping the caller's old contents.
  h = qz_segytraceheader{};
  // The ping number goes into four fields; qzsys_jstar_insert_segy takes the first non-zero one of
  // them back.
  h.seq_num = h.seq_reel = h.shot_num = h.rp_num = c.pingNum;
  h.shot_tr = h.rp_tr = 1;
  h.trc_id = 1;
  h.tr_weight = 1;
  // The sample format travels in the use field, and qzsys_jstar_insert_segy reads it from there
  // again.
  h.use = static_cast<unsigned short>(c.dataFormat);
  // Depths are written in centimetres, so 12.34 m becomes 1234; elevations are the same figure
  // with the sign turned, as they count upwards.
  h.src_depth = trunc_to<int>(d * 100.0);
  h.grp_elev = h.src_elev = -h.src_depth;
  h.src_wbd = h.grp_wbd = trunc_to<int>(w * 100.0);
  // In SEG-Y a negative scalar is a divisor, so -100 tells readers to divide depths and
  // coordinates by 100. It must match the factors used for those fields.
  h.elev_scalar = h.coord_scalar = -100;
  // Degrees times 360000 are hundredths of an arc second: a coordX of 7500000 is 12.5 degrees and
  // becomes 4500000, or 45000 arc seconds after the scalar. Unit code 2 below says arc seconds.
  h.src_long = h.grp_long = trunc_to<int>(c.coordX / kCoordinateScale * 360000.0);
  h.src_lat = h.grp_lat = trunc_to<int>(c.coordY / kCoordinateScale * 360000.0);
  h.coord_units = 2;
  h.wvel = 1500;
  h.nsamps = c.samples;
  // Whole microseconds from nanoseconds, so 20000 gives 20 and 20500 does too; si_secs below keeps
  // the fraction.
  h.si_micros = static_cast<unsigned short>(c.sampleInterval / 1000);
  h.year = static_cast<short>(time_i[0]);
  h.day_of_yr = c.day;
  h.hour = static_cast<short>(time_i[3]);
  h.min = static_cast<short>(time_i[4]);
  h.sec = static_cast<short>(time_i[5]);
  // The last element of the time array is in microseconds, so 250000 becomes 250 ms.
  h.mils = static_cast<short>(time_i[6] / 1000);
  h.si_secs = static_cast<float>(c.sampleInterval * 1e-9);
  // Two-way travel time to the bottom: 75 m of water gives 2 * 75 / 1500 = 0.1 s.
  h.wbt_secs = static_cast<float>(2.0 * w / kSoundSpeed);
  h.soundspeed = static_cast<float>(kSoundSpeed);
  h.roll = static_cast<float>(c.roll * kAttitudeScale);
  h.pitch = static_cast<float>(c.pitch * kAttitudeScale);
  h.heading = static_cast<float>(c.heading / 100.0);
}

// The weighting factor that keeps the largest magnitude within 16 bits with
// the finest step; 0 for a trace without a non-zero sample.
int16_t weighting_for(double largest) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative
  // values; infinity has no usable logarithm here either.
  if (!(largest > 0.0) || !std::isfinite(largest)) return 0;
  // The factor is a power of two, rounded down so that the peak cannot pass 65535. For a peak of
  // 1000, log2(65.535) is about 6.03, so the factor is 6 and the peak scales to 64000. A peak of
  // 100000 gives -1 and scales to 50000.
  return trunc_to<int16_t>(std::floor(std::log2(65535.0 / largest)));
}

void write_series(const char *label, double v) {
  std::fprintf(stderr, "dbg4       %s: %f\n", label, v);
}

}  // namespace

extern "C" {

// Gives the counts needed to size the arrays for qzsys_jstar_extract_rawss. They come from the
// channel headers, and that function may deliver fewer when a buffer is shorter than its header
// says.
int qzsys_jstar_extract_rawssdimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                        double *sample_interval, int *num_samples_port, int *num_samples_stbd,
                                        int *error) try {
  constexpr const char *kName = "qzsys_jstar_extract_rawssdimensions";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  // For another kind the call fails with kind filled in and the interval and counts left as the
  // caller had them.
  if (!is_sidescan(s.kind)) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *sample_interval = s.sidescan_port.sampleInterval;
  *num_samples_port = s.sidescan_port.samples;
  *num_samples_stbd = s.sidescan_starboard.samples;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
// The function body is a function-try-block, and this macro supplies its handler.
QZ_ENTRY_CATCH(error)

int qzsys_jstar_extract_rawss(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *sidescan_type,
                              double *sample_interval, double *beamwidth_xtrack, double *beamwidth_ltrack_out,
                              int *num_samples_port, double *rawss_port, int *num_samples_stbd, double *rawss_stbd,
                              int *error) try {
  constexpr const char *kName = "qzsys_jstar_extract_rawss";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  if (!is_sidescan(s.kind)) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  *sidescan_type = 1;
  *sample_interval = s.sidescan_port.sampleInterval * 1e-9;
  *beamwidth_xtrack = 0.1;
  *beamwidth_ltrack_out = beamwidth_ltrack(s.sidescan_port.startFreq);
  // Each side is bounded by its own header and buffer, so the two counts can differ.
  extract_side(s.sidescan_port, num_samples_port, rawss_port);
  extract_side(s.sidescan_starboard, num_samples_stbd, rawss_stbd);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_insert_rawss(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, int sidescan_type,
                             double sample_interval, double beamwidth_xtrack, double beamwidth_ltrack_in,
                             int num_samples_port, const double *rawss_port, int num_samples_stbd,
                             const double *rawss_stbd, int *error) try {
  constexpr const char *kName = "qzsys_jstar_insert_rawss";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  (void)sidescan_type, (void)beamwidth_xtrack, (void)beamwidth_ltrack_in;
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  s.kind = kind;
  if (!is_sidescan(kind)) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  // Seconds become the nanoseconds the channels store, the reverse of the conversion in
  // qzsys_jstar_extract_rawss. Both sides get the same interval.
  const uint32_t interval = trunc_to<uint32_t>(sample_interval * 1e9);
  s.sidescan_port.sampleInterval = interval;
  s.sidescan_starboard.sampleInterval = interval;
  int status = QZ_SUCCESS;
  // The starboard side is still stored when the port side fails; either failure makes the whole
  // call fail.
  if (!insert_side(verbose, s.sidescan_port, num_samples_port, rawss_port, error)) status = QZ_FAILURE;
  if (!insert_side(verbose, s.sidescan_starboard, num_samples_stbd, rawss_stbd, error)) status = QZ_FAILURE;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_extract_segytraceheader(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                        void *segytraceheader_ptr, int *error) try {
  constexpr const char *kName = "qzsys_jstar_extract_segytraceheader";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  // Only subbottom records carry a trace to describe. For other kinds fail_not_survey picks both
  // the error and the returned status.
  if (s.kind != QZ_DATA_SUBBOTTOM_SUBBOTTOM)
    return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  fill_segy_header(verbose, s.subbottom, *static_cast<qz_segytraceheader *>(segytraceheader_ptr));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_extract_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int *sampleformat, int *kind,
                             void *segytraceheader_ptr, float *segydata, int *error) try {
  constexpr const char *kName = "qzsys_jstar_extract_segy";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_SUBBOTTOM_SUBBOTTOM)
    return qz::trace::finish(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const qzsys_jstar_channel &c = s.subbottom;
  // The header is filled before the samples are looked at, so it is valid even when no samples can
  // be copied.
  fill_segy_header(verbose, c, *static_cast<qz_segytraceheader *>(segytraceheader_ptr));
  const double g = qz::jstar::sample_scale(c.weightingFactor);
  const std::size_t n = c.samples;
  const std::size_t held = held_values(c);
  const uint16_t *u = c.trace_data;
  // Format 1 stores pairs of values, real part first, and sampleformat is both a request and an
  // answer: the caller names the form it wants and may get back a different code.
  if (c.dataFormat == 1) {
    // Pairs need twice as many values as samples. With a shorter buffer segydata and sampleformat
    // stay untouched and the call still succeeds.
    if (held >= 2 * n) {
      // The buffer is typed unsigned but the pairs are signed, so the cast through int16_t
      // matters: 0xffff must read as -1, not 65535.
      const auto re = [u](std::size_t i) { return static_cast<double>(static_cast<int16_t>(u[2 * i])); };
      const auto im = [u](std::size_t i) { return static_cast<double>(static_cast<int16_t>(u[2 * i + 1])); };
      if (*sampleformat == 1 || *sampleformat == 3) {
        *sampleformat = 3;
        // Requests 1 and 3 both yield the magnitude of each pair and are answered with 3: parts 3
        // and 4 give 5 before scaling.
        for (std::size_t i = 0; i < n; ++i) segydata[i] = static_cast<float>(std::hypot(re(i), im(i)) / g);
      } else if (*sampleformat == 4) {
        // Pairs are passed through for request 4, so segydata needs room for twice as many floats
        // as there are samples.
        for (std::size_t i = 0; i < n; ++i) {
          segydata[2 * i] = static_cast<float>(re(i) / g);
          segydata[2 * i + 1] = static_cast<float>(im(i) / g);
        }
      } else if (*sampleformat == 2) {
        for (std::size_t i = 0; i < n; ++i) segydata[i] = static_cast<float>(re(i) / g);
      }
    }
  } else if (c.dataFormat >= 0 && c.dataFormat <= 4 && held >= n) {
    *sampleformat = c.dataFormat == 0 ? 3 : 2;
    // These formats hold one value per sample. The caller's request is overridden here: format 0
    // is answered with 3, formats 2 to 4 with 2.
    for (std::size_t i = 0; i < n; ++i) segydata[i] = static_cast<float>(u[i] / g);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_insert_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, void *segytraceheader_ptr,
                            const float *segydata, int *error) try {
  constexpr const char *kName = "qzsys_jstar_insert_segy";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  s.kind = kind;
  if (kind != QZ_DATA_SUBBOTTOM_SUBBOTTOM)
    return qz::trace::finish(verbose, kName, qz::fail_not_survey(kind, error), error);
  const auto &h = *static_cast<const qz_segytraceheader *>(segytraceheader_ptr);
  qzsys_jstar_channel &c = s.subbottom;
  // Takes the first non-zero of the four fields, so headers that fill in just one of them still
  // give a ping number.
  c.pingNum = h.shot_num != 0 ? h.shot_num : h.seq_reel != 0 ? h.seq_reel : h.seq_num != 0 ? h.seq_num : h.rp_num;
  c.dataFormat = static_cast<int16_t>(h.use);
  const double d = h.grp_elev != 0   ? -static_cast<double>(h.grp_elev)
                   : h.src_elev != 0 ? -static_cast<double>(h.src_elev)
                                     : static_cast<double>(h.src_depth);
  const double w = h.src_wbd != 0 ? h.src_wbd : h.grp_wbd != 0 ? h.grp_wbd : 0.0;
  c.sonarDepth = trunc_to<int32_t>(d * 1000.0);
  // A bottom no deeper than the sonar, including a header without any bottom depth, gives an
  // altitude of 0 instead of a negative one.
  c.sonarAltitude = w - d > 0.0 ? trunc_to<int32_t>((w - d) * 1000.0) : 0;
  c.samples = h.nsamps;
  // Microseconds to nanoseconds; the largest 16-bit interval gives 65535000, which fits in 32
  // bits.
  c.sampleInterval = static_cast<uint32_t>(h.si_micros) * 1000u;

  // qz_get_itime takes year, day of year, minute of the day, second and microsecond, so 12:30 goes
  // in as 750.
  int time_j[5] = {h.year, h.day_of_yr, h.hour * 60 + h.min, h.sec, h.mils * 1000};
  int time_i[7] = {0, 0, 0, 0, 0, 0, 0};
  qz_get_itime(verbose, time_j, time_i);
  c.year = h.year;
  c.day = h.day_of_yr;
  c.hour = static_cast<int16_t>(time_i[3]);
  c.minute = static_cast<int16_t>(time_i[4]);
  // The cast drops the fraction of a second, which is kept in millisecondsToday instead.
  c.second = static_cast<int16_t>(time_i[5] + time_i[6] * 1e-6);
  // For 12:30:15.250 this is ((12 * 60 + 30) * 60 + 15) * 1000 + 250 = 45015250.
  c.millisecondsToday = static_cast<uint32_t>(((time_i[3] * 60 + time_i[4]) * 60 + c.second) * 1000 +
                                              static_cast<int>(time_i[6] * 0.001));

  double largest = 0.0;
  // Finds the peak magnitude before anything is scaled. A NaN sample fails the comparison inside
  // std::max and leaves the peak as it was.
  for (int i = 0; i < c.samples; ++i) largest = std::max(largest, std::fabs(static_cast<double>(segydata[i])));
  c.weightingFactor = weighting_for(largest);
  // One value per sample is stored, so pairs are not what the trace holds.
  if (c.dataFormat == 1) c.dataFormat = 0;
  if (!qz::jstar::grow_trace(verbose, c, 2u * c.samples, error))
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  // The scale must be read after the new weightingFactor is set, since readers of the trace divide
  // by the scale of the stored factor.
  const double g = qz::jstar::sample_scale(c.weightingFactor);
  for (int i = 0; i < c.samples; ++i) c.trace_data[i] = trunc_to<uint16_t>(segydata[i] * g);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_ctd(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nctd, double *time_d,
                    double *conductivity, double *temperature, double *depth, double *salinity, double *soundspeed,
                    int *error) try {
  constexpr const char *kName = "qzsys_jstar_ctd";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  // Any other kind also returns success but with nothing besides kind written, so callers must
  // check kind before using the values.
  if (s.kind == QZ_DATA_CTD) {
    const qzsys_jstar_pressure &p = s.pressure_record;
    *nctd = 1;
    time_d[0] = p.seconds + p.milliseconds * 0.001;
    conductivity[0] = p.conductivity * 1000000.0;
    temperature[0] = 0.0;
    // The depth conversion reports into its own variable, so a failure there does not change the
    // caller's error or the status.
    int depth_error = QZ_ERROR_NONE;
    qz_seabird_depth(verbose, p.pressure * kPsiToDecibar, 0.0, &depth[0], &depth_error);
    salinity[0] = p.salinity * 0.001;
    soundspeed[0] = p.soundspeed * 1000.0;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                           void *preprocess_pars_ptr, int *error) try {
  constexpr const char *kName = "qzsys_jstar_preprocess";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  (void)platform_ptr;
  auto &s = *static_cast<qzsys_jstar *>(store_ptr);
  const auto &pars = *static_cast<const qz_preprocess_pars *>(preprocess_pars_ptr);
  *error = QZ_ERROR_NONE;
  if (verbose >= 4) {
    std::fprintf(stderr, "dbg4       target_sensor: %d\n", pars.target_sensor);
    std::fprintf(stderr, "dbg4       n_kluge:       %d\n", pars.n_kluge);
    for (int i = 0; i < pars.n_kluge && i < QZ_PREPROCESS_MAX_KLUGE; ++i)
      std::fprintf(stderr, "dbg4       kluge_id[%d]:   %d\n", i, pars.kluge_id[i]);
  }
  // Past the choice below the first entry is set; the second stays null for a subbottom record,
  // which is why the loops skip null entries.
  qzsys_jstar_channel *channels[2] = {nullptr, nullptr};
  if (is_sidescan(s.kind)) {
    channels[0] = &s.sidescan_port;
    channels[1] = &s.sidescan_starboard;
  } else if (s.kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM) {
    channels[0] = &s.subbottom;
  } else {
    // Records of other kinds have no channel to correct and pass through unchanged as a success.
    return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  }

  // This has to come before the ping time is read below, because navigation must be interpolated
  // at the corrected time.
  if (pars.timestamp_changed != 0) {
    int time_i[7];
    qz_get_date(verbose, pars.time_d, time_i);
    for (qzsys_jstar_channel *c : channels)
      if (c != nullptr) qz::jstar::set_channel_time(verbose, *c, time_i);
    std::fprintf(
        stderr, "Timestamp changed in function %s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d | ping_number:%d\n", kName,
        time_i[0], time_i[1], time_i[2], time_i[3], time_i[4], time_i[5], time_i[6], channels[0]->pingNum);
  }

  int time_i[7];
  double time_d = 0.0;
  // The first channel's time serves for both sides, so port and starboard receive identical
  // navigation.
  qz::jstar::ping_time(verbose, *channels[0], time_i, &time_d);

  // The interpolation routines count from 1: each array is passed one
  // element early. Their errors do not matter here.
  int ignored = 0, at = 0;
  const auto interp = [&](int n, const double *t, const double *v, double *out) {
    qz_linear_interp(verbose, t - 1, v - 1, n, time_d, out, &at, &ignored);
  };
  // Interpolation needs at least two points. With fewer, here and in the blocks below, the
  // channels keep the values they had.
  if (pars.n_nav > 1) {
    double lon = 0.0, lat = 0.0, speed = 0.0;
    // Longitude has its own routine because plain interpolation goes the wrong way round at the
    // date line: halfway between 179 and -179 it would give 0 instead of 180.
    qz_linear_interp_longitude(verbose, pars.nav_time_d - 1, pars.nav_lon - 1, pars.n_nav, time_d, &lon, &at, &ignored);
    qz_linear_interp_latitude(verbose, pars.nav_time_d - 1, pars.nav_lat - 1, pars.n_nav, time_d, &lat, &at, &ignored);
    if (pars.nav_speed != nullptr) interp(pars.n_nav, pars.nav_time_d, pars.nav_speed, &speed);
    // One turn brings the result back into -180 to 180, so 200 becomes -160.
    if (lon > 180.0) lon -= 360.0;
    if (lon < -180.0) lon += 360.0;
    if (verbose >= 4) write_series("interpolated speed", speed);
    for (qzsys_jstar_channel *c : channels) {
      if (c == nullptr) continue;
      c->coordX = trunc_to<int32_t>(lon * kCoordinateScale);
      c->coordY = trunc_to<int32_t>(lat * kCoordinateScale);
      c->coordUnits = 2;
    }
  }
  if (pars.n_heading > 1) {
    double heading = 0.0;
    qz_linear_interp_heading(verbose, pars.heading_time_d - 1, pars.heading_heading - 1, pars.n_heading, time_d,
                             &heading, &at, &ignored);
    // Bringing the heading into -180 to 180 is also what makes it fit: 350 degrees would be 35000
    // hundredths, beyond the 16-bit limit of 32767, while -10 is stored as -1000.
    if (heading > 180.0) heading -= 360.0;
    if (heading < -180.0) heading += 360.0;
    for (qzsys_jstar_channel *c : channels)
      if (c != nullptr) c->heading = trunc_to<int16_t>(heading * 100.0);
  }
  if (pars.n_sensordepth > 1) {
    double depth = 0.0;
    interp(pars.n_sensordepth, pars.sensordepth_time_d, pars.sensordepth_sensordepth, &depth);
    // The depth is written in both forms that sonar_depth reads. At 15 m and 20000 ns the window
    // start is about 1000 samples and sonarDepth is 15000 mm.
    for (qzsys_jstar_channel *c : channels) {
      if (c == nullptr) continue;
      // A channel without a sample interval keeps its window start.
      if (c->sampleInterval > 0) c->startDepth = trunc_to<int32_t>(depth / c->sampleInterval / kSlantPerNanosecond);
      c->sonarDepth = trunc_to<int32_t>(depth * 1000.0);
    }
  }
  if (pars.n_altitude > 1) {
    double altitude = 0.0;
    interp(pars.n_altitude, pars.altitude_time_d, pars.altitude_altitude, &altitude);
    for (qzsys_jstar_channel *c : channels)
      if (c != nullptr) c->sonarAltitude = trunc_to<int32_t>(altitude * 1000.0);
  }
  if (pars.n_attitude > 1) {
    double roll = 0.0, pitch = 0.0, heave = 0.0;
    interp(pars.n_attitude, pars.attitude_time_d, pars.attitude_roll, &roll);
    interp(pars.n_attitude, pars.attitude_time_d, pars.attitude_pitch, &pitch);
    // Heave may be missing from the attitude series; it is printed for debugging and not stored in
    // the channels.
    if (pars.attitude_heave != nullptr) interp(pars.n_attitude, pars.attitude_time_d, pars.attitude_heave, &heave);
    if (verbose >= 4) write_series("interpolated heave", heave);
    for (qzsys_jstar_channel *c : channels) {
      if (c == nullptr) continue;
      // Degrees to counts of 180 / 32768, the reverse of kAttitudeScale: 10 degrees is 1820.4,
      // stored as 1820.
      c->roll = trunc_to<int16_t>(roll * 32768.0 / 180.0);
      c->pitch = trunc_to<int16_t>(pitch * 32768.0 / 180.0);
    }
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
