// Attribute table, info and register functions of the netCDF navigation format.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_NVNETCDF, QZ_SYS_NAVNETCDF, 0, 0, 0, "NVNETCDF", "NAVNETCDF",
     "Format name:          QZF_NVNETCDF\nInformal Description: CARAIBES CDF navigation\nAttributes:           netCDF, IFREMER.\n",
     1, QZ_FILETYPE_NETCDF, 0, 0, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(nvnetcdf, kFormats)
