// Attribute table, info and register functions of the Reson 7k formats.
#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/qzsys_reson7k.h"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_RESON7KR, .system = QZ_SYS_RESON7K, .format_name = "RESON7KR", .system_name = "RESON7K",
     .beams_bath_max = 1024, .beams_amp_max = 1024, .pixels_ss_max = 4096,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_INSTALLATION, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 1.0, .beamwidth_ltrack = 1.0,
     .format_description = "Format name:          QZF_RESON7KR\nInformal Description: Reson 7K multibeam vendor format\nAttributes:           Reson 7K series multibeam sonars, \n                      bathymetry, amplitude, three channels sidescan, and subbottom\n                      up to 254 beams, variable pixels, binary, Reson.\n"},
};

// Slots of format 88: its driver and the 7k system module.
constexpr qz::DriverSlots kReson7krSlots{
    .format_alloc = qzr_alm_reson7kr, .format_free = qzr_dem_reson7kr,
    .store_alloc = qzsys_reson7k_alloc, .store_free = qzsys_reson7k_deall,
    .read_ping = qzr_rt_reson7kr, .write_ping = qzr_wt_reson7kr,
    .dimensions = qzsys_reson7k_dimensions, .pingnumber = qzsys_reson7k_pingnumber,
    .sonartype = qzsys_reson7k_sonartype, .sidescantype = qzsys_reson7k_sidescantype,
    .preprocess = qzsys_reson7k_preprocess, .extract_platform = qzsys_reson7k_extract_platform,
    .extract = qzsys_reson7k_extract, .insert = qzsys_reson7k_insert,
    .extract_nav = qzsys_reson7k_extract_nav, .extract_nnav = qzsys_reson7k_extract_nnav,
    .insert_nav = qzsys_reson7k_insert_nav,
    .extract_altitude = qzsys_reson7k_extract_altitude,
    .extract_svp = qzsys_reson7k_extract_svp, .insert_svp = qzsys_reson7k_insert_svp,
    .ttimes = qzsys_reson7k_ttimes, .detects = qzsys_reson7k_detects, .gains = qzsys_reson7k_gains,
    .makess = qzsys_reson7k_makess,
    .extract_segytraceheader = qzsys_reson7k_extract_segytraceheader,
    .extract_segy = qzsys_reson7k_extract_segy, .insert_segy = qzsys_reson7k_insert_segy,
    .ctd = qzsys_reson7k_ctd, .ancilliarysensor = qzsys_reson7k_ancilliarysensor,
    .copyrecord = qzsys_reson7k_copy,
};
// clang-format on

}  // namespace

// Joins the single attribute row and the slot table under the reson7kr name. The driver supplies
// the format allocation and the ping read and write, while the store and everything that works on
// its contents come from the 7k system module, so the store those reads fill must be the one
// qzsys_reson7k_alloc creates and qzsys_reson7k_deall releases. Both tables are constants with
// static lifetime, so pointers to them stay valid for the whole run. An operation the format gains
// needs its slot named in kReson7krSlots, in the order DriverSlots declares its members, as
// designated initializers require.
QZR_FORMAT_WITH_DRIVER(reson7kr, kFormats, kReson7krSlots)
