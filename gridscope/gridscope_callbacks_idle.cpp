// Controls of the view window whose behaviour is not built yet: they are
// wired by name and do nothing when used.
#include "gridscope_callbacks.hpp"

#define GSC_IDLE_CALLBACK(name) \
  void name(Widget, XtPointer, XtPointer) {}

