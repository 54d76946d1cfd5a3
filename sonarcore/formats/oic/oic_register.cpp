// Attribute table, info and register functions of the OIC formats.
#include "sonarcore/formats/oic/qzsys_oic.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_OICGEODA, .system = QZ_SYS_OIC, .format_name = "OICGEODA", .system_name = "OIC",
     .beams_bath_max = 1024, .beams_amp_max = 256, .pixels_ss_max = 2048,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_OICGEODA\nInformal Description: OIC swath sonar format\nAttributes:           variable beam bathymetry and\n                      amplitude, variable pixel sidescan, binary,\n\t\t      Oceanic Imaging Consultants\n"},
    {.format = QZF_OICTOVEX, .system = QZ_SYS_OIC, .format_name = "OICTOVEX", .system_name = "OIC",
     .beams_bath_max = 1024, .beams_amp_max = 256, .pixels_ss_max = 2048,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_OICTOVEX\nInformal Description: OIC-style extended swath sonar format\nAttributes:           variable beam bathymetry and\n                      amplitude, variable pixel sidescan, binary,\n\t\t      TOVEX\n"},
};

// Both formats share these functions because both drivers fill the same qzsys_oic store: the 141
// reader derives beams and sidescan from the raw channels, the 142 reader takes them from the
// record's processed blocks.
constexpr qz::DriverSlots kOicStoreSlots{
    .store_alloc = qzsys_oic_alloc, .store_free = qzsys_oic_deall,
    .dimensions = qzsys_oic_dimensions,
    .extract = qzsys_oic_extract, .insert = qzsys_oic_insert,
    .extract_nav = qzsys_oic_extract_nav, .insert_nav = qzsys_oic_insert_nav,
    .extract_altitude = qzsys_oic_extract_altitude, .insert_altitude = qzsys_oic_insert_altitude,
    .ttimes = qzsys_oic_ttimes, .detects = qzsys_oic_detects,
    .copyrecord = qzsys_oic_copy,
};
// Drivers go in the order allocate, free, read, write. The first two have one signature and the
// last two another, so the types do not show a swap within a pair. Writing 141 puts out header,
// client text and channels only: beams or flags edited in the store are not kept, and the next
// read derives them anew.
constexpr qz::DriverSlots kOicgeodaSlots =
    qz::with_driver(kOicStoreSlots, qzr_alm_oicgeoda, qzr_dem_oicgeoda, qzr_rt_oicgeoda, qzr_wt_oicgeoda);
// Here edited beams, flags and sidescan do reach the file, since survey records carry the
// processed blocks after the channels.
constexpr qz::DriverSlots kOictovexSlots =
    qz::with_driver(kOicStoreSlots, qzr_alm_oictovex, qzr_dem_oictovex, qzr_rt_oictovex, qzr_wt_oictovex);
// clang-format on

}  // namespace

// Name and slots must belong together: each driver has its sync and header size built in (248
// bytes for GEO, 276 for GE2), and its reader skips bytes until its own sync turns up.
QZR_FORMAT_WITH_DRIVER(oicgeoda, kFormats, kOicgeodaSlots)
QZR_FORMAT_WITH_DRIVER(oictovex, kFormats, kOictovexSlots)
