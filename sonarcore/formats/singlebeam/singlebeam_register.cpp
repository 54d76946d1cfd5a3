// Attribute table, info and register functions of the Single-beam, navigation and SEG-Y trace formats.
#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// clang-format off
constexpr qz::FormatAttributes kFormats[] = {
    {.format = QZF_SEGYSEGY, .system = QZ_SYS_SINGLEBEAM, .format_name = "SEGYSEGY", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_SEGY, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_SEGYSEGY\nInformal Description: SEGY seismic data format\nAttributes:           seismic or subbottom trace data,\n                      single beam bathymetry, nav,\n                      binary, SEG (SIOSEIS variant)\n"},
    {.format = QZF_MGD77DAT, .system = QZ_SYS_SINGLEBEAM, .format_name = "MGD77DAT", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_MGD77DAT\nInformal Description: NGDC MGD77 underway geophysics format\nAttributes:           single beam bathymetry, nav, magnetics,\n                      gravity, ascii, NOAA NGDC\n"},
    {.format = QZF_ASCIIXYZ, .system = QZ_SYS_SINGLEBEAM, .format_name = "ASCIIXYZ", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 4.0, .beamwidth_ltrack = 4.0,
     .format_description = "Format name:          QZF_ASCIIXYZ\nInformal Description: Generic XYZ sounding format\nAttributes:           XYZ (lon lat depth) ASCII soundings, generic\n"},
    {.format = QZF_ASCIIYXZ, .system = QZ_SYS_SINGLEBEAM, .format_name = "ASCIIYXZ", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 4.0, .beamwidth_ltrack = 4.0,
     .format_description = "Format name:          QZF_ASCIIYXZ\nInformal Description: Generic YXZ sounding format\nAttributes:           YXZ (lat lon depth) ASCII soundings, generic\n"},
    {.format = QZF_HYDROB93, .system = QZ_SYS_SINGLEBEAM, .format_name = "HYDROB93", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 5.0, .beamwidth_ltrack = 5.0,
     .format_description = "Format name:         QZF_HYDROB93\nInformal Description: NGDC binary hydrographic sounding format\nAttributes:           XYZ (lon lat depth) binary soundings\n"},
    {.format = QZF_TOVEXROV, .system = QZ_SYS_SINGLEBEAM, .format_name = "TOVEXROV", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_TOVEXROV\nInformal Description: TOVEX ROV navigation format\nAttributes:           ROV navigation, TOVEX\n"},
    {.format = QZF_QZPRONAV, .system = QZ_SYS_SINGLEBEAM, .format_name = "QZPRONAV", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_QZPRONAV\nInformal Description: QZ-Suite simple navigation format\nAttributes:           navigation, TOVEX\n"},
    {.format = QZF_ASCIIXYT, .system = QZ_SYS_SINGLEBEAM, .format_name = "ASCIIXYT", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 4.0, .beamwidth_ltrack = 4.0,
     .format_description = "Format name:          QZF_ASCIIXYT\nInformal Description: Generic XYT sounding format\nAttributes:           XYT (lon lat topography) ASCII soundings, generic\n"},
    {.format = QZF_ASCIIYXT, .system = QZ_SYS_SINGLEBEAM, .format_name = "ASCIIYXT", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 1, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 4.0, .beamwidth_ltrack = 4.0,
     .format_description = "Format name:          QZF_ASCIIYXT\nInformal Description: Generic YXT sounding format\nAttributes:           YXT (lat lon topograpy) ASCII soundings, generic\n"},
    {.format = QZF_TOVEROV2, .system = QZ_SYS_SINGLEBEAM, .format_name = "TOVEROV2", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_TOVEROV2\nInformal Description: TOVEX ROV navigation format\nAttributes:           ROV navigation, TOVEX\n"},
    {.format = QZF_HIR2RNAV, .system = QZ_SYS_SINGLEBEAM, .format_name = "HIR2RNAV", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 0,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_NONE, .attitude_source = QZ_DATA_NONE,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_HIR2RNAV\nInformal Description: SIO GDC R2R navigation format\nAttributes:           R2R navigation, ascii, SIO\n"},
    {.format = QZF_MGD77TXT, .system = QZ_SYS_SINGLEBEAM, .format_name = "MGD77TXT", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_MGD77TXT\nInformal Description: NGDC MGD77 underway geophysics format\nAttributes:           single beam bathymetry, nav, magnetics, gravity,\n                      122 byte ascii records with CRLF line breaks, NOAA NGDC\n"},
    {.format = QZF_MGD77TAB, .system = QZ_SYS_SINGLEBEAM, .format_name = "MGD77TAB", .system_name = "SINGLEBEAM",
     .beams_bath_max = 1, .beams_amp_max = 0, .pixels_ss_max = 0,
     .numfile = qz::kOneFile, .filetype = QZ_FILETYPE_STDIO, .variable_beams = 0, .traveltime = 1,
     .beam_flagging = 0, .platform_source = QZ_DATA_NONE, .nav_source = QZ_DATA_DATA,
     .sensordepth_source = QZ_DATA_DATA, .heading_source = QZ_DATA_DATA, .attitude_source = QZ_DATA_DATA,
     .svp_source = QZ_DATA_NONE, .beamwidth_xtrack = 0.0, .beamwidth_ltrack = 0.0,
     .format_description = "Format name:          QZF_MGD77TAB\nInformal Description: NGDC MGD77 underway geophysics format\nAttributes:           single beam bathymetry, nav, magnetics, gravity,\n                      122 byte ascii records with CRLF line breaks, NOAA NGDC\n"},
};
// Slots every single-beam format installs; the driver's own four differ.
constexpr qz::DriverSlots singlebeam_slots(qz_slot_format_alloc_t alm, qz_slot_format_free_t dem,
                                           qz_slot_read_ping_t rt, qz_slot_write_ping_t wt) {
  // The arguments must come in the order alm, dem, rt, wt. The alm and dem functions share one
  // signature, as do rt and wt, so a swapped pair would still compile and the wrong one would run.
  // Designated initializers must follow the order in which DriverSlots declares its members. Slots
  // not named here, such as pingnumber and segynumber, keep whatever default that type gives them.
  // The ttimes slot is installed even for formats whose attribute row has traveltime 0, so its
  // presence does not show that a format has travel times.
  return {
      .format_alloc = alm, .format_free = dem,
      .store_alloc = qzsys_singlebeam_alloc, .store_free = qzsys_singlebeam_deall,
      .read_ping = rt, .write_ping = wt,
      .dimensions = qzsys_singlebeam_dimensions,
      .extract = qzsys_singlebeam_extract, .insert = qzsys_singlebeam_insert,
      .extract_nav = qzsys_singlebeam_extract_nav, .insert_nav = qzsys_singlebeam_insert_nav,
      .extract_altitude = qzsys_singlebeam_extract_altitude,
      .ttimes = qzsys_singlebeam_ttimes, .detects = qzsys_singlebeam_detects,
      .copyrecord = qzsys_singlebeam_copy,
  };
}

// Like the other tables below, this is a compile-time constant with static storage: it is complete
// before any code runs, so registration does not depend on start-up order, and its address stays
// valid for the whole run.
constexpr qz::DriverSlots kQzpronavSlots =
    singlebeam_slots(qzr_alm_qzpronav, qzr_dem_qzpronav, qzr_rt_qzpronav, qzr_wt_qzpronav);
// HIR2RNAV is the one row in kFormats that gives QZ_DATA_NONE as its heading and attitude source.
// The shared extract functions are installed all the same, and extraction copies the heading from
// the store without looking at that attribute, so a caller who needs to know whether the heading
// is real has to consult the attributes.
constexpr qz::DriverSlots kHir2rnavSlots =
    singlebeam_slots(qzr_alm_hir2rnav, qzr_dem_hir2rnav, qzr_rt_hir2rnav, qzr_wt_hir2rnav);
// The three MGD77 rows agree in every attribute except format, name and description. What sets the
// formats apart in use is the driver, so each has its own four functions and its own table.
constexpr qz::DriverSlots kMgd77datSlots =
    singlebeam_slots(qzr_alm_mgd77dat, qzr_dem_mgd77dat, qzr_rt_mgd77dat, qzr_wt_mgd77dat);
// The TXT and TAB descriptions differ only in the format name, so the text shown to a user does
// not tell how the two layouts differ; that knowledge lies in these functions and the next four.
constexpr qz::DriverSlots kMgd77txtSlots =
    singlebeam_slots(qzr_alm_mgd77txt, qzr_dem_mgd77txt, qzr_rt_mgd77txt, qzr_wt_mgd77txt);
constexpr qz::DriverSlots kMgd77tabSlots =
    singlebeam_slots(qzr_alm_mgd77tab, qzr_dem_mgd77tab, qzr_rt_mgd77tab, qzr_wt_mgd77tab);
// SEG-Y needs two slots more than the shared set. They are added in a constexpr function because
// the finished table is constant and cannot be altered afterwards.
constexpr qz::DriverSlots segysegy_slots() {
  // Starting from the shared set means that a slot added to singlebeam_slots reaches SEG-Y too,
  // without a second list to keep in step.
  qz::DriverSlots slots = singlebeam_slots(qzr_alm_segysegy, qzr_dem_segysegy, qzr_rt_segysegy, qzr_wt_segysegy);
  // Installed for this format alone among those registered here. The function sees the descriptor
  // but no store, so it has to be asked while the descriptor still stands at the trace of
  // interest.
  slots.pingnumber = qzsys_singlebeam_pingnumber;
  // Answers with three numbers, line, shot and cdp, where the ping number slot answers with one.
  // The store has a field for each of the three as well, but this call is not given a store to
  // read them from.
  slots.segynumber = qzsys_singlebeam_segynumber;
  return slots;
}
// Declaring the result constexpr forces the function to run during compilation, so a step in it
// that cannot be evaluated then stops the build instead of moving the work to start-up.
constexpr qz::DriverSlots kSegysegySlots = segysegy_slots();
// HYDROB93 is the one row whose beam widths, 5.0 and 5.0, equal those that extraction writes into
// the descriptor. The other rows say 0.0 or 4.0, yet after a survey record is extracted the
// descriptor holds 5.0 for them too. Changing a width in kFormats therefore does not change what
// is seen after an extract.
constexpr qz::DriverSlots kHydrob93Slots =
    singlebeam_slots(qzr_alm_hydrob93, qzr_dem_hydrob93, qzr_rt_hydrob93, qzr_wt_hydrob93);
// Must stay above kAsciiOtherSlots, which is computed from it. This table keeps the family's own
// detects function, so among the four ASCII column orders only ASCIIXYZ answers through
// qzsys_singlebeam_detects.
constexpr qz::DriverSlots kAsciixyzSlots =
    singlebeam_slots(qzr_alm_asciixyz, qzr_dem_asciixyz, qzr_rt_asciixyz, qzr_wt_asciixyz);
// The other three column orders answer detects through the core's fallback.
constexpr qz::DriverSlots without_detects(qz::DriverSlots slots) {
  // The argument is a copy, so clearing the slot here leaves the table passed in as it was. Null
  // is what sends the caller to the fallback; the other slots pass through unchanged.
  slots.detects = nullptr;
  return slots;
}
// One table is enough for ASCIIYXZ, ASCIIXYT and ASCIIYXT because they use the same driver
// functions. The slots hold nothing that tells the orders apart, so the driver has to learn the
// column order from the descriptor it is given. Any slot changed in kAsciixyzSlots changes here as
// well, apart from detects.
constexpr qz::DriverSlots kAsciiOtherSlots = without_detects(kAsciixyzSlots);
// TOVEXROV and TOVEROV2 have equal attributes and the same informal description, so only the
// format id, the name and the driver functions separate them. Mixing up the two tables would leave
// the attributes looking right while files were read with the wrong layout.
constexpr qz::DriverSlots kTovexrovSlots =
    singlebeam_slots(qzr_alm_tovexrov, qzr_dem_tovexrov, qzr_rt_tovexrov, qzr_wt_tovexrov);
constexpr qz::DriverSlots kToverov2Slots =
    singlebeam_slots(qzr_alm_toverov2, qzr_dem_toverov2, qzr_rt_toverov2, qzr_wt_toverov2);

// clang-format on

}  // namespace

// Every line passes the whole of kFormats and not a single row, so the row has to be found from
// the format. A new format needs three things that agree: a row in kFormats, a slot table, and a
// line here pairing its name with that table. Pairing a name with another format's table still
// compiles, since the tables share one type. The lines stand outside the unnamed namespace because
// names declared inside it cannot be reached from other source files.
QZR_FORMAT_WITH_DRIVER(segysegy, kFormats, kSegysegySlots)
QZR_FORMAT_WITH_DRIVER(mgd77dat, kFormats, kMgd77datSlots)
QZR_FORMAT_WITH_DRIVER(asciixyz, kFormats, kAsciixyzSlots)
QZR_FORMAT_WITH_DRIVER(asciiyxz, kFormats, kAsciiOtherSlots)
QZR_FORMAT_WITH_DRIVER(hydrob93, kFormats, kHydrob93Slots)
QZR_FORMAT_WITH_DRIVER(tovexrov, kFormats, kTovexrovSlots)
QZR_FORMAT_WITH_DRIVER(qzpronav, kFormats, kQzpronavSlots)
QZR_FORMAT_WITH_DRIVER(asciixyt, kFormats, kAsciiOtherSlots)
QZR_FORMAT_WITH_DRIVER(asciiyxt, kFormats, kAsciiOtherSlots)
QZR_FORMAT_WITH_DRIVER(toverov2, kFormats, kToverov2Slots)
QZR_FORMAT_WITH_DRIVER(hir2rnav, kFormats, kHir2rnavSlots)
QZR_FORMAT_WITH_DRIVER(mgd77txt, kFormats, kMgd77txtSlots)
QZR_FORMAT_WITH_DRIVER(mgd77tab, kFormats, kMgd77tabSlots)
