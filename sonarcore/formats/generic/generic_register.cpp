// Attribute table, info and register functions of the Generic interchange formats.
//
// Formats 71, 72, 121, 151 and 201 have drivers; the others set no slot, so opening
// such a file fails at open with error 3 (no format_alloc).
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/formats/generic/qzr_generic.h"
#include "sonarcore/formats/generic/qzr_gsfgenmb.h"
#include "sonarcore/formats/generic/qzr_omghdcsj.h"
#include "sonarcore/formats/generic/qzsys_hysweep.h"
#include "sonarcore/qzsys_gsf.h"
#include "sonarcore/qzsys_hdcs.h"
#include "sonarcore/qzsys_vrtaih.h"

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
    {.format = QZF_GSFGENMB, .system = QZ_SYS_GSF, .format_name = "GSFGENMB", .system_name = "GSF",
     .beams_bath_max = 65535, .beams_amp_max = 65535, .pixels_ss_max = 8192,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_GSF, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_GSFGENMB\nInformal Description: Leidos Generic Sensor Format (GSF) version GSF-v03.09\nAttributes:           variable beams,  bathymetry and amplitude,\n                      binary, single files, Leidos (formerly SAIC).\n"},
    {.format = QZF_OMGHDCSJ, .system = QZ_SYS_HDCS, .format_name = "OMGHDCSJ", .system_name = "HDCS",
     .beams_bath_max = 1440, .beams_amp_max = 1440, .pixels_ss_max = 1024,
     .numfile = qz::kDriverNamesFile2, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_OMGHDCSJ\nInformal Description: UNB OMG HDCS format\nAttributes:           variable beam bathymetry and\n                      amplitude, variable pixel sidescan, binary,\n\t\t      UNB\n"},
    {.format = QZF_HYSWEEP1, .system = QZ_SYS_HYSWEEP, .format_name = "HYSWEEP1", .system_name = "HYSWEEP",
     .beams_bath_max = 512, .beams_amp_max = 512, .pixels_ss_max = 1024,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_HEADER, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 1.0, .beamwidth_ltrack = 1.0,
     .format_description = "Format name:          QZF_HYSWEEP1\nInformal Description: HYSWEEP multibeam data format\nAttributes:           Many multibeam sonars, \n                      bathymetry, amplitude\n                      variable beams, ascii, HYPACK.\n"},
};

// Slots of formats 71 and 72: their own driver functions, the store's
// slots from the shared system module.
constexpr qz::DriverSlots vrtaih_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem,
                                       qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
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

constexpr qz::DriverSlots kGsfgenmbSlots{
    .format_alloc = qzr_alm_gsfgenmb, .format_free = qzr_dem_gsfgenmb,
    .store_alloc = qzsys_gsf_alloc, .store_free = qzsys_gsf_deall,
    .read_ping = qzr_rt_gsfgenmb, .write_ping = qzr_wt_gsfgenmb,
    .dimensions = qzsys_gsf_dimensions, .sonartype = qzsys_gsf_sonartype, .sidescantype = qzsys_gsf_sidescantype,
    .extract = qzsys_gsf_extract, .insert = qzsys_gsf_insert,
    .extract_nav = qzsys_gsf_extract_nav, .insert_nav = qzsys_gsf_insert_nav,
    .extract_altitude = qzsys_gsf_extract_altitude, .insert_altitude = qzsys_gsf_insert_altitude,
    .extract_svp = qzsys_gsf_extract_svp, .insert_svp = qzsys_gsf_insert_svp,
    .ttimes = qzsys_gsf_ttimes, .detects = qzsys_gsf_detects, .copyrecord = qzsys_gsf_copy,
};

constexpr qz::DriverSlots kOmghdcsjSlots{
    .format_alloc = qzr_alm_omghdcsj, .format_free = qzr_dem_omghdcsj,
    .store_alloc = qzsys_hdcs_alloc, .store_free = qzsys_hdcs_deall,
    .read_ping = qzr_rt_omghdcsj, .write_ping = qzr_wt_omghdcsj,
    .dimensions = qzsys_hdcs_dimensions, .sonartype = qzsys_hdcs_sonartype, .sidescantype = qzsys_hdcs_sidescantype,
    .extract = qzsys_hdcs_extract, .insert = qzsys_hdcs_insert,
    .extract_nav = qzsys_hdcs_extract_nav, .insert_nav = qzsys_hdcs_insert_nav,
    .extract_altitude = qzsys_hdcs_extract_altitude, .insert_altitude = qzsys_hdcs_insert_altitude,
    .ttimes = qzsys_hdcs_ttimes, .detects = qzsys_hdcs_detects, .copyrecord = qzsys_hdcs_copy,
};

constexpr qz::DriverSlots kHysweep1Slots{
    .format_alloc = qzr_alm_hysweep1, .format_free = qzr_dem_hysweep1,
    .store_alloc = qzsys_hysweep_alloc, .store_free = qzsys_hysweep_deall,
    .read_ping = qzr_rt_hysweep1, .write_ping = qzr_wt_hysweep1,
    .dimensions = qzsys_hysweep_dimensions, .pingnumber = qzsys_hysweep_pingnumber,
    .sonartype = qzsys_hysweep_sonartype, .sidescantype = qzsys_hysweep_sidescantype,
    .extract_platform = qzsys_hysweep_extract_platform,
    .extract = qzsys_hysweep_extract, .insert = qzsys_hysweep_insert,
    .extract_nav = qzsys_hysweep_extract_nav, .insert_nav = qzsys_hysweep_insert_nav,
    .extract_altitude = qzsys_hysweep_extract_altitude,
    .ttimes = qzsys_hysweep_ttimes, .detects = qzsys_hysweep_detects, .gains = qzsys_hysweep_gains,
    .copyrecord = qzsys_hysweep_copy,
};

constexpr qz::DriverSlots kQzvrtaihSlots =
    vrtaih_slots(qzr_alm_qzvrtaih, qzr_dem_qzvrtaih, qzr_rt_qzvrtaih, qzr_wt_qzvrtaih);
constexpr qz::DriverSlots kTovexqz1Slots =
    vrtaih_slots(qzr_alm_tovexqz1, qzr_dem_tovexqz1, qzr_rt_tovexqz1, qzr_wt_tovexqz1);

// clang-format on

}  // namespace

QZR_FORMAT_WITH_DRIVER(qzvrtaih, kFormats, kQzvrtaihSlots)
QZR_FORMAT_WITH_DRIVER(tovexqz1, kFormats, kTovexqz1Slots)
QZR_FORMAT_WITH_DRIVER(gsfgenmb, kFormats, kGsfgenmbSlots)
QZR_FORMAT_WITH_DRIVER(omghdcsj, kFormats, kOmghdcsjSlots)
QZR_FORMAT_WITH_DRIVER(hysweep1, kFormats, kHysweep1Slots)
