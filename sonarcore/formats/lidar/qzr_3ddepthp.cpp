// Driver of format 231, the prototype lidar's binary file: little-endian
// records introduced by a 16-bit id (0x3Dxx) without length or checksum, or,
// in the older sub-version 0, a file header followed by bare scans whose end
// is found where the next scan header begins. Writes sub-version 1 only.
//
// Record bodies (offsets after the id):
//   file header 36  version u16, sub-version u16, scan type u16, 4 x angle f32,
//                   5 x count u16, scan count u32
//   full scan  66 + 100 n  14-byte time, time_d, lon, lat, depth (f64),
//                   heading, roll, pitch, speed (f32), n i32; full pulses
//   raw scan   18 + 31 n   14-byte time, n i32; raw pulses
//   comment     2 + len    len u16 (with its NUL), text
//   nav 24, attitude 32, heading 16, sensor depth 16: doubles
#include <algorithm>
#include <cstring>

#include "sonarcore/formats/lidar/lidar_io.hpp"
#include "sonarcore/formats/lidar/qzsys_3datdepthlidar.h"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using Store = qzsys_3datdepthlidar;
using Pulse = qzsys_3datdepthlidar_pulse;

// Ids are stored low byte first, so 0x3D46 lies in the file as the bytes 46 3D. This one opens a
// file and is not a case in read_with_ids, which passes over it if it turns up between records.
constexpr uint16_t kIdMagic = 0x3D46;
constexpr uint16_t kIdFileHeader = 0x3D07;
constexpr uint16_t kIdScanFull = 0x3D4C;
constexpr uint16_t kIdScanRaw = 0x3D52;
constexpr uint16_t kIdComment = 0x3D43;
constexpr uint16_t kIdNav = 0x3D50;
constexpr uint16_t kIdAttitude = 0x3D41;
constexpr uint16_t kIdHeading = 0x3D48;
constexpr uint16_t kIdSensorDepth = 0x3D5A;

// The sizes leave out the two id bytes, which the writers add as "2 +". Here 3 x 2 + 4 x 4 + 5 x 2
// + 4 = 36.
constexpr size_t kFileHeaderBytes = 36;
constexpr size_t kTimeBytes = 14;
constexpr size_t kFullHeaderBytes = 66;
constexpr size_t kRawHeaderBytes = 18;
// The 31 bytes of a raw pulse come first, followed by 69 bytes of times, flag, position and
// attitude.
constexpr size_t kFullPulseBytes = 100;
constexpr size_t kRawPulseBytes = 31;
// read_pulses reads packed records into the pulse array itself. Were a Pulse smaller than its
// record, n records could overrun n slots, and decoding one slot could overwrite records not yet
// decoded.
static_assert(sizeof(Pulse) >= kFullPulseBytes, "pulses are decoded in place");

// Driver state in the descriptor's save_int block.
constexpr int kHeaderRead = 0;
// Set when read_bare_scan has already consumed the start of the next scan header. The bytes in the
// slot below mean something only while this is nonzero.
constexpr int kScanPending = 1;
constexpr int kPendingBytes = 2;  // the next bare scan's first four bytes

using qz::lidar::Decode;
using qz::lidar::descriptor;
using qz::lidar::Encode;

// The order of the calls is the file layout, and each field takes sizeof its type in the file.
// Reordering the calls or changing a field's type in the store changes the format for reading and
// writing alike.
template <typename F, typename S>
void file_header_layout(F &&f, S &s) {
  f(s.file_version), f(s.sub_version), f(s.scan_type);
  f(s.cross_track_angle_start), f(s.cross_track_angle_end);
  f(s.forward_track_angle_start), f(s.forward_track_angle_end);
  f(s.counts_per_scan), f(s.counts_per_cross_track), f(s.counts_per_forward_track);
  f(s.scanner_efficiency), f(s.scans_per_file), f(s.scan_count);
}

// The visitor is taken by reference, so its pointer stays advanced by 14 bytes for the caller, who
// goes on with the next field.
template <typename F, typename S>
void time_layout(F &&f, S &s) {
  f(s.year), f(s.month), f(s.day), f(s.days_since_jan_1), f(s.hour), f(s.minutes), f(s.seconds), f(s.nanoseconds);
}

// The pulse count is separate from the store so that a reader can check it before storing it, and
// the writer can pass a clamped one.
template <typename F, typename S, typename N>
void full_header_layout(F &&f, S &s, N &num_pulses) {
  time_layout(f, s);
  f(s.time_d), f(s.navlon), f(s.navlat), f(s.sonardepth);
  f(s.heading), f(s.roll), f(s.pitch), f(s.speed);
  f(num_pulses);
}

// These fields are also the start of a full pulse, so a change here alters both record types.
template <typename F, typename P>
void raw_pulse_layout(F &&f, P &p) {
  f(p.range), f(p.amplitude), f(p.snr), f(p.cross_track_angle), f(p.forward_track_angle);
  f(p.cross_track_offset), f(p.forward_track_offset), f(p.pulse_time_offset), f(p.saturated);
}

// Passing f on as a named variable lets the added fields continue where the raw part stopped.
template <typename F, typename P>
void full_pulse_layout(F &&f, P &p) {
  raw_pulse_layout(f, p);
  f(p.time_d), f(p.beamflag), f(p.acrosstrack), f(p.alongtrack), f(p.depth);
  f(p.navlon), f(p.navlat), f(p.sonardepth), f(p.heading), f(p.roll), f(p.pitch);
}

// Four doubles, four floats, the count and the time: 32 + 16 + 4 + 14 = 66.
static_assert(sizeof(Store::time_d) * 4 + 4 * 4 + 4 + kTimeBytes == kFullHeaderBytes);

using qz::lidar::fail;
using qz::lidar::get;
using qz::lidar::put;
using qz::lidar::skip;

// The beams a scan reports. Without a count per scan it is the product of the grid, so 25 x 40
// gives 1000; with room for only 800 pulses the result is 800. The clamp keeps loops up to this
// limit inside the array.
int pulse_limit(const Store &s) {
  const int64_t n =
      s.counts_per_scan != 0 ? s.counts_per_scan : int64_t{s.counts_per_forward_track} * s.counts_per_cross_track;
  return static_cast<int>(std::clamp<int64_t>(n, 0, s.num_pulses_alloc));
}

void null_pulse(Pulse &p) {
  std::memset(&p, 0, sizeof(Pulse));
  p.beamflag = QZ_FLAG_NULL;
}

// Pulses from num_pulses up to the scan's pulse count are made null, so
// every beam the scan reports holds a defined value.
void complete_scan(Store &s) {
  // With 7 pulses and a limit of 10, slots 7, 8 and 9 are made null; num_pulses stays 7.
  for (int i = std::max(s.num_pulses, 0); i < pulse_limit(s); i++) null_pulse(s.pulse_records[i]);
}

// Nanoseconds are cut to whole microseconds, 123456789 becoming 123456. The day of the year is not
// used.
void scan_time(int verbose, Store &s) {
  const int time_i[7] = {s.year, s.month, s.day, s.hour, s.minutes, s.seconds, static_cast<int>(s.nanoseconds / 1000)};
  qz_get_time(verbose, time_i, &s.time_d);
}

// Raw scans carry no navigation, and without this the values of the preceding scan would remain in
// the store.
void clear_scan_nav(Store &s) {
  s.navlon = s.navlat = s.sonardepth = 0.0;
  s.heading = s.roll = s.pitch = s.speed = 0.0f;
}

// Needs s.time_d to be set already: the pulse time is the scan time plus the offset in
// microseconds, so an offset of 2500 adds 0.0025 s. Fields that a raw record lacks stay zero, and
// the pulse is flagged null until the bathymetry is worked out.
void raw_pulse_from(const unsigned char *bytes, const Store &s, Pulse &p) {
  Pulse q{};
  raw_pulse_layout(Decode{bytes}, q);
  q.beamflag = QZ_FLAG_NULL;
  q.time_d = s.time_d + q.pulse_time_offset * 1.0e-6;
  p = q;
}

// Reads n pulses of `size` bytes straight into the pulse array and decodes
// them from the last to the first, each record lying at or before its slot.
// Pulses that a short read did not deliver are made null.
int read_pulses(int verbose, qz_io_descriptor &d, Store &s, int n, size_t size, int *error) {
  // The callers have checked n against num_pulses_alloc, which bounds the read below.
  if (n <= 0) return QZ_SUCCESS;
  auto *bytes = reinterpret_cast<unsigned char *>(s.pulse_records);
  size_t got = 0;
  const int status = get(verbose, d, bytes, size * static_cast<size_t>(n), error, &got);
  // Only complete records count: 250 bytes of 100-byte pulses give 2, and the partial third is
  // made null.
  const int whole = static_cast<int>(got / size);
  unsigned char one[kFullPulseBytes];
  // Going backwards, slot i starts at or after the end of records 0 to i - 1, so writing it leaves
  // them intact. Raw record 2 starts at byte 62, while its slot starts at byte 200 or later.
  for (int i = n - 1; i >= 0; i--) {
    Pulse &p = s.pulse_records[i];
    if (i >= whole) {
      null_pulse(p);
      continue;
    }
    // The record may overlap its own slot, so it is copied out before the slot is written.
    std::memcpy(one, bytes + static_cast<size_t>(i) * size, size);
    if (size == kFullPulseBytes) {
      Pulse q{};
      full_pulse_layout(Decode{one}, q);
      p = q;
    } else {
      raw_pulse_from(one, s, p);
    }
  }
  return status;
}

// Decodes a file header body and makes the pulse array it announces.
int read_file_header(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  unsigned char body[kFileHeaderBytes];
  if (get(verbose, d, body, sizeof(body), error) != QZ_SUCCESS) return QZ_FAILURE;
  file_header_layout(Decode{body}, s);
  // Each scan increments this before use, so the first scan after a header is number 0.
  s.current_scan = -1;
  s.kind = QZ_DATA_PARAMETER;
  s.num_pulses = 0;
  // A layout this driver does not know: look for the next magic or header.
  if (s.file_version != 1 || s.sub_version > 1) {
    d.save_int[kHeaderRead] = 0;
    return fail(error, QZ_ERROR_UNINTELLIGIBLE);
  }
  // The grid supplies a missing count: 40 across and 25 forward give 1000, and if one of them is
  // zero the other is taken alone.
  if (s.counts_per_scan == 0) {
    if (s.counts_per_forward_track == 0)
      s.counts_per_scan = s.counts_per_cross_track;
    else if (s.counts_per_cross_track == 0)
      s.counts_per_scan = s.counts_per_forward_track;
    else
      s.counts_per_scan = static_cast<uint16_t>(uint32_t{s.counts_per_cross_track} * s.counts_per_forward_track);
  }
  // A file after another (or its header again) most often keeps the count:
  // the array is remade only to grow.
  s.num_pulses_alloc = 0;
  // pulse_room is what the array can hold, num_pulses_alloc what the current header allows. The
  // latter stays zero until the array is there, so after a failed allocation a scan with pulses is
  // refused.
  if (s.pulse_records == nullptr || s.pulse_room < s.counts_per_scan) {
    int e = QZ_ERROR_NONE;
    if (s.pulse_records != nullptr) QZ_FREED(verbose, &s.pulse_records, &e);
    s.pulse_room = 0;
    if (QZ_MALLOCD(verbose, static_cast<size_t>(s.counts_per_scan) * sizeof(Pulse), &s.pulse_records, error) !=
        QZ_SUCCESS)
      return QZ_FAILURE;
    s.pulse_room = s.counts_per_scan;
  }
  s.num_pulses_alloc = s.counts_per_scan;
  // From here on read_data goes straight to the records instead of expecting a magic or header.
  d.save_int[kHeaderRead] = 1;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// A scan whose pulses do not fit the array is consumed and refused.
int refuse_scan(int verbose, qz_io_descriptor &d, Store &s, int32_t n, size_t size, int *error) {
  s.num_pulses = 0;
  complete_scan(s);
  // Consuming the pulses leaves the file at the next record's id: 3 raw pulses are 93 bytes. A
  // negative count skips nothing.
  if (n > 0 && skip(verbose, d, static_cast<int64_t>(n) * static_cast<int64_t>(size), error) != QZ_SUCCESS)
    return QZ_FAILURE;
  return fail(error, QZ_ERROR_UNINTELLIGIBLE);
}

int read_full_scan(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  unsigned char header[kFullHeaderBytes];
  s.kind = QZ_DATA_DATA;
  if (get(verbose, d, header, sizeof(header), error) != QZ_SUCCESS) return QZ_FAILURE;
  // Counted before the pulse count is checked, so a refused scan also takes a number.
  s.current_scan++;
  int32_t n = 0;
  full_header_layout(Decode{header}, s, n);
  // Full pulses bring their own across-track, along-track and depth values, so qzr_rt_3ddepthp
  // does not calculate them again.
  s.bathymetry_calculated = 1;
  if (n < 0 || n > s.num_pulses_alloc) return refuse_scan(verbose, d, s, n, kFullPulseBytes, error);
  s.num_pulses = n;
  const int status = read_pulses(verbose, d, s, n, kFullPulseBytes, error);
  complete_scan(s);
  return status;
}

int read_raw_scan(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  unsigned char header[kRawHeaderBytes];
  s.kind = QZ_DATA_DATA;
  if (get(verbose, d, header, sizeof(header), error) != QZ_SUCCESS) return QZ_FAILURE;
  s.current_scan++;
  // One visitor serves the time and then the count, which it finds at offset 14.
  Decode in{header};
  time_layout(in, s);
  int32_t n = 0;
  in(n);
  s.bathymetry_calculated = 0;
  // Must come before read_pulses, as the pulse times are built on s.time_d.
  scan_time(verbose, s);
  clear_scan_nav(s);
  if (n < 0 || n > s.num_pulses_alloc) return refuse_scan(verbose, d, s, n, kRawPulseBytes, error);
  s.num_pulses = n;
  const int status = read_pulses(verbose, d, s, n, kRawPulseBytes, error);
  complete_scan(s);
  return status;
}

int read_comment(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  s.kind = QZ_DATA_COMMENT;
  unsigned char len[2];
  if (get(verbose, d, len, sizeof(len), error) != QZ_SUCCESS) return QZ_FAILURE;
  const uint16_t n = qz::get_le<uint16_t>(len);
  // Clearing the whole array leaves zeros after a comment shorter than the one before.
  std::memset(s.comment, 0, sizeof(s.comment));
  if (n > sizeof(s.comment)) {
    // Longer than the store holds: consumed, not kept.
    s.comment_len = 0;
    if (skip(verbose, d, n, error) != QZ_SUCCESS) return QZ_FAILURE;
    return fail(error, QZ_ERROR_UNINTELLIGIBLE);
  }
  s.comment_len = n;
  return get(verbose, d, s.comment, n, error);
}

// The buffer holds four doubles, so count must not exceed 4. Values and kind change only once the
// whole body has been read.
int read_doubles(int verbose, qz_io_descriptor &d, Store &s, double *values, int count, int kind, int *error) {
  unsigned char body[32];
  const size_t n = static_cast<size_t>(count) * sizeof(double);
  if (get(verbose, d, body, n, error) != QZ_SUCCESS) return QZ_FAILURE;
  for (int i = 0; i < count; i++) values[i] = qz::get_le<double>(body + 8 * i);
  s.kind = kind;
  return QZ_SUCCESS;
}

// Unknown words are passed over two bytes at a time until an id matches or a read fails, which is
// also how the loop ends at the end of the file.
int read_with_ids(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  for (;;) {
    unsigned char id_bytes[2];
    if (get(verbose, d, id_bytes, sizeof(id_bytes), error) != QZ_SUCCESS) return QZ_FAILURE;
    s.record_id = qz::get_le<uint16_t>(id_bytes);
    switch (s.record_id) {
      case kIdFileHeader:
        return read_file_header(verbose, d, s, error);
      case kIdComment:
        return read_comment(verbose, d, s, error);
      case kIdNav:
        return read_doubles(verbose, d, s, s.nav_record, 3, QZ_DATA_NAV, error);
      case kIdAttitude:
        return read_doubles(verbose, d, s, s.attitude_record, 4, QZ_DATA_ATTITUDE, error);
      case kIdHeading:
        return read_doubles(verbose, d, s, s.heading_record, 2, QZ_DATA_HEADING, error);
      case kIdSensorDepth:
        return read_doubles(verbose, d, s, s.sensordepth_record, 2, QZ_DATA_SONARDEPTH, error);
      case kIdScanFull:
        return read_full_scan(verbose, d, s, error);
      case kIdScanRaw:
        return read_raw_scan(verbose, d, s, error);
      default:
        break;  // not a record id: try the next word
    }
  }
}

int read_bare_scan(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  unsigned char header[kTimeBytes];
  size_t at = 0;
  // The previous call took the first four bytes of this header while looking for a pulse, so only
  // the other ten are read.
  if (d.save_int[kScanPending] != 0) {
    std::memcpy(header, &d.save_int[kPendingBytes], 4);
    at = 4;
    d.save_int[kScanPending] = 0;
  }
  if (get(verbose, d, header + at, sizeof(header) - at, error) != QZ_SUCCESS) {
    s.kind = QZ_DATA_NONE;
    return QZ_FAILURE;
  }
  // Kept as they stand in the file, before the year and month are adjusted below, because the next
  // header is recognized by comparing file bytes. The four bytes are year, month and day.
  unsigned char first[4];
  std::memcpy(first, header, 4);
  s.current_scan++;
  s.record_id = kIdScanRaw;
  time_layout(Decode{header}, s);
  s.bathymetry_calculated = 0;
  // Such headers count years from 1900 and months from 0: year 113 and month 5 become 2013 and 6.
  if (s.year < 2000) {
    s.year = static_cast<uint16_t>(s.year + 1900);
    s.month = static_cast<uint8_t>(s.month + 1);
  }
  scan_time(verbose, s);
  clear_scan_nav(s);
  s.num_pulses = 0;
  s.kind = QZ_DATA_DATA;
  const int limit = pulse_limit(s);
  int status = QZ_SUCCESS;
  // Each pass reads four bytes and decides whether they begin a pulse or the next scan. The body
  // runs once even with a limit of zero. When the scan fills up to its limit the loop stops
  // without looking ahead, so nothing is pending and the next call reads a full header.
  do {
    unsigned char pulse[kRawPulseBytes];
    // A separate error variable, since running out of data between pulses is the normal end of the
    // last scan and must not be reported.
    int e = QZ_ERROR_NONE;
    if (get(verbose, d, pulse, 4, &e) != QZ_SUCCESS) break;  // the file ends with this scan
    if (std::memcmp(pulse, first, 4) == 0) {
      std::memcpy(&d.save_int[kPendingBytes], pulse, 4);
      d.save_int[kScanPending] = 1;
      break;
    }
    // Once a pulse has begun, missing bytes are a failure; the pulses stored so far are kept.
    if (get(verbose, d, pulse + 4, kRawPulseBytes - 4, error) != QZ_SUCCESS) {
      status = QZ_FAILURE;
      break;
    }
    // A header without room for pulses: the pulse is consumed, not stored.
    if (s.num_pulses >= limit) {
      status = fail(error, QZ_ERROR_UNINTELLIGIBLE);
      break;
    }
    raw_pulse_from(pulse, s, s.pulse_records[s.num_pulses]);
    s.num_pulses++;
  } while (s.num_pulses < limit);
  complete_scan(s);
  return status;
}

int read_data(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  *error = QZ_ERROR_NONE;
  d.file_record_pos = d.file_bytes_read;
  if (d.save_int[kHeaderRead] == 0) {
    unsigned char id_bytes[2];
    if (get(verbose, d, id_bytes, sizeof(id_bytes), error) != QZ_SUCCESS) return QZ_FAILURE;
    const uint16_t id = qz::get_le<uint16_t>(id_bytes);
    if (id == kIdFileHeader) {
      s.record_id = kIdFileHeader;
      return read_file_header(verbose, d, s, error);
    }
    // The header flag stays 0, so the next call tries the following word.
    if (id != kIdMagic) return fail(error, QZ_ERROR_UNINTELLIGIBLE);
    // A file with the magic has given no version yet; sub-version 1 sends the call on to
    // read_with_ids, which returns the first record in this same call.
    s.file_version = s.sub_version = 1;
    d.save_int[kHeaderRead] = 1;
  }
  const int status = s.sub_version == 0 ? read_bare_scan(verbose, d, s, error) : read_with_ids(verbose, d, s, error);
  if (status == QZ_SUCCESS && verbose >= 3) {
    int e = QZ_ERROR_NONE;
    qzsys_3datdepthlidar_print_store(verbose, &s, &e);
  }
  return status;
}

// Room for the id and four doubles; a nav record with three takes 26 bytes.
int write_doubles(int verbose, qz_io_descriptor &d, uint16_t id, const double *values, int count, int *error) {
  unsigned char out[2 + 32];
  qz::put_le<uint16_t>(out, id);
  for (int i = 0; i < count; i++) qz::put_le<double>(out + 2 + 8 * i, values[i]);
  return put(verbose, d, out, 2 + 8 * static_cast<size_t>(count), error);
}

// Scans read as raw are written as full ones too, so the output holds the calculated values and
// the id in the store changes.
int write_scan(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  s.record_id = kIdScanFull;
  const int32_t n = std::clamp(s.num_pulses, 0, s.num_pulses_alloc);
  unsigned char header[2 + kFullHeaderBytes];
  qz::put_le<uint16_t>(header, kIdScanFull);
  full_header_layout(Encode{header + 2}, static_cast<const Store &>(s), n);
  if (put(verbose, d, header, sizeof(header), error) != QZ_SUCCESS) return QZ_FAILURE;
  // Pulses go out in blocks through one buffer on the stack.
  constexpr int kBlock = 40;
  unsigned char block[kBlock * kFullPulseBytes];
  int status = QZ_SUCCESS;
  // 100 pulses go out as 40, 40 and 20. The one encoder passes from pulse to pulse, packing them
  // without gaps.
  for (int first = 0; first < n; first += kBlock) {
    const int count = std::min(kBlock, n - first);
    Encode out{block};
    for (int i = 0; i < count; i++) full_pulse_layout(out, static_cast<const Pulse &>(s.pulse_records[first + i]));
    status = put(verbose, d, block, static_cast<size_t>(count) * kFullPulseBytes, error);
  }
  return status;
}

int write_data(int verbose, qz_io_descriptor &d, Store &s, int *error) {
  *error = QZ_ERROR_NONE;
  // The magic goes out once, ahead of the first record, using the same state slot as reading.
  if (d.save_int[kHeaderRead] == 0) {
    d.save_int[kHeaderRead] = 1;
    unsigned char magic[2];
    qz::put_le<uint16_t>(magic, kIdMagic);
    if (put(verbose, d, magic, sizeof(magic), error) != QZ_SUCCESS) return QZ_FAILURE;
  }
  switch (s.kind) {
    case QZ_DATA_PARAMETER: {
      s.record_id = kIdFileHeader;
      // Changing a copy lets the file say version 1.1 while the caller's store keeps the versions
      // it was read with. The copy shares the pulse array and must not free it.
      Store h = s;
      h.file_version = h.sub_version = 1;
      unsigned char out[2 + kFileHeaderBytes];
      qz::put_le<uint16_t>(out, kIdFileHeader);
      file_header_layout(Encode{out + 2}, static_cast<const Store &>(h));
      return put(verbose, d, out, sizeof(out), error);
    }
    case QZ_DATA_COMMENT: {
      s.record_id = kIdComment;
      // Cut to the store's capacity, which is also the longest comment read_comment keeps.
      const uint16_t n = std::min<uint16_t>(s.comment_len, sizeof(s.comment));
      unsigned char out[4];
      qz::put_le<uint16_t>(out, kIdComment);
      qz::put_le<uint16_t>(out + 2, n);
      if (put(verbose, d, out, sizeof(out), error) != QZ_SUCCESS) return QZ_FAILURE;
      return put(verbose, d, s.comment, n, error);
    }
    case QZ_DATA_NAV:
      s.record_id = kIdNav;
      return write_doubles(verbose, d, kIdNav, s.nav_record, 3, error);
    case QZ_DATA_ATTITUDE:
      s.record_id = kIdAttitude;
      return write_doubles(verbose, d, kIdAttitude, s.attitude_record, 4, error);
    case QZ_DATA_HEADING:
      s.record_id = kIdHeading;
      return write_doubles(verbose, d, kIdHeading, s.heading_record, 2, error);
    case QZ_DATA_SONARDEPTH:
      s.record_id = kIdSensorDepth;
      return write_doubles(verbose, d, kIdSensorDepth, s.sensordepth_record, 2, error);
    case QZ_DATA_DATA:
      return write_scan(verbose, d, s, error);
    default:
      return QZ_SUCCESS;  // a kind this format does not hold
  }
}

}  // namespace

extern "C" {

int qzr_alm_3ddepthp(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_3ddepthp";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  // Cleared so that a new descriptor starts by expecting or writing the magic, with no scan start
  // carried over.
  d.save_int[kHeaderRead] = 0;
  d.save_int[kScanPending] = 0;
  const int status = qzsys_3datdepthlidar_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
// Handler of the function try block, so it must directly follow the closing brace.
QZ_ENTRY_CATCH(error)

int qzr_dem_3ddepthp(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_3ddepthp";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  const int status = qzsys_3datdepthlidar_deall(verbose, sonarcore_ptr, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_3ddepthp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_3ddepthp";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  auto &s = *static_cast<Store *>(store_ptr);
  const int status = read_data(verbose, d, s, error);
  // Applies to raw and bare scans that were read without error. The calculation has its own error
  // variable, so its outcome does not alter the status of the read.
  if (status == QZ_SUCCESS && s.kind == QZ_DATA_DATA && s.bathymetry_calculated == 0) {
    int e = QZ_ERROR_NONE;
    qzsys_3datdepthlidar_calculatebathymetry(verbose, sonarcore_ptr, store_ptr, &e);
  }
  if (verbose >= 2) {
    int e = QZ_ERROR_NONE;
    qzsys_3datdepthlidar_print_store(verbose, store_ptr, &e);
  }
  // Passed to the descriptor after failed reads as well, so the kind can be that of a record that
  // was only partly read.
  d.new_error = *error;
  d.new_kind = s.kind;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_3ddepthp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_3ddepthp";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const int status = write_data(verbose, descriptor(sonarcore_ptr), *static_cast<Store *>(store_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
