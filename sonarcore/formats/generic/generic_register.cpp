// Attribute table, info and register functions of the Generic interchange formats.
//
// Formats 71, 72 and 121 have drivers: their register functions set the slots
// the driver and system module support. The others set no slot, so opening
// such a file fails at open with error 3 (no format_alloc).
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/formats/generic/qzr_generic.h"
#include "sonarcore/formats/generic/qzr_gsfgenmb.h"
#include "sonarcore/qzsys_gsf.h"
#include "sonarcore/qzsys_vrtaih.h"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_QZVRTAIH, QZ_SYS_VRTAIH, 0, 0, 0, "QZVRTAIH", "VRTAIH",
     "Format name:          QZF_QZVRTAIH\nInformal Description: V-RTA in-house generic multibeam\nAttributes:           Data from all sonar systems, bathymetry, \n                      amplitude and sidescan, variable beams and pixels, \n                      binary, centered, V-RTA.\n",
     1, QZ_FILETYPE_STDIO, 1, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_TOVEXQZ1, QZ_SYS_VRTAIH, 0, 0, 0, "TOVEXQZ1", "VRTAIH",
     "Format name:          QZF_TOVEXQZ1\nInformal Description: TOVEX TRN swath bathymetry\nAttributes:           Downsampled bathymetry from multibeam sonars, \n                      bathymetry only, variable beams, binary, TOVEX\n",
     1, QZ_FILETYPE_STDIO, 1, 0, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_GSFGENMB, QZ_SYS_GSF, 254, 254, 8192, "GSFGENMB", "GSF",
     "Format name:          QZF_GSFGENMB\nInformal Description: Leidos Generic Sensor Format (GSF) version GSF-v03.09\nAttributes:           variable beams,  bathymetry and amplitude,\n                      binary, single files, Leidos (formerly SAIC).\n",
     1, QZ_FILETYPE_GSF, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 0.0, 0.0},
    {QZF_OMGHDCSJ, QZ_SYS_HDCS, 1440, 1440, 1024, "OMGHDCSJ", "HDCS",
     "Format name:          QZF_OMGHDCSJ\nInformal Description: UNB OMG HDCS format\nAttributes:           variable beam bathymetry and\n                      amplitude, variable pixel sidescan, binary,\n\t\t      UNB\n",
     -2, QZ_FILETYPE_STDIO, 1, 1, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_HYSWEEP1, QZ_SYS_HYSWEEP, 512, 512, 1024, "HYSWEEP1", "HYSWEEP",
     "Format name:          QZF_HYSWEEP1\nInformal Description: HYSWEEP multibeam data format\nAttributes:           Many multibeam sonars, \n                      bathymetry, amplitude\n                      variable beams, ascii, HYPACK.\n",
     1, QZ_FILETYPE_STDIO, 1, 1, 1, QZ_DATA_HEADER, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_VELOCITY_PROFILE, 1.0, 1.0},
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

QZR_FORMAT_INFO(qzvrtaih, kFormats)
extern "C" int qzr_register_qzvrtaih(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_qzvrtaih, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->format_alloc = qzr_alm_qzvrtaih;
  d->format_free = qzr_dem_qzvrtaih;
  d->read_ping = qzr_rt_qzvrtaih;
  d->write_ping = qzr_wt_qzvrtaih;
  set_vrtaih_slots(d);
  return status;
}

QZR_FORMAT_INFO(tovexqz1, kFormats)
extern "C" int qzr_register_tovexqz1(int verbose, void *sonarcore_ptr, int *error) {
  const int status = qz::register_attributes(verbose, sonarcore_ptr, qzr_info_tovexqz1, error);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->format_alloc = qzr_alm_tovexqz1;
  d->format_free = qzr_dem_tovexqz1;
  d->read_ping = qzr_rt_tovexqz1;
  d->write_ping = qzr_wt_tovexqz1;
  set_vrtaih_slots(d);
  return status;
}

QZR_FORMAT_INFO(gsfgenmb, kFormats)
extern "C" int qzr_register_gsfgenmb(int verbose, void *sonarcore_ptr, int *error) {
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

QZR_FORMAT_WITHOUT_DRIVER(omghdcsj, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hysweep1, kFormats)
