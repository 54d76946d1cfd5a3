// Attribute table, info and register functions of the Kongsberg
// third-generation formats.
//
// Formats 58 and 59 each have a driver over the one store.
#include "sonarcore/formats/simrad3/qzr_em710raw.hpp"
#include "sonarcore/formats/simrad3/qzr_em710tvx.hpp"
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/qzsys_simrad3.h"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_EM710RAW, .system = QZ_SYS_SIMRAD3, .format_name = "EM710RAW", .system_name = "SIMRAD3",
     .beams_bath_max = QZSYS_SIMRAD3_MAXBEAMS, .beams_amp_max = QZSYS_SIMRAD3_MAXBEAMS,
     .pixels_ss_max = QZSYS_SIMRAD3_MAXPIXELS,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_START, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_HEIGHT, .heading_source = QZ_DATA_NAV, .attitude_source = QZ_DATA_ATTITUDE,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_EM710RAW\nInformal Description: Kongsberg current multibeam vendor format\nAttributes:           Kongsberg EM122, EM302, EM710,\n                      bathymetry, amplitude, and sidescan,\n                      up to 400 beams, variable pixels, binary, Kongsberg.\n"},
    {.format = QZF_EM710TVX, .system = QZ_SYS_SIMRAD3, .format_name = "EM710TVX", .system_name = "SIMRAD3",
     .beams_bath_max = QZSYS_SIMRAD3_MAXBEAMS, .beams_amp_max = QZSYS_SIMRAD3_MAXBEAMS,
     .pixels_ss_max = QZSYS_SIMRAD3_MAXPIXELS,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_START, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_EM710TVX\nInformal Description: Kongsberg current multibeam processing format\nAttributes:           Kongsberg EM122, EM302, EM710,\n                      bathymetry, amplitude, and sidescan,\n                      up to 400 beams, variable pixels, binary, TOVEX.\n"},
};

// Formats 58 and 59 share the store and its system module; each has its own
// driver frame, reading loop and writing dispatch.
constexpr qz::DriverSlots simrad3_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem,
                                        qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
  // Only the four driver entries arrive as parameters. The other slots name the qzsys_simrad3
  // functions directly, so a change to one of them reaches both formats at once. The store made by
  // store_alloc must be the layout that read_ping fills, write_ping reads and store_free releases,
  // which is why these are set together here. Designated initializers must keep the order in which
  // DriverSlots declares its members, and a slot not named here takes its default, so a new store
  // function does nothing until it is listed.
  return {
    .format_alloc = alm, .format_free = dem,
    .store_alloc = qzsys_simrad3_alloc, .store_free = qzsys_simrad3_deall,
    .read_ping = rt, .write_ping = wt,
    .dimensions = qzsys_simrad3_dimensions, .pingnumber = qzsys_simrad3_pingnumber,
    .sonartype = qzsys_simrad3_sonartype, .sidescantype = qzsys_simrad3_sidescantype,
    .preprocess = qzsys_simrad3_preprocess, .extract_platform = qzsys_simrad3_extract_platform,
    .extract = qzsys_simrad3_extract, .insert = qzsys_simrad3_insert,
    .extract_nav = qzsys_simrad3_extract_nav, .extract_nnav = qzsys_simrad3_extract_nnav,
    .insert_nav = qzsys_simrad3_insert_nav,
    .extract_altitude = qzsys_simrad3_extract_altitude,
    .extract_svp = qzsys_simrad3_extract_svp, .insert_svp = qzsys_simrad3_insert_svp,
    .ttimes = qzsys_simrad3_ttimes, .detects = qzsys_simrad3_detects, .pulses = qzsys_simrad3_pulses,
    .gains = qzsys_simrad3_gains,
    .makess = qzsys_simrad3_makess,
    .copyrecord = qzsys_simrad3_copy,
  };
}
// Arguments go in the order allocate, free, read, write, and the first two must stay a pair from
// the same driver, since one releases what the other set up. As constexpr data the table is
// complete before any code runs, so it does not depend on the order of static initialization.
constexpr qz::DriverSlots kEm710rawSlots =
    simrad3_slots(qzr_alm_em710raw, qzr_dem_em710raw, qzr_rt_em710raw, qzr_wt_em710raw);
// Format 59 differs from format 58 only in these four functions. A record read by either driver
// lies in the same store structure, which the other driver's write_ping also takes.
constexpr qz::DriverSlots kEm710tvxSlots =
    simrad3_slots(qzr_alm_em710tvx, qzr_dem_em710tvx, qzr_rt_em710tvx, qzr_wt_em710tvx);

// clang-format on

}  // namespace

// Both lines pass the whole two-row table, so each name must go with its own slots. The rows are
// not interchangeable: format 58 takes navigation and heading from navigation records, sensor
// depth from height records and attitude from attitude records, with beam_flagging 0, while format
// 59 takes all four from the survey record, with beam_flagging 1.
QZR_FORMAT_WITH_DRIVER(em710raw, kFormats, kEm710rawSlots)
QZR_FORMAT_WITH_DRIVER(em710tvx, kFormats, kEm710tvxSlots)
