// The 3-D soundings editor's window: its widget tree from one table, the GL
// drawing area recreated at every size change, the controls set from the
// module state and the callbacks of every control.
#include <X11/Shell.h>
#include <X11/StringDefs.h>
#include <X11/cursorfont.h>
#include <Xm/CascadeB.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "gridscope/bx_utils.h"
#include "gridscope/gridscope_glw.h"
#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_view.h"
#include "qz3dsoundings_internal.hpp"
#include "bx_tree.hpp"

namespace {

// The callbacks are declared ahead because the constant table below stores their addresses, while
// their bodies need helpers whose widget positions are computed from that same table.
void do_boundingbox(Widget, XtPointer, XtPointer);
void do_flagged(Widget, XtPointer, XtPointer);
void do_profiles(Widget, XtPointer, XtPointer);
void do_scalewithflagged(Widget, XtPointer, XtPointer);
void do_colorbytopo(Widget, XtPointer, XtPointer);
void do_mouse_rotate(Widget, XtPointer, XtPointer);
void do_mouse_panzoom(Widget, XtPointer, XtPointer);
void do_applybias(Widget, XtPointer, XtPointer);
void do_flagsparsevoxels(Widget, XtPointer, XtPointer);
void do_colorsoundings(Widget, XtPointer, XtPointer);
void do_optimize(Widget, XtPointer, XtPointer);
void do_dismiss(Widget, XtPointer, XtPointer);
void do_edit_mode(Widget, XtPointer, XtPointer);
void do_bias_scale(Widget, XtPointer, XtPointer);
void do_reset_view(Widget, XtPointer, XtPointer);
// Accepts a callback and does nothing with it; the GL widget's expose and resize lists get it,
// because size changes are handled by structure_handler on the enclosing drawing area.
void do_nothing(Widget, XtPointer, XtPointer) {}

// Rows' parent 0 is the main window; arg is the callback's client data.
using bx::Spec;

constexpr int N = -1;
using K = bx::Kind;
using W = bx::When;
// Resources shared by the five bias sliders. build() passes them for Scale rows and an empty
// string for other kinds, so a slider's own row holds just its decimals, range and start value.
constexpr const char *kScale = "orientation=HORIZONTAL showArrows=1 scaleMultiple=1 showValue=1";

// clang-format off
constexpr Spec kSpecs[] = {
  {1, "qz3dsdg", K::Form, 0, "3D Soundings", 671, 275, 987, 584, "resizePolicy=RESIZE_GROW deleteResponse=DO_NOTHING", W::Nothing, nullptr, 0},
  {2, "menuBar", K::MenuBar, 1, nullptr, 10, 10, 81, 106, "orientation=VERTICAL", W::Nothing, nullptr, 0},
  {3, "cascadeButton_view", K::CascadeButton, 2, "View", N, N, 71, 24, "", W::Nothing, nullptr, 0},
  {4, "pulldownMenu_view", K::Pulldown, 2, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {5, "toggleButton_view_boundingbox", K::ToggleButton, 4, "Show Bounding Box", N, N, N, N, "", W::ValueChanged, do_boundingbox, 0},
  {6, "separator1", K::Separator, 4, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {7, "toggleButton_view_flagged", K::ToggleButton, 4, "Show Flagged Soundings", N, N, N, N, "", W::ValueChanged, do_flagged, 0},
  {8, "separator", K::Separator, 4, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {9, "toggleButton_view_noconnect", K::ToggleButton, 4, "Show No Profiles", N, N, N, N, "", W::ValueChanged, do_profiles, 0},
  {10, "toggleButton_view_connectgood", K::ToggleButton, 4, "Show Good Profiles", N, N, N, N, "", W::ValueChanged, do_profiles, 1},
  {11, "toggleButton_view_connectall", K::ToggleButton, 4, "Show All Profiles", N, N, N, N, "", W::ValueChanged, do_profiles, 2},
  {12, "separator2", K::Separator, 4, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {13, "toggleButton_view_scalewithflagged", K::ToggleButton, 4, "Scale with Flagged Soundings", N, N, N, N, "", W::ValueChanged, do_scalewithflagged, 0},
  {14, "separator3", K::Separator, 4, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {15, "toggleButton_view_colorbytopo", K::ToggleButton, 4, "Color by Topography", N, N, N, N, "", W::ValueChanged, do_colorbytopo, 0},
  {16, "cascadeButton_mouse", K::CascadeButton, 2, "Mouse", N, N, 71, 24, "", W::Nothing, nullptr, 0},
  {17, "pulldownMenu_mouse", K::Pulldown, 2, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {18, "toggleButton_mouse_rotate", K::ToggleButton, 17, "Rotate Soundings", N, N, N, N, "", W::ValueChanged, do_mouse_rotate, 0},
  {19, "toggleButton_mouse_panzoom", K::ToggleButton, 17, "Pan and Zoom", N, N, N, N, "", W::ValueChanged, do_mouse_panzoom, 0},
  {20, "cascadeButton_action", K::CascadeButton, 2, "Action", N, N, 71, 24, "", W::Nothing, nullptr, 0},
  {21, "pulldownMenu_action", K::Pulldown, 2, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {22, "pushButton_action_applybias", K::PushButton, 21, "Apply Bias Values to Grid", N, N, N, N, "", W::Activate, do_applybias, 0},
  {23, "separator4", K::Separator, 21, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {24, "pushButton_action_flagsparsevoxels", K::PushButton, 21, "Filter by sparse voxels (1 X cell, n<10)", N, N, N, N, "", W::Activate, do_flagsparsevoxels, 0},
  {25, "pushButton_action_flagsparsevoxels", K::PushButton, 21, "Filter by sparse voxels (1 X cell, n<2)", N, N, N, N, "", W::Activate, do_flagsparsevoxels, 1},
  {26, "pushButton_action_flagsparsevoxels", K::PushButton, 21, "Filter by sparse voxels (4 X cell, n<10)", N, N, N, N, "", W::Activate, do_flagsparsevoxels, 2},
  {27, "pushButton_action_flagsparsevoxels", K::PushButton, 21, "Filter by sparse voxels (4 X cell, n<2)", N, N, N, N, "", W::Activate, do_flagsparsevoxels, 3},
  {28, "pushButton_action_flagsparsevoxels", K::PushButton, 21, "Filter by sparse voxels (8 X cell, n<10)", N, N, N, N, "", W::Activate, do_flagsparsevoxels, 4},
  {29, "pushButton_action_flagsparsevoxels", K::PushButton, 21, "Filter by sparse voxels (8 X cell, n<2)", N, N, N, N, "", W::Activate, do_flagsparsevoxels, 5},
  {30, "separator5", K::Separator, 21, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {31, "pushButton_action_colorsoundingsblack", K::PushButton, 21, "Color Unflagged Soundings Black", N, N, N, N, "", W::Activate, do_colorsoundings, 0},
  {32, "pushButton_action_colorsoundingsred", K::PushButton, 21, "Color Unflagged Soundings Red", N, N, N, N, "", W::Activate, do_colorsoundings, 2},
  {33, "pushButton_action_colorsoundingsyellow", K::PushButton, 21, "Color Unflagged Soundings Yellow", N, N, N, N, "", W::Activate, do_colorsoundings, 3},
  {34, "pushButton_action_colorsoundingsgreen", K::PushButton, 21, "Color Unflagged Soundings Green", N, N, N, N, "", W::Activate, do_colorsoundings, 4},
  {35, "pushButton_action_colorsoundingsbluegreen", K::PushButton, 21, "Color Unflagged Soundings Bluegreen", N, N, N, N, "", W::Activate, do_colorsoundings, 5},
  {36, "pushButton_action_colorsoundingsblue", K::PushButton, 21, "Color Unflagged Soundings Blue", N, N, N, N, "", W::Activate, do_colorsoundings, 6},
  {37, "pushButton_action_colorsoundingspurple", K::PushButton, 21, "Color Unflagged Soundings Purple", N, N, N, N, "", W::Activate, do_colorsoundings, 7},
  {38, "separator6", K::Separator, 21, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {39, "pushButton_action_optimizebiasvalues_r", K::PushButton, 21, "Optimize Bias Values (roll)", N, N, N, N, "", W::Activate, do_optimize, 1},
  {40, "pushButton_action_optimizebiasvalues_p", K::PushButton, 21, "Optimize Bias Values (pitch)", N, N, N, N, "", W::Activate, do_optimize, 2},
  {41, "pushButton_action_optimizebiasvalues_h", K::PushButton, 21, "Optimize Bias Values (heading)", N, N, N, N, "", W::Activate, do_optimize, 4},
  {42, "pushButton_action_optimizebiasvalues_rp", K::PushButton, 21, "Optimize Bias Values (roll-pitch)", N, N, N, N, "", W::Activate, do_optimize, 3},
  {43, "pushButton_action_optimizebiasvalues_rph", K::PushButton, 21, "Optimize Bias Values (roll-pitch-heading)", N, N, N, N, "", W::Activate, do_optimize, 7},
  {44, "pushButton_action_optimizebiasvalues_t", K::PushButton, 21, "Optimize Time Lag Values", N, N, N, N, "", W::Activate, do_optimize, 8},
  {45, "pushButton_action_optimizebiasvalues_s", K::PushButton, 21, "Optimize Snell Correction Values", N, N, N, N, "", W::Activate, do_optimize, 16},
  {46, "cascadeButton_dismiss", K::CascadeButton, 2, "Dismiss", N, N, 71, 24, "", W::Nothing, nullptr, 0},
  {47, "pulldownMenu_dismiss", K::Pulldown, 2, nullptr, N, N, N, N, "", W::Nothing, nullptr, 0},
  {48, "pushButton_dismiss", K::PushButton, 47, "Dismiss", N, N, N, N, "", W::Activate, do_dismiss, 0},
  {49, "label_status", K::Label, 1, "Azimuth: 0.00 | Elevation: 0.00 | Vert. Exager.: 1.00", 100, 40, 540, 30, "borderWidth=1 background=White alignment=ALIGNMENT_BEGINNING", W::Nothing, nullptr, 0},
  {50, "radioBox_soundingsmode", K::RadioBox, 1, nullptr, 100, 10, 519, 34, "orientation=HORIZONTAL isHomogeneous=False", W::Nothing, nullptr, 0},
  {51, "toggleButton_mouse_toggle", K::ToggleButton, 50, "Toggle", N, N, 83, 28, "", W::ValueChanged, do_edit_mode, QZ3D_TOGGLE},
  {52, "toggleButton_mouse_pick", K::ToggleButton, 50, "Pick", N, N, 83, 28, "", W::ValueChanged, do_edit_mode, QZ3D_PICK},
  {53, "toggleButton_mouse_erase", K::ToggleButton, 50, "Erase", N, N, 83, 28, "", W::ValueChanged, do_edit_mode, QZ3D_ERASE},
  {54, "toggleButton_mouse_restore", K::ToggleButton, 50, "Restore", N, N, 83, 28, "", W::ValueChanged, do_edit_mode, QZ3D_RESTORE},
  {55, "toggleButton_mouse_grab", K::ToggleButton, 50, "Grab", N, N, 83, 28, "", W::ValueChanged, do_edit_mode, QZ3D_GRAB},
  {56, "toggleButton_mouse_info", K::ToggleButton, 50, "Info", N, N, 83, 28, "", W::ValueChanged, do_edit_mode, QZ3D_INFO},
  {57, "scale_rollbias", K::Scale, 1, "Roll Bias (degrees)", 100, 70, 150, 63, "decimalPoints=2 minimum=-100 maximum=100 value=0", W::ValueChanged, do_bias_scale, QZ3D_ROLL},
  {58, "scale_pitchbias", K::Scale, 1, "Pitch Bias (degrees)", 250, 70, 150, 63, "decimalPoints=2 minimum=-100 maximum=100 value=0", W::ValueChanged, do_bias_scale, QZ3D_PITCH},
  {59, "scale_headingbias", K::Scale, 1, "Heading Bias (degrees)", 400, 70, 170, 63, "decimalPoints=2 minimum=-100 maximum=100 value=0", W::ValueChanged, do_bias_scale, QZ3D_HEADING},
  {60, "scale_timelag", K::Scale, 1, "Time Lag (seconds)", 570, 70, 150, 63, "decimalPoints=2 minimum=-100 maximum=100 value=0", W::ValueChanged, do_bias_scale, QZ3D_TIMELAG},
  {61, "scale_snell", K::Scale, 1, "Snell Correction", 720, 70, 140, 63, "decimalPoints=4 minimum=9900 maximum=10100 value=10000", W::ValueChanged, do_bias_scale, QZ3D_SNELL},
  {62, "toggleButton_mouse_rotate1", K::ToggleButton, 1, "Rotate Soundings", 630, 10, N, 30, "", W::ValueChanged, do_mouse_rotate, 0},
  {63, "toggleButton_mouse_panzoom1", K::ToggleButton, 1, "Pan and Zoom", 630, 40, N, N, "", W::ValueChanged, do_mouse_panzoom, 0},
  {64, "pushButton_reset", K::PushButton, 1, "Reset View", 860, 10, 160, 30, "", W::Activate, do_reset_view, 0},
  {65, "label_mousemode", K::Label, 1, ":::t\"Mouse Mode:\":t\"L: Edit (Toggle)\":t\"M: Rotate Soundings\"\"R: Exageration\"", 860, 50, 160, 80, "borderWidth=1 background=White alignment=ALIGNMENT_BEGINNING recomputeSize=False", W::Nothing, nullptr, 0},
  {66, "drawingArea", K::DrawingArea, 1, nullptr, 10, 140, 970, 435, "borderWidth=1 background=White borderColor=Black", W::Nothing, nullptr, 0},
};
// clang-format on

constexpr int kCount = static_cast<int>(std::size(kSpecs));

// A row's position doubles as its index in qz3d_widgets::at, so a row inserted in the middle means
// renumbering the rows after it and the parent numbers that refer to them.
static_assert(bx::positions_in_order(kSpecs));

// Finds a row by name, at compile time for the constants below. The first match wins: the six rows
// named pushButton_action_flagsparsevoxels all resolve to 24. An unknown name gives 0, the slot
// that no row fills, so at() then returns null.
constexpr int position_of(std::string_view name) {
  for (const Spec &s : kSpecs)
    if (name == s.name) return s.position;
  return 0;
}

constexpr int kForm = position_of("qz3dsdg");
constexpr int kDrawingArea = position_of("drawingArea");
constexpr int kStatus = position_of("label_status");
constexpr int kMouseLabel = position_of("label_mousemode");
// Code adds the edit mode to this position, so the six toggles must stay adjacent and in the order
// of the mode values 0 to 5: mode 2 is position 53, Erase.
constexpr int kModeToggles = position_of("toggleButton_mouse_toggle");  // six in mode order
// Adding a bias index to this gives its slider, so rows 57 to 61 must follow the order of the QZ3D
// bias constants.
constexpr int kScales = position_of("scale_rollbias");                  // five in bias order
// Menu entry first, then its twin on the form; both are set together so that they can't disagree.
constexpr int kRotate[2] = {position_of("toggleButton_mouse_rotate"), position_of("toggleButton_mouse_rotate1")};
constexpr int kPanZoom[2] = {position_of("toggleButton_mouse_panzoom"), position_of("toggleButton_mouse_panzoom1")};
// Option k is the toggle at this position plus k, so the three rows must stay adjacent: 9 for
// none, 10 for good, 11 for all.
constexpr int kProfiles = position_of("toggleButton_view_noconnect");  // three in option order
// Stops the build if one of these names no longer matches a row, since the lookup would then yield
// 0. It also pins the form to the first row and the drawing area to the last.
static_assert(kForm == 1 && kDrawingArea == kCount && kModeToggles > 0 && kScales > 0 && kProfiles > 0);

// Cell multiple and count limit for each sparse voxel entry, indexed by the entry's client data.
// The order has to match the labels in the table: index 3 is {4, 2}, labelled "4 X cell, n<2".
constexpr int kSparseVoxels[6][2] = {{1, 10}, {1, 2}, {4, 10}, {4, 2}, {8, 10}, {8, 2}};

// Indexed by edit mode, for the mouse label. These must keep the same order as the toggles from
// kModeToggles on.
constexpr const char *kModeNames[6] = {"Toggle", "Pick", "Erase", "Restore", "Grab", "Info"};

}  // namespace

// Widgets by table position. Slot 0 stays null, because positions start at 1, which is why the
// array has one element more than the table. The struct sits outside the unnamed namespace because
// qz3d, which is shared with other sources, holds a pointer to it.
struct qz3d_widgets {
  Widget at[kCount + 1] = {};
};

namespace {

// Gives null while no window exists, and for position 0. Callers test the result, so the update
// functions can run before the window is created or after it is destroyed. The position itself
// isn't range checked.
Widget at(int position) {
  return qz3d.widgets != nullptr ? qz3d.widgets->at[position] : nullptr;
}

// The last argument of XmToggleButtonSetState is False so that no value-changed callback runs.
// With True, setting a toggle from the state would re-enter the callback that is setting it.
void set_toggle(int position, bool on) {
  if (Widget w = at(position)) XmToggleButtonSetState(w, on ? True : False, False);
}

// Creates one row's widget. The parent is looked up among the widgets already built, so a parent's
// row has to come before its children's rows.
void build(const Spec &s, Widget top_parent) {
  Widget parent = s.parent == 0 ? top_parent : at(s.parent);
  // The form is managed once it has its size; a pulldown by its cascade.
  const bool manage = s.kind != K::Form && !bx::managed_later(s.kind);
  // Stored at once, since later rows may name this widget as their parent.
  qz3d.widgets->at[s.position] = bx::build_row(s, parent, s.name, manage, s.kind == K::Scale ? kScale : "");
}

// The table's integer arguments travel inside the client data pointer itself; going through
// intptr_t converts the pointer back to a number without dereferencing it.
int client_int(XtPointer client_data) {
  return static_cast<int>(reinterpret_cast<intptr_t>(client_data));
}

// The menu and the form each have a rotate and a pan-and-zoom toggle.
void show_mouse_mode() {
  // Both copies are set from the mode, including the one just clicked: clicking a toggle that is
  // already on would otherwise leave it off while its mode is still active.
  for (int p : kRotate) set_toggle(p, qz3d.mouse_mode == 0);
  for (int p : kPanZoom) set_toggle(p, qz3d.mouse_mode == 1);
}

void show_profiles(int profile) {
  // Turns on the one toggle whose index equals the option and turns the other two off. These are
  // plain menu toggles with no radio box, so this loop is what makes them exclusive.
  for (int k = 0; k < 3; k++) set_toggle(kProfiles + k, k == profile);
}

void show_edit_mode() {
  // An edit mode outside 0 to 5 matches no toggle, so all six go off.
  for (int k = 0; k < 6; k++) set_toggle(kModeToggles + k, k == qz3d.edit_mode);
}

// Common path for the four mouse mode toggles: 0 rotates, 1 pans and zooms. The mode is stored
// first because both calls after it read it from qz3d.
void set_mouse_mode(int mode) {
  qz3d.mouse_mode = mode;
  show_mouse_mode();
  qz3dsoundings_update_mouselabel();
}

// A bias in the host's units: the scales count hundredths, Snell's ten-thousandths.
double bias_value(int bias) {
  // For example, a roll count of -150 is -1.50 degrees, and a Snell count of 10000 is a factor of
  // 1.0. The factors match the decimalPoints of the slider rows, 2 and 4.
  return (bias == QZ3D_SNELL ? 0.0001 : 0.01) * qz3d.bias[bias];
}

// Passes all five biases in host units even if just one has changed. A host that registered no
// callback is skipped.
void notify_biases(qz3dsoundings_bias_notify notify) {
  if (notify != nullptr)
    notify(bias_value(QZ3D_ROLL), bias_value(QZ3D_PITCH), bias_value(QZ3D_HEADING), bias_value(QZ3D_TIMELAG),
           bias_value(QZ3D_SNELL));
}

// Positions and the vertical range follow the biases the host applied.
void rescale_and_draw() {
  // The order matters: the positions are recomputed first, then the vertical range is taken from
  // them, and the drawing uses both.
  qz3dsoundings_scale();
  qz3dsoundings_rescale();
  qz3dsoundings_draw();
}

// Fits a slider's range to a bias that was set from outside the slider, then moves the slider to
// it.
void set_scale_range(int bias) {
  Widget w = at(kScales + bias);
  if (w == nullptr) return;
  const int value = qz3d.bias[bias];
  int minimum = 0;
  int maximum = 0;
  // The centre is the value cut to a whole hundred towards zero, so equal hundreds give equal
  // ranges: 250 gives 100 to 300, and -250 gives -300 to -100. The value is at most 99 from the
  // centre and so lies inside the range, which XmScale requires.
  qz3dsoundings_slider_range((value / 100) * 100, &minimum, &maximum);
  // Range and value go in one call, so the widget is never asked to hold the new value against the
  // old limits.
  XtVaSetValues(w, XmNminimum, minimum, XmNmaximum, maximum, XmNvalue, value, nullptr);
}

void do_boundingbox(Widget w, XtPointer, XtPointer) {
  qz3d.show_boundingbox = XmToggleButtonGetState(w) ? 1 : 0;
  qz3dsoundings_draw();
}

void do_flagged(Widget w, XtPointer, XtPointer) {
  qz3d.show_flagged = XmToggleButtonGetState(w) ? 1 : 0;
  qz3dsoundings_draw();
}

void do_profiles(Widget, XtPointer client_data, XtPointer) {
  // The option comes from the client data, not from the toggle's state, so clicking the active
  // entry keeps it selected; show_profiles turns its toggle back on.
  qz3d.show_profiles = client_int(client_data);
  show_profiles(qz3d.show_profiles);
  qz3dsoundings_draw();
}

void do_scalewithflagged(Widget w, XtPointer, XtPointer) {
  qz3d.scale_with_flagged = XmToggleButtonGetState(w) ? 1 : 0;
  // Counting flagged soundings or leaving them out changes the vertical range, so it is recomputed
  // before drawing. The other view toggles need just a redraw.
  qz3dsoundings_rescale();
  qz3dsoundings_draw();
}

void do_colorbytopo(Widget w, XtPointer, XtPointer) {
  qz3d.color_by_topo = XmToggleButtonGetState(w) ? 1 : 0;
  qz3dsoundings_draw();
}

void do_mouse_rotate(Widget, XtPointer, XtPointer) {
  set_mouse_mode(0);
}

void do_mouse_panzoom(Widget, XtPointer, XtPointer) {
  set_mouse_mode(1);
}

void do_applybias(Widget, XtPointer, XtPointer) {
  // Reports the values through the apply callback, which is separate from the one called when a
  // slider changes. Nothing is recomputed or redrawn here.
  notify_biases(qz3d.biasapply_notify);
}

void do_flagsparsevoxels(Widget, XtPointer client_data, XtPointer) {
  const int k = client_int(client_data);
  // The client data, 0 to 5, picks the row of kSparseVoxels, so a new menu entry needs a new row
  // there too.
  if (qz3d.flagsparsevoxels_notify != nullptr) qz3d.flagsparsevoxels_notify(kSparseVoxels[k][0], kSparseVoxels[k][1]);
  qz3dsoundings_draw();
}

void do_colorsoundings(Widget, XtPointer client_data, XtPointer) {
  // The colour number from the table goes to the host unchanged. The entries use 0 and 2 to 7, so
  // it isn't the entry's place in the menu.
  if (qz3d.colorsoundings_notify != nullptr) qz3d.colorsoundings_notify(client_int(client_data));
  qz3dsoundings_draw();
}

// Lets the host improve the biases named by the client data, then takes the results over. The
// client data is a set of bits: roll 1, pitch 2, heading 4, time lag 8, Snell 16. "roll-pitch"
// therefore sends 3 and "roll-pitch-heading" sends 7.
void do_optimize(Widget, XtPointer client_data, XtPointer) {
  if (qz3d.optimizebiasvalues_notify == nullptr) return;
  double values[QZ3D_NBIAS];
  // The host reads its starting values from this array and writes its results back into it through
  // the five pointers, so it must be filled first.
  for (int k = 0; k < QZ3D_NBIAS; k++) values[k] = bias_value(k);
  // The elements are passed by index, so the bias constants must run in the order roll, pitch,
  // heading, time lag, Snell.
  qz3d.optimizebiasvalues_notify(client_int(client_data), &values[0], &values[1], &values[2], &values[3], &values[4]);
  for (int k = 0; k < QZ3D_NBIAS; k++)
    qz3d.bias[k] = qz3dsoundings_bias_units(values[k], k == QZ3D_SNELL ? 10000.0 : 100.0, qz3d.bias[k]);
  // The sliders are refitted before drawing, since an optimised bias may lie outside the range its
  // slider had.
  qz3dsoundings_update_controls();
  rescale_and_draw();
}

void do_dismiss(Widget, XtPointer, XtPointer) {
  // The shell is hidden, not destroyed: its widgets and GL context remain until
  // qz3dsoundings_destroy_window.
  XtPopdown(qz3d.topLevelShell);
  qz3d.init = 1;
  // Called last, when the popdown is done and the state already says the window is down.
  if (qz3d.dismiss_notify != nullptr) qz3d.dismiss_notify();
}

void do_edit_mode(Widget w, XtPointer client_data, XtPointer) {
  // The radio box turns one toggle off for every one it turns on.
  if (!XmToggleButtonGetState(w)) return;
  // The radio box has already updated the toggles, so just the label, cursor and status line have
  // to follow the new mode.
  qz3d.edit_mode = client_int(client_data);
  qz3dsoundings_update_mouselabel();
  qz3dsoundings_set_mode_cursor();
  qz3dsoundings_update_status();
}

// Runs when a slider settles on a value. The bias is stored before the host is told, because
// notify_biases reads all five from qz3d.
void do_bias_scale(Widget w, XtPointer client_data, XtPointer call_data) {
  const int bias = client_int(client_data);
  qz3d.bias[bias] = static_cast<XmScaleCallbackStruct *>(call_data)->value;
  int minimum = 0;
  int maximum = 0;
  int value = 0;
  XtVaGetValues(w, XmNminimum, &minimum, XmNmaximum, &maximum, XmNvalue, &value, nullptr);
  notify_biases(qz3d.bias_notify);
  rescale_and_draw();
  // Reaching an end re-centres a range of 200 steps around the value.
  if (value == minimum || value == maximum) {
    // At the upper end of -100 to 100 the range becomes 0 to 200 with the value 100 in the middle,
    // so a bias can be moved on in steps past the limits of its table row.
    qz3dsoundings_slider_range(value, &minimum, &maximum);
    XtVaSetValues(w, XmNminimum, minimum, XmNmaximum, maximum, XmNvalue, value, nullptr);
  }
}

void do_reset_view(Widget, XtPointer, XtPointer) {
  qz3d.exageration = 1.0f;
  qz3d.azimuth = 0.0f;
  qz3d.elevation = 0.0f;
  // The vertical scale depends on the exaggeration just reset, so it is recomputed before the
  // status line and the drawing are refreshed.
  qz3dsoundings_zscale();
  qz3dsoundings_update_status();
  qz3dsoundings_draw();
}

// Rebuilds the GL widget and context and then redraws, whatever the structure event was.
// StructureNotify reports changes to the drawing area's own window and not to its children, so
// creating the GL widget in here doesn't trigger the handler again.
void structure_handler(Widget, XtPointer, XEvent *, Boolean *) {
  qz3dsoundings_reset_glx();
  qz3dsoundings_draw();
}

// Undoes what qz3dsoundings_reset_glx set up. The glx_init test makes it harmless before the first
// setup and when called twice.
void release_glx() {
  if (qz3d.glx_init == 0) return;
  // The context is detached before it is destroyed, and the widget goes last because its window
  // was the context's drawable.
  gridscope_glx_makecurrent(qz3d.display, None, nullptr);
  gridscope_glx_destroycontext(qz3d.display, qz3d.glx_context);
  XtDestroyWidget(qz3d.glwidget);
  qz3d.glx_context = nullptr;
  qz3d.glwidget = nullptr;
  qz3d.glx_init = 0;
}

// Fills qz3d.cursors, and needs qz3d.display to be set. Entries without a foreground colour keep
// the black on white of a font cursor; the others get their colour on coral.
void make_cursors() {
  Display *dpy = qz3d.display;
  const int screen = DefaultScreen(dpy);
  const Colormap colormap = DefaultColormap(dpy, screen);
  XColor red, green, blue, black, white, coral, exact;
  XAllocNamedColor(dpy, colormap, "red", &red, &exact);
  XAllocNamedColor(dpy, colormap, "green", &green, &exact);
  XAllocNamedColor(dpy, colormap, "blue", &blue, &exact);
  XAllocNamedColor(dpy, colormap, "black", &black, &exact);
  XAllocNamedColor(dpy, colormap, "white", &white, &exact);
  XAllocNamedColor(dpy, colormap, "coral", &coral, &exact);
  struct {
    qz3d_cursor index;
    unsigned int shape;
    const XColor *foreground;
  } const kCursors[] = {
      {QZ3D_CURSOR_TARGET, XC_target, nullptr},      {QZ3D_CURSOR_TARGET_RED, XC_target, &red},
      {QZ3D_CURSOR_EXCHANGE_RED, XC_exchange, &red}, {QZ3D_CURSOR_EXCHANGE_GREEN, XC_exchange, &green},
      {QZ3D_CURSOR_TARGET_BLUE, XC_target, &blue},   {QZ3D_CURSOR_FLEUR, XC_fleur, nullptr},
      {QZ3D_CURSOR_FLEUR_RED, XC_fleur, &red},
  };
  for (const auto &c : kCursors) {
    qz3d.cursors[c.index] = XCreateFontCursor(dpy, c.shape);
    if (c.foreground != nullptr) {
      // Copies, because XRecolorCursor takes pointers to non-const colours while the table holds
      // const ones.
      XColor fg = *c.foreground;
      XColor bg = coral;
      XRecolorCursor(dpy, qz3d.cursors[c.index], &fg, &bg);
    }
  }
}

}  // namespace

// Gives a slider range 200 steps wide around centre: 150 gives 50 to 250. At a centre of
// 2147483647 the lower end is held at 2147483447, so the upper end is exactly INT_MAX.
void qz3dsoundings_slider_range(int centre, int *minimum, int *maximum) {
  // Near the ends of int the 200 steps slide inward rather than wrap.
  const long long lo = std::clamp<long long>(static_cast<long long>(centre) - 100, INT_MIN, INT_MAX - 200LL);
  *minimum = static_cast<int>(lo);
  *maximum = static_cast<int>(lo + 200);
}

// Lookup by table name for code that doesn't know the positions. The result is null for an unknown
// name or when there is no window.
Widget qz3dsoundings_widget(const char *name) {
  return at(position_of(name));
}

// Builds the whole window, shows it and leaves qz3d.init at 2. The caller must have set
// qz3d.parent, and also gl_width and gl_height, from which the form gets its size. The GL context
// isn't made here but in qz3dsoundings_reset_glx.
void qz3dsoundings_create_window() {
  Widget parent = qz3d.parent;
  // Keys are typed over the GL area: the keyboard follows the pointer.
  qz3d.topLevelShell = XtVaCreatePopupShell("topLevelShell", topLevelShellWidgetClass, parent, XmNtitle, "3D Soundings",
                                            XmNwidth, 1040, XmNheight, 600, XmNkeyboardFocusPolicy, XmPOINTER, nullptr);
  qz3d.mainWindow = XtVaCreateManagedWidget("mainWindow_qz3dsoundings", xmMainWindowWidgetClass, qz3d.topLevelShell,
                                            XmNwidth, 1040, XmNheight, 600, nullptr);
  // Frees the table of pointers, not the widgets it points to. The new table starts with null
  // entries and must exist before build() stores into it.
  delete qz3d.widgets;
  qz3d.widgets = new qz3d_widgets;
  // The rows give their resources as text, so the converters must be registered before the first
  // row is built.
  RegisterBxConverters(XtWidgetToApplicationContext(qz3d.mainWindow));
  for (const Spec &s : kSpecs) build(s, qz3d.mainWindow);
  // A separate pass, because a cascade button is created before its pulldown and can't name it
  // yet. It relies on each pulldown's row coming directly after its cascade's, as rows 3 and 4 do.
  for (const Spec &s : kSpecs)
    if (s.kind == K::Pulldown) XtVaSetValues(at(s.position - 1), XmNsubMenuId, at(s.position), nullptr);
  // Children of the form are tied to its left edge at the x of their row. The drawing area is left
  // out because it gets all four attachments below.
  for (const Spec &s : kSpecs)
    if (s.parent == kForm && s.kind != K::DrawingArea)
      bx::attach(at(s.position), {{XmNleftAttachment, XmATTACH_FORM}, {XmNleftOffset, s.x}});
  bx::attach(qz3dsoundings_widget("toggleButton_mouse_rotate1"), {{XmNtopAttachment, XmATTACH_FORM}, {XmNtopOffset, 10}});
  // Tied on all four sides, the area grows and shrinks with the form. That resizing is what brings
  // structure_handler its events.
  bx::attach(at(kDrawingArea), {{XmNleftAttachment, XmATTACH_FORM},
                            {XmNleftOffset, 10},
                            {XmNtopAttachment, XmATTACH_FORM},
                            {XmNtopOffset, 140},
                            {XmNrightAttachment, XmATTACH_FORM},
                            {XmNrightOffset, 5},
                            {XmNbottomAttachment, XmATTACH_FORM},
                            {XmNbottomOffset, 7}});

  XtVaSetValues(at(kForm), XmNx, 0, XmNy, 0, XmNwidth, qz3d.gl_width + 40, XmNheight, qz3d.gl_height + 40, nullptr);
  // Managed after its size and its children's attachments are set, so the form is laid out once
  // with the final values.
  XtManageChild(at(kForm));
  XtAddEventHandler(at(kDrawingArea), StructureNotifyMask, False, structure_handler, nullptr);
  show_edit_mode();

  // The cursors are created on this display, so it has to be stored before make_cursors runs.
  qz3d.display = XtDisplay(at(kDrawingArea));
  make_cursors();
  XtPopup(qz3d.topLevelShell, XtGrabNone);
  // Popping up the shell realizes the widgets; before that XtWindow would give 0 and
  // qz3dsoundings_set_cursor would do nothing.
  qz3d.window = XtWindow(at(kDrawingArea));
  qz3d.init = 2;
}

// Takes the window down and puts the state back to "no window", with init at 0. GL goes first,
// while the display and the GL widget's window still exist.
void qz3dsoundings_destroy_window() {
  release_glx();
  for (Cursor &c : qz3d.cursors)
    if (c != 0) XFreeCursor(qz3d.display, c);
  XtDestroyWidget(qz3d.topLevelShell);
  // The shell took its descendants with it, so the stored pointers are stale. Clearing the table
  // makes at() return null and turns later update calls into no-ops.
  delete qz3d.widgets;
  qz3d.widgets = nullptr;
  qz3d.topLevelShell = nullptr;
  qz3d.mainWindow = nullptr;
  qz3d.visual = nullptr;
  qz3d.window = 0;
  qz3d.gl_width = 0;
  qz3d.gl_height = 0;
  for (Cursor &c : qz3d.cursors) c = 0;
  qz3d.init = 0;
}

// Replaces the GL widget and its context with new ones fitted to the drawing area's current size.
// The area must be realized, since the new child needs a window at once for the context to be
// bound to. Without widgets it does nothing.
void qz3dsoundings_reset_glx() {
  Widget area = at(kDrawingArea);
  if (area == nullptr) return;
  release_glx();
  Dimension width = 0;
  Dimension height = 0;
  XtVaGetValues(area, XmNwidth, &width, XmNheight, &height, nullptr);
  // An area of 20 pixels or less would wrap to some 65,000 pixels: keep 1.
  qz3d.gl_width = static_cast<unsigned short>(width > 21 ? width - 20 : 1);
  // The 20 pixels leave room around the GL widget: an area 435 high gives 415, while heights from
  // 0 to 21 all give 1.
  qz3d.gl_height = static_cast<unsigned short>(height > 21 ? height - 20 : 1);
  qz3d.glwidget = XtVaCreateManagedWidget("glwidget", glwMDrawingAreaWidgetClass, area, GLwNrgba, True, GLwNdepthSize,
                                          1, GLwNdoublebuffer, True, GLwNallocateBackground, True, XmNwidth,
                                          qz3d.gl_width, XmNheight, qz3d.gl_height, nullptr);
  XtAddCallback(qz3d.glwidget, GLwNexposeCallback, do_nothing, nullptr);
  XtAddCallback(qz3d.glwidget, GLwNresizeCallback, do_nothing, nullptr);
  XtAddCallback(qz3d.glwidget, GLwNinputCallback, qz3dsoundings_input, nullptr);
  // The context is created from the visual the widget actually chose, since a context can be bound
  // just to a window with a compatible visual.
  XtVaGetValues(qz3d.glwidget, GLwNvisualInfo, &qz3d.visual, nullptr);
  qz3d.display = XtDisplay(area);
  qz3d.glx_context = gridscope_glx_createcontext(qz3d.display, qz3d.visual, nullptr, True);
  gridscope_glx_makecurrent(qz3d.display, XtWindow(qz3d.glwidget), qz3d.glx_context);
  glViewport(0, 0, qz3d.gl_width, qz3d.gl_height);
  // From here on release_glx has something to free, so the flag is set once the widget and the
  // context both exist.
  qz3d.glx_init = 1;
  qz3d.window = XtWindow(area);
  qz3dsoundings_set_cursor(QZ3D_CURSOR_TARGET);
}

// Brings every control in line with qz3d after the state was changed by code instead of by the
// user. No toggle callbacks run, so the host isn't notified, and nothing is redrawn; callers do
// that themselves.
void qz3dsoundings_update_controls() {
  if (qz3d.widgets == nullptr) return;
  for (int k = 0; k < QZ3D_NBIAS; k++) set_scale_range(k);
  set_toggle(position_of("toggleButton_view_boundingbox"), qz3d.show_boundingbox != 0);
  set_toggle(position_of("toggleButton_view_flagged"), qz3d.show_flagged != 0);
  set_toggle(position_of("toggleButton_view_scalewithflagged"), qz3d.scale_with_flagged != 0);
  set_toggle(position_of("toggleButton_view_colorbytopo"), qz3d.color_by_topo != 0);
  // Any option other than 0 or 1 is shown as "Show All Profiles", so one of the three toggles is
  // always on.
  show_profiles(qz3d.show_profiles == 0 ? 0 : qz3d.show_profiles == 1 ? 1 : 2);
  show_mouse_mode();
  qz3dsoundings_update_modes();
  qz3dsoundings_update_status();
  qz3dsoundings_set_mode_cursor();
}

void qz3dsoundings_update_modes() {
  show_edit_mode();
  qz3dsoundings_update_mouselabel();
}

void qz3dsoundings_update_mouselabel() {
  Widget w = at(kMouseLabel);
  if (w == nullptr) return;
  // A mode outside the six names falls back to "Toggle" in the text; qz3d.edit_mode itself isn't
  // changed.
  const int mode = qz3d.edit_mode >= 0 && qz3d.edit_mode < 6 ? qz3d.edit_mode : 0;
  std::string text = std::string(":::t\"Mouse Mode:\":t\"L: Edit (") + kModeNames[mode] + ")\"";
  // The left button's line depends on the edit mode, the middle and right ones on the mouse mode,
  // so a change of either calls for a new label.
  text += qz3d.mouse_mode == 0 ? ":t\"M: Rotate Soundings\"\"R: Exageration\"" : ":t\"M: Pan\"\"R: Zoom\"";
  set_gridscope_label_multiline_string(w, text.c_str());
}

void qz3dsoundings_set_cursor(int cursor) {
  // Quietly does nothing until there is a display, a realized window and that cursor. The index
  // must be a valid qz3d_cursor, as it isn't checked.
  if (qz3d.display == nullptr || qz3d.window == 0 || qz3d.cursors[cursor] == 0) return;
  // Set on the drawing area's window; a child window with no cursor of its own shows its parent's.
  XDefineCursor(qz3d.display, qz3d.window, qz3d.cursors[cursor]);
}

void qz3dsoundings_set_mode_cursor() {
  // Indexed by edit mode, in the order of kModeNames: Erase gets the red exchange cursor, Restore
  // the green one and Info the blue target.
  constexpr int kModeCursors[6] = {QZ3D_CURSOR_TARGET_RED,     QZ3D_CURSOR_TARGET_RED, QZ3D_CURSOR_EXCHANGE_RED,
                                   QZ3D_CURSOR_EXCHANGE_GREEN, QZ3D_CURSOR_TARGET_RED, QZ3D_CURSOR_TARGET_BLUE};
  // An unknown mode leaves the present cursor in place.
  if (qz3d.edit_mode >= 0 && qz3d.edit_mode < 6) qz3dsoundings_set_cursor(kModeCursors[qz3d.edit_mode]);
}

// Changes the mode from code. The toggles are set without running do_edit_mode, so the label and
// cursor are updated here; the status line is not.
void qz3dsoundings_set_edit_mode(int mode) {
  qz3d.edit_mode = mode;
  qz3dsoundings_update_modes();
  qz3dsoundings_set_mode_cursor();
}

// Hides or shows the five bias sliders together. An unmanaged slider still exists and keeps its
// range and value, so set_scale_range goes on working while it is hidden.
void qz3dsoundings_show_sliders(bool shown) {
  for (int k = 0; k < QZ3D_NBIAS; k++) {
    Widget w = at(kScales + k);
    if (w == nullptr) continue;
    if (shown)
      XtManageChild(w);
    else
      XtUnmanageChild(w);
  }
}

void qz3dsoundings_set_status_label(const char *text) {
  if (Widget w = at(kStatus)) set_gridscope_label_string(w, text);
}

void qz3dsoundings_bell() {
  // Counted even when there is no display to ring.
  qz3d.bells++;
  if (qz3d.display != nullptr) XBell(qz3d.display, 100);
}
