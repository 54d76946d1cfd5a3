// Memory running out at any allocation of a call: the call either gives the
// result it gives with memory to spare or fails with error 1, never a
// different result reported as success.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <string>
#include <vector>

#include "failing_alloc.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_out_of_memory {

namespace fa = qz::test::failing_alloc;

namespace {

struct FormatCase {
  const char *name;
  std::vector<unsigned char> bytes;  // the file's first bytes
  const char *parfile;               // text of "<name>.par", or null
  int format;                        // the file's format; the name alone says another
};

// A datagram's first bytes: length, start byte 2, type, model number.
std::vector<unsigned char> datagram_start(unsigned char type, uint16_t model) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u32(20).u8(0x02).u8(type).u16(model).zeros(16);
  return b.data();
}

TEST(OutOfMemory, FormatIsReadFromTheFileOrTheCallFails) {
  const FormatCase cases[] = {
      // ".all" alone is taken for format 56: model 710 makes it 58.
      {"survey.all", datagram_start('I', 710), nullptr, QZF_EM710RAW},
      // ".mbb" alone is format 75: the parameter file says 58.
      {"survey.mbb", {1, 2, 3, 4}, "FORMAT 58\n", QZF_EM710RAW},
  };
  qz::test::TempDir dir;
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path(c.name);
    ASSERT_TRUE(qz::test::write_file(path, c.bytes));
    if (c.parfile != nullptr) {
      ASSERT_TRUE(qz::test::write_file(path + ".par", std::string(c.parfile)));
    }
    std::vector<char> root(path.size() + 1);
    fa::each_allocation_failing([&](long n) {
      int format = -1, error = QZ_ERROR_NONE;
      fa::fail_nth(n);
      const int status = qz_get_format(0, path.c_str(), root.data(), &format, &error);
      const bool failed = fa::disarm();
      SCOPED_TRACE("allocation " + std::to_string(n) + (failed ? " failed" : " (none failed)"));
      if (status == QZ_SUCCESS) {
        EXPECT_EQ(format, c.format);
      } else {
        EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
        EXPECT_TRUE(failed);
      }
      return failed;
    });
  }
}

// Time, longitude, latitude, roll, pitch, heave and heading of a ping.
using Ping = std::array<double, 7>;

// Reads pings of a file in `format` until `count` are read or a read fails
// with an error above 0, which is left in `error`.
std::vector<Ping> first_pings(void *handle, int format, std::size_t count, int &error) {
  std::vector<Ping> pings;
  int beams = 0, amps = 0, pixels = 0;
  qz_format_dimensions(0, &format, &beams, &amps, &pixels, &error);
  const auto n_beams = static_cast<std::size_t>(std::max({beams, amps, 1})),
             n_pixels = static_cast<std::size_t>(pixels) + 1;
  std::vector<char> flag(n_beams), comment(QZ_COMMENT_MAXLINE);
  std::vector<double> bath(n_beams), amp(n_beams), bx(n_beams), by(n_beams), ss(n_pixels), sx(n_pixels), sy(n_pixels);
  void *store = nullptr;
  int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
  double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
  error = QZ_ERROR_NONE;
  while (pings.size() < count) {
    const int status = qz_get_all(0, handle, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance,
                                  &altitude, &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(),
                                  bx.data(), by.data(), ss.data(), sx.data(), sy.data(), comment.data(), &error);
    if (status != QZ_SUCCESS && error > QZ_ERROR_NONE) break;
    if (status != QZ_SUCCESS || kind != QZ_DATA_DATA) continue;
    Ping &p = pings.emplace_back();
    double draft = 0.0, nav_heading = 0.0;
    qz_extract_nav(0, handle, store, &kind, time_i, &p[0], &p[1], &p[2], &speed, &nav_heading, &draft, &p[3], &p[4],
                   &p[5], &error);
    p[6] = heading;
  }
  return pings;
}

struct PingCase {
  const char *sample;  // under the repository root
  int format;
  std::size_t pings;
  // Records read before any allocation may fail: the projection library
  // the header hands its projection to crashes when its memory runs out.
  int header_records = 0;
  // Bytes put ahead of the sample in a copy read instead, or null.
  std::vector<unsigned char> (*prefix)() = nullptr;
  // Writes the companion file the reader finds beside the copy of the
  // sample read instead, or null.
  void (*companion)(const std::string &copy) = nullptr;
};

// More empty clock datagrams of format 261 than its datagram index first
// holds: the index grows while the file is scanned.
std::vector<unsigned char> many_clock_datagrams() {
  constexpr uint32_t kLength = 24;
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  for (int i = 0; i < 4100; ++i) b.u32(kLength).text("#SCL", 4).u8(0).u8(0).u16(2040).u32(1).u32(0).u32(kLength);
  return b.data();
}

// Two format 94 navigation frames with a position group, ten seconds
// either side of the ping at 3000000000 s that follows them.
std::vector<unsigned char> two_fixes() {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  for (const uint32_t sec : {2999999990u, 3000000010u}) {
    const std::size_t start = b.size();
    b.text("$HSF", 4).i32(0).i32(1).i32(1).u32(sec).u32(0);
    b.text("$HSG", 4).i32(32).i32(2).i32(0).f64(sec % 100 * 1e-4).f64(0.8).f64(0.0).text("#HSG", 4);
    b.text("#HSF", 4).patch<int32_t>(start + 4, static_cast<int32_t>(b.size() - start - 12));
  }
  return b.data();
}

// A navigation file of format 53 with fixes at 12:00:00, 12:00:10 and
// 12:00:20 on 3 March 1991, around the sample's pings at :05 and :15.
void fixes_53(const std::string &copy) {
  std::string text = "header line\n";
  for (int sec : {0, 10, 20}) {
    // Day, time, NACOU at column 29, latitude at 35, longitude at 49 and
    // heading at 97.
    char line[128];
    std::snprintf(line, sizeof line, "%7s03/03/91 12:00:%02d.00  NACOU N 45 %8.4f W 006  15.0000%34s 90.50 \n", "", sec,
                  30.0 + sec * 0.1, "");
    text += line;
  }
  EXPECT_TRUE(qz::test::write_file(copy.substr(0, copy.size() - 3) + ".NA", text));
}

// A navigation file of format 182: SYSTEM telegrams (a 48-byte header, then
// latitude and longitude in radians and the time) with fixes ten seconds
// before and after the sample's first ping and after its second.
void fixes_182(const std::string &copy) {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  for (const double t : {1600000090.0, 1600000110.0, 1600000120.0}) {
    b.i32(40).zeros(44).zeros(212).f64(0.9 + (t - 1.6e9) * 1e-6).f64(0.17 + (t - 1.6e9) * 1e-6).zeros(28).f64(t);
    b.zeros(592 - 264);
  }
  EXPECT_TRUE(qz::test::write_file(copy.substr(0, copy.size() - 4) + ".nav", b.data()));
}

// The path of `c`'s file: the sample, or its copy in `dir` behind the
// row's prefix and beside its companion.
std::string sample_path(const PingCase &c, const qz::test::TempDir &dir) {
  const std::string sample = std::string(QZ_SOURCE_DIR) + "/" + c.sample;
  if (c.prefix == nullptr && c.companion == nullptr) return sample;
  std::vector<unsigned char> bytes = c.prefix != nullptr ? c.prefix() : std::vector<unsigned char>{};
  const std::vector<unsigned char> rest = qz::test::read_file(sample);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  const std::string copy = dir.path("copy" + std::filesystem::path(sample).extension().string());
  EXPECT_TRUE(qz::test::write_file(copy, bytes));
  if (c.companion != nullptr) c.companion(copy);
  return copy;
}

// Opens `c`'s sample at `path` and reads its header records.
void *open_past_header(const std::string &path, const PingCase &c) {
  void *h = qz::test::open_unbounded(path, c.format);
  int kind = 0, error = QZ_ERROR_NONE;
  for (int i = 0; h != nullptr && i < c.header_records; ++i)
    qz_read_ping(0, h, static_cast<qz_io_descriptor *>(h)->own_store, &kind, &error);
  return h;
}

// Each file has fixes, attitude or heading ahead of its pings. A sample the
// interpolation lists could not keep placed or turned the pings after it
// from the samples left, reported as success (and a format 261 datagram
// index that could not grow left the file read as empty).
TEST(OutOfMemory, PingsArePlacedFromEveryFixAndAttitudeOrTheReadFails) {
  const PingCase cases[] = {
      {"testdata/all/em710_g.all", QZF_EM710RAW, 3},
      {"fuzz/corpus/format51/ordered-with-length-words.emo", QZF_EMOLDRAW, 2},
      {"fuzz/corpus/format53/comments-pings.SO", QZF_EM12IFRM, 2, 0, nullptr, fixes_53},
      {"fuzz/corpus/format81/records.cbat", QZF_CBAT9001, 1},
      {"fuzz/corpus/format82/records.cbat", QZF_CBAT8101, 1},
      {"fuzz/corpus/format83/log.txt", QZF_HYPC8101, 1},
      {"fuzz/corpus/format84/ping.xtf", QZF_XTFR8101, 2},
      {"fuzz/corpus/format89/every-standalone-record.s7k", QZF_RESON7K3, 1},
      {"fuzz/corpus/format91/interpolated.bin", QZF_BCHRTUNB, 2},
      {"fuzz/corpus/format92/records.bin", QZF_ELMK2UNB, 2},
      {"fuzz/corpus/format93/interpolated.bin", QZF_BCHRXUNB, 2},
      {"fuzz/corpus/format94/beams_past_the_amplitudes.xse", QZF_L3XSERAW, 1, 0, two_fixes},
      {"fuzz/corpus/format102/processed.mb102", QZF_HSMDVRIH, 1},
      {"fuzz/corpus/format132/mixed.jsf", QZF_EDGJSTAR, 1},
      {"fuzz/corpus/format182/two_pings.fsw", QZF_HSDS2RAW, 2, 0, nullptr, fixes_182},
      {"fuzz/corpus/format201/no_sidescan.hsx", QZF_HYSWEEP1, 1, 1},
      {"fuzz/corpus/format211/pings.xtf", QZF_XTFB1624, 2},
      {"fuzz/corpus/format261/em2040-eg-head.kmall", QZF_KEMKMALL, 1, 0, many_clock_datagrams},
      {"testdata/gsf/gsf3_06_4pings.gsf", QZF_GSFGENMB, 2},
  };
  for (const PingCase &c : cases) {
    const qz::test::TempDir dir;
    const std::string path = sample_path(c, dir);
    SCOPED_TRACE(c.sample);
    int error = QZ_ERROR_NONE;
    void *handle = open_past_header(path, c);
    ASSERT_NE(handle, nullptr);
    const std::vector<Ping> expected = first_pings(handle, c.format, c.pings, error);
    qz_close(0, &handle, &error);
    ASSERT_EQ(expected.size(), c.pings);
    fa::each_allocation_failing([&](long n) {
      void *h = open_past_header(path, c);
      if (h == nullptr) return false;
      int read_error = QZ_ERROR_NONE;
      fa::fail_nth(n);
      const std::vector<Ping> got = first_pings(h, c.format, c.pings, read_error);
      const bool failed = fa::disarm();
      qz_close(0, &h, &error);
      SCOPED_TRACE("allocation " + std::to_string(n) + (failed ? " failed" : " (none failed)"));
      if (got.size() < c.pings) {
        EXPECT_EQ(read_error, QZ_ERROR_NO_MEMORY);
      }
      for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "ping " << i;
      return failed;
    });
  }
}

// Opens a SEG-Y file and reads its traces; `fail` arms the allocation to
// fail after the open or, with `open_too`, before it. Gives the traces read
// and the error that ended them.
std::pair<int, int> read_segy(const std::string &path, long fail, bool open_too) {
  void *h = nullptr;
  char text[QZ_SEGY_ASCIIHEADER_LENGTH];
  qz_segyfileheader file_header{};
  int error = QZ_ERROR_NONE, traces = 0;
  if (open_too) fa::fail_nth(fail);
  if (qz_segy_read_init(0, path.c_str(), &h, text, &file_header, &error) == QZ_SUCCESS) {
    if (!open_too) fa::fail_nth(fail);
    qz_segytraceheader header{};
    float *samples = nullptr;
    while (qz_segy_read_trace(0, h, &header, &samples, &error) == QZ_SUCCESS) ++traces;
  }
  int close_error = QZ_ERROR_NONE;
  qz_segy_close(0, &h, &close_error);
  qz_freed(0, __FILE__, __LINE__, &h, &close_error);
  return {traces, error};
}

// The programs tell the end of a SEG-Y file from a failed read by the error:
// memory running out is error 1, never the file's end after fewer traces.
TEST(OutOfMemory, SegyReadingFailsWithErrorOneNotEndOfFile) {
  for (const char *name : {"small.sgy", "delay-scalar.sgy"}) {
    SCOPED_TRACE(name);
    const std::string path = qz::test::testdata(std::string("segy/") + name);
    const auto [all, end] = read_segy(path, -1, false);
    ASSERT_EQ(end, QZ_ERROR_READ_EOF);
    ASSERT_GT(all, 0);
    for (bool open_too : {true, false}) {
      fa::each_allocation_failing([&](long n) {
        const auto [traces, error] = read_segy(path, n, open_too);
        const bool failed = fa::disarm();
        SCOPED_TRACE("allocation " + std::to_string(n) + (open_too ? " from the open" : " after the open"));
        if (error == QZ_ERROR_READ_EOF)
          EXPECT_EQ(traces, all);
        else
          EXPECT_EQ(error, QZ_ERROR_NO_MEMORY) << traces << " traces read";
        return failed;
      });
    }
  }
}

// Writing as reading: a file that cannot be opened for lack of memory is
// error 1, not a file that cannot be made.
TEST(OutOfMemory, SegyWriteOpenFailsWithErrorOne) {
  qz::test::TempDir dir;
  const std::string path = dir.path("out.sgy");
  char text[QZ_SEGY_ASCIIHEADER_LENGTH] = {};
  qz_segyfileheader file_header{};
  fa::each_allocation_failing([&](long n) {
    void *h = nullptr;
    int error = QZ_ERROR_NONE;
    fa::fail_nth(n);
    const int status = qz_segy_write_init(0, path.c_str(), text, &file_header, &h, &error);
    const bool failed = fa::disarm();
    SCOPED_TRACE("allocation " + std::to_string(n));
    EXPECT_EQ(error, status == QZ_SUCCESS ? QZ_ERROR_NONE : QZ_ERROR_NO_MEMORY);
    int close_error = QZ_ERROR_NONE;
    qz_segy_close(0, &h, &close_error);
    qz_freed(0, __FILE__, __LINE__, &h, &close_error);
    return failed;
  });
}

}  // namespace

}  // namespace test_out_of_memory
