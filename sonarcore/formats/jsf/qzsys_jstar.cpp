// The Jstar store: allocation, release, dimensions, ping number and copy,
// and the sample-buffer and ping-time helpers the rest of the module uses.
#include "sonarcore/formats/jsf/qzsys_jstar.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "sonarcore/formats/jsf/jsf_codec.hpp"
#include "sonarcore/formats/jsf/jstar_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::jstar {
namespace {

// Number of allocations still to be failed on purpose; grow_trace and qzsys_jstar_alloc both draw
// on it. Relaxed ordering is enough, since no other data is published through it.
std::atomic<int> g_failing_grows{0};

}  // namespace

// Takes one failure from the counter if there is one. A compare-exchange that fails reloads n, so
// the loop tests n > 0 again and two threads cannot both take the last one. With a count of 2 the
// next two calls give true and the third gives false.
bool take_injected_failure() {
  int n = g_failing_grows.load(std::memory_order_relaxed);
  while (n > 0)
    if (g_failing_grows.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
  return false;
}

// Replaces the count and does not add to it: 0 cancels failures not yet taken.
void fail_next_allocations_for_test(int count) noexcept {
  g_failing_grows.store(count, std::memory_order_relaxed);
}

// The error of the free stays in a local, so an error the caller already holds survives. samples
// is left as it was: a caller that keeps the channel has to clear it, as grow_trace does.
void release_trace(int verbose, qzsys_jstar_channel &c) {
  int error = QZ_ERROR_NONE;
  if (c.trace_data != nullptr) QZ_FREED(verbose, &c.trace_data, &error);
  c.trace_data = nullptr;
  c.trace_size = 0;
}

// Makes room for at least the given bytes. A buffer already large enough is kept and uses up no
// injected failure. The size has to fit the 32-bit trace_size.
bool grow_trace(int verbose, qzsys_jstar_channel &c, std::size_t bytes, int *error) {
  if (c.trace_data != nullptr && c.trace_size >= bytes) return true;
  void *block = c.trace_data;
  int alloc_error = QZ_ERROR_NONE;  // the caller's error changes only on failure
  const bool ok = !take_injected_failure() && QZ_REALLOCD(verbose, bytes, &block, &alloc_error) == QZ_SUCCESS;
  if (ok) {
    c.trace_data = static_cast<uint16_t *>(block);
    c.trace_size = static_cast<uint32_t>(bytes);
    return true;
  }
  // The old block is still ours: release it, and leave no samples behind.
  release_trace(verbose, c);
  c.samples = 0;
  *error = QZ_ERROR_NO_MEMORY;
  return false;
}

// Exactly a power of two, so that scaling a sample and back gives it unchanged.
double sample_scale(int weighting_factor) {
  // Factor 3 gives 8: a pixel of 2.5 is stored as 20, and 20 / 8 reads back as 2.5.
  return std::ldexp(1.0, weighting_factor);
}

void ping_time(int verbose, const qzsys_jstar_channel &c, int time_i[7], double *time_d) {
  const double m = c.millisecondsToday;
  // Whole seconds come from the clock fields, and only the part below a second from
  // millisecondsToday: 45296789 leaves 789 ms, passed on as 789000 microseconds.
  int time_j[5] = {c.year, c.day, c.hour * 60 + c.minute, c.second,
                   static_cast<int>((m - std::floor(m * 0.001) * 1000.0) * 1000.0)};
  // time_i has to be filled first, as time_d is worked out from it.
  qz_get_itime(verbose, time_j, time_i);
  qz_get_time(verbose, time_i, time_d);
}

void set_channel_time(int verbose, qzsys_jstar_channel &c, const int time_i[7]) {
  int time_j[5] = {0, 0, 0, 0, 0};
  qz_get_jtime(verbose, time_i, time_j);
  c.year = static_cast<int16_t>(time_i[0]);
  c.day = static_cast<int16_t>(time_j[1]);
  c.hour = static_cast<int16_t>(time_i[3]);
  c.minute = static_cast<int16_t>(time_i[4]);
  c.second = static_cast<int16_t>(time_i[5]);
  // 12:34:56 and 789123 microseconds give 45296 * 1000 + 789 = 45296789. The integer division
  // drops the last 123, so ping_time gives back 789000.
  c.millisecondsToday =
      static_cast<uint32_t>(((time_i[3] * 60 + time_i[4]) * 60 + time_i[5]) * 1000 + time_i[6] / 1000);
}

}  // namespace qz::jstar

namespace {

constexpr int kPixelsMax = QZSYS_JSTAR_PIXELS_MAX;

bool is_sidescan(int kind) {
  return kind == QZ_DATA_DATA || kind == QZ_DATA_SIDESCAN2;
}

}  // namespace

extern "C" {

// Clearing also gives the three channels null buffers of size 0, the state from which grow_trace
// makes its first allocation.
int qzsys_jstar_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_jstar_alloc";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  int status = QZ_FAILURE;
  if (qz::jstar::take_injected_failure()) {
    *store_ptr = nullptr;
    *error = QZ_ERROR_NO_MEMORY;
  } else {
    status = QZ_MALLOCD(verbose, sizeof(qzsys_jstar), store_ptr, error);
  }
  // Cleared whole, so no field is undefined before the first record.
  if (status == QZ_SUCCESS) std::memset(*store_ptr, 0, sizeof(qzsys_jstar));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *kName = "qzsys_jstar_deall";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  int status = QZ_SUCCESS;
  // A null store counts as released already and gives success.
  if (*store_ptr != nullptr) {
    auto &s = *static_cast<qzsys_jstar *>(*store_ptr);
    // The buffers go before the store, because the store holds their pointers. A new channel with
    // a buffer has to join this list and the one in qzsys_jstar_copyrecord.
    for (qzsys_jstar_channel *c : {&s.subbottom, &s.sidescan_port, &s.sidescan_starboard})
      qz::jstar::release_trace(verbose, *c);
    status = QZ_FREED(verbose, store_ptr, error);
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                           int *nss, int *error) try {
  constexpr const char *kName = "qzsys_jstar_dimensions";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_jstar *>(store_ptr);
  *kind = s.kind;
  *nbath = 0;
  *namp = 0;
  *nss = 0;
  // Sides of 1200 and 900 samples add up to 2100 and are cut to 2000 pixels; 600 and 500 give
  // 1100, one pixel per sample.
  if (is_sidescan(s.kind)) {
    *nbath = 1;
    *nss = std::min(kPixelsMax, s.sidescan_port.samples + s.sidescan_starboard.samples);
  } else if (s.kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM) {
    *nbath = 1;
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  constexpr const char *kName = "qzsys_jstar_pingnumber";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  const auto &d = *static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  // No store is passed in: the record is the descriptor's own, so both pointers have to be valid
  // here.
  const auto &s = *static_cast<const qzsys_jstar *>(d.own_store);
  // The port channel's number stands for both sides of a ping. Kinds without a sonar channel fall
  // back on the descriptor's ping count.
  if (is_sidescan(s.kind))
    *pingnumber = static_cast<unsigned int>(s.sidescan_port.pingNum);
  else if (s.kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM)
    *pingnumber = static_cast<unsigned int>(s.subbottom.pingNum);
  else
    *pingnumber = static_cast<unsigned int>(d.ping_count);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_jstar_copyrecord(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  constexpr const char *kName = "qzsys_jstar_copyrecord";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (store_ptr != copy_ptr) {
    const auto &from = *static_cast<const qzsys_jstar *>(store_ptr);
    auto &to = *static_cast<qzsys_jstar *>(copy_ptr);
    qzsys_jstar_channel qzsys_jstar::*const channels[] = {&qzsys_jstar::subbottom, &qzsys_jstar::sidescan_port,
                                                          &qzsys_jstar::sidescan_starboard};
    // Every field is copied, but the target keeps its own buffers.
    struct Buffer {
      uint32_t size;
      uint16_t *data;
    } kept[3];
    // Saved before the memcpy overwrites them. Otherwise the target's buffers would leak and both
    // stores would point at the source's, which qzsys_jstar_deall would then free twice.
    for (int i = 0; i < 3; ++i) kept[i] = {(to.*channels[i]).trace_size, (to.*channels[i]).trace_data};
    std::memcpy(&to, &from, sizeof(qzsys_jstar));
    // Do not leave this loop early: until its turn comes, a target channel still holds the
    // source's buffer pointer from the memcpy.
    for (int i = 0; i < 3; ++i) {
      auto &c = to.*channels[i];
      c.trace_size = kept[i].size;
      c.trace_data = kept[i].data;
      const auto &source = from.*channels[i];
      const std::size_t bytes = qz::jsf::sample_bytes(source);
      // With nothing to copy, the target's buffer stays allocated for later records.
      if (bytes == 0) continue;
      if (source.trace_data == nullptr || source.trace_size < bytes) {
        // A source without the samples its header promises: copy none.
        c.samples = 0;
        continue;
      }
      // grow_trace has already set the error and emptied this channel; the other channels are
      // still copied, and the call as a whole reports failure.
      if (!qz::jstar::grow_trace(verbose, c, bytes, error)) {
        status = QZ_FAILURE;
        continue;
      }
      std::memcpy(c.trace_data, source.trace_data, bytes);
    }
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
