// Attribute table, info and register functions of the Simrad first-generation formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_EMOLDRAW, QZ_SYS_SIMRAD, 121, 121, 1024, "EMOLDRAW", "SIMRAD",
     "Format name:          QZF_EMOLDRAW\nInformal Description: Old Simrad vendor multibeam format\nAttributes:           Simrad EM1000, EM12S, EM12D, \n                      and EM121 multibeam sonars,\n                      bathymetry, amplitude, and sidescan,\n                      60 beams for EM1000, 81 beams for EM12S/D,\n\t\t      121 beams for EM121, variable pixels,\n\t\t      ascii + binary, Simrad.\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 0, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
    {QZF_EM12IFRM, QZ_SYS_SIMRAD, 81, 81, 1024, "EM12IFRM", "SIMRAD",
     "Format name:          QZF_EM12IFRM\nInformal Description: IFREMER TRISMUS format for Simrad EM12\nAttributes:           Simrad EM12S and EM12D,\n                     bathymetry, amplitude, and sidescan\n                      81 beams, variable pixels, binary,\n                      read-only, IFREMER.\n",
     -3, QZ_FILETYPE_STDIO, 0, 1, 1, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.0, 2.0},
    {QZF_EM12DARW, QZ_SYS_SIMRAD, 81, 81, 0, "EM12DARW", "SIMRAD",
     "Format name:          QZF_EM12DARW\nInformal Description: Simrad EM12S RRS Darwin processed format\nAttributes:           Simrad EM12S, bathymetry and amplitude,\n                      81 beams, binary, Oxford University.\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.0, 2.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(emoldraw, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(em12ifrm, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(em12darw, kFormats)
