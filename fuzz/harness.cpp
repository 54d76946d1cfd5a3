// The shared part of the fuzz targets (see harness.hpp).
#include "harness.hpp"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "sonarcore/qz_memory.h"

namespace qz::fuzz {

namespace {

// Only the current block count is handed back. The peak, overflow flag, size and error are asked
// for because the call fills them all.
int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// One folder per process, so parallel fuzzing jobs never share a file.
class Scratch {
 public:
  Scratch() {
    std::error_code ec;
    std::string tmpl = (std::filesystem::temp_directory_path(ec) / "qz_fuzz_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp replaces the six X's in place, so it needs a writable, NUL-terminated copy of the
    // template.
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
      std::perror("qz fuzz: no scratch folder");
      std::abort();
    }
    dir_ = buf.data();
  }
  ~Scratch() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing, which a destructor must not
    // do.
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string &dir() const { return dir_; }

 private:
  std::string dir_;
};

const Scratch &scratch() {
  static const Scratch s;
  return s;
}

}  // namespace

std::string scratch_path(const std::string &name) {
  return scratch().dir() + "/" + name;
}

std::string put_file(const std::string &name, Input in) {
  const std::string path = scratch_path(name);
  put_path(path, in);
  return path;
}

void put_path(const std::string &path, Input in) {
  FILE *f = std::fopen(path.c_str(), "wb");
  // An empty input skips fwrite, so its data pointer is not used. fclose counts too, since
  // buffered bytes may reach the disk only then.
  if (f == nullptr || (in.size > 0 && std::fwrite(in.data, 1, in.size, f) != in.size) || std::fclose(f) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

bool take_mode(Input &in, uint8_t *mode) {
  if (in.size == 0) return false;
  *mode = in.data[0];
  in.data++;
  in.size--;
  return true;
}

void run_checked(void (*reader)(Input), Input in) {
  const int before = tracked_blocks();
  reader(in);
  // Compared with the count before, not with zero, so blocks already held are not blamed on this
  // reader: 3 before and 5 after reports 2.
  if (tracked_blocks() != before) {
    int error = 0;
    std::fprintf(stderr, "qz fuzz: the reader left %d tracked block(s) behind\n", tracked_blocks() - before);
    qz_memory_list(0, &error);
    std::abort();
  }
}

}  // namespace qz::fuzz
