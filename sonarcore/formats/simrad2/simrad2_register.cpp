// Attribute table, info and register functions of the Simrad second-generation formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_EM300RAW, QZ_SYS_SIMRAD2, 254, 254, 1024, "EM300RAW", "SIMRAD2",
     "Format name:          QZF_EM300RAW\nInformal Description: Simrad current multibeam vendor format\nAttributes:           Simrad EM120, EM300, EM1002, EM3000, \n                      bathymetry, amplitude, and sidescan,\n                      up to 254 beams, variable pixels, ascii + binary, Simrad.\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 0, QZ_DATA_START, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_ATTITUDE, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
    {QZF_EM300TVX, QZ_SYS_SIMRAD2, 254, 254, 1024, "EM300TVX", "SIMRAD2",
     "Format name:          QZF_EM300TVX\nInformal Description: Simrad multibeam processing format\nAttributes:           Old and new Simrad multibeams, \n                      EM12S, EM12D, EM121, EM120, EM300, \n                      EM100, EM1000, EM950, EM1002, EM3000, \n                      bathymetry, amplitude, and sidescan,\n                      up to 254 beams, variable pixels, ascii + binary, TOVEX.\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, QZ_DATA_START, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_ATTITUDE, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(em300raw, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(em300tvx, kFormats)
