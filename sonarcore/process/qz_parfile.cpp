// The processing parameter file "<data file>.par": one keyword table drives
// both the reader and the writer.
#include <sonarcore/qz_names.h>
#include <sonarcore/qz_process.h>
#include <sonarcore/qz_status.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "io/qz_name_util.h"
#include "io/qz_par_format.hpp"
#include "io/qz_text_line.hpp"
#include "sonarcore/io/qz_guard.hpp"

using namespace qz::names;

namespace {

using P = qz_process;
using IntF = int P::*;
using DblF = double P::*;
using TxtF = char (P::*)[QZ_PATH_MAXLINE];

// The kind of a table row decides how apply_line parses its line and how qz_pr_writepar prints it.
// A new kind needs a case in both switches, and kinds that hold text also need a look at the
// writer's check for unreadable values.
enum class K {
  Header,     // comment text, written only
  Int,        // "%s %d"
  Real,       // "%s %lf"
  File,       // "%s %s", a file name: written relative to the data file
  Rest,       // the rest of the line, blanks included
  FirstInt,   // like Int, but only the first line counts (sets a flag)
  FirstFile,  // like File, but only the first line counts (sets a flag)
  // Empties the cut list on reading; the writer puts it out only when the record holds no cuts.
  CutClear,
  Cut,     // DATACUT kind mode min max
  OldCut,  // older cut keywords: min max with a fixed kind and mode
  Kluge,   // the keyword alone switches the kluge on
};

// One row of the table. Which member pointers are set follows from the kind: i for Int, FirstInt
// and Kluge, d for Real, t for File, FirstFile and Rest. The others stay null and must not be
// dereferenced, so a row's kind and its pointers have to agree.
struct Entry {
  K kind;
  const char *key = nullptr;  // written keyword, or header text
  IntF i = nullptr;
  DblF d = nullptr;
  TxtF t = nullptr;
  IntF flag = nullptr;           // "specified" flag of FirstInt/FirstFile
  bool write = true;             // false: older names, read only
  const char *prefix = nullptr;  // shorter prefix the reader accepts
  std::array<IntF, 5> on{};      // modes a file line switches on outside explicit mode
  // Value given to the modes in on. It is 1 except for NAVADJFILE, whose line sets qzp_navadj_mode
  // to 2.
  int on_value = 1;
  int cut_kind = 0, cut_mode = 0;

  // The text find_entry compares with the start of a line. The writer ignores the prefix and puts
  // out the whole key, so a line beginning with NAVATTIT is accepted but written back as
  // NAVATTITUDE.
  std::string_view match() const { return prefix ? prefix : key; }
};

// The text is written as it stands, so it has to bring its own comment signs and line ends.
constexpr Entry H(const char *text) {
  return {.kind = K::Header, .key = text};
}
constexpr Entry I(const char *key, IntF f, const char *prefix = nullptr) {
  return {.kind = K::Int, .key = key, .i = f, .prefix = prefix};
}
constexpr Entry R(const char *key, DblF f) {
  return {.kind = K::Real, .key = key, .d = f};
}
// Unused slots of on stay null and are skipped by apply_line. NAVFILE fills all five, so one
// old-style NAVFILE line also switches on heading, speed, draft and attitude.
constexpr Entry F(const char *key, TxtF f, std::array<IntF, 5> on = {}, int value = 1, const char *prefix = nullptr) {
  return {.kind = K::File, .key = key, .t = f, .prefix = prefix, .on = on, .on_value = value};
}
constexpr Entry M(const char *key, TxtF f) {
  return {.kind = K::Rest, .key = key, .t = f};
}
// Cuts read through these rows land in the same list as DATACUT lines and are written back as
// DATACUT.
constexpr Entry OldCut(const char *key, int kind, int mode) {
  return {.kind = K::OldCut, .key = key, .write = false, .cut_kind = kind, .cut_mode = mode};
}
// Takes the row by value and returns it with writing turned off. It serves keywords that share a
// field with a written row, such as RAYTRACE with SVPMODE; writing both would put the same value
// out twice.
constexpr Entry ReadOnly(Entry e) {
  e.write = false;
  return e;
}
constexpr Entry Kl(const char *key, IntF f) {
  return {.kind = K::Kluge, .key = key, .i = f};
}

// In the order the writer puts them out. The reader takes the longest
// keyword a line begins with, so DATACUT never swallows DATACUTCLEAR nor
// METAPI a METAPITCHBIAS line.
constexpr Entry kTable[] = {
    H("##\n## General Parameters:\n"),
    {.kind = K::FirstInt, .key = "FORMAT", .i = &P::qzp_format, .flag = &P::qzp_format_specified},
    {.kind = K::FirstFile, .key = "INFILE", .t = &P::qzp_ifile, .flag = &P::qzp_ifile_specified},
    {.kind = K::FirstFile, .key = "OUTFILE", .t = &P::qzp_ofile, .flag = &P::qzp_ofile_specified},

    H("##\n## Navigation Merging:\n"),
    I("NAVMODE", &P::qzp_nav_mode),
    F("NAVFILE", &P::qzp_navfile,
      {&P::qzp_nav_mode, &P::qzp_nav_heading, &P::qzp_nav_speed, &P::qzp_nav_draft, &P::qzp_nav_attitude}),
    I("NAVFORMAT", &P::qzp_nav_format),
    I("NAVHEADING", &P::qzp_nav_heading),
    I("NAVSPEED", &P::qzp_nav_speed),
    I("NAVDRAFT", &P::qzp_nav_draft),
    I("NAVATTITUDE", &P::qzp_nav_attitude, "NAVATTIT"),
    I("NAVINTERP", &P::qzp_nav_algorithm),
    R("NAVTIMESHIFT", &P::qzp_nav_timeshift),

    H("##\n## Navigation Offsets and Shifts:\n"),
    I("NAVSHIFT", &P::qzp_nav_shift),
    R("NAVOFFSETX", &P::qzp_nav_offsetx),
    R("NAVOFFSETY", &P::qzp_nav_offsety),
    R("NAVOFFSETZ", &P::qzp_nav_offsetz),
    R("NAVSHIFTLON", &P::qzp_nav_shiftlon),
    R("NAVSHIFTLAT", &P::qzp_nav_shiftlat),
    R("NAVSHIFTX", &P::qzp_nav_shiftx),
    R("NAVSHIFTY", &P::qzp_nav_shifty),

    H("##\n## Adjusted Navigation Merging:\n"),
    I("NAVADJMODE", &P::qzp_navadj_mode),
    F("NAVADJFILE", &P::qzp_navadjfile, {&P::qzp_navadj_mode}, 2),
    I("NAVADJINTERP", &P::qzp_navadj_algorithm),

    H("##\n## Attitude Merging:\n"),
    I("ATTITUDEMODE", &P::qzp_attitude_mode),
    F("ATTITUDEFILE", &P::qzp_attitudefile, {&P::qzp_attitude_mode}),
    I("ATTITUDEFORMAT", &P::qzp_attitude_format),

    H("##\n## Sonardepth Merging:\n"),
    I("SONARDEPTHMODE", &P::qzp_sonardepth_mode, "SONARDEPTHMO"),
    F("SONARDEPTHFILE", &P::qzp_sonardepthfile, {&P::qzp_sonardepth_mode}, 1, "SONARDEPTHFI"),
    I("SONARDEPTHFORMAT", &P::qzp_sonardepth_format, "SONARDEPTHFORM"),

    H("##\n## Data cutting:\n"),
    {.kind = K::CutClear, .key = "DATACUTCLEAR"},
    {.kind = K::Cut, .key = "DATACUT"},
    OldCut("BATHCUTNUMBER", QZP_CUT_KIND_BATH, QZP_CUT_MODE_NUMBER),
    OldCut("BATHCUTDISTANCE", QZP_CUT_KIND_BATH, QZP_CUT_MODE_DISTANCE),
    OldCut("BATHCUTSPEED", QZP_CUT_KIND_BATH, QZP_CUT_MODE_SPEED),
    OldCut("AMPCUTNUMBER", QZP_CUT_KIND_AMP, QZP_CUT_MODE_NUMBER),
    OldCut("AMPCUTDISTANCE", QZP_CUT_KIND_AMP, QZP_CUT_MODE_DISTANCE),
    OldCut("AMPCUTSPEED", QZP_CUT_KIND_AMP, QZP_CUT_MODE_SPEED),
    OldCut("SSCUTNUMBER", QZP_CUT_KIND_SS, QZP_CUT_MODE_NUMBER),
    OldCut("SSCUTDISTANCE", QZP_CUT_KIND_SS, QZP_CUT_MODE_DISTANCE),
    OldCut("SSCUTSPEED", QZP_CUT_KIND_SS, QZP_CUT_MODE_SPEED),

    H("##\n## Bathymetry Flagging:\n"),
    I("EDITSAVEMODE", &P::qzp_edit_mode),
    F("EDITSAVEFILE", &P::qzp_editfile, {&P::qzp_edit_mode}),

    H("##\n## Bathymetry Recalculation:\n"),
    ReadOnly(I("RAYTRACE", &P::qzp_svp_mode)),
    I("SVPMODE", &P::qzp_svp_mode),
    F("SVPFILE", &P::qzp_svpfile, {&P::qzp_svp_mode}),
    ReadOnly(F("SVP", &P::qzp_svpfile, {&P::qzp_svp_mode})),
    I("SSVMODE", &P::qzp_ssv_mode),
    R("SSV", &P::qzp_ssv),
    I("TTMODE", &P::qzp_tt_mode),
    R("TTMULTIPLY", &P::qzp_tt_mult),
    I("ANGLEMODE", &P::qzp_angle_mode),
    ReadOnly(I("CORRECTED", &P::qzp_corrected)),
    I("SOUNDSPEEDREF", &P::qzp_corrected),
    I("STATICMODE", &P::qzp_static_mode),
    F("STATICFILE", &P::qzp_staticfile, {&P::qzp_static_mode}),

    H("##\n## Draft Correction:\n"),
    I("DRAFTMODE", &P::qzp_draft_mode),
    R("DRAFT", &P::qzp_draft),
    R("DRAFTOFFSET", &P::qzp_draft_offset),
    R("DRAFTMULTIPLY", &P::qzp_draft_mult),

    H("##\n## Heave Correction:\n"),
    I("HEAVEMODE", &P::qzp_heave_mode),
    R("HEAVEOFFSET", &P::qzp_heave),
    R("HEAVEMULTIPLY", &P::qzp_heave_mult),

    H("##\n## Lever Correction:\n"),
    I("LEVERMODE", &P::qzp_lever_mode),
    R("VRUOFFSETX", &P::qzp_vru_offsetx),
    R("VRUOFFSETY", &P::qzp_vru_offsety),
    R("VRUOFFSETZ", &P::qzp_vru_offsetz),
    R("SONAROFFSETX", &P::qzp_sonar_offsetx),
    R("SONAROFFSETY", &P::qzp_sonar_offsety),
    R("SONAROFFSETZ", &P::qzp_sonar_offsetz),

    H("##\n## Roll Correction:\n"),
    I("ROLLBIASMODE", &P::qzp_rollbias_mode),
    R("ROLLBIAS", &P::qzp_rollbias),
    R("ROLLBIASPORT", &P::qzp_rollbias_port),
    R("ROLLBIASSTBD", &P::qzp_rollbias_stbd),

    H("##\n## Pitch Correction:\n"),
    I("PITCHBIASMODE", &P::qzp_pitchbias_mode),
    R("PITCHBIAS", &P::qzp_pitchbias),

    H("##\n## Heading Correction:\n"),
    I("HEADINGMODE", &P::qzp_heading_mode),
    R("HEADINGOFFSET", &P::qzp_headingbias),

    H("##\n## Tide Correction:\n"),
    I("TIDEMODE", &P::qzp_tide_mode),
    F("TIDEFILE", &P::qzp_tidefile, {&P::qzp_tide_mode}),
    I("TIDEFORMAT", &P::qzp_tide_format),

    H("##\n## Amplitude Correction:\n"),
    I("AMPCORRMODE", &P::qzp_ampcorr_mode),
    F("AMPCORRFILE", &P::qzp_ampcorrfile, {&P::qzp_ampcorr_mode}),
    I("AMPCORRTYPE", &P::qzp_ampcorr_type),
    I("AMPCORRSYMMETRY", &P::qzp_ampcorr_symmetry),
    R("AMPCORRANGLE", &P::qzp_ampcorr_angle),
    I("AMPCORRSLOPE", &P::qzp_ampcorr_slope),

    H("##\n## Sidescan Correction:\n"),
    I("SSCORRMODE", &P::qzp_sscorr_mode),
    F("SSCORRFILE", &P::qzp_sscorrfile, {&P::qzp_sscorr_mode}),
    I("SSCORRTYPE", &P::qzp_sscorr_type),
    I("SSCORRSYMMETRY", &P::qzp_sscorr_symmetry),
    R("SSCORRANGLE", &P::qzp_sscorr_angle),
    I("SSCORRSLOPE", &P::qzp_sscorr_slope),
    F("AMPSSCORRTOPOFILE", &P::qzp_ampsscorr_topofile),

    H("##\n## Sidescan Recalculation:\n"),
    I("SSRECALCMODE", &P::qzp_ssrecalc_mode),
    R("SSPIXELSIZE", &P::qzp_ssrecalc_pixelsize),
    {.kind = K::Real, .key = "SSSWATHWIDTH", .d = &P::qzp_ssrecalc_swathwidth, .prefix = "SSSWATHWIDT"},
    I("SSINTERPOLATE", &P::qzp_ssrecalc_interpolate, "SSINTERPOLA"),

    H("##\n## Metadata Insertion:\n"),
    M("METAVESSEL", &P::qzp_meta_vessel),
    M("METAINSTITUTION", &P::qzp_meta_institution),
    M("METAPLATFORM", &P::qzp_meta_platform),
    M("METASONAR", &P::qzp_meta_sonar),
    M("METASONARVERSION", &P::qzp_meta_sonarversion),
    M("METACRUISEID", &P::qzp_meta_cruiseid),
    M("METACRUISENAME", &P::qzp_meta_cruisename),
    M("METAPI", &P::qzp_meta_pi),
    M("METAPIINSTITUTION", &P::qzp_meta_piinstitution),
    M("METACLIENT", &P::qzp_meta_client),
    I("METASVCORRECTED", &P::qzp_meta_svcorrected),
    I("METATIDECORRECTED", &P::qzp_meta_tidecorrected),
    I("METABATHEDITMANUAL", &P::qzp_meta_batheditmanual),
    I("METABATHEDITAUTO", &P::qzp_meta_batheditauto),
    R("METAROLLBIAS", &P::qzp_meta_rollbias),
    R("METAPITCHBIAS", &P::qzp_meta_pitchbias),
    R("METAHEADINGBIAS", &P::qzp_meta_headingbias),
    R("METADRAFT", &P::qzp_meta_draft),

    H("##\n## Processing Kluges:\n"),
    Kl("KLUGE001", &P::qzp_kluge001),
    Kl("KLUGE002", &P::qzp_kluge002),
    Kl("KLUGE003", &P::qzp_kluge003),
    Kl("KLUGE004", &P::qzp_kluge004),
    Kl("KLUGE005", &P::qzp_kluge005),
    Kl("KLUGE006", &P::qzp_kluge006),
    Kl("KLUGE007", &P::qzp_kluge007),
    Kl("KLUGE008", &P::qzp_kluge008),
    Kl("KLUGE009", &P::qzp_kluge009),
    Kl("KLUGE010", &P::qzp_kluge010),
};

// The eleven companion files a record names besides input and output.
constexpr TxtF kCompanions[] = {
    &P::qzp_navadjfile,  &P::qzp_navfile,    &P::qzp_attitudefile,       &P::qzp_sonardepthfile,
    &P::qzp_svpfile,     &P::qzp_editfile,   &P::qzp_staticfile,         &P::qzp_tidefile,
    &P::qzp_ampcorrfile, &P::qzp_sscorrfile, &P::qzp_ampsscorr_topofile,
};

// Follows links and accepts any kind of file, directories included. Whatever makes stat fail, a
// missing permission on the path for instance, counts as absent.
bool exists(const std::string &name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

// Clearing the bytes gives modes of 0, empty names, no cuts and unset "specified" flags; the lines
// after it set just the defaults that differ from zero. This needs qz_process to stay a plain C
// structure.
void set_defaults(P &p) {
  std::memset(&p, 0, sizeof p);
  p.qzp_attitude_format = 1;
  p.qzp_sonardepth_format = 1;
  p.qzp_tt_mult = 1.0;
  p.qzp_angle_mode = 1;
  p.qzp_corrected = 1;
  p.qzp_draft_mult = 1.0;
  p.qzp_heave_mult = 1.0;
  p.qzp_tide_format = 1;
  p.qzp_ampcorr_symmetry = 1;
  p.qzp_ampcorr_angle = 30.0;
  p.qzp_sscorr_symmetry = 1;
  p.qzp_sscorr_angle = 30.0;
  // The writer has no special case for the metadata defaults: a record without such lines puts out
  // -1 and 10000000.000000, which read back as the same values.
  p.qzp_meta_svcorrected = -1;
  p.qzp_meta_tidecorrected = -1;
  p.qzp_meta_batheditmanual = -1;
  p.qzp_meta_batheditauto = -1;
  p.qzp_meta_rollbias = 10000000.0;
  p.qzp_meta_pitchbias = 10000000.0;
  p.qzp_meta_headingbias = 10000000.0;
  p.qzp_meta_draft = 10000000.0;
}

// Returns null when no keyword fits. The keyword must start in the first column, but no blank is
// required after it. "SVPMODE 1" fits both SVP and SVPMODE and takes the longer one; on equal
// length the earlier row stays, because the comparison is strict.
const Entry *find_entry(std::string_view line) {
  const Entry *best = nullptr;
  for (const Entry &e : kTable) {
    if (e.kind == K::Header) continue;
    auto m = e.match();
    // substr stops at the end of a short line, so a line shorter than the keyword simply compares
    // unequal.
    if (line.substr(0, m.size()) == m && (!best || m.size() > best->match().size())) best = &e;
  }
  return best;
}

// Adds one cut at the same index of four parallel arrays. A negative count is taken as empty, and
// once QZP_CUT_NUM_MAX cuts are stored further ones are dropped without a message.
void append_cut(P &p, int kind, int mode, double min, double max) {
  if (p.qzp_cut_num < 0) p.qzp_cut_num = 0;
  if (p.qzp_cut_num >= QZP_CUT_NUM_MAX) return;
  const int n = p.qzp_cut_num++;
  p.qzp_cut_kind[n] = kind;
  p.qzp_cut_mode[n] = mode;
  p.qzp_cut_min[n] = min;
  p.qzp_cut_max[n] = max;
}

// Applies one line to the record. A number that does not parse leaves its field as it was, so the
// default or an earlier line stands. Apart from the first-line kinds and the cuts, a repeated
// keyword overwrites the earlier value.
void apply_line(P &p, const Entry &e, const char *line, bool explicit_mode) {
  // The %1023s conversions below store up to 1024 bytes with the closing zero, so QZ_PATH_MAXLINE
  // must not drop below 1024.
  char word[QZ_PATH_MAXLINE];
  char value[QZ_PATH_MAXLINE];
  int iv = 0, iv2 = 0;
  double dv = 0.0, dv2 = 0.0;
  switch (e.kind) {
    case K::Header:
      break;
    case K::Int:
      if (int_after_word(line, &iv)) p.*e.i = iv;
      break;
    case K::Real:
      if (std::sscanf(line, "%1023s %lf", word, &dv) == 2) p.*e.d = dv;
      break;
    case K::File:
      if (std::sscanf(line, "%1023s %1023s", word, value) == 2) put_name(p.*e.t, value);
      // Without EXPLICIT, naming a file is what turns its use on. Lines apply in order, so a later
      // NAVMODE 0 still switches off what a NAVFILE line switched on.
      if (!explicit_mode)
        for (IntF mode : e.on)
          if (mode) p.*mode = e.on_value;
      break;
    case K::Rest: {
      std::size_t keylen = std::strlen(e.key), len = std::strlen(line);
      // Skips the keyword and exactly one separator: for "METAPI A B" the key is 6 long and the
      // value starts at index 7, giving "A B". A bare keyword gives an empty value. The offset
      // comes from key and not from match(), so a Rest row must not be given a prefix.
      put_name(p.*e.t, len > keylen ? std::string_view(line + keylen + 1) : std::string_view{});
      break;
    }
    case K::FirstInt:
      // The flag is set only when the line parses, so a first line with an unusable value does not
      // block a good one further down.
      if (!(p.*e.flag) && int_after_word(line, &iv)) {
        p.*e.i = iv;
        p.*e.flag = 1;
      }
      break;
    case K::FirstFile:
      if (!(p.*e.flag) && std::sscanf(line, "%1023s %1023s", word, value) == 2) {
        put_name(p.*e.t, value);
        p.*e.flag = 1;
      }
      break;
    // Drops only the cuts read so far; cut lines that follow fill the list again from index 0.
    case K::CutClear:
      p.qzp_cut_num = 0;
      break;
    case K::Cut: {
      int start = 0;
      // %n stores how many characters the keyword took and does not count in the return value. For
      // "DATACUT 1 2 0.5 3.5" start is 7, and the rest gives kind 1, mode 2, minimum 0.5 and
      // maximum 3.5. The two read_int calls have to run in this order, as each continues where the
      // previous one stopped.
      if (std::sscanf(line, "%1023s%n", word, &start) < 1) break;
      const char *rest = line + start;
      if (read_int(rest, &iv) && read_int(rest, &iv2) && std::sscanf(rest, "%lf %lf", &dv, &dv2) == 2)
        append_cut(p, iv, iv2, dv, dv2);
      break;
    }
    case K::OldCut:
      // Needs both limits; a line with only one adds no cut.
      if (std::sscanf(line, "%1023s %lf %lf", word, &dv, &dv2) == 3) append_cut(p, e.cut_kind, e.cut_mode, dv, dv2);
      break;
    case K::Kluge:
      // Text after the keyword is not looked at, and no line switches a kluge off again.
      p.*e.i = 1;
      break;
  }
}

// "<dir>/<name>" for a relative name, when it fits.
void prefix_dir(char *field, std::string_view dir) {
  std::string_view name(field);
  // Empty and one-character names are left alone. The joined name is built in a string of its own
  // first, since name looks into the very field that put_name overwrites.
  if (name.size() > 1 && !is_absolute(name)) put_name(field, std::string(dir) + "/" + std::string(name));
}

// Fixed notation with six decimals where that reads back as the same value;
// otherwise the shortest text that does, so an update never wears a value
// down.
std::string format_real(double v) {
  // %f of the largest double takes 309 digits, a point and six decimals, with a sign 317
  // characters, so 512 is enough.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", v);
  // 0.1 prints as 0.100000 and reads back unchanged, so it stays in that form. 1e-7 would print as
  // 0.000000, reads back as 0 and goes on to the shortest form, 1e-07. The finiteness test comes
  // first because a NaN does not even equal itself.
  if (!std::isfinite(v) || std::strtod(buf, nullptr) == v) return buf;
  // to_chars writes no closing zero, so one byte of the buffer is held back for it.
  auto res = std::to_chars(buf, buf + sizeof buf - 1, v);
  *res.ptr = '\0';
  return buf;
}

// A ".." step, which a name shortened by its text can resolve otherwise
// than the file system does.
bool has_parent_step(std::string_view name) {
  // Walks the steps between slashes and compares each as a whole: "a/../b" is found at its second
  // step, while "a..b" is not. When no slash is left, find returns npos and min cuts it to the end
  // of the name, which makes the loop finish.
  for (std::size_t at = 0; at <= name.size();) {
    const std::size_t end = std::min(name.find('/', at), name.size());
    if (name.substr(at, end - at) == "..") return true;
    at = end + 1;
  }
  return false;
}

std::string generated_by_line() {
  const char *user = std::getenv("USER");
  if (user == nullptr) user = std::getenv("LOGNAME");
  if (user == nullptr) user = "unknown";
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  // gethostname need not close the text when the host name was cut short, so the last byte is set
  // here in every case.
  host[sizeof host - 1] = '\0';
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  char when[64] = "";
  std::strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", &tmv);
  return std::string("## Generated by user <") + user + "> on cpu <" + host + "> at <" + when + ">\n##\n";
}

}  // namespace

// Derives the recalculation mode from the correction modes, the most thorough method winning: ray
// tracing, then rotation, then offset. With qzp_svp_mode 1 a roll bias changes nothing; with
// qzp_svp_mode 2 a roll bias gives ROTATE, and without any rotation source it gives OFFSET. A null
// process is accepted and still returns success.
extern "C" int qz_pr_bathmode(int verbose, qz_process *process, int *error) try {
  trace_call(verbose, __func__);
  if (process != nullptr) {
    P &p = *process;
    if (p.qzp_svp_mode == 1)
      p.qzp_bathrecalc_mode = QZP_BATHRECALC_RAYTRACE;
    else if (p.qzp_rollbias_mode || p.qzp_pitchbias_mode || p.qzp_nav_attitude || p.qzp_attitude_mode)
      p.qzp_bathrecalc_mode = QZP_BATHRECALC_ROTATE;
    else if (p.qzp_draft_mode || p.qzp_nav_draft || p.qzp_sonardepth_mode || p.qzp_lever_mode || p.qzp_svp_mode == 2)
      p.qzp_bathrecalc_mode = QZP_BATHRECALC_OFFSET;
    else
      p.qzp_bathrecalc_mode = QZP_BATHRECALC_OFF;
  }
  trace_done(verbose, __func__, error ? *error : 0, QZ_SUCCESS);
  return QZ_SUCCESS;
}
// Supplies the handlers that close the function try block opened in the signature.
QZ_ENTRY_CATCH(error)

extern "C" int qz_pr_readpar(int verbose, const char *file, int lookforfiles, qz_process *process, int *error) try {
  // Passing null for unopened means that a C caller gets no sign of a parameter file that is there
  // but could not be opened.
  return qz::pr_readpar(verbose, file, lookforfiles, process, error, nullptr);
}
QZ_ENTRY_CATCH(error)

int qz::pr_readpar(int verbose, const char *file, int lookforfiles, qz_process *process, int *error,
                   bool *unopened) {
  // Reading runs in a fixed order: defaults, the lines of the parameter file, the data file's own
  // name, output name and format, the optional search or move of companion files, completion of
  // their names, and last the recalculation mode. Each step uses what the earlier ones left in the
  // record.
  constexpr const char *kName = "qz_pr_readpar";  // as traced by callers
  trace_call(verbose, kName);
  // Cleared before any return, so the caller can test it after every outcome.
  if (unopened != nullptr) *unopened = false;
  int dummy = 0;
  // From here on error can be written without a test.
  if (error == nullptr) error = &dummy;
  if (process == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  P &p = *process;
  // Done before the name is checked, so a refused name still leaves the caller with a record of
  // defaults and not with its old contents.
  set_defaults(p);
  if (file == nullptr || std::strlen(file) > QZ_NAME_MAX_DATAFILE) {
    // The parameter file's name would not fit a name buffer.
    *error = QZ_ERROR_OPEN_FAIL;
    trace_done(verbose, kName, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }
  const std::string name(file);

  // What the format lookup would read from the parameter file, taken from
  // this reading of it. Unknown when it could not be opened for another
  // reason than its absence.
  std::optional<qz::ParFormat> par_format;
  // An absent parameter file is no failure: the defaults stand and the format is known to be
  // unset. The branches below test errno of this open, so no other call may come between. Other
  // errors leave par_format empty and are reported through unopened, except ENOTDIR.
  if (File f = open_file(name + ".par", "r")) {
    bool explicit_mode = false;
    char line[QZ_PATH_MAXLINE];
    while (qz::read_text_line(line, sizeof line, f.get()) != nullptr) {
      std::size_t len = std::strlen(line);
      // The carriage return is removed only in front of a line end. Left in place it would become
      // part of a metadata value, which the writer then refuses.
      if (len > 0 && line[len - 1] == '\n') {
        line[--len] = '\0';
        if (len > 0 && line[len - 1] == '\r') line[--len] = '\0';
      }
      if (line[0] == '#') continue;
      // Takes effect from this line on; file lines above it have already switched their modes on.
      if (std::strncmp(line, "EXPLICIT", 8) == 0) {
        explicit_mode = true;
        continue;
      }
      // Lines with an unknown keyword are skipped without a message.
      if (const Entry *e = find_entry(line)) apply_line(p, *e, line, explicit_mode);
    }
    // The local variable hides the function of the same name, so the qz:: is needed here.
    par_format = qz::par_format(f.get());
  } else if (errno == ENOENT) {
    par_format = qz::ParFormat{};
  } else if (unopened != nullptr && errno != ENOTDIR) {
    *unopened = true;
  }

  // The data file as an absolute, shortest name; an INFILE line never wins.
  std::string ifile = name;
  // When the working directory is unknown or the joined name would be too long, the name stays
  // relative and the steps below work with it as it is. The 1 counts the slash.
  if (!is_absolute(ifile)) {
    std::string cwd = working_directory();
    if (!cwd.empty() && cwd.size() + 1 + ifile.size() <= kMaxName) ifile = cwd + "/" + ifile;
  }
  // Set whether or not there was an INFILE line, as the name passed by the caller replaces its
  // value just below.
  p.qzp_ifile_specified = 1;
  // The lookup opens the parameter file by this name: the one read above
  // unless the name did not fit or ".." went through a link.
  if (!put_name(p.qzp_ifile, shortest_path(ifile)) || has_parent_step(name)) par_format.reset();
  // Null when the reading gave no usable answer or the check above discarded it.
  const qz::ParFormat *known = par_format ? &*par_format : nullptr;
  // This view looks into the record itself, so qzp_ifile must keep its contents until the end of
  // the function. The directory is a copy.
  const std::string_view ifile_v(p.qzp_ifile);
  const std::string ifile_dir(dir_of(ifile_v));

  if (!p.qzp_format_specified || !p.qzp_ofile_specified) {
    // The error of this call goes no further; whether it succeeded shows in the "specified" flags
    // tested at the end.
    int e = 0;
    qz::pr_default_output(verbose, &p, &e, known);
  }
  // A relative OUTFILE counts from the data file's directory: with /data/a.dat, "out.dat" becomes
  // /data/out.dat.
  if (!is_absolute(p.qzp_ofile) && ifile_v.find('/') != std::string_view::npos && p.qzp_ofile[0] != '\0')
    put_name(p.qzp_ofile, ifile_dir + "/" + p.qzp_ofile);

  // Values 1 and 2 look for companion files beside the data file, but only where the mode is still
  // 0; 2 also looks for a sound speed profile. From 3 on the names in the record are rebased, and
  // 0 does neither.
  if (lookforfiles == 1 || lookforfiles == 2) {
    const std::string base(p.qzp_ifile);
    if (p.qzp_navadj_mode == 0) {
      put_name(p.qzp_navadjfile, "");
      // Counts down so that the highest number wins: with both .na0 and .na3 present, .na3 is
      // taken. A candidate whose name does not fit is passed over for the next one.
      for (int k = 9; k >= 0; --k) {
        std::string cand = base + ".na" + std::to_string(k);
        if (exists(cand) && put_name(p.qzp_navadjfile, cand)) {
          p.qzp_navadj_mode = 2;
          break;
        }
      }
    }
    // Returns true only when it has just found a file. A mode already set keeps its name and
    // returns false; with mode 0 the name is cleared first, so a file named but not in use is
    // forgotten. Suffixes are tried in the order given and the first hit ends the search.
    auto search = [&](int &mode, char *field, std::initializer_list<const char *> suffixes) {
      if (mode != 0) return false;
      put_name(field, "");
      for (const char *s : suffixes) {
        std::string cand = base + s;
        if (exists(cand) && put_name(field, cand)) {
          mode = 1;
          return true;
        }
      }
      return false;
    };
    // The format changes only together with a file found here, so a navigation file set up by the
    // parameter file keeps its own format.
    if (search(p.qzp_nav_mode, p.qzp_navfile, {".nve"})) p.qzp_nav_format = 9;
    search(p.qzp_edit_mode, p.qzp_editfile, {".esf", ".qzesf"});
    if (lookforfiles == 2) search(p.qzp_svp_mode, p.qzp_svpfile, {".svp", "_001.svp"});
  } else if (lookforfiles >= 3) {
    // The data file and its companions have moved together.
    p.qzp_ofile_specified = 0;
    int e = 0;
    qz::pr_default_output(verbose, &p, &e, known);
    for (TxtF f : kCompanions) {
      if (f == &P::qzp_svpfile) continue;  // a profile is often shared, keep its directory
      std::string_view v(p.*f);
      auto slash = v.rfind('/');
      // Keeps the last part only, and the loop further down puts the data file's directory in
      // front: for /new/a.dat, "/old/a.nve" becomes "a.nve" and then "/new/a.nve". A name ending
      // in a slash is left as it is. The copy is needed because v looks into the field being
      // overwritten.
      if (slash != std::string_view::npos && slash + 1 < v.size()) put_name(p.*f, std::string(v.substr(slash + 1)));
    }
  }

  const auto last_slash = ifile_v.rfind('/');
  for (TxtF f : kCompanions) {
    if (last_slash != std::string_view::npos && last_slash != 0) prefix_dir(p.*f, ifile_dir);
    // Runs after the directory was added, so that steps such as ".." in a relative name are
    // resolved against the whole path.
    put_name(p.*f, shortest_path(p.*f));
  }

  // Has to follow the search, which may have set qzp_svp_mode to 1 and thereby turned the result
  // into ray tracing.
  qz_pr_bathmode(verbose, &p, error);

  int status = QZ_SUCCESS;
  // The input flag was set above, so the output name and the format decide. On failure the record
  // is still filled in as far as it was known, and whatever error held before is replaced.
  if (p.qzp_ifile_specified && p.qzp_ofile_specified && p.qzp_format_specified) {
    *error = QZ_ERROR_NONE;
  } else {
    *error = QZ_ERROR_OPEN_FAIL;
    status = QZ_FAILURE;
  }
  trace_done(verbose, kName, *error, status);
  return status;
}


// Checks every value, then builds the whole text in memory and hands it to replace_file in one
// piece. A refused value therefore returns before the existing parameter file is touched.
extern "C" int qz_pr_writepar(int verbose, const char *file, const qz_process *process, int *error) try {
  trace_call(verbose, __func__);
  int dummy = 0;
  if (error == nullptr) error = &dummy;
  if (file == nullptr || process == nullptr || std::strlen(file) > QZ_NAME_MAX_DATAFILE) {
    *error = QZ_ERROR_OPEN_FAIL;
    trace_done(verbose, __func__, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }
  const P &p = *process;
  const std::string name(file);
  const std::string parname = name + ".par";

  // Directory the file names are written against.
  std::string dir;
  if (!name.empty() && name[0] == '/') {
    dir = dir_of(name);
  } else {
    dir = working_directory();
    // A relative name with a directory part is placed under the working directory first: in /w,
    // "a/b.dat" gives /w/a. A bare name uses the working directory itself.
    if (name.find('/') != std::string::npos) dir = std::string(dir_of(dir + "/" + name));
  }
  dir = shortest_path(dir);
  // Gives a file name as seen from dir. The field is copied because qz_get_relative_path rewrites
  // its buffer in place and the record is const; strnlen bounds the read if a field lacks its
  // closing zero. An empty name stays empty, and if dir does not fit the buffer the name is
  // returned unchanged.
  auto relative = [&](const char *field) {
    char buf[QZ_PATH_MAXLINE];
    char dbuf[QZ_PATH_MAXLINE];
    copy_name(buf, std::string_view(field, strnlen(field, kMaxName)));
    if (buf[0] == '\0') return std::string();
    if (!copy_name(dbuf, dir)) return std::string(buf);
    int e = 0;
    qz_get_relative_path(verbose, buf, dbuf, &e);
    return std::string(buf);
  };

  // A file name is read back up to its first blank, and a line end would
  // end a metadata value and start another line: such a value cannot be
  // written so that it reads back as it is.
  for (const Entry &e : kTable) {
    if (!e.write || !(e.kind == K::File || e.kind == K::FirstFile || e.kind == K::Rest)) continue;
    // An unset name goes out as a comment line, so its contents do not matter.
    if (e.kind == K::FirstFile && !(p.*e.flag)) continue;
    // The check runs on the text that will be written. A blank in a directory shared with the data
    // file does no harm when the relative name no longer contains it.
    const std::string value = e.kind == K::Rest ? std::string(p.*e.t, strnlen(p.*e.t, kMaxName)) : relative(p.*e.t);
    const bool file_name = e.kind != K::Rest;
    const bool unreadable = std::any_of(value.begin(), value.end(), [&](char c) {
      // The cast is needed because isspace is undefined for negative values, which bytes above 127
      // have where char is signed.
      return c == '\n' || c == '\r' || (file_name && std::isspace(static_cast<unsigned char>(c)));
    });
    if (!unreadable) continue;
    std::fprintf(stderr, "\nUnable to write parameter file <%s>: the %s value <%s> %s\n", parname.c_str(), e.key,
                 value.c_str(), file_name ? "holds a blank" : "holds a line end");
    *error = QZ_ERROR_BAD_PARAMETER;
    trace_done(verbose, __func__, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }

  std::string out;
  out += "## QZ-Suite processing parameter file\n";
  out += "## Written by qz_pr_writepar\n";
  out += std::string("## QZ-suite Version ") + QZ_VERSION + "\n";
  out += generated_by_line();
  out += "##\n## Forces explicit reading of parameter modes.\n";
  // Must come before the table rows: only then does the reader keep NAVMODE 0 next to a NAVFILE
  // line, instead of letting the file name switch the mode on.
  out += "EXPLICIT\n";
  for (const Entry &e : kTable) {
    if (!e.write) continue;
    const std::string key = std::string(e.key) + " ";
    switch (e.kind) {
      case K::Header:
        out += e.key;
        break;
      case K::Int:
        out += key + std::to_string(p.*e.i) + "\n";
        break;
      case K::Real:
        out += key + format_real(p.*e.d) + "\n";
        break;
      case K::File:
        // An empty name leaves just the keyword, from which the reader takes no value, so the
        // field keeps its empty default.
        out += key + relative(p.*e.t) + "\n";
        break;
      case K::Rest:
        out += key + std::string(p.*e.t, strnlen(p.*e.t, kMaxName)) + "\n";
        break;
      case K::FirstInt:
        // Without the flag a comment line is written in place of the value; the reader skips it
        // and the format stays unspecified.
        if (p.*e.flag)
          out += key + std::to_string(p.*e.i) + "\n";
        else
          out += "## FORMAT format\n";
        break;
      case K::FirstFile:
        if (p.*e.flag)
          out += key + relative(p.*e.t) + "\n";
        else
          out += std::string("## ") + e.key + " " + (e.t == &P::qzp_ifile ? "infile" : "outfile") + "\n";
        break;
      case K::CutClear:
        // Together with the Cut row below, this gives either one DATACUTCLEAR line or the list of
        // cuts.
        if (p.qzp_cut_num == 0) out += "DATACUTCLEAR\n";
        break;
      case K::Cut:
        // Both tests are needed for a record filled by a caller: a negative count writes nothing
        // and one that is too large stops at the end of the arrays.
        for (int n = 0; n < p.qzp_cut_num && n < QZP_CUT_NUM_MAX; ++n)
          out += key + std::to_string(p.qzp_cut_kind[n]) + " " + std::to_string(p.qzp_cut_mode[n]) + " " +
                 format_real(p.qzp_cut_min[n]) + " " + format_real(p.qzp_cut_max[n]) + "\n";
        break;
      case K::OldCut:
        break;
      case K::Kluge:
        if (p.*e.i) out += std::string(e.key) + "\n";
        break;
    }
  }

  // Every failure of replace_file is passed on as QZ_ERROR_OPEN_FAIL, and its message appears only
  // from verbose 1 on, while a refused value above is reported at any level.
  const bool ok = replace_file(parname, out) == QZ_ERROR_NONE;
  if (!ok) {
    if (verbose >= 1) std::fprintf(stderr, "\nUnable to Open Parameter File <%s> for writing\n", parname.c_str());
    *error = QZ_ERROR_OPEN_FAIL;
    trace_done(verbose, __func__, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  trace_done(verbose, __func__, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)
