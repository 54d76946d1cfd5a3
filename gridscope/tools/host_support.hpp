// Pieces the test hosts share: the survey records of a swath file, a
// widget's root geometry, label text and children, and whole-number option
// values.
#pragma once

#include <X11/IntrinsicP.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace host_support {

// A survey record: its navigation and its first nbeams beams.
struct SurveyPing {
  double time_d = 0.0;
  double lon = 0.0;
  double lat = 0.0;
  double speed = 0.0;
  double heading = 0.0;
  double sonardepth = 0.0;
  int nbeams = 0;
  const char *flags = nullptr;
  const double *bath = nullptr;
  const double *across = nullptr;
  const double *along = nullptr;
};

// Hands every survey record read without error to ping; false, with a
// message naming the program, when the file cannot be opened.
template <typename Fn>
bool for_each_survey_ping(const char *program, const std::string &path, int format, Fn &&ping) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1962, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {2062, 1, 1, 0, 0, 0, 0};
  void *sonar = nullptr;
  double btime_d = 0.0;
  double etime_d = 0.0;
  int nb = 0;
  int na = 0;
  int ns = 0;
  int error = QZ_ERROR_NONE;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1e9, &sonar, &btime_d, &etime_d, &nb,
                   &na, &ns, &error) != QZ_SUCCESS) {
    std::fprintf(stderr, "%s: cannot read %s (error %d)\n", program, path.c_str(), error);
    qz_close(0, &sonar, &error);
    return false;
  }
  // Room for any ping of the format, whatever the maxima at opening said.
  constexpr size_t kRoom = 1 << 16;
  std::vector<char> flags(kRoom);
  std::vector<double> bath(kRoom), amp(kRoom), across(kRoom), along(kRoom), ss(kRoom), ssx(kRoom), ssl(kRoom);
  char comment[QZ_COMMENT_MAXLINE];
  for (;;) {
    void *store = nullptr;
    int kind = 0;
    int time_i[7] = {};
    int nbath = 0;
    int namp = 0;
    int nss = 0;
    double distance = 0.0;
    double altitude = 0.0;
    SurveyPing p;
    error = QZ_ERROR_NONE;
    qz_get_all(0, sonar, &store, &kind, time_i, &p.time_d, &p.lon, &p.lat, &p.speed, &p.heading, &distance, &altitude,
               &p.sonardepth, &nbath, &namp, &nss, flags.data(), bath.data(), amp.data(), across.data(), along.data(),
               ss.data(), ssx.data(), ssl.data(), comment, &error);
    if (error > QZ_ERROR_NONE) break;
    if (error < QZ_ERROR_NONE || kind != QZ_DATA_DATA) continue;
    p.nbeams = std::clamp(nbath, 0, static_cast<int>(kRoom));
    p.flags = flags.data();
    p.bath = bath.data();
    p.across = across.data();
    p.along = along.data();
    ping(static_cast<const SurveyPing &>(p));
  }
  qz_close(0, &sonar, &error);
  return true;
}

// A widget's window and its size and place in root coordinates; all zero
// for a gadget or an unrealized widget.
struct RootGeometry {
  Window xid = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  int x = 0;
  int y = 0;
};

inline RootGeometry root_geometry(Widget w) {
  RootGeometry g;
  g.xid = XtIsWidget(w) && XtIsRealized(w) ? XtWindow(w) : 0;
  if (g.xid != 0) {
    Display *display = XtDisplay(w);
    Window root = 0;
    Window child = 0;
    int wx = 0;
    int wy = 0;
    unsigned int border = 0;
    unsigned int wdepth = 0;
    XGetGeometry(display, g.xid, &root, &wx, &wy, &g.width, &g.height, &border, &wdepth);
    XTranslateCoordinates(display, g.xid, root, 0, 0, &g.x, &g.y, &child);
  }
  return g;
}

// The label string of a label widget or gadget: every segment whatever its
// font tag, a separator as "|".
inline std::string label_text(Widget w) {
  std::string text;
  XmString label = nullptr;
  XtVaGetValues(w, XmNlabelString, &label, nullptr);
  if (label == nullptr) return text;
  XmStringContext context = nullptr;
  if (XmStringInitContext(&context, label)) {
    char *segment = nullptr;
    XmStringCharSet tag = nullptr;
    XmStringDirection direction = XmSTRING_DIRECTION_L_TO_R;
    Boolean separator = False;
    while (XmStringGetNextSegment(context, &segment, &tag, &direction, &separator)) {
      if (segment != nullptr) text += segment;
      if (separator) text += '|';
      XtFree(segment);
      XtFree(tag);
    }
    XmStringFreeContext(context);
  }
  XmStringFree(label);
  return text;
}

// " need=<w>x<h> room=<w>x<h> shown=<w>x<h>/<w>x<h>" for a label (widget or
// gadget, such as a scale's title) or a text field: the extent of its text in
// its font (a text field: one line, at least "0Ag"; text is the field's
// value), the space inside its shadow, highlight and margins, and how much of
// its box lies inside every ancestor up to its shell, of its whole box;
// empty for other widgets.
inline std::string text_room(Widget w, const std::string &text) {
  const bool field = XtIsSubclass(w, xmTextFieldWidgetClass);
  if (!field && XtClass(w) != xmLabelWidgetClass && XtClass(w) != xmLabelGadgetClass) return {};
  XmFontList fonts = nullptr;
  Dimension width = 0, height = 0, shadow = 0, highlight = 0, margin_w = 0, margin_h = 0;
  Dimension left = 0, right = 0, top = 0, bottom = 0;
  XtVaGetValues(w, XmNfontList, &fonts, XmNwidth, &width, XmNheight, &height, XmNshadowThickness, &shadow,
                XmNhighlightThickness, &highlight, XmNmarginWidth, &margin_w, XmNmarginHeight, &margin_h, nullptr);
  if (!field) XtVaGetValues(w, XmNmarginLeft, &left, XmNmarginRight, &right, XmNmarginTop, &top, XmNmarginBottom, &bottom, nullptr);
  if (fonts == nullptr) return {};
  Dimension text_w = 0, text_h = 0;
  if (field) {
    XmString line = XmStringCreateLocalized(const_cast<char *>(text.empty() ? "0Ag" : text.c_str()));
    XmStringExtent(fonts, line, &text_w, &text_h);
    XmStringFree(line);
    Dimension probe_w = 0, probe_h = 0;
    XmString probe = XmStringCreateLocalized(const_cast<char *>("0Ag"));
    XmStringExtent(fonts, probe, &probe_w, &probe_h);
    XmStringFree(probe);
    text_h = std::max(text_h, probe_h);
  } else {
    unsigned char type = XmSTRING;
    XtVaGetValues(w, XmNlabelType, &type, nullptr);
    if (type != XmSTRING) return {};
    XmString label = nullptr;
    XtVaGetValues(w, XmNlabelString, &label, nullptr);
    if (label != nullptr) XmStringExtent(fonts, label, &text_w, &text_h);
    XmStringFree(label);
  }
  const int room_w = width - 2 * (shadow + highlight + margin_w) - left - right;
  const int room_h = height - 2 * (shadow + highlight + margin_h) - top - bottom;
  // The box in each ancestor's coordinates, cut to that ancestor.
  auto place = [](Widget v, int &x, int &y, int &vw, int &vh) {
    Position px = 0, py = 0;
    Dimension pw = 0, ph = 0;
    XtVaGetValues(v, XmNx, &px, XmNy, &py, XmNwidth, &pw, XmNheight, &ph, nullptr);
    x = px;
    y = py;
    vw = pw;
    vh = ph;
  };
  int x0 = 0, y0 = 0, bw = 0, bh = 0;
  place(w, x0, y0, bw, bh);
  int x1 = x0 + bw, y1 = y0 + bh;
  for (Widget p = XtParent(w); p != nullptr && !XtIsShell(p); p = XtParent(p)) {
    int px = 0, py = 0, pw = 0, ph = 0;
    place(p, px, py, pw, ph);
    x0 = std::max(x0, 0) + px;
    y0 = std::max(y0, 0) + py;
    x1 = std::min(x1, pw) + px;
    y1 = std::min(y1, ph) + py;
  }
  char out[160];
  std::snprintf(out, sizeof out, " need=%ux%u room=%dx%d shown=%dx%d/%ux%u", text_w, text_h, room_w, room_h,
                std::max(0, x1 - x0), std::max(0, y1 - y0), width, height);
  return out;
}

// Calls visit on the children of a composite and, with popups, on the popup
// children (dialog shells), which are not among the composite's children.
template <typename Fn>
void for_each_child(Widget w, bool popups, Fn &&visit) {
  if (XtIsComposite(w)) {
    WidgetList children = nullptr;
    Cardinal nchildren = 0;
    XtVaGetValues(w, XtNchildren, &children, XtNnumChildren, &nchildren, nullptr);
    for (Cardinal k = 0; k < nchildren; k++) visit(children[k]);
  }
  if (popups && XtIsWidget(w))
    for (Cardinal k = 0; k < w->core.num_popups; k++) visit(w->core.popup_list[k]);
}

// A decimal number from lo to hi with nothing after it; false for anything else.
inline bool int_in_range(const char *text, long lo, long hi, int &out) {
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace host_support
