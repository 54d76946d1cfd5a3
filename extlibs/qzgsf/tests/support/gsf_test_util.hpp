// Helpers shared by the qzgsf tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gsftest {

// The sample files sit beside the repository; from a worktree they are found
// further up.
inline std::string testdata() {
  namespace fs = std::filesystem;
  if (fs::is_directory(QZ_TESTDATA_DIR)) return QZ_TESTDATA_DIR;
  // Climbs one directory at a time. From /w/repo it tries /w/repo/shared/testdata, then
  // /w/shared/testdata, and stops at the root, which has no relative path.
  for (fs::path p = fs::absolute(QZ_SOURCE_DIR); p.has_relative_path(); p = p.parent_path())
    if (fs::is_directory(p / "shared" / "testdata")) return (p / "shared" / "testdata").string();
  return QZ_TESTDATA_DIR;
}

struct TempDir {
  std::string path;
  TempDir() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/qzgsf_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  // Not copyable: the destructor of one copy would remove the directory while the other still uses
  // it.
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string file(const std::string &name) const { return path + "/" + name; }
};

inline std::vector<unsigned char> slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void spit(const std::string &path, const std::vector<unsigned char> &b) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

}  // namespace gsftest
