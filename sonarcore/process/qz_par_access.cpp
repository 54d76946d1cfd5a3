// Reading and changing one group of processing parameters at a time. Each
// group is a list of fields of qz_process; its update and get are generated
// from that list.
#include <sonarcore/qz_names.h>
#include <sonarcore/qz_process.h>
#include <sonarcore/qz_status.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "io/qz_name_util.h"
#include "io/qz_par_format.hpp"
#include "io/qz_text_line.hpp"
#include "sonarcore/io/qz_guard.hpp"

using namespace qz::names;

namespace {

using P = qz_process;
using Text = char[QZ_PATH_MAXLINE];

// Storing one value into a field: a null file name leaves the field as read.
void store(int &field, int v) {
  field = v;
}
void store(double &field, double v) {
  field = v;
}
// Taking the array by reference keeps its length in the type, so this overload matches fields of
// exactly QZ_PATH_MAXLINE chars. An empty string is not null: it is stored and so clears the
// field.
void store(Text &field, const char *v) {
  // At most kMaxName bytes of the caller's string are looked at, which bounds the length passed
  // on.
  if (v != nullptr) put_name(field, std::string_view(v, strnlen(v, kMaxName)));
}

// Handing one field out: a null destination is skipped.
void fetch(const int &field, int *v) {
  if (v) *v = field;
}
void fetch(const double &field, double *v) {
  if (v) *v = field;
}
// The destination's size is not known here, so the caller has to supply a buffer with room for the
// longest stored name and its terminator.
void fetch(const Text &field, char *v) {
  // The added 1 takes the terminator along: a field holding "ab" copies three bytes.
  if (v) std::memcpy(v, field, strnlen(field, kMaxName) + 1);
}

// The record as qz_pr_readpar leaves it (with the companion-file search).
struct Reader {
  // The record and the status have no initialiser; their contents come from the read in the
  // constructor.
  P p;
  int status;
  int error = QZ_ERROR_NONE;
  bool unopened = false;  // a parameter file there but not opened
  // Reading happens during construction, so a Reader can be used as soon as it exists. A failed
  // read is not thrown from here but kept in status and error, and whoever builds a Reader decides
  // what to do with it.
  Reader(int verbose, const char *file) { status = qz::pr_readpar(verbose, file, 1, &p, &error, &unopened); }
};

// Field is a list of pointers to members of qz_process, and arguments are paired with it by
// position. The field's type picks the store or fetch overload. Format::update(..., 1, 57) thus
// puts 1 into qzp_format_specified and 57 into qzp_format. The order in each alias below must
// match the order at its call sites: two neighbours of the same type that are swapped still
// compile.
template <auto... Field>
struct Group {
  // Read, set the fields, let `adjust` apply the group's own rules, write
  // back; the writer's result is the result.
  template <typename Adjust, typename... Arg>
  static int update_with(int verbose, const char *file, int *error, Adjust adjust, Arg... arg) {
    // Catches a wrong number of arguments at compile time; a wrong order among equal types is not
    // caught.
    static_assert(sizeof...(Field) == sizeof...(Arg));
    auto r = std::make_unique<Reader>(verbose, file);  // the record is large
    // The read takes a file it cannot open for none, and the write would put
    // defaults over every setting of one that is there but not readable
    // (another user's, say): such a file is not updated.
    if (r->unopened) {
      // This returns before anything is stored or written, so the file on disk keeps its contents.
      if (error) *error = QZ_ERROR_OPEN_FAIL;
      return QZ_FAILURE;
    }
    (store(r->p.*Field, arg), ...);
    // Runs after the stores, so the rule sees the new values and can override them; the navadj and
    // ofile updates depend on that order. It is also where a caller can pick up the read's status,
    // which is not tested in this function.
    adjust(*r);
    int dummy = 0;
    // The whole record goes to the writer, not just this group, so the settings outside the group
    // are written back as they were read. The writer is given a usable error pointer even if the
    // caller passed null.
    return qz_pr_writepar(verbose, file, &r->p, error ? error : &dummy);
  }
  // The plain form for groups without a rule of their own: the same path as update_with, with an
  // adjust step that does nothing.
  template <typename... Arg>
  static int update(int verbose, const char *file, int *error, Arg... arg) {
    return update_with(
        verbose, file, error, [](Reader &) {}, arg...);
  }
  // Read and copy the fields out; the read's result is the result. Never
  // writes the file.
  template <typename... Arg>
  static int get(int verbose, const char *file, int *error, Arg... arg) {
    // As in update_with, this checks the count of destinations and not their order.
    static_assert(sizeof...(Field) == sizeof...(Arg));
    // The fields are copied out whatever the read returned, so a caller must look at the status
    // before relying on them. The unopened flag is not consulted here: for a get, a parameter file
    // that cannot be opened counts as none, which does no harm to the file because nothing is
    // written.
    auto r = std::make_unique<Reader>(verbose, file);
    (fetch(r->p.*Field, arg), ...);
    if (error) *error = r->error;
    return r->status;
  }
};

using Ofile = Group<&P::qzp_ofile_specified, &P::qzp_ofile>;
using Format = Group<&P::qzp_format_specified, &P::qzp_format>;
using Rollbias = Group<&P::qzp_rollbias_mode, &P::qzp_rollbias, &P::qzp_rollbias_port, &P::qzp_rollbias_stbd>;
using Pitchbias = Group<&P::qzp_pitchbias_mode, &P::qzp_pitchbias>;
using Heading = Group<&P::qzp_heading_mode, &P::qzp_headingbias>;
using Draft = Group<&P::qzp_draft_mode, &P::qzp_draft, &P::qzp_draft_offset, &P::qzp_draft_mult>;
using Heave = Group<&P::qzp_heave_mode, &P::qzp_heave, &P::qzp_heave_mult>;
using Lever = Group<&P::qzp_lever_mode, &P::qzp_vru_offsetx, &P::qzp_vru_offsety, &P::qzp_vru_offsetz,
                    &P::qzp_sonar_offsetx, &P::qzp_sonar_offsety, &P::qzp_sonar_offsetz>;
using Tide = Group<&P::qzp_tide_mode, &P::qzp_tidefile, &P::qzp_tide_format>;
using Tt = Group<&P::qzp_tt_mode, &P::qzp_tt_mult>;
using Ssv = Group<&P::qzp_ssv_mode, &P::qzp_ssv>;
using Svp = Group<&P::qzp_svp_mode, &P::qzp_svpfile, &P::qzp_angle_mode, &P::qzp_corrected>;
using Static = Group<&P::qzp_static_mode, &P::qzp_staticfile>;
using Navadj = Group<&P::qzp_navadj_mode, &P::qzp_navadjfile, &P::qzp_navadj_algorithm>;
using Nav = Group<&P::qzp_nav_mode, &P::qzp_navfile, &P::qzp_nav_format, &P::qzp_nav_heading, &P::qzp_nav_speed,
                  &P::qzp_nav_draft, &P::qzp_nav_attitude, &P::qzp_nav_algorithm, &P::qzp_nav_timeshift>;
using Attitude = Group<&P::qzp_attitude_mode, &P::qzp_attitudefile, &P::qzp_attitude_format>;
using Sonardepth = Group<&P::qzp_sonardepth_mode, &P::qzp_sonardepthfile, &P::qzp_sonardepth_format>;
using Navshift = Group<&P::qzp_nav_shift, &P::qzp_nav_offsetx, &P::qzp_nav_offsety, &P::qzp_nav_offsetz,
                       &P::qzp_nav_shiftlon, &P::qzp_nav_shiftlat, &P::qzp_nav_shiftx, &P::qzp_nav_shifty>;
using Edit = Group<&P::qzp_edit_mode, &P::qzp_editfile>;
using Ampcorr = Group<&P::qzp_ampcorr_mode, &P::qzp_ampcorrfile, &P::qzp_ampcorr_type, &P::qzp_ampcorr_symmetry,
                      &P::qzp_ampcorr_angle, &P::qzp_ampcorr_slope, &P::qzp_ampsscorr_topofile>;
using Sscorr = Group<&P::qzp_sscorr_mode, &P::qzp_sscorrfile, &P::qzp_sscorr_type, &P::qzp_sscorr_symmetry,
                     &P::qzp_sscorr_angle, &P::qzp_sscorr_slope, &P::qzp_ampsscorr_topofile>;
using Ssrecalc =
    Group<&P::qzp_ssrecalc_mode, &P::qzp_ssrecalc_pixelsize, &P::qzp_ssrecalc_swathwidth, &P::qzp_ssrecalc_interpolate>;
using Metadata = Group<&P::qzp_meta_vessel, &P::qzp_meta_institution, &P::qzp_meta_platform, &P::qzp_meta_sonar,
                       &P::qzp_meta_sonarversion, &P::qzp_meta_cruiseid, &P::qzp_meta_cruisename, &P::qzp_meta_pi,
                       &P::qzp_meta_piinstitution, &P::qzp_meta_client, &P::qzp_meta_svcorrected,
                       &P::qzp_meta_tidecorrected, &P::qzp_meta_batheditmanual, &P::qzp_meta_batheditauto,
                       &P::qzp_meta_rollbias, &P::qzp_meta_pitchbias, &P::qzp_meta_headingbias, &P::qzp_meta_draft>;
using Kluges = Group<&P::qzp_kluge001, &P::qzp_kluge002, &P::qzp_kluge003, &P::qzp_kluge004, &P::qzp_kluge005,
                     &P::qzp_kluge006, &P::qzp_kluge007, &P::qzp_kluge008, &P::qzp_kluge009, &P::qzp_kluge010>;
using CutCount = Group<&P::qzp_cut_num>;

}  // namespace

extern "C" {

// ---- ofile: an update without a name clears it; a get reads only the OUTFILE line

int qz_pr_update_ofile(int verbose, const char *file, int ofile_specified, const char *ofile, int *error) try {
  // Uses update_with because a missing name has to change two fields. An empty but non-null name
  // does not trigger the rule: it empties the name and leaves the flag as passed.
  return Ofile::update_with(
      verbose, file, error,
      [ofile](Reader &r) {
        P &p = r.p;
        // The store step skipped the null name, so the record still holds the old one, and the
        // flag already has the caller's value. Both are overwritten here: passing 1 with a null
        // name ends as 0 and an empty name.
        if (ofile == nullptr) {
          p.qzp_ofile_specified = 0;
          put_name(p.qzp_ofile, "");
        }
      },
      ofile_specified, ofile);
}
// Supplies the handler that the function try block needs. An allocation failure in
// std::make_unique<Reader>, for instance, arrives here instead of leaving the function body
// unhandled.
QZ_ENTRY_CATCH(error)

int qz_pr_get_ofile(int verbose, const char *file, int *ofile_specified, char *ofile, int *error) try {
  trace_call(verbose, __func__);
  // The outputs get their "not specified" values first, so that the early returns below leave them
  // defined.
  if (ofile_specified) *ofile_specified = 0;
  if (ofile) ofile[0] = '\0';
  if (error) *error = QZ_ERROR_NONE;
  if (file == nullptr || std::strlen(file) > QZ_NAME_MAX_DATAFILE) {
    // No parameter file name fits a name buffer.
    if (error) *error = QZ_ERROR_OPEN_FAIL;
    trace_done(verbose, __func__, QZ_ERROR_OPEN_FAIL, QZ_FAILURE);
    return QZ_FAILURE;
  }
  // Opens the parameter file directly instead of building a Reader, so there is no full parse and
  // no companion-file search.
  File f = open_file(std::string(file) + ".par", "r");
  // No parameter file that can be opened means no output name was set. That is a success, with the
  // flag at 0 and the name empty.
  if (!f) return QZ_SUCCESS;
  char line[QZ_PATH_MAXLINE];
  while (qz::read_text_line(line, sizeof line, f.get()) != nullptr) {
    // The key has to start in the first column; an indented one is passed over.
    if (std::strncmp(line, "OUTFILE", 7) != 0) continue;
    char word[QZ_PATH_MAXLINE];
    char name[QZ_PATH_MAXLINE];
    // The name is the second blank-separated word: "OUTFILE line12p.qz57" converts two words and
    // yields "line12p.qz57". The widths are literals that must stay below QZ_PATH_MAXLINE, since
    // sscanf adds a terminator after the characters it stores.
    if (std::sscanf(line, "%1023s %1023s", word, name) == 2) {
      // Copies the terminator too. The caller's buffer must hold a word of up to 1023 characters
      // plus that byte.
      if (ofile) std::memcpy(ofile, name, std::strlen(name) + 1);
    }
    // Set even if the line carries no name, in which case ofile stays empty.
    if (ofile_specified) *ofile_specified = 1;
    // The first OUTFILE line decides; later ones are not read.
    break;
  }
  trace_done(verbose, __func__, QZ_ERROR_NONE, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

// ---- format

int qz_pr_update_format(int verbose, const char *file, int format_specified, int format, int *error) try {
  // Changes the two format fields and nothing else in the record. An output name already stored is
  // not rebuilt here for the new format, so a caller who wants both changed also calls
  // qz_pr_update_ofile.
  return Format::update(verbose, file, error, format_specified, format);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_format(int verbose, const char *file, int *format_specified, int *format, int *error) try {
  // Unlike qz_pr_get_ofile, this goes through a Reader, so the answer is what the full read makes
  // of the parameter file.
  return Format::get(verbose, file, error, format_specified, format);
}
QZ_ENTRY_CATCH(error)

// ---- rollbias, pitchbias, heading

int qz_pr_update_rollbias(int verbose, const char *file, int rollbias_mode, double rollbias, double rollbias_port,
                          double rollbias_stbd, int *error) try {
  // The three angles have the same type, so their order here has to follow the Rollbias list:
  // common value, port, starboard. All of them are stored whatever the mode is.
  return Rollbias::update(verbose, file, error, rollbias_mode, rollbias, rollbias_port, rollbias_stbd);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_rollbias(int verbose, const char *file, int *rollbias_mode, double *rollbias, double *rollbias_port,
                       double *rollbias_stbd, int *error) try {
  // The destinations follow the same order as in the update; swapping port and starboard here
  // would compile and return each in the other's place.
  return Rollbias::get(verbose, file, error, rollbias_mode, rollbias, rollbias_port, rollbias_stbd);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_pitchbias(int verbose, const char *file, int pitchbias_mode, double pitchbias, int *error) try {
  // A number has no "leave as it is" value in the way a null file name does. To change the mode
  // alone, first fetch the bias with qz_pr_get_pitchbias and pass it back.
  return Pitchbias::update(verbose, file, error, pitchbias_mode, pitchbias);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_pitchbias(int verbose, const char *file, int *pitchbias_mode, double *pitchbias, int *error) try {
  return Pitchbias::get(verbose, file, error, pitchbias_mode, pitchbias);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_heading(int verbose, const char *file, int heading_mode, double headingbias, int *error) try {
  // The bias is stored even when the mode does not call for it, so switching the mode later finds
  // the value that was last given.
  return Heading::update(verbose, file, error, heading_mode, headingbias);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_heading(int verbose, const char *file, int *heading_mode, double *headingbias, int *error) try {
  return Heading::get(verbose, file, error, heading_mode, headingbias);
}
QZ_ENTRY_CATCH(error)

// ---- draft, heave, lever

int qz_pr_update_draft(int verbose, const char *file, int draft_mode, double draft, double draft_offset,
                       double draft_mult, int *error) try {
  // The values are kept apart and not combined here: a draft of 3.0 with offset 0.5 and multiplier
  // 1.0 is stored as those three numbers, and the get returns them the same way.
  return Draft::update(verbose, file, error, draft_mode, draft, draft_offset, draft_mult);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_draft(int verbose, const char *file, int *draft_mode, double *draft, double *draft_offset,
                    double *draft_mult, int *error) try {
  return Draft::get(verbose, file, error, draft_mode, draft, draft_offset, draft_mult);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_heave(int verbose, const char *file, int heave_mode, double heave, double heave_mult, int *error) try {
  // The multiplier is stored exactly as passed. A caller who wants no scaling has to pass 1.0, as
  // 0 is not turned into a default here.
  return Heave::update(verbose, file, error, heave_mode, heave, heave_mult);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_heave(int verbose, const char *file, int *heave_mode, double *heave, double *heave_mult, int *error) try {
  return Heave::get(verbose, file, error, heave_mode, heave, heave_mult);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_lever(int verbose, const char *file, int lever_mode, double vru_offsetx, double vru_offsety,
                       double vru_offsetz, double sonar_offsetx, double sonar_offsety, double sonar_offsetz,
                       int *error) try {
  // Six doubles in a row, which the compiler cannot tell apart: first x, y and z for the vru, then
  // x, y and z for the sonar, as in the Lever list.
  return Lever::update(verbose, file, error, lever_mode, vru_offsetx, vru_offsety, vru_offsetz, sonar_offsetx,
                       sonar_offsety, sonar_offsetz);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_lever(int verbose, const char *file, int *lever_mode, double *vru_offsetx, double *vru_offsety,
                    double *vru_offsetz, double *sonar_offsetx, double *sonar_offsety, double *sonar_offsetz,
                    int *error) try {
  // Each destination may be null on its own, so a caller can ask for the mode or a single offset
  // and pass null for the rest.
  return Lever::get(verbose, file, error, lever_mode, vru_offsetx, vru_offsety, vru_offsetz, sonar_offsetx,
                    sonar_offsety, sonar_offsetz);
}
QZ_ENTRY_CATCH(error)

// ---- tide, tt, ssv, svp, static

int qz_pr_update_tide(int verbose, const char *file, int tide_mode, const char *tidefile, int tide_format,
                      int *error) try {
  // A null tidefile keeps the name already in the record while the mode and format still change.
  // Passing "" is the way to clear it.
  return Tide::update(verbose, file, error, tide_mode, tidefile, tide_format);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_tide(int verbose, const char *file, int *tide_mode, char *tidefile, int *tide_format, int *error) try {
  // On a failed read the name buffer is still written from the record, so it must be large enough
  // in that case too.
  return Tide::get(verbose, file, error, tide_mode, tidefile, tide_format);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_tt(int verbose, const char *file, int tt_mode, double tt_mult, int *error) try {
  // The mode and multiplier are stored independently; neither is checked against the other.
  return Tt::update(verbose, file, error, tt_mode, tt_mult);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_tt(int verbose, const char *file, int *tt_mode, double *tt_mult, int *error) try {
  return Tt::get(verbose, file, error, tt_mode, tt_mult);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_ssv(int verbose, const char *file, int ssv_mode, double ssv, int *error) try {
  // The value is not range-checked before it is written.
  return Ssv::update(verbose, file, error, ssv_mode, ssv);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_ssv(int verbose, const char *file, int *ssv_mode, double *ssv, int *error) try {
  return Ssv::get(verbose, file, error, ssv_mode, ssv);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_svp(int verbose, const char *file, int svp_mode, const char *svpfile, int angle_mode, int corrected,
                     int *error) try {
  // Turning the mode to 0 does not clear svpfile, unlike the navadj group: the name stays for a
  // later call that turns the mode on again with a null name. angle_mode and corrected are both
  // ints, so their order matters.
  return Svp::update(verbose, file, error, svp_mode, svpfile, angle_mode, corrected);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_svp(int verbose, const char *file, int *svp_mode, char *svpfile, int *angle_mode, int *corrected,
                  int *error) try {
  return Svp::get(verbose, file, error, svp_mode, svpfile, angle_mode, corrected);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_static(int verbose, const char *file, int static_mode, const char *staticfile, int *error) try {
  // The mode is always replaced, but a null staticfile leaves the name, so the mode can be
  // switched without knowing the file.
  return Static::update(verbose, file, error, static_mode, staticfile);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_static(int verbose, const char *file, int *static_mode, char *staticfile, int *error) try {
  return Static::get(verbose, file, error, static_mode, staticfile);
}
QZ_ENTRY_CATCH(error)

// ---- navadj: mode 0 clears the file name

int qz_pr_update_navadj(int verbose, const char *file, int navadj_mode, const char *navadjfile, int navadj_algorithm,
                        int *error) try {
  return Navadj::update_with(
      verbose, file, error,
      [](Reader &r) {
        // Tests the mode just stored, not the one read from the file. With mode 0 the name goes
        // even if the same call supplied one: (0, "a.nve", 2) leaves mode 0, an empty name and
        // algorithm 2.
        if (r.p.qzp_navadj_mode == 0) put_name(r.p.qzp_navadjfile, "");
      },
      navadj_mode, navadjfile, navadj_algorithm);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_navadj(int verbose, const char *file, int *navadj_mode, char *navadjfile, int *navadj_algorithm,
                     int *error) try {
  // After an update with mode 0 the name field holds an empty string, so callers should read the
  // mode together with the name.
  return Navadj::get(verbose, file, error, navadj_mode, navadjfile, navadj_algorithm);
}
QZ_ENTRY_CATCH(error)

// ---- nav, attitude, sonardepth, navshift

int qz_pr_update_nav(int verbose, const char *file, int nav_mode, const char *navfile, int nav_format, int nav_heading,
                     int nav_speed, int nav_draft, int nav_attitude, int nav_algorithm, double nav_timeshift,
                     int *error) try {
  // Six ints follow the file name: format, heading, speed, draft, attitude and algorithm. A new
  // setting has to be added at the same position in the Nav list, in this call and in the get
  // below. The time shift comes last and is the only double.
  return Nav::update(verbose, file, error, nav_mode, navfile, nav_format, nav_heading, nav_speed, nav_draft,
                     nav_attitude, nav_algorithm, nav_timeshift);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_nav(int verbose, const char *file, int *nav_mode, char *navfile, int *nav_format, int *nav_heading,
                  int *nav_speed, int *nav_draft, int *nav_attitude, int *nav_algorithm, double *nav_timeshift,
                  int *error) try {
  // Here the pointer types guard a little more than in the update: an int destination given for
  // the time shift does not compile, whereas in the update an int value would convert silently.
  return Nav::get(verbose, file, error, nav_mode, navfile, nav_format, nav_heading, nav_speed, nav_draft, nav_attitude,
                  nav_algorithm, nav_timeshift);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_attitude(int verbose, const char *file, int attitude_mode, const char *attitudefile,
                          int attitude_format, int *error) try {
  // The attitude file is a group of its own. qzp_nav_attitude belongs to the Nav list and is not
  // touched by this call.
  return Attitude::update(verbose, file, error, attitude_mode, attitudefile, attitude_format);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_attitude(int verbose, const char *file, int *attitude_mode, char *attitudefile, int *attitude_format,
                       int *error) try {
  return Attitude::get(verbose, file, error, attitude_mode, attitudefile, attitude_format);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_sonardepth(int verbose, const char *file, int sonardepth_mode, const char *sonardepthfile,
                            int sonardepth_format, int *error) try {
  // Same shape as the tide and attitude groups: mode and format are replaced, and a null name
  // keeps the old file.
  return Sonardepth::update(verbose, file, error, sonardepth_mode, sonardepthfile, sonardepth_format);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_sonardepth(int verbose, const char *file, int *sonardepth_mode, char *sonardepthfile,
                         int *sonardepth_format, int *error) try {
  return Sonardepth::get(verbose, file, error, sonardepth_mode, sonardepthfile, sonardepth_format);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_navshift(int verbose, const char *file, int nav_shift, double nav_offsetx, double nav_offsety,
                          double nav_offsetz, double nav_shiftlon, double nav_shiftlat, double nav_shiftx,
                          double nav_shifty, int *error) try {
  // One flag, nav_shift, is stored along with seven doubles. Longitude comes before latitude, and
  // the x, y, z offsets come before both; the Navshift list fixes that order.
  return Navshift::update(verbose, file, error, nav_shift, nav_offsetx, nav_offsety, nav_offsetz, nav_shiftlon,
                          nav_shiftlat, nav_shiftx, nav_shifty);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_navshift(int verbose, const char *file, int *nav_shift, double *nav_offsetx, double *nav_offsety,
                       double *nav_offsetz, double *nav_shiftlon, double *nav_shiftlat, double *nav_shiftx,
                       double *nav_shifty, int *error) try {
  // The offsets and the shifts are returned separately, with no sum formed here.
  return Navshift::get(verbose, file, error, nav_shift, nav_offsetx, nav_offsety, nav_offsetz, nav_shiftlon,
                       nav_shiftlat, nav_shiftx, nav_shifty);
}
QZ_ENTRY_CATCH(error)

// ---- datacut: arrays of at most QZP_CUT_NUM_MAX cuts

int qz_pr_update_datacut(int verbose, const char *file, int cut_num, const int *cut_kind, const int *cut_mode,
                         const double *cut_min, const double *cut_max, int *error) try {
  // The Group machinery pairs single fields with single arguments, so just the count goes through
  // it and the arrays are filled in the adjust step. Capturing by reference is fine because that
  // step runs before update_with returns.
  return CutCount::update_with(
      verbose, file, error,
      [&](Reader &r) {
        // The store step has already put the caller's unlimited count into the record; the next
        // assignment replaces it with the limited one before anything uses it as a bound.
        P &p = r.p;
        // Never more cuts than the record holds.
        p.qzp_cut_num = std::min(cut_num, QZP_CUT_NUM_MAX);
        // Entries from the new count onwards keep what was read, and a count of 0 copies nothing.
        // The caller's arrays need at least as many entries as the limited count.
        for (int n = 0; n < p.qzp_cut_num; ++n) {
          // Each array may be null by itself. Its entries then stay as read, so new limits can be
          // given to existing cuts without repeating their kinds and modes.
          if (cut_kind) p.qzp_cut_kind[n] = cut_kind[n];
          if (cut_mode) p.qzp_cut_mode[n] = cut_mode[n];
          if (cut_min) p.qzp_cut_min[n] = cut_min[n];
          if (cut_max) p.qzp_cut_max[n] = cut_max[n];
        }
      },
      cut_num);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_datacut(int verbose, const char *file, int *cut_num, int *cut_kind, int *cut_mode, double *cut_min,
                      double *cut_max, int *error) try {
  // Reads through a Reader as Group::get does, but by hand, because the cuts are arrays and fetch
  // deals with single values and names.
  auto r = std::make_unique<Reader>(verbose, file);
  const P &p = r->p;
  if (cut_num) *cut_num = p.qzp_cut_num;
  // The record's arrays end at QZP_CUT_NUM_MAX, so the copy stops there even if the count read is
  // larger. Caller arrays of that size are sufficient; entries past the count are left untouched.
  for (int n = 0; n < std::min(p.qzp_cut_num, QZP_CUT_NUM_MAX); ++n) {
    if (cut_kind) cut_kind[n] = p.qzp_cut_kind[n];
    if (cut_mode) cut_mode[n] = p.qzp_cut_mode[n];
    if (cut_min) cut_min[n] = p.qzp_cut_min[n];
    if (cut_max) cut_max[n] = p.qzp_cut_max[n];
  }
  // Set on success as well, so a stale error from an earlier call does not survive.
  if (error) *error = r->error;
  return r->status;
}
QZ_ENTRY_CATCH(error)

// ---- edit

int qz_pr_update_edit(int verbose, const char *file, int edit_mode, const char *editfile, int *error) try {
  // Stores the name of the edit file and its mode; the edit file itself is not opened here.
  return Edit::update(verbose, file, error, edit_mode, editfile);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_edit(int verbose, const char *file, int *edit_mode, char *editfile, int *error) try {
  return Edit::get(verbose, file, error, edit_mode, editfile);
}
QZ_ENTRY_CATCH(error)

// ---- amplitude and sidescan corrections share the topography file

int qz_pr_update_ampcorr(int verbose, const char *file, int ampcorr_mode, const char *ampcorrfile, int ampcorr_type,
                         int ampcorr_symmetry, double ampcorr_angle, int ampcorr_slope, const char *ampsscorr_topofile,
                         int *error) try {
  // ampsscorr_topofile is the same record field that the sidescan group writes, so a name given
  // here also changes the one used there. Pass null to leave it alone. The amplitude file, type,
  // symmetry, angle and slope are separate from the sidescan ones.
  return Ampcorr::update(verbose, file, error, ampcorr_mode, ampcorrfile, ampcorr_type, ampcorr_symmetry, ampcorr_angle,
                         ampcorr_slope, ampsscorr_topofile);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_ampcorr(int verbose, const char *file, int *ampcorr_mode, char *ampcorrfile, int *ampcorr_type,
                      int *ampcorr_symmetry, double *ampcorr_angle, int *ampcorr_slope, char *ampsscorr_topofile,
                      int *error) try {
  // The topography name returned is the last one stored, whichever of the two correction groups
  // stored it.
  return Ampcorr::get(verbose, file, error, ampcorr_mode, ampcorrfile, ampcorr_type, ampcorr_symmetry, ampcorr_angle,
                      ampcorr_slope, ampsscorr_topofile);
}
QZ_ENTRY_CATCH(error)

int qz_pr_update_sscorr(int verbose, const char *file, int sscorr_mode, const char *sscorrfile, int sscorr_type,
                        int sscorr_symmetry, double sscorr_angle, int sscorr_slope, const char *ampsscorr_topofile,
                        int *error) try {
  // Calling both correction updates with different topography names leaves the name from the later
  // call. With "a.grd" in the amplitude update and then "b.grd" here, both groups read back
  // "b.grd".
  return Sscorr::update(verbose, file, error, sscorr_mode, sscorrfile, sscorr_type, sscorr_symmetry, sscorr_angle,
                        sscorr_slope, ampsscorr_topofile);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_sscorr(int verbose, const char *file, int *sscorr_mode, char *sscorrfile, int *sscorr_type,
                     int *sscorr_symmetry, double *sscorr_angle, int *sscorr_slope, char *ampsscorr_topofile,
                     int *error) try {
  // The angle is the only double among the ints, so the pointer types catch it being misplaced,
  // but type, symmetry and slope can still be mixed up.
  return Sscorr::get(verbose, file, error, sscorr_mode, sscorrfile, sscorr_type, sscorr_symmetry, sscorr_angle,
                     sscorr_slope, ampsscorr_topofile);
}
QZ_ENTRY_CATCH(error)

// ---- ssrecalc

int qz_pr_update_ssrecalc(int verbose, const char *file, int ssrecalc_mode, double ssrecalc_pixelsize,
                          double ssrecalc_swathwidth, int ssrecalc_interpolate, int *error) try {
  // Pixel size comes before swath width; both are doubles and are stored without a check of one
  // against the other.
  return Ssrecalc::update(verbose, file, error, ssrecalc_mode, ssrecalc_pixelsize, ssrecalc_swathwidth,
                          ssrecalc_interpolate);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_ssrecalc(int verbose, const char *file, int *ssrecalc_mode, double *ssrecalc_pixelsize,
                       double *ssrecalc_swathwidth, int *ssrecalc_interpolate, int *error) try {
  return Ssrecalc::get(verbose, file, error, ssrecalc_mode, ssrecalc_pixelsize, ssrecalc_swathwidth,
                       ssrecalc_interpolate);
}
QZ_ENTRY_CATCH(error)

// ---- metadata: every string is stored (a null one as empty); the update
// succeeds only when both the read and the write did

int qz_pr_update_metadata(int verbose, const char *file, const char *meta_vessel, const char *meta_institution,
                          const char *meta_platform, const char *meta_sonar, const char *meta_sonarversion,
                          const char *meta_cruiseid, const char *meta_cruisename, const char *meta_pi,
                          const char *meta_piinstitution, const char *meta_client, int meta_svcorrected,
                          int meta_tidecorrected, int meta_batheditmanual, int meta_batheditauto, double meta_rollbias,
                          double meta_pitchbias, double meta_headingbias, double meta_draft, int *error) try {
  // Turns null into "" before the store step, which would otherwise keep the old text. A caller
  // who wants to change one entry must therefore pass all the others again, usually after reading
  // them with qz_pr_get_metadata.
  auto text = [](const char *s) { return s ? s : ""; };
  // These starting values remain if update_with refuses an unopened file before the callback runs.
  // The status is then already a failure, so the check below does not consult them.
  int read_status = QZ_SUCCESS, read_error = QZ_ERROR_NONE;
  int status = Metadata::update_with(
      verbose, file, error,
      [&](Reader &r) {
        // update_with returns just the writer's result and its Reader is gone by then, so the
        // read's outcome is copied out while the Reader still exists.
        read_status = r.status;
        read_error = r.error;
      },
      text(meta_vessel), text(meta_institution), text(meta_platform), text(meta_sonar), text(meta_sonarversion),
      text(meta_cruiseid), text(meta_cruisename), text(meta_pi), text(meta_piinstitution), text(meta_client),
      meta_svcorrected, meta_tidecorrected, meta_batheditmanual, meta_batheditauto, meta_rollbias, meta_pitchbias,
      meta_headingbias, meta_draft);
  // By now the file has been written; the failure tells the caller that the values around the
  // metadata came from a read that went wrong. If the write failed, its own status and error are
  // returned instead.
  if (status == QZ_SUCCESS && read_status != QZ_SUCCESS) {
    if (error) *error = read_error;
    return QZ_FAILURE;
  }
  return status;
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_metadata(int verbose, const char *file, char *meta_vessel, char *meta_institution, char *meta_platform,
                       char *meta_sonar, char *meta_sonarversion, char *meta_cruiseid, char *meta_cruisename,
                       char *meta_pi, char *meta_piinstitution, char *meta_client, int *meta_svcorrected,
                       int *meta_tidecorrected, int *meta_batheditmanual, int *meta_batheditauto, double *meta_rollbias,
                       double *meta_pitchbias, double *meta_headingbias, double *meta_draft, int *error) try {
  // Ten texts, four ints and four doubles, in the order of the Metadata list. Each text buffer
  // must be able to hold a full-length name, because nothing here knows its size.
  return Metadata::get(verbose, file, error, meta_vessel, meta_institution, meta_platform, meta_sonar,
                       meta_sonarversion, meta_cruiseid, meta_cruisename, meta_pi, meta_piinstitution, meta_client,
                       meta_svcorrected, meta_tidecorrected, meta_batheditmanual, meta_batheditauto, meta_rollbias,
                       meta_pitchbias, meta_headingbias, meta_draft);
}
QZ_ENTRY_CATCH(error)

// ---- kluges

int qz_pr_update_kluges(int verbose, const char *file, int kluge001, int kluge002, int kluge003, int kluge004,
                        int kluge005, int kluge006, int kluge007, int kluge008, int kluge009, int kluge010,
                        int *error) try {
  // Ten ints of one type, so position is the only link between an argument and its field. All ten
  // are replaced on each call; to switch one, read the others first and pass them back.
  return Kluges::update(verbose, file, error, kluge001, kluge002, kluge003, kluge004, kluge005, kluge006, kluge007,
                        kluge008, kluge009, kluge010);
}
QZ_ENTRY_CATCH(error)
int qz_pr_get_kluges(int verbose, const char *file, int *kluge001, int *kluge002, int *kluge003, int *kluge004,
                     int *kluge005, int *kluge006, int *kluge007, int *kluge008, int *kluge009, int *kluge010,
                     int *error) try {
  // A null pointer skips its entry without shifting the rest, since the pairing is by position.
  return Kluges::get(verbose, file, error, kluge001, kluge002, kluge003, kluge004, kluge005, kluge006, kluge007,
                     kluge008, kluge009, kluge010);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
