// waypointclock: finds when a survey passed the line waypoints of its
// planned route and lists them with their times, for cutting other data
// into files by survey line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qz_swatharrays.hpp"
#include "sonarcore/io/qz_text_line.hpp"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_name_util.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_info.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// The lower and upper case of a letter both appear in optstring because the switch in main pairs
// them. A colon marks a letter that takes a value, so a new option needs an entry here and a case
// there.
constexpr qzu::ProgramSpec kProgram{
    .name = "Waypointclock",
    .description =
        "Waypointclock outputs a list of the times when a survey hit the waypoints\n"
        "of a planned survey route. This (lon lat time_d) list can then be used by\n"
        "seismicextract or sidescanbuild to extract subbottom (or sidescan) data into files\n"
        "corresponding to the lines between waypoints.",
    .usage = "waypointclock  -Rroutefile [-Fformat -Ifile -Owaypointtimefile -Urangethreshold -H -V]",
    .optstring = "F:f:I:i:O:o:R:r:U:u:VvHh",
    .dbg2_column = 19,
};

// Route waypoint types of the lines that start and end survey lines.
constexpr int kFirstLineType = 3;
// Also the type given to the closing entry that main makes up when the survey ends before the
// route does.
constexpr int kEndOfDataType = 4;

struct Waypoint {
  // Read from the route, except in the closing entry, where main puts the survey's last known
  // position and heading.
  double lon = 0.0, lat = 0.0, heading = 0.0;
  int type = 0;
  // Stays 0 until main finds the waypoint reached.
  double time_d = 0.0;
};

// The line waypoints of a route file; false when it cannot be opened.
bool read_route(const std::string &path, std::vector<Waypoint> &waypoints) {
  std::FILE *fp = std::fopen(path.c_str(), "r");
  if (fp == nullptr) return false;
  qz::TextLines in(fp);
  char line[1024];
  while (in.gets(line, sizeof line) != nullptr) {
    // A blank line or a heading without a leading # is dropped further down, because it yields
    // fewer than four numbers.
    if (line[0] == '#') continue;
    Waypoint w;
    double topography = 0.0;
    // A line without heading keeps heading 0.
    int type_at = 0;
    // %n stores how many characters were consumed up to the type and is not counted in nget, so 4
    // means a type was read and 5 a heading as well. For "-122.5 36.7 -100.0 3 45.0", type_at is
    // 18 and nget is 5.
    const int nget =
        std::sscanf(line, "%lf %lf %lf%n %d %lf", &w.lon, &w.lat, &topography, &type_at, &w.type, &w.heading);
    // A type past an int is unreadable: %d would wrap it into a line's type.
    const char *type_text = line + type_at;
    int type = 0;
    // The count is tested first because type_at is set only once three numbers have been read.
    // Types below 3 are dropped here, so the indexes used later count line waypoints, not lines of
    // the route file.
    if (nget >= 4 && qz::names::read_int(type_text, &type) && w.type >= kFirstLineType) waypoints.push_back(w);
  }
  std::fclose(fp);
  return true;
}

}  // namespace

// Runs in a fixed order: options, route, one pass over the survey looking for the waypoints in
// route order, then the list. The search state lives outside the per-file callback, so a survey
// line may run on from one input file into the next.
int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  qzu::Controls c;
  c.load();

  std::string read_file = "datalist.qz-1";
  std::string route_file;
  std::string output_file;
  // The default output name is built from the input name, which may come later on the command
  // line, so it has to wait until all options are scanned.
  bool output_file_set = false;
  // In metres, like the ranges it is compared with.
  double rangethreshold = 25.0;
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
      case 'O':
      case 'o':
        if (frame.name_value(opt, output_file)) output_file_set = true;
        break;
      case 'R':
      case 'r':
        frame.name_value(opt, route_file);
        break;
      case 'U':
      case 'u':
        // A waypoint is reached within this range: none can be within less than nothing.
        frame.double_value(opt, rangethreshold, 0.0);
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        c.trace(d);
        d("read_file", read_file);
        d("route_file", route_file);
        d("output_file_set", output_file_set);
        d("output_file", output_file);
        d("rangethreshold", rangethreshold);
      }))
    return *code;

  const int verbose = frame.verbose();
  if (!output_file_set) output_file = read_file + "_wpttime_d.txt";
  frame.add_output(output_file);
  // A refusal ends the run before the route is read or the output is opened.
  if (auto refused = frame.refuse_overwrite({route_file, read_file})) return *refused;
  std::vector<Waypoint> waypoints;
  if (!read_route(route_file, waypoints)) {
    std::fprintf(stderr, "\nUnable to open route file <%s> for reading\n", route_file.c_str());
    return frame.terminate(QZ_ERROR_OPEN_FAIL);
  }
  const int nwaypoints = static_cast<int>(waypoints.size());
  // A survey line needs both a start and an end, so one waypoint is not enough.
  if (nwaypoints < 2) {
    std::fprintf(stderr,
                 nwaypoints == 0 ? "\nNo line start or line end waypoints read from route file: <%s>\n"
                                 : "\nOnly one line start or line end waypoint read from route file: <%s>\n",
                 route_file.c_str());
    return frame.terminate(QZ_ERROR_READ_EOF);
  }
  double mtodeglon = 0.0, mtodeglat = 0.0;
  // The scales are degrees per metre, so dividing by them gives metres. They depend on latitude:
  // at 60 degrees a degree of longitude is about half as long as at the equator. They are
  // therefore taken again for each new waypoint.
  qz_coor_scale(verbose, waypoints[0].lat, &mtodeglon, &mtodeglat);
  if (verbose >= 1) std::fprintf(stderr, "Read %d waypoints from route file: %s\n", nwaypoints, route_file.c_str());

  // Index of the waypoint now being sought, and so also the number already found.
  int active = 0;
  double range = 0.0;
  // Starts far above the threshold, 25000 m for 25 m, so the first range measured to a waypoint
  // cannot pass for a growing one.
  double rangelast = 1000.0 * rangethreshold;
  double last_lon = 0.0, last_lat = 0.0, last_heading = 0.0, last_time_d = 0.0;
  int error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  int located = 0;  // survey records with a position
  // Called for the input files in turn: a returned code ends the walk and the program, while
  // nullopt goes on to the next file.
  const auto stop = frame.walk_input(read_file, c.format, 0, [&](const qzu::InputFile &in) -> std::optional<int> {
    char path[QZ_PATH_MAXLINE] = {};
    std::snprintf(path, sizeof path, "%s", in.path.c_str());
    int format = in.format;
    qz_get_fnv(verbose, path, &format, &error);
    void *sonar = nullptr;
    double btime_d = 0.0, etime_d = 0.0;
    int beams_bath = 0, beams_amp = 0, pixels_ss = 0;
    if (qz_read_init(verbose, path, format, c.pings, c.lonflip, c.bounds, c.btime_i, c.etime_i, c.speedmin, c.timegap,
                     &sonar, &btime_d, &etime_d, &beams_bath, &beams_amp, &pixels_ss, &error) != QZ_SUCCESS)
      return frame.read_init_failed(error, path);
    qzswath::Arrays arrays;
    // On failure the sonar handle is closed here with its own error variable, so that the message
    // still reports the registration error.
    if (arrays.register_with(verbose, sonar, &error) != QZ_SUCCESS) {
      int close_error = 0;
      qz_close(verbose, &sonar, &close_error);
      return frame.arrays_failed(error);
    }
    int records = 0;
    void *store = nullptr;
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
    double time_d = 0.0, navlon = 0.0, navlat = 0.0, speed = 0.0, heading = 0.0, distance = 0.0, altitude = 0.0;
    double sonardepth = 0.0;
    char comment[QZ_COMMENT_MAXLINE] = {};
    // Ends at the first error above QZ_ERROR_NONE, end of file included; lower values are cleared
    // and reading goes on. Once the last waypoint is found, remaining files are opened and closed
    // without reading a record.
    while (active < nwaypoints && error <= QZ_ERROR_NONE) {
      error = QZ_ERROR_NONE;
      status = qz_get_all(verbose, sonar, &store, &kind, time_i, &time_d, &navlon, &navlat, &speed, &heading, &distance,
                          &altitude, &sonardepth, &nbath, &namp, &nss, arrays.beamflag, arrays.bath, arrays.amp,
                          arrays.bathacrosstrack, arrays.bathalongtrack, arrays.ss, arrays.ssacrosstrack,
                          arrays.ssalongtrack, comment, &error);
      if (verbose >= 2) {
        std::fprintf(stderr, "\ndbg2  Ping read in program <%s>\n", kProgram.name);
        std::fprintf(stderr, "dbg2       kind:           %d\n", kind);
        std::fprintf(stderr, "dbg2       error:          %d\n", error);
        std::fprintf(stderr, "dbg2       status:         %d\n", status);
      }
      if (error > QZ_ERROR_NONE || kind != QZ_DATA_DATA) continue;
      ++records;
      // Zero counts as missing, so the last nonzero value of each is kept on its own for the
      // closing entry.
      if (navlon != 0.0) last_lon = navlon;
      if (navlat != 0.0) last_lat = navlat;
      if (heading != 0.0) last_heading = heading;
      if (time_d != 0.0) last_time_d = time_d;
      // Such a record still counts in records and may update the last values, but no range is
      // taken from it.
      if (navlon == 0.0 || navlat == 0.0) continue;
      ++located;

      Waypoint &w = waypoints[static_cast<std::size_t>(active)];
      // East the short way: a waypoint and a fix on either side of the date
      // line (or one read in 0 to 360, the other in -180 to 180) are metres
      // apart, not a world.
      const double dx = std::remainder(navlon - w.lon, 360.0) / mtodeglon;
      const double dy = (navlat - w.lat) / mtodeglat;
      range = std::sqrt(dx * dx + dy * dy);
      if (verbose >= 1)
        std::fprintf(stderr, "> activewaypoint:%d time_d:%f range:%f   lon: %f %f   lat: %f %f\n", active, time_d,
                     range, navlon, w.lon, navlat, w.lat);
      // The first waypoint is taken at the first fix within the threshold, later ones when the
      // range starts to grow again. With 25 m and ranges 30, 18, 9, 14, a later waypoint is found
      // at 14, one fix past the closest; the first would be taken at 18.
      if (range < rangethreshold && (active == 0 || range > rangelast)) {
        std::fprintf(stderr, "Waypoint %d of %d found with range %f m\n", active, nwaypoints, range);
        w.time_d = time_d;
        ++active;
        if (active < nwaypoints)
          qz_coor_scale(verbose, waypoints[static_cast<std::size_t>(active)].lat, &mtodeglon, &mtodeglat);
        // Without this reset the next waypoint would be compared with the range to the old one:
        // after 9 m, a next waypoint 20 m away would count as passed at once.
        rangelast = 1000.0 * rangethreshold;
      } else {
        rangelast = range;
      }
    }
    status = qz_close(verbose, &sonar, &error);
    std::fprintf(stderr, "%d records read from %s\n", records, path);
    return std::nullopt;
  });
  if (stop) return *stop;
  // Without a single positioned ping there is no end of data to time.
  if (located == 0) {
    std::fprintf(stderr, "\nNo survey records with navigation read from <%s>: no waypoint times written\n",
                 read_file.c_str());
    return frame.terminate(QZ_ERROR_MISSING_DATA);
  }

  int nlisted = active;
  // The route was not completed. With 6 waypoints and 4 found, entry 4 is overwritten with the
  // survey's last values, 5 entries are listed and entry 5 is left out.
  if (active < nwaypoints) {
    std::fprintf(stderr, "Waypoint %d of %d set at end of data with range %f m to next specified waypoint\n", active,
                 nwaypoints, range);
    Waypoint &end = waypoints[static_cast<std::size_t>(active)];
    end = Waypoint{
        .lon = last_lon, .lat = last_lat, .heading = last_heading, .type = kEndOfDataType, .time_d = last_time_d};
    ++nlisted;
  }

  // Opened only after the survey is read, so the failures above end the run before this point.
  qzu::OutputFile output;
  if (!output.open(output_file)) {
    std::fprintf(stderr, "\nUnable to open output waypoint time list file <%s> for writing\n", output_file.c_str());
    return frame.terminate(QZ_ERROR_OPEN_FAIL);
  }
  for (int i = 0; i < nlisted; ++i) {
    const Waypoint &w = waypoints[static_cast<std::size_t>(i)];
    // Columns are index from 0, type, longitude, latitude, heading and time. Found waypoints show
    // their planned position and heading, not those of the ship.
    std::fprintf(output.get(), "%3d %3d %11.6f %10.6f %10.6f %.6f\n", i, w.type, w.lon, w.lat, w.heading, w.time_d);
    if (verbose >= 1)
      std::fprintf(stderr, "%3d %3d %11.6f %10.6f %10.6f %.6f\n", i, w.type, w.lon, w.lat, w.heading, w.time_d);
  }
  // The fprintf results are not tested, so this result alone decides whether a write failure is
  // reported.
  if (!output.commit()) {
    std::fprintf(stderr, "\nUnable to write output waypoint time list file <%s>\n", output_file.c_str());
    return frame.terminate(QZ_ERROR_WRITE_FAIL);
  }
  return frame.finish(status, QZ_ERROR_NONE);
}
