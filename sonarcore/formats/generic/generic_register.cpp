// Register and info functions of the Generic interchange formats.
//
// One constexpr attribute row per format; each info
// function reports its row, each register function fills the descriptor's
// attributes through the info function and then sets the driver slots that
// the format's driver and system module support. Slots of a driver not yet
// written stay null: opening such a file fails with error 3 from the read
// slot. A driver issue adds its slot assignments in the marked place.
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/formats/generic/qzr_generic.h"
#include "sonarcore/qzsys_gsf.h"
#include "sonarcore/qzsys_vrtaih.h"

namespace {

// Format 71 (QZF_QZVRTAIH)
constexpr qz::FormatAttributes kQzvrtaih{
    .format = QZF_QZVRTAIH,
    .system = QZ_SYS_VRTAIH,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "QZVRTAIH",
    .system_name = "VRTAIH",
    .format_description = "Format name:          QZF_QZVRTAIH\nInformal Description: V-RTA in-house generic multibeam\nAttributes:           Data from all sonar systems, bathymetry, \n                      amplitude and sidescan, variable beams and pixels, \n                      binary, centered, V-RTA.\n",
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
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 72 (QZF_TOVEXQZ1)
constexpr qz::FormatAttributes kTovexqz1{
    .format = QZF_TOVEXQZ1,
    .system = QZ_SYS_VRTAIH,
    .beams_bath_max = 0,
    .beams_amp_max = 0,
    .pixels_ss_max = 0,
    .format_name = "TOVEXQZ1",
    .system_name = "VRTAIH",
    .format_description = "Format name:          QZF_TOVEXQZ1\nInformal Description: TOVEX TRN swath bathymetry\nAttributes:           Downsampled bathymetry from multibeam sonars, \n                      bathymetry only, variable beams, binary, TOVEX\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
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

// Format 121 (QZF_GSFGENMB)
constexpr qz::FormatAttributes kGsfgenmb{
    .format = QZF_GSFGENMB,
    .system = QZ_SYS_GSF,
    .beams_bath_max = 254,
    .beams_amp_max = 254,
    .pixels_ss_max = 8192,
    .format_name = "GSFGENMB",
    .system_name = "GSF",
    .format_description = "Format name:          QZF_GSFGENMB\nInformal Description: Leidos Generic Sensor Format (GSF) version GSF-v03.09\nAttributes:           variable beams,  bathymetry and amplitude,\n                      binary, single files, Leidos (formerly SAIC).\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_GSF,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = 0,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 0.0,
    .beamwidth_ltrack = 0.0,
};

// Format 151 (QZF_OMGHDCSJ)
constexpr qz::FormatAttributes kOmghdcsj{
    .format = QZF_OMGHDCSJ,
    .system = QZ_SYS_HDCS,
    .beams_bath_max = 1440,
    .beams_amp_max = 1440,
    .pixels_ss_max = 1024,
    .format_name = "OMGHDCSJ",
    .system_name = "HDCS",
    .format_description = "Format name:          QZF_OMGHDCSJ\nInformal Description: UNB OMG HDCS format\nAttributes:           variable beam bathymetry and\n                      amplitude, variable pixel sidescan, binary,\n\t\t      UNB\n",
    .numfile = -2,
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

// Format 201 (QZF_HYSWEEP1)
constexpr qz::FormatAttributes kHysweep1{
    .format = QZF_HYSWEEP1,
    .system = QZ_SYS_HYSWEEP,
    .beams_bath_max = 512,
    .beams_amp_max = 512,
    .pixels_ss_max = 1024,
    .format_name = "HYSWEEP1",
    .system_name = "HYSWEEP",
    .format_description = "Format name:          QZF_HYSWEEP1\nInformal Description: HYSWEEP multibeam data format\nAttributes:           Many multibeam sonars, \n                      bathymetry, amplitude\n                      variable beams, ascii, HYPACK.\n",
    .numfile = 1,
    .filetype = QZ_FILETYPE_STDIO,
    .variable_beams = 1,
    .traveltime = 1,
    .beam_flagging = 1,
    .platform_source = QZ_DATA_HEADER,
    .nav_source = QZ_DATA_DATA,
    .sensordepth_source = QZ_DATA_DATA,
    .heading_source = QZ_DATA_DATA,
    .attitude_source = QZ_DATA_DATA,
    .svp_source = QZ_DATA_VELOCITY_PROFILE,
    .beamwidth_xtrack = 1.0,
    .beamwidth_ltrack = 1.0,
};


// The store slots that formats 71 and 72 share.
void set_vrtaih_slots(qz_io_descriptor *d) {
  d->store_alloc = qzsys_vrtaih_alloc;
  d->store_free = qzsys_vrtaih_deall;
  d->dimensions = qzsys_vrtaih_dimensions;
  d->sonartype = qzsys_vrtaih_sonartype;
  d->sidescantype = qzsys_vrtaih_sidescantype;
  d->sensorhead = qzsys_vrtaih_sensorhead;
  d->extract = qzsys_vrtaih_extract;
  d->insert = qzsys_vrtaih_insert;
  d->extract_nav = qzsys_vrtaih_extract_nav;
  d->insert_nav = qzsys_vrtaih_insert_nav;
  d->extract_altitude = qzsys_vrtaih_extract_altitude;
  d->insert_altitude = qzsys_vrtaih_insert_altitude;
  d->ttimes = qzsys_vrtaih_ttimes;
  d->detects = qzsys_vrtaih_detects;
  d->copyrecord = qzsys_vrtaih_copy;
}

}  // namespace

extern "C" {

int qzr_info_qzvrtaih(QZR_INFO_PARAMS) { return qz::format_info(kQzvrtaih, QZR_INFO_ARGS); }

int qzr_register_qzvrtaih(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_qzvrtaih, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->format_alloc = qzr_alm_qzvrtaih;
  d->format_free = qzr_dem_qzvrtaih;
  d->read_ping = qzr_rt_qzvrtaih;
  d->write_ping = qzr_wt_qzvrtaih;
  set_vrtaih_slots(d);
  return status;
}

int qzr_info_tovexqz1(QZR_INFO_PARAMS) { return qz::format_info(kTovexqz1, QZR_INFO_ARGS); }

int qzr_register_tovexqz1(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_tovexqz1, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->format_alloc = qzr_alm_tovexqz1;
  d->format_free = qzr_dem_tovexqz1;
  d->read_ping = qzr_rt_tovexqz1;
  d->write_ping = qzr_wt_tovexqz1;
  set_vrtaih_slots(d);
  return status;
}

int qzr_info_gsfgenmb(QZR_INFO_PARAMS) { return qz::format_info(kGsfgenmb, QZR_INFO_ARGS); }

int qzr_register_gsfgenmb(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_gsfgenmb, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->format_alloc = qzr_alm_gsfgenmb;
  d->format_free = qzr_dem_gsfgenmb;
  d->store_alloc = qzsys_gsf_alloc;
  d->store_free = qzsys_gsf_deall;
  d->read_ping = qzr_rt_gsfgenmb;
  d->write_ping = qzr_wt_gsfgenmb;
  d->dimensions = qzsys_gsf_dimensions;
  d->sonartype = qzsys_gsf_sonartype;
  d->sidescantype = qzsys_gsf_sidescantype;
  d->extract = qzsys_gsf_extract;
  d->insert = qzsys_gsf_insert;
  d->extract_nav = qzsys_gsf_extract_nav;
  d->insert_nav = qzsys_gsf_insert_nav;
  d->extract_altitude = qzsys_gsf_extract_altitude;
  d->insert_altitude = qzsys_gsf_insert_altitude;
  d->extract_svp = qzsys_gsf_extract_svp;
  d->insert_svp = qzsys_gsf_insert_svp;
  d->ttimes = qzsys_gsf_ttimes;
  d->detects = qzsys_gsf_detects;
  d->copyrecord = qzsys_gsf_copy;
  d->extract_rawss = nullptr;
  d->insert_rawss = nullptr;
  return status;
}

int qzr_info_omghdcsj(QZR_INFO_PARAMS) { return qz::format_info(kOmghdcsj, QZR_INFO_ARGS); }

int qzr_register_omghdcsj(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_omghdcsj, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 151: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

int qzr_info_hysweep1(QZR_INFO_PARAMS) { return qz::format_info(kHysweep1, QZR_INFO_ARGS); }

int qzr_register_hysweep1(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_hysweep1, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Driver slots of format 201: none yet (the driver issue assigns d->format_alloc, d->read_ping, ... here).
  (void)d;
  return status;
}

}  // extern "C"
