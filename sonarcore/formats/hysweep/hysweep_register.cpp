// Attribute table, info and register functions of the HYSWEEP format.
#include "sonarcore/formats/hysweep/qzr_hysweep1.h"
#include "sonarcore/formats/hysweep/qzsys_hysweep.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_HYSWEEP1, .system = QZ_SYS_HYSWEEP, .format_name = "HYSWEEP1", .system_name = "HYSWEEP",
     .beams_bath_max = 512, .beams_amp_max = 512, .pixels_ss_max = 1024,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_HEADER, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 1.0, .beamwidth_ltrack = 1.0,
     .format_description = "Format name:          QZF_HYSWEEP1\nInformal Description: HYSWEEP multibeam data format\nAttributes:           Many multibeam sonars, \n                      bathymetry, amplitude\n                      variable beams, ascii, HYPACK.\n"},
};

// Slots that are not named here keep their default values, and the names must follow the order of
// the struct's declaration. The format_alloc function resets the saved reading state and allocates
// the descriptor's own store through qzsys_hysweep_alloc, and format_free releases that store
// along with the writer's projection, so the two belong together. A change to what one sets up
// needs the matching change in the other.
constexpr qz::DriverSlots kHysweep1Slots{
    .format_alloc = qzr_alm_hysweep1, .format_free = qzr_dem_hysweep1,
    .store_alloc = qzsys_hysweep_alloc, .store_free = qzsys_hysweep_deall,
    .read_ping = qzr_rt_hysweep1, .write_ping = qzr_wt_hysweep1,
    .dimensions = qzsys_hysweep_dimensions, .pingnumber = qzsys_hysweep_pingnumber,
    .sonartype = qzsys_hysweep_sonartype, .sidescantype = qzsys_hysweep_sidescantype,
    .extract_platform = qzsys_hysweep_extract_platform,
    .extract = qzsys_hysweep_extract, .insert = qzsys_hysweep_insert,
    .extract_nav = qzsys_hysweep_extract_nav, .insert_nav = qzsys_hysweep_insert_nav,
    .extract_altitude = qzsys_hysweep_extract_altitude,
    .ttimes = qzsys_hysweep_ttimes, .detects = qzsys_hysweep_detects, .gains = qzsys_hysweep_gains,
    .copyrecord = qzsys_hysweep_copy,
};
// clang-format on

}  // namespace

// Stands outside the unnamed namespace, which keeps both tables private to this source file, but
// must stay below them because it uses their names. The tables are constexpr and so are ready
// before any code runs at start-up.
QZR_FORMAT_WITH_DRIVER(hysweep1, kFormats, kHysweep1Slots)
