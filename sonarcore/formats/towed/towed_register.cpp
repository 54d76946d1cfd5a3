// Attribute table, info and register functions of the Towed sidescan and subbottom formats.
#include "sonarcore/formats/towed/qzsys_jstar.h"
#include "sonarcore/formats/towed/dsl_slots.hpp"
#include "sonarcore/formats/towed/qzsys_benthos.h"
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/formats/towed/qzr_mstiffss.h"
#include "sonarcore/formats/towed/qzsys_mstiff.h"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_DSL120PF, .system = QZ_SYS_DSL, .format_name = "DSL120PF", .system_name = "DSL",
     .beams_bath_max = 2048, .beams_amp_max = 0, .pixels_ss_max = 8192,
     .numfile = qz::kDriverNamesFile2, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_DSL120PF\nInformal Description: WHOI DSL AMS-120 processed format\nAttributes:           2048 beam bathymetry, 8192 pixel sidescan,\n                      binary, parallel bathymetry and amplitude files, WHOI DSL.\n"},
    {.format = QZF_DSL120SF, .system = QZ_SYS_DSL, .format_name = "DSL120SF", .system_name = "DSL",
     .beams_bath_max = 2048, .beams_amp_max = 0, .pixels_ss_max = 8192,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_DSL120SF\nInformal Description: WHOI DSL AMS-120 processed format\nAttributes:           2048 beam bathymetry, 8192 pixel sidescan,\n                      binary, single files, WHOI DSL.\n"},
    {.format = QZF_MSTIFFSS, .system = QZ_SYS_MSTIFF, .format_name = "MSTIFFSS", .system_name = "MSTIFF",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 1024,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_MSTIFFSS\nInformal Description: MSTIFF sidescan format\nAttributes:           variable pixels,  sidescan,\n                      binary TIFF variant, single files, Sea Scan. \n"},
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
    {.format = QZF_XTFB1624, .system = QZ_SYS_BENTHOS, .format_name = "XTFB1624", .system_name = "BENTHOS",
     .beams_bath_max = 1, .beams_amp_max = 1, .pixels_ss_max = 30720,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_XTFB1624\nInformal Description: XTF format Benthos Sidescan SIS1624\nAttributes:           variable pixels, dual frequency sidescan and subbottom,\n                      xtf variant, single files,\n                      low frequency sidescan returned as\n                      survey data, Benthos. \n"},
};
// Format 131 is read only.
constexpr qz::DriverSlots kMstiffssSlots{
    .format_alloc = qzr_alm_mstiffss, .format_free = qzr_dem_mstiffss,
    .store_alloc = qzsys_mstiff_alloc, .store_free = qzsys_mstiff_deall,
    .read_ping = qzr_rt_mstiffss, .write_ping = qzr_wt_mstiffss,
    .dimensions = qzsys_mstiff_dimensions,
    .extract = qzsys_mstiff_extract, .insert = qzsys_mstiff_insert,
    .extract_nav = qzsys_mstiff_extract_nav, .insert_nav = qzsys_mstiff_insert_nav,
    .extract_altitude = qzsys_mstiff_extract_altitude,
    .ttimes = qzsys_mstiff_ttimes, .detects = qzsys_mstiff_detects, .copyrecord = qzsys_mstiff_copy,
};
// clang-format on

// Formats 132 and 133 share the JSF driver and the Jstar store; they differ
// in which sidescan subsystem the reader returns as survey data.
// Only format 132 offers insert_altitude.
constexpr qz::DriverSlots jstar_slots(qz_slot_insert_altitude_t insert_altitude) {
  // Builds the whole table in a constant expression, so both Jstar tables below are made at
  // compile time and nothing has to run at start-up. A slot added here reaches both formats; one
  // meant for a single format has to come in as a parameter, as insert_altitude does. The
  // initializers are designated, so they must keep the order in which DriverSlots declares its
  // members, and a slot not named here takes that type's default. Both tables get the same
  // read_ping, so the slots alone cannot tell the reader which sidescan subsystem to return; that
  // choice must reach it by another way.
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
// Table of the format whose description promises the low frequency sidescan as survey data. It is
// the one call that passes a real function for insert_altitude, so an altitude can be put back
// into a Jstar store through this format's slots and not through those of its sibling. The
// argument has to be a constant expression, which the address of a function is; a pointer chosen
// at run time would not compile here. Reading, writing, navigation, raw sidescan, segy and copying
// go through exactly the same functions as in the table below.
constexpr qz::DriverSlots kEdgjstarSlots = jstar_slots(qzsys_jstar_insert_altitude);
// Table of the format whose description promises the high frequency sidescan. The nullptr is
// stored in the slot as it stands: jstar_slots puts no substitute function in its place, so code
// that goes through this slot must test it before calling. That differs from kXtfb1624Slots, where
// a missing ability, writing, is filled with the function write_ping_read_only and the slot can be
// called. The function type of insert_altitude is fixed by the parameter of jstar_slots, so giving
// this format the ability takes no more than passing a function of that type here.
constexpr qz::DriverSlots kEdgjstr2Slots = jstar_slots(nullptr);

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

}  // namespace

// Each line ties a lower-case format name to the shared attribute table and to one slot table. The
// lines run in order of name while kFormats does not: MSTIFFSS is the third row there and the
// fifth line here, so the pairing must not be taken to go by position. The tables sit in an
// unnamed namespace and cannot be named from other source files, which is why these lines stand in
// this file, after and outside that namespace. A new format needs a row in kFormats, a slot table
// and a line here. The two DSL lines take slot tables defined elsewhere; the other four use those
// above.
QZR_FORMAT_WITH_DRIVER(dsl120pf, kFormats, qz::dsl::kDsl120pfSlots)
QZR_FORMAT_WITH_DRIVER(dsl120sf, kFormats, qz::dsl::kDsl120sfSlots)
QZR_FORMAT_WITH_DRIVER(edgjstar, kFormats, kEdgjstarSlots)
QZR_FORMAT_WITH_DRIVER(edgjstr2, kFormats, kEdgjstr2Slots)
QZR_FORMAT_WITH_DRIVER(mstiffss, kFormats, kMstiffssSlots)
QZR_FORMAT_WITH_DRIVER(xtfb1624, kFormats, kXtfb1624Slots)
