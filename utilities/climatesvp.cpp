// climatesvp: mean annual sound-velocity profile of a 1 x 1 degree ocean cell
// from the Levitus temperature and salinity climatology.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qz_utilframe.h"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_define.h"

namespace {

constexpr qzu::ProgramSpec kProgram{
    .name = "CLIMATESVP",
    .description =
        "CLIMATESVP generates an average water velocity profile for a\n"
        "specified location from the Levitus temperature and salinity database.",
    .usage = "climatesvp [-Rlon/lat -Ooutfile -V -H]",
    .optstring = "VvHhR:r:O:o:",
    .stream = qzu::Stream::StdoutBelow2,
    .usage_to_stderr = true,
    .terminated_after_usage = false,
    .memory_list = false,
    .dbg2_column = 18,
};

// Environment setting naming the climatology file; without it the file is
// looked for under the installation root of the running program.
constexpr const char *kLevitusSetting = "QZ_LEVITUS_FILE";
constexpr const char *kLevitusName = "LevitusAnnual82.dat";

// Layout of the climatology file: big-endian floats, a temperature block of
// 360 longitude records and a salinity block of the same shape.
constexpr int kLevels = 33;
// A cell index counts up from the south: 0 covers latitudes -90 to -89 and 179 covers 89 to 90.
// Longitude cells run east from 0, so 359 covers 359 to 360.
constexpr int kLatitudeCells = 180;
constexpr int kLongitudeCells = 360;
// Each record holds the whole south-to-north strip of one longitude cell, level after level. The
// constants are long so that offsets built from them are computed in the type fseek takes.
constexpr long kRecordBytes = kLevels * kLatitudeCells * 4;      // 23760
constexpr long kSalinityBlock = kLongitudeCells * kRecordBytes;  // 8553600
constexpr float kNoData = -1000000000.0f;

// The first 33 depths, 0 to 5500 m, are the levels of the climatology file, and main uses the same
// index for this table and for the file's columns. The 13 depths from 6000 m down have no level in
// the file. Inserting a depth among the first 33 would pair every later level with the wrong
// depth.
constexpr std::array<double, 46> kDepths = {0,    10,   20,   30,   50,   75,    100,   125,   150,   200,  250,  300,
                                            400,  500,  600,  700,  800,  900,   1000,  1100,  1200,  1300, 1400, 1500,
                                            1750, 2000, 2500, 3000, 3500, 4000,  4500,  5000,  5500,  6000, 6500, 7000,
                                            7500, 8000, 8500, 9000, 9500, 10000, 10500, 11000, 11500, 12000};

// Exit codes. This one serves both a database that cannot be opened and a profile that cannot be
// written.
constexpr int kCodeOpen = 2;
constexpr int kCodeRead = 4;
// Covers a location out of range as well as a cell without any data.
constexpr int kCodeNoProfile = 12;

// Lets a unique_ptr close the database on every return from main. A unique_ptr does not call its
// deleter on a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A setting that exists but is empty counts as not set. The path is only built here; whether the
// file exists shows when main opens it.
std::string levitus_path() {
  if (const char *setting = std::getenv(kLevitusSetting); setting != nullptr && *setting != '\0') return setting;
  // <root>/bin/climatesvp -> <root>/share/qzsuite/LevitusAnnual82.dat
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  // The two parent_path calls strip the program name and then its folder. If the link cannot be
  // read, the root becomes the current directory and the result is
  // ./share/qzsuite/LevitusAnnual82.dat.
  const std::filesystem::path root = ec ? std::filesystem::path(".") : program.parent_path().parent_path();
  return (root / "share" / "qzsuite" / kLevitusName).string();
}

// The 33 values of one latitude cell from a longitude record at `offset`.
// Values the file does not hold come back as kNoData; returns false after a
// short read.
bool read_column(std::FILE *file, long offset, int lat_cell, std::array<float, kLevels> &values) {
  // The whole record is read in one go because the values of one latitude lie 720 bytes apart, one
  // in each level.
  std::vector<unsigned char> record(kRecordBytes);
  std::size_t got = 0;
  // A failed seek leaves got at 0, so the loop below fills the column with kNoData instead of
  // using bytes from a wrong place.
  if (std::fseek(file, offset, SEEK_SET) == 0) got = std::fread(record.data(), 1, record.size(), file);
  for (int k = 0; k < kLevels; ++k) {
    // Level varies slowest and latitude fastest. Level 2 of latitude cell 10 starts at (2 * 180 +
    // 10) * 4 = byte 1480.
    const std::size_t at = static_cast<std::size_t>(k) * kLatitudeCells * 4 + static_cast<std::size_t>(lat_cell) * 4;
    float v = kNoData;
    // A value is decoded only if all four of its bytes arrived; one cut in the middle stays
    // kNoData.
    if (at + 4 <= got) qz_get_binary_float(QZ_BIG_ENDIAN, &record[at], &v);
    values[static_cast<std::size_t>(k)] = v;
  }
  // False does not mean the column is useless. With 23100 bytes read, latitude cell 0 is complete,
  // since its last value ends at byte 23044, yet the record still counts as short.
  return got == record.size();
}

// Turns a depth in metres into the pressure that sound_speed expects, with a correction for
// latitude through the squared sine, so north and south give the same result. Depth 0 gives 0;
// 1000 m at 45 degrees gives 0.1019716 * (1007.894 + 2.36), about 103.02.
double pressure_at(double depth, double latitude_deg) {
  const double s = std::sin(latitude_deg * 0.017453292519943295);
  return 0.1019716 * (1.0052405 * (1 + 0.00528 * s * s) * depth + 2.36e-6 * depth * depth);
}

// Polynomial in temperature, salinity and pressure, giving metres per second. The pressure must be
// in the unit pressure_at returns, since the coefficients are tied to it. For a quick check after
// a change: t = 10, s = 35, p = 0 gives about 1489.78, and all zeros give the constant 1402.392.
double sound_speed(double t, double s, double p) {
  return 1402.392 + 5.01109398873 * t - 0.0550946843172 * t * t + 0.00022153596924 * t * t * t + 1.32952290781 * s +
         0.000128955756844 * s * s + 0.156059257041 * p + 2.4499868841e-5 * p * p - 8.83392332513e-9 * p * p * p +
         0.00635191613389 * t * p + 2.65484716608e-8 * t * t * p * p - 1.59349479045e-6 * t * p * p +
         5.22116437235e-10 * t * p * p * p - 4.38031096213e-7 * t * t * t * p - 0.0127562783426 * s * t +
         9.6840315641e-5 * s * t * t + 4.85639620015e-6 * s * s * t * p - 0.000340597039004 * s * t * p -
         1.61674495909e-9 * s * s * p * p;
}

// One output line. Temperature and salinity serve the verbose table only and are 0 where the depth
// had no data of its own; the velocity is computed from the deepest values even there.
struct Point {
  double depth;
  float velocity;
  bool from_database;
  float temperature;
  float salinity;
};

std::string run_header() {
  const char *user = std::getenv("USER");
  if (user == nullptr) user = std::getenv("LOGNAME");
  if (user == nullptr) user = "unknown";
  // One byte more than gethostname may fill, and zeroed, so a name cut at 128 bytes is still
  // terminated.
  char host[129] = {};
  gethostname(host, 128);
  const std::time_t now = std::time(nullptr);
  std::string date = std::ctime(&now);
  // ctime ends its text with a newline, which would split the header line and leave its tail
  // without the leading #.
  if (!date.empty() && date.back() == '\n') date.pop_back();
  char line[512];
  std::snprintf(line, sizeof line, "# Run by user <%s> on cpu <%s> at <%s>\n", user, host, date.c_str());
  return line;
}

// Returns false both when the file cannot be opened and when the commit fails, so main has one
// message for the two. The longitude and latitude are those of the cell's centre, not the
// requested place.
bool write_profile(const std::string &name, double lon, double lat, int ndatabase, const std::vector<Point> &points) {
  qzu::OutputFile out;
  if (!out.open(name)) return false;
  std::FILE *f = out.get();
  std::fprintf(f, "# Water velocity profile created by program %s\n", kProgram.name);
  std::fprintf(f, "# QZ-suite Version %s\n", QZ_VERSION);
  std::fputs(run_header().c_str(), f);
  std::fprintf(f, "# Water velocity profile derived from Levitus\n");
  std::fprintf(f, "# temperature and salinity database.  This profile\n");
  std::fprintf(f, "# represents the annual average water velocity\n");
  std::fprintf(f, "# structure for a 1 degree X 1 degree area centered\n");
  std::fprintf(f, "# at %6.4f longitude and %6.4f latitude.\n", lon, lat);
  std::fprintf(f, "# This water velocity profile is in the form\n");
  std::fprintf(f, "# of discrete (depth, velocity) points where\n");
  std::fprintf(f, "# the depth is in meters and the velocity in\n");
  std::fprintf(f, "# meters/second.\n");
  std::fprintf(f, "# The first %d velocity values are defined using the\n", ndatabase);
  std::fprintf(f, "# salinity and temperature values available in the\n");
  std::fprintf(f, "# Levitus database; the remaining %d velocity values are\n",
               static_cast<int>(points.size()) - ndatabase);
  std::fprintf(f, "# calculated using the deepest temperature\n");
  std::fprintf(f, "# and salinity value available.\n");
  for (const Point &p : points) std::fprintf(f, "%f %f\n", p.depth, static_cast<double>(p.velocity));
  // A profile that could not be written whole is not left behind.
  return out.commit();
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  const std::string levitusfile = levitus_path();
  std::string ofile = "velocity";
  double longitude = 0.0;
  double latitude = 0.0;

  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'R':
      case 'r': {
        const std::string arg(opt.arg);
        const auto slash = arg.find('/');
        // The pair is read into locals and taken over only when both halves are good, so a bad
        // latitude cannot leave a new longitude beside the old latitude.
        double lon = 0.0, lat = 0.0;
        if (slash != std::string::npos && qzu::read_coordinate(std::string_view(arg).substr(0, slash), lon) &&
            qzu::read_coordinate(std::string_view(arg).substr(slash + 1), lat)) {
          longitude = lon;
          latitude = lat;
        } else {
          frame.reject(opt, "a place longitude/latitude");
        }
        break;
      }
      case 'O':
      case 'o':
        frame.name_value(opt, ofile);
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        d("levitusfile", levitusfile);
        d("ofile", ofile);
        d("longitude", longitude);
        d("latitude", latitude);
      }))
    return *code;

  // A folder opens for reading on some systems, and then reads as if empty.
  const File levitus(std::filesystem::is_directory(levitusfile) ? nullptr : std::fopen(levitusfile.c_str(), "rb"));
  if (!levitus) {
    std::fprintf(stderr, "\nUnable to Open Levitus database file <%s> for reading\n", levitusfile.c_str());
    return frame.terminate(kCodeOpen);
  }
  // The output name has to be registered before refuse_overwrite is asked, and both come before
  // anything is written. The database path is handed over as the input to compare with.
  frame.add_output(ofile);
  if (auto refused = frame.refuse_overwrite({levitusfile})) return *refused;
  // Written as negated ranges so that NaN is refused too.
  if (!(longitude >= -360.0 && longitude <= 360.0) || !(latitude >= -90.0 && latitude <= 90.0)) {
    std::fprintf(stderr, "\nInvalid location specified:  longitude: %f  latitude: %f\n", longitude, latitude);
    return frame.terminate(kCodeNoProfile);
  }

  double lon = longitude;
  // Brings the longitude into 0 to 360: -70.25 becomes 289.75 and falls in cell 289. The order of
  // the two tests matters, as a tiny negative value such as -1e-20 rounds to exactly 360.0 when
  // 360 is added, and the next line then returns it to 0.
  if (lon < 0.0) lon += 360.0;
  if (lon >= 360.0) lon -= 360.0;
  const int lon_cell = std::min(static_cast<int>(lon), kLongitudeCells - 1);
  // Latitude 90 lies on the edge of the northernmost cell, not in a cell of its own.
  const int lat_cell = std::min(static_cast<int>(latitude + 90.0), kLatitudeCells - 1);
  const double lon_centre = lon_cell + 0.5;
  // Latitude 41.3 gives cell 131 and centre 41.5; -90 gives cell 0 and centre -89.5.
  const double lat_centre = lat_cell - 89.5;

  std::FILE *out = frame.out();
  std::fprintf(out, "\nLocation for mean annual water velocity profile:\n");
  std::fprintf(out, "  Requested:  %6.4f longitude   %6.4f latitude\n", longitude, latitude);
  std::fprintf(out, "  Used:       %6.4f longitude   %6.4f latitude\n", lon_centre, lat_centre);

  int error = 0;
  std::array<float, kLevels> temperature{};
  std::array<float, kLevels> salinity{};
  // A short read is reported but does not end the run: the levels that did arrive may still give a
  // profile, and error carries the code to the end.
  if (!read_column(levitus.get(), lon_cell * kRecordBytes, lat_cell, temperature)) {
    std::fprintf(stderr, "ERROR: EOF reading temperature\n");
    error = kCodeRead;
  }
  if (!read_column(levitus.get(), kSalinityBlock + lon_cell * kRecordBytes, lat_cell, salinity)) {
    std::fprintf(stderr, "ERROR: EOF reading salinity\n");
    error = kCodeRead;
  }

  std::vector<Point> points;
  int ndatabase = 0;
  // Index of the last level that had data, or -1 while none has been met.
  int deepest = -1;
  for (std::size_t i = 0; i < kDepths.size(); ++i) {
    // The level test must come first, because the salinity array has 33 entries while i runs to
    // 45.
    const bool has_data = i < static_cast<std::size_t>(kLevels) && salinity[i] > kNoData;
    if (has_data) {
      deepest = static_cast<int>(i);
      ++ndatabase;
    }
    // Depths above the first level with data are left out, as there is nothing yet to compute them
    // from.
    if (deepest < 0) continue;
    // A depth without data reuses the deepest values so far, and only its pressure changes. With
    // data down to 1200 m, 21 points come from the database and the 25 from 1300 to 12000 m use
    // the 1200 m values.
    const double t = temperature[static_cast<std::size_t>(deepest)];
    const double s = salinity[static_cast<std::size_t>(deepest)];
    const float v = static_cast<float>(sound_speed(t, s, pressure_at(kDepths[i], lat_centre)));
    points.push_back({kDepths[i], v, has_data, has_data ? temperature[i] : 0.0f, has_data ? salinity[i] : 0.0f});
  }

  // A cut or damaged database gives nothing for a place at sea as well.
  if (points.empty() && error != 0) {
    std::fprintf(stderr, "\nLevitus database <%s> is damaged or cut short: no profile for this location\n",
                 levitusfile.c_str());
    std::fprintf(stderr, "No output file created.\n");
    return frame.terminate(error);
  }
  // Reached without points only when both records were read whole, so the cell really has no data
  // and the message may speak of land.
  if (points.empty()) {
    std::fprintf(stderr, "\nNo water velocity profile available for specified location.\n");
    std::fprintf(stderr, "This place is probably subaerial!\n");
    std::fprintf(stderr, "No output file created.\n");
    return frame.terminate(kCodeNoProfile);
  }
  if (!write_profile(ofile, lon_centre, lat_centre, ndatabase, points)) {
    std::fprintf(stderr, "\nUnable to Open output file <%s> for writing\n", ofile.c_str());
    return frame.terminate(kCodeOpen);
  }

  std::fprintf(out, "Values defined directly by Levitus database:      %2d\n", ndatabase);
  std::fprintf(out, "Values assuming deepest salinity and temperature: %2d\n",
               static_cast<int>(points.size()) - ndatabase);
  std::fprintf(out, "Velocity points written:                          %2d\n", static_cast<int>(points.size()));
  std::fprintf(out, "Output file: %s\n", ofile.c_str());
  if (frame.verbose() >= 1) {
    std::fprintf(out, "\nMean annual water column profile:\n");
    std::fprintf(out, "     Depth Temperature Salinity   Velocity\n");
    for (const Point &p : points)
      std::fprintf(out, "%10.4f %9.4f %9.4f   %9.4f\n", p.depth, static_cast<double>(p.temperature),
                   static_cast<double>(p.salinity), static_cast<double>(p.velocity));
  }
  // A short read that still gave points hands kCodeRead on here, although the profile was written.
  return frame.finish(1, error);
}
