// Attribute table, info and register functions of the Phase-measuring and compact multibeam formats.
#include "sonarcore/formats/phasemb/qzsys_hs10.h"
#include "sonarcore/formats/phasemb/qzsys_image83p.h"
#include "sonarcore/formats/phasemb/qzsys_oic.h"
#include "sonarcore/formats/phasemb/qzsys_swathplus.h"
#include "sonarcore/formats/phasemb/qzsys_wassp.h"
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
    {.format = QZF_HS10JAMS, .system = QZ_SYS_SINGLEBEAM, .format_name = "HS10JAMS", .system_name = "HS10",
     .beams_bath_max = 45, .beams_amp_max = 45, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_HS10JAMS\nInformal Description: Furuno HS-10 multibeam format,\nAttributes:           45 beams bathymetry and amplitude,\n                      ascii, JAMSTEC\n"},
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
    {.format = QZF_SWPLSSXI, .system = QZ_SYS_SWATHPLUS, .format_name = "SWPLSSXI", .system_name = "SWATHPLUS",
     .beams_bath_max = 2048, .beams_amp_max = 2048, .pixels_ss_max = 2048,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_ATTITUDE, .attitude_source = QZ_DATA_ATTITUDE,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.55, .beamwidth_ltrack = 0.55,
     .format_description = "Format name:          QZF_SWPLSSXI\nInformal Description: SEA interferometric sonar vendor intermediate format\nAttributes:           SEA SWATHplus,\n                      bathymetry and amplitude,\n                      variable beams, binary, SEA.\n"},
    {.format = QZF_SWPLSSXP, .system = QZ_SYS_SWATHPLUS, .format_name = "SWPLSSXP", .system_name = "SWATHPLUS",
     .beams_bath_max = 2048, .beams_amp_max = 2048, .pixels_ss_max = 2048,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.55, .beamwidth_ltrack = 0.55,
     .format_description = "Format name:          QZF_SWPLSSXP\nInformal Description: SEA interferometric sonar vendor processed data format\nAttributes:           SEA SWATHplus,\n                      bathymetry and amplitude,\n                      variable beams, binary, SEA.\n"},
    {.format = QZF_WASSPENL, .system = QZ_SYS_WASSP, .format_name = "WASSPENL", .system_name = "WASSP",
     .beams_bath_max = 512, .beams_amp_max = 512, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 4.0, .beamwidth_ltrack = 4.0,
     .format_description = "Format name:          QZF_WASSPENL\nInformal Description: WASSP Multibeam Vendor Format\nAttributes:           WASSP multibeams, \n                      bathymetry and amplitude,\n\t\t      122 or 244 beams, binary, Electronic Navigation Ltd.\n"},
};
// clang-format on

// clang-format off
// A store module's slots with one driver's own four added.
constexpr qz::DriverSlots with_driver(qz::DriverSlots slots, qz_slot_format_alloc_t alm, qz_slot_format_free_t dem,
                                      qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
  // The parameter is taken by value, so these assignments change a private copy and the shared
  // store table passed in stays as it was. That is what lets one table serve two formats in a row.
  // Whatever the incoming table held in these four slots is replaced without a check, so a store
  // table should leave them out, as those below do.
  slots.format_alloc = alm;
  slots.format_free = dem;
  // Reading and writing belong to the driver because they deal with one file layout, while the
  // store functions work on a structure that several layouts can share.
  slots.read_ping = rt;
  slots.write_ping = wt;
  // With only plain assignments and a copy, the whole call can run in a constant expression. The
  // merged tables are therefore complete before any dynamic initialisation starts, and no start-up
  // order has to be kept between them and the code that uses them.
  return slots;
}

// Twelve slots shared by both OIC formats; with_driver brings each to sixteen. Designated
// initialisers must follow the order in which DriverSlots declares its members, so a new entry has
// to go in at the matching place or the file won't compile. Slots not named here, such as
// pingnumber, sonartype and gains, keep the default that DriverSlots gives them. This is the one
// store table in the file that sets insert_altitude.
constexpr qz::DriverSlots kOicStoreSlots{
    .store_alloc = qzsys_oic_alloc, .store_free = qzsys_oic_deall,
    .dimensions = qzsys_oic_dimensions,
    .extract = qzsys_oic_extract, .insert = qzsys_oic_insert,
    .extract_nav = qzsys_oic_extract_nav, .insert_nav = qzsys_oic_insert_nav,
    .extract_altitude = qzsys_oic_extract_altitude, .insert_altitude = qzsys_oic_insert_altitude,
    .ttimes = qzsys_oic_ttimes, .detects = qzsys_oic_detects,
    .copyrecord = qzsys_oic_copy,
};
// The four functions go in the order alloc, free, read, write, and all must carry the suffix of
// the same format. The two OIC drivers have functions of the same kinds, so one taken from the
// other format would still compile and pair, say, this format's reader with the other one's
// allocator.
constexpr qz::DriverSlots kOicgeodaSlots =
    with_driver(kOicStoreSlots, qzr_alm_oicgeoda, qzr_dem_oicgeoda, qzr_rt_oicgeoda, qzr_wt_oicgeoda);
// Differs from kOicgeodaSlots in the four driver slots alone. A change to kOicStoreSlots reaches
// both formats, so it has to suit both.
constexpr qz::DriverSlots kOictovexSlots =
    with_driver(kOicStoreSlots, qzr_alm_oictovex, qzr_dem_oictovex, qzr_rt_oictovex, qzr_wt_oictovex);

// Fifteen slots: compared with the OIC table this one adds pingnumber, sonartype, sidescantype and
// gains, and has no insert_altitude. It is also the only table here that sets sidescantype. An
// altitude can thus be extracted through these slots, but the slot for inserting one stays at its
// default.
constexpr qz::DriverSlots kSwathplusStoreSlots{
    .store_alloc = qzsys_swathplus_alloc, .store_free = qzsys_swathplus_deall,
    .dimensions = qzsys_swathplus_dimensions, .pingnumber = qzsys_swathplus_pingnumber,
    .sonartype = qzsys_swathplus_sonartype, .sidescantype = qzsys_swathplus_sidescantype,
    .extract = qzsys_swathplus_extract, .insert = qzsys_swathplus_insert,
    .extract_nav = qzsys_swathplus_extract_nav, .insert_nav = qzsys_swathplus_insert_nav,
    .extract_altitude = qzsys_swathplus_extract_altitude,
    .ttimes = qzsys_swathplus_ttimes, .detects = qzsys_swathplus_detects, .gains = qzsys_swathplus_gains,
    .copyrecord = qzsys_swathplus_copy,
};
// Both SWATHplus formats use the same store functions although their data sources differ: the
// kFormats row for this one names QZ_DATA_NAV for navigation and QZ_DATA_ATTITUDE for heading and
// attitude. That difference lives in the attribute row and not in the slots.
constexpr qz::DriverSlots kSwplssxiSlots =
    with_driver(kSwathplusStoreSlots, qzr_alm_swplssxi, qzr_dem_swplssxi, qzr_rt_swplssxi, qzr_wt_swplssxi);
// Here the kFormats row gives QZ_DATA_DATA for navigation, heading and attitude, so the two
// SWATHplus rows can't be swapped even though their store slots are equal.
constexpr qz::DriverSlots kSwplssxpSlots =
    with_driver(kSwathplusStoreSlots, qzr_alm_swplssxp, qzr_dem_swplssxp, qzr_rt_swplssxp, qzr_wt_swplssxp);

// Only one format uses this store, so its slots are written in place as the first argument; the
// braces initialise the DriverSlots parameter directly. Eleven store slots and four driver slots
// make fifteen. The kFormats row files this format under QZ_SYS_SINGLEBEAM, so the tie to the
// qzsys_hs10 functions is made here and can't be read from the system id.
constexpr qz::DriverSlots kHs10jamsSlots = with_driver(
    {
        .store_alloc = qzsys_hs10_alloc, .store_free = qzsys_hs10_deall,
        .dimensions = qzsys_hs10_dimensions,
        .extract = qzsys_hs10_extract, .insert = qzsys_hs10_insert,
        .extract_nav = qzsys_hs10_extract_nav, .insert_nav = qzsys_hs10_insert_nav,
        .extract_altitude = qzsys_hs10_extract_altitude,
        .ttimes = qzsys_hs10_ttimes, .detects = qzsys_hs10_detects,
        .copyrecord = qzsys_hs10_copy,
    },
    qzr_alm_hs10jams, qzr_dem_hs10jams, qzr_rt_hs10jams, qzr_wt_hs10jams);

// Fills the same eleven slots as the HS-10 table, with this store's functions. No gains,
// pingnumber or sonartype function is named, so those slots keep their defaults for both formats
// built from it.
constexpr qz::DriverSlots kImage83pStoreSlots{
    .store_alloc = qzsys_image83p_alloc, .store_free = qzsys_image83p_deall,
    .dimensions = qzsys_image83p_dimensions,
    .extract = qzsys_image83p_extract, .insert = qzsys_image83p_insert,
    .extract_nav = qzsys_image83p_extract_nav, .insert_nav = qzsys_image83p_insert_nav,
    .extract_altitude = qzsys_image83p_extract_altitude,
    .ttimes = qzsys_image83p_ttimes, .detects = qzsys_image83p_detects,
    .copyrecord = qzsys_image83p_copy,
};
// Shares its store with kImagetvxSlots, and both kFormats rows carry QZ_SYS_IMAGE83P to match.
constexpr qz::DriverSlots kImage83pSlots =
    with_driver(kImage83pStoreSlots, qzr_alm_image83p, qzr_dem_image83p, qzr_rt_image83p, qzr_wt_image83p);
// The row's system_name is IMAGETVX, yet the store functions are the qzsys_image83p ones; only the
// four driver functions are its own.
constexpr qz::DriverSlots kImagetvxSlots =
    with_driver(kImage83pStoreSlots, qzr_alm_imagetvx, qzr_dem_imagetvx, qzr_rt_imagetvx, qzr_wt_imagetvx);

// Fourteen store slots, the SWATHplus set without sidescantype; the kFormats row likewise allows
// no sidescan pixels. With the driver's four the table has eighteen.
constexpr qz::DriverSlots kWasspenlSlots = with_driver(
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

// Each line ties a format name to the attribute table and to its slots. All slot constants have
// one type, so naming the wrong one still compiles; check that the name and the constant agree.
// The lines don't follow the row order of kFormats: swplssxi is third here but sixth there, so
// position can't be used to pair them. A new format needs a row, a slots constant and a line here.
// The constants stay visible although their unnamed namespace is closed, since they are in the
// same translation unit.
QZR_FORMAT_WITH_DRIVER(oicgeoda, kFormats, kOicgeodaSlots)
QZR_FORMAT_WITH_DRIVER(oictovex, kFormats, kOictovexSlots)
QZR_FORMAT_WITH_DRIVER(swplssxi, kFormats, kSwplssxiSlots)
QZR_FORMAT_WITH_DRIVER(swplssxp, kFormats, kSwplssxpSlots)
QZR_FORMAT_WITH_DRIVER(hs10jams, kFormats, kHs10jamsSlots)
QZR_FORMAT_WITH_DRIVER(image83p, kFormats, kImage83pSlots)
QZR_FORMAT_WITH_DRIVER(imagetvx, kFormats, kImagetvxSlots)
QZR_FORMAT_WITH_DRIVER(wasspenl, kFormats, kWasspenlSlots)
