// Attribute table, info and register functions of the CARAIBES netCDF swath format.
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
};
// clang-format on

}  // namespace

// Format 76 (QZF_QZNCDFXT) is registered here too: a descriptor opened as
// 76 carries format 75's attributes, with `format` 76.
QZR_FORMAT_WITHOUT_DRIVER(qznetcdf, kFormats)
QZR_FORMAT_INFO(qzncdfxt, kFormats)
