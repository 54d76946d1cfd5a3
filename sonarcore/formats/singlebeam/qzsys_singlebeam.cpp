// System module of the single-beam store: allocation, copy and the record
// access that every single-beam, navigation and SEG-Y trace format installs.
#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"

#include <cmath>
#include <cstring>
#include <tuple>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Latitudes here are held in degrees while std::sin wants radians, so pressure_to_depth multiplies
// by this factor first.
constexpr double kDegToRad = 0.017453292519943295;

// Depth in metres of a pressure in decibars at a latitude (UNESCO 1983).
double pressure_to_depth(double p, double latitude) {
  // The negated test also catches NaN, so a missing, negative or unusable pressure gives a depth
  // of 0 instead of running through the polynomial.
  if (!(p > 0.0)) return 0.0;
  const double s = std::sin(latitude * kDegToRad);
  const double x = s * s;
  // Gravity at this latitude, with a small term that grows with pressure. Latitude enters only as
  // the squared sine, so north and south give the same depth.
  const double g = 9.780318 * (1.0 + (5.2788e-3 + 2.36e-5 * x) * x) + 1.092e-6 * p;
  // A fourth-degree polynomial in pressure, nested so that no powers are computed, divided by
  // gravity. At the equator 1000 decibars give about 9704.30 over 9.78141, which is 992.12 m.
  return ((((-1.82e-15 * p + 2.279e-10) * p - 2.2512e-5) * p + 9.72659) * p) / g;
}

// The store's sensor depth from its pressure. Apart, so that the records
// without a pressure (most) keep no registers or frame for the call.
[[gnu::noinline, gnu::cold]] double depth_from_pressure(qzsys_singlebeam &s) {
  // The result is written into the store, not just returned. Later calls then find a positive
  // sonardepth and skip the conversion, and a copy of the store carries the depth along. The
  // latitude must already be set when this runs.
  s.sonardepth = pressure_to_depth(s.rov_pressure, s.latitude);
  return s.sonardepth;
}

// A sensor depth from the pressure when the store has none.
double sensor_depth(qzsys_singlebeam &s) {
  // A depth already in the store wins over the pressure. Only a depth of zero or less together
  // with a positive pressure starts the conversion, so with neither present the stored value comes
  // back as it is. Because the conversion writes to the store, callers need a store they may
  // modify.
  if (s.sonardepth <= 0.0 && s.rov_pressure > 0.0) [[unlikely]]
    return depth_from_pressure(s);
  return s.sonardepth;
}

// The altitude outputs of a survey record whose sensor depth is `depth`.
// Each output is stored once. A record without altitude or sensor depth
// (a plain sounding) is the usual one and goes straight through.
void altitude_of(const qzsys_singlebeam &s, double depth, double *transducer_depth, double *altitude) {
  // Three cases, with the negated tests counting NaN as absent. A plain sounding uses heave as the
  // transducer depth: bath 100 and heave 0.5 give 0.5 and 99.5, or altitude 0 if the beam is
  // flagged null. A measured altitude is passed on, and a missing depth is worked out from it:
  // bath 3000 and altitude 50 give 2950. With a depth alone, the altitude is the rest of the
  // water: bath 3000 and depth 2000 give 1000.
  if (!(s.rov_altitude > 0.0) && !(depth > 0.0)) [[likely]] {
    *transducer_depth = s.heave;
    *altitude = s.bath > 0.0 && s.flag != QZ_FLAG_NULL ? s.bath - s.heave : 0.0;
  } else if (s.rov_altitude > 0.0) {
    *transducer_depth = depth > 0.0 ? depth : s.bath != 0.0 ? s.bath - s.rov_altitude : 0.0;
    *altitude = s.rov_altitude;
  } else {
    *transducer_depth = depth;
    *altitude = s.bath > 0.0 ? s.bath - depth : 0.0;
  }
}

// The same for a record whose sensor depth comes from its pressure: a tail
// call apart, so that the usual record keeps no frame for the conversion.
[[gnu::noinline]] int altitude_after_pressure(qzsys_singlebeam &s, double *transducer_depth, double *altitude,
                                              int *error) noexcept {
  // The argument is evaluated before altitude_of starts, so the derived depth is both stored and
  // used for this record's outputs.
  altitude_of(s, depth_from_pressure(s), transducer_depth, altitude);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Dimensions and altitude are asked for every record and are plain copies
// that cannot throw. From verbose 2 they go through this twin, which prints
// the trace blocks around the same call at verbose 0, so the usual call keeps
// no trace state: no registers saved, no frame, no guard. `error` is the
// last argument.
template <auto Access, const char *Name, typename... Args>
[[gnu::noinline, gnu::cold]] int traced(int verbose, void *sonarcore_ptr, Args... args) {
  qz::trace::called_on(verbose, Name, sonarcore_ptr);
  // The 0 matters: Access is the same public function that called this twin, and passing the real
  // verbose level would send it straight back here without end.
  const int status = Access(0, sonarcore_ptr, args...);
  // std::tie makes a tuple of references to the arguments, from which the last is picked. For the
  // dimensions call there are six, so index 5 is `error`. A function whose error pointer is not
  // last cannot use this template.
  const int *error = std::get<sizeof...(Args) - 1>(std::tie(args...));
  return qz::trace::finish(verbose, Name, status, error);
}

// Named arrays, because a string literal cannot be a template argument, while the address of a
// constant with linkage can.
constexpr char kDimensions[] = "qzsys_singlebeam_dimensions";
constexpr char kExtractAltitude[] = "qzsys_singlebeam_extract_altitude";

// Stores a position and drops the projected coordinates when it has changed, since they belonged
// to the old one. A change in either longitude or latitude clears both easting and northing.
// Putting back the same values, as after an extract without edits, keeps them.
void set_position(qzsys_singlebeam &s, double lon, double lat) {
  // A NaN compares unequal, so it counts as a new position.
  if (!(lon == s.longitude) || !(lat == s.latitude)) {
    s.easting = 0.0;
    s.northing = 0.0;
  }
  // Assigned only after the comparison above, which needs the old position.
  s.longitude = lon;
  s.latitude = lat;
}

// The extract between its trace blocks, inlined behind verbose < 2 where
// they fold away: asked for every record, the usual call then saves no
// registers for them.
[[gnu::always_inline]] inline int extract_slot(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                               int time_i[7], double *time_d, double *navlon, double *navlat,
                                               double *speed, double *heading, int *nbath, int *namp, int *nss,
                                               char *beamflag, double *bath, double *bathacrosstrack,
                                               double *bathalongtrack, char *comment, int *error) {
  constexpr const char *kName = "qzsys_singlebeam_extract";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_singlebeam *>(store_ptr);
  *kind = s.kind;
  // The caller must look at the kind first: a survey record fills everything but the comment, a
  // comment record fills only the comment, and any other kind leaves all outputs but the kind
  // untouched.
  if (s.kind == QZ_DATA_DATA) {
    // A copy the compiler need not guard against overlap.
    std::memcpy(time_i, s.time_i, sizeof s.time_i);
    *time_d = s.time_d;
    *navlon = s.longitude;
    *navlat = s.latitude;
    *speed = s.speed;
    *heading = s.heading;
    *nbath = 1;
    *namp = 0;
    *nss = 0;
    // Navigation-only formats announce no beams, so a caller may pass no arrays.
    if (bath != nullptr) bath[0] = s.bath;
    if (beamflag != nullptr) beamflag[0] = static_cast<char>(s.flag);
    if (bathacrosstrack != nullptr) bathacrosstrack[0] = 0.0;
    if (bathalongtrack != nullptr) bathalongtrack[0] = 0.0;
    // The beam widths go to the descriptor, not to an output argument, and are set again with each
    // survey record extracted.
    d.beamwidth_xtrack = 5.0;
    d.beamwidth_ltrack = 5.0;
  } else if (s.kind == QZ_DATA_COMMENT) {
    // The whole field is copied whatever the text's length, so the caller's buffer must hold
    // QZSYS_SINGLEBEAM_COMMENT_LENGTH bytes. The last byte is then forced to zero, so the text
    // ends even if the store's field was full.
    std::memcpy(comment, s.comment, QZSYS_SINGLEBEAM_COMMENT_LENGTH);
    comment[QZSYS_SINGLEBEAM_COMMENT_LENGTH - 1] = '\0';
  }
  // Kinds other than survey data still count as success here, unlike in extract_nav, ttimes and
  // detects, which fail for them.
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}

}  // namespace

extern "C" {

int qzsys_singlebeam_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_alloc";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_singlebeam), store_ptr, error);
  if (status == QZ_SUCCESS) {
    // Fields without a default start cleared too, never as stale memory.
    auto *s = static_cast<qzsys_singlebeam *>(*store_ptr);
    // No constructor runs on this memory, and the copy function duplicates it byte by byte, so the
    // store must stay a plain struct. The clearing has to come before the nonzero defaults below,
    // or it would wipe them.
    std::memset(s, 0, sizeof(*s));
    s->pos_type = 9;
    s->nav_qualco = 9;
    // Until a sounding is inserted or read, the beam is handed out as null instead of as a valid
    // depth of zero.
    s->flag = QZ_FLAG_NULL;
    s->bat_cpco = 99;
    s->bat_typco = 9;
    s->mag_ressen = 9;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
// Supplies the handler for the try that opens on the function's signature, so the two must be kept
// together.
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_deall";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  // The store is released as one block. A member owning memory of its own would have to be freed
  // before this.
  const int status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                                int *nss, int *error) {
  // Handled before anything else, so that the usual call pays only for this test.
  if (verbose >= 2) [[unlikely]]
    return traced<&qzsys_singlebeam_dimensions, kDimensions>(verbose, sonarcore_ptr, store_ptr, kind, nbath, namp, nss,
                                                             error);
  // This path has no entry guard, so nothing that can throw may be added to it. One beam is
  // reported for a survey record and none for other kinds, while amplitude and sidescan counts
  // stay 0.
  const auto &s = *static_cast<const qzsys_singlebeam *>(store_ptr);
  *kind = s.kind;
  *nbath = s.kind == QZ_DATA_DATA ? 1 : 0;
  *namp = 0;
  *nss = 0;
  return QZ_SUCCESS;
}

int qzsys_singlebeam_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_pingnumber";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  // There is no store argument, so the number comes from the descriptor's own store. It must have
  // been allocated, and a record held in some other store has no effect on the answer.
  const auto &s = *static_cast<const qzsys_singlebeam *>(d.own_store);
  *pingnumber = static_cast<unsigned int>(s.seismic_shot);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_segynumber(int verbose, void *sonarcore_ptr, int *line, int *shot, int *cdp, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_segynumber";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  // Taken from the descriptor's own store, as in pingnumber. Navigation readers may use the line
  // field for other numbers: the toverov2 format keeps its dive number there.
  const auto &s = *static_cast<const qzsys_singlebeam *>(d.own_store);
  *line = s.seismic_line;
  *shot = s.seismic_shot;
  *cdp = s.seismic_cdp;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_copy";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  // A store copied onto itself is skipped because memcpy does not allow its source and target to
  // overlap.
  if (store_ptr != copy_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(qzsys_singlebeam));
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_swathbounds(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *portlon,
                                 double *portlat, double *stbdlon, double *stbdlat, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_swathbounds";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_singlebeam *>(store_ptr);
  *kind = s.kind;
  int status = QZ_SUCCESS;
  // Only survey records have bounds. For others the kind and error are set and the four
  // coordinates keep whatever the caller had in them.
  if (s.kind == QZ_DATA_DATA) {
    *portlon = s.portlon;
    *portlat = s.portlat;
    *stbdlon = s.stbdlon;
    *stbdlat = s.stbdlat;
    // The flip is applied to the caller's values after copying, so the store keeps its longitudes
    // as they were. Latitudes need no such step.
    qz_apply_lonflip(verbose, d.lonflip, portlon);
    qz_apply_lonflip(verbose, d.lonflip, stbdlon);
  } else {
    *error = qz::not_survey_error(s.kind);
    status = QZ_FAILURE;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_pressuredepth(int verbose, double pressure, double latitude, double *depth, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_pressuredepth";
  // Needs neither descriptor nor store, so the trace call is the one without a descriptor.
  qz::trace::called(verbose, kName);
  *depth = pressure_to_depth(pressure, latitude);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                             double *time_d, double *navlon, double *navlat, double *speed, double *heading, int *nbath,
                             int *namp, int *nss, char *beamflag, double *bath, double * /*amp*/,
                             double *bathacrosstrack, double *bathalongtrack, double * /*ss*/,
                             double * /*ssacrosstrack*/, double * /*ssalongtrack*/, char *comment, int *error) {
  // The untraced extract cannot throw: no entry guard.
  return qz::trace::untraced_unguarded<extract_slot>("qzsys_singlebeam_extract", verbose, sonarcore_ptr, store_ptr,
                                                     kind, time_i, time_d, navlon, navlat, speed, heading, nbath,
                                                     namp, nss, beamflag, bath, bathacrosstrack, bathalongtrack,
                                                     comment, error);
}

int qzsys_singlebeam_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                            double time_d, double navlon, double navlat, double speed, double heading, int /*nbath*/,
                            int /*namp*/, int /*nss*/, const char *beamflag, const double *bath, const double * /*amp*/,
                            const double * /*bathacrosstrack*/, const double * /*bathalongtrack*/,
                            const double * /*ss*/, const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/,
                            const char *comment, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_insert";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &s = *static_cast<qzsys_singlebeam *>(store_ptr);
  // Set for every kind, even those with no branch below. Such a record changes its kind and keeps
  // the rest of the old contents.
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
    s.time_d = time_d;
    // Goes through set_position, not plain assignment, so that easting and northing cannot outlive
    // the position they belong to.
    set_position(s, navlon, navlat);
    s.heading = heading;
    s.speed = speed;
    s.bath = bath[0];
    // The cast through signed char keeps a negative flag negative on platforms where plain char is
    // unsigned.
    s.flag = static_cast<signed char>(beamflag[0]);
  } else if (kind == QZ_DATA_COMMENT) {
    // The length stops one short of the field, so a longer comment is cut and the terminator
    // written below still fits.
    const size_t n = comment != nullptr ? strnlen(comment, QZSYS_SINGLEBEAM_COMMENT_LENGTH - 1) : 0;
    std::memcpy(s.comment, comment, n);
    s.comment[n] = '\0';
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                 double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                 double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_extract_nav";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  // Not const, although this is an extract: sensor_depth may write a depth derived from the
  // pressure into the store.
  auto &s = *static_cast<qzsys_singlebeam *>(store_ptr);
  *kind = s.kind;
  int status = QZ_SUCCESS;
  // On a record that is not survey data only the kind and the error are given, and the call fails.
  if (s.kind == QZ_DATA_DATA) {
    for (int i = 0; i < 7; i++) time_i[i] = s.time_i[i];
    *time_d = s.time_d;
    *navlon = s.longitude;
    *navlat = s.latitude;
    *speed = s.speed;
    *heading = s.heading;
    *draft = sensor_depth(s);
    *roll = s.roll;
    *pitch = s.pitch;
    *heave = s.heave;
  } else {
    *error = qz::not_survey_error(s.kind);
    status = QZ_FAILURE;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                                double navlon, double navlat, double speed, double heading, double draft, double roll,
                                double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_insert_nav";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &s = *static_cast<qzsys_singlebeam *>(store_ptr);
  // The kind is not an argument here, so the store must already hold a survey record. For any
  // other kind nothing is changed and the call still reports success.
  if (s.kind == QZ_DATA_DATA) {
    for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
    s.time_d = time_d;
    set_position(s, navlon, navlat);
    s.heading = heading;
    s.speed = speed;
    // The draft of the navigation calls is the store's sensor depth. If zero or less is inserted
    // while the store has a positive pressure, the next extract derives the depth from that
    // pressure again.
    s.sonardepth = draft;
    s.roll = roll;
    s.pitch = pitch;
    s.heave = heave;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                      double *transducer_depth, double *altitude, int *error) {
  if (verbose >= 2) [[unlikely]]
    return traced<&qzsys_singlebeam_extract_altitude, kExtractAltitude>(verbose, sonarcore_ptr, store_ptr, kind,
                                                                        transducer_depth, altitude, error);
  // Not const, because the pressure branch below stores the depth it derives.
  auto &s = *static_cast<qzsys_singlebeam *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = qz::not_survey_error(s.kind);
    return QZ_FAILURE;
  }
  // The pressure first: most stores have none, and one test then passes them.
  if (s.rov_pressure > 0.0 && s.sonardepth <= 0.0) [[unlikely]]
    return altitude_after_pressure(s, transducer_depth, altitude, error);
  // Reached when there is no usable pressure or the store already has a depth, so the stored value
  // can be passed on unconverted.
  altitude_of(s, s.sonardepth, transducer_depth, altitude);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_singlebeam_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                            double *angles, double *angles_forward, double *angles_null, double *heave,
                            double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_ttimes";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  auto &s = *static_cast<qzsys_singlebeam *>(store_ptr);
  *kind = s.kind;
  int status = QZ_SUCCESS;
  if (s.kind == QZ_DATA_DATA) {
    *nbeams = 1;
    // Each array needs room for just one entry. The travel time and heave come from the store,
    // while the angles and the along-track offset are fixed at 0, which describes a single beam
    // pointing straight down.
    ttimes[0] = s.tt;
    angles[0] = 0.0;
    angles_forward[0] = 0.0;
    angles_null[0] = 0.0;
    heave[0] = s.heave;
    alongtrack_offset[0] = 0.0;
    *draft = sensor_depth(s);
    *ssv = 0.0;
    *error = QZ_ERROR_NONE;
  } else {
    *error = qz::not_survey_error(s.kind);
    status = QZ_FAILURE;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_singlebeam_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                             int *error) try {
  constexpr const char *kName = "qzsys_singlebeam_detects";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_singlebeam *>(store_ptr);
  *kind = s.kind;
  int status = QZ_SUCCESS;
  if (s.kind == QZ_DATA_DATA) {
    *nbeams = 1;
    // A fixed value, not one read from the store, so it is the same for each survey record.
    detects[0] = 0;
    *error = QZ_ERROR_NONE;
  } else {
    *error = qz::not_survey_error(s.kind);
    status = QZ_FAILURE;
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
