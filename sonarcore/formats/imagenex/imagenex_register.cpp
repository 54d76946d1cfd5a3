// Attribute table, info and register functions of the DeltaT formats.
#include "sonarcore/formats/imagenex/qzsys_image83p.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_IMAGE83P, .system = QZ_SYS_IMAGE83P, .format_name = "IMAGE83P", .system_name = "IMAGE83P",
     .beams_bath_max = 480, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_NONE,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.75, .beamwidth_ltrack = 0.75,
     .format_description = "Format name:          QZF_IMAGE83P\nInformal Description: Imagenex DeltaT Multibeam\nAttributes:           Multibeam, bathymetry, 480 beams, ascii + binary, Imagenex.\n"},
    {.format = QZF_IMAGETVX, .system = QZ_SYS_IMAGE83P, .format_name = "IMAGETVX", .system_name = "IMAGETVX",
     .beams_bath_max = 480, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_NONE,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.75, .beamwidth_ltrack = 0.75,
     .format_description = "Format name:          QZF_IMAGETVX\nInformal Description: TOVEX DeltaT Multibeam\nAttributes:           Multibeam, bathymetry, 480 beams, ascii + binary, TOVEX.\n"},
};

// Both formats decode into the same qzsys_image83p store, so everything that works on the store
// rather than on file bytes is shared here. The read, write and work area functions differ per
// format and are added below. C++ requires these designators to stay in the member order of
// DriverSlots.
constexpr qz::DriverSlots kImage83pStoreSlots{
    .store_alloc = qzsys_image83p_alloc, .store_free = qzsys_image83p_deall,
    .dimensions = qzsys_image83p_dimensions,
    .extract = qzsys_image83p_extract, .insert = qzsys_image83p_insert,
    .extract_nav = qzsys_image83p_extract_nav, .insert_nav = qzsys_image83p_insert_nav,
    .extract_altitude = qzsys_image83p_extract_altitude,
    .ttimes = qzsys_image83p_ttimes, .detects = qzsys_image83p_detects,
    .copyrecord = qzsys_image83p_copy,
};
// The order is allocate, free, read, write. Each pair has one signature, so swapping its two
// functions would still compile. The allocator must run before the first read, which keeps its
// beam geometry in the work area made there.
constexpr qz::DriverSlots kImage83pSlots =
    qz::with_driver(kImage83pStoreSlots, qzr_alm_image83p, qzr_dem_image83p, qzr_rt_image83p, qzr_wt_image83p);
// Same driver code with 15-byte beams instead of 2: a 480-beam ping takes 256 + 15 x 480 = 7456
// bytes, not 1216. Depths and distances come from the record, while travel times and angles are
// set to 0.
constexpr qz::DriverSlots kImagetvxSlots =
    qz::with_driver(kImage83pStoreSlots, qzr_alm_imagetvx, qzr_dem_imagetvx, qzr_rt_imagetvx, qzr_wt_imagetvx);
// clang-format on

}  // namespace

// Each format must keep its own slots: the image83p reader refuses records over 2176 bytes, so it
// would reject a 7456-byte imagetvx ping.
QZR_FORMAT_WITH_DRIVER(image83p, kFormats, kImage83pSlots)
QZR_FORMAT_WITH_DRIVER(imagetvx, kFormats, kImagetvxSlots)
