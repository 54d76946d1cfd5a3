// A fresh temporary folder for one test, removed with everything in it.
#ifndef BEDMATCH_TESTS_MFRAME_TMPDIR_H
#define BEDMATCH_TESTS_MFRAME_TMPDIR_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TmpDir {
 public:
  TmpDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "mframe-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in tmpl. On failure path_ stays empty,
    // so a test should check path() before using file().
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~TmpDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TmpDir(const TmpDir &) = delete;
  TmpDir &operator=(const TmpDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

  // A file that cannot be opened reads as an empty string, just like an empty file.
  static std::string read(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void write(const std::string &file, const std::string &bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }

 private:
  std::string path_;
};

#endif
