// The 3-D soundings editor's view: GL positions of the soundings, the
// drawing, the mouse and key input, the picks and the flag edits.
#include <X11/Intrinsic.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "gridscope/gridscope_glw.h"
#include "gridscope/gridscope_glx.h"
#include "qz3dsoundings_internal.hpp"

namespace {

// The view library's colour table as the soundings' beamcolor indexes it:
// 0 black, 1 white, 2 red, 3 yellow, 4 green, 5 blue-green, 6 blue,
// 7 purple; the entries after them are black.
struct Rgb {
  float r, g, b;
};
constexpr Rgb kColors[12] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1},
                             {0, 0, 1}, {1, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};

// Bits 0x01 and 0x04: the first makes it flagged, both together select the red pass in the
// drawing.
constexpr char kManual = 5;  // flagged by hand
constexpr char kGood = 0;
// The flagged bit with no reason bit beside it. It matches none of the colour passes, so a null
// sounding is not drawn as a flagged point.
constexpr char kNull = 1;
// In window pixels, like the erase radius; both are compared with a strict less-than.
constexpr double kPickRadius = 50.0;
constexpr double kEraseRadius = 15.0;

// Bit 0 alone decides; the higher bits only tell why a sounding is flagged.
bool flagged(char flag) {
  return (flag & 0x01) != 0;
}

// All the asked bits must be set: flag 5 has 0x05, flag 1 does not.
bool has_bits(char flag, int bits) {
  return (static_cast<unsigned char>(flag) & bits) == bits;
}

// Null for no record, a count of zero or below, or a missing array, so callers have one case to
// test.
qz3dsoundings_sounding *soundings_begin() {
  return qz3d.data != nullptr && qz3d.data->num_soundings > 0 ? qz3d.data->soundings : nullptr;
}

// Zero whenever soundings_begin is null, which lets loops run on the count without testing the
// pointer again.
int count() {
  return soundings_begin() != nullptr ? qz3d.data->num_soundings : 0;
}

// The range is tested on each use because the record belongs to the host and its count may have
// shrunk since the pick.
bool pick_valid() {
  return qz3d.picked != 0 && qz3d.pick_index >= 0 && qz3d.pick_index < count();
}

// The flush argument is 1 for a single click, 0 for each sounding of a larger edit, and 2 for the
// notice that ends such an edit.
void notify(const qz3dsoundings_sounding &s, int flush) {
  if (qz3d.edit_notify != nullptr) qz3d.edit_notify(s.ifile, s.iping, s.ibeam, s.beamflag, flush);
}

// Names no sounding: the zeros are fillers, and only flush 2 tells this call from an edit of file
// 0, ping 0, beam 0.
void closing_notify() {
  if (qz3d.edit_notify != nullptr) qz3d.edit_notify(0, 0, 0, kNull, 2);
}

// A host's count already at an end of int stays there instead of wrapping.
void count_up(int32_t &n) {
  if (n < INT32_MAX) n++;
}

void count_down(int32_t &n) {
  if (n > INT32_MIN) n--;
}

// Sets one sounding's flag and keeps the host's counts.
void set_flag(qz3dsoundings_sounding &s, char flag) {
  qz3dsoundings_data &d = *qz3d.data;
  // A nulled sounding leaves its count without joining the other: with 10 good and 2 flagged,
  // nulling a good one leaves 9 and 2.
  if (flag == kNull) {
    if (flagged(s.beamflag))
      count_down(d.num_soundings_flagged);
    else
      count_down(d.num_soundings_unflagged);
  } else if (flagged(s.beamflag) && !flagged(flag)) {
    count_down(d.num_soundings_flagged);
    count_up(d.num_soundings_unflagged);
  } else if (!flagged(s.beamflag) && flagged(flag)) {
    count_down(d.num_soundings_unflagged);
    count_up(d.num_soundings_flagged);
  }
  // Stored last, since the tests above need the old flag. A change from one flagged value to
  // another, such as 9 to 5, moves no count.
  s.beamflag = flag;
}

// A change that is not a Toggle or Pick click: counts, pick, notify with flush 0.
void change(int i, char flag) {
  set_flag(qz3d.data->soundings[i], flag);
  // In a sweep every changed sounding takes over the pick, so the one with the highest index keeps
  // it.
  qz3d.picked = 1;
  qz3d.pick_index = i;
  notify(qz3d.data->soundings[i], 0);
}

// Ends an edit of several soundings: one redraw, one status update and one closing notice for the
// whole batch, and none of them when nothing changed.
void after_edit(bool changed) {
  if (!changed) return;
  qz3dsoundings_draw();
  qz3dsoundings_update_status();
  closing_notify();
}

// Measured against the window position stored by the last draw. The subtraction is done in double
// because a stored position may sit at an end of the int range.
double distance(const qz3dsoundings_sounding &s, int x, int y) {
  const double dx = static_cast<double>(x) - s.winx;
  const double dy = static_cast<double>(y) - s.winy;
  return std::sqrt(dx * dx + dy * dy);
}

// Index of the nearest sounding within the pick radius (flagged ones only
// in Toggle mode), or -1.
int nearest(int x, int y) {
  qz3dsoundings_sounding *s = soundings_begin();
  const int n = count();
  double best = 10000.0;
  int found = -1;
  for (int i = 0; i < n; i++) {
    // Toggle mode considers every sounding, so a click can also unflag; the other modes look past
    // flagged ones.
    if (qz3d.edit_mode != QZ3D_TOGGLE && flagged(s[i].beamflag)) continue;
    const double d = distance(s[i], x, y);
    // A strict comparison, so of two equally near soundings the lower index wins.
    if (d < best) {
      best = d;
      found = i;
    }
  }
  // The starting 10000 lies beyond the radius, so an empty set and a far click both give -1;
  // exactly 50 pixels is a miss too.
  return best < kPickRadius ? found : -1;
}

int truncate_pixel(double v) {
  // Written as a negated range test so that a NaN is caught as well and becomes INT_MIN; casting
  // such values to int would be undefined.
  if (!(v > static_cast<double>(INT_MIN) && v < static_cast<double>(INT_MAX))) return v > 0 ? INT_MAX : INT_MIN;
  return static_cast<int>(v);
}

void face(const double (&c)[4][3], bool solid) {
  // 0xFFFF sets every pixel of the line, 0x1111 one in four. The pattern shows only while
  // stippling is enabled, which draw_box takes care of.
  glLineStipple(1, solid ? 0xFFFF : 0x1111);
  glBegin(GL_LINE_LOOP);
  for (const auto &p : c) glVertex3d(p[0], p[1], p[2]);
  glEnd();
}

bool within(float v, float lo, float hi) {
  return v >= lo && v <= hi;
}

// Draws six faces, solid when turned to the viewer and dotted when turned away. An edge shared by
// both kinds is drawn twice and looks solid, so only the hidden edges appear dotted.
void draw_box() {
  const qz3dsoundings_data &d = *qz3d.data;
  const double x0 = d.xmin * d.scale, x1 = d.xmax * d.scale;
  const double y0 = d.ymin * d.scale, y1 = d.ymax * d.scale;
  // The record's zmin and zmax are already relative to zorigin after qz3dsoundings_rescale, so the
  // origin is not subtracted here.
  const double z0 = d.zmin * qz3d.exageration * d.zscale, z1 = d.zmax * qz3d.exageration * d.zscale;
  const float az = qz3d.azimuth;
  const float el = qz3d.elevation;
  // Past 90 degrees either way the view has tipped over and the front and back sides swap, which
  // the comparisons with side_view turn round. At azimuth 45 and elevation 30 the y0 and x0 sides
  // are solid; at elevation 120 the y1 and x1 sides are.
  const bool side_view = within(el, -90.0f, 90.0f);
  glColor3f(0.0f, 0.0f, 0.0f);
  glLineWidth(1.0f);
  glEnable(GL_LINE_STIPPLE);
  face({{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}, el <= 0.0f);
  face({{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}, el >= 0.0f);
  face({{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
       (within(az, 0, 90) || within(az, 270, 360)) == side_view);
  face({{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}, within(az, 180, 360) == side_view);
  face({{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}}, within(az, 90, 270) == side_view);
  face({{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}}, within(az, 0, 180) == side_view);
  glDisable(GL_LINE_STIPPLE);
}

void draw_profiles(const qz3dsoundings_sounding *s, int n) {
  glLineWidth(1.0f);
  glBegin(GL_LINES);
  for (int i = 0; i + 1 < n; i++) {
    const qz3dsoundings_sounding &a = s[i];
    const qz3dsoundings_sounding &b = s[i + 1];
    // Only neighbours in the array are joined, so the beams of a ping must lie next to each other;
    // a change of file or ping breaks the line.
    if (a.ifile != b.ifile || a.iping != b.iping) continue;
    // Two good ends give a black line in both profile modes. With a flagged end the line is red in
    // mode 2 and left out in mode 1.
    if (!flagged(a.beamflag) && !flagged(b.beamflag))
      glColor3f(0.0f, 0.0f, 0.0f);
    else if (qz3d.show_profiles == 2)
      glColor3f(1.0f, 0.0f, 0.0f);
    else
      continue;
    glVertex3f(a.glx, a.gly, a.glz);
    glVertex3f(b.glx, b.gly, b.glz);
  }
  glEnd();
}

// The caller sets the colour beforehand, so one call is one batch in one colour, picked by the
// flag test.
template <typename Match>
void draw_points(const qz3dsoundings_sounding *s, int n, Match match) {
  glBegin(GL_POINTS);
  for (int i = 0; i < n; i++)
    if (match(s[i].beamflag)) glVertex3f(s[i].glx, s[i].gly, s[i].glz);
  glEnd();
}

// Window coordinates of every sounding with the matrices of this draw (the
// arithmetic of gluProject, with the two matrices multiplied once).
void project_all(qz3dsoundings_sounding *s, int n) {
  GLdouble model[16];
  GLdouble projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  double m[16];  // projection * model, column-major
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      // Both matrices are column-major: entry [c * 4 + r] is row r of column c, hence the indexing
      // by k * 4 + r.
      double sum = 0.0;
      for (int k = 0; k < 4; k++) sum += projection[k * 4 + r] * model[c * 4 + k];
      m[c * 4 + r] = sum;
    }
  for (int i = 0; i < n; i++) {
    const double x = s[i].glx, y = s[i].gly, z = s[i].glz;
    // The depth row is left out, as only the window x and y are stored.
    const double cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const double cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const double cw = m[3] * x + m[7] * y + m[11] * z + m[15];
    // No division is possible here, so the sounding keeps its former window position.
    if (cw == 0.0) continue;
    // Maps -1 to 1 onto the viewport: in one 800 wide starting at 0, a value of 0.5 gives 1.5 *
    // 800 / 2 = 600. The y result counts from the bottom, as GL does.
    s[i].winx = truncate_pixel(viewport[0] + (1.0 + cx / cw) * viewport[2] / 2.0);
    s[i].winy = truncate_pixel(viewport[1] + (1.0 + cy / cw) * viewport[3] / 2.0);
  }
}

void draw_grab_rectangle() {
  const float w = qz3d.right - qz3d.left;
  const float h = qz3d.top - qz3d.bottom;
  // Turns pixels into view units about the centre: at zoom 1 the view is 2 wide, so pixel 200 of
  // 800 becomes 0.5 - 1 = -0.5. This holds only with an identity model matrix, which the draw
  // loads first.
  auto gx = [&](int px) { return px * w / qz3d.gl_width - w / 2; };
  auto gy = [&](int py) { return py * h / qz3d.gl_height - h / 2; };
  const float x0 = gx(std::min(qz3d.grab_start_x, qz3d.grab_end_x));
  const float x1 = gx(std::max(qz3d.grab_start_x, qz3d.grab_end_x));
  const float y0 = gy(std::min(qz3d.grab_start_y, qz3d.grab_end_y));
  const float y1 = gy(std::max(qz3d.grab_start_y, qz3d.grab_end_y));
  glColor3f(1.0f, 1.0f, 0.0f);
  glLineWidth(3.0f);
  glBegin(GL_LINE_LOOP);
  // This depth is the middle of the -5 to 1000 range given to glOrtho, so neither plane clips the
  // rectangle.
  glVertex3f(x0, y0, -497.5f);
  glVertex3f(x1, y0, -497.5f);
  glVertex3f(x1, y1, -497.5f);
  glVertex3f(x0, y1, -497.5f);
  glEnd();
  glLineWidth(1.0f);
}

// The edits of the ping and whole-set keys.
template <typename Select>
bool flag_where(char to, Select select) {
  qz3dsoundings_sounding *s = soundings_begin();
  bool changed = false;
  for (int i = 0, n = count(); i < n; i++) {
    // The pick is left alone throughout, unlike in change(), because the ping selections compare
    // against the picked sounding while the loop runs.
    if (!select(s[i])) continue;
    set_flag(s[i], to);
    // Sent after the flag is set, so the host receives the new value.
    notify(s[i], 0);
    changed = true;
  }
  return changed;
}

// Reads the picked sounding without a check: callers must have seen pick_valid() succeed.
bool in_picked_ping(const qz3dsoundings_sounding &s) {
  const qz3dsoundings_sounding &p = qz3d.data->soundings[qz3d.pick_index];
  return s.ifile == p.ifile && s.iping == p.iping;
}

void flag_ping_beams(bool to_beam) {
  if (!pick_valid()) {
    qz3dsoundings_bell();
    return;
  }
  const int beam = qz3d.data->soundings[qz3d.pick_index].ibeam;
  const bool changed = flag_where(kManual, [&](const qz3dsoundings_sounding &s) {
    // Both directions include the picked beam: with beam 20 picked, one flags beams up to 20 and
    // the other beams from 20 on.
    return in_picked_ping(s) && !flagged(s.beamflag) && (to_beam ? s.ibeam <= beam : s.ibeam >= beam);
  });
  // The bell also rings when the beams asked for were all flagged already.
  if (!changed) qz3dsoundings_bell();
  after_edit(changed);
}

enum class KeyOp {
  Toggle,
  Pick,
  Erase,
  Restore,
  Grab,
  Info,
  FlagPing,
  UnflagPing,
  ToBeam,
  FromBeam,
  Zero,
  FlagAll,
  UnflagAll,
  Nothing
};

struct Key {
  const char *chars;
  KeyOp op;
};

// No character stands in two rows. The search takes the first match, so a duplicate added further
// down would never be reached.
constexpr Key kKeys[] = {
    {"QqUu", KeyOp::Toggle},    {"WwIi", KeyOp::Pick},     {"EeOo", KeyOp::Erase},    {"RrPp", KeyOp::Restore},
    {"Tt[{", KeyOp::Grab},      {"Yy]}", KeyOp::Info},     {"MmZz", KeyOp::FlagPing}, {"KkSs", KeyOp::UnflagPing},
    {"AaJj", KeyOp::ToBeam},    {"DdLl", KeyOp::FromBeam}, {"!", KeyOp::Zero},        {"Xx,<", KeyOp::FlagAll},
    {"Cc.>", KeyOp::UnflagAll},
};

// An exaggeration or zoom dragged past float's range would become 0 or
// infinite, and no later drag could bring it back: it keeps its last value.
float drag_scaled(float saved, double factor, float current) {
  const double v = saved * factor;
  // The lower bound keeps the result above zero, which the draw relies on when it divides by the
  // zoom; a NaN fails both tests and keeps the current value.
  return v >= FLT_MIN && v <= FLT_MAX ? static_cast<float>(v) : current;
}

// So does a pan offset (far out of a view zoomed far out).
float drag_kept(double v, float current) {
  return std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : current;
}

KeyOp key_op(char c) {
  for (const Key &k : kKeys)
    for (const char *p = k.chars; *p != '\0'; p++)
      if (*p == c) return k.op;
  return KeyOp::Nothing;
}

}  // namespace

// Fills all three GL coordinates from the record. Only the height has an origin taken off; x and y
// are just scaled.
void qz3dsoundings_scale() {
  qz3dsoundings_sounding *s = soundings_begin();
  if (s == nullptr) return;
  const qz3dsoundings_data &d = *qz3d.data;
  const double zfactor = static_cast<double>(qz3d.exageration) * d.zscale;
  for (int i = 0, n = count(); i < n; i++) {
    s[i].glx = static_cast<float>(s[i].x * d.scale);
    s[i].gly = static_cast<float>(s[i].y * d.scale);
    // A depth of -3020 with zorigin -3000, zscale 0.01 and exaggeration 2 gives -20 * 0.02 = -0.4.
    s[i].glz = static_cast<float>((s[i].z - d.zorigin) * zfactor);
  }
}

// The height part of qz3dsoundings_scale on its own, for changes of exaggeration or zorigin, which
// leave x and y as they are. The two formulas must stay the same, or the points would jump at the
// next drag.
void qz3dsoundings_zscale() {
  qz3dsoundings_sounding *s = soundings_begin();
  if (s == nullptr) return;
  const qz3dsoundings_data &d = *qz3d.data;
  const double zfactor = static_cast<double>(qz3d.exageration) * d.zscale;
  for (int i = 0, n = count(); i < n; i++) s[i].glz = static_cast<float>((s[i].z - d.zorigin) * zfactor);
}

// Centres the heights: finds the depth range, puts zorigin in its middle and rebuilds glz. Without
// a usable sounding the range collapses to zero around an origin of zero.
void qz3dsoundings_rescale() {
  if (qz3d.data == nullptr) return;
  qz3dsoundings_data &d = *qz3d.data;
  const qz3dsoundings_sounding *s = soundings_begin();
  double lo = 0.0;
  double hi = 0.0;
  bool any = false;
  for (int i = 0, n = count(); i < n; i++) {
    // With scale_with_flagged off, flagged soundings do not stretch the range; they are still
    // positioned and may fall outside the box.
    if (qz3d.scale_with_flagged == 0 && flagged(s[i].beamflag)) continue;
    // A depth of no number or an infinite one, from a damaged record, would
    // take every other sounding out of the view with it.
    if (!std::isfinite(s[i].z)) continue;
    lo = any ? std::min(lo, s[i].z) : s[i].z;
    hi = any ? std::max(hi, s[i].z) : s[i].z;
    any = true;
  }
  // Halves first: the sum or the span of two far depths may pass the largest double.
  const double half_span = std::isfinite(hi - lo) ? (hi - lo) / 2.0 : hi / 2.0 - lo / 2.0;
  d.zorigin = std::isfinite(hi + lo) ? (hi + lo) / 2.0 : hi / 2.0 + lo / 2.0;
  // Depths from -3040 to -3000 give zorigin -3020 and bounds of -20 and 20, which draw_box uses as
  // they are.
  d.zmin = -half_span;
  d.zmax = half_span;
  // The heights depend on zorigin and would be off by its change without this.
  qz3dsoundings_zscale();
}

// Sets up the view, draws the box, profiles and points, then stores each sounding's window
// position. Clicks, erasing and grabs are matched against those positions, so they work on what
// was last drawn.
void qz3dsoundings_draw() {
  // Without a window there is no context to draw into.
  if (qz3d.glx_init == 0 || qz3d.glwidget == nullptr || qz3d.data == nullptr) return;
  // Binding again what is bound already makes the driver renew its buffers.
  const Window drawable = XtWindow(qz3d.glwidget);
  if (glXGetCurrentContext() != qz3d.glx_context || glXGetCurrentDrawable() != drawable)
    gridscope_glx_makecurrent(qz3d.display, drawable, qz3d.glx_context);
  glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
  // GL clamps the clear depth to 1, the far end of the range.
  glClearDepth(6000.0);
  glDepthFunc(GL_LESS);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // At zoom 2 the view spans -0.5 to 0.5. The bounds are kept in the state because panning and the
  // grab rectangle convert pixels with them.
  qz3d.left = -1.0f / qz3d.zoom;
  qz3d.right = 1.0f / qz3d.zoom;
  qz3d.bottom = -1.0f / qz3d.zoom;
  qz3d.top = 1.0f / qz3d.zoom;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(qz3d.left, qz3d.right, qz3d.bottom, qz3d.top, -5.0, 1000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // GL applies these last to first: turn about z, tilt about x, then shift. Panning thus follows
  // the screen whatever the rotation. Elevation 90 means no tilt, a view straight down the z axis,
  // and 0 a view from the side.
  glTranslated(qz3d.pan_x, qz3d.pan_y, -5.0);
  glRotated(qz3d.elevation - 90.0, 1.0, 0.0, 0.0);
  glRotated(qz3d.azimuth, 0.0, 0.0, 1.0);

  qz3dsoundings_sounding *s = soundings_begin();
  const int n = count();
  if (qz3d.show_boundingbox != 0) draw_box();
  if (qz3d.show_profiles == 1 || qz3d.show_profiles == 2) draw_profiles(s, n);
  glPointSize(3.0f);
  // One pass per reason for flagging. A flag that carries several reason bits takes part in more
  // than one: 0x0D matches both the red and the blue pass.
  if (qz3d.show_flagged != 0) {
    glColor3f(1.0f, 0.0f, 0.0f);
    draw_points(s, n, [](char f) { return has_bits(f, 0x05); });
    glColor3f(0.0f, 0.0f, 1.0f);
    draw_points(s, n, [](char f) { return has_bits(f, 0x09) || has_bits(f, 0x11); });
    glColor3f(0.0f, 1.0f, 0.0f);
    draw_points(s, n, [](char f) { return has_bits(f, 0x81); });
  }
  // Each sounding brings its own colour here, so the colour has to be set inside the batch.
  if (qz3d.color_by_topo != 0) {
    glBegin(GL_POINTS);
    for (int i = 0; i < n; i++) {
      if (flagged(s[i].beamflag)) continue;
      glColor3f(s[i].red, s[i].green, s[i].blue);
      glVertex3f(s[i].glx, s[i].gly, s[i].glz);
    }
    glEnd();
  } else {
    // One batch per run of one colour, its colour set outside the batch: a
    // colour given between begin and end becomes a per-vertex attribute of
    // the whole batch, which the software rasteriser draws several times slower.
    int current = -1;
    for (int i = 0; i < n; i++) {
      if (flagged(s[i].beamflag)) continue;
      // A beamcolor outside the table is drawn black instead of reading past its end.
      const int c = s[i].beamcolor >= 0 && s[i].beamcolor < static_cast<int>(std::size(kColors)) ? s[i].beamcolor : 0;
      // Colours 2, 2, 4, 2 make three batches. A flagged sounding in between is skipped and does
      // not break a run.
      if (c != current) {
        if (current >= 0) glEnd();
        glColor3f(kColors[c].r, kColors[c].g, kColors[c].b);
        glBegin(GL_POINTS);
        current = c;
      }
      glVertex3f(s[i].glx, s[i].gly, s[i].glz);
    }
    // Closes the last run; when every sounding is flagged none was opened.
    if (current >= 0) glEnd();
  }
  // The picked sounding is drawn once more in blue-green, in Info mode only.
  if (qz3d.edit_mode == QZ3D_INFO && pick_valid()) {
    const qz3dsoundings_sounding &p = s[qz3d.pick_index];
    glColor3f(0.0f, 1.0f, 1.0f);
    glBegin(GL_POINTS);
    glVertex3f(p.glx, p.gly, p.glz);
    glEnd();
  }
  // Must run before the identity is loaded below, as it reads the matrices the soundings were
  // drawn with.
  project_all(s, n);
  glLoadIdentity();
  // Needs a held button and some motion, so a plain press shows no rectangle.
  if (qz3d.button1down != 0 && qz3d.edit_mode == QZ3D_GRAB && qz3d.grab_moved != 0) draw_grab_rectangle();
  glFlush();
  gridscope_glx_swapbuffers(qz3d.display, drawable);
  // Counts finished draws only; the early return above skips it.
  qz3d.draws++;
}

void qz3dsoundings_input(Widget, XtPointer, XtPointer call_data) {
  const auto *cb = static_cast<GLwDrawingAreaCallbackStruct *>(call_data);
  if (cb == nullptr || cb->event == nullptr) return;
  XEvent *event = cb->event;
  // X counts y from the top, the stored window positions from the bottom: in a window 600 high,
  // event y 0 becomes 599.
  const int h = qz3d.gl_height;
  switch (event->type) {
    case ButtonPress:
      qz3dsoundings_button_press(static_cast<int>(event->xbutton.button), event->xbutton.x, h - event->xbutton.y - 1);
      break;
    case MotionNotify:
      qz3dsoundings_motion(event->xmotion.x, h - event->xmotion.y - 1);
      break;
    case ButtonRelease:
      qz3dsoundings_button_release(event->xbutton.x, h - event->xbutton.y - 1);
      break;
    case KeyPress: {
      std::fprintf(stderr, "KeyPress event\n");
      char buffer[2] = {};
      KeySym keysym = 0;
      // The buffer takes one character and the lookup adds no terminator, so its result must be
      // exactly 1; keys without a character, such as Shift, are dropped.
      if (XLookupString(&event->xkey, buffer, 1, &keysym, nullptr) == 1) qz3dsoundings_key(buffer[0]);
      break;
    }
    default:
      break;
  }
}

void qz3dsoundings_button_press(int button, int x, int y) {
  // Drags are measured from this point for as long as the button is held.
  qz3d.press_x = x;
  qz3d.press_y = y;
  if (button == 1) {
    qz3d.button1down = 1;
    switch (qz3d.edit_mode) {
      case QZ3D_TOGGLE:
      case QZ3D_PICK:
        qz3dsoundings_pick(x, y);
        break;
      case QZ3D_ERASE:
      case QZ3D_RESTORE:
        qz3dsoundings_eraserestore(x, y);
        break;
      case QZ3D_GRAB:
        // Only starts the rectangle, with both corners on the press; the flags change at the
        // release.
        qz3d.grab_active = 1;
        qz3d.grab_moved = 0;
        qz3d.grab_start_x = qz3d.grab_end_x = x;
        qz3d.grab_start_y = qz3d.grab_end_y = y;
        qz3dsoundings_draw();
        break;
      case QZ3D_INFO:
        qz3dsoundings_info(x, y);
        // A miss leaves qz3dsoundings_info early, so the status and the view are refreshed here in
        // either case.
        qz3dsoundings_update_status();
        qz3dsoundings_draw();
        break;
      default:
        break;
    }
  } else if (button == 2) {
    qz3d.button2down = 1;
    qz3dsoundings_set_cursor(QZ3D_CURSOR_FLEUR);
    // The value at the press is saved and each motion starts from it, so a drag depends on the
    // total distance and returns exactly when the pointer does.
    if (qz3d.mouse_mode == 0) {
      qz3d.azimuth_save = qz3d.azimuth;
      qz3d.elevation_save = qz3d.elevation;
    } else {
      qz3d.pan_x_save = qz3d.pan_x;
      qz3d.pan_y_save = qz3d.pan_y;
    }
  } else if (button == 3) {
    qz3d.button3down = 1;
    qz3dsoundings_set_cursor(QZ3D_CURSOR_FLEUR);
    if (qz3d.mouse_mode == 0)
      qz3d.exageration_save = qz3d.exageration;
    else
      qz3d.zoom_save = qz3d.zoom;
  }
}

void qz3dsoundings_motion(int x, int y) {
  qz3d.motion_x = x;
  qz3d.motion_y = y;
  // At least 1, so a drawing area with no size yet does not cause a division by zero.
  const double width = std::max<int>(qz3d.gl_width, 1);
  const double height = std::max<int>(qz3d.gl_height, 1);
  // The left button wins over the others: while it is down, no drag turns, pans or zooms the view.
  if (qz3d.button1down != 0) {
    if (qz3d.edit_mode == QZ3D_ERASE || qz3d.edit_mode == QZ3D_RESTORE) {
      qz3dsoundings_eraserestore(x, y);
    } else if (qz3d.edit_mode == QZ3D_GRAB) {
      qz3d.grab_moved = 1;
      qz3d.grab_end_x = x;
      qz3d.grab_end_y = y;
      qz3dsoundings_draw();
    }
    return;
  }
  if (qz3d.button2down != 0) {
    qz3dsoundings_set_cursor(QZ3D_CURSOR_FLEUR_RED);
    if (qz3d.mouse_mode == 0) {
      // A drag over the full width turns the view by 180 degrees: 200 of 800 pixels is 45.
      // Elevation rises as the pointer moves down, since y counts from the bottom.
      qz3d.azimuth = static_cast<float>(qz3d.azimuth_save + (x - qz3d.press_x) * 180.0 / width);
      qz3d.elevation = static_cast<float>(qz3d.elevation_save + (qz3d.press_y - y) * 180.0 / height);
      // Keeps elevation within -180 to 180 and azimuth within 0 to 360, the ranges draw_box tests:
      // 170 + 45 = 215 becomes -145.
      if (qz3d.elevation > 180.0f) qz3d.elevation -= 360.0f;
      if (qz3d.elevation < -180.0f) qz3d.elevation += 360.0f;
      if (qz3d.azimuth < 0.0f) qz3d.azimuth += 360.0f;
      if (qz3d.azimuth > 360.0f) qz3d.azimuth -= 360.0f;
    } else {
      // The dragged share of the window times the visible width, so the soundings follow the
      // pointer at any zoom: at zoom 2, 200 of 800 pixels shift the view by 0.25.
      qz3d.pan_x = drag_kept(qz3d.pan_x_save + (qz3d.right - qz3d.left) * (x - qz3d.press_x) / width, qz3d.pan_x);
      qz3d.pan_y = drag_kept(qz3d.pan_y_save + (qz3d.top - qz3d.bottom) * (y - qz3d.press_y) / height, qz3d.pan_y);
    }
    qz3dsoundings_update_status();
    qz3dsoundings_draw();
    return;
  }
  if (qz3d.button3down != 0) {
    qz3dsoundings_set_cursor(QZ3D_CURSOR_FLEUR_RED);
    // A drag up over the full height multiplies by e, about 2.72, and the same way down divides by
    // it; the factor is therefore always positive.
    const double factor = std::exp((y - qz3d.press_y) / height);
    if (qz3d.mouse_mode == 0) {
      qz3d.exageration = drag_scaled(qz3d.exageration_save, factor, qz3d.exageration);
      // Exaggeration is part of the stored heights and needs them rebuilt; zoom enters only
      // through the projection.
      qz3dsoundings_zscale();
    } else {
      qz3d.zoom = drag_scaled(qz3d.zoom_save, factor, qz3d.zoom);
    }
    qz3dsoundings_update_status();
    qz3dsoundings_draw();
  }
}

void qz3dsoundings_button_release(int x, int y) {
  qz3d.release_x = x;
  qz3d.release_y = y;
  // Comes before the buttons are cleared, as the test needs the button still marked down.
  if (qz3d.button1down != 0 && qz3d.edit_mode == QZ3D_GRAB) qz3dsoundings_grab();
  // Releasing one button ends every drag, including those of buttons still held.
  qz3d.button1down = qz3d.button2down = qz3d.button3down = 0;
  qz3dsoundings_set_mode_cursor();
}

void qz3dsoundings_key(char c) {
  switch (key_op(c)) {
    case KeyOp::Toggle:
      return qz3dsoundings_set_edit_mode(QZ3D_TOGGLE);
    case KeyOp::Pick:
      return qz3dsoundings_set_edit_mode(QZ3D_PICK);
    case KeyOp::Erase:
      return qz3dsoundings_set_edit_mode(QZ3D_ERASE);
    case KeyOp::Restore:
      return qz3dsoundings_set_edit_mode(QZ3D_RESTORE);
    case KeyOp::Grab:
      return qz3dsoundings_set_edit_mode(QZ3D_GRAB);
    case KeyOp::Info:
      return qz3dsoundings_set_edit_mode(QZ3D_INFO);
    case KeyOp::FlagPing:
      return qz3dsoundings_flagping();
    case KeyOp::UnflagPing:
      return qz3dsoundings_unflagping();
    case KeyOp::ToBeam:
      return qz3dsoundings_flagping_tobeam();
    case KeyOp::FromBeam:
      return qz3dsoundings_flagping_frombeam();
    case KeyOp::Zero:
      return qz3dsoundings_zeroping();
    case KeyOp::FlagAll:
      return qz3dsoundings_flagall();
    case KeyOp::UnflagAll:
      return qz3dsoundings_unflagall();
    default:
      return;
  }
}

// Serves Toggle and Pick alike. In Pick mode the search skips flagged soundings, so there the
// outcome is always a manual flag.
void qz3dsoundings_pick(int x, int y) {
  const int i = nearest(x, y);
  if (i < 0) {
    qz3dsoundings_bell();
    return;
  }
  qz3dsoundings_sounding &s = qz3d.data->soundings[i];
  set_flag(s, flagged(s.beamflag) ? kGood : kManual);
  qz3d.picked = 1;
  qz3d.pick_index = i;
  qz3dsoundings_draw();
  qz3dsoundings_update_status();
  // A single edit goes out at once with flush 1 and needs no closing notice. It is sent last, when
  // the pick, the view and the status are already up to date.
  notify(s, 1);
}

void qz3dsoundings_eraserestore(int x, int y) {
  qz3dsoundings_sounding *s = soundings_begin();
  const bool erase = qz3d.edit_mode == QZ3D_ERASE;
  bool changed = false;
  for (int i = 0, n = count(); i < n; i++) {
    // One test for both modes: erasing skips what is flagged, restoring skips what is not. Held
    // over the same spot, the pointer therefore changes nothing twice.
    if (flagged(s[i].beamflag) == erase || distance(s[i], x, y) >= kEraseRadius) continue;
    change(i, erase ? kManual : kGood);
    changed = true;
  }
  after_edit(changed);
}

// Flags every good sounding in the rectangle, sides included. The minima and maxima allow a drag
// in any direction; a press without motion leaves a rectangle of one pixel.
void qz3dsoundings_grab() {
  const int x0 = std::min(qz3d.grab_start_x, qz3d.grab_end_x);
  const int x1 = std::max(qz3d.grab_start_x, qz3d.grab_end_x);
  const int y0 = std::min(qz3d.grab_start_y, qz3d.grab_end_y);
  const int y1 = std::max(qz3d.grab_start_y, qz3d.grab_end_y);
  qz3dsoundings_sounding *s = soundings_begin();
  bool changed = false;
  for (int i = 0, n = count(); i < n; i++) {
    if (flagged(s[i].beamflag) || s[i].winx < x0 || s[i].winx > x1 || s[i].winy < y0 || s[i].winy > y1) continue;
    change(i, kManual);
    changed = true;
  }
  // Cleared before the draw, since the left button still counts as down and the rectangle would
  // otherwise be drawn once more.
  qz3d.grab_active = 0;
  qz3d.grab_moved = 0;
  // Needed even when nothing changed, to wipe the rectangle off the view; after_edit would skip
  // it.
  qz3dsoundings_draw();
  if (changed) {
    qz3dsoundings_update_status();
    closing_notify();
  }
}

void qz3dsoundings_info(int x, int y) {
  const int i = nearest(x, y);
  if (i < 0) {
    qz3dsoundings_bell();
    return;
  }
  // Only the pick is set here; the status update looks it up and asks the host for the text.
  qz3d.picked = 1;
  qz3d.pick_index = i;
  qz3dsoundings_draw();
  qz3dsoundings_update_status();
  std::fprintf(stderr, "Sounding info:\n");
}

// The bell rings only for a missing pick. A ping that is already flagged in full stays silent,
// unlike in flag_ping_beams.
void qz3dsoundings_flagping() {
  if (!pick_valid()) return qz3dsoundings_bell();
  after_edit(
      flag_where(kManual, [](const qz3dsoundings_sounding &s) { return in_picked_ping(s) && !flagged(s.beamflag); }));
}

void qz3dsoundings_unflagping() {
  if (!pick_valid()) return qz3dsoundings_bell();
  after_edit(
      flag_where(kGood, [](const qz3dsoundings_sounding &s) { return in_picked_ping(s) && flagged(s.beamflag); }));
}

void qz3dsoundings_flagping_tobeam() {
  flag_ping_beams(true);
}

void qz3dsoundings_flagping_frombeam() {
  flag_ping_beams(false);
}

void qz3dsoundings_zeroping() {
  if (!pick_valid()) return qz3dsoundings_bell();
  // A sounding already null stays as it is: counting it again would lower
  // the flagged count for nothing.
  after_edit(
      flag_where(kNull, [](const qz3dsoundings_sounding &s) { return in_picked_ping(s) && s.beamflag != kNull; }));
}

void qz3dsoundings_flagall() {
  const bool changed = flag_where(kManual, [](const qz3dsoundings_sounding &s) { return !flagged(s.beamflag); });
  // The pick is dropped even if no flag changed, and before after_edit, so that in Info mode the
  // status falls back to the totals instead of a single sounding.
  qz3d.picked = 0;
  qz3d.pick_index = 0;
  after_edit(changed);
}

void qz3dsoundings_unflagall() {
  const bool changed = flag_where(kGood, [](const qz3dsoundings_sounding &s) { return flagged(s.beamflag); });
  qz3d.picked = 0;
  qz3d.pick_index = 0;
  after_edit(changed);
}

void qz3dsoundings_update_status() {
  char *text = qz3d.text;
  const qz3dsoundings_data *d = qz3d.data;
  // Info mode with a valid pick shows the host's text and hides the sliders; every other case
  // shows the view angles and counts, with zeros when there is no record.
  if (qz3d.edit_mode == QZ3D_INFO && pick_valid()) {
    const qz3dsoundings_sounding &s = d->soundings[qz3d.pick_index];
    // The host writes straight into the state's text buffer. Without a callback the text already
    // there is shown again.
    if (qz3d.info_notify != nullptr) qz3d.info_notify(s.ifile, s.iping, s.ibeam, text);
    text[QZ3DSOUNDINGS_INFO_LENGTH - 1] = '\0';  // a host that overran loses the tail, not the stack
    std::fprintf(stderr, "\n%s\n", text);
    std::fprintf(stderr, "xyz bounds:%f %f %f %f %f %f  bearing:%f scale:%f zscale:%f zorigin:%f\n", d->xmin, d->xmax,
                 d->ymin, d->ymax, d->zmin, d->zmax, d->bearing, d->scale, d->zscale, d->zorigin);
    std::fprintf(stderr, "SOUNDING: xyz: %f %f %f   glxyz: %f %f %f  winxy: %d %d\n", s.x, s.y, s.z, s.glx, s.gly,
                 s.glz, s.winx, s.winy);
    qz3dsoundings_show_sliders(false);
  } else {
    std::snprintf(text, QZ3DSOUNDINGS_INFO_LENGTH, "Azi:%.2f | Elev: %.2f | Exager:%.2f | Tot:%d Good:%d Flagged:%d",
                  qz3d.azimuth, qz3d.elevation, qz3d.exageration, d != nullptr ? d->num_soundings : 0,
                  d != nullptr ? d->num_soundings_unflagged : 0, d != nullptr ? d->num_soundings_flagged : 0);
    qz3dsoundings_show_sliders(true);
  }
  qz3dsoundings_set_status_label(text);
}
