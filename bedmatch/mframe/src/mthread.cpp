// Mutex handles over POSIX threads; the circular buffer's only lock.
#include "bedmatch/mthread.h"

#include <pthread.h>

#include <cstdlib>

// Gives callers a heap-allocated POSIX mutex that is created, locked, unlocked and destroyed
// through its handle, with null handles turned away.
struct mframe_mutex_s {
  pthread_mutex_t mtx;
};

extern "C" {

mframe_mutex *mthread_mutex_new(void) {
  auto *self = static_cast<mframe_mutex *>(malloc(sizeof(mframe_mutex)));
  if (self == nullptr) return nullptr;
  if (pthread_mutex_init(&self->mtx, nullptr) != 0) {
    // A handle is returned only with an initialised mutex, never with raw malloc memory.
    free(self);
    return nullptr;
  }
  return self;
}

// The mutex must be unlocked and out of use by other threads.
void mthread_mutex_destroy(mframe_mutex **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  pthread_mutex_destroy(&(*pself)->mtx);
  free(*pself);
  *pself = nullptr;
}

int mthread_mutex_lock(mframe_mutex *self) {
  return self != nullptr ? pthread_mutex_lock(&self->mtx) : -1;
}

int mthread_mutex_unlock(mframe_mutex *self) {
  return self != nullptr ? pthread_mutex_unlock(&self->mtx) : -1;
}

}  // extern "C"
