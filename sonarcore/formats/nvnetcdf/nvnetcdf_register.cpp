// Register and info functions of the netCDF navigation format.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 167 (QZF_NVNETCDF)
constexpr qz::FormatAttributes kNvnetcdf{
    .format = QZF_NVNETCDF,
    .system = QZ_SYS_NAVNETCDF,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "NVNETCDF",
    .system_name = "NAVNETCDF",
    .format_description = "Format name:          QZF_NVNETCDF\nInformal Description: CARAIBES CDF navigation\nAttributes:           netCDF, IFREMER.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_NETCDF,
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

}  // namespace

extern "C" {

int qzr_info_nvnetcdf(QZR_INFO_PARAMS) { return qz::format_info(kNvnetcdf, QZR_INFO_ARGS); }

int qzr_register_nvnetcdf(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_nvnetcdf, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 167: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
