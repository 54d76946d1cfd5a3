// Rules shared by the overlay families; see gridscope_overlay.hpp.
#include "gridscope_overlay.hpp"

#include <Xm/List.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace gsc_overlay {

std::string color_name(int index) {
  if (index >= 0 && index < kColorCount) return kColorNames[index];
  return std::to_string(index);
}

Hit resolve_pixel(size_t instance, int xpixel, int ypixel) {
  Hit hit;
  gridscope_findpoint(instance, xpixel, ypixel, &hit.found, &hit.xgrid, &hit.ygrid, &hit.xlon, &hit.ylat, &hit.zdata,
                      &hit.xdisplay, &hit.ydisplay, &hit.zdisplay);
  return hit;
}

void place_point(size_t instance, gridscope_pointw &point, const Hit &hit) {
  point.xlon = hit.xlon;
  point.ylat = hit.ylat;
  point.zdata = hit.zdata;
  point.xgrid[instance] = hit.xgrid;
  point.ygrid[instance] = hit.ygrid;
  point.xdisplay[instance] = hit.xdisplay;
  point.ydisplay[instance] = hit.ydisplay;
  point.zdisplay[instance] = hit.zdisplay;
  gridscope_updatepointw(instance, &point);
}

void copy_name(char (&field)[GRIDSCOPE_TEXT_LENGTH], const char *text) {
  const size_t n = text != nullptr ? strnlen(text, GRIDSCOPE_TEXT_LENGTH - 1) : 0;
  if (n > 0) std::memcpy(field, text, n);
  field[n] = '\0';
}

void bell(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return;
  gridscope_view &view = gridscope_views[instance];
  if (view.dpy == nullptr || view.data.active == 0) return;
  gsc.bells++;
  XBell(view.dpy, 100);
  XFlush(view.dpy);
}

void pick_label(size_t instance, int picktype, bool selected) {
  gridscope_data &d = gridscope_views[instance].data;
  d.pick_label_kind = selected ? picktype : d.pick.npoints;
  gridscope_pick_text(instance);
}

size_t first_open_view() {
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (gridscope_views[v].data.active != 0) return v;
  return GRIDSCOPE_NVIEWS;
}

void redraw_views() {
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    if (gridscope_views[v].data.active == 0) continue;
    gridscope_pick_text(v);
    gridscope_plotlowhigh(v);
    gridscope_plotlowhighall(v);
  }
}

double display_diagonal(const gridscope_data &d) {
  if (d.primary_x == nullptr || d.primary_y == nullptr) return 0.0;
  const auto node = [&](int column, int row) -> long {
    if (column < 0 || column >= d.primary_n_columns || row < 0 || row >= d.primary_n_rows) return -1;
    const long k = static_cast<long>(column) * d.primary_n_rows + row;
    return k < d.primary_nxy ? k : -1;
  };
  const long k0 = node(d.viewbounds[0], d.viewbounds[2]);
  const long k1 = node(d.viewbounds[1], d.viewbounds[3]);
  if (k0 < 0 || k1 < 0) return 0.0;
  return std::hypot(static_cast<double>(d.primary_x[k1]) - d.primary_x[k0],
                    static_cast<double>(d.primary_y[k1]) - d.primary_y[k0]);
}

void draw_marker(size_t instance, const gridscope_pointw &point, Rgb color, GLuint list) {
  const auto x = static_cast<float>(point.xdisplay[instance]);
  const auto y = static_cast<float>(point.ydisplay[instance]);
  const auto z = static_cast<float>(point.zdisplay[instance]);
  glColor3f(color.r, color.g, color.b);
  glTranslatef(x, y, z);
  glCallList(list);
  glTranslatef(-x, -y, -z);
}

void refill_list(ListWindow window, int count, int selected_row, const std::function<std::string(int)> &row) {
  if (gsc.list_shown[window] != 2) return;
  Widget list = gsc.list_widgets[window][5];
  if (list == nullptr) return;
  XmListDeleteAllItems(list);
  if (count <= 0) return;
  std::vector<XmString> items;
  items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    const std::string text = row(i);
    items.push_back(XmStringCreateLocalized(const_cast<char *>(text.c_str())));
  }
  XmListAddItems(list, items.data(), count, 0);
  if (selected_row >= 1 && selected_row <= count) XmListSelectPos(list, selected_row, False);
  XmListSetPos(list, std::max(1, selected_row - 5));
  for (XmString item : items) XmStringFree(item);
}

std::vector<int> selected_rows(ListWindow window) {
  std::vector<int> rows;
  Widget list = gsc.list_widgets[window][5];
  if (list == nullptr) return rows;
  int *positions = nullptr;
  int count = 0;
  XtVaGetValues(list, XmNselectedPositions, &positions, XmNselectedPositionCount, &count, nullptr);
  if (positions != nullptr && count > 0) rows.assign(positions, positions + count);
  std::sort(rows.begin(), rows.end());
  return rows;
}

namespace {

// Room for "%.7f" of any double, whatever the formatter is given.
struct LonLatStrings {
  char lond[512] = {}, latd[512] = {}, lonm[512] = {}, latm[512] = {};
  LonLatStrings(double lon, double lat) { gridscope_setlonlatstrings(lon, lat, lond, latd, lonm, latm); }
};

}  // namespace

std::string lon_text(double lon, double lat) {
  const LonLatStrings s(lon, lat);
  return gsc_lonlat_style == 1 ? s.lonm : s.lond;
}

std::string lat_text(double lon, double lat) {
  const LonLatStrings s(lon, lat);
  return gsc_lonlat_style == 1 ? s.latm : s.latd;
}

std::string format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  return text;
}

}  // namespace gsc_overlay
