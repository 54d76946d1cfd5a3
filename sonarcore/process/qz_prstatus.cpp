// Processing status: the up-to-date test, the difference count of two
// parameter records and the consistency check of a file's parameters.
#include <sonarcore/qz_process.h>
#include <sonarcore/qz_status.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/qz_name_util.h"
#include "io/qz_text_line.hpp"
#include "io/qz_sysutil.hpp"
#include "sonarcore/io/qz_guard.hpp"

using namespace qz::names;

namespace {

using P = qz_process;

// Judges a data file's processing state from its parameter record and from the files around it on
// disk. The tables of member pointers let loops walk the record: Fields drives the field-by-field
// count in qz_pr_compare, while kCompanions pairs a step's mode with the file it needs and serves
// both qz_pr_checkstatus and qz_pr_check. The status test weighs modification times. The check
// first gathers problems as flags and a count, prints data problems from the .inf file as it reads
// them, and then prints the flagged parameter problems. Answers come back through the pointer
// arguments, so a successful return does not mean that nothing was found.
struct Fields {
  // A field missing from these tables is not seen by qz_pr_compare, so a new parameter has to be
  // added to the table of its type. qzp_cut_num stands here, while the cut arrays themselves are
  // compared in a loop of their own.
  static constexpr int P::*kInts[] = {&P::qzp_ifile_specified,
                                      &P::qzp_ofile_specified,
                                      &P::qzp_format_specified,
                                      &P::qzp_format,
                                      &P::qzp_nav_mode,
                                      &P::qzp_nav_format,
                                      &P::qzp_nav_heading,
                                      &P::qzp_nav_speed,
                                      &P::qzp_nav_draft,
                                      &P::qzp_nav_attitude,
                                      &P::qzp_nav_algorithm,
                                      &P::qzp_nav_shift,
                                      &P::qzp_navadj_mode,
                                      &P::qzp_navadj_algorithm,
                                      &P::qzp_attitude_mode,
                                      &P::qzp_attitude_format,
                                      &P::qzp_sonardepth_mode,
                                      &P::qzp_sonardepth_format,
                                      &P::qzp_cut_num,
                                      &P::qzp_edit_mode,
                                      &P::qzp_bathrecalc_mode,
                                      &P::qzp_svp_mode,
                                      &P::qzp_ssv_mode,
                                      &P::qzp_tt_mode,
                                      &P::qzp_angle_mode,
                                      &P::qzp_corrected,
                                      &P::qzp_static_mode,
                                      &P::qzp_draft_mode,
                                      &P::qzp_heave_mode,
                                      &P::qzp_lever_mode,
                                      &P::qzp_rollbias_mode,
                                      &P::qzp_pitchbias_mode,
                                      &P::qzp_heading_mode,
                                      &P::qzp_tide_mode,
                                      &P::qzp_tide_format,
                                      &P::qzp_ampcorr_mode,
                                      &P::qzp_ampcorr_type,
                                      &P::qzp_ampcorr_symmetry,
                                      &P::qzp_ampcorr_slope,
                                      &P::qzp_sscorr_mode,
                                      &P::qzp_sscorr_type,
                                      &P::qzp_sscorr_symmetry,
                                      &P::qzp_sscorr_slope,
                                      &P::qzp_ssrecalc_mode,
                                      &P::qzp_ssrecalc_interpolate,
                                      &P::qzp_meta_svcorrected,
                                      &P::qzp_meta_tidecorrected,
                                      &P::qzp_meta_batheditmanual,
                                      &P::qzp_meta_batheditauto,
                                      &P::qzp_kluge001,
                                      &P::qzp_kluge002,
                                      &P::qzp_kluge003,
                                      &P::qzp_kluge004,
                                      &P::qzp_kluge005,
                                      &P::qzp_kluge006,
                                      &P::qzp_kluge007,
                                      &P::qzp_kluge008,
                                      &P::qzp_kluge009,
                                      &P::qzp_kluge010};
  // Kept apart from the integers because the comparison treats NaN specially. The qzp_cut_min and
  // qzp_cut_max arrays are not listed, since a double P::* cannot point at an array.
  static constexpr double P::*kDoubles[] = {&P::qzp_nav_timeshift,
                                            &P::qzp_nav_offsetx,
                                            &P::qzp_nav_offsety,
                                            &P::qzp_nav_offsetz,
                                            &P::qzp_nav_shiftlon,
                                            &P::qzp_nav_shiftlat,
                                            &P::qzp_nav_shiftx,
                                            &P::qzp_nav_shifty,
                                            &P::qzp_ssv,
                                            &P::qzp_tt_mult,
                                            &P::qzp_draft,
                                            &P::qzp_draft_offset,
                                            &P::qzp_draft_mult,
                                            &P::qzp_heave,
                                            &P::qzp_heave_mult,
                                            &P::qzp_vru_offsetx,
                                            &P::qzp_vru_offsety,
                                            &P::qzp_vru_offsetz,
                                            &P::qzp_sonar_offsetx,
                                            &P::qzp_sonar_offsety,
                                            &P::qzp_sonar_offsetz,
                                            &P::qzp_rollbias,
                                            &P::qzp_rollbias_port,
                                            &P::qzp_rollbias_stbd,
                                            &P::qzp_pitchbias,
                                            &P::qzp_headingbias,
                                            &P::qzp_ampcorr_angle,
                                            &P::qzp_sscorr_angle,
                                            &P::qzp_ssrecalc_pixelsize,
                                            &P::qzp_ssrecalc_swathwidth,
                                            &P::qzp_meta_rollbias,
                                            &P::qzp_meta_pitchbias,
                                            &P::qzp_meta_headingbias,
                                            &P::qzp_meta_draft};
  // The pointer type includes the array length, so a text field of another size than
  // QZ_PATH_MAXLINE would not compile here. That lets one strncmp bound serve the whole table.
  static constexpr char (P::*kTexts[])[QZ_PATH_MAXLINE] = {&P::qzp_ifile,
                                                           &P::qzp_ofile,
                                                           &P::qzp_navfile,
                                                           &P::qzp_navadjfile,
                                                           &P::qzp_attitudefile,
                                                           &P::qzp_sonardepthfile,
                                                           &P::qzp_editfile,
                                                           &P::qzp_svpfile,
                                                           &P::qzp_staticfile,
                                                           &P::qzp_tidefile,
                                                           &P::qzp_ampcorrfile,
                                                           &P::qzp_sscorrfile,
                                                           &P::qzp_ampsscorr_topofile,
                                                           &P::qzp_meta_vessel,
                                                           &P::qzp_meta_institution,
                                                           &P::qzp_meta_platform,
                                                           &P::qzp_meta_sonar,
                                                           &P::qzp_meta_sonarversion,
                                                           &P::qzp_meta_cruiseid,
                                                           &P::qzp_meta_cruisename,
                                                           &P::qzp_meta_pi,
                                                           &P::qzp_meta_piinstitution,
                                                           &P::qzp_meta_client};
};

// Gives 0 for a path that is missing or is a directory. As an output time, 0 fails the test for
// being current; as a companion's time, it is too old to outdate an output.
std::time_t mtime_of(const std::string &path) {
  const auto s = qz::sys::file_status(path);
  return s.exists && !s.directory ? s.mtime : 0;
}

// Looks at existence alone: no permission is tested, and a directory passes here although mtime_of
// turns it down.
bool readable(const std::string &path) {
  return qz::sys::file_status(path).exists;
}

// Problems of qz_pr_check, in the order they are reported.
enum Problem {
  // The values index the raised array in qz_pr_check, so they must stay consecutive from 0.
  kUnexpectedFormat,
  kUnexpectedOutput,
  kMissingInput,
  kMissingOutput,
  kMissingNav,
  kMissingNavadj,
  kMissingAttitude,
  kMissingSonardepth,
  kMissingSvp,
  kMissingEdit,
  kMissingTide,
  // Gives the size of the raised array and must stay last; a problem added after it would index
  // past the end.
  kProblemCount
};

// The companion files whose absence is a problem while their step is on.
struct Companion {
  // The flag qz_pr_check sets for this row; qz_pr_checkstatus uses it to recognise the tide row.
  Problem problem;
  // The word put into the "Missing ... file" messages.
  const char *what;
  int P::*mode;
  // The mode value at which qz_pr_check demands the file. qz_pr_checkstatus ignores it and takes
  // any nonzero mode, so with qzp_navadj_mode at 1 the file's time counts but its absence is not
  // reported.
  int on;
  char (P::*file)[QZ_PATH_MAXLINE];
};
// The row order is also the order in which qz_pr_check prints missing companions. A new row needs
// its own Problem value, or two rows would share one flag.
constexpr Companion kCompanions[] = {
    {kMissingNav, "nav", &P::qzp_nav_mode, 1, &P::qzp_navfile},
    {kMissingNavadj, "navadj", &P::qzp_navadj_mode, 2, &P::qzp_navadjfile},
    {kMissingAttitude, "attitude", &P::qzp_attitude_mode, 1, &P::qzp_attitudefile},
    {kMissingSonardepth, "sonardepth", &P::qzp_sonardepth_mode, 1, &P::qzp_sonardepthfile},
    {kMissingSvp, "svp", &P::qzp_svp_mode, 1, &P::qzp_svpfile},
    {kMissingEdit, "edit", &P::qzp_edit_mode, 1, &P::qzp_editfile},
    {kMissingTide, "tide", &P::qzp_tide_mode, 1, &P::qzp_tidefile},
};

}  // namespace

extern "C" {

// Sets *prstatus to 0 when the output is up to date, 1 when it is out of date or missing, 2 when
// the data file is missing or a directory, and 3 when there is no parameter file. These cases
// return QZ_SUCCESS alike, so callers must read *prstatus.
int qz_pr_checkstatus(int verbose, const char *file, int *prstatus, int *error) try {
  trace_call(verbose, __func__);
  *prstatus = 1;
  *error = QZ_ERROR_NONE;
  const auto data = qz::sys::file_status(file);
  if (!data.exists || data.directory) {
    *prstatus = 2;
    return QZ_SUCCESS;
  }
  // The suffix is added to the full name, not swapped for its extension: "a.raw" leads to
  // "a.raw.par".
  const std::string par = std::string(file) + ".par";
  const auto parst = qz::sys::file_status(par);
  if (!parst.exists || parst.directory) {
    *prstatus = 3;
    return QZ_SUCCESS;
  }
  auto process = std::make_unique<P>();
  qz_pr_readpar(verbose, file, 0, process.get(), error);

  // The output name comes from the parameter record, so this has to follow qz_pr_readpar.
  const std::time_t out = mtime_of(process->qzp_ofile);
  // The data file and the parameter file count whatever the modes say, so editing the parameters
  // alone makes the output out of date.
  std::vector<std::time_t> inputs = {data.mtime, parst.mtime};
  // Tide files do not make a file out of date.
  for (const auto &c : kCompanions)
    if (c.problem != kMissingTide && process.get()->*c.mode != 0) inputs.push_back(mtime_of(process.get()->*c.file));
  // Without this test a missing output, whose time is 0, could pass when the inputs' times are 0
  // too.
  bool current = out > 0;
  // The output must be at least as new as its newest input, and a tie counts as current. With data
  // at 100 and parameters at 200, an output at 150 leaves the status at 1, while one at 200 gives
  // 0.
  for (std::time_t t : inputs) current = current && out >= t;
  if (current) *prstatus = 0;
  trace_done(verbose, __func__, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
// The function body is a try block, so the handler this macro supplies must follow its closing
// brace directly.
QZ_ENTRY_CATCH(error)

int qz_pr_compare(int verbose, qz_process *process1, qz_process *process2, int *num_difference, int *error) try {
  int n = 0;
  // Each comparison yields 0 or 1, so the sum counts differing fields, not how far apart they are.
  for (auto f : Fields::kInts) n += process1->*f != process2->*f;
  // A record holding a NaN in one of these fields therefore differs even from itself.
  for (auto f : Fields::kDoubles) n += !(process1->*f == process2->*f);  // NaN counts
  // The comparison stops at the terminator, so leftover bytes behind it do not count, and the
  // bound keeps it inside the array if there is none.
  for (auto f : Fields::kTexts) n += std::strncmp(process1->*f, process2->*f, QZ_PATH_MAXLINE) != 0;
  // Clamped to 0 through QZP_CUT_NUM_MAX so that a bad count cannot drive the index out of range:
  // -3 compares no cuts. The count is taken from process1; a different count in process2 has
  // already added 1 through kInts.
  const int ncut = std::min(std::max(process1->qzp_cut_num, 0), QZP_CUT_NUM_MAX);
  for (int i = 0; i < ncut; ++i) {
    // One cut can add up to four differences: kind, mode, minimum and maximum.
    n += process1->qzp_cut_kind[i] != process2->qzp_cut_kind[i];
    n += process1->qzp_cut_mode[i] != process2->qzp_cut_mode[i];
    n += !(process1->qzp_cut_min[i] == process2->qzp_cut_min[i]);
    n += !(process1->qzp_cut_max[i] == process2->qzp_cut_max[i]);
  }
  *num_difference = n;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_pr_check(int verbose, const char *ifile, int *nparproblem, int *ndataproblem, int *error) try {
  trace_call(verbose, __func__);
  FILE *out = verbose >= 2 ? stderr : stdout;
  *nparproblem = 0;
  *ndataproblem = 0;
  *error = QZ_ERROR_NONE;
  // Follows the latest qz_pr_get_output call and becomes the return value; problems found do not
  // change it.
  int status = QZ_SUCCESS;
  bool raised[kProblemCount] = {};
  // Sets the flag for the later report and counts at once. Each problem has one place that raises
  // it, so the count equals the number of flags set.
  auto raise = [&](Problem p) {
    raised[p] = true;
    ++*nparproblem;
  };

  // A missing input does not end the check; the parameter and .inf files are still examined.
  if (!readable(ifile)) raise(kMissingInput);

  auto process = std::make_unique<P>();
  // Leaves modes at 0 and names empty when there is no parameter file. Clearing by bytes requires
  // the record to remain a plain struct.
  std::memset(process.get(), 0, sizeof(P));
  bool have_par = false;
  int name_format = 0;
  char expected[QZ_PATH_MAXLINE] = {};
  const std::string par = std::string(ifile) + ".par";
  if (readable(par)) {
    have_par = true;
    P &p = *process;
    qz_pr_readpar(verbose, ifile, 0, &p, error);
    // Derives both the format and the expected output name from the input name stored in the
    // record.
    status = qz_pr_get_output(verbose, &name_format, p.qzp_ifile, expected, error);
    // Guards the comparisons below against using expected after a failed call.
    bool output_known = status == QZ_SUCCESS;
    // A name_format of 0 is taken as no format to compare with. If the name gives 57 and the
    // parameters specify 58, the problem is raised and the expected output is worked out again for
    // 58.
    if (output_known && p.qzp_format_specified && name_format != 0 && name_format != p.qzp_format) {
      raise(kUnexpectedFormat);
      // A copy is passed so that name_format keeps the value from the name, which the report
      // prints after "instead of".
      int format = p.qzp_format;
      status = qz_pr_get_output(verbose, &format, p.qzp_ifile, expected, error);
      output_known = status == QZ_SUCCESS;
    }
    if (output_known && p.qzp_ofile_specified && name_format != 0 &&
        std::strncmp(p.qzp_ofile, expected, QZ_PATH_MAXLINE) != 0)
      raise(kUnexpectedOutput);
    // Does not depend on output_known: the specified file has to exist whatever its expected name
    // is.
    if (p.qzp_ofile_specified && !readable(p.qzp_ofile)) raise(kMissingOutput);
    for (const auto &c : kCompanions)
      if (p.*c.mode == c.on && !readable(p.*c.file)) raise(c.problem);
  }

  // Having no .inf file is not a problem; the block is skipped and *ndataproblem stays 0.
  if (File inf = open_file(std::string(ifile) + ".inf", "r")) {
    char line[QZ_PATH_MAXLINE];
    while (qz::read_text_line(line, sizeof line, inf.get()) != nullptr) {
      if (std::strncmp(line, "PN: ", 4) != 0) continue;
      // The count is still 0 at the first problem line, so the heading is printed once. It is left
      // out at verbose 0, where the file name on each line has to be enough.
      if (*ndataproblem == 0 && verbose >= 1) std::fprintf(out, "\nData File Problems: %s\n", ifile);
      // A last line without its line end still gets one, or the next report joins it.
      const std::size_t len = std::strcspn(line + 4, "\n");
      // Prints what follows the four-character prefix: "PN: bad depth" in a.raw becomes "a.raw:
      // bad depth". The cast is needed because the precision argument of %.*s must be an int.
      std::fprintf(out, "%s: %.*s\n", ifile, static_cast<int>(len), line + 4);
      ++*ndataproblem;
    }
  }

  if (*nparproblem > 0) {
    const P &p = *process;
    // Prefers the input name stored in the parameter file, which may be written differently from
    // the name passed in.
    const char *name = have_par ? p.qzp_ifile : ifile;
    // The brief form repeats the name on each line so that a line can be read alone; the longer
    // form gives it once in a heading and indents the problems.
    const bool brief = verbose <= 0;
    if (!brief) std::fprintf(out, "\nParameter File Problems: %s\n", ifile);
    if (raised[kUnexpectedFormat]) {
      if (brief)
        std::fprintf(out, "%s : Unexpected format : %d\n", name, p.qzp_format);
      else
        std::fprintf(out, "\tUnexpected format: %d instead of %d\n", p.qzp_format, name_format);
    }
    // When the formats disagreed, expected holds the name worked out for the specified format, not
    // for the one found from the name.
    if (raised[kUnexpectedOutput]) {
      if (brief)
        std::fprintf(out, "%s : Unexpected output : %s\n", name, p.qzp_ofile);
      else
        std::fprintf(out, "\tUnexpected output: %s instead of %s\n", p.qzp_ofile, expected);
    }
    if (raised[kMissingInput]) {
      if (brief)
        std::fprintf(out, "%s : Missing input file : %s\n", name, name);
      else
        std::fprintf(out, "\tMissing input file: %s does not exist\n", name);
    }
    if (raised[kMissingOutput]) {
      if (brief)
        std::fprintf(out, "%s : Missing output file : %s\n", name, p.qzp_ofile);
      else
        std::fprintf(out, "\tMissing output file: %s does not exist\n", p.qzp_ofile);
    }
    // Walks the same table that raised these flags, so a new companion row is reported without
    // further code here.
    for (const auto &c : kCompanions) {
      if (!raised[c.problem]) continue;
      if (brief)
        std::fprintf(out, "%s : Missing %s file : %s\n", name, c.what, p.*c.file);
      else
        std::fprintf(out, "\tMissing %s file: %s does not exist\n", c.what, p.*c.file);
    }
  }
  trace_done(verbose, __func__, *error, status);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
