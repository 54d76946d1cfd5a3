// flagsdump: lists the edits of an edit save file, or copies them into a new
// edit save file leaving out the kinds of edits asked to be ignored.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "qz_esfheader.hpp"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_esf.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/io/qz_name_util.h"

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

// A file without a header is taken for an edit list of the first version
// only when it looks like one: whole records, the first a known action at a
// time after 1970. Anything else (a swath file, say) would list garbage.
bool looks_like_bare_edits(std::FILE *in, long long size) {
  if (size % QZ_ESF_RECORD_SIZE != 0) return false;
  char bytes[QZ_ESF_RECORD_SIZE];
  const bool read = std::fread(bytes, 1, sizeof bytes, in) == sizeof bytes;
  std::rewind(in);
  if (!read) return false;
  double time_d = 0.0;
  int action = 0;
  qz_get_binary_double(QZ_BIG_ENDIAN, bytes, &time_d);
  qz_get_binary_int(QZ_BIG_ENDIAN, bytes + 12, &action);
  return std::isfinite(time_d) && time_d > 0.0 && action >= QZ_ESF_FLAG_MANUAL && action <= QZ_ESF_FLAG_SONAR;
}

// The implicit-beam rule recorded in a header, 0 when it names none.
int header_mode(const char *header, std::size_t size) {
  const std::string text(header, strnlen(header, size));
  const auto at = text.find("ESF Mode:");
  int mode = QZ_ESF_MODE_EXPLICIT;
  if (at == std::string::npos) return mode;
  // A mode past an int names none: %d would wrap it into another rule.
  const char *number = text.c_str() + at + std::strlen("ESF Mode:");
  qz::names::read_int(number, &mode);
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
      frame.name_value(opt, input);
    } else if (opt.name == "output") {
      omode = frame.name_value(opt, output) || omode;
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
  if (stat(input.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "\nUnable to open edit save file <%s> for reading: %s\n", input.c_str(),
                 S_ISDIR(st.st_mode) ? "it is a folder" : std::strerror(errno));
    return frame.terminate(QZ_ERROR_OPEN_FAIL);
  }
  {
    File in(std::fopen(input.c_str(), "r"));
    if (!in) {
      std::fprintf(stderr, "\nUnable to edit save file <%s> for reading\n", input.c_str());
      return frame.terminate(QZ_ERROR_OPEN_FAIL);
    }
    // Creating the output would truncate the very edits being read.
    if (omode && qzu::same_file(input, output)) {
      std::fprintf(stderr, "\nOutput edit save file <%s> is the input file\n", output.c_str());
      return frame.terminate(QZ_ERROR_OPEN_FAIL);
    }
    const long long size = st.st_size;
    char header[QZ_ESF_HEADER_SIZE];
    const std::size_t got = size > 0 ? std::fread(header, 1, sizeof header, in.get()) : 0;
    const bool tagged = got >= kTagLength && std::strncmp(header, "ESFVERSION", kTagLength) == 0;
    if (tagged && got < sizeof header) {
      std::fprintf(stderr, "\nEdit save file <%s> is cut short inside its %d-byte header (%lld bytes)\n", input.c_str(),
                   QZ_ESF_HEADER_SIZE, size);
      return frame.terminate(QZ_ERROR_READ_EOF);
    }
    std::rewind(in.get());
    if (size > 0 && !tagged && !looks_like_bare_edits(in.get(), size)) {
      std::fprintf(stderr, "\nFile <%s> is not an edit save file: it has no ESFVERSION header\n", input.c_str());
      return frame.terminate(QZ_ERROR_BAD_FORMAT);
    }

    qzu::OutputFile out;
    if (omode) {
      if (!out.open(output)) {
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

    long nedit = 0;
    long long leftover = 0;
    if (tagged) {
      std::fread(header, 1, sizeof header, in.get());
      nedit = static_cast<long>((size - QZ_ESF_HEADER_SIZE) / QZ_ESF_RECORD_SIZE);
      leftover = (size - QZ_ESF_HEADER_SIZE) % QZ_ESF_RECORD_SIZE;
      // The copy keeps the implicit-beam rule of the edits it carries.
      if (omode) {
        const auto text = qzesf::header(header_mode(header, sizeof header), kProgram.name);
        put(text.data(), text.size());
      }
    } else {
      nedit = static_cast<long>(size / QZ_ESF_RECORD_SIZE);
    }
    // An edit cut in half is not applied by anything; say so rather than drop it unseen.
    if (leftover != 0)
      std::fprintf(stderr,
                   "\nEdit save file <%s> is cut short: the last %lld bytes are part of an edit and are "
                   "ignored\n",
                   input.c_str(), leftover);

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
        // Room for every field at its widest (a time of 309 digits).
        char line[512];
        const int n = qz::text::format<
            "EDITS READ: i:%ld time: %f %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d beam:%d action:%d\n">(
            line, sizeof line, i, time_d, t[0], t[1], t[2], t[3], t[4], t[5], t[6], beam, action);
        std::fwrite(line, 1, static_cast<std::size_t>(n), stdout);
      }
    }
    if (error == QZ_ERROR_READ_EOF) {
      // A header joined in the middle and cut short.
      std::fprintf(stderr, "\nEdit save file <%s> is cut short inside a header\n", input.c_str());
      out.discard();
    } else if (omode && (error != QZ_ERROR_NONE || !out.commit())) {
      // A partial copy would silently drop edits when applied.
      error = QZ_ERROR_WRITE_FAIL;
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
