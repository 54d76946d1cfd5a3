// Attribute table, info and register functions of the Hawaii MR1 formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_MR1PRHIG, QZ_SYS_MR1, 3003, 0, 7003, "MR1PRHIG", "MR1",
     "Format name:      QZF_MR1PRHIG\nInformal Description: Obsolete SOEST MR1 post processed format\nAttributes:           SOEST MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      SOEST, University of Hawaii.\n",
     1, QZ_FILETYPE_XDR, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0.0, 2.0},
    {QZF_MR1AVRTA, QZ_SYS_MR1, 3003, 0, 7003, "MR1AVRTA", "MR1",
     "Format name:          QZF_MR1AVRTA\nInformal Description: V-RTA MR1 post processed format with travel times\nAttributes:           V-RTA MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      V-RTA.\n",
     1, QZ_FILETYPE_XDR, 0, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 2.0},
    {QZF_MR1BVRTA, QZ_SYS_MR1B, 153, 0, 4003, "MR1BVRTA", "MR1B",
     "Format name:          QZF_MR1BVRTA\nInformal Description: V-RTA small MR1 post processed format with travel times\nAttributes:           V-RTA MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      V-RTA.\n",
     1, QZ_FILETYPE_XDR, 0, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 2.0},
    {QZF_MR1PRVR2, QZ_SYS_MR1, 3003, 0, 7003, "MR1PRVR2", "MR1",
     "Format name:          QZF_MR1PRVR2\nInformal Description: SOEST MR1 post processed format\nAttributes:           SOEST MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      SOEST, University of Hawaii.\n",
     1, QZ_FILETYPE_XDR, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 2.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(mr1prhig, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(mr1avrta, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(mr1bvrta, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(mr1prvr2, kFormats)
