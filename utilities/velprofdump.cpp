// velprofdump: lists the sound-velocity profiles embedded in swath files,
// as text blocks, as files of their own, as a CSV table or as a count; or
// lists the draft and surface sound speed of every survey ping.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qz_swatharrays.hpp"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_process.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Sizes the depth and velocity buffers, bounds the -N argument and caps the count taken from one
// profile record.
constexpr int kMaxPoints = 1024;

constexpr qzu::ProgramSpec kProgram{
    .name = "velprofdump",
    .description =
        "velprofdump lists all water sound velocity\n"
        "profiles (SVPs) within swath data files. Swath bathymetry is\n"
        "calculated from raw angles and travel times by raytracing\n"
        "through a model of the speed of sound in water. Many swath\n"
        "data formats allow SVPs to be embedded in the data, and\n"
        "often the SVPs used to calculate the data will be included.\n"
        "By default, all unique SVPs encountered are listed to\n"
        "stdout. The SVPs may instead be written to individual files\n"
        "with names FILE_XXX.svp, where FILE is the swath data\n"
        "filename and XXX is the SVP count within the file. The -D\n"
        "option causes duplicate SVPs to be output.\n"
        "The -T option will output a CSV table of svp#, time, longitude, latitude and number of points for SVPs.\n"
        "When the -Nmin_num_pairs option is used, only svps that have at least min_num_pairs svp values will be "
        "output.(This is particularly useful for .xse data where the svp is entered as a single values svp.)",
    .usage = "velprofdump [-Asource -C -D -Fformat -H -Ifile -Mmode -O -Nmin_num_pairs -P -T -V -Z]",
    .optstring = "A:a:CcDdF:f:I:i:M:m:N:n:OoPpR:r:SsTtZzVvHh",
    .dbg2_column = 19,
};

// One sound-velocity profile with the time and place given to it. depth and velocity have the same
// length, and the two set flags tell main which profiles still wait for a survey ping to supply
// time or position.
struct Profile {
  bool time_set = false;
  bool position_set = false;
  bool repeat_last = false;
  bool depth_reset = false;
  double time_d = 0.0;
  double longitude = 0.0;
  double latitude = 0.0;
  double depth_reset_from = 0.0;
  std::vector<double> depth;
  std::vector<double> velocity;
  int n() const { return static_cast<int>(depth.size()); }
};

struct Settings {
  std::string read_file = "datalist.qz-1";
  // -1 leaves the choice of record kind to the format of each file; -A puts a kind here that is
  // used for all files.
  int svp_source_use = -1;
  int printmode = 0;
  int min_num_pairs = 0;
  bool count_only = false;
  bool file_output = false;
  bool setprocess = false;
  bool force_zero = false;
  bool ssv_output = false;
  bool table = false;
  bool ssv_bounds_set = false;
  // Lowest and highest longitude, then lowest and highest latitude; a ping exactly on a limit is
  // inside.
  double ssv_bounds[4] = {-360.0, 360.0, -90.0, 90.0};
};

// State that carries over from one swath file to the next.
struct RunState {
  // The last profile read, after any depth reset and whatever file it came from; the next one is
  // compared with it to set repeat_last.
  std::vector<double> prev_depth, prev_velocity;
  double last_time_d = 0.0, last_lon = 0.0, last_lat = 0.0;
  int csv_rows = 0;
  int total_read = 0, total_kept = 0, total_written = 0;
  bool failed_output = false;
  bool failed_write = false;
  int files_without_records = 0;
};

void print_time_fields(std::FILE *out, const int t[7]) {
  std::fprintf(out, "%4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d", t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
}

// A profile that never got a time or position is written with 0 in its place. kept is the number
// of profiles kept from the file, so all blocks of one swath file show the same count.
void write_block(std::FILE *out, bool to_stdout, const Profile &p, const std::string &swath_file, int kept,
                 int verbose) {
  int t[7] = {};
  qz_get_date(0, p.time_d, t);
  std::fprintf(out, "## QZ-SVP ");
  print_time_fields(out, t);
  std::fprintf(out, " %.9f %.9f\n", p.longitude, p.latitude);
  std::fprintf(out, "## Water Sound Velocity Profile (SVP)\n");
  std::fprintf(out, "## Output by Program %s\n", kProgram.name);
  std::fprintf(out, "## QZ-Suite Version %s\n", QZ_VERSION);
  std::fprintf(out, "## Run by user <%s> on cpu <%s> at <%s>\n", qz::sys::user_name().c_str(),
               qz::sys::host_name().c_str(), qz::sys::date_text().c_str());
  std::fprintf(out, "## Swath File: %s\n", swath_file.c_str());
  std::fprintf(out, "## Start Time: ");
  print_time_fields(out, t);
  std::fprintf(out, "\n## SVP Longitude: %f\n", p.longitude);
  std::fprintf(out, "## SVP Latitude:  %f\n", p.latitude);
  std::fprintf(out, "## SVP Count: %d\n", kept);
  if (p.depth_reset) {
    std::fprintf(out, "## Initial depth reset from %f to 0.0 meters\n", p.depth_reset_from);
    if (verbose >= 1) std::fprintf(stderr, "Initial depth reset from %f to 0.0 meters\n", p.depth_reset_from);
  }
  std::fprintf(out, "## Number of SVP Points: %d\n", p.n());
  for (int i = 0; i < p.n(); ++i) std::fprintf(out, "%8.2f\t%7.2f\n", p.depth[i], p.velocity[i]);
  // Sets consecutive blocks apart on standard output; a file of its own holds a single block and
  // needs no separator.
  if (to_stdout) std::fprintf(out, "## \n## \n");
}

// Lists the profiles kept from one swath file; returns how many blocks went out.
int list_profiles(const Settings &s, RunState &run, const std::vector<Profile> &kept, const std::string &swath_file,
                  int verbose) {
  int written = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Profile &p = kept[i];
    // In block output, mode 0 turns the profiles A, A, B, B, A into A, B, A, because repeat_last
    // looks only at the one just before. The first block of each swath file goes out even if it
    // equals the last profile of the previous file, as written is then still 0.
    const bool listed = (s.printmode == 0 && (written == 0 || !p.repeat_last)) || s.printmode == 1 || s.printmode == 2;
    if (!listed) continue;
    std::FILE *out = stdout;
    char name[QZ_PATH_MAXLINE + 16] = {};
    qzu::OutputFile svp;
    if (s.file_output) {
      // The number is the profile's place in kept, not a count of files written: for A, A, B in
      // mode 0 the names end in _000.svp and _002.svp.
      std::snprintf(name, sizeof name, "%s_%3.3d.svp", swath_file.c_str(), static_cast<int>(i));
      if (svp.open(name)) out = svp.get();
      if (!svp.is_open()) {
        // A profile silently missing from the output would pass unseen.
        std::fprintf(stderr, "\nUnable to open SVP output file <%s> for writing\n", name);
        run.failed_output = true;
        continue;
      }
    }
    if (s.table) {
      // csv_rows lives in the run state, so the heading appears once for the whole run and the row
      // numbers go on from one swath file to the next.
      if (run.csv_rows == 0)
        std::fprintf(stdout,
                     "#velprofdump CSV table output\n#navigation information is approximate\n"
                     "#SVP_cnt,date_time,longitude,latitude,num_data_points\n");
      int t[7] = {};
      qz_get_date(0, p.time_d, t);
      std::fprintf(stdout, "%d,", ++run.csv_rows);
      print_time_fields(stdout, t);
      std::fprintf(stdout, ",%.6f,%.6f,%d\n", p.longitude, p.latitude, p.n());
    } else {
      if (verbose >= 1)
        std::fprintf(stderr, "Outputting SVP to file: %s (# svp pairs=%d)\n", s.file_output ? name : "stdout", p.n());
      write_block(out, !s.file_output, p, swath_file, static_cast<int>(kept.size()), verbose);
      ++written;
    }
    if (s.file_output) {
      // The profile has to be committed before the parameter file is made to name it, so this
      // comes first and a failure skips the update.
      if (!svp.commit()) {
        std::fprintf(stderr, "\nUnable to write SVP output file <%s>\n", name);
        run.failed_output = true;
        run.failed_write = true;
        continue;
      }
      // With several profiles there is no single one to name. Repeats count as well: two equal
      // profiles in kept are enough to leave the parameter file alone.
      if (s.setprocess && kept.size() == 1) {
        int error = QZ_ERROR_NONE;
        if (qz_pr_update_svp(verbose, swath_file.c_str(), 1, name, 0, 1, &error) != QZ_SUCCESS) {
          std::fprintf(stderr, "\nUnable to write the parameter file of <%s>\n", swath_file.c_str());
          run.failed_write = true;
        }
      }
    }
  }
  return written;
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  qzu::Controls c;
  c.load();
  // Set after load(), so that these values win over the loaded ones: single pings, and limits that
  // take in the whole globe.
  c.pings = 1;
  c.bounds[0] = -360.0;
  c.bounds[1] = 360.0;
  c.bounds[2] = -90.0;
  c.bounds[3] = 90.0;

  Settings s;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'A':
      case 'a':
        if (opt.arg[0] == 'C' || opt.arg[0] == 'c')
          s.svp_source_use = QZ_DATA_CTD;
        else if (opt.arg[0] == 'S' || opt.arg[0] == 's')
          s.svp_source_use = QZ_DATA_VELOCITY_PROFILE;
        else
          frame.int_value(opt, s.svp_source_use, 1, QZ_DATA_KINDS);
        break;
      case 'C':
      case 'c':
        s.count_only = true;
        s.ssv_output = false;
        break;
      case 'D':
      case 'd':
        s.printmode = 2;
        break;
      case 'F':
      case 'f':
        frame.int_value(opt, c.format);
        break;
      case 'I':
      case 'i':
        frame.name_value(opt, s.read_file);
        break;
      case 'M':
      case 'm':
        frame.int_value(opt, s.printmode, 0, 2);
        break;
      case 'N':
      case 'n':
        frame.int_value(opt, s.min_num_pairs, 0, kMaxPoints);
        break;
      case 'O':
      case 'o':
        s.file_output = true;
        s.ssv_output = false;
        break;
      case 'P':
      case 'p':
        s.file_output = true;
        s.setprocess = true;
        s.ssv_output = false;
        break;
      case 'R':
      case 'r': {
        // Part of an area would filter by the rest of the defaults.
        frame.bounds_value(opt, s.ssv_bounds);
        s.ssv_bounds_set = true;
        break;
      }
      case 'S':
      case 's':
        // Between -S and -O or -P the one given last decides, since each resets what the other has
        // set.
        s.ssv_output = true;
        s.file_output = false;
        s.setprocess = false;
        break;
      case 'T':
      case 't':
        s.table = true;
        s.ssv_output = false;
        break;
      case 'Z':
      case 'z':
        s.force_zero = true;
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        c.trace(d);
        d("read_file", s.read_file);
        d("svp_source_use", s.svp_source_use);
        d("svp_printmode", s.printmode);
        d("svp_file_output", s.file_output);
        d("svp_setprocess", s.setprocess);
        d("svp_force_zero", s.force_zero);
        d("ssv_output", s.ssv_output);
        d("ssv_bounds_set", s.ssv_bounds_set);
        d.array<double>("ssv_bounds", s.ssv_bounds);
      }))
    return *code;

  const int verbose = frame.verbose();
  int error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  RunState run;
  std::vector<Profile> kept;
  std::vector<double> depth(kMaxPoints), velocity(kMaxPoints);

  // Runs once for each swath file. Returning a code stops the walk and becomes the exit code,
  // while nullopt goes on to the next file.
  const auto stop = frame.walk_input(s.read_file, c.format, 0, [&](const qzu::InputFile &in) -> std::optional<int> {
    int format = in.format;
    int platform_source = 0, nav_source = 0, sensordepth_source = 0, heading_source = 0, attitude_source = 0;
    int svp_source = 0;
    if (qz_format_source(verbose, &format, &platform_source, &nav_source, &sensordepth_source, &heading_source,
                         &attitude_source, &svp_source, &error) != QZ_SUCCESS) {
      const char *message = nullptr;
      qz_error(verbose, error, &message);
      std::fprintf(stderr, "\nSONARCORE Error returned from function <qz_format_source>:\n%s\n", message);
      return frame.terminate(error);
    }
    // A kind from -A goes before the one the format names. With 0 no record counts as a profile,
    // and the file is read for its pings alone.
    const int profile_kind = s.svp_source_use >= 0 ? s.svp_source_use : svp_source;

    void *sonar = nullptr;
    double btime_d = 0.0, etime_d = 0.0;
    int beams_bath = 0, beams_amp = 0, pixels_ss = 0;
    if (qz_read_init(verbose, in.path.c_str(), format, c.pings, c.lonflip, c.bounds, c.btime_i, c.etime_i, c.speedmin,
                     c.timegap, &sonar, &btime_d, &etime_d, &beams_bath, &beams_amp, &pixels_ss, &error) != QZ_SUCCESS)
      return frame.read_init_failed(error, in.path);
    qzswath::Arrays arrays;
    qzswath::TtimesArrays tt;
    if (error != QZ_ERROR_NONE || arrays.register_with(verbose, sonar, &error) != QZ_SUCCESS ||
        tt.register_with(verbose, sonar, &error) != QZ_SUCCESS) {
      // Closing gets an error variable of its own, so that arrays_failed reports the code that
      // caused the failure and not the result of closing.
      int close_error = 0;
      qz_close(verbose, &sonar, &close_error);
      return frame.arrays_failed(error);
    }
    if (verbose >= 1)
      std::fprintf(stderr, "\nSearching %s for %s records\n", in.path.c_str(), s.ssv_output ? "SSV" : "SVP");

    int nread = 0;
    int nrecords = 0;
    kept.clear();
    void *store = nullptr;
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
    double time_d = 0.0, navlon = 0.0, navlat = 0.0, speed = 0.0, heading = 0.0, distance = 0.0, altitude = 0.0;
    double sonardepth = 0.0;
    char comment[QZ_COMMENT_MAXLINE] = {};
    while (error <= QZ_ERROR_NONE) {
      // A code below QZ_ERROR_NONE does not end the reading, so it is cleared before the next
      // record; a code above it, the end of the file among them, leaves the loop below.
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
      if (error > QZ_ERROR_NONE) break;
      ++nrecords;

      if (profile_kind != 0 && kind == profile_kind) {
        int xkind = 0, n = 0, xerror = QZ_ERROR_NONE;
        // xerror is kept apart from error, so that a record that yields no profile is skipped
        // without disturbing the reading loop. Such a record is not counted in nread.
        if (qz_extract_svp(verbose, sonar, store, &xkind, &n, depth.data(), velocity.data(), &xerror) != QZ_SUCCESS)
          continue;
        n = std::clamp(n, 0, kMaxPoints);
        ++nread;
        Profile p;
        // The time is that of the last survey ping, which may be in an earlier file, and not the
        // record's own. 0 stands for no ping yet; the time then stays unset until a ping with both
        // time and position arrives.
        p.time_set = run.last_time_d != 0.0;
        p.time_d = p.time_set ? run.last_time_d : 0.0;
        // The record's own position comes first, then that of the last ping; failing both,
        // position_set stays false for a later ping to fill.
        if (navlon != 0.0 || navlat != 0.0) {
          p.longitude = navlon;
          p.latitude = navlat;
          p.position_set = true;
        } else if (run.last_lon != 0.0 || run.last_lat != 0.0) {
          p.longitude = run.last_lon;
          p.latitude = run.last_lat;
          p.position_set = true;
        }
        p.depth.assign(depth.begin(), depth.begin() + n);
        p.velocity.assign(velocity.begin(), velocity.begin() + n);
        // With -Z, a first depth of 2.5 becomes 0.0, and 2.5 is kept for the header note; the
        // velocity beside it does not change. This comes before the comparison, so profiles that
        // differ only in that first depth count as repeats.
        if (s.force_zero && n > 0 && p.depth[0] != 0.0) {
          p.depth_reset_from = p.depth[0];
          p.depth[0] = 0.0;
          p.depth_reset = true;
        }
        p.repeat_last = p.depth == run.prev_depth && p.velocity == run.prev_velocity;
        // Stored before the -N test and before p is moved from: a short profile still counts as
        // the previous one, and the copies are taken while p holds its data.
        run.prev_depth = p.depth;
        run.prev_velocity = p.velocity;
        if (n >= s.min_num_pairs) kept.push_back(std::move(p));
      } else if (kind == QZ_DATA_DATA) {
        run.last_time_d = time_d;
        run.last_lon = navlon;
        run.last_lat = navlat;
        // A ping without time or position is no help to the waiting profiles, which stay open for
        // a later one.
        if (time_d != 0.0 && (navlon != 0.0 || navlat != 0.0)) {
          // Profiles recorded before the first ping take its time and place.
          for (Profile &p : kept) {
            if (!p.time_set) {
              p.time_d = time_d;
              p.time_set = true;
            }
            if (!p.position_set) {
              p.longitude = navlon;
              p.latitude = navlat;
              p.position_set = true;
            }
          }
        }
        if (s.ssv_output) {
          // terror keeps a failed travel-time call from touching error, so such a ping just gives
          // no line and the reading goes on.
          int tkind = 0, nbeams = 0, terror = QZ_ERROR_NONE;
          double draft = 0.0, ssv = 0.0;
          if (qz_ttimes(verbose, sonar, store, &tkind, &nbeams, tt.ttimes, tt.angles, tt.angles_forward, tt.angles_null,
                        tt.heave, tt.alongtrack_offset, &draft, &ssv, &terror) == QZ_SUCCESS &&
              (!s.ssv_bounds_set || (navlon >= s.ssv_bounds[0] && navlon <= s.ssv_bounds[1] &&
                                     navlat >= s.ssv_bounds[2] && navlat <= s.ssv_bounds[3])))
            std::fprintf(stdout, "%f %f\n", draft, ssv);
        }
      }
    }
    status = qz_close(verbose, &sonar, &error);
    // An empty file, or one of another format, gives no record at all: an
    // empty listing would pass for a file without profiles.
    if (nrecords == 0) {
      std::fprintf(stderr, "\nNo data records read from <%s>: empty, or not in format %d\n", in.path.c_str(), format);
      ++run.files_without_records;
    }

    int written = 0;
    // Listing waits until the whole file is read, because profiles recorded before the first ping
    // get their time and place only later. -S and -C suppress it.
    if (!s.ssv_output && !s.count_only && !kept.empty()) written = list_profiles(s, run, kept, in.path, verbose);
    if (verbose >= 1) {
      std::fprintf(stderr, "%d SVP records read\n", nread);
      std::fprintf(stderr, "%d SVP unique records read\n", static_cast<int>(kept.size()));
      std::fprintf(stderr, "%d SVP records written\n", written);
    }
    run.total_read += nread;
    run.total_kept += static_cast<int>(kept.size());
    run.total_written += written;
    return std::nullopt;
  });
  if (stop) return *stop;

  if (verbose >= 1) {
    std::fprintf(stderr, "\nTotal %d SVP records read\n", run.total_read);
    std::fprintf(stderr, "Total %d SVP unique records found\n", run.total_kept);
    std::fprintf(stderr, "Total %d SVP records written\n", run.total_written);
  }
  // Repeats are included, and profiles too short for -N are not. The number goes to standard
  // output, apart from the totals on standard error.
  if (s.count_only) std::fprintf(stdout, "%d\n", run.total_kept);
  // Only one code can be returned, so a failed write goes before a failed open, and both before
  // files without records. A failed commit sets both flags and is therefore reported as a write
  // error.
  if (run.failed_write) return frame.terminate(QZ_ERROR_WRITE_FAIL);
  if (run.failed_output) return frame.terminate(QZ_ERROR_OPEN_FAIL);
  if (run.files_without_records > 0) return frame.terminate(QZ_ERROR_MISSING_DATA);
  return frame.finish(status, QZ_ERROR_NONE);
}
