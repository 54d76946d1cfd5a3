// nanstrip: copies binary (x, y, z) double triplets from standard input to
// standard output, dropping every triplet that holds a NaN.
#include <cmath>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  // Other arguments are ignored: the filter has no options.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-H") == 0 || std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(
          "\nnanstrip copies binary (x, y, z) triplets of doubles from standard input\n"
          "to standard output, leaving out every triplet that holds a NaN.\n"
          "\nusage: nanstrip < input > output\n",
          stdout);
      return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    }
  }
  constexpr std::size_t kRecord = 3 * sizeof(double);
  // Whole blocks of records a call: a read and a write of 24 bytes each
  // cost more than the test.
  constexpr std::size_t kBlock = 2730 * kRecord;
  static unsigned char in[kBlock], out[kBlock];
  bool writing = true;
  std::size_t n = 0;
  // fread comes back short only at the end of the input (or on an error),
  // and a short final fragment is not a record: it is dropped.
  while (writing && (n = std::fread(in, 1, kBlock, stdin)) >= kRecord) {
    std::size_t kept = 0;
    for (std::size_t at = 0; at + kRecord <= n; at += kRecord) {
      double xyz[3];
      std::memcpy(xyz, in + at, kRecord);
      if (std::isnan(xyz[0]) || std::isnan(xyz[1]) || std::isnan(xyz[2])) continue;
      std::memcpy(out + kept, in + at, kRecord);
      kept += kRecord;
    }
    writing = std::fwrite(out, 1, kept, stdout) == kept;
    if (n < kBlock) break;
  }
  // Lost input or output must not pass for a clean run in a pipeline.
  const bool failed = std::ferror(stdin) != 0 || std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  return failed ? 1 : 0;
}
