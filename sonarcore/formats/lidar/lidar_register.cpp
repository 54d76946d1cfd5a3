// Attribute table, info and register functions of the Lidar and photogrammetry formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_3DDEPTHP, QZ_SYS_3DATDEPTHLIDAR, 0, 0, 0, "3DDEPTHP", "3DATDEPTHLIDAR",
     "Format name:          QZF_3DDEPTHP\nInformal Description: 3DatDepth prototype binary swath mapping LIDAR format\nAttributes:           3DatDepth LIDAR, variable pulses, bathymetry and amplitude, \n                      binary, 3DatDepth.\n",
     1, QZ_FILETYPE_STDIO, 1, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.02, 0.02},
    {QZF_3DWISSLR, QZ_SYS_3DDWISSL, 0, 0, 0, "3DWISSLR", "3DWISSLR",
     "Format name:          QZF_3DWISSLR\nInformal Description: 3D at Depth Wide Swath Subsea Lidar (WiSSL) raw format\n           Attributes: 3D at Depth lidar, variable pulses, bathymetry and amplitude, \n                      binary, 3D at Depth.\n",
     1, QZ_FILETYPE_STDIO, 1, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.02, 0.02},
    {QZF_3DWISSLP, QZ_SYS_3DDWISSL, 0, 0, 0, "3DWISSLP", "3DWISSLP",
     "Format name:          QZF_3DWISSLP\nInformal Description: 3D at Depth Wide Swath Subsea Lidar (WiSSL) processing format\n           Attributes: 3D at Depth lidar, variable pulses, bathymetry and amplitude, \n                      binary, TOVEX.\n",
     1, QZ_FILETYPE_STDIO, 1, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.02, 0.02},
    {QZF_PHOTGRAM, QZ_SYS_STEREOPAIR, 0, 0, 0, "PHOTGRAM", "STEREOPAIR",
     "Format name:          QZF_PHOTGRAM\nInformal Description: Example format\nAttributes:           Name the relevant sensor(s), \n                      what data types are supported\n                      how many beams and pixels, file type (ascii, binary, netCDF), Organization that defined this format.\n",
     1, QZ_FILETYPE_BUFFERED, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(3ddepthp, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(3dwisslr, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(3dwisslp, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(photgram, kFormats)
