// Window skeleton of a swath ping-edit view: start-up and the creation of
// its three windows, every control wired to a handler that does nothing.
// Nothing calls either function yet; the view has no drawing or editing.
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
#include <Xm/ToggleB.h>

#include <cstdio>
#include <iterator>

#include "gridscope/bx_utils.h"
#include "qz3dsoundings_internal.hpp"
#include "bx_tree.hpp"
#include "qzpingedit.hpp"

namespace {

// Builds a Motif widget tree from a constant table. qzpingedit_create_window walks kSpecs in
// order, and build makes one widget per row and stores it in the caller's record, where later rows
// look up their parent; a parent must therefore stand before its children. Once all widgets exist,
// a second pass attaches the dialogs' children to their forms. qzpingedit_startup is separate: it
// stores its arguments in this file-wide struct, which the window creation does not read.
struct {
  int verbose = 0;
  Widget parent = nullptr;
  XtAppContext app = nullptr;
  int first = 0;   // set to 0 at start-up, read by nothing yet
  int second = 0;  // set to 0 at start-up, read by nothing yet
  // Starts at 0 and is assigned nowhere else; qzpingedit_startup copies it out, so its caller
  // receives 0.
  int error = 0;
} pingedit;

// Each use defines a function with the XtCallbackProc signature, so that its name can stand in the
// table. To give a control real behaviour, replace its line in the list with a function of the
// same name and signature; the table row needs no change.
#define QZPE_HANDLER(name) \
  void name(Widget, XtPointer, XtPointer) {}
QZPE_HANDLER(do_pingedit_flag_view)
QZPE_HANDLER(do_pingedit_view_mode)
QZPE_HANDLER(do_pingedit_show_flagged)
QZPE_HANDLER(do_pingedit_show_detects)
QZPE_HANDLER(do_pingedit_show_plot)
QZPE_HANDLER(do_pingedit_unflag_all)
QZPE_HANDLER(do_pingedit_unflag_view)
QZPE_HANDLER(do_pingedit_reverse_keys)
QZPE_HANDLER(do_pingedit_reverse_mouse)
QZPE_HANDLER(do_pingedit_next)
QZPE_HANDLER(do_pingedit_dismiss)
QZPE_HANDLER(do_pingedit_forward)
QZPE_HANDLER(do_pingedit_reverse)
QZPE_HANDLER(do_pingedit_scale_x)
QZPE_HANDLER(do_pingedit_scale_y)
QZPE_HANDLER(do_pingedit_number_pings)
QZPE_HANDLER(do_pingedit_number_step)
QZPE_HANDLER(do_pingedit_mode_toggle)
QZPE_HANDLER(do_pingedit_mode_pick)
QZPE_HANDLER(do_pingedit_mode_erase)
QZPE_HANDLER(do_pingedit_mode_restore)
QZPE_HANDLER(do_pingedit_mode_grab)
QZPE_HANDLER(do_pingedit_mode_info)
QZPE_HANDLER(do_pingedit_event)
QZPE_HANDLER(do_pingedit_expose)
QZPE_HANDLER(do_pingedit_y_interval)
QZPE_HANDLER(do_pingedit_x_interval)
QZPE_HANDLER(do_pingedit_median_ltrack)
QZPE_HANDLER(do_pingedit_median_xtrack)
QZPE_HANDLER(do_pingedit_filters_reset)
QZPE_HANDLER(do_pingedit_filters_apply)
#undef QZPE_HANDLER

// parent: a position (0: the caller's parent); x or y below 0: not set;
// text: label, scale title or shell title; target: the name handed to the
// manage callbacks (BxManageCB, BxUnmanageCB).
struct Spec {
  // Counts from 1 and is the index into record.at; the row itself sits at kSpecs[position - 1].
  int position;
  const char *name;
  bx::Kind kind;
  int parent;
  const char *text;
  int x, y;
  bx::When when;
  XtCallbackProc callback;
  XtCallbackProc second = nullptr;  // the canvas's expose handler
  // Set only where the callback is BxManageCB or BxUnmanageCB, and null elsewhere. Using a name
  // instead of a widget lets the table stay constexpr, since no widget exists at compile time.
  const char *target = nullptr;
  // Shows a scale's integer value with two decimals: 1 reads 0.01 and 2000 reads 20.00, the two
  // figures in the vertical exaggeration labels.
  bool decimal = false;
};

// Marks a coordinate as not set. Zero cannot serve, since 0, 0 is a real position, used by the
// controls board in row 2. build also passes it for the last two geometry arguments.
constexpr int N = -1;
using K = bx::Kind;
using W = bx::When;
// Adjacent literals are joined by the compiler, so TB "_show_roll" becomes
// "qzpingedit_toggleButton_show_roll".
#define TB "qzpingedit_toggleButton"

// clang-format off
constexpr Spec kSpecs[] = {
  {1, nullptr, K::Form, 0, "Beamflagger3d Swath View", N, N, W::Nothing, nullptr},
  {2, "qzpingedit_controls", K::BulletinBoard, 1, nullptr, 0, 0, W::Nothing, nullptr},
  {3, "qzpingedit_pushButton_flag_view", K::PushButton, 2, "Flag View", 10, 10, W::Activate, do_pingedit_flag_view},
  {4, "qzpingedit_menuBar_view", K::MenuBar, 2, nullptr, 120, 10, W::Nothing, nullptr},
  {5, "qzpingedit_cascadeButton_view", K::CascadeButton, 4, "View", N, N, W::Nothing, nullptr},
  {6, "qzpingedit_pulldownMenu_view", K::Pulldown, 4, nullptr, N, N, W::Nothing, nullptr},
  {7, TB "_view_waterfall", K::ToggleButton, 6, "Waterfall View", N, N, W::ValueChanged, do_pingedit_view_mode},
  {8, TB "_view_alongtrack", K::ToggleButton, 6, "Alongtrack View", N, N, W::ValueChanged, do_pingedit_view_mode},
  {9, TB "_view_acrosstrack", K::ToggleButton, 6, "Acrosstrack View", N, N, W::ValueChanged, do_pingedit_view_mode},
  {10, "qzpingedit_separator2", K::Separator, 6, nullptr, N, N, W::Nothing, nullptr},
  {11, TB "_show_flagged_on", K::ToggleButton, 6, "Show Flagged Profile", N, N, W::ValueChanged, do_pingedit_show_flagged},
  {12, TB "_show_detects", K::ToggleButton, 6, "Show Bottom Detect Algorithms", N, N, W::ValueChanged, do_pingedit_show_detects},
  {13, "qzpingedit_separator9", K::Separator, 6, nullptr, N, N, W::Nothing, nullptr},
  {14, TB "_show_wideplot", K::ToggleButton, 6, "Wide Bathymetry Profiles", N, N, W::ValueChanged, do_pingedit_show_plot},
  {15, TB "_show_time", K::ToggleButton, 6, "Print Time Stamps", N, N, W::ValueChanged, do_pingedit_show_plot},
  {16, TB "_show_interval", K::ToggleButton, 6, "Plot Ping Interval", N, N, W::ValueChanged, do_pingedit_show_plot},
  {17, TB "_show_lon", K::ToggleButton, 6, "Plot Longitude", N, N, W::ValueChanged, do_pingedit_show_plot},
  {18, TB "_show_latitude", K::ToggleButton, 6, "Plot Latitude", N, N, W::ValueChanged, do_pingedit_show_plot},
  {19, TB "_show_heading", K::ToggleButton, 6, "Plot Heading", N, N, W::ValueChanged, do_pingedit_show_plot},
  {20, TB "_show_speed", K::ToggleButton, 6, "Plot Speed", N, N, W::ValueChanged, do_pingedit_show_plot},
  {21, TB "_show_depth", K::ToggleButton, 6, "Plot Center Beam Depth", N, N, W::ValueChanged, do_pingedit_show_plot},
  {22, TB "_show_altitude", K::ToggleButton, 6, "Plot Sonar Altitude", N, N, W::ValueChanged, do_pingedit_show_plot},
  {23, TB "_show_sonardepth", K::ToggleButton, 6, "Plot Sonar Depth", N, N, W::ValueChanged, do_pingedit_show_plot},
  {24, TB "_show_roll", K::ToggleButton, 6, "Plot Roll", N, N, W::ValueChanged, do_pingedit_show_plot},
  {25, TB "_show_pitch", K::ToggleButton, 6, "Plot Pitch", N, N, W::ValueChanged, do_pingedit_show_plot},
  {26, TB "_show_heave", K::ToggleButton, 6, "Plot Heave", N, N, W::ValueChanged, do_pingedit_show_plot},
  {27, "qzpingedit_pushButton_unflag_all", K::PushButton, 2, "Unflag Forward", 200, 10, W::Activate, do_pingedit_unflag_all},
  {28, "qzpingedit_pushButton_unflag_view", K::PushButton, 2, "Unflag View", 330, 10, W::Activate, do_pingedit_unflag_view},
  {29, "qzpingedit_menuBar_controls", K::MenuBar, 2, nullptr, 450, 10, W::Nothing, nullptr},
  {30, "qzpingedit_cascadeButton_controls", K::CascadeButton, 29, "Controls", N, N, W::Nothing, nullptr},
  {31, "qzpingedit_pulldownMenu_controls", K::Pulldown, 29, nullptr, N, N, W::Nothing, nullptr},
  {32, "qzpingedit_pushButton_goto", K::PushButton, 31, "Go To Specified Time...", N, N, W::Activate, BxManageCB, nullptr, "qzpingedit_bulletinBoard_goto"},
  {33, "qzpingedit_pushButton_buffer", K::PushButton, 31, "Buffer Controls...", N, N, W::Activate, BxManageCB, nullptr, "qzpingedit_bulletinBoard_buffer"},
  {34, "qzpingedit_pushButton_annotation", K::PushButton, 31, "Annotation...", N, N, W::Activate, BxManageCB, nullptr, "qzpingedit_bulletinBoard_annotation"},
  {35, "qzpingedit_pushButton_filters", K::PushButton, 31, "Filters...", N, N, W::Activate, BxManageCB, nullptr, "qzpingedit_bulletinBoard_filters"},
  {36, "qzpingedit_separator7", K::Separator, 31, nullptr, N, N, W::Nothing, nullptr},
  {37, TB "_reverse_keys", K::ToggleButton, 31, "Reverse Right/Left Key Macros", N, N, W::ValueChanged, do_pingedit_reverse_keys},
  {38, TB "_reverse_mouse", K::ToggleButton, 31, "Reverse Mouse Buttons", N, N, W::ValueChanged, do_pingedit_reverse_mouse},
  {39, "qzpingedit_pushButton_next", K::PushButton, 2, "Next File", 560, 10, W::Activate, do_pingedit_next},
  {40, "qzpingedit_pushButton_dismiss", K::PushButton, 2, "Dismiss", 660, 10, W::Activate, do_pingedit_dismiss},
  {41, "qzpingedit_pushButton_forward", K::PushButton, 2, "Forward", 760, 10, W::Activate, do_pingedit_forward},
  {42, "qzpingedit_pushButton_reverse", K::PushButton, 2, "Reverse", 860, 10, W::Activate, do_pingedit_reverse},
  {43, "qzpingedit_label_scale_x", K::Label, 2, "Acrosstrack Width (m):  1", 10, 60, W::Nothing, nullptr},
  {44, "qzpingedit_slider_qzpingedit_scale_x", K::Scale, 2, nullptr, 200, 50, W::ValueChanged, do_pingedit_scale_x},
  {45, "qzpingedit_label_scale_x_max", K::Label, 2, "20000", 400, 60, W::Nothing, nullptr},
  {46, "qzpingedit_label_scale_y", K::Label, 2, "Vertical Exaggeration: 0.01", 10, 100, W::Nothing, nullptr},
  {47, "qzpingedit_slider_qzpingedit_scale_y", K::Scale, 2, nullptr, 200, 90, W::ValueChanged, do_pingedit_scale_y, nullptr, nullptr, true},
  {48, "qzpingedit_label_scale_y_max", K::Label, 2, "20.00", 400, 100, W::Nothing, nullptr},
  {49, "qzpingedit_label_number_pings", K::Label, 2, "Pings shown:   1", 500, 60, W::Nothing, nullptr},
  {50, "qzpingedit_slider_number_pings", K::Scale, 2, nullptr, 650, 50, W::ValueChanged, do_pingedit_number_pings},
  {51, "qzpingedit_label_number_pings_max", K::Label, 2, "20", 850, 60, W::Nothing, nullptr},
  {52, "qzpingedit_label_number_step", K::Label, 2, "Pings to step:  1", 500, 100, W::Nothing, nullptr},
  {53, "qzpingedit_slider_number_step", K::Scale, 2, nullptr, 650, 90, W::ValueChanged, do_pingedit_number_step},
  {54, "qzpingedit_label_number_step_max", K::Label, 2, "20", 850, 100, W::Nothing, nullptr},
  {55, "qzpingedit_setting_mode_label", K::Label, 2, "Mode:", 10, 140, W::Nothing, nullptr},
  {56, "qzpingedit_setting_mode", K::RadioBox, 2, nullptr, 80, 135, W::Nothing, nullptr},
  {57, "qzpingedit_togglebutton_toggle", K::ToggleButton, 56, "Toggle", N, N, W::ValueChanged, do_pingedit_mode_toggle},
  {58, "qzpingedit_togglebutton_pick", K::ToggleButton, 56, "Pick", N, N, W::ValueChanged, do_pingedit_mode_pick},
  {59, "qzpingedit_togglebutton_erase", K::ToggleButton, 56, "Erase", N, N, W::ValueChanged, do_pingedit_mode_erase},
  {60, "qzpingedit_togglebutton_restore", K::ToggleButton, 56, "Restore", N, N, W::ValueChanged, do_pingedit_mode_restore},
  {61, "qzpingedit_togglebutton_grab", K::ToggleButton, 56, "Grab", N, N, W::ValueChanged, do_pingedit_mode_grab},
  {62, "qzpingedit_togglebutton_info", K::ToggleButton, 56, "Info", N, N, W::ValueChanged, do_pingedit_mode_info},
  {63, "qzpingedit_canvas", K::DrawingArea, 1, nullptr, N, N, W::Input, do_pingedit_event, do_pingedit_expose},
  {64, "qzpingedit_dialogShell_annotation", K::DialogShell, 1, "Beamflagger3d Swath View Annotation", N, N, W::Nothing, nullptr},
  {65, "qzpingedit_form_annotation", K::DialogForm, 64, nullptr, N, N, W::Nothing, nullptr},
  {66, "qzpingedit_pushButton_annotation_dismiss", K::PushButton, 65, "Dismiss", 10, 200, W::Nothing, nullptr},
  {67, "qzpingedit_label_y_interval_max", K::Label, 65, "1000", 320, 20, W::Nothing, nullptr},
  {68, "qzpingedit_slider_y_interval", K::Scale, 65, nullptr, 10, 10, W::ValueChanged, do_pingedit_y_interval},
  {69, "qzpingedit_label_y_interval", K::Label, 65, "Y Axis Tick Interval (m): 1", 10, 60, W::Nothing, nullptr},
  {70, "qzpingedit_label_x_interval_max", K::Label, 65, "5000", 320, 110, W::Nothing, nullptr},
  {71, "qzpingedit_slider_x_interval", K::Scale, 65, nullptr, 10, 100, W::ValueChanged, do_pingedit_x_interval},
  {72, "qzpingedit_label_x_interval", K::Label, 65, "X Axis Tick Interval (m): 1", 10, 150, W::Nothing, nullptr},
  {73, "qzpingedit_dialogShell_filters", K::DialogShell, 1, "Beamflagger3d Swath View Filters", N, N, W::Nothing, nullptr},
  {74, "qzpingedit_form_filters", K::DialogForm, 73, nullptr, N, N, W::Nothing, nullptr},
  {75, "scrolledWindow_filters", K::ScrolledWindow, 74, nullptr, 0, 0, W::Nothing, nullptr},
  {76, "qzpingedit_bulletinBoard_scrollfilters", K::BulletinBoard, 75, nullptr, N, N, W::Nothing, nullptr},
  {77, "qzpingedit_radioBox_mediancalc", K::RadioBox, 76, nullptr, 10, 10, W::Nothing, nullptr},
  {78, "qzpingedit_scale_median_local_ltrack", K::Scale, 76, "Median Alongtrack Dimension", 10, 50, W::ValueChanged, do_pingedit_median_ltrack},
  {79, "qzpingedit_scale_median_local_xtrack", K::Scale, 76, "Median Acrosstrack Dimension", 10, 110, W::ValueChanged, do_pingedit_median_xtrack},
  {80, "qzpingedit_separator_cutangle", K::Separator, 76, nullptr, 10, 170, W::Nothing, nullptr},
  {81, "qzpingedit_scale_cutangle_end", K::Scale, 76, "End Flagging Angle (deg)", 10, 180, W::Nothing, nullptr},
  {82, "qzpingedit_scale_cutangle_start", K::Scale, 76, "Start Flagging Angle (deg)", 10, 240, W::Nothing, nullptr},
  {83, TB "_filters_cutangle", K::ToggleButton, 76, ":::t\"Flag by\":t\"Beam\":t\"Angle\"", 250, 200, W::Nothing, nullptr},
  {84, "qzpingedit_separator_cutdistance", K::Separator, 76, nullptr, 10, 300, W::Nothing, nullptr},
  {85, "qzpingedit_scale_cutdistance_end", K::Scale, 76, "End Flagging Distance (m)", 10, 310, W::Nothing, nullptr},
  {86, "qzpingedit_scale_cutdistance_start", K::Scale, 76, "Start Flagging Distance (m)", 10, 370, W::Nothing, nullptr},
  {87, TB "_filters_cutdistance", K::ToggleButton, 76, ":::t\"Flag by\":t\"Distance\"", 250, 330, W::Nothing, nullptr},
  {88, "qzpingedit_separator_cutbeam", K::Separator, 76, nullptr, 10, 430, W::Nothing, nullptr},
  {89, "qzpingedit_scale_cutbeam_end", K::Scale, 76, "End Flagging Beam Number", 10, 440, W::Nothing, nullptr},
  {90, "qzpingedit_scale_cutbeam_start", K::Scale, 76, "Start Flagging Beam Number", 10, 500, W::Nothing, nullptr},
  {91, TB "_filters_cutbeam", K::ToggleButton, 76, ":::t\"Flag by\":t\"Beam\":t\"Number\"", 250, 460, W::Nothing, nullptr},
  {92, "qzpingedit_separator_wrongside", K::Separator, 76, nullptr, 10, 560, W::Nothing, nullptr},
  {93, "qzpingedit_scale_wrongside", K::Scale, 76, "Beams from Center Threshold", 10, 570, W::Nothing, nullptr},
  {94, TB "_filters_wrongside", K::ToggleButton, 76, ":::t\"Wrong\":t\"Side\":t\"Filter\"", 250, 580, W::Nothing, nullptr},
  {95, "qzpingedit_scale_medianspike", K::Scale, 76, "% Median Depth Threshold ", 10, 630, W::Nothing, nullptr},
  {96, TB "_filters_medianspike", K::ToggleButton, 76, ":::t\"Median\":t\"Spike\":t\"Filter\"", 250, 640, W::Nothing, nullptr},
  {97, "qzpingedit_pushButton_filters_reset", K::PushButton, 74, "Reset", 10, 700, W::Activate, do_pingedit_filters_reset},
  {98, "qzpingedit_pushButton_filters_apply", K::PushButton, 74, "Apply", 110, 700, W::Activate, do_pingedit_filters_apply},
  {99, "qzpingedit_pushButton_filters_dismiss", K::PushButton, 74, "Dismiss", 210, 700, W::Activate, BxUnmanageCB, nullptr, "qzpingedit_bulletinBoard_filters"},
};
// clang-format on
#undef TB

// Adding or removing a row needs the matching change to QZPINGEDIT_NWIDGETS, or compilation stops
// here. Later rows must then be renumbered together with the parent values that point at them: one
// row added before 56 moves the mode radio box to 57, and its six toggles need parent 57.
static_assert(std::size(kSpecs) == QZPINGEDIT_NWIDGETS);

// The lookups by parent rely on this order. Row 66 has parent 65, and kSpecs[64] is that parent
// only while positions run from 1 without gaps; otherwise the second pass would test the wrong
// row's kind.
static_assert(bx::positions_in_order(kSpecs));

// Makes the widget for one row and files it in the record. The resources are gathered in list
// first, as bx::create takes them together; callbacks need an existing widget and so come last.
void build(qzpingedit_window &record, const Spec &s, Widget top_parent, const char *top_name) {
  Widget parent = s.parent == 0 ? top_parent : record.at[s.parent];
  bx::ArgList list;
  bx::add_geometry(list, s.x, s.y, N, N);
  if (s.kind == K::Scale) list.add(XmNorientation, XmHORIZONTAL);
  if (s.decimal) list.add(XmNdecimalPoints, 2);
  // The new widget does not exist yet, so its parent is passed for the conversion of the text
  // resource; the same goes for the label text and the font list below.
  if (s.kind == K::DrawingArea) bx::parse_resources(list, parent, "background=white");
  bx::add_text(list, parent, s.kind, s.text);
  if (bx::takes_font(s.kind)) bx::convert_into(list, parent, XmNfontList, bx::kFont, "FontList");
  // Row 1 has a null name in the table and takes the caller's name instead. It is also the one row
  // with parent 0, so the main form hangs from the caller's widget.
  Widget w = bx::create(s.kind, parent, s.position == 1 ? top_name : s.name, list);
  record.at[s.position] = w;
  // Managing the child of a Motif dialog shell pops the dialog up, so creation and managing have
  // to be separate steps. Kinds picked out by bx::managed_later stay unmanaged here.
  if (!bx::managed_later(s.kind)) XtManageChild(w);
  // The cast only fits the non-const parameter. target points at a string literal, which stays
  // valid for the whole run but must not be written through.
  bx::add_callbacks(w, s.when, s.callback, s.second, const_cast<char *>(s.target));
}

}  // namespace

// Stores the arguments and creates no widgets. It returns 1 on every path, and error must point to
// an int because it is written without a test. A second call simply overwrites the stored values.
int qzpingedit_startup(int verbose, Widget parent, XtAppContext app, int *error) {
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", __func__);
    std::fprintf(stderr, "dbg2  QZ-suite Version %s\n", "1.0.0beta01");
    std::fprintf(stderr, "dbg2  Input arguments:\n");
    std::fprintf(stderr, "dbg2       verbose:                 %d\n", verbose);
    std::fprintf(stderr, "dbg2       parent:                  %p\n", static_cast<void *>(parent));
    std::fprintf(stderr, "dbg2       app:                     %p\n", static_cast<void *>(app));
  }
  pingedit.verbose = verbose;
  pingedit.parent = parent;
  pingedit.app = app;
  pingedit.first = 0;
  pingedit.second = 0;
  *error = pingedit.error;
  // Has to follow the assignment to *error, because the trace reads it back. The status is printed
  // as a literal 1 and must be kept equal to the value returned below.
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", __func__);
    std::fprintf(stderr, "dbg2  Return values:\n");
    std::fprintf(stderr, "dbg2       error:      %d\n", *error);
    std::fprintf(stderr, "dbg2  Return status:\n");
    std::fprintf(stderr, "dbg2       status:  %d\n", 1);
  }
  return 1;
}

// Fills the caller's record and returns that same pointer, so the caller keeps ownership of it.
// parent must be an existing widget, as the application context is taken from it at once. A second
// call with the same record overwrites the stored widgets.
qzpingedit_window *qzpingedit_create_window(qzpingedit_window *record, Widget parent, const char *name) {
  // Comes before the first row because build converts strings, such as the font list, while it
  // fills each argument list.
  RegisterBxConverters(XtWidgetToApplicationContext(parent));
  // Xt normally initialises a widget class when its first instance is created, and Motif classes
  // can register resource converters at that point. build converts strings before it creates the
  // widget, so the classes are set up early. Menu bars, pulldowns and radio boxes are RowColumn
  // widgets in Motif and need no entry of their own. A class that is already initialised is left
  // alone.
  for (WidgetClass c :
       {xmFormWidgetClass, xmBulletinBoardWidgetClass, xmPushButtonWidgetClass, xmRowColumnWidgetClass,
        xmCascadeButtonWidgetClass, xmToggleButtonWidgetClass, xmSeparatorWidgetClass, xmLabelWidgetClass,
        xmScaleWidgetClass, xmDrawingAreaWidgetClass, xmDialogShellWidgetClass, xmScrolledWindowWidgetClass})
    XtInitializeWidgetClass(c);
  for (const Spec &s : kSpecs) {
    build(*record, s, parent, name);
    // The cascade button is created before its menu exists, so the link is made here. It is found
    // by position, not by name: menu 6 goes to button 5 and menu 31 to button 30. A row inserted
    // between such a pair would give the menu to the wrong widget.
    if (s.kind == K::Pulldown)
      XtVaSetValues(record->at[s.position - 1], XmNsubMenuId, record->at[s.position], nullptr);
  }
  // The dialogs' children sit at their offsets from their forms' top left.
  for (const Spec &s : kSpecs) {
    // Parent 0 is tested first, because it would index kSpecs[-1]. Only direct children of the
    // forms in rows 65 and 74 pass. The filter scales on the bulletin board in row 76 are skipped
    // and keep the x and y given at creation.
    if (s.parent == 0 || kSpecs[s.parent - 1].kind != K::DialogForm) continue;
    // A form places its children by their attachments. Row 66, with x 10 and y 200, gets a left
    // offset of 10 and a top offset of 200. A coordinate left at N counts as 0, so the marker -1
    // is never used as a real offset.
    XtVaSetValues(record->at[s.position], XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, s.x < 0 ? 0 : s.x,
                  XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, s.y < 0 ? 0 : s.y, nullptr);
  }
  return record;
}
