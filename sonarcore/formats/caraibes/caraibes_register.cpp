// Attribute table, info and register functions of the CARAIBES netCDF swath and navigation formats.
#include "sonarcore/formats/caraibes/qzr_nvnetcdf.hpp"
#include "sonarcore/formats/caraibes/qzr_qznetcdf.hpp"
#include "sonarcore/formats/caraibes/qzsys_navnetcdf.hpp"
#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_QZNETCDF, .system = QZ_SYS_NETCDF, .format_name = "QZNETCDF", .system_name = "NETCDF",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_NETCDF, .variable_beams = 1, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_QZNETCDF\nInformal Description: CARAIBES CDF multibeam\nAttributes:           Data from all sonar systems, bathymetry only, \n                      variable beams, netCDF, IFREMER.\n"},
    {.format = QZF_QZNCDFXT, .system = QZ_SYS_NETCDF, .format_name = "QZNCDFXT", .system_name = "NETCDF",
     .beams_bath_max = 256, .beams_amp_max = 256, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_NETCDF, .variable_beams = 1, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_QZNCDFXT\nInformal Description: CARAIBES CDF multibeam extended\nAttributes:           Superset of QZF_QZNETCDF, includes (at least SIMRAD EM12) amplitude, \n                      variable beams, netCDF, IFREMER.\n"},
    {.format = QZF_NVNETCDF, .system = QZ_SYS_NAVNETCDF, .format_name = "NVNETCDF", .system_name = "NAVNETCDF",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_NETCDF, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_NVNETCDF\nInformal Description: CARAIBES CDF navigation\nAttributes:           netCDF, IFREMER.\n"},
};
// clang-format on

constexpr qz::DriverSlots kQznetcdfSlots{
    .format_alloc = qzr_alm_qznetcdf, .format_free = qzr_dem_qznetcdf,
    .store_alloc = qzsys_netcdf_alloc, .store_free = qzsys_netcdf_deall,
    .read_ping = qzr_rt_qznetcdf, .write_ping = qzr_wt_qznetcdf,
    .dimensions = qzsys_netcdf_dimensions,
    .extract = qzsys_netcdf_extract, .insert = qzsys_netcdf_insert,
    .extract_nav = qzsys_netcdf_extract_nav, .insert_nav = qzsys_netcdf_insert_nav,
    .extract_altitude = qzsys_netcdf_extract_altitude, .insert_altitude = qzsys_netcdf_insert_altitude,
    .ttimes = qzsys_netcdf_ttimes, .detects = qzsys_netcdf_detects,
    .copyrecord = qzsys_netcdf_copy,
};

// Driver table for the navigation format, passed to the nvnetcdf registration below together with
// kFormats, where the QZF_NVNETCDF row names QZ_SYS_NAVNETCDF as its system. It fills the same
// slots as the swath table, but the store and accessor entries come from the qzsys_navnetcdf
// family and the format alloc, free, read and write entries from the qzr nvnetcdf one. Change
// alloc and free entries as a pair, and don't mix in qzsys_netcdf functions, which belong to the
// other system. ttimes and detects are set even though that row gives 0 for its beam and pixel
// maxima. C++ requires designated initializers to follow the member declaration order, so a new
// slot must go in its declared position.
constexpr qz::DriverSlots kNvnetcdfSlots{
    .format_alloc = qzr_alm_nvnetcdf, .format_free = qzr_dem_nvnetcdf,
    .store_alloc = qzsys_navnetcdf_alloc, .store_free = qzsys_navnetcdf_deall,
    .read_ping = qzr_rt_nvnetcdf, .write_ping = qzr_wt_nvnetcdf,
    .dimensions = qzsys_navnetcdf_dimensions,
    .extract = qzsys_navnetcdf_extract, .insert = qzsys_navnetcdf_insert,
    .extract_nav = qzsys_navnetcdf_extract_nav, .insert_nav = qzsys_navnetcdf_insert_nav,
    .extract_altitude = qzsys_navnetcdf_extract_altitude, .insert_altitude = qzsys_navnetcdf_insert_altitude,
    .ttimes = qzsys_navnetcdf_ttimes, .detects = qzsys_navnetcdf_detects,
    .copyrecord = qzsys_navnetcdf_copy,
};

}  // namespace

// Format 76 (QZF_QZNCDFXT) is registered here too: a descriptor opened as
// 76 carries format 75's attributes, with `format` 76.
QZR_FORMAT_WITH_DRIVER(qznetcdf, kFormats, kQznetcdfSlots)
QZR_FORMAT_INFO(qzncdfxt, kFormats)
QZR_FORMAT_WITH_DRIVER(nvnetcdf, kFormats, kNvnetcdfSlots)
