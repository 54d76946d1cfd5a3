// Sites: named, coloured point markers shared by all views; added by the
// host or by mouse, drawn in every view, listed in the site list window.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_overlay.h"
#include "gridscope_callbacks.hpp"
#include "gridscope_overlay.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace ov = gsc_overlay;

namespace {

// Keeps one list of sites in a record that all views share, and lets the host, mouse picks and the
// list window change it. Host points go through projection to the end of the list, while a mouse
// pick is resolved from pixels to a hit and then selects, moves, inserts or deletes. The selection
// is an index into the same array, with -1 for none, so code that shifts entries has to reset it.
// Picks refresh the pick label and the list window when they finish. Drawing only reads the
// record, and needs both the shared site mode and the view's own flag.
constexpr int kPickSite = GRIDSCOPE_PICK_SITE;
constexpr GLuint kListSite = 30;
constexpr GLuint kListSiteSelected = 31;
constexpr int kGrowthByMouse = 128;
constexpr int kNewColor = GRIDSCOPE_COLOR_GREEN;

// The record belongs to no single view, so a change made through one instance shows up in the
// others. The instance passed around here matters for projection, picking, the bell and messages.
gridscope_shared &shared() {
  return gridscope_shared_record;
}

// Gives a slot its defaults: all zero, so the name is empty, then a visible colour and size 1. It
// also serves as the callback that ov::grow receives for slots.
void empty_slot(gridscope_site &site) {
  std::memset(&site, 0, sizeof site);
  site.color = kNewColor;
  site.size = 1;
}

// Returns true for an instance that is out of range, having set the error, so callers can leave at
// once.
bool bad_instance(size_t instance, int *error) {
  if (instance < GRIDSCOPE_NVIEWS) return false;
  *error = QZ_ERROR_BAD_PARAMETER;
  return true;
}

// Moves the selected site to the pick.
void move_selected(size_t instance, const ov::Hit &hit) {
  gridscope_shared &s = shared();
  // A pick that misses the data, or a selection outside the list, leaves everything as it was.
  // Otherwise only the point is replaced, so the name, colour and size survive a move.
  if (hit.found == 0 || s.site_selected < 0 || s.site_selected >= s.nsite) return;
  ov::place_point(instance, s.sites[s.site_selected].point, hit);
}

// Runs at the end of each select, add and delete pick, refused ones included, so label and list
// agree with the selection.
void after_pick(size_t instance) {
  ov::pick_label(instance, kPickSite, shared().site_selected >= 0);
  gridscope_updatesitelist();
}

std::string site_row(int i) {
  const gridscope_site &site = shared().sites[i];
  const gridscope_pointw &p = site.point;
  return ov::format("%3d | %s | %s | %.3f | %s | %d | %s", i, ov::lon_text(p.xlon, p.ylat).c_str(),
                    ov::lat_text(p.xlon, p.ylat).c_str(), p.zdata, ov::color_name(site.color).c_str(), site.size,
                    site.name);
}

// Disks ringed in black in 2-D, spheres in 3-D.
constexpr ov::MarkerShape kMarkers = {kListSite, kListSiteSelected, 10, 10, 10};

}  // namespace

// ---------------------------------------------------------------- host calls

extern "C" int gridscope_getsitecount(int verbose, size_t instance, int *nsite, int *error) try {
  *error = QZ_ERROR_NONE;
  *nsite = shared().nsite;
  if (verbose >= 2) std::fprintf(stderr, "gridscope_getsitecount: instance:%zu nsite:%d\n", instance, *nsite);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_allocsitearrays(int verbose, int nsite, double **sitelon, double **sitelat, double **sitetopo,
                                         int **sitecolor, int **sitesize, char **sitename, int *error) try {
  *error = QZ_ERROR_NONE;
  if (nsite < 0) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  // Zero sites is accepted. The calls below form a chain in which the first failure skips the
  // remaining arrays and becomes the return value.
  const auto n = static_cast<size_t>(nsite);
  int status = QZ_REALLOCD(verbose, n * sizeof(double), sitelon, error);
  if (status == QZ_SUCCESS) status = QZ_REALLOCD(verbose, n * sizeof(double), sitelat, error);
  if (status == QZ_SUCCESS) status = QZ_REALLOCD(verbose, n * sizeof(double), sitetopo, error);
  if (status == QZ_SUCCESS) status = QZ_REALLOCD(verbose, n * sizeof(int), sitecolor, error);
  if (status == QZ_SUCCESS) status = QZ_REALLOCD(verbose, n * sizeof(int), sitesize, error);
  // Names share one block of fixed-width slots, so name i starts at i * GRIDSCOPE_TEXT_LENGTH. The
  // add and get calls step through it with the same stride.
  if (status == QZ_SUCCESS) status = QZ_REALLOCD(verbose, n * GRIDSCOPE_TEXT_LENGTH, sitename, error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_freesitearrays(int verbose, double **sitelon, double **sitelat, double **sitetopo,
                                        int **sitecolor, int **sitesize, char **sitename, int *error) try {
  *error = QZ_ERROR_NONE;
  QZ_FREED(verbose, sitelon, error);
  QZ_FREED(verbose, sitelat, error);
  QZ_FREED(verbose, sitetopo, error);
  QZ_FREED(verbose, sitecolor, error);
  QZ_FREED(verbose, sitesize, error);
  return QZ_FREED(verbose, sitename, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_addsites(int verbose, size_t instance, int nsite, const double *sitelon, const double *sitelat,
                                  const double *sitetopo, const int *sitecolor, const int *sitesize,
                                  const char *sitename, int *error) try {
  *error = QZ_ERROR_NONE;
  if (bad_instance(instance, error)) return QZ_FAILURE;
  // Null arrays are accepted only when nsite is 0, because the loop then reads none of them.
  if (nsite < 0 || (nsite > 0 && (sitelon == nullptr || sitelat == nullptr || sitetopo == nullptr ||
                                  sitecolor == nullptr || sitesize == nullptr || sitename == nullptr))) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  gridscope_shared &s = shared();
  gridscope_data &d = gridscope_views[instance].data;
  // The selection is dropped as soon as the arguments pass, even if no site ends up being added.
  s.site_selected = -1;
  int status = QZ_SUCCESS;

  // The sum is taken in 64 bits because two large ints can overflow their own type. Growth here is
  // exact: with 10 sites held, room for 12 and 5 to add, the array grows to 15.
  const int64_t need = static_cast<int64_t>(s.nsite) + nsite;
  if (s.nsite_alloc < need) {
    std::fprintf(stderr, "Have %d sites allocated but need %d + %d = %lld\n", s.nsite_alloc, s.nsite, nsite,
                 static_cast<long long>(need));
    // The sites held stay reachable when the array cannot grow.
    if (!ov::grow(s.sites, s.nsite_alloc, need, error, empty_slot)) return QZ_FAILURE;
    // The capacity is raised only after the growth has succeeded, so it never promises slots that
    // were not obtained.
    s.nsite_alloc = static_cast<int>(need);
  }

  // A view opened but not drawn yet has no display projection, and every
  // site would land far outside it.
  gridscope_view &view = gridscope_views[instance];
  if (nsite > 0 && view.projected == 0 && d.primary_data != nullptr) gridscope_projectdata(instance);

  int accepted = 0;
  for (int i = 0; i < nsite; i++) {
    // The height is compared exactly with the constant, so only that very value sets the flag.
    const ov::HostPoint at = ov::project_host_point(instance, sitelon[i], sitelat[i], sitetopo[i],
                                                    sitetopo[i] == GRIDSCOPE_SITE_TOPO_FROM_GRID, "site");
    status = at.status;
    // A refused point leaves no gap, since the target slot is s.nsite and that advances only on
    // acceptance. If the second of three points is refused, the third takes the slot right after
    // the first.
    if (!at.accepted) continue;
    gridscope_site &site = s.sites[s.nsite];
    // Slots past the end may still hold a deleted site, so the slot is reset before it is filled.
    empty_slot(site);
    ov::place_point(instance, site.point, at.hit);
    site.color = sitecolor[i];
    site.size = sitesize[i];
    ov::copy_name(site.name, sitename + static_cast<size_t>(i) * GRIDSCOPE_TEXT_LENGTH);
    s.nsite++;
    accepted++;
  }
  // Turns on site display for this view alone. The shared site_mode is left as it is, and drawing
  // needs both.
  if (accepted > 0) d.site_view_mode = 1;
  if (verbose >= 2)
    std::fprintf(stderr, "gridscope_addsites: instance:%zu added:%d nsite:%d\n", instance, accepted, s.nsite);
  gridscope_updatesitelist();
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_getsites(int verbose, size_t instance, int *nsite, double *sitelon, double *sitelat,
                                  double *sitetopo, int *sitecolor, int *sitesize, char *sitename, int *error) try {
  *error = QZ_ERROR_NONE;
  // Every pointer is required, even when the list is empty.
  if (nsite == nullptr || sitelon == nullptr || sitelat == nullptr || sitetopo == nullptr || sitecolor == nullptr ||
      sitesize == nullptr || sitename == nullptr) {
    *error = QZ_ERROR_DATA_NOT_INSERTED;
    return QZ_FAILURE;
  }
  // There is no capacity argument: all s.nsite entries are written. Size the arrays from
  // gridscope_getsitecount first, and let no site be added in between.
  const gridscope_shared &s = shared();
  *nsite = s.nsite;
  for (int i = 0; i < s.nsite; i++) {
    const gridscope_site &site = s.sites[i];
    sitelon[i] = site.point.xlon;
    sitelat[i] = site.point.ylat;
    sitetopo[i] = site.point.zdata;
    sitecolor[i] = site.color;
    sitesize[i] = site.size;
    ov::copy_name_out(sitename + static_cast<size_t>(i) * GRIDSCOPE_TEXT_LENGTH, site.name);
  }
  if (verbose >= 2) std::fprintf(stderr, "gridscope_getsites: instance:%zu nsite:%d\n", instance, s.nsite);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_enableviewsites(int verbose, size_t instance, int *error) try {
  (void)instance;
  return ov::enable_all_views(verbose, shared().site_mode, 1, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_enableeditsites(int verbose, size_t instance, int *error) try {
  // Mode 2 is what the add and delete picks test for. Selecting and moving work in any mode other
  // than 0.
  return ov::enable_view(verbose, instance, shared().site_mode, 2, error);
}
QZ_ENTRY_CATCH(error)

// ---------------------------------------------------------------- picks

int gsc_site_select_at(size_t instance, int which, const ov::Hit &hit) {
  // A pick with which 1 selects, and one with which 2 moves the selected site. With nothing
  // selected, either kind selects. A miss clears an existing selection silently, and the bell
  // sounds only if there was none to clear.
  gridscope_shared &s = shared();
  if (s.site_mode == 0 || s.nsite <= 0) {
    s.site_selected = -1;
    ov::bell(instance);
  } else if (which == 1 || s.site_selected < 0) {
    if (hit.found != 0) {
      s.site_selected = ov::nearest(instance, s.nsite, hit.xgrid, hit.ygrid,
                                    [&](int i) -> const gridscope_pointw & { return s.sites[i].point; });
    } else if (s.site_selected >= 0) {
      s.site_selected = -1;
    } else {
      ov::bell(instance);
    }
  } else if (which == 2) {
    // Moving works in view mode as well as in edit mode.
    move_selected(instance, hit);
  }
  after_pick(instance);
  return QZ_SUCCESS;
}

int gsc_site_add_at(size_t instance, int which, const ov::Hit &hit) {
  gridscope_shared &s = shared();
  // In edit mode a pick with which 2 also adds a site when none is selected, as there is nothing
  // to move.
  if (s.site_mode == 2 && (which == 1 || s.site_selected < 0)) {
    if (hit.found == 0) {
      // A miss while a site is selected changes nothing and keeps the selection.
      if (s.site_selected < 0) ov::bell(instance);
    } else {
      // The new site goes right after the selected one, or at the end when none is selected. With
      // 5 sites and site 1 selected, at is 2 and sites 2 to 4 move to 3 to 5.
      const int at = s.site_selected < 0 ? s.nsite : s.site_selected + 1;
      s.site_selected = -1;
      int error = QZ_ERROR_NONE;
      bool room = true;
      if (s.nsite_alloc < static_cast<int64_t>(s.nsite) + 1) {
        // Spare room is taken in blocks so that a run of clicks does not reallocate each time.
        const int64_t grown = static_cast<int64_t>(s.nsite_alloc) + kGrowthByMouse;
        room = ov::grow(s.sites, s.nsite_alloc, grown, &error, empty_slot);
        if (room) s.nsite_alloc = static_cast<int>(grown);
      }
      if (room) {
        // The ranges overlap, which memmove permits and memcpy does not. When appending, the byte
        // count is 0. The growth above must come first, as the shift writes one slot past the old
        // end.
        std::memmove(&s.sites[at + 1], &s.sites[at], static_cast<size_t>(s.nsite - at) * sizeof(gridscope_site));
        gridscope_site &site = s.sites[at];
        empty_slot(site);
        // The number is the count before insertion and not the slot: a site put at index 2 among 5
        // is named "Site 5".
        std::snprintf(site.name, sizeof site.name, "Site %d", s.nsite);
        ov::place_point(instance, site.point, hit);
        s.nsite++;
        s.site_selected = at;
      }
    }
  } else if (s.site_mode != 0 && s.nsite > 0 && s.site_selected >= 0 && which == 2) {
    // In edit mode this drags the site just added.
    move_selected(instance, hit);
  } else if (s.site_mode != 0 && s.nsite > 0 && which == 2) {
    // Reached in view mode when a move is asked for and no site is selected.
    ov::bell(instance);
  } else {
    s.site_selected = -1;
    ov::bell(instance);
  }
  after_pick(instance);
  return QZ_SUCCESS;
}

int gsc_site_delete_at(size_t instance, const ov::Hit &hit) {
  gridscope_shared &s = shared();
  int removed = 0;
  // Deleting takes two steps: the site has to be selected already, and the pick must then have
  // that same site as its nearest. With site 3 selected, a pick nearest to site 4 removes nothing
  // and rings the bell.
  if (s.site_mode == 2 && s.site_selected >= 0 && hit.found != 0) {
    const int n = ov::nearest(instance, s.nsite, hit.xgrid, hit.ygrid,
                              [&](int i) -> const gridscope_pointw & { return s.sites[i].point; });
    if (n >= 0 && n == s.site_selected) removed = gridscope_site_delete(instance, n);
  }
  if (removed == 0) ov::bell(instance);
  after_pick(instance);
  return removed;
}

int gridscope_pick_site_select(size_t instance, int which, int xpixel, int ypixel) {
  // Nothing to resolve when the pick cannot select anything.
  const gridscope_shared &s = shared();
  // The test matches the first one in gsc_site_select_at, which in that case does not read the
  // hit, so an empty one will do.
  const ov::Hit hit = s.site_mode == 0 || s.nsite <= 0 ? ov::Hit{} : ov::resolve_pixel(instance, xpixel, ypixel);
  return gsc_site_select_at(instance, which, hit);
}

int gridscope_pick_site_add(size_t instance, int which, int xpixel, int ypixel) {
  return gsc_site_add_at(instance, which, ov::resolve_pixel(instance, xpixel, ypixel));
}

int gridscope_pick_site_delete(size_t instance, int xpixel, int ypixel) {
  const gridscope_shared &s = shared();
  // gsc_site_delete_at checks mode and selection before it looks at the hit, so the pixel lookup
  // can be skipped when either fails.
  const ov::Hit hit =
      s.site_mode == 2 && s.site_selected >= 0 ? ov::resolve_pixel(instance, xpixel, ypixel) : ov::Hit{};
  return gsc_site_delete_at(instance, hit);
}

// Closes the gap by shifting later entries down: deleting site 1 of 5 moves 3 entries. Capacity
// stays the same. The selection is cleared whichever site went, because indexes may have shifted.
// Refreshing the list and labels is left to the caller. Returns 1 if a site was removed, otherwise
// 0.
int gridscope_site_delete(size_t instance, int isite) {
  gridscope_shared &s = shared();
  if (isite < 0 || isite >= s.nsite) return 0;
  std::memmove(&s.sites[isite], &s.sites[isite + 1], static_cast<size_t>(s.nsite - 1 - isite) * sizeof(gridscope_site));
  s.nsite--;
  s.site_selected = -1;
  if (gsc.verbose >= 2) std::fprintf(stderr, "gridscope_site_delete: instance:%zu site:%d\n", instance, isite);
  return 1;
}

// ---------------------------------------------------------------- drawing

int gridscope_drawsite(size_t instance, int rez) {
  (void)rez;  // every resolution draws the sites alike
  const gridscope_shared &s = shared();
  const gridscope_data &d = gridscope_views[instance].data;
  if (s.site_mode == 0 || d.site_view_mode != 1 || s.nsite <= 0 || s.sites == nullptr) return QZ_SUCCESS;
  // Marker size follows the display: a diagonal of 1000 gives 4. The shapes are compiled before
  // the loop that draws from them.
  ov::compile_markers(d, 0.004 * ov::display_diagonal(d), kMarkers);
  for (int i = 0; i < s.nsite; i++) {
    const bool selected = i == s.site_selected;
    // Red replaces the selected site's own colour only while drawing; the stored colour is
    // untouched.
    const ov::Rgb colour = selected ? ov::kColors[ov::kColorRed] : ov::color_rgb(s.sites[i].color);
    ov::draw_marker(instance, s.sites[i].point, colour, selected ? kListSiteSelected : kListSite);
  }
  return QZ_SUCCESS;
}

// ---------------------------------------------------------------- list window

int gridscope_updatesitelist() {
  const gridscope_shared &s = shared();
  // List rows count from 1, so the index is raised by one and no selection (-1) becomes row 0. A
  // null array gives an empty list.
  ov::refill_list(ov::kSiteList, s.sites != nullptr ? s.nsite : 0, s.site_selected + 1, site_row);
  return QZ_SUCCESS;
}

void do_gridscope_sitelistselect(Widget, XtPointer, XtPointer) {
  gridscope_shared &s = shared();
  const std::vector<int> rows = ov::selected_rows(ov::kSiteList);
  // Kept before the next line overwrites it, so that choosing the row already selected can be
  // recognised.
  const int before = s.site_selected;
  // Exactly one valid row makes a selection; none or several clear it.
  s.site_selected = rows.size() == 1 && rows[0] >= 1 && rows[0] <= s.nsite ? rows[0] - 1 : -1;
  if (s.site_selected >= 0 && s.site_selected == before) {
    gridscope_site &site = s.sites[s.site_selected];
    // Choosing the selected row again steps the site to its next colour, and the list is refilled
    // because the row text names the colour.
    site.color = ov::next_list_color(site.color);
    gridscope_updatesitelist();
  }
  ov::label_views(kPickSite);
  ov::redraw_views();
}

void do_gridscope_sitelist_delete(Widget, XtPointer, XtPointer) {
  gridscope_shared &s = shared();
  // Positions count from 1 and must be in ascending order for the backward walk below. Rows 2 and
  // 4 remove index 3 first, then index 1.
  const std::vector<int> rows = ov::selected_rows(ov::kSiteList);
  s.site_selected = -1;
  const size_t acting = ov::first_open_view();
  // From the last row up, so the rows still to go keep their positions.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) gridscope_site_delete(acting, *row - 1);
  if (!rows.empty()) {
    ov::unlabel_views(kPickSite);
    ov::redraw_views();
    gridscope_updatesitelist();
  }
  gridscope_action_sensitivityall();
}
