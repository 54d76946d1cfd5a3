// Heap settings of the programs that read the files of a datalist one after
// another.
//
// Each file's reader makes and releases blocks of the same sizes. Left to
// itself the C library maps the larger ones afresh for each file and hands
// the top of its heap back to the kernel at each release, so that the next
// file faults every page in again: on a virtual machine that costs more
// than reading a small file (10 to 20 ms a file for valuebins over the .all
// sample). Kept, the released blocks serve the next file.
#ifndef UTILITIES_QZ_HEAP_KEPT_HPP
#define UTILITIES_QZ_HEAP_KEPT_HPP

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qzu {

inline void keep_released_memory() {
#if defined(__GLIBC__)
  // Blocks up to 32 MB (the most the C library allows) come from the heap;
  // up to 64 MB of its released top stays with the program.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace qzu

#endif
