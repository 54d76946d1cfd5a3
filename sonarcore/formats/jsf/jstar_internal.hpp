// Helpers shared by the Jstar system module and the JSF driver: sample
// buffers that keep their size consistent, the ping time, and the power-of-
// two sample scale.
#ifndef SONARCORE_FORMATS_JSTAR_JSTAR_INTERNAL_HPP
#define SONARCORE_FORMATS_JSTAR_JSTAR_INTERNAL_HPP

#include <cmath>
#include <cstddef>
#include <limits>

#include "sonarcore/formats/jsf/qzsys_jstar.h"
#include "sonarcore/io/qz_bytes.hpp"

namespace qz::jstar {

// Makes the channel's buffer hold at least `bytes`. When it cannot, the old
// buffer is released and the channel is left with no buffer and no samples,
// so nothing later uses a stale size; error 1 and false.
bool grow_trace(int verbose, qzsys_jstar_channel &c, std::size_t bytes, int *error);

// Releases the channel's buffer.
void release_trace(int verbose, qzsys_jstar_channel &c);

// Test hook: the next `count` allocations of a store or of a sample buffer
// fail as if memory had run out.
void fail_next_allocations_for_test(int count) noexcept;
bool take_injected_failure();

// 2 to the power of a weighting factor, the scale of stored samples.
double sample_scale(int weighting_factor);

// Ping time of a channel: year, day of year, hour, minute, second, and the
// fraction of the second from millisecondsToday.
void ping_time(int verbose, const qzsys_jstar_channel &c, int time_i[7], double *time_d);

// Writes a time (seconds since 1970 or time_i) into a channel's time fields.
void set_channel_time(int verbose, qzsys_jstar_channel &c, const int time_i[7]);

}  // namespace qz::jstar

#endif
