// Little-endian field access for the wire formats of the 7k client and the
// sounding-frame helpers. Byte-wise, so alignment and host order never matter.
#ifndef BEDMATCH_BM_LE_H
#define BEDMATCH_BM_LE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace bm::le {

// The public frame structures are packed images of the wire layout; that only
// holds on a little-endian host.
static_assert(std::endian::native == std::endian::little,
              "frame structures mirror little-endian wire bytes");

template <typename T>
inline T get(const uint8_t *p)
{
    static_assert(std::is_trivially_copyable_v<T>);
    using U = std::conditional_t<sizeof(T) == 1, uint8_t,
              std::conditional_t<sizeof(T) == 2, uint16_t,
              std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    U v = 0;
    for (size_t i = 0; i < sizeof(T); i++)
        v |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    return std::bit_cast<T>(v);
}

template <typename T>
inline void put(uint8_t *p, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    using U = std::conditional_t<sizeof(T) == 1, uint8_t,
              std::conditional_t<sizeof(T) == 2, uint16_t,
              std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    U v = std::bit_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); i++)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reverses the bytes of one field from src into dst (which may be src).
inline void swap_into(uint8_t *dst, const uint8_t *src, size_t n)
{
    uint8_t tmp[8];
    for (size_t i = 0; i < n; i++)
        tmp[i] = src[n - 1 - i];
    std::memcpy(dst, tmp, n);
}

} // namespace bm::le

#endif
