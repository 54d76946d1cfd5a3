// Attribute table, info and register functions of the Hydrosweep DS and MD formats.
#include "sonarcore/formats/hydrosweep/qzr_hydrosweep.h"
#include "sonarcore/formats/hydrosweep/qzsys_hsmd.h"
#include "sonarcore/qzsys_hsds.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_HSATLRAW, .system = QZ_SYS_HSDS, .format_name = "HSATLRAW", .system_name = "HSDS",
     .beams_bath_max = 59, .beams_amp_max = 59, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_HSATLRAW\nInformal Description: Raw Hydrosweep\nAttributes:           Hydrosweep DS, bathymetry and amplitude, 59 beams,\n                      ascii, Atlas Electronik.\n"},
    {.format = QZF_HSVREDMB, .system = QZ_SYS_HSDS, .format_name = "HSVREDMB", .system_name = "HSDS",
     .beams_bath_max = 59, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_HSVREDMB\nInformal Description: EDMB Hydrosweep\nAttributes:           Hydrosweep DS, bathymetry, 59 beams, binary, NRL.\n"},
    {.format = QZF_HSURICEN, .system = QZ_SYS_HSDS, .format_name = "HSURICEN", .system_name = "HSDS",
     .beams_bath_max = 59, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_HSURICEN\nInformal Description: URI Hydrosweep\nAttributes:           Hydrosweep DS, 59 beams, bathymetry, binary, URI.\n"},
    {.format = QZF_HSVRTAIH, .system = QZ_SYS_HSDS, .format_name = "HSVRTAIH", .system_name = "HSDS",
     .beams_bath_max = 59, .beams_amp_max = 59, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_HSVRTAIH\nInformal Description: V-RTA in-house binary Hydrosweep\nAttributes:           Hydrosweep DS, 59 beams, bathymetry and amplitude, \n                      binary, centered, V-RTA.\n"},
    {.format = QZF_HSURIVAX, .system = QZ_SYS_HSDS, .format_name = "HSURIVAX", .system_name = "HSDS",
     .beams_bath_max = 59, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_HSURIVAX\nInformal Description: URI Hydrosweep from VAX\nAttributes:           Hydrosweep DS, 59 beams, bathymetry, binary,\n                      VAX byte order, URI.\n"},
    {.format = QZF_HSUNKNWN, .system = QZ_SYS_HSDS, .format_name = "HSUNKNWN", .system_name = "HSDS",
     .beams_bath_max = 59, .beams_amp_max = 59, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_HSUNKNWN\nInformal Description: Unknown Hydrosweep\nAttributes:           Hydrosweep DS, bathymetry, 59 beams, ascii, unknown origin, SOPAC.\n"},
    {.format = QZF_HSMDARAW, .system = QZ_SYS_HSMD, .format_name = "HSMDARAW", .system_name = "HSMD",
     .beams_bath_max = 79, .beams_amp_max = 0, .pixels_ss_max = 319,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_XDR, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 1.7, .beamwidth_ltrack = 1.7,
     .format_description = "Format name:          QZF_HSMDARAW\nInformal Description: Atlas HSMD medium depth multibeam raw format\nAttributes:           40 beam bathymetry, 160 pixel sidescan,\n                      XDR (binary), STN Atlas Elektronik.\n"},
    {.format = QZF_HSMDVRIH, .system = QZ_SYS_HSMD, .format_name = "HSMDVRIH", .system_name = "HSMD",
     .beams_bath_max = 79, .beams_amp_max = 0, .pixels_ss_max = 319,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_XDR, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 1.7, .beamwidth_ltrack = 1.7,
     .format_description = "Format name:          QZF_HSMDVRIH\nInformal Description: Atlas HSMD medium depth multibeam processed format\nAttributes:           40 beam bathymetry, 160 pixel sidescan,\n                      XDR (binary), V-RTA.\n"},
};

// Slots of formats 22, 23, 25 and 26: their own driver functions, the store's
// slots without the profile pair.
constexpr qz::DriverSlots hsfixed_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem,
                                        qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
  // The four arguments are what tells one format from another here; the remaining slots are bound
  // to the one HSDS store, so a change to a qzsys_hsds function reaches every format built from
  // this set. Allocation, reading and extraction must stay with the same store: the HSMD functions
  // fit the same slot types, so a mixed set would compile and then treat one store's memory as the
  // other's. The profile slots are not named, which leaves them at their defaults. C++ also
  // requires the designated members to follow their order of declaration in qz::DriverSlots.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_hsds_alloc, .store_free = qzsys_hsds_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_hsds_dimensions,
      .extract = qzsys_hsds_extract, .insert = qzsys_hsds_insert,
      .extract_nav = qzsys_hsds_extract_nav, .insert_nav = qzsys_hsds_insert_nav,
      .extract_altitude = qzsys_hsds_extract_altitude,
      .ttimes = qzsys_hsds_ttimes, .detects = qzsys_hsds_detects,
      .copyrecord = qzsys_hsds_copy,
  };
}

// Slots of formats 21 and 24: as the fixed formats, with the profile pair.
constexpr qz::DriverSlots hsprofile_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem,
                                          qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
  // Starting from the fixed set means that a slot added or changed there also reaches the two
  // profile formats, and no second list has to be kept in step.
  qz::DriverSlots slots = hsfixed_slots(alm, dem, rt, wt);
  // The formats that get this pair are those whose table row has svp_source
  // QZ_DATA_VELOCITY_PROFILE, namely HSATLRAW and HSVRTAIH. Keep the two in agreement: a row that
  // announces profiles needs these slots, and a format without them should say QZ_DATA_NONE.
  slots.extract_svp = qzsys_hsds_extract_svp;
  // Set together with the extract slot, so that a profile can be put into the store as well as
  // taken out of it.
  slots.insert_svp = qzsys_hsds_insert_svp;
  return slots;
}

// The slot sets are constexpr and so are complete before any code runs, whatever the order in
// which source files are initialized. This format has a ttimes slot through the shared set
// although its row says traveltime = 0, so a filled slot does not show that the format holds
// travel times; the row does.
constexpr qz::DriverSlots kHsvredmbSlots =
    hsfixed_slots(qzr_alm_hsvredmb, qzr_dem_hsvredmb, qzr_rt_hsvredmb, qzr_wt_hsvredmb);
// The rows of HSURICEN and HSURIVAX agree in everything but format id, name and description. What
// separates the two in use is therefore the four driver functions given here and in the next set,
// and exchanging them would go unnoticed by the compiler.
constexpr qz::DriverSlots kHsuricenSlots =
    hsfixed_slots(qzr_alm_hsuricen, qzr_dem_hsuricen, qzr_rt_hsuricen, qzr_wt_hsuricen);
constexpr qz::DriverSlots kHsurivaxSlots =
    hsfixed_slots(qzr_alm_hsurivax, qzr_dem_hsurivax, qzr_rt_hsurivax, qzr_wt_hsurivax);
// Takes the profile set although it is a binary format like its neighbours above: the choice
// follows the velocity profile source in the row, not the file encoding.
constexpr qz::DriverSlots kHsvrtaihSlots =
    hsprofile_slots(qzr_alm_hsvrtaih, qzr_dem_hsvrtaih, qzr_rt_hsvrtaih, qzr_wt_hsvrtaih);
// The one format of the table with beam_flagging = 0. Its insert slot is still the shared one, so
// the row is what tells a caller that beam flags are not supported in the file.
constexpr qz::DriverSlots kHsatlrawSlots =
    hsprofile_slots(qzr_alm_hsatlraw, qzr_dem_hsatlraw, qzr_rt_hsatlraw, qzr_wt_hsatlraw);
// Amplitudes do not decide which set a format gets. This row allows 59 of them, as HSATLRAW does,
// but has svp_source QZ_DATA_NONE, so the fixed set applies.
constexpr qz::DriverSlots kHsunknwnSlots =
    hsfixed_slots(qzr_alm_hsunknwn, qzr_dem_hsunknwn, qzr_rt_hsunknwn, qzr_wt_hsunknwn);

// Slots of formats 101 and 102: their own driver functions, the MD store's slots.
constexpr qz::DriverSlots hsmd_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem, qz_slot_read_ping_t rt,
                                     qz_slot_write_ping_t wt) {
  // Same layout as the HSDS set, but bound throughout to the HSMD store. No profile slots are
  // named, in line with svp_source QZ_DATA_NONE in both rows. Arrays for these formats go by the
  // row's maxima of 79 beams and 319 pixels, not by the 40 and 160 of the description text.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_hsmd_alloc, .store_free = qzsys_hsmd_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_hsmd_dimensions,
      .extract = qzsys_hsmd_extract, .insert = qzsys_hsmd_insert,
      .extract_nav = qzsys_hsmd_extract_nav, .insert_nav = qzsys_hsmd_insert_nav,
      .extract_altitude = qzsys_hsmd_extract_altitude,
      .ttimes = qzsys_hsmd_ttimes, .detects = qzsys_hsmd_detects,
      .copyrecord = qzsys_hsmd_copy,
  };
}

// The raw and the processed format share store, limits and sources, and differ in their driver
// functions. Both rows name QZ_DATA_NAV as the navigation source, unlike the HSDS rows, where
// position comes with the ping data.
constexpr qz::DriverSlots kHsmdarawSlots = hsmd_slots(qzr_alm_hsmdaraw, qzr_dem_hsmdaraw, qzr_rt_hsmdaraw, qzr_wt_hsmdaraw);
constexpr qz::DriverSlots kHsmdvrihSlots = hsmd_slots(qzr_alm_hsmdvrih, qzr_dem_hsmdvrih, qzr_rt_hsmdvrih, qzr_wt_hsmdvrih);
// clang-format on

}  // namespace

// These lines stand outside the unnamed namespace because functions defined inside it would have
// internal linkage and could not be called from other source files. A further format needs a row
// in kFormats, a slot set and a line here. The name and the slot set must belong together: all the
// sets have the same type, so a wrong pairing compiles and would run one format's files through
// another's driver.
QZR_FORMAT_WITH_DRIVER(hsatlraw, kFormats, kHsatlrawSlots)
QZR_FORMAT_WITH_DRIVER(hsvredmb, kFormats, kHsvredmbSlots)
QZR_FORMAT_WITH_DRIVER(hsuricen, kFormats, kHsuricenSlots)
QZR_FORMAT_WITH_DRIVER(hsvrtaih, kFormats, kHsvrtaihSlots)
QZR_FORMAT_WITH_DRIVER(hsurivax, kFormats, kHsurivaxSlots)
QZR_FORMAT_WITH_DRIVER(hsunknwn, kFormats, kHsunknwnSlots)
QZR_FORMAT_WITH_DRIVER(hsmdaraw, kFormats, kHsmdarawSlots)
QZR_FORMAT_WITH_DRIVER(hsmdvrih, kFormats, kHsmdvrihSlots)
