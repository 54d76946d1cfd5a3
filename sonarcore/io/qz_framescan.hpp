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
//
// Once the window holds a header, the rest of the frame follows; an input
// that ends before it does is cut short, and the user must learn so whatever
// the verbosity. A reader declares a FrameWatch right after the header is
// found; leaving the frame at the end of the input reports it:
//
//   const qz::FrameWatch watch("qzr_x_rd_data", "record", start,
//                              [&] { return *error == QZ_ERROR_READ_EOF; });
#ifndef SONARCORE_IO_QZ_FRAMESCAN_HPP
#define SONARCORE_IO_QZ_FRAMESCAN_HPP

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "sonarcore/io/qz_trace.hpp"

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

// Reports a frame the input ended inside (see above). `record` names what
// the frame is to the user ("record", "datagram"); `start` is the offset of
// its first byte, or a callable giving it (asked only when it is reported);
// `ended()` tells, when the reader leaves the frame, whether it met the end
// of the input there.
template <typename Start, typename Ended>
class FrameWatch {
 public:
  FrameWatch(const char *function, const char *record, Start start, Ended ended)
      : function_(function), record_(record), start_(start), ended_(ended) {}
  ~FrameWatch() {
    if (!ended_()) return;
    long long at = 0;
    if constexpr (std::is_invocable_v<Start>)
      at = start_();
    else
      at = start_;
    qz::trace::cut_short(function_, record_, static_cast<long>(at));
  }
  FrameWatch(const FrameWatch &) = delete;
  FrameWatch &operator=(const FrameWatch &) = delete;

 private:
  const char *function_;
  const char *record_;
  Start start_;
  Ended ended_;
};

}  // namespace qz

#endif
