// Attribute table, info and register functions of the SeaBeam formats.
#include "sonarcore/io/qz_format_attributes.hpp"
#include "sonarcore/formats/seabeam/qzr_sb2000.h"
#include "sonarcore/formats/seabeam/qzr_sb2100.h"
#include "sonarcore/formats/seabeam/qzr_sbfixed.h"
#include "sonarcore/formats/seabeam/qzr_sbifremr.h"
#include "sonarcore/formats/seabeam/qzr_sbsioswb.h"
#include "sonarcore/formats/seabeam/qzsys_sb.h"
#include "sonarcore/formats/seabeam/qzsys_sb2000.h"
#include "sonarcore/formats/seabeam/qzsys_sb2100.h"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_SBSIOMRG, .system = QZ_SYS_SB, .format_name = "SBSIOMRG", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBSIOMRG\nInformal Description: SIO merge Sea Beam\nAttributes:           Sea Beam, bathymetry, 16 beams, binary, uncentered,\n                      SIO.\n"},
    {.format = QZF_SBSIOCEN, .system = QZ_SYS_SB, .format_name = "SBSIOCEN", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBSIOCEN\nInformal Description: SIO centered Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      SIO.\n"},
    {.format = QZF_SBSIOLSI, .system = QZ_SYS_SB, .format_name = "SBSIOLSI", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBSIOLSI\nInformal Description: SIO LSI Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered, \n                      obsolete, SIO.\n"},
    {.format = QZF_SBURICEN, .system = QZ_SYS_SB, .format_name = "SBURICEN", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBURICEN\nInformal Description: URI Sea Beam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      URI.\n"},
    {.format = QZF_SBURIVAX, .system = QZ_SYS_SB, .format_name = "SBURIVAX", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBURIVAX\nInformal Description: URI Sea Beam from VAX\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      VAX byte order, URI.\n"},
    {.format = QZF_SBSIOSWB, .system = QZ_SYS_SB, .format_name = "SBSIOSWB", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBSIOSWB\nInformal Description: SIO Swath-bathy SeaBeam\nAttributes:           Sea Beam, bathymetry, 19 beams, binary, centered,\n                      SIO.\n"},
    {.format = QZF_SBIFREMR, .system = QZ_SYS_SB, .format_name = "SBIFREMR", .system_name = "SB",
     .beams_bath_max = 19, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.67, .beamwidth_ltrack = 2.67,
     .format_description = "Format name:          QZF_SBIFREMR\nInformal Description: IFREMER Archive SeaBeam\nAttributes:           Sea Beam, bathymetry, 19 beams, ascii, centered,\n                      IFREMER.\n"},
    {.format = QZF_SB2000SB, .system = QZ_SYS_SB2000, .format_name = "SB2000SB", .system_name = "SB2000",
     .beams_bath_max = 121, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_SB2000SB\nInformal Description: SIO Swath-bathy SeaBeam 2000 format\nAttributes:           SeaBeam 2000, bathymetry, 121 beams, \n                      binary,  SIO.\n"},
    {.format = QZF_SB2000SS, .system = QZ_SYS_SB2000, .format_name = "SB2000SS", .system_name = "SB2000",
     .beams_bath_max = 0, .beams_amp_max = 0, .pixels_ss_max = 2000,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_SB2000SS\nInformal Description: SIO Swath-bathy SeaBeam 2000 format\nAttributes:           SeaBeam 2000, sidescan,\n                      1000 pixels for 4-bit sidescan,\n                      2000 pixels for 12+-bit sidescan,\n                      binary,  SIO.\n"},
    {.format = QZF_SB2100RW, .system = QZ_SYS_SB2100, .format_name = "SB2100RW", .system_name = "SB2100",
     .beams_bath_max = 151, .beams_amp_max = 151, .pixels_ss_max = 2000,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_SB2100RW\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry, amplitude \n                      and sidescan, 151 beams and 2000 pixels, ascii \n                      with binary sidescan, SeaBeam Instruments.\n"},
    {.format = QZF_SB2100B1, .system = QZ_SYS_SB2100, .format_name = "SB2100B1", .system_name = "SB2100",
     .beams_bath_max = 151, .beams_amp_max = 151, .pixels_ss_max = 2000,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_SB2100B1\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry, amplitude \n                      and sidescan, 151 beams bathymetry,\n                      2000 pixels sidescan, binary,\n                      SeaBeam Instruments and V-RTA.\n"},
    {.format = QZF_SB2100B2, .system = QZ_SYS_SB2100, .format_name = "SB2100B2", .system_name = "SB2100",
     .beams_bath_max = 151, .beams_amp_max = 151, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 1, .traveltime = 1,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_VELOCITY_PROFILE, .beamwidth_xtrack = 2.0, .beamwidth_ltrack = 2.0,
     .format_description = "Format name:          QZF_SB2100B2\nInformal Description: SeaBeam 2100 series vender format\nAttributes:           SeaBeam 2100, bathymetry and amplitude,  \n                      151 beams bathymetry,\n                      binary,\n                      SeaBeam Instruments and V-RTA.\n"},
};

// The classic Sea Beam store's slots, shared by formats 11 to 17.
constexpr qz::DriverSlots sb_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem, qz_slot_read_ping_t rt,
                                   qz_slot_write_ping_t wt) {
  // Only four functions vary from format to format: the pair that sets up and takes down the
  // format, and the ping reader and writer. The rest work on the shared qzsys_sb store. Slots not
  // named here, such as extract_svp, insert_svp and gains, keep the default that DriverSlots gives
  // them. Designated initializers have to follow the member order of DriverSlots, so a new slot
  // goes in at its declared place and not simply at the end.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_sb_alloc, .store_free = qzsys_sb_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_sb_dimensions,
      .extract = qzsys_sb_extract, .insert = qzsys_sb_insert,
      .extract_nav = qzsys_sb_extract_nav, .insert_nav = qzsys_sb_insert_nav,
      .extract_altitude = qzsys_sb_extract_altitude,
      .ttimes = qzsys_sb_ttimes, .detects = qzsys_sb_detects, .copyrecord = qzsys_sb_copy,
  };
}
// The set is built at compile time from function addresses, so it exists before any start-up code
// runs and depends on no initialisation order. The parameter types of sb_slots stop a function of
// the wrong signature, but not one that belongs to another format, so the four suffixes on each of
// these lines have to be checked by eye.
constexpr qz::DriverSlots kSbsiomrgSlots = sb_slots(qzr_alm_sbsiomrg, qzr_dem_sbsiomrg, qzr_rt_sbsiomrg, qzr_wt_sbsiomrg);
// The table describes SBSIOMRG as 16 uncentered beams and this format as 19 centered ones, yet
// both rows give 19 as beams_bath_max and both sets use the qzsys_sb store. All that this set adds
// for the difference in layout is the four functions passed here.
constexpr qz::DriverSlots kSbsiocenSlots = sb_slots(qzr_alm_sbsiocen, qzr_dem_sbsiocen, qzr_rt_sbsiocen, qzr_wt_sbsiocen);
// The table calls this layout obsolete, but it is registered with a writer as well as a reader.
// sb_slots puts whatever it is given into .write_ping without a check, so a format meant for
// reading only would have to be told apart by the wt argument on its line.
constexpr qz::DriverSlots kSbsiolsiSlots = sb_slots(qzr_alm_sbsiolsi, qzr_dem_sbsiolsi, qzr_rt_sbsiolsi, qzr_wt_sbsiolsi);
// Of the fifteen slots that sb_slots fills, eleven are the same in all seven sets; format_alloc,
// format_free, read_ping and write_ping are the ones that differ. A change of store function is
// therefore made once, in sb_slots, and reaches this format together with its six neighbours.
constexpr qz::DriverSlots kSburicenSlots = sb_slots(qzr_alm_sburicen, qzr_dem_sburicen, qzr_rt_sburicen, qzr_wt_sburicen);
// By its description this format differs from SBURICEN in its VAX byte order. The store functions
// are common to both, so values have to be in the machine's own order once they are in the store:
// the conversion belongs in the reader and its reverse in the writer, not in extract or insert.
constexpr qz::DriverSlots kSburivaxSlots = sb_slots(qzr_alm_sburivax, qzr_dem_sburivax, qzr_rt_sburivax, qzr_wt_sburivax);
// This format shares its record framing with the SeaBeam 2000 formats (the labelled 36-byte
// header) but its store with the classic ones. The store decides which slot function applies, so
// it is built with sb_slots; sb2000_slots would hand a qzsys_sb store to functions written for
// qzsys_sb2000.
constexpr qz::DriverSlots kSbsioswbSlots = sb_slots(qzr_alm_sbsioswb, qzr_dem_sbsioswb, qzr_rt_sbsioswb, qzr_wt_sbsioswb);
// This is the one format of the seven described as ascii; the other six are binary. Parsing and
// printing of text stay behind the read and write slots, and the store that comes out has the same
// type as for the binary formats, which is why the other eleven slots need no variant.
constexpr qz::DriverSlots kSbifremrSlots = sb_slots(qzr_alm_sbifremr, qzr_dem_sbifremr, qzr_rt_sbifremr, qzr_wt_sbifremr);
// The SeaBeam 2000 store's slots, shared by formats 32 and 33.
constexpr qz::DriverSlots sb2000_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem, qz_slot_read_ping_t rt,
                                       qz_slot_write_ping_t wt) {
  // The same store functions serve a bathymetry and a sidescan format, so they have to cope with a
  // store without beams as well as one without pixels: the table gives 121 beams and 0 pixels for
  // SB2000SB, 0 beams and 2000 pixels for SB2000SS. No sound velocity slot is named, so a profile
  // record is reached through the store's own svp fields.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_sb2000_alloc, .store_free = qzsys_sb2000_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_sb2000_dimensions,
      .extract = qzsys_sb2000_extract, .insert = qzsys_sb2000_insert,
      .extract_nav = qzsys_sb2000_extract_nav, .insert_nav = qzsys_sb2000_insert_nav,
      .extract_altitude = qzsys_sb2000_extract_altitude,
      .ttimes = qzsys_sb2000_ttimes, .detects = qzsys_sb2000_detects, .copyrecord = qzsys_sb2000_copy,
  };
}
// The two SeaBeam 2000 readers have matching types but are not interchangeable. The tests expect
// this one to answer a sidescan record with the non-fatal error -9 and the sidescan reader to do
// the same with a bathymetry record, while profiles and comments come through either of them.
constexpr qz::DriverSlots kSb2000sbSlots = sb2000_slots(qzr_alm_sb2000sb, qzr_dem_sb2000sb, qzr_rt_sb2000sb, qzr_wt_sb2000sb);
// The first two arguments have to come from the same format, because what format_alloc sets up for
// an open file is what format_free later takes down. A mixed pair would still compile, as both
// formats pass functions of the same types.
constexpr qz::DriverSlots kSb2000ssSlots = sb2000_slots(qzr_alm_sb2000ss, qzr_dem_sb2000ss, qzr_rt_sb2000ss, qzr_wt_sb2000ss);
// The SeaBeam 2100 store's slots, shared by formats 41, 42 and 43.
constexpr qz::DriverSlots sb2100_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem, qz_slot_read_ping_t rt,
                                       qz_slot_write_ping_t wt) {
  // This is the fullest of the three sets: beyond what the other two fill it names extract_svp,
  // insert_svp and gains. They stand in the middle because of the declaration order, the svp pair
  // between extract_altitude and ttimes, and gains between detects and copyrecord.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_sb2100_alloc, .store_free = qzsys_sb2100_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_sb2100_dimensions,
      .extract = qzsys_sb2100_extract, .insert = qzsys_sb2100_insert,
      .extract_nav = qzsys_sb2100_extract_nav, .insert_nav = qzsys_sb2100_insert_nav,
      .extract_altitude = qzsys_sb2100_extract_altitude,
      .extract_svp = qzsys_sb2100_extract_svp, .insert_svp = qzsys_sb2100_insert_svp,
      .ttimes = qzsys_sb2100_ttimes, .detects = qzsys_sb2100_detects, .gains = qzsys_sb2100_gains,
      .copyrecord = qzsys_sb2100_copy,
  };
}
// The format with ascii records has a set to itself, whereas the two binary formats share the next
// one. All three fill the same qzsys_sb2100 store, so a field added to that store has to be
// considered in both reader and writer pairs.
constexpr qz::DriverSlots kSb2100rwSlots = sb2100_slots(qzr_alm_sb2100rw, qzr_dem_sb2100rw, qzr_rt_sb2100rw, qzr_wt_sb2100rw);
// One set stands for two formats, SB2100B1 and SB2100B2. It holds nothing that says which of them
// is open, so the shared functions have to learn that at run time. In the table the two differ in
// pixels_ss_max, 2000 against 0, so a change to sidescan handling in these functions should be
// tried with both.
constexpr qz::DriverSlots kSb2100biSlots = sb2100_slots(qzr_alm_sb2100bi, qzr_dem_sb2100bi, qzr_rt_sb2100bi, qzr_wt_sb2100bi);
// clang-format on

}  // namespace

// Each line passes the whole table and not a row, so the first argument is what ties a format to
// its row and its functions. Twelve lines match twelve rows but use eleven slot sets, because
// sb2100b1 and sb2100b2 pass the same one. A new format needs a row, a slot set and a line here;
// nothing in the slot argument shows whether it belongs to the name beside it.
QZR_FORMAT_WITH_DRIVER(sbsiomrg, kFormats, kSbsiomrgSlots)
QZR_FORMAT_WITH_DRIVER(sbsiocen, kFormats, kSbsiocenSlots)
QZR_FORMAT_WITH_DRIVER(sbsiolsi, kFormats, kSbsiolsiSlots)
QZR_FORMAT_WITH_DRIVER(sburicen, kFormats, kSburicenSlots)
QZR_FORMAT_WITH_DRIVER(sburivax, kFormats, kSburivaxSlots)
QZR_FORMAT_WITH_DRIVER(sbsioswb, kFormats, kSbsioswbSlots)
QZR_FORMAT_WITH_DRIVER(sbifremr, kFormats, kSbifremrSlots)
QZR_FORMAT_WITH_DRIVER(sb2000sb, kFormats, kSb2000sbSlots)
QZR_FORMAT_WITH_DRIVER(sb2000ss, kFormats, kSb2000ssSlots)
QZR_FORMAT_WITH_DRIVER(sb2100rw, kFormats, kSb2100rwSlots)
QZR_FORMAT_WITH_DRIVER(sb2100b1, kFormats, kSb2100biSlots)
QZR_FORMAT_WITH_DRIVER(sb2100b2, kFormats, kSb2100biSlots)
