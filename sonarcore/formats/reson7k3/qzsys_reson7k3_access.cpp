// Format 89 system module: what the library's access calls read from and
// put into a store: time, navigation, beams, flags, amplitudes and
// sidescan of a ping, comments, travel times, detect types, gains,
// altitude, dimensions; navigation and attitude of any record, several
// entries per attitude record, sound-velocity profiles and CTD casts.
// Angles leave in degrees and return in radians; speeds leave in km/h.
// Every per-beam loop stops at the caller's arrays (the descriptor's beam
// maximum) and at the member's own capacity.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sonarcore/formats/reson7k/r7k_sidescan.hpp"
#include "sonarcore/formats/reson7k3/qzr_reson7k3_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_seawater.h"
#include "sonarcore/qz_time.h"

namespace {

using namespace qz::reson7k3;

// A double, so the float angles of the records are widened before the multiplication and lose
// nothing more on the way out.
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;
// Counts the NUL, so at most 1943 characters of text pass in either direction.
constexpr int kCommentMax = 1944;  // the caller's comment buffer
// Cap on the samples of one CTD call, needed because the caller passes no array size.
constexpr int kMaxCtd = 256;

// An unchecked cast: p must be a live store of this format. Callers that just read bind the result
// to a const reference.
qzsys_reson7k3 &store_of(void *p) {
  return *static_cast<qzsys_reson7k3 *>(p);
}

// The detection record whose soundings a ping carries: 7027, else 7047,
// each only with its optional data; 0 for none.
uint32_t sounding_record(const qzsys_reson7k3 &s) {
  // The flag alone is not enough. Depths, distances and position are used as optional data, so a
  // detection record without it falls through to the next choice.
  if (s.has_RawDetection != 0 && s.RawDetection.optionaldata == 1) return 7027;
  if (s.has_SegmentedRawDetection != 0 && s.SegmentedRawDetection.optionaldata == 1) return 7047;
  return 0;
}

// Beams the caller's arrays hold.
int caller_beams(const qz_io_descriptor *d) {
  // The result is positive in either case, which lets callers convert it to unsigned without a
  // further test.
  return d != nullptr && d->beams_bath_max > 0 ? d->beams_bath_max : kReson7k3MaxBeamEntries;
}

// The sonar flag rule: a manually flagged beam that the sonar's own
// filters marked comes back as a sonar flag.
char sonar_flag(const qzsys_reson7k3_RawDetection &r, uint32_t i, char flag) {
  // Taken as unsigned so that the mask tests do not depend on whether char is signed.
  const auto f = static_cast<uint8_t>(flag);
  // Needs four things: filter marks present in the record (0x10), a flagged beam (bit 0), one of
  // the upper six flag bits, and a filter mark on this beam. Flag 0x05 with beam flags 0x0200
  // becomes 0x21; a plain 0x01 has none of the upper six bits and stays.
  if ((r.detection_flags & 0x10u) != 0 && (f & 0x01) != 0 && (f & 0xFC) != 0 &&
      (r.rawdetectiondata[i].flags & 0x1E00u) != 0)
    return 0x21;
  return flag;
}

// The beam flag lives in the top byte of the quality word and the sonar's own quality in the lower
// 24 bits. Quality 0x00000003 with flag 0x21 gives 0x21000003.
uint32_t with_flag(uint32_t quality, char flag) {
  return (quality & 0x00FFFFFFu) | (static_cast<uint32_t>(static_cast<uint8_t>(flag)) << 24);
}

// Takes the time of one record's header, which need not equal the store's own time.
void header_time(const qzsys_reson7k3_header &h, int time_i[7], double *time_d) {
  set_time(h.s7kTime, time_i, time_d);
}

// Fills from the given index to the member's capacity, so 0 clears everything and the pixel count
// clears the unused tail. Arrays may be null one by one; those passed must hold kReson7k3MaxPixels
// entries.
void clear_sidescan(double *ss, double *ssacrosstrack, double *ssalongtrack, int from) {
  for (int i = from; i < kReson7k3MaxPixels; ++i) {
    // Missing samples get the no-pixel marker and not zero, so they stay distinct from a true zero
    // amplitude.
    if (ss != nullptr) ss[i] = qz::r7k::kNoPixel;
    if (ssacrosstrack != nullptr) ssacrosstrack[i] = 0.0;
    if (ssalongtrack != nullptr) ssalongtrack[i] = 0.0;
  }
}

// Beams of a ping for the dimensions: the RawDetection's, else the
// segmented record's.
uint32_t ping_beams(const qzsys_reson7k3 &s) {
  // Looks at the flag and not at the optional data, unlike sounding_record. A ping whose
  // detections lack optional data therefore still reports its beam count here.
  if (s.has_RawDetection != 0) return std::min<uint32_t>(s.RawDetection.number_beams, kReson7k3MaxBeams);
  if (s.has_SegmentedRawDetection != 0) return std::min<uint32_t>(s.SegmentedRawDetection.n_rx, kReson7k3MaxBeams);
  return 0;
}

// Failures of the per-ping queries for records that are not survey data.
int not_survey(int kind, int *error) {
  *error = kind == QZ_DATA_COMMENT ? QZ_ERROR_COMMENT : QZ_ERROR_OTHER;
  // The separate comment code lets a caller tell a comment from other records that carry no
  // soundings.
  return QZ_FAILURE;
}

}  // namespace

extern "C" {

int qzsys_reson7k3_dimensions(int /*verbose*/, void * /*sonarcore_ptr*/, void *store_ptr, int *kind, int *nbath,
                              int *namp, int *nss, int *error) try {
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  *nbath = *namp = *nss = 0;
  // Kinds other than a ping keep the three zeros set above. Bathymetry and amplitude share one
  // count because both come from the same detections.
  if (s.kind == QZ_DATA_DATA) *nbath = *namp = static_cast<int>(ping_beams(s));
  (void)error;
  return QZ_SUCCESS;
}
// The macro supplies the handler for the function's try block, which cannot stand without one. It
// has to follow the closing brace directly.
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_pingnumber(int /*verbose*/, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  const auto &s = store_of(static_cast<qz_io_descriptor *>(sonarcore_ptr)->own_store);
  // The segmented record is consulted only if there is no RawDetection. With neither, *pingnumber
  // keeps the caller's value and the call still succeeds.
  if (s.has_RawDetection != 0)
    *pingnumber = s.RawDetection.ping_number;
  else if (s.has_SegmentedRawDetection != 0)
    *pingnumber = s.SegmentedRawDetection.ping_number;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_sonartype(int /*verbose*/, void * /*sonarcore_ptr*/, void * /*store_ptr*/, int *sonartype,
                             int *error) try {
  *sonartype = QZ_SONARTYPE_MULTIBEAM;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_sidescantype(int /*verbose*/, void * /*sonarcore_ptr*/, void * /*store_ptr*/, int *ss_type,
                                int *error) try {
  *ss_type = 1;  // linear sidescan
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                           double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                           int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                           double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                           char *comment, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = store_of(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  if (s.kind == QZ_DATA_DATA) {
    const uint32_t source = sounding_record(s);
    // This case fails, yet the outputs are set first, so a caller that goes on after the error
    // sees zero counts and not the previous ping's values.
    if (source == 0) {
      // A ping without soundings still has the reader's time; the rest is absent.
      std::memcpy(time_i, s.time_i, sizeof(s.time_i));
      *time_d = s.time_d;
      *navlon = *navlat = *speed = *heading = 0.0;
      *nbath = *namp = *nss = 0;
      clear_sidescan(ss, ssacrosstrack, ssalongtrack, 0);
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return QZ_FAILURE;
    }
    // From here on, raw picks between the two detection records field by field; everything taken
    // from r or g has to follow it.
    const bool raw = source == 7027;
    const auto &r = s.RawDetection;
    const auto &g = s.SegmentedRawDetection;
    // The reported time is that of the sounding record's header, while the interpolation below
    // uses the store's time.
    header_time(raw ? r.header : g.header, time_i, time_d);
    const double lon = raw ? r.longitude : g.longitude, lat = raw ? r.latitude : g.latitude;
    *heading = kRadToDeg * (raw ? r.heading : g.heading);
    *speed = 0.0;
    // Without navigation or a position of its own the ping has none.
    *navlon = *navlat = 0.0;
    // Status of the interpolation, kept apart from *error so that a failed lookup does not fail
    // the ping.
    int e = QZ_ERROR_NONE;
    // Runs before the record's own position is looked at, since that position overrides it. The
    // speed found here stays in either case, because the detection records supply none.
    if (d != nullptr && d->nfix > 0) qz_navint_interp(verbose, d, s.time_d, *heading, 0.0, navlon, navlat, speed, &e);
    // Both coordinates have to be nonzero. A record with one of them at exactly 0.0 counts as
    // having no position, and the interpolated one remains.
    if (lon != 0.0 && lat != 0.0) {
      *navlon = kRadToDeg * lon;
      *navlat = kRadToDeg * lat;
    }
    if (d != nullptr) {
      const uint32_t nb = std::min<uint32_t>(s.BeamGeometry.number_beams, kReson7k3MaxBeamEntries);
      // The middle beam stands for the whole ping: 256 beams use entry 128, and an empty geometry
      // uses entry 0. The inner limit keeps the index inside the array.
      d->beamwidth_xtrack = kRadToDeg * s.BeamGeometry.beamwidth_acrosstrack[std::min<uint32_t>(nb / 2, kReson7k3MaxBeamEntries - 1)];
      d->beamwidth_ltrack = kRadToDeg * s.SonarSettings.beamwidth_vertical;
    }
    // First limit: the record's own arrays. The count comes from the record and must not be used
    // as an index bound alone.
    const uint32_t count = std::min<uint32_t>(raw ? r.number_beams : g.n_rx, kReson7k3MaxBeams);
    // Second limit: the caller's arrays. With 512 beams in the record and room for 400, 400 are
    // returned and *nbath says so.
    const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(caller_beams(d)));
    *nbath = *namp = static_cast<int>(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t quality = raw ? r.rawdetectiondata[i].quality : g.segmentedrawdetectionrxdata[i].quality;
      // The flag is the top byte of the quality word, the place with_flag puts it: 0x21000003
      // yields 0x21.
      char flag = static_cast<char>(quality >> 24);
      // The segmented record skips this rule, which reads filter marks of a RawDetection.
      if (raw) flag = sonar_flag(r, i, flag);
      beamflag[i] = flag;
      bath[i] = raw ? r.depth[i] : g.depth[i];
      bathacrosstrack[i] = raw ? r.acrosstrack[i] : g.acrosstrack[i];
      bathalongtrack[i] = raw ? r.alongtrack[i] : g.alongtrack[i];
      amp[i] = raw ? r.rawdetectiondata[i].intensity : g.segmentedrawdetectionrxdata[i].amp;
    }
    const auto &p = s.ProcessedSideScan;
    if (s.has_ProcessedSideScan != 0) {
      const int pixels = static_cast<int>(std::min<uint32_t>(p.number_pixels, kReson7k3MaxPixels));
      *nss = pixels;
      for (int i = 0; i < pixels; ++i) {
        ss[i] = p.sidescan[i];
        // Across-track distance is not stored but rebuilt from the index, with pixel pixels / 2 at
        // zero. For 1024 pixels of 0.5 the first lies at -256.0, number 512 at 0.0 and the last at
        // 255.5.
        ssacrosstrack[i] = (i - pixels / 2) * static_cast<double>(p.pixelwidth);
        ssalongtrack[i] = p.alongtrack[i];
      }
      // Overwrites what an earlier, wider ping may have left in the caller's arrays.
      clear_sidescan(ss, ssacrosstrack, ssalongtrack, pixels);
    } else {
      *nss = 0;
      clear_sidescan(ss, ssacrosstrack, ssalongtrack, 0);
    }
    return QZ_SUCCESS;
  }
  // Kinds other than a ping use the time kept in the store.
  std::memcpy(time_i, s.time_i, sizeof(s.time_i));
  *time_d = s.time_d;
  // A navigation record carries heading, speed and position itself, so nothing is interpolated.
  // The factor 3.6 turns m/s into km/h: 5 m/s leaves as 18.
  if (s.kind == QZ_DATA_NAV) {
    const auto &n = s.Navigation;
    *heading = kRadToDeg * n.heading;
    *speed = 3.6 * n.speed;
    *navlon = kRadToDeg * n.longitude;
    *navlat = kRadToDeg * n.latitude;
    *nbath = *namp = *nss = 0;
  } else if (s.kind == QZ_DATA_NAV1) {
    int e = QZ_ERROR_NONE;
    // Heading comes first because the navigation lookup below takes it as an argument.
    if (d != nullptr && d->nheading > 0) qz_hedint_interp(verbose, d, s.time_d, heading, &e);
    *speed = 0.0;
    // A position record has no speed, so that is what this lookup contributes; its position is
    // replaced by the record's own right after.
    if (d != nullptr && d->nfix > 0) qz_navint_interp(verbose, d, s.time_d, *heading, 0.0, navlon, navlat, speed, &e);
    *navlon = kRadToDeg * s.Position.longitude;
    *navlat = kRadToDeg * s.Position.latitude;
    *nbath = *namp = *nss = 0;
  } else if (s.kind == QZ_DATA_COMMENT) {
    const auto &m = s.SystemEventMessage;
    // Set before the test, so a record without text yields an empty string.
    comment[0] = '\0';
    if (m.message_length != 0 && m.message != nullptr) {
      // Only what the message holds, and what the caller's buffer takes.
      const std::size_t held = std::min<std::size_t>(m.message_length, m.message_alloc);
      // The length counts NUL and padding, so the text is measured up to its first NUL. The search
      // ends at the smallest of message_length, the allocation and 1943, which also covers a
      // message without a NUL.
      const std::size_t n = strnlen(m.message, std::min<std::size_t>(held, kCommentMax - 1));
      std::memcpy(comment, m.message, n);
      comment[n] = '\0';
    }
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                          double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                          int /*namp*/, int nss, const char *beamflag, const double *bath, const double *amp,
                          const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                          const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                          int *error) try {
  auto &s = store_of(store_ptr);
  (void)sonarcore_ptr;
  *error = QZ_ERROR_NONE;
  // The caller's kind replaces the store's, so later calls on this store follow it.
  s.kind = kind;
  if (kind == QZ_DATA_DATA) {
    // Pixel counts beyond the member are refused, not used as indices.
    if (nss < 0 || nss > kReson7k3MaxPixels || nbath < 0) {
      *error = QZ_ERROR_WRONG_FORMAT;
      // Returns before any record of the store has been changed.
      return QZ_FAILURE;
    }
    auto &r = s.RawDetection;
    auto &g = s.SegmentedRawDetection;
    // Remembers which detection record took the soundings; its address serves below to tell the
    // two apart. It stays null when the ping has neither.
    const qzsys_reson7k3_header *source = nullptr;
    double vehicle_depth = 0.0;
    if (s.has_RawDetection != 0) {
      // The position and soundings set below belong to the optional data. Without this mark
      // sounding_record would pass the record over and extract would find no soundings.
      r.optionaldata = 1;
      std::memcpy(s.time_i, time_i, sizeof(s.time_i));
      s.time_d = time_d;
      r.longitude = kDegToRad * navlon;
      r.latitude = kDegToRad * navlat;
      r.heading = static_cast<float>(kDegToRad * heading);
      // The smallest of three counts, so an insert cannot add beams to a record. With nbath 300
      // and 256 beams in the record 256 are replaced; with nbath 200 the last 56 keep their
      // values.
      const uint32_t n = std::min<uint32_t>({static_cast<uint32_t>(nbath), r.number_beams, kReson7k3MaxBeams});
      for (uint32_t i = 0; i < n; ++i) {
        // The same rule as on extraction, so a flag of 0x05 on a beam the sonar's filters marked
        // is stored as 0x21.
        const char flag = sonar_flag(r, i, beamflag[i]);
        r.depth[i] = static_cast<float>(bath[i]);
        r.acrosstrack[i] = static_cast<float>(bathacrosstrack[i]);
        r.alongtrack[i] = static_cast<float>(bathalongtrack[i]);
        // Replaces the top byte alone, so the sonar's quality bits survive editing.
        r.rawdetectiondata[i].quality = with_flag(r.rawdetectiondata[i].quality, flag);
        r.rawdetectiondata[i].intensity = static_cast<float>(amp[i]);
      }
      source = &r.header;
      vehicle_depth = r.vehicle_depth;
    } else if (s.has_SegmentedRawDetection != 0) {
      // Same steps as for RawDetection, for a ping that has the segmented record instead. When
      // both are present this branch is not taken.
      g.optionaldata = 1;
      std::memcpy(s.time_i, time_i, sizeof(s.time_i));
      s.time_d = time_d;
      g.longitude = kDegToRad * navlon;
      g.latitude = kDegToRad * navlat;
      g.heading = static_cast<float>(kDegToRad * heading);
      const uint32_t n = std::min<uint32_t>({static_cast<uint32_t>(nbath), g.n_rx, kReson7k3MaxBeams});
      for (uint32_t i = 0; i < n; ++i) {
        g.depth[i] = static_cast<float>(bath[i]);
        g.acrosstrack[i] = static_cast<float>(bathacrosstrack[i]);
        g.alongtrack[i] = static_cast<float>(bathalongtrack[i]);
        // The flag goes in as given, matching extract, which applies no filter rule to this
        // record.
        g.segmentedrawdetectionrxdata[i].quality = with_flag(g.segmentedrawdetectionrxdata[i].quality, beamflag[i]);
        g.segmentedrawdetectionrxdata[i].amp = static_cast<float>(amp[i]);
      }
      source = &g.header;
      vehicle_depth = g.vehicle_depth;
    }
    auto &p = s.ProcessedSideScan;
    // A sidescan record is built only if the ping has none. An existing one keeps its header,
    // pixel count and pixel width, and just its samples are replaced below.
    if (s.has_ProcessedSideScan == 0) {
      s.has_ProcessedSideScan = 1;
      if (source != nullptr) {
        const bool raw = source == &r.header;
        // Copying the whole header carries over time, device and enumerator; the members that
        // differ for this record type are then overwritten.
        p.header = *source;
        p.serial_number = raw ? r.serial_number : g.serial_number;
        p.ping_number = raw ? r.ping_number : g.ping_number;
        p.multi_ping = raw ? r.multi_ping : g.multi_ping;
        p.sonardepth = vehicle_depth;
        // Depth of the middle beam less the vehicle's depth: 52.0 with the vehicle at 2.0 gives
        // 50.0. The test guards the array when no beams are passed.
        p.altitude = nbath > 0 ? bath[nbath / 2] - vehicle_depth : 0.0;
      }
      p.header.Offset = 60;
      p.header.OptionalDataOffset = 0;
      p.header.OptionalDataIdentifier = 0;
      p.header.RecordType = 3199;
      // Eight bytes per pixel, a float of amplitude and one of along-track distance, plus 116 for
      // the fixed parts of the frame. 1024 pixels give 8308.
      p.header.Size = static_cast<uint32_t>(8 * nss + 116);
      p.recordversion = 1;
      p.ss_source = 0;
      p.number_pixels = static_cast<uint32_t>(nss);
      p.spare = 1;
      // Finds the outermost pixels with data, as the distance of an empty pixel may be a plain
      // zero and would spoil the width.
      int first = -1, last = -1;
      for (int i = 0; i < nss; ++i)
        if (ss[i] != qz::r7k::kNoPixel) {
          if (first < 0) first = i;
          last = i;
        }
      // Mean spacing between those two pixels: from -10.0 at index 2 to 10.0 at index 42 it is 20
      // / 40 = 0.5. With fewer than two pixels of data there is no spacing, and 1.0 also avoids
      // dividing by zero.
      p.pixelwidth = last > first ? static_cast<float>((ssacrosstrack[last] - ssacrosstrack[first]) / (last - first))
                                  : 1.0f;
    }
    // Runs over the full capacity and not just nss, so no samples of an earlier ping remain behind
    // the new ones. The arguments are not read past nss.
    for (int i = 0; i < kReson7k3MaxPixels; ++i) {
      p.sidescan[i] = i < nss ? static_cast<float>(ss[i]) : 0.0f;
      p.alongtrack[i] = i < nss ? static_cast<float>(ssalongtrack[i]) : 0.0f;
    }
  } else if (kind == QZ_DATA_NAV) {
    std::memcpy(s.time_i, time_i, sizeof(s.time_i));
    s.time_d = time_d;
    s.Navigation.longitude = kDegToRad * navlon;
    s.Navigation.latitude = kDegToRad * navlat;
    s.Navigation.heading = static_cast<float>(kDegToRad * heading);
    // Inverse of the factor in extract: 36 km/h is stored as 10 m/s.
    s.Navigation.speed = static_cast<float>(speed / 3.6);
  } else if (kind == QZ_DATA_NAV1) {
    // A position record has no place for speed or heading, so those arguments are dropped.
    std::memcpy(s.time_i, time_i, sizeof(s.time_i));
    s.time_d = time_d;
    s.Position.longitude = kDegToRad * navlon;
    s.Position.latitude = kDegToRad * navlat;
  } else if (kind == QZ_DATA_COMMENT) {
    auto &m = s.SystemEventMessage;
    // A null comment counts as empty, and longer text is cut at 1943 characters to leave room for
    // the NUL.
    const std::size_t text = comment != nullptr ? strnlen(comment, kCommentMax - 1) : 0;
    // Room for the text and its NUL, rounded up to an even length.
    const std::size_t length = std::min<std::size_t>((text + 2) & ~std::size_t{1}, kCommentMax);
    // A buffer that is large enough is reused, so a run of comments does not allocate anew each
    // time.
    if (m.message_alloc < length || m.message == nullptr) {
      if (QZ_REALLOCD(verbose, length, &m.message, error) != QZ_SUCCESS) {
        // Length, capacity and pointer are reset together, so the record reads as an empty comment
        // after the failure.
        m.message_alloc = 0;
        m.message_length = 0;
        m.message = nullptr;
        return QZ_FAILURE;
      }
      m.message_alloc = static_cast<uint32_t>(length);
    }
    // Clearing first provides the NUL and any padding byte, and wipes the tail of a longer comment
    // held before.
    std::memset(m.message, 0, length);
    if (text > 0) std::memcpy(m.message, comment, text);
    s.type = 7051;
    m.serial_number = 0;
    m.event_id = 1;
    // Holds the padded length and not the text's own. Extract recovers the text by searching for
    // the NUL.
    m.message_length = static_cast<uint16_t>(length);
    m.event_identifier = 0;
    auto &h = m.header;
    h.Version = 5;
    h.Offset = 60;
    h.SyncPattern = 0x0000FFFF;
    // 82 is the 64-byte header, the 14 bytes of fields ahead of the text and the 4-byte checksum.
    // It has to follow length, or the frame's size would disagree with its contents.
    h.Size = static_cast<uint32_t>(length + 82);
    h.OptionalDataOffset = h.OptionalDataIdentifier = 0;
    h.RecordType = 7051;
    h.DeviceId = 0;
    h.Reserved = h.SystemEnumerator = 0;
    h.Reserved2 = 0;
    h.Flags = h.Reserved3 = 0;
    h.Reserved4 = h.FragmentedTotal = h.FragmentNumber = 0;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_ttimes(int /*verbose*/, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                          double *ttimes, double *angles, double *angles_forward, double *angles_null, double *heave,
                          double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  const auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return not_survey(s.kind, error);
  const uint32_t source = sounding_record(s);
  // Travel times need the pointing angles and the attitude of a detection record with optional
  // data, so a ping without one is refused.
  if (source == 0) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  const uint32_t room = static_cast<uint32_t>(caller_beams(d));
  *ssv = s.SonarSettings.sound_velocity;
  // Shared by both record types, so units and angle convention stay the same. Angles enter in
  // radians; heave is one value for the ping, repeated for each beam.
  const auto fill = [&](uint32_t i, double tt, double pointing, double azimuth, double hv) {
    ttimes[i] = tt;
    angles[i] = kRadToDeg * pointing;
    // Turns the azimuth into an angle from the other axis: an azimuth of 0 gives 90 degrees and
    // one of a quarter turn gives 0.
    angles_forward[i] = 90.0 - kRadToDeg * azimuth;
    angles_null[i] = 0.0;
    heave[i] = hv;
    alongtrack_offset[i] = 0.0;
  };
  if (source == 7027) {
    const auto &r = s.RawDetection;
    *draft = r.vehicle_depth;
    *nbeams = static_cast<int>(std::min<uint32_t>(s.BeamGeometry.number_beams, room));
    const uint32_t n = std::min<uint32_t>({r.number_beams, kReson7k3MaxBeams, room});
    // The detection point is a sample number, so dividing by samples per second gives seconds:
    // 3000 at 30000 Hz is 0.1. A zero rate gives 0 and not an infinity.
    for (uint32_t i = 0; i < n; ++i)
      fill(i, r.sampling_rate != 0.0f ? r.rawdetectiondata[i].detection_point / r.sampling_rate : 0.0,
           r.pointing_angle[i], r.azimuth_angle[i], r.heave);
  } else {
    const auto &g = s.SegmentedRawDetection;
    *draft = g.vehicle_depth;
    const uint32_t n = std::min<uint32_t>({g.n_rx, kReson7k3MaxBeams, room});
    *nbeams = static_cast<int>(n);
    // Bounds the segment check below by the capacity of the segment table as well as by the
    // record's own count.
    const uint32_t segments = std::min<uint32_t>(g.n_segments, kReson7k3MaxSegments);
    for (uint32_t i = 0; i < n; ++i) {
      const auto &e = g.segmentedrawdetectionrxdata[i];
      // A segment number outside the record's segments has no sample rate.
      if (e.seg == 0 || e.seg > segments) {
        *error = QZ_ERROR_UNINTELLIGIBLE;
        // Ends the call in mid-loop; entries of the beams before this one have already been
        // written.
        return QZ_FAILURE;
      }
      // Segment numbers start at 1, so segment 1 is entry 0. The rate is looked up per beam
      // because segments may be sampled differently.
      const float rate = g.segmentedrawdetectiontxdata[e.seg - 1].samplerate;
      fill(i, rate != 0.0f ? e.detection / rate : 0.0, g.pointing_angle[i], g.azimuth_angle[i], g.heave);
    }
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_detects(int /*verbose*/, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                           int *error) try {
  const auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return not_survey(s.kind, error);
  const uint32_t room = static_cast<uint32_t>(caller_beams(d));
  // Bit 0 wins over bit 1: flags of 1 or 3 give type 1, 2 gives type 2, and anything without these
  // two bits gives 0.
  const auto type_of = [](uint32_t flags) { return (flags & 1u) != 0 ? 1 : (flags & 2u) != 0 ? 2 : 0; };
  if (s.has_BeamGeometry != 0 && s.has_RawDetection != 0) {
    const auto &r = s.RawDetection;
    *nbeams = static_cast<int>(std::min<uint32_t>(s.BeamGeometry.number_beams, room));
    const uint32_t n = std::min<uint32_t>({r.number_beams, kReson7k3MaxBeams, room});
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t flags = r.rawdetectiondata[i].flags;
      detects[i] = type_of(flags);
      // Moves the four filter bits from 0x1E00 to 0x0F00, clear of the type in the low bits. Flags
      // 0x0201 give type 1 and mark 0x0100, together 0x0101.
      if ((r.detection_flags & 0x10u) != 0) detects[i] |= static_cast<int>((flags >> 1) & 0xF00u);
    }
  } else if (s.has_SegmentedRawDetection != 0 && s.SegmentedRawDetection.optionaldata == 1) {
    const auto &g = s.SegmentedRawDetection;
    // Here the reported count and the number of entries filled are the same.
    const uint32_t n = std::min<uint32_t>({g.n_rx, kReson7k3MaxBeams, room});
    *nbeams = static_cast<int>(n);
    // No filter bits are added for this record; the result is the plain type.
    for (uint32_t i = 0; i < n; ++i) detects[i] = type_of(g.segmentedrawdetectionrxdata[i].flag);
  } else {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_gains(int /*verbose*/, void * /*sonarcore_ptr*/, void *store_ptr, int *kind, double *transmit_gain,
                         double *pulse_length, double *receive_gain, int *error) try {
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return not_survey(s.kind, error);
  // Both records have to be in the ping. One that carries its soundings in the segmented record
  // alone is refused.
  if (s.has_SonarSettings == 0 || s.has_RawDetection == 0) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  *transmit_gain = s.SonarSettings.power_selection;
  *pulse_length = s.SonarSettings.tx_pulse_width;
  *receive_gain = s.SonarSettings.gain_selection;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                    double *transducer_depth, double *altitude, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return not_survey(s.kind, error);
  // Records whether some source has already set the altitude. The order is the interpolation list,
  // then the beam nearest the centre, then the last altitude record.
  bool found = false;
  int e = QZ_ERROR_NONE;
  if (d != nullptr && d->naltitude > 0) {
    qz_altint_interp(verbose, d, s.time_d, altitude, &e);
    found = true;
  }
  const uint32_t source = sounding_record(s);
  // Tested even when the altitude is already known, because the transducer depth has no other
  // source than the detection record.
  if (source == 0) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  const bool raw = source == 7027;
  const auto &r = s.RawDetection;
  const auto &g = s.SegmentedRawDetection;
  const float td = raw ? r.vehicle_depth + r.heave : g.vehicle_depth + g.heave;
  *transducer_depth = td;
  if (!found) {
    const uint32_t n = std::min<uint32_t>(raw ? r.number_beams : g.n_rx, kReson7k3MaxBeams);
    // Starts above any practical distance, so the first usable beam replaces it.
    double nearest = 999999.9;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t quality = raw ? r.rawdetectiondata[i].quality : g.segmentedrawdetectionrxdata[i].quality;
      // Bit 0 of the flag byte marks a beam as unusable, so a rejected sounding cannot set the
      // altitude.
      if (((quality >> 24) & 1u) != 0) continue;
      const double x = std::fabs(raw ? r.acrosstrack[i] : g.acrosstrack[i]);
      // The strict comparison keeps the earlier of two beams at equal distance. A beam at depth
      // 52.0 under a transducer at 2.5 then gives an altitude of 49.5.
      if (x < nearest) {
        nearest = x;
        *altitude = (raw ? r.depth[i] : g.depth[i]) - td;
        found = true;
      }
    }
  }
  // Last resort when no beam is usable. A zero or negative stored altitude becomes 0.
  if (!found) *altitude = s.Altitude.Altitude > 0.0f ? s.Altitude.Altitude : 0.0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                               double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                               double *draft, double *roll, double *pitch, double *heave, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  // Collects the status of the lookups and goes no further: a failed interpolation leaves the call
  // successful.
  int e = QZ_ERROR_NONE;
  // Uses the value in *heading at the time of the call, so the order of head and nav matters. With
  // an empty list the outputs keep their values.
  const auto nav = [&](double t) {
    if (d != nullptr && d->nfix > 0) qz_navint_interp(verbose, d, t, *heading, 0.0, navlon, navlat, speed, &e);
  };
  // Heave goes into a local and is dropped, because the kinds using this helper set *heave on
  // their own.
  const auto attitude = [&](double t) {
    double h = 0.0;
    if (d != nullptr && d->nattitude > 0) qz_attint_interp(verbose, d, t, &h, roll, pitch, &e);
  };
  const auto head = [&](double t) {
    if (d != nullptr && d->nheading > 0) qz_hedint_interp(verbose, d, t, heading, &e);
  };
  switch (s.kind) {
    case QZ_DATA_DATA: {
      const uint32_t source = sounding_record(s);
      // Outputs are zeroed before failing, so that no values of an earlier record pass as this
      // ping's navigation.
      if (source == 0) {
        std::memcpy(time_i, s.time_i, sizeof(s.time_i));
        *time_d = s.time_d;
        *navlon = *navlat = *speed = *heading = *draft = *roll = *pitch = *heave = 0.0;
        *error = QZ_ERROR_UNINTELLIGIBLE;
        return QZ_FAILURE;
      }
      const bool raw = source == 7027;
      const auto &r = s.RawDetection;
      const auto &g = s.SegmentedRawDetection;
      header_time(raw ? r.header : g.header, time_i, time_d);
      *heading = kRadToDeg * (raw ? r.heading : g.heading);
      *speed = 0.0;
      *navlon = *navlat = 0.0;
      // Comes after the record's heading has been set, which it uses, and before the record's
      // position, which overrides the result.
      nav(s.time_d);
      const double lon = raw ? r.longitude : g.longitude, lat = raw ? r.latitude : g.latitude;
      if (lon != 0.0 && lat != 0.0) {
        *navlon = kRadToDeg * lon;
        *navlat = kRadToDeg * lat;
      }
      *draft = raw ? r.vehicle_depth : g.vehicle_depth;
      *roll = kRadToDeg * (raw ? r.roll : g.roll);
      *pitch = kRadToDeg * (raw ? r.pitch : g.pitch);
      *heave = raw ? r.heave : g.heave;
      return QZ_SUCCESS;
    }
    case QZ_DATA_NAV:
    case QZ_DATA_HEADING:
    case QZ_DATA_NAV1:
    case QZ_DATA_ATTITUDE:
    case QZ_DATA_ATTITUDE1:
    case QZ_DATA_ATTITUDE2: {
      std::memcpy(time_i, s.time_i, sizeof(s.time_i));
      *time_d = s.time_d;
      *speed = 0.0;
      // Interpolated values go in first, and the branches below replace those that the record
      // holds itself.
      nav(s.time_d);
      if (s.kind == QZ_DATA_NAV) {
        *navlon = kRadToDeg * s.Navigation.longitude;
        *navlat = kRadToDeg * s.Navigation.latitude;
        *heading = kRadToDeg * s.Navigation.heading;
        *speed = 3.6 * s.Navigation.speed;
        attitude(s.time_d);
      } else if (s.kind == QZ_DATA_HEADING) {
        *heading = kRadToDeg * s.Heading.Heading;
        attitude(s.time_d);
      } else if (s.kind == QZ_DATA_NAV1) {
        *navlon = kRadToDeg * s.Position.longitude;
        *navlat = kRadToDeg * s.Position.latitude;
        head(s.time_d);
        attitude(s.time_d);
      } else if (s.kind == QZ_DATA_ATTITUDE) {
        // One entry stands for the record here; the full series comes from
        // qzsys_reson7k3_extract_nnav. The allocation is tested too, since a count without arrays
        // must not be followed.
        if (s.Attitude.n > 0 && s.Attitude.nalloc > 0) {
          *heading = kRadToDeg * s.Attitude.heading[0];
          *roll = kRadToDeg * s.Attitude.roll[0];
          *pitch = kRadToDeg * s.Attitude.pitch[0];
        }
      } else if (s.kind == QZ_DATA_ATTITUDE1) {
        head(s.time_d);
        *roll = kRadToDeg * s.RollPitchHeave.roll;
        *pitch = kRadToDeg * s.RollPitchHeave.pitch;
      } else if (s.CustomAttitude.n > 0 && s.CustomAttitude.nalloc > 0) {
        *heading = kRadToDeg * s.CustomAttitude.heading[0];
        *roll = kRadToDeg * s.CustomAttitude.roll[0];
        *pitch = kRadToDeg * s.CustomAttitude.pitch[0];
      }
      // Prefers the sonar depth list at the record's time and falls back on the vehicle depth of
      // the detection record held in the store.
      if (d != nullptr && d->nsonardepth > 0)
        qz_depint_interp(verbose, d, s.time_d, draft, &e);
      else
        *draft = s.RawDetection.vehicle_depth;
      *heave = 0.0;
      return QZ_SUCCESS;
    }
    case QZ_DATA_SONARDEPTH: {
      std::memcpy(time_i, s.time_i, sizeof(s.time_i));
      *time_d = s.time_d;
      *speed = 0.0;
      head(s.time_d);
      nav(s.time_d);
      // Calls the lookup directly and not through the helper, because here the interpolated heave
      // is wanted.
      if (d != nullptr && d->nattitude > 0) qz_attint_interp(verbose, d, s.time_d, heave, roll, pitch, &e);
      *draft = s.Depth.depth;
      return QZ_SUCCESS;
    }
    default:
      // The time is filled in even for kinds that fail.
      std::memcpy(time_i, s.time_i, sizeof(s.time_i));
      *time_d = s.time_d;
      return not_survey(s.kind, error);
  }
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n,
                                int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                                double *heading, double *draft, double *roll, double *pitch, double *heave,
                                int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  // Just the two attitude records hold several entries. Other kinds give one, taken from
  // extract_nav.
  if (s.kind != QZ_DATA_ATTITUDE && s.kind != QZ_DATA_ATTITUDE2) {
    *n = nmax >= 1 ? 1 : 0;
    // With no room the output arrays are left alone and the call succeeds with a count of 0.
    if (nmax < 1) return QZ_SUCCESS;
    return qzsys_reson7k3_extract_nav(verbose, sonarcore_ptr, store_ptr, kind, time_i, time_d, navlon, navlat, speed,
                                      heading, draft, roll, pitch, heave, error);
  }
  const bool att = s.kind == QZ_DATA_ATTITUDE;
  // A count larger than the allocation is cut back to what can be read.
  const int count = att ? std::min<int>(s.Attitude.n, s.Attitude.nalloc)
                        : std::min<int>(s.CustomAttitude.n, s.CustomAttitude.nalloc);
  *n = std::max(0, std::min(count, nmax));
  // Seconds between samples: 50 Hz gives 0.02. A zero frequency gives 0, so the samples then share
  // the record's time.
  const float step = s.CustomAttitude.frequency > 0.0f ? 1.0f / s.CustomAttitude.frequency : 0.0f;
  int e = QZ_ERROR_NONE;
  for (int i = 0; i < *n; ++i) {
    // Attitude entries carry their own offset in milliseconds, so 250 adds 0.25 s. Custom attitude
    // entries are evenly spaced, so entry 10 at 0.02 s lies 0.2 s after the record.
    time_d[i] = att ? s.time_d + 0.001 * s.Attitude.delta_time[i] : s.time_d + i * static_cast<double>(step);
    // Each entry owns seven ints, so entry 2 starts at time_i[14].
    qz_get_date(verbose, time_d[i], &time_i[7 * i]);
    roll[i] = kRadToDeg * (att ? s.Attitude.roll[i] : s.CustomAttitude.roll[i]);
    pitch[i] = kRadToDeg * (att ? s.Attitude.pitch[i] : s.CustomAttitude.pitch[i]);
    heading[i] = kRadToDeg * (att ? s.Attitude.heading[i] : s.CustomAttitude.heading[i]);
    heave[i] = att ? s.Attitude.heave[i] : s.CustomAttitude.heave[i];
    speed[i] = 0.0;
    if (d != nullptr && d->nfix > 0) {
      // Needs heading[i], which is why the attitude values are converted first. The lookup runs at
      // the entry's own time, so positions differ along the record.
      qz_navint_interp(verbose, d, time_d[i], heading[i], 0.0, &navlon[i], &navlat[i], &speed[i], &e);
    } else {
      navlon[i] = navlat[i] = 0.0;
    }
    if (d != nullptr && d->nsonardepth > 0)
      qz_depint_interp(verbose, d, time_d[i], &draft[i], &e);
    else
      draft[i] = 0.0;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_insert_nav(int /*verbose*/, void * /*sonarcore_ptr*/, void *store_ptr, const int time_i[7],
                              double time_d, double navlon, double navlat, double speed, double heading, double draft,
                              double roll, double pitch, double heave, int *error) try {
  auto &s = store_of(store_ptr);
  *error = QZ_ERROR_NONE;
  // Hides the namespace's set_time inside this function: it stores the caller's time as given and
  // derives nothing.
  const auto set_time = [&] {
    std::memcpy(s.time_i, time_i, sizeof(s.time_i));
    s.time_d = time_d;
  };
  if (s.kind == QZ_DATA_DATA) {
    set_time();
    auto &r = s.RawDetection;
    r.longitude = kDegToRad * navlon;
    r.latitude = kDegToRad * navlat;
    r.heading = static_cast<float>(kDegToRad * heading);
    r.roll = static_cast<float>(kDegToRad * roll);
    r.pitch = static_cast<float>(kDegToRad * pitch);
    r.heave = static_cast<float>(heave);
    // The counterpart of extract_nav, which returns this member as the draft of a RawDetection
    // ping.
    r.vehicle_depth = static_cast<float>(draft);
  } else if (s.kind == QZ_DATA_NAV) {
    // Roll, pitch, heave and draft have no place in this record and are ignored, as they are for a
    // position.
    set_time();
    s.Navigation.longitude = kDegToRad * navlon;
    s.Navigation.latitude = kDegToRad * navlat;
    s.Navigation.heading = static_cast<float>(kDegToRad * heading);
    s.Navigation.speed = static_cast<float>(speed / 3.6);
  } else if (s.kind == QZ_DATA_NAV1) {
    set_time();
    s.Position.longitude = kDegToRad * navlon;
    s.Position.latitude = kDegToRad * navlat;
  }
  // Kinds without navigation of their own are left unchanged and still count as success.
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_extract_svp(int verbose, void * /*sonarcore_ptr*/, void *store_ptr, int *kind, int *nsvp,
                               double *depth, double *velocity, int *error) try {
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  if (s.kind == QZ_DATA_VELOCITY_PROFILE) {
    const auto &v = s.SoundVelocityProfile;
    // Bounded by the allocation, so a count that ran ahead of the arrays cannot lead past them.
    // The caller's arrays must hold this many entries.
    const uint32_t n = std::min(v.n, v.nalloc);
    *nsvp = static_cast<int>(n);
    for (uint32_t i = 0; i < n; ++i) {
      depth[i] = v.depth[i];
      velocity[i] = v.sound_velocity[i];
    }
    return QZ_SUCCESS;
  }
  // A CTD cast serves as a sound-velocity profile too, once its pressures have been turned into
  // depths.
  if (s.kind == QZ_DATA_CTD) {
    const auto &c = s.CTD;
    const uint32_t n = std::min(c.n, c.nalloc);
    *nsvp = static_cast<int>(n);
    // Stays in radians until the conversion call. The first nonzero source wins: the cast itself,
    // the detection record, a position of type 0, then navigation; with none of them 0 is used.
    double latitude = 0.0;
    if (c.latitude != 0.0)
      latitude = c.latitude;
    else if (s.has_RawDetection != 0 && s.RawDetection.optionaldata != 0 && s.RawDetection.latitude != 0.0)
      latitude = s.RawDetection.latitude;
    else if (s.Position.latitude != 0.0 && s.Position.type == 0)
      latitude = s.Position.latitude;
    else if (s.Navigation.latitude != 0.0)
      latitude = s.Navigation.latitude;
    int status = QZ_SUCCESS;
    for (uint32_t i = 0; i < n; ++i) {
      velocity[i] = c.sound_velocity[i];
      // A nonzero flag means the stored value is a depth already. Otherwise it is a pressure, and
      // the depth it stands for depends on latitude.
      if (c.pressure_flag != 0)
        depth[i] = c.pressure_depth[i];
      else
        status = qz_seabird_depth(verbose, c.pressure_depth[i], kRadToDeg * latitude, &depth[i], error);
    }
    return status;
  }
  return not_survey(s.kind, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_insert_svp(int verbose, void * /*sonarcore_ptr*/, void *store_ptr, int nsvp, const double *depth,
                              const double *velocity, int *error) try {
  auto &s = store_of(store_ptr);
  *error = QZ_ERROR_NONE;
  // A store of another kind, or a negative count, is ignored without an error.
  if (s.kind != QZ_DATA_VELOCITY_PROFILE || nsvp < 0) return QZ_SUCCESS;
  auto &v = s.SoundVelocityProfile;
  // Grows both arrays under one capacity, so they stay equal in length.
  if (!qz::r7k::grow_entries(verbose, v.nalloc, static_cast<std::size_t>(nsvp), error, v.depth, v.sound_velocity)) {
    // Count and capacity drop to 0 after a failed growth, so later readers take the profile as
    // empty.
    v.n = 0;
    v.nalloc = 0;
    return QZ_FAILURE;
  }
  v.n = static_cast<uint32_t>(nsvp);
  for (int i = 0; i < nsvp; ++i) {
    v.depth[i] = static_cast<float>(depth[i]);
    v.sound_velocity[i] = static_cast<float>(velocity[i]);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_ctd(int /*verbose*/, void * /*sonarcore_ptr*/, void *store_ptr, int *kind, int *nctd,
                       double *time_d, double *conductivity, double *temperature, double *depth, double *salinity,
                       double *soundspeed, int *error) try {
  const auto &s = store_of(store_ptr);
  *kind = s.kind;
  *nctd = 0;
  *error = QZ_ERROR_NONE;
  // Not an error here, unlike in extract_svp: a store of another kind simply has no samples.
  if (s.kind != QZ_DATA_CTD) return QZ_SUCCESS;
  const auto &c = s.CTD;
  int time_i[7];
  double t0 = 0.0;
  // Sample times count from the record's own header time.
  header_time(c.header, time_i, &t0);
  const int n = static_cast<int>(std::min<uint32_t>({c.n, c.nalloc, static_cast<uint32_t>(kMaxCtd)}));
  *nctd = n;
  // Seconds per sample, so 4 Hz gives 0.25. Without a rate the samples share the start time.
  const double step = c.sample_rate > 0.0f ? 1.0 / c.sample_rate : 0.0;
  for (int i = 0; i < n; ++i) {
    time_d[i] = t0 + i * step;
    // One stored column holds conductivity or salinity, depending on the flag. The array for the
    // other quantity is not written.
    if (c.conductivity_flag == 0)
      conductivity[i] = c.conductivity_salinity[i];
    else
      salinity[i] = c.conductivity_salinity[i];
    temperature[i] = c.temperature[i];
    depth[i] = c.pressure_depth[i];
    soundspeed[i] = c.sound_velocity[i];
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_ancilliarysensor(int /*verbose*/, void * /*sonarcore_ptr*/, void *store_ptr, int *kind,
                                    int *nsensor, double *, double *, double *, double *, double *, double *, double *,
                                    double *, double *, int *error) try {
  *kind = store_of(store_ptr).kind;
  *nsensor = 0;
  *error = QZ_ERROR_NONE;
  // The zero count is the whole answer: the sensor arrays are not touched, so a caller must not
  // read them.
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
