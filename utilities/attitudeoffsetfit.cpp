// attitudeoffsetfit: sets up the analysis area and bin grid of an
// attitude-bias survey and loads every survey ping of its input, with all
// beams, into memory; it reports the grid and how much it loaded.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qz_heap_kept.hpp"
#include "qz_swatharrays.hpp"
#include "qz_utilframe.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_info.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr qzu::ProgramSpec kProgram{
    .name = "Attitudeoffsetfit",
    .description =
        "Attitudeoffsetfit analyzes sonar soundings to solve for bias parameters associated with the attitude "
        "sensors and first order speed of sound.\n",
    .usage = "attitudeoffsetfit [-Fformat -Iinfile -Rwest/east/south/north -Sbinsize -V -H]",
    .optstring = "VvHhF:f:I:i:R:r:S:s:",
    .dbg2_column = 16,
};

// One survey ping with its own copies of the beam arrays.
struct Ping {
  int time_i[7] = {};
  double time_d = 0.0;
  double longitude = 0.0, latitude = 0.0, speed = 0.0, heading = 0.0, distance = 0.0, altitude = 0.0;
  double sensordepth = 0.0, sensordepth_less_heave = 0.0;
  double roll = 0.0, pitch = 0.0, heave = 0.0, ssv = 0.0;
  // The number of bathymetry beams. Each vector below has this length, or is empty where copy_of()
  // was given no array.
  int beams = 0;
  std::vector<char> beamflag;
  std::vector<double> bath, bathacrosstrack, bathalongtrack, ttimes, angles, angles_forward, angles_null, beam_heave,
      alongtrack_offset;
};

// The counts cover all pings of the file, and beams is the sum of good, flagged and null. The
// format is the one the file was opened with, which may differ from the one in the datalist.
struct FileEntry {
  std::string name;
  int format = 0;
  int beams = 0, good = 0, flagged = 0, null = 0;
  std::vector<Ping> pings;
};

// A count of zero or a null array gives an empty vector, so the size has to be checked before
// indexing. The copy is needed because the reading arrays are used again for the next ping.
template <typename T>
std::vector<T> copy_of(const T *values, int n) {
  return n > 0 && values != nullptr ? std::vector<T>(values, values + n) : std::vector<T>{};
}

// binsize is in metres, dx and dy are in degrees. nx and ny count grid lines, so along an axis
// with n of them there are n - 1 gaps.
struct Grid {
  double binsize = 0.0;
  double dx = 0.0, dy = 0.0;
  int nx = 0, ny = 0;
};

// False when the area has no width to size bins by, or the grid would not
// fit its counts.
enum class GridFit { Ok, NoWidth, TooLarge };

// The area is given as west, east, south, north. On any result but Ok the grid is only partly
// filled and nx and ny are not set.
GridFit make_grid(const double area[4], double binsize, Grid &g) {
  double mtodeglon = 0.0, mtodeglat = 0.0;
  // The scale, in degrees per metre, is taken at the middle latitude and used for the whole area.
  qz_coor_scale(0, 0.5 * (area[2] + area[3]), &mtodeglon, &mtodeglat);
  // Without a bin size the width of the area is cut in 101 parts and turned into metres. A width
  // of 2.02 degrees at 0.00001 degree per metre gives 0.02 degree, or 2000 m.
  g.binsize = binsize > 0.0 ? binsize : (area[1] - area[0]) / 101.0 / mtodeglon;
  g.dx = g.binsize * mtodeglon;
  g.dy = g.binsize * mtodeglat;
  // Written as a negated test so that NaN fails as well; a plain "<= 0.0" would let it through.
  if (!(g.dx > 0.0) || !(g.dy > 0.0)) return GridFit::NoWidth;
  // Counted in double, so that an oversized count can be compared with INT_MAX first; converting a
  // value that does not fit to int is undefined. A width of 1 degree with dx = 0.3 gives
  // trunc(3.33) + 1 = 4 columns.
  const double cols = std::trunc((area[1] - area[0]) / g.dx) + 1.0;
  const double rows = std::trunc((area[3] - area[2]) / g.dy) + 1.0;
  if (!(cols >= 1.0 && rows >= 1.0)) return GridFit::NoWidth;
  if (!(cols < INT_MAX && rows < INT_MAX)) return GridFit::TooLarge;
  g.nx = static_cast<int>(cols);
  g.ny = static_cast<int>(rows);
  // Stretches the steps so that the last grid line falls on the edge of the area: 4 columns over 1
  // degree change dx from 0.3 to 0.333. With a single row or column the divisor would be zero, and
  // both steps then stay as they were. binsize keeps the value asked for.
  if (g.nx > 1 && g.ny > 1) {
    g.dx = (area[1] - area[0]) / (g.nx - 1);
    g.dy = (area[3] - area[2]) / (g.ny - 1);
  }
  return GridFit::Ok;
}

}  // namespace

int main(int argc, char **argv) {
  qzu::keep_released_memory();
  qzu::Frame frame(kProgram, argc, argv);
  qzu::Controls c;
  // The stored defaults are loaded for the longitude convention alone. Everything else goes back
  // to a fresh Controls, so that a user's own bounds or time window cannot cut down the survey.
  c.load();
  const int lonflip = c.lonflip;
  c = qzu::Controls{};
  c.lonflip = lonflip;
  c.pings = 1;
  // These limits are as wide as the globe. The area given with -R sets the grid and is not copied
  // here, so pings outside it are loaded and counted too.
  c.bounds[0] = -360.0;
  c.bounds[1] = 360.0;
  c.bounds[2] = -90.0;
  c.bounds[3] = 90.0;
  constexpr int kBegin[7] = {1962, 2, 21, 10, 30, 0, 0};
  constexpr int kEnd[7] = {2062, 2, 21, 10, 30, 0, 0};
  std::memcpy(c.btime_i, kBegin, sizeof kBegin);
  std::memcpy(c.etime_i, kEnd, sizeof kEnd);
  c.speedmin = 0.0;
  c.timegap = 1000000000.0;

  std::string read_file = "datalist.qz-1";
  bool areaboundsset = false;
  double area[4] = {};
  bool binsizeset = false;
  double binsize = 0.0;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'F':
      case 'f':
        frame.int_value(opt, c.format);
        break;
      case 'I':
      case 'i':
        frame.name_value(opt, read_file);
        break;
      case 'R':
      case 'r': {
        frame.bounds_value(opt, area);
        areaboundsset = true;
        break;
      }
      case 'S':
      case 's':
        // Stays set once a size has been accepted; otherwise the size derived from the altitude
        // below would replace it.
        binsizeset = frame.double_value(opt, binsize, 0.0) || binsizeset;
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        d("data format", c.format);
        d("pings", c.pings);
        d("lonflip", c.lonflip);
        d.array<double>("bounds", c.bounds);
        d.array<int>("btime_i", c.btime_i);
        d.array<int>("etime_i", c.etime_i);
        d("speedmin", c.speedmin);
        d("timegap", c.timegap);
        d("input file", read_file);
        d("areaboundsset", areaboundsset);
        d.array<double>("areabounds", area);
        d("binsizeset", binsizeset);
        d("binsize", binsize);
      }))
    return *code;

  const int verbose = frame.verbose();
  int error = QZ_ERROR_NONE;

  // The area comes from the input's info files: an input that cannot be read
  // would otherwise be reported as an area of no width.
  if (!areaboundsset && ::access(read_file.c_str(), R_OK) != 0) {
    std::fprintf(stderr, "\nAttitudeoffsetfit cannot read %s: %s\n", read_file.c_str(), std::strerror(errno));
    return frame.terminate(QZ_ERROR_OPEN_FAIL);
  }
  if (!areaboundsset) {
    // Cleared first, so bounds that the call does not fill stay zero, and make_grid() then refuses
    // an area of no width.
    qz_info info{};
    // A copy, because the call takes a pointer; c.format must reach walk_input() as the user gave
    // it.
    int format = c.format;
    qz_get_info_datalist(verbose, read_file.c_str(), &format, &info, c.lonflip, &error);
    area[0] = info.lon_min;
    area[1] = info.lon_max;
    area[2] = info.lat_min;
    area[3] = info.lat_max;
    // One fifth of the greatest altitude: 1000 m gives bins of 200 m. With -R but no -S this is
    // not reached, and make_grid() derives the size from the width.
    if (!binsizeset) binsize = 0.2 * info.altitude_max;
    // The result of the call is judged by the area it gave, so its error is cleared here and does
    // not carry over into the reading.
    error = QZ_ERROR_NONE;
  }
  Grid grid;
  const GridFit fit = make_grid(area, binsize, grid);
  if (fit == GridFit::TooLarge) {
    std::fprintf(stderr,
                 "\nAttitudeoffsetfit cannot make bins over the area %f/%f/%f/%f with bin size %f: the grid would "
                 "have more than %d columns or rows; give a larger bin size with -S or a smaller area with -R\n",
                 area[0], area[1], area[2], area[3], binsize, INT_MAX - 1);
    return frame.terminate(QZ_ERROR_BAD_PARAMETER);
  }
  if (fit != GridFit::Ok) {
    // A zero-width area gives bins of no size, and a grid of 0/0 columns.
    std::fprintf(stderr,
                 "\nAttitudeoffsetfit cannot make bins over the area %f/%f/%f/%f with bin size %f: give an area of "
                 "some width with -R, or a bin size with -S\n",
                 area[0], area[1], area[2], area[3], binsize);
    return frame.terminate(QZ_ERROR_BAD_PARAMETER);
  }
  std::fprintf(stderr, "\nAttitudeoffsetfit Processing Parameters:\n");
  std::fprintf(stderr, "-------------------------\n");
  std::fprintf(stderr, "Area Bounds:\n");
  std::fprintf(stderr, "  longitude: %f %f\n", area[0], area[1]);
  std::fprintf(stderr, "  latitude:  %f %f\n", area[2], area[3]);
  std::fprintf(stderr, "Binsize: %f meters\n", grid.binsize);
  std::fprintf(stderr, "  longitude: %f\n", grid.dx);
  std::fprintf(stderr, "  latitude:  %f\n", grid.dy);
  std::fprintf(stderr, "Grid dimensions:\n");
  std::fprintf(stderr, "  longitude: %d\n", grid.nx);
  std::fprintf(stderr, "  latitude:  %d\n", grid.ny);
  std::fprintf(stderr, "-------------------------\n");

  std::vector<FileEntry> files;
  // Wide counters, since the soundings of a large survey can exceed the range of an int.
  long long total_pings = 0, total_soundings = 0;
  int status = QZ_SUCCESS;
  const auto stop = frame.walk_input(read_file, c.format, 0, [&](const qzu::InputFile &in) -> std::optional<int> {
    // A working copy, as the calls below take the format by pointer. The message for a bad format
    // uses in.format, which they cannot change.
    int format = in.format;
    int variable_beams = 0, traveltime = 0, beam_flagging = 0;
    if (qz_format_flags(verbose, &format, &variable_beams, &traveltime, &beam_flagging, &error) != QZ_SUCCESS) {
      const char *message = nullptr;
      qz_error(verbose, error, &message);
      std::fprintf(stderr,
                   "\nSONARCORE Error returned from function <qz_format_flags> regarding input format %d:\n%s\n",
                   in.format, message);
      return frame.terminate(error);
    }
    char path[QZ_PATH_MAXLINE] = {};
    std::snprintf(path, sizeof path, "%s", in.path.c_str());
    // Both the path and the format are handed over for the call to replace. From here on these
    // two, not those in `in`, say which file is read.
    qz_get_fbt(verbose, path, &format, &error);

    void *sonar = nullptr;
    double btime_d = 0.0, etime_d = 0.0;
    int beams_bath = 0, beams_amp = 0, pixels_ss = 0;
    if (qz_read_init(verbose, path, format, c.pings, c.lonflip, c.bounds, c.btime_i, c.etime_i, c.speedmin, c.timegap,
                     &sonar, &btime_d, &etime_d, &beams_bath, &beams_amp, &pixels_ss, &error) != QZ_SUCCESS)
      return frame.read_init_failed(error, path);
    std::fprintf(stderr, "\nProcessing %s\n", path);
    qzswath::Arrays arrays;
    qzswath::TtimesArrays tt;
    // The arrays belong to this open file and must be registered before the first read. On failure
    // the file is closed with an error variable of its own, so that the message still tells why
    // the registration failed.
    if (arrays.register_with(verbose, sonar, &error) != QZ_SUCCESS ||
        tt.register_with(verbose, sonar, &error) != QZ_SUCCESS) {
      int close_error = 0;
      qz_close(verbose, &sonar, &close_error);
      return frame.arrays_failed(error);
    }

    try {
      files.push_back(FileEntry{.name = path, .format = format, .pings = {}});
      // The reference stays valid through the loop because files gets no new entry until the next
      // input file.
      FileEntry &file = files.back();
      file.pings.reserve(128);
      void *store = nullptr;
      int kind = 0, nbath = 0, namp = 0, nss = 0;
      Ping ping;
      char comment[QZ_COMMENT_MAXLINE] = {};
      // A positive error ends the reading, and the end of the file is one of these. Zero or a
      // negative error goes on with the next record, and the reset in the loop keeps an old code
      // from reaching the next call.
      while (error <= QZ_ERROR_NONE) {
        error = QZ_ERROR_NONE;
        status =
            qz_get_all(verbose, sonar, &store, &kind, ping.time_i, &ping.time_d, &ping.longitude, &ping.latitude,
                       &ping.speed, &ping.heading, &ping.distance, &ping.altitude, &ping.sensordepth, &nbath, &namp,
                       &nss, arrays.beamflag, arrays.bath, arrays.amp, arrays.bathacrosstrack, arrays.bathalongtrack,
                       arrays.ss, arrays.ssacrosstrack, arrays.ssalongtrack, comment, &error);
        // Failed reads and records that are not survey pings are passed over. continue goes back
        // to the loop condition, which is where a positive error stops the reading.
        if (status != QZ_SUCCESS || kind != QZ_DATA_DATA) continue;
        // Separate variables, so that trouble in the two extraction calls neither ends the loop
        // nor changes the kind just tested. Their results are not checked.
        int nkind = 0, nerror = QZ_ERROR_NONE;
        double draft = 0.0;
        // Writes time, position, speed and heading over the values from qz_get_all and adds roll,
        // pitch and heave. Distance, altitude and sensor depth stay those of the read.
        qz_extract_nav(verbose, sonar, store, &nkind, ping.time_i, &ping.time_d, &ping.longitude, &ping.latitude,
                       &ping.speed, &ping.heading, &draft, &ping.roll, &ping.pitch, &ping.heave, &nerror);
        int nbeams = 0;
        qz_ttimes(verbose, sonar, store, &nkind, &nbeams, tt.ttimes, tt.angles, tt.angles_forward, tt.angles_null,
                  tt.heave, tt.alongtrack_offset, &draft, &ping.ssv, &nerror);
        // Must follow qz_extract_nav, which supplies the heave.
        ping.sensordepth_less_heave = ping.sensordepth - ping.heave;
        ping.beams = nbath;
        // All copies take the same count, so index i means the same beam in each vector that is
        // not empty.
        ping.beamflag = copy_of(arrays.beamflag, nbath);
        ping.bath = copy_of(arrays.bath, nbath);
        ping.bathacrosstrack = copy_of(arrays.bathacrosstrack, nbath);
        ping.bathalongtrack = copy_of(arrays.bathalongtrack, nbath);
        ping.ttimes = copy_of(tt.ttimes, nbath);
        ping.angles = copy_of(tt.angles, nbath);
        ping.angles_forward = copy_of(tt.angles_forward, nbath);
        ping.angles_null = copy_of(tt.angles_null, nbath);
        ping.beam_heave = copy_of(tt.heave, nbath);
        ping.alongtrack_offset = copy_of(tt.alongtrack_offset, nbath);
        for (int i = 0; i < nbath; ++i) {
          const auto flag = static_cast<unsigned char>(arrays.beamflag[i]);
          ++file.beams;
          // A beam with the lowest bit clear is good. Of the rest, exactly 1 is null and any other
          // value is flagged: 0 and 4 count as good, 1 as null, 5 as flagged.
          if ((flag & 1) == 0)
            ++file.good;
          else if (flag == 1)
            ++file.null;
          else
            ++file.flagged;
        }
        total_soundings += nbath;
        ++total_pings;
        file.pings.push_back(std::move(ping));
        // The move has taken the vectors; a fresh Ping also sets the numbers back, so nothing of
        // this ping shows in the next.
        ping = Ping{};
      }
    } catch (const std::bad_alloc &) {
      int close_error = 0;
      qz_close(verbose, &sonar, &close_error);
      return frame.arrays_failed(QZ_ERROR_NO_MEMORY);
    }
    // Overwrites the code that ended the loop, so reaching the end of a file is not reported as an
    // error by finish().
    status = qz_close(verbose, &sonar, &error);
    return std::nullopt;
  });
  if (stop) return *stop;
  // An empty file, or one of another format, gives no ping: nothing was fitted.
  if (total_pings == 0) {
    std::fprintf(stderr, "\nAttitudeoffsetfit read no survey pings from <%s>\n", read_file.c_str());
    return frame.terminate(QZ_ERROR_MISSING_DATA);
  }

  std::fprintf(stderr, "\nAttitudeoffsetfit Processing Totals:\n");
  std::fprintf(stderr, "-------------------------\n");
  std::fprintf(stderr, "%lld total pings processed\n", total_pings);
  std::fprintf(stderr, "%lld total soundings processed\n", total_soundings);
  std::fprintf(stderr, "-------------------------\n");
  // Releases the loaded pings before finish(), as the totals above are the last thing printed
  // about them.
  files.clear();
  return frame.finish(status, error);
}
