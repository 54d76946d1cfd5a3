// AVX2 (and x86-64-v4) clones of a function template in the per-ping loops.
#ifndef SONARCORE_IO_QZ_TEMPLATE_CLONES_HPP
#define SONARCORE_IO_QZ_TEMPLATE_CLONES_HPP

// clang takes no target_clones on a function template yet; its builds (the
// fuzz build) get the default version only.
#if defined(__clang__)
#define QZ_TEMPLATE_CLONES_AVX2
#define QZ_TEMPLATE_CLONES_V4_AVX2
#else
#define QZ_TEMPLATE_CLONES_AVX2 __attribute__((target_clones("avx2", "default")))
#define QZ_TEMPLATE_CLONES_V4_AVX2 __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif

#endif
