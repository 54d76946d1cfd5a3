// Attribute table, info and register functions of the CARAIBES netCDF swath format.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_QZNETCDF, QZ_SYS_NETCDF, 0, 0, 0, "QZNETCDF", "NETCDF",
     "Format name:          QZF_QZNETCDF\nInformal Description: CARAIBES CDF multibeam\nAttributes:           Data from all sonar systems, bathymetry only, \n                      variable beams, netCDF, IFREMER.\n",
     1, QZ_FILETYPE_NETCDF, 1, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_QZNCDFXT, QZ_SYS_NETCDF, 256, 256, 0, "QZNCDFXT", "NETCDF",
     "Format name:          QZF_QZNCDFXT\nInformal Description: CARAIBES CDF multibeam extended\nAttributes:           Superset of QZF_QZNETCDF, includes (at least SIMRAD EM12) amplitude, \n                      variable beams, netCDF, IFREMER.\n",
     1, QZ_FILETYPE_NETCDF, 1, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
};

}  // namespace

// Format 76 (QZF_QZNCDFXT) is registered here too: a descriptor opened as
// 76 carries format 75's attributes, with `format` 76.
QZR_FORMAT_WITHOUT_DRIVER(qznetcdf, kFormats)
QZR_FORMAT_INFO(qzncdfxt, kFormats)
