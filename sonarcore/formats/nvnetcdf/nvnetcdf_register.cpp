// Attribute table, info and register functions of the netCDF navigation format.
#include "sonarcore/formats/caraibes/qzr_nvnetcdf.hpp"
#include "sonarcore/formats/caraibes/qzsys_navnetcdf.hpp"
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

constexpr qz::DriverSlots kSlots{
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

// Makes the netCDF navigation format known to the library by joining one attribute row with the
// functions that serve it. The row declares no beams and no pixels, and marks navigation, sensor
// depth, heading and attitude as coming with the survey records. The qzr_ functions set up the
// format and read or write pings, while the qzsys_ functions work on the store between those
// calls. Designated initializers must follow the member order of their structs, and a slot left
// out keeps its default.
QZR_FORMAT_WITH_DRIVER(nvnetcdf, kFormats, kSlots)
