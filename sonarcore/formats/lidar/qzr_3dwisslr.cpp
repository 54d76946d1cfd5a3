// Driver of format 232, the wide-swath lidar's raw file: a file header with
// both heads' calibration, then scans of head A (0x3D53) and head B (0x3D54)
// of a size fixed by the header, and comments. Reading follows the record
// index (qzr_3dwisslr_index.cpp), so scans come out in time order; writing
// is sequential, the header always in the first 923 bytes.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/formats/lidar/lidar_time.hpp"
#include "sonarcore/formats/lidar/wissl_codec.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

using Entry = qz_indextable_entry;
using qz::lidar::descriptor;
using qz::lidar::fail;
using qz::lidar::set_time_fields;
using qz::wissl::Pulse;
using qz::wissl::set_record_offset;
using qz::wissl::Sounding;
using qz::wissl::Store;

constexpr double kYear2000 = 946684800.0;

// Entries before the cursor have all been read.
Entry *next_unread(qz_io_descriptor &d) {
  auto *e = static_cast<Entry *>(d.indextable);
  int &cursor = d.save_int[qz::wissl::kCursor];
  if (e == nullptr) return nullptr;
  cursor = std::max(cursor, 0);
  while (cursor < d.num_indextable && e[cursor].read_flag != 0) cursor++;
  return cursor < d.num_indextable ? &e[cursor] : nullptr;
}

int decode_header(int verbose, qz_io_descriptor &d, Store &s, const unsigned char *bytes, int *error) {
  const bool words = qz::get_le<uint16_t>(bytes) == QZSYS_3DDWISSL_ID_HEADER &&
                     qz::get_le<uint16_t>(bytes + 2) == QZSYS_3DDWISSL_MAGIC_RAW;
  if (!words || qz::wissl::decode_header(verbose, d, s, bytes, error) != QZ_SUCCESS) {
    s.kind = QZ_DATA_NONE;
    if (!words) *error = QZ_ERROR_BAD_FORMAT;
    return QZ_FAILURE;
  }
  d.save_int[qz::wissl::kHeaderState] = 1;
  s.kind = QZ_DATA_PARAMETER;
  return QZ_SUCCESS;
}

// `computed`: the soundings' flags and positions are computed right after
// the read, which writes them all; they are then left as they are.
int decode_scan(int verbose, Store &s, const unsigned char *p, const Entry &e, bool computed, int *error) {
  // The index sized the record from the header the store now holds.
  if (e.size != qz::wissl::raw_scan_bytes(s) ||
      qz::wissl::grow_pulses(verbose, s, s.pulses_per_scan, error) != QZ_SUCCESS) {
    s.kind = QZ_DATA_NONE;
    return fail(error, QZ_ERROR_UNINTELLIGIBLE);
  }
  s.record_id = qz::get_le<uint16_t>(p);
  qz::wissl::raw_scan_layout(qz::wissl::NamedDecode{{p + 2}}, s);
  s.time_d = s.navlon = s.navlat = s.sonardepth = 0.0;
  s.speed = s.heading = s.roll = s.pitch = 0.0f;
  p += qz::wissl::kRawScanFixedBytes;
  const int n = s.pulses_per_scan;
  const bool extra = qz::wissl::has_extra_byte(s);
  qz::wissl::with_soundings(qz::wissl::soundings(s), [&](auto count) {
    constexpr int nsound = decltype(count)::value;
    for (int i = 0; i < n; i++) {
      Pulse &pulse = s.pulse_data[i];
      qz::wissl::pulse_angles_layout(qz::wissl::NamedDecode{{p}}, pulse);
      pulse.time_d = pulse.acrosstrack_offset = pulse.alongtrack_offset = pulse.sensordepth_offset = 0.0;
      pulse.heading_offset = pulse.roll_offset = pulse.pitch_offset = 0.0f;
      pulse.pulse_validsounding_count = 0;
      const unsigned char *ranges = p + qz::wissl::kRawPulseFixedBytes;
      const unsigned char *amplitudes = ranges + 4 * nsound;
      const unsigned char *extras = amplitudes + 2 * nsound;
      for (int j = 0; j < nsound; j++) {
        Sounding &q = pulse.soundings[j];
        q.range = qz::get_le<float>(ranges + 4 * j);
        q.amplitude = qz::get_le<int16_t>(amplitudes + 2 * j);
        q.extra_byte = extra ? extras[j] : 0;
        if (!computed) {
          q.beamflag = QZ_FLAG_NULL;
          q.acrosstrack = q.alongtrack = q.depth = 0.0f;
        }
      }
      p = extras + (extra ? nsound : 0);
    }
  });
  if (e.corrected_time > kYear2000) set_time_fields(verbose, s, e.corrected_time);
  s.bathymetry_calculated = 0;
  s.kind = QZ_DATA_DATA;
  return QZ_SUCCESS;
}

int decode_comment(Store &s, const unsigned char *p, const Entry &e) {
  s.record_id = qz::get_le<uint16_t>(p);
  const size_t n = std::min<size_t>({qz::get_le<uint16_t>(p + 2), QZSYS_3DDWISSL_COMMENT_MAX, e.size - 4});
  std::memset(s.comment, 0, sizeof(s.comment));
  std::memcpy(s.comment, p + 4, n);
  s.comment_len = static_cast<uint16_t>(n);
  s.kind = QZ_DATA_COMMENT;
  return QZ_SUCCESS;
}

// Records read in place come through a window of the file in the record
// buffer: one read takes the record and those after it in the index, as far
// as they lie within this many bytes of the file together, so scans stored
// in about time order cost a read a window rather than one each. A record
// longer than the window is read alone, and so is the file header (a caller
// may want no more): the buffer holds at most the window or the largest
// record the index let through.
using qz::wissl::kReadWindow;

// The part of the file that the read for entry e takes: its offset, and
// the bytes from there (at least e's own).
std::pair<int64_t, size_t> window_for(const qz_io_descriptor &d, const Entry *e) {
  int64_t lo = e->file_offset, hi = e->file_offset + static_cast<int64_t>(e->size);
  if (e->record_type == QZ_DATA_PARAMETER) return {lo, static_cast<size_t>(e->size)};
  const Entry *end = static_cast<const Entry *>(d.indextable) + d.num_indextable;
  for (const Entry *x = e + 1; x < end; x++) {
    if (x->file_offset < 0 || x->size > static_cast<uint64_t>(kReadWindow)) break;
    const int64_t l = std::min(lo, x->file_offset), h = std::max(hi, x->file_offset + static_cast<int64_t>(x->size));
    if (h - l > kReadWindow) break;
    lo = l;
    hi = h;
  }
  return {lo, static_cast<size_t>(hi - lo)};
}

// Entry e's record, read as a seek and get() would but with the stream
// untouched (the position it would stand at is kept in the descriptor): its
// first byte, or null with the error set.
const unsigned char *record_in_place(int verbose, qz_io_descriptor &d, const Entry *e, int *error) {
  int64_t &start = d.save_value[qz::wissl::kWindowStart].i;
  int64_t &held = d.save_value[qz::wissl::kWindowBytes].i;
  const size_t n = static_cast<size_t>(e->size);
  size_t got = n;
  const int64_t at = e->file_offset - start;
  const unsigned char *p = nullptr;
  if (held > 0 && at >= 0 && at <= held && n <= static_cast<size_t>(held - at)) {
    p = qz::wissl::buffer(d) + at;
  } else {
    held = 0;
    const auto [from, want] = window_for(d, e);
    if (qz::wissl::grow_buffer(verbose, d, want, error) != QZ_SUCCESS) return nullptr;
    const size_t read =
        qz::sys::read_at(fileno(d.qzfp), qz::wissl::buffer(d), want, static_cast<unsigned long long>(from));
    start = from;
    held = static_cast<int64_t>(read);
    const size_t skipped = static_cast<size_t>(e->file_offset - from);
    got = read > skipped ? std::min(n, read - skipped) : 0;
    p = qz::wissl::buffer(d) + skipped;
  }
  qz::count_on(d.file_bytes_read, static_cast<long long>(got));
  d.save_value[qz::wissl::kReadPosition].i = e->file_offset + static_cast<int64_t>(got);
  if (got != n) {
    fail(error, QZ_ERROR_READ_EOF);
    return nullptr;
  }
  return p;
}

int read_data(int verbose, qz_io_descriptor &d, Store &s, bool computed, int *error) {
  // In place, the stream stands still and the position is our own; per
  // record, stdio's ftello/fseeko cost system calls and a copy.
  const bool in_place = d.save_int[qz::wissl::kReadInPlace] != 0 && d.qzfp != nullptr;
  int64_t &position = d.save_value[qz::wissl::kReadPosition].i;
  if (in_place)
    d.file_record_pos = static_cast<int>(std::clamp<int64_t>(position, 0, INT_MAX));
  else
    set_record_offset(d);
  if (d.save_int[qz::wissl::kIndexBuilt] == qz::wissl::kIndexRefused) return fail(error, QZ_ERROR_OPEN_FAIL);
  *error = QZ_ERROR_NONE;
  Entry *e = next_unread(d);
  if (e == nullptr) return fail(error, QZ_ERROR_READ_EOF);
  e->read_flag = 1;
  // A position that cannot be reached must not be read from where the
  // stream happens to stand.
  if (in_place) {
    if (e->file_offset < 0) return fail(error, QZ_ERROR_READ_EOF);
    position = e->file_offset;
  } else if (!qz::wissl::seek(d, e->file_offset, SEEK_SET)) {
    return fail(error, QZ_ERROR_READ_EOF);
  }
  if (e->size < 4 || e->size > static_cast<uint64_t>(INT_MAX)) return fail(error, QZ_ERROR_UNINTELLIGIBLE);
  const unsigned char *p = nullptr;
  if (in_place) {
    p = record_in_place(verbose, d, e, error);
    if (p == nullptr) return QZ_FAILURE;
  } else {
    d.save_value[qz::wissl::kWindowBytes].i = 0;  // the buffer holds this record only
    if (qz::wissl::grow_buffer(verbose, d, e->size, error) != QZ_SUCCESS) return QZ_FAILURE;
    if (qz::lidar::get(verbose, d, qz::wissl::buffer(d), e->size, error) != QZ_SUCCESS) return QZ_FAILURE;
    p = qz::wissl::buffer(d);
  }
  switch (e->record_type) {
    case QZ_DATA_PARAMETER:
      return decode_header(verbose, d, s, p, error);
    case QZ_DATA_DATA:
      return decode_scan(verbose, s, p, *e, computed, error);
    case QZ_DATA_COMMENT:
      return decode_comment(s, p, *e);
    default:
      return fail(error, QZ_ERROR_UNINTELLIGIBLE);
  }
}

int write_scan(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  const size_t size = qz::wissl::raw_scan_bytes(s);
  s.size_pulse_record_raw = static_cast<uint32_t>(size);
  if (qz::wissl::grow_buffer(verbose, d, size, error) != QZ_SUCCESS) {
    d.save_int[qz::wissl::kWriterBroken] = 1;
    return QZ_FAILURE;
  }
  if (s.record_id == QZSYS_3DDWISSL_ID_PROCESSED_A) s.record_id = QZSYS_3DDWISSL_ID_RAW_A;
  if (s.record_id == QZSYS_3DDWISSL_ID_PROCESSED_B) s.record_id = QZSYS_3DDWISSL_ID_RAW_B;
  unsigned char *out = qz::wissl::buffer(d);
  std::memset(out, 0, size);
  qz::put_le<uint16_t>(out, s.record_id);
  qz::wissl::raw_scan_layout(qz::wissl::NamedEncode{{out + 2}}, static_cast<const Store &>(s));
  unsigned char *p = out + qz::wissl::kRawScanFixedBytes;
  const int nsound = s.soundings_per_pulse;
  const bool extra = qz::wissl::has_extra_byte(s);
  const size_t pulse_bytes = qz::wissl::kRawPulseFixedBytes + nsound * qz::wissl::raw_sounding_bytes(s);
  const int n = qz::wissl::pulses(s);
  for (int i = 0; i < n; i++, p += pulse_bytes) {
    const Pulse &pulse = s.pulse_data[i];
    qz::wissl::pulse_angles_layout(qz::wissl::NamedEncode{{p}}, pulse);
    unsigned char *ranges = p + qz::wissl::kRawPulseFixedBytes;
    unsigned char *amplitudes = ranges + 4 * nsound;
    unsigned char *extras = amplitudes + 2 * nsound;
    for (int j = 0; j < nsound; j++) {
      qz::put_le<float>(ranges + 4 * j, pulse.soundings[j].range);
      qz::put_le<int16_t>(amplitudes + 2 * j, pulse.soundings[j].amplitude);
      if (extra) extras[j] = pulse.soundings[j].extra_byte;
    }
  }
  return qz::lidar::put(verbose, d, out, size, error);
}

int write_data(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  return qz::wissl::write_record(verbose, d, s, QZSYS_3DDWISSL_MAGIC_RAW, true, write_scan, error);
}

}  // namespace

extern "C" {

int qzr_alm_3dwisslr(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_3dwisslr";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  for (int slot : {qz::wissl::kHeaderState, qz::wissl::kIndexBuilt, qz::wissl::kIndexAlloc, qz::wissl::kCursor,
                   qz::wissl::kWriterBroken, qz::wissl::kReadInPlace})
    d.save_int[slot] = 0;
  const int status = qzsys_3ddwissl_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_3dwisslr(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_3dwisslr";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  int e = QZ_ERROR_NONE;
  if (d.work_area != nullptr) QZ_FREED(verbose, &d.work_area, &e);
  d.work_area_size = 0;
  if (d.indextable != nullptr) QZ_FREED(verbose, &d.indextable, &e);
  d.num_indextable = 0;
  d.save_int[qz::wissl::kIndexAlloc] = 0;
  const int status = qzsys_3ddwissl_deall(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_3dwisslr_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_3dwisslr_rd_data";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  Store &s = *static_cast<Store *>(store_ptr);
  const int status = read_data(verbose, descriptor(sonarcore_ptr), s, false, error);
  if (status == QZ_SUCCESS && verbose >= 3) {
    int e = QZ_ERROR_NONE;
    qzsys_3ddwissl_print_store(verbose, store_ptr, &e);
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_3dwisslr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_3dwisslr";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  if (descriptor(sonarcore_ptr).save_int[qz::wissl::kIndexBuilt] == 0) {
    int e = QZ_ERROR_NONE;
    qzr_3dwisslr_index_data(verbose, sonarcore_ptr, store_ptr, &e);
  }
  // Untraced, the read leaves the soundings' computed fields to the
  // computation after it; traced, the read prints them as the read call does.
  const int status = verbose < 2
                         ? read_data(verbose, descriptor(sonarcore_ptr), *static_cast<Store *>(store_ptr), true, error)
                         : qzr_3dwisslr_rd_data(verbose, sonarcore_ptr, store_ptr, error);
  qz::wissl::settle_read(verbose, sonarcore_ptr, store_ptr, status, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_3dwisslr_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_3dwisslr_wr_data";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = write_data(verbose, descriptor(sonarcore_ptr), *static_cast<Store *>(store_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_3dwisslr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_3dwisslr";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = qzr_3dwisslr_wr_data(verbose, sonarcore_ptr, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_3dwisslr_fixtimestamps(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr, int n_file,
                               int *error) try {
  (void)verbose, (void)sonarcore_ptr, (void)num_indextable, (void)indextable_ptr, (void)n_file;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
