// The system module of the SWATHplus interferometric sonar (system 34),
// shared by formats 221 (SXI) and 222 (SXP): the store's life, and the slots
// that turn the georeferenced points of an SXP ping into beams and back.
//
// Frames: survey x easting, y up (minus depth), z northing; vessel x
// starboard, y up, z forward. Rotating survey coordinates about y by minus
// the heading gives vessel coordinates. Transforms act on row vectors and
// are built by appending steps (swpls_concat_*), so each chain below reads
// in the order its steps apply. SXI pings are carried, not turned into beams.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "sonarcore/formats/swathplus/qzsys_swathplus.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using Store = qzsys_swathplus;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.295779513082323;
constexpr int kDetectPhase = 2;

// ---- transforms ------------------------------------------------------------

void set_identity(swpls_matrix &m) {
  // Elements 0 to 8 hold the rotation row by row and 9 to 11 the offset added after it. A chain
  // has to start from this state, because the append steps multiply into whatever the matrix
  // already holds.
  m = swpls_matrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
}

// a := a x b, the transform that applies a first and then b.
void concat_transform(swpls_matrix &a, const swpls_matrix &b) {
  const double *A = a.m, *B = b.m;
  // The product is built in c because a is both an input and the result; writing in place would
  // mix new elements into later sums.
  swpls_matrix c{};
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 3; k++)
      c.m[3 * r + k] = A[3 * r] * B[k] + A[3 * r + 1] * B[3 + k] + A[3 * r + 2] * B[6 + k];
  // The offset already in a is turned by b's rotation before b's own offset is added, so an
  // earlier shift is carried round by later rotations: an offset of (1, 0, 0) followed by a
  // quarter turn about z ends as (0, 1, 0).
  for (int k = 0; k < 3; k++) c.m[9 + k] = A[9] * B[k] + A[10] * B[3 + k] + A[11] * B[6 + k] + B[9 + k];
  a = c;
}

// The appended step has no rotation of its own, so only elements 9 to 11 change, each by the given
// shift.
void translate(swpls_matrix &m, double dx, double dy, double dz) {
  concat_transform(m, swpls_matrix{{1, 0, 0, 0, 1, 0, 0, 0, 1, dx, dy, dz}});
}
// A positive angle turns y toward z: at 90 degrees (0, 1, 0) becomes (0, 0, 1). Like the other two
// rotations it takes radians, so callers holding degrees multiply by kDegToRad first.
void rotate_x(swpls_matrix &m, double a) {
  const double c = std::cos(a), s = std::sin(a);
  concat_transform(m, swpls_matrix{{1, 0, 0, 0, c, s, 0, -s, c, 0, 0, 0}});
}
// A positive angle turns z toward x, the sense of a compass heading: at 90 degrees the forward
// axis (0, 0, 1) becomes (1, 0, 0), which is east in survey coordinates.
void rotate_y(swpls_matrix &m, double a) {
  const double c = std::cos(a), s = std::sin(a);
  concat_transform(m, swpls_matrix{{c, 0, -s, 0, 1, 0, s, 0, c, 0, 0, 0}});
}
// A positive angle turns x toward y, which lifts the starboard side: at 90 degrees (1, 0, 0)
// becomes (0, 1, 0).
void rotate_z(swpls_matrix &m, double a) {
  const double c = std::cos(a), s = std::sin(a);
  concat_transform(m, swpls_matrix{{c, s, 0, -s, c, 0, 0, 0, 1, 0, 0, 0}});
}
// The point is a row vector on the left of the matrix, so each output coordinate reads down a
// column; this is what lets appended steps apply in the order they were written.
swpls_vector apply(const swpls_matrix &t, double x, double y, double z) {
  const double *m = t.m;
  return {x * m[0] + y * m[3] + z * m[6] + m[9], x * m[1] + y * m[4] + z * m[7] + m[10],
          x * m[2] + y * m[5] + z * m[8] + m[11]};
}

// ---- store helpers ---------------------------------------------------------

bool is_sxp_ping(const Store &s) {
  // The type alone is not enough, because inserting a comment changes the kind and leaves the type
  // of the last ping in place. The beam and navigation slots use this test before they touch
  // sxp_ping.
  return s.kind == QZ_DATA_DATA && (s.type == SWPLS_ID_PROCESSED_PING || s.type == SWPLS_ID_PROCESSED_PING2);
}

// Points of an SXP ping that the store actually holds.
int point_count(const swpls_sxpping &p) {
  if (p.points == nullptr || p.nosampsfile <= 0) return 0;
  // The count in the record is capped by the allocation so that loops over the points stay inside
  // the array: a count of 500 with room for 300 gives 300. The cast cannot overflow, since it is
  // taken only when points_alloc is below an int value.
  return uint64_t(p.nosampsfile) > p.points_alloc ? static_cast<int>(p.points_alloc) : p.nosampsfile;
}

// The lever arm (starboard, up, forward) turned by an attitude.
swpls_vector lever_arm(const swpls_sxpping &p, double roll_z, double pitch_x, double heading_y) {
  // Roll, then pitch, then heading takes a vessel vector to survey axes. The height enters negated
  // because y points up. Code that undoes this attitude must append the opposite turns in the
  // reverse order, as insert_nav does.
  swpls_matrix m;
  set_identity(m);
  rotate_z(m, roll_z);
  rotate_x(m, pitch_x);
  rotate_y(m, heading_y);
  return apply(m, p.txer_starboard, -p.txer_height, p.txer_forward);
}

// The ping's attitude transform applied to its lever arm, with its roll and
// pitch entering negated; heave is minus this value.
double get_sxp_heave(const swpls_sxpping &p) {
  const swpls_vector a = lever_arm(p, -p.roll * kDegToRad, -p.pitch * kDegToRad, p.heading * kDegToRad);
  // The result has the opposite sign to heave, so callers negate it. With a height of 2.0 and an
  // arm whose y is -0.5 it returns 1.5, and extract_nav reports a heave of -1.5.
  return p.height + a.y;
}

void store_time(const Store &s, int time_i[7], double *time_d) {
  for (int i = 0; i < 7; i++) time_i[i] = s.time_i[i];
  *time_d = s.time_d;
}

// Makes room for n elements; alloc counts elements, not bytes, and must belong to this one array.
// Existing room is never reduced, so a buffer is reused from ping to ping, and a request for zero
// elements succeeds even with a null array.
template <typename T>
bool grow(int verbose, T *&array, uint64_t &alloc, uint64_t n, int *error) {
  // A null array with a nonzero count still goes on to allocate, so a stale count cannot pass for
  // real room.
  if (alloc >= n && (array != nullptr || n == 0)) return true;
  if (QZ_REALLOCD(verbose, static_cast<size_t>(n * sizeof(T)), &array, error) != QZ_SUCCESS) {
    // A zero count after a failure makes point_count report no points, whatever the record's own
    // count says.
    alloc = 0;
    return false;
  }
  alloc = n;
  return true;
}

// Copies a text within `alloc` bytes up to its NUL, zero-filling the rest.
void copy_text(char *to, const char *from, uint64_t alloc) {
  // With alloc at 0 there is no room even for the terminator, and alloc - 1 below would wrap to a
  // huge length.
  if (alloc == 0) return;
  // The text is cut at alloc - 1 characters, so the fill below writes at least one NUL. A null
  // source gives an empty text.
  const size_t n = from != nullptr ? strnlen(from, static_cast<size_t>(alloc - 1)) : 0;
  if (n > 0) std::memcpy(to, from, n);
  std::memset(to + n, 0, static_cast<size_t>(alloc - n));
}

// An amplitude kept to the low 16 bits of its integer part; a value no
// integer holds becomes 0.
uint16_t amplitude_bits(double amp) {
  // The limit of 9.0e18 lies just under 2^63, about 9.22e18; converting a double beyond the
  // integer's range, or a NaN, is undefined behaviour.
  if (!std::isfinite(amp) || std::fabs(amp) >= 9.0e18) return 0;
  // The fraction is dropped and the value wraps instead of saturating: 65537.9 becomes 1 and -1.0
  // becomes 65535. Going through the signed type first keeps negative values defined.
  return static_cast<uint16_t>(static_cast<uint64_t>(static_cast<int64_t>(amp)) & 0xFFFFu);
}

void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz::trace::value(verbose, "store_ptr", store_ptr);
}

// The qzsys entry points return through here, on failure as well as success, so each call that was
// traced on entry is also traced on exit.
int done(int verbose, const char *name, int status, int *error) {
  return qz::trace::finish(verbose, name, status, error);
}

}  // namespace

extern "C" {

// ---- exported transforms ---------------------------------------------------

int swpls_init_transform(int verbose, swpls_matrix *m, int *error) try {
  (void)verbose;
  set_identity(*m);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
// The body is a function-try-block, so the macro that supplies its handler has to follow the
// closing brace directly.
QZ_ENTRY_CATCH(error)

int swpls_concat_translate(int verbose, swpls_matrix *m, double dx, double dy, double dz, int *error) try {
  (void)verbose;
  translate(*m, dx, dy, dz);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int swpls_concat_rotate_x(int verbose, swpls_matrix *m, double angle, int *error) try {
  (void)verbose;
  rotate_x(*m, angle);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int swpls_concat_rotate_y(int verbose, swpls_matrix *m, double angle, int *error) try {
  (void)verbose;
  rotate_y(*m, angle);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int swpls_concat_rotate_z(int verbose, swpls_matrix *m, double angle, int *error) try {
  (void)verbose;
  rotate_z(*m, angle);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int swpls_transform(int verbose, const swpls_matrix *m, swpls_vector *p, int *error) try {
  (void)verbose;
  *p = apply(*m, p->x, p->y, p->z);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int swpls_angles_to_quat(int verbose, const double angles[3], double q[4], int *error) try {
  (void)verbose;
  // The angles are in radians and are halved here, as a quaternion holds half-angle sines and
  // cosines.
  const double s0 = std::sin(angles[0] / 2), c0 = std::cos(angles[0] / 2);
  const double s1 = std::sin(angles[1] / 2), c1 = std::cos(angles[1] / 2);
  const double s2 = std::sin(angles[2] / 2), c2 = std::cos(angles[2] / 2);
  // q[0] is the scalar part, and zero angles give (1, 0, 0, 0). The other parts do not follow the
  // order of the angles: q[1] goes with angles[1], q[2] with angles[0] and q[3] with angles[2].
  // swpls_quat_to_angles relies on the same layout.
  q[0] = s0 * s1 * s2 + c0 * c1 * c2;
  q[1] = s0 * c1 * s2 + c0 * s1 * c2;
  q[2] = s0 * c1 * c2 - c0 * s1 * s2;
  q[3] = c0 * c1 * s2 - s0 * s1 * c2;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int swpls_quat_to_angles(int verbose, const double q[4], double angles[3], int *error) try {
  (void)verbose;
  // For a quaternion of unit length this is the sine of angles[1]. The formulas below also assume
  // unit length and do not normalize.
  const double x = 2 * (q[0] * q[1] - q[2] * q[3]);
  if (std::fabs(x) > 0.9999) {
    // Gimbal lock: the first and third angles turn about one axis.
    angles[1] = x * M_PI / 2;
    // At +90 degrees only the first angle minus the third can be recovered, and at -90 degrees
    // only their sum. It is all given to the first angle: 30, 90 and 10 degrees come back as 20,
    // 90 and 0.
    angles[0] = std::atan2(q[2] * q[0] - q[3] * q[1], 0.5 - q[2] * q[2] - q[3] * q[3]);
    angles[2] = 0;
  } else {
    // The cutoff of 0.9999 is reached near 89.2 degrees, so x is well within the domain of asin
    // here.
    angles[1] = std::asin(x);
    // Both arguments carry the factor cos(angles[1]) / 2, which is positive in this branch and
    // cancels in atan2. Near 90 degrees it shrinks toward zero, which is why that case is handled
    // apart.
    angles[0] = std::atan2(q[1] * q[3] + q[2] * q[0], 0.5 - q[1] * q[1] - q[2] * q[2]);
    angles[2] = std::atan2(q[1] * q[2] + q[3] * q[0], 0.5 - q[1] * q[1] - q[3] * q[3]);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

// ---- store life --------------------------------------------------------------

int qzsys_swathplus_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_alloc";
  trace_store(verbose, kName, sonarcore_ptr, nullptr);
  *store_ptr = nullptr;
  const int status = QZ_MALLOCD(verbose, sizeof(Store), store_ptr, error);
  // The rest of the module depends on the zeroes: grow needs null pointers paired with zero
  // counts, point_count reads a null array as no points, and deall skips null buffers.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(Store));
  return done(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_swathplus_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_deall";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  // A null handle or an already empty one counts as success, so cleanup code can call this without
  // testing first.
  if (store_ptr == nullptr || *store_ptr == nullptr) return done(verbose, kName, QZ_SUCCESS, error);
  Store &s = *static_cast<Store *>(*store_ptr);
  // Each buffer is freed with its own error variable, so the error handed back comes from freeing
  // the store itself.
  const auto release = [&](auto *&p) {
    int e = QZ_ERROR_NONE;
    if (p != nullptr) QZ_FREED(verbose, &p, &e);
  };
  // The buffers go before the store, because the store holds the pointers to them.
  release(s.sxp_ping.points);
  s.sxp_ping.points_alloc = 0;
  release(s.sxi_ping.sampnum);
  release(s.sxi_ping.angle);
  release(s.sxi_ping.amplitude);
  release(s.sxi_ping.quality);
  s.sxi_ping.samps_alloc = 0;
  release(s.projection.projection_id);
  s.projection.nchars_alloc = 0;
  release(s.comment.message);
  s.comment.nchars_alloc = 0;
  QZ_FREED(verbose, store_ptr, error);
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

// ---- dimensions, ping number, types -----------------------------------------

int qzsys_swathplus_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                               int *nss, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_dimensions";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  *nbath = 0;
  // An SXP ping reports the capped count, the same one extract loops over, so arrays sized from
  // this answer fit what extract writes. Comments and other kinds report zero beams.
  if (is_sxp_ping(s))
    *nbath = point_count(s.sxp_ping);
  else if (s.kind == QZ_DATA_DATA && s.type == SWPLS_ID_SXI_PARSED_PING)
    *nbath = s.sxi_ping.nosamps;
  *namp = *nbath;
  *nss = 0;
  *error = QZ_ERROR_NONE;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_swathplus_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_pingnumber";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  // The ping number comes from the descriptor's own store, as this slot is given no store pointer.
  // Without a ping there, the caller receives -1 converted to unsigned, the largest unsigned int.
  const auto *s = static_cast<const Store *>(d.own_store);
  *pingnumber = static_cast<unsigned int>(-1);
  if (s != nullptr && is_sxp_ping(*s))
    *pingnumber = static_cast<unsigned int>(s->sxp_ping.pingnumber);
  else if (s != nullptr && s->kind == QZ_DATA_DATA && s->type == SWPLS_ID_SXI_PARSED_PING)
    *pingnumber = s->sxi_ping.pingnumber;
  *error = QZ_ERROR_NONE;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_swathplus_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_sonartype";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *sonartype = QZ_SONARTYPE_INTERFEROMETRIC;
  *error = QZ_ERROR_NONE;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_swathplus_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_sidescantype";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  *ss_type = 0;
  *error = QZ_ERROR_NONE;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

// ---- beams -------------------------------------------------------------------

int qzsys_swathplus_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                            double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                            int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                            double *bathacrosstrack, double *bathalongtrack, double * /*ss*/,
                            double * /*ssacrosstrack*/, double * /*ssalongtrack*/, char *comment, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_extract";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const Store &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  store_time(s, time_i, time_d);
  // A record that is not an SXP ping yields its kind, its time and, for a comment, its text.
  // Navigation, beam counts and beam arrays stay as the caller passed them.
  if (!is_sxp_ping(s)) {
    if (s.kind == QZ_DATA_COMMENT) {
      comment[0] = '\0';
      // The copy is bounded by both the message's allocation and the caller's QZ_COMMENT_MAXLINE
      // buffer, and the rest of that span is zero-filled.
      if (s.comment.nchars >= 1 && s.comment.message != nullptr)
        copy_text(comment, s.comment.message,
                  std::min<uint64_t>(s.comment.nchars_alloc, QZ_COMMENT_MAXLINE));
    }
    return done(verbose, kName, QZ_SUCCESS, error);
  }
  const auto &p = s.sxp_ping;
  *navlon = p.txer_e;
  *navlat = p.txer_n;
  *heading = p.heading;
  *speed = 0.0;
  // With navigation fixes loaded, position and speed are interpolated at the ping time. Without
  // them the stored transducer position stands and the speed stays 0. Any error set here is
  // cleared before the return.
  if (d.nfix > 0) qz_navint_prjinterp(verbose, &d, s.time_d, p.heading, 0.0, navlon, navlat, speed, error);
  // The beam widths go to the descriptor, not the store, so they describe the ping extracted last.
  // A frequency of exactly 200000 takes the narrower width.
  d.beamwidth_xtrack = d.beamwidth_ltrack = p.frequency < 200000.0 ? 0.85 : 0.55;
  const int n = point_count(p);
  *nbath = *namp = n;
  *nss = 0;
  swpls_matrix m;
  set_identity(m);
  // The origin is the stored transducer position, not navlon and navlat, which interpolation may
  // just have moved away from the position the points belong with. The vertical shift is zero, so
  // bath stays the stored depth instead of becoming a depth below the transducer.
  translate(m, -p.txer_e, 0.0, -p.txer_n);
  // At heading 90, a point 10 m east of the transducer becomes (0, y, 10), which is 10 m ahead,
  // and a point 10 m north becomes 10 m to port.
  rotate_y(m, -p.heading * kDegToRad);
  for (int j = 0; j < n; j++) {
    const swpls_point &q = p.points[j];
    const swpls_vector v = apply(m, q.easting, -double(q.depth), q.northing);
    // Status 0 marks a rejected point. Insert maps back only QZ_FLAG_NONE to status 1, so any kind
    // of flag returns as status 0.
    beamflag[j] = q.status != 0 ? QZ_FLAG_NONE : QZ_FLAG_FLAG + QZ_FLAG_FILTER;
    bath[j] = -v.y;
    bathacrosstrack[j] = v.x;
    bathalongtrack[j] = v.z;
    amp[j] = q.amp;
  }
  *error = QZ_ERROR_NONE;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_swathplus_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                           double time_d, double navlon, double navlat, double /*speed*/, double heading, int nbath,
                           int /*namp*/, int /*nss*/, const char *beamflag, const double *bath, const double *amp,
                           const double *bathacrosstrack, const double *bathalongtrack, const double * /*ss*/,
                           const double * /*ssacrosstrack*/, const double * /*ssalongtrack*/, const char *comment,
                           int *error) try {
  constexpr const char *kName = "qzsys_swathplus_insert";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Store &s = *static_cast<Store *>(store_ptr);
  *error = QZ_ERROR_NONE;
  s.kind = kind;
  // A survey record for a descriptor of another format changes nothing but the kind.
  if (kind == QZ_DATA_DATA && d.format == QZF_SWPLSSXP) {
    auto &p = s.sxp_ping;
    // A store read from a projected file keeps projected positions, but a
    // descriptor that read no file (a writer's) has no projection, so the
    // caller's longitude and latitude came through as they are: the
    // store's projection is put in force on it and they are projected here.
    if (s.projection_set != 0 && d.projection_active == 0) {
      const char *id = s.projection.projection_id != nullptr ? s.projection.projection_id : "";
      if (qz_proj_init(verbose, id, &d.pjptr, error) != QZ_SUCCESS) {
        // A failed start may leave the pointer in an unknown state, so it is cleared. The ping's
        // time, position and points have not been touched yet.
        d.pjptr = nullptr;
        *error = QZ_ERROR_BAD_PROJECTION;
        return done(verbose, kName, QZ_FAILURE, error);
      }
      std::strncpy(d.projection_id, id, QZ_NAME_LENGTH - 1);
      d.projection_id[QZ_NAME_LENGTH - 1] = '\0';
      // Later calls on this descriptor skip this block and take navlon and navlat as already
      // projected.
      d.projection_active = 1;
      qz_proj_forward(verbose, d.pjptr, navlon, navlat, &navlon, &navlat, error);
      *error = QZ_ERROR_NONE;
    }
    // A store that held no SXP ping becomes one, or the writer would take
    // it for a record it cannot write and drop it.
    if (s.type != SWPLS_ID_PROCESSED_PING && s.type != SWPLS_ID_PROCESSED_PING2) s.type = SWPLS_ID_PROCESSED_PING2;
    for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
    // The time is held in both the store and the ping record, and the two have to agree;
    // insert_nav sets them together as well.
    s.time_d = p.time_d = time_d;
    // The base name is cut out of a local copy, which leaves the descriptor's file path intact.
    char path[QZ_PATH_MAXLINE];
    std::memcpy(path, d.file, sizeof path);
    path[sizeof path - 1] = '\0';
    int e = 0;
    qz_get_basename(verbose, path, &e);
    std::strncpy(p.linename, path, SWPLS_SIZE_LINENAME);
    // strncpy adds no terminator when the name fills the field, so the last byte is set here;
    // longer names are cut.
    p.linename[SWPLS_SIZE_LINENAME - 1] = '\0';
    p.easting = p.txer_e = navlon;
    p.northing = p.txer_n = navlat;
    p.heading = heading;
    const int n = nbath > 0 ? nbath : 0;
    p.nosampsfile = n;
    if (!grow(verbose, p.points, p.points_alloc, uint64_t(n), error)) {
      // The position and count already describe the new ping while its points have no room, so the
      // kind is cleared to stop the store passing as a complete survey record.
      s.kind = 0;
      return done(verbose, kName, QZ_FAILURE, error);
    }
    swpls_matrix m;
    set_identity(m);
    // This is the inverse of the chain in extract, with the steps in reverse order: turn to survey
    // axes first, then shift. Shifting first would swing the position itself about the survey
    // origin. At heading 90, a beam 10 m to starboard lands 10 m south of the transducer.
    rotate_y(m, heading * kDegToRad);
    translate(m, p.txer_e, 0.0, p.txer_n);
    for (int j = 0; j < n; j++) {
      swpls_point &q = p.points[j];
      const swpls_vector v = apply(m, bathacrosstrack[j], -bath[j], bathalongtrack[j]);
      // Samples are renumbered from 0 in beam order, so earlier sample numbers are not kept.
      q.sampnum = j;
      q.northing = v.z;
      q.easting = v.x;
      q.depth = static_cast<float>(-v.y);
      q.amp = amplitude_bits(amp[j]);
      q.status = beamflag[j] == QZ_FLAG_NONE ? 1 : 0;
    }
  } else if (kind == QZ_DATA_COMMENT) {
    if (time_d > 0.0) {
      for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
      s.time_d = time_d;
    } else {
      // A comment that comes without a time is stamped with the current one, and the calendar
      // fields are derived from it so that the two forms agree.
      s.time_d = static_cast<double>(std::time(nullptr));
      qz_get_date(verbose, s.time_d, s.time_i);
    }
    auto &c = s.comment;
    // The record keeps whole seconds in 32 bits. The limit of 2.0e9 is below the largest int32_t,
    // 2147483647, so the cast cannot overflow; times outside it and NaN are stored as 0.
    c.time_d = std::isfinite(s.time_d) && std::fabs(s.time_d) < 2.0e9 ? static_cast<int32_t>(s.time_d) : 0;
    c.microsec = 0;
    const size_t len = comment != nullptr ? strnlen(comment, SWPLS_MAX_COMMENT) : 0;
    // The count includes the terminator, so an empty or null comment has a count of 1, which still
    // passes the test in extract.
    c.nchars = static_cast<int32_t>(len + 1);
    if (!grow(verbose, c.message, c.nchars_alloc, uint64_t(c.nchars), error))
      return done(verbose, kName, QZ_FAILURE, error);
    if (len > 0) std::memcpy(c.message, comment, len);
    c.message[len] = '\0';
  }
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

// ---- navigation --------------------------------------------------------------

int qzsys_swathplus_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                double *draft, double *roll, double *pitch, double *heave, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_extract_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const Store &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  store_time(s, time_i, time_d);
  // Kind and time are already filled in here, so the caller has them even when the record is
  // refused.
  if (!is_sxp_ping(s)) return done(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const auto &p = s.sxp_ping;
  *navlon = p.txer_e;
  *navlat = p.txer_n;
  *speed = 0.0;
  *heading = p.heading;
  if (d.nfix > 0) {
    // The interpolation reports into a local variable, which keeps its outcome out of the caller's
    // error.
    int e = QZ_ERROR_NONE;
    qz_navint_prjinterp(verbose, &d, s.time_d, p.heading, 0.0, navlon, navlat, speed, &e);
  }
  *draft = p.txer_waterdepth;
  *roll = -p.roll;
  *pitch = p.pitch;
  *heave = -get_sxp_heave(p);
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

// Moves the points with the ping: from the old transducer position and
// attitude to the new ones. The new roll turns the same way as in the lever
// arm; the points end at the new transducer depth below the datum.
int qzsys_swathplus_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                               double time_d, double navlon, double navlat, double /*speed*/, double heading,
                               double draft, double roll, double pitch, double heave, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_insert_nav";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  Store &s = *static_cast<Store *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // Records without SXP points have no navigation to change, so they pass through unaltered and
  // count as success, whereas extract_nav refuses them.
  if (!is_sxp_ping(s)) return done(verbose, kName, QZ_SUCCESS, error);
  auto &p = s.sxp_ping;
  // Both arms are worked out before the ping's fields are overwritten below: a from the stored
  // attitude and b from the new one. The stored roll has the opposite sign to the roll argument,
  // hence the minus on one and not the other.
  const swpls_vector a = lever_arm(p, -p.roll * kDegToRad, -p.pitch * kDegToRad, p.heading * kDegToRad);
  const swpls_vector b = lever_arm(p, roll * kDegToRad, -pitch * kDegToRad, heading * kDegToRad);
  // Solves the relation in get_sxp_heave for the height. With a heave of -1.5 and b.y of -0.5 the
  // height is 2.0, so extract_nav will read back the same heave.
  const double height = -heave - b.y;
  swpls_matrix m;
  set_identity(m);
  // The steps down to the first rotate_z strip the old position, arm and attitude; the rest put on
  // the new ones in mirror order. Passing back exactly the stored position and attitude makes the
  // halves cancel, and the points stay put apart from rounding. A sign changed in one half needs
  // the same change in the other and in lever_arm.
  translate(m, -p.txer_e, p.height - p.tide, -p.txer_n);
  translate(m, -a.x, -a.y, -a.z);
  rotate_y(m, -p.heading * kDegToRad);
  rotate_x(m, p.pitch * kDegToRad);
  rotate_z(m, p.roll * kDegToRad);
  rotate_z(m, roll * kDegToRad);
  rotate_x(m, -pitch * kDegToRad);
  rotate_y(m, heading * kDegToRad);
  translate(m, b.x, b.y, b.z);
  // The tide is not an argument, so the ping's stored value serves both the old and the new
  // vertical offset.
  translate(m, navlon, -(height - p.tide), navlat);
  const int n = point_count(p);
  for (int j = 0; j < n; j++) {
    swpls_point &q = p.points[j];
    const swpls_vector v = apply(m, q.easting, -double(q.depth), q.northing);
    q.easting = v.x;
    q.northing = v.z;
    q.depth = static_cast<float>(-v.y);
  }
  for (int i = 0; i < 7; i++) s.time_i[i] = time_i[i];
  s.time_d = p.time_d = time_d;
  p.txer_e = p.easting = navlon;
  p.txer_n = p.northing = navlat;
  p.heading = heading;
  // The stored roll is the negative of the one exchanged with callers, matching the minus in
  // extract_nav; pitch is passed with its sign unchanged.
  p.roll = -roll;
  p.pitch = pitch;
  p.height = height;
  // The draft is the transducer depth extract_nav reports: keep it.
  p.txer_waterdepth = draft;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_swathplus_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                     double *transducer_depth, double *altitude, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_extract_altitude";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (!is_sxp_ping(s)) return done(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const auto &p = s.sxp_ping;
  *transducer_depth = p.txer_waterdepth;
  const int n = point_count(p);
  double sum = 0.0;
  int found = 0;
  // Averages up to the first 25 accepted points in stored order, not the ones nearest nadir.
  // Depths of 30 and 32 with a height of 2.0 and a tide of 0.5 give 31 - 1.5 = 29.5; with no
  // accepted point the altitude is 0.
  for (int j = 0; j < n && found < 25; j++)
    if (p.points[j].status != 0) {
      sum += p.points[j].depth;
      found++;
    }
  *altitude = found > 0 ? sum / found - (p.height - p.tide) : 0.0;
  *error = QZ_ERROR_NONE;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_swathplus_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                           double *ttimes, double *angles, double *angles_forward, double *angles_null,
                           double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_ttimes";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (!is_sxp_ping(s)) return done(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const auto &p = s.sxp_ping;
  *ssv = p.sos;
  *draft = 0.0;
  const int n = point_count(p);
  *nbeams = n;
  const double h = get_sxp_heave(p);
  swpls_matrix m;
  set_identity(m);
  // Unlike extract, this chain also shifts vertically, so that ranges start from height minus tide
  // below the datum and not from the datum itself.
  translate(m, -p.txer_e, p.height - p.tide, -p.txer_n);
  rotate_y(m, -p.heading * kDegToRad);
  for (int j = 0; j < n; j++) {
    const swpls_point &q = p.points[j];
    const swpls_vector v = apply(m, q.easting, -double(q.depth), q.northing);
    // For a point 30 m to starboard and 40 m below the origin, the range is 50 m, and at a sound
    // speed of 1500 m/s the two-way time is about 0.0667 s.
    const double r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    ttimes[j] = 2.0 * r / p.sos;
    const double along = std::atan2(v.z, -v.y) * kRadToDeg;
    // The across angle is measured from starboard through straight down: 90 is nadir, smaller
    // values lie to starboard and larger ones to port. The point 30 m out and 40 m down gives
    // 53.13 degrees. The along angle is zero at nadir and positive forward.
    const double across = std::atan2(-v.y, v.x) * kRadToDeg;
    int e = 0;
    qz_rollpitch_to_takeoff(verbose, along, across, &angles[j], &angles_forward[j], &e);
    angles_null[j] = 0.0;
    heave[j] = -h;
    alongtrack_offset[j] = 0.0;
  }
  *error = QZ_ERROR_NONE;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_swathplus_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                            int *detects, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_detects";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  // Only the kind is tested, so a survey record that is not an SXP ping succeeds with zero beams,
  // where ttimes and gains would refuse it.
  if (s.kind != QZ_DATA_DATA) return done(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  *nbeams = is_sxp_ping(s) ? point_count(s.sxp_ping) : 0;
  for (int j = 0; j < *nbeams; j++) detects[j] = kDetectPhase;
  *error = QZ_ERROR_NONE;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_swathplus_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                          double *pulse_length, double *receive_gain, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_gains";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &s = *static_cast<const Store *>(store_ptr);
  *kind = s.kind;
  if (!is_sxp_ping(s)) return done(verbose, kName, qz::fail_not_survey(s.kind, error), error);
  const auto &p = s.sxp_ping;
  *transmit_gain = p.txpower;
  *pulse_length = p.trnstime / p.frequency * 1000000.0;
  *receive_gain = p.analoggain;
  *error = QZ_ERROR_NONE;
  return done(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

// ---- copy --------------------------------------------------------------------

int qzsys_swathplus_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_swathplus_copy";
  trace_store(verbose, kName, sonarcore_ptr, store_ptr);
  const Store &from = *static_cast<const Store *>(store_ptr);
  Store &to = *static_cast<Store *>(copy_ptr);
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself would hand memcpy overlapping memory, which is undefined.
  if (&from == &to) return done(verbose, kName, QZ_SUCCESS, error);
  // The destination keeps its own buffers; only contents and counts change.
  Store keep = to;
  std::memcpy(&to, &from, sizeof(Store));
  auto &tp = to.sxp_ping;
  auto &ti = to.sxi_ping;
  // Without putting these pointers back, both stores would own the same buffers and deall would
  // free them twice. Each pointer is restored together with its count, because grow trusts the
  // pair. A new buffer added to the store needs the same treatment here.
  tp.points = keep.sxp_ping.points;
  tp.points_alloc = keep.sxp_ping.points_alloc;
  ti.samps_alloc = keep.sxi_ping.samps_alloc;
  ti.sampnum = keep.sxi_ping.sampnum;
  ti.angle = keep.sxi_ping.angle;
  ti.amplitude = keep.sxi_ping.amplitude;
  ti.quality = keep.sxi_ping.quality;
  to.projection.projection_id = keep.projection.projection_id;
  to.projection.nchars_alloc = keep.projection.nchars_alloc;
  to.comment.message = keep.comment.message;
  to.comment.nchars_alloc = keep.comment.nchars_alloc;

  int status = QZ_SUCCESS;
  const auto &fp = from.sxp_ping;
  // The whole allocation is copied, not just the points in use, so the record count copied above
  // means the same in both stores.
  if (fp.points != nullptr && fp.points_alloc > 0) {
    if (grow(verbose, tp.points, tp.points_alloc, fp.points_alloc, error))
      std::memcpy(tp.points, fp.points, static_cast<size_t>(fp.points_alloc * sizeof(swpls_point)));
    else
      status = QZ_FAILURE;
  }
  const auto &fi = from.sxi_ping;
  if (status == QZ_SUCCESS && fi.samps_alloc > 0 && fi.sampnum != nullptr && fi.angle != nullptr &&
      fi.amplitude != nullptr && fi.quality != nullptr) {
    const uint64_t n = fi.samps_alloc;
    // The four arrays share one stored count, but grow updates the count it is given. With a
    // single variable, going from 100 to 250 would enlarge the first array and then skip the other
    // three.
    uint64_t a = ti.samps_alloc, b = ti.samps_alloc, c = ti.samps_alloc, q = ti.samps_alloc;
    const bool ok = grow(verbose, ti.sampnum, a, n, error) && grow(verbose, ti.angle, b, n, error) &&
                    grow(verbose, ti.amplitude, c, n, error) && grow(verbose, ti.quality, q, n, error);
    // If any of the four fails, the shared count falls to 0, since it can no longer vouch for all
    // of them.
    ti.samps_alloc = ok ? std::max(ti.samps_alloc, n) : 0;
    if (ok) {
      std::memcpy(ti.sampnum, fi.sampnum, static_cast<size_t>(n * sizeof(uint16_t)));
      std::memcpy(ti.angle, fi.angle, static_cast<size_t>(n * sizeof(int16_t)));
      std::memcpy(ti.amplitude, fi.amplitude, static_cast<size_t>(n * sizeof(uint16_t)));
      std::memcpy(ti.quality, fi.quality, static_cast<size_t>(n));
    } else {
      status = QZ_FAILURE;
    }
  }
  const auto text = [&](char *&to_text, uint64_t &to_alloc, const char *from_text, uint64_t from_alloc) {
    if (from_text == nullptr || from_alloc == 0) {
      // A source without text empties the destination's text; otherwise the old string would
      // outlive the copy.
      if (to_text != nullptr && to_alloc > 0) to_text[0] = '\0';
      return;
    }
    if (!grow(verbose, to_text, to_alloc, from_alloc, error)) {
      // A failure is remembered while the remaining text is still copied, so the final status
      // covers both texts.
      status = QZ_FAILURE;
      return;
    }
    copy_text(to_text, from_text, to_alloc);
  };
  text(to.projection.projection_id, to.projection.nchars_alloc, from.projection.projection_id,
       from.projection.nchars_alloc);
  text(to.comment.message, to.comment.nchars_alloc, from.comment.message, from.comment.nchars_alloc);
  return done(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
