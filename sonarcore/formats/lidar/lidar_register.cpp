// Register and info functions of the Lidar and photogrammetry formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 231 (QZF_3DDEPTHP)
constexpr qz::FormatAttributes k3ddepthp{
    .format = QZF_3DDEPTHP,
    .system = QZ_SYS_3DATDEPTHLIDAR,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "3DDEPTHP",
    .system_name = "3DATDEPTHLIDAR",
    .format_description = "Format name:          QZF_3DDEPTHP\nInformal Description: 3DatDepth prototype binary swath mapping LIDAR format\nAttributes:           3DatDepth LIDAR, variable pulses, bathymetry and amplitude, \n                      binary, 3DatDepth.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
    .traveltime = 0,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.02,
    .beamwidth_ltrack = 0.02,
};

// Format 232 (QZF_3DWISSLR)
constexpr qz::FormatAttributes k3dwisslr{
    .format = QZF_3DWISSLR,
    .system = QZ_SYS_3DDWISSL,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "3DWISSLR",
    .system_name = "3DWISSLR",
    .format_description = "Format name:          QZF_3DWISSLR\nInformal Description: 3D at Depth Wide Swath Subsea Lidar (WiSSL) raw format\n           Attributes: 3D at Depth lidar, variable pulses, bathymetry and amplitude, \n                      binary, 3D at Depth.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
    .traveltime = 0,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.02,
    .beamwidth_ltrack = 0.02,
};

// Format 233 (QZF_3DWISSLP)
constexpr qz::FormatAttributes k3dwisslp{
    .format = QZF_3DWISSLP,
    .system = QZ_SYS_3DDWISSL,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "3DWISSLP",
    .system_name = "3DWISSLP",
    .format_description = "Format name:          QZF_3DWISSLP\nInformal Description: 3D at Depth Wide Swath Subsea Lidar (WiSSL) processing format\n           Attributes: 3D at Depth lidar, variable pulses, bathymetry and amplitude, \n                      binary, TOVEX.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
    .traveltime = 0,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = 0,
    .beamwidth_xtrack = 0.02,
    .beamwidth_ltrack = 0.02,
};

// Format 251 (QZF_PHOTGRAM)
constexpr qz::FormatAttributes kPhotgram{
    .format = QZF_PHOTGRAM,
    .system = QZ_SYS_STEREOPAIR,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "PHOTGRAM",
    .system_name = "STEREOPAIR",
    .format_description = "Format name:          QZF_PHOTGRAM\nInformal Description: Example format\nAttributes:           Name the relevant sensor(s), \n                      what data types are supported\n                      how many beams and pixels, file type (ascii, binary, netCDF), Organization that defined this format.\n",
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
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

}  // namespace

extern "C" {

int qzr_info_3ddepthp(QZR_INFO_PARAMS) { return qz::format_info(k3ddepthp, QZR_INFO_ARGS); }

int qzr_register_3ddepthp(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_3ddepthp, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 231: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_3dwisslr(QZR_INFO_PARAMS) { return qz::format_info(k3dwisslr, QZR_INFO_ARGS); }

int qzr_register_3dwisslr(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_3dwisslr, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 232: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_3dwisslp(QZR_INFO_PARAMS) { return qz::format_info(k3dwisslp, QZR_INFO_ARGS); }

int qzr_register_3dwisslp(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_3dwisslp, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 233: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_photgram(QZR_INFO_PARAMS) { return qz::format_info(kPhotgram, QZR_INFO_ARGS); }

int qzr_register_photgram(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_photgram, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 251: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
