// Attribute table, info and register functions of the Reson 7k formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_RESON7KR, .system = QZ_SYS_RESON7K, .format_name = "RESON7KR", .system_name = "RESON7K",
     .beams_bath_max = 1024, .beams_amp_max = 1024, .pixels_ss_max = 4096,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_INSTALLATION, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 1.0, .beamwidth_ltrack = 1.0,
     .format_description = "Format name:          QZF_RESON7KR\nInformal Description: Reson 7K multibeam vendor format\nAttributes:           Reson 7K series multibeam sonars, \n                      bathymetry, amplitude, three channels sidescan, and subbottom\n                      up to 254 beams, variable pixels, binary, Reson.\n"},
};
// clang-format on

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(reson7kr, kFormats)
