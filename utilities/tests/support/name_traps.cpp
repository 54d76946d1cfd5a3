/*
 * Scans one folder, without descending, for a name with the given prefix; an unopenable folder
 * counts as having none.
 */
#include "name_traps.hpp"

#include <filesystem>
#include <system_error>

namespace nametraps {

bool any_named(const std::string &dir, const std::string &prefix) {
  std::error_code ec;
  for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().filename().string().starts_with(prefix)) return true;
  return false;
}

}  // namespace nametraps
