// The 7k data record frame of the file drivers: header codec, checksum,
// resynchronisation and the bounded frame read.
#include "sonarcore/formats/reson7k/r7k_frame.hpp"

#include <sys/stat.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstddef>
#include <cstdio>

#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::r7k {

namespace {

// The frame header is the bedmatch record: its fields sit where the wire
// puts them.
static_assert(sizeof(r7k_drf) == kHeaderBytes);
// peek and seal reach fields by raw byte offset, so a change in the struct layout has to stop the
// build here rather than let the two views of a header drift apart.
static_assert(offsetof(r7k_drf, size) == 8);
static_assert(offsetof(r7k_drf, _7ktime) == 20);
static_assert(offsetof(r7k_drf, record_type_id) == 32);
static_assert(offsetof(r7k_drf, sys_enumerator) == 42);
static_assert(offsetof(r7k_drf, frag_number) == 60);

// Succeeds only when all n bytes arrive. The count handed back in size goes into file_bytes_read
// even after a short read, because the record positions are worked out from that counter.
bool get_bytes(int verbose, qz_io_descriptor *d, void *buffer, std::size_t n, int *error) {
  std::size_t size = n;
  const int status = qz_fileio_get(verbose, d, static_cast<char *>(buffer), &size, error);
  qz::count_on(d->file_bytes_read, static_cast<long long>(size));
  return status == QZ_SUCCESS && size == n;
}

// Bytes left in the file behind the stream position; -1 when unknown.
long long bytes_left(FILE *fp) {
  // A stream that cannot tell its position, such as a pipe, gives -1, which read_frame treats as
  // no room for a larger frame.
  struct stat st {};
  const long pos = std::ftell(fp);
  if (pos < 0 || fstat(fileno(fp), &st) != 0) return -1;
  return static_cast<long long>(st.st_size) - pos;
}

void print_long_notice(const char *format_label) {
  std::fprintf(stderr,
               "\nThe %s module skipped data between identified\n"
               "data records. Something is broken, most probably the data...\n"
               "However, the data may include a data record type that we\n"
               "haven't seen yet, or there could be an error in the code.\n"
               "If skipped data are reported multiple times, \n"
               "we recommend you send a data sample and problem \n"
               "description to the QZ-Suite team \n"
               "(through the QZ-Suite issue tracker or its mailing list)\n"
               "Have a nice day...\n",
               format_label);
}

}  // namespace

// Needs at least 44 readable bytes and checks none of the values, so it may be run on garbage
// while the scan is still looking for a header.
FrameId peek(const unsigned char *h) {
  FrameId id;
  id.protocol_ver = qz::get_le<uint16_t>(h);
  id.sync_pattern = qz::get_le<uint32_t>(h + 4);
  id.size = qz::get_le<uint32_t>(h + 8);
  id.type = qz::get_le<uint32_t>(h + 32);
  id.device = qz::get_le<uint32_t>(h + 36);
  id.enumerator = qz::get_le<uint16_t>(h + (id.protocol_ver == 2 ? 40 : 42));
  return id;
}

// decode_prefix consumes the first 40 bytes, through device_id, so the reads here begin at
// reserved0 and must stay in wire order up to byte 64.
void decode_drf(const unsigned char *p, r7k_drf &h) {
  qz::Reader r(p, 1);
  decode_prefix(r, h);
  h.reserved0 = r.u16();
  h.sys_enumerator = r.u16();
  h.reserved1 = r.u32();
  h.flags = r.u16();
  h.reserved2 = r.u16();
  h.reserved3 = r.u32();
  h.total_frag_recs = r.u32();
  h.frag_number = r.u32();
}

// Mirrors decode_drf field for field. The size goes out as the struct holds it; seal overwrites it
// once the frame length is known.
void encode_drf(unsigned char *p, const r7k_drf &h) {
  qz::Writer w(p, 1);
  w.write(h.protocol_ver);
  w.write(h.offset);
  w.write(h.sync_pattern);
  w.write(h.size);
  w.write(h.opt_data_offset);
  w.write(h.opt_data_id);
  w.write(h._7ktime.year);
  w.write(h._7ktime.day);
  w.write(h._7ktime.seconds);
  w.write(h._7ktime.hours);
  w.write(h._7ktime.minutes);
  w.write(h.record_version);
  w.write(h.record_type_id);
  w.write(h.device_id);
  w.write(h.reserved0);
  w.write(h.sys_enumerator);
  w.write(h.reserved1);
  w.write(h.flags);
  w.write(h.reserved2);
  w.write(h.reserved3);
  w.write(h.total_frag_recs);
  w.write(h.frag_number);
}

// The sum wraps modulo 2^32, which is the width of the stored checksum.
uint32_t byte_sum(const unsigned char *p, std::size_t n) {
  uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += p[i];
  return sum;
}

// The size must be written before summing, since its bytes are part of the checksum. The buffer
// needs room for n + 4 bytes: with n = 100, the size field gets 104 and the checksum lands at
// bytes 100 to 103.
std::size_t seal(unsigned char *buf, std::size_t n) {
  const std::size_t size = n + kChecksumBytes;
  qz::put_le<uint32_t>(buf + 8, static_cast<uint32_t>(size));
  qz::put_le<uint32_t>(buf + n, byte_sum(buf, n));
  return size;
}

namespace {

// The offset of the frame being read: from the stream, since the count in
// the descriptor wraps past 2 GB.
long record_offset(const qz_io_descriptor *d) {
  return static_cast<long>(qz::stream_offset(d->qzfp, d->file_bytes_read, d->file_record_pos));
}

}  // namespace

// Runs in three stages: find an accepted header in the sliding window, make sure the buffer can
// hold the frame, then read what follows the header. The id and the skipped count are set even
// when the result is not Record, and a caller whose buffer was grown must use the new one
// afterwards.
ReadResult read_frame(int verbose, void *sonarcore_ptr, const ScanPolicy &policy, ScanState state,
                      unsigned char *buffer, std::size_t capacity, GrowFn grow, void *grow_context, FrameId *id,
                      long long *skipped, int *error) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *skipped = 0;
  *id = FrameId{};
  std::array<unsigned char, kHeaderBytes> window{};
  if (!get_bytes(verbose, d, window.data(), window.size(), error)) return ReadResult::End;
  // Taken before the scan, because next_byte moves file_bytes_read on with each byte it fetches.
  const int record_start = qz::count_between(d->file_bytes_read, static_cast<int>(kHeaderBytes));

  // The format's table is asked last, so it only sees frames with the right sync pattern and a
  // size of 68 or more. That minimum also keeps size - kHeaderBytes below from wrapping.
  auto is_header = [&](const std::array<unsigned char, kHeaderBytes> &w) {
    const FrameId f = peek(w.data());
    return f.sync_pattern == R7K_DRF_SYNC_PATTERN && f.size >= kMinFrameBytes && policy.accepts(f);
  };
  auto next_byte = [&](unsigned char &b) { return get_bytes(verbose, d, &b, 1, error); };
  const FrameScanResult scan = frame_scan(window, next_byte, is_header);
  *skipped = scan.skipped;
  *id = peek(window.data());
  // The sum is made unsigned because the int counter can wrap in large files and signed overflow
  // would be undefined. A start of 1000 with 12 bytes skipped gives 1012.
  d->file_record_pos = static_cast<int>(static_cast<uint32_t>(record_start) + static_cast<uint32_t>(scan.skipped));
  if (scan.skipped > 0 && verbose >= 0) {
    if (state.skip_reports == 0) print_long_notice(policy.format_label);
    const unsigned last = static_cast<unsigned>(state.last_record_type);
    qz::trace::skipped_between(policy.format_label, scan.skipped, last, static_cast<int>(last),
                               static_cast<unsigned>(id->type), static_cast<int>(id->type));
    state.skip_reports++;
  }
  // Updated only after the skip report, which names the record type before the gap as well as the
  // one after it.
  state.last_record_type = static_cast<int>(id->type);
  if (!scan.found) return ReadResult::End;

  const std::size_t size = id->size;
  bool grow_failed = false;
  ReadResult result = ReadResult::Record;
  if (size > capacity) {
    // Only a frame the file can still hold may cost memory, and no frame
    // beyond what the drivers' int sizes count.
    const long long left = d->qzfp != nullptr ? bytes_left(d->qzfp) : -1;
    // The header has already been consumed, so only the remainder must fit: a frame of 10000 bytes
    // needs 9936 more, and with 9000 left it ends the data without calling grow. Testing left < 0
    // first keeps the unsigned cast from turning -1 into a huge allowance.
    if (left < 0 || size > static_cast<std::size_t>(INT32_MAX) ||
        static_cast<unsigned long long>(size - kHeaderBytes) > static_cast<unsigned long long>(left)) {
      *error = QZ_ERROR_READ_EOF;
      result = ReadResult::End;
      qz::trace::cut_short(policy.function, "record", record_offset(d));
    } else {
      buffer = grow(grow_context, size, error);
      if (buffer == nullptr) {
        grow_failed = true;
        result = ReadResult::Failed;
      }
    }
  }
  if (result == ReadResult::Record) {
    // The stream is already past these 64 bytes, so they come from the window; the copy waits
    // until grow has settled which buffer is used.
    std::memcpy(buffer, window.data(), kHeaderBytes);
    if (!get_bytes(verbose, d, buffer + kHeaderBytes, size - kHeaderBytes, error)) {
      *error = QZ_ERROR_READ_EOF;
      result = ReadResult::End;
      qz::trace::cut_short(policy.function, "record", record_offset(d));
    }
  }
  if (scan.skipped > 0)
    std::fprintf(stderr, "%s record:skip:%lld recordid:%x %d deviceid:%x %d enumerator:%x %d size:%d done:%d\n",
                 policy.record_label, scan.skipped, id->type, static_cast<int>(id->type), id->device,
                 static_cast<int>(id->device), static_cast<unsigned>(id->enumerator), static_cast<int>(id->enumerator),
                 static_cast<int>(id->size), grow_failed ? 1 : 0);
  // Clears the error for a whole frame only; the other results keep the code set where they
  // failed.
  if (result == ReadResult::Record) *error = QZ_ERROR_NONE;
  return result;
}

}  // namespace qz::r7k
