// The whole adjustment through the windowless host: synthetic lines with
// known navigation errors are imported, their crossings found and tied by
// the automatic picker, and the inversion recovers the errors.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"

// Writes six synthetic lines with known errors, runs the host program once as a child process, and
// judges the project and log it leaves on disk. The host's commands import the lines, find
// crossings, pick ties and invert, in that order because each step works on the result of the one
// before. The test then reads the saved project into its own memory, so the offsets must also
// survive being written and read. Ties compare lines with one another, so offsets are judged
// against a shift common to all lines, not against zero.
extern char **environ;

namespace test_crossfix_engine {

namespace {

using crfx_synth::Line;

// Returns the exit code, 128 plus the signal number if the program was killed, or -1 if it could
// not be started. args[0] must be a path, since posix_spawn does not search PATH. The error file
// is emptied at the start of a run.
int run_host(const std::vector<std::string> &args, const std::string &err) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string read_text(const std::string &path) {
  const std::vector<unsigned char> bytes = qz::test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Takes the last occurrence of the label. A missing label gives NaN, which fails both the
// greater-than and the less-than check below.
double value_after(const std::string &text, const std::string &label) {
  const size_t at = text.rfind(label);
  return at == std::string::npos ? std::nan("") : std::atof(text.c_str() + at + label.size());
}

// Metres east, north and in depth; also holds the sums of offset and error further down.
struct Error3 {
  double x, y, z;
};

TEST(CrossfixEngineHost, AutopickedTiesInvertToTheNavigationErrors) {
  // Three lines east-going and three north-going, 150 m apart, each its
  // own survey, with errors of 5 to 20 m and 0.2 to 1 m.
  const Error3 errors[6] = {{5, -8, 0.2}, {-12, 6, 0.6}, {12, 6, -0.4},
                            {-7, -15, 1.0}, {9, 14, -0.3}, {-6, 5, 0.8}};
  qz::test::TempDir dir;
  std::vector<std::string> args = {std::string(QZ_BIN_DIR) + "/crfx_host", "new", dir.path("eng")};
  for (int f = 0; f < 6; ++f) {
    Line l;
    l.floor = crfx_synth::rough_seafloor;
    l.t0 = 1.6e9 + f * 86400.0;
    l.npings = 301;
    l.spacing = 1.5;
    l.beams = 95;
    l.beam_spacing = 1.5;
    const double across = -150.0 + 150.0 * (f % 3);
    if (f < 3) {
      l.heading = 90;
      l.x0 = -225;
      l.y0 = across;
    } else {
      l.heading = 0;
      l.x0 = across + 0.37;
      l.y0 = -224.71;
    }
    l.nav_east = errors[f].x;
    l.nav_north = errors[f].y;
    l.depth_shift = errors[f].z;
    const std::string path = dir.path("line" + std::to_string(f) + ".qz71");
    ASSERT_TRUE(crfx_synth::write_line(path, l));
    args.insert(args.end(), {"import", path, "71"});
  }
  args.insert(args.end(), {"findcrossings", "autopick", "1", "invert", "summary"});
  ASSERT_EQ(run_host(args, dir.path("err.txt")), 0) << read_text(dir.path("err.txt"));

  crfx_project p{};
  crossfix_project_reset(p);
  int error = 0;
  ASSERT_EQ(crossfix_read_project(0, dir.path("eng.cxh").c_str(), &p, &error), QZ_SUCCESS);
  // Three lines crossing three make nine pairs, so ten needs more than one analysed crossing per
  // perpendicular pair.
  EXPECT_GE(p.num_crossings_analyzed, 10);
  EXPECT_GT(p.num_ties, 0);
  EXPECT_EQ(p.inversion_status, CRFX_MODEL_CURRENT);
  // Offsets are found up to one shift common to all files: each file's
  // offset plus its error is that shift.
  std::vector<Error3> sum(6, Error3{0, 0, 0});
  double cx = 0, cy = 0, cz = 0;
  for (int f = 0; f < p.num_files; ++f) {
    const crfx_section &s = p.files[f].sections[0];
    sum[f] = {s.snav_lon_offset[0] / p.mtodeglon + errors[f].x, s.snav_lat_offset[0] / p.mtodeglat + errors[f].y,
              s.snav_z_offset[0] + errors[f].z};
    cx += sum[f].x / p.num_files;
    cy += sum[f].y / p.num_files;
    cz += sum[f].z / p.num_files;
  }
  // The shift comes from the first navigation point of each file; here all points are held to it,
  // so an offset that drifts along a line fails.
  for (int f = 0; f < p.num_files; ++f) {
    for (int s = 0; s < p.files[f].num_sections; ++s) {
      const crfx_section &sec = p.files[f].sections[s];
      for (int k = 0; k < sec.num_snav; ++k) {
        SCOPED_TRACE(testing::Message() << "file " << f << " section " << s << " nav point " << k);
        EXPECT_NEAR(sec.snav_lon_offset[k] / p.mtodeglon + errors[f].x, cx, 2.0);
        EXPECT_NEAR(sec.snav_lat_offset[k] / p.mtodeglat + errors[f].y, cy, 2.0);
        EXPECT_NEAR(sec.snav_z_offset[k] + errors[f].z, cz, 0.2);
      }
    }
  }
  const std::string log = read_text(dir.path("eng.dir/log.txt"));
  const double initial = value_after(log, " > Initial misfit:"), final_misfit = value_after(log, " > Final misfit:");
  std::fprintf(stderr, "engine run: %d crossings, %d analysed, %d ties, misfit %g -> %g m\n", p.num_crossings,
               p.num_crossings_analyzed, p.num_ties, initial, final_misfit);
  // The errors must show up as a real misfit first, or the tenfold drop checked next would prove
  // little.
  EXPECT_GT(initial, 1.0) << log;
  EXPECT_LT(final_misfit, 0.1 * initial) << log;
  crossfix_close_project(0, &p, &error);
  crossfix_project_reset(p);
}

}  // namespace

}  // namespace test_crossfix_engine
