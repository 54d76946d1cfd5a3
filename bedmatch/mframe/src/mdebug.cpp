// Module-debug registry: one record per module id saying which output
// channels are enabled. Lookups use the list's own cursor, so callers keep
// to one thread.
#include "bedmatch/mdebug.h"

#include <cstdlib>
#include <cstring>

#include "bedmatch/mlist.h"

namespace {

// Null until mdebug_init succeeds in creating the list. The list owns its records, each a deep
// copy made by module_copy.
mlist *g_registry = nullptr;

char *dup_text(const char *text) {
  return text != nullptr ? strdup(text) : nullptr;
}

// Also copes with a record that module_copy could only partly fill: a missing names array is
// skipped, and free accepts null names.
void module_release(void *item) {
  auto *mod = static_cast<mdebug_module *>(item);
  if (mod == nullptr) return;
  if (mod->channel_names != nullptr) {
    for (uint32_t i = 0; i < mod->channel_count; i++) free(mod->channel_names[i]);
    free(mod->channel_names);
  }
  free(mod->name);
  free(mod);
}

// Copies the strings as well, so the caller's record may go away after registration. If the names
// array cannot be allocated, channel_count keeps its value while channel_names is null, so test
// the pointer before indexing.
mdebug_module *module_copy(const mdebug_module *src) {
  auto *mod = static_cast<mdebug_module *>(calloc(1, sizeof(mdebug_module)));
  if (mod == nullptr) return nullptr;
  mod->id = src->id;
  mod->channel_count = src->channel_count;
  mod->en_mask = src->en_mask;
  mod->name = dup_text(src->name);
  if (src->channel_names != nullptr && src->channel_count > 0) {
    mod->channel_names = static_cast<char **>(calloc(src->channel_count, sizeof(char *)));
    if (mod->channel_names != nullptr) {
      for (uint32_t i = 0; i < src->channel_count; i++) mod->channel_names[i] = dup_text(src->channel_names[i]);
    }
  }
  return mod;
}

// Replaces any record with the same id by a copy of src, appended at the end.
int register_copy(const mdebug_module *src) {
  // The copy is made before the old record is touched, so running out of memory here leaves the
  // existing registration in place.
  mdebug_module *mod = module_copy(src);
  if (mod == nullptr) return -1;
  for (mlist_item_t *node = g_registry->head; node != nullptr; node = node->next) {
    auto *cur = static_cast<mdebug_module *>(node->item);
    if (cur != nullptr && cur->id == mod->id) {
      // Release explicitly: the list-wide free function may not be set yet.
      mlist_freefn(g_registry, cur, module_release);
      mlist_remove(g_registry, cur);
      // The loop must stop here: the removal has freed node, and reading node->next would use
      // freed memory.
      break;
    }
  }
  mlist_add(g_registry, mod);
  return 0;
}

mdebug_module *find_module(int16_t id) {
  if (g_registry == nullptr) return nullptr;
  for (void *item = mlist_first(g_registry); item != nullptr; item = mlist_next(g_registry)) {
    auto *mod = static_cast<mdebug_module *>(item);
    if (mod->id == id) return mod;
  }
  return nullptr;
}

// The position is the module id that mdebug_init assigns, so "mframe" is id 0 and "merr" is id 1.
// Reordering the names changes which id each belongs to.
const char *const kFrameworkNames[MM_MODULE_COUNT] = {
    "mframe", "merr",   "qzbuf", "mcbuf",  "mfile", "mlist",   "mlog",
    "mmem",   "mqueue", "msock", "mstats", "mtime", "mthread",
};

}  // namespace

extern "C" {

// Can be called again: the list is reused, but each framework module is replaced, which puts its
// mask back to MM_WARN | MM_ERR.
void mdebug_init(void) {
  if (g_registry == nullptr) g_registry = mlist_new();
  if (g_registry == nullptr) return;
  static char trace[] = "trace.mm", debug[] = "debug.mm", warn[] = "warn.mm", err[] = "err.mm";
  char *channels[] = {trace, debug, warn, err};
  for (int i = 0; i < MM_MODULE_COUNT; i++) {
    mdebug_module mod{};
    mod.id = static_cast<int16_t>(i);
    mod.name = const_cast<char *>(kFrameworkNames[i]);
    mod.channel_count = 4;
    mod.en_mask = MM_WARN | MM_ERR;
    mod.channel_names = channels;
    register_copy(&mod);
  }
  mlist_autofree(g_registry, module_release);
}

int mdebug_register(const mdebug_module *module) {
  if (module == nullptr) return -1;
  // Lets an application register without calling mdebug_init first; the framework's modules are
  // then added ahead of its own.
  if (g_registry == nullptr) mdebug_init();
  if (g_registry == nullptr) return -1;
  return register_copy(module);
}

// One shared bit is enough: with en_mask 0x1C, mask 0x06 is enabled through bit 0x04, and 0x03 is
// not. An unknown id counts as disabled.
bool mdebug_channel_enabled(int16_t id, uint32_t mask) {
  const mdebug_module *mod = find_module(id);
  return mod != nullptr && (mod->en_mask & mask) != 0;
}

// The 64-bit result keeps -1 for an unknown id distinct from a mask with all 32 bits set.
int64_t mdebug_mask(int16_t id) {
  const mdebug_module *mod = find_module(id);
  return mod != nullptr ? static_cast<int64_t>(mod->en_mask) : -1;
}

}  // extern "C"
