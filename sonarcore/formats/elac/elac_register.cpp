// Attribute table, info and register functions of the ELAC and XSE formats.
#include "sonarcore/formats/elac/qzr_l3xseraw.h"
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/formats/elac/qzsys_elac.h"
#include "sonarcore/formats/elac/qzsys_elacmk2.h"
#include "sonarcore/qzsys_xse.h"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_BCHRTUNB, .system = QZ_SYS_ELAC, .format_name = "BCHRTUNB", .system_name = "ELAC",
     .beams_bath_max = 56, .beams_amp_max = 56, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 3.0, .beamwidth_ltrack = 6.0,
     .format_description = "Format name:          QZF_BCHRTUNB\nInformal Description: Elac BottomChart shallow water multibeam\nAttributes:           56 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n"},
    {.format = QZF_ELMK2UNB, .system = QZ_SYS_ELACMK2, .format_name = "ELMK2UNB", .system_name = "ELACMK2",
     .beams_bath_max = 126, .beams_amp_max = 126, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 3.0, .beamwidth_ltrack = 3.0,
     .format_description = "Format name:          QZF_ELMK2UNB\nInformal Description: Elac BottomChart MkII shallow water multibeam\nAttributes:           126 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n"},
    {.format = QZF_BCHRXUNB, .system = QZ_SYS_ELAC, .format_name = "BCHRXUNB", .system_name = "ELAC",
     .beams_bath_max = 56, .beams_amp_max = 56, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 3.0, .beamwidth_ltrack = 6.0,
     .format_description = "Format name:          QZF_BCHRXUNB\nInformal Description: Elac BottomChart shallow water multibeam\nAttributes:           56 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n"},
    {.format = QZF_L3XSERAW, .system = QZ_SYS_XSE, .format_name = "L3XSERAW", .system_name = "XSE",
     .beams_bath_max = QZSYS_XSE_MAXBEAMS, .beams_amp_max = QZSYS_XSE_MAXBEAMS, .pixels_ss_max = QZSYS_XSE_MAXSAMPLES,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_L3XSERAW\nInformal Description: ELAC/SeaBeam XSE vendor format\nAttributes:           Bottomchart MkII 50 kHz and 180 kHz multibeam, \n                      SeaBeam 2120 20 KHz multibeam,\n                      bathymetry, amplitude and sidescan,\n                      variable beams and pixels, binary, \n                      L3 Communications (Elac Nautik \n                      and SeaBeam Instruments).\n"},
};

// Formats 91 and 93 share the store and its module; only the driver differs.
constexpr qz::DriverSlots elac_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem,
                                     qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
  // The four parameters come from the format driver and everything else from the qzsys_elac store
  // module, so both formats hand callers the same kind of store. The parameters have to come from
  // one driver, because its alloc function prepares the descriptor that its read, write and free
  // functions then work on. Designated initializers must stay in the declaration order of
  // DriverSlots, so a new slot goes in at its declared place. A member left out takes its default
  // initializer or is value-initialized, with no error to show that it was forgotten.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_elac_alloc, .store_free = qzsys_elac_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_elac_dimensions,
      .extract = qzsys_elac_extract, .insert = qzsys_elac_insert,
      .extract_nav = qzsys_elac_extract_nav, .insert_nav = qzsys_elac_insert_nav,
      .extract_altitude = qzsys_elac_extract_altitude,
      .extract_svp = qzsys_elac_extract_svp, .insert_svp = qzsys_elac_insert_svp,
      .ttimes = qzsys_elac_ttimes, .detects = qzsys_elac_detects,
      .copyrecord = qzsys_elac_copy,
  };
}
// Arguments go in the order alloc, free, read, write. The alloc and free functions have identical
// signatures, and so do the read and write functions, so swapping two within a pair would still
// compile and show up as a fault at run time. A swapped read and write, for example, would make a
// ping read call the writer.
constexpr qz::DriverSlots kBchrtunbSlots =
    elac_slots(qzr_alm_bchrtunb, qzr_dem_bchrtunb, qzr_rt_bchrtunb, qzr_wt_bchrtunb);
// These four functions are what sets format 93 apart from format 91 here. A change to a qzsys_elac
// function reaches both formats, while a change to one of these drivers' entry functions stays
// with its own format. Both table rows accordingly name QZ_SYS_ELAC and the same limit of 56
// beams.
constexpr qz::DriverSlots kBchrxunbSlots =
    elac_slots(qzr_alm_bchrxunb, qzr_dem_bchrxunb, qzr_rt_bchrxunb, qzr_wt_bchrxunb);
// Written out instead of built by elac_slots because MkII has its own store type. The driver casts
// the store pointer to qzsys_elacmk2 unchecked, and its writer copies sizeof(qzsys_elacmk2) bytes
// from it, so store_alloc and the functions that work on the store must be the elacmk2 ones. The
// driver's alloc function also calls qzsys_elacmk2_alloc directly for the descriptor's own store.
// A change of store type therefore has to be made both here and in the driver.
constexpr qz::DriverSlots kElmk2unbSlots{
    .format_alloc = qzr_alm_elmk2unb, .format_free = qzr_dem_elmk2unb,
    .store_alloc = qzsys_elacmk2_alloc, .store_free = qzsys_elacmk2_deall,
    .read_ping = qzr_rt_elmk2unb, .write_ping = qzr_wt_elmk2unb,
    .dimensions = qzsys_elacmk2_dimensions,
    .extract = qzsys_elacmk2_extract, .insert = qzsys_elacmk2_insert,
    .extract_nav = qzsys_elacmk2_extract_nav, .insert_nav = qzsys_elacmk2_insert_nav,
    .extract_altitude = qzsys_elacmk2_extract_altitude,
    .extract_svp = qzsys_elacmk2_extract_svp, .insert_svp = qzsys_elacmk2_insert_svp,
    .ttimes = qzsys_elacmk2_ttimes, .detects = qzsys_elacmk2_detects,
    .copyrecord = qzsys_elacmk2_copy,
};
// clang-format on

constexpr qz::DriverSlots kL3xserawSlots{
    .format_alloc = qzr_alm_l3xseraw, .format_free = qzr_dem_l3xseraw,
    .store_alloc = qzsys_xse_alloc, .store_free = qzsys_xse_deall,
    .read_ping = qzr_rt_l3xseraw, .write_ping = qzr_wt_l3xseraw,
    .dimensions = qzsys_xse_dimensions,
    .extract = qzsys_xse_extract, .insert = qzsys_xse_insert,
    .extract_nav = qzsys_xse_extract_nav, .insert_nav = qzsys_xse_insert_nav,
    .extract_altitude = qzsys_xse_extract_altitude,
    .extract_svp = qzsys_xse_extract_svp, .insert_svp = qzsys_xse_insert_svp,
    .ttimes = qzsys_xse_ttimes, .detects = qzsys_xse_detects,
    .copyrecord = qzsys_xse_copy,
};

}  // namespace

// The name and the slot table on a line must belong to the same format. The slot tables share one
// type, so the type system does not tell them apart. With kElmk2unbSlots on the bchrtunb line, a
// format whose attributes promise at most 56 beams would be served by a reader that accepts up to
// 126. Adding a format takes a row in kFormats, a slot table and a line here; the lines now follow
// the order of the rows.
QZR_FORMAT_WITH_DRIVER(bchrtunb, kFormats, kBchrtunbSlots)
QZR_FORMAT_WITH_DRIVER(elmk2unb, kFormats, kElmk2unbSlots)
QZR_FORMAT_WITH_DRIVER(bchrxunb, kFormats, kBchrxunbSlots)
QZR_FORMAT_WITH_DRIVER(l3xseraw, kFormats, kL3xserawSlots)
