// Attribute table, info and register functions of the Reson SeaBat and XTF formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_CBAT9001, QZ_SYS_RESON, 60, 60, 0, "CBAT9001", "RESON",
     "Format name:          QZF_CBAT9001\nInformal Description: Reson SeaBat 9001 shallow water multibeam\nAttributes:           60 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 1, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
    {QZF_CBAT8101, QZ_SYS_RESON, 101, 101, 0, "CBAT8101", "RESON",
     "Format name:          QZF_CBAT8101\nInformal Description: Reson SeaBat 8101 shallow water multibeam\nAttributes:           101 beam bathymetry and amplitude,\n                      binary, SeaBeam Instruments.\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 1, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
    {QZF_HYPC8101, QZ_SYS_RESON, 101, 101, 0, "HYPC8101", "RESON",
     "Format name:          QZF_HYPC8101\nInformal Description: Reson SeaBat 8101 shallow water multibeam\nAttributes:           101 beam bathymetry,\n                      ASCII, read-only, Coastal Oceanographics.\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 1, 0, QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 2.0, 2.0},
    {QZF_XTFR8101, QZ_SYS_RESON8K, 240, 240, 1024, "XTFR8101", "RESON8K",
     "Format name:          QZF_XTFR8101\nInformal Description: XTF format Reson SeaBat 81XX\nAttributes:           240 beam bathymetry and amplitude,\n\t\t      1024 pixel sidescan\n                      binary, read-only,\n                      Triton-Elics.\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 1.5, 1.5},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(cbat9001, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(cbat8101, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hypc8101, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(xtfr8101, kFormats)
