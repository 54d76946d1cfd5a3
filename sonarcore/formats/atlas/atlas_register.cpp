// Attribute table, info and register functions of the Atlas Hydrosweep and SURF formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_HSATLRAW, QZ_SYS_HSDS, 59, 59, 0, "HSATLRAW", "HSDS",
     "Format name:          QZF_HSATLRAW\nInformal Description: Raw Hydrosweep\nAttributes:           Hydrosweep DS, bathymetry and amplitude, 59 beams,\n                      ascii, Atlas Electronik.\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
    {QZF_HSVREDMB, QZ_SYS_HSDS, 59, 0, 0, "HSVREDMB", "HSDS",
     "Format name:          QZF_HSVREDMB\nInformal Description: EDMB Hydrosweep\nAttributes:           Hydrosweep DS, bathymetry, 59 beams, binary, NRL.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.0, 2.0},
    {QZF_HSURICEN, QZ_SYS_HSDS, 59, 0, 0, "HSURICEN", "HSDS",
     "Format name:          QZF_HSURICEN\nInformal Description: URI Hydrosweep\nAttributes:           Hydrosweep DS, 59 beams, bathymetry, binary, URI.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.0, 2.0},
    {QZF_HSVRTAIH, QZ_SYS_HSDS, 59, 59, 0, "HSVRTAIH", "HSDS",
     "Format name:          QZF_HSVRTAIH\nInformal Description: V-RTA in-house binary Hydrosweep\nAttributes:           Hydrosweep DS, 59 beams, bathymetry and amplitude, \n                      binary, centered, V-RTA.\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
    {QZF_HSURIVAX, QZ_SYS_HSDS, 59, 0, 0, "HSURIVAX", "HSDS",
     "Format name:          QZF_HSURIVAX\nInformal Description: URI Hydrosweep from VAX\nAttributes:           Hydrosweep DS, 59 beams, bathymetry, binary,\n                      VAX byte order, URI.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.0, 2.0},
    {QZF_HSUNKNWN, QZ_SYS_HSDS, 59, 59, 0, "HSUNKNWN", "HSDS",
     "Format name:          QZF_HSUNKNWN\nInformal Description: Unknown Hydrosweep\nAttributes:           Hydrosweep DS, bathymetry, 59 beams, ascii, unknown origin, SOPAC.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.0, 2.0},
    {QZF_HSMDARAW, QZ_SYS_HSMD, 79, 0, 319, "HSMDARAW", "HSMD",
     "Format name:          QZF_HSMDARAW\nInformal Description: Atlas HSMD medium depth multibeam raw format\nAttributes:           40 beam bathymetry, 160 pixel sidescan,\n                      XDR (binary), STN Atlas Elektronik.\n",
     1, QZ_FILETYPE_XDR, 0, 1, 1, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 1.7, 1.7},
    {QZF_HSMDVRIH, QZ_SYS_HSMD, 79, 0, 319, "HSMDVRIH", "HSMD",
     "Format name:          QZF_HSMDVRIH\nInformal Description: Atlas HSMD medium depth multibeam processed format\nAttributes:           40 beam bathymetry, 160 pixel sidescan,\n                      XDR (binary), V-RTA.\n",
     1, QZ_FILETYPE_XDR, 0, 1, 1, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 1.7, 1.7},
    {QZF_SAMESURF, QZ_SYS_SURF, 1440, 1440, 4096, "SAMESURF", "SURF",
     "Format name:          QZF_SAMESURF\nInformal Description: SAM Electronics SURF format.\nAttributes:           variable beams,  bathymetry, amplitude,  and sidescan,\n                      binary, single files, SAM Electronics (formerly Krupp-Atlas Electronik). \n",
     1, QZ_FILETYPE_SURF, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0.0, 0.0},
    {QZF_HSDS2RAW, QZ_SYS_ATLAS, 1440, 1440, 4096, "HSDS2RAW", "ATLAS",
     "Format name:          QZF_HSDS2RAW\nInformal Description: STN Atlas raw multibeam format\nAttributes:           STN Atlas multibeam sonars, \n                      Hydrosweep DS2, Hydrosweep MD, \n                      Fansweep 10, Fansweep 20, \n                      bathymetry, amplitude, and sidescan,\n                      up to 1440 beams and 4096 pixels,\n                      XDR binary, STN Atlas.\n",
     -3, QZ_FILETYPE_XDR, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.67, 2.67},
    {QZF_HSDS2VTL, QZ_SYS_ATLAS, 1440, 1440, 4096, "HSDS2VTL", "ATLAS",
     "Format name:          QZF_HSDS2VTL\nInformal Description: V-RTA HSDS2 processing format\nAttributes:           STN Atlas multibeam sonars, \n                      Hydrosweep DS2, Hydrosweep MD, \n                      Fansweep 10, Fansweep 20, \n                      bathymetry, amplitude, and sidescan,\n                      up to 1440 beams and 4096 pixels,\n                      XDR binary, V-RTA.\n",
     1, QZ_FILETYPE_XDR, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.67, 2.67},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(hsatlraw, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hsvredmb, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hsuricen, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hsvrtaih, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hsurivax, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hsunknwn, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hsmdaraw, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hsmdvrih, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(samesurf, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hsds2raw, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hsds2vtl, kFormats)
