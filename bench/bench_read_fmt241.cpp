// Read speed of format 241 through qz_get_all against a plain read().
//
// The input is written by the format's own writer: pings of 224 beams (a
// GENBATHY and its CORBATHY), each after a navigation update, with a comment
// at the start, up to about 200 MB.
#include <cmath>
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/wassp/qzsys_wassp.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// One store, allocated through the writer, serves every record of the input; its kind field picks
// which part the writer puts out. A comment goes first, then each ping number yields a navigation
// record followed by a data record that fill_ping has prepared. When the file is large enough, the
// store is released, the writer closed and the file read back under the timer.
constexpr uint32_t kBeams = 224;

void fill_ping(qzsys_wassp &s, uint32_t ping) {
  auto &g = s.genbathy;
  // Only this field moves time forward, 100 per ping, while the date stays fixed: ping 10 gives
  // 3601000.
  g.msec = 3600000.0 + 100.0 * ping;
  g.day = 2;
  g.month = 5;
  g.year = 2023;
  g.ping_number = ping;
  g.number_beams = kBeams;
  g.sampling_frequency = 40000.0f;
  g.sound_velocity = 1500.0f;
  auto &c = s.corbathy;
  c.ping_number = ping;
  c.num_beams = kBeams;
  c.latitude = -41.0 - 1e-6 * ping;
  c.longitude = 174.0 + 1e-6 * ping;
  c.bearing = 45.0f;
  for (uint32_t i = 0; i < kBeams; i++) {
    // Dividing by the beam count leaves out the far end: beam 0 is at -60, beam 112 at 0 and beam
    // 223 at about 59.46.
    const float a = -60.0f + 120.0f * static_cast<float>(i) / kBeams;
    g.detection_point[i] = 400.0f + std::fabs(a);
    g.rx_angle[i] = a;
    g.flags[i] = 7;
    c.beam_index[i] = i;
    // The factor turns degrees into radians, so x runs from about -34.6 at the first beam to 0 at
    // beam 112.
    c.x[i] = 40.0f * std::sin(a * 0.0174533f);
    c.y[i] = 0.1f * static_cast<float>(i % 5);
    c.z[i] = -40.0f - 0.01f * static_cast<float>(ping % 100);
    c.backscatter[i] = -30.0f;
    c.empty[i] = 0;
  }
}

bool make_input(const std::string &out) {
  void *writer = nullptr, *store = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_WASSPENL, &writer, &nb, &na, &ns, &error)) return false;
  bool ok = qz_alloc(0, writer, &store, &error) == QZ_SUCCESS;
  auto &s = *static_cast<qzsys_wassp *>(store);
  if (ok) {
    s.kind = QZ_DATA_COMMENT;
    const char text[] = "benchmark input";
    // The length leaves out the terminating null: 15 characters are counted and copied, not 16.
    s.mcomment.comment_length = sizeof(text) - 1;
    std::memcpy(s.mcomment.comment_message, text, sizeof(text) - 1);
    ok = qz_write_ping(0, writer, store, &error) == QZ_SUCCESS;
  }
  // Counting starts at 1, so the file size is first asked for at ping 1000 and then every 1000
  // pings; the remainder test comes first and skips the size call for the rest.
  for (uint32_t ping = 1; ok && (ping % 1000 != 0 || qz::bench::file_bytes(out) < qz::bench::kTargetBytes); ping++) {
    s.kind = QZ_DATA_NAV;
    s.nvupdate.sog = 8.0f;
    s.nvupdate.heading = 45.0f;
    ok = qz_write_ping(0, writer, store, &error) == QZ_SUCCESS;
    fill_ping(s, ping);
    s.kind = QZ_DATA_DATA;
    ok = ok && qz_write_ping(0, writer, store, &error) == QZ_SUCCESS;
  }
  // The store goes before the close, since releasing it needs the writer descriptor. It is still
  // null if the allocation gave nothing.
  if (store != nullptr) qz_deall(0, writer, &store, &error);
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.wassp");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("241", "could not write the input");
  return qz::bench::report("241", path, [&] { return qz::bench::read_get_all(path, QZF_WASSPENL); });
}
