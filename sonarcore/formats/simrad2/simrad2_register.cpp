// Attribute table, info and register functions of the Simrad second-generation formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_EM300RAW, .system = QZ_SYS_SIMRAD2, .format_name = "EM300RAW", .system_name = "SIMRAD2",
     .beams_bath_max = 254, .beams_amp_max = 254, .pixels_ss_max = 1024,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_START, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_ATTITUDE,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_EM300RAW\nInformal Description: Simrad current multibeam vendor format\nAttributes:           Simrad EM120, EM300, EM1002, EM3000, \n                      bathymetry, amplitude, and sidescan,\n                      up to 254 beams, variable pixels, ascii + binary, Simrad.\n"},
    {.format = QZF_EM300TVX, .system = QZ_SYS_SIMRAD2, .format_name = "EM300TVX", .system_name = "SIMRAD2",
     .beams_bath_max = 254, .beams_amp_max = 254, .pixels_ss_max = 1024,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_START, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_ATTITUDE,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_EM300TVX\nInformal Description: Simrad multibeam processing format\nAttributes:           Old and new Simrad multibeams, \n                      EM12S, EM12D, EM121, EM120, EM300, \n                      EM100, EM1000, EM950, EM1002, EM3000, \n                      bathymetry, amplitude, and sidescan,\n                      up to 254 beams, variable pixels, ascii + binary, TOVEX.\n"},
};
// clang-format on

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(em300raw, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(em300tvx, kFormats)
