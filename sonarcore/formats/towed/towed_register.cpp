// Register and info functions of the Towed sidescan and subbottom formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 111 (QZF_DSL120PF)
constexpr qz::FormatAttributes kDsl120pf{
    .format = QZF_DSL120PF,
    .system = QZ_SYS_DSL,
    .beams_bath_max = 2048,
    .beams_amp_max = 0,
    .pixels_ss_max = 8192,
    .format_name = "DSL120PF",
    .system_name = "DSL",
    .format_description = "Format name:          QZF_DSL120PF\nInformal Description: WHOI DSL AMS-120 processed format\nAttributes:           2048 beam bathymetry, 8192 pixel sidescan,\n                      binary, parallel bathymetry and amplitude files, WHOI DSL.\n",
    .numfile = -2,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 0,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 112 (QZF_DSL120SF)
constexpr qz::FormatAttributes kDsl120sf{
    .format = QZF_DSL120SF,
    .system = QZ_SYS_DSL,
    .beams_bath_max = 2048,
    .beams_amp_max = 0,
    .pixels_ss_max = 8192,
    .format_name = "DSL120SF",
    .system_name = "DSL",
    .format_description = "Format name:          QZF_DSL120SF\nInformal Description: WHOI DSL AMS-120 processed format\nAttributes:           2048 beam bathymetry, 8192 pixel sidescan,\n                      binary, single files, WHOI DSL.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 0,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 131 (QZF_MSTIFFSS)
constexpr qz::FormatAttributes kMstiffss{
    .format = QZF_MSTIFFSS,
    .system = QZ_SYS_MSTIFF,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 1024,
    .format_name = "MSTIFFSS",
    .system_name = "MSTIFF",
    .format_description = "Format name:          QZF_MSTIFFSS\nInformal Description: MSTIFF sidescan format\nAttributes:           variable pixels,  sidescan,\n                      binary TIFF variant, single files, Sea Scan. \n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 0,
    .beam_flagging = 0,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 132 (QZF_EDGJSTAR)
constexpr qz::FormatAttributes kEdgjstar{
    .format = QZF_EDGJSTAR,
    .system = QZ_SYS_JSTAR,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 2000,
    .format_name = "EDGJSTAR",
    .system_name = "JSTAR",
    .format_description = "Format name:          QZF_EDGJSTAR\nInformal Description: Edgetech Jstar format\nAttributes:           variable pixels, dual frequency sidescan and subbottom,\n                      binary SEGY variant, single files,\n                      low frequency sidescan returned as\n                      survey data, Edgetech. \n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 0,
    .beam_flagging = 0,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 133 (QZF_EDGJSTR2)
constexpr qz::FormatAttributes kEdgjstr2{
    .format = QZF_EDGJSTR2,
    .system = QZ_SYS_JSTAR,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 2000,
    .format_name = "EDGJSTR2",
    .system_name = "EDGJSTR2",
    .format_description = "Format name:          QZF_EDGJSTR2\nInformal Description: Edgetech Jstar format\nAttributes:           variable pixels, dual frequency sidescan and subbottom,\n                      binary SEGY variant, single files,\n                      high frequency sidescan returned as\n                      survey data, Edgetech. \n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 0,
    .beam_flagging = 0,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 211 (QZF_XTFB1624)
constexpr qz::FormatAttributes kXtfb1624{
    .format = QZF_XTFB1624,
    .system = QZ_SYS_BENTHOS,
    .beams_bath_max = 1,
    .beams_amp_max = 1,
    .pixels_ss_max = 30720,
    .format_name = "XTFB1624",
    .system_name = "BENTHOS",
    .format_description = "Format name:          QZF_XTFB1624\nInformal Description: XTF format Benthos Sidescan SIS1624\nAttributes:           variable pixels, dual frequency sidescan and subbottom,\n                      xtf variant, single files,\n                      low frequency sidescan returned as\n                      survey data, Benthos. \n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 0,
    .beam_flagging = 0,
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

int qzr_info_dsl120pf(QZR_INFO_PARAMS) { return qz::format_info(kDsl120pf, QZR_INFO_ARGS); }

int qzr_register_dsl120pf(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_dsl120pf, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 111: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_dsl120sf(QZR_INFO_PARAMS) { return qz::format_info(kDsl120sf, QZR_INFO_ARGS); }

int qzr_register_dsl120sf(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_dsl120sf, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 112: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_mstiffss(QZR_INFO_PARAMS) { return qz::format_info(kMstiffss, QZR_INFO_ARGS); }

int qzr_register_mstiffss(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_mstiffss, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 131: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_edgjstar(QZR_INFO_PARAMS) { return qz::format_info(kEdgjstar, QZR_INFO_ARGS); }

int qzr_register_edgjstar(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_edgjstar, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 132: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_edgjstr2(QZR_INFO_PARAMS) { return qz::format_info(kEdgjstr2, QZR_INFO_ARGS); }

int qzr_register_edgjstr2(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_edgjstr2, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 133: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_xtfb1624(QZR_INFO_PARAMS) { return qz::format_info(kXtfb1624, QZR_INFO_ARGS); }

int qzr_register_xtfb1624(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_xtfb1624, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 211: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
