// Singly linked list of untyped items with a cursor, free functions and sort.
#include "bedmatch/mlist.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "massert.h"

namespace {

mlist_item_t *item_new(void *item) {
  auto *node = static_cast<mlist_item_t *>(calloc(1, sizeof(mlist_item_t)));
  if (node == nullptr) {
    fprintf(stderr, "malloc failed\n");
    return nullptr;
  }
  node->item = item;
  return node;
}

// A function set on the node wins over the list's. With neither set the item is left alone, which
// suits items the list does not own.
void release_item(mlist *self, mlist_item_t *node) {
  mlist_free_fn fn = node->free_fn != nullptr ? node->free_fn : self->free_fn;
  if (fn != nullptr && node->item != nullptr) fn(node->item);
}

void release_all(mlist *self) {
  mlist_item_t *node = self->head;
  while (node != nullptr) {
    // Saved before the node is freed, since node->next cannot be read afterwards.
    mlist_item_t *next = node->next;
    release_item(self, node);
    free(node);
    node = next;
  }
  self->head = self->tail = self->cursor = nullptr;
  self->size = 0;
}

}  // namespace

extern "C" {

mlist *mlist_new(void) {
  return static_cast<mlist *>(calloc(1, sizeof(mlist)));
}

void mlist_free(mlist *self) {
  if (self == nullptr) return;
  release_all(self);
  free(self);
}

void mlist_destroy(mlist **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  mlist_free(*pself);
  *pself = nullptr;
}

// Empties the list but keeps the list itself and its free function, so it can be filled again.
void mlist_purge(mlist *self) {
  if (self != nullptr) release_all(self);
}

// Looked up when an item is released, so it also covers items added before this call.
void mlist_autofree(mlist *self, mlist_free_fn fn) {
  if (self != nullptr) self->free_fn = fn;
}

// Matches by pointer and marks the first node holding the item, so the item must already be in the
// list. A null fn makes that node fall back to the list's function.
void mlist_freefn(mlist *self, void *item, mlist_free_fn fn) {
  if (self == nullptr) return;
  for (mlist_item_t *node = self->head; node != nullptr; node = node->next) {
    if (node->item == item) {
      node->free_fn = fn;
      return;
    }
  }
}

// Null items are refused because the lookups return null for "nothing there". The list stores the
// pointer, not a copy, so the item must outlive its stay in the list.
int mlist_add(mlist *self, void *item) {
  if (self == nullptr || item == nullptr) return -1;
  mlist_item_t *node = item_new(item);
  if (node == nullptr) {
    fprintf(stderr, "mlist_item_new failed\n");
    return -1;
  }
  if (self->head == nullptr) {
    self->head = self->tail = self->cursor = node;
  } else {
    if (self->cursor == self->tail) self->cursor = node;
    self->tail->next = node;
    self->tail = node;
  }
  self->size++;
  return 0;
}

int mlist_push(mlist *self, void *item) {
  if (self == nullptr || item == nullptr) return -1;
  mlist_item_t *node = item_new(item);
  if (node == nullptr) return -1;
  if (self->cursor == nullptr || self->cursor == self->head) self->cursor = node;
  // Has to be tested before head changes: only a list that was empty gets its tail from a push.
  if (self->head == nullptr) self->tail = node;
  node->next = self->head;
  self->head = node;
  self->size++;
  return 0;
}

// Hands the item back to the caller without running any free function, unlike mlist_remove.
void *mlist_pop(mlist *self) {
  if (self == nullptr || self->head == nullptr) return nullptr;
  mlist_item_t *node = self->head;
  void *item = node->item;
  self->head = node->next;
  if (self->head == nullptr) {
    self->tail = self->cursor = nullptr;
  } else if (self->cursor == node) {
    self->cursor = self->head;
  }
  free(node);
  self->size--;
  return item;
}

// Unlinks the first node holding this pointer and runs its free function, so the caller must not
// use the item afterwards if one is set. An item that is not in the list changes nothing.
void mlist_remove(mlist *self, void *item) {
  if (self == nullptr) return;
  mlist_item_t *prev = nullptr;
  for (mlist_item_t *node = self->head; node != nullptr; prev = node, node = node->next) {
    if (node->item != item) continue;
    if (prev == nullptr)
      self->head = node->next;
    else
      prev->next = node->next;
    // For a single node prev is null, so tail becomes null together with head.
    if (self->tail == node) self->tail = prev;
    // Moves the cursor off the node about to be freed; it becomes null when that node was the
    // last.
    if (self->cursor == node) self->cursor = node->next;
    release_item(self, node);
    free(node);
    self->size--;
    return;
  }
}

void *mlist_head(mlist *self) {
  return (self != nullptr && self->head != nullptr) ? self->head->item : nullptr;
}

void *mlist_tail(mlist *self) {
  return (self != nullptr && self->tail != nullptr) ? self->tail->item : nullptr;
}

// Starts a walk. The cursor is part of the list, so two walks over one list disturb each other.
void *mlist_first(mlist *self) {
  if (self == nullptr || self->head == nullptr) return nullptr;
  self->cursor = self->head;
  return self->cursor->item;
}

void *mlist_last(mlist *self) {
  if (self == nullptr || self->tail == nullptr) return nullptr;
  self->cursor = self->tail;
  return self->cursor->item;
}

// Once the end is reached the cursor is null, and further calls keep returning null until another
// call such as mlist_first places it again.
void *mlist_next(mlist *self) {
  if (self == nullptr || self->cursor == nullptr) return nullptr;
  self->cursor = self->cursor->next;
  return self->cursor != nullptr ? self->cursor->item : nullptr;
}

// An index past the end gives the last item, not null: with 3 items, index 7 returns the third.
// Check mlist_size first where that matters.
void *mlist_element(mlist *self, uint32_t index) {
  if (self == nullptr || self->head == nullptr) return nullptr;
  mlist_item_t *node = self->head;
  for (uint32_t i = 0; i < index && node->next != nullptr; i++) node = node->next;
  return node->item;
}

// Compares pointers, not contents; use mlist_vlookup to search by value.
void *mlist_item(mlist *self, void *item) {
  if (self == nullptr) return nullptr;
  for (mlist_item_t *node = self->head; node != nullptr; node = node->next) {
    if (node->item == item) return item;
  }
  return nullptr;
}

// Calls fn with the item first and the value second, and returns the first item it accepts. The
// cursor is not moved.
void *mlist_vlookup(mlist *self, void *value, mlist_ifn fn) {
  if (self == nullptr || fn == nullptr) return nullptr;
  for (mlist_item_t *node = self->head; node != nullptr; node = node->next) {
    if (fn(node->item, value)) return node->item;
  }
  return nullptr;
}

// Quicksort of the chain with its last node as pivot: nodes that belong
// before the pivot keep their order in front of it, the rest follow it in the
// order met; both sides are then sorted the same way. Done over an array of
// nodes with an explicit range stack so ordered input cannot exhaust the
// call stack.
void mlist_sort(mlist *self, mlist_ifn fn) {
  // fn(a, b) must say whether a belongs before b. Equal items may change places: with a strict
  // test, an earlier item equal to the pivot is not before it and so ends up behind it.
  if (self == nullptr || fn == nullptr || self->size < 2) return;
  std::vector<mlist_item_t *> nodes;
  nodes.reserve(self->size);
  for (mlist_item_t *node = self->head; node != nullptr; node = node->next) nodes.push_back(node);

  // Each pair is a half-open range of positions. For wine, cheese, bread the pivot bread has
  // nothing before it, giving bread, wine, cheese and the ranges (0,0) and (1,3); the second then
  // takes cheese as pivot and gives cheese, wine.
  std::vector<std::pair<size_t, size_t>> ranges{{0, nodes.size()}};
  while (!ranges.empty()) {
    auto [lo, hi] = ranges.back();
    ranges.pop_back();
    // Ranges of 0 or 1 nodes are already in order, and skipping them keeps hi - 1 valid. Each
    // split leaves its pivot out of both parts, so the work runs out.
    if (hi - lo < 2) continue;
    mlist_item_t *pivot = nodes[hi - 1];
    auto first = nodes.begin() + static_cast<std::ptrdiff_t>(lo);
    auto last = nodes.begin() + static_cast<std::ptrdiff_t>(hi - 1);
    auto split = std::stable_partition(first, last, [&](mlist_item_t *n) { return fn(n->item, pivot->item); });
    // Move the pivot between the two parts, keeping the upper part's order.
    std::rotate(split, last, last + 1);
    size_t mid = static_cast<size_t>(split - nodes.begin());
    ranges.emplace_back(lo, mid);
    ranges.emplace_back(mid + 1, hi);
  }

  // The sort moved only the array's pointers, so the chain still has its old links until they are
  // rewritten here. Ending the last node explicitly prevents a stale link from forming a loop.
  for (size_t i = 0; i + 1 < nodes.size(); i++) nodes[i]->next = nodes[i + 1];
  nodes.back()->next = nullptr;
  self->head = nodes.front();
  self->tail = nodes.back();
  self->cursor = self->head;
}

uint64_t mlist_size(mlist *self) {
  return self != nullptr ? self->size : 0;
}

}  // extern "C"

namespace {

// Strictly less, so equal texts are not reported as before one another.
bool text_before(void *a, void *b) {
  return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) < 0;
}

// Accepts null, so a lookup that found nothing fails its check instead of reaching strcmp.
bool text_is(void *item, const char *text) {
  return item != nullptr && strcmp(static_cast<const char *>(item), text) == 0;
}

#define LCHECK(cond) MF_CHECK(cond, "mframe/src/mlist.c")

}  // namespace

extern "C" int mlist_test(void) {
  static char wine[] = "wine", cheese[] = "cheese", bread[] = "bread";
  static char this_[] = "this", that_[] = "that";

  mlist *list = mlist_new();
  LCHECK(list != nullptr);
  fprintf(stderr, "test new          OK\n");

  mlist_add(list, wine);
  mlist_add(list, cheese);
  mlist_add(list, bread);
  fprintf(stderr, "test add          OK\n");
  LCHECK(mlist_size(list) == 3);

  LCHECK(text_is(mlist_head(list), "wine"));
  LCHECK(text_is(mlist_tail(list), "bread"));
  fprintf(stderr, "test head/tail    OK\n");

  LCHECK(text_is(mlist_first(list), "wine"));
  LCHECK(text_is(mlist_last(list), "bread"));
  fprintf(stderr, "test first/last   OK\n");

  // Leaves the cursor at the new head. The walk below then covers all three items and one step
  // past the end.
  mlist_sort(list, text_before);
  fprintf(stderr, "test sort         OK\n");

  LCHECK(text_is(mlist_first(list), "bread"));
  LCHECK(text_is(mlist_next(list), "cheese"));
  LCHECK(text_is(mlist_next(list), "wine"));
  LCHECK(mlist_next(list) == nullptr);
  fprintf(stderr, "test next         OK\n");

  LCHECK(text_is(mlist_pop(list), "bread"));
  LCHECK(text_is(mlist_pop(list), "cheese"));
  LCHECK(text_is(mlist_pop(list), "wine"));
  LCHECK(mlist_size(list) == 0);
  fprintf(stderr, "test pop          OK\n");

  // No free function applies to these static arrays, so the list may drop them but must not free
  // them.
  mlist_push(list, this_);
  LCHECK(mlist_size(list) == 1);
  mlist_push(list, that_);
  LCHECK(mlist_size(list) == 2);
  LCHECK(mlist_item(list, this_) == this_);
  LCHECK(mlist_item(list, that_) == that_);
  fprintf(stderr, "test push         OK\n");

  char *other = strdup("other");
  mlist_push(list, other);
  // Set on this node alone because only this string came from the heap; a list-wide free would
  // also be applied to the static arrays.
  mlist_freefn(list, other, free);
  LCHECK(mlist_size(list) == 3);
  fprintf(stderr, "test freefn       OK\n");

  LCHECK(mlist_item(list, other) == other);
  fprintf(stderr, "test item         OK\n");

  // Frees the nodes and, through its own function, the copied string, then sets list to null.
  mlist_destroy(&list);
  return 0;
}
