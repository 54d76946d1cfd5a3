// Record access of the kmall store: time, navigation, beams, amplitudes,
// sidescan, comments, profiles, travel times and the deep copy.
//
// Beams are the soundings of the ping walked fan by fan (fans 0..num_mrz-1),
// each fan's main soundings and then its extra detections; the walk stops at
// 2048 beams, the size of the beam arrays the store's records describe.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_kmbes.h"

namespace {

// Speeds are metres per second in the store and kilometres per hour at the interface: extraction
// multiplies by this factor and insertion divides by it, so 5 m/s is reported as 18 km/h and
// stored again as 5.
constexpr double kMpsToKmph = 3.6;
// Empty sidescan pixels have two forms: this value inside the record, and kSsNull in the arrays
// exchanged with callers. Extraction and insertion translate between them.
constexpr float kSsNullStored = 32767.0f;
// Insertion tests for this value by exact equality, so callers must pass it unchanged; a value
// merely close to it would be stored as a real sample.
constexpr double kSsNull = -1000000000.0;
constexpr int kMaxBeams = QZSYS_KMBES_MAX_NUM_BEAMS;

// The cast is unchecked. Callers dereference the result at once, so the pointer must be non-null
// and refer to a qzsys_kmbes.
qzsys_kmbes *as_store(void *p) {
  return static_cast<qzsys_kmbes *>(p);
}

// The stored fan count is clamped rather than trusted, because it bounds the indexing of the mrz
// and xqt arrays; a negative count gives no fans.
int fans_of(const qzsys_kmbes &s) {
  return std::clamp(s.num_mrz, 0, QZSYS_KMBES_MAX_NUM_MRZ_DGMS);
}

// Main soundings and extra detections lie back to back in one array, so their sum is the fan's
// length and a single index covers both.
int soundings_of(const qzsys_kmbes_mrz &m) {
  return std::min(m.rxInfo.numSoundingsMaxMain + m.rxInfo.numExtraDetections, kMaxBeams);
}

// Calls each(fan, sounding, beam) in beam order; returns the beams walked.
template <typename Each>
int walk_beams(const qzsys_kmbes &s, Each &&each) {
  // The beam number runs on across fans: with fans of 400 and 300 soundings, sounding 0 of the
  // second fan is beam 400. The methods that use this walk therefore agree on which sounding a
  // beam number means, and their per-beam arrays can be matched by index.
  int beam = 0;
  for (int f = 0; f < fans_of(s); f++) {
    const int n = soundings_of(s.mrz[f]);
    for (int i = 0; i < n && beam < kMaxBeams; i++, beam++) each(f, i, beam);
  }
  return beam;
}

// Answer of an operation that serves only survey (or profile) records.
int not_served(int kind, int *error) {
  *error = kind == QZ_DATA_COMMENT ? QZ_ERROR_COMMENT : QZ_ERROR_OTHER;
  // The return value is passed straight to the trace helper by callers, which also hand over the
  // error code set here: a comment record gets its own code, any other kind the general one.
  return QZ_FAILURE;
}

// The calendar fields and the seconds are stored side by side and neither is derived from the
// other here, so the caller has to pass a consistent pair.
void set_time(qzsys_kmbes &s, const int time_i[7], double time_d) {
  std::copy(time_i, time_i + 7, s.time_i);
  s.time_d = time_d;
}

void copy_time(const qzsys_kmbes &s, int time_i[7], double *time_d) {
  std::copy(s.time_i, s.time_i + 7, time_i);
  *time_d = s.time_d;
}

// Grows an owned array to hold `need` bytes, in steps of 1024 past the need
// rounded down; the part beyond `need` is zeroed by the caller.
template <typename T>
bool grow_owned(int verbose, T *&array, uint64_t &alloc, std::size_t need, int *status, int *error) {
  // Capacity alone is not enough: a null array is allocated even when the recorded capacity would
  // cover the need.
  if (alloc >= need && array != nullptr) return true;
  // Sizes are in bytes, not elements. A need of 1000 gives 1024 and a need of 1024 gives 2048, so
  // the result is always larger than the need and small increases between pings seldom cause
  // another reallocation.
  const std::size_t size = (need / 1024) * 1024 + 1024;
  *status = qz_reallocd(verbose, __FILE__, __LINE__, size, reinterpret_cast<void **>(&array), error);
  if (*status != QZ_SUCCESS) {
    // Capacity zero marks the array as holding nothing usable, so a later call tries again instead
    // of writing through it.
    alloc = 0;
    return false;
  }
  alloc = size;
  return true;
}

// Fills a destination array in two parts, data first and zeros after, so samples left from an
// earlier, longer ping cannot show up behind the new ones. Both sizes are bytes, whatever T is,
// which is why the tail is addressed through a char pointer.
template <typename T>
void copy_samples(T *to, uint64_t alloc, const T *from, std::size_t bytes) {
  // The test keeps memcpy from being called for an empty copy, where the source may be null.
  if (bytes > 0) std::memcpy(to, from, bytes);
  if (alloc > bytes) std::memset(reinterpret_cast<char *>(to) + bytes, 0, alloc - bytes);
}

}  // namespace

extern "C" {

// Reads the current record into the caller's arrays, choosing the source by the store's kind. Only
// the outputs that belong to that kind are written: a comment fills no navigation or counts, and a
// kind without a case yields just kind and time, still with success. Callers must look at kind
// before using the rest.
int qzsys_kmbes_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                        double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                        char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                        double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  qzsys_kmbes &s = *as_store(store_ptr);
  *kind = s.kind;
  copy_time(s, time_i, time_d);
  // Position and speed for several kinds come from the first fan's xqt record. It stays in the
  // store between records, so a heading or sonar depth record reports the position last held
  // there.
  const qzsys_kmbes_xqt &x = s.xqt[0];
  auto nav_from_ping = [&] {
    *navlon = x.longitude;
    *navlat = x.latitude;
    *speed = x.speed * kMpsToKmph;
  };
  // Records without soundings set all three counts to zero, so a caller looping over the counts
  // does not reuse those of an earlier ping.
  auto no_beams = [&] { *nbath = *namp = *nss = 0; };
  switch (s.kind) {
    case QZ_DATA_DATA: {
      nav_from_ping();
      *heading = x.heading;
      // The descriptor is optional here. When present, extraction has a side effect on it: the
      // beam widths are refreshed from the first fan of this ping.
      if (d != nullptr) {
        d->beamwidth_xtrack = s.mrz[0].pingInfo.receiveArraySizeUsed_deg;
        d->beamwidth_ltrack = s.mrz[0].pingInfo.transmitArraySizeUsed_deg;
      }
      const int n = walk_beams(s, [&](int f, int i, int b) {
        const qzsys_kmbes_mrz &m = s.mrz[f];
        const qzsys_kmbes_mrz_sounding &so = m.sounding[i];
        // Stored depths are relative to the reference point, returned ones to the water level.
        // With z at 52.5 and the water level at -1.5 the result is 54.0; insertion adds the level
        // back and recovers 52.5.
        bath[b] = static_cast<double>(so.z_reRefPoint_m) - m.pingInfo.z_waterLevelReRefPoint_m;
        beamflag[b] = static_cast<char>(so.beamflag);
        bathacrosstrack[b] = so.y_reRefPoint_m;
        bathalongtrack[b] = so.x_reRefPoint_m;
        amp[b] = so.reflectivity1_dB;
      });
      *nbath = *namp = n;
      *nss = std::clamp(s.xqs.pixels_ss, 0, QZSYS_KMBES_MAX_PIXELS);
      // The store is modified during extraction: qzsys_kmbes_dimensions reports num_pixels, so it
      // has to agree with the count just returned.
      s.num_pixels = *nss;
      // Selects rather than branches: the loop vectorises.
      const double pixel_size = s.xqs.pixel_size;
      // The loop fills the full pixel width whatever the pixel count says, so the three sidescan
      // arrays must have room for QZSYS_KMBES_MAX_PIXELS values.
      for (int i = 0; i < QZSYS_KMBES_MAX_PIXELS; i++) {
        // The middle pixel lies at distance zero. With 2048 pixels of 0.5 m, pixel 0 is at -512 m,
        // pixel 1024 at 0 and pixel 2047 at 511.5 m.
        ssacrosstrack[i] = (i - QZSYS_KMBES_MAX_PIXELS / 2) * pixel_size;
        const float v = s.xqs.ss[i];
        const float along = s.xqs.ss_alongtrack[i];
        // The value 127 counts as empty only together with an along-track distance of exactly
        // zero; otherwise it is a valid sample. A pixel that synthesis left at -1000000000 needs
        // no test, since a float holds that number exactly and it passes through as kSsNull.
        const bool null = (v == kSsNullStored) | ((v == 127.0f) & (along == 0.0f));
        ss[i] = null ? kSsNull : static_cast<double>(v);
        ssalongtrack[i] = null ? 0.0 : static_cast<double>(along);
      }
      break;
    }
    case QZ_DATA_NAV:
    case QZ_DATA_NAV2: {
      // Both navigation kinds share one record layout and differ only in which member of the store
      // holds it.
      const qzsys_kmbes_spo &p = s.kind == QZ_DATA_NAV ? s.spo : s.cpo;
      *navlon = p.correctedLong_deg;
      *navlat = p.correctedLat_deg;
      *speed = p.speedOverGround_mPerSec * kMpsToKmph;
      *heading = p.courseOverGround_deg;
      no_beams();
      break;
    }
    case QZ_DATA_HEADING:
      nav_from_ping();
      *heading = s.sha.sensorData[0].headingCorrected_deg;
      no_beams();
      break;
    case QZ_DATA_NAV1: {
      // Only the first sample of the record is used. Speed is the length of the horizontal
      // velocity: 3 m/s north and 4 m/s east give 5 m/s, returned as 18 km/h.
      const qzsys_kmbes_skm_binary &k = s.skm.sample[0].KMdefault;
      *navlon = k.longitude_deg;
      *navlat = k.latitude_deg;
      *speed = std::sqrt(static_cast<double>(k.velNorth) * k.velNorth + static_cast<double>(k.velEast) * k.velEast) *
               kMpsToKmph;
      *heading = k.heading_deg;
      no_beams();
      break;
    }
    case QZ_DATA_SONARDEPTH:
      nav_from_ping();
      *heading = x.heading;
      no_beams();
      break;
    case QZ_DATA_COMMENT: {
      // The comment buffer holds QZ_COMMENT_MAXLINE bytes, terminator included.
      const std::size_t n =
          strnlen(s.xqc.comment, std::min<std::size_t>(QZSYS_KMBES_MAX_XQ_TEXT, QZ_COMMENT_MAXLINE - 1));
      std::memcpy(comment, s.xqc.comment, n);
      // The terminator is written by hand because only n text bytes are copied; n is at most
      // QZ_COMMENT_MAXLINE - 1, so this index stays inside the buffer.
      comment[n] = '\0';
      break;
    }
    default:
      break;
  }
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

int qzsys_kmbes_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                       double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                       const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                       const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                       const double *ssalongtrack, const char *comment, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  qzsys_kmbes &s = *as_store(store_ptr);
  // The kind given by the caller replaces the store's own before anything else, so later calls
  // that dispatch on the store see the inserted record type even when no case below matches it.
  s.kind = kind;
  switch (kind) {
    case QZ_DATA_DATA: {
      set_time(s, time_i, time_d);
      // Navigation goes to the first fan's xqt record because extraction reads it from there. A
      // ping without fans leaves the record alone.
      if (fans_of(s) > 0) {
        s.xqt[0].longitude = navlon;
        s.xqt[0].latitude = navlat;
        s.xqt[0].heading = heading;
        s.xqt[0].speed = static_cast<float>(speed / kMpsToKmph);
      }
      // Each fan carries its own copy of position and heading, so all of them are updated to keep
      // the fans of a ping consistent.
      for (int f = 0; f < fans_of(s); f++) {
        s.mrz[f].pingInfo.longitude_deg = navlon;
        s.mrz[f].pingInfo.latitude_deg = navlat;
        s.mrz[f].pingInfo.headingVessel_deg = static_cast<float>(heading);
      }
      // The number of beams comes from the store's fans, not from the caller's counts, so the beam
      // arrays must cover every sounding the store already holds. The walk order is that of
      // extraction, which puts each edited beam back into the sounding it came from.
      walk_beams(s, [&](int f, int i, int b) {
        qzsys_kmbes_mrz &m = s.mrz[f];
        qzsys_kmbes_mrz_sounding &so = m.sounding[i];
        // The water level of this sounding's own fan is added, since fans may differ in it; this
        // undoes the subtraction made in extraction.
        so.z_reRefPoint_m = static_cast<float>(m.pingInfo.z_waterLevelReRefPoint_m + bath[b]);
        so.beamflag = static_cast<uint8_t>(beamflag[b]);
        so.y_reRefPoint_m = static_cast<float>(bathacrosstrack[b]);
        so.x_reRefPoint_m = static_cast<float>(bathalongtrack[b]);
        so.reflectivity1_dB = static_cast<float>(amp[b]);
      });
      s.xqs.pixels_ss = std::clamp(nss, 0, QZSYS_KMBES_MAX_PIXELS);
      // As in extraction, all pixels are transferred and not only the first nss, so the input
      // arrays must be of full width.
      for (int i = 0; i < QZSYS_KMBES_MAX_PIXELS; i++) {
        // An empty pixel is stored with a zero along-track distance, and extraction turns the pair
        // back into kSsNull and 0.
        if (ss[i] == kSsNull) {
          s.xqs.ss[i] = kSsNullStored;
          s.xqs.ss_alongtrack[i] = 0.0f;
        } else {
          s.xqs.ss[i] = static_cast<float>(ss[i]);
          s.xqs.ss_alongtrack[i] = static_cast<float>(ssalongtrack[i]);
        }
      }
      break;
    }
    case QZ_DATA_COMMENT: {
      qzsys_kmbes_xqc &c = s.xqc;
      // Clearing the whole buffer first removes the tail of a longer earlier comment and also
      // supplies the terminator, as at most QZSYS_KMBES_MAX_XQ_TEXT - 1 bytes are copied next.
      std::memset(c.comment, 0, sizeof(c.comment));
      const std::size_t n = comment != nullptr ? strnlen(comment, QZSYS_KMBES_MAX_XQ_TEXT - 1) : 0;
      if (n > 0) std::memcpy(c.comment, comment, n);
      // The text is padded to an even length behind 56 bytes of fixed size: 5 characters give 56 +
      // 5 + 1 = 62, and 4 give 60.
      c.header.numBytesDgm = static_cast<uint32_t>(56 + n + n % 2);
      // Exactly four characters are copied, without a terminator, so the field must not be read as
      // a C string.
      std::memcpy(c.header.dgmType, "#XQC", 4);
      c.header.dgmVersion = 0;
      c.header.systemID = 0;
      c.header.echoSounderID = 0;
      double t = time_d;
      int when[7];
      std::copy(time_i, time_i + 7, when);
      // A time within one second of zero is taken as not set, and the comment is stamped with the
      // current clock. The calendar fields are recomputed with it so both forms of the time agree.
      if (std::fabs(t) < 1.0) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        t = static_cast<double>(now.tv_sec) + 1.0e-9 * static_cast<double>(now.tv_nsec);
        qz_get_date(verbose, t, when);
      }
      set_time(s, when, t);
      // Negative times are raised to zero here; the fraction below then comes out negative and is
      // stored as zero too.
      const double whole = std::floor(std::max(t, 0.0));
      // Converting a double outside the range of uint32_t is undefined, so larger, infinite and
      // not-a-number values become 0. The comparison is written so that not-a-number fails it.
      c.header.time_sec = whole < 4294967295.0 ? static_cast<uint32_t>(whole) : 0u;
      // A time of no number, or an infinite one, gives no fraction.
      const double fraction = (t - whole) * 1.0e9;
      // The upper limit keeps the field below one full second even if the multiplication rounds
      // up. A time of 1.5 gives 1 second and 500000000 nanoseconds.
      c.header.time_nanosec = fraction >= 0.0 ? static_cast<uint32_t>(std::min(fraction, 999999999.0)) : 0u;
      break;
    }
    case QZ_DATA_NAV:
    case QZ_DATA_NAV2: {
      set_time(s, time_i, time_d);
      qzsys_kmbes_spo &p = kind == QZ_DATA_NAV ? s.spo : s.cpo;
      p.correctedLong_deg = navlon;
      p.correctedLat_deg = navlat;
      p.courseOverGround_deg = static_cast<float>(heading);
      p.speedOverGround_mPerSec = static_cast<float>(speed / kMpsToKmph);
      break;
    }
    case QZ_DATA_HEADING:
      set_time(s, time_i, time_d);
      s.sha.sensorData[0].headingCorrected_deg = static_cast<float>(heading);
      break;
    case QZ_DATA_NAV1: {
      set_time(s, time_i, time_d);
      qzsys_kmbes_skm_binary &k = s.skm.sample[0].KMdefault;
      k.longitude_deg = navlon;
      k.latitude_deg = navlat;
      k.heading_deg = static_cast<float>(heading);
      break;
    }
    default:
      break;
  }
  (void)nbath;
  (void)namp;
  (void)ssacrosstrack;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

// Gives navigation and attitude for the kinds that can supply them. Unlike qzsys_kmbes_extract it
// fails for the others, but only after kind, time and draft have been written, so those outputs
// are changed even on failure.
int qzsys_kmbes_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                            double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                            double *pitch, double *heave, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  const qzsys_kmbes &s = *as_store(store_ptr);
  *kind = s.kind;
  copy_time(s, time_i, time_d);
  const qzsys_kmbes_xqt &x = s.xqt[0];
  *draft = s.mrz[0].pingInfo.txTransducerDepth_m;
  auto ping_nav = [&] {
    *navlon = x.longitude;
    *navlat = x.latitude;
    *speed = x.speed * kMpsToKmph;
  };
  // Only the NAV1 record is read for its own attitude; the other kinds served here take roll,
  // pitch and heave from the first fan's xqt record.
  auto ping_motion = [&] {
    *roll = x.roll;
    *pitch = x.pitch;
    *heave = x.heave;
  };
  switch (s.kind) {
    case QZ_DATA_DATA:
      ping_nav();
      *heading = s.mrz[0].pingInfo.headingVessel_deg;
      ping_motion();
      break;
    case QZ_DATA_NAV:
    case QZ_DATA_NAV2: {
      const qzsys_kmbes_spo &p = s.kind == QZ_DATA_NAV ? s.spo : s.cpo;
      *navlon = p.correctedLong_deg;
      *navlat = p.correctedLat_deg;
      *speed = p.speedOverGround_mPerSec * kMpsToKmph;
      *heading = p.courseOverGround_deg;
      ping_motion();
      break;
    }
    case QZ_DATA_HEADING:
      ping_nav();
      *heading = s.sha.sensorData[0].headingCorrected_deg;
      ping_motion();
      break;
    case QZ_DATA_NAV1: {
      const qzsys_kmbes_skm_binary &k = s.skm.sample[0].KMdefault;
      *navlon = k.longitude_deg;
      *navlat = k.latitude_deg;
      *speed = std::sqrt(static_cast<double>(k.velNorth) * k.velNorth + static_cast<double>(k.velEast) * k.velEast) *
               kMpsToKmph;
      *heading = k.heading_deg;
      *roll = k.roll_deg;
      *pitch = k.pitch_deg;
      *heave = k.heave_m;
      break;
    }
    case QZ_DATA_SONARDEPTH:
      ping_nav();
      *heading = s.mrz[0].pingInfo.headingVessel_deg;
      *draft = s.sde.depthUsed_m;
      ping_motion();
      break;
    // The failure status and the error code are both produced by not_served, which is why no code
    // is assigned here.
    default:
      return qz::trace::finish(verbose, __func__, not_served(s.kind, error), error);
  }
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

// Works on the record already in the store and takes no kind argument, so the store's kind must be
// right beforehand. Kinds without a case are left untouched, time included, and the call still
// succeeds. Attitude and draft are written for survey pings only.
int qzsys_kmbes_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                           double navlon, double navlat, double speed, double heading, double draft, double roll,
                           double pitch, double heave, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  qzsys_kmbes &s = *as_store(store_ptr);
  switch (s.kind) {
    case QZ_DATA_DATA:
      set_time(s, time_i, time_d);
      for (int f = 0; f < fans_of(s); f++) {
        qzsys_kmbes_mrz_ping_info &p = s.mrz[f].pingInfo;
        p.longitude_deg = navlon;
        p.latitude_deg = navlat;
        p.headingVessel_deg = static_cast<float>(heading);
        p.txTransducerDepth_m = static_cast<float>(draft - heave);
        qzsys_kmbes_xqt &x = s.xqt[f];
        x.speed = static_cast<float>(speed / kMpsToKmph);
        x.sensordepth = draft - heave;
        x.roll = static_cast<float>(roll);
        x.pitch = static_cast<float>(pitch);
        x.heave = static_cast<float>(heave);
      }
      break;
    case QZ_DATA_NAV:
    case QZ_DATA_NAV2: {
      set_time(s, time_i, time_d);
      qzsys_kmbes_spo &p = s.kind == QZ_DATA_NAV ? s.spo : s.cpo;
      p.correctedLong_deg = navlon;
      p.correctedLat_deg = navlat;
      p.courseOverGround_deg = static_cast<float>(heading);
      p.speedOverGround_mPerSec = static_cast<float>(speed / kMpsToKmph);
      break;
    }
    case QZ_DATA_NAV1: {
      set_time(s, time_i, time_d);
      qzsys_kmbes_skm_binary &k = s.skm.sample[0].KMdefault;
      k.longitude_deg = navlon;
      k.latitude_deg = navlat;
      k.heading_deg = static_cast<float>(heading);
      break;
    }
    default:
      break;
  }
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

int qzsys_kmbes_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transducer_depth,
                                 double *altitude, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  const qzsys_kmbes &s = *as_store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, __func__, not_served(s.kind, error), error);
  *transducer_depth = s.mrz[0].pingInfo.txTransducerDepth_m;
  // The start value is a distance beyond any plausible sounding, so the first usable one replaces
  // it. If every sounding is flagged, the altitude returned is 0.
  double best = 999999.9, found = 0.0;
  walk_beams(s, [&](int f, int i, int) {
    const qzsys_kmbes_mrz_sounding &so = s.mrz[f].sounding[i];
    // Picks the unflagged sounding with the smallest across-track distance on either side. With
    // distances -3, 1.5 and -1.5 it takes the second, because the strict comparison keeps the
    // earlier of two equals.
    if ((so.beamflag & QZ_FLAG_FLAG) == 0 && std::fabs(so.y_reRefPoint_m) < best) {
      best = std::fabs(so.y_reRefPoint_m);
      found = so.z_reRefPoint_m;
    }
  });
  *altitude = found;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

int qzsys_kmbes_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                            double *velocity, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  const qzsys_kmbes &s = *as_store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_VELOCITY_PROFILE) return qz::trace::finish(verbose, __func__, not_served(s.kind, error), error);
  *nsvp = std::min<int>(s.svp.numSamples, QZSYS_KMBES_MAX_SVP_POINTS);
  // The stored sample count is capped at the array size before the loop, so an excessive count
  // cannot read past sensorData; depth and velocity must have room for that many points.
  for (int i = 0; i < *nsvp; i++) {
    depth[i] = s.svp.sensorData[i].depth_m;
    velocity[i] = s.svp.sensorData[i].soundVelocity_mPerSec;
  }
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

int qzsys_kmbes_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                           const double *velocity, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  qzsys_kmbes &s = *as_store(store_ptr);
  // For any other kind the profile is ignored and the store stays unchanged, yet the call reports
  // success.
  if (s.kind == QZ_DATA_VELOCITY_PROFILE) {
    // Points beyond the record's capacity are dropped, and a negative count stores an empty
    // profile.
    const int n = std::clamp(nsvp, 0, QZSYS_KMBES_MAX_SVP_POINTS);
    s.svp.numSamples = static_cast<uint16_t>(n);
    for (int i = 0; i < n; i++) {
      s.svp.sensorData[i].depth_m = static_cast<float>(depth[i]);
      s.svp.sensorData[i].soundVelocity_mPerSec = static_cast<float>(velocity[i]);
    }
  }
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

int qzsys_kmbes_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                       double *angles, double *angles_forward, double *angles_null, double *heave,
                       double *alongtrack_offset, double *draft, double *ssv, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  const qzsys_kmbes &s = *as_store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, __func__, not_served(s.kind, error), error);
  *ssv = s.mrz[0].pingInfo.soundSpeedAtTxDepth_mPerSec;
  *draft = s.mrz[0].pingInfo.txTransducerDepth_m;
  *nbeams = walk_beams(s, [&](int f, int i, int b) {
    // Travel times lie in the xqt record under the same fan and sounding indices as the mrz
    // soundings. The counts are taken from mrz, so both records must describe the same ping in the
    // same order.
    const qzsys_kmbes_xqt_sounding &x = s.xqt[f].xqt_soundings[i];
    ttimes[b] = x.twtt;
    angles[b] = x.angle_vertical;
    angles_forward[b] = x.angle_azimuthal;
    angles_null[b] = 0.0;
    heave[b] = x.beam_heave;
    alongtrack_offset[b] = x.alongtrack_offset;
  });
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

int qzsys_kmbes_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                        int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  const qzsys_kmbes &s = *as_store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, __func__, not_served(s.kind, error), error);
  *nbeams = walk_beams(s, [&](int f, int i, int b) {
    const int method = s.mrz[f].sounding[i].detectionMethod;
    // Methods 1 and 2 pass through unchanged and everything else, such as 3, becomes 0.
    detects[b] = method == 1 ? 1 : method == 2 ? 2 : 0;
  });
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

// A sounding naming no sector of its ping is judged by its detection method alone.
int qzsys_kmbes_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *pulses,
                       int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  const qzsys_kmbes &s = *as_store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, __func__, not_served(s.kind, error), error);
  *nbeams = walk_beams(s, [&](int f, int i, int b) {
    const qzsys_kmbes_mrz &m = s.mrz[f];
    const int sector = m.sounding[i].txSectorNumb;
    // The sector count is limited to the array size, and the comparison below checks the index
    // before sectorInfo is read; the order of the two conditions matters.
    const int sectors = std::min<int>(m.pingInfo.numTxSectors, QZSYS_KMBES_MAX_NUM_TX_PULSES);
    // The waveform decides first: 0 gives pulse 1 regardless of detection method. Otherwise method
    // 1 gives 2 and the rest 0, so a sounding naming sector 5 of 3 with method 1 gets 2.
    if (sector < sectors && m.sectorInfo[sector].signalWaveForm == 0)
      pulses[b] = 1;
    else
      pulses[b] = m.sounding[i].detectionMethod == 1 ? 2 : 0;
  });
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

// One set of values stands for the whole ping and is read from the first fan. The receive gain is
// a constant 0.
int qzsys_kmbes_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                      double *pulse_length, double *receive_gain, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  const qzsys_kmbes &s = *as_store(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, __func__, not_served(s.kind, error), error);
  *transmit_gain = s.mrz[0].pingInfo.transmitPower_dB;
  *pulse_length = s.mrz[0].pingInfo.maxEffTxPulseLength_sec;
  *receive_gain = 0.0;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

// Copies every record; water-column beams deeply, into the destination's own
// arrays, which grow when too small and are never shrunk.
int qzsys_kmbes_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  const qzsys_kmbes &from = *as_store(store_ptr);
  qzsys_kmbes &to = *as_store(copy_ptr);
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself has nothing to do, and memcpy must not be given overlapping
  // blocks.
  if (&from == &to) return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
  struct Owned {
    uint64_t alloc;
    qzsys_kmbes_mwc_beam *beams;
  };
  static_assert(sizeof(Owned) <= 16);
  // The table is allocated before the destination is touched, so if the allocation throws, the
  // destination still holds its old records and arrays.
  std::vector<Owned> kept(QZSYS_KMBES_MAX_NUM_MWC_DGMS);
  for (int i = 0; i < QZSYS_KMBES_MAX_NUM_MWC_DGMS; i++) kept[i] = {to.mwc[i].beamDataAlloc, to.mwc[i].beamData};
  const int fans_held = to.mwc_fans_held;
  // This also overwrites the destination's array pointers with those of the source. The loop after
  // it must restore them: otherwise both stores would own the same arrays, release would free them
  // twice, and the destination's own arrays would be lost.
  std::memcpy(&to, &from, sizeof(qzsys_kmbes));
  for (int i = 0; i < QZSYS_KMBES_MAX_NUM_MWC_DGMS; i++) {
    to.mwc[i].beamDataAlloc = kept[i].alloc;
    to.mwc[i].beamData = kept[i].beams;
  }
  // This number bounds the fans that release visits, so it has to describe the arrays the
  // destination owns, not those of the source.
  to.mwc_fans_held = fans_held;

  int status = QZ_SUCCESS;
  for (int r = 0; r < QZSYS_KMBES_MAX_NUM_MWC_DGMS; r++) {
    const qzsys_kmbes_mwc &src = from.mwc[r];
    qzsys_kmbes_mwc &dst = to.mwc[r];
    // The beam count in the record is limited by what the source array really holds, so the loop
    // below cannot read past its end.
    const std::size_t beams =
        std::min<std::size_t>(src.rxInfo.numBeams, src.beamDataAlloc / sizeof(qzsys_kmbes_mwc_beam));
    // A fan without beams in the source keeps its destination array for later pings; the array
    // still counts as held and is freed on release.
    if (beams == 0 || src.beamData == nullptr) continue;
    const std::size_t held = dst.beamDataAlloc / sizeof(qzsys_kmbes_mwc_beam);
    if (held < beams || dst.beamData == nullptr) {
      const std::size_t size = beams * sizeof(qzsys_kmbes_mwc_beam);
      status = qz_reallocd(verbose, __FILE__, __LINE__, size, reinterpret_cast<void **>(&dst.beamData), error);
      if (status != QZ_SUCCESS) {
        // With no array the fan is made to look empty, so readers going by the beam count do not
        // follow the pointer.
        dst.beamDataAlloc = 0;
        dst.rxInfo.numBeams = 0;
        continue;
      }
      // New entries must start as zeros, because grow_owned and release read their pointers and
      // capacities. Growing from 100 to 256 beams clears entries 100 to 255, while the first 100
      // keep the sample arrays they own.
      std::memset(dst.beamData + held, 0, (beams - held) * sizeof(qzsys_kmbes_mwc_beam));
      dst.beamDataAlloc = size;
      // Growing an array in fan 3 raises the number to at least 4, so that release reaches it.
      to.mwc_fans_held = std::max(to.mwc_fans_held, r + 1);
    }
    for (std::size_t i = 0; i < beams; i++) {
      const qzsys_kmbes_mwc_beam &a = src.beamData[i];
      qzsys_kmbes_mwc_beam &b = dst.beamData[i];
      // Fields are copied one by one because assigning the whole structure would replace the
      // destination's sample pointers and capacities with the source's.
      b.tiltAngleReTx_deg = a.tiltAngleReTx_deg;
      b.startRangeSampleNum = a.startRangeSampleNum;
      b.detectedRangeInSamples = a.detectedRangeInSamples;
      b.beamTxSectorNum = a.beamTxSectorNum;
      b.numSampleData = a.numSampleData;
      b.detectedRangeInSamplesHighResolution = a.detectedRangeInSamplesHighResolution;
      const std::size_t n = a.numSampleData;
      if (n == 0) continue;
      if (a.sampleAmplitudeAlloc < n) continue;  // the source holds no such samples
      if (!grow_owned(verbose, b.sampleAmplitude, b.sampleAmplitudeAlloc, n, &status, error)) continue;
      copy_samples(b.sampleAmplitude, b.sampleAmplitudeAlloc, a.sampleAmplitude, n);
      // Capacities are bytes: 8-bit phase needs n of them and 16-bit phase 2n, so 500 samples need
      // 500 or 1000. Phase is copied only when the source holds enough.
      if (src.rxInfo.phaseFlag == 1 && a.samplePhase8Alloc >= n) {
        if (!grow_owned(verbose, b.samplePhase8, b.samplePhase8Alloc, n, &status, error)) continue;
        copy_samples(b.samplePhase8, b.samplePhase8Alloc, a.samplePhase8, n);
      } else if (src.rxInfo.phaseFlag == 2 && a.samplePhase16Alloc >= 2 * n) {
        if (!grow_owned(verbose, b.samplePhase16, b.samplePhase16Alloc, 2 * n, &status, error)) continue;
        copy_samples(b.samplePhase16, b.samplePhase16Alloc, a.samplePhase16, 2 * n);
      }
    }
  }
  return qz::trace::finish(verbose, __func__, status, error);
}
// Completes the function-level try block with its handlers; the vector above can throw when memory
// runs out.
QZ_ENTRY_CATCH(error)

}  // extern "C"
