// Import of real survey files and of synthetic format-71 lines into
// sections, through the library and through the windowless host.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"

// Drives the import with real and synthetic survey files and checks what lands in the project, in
// its log and on disk. The real-sample test runs the same list twice, once in a child process and
// once in-process, then reads the source files, the written sections and the navigation back to
// compare counts and bounds. The synthetic tests write small lines, open a session and import
// them, and then inspect the global crfx, which holds the project and the last error. A session
// must be open before an import is called, because the results are read from that shared state.
extern char **environ;

namespace test_crossfix_import {

namespace {

// A pings value of -1 means no independent count is known; the sample is then checked only by
// comparing the import with count_records.
struct Sample {
  const char *file;
  int format;
  int pings;  // survey records of the file, counted independently below
};

// The order matters: the import list is written in this order, and the project's file records are
// later matched to these entries by index.
const Sample kSamples[] = {
    {"all/em2040_0077_belgica.all", 58, -1}, {"all/em710_g.all", 58, -1},      {"all/em2045_a_y.all", 58, -1},
    {"gsf/gsf2_09_132pings.gsf", 121, 132},  {"gsf/gsf3_06_4pings.gsf", 121, 4}, {"gsf/gsf3_09_test_file.gsf", 121, 3},
};

// The two counts differ on purpose: survey is compared with the pings of a file record, navlines
// with the lines of its navigation file.
struct Counts {
  int survey = 0;    // survey records without error
  int navlines = 0;  // survey and navigation records with a positive time
};

// Reads the source file directly with the sonar reader, bypassing the import, so its totals can
// serve as the expected values. A file that cannot be opened gives zero for both counts.
Counts count_records(const std::string &path, int format) {
  Counts c;
  void *swath_io = nullptr;
  const double bounds[4] = {-360, 360, -90, 90};
  const int btime[7] = {1962, 2, 21, 10, 30, 0, 0}, etime[7] = {2062, 2, 21, 10, 30, 0, 0};
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime, etime, 0.0, 1e9, &swath_io, &btime_d, &etime_d, &nb, &na,
                   &ns, &error) != QZ_SUCCESS)
    return c;
  // The pointers start null and are never allocated here. Their addresses are registered with the
  // reader, which has to provide the arrays before qz_get_all fills them, so the pointers must
  // stay in scope until qz_close.
  char *flags = nullptr;
  double *bath = nullptr, *amp = nullptr, *across = nullptr, *along = nullptr, *ss = nullptr, *ssx = nullptr,
         *ssl = nullptr;
  qz_register_array(0, swath_io, 1, 1, (void **)&flags, &error);
  qz_register_array(0, swath_io, 1, 8, (void **)&bath, &error);
  qz_register_array(0, swath_io, 1, 8, (void **)&across, &error);
  qz_register_array(0, swath_io, 1, 8, (void **)&along, &error);
  qz_register_array(0, swath_io, 2, 8, (void **)&amp, &error);
  qz_register_array(0, swath_io, 3, 8, (void **)&ss, &error);
  qz_register_array(0, swath_io, 3, 8, (void **)&ssx, &error);
  qz_register_array(0, swath_io, 3, 8, (void **)&ssl, &error);
  // A positive error is the sole way out of this loop, so the end of the data has to arrive as
  // one. Records with a zero or negative error are passed over or counted, and reading goes on.
  for (;;) {
    void *store = nullptr;
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
    double t = 0, lon = 0, lat = 0, speed = 0, heading = 0, dist = 0, alt = 0, sd = 0;
    char comment[QZ_COMMENT_LENGTH];
    const int status = qz_get_all(0, swath_io, &store, &kind, time_i, &t, &lon, &lat, &speed, &heading, &dist, &alt, &sd,
                                  &nbath, &namp, &nss, flags, bath, amp, across, along, ss, ssx, ssl, comment, &error);
    if (error > 0) break;
    // Success is required here but not for navlines below: a survey record read with a non-fatal
    // error adds nothing to survey, yet still counts as a navigation line if its time is valid.
    if (status == QZ_SUCCESS && kind == QZ_DATA_DATA) c.survey++;
    // Both forms of the time must be set, the seconds value and the year in time_i, so records
    // without a usable time are left out.
    if ((kind == QZ_DATA_DATA || kind == QZ_DATA_NAV) && t > 0 && time_i[0] > 0) c.navlines++;
  }
  qz_close(0, &swath_io, &error);
  return c;
}

// Starts the program with the arguments; standard output and error go to
// the files given. Returns the exit status.
int run(const std::vector<std::string> &args, const std::string &out, const std::string &err) {
  // The vector holds pointers into the strings of args, which outlive the call. The list must end
  // with a null pointer, and args[0] is both the path to start and the program's own first
  // argument; posix_spawn does not search PATH for it.
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are opened in the child, so the streams of the test process itself stay
  // untouched. Files left from an earlier run are truncated.
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns an error number directly. The child never started, so there is nothing to
  // wait for.
  if (rc != 0) return -1;
  int status = 0;
  // Waiting also ensures the child has finished writing before the caller reads the output files.
  waitpid(pid, &status, 0);
  // A normal exit with 3 returns 3; a child ended by signal 11 returns 128 + 11 = 139, as a shell
  // would report it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that cannot be opened yields an empty string, so a search for an expected message then
// fails in the test. Binary mode keeps the CR LF line ends that the navigation check relies on.
std::string text_of(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(CrossfixImportReal, SamplesBecomeSectionsAndNavigation) {
  qz::test::TempDir dir;
  std::string list;
  for (const Sample &s : kSamples) {
    ASSERT_TRUE(std::filesystem::exists(qz::test::testdata(s.file))) << s.file;
    list += qz::test::testdata(s.file) + " " + std::to_string(s.format) + "\n";
  }
  // This seventh entry is expected to fail. It shows that one unusable file is logged and skipped
  // while the other six are still imported.
  list += qz::test::testdata("gsf/comment.gsf") + " 121\n";
  ASSERT_TRUE(qz::test::write_file(dir.path("list.qz-1"), list));

  // Through the host: the summary of the same import.
  const int rc = run({std::string(QZ_BIN_DIR) + "/crfx_host", "new", dir.path("host"), "import",
                      dir.path("list.qz-1"), "-1", "summary"},
                     dir.path("out.txt"), dir.path("err.txt"));
  // The host still exits with 0 although one listed file could not be imported.
  EXPECT_EQ(rc, 0) << text_of(dir.path("err.txt"));
  const std::string out = text_of(dir.path("out.txt"));
  // Six files and six surveys: none of the samples continues the one listed before it.
  EXPECT_NE(out.find("files 6 surveys 6"), std::string::npos) << out;
  EXPECT_NE(out.find("crossings 0 good 0 true 0"), std::string::npos) << out;
  const std::string hostlog = text_of(dir.path("host.dir/log.txt"));
  EXPECT_NE(hostlog.find("Unable to import format 121 file: " + qz::test::testdata("gsf/comment.gsf")),
            std::string::npos);

  crfx_synth::Session session(dir.path("real"));
  ASSERT_TRUE(session.ok());
  // Capturing keeps the import's messages out of the test output. Each capture has to be ended
  // before the next begins, since gtest allows one stderr capture at a time.
  testing::internal::CaptureStderr();
  crossfix_import_data(dir.path("list.qz-1").c_str(), -1);
  testing::internal::GetCapturedStderr();
  const crfx_project &p = crfx.project;
  // An assertion that stops the test, because the loop below indexes files 0 to 5.
  ASSERT_EQ(p.num_files, 6);
  EXPECT_EQ(p.num_crossings, 0);
  const std::string log = text_of(dir.path("real.dir/log.txt"));
  EXPECT_NE(log.find("Unable to import format 121 file: " + qz::test::testdata("gsf/comment.gsf")),
            std::string::npos);

  for (int f = 0; f < 6; ++f) {
    const Sample &sample = kSamples[f];
    SCOPED_TRACE(sample.file);
    const crfx_file &file = p.files[f];
    const Counts counts = count_records(qz::test::testdata(sample.file), sample.format);
    if (sample.pings >= 0) {
      EXPECT_EQ(counts.survey, sample.pings);
    }
    // The record count taken straight from the source must equal what the import stored for the
    // file.
    EXPECT_EQ(file.num_pings, counts.survey);
    int section_pings = 0;
    for (int s = 0; s < file.num_sections; ++s) {
      const crfx_section &sec = file.sections[s];
      SCOPED_TRACE(testing::Message() << "section " << s);
      section_pings += sec.num_pings;
      EXPECT_GE(sec.num_snav, 1);
      EXPECT_LE(sec.num_snav, CRFX_SNAV_NUM);
      // The navigation points of a section start at its very beginning, with id 0.
      EXPECT_EQ(sec.snav_id[0], 0);
      // Re-read through format 71: every sounding inside the bounds and
      // the depth range (within the 16-bit storage steps).
      void *swath_io = nullptr;
      // The area takes in the whole globe and the time window runs from 1962 to 2062, so the
      // re-read is not meant to narrow down what the section contains.
      const double bounds[4] = {-360, 360, -90, 90};
      const int btime[7] = {1962, 2, 21, 10, 30, 0, 0}, etime[7] = {2062, 2, 21, 10, 30, 0, 0};
      double btime_d = 0, etime_d = 0;
      int nb = 0, na = 0, ns = 0, error = 0;
      ASSERT_EQ(qz_read_init(0, crossfix_section_path(p, f, s).c_str(), 71, 1, 0, bounds, btime, etime, 0.0, 1e9,
                             &swath_io, &btime_d, &etime_d, &nb, &na, &ns, &error),
                QZ_SUCCESS);
      char *flags = nullptr;
      double *bath = nullptr, *amp = nullptr, *across = nullptr, *along = nullptr, *ss = nullptr, *ssx = nullptr,
             *ssl = nullptr;
      qz_register_array(0, swath_io, 1, 1, (void **)&flags, &error);
      qz_register_array(0, swath_io, 1, 8, (void **)&bath, &error);
      qz_register_array(0, swath_io, 1, 8, (void **)&across, &error);
      qz_register_array(0, swath_io, 1, 8, (void **)&along, &error);
      qz_register_array(0, swath_io, 2, 8, (void **)&amp, &error);
      qz_register_array(0, swath_io, 3, 8, (void **)&ss, &error);
      qz_register_array(0, swath_io, 3, 8, (void **)&ssx, &error);
      qz_register_array(0, swath_io, 3, 8, (void **)&ssl, &error);
      int pings = 0, outside = 0, soundings = 0;
      for (;;) {
        void *store = nullptr;
        int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
        double t = 0, lon = 0, lat = 0, speed = 0, heading = 0, dist = 0, alt = 0, sd = 0;
        char comment[QZ_COMMENT_LENGTH];
        const int status = qz_get_all(0, swath_io, &store, &kind, time_i, &t, &lon, &lat, &speed, &heading, &dist, &alt,
                                      &sd, &nbath, &namp, &nss, flags, bath, amp, across, along, ss, ssx, ssl,
                                      comment, &error);
        if (error > 0) break;
        // Skips comments, navigation and records with non-fatal errors, so pings is comparable
        // with sec.num_pings.
        if (status != QZ_SUCCESS || kind != QZ_DATA_DATA) continue;
        pings++;
        double mlon = 0, mlat = 0;
        // Gives the degrees of longitude and latitude per metre at this ping's latitude, which
        // turn the beam offsets in metres into positions.
        qz_coor_scale(0, lat, &mlon, &mlat);
        const double hx = std::sin(heading * M_PI / 180), hy = std::cos(heading * M_PI / 180);
        for (int j = 0; j < nbath; ++j) {
          // A set lowest bit marks a sounding as not usable. Such beams are left out of both the
          // count and the bounds check, in line with sec.num_beams.
          if (flags[j] & 1) continue;
          soundings++;
          // Rotates the across and along offsets by the heading. For heading 90, hx is 1 and hy is
          // 0: the along offset moves the sounding east, and a positive across offset moves it
          // south, to the starboard side.
          const double blon = lon + hy * mlon * across[j] + hx * mlon * along[j];
          const double blat = lat - hx * mlat * across[j] + hy * mlat * along[j];
          // The position tolerance of 1e-6 degrees is about 0.1 m on the ground. The depth
          // tolerance grows with depth: at 1000 m it is 0.01 + 0.1 = 0.11 m.
          const double tol = 1e-6, ztol = 0.01 + 1e-4 * std::fabs(bath[j]);
          if (blon < sec.lonmin - tol || blon > sec.lonmax + tol || blat < sec.latmin - tol ||
              blat > sec.latmax + tol || bath[j] < sec.depthmin - ztol || bath[j] > sec.depthmax + ztol)
            outside++;
        }
      }
      qz_close(0, &swath_io, &error);
      EXPECT_EQ(pings, sec.num_pings);
      EXPECT_EQ(soundings, sec.num_beams);
      EXPECT_EQ(outside, 0);
    }
    // Adding up the sections must give the file total again, so no ping is lost or stored twice
    // where one section ends and the next begins.
    EXPECT_EQ(section_pings, file.num_pings);

    // One CR LF line per record with a positive time.
    const std::string nav = text_of(crossfix_nav_path(p, f));
    int lines = 0;
    // Each search starts one past the line feed just found, so each line end is counted once.
    for (size_t at = 0; (at = nav.find('\n', at)) != std::string::npos; ++at) {
      EXPECT_EQ(nav[at - 1], '\r');
      lines++;
    }
    EXPECT_EQ(lines, counts.navlines);
    std::istringstream in(nav);
    std::string line;
    // getline removes the LF but leaves the CR. That does no harm, since sscanf stops after the
    // seventh number.
    while (std::getline(in, line)) {
      double fields[7];
      ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf", &fields[0], &fields[1], &fields[2],
                            &fields[3], &fields[4], &fields[5], &fields[6]),
                7);
      EXPECT_GT(fields[6], 0.0);
    }
  }
}

// The processed name is the input name with a p before the suffix: line1.qz71 becomes line1p.qz71.
// When a regular file of that name exists, its pings are imported instead of those of the input.
TEST(CrossfixImportSynthetic, ProcessedFileBesideTheInput) {
  struct Case {
    const char *name;
    bool processed_file, processed_dir;
    int pings;
  };
  const Case cases[] = {
      {"no processed file", false, false, 3},
      {"processed file", true, false, 5},
      {"directory of the processed name", false, true, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    crfx_synth::Line line;
    line.npings = 3;
    ASSERT_TRUE(crfx_synth::write_line(dir.path("line1.qz71"), line));
    // The processed line gets 5 pings against 3 in the input, so the ping count alone tells which
    // of the two was read.
    if (c.processed_file) {
      line.npings = 5;
      ASSERT_TRUE(crfx_synth::write_line(dir.path("line1p.qz71"), line));
    }
    // A directory of that name exists but cannot be read as survey data; the import must fall back
    // to the input's 3 pings.
    if (c.processed_dir) {
      ASSERT_EQ(mkdir(dir.path("line1p.qz71").c_str(), 0755), 0);
    }
    crfx_synth::Session session(dir.path("proj"));
    ASSERT_TRUE(session.ok());
    testing::internal::CaptureStderr();
    crossfix_import_data(dir.path("line1.qz71").c_str(), 71);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(crfx.project.num_files, 1);
    EXPECT_EQ(crfx.project.files[0].num_pings, c.pings);
    // The record keeps the name the caller gave, even when the soundings came from the processed
    // file.
    EXPECT_STREQ(crfx.project.files[0].file, dir.path("line1.qz71").c_str());
  }
}

TEST(CrossfixImportSynthetic, ContinuingFilesShareOneSurvey) {
  qz::test::TempDir dir;
  crfx_synth::Line a, b;
  a.npings = b.npings = 10;
  a.spacing = b.spacing = 19;
  // The first line has pings at 0 to 171 m in steps of 19, so starting the second at 190 keeps the
  // spacing unbroken.
  b.x0 = 10 * 19;
  b.t0 = a.t0 + 10;  // the run goes on 1 s after the first file ends
  ASSERT_TRUE(crfx_synth::write_line(dir.path("a.qz71"), a));
  ASSERT_TRUE(crfx_synth::write_line(dir.path("b.qz71"), b));
  // Both files stand in one list so that a single import call sees them in sequence; the second
  // half of the test shows that this matters.
  ASSERT_TRUE(qz::test::write_file(dir.path("list.qz-1"), dir.path("a.qz71") + " 71\n" + dir.path("b.qz71") + " 71\n"));
  crfx_synth::Session session(dir.path("proj"));
  ASSERT_TRUE(session.ok());
  testing::internal::CaptureStderr();
  crossfix_import_data(dir.path("list.qz-1").c_str(), -1);
  testing::internal::GetCapturedStderr();
  const crfx_project &p = crfx.project;
  ASSERT_EQ(p.num_files, 2);
  // The first section of the second file is marked as continuing the last section of the first,
  // which joins the two files into one survey.
  EXPECT_EQ(p.files[1].sections[0].continuity, 1);
  EXPECT_EQ(p.num_surveys, 1);
  // A nav point shared by continuing sections is counted once.
  int snavs = 0, shared = 0;
  for (int f = 0; f < 2; ++f)
    for (int s = 0; s < p.files[f].num_sections; ++s) {
      snavs += p.files[f].sections[s].num_snav;
      shared += p.files[f].sections[s].continuity;
    }
  // The joint between the files accounts for one. More than one means that sections inside a file
  // continue each other as well.
  EXPECT_GT(shared, 1);
  // For example, two continuing sections with 4 and 3 points hold 7 in all, but the joint is one
  // point seen twice, so the project counts 6.
  EXPECT_EQ(p.num_snavs, snavs - shared);

  // Imported by two separate runs they are two surveys.
  crfx_synth::Session second(dir.path("proj2"));
  ASSERT_TRUE(second.ok());
  testing::internal::CaptureStderr();
  crossfix_import_data(dir.path("a.qz71").c_str(), 71);
  crossfix_import_data(dir.path("b.qz71").c_str(), 71);
  testing::internal::GetCapturedStderr();
  // The data are the same and still adjoin in time and place, but continuity is not carried from
  // one import call to the next.
  EXPECT_EQ(crfx.project.files[1].sections[0].continuity, 0);
  EXPECT_EQ(crfx.project.num_surveys, 2);
}

TEST(CrossfixImportSynthetic, InterferometricPingsAreBinnedWithoutUndefinedAngles) {
  qz::test::TempDir dir;
  crfx_synth::Line line;
  line.npings = 4;
  // This sonar type makes the import sort the beams into pseudo-beams by angle, rather than
  // keeping the beams as they came.
  line.topo_type = QZ_SONARTYPE_INTERFEROMETRIC;
  // Beams from -50 to 50 m across at about 100 m depth: two-sided pings,
  // one beam per pseudo-beam of 1 degree. The middle beam lies at 0 across
  // and at the sensor depth (0): it has no angle and must not be binned.
  line.centre_at_sensor = true;
  ASSERT_TRUE(crfx_synth::write_line(dir.path("i.qz71"), line));
  crfx_synth::Session session(dir.path("proj"));
  ASSERT_TRUE(session.ok());
  testing::internal::CaptureStderr();
  crossfix_import_data(dir.path("i.qz71").c_str(), 71);
  testing::internal::GetCapturedStderr();
  const crfx_project &p = crfx.project;
  ASSERT_EQ(p.num_files, 1);
  EXPECT_EQ(p.files[0].num_pings, 4);
  const crfx_section &sec = p.files[0].sections[0];
  // A beam with an undefined angle or depth could spread NaN into the section's depth range;
  // finite limits show that it was kept out.
  EXPECT_TRUE(std::isfinite(sec.depthmin) && std::isfinite(sec.depthmax));
  EXPECT_GT(sec.num_beams, 0);
  // Each of the 4 pings loses exactly its middle beam and keeps all the others.
  EXPECT_EQ(sec.num_beams, 4 * (line.beams - 1));

  void *swath_io = nullptr;
  const double bounds[4] = {-360, 360, -90, 90};
  const int btime[7] = {1962, 2, 21, 10, 30, 0, 0}, etime[7] = {2062, 2, 21, 10, 30, 0, 0};
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_read_init(0, crossfix_section_path(p, 0, 0).c_str(), 71, 1, 0, bounds, btime, etime, 0.0, 1e9, &swath_io,
                         &btime_d, &etime_d, &nb, &na, &ns, &error),
            QZ_SUCCESS);
  // Here the test supplies its own buffers instead of registering arrays, so they must be large
  // enough in advance: 200 elements for the 161 beams expected. The single-element none stands in
  // for amplitude and sidescan, of which this line must therefore yield no more than one value.
  std::vector<char> flags(200);
  std::vector<double> bath(200), across(200), along(200), none(1);
  void *store = nullptr;
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double t = 0, lon = 0, lat = 0, speed = 0, heading = 0, dist = 0, alt = 0, sd = 0;
  char comment[QZ_COMMENT_LENGTH];
  qz_get_all(0, swath_io, &store, &kind, time_i, &t, &lon, &lat, &speed, &heading, &dist, &alt, &sd, &nbath, &namp, &nss,
             flags.data(), bath.data(), none.data(), across.data(), along.data(), none.data(), none.data(),
             none.data(), comment, &error);
  qz_close(0, &swath_io, &error);
  // With bins of 1 degree, 161 beams reach from -80 to 80 degrees, which puts straight down at
  // index 80.
  ASSERT_EQ(nbath, 161);
  EXPECT_EQ(flags[80] & 1, 1);  // straight down: only the beam without angle
  int good = 0;
  // Counts beams with the lowest flag bit clear; empty bins stay flagged, so what remains are the
  // beams that were really binned.
  for (int k = 0; k < nbath; ++k) good += (flags[k] & 1) == 0;
  EXPECT_EQ(good, line.beams - 1);
}

TEST(CrossfixImportSynthetic, FailedGrowthLeavesTheProjectIntact) {
  struct Case {
    const char *hook;
    int files_after;
  };
  // The two hooks fail at different stages of the same import: before the new file record is
  // added, and after it when its first section needs room.
  const Case cases[] = {{"crossfix_grow_files", 1}, {"crossfix_grow_sections", 2}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hook);
    qz::test::TempDir dir;
    crfx_synth::Line line;
    line.npings = 10;
    ASSERT_TRUE(crfx_synth::write_line(dir.path("a.qz71"), line));
    crfx_synth::Session session(dir.path("proj"));
    ASSERT_TRUE(session.ok());
    testing::internal::CaptureStderr();
    crossfix_import_data(dir.path("a.qz71").c_str(), 71);
    // Fill the file array to its capacity so the next import must grow it.
    crfx_project &p = crfx.project;
    const crfx_file first = p.files[0];
    while (p.num_files < p.num_files_alloc) p.files[p.num_files++] = first;
    // At this point the count equals the capacity, and the records up to it must survive the
    // failed import.
    const int before = p.num_files;
    // Arms a simulated failure at the named place. It is cleared right after the call so that
    // later code and the next case run normally.
    qz::set_throw_hook_for_test(c.hook, 1);
    const int status = crossfix_import_file(dir.path("a.qz71").c_str(), 71, 0);
    qz::set_throw_hook_for_test(nullptr, 0);
    testing::internal::GetCapturedStderr();
    // The failure must come back as a return value of 0 with the error in crfx_error; an exception
    // escaping the call would fail the test.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(crfx.crfx_error, QZ_ERROR_NO_MEMORY);
    if (std::string(c.hook) == "crossfix_grow_files") {
      // The file array could not grow, so no record was added.
      EXPECT_EQ(p.num_files, before);
    } else {
      // The new file record stays without a section; the others are whole.
      EXPECT_EQ(p.num_files, before + 1);
      EXPECT_EQ(p.files[before].num_sections, 0);
    }
    // All earlier records were filled from the first one, so each must still show its ping count.
    // A growth that lost or overwrote the old array would show up here.
    for (int f = 0; f < before; ++f) EXPECT_EQ(p.files[f].num_pings, first.num_pings);
  }
}

// An import that names no file (a datalist that cannot be read or lists
// nothing, a format that is neither a format nor -1) leaves the project as
// it was and says so in the log, as a file that fails does.
TEST(CrossfixImportSynthetic, NothingToImportIsSaid) {
  qz::test::TempDir dir;
  crfx_synth::Line line;
  line.npings = 10;
  ASSERT_TRUE(crfx_synth::write_line(dir.path("a.qz71"), line));
  ASSERT_TRUE(qz::test::write_file(dir.path("empty.qz-1"), std::string()));
  ASSERT_TRUE(qz::test::write_file(dir.path("comments.qz-1"), std::string("# nothing listed\n")));
  // The first three are list problems: missing, empty, and comments only. The last three use a
  // real survey file, first read as a list and then with formats 0 and -5, which name no format.
  const struct {
    std::string path;
    int format;
  } cases[] = {{dir.path("missing.qz-1"), -1}, {dir.path("empty.qz-1"), -1}, {dir.path("comments.qz-1"), -1},
               {dir.path("a.qz71"), -1},       {dir.path("a.qz71"), 0},      {dir.path("a.qz71"), -5}};
  // One session serves all cases, since none may add a file. The log grows from case to case, but
  // each message holds a different pair of format and path, so an earlier one cannot satisfy a
  // later check.
  crfx_synth::Session session(dir.path("proj"));
  ASSERT_TRUE(session.ok());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.format));
    testing::internal::CaptureStderr();
    crossfix_import_data(c.path.c_str(), c.format);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(crfx.project.num_files, 0);
    // The log is written through a buffered stream, while text_of opens the file anew; without the
    // flush the latest message could still be in memory.
    std::fflush(crfx.project.logfp);
    const std::string log = text_of(dir.path("proj.dir/log.txt"));
    EXPECT_NE(log.find("Unable to import format " + std::to_string(c.format) + " file: " + c.path), std::string::npos)
        << log;
  }
}

// A section or the navigation of a file that cannot be written whole (the
// disk full: here its name leads to /dev/full), or a section file that
// cannot be made at all, fails the import of that file and leaves the
// project as it was; the next file imports as before.
TEST(CrossfixImportSynthetic, UnwrittenSectionsOrNavigationFailTheFile) {
  // The device is needed to provoke write errors, and not all systems have it.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The names carry file number 0001, so they block the second import and leave the first, number
  // 0000, alone. They cover the first section, a later section and the navigation file.
  const struct {
    const char *blocked;
    bool folder;  // a folder stands in the way: the file cannot be made at all
  } cases[] = {{"cxs_0001_0000.qz71", false},
               {"cxs_0001_0001.qz71", false},
               {"cxs_0001.qz166", false},
               {"cxs_0001_0001.qz71", true}};
  for (const auto &c : cases) {
    const char *blocked = c.blocked;
    SCOPED_TRACE(std::string(blocked) + (c.folder ? " folder" : ""));
    qz::test::TempDir dir;
    crfx_synth::Line line;
    // The line must be long enough to split into at least two sections, or the cases that block
    // section 0001 would block nothing.
    line.npings = 40;
    ASSERT_TRUE(crfx_synth::write_line(dir.path("a.qz71"), line));
    crfx_synth::Session session(dir.path("proj"));
    ASSERT_TRUE(session.ok());
    testing::internal::CaptureStderr();
    crossfix_import_data(dir.path("a.qz71").c_str(), 71);
    testing::internal::GetCapturedStderr();
    crfx_project &p = crfx.project;
    ASSERT_EQ(p.num_files, 1);
    ASSERT_GE(p.files[0].num_sections, 2);
    // These totals are the reference for the rollback check after the failed import.
    const int pings = p.num_pings, snavs = p.num_snavs, beams = p.num_beams;
    if (c.folder)
      ASSERT_TRUE(std::filesystem::create_directory(dir.path(std::string("proj.dir/") + blocked)));
    else
      ASSERT_EQ(symlink("/dev/full", dir.path(std::string("proj.dir/") + blocked).c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(crossfix_import_file(dir.path("a.qz71").c_str(), 71, 0), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unable to write the sections or navigation of " + dir.path("a.qz71")), std::string::npos)
        << err;
    EXPECT_EQ(crfx.crfx_error, QZ_ERROR_WRITE_FAIL);
    // Sections written before the failure must not remain in the totals: when section 0001 is
    // blocked, section 0000 had already gone through.
    EXPECT_EQ(p.num_files, 1);
    EXPECT_EQ(p.num_pings, pings);
    EXPECT_EQ(p.num_snavs, snavs);
    EXPECT_EQ(p.num_beams, beams);
    // Removes the link itself, not the device it points to. It is no error if the failed import
    // has already cleared the name away.
    std::filesystem::remove(dir.path(std::string("proj.dir/") + blocked));
    testing::internal::CaptureStderr();
    // With the obstacle gone, the same call returns 1 for one imported file and can use the file
    // number that the failed attempt gave back.
    EXPECT_EQ(crossfix_import_file(dir.path("a.qz71").c_str(), 71, 0), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.num_files, 2);
    // The same line is now in the project twice, so the pings are exactly double; leftovers of the
    // failed attempt would make the total larger.
    EXPECT_EQ(p.num_pings, 2 * pings);
  }
}

}  // namespace

}  // namespace test_crossfix_import
