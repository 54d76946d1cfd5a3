// Entry of the interactive navigation-adjustment program.
#include <Xm/Xm.h>

#include "crossfix_gui_callbacks.hpp"

int main(int argc, char **argv) {
  crossfix::gui::set_language_proc();
  XtAppContext app = nullptr;
  // Toolkit options are taken out of argv here; the rest goes to the program.
  Widget shell =
      XtVaOpenApplication(&app, "Crossfix", nullptr, 0, &argc, argv, nullptr, applicationShellWidgetClass, nullptr);
  Widget main_window = crossfix_create_widgets(shell);
  XtManageChild(main_window);
  XtRealizeWidget(shell);
  do_wait_until_viewed(app);
  do_crossfix_init(argc, argv);
  XtAppMainLoop(app);
  return 0;
}
