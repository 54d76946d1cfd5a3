// Loading sections: the raw and contour swaths, translation, the triangle
// cache and its checks, and the sensor depths of old projects.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"

namespace test_crossfix_section {

namespace {

// One east-west and one north-south line crossing each other.
class CrossfixSectionLoad : public ::testing::Test {
 protected:
  // The list order fixes the file numbers the tests rely on: the east-west line is file 0 and the
  // north-south line file 1. Both run 18 pings 19 m apart, so each reaches 76 m along at its fifth
  // ping (4 * 19), which is where the other line crosses it.
  void SetUp() override {
    session_ = std::make_unique<crfx_synth::Session>(dir_.path("two"));
    ASSERT_TRUE(session_->ok());
    crfx_synth::Line ew, ns;
    ew.spacing = ns.spacing = 19;
    ew.npings = ns.npings = 18;
    ew.y0 = 76;
    ns.x0 = 76;
    ns.heading = 0;
    ns.t0 = ew.t0 + 1000;
    ASSERT_TRUE(crfx_synth::write_line(dir_.path("ew.qz71"), ew));
    ASSERT_TRUE(crfx_synth::write_line(dir_.path("ns.qz71"), ns));
    ASSERT_TRUE(qz::test::write_file(dir_.path("list.qz-1"),
                                     dir_.path("ew.qz71") + " 71\n" + dir_.path("ns.qz71") + " 71\n"));
    testing::internal::CaptureStderr();
    crossfix_import_data(dir_.path("list.qz-1").c_str(), -1);
    testing::internal::GetCapturedStderr();
    // Loading depends on this: with no crossings in the project, crossfix_section_load reports
    // success and leaves its pointers alone, so tests that go on to use the swath would have
    // nothing behind it.
    ASSERT_GT(crfx.project.num_crossings, 0);
    line_ = ew;
  }

  // Owns the two handles of one load and unloads them when it goes out of scope. A failed load
  // leaves both null and nothing is unloaded. Copying it would unload the same handles twice,
  // which is why load() hands it out in a unique_ptr.
  struct Loaded {
    void *raw = nullptr, *swath = nullptr;
    int status = 0, error = 0;
    std::string err;
    ~Loaded() {
      int e = 0;
      if (raw != nullptr || swath != nullptr) crossfix_section_unload(0, &raw, &swath, &e);
    }
    // Valid only after a successful load, since it dereferences swath without a check; tests
    // assert the status first.
    qz_contour_struct &s() { return *static_cast<qz_contour_struct *>(swath); }
  };

  // A negative num_pings stands for the count recorded in the project; another value is passed on
  // as given, so a test can ask for a wrong one. Messages of the load end up in err. GoogleTest
  // allows one stderr capture at a time, so callers must not hold one open here.
  std::unique_ptr<Loaded> load(int f = 0, int sec = 0, int num_pings = -1) {
    auto l = std::make_unique<Loaded>();
    if (num_pings < 0) num_pings = crfx.project.files[f].sections[sec].num_pings;
    testing::internal::CaptureStderr();
    l->status = crossfix_section_load(0, &crfx.project, f, sec, &l->raw, &l->swath, num_pings, &l->error);
    l->err = testing::internal::GetCapturedStderr();
    return l;
  }

  std::string tri_path(int f = 0, int sec = 0) { return crossfix_section_path(crfx.project, f, sec) + ".tri"; }

  qz::test::TempDir dir_;
  std::unique_ptr<crfx_synth::Session> session_;
  crfx_synth::Line line_;
};

// The first load finds no cache, so it triangulates and writes one; the second must get the same
// points and triangles back from that file.
TEST_F(CrossfixSectionLoad, SecondLoadReadsTheCacheWithTheSamePoints) {
  auto first = load();
  ASSERT_EQ(first->status, QZ_SUCCESS) << first->err;
  EXPECT_NE(first->err.find("Creating triangles for 0000:00\n"), std::string::npos) << first->err;
  const qz_contour_struct &a = first->s();
  ASSERT_EQ(a.npings, crfx.project.files[0].sections[0].num_pings);
  ASSERT_GT(a.ntri, 0);

  // Recorded depths and positions rotated by the heading (east here).
  double mtodeglon = 0, mtodeglat = 0;
  // Gives degrees per metre at the origin's latitude, so dividing a difference in degrees by it
  // yields metres.
  qz_coor_scale(0, crfx_synth::kLat0, &mtodeglon, &mtodeglat);
  for (int i = 0; i < a.npings; ++i) {
    for (int j = 0; j < a.pings[i].beams_bath; ++j) {
      const double x = (a.pings[i].bathlon[j] - crfx_synth::kLon0) / mtodeglon;
      const double y = (a.pings[i].bathlat[j] - crfx_synth::kLat0) / mtodeglat;
      EXPECT_NEAR(x, line_.spacing * i, 0.05);
      // With the line heading east, starboard is south: y falls as the beam number grows, and the
      // middle beam lies on the track at y0.
      EXPECT_NEAR(y, line_.y0 - line_.beam_spacing * (j - (line_.beams - 1) / 2.0), 0.05);
      EXPECT_NEAR(a.pings[i].bath[j], crfx_synth::seafloor(x, y), 0.01);
    }
  }

  // The cache is its header, the points and the triangles, little-endian
  // and nothing after them.
  const std::vector<unsigned char> cache = qz::test::read_file(tri_path());
  // A 24-byte header, then three 32-bit values a point and twelve a triangle (iv, ct, cs and ed
  // for three corners or sides). With 100 points and 150 triangles that is 24 + 1200 + 7200 = 8424
  // bytes.
  ASSERT_EQ(cache.size(), 24 + 12 * static_cast<size_t>(a.npts) + 48 * static_cast<size_t>(a.ntri));
  // Puts four bytes together, lowest first. The top byte is widened to unsigned before its shift,
  // because a value of 128 or more shifted by 24 would overflow an int.
  const auto i32 = [&](size_t at) {
    return static_cast<int32_t>(cache[at] | cache[at + 1] << 8 | cache[at + 2] << 16 |
                                static_cast<uint32_t>(cache[at + 3]) << 24);
  };
  // The counts close the header at bytes 16 and 20. The last value of each block is checked too,
  // which pins down the field order: a point ends with its beam index, a triangle with its third
  // ed.
  EXPECT_EQ(i32(16), a.npts);
  EXPECT_EQ(i32(20), a.ntri);
  EXPECT_EQ(i32(24 + 12 * static_cast<size_t>(a.npts) - 4), a.beamid[a.npts - 1]);
  EXPECT_EQ(i32(cache.size() - 4), a.ed[2][a.ntri - 1]);

  auto second = load();
  ASSERT_EQ(second->status, QZ_SUCCESS);
  char expected[128];
  std::snprintf(expected, sizeof(expected), "Read triangles for 0000:00 - %d pts %d triangles\n", a.npts, a.ntri);
  EXPECT_NE(second->err.find(expected), std::string::npos) << second->err;
  const qz_contour_struct &b = second->s();
  // The counts must agree before the loops below use the first load's sizes to index the second
  // load's arrays.
  ASSERT_EQ(b.npts, a.npts);
  ASSERT_EQ(b.ntri, a.ntri);
  for (int k = 0; k < a.npts; ++k) {
    EXPECT_EQ(b.pingid[k], a.pingid[k]);
    EXPECT_EQ(b.beamid[k], a.beamid[k]);
    // Exact equality is meant. The 12 bytes of a point have no room for a position besides its
    // ping and beam index, so coordinates must come out of the section's soundings identically on
    // both loads.
    EXPECT_EQ(b.x[k], a.x[k]);
    EXPECT_EQ(b.y[k], a.y[k]);
    EXPECT_EQ(b.z[k], a.z[k]);
  }
  for (int k = 0; k < a.npts; ++k) EXPECT_EQ(b.edge[k], a.edge[k]);
  for (int t = 0; t < a.ntri; ++t)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(b.iv[k][t], a.iv[k][t]);
      EXPECT_EQ(b.ct[k][t], a.ct[k][t]);
      EXPECT_EQ(b.cs[k][t], a.cs[k][t]);
      EXPECT_EQ(b.ed[k][t], a.ed[k][t]);
    }
}

// Each case puts a damaged copy in place of the cache. The load must still succeed, triangulate
// anew and leave a file equal to the undamaged one byte for byte.
TEST_F(CrossfixSectionLoad, DamagedCacheIsRebuilt) {
  { auto first = load(); ASSERT_EQ(first->status, QZ_SUCCESS); }
  const std::vector<unsigned char> good = qz::test::read_file(tri_path());
  ASSERT_GT(good.size(), 24u);
  const int32_t npts = good[16] | good[17] << 8 | good[18] << 16 | good[19] << 24;
  // Where the triangles start: just past the header and the points. A triangle opens with its
  // three vertex indices, so its neighbours begin 12 bytes further on.
  const size_t tri0 = 24 + 12 * static_cast<size_t>(npts);
  // Takes the bytes by value, so each case damages its own copy and good stays intact for the
  // comparison at the end.
  auto poke = [](std::vector<unsigned char> b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
    return b;
  };
  struct Case {
    const char *name;
    std::vector<unsigned char> bytes;
  };
  // Indices count from zero, so a vertex equal to npts is the first one out of range. A count of 1
  // << 30 also tests the size arithmetic: 48 * 2^30 is 12 * 2^32, which would wrap to 0 in 32 bits
  // and seem to fit the file.
  const Case cases[] = {
      {"truncated in the triangles", std::vector<unsigned char>(good.begin(), good.end() - 20)},
      {"wrong magic", poke(good, 0, 0x12345678)},
      {"ping index beyond the swath", poke(good, 24 + 4, 5000)},
      {"beam index beyond the ping", poke(good, 24 + 8, 21)},
      {"vertex index beyond the points", poke(good, tri0, npts)},
      {"neighbour beyond the triangles", poke(good, tri0 + 12, 1 << 30)},
      {"triangle count beyond the points", poke(good, 20, 1 << 30)},
      {"negative point count", poke(good, 16, -3)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(qz::test::write_file(tri_path(), c.bytes));
    auto l = load();
    EXPECT_EQ(l->status, QZ_SUCCESS);
    EXPECT_NE(l->err.find("Creating triangles for 0000:00"), std::string::npos) << l->err;
    EXPECT_EQ(qz::test::read_file(tri_path()), good);
  }
}

// A cache write that runs out of room says so and leaves the cache that was
// there, not a cut one.
TEST_F(CrossfixSectionLoad, FailedCacheWriteKeepsTheEarlierCache) {
  auto first = load();
  ASSERT_EQ(first->status, QZ_SUCCESS);
  const std::vector<unsigned char> good = qz::test::read_file(tri_path());
  // The cache has to be well above the 100-byte limit set below, or the write would not be cut
  // short.
  ASSERT_GT(good.size(), 200u);
  // Flushed before the fork so that the child does not inherit buffered output and print it a
  // second time.
  std::fflush(nullptr);
  // The limit is set in a child because a lowered hard limit cannot be raised again by an ordinary
  // process and would hamper the tests that follow. The child works on its own copy of the swath
  // but on the same files, so the parent can inspect the result.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Past the file-size limit a write fails with EFBIG, as on a full disk.
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit { 100, 100 };
    int error = 0;
    // Exit code 3 means the limit could not be set, 1 that the write did not fail as expected.
    // _exit skips destructors and exit handlers, so the child does not tear down the fixture the
    // parent is still using.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
    const int status = crossfix_write_triangles(0, &crfx.project, 0, 0, first->swath, &error);
    _exit(status == QZ_FAILURE && error == QZ_ERROR_WRITE_FAIL ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(qz::test::read_file(tri_path()), good);
  // A finished cache ends in ".tri"; a name with a further dot after it would be a partial file
  // left behind by the failed write.
  for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(tri_path()).parent_path()))
    EXPECT_EQ(e.path().filename().string().find(".tri."), std::string::npos) << e.path();
}

// With no room for the cache (as on a full disk) a section is still loaded,
// and a crossing still viewed, from the triangles made in memory; each
// section's unwritten cache is said once and the load's error tells of it.
TEST_F(CrossfixSectionLoad, UnwritableCacheKeepsTheTrianglesInMemory) {
  const crfx_crossing &x = crfx.project.crossings[0];
  for (const bool crossing : {false, true}) {
    SCOPED_TRACE(crossing ? "crossing" : "section");
    const std::string tri = crossing ? tri_path(x.file_id_1, x.section_1) : tri_path();
    // Without a cache to read, the child has to make the triangles itself and then try to write
    // them.
    for (const std::string &t : {tri_path(), tri_path(x.file_id_1, x.section_1), tri_path(x.file_id_2, x.section_2)})
      std::remove(t.c_str());
    // Carries the child's stderr to the parent, which counts the messages in it.
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(pipe_fds[0]);
      ::dup2(pipe_fds[1], 2);
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit { 100, 100 };
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      if (crossing) {
        crfx_synth::set_host_borders();
        crfx.crfx_naverr_mode = 1;
        crfx.crfx_current_crossing = 0;
        crfx.crfx_current_tie = -1;
        crossfix_crossing_load();
        const auto *s1 = static_cast<const qz_contour_struct *>(crfx.crfx_swath1);
        // The crossing counts as viewed when it is marked loaded and its first swath has
        // triangles, although no cache could be written.
        _exit(crfx.crfx_naverr_load == 1 && s1 != nullptr && s1->ntri > 0 ? 0 : 1);
      }
      void *raw = nullptr, *swath = nullptr;
      int error = 0;
      const int status = crossfix_section_load(0, &crfx.project, 0, 0, &raw, &swath,
                                               crfx.project.files[0].sections[0].num_pings, &error);
      const auto *s = static_cast<const qz_contour_struct *>(swath);
      // Both results matter: the status says the section is usable, while the error still reports
      // the unwritten cache.
      _exit(status == QZ_SUCCESS && error == QZ_ERROR_WRITE_FAIL && s != nullptr && s->ntri > 0 && s->npts > 0 ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string err;
    char buf[4096];
    // Reading ends once the last write end is closed, hence the parent closes its own first.
    // Draining the pipe before waitpid keeps the child from blocking on a full pipe while the
    // parent waits for it.
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof(buf))) > 0;) err.append(buf, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    size_t said = 0;
    for (size_t at = err.find("Unable to write triangle file " + tri); at != std::string::npos;
         at = err.find("Unable to write triangle file " + tri, at + 1))
      said++;
    EXPECT_EQ(said, 1u) << err;
    EXPECT_FALSE(std::filesystem::exists(tri));
  }
}

TEST_F(CrossfixSectionLoad, VerticalOffsetDeepensEveryGoodBeam) {
  auto l = load();
  ASSERT_EQ(l->status, QZ_SUCCESS);
  qz_contour_struct &s = l->s();
  std::vector<double> before;
  for (int i = 0; i < s.npings; ++i)
    for (int j = 0; j < s.pings[i].beams_bath; ++j) before.push_back(s.pings[i].bath[j]);
  const double min0 = s.bath_min, max0 = s.bath_max;
  int error = 0;
  // The translation works in place, so the depths and extremes were copied beforehand. The loops
  // below walk pings and beams in the same order as that copy, with k as the running index.
  EXPECT_EQ(crossfix_section_translate(0, &crfx.project, 0, l->raw, l->swath, 5.0, &error), QZ_SUCCESS);
  size_t k = 0;
  for (int i = 0; i < s.npings; ++i)
    for (int j = 0; j < s.pings[i].beams_bath; ++j) EXPECT_NEAR(s.pings[i].bath[j], before[k++] + 5.0, 1e-9);
  EXPECT_NEAR(s.bath_min, min0 + 5.0, 1e-9);
  EXPECT_NEAR(s.bath_max, max0 + 5.0, 1e-9);
  // The triangulated points hold their own depths, which must move along with the beams, or
  // contours would be drawn at the old level.
  for (int p = 0; p < s.npts; ++p)
    EXPECT_EQ(s.z[p], s.pings[s.pingid[p]].bath[s.beamid[p]]);
}

TEST_F(CrossfixSectionLoad, MissingSectionFileFailsTheLoadOnly) {
  // The project still lists the section, so the failure shows up only when its file is opened.
  std::filesystem::remove(crossfix_section_path(crfx.project, 0, 0));
  auto l = load();
  EXPECT_EQ(l->status, QZ_FAILURE);
  EXPECT_NE(l->error, QZ_ERROR_NONE);
  EXPECT_NE(l->err.find("not initialized for reading"), std::string::npos);
  EXPECT_EQ(l->raw, nullptr);
  EXPECT_EQ(l->swath, nullptr);

  // The sensor depths of the other sections are still filled.
  crfx_section &other = crfx.project.files[1].sections[0];
  // Spoils one stored depth in the other file, so there is something to update; it must come back
  // as 0 although section 0 of file 0 cannot be read.
  other.snav_sensordepth[0] = -1.0;
  int error = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_fix_section_sensordepth(0, &crfx.project, &error), QZ_SUCCESS);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Update sensordepth section 0001:0000:00"), std::string::npos) << err;
  EXPECT_EQ(other.snav_sensordepth[0], 0.0);
}

TEST_F(CrossfixSectionLoad, ContoursThroughThePlotSlots) {
  int error = 0;
  // The contouring draws through these functions, so they are installed before it runs.
  ASSERT_EQ(crossfix_set_plot_functions(0, &crfx.project, crossfix_plot, crossfix_newpen, crossfix_setline,
                                        crossfix_justify_string, crossfix_plot_string, &error),
            QZ_SUCCESS);
  auto l = load();
  ASSERT_EQ(l->status, QZ_SUCCESS);
  crfx.crfx_contour1.nvector = 5;  // stale entries are dropped
  // Names the list that receives the vectors while contouring runs; it is cleared again straight
  // afterwards so that later plotting does not add to it.
  crfx.crfx_contour_current = &crfx.crfx_contour1;
  EXPECT_EQ(crossfix_section_contour(0, &crfx.project, 0, 0, l->swath, &crfx.crfx_contour1, &error), QZ_SUCCESS);
  crfx.crfx_contour_current = nullptr;
  EXPECT_EQ(crfx.project.files[0].sections[0].contoured, 1);
  // A seafloor of about 8 m relief at 1 m intervals gives contour lines,
  // each starting with a move; every point lies inside the section.
  const crfx_contour_vectors &c = crfx.crfx_contour1;
  ASSERT_GT(c.nvector, 10);
  const crfx_section &sec = crfx.project.files[0].sections[0];
  int moves = 0;
  for (int i = 0; i < c.nvector; ++i) {
    const crfx_contour_vector &v = c.vectors[i];
    if (v.command == 0) continue;
    ASSERT_TRUE(v.command == 2 || v.command == 3) << v.command;
    // Command 3 moves with the pen up and 2 draws. The tolerance of 1e-9 degrees on the bounds is
    // about 0.1 mm.
    moves += v.command == 3;
    EXPECT_GE(v.x, sec.lonmin - 1e-9);
    EXPECT_LE(v.x, sec.lonmax + 1e-9);
  }
  EXPECT_GT(moves, 0);
  // The project state is global and outlives the test, so the vectors and both counts are reset
  // together to stay in step.
  crfx.crfx_contour1.vectors.clear();
  crfx.crfx_contour1.nvector = crfx.crfx_contour1.nvector_alloc = 0;
}

// A damaged tie's vertical offset or interval puts the levels beyond the
// reach of a unit step; contouring must still come back, with no lines.
TEST_F(CrossfixSectionLoad, ContouringEndsWhereLevelsCannotBeStepped) {
  int error = 0;
  ASSERT_EQ(crossfix_set_plot_functions(0, &crfx.project, crossfix_plot, crossfix_newpen, crossfix_setline,
                                        crossfix_justify_string, crossfix_plot_string, &error),
            QZ_SUCCESS);
  struct Case {
    double zoffset, interval;
  };
  // Near 1e18 neighbouring doubles lie 128 apart, so adding an interval of 1 changes nothing and a
  // loop stepping by it would never end. An interval of 1e-300 vanishes in the same way when added
  // to a depth of some metres.
  for (const Case c : {Case{1e300, 1.0}, Case{-1e18, 1.0}, Case{0.0, 1e-300}}) {
    SCOPED_TRACE(c.zoffset);
    auto l = load();
    ASSERT_EQ(l->status, QZ_SUCCESS);
    ASSERT_EQ(crossfix_section_translate(0, &crfx.project, 0, l->raw, l->swath, c.zoffset, &error), QZ_SUCCESS);
    crfx.project.cont_int = c.interval;
    crfx.crfx_contour_current = &crfx.crfx_contour1;
    // Runs on a thread of its own so the test can stop waiting. The async policy matters: a
    // deferred call would not start until get().
    auto done = std::async(std::launch::async, [&] {
      return crossfix_section_contour(0, &crfx.project, 0, 0, l->swath, &crfx.crfx_contour1, &error);
    });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "contouring does not end";
      std::fflush(stdout);
      // Returning is no way out here, since the future's destructor would wait for the stuck
      // thread. _Exit ends the process without destructors or flushing, hence the flush of stdout
      // before it.
      std::_Exit(1);
    }
    EXPECT_EQ(done.get(), QZ_SUCCESS);
    crfx.crfx_contour_current = nullptr;
    EXPECT_EQ(crfx.crfx_contour1.nvector, 0);
    // The section is marked contoured even though no lines came of it.
    EXPECT_EQ(crfx.project.files[0].sections[0].contoured, 1);
  }
  crfx.crfx_contour1.vectors.clear();
  crfx.crfx_contour1.nvector = crfx.crfx_contour1.nvector_alloc = 0;
}

// A ping count the section file is too short to hold (each ping takes at
// least 38 bytes) is refused before anything is allocated for it.
TEST_F(CrossfixSectionLoad, PingCountPastTheFileSizeIsRefused) {
  const auto bytes = static_cast<int>(std::filesystem::file_size(crossfix_section_path(crfx.project, 0, 0)));
  const int held = crfx.project.files[0].sections[0].num_pings;
  const struct {
    int num_pings;
    // The limit is the file size divided by 38, rounded down. For a file of 3800 bytes, 100 pings
    // pass and 101, needing 3838, do not. The last two counts come to more bytes than 32 bits can
    // hold, 5.7 billion for 150000000 pings.
    bool loads;
  } cases[] = {{held, true}, {bytes / 38, true}, {bytes / 38 + 1, false}, {150000000, false}, {INT_MAX, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.num_pings);
    auto l = load(0, 0, c.num_pings);
    if (c.loads) {
      EXPECT_EQ(l->status, QZ_SUCCESS) << l->err;
      // A count that is too high but within the limit still loads, and npings tells the pings
      // really read, not those asked for.
      EXPECT_EQ(l->s().npings, held);
    } else {
      EXPECT_EQ(l->status, QZ_FAILURE);
      EXPECT_EQ(l->error, QZ_ERROR_BAD_PARAMETER);
      EXPECT_EQ(l->raw, nullptr);
      EXPECT_EQ(l->swath, nullptr);
    }
  }
}

TEST_F(CrossfixSectionLoad, ProjectWithoutCrossingsLoadsNothing) {
  crfx.project.num_crossings = 0;
  // Marker values that are compared but never dereferenced: they show that the call writes to
  // neither pointer. Plain variables are used because Loaded would try to unload them.
  void *raw = reinterpret_cast<void *>(0x1), *swath = reinterpret_cast<void *>(0x2);
  int error = 0;
  EXPECT_EQ(crossfix_section_load(0, &crfx.project, 0, 0, &raw, &swath, 5, &error), QZ_SUCCESS);
  EXPECT_EQ(raw, reinterpret_cast<void *>(0x1));
  EXPECT_EQ(swath, reinterpret_cast<void *>(0x2));
}

}  // namespace

}  // namespace test_crossfix_section
