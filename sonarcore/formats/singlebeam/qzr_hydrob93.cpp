// Format 164: binary hydrographic soundings, fixed 14-byte little-endian
// records of latitude, longitude, depth and a type code, without time.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/formats/singlebeam/singlebeam_text.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr size_t kRecord = 14;
constexpr int16_t kGood = 711;
constexpr int16_t kFlagged = 10711;
constexpr double kFixedTime = -2209075200.0;  // 1899-12-31 00:00:00 UTC
// Its calendar form, once rather than converted for every record.
constexpr int kFixedTimeI[7] = {1899, 12, 31, 0, 0, 0, 0};
// A longitude and a latitude side by side, in degrees.
using Degrees = double __attribute__((vector_size(16)));
constexpr Degrees kMicrodegree = {1.0e-6, 1.0e-6};

// Whether a calendar time is no longer the fixed one: its bytes as four
// words (the last two overlap) against the fixed time's, at one test where a
// compare stops at the first word that differs.
bool time_changed(const int (&t)[7]) noexcept {
  constexpr auto fixed = [](int i) {
    return std::bit_cast<uint64_t>(std::array<int, 2>{kFixedTimeI[i], kFixedTimeI[i + 1]});
  };
  const auto word = [&t](int i) {
    uint64_t w;
    std::memcpy(&w, t + i, sizeof w);
    return w;
  };
  return ((word(0) ^ fixed(0)) | (word(2) ^ fixed(2)) | (word(4) ^ fixed(4)) | (word(5) ^ fixed(5))) != 0;
}

// A record that the stream's buffer does not hold whole (it splits it, or
// is empty), read through the stream into `part`; null at the end of the
// file (a part record there is dropped).
const unsigned char *gathered_record(std::FILE *fp, unsigned char (&part)[kRecord]) noexcept {
  if (fp == nullptr) return nullptr;
  return std::fread(part, 1, kRecord, fp) == kRecord ? part : nullptr;
}

// A value rounded to the nearest integer of a record field; 0 when it has no
// such integer.
int32_t to_int32(double v) {
  const double r = std::round(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return static_cast<int32_t>(r);
}

// The record at `rec` (null at the end of the file) into the store, and
// what the read slot tells of it into the descriptor.
[[gnu::always_inline]] inline int take_record(qz_io_descriptor &d, qzsys_singlebeam &s, const unsigned char *rec,
                                              int *error) noexcept {
  if (rec == nullptr) {
    *error = QZ_ERROR_READ_EOF;
    d.new_kind = 0;
    d.new_error = *error;
    return QZ_FAILURE;
  }
  d.file_bytes_read = static_cast<int>(static_cast<unsigned>(d.file_bytes_read) + kRecord);
  // Both coordinates at once, each through the same conversion and product
  // as alone.
  const Degrees position =
      Degrees{static_cast<double>(qz::get_le<int32_t>(rec + 4)), static_cast<double>(qz::get_le<int32_t>(rec))} *
      kMicrodegree;
  s.longitude = position[0];
  s.latitude = position[1];
  s.bath = 0.1 * qz::get_le<int32_t>(rec + 8);
  s.time_d = kFixedTime;
  // Rewritten only when changed: the copy's two overlapping stores would hold
  // up the extract's loads of the same bytes until they have left the core.
  if (time_changed(s.time_i)) [[unlikely]]
    std::memcpy(s.time_i, kFixedTimeI, sizeof s.time_i);
  s.heading = s.speed = s.roll = s.pitch = s.heave = 0.0;
  // Told last, so that the type's few branches share what comes before.
  const int16_t type = qz::get_le<int16_t>(rec + 12);
  // The kind and error told from locals: the caller's error could lie in the
  // store, and each would be read back after the store to it.
  int kind = QZ_DATA_DATA;
  if (type == kGood) [[likely]]
    s.flag = 0;
  else if (type == kFlagged)
    s.flag = QZ_FLAG_NULL | QZ_FLAG_MANUAL;
  else
    s.flag = QZ_FLAG_NULL, kind = QZ_DATA_RAW_LINE;
  s.kind = kind;
  if (kind == QZ_DATA_RAW_LINE) [[unlikely]] {
    // Not a sounding: its bytes are kept so that a copy returns them.
    std::memset(s.comment, 0, sizeof s.comment);
    std::memcpy(s.comment, rec, kRecord);
  }
  *error = QZ_ERROR_NONE;
  d.new_kind = kind;
  d.new_error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// take_record() of a record gathered across a refill of the stream's buffer.
// It takes the read slot's arguments in their places (the first unused), so
// that the jump to it moves none and the usual record needs no copies.
[[gnu::noipa]] int read_gathered(int /*verbose*/, qz_io_descriptor &d, qzsys_singlebeam &s, int *error) noexcept {
  unsigned char part[kRecord];
  return take_record(d, s, gathered_record(d.qzfp, part), error);
}

// The next record, in place in the stream's buffer without a copy; one the
// buffer does not hold whole is a call apart (a tail call, so that the usual
// record keeps no registers for it).
[[gnu::always_inline]] inline int read_record(int verbose, qz_io_descriptor &d, qzsys_singlebeam &s,
                                              int *error) noexcept {
  d.file_record_pos = d.file_bytes_read;
  if (d.qzfp != nullptr)
    if (const char *p = qz::text::take_buffered(d.qzfp, kRecord))
      return take_record(d, s, reinterpret_cast<const unsigned char *>(p), error);
  return read_gathered(verbose, d, s, error);
}

int write_record(qz_io_descriptor &d, const qzsys_singlebeam &s, int *error) {
  unsigned char rec[kRecord];
  if (s.kind == QZ_DATA_DATA) {
    qz::put_le<int32_t>(rec, to_int32(s.latitude * 1.0e6));
    qz::put_le<int32_t>(rec + 4, to_int32(s.longitude * 1.0e6));
    qz::put_le<int32_t>(rec + 8, to_int32(s.bath * 10.0));
    const int16_t type = (s.flag & QZ_FLAG_FLAG) == 0 ? kGood : s.flag == QZ_FLAG_NULL ? int16_t{0} : kFlagged;
    qz::put_le<int16_t>(rec + 12, type);
  } else if (s.kind == QZ_DATA_RAW_LINE) {
    std::memcpy(rec, s.comment, kRecord);
  } else {
    // The format has no place for comments or other records.
    *error = QZ_ERROR_NONE;
    return QZ_SUCCESS;
  }
  if (!qz::singlebeam::write_text(d, reinterpret_cast<const char *>(rec), kRecord, error)) return QZ_FAILURE;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The read slot between its trace blocks, inlined behind verbose < 2 where
// they fold away, so a record's read keeps no registers for them.
[[gnu::always_inline]] inline int read_slot(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) {
  constexpr const char *kName = "qzr_rt_hydrob93";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *s = static_cast<qzsys_singlebeam *>(store_ptr != nullptr ? store_ptr : d.own_store);
  const int status = read_record(verbose, d, *s, error);
  return qz::trace::finish(verbose, kName, status, error);
}

}  // namespace

extern "C" {

int qzr_alm_hydrob93(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_hydrob93";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // The store starts from the module's defaults, never stale memory.
  const int status = qzsys_singlebeam_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_hydrob93(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_hydrob93";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, error) != QZ_SUCCESS) status = QZ_FAILURE;
  if (d.own_store != nullptr && qzsys_singlebeam_deall(verbose, &d, &d.own_store, error) != QZ_SUCCESS)
    status = QZ_FAILURE;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

// The untraced read cannot throw: no entry guard.
int qzr_rt_hydrob93(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) {
  return qz::trace::untraced_unguarded<read_slot>("qzr_rt_hydrob93", verbose, sonarcore_ptr, store_ptr, error);
}

int qzr_wt_hydrob93(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_hydrob93";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (store_ptr != nullptr) status = write_record(d, *static_cast<const qzsys_singlebeam *>(store_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
