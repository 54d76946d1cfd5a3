// Stores that start cleared to zero without a fresh clearing of their pages
// at every open.
//
// A store holds every record at its largest and a file uses little of it.
// Taken from the allocator and cleared with memset, it maps in every page at
// each open, and the allocator may give the pages back at close, so the next
// open maps them in again. Here a store comes from the kernel, zero already,
// its pages mapped in only as they are first touched; and one released store
// of each size up to a megabyte is kept for the next open, which clears pages
// that are mapped in already. Larger stores are always handed back.
//
//   void *s = qz::zeroed_store<sizeof(Store)>();     // null when memory ran out
//   qz::release_zeroed_store<sizeof(Store)>(s);      // null is fine
#ifndef SONARCORE_IO_QZ_ZEROED_STORE_HPP
#define SONARCORE_IO_QZ_ZEROED_STORE_HPP

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace qz {

inline constexpr std::size_t kKeptStoreMax = std::size_t{1} << 20;

template <std::size_t Size>
inline std::atomic<void *> kept_store{nullptr};

template <std::size_t Size>
void *zeroed_store() {
  if constexpr (Size <= kKeptStoreMax) {
    if (void *kept = kept_store<Size>.exchange(nullptr)) return std::memset(kept, 0, Size);
  }
  void *block = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

// False when the block could not be released (not one of zeroed_store's).
template <std::size_t Size>
bool release_zeroed_store(void *block) {
  if (block == nullptr) return true;
  if constexpr (Size <= kKeptStoreMax) {
    void *none = nullptr;
    if (kept_store<Size>.compare_exchange_strong(none, block)) return true;
  }
  return munmap(block, Size) == 0;
}

}  // namespace qz

#endif
