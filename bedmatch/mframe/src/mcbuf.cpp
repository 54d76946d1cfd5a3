// Circular byte buffer for one writer and one reader. Every test of size and
// every move of bytes happens under the buffer's mutex.
#include "bedmatch/mcbuf.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "massert.h"

namespace {

// Reads and writes return the count as a signed 32-bit value: a move that
// count could not report is refused whole.
constexpr uint32_t kMaxMove = INT32_MAX;

// Made for the "%*s" conversions in mcbuf_show: the width pads this one space out to indent
// columns, so 5 gives five spaces. At 0 the empty string prints nothing.
const char *pad(uint16_t indent) {
  return indent > 0 ? " " : "";
}

// Size is read without the lock by available/space: an atomic load keeps
// that read well defined while the other side is moving bytes.
uint32_t load_size(const mcbuf *self) {
  // Acquire pairs with the release in store_size: a reader that sees a new count also sees the
  // pointer and byte changes made before it was stored.
  return __atomic_load_n(&self->size, __ATOMIC_ACQUIRE);
}

// Call this after the bytes have been copied or cleared, so that the count follows the data it
// describes. Its callers in the ring helpers hold the mutex, which lets them compute the new value
// from a plain read of size.
void store_size(mcbuf *self, uint32_t size) {
  __atomic_store_n(&self->size, size, __ATOMIC_RELEASE);
}

// Points at the last valid byte, not one past it. That is why the ring helpers add 1 when they
// measure the room and wrap only when a pointer is greater than this. It needs allocated storage
// and a capacity above 0.
uint8_t *pend(const mcbuf *self) {
  return self->data + self->capacity - 1;
}

// Copies len bytes into the ring at pwrite, wrapping at the end of storage.
void ring_put(mcbuf *self, const uint8_t *src, uint32_t len) {
  // With capacity 16, pwrite at offset 12 and len 10, the first pass has room for 15 - 12 + 1 = 4
  // bytes and wraps to offset 0; the second copies the other 6. The caller must have checked that
  // len fits in the free space, since nothing here stops pwrite from running over unread bytes.
  while (len > 0) {
    auto room = static_cast<uint32_t>(pend(self) - self->pwrite + 1);
    uint32_t n = std::min(room, len);
    memcpy(self->pwrite, src, n);
    self->pwrite += n;
    // Wrapping at once, even when the copy ended exactly at the end of storage, keeps pwrite
    // inside the buffer, so room is at least 1 on the next pass and the loop always advances.
    if (self->pwrite > pend(self)) self->pwrite = self->data;
    src += n;
    len -= n;
    // Size grows once per chunk, so an unlocked mcbuf_available can see the count between the two
    // parts of a wrapped write.
    store_size(self, self->size + n);
  }
}

// Moves len bytes out of the ring at pread, clearing what it consumed.
void ring_get(mcbuf *self, uint8_t *dest, uint32_t len) {
  // Mirrors ring_put with pread, and needs len to be no more than size. Equal pointers mean either
  // empty or full, so size, not a comparison of pointers, tells the two apart.
  while (len > 0) {
    auto room = static_cast<uint32_t>(pend(self) - self->pread + 1);
    uint32_t n = std::min(room, len);
    memcpy(dest, self->pread, n);
    memset(self->pread, 0, n);
    self->pread += n;
    if (self->pread > pend(self)) self->pread = self->data;
    dest += n;
    len -= n;
    store_size(self, self->size - n);
  }
}

// Catches both a null object and one without storage, which mcbuf_new returns for capacity 0 or
// when the byte allocation fails.
bool storage_ok(const mcbuf *self) {
  if (self != nullptr && self->data != nullptr) return true;
  fprintf(stderr, "invalid argument s[%p] d[%p]\n", static_cast<const void *>(self),
          self != nullptr ? static_cast<const void *>(self->data) : nullptr);
  return false;
}

}  // namespace

extern "C" {

// A non-null result does not prove that there is storage: if the second allocation fails, data
// stays null and the object is still returned. Reads and writes then fail in storage_ok, and the
// caller still has to destroy the object.
mcbuf *mcbuf_new(uint32_t capacity) {
  auto *self = static_cast<mcbuf *>(calloc(1, sizeof(mcbuf)));
  if (self == nullptr) {
    fprintf(stderr, "malloc failed (%p)\n", static_cast<void *>(self));
    return nullptr;
  }
  self->capacity = capacity;
  self->mutex = mthread_mutex_new();
  self->data = capacity > 0 ? static_cast<uint8_t *>(malloc(capacity)) : nullptr;
  self->pread = self->pwrite = self->data;
  return self;
}

// Takes the address of the caller's pointer so that it can be set to null, which makes a second
// call through the same variable harmless. No other thread may still be using the buffer.
void mcbuf_destroy(mcbuf **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  mcbuf *self = *pself;
  mthread_mutex_destroy(&self->mutex);
  free(self->data);
  free(self);
  *pself = nullptr;
}

// Returns the bytes stored, or -1. For capacity 16 with 10 bytes held, a 16-byte write stores 6
// under MCB_PARTIAL; without that flag it stores nothing and reports MCB_OFLOW. A full buffer
// gives -1 and MCB_FULL even with MCB_PARTIAL. Status is left untouched when the arguments are
// refused, so it means something only after the buffer itself was examined.
int32_t mcbuf_write(mcbuf *self, const uint8_t *src, uint32_t len, uint32_t flags, int *status) {
  if (self == nullptr || src == nullptr || len == 0) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  if (!storage_ok(self)) return -1;
  int st = MCB_OK;
  int32_t result = -1;
  bool uncountable = false;
  mthread_mutex_lock(self->mutex);
  // Computed under the mutex and used before it is released, so the free space cannot change
  // between this test and the copy.
  uint32_t space = self->capacity - self->size;
  if (space == 0) {
    st = MCB_FULL;
  } else if (len <= space || (flags & MCB_PARTIAL) != 0) {
    uint32_t n = std::min(len, space);
    // Only recorded here, so that the unlock below is reached on every path; the message and the
    // return come after it.
    uncountable = n > kMaxMove;
    if (!uncountable) {
      ring_put(self, src, n);
      result = static_cast<int32_t>(n);
    }
  } else {
    st = MCB_OFLOW;
  }
  mthread_mutex_unlock(self->mutex);
  if (uncountable) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  if (status != nullptr) *status = st;
  return result;
}

// The mirror of mcbuf_write: -1 with MCB_EMPTY when nothing is held, -1 with MCB_UFLOW when fewer
// than len bytes are held and MCB_PARTIAL is not set. A refused read consumes nothing, so the same
// bytes can be asked for again.
int32_t mcbuf_read(mcbuf *self, uint8_t *dest, uint32_t len, uint32_t flags, int *status) {
  if (self == nullptr || dest == nullptr || len == 0) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  if (!storage_ok(self)) return -1;
  int st = MCB_OK;
  int32_t result = -1;
  bool uncountable = false;
  mthread_mutex_lock(self->mutex);
  if (self->size == 0) {
    st = MCB_EMPTY;
  } else if (len <= self->size || (flags & MCB_PARTIAL) != 0) {
    uint32_t n = std::min(len, self->size);
    uncountable = n > kMaxMove;
    if (!uncountable) {
      ring_get(self, dest, n);
      result = static_cast<int32_t>(n);
    }
  } else {
    st = MCB_UFLOW;
  }
  mthread_mutex_unlock(self->mutex);
  if (uncountable) {
    fprintf(stderr, "invalid argument\n");
    return -1;
  }
  if (status != nullptr) *status = st;
  return result;
}

// A snapshot taken without the mutex: the other side may change the count before the caller acts
// on it. The result of mcbuf_read is what counts.
uint32_t mcbuf_available(mcbuf *self) {
  return storage_ok(self) ? load_size(self) : 0;
}

uint32_t mcbuf_space(mcbuf *self) {
  return storage_ok(self) ? self->capacity - load_size(self) : 0;
}

// Returns how many bytes were dropped. The 64-bit result can hold any uint32_t count and still
// keep -1 for bad arguments.
int64_t mcbuf_clear(mcbuf *self) {
  if (self == nullptr || self->data == nullptr || self->capacity == 0) {
    fprintf(stderr, "invalid argument s[%p] d[%p] c[%u]\n", static_cast<void *>(self),
            self != nullptr ? static_cast<void *>(self->data) : nullptr, self != nullptr ? self->capacity : 0U);
    return -1;
  }
  int64_t before = self->size;
  memset(self->data, 0, self->capacity);
  self->pread = self->pwrite = self->data;
  store_size(self, 0);
  return before;
}

void mcbuf_show(mcbuf *self, bool verbose, uint16_t indent) {
  if (self == nullptr) return;
  const char *p = pad(indent);
  uint8_t *end = self->data != nullptr ? pend(self) : nullptr;
  fprintf(stderr, "%*s[self     %10p]\n", indent, p, static_cast<void *>(self));
  fprintf(stderr, "%*s[mutex    %10p]\n", indent, p, static_cast<void *>(self->mutex));
  fprintf(stderr, "%*s[capacity  x%0x/%u]\n", indent, p, self->capacity, self->capacity);
  fprintf(stderr, "%*s[size     %10u]\n", indent, p, self->size);
  fprintf(stderr, "%*s[data     %10p]\n", indent, p, static_cast<void *>(self->data));
  fprintf(stderr, "%*s[pread    %10p]\n", indent, p, static_cast<void *>(self->pread));
  fprintf(stderr, "%*s[pwrite   %10p]\n", indent, p, static_cast<void *>(self->pwrite));
  fprintf(stderr, "%*s[pend     %10p]\n", indent, p, static_cast<void *>(end));
  fprintf(stderr, "%*s[avail    %10u]\n", indent, p, self->size);
  fprintf(stderr, "%*s[space    %10u]\n", indent, p, self->capacity - self->size);
}

}  // extern "C"

// The assertion handler receives this path string in place of __FILE__, while the line and
// function are those of the check.
#define CCHECK(cond) MF_CHECK(cond, "mframe/src/mcbuf.c")

extern "C" int mcbuf_test(void) {
  uint8_t src[32];
  uint8_t dest[32];
  for (int i = 0; i < 32; i++) src[i] = static_cast<uint8_t>(0x20 + i);
  int status = -1;

  mcbuf *cb = mcbuf_new(16);
  CCHECK(cb != nullptr);
  fprintf(stderr, "test start:\n");
  mcbuf_show(cb, true, 5);

  CCHECK(mcbuf_available(cb) == 0);
  CCHECK(mcbuf_space(cb) == 16);
  CCHECK(cb->data + 15 == pend(cb));

  CCHECK(mcbuf_read(cb, dest, 5, MCB_NOFLAGS, &status) == -1);
  CCHECK(status == MCB_EMPTY);

  // 32 bytes can never fit in 16, and without MCB_PARTIAL the write is refused whole; the 10-byte
  // write that follows still finds an empty buffer.
  CCHECK(mcbuf_write(cb, src, 32, MCB_NOFLAGS, &status) == -1);
  CCHECK(status == MCB_OFLOW);

  CCHECK(mcbuf_write(cb, src, 10, MCB_NOFLAGS, &status) == 10);
  CCHECK(status == MCB_OK);
  CCHECK(mcbuf_available(cb) == 10 && mcbuf_space(cb) == 6);

  // Only 6 of the 16 bytes fit. They fill offsets 10 to 15, so pwrite wraps back to offset 0.
  CCHECK(mcbuf_write(cb, src + 10, 16, MCB_PARTIAL, &status) == 6);
  CCHECK(status == MCB_OK);
  CCHECK(mcbuf_available(cb) == 16 && mcbuf_space(cb) == 0);

  CCHECK(mcbuf_write(cb, src, 16, MCB_PARTIAL, &status) == -1);
  CCHECK(status == MCB_FULL);
  CCHECK(mcbuf_available(cb) == 16 && mcbuf_space(cb) == 0);

  CCHECK(mcbuf_read(cb, dest, 10, MCB_NOFLAGS, &status) == 10);
  CCHECK(status == MCB_OK);
  CCHECK(mcbuf_available(cb) == 6 && mcbuf_space(cb) == 10);

  CCHECK(mcbuf_read(cb, dest, 16, MCB_NOFLAGS, &status) == -1);
  CCHECK(status == MCB_UFLOW);
  CCHECK(mcbuf_available(cb) == 6 && mcbuf_space(cb) == 10);

  CCHECK(mcbuf_read(cb, dest, 16, MCB_PARTIAL, &status) == 6);
  CCHECK(status == MCB_OK);
  CCHECK(mcbuf_available(cb) == 0 && mcbuf_space(cb) == 16);

  // Both pointers are at offset 0 here. Filling all 16 and reading 10 leaves pread at offset 10
  // and pwrite at 0, so the next write puts its 10 bytes into the space just freed at the front.
  mcbuf_write(cb, src, 16, MCB_PARTIAL, &status);
  mcbuf_read(cb, dest, 10, MCB_NOFLAGS, &status);
  CCHECK(mcbuf_write(cb, src, 16, MCB_PARTIAL, &status) == 10);
  CCHECK(status == MCB_OK);
  CCHECK(mcbuf_available(cb) == 16 && mcbuf_space(cb) == 0);

  CCHECK(mcbuf_clear(cb) == 16);
  CCHECK(mcbuf_available(cb) == 0 && mcbuf_space(cb) == 16);

  fprintf(stderr, "test end:\n");
  mcbuf_show(cb, true, 5);
  mcbuf_destroy(&cb);
  return 0;
}
