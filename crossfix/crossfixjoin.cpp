// crossfixjoin: merges two navigation-adjustment projects, copies a project
// into a new one and edits a project (ties, crossings, surveys,
// triangulation) from the command line. Every outside program runs without
// a shell; file copies and log joins are done here.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <cstdarg>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "crossfix/crossfix_internal.hpp"
#include "crossfix/crossfix_io.h"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_name_util.h"
#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kProgram = "crossfixjoin";
constexpr const char *kVersion = "1.0.0beta01";
// Upper bound on c.mods. handle tests it before it parses an editing option, so a command past the
// limit is dropped with a message and the run goes on with the first 1000.
constexpr int kModsMax = 1000;

// Thrown to end the run with a status once everything is released.
struct Terminate {
  // main returns this value as the exit status of the process.
  int status;
};

// One editing command as scanned, kept until the project is loaded. mode is the number
// Editor::apply switches on; the other fields are filled as far as that mode's argument gives them
// and otherwise stay zero. So "3/5" means section 0 of files 3 and 5, and a global tie given
// without a nav point means nav point 0.
struct Mod {
  int mode = 0;
  int survey1 = 0, file1 = 0, section1 = 0, snav1 = 0;
  int survey2 = 0, file2 = 0, section2 = 0;
  double xoffset = 0, yoffset = 0, zoffset = 0;
  double xsigma = 0, ysigma = 0, zsigma = 0;
  // Threshold in seconds for mode 30; parse_time has already applied the unit letter.
  double dt = 0;
};

// What scan_options collects. The triangulation settings and min_section_length stand once for the
// whole run, not per command: edits start after the last option is read, so when such an option is
// repeated its last value also holds for the commands given before it.
struct Controls {
  int verbose = 0;
  int help = 0;
  int inputbase_set = 0, inputadd_set = 0, output_set = 0;
  std::string inputbase, inputadd, output;
  int import_set = 0, export_set = 0;
  std::string import_path, export_path;
  std::vector<Mod> mods;
  // 0 when no triangulation is asked for, 1 to keep triangle files that exist and are not empty, 2
  // to build them anew.
  int triangulate_mode = 0;
  double triangulate_scale = 0;
  double min_section_length = 0;
};

// ---------------------------------------------------------------- options

enum class Arg { none, required, optional };
// How an option is handled once its argument is known.
enum class Kind {
  verbose, help, input, output, import_list, export_list, tri_scale,
  global_tie, global_tie_mode, file_section, ends, set_tie, one_int, two_slash, zoffset_block, by_time,
  unset_tie, plain, merge_surveys, triangulate, triangulate_all, triangulate_section, short_section
};
// What handle prints when the argument does not parse: reported repeats the option with its
// argument, min_length has a text of its own, none and silent print nothing. The command is
// dropped in each case, and the run goes on.
enum class OnFail { reported, none, silent, min_length };
// Wording of the message past kModsMax: long_form repeats the argument, short_form gives the name
// alone.
enum class OnFull { long_form, short_form };

// One row per long option. scan_options matches name and uses arg to decide whether a value
// belongs to it; handle and parse_argument then work from kind, mode and which, so a new option of
// an existing kind needs a row here and, for a new mode, a case in Editor::apply.
struct Option {
  const char *name;
  Arg arg;
  Kind kind;
  // Becomes Mod::mode, except for Kind::set_tie, where the parser picks 8, 9 or 10 from the form
  // of the argument. It is 0 for the options that add no Mod.
  int mode;
  const char *msgname;  // name in messages
  OnFail fail;
  OnFull full;
  int which = 0;        // field a one-number argument fills: 0 file1, 1 survey1
};

// Modes 11 to 28 must stay in runs of three, in the order XYZ, XY, Z, because Editor::tie_modes
// works out both the target and the kind of tie from the number by division. Two rows may share a
// mode: the two spellings that unset all ties are both 36, and triangulate and triangulate-all are
// both 45 and differ in their Kind.
constexpr Option kOptions[] = {
    {"verbose", Arg::none, Kind::verbose, 0, "", OnFail::none, OnFull::short_form},
    {"help", Arg::none, Kind::help, 0, "", OnFail::none, OnFull::short_form},
    {"input", Arg::required, Kind::input, 0, "", OnFail::none, OnFull::short_form},
    {"output", Arg::required, Kind::output, 0, "", OnFail::none, OnFull::short_form},
    {"set-global-tie", Arg::required, Kind::global_tie, 1, "set-global-tie", OnFail::reported, OnFull::long_form},
    {"set-global-tie-xyz", Arg::required, Kind::global_tie_mode, 2, "set-global-tie-xyz", OnFail::reported,
     OnFull::long_form},
    {"set-global-tie-xyonly", Arg::required, Kind::global_tie_mode, 3, "set-global-tie-xy", OnFail::reported,
     OnFull::long_form},
    {"set-global-tie-zonly", Arg::required, Kind::global_tie_mode, 4, "set-global-tie-z", OnFail::reported,
     OnFull::long_form},
    {"unset-global-tie", Arg::required, Kind::file_section, 5, "unset-global-tie", OnFail::reported,
     OnFull::long_form},
    {"unset-all-global-ties", Arg::none, Kind::plain, 6, "unset-all-global-ties", OnFail::none, OnFull::short_form},
    {"add-crossing", Arg::required, Kind::ends, 7, "add-crossing", OnFail::reported, OnFull::long_form},
    {"set-tie", Arg::required, Kind::set_tie, 8, "set-tie", OnFail::reported, OnFull::long_form},
    {"set-tie-xyz", Arg::required, Kind::ends, 11, "set-tie-xyz", OnFail::reported, OnFull::long_form},
    {"set-tie-xyonly", Arg::required, Kind::ends, 12, "set-tie-xy", OnFail::reported, OnFull::long_form},
    {"set-tie-zonly", Arg::required, Kind::ends, 13, "set-tie-z", OnFail::reported, OnFull::long_form},
    {"set-ties-xyz-all", Arg::none, Kind::plain, 14, "set-ties-xyz-all", OnFail::none, OnFull::short_form},
    {"set-ties-xyonly-all", Arg::none, Kind::plain, 15, "set-ties-xyonly-all", OnFail::none, OnFull::short_form},
    {"set-ties-zonly-all", Arg::none, Kind::plain, 16, "set-ties-zonly-all", OnFail::none, OnFull::short_form},
    {"set-ties-xyz-with-file", Arg::required, Kind::one_int, 17, "set-ties-xyz-with-file", OnFail::reported,
     OnFull::long_form, 0},
    {"set-ties-xyonly-with-file", Arg::required, Kind::one_int, 18, "set-ties-xyonly-with-file", OnFail::reported,
     OnFull::long_form, 0},
    {"set-ties-zonly-with-file", Arg::required, Kind::one_int, 19, "set-ties-zonly-with-file", OnFail::reported,
     OnFull::long_form, 0},
    {"set-ties-xyz-with-survey", Arg::required, Kind::one_int, 20, "set-ties-xyz-with-survey", OnFail::reported,
     OnFull::long_form, 1},
    {"set-ties-xyonly-with-survey", Arg::required, Kind::one_int, 21, "set-ties-xyonly-with-survey",
     OnFail::reported, OnFull::long_form, 1},
    {"set-ties-zonly-with-survey", Arg::required, Kind::one_int, 22, "set-ties-zonly-with-survey", OnFail::reported,
     OnFull::long_form, 1},
    {"set-ties-xyz-by-survey", Arg::required, Kind::one_int, 23, "set-ties-xyz-by-survey", OnFail::reported,
     OnFull::long_form, 1},
    {"set-ties-xyonly-by-survey", Arg::required, Kind::one_int, 24, "set-ties-xyonly-by-survey", OnFail::reported,
     OnFull::long_form, 1},
    {"set-ties-zonly-by-survey", Arg::required, Kind::one_int, 25, "set-ties-zonly-by-survey", OnFail::reported,
     OnFull::long_form, 1},
    {"set-ties-xyz-by-block", Arg::required, Kind::two_slash, 26, "set-ties-xyz-with-block", OnFail::reported,
     OnFull::long_form},
    {"set-ties-xyonly-by-block", Arg::required, Kind::two_slash, 27, "set-ties-xyonly-with-block", OnFail::reported,
     OnFull::long_form},
    {"set-ties-zonly-by-block", Arg::required, Kind::two_slash, 28, "set-ties-zonly-by-block", OnFail::reported,
     OnFull::long_form},
    {"set-ties-zoffset-by-block", Arg::required, Kind::zoffset_block, 29, "set-ties-zoffset-with-block",
     OnFail::reported, OnFull::long_form},
    {"set-ties-xyonly-by-time", Arg::required, Kind::by_time, 30, "set-ties-xyonly-by-time", OnFail::reported,
     OnFull::long_form},
    {"unset-tie", Arg::required, Kind::unset_tie, 31, "unset-tie", OnFail::reported, OnFull::long_form},
    {"unset-ties-with-file", Arg::required, Kind::one_int, 32, "unset-ties-with-file", OnFail::reported,
     OnFull::long_form, 0},
    {"unset-ties-with-survey", Arg::required, Kind::one_int, 33, "unset-ties-with-survey", OnFail::reported,
     OnFull::long_form, 1},
    {"unset-ties-by-survey", Arg::required, Kind::one_int, 34, "unset-ties-by-survey", OnFail::reported,
     OnFull::long_form, 1},
    {"unset-ties-by-block", Arg::required, Kind::two_slash, 35, "unset-ties-by-block", OnFail::reported,
     OnFull::long_form},
    // The argument is never read; it is optional so that the next word is
    // never taken as one.
    {"unset-ties-all", Arg::optional, Kind::plain, 36, "unset-ties-all", OnFail::none, OnFull::long_form},
    {"unset-all-ties", Arg::optional, Kind::plain, 36, "unset-all-ties", OnFail::none, OnFull::long_form},
    {"skip-unset-crossings", Arg::none, Kind::plain, 37, "skip-unset-crossings", OnFail::none, OnFull::short_form},
    {"unset-skipped-crossings", Arg::none, Kind::plain, 38, "unset-skipped-crossings", OnFail::none,
     OnFull::short_form},
    {"unset-skipped-crossings-by-block", Arg::required, Kind::file_section, 39, "unset-skipped-crossings-by-block",
     OnFail::silent, OnFull::short_form},
    {"unset-skipped-crossings-between-surveys", Arg::none, Kind::plain, 40,
     "unset-skipped-crossings-between-surveys", OnFail::none, OnFull::short_form},
    {"insert-discontinuity", Arg::required, Kind::file_section, 41, "insert-discontinuity", OnFail::silent,
     OnFull::short_form},
    {"merge-surveys", Arg::required, Kind::merge_surveys, 42, "merge-surveys", OnFail::reported, OnFull::long_form},
    {"reimport-file", Arg::required, Kind::one_int, 43, "reimport-file", OnFail::silent, OnFull::short_form, 0},
    {"reimport-all-files", Arg::none, Kind::plain, 44, "reimport-all-files", OnFail::none, OnFull::short_form},
    {"import-tie-list", Arg::required, Kind::import_list, 0, "", OnFail::none, OnFull::short_form},
    {"export-tie-list", Arg::required, Kind::export_list, 0, "", OnFail::none, OnFull::short_form},
    {"triangulate", Arg::none, Kind::triangulate, 45, "triangulate", OnFail::none, OnFull::short_form},
    {"triangulate-all", Arg::none, Kind::triangulate_all, 45, "triangulate-all", OnFail::none, OnFull::short_form},
    {"triangulate-section", Arg::required, Kind::triangulate_section, 46, "triangulate-section", OnFail::reported,
     OnFull::long_form},
    {"triangulate-scale", Arg::required, Kind::tri_scale, 0, "triangulate-scale", OnFail::reported,
     OnFull::long_form},
    {"unset-short-section-ties", Arg::required, Kind::short_section, 47, "unset-short-section-ties",
     OnFail::min_length, OnFull::short_form},
    {"skip-short-section-crossings", Arg::required, Kind::short_section, 48, "skip-short-section-crossings",
     OnFail::min_length, OnFull::short_form},
};
// A row added or lost stops the build until this number is changed with it. usage_text is a
// separate list that this check does not cover.
static_assert(std::size(kOptions) == 55);

// The option list here is kept by hand beside kOptions; an option added to the table does not show
// up in the help until it is entered here as well.
std::string usage_text() {
  static constexpr const char *kLines[] = {
      "[--input=project_path", "--output=project_path",
      "--set-global-tie=file:section[:snav]/xoffset/yoffset/zoffset[/xsigma/ysigma/zsigma]",
      "--set-global-tie-xyz=file:section[:snav]", "--set-global-tie-xyonly=file:section[:snav]",
      "--set-global-tie-zonly=file:section[:snav]", "--unset-global-tie=file:section", "--unset-all-global-ties",
      "--add-crossing=file1:section1/file2:section2", "--set-tie=file1/file2/xoffset/yoffset/zoffset",
      "--set-tie=file1:section1/file2:section2/xoffset/yoffset/zoffset",
      "--set-tie=file1:section1/file2:section2/xoffset/yoffset/zoffset/xsigma/ysigma/zsigma",
      "--set-tie-xyz=file1:section1/file2:section2", "--set-tie-xyonly=file1:section1/file2:section2",
      "--set-tie-zonly=file1:section1/file2:section2", "--set-ties-xyz-all", "--set-ties-xyonly-all",
      "--set-ties-zonly-all", "--set-ties-xyz-with-file=file", "--set-ties-xyonly-with-file=file",
      "--set-ties-zonly-with-file=file", "--set-ties-xyz-with-survey=survey", "--set-ties-xyonly-with-survey=survey",
      "--set-ties-zonly-with-survey=survey", "--set-ties-xyz-by-survey=survey", "--set-ties-xyonly-by-survey=survey",
      "--set-ties-zonly-by-survey=survey", "--set-ties-xyz-by-block=survey1/survey2",
      "--set-ties-xyonly-by-block=survey1/survey2", "--set-ties-zonly-by-block=survey1/survey2",
      "--set-ties-zoffset-by-block=survey1/survey2/zoffset", "--set-ties-xyonly-by-time=timethreshold",
      "--unset-tie=file1:section1/file2:section2", "--unset-ties-with-file=file", "--unset-ties-with-survey=survey",
      "--unset-ties-by-survey=survey", "--unset-ties-by-block=survey1/survey2", "--unset-all-ties",
      "--skip-unset-crossings", "--unset-skipped-crossings", "--unset-skipped-crossings-by-block=survey1/survey2",
      "--unset-skipped-crossings-between-surveys", "--insert-discontinuity=file:section",
      "--merge-surveys=survey1:survey2", "--reimport-file=file", "--reimport-all-files", "--import-tie-list=file",
      "--export-tie-list=file", "--triangulate", "--triangulate-all", "--triangulate-scale=scale",
      "--triangulate-section=file:section",
      "--unset-short-section-ties=min_length\t--skip-short-section-crossings=min_length\t--verbose --help]"};
  std::string text = "crossfixjoin --input=project_path ";
  for (const char *line : kLines) {
    text += "\n\t";
    text += line;
  }
  return text + "\n";
}

// Fills the first pattern that converts all its fields; count is the
// number of conversions expected of each.
bool parse_ends(const char *arg, Mod &m) {
  // "3:1/5:2" fills all four fields. "3/5" stops at the missing colon after one conversion, but
  // file1 is stored by then, which is why m is reset before the second pattern runs.
  if (std::sscanf(arg, "%d:%d/%d:%d", &m.file1, &m.section1, &m.file2, &m.section2) == 4) return true;
  m = Mod{};
  if (std::sscanf(arg, "%d/%d", &m.file1, &m.file2) == 2) {
    m.section1 = m.section2 = 0;
    return true;
  }
  return false;
}

// Tries the forms from most fields to fewest. sscanf stops at the first mismatch and reports how
// many fields it had, so a shorter pattern tried early would accept a longer argument and lose its
// sigmas. Example: "3:1/5:2/10/20/-1" gives 7 of 10, then 1 of 8, then 7 of 7, which makes it mode
// 9. Each retry starts from a fresh Mod, since a failed pattern leaves the fields it reached
// filled in.
bool parse_set_tie(const char *arg, Mod &m) {
  Mod t;
  if (std::sscanf(arg, "%d:%d/%d:%d/%lf/%lf/%lf/%lf/%lf/%lf", &t.file1, &t.section1, &t.file2, &t.section2,
                  &t.xoffset, &t.yoffset, &t.zoffset, &t.xsigma, &t.ysigma, &t.zsigma) == 10) {
    // Mode 8 means the sigmas came from the command line; Editor::set_tie then writes them to
    // existing ties too.
    t.mode = 8;
  } else if (t = Mod{}; std::sscanf(arg, "%d/%d/%lf/%lf/%lf/%lf/%lf/%lf", &t.file1, &t.file2, &t.xoffset,
                                    &t.yoffset, &t.zoffset, &t.xsigma, &t.ysigma, &t.zsigma) == 8) {
    t.mode = 8;
  } else if (t = Mod{}; std::sscanf(arg, "%d:%d/%d:%d/%lf/%lf/%lf", &t.file1, &t.section1, &t.file2, &t.section2,
                                    &t.xoffset, &t.yoffset, &t.zoffset) == 7) {
    t.mode = 9;
  } else if (t = Mod{}; std::sscanf(arg, "%d/%d/%lf/%lf/%lf", &t.file1, &t.file2, &t.xoffset, &t.yoffset,
                                    &t.zoffset) == 5) {
    t.mode = 9;
  } else if (t = Mod{};
             std::sscanf(arg, "%d:%d/%d:%d///%lf", &t.file1, &t.section1, &t.file2, &t.section2, &t.zoffset) == 5) {
    // Mode 10 carries a z offset alone, so that set_tie leaves the x and y offsets of existing
    // ties as they are.
    t.mode = 10;
  } else if (t = Mod{}; std::sscanf(arg, "%d/%d///%lf", &t.file1, &t.file2, &t.zoffset) == 3) {
    t.mode = 9;
  } else {
    return false;
  }
  // Sigmas for the forms that carry none. In set_tie they reach a newly made tie only; with mode 9
  // or 10 an existing tie keeps the sigmas it has.
  if (t.mode != 8) {
    t.xsigma = 10;
    t.ysigma = 10;
    t.zsigma = 1;
  }
  // The caller's Mod is written on success alone, so partly converted values do not reach it.
  m = t;
  return true;
}

// Same longest-first order as parse_set_tie, with and without a nav point. "3:4/1.5/2/0.5" gives 2
// of 9, 5 of 8, 2 of 6 and then 5 of 5: file 3, section 4, nav point 0, offsets 1.5, 2 and 0.5,
// with the default sigmas 10, 10 and 0.5.
bool parse_global_tie(const char *arg, Mod &m) {
  Mod t;
  if (std::sscanf(arg, "%d:%d:%d/%lf/%lf/%lf/%lf/%lf/%lf", &t.file1, &t.section1, &t.snav1, &t.xoffset, &t.yoffset,
                  &t.zoffset, &t.xsigma, &t.ysigma, &t.zsigma) == 9) {
  } else if (t = Mod{}; std::sscanf(arg, "%d:%d/%lf/%lf/%lf/%lf/%lf/%lf", &t.file1, &t.section1, &t.xoffset,
                                    &t.yoffset, &t.zoffset, &t.xsigma, &t.ysigma, &t.zsigma) == 8) {
  } else if (t = Mod{}; std::sscanf(arg, "%d:%d:%d/%lf/%lf/%lf", &t.file1, &t.section1, &t.snav1, &t.xoffset,
                                    &t.yoffset, &t.zoffset) == 6) {
    t.xsigma = 10, t.ysigma = 10, t.zsigma = 0.5;
  } else if (t = Mod{}; std::sscanf(arg, "%d:%d/%lf/%lf/%lf", &t.file1, &t.section1, &t.xoffset, &t.yoffset,
                                    &t.zoffset) == 5) {
    t.xsigma = 10, t.ysigma = 10, t.zsigma = 0.5;
  } else {
    return false;
  }
  m = t;
  return true;
}

// A number with an optional unit letter, in seconds.
bool parse_time(const char *arg, double &dt) {
  char *end = nullptr;
  const double v = std::strtod(arg, &end);
  // end still at arg means that no number was read. Values that are not finite are refused as
  // well, since the gap test of mode 30 compares against this number.
  if (end == arg || !std::isfinite(v)) return false;
  // Looks at one character after the number: "1.5d" gives 1.5 * 86400 = 129600 seconds and "2h"
  // gives 7200. 'm' stands for minutes. With no letter, or one not listed, the number is taken as
  // seconds.
  switch (*end) {
    case 'y': dt = v * 31536000.0; break;
    case 'd': dt = v * 86400.0; break;
    case 'h': dt = v * 3600.0; break;
    case 'm': dt = v * 60.0; break;
    default: dt = v; break;
  }
  return true;
}

// Numbers are decimal, as in every other program's options: scanf and
// strtod would also read hexadecimal ("0x10" as 16), "inf" and "nan". The
// number that starts each field of the argument (fields end at '/' and ':')
// must read through the frame's number reader.
bool decimal_numbers(std::string_view arg) {
  for (;;) {
    const size_t end = arg.find_first_of("/:");
    const std::string field(arg.substr(0, end));
    // strtod is used here just to measure how far a number reaches at the start of the field. That
    // stretch alone goes to read_numbers, so the unit in "2h" does not count against it, while
    // "0x10" is measured as four characters and passed on whole.
    char *stop = nullptr;
    (void)std::strtod(field.c_str(), &stop);
    double number = 0;
    const auto length = static_cast<size_t>(stop - field.c_str());
    // A field with no number at its start has length 0 and passes: the empty fields of "3/5///2"
    // are legal, and whether a number was needed there is for the patterns of the option to
    // decide.
    if (length > 0 && qzu::read_numbers(field.substr(0, length).c_str(), {&number, 1}, 1) == 0) return false;
    if (end == std::string_view::npos) return true;
    // Steps over the field and its separator. The last field finds no separator and has returned
    // above, so end + 1 stays within arg.
    arg.remove_prefix(end + 1);
  }
}

// Parses the argument of an editing option into m; false when it does not parse.
bool parse_argument(const Option &o, const char *arg, Mod &m, double &value) {
  // An optional argument is never read.
  if (o.arg == Arg::required && !decimal_numbers(arg)) return false;
  // The patterns judge by the number of conversions, so text after the last field is not looked
  // at. On failure m may hold some of the fields; handle throws it away then.
  switch (o.kind) {
    case Kind::global_tie: return parse_global_tie(arg, m);
    case Kind::global_tie_mode:
      if (std::sscanf(arg, "%d:%d:%d", &m.file1, &m.section1, &m.snav1) == 3) return true;
      // "3:4" has filled file1 and section1 in the three-field attempt. The reset makes the second
      // attempt start clean, with snav1 at 0.
      m = Mod{};
      return std::sscanf(arg, "%d:%d", &m.file1, &m.section1) == 2;
    case Kind::file_section:
      // Mode 39 shares this kind because its argument has the same shape, but its two numbers are
      // surveys, not a file and a section.
      if (o.mode == 39) return std::sscanf(arg, "%d:%d", &m.survey1, &m.survey2) == 2;
      return std::sscanf(arg, "%d:%d", &m.file1, &m.section1) == 2;
    case Kind::triangulate_section: return std::sscanf(arg, "%d:%d", &m.file1, &m.section1) == 2;
    case Kind::ends: return parse_ends(arg, m);
    case Kind::set_tie: return parse_set_tie(arg, m);
    case Kind::unset_tie: return std::sscanf(arg, "%d:%d/%d:%d", &m.file1, &m.section1, &m.file2, &m.section2) == 4;
    // which comes from the option's row and selects the field, so the file and survey forms share
    // one parser.
    case Kind::one_int: return std::sscanf(arg, "%d", o.which == 0 ? &m.file1 : &m.survey1) == 1;
    case Kind::two_slash: return std::sscanf(arg, "%d/%d", &m.survey1, &m.survey2) == 2;
    case Kind::zoffset_block: return std::sscanf(arg, "%d/%d/%lf", &m.survey1, &m.survey2, &m.zoffset) == 3;
    case Kind::by_time: return parse_time(arg, m.dt);
    case Kind::merge_surveys:
      // In 64 bits: the last int has no next survey.
      return std::sscanf(arg, "%d/%d", &m.survey1, &m.survey2) == 2 &&
             static_cast<long long>(m.survey2) == static_cast<long long>(m.survey1) + 1;
    // These two fill value instead of m; handle stores it in Controls.
    case Kind::tri_scale:
    case Kind::short_section: return std::sscanf(arg, "%lf", &value) == 1;
    default: return true;
  }
}

// A path that does not fit its 1024-character field is refused, never cut.
bool path_fits(const char *what, const std::string &path) {
  // Strictly less, so that the terminating null still fits a field of CRFX_TEXT characters.
  if (path.size() < CRFX_TEXT) return true;
  std::fprintf(stderr, "The %s path is too long (%zu characters, at most %d):\n\t%s\n", what, path.size(),
               CRFX_TEXT - 1, path.c_str());
  return false;
}

// Handles one option with its argument (null when none). Returns false on
// a usage error.
bool handle(Controls &c, const Option &o, const char *arg) {
  // An option without an argument gets the empty string here, which keeps the messages and the
  // parsers below free of null checks.
  const std::string a = arg != nullptr ? arg : "";
  switch (o.kind) {
    case Kind::verbose: c.verbose++; return true;
    case Kind::help: c.help = 1; return true;
    case Kind::input:
      if (!path_fits("project", a)) return false;
      // The first --input names the base project and the second the one to add. A third is
      // reported and ignored but still returns true, so it does not count as a usage error.
      if (!c.inputbase_set) {
        c.inputbase_set = 1;
        c.inputbase = a;
      } else if (!c.inputadd_set) {
        c.inputadd_set = 1;
        c.inputadd = a;
      } else {
        std::fprintf(stderr, "Input projects already set:\n\t%s\n\t%s\nProject %s ignored...\n\n",
                     c.inputbase.c_str(), c.inputadd.c_str(), a.c_str());
      }
      return true;
    case Kind::output:
      if (!path_fits("project", a)) return false;
      if (!c.output_set) {
        c.output_set = 1;
        c.output = a;
      } else {
        std::fprintf(stderr, "Output project already set:\n\t%s\nProject %s ignored\n\n", c.output.c_str(),
                     a.c_str());
      }
      return true;
    case Kind::import_list:
      if (!path_fits("tie list", a)) return false;
      c.import_set = 1;
      c.import_path = a;
      return true;
    case Kind::export_list:
      if (!path_fits("tie list", a)) return false;
      c.export_set = 1;
      c.export_path = a;
      return true;
    default: break;
  }

  // From here on the option is an editing command or one of its settings. Returning true after a
  // message means that one bad command is left out and the others still run; a usage error would
  // end the run before a project is opened.
  if (static_cast<int>(c.mods.size()) >= kModsMax) {
    if (o.full == OnFull::long_form)
      std::fprintf(stderr, "Maximum number of mod commands reached:\n\t--%s=%s command ignored\n\n", o.msgname,
                   a.c_str());
    else
      std::fprintf(stderr, "Maximum number of mod commands reached:\n\t%s command ignored\n\n", o.msgname);
    return true;
  }
  Mod m;
  double value = 0;
  if (!parse_argument(o, a.c_str(), m, value)) {
    if (o.fail == OnFail::reported)
      std::fprintf(stderr, "Failure to parse --%s=%s\n\tmod command ignored\n\n", o.msgname, a.c_str());
    else if (o.fail == OnFail::min_length)
      std::fprintf(stderr, "Minimum section length not parsed:\n\t%s command ignored\n\n", o.msgname);
    return true;
  }
  // The scale is a setting for modes 45 and 46 and has no edit of its own, so no Mod is added.
  if (o.kind == Kind::tri_scale) {
    c.triangulate_scale = value;
    return true;
  }
  // Modes 47 and 48 read the length from Controls, not from their Mod.
  if (o.kind == Kind::short_section) c.min_section_length = value;
  if (o.kind == Kind::triangulate) c.triangulate_mode = 1;
  // A single section is rebuilt even if its triangle file exists, as with triangulate-all.
  if (o.kind == Kind::triangulate_all || o.kind == Kind::triangulate_section) c.triangulate_mode = 2;
  // parse_set_tie has already chosen between 8, 9 and 10; the table's mode would wipe out that
  // choice.
  if (o.kind != Kind::set_tie) m.mode = o.mode;
  c.mods.push_back(m);
  return true;
}

// Long options in the usual manner: unique prefixes, --name=value or
// --name value; words that are not options are skipped. Returns the number
// of usage errors.
int scan_options(int argc, char **argv, Controls &c) {
  int errors = 0;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // Skips plain words, a lone "-" and everything after "--". The value of an option in the
    // --name value form does not come through here, as the loop has stepped over it.
    if (options_end || word.size() < 2 || word[0] != '-') continue;
    if (word == "--") {
      options_end = true;
      continue;
    }
    // -H asks for help as in every other program.
    if (word == "-H" || word == "-h") {
      c.help = 1;
      continue;
    }
    // Single-dash words other than -h and -H are errors, and are counted so that the rest of the
    // line is still checked and reported in the same run.
    if (word[1] != '-') {
      std::fprintf(stderr, "%s: invalid option -- '%s'\n", kProgram, argv[i] + 1);
      errors++;
      continue;
    }
    const std::string_view body = word.substr(2);
    const size_t eq = body.find('=');
    // With no '=' eq is npos and substr takes the whole body.
    const std::string_view name = body.substr(0, eq);
    const Option *found = nullptr;
    int matches = 0;
    for (const Option &o : kOptions) {
      // An exact name ends the search and wins over longer names that begin with it: "--set-tie"
      // is taken as such although set-tie-xyz and set-ties-xyz-all begin the same way.
      if (name == o.name) {
        found = &o;
        matches = 1;
        break;
      }
      // Counts the names the word could be short for. "--ver" fits verbose alone; "--set-tie-xy"
      // fits both set-tie-xyz and set-tie-xyonly and is refused as ambiguous. The empty name of
      // "--=x" would be a prefix of every row, so it is kept out and ends up as unrecognized.
      if (!name.empty() && std::string_view(o.name).substr(0, name.size()) == name) {
        found = &o;
        matches++;
      }
    }
    if (matches == 0) {
      std::fprintf(stderr, "%s: unrecognized option '%s'\n", kProgram, argv[i]);
      errors++;
      continue;
    }
    if (matches > 1) {
      std::fprintf(stderr, "%s: option '%s' is ambiguous\n", kProgram, argv[i]);
      errors++;
      continue;
    }
    const char *arg = nullptr;
    if (eq != std::string_view::npos) {
      if (found->arg == Arg::none) {
        std::fprintf(stderr, "%s: option '--%s' doesn't allow an argument\n", kProgram, found->name);
        errors++;
        continue;
      }
      // Skips the two dashes, the name and the '='. For "--input=a" eq is 5, so arg points at
      // offset 8, the "a". It points into argv and so outlives the scan.
      arg = argv[i] + 2 + eq + 1;
    } else if (found->arg == Arg::required) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: option '--%s' requires an argument\n", kProgram, found->name);
        errors++;
        continue;
      }
      // Takes the next word whatever it looks like, even one that begins with dashes, and moves i
      // past it so that it is not scanned as an option. An option whose argument is optional does
      // not get here; its value has to follow an '='.
      arg = argv[++i];
    }
    if (!handle(c, *found, arg)) errors++;
  }
  return errors;
}

void print_controls(const Controls &c) {
  std::fprintf(stderr, "\ndbg2  Program <%s>\n", kProgram);
  std::fprintf(stderr, "dbg2  QZ-suite Version %s\n", kVersion);
  std::fprintf(stderr, "dbg2  Control Parameters:\n");
  // Both helpers pad the label to 28 characters so that the values line up.
  auto number = [](const char *label, int v) { std::fprintf(stderr, "dbg2       %-28s%d\n", label, v); };
  auto text = [](const char *label, const std::string &v) {
    std::fprintf(stderr, "dbg2       %-28s%s\n", label, v.c_str());
  };
  number("verbose:", c.verbose);
  number("help:", c.help);
  number("project_inputbase_set:", c.inputbase_set);
  text("project_inputbase_path:", c.inputbase);
  number("project_inputadd_set:", c.inputadd_set);
  text("project_inputadd_path:", c.inputadd);
  number("project_output_set:", c.output_set);
  text("project_output_path:", c.output);
  number("import_tie_list_set:", c.import_set);
  text("import_tie_list_path:", c.import_path);
  number("export_tie_list_set:", c.export_set);
  text("export_tie_list_path:", c.export_path);
  number("num_mods:", static_cast<int>(c.mods.size()));
  std::fprintf(stderr,
               "dbg2       mod# mode survey1 file1 section1 survey2 file2 section2 xoffset yoffset zoffset xsigma "
               "ysigma zsigma dt\n");
  for (size_t i = 0; i < c.mods.size(); ++i) {
    const Mod &m = c.mods[i];
    std::fprintf(stderr, "dbg2       mods[%d]: %d  %d %d %d   %d %d %d  %f %f %f  %f %f %f  %f\n", static_cast<int>(i),
                 m.mode, m.survey1, m.file1, m.section1, m.survey2, m.file2, m.section2, m.xoffset, m.yoffset,
                 m.zoffset, m.xsigma, m.ysigma, m.zsigma, m.dt);
  }
}

// Appends printf-style text.
[[gnu::format(printf, 2, 3)]] void append(std::string &out, const char *format, ...) {
  // Large enough for usual lines, so that the string below is allocated just for long ones.
  // vsnprintf returns the full length even when it cuts the text, which is how a cut is noticed.
  char buf[2048];
  va_list ap;
  va_start(ap, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return;
  // n does not count the terminating null: 2047 characters fit the buffer, 2048 do not and take
  // the second pass.
  if (static_cast<size_t>(n) < sizeof buf) {
    out.append(buf, static_cast<size_t>(n));
    return;
  }
  std::string big(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf has used up ap, so the argument list must be started again before it is
  // read a second time.
  va_start(ap, format);
  std::vsnprintf(big.data(), big.size(), format, ap);
  va_end(ap);
  out.append(big.data(), static_cast<size_t>(n));
}

// Tie lists separate their fields by blanks: a file name with a blank in it
// cannot be told from the fields around it.
bool has_blank(const char *name) {
  // These are the characters at which the %1023s of import_list ends a name, so a name without
  // them comes back from a list in one piece.
  return std::strpbrk(name, " \t\r\n\v\f") != nullptr;
}

// Counts words split at white space; import_list compares the result with the number of fields a
// line should have.
size_t word_count(const std::string &line) {
  std::istringstream in(line);
  size_t n = 0;
  for (std::string w; in >> w;) ++n;
  return n;
}

// Writes `text` as the whole of `path` through a temporary file beside it,
// renamed over it only when every byte is written.
bool replace_file(const std::string &path, const std::string &text) {
  qzu::OutputFile out;
  if (!out.open(path)) return false;
  if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size()) return false;
  return out.commit();
}

[[noreturn]] void terminate_run(int status) {
  std::fprintf(stderr, "\nProgram <%s> Terminated\n", kProgram);
  // Throws instead of calling exit so that the stack unwinds: the Release object in run then
  // closes the projects before main returns the status.
  throw Terminate{status};
}

// ---------------------------------------------------------------- edits

struct Editor {
  // The project being edited, which is the output project of run. Its crossings vector can hold
  // spare entries past num_crossings, so loops go by the counts in the project and not by the size
  // of the vector.
  crfx_project &p;
  const Controls &c;
  // The run's own error variable. What the section loads leave in it can become the exit status.
  int &error;
  int triangles_unwritten = 0;  // sections triangulated whose file could not be written

  bool has_section(int f, int s) const {
    // section() indexes without a check. File and section numbers typed by the user go through
    // this test first, so a number out of range makes a command do nothing.
    return f >= 0 && f < p.num_files && s >= 0 && s < p.files[f].num_sections;
  }
  crfx_section &section(int f, int s) { return p.files[f].sections[s]; }
  // Gives -1 for a file number out of range, so that a crossing with a bad file id can still be
  // printed.
  int survey(int f) const { return f >= 0 && f < p.num_files ? p.files[f].block : -1; }

  // A pair of sections has one crossing, found whichever way round the ends are given. The
  // crossing returned may therefore hold them in the opposite order to the arguments; import_list
  // turns its tie round in that case. Gives -1 when there is none.
  int find_crossing(int f1, int s1, int f2, int s2) const {
    for (int i = 0; i < p.num_crossings; ++i) {
      const crfx_crossing &x = p.crossings[i];
      if ((x.file_id_1 == f1 && x.section_1 == s1 && x.file_id_2 == f2 && x.section_2 == s2) ||
          (x.file_id_1 == f2 && x.section_1 == s2 && x.file_id_2 == f1 && x.section_2 == s1))
        return i;
    }
    return -1;
  }

  void print_crossing(const char *prefix, int i) const {
    const crfx_crossing &x = p.crossings[i];
    std::fprintf(stderr, "%s%d  %2.2d:%4.4d:%4.4d   %2.2d:%4.4d:%4.4d\n", prefix, i, survey(x.file_id_1),
                 x.file_id_1, x.section_1, survey(x.file_id_2), x.file_id_2, x.section_2);
  }

  // Appends a crossing without ties and returns its index. The resize may move the whole vector,
  // so references into p.crossings taken before this call must not be used after it; set_tie and
  // import_list take theirs afterwards. Callers look with find_crossing first, as nothing here
  // stops a duplicate.
  int add_crossing(int f1, int s1, int f2, int s2) {
    if (p.num_crossings >= p.num_crossings_alloc) {
      p.num_crossings_alloc = p.num_crossings + CRFX_ALLOC_NUM;
      p.crossings.resize(p.num_crossings_alloc, crfx_crossing{});
    }
    crfx_crossing &x = p.crossings[p.num_crossings];
    // The entry may be a spare one, so it is cleared before the ends are set.
    x = crfx_crossing{};
    x.file_id_1 = f1, x.section_1 = s1, x.file_id_2 = f2, x.section_2 = s2;
    p.num_crossings++;
    print_crossing("Added crossing: ", p.num_crossings - 1);
    return p.num_crossings - 1;
  }

  // Takes the three numbers from the caller so that mode 30 can print two times and their gap in
  // the same layout; the overload below passes the offsets of the tie.
  void tie_line(const char *prefix, int ci, int ti, double a, double b, double z) const {
    const crfx_crossing &x = p.crossings[ci];
    const crfx_tie &t = x.ties[ti];
    std::fprintf(stderr, "%s%d:%d  %2.2d:%4.4d:%4.4d:%2.2d   %2.2d:%4.4d:%4.4d:%2.2d  %.3f %.3f %.3f\n", prefix, ci, ti,
                 survey(x.file_id_1), x.file_id_1, x.section_1, t.snav_1, survey(x.file_id_2), x.file_id_2,
                 x.section_2, t.snav_2, a, b, z);
  }
  void tie_line(const char *prefix, int ci, int ti) const {
    const crfx_tie &t = p.crossings[ci].ties[ti];
    tie_line(prefix, ci, ti, t.offset_x_m, t.offset_y_m, t.offset_z_m);
  }
  void tie_ends(const char *prefix, int ci, int ti) const {
    const crfx_crossing &x = p.crossings[ci];
    const crfx_tie &t = x.ties[ti];
    std::fprintf(stderr, "%s%d:%d  %2.2d:%4.4d:%4.4d:%2.2d   %2.2d:%4.4d:%4.4d:%2.2d\n", prefix, ci, ti,
                 survey(x.file_id_1), x.file_id_1, x.section_1, t.snav_1, survey(x.file_id_2), x.file_id_2,
                 x.section_2, t.snav_2);
  }

  // Per-nav-point tie counts follow every added or dropped tie.
  void count_tie(const crfx_crossing &x, const crfx_tie &t, int delta) {
    // Ends that name no section or a nav point out of range are left out of the count, so a bad id
    // cannot write outside snav_num_ties. The same test applies for +1 and -1, which keeps adding
    // and dropping the same tie in balance.
    if (has_section(x.file_id_1, x.section_1) && t.snav_1 >= 0 && t.snav_1 < CRFX_SNAV_NUM)
      section(x.file_id_1, x.section_1).snav_num_ties[t.snav_1] += delta;
    if (has_section(x.file_id_2, x.section_2) && t.snav_2 >= 0 && t.snav_2 < CRFX_SNAV_NUM)
      section(x.file_id_2, x.section_2).snav_num_ties[t.snav_2] += delta;
  }

  // Takes the ties off the nav point counts while num_ties still covers them, then off the project
  // total. Leaves x.status alone: modes 47 and 48 set it themselves afterwards.
  void drop_ties(crfx_crossing &x) {
    for (int t = 0; t < x.num_ties; ++t) count_tie(x, x.ties[t], -1);
    p.num_ties -= x.num_ties;
    x.num_ties = 0;
  }

  // Appends a tie between the two nav points; the caller checks the room.
  int append_tie(int ci, int snav1, int snav2) {
    // Precondition: num_ties is below CRFX_NTIE_MAX. set_tie calls this for a crossing with no
    // ties, and import_list tests the limit before it gets here.
    crfx_crossing &x = p.crossings[ci];
    const int ti = x.num_ties++;
    x.ties[ti] = crfx_tie{};
    x.ties[ti].snav_1 = snav1;
    x.ties[ti].snav_2 = snav2;
    count_tie(x, x.ties[ti], +1);
    p.num_ties++;
    // The first tie of an unset crossing moves it into the analyzed totals. The test has to come
    // before the status is overwritten, and a second tie on the same crossing finds it set and
    // does not count again.
    if (x.status == CRFX_CROSSING_UNSET) {
      p.num_crossings_analyzed++;
      if (x.truecrossing) p.num_truecrossings_analyzed++;
    }
    x.status = CRFX_CROSSING_SET;
    return ti;
  }

  // Degrees per metre at the middle latitude of the two sections. With one section from 10 to 12
  // degrees and the other from 14 to 16, the scale is taken at 0.25 * 52 = 13. Offsets in metres
  // are multiplied by the scale to get degrees, and divided by it to go back.
  void scales(const crfx_crossing &x, double &mtodeglon, double &mtodeglat) {
    const crfx_section &a = section(x.file_id_1, x.section_1), &b = section(x.file_id_2, x.section_2);
    qz_coor_scale(c.verbose, 0.25 * (a.latmin + a.latmax + b.latmin + b.latmax), &mtodeglon, &mtodeglat);
  }

  // Nav point times, current inversion offsets and the model states, as
  // every set or imported tie gets them.
  void refresh_tie(const crfx_crossing &x, crfx_tie &t, double mtodeglon, double mtodeglat) {
    // a and b are the ends in the stored order of the crossing, and offsets are second end minus
    // first. Both nav points must be valid indexes here, as they are used without a check, so
    // snav_1 and snav_2 have to be set before this is called.
    const crfx_section &a = section(x.file_id_1, x.section_1), &b = section(x.file_id_2, x.section_2);
    t.snav_1_time_d = a.snav_time_d[t.snav_1];
    t.snav_2_time_d = b.snav_time_d[t.snav_2];
    t.inversion_offset_x = b.snav_lon_offset[t.snav_2] - a.snav_lon_offset[t.snav_1];
    t.inversion_offset_y = b.snav_lat_offset[t.snav_2] - a.snav_lat_offset[t.snav_1];
    t.inversion_offset_x_m = t.inversion_offset_x / mtodeglon;
    t.inversion_offset_y_m = t.inversion_offset_y / mtodeglat;
    t.inversion_offset_z_m = b.snav_z_offset[t.snav_2] - a.snav_z_offset[t.snav_1];
    t.inversion_status = 0;
    // A changed tie makes both results stale. The inversion is marked out of date just when it was
    // current, so that another state it may hold is not overwritten.
    p.grid_status = CRFX_MODEL_OUTOFDATE;
    if (p.inversion_status == CRFX_MODEL_CURRENT) p.inversion_status = CRFX_MODEL_OUTOFDATE;
  }

  // Describes the uncertainty as three lengths along the unit vectors x, y and z. Imported ties
  // bring their own axes and do not come through here.
  static void set_sigmas(crfx_tie &t, double sx, double sy, double sz) {
    t.sigmar1 = sx;
    t.sigmax1[0] = 1, t.sigmax1[1] = 0, t.sigmax1[2] = 0;
    t.sigmar2 = sy;
    t.sigmax2[0] = 0, t.sigmax2[1] = 1, t.sigmax2[2] = 0;
    t.sigmar3 = sz;
    t.sigmax3[0] = 0, t.sigmax3[1] = 0, t.sigmax3[2] = 1;
  }

  static void clear_globaltie(crfx_globaltie &g) {
    g = crfx_globaltie{};
    // Zero is a valid nav point, so an unset global tie has to hold -1 rather than the zero of the
    // empty value.
    g.snav = -1;
  }

  void global_tie(const Mod &m) {
    // Indexed by mode; the two empty entries fill the places of 0 and 1, and mode 1 prints its
    // longer line itself.
    static constexpr const char *kEcho[] = {"", "", "\nCommand set-global-tie-xyz=%4.4d:%4.4d:%4.4d\n",
                                            "\nCommand set-global-tie-xyonly=%4.4d:%4.4d:%4.4d\n",
                                            "\nCommand set-global-tie-zonly=%4.4d:%4.4d:%4.4d\n"};
    if (m.mode == 1)
      std::fprintf(stderr, "\nCommand set-global-tie=%4.4d:%4.4d:%4.4d/%.3f/%.3f/%.3f/%.3f/%.3f/%.3f\n", m.file1,
                   m.section1, m.snav1, m.xoffset, m.yoffset, m.zoffset, m.xsigma, m.ysigma, m.zsigma);
    else
      std::fprintf(stderr, kEcho[m.mode], m.file1, m.section1, m.snav1);
    if (!has_section(m.file1, m.section1)) return;
    crfx_section &s = section(m.file1, m.section1);
    crfx_globaltie &g = s.globaltie;
    // The nav point is checked against the points the section really has. If it is out of range
    // the command takes away the tie that was there instead of keeping it.
    const bool valid = m.snav1 >= 0 && m.snav1 < s.num_snav;
    if (m.mode == 1) {
      // Mode 1 replaces the tie as a whole, so nothing of an earlier one is left when the nav
      // point is refused.
      clear_globaltie(g);
      if (valid) {
        double mtodeglon = 0, mtodeglat = 0;
        qz_coor_scale(c.verbose, 0.5 * (s.latmin + s.latmax), &mtodeglon, &mtodeglat);
        g.status = CRFX_TIE_XYZ;
        g.snav = m.snav1;
        // The offset is kept twice, in degrees and in metres; both must be set together so that
        // they describe the same shift.
        g.offset_x = mtodeglon * m.xoffset;
        g.offset_y = mtodeglat * m.yoffset;
        g.offset_x_m = m.xoffset;
        g.offset_y_m = m.yoffset;
        g.offset_z_m = m.zoffset;
        g.sigma_x = m.xsigma;
        g.sigma_y = m.ysigma;
        g.sigma_z = m.zsigma;
      }
    } else if (valid) {
      // Modes 2, 3 and 4 give status 1, 2 and 3. Just the kind and the nav point change; offsets
      // and sigmas already stored in the tie are kept.
      g.status = m.mode - 1;
      g.snav = m.snav1;
    } else {
      g.status = 0;
      g.snav = -1;
    }
  }

  void set_tie(const Mod &m) {
    if (m.mode == 8)
      std::fprintf(stderr, "\nCommand set-tie=%4.4d:%4.4d/%4.4d:%4.4d/%.3f/%.3f/%.3f/%.3f/%.3f/%.3f\n", m.file1,
                   m.section1, m.file2, m.section2, m.xoffset, m.yoffset, m.zoffset, m.xsigma, m.ysigma, m.zsigma);
    else if (m.mode == 9)
      std::fprintf(stderr, "\nCommand set-tie=%4.4d:%4.4d/%4.4d:%4.4d/%.3f/%.3f/%.3f\n", m.file1, m.section1, m.file2,
                   m.section2, m.xoffset, m.yoffset, m.zoffset);
    else
      std::fprintf(stderr, "\nCommand set-tie=%4.4d:%4.4d/%4.4d:%4.4d///%.3f\n", m.file1, m.section1, m.file2,
                   m.section2, m.zoffset);
    if (!has_section(m.file1, m.section1) || !has_section(m.file2, m.section2)) return;
    int ci = find_crossing(m.file1, m.section1, m.file2, m.section2);
    if (ci < 0) ci = add_crossing(m.file1, m.section1, m.file2, m.section2);
    // Taken after add_crossing, which may have moved the vector.
    crfx_crossing &x = p.crossings[ci];
    bool fresh = false;
    // A crossing without ties gets one at the middle nav point of each section: with 10 and 7
    // points these are points 5 and 3. fresh makes the loop below fill in the values that modes 9
    // and 10 would otherwise leave as they are in an existing tie.
    if (x.num_ties == 0) {
      const int ti = append_tie(ci, section(x.file_id_1, x.section_1).num_snav / 2,
                                section(x.file_id_2, x.section_2).num_snav / 2);
      tie_ends("Added tie: ", ci, ti);
      fresh = true;
    }
    double mtodeglon = 0, mtodeglat = 0;
    scales(x, mtodeglon, mtodeglat);
    // The command names a pair of sections and not a tie, so it applies to every tie of the
    // crossing.
    for (int ti = 0; ti < x.num_ties; ++ti) {
      crfx_tie &t = x.ties[ti];
      t.status = CRFX_TIE_XYZ;
      // Mode 10 brings no x and y, so an existing tie keeps its own; a fresh one takes the zeros
      // of the Mod.
      if (fresh || m.mode == 8 || m.mode == 9) {
        t.offset_x = mtodeglon * m.xoffset;
        t.offset_y = mtodeglat * m.yoffset;
        t.offset_x_m = m.xoffset;
        t.offset_y_m = m.yoffset;
      }
      t.offset_z_m = m.zoffset;
      if (fresh || m.mode == 8) set_sigmas(t, m.xsigma, m.ysigma, m.zsigma);
      // Comes after the nav points and offsets are set, and also marks the grid and the inversion
      // as out of date.
      refresh_tie(x, t, mtodeglon, mtodeglat);
      tie_line("Set tie offsets:       ", ci, ti);
    }
  }

  template <class Pick>
  void set_modes(int mode, Pick pick, bool only_changed) {
    // mode doubles as the index of the label and as the status stored, so it has to be 1, 2 or 3.
    static constexpr const char *kLabel[] = {"", "Set tie mode XYZ:      ", "Set tie mode XY-only:  ",
                                             "Set tie mode Z-only:   "};
    for (int ci = 0; ci < p.num_crossings; ++ci) {
      crfx_crossing &x = p.crossings[ci];
      if (!pick(x)) continue;
      for (int ti = 0; ti < x.num_ties; ++ti) {
        // Used by the commands for all crossings, so that ties already of this kind are not listed
        // as changed.
        if (only_changed && x.ties[ti].status == mode) continue;
        x.ties[ti].status = mode;
        tie_line(kLabel[mode], ci, ti);
      }
    }
  }

  bool either_in_file(const crfx_crossing &x, int f) const { return x.file_id_1 == f || x.file_id_2 == f; }
  bool either_in_survey(const crfx_crossing &x, int s) const {
    return survey(x.file_id_1) == s || survey(x.file_id_2) == s;
  }
  bool both_in_survey(const crfx_crossing &x, int s) const {
    return survey(x.file_id_1) == s && survey(x.file_id_2) == s;
  }
  // The order of the two surveys does not matter. With a equal to b it picks the crossings inside
  // that survey, as both_in_survey does.
  bool between(const crfx_crossing &x, int a, int b) const {
    const int s1 = survey(x.file_id_1), s2 = survey(x.file_id_2);
    return (s1 == a && s2 == b) || (s1 == b && s2 == a);
  }

  void tie_modes(const Mod &m) {
    static constexpr const char *kEchoEnds[] = {"\nCommand set-tie-xyz=%4.4d:%4.4d/%4.4d:%4.4d\n",
                                                "\nCommand set-tie-xy=%4.4d:%4.4d/%4.4d:%4.4d\n",
                                                "\nCommand set-tie-z=%4.4d:%4.4d/%4.4d:%4.4d\n"};
    static constexpr const char *kEchoAll[] = {"\nCommand set-ties-xyz-all=%4.4d\n", "\nCommand set-ties-xy-all=%4.4d\n",
                                               "\nCommand set-ties-z-all=%4.4d\n"};
    static constexpr const char *kEchoFile[] = {"\nCommand set-ties-xyz-with-file=%4.4d\n",
                                                "\nCommand set-ties-xy-with-file=%4.4d\n",
                                                "\nCommand set-ties-z-with-file=%4.4d\n"};
    static constexpr const char *kEchoWithSurvey[] = {"\nCommand set-ties-xyz-with-survey=%2.2d\n",
                                                      "\nCommand set-ties-xy-with-survey=%2.2d\n",
                                                      "\nCommand set-ties-z-with-survey=%2.2d\n"};
    static constexpr const char *kEchoBySurvey[] = {"\nCommand set-ties-xyz-by-survey=%2.2d\n",
                                                    "\nCommand set-ties-xy-by-survey=%2.2d\n",
                                                    "\nCommand set-ties-z-by-survey=%2.2d\n"};
    static constexpr const char *kEchoBlock[] = {"\nCommand set-ties-xyz-by-block=%2.2d/%2.2d\n",
                                                 "\nCommand set-ties-xy-by-block=%2.2d/%2.2d\n",
                                                 "\nCommand set-ties-z-by-block=%2.2d/%2.2d\n"};
    // Six targets with three kinds each, starting at mode 11. Mode 24 gives (24 - 11) / 3 = 4 and
    // (24 - 11) % 3 = 1: the by-survey group with tie mode 2, XY. The numbers in kOptions must
    // keep to this layout.
    const int group = (m.mode - 11) / 3, k = (m.mode - 11) % 3, mode = k + 1;
    switch (group) {
      case 0: {
        std::fprintf(stderr, kEchoEnds[k], m.file1, m.section1, m.file2, m.section2);
        const int ci = find_crossing(m.file1, m.section1, m.file2, m.section2);
        // Picks the one crossing by its address. ci is tested first, so that -1 from a failed
        // search is not used as an index and the command then changes nothing.
        set_modes(mode, [&](const crfx_crossing &x) { return ci >= 0 && &x == &p.crossings[ci]; }, false);
        break;
      }
      case 1:
        std::fprintf(stderr, kEchoAll[k], m.file1);
        set_modes(mode, [](const crfx_crossing &) { return true; }, true);
        break;
      case 2:
        std::fprintf(stderr, kEchoFile[k], m.file1);
        set_modes(mode, [&](const crfx_crossing &x) { return either_in_file(x, m.file1); }, false);
        break;
      case 3:
        std::fprintf(stderr, kEchoWithSurvey[k], m.survey1);
        set_modes(mode, [&](const crfx_crossing &x) { return either_in_survey(x, m.survey1); }, false);
        break;
      case 4:
        std::fprintf(stderr, kEchoBySurvey[k], m.survey1);
        set_modes(mode, [&](const crfx_crossing &x) { return both_in_survey(x, m.survey1); }, false);
        break;
      default:
        std::fprintf(stderr, kEchoBlock[k], m.survey1, m.survey2);
        set_modes(mode, [&](const crfx_crossing &x) { return between(x, m.survey1, m.survey2); }, false);
        break;
    }
  }

  template <class Pick>
  void drop_where(const char *line, Pick pick) {
    for (int ci = 0; ci < p.num_crossings; ++ci) {
      crfx_crossing &x = p.crossings[ci];
      // Crossings without ties are passed over before pick is asked, so they are not listed as
      // unset.
      if (x.num_ties <= 0 || !pick(x)) continue;
      print_crossing(line, ci);
      drop_ties(x);
    }
  }

  template <class Pick>
  void unskip_where(Pick pick) {
    for (int ci = 0; ci < p.num_crossings; ++ci) {
      crfx_crossing &x = p.crossings[ci];
      if (!pick(x)) continue;
      if (x.status == CRFX_CROSSING_SKIP) x.status = CRFX_CROSSING_UNSET;
      std::fprintf(stderr, "Unset skipped crossing:   %d:%d  %2.2d:%4.4d:%4.4d   %2.2d:%4.4d:%4.4d\n", ci, -99999,
                   survey(x.file_id_1), x.file_id_1, x.section_1, survey(x.file_id_2), x.file_id_2, x.section_2);
    }
  }

  void triangulate_one(int f, int s) {
    if (c.verbose >= 1) std::fprintf(stderr, "Triangulating section %2.2d:%4.4d ", f, s);
    void *raw = nullptr, *swath = nullptr;
    // The load keeps triangles it could not write and says so; the error it
    // leaves tells this run it did not make what was asked.
    if (crossfix_section_load(c.verbose, &p, f, s, &raw, &swath, p.files[f].sections[s].num_pings, &error) ==
            QZ_SUCCESS &&
        error != QZ_ERROR_NONE)
      triangles_unwritten++;
    int unload_error = 0;
    // Gets a variable of its own so that unloading cannot overwrite the error of the load, which
    // run still needs for its status.
    crossfix_section_unload(c.verbose, &raw, &swath, &unload_error);
  }

  void triangulate_all() {
    // Must be set before the first load, as the loads work from the project.
    p.triangle_scale = c.triangulate_scale;
    for (int f = 0; f < p.num_files; ++f) {
      for (int s = 0; s < p.files[f].num_sections; ++s) {
        const std::string tri = crossfix_section_path(p, f, s) + ".tri";
        const qz::sys::FileStatus st = qz::sys::file_status(tri);
        // An empty file is not taken as a finished result: it is removed and built again even in
        // mode 1.
        if (c.triangulate_mode == 1 && st.exists && !st.directory && st.size > 0) {
          std::fprintf(stderr, "Skip triangulating section %2.2d:%4.4d - already exists\n", f, s);
          continue;
        }
        // The old file goes first, so the load does not find one for this section.
        if (st.exists && !st.directory) std::remove(tri.c_str());
        triangulate_one(f, s);
      }
    }
  }

  bool is_short(const crfx_crossing &x) {
    // Compares against a quarter of the length given: with a minimum of 200, a section shorter
    // than 50 counts as short. One short end is enough to pick the crossing.
    const double limit = 0.25 * c.min_section_length;
    return (has_section(x.file_id_1, x.section_1) && section(x.file_id_1, x.section_1).distance < limit) ||
           (has_section(x.file_id_2, x.section_2) && section(x.file_id_2, x.section_2).distance < limit);
  }

  // Runs one command on the project as the earlier ones left it, so the order on the command line
  // matters: after merge-surveys, for instance, later commands must use the new survey numbers.
  void apply(const Mod &m) {
    switch (m.mode) {
      case 1:
      case 2:
      case 3:
      case 4: global_tie(m); break;
      case 5:
        std::fprintf(stderr, "\nCommand unset-global-tie=%4.4d:%4.4d\n", m.file1, m.section1);
        if (has_section(m.file1, m.section1)) clear_globaltie(section(m.file1, m.section1).globaltie);
        break;
      case 6:
        for (int f = 0; f < p.num_files; ++f)
          for (int s = 0; s < p.files[f].num_sections; ++s)
            if (section(f, s).globaltie.status != 0) clear_globaltie(section(f, s).globaltie);
        break;
      case 7:
        std::fprintf(stderr, "\nCommand add-crossing=%4.4d:%4.4d/%4.4d:%4.4d\n", m.file1, m.section1, m.file2,
                     m.section2);
        // Both sections must exist and the pair must not have a crossing yet in either order;
        // otherwise nothing is added.
        if (has_section(m.file1, m.section1) && has_section(m.file2, m.section2) &&
            find_crossing(m.file1, m.section1, m.file2, m.section2) < 0)
          add_crossing(m.file1, m.section1, m.file2, m.section2);
        break;
      case 8:
      case 9:
      case 10: set_tie(m); break;
      case 29:
        std::fprintf(stderr, "\nCommand set-ties-zoffset-by-block=%2.2d/%2.2d/%f\n", m.survey1, m.survey2, m.zoffset);
        for (int ci = 0; ci < p.num_crossings; ++ci) {
          crfx_crossing &x = p.crossings[ci];
          if (!between(x, m.survey1, m.survey2)) continue;
          for (int ti = 0; ti < x.num_ties; ++ti) {
            // Changes the vertical offset alone; the horizontal offsets, sigmas and kind of each
            // tie stay as they were.
            x.ties[ti].offset_z_m = m.zoffset;
            tie_line("Set tie zoffset:   ", ci, ti);
          }
        }
        break;
      case 30:
        std::fprintf(stderr, "\nCommand set-ties-xyonly-by-time=%f\n", m.dt);
        for (int ci = 0; ci < p.num_crossings; ++ci) {
          crfx_crossing &x = p.crossings[ci];
          for (int ti = 0; ti < x.num_ties; ++ti) {
            crfx_tie &t = x.ties[ti];
            // Works from the times stored in the ties. With --set-ties-xyonly-by-time=1d the
            // threshold is 86400, so ends 90000 seconds apart become an XY tie and ends 80000
            // apart are left as they are. A gap equal to the threshold counts as over it.
            const double gap = std::fabs(t.snav_2_time_d - t.snav_1_time_d);
            tie_line("Testing by time:  ", ci, ti, t.snav_2_time_d, t.snav_1_time_d, gap);
            if (gap >= m.dt) {
              t.status = CRFX_TIE_XY;
              tie_line("Set tie mode XY-only:  ", ci, ti);
            }
          }
        }
        break;
      case 31: {
        std::fprintf(stderr, "\nCommand unset-tie=%4.4d:%4.4d/%4.4d:%4.4d\n", m.file1, m.section1, m.file2,
                     m.section2);
        const int ci = find_crossing(m.file1, m.section1, m.file2, m.section2);
        // Tests the result of the search before it is used as an index, so a pair with no crossing
        // or no ties is passed over.
        if (ci >= 0 && p.crossings[ci].num_ties > 0) {
          print_crossing("Unset tie:   ", ci);
          drop_ties(p.crossings[ci]);
        }
        break;
      }
      case 32:
        std::fprintf(stderr, "\nCommand unset-ties-with-file=%d\n", m.file1);
        drop_where("Unset tie(s) of crossing:   ", [&](const crfx_crossing &x) { return either_in_file(x, m.file1); });
        break;
      case 33:
        std::fprintf(stderr, "\nCommand unset-ties-with-survey=%d\n", m.survey1);
        drop_where("Unset tie(s) of crossing:   ",
                   [&](const crfx_crossing &x) { return either_in_survey(x, m.survey1); });
        break;
      case 34:
        std::fprintf(stderr, "\nCommand unset-ties-by-survey=%d\n", m.survey1);
        drop_where("Unset tie(s) of crossing:   ",
                   [&](const crfx_crossing &x) { return both_in_survey(x, m.survey1); });
        break;
      case 35:
        std::fprintf(stderr, "\nCommand unset-ties-by-block=%d/%d\n", m.survey1, m.survey2);
        drop_where("Unset tie(s) of crossing:   ",
                   [&](const crfx_crossing &x) { return between(x, m.survey1, m.survey2); });
        break;
      case 36:
        std::fprintf(stderr, "\nCommand unset-ties-all\n");
        drop_where("Unset tie(s) of crossing:   ", [](const crfx_crossing &) { return true; });
        break;
      case 37:
        std::fprintf(stderr, "\nCommand skip-unset-crossings\n");
        for (int ci = 0; ci < p.num_crossings; ++ci) {
          // Crossings that have ties keep their status; those without are marked so that they
          // count as dealt with.
          if (p.crossings[ci].num_ties != 0) continue;
          p.crossings[ci].status = CRFX_CROSSING_SKIP;
          print_crossing("Set crossing status to skip:   ", ci);
        }
        break;
      case 38:
        std::fprintf(stderr, "\nCommand unset-skipped-crossings\n");
        unskip_where([](const crfx_crossing &) { return true; });
        break;
      case 39:
        std::fprintf(stderr, "\nCommand unset-skipped-crossings-by-block=%2.2d/%2.2d\n", m.survey1, m.survey2);
        unskip_where([&](const crfx_crossing &x) { return between(x, m.survey1, m.survey2); });
        break;
      case 40:
        std::fprintf(stderr, "\nCommand unset-skipped-crossings-between-surveys\n");
        unskip_where([&](const crfx_crossing &x) { return survey(x.file_id_1) != survey(x.file_id_2); });
        break;
      case 41:
        std::fprintf(stderr, "\nCommand insert-discontinuity=%2.2d:%2.2d\n", m.file1, m.section1);
        // Acts on a section that is now joined to the one before it; if it is already broken off,
        // nothing is changed or printed.
        if (has_section(m.file1, m.section1) && section(m.file1, m.section1).continuity) {
          section(m.file1, m.section1).continuity = 0;
          std::fprintf(stderr, "Set discontinuity before survey:file:section :   %2.2d:%4.4d:%4.4d\n",
                       survey(m.file1), m.file1, m.section1);
        }
        break;
      case 42:
        std::fprintf(stderr, "\nCommand merge-surveys=%2.2d/%2.2d\n", m.survey1, m.survey2);
        // Checked against the project here, as the parser can only tell that the two numbers
        // follow one another.
        if (m.survey1 >= 0 && m.survey2 >= 0 && m.survey1 < p.num_surveys && m.survey2 < p.num_surveys &&
            m.survey2 == m.survey1 + 1) {
          for (int f = 0; f < p.num_files; ++f) {
            crfx_file &file = p.files[f];
            // Merging 2 and 3 leaves files of surveys up to 2 alone, moves those of 3 into 2 and
            // renumbers 4 as 3, so the survey numbers stay without a gap and the count drops by
            // one.
            if (file.block <= m.survey1) continue;
            // Has to look at block before it is lowered below. The files of the second survey get
            // their first section marked as continuous.
            if (file.block == m.survey2 && file.num_sections > 0) file.sections[0].continuity = 1;
            std::fprintf(stderr, "Reset file %d to be in survey %d instead of %d\n", f, file.block - 1, file.block);
            file.block--;
          }
          p.num_surveys--;
        }
        break;
      case 43: std::fprintf(stderr, "\nCommand reimport-file=%2.2d\n", m.file1); break;
      case 44: std::fprintf(stderr, "\nCommand reimport-all-files\n"); break;
      case 45: triangulate_all(); break;
      case 46:
        p.triangle_scale = c.triangulate_scale;
        // Unlike triangulate_all, this does not look for a triangle file that is already there.
        if (has_section(m.file1, m.section1)) triangulate_one(m.file1, m.section1);
        break;
      case 47:
        std::fprintf(stderr, "\nCommand unset-short-section-ties\n");
        for (int ci = 0; ci < p.num_crossings; ++ci) {
          crfx_crossing &x = p.crossings[ci];
          if (x.num_ties <= 0 || !is_short(x)) continue;
          print_crossing("Unset tie(s) of crossing: ", ci);
          drop_ties(x);
          // drop_ties leaves the status alone, so the crossing is put back to unset here.
          x.status = CRFX_CROSSING_UNSET;
        }
        break;
      case 48:
        for (int ci = 0; ci < p.num_crossings; ++ci) {
          crfx_crossing &x = p.crossings[ci];
          // Unlike mode 47 this also takes crossings that have no ties, since the aim is the
          // status and not the ties.
          if (x.status == CRFX_CROSSING_SKIP || !is_short(x)) continue;
          print_crossing("Skip crossing: ", ci);
          drop_ties(x);
          x.status = CRFX_CROSSING_SKIP;
        }
        break;
      default:
        if (m.mode >= 11 && m.mode <= 28) tie_modes(m);
        break;
    }
  }

  // ------------------------------------------------------------ tie lists

  struct End {
    // file stays at -1 when nothing matches, and callers test that before they use the other two.
    int file = -1, section = -1, snav = -1;
  };

  static std::string base_name(const std::string &path) {
    // Names are compared without their directories, so a list made where the data lay under
    // another path still finds its files. Without a slash the whole string is the name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
  }

  // Finds the section whose time span holds t, both limits included, and the nav point nearest to
  // t in it. When two sections of a file share the time, the later one wins: with spans 100 to 200
  // and 200 to 300, t = 200 gives the second. If several files have the same name, first_file_only
  // stops at the first that matches; without it the last one is kept.
  End locate(const std::string &path, double t, bool first_file_only) const {
    End end;
    const std::string want = base_name(path);
    for (int f = 0; f < p.num_files; ++f) {
      if (base_name(p.files[f].file) != want) continue;
      bool matched = false;
      for (int s = 0; s < p.files[f].num_sections; ++s) {
        const crfx_section &sec = p.files[f].sections[s];
        if (!(sec.btime_d <= t && t <= sec.etime_d)) continue;
        int best = 0;
        // Starts from the length of the section, which the distance to a nav point must beat. For
        // points at 100, 130, 160 and 200 and t = 140 the distances are 40, 10, 20 and 60, so
        // point 1 is chosen. If none is nearer, point 0 stays.
        double dist = std::fabs(sec.etime_d - sec.btime_d);
        for (int k = 0; k < sec.num_snav && k < CRFX_SNAV_NUM; ++k) {
          const double d = std::fabs(sec.snav_time_d[k] - t);
          if (d < dist) {
            dist = d;
            best = k;
          }
        }
        end = End{f, s, best};
        matched = true;
      }
      if (matched && first_file_only) break;
    }
    return end;
  }

  void export_list(const std::string &path) {
    // The whole list is built in memory before the file is opened, so a name that is refused
    // halfway leaves the file on disk untouched.
    std::string text;
    // A name the list cannot hold would be read back as another file.
    const auto name = [&](int f) {
      if (has_blank(p.files[f].file)) {
        std::fprintf(stderr,
                     "Tie list file %s not written: the name of file %d has blanks, which a tie list cannot "
                     "hold:\n\t%s\n",
                     path.c_str(), f, p.files[f].file);
        throw Terminate{QZ_ERROR_BAD_PARAMETER};
      }
      return p.files[f].file;
    };
    for (int ci = 0; ci < p.num_crossings; ++ci) {
      const crfx_crossing &x = p.crossings[ci];
      // A crossing that names a section the project does not have is left out, since its nav point
      // times could not be read.
      if (!has_section(x.file_id_1, x.section_1) || !has_section(x.file_id_2, x.section_2)) continue;
      const crfx_section &a = section(x.file_id_1, x.section_1), &b = section(x.file_id_2, x.section_2);
      for (int ti = 0; ti < x.num_ties; ++ti) {
        const crfx_tie &t = x.ties[ti];
        // Nav points are written as times and not as indexes, so import_list can find them again
        // by way of locate even where the sections are cut differently. Each TIE line is followed
        // at once by its COV line, and the reader counts on that pairing.
        append(text, "TIE %s %s %1d %16.6f %16.6f %13.8f %13.8f %13.8f\n", name(x.file_id_1), name(x.file_id_2),
               t.status, a.snav_time_d[t.snav_1], b.snav_time_d[t.snav_2], t.offset_x_m, t.offset_y_m, t.offset_z_m);
        append(text, "COV %13.8f %13.8f %13.8f %13.8f %13.8f %13.8f %13.8f %13.8f %13.8f %13.8f %13.8f %13.8f\n",
               t.sigmar1, t.sigmax1[0], t.sigmax1[1], t.sigmax1[2], t.sigmar2, t.sigmax2[0], t.sigmax2[1], t.sigmax2[2],
               t.sigmar3, t.sigmax3[0], t.sigmax3[1], t.sigmax3[2]);
      }
    }
    for (int f = 0; f < p.num_files; ++f) {
      for (int s = 0; s < p.files[f].num_sections; ++s) {
        const crfx_section &sec = section(f, s);
        const crfx_globaltie &g = sec.globaltie;
        if (g.status == 0) continue;
        // A nav point outside the array would be read out of bounds, so time 0 is written for it.
        const double t = g.snav >= 0 && g.snav < CRFX_SNAV_NUM ? sec.snav_time_d[g.snav] : 0.0;
        append(text, "GLOBALTIE %s %1d %16.6f %13.8f %13.8f %13.8f %13.8f %13.8f %13.8f\n", name(f), g.status, t,
               g.offset_x_m, g.offset_y_m, g.offset_z_m, g.sigma_x, g.sigma_y, g.sigma_z);
      }
    }
    // Written beside and renamed over: a failed write leaves no half list.
    qzu::OutputFile out;
    if (!out.open(path)) {
      std::fprintf(stderr, "Unable to open tie list file %s for writing\n", path.c_str());
      throw Terminate{2};
    }
    if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() || !out.commit()) {
      std::fprintf(stderr, "Unable to write tie list file %s\n", path.c_str());
      throw Terminate{2};
    }
  }

  void import_list(const std::string &path) {
    std::FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
      std::fprintf(stderr, "Unable to open tie list file %s for reading\n", path.c_str());
      throw Terminate{2};
    }
    // A list written on another system reads as one written here.
    const std::vector<std::string> lines = crossfix::text_lines(in);
    std::fclose(in);
    // Longer lines are skipped whole, so no path is ever cut.
    size_t line_number = 0;
    // line_number has been moved on by the time a line is returned, so it is the number of that
    // line counted from 1, ready for messages. The limit of 1023 matches the size of path1 and
    // path2.
    auto next_line = [&](std::string &line) {
      while (line_number < lines.size()) {
        line = lines[line_number++];
        if (line.size() <= 1023) return true;
      }
      return false;
    };
    // More words than the line's fields: a name with blanks, which the list
    // cannot hold. Guessing at it could tie another file; nothing is written.
    auto refuse_if_split = [&](const std::string &line, size_t fields) {
      // Fewer words are let through here and fail in the sscanf that follows, which skips the
      // line; a surplus ends the run.
      if (word_count(line) <= fields) return;
      std::fprintf(stderr,
                   "Tie list file %s, line %d: a file name with blanks cannot be read from a tie list:\n\t%s\n"
                   "No project written.\n",
                   path.c_str(), static_cast<int>(line_number), line.c_str());
      throw Terminate{QZ_ERROR_BAD_PARAMETER};
    };
    // A tie's mode past an int, which %d would wrap into another kind of
    // tie, makes the line one that does not read.
    auto mode_fits = [](const char *text) {
      int mode = 0;
      return qz::names::read_int(text, &mode);
    };
    int imported = 0;
    std::string line, cov;
    // 1024 characters to go with the %1023s of both patterns, which leaves room for the null.
    static char path1[1024], path2[1024];
    while (next_line(line)) {
      if (line.compare(0, 9, "GLOBALTIE") == 0) {
        int mode = 0;
        double t = 0, x = 0, y = 0, z = 0, sx = 0, sy = 0, sz = 0;
        // Ten words: the keyword, one name, the mode, the time, three offsets and three sigmas.
        refuse_if_split(line, 10);
        int mode_at = 0;
        // %n stores how far the text has been read and does not add to the return value, so nine
        // conversions are expected. It marks where the mode begins, and mode_fits reads that
        // number again from the text.
        if (std::sscanf(line.c_str(), "GLOBALTIE %1023s%n %d %lf %lf %lf %lf %lf %lf %lf", path1, &mode_at, &mode, &t,
                        &x, &y, &z, &sx, &sy, &sz) != 9 ||
            !mode_fits(line.c_str() + mode_at))
          continue;
        std::fprintf(stderr, "\nAttempting to import global tie from list: \n\t%s\n%1d %16.6f %13.8f %13.8f %13.8f\n",
                     path1, mode, t, x, y, z);
        // Takes the first file of that name which covers the time; ties between sections below use
        // the last one instead.
        const End e = locate(path1, t, true);
        if (e.file < 0) {
          std::fprintf(stderr, "Failure!!\n");
          continue;
        }
        std::fprintf(stderr, "Success!!\nImport global tie from list: %4.4d:%4.4d:%2.2d %.3f/%.3f/%.3f  %.3f/%.3f/%.3f\n",
                     e.file, e.section, e.snav, x, y, z, sx, sy, sz);
        crfx_section &sec = section(e.file, e.section);
        double mtodeglon = 0, mtodeglat = 0;
        qz_coor_scale(c.verbose, 0.5 * (sec.latmin + sec.latmax), &mtodeglon, &mtodeglat);
        crfx_globaltie &g = sec.globaltie;
        clear_globaltie(g);
        g.status = mode;
        g.snav = e.snav;
        // The list holds metres; the degrees are worked out at the middle latitude of the section
        // found.
        g.offset_x = mtodeglon * x;
        g.offset_y = mtodeglat * y;
        g.offset_x_m = x, g.offset_y_m = y, g.offset_z_m = z;
        g.sigma_x = sx, g.sigma_y = sy, g.sigma_z = sz;
        continue;
      }
      if (line.compare(0, 3, "TIE") != 0) continue;
      int mode = 0;
      double t1 = 0, t2 = 0, x = 0, y = 0, z = 0;
      // Nine words: the keyword, two names, the mode, two times and three offsets.
      refuse_if_split(line, 9);
      int mode_at = 0;
      if (std::sscanf(line.c_str(), "TIE %1023s %1023s%n %d %lf %lf %lf %lf %lf", path1, path2, &mode_at, &mode, &t1,
                      &t2, &x, &y, &z) != 8 ||
          !mode_fits(line.c_str() + mode_at))
        continue;
      // The COV line belongs to the TIE line just read. A list that ends without it ends the
      // import, and one that does not read drops the tie, so no tie comes in without its sigmas
      // and axes.
      if (!next_line(cov)) break;
      double r[3], ax[3][3];
      if (std::sscanf(cov.c_str(), "COV %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &r[0], &ax[0][0],
                      &ax[0][1], &ax[0][2], &r[1], &ax[1][0], &ax[1][1], &ax[1][2], &r[2], &ax[2][0], &ax[2][1],
                      &ax[2][2]) != 12)
        continue;
      std::fprintf(stderr,
                   "\nAttempting to import tie from list: \n\t%s\n\t%s\n%1d %16.6f %16.6f %13.8f %13.8f %13.8f\n",
                   path1, path2, mode, t1, t2, x, y, z);
      End e1 = locate(path1, t1, false), e2;
      // The second end is looked up only if the first was found; otherwise it keeps its -1 and the
      // test below catches both.
      if (e1.file >= 0) e2 = locate(path2, t2, false);
      if (e1.file < 0 || e2.file < 0) {
        std::fprintf(stderr, "Failure!!\n");
        continue;
      }
      // Turns the tie to run from the other end. Offsets are second end minus first, so they
      // change sign. The axes are reversed with them, which leaves the spread they describe the
      // same, and the sigmas need no change.
      auto turn_round = [&] {
        std::swap(e1, e2);
        std::swap(t1, t2);
        x = -x, y = -y, z = -z;
        for (auto &axis : ax)
          for (double &v : axis) v = -v;
      };
      // New crossings are stored with the lower file and section first. Example: a tie from 7:0 to
      // 3:2 with x = 5 becomes one from 3:2 to 7:0 with x = -5.
      if (e2.file < e1.file || (e2.file == e1.file && e2.section < e1.section)) turn_round();
      int ci = find_crossing(e1.file, e1.section, e2.file, e2.section);
      // A crossing stored with its higher end first takes the tie in its own
      // order, so each nav point stays with its own section.
      if (ci >= 0 && (p.crossings[ci].file_id_1 != e1.file || p.crossings[ci].section_1 != e1.section))
        turn_round();
      int ti = -1;
      if (ci >= 0) {
        const crfx_crossing &xc = p.crossings[ci];
        // Looks for a tie between the same two nav points. If there is one, its values are
        // replaced in place and no room is needed; otherwise the crossing must have a free entry
        // for append_tie.
        for (int k = 0; k < xc.num_ties; ++k)
          if (xc.ties[k].snav_1 == e1.snav && xc.ties[k].snav_2 == e2.snav) ti = k;
        if (ti < 0 && xc.num_ties >= CRFX_NTIE_MAX) {
          std::fprintf(stderr, "Failure!!\n");
          continue;
        }
      }
      std::fprintf(stderr, "Success!!\nImport tie from list: %4.4d:%4.4d:%2.2d %4.4d:%4.4d:%2.2d  %.3f/%.3f/%.3f  %.3f/%.3f/%.3f\n",
                   e1.file, e1.section, e1.snav, e2.file, e2.section, e2.snav, x, y, z, r[0], r[1], r[2]);
      imported++;
      if (ci >= 0) {
        print_crossing("Found existing crossing: ", ci);
      } else {
        ci = add_crossing(e1.file, e1.section, e2.file, e2.section);
      }
      if (ti >= 0) {
        tie_ends("Reset existing tie: ", ci, ti);
      } else {
        ti = append_tie(ci, e1.snav, e2.snav);
        tie_ends("Added tie: ", ci, ti);
      }
      // Taken again after add_crossing, which may have moved the vector; the xc above ends with
      // its own block.
      crfx_crossing &xc = p.crossings[ci];
      crfx_tie &t = xc.ties[ti];
      double mtodeglon = 0, mtodeglat = 0;
      scales(xc, mtodeglon, mtodeglat);
      // The negative sign marks ties that came from the list. The pass after the loop uses it to
      // tell them from the ones the project already had, and then makes it positive again, so this
      // value must not outlive this method.
      t.status = -mode;
      t.offset_x = mtodeglon * x;
      t.offset_y = mtodeglat * y;
      t.offset_x_m = x, t.offset_y_m = y, t.offset_z_m = z;
      t.sigmar1 = r[0], t.sigmar2 = r[1], t.sigmar3 = r[2];
      for (int k = 0; k < 3; ++k) {
        t.sigmax1[k] = ax[0][k];
        t.sigmax2[k] = ax[1][k];
        t.sigmax3[k] = ax[2][k];
      }
      // Works out times and inversion offsets from the nav points, which append_tie or the
      // existing tie has already set.
      refresh_tie(xc, t, mtodeglon, mtodeglat);
      tie_line("Set tie offsets:       ", ci, ti);
    }
    // Nothing was marked negative, so there is nothing to compare or to turn back.
    if (imported == 0) return;
    for (int ci = 0; ci < p.num_crossings; ++ci) {
      crfx_crossing &x = p.crossings[ci];
      int before = 0, fresh = 0;
      for (int k = 0; k < x.num_ties; ++k) (x.ties[k].status > 0 ? before : fresh)++;
      // Where the list brought ties for a crossing, the older ones give way. With the statuses 1,
      // -2 and 3 the first and last are removed, the middle one stays and ends up as 2. A crossing
      // that has just one sort is left as it is.
      if (before > 0 && fresh > 0) {
        // Goes from the end downwards, so that closing the gap moves entries already looked at and
        // none is passed over.
        for (int k = x.num_ties - 1; k >= 0; --k) {
          if (x.ties[k].status <= 0) continue;
          const crfx_tie &t = x.ties[k];
          std::fprintf(stderr,
                       "Removed duplicate pre-existing tie: crossing %d ( tie %d of %d): %2.2d:%4.4d:%4.4d:%2.2d   "
                       "%2.2d:%4.4d:%4.4d:%2.2d\n",
                       ci, k, x.num_ties, survey(x.file_id_1), x.file_id_1, x.section_1, t.snav_1,
                       survey(x.file_id_2), x.file_id_2, x.section_2, t.snav_2);
          // t refers to the array entry itself, so the count and the message must come before the
          // entries behind it are shifted over it.
          count_tie(x, t, -1);
          for (int j = k; j + 1 < x.num_ties; ++j) x.ties[j] = x.ties[j + 1];
          x.num_ties--;
          p.num_ties--;
        }
      }
      for (int k = 0; k < x.num_ties; ++k)
        if (x.ties[k].status < 0) x.ties[k].status = -x.ties[k].status;
    }
  }
};

// ---------------------------------------------------------------- the run

void summary(const crfx_project &p) {
  std::fprintf(stderr, "\t%d files\n\t%d crossings\n\t%d ties\n", p.num_files, p.num_crossings, p.num_ties);
}

// File names carry the index of the file with at least four digits: file 12 gives
// "cxs_0012.qz166". merge_add relies on the same pattern to rename files by their new number.
std::string nav_name(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "cxs_%4.4d.qz166", i);
  return buf;
}
std::string section_name(int i, int j) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "cxs_%4.4d_%4.4d.qz71", i, j);
  return buf;
}

// Copies one file; a failure is reported with both paths and counted.
void copy_one(const std::string &from, const std::string &to, int &failures) {
  // Failures are counted and not thrown, so that one run reports all the files it could not copy;
  // run turns a count above zero into a failing status.
  if (qz::sys::copy_file(from, to)) return;
  std::fprintf(stderr, "Failure to copy file:\n\t%s\nto:\n\t%s\n", from.c_str(), to.c_str());
  failures++;
}

// The output's log becomes `first`'s log followed by what it held. The
// log is closed meanwhile so nothing lands in the renamed file.
void join_logs(crfx_project &out, const std::string &first_datadir, int &failures) {
  if (out.logfp != nullptr) {
    std::fclose(out.logfp);
    // Cleared so that the project does not hold a closed stream while the log is being rebuilt.
    out.logfp = nullptr;
  }
  // The old log has to be moved aside first, because it is read again while a new file of its own
  // name is written.
  const std::string log = std::string(out.datadir) + "/log.txt", org = std::string(out.datadir) + "/logorg.txt";
  std::error_code ec;
  fs::rename(log, org, ec);
  if (ec) {
    std::fprintf(stderr, "Failure to rename file:\n\t%s\nto:\n\t%s\n", log.c_str(), org.c_str());
    failures++;
  } else {
    std::ofstream joined(log, std::ios::binary | std::ios::trunc);
    for (const std::string &part : {first_datadir + "/log.txt", org}) {
      std::ifstream in(part, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "Failure to copy file:\n\t%s\nto:\n\t%s\n", part.c_str(), log.c_str());
        failures++;
        // A part that cannot be opened is counted and left out; the other one still goes into the
        // joined log.
        continue;
      }
      // An empty log inserts nothing, which the stream takes for a failure.
      if (in.peek() != std::ifstream::traits_type::eof()) joined << in.rdbuf();
    }
    // Closed before it is tested, so that an error in writing out the last buffer is seen too.
    joined.close();
    if (!joined) {
      std::fprintf(stderr, "Failure to write file:\n\t%s\n", log.c_str());
      failures++;
    }
  }
  // Opened for appending, also after a failed rename, so that later entries follow what is in the
  // log.
  out.logfp = std::fopen(out.logfile, "a");
}

void make_relative(const crfx_project &out, crfx_file &file) {
  char ipwd[CRFX_TEXT];
  std::snprintf(ipwd, sizeof ipwd, "%s", out.path);
  // file.file keeps the name as stored; just the copy in file.path is made relative to the place
  // of the output project.
  std::memcpy(file.path, file.file, sizeof file.path);
  // A local error, so that trouble here does not turn up in the status of the run.
  int error = 0;
  qz_get_relative_path(0, file.path, ipwd, &error);
}

// Names in a directory that begin with the prefix; names is sorted, so
// they follow one another from the first name not below the prefix.
std::vector<std::string> names_with_prefix(const std::vector<std::string> &names, const std::string &prefix) {
  std::vector<std::string> out;
  // The binary search needs the list sorted, which copy_base does. The prefix "cxs_0001_0002.qz71"
  // finds that file and also "cxs_0001_0002.qz71.tri", as names that share a beginning lie next to
  // one another.
  for (auto n = std::lower_bound(names.begin(), names.end(), prefix);
       n != names.end() && n->compare(0, prefix.size(), prefix) == 0; ++n)
    out.push_back(*n);
  return out;
}

// The output project is this run's alone until it ends: an interactive
// session that has it open, or another run, would lose what this one
// writes, or this one what it saves.
void hold_output(const std::string &output, const crfx_project &out) {
  crfx_project names{};
  crossfix_project_reset(names);
  // names is a scratch project that serves only to learn the data directory. A path from which no
  // names can be derived passes here without a hold, and a directory that is already held ends the
  // run.
  if (!crossfix::derive_names(output.c_str(), names) || crossfix::hold_project(names.datadir, out)) return;
  std::fprintf(stderr, "The output project:\n\t%s\nis open in another session; close it there first.\n",
               output.c_str());
  terminate_run(9);
}

// Makes the output a copy of the base: load the base, create the output, hold it, copy the records
// in memory, then the files on disk. A failure to load or create ends the run; a file that cannot
// be copied is only counted. base is left as loaded.
void copy_base(const Controls &c, crfx_project &base, crfx_project &out, int &error, int &failures) {
  if (crossfix_read_project(c.verbose, c.inputbase.c_str(), &base, &error) != QZ_SUCCESS) {
    std::fprintf(stderr, "Load failure for input base project:\n\t%s\n", c.inputbase.c_str());
    terminate_run(9);
  }
  std::fprintf(stderr, "\nInput base project loaded:\n\t%s\n", c.inputbase.c_str());
  summary(base);
  if (crossfix_new_project(c.verbose, c.output.c_str(), base.section_length, base.section_soundings, base.cont_int,
                           base.col_int, base.tick_int, base.label_int, base.decimation, base.smoothing,
                           base.zoffsetwidth, &out, &error) != QZ_SUCCESS) {
    std::fprintf(stderr, "Creation failure for output project:\n\t%s\n", c.output.c_str());
    terminate_run(9);
  }
  // Comes after the project is created and before anything is copied into it.
  hold_output(c.output, out);
  std::fprintf(stderr, "\nOutput project created:\n\t%s\n", c.output.c_str());
  out.num_files = base.num_files;
  out.num_surveys = base.num_surveys;
  out.num_snavs = base.num_snavs;
  out.num_pings = base.num_pings;
  out.num_beams = base.num_beams;
  out.num_crossings = base.num_crossings;
  out.num_crossings_analyzed = base.num_crossings_analyzed;
  out.num_goodcrossings = base.num_goodcrossings;
  out.num_truecrossings = base.num_truecrossings;
  out.num_truecrossings_analyzed = base.num_truecrossings_analyzed;
  out.num_ties = base.num_ties;
  out.section_length = base.section_length;
  out.section_soundings = base.section_soundings;
  out.decimation = base.decimation;
  out.cont_int = base.cont_int;
  out.col_int = base.col_int;
  out.tick_int = base.tick_int;
  out.label_int = base.label_int;
  out.precision = base.precision;
  out.smoothing = base.smoothing;
  out.zoffsetwidth = base.zoffsetwidth;

  // Copies just the entries in use. base.files may have spare ones behind num_files, and
  // num_files_alloc must agree with what the vector now holds. The sections of each file are cut
  // down in the same way below.
  out.files.assign(base.files.begin(), base.files.begin() + base.num_files);
  out.num_files_alloc = base.num_files;
  for (crfx_file &f : out.files) {
    f.sections.resize(f.num_sections);
    f.sections.shrink_to_fit();
    f.num_sections_alloc = f.num_sections;
  }
  out.crossings.assign(base.crossings.begin(), base.crossings.begin() + base.num_crossings);
  out.num_crossings_alloc = base.num_crossings;

  join_logs(out, base.datadir, failures);
  for (crfx_file &f : out.files) make_relative(out, f);

  // One listing of the directory serves all sections, instead of one search per section. If it
  // cannot be read the list stays empty and each section is then reported as a failed copy.
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(base.datadir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  const std::string from = base.datadir, to = out.datadir;
  for (int i = 0; i < out.num_files; ++i) {
    copy_one(from + "/" + nav_name(i), to + "/" + nav_name(i), failures);
    for (int j = 0; j < out.files[i].num_sections; ++j) {
      const std::vector<std::string> found = names_with_prefix(names, section_name(i, j));
      // At the least the section file itself must be there; finding no name at all is a failure
      // even though there is nothing to copy.
      if (found.empty()) {
        std::fprintf(stderr, "Failure to copy file:\n\t%s\nto:\n\t%s\n", (from + "/" + section_name(i, j)).c_str(),
                     (to + "/" + section_name(i, j)).c_str());
        failures++;
      }
      // Copies whatever else begins with the section's file name along with it. The file numbers
      // do not change in this copy, so the names can stay as they are.
      for (const std::string &n : found) copy_one(from + "/" + n, to + "/" + n, failures);
    }
  }
  std::fprintf(stderr, "\nCopied input base project to output project:\n\t%s\n", c.output.c_str());
  summary(out);
}

// Appends a project to the output, which already holds the base. Files, surveys, nav points and
// pings of the added project are numbered on from those of the output, so every reference to them
// is shifted by the old totals, and its data files are copied under the new numbers.
void merge_add(const Controls &c, crfx_project &add, crfx_project &out, int &error, int &failures) {
  // The totals before the merge. With F = 10 and B = 3, file 2 of survey 1 becomes file 12 of
  // survey 4, and its data files go from cxs_0002 to cxs_0012.
  const int F = out.num_files, B = out.num_surveys, S = out.num_snavs, P = out.num_pings;
  if (crossfix_read_project(c.verbose, c.inputadd.c_str(), &add, &error) != QZ_SUCCESS) {
    std::fprintf(stderr, "Load failure for input add project:\n\t%s\n", c.inputadd.c_str());
    terminate_run(9);
  }
  std::fprintf(stderr, "Input add project loaded:\n\t%s\n", c.inputadd.c_str());
  summary(add);

  // Cuts off spare entries first; otherwise the added files would land behind them and not at
  // index F.
  out.files.resize(F);
  out.files.insert(out.files.end(), add.files.begin(), add.files.begin() + add.num_files);
  out.files.shrink_to_fit();
  out.num_files_alloc = F + add.num_files;
  for (int k = F; k < F + add.num_files; ++k) {
    crfx_file &f = out.files[k];
    f.id += F;
    f.block += B;
    f.sections.resize(f.num_sections);
    f.sections.shrink_to_fit();
    f.num_sections_alloc = f.num_sections;
    for (crfx_section &s : f.sections) {
      s.global_start_ping += P;
      s.global_start_snav += S;
    }
  }
  if (add.num_crossings > 0) {
    out.crossings.resize(out.num_crossings);
    // Both ends are shifted by the same F below, so which end comes first in a crossing does not
    // change. The ties inside refer to nav points within their sections and need no shift.
    out.crossings.insert(out.crossings.end(), add.crossings.begin(), add.crossings.begin() + add.num_crossings);
    out.crossings.shrink_to_fit();
    out.num_crossings_alloc = out.num_crossings + add.num_crossings;
    // out.num_crossings is still the old count here and marks the first added crossing. It must
    // not be raised before this loop has run.
    for (int k = out.num_crossings; k < out.num_crossings_alloc; ++k) {
      out.crossings[k].file_id_1 += F;
      out.crossings[k].file_id_2 += F;
    }
  }

  join_logs(out, add.datadir, failures);
  for (int k = F; k < F + add.num_files; ++k) make_relative(out, out.files[k]);

  const std::string from = add.datadir, to = out.datadir;
  for (int i = 0; i < add.num_files; ++i) {
    copy_one(from + "/" + nav_name(i), to + "/" + nav_name(i + F), failures);
    for (int j = 0; j < add.files[i].num_sections; ++j) {
      const std::string src = from + "/" + section_name(i, j), dst = to + "/" + section_name(i + F, j);
      copy_one(src, dst, failures);
      // A section need not have triangles, so a missing or empty .tri file is passed over and does
      // not count as a failure.
      if (qz::sys::is_nonempty_file(src + ".tri")) copy_one(src + ".tri", dst + ".tri", failures);
    }
  }

  // The totals go up at the end, once everything above that uses the old values is done.
  out.num_files += add.num_files;
  out.num_surveys += add.num_surveys;
  out.num_snavs += add.num_snavs;
  out.num_pings += add.num_pings;
  out.num_beams += add.num_beams;
  out.num_crossings += add.num_crossings;
  out.num_crossings_analyzed += add.num_crossings_analyzed;
  out.num_goodcrossings += add.num_goodcrossings;
  out.num_truecrossings += add.num_truecrossings;
  out.num_truecrossings_analyzed += add.num_truecrossings_analyzed;
  out.num_ties += add.num_ties;
  std::fprintf(stderr, "\nCopied input add project to output project:\n\t%s\n", c.output.c_str());
  summary(out);
}

// False when the list or the script could not be written; the list tool
// is not run over an old list.
bool write_datalist_and_script(const Controls &c, const crfx_project &p) {
  const std::string datadir = p.datadir;
  // Both written beside and renamed over: a failed write keeps the old one.
  std::string list;
  for (int i = 0; i < p.num_files; ++i)
    for (int j = 0; j < p.files[i].num_sections; ++j)
      append(list, "%s/cxs_%4.4d_%4.4d.qz71 71\n", p.datadir, p.files[i].id, j);
  const auto unwritten = [](const std::string &path) {
    std::fprintf(stderr, "Unable to write file:\n\t%s\n", path.c_str());
    return false;
  };
  if (!replace_file(datadir + "/datalist.qz-1", list)) return unwritten(datadir + "/datalist.qz-1");
  // The words go to the program one by one, as there is no shell to split them. The list is named
  // without a directory because the program is started in datadir.
  const std::vector<std::string> argv = {"filelistwalk", "-Idatalist.qz-1", "-O", "-Z", "-V"};
  if (c.verbose >= 1) std::fprintf(stderr, "Executing:\n%s\n", qz::sys::command_text(datadir, argv).c_str());
  // A tool that fails is reported and no more: the function goes on and can still return true, as
  // the list itself was written.
  if (qz::sys::run_program_in(datadir, argv) != 0)
    std::fprintf(stderr, "Failure running:\n%s\n", qz::sys::command_text(datadir, argv).c_str());
  // Writes the command for later use; it is not run here.
  if (!replace_file(datadir + "/surfacebuilder.cmd",
                    "surfacebuilder -I datalistp.qz-1 \\\n\t-A2 -F5 -N -C2 \\\n\t-O ProjectTopo\n\n"))
    return unwritten(datadir + "/surfacebuilder.cmd");
  return true;
}

int run(int argc, char **argv) {
  Controls c;
  const int usage_errors = scan_options(argc, argv, c);
  // Any usage error ends the run before a project is opened, after scan_options has reported all
  // it found.
  if (usage_errors > 0) {
    std::fprintf(stderr, "usage: %s\n", usage_text().c_str());
    terminate_run(9);
  }
  // Help asked for is the result of the run: standard output.
  if (c.verbose == 1 || c.help) {
    std::fprintf(c.help ? stdout : stderr, "\nProgram %s\n", kProgram);
    std::fprintf(c.help ? stdout : stderr, "QZ-suite Version %s\n", kVersion);
  }
  if (c.verbose >= 2) print_controls(c);
  if (c.help) {
    std::fprintf(stdout, "\n%s\n", "crossfixjoin merges two existing crossfix projects.\n");
    std::fprintf(stdout, "\nusage: %s\n", usage_text().c_str());
    // Output is buffered, so a full disk or a closed pipe may not show before the flush; the exit
    // status is 5 then.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 5;
  }
  if (!c.inputbase_set) {
    std::fprintf(stderr, "No input base project has been set.\n");
    terminate_run(9);
  }

  // Run modes: 1 adds a project to the base in place, 2 merges both into a new project, 3 copies
  // the base into a new project, 4 edits the base in place, and 5 triangulates the base without
  // writing the project back.
  int runmode = 0;
  if (c.inputadd_set) {
    // The added project is read while the output is being written, so the two must not be the same
    // one.
    if (c.output_set && c.output == c.inputadd) {
      std::fprintf(stderr, "The output project:\n\t%s\nis identical to the input add project:\n\t%s\n",
                   c.output.c_str(), c.inputadd.c_str());
      std::fprintf(stderr, "The output project must either be the input base project or a new project.\n");
      terminate_run(9);
    }
    runmode = (!c.output_set || c.output == c.inputbase) ? 1 : 2;
  } else if (c.output_set) {
    runmode = 3;
  } else {
    // Mode 5 needs a triangulation, no import and no other edit; a single command of another kind
    // makes it mode 4, so that the edit is saved. An export may go with mode 5, as it changes
    // nothing in the project.
    bool only_triangulation = c.triangulate_mode != 0 && !c.import_set;
    for (const Mod &m : c.mods) only_triangulation = only_triangulation && (m.mode == 45 || m.mode == 46);
    runmode = only_triangulation ? 5 : 4;
  }
  // From here on c.output names the project that is written; output_set still tells whether the
  // user named it.
  if (!c.output_set) c.output = c.inputbase;

  static crfx_project base, add, out;
  crossfix_project_reset(base);
  crossfix_project_reset(add);
  crossfix_project_reset(out);
  // Closes the three projects on every way out of run from here on, also when a Terminate passes
  // through. All three have been reset above, so one that was not opened can be closed too.
  struct Release {
    ~Release() {
      int e = 0;
      crossfix_close_project(0, &base, &e);
      crossfix_close_project(0, &add, &e);
      crossfix_close_project(0, &out, &e);
    }
  } release;

  int error = QZ_ERROR_NONE, failures = 0;
  bool lists_unwritten = false;
  if (runmode == 1 || runmode == 4 || runmode == 5) {
    // Held before it is read, so that another session cannot change the project between the
    // reading and the writing.
    hold_output(c.output, out);
    if (crossfix_read_project(c.verbose, c.output.c_str(), &out, &error) != QZ_SUCCESS) {
      std::fprintf(stderr, "Load failure for input base project (which is also the intended output):\n\t%s\n",
                   c.output.c_str());
      terminate_run(9);
    }
    std::fprintf(stderr, "\nInput base project loaded as output:\n\t%s\n", c.output.c_str());
    summary(out);
  } else {
    copy_base(c, base, out, error, failures);
  }
  if (runmode == 1 || runmode == 2) merge_add(c, add, out, error, failures);

  Editor editor{out, c, error};
  // Edits first, in the order of the command line, then the import and then the export, so the
  // exported list contains the edits and the imported ties. A list that cannot be read or written
  // throws, and the project is then not written.
  for (const Mod &m : c.mods) editor.apply(m);
  if (c.import_set) editor.import_list(c.import_path);
  if (c.export_set) editor.export_list(c.export_path);

  // Run mode 5 changes no more than the triangle files, so the project is left as it is on disk.
  if (runmode <= 4) {
    if (crossfix_write_project(c.verbose, &out, &error) != QZ_SUCCESS) {
      std::fprintf(stderr, "Write failure for output project:\n\t%s\n", c.output.c_str());
      terminate_run(9);
    }
    std::fprintf(stderr, "Output project written:\n\t%s\n", c.output.c_str());
    summary(out);
    if ((runmode == 3 || (runmode == 1 && !c.output_set)) && !write_datalist_and_script(c, out)) lists_unwritten = true;
  }

  int memory_error = 0;
  // Uses an error variable of its own, so that a debugging aid does not affect the status.
  if (c.verbose >= 4) qz_memory_list(c.verbose, &memory_error);
  // A file that could not be copied leaves a damaged output: never success.
  int status = error;
  // Failed copies take precedence over the other errors. The two checks for unwritten files below
  // set a status just when there is none yet, so an earlier cause is not hidden.
  if (failures > 0) {
    std::fprintf(stderr, "\n%d file(s) could not be copied; the output project is incomplete.\n", failures);
    status = QZ_ERROR_OPEN_FAIL;
  }
  if (lists_unwritten && status == QZ_ERROR_NONE) status = QZ_ERROR_WRITE_FAIL;
  if (editor.triangles_unwritten > 0) {
    std::fprintf(stderr, "\n%d triangle file(s) could not be written.\n", editor.triangles_unwritten);
    if (status == QZ_ERROR_NONE) status = QZ_ERROR_WRITE_FAIL;
  }
  if (c.verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  Program <%s> completed\n", kProgram);
    std::fprintf(stderr, "dbg2  Ending status:\n");
    std::fprintf(stderr, "dbg2       status:  %d\n", status);
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    // A normal end returns the status worked out by run. By the time a handler below runs, the
    // stack has been unwound and the projects that run opened are closed.
    return run(argc, argv);
  } catch (const Terminate &t) {
    return t.status;
  } catch (const std::bad_alloc &) {
    // Out of memory is a failure, never a success status.
    std::fprintf(stderr, "Die at line:%d file:%s\n", __LINE__, __FILE__);
    return 1;
  }
}
