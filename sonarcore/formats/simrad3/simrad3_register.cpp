// Register and info functions of the Kongsberg third-generation formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/qzsys_simrad3.h"

namespace {

// Format 58 (QZF_EM710RAW)
constexpr qz::FormatAttributes kEm710raw{
    .format = QZF_EM710RAW,
    .system = QZ_SYS_SIMRAD3,
    .beams_bath_max = 400,
    .beams_amp_max = 400,
    .pixels_ss_max = 1024,
    .format_name = "EM710RAW",
    .system_name = "SIMRAD3",
    .format_description = "Format name:          QZF_EM710RAW\nInformal Description: Kongsberg current multibeam vendor format\nAttributes:           Kongsberg EM122, EM302, EM710,\n                      bathymetry, amplitude, and sidescan,\n                      up to 400 beams, variable pixels, binary, Kongsberg.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_BUFFERED,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 0,
    .platform_source = QZ_DATA_START,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_HEIGHT,
    .heading_source = QZ_DATA_NAV,
    .attitude_source = QZ_DATA_ATTITUDE,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 59 (QZF_EM710TVX)
constexpr qz::FormatAttributes kEm710tvx{
    .format = QZF_EM710TVX,
    .system = QZ_SYS_SIMRAD3,
    .beams_bath_max = 400,
    .beams_amp_max = 400,
    .pixels_ss_max = 1024,
    .format_name = "EM710TVX",
    .system_name = "SIMRAD3",
    .format_description = "Format name:          QZF_EM710TVX\nInformal Description: Kongsberg current multibeam processing format\nAttributes:           Kongsberg EM122, EM302, EM710,\n                      bathymetry, amplitude, and sidescan,\n                      up to 400 beams, variable pixels, binary, TOVEX.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_BUFFERED,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = QZ_DATA_START,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

}  // namespace

extern "C" {

int qzr_info_em710raw(QZR_INFO_PARAMS) { return qz::format_info(kEm710raw, QZR_INFO_ARGS); }

int qzr_register_em710raw(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_em710raw, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->format_alloc = qzr_alm_em710raw;
  d->format_free = qzr_dem_em710raw;
  d->store_alloc = qzsys_simrad3_alloc;
  d->store_free = qzsys_simrad3_deall;
  d->read_ping = qzr_rt_em710raw;
  d->write_ping = qzr_wt_em710raw;
  d->dimensions = qzsys_simrad3_dimensions;
  d->pingnumber = qzsys_simrad3_pingnumber;
  d->sonartype = qzsys_simrad3_sonartype;
  d->sidescantype = qzsys_simrad3_sidescantype;
  d->preprocess = qzsys_simrad3_preprocess;
  d->extract_platform = qzsys_simrad3_extract_platform;
  d->extract = qzsys_simrad3_extract;
  d->insert = qzsys_simrad3_insert;
  d->extract_nav = qzsys_simrad3_extract_nav;
  d->extract_nnav = qzsys_simrad3_extract_nnav;
  d->insert_nav = qzsys_simrad3_insert_nav;
  d->extract_altitude = qzsys_simrad3_extract_altitude;
  d->insert_altitude = nullptr;
  d->extract_svp = qzsys_simrad3_extract_svp;
  d->insert_svp = qzsys_simrad3_insert_svp;
  d->ttimes = qzsys_simrad3_ttimes;
  d->detects = qzsys_simrad3_detects;
  d->pulses = qzsys_simrad3_pulses;
  d->gains = qzsys_simrad3_gains;
  d->extract_rawss = nullptr;
  d->insert_rawss = nullptr;
  d->makess = qzsys_simrad3_makess;
  d->copyrecord = qzsys_simrad3_copy;
  return status;
}

int qzr_info_em710tvx(QZR_INFO_PARAMS) { return qz::format_info(kEm710tvx, QZR_INFO_ARGS); }

int qzr_register_em710tvx(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_em710tvx, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 59: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
