/*
 * Has the system's python3 read a SEG-Y file through segyio and parses what the script prints: a
 * FILE line with the binary header's values, then a TRACE line for each trace. The order of the
 * printed fields and the order of extraction in the reader must stay in step. A second part picks
 * the sample files by the format code in their binary header.
 */
#include "segy_reference.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qzu_run.hpp"

namespace segyref {

namespace {

constexpr const char *kPython = "/usr/bin/python3";

// The byte order comes from the path: "lsb" anywhere in it, folders included, means little-endian.
// UNREADABLE matches neither tag in the parser, so `readable` stays false, while a missing module
// prints its own word and exits with 0.
constexpr const char *kScript = R"(
import sys
try:
    import segyio
except ImportError:
    print("NOSEGYIO")
    sys.exit(0)
path = sys.argv[1]
endian = "little" if "lsb" in path else "big"
try:
    with segyio.open(path, ignore_geometry=True, endian=endian) as f:
        b = f.bin
        F = segyio.TraceField
        print("FILE", b[segyio.BinField.Interval], b[segyio.BinField.Samples], b[segyio.BinField.Format], f.tracecount)
        n = len(f.samples)
        for h in f.header:
            print("TRACE", h[F.FieldRecord], h[F.TraceNumber], h[F.CDP], h[F.CDP_TRACE],
                  h[F.TRACE_SAMPLE_INTERVAL], h[F.DelayRecordingTime], n)
except Exception:
    print("UNREADABLE")
)";

}  // namespace

std::optional<File> read(const std::string &path) {
  if (!std::filesystem::exists(kPython)) return std::nullopt;
  const auto r = qzu::test::run(kPython, {"-c", kScript, path});
  if (r.status != 0 || r.out.find("NOSEGYIO") != std::string::npos) return std::nullopt;
  File file;
  std::istringstream in(r.out);
  std::string tag;
  while (in >> tag) {
    if (tag == "FILE") {
      // Read only to step over the field; the traces are counted by their own lines.
      int count = 0;
      in >> file.sample_interval >> file.samples >> file.format >> count;
      file.readable = true;
    } else if (tag == "TRACE") {
      Trace t;
      in >> t.shot >> t.shot_trace >> t.cdp >> t.cdp_trace >> t.sample_interval >> t.delay >> t.samples;
      file.traces.push_back(t);
    }
  }
  return file;
}

namespace {

// The binary header's sample code, in whichever byte order makes it small.
int sample_code(const std::string &path) {
  // Offset 3224 is byte 24 of the binary header, after the 3,200-byte text header. Bytes 00 05
  // give 5 or 1280, and the smaller is taken. A file that cannot be opened gives 0, which is no
  // known code.
  std::ifstream in(path, std::ios::binary);
  unsigned char b[2] = {0, 0};
  in.seekg(3224);
  in.read(reinterpret_cast<char *>(b), 2);
  return std::min(b[0] << 8 | b[1], b[1] << 8 | b[0]);
}

}  // namespace

std::vector<std::string> sample_files() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(std::string(QZ_TESTDATA_DIR) + "/segy", ec)) {
    const int code = sample_code(entry.path().string());
    const bool known = code == 1 || code == 2 || code == 3 || code == 5 || code == 8;
    if (entry.path().extension() == ".sgy" && known) files.push_back(entry.path().string());
  }
  // Directory order is unspecified; sorting keeps the list the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace segyref
