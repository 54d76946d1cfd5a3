// Register and info functions of the Single-beam, navigation and SEG-Y trace formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 160 (QZF_SEGYSEGY)
constexpr qz::FormatAttributes kSegysegy{
    .format = QZF_SEGYSEGY,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "SEGYSEGY",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_SEGYSEGY\nInformal Description: SEGY seismic data format\nAttributes:           seismic or subbottom trace data,\n                      single beam bathymetry, nav,\n                      binary, SEG (SIOSEIS variant)\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_SEGY,
    .variable_beams = 0,
    .traveltime = 1,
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

// Format 161 (QZF_MGD77DAT)
constexpr qz::FormatAttributes kMgd77dat{
    .format = QZF_MGD77DAT,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "MGD77DAT",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_MGD77DAT\nInformal Description: NGDC MGD77 underway geophysics format\nAttributes:           single beam bathymetry, nav, magnetics,\n                      gravity, ascii, NOAA NGDC\n",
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
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 162 (QZF_ASCIIXYZ)
constexpr qz::FormatAttributes kAsciixyz{
    .format = QZF_ASCIIXYZ,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "ASCIIXYZ",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_ASCIIXYZ\nInformal Description: Generic XYZ sounding format\nAttributes:           XYZ (lon lat depth) ASCII soundings, generic\n",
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
    .beamwidth_xtrack = 4.0,
    .beamwidth_ltrack = 4.0,
};

// Format 163 (QZF_ASCIIYXZ)
constexpr qz::FormatAttributes kAsciiyxz{
    .format = QZF_ASCIIYXZ,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "ASCIIYXZ",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_ASCIIYXZ\nInformal Description: Generic YXZ sounding format\nAttributes:           YXZ (lat lon depth) ASCII soundings, generic\n",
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
    .beamwidth_xtrack = 4.0,
    .beamwidth_ltrack = 4.0,
};

// Format 164 (QZF_HYDROB93)
constexpr qz::FormatAttributes kHydrob93{
    .format = QZF_HYDROB93,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "HYDROB93",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:         QZF_HYDROB93\nInformal Description: NGDC binary hydrographic sounding format\nAttributes:           XYZ (lon lat depth) binary soundings\n",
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
    .beamwidth_xtrack = 5.0,
    .beamwidth_ltrack = 5.0,
};

// Format 165 (QZF_TOVEXROV)
constexpr qz::FormatAttributes kTovexrov{
    .format = QZF_TOVEXROV,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "TOVEXROV",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_TOVEXROV\nInformal Description: TOVEX ROV navigation format\nAttributes:           ROV navigation, TOVEX\n",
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
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 166 (QZF_QZPRONAV)
constexpr qz::FormatAttributes kQzpronav{
    .format = QZF_QZPRONAV,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "QZPRONAV",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_QZPRONAV\nInformal Description: QZ-Suite simple navigation format\nAttributes:           navigation, TOVEX\n",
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
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 168 (QZF_ASCIIXYT)
constexpr qz::FormatAttributes kAsciixyt{
    .format = QZF_ASCIIXYT,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "ASCIIXYT",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_ASCIIXYT\nInformal Description: Generic XYT sounding format\nAttributes:           XYT (lon lat topography) ASCII soundings, generic\n",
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
    .beamwidth_xtrack = 4.0,
    .beamwidth_ltrack = 4.0,
};

// Format 169 (QZF_ASCIIYXT)
constexpr qz::FormatAttributes kAsciiyxt{
    .format = QZF_ASCIIYXT,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "ASCIIYXT",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_ASCIIYXT\nInformal Description: Generic YXT sounding format\nAttributes:           YXT (lat lon topograpy) ASCII soundings, generic\n",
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
    .beamwidth_xtrack = 4.0,
    .beamwidth_ltrack = 4.0,
};

// Format 170 (QZF_TOVEROV2)
constexpr qz::FormatAttributes kToverov2{
    .format = QZF_TOVEROV2,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "TOVEROV2",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_TOVEROV2\nInformal Description: TOVEX ROV navigation format\nAttributes:           ROV navigation, TOVEX\n",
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
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 172 (QZF_HIR2RNAV)
constexpr qz::FormatAttributes kHir2rnav{
    .format = QZF_HIR2RNAV,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "HIR2RNAV",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_HIR2RNAV\nInformal Description: SIO GDC R2R navigation format\nAttributes:           R2R navigation, ascii, SIO\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 0,
    .beam_flagging = 0,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = 0,
    .attitude_source = 0,
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 173 (QZF_MGD77TXT)
constexpr qz::FormatAttributes kMgd77txt{
    .format = QZF_MGD77TXT,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "MGD77TXT",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_MGD77TXT\nInformal Description: NGDC MGD77 underway geophysics format\nAttributes:           single beam bathymetry, nav, magnetics, gravity,\n                      122 byte ascii records with CRLF line breaks, NOAA NGDC\n",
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
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 174 (QZF_MGD77TAB)
constexpr qz::FormatAttributes kMgd77tab{
    .format = QZF_MGD77TAB,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 1,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "MGD77TAB",
    .system_name = "SINGLEBEAM",
    .format_description = "Format name:          QZF_MGD77TAB\nInformal Description: NGDC MGD77 underway geophysics format\nAttributes:           single beam bathymetry, nav, magnetics, gravity,\n                      122 byte ascii records with CRLF line breaks, NOAA NGDC\n",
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
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

}  // namespace

extern "C" {

int qzr_info_segysegy(QZR_INFO_PARAMS) { return qz::format_info(kSegysegy, QZR_INFO_ARGS); }

int qzr_register_segysegy(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_segysegy, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 160: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_mgd77dat(QZR_INFO_PARAMS) { return qz::format_info(kMgd77dat, QZR_INFO_ARGS); }

int qzr_register_mgd77dat(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_mgd77dat, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 161: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_asciixyz(QZR_INFO_PARAMS) { return qz::format_info(kAsciixyz, QZR_INFO_ARGS); }

int qzr_register_asciixyz(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_asciixyz, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 162: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_asciiyxz(QZR_INFO_PARAMS) { return qz::format_info(kAsciiyxz, QZR_INFO_ARGS); }

int qzr_register_asciiyxz(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_asciiyxz, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 163: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hydrob93(QZR_INFO_PARAMS) { return qz::format_info(kHydrob93, QZR_INFO_ARGS); }

int qzr_register_hydrob93(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hydrob93, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 164: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_tovexrov(QZR_INFO_PARAMS) { return qz::format_info(kTovexrov, QZR_INFO_ARGS); }

int qzr_register_tovexrov(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_tovexrov, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 165: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_qzpronav(QZR_INFO_PARAMS) { return qz::format_info(kQzpronav, QZR_INFO_ARGS); }

int qzr_register_qzpronav(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_qzpronav, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 166: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_asciixyt(QZR_INFO_PARAMS) { return qz::format_info(kAsciixyt, QZR_INFO_ARGS); }

int qzr_register_asciixyt(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_asciixyt, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 168: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_asciiyxt(QZR_INFO_PARAMS) { return qz::format_info(kAsciiyxt, QZR_INFO_ARGS); }

int qzr_register_asciiyxt(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_asciiyxt, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 169: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_toverov2(QZR_INFO_PARAMS) { return qz::format_info(kToverov2, QZR_INFO_ARGS); }

int qzr_register_toverov2(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_toverov2, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 170: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hir2rnav(QZR_INFO_PARAMS) { return qz::format_info(kHir2rnav, QZR_INFO_ARGS); }

int qzr_register_hir2rnav(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hir2rnav, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 172: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_mgd77txt(QZR_INFO_PARAMS) { return qz::format_info(kMgd77txt, QZR_INFO_ARGS); }

int qzr_register_mgd77txt(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_mgd77txt, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 173: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_mgd77tab(QZR_INFO_PARAMS) { return qz::format_info(kMgd77tab, QZR_INFO_ARGS); }

int qzr_register_mgd77tab(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_mgd77tab, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 174: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
