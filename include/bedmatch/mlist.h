/* bedmatch list: singly linked chain of untyped items with a built-in
 * iteration cursor, optional free functions and an in-place sort. */
#ifndef BEDMATCH_MLIST_H
#define BEDMATCH_MLIST_H

#include "bedmatch/mframe.h"

MF_BEGIN_DECLS

typedef void (*mlist_free_fn)(void *item);
/* Comparison: for sort, true when a belongs before b; for lookup, true on a match. */
typedef bool (*mlist_ifn)(void *a, void *b);

typedef struct mlist_item_s {
  void *item;
  mlist_free_fn free_fn;
  struct mlist_item_s *next;
} mlist_item_t;

typedef struct mlist_s {
  mlist_free_fn free_fn;
  mlist_item_t *head;
  mlist_item_t *tail;
  mlist_item_t *cursor;
  uint64_t size;
} mlist;

mlist *mlist_new(void);
void mlist_destroy(mlist **pself);
void mlist_free(mlist *self);
void mlist_purge(mlist *self);
void mlist_autofree(mlist *self, mlist_free_fn fn);
void mlist_freefn(mlist *self, void *item, mlist_free_fn fn);
int mlist_add(mlist *self, void *item);
int mlist_push(mlist *self, void *item);
void *mlist_pop(mlist *self);
void mlist_remove(mlist *self, void *item);
void *mlist_head(mlist *self);
void *mlist_tail(mlist *self);
void *mlist_first(mlist *self);
void *mlist_last(mlist *self);
void *mlist_next(mlist *self);
void *mlist_element(mlist *self, uint32_t index);
void *mlist_item(mlist *self, void *item);
void *mlist_vlookup(mlist *self, void *value, mlist_ifn fn);
void mlist_sort(mlist *self, mlist_ifn fn);
uint64_t mlist_size(mlist *self);
int mlist_test(void);

MF_END_DECLS

#endif
