/*
 * Turns a program's command line into options and checked values, walks its input files and writes
 * its outputs. Scanner hands words to Frame::scan, which keeps verbose and help for itself and
 * passes the rest to the program's handler; the handler reads values through the *_value methods,
 * which note a bad one and let scanning go on. start() has to follow scan(), because it acts on
 * what scanning found. Outputs given to add_output before walk_input are compared with each input
 * first. A regular output is built in a temporary, held in fixed slots so that a signal or
 * exhausted memory can still remove it, and renamed by commit().
 */
#include "qz_utilframe.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <vector>

#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_datalist.h"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_status.h"

namespace qzu {

// ---- Scanner ---------------------------------------------------------------

Scanner::Scanner(int argc, char **argv, const char *optstring, std::span<const LongOption> long_options)
    : argc_(argc),
      argv_(argv),
      optstring_(optstring != nullptr ? optstring : ""),
      long_options_(long_options),
      // Only programs with long options step over words that are not options.
      permute_(!long_options.empty() && std::getenv("POSIXLY_CORRECT") == nullptr) {}

// Starts with argv[0] as typed; with no argv[0] the prefix is empty, since printf must not be
// given a null for %s.
void Scanner::complain(const char *fmt, ...) const {
  std::fprintf(stderr, "%s: ", argc_ > 0 && argv_[0] != nullptr ? argv_[0] : "");
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

// Two cursors carry the state between calls: group_ points at the letters left in the current
// word, index_ at the next unread word. With the option string "VF:", the word "-VF12" gives V on
// one call and F with "12" on the next. A bad option is printed, sets bad_ and scanning goes on,
// so one run shows further mistakes too.
std::optional<Option> Scanner::next() {
  for (;;) {
    if (group_ != nullptr && *group_ != '\0') {
      const char c = *group_++;
      // The colon marks an argument in the option string, so it is ruled out as a letter before
      // the search would find it.
      const auto pos = c == ':' ? std::string_view::npos : optstring_.find(c);
      if (pos == std::string_view::npos) {
        complain("unknown option -- %c", c);
        bad_ = true;
        continue;
      }
      Option opt;
      opt.letter = c;
      // In "F:V", F at position 0 is followed by a colon and takes an argument; V at position 2 is
      // the last character, and the size test keeps the look-ahead inside the string.
      const bool takes_arg = pos + 1 < optstring_.size() && optstring_[pos + 1] == ':';
      if (!takes_arg) return opt;
      if (*group_ != '\0') {
        // The rest of the word is the argument, as in "-F12"; when nothing is left, as in "-F 12",
        // the next word is taken.
        opt.arg = group_;
      } else if (index_ < argc_) {
        opt.arg = argv_[index_++];  // the whole next word, even "-V"
      } else {
        complain("option requires an argument -- %c", c);
        bad_ = true;
        group_ = nullptr;
        continue;
      }
      group_ = nullptr;
      return opt;
    }
    group_ = nullptr;
    if (index_ >= argc_) return std::nullopt;
    const char *word = argv_[index_];
    if (std::strcmp(word, "--") == 0) {
      // Words after "--" are bare words, so the first is kept as the stray that Frame::scan
      // refuses. Moving index_ to the end makes a later call return nothing again.
      if (stray_ == nullptr && index_ + 1 < argc_) stray_ = argv_[index_ + 1];
      index_ = argc_;
      return std::nullopt;
    }
    // Help by its long name, in programs whose table does not have it.
    if (std::strcmp(word, "--help") == 0 && optstring_.find('H') != std::string_view::npos &&
        std::none_of(long_options_.begin(), long_options_.end(),
                     [](const LongOption &o) { return std::strcmp(o.name, "help") == 0; })) {
      // Scanned as if -H had been typed: Frame::scan recognises it by the letter.
      ++index_;
      Option opt;
      opt.letter = 'H';
      return opt;
    }
    // Without a long table a word such as "--foo" falls through and is read as a group of single
    // letters, the second dash first.
    if (!long_options_.empty() && word[0] == '-' && word[1] == '-') {
      ++index_;
      // An empty result means next_long has already complained and set bad_, so scanning moves on
      // to the next word.
      if (auto opt = next_long(word + 2)) return opt;
      continue;
    }
    // A lone "-" has no letters after the dash and counts as a bare word.
    if (word[0] == '-' && word[1] != '\0') {
      group_ = word + 1;
      ++index_;
      continue;
    }
    // The first bare word is the one reported; later ones do not replace it.
    if (stray_ == nullptr) stray_ = word;
    if (permute_) {
      ++index_;
      continue;
    }
    index_ = argc_;  // the first word that is not an option ends scanning
    return std::nullopt;
  }
}

// Called with index_ already past the word, so an argument in a word of its own is the one at
// index_. The name ends at the first '=': "form=12" is looked up as "form", which can stand for a
// table entry "format", and "12" becomes its argument.
std::optional<Option> Scanner::next_long(const char *word) {
  const char *eq = std::strchr(word, '=');
  const std::string_view typed(word, eq != nullptr ? static_cast<std::size_t>(eq - word) : std::strlen(word));
  // The name is not null-terminated when a value follows it, so messages print it with %.*s, which
  // takes its length as an int.
  const int typed_len = static_cast<int>(typed.size());

  int found = -1;
  bool ambiguous = false;
  for (std::size_t i = 0; i < long_options_.size(); ++i) {
    const std::string_view name(long_options_[i].name);
    if (name == typed) {
      // An exact name wins over prefixes met earlier. With the entries "input" and "in", typing
      // "in" first finds "input" as a prefix, then settles on "in" and clears the doubt.
      found = static_cast<int>(i);
      ambiguous = false;
      break;
    }
    if (!name.starts_with(typed)) continue;
    if (found < 0) {
      found = static_cast<int>(i);
    } else if (long_options_[static_cast<std::size_t>(found)].has_arg != long_options_[i].has_arg) {
      // Prefixes that agree on their argument take the first entry.
      ambiguous = true;
    }
  }
  if (found < 0) {
    complain("unknown option -- %s", word);
    bad_ = true;
    return std::nullopt;
  }
  if (ambiguous) {
    complain("ambiguous option -- %.*s", typed_len, word);
    bad_ = true;
    return std::nullopt;
  }
  const LongOption &entry = long_options_[static_cast<std::size_t>(found)];
  Option opt;
  opt.letter = entry.letter;
  opt.long_index = found;
  opt.name = entry.name;
  if (entry.has_arg) {
    // "--name=" gives an empty argument, not a missing one. Without '=' the whole next word is
    // taken, even if it begins with a dash.
    if (eq != nullptr) {
      opt.arg = eq + 1;
    } else if (index_ < argc_) {
      opt.arg = argv_[index_++];
    } else {
      complain("option requires an argument -- %s", entry.name);
      bad_ = true;
      return std::nullopt;
    }
  } else if (eq != nullptr) {
    complain("option doesn't take an argument -- %.*s", typed_len, word);
    bad_ = true;
    return std::nullopt;
  }
  return opt;
}

// ---- Dbg2 ------------------------------------------------------------------

void Dbg2::label(std::string_view name) const {
  // A string_view need not end in a null, hence the explicit length. The padding counts the name
  // and its colon: "pings" takes 6 places, so a column of 14 adds 8 blanks, while a name that
  // fills the column gets none.
  std::fprintf(out_, "dbg2       %.*s:", static_cast<int>(name.size()), name.data());
  for (int n = static_cast<int>(name.size()) + 1; n < column_; ++n) std::fputc(' ', out_);
}

void Dbg2::operator()(std::string_view name, int value) const {
  label(name);
  std::fprintf(out_, "%d\n", value);
}

void Dbg2::operator()(std::string_view name, double value) const {
  label(name);
  std::fprintf(out_, "%f\n", value);
}

void Dbg2::operator()(std::string_view name, const char *value) const {
  // A null value prints as nothing, since passing a null to %s is undefined.
  label(name);
  std::fprintf(out_, "%s\n", value != nullptr ? value : "");
}

// ---- Controls --------------------------------------------------------------

void Controls::load() {
  // Overwrites the controls passed here, so it has to run before options change them.
  qz_defaults(0, &format, &pings, &lonflip, bounds, btime_i, etime_i, &speedmin, &timegap);
}

void Controls::trace(const Dbg2 &d) const {
  d("format", format);
  d("pings", pings);
  d("lonflip", lonflip);
  d.array<double>("bounds", bounds);
  d.array<int>("btime_i", btime_i);
  d.array<int>("etime_i", etime_i);
  d("speedmin", speedmin);
  d("timegap", timegap);
}

// ---- Frame -----------------------------------------------------------------

namespace {

// True once a failed write to standard output has been told to the user; the check at exit then
// keeps the failure status without a second message.
bool results_reported = false;

void check_results_at_exit() {
  // Runs from atexit, where the status given to exit() can no longer be changed by returning, and
  // calling exit() again is undefined; _exit ends the process at once with the failure code.
  if (!results_written(stdout)) _exit(QZ_ERROR_WRITE_FAIL);
}

// Declared ahead for end_on_terminate; the definition stands with the temporary slots, in the same
// unnamed namespace.
void remove_held_temporaries();

// A plain pointer, so that the terminate handler can print it without allocating. It points at the
// name in the program's spec, which must therefore live as long as the program.
const char *program_name = "";
std::terminate_handler earlier_terminate = nullptr;

bool out_of_memory_pending() {
  // Inside a terminate handler this is the exception nobody caught, and rethrowing it is the way
  // to learn its type. It is null when terminate was called with no exception, which counts as
  // some other failure.
  const std::exception_ptr pending = std::current_exception();
  if (!pending) return false;
  try {
    std::rethrow_exception(pending);
  } catch (const std::bad_alloc &) {
    return true;
  } catch (...) {
  }
  return false;
}

// Memory run out where no code catches it is a failure like any other: a
// message, the temporaries removed and a failure status, not abort's crash
// report and a core. Any other exception nobody catches still aborts.
[[noreturn]] void end_on_terminate() {
  if (out_of_memory_pending()) {
    std::fprintf(stderr, "\nOut of memory\n\nProgram <%s> Terminated\n", program_name);
    // _exit runs no destructors and no exit handlers and flushes no streams, so results still
    // buffered and the held temporaries are dealt with by hand first.
    std::fflush(stdout);
    remove_held_temporaries();
    _exit(QZ_ERROR_NO_MEMORY);
  }
  // The earlier handler is expected not to return; abort covers the case where there is none.
  // SIGABRT then reaches remove_temporaries if that handler was installed.
  if (earlier_terminate != nullptr) earlier_terminate();
  std::abort();
}

// Before the frame allocates anything of its own.
const ProgramSpec &end_out_of_memory_as(const ProgramSpec &spec) {
  program_name = spec.name != nullptr ? spec.name : "";
  // Installed once per process. A second Frame changes the name, but setting the handler again
  // would save end_on_terminate as its own earlier handler and make it call itself without end.
  static const bool installed = (earlier_terminate = std::set_terminate(end_on_terminate), true);
  (void)installed;
  // Handed back so that the call can sit inside the initializer of spec_.
  return spec;
}

}  // namespace

Frame::Frame(const ProgramSpec &spec, int argc, char **argv)
    : spec_(end_out_of_memory_as(spec)),
      argc_(argc),
      argv_(argv),
      optstring_(spec.optstring != nullptr ? spec.optstring : "") {
  if (optstring_.find_first_of("Hh") == std::string::npos) optstring_ += 'H';
  // Results lost on a full disk or a closed pipe must not end as success.
  static const bool registered = std::atexit(check_results_at_exit) == 0;
  (void)registered;
}

// Options reach the handler in command-line order, and a handler that meets a bad value does not
// stop the loop. Each -V adds one to the level, so "-VV" gives two more. Nothing is printed about
// usage here; start() does that afterwards.
void Frame::scan(const std::function<void(const Option &)> &handler) {
  Scanner scanner(argc_, argv_, optstring_.c_str(), spec_.long_options);
  while (auto opt = scanner.next()) {
    // The index test separates a typed -V from a long option whose table entry merely uses the
    // same letter; that one goes to the handler unless it is named "verbose".
    const bool own_verbose = (opt->letter == 'V' || opt->letter == 'v') && opt->long_index < 0;
    const bool own_help = (opt->letter == 'H' || opt->letter == 'h') && opt->long_index < 0;
    if (own_verbose || opt->name == "verbose") {
      ++verbose_;
    } else if (own_help || opt->name == "help") {
      help_ = true;
    } else {
      handler(*opt);
    }
  }
  bad_ = scanner.bad();
  // No program takes bare words: one is a mistake (a forgotten -I, say).
  if (scanner.stray() != nullptr) {
    std::fprintf(stderr, "%s: unexpected argument -- %s\n", argc_ > 0 && argv_[0] != nullptr ? argv_[0] : "",
                 scanner.stray());
    bad_ = true;
  }
}

std::FILE *Frame::out() const {
  // From verbose level 2 the trace moves to standard error, which keeps it out of results on
  // standard output. The choice depends on verbose_, so it is settled only after scan().
  return spec_.stream == Stream::StdoutBelow2 && verbose_ < 2 ? stdout : stderr;
}

int Frame::usage_error() const {
  std::FILE *to = spec_.usage_to_stderr ? stderr : out();
  std::fprintf(to, "usage: %s\n", spec_.usage);
  if (spec_.terminated_after_usage) std::fprintf(to, "\nProgram <%s> Terminated\n", spec_.name);
  // Returned for the caller to exit with; nothing here ends the process.
  return 9;
}

void Frame::print_version() const {
  // With help asked for, the version follows the help text to standard output, so the two stay
  // together when redirected.
  std::FILE *to = spec_.version_to_stdout || help_ ? stdout : out();
  std::fprintf(to, "\nProgram %s\n", spec_.name);
  std::fprintf(to, "QZ-suite Version %s\n", QZ_VERSION);
}

void Frame::print_dbg2(const std::function<void(const Dbg2 &)> &controls, bool headings) const {
  std::FILE *to = out();
  if (headings) {
    std::fprintf(to, "\ndbg2  Program <%s>\n", spec_.name);
    std::fprintf(to, "dbg2  QZ-suite Version %s\n", QZ_VERSION);
  }
  std::fprintf(to, "dbg2  Control Parameters:\n");
  // An empty std::function would throw when called, so a program without controls may pass none.
  if (controls) controls(Dbg2(to, spec_.dbg2_column));
}

// Help asked for is the result of the run.
void Frame::print_help() const {
  std::fprintf(stdout, "\n%s\n", spec_.description);
  std::fprintf(stdout, "\nusage: %s\n", spec_.usage);
}

// An empty result means carry on; a number is the exit status. Bad options are looked at first, so
// "-H" beside an unknown letter ends in the usage error and 9, not in help and 0.
std::optional<int> Frame::start(const std::function<void(const Dbg2 &)> &controls) {
  if (bad()) return usage_error();
  if (verbose_ == 1 || help_) print_version();
  if (verbose_ >= 2) print_dbg2(controls);
  if (help_) {
    print_help();
    return 0;
  }
  return std::nullopt;
}

int Frame::terminate(int code, std::FILE *to) const {
  std::fprintf(to, "\nProgram <%s> Terminated\n", spec_.name);
  return code;
}

namespace {
const char *error_text(int error) {
  // Begins as an empty string so that printing is defined even if the call sets no message.
  const char *message = "";
  qz_error(0, error, &message);
  return message;
}

// What is plainly wrong with an input file, for the line after the
// library's message; empty when nothing is.
std::string input_trouble(const std::string &file) {
  // The checks run from the plainest cause to the least plain and the first hit is reported.
  // strerror is read directly after the failing call, before another call can change errno.
  struct stat st {};
  if (file.size() >= QZ_PATH_MAXLINE)
    return "The file name is too long (" + std::to_string(file.size()) + " characters, at most " +
           std::to_string(QZ_PATH_MAXLINE - 1) + ")";
  if (stat(file.c_str(), &st) != 0) return std::string("The file cannot be read: ") + std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "The file is a folder";
  // Limited to regular files, because pipes and devices also report a size of 0.
  if (S_ISREG(st.st_mode) && st.st_size == 0) return "The file is empty";
  if (access(file.c_str(), R_OK) != 0) return std::string("The file cannot be read: ") + std::strerror(errno);
  return {};
}

void say_trouble(const std::string &file, int error) {
  const std::string trouble = input_trouble(file);
  // A cause found on the file itself wins. The remark about the format is added only when the file
  // looks sound and the library failed to open it or refused its format.
  if (!trouble.empty())
    std::fprintf(stderr, "%s\n", trouble.c_str());
  else if (error == QZ_ERROR_OPEN_FAIL || error == QZ_ERROR_BAD_FORMAT)
    std::fprintf(stderr, "The file is readable but is not in the format given or guessed\n");
}
}  // namespace

// format works both ways: 0 asks for a guess, and the guess is written back to the caller. A
// format of 0 or more means one file with weight 1.0, while a datalist calls `each` per entry
// until one returns a status, which becomes the result. An empty result means that nothing stopped
// the walk.
std::optional<int> Frame::walk_input(const std::string &input, int &format, int look_processed,
                                     const std::function<std::optional<int>(const InputFile &)> &each) const {
  int error = 0;
  // Only a file that cannot be opened ends the run here; after another failure to guess, the walk
  // goes on with the format as the call left it.
  if (format == 0 && qz_get_format(verbose_, input.c_str(), nullptr, &format, &error) != QZ_SUCCESS &&
      error == QZ_ERROR_OPEN_FAIL)
    return format_guess_failed(error, input);
  // Covers the file named on the command line, which may be the datalist itself; its entries are
  // checked one by one as they are read.
  if (auto refused = refuse_overwrite({input})) return refused;
  if (format >= 0) return each(InputFile{input, format, 1.0});
  // Only -1 names a datalist; another negative number is no format at all.
  if (format != QZF_DATALIST) return read_init_failed(QZ_ERROR_BAD_FORMAT, input);

  void *datalist = nullptr;
  if (qz_datalist_open(verbose_, &datalist, input.c_str(), look_processed, &error) != QZ_SUCCESS)
    return datalist_failed(input);
  std::vector<char> path(QZ_PATH_MAXLINE, '\0');
  std::vector<char> dpath(QZ_PATH_MAXLINE, '\0');
  InputFile file;
  std::optional<int> stop;
  // `stop` is tested before the read, so no further entry is taken once one has given a status.
  while (!stop && qz_datalist_read(verbose_, datalist, path.data(), dpath.data(), &file.format, &file.weight, &error) ==
                      QZ_SUCCESS) {
    file.path = path.data();
    stop = refuse_overwrite({file.path});
    if (!stop) stop = each(file);
  }
  // Reached at the end of the list and after a stop alike, so the list is closed in both cases.
  qz_datalist_close(verbose_, &datalist, &error);
  return stop;
}

// Failures go to standard error whatever the frame's stream: a message
// among the results would pass for one.
int Frame::datalist_failed(const std::string &name) const {
  std::fprintf(stderr, "\nUnable to open data list file: %s\n", name.c_str());
  return terminate(2);
}

int Frame::read_init_failed(int error, const std::string &file) const {
  std::fprintf(stderr, "\nSONARCORE Error returned from function <qz_read_init>:\n%s\n", error_text(error));
  std::fprintf(stderr, "\nMultibeam File <%s> not initialized for reading\n", file.c_str());
  say_trouble(file, error);
  return terminate(error);
}

int Frame::format_guess_failed(int error, const std::string &file) const {
  std::fprintf(stderr, "\nSONARCORE Error returned from function <qz_get_format>:\n%s\n", error_text(error));
  std::fprintf(stderr, "\nMultibeam File <%s> not initialized for reading\n", file.c_str());
  say_trouble(file, error);
  return terminate(error);
}

int Frame::arrays_failed(int error) const {
  std::fprintf(stderr, "\nSONARCORE Error allocating data arrays:\n%s\n", error_text(error));
  return terminate(error);
}

// The result is `error`; `status` is only shown in the trace. Programs return this value as their
// ending.
int Frame::finish(int status, int error) const {
  if (spec_.memory_list && verbose_ >= 4) {
    int list_error = 0;
    qz_memory_list(verbose_, &list_error);
  }
  if (spec_.completion_lines && verbose_ >= 2) {
    std::fprintf(out(), "\ndbg2  Program <%s> completed\n", spec_.name);
    std::fprintf(out(), "dbg2  Ending status:\n");
    std::fprintf(out(), "dbg2       status:  %d\n", status);
  }
  return error;
}

// ---- Strict option values ------------------------------------------------------

namespace {

std::string option_label(const Option &opt) {
  // Uses the table's full name, so an option typed as "--form" is reported as "--format" when that
  // is the entry it matched.
  if (opt.long_index >= 0) return "--" + std::string(opt.name);
  return std::string("-") + opt.letter;
}

// The whole of `text` as one decimal number; blanks around it are allowed.
// strtod alone would also take hexadecimal ("0x10" as 16), "inf" and "nan",
// which whole-number options refuse and no option means.
bool whole_double(std::string_view text, double &value) {
  // Copied because strtod needs a terminating null, and a field cut from "1/2/3" ends at a slash
  // instead.
  const std::string s(text);
  const char *p = s.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '\0') return false;
  char *end = nullptr;
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would refuse a good
  // number.
  errno = 0;
  const double v = std::strtod(p, &end);
  if (end == p || errno == ERANGE) return false;
  // Looks at exactly the characters strtod used: "1e3" passes as 1000, "0x10" fails on the x.
  if (std::string_view(p, static_cast<std::size_t>(end - p)).find_first_not_of("0123456789+-.eE") !=
      std::string_view::npos)
    return false;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  // Anything but blanks after the number refuses the whole text, so "5x" is not read as 5. The
  // caller's value is assigned only past this point and keeps its default otherwise.
  if (*end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool whole_int(std::string_view text, long long &value) {
  const std::string s(text);
  const char *p = s.c_str();
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '\0') return false;
  char *end = nullptr;
  errno = 0;
  // Base 10 is fixed, so "010" is ten and not octal eight; "1.5" stops at the point and is refused
  // below. The wide type lets callers test their own range before narrowing.
  const long long v = std::strtoll(p, &end, 10);
  if (end == p || errno == ERANGE) return false;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end != '\0') return false;
  value = v;
  return true;
}

std::string number_text(double v) {
  char text[64];
  // Fifteen significant digits show 0.1 as "0.1" and not with the tail of its binary value.
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

std::string range_text(const char *kind, double lo, double hi, bool integer) {
  const auto show = [integer](double v) {
    return integer ? std::to_string(static_cast<long long>(v)) : number_text(v);
  };
  std::string text = kind;
  // INT_MIN and INT_MAX for whole numbers, and infinities for the others, mean no limit and are
  // left out: 1 to INT_MAX reads "a whole number from 1 up".
  const bool has_lo = integer ? lo > INT_MIN : std::isfinite(lo);
  const bool has_hi = integer ? hi < INT_MAX : std::isfinite(hi);
  if (has_lo && has_hi) return text + " from " + show(lo) + " to " + show(hi);
  if (has_lo) return text + " from " + show(lo) + " up";
  if (has_hi) return text + " up to " + show(hi);
  return text;
}

std::vector<std::string_view> split_slashes(std::string_view text) {
  std::vector<std::string_view> parts;
  // Gives at least one part and keeps empty ones: "1//3" becomes "1", "" and "3", and empty text
  // becomes one empty part. The parts are views into `text`, so they last no longer than it does.
  for (;;) {
    const auto slash = text.find('/');
    parts.push_back(text.substr(0, slash));
    if (slash == std::string_view::npos) return parts;
    text.remove_prefix(slash + 1);
  }
}

// Reads `min` to values.size() values separated by '/' through `parse`;
// nothing is stored unless every one parses.
template <typename T, typename Parse>
std::optional<std::size_t> slash_values(const char *arg, std::span<T> values, std::size_t min, Parse parse) {
  const auto parts = split_slashes(arg != nullptr ? arg : "");
  std::vector<T> read(parts.size());
  // The count is settled before parsing, so a list that is too long never reaches the copy into
  // `values`.
  bool ok = parts.size() >= min && parts.size() <= values.size();
  for (std::size_t i = 0; ok && i < parts.size(); ++i) ok = parse(parts[i], read[i]);
  if (!ok) return std::nullopt;
  // Copies as many values as were typed: "3/4" into a span of six changes the first two and leaves
  // the other four as they were.
  std::copy(read.begin(), read.end(), values.begin());
  return read.size();
}

// is_coordinate skips these characters and read_coordinate trims them; the two must use one set,
// or a text could pass the check and still be converted with blanks around it.
constexpr std::string_view kBlanks = " \t\n\v\f\r";

// One coordinate as qz_ddmmss_to_degree reads it (see read_coordinate).
bool is_coordinate(std::string_view text) {
  // A cursor walks the text once: blanks, a sign, degrees, up to two parts after colons, a
  // hemisphere letter, blanks. For "70:30.5W" it passes 70, the colon, 30 and .5, then W, and ends
  // at i == n. Text left over, as in "1,5", leaves the cursor short and is refused.
  std::size_t i = 0;
  const std::size_t n = text.size();
  const auto blanks = [&] {
    while (i < n && kBlanks.find(text[i]) != std::string_view::npos) i++;
  };
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') i++;
    return i > from;
  };
  const auto is = [&](char c) { return i < n && text[i] == c; };
  const auto fraction = [&] {
    if (is('.')) {
      i++;
      digits();
    }
  };
  blanks();
  if (is('+') || is('-')) i++;
  // "5", "5." and "5.5" take the first branch. ".5" takes the second, which steps over the point
  // and then demands a digit, so a lone "." fails.
  if (digits()) {
    fraction();
  } else if (!is('.') || (i++, !digits())) {
    return false;
  }
  for (int part = 0; part < 2 && is(':'); part++) {
    i++;
    // A colon has to be followed by a digit: "70:" is refused, "70:30" is not.
    if (!digits()) return false;
    fraction();
  }
  if (i < n && std::string_view("NSEWnsew").find(text[i]) != std::string_view::npos) i++;
  blanks();
  return i == n;
}

std::string count_text(std::size_t min, std::size_t max) {
  // 4 and 4 give "4"; 1 and 6 give "1 to 6".
  return min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
}

}  // namespace

void Frame::reject(const Option &opt, const std::string &expected) {
  std::fprintf(stderr, "%s: option %s: \"%s\" is not %s\n", argc_ > 0 && argv_[0] != nullptr ? argv_[0] : "",
               option_label(opt).c_str(), opt.arg != nullptr ? opt.arg : "", expected.c_str());
  // Only noted here, so that the remaining options are still scanned and their mistakes shown in
  // the same run.
  rejected_ = true;
}

bool Frame::int_value(const Option &opt, int &value, int lo, int hi) {
  long long v = 0;
  // The range is tested on the wide value, before the cast, so a number past an int is refused and
  // not wrapped. On failure `value` keeps what it had.
  if (opt.arg != nullptr && whole_int(opt.arg, v) && v >= lo && v <= hi) {
    value = static_cast<int>(v);
    return true;
  }
  reject(opt, range_text("a whole number", lo, hi, true));
  return false;
}

bool Frame::double_value(const Option &opt, double &value, double lo, double hi) {
  double v = 0.0;
  if (opt.arg != nullptr && whole_double(opt.arg, v) && v >= lo && v <= hi) {
    value = v;
    return true;
  }
  reject(opt, range_text("a number", lo, hi, false));
  return false;
}

std::size_t Frame::doubles_value(const Option &opt, std::span<double> values, std::size_t min) {
  // 0 can stand for failure because a list that parses has at least one value.
  if (auto n = read_numbers(opt.arg, values, min)) return n;
  reject(opt, count_text(min, values.size()) + " numbers separated by '/'");
  return 0;
}

std::size_t Frame::ints_value(const Option &opt, std::span<int> values, std::size_t min) {
  const auto whole_int32 = [](std::string_view text, int &value) {
    long long v = 0;
    if (!whole_int(text, v) || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
  };
  if (auto n = slash_values(opt.arg, values, min, whole_int32)) return *n;
  reject(opt, count_text(min, values.size()) + " whole numbers separated by '/'");
  return 0;
}

bool Frame::bounds_value(const Option &opt, double bounds[4]) {
  // qz_get_bounds alone reads "1,5" as 1, "nan" as no bound at all and
  // skips an empty field.
  const auto parts = split_slashes(opt.arg != nullptr ? opt.arg : "");
  double b[4] = {};
  // Testing for four parts first also keeps the loop inside b.
  bool ok = parts.size() == 4;
  for (std::size_t i = 0; ok && i < parts.size(); ++i) ok = read_coordinate(parts[i], b[i]);
  // Equal edges pass. "170/-170/-10/10" is refused because 170 is above -170.
  if (!ok || b[0] > b[1] || b[2] > b[3]) {
    reject(opt, "an area west/east/south/north, west not above east and south not above north");
    return false;
  }
  std::copy(b, b + 4, bounds);
  return true;
}

bool Frame::time_value(const Option &opt, int time_i[7]) {
  // Takes one to six numbers. With fewer than six, the later elements keep their earlier values:
  // "2020/5" changes the first two.
  if (ints_value(opt, std::span<int>(time_i, 6), 1) == 0) return false;
  time_i[6] = 0;
  return true;
}

bool Frame::name_value(const Option &opt, std::string &value) {
  // "--name=" reaches this point with an empty argument, which is refused just like a missing one.
  if (opt.arg == nullptr || *opt.arg == '\0') {
    reject(opt, "a file name");
    return false;
  }
  value = opt.arg;
  return true;
}

// ---- Outputs -------------------------------------------------------------------

bool same_file(const std::string &a, const std::string &b) {
  struct stat sa {
  }, sb{};
  // Device and inode together identify a file, so a link or another spelling of the path still
  // matches. If either path does not exist the answer is false: an output yet to be made cannot be
  // the input.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void Frame::add_output(const std::string &path) {
  // "-" is standard output and has no file to compare. Names have to be added before walk_input,
  // which is where they are tested.
  if (!path.empty() && path != "-") outputs_.push_back(path);
}

std::optional<int> Frame::refuse_overwrite(std::initializer_list<std::string> inputs) const {
  return refuse_overwrite(std::vector<std::string>(inputs));
}

std::optional<int> Frame::refuse_overwrite(const std::vector<std::string> &inputs) const {
  for (const auto &output : outputs_)
    for (const auto &input : inputs)
      if (same_file(output, input)) {
        std::fprintf(stderr, "\nOutput file <%s> is the input file <%s>: nothing written\n", output.c_str(),
                     input.c_str());
        return terminate(QZ_ERROR_OPEN_FAIL);
      }
  return std::nullopt;
}

int Frame::write_failed(const std::string &name) const {
  // The reason comes from errno, so this must directly follow the failed call; OutputFile::open
  // and commit put errno back for that purpose.
  std::fprintf(stderr, "\nUnable to write the results to <%s>: %s\n", name.c_str(), std::strerror(errno));
  return terminate(QZ_ERROR_WRITE_FAIL);
}

bool results_written(std::FILE *out) {
  // The flush forces out what is buffered; ferror also catches a write that failed earlier, even
  // when this flush succeeds.
  const bool ok = std::fflush(out) == 0 && std::ferror(out) == 0;
  if (!ok && !results_reported) {
    results_reported = true;
    std::fprintf(stderr, "\nUnable to write the results\n");
  }
  return ok;
}

void results_failure_reported() {
  // For callers that print a message of their own: the check at exit still fails the run but says
  // nothing more.
  results_reported = true;
}

namespace {

// What written_in_place() tells, from a look already taken at the path.
bool in_place(bool exists, const struct stat &st) {
  // `exists` comes first because `st` holds nothing useful without it. Something like /dev/null
  // has to be written directly: a rename would put a regular file in its place.
  return exists && !S_ISREG(st.st_mode);
}

}  // namespace

// ---- Temporaries removed on a signal ------------------------------------------

namespace {

// Fixed slots, so that the handler reads them without locks or allocation.
// A slot's path is written before it is marked in use.
struct TempSlot {
  volatile sig_atomic_t state = 0;  // 0 free, 1 a file, 2 a folder
  char path[PATH_MAX] = {};
};
TempSlot temp_slots[32];

// Removes the files and empty folders in a folder with async-signal-safe
// calls only.
void empty_folder(const char *path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The kernel fills this with records that hold 8-byte fields, hence the alignment.
  alignas(8) char buf[4096];
  // Entries removed while listing may hide others: list again until none is left.
  for (int pass = 0; pass < 64; ++pass) {
    bool removed = false;
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
      // A direct system call, because opendir and readdir may allocate memory and are not
      // async-signal-safe.
      const long n = ::syscall(SYS_getdents64, fd, buf, sizeof buf);
      if (n <= 0) break;
      for (long off = 0; off < n;) {
        // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
        unsigned short reclen = 0;
        // The record length sits at 8 + 8 = 16 and the name at 16 + 2 + 1 = 19, after the length
        // and the type byte.
        std::memcpy(&reclen, buf + off + 16, sizeof reclen);
        const char *name = buf + off + 19;
        // A folder inside goes only when empty: it may keep the files an
        // output replaces, until the output is in place.
        if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) &&
            (::unlinkat(fd, name, 0) == 0 || ::unlinkat(fd, name, AT_REMOVEDIR) == 0))
          removed = true;
        // A zero length would leave `off` where it is and loop forever.
        if (reclen == 0) break;
        off += reclen;
      }
    }
    // A pass that removes nothing shows that what remains cannot be removed; the fixed number of
    // passes bounds the loop in any case.
    if (!removed) break;
  }
  ::close(fd);
}

void remove_held_temporaries() {
  for (TempSlot &slot : temp_slots) {
    // rmdir takes only an empty folder, so the contents go first. The slots are left marked, since
    // the process is about to end.
    if (slot.state == 2) {
      empty_folder(slot.path);
      ::rmdir(slot.path);
    } else if (slot.state == 1) {
      ::unlink(slot.path);
    }
  }
}

void remove_temporaries(int sig) {
  remove_held_temporaries();
  // The handler was reset on entry: the signal, raised again, ends the run
  // with its own status once the handler returns.
  ::raise(sig);
}

void catch_signals_once() {
  static bool done = false;
  if (done) return;
  done = true;
  // SIGABRT: an exception nobody catches ends the run through abort.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGABRT}) {
    struct sigaction old {};
    // A signal that was being ignored, such as SIGHUP under nohup, stays ignored, and a handler
    // the program set itself is kept.
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = remove_temporaries;
    sigemptyset(&sa.sa_mask);
    // Without this flag the raise in remove_temporaries would start the handler again instead of
    // ending the run.
    sa.sa_flags = SA_RESETHAND;
    ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

void hold_temporary(const std::string &path, bool folder) {
  // The path and its terminating null have to fit in a slot; a longer path is not held.
  if (path.empty() || path.size() >= PATH_MAX) return;
  catch_signals_once();
  // The first free slot is taken. When all are in use the path is not held and nothing is
  // reported, so the owner's own clean-up is what removes it.
  for (TempSlot &slot : temp_slots) {
    if (slot.state != 0) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    // The handler must not see the slot in use before its path.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.state = folder ? 2 : 1;
    return;
  }
}

void release_temporary(const std::string &path) {
  for (TempSlot &slot : temp_slots)
    if (slot.state != 0 && path == slot.path) {
      // Clearing the state is enough: the old path stays in the slot but is not read while the
      // state is 0.
      slot.state = 0;
      return;
    }
}

bool written_in_place(const std::string &path) {
  struct stat st {};
  // `st` is passed by reference, so in_place sees it filled in whichever order the two arguments
  // are evaluated.
  return in_place(stat(path.c_str(), &st) == 0, st);
}

OutputFile::~OutputFile() {
  // After a commit there is no file and no temporary left, so this does nothing; without one, the
  // temporary goes and the earlier file stays.
  discard();
}

bool OutputFile::open(const std::string &path) {
  // An object opened a second time first drops the output it still had.
  discard();
  path_ = path;
  target_ = path;
  if (path == "-") {
    // commit() and discard() recognise standard output by this pointer and never close it.
    file_ = stdout;
    return true;
  }
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (in_place(exists, st)) {
    // temp_ stays empty here, which is how commit() knows that there is nothing to rename.
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
  }
  if (exists) {
    std::error_code ec;
    // Follows links to the real file. Renaming onto the link's own name would replace the link and
    // leave the file it points to unchanged.
    const auto real = std::filesystem::canonical(path, ec);
    if (!ec) target_ = real.string();
  }
  // Beside the target and not in a common temporary folder, because rename works only within one
  // file system.
  temp_ = target_ + ".tmpXXXXXX";
  replaces_ = exists;
  const int fd = ::mkstemp(temp_.data());
  if (fd < 0) {
    // Nothing was created, so the name is forgotten and discard() will not unlink it.
    temp_.clear();
    return false;
  }
  hold_temporary(temp_);
  // The new file takes the old one's permissions, or the usual ones.
  mode_t mode = 0;
  if (exists) {
    // Keeps the permission bits and drops the file type that st_mode also carries.
    mode = st.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives 0666
    // & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    // The clean-up calls may change errno, and the caller's message needs the cause of the fdopen
    // failure.
    const int saved = errno;
    ::close(fd);
    ::unlink(temp_.c_str());
    release_temporary(temp_);
    temp_.clear();
    errno = saved;
    return false;
  }
  return true;
}

// Flush, sync, close and rename run in that order, and a failure skips the rename, so the target
// keeps its earlier content. The first cause is kept in `saved` and put back into errno at the
// end. Without an open file the result is false.
bool OutputFile::commit() {
  if (file_ == nullptr) return false;
  bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  // The stream's error flag may come from an earlier write while errno is 0; EIO then gives the
  // message a cause.
  int saved = ok ? 0 : (errno != 0 ? errno : EIO);
  if (file_ == stdout) {
    file_ = nullptr;
    if (!ok) {
      results_reported = true;  // the caller says what failed
      errno = saved;
    }
    return ok;
  }
  // A file that replaces another is on the disk before the rename: renamed
  // first, a crash could leave an empty file where the earlier one was.
  if (ok && replaces_ && !temp_.empty() && ::fsync(::fileno(file_)) != 0) {
    ok = false;
    saved = errno;
  }
  // The file is closed even after an earlier failure, but a failing close does not replace the
  // first cause.
  if (std::fclose(file_) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  file_ = nullptr;
  // The rename swaps the files in one step: a reader sees the earlier file or the complete new
  // one.
  if (ok && !temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok && !temp_.empty()) ::unlink(temp_.c_str());
  // Released after the rename or the unlink. A signal just before this finds a name already gone;
  // released sooner, a signal could leave the temporary behind.
  release_temporary(temp_);
  temp_.clear();
  if (!ok) errno = saved;
  return ok;
}

void OutputFile::discard() {
  // An output written in place is just closed, since it has no temporary to remove.
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    release_temporary(temp_);
  }
  temp_.clear();
}

// ---- Option arguments --------------------------------------------------------

bool read_int(const char *arg, int &value) {
  // Whole and in range: scanf would cut "5x" to 5 and wrap a number past an int.
  long long v = 0;
  if (arg == nullptr || !whole_int(arg, v) || v < INT_MIN || v > INT_MAX) return false;
  value = static_cast<int>(v);
  return true;
}

bool read_double(const char *arg, double &value) {
  return arg != nullptr && std::sscanf(arg, "%lf", &value) == 1;
}

std::size_t read_numbers(const char *arg, std::span<double> values, std::size_t min) {
  // Turns a failed parse into 0, which a list that parses never gives.
  return slash_values(arg, values, min, whole_double).value_or(0);
}

bool read_coordinate(std::string_view text, double &value) {
  if (!is_coordinate(text)) return false;
  // Without the blanks, so that a hemisphere letter is the last character.
  const auto first = text.find_first_not_of(kBlanks);
  // is_coordinate has passed, so there is at least one digit and neither search can come back
  // empty.
  const auto last = text.find_last_not_of(kBlanks);
  // The trimmed part is copied into a string because the conversion takes a null-terminated text.
  const double v = qz_ddmmss_to_degree(std::string(text.substr(first, last - first + 1)).c_str());
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

// Takes the first word: "  ab cd" gives "ab". `max` counts characters without a terminating null,
// and a longer word is cut to it. A null or blank argument returns false and leaves `value` alone.
bool read_name(const char *arg, std::string &value, std::size_t max) {
  if (arg == nullptr) return false;
  const char *p = arg;
  while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
  std::size_t n = 0;
  while (p[n] != '\0' && n < max && !std::isspace(static_cast<unsigned char>(p[n]))) ++n;
  if (n == 0) return false;
  value.assign(p, n);
  return true;
}

}  // namespace qzu
