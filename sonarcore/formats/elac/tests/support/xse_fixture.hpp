// Byte-by-byte builders of XSE frames and groups for the format 94 tests,
// and a reader that collects what each read returned.
#ifndef SONARCORE_FORMATS_ELAC_TESTS_SUPPORT_XSE_FIXTURE_HPP
#define SONARCORE_FORMATS_ELAC_TESTS_SUPPORT_XSE_FIXTURE_HPP

#include <functional>
#include <string>
#include <vector>

#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_xse.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test::xse {

using Blob = std::vector<unsigned char>;

inline Bytes be() { return Bytes(QZ_BIG_ENDIAN); }

// "$HSG", size (4 + payload), id, payload, "#HSG".
inline Blob group(int id, const Bytes &payload, int size_override = -1) {
  Bytes g = be();
  g.text("$HSG", 4).i32(size_override >= 0 ? size_override : static_cast<int>(payload.data().size()) + 4).i32(id);
  g.raw(payload.data()).text("#HSG", 4);
  return g.data();
}

// "$HSF", size, id, source, seconds, microseconds, groups, "#HSF".
inline Blob frame(int id, int source, uint32_t sec, uint32_t usec, const std::vector<Blob> &groups,
                  int size_override = -1) {
  Bytes f = be();
  f.text("$HSF", 4).i32(0).i32(id).i32(source).u32(sec).u32(usec);
  for (const Blob &g : groups) f.raw(g);
  f.text("#HSF", 4);
  f.patch<int32_t>(4, size_override >= 0 ? size_override : static_cast<int32_t>(f.data().size()) - 12);
  return f.data();
}

inline Blob cat(const std::vector<Blob> &parts) {
  Blob out;
  for (const Blob &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Multibeam general group (1).
inline Blob mb_general(int ping, float frequency = 180.0f) {
  Bytes b = be();
  b.i32(ping).f32(frequency).f32(0.001f).f32(200.0f).f32(3000.0f).f32(0.0001f).f32(120.0f);
  return group(1, b);
}

// Sidescan general group (1).
inline Blob ss_general(int ping) {
  Bytes b = be();
  b.i32(ping).f32(180.0f).f32(0.001f).f32(200.0f).f32(3000.0f).f32(0.0001f);
  return group(1, b);
}

// A per-beam group of doubles.
inline Blob beams_f64(int id, const std::vector<double> &v) {
  Bytes b = be();
  b.i32(static_cast<int>(v.size()));
  for (double x : v) b.f64(x);
  return group(id, b);
}

inline Blob beams_i16(int id, const std::vector<int16_t> &v) {
  Bytes b = be();
  b.i32(static_cast<int>(v.size()));
  for (int16_t x : v) b.i16(x);
  return group(id, b);
}

inline Blob beams_i8(int id, const std::vector<int8_t> &v) {
  Bytes b = be();
  b.i32(static_cast<int>(v.size()));
  for (int8_t x : v) b.i8(x);
  return group(id, b);
}

// Amplitude versus lateral (sidescan group 4).
inline Blob ss_avl(int binsize, const std::vector<int16_t> &v) {
  Bytes b = be();
  b.i32(binsize).i32(0).i32(static_cast<int>(v.size()));
  for (int16_t x : v) b.i16(x);
  return group(4, b);
}

// The suite's navigation group (99) so a survey frame reads back unchanged.
inline Blob mb_nav(double lon, double lat, double heading, double speed) {
  Bytes b = be();
  b.f64(lon).f64(lat).f64(heading).f64(speed);
  return group(99, b);
}

// A multibeam frame of n beams with numbers, depths and laterals, as the
// writer emits it (groups in increasing order, with group 99).
inline Blob multibeam(int ping, uint32_t sec, int n = 3) {
  std::vector<int16_t> numbers;
  std::vector<double> lateral, depth;
  for (int i = 0; i < n; i++) {
    numbers.push_back(static_cast<int16_t>(i + 1));
    lateral.push_back(-10.0 + 20.0 * i / (n > 1 ? n - 1 : 1));
    depth.push_back(50.0 + i);
  }
  return frame(6, 1, sec, 250000,
               {mb_general(ping), beams_i16(2, numbers), beams_f64(7, lateral), beams_f64(9, depth),
                mb_nav(0.1, 0.9, 0.5, 2.0)});
}

inline Blob sidescan(int ping, uint32_t sec, bool with_avl = true) {
  std::vector<Blob> g{ss_general(ping)};
  if (with_avl) g.push_back(ss_avl(250, {1, 2, 3, 4, 5}));
  return frame(5, 1, sec, 250000, g);
}

struct ReadResult {
  int status;
  int error;
  int kind;
};

// Opens `path` as format 94 and reads to the end, calling `each` after every
// read with the descriptor's own store.
using EachRecord = std::function<void(const qzsys_xse &, const ReadResult &, void *sonarcore_ptr)>;

inline std::vector<ReadResult> read_all_with(const std::string &path, const EachRecord &each) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime[7] = {2100, 1, 1, 0, 0, 0, 0};
  void *in = nullptr;
  double bt = 0, et = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  std::vector<ReadResult> out;
  if (qz_read_init(0, path.c_str(), QZF_L3XSERAW, 1, 0, bounds, btime, etime, 0.0, 1e9, &in, &bt, &et, &nb, &na, &ns,
                   &error) != QZ_SUCCESS) {
    out.push_back({-1, error, -1});
    return out;
  }
  auto *d = static_cast<qz_io_descriptor *>(in);
  auto *store = static_cast<qzsys_xse *>(d->own_store);
  for (int guard = 0; guard < 1000; guard++) {
    int kind = 0;
    error = 0;
    const int status = qz_read_ping(0, in, store, &kind, &error);
    const ReadResult r{status, error, store->kind};
    out.push_back(r);
    if (each) each(*store, r, in);
    if (status != QZ_SUCCESS && error > 0) break;
  }
  qz_close(0, &in, &error);
  return out;
}

inline std::vector<ReadResult> read_all(const std::string &path,
                                        const std::function<void(const qzsys_xse &, const ReadResult &)> &each = {}) {
  return read_all_with(path, [&](const qzsys_xse &s, const ReadResult &r, void *) {
    if (each) each(s, r);
  });
}

// The bytes format 94 writes for a fresh store set up by `setup`.
inline Blob write_store(const std::string &path, const std::function<void(qzsys_xse &)> &setup, int *write_error,
                        int verbose = 0) {
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_L3XSERAW, &out, &nb, &na, &ns, &error) != QZ_SUCCESS) return {};
  auto *store = static_cast<qzsys_xse *>(static_cast<qz_io_descriptor *>(out)->own_store);
  setup(*store);
  *write_error = 0;
  if (qz_write_ping(verbose, out, store, &error) != QZ_SUCCESS) *write_error = error;
  qz_close(0, &out, &error);
  return read_file(path);
}

}  // namespace qz::test::xse

#endif
