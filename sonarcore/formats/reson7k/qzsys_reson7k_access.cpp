// The 7k system module's view of a record for the library: survey data
// extraction and insertion, travel times, detects, gains, altitude, and
// navigation singly or as a series.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sonarcore/formats/reson7k/qzsys_reson7k_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_store_slots.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using namespace qz::reson7k;

constexpr int kCommentBytes = 1944;  // the caller's comment buffer
// Fills the sidescan slots past the last pixel, so that they cannot be taken for a measured level.
constexpr double kNoPixel = -1000000000.0;

// Room in the caller's arrays: the descriptor's allocation when it has one.
int caller_room(const qz_io_descriptor *d, int alloc, int store_room) {
  // The smaller of the two limits: an allocation of 256 against a store room of 1024 gives 256,
  // and an allocation of 0 or a null descriptor gives 1024. The result never exceeds the store's
  // room, so it bounds reads from the store too.
  return d != nullptr && alloc > 0 && alloc < store_room ? alloc : store_room;
}

void copy_time(const qzsys_reson7k &s, int time_i[7], double *time_d) {
  std::copy(s.time_i, s.time_i + 7, time_i);
  *time_d = s.time_d;
}

// Heading of a towed record in degrees. The header holds hundredths, so 9050 gives 90.5. A stored
// 0 counts as absent; then the heading is interpolated from the descriptor's heading series, or
// stays at `entry` when that series is empty.
template <typename H>
double towed_heading(int verbose, qz_io_descriptor *d, const H &h, double entry, double t, int *error) {
  if (h.heading != 0) return 0.01 * h.heading;
  double heading = entry;
  if (d->nheading > 0) qz_hedint_interp(verbose, d, t, &heading, error);
  return heading;
}

}  // namespace

extern "C" {

// Heading, longitude and latitude are read as well as written. The heading on entry is the
// fallback and goes into the navigation interpolation, and a position stays as passed in when
// neither the record nor the fixes supply one.
int qzsys_reson7k_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                          int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                          double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                          char *comment, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  copy_time(s, time_i, time_d);
  const double t = s.time_d;
  switch (s.kind) {
    case QZ_DATA_DATA: {
      const auto &b = s.bathymetry;
      // Both rooms are found first, because the beam and pixel loops below rely on the refusal
      // that follows and do not test their bounds again.
      const int beam_room = caller_room(d, d->beams_bath_alloc, QZSYS_RESON7K_MAX_BEAMS);
      const int pixel_room = caller_room(d, d->pixels_ss_alloc, QZSYS_RESON7K_MAX_PIXELS);
      // Counts beyond the store's room or the caller's arrays are refused.
      if (b.number_beams > static_cast<uint32_t>(beam_room) ||
          (s.read_processedsidescan && s.processedsidescan.number_pixels > static_cast<uint32_t>(pixel_room))) {
        *nbath = *namp = *nss = 0;
        *error = QZ_ERROR_UNINTELLIGIBLE;
        return QZ_FAILURE;
      }
      *speed = 0.0;
      // Interpolation comes before the record's own values, since it also supplies the speed. The
      // position it gives is then replaced where the ping carries one.
      if (d->nfix > 0) qz_navint_interp(verbose, d, t, *heading, 0.0, navlon, navlat, speed, error);
      if (b.optionaldata != 0) {
        *heading = kRadToDeg * b.heading;
        // A position with either coordinate at exactly 0 is treated as not filled in, and the
        // interpolated one stands.
        if (b.longitude != 0.0 && b.latitude != 0.0) {
          *navlon = kRadToDeg * b.longitude;
          *navlat = kRadToDeg * b.latitude;
        }
      }
      // The widths of the volatile settings take precedence. Without them the middle beam stands
      // for the swath: index 128 of 256 beams. The test on that index keeps it inside the geometry
      // arrays.
      if (s.read_volatilesettings) {
        d->beamwidth_xtrack = kRadToDeg * s.volatilesettings.receive_width;
        d->beamwidth_ltrack = kRadToDeg * s.volatilesettings.beamwidth_vertical;
      } else if (s.read_beamgeometry && s.beamgeometry.number_beams / 2 < QZSYS_RESON7K_MAX_BEAMS) {
        const uint32_t mid = s.beamgeometry.number_beams / 2;
        d->beamwidth_xtrack = kRadToDeg * s.beamgeometry.beamwidth_acrosstrack[mid];
        d->beamwidth_ltrack = kRadToDeg * s.beamgeometry.beamwidth_alongtrack[mid];
      }
      // Widths above 2 degrees are held at 2, also when neither record was read and the descriptor
      // keeps an earlier value.
      d->beamwidth_xtrack = std::min(d->beamwidth_xtrack, 2.0);
      d->beamwidth_ltrack = std::min(d->beamwidth_ltrack, 2.0);
      *nbath = *namp = static_cast<int>(b.number_beams);
      for (uint32_t i = 0; i < b.number_beams; ++i) {
        bath[i] = b.depth[i];
        bathacrosstrack[i] = b.xtrack[i];
        bathalongtrack[i] = b.ltrack[i];
        beamflag[i] = beamflag_of(b.quality[i]);
        // Intensity goes to decibels, so 100 gives 40. Zero and negative values have no logarithm
        // and give 0.
        amp[i] = b.intensity[i] > 0.0f ? 20.0 * std::log10(b.intensity[i]) : 0.0;
      }
      const auto &p = s.processedsidescan;
      *nss = s.read_processedsidescan ? static_cast<int>(p.number_pixels) : 0;
      // The pixels, then the rest of the room: two loops without branches.
      const int filled = std::min(*nss, pixel_room);
      // Distances are counted from the middle pixel: with 1024 pixels, pixel 0 lies at -512 pixel
      // widths and pixel 512 at 0.
      const int half = static_cast<int>(p.number_pixels) / 2;
      for (int j = 0; j < filled; ++j) {
        ss[j] = p.sidescan[j];
        ssacrosstrack[j] = static_cast<float>(j - half) * p.pixelwidth;
        ssalongtrack[j] = p.alongtrack[j];
      }
      // Clears the tail so that values of an earlier, longer ping do not stay in the caller's
      // arrays. The max guards against a negative start index.
      for (int j = std::max(filled, 0); j < pixel_room; ++j) {
        ss[j] = kNoPixel;
        ssacrosstrack[j] = ssalongtrack[j] = 0.0;
      }
      break;
    }
    case QZ_DATA_COMMENT: {
      const auto &m = s.systemeventmessage;
      // Never past the message, and always room for the terminator.
      std::size_t n = 0;
      if (m.message != nullptr) {
        // The message may lack a terminator, so the scan is bounded by its length, its allocation
        // and 1943, which leaves the last of the 1944 bytes for the terminator.
        const std::size_t limit = std::min<std::size_t>({m.message_length, m.message_alloc, kCommentBytes - 1});
        while (n < limit && m.message[n] != '\0') ++n;
        // `n` is still 0 when the store has no message, and the caller then gets an empty comment.
        std::memcpy(comment, m.message, n);
      }
      comment[n] = '\0';
      break;
    }
    case QZ_DATA_NAV1:
      if (d->nheading > 0) qz_hedint_interp(verbose, d, t, heading, error);
      *speed = 0.0;
      // This call is made for the speed; the longitude and latitude it writes are replaced just
      // below by the record's own. The heading is settled first because it is an input here.
      if (d->nfix > 0) qz_navint_interp(verbose, d, t, *heading, 0.0, navlon, navlat, speed, error);
      *navlon = kRadToDeg * s.position.longitude;
      *navlat = kRadToDeg * s.position.latitude;
      *nbath = *namp = *nss = 0;
      break;
    case QZ_DATA_NAV2:
      *heading = kRadToDeg * s.bluefin.nav[0].yaw;
      *speed = 0.0;
      // The heading comes from the first navigation entry and is set before this call, which takes
      // it as input. As for NAV1, the position is then overwritten from the record.
      if (d->nfix > 0) qz_navint_interp(verbose, d, t, *heading, 0.0, navlon, navlat, speed, error);
      *navlon = kRadToDeg * s.bluefin.nav[0].longitude;
      *navlat = kRadToDeg * s.bluefin.nav[0].latitude;
      *nbath = *namp = *nss = 0;
      break;
    case QZ_DATA_SUBBOTTOM_SUBBOTTOM: {
      const auto &h = s.fsdwsb.segyheader;
      *heading = towed_heading(verbose, d, h, *heading, t, error);
      *speed = 0.0;
      if (d->nfix > 0) qz_navint_interp(verbose, d, t, *heading, 0.0, navlon, navlat, speed, error);
      // Coordinates count 360000 to the degree, so -4500000 gives -12.5. Unlike a ping's position,
      // one nonzero coordinate is enough to be accepted; both at 0 leave the interpolated
      // position.
      if (h.sourceCoordX != 0 || h.sourceCoordY != 0) {
        *navlon = h.sourceCoordX / 360000.0;
        *navlat = h.sourceCoordY / 360000.0;
      }
      *nbath = *namp = *nss = 0;
      break;
    }
    case QZ_DATA_SIDESCAN2:
    case QZ_DATA_SIDESCAN3: {
      // The low and high sidescan records share one type, so the kind just selects which to read.
      // The first channel's header stands for both channels.
      const auto &h = (s.kind == QZ_DATA_SIDESCAN2 ? s.fsdwsslo : s.fsdwsshi).ssheader[0];
      *heading = towed_heading(verbose, d, h, *heading, t, error);
      *speed = 0.0;
      qz_navint_interp(verbose, d, t, *heading, 0.0, navlon, navlat, speed, error);
      if (h.longitude != 0 || h.latitude != 0) {
        *navlon = h.longitude / 360000.0;
        *navlat = h.latitude / 360000.0;
      }
      *nbath = *namp = *nss = 0;
      break;
    }
    // For other kinds only the kind and the time are handed over; the counts and arrays stay as
    // the caller passed them.
    default:
      break;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                         double time_d, double navlon, double navlat, double speed, double heading, int nbath, int namp,
                         int nss, const char *beamflag, const double *bath, const double *amp,
                         const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                         const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error) try {
  auto &s = *static_cast<qzsys_reson7k *>(store_ptr);
  // Counts the store has no room for are refused before anything changes.
  if (kind == QZ_DATA_DATA &&
      (nbath < 0 || nbath > QZSYS_RESON7K_MAX_BEAMS || nss < 0 || nss > QZSYS_RESON7K_MAX_PIXELS)) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  s.kind = kind;
  // The store keeps ping, position and bluefin angles in radians, while the towed headers further
  // down take scaled degrees.
  const double lon = kDegToRad * navlon;
  const double lat = kDegToRad * navlat;
  const float head = static_cast<float>(kDegToRad * heading);
  // A position of no number (a damaged record's, or a program's) gives 0;
  // rounded, so that a position read and given back keeps its count.
  const auto fixed = [](double v, double scale) { return qz::round_to<int32_t>(v * scale); };
  // Kept apart so that each case decides for itself whether the caller's time goes into the store.
  const auto set_time = [&] {
    std::copy(time_i, time_i + 7, s.time_i);
    s.time_d = time_d;
  };
  switch (kind) {
    case QZ_DATA_DATA: {
      set_time();
      auto &b = s.bathymetry;
      b.number_beams = static_cast<uint32_t>(nbath);
      b.longitude = lon;
      b.latitude = lat;
      b.heading = head;
      for (int i = 0; i < nbath; ++i) {
        b.depth[i] = static_cast<float>(bath[i]);
        // The old quality goes in with the new flag because the same field carries the detection
        // bits that qzsys_reson7k_detects reads.
        b.quality[i] = quality_of(beamflag[i], b.quality[i]);
        b.xtrack[i] = static_cast<float>(bathacrosstrack[i]);
        b.ltrack[i] = static_cast<float>(bathalongtrack[i]);
        // Undoes the decibel step of qzsys_reson7k_extract: 40 gives 100 again, and 0 gives 1.
        b.intensity[i] = static_cast<float>(std::pow(10.0, amp[i] / 20.0));
      }
      auto &p = s.processedsidescan;
      p.number_pixels = static_cast<uint32_t>(nss);
      // Runs over the full pixel array so that pixels of a longer earlier ping are cleared beyond
      // `nss`.
      for (int j = 0; j < QZSYS_RESON7K_MAX_PIXELS; ++j) {
        if (j < nss) {
          p.sidescan[j] = static_cast<float>(ss[j]);
        } else {
          p.sidescan[j] = p.alongtrack[j] = 0.0f;
        }
      }
      break;
    }
    case QZ_DATA_COMMENT: {
      auto &m = s.systemeventmessage;
      const std::size_t text = std::strlen(comment);
      uint32_t len = static_cast<uint32_t>(text + 1);
      // The length counts the terminator and is made even: a text of 4 characters needs 5 bytes
      // and takes 6, one of 5 takes 6 as it is.
      len += len % 2;
      // Longer texts are cut: one of 5000 characters gets length 1944, and its first 1944
      // characters are copied.
      if (text + 1 > 1943) len = kCommentBytes;
      // The buffer always keeps a byte for the terminator.
      if (m.message_alloc < len || m.message == nullptr) {
        if (QZ_REALLOCD(verbose, std::size_t{len} + 1, &m.message, error) != QZ_SUCCESS) {
          m.message_alloc = 0;
          m.message = nullptr;
          return QZ_FAILURE;
        }
        // The capacity leaves out the extra terminator byte, which is how Unit::Text counts when
        // the store is copied.
        m.message_alloc = len;
      }
      // The type must change along with the kind. A store still marked as a file header would have
      // just that header written and the comment left out.
      s.type = R7KRECID_7kSystemEventMessage;
      m.serial_number = 0;
      m.event_id = 1;
      m.message_length = static_cast<uint16_t>(len);
      m.event_identifier = 0;
      // Clears the padding and the extra byte too, so a text that fills the whole length still
      // ends in a zero.
      std::memset(m.message, 0, std::size_t{len} + 1);
      std::memcpy(m.message, comment, std::min<std::size_t>(text, len));
      auto &h = m.header;
      // The header's size follows the padded text length, so it has to be set again whenever the
      // message changes.
      h.size = len + 82;
      h.opt_data_offset = h.opt_data_id = 0;
      h.record_version = 0;
      h.record_type_id = R7KRECID_7kSystemEventMessage;
      h.device_id = 0;
      h.reserved0 = h.sys_enumerator = 0;
      h.data_set_number = h.reserved1 = 0;
      // Sets each byte of both link fields to 0xFF, unlike the other header fields, which are
      // cleared to 0.
      std::memset(h.previous_record, -1, sizeof(h.previous_record));
      std::memset(h.next_record, -1, sizeof(h.next_record));
      h.flags = 0;
      break;
    }
    case QZ_DATA_NAV1:
      set_time();
      // A position record takes just the time and the position; the heading and speed passed in
      // are not stored for this kind.
      s.position.longitude = lon;
      s.position.latitude = lat;
      break;
    case QZ_DATA_NAV2:
      set_time();
      s.bluefin.nav[0].longitude = lon;
      s.bluefin.nav[0].latitude = lat;
      // The heading is kept as yaw in the first entry, where extraction looks for it.
      s.bluefin.nav[0].yaw = head;
      break;
    case QZ_DATA_SUBBOTTOM_SUBBOTTOM: {
      set_time();
      auto &h = s.fsdwsb.segyheader;
      // Scaled as extraction expects: -12.5 degrees is stored as -4500000.
      h.sourceCoordX = fixed(navlon, 360000.0);
      h.sourceCoordY = fixed(navlat, 360000.0);
      h.heading = qz::round_to<int16_t>(heading * 100.0);
      break;
    }
    case QZ_DATA_SIDESCAN2:
    case QZ_DATA_SIDESCAN3: {
      set_time();
      // As in extraction, the first channel's header alone carries the navigation.
      auto &h = (kind == QZ_DATA_SIDESCAN2 ? s.fsdwsslo : s.fsdwsshi).ssheader[0];
      h.longitude = fixed(navlon, 360000.0);
      h.latitude = fixed(navlat, 360000.0);
      h.heading = qz::round_to<int16_t>(heading * 100.0);
      break;
    }
    default:
      break;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                         double *angles, double *angles_forward, double *angles_null, double *heave,
                         double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  // Travel times exist just for a survey ping; for other kinds the outputs after `kind` are left
  // alone.
  if (s.kind != QZ_DATA_DATA) {
    return qz::fail_not_survey(s.kind, error);
  }
  // The sound speed is the ping's own if positive, else the first value of the stored CTD profile,
  // else 1500.
  const auto &b = s.bathymetry;
  *ssv = b.sound_velocity > 0.0f                          ? b.sound_velocity
         : s.ctd.n > 0 && s.ctd.sound_velocity != nullptr ? s.ctd.sound_velocity[0]
                                                          : 1500.0;
  double ping_heave = 0.0, roll = 0.0, pitch = 0.0;
  bool attitude = false;
  // Attitude is looked up only when the ping lacks its optional data, since otherwise the beam
  // angles come ready from the record. Roll and pitch stay 0 with no attitude series.
  if (b.optionaldata == 0 && d->nattitude > 0)
    attitude = qz_attint_interp(verbose, d, s.time_d, &ping_heave, &roll, &pitch, error) == QZ_SUCCESS;
  double beam_heave = 0.0;
  // The draft comes from the ping's vehicle height, else from the sonar depth series, else from
  // the reference water level. A water level of 2 and a vehicle height of -30.5 give 32.5. Heave
  // is passed on per beam just in the last case.
  if (b.optionaldata != 0) {
    *draft = static_cast<float>(s.reference.water_z - b.vehicle_height);
  } else if (d->nsonardepth > 0) {
    qz_depint_interp(verbose, d, s.time_d, draft, error);
  } else {
    *draft = s.reference.water_z;
    beam_heave = attitude ? ping_heave : 0.0;
  }
  // The stored count is capped at the store's beam room, so a damaged count cannot carry the loop
  // past the arrays.
  const uint32_t n = std::min<uint32_t>(b.number_beams, QZSYS_RESON7K_MAX_BEAMS);
  *nbeams = static_cast<int>(n);
  for (uint32_t i = 0; i < n; ++i) {
    ttimes[i] = b.range[i];
    // With optional data the angles just need converting to degrees. Without it they are worked
    // out from the beam geometry and the attitude at ping time.
    if (b.optionaldata != 0) {
      angles[i] = kRadToDeg * b.pointing_angle[i];
      angles_forward[i] = kRadToDeg * b.azimuth_angle[i];
    } else {
      // A separate error variable keeps a single beam's conversion from touching the caller's
      // error code.
      int e = QZ_ERROR_NONE;
      // The across-track angle is turned so that a beam at 0 enters as 90 degrees: a beam at 30
      // with a roll of 2 enters as 62.
      qz_rollpitch_to_takeoff(verbose, kRadToDeg * s.beamgeometry.angle_alongtrack[i] + pitch,
                              90.0 - kRadToDeg * s.beamgeometry.angle_acrosstrack[i] + roll, &angles[i],
                              &angles_forward[i], &e);
    }
    angles_null[i] = b.header.device_id == 7100 ? angles[i] : 0.0;
    heave[i] = beam_heave;
    alongtrack_offset[i] = 0.0;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                          int *error) try {
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    return qz::fail_not_survey(s.kind, error);
  }
  const uint32_t n = std::min<uint32_t>(s.bathymetry.number_beams, QZSYS_RESON7K_MAX_BEAMS);
  *nbeams = static_cast<int>(n);
  for (uint32_t i = 0; i < n; ++i) {
    // Two bits of the quality hold the detection method: 0x13 gives 1 and 0x23 gives 2, while
    // neither bit or both together give 0.
    const int q = s.bathymetry.quality[i] & 0x30;
    detects[i] = q == 0x10 ? 1 : q == 0x20 ? 2 : 0;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                        double *pulse_length, double *receive_gain, int *error) try {
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  // The three settings below are handed over unscaled, in the units of the volatile settings
  // record.
  if (s.kind != QZ_DATA_DATA) {
    return qz::fail_not_survey(s.kind, error);
  }
  *transmit_gain = s.volatilesettings.power_selection;
  *pulse_length = s.volatilesettings.pulse_width;
  *receive_gain = s.volatilesettings.gain_selection;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                   double *transducer_depth, double *altitude, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) {
    return qz::fail_not_survey(s.kind, error);
  }
  const auto &b = s.bathymetry;
  // The depth must be settled first, because the altitude from the beams is measured from it. The
  // ping's own vehicle height goes before the depth series, and that before the water level with
  // or without heave.
  if (b.optionaldata != 0) {
    *transducer_depth = s.reference.water_z - b.vehicle_height;
  } else if (d->nsonardepth > 0) {
    qz_depint_interp(verbose, d, s.time_d, transducer_depth, error);
  } else if (d->nattitude == 0) {
    *transducer_depth = s.reference.water_z;
  } else {
    double heave = 0.0, roll = 0.0, pitch = 0.0;
    qz_attint_interp(verbose, d, s.time_d, &heave, &roll, &pitch, error);
    *transducer_depth = s.reference.water_z + heave;
  }
  bool found = false;
  // An altitude series wins over the beams; the stored altitude record is the last resort.
  if (d->naltitude > 0) {
    qz_altint_interp(verbose, d, s.time_d, altitude, error);
    found = true;
  } else if (b.optionaldata != 0 && b.number_beams > 0) {
    // Starts beyond real across-track distances, so the first usable beam replaces it.
    double nearest = 999999.9;
    const uint32_t n = std::min<uint32_t>(b.number_beams, QZSYS_RESON7K_MAX_BEAMS);
    for (uint32_t i = 0; i < n; ++i) {
      const double x = std::fabs(b.xtrack[i]);
      // Picks the unflagged beam closest to straight below; on a tie the earlier one stays. With
      // beams at -4, 1.5 and a flagged 0.3, the one at 1.5 is taken, and a depth of 50 under a
      // transducer at 3 gives an altitude of 47.
      if (beamflag_of(b.quality[i]) == 0 && x < nearest) {
        nearest = x;
        *altitude = b.depth[i] - *transducer_depth;
        found = true;
      }
    }
  }
  // Reached with no series and no usable beam. A stored altitude that is not positive counts as
  // unknown and gives 0.
  if (!found) *altitude = s.altitude.altitude > 0.0f ? s.altitude.altitude : 0.0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
