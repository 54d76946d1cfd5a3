// Attribute table, info and register functions of the STN Atlas formats.
#include "sonarcore/formats/atlas/qzr_atlas.h"
#include "sonarcore/formats/atlas/qzsys_atlas.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_HSDS2RAW, .system = QZ_SYS_ATLAS, .format_name = "HSDS2RAW", .system_name = "ATLAS",
     .beams_bath_max = 1440, .beams_amp_max = 1440, .pixels_ss_max = 4096,
     .numfile = qz::kDriverNamesFile3, .filetype = QZ_FILETYPE_XDR, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_HSDS2RAW\nInformal Description: STN Atlas raw multibeam format\nAttributes:           STN Atlas multibeam sonars, \n                      Hydrosweep DS2, Hydrosweep MD, \n                      Fansweep 10, Fansweep 20, \n                      bathymetry, amplitude, and sidescan,\n                      up to 1440 beams and 4096 pixels,\n                      XDR binary, STN Atlas.\n"},
    {.format = QZF_HSDS2VTL, .system = QZ_SYS_ATLAS, .format_name = "HSDS2VTL", .system_name = "ATLAS",
     .beams_bath_max = 1440, .beams_amp_max = 1440, .pixels_ss_max = 4096,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_XDR, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_HSDS2VTL\nInformal Description: V-RTA HSDS2 processing format\nAttributes:           STN Atlas multibeam sonars, \n                      Hydrosweep DS2, Hydrosweep MD, \n                      Fansweep 10, Fansweep 20, \n                      bathymetry, amplitude, and sidescan,\n                      up to 1440 beams and 4096 pixels,\n                      XDR binary, V-RTA.\n"},
};

// Slots of formats 182 and 183: their own driver functions, the store's
// slots from the shared system module.
constexpr qz::DriverSlots atlas_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem,
                                      qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
  // Slots not named here keep the defaults of DriverSlots. C++ wants designators in the order the
  // members are declared, so a new slot must go in at its place in that order, not simply at the
  // end. The store functions are the same for both formats, which works because both drivers fill
  // a qzsys_atlas.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_atlas_alloc, .store_free = qzsys_atlas_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_atlas_dimensions,
      .extract = qzsys_atlas_extract, .insert = qzsys_atlas_insert,
      .extract_nav = qzsys_atlas_extract_nav, .insert_nav = qzsys_atlas_insert_nav,
      .extract_altitude = qzsys_atlas_extract_altitude,
      .ttimes = qzsys_atlas_ttimes, .detects = qzsys_atlas_detects,
      .copyrecord = qzsys_atlas_copy,
  };
}

// The arguments go by position: alloc, free, read, write. The read and write functions have the
// same signature, and so do alloc and free, so the compiler would not notice a swapped pair. The
// write function of this format reports success but writes nothing.
constexpr qz::DriverSlots kHsds2rawSlots =
    atlas_slots(qzr_alm_hsds2raw, qzr_dem_hsds2raw, qzr_rt_hsds2raw, qzr_wt_hsds2raw);
// Only these four functions differ from the slots above. A change to the shared part in
// atlas_slots reaches both formats.
constexpr qz::DriverSlots kHsds2vtlSlots =
    atlas_slots(qzr_alm_hsds2vtl, qzr_dem_hsds2vtl, qzr_rt_hsds2vtl, qzr_wt_hsds2vtl);
// clang-format on

}  // namespace

// Both lines pass the same two-row table, so only the name and the slots tell the formats apart.
// Keep them in step: the name of one format with the slots of the other would have its files read
// by the wrong driver. A further format needs a table row, a slots constant and a line here.
QZR_FORMAT_WITH_DRIVER(hsds2raw, kFormats, kHsds2rawSlots)
QZR_FORMAT_WITH_DRIVER(hsds2vtl, kFormats, kHsds2vtlSlots)
