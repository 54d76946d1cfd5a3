// Register and info functions of the Atlas Hydrosweep and SURF formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 21 (QZF_HSATLRAW)
constexpr qz::FormatAttributes kHsatlraw{
    .format = QZF_HSATLRAW,
    .system = QZ_SYS_HSDS,
    .beams_bath_max = 59,
    .beams_amp_max = 59,
    .pixels_ss_max = 0,
    .format_name = "HSATLRAW",
    .system_name = "HSDS",
    .format_description = "Format name:          QZF_HSATLRAW\nInformal Description: Raw Hydrosweep\nAttributes:           Hydrosweep DS, bathymetry and amplitude, 59 beams,\n                      ascii, Atlas Electronik.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 1,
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

// Format 22 (QZF_HSVREDMB)
constexpr qz::FormatAttributes kHsvredmb{
    .format = QZF_HSVREDMB,
    .system = QZ_SYS_HSDS,
    .beams_bath_max = 59,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "HSVREDMB",
    .system_name = "HSDS",
    .format_description = "Format name:          QZF_HSVREDMB\nInformal Description: EDMB Hydrosweep\nAttributes:           Hydrosweep DS, bathymetry, 59 beams, binary, NRL.\n",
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
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 23 (QZF_HSURICEN)
constexpr qz::FormatAttributes kHsuricen{
    .format = QZF_HSURICEN,
    .system = QZ_SYS_HSDS,
    .beams_bath_max = 59,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "HSURICEN",
    .system_name = "HSDS",
    .format_description = "Format name:          QZF_HSURICEN\nInformal Description: URI Hydrosweep\nAttributes:           Hydrosweep DS, 59 beams, bathymetry, binary, URI.\n",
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
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 24 (QZF_HSVRTAIH)
constexpr qz::FormatAttributes kHsvrtaih{
    .format = QZF_HSVRTAIH,
    .system = QZ_SYS_HSDS,
    .beams_bath_max = 59,
    .beams_amp_max = 59,
    .pixels_ss_max = 0,
    .format_name = "HSVRTAIH",
    .system_name = "HSDS",
    .format_description = "Format name:          QZF_HSVRTAIH\nInformal Description: V-RTA in-house binary Hydrosweep\nAttributes:           Hydrosweep DS, 59 beams, bathymetry and amplitude, \n                      binary, centered, V-RTA.\n",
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
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 25 (QZF_HSURIVAX)
constexpr qz::FormatAttributes kHsurivax{
    .format = QZF_HSURIVAX,
    .system = QZ_SYS_HSDS,
    .beams_bath_max = 59,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "HSURIVAX",
    .system_name = "HSDS",
    .format_description = "Format name:          QZF_HSURIVAX\nInformal Description: URI Hydrosweep from VAX\nAttributes:           Hydrosweep DS, 59 beams, bathymetry, binary,\n                      VAX byte order, URI.\n",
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
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 26 (QZF_HSUNKNWN)
constexpr qz::FormatAttributes kHsunknwn{
    .format = QZF_HSUNKNWN,
    .system = QZ_SYS_HSDS,
    .beams_bath_max = 59,
    .beams_amp_max = 59,
    .pixels_ss_max = 0,
    .format_name = "HSUNKNWN",
    .system_name = "HSDS",
    .format_description = "Format name:          QZF_HSUNKNWN\nInformal Description: Unknown Hydrosweep\nAttributes:           Hydrosweep DS, bathymetry, 59 beams, ascii, unknown origin, SOPAC.\n",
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
    .beamwidth_xtrack = 2.0,
    .beamwidth_ltrack = 2.0,
};

// Format 101 (QZF_HSMDARAW)
constexpr qz::FormatAttributes kHsmdaraw{
    .format = QZF_HSMDARAW,
    .system = QZ_SYS_HSMD,
    .beams_bath_max = 79,
    .beams_amp_max = 0,
    .pixels_ss_max = 319,
    .format_name = "HSMDARAW",
    .system_name = "HSMD",
    .format_description = "Format name:          QZF_HSMDARAW\nInformal Description: Atlas HSMD medium depth multibeam raw format\nAttributes:           40 beam bathymetry, 160 pixel sidescan,\n                      XDR (binary), STN Atlas Elektronik.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_XDR,
    .variable_beams = 0,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 1.7,
    .beamwidth_ltrack = 1.7,
};

// Format 102 (QZF_HSMDVRIH)
constexpr qz::FormatAttributes kHsmdvrih{
    .format = QZF_HSMDVRIH,
    .system = QZ_SYS_HSMD,
    .beams_bath_max = 79,
    .beams_amp_max = 0,
    .pixels_ss_max = 319,
    .format_name = "HSMDVRIH",
    .system_name = "HSMD",
    .format_description = "Format name:          QZF_HSMDVRIH\nInformal Description: Atlas HSMD medium depth multibeam processed format\nAttributes:           40 beam bathymetry, 160 pixel sidescan,\n                      XDR (binary), V-RTA.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_XDR,
    .variable_beams = 0,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 1.7,
    .beamwidth_ltrack = 1.7,
};

// Format 181 (QZF_SAMESURF)
constexpr qz::FormatAttributes kSamesurf{
    .format = QZF_SAMESURF,
    .system = QZ_SYS_SURF,
    .beams_bath_max = 1440,
    .beams_amp_max = 1440,
    .pixels_ss_max = 4096,
    .format_name = "SAMESURF",
    .system_name = "SURF",
    .format_description = "Format name:          QZF_SAMESURF\nInformal Description: SAM Electronics SURF format.\nAttributes:           variable beams,  bathymetry, amplitude,  and sidescan,\n                      binary, single files, SAM Electronics (formerly Krupp-Atlas Electronik). \n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_SURF,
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
    .beamwidth_ltrack = 0.0,
};

// Format 182 (QZF_HSDS2RAW)
constexpr qz::FormatAttributes kHsds2raw{
    .format = QZF_HSDS2RAW,
    .system = QZ_SYS_ATLAS,
    .beams_bath_max = 1440,
    .beams_amp_max = 1440,
    .pixels_ss_max = 4096,
    .format_name = "HSDS2RAW",
    .system_name = "ATLAS",
    .format_description = "Format name:          QZF_HSDS2RAW\nInformal Description: STN Atlas raw multibeam format\nAttributes:           STN Atlas multibeam sonars, \n                      Hydrosweep DS2, Hydrosweep MD, \n                      Fansweep 10, Fansweep 20, \n                      bathymetry, amplitude, and sidescan,\n                      up to 1440 beams and 4096 pixels,\n                      XDR binary, STN Atlas.\n",
    .numfile = -3,
    .filetype = QZ_FILETYPE_XDR,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.67,
    .beamwidth_ltrack = 2.67,
};

// Format 183 (QZF_HSDS2VTL)
constexpr qz::FormatAttributes kHsds2vtl{
    .format = QZF_HSDS2VTL,
    .system = QZ_SYS_ATLAS,
    .beams_bath_max = 1440,
    .beams_amp_max = 1440,
    .pixels_ss_max = 4096,
    .format_name = "HSDS2VTL",
    .system_name = "ATLAS",
    .format_description = "Format name:          QZF_HSDS2VTL\nInformal Description: V-RTA HSDS2 processing format\nAttributes:           STN Atlas multibeam sonars, \n                      Hydrosweep DS2, Hydrosweep MD, \n                      Fansweep 10, Fansweep 20, \n                      bathymetry, amplitude, and sidescan,\n                      up to 1440 beams and 4096 pixels,\n                      XDR binary, V-RTA.\n",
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
    .beamwidth_xtrack = 2.67,
    .beamwidth_ltrack = 2.67,
};

}  // namespace

extern "C" {

int qzr_info_hsatlraw(QZR_INFO_PARAMS) { return qz::format_info(kHsatlraw, QZR_INFO_ARGS); }

int qzr_register_hsatlraw(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hsatlraw, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 21: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hsvredmb(QZR_INFO_PARAMS) { return qz::format_info(kHsvredmb, QZR_INFO_ARGS); }

int qzr_register_hsvredmb(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hsvredmb, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 22: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hsuricen(QZR_INFO_PARAMS) { return qz::format_info(kHsuricen, QZR_INFO_ARGS); }

int qzr_register_hsuricen(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hsuricen, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 23: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hsvrtaih(QZR_INFO_PARAMS) { return qz::format_info(kHsvrtaih, QZR_INFO_ARGS); }

int qzr_register_hsvrtaih(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hsvrtaih, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 24: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hsurivax(QZR_INFO_PARAMS) { return qz::format_info(kHsurivax, QZR_INFO_ARGS); }

int qzr_register_hsurivax(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hsurivax, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 25: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hsunknwn(QZR_INFO_PARAMS) { return qz::format_info(kHsunknwn, QZR_INFO_ARGS); }

int qzr_register_hsunknwn(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hsunknwn, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 26: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hsmdaraw(QZR_INFO_PARAMS) { return qz::format_info(kHsmdaraw, QZR_INFO_ARGS); }

int qzr_register_hsmdaraw(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hsmdaraw, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 101: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hsmdvrih(QZR_INFO_PARAMS) { return qz::format_info(kHsmdvrih, QZR_INFO_ARGS); }

int qzr_register_hsmdvrih(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hsmdvrih, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 102: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_samesurf(QZR_INFO_PARAMS) { return qz::format_info(kSamesurf, QZR_INFO_ARGS); }

int qzr_register_samesurf(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_samesurf, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 181: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hsds2raw(QZR_INFO_PARAMS) { return qz::format_info(kHsds2raw, QZR_INFO_ARGS); }

int qzr_register_hsds2raw(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hsds2raw, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 182: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hsds2vtl(QZR_INFO_PARAMS) { return qz::format_info(kHsds2vtl, QZR_INFO_ARGS); }

int qzr_register_hsds2vtl(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hsds2vtl, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 183: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
