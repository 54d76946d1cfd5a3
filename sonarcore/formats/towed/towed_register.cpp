// Attribute table, info and register functions of the Towed sidescan and subbottom formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_DSL120PF, QZ_SYS_DSL, 2048, 0, 8192, "DSL120PF", "DSL",
     "Format name:          QZF_DSL120PF\nInformal Description: WHOI DSL AMS-120 processed format\nAttributes:           2048 beam bathymetry, 8192 pixel sidescan,\n                      binary, parallel bathymetry and amplitude files, WHOI DSL.\n",
     -2, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_DSL120SF, QZ_SYS_DSL, 2048, 0, 8192, "DSL120SF", "DSL",
     "Format name:          QZF_DSL120SF\nInformal Description: WHOI DSL AMS-120 processed format\nAttributes:           2048 beam bathymetry, 8192 pixel sidescan,\n                      binary, single files, WHOI DSL.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_MSTIFFSS, QZ_SYS_MSTIFF, 0, 0, 1024, "MSTIFFSS", "MSTIFF",
     "Format name:          QZF_MSTIFFSS\nInformal Description: MSTIFF sidescan format\nAttributes:           variable pixels,  sidescan,\n                      binary TIFF variant, single files, Sea Scan. \n",
     1, QZ_FILETYPE_STDIO, 0, 0, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_EDGJSTAR, QZ_SYS_JSTAR, 1, 0, 2000, "EDGJSTAR", "JSTAR",
     "Format name:          QZF_EDGJSTAR\nInformal Description: Edgetech Jstar format\nAttributes:           variable pixels, dual frequency sidescan and subbottom,\n                      binary SEGY variant, single files,\n                      low frequency sidescan returned as\n                      survey data, Edgetech. \n",
     1, QZ_FILETYPE_STDIO, 0, 0, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_EDGJSTR2, QZ_SYS_JSTAR, 1, 0, 2000, "EDGJSTR2", "EDGJSTR2",
     "Format name:          QZF_EDGJSTR2\nInformal Description: Edgetech Jstar format\nAttributes:           variable pixels, dual frequency sidescan and subbottom,\n                      binary SEGY variant, single files,\n                      high frequency sidescan returned as\n                      survey data, Edgetech. \n",
     1, QZ_FILETYPE_STDIO, 0, 0, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_XTFB1624, QZ_SYS_BENTHOS, 1, 1, 30720, "XTFB1624", "BENTHOS",
     "Format name:          QZF_XTFB1624\nInformal Description: XTF format Benthos Sidescan SIS1624\nAttributes:           variable pixels, dual frequency sidescan and subbottom,\n                      xtf variant, single files,\n                      low frequency sidescan returned as\n                      survey data, Benthos. \n",
     1, QZ_FILETYPE_STDIO, 0, 0, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(dsl120pf, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(dsl120sf, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(mstiffss, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(edgjstar, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(edgjstr2, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(xtfb1624, kFormats)
