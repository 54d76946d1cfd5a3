// Colour tables, histogram equalisation and shading of grid nodes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gridscope_internal.hpp"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"

namespace {

// Turns grid values into node colours. gridscope_setcolorparms copies the settings of the current
// grid mode into the view; gridscope_colorpoint then picks a node's value, sends it through
// gridscope_colorvalue to a linear or equalised lookup, shades the result and marks the node as
// coloured. Where equalisation is on, gridscope_make_histogram has to fill the boundaries before
// gsc_histogram_for hands them out. The working settings sit in the shared gridscope_views
// entries, so table, direction and bounds are those of the last gridscope_setcolorparms call, not
// of later edits to the view's data.
struct ColorTable {
  float red[11];
  float green[11];
  float blue[11];
};

// Eleven stops bound ten intervals. In colour mode 0 stop 0 belongs to the maximum and stop 10 to
// the minimum; a nonzero mode turns this round.
constexpr ColorTable kHaxby = {
    {0.950f, 1.000f, 1.000f, 1.000f, 0.941f, 0.804f, 0.541f, 0.416f, 0.196f, 0.157f, 0.145f},
    {0.950f, 0.729f, 0.631f, 0.741f, 0.925f, 1.000f, 0.925f, 0.922f, 0.745f, 0.498f, 0.224f},
    {0.950f, 0.522f, 0.267f, 0.341f, 0.475f, 0.635f, 0.682f, 1.000f, 1.000f, 0.984f, 0.686f}};
constexpr ColorTable kBrightRainbow = {{1, 1, 1, 1, 0.5f, 0, 0, 0, 0, 0.5f, 1},
                                       {0, 0.25f, 0.5f, 1, 1, 1, 1, 0.5f, 0, 0, 0},
                                       {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}};
constexpr ColorTable kMutedRainbow = {{0.784f, 0.761f, 0.702f, 0.553f, 0.353f, 0, 0, 0, 0, 0.353f, 0.553f},
                                      {0, 0.192f, 0.353f, 0.553f, 0.702f, 0.784f, 0.553f, 0.353f, 0, 0, 0},
                                      {0, 0, 0, 0, 0, 0, 0.553f, 0.702f, 0.784f, 0.702f, 0.553f}};
constexpr ColorTable kGrayscale = {{0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
                                   {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
                                   {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}};
// Equal stops make the colour independent of the value inside the bounds, which leaves relief to
// the shading.
constexpr ColorTable kFlatGray = {{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
                                  {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
                                  {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}};
// Land ramps of the two sea-level tables; their sea is the Haxby table.
constexpr ColorTable kSealevel1Land = {
    {0.980f, 0.960f, 0.941f, 0.921f, 0.902f, 0.882f, 0.862f, 0.843f, 0.823f, 0.804f, 0.784f},
    {0.980f, 0.940f, 0.901f, 0.862f, 0.823f, 0.784f, 0.744f, 0.705f, 0.666f, 0.627f, 0.588f},
    {0.471f, 0.440f, 0.408f, 0.376f, 0.345f, 0.314f, 0.282f, 0.250f, 0.219f, 0.188f, 0.157f}};
constexpr ColorTable kSealevel2Land = {
    {1.000f, 0.824f, 0.667f, 0.569f, 0.471f, 0.471f, 0.408f, 0.263f, 0.129f, 0, 0},
    {1.000f, 0.784f, 0.627f, 0.569f, 0.510f, 0.392f, 0.420f, 0.482f, 0.549f, 0.627f, 0.902f},
    {0.392f, 0.294f, 0.196f, 0.176f, 0.157f, 0.118f, 0.094f, 0.027f, 0, 0, 0}};

// The position is the colour table number used across the view. Numbers 5 and 6 have no entry
// because gridscope_colorvalue builds them from two tables split at zero.
constexpr const ColorTable *kTables[5] = {&kHaxby, &kBrightRainbow, &kMutedRainbow, &kGrayscale, &kFlatGray};

// Reads stops n and n + 1, so n has to stay within 0 to 9.
void interpolate(const float *tr, const float *tg, const float *tb, int n, double t, float *r, float *g, float *b) {
  *r = static_cast<float>(tr[n] + (tr[n + 1] - tr[n]) * t);
  *g = static_cast<float>(tg[n] + (tg[n + 1] - tg[n]) * t);
  *b = static_cast<float>(tb[n] + (tb[n + 1] - tb[n]) * t);
}

// One lookup of gridscope_colorvalue: linear, or through 11 histogram boundaries.
void lookup(double value, double min, double max, int mode, const ColorTable &t, const float *below, const float *above,
            const float *boundaries, float *r, float *g, float *b) {
  if (boundaries != nullptr)
    gridscope_getcolor_histogram(value, min, max, mode, below[0], below[1], below[2], above[0], above[1], above[2],
                                 t.red, t.green, t.blue, boundaries, r, g, b);
  else
    gridscope_getcolor(value, min, max, mode, below[0], below[1], below[2], above[0], above[1], above[2], t.red,
                       t.green, t.blue, r, g, b);
}

// Uses the table's own first and last stops as the outside colours, so values beyond the bounds
// keep the end colour instead of a signal colour.
void lookup_ends(double value, double min, double max, int mode, const ColorTable &t, const float *boundaries, float *r,
                 float *g, float *b) {
  const float below[3] = {t.red[0], t.green[0], t.blue[0]};
  const float above[3] = {t.red[10], t.green[10], t.blue[10]};
  lookup(value, min, max, mode, t, below, above, boundaries, r, g, b);
}

// Fills boundaries first..first+8 (value index first is the part's minimum).
void walk_bins(const int *bins, int from, int to, int count, double min, double w, float *table, int first) {
  // Places boundary m in the bin where the running total reaches m tenths of count, rounded down:
  // with 1000 values boundary 3 falls where the total reaches 300. A bin yields at most one
  // boundary, stored as the bin's lower edge. The two outer boundaries are the caller's to set.
  int running = 0;
  int m = 1;
  for (int bin = std::max(from, 0); bin <= std::min(to, 999); bin++) {
    running += bins[bin];
    if (m < 10 && running >= (m * count) / 10) {
      table[first + m] = static_cast<float>(bin * w + min);
      m++;
    }
  }
}

}  // namespace

// Numbers 5 and 6 are refused as well, since one set of channels cannot describe them; on false
// the three pointers are left as they were.
bool gsc_colortable_channels(int index, const float **red, const float **green, const float **blue) {
  if (index < 0 || index >= 5) return false;
  *red = kTables[index]->red;
  *green = kTables[index]->green;
  *blue = kTables[index]->blue;
  return true;
}

int gridscope_getcolor(double value, double min, double max, int colortablemode, float below_r, float below_g,
                       float below_b, float above_r, float above_g, float above_b, const float *table_r,
                       const float *table_g, const float *table_b, float *r, float *g, float *b) {
  // A range of no width colours with the middle of the table; so do bounds
  // of no number or an infinite range, where the fraction is not a number.
  const double f = colortablemode != 0 ? (value - min) / (max - min) : (max - value) / (max - min);
  if (!(max - min != 0.0) || std::isnan(value) || std::isnan(f)) {
    *r = table_r[5];
    *g = table_g[5];
    *b = table_b[5];
    return QZ_SUCCESS;
  }
  // The below and above colours belong to the fraction, not the value: in mode 0 a value at or
  // over max gives f <= 0 and takes the below colour.
  if (f <= 0.0) {
    *r = below_r;
    *g = below_g;
    *b = below_b;
  } else if (f >= 1.0) {
    *r = above_r;
    *g = above_g;
    *b = above_b;
  } else {
    const double scaled = 10.0 * f;
    // An f of 0.37 scales to 3.7 and blends 70% of the way from stop 3 to stop 4. The cap at 9
    // covers an f just under 1 whose product rounds to 10, which would make interpolate read past
    // the last stop.
    const int n = std::min(9, static_cast<int>(scaled));
    interpolate(table_r, table_g, table_b, n, scaled - n, r, g, b);
  }
  return QZ_SUCCESS;
}

int gridscope_getcolor_histogram(double value, double min, double max, int colortablemode, float below_r, float below_g,
                                 float below_b, float above_r, float above_g, float above_b, const float *table_r,
                                 const float *table_g, const float *table_b, const float *histogram, float *r, float *g,
                                 float *b) {
  if (!(max - min != 0.0) || std::isnan(value)) {
    *r = table_r[5];
    *g = table_g[5];
    *b = table_b[5];
    return QZ_SUCCESS;
  }
  // The fraction serves here to catch values outside the bounds; inside them the colour comes from
  // the boundaries alone.
  const double f = colortablemode != 0 ? (value - min) / (max - min) : (max - value) / (max - min);
  if (f <= 0.0) {
    *r = below_r;
    *g = below_g;
    *b = below_b;
    return QZ_SUCCESS;
  }
  if (f >= 1.0) {
    *r = above_r;
    *g = above_g;
    *b = above_b;
    return QZ_SUCCESS;
  }
  const float *h = histogram;
  int n = -1;
  // The first match wins, so a value lying on a shared boundary belongs to the lower bin.
  for (int bin = 0; bin < 10; bin++) {
    if (h[bin] <= value && value <= h[bin + 1]) {
      n = bin;
      break;
    }
  }
  // A value in no bin takes the nearest end bin.
  if (n < 0) n = std::fabs(value - h[0]) <= std::fabs(value - h[10]) ? 0 : 9;
  const double width = static_cast<double>(h[n + 1]) - h[n];
  if (colortablemode != 0) {
    // Repeated boundaries give a bin of no width; t is then 0 rather than a division by zero. The
    // clamp holds values that matched no bin to the end stop.
    const double t = width != 0.0 ? std::clamp((value - h[n]) / width, 0.0, 1.0) : 0.0;
    interpolate(table_r, table_g, table_b, n, t, r, g, b);
  } else {
    // Mode 0 runs the table backwards, so both the interval and t are mirrored. A value at h[10]
    // has n = 9 and t = 0 and gets stop 0, the same end that gridscope_getcolor gives the maximum.
    const double t = width != 0.0 ? std::clamp((h[n + 1] - value) / width, 0.0, 1.0) : 0.0;
    interpolate(table_r, table_g, table_b, 9 - n, t, r, g, b);
  }
  return QZ_SUCCESS;
}

// Has to run after a change of grid mode, colour settings or illumination and before nodes are
// coloured, because the colouring code reads these copies. An unknown grid mode keeps the table
// and shade settings already in the view.
int gridscope_setcolorparms(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  switch (d.grid_mode) {
    case 0:
      view.colortable = d.primary_colortable;
      view.colortable_mode = d.primary_colortable_mode;
      view.colortable_min = d.primary_colortable_min;
      view.colortable_max = d.primary_colortable_max;
      view.shade_mode = d.primary_shade_mode;
      break;
    case 1:
      view.colortable = d.slope_colortable;
      view.colortable_mode = d.slope_colortable_mode;
      view.colortable_min = d.slope_colortable_min;
      view.colortable_max = d.slope_colortable_max;
      view.shade_mode = d.slope_shade_mode;
      break;
    case 2:
      view.colortable = d.secondary_colortable;
      view.colortable_mode = d.secondary_colortable_mode;
      view.colortable_min = d.secondary_colortable_min;
      view.colortable_max = d.secondary_colortable_max;
      view.shade_mode = d.secondary_shade_mode;
      break;
    default:
      break;
  }
  view.mag2 = 0.0;
  view.illum_x = view.illum_y = view.illum_z = 0.0;
  if (view.shade_mode == 1) {
    const double e = d.illuminate_elevation * GSC_DTR;
    const double a = d.illuminate_azimuth * GSC_DTR;
    // A unit vector toward the light, with azimuth measured from +y toward +x: azimuth 0 at
    // elevation 0 gives (0, 1, 0). The squared magnitude is kept in mag2 so that
    // gridscope_colorpoint need not compute it for each node.
    view.illum_x = std::cos(e) * std::sin(a);
    view.illum_y = std::cos(a) * std::cos(e);
    view.illum_z = std::sin(e);
    view.mag2 = d.illuminate_magnitude * d.illuminate_magnitude;
    view.shade_sign = 1.0;
  } else {
    // The sign flips secondary shading, swapping which side of the centre value is lightened; the
    // other shade modes do not read it.
    view.shade_sign = view.shade_mode == 3 && d.overlay_shade_mode != 0 ? -1.0 : 1.0;
  }
  const ColorTable *table = nullptr;
  // Tables 5 and 6 publish the Haxby channels here; their land ramp is applied in
  // gridscope_colorvalue. A number outside 0 to 6 leaves the earlier pointers in place.
  if (view.colortable == 0 || view.colortable == 5 || view.colortable == 6)
    table = &kHaxby;
  else if (view.colortable >= 1 && view.colortable <= 4)
    table = kTables[view.colortable];
  if (table != nullptr) {
    view.colortable_red = table->red;
    view.colortable_green = table->green;
    view.colortable_blue = table->blue;
  }
  return QZ_SUCCESS;
}

int gridscope_colorclear(size_t instance) {
  gsc.colour_clears++;
  gsc_clear_color_marks(instance);
  return QZ_SUCCESS;
}

// A null result selects the linear lookup. The pointer refers to the view's own table, not a copy,
// and whether that table has been built is not checked here.
const float *gsc_histogram_for(gridscope_view &view) {
  const gridscope_data &d = view.data;
  switch (d.grid_mode) {
    case 0:
      return d.primary_histogram != 0 ? view.primary_histogram_table : nullptr;
    case 1:
      return d.primaryslope_histogram != 0 ? view.primaryslope_histogram_table : nullptr;
    case 2:
      return d.secondary_histogram != 0 ? view.secondary_histogram_table : nullptr;
    default:
      return nullptr;
  }
}

int gridscope_colorvalue(gridscope_view *view, gridscope_data *data, const float *histogram, double value, float *r,
                         float *g, float *b) {
  const int table = view->colortable;
  const int mode = view->colortable_mode;
  const double min = view->colortable_min;
  const double max = view->colortable_max;
  // The 33 boundaries are three runs of 11: the whole range, the part below zero and the part
  // above it. The sea-level tables use the last two so that each side of zero is equalised by
  // itself.
  const float *all = histogram;
  const float *below_zero = histogram != nullptr ? histogram + 11 : nullptr;
  const float *above_zero = histogram != nullptr ? histogram + 22 : nullptr;
  if (table >= 0 && table <= 4) {
    const ColorTable &t = *kTables[table];
    if (data->grid_mode == 1) {
      // Slopes outside the bounds stand out in pure blue or red instead of blending into the
      // table's end stops.
      constexpr float kBlue[3] = {0, 0, 1};
      constexpr float kRed[3] = {1, 0, 0};
      lookup(value, min, max, mode, t, kBlue, kRed, all, r, g, b);
    } else {
      lookup_ends(value, min, max, mode, t, all, r, g, b);
    }
  } else if (table == 5 || table == 6) {
    const ColorTable &land = table == 5 ? kSealevel1Land : kSealevel2Land;
    if (value <= 0.0) {
      // Mode 1 swaps the sides, putting the land ramp below zero and the Haxby table above it.
      if (mode == 1)
        lookup_ends(value, min, 0.0, 1, land, below_zero, r, g, b);
      else
        lookup_ends(value, min, -min / 11.0, mode, kHaxby, below_zero, r, g, b);
    } else {
      if (mode == 0)
        lookup_ends(value, 0.0, max, 0, land, above_zero, r, g, b);
      else
        lookup_ends(value, -max / 11.0, max, mode, kHaxby, above_zero, r, g, b);
    }
  }
  return QZ_SUCCESS;
}

// Uses the colour settings now in the view, so gridscope_setcolorparms has to have run for the
// current grid mode.
int gridscope_colorvalue_instance(size_t instance, double value, float *r, float *g, float *b) {
  gridscope_view &view = gridscope_views[instance];
  return gridscope_colorvalue(&view, &view.data, gsc_histogram_for(view), value, r, g, b);
}

int gridscope_make_histogram(gridscope_view *view, gridscope_data *data, int which_data) {
  float *table = nullptr;
  double min = 0.0;
  double max = 0.0;
  switch (which_data) {
    case 0:
      table = view->primary_histogram_table;
      view->primary_histogram_set = 1;
      // Rounding the bounds to float first makes the ends stored in table[0] and table[10] exactly
      // those the bins are measured from.
      min = static_cast<float>(data->primary_colortable_min);
      max = static_cast<float>(data->primary_colortable_max);
      break;
    case 1:
      table = view->primaryslope_histogram_table;
      view->primaryslope_histogram_set = 1;
      min = static_cast<float>(data->slope_colortable_min);
      max = static_cast<float>(data->slope_colortable_max);
      break;
    case 2:
      table = view->secondary_histogram_table;
      view->secondary_histogram_set = 1;
      min = static_cast<float>(data->secondary_colortable_min);
      max = static_cast<float>(data->secondary_colortable_max);
      break;
    default:
      return QZ_SUCCESS;
  }
  std::fill(table, table + 33, 0.0f);
  // The bins are static and shared between calls, so two calls must not overlap; they are zeroed
  // on each pass.
  static int bins[1000];
  std::fill(bins, bins + 1000, 0);
  // Dividing by 999 gives the maximum a bin of its own, the last of the 1000. With bounds 0 and
  // 999 the width is 1, and 500.5 falls in bin 500.
  const double w = (max - min) / 999.0;
  int n = 0;
  int nbelow = 0;
  int nabove = 0;
  auto add = [&](double v, bool signed_kind) {
    const double t = (v - min) / w;
    if (!(t > -1.0 && t < 1000.0)) return;  // truncation toward zero keeps (-1, 0) in bin 0
    bins[static_cast<int>(t)]++;
    n++;
    // Zero counts as above. Slopes, being lengths, are passed as unsigned and are counted there
    // too.
    if (signed_kind && v < 0.0)
      nbelow++;
    else
      nabove++;
  };
  if (w > 0.0) {
    if (which_data == 0 && data->primary_data != nullptr) {
      for (int k = 0; k < data->primary_nxy; k++)
        if (data->primary_data[k] != data->primary_nodatavalue) add(data->primary_data[k], true);
    } else if (which_data == 1 && data->primary_data != nullptr) {
      for (int k = 0; k < data->primary_nxy; k++)
        if (data->primary_data[k] != data->primary_nodatavalue)
          add(std::hypot(data->primary_dxdz[k], data->primary_dydz[k]), false);
    } else if (which_data == 2 && data->secondary_data != nullptr) {
      for (int k = 0; k < data->secondary_nxy; k++)
        if (data->secondary_data[k] != data->secondary_nodatavalue) add(data->secondary_data[k], true);
    }
  }
  table[0] = static_cast<float>(min);
  table[10] = static_cast<float>(max);
  // Without a positive width nothing was binned; the inner boundaries collapse onto min and the
  // two zero-split runs stay at 0.
  if (!(w > 0.0)) {
    for (int m = 1; m < 10; m++) table[m] = static_cast<float>(min);
    return QZ_SUCCESS;
  }
  walk_bins(bins, 0, 999, n, min, w, table, 0);
  // Position of the value 0 on the bin scale. With bounds -499.5 and 499.5 it is 499.5, so the
  // lower run walks bins 0 to 498 and the upper run starts at 499, the bin that straddles zero.
  const double zero_bin = -min / w;
  // A run is built from at least 12 values on its side; with fewer its boundaries stay 0.
  if (nbelow > 11) {
    table[11] = static_cast<float>(std::min(0.0, min));
    table[21] = static_cast<float>(std::min(0.0, max));
    const int z = zero_bin <= 0.0 ? 0 : static_cast<int>(std::min(zero_bin, 999.0));
    walk_bins(bins, 0, z - 1, nbelow, min, w, table, 11);
  }
  if (nabove > 11) {
    table[22] = static_cast<float>(std::max(0.0, min));
    table[32] = static_cast<float>(std::max(0.0, max));
    // The cap of 1000 leaves the walk empty when the whole range lies below zero, and keeps the
    // cast to int within range.
    const int start = zero_bin <= 0.0 ? 0 : static_cast<int>(std::min(zero_bin, 1000.0));
    walk_bins(bins, start, 999, nabove, min, w, table, 22);
  }
  return QZ_SUCCESS;
}

int gridscope_getsecondaryvalue(gridscope_view *view, gridscope_data *data, int i, int j, double *value) {
  double x = data->primary_xmin + i * data->primary_dx;
  double y = data->primary_ymin + j * data->primary_dy;
  int error = QZ_ERROR_NONE;
  // Modes 1 and 2 hold projected coordinates, so the node goes back to longitude and latitude
  // first; those are then the common ground for the secondary grid's own projection below.
  if (data->primary_grid_projection_mode == 1 || data->primary_grid_projection_mode == 2) {
    double lon = x;
    double lat = y;
    qz_proj_inverse(gsc.verbose, view->primary_pjptr, x, y, &lon, &lat, &error);
    x = lon;
    y = lat;
  }
  if (data->secondary_grid_projection_mode == 1 || data->secondary_grid_projection_mode == 2) {
    double x2 = x;
    double y2 = y;
    qz_proj_forward(gsc.verbose, view->secondary_pjptr, x, y, &x2, &y2, &error);
    x = x2;
    y = y2;
  }
  *value = data->secondary_nodatavalue;
  if (data->secondary_data == nullptr) return QZ_SUCCESS;
  const double ti = (x - data->secondary_xmin) / data->secondary_dx;
  const double tj = (y - data->secondary_ymin) / data->secondary_dy;
  // Columns are stored one after another, hence column times row count plus row. Truncation picks
  // the node at or before the position, so 3.8 reads column 3, and positions down to just above -1
  // fall on 0. Outside the grid, or for a position that is not a number, the no-data value stays.
  if (ti > -1.0 && ti < data->secondary_n_columns && tj > -1.0 && tj < data->secondary_n_rows)
    *value = data->secondary_data[static_cast<int>(ti) * data->secondary_n_rows + static_cast<int>(tj)];
  return QZ_SUCCESS;
}

// Shades in hue, saturation and value so that the hue survives. Intensity 0 leaves the colour as
// it is, apart from rounding.
int gridscope_applyshade(double intensity, float *r, float *g, float *b) {
  const double rr = *r;
  const double gg = *g;
  const double bb = *b;
  double v = std::max({rr, gg, bb});
  const double d = v - std::min({rr, gg, bb});
  double s = v != 0.0 ? d / v : 0.0;
  double h = 0.0;
  if (s > 0.0) {
    const double rc = (v - rr) / d;
    const double gc = (v - gg) / d;
    const double bc = (v - bb) / d;
    if (rr == v)
      h = bc - gc;
    else if (gg == v)
      h = 2.0 + rc - bc;
    else
      h = 4.0 + gc - rc;
    h *= 60.0;
    if (h < 0.0) h += 360.0;
  }
  if (intensity > 0.0) {
    // Positive intensity moves saturation toward 0.1 and value toward 1: value 0.8 at intensity
    // 0.5 becomes 0.9. Negative intensity moves them toward 1 and 0.3. Greys skip the saturation
    // step, as they have no hue to strengthen.
    if (s != 0.0) s = (1.0 - intensity) * s + 0.1 * intensity;
    v = (1.0 - intensity) * v + intensity;
  } else {
    if (s != 0.0) s = (1.0 + intensity) * s - intensity;
    v = (1.0 + intensity) * v - 0.3 * intensity;
  }
  // Intensities beyond -1 or 1 can push both out of range, so they are clamped before the way back
  // to RGB.
  s = std::clamp(s, 0.0, 1.0);
  v = std::clamp(v, 0.0, 1.0);
  if (s == 0.0) {
    *r = *g = *b = static_cast<float>(v);
    return QZ_SUCCESS;
  }
  while (h >= 360.0) h -= 360.0;
  h /= 60.0;
  // The hue circle has six sectors of 60 degrees; n picks the row of out and f is the position
  // inside the sector.
  const int n = std::clamp(static_cast<int>(h), 0, 5);
  const double f = h - n;
  const double p = v * (1.0 - s);
  const double q = v * (1.0 - s * f);
  const double t = v * (1.0 - s * (1.0 - f));
  const double out[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  *r = static_cast<float>(out[n][0]);
  *g = static_cast<float>(out[n][1]);
  *b = static_cast<float>(out[n][2]);
  return QZ_SUCCESS;
}

// k addresses the primary node, while i and j serve just to locate it in a secondary grid on
// another lattice, so the three have to name the same node.
int gridscope_colorpoint(gridscope_view *view, gridscope_data *data, const float *histogram, int i, int j, int k) {
  if (data->primary_data == nullptr || k < 0 || k >= data->primary_nxy) return QZ_SUCCESS;
  const double dx = data->primary_dxdz[k];
  const double dy = data->primary_dydz[k];
  auto secondary_value = [&]() {
    double s = data->secondary_nodatavalue;
    // A secondary grid on the primary lattice is read directly by k, avoiding the two projections
    // of gridscope_getsecondaryvalue.
    if (data->secondary_sameas_primary != 0 && data->secondary_data != nullptr && k < data->secondary_nxy)
      s = data->secondary_data[k];
    else if (data->secondary_sameas_primary == 0)
      gridscope_getsecondaryvalue(view, data, i, j, &s);
    return s;
  };
  double value = 0.0;
  switch (data->grid_mode) {
    case 0:
      value = data->primary_data[k];
      break;
    case 1:
      value = std::hypot(dx, dy);
      break;
    case 2:
      value = secondary_value();
      break;
    default:
      break;
  }
  gridscope_colorvalue(view, data, histogram, value, &data->primary_r[k], &data->primary_g[k], &data->primary_b[k]);
  bool shade = true;
  double intensity = 0.0;
  switch (view->shade_mode) {
    case 1:
      // Cosine of the angle between the light and the surface normal after scaling the gradient by
      // the magnitude, less 0.5, so it runs from -1.5 to 0.5. A flat node with illum_z = 0.5 gets
      // 0 and keeps its colour.
      intensity = (data->illuminate_magnitude * view->illum_x * dx + data->illuminate_magnitude * view->illum_y * dy +
                   view->illum_z) /
                      std::sqrt(view->mag2 * dx * dx + view->mag2 * dy * dy + 1.0) -
                  0.5;
      break;
    case 2:
      // Slope shading just darkens: magnitude 2 on a gradient of 0.3 gives -0.6, and steeper
      // ground stops at -1.
      intensity = std::max(-1.0, -data->slope_magnitude * std::hypot(dx, dy));
      break;
    case 3: {
      const double s = secondary_value();
      const double range = data->secondary_max - data->secondary_min;
      // Nodes without a secondary value, or a secondary grid of one constant value, keep the plain
      // colour. Otherwise a value 50 over the centre in a range of 200 gives 0.25 at magnitude 1.
      if (s != data->secondary_nodatavalue && range != 0.0)
        intensity = view->shade_sign * data->overlay_shade_magnitude * (s - data->overlay_shade_center) / range;
      else
        shade = false;
      break;
    }
    default:
      shade = false;
      break;
  }
  // Shading overwrites the stored colour, so it depends on the fresh colour written above; shading
  // a node twice would compound.
  if (shade) gridscope_applyshade(intensity, &data->primary_r[k], &data->primary_g[k], &data->primary_b[k]);
  // One bit per node marks its colour as computed: node 19 is bit 3 of byte 2.
  data->primary_stat_color[k / 8] |= static_cast<unsigned char>(1u << (k % 8));
  return QZ_SUCCESS;
}
