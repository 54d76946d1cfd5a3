// Attribute table, info and register functions of the WASSP format.
#include "sonarcore/formats/wassp/qzsys_wassp.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_WASSPENL, .system = QZ_SYS_WASSP, .format_name = "WASSPENL", .system_name = "WASSP",
     .beams_bath_max = 512, .beams_amp_max = 512, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 4.0, .beamwidth_ltrack = 4.0,
     .format_description = "Format name:          QZF_WASSPENL\nInformal Description: WASSP Multibeam Vendor Format\nAttributes:           WASSP multibeams, \n                      bathymetry and amplitude,\n\t\t      122 or 244 beams, binary, Electronic Navigation Ltd.\n"},
};

// Built at compile time, so each entry must be a constant function address. Designated
// initializers must follow the declaration order of the slot members, and a slot left out takes
// its default; altitude, for one, has an extract entry here but no insert. The four functions
// after the braces are matched by position, so their order matters.
constexpr qz::DriverSlots kWasspenlSlots = qz::with_driver(
    {
        .store_alloc = qzsys_wassp_alloc, .store_free = qzsys_wassp_deall,
        .dimensions = qzsys_wassp_dimensions, .pingnumber = qzsys_wassp_pingnumber,
        .sonartype = qzsys_wassp_sonartype,
        .extract = qzsys_wassp_extract, .insert = qzsys_wassp_insert,
        .extract_nav = qzsys_wassp_extract_nav, .insert_nav = qzsys_wassp_insert_nav,
        .extract_altitude = qzsys_wassp_extract_altitude,
        .ttimes = qzsys_wassp_ttimes, .detects = qzsys_wassp_detects, .gains = qzsys_wassp_gains,
        .copyrecord = qzsys_wassp_copy,
    },
    qzr_alm_wasspenl, qzr_dem_wasspenl, qzr_rt_wasspenl, qzr_wt_wasspenl);
// clang-format on

}  // namespace

// Has to stand after both tables and in the same source file: they sit in an unnamed namespace, so
// no other file can name them, and this macro is the place where they are handed on.
QZR_FORMAT_WITH_DRIVER(wasspenl, kFormats, kWasspenlSlots)
