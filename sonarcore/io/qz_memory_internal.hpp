// Tracked allocation of zeroed blocks, for the library's own large arrays.
#ifndef SONARCORE_IO_QZ_MEMORY_INTERNAL_HPP
#define SONARCORE_IO_QZ_MEMORY_INTERNAL_HPP

#include <cstddef>

namespace qz {

// qz_mallocd for a block that starts as zero bytes; recorded and released
// like any other. Large blocks come as fresh pages from the kernel, which
// are neither cleared nor mapped in before first use.
int callocd(int verbose, const char *sourcefile, int sourceline, std::size_t size, void **ptr, int *error);

}  // namespace qz

#endif
