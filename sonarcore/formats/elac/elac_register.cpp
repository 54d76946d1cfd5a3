// Register and info functions of the ELAC and XSE formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 91 (QZF_BCHRTUNB)
constexpr qz::FormatAttributes kBchrtunb{
    .format = QZF_BCHRTUNB,
    .system = QZ_SYS_ELAC,
    .beams_bath_max = 56,
    .beams_amp_max = 56,
    .pixels_ss_max = 0,
    .format_name = "BCHRTUNB",
    .system_name = "ELAC",
    .format_description = "Format name:          QZF_BCHRTUNB\nInformal Description: Elac BottomChart shallow water multibeam\nAttributes:           56 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 3.0,
    .beamwidth_ltrack = 6.0,
};

// Format 92 (QZF_ELMK2UNB)
constexpr qz::FormatAttributes kElmk2unb{
    .format = QZF_ELMK2UNB,
    .system = QZ_SYS_ELACMK2,
    .beams_bath_max = 126,
    .beams_amp_max = 126,
    .pixels_ss_max = 0,
    .format_name = "ELMK2UNB",
    .system_name = "ELACMK2",
    .format_description = "Format name:          QZF_ELMK2UNB\nInformal Description: Elac BottomChart MkII shallow water multibeam\nAttributes:           126 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 3.0,
    .beamwidth_ltrack = 3.0,
};

// Format 93 (QZF_BCHRXUNB)
constexpr qz::FormatAttributes kBchrxunb{
    .format = QZF_BCHRXUNB,
    .system = QZ_SYS_ELAC,
    .beams_bath_max = 56,
    .beams_amp_max = 56,
    .pixels_ss_max = 0,
    .format_name = "BCHRXUNB",
    .system_name = "ELAC",
    .format_description = "Format name:          QZF_BCHRXUNB\nInformal Description: Elac BottomChart shallow water multibeam\nAttributes:           56 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 3.0,
    .beamwidth_ltrack = 6.0,
};

// Format 94 (QZF_L3XSERAW)
constexpr qz::FormatAttributes kL3xseraw{
    .format = QZF_L3XSERAW,
    .system = QZ_SYS_XSE,
    .beams_bath_max = 151,
    .beams_amp_max = 151,
    .pixels_ss_max = 2000,
    .format_name = "L3XSERAW",
    .system_name = "XSE",
    .format_description = "Format name:          QZF_L3XSERAW\nInformal Description: ELAC/SeaBeam XSE vendor format\nAttributes:           Bottomchart MkII 50 kHz and 180 kHz multibeam, \n                      SeaBeam 2120 20 KHz multibeam,\n                      bathymetry, amplitude and sidescan,\n                      variable beams and pixels, binary, \n                      L3 Communications (Elac Nautik \n                      and SeaBeam Instruments).\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

}  // namespace

extern "C" {

int qzr_info_bchrtunb(QZR_INFO_PARAMS) { return qz::format_info(kBchrtunb, QZR_INFO_ARGS); }

int qzr_register_bchrtunb(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_bchrtunb, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 91: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_elmk2unb(QZR_INFO_PARAMS) { return qz::format_info(kElmk2unb, QZR_INFO_ARGS); }

int qzr_register_elmk2unb(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_elmk2unb, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 92: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_bchrxunb(QZR_INFO_PARAMS) { return qz::format_info(kBchrxunb, QZR_INFO_ARGS); }

int qzr_register_bchrxunb(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_bchrxunb, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 93: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_l3xseraw(QZR_INFO_PARAMS) { return qz::format_info(kL3xseraw, QZR_INFO_ARGS); }

int qzr_register_l3xseraw(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_l3xseraw, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 94: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
