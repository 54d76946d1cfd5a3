// Attribute table, info and register functions of the Kongsberg
// third-generation formats.
//
// Format 58 has a driver: its register function sets the slots the driver and
// system module support. Format 59 sets no slot, so opening such a file fails
// at open with error 3 (no format_alloc).
#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/qzsys_simrad3.h"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_EM710RAW, QZ_SYS_SIMRAD3, 400, 400, 1024, "EM710RAW", "SIMRAD3",
     "Format name:          QZF_EM710RAW\nInformal Description: Kongsberg current multibeam vendor format\nAttributes:           Kongsberg EM122, EM302, EM710,\n                      bathymetry, amplitude, and sidescan,\n                      up to 400 beams, variable pixels, binary, Kongsberg.\n",
     1, QZ_FILETYPE_BUFFERED, 1, 1, 0, QZ_DATA_START, QZ_DATA_NAV, QZ_DATA_HEIGHT, QZ_DATA_NAV, QZ_DATA_ATTITUDE, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
    {QZF_EM710TVX, QZ_SYS_SIMRAD3, 400, 400, 1024, "EM710TVX", "SIMRAD3",
     "Format name:          QZF_EM710TVX\nInformal Description: Kongsberg current multibeam processing format\nAttributes:           Kongsberg EM122, EM302, EM710,\n                      bathymetry, amplitude, and sidescan,\n                      up to 400 beams, variable pixels, binary, TOVEX.\n",
     1, QZ_FILETYPE_BUFFERED, 1, 1, 1, QZ_DATA_START, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
};

}  // namespace

QZR_FORMAT_INFO(em710raw, kFormats)
extern "C" int qzr_register_em710raw(int verbose, void *sonarcore_ptr, int *error) {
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

QZR_FORMAT_WITHOUT_DRIVER(em710tvx, kFormats)
