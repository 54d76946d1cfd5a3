// The topographic profile of a view: the host's access to it, its drawing
// area with its own GL context, the plot and summary label, and the
// callbacks of the profile dialog.
#include <GL/gl.h>
#include <Xm/Scale.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gridscope/gridscope_glw.h"
#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_view.h"
#include "gridscope_callbacks.hpp"
#include "gridscope_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

// Shows the profile of a view in a GL area inside the profile dialog and copies its points and
// limits out to the host. The dialog callbacks find their view through the number kept in the
// widget's user data, where a missing or out-of-range number falls back to view 0. They change a
// setting in the view's data, then call gridscope_reset_prglx to size the area and make a context,
// and gridscope_plotprofile to draw, which ends by refreshing the label. That order matters, since
// the plot uses the aspect ratio and context the reset leaves behind. profile_view_mode is 1 while
// the dialog is up, and prglx_init tells whether a context exists.
size_t view_of(Widget w) {
  XtPointer data = nullptr;
  XtVaGetValues(w, XmNuserData, &data, nullptr);
  const auto instance = static_cast<size_t>(reinterpret_cast<uintptr_t>(data));
  return instance < GRIDSCOPE_NVIEWS ? instance : 0;
}

template <typename T>
int grow(int verbose, int npoints, T **array, int *error) {
  // A negative count must be stopped here: cast to size_t it would become a huge size.
  if (npoints < 0) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  // The cast comes before the multiplication, so the byte count is worked out in size_t and not in
  // int.
  return qz_reallocd(verbose, QZ_SOURCE_FILE, __LINE__, static_cast<size_t>(npoints) * sizeof(T),
                     reinterpret_cast<void **>(array), error);
}

template <typename T>
int release(int verbose, T **array, int *error) {
  return qz_freed(verbose, QZ_SOURCE_FILE, __LINE__, reinterpret_cast<void **>(array), error);
}

// Brings the toggle in line with profile_view_mode. The last argument False keeps Motif from
// calling the toggle's value-changed callbacks, so setting the state here cannot start another
// open or close.
void set_profile_toggle(gridscope_view &view) {
  Widget toggle = view.w("gridscope_toggleButton_profile");
  if (toggle != nullptr) XmToggleButtonSetState(toggle, view.data.profile_view_mode == 1, False);
}

// One scale of the profile dialog changed a setting: resize and redraw.
template <typename Set>
void scale_changed(Widget w, XtPointer call_data, const char *name, Set set) {
  // The setting is stored even while the dialog is closed; both calls below then return early, and
  // the new value takes effect when the dialog is next opened.
  const size_t instance = view_of(w);
  const auto *cb = static_cast<XmScaleCallbackStruct *>(call_data);
  if (cb == nullptr) return;
  if (gsc.verbose >= 2) std::fprintf(stderr, "%s: instance:%zu value:%d\n", name, instance, cb->value);
  set(gridscope_views[instance].data, cb->value);
  // Reset comes first because the width factor changes the size of the area, and the plot scales
  // by the praspect_ratio worked out there.
  gridscope_reset_prglx(instance);
  gridscope_plotprofile(instance);
}

}  // namespace

// Gives the host the number of points it needs to size its arrays, before it calls
// gridscope_getprofile with that same number as the room available.
extern "C" int gridscope_getprofilecount(int verbose, size_t instance, int *npoints, int *error) try {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (instance >= GRIDSCOPE_NVIEWS) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  *npoints = gridscope_views[instance].data.profile.npoints;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_allocprofilepoints(int verbose, int npoints, gridscope_profilepoint **points,
                                            int *error) try {
  *error = QZ_ERROR_NONE;
  return grow(verbose, npoints, points, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_freeprofilepoints(int verbose, gridscope_profilepoint **points, int *error) try {
  *error = QZ_ERROR_NONE;
  return release(verbose, points, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_allocprofilearrays(int verbose, int npoints, double **distance, double **zdata,
                                            int **boundary, double **xlon, double **ylat, double **distovertopo,
                                            double **bearing, double **slope, int *error) try {
  *error = QZ_ERROR_NONE;
  int status = grow(verbose, npoints, distance, error);
  status = grow(verbose, npoints, zdata, error);
  // The boundary flags get eight-byte slots like the rest.
  if (npoints < 0) {
    *error = QZ_ERROR_BAD_PARAMETER;
    status = QZ_FAILURE;
  } else {
    status = qz_reallocd(verbose, QZ_SOURCE_FILE, __LINE__, static_cast<size_t>(npoints) * sizeof(double),
                         reinterpret_cast<void **>(boundary), error);
  }
  status = grow(verbose, npoints, xlon, error);
  status = grow(verbose, npoints, ylat, error);
  status = grow(verbose, npoints, distovertopo, error);
  status = grow(verbose, npoints, bearing, error);
  status = grow(verbose, npoints, slope, error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_freeprofilearrays(int verbose, double **distance, double **zdata, int **boundary,
                                           double **xlon, double **ylat, double **distovertopo, double **bearing,
                                           double **slope, int *error) try {
  *error = QZ_ERROR_NONE;
  int status = release(verbose, distance, error);
  status = release(verbose, zdata, error);
  status = release(verbose, boundary, error);
  status = release(verbose, xlon, error);
  status = release(verbose, ylat, error);
  status = release(verbose, distovertopo, error);
  status = release(verbose, bearing, error);
  status = release(verbose, slope, error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_getprofile(int verbose, size_t instance, char *source_name, double *length, double *zmin,
                                    double *zmax, int *npoints, double *distance, double *zdata, int *boundary,
                                    double *xlon, double *ylat, double *distovertopo, double *bearing, double *slope,
                                    int *error) try {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (instance >= GRIDSCOPE_NVIEWS) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  // All eight arrays must be present, even when the host wants only some of them, because the copy
  // loop writes to each without a further check.
  if (distance == nullptr || zdata == nullptr || boundary == nullptr || xlon == nullptr || ylat == nullptr ||
      distovertopo == nullptr || bearing == nullptr || slope == nullptr) {
    *error = QZ_ERROR_DATA_NOT_INSERTED;
    return QZ_FAILURE;
  }
  const gridscope_profile &profile = gridscope_views[instance].data.profile;
  // The name is optional, but a buffer that is passed must hold GRIDSCOPE_TEXT_LENGTH bytes, since
  // that is the limit used here and not the host's own size.
  if (source_name != nullptr) std::snprintf(source_name, GRIDSCOPE_TEXT_LENGTH, "%s", profile.source_name);
  *length = profile.length;
  *zmin = profile.zmin;
  *zmax = profile.zmax;
  // The host's npoints is the room in its arrays: no more is copied.
  const int n = std::clamp(std::min(*npoints, profile.npoints), 0, profile.points != nullptr ? profile.npoints : 0);
  // With room for 100 and a profile of 250 points, n is 100 and the first 100 are copied. The
  // host's count is then overwritten with n, so it must be set again before the next call.
  for (int i = 0; i < n; i++) {
    const gridscope_profilepoint &p = profile.points[i];
    distance[i] = p.distance;
    zdata[i] = p.zdata;
    boundary[i] = p.boundary;
    xlon[i] = p.xlon;
    ylat[i] = p.ylat;
    distovertopo[i] = p.distovertopo;
    bearing[i] = p.bearing;
    slope[i] = p.slope;
  }
  *npoints = n;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int gridscope_reset_prglx(size_t instance) {
  // Makes the GL context anew for the present size of the scrolled window. It does nothing unless
  // the dialog is up and its GL widget and display are known, so callers need not check first.
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  if (d.profile_view_mode != 1 || view.prglwmda == nullptr || view.dpy == nullptr) return QZ_SUCCESS;
  // The old context goes before a new one is stored in the same field; otherwise its handle would
  // be lost.
  if (view.prglx_init != 0) {
    gridscope_glx_destroycontext(view.dpy, view.prglx_context);
    view.prglx_context = nullptr;
    view.prglx_init = 0;
  }
  // XtVaGetValues writes a value of the resource's own type through the pointer, so these must be
  // Dimension and not int.
  Dimension width = 0;
  Dimension height = 0;
  XtVaGetValues(view.w("gridscope_scrolledWindow_profile"), XmNwidth, &width, XmNheight, &height, nullptr);
  // A dialog squeezed below the margins still gets an area of one pixel.
  d.profile_area_height = std::max(1, static_cast<int>(height) - 35);
  // The factor makes the area wider than the window so that the profile can be scrolled: a window
  // 620 wide with factor 2 gives 2 * (620 - 20) = 1200. The upper limit keeps the result within
  // what a Dimension can hold.
  d.profile_area_width = std::clamp(d.profile_widthfactor * (static_cast<int>(width) - 20), 1, 32767);
  // The holder and the GL widget inside it get the same size, so that neither cuts off nor
  // outgrows the other.
  for (Widget w : {view.w("gridscope_drawingArea_profile"), view.prglwmda})
    XtVaSetValues(w, XmNwidth, static_cast<Dimension>(d.profile_area_width), XmNheight,
                  static_cast<Dimension>(d.profile_area_height), nullptr);
  // The context is made from the visual the widget itself chose, because GLX requires a context
  // and the window it draws to to be compatible.
  XtVaGetValues(view.prglwmda, GLwNvisualInfo, &view.prvi, nullptr);
  view.prglx_context = gridscope_glx_createcontext(view.dpy, view.prvi, nullptr, True);
  gridscope_glx_makecurrent(view.dpy, XtWindow(view.prglwmda), view.prglx_context);
  view.prglx_init = 1;
  glViewport(0, 0, d.profile_area_width, d.profile_area_height);
  // Height over width: an area of 1200 by 300 gives 0.25. The plot multiplies its vertical limits
  // by this, so that one unit is equally long on both axes.
  view.praspect_ratio = static_cast<float>(d.profile_area_height) / static_cast<float>(d.profile_area_width);
  return QZ_SUCCESS;
}

// Has to run while profile_view_mode is still 1, as it does nothing otherwise. The context is
// first released as the current one, then destroyed, and the flag is cleared so that a second call
// finds nothing to do.
int gridscope_destroy_prglx(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  if (view.data.profile_view_mode == 1 && view.prglx_init != 0) {
    gridscope_glx_makecurrent(view.dpy, None, nullptr);
    gridscope_glx_destroycontext(view.dpy, view.prglx_context);
    view.prglx_context = nullptr;
    view.prglx_init = 0;
  }
  return QZ_SUCCESS;
}

// Draws the profile in a box 3 units wide, with x running from 0 to 3 over the profile's length
// and y centred on the middle of its z range. Without a context it only refreshes the label.
int gridscope_plotprofile(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  if (d.profile_view_mode != 1) return QZ_SUCCESS;
  if (view.prglx_init == 0 || view.prglwmda == nullptr) return gridscope_profile_text(instance);
  const gridscope_profile &profile = d.profile;
  const double length = profile.length;
  const double e = d.profile_exageration;
  const float a = view.praspect_ratio;
  const double h = 3.0 / length;
  // Vertical scale is the horizontal one times the exaggeration. For length 10000 and exaggeration
  // 2, h is 0.0003 and v is 0.0006, so a point 1000 above the middle is drawn at 0.6.
  const double v = e * h;
  const double zc = 0.5 * (profile.zmin + profile.zmax);
  // Half the z range that fits the box. Multiplied by v it comes to 1.5 * a whatever the length,
  // so with a = 0.25 the box runs from -0.375 to 0.375, and the point at 0.6 from the example
  // above is cut to 0.375.
  const double hz = a * length / (2.0 * e);
  float ylo = static_cast<float>((zc - hz - zc) * v);
  float yhi = static_cast<float>((zc + hz - zc) * v);
  // A profile of no length or no exaggeration has no scale: the box alone.
  const bool scaled = std::isfinite(ylo) && std::isfinite(yhi) && std::isfinite(h) && ylo < yhi;
  // The fallback limits equal those of a scaled plot, so the empty box has the usual size.
  if (!scaled) {
    ylo = -1.5f * a;
    yhi = 1.5f * a;
  }

  const Window window = XtWindow(view.prglwmda);
  gridscope_glx_makecurrent(view.dpy, window, view.prglx_context);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The view reaches 0.3 past the box at each side and 0.3 * a above and below, which leaves an
  // even margin around it.
  glOrtho(-0.3f, 3.3f, -1.8f * a, 1.8f * a, -5.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -5.0f);
  glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);

  bool clipped = false;
  const int n = profile.points != nullptr ? profile.npoints : 0;
  if (scaled && n > 0) {
    auto x_of = [&](const gridscope_profilepoint &p) { return static_cast<float>(h * p.distance); };
    auto y_of = [&](const gridscope_profilepoint &p) {
      // Heights outside the box are drawn at its edge, and clipped records that this happened so
      // that the box can be drawn red below. That is why the box comes after the points.
      const float y = static_cast<float>((p.zdata - zc) * v);
      const float c = std::clamp(y, ylo, yhi);
      if (c != y) clipped = true;
      return c;
    };
    glLineWidth(1.0f);
    for (int i = 0; i + 1 < n; i++) {
      const gridscope_profilepoint &p = profile.points[i];
      const gridscope_profilepoint &q = profile.points[i + 1];
      // The stretch between two neighbouring boundary points is left unfilled. A single boundary
      // point does not interrupt the fill.
      if (p.boundary != 0 && q.boundary != 0) continue;
      // The slope stored at the first point colours the whole stretch up to the next: black while
      // it is below the threshold, red once it reaches it.
      if (d.profile_slopethreshold > p.slope)
        glColor3f(0.0f, 0.0f, 0.0f);
      else
        glColor3f(1.0f, 0.0f, 0.0f);
      const float xp = x_of(p), yp = y_of(p), xq = x_of(q), yq = y_of(q);
      glBegin(GL_QUADS);
      glVertex3f(xp, ylo, -100.0f);
      glVertex3f(xp, yp, -100.0f);
      glVertex3f(xq, yq, -100.0f);
      glVertex3f(xq, ylo, -100.0f);
      glEnd();
    }
    // The green boundary lines span the full height of the box and are drawn after the fill, so
    // that it does not cover them.
    glColor3f(0.0f, 1.0f, 0.0f);
    glLineWidth(2.0f);
    glBegin(GL_LINES);
    for (int i = 0; i < n; i++) {
      const gridscope_profilepoint &p = profile.points[i];
      if (p.boundary == 0) continue;
      glVertex3f(x_of(p), ylo, 0.0f);
      glVertex3f(x_of(p), yhi, 0.0f);
    }
    glEnd();
  }
  glLineWidth(2.0f);
  if (clipped)
    glColor3f(1.0f, 0.0f, 0.0f);
  else
    glColor3f(0.0f, 0.0f, 0.0f);
  glBegin(GL_LINE_LOOP);
  glVertex3f(0.0f, ylo, 0.0f);
  glVertex3f(3.0f, ylo, 0.0f);
  glVertex3f(3.0f, yhi, 0.0f);
  glVertex3f(0.0f, yhi, 0.0f);
  glEnd();
  glFlush();
  gridscope_glx_swapbuffers(view.dpy, window);
  return gridscope_profile_text(instance);
}

// Writes source, length and z range to the dialog's label. The length shown is the distance of the
// last point, not profile.length. Without points or a source it says that there is no profile.
int gridscope_profile_text(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  const gridscope_profile &profile = view.data.profile;
  char text[GRIDSCOPE_TEXT_LENGTH];
  if (profile.npoints > 0 && profile.source != 0 && profile.points != nullptr) {
    char rest[GRIDSCOPE_TEXT_LENGTH];
    const int nrest = std::snprintf(rest, sizeof rest, "\":t\" Length: %.2f m\":t\" Vertical Range: \":t\" %.2f to %.2f m\"",
                                    profile.points[profile.npoints - 1].distance, profile.zmin, profile.zmax);
    // The source name gives way so that the label stays whole.
    const int head = static_cast<int>(std::strlen(":::t\"Profile Source: "));
    // What remains for the name after the terminating zero, the 21 characters of the heading and
    // the tail. With a tail of 60 characters the name may take the buffer size less 82; the
    // precision in the format cuts it there.
    const int room = std::max(0, static_cast<int>(sizeof text) - 1 - head - std::max(0, nrest));
    std::snprintf(text, sizeof text, ":::t\"Profile Source: %.*s%s", room, profile.source_name, rest);
  } else {
    std::snprintf(text, sizeof text, ":::t\"Profile Source: None\":t\"No Profile\"");
  }
  if (view.data.active != 0) set_gridscope_label_multiline_string(view.w("gridscope_profile_label_info"), text);
  return QZ_SUCCESS;
}

// Opens the dialog and builds its GL widget. When it is already open, or a widget it needs is
// absent, only the toggle is put back in line with the true state.
void do_gridscope_view_profile(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  if (gsc.verbose >= 2) std::fprintf(stderr, "do_gridscope_view_profile: instance:%zu\n", instance);
  Widget form = view.w("gridscope_form_profile");
  Widget holder = view.w("gridscope_drawingArea_profile");
  if (d.profile_view_mode == 0 && form != nullptr && holder != nullptr) {
    XtManageChild(form);
    // Set before the reset and the plot below, because both return without effect unless the mode
    // is 1.
    d.profile_view_mode = 1;
    view.dpy = XtDisplay(view.topLevelShell != nullptr ? view.topLevelShell : form);
    Arg args[6];
    XtSetArg(args[0], GLwNrgba, True);
    XtSetArg(args[1], GLwNdepthSize, 1);
    XtSetArg(args[2], GLwNdoublebuffer, True);
    XtSetArg(args[3], GLwNallocateBackground, False);
    XtSetArg(args[4], XmNwidth, static_cast<Dimension>(std::max(1, d.profile_area_width)));
    XtSetArg(args[5], XmNheight, static_cast<Dimension>(std::max(1, d.profile_area_height)));
    view.prglwmda = XtCreateWidget("glwidget", glwMDrawingAreaWidgetClass, holder, args, 6);
    XtManageChild(view.prglwmda);
    // A widget has an X window only once it is realized; before that there is none to select
    // events on.
    if (XtIsRealized(view.prglwmda))
      XSelectInput(view.dpy, XtWindow(view.prglwmda),
                   KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                       ExposureMask);
    gridscope_reset_prglx(instance);
    gridscope_plotprofile(instance);
  }
  set_profile_toggle(view);
}

void do_gridscope_profile_dismiss(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  if (gsc.verbose >= 0) std::fprintf(stderr, "do_gridscope_profile_dismiss: instance:%zu\n", instance);
  if (view.data.profile_view_mode == 1) {
    // The context is destroyed before the mode is cleared, because gridscope_destroy_prglx acts
    // only while the mode is 1.
    gridscope_destroy_prglx(instance);
    if (Widget form = view.w("gridscope_form_profile")) XtUnmanageChild(form);
    view.data.profile_view_mode = 0;
  }
  Widget toggle = view.w("gridscope_toggleButton_profile");
  if (toggle != nullptr) XmToggleButtonSetState(toggle, False, False);
}

// An event handler and not a widget callback, so the view number comes in client_data. A number
// out of range is ignored here instead of falling back to view 0.
void do_gridscope_profile_resize(Widget, XtPointer client_data, XEvent *event, Boolean *) {
  const auto instance = static_cast<size_t>(reinterpret_cast<uintptr_t>(client_data));
  if (instance >= GRIDSCOPE_NVIEWS) return;
  if (gsc.verbose >= 0) std::fprintf(stderr, "do_gridscope_profile_resize: instance:%zu\n", instance);
  // Other structure events, such as mapping, reach the same handler; only ConfigureNotify can
  // bring a new size.
  if (event == nullptr || event->type != ConfigureNotify) return;
  gridscope_view &view = gridscope_views[instance];
  Widget scrolled = view.w("gridscope_scrolledWindow_profile");
  if (scrolled == nullptr) return;
  Dimension width = 0;
  Dimension height = 0;
  XtVaGetValues(scrolled, XmNwidth, &width, XmNheight, &height, nullptr);
  std::fprintf(stderr, "view->gridscope_scrolledWindow_profile: width:%d height:%d\n", width, height);
  gridscope_reset_prglx(instance);
  gridscope_plotprofile(instance);
}

void do_gridscope_profile_exager(Widget w, XtPointer, XtPointer call_data) {
  // The scale delivers whole numbers, so it counts in tenths: a value of 25 means an exaggeration
  // of 2.5.
  scale_changed(w, call_data, __func__, [](gridscope_data &d, int value) { d.profile_exageration = value * 0.1; });
}

void do_gridscope_profile_width(Widget w, XtPointer, XtPointer call_data) {
  scale_changed(w, call_data, __func__, [](gridscope_data &d, int value) { d.profile_widthfactor = value; });
}

void do_gridscope_profile_slope(Widget w, XtPointer, XtPointer call_data) {
  // The scale counts in hundredths: a value of 15 means a slope threshold of 0.15.
  scale_changed(w, call_data, __func__, [](gridscope_data &d, int value) { d.profile_slopethreshold = value * 0.01; });
}
