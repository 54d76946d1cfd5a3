// Format 92 driver: ELAC BottomChart MkII labelled records. Comment, position
// and sound-velocity records are those of format 91, the parameter record
// lacks the heave offset, and a ping is one general bathymetry record of up
// to 126 beams without a position of its own.
#include <array>
#include <cstddef>
#include <cstring>

#include "sonarcore/formats/elac/elac_records.hpp"
#include "sonarcore/formats/elac/elac_units.hpp"
#include "sonarcore/formats/elac/qzsys_elacmk2.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"

namespace {

using namespace qz::elac;
using Mk2 = qzsys_elacmk2;

constexpr int kSonarModel = 3;
constexpr int16_t kFreshTransducerDepth = 192;

// General bathymetry body: 24-byte header, 28 bytes per beam, trailer.
constexpr size_t kBathHeader = 24;
constexpr size_t kBeamSize = 28;
constexpr size_t bathgen_body(int beams) {
  return kBathHeader + kBeamSize * static_cast<size_t>(beams) + kTrailerSize;
}
static_assert(2 + bathgen_body(0) == 29 && 2 + bathgen_body(QZSYS_ELACMK2_BEAMS_MAX) == 3557);
constexpr size_t kMaxBody = bathgen_body(QZSYS_ELACMK2_BEAMS_MAX);
static_assert(kSvpBody <= kMaxBody);

// The work area block: the record (first, so the work area is a record)
// and the input read-ahead.
struct Mk2Work {
  Mk2 rec;
  InputBuffer in;
};

// clang-format off
constexpr std::array kRecords{
    RecordType{.id = kComment,       .kind = QZ_DATA_COMMENT,          .body = kCommentBody,        .profiles = 0},
    RecordType{.id = kParameter,     .kind = QZ_DATA_PARAMETER,        .body = kShortParameterBody, .profiles = 0},
    RecordType{.id = kPosition,      .kind = QZ_DATA_NAV,              .body = kPositionBody,       .profiles = 0},
    RecordType{.id = kSoundVelocity, .kind = QZ_DATA_VELOCITY_PROFILE, .body = kSvpBody,            .profiles = 0},
    RecordType{.id = kMk2Bath,       .kind = QZ_DATA_DATA,             .body = 0,                   .profiles = 0},
};
// clang-format on

// The store's sections as byte ranges, so that a read copies only the
// section of its record and the other sections stay as they were.
struct Section {
  size_t begin, end;
};
constexpr Section kParameterSection{offsetof(Mk2, par_year), offsetof(Mk2, comment)};
constexpr Section kCommentSection{offsetof(Mk2, comment), offsetof(Mk2, pos_year)};
constexpr Section kPositionSection{offsetof(Mk2, pos_year), offsetof(Mk2, svp_year)};
constexpr Section kSvpSection{offsetof(Mk2, svp_year), offsetof(Mk2, year)};

void copy_section(const Mk2 &from, Mk2 &to, Section s) {
  std::memcpy(reinterpret_cast<char *>(&to) + s.begin, reinterpret_cast<const char *>(&from) + s.begin,
              s.end - s.begin);
}

// Survey section: time, navigation, header and the ping's own beams.
void copy_survey(const Mk2 &from, Mk2 &to) {
  const size_t begin = offsetof(Mk2, year);
  const size_t end = offsetof(Mk2, beams) + sizeof(qzsys_elacmk2_beam) * static_cast<size_t>(from.beams_bath);
  std::memcpy(reinterpret_cast<char *>(&to) + begin, reinterpret_cast<const char *>(&from) + begin, end - begin);
}

void zero_work(Mk2 &w) {
  std::memset(&w, 0, sizeof(w));
  w.sonar_model = kSonarModel;
  w.transducer_port_depth = w.transducer_starboard_depth = kFreshTransducerDepth;
}

// Header: date (8), u16 ping_num, u16 sound_vel, u16 heading, u16
// pulse_length, i8 mode, i8 source_power, i8 receiver_gain_stbd, i8
// receiver_gain_port, u16 reserved, u16 beams_bath.
// Beam: u32 bath, i32 across, i32 along, u32 tt, i8 quality (0 or below
// reads as 8), i8 amplitude (stored + 128), u16 time_offset, i16 heave,
// i16 roll, i16 pitch, i16 angle.
void decode_bathgen(const unsigned char *b, int beams, Mk2 &w) {
  decode_date(b, w.year, w.month, w.day, w.hour, w.minute, w.sec, w.hundredth_sec, w.thousandth_sec);
  w.ping_num = ube16(b + 8);
  w.sound_vel = ube16(b + 10);
  w.heading = ube16(b + 12);
  w.pulse_length = ube16(b + 14);
  w.mode = static_cast<int8_t>(b[16]);
  w.source_power = static_cast<int8_t>(b[17]);
  w.receiver_gain_stbd = static_cast<int8_t>(b[18]);
  w.receiver_gain_port = static_cast<int8_t>(b[19]);
  w.reserved = ube16(b + 20);
  w.beams_bath = beams;
  for (int j = 0; j < beams; j++) {
    const unsigned char *m = b + kBathHeader + kBeamSize * j;
    auto &s = w.beams[j];
    s.bath = qz::get_be<uint32_t>(m);
    s.bath_acrosstrack = be32(m + 4);
    s.bath_alongtrack = be32(m + 8);
    s.tt = qz::get_be<uint32_t>(m + 12);
    const int quality = static_cast<int8_t>(m[16]);
    s.quality = quality <= 0 ? 8 : quality;
    s.amplitude = static_cast<int8_t>(m[17]) + 128;
    s.time_offset = ube16(m + 18);
    s.heave = be16(m + 20);
    s.roll = be16(m + 22);
    s.pitch = be16(m + 24);
    s.angle = be16(m + 26);
  }
}

void encode_bathgen(const Mk2 &w, unsigned char *b) {
  encode_date(b, w.year, w.month, w.day, w.hour, w.minute, w.sec, w.hundredth_sec, w.thousandth_sec);
  put16(b + 8, w.ping_num);
  put16(b + 10, w.sound_vel);
  put16(b + 12, w.heading);
  put16(b + 14, w.pulse_length);
  b[16] = static_cast<unsigned char>(w.mode);
  b[17] = static_cast<unsigned char>(w.source_power);
  b[18] = static_cast<unsigned char>(w.receiver_gain_stbd);
  b[19] = static_cast<unsigned char>(w.receiver_gain_port);
  put16(b + 20, w.reserved);
  put16(b + 22, w.beams_bath);
  for (int j = 0; j < w.beams_bath; j++) {
    unsigned char *m = b + kBathHeader + kBeamSize * j;
    const auto &s = w.beams[j];
    qz::put_be<uint32_t>(m, s.bath);
    put32(m + 4, s.bath_acrosstrack);
    put32(m + 8, s.bath_alongtrack);
    qz::put_be<uint32_t>(m + 12, s.tt);
    m[16] = static_cast<unsigned char>(s.quality & 0xff);
    m[17] = static_cast<unsigned char>((static_cast<unsigned>(s.amplitude) + 128u) & 0xffu);  // any int
    put16(m + 18, s.time_offset);
    put16(m + 20, s.heave);
    put16(m + 22, s.roll);
    put16(m + 24, s.pitch);
    put16(m + 26, s.angle);
  }
  put_trailer(b + kBathHeader + kBeamSize * w.beams_bath);
}

// Skips n bytes of a record that cannot be held; false when the data ends.
bool skip(qz_io_descriptor &d, InputBuffer &in, size_t n) {
  std::array<unsigned char, 4096> sink;
  while (n > 0) {
    const size_t chunk = n < sink.size() ? n : sink.size();
    if (!read_body(d, in, sink.data(), chunk)) return false;
    n -= chunk;
  }
  return true;
}

// Reads one record into the work area; the work area changes only when the
// record was read whole and can be held.
int read_record(qz_io_descriptor &d, Mk2Work &work, int *error) {
  Mk2 &w = work.rec;
  InputBuffer &in = work.in;
  const RecordType *type = read_label(d, in, kRecords, error);
  if (type == nullptr) return QZ_FAILURE;
  std::array<unsigned char, kMaxBody> body;
  if (type->id == kMk2Bath) {
    if (!read_body(d, in, body.data(), kBathHeader)) {
      *error = QZ_ERROR_READ_EOF;
      return QZ_FAILURE;
    }
    const int beams = ube16(body.data() + 22);
    const size_t rest = bathgen_body(beams) - kBathHeader;
    if (beams > QZSYS_ELACMK2_BEAMS_MAX) {
      // Too many beams to hold: the record is consumed and not kept.
      *error = skip(d, in, rest) ? QZ_ERROR_UNINTELLIGIBLE : QZ_ERROR_READ_EOF;
      return QZ_FAILURE;
    }
    if (!read_body(d, in, body.data() + kBathHeader, rest)) {
      *error = QZ_ERROR_READ_EOF;
      return QZ_FAILURE;
    }
    decode_bathgen(body.data(), beams, w);
  } else {
    if (!read_body(d, in, body.data(), type->body)) {
      *error = QZ_ERROR_READ_EOF;
      return QZ_FAILURE;
    }
    switch (type->id) {
      case kComment:
        decode_comment(body.data(), w);
        break;
      case kPosition:
        decode_position(body.data(), w);
        break;
      case kParameter:
        decode_parameter<false>(body.data(), w);
        break;
      default:
        decode_svp(body.data(), w);
        break;
    }
  }
  w.kind = type->kind;
  return QZ_SUCCESS;
}

// Every ping takes its position from the position records; before the
// first one it has none (0, not what an earlier record left behind).
void navigate(int verbose, qz_io_descriptor &d, Mk2 &w) {
  w.longitude = w.latitude = w.speed = 0.0;
  if (d.nfix < 1) return;
  int time_i[7];
  double time_d = 0.0, lon = 0.0, lat = 0.0, speed = 0.0;
  to_time(w.year, w.month, w.day, w.hour, w.minute, w.sec, w.hundredth_sec, w.thousandth_sec, time_i, &time_d);
  int error = QZ_ERROR_NONE;
  qz_navint_interp(verbose, &d, time_d, w.heading * 0.01, 0.0, &lon, &lat, &speed, &error);
  w.longitude = lon;
  w.latitude = lat;
  w.speed = speed / 3.6;
}

// Fails (error 1) when the list cannot keep the fix: later pings would be
// placed without it.
int add_fix(int verbose, qz_io_descriptor &d, const Mk2 &w, int *error) {
  int time_i[7];
  double time_d = 0.0;
  to_time(w.pos_year, w.pos_month, w.pos_day, w.pos_hour, w.pos_minute, w.pos_sec, w.pos_hundredth_sec,
          w.pos_thousandth_sec, time_i, &time_d);
  return qz_navint_add(verbose, &d, time_d, w.pos_longitude * kPositionUnit, w.pos_latitude * kPositionUnit, error);
}

}  // namespace

extern "C" {

int qzr_alm_elmk2unb(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_alm_elmk2unb");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Mk2Work));
  const int s1 = QZ_MALLOCD(verbose, sizeof(Mk2Work), &d.work_area, error);
  const int e1 = *error;
  const int s2 = qzsys_elacmk2_alloc(verbose, &d, &d.own_store, error);
  if (s1 != QZ_SUCCESS) *error = e1;
  if (d.work_area != nullptr) {
    auto &work = *static_cast<Mk2Work *>(d.work_area);
    zero_work(work.rec);
    work.in.pos = work.in.len = 0;
  }
  return s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qzr_dem_elmk2unb(int verbose, void *sonarcore_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_dem_elmk2unb");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int e2 = QZ_ERROR_NONE;
  const int s1 = QZ_FREED(verbose, &d.work_area, error);
  const int s2 = QZ_FREED(verbose, &d.own_store, &e2);
  if (s1 == QZ_SUCCESS && s2 != QZ_SUCCESS) *error = e2;
  return s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qzr_rt_elmk2unb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_rt_elmk2unb");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &work = *static_cast<Mk2Work *>(d.work_area);
  auto &w = work.rec;
  d.file_record_pos = d.file_bytes_read;
  *error = QZ_ERROR_NONE;
  const int status = read_record(d, work, error);
  d.new_error = *error;
  d.new_kind = w.kind;
  if (status != QZ_SUCCESS) return status;

  if (w.kind == QZ_DATA_NAV && add_fix(verbose, d, w, error) != QZ_SUCCESS) return QZ_FAILURE;
  if (w.kind == QZ_DATA_DATA) navigate(verbose, d, w);
  if (store_ptr != nullptr) {
    auto &s = *static_cast<Mk2 *>(store_ptr);
    s.kind = w.kind;
    s.sonar_model = w.sonar_model;
    switch (w.kind) {
      case QZ_DATA_PARAMETER:
        copy_section(w, s, kParameterSection);
        break;
      case QZ_DATA_COMMENT:
        copy_section(w, s, kCommentSection);
        break;
      case QZ_DATA_NAV:
        copy_section(w, s, kPositionSection);
        break;
      case QZ_DATA_VELOCITY_PROFILE:
        copy_section(w, s, kSvpSection);
        break;
      default:
        copy_survey(w, s);
        break;
    }
  }
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_wt_elmk2unb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  qz::trace::called(verbose, "qzr_wt_elmk2unb");
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = static_cast<Mk2Work *>(d.work_area)->rec;
  if (store_ptr != nullptr) std::memcpy(&w, store_ptr, sizeof(w));
  const RecordType *type = find_writer(kRecords, w.kind, 0);
  if (type == nullptr) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return QZ_FAILURE;
  }
  std::array<unsigned char, kMaxBody> body;
  size_t size = type->body;
  switch (type->id) {
    case kComment:
      encode_comment(w, body.data());
      break;
    case kPosition:
      encode_position(w, body.data());
      break;
    case kParameter:
      encode_parameter<false>(w, body.data());
      break;
    case kSoundVelocity:
      encode_svp(w, body.data());
      break;
    default:
      // A count that no read can give would overrun the record.
      if (w.beams_bath < 0 || w.beams_bath > QZSYS_ELACMK2_BEAMS_MAX) {
        *error = QZ_ERROR_BAD_PARAMETER;
        return QZ_FAILURE;
      }
      encode_bathgen(w, body.data());
      size = bathgen_body(w.beams_bath);
      break;
  }
  return write_record(d, type->id, body.data(), size, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
