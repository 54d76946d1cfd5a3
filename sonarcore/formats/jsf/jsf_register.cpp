// Attribute table, info and register functions of the Jstar formats.
#include "sonarcore/formats/jsf/qzsys_jstar.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_EDGJSTAR, .system = QZ_SYS_JSTAR, .format_name = "EDGJSTAR", .system_name = "JSTAR",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 2000,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_EDGJSTAR\nInformal Description: Edgetech Jstar format\nAttributes:           variable pixels, dual frequency sidescan and subbottom,\n                      binary SEGY variant, single files,\n                      low frequency sidescan returned as\n                      survey data, Edgetech. \n"},
    {.format = QZF_EDGJSTR2, .system = QZ_SYS_JSTAR, .format_name = "EDGJSTR2", .system_name = "EDGJSTR2",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 2000,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_EDGJSTR2\nInformal Description: Edgetech Jstar format\nAttributes:           variable pixels, dual frequency sidescan and subbottom,\n                      binary SEGY variant, single files,\n                      high frequency sidescan returned as\n                      survey data, Edgetech. \n"},
};

// Formats 132 and 133 share the JSF driver and the Jstar store; they differ
// in which sidescan subsystem the reader returns as survey data.
// Only format 132 offers insert_altitude.
constexpr qz::DriverSlots jstar_slots(qz_slot_insert_altitude_t insert_altitude) {
  // Designated initializers must follow the order in which DriverSlots declares its members, so a
  // new slot goes in at its declared place, not at the end. A slot not named here gets its default
  // value. The store functions serve callers directly, and format_alloc and format_free also call
  // them for the descriptor's own store, so a change to the store's allocation reaches both paths.
  return {
      .format_alloc = qzr_alm_edgjstar, .format_free = qzr_dem_edgjstar,
      .store_alloc = qzsys_jstar_alloc, .store_free = qzsys_jstar_deall,
      .read_ping = qzr_rt_edgjstar, .write_ping = qzr_wt_edgjstar,
      .dimensions = qzsys_jstar_dimensions, .pingnumber = qzsys_jstar_pingnumber,
      .preprocess = qzsys_jstar_preprocess,
      .extract = qzsys_jstar_extract, .insert = qzsys_jstar_insert,
      .extract_nav = qzsys_jstar_extract_nav, .insert_nav = qzsys_jstar_insert_nav,
      .extract_altitude = qzsys_jstar_extract_altitude, .insert_altitude = insert_altitude,
      .ttimes = qzsys_jstar_ttimes, .detects = qzsys_jstar_detects,
      .extract_rawssdimensions = qzsys_jstar_extract_rawssdimensions,
      .extract_rawss = qzsys_jstar_extract_rawss, .insert_rawss = qzsys_jstar_insert_rawss,
      .extract_segytraceheader = qzsys_jstar_extract_segytraceheader,
      .extract_segy = qzsys_jstar_extract_segy, .insert_segy = qzsys_jstar_insert_segy,
      .ctd = qzsys_jstar_ctd,
      .copyrecord = qzsys_jstar_copyrecord,
  };
}
// Built at compile time, so the table holds plain function pointers and needs no set-up at run
// time before it is used.
constexpr qz::DriverSlots kEdgjstarSlots = jstar_slots(qzsys_jstar_insert_altitude);
// The null pointer leaves insert_altitude empty, and every other slot equals the one in
// kEdgjstarSlots. The choice of survey sidescan is therefore not made here: the shared reader
// compares the descriptor's format with QZF_EDGJSTR2. For example, a ping of subsystem 20 becomes
// QZ_DATA_SIDESCAN2 under this format and QZ_DATA_DATA under the other, and subsystem 21 the
// reverse.
constexpr qz::DriverSlots kEdgjstr2Slots = jstar_slots(nullptr);
// clang-format on

}  // namespace

// Both registrations pass the whole two-row kFormats and differ in the slot table. Swapping the
// tables would move altitude insertion to the other format but leave reading and writing
// unchanged, since those slots are the same.
QZR_FORMAT_WITH_DRIVER(edgjstar, kFormats, kEdgjstarSlots)
QZR_FORMAT_WITH_DRIVER(edgjstr2, kFormats, kEdgjstr2Slots)
