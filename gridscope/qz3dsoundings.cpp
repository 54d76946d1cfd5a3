// The 3-D soundings editor's host interface: start-up, the notify setters,
// opening on a host record, the bias values and the end.
#include <cmath>
#include <cstddef>
#include <climits>

#include "qz3dsoundings_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_status.h"

// Hosts hand the record over by address: its layout is pinned.
static_assert(offsetof(qz3dsoundings_data, zorigin) == 24);
static_assert(offsetof(qz3dsoundings_data, xmin) == 32);
static_assert(offsetof(qz3dsoundings_data, zmax) == 72);
static_assert(offsetof(qz3dsoundings_data, bearing) == 80);
static_assert(offsetof(qz3dsoundings_data, scale) == 104);
static_assert(offsetof(qz3dsoundings_data, zscale) == 112);
static_assert(offsetof(qz3dsoundings_data, num_soundings) == 120);
static_assert(offsetof(qz3dsoundings_data, num_soundings_flagged) == 128);
static_assert(offsetof(qz3dsoundings_data, soundings) == 136);
// The soundings pointer at 136 takes the last eight bytes, so this size also rules out a field
// added at the tail, which the offsets alone would let through.
static_assert(sizeof(qz3dsoundings_data) == 144);
static_assert(offsetof(qz3dsoundings_sounding, beamcolor) == 12);
static_assert(offsetof(qz3dsoundings_sounding, beamflag) == 16);
static_assert(offsetof(qz3dsoundings_sounding, x) == 24);
static_assert(offsetof(qz3dsoundings_sounding, z) == 40);
static_assert(offsetof(qz3dsoundings_sounding, glx) == 48);
static_assert(offsetof(qz3dsoundings_sounding, red) == 60);
static_assert(offsetof(qz3dsoundings_sounding, winx) == 72);
static_assert(offsetof(qz3dsoundings_sounding, winy) == 76);
// This size is the stride of the soundings array: if it differed from the host's, every sounding
// after the first would be read from the wrong place.
static_assert(sizeof(qz3dsoundings_sounding) == 80);

// The one state of the editor, shared by all its functions; there is no handle, so a process has a
// single editor at a time.
qz3d_state qz3d;

namespace {

namespace trace = qz::trace;

// Every setter has one shape: store, error 0, success.
template <typename Notify>
int set_notify(int verbose, const char *name, Notify &slot, Notify notify, int *error) {
  trace::called(verbose, name);
  // The cast to an object pointer serves the trace output only; the slot below keeps the typed
  // function pointer.
  trace::value(verbose, "notify", reinterpret_cast<const void *>(notify));
  // A null notify is stored like any other and switches the callback off where the caller tests
  // the slot, as the edit and info callbacks do.
  slot = notify;
  *error = QZ_ERROR_NONE;
  return trace::finish(verbose, name, QZ_SUCCESS, error);
}

}  // namespace

// Builds a default state and copies into it what must outlive the reset. Whatever is not copied
// returns to its default: the notify slots become null, the view and modes start afresh, and the
// bias values go to 0, 0, 0, 0 and 10000. A new field that must survive needs a line here.
void qz3dsoundings_reset() {
  // Start-up inputs, the record and the window survive a reset.
  qz3d_state fresh;
  fresh.verbose = qz3d.verbose;
  fresh.parent = qz3d.parent;
  fresh.app_context = qz3d.app_context;
  fresh.init = qz3d.init;
  fresh.data = qz3d.data;
  fresh.glwidget = qz3d.glwidget;
  fresh.glx_context = qz3d.glx_context;
  fresh.glx_init = qz3d.glx_init;
  fresh.visual = qz3d.visual;
  fresh.display = qz3d.display;
  fresh.window = qz3d.window;
  fresh.gl_width = qz3d.gl_width;
  fresh.gl_height = qz3d.gl_height;
  fresh.topLevelShell = qz3d.topLevelShell;
  fresh.mainWindow = qz3d.mainWindow;
  fresh.widgets = qz3d.widgets;
  for (int k = 0; k < QZ3D_NCURSORS; k++) fresh.cursors[k] = qz3d.cursors[k];
  fresh.bells = qz3d.bells;
  fresh.draws = qz3d.draws;
  // Replaces the whole state at once, so everything to be kept must have been copied before this
  // point.
  qz3d = fresh;
}

int qz3dsoundings_bias_units(double value, double per_unit, int previous) {
  const double units = value * per_unit;
  // Tested before the casts, since converting a double outside the int range is undefined. The
  // bounds are strict, so a product of exactly INT_MAX keeps the previous value too.
  if (!std::isfinite(units) || units >= static_cast<double>(INT_MAX) || units <= static_cast<double>(INT_MIN))
    return previous;
  // 0.29 * 100 is 28.999999999999996: a host's 0.29 means 29.
  const double whole = std::round(units);
  if (std::fabs(units - whole) < 1e-9) return static_cast<int>(whole);
  // A value of 1.239 at 100 per unit is 123.9 and gives 123; -1.239 gives -123.
  return static_cast<int>(std::trunc(units));
}

// Hosts call this before the setters: the reset in it clears every notify slot, so a callback
// registered earlier would be lost.
extern "C" int qz3dsoundings_startup(int verbose, Widget parent, XtAppContext app_context, int *error) {
  trace::called(verbose, __func__);
  trace::value(verbose, "parent", static_cast<const void *>(parent));
  trace::value(verbose, "app_context", static_cast<const void *>(app_context));
  qz3d.verbose = verbose;
  qz3d.parent = parent;
  qz3d.app_context = app_context;
  // Runs after the three stores because it carries verbose, parent and app_context over from the
  // current state.
  qz3dsoundings_reset();
  *error = QZ_ERROR_NONE;
  return trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

extern "C" int qz3dsoundings_set_dismiss_notify(int verbose, qz3dsoundings_dismiss_notify notify, int *error) {
  return set_notify(verbose, __func__, qz3d.dismiss_notify, notify, error);
}

extern "C" int qz3dsoundings_set_edit_notify(int verbose, qz3dsoundings_edit_notify notify, int *error) {
  return set_notify(verbose, __func__, qz3d.edit_notify, notify, error);
}

extern "C" int qz3dsoundings_set_info_notify(int verbose, qz3dsoundings_info_notify notify, int *error) {
  return set_notify(verbose, __func__, qz3d.info_notify, notify, error);
}

extern "C" int qz3dsoundings_set_bias_notify(int verbose, qz3dsoundings_bias_notify notify, int *error) {
  return set_notify(verbose, __func__, qz3d.bias_notify, notify, error);
}

// Has the same callback type as the bias notify but its own slot, so the compiler does not catch
// the two being swapped.
extern "C" int qz3dsoundings_set_biasapply_notify(int verbose, qz3dsoundings_bias_notify notify, int *error) {
  return set_notify(verbose, __func__, qz3d.biasapply_notify, notify, error);
}

extern "C" int qz3dsoundings_set_colorsoundings_notify(int verbose, qz3dsoundings_colorsoundings_notify notify,
                                                       int *error) {
  return set_notify(verbose, __func__, qz3d.colorsoundings_notify, notify, error);
}

int qz3dsoundings_set_flagsparsevoxels_notify(int verbose, qz3dsoundings_flagsparsevoxels_notify notify, int *error) {
  return set_notify(verbose, __func__, qz3d.flagsparsevoxels_notify, notify, error);
}

int qz3dsoundings_set_optimizebiasvalues_notify(int verbose, qz3dsoundings_optimizebiasvalues_notify notify,
                                                int *error) {
  return set_notify(verbose, __func__, qz3d.optimizebiasvalues_notify, notify, error);
}

// Takes a record, brings up the window, then derives the view from the record and draws. A null
// record is accepted: the scaling and drawing steps return early on it.
extern "C" int qz3dsoundings_open(int verbose, qz3dsoundings_data *soundingdata, int *error) try {
  trace::called(verbose, __func__);
  trace::value(verbose, "soundingdata", static_cast<const void *>(soundingdata));
  // The address is kept, not a copy. Later edits write flags, counts, zorigin and window positions
  // straight into the host's memory, so the record must outlive its use by the editor.
  qz3d.data = soundingdata;
  // A pick left over from a larger record would point past this one's array.
  if (qz3d.picked != 0 && (soundingdata == nullptr || qz3d.pick_index >= soundingdata->num_soundings)) {
    qz3d.picked = 0;
    qz3d.pick_index = 0;
  }
  // The only step here that sets glx and gly. The heights it computes still rest on the record's
  // incoming zorigin and are redone by the rescale below.
  qz3dsoundings_scale();
  // A hidden window is shown again instead of being built anew; one already shown (init 2) needs
  // neither step.
  if (qz3d.init == 0) {
    qz3dsoundings_create_window();
  } else if (qz3d.init == 1) {
    XtPopup(qz3d.topLevelShell, XtGrabNone);
    qz3d.init = 2;
  }
  qz3dsoundings_update_controls();
  qz3dsoundings_reset_glx();
  // Must come before the draw: it sets zorigin, zmin and zmax, from which the heights and the
  // bounding box are taken.
  qz3dsoundings_rescale();
  qz3dsoundings_draw();
  *error = QZ_ERROR_NONE;
  return trace::finish(verbose, __func__, QZ_SUCCESS, error);
}
// The handlers of the function's try block: an exception must not leave through a C interface into
// the host.
QZ_ENTRY_CATCH(error)

extern "C" int qz3dsoundings_plot(int verbose, int *error) try {
  // Traces with the verbosity stored at start-up; the argument is ignored.
  trace::called(qz3d.verbose, __func__);
  (void)verbose;
  // Draws from the GL positions as they stand. Changed x, y or z values in the record show only
  // after a new open, which recomputes them.
  qz3dsoundings_draw();
  return trace::finish(qz3d.verbose, __func__, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz3dsoundings_get_bias_values(int verbose, double *rollbias, double *pitchbias, double *headingbias,
                                             double *timelag, double *snell) {
  (void)verbose;
  // The values are kept as whole slider units: 29 in roll is 0.29, and snell counts in 0.0001, so
  // its default 10000 is 1.0.
  trace::called(qz3d.verbose, __func__);
  *rollbias = 0.01 * qz3d.bias[QZ3D_ROLL];
  *pitchbias = 0.01 * qz3d.bias[QZ3D_PITCH];
  *headingbias = 0.01 * qz3d.bias[QZ3D_HEADING];
  *timelag = 0.01 * qz3d.bias[QZ3D_TIMELAG];
  *snell = 0.0001 * qz3d.bias[QZ3D_SNELL];
  return trace::finish(qz3d.verbose, __func__, QZ_SUCCESS, nullptr);
}

extern "C" int qz3dsoundings_end(int verbose, int *error) try {
  qz3d.verbose = verbose;
  trace::called(verbose, __func__);
  // Nothing is destroyed when no window was made, so an end without an open works. The reset
  // follows, and it clears the notify slots: a host must register them again before it reopens.
  if (qz3d.init != 0) qz3dsoundings_destroy_window();
  qz3dsoundings_reset();
  *error = QZ_ERROR_NONE;
  return trace::finish(verbose, __func__, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)
