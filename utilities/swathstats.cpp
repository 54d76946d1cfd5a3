// swathstats: what a swath file (or every file of a datalist) holds: record
// counts, beam and pixel counts, time span, track length, the first and last
// fix and the ranges of navigation, depth, amplitude and sidescan, with an
// optional coverage mask. The text is the info file that qz_get_info and
// qz_check_info read; -O writes it beside the input as "<input>.inf".
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "qz_heap_kept.hpp"
#include "qz_swathread.h"
#include "qz_utilframe.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr std::size_t kMaxName = 1023;
// Mask rows are read back 127 characters at a time: 6 leading characters
// and two per cell.
constexpr int kMaskMax = 60;
// Sidescan values at or below this mark a pixel without data.
constexpr double kNoSidescan = -1000000000.0;
// Mask points held in memory (16 bytes each); a survey with more has its
// mask made in a second read of the input instead.
constexpr std::size_t kCoverageKept = std::size_t{1} << 18;

constexpr qzu::LongOption kLong[] = {{"help", false, 'H'}, {"verbose", false, 'V'}};

constexpr qzu::ProgramSpec kProgram{
    .name = "SWATHSTATS",
    .description =
        "SWATHSTATS reads a swath sonar data file, or every file of a datalist, and\n"
        "reports what it holds: record, beam and pixel counts, the time span, track\n"
        "length and average speed, the first and last fix, and the ranges of\n"
        "navigation, depth, amplitude and sidescan values.\n"
        "\t-F format   format id (0 or none: guessed from the name; negative: datalist)\n"
        "\t-I file     swath file or datalist\n"
        "\t-G          longitudes from -180 to 180 whatever the user defaults say\n"
        "\t-N          list the data notices the reader counted (records by kind,\n"
        "\t            non-fatal errors, data problems)\n"
        "\t-O          write the summary to <file>.inf instead of standard output\n"
        "\t-M nx/ny    add a coverage mask of nx by ny cells (each 1 to 60)",
    .usage = "swathstats -F format -I file [-G -N -O -M nx/ny -V -H]",
    .optstring = "F:f:GgHhI:i:M:m:NnOoVv",
    .long_options = kLong,
};

struct Range {
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  void add(double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  bool empty() const { return lo > hi; }
  double min() const { return empty() ? 0.0 : lo; }
  double max() const { return empty() ? 0.0 : hi; }
};

struct Counts {
  int per_ping = 0;  // most in one ping
  long long total = 0, good = 0, zero = 0, flagged = 0;
};

struct Fix {
  double time_d = 0.0, lon = 0.0, lat = 0.0, depth = 0.0, heading = 0.0, speed = 0.0;
  double sonardepth = 0.0, altitude = 0.0;
};

struct Point {
  double lon, lat;
};

struct Summary {
  long long records = 0, sbp = 0, ss1 = 0, ss2 = 0;
  Counts bath, amp, ss;
  double distance = 0.0;  // km
  bool started = false;
  Fix start, end;
  Range lon, lat, sonardepth, altitude, depth, amplitude, sidescan;
  long long notices[QZ_NOTICE_MAX + 1] = {};
  // With -M: points along each ping's swath, while they are few enough.
  std::vector<Point> coverage;
  bool coverage_dropped = false;
  // An input that may not read the same twice (a pipe) keeps every point.
  bool coverage_kept_whole = false;
};

// Positions of a ping's beams from its fix, heading and their offsets.
struct Placer {
  double lon, lat, hx, hy, mtodeglon, mtodeglat;
  double west;  // of the longitude convention's range
  Placer(const qzu::Record &r, int lonflip) : lon(r.navlon), lat(r.navlat) {
    const double h = r.heading * M_PI / 180.0;
    hx = std::sin(h);
    hy = std::cos(h);
    qz_coor_scale(0, r.navlat, &mtodeglon, &mtodeglat);
    west = lonflip < 0 ? -360.0 : (lonflip == 0 ? -180.0 : 0.0);
  }
  // A beam as placed from the fix, on its side of 180.
  Point beside(double across, double along) const {
    return {lon + mtodeglon * (hy * across + hx * along), lat + mtodeglat * (-hx * across + hy * along)};
  }
  // A beam just past 180 (or 0 in 0 to 360) is taken a turn over, into the
  // convention the fixes are read in.
  double in_convention(double x) const { return x > west + 360.0 ? x - 360.0 : (x < west ? x + 360.0 : x); }
  Point operator()(double across, double along) const {
    const Point p = beside(across, along);
    return {in_convention(p.lon), p.lat};
  }
};

// The points of a ping the coverage mask is made of: the fix and the line
// between the outermost good beams.
template <typename Each>
void swath_points(const qzu::Record &r, int lonflip, Each each) {
  if (r.navlon == 0.0 && r.navlat == 0.0) return;
  const Placer place(r, lonflip);
  each(Point{r.navlon, r.navlat});
  int port = -1, stbd = -1;
  for (int i = 0; i < r.nbath; ++i) {
    const auto f = static_cast<unsigned char>(r.beamflag[i]);
    if (qz_beam_check_flag_null(f) || qz_beam_check_flag(f)) continue;
    const double x = r.bathacrosstrack[i];
    if (port < 0 || x < r.bathacrosstrack[port]) port = i;
    if (stbd < 0 || x > r.bathacrosstrack[stbd]) stbd = i;
  }
  if (port < 0) return;
  // Along the swath beside the fix, each point then in the convention.
  const Point a = place.beside(r.bathacrosstrack[port], r.bathalongtrack[port]);
  const Point b = place.beside(r.bathacrosstrack[stbd], r.bathalongtrack[stbd]);
  constexpr int kSteps = 16;
  for (int k = 0; k <= kSteps; ++k) {
    const double t = static_cast<double>(k) / kSteps;
    each(Point{place.in_convention(a.lon + t * (b.lon - a.lon)), a.lat + t * (b.lat - a.lat)});
  }
}

void add_ping(Summary &s, const qzu::Record &r, bool mask, int lonflip) {
  ++s.records;
  const bool have_nav = r.navlon != 0.0 || r.navlat != 0.0;
  const Placer place(r, lonflip);

  // Bathymetry: good, null ("zero") or flagged, by the beam flag.
  s.bath.per_ping = std::max(s.bath.per_ping, r.nbath);
  s.bath.total += r.nbath;
  double centre_depth = 0.0, centre_dist = std::numeric_limits<double>::infinity();
  for (int i = 0; i < r.nbath; ++i) {
    const auto f = static_cast<unsigned char>(r.beamflag[i]);
    if (qz_beam_check_flag_null(f)) {
      ++s.bath.zero;
      continue;
    }
    if (qz_beam_check_flag(f)) {
      ++s.bath.flagged;
      continue;
    }
    ++s.bath.good;
    s.depth.add(r.bath[i]);
    const double x = r.bathacrosstrack[i];
    if (std::fabs(x) < centre_dist) {
      centre_dist = std::fabs(x);
      centre_depth = r.bath[i];
    }
    if (have_nav) {
      const Point p = place(x, r.bathalongtrack[i]);
      s.lon.add(p.lon);
      s.lat.add(p.lat);
    }
  }

  // Amplitudes share the beam flags where there are as many of them.
  s.amp.per_ping = std::max(s.amp.per_ping, r.namp);
  s.amp.total += r.namp;
  for (int i = 0; i < r.namp; ++i) {
    const auto f = i < r.nbath ? static_cast<unsigned char>(r.beamflag[i]) : QZ_FLAG_NONE;
    if (qz_beam_check_flag_null(f)) {
      ++s.amp.zero;
    } else if (qz_beam_check_flag(f)) {
      ++s.amp.flagged;
    } else {
      ++s.amp.good;
      s.amplitude.add(r.amp[i]);
    }
  }

  // Sidescan: 0 is an empty pixel, the no-data value a flagged one.
  s.ss.per_ping = std::max(s.ss.per_ping, r.nss);
  s.ss.total += r.nss;
  for (int i = 0; i < r.nss; ++i) {
    const double v = r.ss[i];
    if (v == 0.0) {
      ++s.ss.zero;
    } else if (v <= kNoSidescan) {
      ++s.ss.flagged;
    } else {
      ++s.ss.good;
      s.sidescan.add(v);
    }
  }

  if (have_nav) {
    s.lon.add(r.navlon);
    s.lat.add(r.navlat);
  }
  s.sonardepth.add(r.sonardepth);
  s.altitude.add(r.altitude);
  s.distance += r.distance;
  const Fix fix{r.time_d, r.navlon, r.navlat, centre_depth, r.heading, r.speed, r.sonardepth, r.altitude};
  if (!s.started) s.start = fix;
  s.started = true;
  s.end = fix;

  if (mask && !s.coverage_dropped) {
    if (s.coverage.capacity() < kCoverageKept) s.coverage.reserve(kCoverageKept);
    swath_points(r, lonflip, [&s](const Point &p) {
      if (s.coverage.size() < kCoverageKept || s.coverage_kept_whole)
        s.coverage.push_back(p);
      else
        s.coverage_dropped = true;
    });
    if (s.coverage_dropped) s.coverage = {};
  }
}

// The coverage mask over the extent of the soundings and fixes.
class Mask {
 public:
  Mask(const Summary &s, int nx, int ny)
      : nx_(nx),
        ny_(ny),
        lon0_(s.lon.lo),
        lat0_(s.lat.lo),
        dx_((s.lon.hi - s.lon.lo) / nx),
        dy_((s.lat.hi - s.lat.lo) / ny),
        cells_(static_cast<std::size_t>(nx) * ny, 0) {}
  void mark(const Point &q) {
    // A damaged ping's beams can lie at no place; they cover no cell.
    if (!std::isfinite(q.lon) || !std::isfinite(q.lat)) return;
    cells_[static_cast<std::size_t>(cell(q.lat - lat0_, dy_, ny_)) * nx_ + cell(q.lon - lon0_, dx_, nx_)] = 1;
  }
  int at(int i, int j) const { return cells_[static_cast<std::size_t>(j) * nx_ + i]; }

 private:
  // A cell held inside the mask; a quotient that is no number (a track
  // whose extent overflows) counts in the first.
  static int cell(double offset, double size, int n) {
    const double c = size > 0.0 ? offset / size : 0.0;
    return !(c >= 0.0) ? 0 : c >= n - 1 ? n - 1 : static_cast<int>(c);
  }
  int nx_, ny_;
  double lon0_, lat0_, dx_, dy_;
  std::vector<int> cells_;
};

void add_notices(Summary &s, void *sonar) {
  int list[QZ_NOTICE_MAX + 1] = {};
  qz_notice_get_list(0, sonar, list);
  for (int k = 0; k <= QZ_NOTICE_MAX; ++k) s.notices[k] += list[k];
}

void print_fix(std::FILE *out, const char *heading, const Fix &f) {
  int t[7] = {}, j[5] = {};
  qz_get_date(0, f.time_d, t);
  qz_get_jtime(0, t, j);
  std::fprintf(out, "%s\n", heading);
  std::fprintf(out, "Time:  %2.2d %2.2d %4.4d %2.2d:%2.2d:%2.2d.%6.6d  JD%d\n", t[1], t[2], t[0], t[3], t[4], t[5],
               t[6], j[1]);
  std::fprintf(out, "Lon: %14.9f\t Lat: %14.9f Depth: %10.4f meters\n", f.lon, f.lat, f.depth);
  std::fprintf(out, "Speed: %7.4f km/hr ( %7.4f knots)  Heading: %9.4f degrees\n", f.speed, f.speed / 1.852, f.heading);
  std::fprintf(out, "Sonar Depth:  %10.4f m  Sonar Altitude:   %10.4f m\n\n", f.sonardepth, f.altitude);
}

void print_counts(std::FILE *out, const char *what, const char *unit, const char *units, const Counts &c) {
  const auto pct = [&](long long n) { return c.total > 0 ? 100.0 * static_cast<double>(n) / c.total : 0.0; };
  std::fprintf(out, "%s Data (%d %s):\n", what, c.per_ping, units);
  std::fprintf(out, "  Number of %s: %*lld\n", units[0] == 'b' ? "Beams" : "Pixels", 16, c.total);
  std::fprintf(out, "  Number of Good %s: %*lld %6.2f%%\n", unit, 11, c.good, pct(c.good));
  std::fprintf(out, "  Number of Zero %s: %*lld %6.2f%%\n", unit, 11, c.zero, pct(c.zero));
  std::fprintf(out, "  Number of Flagged %s: %*lld %6.2f%%\n", unit, 8, c.flagged, pct(c.flagged));
}

// Counts beyond an int would not read back; they are capped.
int capped(long long n) { return static_cast<int>(std::min<long long>(n, std::numeric_limits<int>::max())); }

void print_summary(std::FILE *out, const std::string &input, int format, const Summary &s, int nx, int ny,
                   const Mask *mask, bool notices) {
  char description[QZ_DESCRIPTION_LENGTH] = {};
  int f = format, e = 0;
  if (format > 0) qz_format_description(0, &f, description, &e);
  std::fprintf(out, "\nSwath Data File:      %s\n", input.c_str());
  std::fprintf(out, "Swath Data Format:    %d\n", format);
  if (description[0] != '\0') std::fprintf(out, "%s", description);
  std::fprintf(out, "\nData Totals:\n");
  std::fprintf(out, "Number of Records:                    %8d\n", capped(s.records));
  if (s.sbp > 0) std::fprintf(out, "Number of Subbottom Records:          %8d\n", capped(s.sbp));
  if (s.ss1 > 0) std::fprintf(out, "Number of Secondary Sidescan Records: %8d\n", capped(s.ss1));
  if (s.ss2 > 0) std::fprintf(out, "Number of Tertiary Sidescan Records:  %8d\n", capped(s.ss2));
  Counts b = s.bath, a = s.amp, p = s.ss;
  for (Counts *c : {&b, &a, &p}) {
    c->total = capped(c->total);
    c->good = capped(c->good);
    c->zero = capped(c->zero);
    c->flagged = capped(c->flagged);
  }
  print_counts(out, "Bathymetry", "Beams", "beams", b);
  print_counts(out, "Amplitude", "Beams", "beams", a);
  print_counts(out, "Sidescan", "Pixels", "pixels", p);

  const double hours = s.started ? (s.end.time_d - s.start.time_d) / 3600.0 : 0.0;
  const double speed = hours > 0.0 ? s.distance / hours : 0.0;
  std::fprintf(out, "\nNavigation Totals:\n");
  std::fprintf(out, "Total Time:         %10.4f hours\n", hours);
  std::fprintf(out, "Total Track Length: %10.4f km\n", s.distance);
  std::fprintf(out, "Average Speed:      %10.4f km/hr (%7.4f knots)\n\n", speed, speed / 1.852);
  if (s.started) {
    print_fix(out, "Start of Data:", s.start);
    print_fix(out, "End of Data:", s.end);
  }
  std::fprintf(out, "Limits:\n");
  std::fprintf(out, "Minimum Longitude:   %14.9f   Maximum Longitude:   %14.9f\n", s.lon.min(), s.lon.max());
  std::fprintf(out, "Minimum Latitude:    %14.9f   Maximum Latitude:    %14.9f\n", s.lat.min(), s.lat.max());
  std::fprintf(out, "Minimum Sonar Depth: %14.4f   Maximum Sonar Depth: %14.4f\n", s.sonardepth.min(),
               s.sonardepth.max());
  std::fprintf(out, "Minimum Altitude:    %14.4f   Maximum Altitude:    %14.4f\n", s.altitude.min(), s.altitude.max());
  if (!s.depth.empty())
    std::fprintf(out, "Minimum Depth:       %14.4f   Maximum Depth:       %14.4f\n", s.depth.min(), s.depth.max());
  if (!s.amplitude.empty())
    std::fprintf(out, "Minimum Amplitude:   %14.4f   Maximum Amplitude:   %14.4f\n", s.amplitude.min(),
                 s.amplitude.max());
  if (!s.sidescan.empty())
    std::fprintf(out, "Minimum Sidescan:    %14.4f   Maximum Sidescan:    %14.4f\n", s.sidescan.min(),
                 s.sidescan.max());

  if (notices) {
    std::fprintf(out, "\nNotices:\n");
    for (int k = 1; k <= QZ_NOTICE_MAX; ++k) {
      if (s.notices[k] == 0) continue;
      const char *message = "";
      qz_notice_message(0, k, &message);
      if (k >= QZ_NOTICE_PROBLEM_MIN)
        std::fprintf(out, "PN: %d DATA PROBLEM (ID=%d): %s\n", capped(s.notices[k]), k - QZ_NOTICE_PROBLEM_MIN + 1,
                     message);
      else
        std::fprintf(out, "%s: %d %s\n", k >= QZ_NOTICE_ERROR_MIN ? "EN" : "DN", capped(s.notices[k]), message);
    }
  }

  if (mask != nullptr) {
    std::fprintf(out, "\nCoverage Mask:\nCM dimensions: %d %d\n", nx, ny);
    for (int j = ny - 1; j >= 0; --j) {  // northernmost row first
      std::fprintf(out, "CM:   ");
      for (int i = 0; i < nx; ++i) std::fprintf(out, " %d", mask->at(i, j));
      std::fprintf(out, "\n");
    }
  }
}

}  // namespace

int main(int argc, char **argv) {
  qzu::keep_released_memory();
  qzu::Frame frame(kProgram, argc, argv);
  std::string input;
  int format = 0;
  bool geographic = false, notices = false, to_file = false;
  int nx = 0, ny = 0;
  bool bad_mask = false;
  std::string mask_text;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'F':
      case 'f':
        frame.int_value(opt, format);
        break;
      case 'G':
      case 'g':
        geographic = true;
        break;
      case 'I':
      case 'i':
        input.assign(opt.arg, strnlen(opt.arg, kMaxName));
        break;
      case 'M':
      case 'm': {
        // Whole numbers: scanf wraps one past an int (5/4294967299 as 5/3).
        mask_text = opt.arg;
        int cells[2] = {nx, ny};
        if (frame.ints_value(opt, cells, 2) == 2) {
          nx = cells[0];
          ny = cells[1];
          bad_mask = nx < 1 || ny < 1 || nx > kMaskMax || ny > kMaskMax;
        }
        break;
      }
      case 'N':
      case 'n':
        notices = true;
        break;
      case 'O':
      case 'o':
        to_file = true;
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("format", format);
        d("input", input);
        d("geographic", geographic);
        d("notices", notices);
        d("to_file", to_file);
        d("mask_nx", nx);
        d("mask_ny", ny);
      }))
    return *code;
  if (input.empty()) {
    std::fprintf(stderr, "\nSWATHSTATS needs an input file (-I)\n");
    return frame.usage_error();
  }
  if (bad_mask) {
    std::fprintf(stderr, "\nSWATHSTATS needs -M nx/ny with each from 1 to %d, not %s\n", kMaskMax, mask_text.c_str());
    return frame.usage_error();
  }

  qzu::Controls c;
  c.load();
  const int lonflip = geographic ? 0 : c.lonflip;
  Summary s;
  const int given_format = format;
  const auto regular = [](const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  s.coverage_kept_whole = !regular(input);
  // Pings of each file, for a second read of the same pings.
  std::vector<long long> file_pings;
  const auto stop = frame.walk_input(input, format, 0, [&](const qzu::InputFile &file) -> std::optional<int> {
    if (!regular(file.path)) s.coverage_kept_whole = true;
    qzu::SwathFile in;
    if (auto code = in.open(frame, file, lonflip)) return code;
    long long &pings = file_pings.emplace_back(0);
    qzu::Record r;
    while (in.next(r)) {
      switch (r.kind) {
        case QZ_DATA_DATA:
          add_ping(s, r, nx > 0, lonflip);
          ++pings;
          break;
        case QZ_DATA_SUBBOTTOM_MCS:
        case QZ_DATA_SUBBOTTOM_CNTRBEAM:
        case QZ_DATA_SUBBOTTOM_SUBBOTTOM:
          ++s.sbp;
          break;
        case QZ_DATA_SIDESCAN2:
          ++s.ss1;
          break;
        case QZ_DATA_SIDESCAN3:
          ++s.ss2;
          break;
        default:
          break;
      }
    }
    if (notices) add_notices(s, in.descriptor());
    return in.close(frame);
  });
  if (stop) return *stop;

  std::optional<Mask> mask;
  if (nx > 0 && ny > 0 && !s.lon.empty() && !s.lat.empty()) {
    mask.emplace(s, nx, ny);
    if (!s.coverage_dropped) {
      for (const Point &q : s.coverage) mask->mark(q);
    } else {
      // The extent is known now: the pings are read again and marked as they come.
      // A file still being logged may have grown since: only the pings the
      // first read counted are marked, file by file.
      int again = given_format;
      size_t index = 0;
      bool short_read = false;
      const auto reread = frame.walk_input(input, again, 0, [&](const qzu::InputFile &file) -> std::optional<int> {
        const long long want = index < file_pings.size() ? file_pings[index] : 0;
        ++index;
        qzu::SwathFile in;
        if (auto code = in.open(frame, file, lonflip)) return code;
        long long pings = 0;
        qzu::Record r;
        while (pings < want && in.next(r)) {
          if (r.kind != QZ_DATA_DATA) continue;
          ++pings;
          swath_points(r, lonflip, [&mask](const Point &p) { mask->mark(p); });
        }
        if (pings < want) short_read = true;
        return in.close(frame);
      });
      if (reread) return *reread;
      // Read again, the input must give at least the pings it gave the first time.
      if (short_read || index < file_pings.size())
        return qzu::fail(frame, QZ_ERROR_MISSING_DATA,
                         "SWATHSTATS read other pings the second time, for the mask, from", input);
    }
  }
  const Mask *cells = mask ? &*mask : nullptr;
  if (!to_file) {
    print_summary(stdout, input, format, s, nx, ny, cells, notices);
    return qzu::finish_stdout(frame, true);
  }
  qzu::OutputFile out;
  const std::string name = input + ".inf";
  if (!out.open(name)) return qzu::fail(frame, QZ_ERROR_OPEN_FAIL, "Unable to open info file", name);
  print_summary(out.get(), input, format, s, nx, ny, cells, notices);
  if (!out.commit()) return qzu::fail(frame, QZ_ERROR_WRITE_FAIL, "Unable to write info file", name);
  if (frame.verbose() >= 1) std::fprintf(stderr, "\nInfo file written: %s\n", name.c_str());
  return frame.finish(QZ_SUCCESS, QZ_ERROR_NONE);
}
