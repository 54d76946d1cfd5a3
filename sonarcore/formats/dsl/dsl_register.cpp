// Attribute table, info and register functions of the DSL AMS-120 formats.
#include "sonarcore/formats/dsl/dsl_slots.hpp"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_DSL120PF, .system = QZ_SYS_DSL, .format_name = "DSL120PF", .system_name = "DSL",
     .beams_bath_max = 2048, .beams_amp_max = 0, .pixels_ss_max = 8192,
     .numfile = qz::kDriverNamesFile2, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_DSL120PF\nInformal Description: WHOI DSL AMS-120 processed format\nAttributes:           2048 beam bathymetry, 8192 pixel sidescan,\n                      binary, parallel bathymetry and amplitude files, WHOI DSL.\n"},
    {.format = QZF_DSL120SF, .system = QZ_SYS_DSL, .format_name = "DSL120SF", .system_name = "DSL",
     .beams_bath_max = 2048, .beams_amp_max = 0, .pixels_ss_max = 8192,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_DSL120SF\nInformal Description: WHOI DSL AMS-120 processed format\nAttributes:           2048 beam bathymetry, 8192 pixel sidescan,\n                      binary, single files, WHOI DSL.\n"},
};

// clang-format on

}  // namespace

// Both lines pass the same two-row table but their own slot table. The slot tables differ only in
// the functions that allocate, free, read and write the format; the store functions are shared, so
// a store filled through one driver has the layout the other one takes. The rows differ in
// numfile, which has to agree with the Files value each driver is built with in qzr_dsl120.cpp:
// kDriverNamesFile2 goes with Files::Parallel, whose allocation fills in file2 itself, and
// kOneFile goes with Files::Single, which leaves file2 alone. Change one and the other must
// follow.
QZR_FORMAT_WITH_DRIVER(dsl120pf, kFormats, qz::dsl::kDsl120pfSlots)
QZR_FORMAT_WITH_DRIVER(dsl120sf, kFormats, qz::dsl::kDsl120sfSlots)
