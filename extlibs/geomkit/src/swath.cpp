// The contour swath: creation, growth of its arrays, release.
#include <cstring>
#include <new>

#include "geomkit.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace geomkit {

// The swath's arrays go through sonarcore's tracked allocator: callers grow
// them with it too (the triangle cache reader).
template <class T>
bool grow(T *&array, int old_n, int n) {
  // The allocator works on a void pointer copy, and array is reassigned only after success. A null
  // array with old_n 0 makes a fresh allocation.
  void *p = array;
  int error = QZ_ERROR_NONE;
  if (qz_reallocd(0, __FILE__, __LINE__, static_cast<size_t>(n) * sizeof(T), &p, &error) != QZ_SUCCESS ||
      p == nullptr)
    return false;
  array = static_cast<T *>(p);
  // Only the new tail is cleared. n must not be below old_n, or the unsigned size would wrap to a
  // huge count; the callers here return early or pass old_n 0.
  std::memset(array + old_n, 0, static_cast<size_t>(n - old_n) * sizeof(T));
  return true;
}

template <class T>
void release(T *&array) {
  // Null arrays are skipped, so a partly built swath can be released. The status from qz_freed is
  // dropped and the pointer is cleared either way.
  void *p = array;
  int error = QZ_ERROR_NONE;
  if (p != nullptr) qz_freed(0, __FILE__, __LINE__, &p, &error);
  array = nullptr;
}

}  // namespace geomkit

extern "C" {

// Ensures room for n points and never shrinks; npts, the count in use, is left to the caller. With
// npts_alloc 100, a request for 80 changes nothing, while 150 grows all six arrays and zeroes
// entries 100 to 149.
int qz_contour_alloc_points(int verbose, qz_contour_struct *s, int n, int *error) {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (n <= s->npts_alloc) return QZ_SUCCESS;
  const int old = s->npts_alloc;
  // The chain stops at the first failure, which may leave some arrays longer than others.
  // npts_alloc then keeps its old value, a length they all still have, and a later call grows them
  // all again from there.
  if (!(geomkit::grow(s->edge, old, n) && geomkit::grow(s->pingid, old, n) && geomkit::grow(s->beamid, old, n) &&
        geomkit::grow(s->x, old, n) && geomkit::grow(s->y, old, n) && geomkit::grow(s->z, old, n))) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  s->npts_alloc = n;
  return QZ_SUCCESS;
}

int qz_contour_alloc_triangles(int verbose, qz_contour_struct *s, int n, int *error) {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (n <= s->ntri_alloc) return QZ_SUCCESS;
  const int old = s->ntri_alloc;
  for (int k = 0; k < 3; ++k) {
    // New entries are zero, which is a valid triangle index in ct and not "no neighbour";
    // qz_triangulate writes -1 there itself.
    if (!(geomkit::grow(s->iv[k], old, n) && geomkit::grow(s->ct[k], old, n) && geomkit::grow(s->cs[k], old, n) &&
          geomkit::grow(s->ed[k], old, n))) {
      *error = QZ_ERROR_NO_MEMORY;
      return QZ_FAILURE;
    }
  }
  s->ntri_alloc = n;
  return QZ_SUCCESS;
}

int qz_contour_alloc_beams(int verbose, qz_contour_struct *s, int ping, int n, int *error) {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  // The bound is the allocated ping count, not npings, so beams can be reserved before the caller
  // sets npings.
  if (ping < 0 || ping >= s->npings_max) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  qz_contour_ping &p = s->pings[ping];
  if (n <= p.beams_bath_alloc) return QZ_SUCCESS;
  const int old = p.beams_bath_alloc;
  if (!(geomkit::grow(p.beamflag, old, n) && geomkit::grow(p.bath, old, n) && geomkit::grow(p.bathlon, old, n) &&
        geomkit::grow(p.bathlat, old, n))) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  // Only the capacity changes; the ping's beams_bath, which readers loop over, must be set by the
  // caller.
  p.beams_bath_alloc = n;
  return QZ_SUCCESS;
}

// Builds a swath with empty point and triangle arrays, which qz_triangulate grows later. On
// success the caller owns *swath and releases it with qz_contour_deall; on failure *swath is null.
int qz_contour_init(int verbose, qz_contour_struct **swath, int npings_max, int beams_bath, int contour_algorithm,
                    int plot_contours, int plot_triangles, int plot_track, int plot_name, int plot_pingnumber,
                    double contour_int, double color_int, double tick_int, double label_int, double tick_len,
                    double label_hgt, double label_spacing, int ncolor, int ncontour, double *level_list,
                    int *label_list, int *tick_list, double time_tick_int, double time_annot_int,
                    double date_annot_int, double time_tick_len, double name_hgt, int pingnumber_tick_int,
                    int pingnumber_annot_int, double pingnumber_tick_len, qz_contour_plot_f plot,
                    qz_contour_newpen_f newpen, qz_contour_setline_f setline, qz_contour_justify_f justify_string,
                    qz_contour_plot_string_f plot_string, int *error) {
  // Level lists, track annotation and ping numbers are not drawn here.
  (void)ncontour, (void)level_list, (void)label_list, (void)tick_list, (void)time_tick_int, (void)time_annot_int;
  (void)date_annot_int, (void)time_tick_len, (void)name_hgt, (void)pingnumber_tick_int, (void)pingnumber_annot_int;
  (void)pingnumber_tick_len;
  *error = QZ_ERROR_NONE;
  *swath = nullptr;
  if (npings_max < 0 || beams_bath < 0) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  qz_contour_struct *s = nullptr;
  // The struct comes from grow as one zeroed element, so its pointers start null and its counts 0,
  // as the growers and qz_contour_deall need. triangle_scale also starts at 0, which turns off the
  // gap removal in qz_triangulate until it is set.
  if (!geomkit::grow(s, 0, 1)) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  s->npings_max = npings_max;
  s->beams_bath = beams_bath;
  s->contour_algorithm = contour_algorithm;
  s->plot_contours = plot_contours;
  s->plot_triangles = plot_triangles;
  s->plot_track = plot_track;
  s->plot_name = plot_name;
  s->plot_pingnumber = plot_pingnumber;
  s->contour_int = contour_int;
  s->color_int = color_int;
  s->tick_int = tick_int;
  s->label_int = label_int;
  s->tick_len = tick_len;
  s->label_hgt = label_hgt;
  s->label_spacing = label_spacing;
  s->ncolor = ncolor;
  s->plot = plot;
  s->newpen = newpen;
  s->setline = setline;
  s->justify_string = justify_string;
  s->plot_string = plot_string;
  if (npings_max > 0) {
    if (!geomkit::grow(s->pings, 0, npings_max)) {
      // Nothing but the struct has been allocated at this point, so releasing it alone is enough.
      geomkit::release(s);
      *error = QZ_ERROR_NO_MEMORY;
      return QZ_FAILURE;
    }
    // With beams_bath 0 the pings get no arrays yet; qz_contour_alloc_beams can add them ping by
    // ping.
    for (int i = 0; i < npings_max && beams_bath > 0; ++i) {
      if (qz_contour_alloc_beams(verbose, s, i, beams_bath, error) != QZ_SUCCESS) {
        // qz_contour_deall resets the error it is given, so a separate variable keeps the code
        // from qz_contour_alloc_beams for the caller.
        int e = 0;
        qz_contour_deall(verbose, s, &e);
        return QZ_FAILURE;
      }
    }
  }
  *swath = s;
  return QZ_SUCCESS;
}

// The pointer is passed by value, so the caller's copy is not cleared and must not be used
// afterwards.
int qz_contour_deall(int verbose, qz_contour_struct *s, int *error) {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (s == nullptr) return QZ_SUCCESS;
  // Runs to npings_max because pings beyond npings may own arrays too. These must go before
  // s->pings, which holds their pointers.
  for (int i = 0; i < s->npings_max && s->pings != nullptr; ++i) {
    qz_contour_ping &p = s->pings[i];
    geomkit::release(p.beamflag);
    geomkit::release(p.bath);
    geomkit::release(p.bathlon);
    geomkit::release(p.bathlat);
  }
  geomkit::release(s->pings);
  geomkit::release(s->edge);
  geomkit::release(s->pingid);
  geomkit::release(s->beamid);
  geomkit::release(s->x);
  geomkit::release(s->y);
  geomkit::release(s->z);
  for (int k = 0; k < 3; ++k) {
    geomkit::release(s->iv[k]);
    geomkit::release(s->ct[k]);
    geomkit::release(s->cs[k]);
    geomkit::release(s->ed[k]);
  }
  geomkit::release(s);
  return QZ_SUCCESS;
}

}  // extern "C"
