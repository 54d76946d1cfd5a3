// The utilities never destroy a file and never call a failure a success:
// outputs named like an input, failed runs, full disks, names with blanks,
// values that mean nothing, cut files and the help of every program, run on
// copies of real samples in a scratch folder. Every run also checks that no
// file of the folder changed unless the row says which one may.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "esf_bytes.hpp"
#include "qzu_run.hpp"

namespace test_no_harm {

namespace {

namespace fs = std::filesystem;

constexpr int kUsage = 9;
constexpr int kWriteFail = 5;

std::string testdata(const std::string &relative) {
  return std::string(QZ_TESTDATA_DIR) + "/" + relative;
}

// "@name" stands for the file `name` in the scratch folder.
std::string expand(const std::string &text, const std::string &dir) {
  std::string out;
  for (char c : text) out += c == '@' ? dir + "/" : std::string(1, c);
  return out;
}

class NoHarm : public testing::Test {
 protected:
  void SetUp() override {
    const std::string all = qzu::test::read_file(testdata("all/em710_g.all"));
    ASSERT_GT(all.size(), 1000u);
    put("x.all", all);
    put("line 2.all", all);
    put("half.all", all.substr(0, all.size() / 2));
    // A name cut at its blank would open this folder instead.
    fs::create_directory(dir.path("line"));
    fs::create_directory(dir.path("folder.all"));
    fs::create_directory(dir.path("home"));
    put("empty.all", "");
    put("prec.out", "results of an earlier run\n");
    put("notes.all", "this is a small text file\n");
    put("notes.txt", "this is a small text file\n");
    put("list.qz-1", "x.all 58\n");
    put("spaced.qz-1", "line 2.all 58\n");
    put("r.rte", "# route\n0.0 0.0 0 3 0\n1.0 1.0 0 4 0\n");
    // Devices named through links, so that a run that replaces the name
    // replaces the link and never the device.
    fs::create_symlink("/dev/full", dir.path("full.out"));
    fs::create_symlink("/dev/null", dir.path("null.out"));
    // Columns to plot, named like the plot programs' script and picture.
    put("plot.gp", "1 2\n2 3\n");
    put("plot.png", "1 2\n2 3\n");
    const std::string header = esfbytes::header(0);
    const std::string edits = esfbytes::record({1.7e9, 3, 1}) + esfbytes::record({1.7e9 + 1, 4, 2});
    put("e.esf", header + edits);
    put("cut.esf", header + edits.substr(0, 24));
    put("short.esf", header.substr(0, 100));
    put("small.sgy", qzu::test::read_file(testdata("segy/small.sgy")));
    put("cut.gsf", qzu::test::read_file(testdata("gsf/gsf3_06_4pings.gsf")).substr(0, 1000));
    put("cut.kmall", qzu::test::read_file(testdata("kmall/em2040_eg.kmall")).substr(0, 1000));
    put("half ping.kmall", qzu::test::read_file(testdata("kmall/em2040_mrz_versionF.kmall")));
  }

  void put(const std::string &name, const std::string &bytes) { qzu::test::write_file(dir.path(name), bytes); }

  // Every regular file of the folder with its bytes.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> files;
    for (const auto &e : fs::directory_iterator(dir.path()))
      if (e.is_regular_file()) files[e.path().filename().string()] = qzu::test::read_file(e.path().string());
    return files;
  }

  qzu::test::RunResult run(const std::string &program, const std::vector<std::string> &args,
                           const std::string &env = {}, bool stdout_full = false) {
    qzu::test::RunOptions options;
    options.cwd = dir.path();
    options.env = {{"HOME", dir.path("home")}};
    if (!env.empty()) {
      const auto eq = env.find('=');
      options.env.emplace_back(env.substr(0, eq), expand(env.substr(eq + 1), dir.path()));
    }
    if (stdout_full) options.stdout_path = "/dev/full";
    options.timeout_seconds = 60;
    std::vector<std::string> expanded;
    for (const auto &a : args) expanded.push_back(expand(a, dir.path()));
    return qzu::test::run(program, expanded, options);
  }

  // Names of the files that differ between two snapshots.
  static std::vector<std::string> changed(const std::map<std::string, std::string> &before,
                                          const std::map<std::string, std::string> &after) {
    std::vector<std::string> names;
    for (const auto &[name, bytes] : before) {
      const auto it = after.find(name);
      if (it == after.end() || it->second != bytes) names.push_back(name);
    }
    for (const auto &[name, bytes] : after)
      if (!before.count(name)) names.push_back(name);
    return names;
  }

  void rows(int part);
  void shapes(int part);

  qzu::test::TempDir dir;
};

enum class Where { Err, Out };

struct Row {
  const char *program;
  std::vector<std::string> args;
  int status;
  Where where;
  const char *message;
  std::string env = {};
  bool stdout_full = false;
  std::vector<std::string> may_change = {};  // files the run may make or replace
};

// One row per program and case; each failed on the code before these checks.
const std::vector<Row> kRows = {
    // An output that is an input is refused before anything is written.
    {"flagsextract", {"-I@x.all", "-O@x.all"}, 2, Where::Err, "is the input file"},
    {"flagsextract", {"-I@x.all", "-O./x.all"}, 2, Where::Err, "is the input file"},
    {"waypointclock", {"-R@r.rte", "-F58", "-I@x.all", "-O@x.all"}, 2, Where::Err, "is the input file"},
    {"waypointclock", {"-R@r.rte", "-F58", "-I@x.all", "-O@r.rte"}, 2, Where::Err, "is the input file"},
    {"gnsswaterlevel", {"-F58", "-I@x.all", "-O@x.all"}, 2, Where::Err, "is the input file"},
    {"gnsswaterlevel", {"-I@list.qz-1", "-F-1", "-O@x.all"}, 2, Where::Err, "is the input file"},
    {"acoustictrackfix", {"-I@notes.txt", "-U@notes.all", "-O@notes.txt"}, 2, Where::Err, "is the input file"},
    {"climatesvp", {"-R0/0", "-O@x.all"}, 2, Where::Err, "is the input file", "QZ_LEVITUS_FILE=@x.all"},
    {"barscript", {"-I@plot.gp"}, 2, Where::Err, "is the input file"},
    {"scatterscript", {"-I@plot.png", "-N"}, 2, Where::Err, "is the input file"},
    // A failed run leaves an existing output as it was.
    {"gnsswaterlevel", {"-I@missing.all", "-O@prec.out"}, 2, Where::Err, "Unable to open file"},
    {"gnsswaterlevel", {"-O@prec.out"}, 2, Where::Err, "Unable to open data list file"},
    {"flagsdump", {"--input=@short.esf", "--output=@prec.out"}, 4, Where::Err, "cut short inside its 1024-byte header"},
    {"flagsextract", {"-I@notes.all", "-O@prec.out"}, 3, Where::Err, "not initialized for reading"},
    // A failed write is a message and exit 5, standard output included.
    {"gnsswaterlevel", {"-F58", "-I@x.all", "-O/dev/full"}, kWriteFail, Where::Err, "Unable to write the results"},
    {"swathconvert", {"-F58/71", "-I@x.all", "-O@full.out"}, kWriteFail, Where::Err, "Write error"},
    // A device is written as it is, not replaced by a file.
    {"swathconvert", {"-F58/71", "-I@x.all", "-O@null.out"}, 0, Where::Err, ""},
    {"velprofdump", {"-F58", "-I@x.all", "-C"}, kWriteFail, Where::Err, "Unable to write the results", {}, true},
    {"flagsdump", {"--input=@e.esf"}, kWriteFail, Where::Err, "Unable to write the results", {}, true},
    {"typeident", {"-F58"}, kWriteFail, Where::Err, "Unable to write the results", {}, true},
    {"filelistwalk", {"-I@list.qz-1"}, kWriteFail, Where::Err, "Unable to write the results", {}, true},
    {"epochconvert", {"-M0"}, kWriteFail, Where::Err, "Unable to write the results", {}, true},
    {"attenuationcalc", {}, kWriteFail, Where::Err, "Unable to write the results", {}, true},
    {"sweeprecords", {"-H"}, kWriteFail, Where::Err, "Unable to write the results", {}, true},
    {"usersettings", {}, kWriteFail, Where::Err, "Unable to write the results", {}, true},
    // A name is taken whole: "line" is a folder that a cut name would open.
    {"velprofdump", {"-F58", "-I@line 2.all", "-C"}, 0, Where::Out, "1\n"},
    {"gnsswaterlevel",
     {"-F58", "-I@line 2.all", "-O@tide.txt"},
     0,
     Where::Err,
     "records read from",
     {},
     false,
     {"tide.txt"}},
    {"waypointclock",
     {"-R@r.rte", "-F58", "-I@line 2.all", "-O@wpt.txt"},
     0,
     Where::Err,
     "records read from",
     {},
     false,
     {"wpt.txt"}},
    {"attitudeoffsetfit", {"-F58", "-I@line 2.all", "-R0/1/0/1"}, 0, Where::Err, "Processing Parameters"},
    {"typeident", {"-I@line 2.all", "-L"}, 0, Where::Out, "58\n"},
    {"sweeprecords", {"-F24", "-I@line 2.all"}, 16, Where::Out, "line 2.all\nSONARCORE Data Format ID"},
    // A datalist line cannot hold a blank in a name: it says so.
    {"valuebins", {"-F-1", "-I@spaced.qz-1"}, 16, Where::Err, "a file name with blanks cannot be listed"},
    // Silent wrong results become messages and failures.
    {"gnsswaterlevel", {"-F58", "-I@x.all", "-D-60", "-O@tide.txt"}, kUsage, Where::Err, "option -D"},
    {"waypointclock", {"-R@r.rte", "-F58", "-I@x.all", "-U-5"}, kUsage, Where::Err, "option -U"},
    {"waypointclock", {"-R@r.rte", "-F261", "-I@cut.kmall", "-O@wpt.txt"}, 16, Where::Err, "No survey records"},
    {"vehtrack", {"--input=nosuch"}, kUsage, Where::Err, "option --input"},
    {"inertialrework", {"--input=@folder.all"}, 1, Where::Err, "Unable to open log file"},
    {"flagsextract", {"-I@x.all", "-M7"}, kUsage, Where::Err, "option -M"},
    {"flagsextract", {"-I@x.all", "-M-1"}, kUsage, Where::Err, "option -M"},
    {"velprofdump", {"-F58", "-I@empty.all"}, 16, Where::Err, "No data records read"},
    {"velprofdump", {"-F58", "-I@x.all", "-A99"}, kUsage, Where::Err, "option -A"},
    {"velprofdump", {"-F58", "-I@x.all", "-M99"}, kUsage, Where::Err, "option -M"},
    {"flagsdump", {"--input=@x.all"}, 3, Where::Err, "is not an edit save file"},
    {"seismicstats", {"-I@x.all"}, 3, Where::Err, "which is not read"},
    {"typeident", {"-I@notes.all"}, 3, Where::Out, "unable to infer format"},
    {"usersettings", {"-MP99/0/2"}, kUsage, Where::Err, "option -M"},
    {"epochconvert", {"-T2017/02/30/00/00/00"}, kUsage, Where::Err, "option -T"},
    {"epochconvert", {"-Tabc"}, kUsage, Where::Err, "option -T"},
    {"epochconvert", {"-T2008/06/05/17/24/32/500000"}, 0, Where::Out, "1212686672.500000\n"},
    {"valuebins", {"-I@x.all", "-Nabc"}, kUsage, Where::Err, "option -N"},
    {"valuebins", {"-I@x.all", "-Dxxx"}, kUsage, Where::Err, "option -D"},
    {"valuebins", {"-I@x.all", "-Rxxx"}, kUsage, Where::Err, "option -R"},
    {"valuebins", {"-I@x.all", "-Bxxx"}, kUsage, Where::Err, "option -B"},
    {"valuebins", {"-I@x.all", "-Pabc"}, kUsage, Where::Err, "option -P"},
    {"seismicdump", {"-I@small.sgy", "-Dabc"}, kUsage, Where::Err, "option -D"},
    {"usersettings", {"-Tabc"}, kUsage, Where::Err, "option -T"},
    {"climatesvp", {"-Rabc"}, kUsage, Where::Err, "option -R"},
    {"attenuationcalc", {"-Fabc"}, kUsage, Where::Err, "option -F"},
    {"attenuationcalc", {"-P-8"}, kUsage, Where::Err, "option -P"},
    // A file cut short says so.
    {"valuebins", {"-F121", "-I@cut.gsf"}, 16, Where::Err, "cut short inside a record"},
    {"valuebins", {"-I@cut.kmall"}, 16, Where::Err, "cut short inside a datagram"},
    {"valuebins", {"-I@half ping.kmall"}, 16, Where::Err, "cut short inside a ping"},
    {"flagsdump", {"--input=@cut.esf"}, 0, Where::Err, "is cut short: the last 8 bytes"},
    // Messages say what happened.
    {"valuebins", {"-I@nosuffix"}, 3, Where::Err, "The file cannot be read: No such file or directory"},
    {"valuebins", {"-I@empty.all"}, 3, Where::Err, "The file is empty"},
    {"valuebins", {"-I@" + std::string(5000, 'n')}, 12, Where::Err, "The file name is too long"},
    {"sweeprecords", {"-F9999"}, 3, Where::Out, "Format 9999 is unacceptable"},
    {"valuebins", {"-I@x.all", "-N1"}, kUsage, Where::Err, "number of bins from 2"},
    {"attitudeoffsetfit",
     {"-F58", "-I@x.all", "-R0/360/-90/90", "-S0.01"},
     12,
     Where::Err,
     "the grid would have more than"},
    {"climatesvp", {"-R0/0"}, 4, Where::Err, "is damaged or cut short", "QZ_LEVITUS_FILE=@notes.txt"},
    {"seismicstats", {"@small.sgy"}, kUsage, Where::Err, "unexpected argument"},
    {"valuebins", {"@x.all"}, kUsage, Where::Err, "unexpected argument"},
    {"valuebins", {"-I@x.all", "-F-9999"}, 3, Where::Err, "Illegal format identifier"},
    {"velprofdump", {"-I@x.all", "-F-9999"}, 3, Where::Err, "Illegal format identifier"},
    {"attitudeoffsetfit",
     {"-H"},
     0,
     Where::Out,
     "usage: attitudeoffsetfit [-Fformat -Iinfile -Rwest/east/south/north -Sbinsize -V -H]\n"},
};

// The rows of one third of the table, so that test shards share the runs.
void NoHarm::rows(int part) {
  const std::size_t n = kRows.size();
  for (std::size_t i = n * part / 3; i < n * (part + 1) / 3; ++i) {
    const Row &row = kRows[i];
    std::string trace = row.program;
    for (const auto &a : row.args) trace += " " + a.substr(0, 60);
    SCOPED_TRACE(trace);
    const auto before = snapshot();
    const auto r = run(row.program, row.args, row.env, row.stdout_full);
    EXPECT_EQ(r.status, row.status) << r.err << r.out.substr(0, 2000);
    EXPECT_NE((row.where == Where::Err ? r.err : r.out).find(row.message), std::string::npos)
        << "stderr: " << r.err << "\nstdout: " << r.out.substr(0, 2000);
    auto after = snapshot();
    for (const auto &name : row.may_change) after.erase(name);
    EXPECT_EQ(changed(before, after), std::vector<std::string>{});
    for (const auto &name : row.may_change) std::remove(dir.path(name).c_str());
  }
}

// How one program takes its input and its output.
struct Shape {
  const char *program;
  const char *input;   // option before the input name, or "env:NAME="
  const char *output;  // option before the output name; "-" for standard output, "" for none
  const char *ext;     // the suffix its inputs carry
  std::vector<std::string> extra;
  bool writes = true;     // writes results a full disk refuses
  bool runs = true;       // a good input ends with status 0
  bool empty_ok = false;  // an empty input is an empty answer
};

enum class Case { Missing, Folder, Empty, Truncated, WrongFormat, SameFile, DiskFull, Spaced, Help };

// Every program against every bad input it can be given. Programs without
// an input file get the cases of their output and help.
void NoHarm::shapes(int part) {
  put("good.esf", qzu::test::read_file(dir.path("e.esf")));
  put("good.sgy", qzu::test::read_file(dir.path("small.sgy")));
  put("good.qz-1", "x.all 58\n");
  put("good.all", qzu::test::read_file(dir.path("x.all")));
  // Text inputs: present, so that an output named like one is refused.
  for (const char *name : {"good.dat", "good.txt", "good.log"}) put(name, "this is a small text file\n");
  const std::vector<Shape> kShapes = {
      {"valuebins", "-I", "-", ".all", {"-A0"}},
      {"flagsextract", "-I", "-O", ".all", {}},
      {"velprofdump", "-I", "-", ".all", {"-F58", "-C"}},
      {"gnsswaterlevel", "-I", "-O", ".all", {"-F58"}},
      {"waypointclock", "-I", "-O", ".all", {"-F58", "-R@r.rte"}},
      {"attitudeoffsetfit", "-I", "", ".all", {"-F58", "-R0/1/0/1"}, false},
      {"sweeprecords", "-I", "-", ".all", {"-F24"}, true, false},
      {"typeident", "-I", "-", ".all", {}},
      {"filelistwalk", "-I", "-", ".qz-1", {}, true, true, true},
      {"flagsdump", "--input=", "--output=", ".esf", {}, true, true, true},
      {"seismicdump", "-I", "-", ".sgy", {}},
      {"seismicstats", "-I", "-", ".sgy", {}},
      {"climatesvp", "env:QZ_LEVITUS_FILE=", "-O", ".dat", {"-R0/0"}, true, false},
      {"vehtrack", "--input-nav-file=", "--output=", ".txt", {"--input-rov-file=@notes.txt"}, true, false},
      {"acoustictrackfix", "-I", "-O", ".txt", {"-U@notes.txt"}, true, false},
      {"inertialrework", "--input=", "", ".log", {}, false, false},
      {"attitudelagfind", "-I", "-O", ".all", {"-F58"}, true, false},
      {"epochconvert", "", "-", "", {}},
      {"attenuationcalc", "", "-", "", {}},
      {"usersettings", "", "-", "", {}},
      {"nanstrip", "", "", "", {}, false},
  };
  const std::size_t nshapes = kShapes.size();
  for (std::size_t k = nshapes * part / 3; k < nshapes * (part + 1) / 3; ++k) {
    const Shape &s = kShapes[k];
    const std::string ext = s.ext;
    if (!ext.empty() && ext != ".all") {
      put("half" + ext, qzu::test::read_file(dir.path("good" + ext)).substr(0, 700));
      put("empty" + ext, "");
      put("wrong" + ext, "this is a small text file\n");
      fs::create_directory(dir.path("folder" + ext));
    }
    for (const Case c : {Case::Missing, Case::Folder, Case::Empty, Case::Truncated, Case::WrongFormat, Case::SameFile,
                         Case::DiskFull, Case::Spaced, Case::Help}) {
      const bool has_input = *s.input != '\0';
      const bool file_output = *s.output != '\0' && std::string(s.output) != "-";
      if (!has_input && c != Case::DiskFull && c != Case::Help) continue;
      if (c == Case::SameFile && !file_output) continue;
      if (c == Case::DiskFull && !s.writes) continue;
      if (c == Case::DiskFull && has_input && !s.runs) continue;
      if (c == Case::Spaced && !s.runs) continue;
      if (c == Case::Truncated && (ext == ".qz-1" || std::string(s.program) == "typeident")) continue;

      std::string input;
      switch (c) {
        case Case::Missing:
          input = "@missing" + ext;
          break;
        case Case::Folder:
          input = "@folder" + ext;
          break;
        case Case::Empty:
          input = "@empty" + ext;
          break;
        case Case::Truncated:
          input = "@half" + ext;
          break;
        case Case::WrongFormat:
          input = "@wrong" + ext;
          break;
        case Case::Spaced:
          put("sp ace" + ext, qzu::test::read_file(dir.path("good" + ext)));
          fs::create_directory(dir.path("sp"));
          input = "@sp ace" + ext;
          break;
        default:
          input = "@good" + ext;
          break;
      }
      if (ext == ".all" && c == Case::WrongFormat) input = "@notes.all";
      std::string output = "@prec.out";
      if (c == Case::SameFile) output = input;
      if (c == Case::DiskFull) output = "/dev/full";
      // A cut file read to its last whole record may replace its output.
      if (c == Case::Spaced || c == Case::Truncated) output = "@new.out";
      // So may an empty input where that is an empty answer.
      if (c == Case::Empty && s.empty_ok) output = "@new.out";

      std::vector<std::string> args = s.extra;
      std::string env;
      if (c == Case::Help) {
        args = {s.program == std::string("vehtrack") || s.program == std::string("inertialrework") ? "-H" : "--help"};
      } else {
        if (has_input && std::string(s.input).starts_with("env:"))
          env = std::string(s.input).substr(4) + input;
        else if (has_input)
          args.push_back(s.input + input);
        if (file_output) args.push_back(s.output + output);
      }
      const bool stdout_full = c == Case::DiskFull && !file_output;

      SCOPED_TRACE(std::string(s.program) + " case " + std::to_string(static_cast<int>(c)));
      const auto before = snapshot();
      const auto r = run(s.program, args, env, stdout_full);
      auto after = snapshot();
      after.erase("new.out");
      EXPECT_EQ(changed(before, after), std::vector<std::string>{});
      std::remove(dir.path("new.out").c_str());
      EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
      switch (c) {
        case Case::Help:
          EXPECT_EQ(r.status, 0) << r.err;
          EXPECT_NE(r.out.find("usage"), std::string::npos) << r.out;
          break;
        case Case::DiskFull:
          EXPECT_EQ(r.status, kWriteFail) << r.err;
          EXPECT_NE(r.err.find("writ"), std::string::npos) << r.err;
          break;
        case Case::Spaced:
          EXPECT_EQ(r.status, 0) << r.err;
          break;
        case Case::Empty:
          if (s.empty_ok) break;
          EXPECT_NE(r.status, 0) << r.err;
          break;
        case Case::Truncated:
          // Read to the last whole record with a warning, or refused.
          if (r.status == 0) {
            EXPECT_NE(r.err.find("cut short"), std::string::npos) << r.err;
          }
          break;
        case Case::WrongFormat:
          // A list line that is no entry is reported and skipped.
          if (std::string(s.program) == "filelistwalk" && r.status == 0) {
            EXPECT_NE(r.err.find("cannot be listed"), std::string::npos) << r.err;
            break;
          }
          EXPECT_NE(r.status, 0) << r.err << r.out.substr(0, 500);
          break;
        default:
          EXPECT_NE(r.status, 0) << r.err << r.out.substr(0, 500);
          EXPECT_FALSE(r.err.empty() && r.out.empty());
          break;
      }
    }
  }
}

TEST_F(NoHarm, EveryRowFirstThird) {
  rows(0);
}
TEST_F(NoHarm, EveryRowSecondThird) {
  rows(1);
}
TEST_F(NoHarm, EveryRowLastThird) {
  rows(2);
}
TEST_F(NoHarm, EveryProgramAgainstTheBadInputsFirstThird) {
  shapes(0);
}
TEST_F(NoHarm, EveryProgramAgainstTheBadInputsSecondThird) {
  shapes(1);
}
TEST_F(NoHarm, EveryProgramAgainstTheBadInputsLastThird) {
  shapes(2);
}

}  // namespace

}  // namespace test_no_harm
