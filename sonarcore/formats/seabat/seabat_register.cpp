// Attribute table, info and register functions of the Reson SeaBat and XTF formats.
#include "sonarcore/formats/seabat/qzr_seabat.h"
#include "sonarcore/formats/seabat/qzsys_reson.h"
#include "sonarcore/formats/seabat/qzsys_reson8k.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_CBAT9001, .system = QZ_SYS_RESON, .format_name = "CBAT9001", .system_name = "RESON",
     .beams_bath_max = 60, .beams_amp_max = 60, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_CBAT9001\nInformal Description: Reson SeaBat 9001 shallow water multibeam\nAttributes:           60 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n"},
    {.format = QZF_CBAT8101, .system = QZ_SYS_RESON, .format_name = "CBAT8101", .system_name = "RESON",
     .beams_bath_max = 101, .beams_amp_max = 101, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_CBAT8101\nInformal Description: Reson SeaBat 8101 shallow water multibeam\nAttributes:           101 beam bathymetry and amplitude,\n                      binary, SeaBeam Instruments.\n"},
    {.format = QZF_HYPC8101, .system = QZ_SYS_RESON, .format_name = "HYPC8101", .system_name = "RESON",
     .beams_bath_max = 101, .beams_amp_max = 101, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_HYPC8101\nInformal Description: Reson SeaBat 8101 shallow water multibeam\nAttributes:           101 beam bathymetry,\n                      ASCII, read-only, Coastal Oceanographics.\n"},
    {.format = QZF_XTFR8101, .system = QZ_SYS_RESON8K, .format_name = "XTFR8101", .system_name = "RESON8K",
     .beams_bath_max = 240, .beams_amp_max = 240, .pixels_ss_max = 1024,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 1.5, .beamwidth_ltrack = 1.5,
     .format_description = "Format name:          QZF_XTFR8101\nInformal Description: XTF format Reson SeaBat 81XX\nAttributes:           240 beam bathymetry and amplitude,\n\t\t      1024 pixel sidescan\n                      binary, read-only,\n                      Triton-Elics.\n"},
};
// clang-format on

// The SeaBat store's slots; the formats differ in their own four.
constexpr qz::DriverSlots reson_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem, qz_slot_read_ping_t rt,
                                      qz_slot_write_ping_t wt) {
  // The store functions are fixed here because the three formats that use this helper share one
  // store, qzsys_reson; only the format's own allocation, release, reader and writer come in as
  // arguments. Allocation, copy and extraction receive the store untyped, so they have to be
  // swapped together if the store type ever changes. Designated initializers must follow the
  // declaration order of DriverSlots, and a slot not named here gets its default value.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_reson_alloc, .store_free = qzsys_reson_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_reson_dimensions,
      .extract = qzsys_reson_extract, .insert = qzsys_reson_insert,
      .extract_nav = qzsys_reson_extract_nav, .insert_nav = qzsys_reson_insert_nav,
      .extract_altitude = qzsys_reson_extract_altitude,
      .extract_svp = qzsys_reson_extract_svp, .insert_svp = qzsys_reson_insert_svp,
      .ttimes = qzsys_reson_ttimes, .detects = qzsys_reson_detects,
      .copyrecord = qzsys_reson_copy,
  };
}
// Arguments go in the order allocate, free, read, write. Format 81 holds 60 beams and counts
// travel time in steps five times coarser than the store, so its reader multiplies by 5 and its
// writer divides. That keeps the shared store in one unit whichever format filled it.
constexpr qz::DriverSlots kCbat9001Slots =
    reson_slots(qzr_alm_cbat9001, qzr_dem_cbat9001, qzr_rt_cbat9001, qzr_wt_cbat9001);
// Format 82 holds 101 beams, stores travel times unscaled and adds heading and attitude records,
// which the writer of format 81 refuses. A store read here can therefore lose beams or be turned
// down when it is written as format 81.
constexpr qz::DriverSlots kCbat8101Slots =
    reson_slots(qzr_alm_cbat8101, qzr_dem_cbat8101, qzr_rt_cbat8101, qzr_wt_cbat8101);
// This format is read-only, so the library's common read-only function takes the place of a
// writer. The slot stays filled, and a write attempt reaches that function instead of a format
// writer. Reading, store handling and extraction are wired as for the two binary formats.
constexpr qz::DriverSlots kHypc8101Slots =
    reson_slots(qzr_alm_hypc8101, qzr_dem_hypc8101, qzr_rt_hypc8101, qz::write_ping_read_only);

// The SeaBat-in-XTF store's slots; no altitude insertion and no raw sidescan.
constexpr qz::DriverSlots kXtfr8101Slots = {
    .format_alloc = qzr_alm_xtfr8101, .format_free = qzr_dem_xtfr8101,
    .store_alloc = qzsys_reson8k_alloc, .store_free = qzsys_reson8k_deall,
    .read_ping = qzr_rt_xtfr8101, .write_ping = qzr_wt_xtfr8101,
    .dimensions = qzsys_reson8k_dimensions,
    .extract = qzsys_reson8k_extract, .insert = qzsys_reson8k_insert,
    .extract_nav = qzsys_reson8k_extract_nav, .insert_nav = qzsys_reson8k_insert_nav,
    .extract_altitude = qzsys_reson8k_extract_altitude,
    .extract_svp = qzsys_reson8k_extract_svp, .insert_svp = qzsys_reson8k_insert_svp,
    .ttimes = qzsys_reson8k_ttimes, .detects = qzsys_reson8k_detects,
    .copyrecord = qzsys_reson8k_copy,
};

}  // namespace

// Each line ties a short name to the attribute table and one slot table. The slot tables have the
// same type, so a wrong pairing still compiles: cbat9001 with kCbat8101Slots would advertise 60
// beams and read with the 101-beam reader. A new format needs an entry in kFormats, a slot table
// and a line here. These lines stand outside the unnamed namespace, so it does not confine what
// the macro defines to this source file.
QZR_FORMAT_WITH_DRIVER(cbat9001, kFormats, kCbat9001Slots)
QZR_FORMAT_WITH_DRIVER(cbat8101, kFormats, kCbat8101Slots)
QZR_FORMAT_WITH_DRIVER(hypc8101, kFormats, kHypc8101Slots)
QZR_FORMAT_WITH_DRIVER(xtfr8101, kFormats, kXtfr8101Slots)
