// Register and info functions of the Kongsberg kmall format.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// Format 261 (QZF_KEMKMALL)
constexpr qz::FormatAttributes kKemkmall{
    .format = QZF_KEMKMALL,
    .system = QZ_SYS_KMBES,
    .beams_bath_max = 1024,
    .beams_amp_max = 1024,
    .pixels_ss_max = 2048,
    .format_name = "KEMKMALL",
    .system_name = "KMBES",
    .format_description = "Format name:          QZF_KEMKMALL\nInformal Description: Kongsberg multibeam echosounder system kmall datagram format\nAttributes:           Kongsberg fourth generation multibeam sonars (EM2040, EM712, \n                      EM304, EM124), bathymetry, amplitude, backscatter, variable beams, \n                      binary datagrams, Kongsberg.\n",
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
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 1.0,
    .beamwidth_ltrack = 1.0,
};

}  // namespace

extern "C" {

int qzr_info_kemkmall(QZR_INFO_PARAMS) { return qz::format_info(kKemkmall, QZR_INFO_ARGS); }

int qzr_register_kemkmall(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_kemkmall, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 261: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
