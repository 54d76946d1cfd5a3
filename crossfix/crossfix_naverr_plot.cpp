// The crossing-analysis plot: contours and tracks of the loaded crossing's
// two sections, the horizontal misfit slice and the z misfit column.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "crossfix/crossfix_prog.h"
#include "crossfix_internal.hpp"
#include "gridscope/qz_xgraphics.h"

namespace {

using crossfix::section_of;

// Redraws three panels for the loaded crossing: the contour map, a horizontal slice of the misfit
// grid at the working z offset, and the misfit against z at the working x and y offsets. The entry
// point at the end first clears or erases what its mode asks for, then paints contours, tracks,
// ties and boxes, and finally the two misfit panels; later strokes cover earlier ones, so the
// order matters. Positions, scales and grids come from the shared crfx state, and the strokes go
// out through one replaceable sink. The overlap and zoom boxes drawn are kept in that state so
// that a later call can erase them.
constexpr int kTrials = 31;
// Index of the centre cell: 31 trials run from 0 to 30, so index 15 is the panel's centre and
// indices minus 15 run from -15 to 15.
constexpr int kHalf = 15;
constexpr int kZTrials = 51;
constexpr int kLevels = 80;
// Misfit colours take entries 7 to 86 of the pixel table, one for each of the 80 levels.
constexpr int kLevelBase = 7;
constexpr int kRed = 2, kYellow = 6;

// Draws through the 2-D layer unless a test has put its own sink in.
class XgSink : public crossfix::PlotSink {
 public:
  void fill(void *xg, int x, int y, int w, int h, unsigned int pixel, int style) override {
    // A null graphics context draws nothing, so the plot can run with no window behind it.
    if (xg != nullptr) xg_fillrectangle(xg, x, y, w, h, pixel, style);
  }
  void rect(void *xg, int x, int y, int w, int h, unsigned int pixel, int style) override {
    if (xg != nullptr) xg_drawrectangle(xg, x, y, w, h, pixel, style);
  }
  void line(void *xg, int x1, int y1, int x2, int y2, unsigned int pixel, int style) override {
    if (xg != nullptr) xg_drawline(xg, x1, y1, x2, y2, pixel, style);
  }
  void text(void *xg, int x, int y, const char *t, unsigned int pixel, int style) override {
    if (xg != nullptr) xg_drawstring(xg, x, y, t, pixel, style);
  }
  void justify(void *xg, const char *t, int *width, int *ascent, int *descent) override {
    // Measuring must give numbers even without a context, so this one falls back to the
    // fixed-width estimate instead of doing nothing.
    if (xg != nullptr)
      xg_justify(xg, t, width, ascent, descent);
    else
      PlotSink::justify(xg, t, width, ascent, descent);
  }
  void clip(void *xg, int x, int y, int w, int h) override {
    if (xg != nullptr) xg_setclip(xg, x, y, w, h);
  }
};

XgSink xg_sink;
// Not owned here; set_plot_sink keeps it from ever being null, so the drawing code uses it
// unchecked.
crossfix::PlotSink *sink = &xg_sink;

// Truncates toward zero; false for a value that is not finite. X keeps
// coordinates in 16 bits, so anything beyond is clamped first.
bool to_pixel(double v, int &out) {
  // Has to come before the cast, since clamp lets NaN through and converting NaN to int is
  // undefined. On false, out keeps its old value, so callers must test the result. 40000.0 gives
  // 32767 and -2.7 gives -2.
  if (!std::isfinite(v)) return false;
  out = static_cast<int>(std::clamp(v, -32768.0, 32767.0));
  return true;
}

unsigned int pixel(int index) {
  return index >= 0 && index < CRFX_NUM_COLORS ? crfx.crfx_pixel_values[index] : 0u;
}
unsigned int bg() { return pixel(crfx.crfx_color_background); }
unsigned int fg() { return pixel(crfx.crfx_color_foreground); }

// Expects the levels in ascending order. A misfit above lv[3] and up to lv[4] gets entry 10; the
// last entry, 86, is for values at or above the top level.
int level_index(double m) {
  const double *lv = crfx.crfx_misfit_levels;
  // Written as a negation so that NaN also lands in the lowest colour.
  if (!(m > lv[0])) return kLevelBase;
  if (m >= lv[kLevels - 1]) return kLevelBase + kLevels - 1;
  for (int k = 0; k < kLevels - 1; ++k)
    if (lv[k] < m && m <= lv[k + 1]) return kLevelBase + k;
  return kLevelBase + kLevels - 1;
}

// A default Pt is "no point": ok is false, and the drawing helpers skip it.
struct Pt {
  int x = 0, y = 0;
  bool ok = false;
};

// Positions over 180 from the plot (section files keep the recorded
// longitudes) are drawn a turn over, beside it.
Pt cont_pixel(double lon, double lat) {
  const crfx_state &s = crfx;
  lon = crossfix::lon_beside(lon, 0.5 * (s.crfx_plot_lon_min + s.crfx_plot_lon_max));
  Pt p;
  // Latitude is subtracted from the lower border because pixel rows grow downwards while north
  // should be up.
  p.ok = to_pixel((lon - s.crfx_plot_lon_min) * s.crfx_plot_xscale, p.x) &&
         to_pixel(s.crfx_cont_borders[3] - (lat - s.crfx_plot_lat_min) * s.crfx_plot_yscale, p.y);
  return p;
}

int corr_cx() { return crfx.crfx_corr_borders[0] + (crfx.crfx_corr_borders[1] - crfx.crfx_corr_borders[0]) / 2; }
int corr_cy() { return crfx.crfx_corr_borders[2] + (crfx.crfx_corr_borders[3] - crfx.crfx_corr_borders[2]) / 2; }

// The panel is centred on the misfit offset, not on zero offset. An x 0.5 above that centre at a
// scale of 100 lands 50 pixels right of the middle. The coordinates are filled in even on failure,
// so ok must be tested.
Pt corr_pixel(double x, double y) {
  const crfx_state &s = crfx;
  Pt p;
  int dx = 0, dy = 0;
  p.ok = to_pixel((x - s.crfx_misfit_offset_x) * s.crfx_corr_xscale, dx) &&
         to_pixel((y - s.crfx_misfit_offset_y) * s.crfx_corr_yscale, dy);
  p.x = corr_cx() + dx;
  p.y = corr_cy() - dy;
  return p;
}

void line(void *xg, Pt a, Pt b, unsigned int px, int style) {
  // One unusable end drops the whole segment rather than drawing it to a made-up place.
  if (a.ok && b.ok) sink->line(xg, a.x, a.y, b.x, b.y, px, style);
}

void cross(void *xg, Pt c, int h, unsigned int px) {
  if (!c.ok) return;
  sink->line(xg, c.x - h, c.y + h, c.x + h, c.y - h, px, 0);
  sink->line(xg, c.x + h, c.y + h, c.x - h, c.y - h, px, 0);
}

void plus(void *xg, Pt c, int h, unsigned int px) {
  if (!c.ok) return;
  sink->line(xg, c.x - h, c.y, c.x + h, c.y, px, 0);
  sink->line(xg, c.x, c.y - h, c.x, c.y + h, px, 0);
}

// Replays a contour list; erase draws everything in the background.
void draw_contours(const crfx_contour_vectors &list, double ox, double oy, bool erase) {
  void *xg = crfx.crfx_cont_xgid;
  unsigned int pen = erase ? bg() : fg();
  Pt last;
  // The vector is grown in blocks, so its size is usually beyond nvector; entries past nvector are
  // not strokes.
  const int n = std::min<int>(list.nvector, static_cast<int>(list.vectors.size()));
  for (int i = 0; i < n; ++i) {
    const crfx_contour_vector &v = list.vectors[i];
    if (v.command == 0) {
      // Colour changes are ignored while erasing, otherwise the old strokes would be painted again
      // in their own colours.
      if (!erase) pen = static_cast<unsigned int>(v.color);
    } else if (v.command == 3) {
      last = cont_pixel(v.x + ox, v.y + oy);
    } else if (v.command == 2) {
      const Pt p = cont_pixel(v.x + ox, v.y + oy);
      // Before the first move, last is not ok, so a draw command then paints nothing. An unusable
      // point loses the segments that touch it and the line resumes after it.
      line(xg, last, p, pen, 0);
      last = p;
    }
  }
}

// raw must point to a crfx_section_raw. Fewer than two pings draw nothing.
void draw_track(const void *raw, double ox, double oy, unsigned int px) {
  if (raw == nullptr) return;
  const auto *r = static_cast<const crfx_section_raw *>(raw);
  const int n = std::min<int>(r->npings, static_cast<int>(r->pings.size()));
  for (int i = 1; i < n; ++i)
    line(crfx.crfx_cont_xgid, cont_pixel(r->pings[i - 1].navlon + ox, r->pings[i - 1].navlat + oy),
         cont_pixel(r->pings[i].navlon + ox, r->pings[i].navlat + oy), px, 0);
}

Pt snav_pixel(const crfx_section *sec, int k, double ox, double oy) {
  // A missing section or an index outside its nav points gives the "no point" value, so a tie with
  // an unset pick is simply not drawn.
  if (sec == nullptr || k < 0 || k >= sec->num_snav) return {};
  return cont_pixel(sec->snav_lon[k] + ox, sec->snav_lat[k] + oy);
}

void square(Pt c, int half, unsigned int fill, unsigned int outline) {
  if (!c.ok) return;
  void *xg = crfx.crfx_cont_xgid;
  // An odd width keeps the square centred on its point: half 3 gives 7 pixels, half 6 gives 13.
  const int w = 2 * half + 1;
  sink->fill(xg, c.x - half, c.y - half, w, w, fill, 0);
  sink->rect(xg, c.x - half, c.y - half, w, w, outline, 0);
}

// Every tie of the crossing; erase draws them at the given offsets in the
// background.
void draw_ties(const crfx_crossing &c, double ox, double oy, bool erase) {
  const crfx_section *s1 = section_of(c.file_id_1, c.section_1), *s2 = section_of(c.file_id_2, c.section_2);
  for (int j = 0; j < c.num_ties && j < CRFX_NTIE_MAX; ++j) {
    const bool current = j == crfx.crfx_current_tie;
    // The current tie is shown from the working picks in the shared state, which can differ from
    // the ones stored in the crossing.
    const int n1 = current ? crfx.crfx_snav_1 : c.ties[j].snav_1;
    const int n2 = current ? crfx.crfx_snav_2 : c.ties[j].snav_2;
    const int half = current ? 6 : 3;
    unsigned int fill = pixel(current && crfx.crfx_tie_changed == 1 ? kRed : kYellow), outline = fg();
    if (erase) fill = outline = bg();
    // The first section stays where it is; the offset moves the second section's end alone.
    const Pt a = snav_pixel(s1, n1, 0.0, 0.0), b = snav_pixel(s2, n2, ox, oy);
    square(a, half, fill, outline);
    square(b, half, fill, outline);
    line(crfx.crfx_cont_xgid, a, b, outline, 0);
  }
}

// Outline of a box of contour-area pixels from two corners.
void box(void *xg, Pt a, Pt b, unsigned int px, int style) {
  if (!a.ok || !b.ok) return;
  sink->rect(xg, std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y), px, style);
}

// z holds two corners in window pixels as x, y, x, y; box accepts them in either order, so a zoom
// may be dragged any way.
void zoom_box(const int *z, unsigned int px) {
  box(crfx.crfx_cont_xgid, Pt{z[0], z[1], true}, Pt{z[2], z[3], true}, px, 0);
}

// Index of a misfit cell; iz is kept inside the grid's z range.
int cell(int ix, int iy, int iz) { return iz + kZTrials * (ix + kTrials * iy); }

// Both arrays must hold 31 * 31 * 51 = 49011 cells before they are indexed. crossfix_init_globals
// empties them, so the plot can meet them unfilled.
bool grid_ready() {
  const size_t n = static_cast<size_t>(kTrials) * kTrials * kZTrials;
  return crfx.crfx_misfit_grid.size() >= n && crfx.crfx_misfit_grid_n.size() >= n;
}

// The z layer under the working offset, truncated and held within the grid. With zmin -12.5, a
// step of 0.5 and an offset of 0.75 the quotient is 26.5, so layer 26 is used; a quotient that is
// not finite gives layer 0.
int working_iz() {
  const crfx_state &s = crfx;
  const double v = (s.crfx_working_offset_z - s.crfx_misfit_zmin) / s.crfx_misfit_dz;
  int iz = 0;
  if (!to_pixel(v, iz)) return 0;
  return std::clamp(iz, 0, kZTrials - 1);
}

void draw_misfit_slice() {
  crfx_state &s = crfx;
  void *xg = s.crfx_corr_xgid;
  const int cx = corr_cx(), cy = corr_cy();
  const double w = s.crfx_depthgrid_dx * s.crfx_corr_xscale, h = s.crfx_depthgrid_dy * s.crfx_corr_yscale;
  if (grid_ready()) {
    const int iz = working_iz();
    for (int ix = 0; ix < kTrials; ++ix)
      for (int iy = 0; iy < kTrials; ++iy) {
        // z runs fastest in the grid: ix 15, iy 15, iz 25 is 25 + 51 * (15 + 31 * 15) = 24505.
        const int k = cell(ix, iy, iz);
        // Cells without any count have no misfit to show and keep the background.
        if (s.crfx_misfit_grid_n[k] <= 0) continue;
        const int a = ix - kHalf, b = iy - kHalf;
        int l = 0, r = 0, t = 0, bt = 0;
        // Both edges are computed from the cell index instead of adding a rounded width, so
        // neighbours share an edge and leave no gaps. With w 4.6, cell 0 ends at 2.3 and cell 1
        // starts at 2.3, both pixel 2.
        if (!to_pixel((a - 0.5) * w, l) || !to_pixel((a + 0.5) * w, r) || !to_pixel((b + 0.5) * h, t) ||
            !to_pixel((b - 0.5) * h, bt))
          continue;
        const int left = cx + l, right = cx + r, top = cy - t, bottom = cy - bt;
        sink->fill(xg, left, top, right - left, bottom - top, pixel(level_index(s.crfx_misfit_grid[k])), 0);
      }
  }
  const int *c = s.crfx_corr_borders;
  int zx = 0, zy = 0;
  if (to_pixel(s.crfx_misfit_offset_x * s.crfx_corr_xscale, zx)) sink->line(xg, cx - zx, c[2], cx - zx, c[3], fg(), 1);
  if (to_pixel(s.crfx_misfit_offset_y * s.crfx_corr_yscale, zy)) sink->line(xg, c[0], cy + zy, c[1], cy + zy, fg(), 1);

  const Pt wp = corr_pixel(s.crfx_working_offset_x, s.crfx_working_offset_y);
  if (wp.ok) {
    sink->fill(xg, wp.x - 3, wp.y - 3, 7, 7, pixel(kRed), 0);
    sink->rect(xg, wp.x - 3, wp.y - 3, 7, 7, fg(), 0);
  }
  if (s.crfx_misfit_best_n > 0) {
    const Pt bp = corr_pixel(s.crfx_misfit_best_x, s.crfx_misfit_best_y);
    const double *axes[2] = {s.crfx_misfit_axis1, s.crfx_misfit_axis2};
    const double sig[2] = {s.crfx_misfit_sigma1, s.crfx_misfit_sigma2};
    for (int i = 0; i < 2 && bp.ok; ++i) {
      int ax = 0, ay = 0;
      // The sigmas are multiplied by the mtodeg factors to bring them into the units of the
      // offsets. The y part has opposite signs at the two ends because rows grow downwards.
      if (to_pixel(sig[i] * s.crfx_mtodeglon * axes[i][0] * s.crfx_corr_xscale, ax) &&
          to_pixel(sig[i] * s.crfx_mtodeglat * axes[i][1] * s.crfx_corr_yscale, ay))
        sink->line(xg, bp.x - ax, bp.y + ay, bp.x + ax, bp.y - ay, bg(), 0);
    }
    // Drawn after the axis lines so that it stays visible where they meet; the smaller cross marks
    // the separate bestxy position.
    cross(xg, bp, 10, fg());
    cross(xg, corr_pixel(s.crfx_misfit_bestxy_x, s.crfx_misfit_bestxy_y), 5, fg());
  }
  if (s.project.inversion_status != 0) plus(xg, corr_pixel(s.crfx_inversion_offset_x, s.crfx_inversion_offset_y), 10, fg());
}

int column_index(double offset, double centre, double d) {
  int i = 0;
  if (!to_pixel((offset - centre) / d, i)) return kHalf;
  return std::clamp(kHalf + i, 0, kTrials - 1);
}

void draw_zmisfit() {
  crfx_state &s = crfx;
  void *xg = s.crfx_zcorr_xgid;
  const int *z = s.crfx_zcorr_borders;
  const int ix = column_index(s.crfx_working_offset_x, s.crfx_misfit_offset_x, s.crfx_depthgrid_dx);
  const int iy = column_index(s.crfx_working_offset_y, s.crfx_misfit_offset_y, s.crfx_depthgrid_dy);
  const bool ready = grid_ready();
  // If the column has no counted cell these stay crossed, the range below comes out negative, and
  // the vertical scale becomes 0.
  double lo = 10000000.0, hi = 0.0;
  if (ready)
    for (int iz = 0; iz < kZTrials; ++iz) {
      const int k = cell(ix, iy, iz);
      if (s.crfx_misfit_grid_n[k] <= 0) continue;
      lo = std::min(lo, s.crfx_misfit_grid[k]);
      hi = std::max(hi, s.crfx_misfit_grid[k]);
    }
  // Adds a margin at both ends: misfits from 10 to 110 give a minimum of 5 and a maximum of 110 +
  // 0.04 * 105 = 114.2.
  s.crfx_zcorr_min = lo - 0.05 * (hi - lo);
  s.crfx_zcorr_max = hi + 0.04 * (hi - s.crfx_zcorr_min);
  const double zw = s.project.zoffsetwidth;
  // A zero width makes this infinite or NaN; to_pixel then refuses the results, and bars and
  // markers are skipped.
  s.crfx_zcorr_xscale = (z[1] - z[0]) / zw;
  const double range = s.crfx_zcorr_max - s.crfx_zcorr_min;
  // Equal misfits leave no range: the bars then stand full height.
  s.crfx_zcorr_yscale = range > 0.0 && std::isfinite(range) ? (z[3] - z[2]) / range : 0.0;

  if (ready) {
    int width = 1;
    // Narrow steps still get one pixel, or their bars would vanish.
    if (to_pixel(s.crfx_zcorr_xscale * s.crfx_misfit_dz, width)) width = std::max(width, 1);
    else width = 1;
    for (int iz = 0; iz < kZTrials; ++iz) {
      const int k = cell(ix, iy, iz);
      if (s.crfx_misfit_grid_n[k] <= 0) continue;
      int x = 0, y = 0;
      if (!to_pixel((iz - 0.5) * s.crfx_zcorr_xscale * s.crfx_misfit_dz, x) ||
          !to_pixel((s.crfx_misfit_grid[k] - s.crfx_zcorr_min) * s.crfx_zcorr_yscale, y))
        continue;
      y = std::clamp(y, 0, z[3]);
      // Bars hang from y down to the lower border, so a low misfit stands tall. In a 200-pixel
      // panel starting at 0, with the 10 to 110 example, misfit 10 starts at row 9 and misfit 110
      // at row 192.
      sink->fill(xg, z[0] + x, y, width, z[3] - y, pixel(level_index(s.crfx_misfit_grid[k])), 0);
    }
  }
  int x0 = 0, xw = 0;
  // Zero z offset: zmin -2.5 at a scale of 100 gives x0 -250, so the line stands 250 pixels right
  // of the left border.
  if (to_pixel(s.crfx_zcorr_xscale * s.crfx_misfit_zmin, x0)) sink->line(xg, z[0] - x0, z[2], z[0] - x0, z[3], fg(), 1);
  if (to_pixel((s.crfx_working_offset_z - s.crfx_misfit_zmin) * s.crfx_zcorr_xscale, xw))
    sink->line(xg, z[0] + xw, z[2], z[0] + xw, z[3], fg(), 0);
  const int row = z[3] / 2;
  int bx = 0;
  if (s.crfx_misfit_best_n > 0 && to_pixel((s.crfx_misfit_best_z - s.crfx_misfit_zmin) * s.crfx_zcorr_xscale, bx))
    cross(xg, Pt{z[0] + bx, row, true}, 10, fg());
  if (s.project.inversion_status != 0 &&
      to_pixel((s.crfx_inversion_offset_z - s.crfx_misfit_zmin) * s.crfx_zcorr_xscale, bx))
    plus(xg, Pt{z[0] + bx, row, true}, 10, fg());
}

}  // namespace

namespace crossfix {

// Null brings back the default sink. The caller keeps ownership and must keep the object alive
// until another is set.
void set_plot_sink(PlotSink *s) { sink = s != nullptr ? s : &xg_sink; }
PlotSink &plot_sink() { return *sink; }

// Without a font: 7 pixels a character, ascent 10, descent 3.
void PlotSink::justify(void *, const char *text, int *width, int *ascent, int *descent) {
  *width = text != nullptr ? 7 * static_cast<int>(std::strlen(text)) : 0;
  *ascent = 10;
  *descent = 3;
}

}  // namespace crossfix

// Mode 0 starts from empty map and slice panels, mode 1 moves the second section by erasing it at
// its previous offsets, and modes 2 and 3 draw the zoom box, mode 3 after erasing the former one.
extern "C" void crossfix_naverr_plot(int plot_mode) {
  crfx_state &s = crfx;
  if (!s.crfx_naverr_load) return;
  const crfx_project &p = s.project;
  if (s.crfx_current_crossing < 0 || s.crfx_current_crossing >= p.num_crossings) return;
  const crfx_crossing &c = p.crossings[s.crfx_current_crossing];
  if (s.crfx_verbose >= 2)
    std::fprintf(stderr, "\ndbg2  Function <crossfix_naverr_plot> called\ndbg2       plot_mode: %d\n", plot_mode);

  crossfix_naverr_scale();
  const int *cb = s.crfx_cont_borders, *rb = s.crfx_corr_borders, *zb = s.crfx_zcorr_borders;
  if (plot_mode == 0) {
    sink->fill(s.crfx_cont_xgid, 0, 0, cb[1], cb[3], bg(), 0);
    sink->fill(s.crfx_corr_xgid, 0, 0, rb[1], rb[3], bg(), 0);
  }
  // Cleared in every mode, because bars that have become shorter would not cover the taller ones
  // left from the last call.
  sink->fill(s.crfx_zcorr_xgid, 0, 0, zb[1], zb[3], bg(), 0);

  if (plot_mode == 1) {
    // These must still be the offsets the second section was last drawn at; with others, its old
    // strokes would stay on the map.
    const double px = s.crfx_previous_offset_x, py = s.crfx_previous_offset_y;
    draw_contours(s.crfx_contour2, px, py, true);
    draw_track(s.crfx_swathraw2, px, py, bg());
    draw_ties(c, px, py, true);
  } else if (plot_mode == 3) {
    zoom_box(s.crfx_zoom_box_previous, bg());
  }
  // Removes the overlap box left by the last call. After start-up the bounds are all zero, so the
  // test fails and nothing is erased.
  if (s.crfx_overlap_lon_min < s.crfx_overlap_lon_max && s.crfx_overlap_lat_min < s.crfx_overlap_lat_max)
    box(s.crfx_cont_xgid, cont_pixel(s.crfx_overlap_lon_min, s.crfx_overlap_lat_min),
        cont_pixel(s.crfx_overlap_lon_max, s.crfx_overlap_lat_max), bg(), 1);

  const double wx = s.crfx_working_offset_x, wy = s.crfx_working_offset_y;
  // The first section is redrawn too, since erasing the second section and the boxes cuts gaps in
  // it.
  draw_contours(s.crfx_contour1, 0.0, 0.0, false);
  draw_track(s.crfx_swathraw1, 0.0, 0.0, fg());
  draw_contours(s.crfx_contour2, wx, wy, false);
  draw_track(s.crfx_swathraw2, wx, wy, fg());

  crossfix_naverr_checkoksettie();
  draw_ties(c, wx, wy, false);

  int error = 0;
  double lonmin = 0.0, lonmax = 0.0, latmin = 0.0, latmax = 0.0;
  crossfix_crossing_overlapbounds(s.crfx_verbose, &s.project, s.crfx_current_crossing, wx, wy, &lonmin, &lonmax,
                                  &latmin, &latmax, &error);
  // Kept so that the next call erases exactly this box.
  s.crfx_overlap_lon_min = lonmin;
  s.crfx_overlap_lon_max = lonmax;
  s.crfx_overlap_lat_min = latmin;
  s.crfx_overlap_lat_max = latmax;
  box(s.crfx_cont_xgid, cont_pixel(lonmin, latmin), cont_pixel(lonmax, latmax), fg(), 1);

  if (plot_mode == 2 || plot_mode == 3) {
    zoom_box(s.crfx_zoom_box, fg());
    // Remembered after drawing, so that a following mode 3 call can take this box away.
    std::copy(s.crfx_zoom_box, s.crfx_zoom_box + 4, s.crfx_zoom_box_previous);
  }
  draw_misfit_slice();
  draw_zmisfit();
}
