// Attribute table, info and register functions of the Benthos XTF sidescan format.
#include "sonarcore/formats/benthos/qzsys_benthos.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_XTFB1624, .system = QZ_SYS_BENTHOS, .format_name = "XTFB1624", .system_name = "BENTHOS",
     .beams_bath_max = 1, .beams_amp_max = 1, .pixels_ss_max = 30720,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_XTFB1624\nInformal Description: XTF format Benthos Sidescan SIS1624\nAttributes:           variable pixels, dual frequency sidescan and subbottom,\n                      xtf variant, single files,\n                      low frequency sidescan returned as\n                      survey data, Benthos. \n"},
};

// Format 211 is read only; the sidescan builder is called by its reader, not
// offered through the makess slot.
constexpr qz::DriverSlots kXtfb1624Slots{
    .format_alloc = qzr_alm_xtfb1624, .format_free = qzr_dem_xtfb1624,
    .store_alloc = qzsys_benthos_alloc, .store_free = qzsys_benthos_deall,
    .read_ping = qzr_rt_xtfb1624, .write_ping = qz::write_ping_read_only,
    .dimensions = qzsys_benthos_dimensions,
    .extract = qzsys_benthos_extract, .insert = qzsys_benthos_insert,
    .extract_nav = qzsys_benthos_extract_nav, .insert_nav = qzsys_benthos_insert_nav,
    .extract_altitude = qzsys_benthos_extract_altitude,
    .ttimes = qzsys_benthos_ttimes,
    .copyrecord = qzsys_benthos_copy,
};
// clang-format on

}  // namespace

// Ties the attribute table and the driver slots together under the name xtfb1624. The alloc slot
// must run before the first read, since it makes the work area and the store and clears the flag
// that says the file header has been read; the free slot releases both. The read slot goes through
// packets until one yields a ping, then fills the store and builds its sidescan, so pings arrive
// with pixels already made. Slots not named above keep their defaults, so a new operation needs
// its own entry there, in the order DriverSlots declares its members.
QZR_FORMAT_WITH_DRIVER(xtfb1624, kFormats, kXtfb1624Slots)
