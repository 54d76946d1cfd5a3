// Format 160: the trace headers of a SEG-Y file as single-beam survey
// records. The core's SEG-Y module opens the file and reads and writes the
// traces; this driver only maps header fields to the store.
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/formats/singlebeam/singlebeam_text.hpp"
#include "sonarcore/geo/time_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Written coordinates are hundredths of arc-seconds, said so in every header.
constexpr short kWriteScalar = -100;
constexpr short kWriteUnits = 2;

constexpr int kSaveUnitsReported = 0;  // save_int entry: 1 once no-position units were reported

// Trace-header coordinate units.
constexpr short kUnitsLength = 1;
constexpr short kUnitsArcSeconds = 2;
constexpr short kUnitsDegrees = 3;
constexpr short kUnitsDms = 4;

// A coordinate with its scalar applied; a scalar of 0 means unscaled.
double scaled(int32_t v, short scalar) {
  if (scalar < 0) return v / (-static_cast<double>(scalar));
  return v * (scalar == 0 ? 1.0 : static_cast<double>(scalar));
}

// Degrees of a scaled coordinate in geographic units; units 0 (files that do
// not say) are taken as arc-seconds.
double degrees(double v, short units) {
  switch (units) {
    case kUnitsDegrees:
      return v;
    case kUnitsDms: {
      // +-DDDMMSS.ss
      const double a = std::fabs(v);
      const double d = std::floor(a / 10000.0);
      const double m = std::floor((a - d * 10000.0) / 100.0);
      const double sec = a - d * 10000.0 - m * 100.0;
      return std::copysign(d + m / 60.0 + sec / 3600.0, v);
    }
    default:
      return v / 3600.0;
  }
}

bool geographic(short units) {
  return units == 0 || units == kUnitsArcSeconds || units == kUnitsDegrees || units == kUnitsDms;
}

// A value rounded to the nearest integer of a header field; 0 when it has no
// such integer.
int32_t to_int32(double v) {
  const double r = std::round(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return static_cast<int32_t>(r);
}

void decode(qz_io_descriptor &d, const qz_segyio &io, const qz_segytraceheader &h, qzsys_singlebeam &s) {
  s.kind = QZ_DATA_DATA;
  std::memset(s.survey_id, 0, sizeof s.survey_id);
  s.timezone = 0;

  const int time_j[5] = {h.year, h.day_of_yr, h.hour * 60 + h.min, h.sec, 1000 * h.mils};
  qz::time_from_j(time_j, s.time_i, &s.time_d);

  if (geographic(h.coord_units)) {
    s.longitude = degrees(scaled(h.src_long != 0 ? h.src_long : h.grp_long, h.coord_scalar), h.coord_units);
    s.latitude = degrees(scaled(h.src_lat != 0 ? h.src_lat : h.grp_lat, h.coord_scalar), h.coord_units);
    qz_apply_lonflip(0, d.lonflip, &s.longitude);
  } else {
    // Projected (or unknown) coordinates are no position here, and a wrong
    // one would be worse than none.
    s.longitude = s.latitude = 0.0;
    if (d.save_int[kSaveUnitsReported] == 0) {
      d.save_int[kSaveUnitsReported] = 1;
      if (h.coord_units == kUnitsLength)
        std::fprintf(stderr, "\nSEG-Y file %s gives trace coordinates as lengths (units 1): no geographic position\n",
                     io.segyfile);
      else
        std::fprintf(stderr, "\nSEG-Y file %s gives trace coordinates in unknown units %d: no geographic position\n",
                     io.segyfile, h.coord_units);
    }
  }

  s.bath = 0.01 * h.src_wbd;
  s.sonardepth = 0.01 * h.src_depth;
  s.rov_altitude = s.bath - s.sonardepth;
  s.tt = h.wbt_secs;
  s.heading = h.heading;

  s.seismic_line = io.fileheader.line;
  s.seismic_shot = h.shot_num;
  s.seismic_cdp = h.rp_num;

  s.flag = 0;
  s.pos_type = 9;
  s.nav_qualco = 9;
  s.bat_cpco = 99;
  s.bat_typco = 1;
  s.easting = s.northing = 0.0;
  s.speed = s.roll = s.pitch = s.heave = 0.0;
  s.rov_pressure = 0.0;
  s.mag_tot = s.mag_tot2 = s.mag_res = 0.0;
  s.mag_ressen = 0;
  s.mag_dicorr = s.mag_sdepth = 0.0;
  s.gra_obs = s.eotvos = s.freeair = 0.0;
  qz::clear_bytes(s.comment, sizeof s.comment);
}

void encode(const qzsys_singlebeam &s, qz_segytraceheader &h) {
  h.year = static_cast<short>(s.time_i[0]);
  int time_j[5] = {0, 0, 0, 0, 0};
  qz_get_jtime(0, s.time_i, time_j);
  h.day_of_yr = static_cast<short>(time_j[1]);
  h.hour = static_cast<short>(s.time_i[3]);
  h.min = static_cast<short>(s.time_i[4]);
  h.sec = static_cast<short>(s.time_i[5]);
  h.mils = static_cast<short>(s.time_i[6] / 1000);
  h.coord_scalar = kWriteScalar;
  h.coord_units = kWriteUnits;
  h.src_long = to_int32(s.longitude * 360000.0);
  h.src_lat = to_int32(s.latitude * 360000.0);
  h.src_depth = to_int32(s.sonardepth * 100.0);
  h.src_wbd = to_int32(s.bath * 100.0);
  h.wbt_secs = static_cast<float>(s.tt);
  h.heading = static_cast<float>(s.heading);
  h.shot_num = s.seismic_shot;
  h.rp_num = s.seismic_cdp;
}

}  // namespace

extern "C" {

int qzr_alm_segysegy(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_segysegy";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area = nullptr;
  d.work_area_size = 0;
  d.save_int[kSaveUnitsReported] = 0;
  // The store starts from the module's defaults, never stale memory.
  const int status = qzsys_singlebeam_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_segysegy(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_segysegy";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qzsys_singlebeam_deall(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_segysegy(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_segysegy";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *io = reinterpret_cast<qz_segyio *>(d.qzfp);
  // The header is decoded where the module keeps it, not from a copy.
  const int status = qz_segy_read_trace(verbose, io, nullptr, nullptr, error);
  if (status == QZ_SUCCESS && store_ptr != nullptr)
    decode(d, *io, io->traceheader, *static_cast<qzsys_singlebeam *>(store_ptr));
  d.new_kind = QZ_DATA_DATA;
  d.new_error = *error;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_segysegy(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_segysegy";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *io = reinterpret_cast<qz_segyio *>(d.qzfp);
  const auto *s = static_cast<const qzsys_singlebeam *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // Only survey records are traces; a comment has no place in the file.
  if (s != nullptr && s->kind != QZ_DATA_DATA) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  if (io == nullptr) {
    *error = QZ_ERROR_WRITE_FAIL;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  qz_segytraceheader h = io->traceheader;
  if (s != nullptr) encode(*s, h);
  const int status = qz_segy_write_trace(verbose, io, &h, io->trace, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
