// Attribute table, info and register functions of the Reson 7k formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_RESON7KR, QZ_SYS_RESON7K, 1024, 1024, 4096, "RESON7KR", "RESON7K",
     "Format name:          QZF_RESON7KR\nInformal Description: Reson 7K multibeam vendor format\nAttributes:           Reson 7K series multibeam sonars, \n                      bathymetry, amplitude, three channels sidescan, and subbottom\n                      up to 254 beams, variable pixels, binary, Reson.\n",
     1, QZ_FILETYPE_BUFFERED, 1, 1, 1, QZ_DATA_INSTALLATION, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 1.0, 1.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(reson7kr, kFormats)
