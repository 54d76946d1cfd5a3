// Mouse and keyboard input of a view's OpenGL drawing area: what each button
// does on press, motion and release in each mouse mode (one table per phase,
// one dispatcher), the drag state, the redraw resolution over a drag and the
// R key; plus the area's expose and resize callbacks.
#include <X11/Xutil.h>
#include <Xm/TextF.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "gridscope/gridscope_glw.h"
#include "gridscope_callbacks.hpp"
#include "gridscope_internal.hpp"

namespace {

// A zoom or width dragged past float's range would become 0 or infinite, and
// no later drag could bring it back: it keeps its last value.
float drag_scaled(float saved, double factor, float current) {
  // The product is formed in double so that it can be tested before narrowing: 1e30 × 1e10 is
  // 1e40, above FLT_MAX, and the current value is returned. A NaN fails both comparisons and has
  // the same outcome.
  const double v = saved * factor;
  return v >= FLT_MIN && v <= FLT_MAX ? static_cast<float>(v) : current;
}

// So does a pan offset (far out of a view zoomed far out).
float drag_kept(double v, float current) {
  // Unlike a zoom, an offset may be zero or negative, so only its size is limited. A NaN fails the
  // comparison and keeps the current value.
  return std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : current;
}

// These are the dimensions of the three tables below, and Input::run checks button and mode
// against them before indexing. A new mode needs a column in every table.
constexpr int kModes = 9;
constexpr int kButtons = 3;

// What a row asks for besides its action.
enum Flag : unsigned {
  // Each flag is a bit of its own, so a row can combine them; kLow | kProfile is 5.
  kLow = 1u,        // this view at low resolution
  kLowOthers = 2u,  // every other open view at low resolution
  kProfile = 4u,    // extract and redraw the profile at the end
  kOthers = 8u,     // every other open view at high resolution after the release
  kWhenMoved = 16u  // a release acts (cursor, action, low, profile) only away from the press
};

// Rows of the shading mode that apply only with some shading.
enum class Need : unsigned char { Any, Shaded, Illuminated };

// The Start actions save a setting on press, and the action of the same name without Start changes
// it on motion. Input::act handles the picks, regions and areas itself and passes the settings to
// start or drag according to the phase.
enum class Act : unsigned char {
  Nothing,  // nothing here (the route and navigation picks of modes 6 to 8 are not part of this library yet)
  Pick,
  SiteSelect,
  SiteAdd,
  SiteDelete,
  Region,
  Area,
  AreaWidth,  // area which 4 on motion, 5 on release
  StartPan,
  StartModelRotation,
  StartLight,
  StartViewRotation,
  StartZoom,
  StartExaggeration,
  StartMagnitude,
  StartViewDistance,
  StartWidth,
  Pan,
  ModelRotation,
  Light,
  ViewRotation,
  Zoom,
  Exaggeration,
  Magnitude,
  ViewDistance,
  Width,
  BoundsAfterDrag,
  RouteSelect,  // route picks: which 1 on press, 2 on motion
  RouteAdd,
  RouteDelete,
  NavSelect,   // navigation pick marking (middle button)
  NavDeselect  // navigation pick unmarking (right button)
};

constexpr int kKeep = -1;  // the row sets no cursor

// The defaults make Row{} a row that does nothing at all, which the release table uses as a
// filler. Shorter initialisers lean on them too, so the order of the fields matters.
struct Row {
  int cursor = kKeep;
  Act act = Act::Nothing;
  unsigned flags = 0;
  Need need = Need::Any;
};

using Table = Row[kButtons][kModes];

constexpr int TR = GSC_CURSOR_TARGET_RED;
constexpr int FL = GSC_CURSOR_FLEUR;
constexpr int FR = GSC_CURSOR_FLEUR_RED;
constexpr int SZ = GSC_CURSOR_SIZING;

// Modes: 0 pan and zoom, 1 rotate model, 2 shading, 3 rotate view, 4 area,
// 5 sites, 6 routes, 7 and 8 navigation.
constexpr Row kPickRow{TR, Act::Pick, kLow | kProfile};
// Serves the third button's motion in site mode: the delete is done on press, so dragging on
// redraws the views without deleting another site.
constexpr Row kSiteRow{TR, Act::Nothing, kLow | kLowOthers};
constexpr Row kSiteSelect{TR, Act::SiteSelect, kLow | kLowOthers};
constexpr Row kSiteAdd{TR, Act::SiteAdd, kLow | kLowOthers};
// Plays the same part for routes: the delete happens on press, and motion only redraws and
// refreshes the profile.
constexpr Row kRouteRow{TR, Act::Nothing, kLow | kLowOthers | kProfile};
constexpr Row kRouteSelectRow{TR, Act::RouteSelect, kLow | kLowOthers | kProfile};
constexpr Row kRouteAddRow{TR, Act::RouteAdd, kLow | kLowOthers | kProfile};
constexpr Row kRouteDeleteRow{TR, Act::RouteDelete, kLow | kLowOthers | kProfile};
constexpr Row kNavRow{TR, Act::NavSelect, kLow | kLowOthers};
constexpr Row kNavOffRow{TR, Act::NavDeselect, kLow | kLowOthers};

// The outer braces are buttons 1 to 3 and the entries inside are modes 0 to 8, so button 3 in mode
// 0 is StartZoom. The Start rows ask for no redraw, because a press only saves values and nothing
// on screen has changed yet.
constexpr Table kPress = {
    {kPickRow, kPickRow, kPickRow, kPickRow, {TR, Act::Region, kLow}, kSiteSelect, kRouteSelectRow, kPickRow, kPickRow},
    {{FL, Act::StartPan},
     {FL, Act::StartModelRotation},
     {FL, Act::StartLight, 0, Need::Shaded},
     {FL, Act::StartViewRotation},
     {TR, Act::Area, kLow},
     kSiteAdd,
     kRouteAddRow,
     kNavRow,
     kNavRow},
    {{SZ, Act::StartZoom},
     {FL, Act::StartExaggeration},
     {FL, Act::StartMagnitude, 0, Need::Shaded},
     {SZ, Act::StartViewDistance},
     {SZ, Act::StartWidth},
     {TR, Act::SiteDelete, kLow | kLowOthers},
     kRouteDeleteRow,
     kNavOffRow,
     kNavOffRow},
};

// Differs from kPickRow only in its cursor, which shows that a pick is being dragged.
constexpr Row kDragRow{FR, Act::Pick, kLow | kProfile};

// Each motion redraws at low resolution to keep up with the mouse. Light asks for Illuminated
// while StartLight asks only for Shaded, so with another kind of shading a press changes the
// cursor but the drag leaves the light alone.
constexpr Table kMotion = {
    {kDragRow, kDragRow, kDragRow, kDragRow, {TR, Act::Region, kLow}, kSiteSelect, kRouteSelectRow, kDragRow, kDragRow},
    {{FR, Act::Pan, kLow},
     {FR, Act::ModelRotation, kLow},
     {FL, Act::Light, kLow, Need::Illuminated},
     {FR, Act::ViewRotation, kLow},
     {TR, Act::Area, kLow},
     kSiteAdd,
     kRouteAddRow,
     kNavRow,
     kNavRow},
    {{SZ, Act::Zoom, kLow},
     {FR, Act::Exaggeration, kLow},
     {FL, Act::Magnitude, kLow, Need::Shaded},
     {SZ, Act::ViewDistance, kLow},
     {SZ, Act::Width, kLow},
     kSiteRow,
     kRouteRow,
     kNavOffRow,
     kNavOffRow},
};

// The press has already picked the point, so a click without movement needs no second pick; after
// a drag, the pick is repeated at the final position.
constexpr Row kMovedPick{TR, Act::Pick, kLow | kProfile | kWhenMoved};
constexpr Row kBounds{kKeep, Act::BoundsAfterDrag};
// Takes no action of its own, but the press and motion rows drew the other views at low
// resolution, and kOthers brings them back to high.
constexpr Row kSiteEnd{kKeep, Act::Nothing, kOthers};
constexpr Row kRouteEnd{kKeep, Act::Nothing, kOthers | kProfile};
constexpr Row kNavEnd{kKeep, Act::NavSelect, kLow | kOthers | kProfile};
constexpr Row kNavOffEnd{kKeep, Act::NavDeselect, kLow | kOthers | kProfile};

// An empty row here does not leave the view at low resolution: Input::release does the
// high-resolution redraw itself, whatever the row says. That is why shading drags in mode 2 need
// no entry for buttons 2 and 3.
constexpr Table kRelease = {
    {kMovedPick,
     kMovedPick,
     kMovedPick,
     kMovedPick,
     {kKeep, Act::Region, kWhenMoved | kOthers},
     kSiteEnd,
     kRouteEnd,
     Row{},
     Row{}},
    {kBounds, kBounds, Row{}, kBounds, {kKeep, Act::Area, kWhenMoved | kOthers}, kSiteEnd, kRouteEnd, kNavEnd, kNavEnd},
    {kBounds,
     kBounds,
     Row{},
     kBounds,
     {kKeep, Act::AreaWidth, kWhenMoved | kOthers},
     kSiteEnd,
     kRouteEnd,
     kNavOffEnd,
     kNavOffEnd},
};

// The numbers matter, since Input::act passes them to the pick, region and area services as the
// stage of the drag.
enum class Phase { Press = 1, Motion = 2, Release = 3 };

// The widget's user data holds the view's number itself, cast to a pointer, and not an address. A
// number out of range becomes view 0, so the result can index the view table; a widget with no
// user data gives 0 too.
size_t view_of(Widget w) {
  XtPointer data = nullptr;
  XtVaGetValues(w, XmNuserData, &data, nullptr);
  const auto instance = static_cast<size_t>(reinterpret_cast<uintptr_t>(data));
  return instance < GRIDSCOPE_NVIEWS ? instance : 0;
}

// Each kind of grid on display keeps its own shading mode, so the one that counts depends on
// grid_mode. Any other grid mode gives 0, which needs_met takes as no shading.
int shade_mode_of(const gridscope_data &d) {
  switch (d.grid_mode) {
    case 0:
      return d.primary_shade_mode;
    case 1:
      return d.slope_shade_mode;
    case 2:
      return d.secondary_shade_mode;
    default:
      return 0;
  }
}

// Shade mode 1 is illumination; as Input::start shows, 2 scales by slope and 3 by the overlay.
// Shaded accepts any of them, Illuminated only the first.
bool needs_met(Need need, int shade) {
  switch (need) {
    case Need::Shaded:
      return shade != 0;
    case Need::Illuminated:
      return shade == 1;
    default:
      return true;
  }
}

// The cursor goes on the GL area's window, whose own cursor would hide one
// set on its parent.
void set_cursor(gridscope_view &view, int cursor) {
  if (cursor < 0 || cursor >= GSC_NCURSORS) return;
  // The choice is remembered even when it cannot be applied yet. An unrealized widget has no X
  // window to carry a cursor, hence the test that follows.
  view.cursor = cursor;
  if (view.dpy != nullptr && view.glwmda != nullptr && XtIsRealized(view.glwmda))
    XDefineCursor(view.dpy, XtWindow(view.glwmda), view.cursors[cursor]);
}

// Dialog fields follow a drag once their dialog exists; the first field of
// a pair decides for both.
void show_fields(const gridscope_view &view, const char *first, double a, const char *second = nullptr,
                 double b = 0.0) {
  Widget w1 = view.w(first);
  if (w1 == nullptr || !XtIsManaged(w1)) return;
  char text[64];
  std::snprintf(text, sizeof text, "%g", a);
  XmTextFieldSetString(w1, text);
  if (second == nullptr) return;
  Widget w2 = view.w(second);
  if (w2 == nullptr) return;
  std::snprintf(text, sizeof text, "%g", b);
  XmTextFieldSetString(w2, text);
}

// One event of the drawing area on one view.
class Input {
 public:
  // The mark is taken before the event does any work, so gone can later tell whether the view was
  // closed by a call made on the event's behalf.
  Input(size_t instance, Widget w)
      : instance_(instance), w_(w), view_(gridscope_views[instance]), d_(view_.data), mark_(gsc_mark(view_)) {}

  void handle(XEvent *event);

 private:
  bool gone() const { return gsc_view_gone(view_, mark_); }
  // With several buttons down, the lowest number wins: 1 and 3 held together act as 1. The result
  // is 0 when none is held, which run turns into doing nothing.
  int held_button() const {
    if (view_.button1_held != 0) return 1;
    if (view_.button2_held != 0) return 2;
    if (view_.button3_held != 0) return 3;
    return 0;
  }
  // Compares only the two end points, so a drag that comes back to the exact pixel where it began
  // counts as not moved.
  bool moved() const { return view_.release_x != view_.press_x || view_.release_y != view_.press_y; }
  // Returns false once the view went away during the row's calls.
  bool run(Phase phase, int button, int x, int y);
  bool act(Act act, Phase phase, int x, int y);
  void start(Act act);
  void drag(Act act, int x, int y);
  bool press(int button, int x, int y);
  bool motion(int x, int y);
  bool release(int x, int y);
  void key(XEvent *event);

  // Members are initialised in the order they are declared, and d_ and mark_ are both built from
  // view_, so view_ has to stay ahead of them.
  size_t instance_;
  Widget w_;
  gridscope_view &view_;
  gridscope_data &d_;
  gsc_view_mark mark_;
  // These two are raised by run and acted on later, so profile and other-view work comes after the
  // row's own action and redraws.
  bool profile_ = false;
  bool others_ = false;
};

// Looks up the row for a phase, button and mode, then works through it in a fixed order: need,
// cursor, action, redraws, profile. Returning true means only that the view still exists,
// including when nothing was done; false tells the callers to touch the view no further.
bool Input::run(Phase phase, int button, int x, int y) {
  const int mode = d_.mouse_mode;
  // Button 0 stands for none held, as when the mouse moves freely, and X servers report a wheel as
  // buttons 4 and 5. Neither has a row, so they end here.
  if (button < 1 || button > kButtons || mode < 0 || mode >= kModes) return true;
  const Table &table = phase == Phase::Press ? kPress : phase == Phase::Motion ? kMotion : kRelease;
  const Row &row = table[button - 1][mode];
  // An unmet need drops the whole row, including its cursor and redraws.
  if (!needs_met(row.need, shade_mode_of(d_))) return true;
  // This has to stay above the test for movement: the press may already have drawn the other views
  // at low resolution, so they need restoring even when the mouse never moved.
  if (row.flags & kOthers) others_ = true;
  if (phase == Phase::Release && (row.flags & kWhenMoved) != 0 && !moved()) return true;
  if (row.cursor != kKeep) set_cursor(view_, row.cursor);
  // The action comes before the redraws so that they show its result.
  if (!act(row.act, phase, x, y)) return false;
  if (row.flags & kLow) {
    gridscope_plotlow(instance_);
    // Drawing can dispatch events that close this view, so each plot is followed by a check before
    // the view is used again.
    if (gone()) return false;
  }
  if (row.flags & kLowOthers) {
    gridscope_plotlowall(instance_);
    if (gone()) return false;
  }
  if (row.flags & kProfile) profile_ = true;
  return true;
}

bool Input::act(Act act, Phase phase, int x, int y) {
  // Picking services count y upward from the bottom of the area.
  const int up_y = d_.height - y;
  // Press, motion and release become 1, 2 and 3 for the services below. The delete calls take no
  // stage, as the tables use them on press only.
  const int which = static_cast<int>(phase);
  switch (act) {
    case Act::Nothing:
      return true;
    case Act::Pick:
      gridscope_pick(instance_, which, x, up_y);
      break;
    case Act::Region:
      gridscope_region(instance_, which, x, up_y);
      break;
    case Act::SiteSelect:
      gridscope_pick_site_select(instance_, which, x, up_y);
      break;
    case Act::SiteAdd:
      gridscope_pick_site_add(instance_, which, x, up_y);
      break;
    case Act::SiteDelete:
      gridscope_pick_site_delete(instance_, x, up_y);
      break;
    case Act::Area:
      gridscope_area(instance_, which, x, up_y);
      break;
    case Act::AreaWidth:
      gridscope_area(instance_, phase == Phase::Release ? 5 : 4, x, up_y);
      break;
    case Act::RouteSelect:
      gridscope_pick_route_select(gsc.verbose, instance_, which, x, up_y);
      break;
    case Act::RouteAdd:
      gridscope_pick_route_add(gsc.verbose, instance_, which, x, up_y);
      break;
    case Act::RouteDelete:
      gridscope_pick_route_delete(gsc.verbose, instance_, x, up_y);
      break;
    case Act::BoundsAfterDrag:
      // Motions raise this count by one at a time, and the release sets it to 25 however short the
      // drag was. Nothing is called that could close the view, so the check at the end is not
      // needed.
      view_.plots_since_bounds = 25;
      return true;
    case Act::NavSelect:
    case Act::NavDeselect:
      gridscope_pick_nav_select(instance_, act == Act::NavSelect ? 1 : 0, which, x, up_y);
      break;
    default:
      // What remains are the settings: a press saves the starting value and a later phase changes
      // it.
      if (phase == Phase::Press)
        start(act);
      else
        drag(act, x, y);
      break;
  }
  return !gone();
}

// Saves the current value of the setting about to be dragged. Input::drag works from these saved
// values, so each field it reads has to be stored here under the same display and shading mode.
void Input::start(Act act) {
  const bool flat = d_.display_mode == 0;
  switch (act) {
    case Act::StartPan:
      if (flat) {
        view_.pan2d_x_start = view_.pan2d_x;
        view_.pan2d_y_start = view_.pan2d_y;
      } else {
        view_.pan3d_x_start = view_.pan3d_x;
        view_.pan3d_y_start = view_.pan3d_y;
      }
      break;
    case Act::StartModelRotation:
      view_.modelazimuth3d_start = d_.modelazimuth3d;
      view_.modelelevation3d_start = d_.modelelevation3d;
      break;
    case Act::StartLight:
      // Only illumination has a direction to save; with other shading the press is accepted, but
      // the motion row's need keeps the light from being dragged.
      if (shade_mode_of(d_) == 1) {
        view_.illuminate_azimuth_start = d_.illuminate_azimuth;
        view_.illuminate_elevation_start = d_.illuminate_elevation;
      }
      break;
    case Act::StartViewRotation:
      view_.viewazimuth3d_start = d_.viewazimuth3d;
      view_.viewelevation3d_start = d_.viewelevation3d;
      break;
    case Act::StartZoom:
      if (flat)
        view_.zoom2d_start = view_.zoom2d;
      else
        view_.pan3d_z_start = view_.pan3d_z;
      break;
    case Act::StartExaggeration:
      view_.exageration_start = d_.exageration;
      break;
    case Act::StartMagnitude:
      // Each kind of shading has its own magnitude, and only the one in use is saved, to match the
      // choice made in drag.
      switch (shade_mode_of(d_)) {
        case 1:
          view_.illuminate_magnitude_start = d_.illuminate_magnitude;
          break;
        case 2:
          view_.slope_magnitude_start = d_.slope_magnitude;
          break;
        case 3:
          view_.overlay_shade_magnitude_start = d_.overlay_shade_magnitude;
          break;
        default:
          break;
      }
      break;
    case Act::StartViewDistance:
      // In a flat display there is no eye to move, so this drag changes the 2-D zoom just as
      // StartZoom does.
      if (flat)
        view_.zoom2d_start = view_.zoom2d;
      else
        view_.eye_distance_start = view_.eye_distance;
      break;
    case Act::StartWidth:
      view_.area_widthfactor_start = view_.area_widthfactor;
      break;
    default:
      break;
  }
}

// Every setting is its start value plus the whole drag from the press.
void Input::drag(Act act, int x, int y) {
  // Taken as doubles so that the divisions below keep their fractions; integer division would turn
  // most drags into zero.
  const double width = d_.width;
  const double height = d_.height;
  const double dx = x - view_.press_x;
  const double dy = y - view_.press_y;
  // X counts y downward, so this is dy with its sign turned: moving the mouse up makes it
  // positive.
  const double up = view_.press_y - y;
  // A factor that is never negative and is 1 at the press point, so dragging back restores the
  // start value. In an area 600 high, moving up 300 gives exp(0.5), about 1.65, and moving down
  // 300 gives about 0.61.
  const double f = std::exp(up / height);
  const double aspect = view_.aspect_ratio;
  const bool flat = d_.display_mode == 0;
  switch (act) {
    case Act::Pan:
      if (flat) {
        // The 2-D window spans 6/zoom2d across and 6/(aspect zoom2d) down.
        view_.pan2d_x = drag_kept(view_.pan2d_x_start + (6.0 / view_.zoom2d) * dx / width, view_.pan2d_x);
        view_.pan2d_y = drag_kept(view_.pan2d_y_start - (6.0 / (aspect * view_.zoom2d)) * dy / height, view_.pan2d_y);
        show_fields(view_, "gridscope_textField_view_2doffsetx", view_.pan2d_x, "gridscope_textField_view_2doffsety",
                    view_.pan2d_y);
      } else {
        // In 3-D the full width stands for an offset of 9 whatever the zoom: 100 of 600 moves it
        // by 1.5.
        view_.pan3d_x = static_cast<float>(view_.pan3d_x_start + 3.0 * 3.0 * dx / width);
        view_.pan3d_y = static_cast<float>(view_.pan3d_y_start - aspect * aspect * 3.0 * 3.0 * dy / height);
        show_fields(view_, "gridscope_textField_view_3doffsetx", view_.pan3d_x, "gridscope_textField_view_3doffsety",
                    view_.pan3d_y);
      }
      view_.plots_since_bounds++;
      break;
    case Act::ModelRotation:
      // A drag across the whole area turns by 180 degrees, so 200 of 800 is 45. The angles are
      // neither wrapped nor limited here.
      d_.modelazimuth3d = view_.modelazimuth3d_start + 180.0 * dx / width;
      d_.modelelevation3d = view_.modelelevation3d_start + 180.0 * dy / height;
      show_fields(view_, "gridscope_textField_model_azimuth", d_.modelazimuth3d, "gridscope_textField_model_elevation",
                  d_.modelelevation3d);
      view_.plots_since_bounds++;
      break;
    case Act::ViewRotation:
      d_.viewazimuth3d = view_.viewazimuth3d_start + 180.0 * dx / width;
      d_.viewelevation3d = view_.viewelevation3d_start + 180.0 * dy / height;
      show_fields(view_, "gridscope_textField_view_azimuth", d_.viewazimuth3d, "gridscope_textField_view_elevation",
                  d_.viewelevation3d);
      view_.plots_since_bounds++;
      break;
    case Act::Light:
      d_.illuminate_azimuth = view_.illuminate_azimuth_start + 180.0 * dx / width;
      d_.illuminate_elevation = view_.illuminate_elevation_start + 180.0 * dy / height;
      show_fields(view_, "gridscope_textField_illum_azi", d_.illuminate_azimuth, "gridscope_textField_illum_elev",
                  d_.illuminate_elevation);
      // Node colours depend on the light, so the parameters are worked out again and the stored
      // colours dropped. Pans, rotations and zooms leave colours alone and skip this.
      gridscope_setcolorparms(instance_);
      gridscope_colorclear(instance_);
      break;
    case Act::Magnitude:
      switch (shade_mode_of(d_)) {
        case 1:
          d_.illuminate_magnitude = view_.illuminate_magnitude_start * f;
          show_fields(view_, "gridscope_textField_illum_amp", d_.illuminate_magnitude);
          break;
        case 2:
          d_.slope_magnitude = view_.slope_magnitude_start * f;
          show_fields(view_, "gridscope_textField_slope_amp", d_.slope_magnitude);
          break;
        case 3:
          d_.overlay_shade_magnitude = view_.overlay_shade_magnitude_start * f;
          show_fields(view_, "gridscope_textField_overlay_amp", d_.overlay_shade_magnitude);
          break;
        default:
          // Leaves without recolouring, since no magnitude was changed.
          return;
      }
      gridscope_setcolorparms(instance_);
      gridscope_colorclear(instance_);
      break;
    case Act::Zoom:
      if (flat) {
        view_.zoom2d = drag_scaled(view_.zoom2d_start, f, view_.zoom2d);
        show_fields(view_, "gridscope_textField_view_2dzoom", view_.zoom2d);
      } else {
        // The 3-D zoom is a shift and not a factor: the full height adds 2, and dragging back
        // subtracts it again.
        view_.pan3d_z = static_cast<float>(view_.pan3d_z_start + 2.0 * up / height);
        show_fields(view_, "gridscope_textField_model_3dzoom", view_.pan3d_z);
      }
      view_.plots_since_bounds++;
      break;
    case Act::ViewDistance:
      if (flat) {
        view_.zoom2d = drag_scaled(view_.zoom2d_start, f, view_.zoom2d);
        show_fields(view_, "gridscope_textField_view_2dzoom", view_.zoom2d);
      } else {
        view_.eye_distance = static_cast<float>(view_.eye_distance_start + 2.0 * up / height);
        show_fields(view_, "gridscope_textField_view_3dzoom", view_.eye_distance);
      }
      view_.plots_since_bounds++;
      break;
    case Act::Exaggeration:
      d_.exageration = view_.exageration_start * f;
      show_fields(view_, "gridscope_textField_exageration", d_.exageration);
      // The origin is the middle of the data range after exaggeration, so the model stays centred
      // as it stretches: -3000 to -1000 at 0.5 gives -4000 × 0.5 × 0.5 = -1000. It is computed
      // from the new exaggeration, so it has to follow the line that sets it. Display projection
      // mode 3 keeps its own origin.
      if (d_.display_projection_mode != 3) view_.zorigin = (d_.primary_max + d_.primary_min) * d_.exageration * 0.5;
      // The order counts: the old scaled heights are dropped first, and gridscope_zscale then
      // works with the new exaggeration and origin. Contours follow the heights, so their flags go
      // down as well.
      gridscope_zscaleclear(instance_);
      view_.contourlorez = view_.contourhirez = view_.contourfullrez = 0;
      gridscope_zscale(instance_);
      view_.plots_since_bounds++;
      break;
    case Act::Width:
      view_.area_widthfactor = drag_scaled(view_.area_widthfactor_start, f, view_.area_widthfactor);
      // Stage 4 reports the width while it is being dragged; the release row sends stage 5 through
      // Input::act.
      gridscope_area(instance_, 4, x, d_.height - y);
      break;
    default:
      break;
  }
}

bool Input::press(int button, int x, int y) {
  // The press point is recorded before the row runs, because every drag and the moved test measure
  // from it.
  view_.press_x = x;
  view_.press_y = y;
  int *held[kButtons] = {&view_.button1_held, &view_.button2_held, &view_.button3_held};
  if (button < 1 || button > kButtons) return true;
  *held[button - 1] = 1;
  return run(Phase::Press, button, x, y);
}

bool Input::motion(int x, int y) {
  view_.plot_events_allowed = 0;
  // Kept because a release in the navigation modes ends at this position and not at its own.
  view_.motion_x = x;
  view_.motion_y = y;
  return run(Phase::Motion, held_button(), x, y);
}

bool Input::release(int x, int y) {
  view_.release_x = x;
  view_.release_y = y;
  // The button comes from the held flags and not from the event, so it has to be read before they
  // are cleared below.
  const int button = held_button();
  // The navigation rows end at the last motion position.
  const bool at_motion = button >= 2 && (d_.mouse_mode == 7 || d_.mouse_mode == 8);
  if (!run(Phase::Release, button, at_motion ? view_.motion_x : x, at_motion ? view_.motion_y : y)) return false;
  // Any release ends the drag for all three buttons. The flags are cleared only after run has
  // confirmed that the view is still there.
  view_.button1_held = view_.button2_held = view_.button3_held = 0;
  // A drawing may dispatch a Dismiss that destroys this view: stop there.
  if (view_.lastdrawrez == GRIDSCOPE_REZ_LOW) {
    gridscope_plothigh(instance_);
    if (gone()) return false;
  }
  if (others_) {
    gridscope_plothighall(instance_);
    if (gone()) return false;
  }
  set_cursor(view_, GSC_CURSOR_TARGET);
  view_.plot_events_allowed = 1;
  return true;
}

void Input::key(XEvent *event) {
  char buffer[1] = {0};
  KeySym keysym = 0;
  // Keys such as Shift produce no character and give 0 here. The character is tested instead of
  // the key symbol, so Control with R, which yields a control character, does not reset the view.
  const int n = XLookupString(&event->xkey, buffer, 1, &keysym, nullptr);
  if (n == 1 && (buffer[0] == 'R' || buffer[0] == 'r')) do_gridscope_reset_view(w_, nullptr, nullptr);
}

// Routes one event to its handler and then does the work held back until the end. Event types not
// listed change nothing, but still reach the sensitivity update.
void Input::handle(XEvent *event) {
  bool alive = true;
  switch (event->type) {
    case ButtonPress:
      alive = press(static_cast<int>(event->xbutton.button), event->xbutton.x, event->xbutton.y);
      break;
    case MotionNotify:
      alive = motion(event->xmotion.x, event->xmotion.y);
      break;
    case ButtonRelease:
      alive = release(event->xbutton.x, event->xbutton.y);
      break;
    case KeyPress:
      key(event);
      // Resetting the view may redraw it, so the view is checked again as after a drawing.
      alive = !gone();
      break;
    default:
      break;
  }
  if (!alive) return;
  // The profile is extracted once, after the handler has finished with the picks, and only from
  // the source that the current label kind names. It has to be extracted before it is drawn.
  if (profile_) {
    if (d_.pick_label_kind == GRIDSCOPE_PICK_TWOPOINT) gridscope_extract_pick_profile(instance_);
    if (d_.pick_label_kind == GRIDSCOPE_PICK_ROUTE) gridscope_extract_route_profile(instance_);
    if (d_.pick_label_kind == GRIDSCOPE_PICK_NAV) gridscope_extract_nav_profile(instance_);
    gridscope_plotprofile(instance_);
    if (gone()) return;
  }
  // Reached only while the view still exists; the returns above keep a closed view from being
  // touched.
  gridscope_action_sensitivity(instance_);
}

}  // namespace

void do_gridscope_glwda_input(Widget w, XtPointer, XtPointer call_data) {
  const size_t instance = view_of(w);
  const auto *cb = static_cast<const GLwDrawingAreaCallbackStruct *>(call_data);
  if (cb == nullptr || cb->event == nullptr) return;
  if (gsc.verbose >= 2)
    std::fprintf(stderr, "do_gridscope_glwda_input: %d %d  instance:%zu type:%d\n", cb->width, cb->height, instance,
                 cb->event->type);
  // Events can still arrive for a view that is not set up, and those are dropped before an Input
  // is built on it.
  if (cb->reason != GLwCR_INPUT || gridscope_views[instance].init == 0) return;
  // The object lives for this one event, so its profile and other-view requests start out false
  // each time. Whatever has to last through a drag is kept in the view.
  Input(instance, w).handle(cb->event);
}

void do_gridscope_glwda_expose(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  if (gsc.verbose >= 2) std::fprintf(stderr, "Calling gridscope_plotlowhigh from do_gridscope_glwda_expose\n");
  gridscope_plotlowhigh(instance);
}

// The view's resize work is gridscope_resize's.
void do_gridscope_glwda_resize(Widget w, XtPointer, XtPointer) {
  (void)view_of(w);
}
