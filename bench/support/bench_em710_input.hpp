// Input of the format-58 benchmarks: the EM2045 sample's records written
// again and again through the format's own writer, each copy shifted in time
// past the previous one so navigation and attitude keep increasing, up to
// about 200 MB.
#ifndef QZ_BENCH_EM710_INPUT_HPP
#define QZ_BENCH_EM710_INPUT_HPP

#include <algorithm>
#include <climits>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"

namespace qz::bench::em710 {

inline const double kBounds[4] = {-360.0, 360.0, -90.0, 90.0};
inline const int kBtime[7] = {1962, 1, 1, 0, 0, 0, 0};
inline const int kEtime[7] = {2062, 1, 1, 0, 0, 0, 0};

inline void shift(qzsys_simrad3 *s, int ms) {
  for (qzsys_simrad3_ping &p : s->pings) {
    p.png_msec += ms;
    p.png_raw_msec += ms;
    p.png_quality_msec += ms;
    p.png_ss_msec += ms;
  }
  s->pos_msec += ms;
  if (s->attitude) s->attitude->att_msec += ms;
  if (s->netattitude) s->netattitude->nat_msec += ms;
}

// Calls `each` with every record of the sample, shifted by `ms`; returns false
// when the sample does not open.
template <class F>
bool each_record(const std::string &sample, int ms, F &&each) {
  void *in = nullptr;
  double bt = 0, et = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_read_init(0, sample.c_str(), QZF_EM710RAW, 1, 0, kBounds, kBtime, kEtime, 0.0, 1e9, &in, &bt, &et, &nb, &na,
                    &ns, &error)) {
    qz_close(0, &in, &error);
    return false;
  }
  void *store = static_cast<qz_io_descriptor *>(in)->own_store;
  int kind = 0;
  while (qz_read_ping(0, in, store, &kind, &error) == QZ_SUCCESS) {
    shift(static_cast<qzsys_simrad3 *>(store), ms);
    each(store);
  }
  qz_close(0, &in, &error);
  return true;
}

inline bool make_input(const std::string &sample, const std::string &out) {
  // The time span of the sample's pings sets the shift between copies.
  int first = INT_MAX, last = INT_MIN;
  if (!each_record(sample, 0, [&](void *store) {
        for (const qzsys_simrad3_ping &p : static_cast<qzsys_simrad3 *>(store)->pings) {
          if (p.png_msec <= 0) continue;
          first = std::min(first, p.png_msec);
          last = std::max(last, p.png_msec);
        }
      }))
    return false;
  const int step = (last >= first ? last - first : 0) + 1000;

  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_EM710RAW, &writer, &nb, &na, &ns, &error)) return false;
  bool ok = true;
  for (int copy = 0; ok && qz::bench::file_bytes(out) < qz::bench::kTargetBytes; copy++) {
    ok = each_record(sample, copy * step, [&](void *store) { qz_write_ping(0, writer, store, &error); });
  }
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace qz::bench::em710

#endif
