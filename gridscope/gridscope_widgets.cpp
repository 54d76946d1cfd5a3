// The widget tree of one view window: the main window and its nine dialogs,
// built from one table by one loop.
#include <X11/StringDefs.h>
#include <Xm/BulletinB.h>
#include <Xm/CascadeB.h>
#include <Xm/DialogS.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstring>
#include <iterator>

#include "gridscope/bx_utils.h"
#include "gridscope_callbacks.hpp"
#include "gridscope_internal.hpp"
#include "bx_tree.hpp"

namespace {

// A Motif font list in text form: comma-separated entries, each an X font name, an equals sign and
// the tag that a label's text uses to pick it. The pieces are adjacent literals which the compiler
// joins, so the comma closing the first line and the equals sign closing the second are part of
// the value, and losing either would fuse two entries or part a font from its tag. The size field
// counts tenths of a point, so 240 is the 24 of TimesBold24. Row 129 takes this list and its
// starting text asks for TimesMedium14.
constexpr const char *kVersionFonts =
    "-*-times-bold-r-*-*-*-240-*-*-*-*-iso8859-1=TimesBold24,-*-times-bold-r-*-*-*-120-*-*-*-*-iso8859-1=TimesBold12,"
    "-*-times-bold-r-*-*-*-140-*-*-*-*-iso8859-1=TimesBold14,-*-times-medium-r-*-*-*-140-*-*-*-*-iso8859-1="
    "TimesMedium14";
// Font list for row 131, whose text switches between the two tags line by line: TimesBold24 for
// the suite name and TimesBold14 for the rest. A tag in the label text has to be spelled exactly
// as it is here, because the tag is the sole link between a text segment and its font. Renaming
// one therefore means editing both this string and the row.
constexpr const char *kSuiteFonts =
    "-*-times-bold-r-*-*-*-140-*-*-*-*-iso8859-1=TimesBold14,-*-times-bold-r-*-*-*-240-*-*-*-*-iso8859-1=TimesBold24";
// Font list for row 133, which sets its first line in TimesBold24 and its subtitle in TimesBold18.
// The three lists are kept apart because each row hands its own list to its own label; a tag
// defined in one of them is not thereby known to a label using another. TimesBold18, for example,
// occurs in this list alone.
constexpr const char *kTitleFonts =
    "-*-times-bold-r-*-*-*-180-*-*-*-*-iso8859-1=TimesBold18,-*-times-bold-r-*-*-*-240-*-*-*-*-iso8859-1=TimesBold24";

using bx::Spec;

// Marks a geometry field that a row leaves unset. It has to be negative because 0 is a real
// coordinate here: row 218 sits at y 0 and row 51 at 0, 0. The fields are independent, so a row
// may give a size without a place, as row 84 does with N, N, 109, 28. Rows inside radio boxes,
// pulldowns and the scrolled window use it for x and y, since those Motif parents lay out their
// children themselves.
constexpr int N = -1;
using K = bx::Kind;
using W = bx::When;

// clang-format off
constexpr Spec kSpecs[] = {
  {1, nullptr, K::BulletinBoard, 0, nullptr, 76, 447, 801, 814, "resizePolicy=RESIZE_GROW", W::Destroy, do_gridscope_form_destroy},
  {2, "gridscope_pushButton_clearpicks", K::PushButton, 1, "Clear", 110, 410, 60, 30, "", W::Activate, do_gridscope_clearpicks},
  {3, "gridscope_pushButton_reset", K::PushButton, 1, "Reset", 60, 410, 50, 30, "", W::Activate, do_gridscope_reset_view},
  {4, "gridscope_radioBox_mouse", K::RadioBox, 1, nullptr, 10, 490, 131, 294, "borderWidth=2 spacing=0 isHomogeneous=False", W::Nothing, nullptr},
  {5, "gridscope_toggleButton_mode_rmove", K::ToggleButton, 4, "Pan & Zoom", N, N, N, 32, "shadowThickness=2 visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_rmode},
  {6, "gridscope_toggleButton_mode_rrotate", K::ToggleButton, 4, "Rotate Model", N, N, N, N, "shadowThickness=2 visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_rmode},
  {7, "gridscope_toggleButton_mode_rviewpoint", K::ToggleButton, 4, "Rotate View", N, N, N, N, "shadowThickness=2 visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_rmode},
  {8, "gridscope_toggleButton_mode_rshade", K::ToggleButton, 4, "Shading", N, N, N, N, "shadowThickness=2 visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_rmode},
  {9, "gridscope_toggleButton_mode_rarea", K::ToggleButton, 4, "Pick Area", N, N, N, N, "shadowThickness=2 visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_rmode},
  {10, "gridscope_toggleButton_mode_rsite", K::ToggleButton, 4, "Edit Sites", N, N, 125, 32, "shadowThickness=2 visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_rmode},
  {11, "gridscope_toggleButton_mode_rroute", K::ToggleButton, 4, "Edit Routes", N, N, 125, 32, "shadowThickness=2 visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_rmode},
  {12, "gridscope_toggleButton_mode_rnav", K::ToggleButton, 4, "Pick Nav", N, N, 125, 32, "shadowThickness=2 visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_rmode},
  {13, "gridscope_toggleButton_mode_rnavfile", K::ToggleButton, 4, "Pick Nav File", N, N, 125, 32, "shadowThickness=2 visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_rmode},
  {14, "gridscope_label_status", K::Label, 1, "Done.", 10, 450, 160, 30, "borderWidth=1 alignment=ALIGNMENT_BEGINNING background=White recomputeSize=False", W::Nothing, nullptr},
  {15, "gridscope_pushButton_fullrez", K::PushButton, 1, "Full", 10, 410, 50, 30, "", W::Activate, do_gridscope_full_render},
  {16, "gridscope_label_pickinfo", K::Label, 1,
   ":::t\"Pick Info:\":t\"Lon 1: -122.894345 W\":t\"Lat 1: 37.308996 N\":t\"Depth 1: -324.314 m\":t\"Lon 2: -122.545680 W\""
   ":t\"Lat 2: 36.640972 N\":t\"Depth 2: -2338.025 m\":t\"Bearing: 157.4 deg\"\"Distance: 80333.459 m\"",
   10, 240, 160, 160, "borderWidth=1 alignment=ALIGNMENT_BEGINNING background=White recomputeSize=False", W::Nothing, nullptr},
  {17, "gridscope_menuBar_gridscope", K::MenuBar, 1, nullptr, 10, 10, 87, 130, "orientation=VERTICAL", W::Nothing, nullptr},
  {18, "gridscope_cascadeButton_view", K::CascadeButton, 17, "View", 5, 5, 77, 24, "", W::Nothing, nullptr},
  {19, "gridscope_pulldownMenu_view", K::Pulldown, 17, nullptr, 168, 462, 211, 568, "", W::Nothing, nullptr},
  {20, "gridscope_toggleButton_display_2D", K::ToggleButton, 19, "Map Display", N, N, N, N, "", W::ValueChanged, do_gridscope_display_2D},
  {21, "gridscope_toggleButton_display_3D", K::ToggleButton, 19, "3D Display", N, N, N, N, "", W::ValueChanged, do_gridscope_display_3D},
  {22, "gridscope_separator10", K::Separator, 19, nullptr, N, N, N, N, "", W::Nothing, nullptr},
  {23, "gridscope_toggleButton_data_primary", K::ToggleButton, 19, "Topography", N, N, N, N, "", W::ValueChanged, do_gridscope_data_primary},
  {24, "gridscope_toggleButton_data_primaryslope", K::ToggleButton, 19, "Topography Slope", N, N, N, N, "", W::ValueChanged, do_gridscope_data_primaryslope},
  {25, "gridscope_toggleButton_data_secondary", K::ToggleButton, 19, "Overlay", N, N, N, N, "", W::ValueChanged, do_gridscope_data_secondary},
  {26, "gridscope_separator", K::Separator, 19, nullptr, N, N, N, N, "", W::Nothing, nullptr},
  {27, "gridscope_toggleButton_histogram", K::ToggleButton, 19, "Histogram Equalization", N, N, N, N, "", W::ValueChanged, do_gridscope_histogram},
  {28, "gridscope_separator21", K::Separator, 19, nullptr, N, N, N, N, "", W::Nothing, nullptr},
  {29, "gridscope_toggleButton_overlay_none", K::ToggleButton, 19, "No Shading", N, N, N, N, "", W::ValueChanged, do_gridscope_overlay_none},
  {30, "gridscope_toggleButton_overlay_illumination", K::ToggleButton, 19, "Shading by Illumination", N, N, N, N, "", W::ValueChanged, do_gridscope_overlay_illumination},
  {31, "gridscope_toggleButton_overlay_slope", K::ToggleButton, 19, "Shading by Slope", N, N, N, N, "", W::ValueChanged, do_gridscope_overlay_slope},
  {32, "gridscope_toggleButton_overlay_secondary", K::ToggleButton, 19, "Shading by Overlay", N, N, N, N, "", W::ValueChanged, do_gridscope_overlay_secondary},
  {33, "gridscope_separator1", K::Separator, 19, nullptr, N, N, N, N, "", W::Nothing, nullptr},
  {34, "gridscope_toggleButton_overlay_contour", K::ToggleButton, 19, "Topography Contours", N, N, N, N, "", W::ValueChanged, do_gridscope_overlay_contour},
  {35, "gridscope_toggleButton_site", K::ToggleButton, 19, "Sites", N, N, N, N, "", W::ValueChanged, do_gridscope_site},
  {36, "gridscope_toggleButton_route", K::ToggleButton, 19, "Routes", N, N, N, N, "", W::ValueChanged, do_gridscope_route},
  {37, "gridscope_toggleButton_nav", K::ToggleButton, 19, "Navigation", N, N, N, N, "", W::ValueChanged, do_gridscope_nav},
  {38, "gridscope_toggleButton_navdrape", K::ToggleButton, 19, "Draped Navigation", N, N, N, N, "", W::ValueChanged, do_gridscope_navdrape},
  {39, "gridscope_toggleButton_vector", K::ToggleButton, 19, "Vector", N, N, N, N, "", W::ValueChanged, do_gridscope_vector},
  {40, "gridscope_separator8", K::Separator, 19, nullptr, N, N, N, N, "", W::Nothing, nullptr},
  {41, "gridscope_toggleButton_colortable_haxby", K::ToggleButton, 19, "Haxby Colortable", N, N, N, N, "", W::ValueChanged, do_gridscope_colortable_haxby},
  {42, "gridscope_toggleButton_colortable_bright", K::ToggleButton, 19, "Bright Rainbow Colortable", N, N, N, N, "", W::ValueChanged, do_gridscope_colortable_bright},
  {43, "gridscope_toggleButton_colortable_muted", K::ToggleButton, 19, "Muted Rainbow Colortable", N, N, N, N, "", W::ValueChanged, do_gridscope_colortable_muted},
  {44, "gridscope_toggleButton_colortable_gray", K::ToggleButton, 19, "Grayscale Colortable", N, N, N, N, "", W::ValueChanged, do_gridscope_colortable_gray},
  {45, "gridscope_toggleButton_colortable_flat", K::ToggleButton, 19, "Flat Gray Colortable", N, N, N, N, "", W::ValueChanged, do_gridscope_colortable_flat},
  {46, "gridscope_toggleButton_colortable_sealevel1", K::ToggleButton, 19, "Sealevel1 Colortable", N, N, N, N, "", W::ValueChanged, do_gridscope_colortable_sealevel1},
  {47, "gridscope_toggleButton_colortable_sealevel2", K::ToggleButton, 19, "Sealevel2 Colortable", N, N, N, N, "", W::ValueChanged, do_gridscope_colortable_sealevel2},
  {48, "separator1", K::Separator, 19, nullptr, N, N, N, N, "", W::Nothing, nullptr},
  {49, "gridscope_toggleButton_profile", K::ToggleButton, 19, "Profile", N, N, N, N, "", W::ValueChanged, do_gridscope_view_profile},
  {50, "gridscope_cascadeButton_controls", K::CascadeButton, 17, "Controls", 5, 29, 77, 24, "", W::Nothing, nullptr},
  {51, "gridscope_pulldownMenu_controls", K::Pulldown, 17, nullptr, 0, 0, 144, 220, "", W::Nothing, nullptr},
  {52, "gridscope_pushButton_colorbounds", K::PushButton, 51, "Colors & Contours", N, N, N, N, "", W::Activate, do_gridscope_colorboundspopup},
  {53, "gridscope_pushButton_2dview", K::PushButton, 51, "2D Controls", N, N, N, N, "", W::Activate, do_gridscope_2dparmspopup},
  {54, "gridscope_pushButton_3dview", K::PushButton, 51, "3D Controls", N, N, N, N, "", W::Activate, do_gridscope_3dparmspopup},
  {55, "gridscope_pushButton_shadeparms", K::PushButton, 51, "Shading", N, N, N, N, "", W::Activate, do_gridscope_shadeparmspopup},
  {56, "gridscope_pushButton_resolution", K::PushButton, 51, "Resolution", N, N, N, N, "", W::Activate, do_gridscope_resolutionpopup},
  {57, "gridscope_pushButton_projections", K::PushButton, 51, "Projections", N, N, N, N, "", W::Activate, do_gridscope_projection_popup},
  {58, "gridscope_pushButton_sitelist", K::PushButton, 51, "Site List", N, N, N, N, "", W::Activate, do_gridscope_sitelistpopup},
  {59, "gridscope_pushButton_routelist", K::PushButton, 51, "Route List", N, N, N, N, "", W::Activate, do_gridscope_routelistpopup},
  {60, "gridscope_pushButton_navlist", K::PushButton, 51, "Navigation List", N, N, N, N, "", W::Activate, do_gridscope_navlistpopup},
  {61, "gridscope_cascadeButton_mouse", K::CascadeButton, 17, "Mouse", 5, 53, 77, 24, "", W::Nothing, nullptr},
  {62, "gridscope_pulldownMenu_mouse", K::Pulldown, 17, nullptr, 0, 0, 129, 220, "", W::Nothing, nullptr},
  {63, "gridscope_toggleButton_mode_move", K::ToggleButton, 62, "Pan & Zoom", N, N, N, N, "visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_mode},
  {64, "gridscope_toggleButton_mode_rotate", K::ToggleButton, 62, "Rotate Model", N, N, N, N, "visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_mode},
  {65, "gridscope_toggleButton_mode_viewpoint", K::ToggleButton, 62, "Rotate View", N, N, N, N, "visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_mode},
  {66, "gridscope_toggleButton_mode_shade", K::ToggleButton, 62, "Shading", N, N, N, N, "visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_mode},
  {67, "gridscope_toggleButton_mode_area", K::ToggleButton, 62, "Pick Area", N, N, N, N, "visibleWhenOff=False", W::ValueChanged, do_gridscope_mouse_mode},
  {68, "gridscope_toggleButton_mode_site", K::ToggleButton, 62, "Edit Sites", N, N, N, N, "", W::ValueChanged, do_gridscope_mouse_mode},
  {69, "gridscope_toggleButton_mode_route", K::ToggleButton, 62, "Edit Routes", N, N, N, N, "", W::ValueChanged, do_gridscope_mouse_mode},
  {70, "gridscope_toggleButton_mode_nav", K::ToggleButton, 62, "Select Nav", N, N, N, N, "", W::ValueChanged, do_gridscope_mouse_mode},
  {71, "gridscope_toggleButton_mode_navfile", K::ToggleButton, 62, "Select Nav File", N, N, N, N, "", W::ValueChanged, do_gridscope_mouse_mode},
  {72, "gridscope_cascadeButton_action", K::CascadeButton, 17, "Action", 5, 77, 77, 24, "", W::Nothing, nullptr},
  {73, "gridscope_pulldownMenu_action", K::Pulldown, 17, nullptr, 0, 0, 123, 28, "", W::Nothing, nullptr},
  {74, "gridscope_pushButton_help_about", K::PushButton, 73, "About Gridscope...", N, N, N, N, "", W::Activate, do_gridscope_aboutpopup},
  {75, "gridscope_cascadeButton_dismiss", K::CascadeButton, 17, "Dismiss", 5, 101, 77, 24, "", W::Nothing, nullptr},
  {76, "gridscope_pulldownMenu_dismiss", K::Pulldown, 17, nullptr, 0, 0, 67, 28, "", W::Nothing, nullptr},
  {77, "gridscope_pushButton_dismiss", K::PushButton, 76, "Dismiss", N, N, N, N, "", W::Activate, do_gridscope_dismiss},
  {78, "gridscope_label_mouse", K::Label, 1, ":::t\"Mouse Mode:\":t\"  R: Pick\":t\"  L: Pan\"\"  M: Zoom\"", 10, 150, 160, 80, "borderWidth=1 alignment=ALIGNMENT_BEGINNING background=White recomputeSize=False", W::Nothing, nullptr},
  {79, "gridscope_drawingArea_gridscope", K::DrawingArea, 1, nullptr, 180, 10, 590, 490, "borderWidth=1 background=white marginHeight=0 marginWidth=0", W::Nothing, nullptr},

  // colour bounds and contours
  {80, "gridscope_dialogShell_colorbounds", K::DialogShell, 1, "QZ3DView Colors & Contours", 1061, 1114, 440, 445, "deleteResponse=DO_NOTHING", W::Nothing, nullptr},
  {81, "gridscope_bulletinBoard_colorbounds", K::DialogBoard, 80, "Gridscope Colors and Contours", 1061, 1114, 440, 445, "resizePolicy=RESIZE_GROW autoUnmanage=False", W::Nothing, nullptr},
  {82, "gridscope_separator5", K::Separator, 81, nullptr, 10, 360, 410, 20, "", W::Nothing, nullptr},
  {83, "gridscope_radioBox_overlaymode", K::RadioBox, 81, nullptr, 30, 330, 227, 34, "orientation=HORIZONTAL isHomogeneous=False", W::Nothing, nullptr},
  {84, "gridscope_toggleButton_overlay_ctoh", K::ToggleButton, 83, "Cold-to-Hot", N, N, 109, 28, "", W::Nothing, nullptr},
  {85, "gridscope_toggleButton_overlay_htoc", K::ToggleButton, 83, "Hot-to-Cold", N, N, 109, 28, "", W::Nothing, nullptr},
  {86, "gridscope_textField_overlaymax", K::TextField, 81, nullptr, 310, 300, 110, 30, "", W::Nothing, nullptr},
  {87, "gridscope_label_overlaymax", K::Label, 81, "Maximum:", 230, 300, 80, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {88, "gridscope_textField_overlaymin", K::TextField, 81, nullptr, 110, 300, 110, 30, "", W::Nothing, nullptr},
  {89, "gridscope_label_overlaymin", K::Label, 81, "Minimum:", 30, 300, 80, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {90, "gridscope_label_overlaybounds", K::Label, 81, "Overlay Color Bounds:", 10, 270, 200, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {91, "gridscope_separator3", K::Separator, 81, nullptr, 10, 250, 410, 20, "", W::Nothing, nullptr},
  {92, "gridscope_radioBox_slopemode", K::RadioBox, 81, nullptr, 30, 220, 227, 34, "orientation=HORIZONTAL isHomogeneous=False", W::Nothing, nullptr},
  {93, "gridscope_toggleButton_slope_ctoh", K::ToggleButton, 92, "Cold-to-Hot", N, N, 109, 28, "", W::Nothing, nullptr},
  {94, "gridscope_toggleButton_slope_htoc", K::ToggleButton, 92, "Hot-to-Cold", N, N, 109, 28, "", W::Nothing, nullptr},
  {95, "gridscope_textField_slopemax", K::TextField, 81, nullptr, 310, 190, 110, 30, "", W::Nothing, nullptr},
  {96, "gridscope_label_slopemax", K::Label, 81, "Maximum:", 230, 190, 80, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {97, "gridscope_textField_slopemin", K::TextField, 81, nullptr, 110, 190, 110, 30, "", W::Nothing, nullptr},
  {98, "gridscope_label_slopemin", K::Label, 81, "Minimum:", 30, 190, 80, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {99, "gridscope_label_slopebounds", K::Label, 81, "Data Slope Color Bounds:", 10, 160, 200, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {100, "gridscope_radioBox_colormode", K::RadioBox, 81, nullptr, 30, 70, 227, 34, "orientation=HORIZONTAL isHomogeneous=False", W::Nothing, nullptr},
  {101, "gridscope_toggleButton_data_ctoh", K::ToggleButton, 100, "Cold-to-Hot", N, N, 109, 28, "", W::Nothing, nullptr},
  {102, "gridscope_toggleButton_data_htoc", K::ToggleButton, 100, "Hot-to-Cold", N, N, 109, 28, "", W::Nothing, nullptr},
  {103, "gridscope_textField_datamax", K::TextField, 81, nullptr, 310, 40, 110, 30, "", W::Nothing, nullptr},
  {104, "gridscope_textField_datamin", K::TextField, 81, nullptr, 110, 40, 110, 30, "", W::Nothing, nullptr},
  {105, "gridscope_label_colormax", K::Label, 81, "Maximum:", 230, 40, 80, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {106, "gridscope_label_colormin", K::Label, 81, "Minimum:", 30, 40, 80, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {107, "gridscope_label_colorbounds", K::Label, 81, "Data Color Bounds:", 10, 10, 180, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {108, "gridscope_separator2", K::Separator, 81, nullptr, 10, 140, 410, 20, "", W::Nothing, nullptr},
  {109, "gridscope_pushButton_colorbounds_apply", K::PushButton, 81, "Apply", 110, 380, 100, 50, "", W::Activate, do_gridscope_colorboundsapply},
  {110, "gridscope_label_contour", K::Label, 81, "Data Contour Interval (meters):", 10, 110, 230, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {111, "gridscope_textField_contours", K::TextField, 81, nullptr, 310, 110, 110, 30, "", W::Nothing, nullptr},
  {112, "gridscope_pushButton_colorbounds_dismiss", K::PushButton, 81, "Dismiss", 240, 380, 110, 50, "", W::Activate, do_gridscope_colorboundspopdown},

  // rendering resolution
  {113, "gridscope_dialogShell_resolution", K::DialogShell, 1, "QZ3DView Rendering Resolution", 1135, 1111, 291, 451, "deleteResponse=DO_NOTHING", W::Nothing, nullptr},
  {114, "gridscope_bulletinBoard_resolution", K::DialogBoard, 113, "Gridscope Rendering Resolution", 1135, 1111, 291, 451, "resizePolicy=RESIZE_GROW autoUnmanage=False", W::Nothing, nullptr},
  {115, "gridscope_scale_navmediumresolution", K::Scale, 114, "Medium Resolution Decimation", 10, 320, 260, 60, "minimum=1 maximum=10 value=2 scaleMultiple=1 decimalPoints=0 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", W::ValueChanged, do_gridscope_resolutionchange},
  {116, "gridscope_scale_navlowresolution", K::Scale, 114, "Low Resolution Decimation", 10, 240, 260, 60, "minimum=1 maximum=25 value=5 scaleMultiple=2 decimalPoints=0 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", W::ValueChanged, do_gridscope_resolutionchange},
  {117, "separator", K::Separator, 114, nullptr, 10, 180, 260, 20, "", W::Nothing, nullptr},
  {118, "gridscope_label_navrenderdecimation", K::Label, 114, "Nav Rendering Decimation", 10, 200, 270, 40, "", W::Nothing, nullptr},
  {119, "gridscope_label_gridrenderres", K::Label, 114, "Grid Rendering Resolution:", 10, 10, 270, 40, "", W::Nothing, nullptr},
  {120, "gridscope_scale_mediumresolution", K::Scale, 114, "Medium Resolution Dimension", 10, 120, 260, 63, "minimum=100 maximum=1000 value=300 scaleMultiple=100 decimalPoints=0 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", W::ValueChanged, do_gridscope_resolutionchange},
  {121, "gridscope_scale_lowresolution", K::Scale, 114, "Low Resolution Dimension", 10, 50, 260, 63, "minimum=10 maximum=500 value=100 scaleMultiple=50 decimalPoints=0 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", W::ValueChanged, do_gridscope_resolutionchange},
  {122, "gridscope_pushButton_resolution_dismiss", K::PushButton, 114, "Dismiss", 100, 400, 100, 40, "", W::Activate, do_gridscope_resolutionpopdown},

  // busy message
  {123, "gridscope_dialogShell_message", K::DialogShell, 1, nullptr, 1070, 1289, 421, 95, "deleteResponse=DO_NOTHING", W::Nothing, nullptr},
  {124, "gridscope_bulletinBoard_message", K::DialogBoard, 123, "Gridscope: Please wait...", 1070, 1289, 421, 95, "resizePolicy=RESIZE_GROW dialogStyle=DIALOG_FULL_APPLICATION_MODAL", W::Nothing, nullptr},
  {125, "gridscope_label_message", K::Label, 124, "QZ3Dview is doing something...", 10, 10, 400, 40, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {126, "gridscope_label_thanks", K::Label, 124, "Thank you for your patience.", 10, 50, 400, 40, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},

  // about
  {127, "gridscope_dialogShell_about", K::DialogShell, 1, nullptr, 1049, 1071, 463, 531, "deleteResponse=DO_NOTHING", W::Nothing, nullptr},
  {128, "gridscope_bulletinBoard_about", K::DialogBoard, 127, "About Gridscope...", 1049, 1071, 463, 531, "resizePolicy=RESIZE_GROW", W::Nothing, nullptr},
  {129, "gridscope_label_about_version", K::Label, 128, "::#TimesMedium14:t\"QZ-Suite Release\"#TimesMedium14\"\"", 10, 410, 440, 50, "recomputeSize=False", W::Nothing, nullptr, 0, kVersionFonts},
  {130, "gridscope_separator6", K::Separator, 128, nullptr, 10, 260, 440, 20, "", W::Nothing, nullptr},
  {131, "gridscope_label_about_qzsuite", K::Label, 128,
   "::#TimesBold14:t\"One component of the\"#TimesBold24\"QZ-Suite\"#TimesBold14:t\"\"#TimesBold14:t\"An open Source Software Package\""
   "#TimesBold14:t\"for Processing and Display\"#TimesBold14\"of Swath Sonar Data\"",
   10, 120, 440, 140, "", W::Nothing, nullptr, 0, kSuiteFonts},
  {132, "gridscope_separator7", K::Separator, 128, nullptr, 10, 100, 440, 20, "", W::Nothing, nullptr},
  {133, "gridscope_label_about_title", K::Label, 128, "::#TimesBold24\"Gridscope\"#TimesBold24:t\"\"#TimesBold18\"A 2D/3D Visualization API\"", 10, 10, 440, 90, "", W::Nothing, nullptr, 0, kTitleFonts},
  {134, "gridscope_pushButton_about_dismiss", K::PushButton, 128, "Dismiss", 170, 470, 120, 50, "", W::Activate, do_gridscope_aboutpopdown},

  // shading parameters
  {135, "gridscope_dialogShell_shadeparms", K::DialogShell, 1, nullptr, 1141, 1117, 280, 440, "deleteResponse=DO_NOTHING", W::Nothing, nullptr},
  {136, "gridscope_bulletinBoard_shadeparms", K::DialogBoard, 135, "Gridscope Shading Parameters", 1141, 1117, 280, 440, "resizePolicy=RESIZE_GROW autoUnmanage=False", W::Nothing, nullptr},
  {137, "gridscope_separator13", K::Separator, 136, nullptr, 10, 360, 260, 20, "", W::Nothing, nullptr},
  {138, "gridscope_textField_overlay_center", K::TextField, 136, nullptr, 160, 300, 110, 30, "", W::Nothing, nullptr},
  {139, "gridscope_label_overlay_center", K::Label, 136, "Center:", 60, 300, 100, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {140, "gridscope_label_overlayshade", K::Label, 136, "Shading by Overlay:", 10, 240, 200, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {141, "gridscope_radioBox_overlay_shade", K::RadioBox, 136, nullptr, 30, 330, 227, 34, "orientation=HORIZONTAL isHomogeneous=False", W::Nothing, nullptr},
  {142, "gridscope_toggleButton_overlay_shade_ctoh", K::ToggleButton, 141, "Cold-to-Hot", N, N, 109, 28, "", W::Nothing, nullptr},
  {143, "gridscope_toggleButton_overlay_shade_htoc", K::ToggleButton, 141, "Hot-to-Cold", N, N, 109, 28, "", W::Nothing, nullptr},
  {144, "gridscope_textField_overlay_amp", K::TextField, 136, nullptr, 160, 270, 110, 30, "", W::Nothing, nullptr},
  {145, "gridscope_label_overlay_amp", K::Label, 136, "Amplitude:", 60, 270, 100, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {146, "gridscope_separator15", K::Separator, 136, nullptr, 10, 220, 260, 20, "", W::Nothing, nullptr},
  {147, "gridscope_textField_slope_amp", K::TextField, 136, nullptr, 160, 190, 110, 30, "", W::Nothing, nullptr},
  {148, "gridscope_label_slope_amp", K::Label, 136, "Amplitude:", 50, 190, 110, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {149, "gridscope_label_slopeshade", K::Label, 136, "Shading by Slope:", 10, 160, 200, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {150, "gridscope_textField_illum_azi", K::TextField, 136, nullptr, 160, 70, 110, 30, "", W::Nothing, nullptr},
  {151, "gridscope_textField_illum_amp", K::TextField, 136, nullptr, 160, 40, 110, 30, "", W::Nothing, nullptr},
  {152, "gridscope_label_illum_azi", K::Label, 136, "Azimuth (degrees):", 20, 70, 140, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {153, "gridscope_label_illum_amp", K::Label, 136, "Amplitude:", 10, 40, 150, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {154, "gridscope_label_illumination", K::Label, 136, "Shading by Illumination:", 10, 10, 180, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {155, "gridscope_separator16", K::Separator, 136, nullptr, 10, 140, 260, 20, "", W::Nothing, nullptr},
  {156, "gridscope_pushButton_shadeparms_apply", K::PushButton, 136, "Apply", 20, 380, 100, 50, "", W::Activate, do_gridscope_shadeparmsapply},
  {157, "gridscope_label_illum_elev", K::Label, 136, "Elevation (degrees):", 10, 100, 150, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {158, "gridscope_textField_illum_elev", K::TextField, 136, nullptr, 160, 100, 110, 30, "", W::Nothing, nullptr},
  {159, "gridscope_pushButton_shadeparms_dismiss2", K::PushButton, 136, "Dismiss", 160, 380, 100, 50, "", W::Activate, do_gridscope_shadeparmspopdown},

  // 3-D parameters
  {160, "gridscope_dialogShell_3dparms", K::DialogShell, 1, nullptr, 1140, 1098, 281, 478, "deleteResponse=DO_NOTHING", W::Nothing, nullptr},
  {161, "gridscope_bulletinBoard_3dparms", K::DialogBoard, 160, "Gridscope 3D Parameters", 1140, 1098, 281, 478, "resizePolicy=RESIZE_GROW autoUnmanage=False", W::Nothing, nullptr},
  {162, "gridscope_textField_model_3dzoom", K::TextField, 161, nullptr, 160, 100, 110, 30, "", W::Nothing, nullptr},
  {163, "gridscope_label_model_3dzoom", K::Label, 161, "Zoom:", 60, 100, 100, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {164, "gridscope_separator11", K::Separator, 161, nullptr, 10, 320, 260, 20, "", W::Nothing, nullptr},
  {165, "gridscope_textField_view_3dzoom", K::TextField, 161, nullptr, 160, 240, 110, 30, "", W::Nothing, nullptr},
  {166, "gridscope_label_view_3dzoom", K::Label, 161, "Zoom:", 60, 240, 100, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {167, "gridscope_textField_view_3doffsety", K::TextField, 161, nullptr, 160, 370, 110, 30, "", W::Nothing, nullptr},
  {168, "gridscope_label_view_3doffsety", K::Label, 161, "Y:", 60, 370, 100, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {169, "gridscope_separator20", K::Separator, 161, nullptr, 10, 400, 260, 20, "", W::Nothing, nullptr},
  {170, "gridscope_textField_view_3doffsetx", K::TextField, 161, nullptr, 160, 340, 110, 30, "", W::Nothing, nullptr},
  {171, "gridscope_label_view_3doffsetx", K::Label, 161, "X:", 100, 340, 60, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {172, "gridscope_label_view_offset", K::Label, 161, "Pan:", 10, 340, 90, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {173, "gridscope_textField_view_elevation", K::TextField, 161, nullptr, 160, 210, 110, 30, "", W::Nothing, nullptr},
  {174, "gridscope_label_view_elevation", K::Label, 161, "Elevation (degrees):", 10, 210, 150, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {175, "gridscope_separator4", K::Separator, 161, nullptr, 10, 270, 260, 20, "", W::Nothing, nullptr},
  {176, "gridscope_textField_view_azimuth", K::TextField, 161, nullptr, 160, 180, 110, 30, "", W::Nothing, nullptr},
  {177, "gridscope_label_view_azimuth", K::Label, 161, "Azimuth (degrees):", 10, 180, 150, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {178, "gridscope_label_view", K::Label, 161, "View Orientation & Zoom:", 10, 150, 200, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {179, "gridscope_textField_model_elevation", K::TextField, 161, nullptr, 160, 70, 110, 30, "", W::Nothing, nullptr},
  {180, "gridscope_textField_model_azimuth", K::TextField, 161, nullptr, 160, 40, 110, 30, "", W::Nothing, nullptr},
  {181, "gridscope_label_model_elevation", K::Label, 161, "Elevation (degrees):", 10, 70, 150, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {182, "gridscope_label_model_azimuth", K::Label, 161, "Azimuth (degrees):", 20, 40, 140, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {183, "gridscope_label_model", K::Label, 161, "Model Orientation & Zoom:", 10, 10, 200, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {184, "gridscope_separator9", K::Separator, 161, nullptr, 10, 130, 260, 20, "", W::Nothing, nullptr},
  {185, "gridscope_pushButton_view_3d_apply", K::PushButton, 161, "Apply", 20, 420, 100, 50, "", W::Activate, do_gridscope_3dparmsapply},
  {186, "gridscope_label_exager", K::Label, 161, "Vertical Exageration:", 10, 290, 150, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {187, "gridscope_textField_exageration", K::TextField, 161, nullptr, 160, 290, 110, 30, "", W::Nothing, nullptr},
  {188, "gridscope_pushButton_view_3d_dismiss", K::PushButton, 161, "Dismiss", 160, 420, 100, 50, "", W::Activate, do_gridscope_3dparmspopdown},

  // 2-D parameters
  {189, "gridscope_dialogShell_2dparms", K::DialogShell, 1, nullptr, 1187, 1229, 187, 215, "deleteResponse=DO_NOTHING", W::Nothing, nullptr},
  {190, "gridscope_bulletinBoard_2dparms", K::DialogBoard, 189, "Gridscope 2D Parameters", 1187, 1229, 187, 215, "resizePolicy=RESIZE_GROW autoUnmanage=False", W::Nothing, nullptr},
  {191, "gridscope_textField_view_2dzoom", K::TextField, 190, nullptr, 70, 100, 110, 30, "", W::Nothing, nullptr},
  {192, "gridscope_label_view_2dzoom", K::Label, 190, "Zoom:", 10, 100, 60, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {193, "gridscope_textField_view_2doffsety", K::TextField, 190, nullptr, 70, 70, 110, 30, "", W::Nothing, nullptr},
  {194, "gridscope_label_view_2doffsety", K::Label, 190, "Y:", 20, 70, 50, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {195, "gridscope_separator14", K::Separator, 190, nullptr, 10, 130, 170, 20, "", W::Nothing, nullptr},
  {196, "gridscope_textField_view_2doffsetx", K::TextField, 190, nullptr, 70, 40, 110, 30, "", W::Nothing, nullptr},
  {197, "gridscope_label_view_2doffsetx", K::Label, 190, "X:", 20, 40, 50, 30, "alignment=ALIGNMENT_END", W::Nothing, nullptr},
  {198, "gridscope_label_2d_offset", K::Label, 190, "View Offset:", 10, 10, 90, 30, "alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr},
  {199, "gridscope_pushButton_view_2d_apply", K::PushButton, 190, "Apply", 20, 150, 70, 50, "", W::Activate, do_gridscope_2dparmsapply},
  {200, "gridscope_pushButton_view_2d_dismiss", K::PushButton, 190, "Dismiss", 100, 150, 70, 50, "", W::Activate, do_gridscope_2dparmspopdown},

  // projections
  {201, "gridscope_dialogShell_projection", K::DialogShell, 1, "Projections", 1098, 1193, 365, 288, "deleteResponse=DO_NOTHING", W::Nothing, nullptr},
  {202, "gridscope_bulletinBoard_projection", K::DialogBoard, 201, nullptr, 1098, 1193, 365, 288, "resizePolicy=RESIZE_GROW", W::Nothing, nullptr},
  {203, "gridscope_label_displayprojection", K::Label, 202, "Display Projection:", 210, 10, 150, 30, "", W::Nothing, nullptr},
  {204, "gridscope_radioBox_projection", K::RadioBox, 202, nullptr, 220, 40, 115, 96, "isHomogeneous=False", W::Nothing, nullptr},
  {205, "gridscope_toggleButton_geographic", K::ToggleButton, 204, "Geographic", N, N, 109, 28, "", W::ValueChanged, do_gridscope_display_geographic},
  {206, "gridscope_toggleButton_utm", K::ToggleButton, 204, "UTM", N, N, 109, 28, "", W::ValueChanged, do_gridscope_display_utm},
  {207, "gridscope_toggleButton_spheroid", K::ToggleButton, 204, "Spheroid", N, N, 109, 28, "", W::ValueChanged, do_gridscope_display_spheroid},
  {208, "gridscope_label_annotationstyle", K::Label, 202, "Annotation Style:", 20, 140, 150, 30, "", W::Nothing, nullptr},
  {209, "gridscope_radioBox_annotation", K::RadioBox, 202, nullptr, 40, 160, 115, 96, "isHomogeneous=False", W::Nothing, nullptr},
  {210, "gridscope_toggleButton_annotation_degreesminutes", K::ToggleButton, 209, "Degrees + Minutes", N, N, 109, 28, "", W::ValueChanged, do_gridscope_annotation_degreesminutes},
  {211, "gridscope_toggleButton_annotation_degreesdecimal", K::ToggleButton, 209, "Decimal Degrees", N, N, 109, 28, "", W::ValueChanged, do_gridscope_annotation_degreesdecimal},
  {212, "gridscope_label_projection", K::Label, 202, "Primary Grid Projection:", 10, 10, 190, 220, "borderWidth=1 alignment=ALIGNMENT_BEGINNING background=white", W::Nothing, nullptr},
  {213, "gridscope_pushButton_projection_dismiss", K::PushButton, 202, "Dismiss", 110, 240, 130, 40, "", W::Activate, do_gridscope_projection_popdown},

  // topographic profile
  {214, "gridscope_dialogShell_profile", K::DialogShell, 1, nullptr, 814, 1149, 934, 375, "deleteResponse=DO_NOTHING", W::Nothing, nullptr},
  {215, "gridscope_form_profile", K::DialogForm, 214, "Gridscope Profile Display", 814, 1149, 934, 375, "resizePolicy=RESIZE_GROW", W::Nothing, nullptr},
  {216, "gridscope_scale_profile_width", K::Scale, 215, "Display Width Multiple", 10, 263, 270, 62, "minimum=1 maximum=5 value=1 decimalPoints=0 scaleMultiple=1 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", W::ValueAndDrag, do_gridscope_profile_width},
  {217, "gridscope_scale_profile_slope", K::Scale, 215, "Slope Threshold", 10, 200, 270, 63, "minimum=1 maximum=200 value=200 decimalPoints=2 scaleMultiple=1 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", W::ValueAndDrag, do_gridscope_profile_slope},
  {218, "gridscope_scrolledWindow_profile", K::ScrolledWindow, 215, nullptr, 290, 0, 638, 365, "scrollingPolicy=AUTOMATIC", W::Nothing, nullptr},
  {219, "gridscope_drawingArea_profile", K::DrawingArea, 218, nullptr, N, N, 500, 240, "borderWidth=1 background=White", W::Nothing, nullptr},
  {220, "gridscope_profile_label_info", K::Label, 215, ":::t\"Profile Source: Route \":t\"Length: 1.0 km\":t\"Vertical Range: -100.5 to 512.0 m\"", 10, 0, 270, 130, "borderWidth=1 background=white recomputeSize=False", W::Nothing, nullptr},
  {221, "gridscope_scale_profile_exager", K::Scale, 215, "Vertical Exageration", 10, 140, 270, 60, "value=10 decimalPoints=1 showArrows=EACH_SIDE showValue=NEAR_SLIDER orientation=HORIZONTAL", W::ValueAndDrag, do_gridscope_profile_exager},
  {222, "gridscope_profile_pushButton_dismiss", K::PushButton, 215, "Dismiss", 90, 330, 110, 32, "", W::Activate, do_gridscope_profile_dismiss},
};
// clang-format on

static_assert(std::size(kSpecs) == GSC_NWIDGETS);
// The code below finds the row for position p as kSpecs[p - 1], so position 214 must sit at index
// 213; a row out of place would build one widget and file it under another's number. Inserting a
// row therefore means renumbering the later rows, the parent fields that point at them, the ranges
// in kDialogs, the literal 79 in the first build loop if the row belongs to the main window, and
// GSC_NWIDGETS. A parent also needs a lower position than its children, because positions are
// built upwards and a child reads its parent's slot.
static_assert(bx::positions_in_order(kSpecs));


// Dialog blocks (first and last position), created in this order.
constexpr int kDialogs[][2] = {{214, 222}, {201, 213}, {189, 200}, {160, 188}, {135, 159},
                               {127, 134}, {123, 126}, {113, 122}, {80, 112}};

// Decides the managed flag that build passes on with each row. Row 1 gets false whatever its kind,
// and nothing later in this file manages it, so the window root is handed back for the caller to
// show when it is ready. For other rows the kind decides. The distinction matters in Motif because
// managing the child of a dialog shell pops the dialog up, so a dialog board managed at creation
// would appear along with the main window.
bool managed_at_creation(const Spec &s) {
  return s.position != 1 && !bx::managed_later(s.kind);
}

// Creates the widget for one row and files it in w.at under the row's position, which is how later
// rows and the attachment code find it. Parent 0 occurs in row 1 alone and selects the caller's
// widget; any other value is read from w.at, so that slot must already be filled. Row 219, for
// instance, takes w.at[218] as its parent and is stored in w.at[219]. Row 1 has no name in the
// table and receives top_name; for the other rows top_name is ignored. Positions start at 1, so
// w.at needs room for index GSC_NWIDGETS and slot 0 is not written here.
void build(gridscope_widgets &w, const Spec &s, Widget top_parent, const char *top_name) {
  Widget parent = s.parent == 0 ? top_parent : w.at[s.parent];
  w.at[s.position] = bx::build_row(s, parent, s.position == 1 ? top_name : s.name, managed_at_creation(s));
  // A pulldown's entries follow it; it becomes its cascade's menu once they exist.
}

}  // namespace

// Looks a widget name up in the table and returns its position, from 2 to GSC_NWIDGETS, or 0 when
// no row has it. The comparison is exact and case-sensitive, which matters because names such as
// separator, separator1 and gridscope_separator1 belong to different rows. The root cannot be
// found this way, even by the name it was created with, since that name never enters the table.
// The argument must not be null, because it goes straight to strcmp. The answer depends on the
// table alone, so it is the same for every view window and can be had before any widget exists.
int gsc_widget_position(const char *name) {
  // The scan runs from row 1 and stops at the first match, so a name used twice would hide the
  // later row. The null test has to come before strcmp because row 1 carries a null name and is
  // visited first on each call; without it even a lookup that would succeed further down would
  // start by comparing against a null pointer.
  for (const Spec &s : kSpecs)
    if (s.name != nullptr && std::strcmp(s.name, name) == 0) return s.position;
  // Zero is free to mean not found because positions begin at 1. The value is an answer about the
  // table, not a widget: passed on to gsc_widget_name it gives nullptr, so a failed lookup stays
  // recognisable through both functions.
  return 0;
}

// The reverse of gsc_widget_position: for positions 2 to GSC_NWIDGETS, feeding the result back
// into that function gives the same position again. Position 48 reads index 47 and returns
// separator1. A null result has two meanings, either a number outside the table or position 1,
// whose row has no name, so a caller that must tell them apart has to check the number itself. The
// returned text is a string literal that lives as long as the program and must not be freed.
const char *gsc_widget_name(int position) {
  // Both bounds are tested before the table is indexed, as && and the conditional operator
  // evaluate from left to right. They catch the two near misses: position 0 would become index -1,
  // and GSC_NWIDGETS + 1 would become an index one past the last row.
  return position >= 1 && position <= GSC_NWIDGETS ? kSpecs[position - 1].name : nullptr;
}

// Builds a complete set of widgets for one view window and fills slots 1 to GSC_NWIDGETS of the
// caller's structure. The stages depend on each other: converters and widget classes first, then
// the main window, then the links from cascade buttons to their menus, then the dialogs, and last
// the Form attachments, which need the profile dialog to exist. Both pointers are used at once, so
// neither widgets nor parent may be null. The table is constant and shared, while the widgets live
// in the structure, so each window needs a structure of its own. The name goes to the root widget
// only.
gridscope_widgets *gridscope_create_widgets(gridscope_widgets *widgets, Widget parent, const char *name) {
  // A reference to the caller's structure, not a copy: what build stores through w is what the
  // caller sees afterwards, and the lookup lambda further down reads the same slots.
  gridscope_widgets &w = *widgets;
  // The rows describe their resources as text, such as alignment=ALIGNMENT_END, a tagged label
  // string or a font list, so the converters must be registered before the first row is built.
  // They are registered for an application context, which is taken from the parent; the parent
  // therefore has to be a live widget, created in the context where the new window will run.
  RegisterBxConverters(XtWidgetToApplicationContext(parent));
  // Xt normally initializes a widget class when its first instance is created. Motif classes
  // register resource converters of their own at that moment, so doing it up front makes the
  // symbolic values in the rows convertible before the first widget of a class is made. A class
  // that is already initialized is skipped by Xt, so opening a second window repeats this without
  // effect. Radio boxes, menu bars and pulldowns are all RowColumn widgets in Motif, which is why
  // there are fewer classes here than row kinds. A row kind based on a further class needs that
  // class added.
  for (WidgetClass c : {xmBulletinBoardWidgetClass, xmPushButtonWidgetClass, xmRowColumnWidgetClass,
                        xmToggleButtonWidgetClass, xmLabelWidgetClass, xmCascadeButtonWidgetClass,
                        xmSeparatorWidgetClass, xmDrawingAreaWidgetClass, xmDialogShellWidgetClass,
                        xmTextFieldWidgetClass, xmScaleWidgetClass, xmFormWidgetClass, xmScrolledWindowWidgetClass})
    XtInitializeWidgetClass(c);

  // Positions 1 to 79 are the main window, including its menus; position 80 is the first dialog
  // shell. Going upwards guarantees that a parent's slot is filled before it is read: row 4, the
  // mouse radio box, exists before its toggles in rows 5 to 13, and pulldown 19 before its entries
  // in rows 20 to 49. If rows are added to or removed from the main window, the limit has to move
  // with them, or the last rows are left out or a dialog is started here.
  for (int p = 1; p <= 79; p++) build(w, kSpecs[p - 1], parent, name);
  // The table's rule is that a pulldown's row comes directly after the row of its cascade button,
  // so position - 1 is the button: menu 19 goes to button 18, 51 to 50, 62 to 61, 73 to 72 and 76
  // to 75. A row slipped in between would receive the menu instead. The scan covers the whole
  // table although only the main window exists so far; that works because the dialogs contain no
  // pulldowns. One added to a dialog would be reached here before its slot and its button's slot
  // were filled.
  for (const Spec &s : kSpecs)
    if (s.kind == bx::Kind::Pulldown) XtVaSetValues(w.at[s.position - 1], XmNsubMenuId, w.at[s.position], nullptr);
  // Both ends of a block are inclusive, so {214, 222} builds nine widgets, from the profile shell
  // to its dismiss button. The blocks can be built in any order because none refers to another:
  // each shell has the window root, position 1, as its parent, and the remaining parents lie
  // earlier in the same block. Within a block the order must stay ascending for that reason.
  // Together the blocks cover positions 80 to 222 without gap or overlap; a new dialog needs its
  // own pair here, since a row in the table alone is not enough to have it created.
  for (const auto &block : kDialogs)
    for (int p = block[0]; p <= block[1]; p++) build(w, kSpecs[p - 1], parent, name);

  // Fetches a finished widget by name, so the attachments below need no edits when rows are
  // renumbered. The name gsc_widget_scale_profile style of lookup goes in two steps:
  // gridscope_scale_profile_width gives position 216, and w.at[216] gives the widget. It reads the
  // slots at the moment of the call, so it is of use only after the dialog loop, and the names
  // given must match the table letter for letter.
  auto at = [&](const char *n) { return w.at[gsc_widget_position(n)]; };
  // The profile dialog is a Form, which places children by their attachments, so the place given
  // in the table is repeated here as offsets from the form's edges: row 216 has x 10 and y 263,
  // matching left offset 10 and top offset 263. Moving the scale means changing both. With the
  // bottom edge unattached the scale keeps its own height when the dialog is resized, and the
  // bottom offset of 0 has no effect. At 62 high it ends at 325, five pixels above the dismiss
  // button at 330.
  bx::attach(at("gridscope_scale_profile_width"), {{XmNtopAttachment, XmATTACH_FORM},
                                               {XmNtopOffset, 263},
                                               {XmNleftAttachment, XmATTACH_FORM},
                                               {XmNleftOffset, 10},
                                               {XmNbottomAttachment, XmATTACH_NONE},
                                               {XmNbottomOffset, 0}});
  // Starts at 200 and is 63 high, so it ends at 263, exactly where the width scale begins; a
  // change to its height or offset has to be carried into that neighbour. Motif scales hold
  // integers and decimalPoints affects only the display: this one runs from 1 to 200 with two
  // decimals, so its starting value of 200 is shown as 2.00, and code reading the scale gets 200
  // and has to divide by 100 itself.
  bx::attach(at("gridscope_scale_profile_slope"), {{XmNtopAttachment, XmATTACH_FORM},
                                               {XmNtopOffset, 200},
                                               {XmNleftAttachment, XmATTACH_FORM},
                                               {XmNleftOffset, 10},
                                               {XmNbottomAttachment, XmATTACH_NONE},
                                               {XmNbottomOffset, 0}});
  // The only child tied to the form on all four sides, so it takes up the change when the dialog
  // is resized while the controls on the left keep their place. The offsets reproduce the table's
  // size at the starting form of 934 by 375: 934 - 290 - 6 gives the width of 638, and 375 - 0 -
  // 10 gives the height of 365. The left offset of 290 leaves ten pixels beside the control
  // column, which runs from 10 to 280. Its scrolling policy is automatic, so Motif handles the
  // scrolling when the profile drawing area inside is larger than the visible part.
  bx::attach(at("gridscope_scrolledWindow_profile"), {{XmNtopAttachment, XmATTACH_FORM},
                                                  {XmNtopOffset, 0},
                                                  {XmNleftAttachment, XmATTACH_FORM},
                                                  {XmNleftOffset, 290},
                                                  {XmNrightAttachment, XmATTACH_FORM},
                                                  {XmNrightOffset, 6},
                                                  {XmNbottomAttachment, XmATTACH_FORM},
                                                  {XmNbottomOffset, 10}});
  // This call sets the top offset but leaves the top attachment itself alone, unlike the calls for
  // the two scales above. The label takes up 0 to 130 at the head of the control column. Its row
  // switches recomputeSize off, so replacing the sample text with a longer line does not widen the
  // label beyond its 270 pixels towards the scrolled window.
  bx::attach(at("gridscope_profile_label_info"),
         {{XmNtopOffset, 0}, {XmNleftAttachment, XmATTACH_FORM}, {XmNleftOffset, 10}});
  // Placed at 140, ten pixels below the information label, and 60 high, so it ends at 200 where
  // the slope scale starts. Its row gives no minimum or maximum, so Motif's defaults of 0 and 100
  // apply; with one decimal place those show as 0.0 and 10.0, and the starting value of 10 shows
  // as 1.0. Code that reads the scale sees the integer, ten times the displayed figure.
  bx::attach(at("gridscope_scale_profile_exager"),
         {{XmNtopOffset, 140}, {XmNleftAttachment, XmATTACH_FORM}, {XmNleftOffset, 10}});
  // The button closes the control column: from 330 with a height of 32 it ends at 362, inside the
  // form's starting height of 375. Its left offset of 90 and width of 110 put its middle at 145,
  // which is also the middle of the column from 10 to 280, so a new width calls for a new offset
  // to keep it centred. The top is fixed and the bottom free, so it stays under the scales instead
  // of following the lower edge when the dialog grows.
  bx::attach(at("gridscope_profile_pushButton_dismiss"), {{XmNtopAttachment, XmATTACH_FORM},
                                                      {XmNtopOffset, 330},
                                                      {XmNleftAttachment, XmATTACH_FORM},
                                                      {XmNleftOffset, 90},
                                                      {XmNbottomAttachment, XmATTACH_NONE}});
  // Hands back the pointer that was passed in, now with its slots filled, so the call can be used
  // inside an expression. The structure was not allocated here and remains the caller's. The root
  // in slot 1 was created with the managed flag off, and this function does not change that before
  // returning.
  return widgets;
}
