// flagsdump: lists the edits of an edit save file, or copies them into a new
// edit save file leaving out the kinds of edits asked to be ignored.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qz_esfheader.hpp"
#include "qz_utilframe.h"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_esf.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr qzu::LongOption kLongOptions[] = {
    {"verbose", false},       {"help", false},        {"input", true, 'I'},     {"output", true},
    {"ignore-unflag", false}, {"ignore-flag", false}, {"ignore-filter", false}, {"ignore-zero", false},
};

constexpr qzu::ProgramSpec kProgram{
    .name = "flagsdump",
    .description = "flagsdump reads an QZ-Suite edit save file and dumps the\ncontents as an ascii table to stdout.",
    .usage =
        "flagsdump --input=esffile\n\t[--output=esffile --ignore-unflag --ignore-flag\n\t--ignore-filter "
        "--ignore-zero\n\t--verbose --help]",
    .optstring = "VvHhI:i:",
    .long_options = kLongOptions,
    .memory_list = false,
    .completion_lines = false,
    .dbg2_column = 18,
};

// File names are taken whole, blanks included, up to this length.
constexpr std::size_t kMaxName = 1023;
constexpr std::size_t kTagLength = 10;  // "ESFVERSION"

// Counts by action: flagged manually, unflagged, zeroed, flagged by filter.
struct Tally {
  std::array<int, 5> read{};
  std::array<int, 5> ignored{};
};

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool same_file(const std::string &a, const std::string &b) {
  struct stat sa {
  }, sb{};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The implicit-beam rule recorded in a header, 0 when it names none.
int header_mode(const char *header, std::size_t size) {
  const std::string text(header, strnlen(header, size));
  const auto at = text.find("ESF Mode:");
  int mode = QZ_ESF_MODE_EXPLICIT;
  if (at != std::string::npos) std::sscanf(text.c_str() + at, "ESF Mode: %d", &mode);
  return mode;
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  std::string input;
  std::string output;
  bool omode = false;
  // Indexed by action: 1 flag, 2 unflag, 3 zero, 4 filter.
  std::array<bool, 5> ignore{};
  frame.scan([&](const qzu::Option &opt) {
    if (opt.letter == 'I' || opt.letter == 'i') {
      input.assign(opt.arg, strnlen(opt.arg, kMaxName));
    } else if (opt.name == "output") {
      output.assign(opt.arg, strnlen(opt.arg, kMaxName));
      omode = true;
    } else if (opt.name == "ignore-unflag") {
      ignore[QZ_ESF_UNFLAG] = true;
    } else if (opt.name == "ignore-flag") {
      ignore[QZ_ESF_FLAG_MANUAL] = true;
    } else if (opt.name == "ignore-filter") {
      ignore[QZ_ESF_FLAG_FILTER] = true;
    } else if (opt.name == "ignore-zero") {
      ignore[QZ_ESF_ZERO] = true;
    }
  });
  if (frame.bad()) return frame.usage_error();
  if (frame.help()) {
    frame.print_help();
    return 0;
  }
  const int verbose = frame.verbose();
  if (verbose == 1) frame.print_version();
  if (verbose >= 2)
    frame.print_dbg2([&](const qzu::Dbg2 &d) {
      d("verbose", verbose);
      d("help", 0);
      d("input esf file", input);
      d("omode", omode);
      if (omode) d("output esf file", output);
      d("ignore_unflag", ignore[QZ_ESF_UNFLAG]);
      d("ignore_flag", ignore[QZ_ESF_FLAG_MANUAL]);
      d("ignore_filter", ignore[QZ_ESF_FLAG_FILTER]);
      d("ignore_zero", ignore[QZ_ESF_ZERO]);
    });

  int error = QZ_ERROR_NONE;
  Tally tally;
  struct stat st {};
  // A missing input, or a directory, is an empty list.
  if (stat(input.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    File in(std::fopen(input.c_str(), "r"));
    if (!in) {
      std::fprintf(stderr, "\nUnable to edit save file <%s> for reading\n", input.c_str());
      return frame.terminate(QZ_ERROR_OPEN_FAIL);
    }
    // Creating the output would truncate the very edits being read.
    if (omode && same_file(input, output)) {
      std::fprintf(stderr, "\nOutput edit save file <%s> is the input file\n", output.c_str());
      return frame.terminate(QZ_ERROR_OPEN_FAIL);
    }
    File out;
    if (omode) {
      out.reset(std::fopen(output.c_str(), "w"));
      if (!out) {
        std::fprintf(stderr, "\nUnable to open edit save file <%s> for writing\n", output.c_str());
        return frame.terminate(QZ_ERROR_OPEN_FAIL);
      }
      // The filtered copy gets the permissions of the file it copies.
      struct stat ost {};
      if (fstat(fileno(out.get()), &ost) == 0 && S_ISREG(ost.st_mode)) fchmod(fileno(out.get()), st.st_mode & 07777);
    }
    const auto put = [&](const void *bytes, std::size_t size) {
      if (std::fwrite(bytes, 1, size, out.get()) != size) error = QZ_ERROR_WRITE_FAIL;
    };

    char header[QZ_ESF_HEADER_SIZE];
    long nedit = 0;
    if (std::fread(header, 1, sizeof header, in.get()) == sizeof header &&
        std::strncmp(header, "ESFVERSION", kTagLength) == 0) {
      nedit = (st.st_size - QZ_ESF_HEADER_SIZE) / QZ_ESF_RECORD_SIZE;
      // The copy keeps the implicit-beam rule of the edits it carries.
      if (omode) {
        const auto text = qzesf::header(header_mode(header, sizeof header), kProgram.name);
        put(text.data(), text.size());
      }
    } else {
      std::rewind(in.get());
      nedit = st.st_size / QZ_ESF_RECORD_SIZE;
    }

    for (long i = 0; i < nedit && error == QZ_ERROR_NONE; ++i) {
      char bytes[QZ_ESF_RECORD_SIZE];
      if (std::fread(bytes, 1, sizeof bytes, in.get()) != sizeof bytes) {
        error = QZ_ERROR_READ_EOF;
        break;
      }
      // A further header, as in two files joined end to end.
      if (std::strncmp(bytes, "ESFVERSI", 8) == 0) {
        char rest[QZ_ESF_HEADER_SIZE - QZ_ESF_RECORD_SIZE];
        if (std::fread(rest, 1, sizeof rest, in.get()) != sizeof rest) error = QZ_ERROR_READ_EOF;
        continue;
      }
      double time_d = 0.0;
      int beam = 0, action = 0;
      qz_get_binary_double(QZ_BIG_ENDIAN, bytes, &time_d);
      qz_get_binary_int(QZ_BIG_ENDIAN, bytes + 8, &beam);
      qz_get_binary_int(QZ_BIG_ENDIAN, bytes + 12, &action);
      const bool counted = action >= QZ_ESF_FLAG_MANUAL && action <= QZ_ESF_FLAG_FILTER;
      if (counted) {
        ++tally.read[action];
        if (ignore[action]) {
          ++tally.ignored[action];
          continue;
        }
      }
      if (omode) {
        const auto record = qzesf::record(time_d, beam, action);
        put(record.data(), record.size());
      } else {
        int t[7] = {};
        qz_get_date(verbose, time_d, t);
        std::printf("EDITS READ: i:%ld time: %f %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d beam:%d action:%d\n", i,
                    time_d, t[0], t[1], t[2], t[3], t[4], t[5], t[6], beam, action);
      }
    }
    if (out && (std::fflush(out.get()) != 0 || std::ferror(out.get()) || std::fclose(out.release()) != 0))
      error = QZ_ERROR_WRITE_FAIL;
    if (error == QZ_ERROR_WRITE_FAIL) {
      // A partial copy would silently drop edits when applied.
      if (stat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(output.c_str());
      std::fprintf(stderr, "\nUnable to write edit save file <%s>\n", output.c_str());
    }
  }

  if (verbose >= 1) {
    std::fprintf(stderr, "\nBeam flag read totals:\n");
    std::fprintf(stderr, "\t%d beams flagged manually\n", tally.read[QZ_ESF_FLAG_MANUAL]);
    std::fprintf(stderr, "\t%d beams unflagged\n", tally.read[QZ_ESF_UNFLAG]);
    std::fprintf(stderr, "\t%d beams zeroed\n", tally.read[QZ_ESF_ZERO]);
    std::fprintf(stderr, "\t%d beams flagged by filter\n", tally.read[QZ_ESF_FLAG_FILTER]);
    if (ignore[QZ_ESF_UNFLAG] || ignore[QZ_ESF_FLAG_MANUAL] || ignore[QZ_ESF_FLAG_FILTER] || ignore[QZ_ESF_ZERO]) {
      std::fprintf(stderr, "\nBeam flag ignore totals:\n");
      std::fprintf(stderr, "\t%d beams flagged manually (ignored in output)\n", tally.ignored[QZ_ESF_FLAG_MANUAL]);
      std::fprintf(stderr, "\t%d beams unflagged (ignored in output)\n", tally.ignored[QZ_ESF_UNFLAG]);
      std::fprintf(stderr, "\t%d beams zeroed (ignored in output)\n", tally.ignored[QZ_ESF_ZERO]);
      std::fprintf(stderr, "\t%d beams flagged by filter (ignored in output)\n", tally.ignored[QZ_ESF_FLAG_FILTER]);
    }
  }
  return error;
}
