// Attribute table, info and register functions of the netCDF navigation format.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_NVNETCDF, .system = QZ_SYS_NAVNETCDF, .format_name = "NVNETCDF", .system_name = "NAVNETCDF",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_NETCDF, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_NVNETCDF\nInformal Description: CARAIBES CDF navigation\nAttributes:           netCDF, IFREMER.\n"},
};
// clang-format on

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(nvnetcdf, kFormats)
