/* bedmatch mutexes over POSIX threads. Library-internal. */
#ifndef BEDMATCH_MTHREAD_H
#define BEDMATCH_MTHREAD_H

#include "bedmatch/mframe.h"

/* Callers hold the mutex only by pointer: create it, pair each lock with an unlock, then destroy
   it. */
MF_BEGIN_DECLS

typedef struct mframe_mutex_s mframe_mutex;

mframe_mutex *mthread_mutex_new(void);
void mthread_mutex_destroy(mframe_mutex **pself);
int mthread_mutex_lock(mframe_mutex *self);
int mthread_mutex_unlock(mframe_mutex *self);

MF_END_DECLS

#endif
