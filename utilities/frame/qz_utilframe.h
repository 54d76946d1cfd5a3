// The frame every command-line utility shares: option scanning, help and
// version lines, the dbg2 trace block, the input walk and the ending.
//
//   qzu::Frame frame(kProgram, argc, argv);
//   frame.scan([&](const qzu::Option &opt) { switch (opt.letter) { ... } });
//   if (auto code = frame.start([&](const qzu::Dbg2 &d) { d("verbose", frame.verbose()); }))
//     return *code;
//   ... work ...
//   return frame.finish(status, error);
#ifndef QZ_UTILFRAME_H
#define QZ_UTILFRAME_H

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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
  bool usage_to_stderr = false;     // the bad-option usage message ignores `stream`
  bool version_to_stdout = false;   // the two version lines ignore `stream`
  bool terminated_after_usage = true;
  bool memory_list = true;          // qz_memory_list at verbose 4 and above
  bool completion_lines = true;     // dbg2 ending lines at verbose 2 and above
  int dbg2_column = 12;             // width of "name:" plus blanks in the dbg2 block
};

// One option as the scanner found it. `letter` is 0 for a long option
// without a short equivalent; `long_index` is -1 for a short option.
struct Option {
  char letter = 0;
  int long_index = -1;
  std::string_view name;   // long option name, empty for short options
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

 private:
  std::optional<Option> next_long(const char *word);
  void complain(const char *fmt, ...) const;

  int argc_;
  char **argv_;
  std::string_view optstring_;
  std::span<const LongOption> long_options_;
  bool permute_;
  int index_ = 1;           // word being scanned
  const char *group_ = nullptr;  // rest of a group of short options
  bool bad_ = false;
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
  // the exit status to end with (2, or the library's error code).
  int datalist_failed(const std::string &name) const;
  int read_init_failed(int error, const std::string &file) const;
  // The format guess could not look at the file (it is missing or a folder).
  int format_guess_failed(int error, const std::string &file) const;
  int arrays_failed(int error) const;

  // The ending: memory listing at verbose 4 and above, completion lines at
  // verbose 2 and above; returns `error` as the exit status.
  int finish(int status, int error) const;

  int verbose() const { return verbose_; }
  bool help() const { return help_; }
  bool bad() const { return bad_; }
  const char *invocation() const { return argv_[0]; }
  const ProgramSpec &spec() const { return spec_; }
  // The frame's stream, fixed by the verbose level once scanning is done.
  std::FILE *out() const;

 private:
  const ProgramSpec &spec_;
  int argc_;
  char **argv_;
  int verbose_ = 0;
  bool help_ = false;
  bool bad_ = false;
};

// Option arguments, read the way scanf reads them: a value that does not
// convert leaves the target as it was. Each returns true when it converted.
bool read_int(const char *arg, int &value);
bool read_double(const char *arg, double &value);
// The first blank-free run of at most `max` characters ("%1023s").
bool read_name(const char *arg, std::string &value, std::size_t max = 1023);

}  // namespace qzu

#endif
