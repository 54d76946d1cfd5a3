// Every ping of the shared format 58 samples, read through qz_get_all, gives
// the values kept in tests/data/em710raw_pings.txt: time, position, speed,
// heading and counts in clear, and per beam and pixel block the sums of each
// column's magnitudes (plain and weighted by index) with the count of its
// negative values, so that a changed, moved or flipped value shows. Setting
// QZ_EM710_DUMP_DIR writes the whole dump of each sample there, to see what
// changed; setting QZ_EM710_KEEP_VALUES rewrites the kept file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "em710_support.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_em710raw_values {

using namespace em710test;

namespace {

constexpr const char *kValueSamples[] = {"em2040_0077_belgica.all", "em710_g.all", "em2045_a_y.all"};

std::string kept_values_path() {
  return std::string(QZ_SOURCE_DIR) + "/sonarcore/formats/simrad3/tests/data/em710raw_pings.txt";
}

// Sums of a column's magnitudes, plain and weighted by index, and the
// count of its negative values.
struct Column {
  double sum = 0.0, weighted = 0.0;
  int negative = 0;
  void add(int i, double v) {
    sum += std::fabs(v);
    weighted += (i + 1) * std::fabs(v);
    negative += v < 0.0;
  }
};

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  return buf;
}

struct Dump {
  std::string summary;  // one line per ping
  std::string full;     // every value
};

// Reads a sample to its end and prints every ping.
Dump dump_sample(const char *name) {
  Dump out;
  const std::string path = sample(name);
  Reader r(path);
  if (!r.ok()) return out;
  constexpr int kBeams = 1024, kPixels = 2048;
  std::vector<char> flag(kBeams), comment(QZ_COMMENT_MAXLINE);
  std::vector<double> bath(kBeams), amp(kBeams), bx(kBeams), by(kBeams), ss(kPixels), sx(kPixels), sy(kPixels);
  void *store_ptr = nullptr;
  int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0, error = 0;
  double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
  while (qz_get_all(0, r.d(), &store_ptr, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                    &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), bx.data(), by.data(),
                    ss.data(), sx.data(), sy.data(), comment.data(), &error) == QZ_SUCCESS) {
    if (kind != QZ_DATA_DATA) continue;
    const auto *store = static_cast<const qzsys_simrad3 *>(store_ptr);
    const qzsys_simrad3_ping &p = store->pings[store->ping_index];
    const std::string head = format("%s %d %d %.17g %.17g %.17g %.17g %.17g %.17g %d %d", name, p.png_count,
                                    p.png_serial, time_d, lon, lat, speed, heading, altitude, nbath, nss);
    std::string beams, angles, pixels;
    Column bath_c, bx_c, by_c, amp_c, az_c, dep_c, heave_c, ss_c, sx_c, sy_c;
    long flags = 0;
    for (int i = 0; i < nbath; ++i) {
      beams += format("%d %d %.17g %.17g %.17g %.17g\n", i, flag[i] & 0xFF, bath[i], bx[i], by[i], amp[i]);
      angles += format("%d %.9g %.9g %.9g\n", i, p.png_azimuth[i], p.png_depression[i], p.png_bheave[i]);
      flags += (i + 1L) * (flag[i] & 0xFF);
      bath_c.add(i, bath[i]);
      bx_c.add(i, bx[i]);
      by_c.add(i, by[i]);
      amp_c.add(i, amp[i]);
      az_c.add(i, p.png_azimuth[i]);
      dep_c.add(i, p.png_depression[i]);
      heave_c.add(i, p.png_bheave[i]);
    }
    for (int i = 0; i < nss; ++i) {
      pixels += format("%d %.17g %.17g %.17g\n", i, ss[i], sx[i], sy[i]);
      ss_c.add(i, ss[i]);
      sx_c.add(i, sx[i]);
      sy_c.add(i, sy[i]);
    }
    auto columns = [](std::initializer_list<const Column *> cs) {
      std::string text;
      for (const Column *c : cs) text += format(" %.17g %.17g %d", c->sum, c->weighted, c->negative);
      return text;
    };
    out.summary += head + "\n  beams " + std::to_string(flags) + columns({&bath_c, &bx_c, &by_c, &amp_c}) +
                   "\n  angles" + columns({&az_c, &dep_c}) + "\n  heave" + columns({&heave_c}) + "\n  pixels" +
                   columns({&ss_c, &sx_c, &sy_c}) + "\n";
    out.full += head + "\n" + beams + angles + pixels;
  }
  if (error != QZ_ERROR_READ_EOF) out.summary += format("%s ends with error %d\n", name, error);
  return out;
}

}  // namespace

TEST(Em710rawValueDump, EveryPingAsKept) {
  std::string got;
  for (const char *name : kValueSamples) {
    SCOPED_TRACE(name);
    QZ_REQUIRE_FILE(sample(name));
    const Dump d = dump_sample(name);
    got += d.summary;
    if (const char *dir = std::getenv("QZ_EM710_DUMP_DIR")) {
      std::ofstream(std::string(dir) + "/" + name + ".dump") << d.full;
    }
  }
  if (std::getenv("QZ_EM710_KEEP_VALUES") != nullptr) std::ofstream(kept_values_path()) << got;

  std::ifstream in(kept_values_path());
  ASSERT_TRUE(in.good()) << kept_values_path();
  std::stringstream kept;
  kept << in.rdbuf();
  // Angles in degrees hold to 1e-12 absolute, lengths to 1e-9.
  qz::test::expect_kept_dump(kept.str(), got, [](const std::string &line) {
    return line.rfind("  angles", 0) == 0 ? 1e-12 : 1e-9;
  });
}

}  // namespace test_em710raw_values
