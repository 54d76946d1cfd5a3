// Every utility run as a user would run it on what users mistype or
// mis-hand: a missing file, a folder, an empty file, a sample cut in half, an
// unknown format number, option values out of range. Each case checks the
// exit status, the message that names the problem, and that nothing crashed,
// printed NaN or printed a result as if the input were good.
//
// A new utility adds its rows to kRows (one line each); the test fails while
// a program in utilities/ has none.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "qzu_run.hpp"
#include "sonarcore/qz_status.h"

namespace test_bad_input {

namespace {

namespace fs = std::filesystem;

enum class Where { Err, Out };     // the stream that carries the message
enum class Output { Empty, Any };  // what standard output may hold

// "@name" in an argument, the environment or the input stands for the file
// `name` in the case folder: missing.* do not exist, folder.* are folders,
// empty.* are empty, half.* are real samples cut in half.
struct Row {
  const char *program;
  std::vector<std::string> args;
  int status;
  Where where;
  const char *message;  // nullptr: the program is silent here (as its Part fixes)
  Output out = Output::Empty;
  std::string env = {};    // "NAME=value"
  std::string input = {};  // standard input, bytes or "@name" of a file
};

constexpr int kUsage = 9;

// Shorthand for the environment and input of the rows.
const std::string kLevitus = "QZ_LEVITUS_FILE=";
const std::string kOneAndAHalfTriplets(36, '\x01');

const std::vector<Row> kRows = {
    // swathapply
    {"swathapply", {"-I@missing.qz-1"}, 2, Where::Err, "Unable to open data list file"},
    {"swathapply", {"-I@folder.all", "-F"}, QZ_ERROR_OPEN_FAIL, Where::Err, "not initialized for reading"},
    // surfacebuilder
    {"surfacebuilder", {"-I@missing.qz-1", "-O@out"}, 2, Where::Err, "Unable to open data list file"},
    {"surfacebuilder", {"-I@half.all", "-A3", "-O@out"}, kUsage, Where::Err, "-A is 1 or 2"},
    {"surfacebuilder", {"-I@half.all", "-E0", "-O@out"}, kUsage, Where::Err, "-E positive"},
    // The refused value is named, not only the rules of every option.
    {"surfacebuilder", {"-I@half.all", "-A1", "-F2", "-E0", "-O@out"}, kUsage, Where::Err, "cannot use -F 2"},
    {"swathstats", {"-I@half.all", "-M61/5"}, kUsage, Where::Err, "from 1 to 60, not 61/5"},
    {"swathtable", {"-I@half.all", "-Bq"}, kUsage, Where::Err, "all (-Ba) soundings, not -Bq"},
    {"swathtable", {"-I@half.all", "-UX"}, kUsage, Where::Err, "only the layout -UN, not -UX"},
    {"barscript", {"-I@half.dat", "-C-1"}, kUsage, Where::Err, "cannot use -C -1"},
    {"surfacebuilder", {"-I@half.all", "-Einf", "-O@out"}, kUsage, Where::Err, "-E positive"},
    {"surfacebuilder", {"-I@half.all", "-E5/inf", "-O@out"}, kUsage, Where::Err, "-E positive"},
    // Once read as far as the digits went: 5,10 as 5 by 5, bounds with a unit after them.
    {"surfacebuilder", {"-I@half.all", "-E5,10", "-O@out"}, kUsage, Where::Err, "-E positive"},
    {"surfacebuilder", {"-I@half.all", "-E5/10/20", "-O@out"}, kUsage, Where::Err, "-E positive"},
    {"surfacebuilder", {"-I@half.all", "-R30/31/44/45x", "-O@out"}, kUsage, Where::Err, "-R w/e/s/n"},
    // Once wrapped to a fill of 2147483647.
    {"surfacebuilder", {"-I@half.all", "-C-2147483649", "-O@out"}, kUsage, Where::Err, "-C n >= 0"},
    // scatterscript, barscript
    {"scatterscript", {"-N"}, kUsage, Where::Err, "needs at least one input"},
    {"barscript", {"-I@empty.dat", "-C0"}, kUsage, Where::Err, "positive width"},
    // A symbol, size or width that does not read was once drawn as another (q as a circle).
    {"scatterscript", {"-ISq0.05:@half.dat"}, kUsage, Where::Err, "option -I"},
    {"scatterscript", {"-IScbig:@half.dat"}, kUsage, Where::Err, "option -I"},
    {"scatterscript", {"-ISc0.05x:@half.dat"}, kUsage, Where::Err, "option -I"},
    {"barscript", {"-I@half.dat", "-C0.1x"}, kUsage, Where::Err, "option -C"},
    {"barscript", {"-I@half.dat", "-C1e999"}, kUsage, Where::Err, "option -C"},
    // valuebins
    {"valuebins", {"-I@missing.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"valuebins", {"-I@folder.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"valuebins", {"-I@folder.dat", "-F58"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"valuebins", {"-I@folder.qz-1"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open data list file"},
    {"valuebins", {"-I@missing.qz-1"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open data list file"},
    {"valuebins", {"-I@empty.all"}, QZ_ERROR_BAD_FORMAT, Where::Err, "Illegal format identifier"},
    {"valuebins", {"-I@empty.all", "-F58"}, QZ_ERROR_MISSING_DATA, Where::Err, "found no data records"},
    {"valuebins", {"-I@half.all", "-F9999"}, QZ_ERROR_BAD_FORMAT, Where::Err, "Illegal format identifier"},
    {"valuebins", {"-I@half.all", "-N0"}, kUsage, Where::Err, "number of bins from 2", Output::Any},
    {"valuebins", {"-I@half.all", "-N-5"}, kUsage, Where::Err, "number of bins from 2", Output::Any},
    {"valuebins", {"-I@half.all", "-N2000000000"}, kUsage, Where::Err, "number of bins from 2", Output::Any},
    {"valuebins", {"-I@half.all", "-M2000000000"}, kUsage, Where::Err, "number of intervals", Output::Any},
    // A cut sample is read to its last whole record, with a warning that it is cut short.
    {"valuebins", {"-I@half.all", "-A0"}, 0, Where::Err, "cut short inside a datagram", Output::Any},
    // flagsextract
    {"flagsextract", {"-I@missing.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"flagsextract", {"-I@folder.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"flagsextract", {"-I@folder.dat", "-F58"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"flagsextract", {"-I@empty.all"}, QZ_ERROR_BAD_FORMAT, Where::Err, "Illegal format identifier"},
    {"flagsextract", {"-I@half.all", "-F9999"}, QZ_ERROR_BAD_FORMAT, Where::Err, "Illegal format identifier"},
    // filelistwalk
    {"filelistwalk", {"-I@missing.qz-1"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open data list file"},
    {"filelistwalk", {"-I@folder.qz-1"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open data list file"},
    {"filelistwalk", {"-I@missing.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open data list file"},
    {"filelistwalk", {"-I@empty.qz-1"}, 0, Where::Err, nullptr},  // an empty list names no file
    // typeident (its Part puts its own lines on standard output)
    {"typeident", {"-I@missing.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "unable to open file", Output::Any},
    {"typeident", {"-I@folder.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "unable to open file", Output::Any},
    {"typeident",
     {"-I@empty.all"},
     QZ_ERROR_BAD_FORMAT,
     Where::Out,
     "unable to infer format from filename",
     Output::Any},
    {"typeident", {"-F9999"}, QZ_ERROR_BAD_FORMAT, Where::Out, "Specified format 9999 invalid", Output::Any},
    // epochconvert: a time no calendar has is a usage error
    {"epochconvert", {"-T2026/13/40/25/61/61"}, kUsage, Where::Err, "option -T"},
    {"epochconvert", {"-M1e300"}, kUsage, Where::Err, "option -M"},
    // attenuationcalc
    {"attenuationcalc", {"-T-5", "-S-1", "-F-10", "-D-100"}, QZ_ERROR_BAD_PARAMETER, Where::Err, "cannot compute"},
    {"attenuationcalc", {"-F-10"}, QZ_ERROR_BAD_PARAMETER, Where::Err, "cannot compute"},
    {"attenuationcalc", {"-S-1"}, QZ_ERROR_BAD_PARAMETER, Where::Err, "cannot compute"},
    {"attenuationcalc", {"-D-100"}, QZ_ERROR_BAD_PARAMETER, Where::Err, "cannot compute"},
    {"attenuationcalc", {"-T-5"}, QZ_ERROR_BAD_PARAMETER, Where::Err, "freezing point"},
    {"attenuationcalc", {"-Fnan"}, kUsage, Where::Err, "option -F"},
    // climatesvp
    {"climatesvp",
     {},
     QZ_ERROR_OPEN_FAIL,
     Where::Err,
     "Unable to Open Levitus database",
     Output::Empty,
     kLevitus + "@missing.dat"},
    {"climatesvp",
     {},
     QZ_ERROR_OPEN_FAIL,
     Where::Err,
     "Unable to Open Levitus database",
     Output::Empty,
     kLevitus + "@folder.dat"},
    {"climatesvp",
     {},
     QZ_ERROR_READ_EOF,
     Where::Err,
     "is damaged or cut short",
     Output::Any,
     kLevitus + "@empty.dat"},
    {"climatesvp",
     {"-R400/0"},
     QZ_ERROR_BAD_PARAMETER,
     Where::Err,
     "Invalid location",
     Output::Empty,
     kLevitus + "@half.dat"},
    // flagsdump: an empty file is an empty list; no file at all is a failure
    {"flagsdump", {"-I@missing.esf"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open edit save file"},
    {"flagsdump", {"-I@folder.esf"}, QZ_ERROR_OPEN_FAIL, Where::Err, "it is a folder"},
    {"flagsdump", {"-I@empty.esf"}, 0, Where::Err, nullptr},
    // seismicdump, seismicstats
    {"seismicdump", {"-I@missing.sgy"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open segy file"},
    {"seismicdump", {"-I@folder.sgy"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open segy file"},
    {"seismicdump", {"-I@empty.sgy"}, QZ_ERROR_READ_EOF, Where::Err, "Read error"},
    {"seismicdump", {"-I@half.sgy"}, 0, Where::Err, "cut short inside a trace", Output::Any},
    {"seismicstats", {"-I@missing.sgy"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open segy file"},
    {"seismicstats", {"-I@folder.sgy"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open segy file"},
    {"seismicstats", {"-I@empty.sgy"}, QZ_ERROR_READ_EOF, Where::Err, "Read error"},
    {"seismicstats", {"-I@half.sgy"}, 0, Where::Err, "cut short inside a trace", Output::Any},
    // sweeprecords: its messages go to its listing stream, standard output
    {"sweeprecords", {"-I@missing.raw"}, QZ_ERROR_OPEN_FAIL, Where::Out, "not initialized for reading", Output::Any},
    {"sweeprecords", {"-I@folder.all", "-F24"}, QZ_ERROR_OPEN_FAIL, Where::Out, "not initialized", Output::Any},
    {"sweeprecords", {"-I@empty.all", "-F24", "-O1"}, QZ_ERROR_MISSING_DATA, Where::Err, "No Hydrosweep DS records",
     Output::Any},
    {"sweeprecords", {"-I@half.all", "-F58"}, QZ_ERROR_BAD_FORMAT, Where::Out, "Format 58 is unacceptable", Output::Any},
    {"sweeprecords", {"-I@half.all", "-F21", "-O1"}, QZ_ERROR_MISSING_DATA, Where::Out, "0 survey data records listed",
     Output::Any},
    {"sweeprecords", {"-I@half.all", "-F24", "-O2"}, QZ_ERROR_MISSING_DATA, Where::Out, "0 comment records listed",
     Output::Any},
    // usersettings: a value no program can use is not written
    {"usersettings", {"-L5"}, kUsage, Where::Err, "longitude convention"},
    {"usersettings", {"-T-5"}, kUsage, Where::Err, "time gap above 0"},
    {"usersettings", {"-Tnan"}, kUsage, Where::Err, "option -T"},
    // nanstrip: its Part fixes exit 0 and no messages; a fragment is dropped
    {"nanstrip", {}, 0, Where::Err, nullptr, Output::Empty, {}, ""},
    {"nanstrip", {}, 0, Where::Err, nullptr, Output::Any, {}, kOneAndAHalfTriplets},
    // velprofdump
    {"velprofdump", {"-I@missing.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"velprofdump", {"-I@folder.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"velprofdump", {"-I@missing.qz-1"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open data list file"},
    {"velprofdump", {"-I@empty.all", "-F58"}, QZ_ERROR_MISSING_DATA, Where::Err, "No data records read"},
    {"velprofdump", {"-I@half.all", "-F9999"}, QZ_ERROR_BAD_FORMAT, Where::Err, "Illegal format identifier"},
    {"velprofdump", {"-I@half.all", "-C"}, 0, Where::Err, "cut short inside a datagram", Output::Any},
    // A sound speed area of fewer than four numbers is not half applied.
    {"velprofdump", {"-I@half.all", "-F58", "-S", "-R1/2/"}, kUsage, Where::Err, "option -R"},
    {"velprofdump", {"-I@half.all", "-F58", "-S", "-Rabc"}, kUsage, Where::Err, "option -R"},
    // attitudeoffsetfit
    {"attitudeoffsetfit", {"-I@missing.all", "-R0/1/0/1"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"attitudeoffsetfit", {"-I@missing.qz-1", "-R0/1/0/1"}, QZ_ERROR_OPEN_FAIL, Where::Err,
     "Unable to open data list file"},
    {"attitudeoffsetfit", {"-I@half.all", "-F9999", "-R0/1/0/1"}, QZ_ERROR_BAD_FORMAT, Where::Err,
     "regarding input format 9999"},
    {"attitudeoffsetfit", {"-I@half.all", "-F58"}, QZ_ERROR_BAD_PARAMETER, Where::Err, "cannot make bins"},
    // Without -R a missing input was reported as an area of no width.
    {"attitudeoffsetfit", {"-I@missing.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "cannot read"},
    {"attitudeoffsetfit", {"-I@half.all", "-F58", "-R0/1/0/1"}, 0, Where::Err, "cut short inside a datagram"},
    // waypointclock (its route is the first thing it reads)
    {"waypointclock", {"-R@missing.rte"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open route file"},
    {"waypointclock", {"-R@folder.dat"}, 4, Where::Err, "No line start or line end waypoints"},
    {"waypointclock", {"-R@empty.dat"}, 4, Where::Err, "No line start or line end waypoints"},
    {"waypointclock", {"-R@half.dat"}, 4, Where::Err, "No line start or line end waypoints"},
    // gnsswaterlevel
    {"gnsswaterlevel", {"-I@missing.all", "-O-"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file", Output::Any},
    {"gnsswaterlevel", {"-I@missing.qz-1", "-O-"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open data list file",
     Output::Any},
    {"gnsswaterlevel", {"-I@half.all", "-F9999"}, QZ_ERROR_BAD_FORMAT, Where::Err, "Illegal format identifier"},
    {"gnsswaterlevel", {"-I@half.all", "-F58", "-O@folder.dat"}, QZ_ERROR_OPEN_FAIL, Where::Err,
     "Unable to open tide output file"},
    {"gnsswaterlevel", {"-I@half.all", "-F58", "-O-"}, 0, Where::Err, "cut short inside a datagram", Output::Any},
    // attitudelagfind (its listing programs are not on the test's PATH)
    {"attitudelagfind", {"-I@half.all", "-F58", "-T0/-2/2"}, QZ_ERROR_BAD_PARAMETER, Where::Err, "at least 2 time lags"},
    {"attitudelagfind", {"-I@half.all", "-F58", "-O@folder.dat/x"}, QZ_ERROR_OPEN_FAIL, Where::Err,
     "Unable to run tracktable", Output::Empty, "PATH=@folder.dat"},
    // vehtrack: an input it cannot open, or inputs without records, end the run with no output
    {"vehtrack", {"--input-nav-file=@missing.txt", "--input-rov-file=@folder.dat", "--output=@out.txt"},
     QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open NAV file"},
    {"vehtrack", {"--input-nav-file=@half.dat", "--input-rov-file=@empty.dat", "--output=@out.txt", "--verbose"},
     QZ_ERROR_MISSING_DATA, Where::Err, "read no navigation fixes", Output::Any},
    // acoustictrackfix
    {"acoustictrackfix", {"-I@missing.txt", "-U@half.dat"}, QZ_ERROR_OPEN_FAIL, Where::Err,
     "Unable to Open Navigation File"},
    {"acoustictrackfix", {"-I@folder.dat", "-U@half.dat"}, QZ_ERROR_MISSING_DATA, Where::Err, "No navigation read"},
    {"acoustictrackfix", {"-I@half.dat", "-U@half.dat"}, QZ_ERROR_MISSING_DATA, Where::Err, "No navigation read"},
    {"acoustictrackfix", {"-I@empty.dat"}, QZ_ERROR_MISSING_DATA, Where::Err, "No navigation read"},
    // inertialrework (its Part fixes exit 1 for a log it cannot open)
    {"inertialrework", {"--input=@missing.log"}, 1, Where::Err, "Unable to open log file"},
    {"inertialrework", {"--input=@folder.dat", "--verbose"}, 1, Where::Err, "Unable to open log file"},
    {"inertialrework", {"--input=@empty.dat", "--verbose"}, QZ_ERROR_BAD_FORMAT, Where::Err, "not an INS log"},
    {"inertialrework", {"--input=@half.dat", "--verbose"}, QZ_ERROR_BAD_FORMAT, Where::Err, "not an INS log"},
    // swathstats, swathtable, swathconvert, tracktable, grdtrack
    {"swathstats", {"-I@missing.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"swathstats", {"-I@folder.all", "-O"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"swathstats", {"-I@missing.qz-1"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open data list file"},
    {"swathstats", {"-I@half.all", "-F9999"}, QZ_ERROR_BAD_FORMAT, Where::Err, "Illegal format identifier"},
    {"swathstats", {"-I@empty.all", "-F58"}, 0, Where::Err, nullptr, Output::Any},
    {"swathstats", {"-I@half.all", "-M0/0"}, kUsage, Where::Err, "-M nx/ny"},
    // Once wrapped or cut to a mask that fits: 5/4294967299 as 5 by 3.
    {"swathstats", {"-I@half.all", "-M5/4294967299"}, kUsage, Where::Err, "option -M"},
    {"swathstats", {"-I@half.all", "-M5/3x"}, kUsage, Where::Err, "option -M"},
    // Once the format guessed from the name, or cut to another number.
    {"swathstats", {"-I@half.all", "-Fabc"}, kUsage, Where::Err, "option -F"},
    {"swathstats", {"-I@half.all", "-F1e308"}, kUsage, Where::Err, "option -F"},
    {"swathtable", {"-I@half.all", "-F4294967354"}, kUsage, Where::Err, "option -F"},
    {"swathstats", {"-I@half.all"}, 0, Where::Err, "cut short inside a datagram", Output::Any},
    {"swathtable", {"-I@missing.all"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"swathtable", {"-I@half.all", "-F9999"}, QZ_ERROR_BAD_FORMAT, Where::Err, "Illegal format identifier"},
    {"swathtable", {"-I@half.all", "-OXQ"}, kUsage, Where::Err, "does not know the fields"},
    {"swathtable", {"-I@half.all", "-OXYz"}, 0, Where::Err, "cut short inside a datagram", Output::Any},
    {"swathconvert", {"-I@missing.all", "-F58/71", "-O@out.qz71"}, QZ_ERROR_OPEN_FAIL, Where::Err,
     "Unable to open file"},
    {"swathconvert", {"-I@half.all", "-F58/71", "-O@missing.dir/out.qz71"}, QZ_ERROR_OPEN_FAIL, Where::Err,
     "not initialized for writing"},
    {"swathconvert", {"-I@half.all", "-F58/71", "-O@half.all"}, QZ_ERROR_BAD_PARAMETER, Where::Err,
     "will not write its output over its input"},
    {"swathconvert", {"-I@half.all", "-F58/9999", "-O@out.qz71"}, QZ_ERROR_BAD_FORMAT, Where::Err,
     "cannot convert format 58 to format 9999"},
    // Once read as far as the digits went: 58/71x wrote format 71, 5x8/71 read format 5.
    {"swathconvert", {"-I@half.all", "-F58/71x", "-O@out.qz71"}, kUsage, Where::Err, "option -F"},
    {"swathconvert", {"-I@half.all", "-F5x8/71", "-O@out.qz71"}, kUsage, Where::Err, "option -F"},
    {"swathconvert", {"-I@half.all", "-F58/71/3", "-O@out.qz71"}, kUsage, Where::Err, "option -F"},
    {"swathconvert", {"-I@half.all", "-F58/71", "-O@out.qz71"}, 0, Where::Err, "cut short inside a datagram"},
    {"tracktable", {"-I@missing.all", "-K18"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to open file"},
    {"tracktable", {"-I@half.all", "-N9"}, kUsage, Where::Err, "navigation channels 0 to 3"},
    // A negative or unreadable channel, or a kind past an int, is no default.
    {"tracktable", {"-I@half.all", "-N-1"}, kUsage, Where::Err, "navigation channels 0 to 3"},
    {"tracktable", {"-I@half.all", "-Nabc"}, kUsage, Where::Err, "option -N"},
    {"tracktable", {"-I@half.all", "-K4294967314"}, kUsage, Where::Err, "option -K"},
    {"tracktable", {"-I@half.all", "-K18"}, 0, Where::Err, "cut short inside a datagram", Output::Any},
    {"grdtrack", {"-G@missing.grd"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to read grid", Output::Empty, {}, "1 2\n"},
    {"grdtrack", {"-G@folder.dat"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to read grid", Output::Empty, {}, "1 2\n"},
    {"grdtrack", {"-G@empty.dat"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to read grid", Output::Empty, {}, "1 2\n"},
    {"grdtrack", {"-G@half.dat"}, QZ_ERROR_OPEN_FAIL, Where::Err, "Unable to read grid", Output::Empty, {}, "1 2\n"},
    {"grdtrack", {}, kUsage, Where::Err, "needs a grid"},
};

std::string expand(const std::string &text, const std::string &dir) {
  std::string out;
  for (char c : text) {
    if (c == '@')
      out += dir + "/";
    else
      out += c;
  }
  return out;
}

std::string first_half(const std::string &path) {
  const std::string bytes = qzu::test::read_file(path);
  return bytes.substr(0, bytes.size() / 2);
}

std::string testdata(const std::string &relative) {
  return std::string(QZ_TESTDATA_DIR) + "/" + relative;
}

class UtilityBadInput : public testing::Test {
 protected:
  void SetUp() override {
    for (const char *f : {"folder.all", "folder.dat", "folder.qz-1", "folder.esf", "folder.sgy", "home"})
      ASSERT_TRUE(fs::create_directory(dir.path(f)));
    for (const char *f : {"empty.all", "empty.dat", "empty.qz-1", "empty.esf", "empty.sgy"})
      qzu::test::write_file(dir.path(f), "");
    const std::string all = testdata("all/em710_g.all");
    const std::string sgy = testdata("segy/small.sgy");
    ASSERT_TRUE(fs::exists(all)) << all;
    ASSERT_TRUE(fs::exists(sgy)) << sgy;
    qzu::test::write_file(dir.path("half.all"), first_half(all));
    qzu::test::write_file(dir.path("half.sgy"), first_half(sgy));
    qzu::test::write_file(dir.path("half.dat"), std::string(1 << 20, '\0'));
  }
  qzu::test::TempDir dir;
};

// "nan" in any case as a word of its own (not inside "nanstrip").
bool has_nan_word(const std::string &text) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  for (std::size_t i = 0; i + 3 <= text.size(); i++) {
    if ((text[i] | 0x20) != 'n' || (text[i + 1] | 0x20) != 'a' || (text[i + 2] | 0x20) != 'n') continue;
    if ((i == 0 || !letter(text[i - 1])) && (i + 3 == text.size() || !letter(text[i + 3]))) return true;
  }
  return false;
}

// Runs one row in the case folder and checks what it promises.
void check(const Row &row, const std::string &dir) {
  std::string trace = row.program;
  for (const auto &a : row.args) trace += " " + a;
  SCOPED_TRACE(trace);
  qzu::test::RunOptions options;
  options.cwd = dir;
  options.env = {{"HOME", dir + "/home"}};
  if (!row.env.empty()) {
    const auto eq = row.env.find('=');
    options.env.emplace_back(row.env.substr(0, eq), expand(row.env.substr(eq + 1), dir));
  }
  options.input = row.input;
  options.timeout_seconds = 60;
  std::vector<std::string> args;
  for (const auto &a : row.args) args.push_back(expand(a, dir));
  const qzu::test::RunResult r = qzu::test::run(row.program, args, options);

  EXPECT_EQ(r.status, row.status) << r.err << r.out;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  // No NaN among the results; a message may echo the "nan" a user typed.
  EXPECT_FALSE(has_nan_word(r.out)) << r.out;
  if (row.message != nullptr) {
    EXPECT_NE((row.where == Where::Err ? r.err : r.out).find(row.message), std::string::npos)
        << "stderr: " << r.err << "\nstdout: " << r.out;
  }
  if (row.out == Output::Empty) {
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(UtilityBadInput, EveryRow) {
  for (const Row &row : kRows) check(row, dir.path());
  // Refused settings never reached the defaults file.
  EXPECT_FALSE(fs::exists(dir.path("home/.sonarcore_defaults")));
}

// Careless values of numeric options: each value of a case is given to the
// option after the case's arguments, and each is refused as the case says.
struct ValueCase {
  const char *program;
  std::vector<std::string> args;
  const char *option;  // the value follows at once ("-T" or "--interval=")
  std::vector<std::string> values;
  int status;
  const char *message;
  Output out = Output::Empty;  // some programs put their usage on standard output
};

const std::vector<ValueCase> kValueCases = {
    // Lags that do not rise: no step between them, or one that is not a number.
    {"attitudelagfind",
     {"-I@half.all", "-F58", "-N5", "-Oout"},
     "-T",
     {"41/2/-2", "41/1/1", "41/-1e308/1e308", "41/3"},
     kUsage,
     "option -T"},
    // An area that is no number, is read as far as its digits go, or is
    // turned round: once no bound at all, or one that held nothing.
    {"valuebins",
     {"-I@half.all", "-F58"},
     "-R",
     {"nan/31/44/45", "1,5/31/44/45", "30/31/44/45x", "30/31/44/45/46", "31/30/44/45", "30/31/45/44"},
     kUsage,
     "option -R",
     Output::Any},
    {"attitudeoffsetfit",
     {"-I@half.all", "-F58"},
     "-R",
     {"1,5/31/44/45", "-inf/31/44/45", "30/31/45/44"},
     kUsage,
     "option -R"},
    {"velprofdump", {"-I@half.all", "-F58", "-S"}, "-R", {"nan/31/44/45", "5abc/31/44/45"}, kUsage, "option -R"},
    // A value range turned round once counted the values in the wrong bins.
    {"valuebins",
     {"-I@half.all", "-F58"},
     "-D",
     {"128/0", "1/-1e308"},
     QZ_ERROR_BAD_PARAMETER,
     "minimum below maximum"},
    // A symbol size the plotter is given as "inf".
    {"scatterscript", {}, "-ISc", {"1e308:@half.dat", "5e307:@half.dat"}, kUsage, "option -I"},
    // An offset whose sum over an interval's heights overflowed: a tide of inf.
    {"gnsswaterlevel", {"-I@half.all", "-F58", "-O-"}, "-R", {"1e308", "-1e300"}, kUsage, "option -R"},
    {"gnsswaterlevel", {"-I@half.all", "-F58", "-O-"}, "--offset=", {"1e299"}, kUsage, "option --offset"},
    // A cell wider than the world once made a grid with nodes 1e303 degrees east.
    {"surfacebuilder", {"-I@half.all", "-O@out"}, "-E", {"1e308", "5/1e10"}, QZ_ERROR_BAD_PARAMETER, "no grid spans"},
    // A buffer the library never makes was written as if it would be used.
    {"usersettings", {}, "-B", {"1048577", "2147483647"}, kUsage, "option -B"},
    // Numbers past an int once wrapped round: 4294969316 was the year 2020.
    {"vehtrack",
     {"--input-nav-file=@half.dat", "--output=@out.txt"},
     "--rov-dive-start=",
     {"4294969316/9/13/12/26/45", "2020/4294967305/13/12/26/45"},
     kUsage,
     "option --rov-dive-start"},
    {"vehtrack",
     {"--input-nav-file=@half.dat", "--output=@out.txt"},
     "--rov-dive-end=",
     {"2020/9/13/12/26/4294967341"},
     kUsage,
     "option --rov-dive-end"},
    // A zone is a number and one letter: once 1e308/N was zone 1.
    {"vehtrack",
     {"--input-nav-file=@half.dat", "--output=@out.txt"},
     "--utm-zone=",
     {"1e308/N", "1,5/N", "5abc/N", "10/"},
     kUsage,
     "option --utm-zone"},
    {"filelistwalk", {"-I@empty.qz-1"}, "-R", {"nan/31/44/45", "31/30/44/45"}, kUsage, "option -R", Output::Any},
    // A bar too wide for the plotter's axis was drawn as nothing, with success.
    {"barscript", {"-I@half.dat"}, "-C", {"8e307"}, kUsage, "option -C"},
    // Real numbers are decimal: hexadecimal was read, 0x10 as 16.
    {"barscript", {"-I@half.dat"}, "-C", {"0x10"}, kUsage, "option -C"},
    {"attenuationcalc", {}, "-F", {"-0X8"}, kUsage, "option -F"},
    {"valuebins", {"-I@half.all", "-F58"}, "-D", {"0/0x80"}, kUsage, "option -D", Output::Any},
    // A year the library cannot convert was printed as 0 seconds.
    {"epochconvert", {}, "-T", {"1929/12/31/23/59/59.5", "3001/01/01", "0x7d8/6/5"}, kUsage, "option -T"},
    {"epochconvert", {}, "-M", {"0x10"}, kUsage, "option -M"},
};

TEST_F(UtilityBadInput, CarelessOptionValues) {
  for (const ValueCase &c : kValueCases) {
    for (const std::string &value : c.values) {
      Row row{c.program, c.args, c.status, Where::Err, c.message, c.out};
      row.args.push_back(c.option + value);
      check(row, dir.path());
    }
  }
  EXPECT_FALSE(fs::exists(dir.path("home/.sonarcore_defaults")));
}

TEST_F(UtilityBadInput, EveryUtilityHasRows) {
  std::set<std::string> with_rows;
  for (const Row &row : kRows) with_rows.insert(row.program);
  int programs = 0;
  for (const auto &entry : fs::directory_iterator(fs::path(QZ_SOURCE_DIR) / "utilities")) {
    if (entry.path().extension() != ".cpp") continue;
    ++programs;
    EXPECT_TRUE(with_rows.count(entry.path().stem().string())) << entry.path().stem() << " has no row";
  }
  EXPECT_GT(programs, 0);
}

}  // namespace

}  // namespace test_bad_input
