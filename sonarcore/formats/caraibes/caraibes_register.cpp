// Register and info functions of the CARAIBES netCDF swath format.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 75 (QZF_QZNETCDF)
constexpr qz::FormatAttributes kQznetcdf{
    .format = QZF_QZNETCDF,
    .system = QZ_SYS_NETCDF,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "QZNETCDF",
    .system_name = "NETCDF",
    .format_description = "Format name:          QZF_QZNETCDF\nInformal Description: CARAIBES CDF multibeam\nAttributes:           Data from all sonar systems, bathymetry only, \n                      variable beams, netCDF, IFREMER.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_NETCDF,
    .variable_beams = 1,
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

// Format 76 (QZF_QZNCDFXT)
constexpr qz::FormatAttributes kQzncdfxt{
    .format = QZF_QZNCDFXT,
    .system = QZ_SYS_NETCDF,
    .beams_bath_max = 256,
    .beams_amp_max = 256,
    .pixels_ss_max = 0,
    .format_name = "QZNCDFXT",
    .system_name = "NETCDF",
    .format_description = "Format name:          QZF_QZNCDFXT\nInformal Description: CARAIBES CDF multibeam extended\nAttributes:           Superset of QZF_QZNETCDF, includes (at least SIMRAD EM12) amplitude, \n                      variable beams, netCDF, IFREMER.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_NETCDF,
    .variable_beams = 1,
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

}  // namespace

extern "C" {

int qzr_info_qznetcdf(QZR_INFO_PARAMS) { return qz::format_info(kQznetcdf, QZR_INFO_ARGS); }

int qzr_register_qznetcdf(int verbose, void *sonarcore_ptr, int *error) {
  // Format 76 (QZF_QZNCDFXT) is registered here too: a descriptor opened as
  // 76 carries format 75's attributes, with `format` 76.
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_qznetcdf, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 75: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_qzncdfxt(QZR_INFO_PARAMS) { return qz::format_info(kQzncdfxt, QZR_INFO_ARGS); }

}  // extern "C"
