// Register and info functions of the Hawaii MR1 formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 61 (QZF_MR1PRHIG)
constexpr qz::FormatAttributes kMr1prhig{
    .format = QZF_MR1PRHIG,
    .system = QZ_SYS_MR1,
    .beams_bath_max = 3003,
    .beams_amp_max = 0,
    .pixels_ss_max = 7003,
    .format_name = "MR1PRHIG",
    .system_name = "MR1",
    .format_description = "Format name:      QZF_MR1PRHIG\nInformal Description: Obsolete SOEST MR1 post processed format\nAttributes:           SOEST MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      SOEST, University of Hawaii.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_XDR,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_DATA,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 2.0,
};

// Format 62 (QZF_MR1AVRTA)
constexpr qz::FormatAttributes kMr1avrta{
    .format = QZF_MR1AVRTA,
    .system = QZ_SYS_MR1,
    .beams_bath_max = 3003,
    .beams_amp_max = 0,
    .pixels_ss_max = 7003,
    .format_name = "MR1AVRTA",
    .system_name = "MR1",
    .format_description = "Format name:          QZF_MR1AVRTA\nInformal Description: V-RTA MR1 post processed format with travel times\nAttributes:           V-RTA MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      V-RTA.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_XDR,
    .variable_beams = 0,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 2.0,
};

// Format 63 (QZF_MR1BVRTA)
constexpr qz::FormatAttributes kMr1bvrta{
    .format = QZF_MR1BVRTA,
    .system = QZ_SYS_MR1B,
    .beams_bath_max = 153,
    .beams_amp_max = 0,
    .pixels_ss_max = 4003,
    .format_name = "MR1BVRTA",
    .system_name = "MR1B",
    .format_description = "Format name:          QZF_MR1BVRTA\nInformal Description: V-RTA small MR1 post processed format with travel times\nAttributes:           V-RTA MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      V-RTA.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_XDR,
    .variable_beams = 0,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 2.0,
};

// Format 64 (QZF_MR1PRVR2)
constexpr qz::FormatAttributes kMr1prvr2{
    .format = QZF_MR1PRVR2,
    .system = QZ_SYS_MR1,
    .beams_bath_max = 3003,
    .beams_amp_max = 0,
    .pixels_ss_max = 7003,
    .format_name = "MR1PRVR2",
    .system_name = "MR1",
    .format_description = "Format name:          QZF_MR1PRVR2\nInformal Description: SOEST MR1 post processed format\nAttributes:           SOEST MR1, bathymetry and sidescan,\n                      variable beams and pixels, xdr binary, \n                      SOEST, University of Hawaii.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_XDR,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 2.0,
};

}  // namespace

extern "C" {

int qzr_info_mr1prhig(QZR_INFO_PARAMS) { return qz::format_info(kMr1prhig, QZR_INFO_ARGS); }

int qzr_register_mr1prhig(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_mr1prhig, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 61: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_mr1avrta(QZR_INFO_PARAMS) { return qz::format_info(kMr1avrta, QZR_INFO_ARGS); }

int qzr_register_mr1avrta(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_mr1avrta, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 62: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_mr1bvrta(QZR_INFO_PARAMS) { return qz::format_info(kMr1bvrta, QZR_INFO_ARGS); }

int qzr_register_mr1bvrta(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_mr1bvrta, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 63: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_mr1prvr2(QZR_INFO_PARAMS) { return qz::format_info(kMr1prvr2, QZR_INFO_ARGS); }

int qzr_register_mr1prvr2(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_mr1prvr2, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 64: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
