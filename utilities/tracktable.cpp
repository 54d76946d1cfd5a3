// tracktable: lists the attitude (or navigation) samples that a swath file
// carries in records of one kind, one line per sample: by default the time
// in seconds since 1970 and the roll, as the roll time-lag estimator reads
// them.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "qz_heap_kept.hpp"
#include "qz_swathread.h"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_status.h"

namespace {

// Walks a swath file, or the files of a datalist, record by record and prints one text line per
// sample found in records of the wanted kind. Options are scanned into locals, checked together
// and reduced to a single record kind before any file is opened. One set of sample arrays is
// refilled by each matching record and printed before the next one is read. A failed write to
// standard output clears a flag shared by the loops, which stops further reading and is handed to
// the closing step.
constexpr std::size_t kMaxName = 1023;
// Samples one record may hand out (attitude datagrams carry up to a few
// hundred).
constexpr int kSamplesMax = 10000;

constexpr qzu::LongOption kLong[] = {{"help", false, 'H'}, {"verbose", false, 'V'}};

constexpr qzu::ProgramSpec kProgram{
    .name = "TRACKTABLE",
    .description =
        "TRACKTABLE lists the attitude or navigation samples that a swath file, or\n"
        "every file of a datalist, carries in the records of one kind, one line per\n"
        "sample, on standard output.\n"
        "\t-F format   format id (0 or none: guessed from the name; negative: datalist)\n"
        "\t-I file     swath file or datalist\n"
        "\t-K kind     record kind to take the samples from (default 1, the survey\n"
        "\t            pings; 18 attitude, 56 to 58 secondary attitude sensors)\n"
        "\t-N channel  take them from navigation channel 0 (kind 12) or 1 to 3\n"
        "\t            (kinds 29 to 31) instead\n"
        "\t-O fields   columns (default MR): M time in seconds since 1970, R roll,\n"
        "\t            P pitch (degrees), r heave (m), H heading, X longitude,\n"
        "\t            Y latitude\n"
        "Example: tracktable -I line.all -K18 -OMR",
    .usage = "tracktable -I file -F format (-K kind | -N channel) [-O fields -V -H]",
    .optstring = "F:f:HhI:i:K:k:N:n:O:o:Vv",
    .long_options = kLong,
};

// Indexed by the -N channel, so the order matters: channel 2 selects QZ_DATA_NAV2.
constexpr int kNavKinds[] = {QZ_DATA_NAV, QZ_DATA_NAV1, QZ_DATA_NAV2, QZ_DATA_NAV3};

// Parallel arrays: index i in each one belongs to the same sample, except time_i, which holds
// seven ints per sample, so sample i starts at 7 * i.
struct Samples {
  std::vector<int> time_i = std::vector<int>(7 * kSamplesMax);
  // The other vectors are copies of time_d to get its size, so time_d must stay declared first.
  std::vector<double> time_d = std::vector<double>(kSamplesMax), lon = time_d, lat = time_d, speed = time_d,
                      heading = time_d, draft = time_d, roll = time_d, pitch = time_d, heave = time_d;
};

}  // namespace

int main(int argc, char **argv) {
  qzu::keep_released_memory();
  qzu::Frame frame(kProgram, argc, argv);
  std::string input, fields = "MR";
  int format = 0, kind = 1;
  std::optional<int> channel;  // -N, instead of the kind
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'F':
      case 'f':
        frame.int_value(opt, format);
        break;
      case 'I':
      case 'i':
        input.assign(opt.arg, strnlen(opt.arg, kMaxName));
        break;
      case 'K':
      case 'k':
        frame.int_value(opt, kind);
        // The later of -K and -N wins: a kind given after a channel drops the channel.
        channel.reset();
        break;
      case 'N':
      case 'n':
        // The optional must hold a value before int_value can write through it.
        channel = 0;
        frame.int_value(opt, *channel);
        break;
      case 'O':
      case 'o':
        fields = opt.arg;
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("format", format);
        d("input", input);
        d("kind", kind);
        d("channel", channel.value_or(-1));
        d("fields", fields);
      }))
    return *code;
  // Letters are case-sensitive, R being roll and r heave. Repeats pass, so MRR prints roll twice.
  const bool fields_ok = !fields.empty() && fields.find_first_not_of("MRPrHXY") == std::string::npos;
  const bool channel_ok = !channel || (*channel >= 0 && *channel <= 3);
  // Each failed check prints its own message, so several mistakes show in one run. The kind is
  // checked even when a channel replaces it.
  if (input.empty() || !fields_ok || !channel_ok || kind < 1 || kind > QZ_DATA_KINDS) {
    if (input.empty()) std::fprintf(stderr, "\nTRACKTABLE needs an input file (-I)\n");
    if (!fields_ok) std::fprintf(stderr, "\nTRACKTABLE does not know the fields <%s>\n", fields.c_str());
    if (!channel_ok) std::fprintf(stderr, "\nTRACKTABLE knows navigation channels 0 to 3, not %d\n", *channel);
    if (kind < 1 || kind > QZ_DATA_KINDS) std::fprintf(stderr, "\nTRACKTABLE knows record kinds 1 to %d\n", QZ_DATA_KINDS);
    return frame.usage_error();
  }
  // The channel was checked to be 0 to 3 above, which keeps this index inside the table.
  const int wanted = channel ? kNavKinds[*channel] : kind;

  qzu::Controls c;
  c.load();
  Samples s;
  bool written = true;
  std::string line;
  const auto stop = frame.walk_input(input, format, 0, [&](const qzu::InputFile &file) -> std::optional<int> {
    qzu::SwathFile in;
    if (auto code = in.open(frame, file, c.lonflip)) return code;
    qzu::Record r;
    while (written && in.next(r)) {
      if (r.kind != wanted) continue;
      int k = 0, n = 0, e = QZ_ERROR_NONE;
      // kSamplesMax is the capacity announced to the library and must match the array sizes in
      // Samples. A record whose extraction fails is skipped and the walk goes on.
      if (qz_extract_nnav(0, in.descriptor(), r.store, kSamplesMax, &k, &n, s.time_i.data(), s.time_d.data(),
                          s.lon.data(), s.lat.data(), s.speed.data(), s.heading.data(), s.draft.data(), s.roll.data(),
                          s.pitch.data(), s.heave.data(), &e) != QZ_SUCCESS)
        continue;
      for (int i = 0; i < n && written; ++i) {
        line.clear();
        char number[qz::text::kMaxField];
        for (const char f : fields) {
          const auto u = static_cast<std::size_t>(i);
          // The last branch can only be Y, because other letters were refused before the walk. A
          // new field needs a branch here as well as a letter in that check.
          const double v = f == 'M'   ? s.time_d[u]
                           : f == 'R' ? s.roll[u]
                           : f == 'P' ? s.pitch[u]
                           : f == 'r' ? s.heave[u]
                           : f == 'H' ? s.heading[u]
                           : f == 'X' ? s.lon[u]
                                      : s.lat[u];
          // Time gets 6 decimals, positions 9 and the rest 3, so MR with a roll of -1.25 ends in
          // -1.250.
          const int decimals = f == 'M' ? 6 : (f == 'X' || f == 'Y') ? 9 : 3;
          if (!line.empty()) line += ' ';
          line.append(number, qz::text::put(number, qz::text::Conversion{.type = 'f', .precision = decimals}, v));
        }
        line += '\n';
        // A short write counts as a failure and ends both loops.
        written = std::fwrite(line.data(), 1, line.size(), stdout) == line.size();
      }
    }
    if (!written) return std::nullopt;
    return in.close(frame);
  });
  // A status from the walk ends the program ahead of the final handling of standard output.
  if (stop) return *stop;
  return qzu::finish_stdout(frame, written);
}
