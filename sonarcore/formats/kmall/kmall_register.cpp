// Attribute table, info and register functions of the Kongsberg kmall format.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_KEMKMALL, QZ_SYS_KMBES, 1024, 1024, 2048, "KEMKMALL", "KMBES",
     "Format name:          QZF_KEMKMALL\nInformal Description: Kongsberg multibeam echosounder system kmall datagram format\nAttributes:           Kongsberg fourth generation multibeam sonars (EM2040, EM712, \n                      EM304, EM124), bathymetry, amplitude, backscatter, variable beams, \n                      binary datagrams, Kongsberg.\n",
     1, QZ_FILETYPE_BUFFERED, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 1.0, 1.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(kemkmall, kFormats)
