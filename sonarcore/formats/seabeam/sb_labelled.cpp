// SIO swath-bathy record framing shared by formats 16, 32 and 33. Bytes
// come through the read window: a record costs no call into the stream of
// its own.
#include "sonarcore/formats/seabeam/sb_labelled.hpp"

#include <array>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/qz71/generic_window.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"

namespace qz::siolabel {

namespace {

// Finds, reads and writes the framing of labelled records. A reader calls find_header, which
// slides a header-sized window along the stream until a known label stands at byte 34 and the
// sizes are plausible, then fetches the data with read_block or passes over it with skip. These
// share the descriptor, whose position each call moves on, so their order must follow the file.
constexpr char kLabels[7][3] = {"SR", "RS", "SP", "TR", "IR", "AT", "SC"};

}  // namespace

bool is_label(const unsigned char *two) {
  for (const char *l : kLabels)
    if (two[0] == static_cast<unsigned char>(l[0]) && two[1] == static_cast<unsigned char>(l[1])) return true;
  return false;
}

// Fills bytes 0 to 35, big-endian whatever the host. The sizes at 26 and 28 and the label at 34
// are what find_header tests, so these offsets must change together.
void encode_header(const Header &h, unsigned char *b) {
  qz::put_be<int16_t>(b + 0, h.year);
  qz::put_be<int16_t>(b + 2, h.day);
  qz::put_be<int16_t>(b + 4, h.min);
  qz::put_be<int16_t>(b + 6, h.sec);
  qz::put_be<int32_t>(b + 8, h.lat);
  qz::put_be<int32_t>(b + 12, h.lon);
  qz::put_be<int16_t>(b + 16, h.heading);
  qz::put_be<int16_t>(b + 18, h.course);
  qz::put_be<int16_t>(b + 20, h.speed);
  qz::put_be<int16_t>(b + 22, h.speed_ps);
  qz::put_be<int16_t>(b + 24, h.quality);
  qz::put_be<int16_t>(b + 26, h.sensor_size);
  qz::put_be<int16_t>(b + 28, h.data_size);
  std::memcpy(b + 30, h.speed_ref, 2);
  std::memcpy(b + 32, h.sensor_type, 2);
  std::memcpy(b + 34, h.data_type, 2);
}

// Needs a positive n, as a negative one would turn into a huge size_t. When fewer bytes remain,
// the rest is consumed and null returned.
const unsigned char *take(qz_io_descriptor &d, int n) {
  qz::generic::Window in(d);
  int ignore = QZ_ERROR_NONE;
  const unsigned char *bytes = in.peek(0, static_cast<size_t>(n), &ignore);
  if (bytes == nullptr) {
    in.consume_rest();
    return nullptr;
  }
  in.consume(static_cast<size_t>(n));
  return bytes;
}

// Copies at once, before another read can touch the window. On failure the target is left
// unchanged.
bool read_block(qz_io_descriptor &d, void *to, int n) {
  if (n <= 0) return true;
  const unsigned char *bytes = take(d, n);
  if (bytes != nullptr) std::memcpy(to, bytes, static_cast<size_t>(n));
  return bytes != nullptr;
}

bool skip(qz_io_descriptor &d, int n) {
  return n <= 0 || take(d, n) != nullptr;
}

long record_offset(const qz_io_descriptor &d) {
  return static_cast<long>(qz::stream_offset(d.qzfp, d.file_bytes_read, d.file_record_pos));
}

// Leaves bytes untouched if not even one full header could be read; after a failed scan they hold
// the last window, so test found first.
Found find_header(qz_io_descriptor &d, unsigned char bytes[kHeaderSize], const Limits &limits) {
  Found r;
  d.file_record_pos = d.file_bytes_read;
  std::array<unsigned char, kHeaderSize> window{};
  if (!read_block(d, window.data(), kHeaderSize)) return r;
  const auto is_header = [&](const std::array<unsigned char, kHeaderSize> &w) {
    if (!is_label(w.data() + 34)) return false;
    // With limits, a size with its top bit set is as oversized as a large one.
    const int16_t sensor = qz::get_be<int16_t>(w.data() + 26), data = qz::get_be<int16_t>(w.data() + 28);
    // A limit of 0 turns its test off. Two label bytes can turn up by chance inside data, and the
    // sizes weed out such matches.
    if (limits.sensor_size > 0 && (sensor < 0 || sensor > limits.sensor_size)) return false;
    if (limits.data_size > 0 && (data < 0 || data > limits.data_size)) return false;
    return true;
  };
  qz::generic::Window in(d);
  const auto next = [&](unsigned char &b) {
    int ignore = QZ_ERROR_NONE;
    const unsigned char *p = in.peek(0, 1, &ignore);
    if (p == nullptr) return false;
    b = *p;
    in.consume(1);
    return true;
  };
  const FrameScanResult scan = qz::frame_scan(window, next, is_header);
  r.found = scan.found;
  r.skipped = scan.skipped;
  // The position was noted before the first window was read; with 3 stray bytes ahead of the
  // header it has to move on by 3.
  qz::count_on(d.file_record_pos, scan.skipped);
  std::memcpy(bytes, window.data(), kHeaderSize);
  return r;
}

}  // namespace qz::siolabel
