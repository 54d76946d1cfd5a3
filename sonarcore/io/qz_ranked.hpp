// The value of a given rank among unsigned values, without a sort.
#ifndef SONARCORE_IO_QZ_RANKED_HPP
#define SONARCORE_IO_QZ_RANKED_HPP

#include <array>
#include <bit>
#include <cstdint>

namespace qz {

// The value a full sort puts at index `at`: the largest value with at most
// `at` values below it. It lies between the least value and the greatest,
// so only the bits in which those differ are searched, two at a time;
// `below(one, two, three)` gives how many values lie below each of three
// probes (a std::array<int, 3>). No branch on the data, which a selection
// keeps mispredicting.
template <typename T, typename Below>
[[gnu::always_inline]] inline uint32_t ranked_value(T least, T most, int at, const Below &below) {
  static_assert(sizeof(T) <= sizeof(uint32_t));
  int bits = std::bit_width(static_cast<uint32_t>(least ^ most));
  bits += bits & 1;
  uint32_t value = bits >= 32 ? 0 : least & ~((uint32_t{1} << bits) - 1u);
  for (int bit = bits - 2; bit >= 0; bit -= 2) {
    const std::array<int, 3> n = below(static_cast<T>(value | uint32_t{1} << bit),
                                       static_cast<T>(value | uint32_t{2} << bit),
                                       static_cast<T>(value | uint32_t{3} << bit));
    value |= static_cast<uint32_t>((n[0] <= at) + (n[1] <= at) + (n[2] <= at)) << bit;
  }
  return value;
}

}  // namespace qz

#endif
