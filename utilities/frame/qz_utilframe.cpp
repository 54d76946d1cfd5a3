#include "qz_utilframe.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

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

void Scanner::complain(const char *fmt, ...) const {
  std::fprintf(stderr, "%s: ", argc_ > 0 && argv_[0] != nullptr ? argv_[0] : "");
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  std::fputc('\n', stderr);
}

std::optional<Option> Scanner::next() {
  for (;;) {
    if (group_ != nullptr && *group_ != '\0') {
      const char c = *group_++;
      const auto pos = c == ':' ? std::string_view::npos : optstring_.find(c);
      if (pos == std::string_view::npos) {
        complain("unknown option -- %c", c);
        bad_ = true;
        continue;
      }
      Option opt;
      opt.letter = c;
      const bool takes_arg = pos + 1 < optstring_.size() && optstring_[pos + 1] == ':';
      if (!takes_arg) return opt;
      if (*group_ != '\0') {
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
      index_ = argc_;
      return std::nullopt;
    }
    if (!long_options_.empty() && word[0] == '-' && word[1] == '-') {
      ++index_;
      if (auto opt = next_long(word + 2)) return opt;
      continue;
    }
    if (word[0] == '-' && word[1] != '\0') {
      group_ = word + 1;
      ++index_;
      continue;
    }
    if (permute_) {
      ++index_;
      continue;
    }
    index_ = argc_;  // the first word that is not an option ends scanning
    return std::nullopt;
  }
}

std::optional<Option> Scanner::next_long(const char *word) {
  const char *eq = std::strchr(word, '=');
  const std::string_view typed(word, eq != nullptr ? static_cast<std::size_t>(eq - word) : std::strlen(word));
  const int typed_len = static_cast<int>(typed.size());

  int found = -1;
  bool ambiguous = false;
  for (std::size_t i = 0; i < long_options_.size(); ++i) {
    const std::string_view name(long_options_[i].name);
    if (name == typed) {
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
  label(name);
  std::fprintf(out_, "%s\n", value != nullptr ? value : "");
}

// ---- Controls --------------------------------------------------------------

void Controls::load() { qz_defaults(0, &format, &pings, &lonflip, bounds, btime_i, etime_i, &speedmin, &timegap); }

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

Frame::Frame(const ProgramSpec &spec, int argc, char **argv) : spec_(spec), argc_(argc), argv_(argv) {}

void Frame::scan(const std::function<void(const Option &)> &handler) {
  Scanner scanner(argc_, argv_, spec_.optstring, spec_.long_options);
  while (auto opt = scanner.next()) {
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
}

std::FILE *Frame::out() const {
  return spec_.stream == Stream::StdoutBelow2 && verbose_ < 2 ? stdout : stderr;
}

int Frame::usage_error() const {
  std::FILE *to = spec_.usage_to_stderr ? stderr : out();
  std::fprintf(to, "usage: %s\n", spec_.usage);
  if (spec_.terminated_after_usage) std::fprintf(to, "\nProgram <%s> Terminated\n", spec_.name);
  return 9;
}

void Frame::print_version() const {
  std::FILE *to = spec_.version_to_stdout ? stdout : out();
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
  if (controls) controls(Dbg2(to, spec_.dbg2_column));
}

void Frame::print_help() const {
  std::fprintf(out(), "\n%s\n", spec_.description);
  std::fprintf(out(), "\nusage: %s\n", spec_.usage);
}

std::optional<int> Frame::start(const std::function<void(const Dbg2 &)> &controls) {
  if (bad_) return usage_error();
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
  const char *message = "";
  qz_error(0, error, &message);
  return message;
}
}  // namespace

std::optional<int> Frame::walk_input(const std::string &input, int &format, int look_processed,
                                     const std::function<std::optional<int>(const InputFile &)> &each) const {
  int error = 0;
  if (format == 0 && qz_get_format(verbose_, input.c_str(), nullptr, &format, &error) != QZ_SUCCESS &&
      error == QZ_ERROR_OPEN_FAIL)
    return format_guess_failed(error, input);
  if (format >= 0) return each(InputFile{input, format, 1.0});

  void *datalist = nullptr;
  if (qz_datalist_open(verbose_, &datalist, input.c_str(), look_processed, &error) != QZ_SUCCESS)
    return datalist_failed(input);
  std::vector<char> path(QZ_PATH_MAXLINE, '\0');
  std::vector<char> dpath(QZ_PATH_MAXLINE, '\0');
  InputFile file;
  std::optional<int> stop;
  while (!stop && qz_datalist_read(verbose_, datalist, path.data(), dpath.data(), &file.format, &file.weight,
                                   &error) == QZ_SUCCESS) {
    file.path = path.data();
    stop = each(file);
  }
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
  return terminate(error);
}

int Frame::format_guess_failed(int error, const std::string &file) const {
  std::fprintf(stderr, "\nSONARCORE Error returned from function <qz_get_format>:\n%s\n", error_text(error));
  std::fprintf(stderr, "\nMultibeam File <%s> not initialized for reading\n", file.c_str());
  return terminate(error);
}

int Frame::arrays_failed(int error) const {
  std::fprintf(stderr, "\nSONARCORE Error allocating data arrays:\n%s\n", error_text(error));
  return terminate(error);
}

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

// ---- Option arguments --------------------------------------------------------

bool read_int(const char *arg, int &value) { return arg != nullptr && std::sscanf(arg, "%d", &value) == 1; }

bool read_double(const char *arg, double &value) { return arg != nullptr && std::sscanf(arg, "%lf", &value) == 1; }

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
