// The value of a function at the argument it was last given, kept until
// another argument comes: for angles and latitudes that stay the same from
// ping to ping. Arguments match on their exact bits, so a kept value is the
// one the function itself would give.
#ifndef SONARCORE_IO_QZ_KEPT_HPP
#define SONARCORE_IO_QZ_KEPT_HPP

#include <bit>
#include <cstdint>

namespace qz {

template <typename T>
class KeptByBits {
 public:
  template <typename F>
  const T &at(double x, F f) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    if (!known_ || bits != bits_) {
      value_ = f(x);
      bits_ = bits;
      known_ = true;
    }
    return value_;
  }

 private:
  bool known_ = false;
  std::uint64_t bits_ = 0;
  T value_{};
};

}  // namespace qz

#endif
