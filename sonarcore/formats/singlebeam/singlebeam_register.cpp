// Attribute table, info and register functions of the Single-beam, navigation and SEG-Y trace formats.
#include "sonarcore/io/qz_format_attributes.hpp"

namespace {

// {format, system, beams bath, beams amp, pixels ss, name, system name,
//  description,
//  numfile, filetype, variable beams, traveltime, flagging, sources: platform, nav, depth, heading, attitude, svp,
//  beamwidth xtrack, ltrack}
constexpr qz::FormatAttributes kFormats[] = {
    {QZF_SEGYSEGY, QZ_SYS_SINGLEBEAM, 1, 0, 0, "SEGYSEGY", "SINGLEBEAM",
     "Format name:          QZF_SEGYSEGY\nInformal Description: SEGY seismic data format\nAttributes:           seismic or subbottom trace data,\n                      single beam bathymetry, nav,\n                      binary, SEG (SIOSEIS variant)\n",
     1, QZ_FILETYPE_SEGY, 0, 1, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_MGD77DAT, QZ_SYS_SINGLEBEAM, 1, 0, 0, "MGD77DAT", "SINGLEBEAM",
     "Format name:          QZF_MGD77DAT\nInformal Description: NGDC MGD77 underway geophysics format\nAttributes:           single beam bathymetry, nav, magnetics,\n                      gravity, ascii, NOAA NGDC\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_ASCIIXYZ, QZ_SYS_SINGLEBEAM, 1, 0, 0, "ASCIIXYZ", "SINGLEBEAM",
     "Format name:          QZF_ASCIIXYZ\nInformal Description: Generic XYZ sounding format\nAttributes:           XYZ (lon lat depth) ASCII soundings, generic\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 4.0, 4.0},
    {QZF_ASCIIYXZ, QZ_SYS_SINGLEBEAM, 1, 0, 0, "ASCIIYXZ", "SINGLEBEAM",
     "Format name:          QZF_ASCIIYXZ\nInformal Description: Generic YXZ sounding format\nAttributes:           YXZ (lat lon depth) ASCII soundings, generic\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 4.0, 4.0},
    {QZF_HYDROB93, QZ_SYS_SINGLEBEAM, 1, 0, 0, "HYDROB93", "SINGLEBEAM",
     "Format name:         QZF_HYDROB93\nInformal Description: NGDC binary hydrographic sounding format\nAttributes:           XYZ (lon lat depth) binary soundings\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 5.0, 5.0},
    {QZF_TOVEXROV, QZ_SYS_SINGLEBEAM, 1, 0, 0, "TOVEXROV", "SINGLEBEAM",
     "Format name:          QZF_TOVEXROV\nInformal Description: TOVEX ROV navigation format\nAttributes:           ROV navigation, TOVEX\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_QZPRONAV, QZ_SYS_SINGLEBEAM, 1, 0, 0, "QZPRONAV", "SINGLEBEAM",
     "Format name:          QZF_QZPRONAV\nInformal Description: QZ-Suite simple navigation format\nAttributes:           navigation, TOVEX\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_ASCIIXYT, QZ_SYS_SINGLEBEAM, 1, 0, 0, "ASCIIXYT", "SINGLEBEAM",
     "Format name:          QZF_ASCIIXYT\nInformal Description: Generic XYT sounding format\nAttributes:           XYT (lon lat topography) ASCII soundings, generic\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 4.0, 4.0},
    {QZF_ASCIIYXT, QZ_SYS_SINGLEBEAM, 1, 0, 0, "ASCIIYXT", "SINGLEBEAM",
     "Format name:          QZF_ASCIIYXT\nInformal Description: Generic YXT sounding format\nAttributes:           YXT (lat lon topograpy) ASCII soundings, generic\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 1, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 4.0, 4.0},
    {QZF_TOVEROV2, QZ_SYS_SINGLEBEAM, 1, 0, 0, "TOVEROV2", "SINGLEBEAM",
     "Format name:          QZF_TOVEROV2\nInformal Description: TOVEX ROV navigation format\nAttributes:           ROV navigation, TOVEX\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_HIR2RNAV, QZ_SYS_SINGLEBEAM, 0, 0, 0, "HIR2RNAV", "SINGLEBEAM",
     "Format name:          QZF_HIR2RNAV\nInformal Description: SIO GDC R2R navigation format\nAttributes:           R2R navigation, ascii, SIO\n",
     1, QZ_FILETYPE_STDIO, 0, 0, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0, 0, 0.0, 0.0},
    {QZF_MGD77TXT, QZ_SYS_SINGLEBEAM, 1, 0, 0, "MGD77TXT", "SINGLEBEAM",
     "Format name:          QZF_MGD77TXT\nInformal Description: NGDC MGD77 underway geophysics format\nAttributes:           single beam bathymetry, nav, magnetics, gravity,\n                      122 byte ascii records with CRLF line breaks, NOAA NGDC\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
    {QZF_MGD77TAB, QZ_SYS_SINGLEBEAM, 1, 0, 0, "MGD77TAB", "SINGLEBEAM",
     "Format name:          QZF_MGD77TAB\nInformal Description: NGDC MGD77 underway geophysics format\nAttributes:           single beam bathymetry, nav, magnetics, gravity,\n                      122 byte ascii records with CRLF line breaks, NOAA NGDC\n",
     1, QZ_FILETYPE_STDIO, 0, 1, 0, 0, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA, 0, 0.0, 0.0},
};

}  // namespace

QZR_FORMAT_WITHOUT_DRIVER(segysegy, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(mgd77dat, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(asciixyz, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(asciiyxz, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hydrob93, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(tovexrov, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(qzpronav, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(asciixyt, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(asciiyxt, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(toverov2, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(hir2rnav, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(mgd77txt, kFormats)
QZR_FORMAT_WITHOUT_DRIVER(mgd77tab, kFormats)
