// Tracked memory allocator.
//
// One process-wide table of up to 10,000 live blocks, densely packed in the
// order they were recorded. Two safeguards:
//  * Blocks handed out while the table is full are remembered in a separate
//    set of untracked blocks. qz_freed/qz_free release an unrecorded address
//    only when it is in that set, so a foreign pointer, or one already freed,
//    is never released (a plain "release anything unknown once the table
//    has overflowed" rule would).
//  * qz_memory_clear reports every block it releases (with the allocating
//    file and line) on stderr, so owners left holding released addresses are
//    not left dangling silently.
#include "sonarcore/qz_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>

#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_memory_internal.hpp"

namespace {

struct Entry {
  void *ptr;
  size_t size;
  char sourcefile[QZ_MEMORY_SOURCEFILE_LENGTH];
  int sourceline;
};

struct Table {
  Entry entries[QZ_MEMORY_HEAP_MAX];
  int nalloc = 0;
  bool overflow = false;
  bool debug = false;
};

Table &table() {
  // Never destroyed: usable from exit handlers. Entries are written before
  // they are read, so the table is not cleared: its pages are touched only
  // as far as blocks are recorded.
  static Table *t = new Table;
  return *t;
}

// Blocks handed out while the table was full; made when it first fills,
// so that looking an address up never allocates. Never destroyed.
std::unordered_set<void *> *untracked = nullptr;

// Takes ptr out of the untracked blocks; false when it is none of them.
bool forget_untracked(void *ptr) {
  return untracked != nullptr && untracked->erase(ptr) > 0;
}

const char *kUntrackedSource[2] = {"qz_malloc", "qz_realloc"};

void set_source(Entry &e, const char *sourcefile, int sourceline) {
  if (sourcefile == nullptr) sourcefile = "";
  std::strncpy(e.sourcefile, sourcefile, QZ_MEMORY_SOURCEFILE_LENGTH - 1);
  e.sourcefile[QZ_MEMORY_SOURCEFILE_LENGTH - 1] = '\0';
  e.sourceline = sourceline;
}

// Highest index holding ptr, or -1. A null pointer is never found.
int find(void *ptr) {
  if (ptr == nullptr) return -1;
  Table &t = table();
  for (int i = t.nalloc - 1; i >= 0; i--)
    if (t.entries[i].ptr == ptr) return i;
  return -1;
}

void remove_at(int i) {
  Table &t = table();
  if (i < 0 || i >= t.nalloc) return;
  std::memmove(&t.entries[i], &t.entries[i + 1], sizeof(Entry) * static_cast<size_t>(t.nalloc - i - 1));
  t.nalloc--;
  std::memset(&t.entries[t.nalloc], 0, sizeof(Entry));
}

// Records a new entry, or remembers the block as untracked when full. A
// block replacing an untracked one takes over its place in the set, which
// then needs no memory. False when the set could not grow: the caller
// still owns the block.
bool record(void *ptr, size_t size, const char *sourcefile, int sourceline,
            std::unordered_set<void *>::node_type replaced = {}) {
  Table &t = table();
  if (t.nalloc < QZ_MEMORY_HEAP_MAX) {
    Entry &e = t.entries[t.nalloc];
    e.ptr = ptr;
    e.size = size;
    set_source(e, sourcefile, sourceline);
    t.nalloc++;
    return true;
  }
  t.overflow = true;
  try {
    if (untracked == nullptr) untracked = new std::unordered_set<void *>();
    if (replaced) {
      replaced.value() = ptr;
      untracked->insert(std::move(replaced));
    } else {
      untracked->insert(ptr);
    }
  } catch (const std::bad_alloc &) {
    return false;
  }
  return true;
}

// The place of an untracked block in the set, taken out of it (empty for
// any other address).
std::unordered_set<void *>::node_type untracked_place(void *ptr) {
  if (ptr == nullptr || untracked == nullptr) return {};
  return untracked->extract(ptr);
}

bool tracing(int verbose) {
  return verbose >= 2 || table().debug;
}
bool tracing6(int verbose) {
  return verbose >= 6 || table().debug;
}

void print_table(const char *header, const char *function) {
  Table &t = table();
  std::fprintf(stderr, header, function);
  for (int i = 0; i < t.nalloc; i++)
    std::fprintf(stderr, "dbg6       i:%d  ptr:%p  size:%zu source:%s line:%d\n", i, t.entries[i].ptr,
                 t.entries[i].size, t.entries[i].sourcefile, t.entries[i].sourceline);
}

void trace_call(int verbose, const char *function, const char *sourcefile, int sourceline, size_t size, void **ptr) {
  if (!tracing(verbose)) return;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", function);
  std::fprintf(stderr, "dbg2  Input arguments:\n");
  std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
  if (sourcefile != nullptr) {
    std::fprintf(stderr, "dbg2       sourcefile: %s\n", sourcefile);
    std::fprintf(stderr, "dbg2       sourceline: %d\n", sourceline);
  }
  std::fprintf(stderr, "dbg2       size:       %zu\n", size);
  std::fprintf(stderr, "dbg2       ptr:        %p\n", static_cast<void *>(ptr));
  std::fprintf(stderr, "dbg2       *ptr:       %p\n", ptr != nullptr ? *ptr : nullptr);
}

void trace_return(int verbose, const char *function, void **ptr, int error, int status) {
  if (tracing6(verbose)) print_table("\ndbg6  Allocated memory list in SONARCORE function <%s>\n", function);
  if (!tracing(verbose)) return;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", function);
  std::fprintf(stderr, "dbg2  Return values:\n");
  if (ptr != nullptr) std::fprintf(stderr, "dbg2       *ptr:       %p\n", *ptr);
  std::fprintf(stderr, "dbg2       error:      %d\n", error);
  std::fprintf(stderr, "dbg2  Return status:\n");
  std::fprintf(stderr, "dbg2       status:  %d\n", status);
}

int do_malloc(int verbose, const char *function, const char *sourcefile, int sourceline, size_t size, void **ptr,
              int *error, bool zeroed = false) {
  trace_call(verbose, function, sourcefile, sourceline, size, ptr);
  *ptr = nullptr;
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (size > 0) {
    void *block = zeroed ? std::calloc(1, size) : std::malloc(size);
    // A block that cannot be recorded could never be released by its owner.
    if (block != nullptr && !record(block, size, sourcefile, sourceline)) {
      std::free(block);
      block = nullptr;
    }
    if (block == nullptr) {
      *error = QZ_ERROR_NO_MEMORY;
      status = QZ_FAILURE;
    } else {
      *ptr = block;
      if (verbose >= 5 || table().debug)
        std::fprintf(stderr, "dbg5       i:%d  ptr:%p  size:%zu\n", table().nalloc - 1, block, size);
    }
  }
  trace_return(verbose, function, ptr, *error, status);
  return status;
}

int do_realloc(int verbose, const char *function, const char *sourcefile, int sourceline, size_t size, void **ptr,
               int *error) {
  trace_call(verbose, function, sourcefile, sourceline, size, ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  void *old = *ptr;
  const int iptr = find(old);  // lookup before the runtime call
  if (old == nullptr && size == 0) {
    // nothing to do
  } else if (size == 0) {
    // The books first: a released address is not looked at again.
    if (iptr >= 0)
      remove_at(iptr);
    else
      forget_untracked(old);
    std::free(old);
    *ptr = nullptr;
  } else {
    // An untracked block's place is taken out before the runtime call, and
    // put back when the block stays.
    auto place = iptr < 0 ? untracked_place(old) : std::unordered_set<void *>::node_type{};
    void *block = std::realloc(old, size);
    if (block == nullptr) {
      // old block stays allocated and recorded; the variable is null
      if (place) untracked->insert(std::move(place));
      *ptr = nullptr;
      *error = QZ_ERROR_NO_MEMORY;
      status = QZ_FAILURE;
    } else if (iptr < 0 && !record(block, size, sourcefile, sourceline, std::move(place))) {
      // The old block is gone already: its contents are lost, but no block
      // is left that its owner cannot release.
      std::free(block);
      *ptr = nullptr;
      *error = QZ_ERROR_NO_MEMORY;
      status = QZ_FAILURE;
    } else {
      *ptr = block;
      if (iptr >= 0) {
        Entry &e = table().entries[iptr];
        e.ptr = block;
        e.size = size;
        set_source(e, sourcefile, sourceline);
      }
      if (verbose >= 5 || table().debug)
        std::fprintf(stderr, "dbg5       i:%d  ptr:%p  size:%zu source:%s line:%d\n",
                     iptr >= 0 ? iptr : table().nalloc - 1, block, size, sourcefile ? sourcefile : "", sourceline);
    }
  }
  trace_return(verbose, function, ptr, *error, status);
  return status;
}

int do_free(int verbose, const char *function, const char *sourcefile, int sourceline, void **ptr, int *error) {
  trace_call(verbose, function, sourcefile, sourceline, 0, ptr);
  void *block = *ptr;
  const int iptr = find(block);
  if (iptr >= 0) {
    if (verbose >= 5 || table().debug)
      std::fprintf(stderr, "dbg5       i:%d  ptr:%p  size:%zu\n", iptr, block, table().entries[iptr].size);
    remove_at(iptr);
    std::free(block);
    *ptr = nullptr;
  } else if (block != nullptr && forget_untracked(block)) {
    // a block handed out while the table was full
    std::free(block);
    *ptr = nullptr;
  }
  // else: an address the allocator never handed out (or already released):
  // nothing is released and the variable keeps its value.
  *error = QZ_ERROR_NONE;
  trace_return(verbose, function, ptr, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}

}  // namespace

namespace qz {

int callocd(int verbose, const char *sourcefile, int sourceline, size_t size, void **ptr, int *error) try {
  return do_malloc(verbose, "qz_mallocd", sourcefile, sourceline, size, ptr, error, true);
}
QZ_ENTRY_CATCH(error)

}  // namespace qz

extern "C" {

int qz_mallocd(int verbose, const char *sourcefile, int sourceline, size_t size, void **ptr, int *error) try {
  return do_malloc(verbose, "qz_mallocd", sourcefile, sourceline, size, ptr, error);
}
QZ_ENTRY_CATCH(error)

int qz_reallocd(int verbose, const char *sourcefile, int sourceline, size_t size, void **ptr, int *error) try {
  return do_realloc(verbose, "qz_reallocd", sourcefile, sourceline, size, ptr, error);
}
QZ_ENTRY_CATCH(error)

int qz_freed(int verbose, const char *sourcefile, int sourceline, void **ptr, int *error) try {
  return do_free(verbose, "qz_freed", sourcefile, sourceline, ptr, error);
}
QZ_ENTRY_CATCH(error)

int qz_malloc(int verbose, size_t size, void **ptr, int *error) try {
  return do_malloc(verbose, "qz_malloc", kUntrackedSource[0], 0, size, ptr, error);
}
QZ_ENTRY_CATCH(error)

int qz_realloc(int verbose, size_t size, void **ptr, int *error) try {
  return do_realloc(verbose, "qz_realloc", kUntrackedSource[1], 0, size, ptr, error);
}
QZ_ENTRY_CATCH(error)

int qz_free(int verbose, void **ptr, int *error) {
  return do_free(verbose, "qz_free", nullptr, 0, ptr, error);
}

int qz_memory_clear(int verbose, int *error) try {
  Table &t = table();
  if (tracing(verbose)) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", "qz_memory_clear");
    std::fprintf(stderr, "dbg2  Input arguments:\n");
    std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
  }
  int nlive = 0;
  for (int i = 0; i < t.nalloc; i++)
    if (t.entries[i].ptr != nullptr) nlive++;
  if (nlive > 0) {
    std::fprintf(stderr,
                 "\nWarning: qz_memory_clear releases %d blocks still allocated; their owners now hold released "
                 "addresses:\n",
                 nlive);
    for (int i = 0; i < t.nalloc; i++)
      if (t.entries[i].ptr != nullptr)
        std::fprintf(stderr, "     i:%d  ptr:%p  size:%zu source:%s line:%d\n", i, t.entries[i].ptr, t.entries[i].size,
                     t.entries[i].sourcefile, t.entries[i].sourceline);
  }
  for (int i = 0; i < t.nalloc; i++) {
    std::free(t.entries[i].ptr);
    std::memset(&t.entries[i], 0, sizeof(Entry));
  }
  t.nalloc = 0;
  *error = QZ_ERROR_NONE;
  if (tracing(verbose)) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", "qz_memory_clear");
    std::fprintf(stderr, "dbg2  Return values:\n");
    std::fprintf(stderr, "dbg2       error:      %d\n", *error);
    std::fprintf(stderr, "dbg2  Return status:\n");
    std::fprintf(stderr, "dbg2       status:  %d\n", QZ_SUCCESS);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_memory_status(int verbose, int *nalloc, int *nallocmax, int *overflow, size_t *allocsize, int *error) try {
  Table &t = table();
  *nalloc = t.nalloc;
  *nallocmax = QZ_MEMORY_HEAP_MAX;
  *overflow = t.overflow ? 1 : 0;
  size_t sum = 0;
  for (int i = 0; i < t.nalloc; i++) sum += t.entries[i].size;
  *allocsize = sum;
  *error = QZ_ERROR_NONE;
  if (tracing(verbose)) {
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", "qz_memory_status");
    std::fprintf(stderr, "dbg2  Return values:\n");
    std::fprintf(stderr, "dbg2       nalloc:     %d\n", *nalloc);
    std::fprintf(stderr, "dbg2       nallocmax:  %d\n", *nallocmax);
    std::fprintf(stderr, "dbg2       overflow:   %d\n", *overflow);
    std::fprintf(stderr, "dbg2       allocsize:  %zu\n", *allocsize);
    std::fprintf(stderr, "dbg2       error:      %d\n", *error);
    std::fprintf(stderr, "dbg2  Return status:\n");
    std::fprintf(stderr, "dbg2       status:  %d\n", QZ_SUCCESS);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_memory_list(int verbose, int *error) try {
  Table &t = table();
  const char *function = "qz_memory_list";
  if (verbose >= 4 || t.debug) {
    if (t.nalloc == 0) {
      std::fprintf(stderr, "\ndbg4  No memory currently allocated in SONARCORE function <%s>\n", function);
    } else {
      std::fprintf(stderr, "\ndbg4  Allocated memory list in SONARCORE function <%s>\n", function);
      for (int i = 0; i < t.nalloc; i++)
        std::fprintf(stderr, "dbg6       i:%d  ptr:%p  size:%zu source:%s line:%d\n", i, t.entries[i].ptr,
                     t.entries[i].size, t.entries[i].sourcefile, t.entries[i].sourceline);
    }
  } else if (t.nalloc > 0) {
    std::fprintf(stderr, "\nWarning: some objects are still allocated in memory:\n");
    for (int i = 0; i < t.nalloc; i++)
      std::fprintf(stderr, "     i:%d  ptr:%p  size:%zu source:%s line:%d\n", i, t.entries[i].ptr, t.entries[i].size,
                   t.entries[i].sourcefile, t.entries[i].sourceline);
    std::fprintf(stderr, "Probable failure in QZ-Suite garbage collection...\n");
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_mem_debug_on(int verbose, int *error) try {
  table().debug = true;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", "qz_mem_debug_on");
  std::fprintf(stderr, "dbg2  Input arguments:\n");
  std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
  print_table("\ndbg6  Allocated memory list in SONARCORE function <%s>\n", "qz_mem_debug_on");
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", "qz_mem_debug_on");
  std::fprintf(stderr, "dbg2  Return status:\n");
  std::fprintf(stderr, "dbg2       status:  %d\n", QZ_SUCCESS);
  (void)error;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_mem_debug_off(int verbose, int *error) try {
  table().debug = false;
  if (verbose >= 6) print_table("\ndbg6  Allocated memory list in SONARCORE function <%s>\n", "qz_mem_debug_off");
  (void)error;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
