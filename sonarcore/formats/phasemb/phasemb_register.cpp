// Register and info functions of the Phase-measuring and compact multibeam formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 141 (QZF_OICGEODA)
constexpr qz::FormatAttributes kOicgeoda{
    .format = QZF_OICGEODA,
    .system = QZ_SYS_OIC,
    .beams_bath_max = 1024,
    .beams_amp_max = 256,
    .pixels_ss_max = 2048,
    .format_name = "OICGEODA",
    .system_name = "OIC",
    .format_description = "Format name:          QZF_OICGEODA\nInformal Description: OIC swath sonar format\nAttributes:           variable beam bathymetry and\n                      amplitude, variable pixel sidescan, binary,\n\t\t      Oceanic Imaging Consultants\n",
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
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 142 (QZF_OICTOVEX)
constexpr qz::FormatAttributes kOictovex{
    .format = QZF_OICTOVEX,
    .system = QZ_SYS_OIC,
    .beams_bath_max = 1024,
    .beams_amp_max = 256,
    .pixels_ss_max = 2048,
    .format_name = "OICTOVEX",
    .system_name = "OIC",
    .format_description = "Format name:          QZF_OICTOVEX\nInformal Description: OIC-style extended swath sonar format\nAttributes:           variable beam bathymetry and\n                      amplitude, variable pixel sidescan, binary,\n\t\t      TOVEX\n",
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
    .svp_source = 0,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 171 (QZF_HS10JAMS)
constexpr qz::FormatAttributes kHs10jams{
    .format = QZF_HS10JAMS,
    .system = QZ_SYS_SINGLEBEAM,
    .beams_bath_max = 45,
    .beams_amp_max = 45,
    .pixels_ss_max = 0,
    .format_name = "HS10JAMS",
    .system_name = "HS10",
    .format_description = "Format name:          QZF_HS10JAMS\nInformal Description: Furuno HS-10 multibeam format,\nAttributes:           45 beams bathymetry and amplitude,\n                      ascii, JAMSTEC\n",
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

// Format 191 (QZF_IMAGE83P)
constexpr qz::FormatAttributes kImage83p{
    .format = QZF_IMAGE83P,
    .system = QZ_SYS_IMAGE83P,
    .beams_bath_max = 480,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "IMAGE83P",
    .system_name = "IMAGE83P",
    .format_description = "Format name:          QZF_IMAGE83P\nInformal Description: Imagenex DeltaT Multibeam\nAttributes:           Multibeam, bathymetry, 480 beams, ascii + binary, Imagenex.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 0,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = 0,
    .svp_source = 0,
    .beamwidth_xtrack = 0.75,
    .beamwidth_ltrack = 0.75,
};

// Format 192 (QZF_IMAGETVX)
constexpr qz::FormatAttributes kImagetvx{
    .format = QZF_IMAGETVX,
    .system = QZ_SYS_IMAGE83P,
    .beams_bath_max = 480,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "IMAGETVX",
    .system_name = "IMAGETVX",
    .format_description = "Format name:          QZF_IMAGETVX\nInformal Description: TOVEX DeltaT Multibeam\nAttributes:           Multibeam, bathymetry, 480 beams, ascii + binary, TOVEX.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 0,
    .traveltime = 0,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = 0,
    .svp_source = 0,
    .beamwidth_xtrack = 0.75,
    .beamwidth_ltrack = 0.75,
};

// Format 221 (QZF_SWPLSSXI)
constexpr qz::FormatAttributes kSwplssxi{
    .format = QZF_SWPLSSXI,
    .system = QZ_SYS_SWATHPLUS,
    .beams_bath_max = 2048,
    .beams_amp_max = 2048,
    .pixels_ss_max = 2048,
    .format_name = "SWPLSSXI",
    .system_name = "SWATHPLUS",
    .format_description = "Format name:          QZF_SWPLSSXI\nInformal Description: SEA interferometric sonar vendor intermediate format\nAttributes:           SEA SWATHplus,\n                      bathymetry and amplitude,\n                      variable beams, binary, SEA.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_BUFFERED,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_NAV,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_ATTITUDE,
    .attitude_source = QZ_DATA_ATTITUDE,
    .svp_source = 0,
    .beamwidth_xtrack = 0.55,
    .beamwidth_ltrack = 0.55,
};

// Format 222 (QZF_SWPLSSXP)
constexpr qz::FormatAttributes kSwplssxp{
    .format = QZF_SWPLSSXP,
    .system = QZ_SYS_SWATHPLUS,
    .beams_bath_max = 2048,
    .beams_amp_max = 2048,
    .pixels_ss_max = 2048,
    .format_name = "SWPLSSXP",
    .system_name = "SWATHPLUS",
    .format_description = "Format name:          QZF_SWPLSSXP\nInformal Description: SEA interferometric sonar vendor processed data format\nAttributes:           SEA SWATHplus,\n                      bathymetry and amplitude,\n                      variable beams, binary, SEA.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_BUFFERED,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.55,
    .beamwidth_ltrack = 0.55,
};

// Format 241 (QZF_WASSPENL)
constexpr qz::FormatAttributes kWasspenl{
    .format = QZF_WASSPENL,
    .system = QZ_SYS_WASSP,
    .beams_bath_max = 512,
    .beams_amp_max = 512,
    .pixels_ss_max = 0,
    .format_name = "WASSPENL",
    .system_name = "WASSP",
    .format_description = "Format name:          QZF_WASSPENL\nInformal Description: WASSP Multibeam Vendor Format\nAttributes:           WASSP multibeams, \n                      bathymetry and amplitude,\n\t\t      122 or 244 beams, binary, Electronic Navigation Ltd.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_BUFFERED,
    .variable_beams = 1,
    .traveltime = 1,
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

}  // namespace

extern "C" {

int qzr_info_oicgeoda(QZR_INFO_PARAMS) { return qz::format_info(kOicgeoda, QZR_INFO_ARGS); }

int qzr_register_oicgeoda(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_oicgeoda, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 141: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_oictovex(QZR_INFO_PARAMS) { return qz::format_info(kOictovex, QZR_INFO_ARGS); }

int qzr_register_oictovex(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_oictovex, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 142: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hs10jams(QZR_INFO_PARAMS) { return qz::format_info(kHs10jams, QZR_INFO_ARGS); }

int qzr_register_hs10jams(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hs10jams, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 171: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_image83p(QZR_INFO_PARAMS) { return qz::format_info(kImage83p, QZR_INFO_ARGS); }

int qzr_register_image83p(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_image83p, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 191: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_imagetvx(QZR_INFO_PARAMS) { return qz::format_info(kImagetvx, QZR_INFO_ARGS); }

int qzr_register_imagetvx(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_imagetvx, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 192: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_swplssxi(QZR_INFO_PARAMS) { return qz::format_info(kSwplssxi, QZR_INFO_ARGS); }

int qzr_register_swplssxi(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_swplssxi, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 221: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_swplssxp(QZR_INFO_PARAMS) { return qz::format_info(kSwplssxp, QZR_INFO_ARGS); }

int qzr_register_swplssxp(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_swplssxp, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 222: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_wasspenl(QZR_INFO_PARAMS) { return qz::format_info(kWasspenl, QZR_INFO_ARGS); }

int qzr_register_wasspenl(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_wasspenl, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 241: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
