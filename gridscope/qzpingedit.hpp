// The ping-edit view skeleton's record: one handle per created widget, by
// position in the creation table (1: the caller-named form).
#ifndef GRIDSCOPE_QZPINGEDIT_HPP
#define GRIDSCOPE_QZPINGEDIT_HPP

#include <X11/Intrinsic.h>

constexpr int QZPINGEDIT_NWIDGETS = 99;

struct qzpingedit_window {
  Widget at[QZPINGEDIT_NWIDGETS + 1] = {};
};

int qzpingedit_startup(int verbose, Widget parent, XtAppContext app, int *error);
qzpingedit_window *qzpingedit_create_window(qzpingedit_window *record, Widget parent, const char *name);

#endif
