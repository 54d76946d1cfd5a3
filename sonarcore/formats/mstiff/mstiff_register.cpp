// Attribute table, info and register functions of the MSTIFF sidescan format.
#include "sonarcore/formats/mstiff/qzr_mstiffss.h"
#include "sonarcore/formats/mstiff/qzsys_mstiff.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_MSTIFFSS, .system = QZ_SYS_MSTIFF, .format_name = "MSTIFFSS", .system_name = "MSTIFF",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 1024,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_MSTIFFSS\nInformal Description: MSTIFF sidescan format\nAttributes:           variable pixels,  sidescan,\n                      binary TIFF variant, single files, Sea Scan. \n"},
};

// Format 131 is read only.
constexpr qz::DriverSlots kMstiffssSlots{
    .format_alloc = qzr_alm_mstiffss, .format_free = qzr_dem_mstiffss,
    .store_alloc = qzsys_mstiff_alloc, .store_free = qzsys_mstiff_deall,
    .read_ping = qzr_rt_mstiffss, .write_ping = qzr_wt_mstiffss,
    .dimensions = qzsys_mstiff_dimensions,
    .extract = qzsys_mstiff_extract, .insert = qzsys_mstiff_insert,
    .extract_nav = qzsys_mstiff_extract_nav, .insert_nav = qzsys_mstiff_insert_nav,
    .extract_altitude = qzsys_mstiff_extract_altitude,
    .ttimes = qzsys_mstiff_ttimes, .detects = qzsys_mstiff_detects, .copyrecord = qzsys_mstiff_copy,
};

// clang-format on

}  // namespace

// Binds the attribute row and the slot table under the name mstiffss. The slots join two layers:
// the qzr functions move pings from the file into a store, and the qzsys functions move values
// between that store and the caller. The write slot is filled although nothing can be written: its
// function fails with QZ_ERROR_WRITE_FAIL on each call. Altitude can be extracted but has no
// insert slot here. Designated initializers must follow the order in which the members are
// declared, so a new entry has to go in at its declared place.
QZR_FORMAT_WITH_DRIVER(mstiffss, kFormats, kMstiffssSlots)
