// Vectors: sequences of positions carrying a data value, shared by all
// views and drawn as small spheres coloured by value.
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_overlay.h"
#include "gridscope_overlay.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace ov = gsc_overlay;

namespace {

// This list is compiled again on each run of gridscope_drawvector, and ov::draw_marker gets its
// number for every drawn point.
constexpr GLuint kListVector = 34;
constexpr int kRampTable = 1;  // the bright rainbow
constexpr ov::Rgb kBelow = {0, 0, 1};
constexpr ov::Rgb kAbove = {0, 0, 0};

gridscope_shared &shared() {
  return gridscope_shared_record;
}

// Gives a slot its unused state: no points, null arrays and zero allocated counts, then the
// default colour and size. gridscope_addvector hands it to ov::grow, and gridscope_vector_delete
// uses it to clear the slot left over at the end.
void new_record(gridscope_vector &vector) {
  std::memset(&vector, 0, sizeof vector);
  vector.color = GRIDSCOPE_COLOR_RED;
  vector.size = 4;
}

// The point's colour: t = (data - datamin) / (datamax - datamin) rises with
// the value; below the range blue, above it black (an infinite value too),
// a t of no number (equal bounds and data, a value of no number) the middle
// of the table.
ov::Rgb ramp(double data, double datamin, double datamax) {
  const float *red = nullptr;
  const float *green = nullptr;
  const float *blue = nullptr;
  gsc_colortable_channels(kRampTable, &red, &green, &blue);
  // With bounds 0 and 10, a value of 5 gives t = 0.5. Equal bounds divide by zero: a value equal
  // to both gives 0/0, which is NaN, while a larger one gives plus infinity and passes the NaN
  // test below.
  const double t = (data - datamin) / (datamax - datamin);
  ov::Rgb c{};
  if (std::isnan(t)) return {red[5], green[5], blue[5]};
  // The table runs downward from datamax, so direction 0 gives rising t.
  gridscope_getcolor(data, datamax, datamin, 0, kBelow.r, kBelow.g, kBelow.b, kAbove.r, kAbove.g, kAbove.b, red, green,
                     blue, &c.r, &c.g, &c.b);
  return c;
}

// A point also counts as selected when the one after it is, so selecting point 4 turns points 3
// and 4 red. The test of j + 1 against npoints keeps the last point from reading past the array.
bool selected_point(const gridscope_vector &vector, int j) {
  return vector.vectorpts[j].selected != 0 || (j + 1 < vector.npoints && vector.vectorpts[j + 1].selected != 0);
}

}  // namespace

extern "C" int gridscope_getvectorcount(int verbose, size_t instance, int *nvector, int *error) try {
  *error = QZ_ERROR_NONE;
  *nvector = shared().nvector;
  if (verbose >= 2) std::fprintf(stderr, "gridscope_getvectorcount: instance:%zu nvector:%d\n", instance, *nvector);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_getvectorpointcount(int verbose, size_t instance, int vec, int *npoint, int *nintpoint,
                                             int *error) try {
  *error = QZ_ERROR_NONE;
  *npoint = 0;
  *nintpoint = 0;
  const gridscope_shared &s = shared();
  // An index outside the held vectors is not an error: both counts stay 0 and the call succeeds.
  if (vec >= 0 && vec < s.nvector) {
    const gridscope_vector &vector = s.vectors[vec];
    *npoint = vector.npoints;
    *nintpoint = ov::interior_points(vector.segments, vector.npoints);
  }
  if (verbose >= 2)
    std::fprintf(stderr, "gridscope_getvectorpointcount: instance:%zu vec:%d npoint:%d nintpoint:%d\n", instance, vec,
                 *npoint, *nintpoint);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_allocvectorarrays(int verbose, int npointtotal, double **veclon, double **veclat,
                                           double **vecz, double **vecdata, int *error) try {
  *error = QZ_ERROR_NONE;
  // Must come before the cast below, where a negative count would turn into a huge unsigned size.
  if (npointtotal < 0) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  const size_t size = static_cast<size_t>(npointtotal) * sizeof(double);
  // The first failure skips the remaining arrays, and its status is returned. Arrays sized before
  // it stay in the caller's pointers and can go through gridscope_freevectorarrays.
  int status = QZ_REALLOCD(verbose, size, veclon, error);
  if (status == QZ_SUCCESS) status = QZ_REALLOCD(verbose, size, veclat, error);
  if (status == QZ_SUCCESS) status = QZ_REALLOCD(verbose, size, vecz, error);
  if (status == QZ_SUCCESS) status = QZ_REALLOCD(verbose, size, vecdata, error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_freevectorarrays(int verbose, double **veclon, double **veclat, double **vecz,
                                          double **vecdata, int *error) try {
  *error = QZ_ERROR_NONE;
  QZ_FREED(verbose, veclon, error);
  QZ_FREED(verbose, veclat, error);
  QZ_FREED(verbose, vecz, error);
  return QZ_FREED(verbose, vecdata, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_addvector(int verbose, size_t instance, int npoint, const double *veclon, const double *veclat,
                                   const double *vecz, const double *vecdata, int veccolor, int vecsize,
                                   const char *vecname, double vecdatamin, double vecdatamax, int *error) try {
  *error = QZ_ERROR_NONE;
  // Null arrays are accepted only together with a count of 0, since the loop below then reads
  // nothing.
  if (instance >= GRIDSCOPE_NVIEWS || npoint < 0 ||
      (npoint > 0 && (veclon == nullptr || veclat == nullptr || vecz == nullptr || vecdata == nullptr))) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  gridscope_shared &s = shared();
  // Adding a vector drops the current vector selection for all views, even when a growth below
  // fails.
  s.vector_selected = -1;
  s.vector_point_selected = -1;
  int status = QZ_SUCCESS;

  // Every growth keeps what was held when it fails.
  const int64_t need = static_cast<int64_t>(s.nvector) + 1;
  // After a deletion nvector_alloc is larger than nvector, so the cleared slot is used again
  // without growing. Otherwise the array grows by one record.
  if (s.nvector_alloc < need) {
    if (!ov::grow(s.vectors, s.nvector_alloc, need, error, new_record)) return QZ_FAILURE;
    s.nvector_alloc = static_cast<int>(need);
  }
  gridscope_vector &vector = s.vectors[s.nvector];
  // One count serves both arrays. If the second growth fails, npoints_alloc keeps its old value,
  // so a later attempt goes through both growths again.
  if (vector.npoints_alloc < npoint) {
    if (!ov::grow(vector.vectorpts, vector.npoints_alloc, npoint, error, [](gridscope_vectorpoint &) {}))
      return QZ_FAILURE;
    if (!ov::grow(vector.segments, vector.npoints_alloc, npoint, error, ov::no_drape)) return QZ_FAILURE;
    // Only now both arrays hold npoint records.
    vector.npoints_alloc = npoint;
  }

  s.nvector++;
  vector.color = veccolor;
  vector.size = vecsize;
  ov::copy_name(vector.name, vecname);
  vector.datamin = vecdatamin;
  vector.datamax = vecdatamax;
  vector.npoints = npoint;
  // Equal bounds, such as 0 and 0, ask for bounds taken from the data. If no value is finite, the
  // bounds passed in stay.
  const bool own_bounds = vecdatamin == vecdatamax;
  // Own bounds come from the values that are numbers: a first value of no
  // number would hold them at NaN, an infinite one leave no range between.
  bool bounded = false;
  for (int i = 0; i < npoint; i++) {
    gridscope_vectorpoint &p = vector.vectorpts[i];
    // The growth above was given an initialiser that does nothing, so the record is cleared here.
    // Without this, the selected flag and the coordinates of the other views would hold leftover
    // memory.
    std::memset(&p, 0, sizeof p);
    p.data = vecdata[i];
    p.point.xlon = veclon[i];
    p.point.ylat = veclat[i];
    p.point.zdata = vecz[i];
    // Only this view's slots of the grid and display arrays are filled; the other views' slots
    // stay zero from the memset.
    status = gridscope_projectfromlonlat(instance, veclon[i], veclat[i], vecz[i], &p.point.xgrid[instance],
                                         &p.point.ygrid[instance], &p.point.xdisplay[instance],
                                         &p.point.ydisplay[instance], &p.point.zdisplay[instance]);
    gridscope_updatepointw(instance, &p.point);
    if (own_bounds && std::isfinite(p.data)) {
      // The first finite value sets both bounds and later ones widen them. The values NaN, 3, 7, 1
      // give 3 to 3, then 3 to 7, then 1 to 7.
      if (!bounded) {
        vector.datamin = vector.datamax = p.data;
        bounded = true;
      } else {
        vector.datamin = std::min(vector.datamin, p.data);
        vector.datamax = std::max(vector.datamax, p.data);
      }
    }
  }
  gridscope_views[instance].data.vector_view_mode = 1;
  std::fprintf(stderr, "Added %d point vector with data bounds: min:%f max:%f\n", vector.npoints, vector.datamin,
               vector.datamax);
  (void)verbose;
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_enableviewvectors(int verbose, size_t instance, int *error) try {
  (void)instance;
  return ov::enable_all_views(verbose, shared().vector_mode, 1, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_vector_delete(size_t instance, int ivec) try {
  // Returns 1 when a vector was removed and 0 for an index out of range, not a QZ status.
  gridscope_shared &s = shared();
  if (ivec < 0 || ivec >= s.nvector) return 0;
  int error = QZ_ERROR_NONE;
  gridscope_vector &gone = s.vectors[ivec];
  // The arrays belong to the record, so they go before the move below overwrites the only pointers
  // to them.
  QZ_FREED(gsc.verbose, &gone.vectorpts, &error);
  QZ_FREED(gsc.verbose, &gone.segments, &error);
  // Closes the gap so that the vectors stay contiguous. With 3 vectors and ivec 1, 3 - 1 - 1 = 1
  // record moves from slot 2 to slot 1. With the last one deleted, nothing moves.
  std::memmove(&s.vectors[ivec], &s.vectors[ivec + 1],
               static_cast<size_t>(s.nvector - 1 - ivec) * sizeof(gridscope_vector));
  // After the move the old last slot still holds the same pointers as its neighbour. Clearing it
  // keeps one owner for each array and lets gridscope_addvector start from zero allocated points.
  new_record(s.vectors[s.nvector - 1]);
  s.nvector--;
  // Later vectors have moved down by one index, so a kept selection could point at another vector.
  s.vector_selected = -1;
  if (gsc.verbose >= 2) std::fprintf(stderr, "gridscope_vector_delete: instance:%zu vector:%d\n", instance, ivec);
  return 1;
}
QZ_ENTRY_CATCH_RETURN(nullptr, 0)

extern "C" int gridscope_drawvector(size_t instance, int rez) try {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_shared &s = shared();
  const gridscope_data &d = gridscope_views[instance].data;
  const int stride = ov::stride_of(d, rez);
  // Both the shared mode and this view's own switch must be on. These tests come before any OpenGL
  // call.
  if (s.vector_mode == 0 || d.vector_view_mode != 1 || s.nvector <= 0 || s.vectors == nullptr) return QZ_SUCCESS;

  // Needs the view's OpenGL context to be current. The sphere is recorded afresh because its
  // radius follows the view's display diagonal: a diagonal of 1000 gives a radius of 1.
  glNewList(kListVector, GL_COMPILE);
  GLUquadricObj *sphere = gluNewQuadric();
  gluSphere(sphere, 0.001 * ov::display_diagonal(d), 10, 10);
  gluDeleteQuadric(sphere);
  glEndList();

  for (int v = 0; v < s.nvector; v++) {
    const gridscope_vector &vector = s.vectors[v];
    // A vector added with no points can have no array.
    if (vector.vectorpts == nullptr) continue;
    // The stride thins the points for coarser drawing: with a stride of 4, points 0, 4, 8 and so
    // on are drawn.
    for (int j = 0; j < vector.npoints; j += stride) {
      const ov::Rgb colour = selected_point(vector, j) ? ov::kColors[ov::kColorRed]
                                                       : ramp(vector.vectorpts[j].data, vector.datamin, vector.datamax);
      ov::draw_marker(instance, vector.vectorpts[j].point, colour, kListVector);
    }
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_SUCCESS)

// The pick phase (which) does not matter: press, drag and release each take
// the point nearest the position. The eighth notify slot is the vector one.
int gsc_vector_select_at(size_t instance, int select, int which, const ov::Hit &hit) {
  (void)which;
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_shared &s = shared();
  if (s.vector_mode == 0 || s.nvector <= 0 || s.vectors == nullptr || hit.found == 0) return QZ_SUCCESS;
  // Vectors without a point array report 0 points, so the second function is not asked for a point
  // of theirs. A negative set means that nothing was found.
  const ov::Found f = ov::nearest_in_sets(
      instance, s.nvector, hit.xgrid, hit.ygrid,
      [&](int v) { return s.vectors[v].vectorpts == nullptr ? 0 : s.vectors[v].npoints; },
      [&](int v, int j) -> const gridscope_pointw & { return s.vectors[v].vectorpts[j].point; });
  if (f.set < 0) return QZ_SUCCESS;
  gridscope_vector &vector = s.vectors[f.set];
  gridscope_vectorpoint &p = vector.vectorpts[f.item];
  const int now = select != 0 ? 1 : 0;
  // The count moves only when the flag changes, so dragging over a point that is already selected
  // does not count it twice.
  if (p.selected != now) vector.nselected += now != 0 ? 1 : -1;
  p.selected = now;
  // Deselecting clears the shared selection whichever point was selected before.
  s.vector_selected = now != 0 ? f.set : -1;
  s.vector_point_selected = now != 0 ? f.item : -1;
  gridscope_instance_notify notify = gridscope_views[instance].data.gridscope_pick_notify[7];
  if (notify != nullptr) notify(instance);
  return QZ_SUCCESS;
}

int gridscope_pick_vector_select(size_t instance, int select, int which, int xpixel, int ypixel) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_shared &s = shared();
  // Skips the search for the pixel's position when there is nothing to pick. The empty hit is not
  // looked at then, because gsc_vector_select_at returns on the same two conditions.
  const ov::Hit hit = s.vector_mode == 0 || s.nvector <= 0 ? ov::Hit{} : ov::resolve_pixel(instance, xpixel, ypixel);
  return gsc_vector_select_at(instance, select, which, hit);
}
