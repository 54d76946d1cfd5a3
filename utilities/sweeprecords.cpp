// sweeprecords: lists the records of a Hydrosweep DS file (format 21 or 24)
// field by field, straight from the store the library hands back, for the
// record kinds asked for, then how many of each it listed.
#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "qz_utilframe.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hsds.h"

namespace {

constexpr qzu::ProgramSpec kProgram{
    .name = "sweeprecords",
    .description = "sweeprecords lists the information contained in data records on\n\tHydrosweep DS data files, "
                   "including survey, calibrate, water \n\tvelocity and comment records. The default input stream "
                   "is stdin.",
    .usage = "sweeprecords [-Fformat -V -H -Iinfile -Okind]",
    .optstring = "VvHhF:f:I:i:O:o:",
    .stream = qzu::Stream::StdoutBelow2,
    .memory_list = false,
    .completion_lines = false,
    .dbg2_column = 31,
};

// The kinds that can be listed, in the order of their switches and counts.
struct Kind {
  // One row per kind. A row's position is the index that kind_index() returns, and Settings::list
  // and the counts in list_file use the same index.
  int kind;
  const char *switch_name;
  const char *count_line;
};
// The switch and count arrays take their size from this table, so a new kind needs a row here and
// a case in list_record. Each count line is used as a printf format and must hold exactly one %d.
constexpr std::array<Kind, 7> kKinds = {{
    {QZ_DATA_DATA, "qz_data_data_list", "%d survey data records listed\n"},
    {QZ_DATA_COMMENT, "qz_data_comment_list", "%d comment records listed\n"},
    {QZ_DATA_CALIBRATE, "qz_data_calibrate_list", "%d calibrate data records listed\n"},
    {QZ_DATA_MEAN_VELOCITY, "qz_data_mean_velocity_list", "%d mean velocity data records listed\n"},
    {QZ_DATA_VELOCITY_PROFILE, "qz_data_velocity_profile_list", "%d velocity profile data records listed\n"},
    {QZ_DATA_STANDBY, "qz_data_standby_list", "%d standby data records listed\n"},
    {QZ_DATA_NAV_SOURCE, "qz_data_nav_source_list", "%d navigation source data records listed\n"},
}};

// Gives the row of a kind, so QZ_DATA_COMMENT gives 1, or -1 for a kind that has no row. Both the
// -O option and the reading loop rely on -1 to pass over such kinds.
int kind_index(int kind) {
  for (size_t i = 0; i < kKinds.size(); i++)
    if (kKinds[i].kind == kind) return static_cast<int>(i);
  return -1;
}

// The lines shared by the survey, calibrate, mean velocity, standby and navigation source
// listings. The velocity profile prints its own version without the alternate time.
void time_lines(std::FILE *out, const qzsys_hsds &s) {
  std::fprintf(out, "  Time:            %2d/%2d/%4d %2.2d:%2.2d:%2.2d\n", s.month, s.day, s.year, s.hour, s.minute,
               s.second);
  std::fprintf(out, "  Alternate Time:   %4d  %4d\n", s.alt_minute, s.alt_second);
  std::fprintf(out, "  Longitude:        %f\n", s.longitude);
  std::fprintf(out, "  Latitude:         %f\n", s.latitude);
}

// Serves survey and calibrate records, which differ here only in their title. Any kind other than
// QZ_DATA_DATA would get the calibrate title, so the caller must pass just these two.
void list_ping(std::FILE *out, const qzsys_hsds &s) {
  std::fprintf(out, s.kind == QZ_DATA_DATA ? "Survey Data Record (ERGNMESS + ERGNSLZT +ERGNAMPL):\n"
                                           : "Calibrate Data Record (ERGNEICH + ERGNSLZT +ERGNAMPL):\n");
  time_lines(out, s);
  std::fprintf(out, "  Course:           %f\n", s.course_true);
  std::fprintf(out, "  Course On Ground: %f\n", s.course_ground);
  std::fprintf(out, "  Speed:            %f\n", s.speed);
  std::fprintf(out, "  Speed On Ground:  %f\n", s.speed_ground);
  std::fprintf(out, "  Transverse Speed: %f\n", s.speed_transverse);
  // Two-character codes are printed one character at a time, so the field needs no terminator.
  std::fprintf(out, "  Speed Reference:  %c%c\n", s.speed_reference[0], s.speed_reference[1]);
  std::fprintf(out, "  Roll:             %f\n", s.roll);
  std::fprintf(out, "  Pitch:            %f\n", s.pitch);
  std::fprintf(out, "  Heave:            %f\n", s.heave);
  std::fprintf(out, "  Track:            %d\n", s.track);
  std::fprintf(out, "  Center Depth:     %f\n", s.depth_center);
  std::fprintf(out, "  Depth Scale:      %f\n", s.depth_scale);
  std::fprintf(out, "  Spare:            %d\n", s.spare);
  std::fprintf(out, "  Crosstrack Distances and Depths:\n");
  // Distances and depths are printed as the stored integers. The depth scale listed above is not
  // applied to them, so a reader who wants scaled depths must do that from the two values.
  for (int i = 0; i < QZSYS_HSDS_BEAMS; i++) std::fprintf(out, "                    %5d %5d\n", s.distance[i], s.depth[i]);
  std::fprintf(out, "  Center Travel Time: %f\n", s.time_center);
  std::fprintf(out, "  Time Scale:       %f\n", s.time_scale);
  std::fprintf(out, "  Travel Times:\n");
  // As with the depths, these are stored integers, with the time scale printed apart and not
  // multiplied in.
  for (int i = 0; i < QZSYS_HSDS_BEAMS; i++) std::fprintf(out, "            %5d\n", s.travel_time[i]);
  std::fprintf(out, "  Gyro Headings:\n");
  for (int i = 0; i < QZSYS_HSDS_GYROS; i++) std::fprintf(out, "            %f\n", s.gyro_heading[i]);
  std::fprintf(out, "  Mode:             %c%c\n", s.mode[0], s.mode[1]);
  std::fprintf(out, "  Transmit Starboard: %d\n", s.trans_strbd);
  std::fprintf(out, "  Transmit Vertical:  %d\n", s.trans_vert);
  std::fprintf(out, "  Transmit Port:      %d\n", s.trans_port);
  std::fprintf(out, "  Pulse Starboard:    %d\n", s.pulse_len_strbd);
  std::fprintf(out, "  Pulse Vertical:     %d\n", s.pulse_len_vert);
  std::fprintf(out, "  Pulse Port:         %d\n", s.pulse_len_port);
  std::fprintf(out, "  Gain Start:         %d\n", s.gain_start);
  std::fprintf(out, "  Compensation Factor:%d\n", s.r_comp_factor);
  std::fprintf(out, "  Compensation Start: %d\n", s.comp_start);
  std::fprintf(out, "  Increase Start:     %d\n", s.increase_start);
  std::fprintf(out, "  Near TVC:           %d\n", s.tvc_near);
  std::fprintf(out, "  Far TVC:            %d\n", s.tvc_far);
  std::fprintf(out, "  Near Increase:      %d\n", s.increase_int_near);
  std::fprintf(out, "  Far Increase:       %d\n", s.increase_int_far);
  std::fprintf(out, "  Center Gain:        %d\n", s.gain_center);
  std::fprintf(out, "  Filter Gain:        %f\n", s.filter_gain);
  std::fprintf(out, "  Center Amplitude:   %d\n", s.amplitude_center);
  std::fprintf(out, "  Center Echo Time:   %d\n", s.echo_dur_center);
  std::fprintf(out, "  Echo Scale:         %d\n", s.echo_scal_center);
  std::fprintf(out, "  Amplitudes and Durations:\n");
  for (int i = 0; i < QZSYS_HSDS_BEAMS; i++)
    std::fprintf(out, "            %5d %5d\n", s.amplitude[i], s.echo_duration[i]);
  std::fprintf(out, "  Echo Gains and Scales:\n");
  // Gains and scales are held per group of beams, so this loop has its own bound and its rows do
  // not line up with the beam rows above.
  for (int i = 0; i < QZSYS_HSDS_GROUPS; i++) std::fprintf(out, "            %5d %5d\n", s.gain[i], s.echo_scale[i]);
}

// The layout is picked by the kind inside the store, whereas list_file selects and counts by the
// kind that qz_get_all returns. A kind without a case prints just the blank line.
void list_record(std::FILE *out, const qzsys_hsds &s) {
  std::fprintf(out, "\n");
  switch (s.kind) {
    case QZ_DATA_DATA:
    case QZ_DATA_CALIBRATE:
      list_ping(out, s);
      break;
    case QZ_DATA_COMMENT:
      // Bounded by the field: a store need not hold a terminator.
      std::fprintf(out, "Comment Record (VRTACMNT):\n  %.*s\n", QZSYS_HSDS_COMMENT_LENGTH, s.comment);
      break;
    case QZ_DATA_MEAN_VELOCITY:
      std::fprintf(out, "Mean Water Velocity Record (ERGNHYDI):\n");
      time_lines(out, s);
      std::fprintf(out, "  Draught:          %f\n", s.draught);
      std::fprintf(out, "  Mean velocity:    %f\n", s.mean_velocity);
      std::fprintf(out, "  Keel velocity:    %f\n", s.keel_velocity);
      std::fprintf(out, "  Tide:             %f\n", s.tide);
      break;
    case QZ_DATA_VELOCITY_PROFILE: {
      std::fprintf(out, "Water Velocity Profile Record (ERGNCTDS):\n");
      std::fprintf(out, "  Time:             %2d/%2d/%4d %2.2d:%2.2d:%2.2d\n", s.month, s.day, s.year, s.hour,
                   s.minute, s.second);
      std::fprintf(out, "  Longitude:        %f\n", s.longitude);
      std::fprintf(out, "  Latitude:         %f\n", s.latitude);
      std::fprintf(out, "  Number of points: %d\n", s.num_vel);
      std::fprintf(out, "  Water Velocity Profile:\n");
      // The count comes from the data, so it is held within the arrays before it is used as a
      // bound: -1 lists no points, and a count above QZSYS_HSDS_PROFILE_MAX lists that maximum.
      // The line above still shows the count as stored.
      const int n = s.num_vel < 0 ? 0 : s.num_vel > QZSYS_HSDS_PROFILE_MAX ? QZSYS_HSDS_PROFILE_MAX : s.num_vel;
      for (int i = 0; i < n; i++) std::fprintf(out, "    %f %f\n", s.water_depth[i], s.velocity[i]);
      break;
    }
    case QZ_DATA_STANDBY:
      std::fprintf(out, "Standby Data Record (ERGNPARA):\n");
      time_lines(out, s);
      break;
    case QZ_DATA_NAV_SOURCE:
      std::fprintf(out, "Navigation Source Data Record (ERGNPOSI):\n");
      time_lines(out, s);
      std::fprintf(out, "  X Correction:     %f\n", s.pos_corr_x);
      std::fprintf(out, "  Y Correction:     %f\n", s.pos_corr_y);
      std::fprintf(out, "  Sensors:          ");
      // The sensor field is written in full, character by character, without looking for a
      // terminator.
      for (char c : s.sensors) std::fprintf(out, "%c", c);
      std::fprintf(out, "\n");
      break;
    default:
      break;
  }
}

const char *error_text(int error) {
  // Starting from an empty string gives the callers' %s something valid to print even if the
  // lookup sets no message.
  const char *message = "";
  qz_error(0, error, &message);
  return message;
}

// The listing arrays, allocated at the file's maxima and released on every path.
struct Arrays {
  char *beamflag = nullptr;
  double *bath = nullptr, *bathacrosstrack = nullptr, *bathalongtrack = nullptr, *amp = nullptr;
  double *ss = nullptr, *ssacrosstrack = nullptr, *ssalongtrack = nullptr;

  int allocate(int verbose, int beams, int amps, int pixels, int *error) {
    // Negative counts become 0 before the conversion, since -1 as a size_t would ask for an
    // enormous block.
    const size_t nb = static_cast<size_t>(beams > 0 ? beams : 0);
    const size_t na = static_cast<size_t>(amps > 0 ? amps : 0);
    const size_t np = static_cast<size_t>(pixels > 0 ? pixels : 0);
    // Beam flags take one byte each, so this size has no sizeof factor. From here each step runs
    // only if the one before it succeeded; after a failure the remaining pointers stay null, and
    // release() can still be called on the half-filled set.
    int status = QZ_MALLOCD(verbose, nb, &beamflag, error);
    if (status == QZ_SUCCESS) status = QZ_MALLOCD(verbose, nb * sizeof(double), &bath, error);
    if (status == QZ_SUCCESS) status = QZ_MALLOCD(verbose, na * sizeof(double), &amp, error);
    if (status == QZ_SUCCESS) status = QZ_MALLOCD(verbose, nb * sizeof(double), &bathacrosstrack, error);
    if (status == QZ_SUCCESS) status = QZ_MALLOCD(verbose, nb * sizeof(double), &bathalongtrack, error);
    if (status == QZ_SUCCESS) status = QZ_MALLOCD(verbose, np * sizeof(double), &ss, error);
    if (status == QZ_SUCCESS) status = QZ_MALLOCD(verbose, np * sizeof(double), &ssacrosstrack, error);
    if (status == QZ_SUCCESS) status = QZ_MALLOCD(verbose, np * sizeof(double), &ssalongtrack, error);
    return status;
  }
  // The status of the releases; error is left as the last one set it.
  int release(int verbose, int *error) {
    int status = QZ_SUCCESS;
    // The loop goes on after a failed release so that the other arrays are still given back, and
    // the failure stays in status. Null pointers are passed over, which covers an allocation that
    // stopped part way.
    for (void **p : {reinterpret_cast<void **>(&beamflag), reinterpret_cast<void **>(&bath),
                     reinterpret_cast<void **>(&amp), reinterpret_cast<void **>(&bathacrosstrack),
                     reinterpret_cast<void **>(&bathalongtrack), reinterpret_cast<void **>(&ss),
                     reinterpret_cast<void **>(&ssacrosstrack), reinterpret_cast<void **>(&ssalongtrack)})
      if (*p != nullptr && qz_freed(verbose, __FILE__, __LINE__, p, error) != QZ_SUCCESS) status = QZ_FAILURE;
    return status;
  }
};

struct Settings {
  qzu::Controls controls;
  std::string input = "stdin";
  // Indexed like kKinds. With no -O the switches all stay false: the file is still read to its
  // end, but no record and no count is printed.
  std::array<bool, kKinds.size()> list{};
};

// Reads the file and lists the records asked for; the exit status.
int list_file(const qzu::Frame &frame, Settings &set) {
  std::FILE *out = frame.out();
  const int verbose = frame.verbose();
  qzu::Controls &c = set.controls;
  int error = QZ_ERROR_NONE;
  const int typed_format = c.format;  // qz_format turns an unknown id into 0
  qz_format(verbose, &c.format, &error);
  // The reading loop casts each store to qzsys_hsds without a check of its own, so any other
  // format has to be turned away here, before the file is opened.
  if (c.format != QZF_HSATLRAW && c.format != QZF_HSVRTAIH) {
    std::fprintf(out, "\nProgram <%s> requires complete Hydrosweep DS data stream\n", kProgram.name);
    std::fprintf(out, "!!Format %d is unacceptable, only formats %d and %d can be used\n", typed_format, QZF_HSATLRAW,
                 QZF_HSVRTAIH);
    return frame.terminate(QZ_ERROR_BAD_FORMAT, out);
  }
  void *handle = nullptr;
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0;
  // Besides the handle this fills in the largest beam, amplitude and pixel counts, so it has to
  // run before the arrays are allocated.
  if (qz_read_init(verbose, set.input.c_str(), c.format, c.pings, c.lonflip, c.bounds, c.btime_i, c.etime_i,
                   c.speedmin, c.timegap, &handle, &btime_d, &etime_d, &beams, &amps, &pixels,
                   &error) != QZ_SUCCESS) {
    std::fprintf(out, "\nSONARCORE Error returned from function <qz_read_init>:\n%s\n", error_text(error));
    std::fprintf(out, "\nMultibeam File <%s> not initialized for reading\n", set.input.c_str());
    return frame.terminate(error, out);
  }
  Arrays a;
  if (a.allocate(verbose, beams, amps, pixels, &error) != QZ_SUCCESS) {
    std::fprintf(out, "\nSONARCORE Error allocating data arrays:\n%s\n", error_text(error));
    // Clean-up reports into a separate variable, so the exit status remains that of the failed
    // allocation.
    int ignore = 0;
    a.release(verbose, &ignore);
    qz_close(verbose, &handle, &ignore);
    return frame.terminate(error, out);
  }
  char description[QZ_DESCRIPTION_LENGTH] = {};
  // The description call takes a pointer to the format; a copy keeps c.format as it was for the
  // messages that follow.
  int format = c.format;
  qz_format_description(verbose, &format, description, &error);
  std::fprintf(out, "\nHydrosweep DS Data File:  %s\n", set.input.c_str());
  std::fprintf(out, "SONARCORE Data Format ID:  %d\n", c.format);
  std::fprintf(out, "%s", description);

  std::array<int, kKinds.size()> counts{};
  int records = 0;  // of any kind, listed or not
  int read_failed = QZ_ERROR_NONE;  // a fatal read error other than the end of the data
  // Cleared because the loop runs only while error is not positive, and a code left by the
  // description call could keep it from starting.
  error = QZ_ERROR_NONE;
  // Negative codes are nonfatal and let the reading go on; a positive one, the end of the data
  // included, ends the loop at this test.
  while (error <= QZ_ERROR_NONE) {
    // Set to null for each read, so a store left from the record before cannot be listed again
    // when a read delivers none.
    void *store = nullptr;
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
    char comment[QZ_COMMENT_MAXLINE] = {};
    int status = qz_get_all(verbose, handle, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance,
                            &altitude, &sonardepth, &nbath, &namp, &nss, a.beamflag, a.bath, a.amp,
                            a.bathacrosstrack, a.bathalongtrack, a.ss, a.ssacrosstrack, a.ssalongtrack, comment,
                            &error);
    // Codes from QZ_ERROR_OTHER up to QZ_ERROR_TIME_GAP are taken as good reads. Without this
    // reset a record that follows a time gap, for one, would be dropped by the status test below.
    if (error <= QZ_ERROR_TIME_GAP && error >= QZ_ERROR_OTHER) {
      error = QZ_ERROR_NONE;
      status = QZ_SUCCESS;
    }
    if (verbose >= 1 && error <= QZ_ERROR_UNINTELLIGIBLE)
      std::fprintf(out, "\nNonfatal SONARCORE Error:\n%s\n", error_text(error));
    if (error > QZ_ERROR_NONE && error != QZ_ERROR_READ_EOF) {
      std::fprintf(out, "\nFatal SONARCORE Error:\n%s\n", error_text(error));
      // Kept apart because error is handed to qz_close and the releases after the loop, which may
      // replace it.
      read_failed = error;
    }
    // This also takes the path of the last read: continue goes back to the loop test, which sees
    // the positive error and stops.
    if (status != QZ_SUCCESS || store == nullptr) continue;
    // Counted before the kind is looked at, so a file that holds only kinds nobody asked for is
    // not mistaken for an empty one at the end.
    ++records;
    const int k = kind_index(kind);
    if (k < 0 || !set.list[static_cast<size_t>(k)]) continue;
    counts[static_cast<size_t>(k)]++;
    list_record(out, *static_cast<const qzsys_hsds *>(store));
  }

  // From here status speaks for the closing and releasing alone; the outcome of the reads is held
  // in read_failed.
  int status = qz_close(verbose, &handle, &error);
  if (a.release(verbose, &error) != QZ_SUCCESS) status = QZ_FAILURE;
  if (verbose >= 4) qz_memory_list(verbose, &error);
  std::fprintf(out, "\n");
  // A kind that was asked for but never met still gets its line, with a count of 0.
  for (size_t k = 0; k < kKinds.size(); k++)
    if (set.list[k]) std::fprintf(out, kKinds[k].count_line, counts[k]);
  // The read that ends the data always fails; only another failure is worth a warning.
  if (status != QZ_SUCCESS || read_failed != QZ_ERROR_NONE) std::fprintf(stderr, "WARNING: status is QZ_FAILURE\n");
  // Tested before the record count, so a file that fails on its very first read returns the read
  // error and not the missing-data code.
  if (read_failed != QZ_ERROR_NONE) return read_failed;
  // An empty file, or one of another format, holds no record: a listing of
  // nothing would pass for a file without the kinds asked for.
  if (records == 0) {
    std::fprintf(stderr, "\nNo Hydrosweep DS records read from <%s>: empty, or not in format %d\n",
                 set.input.c_str(), c.format);
    return QZ_ERROR_MISSING_DATA;
  }
  // What is returned is whatever the clean-up calls left in error, since they were given the same
  // variable that held the end-of-data code.
  return error;
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  Settings set;
  qzu::Controls &c = set.controls;
  // Loaded first, because the assignments below have to replace the loaded defaults. Of these
  // controls only the format can then be changed, through -F, so the listing does not depend on
  // default bounds, times or speed limits.
  c.load();
  c.format = QZF_HSATLRAW;
  c.pings = 1;
  c.lonflip = 0;
  // West, east, south and north limits in degrees. Longitude runs over both the -180 to 180 and
  // the 0 to 360 conventions, so neither is cut off.
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  // The seven integers run from year to microsecond, as in time_i; the two times span a hundred
  // years, from February 1962 to February 2062.
  const int btime_i[7] = {1962, 2, 21, 10, 30, 0, 0};
  const int etime_i[7] = {2062, 2, 21, 10, 30, 0, 0};
  std::copy(bounds, bounds + 4, c.bounds);
  std::copy(btime_i, btime_i + 7, c.btime_i);
  std::copy(etime_i, etime_i + 7, c.etime_i);
  c.speedmin = 0.0;
  c.timegap = 1000000000.0;

  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'F':
      case 'f':
        frame.int_value(opt, c.format);
        break;
      case 'I':
      case 'i':
        frame.name_value(opt, set.input);
        break;
      case 'O':
      case 'o': {
        // Kinds without a listing of their own (headers, say) list nothing.
        int kind = 0;
        // Each -O switches on one kind, so several are asked for by repeating the option, and
        // naming the same kind twice changes nothing. The row is looked up again below because the
        // test must rule out -1 before it is used as an index.
        if (frame.int_value(opt, kind, 1, QZ_DATA_KINDS) && kind_index(kind) >= 0)
          set.list[static_cast<size_t>(kind_index(kind))] = true;
        break;
      }
      default:
        break;
    }
  });
  // A value from start() ends the program here, before the input is opened. The trace shows the
  // settings after the options have been applied.
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        c.trace(d);
        std::fprintf(frame.out(), "dbg2       input file:      %s\n", set.input.c_str());
        // The trace names come from the same rows as the switches, so they cannot get out of step
        // with the list.
        for (size_t k = 0; k < kKinds.size(); k++) d(kKinds[k].switch_name, set.list[k]);
      }))
    return *code;
  return list_file(frame, set);
}
