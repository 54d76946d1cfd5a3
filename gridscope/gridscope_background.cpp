// Idle-time work of all views: z-scaling and colouring of the nodes the
// coarse drawings skipped, in bounded batches, and the full-resolution
// redraw once the interface has been quiet for a while.
#include <X11/Intrinsic.h>

#include <cstdint>
#include <cstdio>

#include "gridscope_internal.hpp"
#include "sonarcore/qz_status.h"

namespace {

constexpr int kBatchNodes = 500;
constexpr intptr_t kNoView = -1;

bool bit_set(const unsigned char *bits, int k) {
  return ((bits[k / 8] >> (k % 8)) & 1) != 0;
}

bool holds_grid(const gridscope_view &view) {
  return view.data.primary_nxy > 0 && view.data.primary_stat_z != nullptr && view.data.primary_stat_color != nullptr;
}

bool busy() {
  for (const gridscope_view &view : gridscope_views) {
    if (!holds_grid(view)) continue;
    if (view.plot_nesting > 0 || view.plot_events_allowed == 0 || view.button1_held != 0 || view.button2_held != 0 ||
        view.button3_held != 0)
      return true;
  }
  return false;
}

void timeout_proc(XtPointer client_data, XtIntervalId *) {
  do_gridscope_backgroundwork(client_data);
}

// Steps from the progress field over nodes whose bit is clear, processing
// at most kBatchNodes of them.
template <typename Process>
void batch(gridscope_view &view, int &progress, const unsigned char *bits, Process process) {
  const int nxy = view.data.primary_nxy;
  int done = 0;
  for (int k = progress; k < nxy && done < kBatchNodes; k++) {
    if (!bit_set(bits, k)) {
      process(k);
      done++;
    }
    progress = k;
  }
}

// One task for the view; false when it has none.
bool serve(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  if (view.zscale_progress < d.primary_nxy - 1) {
    batch(view, view.zscale_progress, d.primary_stat_z, [&](int k) { gridscope_zscalegridpoint(instance, k); });
    return true;
  }
  if (view.color_progress < d.primary_nxy - 1) {
    const float *histogram = gsc_histogram_for(view);
    const int rows = d.primary_n_rows;
    batch(view, view.color_progress, d.primary_stat_color,
          [&](int k) { gridscope_colorpoint(&view, &d, histogram, k / rows, k % rows, k); });
    return true;
  }
  // Only a view that can draw: a closed one would take the redraw of every
  // quiet period and keep the views after it from ever getting theirs.
  if (view.lastdrawrez != GRIDSCOPE_REZ_FULL && gsc.idle_ticks > gsc.idle_tick_threshold && d.active != 0 &&
      view.glx_init != 0) {
    gridscope_plotfull(instance);
    return true;
  }
  return false;
}

}  // namespace

Boolean do_gridscope_backgroundwork(XtPointer client_data) {
  if (busy()) {
    gsc.timer_armed = 0;
    do_gridscope_settimer();
    gsc.idle_ticks = 0;
    return True;
  }
  const intptr_t named = reinterpret_cast<intptr_t>(client_data);
  long served = -1;
  if (named >= 0 && named < GRIDSCOPE_NVIEWS && holds_grid(gridscope_views[named]) && serve(static_cast<size_t>(named)))
    served = named;
  for (size_t v = 0; served < 0 && v < GRIDSCOPE_NVIEWS; v++)
    if (holds_grid(gridscope_views[v]) && serve(v)) served = static_cast<long>(v);

  gsc.timer_armed = 0;
  if (served >= 0) {
    if (gsc.app_context != nullptr) {
      XtAppAddWorkProc(gsc.app_context, do_gridscope_backgroundwork, reinterpret_cast<XtPointer>(served));
      gsc.timer_armed = 1;
    }
    gsc.idle_ticks = 0;
    return True;
  }
  do_gridscope_settimer();
  gsc.idle_ticks++;
  return True;
}

int do_gridscope_settimer() {
  if (gsc.app_context == nullptr) return QZ_FAILURE;
  const XtIntervalId id = XtAppAddTimeOut(gsc.app_context, static_cast<unsigned long>(gsc.timer_interval_ms),
                                          timeout_proc, reinterpret_cast<XtPointer>(kNoView));
  if (id == 0) return QZ_FAILURE;
  gsc.timer_armed = 1;
  return QZ_SUCCESS;
}
