// Attribute table, info and register functions of the Reson 7k third-generation formats.
#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_RESON7K3, .system = QZ_SYS_RESON7K, .format_name = "RESON7K3", .system_name = "RESON7K",
     .beams_bath_max = 512, .beams_amp_max = 512, .pixels_ss_max = 2048,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_INSTALLATION, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 1.0, .beamwidth_ltrack = 1.0,
     .format_description = "Format name:          QZF_RESON7K3\nInformal Description: Reson 7K multibeam vendor format\nAttributes:           Reson 7K series multibeam sonars, \n                      bathymetry, amplitude, three channels sidescan, and subbottom\n                      up to 254 beams, variable pixels, binary, Reson.\n"},
};

// Slots of format 89: its driver and the store of the 7k system.
constexpr qz::DriverSlots kReson7k3Slots{
    .format_alloc = qzr_alm_reson7k3, .format_free = qzr_dem_reson7k3,
    .store_alloc = qzsys_reson7k3_alloc, .store_free = qzsys_reson7k3_deall,
    .read_ping = qzr_rt_reson7k3, .write_ping = qzr_wt_reson7k3,
    .dimensions = qzsys_reson7k3_dimensions, .pingnumber = qzsys_reson7k3_pingnumber,
    .sonartype = qzsys_reson7k3_sonartype, .sidescantype = qzsys_reson7k3_sidescantype,
    .preprocess = qzsys_reson7k3_preprocess, .extract_platform = qzsys_reson7k3_extract_platform,
    .extract = qzsys_reson7k3_extract, .insert = qzsys_reson7k3_insert,
    .extract_nav = qzsys_reson7k3_extract_nav, .extract_nnav = qzsys_reson7k3_extract_nnav,
    .insert_nav = qzsys_reson7k3_insert_nav,
    .extract_altitude = qzsys_reson7k3_extract_altitude,
    .extract_svp = qzsys_reson7k3_extract_svp, .insert_svp = qzsys_reson7k3_insert_svp,
    .ttimes = qzsys_reson7k3_ttimes, .detects = qzsys_reson7k3_detects, .gains = qzsys_reson7k3_gains,
    .makess = qzsys_reson7k3_makess,
    .ctd = qzsys_reson7k3_ctd, .ancilliarysensor = qzsys_reson7k3_ancilliarysensor,
    .copyrecord = qzsys_reson7k3_copy,
};
// clang-format on

}  // namespace

// Registers the reson7k3 format by joining the two tables above. The attribute table declares a
// buffered format kept in one file, with a variable number of beams up to 512 and up to 2048
// sidescan pixels. It also says where a caller finds each kind of value: navigation, heading,
// attitude and sensor depth in the data records, the platform in the installation record and sound
// speed in velocity profile records. The slot table pairs the format's own read and write
// functions with the functions of the shared store. Slots are set by name, so one that is not
// listed keeps its default value.
QZR_FORMAT_WITH_DRIVER(reson7k3, kFormats, kReson7k3Slots)
