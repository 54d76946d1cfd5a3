// Attribute table, info and register functions of the Lidar and photogrammetry formats.
#include "sonarcore/formats/lidar/qzsys_3datdepthlidar.h"
#include "sonarcore/formats/lidar/qzsys_3ddwissl.h"
#include "sonarcore/formats/lidar/qzsys_stereopair.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_3DDEPTHP, .system = QZ_SYS_3DATDEPTHLIDAR, .format_name = "3DDEPTHP", .system_name = "3DATDEPTHLIDAR",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.02, .beamwidth_ltrack = 0.02,
     .format_description = "Format name:          QZF_3DDEPTHP\nInformal Description: 3DatDepth prototype binary swath mapping LIDAR format\nAttributes:           3DatDepth LIDAR, variable pulses, bathymetry and amplitude, \n                      binary, 3DatDepth.\n"},
    {.format = QZF_3DWISSLR, .system = QZ_SYS_3DDWISSL, .format_name = "3DWISSLR", .system_name = "3DWISSLR",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.02, .beamwidth_ltrack = 0.02,
     .format_description = "Format name:          QZF_3DWISSLR\nInformal Description: 3D at Depth Wide Swath Subsea Lidar (WiSSL) raw format\n           Attributes: 3D at Depth lidar, variable pulses, bathymetry and amplitude, \n                      binary, 3D at Depth.\n"},
    {.format = QZF_3DWISSLP, .system = QZ_SYS_3DDWISSL, .format_name = "3DWISSLP", .system_name = "3DWISSLP",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.02, .beamwidth_ltrack = 0.02,
     .format_description = "Format name:          QZF_3DWISSLP\nInformal Description: 3D at Depth Wide Swath Subsea Lidar (WiSSL) processing format\n           Attributes: 3D at Depth lidar, variable pulses, bathymetry and amplitude, \n                      binary, TOVEX.\n"},
    {.format = QZF_PHOTGRAM, .system = QZ_SYS_STEREOPAIR, .format_name = "PHOTGRAM", .system_name = "STEREOPAIR",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_BUFFERED, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_PHOTGRAM\nInformal Description: Example format\nAttributes:           Name the relevant sensor(s), \n                      what data types are supported\n                      how many beams and pixels, file type (ascii, binary, netCDF), Organization that defined this format.\n"},
};

// Slots that are not named here, such as sensorhead and the two index table slots, take the
// member's default in DriverSlots. Designated initializers must follow the order in which
// DriverSlots declares its members, so a new entry goes in at its declared place and not simply at
// the end. The store slots and the format's own functions must agree on one store type:
// qzr_alm_3ddepthp makes the descriptor's store with the same qzsys_3datdepthlidar_alloc, and the
// read and write functions cast the pointer they get to that type without a check.
constexpr qz::DriverSlots k3ddepthpSlots{
    .format_alloc = qzr_alm_3ddepthp, .format_free = qzr_dem_3ddepthp,
    .store_alloc = qzsys_3datdepthlidar_alloc, .store_free = qzsys_3datdepthlidar_deall,
    .read_ping = qzr_rt_3ddepthp, .write_ping = qzr_wt_3ddepthp,
    .dimensions = qzsys_3datdepthlidar_dimensions,
    .preprocess = qzsys_3datdepthlidar_preprocess,
    .extract = qzsys_3datdepthlidar_extract, .insert = qzsys_3datdepthlidar_insert,
    .extract_nav = qzsys_3datdepthlidar_extract_nav, .insert_nav = qzsys_3datdepthlidar_insert_nav,
    .extract_altitude = qzsys_3datdepthlidar_extract_altitude,
    .extract_svp = qzsys_3datdepthlidar_extract_svp, .insert_svp = qzsys_3datdepthlidar_insert_svp,
    .ttimes = qzsys_3datdepthlidar_ttimes, .detects = qzsys_3datdepthlidar_detects,
    .copyrecord = qzsys_3datdepthlidar_copy,
};
// Formats 232 and 233 share the store's slots; only the raw format indexes.
constexpr qz::DriverSlots wissl_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem, qz_slot_read_ping_t rt,
                                      qz_slot_write_ping_t wt, qz_slot_indextablefix_t fix,
                                      qz_slot_indextableapply_t apply) {
  // Only the six parameters differ between the two formats; the rest names the functions of the
  // one store, so a change here reaches both. The parameters have the slots' own types, so a
  // driver function with another signature fails to compile rather than being called wrongly.
  // Being constexpr, the function builds its result at compile time and the tables below need no
  // initialization at startup, whatever the order in which source files are initialized.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_3ddwissl_alloc, .store_free = qzsys_3ddwissl_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_3ddwissl_dimensions,
      .preprocess = qzsys_3ddwissl_preprocess,
      .sensorhead = qzsys_3ddwissl_sensorhead,
      .extract = qzsys_3ddwissl_extract, .insert = qzsys_3ddwissl_insert,
      .extract_nav = qzsys_3ddwissl_extract_nav, .insert_nav = qzsys_3ddwissl_insert_nav,
      .extract_altitude = qzsys_3ddwissl_extract_altitude,
      .extract_svp = qzsys_3ddwissl_extract_svp, .insert_svp = qzsys_3ddwissl_insert_svp,
      .ttimes = qzsys_3ddwissl_ttimes, .detects = qzsys_3ddwissl_detects,
      .copyrecord = qzsys_3ddwissl_copy,
      .indextablefix = fix, .indextableapply = apply,
  };
}
// The arguments go by position: allocate, free, read, write, then the index table's fix and apply.
// Allocate and free, or read and write, can share a signature, so a swapped pair might still
// compile; keep the order of the parameter list.
constexpr qz::DriverSlots k3dwisslrSlots = wissl_slots(qzr_alm_3dwisslr, qzr_dem_3dwisslr, qzr_rt_3dwisslr,
                                                       qzr_wt_3dwisslr, qzsys_3ddwissl_indextablefix,
                                                       qzsys_3ddwissl_indextableapply);
// The two null pointers fill the index table slots explicitly, which leaves this format without
// index functions while its other store slots equal those of the raw format.
constexpr qz::DriverSlots k3dwisslpSlots =
    wissl_slots(qzr_alm_3dwisslp, qzr_dem_3dwisslp, qzr_rt_3dwisslp, qzr_wt_3dwisslp, nullptr, nullptr);
// This store names a different set of slots from the lidars: it adds pingnumber, sonartype,
// sidescantype and extract_nnav, and has no entry for preprocess, detects or the sound velocity
// profile pair. It is written out rather than passed through wissl_slots because no store function
// is shared. The same rule on the order of designators holds, which is why pingnumber stands
// directly after dimensions and extract_nnav between the two nav slots.
constexpr qz::DriverSlots kPhotgramSlots{
    .format_alloc = qzr_alm_photgram, .format_free = qzr_dem_photgram,
    .store_alloc = qzsys_stereopair_alloc, .store_free = qzsys_stereopair_deall,
    .read_ping = qzr_rt_photgram, .write_ping = qzr_wt_photgram,
    .dimensions = qzsys_stereopair_dimensions, .pingnumber = qzsys_stereopair_pingnumber,
    .sonartype = qzsys_stereopair_sonartype, .sidescantype = qzsys_stereopair_sidescantype,
    .extract = qzsys_stereopair_extract, .insert = qzsys_stereopair_insert,
    .extract_nav = qzsys_stereopair_extract_nav, .extract_nnav = qzsys_stereopair_extract_nnav,
    .insert_nav = qzsys_stereopair_insert_nav,
    .extract_altitude = qzsys_stereopair_extract_altitude,
    .ttimes = qzsys_stereopair_ttimes,
    .copyrecord = qzsys_stereopair_copy,
};
// clang-format on

}  // namespace

// The four lines match the four rows of kFormats, and each passes the whole table along with its
// own slots. A further format therefore needs a row in the table, a slot constant and a line here.
// The first argument is the lower-case name that also ends the driver functions' names, as in
// qzr_rt_3ddepthp, while the rows spell it in capitals. The lines stand outside the unnamed
// namespace, but can still use its constants because they are in the same source file.
QZR_FORMAT_WITH_DRIVER(3ddepthp, kFormats, k3ddepthpSlots)
QZR_FORMAT_WITH_DRIVER(3dwisslr, kFormats, k3dwisslrSlots)
QZR_FORMAT_WITH_DRIVER(3dwisslp, kFormats, k3dwisslpSlots)
QZR_FORMAT_WITH_DRIVER(photgram, kFormats, kPhotgramSlots)
