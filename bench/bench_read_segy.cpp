// Read speed of SEG-Y through qz_segy_read_trace against a plain read().
//
// The input is synthetic: IBM float samples, 2000 per trace, written through
// qz_segy_write_trace up to about 200 MB.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"

namespace {

// Writes a file of identical-length traces, then counts them back one by one under the timer of
// the bench helper. make_input and read_traces each open their own handle, and each closes it
// before freeing it.
constexpr int kSamples = 2000;
constexpr std::size_t kTraceBytes = QZ_SEGY_TRACEHEADER_LENGTH + 4 * kSamples;

bool make_input(const std::string &path) {
  qz_segyfileheader fh{};
  fh.format = QZ_SEGY_SAMPLEFORMAT_IBM;
  fh.number_samples = kSamples;
  fh.sample_interval = 1000;
  fh.channels = 1;
  char text[QZ_SEGY_ASCIIHEADER_LENGTH];
  std::memset(text, ' ', sizeof text);
  void *h = nullptr;
  int error = 0;
  bool ok = qz_segy_write_init(0, path.c_str(), text, &fh, &h, &error) == QZ_SUCCESS;
  std::vector<float> trace(kSamples);
  // The 3600 bytes are SEG-Y's text and binary file headers, 3200 + 400. Rounding down and adding
  // one takes the file past the target by at most one trace.
  const std::size_t traces = (qz::bench::kTargetBytes - 3600) / kTraceBytes + 1;
  for (std::size_t t = 0; ok && t < traces; t++) {
    qz_segytraceheader th{};
    th.seq_num = static_cast<int>(t + 1);
    th.nsamps = kSamples;
    th.si_micros = 1000;
    // A decaying sine whose phase shifts by 0.1 rad per trace, so neighbouring traces differ.
    for (int i = 0; i < kSamples; i++)
      trace[i] = static_cast<float>(1000.0 * std::sin(0.01 * i + 0.1 * t) * std::exp(-0.001 * i));
    ok = qz_segy_write_trace(0, h, &th, trace.data(), &error) == QZ_SUCCESS;
  }
  ok = qz_segy_close(0, &h, &error) == QZ_SUCCESS && ok;
  qz_freed(0, __FILE__, __LINE__, &h, &error);
  return ok;
}

long read_traces(const std::string &path) {
  void *h = nullptr;
  int error = 0;
  long traces = 0;
  if (qz_segy_read_init(0, path.c_str(), &h, nullptr, nullptr, &error) == QZ_SUCCESS) {
    qz_segytraceheader th;
    float *trace = nullptr;
    double sink = 0.0;
    // Any status but success ends the loop, so the count covers the traces read before it.
    while (qz_segy_read_trace(0, h, &th, &trace, &error) == QZ_SUCCESS) {
      traces++;
      sink += trace[th.nsamps / 2];
    }
    // The volatile store keeps the compiler from dropping the sum of middle samples.
    volatile double keep = sink;
    (void)keep;
  } else {
    // Tells a file that did not open (-1) from one without traces (0).
    traces = -1;
  }
  qz_segy_close(0, &h, &error);
  qz_freed(0, __FILE__, __LINE__, &h, &error);
  return traces;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.sgy");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("SEG-Y", "could not write the synthetic input");
  return qz::bench::report("SEG-Y", path, [&] { return read_traces(path); });
}
