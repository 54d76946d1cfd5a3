// Format 54 driver: fixed 1056-byte big-endian records of processed EM12S
// pings and comments, through a work record.
#include <algorithm>
#include <array>
#include <cstring>

#include "sonarcore/formats/simrad/qzr_em12darw.hpp"
#include "sonarcore/formats/simrad/qzsys_simrad.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_simrad.h"

namespace {

using qz::em12darw::kBeams;
using qz::em12darw::Record;
using Buffer = std::array<unsigned char, qz::em12darw::kRecordSize>;

template <typename T>
T be(const unsigned char *b, int off) {
  // Offsets here and in put are bytes from the start of the record, and neither helper checks them
  // against its size.
  return qz::get_be<T>(b + off);
}
template <typename T>
void put(unsigned char *b, int off, T v) {
  qz::put_be<T>(b + off, v);
}

constexpr int kArrays = 80;  // offset of the first beam array
// Array a starts at kArrays + a * kArrayBytes. All six must end within kRecordSize, because reader
// and writer index the buffer without a check.
constexpr int kArrayBytes = 2 * kBeams;

// The six beam arrays, big-endian words in file order, straight into the
// store's ping (the work record does not keep them). The store never
// overlaps the buffer, so each array is one vector loop.
__attribute__((target_clones("avx2", "default"))) void decode_arrays(const unsigned char *__restrict b,
                                                                     qzsys_simrad_survey &p) {
  const auto word = [b](int a, int i) { return qz::get_be<int16_t>(b + kArrays + a * kArrayBytes + 2 * i); };
  // One word carries both the depth and its flag, hence the two passes over array 0.
  for (int i = 0; i < kBeams; ++i) p.bath[i] = qz::simrad::depth_size(word(0, i));
  for (int i = 0; i < kBeams; ++i) p.beamflag[i] = qz::simrad::depth_flag(word(0, i));
  for (int i = 0; i < kBeams; ++i) p.bath_acrosstrack[i] = word(1, i);
  for (int i = 0; i < kBeams; ++i) p.bath_alongtrack[i] = word(2, i);
  for (int i = 0; i < kBeams; ++i) p.tt[i] = word(3, i);
  // Only the low byte counts, and it is signed: 0x00F0 becomes -16. The quality below takes its
  // low byte unsigned, so the same word gives 240.
  for (int i = 0; i < kBeams; ++i) p.amp[i] = static_cast<int8_t>(word(4, i) & 0xFF);
  for (int i = 0; i < kBeams; ++i) p.quality[i] = static_cast<uint8_t>(word(5, i) & 0xFF);
}

// Leaves out the record type, which qzr_rt_em12darw has already read to choose this path, and the
// beam arrays, which decode_arrays takes from the buffer. The bytes at 10 to 15, 34, 35, 50 and 51
// are skipped.
void decode_ping(const unsigned char *b, Record &r) {
  r.year = be<int16_t>(b, 2);
  r.jday = be<int16_t>(b, 4);
  r.minute = be<int16_t>(b, 6);
  r.secs = be<int16_t>(b, 8);
  r.latitude = be<double>(b, 16);
  r.longitude = be<double>(b, 24);
  r.corflag = be<int16_t>(b, 32);
  r.utm_merd = be<float>(b, 36);
  r.utm_zone = be<int16_t>(b, 40);
  r.posq = be<int16_t>(b, 42);
  r.pingno = be<int32_t>(b, 44);
  r.mode = be<int16_t>(b, 48);
  r.depthl = be<float>(b, 52);
  r.speed = be<float>(b, 56);
  r.gyro = be<float>(b, 60);
  r.roll = be<float>(b, 64);
  r.pitch = be<float>(b, 68);
  r.heave = be<float>(b, 72);
  r.sndval = be<float>(b, 76);
}

// The offsets must stay the same as in decode_ping. The skipped bytes are not written here, so the
// caller has to pass a zeroed buffer.
void encode_ping(unsigned char *b, const Record &r) {
  put<int16_t>(b, 0, r.record_type);
  put<int16_t>(b, 2, r.year);
  put<int16_t>(b, 4, r.jday);
  put<int16_t>(b, 6, r.minute);
  put<int16_t>(b, 8, r.secs);
  put<double>(b, 16, r.latitude);
  put<double>(b, 24, r.longitude);
  put<int16_t>(b, 32, r.corflag);
  put<float>(b, 36, r.utm_merd);
  put<int16_t>(b, 40, r.utm_zone);
  put<int16_t>(b, 42, r.posq);
  put<int32_t>(b, 44, r.pingno);
  put<int16_t>(b, 48, r.mode);
  put<float>(b, 52, r.depthl);
  put<float>(b, 56, r.speed);
  put<float>(b, 60, r.gyro);
  put<float>(b, 64, r.roll);
  put<float>(b, 68, r.pitch);
  put<float>(b, 72, r.heave);
  put<float>(b, 76, r.sndval);
  // The order is the file's and must match the array numbers 0 to 5 in decode_arrays.
  const int16_t *arrays[] = {r.depth, r.distacr, r.distalo, r.range, r.refl, r.beamq};
  for (int a = 0; a < 6; ++a) {
    for (int i = 0; i < kBeams; ++i) put<int16_t>(b, kArrays + a * kArrayBytes + 2 * i, arrays[a][i]);
  }
}

// Work record, and the beam arrays of record b, into the store.
int translate_in(int verbose, qz_io_descriptor *d, const Record &r, int kind, const unsigned char *b,
                 qzsys_simrad &s, int *error) {
  // Comments pass through here too, but decode_ping is not run for them, so the time and position
  // they get are those the work record already holds.
  s.kind = kind;
  s.sonar = QZSYS_SIMRAD_EM12S;
  int year4 = 0;
  qz_fix_y2k(verbose, r.year, &year4);
  // Seconds are stored as hundredths within the minute: 1234 gives 12 seconds and 34 * 10000 =
  // 340000 microseconds.
  const int time_j[5] = {year4, r.jday, r.minute, r.secs / 100, (r.secs % 100) * 10000};
  int t[7] = {};
  qz_get_itime(verbose, time_j, t);
  // The year stays as the record has it; year4 serves only the calendar conversion. translate_out
  // expands ping_year again before going back to a day of year.
  s.ping_year = r.year;
  s.ping_month = t[1];
  s.ping_day = t[2];
  s.ping_hour = t[3];
  s.ping_minute = t[4];
  s.ping_sec = t[5];
  s.ping_centisecond = static_cast<int>(t[6] * 0.0001);
  // The record has a single time, so the position takes that of the ping.
  s.pos_year = s.ping_year;
  s.pos_month = s.ping_month;
  s.pos_day = s.ping_day;
  s.pos_hour = s.ping_hour;
  s.pos_minute = s.ping_minute;
  s.pos_sec = s.ping_sec;
  s.pos_centisecond = s.ping_centisecond;
  // The same two doubles are latitude and longitude when corflag is 0, otherwise northing and
  // easting. The pair not in use is set to zero so that no earlier value lingers.
  if (r.corflag == 0) {
    s.latitude = r.latitude;
    s.longitude = r.longitude;
    s.utm_northing = s.utm_easting = 0.0;
  } else {
    s.latitude = s.longitude = 0.0;
    s.utm_northing = r.latitude;
    s.utm_easting = r.longitude;
  }
  s.utm_zone = r.utm_zone;
  s.utm_zone_lon = r.utm_merd;
  s.utm_system = r.corflag;
  s.pos_quality = r.posq;
  s.speed = r.speed;
  s.line_heading = r.gyro * 10.0f;
  if (kind == QZ_DATA_COMMENT) {
    // Copies the full width of the store's field, so that field must not be larger than
    // kRecordSize less 80.
    std::memcpy(s.comment, b + 80, sizeof s.comment);
    return QZ_SUCCESS;
  }
  // Allocated at the first ping and then reused, so each ping has to overwrite what the last one
  // left.
  if (s.survey == nullptr) {
    const int status = qzsys_simrad_survey_alloc(verbose, d, &s, error);
    if (status != QZ_SUCCESS) return status;
  }
  using qz::trunc_to;
  qzsys_simrad_survey &p = *s.survey;
  p.swath_id = 0;
  // The raw pair, even when it is northing and easting. translate_out prefers these two over the
  // ones in the store.
  p.longitude = r.longitude;
  p.latitude = r.latitude;
  p.ping_number = r.pingno;
  p.beams_bath = kBeams;
  p.bath_mode = 0;
  // The mode is carried in bath_res, and translate_out takes it back from there.
  p.bath_res = r.mode;
  p.bath_quality = 0;
  // The store keeps integers: whole units for depth, tenths for heading and sound speed,
  // hundredths for attitude and heave. Finer digits are cut, so a heading of 123.45 is held as
  // 1234 and written as 123.4.
  p.keel_depth = trunc_to<int>(r.depthl);
  p.heading = trunc_to<int>(r.gyro * 10.0f);
  p.roll = trunc_to<int>(r.roll * 100.0f);
  p.pitch = trunc_to<int>(r.pitch * 100.0f);
  p.xducer_pitch = p.pitch;
  p.ping_heave = trunc_to<int>(r.heave * 100.0f);
  p.sound_vel = trunc_to<int>(r.sndval * 10.0f);
  p.ss_mode = 0;
  p.pixels_ss = 0;
  decode_arrays(b, p);
  // The record has no values for these four arrays, so they are cleared rather than left with
  // those of an earlier ping.
  qz::clear_bytes(p.heave, kBeams * sizeof p.heave[0]);
  qz::clear_bytes(p.beam_frequency, kBeams * sizeof p.beam_frequency[0]);
  qz::clear_bytes(p.beam_samples, kBeams * sizeof p.beam_samples[0]);
  qz::clear_bytes(p.beam_center_sample, kBeams * sizeof p.beam_center_sample[0]);
  return QZ_SUCCESS;
}

// Store into the work record (pings).
void translate_out(int verbose, const qzsys_simrad &s, Record &r) {
  r.record_type = qz::em12darw::kPing;
  int t[7] = {};
  qz_fix_y2k(verbose, s.ping_year, &t[0]);
  t[1] = s.ping_month;
  t[2] = s.ping_day;
  t[3] = s.ping_hour;
  t[4] = s.ping_minute;
  t[5] = s.ping_sec;
  t[6] = s.ping_centisecond * 10000;
  int j[5] = {};
  qz_get_jtime(verbose, t, j);
  int year2 = 0;
  qz_unfix_y2k(verbose, j[0], &year2);
  r.year = static_cast<int16_t>(year2);
  r.jday = static_cast<int16_t>(j[1]);
  r.minute = static_cast<int16_t>(j[2]);
  // Undoes the split made on reading: 340000 microseconds give 34, plus 12 * 100, is 1234.
  r.secs = qz::trunc_to<int16_t>(j[4] * 0.0001 + j[3] * 100);
  r.utm_zone = static_cast<int16_t>(s.utm_zone);
  r.utm_merd = static_cast<float>(s.utm_zone_lon);
  r.corflag = static_cast<int16_t>(s.utm_system);
  r.posq = static_cast<int16_t>(s.pos_quality);
  r.speed = static_cast<float>(s.speed);
  r.latitude = s.utm_system == 0 ? s.latitude : s.utm_northing;
  r.longitude = s.utm_system == 0 ? s.longitude : s.utm_easting;
  if (s.survey == nullptr) return;
  const qzsys_simrad_survey &p = *s.survey;
  // Replaces the values chosen just above. With a survey present, changing only the latitude or
  // longitude of the store has no effect on the record.
  r.latitude = p.latitude;
  r.longitude = p.longitude;
  r.pingno = p.ping_number;
  r.mode = static_cast<int16_t>(p.bath_res);
  r.depthl = static_cast<float>(p.keel_depth);
  r.gyro = static_cast<float>(p.heading * 0.1);
  r.roll = static_cast<float>(p.roll * 0.01);
  r.pitch = static_cast<float>(p.pitch * 0.01);
  r.heave = static_cast<float>(p.ping_heave * 0.01);
  r.sndval = static_cast<float>(p.sound_vel * 0.1);
  // A store with more beams gives its first kBeams, and a negative count gives none.
  const int n = std::min(std::max(p.beams_bath, 0), kBeams);
  for (int i = 0; i < n; ++i) {
    const auto flag = static_cast<unsigned char>(p.beamflag[i]);
    // The exact match must come first, because the same bit is tested again below. Null alone
    // writes 0 and drops the depth; the bit together with others marks a flagged beam, so 250 goes
    // out as -250.
    if (flag == QZ_FLAG_NULL) {
      r.depth[i] = 0;
    } else {
      const int bath = p.bath[i];
      r.depth[i] = static_cast<int16_t>((flag & QZ_FLAG_NULL) != 0 ? -bath : bath);
    }
    r.distacr[i] = p.bath_acrosstrack[i];
    r.distalo[i] = p.bath_alongtrack[i];
    r.range[i] = p.tt[i];
    r.refl[i] = p.amp[i];
    r.beamq[i] = p.quality[i];
  }
}

}  // namespace

extern "C" {

int qzr_zero_em12darw(int verbose, void *data_ptr, int *error) try {
  if (data_ptr != nullptr) {
    auto *r = static_cast<Record *>(data_ptr);
    std::memset(static_cast<void *>(r), 0, sizeof *r);
    // Pings are the default type; a null pointer is accepted and still reports success.
    r->record_type = qz::em12darw::kPing;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
// Supplies the handlers for the try at the head of the function.
QZ_ENTRY_CATCH(error)

int qzr_alm_em12darw(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->work_area_size = static_cast<int>(sizeof(Record));
  int status = QZ_MALLOCD(verbose, sizeof(Record), &d->work_area, error);
  int e = QZ_ERROR_NONE;
  // Tried even if the work record could not be allocated. The separate error variable keeps the
  // first failure as the one reported.
  const int store_status = qzsys_simrad_alloc(verbose, d, &d->own_store, &e);
  if (store_status != QZ_SUCCESS && status == QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = e;
  }
  // A comment read before any ping takes its time and position from the work record, so it must
  // not start with arbitrary contents.
  if (d->work_area != nullptr) qzr_zero_em12darw(verbose, d->work_area, &e);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_dem_em12darw(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_FREED(verbose, &d->work_area, error);
  int e = QZ_ERROR_NONE;
  // The store is released even when freeing the work record failed, and again the first error
  // wins.
  if (qzsys_simrad_deall(verbose, d, &d->own_store, &e) != QZ_SUCCESS && status == QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = e;
  }
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_rt_em12darw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &r = *static_cast<Record *>(d->work_area);
  // Taken before the read, so it is the offset where this record starts.
  d->file_record_pos = d->file_bytes_read;
  Buffer b;
  std::size_t size = b.size();
  int e = QZ_ERROR_NONE;
  const int got = qz_fileio_get(verbose, d, reinterpret_cast<char *>(b.data()), &size, &e);
  // Counts the bytes actually obtained, before the check for a short read, so a partial record
  // moves the count on too.
  qz::count_on(d->file_bytes_read, static_cast<long long>(size));
  // A record cut short by the end of the file is reported as the end of the file, and none of it
  // is decoded.
  if (got != QZ_SUCCESS || size != b.size()) {
    *error = QZ_ERROR_READ_EOF;
    d->new_kind = 0;
    d->new_error = *error;
    return QZ_FAILURE;
  }
  r.record_type = be<int16_t>(b.data(), 0);
  *error = QZ_ERROR_NONE;
  int kind = 0;
  if (r.record_type == qz::em12darw::kComment) {
    kind = QZ_DATA_COMMENT;
  } else if (r.record_type == qz::em12darw::kPing) {
    kind = QZ_DATA_DATA;
    decode_ping(b.data(), r);
  } else {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    // The whole record has been consumed by now, so the next call goes on with the following one.
    d->new_kind = 0;
    d->new_error = *error;
    return QZ_FAILURE;
  }
  d->new_kind = kind;
  d->new_error = *error;
  // Without a store, a ping reaches only the work record and its beam arrays are not decoded.
  if (store_ptr == nullptr) return QZ_SUCCESS;
  return translate_in(verbose, d, r, kind, b.data(), *static_cast<qzsys_simrad *>(store_ptr), error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_em12darw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &r = *static_cast<Record *>(d->work_area);
  const auto &s = *static_cast<const qzsys_simrad *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // Zeroed, unlike the read buffer, because encode_ping and the comment branch leave some bytes
  // unwritten.
  Buffer b{};
  if (s.kind == QZ_DATA_DATA) {
    translate_out(verbose, s, r);
    encode_ping(b.data(), r);
  } else if (s.kind == QZ_DATA_COMMENT) {
    r.record_type = qz::em12darw::kComment;
    put<int16_t>(b.data(), 0, r.record_type);
    // The length is bounded by the field, so text that fills it without a terminator is not read
    // past its end.
    std::memcpy(b.data() + 80, s.comment, strnlen(s.comment, sizeof s.comment));
  } else {
    // Other kinds have no record in this format: nothing is written and the call succeeds.
    return QZ_SUCCESS;
  }
  std::size_t size = b.size();
  int e = QZ_ERROR_NONE;
  if (qz_fileio_put(verbose, d, reinterpret_cast<const char *>(b.data()), &size, &e) != QZ_SUCCESS ||
      size != b.size()) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
