// Attribute table, info and register functions of the SeaBeam formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_SBSIOMRG, .system = QZ_SYS_SB, .format_name = "SBSIOMRG", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBSIOMRG\nInformal Description: SIO merge Sea Beam\nAttributes:           Sea Beam, bathymetry, 16 beams, binary, uncentered,\n                      SIO.\n"},
    {.format = QZF_SBSIOCEN, .system = QZ_SYS_SB, .format_name = "SBSIOCEN", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBSIOCEN\nInformal Description: SIO centered Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      SIO.\n"},
    {.format = QZF_SBSIOLSI, .system = QZ_SYS_SB, .format_name = "SBSIOLSI", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBSIOLSI\nInformal Description: SIO LSI Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered, \n                      obsolete, SIO.\n"},
    {.format = QZF_SBURICEN, .system = QZ_SYS_SB, .format_name = "SBURICEN", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBURICEN\nInformal Description: URI Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      URI.\n"},
    {.format = QZF_SBURIVAX, .system = QZ_SYS_SB, .format_name = "SBURIVAX", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBURIVAX\nInformal Description: URI Sea Beam from VAX\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      VAX byte order, URI.\n"},
    {.format = QZF_SBSIOSWB, .system = QZ_SYS_SB, .format_name = "SBSIOSWB", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBSIOSWB\nInformal Description: SIO Swath-bathy SeaBeam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      SIO.\n"},
    {.format = QZF_SBIFREMR, .system = QZ_SYS_SB, .format_name = "SBIFREMR", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBIFREMR\nInformal Description: IFREMER Archive SeaBeam\nAttributes:           Sea Beam, bathymetry, 19 beams, ascii, centered,\n                      IFREMER.\n"},
    {.format = QZF_SB2000SB, .system = QZ_SYS_SB2000, .format_name = "SB2000SB", .system_name = "SB2000",
     .beams_bath_max = 121, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_SB2000SB\nInformal Description: SIO Swath-bathy SeaBeam 2000 format\nAttributes:           SeaBeam 2000, bathymetry, 121 beams, \n                      binary,  SIO.\n"},
    {.format = QZF_SB2000SS, .system = QZ_SYS_SB2000, .format_name = "SB2000SS", .system_name = "SB2000",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 2000,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_SB2000SS\nInformal Description: SIO Swath-bathy SeaBeam 2000 format\nAttributes:           SeaBeam 2000, sidescan,\n                      1000 pixels for 4-bit sidescan,\n                      2000 pixels for 12+-bit sidescan,\n                      binary,  SIO.\n"},
    {.format = QZF_SB2100RW, .system = QZ_SYS_SB2100, .format_name = "SB2100RW", .system_name = "SB2100",
     .beams_bath_max = 151, .beams_amp_max = 151, .pixels_ss_max = 2000,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_SB2100RW\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry, amplitude \n                      and sidescan, 151 beams and 2000 pixels, ascii \n                      with binary sidescan, SeaBeam Instruments.\n"},
    {.format = QZF_SB2100B1, .system = QZ_SYS_SB2100, .format_name = "SB2100B1", .system_name = "SB2100",
     .beams_bath_max = 151, .beams_amp_max = 151, .pixels_ss_max = 2000,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_SB2100B1\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry, amplitude \n                      and sidescan, 151 beams bathymetry,\n                      2000 pixels sidescan, binary,\n                      SeaBeam Instruments and V-RTA.\n"},
    {.format = QZF_SB2100B2, .system = QZ_SYS_SB2100, .format_name = "SB2100B2", .system_name = "SB2100",
     .beams_bath_max = 151, .beams_amp_max = 151, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_SB2100B2\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry and amplitude,  \n                      151 beams bathymetry,\n                      binary,\n                      SeaBeam Instruments and V-RTA.\n"},
};
// clang-format on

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
