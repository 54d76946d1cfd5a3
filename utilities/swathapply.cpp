// swathapply: makes the processed copy of each swath file its processing
// parameters ask for: adjusted or merged navigation, tide, the edit save
// file's beam flags and the fixed draft, roll, pitch and heading
// corrections. Whatever else a parameter file asks for is named once per
// file, never skipped in silence. Each output is written beside the data
// under the library's processed name and appears only when complete.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "qz_swathread.h"
#include "sonarcore/io/qz_text_line.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "qz_utilframe.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_esf.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_process.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr std::size_t kMaxName = 1023;
constexpr double kDegToRad = M_PI / 180.0;

constexpr qzu::LongOption kLong[] = {{"help", false, 'H'}, {"verbose", false, 'V'}};

constexpr qzu::ProgramSpec kProgram{
    .name = "SWATHAPPLY",
    .description =
        "SWATHAPPLY writes the processed copy of each swath file that its processing\n"
        "parameters (<file>.par) ask for, in the same format, under the processed\n"
        "name (OUTFILE, or the name filelistwalk -Z lists). Files whose processed\n"
        "copy is newer than the data, the parameters and the files they name are\n"
        "left alone unless -F is given; files without parameters are skipped.\n"
        "Applied:\n"
        "\tNAVADJMODE 1 (position) and 2 (position and the depth offset, added to\n"
        "\t  the depths) from NAVADJFILE, interpolated linearly in time\n"
        "\tNAVMODE 1 from NAVFILE, NAVFORMAT 1 (time_d lon lat), 2 (yr mo da hr mn\n"
        "\t  sec lon lat) or 9 (yr mo da hr mn sec time_d lon lat heading speed ...,\n"
        "\t  the adjusted navigation's layout; NAVHEADING and NAVSPEED take heading\n"
        "\t  and speed from it), shifted by NAVTIMESHIFT, interpolated linearly\n"
        "\tBoth also move the position records of formats whose pings are placed\n"
        "\t  from them, so that the pings (not the position sensor) come there\n"
        "\tTIDEMODE 1 from TIDEFILE, TIDEFORMAT 1 (time_d tide), 2 (yr mo da hr mn\n"
        "\t  sec tide) or 5 (yyyy/mm/dd hh:mm:ss.sss tide): the tide is taken off\n"
        "\t  the depths\n"
        "\tEDITSAVEMODE 1: the beam flags of EDITSAVEFILE\n"
        "\tDRAFTMODE 1 (DRAFTOFFSET added), 2 (DRAFTMULTIPLY), 3 (both), 4 (DRAFT);\n"
        "\t  the depths move with the sonar depth\n"
        "\tROLLBIASMODE 1 (ROLLBIAS) and 2 (ROLLBIASPORT, ROLLBIASSTBD): the beams\n"
        "\t  turned about the sonar across track\n"
        "\tPITCHBIASMODE 1 (PITCHBIAS): the beams turned about the sonar along track\n"
        "\tHEADINGMODE 2 (HEADINGOFFSET added to the heading)\n"
        "Not applied (named once per file as \"not applied: ...\"):\n"
        "\tNAVMODE with another NAVFORMAT, NAVHEADING and NAVSPEED with NAVFORMAT\n"
        "\t1 or 2 or a NAVFORMAT 9 line ending at the position, NAVDRAFT,\n"
        "\tNAVATTITUDE (a NAVFILE line ahead of EXPLICIT turns these four on, as\n"
        "\tit does NAVMODE), NAVINTERP and NAVADJINTERP other than linear,\n"
        "\tNAVSHIFT, ATTITUDEMODE, SONARDEPTHMODE,\n"
        "\tDATACUT, SVPMODE, SSVMODE, TTMODE, STATICMODE, HEAVEMODE, LEVERMODE,\n"
        "\tHEADINGMODE 1 and 3 (heading from the course; 3 still adds the offset),\n"
        "\tTIDEFORMAT other than 1, 2, 5, AMPCORRMODE, SSCORRMODE, SSRECALCMODE,\n"
        "\tthe METADATA values, the KLUGE switches, a DRAFTMODE, ROLLBIASMODE,\n"
        "\tPITCHBIASMODE or HEADINGMODE no correction has; NAVMODE and NAVADJMODE\n"
        "\tfor the position records of a format whose store keeps them as read,\n"
        "\tand NAVHEADING where such a format carries its pings on from those\n"
        "\trecords along their heading;\n"
        "\tand a correction the processed file reads back as the data had it\n"
        "\t(checked on its first pings: beam flags where the format keeps only\n"
        "\tthe sonar's own, a heading or speed where it keeps none, beams\n"
        "\tcomputed anew from raw ranges on reading)\n"
        "\t-I file     swath file or datalist (default datalist.qz-1)\n"
        "\t-F          process every file, up to date or not\n"
        "Example: swathapply -I datalist.qz-1",
    .usage = "swathapply [-I datalist|file -F -V -H]",
    .optstring = "FfHhI:i:Vv",
    .long_options = kLong,
};

const char *error_text(int error) {
  const char *message = "";
  qz_error(0, error, &message);
  return message;
}

// Values against time, read from a text file, for linear interpolation.
// The rows lie end to end in one block: a navigation file of a million
// lines is then a few blocks, not a million.
struct Series {
  std::vector<double> t;
  std::vector<double> values;  // `width` values per time
  std::size_t width = 0;
  unsigned turns = 0;  // bit k: value k is an angle in degrees

  // Every row has the first row's width. Room for `rows` rows is made with
  // the first.
  void add(double time, const double *row, std::size_t n, std::size_t rows = 0) {
    if (t.empty()) {
      width = n;
      t.reserve(rows);
      values.reserve(rows * n);
    }
    t.push_back(time);
    values.insert(values.end(), row, row + std::min(n, width));
    values.resize(t.size() * width);
  }
  void add(double time, std::initializer_list<double> row) { add(time, row.begin(), row.size()); }
  const double *row(std::size_t i) const { return values.data() + i * width; }
  // A value past the row's width (one the layout does not give) is 0.
  double value(std::size_t i, std::size_t k) const { return k < width ? values[i * width + k] : 0.0; }

  // Value `k` at time `time`; the ends hold beyond the table.
  double at(double time, std::size_t k) const {
    if (t.empty()) return 0.0;
    const auto hi = std::lower_bound(t.begin(), t.end(), time);
    if (hi == t.begin()) return value(0, k);
    if (hi == t.end()) return value(t.size() - 1, k);
    const std::size_t j = static_cast<std::size_t>(hi - t.begin());
    const double t0 = t[j - 1], t1 = t[j];
    const double f = t1 > t0 ? (time - t0) / (t1 - t0) : 0.0;
    const double a = value(j - 1, k), b = value(j, k);
    if ((turns >> k & 1u) == 0) return a + f * (b - a);
    // Angles go the shorter way round (across north, or the date line), and
    // stay in the range their ends are given in.
    double r = a + f * std::remainder(b - a, 360.0);
    if (r > 180.0 && std::max(a, b) <= 180.0) r -= 360.0;
    if (r < -180.0) r += 360.0;
    if (r < 0.0 && std::min(a, b) >= 0.0) r += 360.0;
    if (r >= 360.0) r -= 360.0;
    return r;
  }
};

// Reads the rows a layout gives: `parse` turns one line into a time and
// values (false: not a data line). Rows out of time order are dropped.
template <typename Parse>
bool read_series(const std::string &path, Series &s, Parse parse) {
  std::unique_ptr<std::FILE, int (*)(std::FILE *)> fp(std::fopen(path.c_str(), "r"), std::fclose);
  if (!fp) return false;
  // The lines are counted first: grown row by row, the series would be
  // copied and its fresh pages faulted in again at each doubling, which
  // costs more than the reading.
  std::size_t lines = 1;
  {
    std::vector<char> block(1 << 16);
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), fp.get())) > 0;)
      lines += static_cast<std::size_t>(std::count(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), '\n'));
    std::rewind(fp.get());
  }
  qz::TextLines in(fp.get());
  char line[1024];
  std::vector<double> values;
  while (in.gets(line, sizeof(line)) != nullptr) {
    if (line[0] == '#') continue;
    double time = 0.0;
    values.clear();
    if (!parse(line, time, values) || !std::isfinite(time)) continue;
    if (!s.t.empty() && time <= s.t.back()) continue;
    s.add(time, values.data(), values.size(), lines);
  }
  return !s.t.empty();
}

// Series already read, by the file and how it was read: a survey's files
// mostly name one navigation or tide file in their parameters, which is
// then read once for them all rather than once a file. A file changed
// since (another inode, size or time) is read anew.
class SeriesCache {
 public:
  template <typename Read>
  std::shared_ptr<const Series> get(const std::string &path, const std::string &how, Read read) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      auto fresh = std::make_shared<Series>();
      read(*fresh);
      return fresh;
    }
    char id[160];
    std::snprintf(id, sizeof id, "\n%ju %ju %jd %jd.%09ld", static_cast<std::uintmax_t>(st.st_dev),
                  static_cast<std::uintmax_t>(st.st_ino), static_cast<std::intmax_t>(st.st_size),
                  static_cast<std::intmax_t>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
    const std::string key = how + "\n" + path + id;
    for (const auto &[k, series] : kept_)
      if (k == key) return series;
    auto fresh = std::make_shared<Series>();
    read(*fresh);
    // One of each kind a plan reads: the navigation, the adjusted one, the tide.
    if (kept_.size() >= 3) kept_.erase(kept_.begin());
    kept_.emplace_back(key, fresh);
    return fresh;
  }

 private:
  std::vector<std::pair<std::string, std::shared_ptr<const Series>>> kept_;
};

double time_of(int y, int mo, int d, int h, int mi, double sec) {
  // Seconds beyond an int (or NaN) give no time, so the line is left out.
  if (!(sec > -2147483648.0 && sec < 2147483647.0)) return NAN;
  const int whole = static_cast<int>(std::floor(sec));
  const int t[7] = {y, mo, d, h, mi, whole, static_cast<int>(std::lround((sec - whole) * 1.0e6))};
  double time_d = 0.0;
  qz_get_time(0, t, &time_d);
  return time_d;
}

// Whether a navigation line can be interpolated. One whose position is none,
// or whose heading, speed or depth offset (where used) is no number, would
// spoil the pings on both sides: it is left out as one without a time is.
struct NavUse {
  bool heading = false, speed = false, dz = false;
  bool operator()(const std::vector<double> &v) const {
    // A line of the layout's heading and speed; the position-only layouts
    // give two values.
    const bool course = v.size() > 5 && v[5] != 0.0;
    return std::fabs(v[0]) <= 360.0 && std::fabs(v[1]) <= 90.0 && (!heading || !course || std::fabs(v[2]) <= 360.0) &&
           (!speed || !course || std::isfinite(v[3])) && (!dz || v.size() <= 4 || std::isfinite(v[4]));
  }
};

// The adjusted navigation's layout: date, time_d, lon, lat, heading, speed,
// draft, roll, pitch, heave and an optional depth offset. Values: lon, lat,
// heading, speed, depth offset, and 1 where the line has a heading and speed
// (0: it ends at the position).
bool parse_nav9(const char *line, double &time, std::vector<double> &v) {
  int y, mo, d, h, mi;
  double sec, lon, lat, heading, speed, draft, roll, pitch, heave, dz = 0.0;
  const int n = std::sscanf(line, "%d %d %d %d %d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &y, &mo, &d, &h,
                            &mi, &sec, &time, &lon, &lat, &heading, &speed, &draft, &roll, &pitch, &heave, &dz);
  if (n < 9) return false;
  if (n < 11) heading = speed = 0.0;
  if (n < 16) dz = 0.0;
  v = {lon, lat, heading, speed, dz, n < 11 ? 0.0 : 1.0};
  return true;
}

bool parse_nav1(const char *line, double &time, std::vector<double> &v) {
  double lon, lat;
  qz::text::Scan scan{line, line + std::strlen(line)};
  if (!scan.d(time) || !scan.d(lon) || !scan.d(lat)) return false;
  v = {lon, lat};
  return true;
}

bool parse_nav2(const char *line, double &time, std::vector<double> &v) {
  int y, mo, d, h, mi;
  double sec, lon, lat;
  qz::text::Scan scan{line, line + std::strlen(line)};
  if (!scan.i(y) || !scan.i(mo) || !scan.i(d) || !scan.i(h) || !scan.i(mi) || !scan.d(sec) || !scan.d(lon) ||
      !scan.d(lat))
    return false;
  time = time_of(y, mo, d, h, mi, sec);
  v = {lon, lat};
  return true;
}

bool parse_tide(int format, const char *line, double &time, std::vector<double> &v) {
  int y, mo, d, h, mi;
  double sec, tide;
  if (format == 1) {
    if (std::sscanf(line, "%lf %lf", &time, &tide) != 2) return false;
  } else if (format == 2) {
    if (std::sscanf(line, "%d %d %d %d %d %lf %lf", &y, &mo, &d, &h, &mi, &sec, &tide) != 7) return false;
    time = time_of(y, mo, d, h, mi, sec);
  } else {
    if (std::sscanf(line, "%d/%d/%d %d:%d:%lf %lf", &y, &mo, &d, &h, &mi, &sec, &tide) != 7) return false;
    time = time_of(y, mo, d, h, mi, sec);
  }
  v = {tide};
  return std::isfinite(tide);  // else left out, as the navigation's lines are
}

// What one file's parameters ask for, read once.
struct Plan {
  qz_process par{};
  bool nav = false, nav_heading = false, nav_speed = false;
  std::shared_ptr<const Series> navfile = std::make_shared<const Series>();
  bool navadj = false, navadj_z = false;
  std::shared_ptr<const Series> navadjfile = std::make_shared<const Series>();
  bool tide = false;
  std::shared_ptr<const Series> tidefile = std::make_shared<const Series>();
  bool edit = false;
  qz_esf esf{};
  bool heading = false;
  std::vector<std::string> not_applied;
  std::string failure;  // a file the parameters name that cannot be read

  ~Plan() {
    if (edit) {
      int e = 0;
      qz_esf_close(0, &esf, &e);
    }
  }
  bool anything() const {
    return nav || navadj || tide || edit || heading || par.qzp_draft_mode != 0 || par.qzp_rollbias_mode != 0 ||
           par.qzp_pitchbias_mode != 0;
  }
};

// The keyword of a correction value the parameters use that is no number or
// infinite, or nothing: such a value would make every sounding no number.
const char *unusable_value(const qz_process &p) {
  const bool nav_file =
      p.qzp_nav_mode != 0 && (p.qzp_nav_format == 1 || p.qzp_nav_format == 2 || p.qzp_nav_format == 9);
  const struct {
    bool used;
    double value;
    const char *key;
  } values[] = {
      {p.qzp_draft_mode == 1 || p.qzp_draft_mode == 3, p.qzp_draft_offset, "DRAFTOFFSET"},
      {p.qzp_draft_mode == 2 || p.qzp_draft_mode == 3, p.qzp_draft_mult, "DRAFTMULTIPLY"},
      {p.qzp_draft_mode == 4, p.qzp_draft, "DRAFT"},
      {p.qzp_rollbias_mode == 1, p.qzp_rollbias, "ROLLBIAS"},
      {p.qzp_rollbias_mode == 2, p.qzp_rollbias_port, "ROLLBIASPORT"},
      {p.qzp_rollbias_mode == 2, p.qzp_rollbias_stbd, "ROLLBIASSTBD"},
      {p.qzp_pitchbias_mode == 1, p.qzp_pitchbias, "PITCHBIAS"},
      {p.qzp_heading_mode == 2 || p.qzp_heading_mode == 3, p.qzp_headingbias, "HEADINGOFFSET"},
      {nav_file, p.qzp_nav_timeshift, "NAVTIMESHIFT"},
  };
  for (const auto &v : values)
    if (v.used && !std::isfinite(v.value)) return v.key;
  return nullptr;
}

void make_plan(int verbose, Plan &plan) {
  static SeriesCache cache;
  qz_process &p = plan.par;
  auto skip = [&](const char *what) { plan.not_applied.emplace_back(what); };
  constexpr unsigned kNavTurns = 0b101;  // longitude and heading
  if (p.qzp_nav_mode != 0) {
    const NavUse use{.heading = p.qzp_nav_heading != 0, .speed = p.qzp_nav_speed != 0};
    const auto read_nav = [&](auto layout) {
      char how[96];
      std::snprintf(how, sizeof how, "NAVFORMAT %d %d %d %a", p.qzp_nav_format, use.heading, use.speed,
                    p.qzp_nav_timeshift);
      return cache.get(p.qzp_navfile, how, [&](Series &s) {
        s.turns = kNavTurns;
        read_series(p.qzp_navfile, s, [&use, layout](const char *l, double &t, std::vector<double> &v) {
          return layout(l, t, v) && use(v);
        });
        for (double &t : s.t) t += p.qzp_nav_timeshift;
      });
    };
    if (p.qzp_nav_format == 1)
      plan.navfile = read_nav(parse_nav1);
    else if (p.qzp_nav_format == 2)
      plan.navfile = read_nav(parse_nav2);
    else if (p.qzp_nav_format == 9)
      plan.navfile = read_nav(parse_nav9);
    else
      skip("NAVMODE (NAVFORMAT not 1, 2 or 9)");
    if (p.qzp_nav_format == 1 || p.qzp_nav_format == 2 || p.qzp_nav_format == 9) {
      const bool read = !plan.navfile->t.empty();
      if (!read) plan.failure = p.qzp_navfile;
      plan.nav = read;
      // A line that ends at the position gives no heading or speed (not 0).
      const Series &nav = *plan.navfile;
      bool course = true;
      for (std::size_t i = 0; i < nav.t.size() && course; ++i) course = nav.value(i, 5) != 0.0;
      plan.nav_heading = p.qzp_nav_heading != 0 && course;
      plan.nav_speed = p.qzp_nav_speed != 0 && course;
      if (p.qzp_nav_heading != 0 && !plan.nav_heading) skip("NAVHEADING");
      if (p.qzp_nav_speed != 0 && !plan.nav_speed) skip("NAVSPEED");
      if (p.qzp_nav_draft != 0) skip("NAVDRAFT");
      if (p.qzp_nav_attitude != 0) skip("NAVATTITUDE");
      if (p.qzp_nav_algorithm > 1) skip("NAVINTERP (linear used)");
    }
  }
  if (p.qzp_navadj_mode != 0) {
    const NavUse use{.dz = p.qzp_navadj_mode == 2};
    plan.navadjfile = cache.get(p.qzp_navadjfile, "NAVADJMODE " + std::to_string(use.dz), [&](Series &s) {
      s.turns = kNavTurns;
      read_series(p.qzp_navadjfile, s,
                  [&use](const char *l, double &t, std::vector<double> &v) { return parse_nav9(l, t, v) && use(v); });
    });
    plan.navadj = !plan.navadjfile->t.empty();
    if (!plan.navadj) plan.failure = p.qzp_navadjfile;
    plan.navadj_z = p.qzp_navadj_mode == 2;
    if (p.qzp_navadj_algorithm > 1) skip("NAVADJINTERP (linear used)");
  }
  if (p.qzp_tide_mode != 0) {
    const int f = p.qzp_tide_format;
    if (f == 1 || f == 2 || f == 5) {
      plan.tidefile = cache.get(p.qzp_tidefile, "TIDEFORMAT " + std::to_string(f), [&](Series &s) {
        read_series(p.qzp_tidefile, s,
                    [f](const char *l, double &t, std::vector<double> &v) { return parse_tide(f, l, t, v); });
      });
      plan.tide = !plan.tidefile->t.empty();
      if (!plan.tide) plan.failure = p.qzp_tidefile;
    } else {
      skip("TIDEMODE (TIDEFORMAT not 1, 2 or 5)");
    }
  }
  if (p.qzp_edit_mode != 0) {
    int error = 0;
    // The library opens a missing file, or a folder, as a list of no edits.
    struct stat st {};
    plan.edit =
        ::stat(p.qzp_editfile, &st) == 0 && S_ISREG(st.st_mode) &&
        qz_esf_open(verbose, "swathapply", p.qzp_editfile, 1, QZ_ESF_OUTPUT_NONE, &plan.esf, &error) == QZ_SUCCESS;
    if (!plan.edit) plan.failure = p.qzp_editfile;
  }
  plan.heading = p.qzp_heading_mode == 2 || p.qzp_heading_mode == 3;
  if (p.qzp_heading_mode == 1 || p.qzp_heading_mode == 3) skip("HEADINGMODE (heading from the course)");
  // Modes no correction has are named too, never skipped in silence.
  if (p.qzp_draft_mode < 0 || p.qzp_draft_mode > 4) skip("DRAFTMODE (not 1 to 4)");
  if (p.qzp_rollbias_mode < 0 || p.qzp_rollbias_mode > 2) skip("ROLLBIASMODE (not 1 or 2)");
  if (p.qzp_pitchbias_mode < 0 || p.qzp_pitchbias_mode > 1) skip("PITCHBIASMODE (not 1)");
  if (p.qzp_heading_mode < 0 || p.qzp_heading_mode > 3) skip("HEADINGMODE (not 1 to 3)");
  if (p.qzp_nav_shift != 0) skip("NAVSHIFT");
  if (p.qzp_attitude_mode != 0) skip("ATTITUDEMODE");
  if (p.qzp_sonardepth_mode != 0) skip("SONARDEPTHMODE");
  if (p.qzp_cut_num > 0) skip("DATACUT");
  if (p.qzp_svp_mode != 0) skip("SVPMODE");
  if (p.qzp_ssv_mode != 0) skip("SSVMODE");
  if (p.qzp_tt_mode != 0) skip("TTMODE");
  if (p.qzp_static_mode != 0) skip("STATICMODE");
  if (p.qzp_heave_mode != 0) skip("HEAVEMODE");
  if (p.qzp_lever_mode != 0) skip("LEVERMODE");
  if (p.qzp_ampcorr_mode != 0) skip("AMPCORRMODE");
  if (p.qzp_sscorr_mode != 0) skip("SSCORRMODE");
  if (p.qzp_ssrecalc_mode != 0) skip("SSRECALCMODE");
  const char *meta[] = {p.qzp_meta_vessel,        p.qzp_meta_institution, p.qzp_meta_platform, p.qzp_meta_sonar,
                        p.qzp_meta_sonarversion,  p.qzp_meta_cruiseid,    p.qzp_meta_cruisename, p.qzp_meta_pi,
                        p.qzp_meta_piinstitution, p.qzp_meta_client};
  if (std::any_of(std::begin(meta), std::end(meta), [](const char *m) { return m[0] != '\0'; })) skip("METADATA");
  const int kluges[] = {p.qzp_kluge001, p.qzp_kluge002, p.qzp_kluge003, p.qzp_kluge004, p.qzp_kluge005,
                        p.qzp_kluge006, p.qzp_kluge007, p.qzp_kluge008, p.qzp_kluge009, p.qzp_kluge010};
  if (std::any_of(std::begin(kluges), std::end(kluges), [](int k) { return k != 0; })) skip("KLUGE");
}

// Turns (x, z below the sonar) about the sonar by `angle` degrees.
void rotate(double &x, double &z, double sonardepth, double angle) {
  const double zr = z - sonardepth;
  const double r = std::hypot(x, zr);
  const double a = std::atan2(x, zr) + angle * kDegToRad;
  x = r * std::sin(a);
  z = sonardepth + r * std::cos(a);
}

// The ping's values the corrections change, copied from the read.
struct Nav {
  double navlon, navlat, speed, heading, draft, roll, pitch, heave;
};

struct Ping : Nav {
  std::vector<char> flags;
  std::vector<double> bath, across, along;
};

// The position, and the heading and speed where asked, that the navigation
// files give at `time`.
void navigate(const Plan &plan, double time, Nav &g) {
  if (plan.nav) {
    g.navlon = plan.navfile->at(time, 0);
    g.navlat = plan.navfile->at(time, 1);
    if (plan.nav_heading) g.heading = plan.navfile->at(time, 2);
    if (plan.nav_speed) g.speed = plan.navfile->at(time, 3);
  }
  if (plan.navadj) {
    g.navlon = plan.navadjfile->at(time, 0);
    g.navlat = plan.navadjfile->at(time, 1);
  }
}

// How far the navigation moves the pings at `time` (longitude, latitude),
// `placed` being where they lie. Before the first ping and after the last
// the pings' place holds still while the vessel goes on, so the move is
// carried on as it goes over the pings' end second or more, for as long
// again at most (further a noisy navigation's slope would run away).
std::array<double, 2> ping_move(const Plan &plan, const Series &placed, double time) {
  const auto move = [&plan, &placed](double at) {
    Nav m{};
    navigate(plan, at, m);
    return std::array<double, 2>{std::remainder(m.navlon - placed.at(at, 0), 360.0), m.navlat - placed.at(at, 1)};
  };
  const std::vector<double> &t = placed.t;
  const std::size_t n = t.size();
  if (n < 2 || (time >= t.front() && time <= t.back())) return move(time);
  std::size_t end = 0, from = 1;
  if (time > t.back()) {
    end = n - 1;
    from = end - 1;
    while (from > 0 && t[end] - t[from] < 1.0) --from;
  } else {
    while (from + 1 < n && t[from] - t[0] < 1.0) ++from;
  }
  const auto a = move(t[end]), b = move(t[from]);
  const double f = std::min((time - t[end]) / (t[end] - t[from]), 1.0);
  return {a[0] + f * (a[0] - b[0]), a[1] + f * (a[1] - b[1])};
}

// The heading with the offset of HEADINGMODE 2 or 3. Angles are turned by
// the bias modulo a full turn: added whole, a bias of millions of degrees
// would swallow the record's own angle.
double offset_heading(const Plan &plan, double heading) {
  if (!plan.heading) return heading;
  return std::fmod(std::fmod(heading + std::fmod(plan.par.qzp_headingbias, 360.0), 360.0) + 360.0, 360.0);
}

void correct(int verbose, Plan &plan, const qzu::Record &r, Ping &g) {
  const qz_process &p = plan.par;
  if (plan.edit) {
    int e = 0;
    qz_esf_apply(verbose, &plan.esf, r.time_d, 0, r.nbath, g.flags.data(), &e);
  }
  navigate(plan, r.time_d, g);
  const double dz = plan.navadj && plan.navadj_z ? plan.navadjfile->at(r.time_d, 4) : 0.0;
  g.heading = offset_heading(plan, g.heading);

  const double old_draft = g.draft;
  switch (p.qzp_draft_mode) {
    case 1: g.draft = g.draft + p.qzp_draft_offset; break;
    case 2: g.draft = g.draft * p.qzp_draft_mult; break;
    case 3: g.draft = g.draft * p.qzp_draft_mult + p.qzp_draft_offset; break;
    case 4: g.draft = p.qzp_draft; break;
    default: break;
  }
  const double shift = g.draft - old_draft + dz - (plan.tide ? plan.tidefile->at(r.time_d, 0) : 0.0);
  const double roll = std::fmod(p.qzp_rollbias, 360.0), pitch = std::fmod(p.qzp_pitchbias, 360.0);
  const double port = std::fmod(p.qzp_rollbias_port, 360.0), stbd = std::fmod(p.qzp_rollbias_stbd, 360.0);
  if (p.qzp_rollbias_mode == 1) g.roll += roll;
  if (p.qzp_pitchbias_mode == 1) g.pitch += pitch;
  for (int i = 0; i < r.nbath; ++i) {
    if (g.flags[i] == QZ_FLAG_NULL) continue;
    double &x = g.across[i], &a = g.along[i], &z = g.bath[i];
    if (p.qzp_rollbias_mode == 1)
      rotate(x, z, old_draft, roll);
    else if (p.qzp_rollbias_mode == 2)
      rotate(x, z, old_draft, x < 0.0 ? port : stbd);
    if (p.qzp_pitchbias_mode == 1) rotate(a, z, old_draft, pitch);
    z += shift;
  }
}

bool is_fix(int kind) {
  return kind == QZ_DATA_NAV || kind == QZ_DATA_NAV1 || kind == QZ_DATA_NAV2 || kind == QZ_DATA_NAV3;
}

// Where the reader places the pings of a file over time (longitude,
// latitude): a format that places them from position records moves them by
// its sensor's offset from those positions, which the records keep.
Series ping_places(const qzu::Frame &frame, const std::string &path, int format, int lonflip) {
  Series placed;
  placed.turns = 1u;
  qzu::SwathFile in;
  if (in.open(frame, qzu::InputFile{path, format, 1.0}, lonflip)) return placed;
  qzu::Record r;
  while (in.next(r))
    if (r.kind == QZ_DATA_DATA && std::isfinite(r.navlon) && std::isfinite(r.navlat) &&
        (placed.t.empty() || r.time_d > placed.t.back())) {
      placed.add(r.time_d, {r.navlon, r.navlat});
    }
  return placed;
}

// The record as its store holds it, through the writer.
int put_as_held(int verbose, qzu::SwathOutput &out, qzu::Record &r, int *error) {
  return qz_put_all(verbose, out.descriptor(), r.store, 0, r.kind, r.time_i, r.time_d, r.navlon, r.navlat, r.speed,
                    r.heading, r.nbath, r.namp, r.nss, r.beamflag, r.bath, r.amp, r.bathacrosstrack, r.bathalongtrack,
                    r.ss, r.ssacrosstrack, r.ssalongtrack, r.comment, error);
}

// Where the reader will place the pings once they have the heading (and
// speed) the corrections give them, the position records being left where
// they are: a reader that carries a ping on from the last position record
// along its heading puts it elsewhere with another heading. Found by writing
// such a copy to a scratch folder and reading it back.
Series turned_places(const qzu::Frame &frame, const Plan &plan, const std::string &path, int format, int lonflip) {
  const int verbose = frame.verbose();
  std::error_code ec;
  std::string folder = (std::filesystem::temp_directory_path(ec) / "swathapplyXXXXXX").string();
  if (ec || ::mkdtemp(folder.data()) == nullptr) return Series{};
  const std::string copy = (std::filesystem::path(folder) / std::filesystem::path(path).filename()).string();
  bool written = false;
  {
    qzu::SwathFile in;
    qzu::SwathOutput out;
    int error = QZ_ERROR_NONE;
    written = !in.open(frame, qzu::InputFile{path, format, 1.0}, lonflip) && out.open(verbose, copy, format, &error);
    qzu::Record r;
    while (written && in.next(r)) {
      if (r.unreadable()) continue;
      int kind = 0, t[7] = {}, e = 0;
      double time_d = 0.0;
      Nav o{r.navlon, r.navlat, r.speed, r.heading, r.sonardepth, 0.0, 0.0, 0.0};
      const bool fix = is_fix(r.kind), ping = r.kind == QZ_DATA_DATA;
      const bool extracted = (fix || ping) && qz_extract_nav(verbose, in.descriptor(), r.store, &kind, t, &time_d,
                                                             &o.navlon, &o.navlat, &o.speed, &o.heading, &o.draft,
                                                             &o.roll, &o.pitch, &o.heave, &e) == QZ_SUCCESS;
      Nav n = o;
      int status = QZ_SUCCESS;
      if (fix && extracted) {
        // The record's heading and speed as the processed copy gives them.
        navigate(plan, time_d, n);
        qz_insert_nav(verbose, in.descriptor(), r.store, t, time_d, o.navlon, o.navlat, n.speed, n.heading, o.draft,
                      o.roll, o.pitch, o.heave, &e);
        status = put_as_held(verbose, out, r, &error);
      } else if (ping) {
        // The ping's heading and speed as the processed copy gives them, at
        // the place it was read at.
        n.heading = r.heading;
        n.speed = r.speed;
        navigate(plan, r.time_d, n);
        const double heading = offset_heading(plan, n.heading);
        if (extracted)
          qz_insert_nav(verbose, in.descriptor(), r.store, r.time_i, r.time_d, r.navlon, r.navlat, n.speed, heading,
                        o.draft, o.roll, o.pitch, o.heave, &e);
        status = qz_put_all(verbose, out.descriptor(), r.store, 1, r.kind, r.time_i, r.time_d, r.navlon, r.navlat,
                            n.speed, heading, r.nbath, r.namp, r.nss, r.beamflag, r.bath, r.amp, r.bathacrosstrack,
                            r.bathalongtrack, r.ss, r.ssacrosstrack, r.ssalongtrack, r.comment, &error);
      } else {
        status = put_as_held(verbose, out, r, &error);
      }
      // The reader's record goes back as read.
      if (extracted)
        qz_insert_nav(verbose, in.descriptor(), r.store, t, time_d, o.navlon, o.navlat, o.speed, o.heading, o.draft,
                      o.roll, o.pitch, o.heave, &e);
      written = status == QZ_SUCCESS;
    }
    written = written && out.finish(verbose, &error);
  }
  Series placed = written ? ping_places(frame, copy, format, lonflip) : Series{};
  std::filesystem::remove_all(folder, ec);
  return placed;
}

// Whether the format's store takes a new place for a position record: the
// first one is given a place a few metres off and read back.
bool records_move(const qzu::Frame &frame, const std::string &path, int format, int lonflip) {
  const int verbose = frame.verbose();
  qzu::SwathFile in;
  if (in.open(frame, qzu::InputFile{path, format, 1.0}, lonflip)) return true;
  qzu::Record r;
  while (in.next(r)) {
    if (!is_fix(r.kind)) continue;
    int kind = 0, t[7] = {}, e = 0;
    double time_d = 0.0;
    Nav o{}, back{};
    if (qz_extract_nav(verbose, in.descriptor(), r.store, &kind, t, &time_d, &o.navlon, &o.navlat, &o.speed, &o.heading,
                       &o.draft, &o.roll, &o.pitch, &o.heave, &e) != QZ_SUCCESS)
      continue;
    const double lat = o.navlat > 0.0 ? o.navlat - 1e-4 : o.navlat + 1e-4;
    qz_insert_nav(verbose, in.descriptor(), r.store, t, time_d, o.navlon, lat, o.speed, o.heading, o.draft, o.roll,
                  o.pitch, o.heave, &e);
    return qz_extract_nav(verbose, in.descriptor(), r.store, &kind, t, &time_d, &back.navlon, &back.navlat, &back.speed,
                          &back.heading, &back.draft, &back.roll, &back.pitch, &back.heave, &e) == QZ_SUCCESS &&
           back.navlat != o.navlat;
  }
  return true;
}

// Whether ping `i` of `b` lies elsewhere than that of `a`, by more than a
// few units of the position records (5 cm), which a record given its own
// place back may round to.
bool moved(const Series &a, const Series &b, std::size_t i) {
  return std::fabs(std::remainder(a.value(i, 0) - b.value(i, 0), 360.0)) > 5e-7 ||
         std::fabs(a.value(i, 1) - b.value(i, 1)) > 5e-7;
}

// Whether any ping of `b` lies elsewhere than in `a`, the same pings.
bool moved_apart(const Series &a, const Series &b) {
  for (std::size_t i = 0; i < a.t.size(); ++i)
    if (moved(a, b, i)) return true;
  return false;
}

// Whether the format's pings take their positions from position records.
bool fixes_place_pings(int verbose, int format) {
  int platform = 0, nav = 0, depth = 0, heading = 0, attitude = 0, svp = 0, error = 0;
  return qz_format_source(verbose, &format, &platform, &nav, &depth, &heading, &attitude, &svp, &error) == QZ_SUCCESS &&
         is_fix(nav);
}

// What the first corrected pings were given, to be compared with what the
// processed file reads back: a format whose reader takes a value from
// records of its own (attitude, positions, raw ranges), or that has no room
// for it, reads the input's value back whatever was written.
struct Given {
  double time_d, in_heading, heading, in_lon, in_lat, lon, lat, in_speed, speed;
  std::vector<char> in_flags, flags;
  std::vector<double> in_beams, beams;  // depth, across, along of each beam
};
constexpr std::size_t kGivenPings = 20;

// The corrections of `given` the processed file `path` reads back as the
// input had them, by keyword; nothing when it cannot be read.
std::vector<std::string> lost_corrections(const qzu::Frame &frame, const Plan &plan, const std::string &path,
                                          int format, int lonflip, const std::vector<Given> &given) {
  std::vector<std::string> lost;
  struct stat st {};
  if (given.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return lost;
  qzu::SwathFile out;
  if (out.open(frame, qzu::InputFile{path, format, 1.0}, lonflip)) return lost;
  // Per correction: pings where it came through, and where it did not.
  int heading_kept = 0, heading_lost = 0, place_kept = 0, place_lost = 0, speed_kept = 0, speed_lost = 0;
  int beams_kept = 0, beams_lost = 0, flags_kept = 0, flags_lost = 0;
  std::size_t next = 0;
  qzu::Record r;
  while (next < given.size() && out.next(r)) {
    if (r.kind != QZ_DATA_DATA) continue;
    const int nbath = r.nbath;
    const double heading = r.heading, lon = r.navlon, lat = r.navlat, speed = r.speed;
    const char *flags = r.beamflag;
    const double *bath = r.bath, *across = r.bathacrosstrack, *along = r.bathalongtrack;
    const Given &g = given[next++];
    // Pings read back in another order, or other pings, tell nothing.
    if (std::fabs(r.time_d - g.time_d) > 1e-4 || static_cast<std::size_t>(nbath) != g.flags.size()) break;
    // A value the file reads back exactly as the input had it, after it was
    // given another, did not come through; one read back otherwise did, if
    // only as the format rounds it or places it from its own records.
    const auto turn = [](double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); };
    if (turn(g.heading, g.in_heading) > 0.05) (turn(heading, g.in_heading) <= 1e-6 ? heading_lost : heading_kept)++;
    if (std::fabs(g.speed - g.in_speed) > 0.05) (std::fabs(speed - g.in_speed) <= 1e-6 ? speed_lost : speed_kept)++;
    if (std::hypot(g.lon - g.in_lon, g.lat - g.in_lat) > 1e-6)
      (std::hypot(lon - g.in_lon, lat - g.in_lat) <= 1e-9 ? place_lost : place_kept)++;
    for (int i = 0; i < nbath; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      if (g.flags[k] != g.in_flags[k]) (flags[k] == g.in_flags[k] ? flags_lost : flags_kept)++;
      if (g.flags[k] == QZ_FLAG_NULL || g.in_flags[k] == QZ_FLAG_NULL || flags[k] == QZ_FLAG_NULL) continue;
      const double *w = &g.beams[3 * k], *v = &g.in_beams[3 * k];
      const double close = 1e-6 * std::max(1.0, std::fabs(v[0]));
      if (std::hypot(w[0] - v[0], w[1] - v[1], w[2] - v[2]) <= 1e-3) continue;
      (std::hypot(bath[k] - v[0], across[k] - v[1], along[k] - v[2]) <= close ? beams_lost : beams_kept)++;
    }
  }
  const qz_process &p = plan.par;
  auto name = [&lost](bool asked, const char *key) {
    if (asked) lost.emplace_back(key);
  };
  if (place_lost > place_kept) {
    name(plan.nav, "NAVMODE");
    name(plan.navadj, "NAVADJMODE");
  }
  if (heading_lost > heading_kept) {
    name(plan.nav_heading, "NAVHEADING");
    name(plan.heading, "HEADINGMODE");
  }
  if (beams_lost > beams_kept) {
    name(p.qzp_draft_mode >= 1 && p.qzp_draft_mode <= 4, "DRAFTMODE");
    name(plan.tide, "TIDEMODE");
    name(plan.navadj_z, "NAVADJMODE (depth offset)");
    name(p.qzp_rollbias_mode == 1 || p.qzp_rollbias_mode == 2, "ROLLBIASMODE");
    name(p.qzp_pitchbias_mode == 1, "PITCHBIASMODE");
  }
  if (speed_lost > speed_kept) name(plan.nav_speed, "NAVSPEED");
  if (flags_lost > flags_kept) name(plan.edit, "EDITSAVEMODE");
  return lost;
}

// One input file to its processed copy. Returns an exit status to stop
// with, or nothing to go on.
std::optional<int> apply(const qzu::Frame &frame, const qzu::InputFile &file, bool force, int lonflip, int &done,
                         int &missing) {
  const int verbose = frame.verbose();
  int error = QZ_ERROR_NONE, prstatus = 0;
  qz_pr_checkstatus(verbose, file.path.c_str(), &prstatus, &error);
  if (prstatus == 2) {
    std::fprintf(stderr, "%s: no such data file, skipped\n", file.path.c_str());
    ++missing;
    return std::nullopt;
  }
  if (prstatus == 3) {
    if (verbose >= 1) std::fprintf(stderr, "%s: no processing parameters, skipped\n", file.path.c_str());
    return std::nullopt;
  }
  if (prstatus == 0 && !force) {
    if (verbose >= 1) std::fprintf(stderr, "%s: processed file up to date\n", file.path.c_str());
    return std::nullopt;
  }
  auto plan = std::make_unique<Plan>();
  qz_pr_readpar(verbose, file.path.c_str(), 0, &plan->par, &error);
  int format = plan->par.qzp_format_specified != 0 && plan->par.qzp_format > 0 ? plan->par.qzp_format : file.format;
  std::string output;
  if (plan->par.qzp_ofile_specified != 0 && plan->par.qzp_ofile[0] != '\0') {
    output = plan->par.qzp_ofile;
  } else {
    char ofile[QZ_PATH_MAXLINE] = {};
    int f = format;
    if (qz_pr_get_output(verbose, &f, file.path.c_str(), ofile, &error) != QZ_SUCCESS)
      return qzu::fail(frame, QZ_ERROR_BAD_PARAMETER, "SWATHAPPLY finds no processed name for", file.path);
    output = ofile;
  }
  const auto over = [&output](const std::string &named) {
    return !named.empty() && (output == named || qzu::same_file(output, named));
  };
  if (over(file.path))
    return qzu::fail(frame, QZ_ERROR_BAD_PARAMETER, "SWATHAPPLY will not write its output over its input", output);
  // Nor over the parameters or a file they name, which the next run reads again.
  const std::string named_files[] = {file.path + ".par",         plan->par.qzp_navfile,        plan->par.qzp_navadjfile,
                                     plan->par.qzp_attitudefile, plan->par.qzp_sonardepthfile, plan->par.qzp_editfile,
                                     plan->par.qzp_svpfile,      plan->par.qzp_staticfile,     plan->par.qzp_tidefile};
  for (const std::string &named : named_files)
    if (over(named))
      return qzu::fail(frame, QZ_ERROR_BAD_PARAMETER,
                       "SWATHAPPLY will not write its output over a file its parameters read", output);
  if (const char *key = unusable_value(plan->par))
    return qzu::fail(frame, QZ_ERROR_BAD_PARAMETER,
                     std::string("SWATHAPPLY finds no number to apply in the ") + key + " of the parameters of",
                     file.path);
  make_plan(verbose, *plan);
  if (!plan->failure.empty())
    return qzu::fail(frame, QZ_ERROR_OPEN_FAIL, "SWATHAPPLY cannot read the file the parameters of " + file.path +
                                                    " name", plan->failure);
  if (!plan->not_applied.empty()) {
    std::string list;
    for (const auto &s : plan->not_applied) list += (list.empty() ? "" : ", ") + s;
    std::fprintf(stderr, "%s: not applied: %s\n", file.path.c_str(), list.c_str());
  }

  // Formats whose pings take their positions from position records of their
  // own, not from the pings: those records carry the new navigation. Where
  // the pings lie is read first, for some readers keep their state for one
  // file at a time.
  const bool fixes = (plan->nav || plan->navadj) && fixes_place_pings(verbose, format);
  Series placed = fixes ? ping_places(frame, file.path, format, lonflip) : Series{};
  // A new heading moves the pings of a reader that carries a ping on from
  // the last position record along it: the records are moved from where the
  // pings will lie with it (as read, they lie along the old). Where the
  // records cannot move, the navigation's heading would only carry the pings
  // off the navigation: it is left out, and the pings stay where they were.
  if (fixes && !placed.t.empty() && (plan->nav_heading || plan->heading)) {
    // A copy that could not be made, or reads back other pings, tells nothing.
    const Series turned = turned_places(frame, *plan, file.path, format, lonflip);
    if (turned.t == placed.t && moved_apart(placed, turned)) {
      if (records_move(frame, file.path, format, lonflip)) {
        for (std::size_t i = 0; i < placed.t.size(); ++i)
          if (moved(placed, turned, i))
            std::copy_n(turned.row(i), placed.width, placed.values.data() + i * placed.width);
      } else if (plan->nav_heading) {
        plan->nav_heading = false;
        std::fprintf(stderr,
                     "%s: not applied: NAVHEADING (the format places its pings along their heading from position "
                     "records it keeps as read)\n",
                     file.path.c_str());
      }
    }
  }
  qzu::SwathFile in;
  if (auto code = in.open(frame, qzu::InputFile{file.path, format, 1.0}, lonflip)) return code;
  qzu::SwathOutput out;
  if (!out.open(verbose, output, format, &error))
    return qzu::fail(frame, error, std::string("Unable to open output file (") + error_text(error) + ")", output);

  const bool change = plan->anything();
  bool unmoved = false;  // a position record the format's store cannot move
  Ping g{};
  qzu::Record r;
  long long pings = 0;
  std::vector<Given> given;
  while (in.next(r)) {
    int status = QZ_SUCCESS;
    error = QZ_ERROR_NONE;
    if (r.unreadable()) continue;
    if (fixes && is_fix(r.kind)) {
      int kind = 0, t[7] = {}, e = 0;
      double time_d = 0;
      Nav o{};
      const bool extracted =
          qz_extract_nav(verbose, in.descriptor(), r.store, &kind, t, &time_d, &o.navlon, &o.navlat, &o.speed,
                         &o.heading, &o.draft, &o.roll, &o.pitch, &o.heave, &e) == QZ_SUCCESS;
      // The record is moved at its own time; what the navigation does not
      // give goes back as extracted, and the reader's record as read.
      Nav n = o;
      navigate(*plan, time_d, n);
      // The record moves as far as the pings are to move about its time, so
      // that they come to the navigation's places, not to the sensor's
      // offset from them. A record far from the pings (a position missing,
      // read as 0/0) takes the navigation's place itself.
      if (!placed.t.empty()) {
        const double lon = placed.at(time_d, 0), lat = placed.at(time_d, 1);
        if (std::fabs(std::remainder(o.navlon - lon, 360.0)) < 0.01 && std::fabs(o.navlat - lat) < 0.01) {
          const auto move = ping_move(*plan, placed, time_d);
          n.navlon = o.navlon + move[0];
          n.navlat = o.navlat + move[1];
        }
      }
      bool moved = false;
      if (extracted) {
        qz_insert_nav(verbose, in.descriptor(), r.store, t, time_d, n.navlon, n.navlat, n.speed, n.heading, o.draft,
                      o.roll, o.pitch, o.heave, &e);
        // A store that keeps such records as read extracts them unchanged
        // (every store holds positions finer than this).
        Nav back = o;
        int t2[7] = {};
        double time2 = 0;
        moved = std::fabs(n.navlon - o.navlon) <= 1e-6 && std::fabs(n.navlat - o.navlat) <= 1e-6;
        if (!moved && qz_extract_nav(verbose, in.descriptor(), r.store, &kind, t2, &time2, &back.navlon, &back.navlat,
                                     &back.speed, &back.heading, &back.draft, &back.roll, &back.pitch, &back.heave,
                                     &e) == QZ_SUCCESS)
          moved = back.navlon != o.navlon || back.navlat != o.navlat;
      }
      if (!moved && !unmoved)
        std::fprintf(stderr, "%s: not applied: %s to the position records, which the format keeps as read\n",
                     file.path.c_str(), plan->navadj ? "NAVADJMODE" : "NAVMODE");
      unmoved = unmoved || !moved;
      status = put_as_held(verbose, out, r, &error);
      if (extracted)
        qz_insert_nav(verbose, in.descriptor(), r.store, t, time_d, o.navlon, o.navlat, o.speed, o.heading, o.draft,
                      o.roll, o.pitch, o.heave, &e);
    } else if (r.kind != QZ_DATA_DATA || !change) {
      status = put_as_held(verbose, out, r, &error);
    } else {
      int kind = 0, t[7] = {}, e = 0;
      double time_d = 0;
      g.navlon = r.navlon;
      g.navlat = r.navlat;
      g.speed = r.speed;
      g.heading = r.heading;
      g.draft = r.sonardepth;
      g.roll = g.pitch = g.heave = 0.0;
      const bool extracted =
          qz_extract_nav(verbose, in.descriptor(), r.store, &kind, t, &time_d, &g.navlon, &g.navlat, &g.speed,
                         &g.heading, &g.draft, &g.roll, &g.pitch, &g.heave, &e) == QZ_SUCCESS;
      const Nav as_read = g;
      // The read's position and heading are the record's own.
      g.navlon = r.navlon;
      g.navlat = r.navlat;
      g.heading = r.heading;
      g.speed = r.speed;
      g.flags.assign(r.beamflag, r.beamflag + r.nbath);
      g.bath.assign(r.bath, r.bath + r.nbath);
      g.across.assign(r.bathacrosstrack, r.bathacrosstrack + r.nbath);
      g.along.assign(r.bathalongtrack, r.bathalongtrack + r.nbath);
      correct(verbose, *plan, r, g);
      if (given.size() < kGivenPings) {
        Given k{r.time_d, r.heading, g.heading, r.navlon, r.navlat, g.navlon, g.navlat,
                r.speed,  g.speed,   {},        g.flags,  {},       {}};
        k.in_flags.assign(r.beamflag, r.beamflag + r.nbath);
        for (int i = 0; i < r.nbath; ++i) {
          k.in_beams.insert(k.in_beams.end(), {r.bath[i], r.bathacrosstrack[i], r.bathalongtrack[i]});
          k.beams.insert(k.beams.end(), {g.bath[i], g.across[i], g.along[i]});
        }
        given.push_back(std::move(k));
      }
      // Sonar depth and attitude first: the beams are stored against them.
      qz_insert_nav(verbose, in.descriptor(), r.store, r.time_i, r.time_d, g.navlon, g.navlat, g.speed, g.heading,
                    g.draft, g.roll, g.pitch, g.heave, &e);
      // A store may keep the sonar depth less the heave it is given, so that
      // its own depth read back would move by the heave on every pass: the
      // heave is given back once. Only that store's difference is taken off;
      // a store's rounding of the depth is left as it rounds.
      double draft = g.draft, unused = 0.0;
      const double close = 1e-6 * std::max(1.0, std::fabs(g.draft));
      if (qz_extract_nav(verbose, in.descriptor(), r.store, &kind, t, &time_d, &unused, &unused, &unused, &unused,
                         &draft, &unused, &unused, &unused, &e) == QZ_SUCCESS &&
          std::fabs(draft - g.draft) > close && std::fabs(draft - (g.draft - g.heave)) <= close)
        qz_insert_nav(verbose, in.descriptor(), r.store, r.time_i, r.time_d, g.navlon, g.navlat, g.speed, g.heading,
                      g.draft + g.heave, g.roll, g.pitch, g.heave, &e);
      status = qz_put_all(verbose, out.descriptor(), r.store, 1, r.kind, r.time_i, r.time_d, g.navlon, g.navlat,
                          g.speed, g.heading, r.nbath, r.namp, r.nss, g.flags.data(), g.bath.data(), r.amp,
                          g.across.data(), g.along.data(), r.ss, r.ssacrosstrack, r.ssalongtrack, r.comment, &error);
      // The reader may carry a record's values into the next (a kmall ping
      // without attitude of its own keeps the last): they go back as read,
      // or each ping would add its correction to the one before.
      const Nav &o = as_read;
      if (extracted)
        qz_insert_nav(verbose, in.descriptor(), r.store, r.time_i, r.time_d, o.navlon, o.navlat, o.speed, o.heading,
                      o.draft, o.roll, o.pitch, o.heave, &e);
      ++pings;
    }
    if (status != QZ_SUCCESS)
      return qzu::fail(frame, error != QZ_ERROR_NONE ? error : QZ_ERROR_WRITE_FAIL,
                       std::string("Unable to write output file (") + error_text(error) + ")", output);
  }
  if (auto code = in.close(frame)) return code;
  if (!out.finish(verbose, &error))
    return qzu::fail(frame, error != QZ_ERROR_NONE ? error : QZ_ERROR_WRITE_FAIL, "Unable to write output file",
                     output);
  ++done;
  // What the processed file does not keep is named as what is not applied.
  std::string list;
  for (const std::string &key : lost_corrections(frame, *plan, output, format, lonflip, given))
    if (!(unmoved && (key == "NAVMODE" || key == "NAVADJMODE"))) list += (list.empty() ? "" : ", ") + key;
  if (!list.empty())
    std::fprintf(stderr, "%s: not applied: %s (the processed file reads back the values as they were)\n",
                 file.path.c_str(), list.c_str());
  if (verbose >= 1) std::fprintf(stderr, "%s -> %s (%lld pings)\n", file.path.c_str(), output.c_str(), pings);
  return std::nullopt;
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  std::string input = "datalist.qz-1";
  bool force = false;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'F':
      case 'f':
        force = true;
        break;
      case 'I':
      case 'i':
        input.assign(opt.arg, strnlen(opt.arg, kMaxName));
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("input", input);
        d("force", force);
      }))
    return *code;
  qzu::Controls c;
  c.load();
  int format = 0, done = 0, missing = 0;
  if (auto code = frame.walk_input(input, format, 0, [&](const qzu::InputFile &f) {
        return apply(frame, f, force, c.lonflip, done, missing);
      }))
    return *code;
  if (frame.verbose() >= 1) std::fprintf(stderr, "%d files processed\n", done);
  // Named files that are not there (or are folders) fail the run.
  if (missing > 0) return frame.terminate(QZ_ERROR_OPEN_FAIL);
  return frame.finish(QZ_SUCCESS, QZ_ERROR_NONE);
}
