// Attribute table, info and register functions of the Kongsberg kmall format.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_KEMKMALL, .system = QZ_SYS_KMBES, .format_name = "KEMKMALL", .system_name = "KMBES",
     .beams_bath_max = 1024, .beams_amp_max = 1024, .pixels_ss_max = 2048,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 1.0, .beamwidth_ltrack = 1.0,
     .format_description = "Format name:          QZF_KEMKMALL\nInformal Description: Kongsberg multibeam echosounder system kmall datagram format\nAttributes:           Kongsberg fourth generation multibeam sonars (EM2040, EM712, \n                      EM304, EM124), bathymetry, amplitude, backscatter, variable beams, \n                      binary datagrams, Kongsberg.\n"},
};
// clang-format on

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(kemkmall, kFormats)
