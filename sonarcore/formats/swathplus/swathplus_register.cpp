// Attribute table, info and register functions of the SWATHplus formats.
#include "sonarcore/formats/swathplus/qzsys_swathplus.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_SWPLSSXI, .system = QZ_SYS_SWATHPLUS, .format_name = "SWPLSSXI", .system_name = "SWATHPLUS",
     .beams_bath_max = 2048, .beams_amp_max = 2048, .pixels_ss_max = 2048,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_ATTITUDE, .attitude_source = QZ_DATA_ATTITUDE,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.55, .beamwidth_ltrack = 0.55,
     .format_description = "Format name:          QZF_SWPLSSXI\nInformal Description: SEA interferometric sonar vendor intermediate format\nAttributes:           SEA SWATHplus,\n                      bathymetry and amplitude,\n                      variable beams, binary, SEA.\n"},
    {.format = QZF_SWPLSSXP, .system = QZ_SYS_SWATHPLUS, .format_name = "SWPLSSXP", .system_name = "SWATHPLUS",
     .beams_bath_max = 2048, .beams_amp_max = 2048, .pixels_ss_max = 2048,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.55, .beamwidth_ltrack = 0.55,
     .format_description = "Format name:          QZF_SWPLSSXP\nInformal Description: SEA interferometric sonar vendor processed data format\nAttributes:           SEA SWATHplus,\n                      bathymetry and amplitude,\n                      variable beams, binary, SEA.\n"},
};

// Both formats decode into the same store type, so allocation, extraction, insertion and copying
// are listed once here. A change to this table therefore reaches SXI and SXP alike, and a store
// function has to cope with the records of either format. Designated initializers must keep the
// order in which qz::DriverSlots declares its members.
constexpr qz::DriverSlots kSwathplusStoreSlots{
    .store_alloc = qzsys_swathplus_alloc, .store_free = qzsys_swathplus_deall,
    .dimensions = qzsys_swathplus_dimensions, .pingnumber = qzsys_swathplus_pingnumber,
    .sonartype = qzsys_swathplus_sonartype, .sidescantype = qzsys_swathplus_sidescantype,
    .extract = qzsys_swathplus_extract, .insert = qzsys_swathplus_insert,
    .extract_nav = qzsys_swathplus_extract_nav, .insert_nav = qzsys_swathplus_insert_nav,
    .extract_altitude = qzsys_swathplus_extract_altitude,
    .ttimes = qzsys_swathplus_ttimes, .detects = qzsys_swathplus_detects, .gains = qzsys_swathplus_gains,
    .copyrecord = qzsys_swathplus_copy,
};
// Adds the four functions that differ between the formats to the shared slots. The result is a
// constant, so with_driver has to stay usable at compile time.
constexpr qz::DriverSlots kSwplssxiSlots =
    qz::with_driver(kSwathplusStoreSlots, qzr_alm_swplssxi, qzr_dem_swplssxi, qzr_rt_swplssxi, qzr_wt_swplssxi);
// Takes the swplssxp functions in the same argument order as the line above. Swapping a pair from
// the other format would give a reader for the wrong records over a store of the right type.
constexpr qz::DriverSlots kSwplssxpSlots =
    qz::with_driver(kSwathplusStoreSlots, qzr_alm_swplssxp, qzr_dem_swplssxp, qzr_rt_swplssxp, qzr_wt_swplssxp);
// clang-format on

}  // namespace

// Each registration gets the whole two-entry table and its own slots, so the format name given
// first must belong to the slots given last.
QZR_FORMAT_WITH_DRIVER(swplssxi, kFormats, kSwplssxiSlots)
QZR_FORMAT_WITH_DRIVER(swplssxp, kFormats, kSwplssxpSlots)
