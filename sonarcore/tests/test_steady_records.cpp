// Once a file is being read (or written) steadily, a record costs no heap
// allocation and no system call: buffers live in the descriptor or store and
// grow only when a record needs more, and positions are counted rather than
// asked of the stream. Each case reads or writes a small file of many records
// in a child process, which counts its allocations (through the sanitizer's
// allocator hooks) from the fourth record on, while this process counts its
// system calls over the same stretch by tracing it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "extlibs/qzgsf/tests/support/gsf_fixture.hpp"
#include "sonarcore/formats/atlas/tests/support/atlas_fixture.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/qz_largest_block.hpp"

namespace test_steady_records {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void on_malloc(const volatile void *, std::size_t) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
}
void on_free(const volatile void *) {}

// Whether allocations can be counted: through the address sanitizer's
// runtime, found as qz_largest_block.hpp finds it; not in other builds.
bool hooks_ready() {
  static const bool ok = [] {
    const auto install = qz::test::largest_block_detail::find_install();
    return install != nullptr && install(on_malloc, on_free) != 0;
  }();
  return ok;
}

// The stretch that is counted: the tracer sees the marks as getppid calls.
void start_counting() {
  syscall(SYS_getppid);
  counting = true;
}
void stop_counting() {
  counting = false;
  syscall(SYS_getppid);
}

struct Counts {
  long allocations = -1;  // -1: the child did not report
  long calls = -1;        // -1: the child could not be traced
  std::vector<long> call_numbers;
};

// Runs `body` in a child that this process traces. The body returns false
// when it could not do its work.
// `writes_too`: whether the child's write calls count; a writer flushes its
// buffer when it fills, which is no call per record.
Counts run_counted(const std::function<bool()> &body, bool writes_too = true) {
  Counts c;
  int fds[2];
  if (pipe(fds) != 0) return c;
  const pid_t pid = fork();
  if (pid < 0) return c;
  if (pid == 0) {
    close(fds[0]);
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0) raise(SIGSTOP);
    allocations = 0;
    const long n = body() ? allocations.load() : -1;
    ssize_t w = write(fds[1], &n, sizeof n);
    (void)w;
    _exit(0);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSTOPPED(status)) {
#if defined(__x86_64__)
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    bool entry = true, inside = false;
    long calls = 0;
    int signal = 0;
    for (;;) {
      if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(signal))) != 0) break;
      if (waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) break;
      signal = 0;
      if (!WIFSTOPPED(status)) continue;
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
        continue;
      }
      if (entry) {
        user_regs_struct regs{};
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        const long nr = static_cast<long>(regs.orig_rax);
        if (nr == SYS_getppid) {
          inside = !inside;
        } else if (inside && (writes_too || nr != SYS_write)) {
          calls++;
          c.call_numbers.push_back(nr);
        }
      }
      entry = !entry;
    }
    c.calls = calls;
#else
    ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
#endif
  }
  waitpid(pid, &status, 0);
  long n = -1;
  if (read(fds[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n)) c.allocations = n;
  close(fds[0]);
  return c;
}

// Comments of two lengths in turn: a block sized by the text it held last
// is too small every other record.
const char *comment_text(int i) {
  return i % 2 ? "a comment long enough to need a larger block than the other one" : "a short one";
}

constexpr int kComments = 40;

// A file of comments written by the format's own writer.
bool write_comments(const std::string &path, int format, int comments = kComments) {
  void *ptr = nullptr;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &ptr, &beams, &amps, &pixels, &error) != QZ_SUCCESS) return false;
  bool ok = true;
  for (int i = 0; i < comments; i++) {
    if (i == 3) start_counting();
    ok = qz_put_comment(0, ptr, comment_text(i), &error) == QZ_SUCCESS && ok;
  }
  stop_counting();
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

// Reads every record as programs do, through registered arrays and
// qz_get_all, counting from record `from` on; the records read, or -1 when
// the file does not open.
int read_records(const std::string &path, int format, int from) {
  void *ptr = qz::test::open_unbounded(path, format);
  if (ptr == nullptr) return -1;
  int error = 0;
  char *flag = nullptr;
  double *bath = nullptr, *bx = nullptr, *bl = nullptr, *amp = nullptr, *ss = nullptr, *sx = nullptr, *sl = nullptr;
  const struct {
    int type;
    std::size_t size;
    void **handle;
  } arrays[] = {
      {QZ_ARRAYTYPE_BATH, sizeof(char), reinterpret_cast<void **>(&flag)},
      {QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(&bath)},
      {QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(&bx)},
      {QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(&bl)},
      {QZ_ARRAYTYPE_AMP, sizeof(double), reinterpret_cast<void **>(&amp)},
      {QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(&ss)},
      {QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(&sx)},
      {QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(&sl)},
  };
  for (const auto &a : arrays) qz_register_array(0, ptr, a.type, a.size, a.handle, &error);
  std::vector<char> comment(QZ_COMMENT_MAXLINE);
  int records = 0;
  for (int guard = 0; guard < 100000; guard++) {
    if (records == from) start_counting();
    int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
    double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
    void *store = nullptr;
    error = 0;
    const int status =
        qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                   &sonardepth, &nbath, &namp, &nss, flag, bath, amp, bx, bl, ss, sx, sl, comment.data(), &error);
    if (status != QZ_SUCCESS && error > 0) break;
    if (status == QZ_SUCCESS) records++;
  }
  stop_counting();
  qz_close(0, &ptr, &error);
  return records;
}

// Copies the records of a sample to one file until `records` are written,
// counting the writes from the fourth record of the second pass through the
// sample on (the first pass sizes the writer's buffers).
bool copy_records(const std::string &sample, const std::string &path, int format, int records) {
  void *out = nullptr;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &out, &beams, &amps, &pixels, &error) != QZ_SUCCESS) return false;
  int written = 0, passes = 0;
  bool ok = true;
  for (; ok && written < records; passes++) {
    void *in = qz::test::open_unbounded(sample, format);
    if (in == nullptr) {
      ok = false;
      break;
    }
    void *store = static_cast<qz_io_descriptor *>(in)->own_store;
    const int before = written;
    for (int guard = 0; guard < 100000 && written < records; guard++) {
      int kind = 0;
      error = 0;
      if (qz_read_ping(0, in, store, &kind, &error) != QZ_SUCCESS) {
        if (error > 0) break;
        continue;
      }
      const bool counted = passes > 1 || (passes == 1 && written >= before + 3);
      if (counted) start_counting();
      ok = qz_write_ping(0, out, store, &error) == QZ_SUCCESS && ok;
      if (counted) stop_counting();
      written++;
    }
    qz_close(0, &in, &error);
    if (written == before) ok = false;
  }
  return qz_close(0, &out, &error) == QZ_SUCCESS && ok;
}

// Pings of format 182 made from their telegram layouts.
std::vector<unsigned char> atlas_pings() {
  std::vector<unsigned char> bytes;
  qz::test::atlas::Ping p;
  for (int i = 0; i < 12; i++) {
    p.number = 7 + i;
    p.time += 1.0;
    const std::vector<unsigned char> one = qz::test::atlas::ping_bytes(p).data();
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  return bytes;
}

// GSF pings, two that carry arrays and two that lack them in turn. (The
// reader's work area and the store change places at each ping, so single
// pings in turn would each find their own arrays again.)
std::vector<unsigned char> gsf_mixed_pings() {
  using gsftest::MixedPings;
  const MixedPings::Ping full{4,
                              {GSF_SUB_DEPTH, GSF_SUB_ACROSS_TRACK, GSF_SUB_ALONG_TRACK, GSF_SUB_TRAVEL_TIME,
                               GSF_SUB_BEAM_ANGLE, GSF_SUB_BEAM_FLAGS}};
  const MixedPings::Ping bare{4, {GSF_SUB_DEPTH}};
  std::vector<MixedPings::Ping> pings;
  for (int k = 0; k < 12; k++) pings.push_back(k % 4 < 2 ? full : bare);
  return MixedPings::file(pings);
}

// GSF pings with intensity series and pings without them in turn, two of
// each, the series pings differing in their beams and samples.
std::vector<unsigned char> gsf_series_pings() {
  using gsftest::MixedPings;
  const std::vector<int> all = {GSF_SUB_DEPTH,       GSF_SUB_ACROSS_TRACK, GSF_SUB_ALONG_TRACK,
                                GSF_SUB_TRAVEL_TIME, GSF_SUB_BEAM_ANGLE,   GSF_SUB_BEAM_FLAGS};
  const MixedPings::Ping kinds[] = {{6, all, 9}, {4, all, 5}, {5, {GSF_SUB_DEPTH}}, {7, all}};
  std::vector<MixedPings::Ping> pings;
  for (int k = 0; k < 16; k++) pings.push_back(kinds[k % 4]);
  return MixedPings::file(pings);
}

// Read: a sample repeated `copies` times, or comments written by the
// format's own writer, is read. Write: comments are written. Copy: the
// records of a sample (or of the file made) are written `copies` times over.
// Streamed: a copy whose stream's write calls count too, the file made being
// smaller than the writer's stream buffer.
enum class Side { Read, Write, Copy, Streamed };

struct Row {
  const char *name;
  int format;
  Side side;
  const char *sample;  // under the repository root; null: comments
  int copies;
  int records;   // records a read must find
  int from = 3;  // the record a read is counted from: past those that size its buffers
  // Makes the file read, where neither a sample nor comments do.
  std::vector<unsigned char> (*make)() = nullptr;
};

constexpr Row kRows[] = {
    {"gsf comments written", QZF_GSFGENMB, Side::Write, nullptr, 0, 0},
    {"gsf comments read", QZF_GSFGENMB, Side::Read, nullptr, 0, kComments + 1},
    {"gsf pings carrying different arrays read", QZF_GSFGENMB, Side::Read, nullptr, 0, 13, 3, gsf_mixed_pings},
    {"gsf pings with and without intensity series read", QZF_GSFGENMB, Side::Read, nullptr, 0, 17, 5, gsf_series_pings},
    {"jsf messages read", QZF_EDGJSTAR, Side::Read, "fuzz/corpus/format132/mixed.jsf", 8, 112, 14 + 3},
    {"jsf comments read", QZF_EDGJSTAR, Side::Read, nullptr, 0, kComments},
    {"processed lidar comments read", QZF_3DWISSLP, Side::Read, nullptr, 0, kComments + 1},
    {"wide-swath lidar scans read", QZF_3DWISSLR, Side::Read, "fuzz/corpus/format232/survey.wissl", 1, 7},
    {"3D depth lidar files one after another read", QZF_3DDEPTHP, Side::Read, "fuzz/corpus/format231/subversion1.3dd",
     8, 32},
    {"xse comments read", QZF_L3XSERAW, Side::Read, nullptr, 0, kComments},
    {"7k records written", QZF_RESON7K3, Side::Copy, "fuzz/corpus/format89/every-standalone-record.s7k", 2, 0},
    {"gsf pings with and without intensity series written", QZF_GSFGENMB, Side::Copy, nullptr, 2, 0, 3,
     gsf_series_pings},
    {"atlas pings read", QZF_HSDS2RAW, Side::Read, nullptr, 0, 12, 3, atlas_pings},
    {"format 71 comments read", QZF_QZVRTAIH, Side::Read, nullptr, 0, kComments},
    {"7k comments read", QZF_RESON7KR, Side::Read, nullptr, 0, kComments + 1},
    {"sea beam comments read", QZF_SB2100RW, Side::Read, nullptr, 0, kComments},
    {"sea beam text records streamed", QZF_SB2100RW, Side::Streamed, "fuzz/corpus/format41/records.mb41", 32, 0},
    {"navigation lines streamed", QZF_QZPRONAV, Side::Streamed, "fuzz/corpus/format166/lines.fnv", 64, 0},
};

}  // namespace

TEST(SteadyRecords, NoAllocationOrSystemCallPerRecord) {
  if (!hooks_ready()) GTEST_SKIP() << "allocations are counted through the sanitizer's hooks";
  const qz::test::TempDir dir;
  for (const Row &row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.path(std::string("steady_") + std::to_string(row.format) + "_" +
                                      std::to_string(static_cast<int>(row.side)));
    if (row.side != Side::Read) {
      std::string sample = row.sample ? (fs::path(QZ_SOURCE_DIR) / row.sample).string() : "";
      if (row.sample != nullptr) QZ_REQUIRE_FILE(sample);
      if (row.make != nullptr) {
        sample = path + "_made";
        ASSERT_TRUE(qz::test::write_file(sample, row.make()));
      }
      const Counts c = run_counted(
          [&] {
            if (row.side == Side::Write) return write_comments(path, row.format);
            // The number of records in `copies` passes over the sample.
            void *in = qz::test::open_unbounded(sample, row.format);
            int n = 0, kind = 0, error = 0;
            void *store = in ? static_cast<qz_io_descriptor *>(in)->own_store : nullptr;
            for (int guard = 0; in != nullptr && guard < 100000; guard++)
              if (qz_read_ping(0, in, store, &kind, &error) == QZ_SUCCESS)
                n++;
              else if (error > 0)
                break;
            qz_close(0, &in, &error);
            return n > 3 && copy_records(sample, path, row.format, n * row.copies);
          },
          row.side == Side::Streamed);
      EXPECT_EQ(c.allocations, 0);
      if (c.calls >= 0) {
        EXPECT_EQ(c.calls, 0) << "first call number " << (c.calls > 0 ? c.call_numbers[0] : 0);
      }
      continue;
    }
    if (row.make != nullptr) {
      ASSERT_TRUE(qz::test::write_file(path, row.make()));
    } else if (row.sample != nullptr) {
      const std::string src = (fs::path(QZ_SOURCE_DIR) / row.sample).string();
      QZ_REQUIRE_FILE(src);
      const std::vector<unsigned char> one = qz::test::read_file(src);
      std::vector<unsigned char> bytes;
      for (int i = 0; i < row.copies; i++) bytes.insert(bytes.end(), one.begin(), one.end());
      ASSERT_TRUE(qz::test::write_file(path, bytes));
    } else {
      const Counts w = run_counted([&] { return write_comments(path, row.format); });
      ASSERT_EQ(w.allocations >= 0, true) << "the fixture was not written";
    }
    int records = -1;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const Counts c = run_counted([&] {
      records = read_records(path, row.format, row.from);
      ssize_t n = write(fds[1], &records, sizeof records);
      return n == static_cast<ssize_t>(sizeof records) && records >= 0;
    });
    if (read(fds[0], &records, sizeof records) != static_cast<ssize_t>(sizeof records)) records = -1;
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(records, row.records);
    EXPECT_EQ(c.allocations, 0);
    // The one read that meets the end of the file aside.
    if (c.calls >= 0) {
      EXPECT_LE(c.calls, 1) << "first call number " << (c.calls > 0 ? c.call_numbers[0] : 0);
    }
  }
}

namespace {

// What a file holds until it is closed (comments awaiting the file's header,
// a catalog of every record) grows by doubling, not by a fixed step: a file
// of twice the records costs at most a couple more allocations, where a step
// copied everything held so far again and again.
struct GrowthRow {
  const char *name;
  int format;
  const char *sample;  // copied record by record; null: comments written
  int records;         // the smaller file; the larger holds twice as many
};

constexpr GrowthRow kGrowthRows[] = {
    {"mr1 annotation", QZF_MR1PRHIG, nullptr, 200},
    {"7k comments held for the header", QZF_RESON7K3, nullptr, 1000},
    {"7k catalog", QZF_RESON7K3, "fuzz/corpus/format89/every-standalone-record.s7k", 4000},
};

}  // namespace

TEST(SteadyRecords, TwiceTheRecordsCostAtMostTwoMoreAllocations) {
  if (!hooks_ready()) GTEST_SKIP() << "allocations are counted through the sanitizer's hooks";
  const qz::test::TempDir dir;
  for (const GrowthRow &row : kGrowthRows) {
    SCOPED_TRACE(row.name);
    const std::string path = dir.path("growth_" + std::to_string(row.format));
    const std::string sample = row.sample ? (fs::path(QZ_SOURCE_DIR) / row.sample).string() : "";
    if (row.sample != nullptr) QZ_REQUIRE_FILE(sample);
    long counts[2] = {-1, -1};
    for (int k = 0; k < 2; k++) {
      const int n = row.records << k;
      counts[k] = run_counted([&] {
                    return row.sample ? copy_records(sample, path, row.format, n) : write_comments(path, row.format, n);
                  }).allocations;
      ASSERT_GE(counts[k], 0) << "the file was not written";
    }
    EXPECT_LE(counts[1] - counts[0], 2) << counts[0] << " then " << counts[1];
  }
}

}  // namespace test_steady_records
