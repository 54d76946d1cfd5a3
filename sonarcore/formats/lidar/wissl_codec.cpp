// Parts of the wide-swath lidar drivers that formats 232 and 233 share: the
// file header both ways, the comment record, the record buffer and the
// stream position.
#include "sonarcore/formats/lidar/wissl_codec.hpp"

#include <sys/types.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::wissl {

using qz::lidar::fail;
using qz::lidar::get;
using qz::lidar::put;

// Makes the work area hold at least n bytes and never shrinks it. The size is kept in an int,
// hence the INT_MAX limit. Growth may move the block, so pointers taken from buffer() earlier must
// be fetched again.
int grow_buffer(int verbose, qz_io_descriptor &d, size_t n, int *error) {
  if (d.work_area != nullptr && static_cast<size_t>(d.work_area_size) >= n) return QZ_SUCCESS;
  if (n > static_cast<size_t>(INT_MAX)) return fail(error, QZ_ERROR_NO_MEMORY);
  // Working on a local pointer leaves the descriptor's pointer and size untouched unless the
  // reallocation succeeds.
  void *p = d.work_area;
  if (QZ_REALLOCD(verbose, n, &p, error) != QZ_SUCCESS) return QZ_FAILURE;
  d.work_area = p;
  d.work_area_size = static_cast<int>(n);
  return QZ_SUCCESS;
}

unsigned char *buffer(qz_io_descriptor &d) {
  return static_cast<unsigned char *>(d.work_area);
}

// Ensures room for n pulses, keeping those already there. A request for zero succeeds even without
// an array.
int grow_pulses(int verbose, Store &s, int n, int *error) {
  if (n <= s.num_pulses_alloc && (n == 0 || s.pulse_data != nullptr)) return QZ_SUCCESS;
  Pulse *p = s.pulse_data;
  if (QZ_REALLOCD(verbose, static_cast<size_t>(n) * sizeof(Pulse), &p, error) != QZ_SUCCESS) return QZ_FAILURE;
  // Only the added tail is cleared: going from 100 to 150 pulses zeroes the last 50. Without a
  // previous array the recorded count is ignored and everything is cleared.
  const int had = s.pulse_data != nullptr ? std::max(s.num_pulses_alloc, 0) : 0;
  std::memset(p + had, 0, static_cast<size_t>(n - had) * sizeof(Pulse));
  s.pulse_data = p;
  s.num_pulses_alloc = n;
  return QZ_SUCCESS;
}

// A negative count byte arrives here sign-extended, so -1 is held as 65535 and fails the upper
// limit. The message casts it back and prints -1.
bool soundings_fit(const Store &s, int *error) {
  if (s.soundings_per_pulse <= QZSYS_3DDWISSL_SOUNDINGS_MAX) return true;
  std::fprintf(stderr, "The lidar file announces %d soundings per pulse; a pulse holds at most %d\n",
               static_cast<int16_t>(s.soundings_per_pulse), QZSYS_3DDWISSL_SOUNDINGS_MAX);
  *error = QZ_ERROR_BAD_FORMAT;
  return false;
}

// These constants replace whatever the store held. The heads mirror each other in x, y and roll
// and share z, but their pitch differs, so one set cannot be derived from the other.
void set_head_offsets(Store &s) {
  s.heada_offset_x_m = 0.012224004;
  s.heada_offset_y_m = -0.120281954;
  s.heada_offset_z_m = 0.06200521;
  s.heada_offset_heading_deg = -0.0;
  s.heada_offset_roll_deg = -22.08;
  s.heada_offset_pitch_deg = -4.68;
  s.headb_offset_x_m = -0.012224004;
  s.headb_offset_y_m = 0.120281954;
  s.headb_offset_z_m = 0.06200521;
  s.headb_offset_heading_deg = 0.0;
  s.headb_offset_roll_deg = 22.08;
  s.headb_offset_pitch_deg = -5.01;
}

size_t header_rest_bytes(const Store &s) {
  return (s.file_version == 1 && s.sub_version == 2 ? kHeaderV2Bytes : kHeaderBytes) - kPreambleBytes;
}

// Expects the complete header in bytes. The preamble comes first because its version selects the
// calibration layout: 1.1 uses the first form, 1.2 and 1.3 the second, with a flag for 1.3. Other
// versions leave the calibration fields as they were.
int decode_header(int verbose, qz_io_descriptor &d, Store &s, const unsigned char *bytes, int *error) {
  int8_t soundings = 0;
  NamedDecode in{{bytes}};
  preamble_layout(in, s, soundings);
  s.soundings_per_pulse = static_cast<uint16_t>(static_cast<int>(soundings));
  if (s.file_version == 1 && s.sub_version == 1) {
    calibration_v1_layout(in, s.calibration_v1_a);
    calibration_v1_layout(in, s.calibration_v1_b);
  } else if (s.file_version == 1 && (s.sub_version == 2 || s.sub_version == 3)) {
    calibration_v2_layout(in, s.calibration_v2_a, s.sub_version == 3);
    calibration_v2_layout(in, s.calibration_v2_b, s.sub_version == 3);
  }
  set_head_offsets(s);
  // The count is checked before scan sizes are computed and memory is requested from it.
  if (!soundings_fit(s, error)) return QZ_FAILURE;
  s.scan_count = uint32_t{s.heada_scans_per_file} + s.headb_scans_per_file;
  s.size_pulse_record_raw = static_cast<uint32_t>(raw_scan_bytes(s));
  s.size_pulse_record_processed = static_cast<uint32_t>(processed_scan_bytes(s));
  // One work area serves the header and both scan forms, so it takes the largest of the three.
  const size_t need = std::max<size_t>({kHeaderBytes, s.size_pulse_record_raw, s.size_pulse_record_processed});
  if (grow_buffer(verbose, d, need, error) != QZ_SUCCESS) return QZ_FAILURE;
  return grow_pulses(verbose, s, s.pulses_per_scan, error);
}

// Gives -1 without an open file, which callers must handle before using it as an offset.
int64_t tell(const qz_io_descriptor &d) {
  return d.qzfp != nullptr ? static_cast<int64_t>(ftello(d.qzfp)) : -1;
}

bool seek(qz_io_descriptor &d, int64_t offset, int whence) {
  return d.qzfp != nullptr && fseeko(d.qzfp, static_cast<off_t>(offset), whence) == 0;
}

namespace {

// Latches the failure so that write_record refuses later records instead of appending to a file in
// an unknown state. The caller sets the error code.
int broken(qz_io_descriptor &d) {
  d.save_int[kWriterBroken] = 1;
  return QZ_FAILURE;
}

}  // namespace

// Writes the header at the start of the file, over a placeholder or an earlier header if there is
// one, then returns to the end so that records continue to be appended.
int write_header(int verbose, qz_io_descriptor &d, Store &s, uint16_t magic, int *error) {
  const int64_t here = tell(d);
  if (here < 0 || (here > 0 && !seek(d, 0, SEEK_SET))) {
    *error = QZ_ERROR_WRITE_FAIL;
    return broken(d);
  }
  const size_t scan = magic == QZSYS_3DDWISSL_MAGIC_PROCESSED ? processed_scan_bytes(s) : 0;
  if (grow_buffer(verbose, d, std::max(kHeaderBytes, scan), error) != QZ_SUCCESS) return broken(d);
  s.header_record_id = QZSYS_3DDWISSL_ID_HEADER;
  s.magic_number = magic;
  const bool v1 = s.file_version == 1 && s.sub_version == 1;
  // Version 1.2 goes out in the 1.3 layout, so the number written must say 3 while the store keeps
  // 2. Processed output maps everything except 1.1 to 3; raw output changes only 2.
  Store h = s;  // the sub-version as written, not as held
  if (magic == QZSYS_3DDWISSL_MAGIC_PROCESSED)
    h.sub_version = v1 ? 1 : 3;
  else if (h.sub_version == 2)
    h.sub_version = 3;
  auto soundings = static_cast<int8_t>(s.soundings_per_pulse);
  unsigned char *out = buffer(d);
  NamedEncode enc{{out}};
  preamble_layout(enc, static_cast<const Store &>(h), soundings);
  if (v1) {
    calibration_v1_layout(enc, static_cast<const qzsys_3ddwissl_calibration_v1 &>(s.calibration_v1_a));
    calibration_v1_layout(enc, static_cast<const qzsys_3ddwissl_calibration_v1 &>(s.calibration_v1_b));
  } else {
    calibration_v2_layout(enc, static_cast<const qzsys_3ddwissl_calibration_v2 &>(s.calibration_v2_a), true);
    calibration_v2_layout(enc, static_cast<const qzsys_3ddwissl_calibration_v2 &>(s.calibration_v2_b), true);
  }
  if (put(verbose, d, out, kHeaderBytes, error) != QZ_SUCCESS) return broken(d);
  if (!seek(d, 0, SEEK_END)) {
    *error = QZ_ERROR_WRITE_FAIL;
    return broken(d);
  }
  // The state is 0 before any header, -1 after a placeholder and 1 once the real header is in
  // place.
  d.save_int[kHeaderState] = 1;
  return QZ_SUCCESS;
}

int write_comment(int verbose, qz_io_descriptor &d, Store &s, uint16_t magic, int *error) {
  if (grow_buffer(verbose, d, std::max(kHeaderBytes, kCommentBufferBytes), error) != QZ_SUCCESS) return broken(d);
  unsigned char *out = buffer(d);
  // A comment may come before the header contents are known. Reserving the full header length lets
  // write_header fill it in later without overwriting the comment.
  if (d.save_int[kHeaderState] == 0) {
    std::memset(out, 0, kHeaderBytes);
    // A placeholder that its own format can read back.
    qz::put_le<uint16_t>(out, QZSYS_3DDWISSL_ID_HEADER);
    qz::put_le<uint16_t>(out + 2, magic);
    if (put(verbose, d, out, kHeaderBytes, error) != QZ_SUCCESS) return broken(d);
    d.save_int[kHeaderState] = -1;
  }
  s.record_id = QZSYS_3DDWISSL_ID_COMMENT;
  // The text is stored without a terminator, so "abc" takes 2 + 2 + 3 = 7 bytes.
  s.comment_len = static_cast<uint16_t>(strnlen(s.comment, QZSYS_3DDWISSL_COMMENT_MAX));
  qz::put_le<uint16_t>(out, s.record_id);
  qz::put_le<uint16_t>(out + 2, s.comment_len);
  std::memcpy(out + 4, s.comment, s.comment_len);
  return put(verbose, d, out, size_t{s.comment_len} + 4, error);
}

// Other record kinds are accepted and ignored. Parameter records always rewrite the header, data
// records only until the real one is written, and neither does so when header_known is false.
int write_record(int verbose, qz_io_descriptor &d, Store &s, uint16_t magic, bool header_known, ScanWriter write_scan,
                 int *error) {
  *error = QZ_ERROR_NONE;
  if (d.save_int[kWriterBroken] != 0) return fail(error, QZ_ERROR_WRITE_FAIL);
  set_record_offset(d);
  if (s.kind != QZ_DATA_PARAMETER && s.kind != QZ_DATA_DATA && s.kind != QZ_DATA_COMMENT) return QZ_SUCCESS;
  if (s.kind != QZ_DATA_COMMENT && !soundings_fit(s, error)) return QZ_FAILURE;
  const bool header_wanted = s.kind == QZ_DATA_PARAMETER || (s.kind == QZ_DATA_DATA && d.save_int[kHeaderState] != 1);
  if (header_wanted && header_known && write_header(verbose, d, s, magic, error) != QZ_SUCCESS) return QZ_FAILURE;
  if (s.kind == QZ_DATA_PARAMETER) return QZ_SUCCESS;
  if (s.kind == QZ_DATA_COMMENT) return write_comment(verbose, d, s, magic, error);
  return write_scan(verbose, d, s, error);
}

// Finishes a read by computing bathymetry where it is still due and recording error and kind in
// the descriptor. Both helper calls use their own error variable, so they cannot replace the
// result of the read.
void settle_read(int verbose, void *sonarcore_ptr, void *store_ptr, int status, const int *error) {
  qz_io_descriptor &d = qz::lidar::descriptor(sonarcore_ptr);
  const Store &s = *static_cast<const Store *>(store_ptr);
  if (status == QZ_SUCCESS && s.kind == QZ_DATA_DATA && s.bathymetry_calculated == 0) {
    int e = QZ_ERROR_NONE;
    qzsys_3ddwissl_calculatebathymetry(verbose, sonarcore_ptr, store_ptr, 2000.0, 0.0, &e);
  }
  if (verbose >= 2) {
    int e = QZ_ERROR_NONE;
    qzsys_3ddwissl_print_store(verbose, store_ptr, &e);
  }
  d.new_error = *error;
  d.new_kind = s.kind;
}

void set_record_offset(qz_io_descriptor &d) {
  // The position is narrowed to int: -1 from a missing file becomes 0, and offsets past 2147483647
  // stay at that value.
  d.file_record_pos = static_cast<int>(std::clamp<int64_t>(tell(d), 0, INT_MAX));
}

// The record id must already have been consumed, as reading starts at the length. If that fails,
// taken stays 0.
int read_comment(int verbose, qz_io_descriptor &d, Store &s, size_t *taken, int *error) {
  unsigned char len[2];
  *taken = 0;
  if (get(verbose, d, len, sizeof(len), error) != QZ_SUCCESS) return QZ_FAILURE;
  const size_t n = std::min<size_t>(qz::get_le<uint16_t>(len), QZSYS_3DDWISSL_COMMENT_MAX);
  // Clearing first keeps the tail of a longer earlier comment from showing behind a shorter one.
  std::memset(s.comment, 0, sizeof(s.comment));
  s.record_id = QZSYS_3DDWISSL_ID_COMMENT;
  s.comment_len = static_cast<uint16_t>(n);
  return get(verbose, d, s.comment, n, error, taken);
}

}  // namespace qz::wissl
