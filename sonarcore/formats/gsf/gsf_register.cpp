// Attribute table, info and register functions of the GSF format.
#include "sonarcore/formats/gsf/qzr_gsfgenmb.h"
#include "sonarcore/qzsys_gsf.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_GSFGENMB, .system = QZ_SYS_GSF, .format_name = "GSFGENMB", .system_name = "GSF",
     .beams_bath_max = 65535, .beams_amp_max = 65535, .pixels_ss_max = 8192,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_GSF, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_GSFGENMB\nInformal Description: Leidos Generic Sensor Format (GSF) version GSF-v03.09\nAttributes:           variable beams,  bathymetry and amplitude,\n                      binary, single files, Leidos (formerly SAIC).\n"},
};

// The first two rows of functions handle the work area, reading and writing of this format; those
// named qzsys_gsf work on a store alone and know nothing of the file. Allocation and release must
// stay paired: the work area and the store both own blocks made by the GSF library, which a plain
// free of the struct would lose. Designated initializers have to follow the order of the struct's
// fields, and a slot not named here gets its default value.
constexpr qz::DriverSlots kGsfgenmbSlots{
    .format_alloc = qzr_alm_gsfgenmb, .format_free = qzr_dem_gsfgenmb,
    .store_alloc = qzsys_gsf_alloc, .store_free = qzsys_gsf_deall,
    .read_ping = qzr_rt_gsfgenmb, .write_ping = qzr_wt_gsfgenmb,
    .dimensions = qzsys_gsf_dimensions, .sonartype = qzsys_gsf_sonartype, .sidescantype = qzsys_gsf_sidescantype,
    .extract = qzsys_gsf_extract, .insert = qzsys_gsf_insert,
    .extract_nav = qzsys_gsf_extract_nav, .insert_nav = qzsys_gsf_insert_nav,
    .extract_altitude = qzsys_gsf_extract_altitude, .insert_altitude = qzsys_gsf_insert_altitude,
    .extract_svp = qzsys_gsf_extract_svp, .insert_svp = qzsys_gsf_insert_svp,
    .ttimes = qzsys_gsf_ttimes, .detects = qzsys_gsf_detects, .copyrecord = qzsys_gsf_copy,
};
// clang-format on

}  // namespace

// The table and the slots have internal linkage, so this line, in the same file, is where they are
// handed on to the library.
QZR_FORMAT_WITH_DRIVER(gsfgenmb, kFormats, kGsfgenmbSlots)
