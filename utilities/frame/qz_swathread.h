// Helpers of the listing and conversion programs (swathstats, swathtable,
// swathconvert, swathapply, tracktable): one swath file read record by
// record, and outputs (swath files and others) that appear only when they
// are complete.
//
//   qzu::SwathFile in;
//   if (auto code = in.open(frame, file, lonflip)) return *code;
//   qzu::Record r;
//   while (in.next(r)) if (r.kind == QZ_DATA_DATA) ...
//   if (auto code = in.close(frame)) return *code;
//
//   qzu::OutputFile out;
//   if (!out.open(name)) ...                 // a temporary file beside `name`
//   std::fprintf(out.get(), ...);
//   if (!out.commit()) ...                   // checked close, then rename
//
// Conventions: messages go to standard error; a failure ends the program
// with a non-zero status (the library's error code where there is one, else
// QZ_ERROR_OPEN_FAIL or QZ_ERROR_WRITE_FAIL) after "Program <NAME>
// Terminated"; -H/--help prints the help and exits 0; -V raises the verbose
// level; a bad option exits 9.
#ifndef QZ_SWATHREAD_H
#define QZ_SWATHREAD_H

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "qz_utilframe.h"
#include "sonarcore/qz_status.h"

namespace qzu {

// One record as qz_get_all gives it. The arrays are the file's registered
// arrays and hold until the next read.
struct Record {
  int kind = 0;
  int error = 0;
  void *store = nullptr;
  int time_i[7] = {};
  double time_d = 0.0;
  double navlon = 0.0, navlat = 0.0, speed = 0.0, heading = 0.0, distance = 0.0;
  double altitude = 0.0, sonardepth = 0.0;
  int nbath = 0, namp = 0, nss = 0;
  const char *beamflag = nullptr;
  const double *bath = nullptr, *amp = nullptr, *bathacrosstrack = nullptr, *bathalongtrack = nullptr;
  const double *ss = nullptr, *ssacrosstrack = nullptr, *ssalongtrack = nullptr;
  const char *comment = nullptr;

  // A record the reader could not make out gives no kind, and the store
  // still holds the record before it: copied on, that one would be there
  // twice.
  bool unreadable() const { return kind == QZ_DATA_NONE && error < QZ_ERROR_NONE; }
};

// A swath file open for reading with every record let through: no bounds,
// no time window, no speed limit, no time-gap test; only `lonflip` is the
// caller's.
class SwathFile {
 public:
  SwathFile();
  ~SwathFile();
  SwathFile(const SwathFile &) = delete;
  SwathFile &operator=(const SwathFile &) = delete;

  // Opens the file and registers its arrays. On failure prints the frame's
  // message and returns the exit status.
  std::optional<int> open(const Frame &frame, const InputFile &file, int lonflip);
  // The next record of any kind; false at the end of the data or on a
  // fatal error (see error()).
  bool next(Record &r);
  // QZ_ERROR_READ_EOF after a clean end.
  int error() const { return error_; }
  void *descriptor() const { return sonar_; }
  int beams_bath() const { return beams_bath_; }
  int beams_amp() const { return beams_amp_; }
  int pixels_ss() const { return pixels_ss_; }
  // Closes; a fatal read error other than end of data, or a failing close,
  // prints a message and gives the exit status.
  std::optional<int> close(const Frame &frame);

 private:
  struct Arrays;
  void *sonar_ = nullptr;
  Arrays *arrays_ = nullptr;
  std::string path_;
  int error_ = 0;
  int beams_bath_ = 0, beams_amp_ = 0, pixels_ss_ = 0;
  char *comment_ = nullptr;
};

// Named outputs go through qzu::OutputFile of the frame (qz_utilframe.h).

// A name in the folder of `final_name` that no file has yet, made (empty)
// so nobody else takes it; empty when that fails.
std::string temp_name_beside(const std::string &final_name);

// A swath file written through the library in a temporary folder beside
// `name`, under its own name, and moved beside by finish() with every
// companion file the format wrote with it; what written_in_place() names
// is written as it is. Unless finished, the output is closed and the folder
// removed.
class SwathOutput {
 public:
  SwathOutput() = default;
  SwathOutput(const SwathOutput &) = delete;
  SwathOutput &operator=(const SwathOutput &) = delete;
  ~SwathOutput();
  // False with `error` set when no temporary can be made or the library
  // cannot open it in `format`.
  bool open(int verbose, const std::string &name, int format, int *error);
  void *descriptor() const { return sonar_; }
  void *store() const { return store_; }
  // Closes and renames; false with `error` set when either fails.
  bool finish(int verbose, int *error);

 private:
  void *sonar_ = nullptr;
  void *store_ = nullptr;
  std::filesystem::path folder_, beside_, main_;  // folder_ empty: written in place
};

// "\n<what>: <name>\n" on standard error, then the frame's termination;
// returns `code`.
int fail(const Frame &frame, int code, const std::string &what, const std::string &name);

// The end of a program that writes to standard output: flushes it and
// gives the frame's ending, or, when a write failed (`written` false) or
// the flush fails, "Unable to write to standard output" and
// QZ_ERROR_WRITE_FAIL.
int finish_stdout(const Frame &frame, bool written);

}  // namespace qzu

#endif
