// Attribute table, info and register functions of the Kongsberg kmall format.
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/qzsys_kmbes.h"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_KEMKMALL, .system = QZ_SYS_KMBES, .format_name = "KEMKMALL", .system_name = "KMBES",
     .beams_bath_max = 1024, .beams_amp_max = 1024, .pixels_ss_max = 2048,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 1.0, .beamwidth_ltrack = 1.0,
     .format_description = "Format name:          QZF_KEMKMALL\nInformal Description: Kongsberg multibeam echosounder system kmall datagram format\nAttributes:           Kongsberg fourth generation multibeam sonars (EM2040, EM712, \n                      EM304, EM124), bathymetry, amplitude, backscatter, variable beams, \n                      binary datagrams, Kongsberg.\n"},
};

// Slots of format 261: its own driver, the rest from the system module.
constexpr qz::DriverSlots kKemkmallSlots{
    .format_alloc = qzr_alm_kemkmall, .format_free = qzr_dem_kemkmall,
    .store_alloc = qzsys_kmbes_alloc, .store_free = qzsys_kmbes_deall,
    .read_ping = qzr_rt_kemkmall, .write_ping = qzr_wt_kemkmall,
    .dimensions = qzsys_kmbes_dimensions, .pingnumber = qzsys_kmbes_pingnumber,
    .sonartype = qzsys_kmbes_sonartype, .sidescantype = qzsys_kmbes_sidescantype,
    .preprocess = qzsys_kmbes_preprocess,
    .extract = qzsys_kmbes_extract, .insert = qzsys_kmbes_insert,
    .extract_nav = qzsys_kmbes_extract_nav, .insert_nav = qzsys_kmbes_insert_nav,
    .extract_altitude = qzsys_kmbes_extract_altitude,
    .extract_svp = qzsys_kmbes_extract_svp, .insert_svp = qzsys_kmbes_insert_svp,
    .ttimes = qzsys_kmbes_ttimes, .detects = qzsys_kmbes_detects, .pulses = qzsys_kmbes_pulses,
    .gains = qzsys_kmbes_gains,
    .makess = qzsys_kmbes_makess,
    .copyrecord = qzsys_kmbes_copy,
};
// clang-format on

}  // namespace

// Joins the attribute row and the slot table under the name kemkmall. Only the work area, read and
// write slots come from the format's own driver; the others point at the kmbes system module and
// work on its store. Two of those functions are also called by the driver directly: its allocation
// slot creates the descriptor's own store with qzsys_kmbes_alloc, and its read slot runs
// qzsys_kmbes_preprocess on vendor pings, so a change to either affects reading too. Designated
// initializers must keep the member order of their struct, and a slot that is not named takes its
// default value.
QZR_FORMAT_WITH_DRIVER(kemkmall, kFormats, kKemkmallSlots)
