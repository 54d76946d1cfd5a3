// Attribute table, info and register functions of the HDCS format.
#include "sonarcore/formats/hdcs/qzr_omghdcsj.h"
#include "sonarcore/qzsys_hdcs.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_OMGHDCSJ, .system = QZ_SYS_HDCS, .format_name = "OMGHDCSJ", .system_name = "HDCS",
     .beams_bath_max = 1440, .beams_amp_max = 1440, .pixels_ss_max = 1024,
     .numfile = qz::kDriverNamesFile2, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_OMGHDCSJ\nInformal Description: UNB OMG HDCS format\nAttributes:           variable beam bathymetry and\n                      amplitude, variable pixel sidescan, binary,\n\t\t      UNB\n"},
};

// The reader and writer take their work area from the descriptor without testing it, so
// format_alloc has to succeed before read_ping or write_ping runs. It also makes the descriptor's
// own store with the same function as store_alloc, and format_free releases that store with the
// one in store_free, so each pair must be changed together. read_ping may swap beam arrays with
// the store it fills, so a beam pointer taken from a store before a read may not be its own
// afterwards.
constexpr qz::DriverSlots kOmghdcsjSlots{
    .format_alloc = qzr_alm_omghdcsj, .format_free = qzr_dem_omghdcsj,
    .store_alloc = qzsys_hdcs_alloc, .store_free = qzsys_hdcs_deall,
    .read_ping = qzr_rt_omghdcsj, .write_ping = qzr_wt_omghdcsj,
    .dimensions = qzsys_hdcs_dimensions, .sonartype = qzsys_hdcs_sonartype, .sidescantype = qzsys_hdcs_sidescantype,
    .extract = qzsys_hdcs_extract, .insert = qzsys_hdcs_insert,
    .extract_nav = qzsys_hdcs_extract_nav, .insert_nav = qzsys_hdcs_insert_nav,
    .extract_altitude = qzsys_hdcs_extract_altitude, .insert_altitude = qzsys_hdcs_insert_altitude,
    .ttimes = qzsys_hdcs_ttimes, .detects = qzsys_hdcs_detects, .copyrecord = qzsys_hdcs_copy,
};
// clang-format on

}  // namespace

// Both tables have internal linkage, so other sources reach them only through what this line
// defines. It stays outside the unnamed namespace because functions defined inside would not link
// from elsewhere.
QZR_FORMAT_WITH_DRIVER(omghdcsj, kFormats, kOmghdcsjSlots)
