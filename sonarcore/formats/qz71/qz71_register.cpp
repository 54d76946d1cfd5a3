// Attribute table, info and register functions of format 71, our own swath format, and format 72, its soundings records.
#include "sonarcore/formats/qz71/qzr_generic.h"
#include "sonarcore/qzsys_vrtaih.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_QZVRTAIH, .system = QZ_SYS_VRTAIH, .format_name = "QZVRTAIH", .system_name = "VRTAIH",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_QZVRTAIH\nInformal Description: V-RTA in-house generic multibeam\nAttributes:           Data from all sonar systems, bathymetry, \n                      amplitude and sidescan, variable beams and pixels, \n                      binary, centered, V-RTA.\n"},
    {.format = QZF_TOVEXQZ1, .system = QZ_SYS_VRTAIH, .format_name = "TOVEXQZ1", .system_name = "VRTAIH",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 0,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_TOVEXQZ1\nInformal Description: TOVEX TRN swath bathymetry\nAttributes:           Downsampled bathymetry from multibeam sonars, \n                      bathymetry only, variable beams, binary, TOVEX\n"},
};

// Slots of formats 71 and 72: their own driver functions, the store's
// slots from the shared system module.
constexpr qz::DriverSlots vrtaih_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem,
                                       qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
  // Designated initialisers must keep the order in which DriverSlots declares its members, so a
  // new slot goes in at its declared place. Only the four parameters differ between the two
  // formats; a change to a qzsys_vrtaih function named here therefore reaches both.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_vrtaih_alloc, .store_free = qzsys_vrtaih_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_vrtaih_dimensions,
      .sonartype = qzsys_vrtaih_sonartype, .sidescantype = qzsys_vrtaih_sidescantype,
      .sensorhead = qzsys_vrtaih_sensorhead,
      .extract = qzsys_vrtaih_extract, .insert = qzsys_vrtaih_insert,
      .extract_nav = qzsys_vrtaih_extract_nav, .insert_nav = qzsys_vrtaih_insert_nav,
      .extract_altitude = qzsys_vrtaih_extract_altitude, .insert_altitude = qzsys_vrtaih_insert_altitude,
      .ttimes = qzsys_vrtaih_ttimes, .detects = qzsys_vrtaih_detects,
      .copyrecord = qzsys_vrtaih_copy,
  };
}

// The alloc and free functions have the same signature, and so have the read and write functions.
// The compiler cannot notice two of them swapped here, so the argument order alm, dem, rt, wt has
// to be checked by eye.
constexpr qz::DriverSlots kQzvrtaihSlots =
    vrtaih_slots(qzr_alm_qzvrtaih, qzr_dem_qzvrtaih, qzr_rt_qzvrtaih, qzr_wt_qzvrtaih);
// The store is the one format 71 uses, but the drivers treat it differently. The format 72 writer
// skips a store that is not a survey and returns success, while the format 71 writer also writes
// comments and refuses other kinds with an error.
constexpr qz::DriverSlots kTovexqz1Slots =
    vrtaih_slots(qzr_alm_tovexqz1, qzr_dem_tovexqz1, qzr_rt_tovexqz1, qzr_wt_tovexqz1);
// clang-format on

}  // namespace

// Both uses pass the same two-row table and differ in the name and the slots. Another format on
// this store would need its row in kFormats, its own slots constant and a line here.
QZR_FORMAT_WITH_DRIVER(qzvrtaih, kFormats, kQzvrtaihSlots)
QZR_FORMAT_WITH_DRIVER(tovexqz1, kFormats, kTovexqz1Slots)
