#include "swath_samples.hpp"

#include <filesystem>

#include "all_datagrams.hpp"
#include "stub_programs.hpp"

namespace samples {

std::string path(const std::string &relative) { return std::string(QZ_TESTDATA_DIR) + "/" + relative; }

std::vector<Sample> all() {
  std::vector<Sample> list;
  for (const char *name : {"all/em710_g.all", "all/em2045_a_y.all", "all/em2040_0077_belgica.all"}) {
    const alldg::Depths d = alldg::depths(path(name));
    list.push_back({name, 58, d.pings, d.soundings, d.valid});
  }
  const std::vector<Sample> rest = {
      // 25 pings of 12,800 main soundings and 2,384 extra detections.
      {"kmall/em2040_eg.kmall", 261, 25, 12800 + 2384},
      // Its one datagram is half a ping (the other receive fan is missing),
      // which is not delivered as a ping.
      {"kmall/em2040_mrz_versionF.kmall", 261, 0, 0},
      {"kmall/em2040_mrz_versionH.kmall", 261, 1, 400},
      {"gsf/gsf3_09_test_file.gsf", 121, 3},
      {"gsf/gsf3_06_4pings.gsf", 121, 4},
      {"gsf/gsf2_09_132pings.gsf", 121, 132},
      {"gsf/comment.gsf", 121, 0, 0},
      {"gsf/history.gsf", 121, 0, 0},
      {"r2rnav/navmanager_tmp.r2rnav", 172, 459},
  };
  list.insert(list.end(), rest.begin(), rest.end());
  return list;
}

std::string copy(const qzu::test::TempDir &dir, const std::string &relative) {
  const std::string to = dir.path(std::filesystem::path(relative).filename().string());
  std::filesystem::copy_file(path(relative), to, std::filesystem::copy_options::overwrite_existing);
  return to;
}

qzu::test::RunResult run(const qzu::test::TempDir &dir, const std::string &program,
                         const std::vector<std::string> &args, const std::string &stdout_path) {
  qzu::test::RunOptions options;
  options.env = {{"HOME", dir.path()}, {"PATH", stubs::path_with(QZ_BIN_DIR)}};
  options.cwd = dir.path();
  options.stdout_path = stdout_path;
  return qzu::test::run(program, args, options);
}

}  // namespace samples
