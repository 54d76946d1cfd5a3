// usersettings: shows the user's default control values and rewrites
// ~/.sonarcore_defaults when any of them is changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qz_utilframe.h"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_define.h"

namespace {

// Apart from -H and -V each option takes a value, as the colons in optstring show. -H and -V alone
// therefore never cause the defaults file to be written.
constexpr qzu::ProgramSpec kProgram{
    .name = "USERSETTINGS",
    .description =
        "USERSETTINGS sets and retrieves the /default SONARCORE control\n"
        "parameters stored in the file ~/.sonarcore_defaults.\n"
        "Only the parameters specified by command line\n"
        "arguments will be changed; if no ~/.sonarcore_defaults\n"
        "file exists one will be created.",
    .usage =
        "usersettings [-Bfileiobuffer -Dpsdisplay -Ffbtversion -Iimagedisplay -Llonflip\n"
        "    -Mgridscopesettings\n\t-Ttimegap -Wproject -V -H]",
    .optstring = "B:b:D:d:F:f:HhI:i:L:l:M:m:T:t:U:u:VvW:w:",
    .terminated_after_usage = false,
    .memory_list = false,
    .dbg2_column = 28,
};

// Holds everything the defaults file stores. load fills it with the values now in force, the
// options overwrite single members, and write_defaults writes all of them back, so a setting not
// named on the command line survives the rewrite. A new setting needs a member here, a starting
// value in load, and a line in both write_defaults and print_listing.
struct Settings {
  qzu::Controls controls;
  std::string psdisplay, imgdisplay, project;
  int fbtversion = 3;
  int uselockfiles = 1;
  int fileiobuffer = 0;
  int primary_colortable = 0, primary_colortable_mode = 0, primary_shade_mode = 2;
  int slope_colortable = 0, slope_colortable_mode = 0;
  int secondary_colortable = 0, secondary_colortable_mode = 1;
  double illuminate_magnitude = 2.0, illuminate_elevation = 5.0, illuminate_azimuth = 90.0;
  double slope_magnitude = 1.0;

  // Returns the combined status of the version, lock-file and buffer calls.
  int load() {
    controls.load();
    // The library fills plain character buffers of QZ_PATH_MAXLINE; they are zeroed first and then
    // copied into strings, so no size limit follows the values further.
    std::vector<char> ps(QZ_PATH_MAXLINE, '\0'), img(QZ_PATH_MAXLINE, '\0'), proj(QZ_PATH_MAXLINE, '\0');
    qz_env(0, ps.data(), img.data(), proj.data());
    psdisplay = ps.data();
    imgdisplay = img.data();
    project = proj.data();
    // The members are passed with their initial values already in place.
    qz_gridscope_defaults(0, &primary_colortable, &primary_colortable_mode, &primary_shade_mode, &slope_colortable,
                          &slope_colortable_mode, &secondary_colortable, &secondary_colortable_mode,
                          &illuminate_magnitude, &illuminate_elevation, &illuminate_azimuth, &slope_magnitude);
    // The starting value is set again before the call, as for the two settings below, so a second
    // load would begin from the same values as the first.
    fbtversion = 3;
    int status = qz_fbtversion(0, &fbtversion);
    uselockfiles = 1;
    // Combining with &= keeps only the bits set in each of the three results. Unlike a chain of
    // &&, it still makes the later calls after an earlier one has failed, so each setting is
    // fetched.
    status &= qz_uselockfiles(0, &uselockfiles);
    fileiobuffer = 0;
    status &= qz_fileiobuffer(0, &fileiobuffer);
    return status;
  }
};

// Only the beginning of the text counts, and case matters: "newest" matches "new", "New" does not.
// An empty text matches none of the prefixes used here.
bool starts_with_any(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view p : prefixes)
    if (text.starts_with(p)) return true;
  return false;
}

// Must equal the size of kColortables, as kShadeModeCount must equal that of kShadeModes: -M would
// otherwise accept a number for which print_named has no name. The refusal text in set_display
// spells out the highest values, 6 and 3, and has to follow too.
constexpr int kColortableCount = 7;
constexpr int kShadeModeCount = 4;

// -M: the first letter picks the group, its values follow at once. A table,
// mode or shading no viewer has is refused, not stored.
void set_display(qzu::Frame &frame, Settings &s, const qzu::Option &opt) {
  // The copy skips the group letter, so "P3/1/2" is read as "3/1/2". The original option is kept
  // for reject, which then gets the argument as typed.
  qzu::Option values = opt;
  values.arg = opt.arg + 1;
  // Reads up to as many numbers as target holds, checks them, and only then copies them over. A
  // refused option thus changes nothing, not even the values that were valid by themselves.
  const auto tables = [&](std::span<int> target, int nshade) {
    // Starts from the current values; the places a two-value group lacks are filled with 0 and
    // never copied back.
    int v[3] = {target[0], target.size() > 1 ? target[1] : 0, target.size() > 2 ? target[2] : 0};
    const std::size_t n = frame.ints_value(values, std::span<int>(v, target.size()), 1);
    if (n == 0) return;
    // Only the n values actually typed are tested, since the comparisons with n cut the later
    // tests short. "P3" checks the table alone. For the two-value groups n stays below 3, so their
    // nshade of 0 is never compared.
    const bool ok = v[0] >= 0 && v[0] < kColortableCount && (n < 2 || v[1] == 0 || v[1] == 1) &&
                    (n < 3 || (v[2] >= 0 && v[2] < nshade));
    if (!ok) {
      frame.reject(opt, "a colour table from 0 to 6, a mode 0 or 1" +
                            std::string(target.size() > 2 ? " and a shading from 0 to 3" : ""));
      return;
    }
    // Copies n values and not the whole group: "P3" sets the table to 3 and leaves mode and
    // shading as they were.
    std::copy(v, v + n, target.begin());
  };
  // An empty argument has the terminating zero as its first character and so ends in the default
  // case, before the text behind the group letter is looked at.
  switch (opt.arg[0]) {
    case 'P':
    case 'p': {
      // The settings are separate members, so each group is gathered into an array for the span
      // and spread out again. After a refusal the array still holds the old values, and storing
      // them back has no effect.
      int v[3] = {s.primary_colortable, s.primary_colortable_mode, s.primary_shade_mode};
      tables(v, kShadeModeCount);
      s.primary_colortable = v[0];
      s.primary_colortable_mode = v[1];
      s.primary_shade_mode = v[2];
      break;
    }
    case 'G':
    case 'g': {
      int v[2] = {s.slope_colortable, s.slope_colortable_mode};
      tables(v, 0);
      s.slope_colortable = v[0];
      s.slope_colortable_mode = v[1];
      break;
    }
    // The letter O stands for the overlay, which is how print_listing labels the values kept in
    // the secondary_ members.
    case 'O':
    case 'o': {
      int v[2] = {s.secondary_colortable, s.secondary_colortable_mode};
      tables(v, 0);
      s.secondary_colortable = v[0];
      s.secondary_colortable_mode = v[1];
      break;
    }
    case 'I':
    case 'i': {
      // The array begins with the current illumination, in the order in which the values are
      // typed: magnitude, elevation, azimuth.
      double v[3] = {s.illuminate_magnitude, s.illuminate_elevation, s.illuminate_azimuth};
      frame.doubles_value(values, v, 1);
      s.illuminate_magnitude = v[0];
      s.illuminate_elevation = v[1];
      s.illuminate_azimuth = v[2];
      break;
    }
    case 'S':
      frame.double_value(values, s.slope_magnitude);
      break;
    default:
      frame.reject(opt, "a display group P, G, O, I or S followed by its values");
      break;
  }
}

// Writes the whole file beside the old one and renames it over, so a failed
// write never leaves the user with half a defaults file.
bool write_defaults(const Settings &s, std::string path) {
  // A linked defaults file stays linked: write beside its target.
  struct stat st {};
  // lstat looks at the link itself where stat would follow it. Renaming over the link would
  // replace it with a plain file and cut it off from its target.
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // realpath allocates the result when its second argument is null, so it has to be freed here.
    // If the target cannot be resolved, path stays as it was.
    if (char *target = realpath(path.c_str(), nullptr)) {
      path = target;
      std::free(target);
    }
  }
  // The temporary name lies in the same directory as the final one, because rename works only
  // within one file system. mkstemp replaces the six X characters in place, which is why tmp is a
  // writable string.
  std::string tmp = path + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  // From here each way out of the function must pass release_temporary, after the file has been
  // renamed or removed.
  qzu::hold_temporary(tmp);
  // The process mask can be read only by setting it, so it is set to 0 for a moment and put back
  // at once.
  const mode_t mask = umask(0);
  umask(mask);
  // mkstemp makes the file readable by its owner alone. This gives it the permissions an ordinary
  // new file would have: with a mask of 022, 0666 becomes 0644.
  fchmod(fd, 0666 & ~mask);
  std::FILE *f = fdopen(fd, "w");
  if (f == nullptr) {
    // Without a stream the descriptor is still ours to close; once fdopen has succeeded, fclose
    // closes it as well.
    close(fd);
    unlink(tmp.c_str());
    qzu::release_temporary(tmp);
    return false;
  }
  std::fprintf(f, "SONARCORE Default Control Parameters\n");
  std::fprintf(f, "lonflip:    %d\n", s.controls.lonflip);
  std::fprintf(f, "timegap:    %f\n", s.controls.timegap);
  std::fprintf(f, "ps viewer:  %s\n", s.psdisplay.c_str());
  std::fprintf(f, "img viewer: %s\n", s.imgdisplay.c_str());
  std::fprintf(f, "project:    %s\n", s.project.c_str());
  std::fprintf(f, "fbtversion: %d\n", s.fbtversion);
  std::fprintf(f, "uselockfiles:%d\n", s.uselockfiles);
  std::fprintf(f, "fileiobuffer:%d\n", s.fileiobuffer);
  std::fprintf(f, "gridscope_primary_colortable:        %d\n", s.primary_colortable);
  std::fprintf(f, "gridscope_primary_colortable_mode:   %d\n", s.primary_colortable_mode);
  std::fprintf(f, "gridscope_primary_shade_mode:        %d\n", s.primary_shade_mode);
  std::fprintf(f, "gridscope_slope_colortable:          %d\n", s.slope_colortable);
  std::fprintf(f, "gridscope_slope_colortable_mode:     %d\n", s.slope_colortable_mode);
  std::fprintf(f, "gridscope_secondary_colortable:      %d\n", s.secondary_colortable);
  std::fprintf(f, "gridscope_secondary_colortable_mode: %d\n", s.secondary_colortable_mode);
  std::fprintf(f, "gridscope_illuminate_magnitude:      %f\n", s.illuminate_magnitude);
  std::fprintf(f, "gridscope_illuminate_elevation:      %f\n", s.illuminate_elevation);
  std::fprintf(f, "gridscope_illuminate_azimuth:        %f\n", s.illuminate_azimuth);
  std::fprintf(f, "gridscope_slope_magnitude:           %f\n", s.slope_magnitude);
  // The error flag has to be read before fclose, after which the stream may no longer be touched.
  const bool written = std::ferror(f) == 0;
  // fclose stands first so that the stream is closed even after a failed write. It also flushes
  // the last buffered text, so a full disk may show up only here. The old file is replaced only
  // when all the text went out.
  const bool replaced = std::fclose(f) == 0 && written && std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!replaced) unlink(tmp.c_str());
  qzu::release_temporary(tmp);
  return replaced;
}

// The position in the table is the number stored in the file and typed after -M, so the order must
// not change and new names belong at the end.
constexpr std::array<const char *, 7> kColortables = {"Haxby",      "Bright",     "Muted",     "Grayscale",
                                                      "Flat  gray", "Sealevel 1", "Sealevel 2"};
constexpr std::array<const char *, 4> kShadeModes = {"No shading", "Shading by illumination",
                                                     "Shading by slope magnitude", "Shading by overlay"};

// A value with a name from `names`; values outside the table print no line.
template <std::size_t N>
void print_named(const char *label, int value, const std::array<const char *, N> &names) {
  // A table number 4 prints as "4  (Flat  gray)" after its label, while 7 prints nothing. The
  // template takes N from the table, so the bound follows its size.
  if (value >= 0 && static_cast<std::size_t>(value) < N) std::printf("%s%d  (%s)\n", label, value, names[value]);
}

// Any value other than 0 counts as reversed, so this line is printed for each mode, unlike the
// lines of print_named.
void print_mode(const char *label, int value) {
  std::printf("%s%d  (%s)\n", label, value, value == 0 ? "Normal: Cold to Hot" : "Reversed: Hot to Cold");
}

// The two listings differ only in the blanks after some labels.
void print_listing(const Settings &s, bool after_change) {
  auto pick = [after_change](const char *current, const char *changed) { return after_change ? changed : current; };
  std::printf(after_change ? "\nNew SONARCORE Default Control Parameters:\n"
                           : "\nCurrent SONARCORE Default Control Parameters:\n");
  std::printf("lonflip:    %d\n", s.controls.lonflip);
  std::printf("timegap:    %f\n", s.controls.timegap);
  std::printf("ps viewer:  %s\n", s.psdisplay.c_str());
  std::printf("img viewer: %s\n", s.imgdisplay.c_str());
  std::printf("project:    %s\n", s.project.c_str());
  if (s.fbtversion == 2)
    std::printf("fbtversion: 2 (old)\n");
  else if (s.fbtversion == 3)
    std::printf("fbtversion: 3 (new)\n");
  else
    std::printf("fbtversion: %d\n", s.fbtversion);
  std::printf("uselockfiles: %d\n", s.uselockfiles);
  // The sign selects the way of buffering: 0 for the standard one, negative for mmap, positive for
  // a buffer size in kB. A value of 64 prints as a 64 kB buffer.
  if (s.fileiobuffer == 0)
    std::printf("fileiobuffer: %d (use standard fread() & fwrite() buffering)\n", s.fileiobuffer);
  else if (s.fileiobuffer < 0)
    std::printf("fileiobuffer: %d (use mmap for file i/o)\n", s.fileiobuffer);
  else
    std::printf("fileiobuffer: %d (use %d kB buffer for fread() & fwrite())\n", s.fileiobuffer, s.fileiobuffer);
  print_named(pick("gridscope primary colortable:         ", "gridscope primary colortable:    "), s.primary_colortable,
              kColortables);
  print_mode("gridscope primary colortable mode:    ", s.primary_colortable_mode);
  print_named(pick("gridscope primary shade mode:         ", "gridscope primary shade mode:    "), s.primary_shade_mode,
              kShadeModes);
  print_named(pick("gridscope slope colortable:           ", "gridscope slope colortable:    "), s.slope_colortable,
              kColortables);
  print_mode(pick("gridscope slope colortable mode:      ", "gridscope slope colortable mode:    "),
             s.slope_colortable_mode);
  print_named(pick("gridscope overlay colortable:         ", "gridscope overlay colortable:    "),
              s.secondary_colortable, kColortables);
  print_mode("gridscope overlay colortable mode:    ", s.secondary_colortable_mode);
  std::printf("%s%f\n", pick("gridscope illumination magnitude:     ", "gridscope illumination magnitude:    "),
              s.illuminate_magnitude);
  std::printf("%s%f degrees\n", pick("gridscope illumination elevation:     ", "gridscope illumination elevation:    "),
              s.illuminate_elevation);
  std::printf("%s%f degrees\n", pick("gridscope illumination azimuth:       ", "gridscope illumination azimuth:      "),
              s.illuminate_azimuth);
  std::printf("%s%f\n", pick("gridscope slope magnitude:            ", "gridscope slope magnitude:           "),
              s.slope_magnitude);
}

// The defaults file holds one word per key: a value with blanks, or longer
// than the file's reader takes, would come back as another name; refused.
void word_value(qzu::Frame &frame, const qzu::Option &opt, std::string &value) {
  // A missing argument is treated as an empty one, and so is refused below.
  std::string_view v = opt.arg != nullptr ? opt.arg : "";
  // isspace is defined only for unsigned char values and EOF; a plain char above 127 may be
  // negative.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  // Blanks at the ends are gone by now, so any blank found here lies inside the value: " gv " is
  // taken as "gv", while "gv -a" is refused.
  if (v.empty() || v.size() > 1023 || std::any_of(v.begin(), v.end(), blank)) {
    frame.reject(opt, "one word of 1 to 1023 characters without blanks (the defaults file holds no more)");
    return;
  }
  // Reached only by an accepted word; a refusal leaves the loaded name in place.
  value.assign(v);
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  Settings s;
  // Must come before the scan, since the options overwrite the loaded values.
  const int status = s.load();
  bool changed = false;

  frame.scan([&](const qzu::Option &opt) {
    std::string text;
    switch (opt.letter) {
      // The limits are in kB: 1 << 20 is 1048576 kB, or 1 GB. There is no lower limit because
      // negative values select mmap.
      case 'B':
      case 'b':
        // The library leaves a buffer past 1 GB unmade, as if none were set.
        frame.int_value(opt, s.fileiobuffer, INT_MIN, 1 << 20);
        break;
      case 'D':
      case 'd':
        word_value(frame, opt, s.psdisplay);
        break;
      case 'I':
      case 'i':
        word_value(frame, opt, s.imgdisplay);
        break;
      case 'W':
      case 'w':
        word_value(frame, opt, s.project);
        break;
      case 'L':
      // The range of lonflip is tested after the scan, together with that of the time gap.
      case 'l':
        frame.int_value(opt, s.controls.lonflip);
        break;
      case 'T':
      case 't':
        frame.double_value(opt, s.controls.timegap);
        break;
      case 'M':
      case 'm':
        set_display(frame, s, opt);
        break;
      case 'F':
      case 'f':
        qzu::read_name(opt.arg, text);
        if (starts_with_any(text, {"new", "NEW", "3"}))
          s.fbtversion = 3;
        else if (starts_with_any(text, {"ol", "OL", "2"}))
          s.fbtversion = 2;
        break;
      case 'U':
      case 'u':
        qzu::read_name(opt.arg, text);
        if (starts_with_any(text, {"yes", "YES", "1"}))
          s.uselockfiles = 1;
        else if (starts_with_any(text, {"no", "NO", "0"}))
          s.uselockfiles = 0;
        break;
      default:
        // Leaves the lambda before changed is set, so -V and -H alone only list the settings.
        return;
    }
    changed = true;
  });
  // Runs after the scan and before any check or write: if it hands back an exit code, main ends
  // there and the defaults file is untouched.
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        s.controls.trace(d);
        d("psdisplay", s.psdisplay);
        d("imgdisplay", s.imgdisplay);
        d("qzproject", s.project);
        d("fbtversion", s.fbtversion);
        d("uselockfiles", s.uselockfiles);
        d("fileiobuffer", s.fileiobuffer);
        d("primary_colortable", s.primary_colortable);
        d("primary_colortable_mode", s.primary_colortable_mode);
        d("primary_shade_mode", s.primary_shade_mode);
        d("slope_colortable", s.slope_colortable);
        d("slope_colortable_mode", s.slope_colortable_mode);
        d("secondary_colortable", s.secondary_colortable);
        d("secondary_colortable_mode", s.secondary_colortable_mode);
        d("illuminate_magnitude", s.illuminate_magnitude);
        d("illuminate_elevation", s.illuminate_elevation);
        d("illuminate_azimuth", s.illuminate_azimuth);
        d("slope_magnitude", s.slope_magnitude);
      }))
    return *code;

  // Values every reading program would take from the file: one that no
  // program can use is refused before the file is written.
  const int lonflip = s.controls.lonflip;
  const double timegap = s.controls.timegap;
  // Loaded values are tested like typed ones, because the whole file is rewritten whichever
  // setting changed. "!(timegap > 0.0)" also catches a NaN, which fails each comparison, and
  // isfinite catches infinity. A plain listing skips the test and shows what is stored.
  if (changed && (lonflip < -1 || lonflip > 1 || !(timegap > 0.0) || !std::isfinite(timegap))) {
    if (lonflip < -1 || lonflip > 1)
      std::fprintf(stderr, "\nUSERSETTINGS takes a longitude convention (lonflip) of -1, 0 or 1, not %d\n", lonflip);
    else
      std::fprintf(stderr, "\nUSERSETTINGS takes a time gap above 0 minutes, not %f\n", timegap);
    return frame.usage_error();
  }

  if (changed) {
    const char *home = std::getenv("HOME");
    // Without HOME the path with "~" serves only the error message; the shell expands that sign,
    // the file functions do not.
    const std::string path = std::string(home != nullptr ? home : "~") + "/" QZ_DEFAULTS_FILENAME;
    // Without HOME there is no place for the file: refuse rather than guess.
    if (home == nullptr || !write_defaults(s, path)) {
      std::fprintf(stderr, "Could not open file %s\n", path.c_str());
      return 2;
    }
  }
  // Reached after a change only when the file was written, so the "New" heading stands for values
  // that are really stored.
  print_listing(s, changed);
  frame.finish(status, 0);
  return 0;
}
