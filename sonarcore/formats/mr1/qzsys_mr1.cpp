// System modules of the two MR1 stores: one implementation over the store
// type, whose array sizes set the swath maxima.
#include "sonarcore/formats/mr1/qzsys_mr1.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_zeroed_store.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr double kBeamwidthXtrack = 0.1;  // degrees, set on every survey extract
constexpr double kBeamwidthLtrack = 2.0;
// Handed out by ttimes for each ping. It agrees with the half speed of 750 from which the driver
// makes format 61 travel times, so the two should change together.
constexpr double kSoundSpeed = 1500.0;
constexpr double kAnglesNull = 50.0;
constexpr int kDetectPhase = 2;
constexpr char kGood = 0;
// Marks a beam without a value. extract fills the flag array with it first, so beams it does not
// visit come out as null.
constexpr char kNull = QZ_FLAG_NULL;
// Given to negative depths and altitudes on the way out. On the way back only the QZ_FLAG_FLAG bit
// is tested, so a beam flagged in another way that has this bit is stored negative too.
constexpr char kManual = QZ_FLAG_MANUAL | QZ_FLAG_FLAG;

// The port array stands for both sides, here and in kPixels, so a store type needs equal array
// sizes to port and starboard.
template <typename S>
constexpr int kBath = static_cast<int>(std::extent_v<decltype(S::port_depth)>);
template <typename S>
constexpr int kPixels = static_cast<int>(std::extent_v<decltype(S::port_ss)>);

// A count as the arrays can hold it: below zero nothing, above the array its size.
int held(int count, int size) {
  // A negative count can reach a store, since read_ping and copy_record pass it on unchanged; here
  // it becomes zero.
  return std::clamp(count, 0, size);
}

// Places both sides in one swath, mirrored about a centre, with one empty beam between the centre
// and the first sample of each side. With 3 port and 5 starboard beams, nbath is 13 and c is 6:
// port takes 4, 3 and 2, nadir 6, starboard 8 to 12, while 0, 1, 5 and 7 stay empty.
template <typename S>
struct Layout {
  // The clamped counts; loops over the store's arrays use these and not the raw ones.
  int port_bath, stbd_bath, port_ss, stbd_ss;
  int nbath, nss, c, p;
  explicit Layout(const S &s)
      : port_bath(held(s.port_bath_count, kBath<S>)),
        stbd_bath(held(s.stbd_bath_count, kBath<S>)),
        port_ss(held(s.port_ss_count, kPixels<S>)),
        stbd_ss(held(s.stbd_ss_count, kPixels<S>)) {
    // Twice the wider side, plus the centre and the two gaps. Without any samples it is still 3,
    // with nadir in beam 1.
    nbath = 2 * std::max(port_bath, stbd_bath) + 3;
    const int m = std::max(port_ss, stbd_ss);
    // No pixels on either side means no sidescan at all, not an empty swath of 3. With 4 pixels on
    // the wider side nss is 11 and p is 5.
    nss = m > 0 ? 2 * m + 3 : 0;
    // With m beams on the wider side this is m + 1, so the outermost port beam falls on index 0
    // and the outermost starboard beam on nbath - 1.
    c = nbath / 2;
    p = nss / 2;
  }
};

void trace_store(int verbose, const char *name, const void *sonarcore_ptr, const void *store_ptr) {
  qz::trace::called(verbose, name);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\ndbg2       store_ptr:     %p\n", sonarcore_ptr, store_ptr);
}

// Failure of a survey-only operation on another kind.
int not_survey(int kind) {
  // For the operations that fail on anything but a ping. extract and insert do not use it, because
  // they handle comments and let other kinds succeed.
  return kind == QZ_DATA_COMMENT ? QZ_ERROR_COMMENT : QZ_ERROR_OTHER;
}

// 100 s and 250000 microseconds become 100.25. The calendar date is made from that sum, so the two
// outputs agree.
template <typename S>
void ping_time(const S &s, int time_i[7], double *time_d) {
  *time_d = s.sec + s.usec * 0.000001;
  qz_get_date(0, *time_d, time_i);
}

template <typename S>
void set_time(S &s, double time_d) {
  // Times outside the int range keep the old ones.
  int32_t sec = 0, usec = 0;
  // The split goes into locals first, so the two fields change together or not at all.
  if (!qz::split_seconds(time_d, &sec, &usec)) return;
  s.sec = sec;
  s.usec = usec;
}

// Flag and depth of a signed depth value.
void flag_depth(float depth, char &flag, double &bath) {
  // 120 is a good depth and -120 a flagged 120. Zero is a null beam, and so is NaN, which fails
  // both comparisons. take_sample does the reverse.
  if (depth > 0.0f) {
    flag = kGood;
    bath = depth;
  } else if (depth < 0.0f) {
    flag = kManual;
    bath = -depth;
  } else {
    flag = kNull;
    bath = 0.0;
  }
}

// The block is taken and given back by sizeof(S), so a store has to be released by the deall of
// its own type. If no memory is left, the caller's pointer is null afterwards.
template <typename S>
int alloc(int verbose, void *d, void **store_ptr, const char *name, int *error) {
  trace_store(verbose, name, d, store_ptr);
  // Starts like a reset record: a store never read from a file still writes
  // a header the readers accept.
  *store_ptr = qz::zeroed_store<sizeof(S)>();
  *error = QZ_ERROR_NONE;
  if (*store_ptr == nullptr) {
    *error = QZ_ERROR_NO_MEMORY;
    return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  }
  static_cast<S *>(*store_ptr)->mf_magic = QZSYS_MR1_MAGIC;
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

template <typename S>
int deall(int verbose, void *d, void **store_ptr, const char *name, int *error) {
  // A null address and a null store are both accepted, and the pointer is cleared even when the
  // release fails, so a second call finds nothing to do.
  trace_store(verbose, name, d, store_ptr != nullptr ? *store_ptr : nullptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (store_ptr != nullptr && *store_ptr != nullptr) {
    if (!qz::release_zeroed_store<sizeof(S)>(*store_ptr)) {
      *error = QZ_ERROR_BAD_DESCRIPTOR;
      status = QZ_FAILURE;
    }
    *store_ptr = nullptr;
  }
  return qz::trace::finish(verbose, name, status, error);
}

template <typename S>
int dimensions(int verbose, void *d, void *store_ptr, int *kind, int *nbath, int *namp, int *nss, const char *name,
               int *error) {
  trace_store(verbose, name, d, store_ptr);
  const auto &s = *static_cast<const S *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = *nss = 0;
  // Other kinds report sizes of zero. The sizes come from the same Layout as in extract, so the
  // two agree for a given ping.
  if (s.kind == QZ_DATA_DATA) {
    const Layout<S> l(s);
    *nbath = l.nbath;
    *nss = l.nss;
  }
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

template <typename S>
int extract(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d, double *navlon,
            double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss, char *beamflag,
            double *bath, double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
            double *ssalongtrack, char *comment, const char *name, int *error) {
  trace_store(verbose, name, d, store_ptr);
  const auto &s = *static_cast<const S *>(store_ptr);
  *kind = s.kind;
  if (s.kind == QZ_DATA_COMMENT) {
    // The caller's buffer has to take the store's whole comment array, not just the text. The last
    // byte is set to NUL in case the stored text has none.
    std::memcpy(comment, s.comment, sizeof(s.comment));
    comment[sizeof(s.comment) - 1] = '\0';
    return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
  }
  // Other kinds succeed with nothing but the kind set, so the caller has to look at it before
  // using the outputs.
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
  ping_time(s, time_i, time_d);
  *navlon = s.longitude;
  *navlat = s.latitude;
  *heading = s.heading;
  *speed = 0.0;
  auto &desc = *static_cast<qz_io_descriptor *>(d);
  desc.beamwidth_ltrack = kBeamwidthLtrack;
  desc.beamwidth_xtrack = kBeamwidthXtrack;
  // The arrays are cleared to the most this store type can hold, not to the size of this ping, so
  // nothing remains from a wider ping before it. The caller's arrays need that length even for a
  // narrow ping.
  constexpr int kBeamsMax = 2 * kBath<S> + 3;
  constexpr int kPixelsMax = 2 * kPixels<S> + 3;
  std::fill_n(beamflag, kBeamsMax, kNull);
  std::fill_n(bath, kBeamsMax, 0.0);
  std::fill_n(bathacrosstrack, kBeamsMax, 0.0);
  std::fill_n(bathalongtrack, kBeamsMax, 0.0);
  std::fill_n(ss, kPixelsMax, 0.0);
  std::fill_n(ssacrosstrack, kPixelsMax, 0.0);
  std::fill_n(ssalongtrack, kPixelsMax, 0.0);
  const Layout<S> l(s);
  *nbath = l.nbath;
  *namp = 0;
  *nss = l.nss;
  for (int i = 0; i < l.port_bath; i++) {
    // Stored samples run outwards from nadir while beams run from port to starboard, so the port
    // side is filled backwards from c - 2 and its distances change sign.
    const int j = l.c - 2 - i;
    flag_depth(s.port_depth[i], beamflag[j], bath[j]);
    bathacrosstrack[j] = -s.port_xtrack[i];
  }
  // The nadir depth is not stored but is the sonar's depth plus the altitude. At a pressure depth
  // of 200, an altitude of 300 gives a good 500 and -300 a flagged 500; zero leaves the null from
  // the fill.
  if (s.altitude > 0.0f) {
    beamflag[l.c] = kGood;
    bath[l.c] = s.pressure_depth + s.altitude;
  } else if (s.altitude < 0.0f) {
    beamflag[l.c] = kManual;
    bath[l.c] = s.pressure_depth - s.altitude;
  }
  for (int i = 0; i < l.stbd_bath; i++) {
    const int j = l.c + 2 + i;
    flag_depth(s.stbd_depth[i], beamflag[j], bath[j]);
    bathacrosstrack[j] = s.stbd_xtrack[i];
  }
  for (int i = 0; i < l.port_ss; i++) {
    ss[l.p - 2 - i] = s.port_ss[i];
    // Pixel distances are computed, not stored: an offset of 10 and a spacing of 2 put port pixel
    // 0 at -10 and pixel 3 at -16.
    ssacrosstrack[l.p - 2 - i] = -s.port_ss_offset - static_cast<float>(i) * s.pixel_spacing;
  }
  for (int i = 0; i < l.stbd_ss; i++) {
    ss[l.p + 2 + i] = s.stbd_ss[i];
    ssacrosstrack[l.p + 2 + i] = s.stbd_ss_offset + static_cast<float>(i) * s.pixel_spacing;
  }
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

// A sample from beam j, when the caller's arrays reach it.
void take_sample(int j, int nbath, const char *beamflag, const double *bath, const double *across, double sign,
                 float &depth, float &xtrack) {
  // A beam outside the caller's arrays leaves the stored sample as it was, so a narrower swath
  // changes only the samples near nadir.
  if (j < 0 || j >= nbath) return;
  // Stored as depth zero, which flag_depth turns into a null again. The distance is dropped with
  // it.
  if (beamflag[j] == kNull) {
    depth = 0.0f;
    xtrack = 0.0f;
    return;
  }
  // The flag goes into the sign: a flagged 120 is stored as -120. For port, sign is -1 and undoes
  // the change of sign made by extract, so -45 across is stored as 45.
  depth = static_cast<float>((beamflag[j] & QZ_FLAG_FLAG) != 0 ? -bath[j] : bath[j]);
  xtrack = static_cast<float>(sign * across[j]);
}

template <typename S>
int insert(int verbose, void *d, void *store_ptr, int kind, double time_d, double navlon, double navlat,
           double heading, int nbath, int nss, const char *beamflag, const double *bath,
           const double *bathacrosstrack, const double *ss, const char *comment, const char *name, int *error) {
  trace_store(verbose, name, d, store_ptr);
  auto &s = *static_cast<S *>(store_ptr);
  s.kind = kind;
  if (kind == QZ_DATA_COMMENT) {
    // A longer comment is cut. strncpy then leaves no NUL, and the byte it was not allowed to
    // write is set below.
    std::strncpy(s.comment, comment, sizeof(s.comment) - 1);
    s.comment[sizeof(s.comment) - 1] = '\0';
    return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
  }
  if (kind != QZ_DATA_DATA) return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
  set_time(s, time_d);
  // Negative longitudes are shifted by a full turn, so -70 is stored as 290; the same is done in
  // insert_nav.
  s.longitude = navlon < 0.0 ? navlon + 360.0 : navlon;
  s.latitude = navlat;
  s.heading = static_cast<float>(heading);
  // The counts already in the store, not nbath, decide how many samples are taken: insert edits
  // the samples of an existing ping and does not add any. With zero counts only the time,
  // position, heading and nadir change.
  const Layout<S> l(s);
  // Centre of the caller's swath, found as in Layout, so samples line up by their distance from
  // nadir even if nbath differs from the store's own width.
  const int c = nbath / 2;
  for (int i = 0; i < l.port_bath; i++)
    take_sample(c - 2 - i, nbath, beamflag, bath, bathacrosstrack, -1.0, s.port_depth[i], s.port_xtrack[i]);
  // False for an empty swath, which keeps the altitude. Otherwise the sum made in extract is
  // undone: at a pressure depth of 200, a good 500 gives 300 and a flagged 500 gives -300.
  if (c < nbath) {
    if (beamflag[c] == kNull)
      s.altitude = 0.0f;
    else if ((beamflag[c] & QZ_FLAG_FLAG) != 0)
      s.altitude = static_cast<float>(s.pressure_depth - bath[c]);
    else
      s.altitude = static_cast<float>(bath[c] - s.pressure_depth);
  }
  for (int i = 0; i < l.stbd_bath; i++)
    take_sample(c + 2 + i, nbath, beamflag, bath, bathacrosstrack, 1.0, s.stbd_depth[i], s.stbd_xtrack[i]);
  // With no pixels from the caller p is 0 and no index passes the range tests below, so the stored
  // sidescan is kept.
  const int p = nss / 2;
  for (int i = 0; i < l.port_ss; i++)
    if (const int j = p - 2 - i; j >= 0 && j < nss) s.port_ss[i] = static_cast<float>(ss[j]);
  for (int i = 0; i < l.stbd_ss; i++)
    if (const int j = p + 2 + i; j >= 0 && j < nss) s.stbd_ss[i] = static_cast<float>(ss[j]);
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

template <typename S>
int ttimes(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, double *tt, double *angles,
           double *angles_forward, double *angles_null, double *heave, double *alongtrack_offset, double *draft,
           double *ssv, const char *name, int *error) {
  trace_store(verbose, name, d, store_ptr);
  const auto &s = *static_cast<const S *>(store_ptr);
  *kind = s.kind;
  // Comments and other kinds fail here, where extract would succeed. The kind is set before the
  // failure, so the caller can still see what it had.
  if (s.kind != QZ_DATA_DATA) {
    *error = not_survey(s.kind);
    return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  }
  *ssv = kSoundSpeed;
  *draft = s.pressure_depth;
  const Layout<S> l(s);
  *nbeams = l.nbath;
  // Exactly nbath entries are cleared, so the gaps around nadir and the unused beams of the
  // narrower side read as zero; entries past nbath are not written.
  for (double *a : {tt, angles, angles_forward, angles_null, heave, alongtrack_offset}) std::fill_n(a, l.nbath, 0.0);
  for (int i = 0; i < l.port_bath; i++) {
    const int j = l.c - 2 - i;
    angles_null[j] = kAnglesNull;
    // The side is told by this angle, 180 to port and the zero from the fill to starboard, which
    // is why the beam angle itself goes out as a magnitude.
    angles_forward[j] = 180.0;
    // A null beam keeps zero time and angle even if the store has values for it, as it can after
    // compute_travel_times.
    if (s.port_depth[i] != 0.0f) {
      tt[j] = s.port_tt[i];
      angles[j] = std::fabs(s.port_angle[i]);
    }
  }
  // Nadir looks straight down, so its angles stay at zero and only the time is filled in.
  tt[l.c] = s.nadir_tt;
  for (int i = 0; i < l.stbd_bath; i++) {
    const int j = l.c + 2 + i;
    angles_null[j] = kAnglesNull;
    if (s.stbd_depth[i] != 0.0f) {
      tt[j] = s.stbd_tt[i];
      angles[j] = std::fabs(s.stbd_angle[i]);
    }
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

template <typename S>
int detects(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, int *det, const char *name, int *error) {
  trace_store(verbose, name, d, store_ptr);
  const auto &s = *static_cast<const S *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = not_survey(s.kind);
    return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  }
  *nbeams = Layout<S>(s).nbath;
  // Nulls and empty beams get the same value as the others, so this array does not tell whether a
  // beam holds a depth; the flags from extract do.
  std::fill_n(det, *nbeams, kDetectPhase);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

// The sonar's depth comes out as a magnitude, the altitude as stored with its sign. Neither
// depends on the sample counts, so no Layout is needed.
template <typename S>
int extract_altitude(int verbose, void *d, void *store_ptr, int *kind, double *transducer_depth, double *altitude,
                     const char *name, int *error) {
  trace_store(verbose, name, d, store_ptr);
  const auto &s = *static_cast<const S *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = not_survey(s.kind);
    return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  }
  *transducer_depth = std::fabs(s.pressure_depth);
  *altitude = s.altitude;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

template <typename S>
int extract_nav(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d, double *navlon,
                double *navlat, double *speed, double *heading, double *draft, double *roll, double *pitch,
                double *heave, const char *name, int *error) {
  trace_store(verbose, name, d, store_ptr);
  const auto &s = *static_cast<const S *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    *error = not_survey(s.kind);
    return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  }
  // Past this point speed and heave are set to constant zeros, and draft is the pressure depth,
  // the field that insert_nav writes back.
  ping_time(s, time_i, time_d);
  *navlon = s.longitude;
  *navlat = s.latitude;
  *heading = s.heading;
  *speed = 0.0;
  *draft = s.pressure_depth;
  *roll = s.roll;
  *pitch = s.pitch;
  *heave = 0.0;
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

template <typename S>
int insert_nav(int verbose, void *d, void *store_ptr, double time_d, double navlon, double navlat, double heading,
               double draft, double roll, double pitch, const char *name, int *error) {
  trace_store(verbose, name, d, store_ptr);
  auto &s = *static_cast<S *>(store_ptr);
  // Other kinds are left untouched and still report success, unlike in extract_nav.
  if (s.kind == QZ_DATA_DATA) {
    set_time(s, time_d);
    s.heading = static_cast<float>(heading);
    // extract builds the nadir depth from this field: with an altitude of 300, a draft changed
    // from 200 to 210 moves nadir from 500 to 510. The side samples hold their own depths and do
    // not move.
    s.pressure_depth = static_cast<float>(draft);
    s.roll = static_cast<float>(roll);
    s.pitch = static_cast<float>(pitch);
    s.longitude = navlon < 0.0 ? navlon + 360.0 : navlon;
    s.latitude = navlat;
  }
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

}  // namespace

// Generates the entry points of one store, with P as the name prefix and S as the store type.
// Parameters without a name are accepted and ignored, but they have to keep their place because
// callers pass arguments by position. The copy takes the whole struct, whatever the counts, and
// does nothing when both pointers are equal, since memcpy does not allow overlapping blocks.
#define QZSYS_MR1_DEFINE(P, S)                                                                                        \
  int P##_alloc(int verbose, void *d, void **store_ptr, int *error) try {                                             \
    return alloc<S>(verbose, d, store_ptr, #P "_alloc", error);                                                        \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)                                                                                               \
  int P##_deall(int verbose, void *d, void **store_ptr, int *error) try {                                             \
    return deall<S>(verbose, d, store_ptr, #P "_deall", error);                                                       \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)                                                                                               \
  int P##_dimensions(int verbose, void *d, void *store_ptr, int *kind, int *nbath, int *namp, int *nss, int *error)   \
  try {                                                                                                               \
    return dimensions<S>(verbose, d, store_ptr, kind, nbath, namp, nss, #P "_dimensions", error);                     \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)                                                                                               \
  int P##_extract(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d, double *navlon,    \
                  double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss, char *beamflag,    \
                  double *bath, double *, double *bathacrosstrack, double *bathalongtrack, double *ss,               \
                  double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) try {                       \
    return extract<S>(verbose, d, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, nbath, namp, nss,  \
                      beamflag, bath, bathacrosstrack, bathalongtrack, ss, ssacrosstrack, ssalongtrack, comment,      \
                      #P "_extract", error);                                                                          \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)                                                                                               \
  int P##_insert(int verbose, void *d, void *store_ptr, int kind, const int *, double time_d, double navlon,          \
                 double navlat, double, double heading, int nbath, int, int nss, const char *beamflag,               \
                 const double *bath, const double *, const double *bathacrosstrack, const double *, const double *ss, \
                 const double *, const double *, const char *comment, int *error) try {                              \
    return insert<S>(verbose, d, store_ptr, kind, time_d, navlon, navlat, heading, nbath, nss, beamflag, bath,        \
                     bathacrosstrack, ss, comment, #P "_insert", error);                                              \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)                                                                                               \
  int P##_ttimes(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, double *tt, double *angles,           \
                 double *angles_forward, double *angles_null, double *heave, double *alongtrack_offset,               \
                 double *draft, double *ssv, int *error) try {                                                        \
    return ttimes<S>(verbose, d, store_ptr, kind, nbeams, tt, angles, angles_forward, angles_null, heave,             \
                     alongtrack_offset, draft, ssv, #P "_ttimes", error);                                             \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)                                                                                               \
  int P##_detects(int verbose, void *d, void *store_ptr, int *kind, int *nbeams, int *det, int *error) try {          \
    return detects<S>(verbose, d, store_ptr, kind, nbeams, det, #P "_detects", error);                                \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)                                                                                               \
  int P##_extract_altitude(int verbose, void *d, void *store_ptr, int *kind, double *transducer_depth,                \
                           double *altitude, int *error) try {                                                        \
    return extract_altitude<S>(verbose, d, store_ptr, kind, transducer_depth, altitude, #P "_extract_altitude",       \
                               error);                                                                                \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)                                                                                               \
  int P##_extract_nav(int verbose, void *d, void *store_ptr, int *kind, int time_i[7], double *time_d,                \
                      double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,    \
                      double *pitch, double *heave, int *error) try {                                                 \
    return extract_nav<S>(verbose, d, store_ptr, kind, time_i, time_d, navlon, navlat, speed, heading, draft, roll,   \
                          pitch, heave, #P "_extract_nav", error);                                                    \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)                                                                                               \
  int P##_insert_nav(int verbose, void *d, void *store_ptr, const int *, double time_d, double navlon, double navlat, \
                     double, double heading, double draft, double roll, double pitch, double, int *error) try {      \
    return insert_nav<S>(verbose, d, store_ptr, time_d, navlon, navlat, heading, draft, roll, pitch,                  \
                         #P "_insert_nav", error);                                                                    \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)                                                                                               \
  int P##_copy(int verbose, void *d, void *store_ptr, void *copy_ptr, int *error) try {                              \
    trace_store(verbose, #P "_copy", d, store_ptr);                                                                   \
    if (copy_ptr != store_ptr) std::memcpy(copy_ptr, store_ptr, sizeof(S));                                           \
    return qz::trace::finish(verbose, #P "_copy", QZ_SUCCESS, error);                                                 \
  }                                                                                                                   \
  QZ_ENTRY_CATCH(error)

extern "C" {
// The same word serves as function prefix and as type name. The driver uses this first store for
// two of its formats, so a change to its struct reaches both.
QZSYS_MR1_DEFINE(qzsys_mr1, qzsys_mr1)
QZSYS_MR1_DEFINE(qzsys_mr1b, qzsys_mr1b)
}
