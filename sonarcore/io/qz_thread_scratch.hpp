// Large per-thread work tables, made on first use.
#pragma once

#include <memory>

namespace qz {

// The calling thread's zeroed T, made the first time the thread asks. A
// thread-local object of this size would instead be zeroed at the start of
// every thread, the program's own included, whether or not it reads a
// format that uses it: a few dozen pages at each program start.
template <class T>
T &thread_scratch() {
  thread_local std::unique_ptr<T> table __attribute__((tls_model("initial-exec")));
  if (table == nullptr) table = std::make_unique<T>();
  return *table;
}

}  // namespace qz
