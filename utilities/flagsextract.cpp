// flagsextract: writes the beam flags of a swath file as an edit save file,
// so that the editing of one file can be applied to another holding the
// same pings in a different state of processing.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "qz_esfheader.hpp"
#include "qz_swatharrays.hpp"
#include "qz_utilframe.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// Reads a swath file ping by ping and turns the flag byte of each beam into edit records, preceded
// by a header that states how beams without a record are to be taken. main settles the options,
// opens the reader and then the output, and picks the edit mode from -M and the data format. Each
// good survey ping then goes through extract_ping, which classifies the beams and hands its edits
// to the one EsfWriter, while Counts gathers the totals. A failed write comes back through the
// shared error variable and ends the read loop. Only after the writer is flushed is the output
// committed, or discarded when the input held no survey pings.
constexpr qzu::ProgramSpec kProgram{
    .name = "flagsextract",
    .description =
        "flagsextract reads a multibeam data file and writes out\n"
        "an edit save file which can be applied to other data files\n"
        "containing the same data (but presumably in a different\n"
        "state of processing).  This allows editing of one data file to\n"
        "be transferred to another with ease.  The programs beamflagger and\n"
        "swathapply can be used to apply the edit events to another file.",
    .usage = "flagsextract [-Fformat -Iinfile -Mmode -Oesffile -V -H]",
    .optstring = "VvHhB:b:E:F:f:I:i:K:k:M:m:O:o:",
    .completion_lines = false,
    .dbg2_column = 16,
};

// Indexed directly by the -M value, which starts at 1, so slot 0 is a placeholder. A new mode
// needs a line here, a wider range check in print_totals and a wider range where -M is parsed.
constexpr const char *kModeLines[] = {
    nullptr,
    "\nFlagsextract mode: Output beam flags of flagged beams\n",
    "\nFlagsextract mode: Output beam flags of flagged and null beams\n",
    "\nFlagsextract mode: Output beam flags of all beams\n",
    "\nFlagsextract mode: Output beam flags of flagged and good or null beams with null or good beams implicit "
    "(according to format)\n",
    "\nFlagsextract mode: Output beam flags of flagged and good beams with null beams implicit\n",
    "\nFlagsextract mode: Output beam flags of flagged and null beams with good beams implicitbeams\n",
};

// The implicit-beam rule written into the header for each -M.
int edit_mode_for(int mode, int format) {
  // Modes 1 to 3 fall to the default and record no implicit rule. The result goes into the header
  // and also steers extract_ping, so the rule announced and the beams left out stay in step.
  switch (mode) {
    // Only mode 4 looks at the format: the two formats named here leave null beams implicit and
    // write the good ones, and every other format does the reverse. The format must therefore be
    // settled before this is called.
    case 4:
      return format == QZF_3DWISSLR || format == QZF_3DWISSLP ? QZ_ESF_MODE_IMPLICIT_NULL : QZ_ESF_MODE_IMPLICIT_GOOD;
    case 5:
      return QZ_ESF_MODE_IMPLICIT_NULL;
    case 6:
      return QZ_ESF_MODE_IMPLICIT_GOOD;
    default:
      return QZ_ESF_MODE_EXPLICIT;
  }
}

// Tallies for the closing report. flagged counts beams, but manual, filter and sonar count
// reasons: a beam flagged both by hand and by filter adds 1 to flagged, 1 to manual and 1 to
// filter, so the three can add up to more than flagged. Flagged beams have no separate written
// count.
struct Counts {
  int records = 0;
  int good = 0, null = 0, flagged = 0;
  int manual = 0, filter = 0, sonar = 0;
  int good_written = 0, null_written = 0;
};

// Writes edits to the edit save file; the first failed write is remembered.
class EsfWriter {
 public:
  EsfWriter(std::FILE *out, int verbose) : out_(out), verbose_(verbose) {}

  bool put(const void *bytes, std::size_t size) {
    // Without a file there is nothing to write, and that counts as success.
    if (out_ == nullptr) return true;
    if (std::fwrite(bytes, 1, size, out_) != size) failed_ = true;
    // Reports the state of the whole stream, not of this call: after one short write every later
    // call returns false, even if its own bytes go through.
    return !failed_;
  }

  // Returns 1, or 0 with error 5 when the record could not be written.
  int save_edit(double time_d, int beam, int action, int *error) {
    if (verbose_ >= 2) {
      std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", "flagsextract_save_edit");
      std::fprintf(stderr, "dbg2  Input arguments:\n");
      std::fprintf(stderr, "dbg2       verbose:          %d\n", verbose_);
      std::fprintf(stderr, "dbg2       sofp:             %p\n", static_cast<void *>(out_));
      std::fprintf(stderr, "dbg2       time_d:           %f\n", time_d);
      std::fprintf(stderr, "dbg2       beam:             %d\n", beam);
      std::fprintf(stderr, "dbg2       action:           %d\n", action);
    }
    // Built by the same helper flagsdump uses for its copies. flagsdump reads such a record as
    // big-endian values: the time at byte 0, the beam at byte 8 and the action at byte 12.
    const auto bytes = qzesf::record(time_d, beam, action);
    int status = QZ_SUCCESS;
    // error is touched only on failure, so an earlier value set by the caller survives a good
    // write.
    if (!put(bytes.data(), bytes.size())) {
      *error = QZ_ERROR_WRITE_FAIL;
      status = QZ_FAILURE;
    }
    if (verbose_ >= 2) {
      std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", "flagsextract_save_edit");
      std::fprintf(stderr, "dbg2  Return values:\n");
      std::fprintf(stderr, "dbg2       error:      %d\n", *error);
      std::fprintf(stderr, "dbg2  Return status:\n");
      std::fprintf(stderr, "dbg2       status:  %d\n", status);
    }
    return status;
  }

  // Flushes buffered records; a write error can show only here.
  bool finish() {
    // ferror also catches a failure left on the stream by an earlier write, which a successful
    // flush would not show.
    if (out_ != nullptr && (std::fflush(out_) != 0 || std::ferror(out_))) failed_ = true;
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  // Borrowed from the OutputFile in main and never closed here, so that object must outlive the
  // writer.
  std::FILE *out_;
  int verbose_;
  bool failed_ = false;
};

// The edits of one survey ping, by the rules of -M and the edit mode.
void extract_ping(EsfWriter &writer, Counts &counts, double time_d, int nbath, const char *beamflag, int mode,
                  int edit_mode, int *error) {
  for (int i = 0; i < nbath; ++i) {
    // Where char is signed, a flag byte with its top bit set would turn negative when widened to
    // int; the cast keeps it between 0 and 255.
    const auto flag = static_cast<unsigned char>(beamflag[i]);
    // The three classes exclude one another and the order matters: a clear flag bit means good,
    // and only beams with the bit set are tested for null. What remains is flagged for one or more
    // reasons.
    if ((flag & QZ_FLAG_FLAG) == 0) {
      ++counts.good;
      // Good beams are written when all beams are wanted, or when the header makes missing beams
      // null, since a good beam left out would then be read as null. Mode 5 gets here through
      // edit_mode, as does mode 4 for the two formats singled out in edit_mode_for.
      if (mode == 3 || edit_mode == QZ_ESF_MODE_IMPLICIT_NULL) {
        writer.save_edit(time_d, i, QZ_ESF_UNFLAG, error);
        ++counts.good_written;
      }
    } else if (qz_beam_check_flag_null(flag)) {
      ++counts.null;
      // The mirror case: with good beams implicit, a null beam left out would pass for good. Mode
      // 2 writes null beams as well, but under an explicit header. In mode 1 neither test holds,
      // so only flagged beams give edits.
      if (mode == 2 || mode == 3 || edit_mode == QZ_ESF_MODE_IMPLICIT_GOOD) {
        writer.save_edit(time_d, i, QZ_ESF_ZERO, error);
        ++counts.null_written;
      }
    } else {
      ++counts.flagged;
      // A beam flagged for several reasons gives one edit per reason.
      if (flag & QZ_FLAG_MANUAL) {
        // These tests are independent, not an else chain: a beam with the manual and filter bits
        // gives two records with the same time and beam and different actions.
        writer.save_edit(time_d, i, QZ_ESF_FLAG_MANUAL, error);
        ++counts.manual;
      }
      if (flag & QZ_FLAG_FILTER) {
        writer.save_edit(time_d, i, QZ_ESF_FLAG_FILTER, error);
        ++counts.filter;
      }
      if (flag & QZ_FLAG_SONAR) {
        writer.save_edit(time_d, i, QZ_ESF_FLAG_SONAR, error);
        ++counts.sonar;
      }
    }
  }
}

// Everything goes to stderr because the edit list itself may be going to standard output.
void print_totals(int mode, int edit_mode, const Counts &c) {
  if (mode >= 1 && mode <= 6) std::fputs(kModeLines[mode], stderr);
  std::fprintf(stderr, "\nData records:\n");
  std::fprintf(stderr, "\t%d input data records\n", c.records);
  std::fprintf(stderr, "\nBeam flag read totals:\n");
  std::fprintf(stderr, "\t%d beams ok\n", c.good);
  std::fprintf(stderr, "\t%d beams null\n", c.null);
  // Printed under both the read and the write totals, since flagged beams are handed to the writer
  // in every mode.
  const auto flagged_lines = [&c] {
    std::fprintf(stderr, "\t%d beams flagged\n", c.flagged);
    std::fprintf(stderr, "\t\t%d beams flagged manually\n", c.manual);
    std::fprintf(stderr, "\t\t%d beams flagged by filter\n", c.filter);
    std::fprintf(stderr, "\t\t%d beams flagged by sonar\n", c.sonar);
  };
  flagged_lines();
  if (edit_mode == QZ_ESF_MODE_IMPLICIT_NULL)
    std::fprintf(stderr, "\nESF mode: implicit NULL beams\n");
  else if (edit_mode == QZ_ESF_MODE_IMPLICIT_GOOD)
    std::fprintf(stderr, "\nESF mode: implicit GOOD beams\n");
  else
    std::fprintf(stderr, "\nESF mode: no implicit beams\n");
  std::fprintf(stderr, "Beam flag write totals:\n");
  std::fprintf(stderr, "\t%d beams ok\n", c.good_written);
  std::fprintf(stderr, "\t%d beams null\n", c.null_written);
  flagged_lines();
}

// Despite the name it handles both kinds: positive errors are printed as fatal with the last time,
// negative ones as nonfatal. The caller filters out no error and end of file beforehand.
void report_nonfatal(int error, const Counts &counts, const int time_i[7]) {
  const char *message = nullptr;
  qz_error(0, error, &message);
  if (error > 0) {
    std::fprintf(stderr, "\nFatal SONARCORE Error:\n%s\n", message);
    std::fprintf(stderr, "Last Good Time: %d %d %d %d %d %d %d\n", time_i[0], time_i[1], time_i[2], time_i[3],
                 time_i[4], time_i[5], time_i[6]);
  } else if (error == QZ_ERROR_SPEED_TOO_SMALL || (error <= QZ_ERROR_SUBBOTTOM && error >= QZ_ERROR_OTHER)) {
    std::fprintf(stderr, "\nNonfatal SONARCORE Error:\n%s\n", message);
    std::fprintf(stderr, "Input Record: %d\n", counts.records);
    std::fprintf(stderr, "Time: %d %d %d %d %d %d %d\n", time_i[0], time_i[1], time_i[2], time_i[3], time_i[4],
                 time_i[5], time_i[6]);
  } else {
    std::fprintf(stderr, "\nNonfatal SONARCORE Error:\n%s\n", message);
    std::fprintf(stderr, "Number of good records so far: %d\n", counts.records);
  }
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  qzu::Controls c;
  // Defaults are loaded first, then overridden below, and the option scan comes last so that the
  // command line has the final word. Changing this order would let the defaults win.
  c.load();
  // Every ping of the whole file, whatever the user's defaults say.
  c.pings = 1;
  c.bounds[0] = -360.0;
  c.bounds[1] = 360.0;
  c.bounds[2] = -90.0;
  c.bounds[3] = 90.0;
  constexpr int kBegin[7] = {1962, 2, 21, 10, 30, 0, 0};
  constexpr int kEnd[7] = {2062, 2, 21, 10, 30, 0, 0};
  std::copy(std::begin(kBegin), std::end(kBegin), c.btime_i);
  std::copy(std::begin(kEnd), std::end(kEnd), c.etime_i);
  c.speedmin = 0.0;
  c.timegap = 1000000000.0;

  std::string read_file = "stdin";
  std::string output;
  int mode = 1;
  // Only the value 1 has an effect, and only for the QZF_OMGHDCSJ format.
  int kluge = 0;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'B':
      case 'b':
        frame.time_value(opt, c.btime_i);
        break;
      case 'E':
        frame.time_value(opt, c.etime_i);
        break;
      case 'F':
      case 'f':
        frame.int_value(opt, c.format);
        break;
      case 'I':
      case 'i':
        frame.name_value(opt, read_file);
        break;
      case 'K':
      case 'k':
        frame.int_value(opt, kluge);
        break;
      case 'M':
      case 'm':
        frame.int_value(opt, mode, 1, 6);
        break;
      case 'O':
      case 'o':
        frame.name_value(opt, output);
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
        std::fprintf(stderr, "dbg2       mode:\t   %d\n", mode);
        std::fprintf(stderr, "dbg2       kluge:\t   %d\n", kluge);
      }))
    return *code;

  const int verbose = frame.verbose();
  int error = QZ_ERROR_NONE;
  frame.add_output(output);
  // Checked before the reader or the output is opened, with the input file passed in for the
  // check.
  if (auto refused = frame.refuse_overwrite({read_file})) return *refused;

  // A format given with -F skips the guess. A failed guess ends the program here only if the file
  // could not be opened; otherwise qz_read_init gets to judge the file.
  if (c.format == 0 && qz_get_format(verbose, read_file.c_str(), nullptr, &c.format, &error) != QZ_SUCCESS &&
      error == QZ_ERROR_OPEN_FAIL)
    return frame.format_guess_failed(error, read_file);

  void *sonar = nullptr;
  double btime_d = 0.0, etime_d = 0.0;
  int beams_bath = 0, beams_amp = 0, pixels_ss = 0;
  if (qz_read_init(verbose, read_file.c_str(), c.format, c.pings, c.lonflip, c.bounds, c.btime_i, c.etime_i, c.speedmin,
                   c.timegap, &sonar, &btime_d, &etime_d, &beams_bath, &beams_amp, &pixels_ss, &error) != QZ_SUCCESS) {
    return frame.read_init_failed(error, read_file);
  }

  qzswath::Arrays arrays;
  if (arrays.register_with(verbose, sonar, &error) != QZ_SUCCESS) {
    // A separate variable for closing, so that the error reported below is still the one from
    // registering the arrays.
    int close_error = 0;
    qz_close(verbose, &sonar, &close_error);
    return frame.arrays_failed(error);
  }

  qzu::OutputFile esf;
  // An empty name becomes "-", which stands for standard output.
  if (!esf.open(output.empty() ? "-" : output)) {
    std::fprintf(stderr, "\nEdit Save File <%s> not initialized for writing\n", output.c_str());
    int close_error = 0;
    qz_close(verbose, &sonar, &close_error);
    return frame.terminate(QZ_ERROR_OPEN_FAIL);
  }

  const int edit_mode = edit_mode_for(mode, c.format);
  EsfWriter writer(esf.get(), verbose);
  const auto header = qzesf::header(edit_mode, kProgram.name);
  // The header has to precede all records. If it cannot be written, the positive error keeps the
  // read loop from starting.
  if (!writer.put(header.data(), header.size())) error = QZ_ERROR_WRITE_FAIL;

  Counts counts;
  void *store = nullptr;
  int kind = 0;
  int time_i[7] = {};
  double time_d = 0.0, navlon = 0.0, navlat = 0.0, speed = 0.0, heading = 0.0, distance = 0.0;
  double altitude = 0.0, sonardepth = 0.0;
  int nbath = 0, namp = 0, nss = 0;
  char comment[QZ_COMMENT_MAXLINE] = {};
  // Negative errors are nonfatal and reading goes on; a positive one ends the loop, be it end of
  // file, a fatal read error or a failed write in extract_ping.
  while (error <= QZ_ERROR_NONE) {
    error = QZ_ERROR_NONE;
    qz_get_all(verbose, sonar, &store, &kind, time_i, &time_d, &navlon, &navlat, &speed, &heading, &distance, &altitude,
               &sonardepth, &nbath, &namp, &nss, arrays.beamflag, arrays.bath, arrays.amp, arrays.bathacrosstrack,
               arrays.bathalongtrack, arrays.ss, arrays.ssacrosstrack, arrays.ssalongtrack, comment, &error);
    // Counted before the errors below are sorted out, so a survey ping with a nonfatal error is
    // included even if it gives no edits. Comments and other record kinds are not.
    if (kind == QZ_DATA_DATA && error <= QZ_ERROR_NONE) counts.records += c.pings;
    // These conditions say where a ping lies, not that its data is bad, so its flags are still
    // extracted. Any other nonfatal error makes the test below skip the ping.
    if (error == QZ_ERROR_TIME_GAP || error == QZ_ERROR_OUT_BOUNDS || error == QZ_ERROR_OUT_TIME) error = QZ_ERROR_NONE;
    if (verbose >= 1 && error != QZ_ERROR_NONE && error != QZ_ERROR_READ_EOF) report_nonfatal(error, counts, time_i);

    if (kind == QZ_DATA_DATA && error == QZ_ERROR_NONE) {
      // Format 151 files written with a beam shift hold each flag one beam late.
      if (c.format == QZF_OMGHDCSJ && kluge == 1 && nbath > 0) {
        // Moves every flag down one beam and nulls the last, which has no successor: flags a, b,
        // c, d become b, c, d, null. Going upwards matters, as each value is read before it is
        // overwritten. The nbath test above keeps the last index from being -1.
        for (int i = 0; i + 1 < nbath; ++i) arrays.beamflag[i] = arrays.beamflag[i + 1];
        arrays.beamflag[nbath - 1] = static_cast<char>(QZ_FLAG_NULL);
      }
      extract_ping(writer, counts, time_d, nbath, arrays.beamflag, mode, edit_mode, &error);
    }
  }

  // Saved because qz_close is given the same error variable, and the reason the loop ended is
  // still needed below.
  const int read_error = error;
  qz_close(verbose, &sonar, &error);
  // Flushing comes before the commit, so that a late write failure is known by the time the result
  // is reported.
  bool written = writer.finish();
  // A file that gave no survey record is not a swath file of this format:
  // an empty edit list would pass for one that has nothing to say.
  const bool nothing_read = counts.records == 0 && read_error == QZ_ERROR_READ_EOF;
  // Zero records alone is not enough: a header that failed to write also leaves the count at 0,
  // but then the error is not end of file and the failure is reported as a write error.
  if (nothing_read) {
    std::fprintf(stderr, "\nNo survey data records read from <%s>: edit save file not written\n", read_file.c_str());
    esf.discard();
  } else if (!esf.commit()) {
    written = false;
  }
  if (!written) {
    // A truncated edit list would silently drop edits when applied.
    std::fprintf(stderr, "\nEdit Save File <%s> could not be written\n",
                 output.empty() ? "standard output" : output.c_str());
  }

  if (verbose >= 4) {
    int list_error = 0;
    qz_memory_list(verbose, &list_error);
  }
  if (verbose >= 1) print_totals(mode, edit_mode, counts);
  // The totals are printed even after a failure. A write failure takes precedence over missing
  // data in the exit status.
  if (!written) return frame.terminate(QZ_ERROR_WRITE_FAIL);
  if (nothing_read) return frame.terminate(QZ_ERROR_MISSING_DATA);
  return error;
}
