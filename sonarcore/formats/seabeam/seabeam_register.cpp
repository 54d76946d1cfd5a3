// Register and info functions of the SeaBeam formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 11 (QZF_SBSIOMRG)
constexpr qz::FormatAttributes kSbsiomrg{
    .format = QZF_SBSIOMRG,
    .system = QZ_SYS_SB,
    .beams_bath_max = 19,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "SBSIOMRG",
    .system_name = "SB",
    .format_description = "Format name:          QZF_SBSIOMRG\nInformal Description: SIO merge Sea Beam\nAttributes:           Sea Beam, bathymetry, 16 beams, binary, uncentered,\n                      SIO.\n",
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
    .beamwidth_xtrack = 2.67,
    .beamwidth_ltrack = 2.67,
};

// Format 12 (QZF_SBSIOCEN)
constexpr qz::FormatAttributes kSbsiocen{
    .format = QZF_SBSIOCEN,
    .system = QZ_SYS_SB,
    .beams_bath_max = 19,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "SBSIOCEN",
    .system_name = "SB",
    .format_description = "Format name:          QZF_SBSIOCEN\nInformal Description: SIO centered Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      SIO.\n",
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
    .beamwidth_xtrack = 2.67,
    .beamwidth_ltrack = 2.67,
};

// Format 13 (QZF_SBSIOLSI)
constexpr qz::FormatAttributes kSbsiolsi{
    .format = QZF_SBSIOLSI,
    .system = QZ_SYS_SB,
    .beams_bath_max = 19,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "SBSIOLSI",
    .system_name = "SB",
    .format_description = "Format name:          QZF_SBSIOLSI\nInformal Description: SIO LSI Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered, \n                      obsolete, SIO.\n",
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
    .beamwidth_xtrack = 2.67,
    .beamwidth_ltrack = 2.67,
};

// Format 14 (QZF_SBURICEN)
constexpr qz::FormatAttributes kSburicen{
    .format = QZF_SBURICEN,
    .system = QZ_SYS_SB,
    .beams_bath_max = 19,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "SBURICEN",
    .system_name = "SB",
    .format_description = "Format name:          QZF_SBURICEN\nInformal Description: URI Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      URI.\n",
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
    .beamwidth_xtrack = 2.67,
    .beamwidth_ltrack = 2.67,
};

// Format 15 (QZF_SBURIVAX)
constexpr qz::FormatAttributes kSburivax{
    .format = QZF_SBURIVAX,
    .system = QZ_SYS_SB,
    .beams_bath_max = 19,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "SBURIVAX",
    .system_name = "SB",
    .format_description = "Format name:          QZF_SBURIVAX\nInformal Description: URI Sea Beam from VAX\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      VAX byte order, URI.\n",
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
    .beamwidth_xtrack = 2.67,
    .beamwidth_ltrack = 2.67,
};

// Format 16 (QZF_SBSIOSWB)
constexpr qz::FormatAttributes kSbsioswb{
    .format = QZF_SBSIOSWB,
    .system = QZ_SYS_SB,
    .beams_bath_max = 19,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "SBSIOSWB",
    .system_name = "SB",
    .format_description = "Format name:          QZF_SBSIOSWB\nInformal Description: SIO Swath-bathy SeaBeam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      SIO.\n",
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
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 2.67,
    .beamwidth_ltrack = 2.67,
};

// Format 17 (QZF_SBIFREMR)
constexpr qz::FormatAttributes kSbifremr{
    .format = QZF_SBIFREMR,
    .system = QZ_SYS_SB,
    .beams_bath_max = 19,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "SBIFREMR",
    .system_name = "SB",
    .format_description = "Format name:          QZF_SBIFREMR\nInformal Description: IFREMER Archive SeaBeam\nAttributes:           Sea Beam, bathymetry, 19 beams, ascii, centered,\n                      IFREMER.\n",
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
    .beamwidth_xtrack = 2.67,
    .beamwidth_ltrack = 2.67,
};

// Format 32 (QZF_SB2000SB)
constexpr qz::FormatAttributes kSb2000sb{
    .format = QZF_SB2000SB,
    .system = QZ_SYS_SB2000,
    .beams_bath_max = 121,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "SB2000SB",
    .system_name = "SB2000",
    .format_description = "Format name:          QZF_SB2000SB\nInformal Description: SIO Swath-bathy SeaBeam 2000 format\nAttributes:           SeaBeam 2000, bathymetry, 121 beams, \n                      binary,  SIO.\n",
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

// Format 33 (QZF_SB2000SS)
constexpr qz::FormatAttributes kSb2000ss{
    .format = QZF_SB2000SS,
    .system = QZ_SYS_SB2000,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 2000,
    .format_name = "SB2000SS",
    .system_name = "SB2000",
    .format_description = "Format name:          QZF_SB2000SS\nInformal Description: SIO Swath-bathy SeaBeam 2000 format\nAttributes:           SeaBeam 2000, sidescan,\n                      1000 pixels for 4-bit sidescan,\n                      2000 pixels for 12+-bit sidescan,\n                      binary,  SIO.\n",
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

// Format 41 (QZF_SB2100RW)
constexpr qz::FormatAttributes kSb2100rw{
    .format = QZF_SB2100RW,
    .system = QZ_SYS_SB2100,
    .beams_bath_max = 151,
    .beams_amp_max = 151,
    .pixels_ss_max = 2000,
    .format_name = "SB2100RW",
    .system_name = "SB2100",
    .format_description = "Format name:          QZF_SB2100RW\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry, amplitude \n                      and sidescan, 151 beams and 2000 pixels, ascii \n                      with binary sidescan, SeaBeam Instruments.\n",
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

// Format 42 (QZF_SB2100B1)
constexpr qz::FormatAttributes kSb2100b1{
    .format = QZF_SB2100B1,
    .system = QZ_SYS_SB2100,
    .beams_bath_max = 151,
    .beams_amp_max = 151,
    .pixels_ss_max = 2000,
    .format_name = "SB2100B1",
    .system_name = "SB2100",
    .format_description = "Format name:          QZF_SB2100B1\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry, amplitude \n                      and sidescan, 151 beams bathymetry,\n                      2000 pixels sidescan, binary,\n                      SeaBeam Instruments and V-RTA.\n",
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

// Format 43 (QZF_SB2100B2)
constexpr qz::FormatAttributes kSb2100b2{
    .format = QZF_SB2100B2,
    .system = QZ_SYS_SB2100,
    .beams_bath_max = 151,
    .beams_amp_max = 151,
    .pixels_ss_max = 0,
    .format_name = "SB2100B2",
    .system_name = "SB2100",
    .format_description = "Format name:          QZF_SB2100B2\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry and amplitude,  \n                      151 beams bathymetry,\n                      binary,\n                      SeaBeam Instruments and V-RTA.\n",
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

int qzr_info_sbsiomrg(QZR_INFO_PARAMS) { return qz::format_info(kSbsiomrg, QZR_INFO_ARGS); }

int qzr_register_sbsiomrg(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sbsiomrg, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 11: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sbsiocen(QZR_INFO_PARAMS) { return qz::format_info(kSbsiocen, QZR_INFO_ARGS); }

int qzr_register_sbsiocen(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sbsiocen, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 12: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sbsiolsi(QZR_INFO_PARAMS) { return qz::format_info(kSbsiolsi, QZR_INFO_ARGS); }

int qzr_register_sbsiolsi(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sbsiolsi, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 13: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sburicen(QZR_INFO_PARAMS) { return qz::format_info(kSburicen, QZR_INFO_ARGS); }

int qzr_register_sburicen(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sburicen, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 14: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sburivax(QZR_INFO_PARAMS) { return qz::format_info(kSburivax, QZR_INFO_ARGS); }

int qzr_register_sburivax(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sburivax, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 15: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sbsioswb(QZR_INFO_PARAMS) { return qz::format_info(kSbsioswb, QZR_INFO_ARGS); }

int qzr_register_sbsioswb(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sbsioswb, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 16: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sbifremr(QZR_INFO_PARAMS) { return qz::format_info(kSbifremr, QZR_INFO_ARGS); }

int qzr_register_sbifremr(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sbifremr, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 17: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sb2000sb(QZR_INFO_PARAMS) { return qz::format_info(kSb2000sb, QZR_INFO_ARGS); }

int qzr_register_sb2000sb(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sb2000sb, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 32: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sb2000ss(QZR_INFO_PARAMS) { return qz::format_info(kSb2000ss, QZR_INFO_ARGS); }

int qzr_register_sb2000ss(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sb2000ss, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 33: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sb2100rw(QZR_INFO_PARAMS) { return qz::format_info(kSb2100rw, QZR_INFO_ARGS); }

int qzr_register_sb2100rw(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sb2100rw, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 41: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sb2100b1(QZR_INFO_PARAMS) { return qz::format_info(kSb2100b1, QZR_INFO_ARGS); }

int qzr_register_sb2100b1(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sb2100b1, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 42: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_sb2100b2(QZR_INFO_PARAMS) { return qz::format_info(kSb2100b2, QZR_INFO_ARGS); }

int qzr_register_sb2100b2(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_sb2100b2, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 43: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
