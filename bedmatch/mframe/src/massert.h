// Self-test checks that stop the process through the runtime's assertion
// handler with the check's text, whatever NDEBUG says.
#ifndef BEDMATCH_MFRAME_MASSERT_H
#define BEDMATCH_MFRAME_MASSERT_H

#include <assert.h>

extern "C" void __assert_fail(const char *assertion, const char *file, unsigned int line, const char *function) noexcept
    __attribute__((__noreturn__));

#define MF_CHECK(cond, src) ((cond) ? (void)0 : __assert_fail(#cond, (src), __LINE__, __func__))

#endif
