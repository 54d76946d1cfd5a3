// Attribute table, info and register functions of the ELAC and XSE formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_BCHRTUNB, QZ_SYS_ELAC, 56, 56, 0, "BCHRTUNB", "ELAC",
     "Format name:          QZF_BCHRTUNB\nInformal Description: Elac BottomChart shallow water multibeam\nAttributes:           56 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 3.0, 6.0},
    {QZF_ELMK2UNB, QZ_SYS_ELACMK2, 126, 126, 0, "ELMK2UNB", "ELACMK2",
     "Format name:          QZF_ELMK2UNB\nInformal Description: Elac BottomChart MkII shallow water multibeam\nAttributes:           126 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 3.0, 3.0},
    {QZF_BCHRXUNB, QZ_SYS_ELAC, 56, 56, 0, "BCHRXUNB", "ELAC",
     "Format name:          QZF_BCHRXUNB\nInformal Description: Elac BottomChart shallow water multibeam\nAttributes:           56 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 3.0, 6.0},
    {QZF_L3XSERAW, QZ_SYS_XSE, 151, 151, 2000, "L3XSERAW", "XSE",
     "Format name:          QZF_L3XSERAW\nInformal Description: ELAC/SeaBeam XSE vendor format\nAttributes:           Bottomchart MkII 50 kHz and 180 kHz multibeam, \n                      SeaBeam 2120 20 KHz multibeam,\n                      bathymetry, amplitude and sidescan,\n                      variable beams and pixels, binary, \n                      L3 Communications (Elac Nautik \n                      and SeaBeam Instruments).\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(bchrtunb, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(elmk2unb, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(bchrxunb, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(l3xseraw, kFormats)
