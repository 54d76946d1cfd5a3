// The 7k data record frame as the file drivers (formats 88 and 89) read and
// write it: the 64-byte header codec, the size bounds, resynchronisation over
// garbage, the byte-sum checksum on writing, and a bounded cursor over one
// record for the record readers.
//
// Frame layout (little-endian), pinned to bedmatch's r7k_drf:
//   OFFSET SIZE MEANING
//   0      2    protocol_ver
//   2      2    offset: record data begin at offset + 4
//   4      4    sync_pattern 0x0000FFFF
//   8      4    size: whole frame, header to checksum
//   12     4    opt_data_offset        16  4  opt_data_id
//   20     10   7k time: year u16, day u16, seconds f32, hours u8, minutes u8
//   30     2    record_version         32  4  record_type_id
//   36     4    device_id              40  2  reserved0
//   42     2    sys_enumerator         44  4  reserved1 (record number)
//   48     2    flags                  50  2  reserved2
//   52     4    reserved3              56  4  total_frag_recs
//   60     4    frag_number
//   64     -    record data, optional data, then the u32 byte-sum checksum
//
// A format supplies its record-id table and its message names (ScanPolicy);
// the frame reader takes bytes from the descriptor's stream and grows the
// format's buffers through a callback, so each format keeps its buffers
// where it likes.
#ifndef SONARCORE_FORMATS_RESON7K_R7K_FRAME_HPP
#define SONARCORE_FORMATS_RESON7K_R7K_FRAME_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "bedmatch/r7k.h"
#include "sonarcore/io/qz_bytes.hpp"

namespace qz::r7k {

inline constexpr std::size_t kHeaderBytes = R7K_DRF_BYTES;
inline constexpr std::size_t kChecksumBytes = R7K_CHECKSUM_BYTES;
inline constexpr std::size_t kMinFrameBytes = kHeaderBytes + kChecksumBytes;
inline constexpr uint16_t kWriteVersion = R7K_DRF_PROTO_VER;
inline constexpr uint16_t kWriteOffset = R7K_DRF_DATA_OFFSET;

// The identifying fields of a header window, at the same bytes in every
// protocol version except the enumerator (40-41 in version 2, else 42-43).
struct FrameId {
  uint16_t protocol_ver = 0;
  uint32_t sync_pattern = 0;
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t device = 0;
  uint16_t enumerator = 0;
};
FrameId peek(const unsigned char *header);

// The 36 bytes every protocol version begins with, into any header record
// that names them as the wire layout does.
template <class Header>
void decode_prefix(qz::Reader &r, Header &h) {
  h.protocol_ver = r.u16();
  h.offset = r.u16();
  h.sync_pattern = r.u32();
  h.size = r.u32();
  h.opt_data_offset = r.u32();
  h.opt_data_id = r.u32();
  h._7ktime.year = r.u16();
  h._7ktime.day = r.u16();
  h._7ktime.seconds = r.f32();
  h._7ktime.hours = r.u8();
  h._7ktime.minutes = r.u8();
  h.record_version = r.u16();
  h.record_type_id = r.u32();
  h.device_id = r.u32();
}

// The version 4/5 header to and from the bedmatch layout.
void decode_drf(const unsigned char *p, r7k_drf &h);
void encode_drf(unsigned char *p, const r7k_drf &h);

// Byte sum of n bytes, as the frame checksum.
uint32_t byte_sum(const unsigned char *p, std::size_t n);

// Ends a frame whose header and data fill buf[0, n): puts n + 4 into the
// size field and the checksum of the n bytes behind them; returns n + 4.
std::size_t seal(unsigned char *buf, std::size_t n);

// What a format tells the frame reader.
struct ScanPolicy {
  const char *format_label;            // "QZF_RESON7KR": skipped-bytes line, long notice
  const char *record_label;            // "RESON7KR": the record:skip line
  const char *function;                // reading function named when a frame is cut short
  bool (*accepts)(const FrameId &id);  // the format's record-id table
};

enum class ReadResult {
  Record,  // a whole frame of id.size bytes is in the buffer
  End,     // end of data: nothing more, or a frame cut short by the end
  Failed,  // the buffer could not grow (error set by the callback)
};

// State of the frame reader that lives across calls (the format stores it).
struct ScanState {
  int &last_record_type;
  int &skip_reports;
};

// Callback growing the format's buffer(s) to at least n bytes; returns the
// buffer to read into, or null with *error set.
using GrowFn = unsigned char *(*)(void *context, std::size_t n, int *error);

// Reads the next frame from the descriptor's file: a 64-byte window slid
// one byte at a time over anything that is not an accepted header (a
// `size` below 68 is not a header), then the rest of the frame. A size
// beyond the bytes left in the file is a frame cut short by the end: the end
// of data, and nothing is allocated for it.
ReadResult read_frame(int verbose, void *sonarcore_ptr, const ScanPolicy &policy, ScanState state,
                      unsigned char *buffer, std::size_t capacity, GrowFn grow, void *grow_context, FrameId *id,
                      long long *skipped, int *error);

// Bounded cursor over one record's bytes. Reading past the end reads zeros
// and marks the cursor failed; a reader tests ok() (or fits() before an
// array grows) and fails the record with -9.
class Cursor {
 public:
  Cursor(const unsigned char *begin, const unsigned char *end) noexcept : p_(begin), end_(end) {
    if (p_ > end_) p_ = end_, ok_ = false;
  }
  // The cursor over the data of a frame held whole in `record`, from byte
  // `at` to the checksum.
  static Cursor over(const unsigned char *record, std::size_t size, std::size_t at) noexcept {
    const std::size_t limit = size >= kChecksumBytes ? size - kChecksumBytes : 0;
    return Cursor(record + (at < limit ? at : limit), record + limit);
  }

  template <typename T>
  T get() noexcept {
    static_assert(std::is_arithmetic_v<T>);
    if (!take(sizeof(T))) return T{};
    T v = qz::get_le<T>(p_);
    p_ += sizeof(T);
    return v;
  }
  template <typename T>
  Cursor &operator>>(T &v) noexcept {
    v = get<T>();
    return *this;
  }
  void bytes(void *out, std::size_t n) noexcept {
    if (n == 0) return;
    if (!take(n)) {
      std::memset(out, 0, n);
      return;
    }
    std::memcpy(out, p_, n);
    p_ += n;
  }
  // n elements into dst, as they stand (the host is little-endian).
  template <typename T>
  bool array(T *dst, std::size_t n) noexcept {
    static_assert(std::is_arithmetic_v<T>);
    if (!fits(n, sizeof(T))) return false;
    bytes(dst, n * sizeof(T));
    return true;
  }
  void skip(std::size_t n) noexcept {
    if (take(n)) p_ += n;
  }
  // True when count elements of width bytes are left; a false answer fails
  // the cursor.
  bool fits(std::size_t count, std::size_t width) noexcept {
    if (width != 0 && count > left() / width) ok_ = false;
    return ok_;
  }
  std::size_t left() const noexcept { return static_cast<std::size_t>(end_ - p_); }
  bool ok() const noexcept { return ok_; }
  const unsigned char *pos() const noexcept { return p_; }

 private:
  bool take(std::size_t n) noexcept {
    if (!ok_ || n > left()) {
      ok_ = false;
      p_ = end_;
      return false;
    }
    return true;
  }
  const unsigned char *p_;
  const unsigned char *end_;
  bool ok_ = true;
};

}  // namespace qz::r7k

#endif
