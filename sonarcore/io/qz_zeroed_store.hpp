// Stores that start cleared to zero without a fresh clearing of their pages
// at every open.
//
// A store holds every record at its largest and a file uses little of it.
// Taken from the allocator and cleared with memset, it maps in every page at
// each open, and the allocator may give the pages back at close, so the next
// open maps them in again. Here a store comes from the kernel, zero already,
// its pages mapped in only as they are first touched; and one released store
// of each size is kept for the next open, which clears only the pages a file
// touched (the kernel's page table tells which): they are still mapped in,
// the others were never written.
//
//   void *s = qz::zeroed_store<sizeof(Store)>();     // null when memory ran out
//   qz::release_zeroed_store<sizeof(Store)>(s);      // null is fine
#ifndef SONARCORE_IO_QZ_ZEROED_STORE_HPP
#define SONARCORE_IO_QZ_ZEROED_STORE_HPP

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace qz {

// Clears a mapped block of `size` bytes through the pages the kernel holds
// for it, in memory or swapped out; the others were never touched and read
// as zero. False, the block left as it is, when its page table cannot be
// read.
inline bool clear_touched_pages(void *block, std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = (size + page - 1) / page;
  const auto entries = std::make_unique_for_overwrite<std::uint64_t[]>(pages);
  const std::size_t want = pages * sizeof(std::uint64_t);
  // Opened at each call: one kept open would still show the parent's pages
  // in a forked child.
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const auto at = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(block) / page * sizeof(std::uint64_t));
  const ssize_t got = pread(fd, entries.get(), want, at);
  close(fd);
  if (got != static_cast<ssize_t>(want)) return false;
  constexpr std::uint64_t kHeld = (std::uint64_t{1} << 63) | (std::uint64_t{1} << 62);  // present, swapped
  auto *bytes = static_cast<char *>(block);
  for (std::size_t i = 0; i < pages; i++) {
    if ((entries[i] & kHeld) == 0) continue;
    std::size_t j = i + 1;
    while (j < pages && (entries[j] & kHeld) != 0) j++;
    std::memset(bytes + i * page, 0, std::min(j * page, size) - i * page);
    i = j;  // page j is not held: the loop steps past it
  }
  return true;
}

template <std::size_t Size>
inline std::atomic<void *> kept_store{nullptr};

template <std::size_t Size>
void *zeroed_store() {
  if (void *kept = kept_store<Size>.exchange(nullptr)) {
    if (clear_touched_pages(kept, Size)) return kept;
    munmap(kept, Size);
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
