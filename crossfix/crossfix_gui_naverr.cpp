// The crossing-analysis and model-plot windows as far as the main window
// needs them: opening a crossing, stepping and skipping call the engine;
// the plots themselves are drawn by their own code, not yet here.
#include <Xm/ToggleB.h>

#include "crossfix_gui.hpp"
#include "crossfix_gui_callbacks.hpp"

using crossfix::gui::widget;

namespace {

void refresh() {
  do_status_list_update();
  if (crossfix::gui::flags().modelplot) {
    do_modelplot_label_update();
    crossfix_modelplot_plot(__FILE__, __LINE__);
  }
}

void engine_then_refresh(int (*action)()) {
  action();
  refresh();
}

void set_style(Widget w, int style) {
  if (XmToggleButtonGetState(w)) crfx.project.modelplot_style = style;
}

}  // namespace

extern "C" void do_naverr_init(Widget, XtPointer, XtPointer) {
  if (Widget board = widget("bulletinBoard_naverr")) XtManageChild(board);
  crfx.crfx_naverr_mode = 2;
  crossfix_naverr_specific(crfx.crfx_crossing_select, crfx.crfx_tie_select);
  do_status_list_update();
}

extern "C" void do_naverr_dismiss(Widget, XtPointer, XtPointer) {
  if (crfx.crfx_naverr_load) crossfix_crossing_unload();
  crfx.crfx_naverr_mode = 0;
  refresh();
}

extern "C" void do_naverr_previous(Widget, XtPointer, XtPointer) {
  engine_then_refresh(crossfix_naverr_previous);
}
extern "C" void do_naverr_next(Widget, XtPointer, XtPointer) {
  engine_then_refresh(crossfix_naverr_next);
}
extern "C" void do_naverr_nextunset(Widget, XtPointer, XtPointer) {
  engine_then_refresh(crossfix_naverr_nextunset);
}
extern "C" void do_naverr_setnone(Widget, XtPointer, XtPointer) {
  engine_then_refresh(crossfix_naverr_skip);
}
extern "C" void do_naverr_unset(Widget, XtPointer, XtPointer) {
  engine_then_refresh(crossfix_naverr_unset);
}
extern "C" void do_naverr_settie(Widget, XtPointer, XtPointer) {
  engine_then_refresh(crossfix_naverr_save);
}
extern "C" void do_naverr_resettie(Widget, XtPointer, XtPointer) {
  engine_then_refresh(crossfix_naverr_resettie);
}
extern "C" void do_naverr_addtie(Widget, XtPointer, XtPointer) {
  engine_then_refresh(crossfix_naverr_addtie);
}
extern "C" void do_naverr_selecttie(Widget, XtPointer, XtPointer) {
  engine_then_refresh(crossfix_naverr_selecttie);
}
extern "C" void do_naverr_deletetie(Widget, XtPointer, XtPointer) {
  engine_then_refresh(crossfix_naverr_deletetie);
}

extern "C" void do_naverr_misfitcenter(Widget, XtPointer, XtPointer) {
  if (Widget w = widget("toggleButton_misfitcenter_auto")) crfx.crfx_misfit_center = XmToggleButtonGetState(w) ? 1 : 0;
}

// Drawing and mouse handling of the analysis plots are not part of this window yet.
extern "C" void do_naverr_fullsize(Widget, XtPointer, XtPointer) {}
extern "C" void do_naverr_zerooffset(Widget, XtPointer, XtPointer) {}
extern "C" void do_naverr_zerozoffset(Widget, XtPointer, XtPointer) {}
extern "C" void do_naverr_minmisfit(Widget, XtPointer, XtPointer) {}
extern "C" void do_naverr_minxymisfit(Widget, XtPointer, XtPointer) {}
extern "C" void do_naverr_cont_input(Widget, XtPointer, XtPointer) {}
extern "C" void do_naverr_cont_expose(Widget, XtPointer, XtPointer) {}
extern "C" void do_naverr_corr_input(Widget, XtPointer, XtPointer) {}
extern "C" void do_naverr_corr_expose(Widget, XtPointer, XtPointer) {}
extern "C" void do_naverr_zcorr_input(Widget, XtPointer, XtPointer) {}

extern "C" void do_modelplot_timeseries(Widget w, XtPointer, XtPointer) {
  set_style(w, 0);
}
extern "C" void do_modelplot_perturbation(Widget w, XtPointer, XtPointer) {
  set_style(w, 1);
}
extern "C" void do_modelplot_tieoffsets(Widget w, XtPointer, XtPointer) {
  set_style(w, 2);
}
extern "C" void do_modelplot_fullsize(Widget, XtPointer, XtPointer) {}
extern "C" void do_modelplot_clearblock(Widget, XtPointer, XtPointer) {}
extern "C" void do_modelplot_input(Widget, XtPointer, XtPointer) {}
extern "C" void do_modelplot_expose(Widget, XtPointer, XtPointer) {}
extern "C" void do_modelplot_dismiss(Widget, XtPointer, XtPointer) {
  crossfix::gui::flags().modelplot = 0;
}
extern "C" void do_modelplot_resize(Widget, XtPointer, XEvent *, Boolean *) {}
