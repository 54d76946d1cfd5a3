// The frame every command-line utility shares: option scanning, help and
// version lines, the dbg2 trace block, the input walk and the ending.
//
//   qzu::Frame frame(kProgram, argc, argv);
//   frame.scan([&](const qzu::Option &opt) { switch (opt.letter) { ... } });
//   if (auto code = frame.start([&](const qzu::Dbg2 &d) { d("verbose", frame.verbose()); }))
//     return *code;
//   ... work ...
//   return frame.finish(status, error);
//
// What every program gets from the frame without asking: -H and --help
// (help on standard output, exit 0) even where its option string or table
// lacks them; a word that is not an option is a usage error (exit 9); a
// failed write to standard output, seen when the program ends, is "Unable to
// write the results" and exit 5; memory run out where the program does not
// catch it is "Out of memory" and exit 1, its temporary files removed.
//
// What a program asks for (all optional, older programs keep working):
//   - strict option values: frame.int_value(opt, n, 1, 100) and friends
//     report a value that does not convert or is out of range and make
//     start() (or bad()) end the run as after a bad option, exit 9;
//   - whole file names: frame.name_value(opt, path), blanks and all;
//   - outputs that destroy nothing: frame.add_output(path) before the input
//     is read (the walk then refuses an input that is an output, as does
//     frame.refuse_overwrite({inputs})), and qzu::OutputFile to write it:
//     a temporary file beside the target, renamed over it by commit() only
//     when every write and the close succeeded.
#ifndef QZ_UTILFRAME_H
#define QZ_UTILFRAME_H

#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qzu {

// One entry of a long-option table. A non-zero `letter` makes the option
// reach the handler as that short letter too, so --input=x and -Ix share
// one code path.
struct LongOption {
  const char *name;
  bool has_arg;
  char letter = 0;
};

// Where the frame's own lines go.
enum class Stream {
  Stderr,        // always standard error
  StdoutBelow2,  // standard output at verbose 0 and 1, standard error from 2 up
};

struct ProgramSpec {
  const char *name;         // as messages print it
  const char *description;  // printed with -H
  const char *usage;        // the usage line
  const char *optstring;    // getopt style: a letter followed by ':' takes an argument
  std::span<const LongOption> long_options = {};
  Stream stream = Stream::Stderr;
  bool usage_to_stderr = false;    // the bad-option usage message ignores `stream`
  bool version_to_stdout = false;  // the two version lines ignore `stream`
  bool terminated_after_usage = true;
  bool memory_list = true;       // qz_memory_list at verbose 4 and above
  bool completion_lines = true;  // dbg2 ending lines at verbose 2 and above
  int dbg2_column = 12;          // width of "name:" plus blanks in the dbg2 block
};

// One option as the scanner found it. `letter` is 0 for a long option
// without a short equivalent; `long_index` is -1 for a short option.
struct Option {
  char letter = 0;
  int long_index = -1;
  std::string_view name;  // long option name, empty for short options
  const char *arg = nullptr;
};

// The getopt-style scanner on its own, for code that needs no frame.
class Scanner {
 public:
  Scanner(int argc, char **argv, const char *optstring, std::span<const LongOption> long_options = {});
  // Next option, or nothing at the end of scanning. A bad option prints its
  // message on standard error, sets bad() and scanning goes on.
  std::optional<Option> next();
  bool bad() const { return bad_; }
  // The first word met that is not an option (skipped, ending the scan or
  // after "--"), or null.
  const char *stray() const { return stray_; }

 private:
  std::optional<Option> next_long(const char *word);
  void complain(const char *fmt, ...) const;

  int argc_;
  char **argv_;
  std::string_view optstring_;
  std::span<const LongOption> long_options_;
  bool permute_;
  int index_ = 1;                // word being scanned
  const char *group_ = nullptr;  // rest of a group of short options
  bool bad_ = false;
  const char *stray_ = nullptr;
};

// Lines of the dbg2 control block: "dbg2", seven blanks, "name:" padded to
// the program's column, then the value.
class Dbg2 {
 public:
  Dbg2(std::FILE *out, int column) : out_(out), column_(column) {}
  void operator()(std::string_view name, int value) const;
  void operator()(std::string_view name, bool value) const { (*this)(name, int{value}); }
  void operator()(std::string_view name, double value) const;
  void operator()(std::string_view name, const char *value) const;
  void operator()(std::string_view name, const std::string &value) const { (*this)(name, value.c_str()); }
  template <typename T>
  void array(std::string_view name, std::span<const T> values) const {
    for (std::size_t i = 0; i < values.size(); ++i)
      (*this)(std::string(name) + "[" + std::to_string(i) + "]", values[i]);
  }

 private:
  void label(std::string_view name) const;
  std::FILE *out_;
  int column_;
};

// The user's default control values, in qz_defaults order.
struct Controls {
  int format = 0;
  int pings = 0;
  int lonflip = 0;
  double bounds[4] = {};
  int btime_i[7] = {};
  int etime_i[7] = {};
  double speedmin = 0.0;
  double timegap = 0.0;

  void load();  // qz_defaults with verbose 0
  void trace(const Dbg2 &d) const;
};

// One data file of the input, with the format and weight its list gives.
struct InputFile {
  std::string path;
  int format = 0;
  double weight = 1.0;
};

class Frame {
 public:
  Frame(const ProgramSpec &spec, int argc, char **argv);

  // Scans the whole command line. -V/-v (and --verbose) raise the verbose
  // level and -H/-h (and --help) set help, where the option string or table
  // has them; every other option goes to `handler` as it comes.
  void scan(const std::function<void(const Option &)> &handler);

  // The standard start after scanning: usage message and exit 9 after a bad
  // option; version lines at verbose 1 or with help; the dbg2 block from
  // verbose 2; description and usage with help, exit 0. Returns the exit
  // status when the program is to stop here.
  std::optional<int> start(const std::function<void(const Dbg2 &)> &controls);

  // The pieces of start(), for programs that order them differently.
  int usage_error() const;  // prints the usage message; returns 9
  void print_version() const;
  void print_dbg2(const std::function<void(const Dbg2 &)> &controls, bool headings = true) const;
  void print_help() const;

  // "\nProgram <name> Terminated\n" on `to` (standard error by default);
  // returns `code` for the caller to exit with.
  int terminate(int code, std::FILE *to = stderr) const;

  // Walks the input: a format of 0 is guessed from the name first; a
  // negative format opens the name as a datalist and hands on each data file
  // it lists, nested lists included; any other format hands on the name
  // itself. `each` returns an exit status to stop the walk with, or nothing
  // to go on. Returns that status, or 2 when the datalist (or the file whose
  // format is read from its first bytes) cannot be opened.
  std::optional<int> walk_input(const std::string &input, int &format, int look_processed,
                                const std::function<std::optional<int>(const InputFile &)> &each) const;

  // Failures of the input walk: the frame's messages on standard error, then
  // the exit status to end with (2, or the library's error code). The two
  // that name a file add a line saying what is wrong with it, when it is
  // missing, a folder or empty.
  int datalist_failed(const std::string &name) const;
  int read_init_failed(int error, const std::string &file) const;
  // The format guess could not look at the file (it is missing or a folder).
  int format_guess_failed(int error, const std::string &file) const;
  int arrays_failed(int error) const;

  // The ending: memory listing at verbose 4 and above, completion lines at
  // verbose 2 and above; returns `error` as the exit status.
  int finish(int status, int error) const;

  // Strict option values. Each converts the whole argument (blanks around
  // it allowed; numbers in decimal only, so "0x10", "inf" and "nan" are
  // refused) and checks its range; a value that fails is reported on
  // standard error naming the option ("<program>: option -N: \"abc\" is not
  // a whole number from 1 to 5") and marks the run bad, so that start(), or
  // the program's own check of bad(), ends it with the usage message and
  // exit 9. The target keeps its value on failure.
  bool int_value(const Option &opt, int &value, int lo = INT_MIN, int hi = INT_MAX);
  bool double_value(const Option &opt, double &value, double lo = -HUGE_VAL, double hi = HUGE_VAL);
  // Numbers separated by '/': at least `min` of them, at most values.size().
  // Returns how many were read (0 on failure); the rest keep their values.
  std::size_t doubles_value(const Option &opt, std::span<double> values, std::size_t min);
  std::size_t ints_value(const Option &opt, std::span<int> values, std::size_t min);
  // An area "west/east/south/north": four coordinates as read_coordinate()
  // takes them, west not above east and south not above north (an area
  // turned round holds nothing). The bounds keep their values on failure.
  bool bounds_value(const Option &opt, double bounds[4]);
  // A time "year/month/day/hour/minute/second": the fields given (at least
  // the year) replace the first of time_i[0..5]; time_i[6] becomes 0.
  bool time_value(const Option &opt, int time_i[7]);
  // The whole argument as a file name; an empty one is refused.
  bool name_value(const Option &opt, std::string &value);
  // Reports `opt` as bad with what it expects ("a number from 0 to 14").
  void reject(const Option &opt, const std::string &expected);

  // Outputs of the run. Once named here, an input that is the same file (by
  // device and inode, so "./x" and links count) is refused by walk_input
  // and by refuse_overwrite(), before anything is written.
  void add_output(const std::string &path);
  // Message "Output file <o> is the input file <i>" and exit 2 when one of
  // the outputs is one of `inputs`; nothing otherwise.
  std::optional<int> refuse_overwrite(std::initializer_list<std::string> inputs) const;
  std::optional<int> refuse_overwrite(const std::vector<std::string> &inputs) const;
  // "Unable to write the results to <name>" and exit 5.
  int write_failed(const std::string &name) const;

  int verbose() const { return verbose_; }
  bool help() const { return help_; }
  bool bad() const { return bad_ || rejected_; }
  const char *invocation() const { return argv_[0]; }
  const ProgramSpec &spec() const { return spec_; }
  // The frame's stream, fixed by the verbose level once scanning is done.
  std::FILE *out() const;

 private:
  const ProgramSpec &spec_;
  int argc_;
  char **argv_;
  std::string optstring_;  // the program's, with H added when it has neither H nor h
  int verbose_ = 0;
  bool help_ = false;
  bool bad_ = false;
  bool rejected_ = false;
  std::vector<std::string> outputs_;
};

// Two names of one file (same device and inode). False when either cannot
// be looked at, so a name not yet made is never the same as an input.
bool same_file(const std::string &a, const std::string &b);

// True when `path` names something that exists but is no regular file: a
// device or a pipe (/dev/null, /dev/full), written as it is, since a file
// renamed over it would take its place; a folder, which then fails to open.
bool written_in_place(const std::string &path);

// Temporary files and folders made beside the user's data: when SIGINT,
// SIGTERM, SIGHUP or SIGXFSZ ends the run, the ones still held are removed
// (a folder with the files in it) and the signal then ends the run as it
// would have. A signal ignored when the first is held stays ignored.
// OutputFile, SwathOutput and temp_name_beside hold theirs; release a name
// once it is renamed or removed.
void hold_temporary(const std::string &path, bool folder = false);
void release_temporary(const std::string &path);

// One output written so that a failed run destroys nothing. A regular file,
// or a name not yet made, is written to a temporary file beside it (links
// are followed, so the file they lead to is replaced) and renamed over it
// by commit(); "-" is standard output, and devices and pipes are written in
// place. Until commit() the target is untouched; an output dropped without
// commit() leaves no file behind.
//
//   qzu::OutputFile out;
//   if (!out.open(name)) -> cannot be made (errno says why)
//   std::fprintf(out.get(), ...);
//   if (!out.commit()) return frame.write_failed(name);
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;

  bool open(const std::string &path);
  std::FILE *get() const { return file_; }
  bool is_open() const { return file_ != nullptr; }
  const std::string &path() const { return path_; }
  // Where the output is written until commit(): the temporary file, or the
  // target itself where written in place. Another program may write it
  // there by name; commit() still renames it.
  const std::string &written_path() const { return temp_.empty() ? path_ : temp_; }
  // Flushes and closes, checking every step, then renames the temporary
  // file over the target. False (the temporary removed, errno set) when any
  // of it failed, or when a write failed earlier.
  bool commit();
  // Drops the output: the temporary file goes, the target stays as it was.
  void discard();

 private:
  std::FILE *file_ = nullptr;
  std::string path_;    // as named
  std::string target_;  // the file replaced (a link's destination)
  std::string temp_;    // empty when written in place
  bool replaces_ = false;  // the temporary goes over an existing file
};

// Flushes `out` and checks it; on failure prints "\nUnable to write the
// results\n" once (standard error) and returns false. The frame runs it on
// standard output when the program ends.
bool results_written(std::FILE *out = stdout);
// The caller has said itself that its results could not be written: the
// check at the end then adds no second message.
void results_failure_reported();

// Option arguments: a value that does not convert leaves the target as it
// was. Each returns true when it converted. read_int takes only a whole
// number in an int's range; read_double reads the way scanf reads.
bool read_int(const char *arg, int &value);
bool read_double(const char *arg, double &value);
// Numbers separated by '/', each whole, decimal and finite, as doubles_value takes
// them: at least `min` and at most values.size(). Returns how many were
// read, 0 when the argument does not read so (the values keep theirs).
std::size_t read_numbers(const char *arg, std::span<double> values, std::size_t min);
// One coordinate in degrees as qz_ddmmss_to_degree reads it: degrees, or
// degrees and minutes (and seconds) joined by ':', with an optional
// hemisphere letter, blanks around it allowed. False, and `value` as it
// was, for anything else.
bool read_coordinate(std::string_view text, double &value);
// The first blank-free run of at most `max` characters ("%1023s"). File
// names are better taken whole (Frame::name_value).
bool read_name(const char *arg, std::string &value, std::size_t max = 1023);

}  // namespace qzu

#endif
