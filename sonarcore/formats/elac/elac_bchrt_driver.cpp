// Shared read and write steps of formats 91 and 93, and their bathymetry
// record codec.
#include "sonarcore/formats/elac/elac_bchrt_driver.hpp"
#include "sonarcore/formats/elac/elac_bchrt_dump.hpp"

#include <array>
#include <cstring>

#include "sonarcore/formats/elac/elac_units.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"

namespace qz::elac {

namespace {

constexpr size_t kMaxBody = kSvpBody;

// The work area block: the record (first, so the work area is a record)
// and the input read-ahead.
struct BchrtWork {
  qzsys_elac rec;
  InputBuffer in;
};
static_assert(bath_body(7, true) <= kMaxBody);

void zero_record(qzsys_elac &r) {
  std::memset(&r, 0, sizeof(r));
  r.sonar_model = 1;
}

// A ping without a position of its own gets one from the position records.
void interpolate_position(int verbose, qz_io_descriptor &d, qzsys_elac &w) {
  auto &p = w.profile[0];
  if (p.latitude != 0 || p.longitude != 0 || d.nfix < 1) return;
  int time_i[7];
  double time_d = 0.0, lon = 0.0, lat = 0.0, speed = 0.0;
  to_time(p.year, p.month, p.day, p.hour, p.minute, p.sec, p.hundredth_sec, p.thousandth_sec, time_i, &time_d);
  int error = QZ_ERROR_NONE;
  qz_navint_interp(verbose, &d, time_d, p.heading * 0.01, 0.0, &lon, &lat, &speed, &error);
  p.longitude = qz::elac::position_units(lon);
  p.latitude = qz::elac::position_units(lat);
}

// Fails (error 1) when the list cannot keep the fix: later pings would be
// placed without it.
int add_fix(int verbose, qz_io_descriptor &d, const qzsys_elac &w, int *error) {
  int time_i[7];
  double time_d = 0.0;
  to_time(w.pos_year, w.pos_month, w.pos_day, w.pos_hour, w.pos_minute, w.pos_sec, w.pos_hundredth_sec,
          w.pos_thousandth_sec, time_i, &time_d);
  return qz_navint_add(verbose, &d, time_d, w.pos_longitude * kPositionUnit, w.pos_latitude * kPositionUnit, error);
}

}  // namespace

// Bathymetry body: 8-byte header (u16 ping_num, u16 sound_vel, i8 mode,
// pulse_length, source_power, receiver_gain), then P profiles, then the
// trailer. Profile: date (8), i32 latitude, i32 longitude, i16 roll, i16
// pitch, u16 heading, i16 heave, then 8 beams:
//   format 91, 12 bytes: i16 bath, i16 across (half the store's unit),
//     i16 along, i16 tt, i16 angle, i8 quality, i8 amp
//   format 93, 16 bytes: i32 bath, i32 across (store units), then as 91.
// Roll, pitch and heave are signed, so negative attitudes survive.
void decode_bath(const unsigned char *b, qzsys_elac &r, int profiles, bool wide) noexcept {
  r.ping_num = ube16(b);
  r.sound_vel = ube16(b + 2);
  r.mode = static_cast<int8_t>(b[4]);
  r.pulse_length = static_cast<int8_t>(b[5]);
  r.source_power = static_cast<int8_t>(b[6]);
  r.receiver_gain = static_cast<int8_t>(b[7]);
  r.profile_num = profiles;
  r.beams_bath = 8 * profiles;
  const size_t psize = wide ? 152 : 120;
  const size_t bsize = wide ? 16 : 12;
  for (int k = 0; k < profiles; k++) {
    const unsigned char *q = b + 8 + psize * k;
    auto &p = r.profile[k];
    decode_date(q, p.year, p.month, p.day, p.hour, p.minute, p.sec, p.hundredth_sec, p.thousandth_sec);
    p.latitude = be32(q + 8);
    p.longitude = be32(q + 12);
    p.roll = be16(q + 16);
    p.pitch = be16(q + 18);
    p.heading = ube16(q + 20);
    p.heave = be16(q + 22);
    for (int j = 0; j < QZSYS_ELAC_PROFILE_BEAMS; j++) {
      const unsigned char *m = q + 24 + bsize * j;
      if (wide) {
        p.bath[j] = be32(m);
        p.bath_acrosstrack[j] = be32(m + 4);
        m += 8;
      } else {
        p.bath[j] = be16(m);
        p.bath_acrosstrack[j] = 2 * be16(m + 2);
        m += 4;
      }
      p.bath_alongtrack[j] = be16(m);
      p.tt[j] = be16(m + 2);
      p.angle[j] = be16(m + 4);
      p.quality[j] = static_cast<int8_t>(m[6]);
      p.amp[j] = static_cast<int8_t>(m[7]);
    }
  }
}

void encode_bath(const qzsys_elac &r, unsigned char *b, bool wide) noexcept {
  put16(b, r.ping_num);
  put16(b + 2, r.sound_vel);
  b[4] = static_cast<unsigned char>(r.mode);
  b[5] = static_cast<unsigned char>(r.pulse_length);
  b[6] = static_cast<unsigned char>(r.source_power);
  b[7] = static_cast<unsigned char>(r.receiver_gain);
  const size_t psize = wide ? 152 : 120;
  const size_t bsize = wide ? 16 : 12;
  for (int k = 0; k < r.profile_num; k++) {
    unsigned char *q = b + 8 + psize * k;
    const auto &p = r.profile[k];
    encode_date(q, p.year, p.month, p.day, p.hour, p.minute, p.sec, p.hundredth_sec, p.thousandth_sec);
    put32(q + 8, p.latitude);
    put32(q + 12, p.longitude);
    put16(q + 16, p.roll);
    put16(q + 18, p.pitch);
    put16(q + 20, p.heading);
    put16(q + 22, p.heave);
    for (int j = 0; j < QZSYS_ELAC_PROFILE_BEAMS; j++) {
      unsigned char *m = q + 24 + bsize * j;
      if (wide) {
        put32(m, p.bath[j]);
        put32(m + 4, p.bath_acrosstrack[j]);
        m += 8;
      } else {
        put16(m, p.bath[j]);
        put16(m + 2, p.bath_acrosstrack[j] / 2);
        m += 4;
      }
      put16(m, p.bath_alongtrack[j]);
      put16(m + 2, p.tt[j]);
      put16(m + 4, p.angle[j]);
      m[6] = static_cast<unsigned char>(p.quality[j]);
      m[7] = static_cast<unsigned char>(p.amp[j]);
    }
  }
  put_trailer(b + 8 + psize * r.profile_num);
}

int bchrt_alloc(int verbose, qz_io_descriptor &d, int *error) {
  d.work_area_size = static_cast<int>(sizeof(BchrtWork));
  const int s1 = QZ_MALLOCD(verbose, sizeof(BchrtWork), &d.work_area, error);
  const int e1 = *error;
  const int s2 = QZ_MALLOCD(verbose, sizeof(qzsys_elac), &d.own_store, error);
  if (s1 != QZ_SUCCESS) *error = e1;
  // Both cleared: nothing reads a store before a record has filled it, but
  // a caller that writes one first must not write uninitialised bytes.
  if (d.work_area != nullptr) {
    auto &work = *static_cast<BchrtWork *>(d.work_area);
    zero_record(work.rec);
    work.in.pos = work.in.len = 0;
  }
  if (d.own_store != nullptr) std::memset(d.own_store, 0, sizeof(qzsys_elac));
  return s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE;
}

int bchrt_free(int verbose, qz_io_descriptor &d, int *error) {
  int e2 = QZ_ERROR_NONE;
  const int s1 = QZ_FREED(verbose, &d.work_area, error);
  const int s2 = QZ_FREED(verbose, &d.own_store, &e2);
  if (s1 == QZ_SUCCESS && s2 != QZ_SUCCESS) *error = e2;
  return s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE;
}

int bchrt_read(int verbose, qz_io_descriptor &d, qzsys_elac *store, const BchrtFormat &f, int *error) {
  auto &work = *static_cast<BchrtWork *>(d.work_area);
  auto &w = work.rec;
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;
  int status = QZ_FAILURE;
  if (const RecordType *type = read_label(d, work.in, f.records, error); type != nullptr) {
    std::array<unsigned char, kMaxBody> body;
    if (!read_body(d, work.in, body.data(), type->body)) {
      *error = QZ_ERROR_READ_EOF;
    } else {
      switch (type->id) {
        case kComment:
          decode_comment(body.data(), w);
          break;
        case kPosition:
          decode_position(body.data(), w);
          break;
        case kParameter:
          if (f.heave_offset)
            decode_parameter<true>(body.data(), w);
          else
            decode_parameter<false>(body.data(), w);
          break;
        case kSoundVelocity:
          decode_svp(body.data(), w);
          break;
        default:
          decode_bath(body.data(), w, type->profiles, f.wide_beams);
          break;
      }
      w.kind = type->kind;
      status = QZ_SUCCESS;
      if (verbose >= 5) bchrt_dump(stderr, false, f.heave_offset ? "bchrtunb" : "bchrxunb", type->id, w);
    }
  }
  d.new_error = *error;
  d.new_kind = w.kind;
  if (status != QZ_SUCCESS) return status;

  if (w.kind == QZ_DATA_NAV && add_fix(verbose, d, w, error) != QZ_SUCCESS) return QZ_FAILURE;
  if (w.kind == QZ_DATA_DATA) interpolate_position(verbose, d, w);
  if (store != nullptr) {
    std::memcpy(store, &w, sizeof(w));
    // Format 93 carries no heave offset: a store read through it has none.
    if (!f.heave_offset) store->heave_offset = 0;
  }
  return status;
}

int bchrt_write(int verbose, qz_io_descriptor &d, const qzsys_elac *store, const BchrtFormat &f, int *error) {
  auto &w = static_cast<BchrtWork *>(d.work_area)->rec;
  if (store != nullptr) std::memcpy(&w, store, sizeof(w));
  const RecordType *type = find_writer(f.records, w.kind, w.profile_num);
  if (type == nullptr) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return QZ_FAILURE;
  }
  if (verbose >= 5) bchrt_dump(stderr, true, f.heave_offset ? "bchrtunb" : "bchrxunb", type->id, w);
  std::array<unsigned char, kMaxBody> body;
  switch (type->id) {
    case kComment:
      encode_comment(w, body.data());
      break;
    case kPosition:
      encode_position(w, body.data());
      break;
    case kParameter:
      if (f.heave_offset)
        encode_parameter<true>(w, body.data());
      else
        encode_parameter<false>(w, body.data());
      break;
    case kSoundVelocity:
      encode_svp(w, body.data());
      break;
    default:
      encode_bath(w, body.data(), f.wide_beams);
      break;
  }
  return write_record(d, type->id, body.data(), type->body, error);
}

}  // namespace qz::elac
