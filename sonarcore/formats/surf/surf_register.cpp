// Attribute table, info and register functions of the SURF format.
#include "sonarcore/formats/surf/qzr_samesurf.h"
#include "sonarcore/qzsys_surf.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_SAMESURF, .system = QZ_SYS_SURF, .format_name = "SAMESURF", .system_name = "SURF",
     .beams_bath_max = 1440, .beams_amp_max = 1440, .pixels_ss_max = 4096,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_SURF, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_DATA, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_SAMESURF\nInformal Description: SAM Electronics SURF format.\nAttributes:           variable beams,  bathymetry, amplitude,  and sidescan,\n                      binary, single files, SAM Electronics (formerly Krupp-Atlas Electronik). \n"},
};

// Reading and writing come from the samesurf driver, the rest works on the store in memory.
// Designated initialisers must follow the declaration order of DriverSlots, so a new slot has to
// be entered at its place.
constexpr qz::DriverSlots kSamesurfSlots{
    .format_alloc = qzr_alm_samesurf, .format_free = qzr_dem_samesurf,
    .store_alloc = qzsys_surf_alloc, .store_free = qzsys_surf_deall,
    .read_ping = qzr_rt_samesurf, .write_ping = qzr_wt_samesurf,
    .dimensions = qzsys_surf_dimensions,
    .extract = qzsys_surf_extract, .insert = qzsys_surf_insert,
    .extract_nav = qzsys_surf_extract_nav, .insert_nav = qzsys_surf_insert_nav,
    .extract_altitude = qzsys_surf_extract_altitude,
    .extract_svp = qzsys_surf_extract_svp, .insert_svp = qzsys_surf_insert_svp,
    .ttimes = qzsys_surf_ttimes, .detects = qzsys_surf_detects, .copyrecord = qzsys_surf_copy,
};
// clang-format on

}  // namespace

// Joins the attribute row and the slots under the name samesurf. The row's maxima, 1440 beams and
// 4096 pixels, have to agree with the QZSYS_SURF_MAX limits to which the store functions clamp,
// because callers' arrays are filled up to those limits.
QZR_FORMAT_WITH_DRIVER(samesurf, kFormats, kSamesurfSlots)
