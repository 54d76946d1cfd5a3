// filelistwalk: expands a datalist and the datalists nested in it into the
// flat list of its data files with formats and weights; on the way it can
// report processing status and locks, remove locks, check parameter and
// companion files, make companions, copy the files here with a new
// datalist, or show the tree of nested datalists.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "qz_utilframe.h"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_datalist.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_info.h"
#include "sonarcore/qz_lock.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_process.h"
#include "sonarcore/qz_status.h"

namespace fs = std::filesystem;

namespace {

// The letter in an entry is the one the switch in main receives, so a long option needs no case of
// its own there.
constexpr qzu::LongOption kLongOptions[] = {
    {"copy", false, 'C'},
    {"report", false, 'D'},
    {"format", true, 'F'},
    {"help", false},
    {"input", true, 'I'},
    {"make-ancilliary", false, 'N'},
    {"update-ancilliary", false, 'O'},
    {"processed", false, 'P'},
    {"problem", false, 'Q'},
    {"bounds", true, 'R'},
    {"status", false, 'S'},
    {"raw", false, 'U'},
    {"verbose", false},
    {"unlock", false, 'Y'},
    {"datalistp", false, 'Z'},
};

constexpr qzu::ProgramSpec kProgram{
    .name = "filelistwalk",
    .description =
        "filelistwalk parses recursive datalist files and outputs the\n"
        "complete list of data files and formats. The results are dumped to stdout.",
    .usage = "filelistwalk [-C -D -Fformat -Ifile -N -O -P -Q -Rw/e/s/n -S -U -Y -Z -V -H]",
    .optstring = "VvHhCcDdF:f:I:i:NnOoPpQqR:r:SsUuYyZz",
    .long_options = kLongOptions,
    .stream = qzu::Stream::StdoutBelow2,
    .memory_list = false,
    .completion_lines = false,
    .dbg2_column = 21,
};

// The name is relative, so it means the current directory, where the copies go too. It is also the
// default input, which is why -C without -I meets the refusal in copy_entry.
constexpr const char *kCopyList = "datalist.qz-1";

// The modes may be set together, and then the order of the tests decides: companions come before
// the problem check, and that before copying, reporting of datalists and plain listing. A mode
// tested earlier keeps the later ones from seeing the file.
struct Settings {
  std::string file = kCopyList;
  int look_processed = QZ_LIST_PREFER_UNSET;
  bool copyfiles = false;
  bool reportdatalists = false;
  bool make_inf = false;
  bool force_update = false;
  bool status_report = false;
  bool problem_report = false;
  bool make_datalistp = false;
  bool remove_locks = false;
  bool use_bounds = false;
};

// Counts over the whole run. A file with three parameter problems and one data problem adds 1 to
// problem_files, 3 to par_problems and 1 to data_problems.
struct Totals {
  int files = 0;
  int problem_files = 0;
  int par_problems = 0;
  int data_problems = 0;
  int failed_copies = 0;  // copies or copy-list lines not written
};

// Is the datalist that copy mode rewrites one of the lists being read?
bool copy_list_is_being_read(const std::string &input, void *datalist) {
  // The input name is compared first; the loop then follows the chain of datalist structures that
  // the reader has linked together. The pointer must be the one qz_datalist_open filled in.
  if (qzu::same_file(kCopyList, input)) return true;
  for (auto *list = static_cast<qz_datalist *>(datalist); list != nullptr; list = list->datalist)
    if (qzu::same_file(kCopyList, list->path)) return true;
  return false;
}

// Copies `from` to `to` through a temporary file, so a failed copy leaves
// `to` as it was; the copy takes the source's permissions.
bool copy_whole(const fs::path &from, const fs::path &to) {
  std::FILE *in = std::fopen(from.c_str(), "rb");
  if (in == nullptr) return false;
  qzu::OutputFile out;
  bool ok = out.open(to.string());
  struct stat st {};
  // The mask drops the file-type bits of st_mode and keeps the permission bits. The result is not
  // checked, so a copy whose permissions cannot be set still counts as made.
  if (ok && ::fstat(fileno(in), &st) == 0) ::fchmod(fileno(out.get()), st.st_mode & 07777);
  char buf[65536];
  while (ok) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, in);
    if (n > 0 && std::fwrite(buf, 1, n, out.get()) != n) ok = false;
    // A block that is not full means either the end of the file or a read error, and only ferror
    // tells them apart. A file of exactly 65536 bytes takes a second read that returns 0; an empty
    // file ends on the first pass and gives an empty copy.
    if (n < sizeof buf) {
      ok = ok && std::ferror(in) == 0;
      break;
    }
  }
  std::fclose(in);
  // After a failure commit is not called, and that is what keeps the old target in place.
  return ok && out.commit();
}

// Copies the file and every file whose name begins with its name (its
// companions) into the current directory; false when one copy failed.
bool copy_here(const std::string &path) {
  const fs::path source(path);
  // A bare file name has an empty parent path, which cannot be iterated as a directory.
  const fs::path dir = source.has_parent_path() ? source.parent_path() : fs::path(".");
  const std::string prefix = source.filename().string();
  std::error_code ec;
  bool all = true;
  for (const auto &entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // The name itself passes the prefix test, so the data file is copied by the same loop as its
    // companions. For line1.dat it takes line1.dat.inf and would also take line1.dat2. Folders are
    // passed over.
    if (name.compare(0, prefix.size(), prefix) != 0 || !entry.is_regular_file(ec)) continue;
    const fs::path target = fs::path(".") / name;
    // When the source already lies in the current directory, the entry is its own target and needs
    // no copy.
    if (qzu::same_file(entry.path().string(), target.string())) continue;
    if (!copy_whole(entry.path(), target)) {
      std::fprintf(stderr, "\nUnable to copy %s: %s\n", entry.path().c_str(), std::strerror(errno));
      // The loop goes on after a failure, so one bad companion does not keep the others from being
      // copied.
      all = false;
    }
  }
  return all;
}

// Appends the copy's line to the copy list; a failed append is undone.
bool append_copy_entry(const std::string &path, int format, double weight) {
  // Append mode creates the list if it is not there, which copy_entry relies on after removing an
  // old one.
  std::FILE *list = std::fopen(kCopyList, "a");
  if (list == nullptr) {
    std::fprintf(stderr, "\nUnable to append to %s: %s\n", kCopyList, std::strerror(errno));
    return false;
  }
  struct stat st {};
  // The size before the write is what a failed append is cut back to. Without it nothing is cut,
  // since truncating to an unknown length could lose earlier lines.
  const bool sized = ::fstat(fileno(list), &st) == 0;
  // Only the file name is written, without its folder, because the copy lies beside the list.
  bool ok = std::fprintf(list, "%s %d %f\n", fs::path(path).filename().c_str(), format, weight) > 0;
  // The line sits in the stdio buffer until it is flushed, so a full disk shows only here. The
  // flush stands left of && to run even after a failed fprintf.
  ok = std::fflush(list) == 0 && ok;
  if (!ok && sized) ::ftruncate(fileno(list), st.st_size);
  const int saved = errno;
  // On the left of && as well, so the stream is closed whatever happened before.
  ok = std::fclose(list) == 0 && ok;
  if (!ok) std::fprintf(stderr, "\nUnable to append to %s: %s\n", kCopyList, std::strerror(ok ? saved : errno));
  return ok;
}

// Does the work for one file at a time, while main owns the loop over the datalist. It keeps
// references to the settings and controls, which must outlive it, and takes the output stream and
// verbosity once, so it is built after the options are read.
class Walker {
 public:
  Walker(const qzu::Frame &frame, const Settings &s, const qzu::Controls &c)
      : out_(frame.out()), verbose_(frame.verbose()), s_(s), c_(c) {}

  // The bounds test of -R: a file without a readable companion is inside.
  bool in_bounds(const char *path, int &error) const {
    if (!s_.use_bounds) return true;
    bool inside = true;
    if (qz_check_info(verbose_, path, c_.lonflip, c_.bounds, &inside, &error) != QZ_SUCCESS || error != 0) {
      // The error is cleared along with the answer; otherwise a missing companion would go on as
      // an error of the whole run.
      inside = true;
      error = QZ_ERROR_NONE;
    }
    return inside;
  }

  // Companions (-O/-N) or checks (-Q); true when one of them acted.
  bool companions_or_checks(const char *path, int format, int &error) {
    // Returning true tells main that the file is dealt with, so it is neither copied nor listed.
    // Both kinds of work skip the bounds test, which belongs to listing and copying.
    if (s_.make_inf) {
      qz_make_info(verbose_, s_.force_update, path, format, &error);
      return true;
    }
    if (s_.problem_report) {
      int npar = 0, ndata = 0;
      qz_pr_check(verbose_, path, &npar, &ndata, &error);
      totals.par_problems += npar;
      totals.data_problems += ndata;
      // Adds one for the file however many problems it has.
      if (npar + ndata > 0) ++totals.problem_files;
      return true;
    }
    return false;
  }

  // A file outside the bounds prints nothing at all, and its status and lock are not looked at, so
  // -Y leaves the locks of such files alone.
  void list_file(const char *path, int format, double weight, int &error) {
    if (!in_bounds(path, error)) return;
    // With verbosity 0 the line is left open so that the short status and lock tags can follow on
    // it; higher levels put each remark on a line of its own. The weight is printed with six
    // decimals, such as 1.000000.
    std::fprintf(out_, verbose_ > 0 ? "%s %d %f\n" : "%s %d %f", path, format, weight);
    if (s_.status_report) {
      int prstatus = 0;
      qz_pr_checkstatus(verbose_, path, &prstatus, &error);
      constexpr const char *kLong[] = {"\tStatus: up to date\n", "\tStatus: out of date - needs processing\n",
                                       "\tStatus: file does not exist\n",
                                       "\tStatus: no parameter file - processing undefined\n"};
      constexpr const char *kShort[] = {"\t<Up-to-date>", "\t<Needs-processing>", "\t<Does-not-exist>",
                                        "\t<No-parameter-file>"};
      // The status is an index into both tables, so they must keep the same order. A value outside
      // 0 to 3 prints nothing instead of reading past the end.
      if (prstatus >= 0 && prstatus <= 3) std::fputs(verbose_ > 0 ? kLong[prstatus] : kShort[prstatus], out_);
    }
    // Either option needs the lock looked up, but they act separately: -Y alone removes a lock
    // without the "Locked" remark.
    if (s_.status_report || s_.remove_locks) {
      bool locked = false;
      int purpose = 0;
      char program[QZ_PATH_MAXLINE] = {}, user[QZ_PATH_MAXLINE] = {}, cpu[QZ_PATH_MAXLINE] = {},
           date[QZ_PATH_MAXLINE] = {};
      qz_pr_lockinfo(verbose_, path, &locked, &purpose, program, user, cpu, date, &error);
      if (locked && s_.status_report) {
        if (verbose_ > 0)
          std::fprintf(out_, "\tLocked by program <%s> run by <%s> on <%s> at <%s>\n", program, user, cpu, date);
        else
          std::fprintf(out_, "\t<Locked>");
      }
      if (locked && s_.remove_locks) {
        // The lock file's name is the data file's full path with .lck added.
        const std::string lockfile = std::string(path) + ".lck";
        std::fprintf(out_, "\tRemoving lock file %s\n", lockfile.c_str());
        std::error_code ec;
        fs::remove(lockfile, ec);
      }
    }
    // Ends the line that was left open above.
    if (verbose_ == 0) std::fprintf(out_, "\n");
  }

  // Returns false when copy mode would destroy a list being read.
  bool copy_entry(const char *path, int format, double weight, void *datalist, int &error) {
    // True here means only that the walk may go on; the file itself is skipped.
    if (!in_bounds(path, error)) return true;
    // Tested again for each file and before anything is copied, because the set of lists being
    // read can change as the walk enters nested ones.
    if (copy_list_is_being_read(s_.file, datalist)) {
      std::fprintf(out_, "\nCopy mode would overwrite the datalist being read: %s\n", kCopyList);
      return false;
    }
    std::fprintf(out_, "Copying %s %d %f\n", path, format, weight);
    const bool copied = copy_here(path);
    if (totals.files == 1) {
      std::error_code ec;
      fs::remove(kCopyList, ec);
    }
    // The list names only what was copied.
    if (!copied || !append_copy_entry(path, format, weight)) ++totals.failed_copies;
    return true;
  }

  // Public because main counts the files and prints the sums.
  Totals totals;

 private:
  std::FILE *out_;
  int verbose_;
  const Settings &s_;
  const qzu::Controls &c_;
};

}  // namespace

// The work comes in a fixed order: defaults, options, the -Z list, the format, then either the
// walk through a datalist or a single file, and the totals last.
int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  qzu::Controls c;
  // Loaded before the options are scanned, so that an option replaces a default and not the
  // reverse.
  c.load();
  Settings s;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'C':
      case 'c':
        s.copyfiles = true;
        break;
      case 'D':
      case 'd':
        s.reportdatalists = true;
        break;
      case 'F':
      case 'f':
        frame.int_value(opt, c.format);
        break;
      case 'I':
      case 'i':
        frame.name_value(opt, s.file);
        break;
      case 'N':
      case 'n':
        // -N is -O with rebuilding forced, so giving both has the effect of -N in either order.
        s.make_inf = s.force_update = true;
        break;
      case 'O':
      case 'o':
        s.make_inf = true;
        break;
      case 'P':
      case 'p':
        s.look_processed = QZ_LIST_PREFER_PROCESSED;
        break;
      case 'Q':
      case 'q':
        s.problem_report = true;
        break;
      case 'R':
      case 'r': {
        frame.bounds_value(opt, c.bounds);
        s.use_bounds = true;
        break;
      }
      case 'S':
      case 's':
        s.status_report = true;
        break;
      case 'U':
      case 'u':
        // Shares one setting with -P; when both are given, the later one holds.
        s.look_processed = QZ_LIST_PREFER_RAW;
        break;
      case 'Y':
      case 'y':
        s.remove_locks = true;
        break;
      case 'Z':
      case 'z':
        s.make_datalistp = true;
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        d("file", s.file);
        d("format", c.format);
        d("look_processed", s.look_processed);
        d("copyfiles", s.copyfiles);
        d("reportdatalists", s.reportdatalists);
        d("make_inf", s.make_inf);
        d("force_update", s.force_update);
        d("status_report", s.status_report);
        d("problem_report", s.problem_report);
        d("make_datalistp", s.make_datalistp);
        d("remove_locks", s.remove_locks);
        d("pings", c.pings);
        d("lonflip", c.lonflip);
        d.array<double>("bounds", c.bounds);
        d.array<int>("btime_i", c.btime_i);
        d.array<int>("etime_i", c.etime_i);
        d("speedmin", c.speedmin);
        d("timegap", c.timegap);
      }))
    return *code;

  const int verbose = frame.verbose();
  std::FILE *out = frame.out();
  int error = QZ_ERROR_NONE;

  if (s.make_datalistp) {
    char root[QZ_PATH_MAXLINE] = {};
    // Supplies the root of the name and, in the same call, the format for the list's line. A root
    // of survey gives surveyp.qz-1.
    qz_get_format(verbose, s.file.c_str(), root, &c.format, &error);
    const std::string name = std::string(root) + "p.qz-1";
    frame.add_output(name);
    if (auto refused = frame.refuse_overwrite({s.file})) return *refused;
    qzu::OutputFile list;
    bool written = list.open(name);
    if (written) {
      std::fprintf(list.get(), "$PROCESSED\n%s %d\n", s.file.c_str(), c.format);
      // The list counts as written only after the commit, so a failure while finishing it takes
      // the same way out as a failed open.
      written = list.commit();
    }
    if (!written) {
      std::fprintf(stderr, "\nUnable to open output file %s\n", name.c_str());
      std::fprintf(stderr, "Program %s aborted!\n", kProgram.name);
      return QZ_ERROR_OPEN_FAIL;
    }
    if (verbose >= 1) std::fprintf(out, "Convenience datalist file %s created...\n", name.c_str());
    // Used alone, -Z ends here. With -O or -N the run goes on to make the companions of the files
    // in the original input.
    if (!s.make_inf) return error;
  }

  // Zero stands for a format not yet known, either from -F or from the -Z step. No root is needed
  // here, hence the null pointer.
  if (c.format == 0) qz_get_format(verbose, s.file.c_str(), nullptr, &c.format, &error);

  Walker walker(frame, s, c);
  // Zero and negative formats are read as a datalist; a positive one means that the input is
  // itself a data file.
  if (c.format <= 0) {
    void *datalist = nullptr;
    if (qz_datalist_open(verbose, &datalist, s.file.c_str(), s.look_processed, &error) != QZ_SUCCESS) {
      return frame.datalist_failed(s.file);
    }
    char path[QZ_PATH_MAXLINE] = {};
    char dpath[QZ_PATH_MAXLINE] = {};
    std::string previous_dpath;
    int format = 0;
    double weight = 1.0;
    while (qz_datalist_read(verbose, datalist, path, dpath, &format, &weight, &error) == QZ_SUCCESS) {
      // Counted before any work on the file, because copy_entry and the report below take a count
      // of 1 as the sign of the first file. Files out of bounds are counted too.
      ++walker.totals.files;
      char pwd[QZ_PATH_MAXLINE] = {};
      if (getcwd(pwd, sizeof pwd) != nullptr) {
        // Both paths are rewritten in place relative to the current directory, and everything
        // below works with the rewritten form. If the directory cannot be found out, they stay as
        // the reader gave them.
        qz_get_relative_path(verbose, path, pwd, &error);
        qz_get_relative_path(verbose, dpath, pwd, &error);
      }
      if (walker.companions_or_checks(path, format, error)) continue;
      if (s.copyfiles) {
        if (!walker.copy_entry(path, format, weight, datalist, error)) {
          // The open datalist has to be closed by hand on this early way out, as nothing else
          // releases it.
          qz_datalist_close(verbose, &datalist, &error);
          return frame.terminate(QZ_ERROR_OPEN_FAIL, out);
        }
      } else if (s.reportdatalists) {
        // Reports when the containing list differs from that of the file before, not once for each
        // list: files from lists A, A, B, A give three reports.
        if (walker.totals.files == 1 || previous_dpath != dpath) {
          int recursion = 0;
          qz_datalist_recursion(verbose, datalist, true, &recursion, &error);
        }
      } else {
        walker.list_file(path, format, weight, error);
      }
      previous_dpath = dpath;
    }
    qz_datalist_close(verbose, &datalist, &error);
  } else {
    ++walker.totals.files;
    // A single file has no list line to take a weight from, so 1.0 is used. Copying and the
    // datalist report belong to the walk above and are not looked at here.
    if (!walker.companions_or_checks(s.file.c_str(), c.format, error))
      walker.list_file(s.file.c_str(), c.format, 1.0, error);
  }

  if (verbose >= 1) {
    std::fprintf(out, "\nTotal swath files:         %d\n", walker.totals.files);
    if (s.problem_report) {
      std::fprintf(out, "Total files with problems: %d\n", walker.totals.problem_files);
      std::fprintf(out, "Total parameter problems:  %d\n", walker.totals.par_problems);
      std::fprintf(out, "Total data problems:       %d\n", walker.totals.data_problems);
    }
  }
  // Called here directly, since kProgram sets memory_list to false.
  qz_memory_list(verbose, &error);
  // Failed copies are judged only after the walk, so the remaining files were still tried. They
  // take precedence over any code left in error.
  if (walker.totals.failed_copies > 0) {
    std::fprintf(stderr, "\n%d files or list lines were not copied\n", walker.totals.failed_copies);
    return frame.terminate(QZ_ERROR_WRITE_FAIL);
  }
  return error;
}
