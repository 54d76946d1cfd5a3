// Module state and internal operations of the 3-D soundings editor; the
// test host and the tests reach the editor's inside through this header.
#ifndef GRIDSCOPE_QZ3DSOUNDINGS_INTERNAL_HPP
#define GRIDSCOPE_QZ3DSOUNDINGS_INTERNAL_HPP

#include <GL/glx.h>
#include <X11/Intrinsic.h>

#include "gridscope/qz3dsoundings.h"

// The two setters a host cannot reach: the library does not export them.
int qz3dsoundings_set_flagsparsevoxels_notify(int verbose, qz3dsoundings_flagsparsevoxels_notify notify, int *error);
int qz3dsoundings_set_optimizebiasvalues_notify(int verbose, qz3dsoundings_optimizebiasvalues_notify notify,
                                                int *error);

enum qz3d_edit_mode { QZ3D_TOGGLE, QZ3D_PICK, QZ3D_ERASE, QZ3D_RESTORE, QZ3D_GRAB, QZ3D_INFO };
enum qz3d_bias { QZ3D_ROLL, QZ3D_PITCH, QZ3D_HEADING, QZ3D_TIMELAG, QZ3D_SNELL, QZ3D_NBIAS };
enum qz3d_cursor {
  QZ3D_CURSOR_TARGET,
  QZ3D_CURSOR_TARGET_RED,
  QZ3D_CURSOR_EXCHANGE_RED,
  QZ3D_CURSOR_EXCHANGE_GREEN,
  QZ3D_CURSOR_TARGET_BLUE,
  QZ3D_CURSOR_FLEUR,
  QZ3D_CURSOR_FLEUR_RED,
  QZ3D_NCURSORS
};

// Named controls of the window, by their position in the window's table.
struct qz3d_widgets;

struct qz3d_state {
  int verbose = 0;
  Widget parent = nullptr;
  XtAppContext app_context = nullptr;
  int init = 0;  // 0 no window, 1 created and hidden, 2 shown
  qz3dsoundings_data *data = nullptr;

  qz3dsoundings_dismiss_notify dismiss_notify = nullptr;
  qz3dsoundings_edit_notify edit_notify = nullptr;
  qz3dsoundings_info_notify info_notify = nullptr;
  qz3dsoundings_bias_notify bias_notify = nullptr;
  qz3dsoundings_bias_notify biasapply_notify = nullptr;
  qz3dsoundings_flagsparsevoxels_notify flagsparsevoxels_notify = nullptr;
  qz3dsoundings_colorsoundings_notify colorsoundings_notify = nullptr;
  qz3dsoundings_optimizebiasvalues_notify optimizebiasvalues_notify = nullptr;

  int edit_mode = QZ3D_TOGGLE;
  int mouse_mode = 0;  // 0 rotate and exaggerate, 1 pan and zoom
  float azimuth = 0.0f;
  float elevation = 0.0f;
  float exageration = 1.0f;
  float pan_x = 0.0f;
  float pan_y = 0.0f;
  float zoom = 1.0f;
  float left = -1.0f, right = 1.0f, bottom = -1.0f, top = 1.0f;

  int show_boundingbox = 1;
  int show_flagged = 1;
  int show_profiles = 0;  // 0 none, 1 good, 2 all
  int scale_with_flagged = 1;
  int color_by_topo = 0;

  int picked = 0;
  int pick_index = 0;
  int bias[QZ3D_NBIAS] = {0, 0, 0, 0, 10000};

  int button1down = 0, button2down = 0, button3down = 0;
  int press_x = 0, press_y = 0;
  int motion_x = 0, motion_y = 0;
  int release_x = 0, release_y = 0;
  float azimuth_save = 0.0f, elevation_save = 0.0f;
  float pan_x_save = 0.0f, pan_y_save = 0.0f;
  float exageration_save = 1.0f, zoom_save = 1.0f;
  int grab_active = 0, grab_moved = 0;
  int grab_start_x = 0, grab_start_y = 0, grab_end_x = 0, grab_end_y = 0;

  Widget glwidget = nullptr;
  GLXContext glx_context = nullptr;
  int glx_init = 0;
  XVisualInfo *visual = nullptr;
  Display *display = nullptr;
  Window window = 0;  // the drawing area's window
  unsigned short gl_width = 0;
  unsigned short gl_height = 0;

  Widget topLevelShell = nullptr;
  Widget mainWindow = nullptr;
  qz3d_widgets *widgets = nullptr;
  Cursor cursors[QZ3D_NCURSORS] = {};

  long bells = 0;  // bells rung since start-up (kept for tests and the host)
  long draws = 0;  // completed draws since start-up
  char text[QZ3DSOUNDINGS_INFO_LENGTH] = {};
};

extern qz3d_state qz3d;

// Host interface
void qz3dsoundings_reset();
// 0.01 (or 0.0001) units of a value the host handed back; a value within 1e-9
// of a whole unit takes that unit, anything else truncates toward zero. A
// value that is not finite or leaves the int range keeps `previous`.
int qz3dsoundings_bias_units(double value, double per_unit, int previous);

// Window and controls
// A bias slider's 200 steps around centre, within the int range.
void qz3dsoundings_slider_range(int centre, int *minimum, int *maximum);
void qz3dsoundings_create_window();
void qz3dsoundings_reset_glx();
void qz3dsoundings_update_controls();
void qz3dsoundings_update_modes();
void qz3dsoundings_update_mouselabel();
void qz3dsoundings_set_cursor(int cursor);
void qz3dsoundings_set_mode_cursor();
void qz3dsoundings_destroy_window();
void qz3dsoundings_set_edit_mode(int mode);
void qz3dsoundings_show_sliders(bool shown);
void qz3dsoundings_set_status_label(const char *text);
Widget qz3dsoundings_widget(const char *name);
void qz3dsoundings_bell();

// View, picking and editing
void qz3dsoundings_scale();
void qz3dsoundings_rescale();
void qz3dsoundings_zscale();
void qz3dsoundings_draw();
void qz3dsoundings_input(Widget w, XtPointer client_data, XtPointer call_data);
void qz3dsoundings_button_press(int button, int x, int y);
void qz3dsoundings_motion(int x, int y);
void qz3dsoundings_button_release(int x, int y);
void qz3dsoundings_key(char c);
void qz3dsoundings_pick(int x, int y);
void qz3dsoundings_eraserestore(int x, int y);
void qz3dsoundings_grab();
void qz3dsoundings_info(int x, int y);
void qz3dsoundings_flagping();
void qz3dsoundings_unflagping();
void qz3dsoundings_flagping_tobeam();
void qz3dsoundings_flagping_frombeam();
void qz3dsoundings_zeroping();
void qz3dsoundings_flagall();
void qz3dsoundings_unflagall();
void qz3dsoundings_update_status();

#endif
