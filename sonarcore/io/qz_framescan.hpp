// Resynchronisation of framed binary formats.
//
// A reader that has read a header-sized window which is not a valid header
// slides the window one byte at a time (dropping its first byte, reading one
// new byte at its end) until the window holds a valid header or the input
// ends. The caller reports the skipped bytes in its own words.
//
//   std::array<unsigned char, 8> w;      // already filled from the stream
//   auto r = qz::frame_scan(w, [&](unsigned char &b) { return next(b); },
//                           [&](const auto &win) { return valid(win); });
//   if (!r.found) -> end of input; r.skipped bytes were dropped
//
// Header-only and allocation-free; the window is shifted in place, which is
// cheap for the short headers of these formats.
#ifndef SONARCORE_IO_QZ_FRAMESCAN_HPP
#define SONARCORE_IO_QZ_FRAMESCAN_HPP

#include <array>
#include <cstddef>
#include <cstring>

namespace qz {

struct FrameScanResult {
  bool found = false;     // the window holds a valid header
  long long skipped = 0;  // bytes dropped from the front of the window
};

// next_byte(unsigned char &) -> bool: reads one more byte, false at the end.
// is_header(const std::array<unsigned char, N> &) -> bool.
template <std::size_t N, typename NextByte, typename IsHeader>
FrameScanResult frame_scan(std::array<unsigned char, N> &window, NextByte &&next_byte, IsHeader &&is_header) {
  static_assert(N > 0);
  FrameScanResult result;
  while (!is_header(window)) {
    unsigned char b = 0;
    if (!next_byte(b)) return result;
    std::memmove(window.data(), window.data() + 1, N - 1);
    window[N - 1] = b;
    ++result.skipped;
  }
  result.found = true;
  return result;
}

}  // namespace qz

#endif
