// Attribute table, info and register functions of the Hawaii MR1 formats.
#include "sonarcore/formats/mr1/qzr_mr1.h"
#include "sonarcore/formats/mr1/qzsys_mr1.h"
#include "sonarcore/formats/mr1/qzsys_mr1v2001.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_MR1PRHIG, .system = QZ_SYS_MR1, .format_name = "MR1PRHIG", .system_name = "MR1",
     .beams_bath_max = 3003, .beams_amp_max = 0, .pixels_ss_max = 7003,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_XDR, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_DATA, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:      QZF_MR1PRHIG\nInformal Description: Obsolete SOEST MR1 post processed format\nAttributes:           SOEST MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      SOEST, University of Hawaii.\n"},
    {.format = QZF_MR1AVRTA, .system = QZ_SYS_MR1, .format_name = "MR1AVRTA", .system_name = "MR1",
     .beams_bath_max = 3003, .beams_amp_max = 0, .pixels_ss_max = 7003,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_XDR, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_MR1AVRTA\nInformal Description: V-RTA MR1 post processed format with travel times\nAttributes:           V-RTA MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      V-RTA.\n"},
    {.format = QZF_MR1BVRTA, .system = QZ_SYS_MR1B, .format_name = "MR1BVRTA", .system_name = "MR1B",
     .beams_bath_max = 153, .beams_amp_max = 0, .pixels_ss_max = 4003,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_XDR, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_MR1BVRTA\nInformal Description: V-RTA small MR1 post processed format with travel times\nAttributes:           V-RTA MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      V-RTA.\n"},
    {.format = QZF_MR1PRVR2, .system = QZ_SYS_MR1, .format_name = "MR1PRVR2", .system_name = "MR1",
     .beams_bath_max = 3003, .beams_amp_max = 0, .pixels_ss_max = 7003,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_XDR, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_MR1PRVR2\nInformal Description: SOEST MR1 post processed format\nAttributes:           SOEST MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      SOEST, University of Hawaii.\n"},
};
// clang-format on

// The slots of formats 61 to 64: their own driver functions, the store's
// slots from the module of `mr1`, `mr1b` or `mr1v2001`.
#define QZ_MR1_SLOTS(fmt, sys)                                                                              \
  qz::DriverSlots {                                                                                         \
    .format_alloc = qzr_alm_##fmt, .format_free = qzr_dem_##fmt, .store_alloc = sys##_alloc,                \
    .store_free = sys##_deall, .read_ping = qzr_rt_##fmt, .write_ping = qzr_wt_##fmt,                       \
    .dimensions = sys##_dimensions, .extract = sys##_extract, .insert = sys##_insert,                       \
    .extract_nav = sys##_extract_nav, .insert_nav = sys##_insert_nav,                                       \
    .extract_altitude = sys##_extract_altitude, .ttimes = sys##_ttimes, .detects = sys##_detects,           \
    .copyrecord = sys##_copy                                                                                \
  }

// A slot set is built by pasting two tokens: the first picks the driver functions (qzr_alm_,
// qzr_dem_, qzr_rt_ and qzr_wt_ plus the format name), the second the module whose functions
// handle the store. Here .read_ping becomes qzr_rt_mr1prhig and .extract becomes
// qzsys_mr1_extract. The two must agree on the store's type, because stores pass between them as
// void pointers and the compiler cannot catch a mismatch. A misspelt token does fail to compile,
// since no such function is declared.
constexpr qz::DriverSlots kMr1prhigSlots = QZ_MR1_SLOTS(mr1prhig, qzsys_mr1);
// Shares the qzsys_mr1 store functions with mr1prhig, so a change to that module reaches both
// formats; only the four driver functions differ. Their rows in kFormats agree on the limits (3003
// beams, 7003 pixels) but not on variable_beams, which is 0 here and 1 there, nor on svp_source.
constexpr qz::DriverSlots kMr1avrtaSlots = QZ_MR1_SLOTS(mr1avrta, qzsys_mr1);
// The smaller variant has its own store module, matching its own system id QZ_SYS_MR1B and its
// lower limits in kFormats: 153 beams and 4003 pixels.
constexpr qz::DriverSlots kMr1bvrtaSlots = QZ_MR1_SLOTS(mr1bvrta, qzsys_mr1b);
// The row of this format in kFormats names QZ_SYS_MR1, as those of mr1prhig and mr1avrta do, yet
// its store functions come from qzsys_mr1v2001, the type its driver casts to. The system id alone
// therefore does not tell which store a descriptor holds; the format does.
constexpr qz::DriverSlots kMr1prvr2Slots = QZ_MR1_SLOTS(mr1prvr2, qzsys_mr1v2001);

}  // namespace

// Each registration joins a format name, the shared attribute table and that format's slots. The
// name and the slot set are separate arguments, so they have to be kept in step by hand. A further
// format in this family needs a row in kFormats, a slot set, a line here, and declarations of its
// driver functions in qzr_mr1.h.
QZR_FORMAT_WITH_DRIVER(mr1prhig, kFormats, kMr1prhigSlots)
QZR_FORMAT_WITH_DRIVER(mr1avrta, kFormats, kMr1avrtaSlots)
QZR_FORMAT_WITH_DRIVER(mr1bvrta, kFormats, kMr1bvrtaSlots)
QZR_FORMAT_WITH_DRIVER(mr1prvr2, kFormats, kMr1prvr2Slots)
