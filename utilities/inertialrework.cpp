// inertialrework: lists every record of an INS log (a text header naming
// and typing each field, then fixed-size little-endian records) and marks
// the records at which the position jumps by more than a metre: the tears
// an INS makes when it recomputes its state after free inertial navigation.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_text_line.hpp"
#include "qz_utilframe.h"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr qzu::LongOption kLongOptions[] = {
    {"help", false},
    {"verbose", false},
    {"input", true},
    {"output", true},
};

constexpr qzu::ProgramSpec kProgram{
    .name = "Inertialrework",
    .description =
        "Inertialrework reads an INS navigation file (e.g. from a Kearfott SeaDevil),\n"
        "including information about the state of navigation aiding by GPS, DVL,\n"
        "and other navigation sources. It then identifies time periods without\n"
        "aiding in which the navigation drifted in free inertial. These free\n"
        "inertial periods are typically ended with a navigation tear as the INS\n"
        "calculates a new state. This program removes the navigation tears by\n"
        "linear interpolation in time. The adjusted navigation is output.\n",
    .usage = "inertialrework --input=filename --output=filename [--help --verbose]",
    .optstring = "",
    .long_options = kLongOptions,
    .memory_list = false,
    .completion_lines = false,
    .dbg2_column = 28,
};

constexpr double kRadToDeg = 57.29577951308232;
constexpr std::size_t kMaxFields = 50;
constexpr double kTearDistance = 1.0;
constexpr unsigned kAidingBit = 0x10;

enum FieldType { kTimeTag = 1, kInteger = 2, kDouble = 3, kAngle = 4 };

// The record values this program takes, by field name and type.
enum Slot { kUnused, kTime, kLat, kLon, kHeading, kNorth, kEast, kDepth, kMode, kMonitor };

struct Field {
  int type = 0;
  int size = 0;
  int offset = 0;
  std::string name;
  Slot slot = kUnused;
};

// Looked up once per field, not once per record.
Slot slot_of(const Field &f) {
  const struct {
    int type;
    const char *name;
    Slot slot;
  } kSlots[] = {{kTimeTag, "time", kTime},  {kDouble, "mLatK", kLat},    {kDouble, "mLonK", kLon},
                {kDouble, "mHeadK", kHeading}, {kDouble, "mNorthK", kNorth}, {kDouble, "mEastK", kEast},
                {kDouble, "mDepthK", kDepth}, {kInteger, "mModeK", kMode}, {kInteger, "mMonK", kMonitor}};
  for (const auto &s : kSlots)
    if (f.type == s.type && f.name == s.name) return s.slot;
  return kUnused;
}

// Type word to type and size; an unknown word takes no room in the record.
Field field_of(const char *type_word, const char *name) {
  const struct {
    const char *word;
    int type, size;
  } kTypes[] = {{"double", kDouble, 8}, {"integer", kInteger, 4}, {"timeTag", kTimeTag, 8}, {"angle", kAngle, 8}};
  Field f;
  f.name = name;
  for (const auto &t : kTypes) {
    if (std::strcmp(type_word, t.word) == 0) {
      f.type = t.type;
      f.size = t.size;
    }
  }
  f.slot = slot_of(f);
  return f;
}

struct Record {
  double time_d = 0, lon = 0, lat = 0, north = 0, east = 0, depth = 0, heading = 0;
  int mode = 0, monitor = 0;
};

// The values a record holds of the fields this program knows, by name and type.
Record decode(const unsigned char *bytes, const std::vector<Field> &fields) {
  Record r;
  for (const Field &f : fields) {
    if (f.slot == kUnused) continue;
    const unsigned char *p = bytes + f.offset;
    if (f.slot == kMode || f.slot == kMonitor) {
      int v = 0;
      qz_get_binary_int(1, p, &v);
      (f.slot == kMode ? r.mode : r.monitor) = v;
      continue;
    }
    double v = 0.0;
    qz_get_binary_double(1, p, &v);
    switch (f.slot) {
      case kTime: r.time_d = v; break;
      case kLat: r.lat = v * kRadToDeg; break;
      case kLon: r.lon = v * kRadToDeg; break;
      case kHeading: r.heading = v * kRadToDeg < 0.0 ? v * kRadToDeg + 360.0 : v * kRadToDeg; break;
      case kNorth: r.north = v; break;
      case kEast: r.east = v; break;
      case kDepth: r.depth = v; break;
      default: break;
    }
  }
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  qzu::Controls c;
  const int defaults_status =
      qz_defaults(0, &c.format, &c.pings, &c.lonflip, c.bounds, c.btime_i, c.etime_i, &c.speedmin, &c.timegap);
  std::string ifile = "stdin", ofile = "stdout";
  frame.scan([&](const qzu::Option &opt) {
    if (opt.name == "input") frame.name_value(opt, ifile);
    if (opt.name == "output") frame.name_value(opt, ofile);
  });
  if (frame.bad()) return frame.usage_error();
  const int verbose = frame.verbose();
  if (verbose == 1 || frame.help()) frame.print_version();
  if (verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  Program <%s>\n", kProgram.name);
    std::fprintf(stderr, "dbg2  QZ-suite Version %s\n", QZ_VERSION);
    const qzu::Dbg2 d(stderr, kProgram.dbg2_column);
    std::fprintf(stderr, "dbg2  Default QZ-Suite Parameters:\n");
    d("verbose", verbose);
    d("help", frame.help());
    d("lonflip", c.lonflip);
    std::fprintf(stderr, "dbg2  Input and Output Files:\n");
    d("ifile", ifile);
    d("ofile", ofile);
  }
  if (frame.help()) {
    frame.print_help();
    return 0;
  }

  // A folder opens for reading here, and then reads as if empty.
  std::FILE *fp = std::filesystem::is_directory(ifile) ? nullptr : std::fopen(ifile.c_str(), "rb");
  if (fp == nullptr) {
    std::fprintf(stderr, "\nUnable to open log file <%s> for reading\n", ifile.c_str());
    return 1;
  }

  // Header: field lines up to the "# begin" line.
  std::vector<Field> fields;
  int record_length = 0;
  bool begun = false;
  qz::TextLines header(fp);
  char line[1024];
  while (!begun && header.gets(line, sizeof line) != nullptr) {
    // An editor may have put a tab for the blank, as in the field lines.
    if (line[0] == '#' && (line[1] == ' ' || line[1] == '\t') && std::strncmp(line + 2, "begin", 5) == 0) {
      begun = true;
      break;
    }
    char type_word[1024], name[1024], rest[1024];
    if (std::sscanf(line, "# %1023s %1023s %1023s", type_word, name, rest) != 3) continue;
    // A longer header would run past the table of fields.
    if (fields.size() == kMaxFields) {
      std::fclose(fp);
      std::fprintf(stderr, "\nLog file <%s> names more than %zu fields in its header\n", ifile.c_str(), kMaxFields);
      return frame.terminate(QZ_ERROR_BAD_FORMAT);
    }
    Field f = field_of(type_word, name);
    f.offset = record_length;
    record_length += f.size;
    fields.push_back(std::move(f));
  }

  // Without its header the file is no log of this kind: reading it would
  // report "0 input ins records" as if the log were empty.
  if (!begun || record_length == 0) {
    std::fclose(fp);
    std::fprintf(stderr, "\nLog file <%s> has no header of record fields ending in \"# begin\": not an INS log\n",
                 ifile.c_str());
    return frame.terminate(QZ_ERROR_BAD_FORMAT);
  }

  // Records: whole ones only, to the end of the file, each listed as it is
  // read. The listing goes to standard error, which writes at once: it is
  // built in blocks and written a block at a time.
  std::size_t nrecords = 0;
  {
    const long start = std::ftell(fp);
    long end = start;
    if (start >= 0 && std::fseek(fp, 0, SEEK_END) == 0) end = std::ftell(fp);
    const long count = end > start ? (end - start) / record_length : 0;
    const long rest = end > start ? (end - start) % record_length : 0;
    if (rest != 0)
      std::fprintf(stderr, "\nLog file <%s> is cut short: the last %ld bytes are part of a record and are ignored\n",
                   ifile.c_str(), rest);
    std::fseek(fp, start, SEEK_SET);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(record_length));
    std::string listing;
    constexpr std::size_t kBlock = 1 << 16;
    listing.reserve(2 * kBlock);
    Record previous;
    for (long k = 0; k < count && std::fread(bytes.data(), 1, bytes.size(), fp) == bytes.size(); ++k) {
      const Record r = decode(bytes.data(), fields);
      const std::size_t m = nrecords++;
      const double d = m == 0 ? 0.0 : std::hypot(r.east - previous.east, r.north - previous.north);
      previous = r;
      const char aiding = (static_cast<unsigned>(r.monitor) & kAidingBit) != 0 ? 'X' : ' ';
      const char tear = d > kTearDistance ? '*' : ' ';
      int t[7] = {};
      qz_get_date(verbose, r.time_d, t);
      // Room for every field at its widest (six doubles of 309 digits).
      char line[4096];
      const int n = qz::text::format<
          "%7d %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d %16.6f %14.9f %14.9f %10.3f %10.3f %7d %7d |   %c "
          "%10.3f %c%c%c%c%c%c\n">(line, sizeof line, static_cast<int>(m), t[0], t[1], t[2], t[3], t[4], t[5], t[6],
                                   r.time_d, r.lon, r.lat, r.depth, r.heading, r.mode, r.monitor, aiding, d, tear,
                                   tear, tear, tear, tear, tear);
      listing.append(line, static_cast<std::size_t>(std::max(n, 0)));
      if (listing.size() >= kBlock) {
        std::fwrite(listing.data(), 1, listing.size(), stderr);
        listing.clear();
      }
    }
    std::fwrite(listing.data(), 1, listing.size(), stderr);
  }
  std::fclose(fp);

  int status = defaults_status;
  if (verbose >= 4) {
    int list_error = 0;
    if (qz_memory_list(verbose, &list_error) != QZ_SUCCESS) status = QZ_FAILURE;
  }
  if (verbose >= 1) std::fprintf(stderr, "\n%d input ins records\n", static_cast<int>(nrecords));
  if (status == QZ_FAILURE) std::fprintf(stderr, "WARNING: status is QZ_FAILURE\n");
  return QZ_ERROR_NONE;
}
