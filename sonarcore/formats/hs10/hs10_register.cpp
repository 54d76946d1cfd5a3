// Attribute table, info and register functions of the HS-10 format.
#include "sonarcore/formats/hs10/qzsys_hs10.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_HS10JAMS, .system = QZ_SYS_SINGLEBEAM, .format_name = "HS10JAMS", .system_name = "HS10",
     .beams_bath_max = 45, .beams_amp_max = 45, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_HS10JAMS\nInformal Description: Furuno HS-10 multibeam format,\nAttributes:           45 beams bathymetry and amplitude,\n                      ascii, JAMSTEC\n"},
};

// The named slots work on the store and the last four go by position: allocate, release, read and
// write. Read and write share one signature, so swapping those two would still compile. Designated
// initializers must follow the order in which the struct declares its members, so a new slot has
// to go in at its declared place.
constexpr qz::DriverSlots kHs10jamsSlots = qz::with_driver(
    {
        .store_alloc = qzsys_hs10_alloc, .store_free = qzsys_hs10_deall,
        .dimensions = qzsys_hs10_dimensions,
        .extract = qzsys_hs10_extract, .insert = qzsys_hs10_insert,
        .extract_nav = qzsys_hs10_extract_nav, .insert_nav = qzsys_hs10_insert_nav,
        .extract_altitude = qzsys_hs10_extract_altitude,
        .ttimes = qzsys_hs10_ttimes, .detects = qzsys_hs10_detects,
        .copyrecord = qzsys_hs10_copy,
    },
    qzr_alm_hs10jams, qzr_dem_hs10jams, qzr_rt_hs10jams, qzr_wt_hs10jams);
// clang-format on

}  // namespace

// Both tables sit in an unnamed namespace and cannot be reached by name from another source file,
// so this line is where they are handed over.
QZR_FORMAT_WITH_DRIVER(hs10jams, kFormats, kHs10jamsSlots)
