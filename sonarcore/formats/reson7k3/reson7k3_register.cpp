// Register and info functions of the Reson 7k third-generation formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 89 (QZF_RESON7K3)
constexpr qz::FormatAttributes kReson7k3{
    .format = QZF_RESON7K3,
    .system = QZ_SYS_RESON7K,
    .beams_bath_max = 512,
    .beams_amp_max = 512,
    .pixels_ss_max = 2048,
    .format_name = "RESON7K3",
    .system_name = "RESON7K",
    .format_description = "Format name:          QZF_RESON7K3\nInformal Description: Reson 7K multibeam vendor format\nAttributes:           Reson 7K series multibeam sonars, \n                      bathymetry, amplitude, three channels sidescan, and subbottom\n                      up to 254 beams, variable pixels, binary, Reson.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_BUFFERED,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = QZ_DATA_INSTALLATION,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 1.0,
    .beamwidth_ltrack = 1.0,
};

}  // namespace

extern "C" {

int qzr_info_reson7k3(QZR_INFO_PARAMS) { return qz::format_info(kReson7k3, QZR_INFO_ARGS); }

int qzr_register_reson7k3(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_reson7k3, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 89: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
