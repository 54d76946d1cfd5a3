// Attribute table, info and register functions of the Phase-measuring and compact multibeam formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_OICGEODA, QZ_SYS_OIC, 1024, 256, 2048, "OICGEODA", "OIC",
     "Format name:          QZF_OICGEODA\nInformal Description: OIC swath sonar format\nAttributes:           variable beam bathymetry and\n                      amplitude, variable pixel sidescan, binary,\n\t\t      Oceanic Imaging Consultants\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_OICTOVEX, QZ_SYS_OIC, 1024, 256, 2048, "OICTOVEX", "OIC",
     "Format name:          QZF_OICTOVEX\nInformal Description: OIC-style extended swath sonar format\nAttributes:           variable beam bathymetry and\n                      amplitude, variable pixel sidescan, binary,\n\t\t      TOVEX\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_HS10JAMS, QZ_SYS_SINGLEBEAM, 45, 45, 0, "HS10JAMS", "HS10",
     "Format name:          QZF_HS10JAMS\nInformal Description: Furuno HS-10 multibeam format,\nAttributes:           45 beams bathymetry and amplitude,\n                      ascii, JAMSTEC\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.0, 2.0},
    {QZF_IMAGE83P, QZ_SYS_IMAGE83P, 480, 0, 0, "IMAGE83P", "IMAGE83P",
     "Format name:          QZF_IMAGE83P\nInformal Description: Imagenex DeltaT Multibeam\nAttributes:           Multibeam, bathymetry, 480 beams, ascii + binary, Imagenex.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0, 0.75, 0.75},
    {QZF_IMAGETVX, QZ_SYS_IMAGE83P, 480, 0, 0, "IMAGETVX", "IMAGETVX",
     "Format name:          QZF_IMAGETVX\nInformal Description: TOVEX DeltaT Multibeam\nAttributes:           Multibeam, bathymetry, 480 beams, ascii + binary, TOVEX.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0, 0.75, 0.75},
    {QZF_SWPLSSXI, QZ_SYS_SWATHPLUS, 2048, 2048, 2048, "SWPLSSXI", "SWATHPLUS",
     "Format name:          QZF_SWPLSSXI\nInformal Description: SEA interferometric sonar vendor intermediate format\nAttributes:           SEA SWATHplus,\n                      bathymetry and amplitude,\n                      variable beams, binary, SEA.\n",
     1, QZ_FILETYPE_BUFFERED, 1, 1, 1, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_ATTITUDE, QZ_DATA_ATTITUDE, 0, 0.55, 0.55},
    {QZF_SWPLSSXP, QZ_SYS_SWATHPLUS, 2048, 2048, 2048, "SWPLSSXP", "SWATHPLUS",
     "Format name:          QZF_SWPLSSXP\nInformal Description: SEA interferometric sonar vendor processed data format\nAttributes:           SEA SWATHplus,\n                      bathymetry and amplitude,\n                      variable beams, binary, SEA.\n",
     1, QZ_FILETYPE_BUFFERED, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.55, 0.55},
    {QZF_WASSPENL, QZ_SYS_WASSP, 512, 512, 0, "WASSPENL", "WASSP",
     "Format name:          QZF_WASSPENL\nInformal Description: WASSP Multibeam Vendor Format\nAttributes:           WASSP multibeams, \n                      bathymetry and amplitude,\n\t\t      122 or 244 beams, binary, Electronic Navigation Ltd.\n",
     1, QZ_FILETYPE_BUFFERED, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 4.0, 4.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(oicgeoda, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(oictovex, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hs10jams, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(image83p, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(imagetvx, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(swplssxi, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(swplssxp, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(wasspenl, kFormats)
