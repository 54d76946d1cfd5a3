// Store of the CARAIBES netCDF navigation format: defaults, release, copy,
// and the access functions that turn its scaled integers into values with
// scale_factor only.
#include "sonarcore/formats/caraibes/qzsys_navnetcdf.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

using namespace qz::navnetcdf;

// Maps a position variable to the address of the field that holds it. The result is untyped, so a
// caller must take the width from element_size() of the same row of kNavVars. The six history
// variables are not fields but arrays in history, so they give nullptr, as does kNavVarCount.
void *qzsys_navnetcdf::position(NavVar v) {
  switch (v) {
    case NavVar::mbDate: return &mbDate;
    case NavVar::mbTime: return &mbTime;
    case NavVar::mbOrdinate: return &mbOrdinate;
    case NavVar::mbAbscissa: return &mbAbscissa;
    case NavVar::mbAltitude: return &mbAltitude;
    case NavVar::mbImmersion: return &mbImmersion;
    case NavVar::mbHeading: return &mbHeading;
    case NavVar::mbSpeed: return &mbSpeed;
    case NavVar::mbPType: return &mbPType;
    case NavVar::mbPQuality: return &mbPQuality;
    case NavVar::mbPFlag: return &mbPFlag;
    default: return nullptr;
  }
}

// Multiplies the row count by the bytes of one row, where a variable without a text width has one
// element per row. With 20 rows, mbHistDate takes 20 * 4 = 80 bytes, and mbHistComment at the
// default width takes 20 * 256 = 5120. The rows are those of HistoryRecNbr whatever v is, so the
// result has a meaning only for the history variables.
std::size_t qzsys_navnetcdf::history_bytes(NavVar v) const {
  const NavVarLayout &l = kNavVars[v];
  const std::size_t rows = (*this)[NavDim::HistoryRecNbr];
  const std::size_t row = l.element_size() * (l.width == NavDim::None ? 1 : (*this)[l.width]);
  // Lengths from a file may not multiply out: such a size is "everything".
  return row != 0 && rows > SIZE_MAX / row ? SIZE_MAX : rows * row;
}

// Hands out the addresses of the array pointers, the row count and the record counter, so the
// receiver can replace an array or change a count in this store directly. The view must not
// outlive the store.
qz::netcdf::History qzsys_navnetcdf::history_view() {
  return {&history[NavVar::mbHistDate],    &history[NavVar::mbHistTime],   &history[NavVar::mbHistCode],
          &history[NavVar::mbHistAutor],   &history[NavVar::mbHistModule], &history[NavVar::mbHistComment],
          &(*this)[NavDim::HistoryRecNbr], &mbNbrHistoryRec,               (*this)[NavDim::NameLength],
          (*this)[NavDim::CommentLength]};
}

// Read-only counterpart of history_view(): it passes the array pointers themselves, already cast
// to their element types, and leaves mbHistCode out.
qz::netcdf::HistoryRows qzsys_navnetcdf::history_rows() const {
  // The counter is a signed 16-bit field, so a negative value is turned into 0 before the cast,
  // which would otherwise make it huge. The std::min below then limits it to the rows of the
  // arrays: a counter of 25 with 20 rows gives 20.
  const std::size_t count = mbNbrHistoryRec > 0 ? static_cast<std::size_t>(mbNbrHistoryRec) : 0;
  return {static_cast<const std::int32_t *>(history[NavVar::mbHistDate]),
          static_cast<const std::int32_t *>(history[NavVar::mbHistTime]),
          static_cast<const char *>(history[NavVar::mbHistAutor]),
          static_cast<const char *>(history[NavVar::mbHistModule]),
          static_cast<const char *>(history[NavVar::mbHistComment]),
          std::min(count, (*this)[NavDim::HistoryRecNbr]),
          (*this)[NavDim::NameLength],
          (*this)[NavDim::CommentLength]};
}

namespace {

// Passed with __LINE__ to the memory helpers to name the place of a call.
constexpr const char *kSource = "qzsys_navnetcdf";

// Clears the whole field first and copies at most width - 1 characters, so the last byte stays NUL
// even when the text is cut.
void set_text(char *field, std::size_t width, const char *text) {
  std::memset(field, 0, width);
  std::strncpy(field, text, width - 1);
}

// Every field cleared first, so unset texts are terminated and numbers 0.
void set_defaults(qzsys_navnetcdf &s) {
  // Also sets the history pointers, the history row count and the position count to zero, so a new
  // store owns no arrays and history_bytes() is 0 for them. Clearing bytes this way is allowed
  // only while the struct holds plain data.
  std::memset(static_cast<void *>(&s), 0, sizeof s);
  s.mbVersion = 108;
  set_text(s.mbName, 64, " ");
  set_text(s.mbClasse, 64, "MB_SWATH");
  set_text(s.mbTimeReference, 64, "Julian date for 1970/01/01 = 2 440 588");
  set_text(s.mbMeridian180, 64, " ");
  // Blanks fill 63 of the 64 bytes; the last one keeps the NUL from the memset above. The 256-byte
  // fields below follow the same pattern with 255.
  for (char *f : {s.mbGeoDictionnary, s.mbGeoRepresentation, s.mbGeodesicSystem}) std::memset(f, ' ', 63);
  for (char *f : {s.mbEllipsoidName, s.mbProjParameterCode, s.mbShip, s.mbSurvey, s.mbReference})
    std::memset(f, ' ', 255);
  s.mbProjType = -1;
  // Only the two text widths get a default, because they size a row of the text arrays: 20 bytes
  // for an author or module, 256 for a comment.
  s[NavDim::NameLength] = 20;
  s[NavDim::CommentLength] = 256;
  for (std::size_t v = 0; v < kNavVarCount; ++v) {
    const NavVarLayout &l = kNavVars[v];
    qz_netcdf_attributes &a = s.attr[v];
    s.id[v] = -1;
    a.shape = l.shape;
    // Each shape other than Integer and String is labelled "real", which covers RealIntBounds.
    set_text(a.type, 64, l.shape == AttrShape::Integer ? "integer" : l.shape == AttrShape::String ? "string" : "real");
    set_text(a.long_name, 64, l.long_name);
    set_text(a.name_code, 64, l.name_code);
    // Text variables have only a type, a long name and a name code; their remaining attributes
    // stay zeroed.
    if (l.shape == AttrShape::String) continue;
    set_text(a.units, 64, l.units);
    set_text(a.unit_code, 64, l.unit_code);
    set_text(a.format_C, 64, l.format_C);
    set_text(a.orientation, 64, l.orientation);
    // The table keeps offset and factor as doubles for all variables. Where the attribute is an
    // integer they are cast, which is exact for the values used there, such as 2440588 and 1.
    if (a.offset_is_double()) {
      a.add_offset.d = l.add_offset;
      a.scale_factor.d = l.scale_factor;
    } else {
      a.add_offset.i = static_cast<std::int32_t>(l.add_offset);
      a.scale_factor.i = static_cast<std::int32_t>(l.scale_factor);
    }
    // The bounds go into the integer member even for scaled variables, since they are limits of
    // the stored integer and not of the value in degrees, metres or knots.
    a.minimum.i = l.minimum;
    a.maximum.i = l.maximum;
    a.valid_minimum = l.valid_minimum;
    a.valid_maximum = l.valid_maximum;
    a.missing_value = l.missing_value;
  }
}

// Common ending of the functions that need a position record: a comment record gets its own error
// code, so a caller can tell it from other kinds.
int other_kind(int kind, int *error) {
  *error = kind == QZ_DATA_COMMENT ? QZ_ERROR_COMMENT : QZ_ERROR_OTHER;
  return QZ_FAILURE;
}

// Takes the factor from the store's attributes and not from kNavVars, so a factor changed in attr
// applies to reading and writing alike.
double scale(const qzsys_navnetcdf &s, NavVar v) { return s.attr[v].scale(); }

// A value divided by its scale factor, truncated toward zero; false when the
// factor is 0 or the quotient has no 32-bit value.
bool quotient(double x, double factor, std::int32_t *out) {
  if (factor == 0.0) return false;
  // With the altitude factor 0.2, 10.3 gives 51.5 and is cut to 51, which reads back as 10.2;
  // -10.3 gives -51.
  const double q = std::trunc(x / factor);
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too. The cast below would be undefined for a value outside the range.
  if (!(q >= -2147483648.0 && q <= 2147483647.0)) return false;
  *out = static_cast<std::int32_t>(q);
  return true;
}
// The 16-bit fields keep the low 16 bits of the 32-bit quotient.
std::int16_t low16(std::int32_t v) { return static_cast<std::int16_t>(static_cast<std::uint32_t>(v) & 0xffffu); }

// Scaled integers of one position, collected here first so that the store is changed only after
// every conversion has succeeded. Speed is not part of it; insert_nav converts that itself.
struct Fix {
  std::int32_t date, time, lon, lat, heading;
};

// Milliseconds of the day: the remainder times 1000, truncated.
bool millis(double seconds, std::int32_t *out) {
  const double q = std::trunc(seconds * 1000.0);
  // Same form of test as in quotient(), again refusing NaN before the cast.
  if (!(q >= -2147483648.0 && q <= 2147483647.0)) return false;
  *out = static_cast<std::int32_t>(q);
  return true;
}

// The order of the && chain matters: the time is the remainder after whole days, so the date must
// be computed first. A time_d of 86401.5 gives date 1 and time 1500. Before 1970 truncation leaves
// a negative remainder: -1.5 gives date 0 and time -1500. On failure f may be partly filled and
// must not be stored.
bool fix_of(const qzsys_navnetcdf &s, double time_d, double navlon, double navlat, double heading, Fix *f) {
  return quotient(time_d, 86400.0, &f->date) && millis(time_d - f->date * 86400.0, &f->time) &&
         quotient(navlon, scale(s, mbAbscissa), &f->lon) && quotient(navlat, scale(s, mbOrdinate), &f->lat) &&
         quotient(heading, scale(s, mbHeading), &f->heading);
}

// Plain assignments that cannot fail, so a position is replaced as a whole once fix_of() has
// returned true.
void put_fix(qzsys_navnetcdf &s, const Fix &f) {
  s.mbDate = f.date;
  s.mbTime = f.time;
  s.mbAbscissa = f.lon;
  s.mbOrdinate = f.lat;
  s.mbHeading = f.heading;
}

// The date fields of a position. Between 1900 and 2100 time_d is within a
// quarter microsecond of its day and milliseconds, so qz_get_date would give
// the clock fields of those milliseconds exactly: they are taken from them,
// and the calendar date from qz_get_date once per day.
void date_fields(std::int32_t date, std::int32_t ms, double time_d, int time_i[7]) {
  constexpr std::int32_t kFirstDay = -25567, kLastDay = 47482, kDayMs = 86400000;
  // Outside the range the clock fields cannot be read off the milliseconds directly, for instance
  // when ms is negative for a time before 1970, so the full conversion is done on time_d.
  if (date < kFirstDay || date > kLastDay || ms < 0 || ms >= kDayMs) {
    qz_get_date(0, time_d, time_i);
    return;
  }
  // Calendar date of the last day converted. INT32_MIN lies outside the range accepted above, so
  // the first call never matches it and fills the entry.
  struct Day {
    std::int32_t date = INT32_MIN;
    int ymd[3] = {};
  };
  // Initial-exec: the general model costs a call each record.
  thread_local Day day __attribute__((tls_model("initial-exec")));
  // Each thread has its own entry, so no lock is needed, and the reference saves repeated
  // thread-local access.
  Day &d = day;
  if (date != d.date) {
    int t[7];
    // Midnight of the day is enough, as only year, month and day are kept from the result.
    qz_get_date(0, date * 86400.0, t);
    d = {date, {t[0], t[1], t[2]}};
  }
  time_i[0] = d.ymd[0];
  time_i[1] = d.ymd[1];
  time_i[2] = d.ymd[2];
  // For 45296789 ms the four lines give 12 hours, 34 minutes, 56 seconds and 789000 microseconds.
  time_i[3] = ms / 3600000;
  time_i[4] = ms / 60000 % 60;
  time_i[5] = ms / 1000 % 60;
  time_i[6] = ms % 1000 * 1000;
}

void get_fix(const qzsys_navnetcdf &s, int time_i[7], double *time_d, double *navlon, double *navlat, double *speed,
             double *heading) {
  *time_d = s.mbDate * 86400.0 + s.mbTime * 0.001;
  date_fields(s.mbDate, s.mbTime, *time_d, time_i);
  *navlon = s.mbAbscissa * scale(s, mbAbscissa);
  *navlat = s.mbOrdinate * scale(s, mbOrdinate);
  *heading = s.mbHeading * scale(s, mbHeading);
  *speed = s.mbSpeed * scale(s, mbSpeed);
}

// Comments are cut to what the 256-character field holds with its NUL.
void copy_comment(char *dst, const char *src) {
  std::size_t i = 0;
  // The length test comes before the read, so at most 255 bytes of src are looked at, and a source
  // that long needs no NUL. Bytes of dst after the terminator keep their old content.
  for (; i < 255 && src[i] != '\0'; ++i) dst[i] = src[i];
  dst[i] = '\0';
}

}  // namespace

extern "C" int qzsys_navnetcdf_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  (void)sonarcore_ptr;
  // The helper returns raw memory, so the store is constructed in place below, and only after the
  // status check.
  const int status = qz_mallocd(verbose, kSource, __LINE__, sizeof(qzsys_navnetcdf), store_ptr, error);
  if (status != QZ_SUCCESS) return status;
  set_defaults(*new (*store_ptr) qzsys_navnetcdf);
  return QZ_SUCCESS;
}
// Supplies the handlers for the function's try block; each entry point in this group ends with it.
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  (void)sonarcore_ptr;
  int status = QZ_SUCCESS;
  // The arrays go before the store, because their pointers live inside it. A null store skips this
  // step.
  if (auto *s = static_cast<qzsys_navnetcdf *>(*store_ptr); s != nullptr)
    for (void *&a : s->history)
      if (a != nullptr) status &= qz_freed(verbose, kSource, __LINE__, &a, error);
  // Combining with &= lets the remaining releases run even after one has reported a failure.
  status &= qz_freed(verbose, kSource, __LINE__, store_ptr, error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  (void)sonarcore_ptr;
  const auto &src = *static_cast<const qzsys_navnetcdf *>(store_ptr);
  auto &dst = *static_cast<qzsys_navnetcdf *>(copy_ptr);
  // Must come before the release below, which would otherwise free the arrays that are about to be
  // copied.
  if (&src == &dst) return QZ_SUCCESS;
  // Local code for the helper calls, so that their intermediate results do not reach the caller's
  // error.
  int e = 0;
  for (void *&a : dst.history) qz_freed(verbose, kSource, __LINE__, &a, &e);
  void *fresh[kNavHistoryVars] = {};
  int status = QZ_SUCCESS;
  // All six arrays are obtained at the source's lengths before any field of dst is overwritten.
  for (std::size_t v = 0; v < kNavHistoryVars; ++v)
    status &= qz_mallocd(verbose, kSource, __LINE__, src.history_bytes(static_cast<NavVar>(v)), &fresh[v], &e);
  // One failed allocation gives up all six. The fields of dst have not been overwritten at this
  // point, but its former history arrays are already released.
  if (status != QZ_SUCCESS) {
    for (void *&a : fresh) qz_freed(verbose, kSource, __LINE__, &a, &e);
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  // This also copies the source's array pointers, which the loop below replaces one by one;
  // otherwise both stores would own the same arrays.
  std::memcpy(static_cast<void *>(&dst), &src, sizeof dst);
  for (std::size_t v = 0; v < kNavHistoryVars; ++v) {
    dst.history[v] = fresh[v];
    const std::size_t bytes = src.history_bytes(static_cast<NavVar>(v));
    if (bytes == 0) continue;
    // A source array that was never filled becomes zeros in the copy, so no uninitialised bytes
    // are passed on.
    if (src.history[v] != nullptr)
      std::memcpy(fresh[v], src.history[v], bytes);
    else
      std::memset(fresh[v], 0, bytes);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                          int *namp, int *nss, int *error) try {
  *kind = static_cast<const qzsys_navnetcdf *>(store_ptr)->kind;
  *nbath = *namp = *nss = 0;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                       double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                       int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                       double *bathacrosstrack, double *bathalongtrack, double *ss,
                                       double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {
  const auto &s = *static_cast<const qzsys_navnetcdf *>(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  if (s.kind == QZ_DATA_DATA) {
    get_fix(s, time_i, time_d, navlon, navlat, speed, heading);
    *nbath = *namp = *nss = 0;
    // The descriptor is optional. When present, both beam widths are set to a fixed 2.0, since the
    // store has no value for them.
    if (auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr); d != nullptr)
      d->beamwidth_xtrack = d->beamwidth_ltrack = 2.0;
    return QZ_SUCCESS;
  }
  if (s.kind == QZ_DATA_COMMENT) {
    copy_comment(comment, s.comment);
    return QZ_SUCCESS;
  }
  *error = QZ_ERROR_OTHER;
  return QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind,
                                      const int time_i[7], double time_d, double navlon, double navlat, double speed,
                                      double heading, int nbath, int namp, int nss, const char *beamflag,
                                      const double *bath, const double *amp, const double *bathacrosstrack,
                                      const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                                      const double *ssalongtrack, const char *comment, int *error) try {
  auto &s = *static_cast<qzsys_navnetcdf *>(store_ptr);
  // The kind decides what extract returns later, and insert_altitude and insert_nav store values
  // only for a position record. For a new record this function therefore has to run before them.
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    Fix f{};
    // The position is derived from time_d alone; time_i is not consulted.
    if (!fix_of(s, time_d, navlon, navlat, heading, &f)) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return QZ_FAILURE;
    }
    put_fix(s, f);
  } else if (kind == QZ_DATA_COMMENT && comment != nullptr) {
    copy_comment(s.comment, comment);
  }
  // Other kinds, and a comment record with a null text, arrive here with only the kind changed.
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                      double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                      double *heave, double *alongtrack_offset, double *draft, double *ssv,
                                      int *error) try {
  const auto &s = *static_cast<const qzsys_navnetcdf *>(store_ptr);
  *kind = s.kind;
  // The kind has been reported by now, so a caller learns it even when the call fails.
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  *nbeams = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                       int *detects, int *error) try {
  const auto &s = *static_cast<const qzsys_navnetcdf *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  *nbeams = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                double *transducer_depth, double *altitude, int *error) try {
  const auto &s = *static_cast<const qzsys_navnetcdf *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  *transducer_depth = s.mbImmersion * scale(s, mbImmersion);
  *altitude = s.mbAltitude * scale(s, mbAltitude);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr,
                                               double transducer_depth, double altitude, int *error) try {
  auto &s = *static_cast<qzsys_navnetcdf *>(store_ptr);
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  std::int32_t immersion = 0, alt = 0;
  // Both values are converted before either is stored, so a failure leaves the old pair in place.
  if (!quotient(transducer_depth, scale(s, mbImmersion), &immersion) || !quotient(altitude, scale(s, mbAltitude), &alt)) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  // The low 16 bits equal the quotient only while it fits a signed short: with the factor 0.2 that
  // means up to 6553.4 m.
  s.mbImmersion = low16(immersion);
  s.mbAltitude = low16(alt);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                           double *time_d, double *navlon, double *navlat, double *speed,
                                           double *heading, double *draft, double *roll, double *pitch, double *heave,
                                           int *error) try {
  const auto &s = *static_cast<const qzsys_navnetcdf *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  // The draft below comes from mbImmersion, the same field that extract_altitude reports as
  // transducer depth. Roll, pitch and heave have no field in the store and are returned as 0.
  get_fix(s, time_i, time_d, navlon, navlat, speed, heading);
  *draft = s.mbImmersion * scale(s, mbImmersion);
  *roll = *pitch = *heave = 0.0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_navnetcdf_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                          double time_d, double navlon, double navlat, double speed, double heading,
                                          double draft, double roll, double pitch, double heave, int *error) try {
  auto &s = *static_cast<qzsys_navnetcdf *>(store_ptr);
  // Unlike insert_altitude, a record of another kind is not an error here: nothing is stored and
  // the call succeeds.
  if (s.kind != QZ_DATA_DATA) return QZ_SUCCESS;
  Fix f{};
  std::int32_t sp = 0, immersion = 0;
  // All seven conversions must succeed before the first assignment, so the store never holds a mix
  // of old and new values.
  if (!fix_of(s, time_d, navlon, navlat, heading, &f) || !quotient(speed, scale(s, mbSpeed), &sp) ||
      !quotient(draft, scale(s, mbImmersion), &immersion)) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  put_fix(s, f);
  s.mbSpeed = low16(sp);
  // insert_altitude writes this field too, so the later of the two calls decides its value.
  // mbAltitude is left alone.
  s.mbImmersion = low16(immersion);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)
