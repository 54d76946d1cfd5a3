// Attribute table, info and register functions of the SeaBeam formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_SBSIOMRG, QZ_SYS_SB, 19, 0, 0, "SBSIOMRG", "SB",
     "Format name:          QZF_SBSIOMRG\nInformal Description: SIO merge Sea Beam\nAttributes:           Sea Beam, bathymetry, 16 beams, binary, uncentered,\n                      SIO.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.67, 2.67},
    {QZF_SBSIOCEN, QZ_SYS_SB, 19, 0, 0, "SBSIOCEN", "SB",
     "Format name:          QZF_SBSIOCEN\nInformal Description: SIO centered Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      SIO.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.67, 2.67},
    {QZF_SBSIOLSI, QZ_SYS_SB, 19, 0, 0, "SBSIOLSI", "SB",
     "Format name:          QZF_SBSIOLSI\nInformal Description: SIO LSI Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered, \n                      obsolete, SIO.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.67, 2.67},
    {QZF_SBURICEN, QZ_SYS_SB, 19, 0, 0, "SBURICEN", "SB",
     "Format name:          QZF_SBURICEN\nInformal Description: URI Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      URI.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.67, 2.67},
    {QZF_SBURIVAX, QZ_SYS_SB, 19, 0, 0, "SBURIVAX", "SB",
     "Format name:          QZF_SBURIVAX\nInformal Description: URI Sea Beam from VAX\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      VAX byte order, URI.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.67, 2.67},
    {QZF_SBSIOSWB, QZ_SYS_SB, 19, 0, 0, "SBSIOSWB", "SB",
     "Format name:          QZF_SBSIOSWB\nInformal Description: SIO Swath-bathy SeaBeam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      SIO.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.67, 2.67},
    {QZF_SBIFREMR, QZ_SYS_SB, 19, 0, 0, "SBIFREMR", "SB",
     "Format name:          QZF_SBIFREMR\nInformal Description: IFREMER Archive SeaBeam\nAttributes:           Sea Beam, bathymetry, 19 beams, ascii, centered,\n                      IFREMER.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.67, 2.67},
    {QZF_SB2000SB, QZ_SYS_SB2000, 121, 0, 0, "SB2000SB", "SB2000",
     "Format name:          QZF_SB2000SB\nInformal Description: SIO Swath-bathy SeaBeam 2000 format\nAttributes:           SeaBeam 2000, bathymetry, 121 beams, \n                      binary,  SIO.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.0, 2.0},
    {QZF_SB2000SS, QZ_SYS_SB2000, 0, 0, 2000, "SB2000SS", "SB2000",
     "Format name:          QZF_SB2000SS\nInformal Description: SIO Swath-bathy SeaBeam 2000 format\nAttributes:           SeaBeam 2000, sidescan,\n                      1000 pixels for 4-bit sidescan,\n                      2000 pixels for 12+-bit sidescan,\n                      binary,  SIO.\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 2.0, 2.0},
    {QZF_SB2100RW, QZ_SYS_SB2100, 151, 151, 2000, "SB2100RW", "SB2100",
     "Format name:          QZF_SB2100RW\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry, amplitude \n                      and sidescan, 151 beams and 2000 pixels, ascii \n                      with binary sidescan, SeaBeam Instruments.\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
    {QZF_SB2100B1, QZ_SYS_SB2100, 151, 151, 2000, "SB2100B1", "SB2100",
     "Format name:          QZF_SB2100B1\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry, amplitude \n                      and sidescan, 151 beams bathymetry,\n                      2000 pixels sidescan, binary,\n                      SeaBeam Instruments and V-RTA.\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
    {QZF_SB2100B2, QZ_SYS_SB2100, 151, 151, 0, "SB2100B2", "SB2100",
     "Format name:          QZF_SB2100B2\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry and amplitude,  \n                      151 beams bathymetry,\n                      binary,\n                      SeaBeam Instruments and V-RTA.\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(sbsiomrg, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sbsiocen, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sbsiolsi, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sburicen, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sburivax, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sbsioswb, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sbifremr, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sb2000sb, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sb2000ss, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sb2100rw, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sb2100b1, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(sb2100b2, kFormats)
