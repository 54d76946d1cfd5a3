// Stores that start cleared to zero without a fresh clearing of their pages
// at every open.
//
// A store holds every record at its largest and a file uses little of it.
// Taken from the allocator and cleared with memset, it maps in every page at
// each open, and the allocator may give the pages back at close, so the next
// open maps them in again. Here a store comes from the kernel, zero already,
// its pages mapped in only as they are first touched; and one released store
// of each size is kept for the next open, which clears only the pages a file
// touched: they are still mapped in, the others were never written.
//
//   void *s = qz::zeroed_store<sizeof(Store)>();     // null when memory ran out
//   qz::release_zeroed_store<sizeof(Store)>(s);      // null is fine
#ifndef SONARCORE_IO_QZ_ZEROED_STORE_HPP
#define SONARCORE_IO_QZ_ZEROED_STORE_HPP

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

namespace qz {

// Clears a mapped block of `size` bytes page by page: the pages held in
// memory are written over, the rest are dropped, so that one the kernel
// swapped out reads as zero too and one never touched stays unmapped.
inline void clear_mapped(void *block, std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = (size + page - 1) / page;
  const auto held = std::make_unique_for_overwrite<unsigned char[]>(pages);
  if (mincore(block, pages * page, held.get()) != 0) {
    std::memset(block, 0, size);
    return;
  }
  auto *bytes = static_cast<char *>(block);
  for (std::size_t i = 0; i < pages;) {
    const bool in_memory = (held[i] & 1) != 0;
    std::size_t j = i + 1;
    while (j < pages && ((held[j] & 1) != 0) == in_memory) j++;
    char *from = bytes + i * page;
    const std::size_t n = std::min(j * page, size) - i * page;
    if (in_memory || madvise(from, (j - i) * page, MADV_DONTNEED) != 0) std::memset(from, 0, n);
    i = j;
  }
}

template <std::size_t Size>
inline std::atomic<void *> kept_store{nullptr};

template <std::size_t Size>
void *zeroed_store() {
  if (void *kept = kept_store<Size>.exchange(nullptr)) {
    clear_mapped(kept, Size);
    return kept;
  }
  void *block = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

// False when the block could not be released (not one of zeroed_store's).
template <std::size_t Size>
bool release_zeroed_store(void *block) {
  if (block == nullptr) return true;
  void *none = nullptr;
  if (kept_store<Size>.compare_exchange_strong(none, block)) return true;
  return munmap(block, Size) == 0;
}

}  // namespace qz

#endif
