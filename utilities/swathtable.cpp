// swathtable: lists the survey pings of a swath file (or of every file of a
// datalist) as text columns, one line per ping, or one line per sounding
// when a beam field is asked for. "-O tMXYHScRPr=X=Y+X+Y -UN" writes the
// lines of the processed navigation format (the ".fnv" companion).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qz_heap_kept.hpp"
#include "qz_swathread.h"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Longest input name kept from -I; main cuts a longer argument at this length without a message.
constexpr std::size_t kMaxName = 1023;

constexpr qzu::LongOption kLong[] = {{"help", false, 'H'}, {"verbose", false, 'V'}};

constexpr qzu::ProgramSpec kProgram{
    .name = "SWATHTABLE",
    .description =
        "SWATHTABLE lists the survey pings of a swath file, or of every file of a\n"
        "datalist, as text columns on standard output: one line per ping, or one\n"
        "line per sounding when a beam field is named.\n"
        "\t-F format   format id (0 or none: guessed from the name; negative: datalist)\n"
        "\t-I file     swath file or datalist\n"
        "\t-O fields   the columns, in order (default tXYH):\n"
        "\t    t  time: year month day hour minute second.microsecond\n"
        "\t    M  time in seconds since 1970 (as wide as the navigation layout's column)\n"
        "\t    U  time in seconds since 1970\n"
        "\t    X  longitude, Y latitude (of the sounding on beam lines)\n"
        "\t    H  heading, S speed (km/hr), c sonar depth (m)\n"
        "\t    R  roll, P pitch (degrees), r heave (m)\n"
        "\t    A  apparent across-track slope of the good soundings (degrees, positive\n"
        "\t       when the seafloor deepens to starboard); pings with fewer than two\n"
        "\t       good soundings are left out when A is asked for\n"
        "\t    =X =Y  longitude and latitude of the port end of the swath\n"
        "\t    +X +Y  the same of the starboard end\n"
        "\t    beam fields: z depth, x across-track and l along-track distance (m),\n"
        "\t    b beam number, a amplitude, f beam flag\n"
        "\t-U N        numbers as the processed navigation format (.fnv) writes them\n"
        "\t-B g|f|a    soundings listed: good (default), flagged, or all with data\n"
        "Example: swathtable -I file.all -O XYz lists the good soundings.",
    .usage = "swathtable -F format -I file [-O fields -U N -B g|f|a -V -H]",
    .optstring = "B:b:F:f:HhI:i:O:o:U:u:Vv",
    .long_options = kLong,
};

// Where a column's value comes from. Port and Starboard go only with X or Y, written with the = or
// + prefix; a letter without a prefix, beam fields included, is Ping.
enum class Side { Ping, Port, Starboard };

struct Field {
  char letter;
  Side side;
};

// strchr also finds the terminating zero, so '\0' would count as a beam letter. The -O text is
// assigned from a C string and cannot hold one.
bool is_beam_letter(char c) { return std::strchr("zxlbaf", c) != nullptr; }

// Parses the -O text; false on a letter the program does not know.
bool parse_fields(const std::string &text, std::vector<Field> &fields) {
  // Starting from an empty list lets main call this twice on the same vector. After a false return
  // the vector may still hold the columns parsed before the bad letter.
  fields.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    Side side = Side::Ping;
    if (text[i] == '=' || text[i] == '+') {
      side = text[i] == '=' ? Side::Port : Side::Starboard;
      // The increment steps from the prefix to its letter, and the loop's own increment then
      // passes the letter. "=X+Y" gives X at Port and Y at Starboard; "=H" or a prefix that ends
      // the text fails.
      if (++i >= text.size() || (text[i] != 'X' && text[i] != 'Y')) return false;
      fields.push_back({text[i], side});
      continue;
    }
    if (std::strchr("tMUXYHScRPrA", text[i]) == nullptr && !is_beam_letter(text[i])) return false;
    fields.push_back({text[i], side});
  }
  // An empty -O text names no column and is refused like an unknown letter.
  return !fields.empty();
}

struct Point {
  double lon = 0.0, lat = 0.0;
};

// Room for any double in fixed notation with up to 9 decimals: 309 digits,
// a sign and a point.
constexpr std::size_t kFixedRoom = 320;

// `v` with `decimals` decimals, rounded as printf rounds; nothing when the
// text would not fit.
std::size_t exact_fixed(char *out, std::size_t size, double v, int decimals) {
  // to_chars writes no terminator, so 309 digits, a sign, a point and 9 decimals fill the 320
  // characters of kFixedRoom exactly. Callers must use the returned length and not treat the
  // buffer as a C string.
  const std::to_chars_result r = std::to_chars(out, out + size, v, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? static_cast<std::size_t>(r.ptr - out) : 0;
}

// The same through integers, several times faster for the millions of
// numbers of a sounding listing; the last digit may differ from printf's
// where the value lies within a rounding error of a half.
std::size_t quick_fixed(char *out, std::size_t size, double v, int decimals) {
  constexpr long long kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  const double scaled = v * static_cast<double>(kPow10[decimals]);
  // Below 9.0e15, a little under 2^53, a double still resolves whole units, so rounding to an
  // integer loses nothing more. The negated comparison also sends NaN to the exact path, where
  // llround would have no valid result.
  if (decimals > 9 || !(std::fabs(scaled) < 9.0e15)) return exact_fixed(out, size, v, decimals);
  // llround takes halves away from zero: -1.25 with one decimal scales to -12.5, becomes -13 and
  // prints as -1.3, where printf gives -1.2.
  long long n = std::llround(scaled);
  char *p = out;
  // The sign is taken from the rounded integer, so -0.0004 with three decimals prints as 0.000
  // without a minus.
  if (n < 0) {
    *p++ = '-';
    n = -n;
  }
  p = std::to_chars(p, out + size, n / kPow10[decimals]).ptr;
  if (decimals > 0) {
    *p++ = '.';
    long long frac = n % kPow10[decimals];
    // Digits are filled from the right, which keeps the leading zeros of the fraction: 5.007 with
    // three decimals gives n = 5007, a remainder of 7 and the digits 007.
    for (int k = decimals - 1; k >= 0; --k, frac /= 10) p[k] = static_cast<char>('0' + frac % 10);
    p += decimals;
  }
  return static_cast<std::size_t>(p - out);
}

// Formats pings as text lines. The constructor works out from the columns what has to be computed;
// ping() then computes it into members, and line() and number() read those members, so they give
// sensible output only from within ping().
class Table {
 public:
  Table(std::vector<Field> fields, bool nav_layout, char filter)
      : fields_(std::move(fields)), nav_layout_(nav_layout), filter_(filter) {
    // One pass over the columns settles which work a ping needs, so attitude, slope and swath ends
    // are computed only when a column shows them.
    for (const Field &f : fields_) {
      beams_ = beams_ || is_beam_letter(f.letter);
      attitude_ = attitude_ || (f.side == Side::Ping && std::strchr("RPr", f.letter) != nullptr);
      slope_ = slope_ || f.letter == 'A';
      ends_ = ends_ || f.side != Side::Ping;
    }
  }

  // Lists one survey ping; false when standard output fails.
  bool ping(const qzu::SwathFile &in, const qzu::Record &r) {
    // The helpers below reach the record through this pointer. It refers to the caller's record,
    // so it may be used only while this call runs.
    r_ = &r;
    if (attitude_) {
      int kind = 0, t[7] = {}, e = 0;
      double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
      // Zeroed before the call, so if it leaves a value untouched the column shows 0 and not the
      // previous ping's attitude.
      roll_ = pitch_ = heave_ = draft_ = 0.0;
      // The time, position, speed and heading returned here are dropped; those columns are taken
      // from the record itself.
      qz_extract_nav(0, in.descriptor(), r.store, &kind, t, &time_d, &lon, &lat, &speed, &heading, &draft_, &roll_,
                     &pitch_, &heave_, &e);
    }
    // These scales turn metres into degrees of longitude and latitude at the ping's own latitude.
    // They and the heading vector must be set before find_ends() and line(), which both go through
    // position().
    qz_coor_scale(0, r.navlat, &mtodeglon_, &mtodeglat_);
    const double h = r.heading * M_PI / 180.0;
    // With the heading clockwise from north, (hx_, hy_) is the unit vector along the track as east
    // and north parts.
    hx_ = std::sin(h);
    hy_ = std::cos(h);
    // True here means that the ping is skipped, not that it was written: false would make main
    // stop the whole listing.
    if (slope_ && !fit_slope()) return true;
    if (ends_) find_ends();
    // A ping's lines go out in one write.
    text_.clear();
    if (!beams_) line(-1);
    for (int i = 0; beams_ && i < r.nbath; ++i) {
      const auto f = static_cast<unsigned char>(r.beamflag[i]);
      // Beams without data are dropped before the filter is looked at, so they stay out of an
      // "all" listing too.
      if (qz_beam_check_flag_null(f)) continue;
      const bool flagged = qz_beam_check_flag(f) != 0;
      if ((filter_ == 'g' && flagged) || (filter_ == 'f' && !flagged)) continue;
      line(i);
    }
    // When no sounding passes the filter the text is empty; writing nothing returns 0, which
    // equals the size and counts as success.
    return std::fwrite(text_.data(), 1, text_.size(), stdout) == text_.size();
  }

 private:
  // Turns ship-relative metres into a position. Starboard is the heading vector turned right,
  // (hy_, -hx_): on a heading of 90 degrees, 100 m across moves the point 100 m south and 100 m
  // along moves it 100 m east.
  Point position(double across, double along) const {
    const qzu::Record &r = *r_;
    return {r.navlon + mtodeglon_ * (hy_ * across + hx_ * along),
            r.navlat + mtodeglat_ * (-hx_ * across + hy_ * along)};
  }

  // Least-squares line of depth against across-track distance.
  bool fit_slope() {
    const qzu::Record &r = *r_;
    double n = 0, sx = 0, sz = 0, sxx = 0, sxz = 0;
    for (int i = 0; i < r.nbath; ++i) {
      if (qz_beam_check_flag(r.beamflag[i])) continue;
      const double x = r.bathacrosstrack[i], z = r.bath[i];
      n += 1;
      sx += x;
      sz += z;
      sxx += x * x;
      sxz += x * z;
    }
    const double d = n * sxx - sx * sx;
    // d is zero when the soundings all share one across-track distance, which leaves the slope
    // undefined. Writing the test as !(d > 0.0) turns away NaN as well.
    if (n < 2 || !(d > 0.0)) return false;
    // Depths of 90 at -100 m and 110 at +100 m give n = 2, sx = 0, sz = 200, sxx = 20000 and sxz =
    // 2000, so the slope is 4000 / 40000 = 0.1, about 5.7 degrees and deeper to starboard.
    slope_deg_ = std::atan((n * sxz - sx * sz) / d) * 180.0 / M_PI;
    return true;
  }

  // The outermost good soundings, or the fix itself without any.
  void find_ends() {
    const qzu::Record &r = *r_;
    int port = -1, stbd = -1;
    for (int i = 0; i < r.nbath; ++i) {
      if (qz_beam_check_flag(r.beamflag[i])) continue;
      // The ends are found by distance, not by beam order. Ties keep the lower beam index, and a
      // lone good sounding serves as both ends.
      if (port < 0 || r.bathacrosstrack[i] < r.bathacrosstrack[port]) port = i;
      if (stbd < 0 || r.bathacrosstrack[i] > r.bathacrosstrack[stbd]) stbd = i;
    }
    port_ = port < 0 ? Point{r.navlon, r.navlat} : position(r.bathacrosstrack[port], r.bathalongtrack[port]);
    stbd_ = stbd < 0 ? Point{r.navlon, r.navlat} : position(r.bathacrosstrack[stbd], r.bathalongtrack[stbd]);
  }

  // One column: a blank after the line's first, then the value with the
  // layout's decimals (and, in the navigation layout, right-aligned in
  // `width` characters).
  void number(double v, int nav_decimals, int plain_decimals, int width = 0) {
    char buffer[kFixedRoom];
    const std::size_t n = nav_layout_ ? exact_fixed(buffer, sizeof buffer, v, nav_decimals)
                                      : quick_fixed(buffer, sizeof buffer, v, plain_decimals);
    if (!line_start_) text_ += ' ';
    line_start_ = false;
    // The comparison comes before the subtraction because both are unsigned and would wrap for a
    // text wider than the column. In 16 characters 0.500000 gets 8 blanks in front, while a longer
    // text goes out whole.
    if (nav_layout_ && static_cast<std::size_t>(width) > n) text_.append(static_cast<std::size_t>(width) - n, ' ');
    text_.append(buffer, n);
  }

  // One output line, of the ping (beam -1) or of one sounding.
  void line(int beam) {
    const qzu::Record &r = *r_;
    line_start_ = true;
    Point here{r.navlon, r.navlat};
    // X and Y mean the sounding's own position on beam lines and the navigation fix on ping lines.
    if (beam >= 0) here = position(r.bathacrosstrack[beam], r.bathalongtrack[beam]);
    for (const Field &f : fields_) {
      if (f.side != Side::Ping) {
        const Point &end = f.side == Side::Port ? port_ : stbd_;
        number(f.letter == 'X' ? end.lon : end.lat, 2, 9);
        continue;
      }
      switch (f.letter) {
        // This column bypasses number(), so it has to place the blank and clear line_start_
        // itself. It looks the same in both layouts.
        case 't': {
          char buffer[96];
          if (!line_start_) text_ += ' ';
          const int n = qz::text::format<"%4.4d %2.2d %2.2d %2.2d %2.2d %2.2d.%6.6d">(
              buffer, sizeof buffer, r.time_i[0], r.time_i[1], r.time_i[2], r.time_i[3], r.time_i[4], r.time_i[5],
              r.time_i[6]);
          text_.append(buffer, static_cast<std::size_t>(n));
          line_start_ = false;
          break;
        }
        // M and U differ only in the width of 16, which number() applies in the navigation layout
        // alone.
        case 'M': number(r.time_d, 6, 6, 16); break;
        case 'U': number(r.time_d, 6, 6); break;
        case 'X': number(here.lon, 6, 9); break;
        case 'Y': number(here.lat, 6, 9); break;
        case 'H': number(r.heading, 2, 3); break;
        case 'S': number(r.speed, 2, 3); break;
        case 'c': number(r.sonardepth, 2, 3); break;
        case 'R': number(roll_, 2, 3); break;
        case 'P': number(pitch_, 2, 3); break;
        case 'r': number(heave_, 2, 3); break;
        case 'A': number(slope_deg_, 2, 3); break;
        // The beam letters index the arrays with beam. That is never -1 here, because one beam
        // letter among the columns sets beams_ and ping() then passes real indices.
        case 'z': number(r.bath[beam], 2, 3); break;
        case 'x': number(r.bathacrosstrack[beam], 2, 3); break;
        case 'l': number(r.bathalongtrack[beam], 2, 3); break;
        case 'b': number(beam, 0, 0); break;
        // A ping may carry fewer amplitudes than depths; beams beyond namp show 0.
        case 'a': number(beam < r.namp ? r.amp[beam] : 0.0, 2, 3); break;
        case 'f': number(static_cast<unsigned char>(r.beamflag[beam]), 0, 0); break;
        default: break;
      }
    }
    text_ += '\n';
  }

  std::vector<Field> fields_;
  bool nav_layout_;
  char filter_;
  bool beams_ = false, attitude_ = false, slope_ = false, ends_ = false;
  const qzu::Record *r_ = nullptr;
  double mtodeglon_ = 0, mtodeglat_ = 0, hx_ = 0, hy_ = 1;
  double roll_ = 0, pitch_ = 0, heave_ = 0, draft_ = 0, slope_deg_ = 0;
  Point port_, stbd_;
  std::string text_;
  bool line_start_ = true;
};

}  // namespace

int main(int argc, char **argv) {
  qzu::keep_released_memory();
  qzu::Frame frame(kProgram, argc, argv);
  std::string input, field_text = "tXYH", layout_text, filter_text;
  int format = 0;
  bool nav_layout = false, bad_layout = false, bad_filter = false;
  char filter = 'g';
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'B':
      case 'b':
        filter = opt.arg[0];
        filter_text = opt.arg;
        // The length is tested first, so an empty argument, whose first character is the
        // terminator strchr would find, is refused as well.
        bad_filter = std::strlen(opt.arg) != 1 || std::strchr("gfa", filter) == nullptr;
        break;
      case 'F':
      case 'f':
        frame.int_value(opt, format);
        break;
      case 'I':
      case 'i':
        input.assign(opt.arg, strnlen(opt.arg, kMaxName));
        break;
      case 'O':
      case 'o':
        field_text = opt.arg;
        break;
      case 'U':
      case 'u':
        nav_layout = std::strcmp(opt.arg, "N") == 0;
        layout_text = opt.arg;
        bad_layout = !nav_layout;
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("format", format);
        d("input", input);
        d("fields", field_text);
        d("nav_layout", nav_layout);
        d("filter", std::string(1, filter));
      }))
    return *code;
  std::vector<Field> fields;
  if (input.empty() || !parse_fields(field_text, fields) || bad_layout || bad_filter) {
    if (input.empty()) std::fprintf(stderr, "\nSWATHTABLE needs an input file (-I)\n");
    // The fields are parsed again because the condition above stops at an empty input name before
    // reaching them. That way each wrong option gets its message in one run.
    if (!parse_fields(field_text, fields)) std::fprintf(stderr, "\nSWATHTABLE does not know the fields <%s>\n", field_text.c_str());
    if (bad_layout) std::fprintf(stderr, "\nSWATHTABLE knows only the layout -UN, not -U%s\n", layout_text.c_str());
    if (bad_filter)
      std::fprintf(stderr, "\nSWATHTABLE lists good (-Bg), flagged (-Bf) or all (-Ba) soundings, not -B%s\n",
                   filter_text.c_str());
    return frame.usage_error();
  }

  qzu::Controls c;
  c.load();
  Table table(fields, nav_layout, filter);
  // Shared with the lambda below: once a write fails, no further record is read or listed.
  bool written = true;
  const auto stop = frame.walk_input(input, format, 0, [&](const qzu::InputFile &file) -> std::optional<int> {
    qzu::SwathFile in;
    if (auto code = in.open(frame, file, c.lonflip)) return code;
    qzu::Record r;
    while (written && in.next(r))
      if (r.kind == QZ_DATA_DATA) written = table.ping(in, r);
    // A failed write returns no code from here; it reaches the exit status through finish_stdout,
    // which is given the same flag.
    if (!written) return std::nullopt;
    return in.close(frame);
  });
  if (stop) return *stop;
  return qzu::finish_stdout(frame, written);
}
