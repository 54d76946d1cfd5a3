// Register and info functions of the Simrad first-generation formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 51 (QZF_EMOLDRAW)
constexpr qz::FormatAttributes kEmoldraw{
    .format = QZF_EMOLDRAW,
    .system = QZ_SYS_SIMRAD,
    .beams_bath_max = 121,
    .beams_amp_max = 121,
    .pixels_ss_max = 1024,
    .format_name = "EMOLDRAW",
    .system_name = "SIMRAD",
    .format_description = "Format name:          QZF_EMOLDRAW\nInformal Description: Old Simrad vendor multibeam format\nAttributes:           Simrad EM1000, EM12S, EM12D, \n                      and EM121 multibeam sonars,\n                      bathymetry, amplitude, and sidescan,\n                      60 beams for EM1000, 81 beams for EM12S/D,\n\t\t      121 beams for EM121, variable pixels,\n\t\t      ascii + binary, Simrad.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 1,
    .beam_flagging = 0,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 53 (QZF_EM12IFRM)
constexpr qz::FormatAttributes kEm12ifrm{
    .format = QZF_EM12IFRM,
    .system = QZ_SYS_SIMRAD,
    .beams_bath_max = 81,
    .beams_amp_max = 81,
    .pixels_ss_max = 1024,
    .format_name = "EM12IFRM",
    .system_name = "SIMRAD",
    .format_description = "Format name:          QZF_EM12IFRM\nInformal Description: IFREMER TRISMUS format for Simrad EM12\nAttributes:           Simrad EM12S and EM12D,\n                     bathymetry, amplitude, and sidescan\n                      81 beams, variable pixels, binary,\n                      read-only, IFREMER.\n",
    .numfile = -3,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 54 (QZF_EM12DARW)
constexpr qz::FormatAttributes kEm12darw{
    .format = QZF_EM12DARW,
    .system = QZ_SYS_SIMRAD,
    .beams_bath_max = 81,
    .beams_amp_max = 81,
    .pixels_ss_max = 0,
    .format_name = "EM12DARW",
    .system_name = "SIMRAD",
    .format_description = "Format name:          QZF_EM12DARW\nInformal Description: Simrad EM12S RRS Darwin processed format\nAttributes:           Simrad EM12S, bathymetry and amplitude,\n                      81 beams, binary, Oxford University.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

}  // namespace

extern "C" {

int qzr_info_emoldraw(QZR_INFO_PARAMS) { return qz::format_info(kEmoldraw, QZR_INFO_ARGS); }

int qzr_register_emoldraw(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_emoldraw, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 51: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_em12ifrm(QZR_INFO_PARAMS) { return qz::format_info(kEm12ifrm, QZR_INFO_ARGS); }

int qzr_register_em12ifrm(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_em12ifrm, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 53: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_em12darw(QZR_INFO_PARAMS) { return qz::format_info(kEm12darw, QZR_INFO_ARGS); }

int qzr_register_em12darw(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_em12darw, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 54: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
