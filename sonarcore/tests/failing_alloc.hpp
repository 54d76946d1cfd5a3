// Allocations that fail on demand, to see what the library makes of memory
// running out at each point of a call.
//
// The including executable's malloc, calloc and realloc take the place of
// the C library's (or the address sanitizer's) and pass every request on,
// except the one chosen to fail, which gives null with errno ENOMEM as the
// C library does. Include it in one test file only: that file gets an
// executable of its own (see QZ_TEST_OWN_EXECUTABLE_HEADERS).
#ifndef SONARCORE_TESTS_FAILING_ALLOC_HPP
#define SONARCORE_TESTS_FAILING_ALLOC_HPP

#include <cerrno>
#include <cstddef>

extern "C" {
// The sanitizer's allocator where it is linked in, else the C library's.
void *__interceptor_malloc(std::size_t) __attribute__((weak));
void *__interceptor_calloc(std::size_t, std::size_t) __attribute__((weak));
void *__interceptor_realloc(void *, std::size_t) __attribute__((weak));
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
}

namespace qz::test::failing_alloc {

// Allocations still to pass before the one that fails; negative: none fails.
inline long countdown = -1;
inline bool fired = false;

// Whether this request is the one to fail (requests of no bytes never are).
inline bool fails(std::size_t n) {
  if (n == 0 || countdown < 0 || countdown-- > 0) return false;
  fired = true;
  errno = ENOMEM;
  return true;
}

// The allocation `n` requests from now fails (0: the next one).
inline void fail_nth(long n) {
  countdown = n;
  fired = false;
}

// No allocation fails; true when the one chosen did.
inline bool disarm() {
  countdown = -1;
  return fired;
}

// Calls step(n) for n = 0, 1, ...: a step arms fail_nth(n) around the
// calls it tries and returns disarm(). The first step in which no
// allocation failed ran whole, and ends the loop.
template <typename Step>
void each_allocation_failing(Step step) {
  for (long n = 0; n < 100000 && step(n); ++n) {}
}

}  // namespace qz::test::failing_alloc

extern "C" {
void *malloc(std::size_t n) noexcept {
  if (qz::test::failing_alloc::fails(n)) return nullptr;
  return __interceptor_malloc != nullptr ? __interceptor_malloc(n) : __libc_malloc(n);
}
void *calloc(std::size_t count, std::size_t size) noexcept {
  if (qz::test::failing_alloc::fails(count * size)) return nullptr;
  return __interceptor_calloc != nullptr ? __interceptor_calloc(count, size) : __libc_calloc(count, size);
}
void *realloc(void *p, std::size_t n) noexcept {
  if (qz::test::failing_alloc::fails(n)) return nullptr;
  return __interceptor_realloc != nullptr ? __interceptor_realloc(p, n) : __libc_realloc(p, n);
}
}

#endif
