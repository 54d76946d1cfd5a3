// Record access through the driver slots: every public access function
// looks up one slot of the descriptor and hands its arguments on. The null
// slot / trace frame is written once (dispatch, in qz_access_calls.hpp with
// the per-record calls qz_get_all shares) and each function names only its
// slot, its fallback and what it corrects afterwards.
#include <array>
#include <cstdio>

#include "io/qz_trace.hpp"
#include "io/qz_access_calls.hpp"
#include "io/qz_access_internal.hpp"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using qz::access::D;
using qz::access::descriptor;
using qz::access::dispatch;
using qz::access::fail_with;
using qz::access::make_room;
using qz::access::to_caller_position;
using qz::access::trace_done;

// Converts a caller's longitude and latitude in place into the file's projected coordinates; the
// reverse, to_caller_position, runs on what the extract functions return. The inputs go to
// qz_proj_forward by value, so the same variables can take the results. Without an active
// projection, or without its pointer, the position stays as it was. Errors land in the local
// perror, so the caller's error code is not touched here.
void to_file_position(int verbose, const D &d, double *lon, double *lat) {
  if (d.projection_active && d.pjptr != nullptr) {
    int perror = QZ_ERROR_NONE;
    qz_proj_forward(verbose, d.pjptr, *lon, *lat, lon, lat, &perror);
  }
}

// Sonar type by system id (0..39) when the format has no sonartype slot.
// clang-format off
constexpr std::array<int, 40> kSonarTypeBySystem = {
    QZ_SONARTYPE_UNKNOWN,                                                 // 0
    2, 2, 2, 2, 2, 2, 2,                                                  // 1-7
    4, 4, 4,                                                              // 8-10
    0,                                                                    // 11
    2, 2, 2, 2, 2,                                                        // 12-16
    4, 0, 3, 4, 0,                                                        // 17-21
    1,                                                                    // 22 (format-dependent)
    2, 2, 2, 2, 0, 2, 2,                                                  // 23-29
    3, 3, 0, 3, 4, 5, 0, 2, 6,                                            // 30-38
    0,                                                                    // 39
};
// clang-format on

int sonartype_of(int system, int format) {
  // Singlebeam is settled by format before the table is looked at, since one system id covers two
  // types: format 162 gives points, while 161 gives echosounder.
  if (system == QZ_SYS_SINGLEBEAM)
    return (format == 162 || format == 163 || format == 169) ? QZ_SONARTYPE_POINTS : QZ_SONARTYPE_ECHOSOUNDER;
  // The range test has to precede the cast: -1 turned into size_t would be a huge index. With 40
  // entries, 39 is the last id looked up, and 40 or -1 gives unknown.
  if (system < 0 || system >= static_cast<int>(kSonarTypeBySystem.size())) return QZ_SONARTYPE_UNKNOWN;
  return kSonarTypeBySystem[static_cast<std::size_t>(system)];
}

// Picks the record to work on: the caller's store if there is one, otherwise the descriptor's own.
// Nothing is copied. The result can still be null, either because there is no descriptor or
// because its own_store is null, so users of the result have to allow for that.
void *store_or_own(void *sonarcore_ptr, void *store_ptr) {
  D *d = descriptor(sonarcore_ptr);
  return (store_ptr == nullptr && d != nullptr) ? d->own_store : store_ptr;
}

}  // namespace

extern "C" {

int qz_read_ping(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *error) try {
  return qz::access::read_ping(verbose, sonarcore_ptr, store_ptr, kind, error);
}
// The whole body is a function-try-block, so an exception thrown anywhere in it, including inside
// a driver slot, ends up in the handlers this macro supplies. They are given the caller's error
// pointer, which is why each entry point names it here.
QZ_ENTRY_CATCH(error)

int qz_write_ping(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  // The slot is a template argument, so it is fixed at compile time. The fallback answers when the
  // driver leaves that slot null, and what follows the fallback is handed on to the slot. A
  // missing write slot reports a bad format, where most functions below report a bad system.
  return dispatch<&D::write_ping>("qz_write_ping", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_FORMAT),
                                  store_ptr);
}
QZ_ENTRY_CATCH(error)

int qz_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  return dispatch<&D::store_alloc>("qz_alloc", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                                   store_ptr);
}
QZ_ENTRY_CATCH(error)

int qz_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  return dispatch<&D::store_free>("qz_deall", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                                  store_ptr);
}
QZ_ENTRY_CATCH(error)

int qz_get_store(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  // There is no slot behind this call, only a descriptor field, so the null check and the tracing
  // are written out instead of going through dispatch. The caller receives the descriptor's own
  // store and not a copy: changes made through it are seen by later calls that fall back on
  // own_store.
  qz::trace::called(verbose, "qz_get_store");
  const D *d = descriptor(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    status = QZ_FAILURE;
  } else {
    *store_ptr = d->own_store;
  }
  trace_done(verbose, "qz_get_store", status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                  int *error) try {
  return dispatch<&D::dimensions>("qz_dimensions", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                                  store_ptr, kind, nbath, namp, nss);
}
QZ_ENTRY_CATCH(error)

int qz_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  // A driver without this slot is not an error: the descriptor's running ping count is the answer,
  // and the call succeeds. The lambda writes the outputs only in that case; otherwise they are
  // left to the slot.
  return dispatch<&D::pingnumber>(
      "qz_pingnumber", verbose, sonarcore_ptr, error,
      [&](D &d) {
        *pingnumber = static_cast<unsigned int>(d.ping_count);
        *error = QZ_ERROR_NONE;
        return QZ_SUCCESS;
      },
      pingnumber);
}
QZ_ENTRY_CATCH(error)

int qz_segynumber(int verbose, void *sonarcore_ptr, int *line, int *shot, int *cdp, int *error) try {
  return dispatch<&D::segynumber>(
      "qz_segynumber", verbose, sonarcore_ptr, error,
      [&](D &d) {
        *line = 0;
        *shot = d.ping_count;
        *cdp = 0;
        *error = QZ_ERROR_NONE;
        return QZ_SUCCESS;
      },
      line, shot, cdp);
}
QZ_ENTRY_CATCH(error)

int qz_beamwidths(int verbose, void *sonarcore_ptr, double *beamwidth_xtrack, double *beamwidth_ltrack,
                  int *error) try {
  qz::trace::called(verbose, "qz_beamwidths");
  const D *d = descriptor(sonarcore_ptr);
  int status = QZ_SUCCESS;
  // On a null descriptor both widths keep the values the caller had in them; only the error code
  // is written.
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    status = QZ_FAILURE;
  } else {
    *beamwidth_xtrack = d->beamwidth_xtrack;
    *beamwidth_ltrack = d->beamwidth_ltrack;
    *error = QZ_ERROR_NONE;
  }
  trace_done(verbose, "qz_beamwidths", status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) try {
  *sonartype = QZ_SONARTYPE_UNKNOWN;
  *error = QZ_ERROR_NONE;
  // The type and the error code are preset above, so the fallback only has to fill in the type. It
  // needs no record, just the system and format ids: system 35 gives 5 from the table. A slot,
  // when there is one, is asked about the caller's store or, if that is null, the descriptor's
  // own.
  return dispatch<&D::sonartype>(
      "qz_sonartype", verbose, sonarcore_ptr, error,
      [&](D &d) {
        *sonartype = sonartype_of(d.system, d.format);
        return QZ_SUCCESS;
      },
      store_or_own(sonarcore_ptr, store_ptr), sonartype);
}
QZ_ENTRY_CATCH(error)

int qz_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error) try {
  *error = QZ_ERROR_NONE;
  // Unlike the sonar type, the sidescan type has no table by system to fall back on, so a missing
  // slot is a failure and replaces the error code preset above.
  return dispatch<&D::sidescantype>("qz_sidescantype", verbose, sonarcore_ptr, error,
                                    fail_with(error, QZ_ERROR_BAD_SYSTEM), store_or_own(sonarcore_ptr, store_ptr),
                                    ss_type);
}
QZ_ENTRY_CATCH(error)

int qz_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr, void *preprocess_pars_ptr,
                  int *error) try {
  return dispatch<&D::preprocess>("qz_preprocess", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                                  store_ptr, platform_ptr, preprocess_pars_ptr);
}
QZ_ENTRY_CATCH(error)

int qz_extract_platform(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, void **platform_ptr,
                        int *error) try {
  int status = dispatch<&D::extract_platform>("qz_extract_platform", verbose, sonarcore_ptr, error,
                                              fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, kind, platform_ptr);
  // Success promises a usable platform: a caller may dereference *platform_ptr without a further
  // test. A slot that reports success but leaves the pointer null is therefore turned into a
  // failure here. The outer pointer is tested first, so that a null one is not dereferenced. The
  // correction comes after dispatch has returned, so its trace shows the slot's own status.
  if (status == QZ_SUCCESS && (platform_ptr == nullptr || *platform_ptr == nullptr)) {
    *error = QZ_ERROR_BAD_SYSTEM;
    status = QZ_FAILURE;
  }
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_sensorhead(int verbose, void *sonarcore_ptr, void *store_ptr, int *sensorhead, int *error) try {
  *error = QZ_ERROR_NONE;
  void *store = store_or_own(sonarcore_ptr, store_ptr);
  const D *d = descriptor(sonarcore_ptr);
  // This return leaves *sensorhead unwritten, so a caller that wants a default must set it before
  // the call. It applies only where the slot exists. A null descriptor or a missing slot goes on
  // to dispatch and is reported there, even when there is no store.
  if (d != nullptr && d->sensorhead != nullptr && store == nullptr) return QZ_SUCCESS;  // nothing to ask
  // Without a slot the head number is set to 0 and the call still fails, so the 0 must not be read
  // as a real head unless the status is checked.
  return dispatch<&D::sensorhead>(
      "qz_sensorhead", verbose, sonarcore_ptr, error,
      [&](D &) {
        *sensorhead = 0;
        *error = QZ_ERROR_BAD_FORMAT;
        return QZ_FAILURE;
      },
      store, sensorhead);
}
QZ_ENTRY_CATCH(error)

int qz_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
               double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
               char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack, double *ss,
               double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {
  // The implementation is shared with qz_get_all, so a change to it alters both ways of reading a
  // record. The argument order must match exactly: many neighbours have the same pointer type, and
  // a swapped pair would compile.
  return qz::access::extract(verbose, sonarcore_ptr, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading,
                             nbath, namp, nss, beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss, ssacrosstrack,
                             ssalongtrack, comment, error);
}
QZ_ENTRY_CATCH(error)

int qz_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
              double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
              const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
              const double *bathalongtrack, const double *ss, const double *ssacrosstrack, const double *ssalongtrack,
              const char *comment, int *error) try {
  D *d = descriptor(sonarcore_ptr);
  // The descriptor is checked here and not left to dispatch, because the projection step below
  // dereferences it before dispatch runs.
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return QZ_FAILURE;
  }
  // A failed growth has released the registered arrays the caller may have
  // passed here: the slot must not read them.
  if (make_room(verbose, sonarcore_ptr, nbath, namp, nss, error) != QZ_SUCCESS) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  // The position parameters are the function's own copies, so the conversion does not reach the
  // caller's variables. It must come before the dispatch call, which takes their values as they
  // stand at that moment.
  to_file_position(verbose, *d, &navlon, &navlat);
  return dispatch<&D::insert>("qz_insert", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                              store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, nbath, namp, nss,
                              beamflag, bath, amp, bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack,
                              comment);
}
QZ_ENTRY_CATCH(error)

int qz_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                   double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                   double *pitch, double *heave, int *error) try {
  const int status = dispatch<&D::extract_nav>("qz_extract_nav", verbose, sonarcore_ptr, error,
                                               fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, kind, time_i, time_d,
                                               navlon, navlat, speed, heading, draft, roll, pitch, heave);
  // Only a successful read has filled in a position to convert. Success also means that dispatch
  // found a descriptor, so it can be dereferenced here without another test.
  if (status == QZ_SUCCESS) to_caller_position(verbose, *descriptor(sonarcore_ptr), navlon, navlat);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n, int *time_i,
                    double *time_d, double *navlon, double *navlat, double *speed, double *heading, double *draft,
                    double *roll, double *pitch, double *heave, int *error) try {
  // Two slots can answer this call, and dispatch handles just one, so the frame is written out.
  // The slot for several fixes is preferred, then the one for a single fix. A record that gives
  // only a time is completed from the asynchronous lists, and the positions are converted last.
  qz::trace::called(verbose, "qz_extract_nnav");
  D *d = descriptor(sonarcore_ptr);
  // Starting from failure and zero fixes means that the null descriptor branch only has to name
  // its error.
  int status = QZ_FAILURE;
  *n = 0;
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
  } else if (d->extract_nnav != nullptr) {
    status = d->extract_nnav(verbose, sonarcore_ptr, store_ptr, nmax, kind, n, time_i, time_d, navlon, navlat, speed,
                             heading, draft, roll, pitch, heave, error);
  } else if (d->extract_nav != nullptr) {
    // The single-fix slot knows nothing of nmax and writes the first element of each array, so the
    // arrays must have room for one fix even when nmax is smaller. The count is then 1 or 0,
    // following the status.
    status = d->extract_nav(verbose, sonarcore_ptr, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading,
                            draft, roll, pitch, heave, error);
    *n = status == QZ_SUCCESS ? 1 : 0;
  } else {
    *error = QZ_ERROR_BAD_SYSTEM;
    // With neither slot nothing can have set time_d, so this branch returns before the test below
    // reads time_d[0]. It therefore has to close the trace itself.
    trace_done(verbose, "qz_extract_nnav", status, error);
    return status;
  }
  // A record without navigation of its own but with a time: take the value
  // from the asynchronous lists at that time.
  if (d != nullptr && status == QZ_FAILURE && *error == QZ_ERROR_OTHER && time_d[0] > 0.0) {
    *n = 1;
    // Heading comes first because the navigation lookup takes heading[0] as an input. Each later
    // step runs only if the one before succeeded, so the status and error code returned are those
    // of the first lookup that failed, and the values after it are not filled in from the lists.
    status = qz_hedint_interp(verbose, sonarcore_ptr, time_d[0], &heading[0], error);
    speed[0] = 0.0;
    if (status == QZ_SUCCESS)
      status = qz_navint_interp(verbose, sonarcore_ptr, time_d[0], heading[0], 0.0, &navlon[0], &navlat[0], &speed[0],
                                error);
    if (status == QZ_SUCCESS)
      status = qz_attint_interp(verbose, sonarcore_ptr, time_d[0], &heave[0], &roll[0], &pitch[0], error);
    if (status == QZ_SUCCESS) status = qz_depint_interp(verbose, sonarcore_ptr, time_d[0], &draft[0], error);
  }
  if (d != nullptr && status == QZ_SUCCESS) {
    // The slot's count may exceed what the caller's arrays hold, so the loop is capped: 12 fixes
    // with an nmax of 10 convert indices 0 to 9. *n itself keeps the slot's count, so callers
    // should apply the same cap before they index.
    const int count = *n < nmax ? *n : nmax;
    for (int i = 0; i < count; i++) to_caller_position(verbose, *d, &navlon[i], &navlat[i]);
  }
  trace_done(verbose, "qz_extract_nnav", status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d, double navlon,
                  double navlat, double speed, double heading, double draft, double roll, double pitch, double heave,
                  int *error) try {
  // to_file_position takes a reference, so a null descriptor has to skip it; dispatch then deals
  // with the null. As in qz_insert, the conversion changes only the local copies of the position.
  if (const D *d = descriptor(sonarcore_ptr); d != nullptr) to_file_position(verbose, *d, &navlon, &navlat);
  return dispatch<&D::insert_nav>("qz_insert_nav", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                                  store_ptr, time_i, time_d, navlon, navlat, speed, heading, draft, roll, pitch, heave);
}
QZ_ENTRY_CATCH(error)

int qz_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transducer_depth,
                        double *altitude, int *error) try {
  // Another implementation shared with qz_get_all, so changes to it reach further than this entry
  // point.
  return qz::access::extract_altitude(verbose, sonarcore_ptr, store_ptr, kind, transducer_depth, altitude, error);
}
QZ_ENTRY_CATCH(error)

int qz_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth, double altitude,
                       int *error) try {
  return dispatch<&D::insert_altitude>("qz_insert_altitude", verbose, sonarcore_ptr, error,
                                       fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, transducer_depth, altitude);
}
QZ_ENTRY_CATCH(error)

int qz_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                   double *velocity, int *error) try {
  // The call carries no array capacity, unlike qz_extract_nnav with its nmax. The slot has nothing
  // to check against, so depth and velocity must already be large enough for the longest profile
  // the driver can return.
  return dispatch<&D::extract_svp>("qz_extract_svp", verbose, sonarcore_ptr, error,
                                   fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, kind, nsvp, depth, velocity);
}
QZ_ENTRY_CATCH(error)

int qz_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                  const double *velocity, int *error) try {
  // Here the count is an input passed by value, and both arrays are const: the slot reads nsvp
  // entries from the caller and cannot report a different number back.
  return dispatch<&D::insert_svp>("qz_insert_svp", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                                  store_ptr, nsvp, depth, velocity);
}
QZ_ENTRY_CATCH(error)

// ---- Sonar-specific access ----------------------------------------------

int qz_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes, double *angles,
              double *angles_forward, double *angles_null, double *heave, double *alongtrack_offset, double *draft,
              double *ssv, int *error) try {
  // All the per-beam arrays share the one count in nbeams and come without a capacity, so the
  // caller must size them beforehand. They are nearly all double pointers, so their order here has
  // to follow the slot's exactly.
  return dispatch<&D::ttimes>("qz_ttimes", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                              store_ptr, kind, nbeams, ttimes, angles, angles_forward, angles_null, heave,
                              alongtrack_offset, draft, ssv);
}
QZ_ENTRY_CATCH(error)

int qz_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
               int *error) try {
  // Lacking the slot still counts as success. The fallback reads *nbeams and does not set it, so
  // the caller must store the beam count there first: with 3, detects[0] to detects[2] become 0.
  // If either pointer is null nothing is written.
  return dispatch<&D::detects>(
      "qz_detects", verbose, sonarcore_ptr, error,
      [&](D &) {
        // No detect information: "none reported" for every beam asked about.
        if (nbeams != nullptr && detects != nullptr)
          for (int i = 0; i < *nbeams; i++) detects[i] = 0;
        return QZ_SUCCESS;
      },
      store_ptr, kind, nbeams, detects);
}
QZ_ENTRY_CATCH(error)

int qz_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *pulses, int *error) try {
  // Unlike qz_detects, there is no neutral answer for the pulse type, so a missing slot fails and
  // leaves the array alone.
  return dispatch<&D::pulses>("qz_pulses", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                              store_ptr, kind, nbeams, pulses);
}
QZ_ENTRY_CATCH(error)

int qz_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain, double *pulse_length,
             double *receive_gain, int *error) try {
  return dispatch<&D::gains>("qz_gains", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                             store_ptr, kind, transmit_gain, pulse_length, receive_gain);
}
QZ_ENTRY_CATCH(error)

int qz_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
              int swath_width_set, double *swath_width, int pixel_int, int *error) try {
  // Pixel size and swath width go in as pointers beside their "set" flags, so the slot can both
  // read a value the caller chose and write back the one it used.
  return dispatch<&D::makess>("qz_makess", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                              store_ptr, pixel_size_set, pixel_size, swath_width_set, swath_width, pixel_int);
}
QZ_ENTRY_CATCH(error)

int qz_extract_rawssdimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *sample_interval,
                               int *num_samples_port, int *num_samples_stbd, int *error) try {
  // Returns the sample counts without needing any sample arrays. A caller can use them to size the
  // port and starboard buffers before qz_extract_rawss, which is given no capacity to check.
  return dispatch<&D::extract_rawssdimensions>("qz_extract_rawssdimensions", verbose, sonarcore_ptr, error,
                                               fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, kind, sample_interval,
                                               num_samples_port, num_samples_stbd);
}
QZ_ENTRY_CATCH(error)

int qz_extract_rawss(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *sidescan_type,
                     double *sample_interval, double *beamwidth_xtrack, double *beamwidth_ltrack, int *num_samples_port,
                     double *rawss_port, int *num_samples_stbd, double *rawss_stbd, int *error) try {
  return dispatch<&D::extract_rawss>("qz_extract_rawss", verbose, sonarcore_ptr, error,
                                     fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, kind, sidescan_type,
                                     sample_interval, beamwidth_xtrack, beamwidth_ltrack, num_samples_port, rawss_port,
                                     num_samples_stbd, rawss_stbd);
}
QZ_ENTRY_CATCH(error)

int qz_insert_rawss(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, int sidescan_type,
                    double sample_interval, double beamwidth_xtrack, double beamwidth_ltrack, int num_samples_port,
                    const double *rawss_port, int num_samples_stbd, const double *rawss_stbd, int *error) try {
  return dispatch<&D::insert_rawss>("qz_insert_rawss", verbose, sonarcore_ptr, error,
                                    fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, kind, sidescan_type,
                                    sample_interval, beamwidth_xtrack, beamwidth_ltrack, num_samples_port, rawss_port,
                                    num_samples_stbd, rawss_stbd);
}
QZ_ENTRY_CATCH(error)

int qz_extract_segytraceheader(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, void *segytraceheader_ptr,
                               int *error) try {
  // The trace header travels as a void pointer, so the compiler cannot check its type: caller and
  // driver must agree on the structure behind it.
  return dispatch<&D::extract_segytraceheader>("qz_extract_segytraceheader", verbose, sonarcore_ptr, error,
                                               fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, kind,
                                               segytraceheader_ptr);
}
QZ_ENTRY_CATCH(error)

int qz_extract_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int *sampleformat, int *kind,
                    void *segytraceheader_ptr, float *segydata, int *error) try {
  // In this slot sampleformat comes before kind, whereas in the other extract calls kind directly
  // follows the store. Both are int pointers, so a swap would compile and exchange the two
  // results.
  return dispatch<&D::extract_segy>("qz_extract_segy", verbose, sonarcore_ptr, error,
                                    fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, sampleformat, kind,
                                    segytraceheader_ptr, segydata);
}
QZ_ENTRY_CATCH(error)

int qz_insert_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, void *segytraceheader_ptr,
                   const float *segydata, int *error) try {
  return dispatch<&D::insert_segy>("qz_insert_segy", verbose, sonarcore_ptr, error,
                                   fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr, kind, segytraceheader_ptr,
                                   segydata);
}
QZ_ENTRY_CATCH(error)

int qz_ctd(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nctd, double *time_d,
           double *conductivity, double *temperature, double *depth, double *salinity, double *soundspeed,
           int *error) try {
  return dispatch<&D::ctd>("qz_ctd", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM), store_ptr,
                           kind, nctd, time_d, conductivity, temperature, depth, salinity, soundspeed);
}
QZ_ENTRY_CATCH(error)

int qz_ancilliarysensor(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsensor, double *time_d,
                        double *sensor1, double *sensor2, double *sensor3, double *sensor4, double *sensor5,
                        double *sensor6, double *sensor7, double *sensor8, int *error) try {
  // Having no such sensors is a normal answer: the count becomes 0 and the call succeeds, so a
  // caller looping over nsensor does nothing. The time and sensor arrays are not touched in that
  // case.
  return dispatch<&D::ancilliarysensor>(
      "qz_ancilliarysensor", verbose, sonarcore_ptr, error,
      [&](D &) {
        *nsensor = 0;
        return QZ_SUCCESS;
      },
      store_ptr, kind, nsensor, time_d, sensor1, sensor2, sensor3, sensor4, sensor5, sensor6, sensor7, sensor8);
}
QZ_ENTRY_CATCH(error)

int qz_copyrecord(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  // Both records are void pointers, so swapping them would compile and reverse the roles the slot
  // gives them. Keep store_ptr ahead of copy_ptr.
  return dispatch<&D::copyrecord>("qz_copyrecord", verbose, sonarcore_ptr, error, fail_with(error, QZ_ERROR_BAD_SYSTEM),
                                  store_ptr, copy_ptr);
}
QZ_ENTRY_CATCH(error)

int qz_indextable(int verbose, void *sonarcore_ptr, int *num_indextable, void **indextable_ptr, int *error) try {
  // The table is a plain descriptor field with no slot of its own. The caller gets the
  // descriptor's pointer and not a copy, so edits to the entries are made in the descriptor's
  // table.
  qz::trace::called(verbose, "qz_indextable");
  const D *d = descriptor(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    status = QZ_FAILURE;
  } else {
    *num_indextable = d->num_indextable;
    *indextable_ptr = d->indextable;
    *error = QZ_ERROR_NONE;
  }
  trace_done(verbose, "qz_indextable", status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

// The index-table corrections are best effort: callers always go on.
int qz_indextablefix(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr, int *error) try {
  // The status of dispatch is dropped, and the error code is cleared only afterwards, so that a
  // failure from the slot, or a null descriptor, does not show through. Success therefore does not
  // tell whether the table was changed. An exception skips the reset and goes to the handlers
  // instead.
  dispatch<&D::indextablefix>(
      "qz_indextablefix", verbose, sonarcore_ptr, error, [](D &) { return QZ_SUCCESS; }, num_indextable,
      indextable_ptr);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_indextableapply(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr, int n_file,
                       int *error) try {
  // Follows the same pattern as qz_indextablefix, with n_file as an extra argument for the slot.
  // The reset of *error must stay after this call, or a code left by the slot would be returned
  // together with success.
  dispatch<&D::indextableapply>(
      "qz_indextableapply", verbose, sonarcore_ptr, error, [](D &) { return QZ_SUCCESS; }, num_indextable,
      indextable_ptr, n_file);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
