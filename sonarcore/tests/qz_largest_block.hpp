// The largest block allocated since a test last asked, as the address
// sanitizer's runtime reports allocations; without that runtime (an
// uninstrumented build) nothing is seen and `largest_block_watching()` says so.
//
//   qz::test::largest_block_reset();
//   open_the_file();
//   if (qz::test::largest_block_watching()) EXPECT_LT(qz::test::largest_block(), 64 << 20);
#ifndef SONARCORE_TESTS_QZ_LARGEST_BLOCK_HPP
#define SONARCORE_TESTS_QZ_LARGEST_BLOCK_HPP

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstddef>
#include <cstring>

namespace qz::test {

namespace largest_block_detail {

using Hook = void (*)(const volatile void *, std::size_t);
using FreeHook = void (*)(const volatile void *);
using Install = int (*)(Hook, FreeHook);

inline std::atomic<std::size_t> largest{0};
inline void note_block(const volatile void *, std::size_t size) {
  std::size_t seen = largest.load();
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {}
}
inline void note_free(const volatile void *) {}

// The hook installer of the shared address-sanitizer runtime, asked of that
// library itself: the undefined-behaviour runtime linked into the test
// program has one of its own that no allocation ever calls.
inline Install find_install() {
  Install found = nullptr;
  dl_iterate_phdr(
      [](dl_phdr_info *info, std::size_t, void *out) {
        if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "libasan") == nullptr) return 0;
        if (void *lib = dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD)) {
          *static_cast<Install *>(out) =
              reinterpret_cast<Install>(dlsym(lib, "__sanitizer_install_malloc_and_free_hooks"));
          dlclose(lib);
        }
        return 1;
      },
      &found);
  return found;
}

}  // namespace largest_block_detail

// Installs the hook at the first call; true when allocations are seen.
inline bool largest_block_watching() {
  static const bool hooked = [] {
    const largest_block_detail::Install install = largest_block_detail::find_install();
    return install != nullptr && install(largest_block_detail::note_block, largest_block_detail::note_free) != 0;
  }();
  return hooked;
}
inline void largest_block_reset() {
  largest_block_watching();
  largest_block_detail::largest = 0;
}
inline std::size_t largest_block() { return largest_block_detail::largest.load(); }

}  // namespace qz::test

#endif
