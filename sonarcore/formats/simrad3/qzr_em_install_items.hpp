// The "KEY=value," item list of the installation datagrams of the second-
// and third-generation formats: one key table type and one value setter
// over the store's bytes, each family keeping its own table of keys.
#ifndef SONARCORE_FORMATS_SIMRAD3_QZR_EM_INSTALL_ITEMS_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZR_EM_INSTALL_ITEMS_HPP

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace qz::eminstall {

enum class Conv : std::uint8_t { Double, Int, Text, TwoChars, Comment };

struct Key {
  std::string_view key;  // with its "="
  Conv conv;
  std::size_t offset;  // of the store field
  std::size_t width;   // characters kept (Text, Comment)
};

// Where the two families differ.
struct ValueRules {
  std::size_t number_max;  // characters a number is parsed from
  char second_pad;         // second character of a one-character TwoChars value
};

inline bool text_byte(unsigned char c) {
  return (c >= 0x20 && c <= 0x7F) || c == 0x0D || c == 0x0A;
}

// Stores one item's value into the field `k` names in the store at `base`.
inline void set_value(unsigned char *base, const Key &k, std::string_view value, const ValueRules &rules) {
  unsigned char *field = base + k.offset;
  switch (k.conv) {
    case Conv::Double:
    case Conv::Int: {
      char number[2049];
      std::size_t n = value.size() < rules.number_max ? value.size() : rules.number_max;
      if (n > sizeof number - 1) n = sizeof number - 1;
      std::memcpy(number, value.data(), n);
      number[n] = '\0';
      if (k.conv == Conv::Double) {
        const double v = std::strtod(number, nullptr);
        std::memcpy(field, &v, sizeof v);
      } else {
        long v = std::strtol(number, nullptr, 10);
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        const int iv = static_cast<int>(v);
        std::memcpy(field, &iv, sizeof iv);
      }
      break;
    }
    case Conv::TwoChars:
      field[0] = value.empty() ? 0 : static_cast<unsigned char>(value[0]);
      field[1] = value.size() > 1 ? static_cast<unsigned char>(value[1]) : static_cast<unsigned char>(rules.second_pad);
      break;
    case Conv::Text:
    case Conv::Comment: {
      // The whole field is cleared so that a shorter value leaves nothing of a longer one.
      std::memset(field, 0, k.width + 1);
      const std::size_t m = value.size() < k.width ? value.size() : k.width;
      std::memcpy(field, value.data(), m);
      if (k.conv == Conv::Comment)
        for (std::size_t i = 0; i < m; ++i)
          if (field[i] == '^') field[i] = ',';
      break;
    }
  }
}

// PSV's "major.minor.patch" as major * 10000 + minor * 100 + patch; false
// when the text is not of that form or the number does not fit an int.
inline bool version_of(const char *text, int *version) {
  int major = 0, minor = 0, patch = 0;
  if (std::sscanf(text, "%d.%d.%d", &major, &minor, &patch) != 3) return false;
  const long long v = 10000LL * major + 100LL * minor + patch;
  if (v < INT_MIN || v > INT_MAX) return false;
  *version = static_cast<int>(v);
  return true;
}

}  // namespace qz::eminstall

#endif
