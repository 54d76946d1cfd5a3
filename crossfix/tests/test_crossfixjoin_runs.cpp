// The run modes of crossfixjoin on projects imported from real samples and
// synthetic lines, kept under directory names that a shell would split,
// run or expand.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crossfix/crossfix_io.h"
#include "crossfix/crossfix_prog.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_join.hpp"
#include "support/crfx_synth.hpp"

extern char **environ;

namespace test_crossfixjoin_runs {

namespace {

namespace fs = std::filesystem;
using crfx_join::Result;
using crfx_join::run_join;

std::string text_of(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int run_host(const std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Survey records of a section file read through format 71.
int count_pings(const std::string &path) {
  void *io = nullptr;
  const double bounds[4] = {-360, 360, -90, 90};
  const int btime[7] = {1962, 2, 21, 10, 30, 0, 0}, etime[7] = {2062, 2, 21, 10, 30, 0, 0};
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_read_init(0, path.c_str(), 71, 1, 0, bounds, btime, etime, 0.0, 1e9, &io, &btime_d, &etime_d, &nb, &na, &ns,
                   &error) != QZ_SUCCESS)
    return -1;
  char *flags = nullptr;
  double *bath = nullptr, *amp = nullptr, *across = nullptr, *along = nullptr, *ss = nullptr, *ssx = nullptr,
         *ssl = nullptr;
  qz_register_array(0, io, 1, 1, (void **)&flags, &error);
  qz_register_array(0, io, 1, 8, (void **)&bath, &error);
  qz_register_array(0, io, 1, 8, (void **)&across, &error);
  qz_register_array(0, io, 1, 8, (void **)&along, &error);
  qz_register_array(0, io, 2, 8, (void **)&amp, &error);
  qz_register_array(0, io, 3, 8, (void **)&ss, &error);
  qz_register_array(0, io, 3, 8, (void **)&ssx, &error);
  qz_register_array(0, io, 3, 8, (void **)&ssl, &error);
  int pings = 0;
  for (;;) {
    void *store = nullptr;
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
    double t = 0, lon = 0, lat = 0, speed = 0, heading = 0, dist = 0, alt = 0, sd = 0;
    char comment[QZ_COMMENT_LENGTH];
    const int status = qz_get_all(0, io, &store, &kind, time_i, &t, &lon, &lat, &speed, &heading, &dist, &alt, &sd,
                                  &nbath, &namp, &nss, flags, bath, amp, across, along, ss, ssx, ssl, comment, &error);
    if (error > 0) break;
    if (status == QZ_SUCCESS && kind == QZ_DATA_DATA) pings++;
  }
  qz_close(0, &io, &error);
  return pings;
}

using Project = crfx_synth::SavedProject;

const char *const kOddDirs[] = {"a b;touch INJ", "q'\"", "star*"};

// Projects A (three real samples far apart in time, a section each) and B
// (two real samples and two synthetic crossing lines), made once; the data
// sit in "star*" beside the project folders so relative paths hold in each.
// The list tool a merge runs starts two programs per section, so the
// projects are kept to a few sections.
class CrossfixJoinRuns : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new qz::test::TempDir;
    const fs::path data = fs::path(root_->path()) / "star*";
    fs::create_directories(data);
    const fs::path build = fs::path(root_->path()) / "build";
    fs::create_directories(build);
    std::string list_a, list_b;
    for (const char *s : {"all/em2040_0077_belgica.all", "all/em710_g.all", "all/em2045_a_y.all"}) {
      const fs::path to = data / fs::path(s).filename();
      fs::copy_file(qz::test::testdata(s), to);
      list_a += to.string() + (to.extension() == ".all" ? " 58\n" : " 121\n");
    }
    for (const char *s : {"gsf/gsf3_06_4pings.gsf", "gsf/gsf3_09_test_file.gsf"}) {
      const fs::path to = data / fs::path(s).filename();
      fs::copy_file(qz::test::testdata(s), to);
      list_b += to.string() + " 121\n";
    }
    // Two sections each: enough for files of many sections.
    crfx_synth::Line east, north;
    east.x0 = 0, east.y0 = 0, east.heading = 90, east.npings = 15;
    north.x0 = 140, north.y0 = -140, north.heading = 0, north.t0 = 1.6e9 + 7200, north.npings = 15;
    crfx_synth::write_line((data / "east.qz71").string(), east);
    crfx_synth::write_line((data / "north.qz71").string(), north);
    list_b += (data / "east.qz71").string() + " 71\n" + (data / "north.qz71").string() + " 71\n";
    qz::test::write_file((data / "a.qz-1").string(), list_a);
    qz::test::write_file((data / "b.qz-1").string(), list_b);
    const std::string host = std::string(QZ_BIN_DIR) + "/crfx_host";
    run_host({host, "new", (build / "A").string(), "import", (data / "a.qz-1").string(), "-1"});
    run_host({host, "new", (build / "B").string(), "import", (data / "b.qz-1").string(), "-1", "findcrossings"});
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  // Fresh copies of A and B in root/<dir>.
  static std::string place(const std::string &dir) {
    const fs::path to = fs::path(root_->path()) / dir;
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::create_directories(to);
    for (const char *n : {"A.cxh", "A.dir", "B.cxh", "B.dir"})
      fs::copy(fs::path(root_->path()) / "build" / n, to / n, fs::copy_options::recursive);
    return to.string();
  }
  static bool injected() {
    for (const auto &e : fs::recursive_directory_iterator(root_->path()))
      if (e.path().filename() == "INJ") return true;
    return false;
  }

  static qz::test::TempDir *root_;
};
qz::test::TempDir *CrossfixJoinRuns::root_ = nullptr;

// A project open in the interactive program is refused to the merge tool
// and to a second interactive program, which would otherwise save over
// what the first saves (an import lost); closed, it is free again.
TEST(CrossfixSessions, AProjectOpenHereIsRefusedElsewhereUntilClosed) {
  qz::test::TempDir dir;
  const std::string project = dir.path("P"), host = std::string(QZ_BIN_DIR) + "/crfx_host";
  crossfix_init_globals();
  ASSERT_EQ(crossfix_file_new(project.c_str()), 1);
  const std::string home = text_of(project + ".cxh");
  Result r = run_join({"--input=" + project, "--set-ties-xyz-all"});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("is open in another session"), std::string::npos) << r.err;
  r = run_join({"--input=" + project, "--output=" + dir.path("Q")});
  EXPECT_EQ(r.status, 0) << "reading it is not changing it\n" << r.err;
  EXPECT_EQ(run_host({host, "open", project}), 1);
  EXPECT_EQ(text_of(project + ".cxh"), home);
  int error = 0;
  crossfix_close_project(0, &crfx.project, &error);
  r = run_join({"--input=" + project, "--set-ties-xyz-all"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(CrossfixJoinRuns, MergeInPlaceCopiesEverySectionOfTheAddProject) {
  for (const char *odd : kOddDirs) {
    SCOPED_TRACE(odd);
    const std::string dir = place(odd), a = dir + "/A", b = dir + "/B";
    Project before_a(a), before_b(b);
    ASSERT_TRUE(before_a.ok && before_b.ok);
    const crfx_project &pa = before_a.p, &pb = before_b.p;
    ASSERT_EQ(pa.num_files, 3);
    ASSERT_EQ(pa.num_surveys, 3);
    ASSERT_EQ(pb.num_files, 4);
    ASSERT_GE(pb.num_crossings, 1);
    const std::string blog = text_of(b + ".dir/log.txt");

    // Triangulate only: B's triangles are made, its home file is untouched.
    const std::string home_b = text_of(b + ".cxh");
    Result r = run_join({"--input=" + b, "--triangulate"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("Output project written"), std::string::npos);
    EXPECT_EQ(text_of(b + ".cxh"), home_b);
    // The synthetic lines hold enough soundings to triangulate.
    for (int i = 2; i < pb.num_files; ++i)
      for (int j = 0; j < pb.files[i].num_sections; ++j)
        EXPECT_TRUE(qz::sys::is_nonempty_file(crossfix_section_path(pb, i, j) + ".tri")) << i << ":" << j;

    r = run_join({"--input=" + a, "--input=" + b});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\nCopied input add project to output project:\n\t" + a + "\n\t7 files\n"),
              std::string::npos)
        << r.err;
    Project out(a);
    ASSERT_TRUE(out.ok);
    const crfx_project &po = out.p;
    ASSERT_EQ(po.num_files, 7);
    EXPECT_EQ(po.num_surveys, pa.num_surveys + pb.num_surveys);
    EXPECT_EQ(po.num_crossings, pa.num_crossings + pb.num_crossings);
    EXPECT_EQ(po.num_pings, pa.num_pings + pb.num_pings);
    std::string datalist;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < po.files[i].num_sections; ++j)
        datalist += crossfix_section_path(po, i, j) + " 71\n";
    for (int i = 0; i < pb.num_files; ++i) {
      const crfx_file &fb = pb.files[i], &fo = po.files[3 + i];
      EXPECT_EQ(fo.id, 3 + i);
      EXPECT_EQ(fo.block, fb.block + 3);
      EXPECT_EQ(fs::weakly_canonical(fo.file), fs::weakly_canonical(fb.file));
      ASSERT_EQ(fo.num_sections, fb.num_sections);
      for (int j = 0; j < fb.num_sections; ++j) {
        SCOPED_TRACE(testing::Message() << "file " << i << " section " << j);
        EXPECT_EQ(fo.sections[j].global_start_ping, fb.sections[j].global_start_ping + pa.num_pings);
        EXPECT_EQ(fo.sections[j].global_start_snav, fb.sections[j].global_start_snav + pa.num_snavs);
        const std::string from = crossfix_section_path(pb, i, j), to = crossfix_section_path(po, 3 + i, j);
        EXPECT_EQ(text_of(to), text_of(from));
        EXPECT_EQ(text_of(to + ".tri"), text_of(from + ".tri"));
        EXPECT_EQ(count_pings(to), fb.sections[j].num_pings);
        datalist += to + " 71\n";
      }
      EXPECT_EQ(text_of(crossfix_nav_path(po, 3 + i)), text_of(crossfix_nav_path(pb, i)));
    }
    for (int k = 0; k < pb.num_crossings; ++k) {
      const crfx_crossing &cb = pb.crossings[k], &co = po.crossings[pa.num_crossings + k];
      EXPECT_EQ(co.file_id_1, cb.file_id_1 + 3);
      EXPECT_EQ(co.file_id_2, cb.file_id_2 + 3);
      EXPECT_EQ(co.section_1, cb.section_1);
    }
    EXPECT_EQ(text_of(a + ".dir/datalist.qz-1"), datalist);
    EXPECT_EQ(text_of(a + ".dir/surfacebuilder.cmd"),
              "surfacebuilder -I datalistp.qz-1 \\\n\t-A2 -F5 -N -C2 \\\n\t-O ProjectTopo\n\n");
    if (std::string(odd).find(' ') == std::string::npos) {
      // Datalists hold blank-free paths only.
      EXPECT_TRUE(qz::sys::is_nonempty_file(a + ".dir/datalistp.qz-1"));
    }
    // B's log first, then A's own; A's later lines stay out of logorg.txt.
    const std::string log = text_of(a + ".dir/log.txt"), org = text_of(a + ".dir/logorg.txt");
    EXPECT_EQ(log.compare(0, blog.size(), blog), 0);
    EXPECT_NE(org.find("Project opened"), std::string::npos);
    EXPECT_FALSE(org.size() >= 7 && org.compare(org.size() - 7, 7, "closed\n") == 0) << org;

    // The other run modes in the same directory: merge A (now A + B) into a
    // new project made from B, so B's file 2 is file 9 there; copy into a
    // new project; edit in place.
    r = run_join({"--input=" + b, "--input=" + a, "--output=" + dir + "/D"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/D.dir/datalist.qz-1"));
    r = run_join({"--input=" + b, "--output=" + dir + "/C"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Every section and navigation file of B, and each section's
    // triangles, came along.
    int companions = 0;
    for (const auto &e : fs::directory_iterator(b + ".dir")) {
      const std::string name = e.path().filename().string();
      if (name.rfind("cxs_", 0) != 0) continue;
      companions += name.size() > 4 && name.compare(name.size() - 4, 4, ".tri") == 0;
      EXPECT_EQ(text_of(dir + "/C.dir/" + name), text_of(e.path().string())) << name;
    }
    EXPECT_GE(companions, 4);
    r = run_join({"--input=" + dir + "/C", "--set-ties-xyz-all"});
    ASSERT_EQ(r.status, 0) << r.err;
    Project d(dir + "/D"), c(dir + "/C");
    ASSERT_TRUE(d.ok && c.ok);
    EXPECT_EQ(d.p.num_files, 11);
    EXPECT_EQ(d.p.files[4].block, pb.num_surveys);
    EXPECT_EQ(c.p.num_files, 4);
    EXPECT_EQ(c.p.num_crossings, pb.num_crossings);
    EXPECT_EQ(count_pings(crossfix_section_path(d.p, 9, 0)), pb.files[2].sections[0].num_pings);
    EXPECT_FALSE(injected());
  }
}

TEST_F(CrossfixJoinRuns, OutputChoicesDecideTheRunMode) {
  const std::string dir = place("q'\""), a = dir + "/A", b = dir + "/B";
  const std::string home_a = text_of(a + ".cxh"), home_b = text_of(b + ".cxh");

  Result r = run_join({"--input=" + a, "--input=" + b, "--output=" + b});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("The output project:\n\t" + b + "\nis identical to the input add project:\n\t" + b +
                       "\nThe output project must either be the input base project or a new project.\n"
                       "\nProgram <crossfixjoin> Terminated\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("loaded"), std::string::npos);
  EXPECT_EQ(text_of(a + ".cxh"), home_a);
  EXPECT_EQ(text_of(b + ".cxh"), home_b);

  r = run_join({"--input=" + a, "--output=" + b});  // an existing third project
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("Creation failure for output project:\n\t" + b + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(text_of(b + ".cxh"), home_b);

  // Copy into a new project: every section and companion follows.
  const std::string c = dir + "/C";
  r = run_join({"--input=" + a, "--output=" + c});
  ASSERT_EQ(r.status, 0) << r.err;
  {
    Project pa(a), pc(c);
    ASSERT_TRUE(pa.ok && pc.ok);
    ASSERT_EQ(pc.p.num_files, pa.p.num_files);
    for (int i = 0; i < pa.p.num_files; ++i)
      for (int j = 0; j < pa.p.files[i].num_sections; ++j)
        EXPECT_EQ(text_of(crossfix_section_path(pc.p, i, j)), text_of(crossfix_section_path(pa.p, i, j)));
    EXPECT_TRUE(fs::exists(c + ".dir/surfacebuilder.cmd"));
  }

  // Merge with --output naming the base: same project, no datalist.
  r = run_join({"--input=" + a, "--input=" + b, "--output=" + a});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Output project written:\n\t" + a + "\n\t7 files\n"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(a + ".dir/datalist.qz-1"));
  EXPECT_FALSE(fs::exists(a + ".dir/surfacebuilder.cmd"));

  // Triangulation with an edit command edits in place and writes.
  r = run_join({"--input=" + b, "--triangulate", "--set-ties-xyz-all"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Output project written:\n\t" + b + "\n"), std::string::npos);
  EXPECT_FALSE(injected());
}

TEST_F(CrossfixJoinRuns, AFailedCopyIsReportedAndFailsTheRun) {
  const std::string dir = place("star*"), a = dir + "/A", b = dir + "/B";
  const std::string missing = b + ".dir/cxs_0001_0000.qz71";
  ASSERT_TRUE(fs::remove(missing));
  const Result r = run_join({"--input=" + a, "--input=" + b});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("Failure to copy file:\n\t" + missing + "\nto:\n\t" + a + ".dir/cxs_0004_0000.qz71\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(a + ".dir/cxs_0005_0000.qz71"));  // the copy went on
}

// The merged project's list that cannot be written (a folder stands in its
// way) fails the run, and the list tool is not run over what stood there.
TEST_F(CrossfixJoinRuns, AnUnwrittenListFailsTheRun) {
  const std::string dir = place("list"), a = dir + "/A", b = dir + "/B";
  const std::string list = a + ".dir/datalist.qz-1";
  ASSERT_TRUE(fs::create_directory(list));
  const Result r = run_join({"--input=" + a, "--input=" + b});
  EXPECT_EQ(r.status, QZ_ERROR_WRITE_FAIL) << r.err;
  EXPECT_NE(r.err.find("Unable to write file:\n\t" + list + "\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("filelistwalk"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_directory(list));
  Project pa(a);
  EXPECT_TRUE(pa.ok);
}

// Triangles whose file cannot be written (a folder stands in its way) are
// said once and fail the run, whether or not the project is written after.
TEST_F(CrossfixJoinRuns, UnwrittenTrianglesFailTheRun) {
  struct Case {
    std::vector<std::string> options;
    bool every_section;
  };
  const Case cases[] = {
      {{"--triangulate"}, true},
      {{"--triangulate-section=3:0"}, false},
      {{"--triangulate-all", "--set-ties-xyz-all"}, true},
  };
  for (const auto &[options, every_section] : cases) {
    SCOPED_TRACE(options.front());
    const std::string dir = place("tri"), b = dir + "/B";
    const std::string tri = b + ".dir/cxs_0003_0000.qz71.tri";
    fs::remove(tri);
    ASSERT_TRUE(fs::create_directory(tri));
    std::vector<std::string> args = {"--input=" + b};
    args.insert(args.end(), options.begin(), options.end());
    const Result r = run_join(args);
    EXPECT_NE(r.status, 0) << r.err;
    const std::string said = "Unable to write triangle file " + tri;
    const size_t at = r.err.find(said);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n1 triangle file(s) could not be written.\n"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(tri));
    if (every_section) {
      EXPECT_TRUE(qz::sys::is_nonempty_file(b + ".dir/cxs_0002_0000.qz71.tri"));  // the run went on
    }
  }
}

}  // namespace

namespace {

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST_F(CrossfixJoinRuns, TriangulationModeIsTheLastOneGiven) {
  const std::string dir = place("a b;touch INJ"), b = dir + "/B";
  // Twice: the second pass skips every section the first one wrote.
  // B's file 1 has too few soundings for triangles: its failure is the
  // section layer's error code, so only the skipping is checked here.
  Result r = run_join({"--input=" + b, "--triangulate", "--triangulate"});
  const int made = count_of(r.err, "- already exists\n");
  EXPECT_GE(made, 2) << r.err;
  // --triangulate last: existing triangles are kept.
  r = run_join({"--input=" + b, "--triangulate-all", "--triangulate"});
  EXPECT_EQ(count_of(r.err, "- already exists\n"), 2 * made) << r.err;
  // A section option last: every triangle file is made again.
  r = run_join({"--verbose", "--input=" + b, "--triangulate", "--triangulate-section=3:0"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.err, "- already exists\n"), 0) << r.err;
  EXPECT_NE(r.err.find("Triangulating section 03:0000 "), std::string::npos);
  EXPECT_FALSE(injected());
}

}  // namespace

}  // namespace test_crossfixjoin_runs
