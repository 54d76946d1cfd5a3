// Attribute table, info and register functions of the Simrad second-generation formats.
#include "sonarcore/formats/simrad2/qzr_em300raw.hpp"
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/qzsys_simrad2.h"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_EM300RAW, .system = QZ_SYS_SIMRAD2, .format_name = "EM300RAW", .system_name = "SIMRAD2",
     .beams_bath_max = 2 * QZSYS_SIMRAD2_MAXBEAMS, .beams_amp_max = 2 * QZSYS_SIMRAD2_MAXBEAMS,
     .pixels_ss_max = 2 * QZSYS_SIMRAD2_MAXPIXELS,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_START, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_ATTITUDE,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_EM300RAW\nInformal Description: Simrad current multibeam vendor format\nAttributes:           Simrad EM120, EM300, EM1002, EM3000, \n                      bathymetry, amplitude, and sidescan,\n                      up to 254 beams, variable pixels, ascii + binary, Simrad.\n"},
    {.format = QZF_EM300TVX, .system = QZ_SYS_SIMRAD2, .format_name = "EM300TVX", .system_name = "SIMRAD2",
     .beams_bath_max = 2 * QZSYS_SIMRAD2_MAXBEAMS, .beams_amp_max = 2 * QZSYS_SIMRAD2_MAXBEAMS,
     .pixels_ss_max = 2 * QZSYS_SIMRAD2_MAXPIXELS,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_START, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_ATTITUDE,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_EM300TVX\nInformal Description: Simrad multibeam processing format\nAttributes:           Old and new Simrad multibeams, \n                      EM12S, EM12D, EM121, EM120, EM300, \n                      EM100, EM1000, EM950, EM1002, EM3000, \n                      bathymetry, amplitude, and sidescan,\n                      up to 254 beams, variable pixels, ascii + binary, TOVEX.\n"},
};

// Formats 56 and 57 share their store's slots.
constexpr qz::DriverSlots simrad2_slots(qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
  // The two formats differ in nothing but the ping reader and writer passed in; the format storage
  // and the other slots are the same functions for both. A change to qzr_alm_em300raw,
  // qzr_dem_em300raw or a qzsys_simrad2 function therefore reaches format 57 as well as 56. C++
  // requires designated initializers to follow the declaration order of the struct's members, so a
  // new slot has to go in at its declared place. A slot not named here gets its default member
  // initializer, or is value-initialized if it has none.
  return {
      .format_alloc = qzr_alm_em300raw, .format_free = qzr_dem_em300raw,
      .store_alloc = qzsys_simrad2_alloc, .store_free = qzsys_simrad2_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_simrad2_dimensions, .pingnumber = qzsys_simrad2_pingnumber,
      .sonartype = qzsys_simrad2_sonartype, .sidescantype = qzsys_simrad2_sidescantype,
      .preprocess = qzsys_simrad2_preprocess, .extract_platform = qzsys_simrad2_extract_platform,
      .extract = qzsys_simrad2_extract, .insert = qzsys_simrad2_insert,
      .extract_nav = qzsys_simrad2_extract_nav, .extract_nnav = qzsys_simrad2_extract_nnav,
      .insert_nav = qzsys_simrad2_insert_nav,
      .extract_altitude = qzsys_simrad2_extract_altitude,
      .extract_svp = qzsys_simrad2_extract_svp, .insert_svp = qzsys_simrad2_insert_svp,
      .ttimes = qzsys_simrad2_ttimes, .detects = qzsys_simrad2_detects, .pulses = qzsys_simrad2_pulses,
      .gains = qzsys_simrad2_gains,
      .makess = qzsys_simrad2_makess,
      .copyrecord = qzsys_simrad2_copy,
  };
}
// The table is built at compile time, so the reader and writer given here are fixed for the whole
// run.
constexpr qz::DriverSlots kEm300rawSlots = simrad2_slots(qzr_rt_em300raw, qzr_wt_em300raw);
// The storage slots are those of em300raw, so qzr_rt_em300tvx and qzr_wt_em300tvx must work on
// exactly what qzr_alm_em300raw sets up.
constexpr qz::DriverSlots kEm300tvxSlots = simrad2_slots(qzr_rt_em300tvx, qzr_wt_em300tvx);
// clang-format on

}  // namespace

// Both registrations receive the same two-row attribute table and differ in the slots. The rows
// have to stay in step with the readers: em300tvx claims beam flagging and takes navigation from
// the survey data, whereas em300raw has no flagging and takes navigation from separate records.
QZR_FORMAT_WITH_DRIVER(em300raw, kFormats, kEm300rawSlots)
QZR_FORMAT_WITH_DRIVER(em300tvx, kFormats, kEm300tvxSlots)
