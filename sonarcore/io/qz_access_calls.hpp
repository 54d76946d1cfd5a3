// The per-record access calls (read a record, extract it, its altitude) as
// inline functions, for the exported access functions and for qz_get_all.
// Inlined into a caller that has tested verbose < 2, every trace branch
// folds away and the driver slots are called with no frame in between.
#ifndef SONARCORE_IO_QZ_ACCESS_CALLS_HPP
#define SONARCORE_IO_QZ_ACCESS_CALLS_HPP

#include "geo/coor_scale_internal.hpp"
#include "io/qz_access_internal.hpp"
#include "io/qz_trace.hpp"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

#pragma GCC visibility push(hidden)

namespace qz::access {

using D = qz_io_descriptor;

inline void trace_done(int verbose, const char *name, int status, const int *error) {
  qz::trace::completed(verbose, name);
  qz::trace::result(verbose, status, error);
}

// Calls slot `Slot` of the descriptor with (verbose, sonarcore_ptr, args...,
// error); without a slot `fallback(descriptor)` decides the result.
template <auto Slot, typename Fallback, typename... Args>
[[gnu::always_inline]] inline int dispatch(const char *name, int verbose, void *sonarcore_ptr, int *error,
                                           Fallback &&fallback, Args... args) {
  qz::trace::called(verbose, name);
  D *d = descriptor(sonarcore_ptr);
  int status = QZ_FAILURE;
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
  } else if (d->*Slot != nullptr) {
    status = (d->*Slot)(verbose, sonarcore_ptr, args..., error);
  } else {
    status = fallback(*d);
  }
  trace_done(verbose, name, status, error);
  return status;
}

// The plain fallback: fail with `code`.
inline auto fail_with(int *error, int code) {
  return [error, code](D &) {
    *error = code;
    return QZ_FAILURE;
  };
}

// The position a slot gave, in the caller's geographic convention.
[[gnu::always_inline]] inline void to_caller_position(int verbose, const D &d, double *lon, double *lat) {
  if (d.projection_active && d.pjptr != nullptr) {
    int perror = QZ_ERROR_NONE;
    qz_proj_inverse(verbose, d.pjptr, *lon, *lat, lon, lat, &perror);
  }
  if (verbose >= 2)
    qz_apply_lonflip(verbose, d.lonflip, lon);
  else
    qz::geo::apply_lonflip(d.lonflip, lon);
}

// Grows the ping and registered arrays when a record's counts exceed them
// and raises the maxima; returns the status of the growth (1 when none).
[[gnu::always_inline]] inline int make_room(int verbose, void *sonarcore_ptr, int nbath, int namp, int nss,
                                            int *error) {
  D *d = descriptor(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (nbath > d->beams_bath_alloc || namp > d->beams_amp_alloc || nss > d->pixels_ss_alloc)
    status = qz_update_arrays(verbose, sonarcore_ptr, nbath, namp, nss, error);
  if (nbath > d->beams_bath_max) d->beams_bath_max = nbath;
  if (namp > d->beams_amp_max) d->beams_amp_max = namp;
  if (nss > d->pixels_ss_max) d->pixels_ss_max = nss;
  return status;
}

// The bodies of qz_read_ping, qz_extract and qz_extract_altitude. A caller
// that passes `trust_fit` (and has checked that the ping arrays were not
// released) does not ask the store for its counts where the descriptor says
// that no record can need the arrays grown.
[[gnu::always_inline]] inline int read_ping(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *error,
                                            bool trust_fit = false) {
  int status = dispatch<&D::read_ping>("qz_read_ping", verbose, sonarcore_ptr, error,
                                       fail_with(error, QZ_ERROR_BAD_FORMAT), store_ptr);
  if (status != QZ_SUCCESS) {
    *kind = QZ_DATA_NONE;
    return status;
  }
  D *d = descriptor(sonarcore_ptr);
  const int new_kind = d->new_kind;
  if (verbose >= 2)
    qz_notice_log_datatype(verbose, sonarcore_ptr, new_kind);
  else
    log_datatype(*d, new_kind);
  *kind = new_kind;  // after the count, so that the caller's next test of it needs no load
  // Without a store the record stays in the driver: no counts to grow for.
  if (!(trust_fit && d->counts_fit_arrays != 0) && new_kind == QZ_DATA_DATA && store_ptr != nullptr) {
    int dkind = 0, nbath = 0, namp = 0, nss = 0;
    status = dispatch<&D::dimensions>("qz_dimensions", verbose, sonarcore_ptr, error,
                                      fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, &dkind, &nbath, &namp, &nss);
    // Without counts from the store there is nothing to grow for.
    if (status == QZ_SUCCESS) status = make_room(verbose, sonarcore_ptr, nbath, namp, nss, error);
  }
  return status;
}

[[gnu::always_inline]] inline int extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                          double *time_d, double *navlon, double *navlat, double *speed,
                                          double *heading, int *nbath, int *namp, int *nss, char *beamflag,
                                          double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                                          double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment,
                                          int *error) {
  const int status =
      dispatch<&D::extract>("qz_extract", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                            store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, nbath, namp, nss, beamflag,
                            bath, amp, bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack, comment);
  if (status == QZ_SUCCESS) to_caller_position(verbose, *descriptor(sonarcore_ptr), navlon, navlat);
  return status;
}

[[gnu::always_inline]] inline int extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                   double *transducer_depth, double *altitude, int *error) {
  return dispatch<&D::extract_altitude>("qz_extract_altitude", verbose, sonarcore_ptr, error,
                                        fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, kind, transducer_depth,
                                        altitude);
}

}  // namespace qz::access

#pragma GCC visibility pop

#endif
