// The primary and secondary grids of a view and their colour settings.
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gridscope/bx_utils.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_memory_internal.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"

namespace {

// The release's error code goes to a local, so a free never overwrites the error a caller is about
// to report. The pointer is taken by reference and nulled here, because later code tests these
// pointers for null to decide whether a grid is loaded.
template <typename T>
void free_tracked(int verbose, T *&pointer) {
  int error = QZ_ERROR_NONE;
  qz_freed(verbose, QZ_SOURCE_FILE, __LINE__, reinterpret_cast<void **>(&pointer), &error);
  pointer = nullptr;
}

// Node count of a grid: columns × rows in 64 bits; false when negative,
// too large for an int, or zero while values are given.
bool checked_nodes(int columns, int rows, const float *values, int &nxy) {
  if (columns < 0 || rows < 0) return false;
  // One factor is widened before the multiplication, so the product cannot wrap: 50000 × 50000
  // gives 2,500,000,000, which is over INT_MAX and is refused on the next line.
  const int64_t n = static_cast<int64_t>(columns) * rows;
  if (n > INT_MAX) return false;
  if (n == 0 && values != nullptr) return false;
  // Here 0 <= n <= INT_MAX holds, so narrowing loses nothing. The false returns above leave nxy as
  // the caller had it.
  nxy = static_cast<int>(n);
  return true;
}

// Asks for the block's whole 2 MB pages to come as huge pages: a large
// grid's arrays would otherwise be mapped in a 4 kB page at a time, at a
// fault each, which takes longer than the work on the nodes.
void advise_huge_pages(void *block, size_t bytes) {
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  // The start is rounded up and the end down, so the advice never covers memory outside the block.
  // A 5 MB block at address 3 MB gives 4 MB to 8 MB; a 2 MB block there gives 4 MB to 4 MB, and
  // nothing is advised.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHuge - 1);
  // This is only a hint, so its result is not looked at: if the kernel declines, the block works
  // with ordinary pages.
  if (end > start) madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
}

void clear_bit(unsigned char *bits, int k) {
  // Node k lives in byte k / 8 at bit k % 8: node 19 is bit 3 of byte 2, cleared with the mask
  // 0xF7. The caller has to keep k inside the grid, since only a null map is caught here.
  if (bits != nullptr) bits[k / 8] &= static_cast<unsigned char>(~(1u << (k % 8)));
}

// Copies values and takes the range of those that are not the nodata value;
// all nodata leaves the range as it was. A value of no number or an infinite
// one, from a damaged record, stays out of the range: it would take every
// other node out of the drawing's scale.
void copy_with_range(const float *values, int n, float nodata, float *into, double &min, double &max) {
  bool first = true;
  for (int k = 0; k < n; k++) {
    // The copy comes before the test, so nodata and non-finite values are stored as given and are
    // kept only out of the range.
    into[k] = values[k];
    // A NaN nodata value never compares equal to anything, but the isfinite test leaves such nodes
    // out as well.
    if (values[k] == nodata || !std::isfinite(values[k])) continue;
    if (first) {
      // The first usable value replaces both ends, so nothing of the earlier range survives. With
      // nodata -1, the values 5, -1, 2, 9 give 5 to 5, then a skip, then 2 to 5, then 2 to 9.
      min = max = values[k];
      first = false;
    } else {
      min = std::min(min, static_cast<double>(values[k]));
      max = std::max(max, static_cast<double>(values[k]));
    }
  }
}

// Lowers the flags of what was derived from the primary values, the contours at three resolutions
// and the two histograms. Both setting and updating the whole grid call it, since either one makes
// those results stale.
void clear_primary_state(gridscope_view &view) {
  view.contourlorez = view.contourhirez = view.contourfullrez = 0;
  view.primary_histogram_set = 0;
  view.primaryslope_histogram_set = 0;
}

void set_text(Widget w, double value) {
  char text[64];
  // The %g format keeps six significant digits, so 1234567 appears in the field as 1.23457e+06.
  std::snprintf(text, sizeof text, "%g", value);
  XmTextFieldSetString(w, text);
}

bool shown(Widget w) {
  // The null test has to come first, because XtIsManaged needs a real widget. A dialog that was
  // never created therefore counts as not shown.
  return w != nullptr && XtIsManaged(w);
}

void set_label(Widget w, const char *text) {
  if (w == nullptr) return;
  Boolean ok = False;
  const XtArgVal label = BX_CONVERT(w, text, XmRXmString, 0, &ok);
  if (!ok) return;
  XtVaSetValues(w, XmNlabelString, label, nullptr);
  // Motif's label keeps its own copy of the string, so the converted one belongs to this function
  // and has to be freed once it is set.
  XmStringFree(reinterpret_cast<XmString>(label));
}

}  // namespace

// Gives back the primary arrays and sets the dimensions to zero with them, so that loops over
// columns and rows find no nodes instead of following null pointers. It also clears up after an
// allocation that failed halfway. The instance has to be checked by the caller; bounds, projection
// and range stay as they were.
void gsc_free_primary(size_t instance) {
  gridscope_data &d = gridscope_views[instance].data;
  const int verbose = gsc.verbose;
  free_tracked(verbose, d.primary_data);
  free_tracked(verbose, d.primary_x);
  free_tracked(verbose, d.primary_y);
  free_tracked(verbose, d.primary_z);
  free_tracked(verbose, d.primary_dxdz);
  free_tracked(verbose, d.primary_dydz);
  free_tracked(verbose, d.primary_r);
  free_tracked(verbose, d.primary_g);
  free_tracked(verbose, d.primary_b);
  free_tracked(verbose, d.primary_stat_color);
  free_tracked(verbose, d.primary_stat_z);
  d.primary_nxy = d.primary_n_columns = d.primary_n_rows = 0;
}

// Releases only the values and dimensions. The secondary projection object is separate, and
// gridscope_setsecondarygrid frees it itself.
void gsc_free_secondary(size_t instance) {
  gridscope_data &d = gridscope_views[instance].data;
  free_tracked(gsc.verbose, d.secondary_data);
  d.secondary_nxy = d.secondary_n_columns = d.secondary_n_rows = 0;
}

// Replaces the view's primary grid: arguments are checked, the old arrays freed, the new
// description stored, arrays allocated, and values copied before the colour state is reset. A
// refused argument leaves the earlier grid untouched, but a failed allocation leaves the view
// empty. The values must not point into the view's own primary array, as that is freed before the
// copy.
extern "C" int gridscope_setprimarygrid(int verbose, size_t instance, int primary_grid_projection_mode,
                                        const char *primary_grid_projection_id, float primary_nodatavalue,
                                        int primary_n_columns, int primary_n_rows, double primary_min,
                                        double primary_max, double primary_xmin, double primary_xmax,
                                        double primary_ymin, double primary_ymax, double primary_dx, double primary_dy,
                                        const float *primary_data, int *error) try {
  *error = QZ_ERROR_NONE;
  int nxy = 0;
  // The instance is tested first, before anything indexes the view table. checked_nodes refuses
  // values without nodes and the last term refuses nodes without values, so past this point
  // primary_data is non-null exactly when nxy is above zero.
  if (instance >= GRIDSCOPE_NVIEWS || !checked_nodes(primary_n_columns, primary_n_rows, primary_data, nxy) ||
      (nxy > 0 && primary_data == nullptr)) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  view.grids++;                // a loop still reading the earlier arrays stops
  gsc_free_primary(instance);  // a grid set again replaces the earlier one

  d.primary_grid_projection_mode = primary_grid_projection_mode;
  gsc_copy_text(d.primary_grid_projection_id, primary_grid_projection_id);
  d.primary_nodatavalue = primary_nodatavalue;
  d.primary_n_columns = primary_n_columns;
  d.primary_n_rows = primary_n_rows;
  d.primary_nxy = nxy;
  d.primary_min = primary_min;
  d.primary_max = primary_max;
  d.primary_xmin = primary_xmin;
  d.primary_xmax = primary_xmax;
  d.primary_ymin = primary_ymin;
  d.primary_ymax = primary_ymax;
  d.primary_dx = primary_dx;
  d.primary_dy = primary_dy;
  // The bounds go back to the whole grid, columns first and then rows; bounds kept from a larger
  // earlier grid would reach past the new nodes.
  d.viewbounds[0] = 0;
  d.viewbounds[1] = primary_n_columns;
  d.viewbounds[2] = 0;
  d.viewbounds[3] = primary_n_rows;

  clear_primary_state(view);
  view.projected = 0;
  if (nxy == 0) return QZ_SUCCESS;  // an empty grid has no arrays
  const size_t floats = sizeof(float) * static_cast<size_t>(nxy);
  // One bit per node, with the division rounded down and one byte added so the last node has a
  // place: 17 nodes need 17 / 8 + 1 = 3 bytes, and 16 nodes also get 3, one of them spare.
  const size_t bits = static_cast<size_t>(nxy) / 8 + 1;
  // The data and colours are written before they are read; the projected
  // coordinates and slopes start as zeros, taken as fresh pages rather than
  // cleared: a large grid would otherwise be written over five times before
  // its projection writes it again.
  float **written[] = {&d.primary_data, &d.primary_r, &d.primary_g, &d.primary_b};
  float **zeroed[] = {&d.primary_x, &d.primary_y, &d.primary_z, &d.primary_dxdz, &d.primary_dydz};
  bool ok = true;
  // Once ok is false the && skips the remaining allocations, so *error keeps the code of the first
  // failure and the pointers not reached stay null from the free above.
  for (float **array : written)
    ok = ok &&
         qz_mallocd(verbose, QZ_SOURCE_FILE, __LINE__, floats, reinterpret_cast<void **>(array), error) == QZ_SUCCESS;
  for (float **array : zeroed)
    ok = ok &&
         qz::callocd(verbose, QZ_SOURCE_FILE, __LINE__, floats, reinterpret_cast<void **>(array), error) == QZ_SUCCESS;
  ok = ok && qz_mallocd(verbose, QZ_SOURCE_FILE, __LINE__, bits, reinterpret_cast<void **>(&d.primary_stat_color),
                        error) == QZ_SUCCESS;
  ok = ok && qz_mallocd(verbose, QZ_SOURCE_FILE, __LINE__, bits, reinterpret_cast<void **>(&d.primary_stat_z), error) ==
                 QZ_SUCCESS;
  if (!ok) {
    std::fprintf(stderr, "\nUnable to allocate memory to store primary grid data\n");
    const int failure = *error;
    // Releases whichever arrays were obtained and zeroes the dimensions, so a failed set leaves an
    // empty grid rather than one with some arrays missing.
    gsc_free_primary(instance);
    *error = failure;
    return QZ_FAILURE;
  }
  // The advice has to come before the arrays are first written, because a page is mapped when it
  // is first touched; the copy below would already have brought in small pages.
  for (float **array : written) advise_huge_pages(*array, floats);
  for (float **array : zeroed) advise_huge_pages(*array, floats);
  std::memcpy(d.primary_data, primary_data, floats);
  // A given range of no number or an infinite one would take every node out
  // of the drawing's scale: the values' own range stands for it.
  if (!std::isfinite(primary_min) || !std::isfinite(primary_max)) {
    // The range is zeroed first because copy_with_range leaves it alone when no value is usable;
    // without this, a grid of nothing but nodata would keep the non-finite ends. The values are
    // copied a second time here, with the same result.
    d.primary_min = d.primary_max = 0.0;
    copy_with_range(primary_data, nxy, primary_nodatavalue, d.primary_data, d.primary_min, d.primary_max);
  }

  gridscope_setcolorparms(instance);
  gridscope_colorclear(instance);
  gridscope_zscaleclear(instance);
  return QZ_SUCCESS;
}
// The function body is itself a try block and this macro supplies its handler, so it has to follow
// the closing brace directly.
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_updateprimarygrid(int verbose, size_t instance, int primary_n_columns, int primary_n_rows,
                                           const float *primary_data, int *error) try {
  *error = QZ_ERROR_NONE;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // An update only takes new values of the same shape, writing them into the existing arrays; that
  // is why view.grids is not raised here. With null data or other dimensions the copy and slopes
  // are skipped, while the colour and contour resets below still run and the call reports success.
  if (primary_data != nullptr && d.primary_data != nullptr && primary_n_columns == d.primary_n_columns &&
      primary_n_rows == d.primary_n_rows) {
    // Here the range is taken from the values themselves, whereas setting a grid trusts a finite
    // range from its caller. If the new values are all nodata, the earlier range stays.
    copy_with_range(primary_data, d.primary_nxy, d.primary_nodatavalue, d.primary_data, d.primary_min, d.primary_max);
    // The slopes wait for the whole copy to finish, so that none is worked out from a mixture of
    // old and new values.
    for (int i = 0; i < d.primary_n_columns; i++)
      for (int j = 0; j < d.primary_n_rows; j++) gridscope_derivative(instance, i, j);
  }
  view.lastdrawrez = 0;
  gridscope_setcolorparms(instance);
  gridscope_colorclear(instance);
  clear_primary_state(view);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_updateprimarygridcell(int verbose, size_t instance, int primary_ix, int primary_jy,
                                               float value, int *error) try {
  *error = QZ_ERROR_NONE;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // A cell outside the grid, or a view with no grid, is passed over quietly and reported as
  // success, so callers need not check first.
  if (d.primary_data == nullptr || primary_ix < 0 || primary_ix >= d.primary_n_columns || primary_jy < 0 ||
      primary_jy >= d.primary_n_rows)
    return QZ_SUCCESS;
  // Nodes are stored column by column, with y running fastest, so the column index is multiplied
  // by the number of rows. With 100 rows, column 2 and row 5 is node 205.
  const int k = primary_ix * d.primary_n_rows + primary_jy;
  d.primary_data[k] = value;
  // The height and colour held for this node no longer match its value, so its two bits go down
  // while the other nodes keep theirs.
  clear_bit(d.primary_stat_z, k);
  clear_bit(d.primary_stat_color, k);
  gridscope_derivative(instance, primary_ix, primary_jy);
  // Contours are dropped, but the data range and histogram flags are left alone;
  // gridscope_updateprimarygrid is the call that takes the range again.
  view.contourlorez = view.contourhirez = view.contourfullrez = 0;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_setprimarycolortable(int verbose, size_t instance, int primary_colortable,
                                              int primary_colortable_mode, double primary_colortable_min,
                                              double primary_colortable_max, int *error) {
  *error = QZ_ERROR_NONE;
  gridscope_data &d = gridscope_views[instance].data;
  // Only the settings are stored. Neither gridscope_setcolorparms nor gridscope_colorclear is
  // called, so this function does not itself recolour nodes that already have a colour.
  d.primary_colortable = primary_colortable;
  d.primary_colortable_mode = primary_colortable_mode;
  d.primary_colortable_min = primary_colortable_min;
  d.primary_colortable_max = primary_colortable_max;
  return QZ_SUCCESS;
}

extern "C" int gridscope_setslopecolortable(int verbose, size_t instance, int slope_colortable,
                                            int slope_colortable_mode, double slope_colortable_min,
                                            double slope_colortable_max, int *error) {
  *error = QZ_ERROR_NONE;
  gridscope_data &d = gridscope_views[instance].data;
  // The slope has its own table, mode and range, so changing them leaves the primary grid's
  // settings as they are; as there, nothing is recoloured here.
  d.slope_colortable = slope_colortable;
  d.slope_colortable_mode = slope_colortable_mode;
  d.slope_colortable_min = slope_colortable_min;
  d.slope_colortable_max = slope_colortable_max;
  return QZ_SUCCESS;
}

// Replaces the secondary grid in the same order as the primary one, then compares its layout with
// the primary grid and sets up its projection. The primary grid should be set first, since that
// comparison uses whatever is there at the time. The given range is stored as it comes, and the
// values must not lie in the view's own secondary array, which is freed before the copy.
extern "C" int gridscope_setsecondarygrid(int verbose, size_t instance, int secondary_grid_projection_mode,
                                          const char *secondary_grid_projection_id, float secondary_nodatavalue,
                                          int secondary_n_columns, int secondary_n_rows, double secondary_min,
                                          double secondary_max, double secondary_xmin, double secondary_xmax,
                                          double secondary_ymin, double secondary_ymax, double secondary_dx,
                                          double secondary_dy, const float *secondary_data, int *error) try {
  *error = QZ_ERROR_NONE;
  int nxy = 0;
  if (instance >= GRIDSCOPE_NVIEWS || !checked_nodes(secondary_n_columns, secondary_n_rows, secondary_data, nxy) ||
      (nxy > 0 && secondary_data == nullptr)) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  view.grids++;
  gsc_free_secondary(instance);
  d.secondary_grid_projection_mode = secondary_grid_projection_mode;
  gsc_copy_text(d.secondary_grid_projection_id, secondary_grid_projection_id);
  d.secondary_nodatavalue = secondary_nodatavalue;
  d.secondary_n_columns = secondary_n_columns;
  d.secondary_n_rows = secondary_n_rows;
  d.secondary_nxy = nxy;
  d.secondary_min = secondary_min;
  d.secondary_max = secondary_max;
  d.secondary_xmin = secondary_xmin;
  d.secondary_xmax = secondary_xmax;
  d.secondary_ymin = secondary_ymin;
  d.secondary_ymax = secondary_ymax;
  d.secondary_dx = secondary_dx;
  d.secondary_dy = secondary_dy;
  const size_t floats = sizeof(float) * static_cast<size_t>(nxy);
  // An empty grid allocates nothing and keeps the null pointer left by gsc_free_secondary, which
  // is what makes later cell updates return early.
  if (nxy > 0 && qz_mallocd(verbose, QZ_SOURCE_FILE, __LINE__, floats, reinterpret_cast<void **>(&d.secondary_data),
                            error) != QZ_SUCCESS) {
    std::fprintf(stderr, "\nUnable to allocate memory to store secondary grid data\n");
    const int failure = *error;
    gsc_free_secondary(instance);
    *error = failure;
    return QZ_FAILURE;
  }
  if (nxy > 0) std::memcpy(d.secondary_data, secondary_data, floats);

  // The grids match when their dimensions are equal and each edge agrees to within a tenth of a
  // primary cell. With primary_dx at 10, an xmin that is 0.9 off still matches and one that is 2
  // off does not. The comparison is strict, so a zero spacing never matches.
  d.secondary_sameas_primary = d.secondary_n_columns == d.primary_n_columns && d.secondary_n_rows == d.primary_n_rows &&
                                       std::fabs(d.secondary_xmin - d.primary_xmin) < 0.1 * d.primary_dx &&
                                       std::fabs(d.secondary_xmax - d.primary_xmax) < 0.1 * d.primary_dx &&
                                       std::fabs(d.secondary_ymin - d.primary_ymin) < 0.1 * d.primary_dy &&
                                       std::fabs(d.secondary_ymax - d.primary_ymax) < 0.1 * d.primary_dy
                                   ? 1
                                   : 0;

  // The earlier projection has to be released before a new one is made, or its pointer would be
  // overwritten and lost. Its error goes to a separate local so that it cannot colour this call's
  // result.
  if (view.secondary_pj_init != 0 && view.secondary_pjptr != nullptr) {
    int ignored = QZ_ERROR_NONE;
    qz_proj_free(verbose, &view.secondary_pjptr, &ignored);
  }
  // Both are reset even when nothing was freed, so that a failure below, or a grid needing no
  // projection, leaves no trace of the earlier one.
  view.secondary_pjptr = nullptr;
  view.secondary_pj_init = 0;
  if (d.secondary_nxy > 0 && d.secondary_grid_projection_mode == 1) {
    // The values are already stored at this point. If this fails, the grid stays loaded with
    // secondary_pj_init at 0, and the caller gets the error code.
    if (qz_proj_init(verbose, d.secondary_grid_projection_id, &view.secondary_pjptr, error) != QZ_SUCCESS) {
      const char *message = nullptr;
      qz_error(verbose, *error, &message);
      std::fprintf(stderr, "\nSONARCORE Error initializing projection:\n%s\n", message != nullptr ? message : "");
      view.secondary_pjptr = nullptr;
      return QZ_FAILURE;
    }
    view.secondary_pj_init = 1;
  }
  view.secondary_histogram_set = 0;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_updatesecondarygrid(int verbose, size_t instance, int secondary_n_columns,
                                             int secondary_n_rows, const float *secondary_data, int *error) try {
  *error = QZ_ERROR_NONE;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // As with the primary grid, the shape has to match for the values to be taken, and the resets
  // below run either way. No slopes follow, since those belong to the primary grid only.
  if (secondary_data != nullptr && d.secondary_data != nullptr && secondary_n_columns == d.secondary_n_columns &&
      secondary_n_rows == d.secondary_n_rows)
    copy_with_range(secondary_data, d.secondary_nxy, d.secondary_nodatavalue, d.secondary_data, d.secondary_min,
                    d.secondary_max);
  view.lastdrawrez = 0;
  gridscope_setcolorparms(instance);
  gridscope_colorclear(instance);
  view.secondary_histogram_set = 0;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_updatesecondarygridcell(int verbose, size_t instance, int secondary_ix, int secondary_jy,
                                                 float value, int *error) {
  *error = QZ_ERROR_NONE;
  gridscope_data &d = gridscope_views[instance].data;
  if (d.secondary_data == nullptr || secondary_ix < 0 || secondary_ix >= d.secondary_n_columns || secondary_jy < 0 ||
      secondary_jy >= d.secondary_n_rows)
    return QZ_SUCCESS;
  // Uses the same column-by-column layout, but with the secondary grid's own row count, which can
  // differ from the primary's. Only the value changes: no range, colour bit or histogram flag is
  // touched.
  d.secondary_data[secondary_ix * d.secondary_n_rows + secondary_jy] = value;
  return QZ_SUCCESS;
}

extern "C" int gridscope_setsecondarycolortable(int verbose, size_t instance, int secondary_colortable,
                                                int secondary_colortable_mode, double secondary_colortable_min,
                                                double secondary_colortable_max, double overlay_shade_magnitude,
                                                double overlay_shade_center, int overlay_shade_mode, int *error) try {
  *error = QZ_ERROR_NONE;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  d.secondary_colortable = secondary_colortable;
  d.secondary_colortable_mode = secondary_colortable_mode;
  d.secondary_colortable_min = secondary_colortable_min;
  d.secondary_colortable_max = secondary_colortable_max;
  d.overlay_shade_magnitude = overlay_shade_magnitude;
  d.overlay_shade_center = overlay_shade_center;
  d.overlay_shade_mode = overlay_shade_mode;
  // The dialogs are refreshed only while they are shown.
  const gridscope_view &w = view;
  // Both fields of the pair have to exist before either is written; the first one being managed
  // stands for the whole dialog being up.
  if (shown(w.w("gridscope_textField_overlaymin")) && w.w("gridscope_textField_overlaymax") != nullptr) {
    set_text(w.w("gridscope_textField_overlaymin"), d.secondary_colortable_min);
    set_text(w.w("gridscope_textField_overlaymax"), d.secondary_colortable_max);
    Widget toggle = d.secondary_colortable_mode == 0 ? w.w("gridscope_toggleButton_overlay_ctoh")
                                                     : w.w("gridscope_toggleButton_overlay_htoc");
    // The last True asks Motif to run the button's callbacks as if the user had pressed it. That
    // is why the settings are stored before any widget is touched.
    if (toggle != nullptr) XmToggleButtonSetState(toggle, True, True);
  }
  // The shading fields are tested on their own, since either pair can be on screen without the
  // other.
  if (shown(w.w("gridscope_textField_overlay_amp")) && w.w("gridscope_textField_overlay_center") != nullptr) {
    set_text(w.w("gridscope_textField_overlay_amp"), d.overlay_shade_magnitude);
    set_text(w.w("gridscope_textField_overlay_center"), d.overlay_shade_center);
    Widget toggle = d.overlay_shade_mode == 0 ? w.w("gridscope_toggleButton_overlay_shade_ctoh")
                                              : w.w("gridscope_toggleButton_overlay_shade_htoc");
    if (toggle != nullptr) XmToggleButtonSetState(toggle, True, True);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_setsecondaryname(int verbose, size_t instance, const char *name, int *error) try {
  *error = QZ_ERROR_NONE;
  const gridscope_view &w = gridscope_views[instance];
  // With the button not on screen or no name given, the labels stay as they are and the call still
  // succeeds.
  if (!shown(w.w("gridscope_toggleButton_data_secondary")) || name == nullptr) return QZ_SUCCESS;
  set_label(w.w("gridscope_toggleButton_data_secondary"), name);
  char label[GRIDSCOPE_TEXT_LENGTH];
  // A name too long for the buffer is cut to fit, whereas the label set just above takes the name
  // in full.
  std::snprintf(label, sizeof label, "Shading by %s", name);
  set_label(w.w("gridscope_toggleButton_overlay_secondary"), label);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)
