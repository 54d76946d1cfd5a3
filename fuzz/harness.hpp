// What every fuzz target shares: the input laid down as a named file in a
// scratch folder of this process (readers open paths, and some look for
// companions beside the file), a leading mode byte for readers with several
// ways in, and the check that a reader leaves no tracked block behind.
//
//   const std::string path = qz::fuzz::put_file("input.all", in);
//   ... open, read to the end, close ...
// The target table in targets.cpp runs each reader through run_checked.
#ifndef QZ_FUZZ_HARNESS_HPP
#define QZ_FUZZ_HARNESS_HPP

#include <cstddef>
#include <cstdint>
#include <string>

namespace qz::fuzz {

struct Input {
  const uint8_t *data;
  size_t size;
};

// Path of `name` in the scratch folder (made on first use, removed at exit).
std::string scratch_path(const std::string &name);

// Writes the input to `name` in the scratch folder and returns its path.
std::string put_file(const std::string &name, Input in);

// Writes the input to a path of the caller's (within the scratch folder).
void put_path(const std::string &path, Input in);

// Splits off the first byte as a mode; false for an empty input.
bool take_mode(Input &in, uint8_t *mode);

// Runs one reader over one input; aborts (so the fuzzer keeps the input) when
// the reader leaves tracked blocks that were not there before.
void run_checked(void (*reader)(Input), Input in);

}  // namespace qz::fuzz

#endif
