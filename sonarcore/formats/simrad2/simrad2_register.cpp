// Register and info functions of the Simrad second-generation formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 56 (QZF_EM300RAW)
constexpr qz::FormatAttributes kEm300raw{
    .format = QZF_EM300RAW,
    .system = QZ_SYS_SIMRAD2,
    .beams_bath_max = 254,
    .beams_amp_max = 254,
    .pixels_ss_max = 1024,
    .format_name = "EM300RAW",
    .system_name = "SIMRAD2",
    .format_description = "Format name:          QZF_EM300RAW\nInformal Description: Simrad current multibeam vendor format\nAttributes:           Simrad EM120, EM300, EM1002, EM3000, \n                      bathymetry, amplitude, and sidescan,\n                      up to 254 beams, variable pixels, ascii + binary, Simrad.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 0,
    .platform_source = QZ_DATA_START,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_ATTITUDE,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 57 (QZF_EM300TVX)
constexpr qz::FormatAttributes kEm300tvx{
    .format = QZF_EM300TVX,
    .system = QZ_SYS_SIMRAD2,
    .beams_bath_max = 254,
    .beams_amp_max = 254,
    .pixels_ss_max = 1024,
    .format_name = "EM300TVX",
    .system_name = "SIMRAD2",
    .format_description = "Format name:          QZF_EM300TVX\nInformal Description: Simrad multibeam processing format\nAttributes:           Old and new Simrad multibeams, \n                      EM12S, EM12D, EM121, EM120, EM300, \n                      EM100, EM1000, EM950, EM1002, EM3000, \n                      bathymetry, amplitude, and sidescan,\n                      up to 254 beams, variable pixels, ascii + binary, TOVEX.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = QZ_DATA_START,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_ATTITUDE,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

}  // namespace

extern "C" {

int qzr_info_em300raw(QZR_INFO_PARAMS) { return qz::format_info(kEm300raw, QZR_INFO_ARGS); }

int qzr_register_em300raw(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_em300raw, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 56: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_em300tvx(QZR_INFO_PARAMS) { return qz::format_info(kEm300tvx, QZR_INFO_ARGS); }

int qzr_register_em300tvx(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_em300tvx, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 57: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
