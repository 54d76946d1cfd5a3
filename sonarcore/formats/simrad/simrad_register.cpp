// Attribute table, info and register functions of the Simrad first-generation formats.
#include "sonarcore/formats/simrad/qzr_em12darw.hpp"
#include "sonarcore/formats/simrad/qzr_emoldraw.hpp"

extern "C" {
// These four are declared by hand, while the other two drivers get their declarations from the
// included headers. C linkage leaves parameter types out of the symbol name, so a signature here
// that drifts from the definition still links and then fails at run time. Change both together.
int qzr_alm_em12ifrm(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_em12ifrm(int verbose, void *sonarcore_ptr, int *error);
// Reading and writing take a store_ptr on top of the arguments of the alloc and free pair, since
// they work with the store that the store_alloc slot provides as well as with the format's own
// state.
int qzr_rt_em12ifrm(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_em12ifrm(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
}
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/qzsys_simrad.h"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_EMOLDRAW, .system = QZ_SYS_SIMRAD, .format_name = "EMOLDRAW", .system_name = "SIMRAD",
     .beams_bath_max = 121, .beams_amp_max = 121, .pixels_ss_max = 1024,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_EMOLDRAW\nInformal Description: Old Simrad vendor multibeam format\nAttributes:           Simrad EM1000, EM12S, EM12D, \n                      and EM121 multibeam sonars,\n                      bathymetry, amplitude, and sidescan,\n                      60 beams for EM1000, 81 beams for EM12S/D,\n\t\t      121 beams for EM121, variable pixels,\n\t\t      ascii + binary, Simrad.\n"},
    {.format = QZF_EM12IFRM, .system = QZ_SYS_SIMRAD, .format_name = "EM12IFRM", .system_name = "SIMRAD",
     .beams_bath_max = 81, .beams_amp_max = 81, .pixels_ss_max = 1024,
     .numfile = qz::kDriverNamesFile3, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_NAV,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_EM12IFRM\nInformal Description: IFREMER TRISMUS format for Simrad EM12\nAttributes:           Simrad EM12S and EM12D,\n                     bathymetry, amplitude, and sidescan\n                      81 beams, variable pixels, binary,\n                      read-only, IFREMER.\n"},
    {.format = QZF_EM12DARW, .system = QZ_SYS_SIMRAD, .format_name = "EM12DARW", .system_name = "SIMRAD",
     .beams_bath_max = 81, .beams_amp_max = 81, .pixels_ss_max = QZSYS_SIMRAD_MAXPIXELS,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_EM12DARW\nInformal Description: Simrad EM12S RRS Darwin processed format\nAttributes:           Simrad EM12S, bathymetry and amplitude,\n                      81 beams, binary, Oxford University.\n"},
};

// The format_ pair and the ping functions belong to this format, while the store functions and
// accessors are the qzsys_simrad ones that all three tables share. Each alloc must stay paired
// with the free of the same family. This is the only table with extract_svp and insert_svp, which
// matches its row in kFormats, the only one whose svp_source is QZ_DATA_VELOCITY_PROFILE.
// Designated initializers must follow the member order of DriverSlots, so a new slot cannot be
// added at an arbitrary place.
constexpr qz::DriverSlots kEmoldrawSlots{
    .format_alloc = qzr_alm_emoldraw, .format_free = qzr_dem_emoldraw,
    .store_alloc = qzsys_simrad_alloc, .store_free = qzsys_simrad_deall,
    .read_ping = qzr_rt_emoldraw, .write_ping = qzr_wt_emoldraw,
    .dimensions = qzsys_simrad_dimensions,
    .extract = qzsys_simrad_extract, .insert = qzsys_simrad_insert,
    .extract_nav = qzsys_simrad_extract_nav, .insert_nav = qzsys_simrad_insert_nav,
    .extract_altitude = qzsys_simrad_extract_altitude,
    .extract_svp = qzsys_simrad_extract_svp, .insert_svp = qzsys_simrad_insert_svp,
    .ttimes = qzsys_simrad_ttimes, .detects = qzsys_simrad_detects, .gains = qzsys_simrad_gains,
    .copyrecord = qzsys_simrad_copy,
};

// Both svp slots are left out, in step with svp_source being QZ_DATA_NONE in this format's row. A
// slot that is not named takes the default from DriverSlots. If the row ever gains a sound
// velocity source, the two slots have to be filled too.
constexpr qz::DriverSlots kEm12darwSlots{
    .format_alloc = qzr_alm_em12darw, .format_free = qzr_dem_em12darw,
    .store_alloc = qzsys_simrad_alloc, .store_free = qzsys_simrad_deall,
    .read_ping = qzr_rt_em12darw, .write_ping = qzr_wt_em12darw,
    .dimensions = qzsys_simrad_dimensions,
    .extract = qzsys_simrad_extract, .insert = qzsys_simrad_insert,
    .extract_nav = qzsys_simrad_extract_nav, .insert_nav = qzsys_simrad_insert_nav,
    .extract_altitude = qzsys_simrad_extract_altitude,
    .ttimes = qzsys_simrad_ttimes, .detects = qzsys_simrad_detects, .gains = qzsys_simrad_gains,
    .copyrecord = qzsys_simrad_copy,
};

// Apart from the four em12ifrm functions, this table equals kEm12darwSlots, so a change to the
// shared accessors usually belongs in both. The write slot is filled although the format
// description says read-only, so a filled slot does not tell a caller that the format is meant for
// output.
constexpr qz::DriverSlots kEm12ifrmSlots{
    .format_alloc = qzr_alm_em12ifrm, .format_free = qzr_dem_em12ifrm,
    .store_alloc = qzsys_simrad_alloc, .store_free = qzsys_simrad_deall,
    .read_ping = qzr_rt_em12ifrm, .write_ping = qzr_wt_em12ifrm,
    .dimensions = qzsys_simrad_dimensions,
    .extract = qzsys_simrad_extract, .insert = qzsys_simrad_insert,
    .extract_nav = qzsys_simrad_extract_nav, .insert_nav = qzsys_simrad_insert_nav,
    .extract_altitude = qzsys_simrad_extract_altitude,
    .ttimes = qzsys_simrad_ttimes, .detects = qzsys_simrad_detects, .gains = qzsys_simrad_gains,
    .copyrecord = qzsys_simrad_copy,
};
// clang-format on

}  // namespace

// Each line ties a format name to its slot table and passes the whole of kFormats, not one row.
// The slot tables all have the same type, so swapping two of them would not be a type error; check
// the name against the table by eye. A further format needs a row, a slot table and a line here. A
// row's beam maximum has to cover the largest sonar it serves: emoldraw lists 60, 81 and 121 beams
// and therefore uses 121.
QZR_FORMAT_WITH_DRIVER(emoldraw, kFormats, kEmoldrawSlots)
QZR_FORMAT_WITH_DRIVER(em12ifrm, kFormats, kEm12ifrmSlots)
QZR_FORMAT_WITH_DRIVER(em12darw, kFormats, kEm12darwSlots)
