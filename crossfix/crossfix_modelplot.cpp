// The navigation model plot: section nav offsets against ping count (raw or
// less the survey offsets) or the observed tie offsets grouped by survey
// pair, in three stacked panels; and the picks and zoom that map the
// mouse back through the geometry the last drawing left.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "crossfix_gui.hpp"
#include "crossfix_gui_callbacks.hpp"
#include "crossfix_internal.hpp"

namespace {

// These are indices into crfx_pixel_values, to be turned into colours by pixel(), and not pixel
// values themselves.
constexpr int kGreen = 3, kBlue = 4, kRed = 2, kYellow = 6, kOrange = 23;
// The limit of a pick, in squared pixels: a hit must be nearer than about 3162 pixels. A distance
// still at kFar after the search means that nothing was found.
constexpr int kFar = 10000000;
constexpr int kSelected = -2;  // a tie the filter took, not yet placed

// The drawing writes its scales, origins and shown range here, and the picks and the zoom read
// them back. A pick therefore answers for the last drawing, not for data changed since.
crossfix::ModelPlot mp_state;

crfx_project &proj() { return crfx.project; }

// An index outside the colour table gives 0 instead of a read past its end.
unsigned int pixel(int index) {
  return index >= 0 && index < CRFX_NUM_COLORS ? crfx.crfx_pixel_values[index] : 0u;
}
unsigned int fg() { return pixel(crfx.crfx_color_foreground); }
unsigned int bg() { return pixel(crfx.crfx_color_background); }

crossfix::PlotSink &sink() { return crossfix::plot_sink(); }

// Drawing, picks and zoom all do nothing until a project is open, has been through an inversion
// and has its model plot shown.
bool active() {
  const crfx_project &p = proj();
  return p.open && p.inversion_status != CRFX_MODEL_NONE && crossfix::gui::flags().modelplot;
}

// Tests the indices against both the stored counts and the real vector sizes, so neither can lead
// to a read past the end. sec() makes no such test, so indices of doubtful origin must pass here
// first. Called with section 0, it serves as a test of the file index.
bool valid_section(int f, int s) {
  const crfx_project &p = proj();
  return f >= 0 && f < p.num_files && f < static_cast<int>(p.files.size()) && s >= 0 &&
         s < p.files[f].num_sections && s < static_cast<int>(p.files[f].sections.size());
}
crfx_section &sec(int f, int s) { return proj().files[f].sections[s]; }

// Converts a pixel position computed in doubles; non-finite values sit
// far outside every area.
int ipx(double v) {
  // NaN passes through clamp unchanged, and casting it to int is undefined, so it is caught first.
  // The limits are those of 16-bit X coordinates; within them the value is cut toward zero.
  if (!std::isfinite(v)) return -32768;
  return static_cast<int>(std::clamp(v, -32768.0, 32767.0));
}

struct Geometry {
  int W = 0, H = 0, PW = 0, PH = 0, h = 0;
  int yo[3] = {0, 0, 0};
};

// Works out the panels from the window size and stores the origins that column() and row() use, so
// it must run before either. A window of 880 by 720 gives panels of 800 by 200 with zero lines at
// 130, 360 and 590, leaving 30 pixels above, between and below them, 50 on the left and 30 on the
// right.
Geometry geometry() {
  crossfix::ModelPlot &m = mp_state;
  Geometry g;
  g.W = m.width;
  g.H = m.height;
  g.PW = g.W - 80;
  g.PH = (g.H - 120) / 3;
  g.h = g.PH / 2;
  m.xo = 50;
  m.yo_lon = g.h + 30;
  m.yo_lat = (3 * g.PH) / 2 + 60;
  m.yo_z = (5 * g.PH) / 2 + 90;
  g.yo[0] = m.yo_lon;
  g.yo[1] = m.yo_lat;
  g.yo[2] = m.yo_z;
  return g;
}

// With the origin at 50, 4 pixels per count and a range that starts at 100, count 110 falls on
// column 90.
int column(double c, int start) { return mp_state.xo + ipx((c - start) * mp_state.xscale); }
// Ties stand in the middle of their slots, off the frame, under their labels.
int tie_column(int index, int start) { return mp_state.xo + ipx((index - start + 0.5) * mp_state.xscale); }
// Screen rows grow downward, so larger values are subtracted from the zero line. East and north
// share one scale; the vertical panel has its own.
int row(int panel, double v) {
  const crossfix::ModelPlot &m = mp_state;
  return panel == 0 ? m.yo_lon - ipx(m.yscale * v) : panel == 1 ? m.yo_lat - ipx(m.yscale * v) : m.yo_z - ipx(m.yzscale * v);
}

// Values of a nav point: east, north (m) and vertical, less the survey
// offsets in the perturbation style.
void values(int f, int s, int k, bool perturbation, double v[3]) {
  const crfx_project &p = proj();
  const crfx_section &x = p.files[f].sections[s];
  v[0] = x.snav_lon_offset[k] / p.mtodeglon;
  v[1] = x.snav_lat_offset[k] / p.mtodeglat;
  v[2] = x.snav_z_offset[k];
  // The survey offsets come off after the conversion, so they are in metres like the values above.
  if (perturbation) {
    v[0] -= p.files[f].block_offset_x;
    v[1] -= p.files[f].block_offset_y;
    v[2] -= p.files[f].block_offset_z;
  }
}

void text(const char *t, int x, int y) { sink().text(mp_state.xgid, x, y, t, fg(), 0); }
void justify(const char *t, int &w, int &a) {
  int d = 0;
  sink().justify(mp_state.xgid, t, &w, &a, &d);
}

// Square of side n centred at (x, y), filled then outlined.
void marker(int x, int y, int n, int fill) {
  // Odd sizes stay centred: with n = 5 the square starts 2 pixels before the point. The outline is
  // drawn last, or the fill would cover it.
  const int half = n / 2;
  sink().fill(mp_state.xgid, x - half, y - half, n, n, pixel(fill), 0);
  sink().rect(mp_state.xgid, x - half, y - half, n, n, fg(), 0);
}

// Frame, zero lines and texts of the three panels; then the data clip.
// centred: the first and last values sit in the middle of their slots.
void frame(const Geometry &g, double rxy, double rz, int S, int E, const char *const titles[3], bool centred) {
  // The background wipes the last drawing first. The clip comes at the very end, because titles
  // and labels lie outside the panels and would be cut by it.
  void *xg = mp_state.xgid;
  sink().fill(xg, 0, 0, mp_state.borders[1], mp_state.borders[3], bg(), 0);
  for (int i = 0; i < 3; ++i) {
    sink().rect(xg, mp_state.xo, g.yo[i] - g.h, g.PW, g.PH, fg(), 0);
    sink().line(xg, mp_state.xo, g.yo[i], mp_state.xo + g.PW, g.yo[i], fg(), 1);
  }
  // The title stays empty for view modes without a case here, such as 3, and is then not drawn.
  char title[256] = "";
  const crfx_state &s = crfx;
  switch (s.crfx_view_mode) {
    case 0: std::snprintf(title, sizeof(title), "Display All Data"); break;
    case 1: std::snprintf(title, sizeof(title), "Display Only Selected Survey - Selected Survey:%d", s.crfx_survey_select); break;
    case 2: std::snprintf(title, sizeof(title), "Display With Selected Survey - Selected Survey:%d", s.crfx_survey_select); break;
    case 4:
      std::snprintf(title, sizeof(title), "Display Only Selected File - Selected Survey/File:%d/%d", s.crfx_survey_select,
                    s.crfx_file_select);
      break;
    case 5:
      std::snprintf(title, sizeof(title), "Display With Selected File - Selected Survey/File:%d/%d", s.crfx_survey_select,
                    s.crfx_file_select);
      break;
    case 6:
      std::snprintf(title, sizeof(title), "Display With Selected Section: Selected Survey/File/Section:%d/%d/%d",
                    s.crfx_survey_select, s.crfx_file_select, s.crfx_section_select);
      break;
    default: break;
  }
  int w = 0, a = 0;
  if (title[0] != '\0') {
    justify(title, w, a);
    text(title, mp_state.xo + (g.PW - w) / 2, 2 * (15 - a));
  }
  for (int i = 0; i < 3; ++i) {
    const int yo = g.yo[i];
    justify(titles[i], w, a);
    text(titles[i], mp_state.xo + (g.PW - w) / 2, yo - g.h - a / 4);
    char label[64];
    const int first = centred ? tie_column(S, S) : mp_state.xo;
    const int last = centred ? tie_column(E, S) : mp_state.xo + g.PW;
    std::snprintf(label, sizeof(label), "%d", S);
    justify(label, w, a);
    text(label, first - w / 2, yo + g.h + (3 * a) / 2);
    std::snprintf(label, sizeof(label), "%d", E);
    justify(label, w, a);
    text(label, last - w / 2, yo + g.h + (3 * a) / 2);
    const double r = i < 2 ? rxy : rz;
    // The panel spans 2.2 times the largest value, so its edges stand for 1.1 times that value. A
    // range of 10 m is labelled 11.00, 0.00 and -11.00.
    const double vals[3] = {1.1 * r, 0.0, -1.1 * r};
    const int rows[3] = {yo - g.h, yo, yo + g.h};
    for (int k = 0; k < 3; ++k) {
      std::snprintf(label, sizeof(label), "%.2f", vals[k]);
      justify(label, w, a);
      text(label, mp_state.xo - a / 4 - w, rows[k] + a / 2);
    }
  }
  // Cuts off data left and right of the panels only; the full window height stays open. The plot
  // functions widen the clip again when they are done.
  sink().clip(xg, mp_state.xo, 0, g.PW, g.H);
}

// The scales from the shown range and the value ranges lo..hi (east, north,
// vertical), then the frame. An empty range or one without extent falls
// back to the 0.5 m floor, so that the frame stays drawable.
void scales_and_frame(const Geometry &g, const double lo[3], const double hi[3], int S, int E,
                      const char *const titles[3], bool centred = false) {
  // East and north take the larger of their two ranges, so that a metre has the same height in
  // both panels. With a panel 200 pixels high and a range of 10 m, the scale is 200 / 22, about
  // 9.1 pixels per metre.
  double rxy = std::max({std::fabs(lo[0]), std::fabs(hi[0]), std::fabs(lo[1]), std::fabs(hi[1])});
  double rz = std::max(std::fabs(lo[2]), std::fabs(hi[2]));
  // The negated test also catches NaN, for which each comparison is false; infinity needs the
  // second test.
  if (!(rxy >= 0.5) || !std::isfinite(rxy)) rxy = std::max(std::isfinite(rxy) ? rxy : 0.0, 0.5);
  if (!(rz >= 0.5) || !std::isfinite(rz)) rz = std::max(std::isfinite(rz) ? rz : 0.0, 0.5);
  const int n = E - S + 1;
  // Both ends of the range are shown, hence the + 1 in n. An empty plot arrives with E = S - 1 and
  // n = 0, and falls back to the panel width instead of dividing by zero.
  mp_state.xscale = n > 0 ? static_cast<double>(g.PW) / n : static_cast<double>(g.PW);
  mp_state.yscale = g.PH / (2.2 * rxy);
  mp_state.yzscale = g.PH / (2.2 * rz);
  frame(g, rxy, rz, S, E, titles, centred);
}

// The two lines of a zoom being dragged. The mouse columns are turned into counts and back, so
// each line snaps to a whole count inside the data: with origin 50, 4 pixels per count and S =
// 100, column 91 gives 110.25, cut to 110, drawn at column 90. Two zeros mean that no drag is
// under way.
void drag_lines(const Geometry &g, int S, int maxvalue, bool centred = false) {
  const crossfix::ModelPlot &m = mp_state;
  if (m.zoom_x1 == 0 && m.zoom_x2 == 0) return;
  for (int col : {std::min(m.zoom_x1, m.zoom_x2), std::max(m.zoom_x1, m.zoom_x2)}) {
    const int c = std::clamp(ipx((col - m.xo) / m.xscale + S), 0, std::max(maxvalue, 0));
    const int x = centred ? tie_column(c, S) : column(c, S);
    for (int i = 0; i < 3; ++i) sink().line(m.xgid, x, g.yo[i] - g.h, x, g.yo[i] + g.h, fg(), 1);
  }
}

// ------------------------------------------------ time series, perturbation

void choose_sections() {
  // Clears all flags, marks files by the view mode, adds files joined to the selection by a
  // crossing, and last passes each file's flag on to its sections. The flags stay set after the
  // drawing, and nav_axis relies on them for the picks.
  crfx_project &p = proj();
  const crfx_state &s = crfx;
  for (int i = 0; i < p.num_files; ++i) {
    p.files[i].show_in_modelplot = 0;
    for (int j = 0; j < p.files[i].num_sections; ++j) p.files[i].sections[j].show_in_modelplot = 0;
  }
  auto show_file = [&](int i) {
    if (i >= 0 && i < p.num_files) p.files[i].show_in_modelplot = 1;
  };
  // In mode 6 the loop marks no file. The selected section gets its own flag at the end, so it
  // shows even when it has no crossing.
  bool only_section = false;
  for (int i = 0; i < p.num_files; ++i) {
    const crfx_file &f = p.files[i];
    switch (s.crfx_view_mode) {
      case 0: show_file(i); break;
      case 1:
      case 2: if (f.block == s.crfx_survey_select) show_file(i); break;
      case 3: if (f.block == s.crfx_survey_select1 || f.block == s.crfx_survey_select2) show_file(i); break;
      case 4:
      case 5: if (i == s.crfx_file_select) show_file(i); break;
      case 6: only_section = true; break;
      default: break;
    }
  }
  for (int c = 0; c < p.num_crossings; ++c) {
    const crfx_crossing &x = p.crossings[c];
    bool both = false;
    if (s.crfx_view_mode == 2)
      both = (valid_section(x.file_id_1, 0) && p.files[x.file_id_1].block == s.crfx_survey_select) ||
             (valid_section(x.file_id_2, 0) && p.files[x.file_id_2].block == s.crfx_survey_select);
    else if (s.crfx_view_mode == 5)
      both = x.file_id_1 == s.crfx_file_select || x.file_id_2 == s.crfx_file_select;
    else if (s.crfx_view_mode == 6)
      both = (x.file_id_1 == s.crfx_file_select && x.section_1 == s.crfx_section_select) ||
             (x.file_id_2 == s.crfx_file_select && x.section_2 == s.crfx_section_select);
    // One end in the selection is enough, and then the whole files of both ends are shown, not
    // just the sections that cross. Only modes 2, 5 and 6 can get here with the flag set.
    if (both) {
      show_file(x.file_id_1);
      show_file(x.file_id_2);
    }
  }
  for (int i = 0; i < p.num_files; ++i)
    for (int j = 0; j < p.files[i].num_sections; ++j)
      if (p.files[i].show_in_modelplot) p.files[i].sections[j].show_in_modelplot = 1;
  if (only_section && valid_section(s.crfx_file_select, s.crfx_section_select))
    sec(s.crfx_file_select, s.crfx_section_select).show_in_modelplot = 1;
}

// Both ends of the zoom belong to it; without a zoom each count is in range.
bool in_range(int c) {
  const crossfix::ModelPlot &m = mp_state;
  return !m.zoom || (c >= m.zoom_start && c <= m.zoom_end);
}

// A nav point shown by the last drawing: its axis value, false when its
// section is not shown.
bool nav_axis(int f, int s, int k, int &c) {
  if (!valid_section(f, s)) return false;
  const crfx_section &x = sec(f, s);
  if (!x.show_in_modelplot || k < 0 || k >= x.num_snav) return false;
  // A section that starts at count 200 has its nav point with snav_id 15 at 215. The start count
  // is the one plot_navs stored, so it is valid only for a section shown by the last drawing.
  c = x.modelplot_start_count + x.snav_id[k];
  return true;
}

// Draws one nav point in all three panels, or nothing when its section is hidden or its count is
// outside the zoom. fill is a colour index, whereas outline is a finished pixel value. For
// outlines, size 3 uses fill as its colour and the other sizes use outline.
void nav_marker(int f, int s, int k, bool perturbation, int n, int fill, bool outline_only, unsigned int outline) {
  int c = 0;
  if (!nav_axis(f, s, k, c) || !in_range(c)) return;
  double v[3];
  values(f, s, k, perturbation, v);
  const int x = column(c, mp_state.start);
  for (int i = 0; i < 3; ++i) {
    const int y = row(i, v[i]);
    if (outline_only) {
      if (n == 3)
        sink().rect(mp_state.xgid, x - 3, y - 1, 3, 3, pixel(fill), 0);
      else
        sink().rect(mp_state.xgid, x - 2, y - 2, 5, 5, outline, 0);
    } else {
      marker(x, y, n, fill);
    }
  }
}

void plot_navs(bool perturbation) {
  crfx_project &p = proj();
  crossfix::ModelPlot &m = mp_state;
  // Has to come before the first use of column() or row(), which read the origins it stores.
  const Geometry g = geometry();
  choose_sections();
  int count = 0;
  // Lays the shown sections end to end on the axis. Each one moves the count on by the id of its
  // last nav point: last ids of 50 and 30 give starts of 0 and 50, and the next section starts at
  // 80. Hidden sections take no room.
  for (int i = 0; i < p.num_files; ++i)
    for (int j = 0; j < p.files[i].num_sections; ++j) {
      crfx_section &x = p.files[i].sections[j];
      if (!x.show_in_modelplot) continue;
      x.modelplot_start_count = count;
      if (x.num_snav > 0) count += x.snav_id[x.num_snav - 1];
    }
  m.count = count;
  m.start = m.zoom ? m.zoom_start : 0;
  // With nothing to show this becomes -1, which scales_and_frame takes as an empty range.
  m.end = m.zoom ? m.zoom_end : count - 1;

  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (int i = 0; i < p.num_files; ++i)
    for (int j = 0; j < p.files[i].num_sections; ++j) {
      const crfx_section &x = p.files[i].sections[j];
      if (!x.show_in_modelplot || !in_range(x.modelplot_start_count)) continue;
      for (int k = 0; k < x.num_snav; ++k) {
        double v[3];
        values(i, j, k, perturbation, v);
        for (int a = 0; a < 3; ++a) {
          lo[a] = any ? std::min(lo[a], v[a]) : v[a];
          hi[a] = any ? std::max(hi[a], v[a]) : v[a];
        }
        any = true;
      }
    }
  static const char *const titles[3] = {"East-West Offset (meters) vs. Ping Count",
                                        "North-South Offset (meters) vs. Ping Count",
                                        "Vertical Offset (meters) vs. Ping Count"};
  scales_and_frame(g, lo, hi, m.start, m.end, titles);

  void *xg = m.xgid;
  for (int c = 0; c < p.num_crossings; ++c) {
    const crfx_crossing &x = p.crossings[c];
    // Crossings without ties are shown by small green squares at the middle nav point of both
    // sections. These are the same points that a middle pick searches. Drawn first, they lie under
    // the lines and the tie marks.
    if (x.num_ties != 0) continue;
    for (int side = 0; side < 2; ++side) {
      const int f = side == 0 ? x.file_id_1 : x.file_id_2, s = side == 0 ? x.section_1 : x.section_2;
      if (valid_section(f, s)) nav_marker(f, s, sec(f, s).num_snav / 2, perturbation, 3, kGreen, true, 0);
    }
  }
  for (int a = 0; a < 3; ++a) {
    // Restarted for each panel, so that no line runs from the end of one panel to the start of the
    // next.
    bool first = true;
    int px = 0, py = 0;
    for (int i = 0; i < p.num_files; ++i)
      for (int j = 0; j < p.files[i].num_sections; ++j) {
        const crfx_section &x = p.files[i].sections[j];
        if (!x.show_in_modelplot) continue;
        for (int k = 0; k < x.num_snav; ++k) {
          double v[3];
          values(i, j, k, perturbation, v);
          const int cx = column(x.modelplot_start_count + x.snav_id[k], m.start), cy = row(a, v[a]);
          // A section with continuity 0 does not go on from the one before, so its first point
          // gets a green divider over the full height instead of a joining line. Section 0 of file
          // 0 has nothing before it and gets no divider.
          if (k == 0 && x.continuity == 0 && !(i == 0 && j == 0))
            sink().line(xg, cx, g.yo[a] - g.h, cx, g.yo[a] + g.h, pixel(kGreen), 0);
          else if (!first)
            sink().line(xg, px, py, cx, cy, fg(), 0);
          first = false;
          px = cx;
          py = cy;
        }
      }
  }
  for (int c = 0; c < p.num_crossings; ++c) {
    const crfx_crossing &x = p.crossings[c];
    for (int t = 0; t < x.num_ties; ++t) {
      const crfx_tie &tie = x.ties[t];
      const unsigned int outline = tie.inversion_status == 2 ? fg() : pixel(kBlue);
      nav_marker(x.file_id_1, x.section_1, tie.snav_1, perturbation, 5, 0, true, outline);
      nav_marker(x.file_id_2, x.section_2, tie.snav_2, perturbation, 5, 0, true, outline);
    }
  }
  for (int i = 0; i < p.num_files; ++i)
    for (int j = 0; j < p.files[i].num_sections; ++j) {
      const crfx_section &x = p.files[i].sections[j];
      const crfx_globaltie &gt = x.globaltie;
      // A global tie with status 0 is not drawn, nor is one whose nav index lies outside the
      // section, since that index is used to read snav_id below.
      if (!x.show_in_modelplot || gt.status == 0 || gt.snav < 0 || gt.snav >= x.num_snav) continue;
      const int cx = column(x.modelplot_start_count + x.snav_id[gt.snav], m.start);
      double v[3] = {gt.offset_x / p.mtodeglon, gt.offset_y / p.mtodeglat, gt.offset_z_m};
      if (perturbation) values(i, j, gt.snav, true, v);
      for (int a = 0; a < 3; ++a) {
        // Status 3 leaves out the east and north panels and status 2 the vertical one; any other
        // nonzero status shows the tie in all three.
        if ((a < 2 && gt.status == 3) || (a == 2 && gt.status == 2)) continue;
        const int cy = row(a, v[a]);
        sink().line(xg, cx, g.yo[a], cx, cy, pixel(kOrange), 0);
        marker(cx, cy, 5, kOrange);
      }
    }
  const crfx_state &s = crfx;
  if (s.crfx_current_crossing >= 0 && s.crfx_current_crossing < p.num_crossings) {
    const crfx_crossing &x = p.crossings[s.crfx_current_crossing];
    // With no valid tie chosen, the current crossing is shown by the middle nav points of its
    // sections. Otherwise the two nav points of the tie are marked.
    if (s.crfx_current_tie < 0 || s.crfx_current_tie >= x.num_ties) {
      if (valid_section(x.file_id_1, x.section_1))
        nav_marker(x.file_id_1, x.section_1, sec(x.file_id_1, x.section_1).num_snav / 2, perturbation, 7, kRed, false, 0);
      if (valid_section(x.file_id_2, x.section_2))
        nav_marker(x.file_id_2, x.section_2, sec(x.file_id_2, x.section_2).num_snav / 2, perturbation, 7, kRed, false, 0);
    } else {
      const crfx_tie &t = x.ties[s.crfx_current_tie];
      nav_marker(x.file_id_1, x.section_1, t.snav_1, perturbation, 7, kRed, false, 0);
      nav_marker(x.file_id_2, x.section_2, t.snav_2, perturbation, 7, kRed, false, 0);
    }
  }
  // Set when the picked nav point belongs to more than one tie. That point is drawn in red and the
  // points tied to it in yellow, so that the user can choose among them with a middle pick. It can
  // be either end of a crossing, so both ends are searched.
  if (m.pickfile != -1) {
    for (int c = 0; c < p.num_crossings; ++c) {
      const crfx_crossing &x = p.crossings[c];
      if (x.file_id_1 != m.pickfile || x.section_1 != m.picksection) continue;
      for (int t = 0; t < x.num_ties; ++t)
        if (x.ties[t].snav_1 == m.picksnav) {
          nav_marker(x.file_id_1, x.section_1, x.ties[t].snav_1, perturbation, 11, kRed, false, 0);
          nav_marker(x.file_id_2, x.section_2, x.ties[t].snav_2, perturbation, 11, kYellow, false, 0);
        }
    }
    for (int c = 0; c < p.num_crossings; ++c) {
      const crfx_crossing &x = p.crossings[c];
      if (x.file_id_2 != m.pickfile || x.section_2 != m.picksection) continue;
      for (int t = 0; t < x.num_ties; ++t)
        if (x.ties[t].snav_2 == m.picksnav) {
          nav_marker(x.file_id_2, x.section_2, x.ties[t].snav_2, perturbation, 11, kRed, false, 0);
          nav_marker(x.file_id_1, x.section_1, x.ties[t].snav_1, perturbation, 11, kYellow, false, 0);
        }
    }
  }
  drag_lines(g, m.start, p.num_pings - 1);
  // Lifts the clip set by frame(), which would otherwise cut the margins of the next drawing.
  sink().clip(xg, 0, 0, g.W, g.H);
}

// ------------------------------------------------------------ tie offsets

crossfix::TiePlace &place(int c, int t) {
  // One flat table with CRFX_NTIE_MAX slots per crossing, so tie t of crossing c sits at c *
  // CRFX_NTIE_MAX + t. It grows with the number of crossings and never shrinks. Growing can move
  // the entries, so a reference must not be kept past a change in that number.
  std::vector<crossfix::TiePlace> &v = mp_state.ties;
  const size_t need = static_cast<size_t>(proj().num_crossings) * CRFX_NTIE_MAX;
  if (v.size() < need) v.resize(need, crossfix::TiePlace{});
  return v[static_cast<size_t>(c) * CRFX_NTIE_MAX + t];
}

// Counts a new group at each section with continuity 0, the same breaks that get dividers in the
// nav plot. The first section opens group 1 whatever its continuity, so the result is at least 1.
int survey_groups() {
  const crfx_project &p = proj();
  int g = 1;
  for (int i = 0; i < p.num_files; ++i)
    for (int j = 0; j < p.files[i].num_sections; ++j)
      if (!(i == 0 && j == 0) && p.files[i].sections[j].continuity == 0) ++g;
  return g;
}

// Works in three passes: the filter marks ties with kSelected, the second pass numbers them pair
// by pair and finds the value range, and the third draws them. The numbering stays in
// mp_state.ties, where the picks find it.
void plot_ties() {
  crfx_project &p = proj();
  crossfix::ModelPlot &m = mp_state;
  const crfx_state &s = crfx;
  const Geometry g = geometry();
  const int G = survey_groups();
  m.ntie = 0;
  for (int c = 0; c < p.num_crossings; ++c) {
    const crfx_crossing &x = p.crossings[c];
    for (int t = 0; t < x.num_ties; ++t) {
      crossfix::TiePlace &tp = place(c, t);
      // A file index out of range gives survey -1, which matches no pair of groups, so such a tie
      // never gets a position.
      tp.block_1 = valid_section(x.file_id_1, 0) ? p.files[x.file_id_1].block : -1;
      tp.block_2 = valid_section(x.file_id_2, 0) ? p.files[x.file_id_2].block : -1;
      tp.index = -1;
      bool pass = false;
      // Modes 1 and 4 want both ends of the crossing in the selected survey or file, and modes 2
      // and 5 accept either end. Mode 3 wants the first end in one selected survey and the second
      // in the other.
      switch (s.crfx_view_mode) {
        case 0: pass = true; break;
        case 1: pass = tp.block_1 == s.crfx_survey_select && tp.block_2 == s.crfx_survey_select; break;
        case 2: pass = tp.block_1 == s.crfx_survey_select || tp.block_2 == s.crfx_survey_select; break;
        case 3: pass = tp.block_1 == s.crfx_survey_select1 && tp.block_2 == s.crfx_survey_select2; break;
        case 4: pass = x.file_id_1 == s.crfx_file_select && x.file_id_2 == s.crfx_file_select; break;
        case 5: pass = x.file_id_1 == s.crfx_file_select || x.file_id_2 == s.crfx_file_select; break;
        case 6:
          pass = (x.file_id_1 == s.crfx_file_select && x.section_1 == s.crfx_section_select) ||
                 (x.file_id_2 == s.crfx_file_select && x.section_2 == s.crfx_section_select);
          break;
        default: break;
      }
      if (pass) {
        tp.index = kSelected;
        ++m.ntie;
      }
    }
  }
  m.tiestart = m.tiezoom ? m.tiezoom_start : 0;
  m.tieend = m.tiezoom ? m.tiezoom_end : m.ntie - 1;
  const auto pair_of = [](const crossfix::TiePlace &tp, int s1, int s2) {
    return (tp.block_1 == s1 && tp.block_2 == s2) || (tp.block_1 == s2 && tp.block_2 == s1);
  };
  int n = 0;
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  // Visits each pair of surveys once, in the order 0-0, 0-1, 1-1, 0-2 and so on, while pair_of
  // ignores which end is which. Ties between the same two surveys thus get neighbouring positions.
  // The drawing pass has to use the same order for its group lines to fall in the right place.
  for (int s2 = 0; s2 < G; ++s2)
    for (int s1 = 0; s1 <= s2; ++s1)
      for (int c = 0; c < p.num_crossings; ++c)
        for (int t = 0; t < p.crossings[c].num_ties; ++t) {
          crossfix::TiePlace &tp = place(c, t);
          if (tp.index != kSelected || !pair_of(tp, s1, s2)) continue;
          // The position is given before the zoom test, so it does not change with the zoom; ties
          // outside the zoom only stay out of the value range.
          tp.index = n++;
          if (tp.index < m.tiestart || tp.index > m.tieend) continue;
          const crfx_tie &tie = p.crossings[c].ties[t];
          const double v[3] = {tie.offset_x_m, tie.offset_y_m, tie.offset_z_m};
          for (int a = 0; a < 3; ++a) {
            lo[a] = any ? std::min(lo[a], v[a]) : v[a];
            hi[a] = any ? std::max(hi[a], v[a]) : v[a];
          }
          any = true;
        }
  // Ties of surveys beyond the groups got no position.
  for (int c = 0; c < p.num_crossings; ++c)
    for (int t = 0; t < p.crossings[c].num_ties; ++t)
      if (place(c, t).index == kSelected) place(c, t).index = -1;
  static const char *const titles[3] = {"Tie East-West Offset (meters) Grouped by Surveys",
                                        "Tie North-South Offset (meters) Grouped by Surveys",
                                        "Tie Vertical Offset (meters) Grouped by Surveys"};
  scales_and_frame(g, lo, hi, m.tiestart, m.tieend, titles, true);
  void *xg = m.xgid;
  // Counts ties outside the zoom as well, so that it matches the positions. After a group that
  // ends with position 4 it is 5, and the divider falls on the right edge of that tie's slot, half
  // a slot past its mark.
  int placed = 0;
  for (int s2 = 0; s2 < G; ++s2)
    for (int s1 = 0; s1 <= s2; ++s1) {
      bool found = false;
      for (int c = 0; c < p.num_crossings; ++c)
        for (int t = 0; t < p.crossings[c].num_ties; ++t) {
          const crossfix::TiePlace &tp = place(c, t);
          if (tp.index < 0 || !pair_of(tp, s1, s2)) continue;
          found = true;
          ++placed;
          if (tp.index < m.tiestart || tp.index > m.tieend) continue;
          const crfx_tie &tie = p.crossings[c].ties[t];
          const double v[3] = {tie.offset_x_m, tie.offset_y_m, tie.offset_z_m};
          const int x = tie_column(tp.index, m.tiestart);
          const bool current = c == s.crfx_current_crossing && t == s.crfx_current_tie;
          for (int a = 0; a < 3; ++a) {
            const int y = row(a, v[a]);
            if (current)
              marker(x, y, 7, kRed);
            else
              sink().rect(xg, x - 2, y - 2, 5, 5, tie.inversion_status == 2 ? fg() : pixel(kBlue), 0);
          }
        }
      if (found) {
        const int x = m.xo + ipx((placed - m.tiestart) * m.xscale);
        for (int a = 0; a < 3; ++a) sink().line(xg, x, g.yo[a] - g.h, x, g.yo[a] + g.h, pixel(kGreen), 1);
      }
    }
  drag_lines(g, m.tiestart, m.ntie - 1, true);
  sink().clip(xg, 0, 0, g.W, g.H);
}

// ---------------------------------------------------------------- picking

struct Best {
  // The nearest candidate so far, with d as a squared distance. c and t give the crossing and the
  // tie, with t = -1 for a crossing without ties; f, s and k give the nav point and stay -1 for
  // picks in the tie plot.
  int d = kFar;
  int c = -1, t = -1, f = -1, s = -1, k = -1;
};

// Squared pixel distance to the nearest of the three panel rows.
int distance(int x, int y, int cx, const double v[3]) {
  int best = kFar;
  for (int a = 0; a < 3; ++a) {
    // The squares are taken in long because coordinates may lie tens of thousands of pixels
    // outside the window: 65000 squared is over 4 billion, too much for a 32-bit int. The minimum
    // with best, which starts at kFar, brings the result back into int range.
    const long dx = cx - x, dy = row(a, v[a]) - y;
    const long d = dx * dx + dy * dy;
    best = static_cast<int>(std::min<long>(best, d));
  }
  return best;
}

// Measures with the same column() and row() as the drawing, so a click is compared with what is on
// the screen. Nav points of hidden sections are passed over, and of two equally near candidates
// the first one stays.
void consider_nav(Best &b, int x, int y, int f, int s, int k, int c, int t, bool perturbation) {
  int axis = 0;
  if (!nav_axis(f, s, k, axis)) return;
  double v[3];
  values(f, s, k, perturbation, v);
  const int d = distance(x, y, column(axis, mp_state.start), v);
  if (d < b.d) b = Best{d, c, t, f, s, k};
}

void consider_tie(Best &b, int x, int y, int c, int t) {
  const crossfix::TiePlace &tp = place(c, t);
  // Ties the last drawing did not place are not on the screen.
  if (tp.index < 0) return;
  const crfx_tie &tie = proj().crossings[c].ties[t];
  const double v[3] = {tie.offset_x_m, tie.offset_y_m, tie.offset_z_m};
  const int d = distance(x, y, tie_column(tp.index, mp_state.tiestart), v);
  if (d < b.d) b = Best{d, c, t, -1, -1, -1};
}

void clear_shared() { mp_state.pickfile = mp_state.picksection = mp_state.picksnav = -1; }

// The selection is stored before either path, because do_naverr_init is passed nothing that names
// the tie. When the nav error view is already loaded, it is moved to the new tie and its texts are
// refreshed instead.
void make_current(int c, int t) {
  crfx_state &s = crfx;
  s.crfx_crossing_select = c;
  s.crfx_tie_select = t;
  if (!s.crfx_naverr_load) {
    do_naverr_init(nullptr, nullptr, nullptr);
  } else {
    crossfix_naverr_specific(s.crfx_crossing_select, s.crfx_tie_select);
    crossfix_naverr_plot(0);
    do_naverr_status_update();
    do_status_list_update();
  }
}

// Finds the nearest tied nav point, whichever end of a tie it is, and then counts the ties that
// use it. One use settles the choice and makes that tie current. With more, the point is only
// remembered as shared, to be settled by a middle pick.
void pick_navs(int x, int y, bool perturbation) {
  crfx_project &p = proj();
  std::fprintf(stderr, perturbation ? "crossfix_modelplot_pick_perturbation: %d %d\n"
                                    : "crossfix_modelplot_pick_timeseries: %d %d\n",
               x, y);
  Best b;
  for (int c = 0; c < p.num_crossings; ++c) {
    const crfx_crossing &x1 = p.crossings[c];
    for (int t = 0; t < x1.num_ties; ++t) {
      consider_nav(b, x, y, x1.file_id_1, x1.section_1, x1.ties[t].snav_1, c, t, perturbation);
      consider_nav(b, x, y, x1.file_id_2, x1.section_2, x1.ties[t].snav_2, c, t, perturbation);
    }
  }
  if (b.d >= kFar) return;
  int uses = 0;
  for (int c = 0; c < p.num_crossings; ++c) {
    const crfx_crossing &x1 = p.crossings[c];
    for (int t = 0; t < x1.num_ties; ++t) {
      uses += x1.file_id_1 == b.f && x1.section_1 == b.s && x1.ties[t].snav_1 == b.k;
      uses += x1.file_id_2 == b.f && x1.section_2 == b.s && x1.ties[t].snav_2 == b.k;
    }
  }
  if (uses == 1) {
    clear_shared();
    make_current(b.c, b.t);
  } else {
    mp_state.pickfile = b.f;
    mp_state.picksection = b.s;
    mp_state.picksnav = b.k;
  }
  // Marks the drawn plot as out of date, since the markers have changed.
  p.modelplot_uptodate = 0;
}

void pick_ties(int x, int y, bool middle) {
  crfx_project &p = proj();
  Best b;
  for (int c = 0; c < p.num_crossings; ++c)
    for (int t = 0; t < p.crossings[c].num_ties; ++t) consider_tie(b, x, y, c, t);
  if (b.d >= kFar) return;
  // A middle pick also narrows the selection to the two surveys of the tie. The zoom is dropped
  // with it, because another filter numbers the ties anew and the old range would point at
  // different ones.
  if (middle) {
    const crfx_crossing &x1 = p.crossings[b.c];
    crfx.crfx_survey_select1 = p.files[x1.file_id_1].block;
    crfx.crfx_survey_select2 = p.files[x1.file_id_2].block;
    mp_state.tiezoom = 0;
    crossfix::gui::flags().block_select =
        crossfix::gui::block_number(crfx.crfx_survey_select1, crfx.crfx_survey_select2);
  }
  clear_shared();
  make_current(b.c, b.t);
  p.modelplot_uptodate = 0;
}

}  // namespace

namespace crossfix {

ModelPlot &modelplot() { return mp_state; }

}  // namespace crossfix

// Null borders keep the former size. The four numbers are copied, so the caller's array need not
// last, whereas the graphics handle is kept as a pointer and has to stay valid for as long as
// drawing goes on.
extern "C" int crossfix_set_modelplot_graphics(void *xgid, const int *borders) {
  mp_state.xgid = xgid;
  if (borders != nullptr) std::copy(borders, borders + 4, mp_state.borders);
  return 1;
}

// Style 0 plots the nav offsets as they are, 1 less the survey offsets, and any other value the
// ties. The picks and the zoom sort the styles in the same way, which they must to match the
// drawing.
extern "C" void crossfix_modelplot_draw(void) {
  if (!active()) return;
  const int style = proj().modelplot_style;
  if (style == 0)
    plot_navs(false);
  else if (style == 1)
    plot_navs(true);
  else
    plot_ties();
}

// Returns 1 whether or not anything was hit, so the result says nothing about the pick.
extern "C" int crossfix_modelplot_pick(int x, int y) {
  if (!active()) return 1;
  const int style = proj().modelplot_style;
  if (style == 0 || style == 1)
    pick_navs(x, y, style == 1);
  else
    pick_ties(x, y, false);
  return 1;
}

// In the nav styles this picks what the plain pick cannot: a crossing without ties or, after a
// pick of a shared nav point, one of the ties that meet there.
extern "C" int crossfix_modelplot_middlepick(int x, int y) {
  if (!active()) return 1;
  crfx_project &p = proj();
  const int style = p.modelplot_style;
  crossfix::ModelPlot &m = mp_state;
  if (style != 0 && style != 1) {
    pick_ties(x, y, true);
  } else {
    const bool pert = style == 1;
    Best b;
    if (m.pickfile == -1) {
      for (int c = 0; c < p.num_crossings; ++c) {
        const crfx_crossing &x1 = p.crossings[c];
        if (x1.num_ties != 0) continue;
        // The section is tested before sec() reads it to find its middle nav point. The tie index
        // is passed as -1 because the crossing has no tie yet.
        if (valid_section(x1.file_id_1, x1.section_1))
          consider_nav(b, x, y, x1.file_id_1, x1.section_1, sec(x1.file_id_1, x1.section_1).num_snav / 2, c, -1, pert);
        if (valid_section(x1.file_id_2, x1.section_2))
          consider_nav(b, x, y, x1.file_id_2, x1.section_2, sec(x1.file_id_2, x1.section_2).num_snav / 2, c, -1, pert);
      }
    } else {
      // The distance is measured to the far end of each tie, drawn in yellow, since the ties all
      // have the picked end in common and it could not tell them apart.
      for (int c = 0; c < p.num_crossings; ++c) {
        const crfx_crossing &x1 = p.crossings[c];
        if (x1.file_id_1 == m.pickfile && x1.section_1 == m.picksection)
          for (int t = 0; t < x1.num_ties; ++t)
            if (x1.ties[t].snav_1 == m.picksnav)
              consider_nav(b, x, y, x1.file_id_2, x1.section_2, x1.ties[t].snav_2, c, t, pert);
        if (x1.file_id_2 == m.pickfile && x1.section_2 == m.picksection)
          for (int t = 0; t < x1.num_ties; ++t)
            if (x1.ties[t].snav_2 == m.picksnav)
              consider_nav(b, x, y, x1.file_id_1, x1.section_1, x1.ties[t].snav_1, c, t, pert);
      }
    }
    // A miss leaves the shared pick in place, so the user can try again.
    if (b.d < kFar) {
      clear_shared();
      make_current(b.c, b.t);
      p.modelplot_uptodate = 0;
    }
  }
  if (crossfix::gui::flags().visualization) do_view_picks_update();
  return 1;
}

// Turns the two mouse columns of a drag into a range of counts or, in the tie plot, of tie
// positions. The range is relative to the one on screen, so zooms can be nested. The new bounds
// reach start and end at the next drawing.
extern "C" int crossfix_modelplot_setzoom(void) {
  if (!active()) return 1;
  crossfix::ModelPlot &m = mp_state;
  const crfx_project &p = proj();
  const int x1 = m.zoom_x1, x2 = m.zoom_x2;
  const bool tie_style = p.modelplot_style != 0 && p.modelplot_style != 1;
  // Two equal columns, or two negative ones, enclose nothing and bring back the full range.
  if ((x1 < 0 && x2 < 0) || x1 == x2) {
    if (tie_style) {
      m.tiezoom = 0;
      m.tiestart = 0;
      m.tieend = m.ntie - 1;
    } else {
      m.zoom = 0;
      m.start = 0;
      m.end = p.num_pings - 1;
    }
    return 1;
  }
  const int lo = std::min(x1, x2), hi = std::max(x1, x2);
  if (!tie_style) {
    const int n = m.end - m.start + 1;
    // The 80 and the 50 are the margins and the origin that geometry() uses and must change along
    // with them. For a width of 880 and 1000 counts from 0, the scale is 0.8 and column 130 gives
    // count 100.
    const double sc = n > 0 ? static_cast<double>(m.width - 80) / n : 0.0;
    auto value = [&](int col) {
      return std::clamp(sc > 0.0 ? ipx((col - 50) / sc + m.start) : m.start, 0, std::max(p.num_pings - 1, 0));
    };
    const int c1 = value(lo), c2 = value(hi);
    // A drag that covers fewer than two counts turns the zoom off.
    m.zoom = c1 < c2 ? 1 : 0;
    if (m.zoom) {
      m.zoom_start = c1;
      m.zoom_end = c2;
    }
  } else {
    int c1 = m.xscale > 0.0 ? ipx((lo - m.xo) / m.xscale + m.tiestart) : m.tiestart;
    int c2 = m.xscale > 0.0 ? ipx((hi - m.xo) / m.xscale + m.tiestart) : m.tiestart;
    // Each end is limited on one side only; the test c1 < c2 then guarantees that both lie between
    // 0 and the last tie.
    c1 = std::max(c1, 0);
    c2 = std::min(c2, m.ntie - 1);
    m.tiezoom = c1 < c2 ? 1 : 0;
    if (m.tiezoom) {
      m.tiezoom_start = c1;
      m.tiezoom_end = c2;
    }
  }
  // Marks the drag as finished, so that drag_lines draws nothing.
  m.zoom_x1 = m.zoom_x2 = 0;
  return 1;
}

// Deletes all ties between the two surveys of the current crossing, in either order of the
// surveys. Unlike the picks it does not ask for an inversion, only for an open project, a visible
// plot and a valid current crossing.
extern "C" int crossfix_modelplot_clearblock(void) {
  crfx_project &p = proj();
  const crfx_state &s = crfx;
  if (!p.open || !crossfix::gui::flags().modelplot || s.crfx_current_crossing < 0 || s.crfx_current_crossing >= p.num_crossings) return 1;
  const crfx_crossing &cur = p.crossings[s.crfx_current_crossing];
  // The survey numbers are copied before any tie is deleted, so the comparison does not depend on
  // what the deletions do to the current crossing.
  const int s1 = p.files[cur.file_id_1].block, s2 = p.files[cur.file_id_2].block;
  for (int c = 0; c < p.num_crossings; ++c) {
    const crfx_crossing &x = p.crossings[c];
    if (x.num_ties <= 0) continue;
    const int b1 = p.files[x.file_id_1].block, b2 = p.files[x.file_id_2].block;
    if (!((b1 == s1 && b2 == s2) || (b1 == s2 && b2 == s1))) continue;
    // Runs from the last tie down, so that closing the gap after a deletion cannot move a tie
    // still to be visited.
    for (int t = x.num_ties - 1; t >= 0; --t) crossfix_deletetie(c, t, 0);
    p.modelplot_uptodate = 0;
  }
  // The project is saved once after all the deletions, not once per tie.
  crossfix::save_project();
  return 1;
}
