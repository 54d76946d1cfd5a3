// Projects: names, life cycle, the 3.09 home file written and read back,
// side outputs, and damaged home files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "crossfix/crossfix_io.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_crossfix_project {

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives the empty string, the same as an empty file, so
// callers that care check for content or existence separately.
std::string slurp(const std::string &path) {
  // Binary mode keeps the bytes as they are on disk, so comparing two slurped files is a
  // byte-for-byte comparison.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The home file without its ORIGIN line (which carries the clock).
std::string without_origin(std::string text) {
  // After an erase the search goes on from the same position, which is now the start of the
  // following line, so adjacent ORIGIN lines would all go. The text is matched anywhere, not just
  // at a line start.
  for (std::size_t at = 0; (at = text.find("ORIGIN\t", at)) != std::string::npos;) {
    const std::size_t end = text.find('\n', at);
    // An ORIGIN line cut off before its line end stays in the text. Without this stop, end + 1
    // would wrap to 0 and the erase count would be wrong.
    if (end == std::string::npos) break;
    text.erase(at, end + 1 - at);
  }
  return text;
}

// Owns a crfx_project for the length of a test: reset on construction, closed on destruction with
// the status ignored. The tests declare it after their TempDir, so the close runs while the
// directory still exists. The destructor also runs after a failed read and after an explicit
// close, so closing must accept a project that is not open.
struct Project {
  crfx_project p{};
  Project() { crossfix_project_reset(p); }
  ~Project() {
    int error = 0;
    crossfix_close_project(0, &p, &error);
  }
};

// Builds a section whose values follow from the seed, so that two sections swapped or mixed up in
// a home file show as a difference. num_snav is not checked against the size of the snav arrays;
// the callers here pass 5 and 3.
crfx_section make_section(int seed, double lon0, double lat0, int num_snav) {
  crfx_section s{};
  s.num_pings = 100 + seed;
  s.num_beams = 400 + seed;
  s.continuity = seed % 2;
  s.distance = 0.25 + seed * 0.001;
  // Sections of successive seeds start 100 seconds apart and last 60, so their time ranges do not
  // overlap. Nav points follow at 6 seconds: seed 0, point 2 lies at 1500000012, the time that the
  // offset table test expects.
  s.btime_d = 1.5e9 + seed * 100.0;
  s.etime_d = s.btime_d + 60.0;
  s.lonmin = lon0;
  s.lonmax = lon0 + 0.01;
  s.latmin = lat0;
  s.latmax = lat0 + 0.01;
  s.depthmin = 50.125;
  s.depthmax = 80.5;
  s.contoured = seed % 2;
  // Since 7 leaves 1 when divided by 3, this covers two cells of every three and the seed shifts
  // the pattern: for seed 0 the cells run 0, 1, 1, 0, 1, 1. A mask read back one cell out of place
  // therefore differs.
  for (int k = 0; k < CRFX_MASK_DIM * CRFX_MASK_DIM; ++k) s.coverage[k] = ((k * 7 + seed) % 3) != 0;
  s.num_snav = num_snav;
  for (int k = 0; k < num_snav; ++k) {
    s.snav_id[k] = k * 10;
    s.snav_distance[k] = k * 0.025;
    s.snav_time_d[k] = s.btime_d + k * 6.0;
    s.snav_lon[k] = lon0 + k * 0.001;
    s.snav_lat[k] = lat0 + k * 0.001;
    s.snav_sensordepth[k] = 2.5 + k;
    // The offsets grow with k and differ in sign and scale between the axes, so a mix-up of points
    // or of axes is visible. Point 0 has none.
    s.snav_lon_offset[k] = 0.00001 * k;
    s.snav_lat_offset[k] = -0.00002 * k;
    s.snav_z_offset[k] = 0.125 * k;
  }
  // Nav point 0 is a real point, so a section without a global tie has to say -1; the zero left by
  // the initialisation would name the first point.
  s.globaltie.snav = -1;
  return s;
}

// Ties nav point k1 of section a to nav point k2 of section b. The times are copied from the
// sections, so both must already be filled and each index must be below its section's num_snav, or
// the tie would carry a zero time.
crfx_tie make_tie(const crfx_section &a, const crfx_section &b, int k1, int k2, int mode, int inversion) {
  crfx_tie t{};
  t.status = mode;
  t.snav_1 = k1;
  t.snav_1_time_d = a.snav_time_d[k1];
  t.snav_2 = k2;
  t.snav_2_time_d = b.snav_time_d[k2];
  t.offset_x = 0.00012345;
  t.offset_y = -0.0000625;
  t.offset_z_m = 0.75;
  t.sigmar1 = 2.5;
  // The three sigma axes are the unit vectors x, y and z: each sets one component and leaves the
  // others at zero.
  t.sigmax1[0] = 1;
  t.sigmar2 = 1.5;
  t.sigmax2[1] = 1;
  t.sigmar3 = 0.25;
  t.sigmax3[2] = 1;
  t.inversion_status = inversion;
  // Without an inversion the solved offsets stay zero. With one they differ from the tie's own
  // offsets, so a reader that confuses the two sets is caught.
  if (inversion) {
    t.inversion_offset_x = 0.0001;
    t.inversion_offset_y = -0.00005;
    t.inversion_offset_z_m = 0.5;
  }
  return t;
}

// Fills an open project with files, sections, crossings and ties.
void populate(crfx_project &p, int files, int crossing_status, int inversion, bool global_tie) {
  // The allocated count is kept equal to the size of the vector. The assign drops all earlier
  // files, so a second call on the same project, as in the rewriting test, starts from clean
  // entries.
  p.num_files = p.num_files_alloc = files;
  p.files.assign(files, crfx_file{});
  for (int i = 0; i < files; ++i) {
    crfx_file &f = p.files[i];
    // File 1 is the fixed one. The route file test relies on this to tell crossings with a fixed
    // file from the others.
    f.status = i == 1 ? CRFX_FILE_FIXED : CRFX_FILE_GOODNAV;
    // The id equals the file's index; the reader refuses a home file with an id of -1 or one past
    // the last file.
    f.id = i;
    // The blank in the name is deliberate: the path ends the FILE line, and a reader that stopped
    // at the first blank would return "data/line".
    std::snprintf(f.path, sizeof f.path, "data/line %d.all", i);
    f.format = 58;
    f.heading_bias_import = 0.5;
    f.roll_bias_import = -0.1;
    f.heading_bias = 0.2;
    f.roll_bias = 0.3;
    f.block = i;
    f.block_offset_x = 1.25 * i;
    f.block_offset_y = -0.5;
    f.block_offset_z = 0.125;
    f.num_sections = f.num_sections_alloc = 2;
    // Seeds are unique across the project: file 0 takes 0 and 1, file 1 takes 2 and 3. The first
    // section has 5 nav points and the second 3, so nav indices 0 to 2 are valid in either.
    f.sections = {make_section(i * 2, 10.0 + i * 0.005, 50.0, 5), make_section(i * 2 + 1, 10.01, 50.0 + i * 0.005, 3)};
    // Only the first section of each file gets a global tie, on point 2 of its 5; the second keeps
    // snav at -1, so both forms pass through the home file.
    if (global_tie) {
      crfx_globaltie &g = f.sections[0].globaltie;
      g.status = CRFX_TIE_XY;
      g.snav = 2;
      g.inversion_status = inversion;
      g.offset_x = 0.00002;
      g.offset_y = 0.00003;
      g.offset_z_m = 0.5;
      g.sigma_x = g.sigma_y = 1.0;
      g.sigma_z = 0.5;
    }
  }
  p.num_surveys = files;
  p.inversion_status = inversion;
  p.grid_status = inversion ? CRFX_MODEL_OUTOFDATE : CRFX_MODEL_NONE;
  // A crossing needs two files. With fewer, the crossing counts and list stay as they were, which
  // is empty for a new project.
  if (files < 2) return;
  p.num_crossings = p.num_crossings_alloc = 3;
  p.crossings.assign(3, crfx_crossing{});
  const int modes[3] = {CRFX_TIE_XYZ, CRFX_TIE_XY, CRFX_TIE_Z};
  // Crossings 0 and 2 join section 0 of file 0 to section 1 of file 1, and crossing 1 joins
  // section 1 to section 0. Overlaps are 30, 50 and 70, and just crossing 1 is a true crossing.
  // Crossing 0 takes the caller's status, 1 is unset and 2 is skipped.
  for (int c = 0; c < 3; ++c) {
    crfx_crossing &x = p.crossings[c];
    x.status = c == 0 ? crossing_status : (c == 1 ? CRFX_CROSSING_UNSET : CRFX_CROSSING_SKIP);
    x.truecrossing = c % 2;
    x.overlap = 30 + 20 * c;
    x.file_id_1 = 0;
    x.section_1 = c % 2;
    x.file_id_2 = 1;
    x.section_2 = (c + 1) % 2;
    // Only crossing 0 can be set, so a project holds either three ties or none. The sections must
    // be in place by now because the ties copy their nav times.
    if (x.status == CRFX_CROSSING_SET) {
      const crfx_section &a = p.files[0].sections[x.section_1], &b = p.files[1].sections[x.section_2];
      x.num_ties = 3;
      // The nav pairs are (0, 2), (1, 1) and (2, 0), one for each tie mode. They run in opposite
      // directions, so a swap of the two sides shows in the first and last tie.
      for (int t = 0; t < 3; ++t) x.ties[t] = make_tie(a, b, t, 2 - t, modes[t], inversion);
    }
  }
}

// Compares what was written (a) with what was read (b). Counts that bound the file, section and
// tie loops are asserted, because going on after a mismatch would index past the shorter side. A
// failed ASSERT leaves this function but not the calling test.
void expect_same_written_fields(const crfx_project &a, const crfx_project &b) {
  // The tolerance is relative above 1 and absolute below it: 1e-8 for a tie offset, 5e-7 for a
  // latitude of 50 and 15 for a time of 1.5e9. A NaN on either side compares false, so it fails
  // the check.
  auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-8 * std::max(1.0, std::fabs(x)); };
  EXPECT_STREQ(a.name, b.name);
  ASSERT_EQ(a.num_files, b.num_files);
  EXPECT_EQ(a.num_surveys, b.num_surveys);
  EXPECT_EQ(a.num_crossings, b.num_crossings);
  EXPECT_EQ(a.section_soundings, b.section_soundings);
  EXPECT_EQ(a.decimation, b.decimation);
  EXPECT_EQ(a.inversion_status, b.inversion_status);
  EXPECT_EQ(a.grid_status, b.grid_status);
  // Walks the project's double settings through pointers to members, so that one check serves them
  // all.
  for (double crfx_project::*m : {&crfx_project::section_length, &crfx_project::cont_int, &crfx_project::col_int,
                                    &crfx_project::tick_int, &crfx_project::smoothing, &crfx_project::zoffsetwidth})
    EXPECT_TRUE(near(a.*m, b.*m));
  for (int i = 0; i < a.num_files; ++i) {
    const crfx_file &fa = a.files[i], &fb = b.files[i];
    EXPECT_EQ(fa.status, fb.status);
    // Compared with 0 and not with a's value, because output_id is not kept by a read.
    EXPECT_EQ(fb.output_id, 0);
    EXPECT_STREQ(fa.path, fb.path);
    EXPECT_EQ(fa.format, fb.format);
    EXPECT_EQ(fa.block, fb.block);
    EXPECT_TRUE(near(fa.block_offset_x, fb.block_offset_x) && near(fa.heading_bias, fb.heading_bias) &&
                near(fa.roll_bias_import, fb.roll_bias_import));
    ASSERT_EQ(fa.num_sections, fb.num_sections);
    EXPECT_EQ(fb.num_sections_alloc, fb.num_sections);
    for (int j = 0; j < fa.num_sections; ++j) {
      const crfx_section &sa = fa.sections[j], &sb = fb.sections[j];
      EXPECT_EQ(sa.num_pings, sb.num_pings);
      EXPECT_EQ(sa.num_snav, sb.num_snav);
      EXPECT_EQ(sa.continuity, sb.continuity);
      EXPECT_EQ(sa.contoured, sb.contoured);
      EXPECT_TRUE(near(sa.btime_d, sb.btime_d) && near(sa.lonmax, sb.lonmax) && near(sa.depthmin, sb.depthmin));
      EXPECT_EQ(0, std::memcmp(sa.coverage, sb.coverage, sizeof sa.coverage));
      // Just the first num_snav entries are compared; what lies beyond them in the fixed arrays is
      // not part of the section.
      for (int k = 0; k < sa.num_snav; ++k)
        EXPECT_TRUE(near(sa.snav_lat[k], sb.snav_lat[k]) && near(sa.snav_sensordepth[k], sb.snav_sensordepth[k]) &&
                    near(sa.snav_lat_offset[k], sb.snav_lat_offset[k]) && near(sa.snav_z_offset[k], sb.snav_z_offset[k]) &&
                    sa.snav_id[k] == sb.snav_id[k]);
      EXPECT_EQ(sa.globaltie.status, sb.globaltie.status);
      EXPECT_EQ(sa.globaltie.snav, sb.globaltie.snav);
      EXPECT_EQ(sa.globaltie.inversion_status, sb.globaltie.inversion_status);
      EXPECT_TRUE(near(sa.globaltie.offset_y, sb.globaltie.offset_y) && near(sa.globaltie.sigma_z, sb.globaltie.sigma_z));
    }
  }
  for (int c = 0; c < a.num_crossings; ++c) {
    const crfx_crossing &ca = a.crossings[c], &cb = b.crossings[c];
    EXPECT_EQ(ca.status, cb.status);
    EXPECT_EQ(ca.truecrossing, cb.truecrossing);
    EXPECT_EQ(ca.overlap, cb.overlap);
    EXPECT_EQ(ca.section_2, cb.section_2);
    ASSERT_EQ(ca.num_ties, cb.num_ties);
    for (int t = 0; t < ca.num_ties; ++t) {
      const crfx_tie &ta = ca.ties[t], &tb = cb.ties[t];
      EXPECT_EQ(ta.status, tb.status);
      EXPECT_EQ(ta.snav_1, tb.snav_1);
      EXPECT_EQ(ta.snav_2, tb.snav_2);
      EXPECT_EQ(ta.inversion_status, tb.inversion_status);
      EXPECT_TRUE(near(ta.snav_2_time_d, tb.snav_2_time_d) && near(ta.offset_x, tb.offset_x) &&
                  near(ta.offset_z_m, tb.offset_z_m) && near(ta.inversion_offset_y, tb.inversion_offset_y) &&
                  near(ta.sigmar3, tb.sigmar3) && near(ta.sigmax2[1], tb.sigmax2[1]));
    }
  }
}

// Each case goes new, populate, write, read, write. The fields must survive the first round, and
// the second write must give the same text as the first, which also covers written values that the
// field comparison does not look at.
TEST(CrossfixProject, WriteThenReadKeepsEveryWrittenField) {
  struct Case {
    const char *name;
    int files, crossing_status, inversion;
    bool global_tie;
  };
  const Case cases[] = {
      {"no files", 0, 0, CRFX_MODEL_NONE, false},
      {"files without crossings", 1, 0, CRFX_MODEL_NONE, false},
      {"set crossing, all tie modes, current inversion, global ties", 2, CRFX_CROSSING_SET, CRFX_MODEL_CURRENT, true},
      {"unset and skipped crossings, out-of-date inversion", 2, CRFX_CROSSING_UNSET, CRFX_MODEL_OUTOFDATE, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    const std::string path = dir.path("survey");
    Project a;
    int error = -1;
    ASSERT_EQ(crossfix_new_project(0, path.c_str(), 0.2, 20000, 1.0, 5.0, 5.0, 100000.0, 2, 3.5, 7.5, &a.p, &error),
              QZ_SUCCESS);
    populate(a.p, c.files, c.crossing_status, c.inversion, c.global_tie);
    ASSERT_EQ(crossfix_write_project(0, &a.p, &error), QZ_SUCCESS);
    // Taken before the second project opens, because a and b share one home file and b's write
    // replaces it.
    const std::string first = slurp(a.p.home);

    Project b;
    ASSERT_EQ(crossfix_read_project(0, (path + ".cxh").c_str(), &b.p, &error), QZ_SUCCESS) << error;
    EXPECT_EQ(b.p.open, 1);
    expect_same_written_fields(a.p, b.p);
    ASSERT_EQ(crossfix_write_project(0, &b.p, &error), QZ_SUCCESS);
    EXPECT_EQ(without_origin(slurp(b.p.home)), without_origin(first));
    // The save file is compared with its ORIGIN line included: it has to be the earlier home file
    // itself, not a version written anew.
    EXPECT_EQ(slurp(std::string(b.p.home) + ".save"), first);
  }
}

// Opening keeps the previous content as the save file; another session
// reading that file meanwhile goes on reading it whole.
TEST(CrossfixProject, OpeningReplacesTheSaveFileWhole) {
  qz::test::TempDir dir;
  const std::string path = dir.path("survey");
  Project a;
  int error = -1;
  ASSERT_EQ(crossfix_new_project(0, path.c_str(), 0.2, 20000, 1.0, 5.0, 5.0, 100000.0, 2, 3.5, 7.5, &a.p, &error),
            QZ_SUCCESS);
  ASSERT_EQ(crossfix_write_project(0, &a.p, &error), QZ_SUCCESS);
  const std::string save = std::string(a.p.home) + ".save";
  // Plants a save file with known content, so that the reader below can tell the old file from its
  // replacement.
  ASSERT_TRUE(qz::test::write_file(save, std::string("old\n")));
  // The stream must be open before the project is read. If the save file is swapped for a new one,
  // this stream stays on the old file; if it were truncated and refilled in place, the stream
  // would see the new content instead.
  std::FILE *reader = std::fopen(save.c_str(), "r");
  ASSERT_NE(reader, nullptr);
  Project b;
  ASSERT_EQ(crossfix_read_project(0, (path + ".cxh").c_str(), &b.p, &error), QZ_SUCCESS) << error;
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, reader);
  std::fclose(reader);
  EXPECT_EQ(std::string(buf, n), "old\n");
  // After the open, the name leads to a full copy of the home file, while the earlier stream still
  // gave the old text.
  EXPECT_EQ(slurp(save), slurp(a.p.home));
}

// A given path splits at the last slash into directory and name, and a trailing ".cxh" is cut from
// the name. From these the home file, the data directory and the log file inside it are derived. A
// path without a slash takes the working directory.
TEST(CrossfixProject, NamesFromThePath) {
  qz::test::TempDir dir;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  struct Case {
    std::string given, name, path;
    bool ok;
  };
  const std::string d = dir.path("") ;
  const std::vector<Case> cases = {
      {d + "alpha.cxh", "alpha", d, true},
      {d + "beta", "beta", d, true},
      {d + ".cxh", ".cxh", d, true},  // exactly four characters: never cut
      {d, "", "", false},             // ends in "/": no name
      {"gamma", "gamma", std::string(cwd) + "/", true},
      {d + std::string(1100, 'x'), "", "", false},  // longer than the text fields
  };
  for (const Case &c : cases) {
    // The trace is cut to 80 characters because one case has a name of 1100.
    SCOPED_TRACE(c.given.substr(0, 80));
    Project p;
    int error = 0;
    // Captured for good and bad cases alike, and collected before any check, because gtest allows
    // one capture of stderr at a time.
    testing::internal::CaptureStderr();
    const int status = crossfix_new_project(0, c.given.c_str(), 0.2, 100, 1, 5, 5, 100, 1, 3, 5, &p.p, &error);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.ok ? QZ_SUCCESS : QZ_FAILURE);
    if (!c.ok) {
      EXPECT_EQ(error, QZ_ERROR_INIT_FAIL);
      EXPECT_NE(err.find("Unable to create new project!\nInvalid project path: "), std::string::npos) << err;
      // "None" is the name of a project that has been reset, so a refused path leaves no part of
      // itself behind.
      EXPECT_STREQ(p.p.name, "None");
      continue;
    }
    EXPECT_STREQ(p.p.name, c.name.c_str());
    EXPECT_STREQ(p.p.path, c.path.c_str());
    EXPECT_EQ(std::string(p.p.home), c.path + c.name + ".cxh");
    EXPECT_EQ(std::string(p.p.logfile), c.path + c.name + ".dir/log.txt");
    // This case lands in the working directory, outside the TempDir, so its files are removed by
    // hand. fs::remove returns false for a name that does not exist, so the list may name files
    // that were not made.
    if (c.given == "gamma") {
      fs::remove(p.p.home);
      fs::remove_all(p.p.datadir);
      for (const char *suffix : {".qz-1", "_truecrossing.rte", "_gt50crossing.rte", "_gt25crossing.rte",
                                 "_lt25crossing.rte", "_fixedcrossing.rte", "_unfixedties.rte", "_fixedties.rte"})
        fs::remove(std::string(p.p.path) + "gamma" + suffix);
    }
  }
}

// One crfx_project is taken through new, write, close, read and close again, then used for two
// refused creations, so each step also checks that the one before left the structure reusable.
TEST(CrossfixProject, LifeCycleAndAnAwkwardDirectory) {
  qz::test::TempDir dir;
  // A blank, a semicolon and both kinds of quote: a path pasted into a shell command would break
  // at one of them, whichever way it was quoted.
  const std::string where = dir.path("a b;'c\"");
  fs::create_directory(where);
  const std::string path = where + "/p";
  Project p;
  int error = 0;
  ASSERT_EQ(crossfix_new_project(0, path.c_str(), 0.2, 100, 1, 5, 5, 100, 1, 3, 5, &p.p, &error), QZ_SUCCESS);
  populate(p.p, 2, CRFX_CROSSING_SET, CRFX_MODEL_NONE, false);
  p.p.files[1].output_id = 7;  // a merge's numbering, not kept by a read
  ASSERT_EQ(crossfix_write_project(0, &p.p, &error), QZ_SUCCESS);
  ASSERT_EQ(crossfix_close_project(0, &p.p, &error), QZ_SUCCESS);
  EXPECT_STREQ(p.p.name, "None");
  EXPECT_TRUE(p.p.files.empty() && p.p.crossings.empty());
  EXPECT_EQ(p.p.num_files_alloc, 0);

  ASSERT_EQ(crossfix_read_project(0, path.c_str(), &p.p, &error), QZ_SUCCESS);
  // populate does not set num_ties on the project, so the 3 is counted by the read from the ties
  // of the one set crossing.
  EXPECT_EQ(p.p.num_ties, 3);
  EXPECT_EQ(p.p.files[1].output_id, 0);
  EXPECT_STREQ(p.p.files[1].path, "data/line 1.all");
  // The stored path is relative; the read puts the project's directory in front of it to get the
  // file's full name.
  EXPECT_EQ(std::string(p.p.files[1].file), where + "/data/line 1.all");
  EXPECT_TRUE(fs::exists(where + "/p.cxh.save"));
  ASSERT_EQ(crossfix_close_project(0, &p.p, &error), QZ_SUCCESS);
  // Read after the close, as the last line expected in it is written by the close.
  const std::string log = slurp(where + "/p.dir/log.txt");
  EXPECT_NE(log.find("New project initialized: p\n"), std::string::npos);
  EXPECT_NE(log.find("Project opened: p\n"), std::string::npos);
  EXPECT_NE(log.find(" > Number of Navigation Ties: 3\n"), std::string::npos);
  EXPECT_NE(log.find("Project closed: p\n"), std::string::npos);

  // A second project of the same name is refused; so is one whose data
  // directory alone exists, and nothing is created.
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_new_project(0, path.c_str(), 0.2, 100, 1, 5, 5, 100, 1, 3, 5, &p.p, &error), QZ_FAILURE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_INIT_FAIL);
  // Both obstacles are reported from one attempt: the check does not stop at the home file.
  EXPECT_NE(err.find("Home file " + where + "/p.cxh already exists\n"), std::string::npos);
  EXPECT_NE(err.find("Data directory " + where + "/p.dir already exists\n"), std::string::npos);
  fs::create_directory(where + "/q.dir");
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_new_project(0, (where + "/q").c_str(), 0.2, 100, 1, 5, 5, 100, 1, 3, 5, &p.p, &error),
            QZ_FAILURE);
  testing::internal::GetCapturedStderr();
  // The data directory has to be checked before anything is created, or a refused project would
  // leave a home file behind.
  EXPECT_FALSE(fs::exists(where + "/q.cxh"));
}

// A new project at `path` with `files` files and their crossings, written;
// returns its home file.
std::string write_new_project(Project &p, const std::string &path, int files) {
  int error = 0;
  // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns a string.
  EXPECT_EQ(crossfix_new_project(0, path.c_str(), 0.2, 100, 1, 5, 5, 100, 1, 3, 5, &p.p, &error), QZ_SUCCESS);
  populate(p.p, files, CRFX_CROSSING_SET, CRFX_MODEL_NONE, false);
  EXPECT_EQ(crossfix_write_project(0, &p.p, &error), QZ_SUCCESS);
  // Holds only for a path given without the suffix, as a trailing ".cxh" would be cut from the
  // name first.
  return path + ".cxh";
}

// Rewriting a project replaces its home file whole: a reader that opened the
// old file still reads all of it, and a write that cannot finish leaves the
// old project in place.
TEST(CrossfixProject, RewritingReplacesTheHomeFileWhole) {
  qz::test::TempDir dir;
  Project p;
  int error = 0;
  const std::string home = write_new_project(p, dir.path("p"), 2);
  const std::string before = slurp(home);
  ASSERT_NE(before.find("NUMFILES\t2\n"), std::string::npos);

  // Opened before the rewrite but read after it, so it shows whether the old file was replaced or
  // overwritten in place. The count going from 2 to 3 makes the two contents differ.
  std::ifstream held(home, std::ios::binary);
  populate(p.p, 3, CRFX_CROSSING_SET, CRFX_MODEL_NONE, false);
  ASSERT_EQ(crossfix_write_project(0, &p.p, &error), QZ_SUCCESS);
  std::ostringstream old_text;
  old_text << held.rdbuf();
  EXPECT_EQ(old_text.str(), before);
  const std::string after = slurp(home);
  EXPECT_NE(after.find("NUMFILES\t3\n"), std::string::npos);

  // A folder where the home file should be cannot be replaced: the write
  // fails and whatever stood there is untouched.
  const std::string blocked = dir.path("q");
  fs::create_directory(blocked + ".cxh");
  // Only home is redirected, so the next write goes to the blocked name while the rest of the
  // project still belongs to the first one.
  std::snprintf(p.p.home, sizeof(p.p.home), "%s", (blocked + ".cxh").c_str());
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_write_project(0, &p.p, &error), QZ_FAILURE);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  EXPECT_TRUE(fs::is_directory(blocked + ".cxh"));
  EXPECT_EQ(slurp(home), after);
  // Points home back at the real file before the destructor closes the project.
  std::snprintf(p.p.home, sizeof(p.p.home), "%s", home.c_str());
}

// A tie offset or a file bias that is not a finite number would make a
// home file the reader refuses: the write fails and the old home stays.
TEST(CrossfixProject, NonFiniteTieOffsetsAndBiasesAreNotWritten) {
  struct Case {
    const char *name;
    void (*spoil)(crfx_project &);
  };
  // Crossing 0 is the one with ties, so the tie cases spoil that one. Together the cases cover NaN
  // and both infinities, in the first and in a later tie or file.
  const Case cases[] = {
      {"tie offset_x NaN", [](crfx_project &p) { p.crossings[0].ties[1].offset_x = NAN; }},
      {"tie offset_z_m inf", [](crfx_project &p) { p.crossings[0].ties[0].offset_z_m = INFINITY; }},
      {"heading bias NaN", [](crfx_project &p) { p.files[1].heading_bias = NAN; }},
      {"block offset z -inf", [](crfx_project &p) { p.files[0].block_offset_z = -INFINITY; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    Project p;
    int error = 0;
    const std::string home = write_new_project(p, dir.path("p"), 2);
    const std::string before = slurp(home);
    // Spoiled only after a good write, so a valid home file is there for the failing write to
    // leave alone.
    c.spoil(p.p);
    testing::internal::CaptureStderr();
    EXPECT_EQ(crossfix_write_project(0, &p.p, &error), QZ_FAILURE);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
    EXPECT_EQ(slurp(home), before);
    // A second project opens the same home file, which shows that it is still a readable project
    // as well as unchanged text.
    Project back;
    testing::internal::CaptureStderr();
    EXPECT_EQ(crossfix_read_project(0, home.c_str(), &back.p, &error), QZ_SUCCESS);
    testing::internal::GetCapturedStderr();
  }
}

// Lines of a route file: header count and the routes' names and colours.
struct Routes {
  // Starts at -1 so that a missing file, or one without the count line, does not pass for a file
  // of zero routes: the "_lt25crossing.rte" case expects 0 and no names.
  int header_count = -1;
  std::vector<std::string> names;
  std::vector<int> colors;
};
Routes read_routes(const std::string &path) {
  Routes r;
  std::istringstream in(slurp(path));
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 matches at the start of the line alone. The substr offsets 21, 13 and
    // 14 are the lengths of the three prefixes and must change with them.
    if (line.rfind("## Number of routes: ", 0) == 0) r.header_count = std::stoi(line.substr(21));
    if (line.rfind("## ROUTENAME ", 0) == 0) r.names.push_back(line.substr(13));
    if (line.rfind("## ROUTECOLOR ", 0) == 0) r.colors.push_back(std::stoi(line.substr(14)));
  }
  return r;
}

TEST(CrossfixProject, RouteFilesAndOffsetTable) {
  qz::test::TempDir dir;
  const std::string path = dir.path("r");
  Project p;
  int error = 0;
  ASSERT_EQ(crossfix_new_project(0, path.c_str(), 0.2, 100, 1, 5, 5, 100, 1, 3, 5, &p.p, &error), QZ_SUCCESS);
  populate(p.p, 3, CRFX_CROSSING_SET, CRFX_MODEL_OUTOFDATE, false);
  // Crossing 0 (set, true, overlap 30) and 2 (skipped) between files 0 and
  // 2, neither fixed; crossing 1 (unset) touches fixed file 1.
  p.p.crossings[0].file_id_2 = 2;
  // Moving crossings 0 and 2 to file 2 leaves crossing 1 as the only one with the fixed file.
  // Crossing 2 is made a true crossing here; crossing 1 already is one from populate, but is
  // expected in the fixed list only.
  p.p.crossings[2].file_id_2 = 2;
  p.p.crossings[2].truecrossing = 1;
  // A block that differs from the file's id, so that "05:002:001" shows block, file and section
  // each in its own column.
  p.p.files[2].block = 5;
  ASSERT_EQ(crossfix_write_project(0, &p.p, &error), QZ_SUCCESS);
  // The inversion is out of date at this point, and offsets are written for a current one only.
  EXPECT_FALSE(fs::exists(path + "_offset.txt"));

  struct Expect {
    const char *suffix;
    std::vector<std::string> names;
    std::vector<int> colors;
  };
  // A route name carries a status mark, X for a true crossing, the crossing's number, both ends,
  // the overlap and the tie count. The overlap lists nest: crossing 2 with 70 is in both the 50
  // and the 25 list, crossing 0 with 30 just in the latter. Set, unset and skipped crossings have
  // colours 4, 3 and 2, and ties have 5.
  const std::vector<Expect> expect = {
      {"_truecrossing.rte", {"-X    2 00:000:000 05:002:001  70  0"}, {2}},
      {"_gt50crossing.rte", {"-X    2 00:000:000 05:002:001  70  0"}, {2}},
      {"_gt25crossing.rte", {"*     0 00:000:000 05:002:001  30  3", "-X    2 00:000:000 05:002:001  70  0"}, {4, 2}},
      {"_lt25crossing.rte", {}, {}},
      {"_fixedcrossing.rte", {"UX    1 00:000:001 01:001:000  50  0"}, {3}},
      {"_unfixedties.rte",
       {"Tie: *     0 00:000:000 05:002:001  30  0 of  3", "Tie: *     0 00:000:000 05:002:001  30  1 of  3",
        "Tie: *     0 00:000:000 05:002:001  30  2 of  3"},
       {5, 5, 5}},
      {"_fixedties.rte", {}, {}},
  };
  for (const Expect &e : expect) {
    SCOPED_TRACE(e.suffix);
    const Routes r = read_routes(path + e.suffix);
    EXPECT_EQ(r.header_count, static_cast<int>(r.names.size()));
    EXPECT_EQ(r.names, e.names);
    EXPECT_EQ(r.colors, e.colors);
  }
  EXPECT_EQ(slurp(path + ".qz-1"), "data/line 0.all 58\ndata/line 1.all 58\ndata/line 2.all 58\n");

  // With a current inversion: one offset line per nav point, metres by each
  // section's own latitude.
  p.p.inversion_status = CRFX_MODEL_CURRENT;
  ASSERT_EQ(crossfix_write_project(0, &p.p, &error), QZ_SUCCESS);
  std::istringstream in(slurp(path + "_offset.txt"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Three files, each with sections of 5 and 3 nav points, give 24 lines.
  ASSERT_EQ(lines.size(), 3u * (5 + 3));
  double mtodeglon = 0, mtodeglat = 0;
  // 50.005 is the middle of the first section's latitudes, 50.00 to 50.01. The scales are degrees
  // per metre, so dividing an offset in degrees by them gives metres.
  qz_coor_scale(0, 50.005, &mtodeglon, &mtodeglat);
  char want[200];
  // The third line is file 0, section 0, nav point 2: offsets of 2 x 0.00001 and 2 x -0.00002
  // degrees, a vertical offset of 2 x 0.125 = 0.250, and a time 12 seconds after 1500000000.
  std::snprintf(want, sizeof want, "0000:0000:02  2017/ 7/14  2:40:12.000000  1500000012.000000 %8.3f %8.3f  0.250",
                0.00002 / mtodeglon, -0.00004 / mtodeglat);
  EXPECT_EQ(lines[2], want);
}

// A project with two files to damage, as a 3.09 home file.
std::string good_home(const std::string &dir) {
  // The text is read before p is closed at the end of the function. The project's files stay in
  // the directory, so the callers can overwrite d.cxh and open it by the name "d".
  Project p;
  return slurp(write_new_project(p, dir + "/d", 2));
}

// A global tie naming a nav point past an int (2 when wrapped) ties none.
TEST(CrossfixProject, GlobalTieOfAWrappedNavPointTiesNone) {
  qz::test::TempDir dir;
  std::string text = good_home(dir.path(""));
  // The first match belongs to section 0 of file 0, the section looked at below. It has 5 nav
  // points, so a wrapped 2 would be a valid one.
  const size_t at = text.find("GLOBALTIE");
  ASSERT_NE(at, std::string::npos);
  // 4294967298 is 2 to the 32nd plus 2. The replaced range stops before the line end, so the
  // record structure stays whole.
  text.replace(at, text.find('\n', at) - at, "GLOBALTIE 1 4294967298 0 0.00001 0.00002 0.3 1.0 1.0 0.5");
  qz::test::write_file(dir.path("d.cxh"), std::vector<unsigned char>(text.begin(), text.end()));
  Project p;
  int error = 0;
  testing::internal::CaptureStderr();
  const int status = crossfix_read_project(0, dir.path("d").c_str(), &p.p, &error);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(status, QZ_SUCCESS) << err;
  const crfx_globaltie &g = p.p.files[0].sections[0].globaltie;
  // The read succeeds but the tie is dropped entirely: status, nav point and offsets are back to
  // those of a section without one. A bad tie of a crossing, in contrast, fails the whole read.
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.snav, -1);
  EXPECT_EQ(g.offset_x, 0.0);
}

// Each line of text, passed through `change` with its line end apart.
std::string each_line(const std::string &text, const std::function<std::string(const std::string &)> &change) {
  std::string out;
  // A last line without a line end sets end to the size of the text, so the next start lies past
  // it and the loop stops.
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out += change(text.substr(at, end - at)) + (end < text.size() ? "\n" : "");
  }
  return out;
}

// A home file edited or copied on another system reads as the one written
// here, file names with blanks and letters past ASCII included.
TEST(CrossfixProject, HomeFileFromAnotherSystemReadsAsItsUnixTwin) {
  qz::test::TempDir dir;
  Project a;
  int error = 0;
  const std::string path = dir.path("twin");
  ASSERT_EQ(crossfix_new_project(0, path.c_str(), 0.2, 100, 1, 5, 5, 100, 1, 3, 5, &a.p, &error), QZ_SUCCESS);
  populate(a.p, 2, CRFX_CROSSING_SET, CRFX_MODEL_CURRENT, true);
  // The two escaped bytes are one letter in UTF-8. With the blanks around it, this name shows
  // whether trimming at the line's end leaves the inside of a name alone.
  std::snprintf(a.p.files[0].path, sizeof a.p.files[0].path, "data/Str\xc3\xb6me west 0.all");
  ASSERT_EQ(crossfix_write_project(0, &a.p, &error), QZ_SUCCESS);
  const std::string unix_text = slurp(a.p.home);
  const struct Case {
    const char *name;
    std::string text;
  } cases[] = {
      {"CR LF line ends", qz::test::replace_all(unix_text, "\n", "\r\n")},
      {"lone CR line ends", qz::test::replace_all(unix_text, "\n", "\r")},
      {"byte-order mark", "\xEF\xBB\xBF" + unix_text},
      {"mark, CR LF and no final line end",
       "\xEF\xBB\xBF" + qz::test::replace_all(unix_text.substr(0, unix_text.size() - 1), "\n", "\r\n")},
      {"blanks after every line", each_line(unix_text, [](const std::string &l) { return l + " \t "; })},
      {"a long run of blanks after every line",
       each_line(unix_text, [](const std::string &l) { return l + std::string(3000, ' '); })},
      {"blank lines between records",
       each_line(unix_text, [](const std::string &l) { return l.starts_with("SNAV") ? l + "\n \t" : l; })},
      {"header tabs as blanks", qz::test::replace_all(unix_text, "\t", "    ")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Every case overwrites the same home file with a variant of unix_text, while project a keeps
    // the written values in memory as the reference.
    ASSERT_TRUE(qz::test::write_file(a.p.home, c.text));
    Project b;
    testing::internal::CaptureStderr();
    const int status = crossfix_read_project(0, path.c_str(), &b.p, &error);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, QZ_SUCCESS) << err;
    // The file paths are compared exactly, so a carriage return or trailing blank left on a FILE
    // line would show up here.
    expect_same_written_fields(a.p, b.p);
  }
}

// Each case replaces one record of a good home file or cuts the text short. The read must fail,
// name the offending record on stderr and leave the project as a reset one.
TEST(CrossfixProject, DamagedHomeFilesFailTheRead) {
  qz::test::TempDir dir;
  const std::string good = good_home(dir.path(""));
  // Takes the text by value and swaps the first line found by the prefix, keeping its line end.
  // The prefix must occur: if it does not, replace throws out_of_range and the test fails instead
  // of running on undamaged text.
  auto replace_in = [](std::string t, const std::string &prefix, const std::string &with) {
    const size_t at = t.find(prefix);
    t.replace(at, t.find('\n', at) - at, with);
    return t;
  };
  auto replace_line = [&](const std::string &prefix, const std::string &with) {
    return replace_in(good, prefix, with);
  };
  struct Case {
    const char *name;
    std::string text;
    const char *message;
  };
  // The large numbers are chosen so that a 32-bit wrap would look valid: 4294967298 becomes 2,
  // 4294967396 becomes 100 and -4294967295 becomes 1. They must be refused by range, since the
  // wrapped value raises no suspicion. The nav point cases show that a reset index is checked
  // again: 40 is still past the 5 points of its section. The truncated text ends 30 characters
  // before the first SNAV, before the section's nav records begin.
  const std::vector<Case> cases = {
      {"sixth line not NAME", replace_line("NAME\t", "NOTNAME\td"), "Die at line:"},
      {"file version past an int", replace_line("FILE_VERSION", "FILE_VERSION\t33333333.09"), "Die at line:"},
      {"file count past an int (2 wrapped)", replace_line("NUMFILES", "NUMFILES\t4294967298"), "Die at line:"},
      {"crossing count past an int (0 wrapped)", replace_line("NUMCROSSINGS", "NUMCROSSINGS\t4294967296"),
       "Die at line:"},
      {"grid status past an int (1 wrapped)", replace_line("GRIDSTATUS", "GRIDSTATUS\t4294967297"), "Die at line:"},
      {"truncated coverage", good.substr(0, good.find("SNAV") - 30), "read failed on"},
      {"num_snav 12",
       replace_line("SECTION    0",
                    "SECTION    0   100   400 12 0   0.250000   1500000000.000000   1500000060.000000 "
                    " 10.00000000   10.01000000   50.00000000   50.01000000    50.125    80.500 0"),
       "read failed on section: SECTION    0   100   400 12"},
      {"tie naming nav point 400 (40 after the reset)",
       replace_line(
           "TIE     0",
           "TIE     0 1   400   1500000000.000000     2   1500000012.000000    0.00012345   -0.00006250    0.75000000 0    0.00000000    0.00000000    0.00000000"),
       "Reset tie snav_1 on read from 400 to 40 because numsnav=5\nread failed on tie: TIE     0 1   400"},
      {"tie naming nav point 1000000000 of a one-ping section (past an int after the reset)",
       replace_in(replace_line("SECTION    0",
                               "SECTION    0     1   400 5 0   0.250000   1500000000.000000   1500000060.000000 "
                               "  10.00000000   10.01000000   50.00000000   50.01000000    50.125    80.500 0"),
                  "TIE     0",
                  "TIE     0 1 1000000000   1500000000.000000     2   1500000012.000000    0.00012345   "
                  "-0.00006250    0.75000000 0    0.00000000    0.00000000    0.00000000"),
       "Reset tie snav_1 on read from 1000000000 to 2147483647 because numsnav=5\n"
       "read failed on tie: TIE     0 1 1000000000"},
      {"tie offsets of no number",
       replace_line("TIE     0", "TIE     0 1     1   1500000000.000000     2   1500000012.000000 nan nan nan 0 0 0 0"),
       "read failed on tie: TIE     0 1     1   1500000000.000000     2   1500000012.000000 nan"},
      {"tie vertical offset infinite",
       replace_line("TIE     0",
                    "TIE     0 1     1   1500000000.000000     2   1500000012.000000 0.0001 0.0001 -inf 0 0 0 0"),
       "read failed on tie: TIE     0 1     1   1500000000.000000     2   1500000012.000000 0.0001 0.0001 -inf"},
      {"crossing naming file 9 of 2", replace_line("CROSSING     0", "CROSSING     0 1 0  30     0   0     9   1  3"),
       "read failed on crossing: CROSSING     0 1 0  30     0   0     9"},
      // A file's id names it in the crossings the search adds and in its
      // section files' names.
      {"file of id -1",
       replace_line("FILE    1", "FILE    1    3   -1   58    1    1.25000000   -0.50000000    0.12500000  0.5 -0.1  "
                                "0.2  0.3    2    0 data/line 1.all"),
       "read failed on file: FILE    1    3   -1"},
      {"file of the id of a file past the last",
       replace_line("FILE    1", "FILE    1    3    2   58    1    1.25000000   -0.50000000    0.12500000  0.5 -0.1  "
                                "0.2  0.3    2    0 data/line 1.all"),
       "read failed on file: FILE    1    3    2"},
      // Numbers past an int that %d would wrap into a plausible count or id.
      {"section of 4294967396 pings (100 wrapped)",
       replace_line("SECTION    0",
                    "SECTION    0   4294967396   400 5 0   0.250000   1500000000.000000   1500000060.000000 "
                    " 10.00000000   10.01000000   50.00000000   50.01000000    50.125    80.500 0"),
       "read failed on section: SECTION    0   4294967396"},
      {"nav point at ping 4294967296 (0 wrapped)",
       replace_line("SNAV", "SNAV 0 4294967296 0.0 1500000000.0 10.0 50.0 3.0 0.0 0.0 0.0"), "read failed on snav"},
      {"crossing naming file 4294967297 (1 wrapped)",
       replace_line("CROSSING     0", "CROSSING     0 1 0  30     0   0     4294967297   1  3"),
       "read failed on crossing: CROSSING     0 1 0  30     0   0     4294967297"},
      {"crossing of -4294967295 ties (1 wrapped)",
       replace_line("CROSSING     0", "CROSSING     0 1 0  30     0   0     1   1  -4294967295"),
       "read failed on crossing: CROSSING     0 1 0  30     0   0     1   1  -4294967295"},
      {"tie naming nav point 4294967297 (1 wrapped)",
       replace_line("TIE     0",
                    "TIE     0 1 4294967297   1500000000.000000     2   1500000012.000000    0.00012345   "
                    "-0.00006250    0.75000000 0    0.00000000    0.00000000    0.00000000"),
       "read failed on tie: TIE     0 1 4294967297"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::write_file(dir.path("d.cxh"), std::vector<unsigned char>(c.text.begin(), c.text.end()));
    Project p;
    int error = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(crossfix_read_project(0, dir.path("d").c_str(), &p.p, &error), QZ_FAILURE);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, QZ_ERROR_INIT_FAIL);
    // Looks for a part of the output only, so a case can give just the start of the record that
    // the message quotes.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(p.p.open, 0);
    EXPECT_STREQ(p.p.name, "None");
    // A failure late in the file, such as in a tie, comes after files and crossings have been
    // read, so these must be cleared again and not left half filled.
    EXPECT_TRUE(p.p.files.empty() && p.p.crossings.empty());
  }
}

}  // namespace

}  // namespace test_crossfix_project
