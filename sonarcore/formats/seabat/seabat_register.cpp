// Register and info functions of the Reson SeaBat and XTF formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 81 (QZF_CBAT9001)
constexpr qz::FormatAttributes kCbat9001{
    .format = QZF_CBAT9001,
    .system = QZ_SYS_RESON,
    .beams_bath_max = 60,
    .beams_amp_max = 60,
    .pixels_ss_max = 0,
    .format_name = "CBAT9001",
    .system_name = "RESON",
    .format_description = "Format name:          QZF_CBAT9001\nInformal Description: Reson SeaBat 9001 shallow water multibeam\nAttributes:           60 beam bathymetry and amplitude,\n                      binary, University of New Brunswick.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 82 (QZF_CBAT8101)
constexpr qz::FormatAttributes kCbat8101{
    .format = QZF_CBAT8101,
    .system = QZ_SYS_RESON,
    .beams_bath_max = 101,
    .beams_amp_max = 101,
    .pixels_ss_max = 0,
    .format_name = "CBAT8101",
    .system_name = "RESON",
    .format_description = "Format name:          QZF_CBAT8101\nInformal Description: Reson SeaBat 8101 shallow water multibeam\nAttributes:           101 beam bathymetry and amplitude,\n                      binary, SeaBeam Instruments.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 83 (QZF_HYPC8101)
constexpr qz::FormatAttributes kHypc8101{
    .format = QZF_HYPC8101,
    .system = QZ_SYS_RESON,
    .beams_bath_max = 101,
    .beams_amp_max = 101,
    .pixels_ss_max = 0,
    .format_name = "HYPC8101",
    .system_name = "RESON",
    .format_description = "Format name:          QZF_HYPC8101\nInformal Description: Reson SeaBat 8101 shallow water multibeam\nAttributes:           101 beam bathymetry,\n                      ASCII, read-only, Coastal Oceanographics.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 84 (QZF_XTFR8101)
constexpr qz::FormatAttributes kXtfr8101{
    .format = QZF_XTFR8101,
    .system = QZ_SYS_RESON8K,
    .beams_bath_max = 240,
    .beams_amp_max = 240,
    .pixels_ss_max = 1024,
    .format_name = "XTFR8101",
    .system_name = "RESON8K",
    .format_description = "Format name:          QZF_XTFR8101\nInformal Description: XTF format Reson SeaBat 81XX\nAttributes:           240 beam bathymetry and amplitude,\n\t\t      1024 pixel sidescan\n                      binary, read-only,\n                      Triton-Elics.\n",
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
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 1.5,
    .beamwidth_ltrack = 1.5,
};

}  // namespace

extern "C" {

int qzr_info_cbat9001(QZR_INFO_PARAMS) { return qz::format_info(kCbat9001, QZR_INFO_ARGS); }

int qzr_register_cbat9001(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_cbat9001, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 81: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_cbat8101(QZR_INFO_PARAMS) { return qz::format_info(kCbat8101, QZR_INFO_ARGS); }

int qzr_register_cbat8101(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_cbat8101, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 82: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hypc8101(QZR_INFO_PARAMS) { return qz::format_info(kHypc8101, QZR_INFO_ARGS); }

int qzr_register_hypc8101(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hypc8101, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 83: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_xtfr8101(QZR_INFO_PARAMS) { return qz::format_info(kXtfr8101, QZR_INFO_ARGS); }

int qzr_register_xtfr8101(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_xtfr8101, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 84: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
