// Logs addressed by small integer ids: raw, formatted and time-stamped
// writes into the current segment file and, for formatted text, the console.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "mlog_internal.h"

namespace {

// Keeps log instances in a linked list and resolves an integer id to its instance at the start of
// the public log calls. Creation copies the configuration, splits the path, lets mlog_seg pick a
// segment and appends an entry that holds the instance. Raw writes go through write_bytes, which
// splits data at the byte limit; formatted writes go through vprint, which keeps a message whole
// and can also copy it to stderr and stdout. Both compare slen with lim_b and call
// mlog_seg::limit_reached, which may switch or empty the segment behind the same file object.
struct log_entry {
  mlog_instance *log;
  int32_t id;
  char *name;
  log_entry *next;
};

log_entry *g_logs = nullptr;
// Goes up only once an entry is in the list, so a failed creation uses up no id. Deleting a log
// does not lower it, so an old id does not come to mean another log.
int32_t g_next_id = 2;

log_entry *find_entry(mlog_id_t id) {
  for (log_entry *e = g_logs; e != nullptr; e = e->next) {
    if (e->id == id) return e;
  }
  return nullptr;
}

mlog_instance *find_log(mlog_id_t id) {
  log_entry *e = find_entry(id);
  return e != nullptr ? e->log : nullptr;
}

// Accepts a half-filled config, because free ignores null strings; mlog_config_new relies on this
// when a strdup fails.
void config_free(mlog_config *cfg) {
  if (cfg == nullptr) return;
  free(cfg->tfmt);
  free(cfg->del);
  free(cfg);
}

// Copies the strings as well, so the caller may change or destroy its own config after creating a
// log, and mlog_set_dest affects one log only.
mlog_config *config_copy(const mlog_config *src) {
  return mlog_config_new(src->tfmt, src->del, src->flags, src->dest, src->lim_b, src->lim_s, src->lim_t);
}

// Leaves the list alone: the caller has to unlink the entry first, or must not have added one yet.
void instance_free(mlog_instance *log) {
  if (log == nullptr) return;
  config_free(log->cfg);
  mfile_file_destroy(&log->file);
  free(log->path);
  free(log->name);
  free(log->ext);
  free(log);
}

// Unlinks the entry with this id; null when there is none.
log_entry *unlink_entry(mlog_id_t id) {
  // Walks the links rather than the entries, so removing the head updates g_logs with no special
  // case. Nothing is freed here; the entry passes to the caller.
  for (log_entry **link = &g_logs; *link != nullptr; link = &(*link)->next) {
    if ((*link)->id == id) {
      log_entry *e = *link;
      *link = e->next;
      e->next = nullptr;
      return e;
    }
  }
  return nullptr;
}

bool file_output_on(const mlog_instance *log) {
  return log->cfg != nullptr && (log->cfg->dest & MLOG_DEST_FILE) != 0 && (log->cfg->flags & MLOG_FILE_OFF) == 0;
}

// Rotation before a formatted write, which is never split.
void rotate_if_due(mlog_instance *log, size_t len) {
  uint32_t lim_b = log->cfg->lim_b;
  // The sum is compared in 64 bits so it cannot wrap. With lim_b 100 and slen 90, a message of 10
  // still fits, while one of 20 makes 110 and triggers the limit first. A message longer than
  // lim_b is still written in one piece.
  if (lim_b != 0 && static_cast<uint64_t>(lim_b) < len + log->slen) mlog_seg::limit_reached(log);
}

int formatted_length(const char *fmt, va_list args) {
  va_list copy;
  // Formatting uses up a va_list, and vprint needs the same arguments again for the file and the
  // consoles, so only a copy is consumed.
  va_copy(copy, args);
  int n = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  return n;
}

// The extra newline goes to the console only; the file gets the text exactly as formatted. The
// prefix is printed with fputs, so a percent sign in it is not taken as a format.
void console_copy(FILE *out, const char *prefix, const char *fmt, va_list args, bool newline) {
  va_list copy;
  va_copy(copy, args);
  if (prefix != nullptr) fputs(prefix, out);
  vfprintf(out, fmt, copy);
  va_end(copy);
  if (newline) fputc('\n', out);
}

// Goes with "%*s", which widens the single blank to the indent; the empty string keeps an indent
// of 0 at no blanks.
const char *pad(uint16_t indent) {
  return indent > 0 ? " " : "";
}

const char *text_or_null(const char *text) {
  return text != nullptr ? text : "(null)";
}

// Returns the bytes written over all chunks. If a write fails, its own result is returned instead,
// even when earlier chunks have reached the file.
int64_t write_bytes(mlog_instance *log, const uint8_t *data, uint32_t len) {
  if (!file_output_on(log)) {
    fprintf(stderr, "file output disabled d[%0X] f[%0X]\n", log->cfg != nullptr ? log->cfg->dest : 0U,
            log->cfg != nullptr ? log->cfg->flags : 0U);
    return -1;
  }
  uint32_t lim_b = log->cfg->lim_b;
  // Decided once for the whole call. With lim_b 100, slen 90 and len 150, and a limit_reached that
  // resets slen, the chunks are 10, 100 and 40 bytes.
  bool chunked = lim_b != 0 && static_cast<uint64_t>(lim_b) < static_cast<uint64_t>(len) + log->slen;
  int64_t total = 0;
  while (len > 0) {
    uint32_t room = len;
    if (chunked) {
      if (log->slen < lim_b) {
        room = lim_b - log->slen;
      } else {
        mlog_seg::limit_reached(log);
        // Set to a full limit rather than computed from slen, because limit_reached may leave slen
        // unchanged, and lim_b - slen would then be zero or wrap around.
        room = lim_b;
      }
    }
    uint32_t n = room < len ? room : len;
    int64_t wrote = mfile_write(log->file, data, n);
    // Zero has to end the loop too, since len would not shrink and the loop would not finish.
    if (wrote <= 0) {
      fprintf(stderr, "mfile_write failed [%lld]\n", static_cast<long long>(wrote));
      return wrote;
    }
    // A short write is normal here: the counters advance by what was taken, and the next round
    // works out the room again.
    log->slen += static_cast<uint32_t>(wrote);
    data += wrote;
    len -= static_cast<uint32_t>(wrote);
    total += wrote;
  }
  return total;
}

// Needs a non-null del whenever stamp is given. A null stamp means no prefix, while an empty one
// still writes the delimiter.
int vprint(mlog_id_t id, const char *stamp, const char *del, const char *fmt, va_list args) {
  mlog_instance *log = find_log(id);
  if (log == nullptr || log->cfg == nullptr) return -1;
  // Tested on the format, not on the formatted text, and before a null format is replaced. A null
  // or empty format therefore prints a bare newline on the console.
  bool newline = fmt == nullptr || fmt[0] == '\0' || fmt[strlen(fmt) - 1] != '\n';
  if (fmt == nullptr) fmt = "";
  int body = formatted_length(fmt, args);
  if (body < 0) return -1;
  std::string prefix;
  if (stamp != nullptr) prefix = std::string(stamp) + del;

  // Stays -1 when file output is off, even if the consoles get the text.
  int result = -1;
  if (file_output_on(log)) {
    size_t len = prefix.size() + static_cast<size_t>(body);
    // Stamp and body are measured together and the limit is checked before either is written, so a
    // rotation cannot part a message from its stamp.
    rotate_if_due(log, len);
    bool written = true;
    if (stamp != nullptr) {
      int n = mfile_fprintf(log->file, "%s%s", stamp, del);
      if (n > 0) log->slen += static_cast<uint32_t>(n);
      // A failed stamp does not hold back the message, but the call then returns -1.
      written = n >= 0;
    }
    va_list copy;
    va_copy(copy, args);
    int n = mfile_vfprintf(log->file, fmt, copy);
    va_end(copy);
    if (n > 0) log->slen += static_cast<uint32_t>(n) + (stamp != nullptr ? 0 : 1);
    // Only text the file really received counts as written.
    if (written && n >= 0) result = static_cast<int>(len);
  }
  const char *pre = stamp != nullptr ? prefix.c_str() : nullptr;
  if ((log->cfg->dest & MLOG_DEST_STDERR) != 0) console_copy(stderr, pre, fmt, args, newline);
  if ((log->cfg->dest & MLOG_DEST_STDOUT) != 0) console_copy(stdout, pre, fmt, args, newline);
  return result;
}

}  // namespace

extern "C" {

// Null strings select the defaults, so a finished config has both tfmt and del set. The strings
// are copied and stay the caller's.
mlog_config *mlog_config_new(const char *tfmt, const char *del, uint32_t flags, uint32_t dest, uint32_t lim_b,
                             uint32_t lim_s, int64_t lim_t) {
  auto *cfg = static_cast<mlog_config *>(calloc(1, sizeof(mlog_config)));
  if (cfg == nullptr) return nullptr;
  cfg->tfmt = strdup(tfmt != nullptr ? tfmt : MLOG_TFMT_DFL);
  cfg->del = strdup(del != nullptr ? del : MLOG_DEL_DFL);
  if (cfg->tfmt == nullptr || cfg->del == nullptr) {
    config_free(cfg);
    return nullptr;
  }
  cfg->flags = flags;
  cfg->dest = dest;
  cfg->lim_b = lim_b;
  cfg->lim_s = lim_s;
  cfg->lim_t = lim_t;
  return cfg;
}

// Clears the caller's pointer, which makes a second call harmless.
void mlog_config_destroy(mlog_config **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  config_free(*pself);
  *pself = nullptr;
}

// The config stays with the caller. The name labels the list entry only; the file name comes from
// file_path.
mlog_id_t mlog_get_instance(const char *file_path, mlog_config *config, const char *name) {
  if (file_path == nullptr || config == nullptr || name == nullptr) {
    fprintf(stderr, "ERR - fp[%p] c[%p] n[%s]\n", static_cast<const void *>(file_path), static_cast<void *>(config),
            name != nullptr ? name : "NULL");
    return -1;
  }
  auto *log = static_cast<mlog_instance *>(calloc(1, sizeof(mlog_instance)));
  if (log == nullptr) {
    fprintf(stderr, "malloc failed\n");
    fprintf(stderr, "ERR - i[%p] a[%d]\n", static_cast<void *>(log), 0);
    return -1;
  }
  log->cfg = config_copy(config);
  // The order matters: split_path runs only once the config copy exists, and choose_segment below
  // needs both the config and the file object.
  if (log->cfg == nullptr || !mlog_seg::split_path(log, file_path)) {
    fprintf(stderr, "malloc failed\n");
    fprintf(stderr, "ERR - i[%p] a[%d]\n", static_cast<void *>(log), -1);
    instance_free(log);
    return -1;
  }
  mlog_seg::choose_segment(log);

  // Only read here; the counter moves on after the entry is linked, so the error paths below leave
  // it unchanged.
  int32_t id = g_next_id;
  if (log_entry *dup = find_entry(id); dup != nullptr) {
    fprintf(stderr, "id already in list [%d/%s]\n", id, text_or_null(dup->name));
    fprintf(stderr, "ERR - i[%p] a[%d]\n", static_cast<void *>(log), -1);
    mfile_close(log->file);
    instance_free(log);
    return -1;
  }
  auto *entry = static_cast<log_entry *>(calloc(1, sizeof(log_entry)));
  if (entry == nullptr) {
    fprintf(stderr, "list entry alloca failed\n");
    fprintf(stderr, "ERR - i[%p] a[%d]\n", static_cast<void *>(log), -1);
    mfile_close(log->file);
    instance_free(log);
    return -1;
  }
  // From here on the instance is reached through the list, and the deleting functions take over
  // its release.
  entry->log = log;
  entry->id = id;
  entry->name = strdup(name);
  log_entry **tail = &g_logs;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  g_next_id++;
  return id;
}

int mlog_open(mlog_id_t id, mfile_flags_t flags, mfile_mode_t mode) {
  mlog_instance *log = find_log(id);
  if (log == nullptr || log->file == nullptr) return -1;
  return mfile_mopen(log->file, flags, mode);
}

// The entry stays in the list, so the id remains valid after closing.
int mlog_close(mlog_id_t id) {
  mlog_instance *log = find_log(id);
  return log != nullptr ? mfile_close(log->file) : -1;
}

int mlog_flush(mlog_id_t id) {
  mlog_instance *log = find_log(id);
  if (log == nullptr) {
    fprintf(stderr, "invalid argument");
    return -1;
  }
  return mfile_flush(log->file);
}

// Replaces the whole mask, so destinations to be kept must be passed again. An unknown id is
// ignored silently.
void mlog_set_dest(mlog_id_t id, uint32_t dest) {
  mlog_instance *log = find_log(id);
  if (log != nullptr && log->cfg != nullptr) log->cfg->dest = dest;
}

// Returns 0 for an unknown id as well as for a log without destinations; only the former prints a
// message.
uint32_t mlog_get_dest(mlog_id_t id) {
  mlog_instance *log = find_log(id);
  if (log == nullptr || log->cfg == nullptr) {
    fprintf(stderr, "invalid argument");
    return 0;
  }
  return log->cfg->dest;
}

void mlog_delete_instance(mlog_id_t id) {
  log_entry *e = find_entry(id);
  if (e == nullptr || e->log == nullptr) return;
  // The entry stays usable after unlinking, which frees nothing, so its members can be released
  // next.
  unlink_entry(id);
  instance_free(e->log);
  free(e->name);
  free(e);
}

int mlog_delete(mlog_id_t id) {
  log_entry *e = unlink_entry(id);
  if (e != nullptr) {
    free(e->name);
    free(e);
  }
  return -1;
}

void mlog_delete_list(bool free_instances) {
  while (g_logs != nullptr) {
    log_entry *e = g_logs;
    // The head moves on before the entry is freed, because next cannot be read afterwards.
    g_logs = e->next;
    if (free_instances) instance_free(e->log);
    free(e->name);
    free(e);
  }
}

void mlog_show(mlog_id_t id, bool verbose, uint16_t indent) {
  mlog_instance *log = find_log(id);
  if (log == nullptr) return;
  const char *p = pad(indent);
  fprintf(stderr, "%*s[self     %10p]\n", indent, p, static_cast<void *>(log));
  fprintf(stderr, "%*s[file     %10p]\n", indent, p, static_cast<void *>(log->file));
  if (verbose) mfile_file_show(log->file, verbose, static_cast<uint16_t>(indent + 3));
  fprintf(stderr, "%*s[path     %10s]\n", indent, p, text_or_null(log->path));
  fprintf(stderr, "%*s[name     %10s]\n", indent, p, text_or_null(log->name));
  fprintf(stderr, "%*s[ext      %10s]\n", indent, p, text_or_null(log->ext));
  fprintf(stderr, "%*s[cfg      %10p]\n", indent, p, static_cast<void *>(log->cfg));
  if (verbose && log->cfg != nullptr) {
    const mlog_config *c = log->cfg;
    int in = indent + 3;
    fprintf(stderr, "%*s[self     %10p]\n", in, " ", static_cast<const void *>(c));
    fprintf(stderr, "%*s[lim_b    %10u]\n", in, " ", c->lim_b);
    fprintf(stderr, "%*s[lim_s    %10u]\n", in, " ", c->lim_s);
    fprintf(stderr, "%*s[lim_t    %10ld]\n", in, " ", static_cast<long>(c->lim_t));
    fprintf(stderr, "%*s[flags    %10X]\n", in, " ", c->flags);
    fprintf(stderr, "%*s[dest     %10X]\n", in, " ", c->dest);
    fprintf(stderr, "%*s[tfmt     %10s]\n", in, " ", text_or_null(c->tfmt));
    fprintf(stderr, "%*s[del      %10s]\n", in, " ", text_or_null(c->del));
  }
  char when[32] = "";
  time_t stime = log->stime;
  // ctime_r ends its text with a newline, which would break the bracketed line.
  if (ctime_r(&stime, when) != nullptr) when[strcspn(when, "\n")] = '\0';
  fprintf(stderr, "%*s[stime      %s]\n", indent, p, when);
  fprintf(stderr, "%*s[slen     %10u]\n", indent, p, log->slen);
  fprintf(stderr, "%*s[scount   %10hu]\n", indent, p, log->scount);
  fprintf(stderr, "%*s[scur     %10hu]\n", indent, p, log->scur);
}

int64_t mlog_write(mlog_id_t id, const void *data, uint32_t len) {
  mlog_instance *log = find_log(id);
  if (log == nullptr || data == nullptr || len == 0) return -1;
  return write_bytes(log, static_cast<const uint8_t *>(data), len);
}

// The terminating zero is written too: "abc" puts 4 bytes in the file, and an empty string puts 1.
int64_t mlog_puts(mlog_id_t id, const char *text) {
  mlog_instance *log = find_log(id);
  if (log == nullptr || text == nullptr) return -1;
  return write_bytes(log, reinterpret_cast<const uint8_t *>(text), static_cast<uint32_t>(strlen(text) + 1));
}

int64_t mlog_putc(mlog_id_t id, char c) {
  mlog_instance *log = find_log(id);
  if (log == nullptr) return -1;
  return write_bytes(log, reinterpret_cast<const uint8_t *>(&c), 1);
}

int mlog_printf(mlog_id_t id, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = vprint(id, nullptr, nullptr, fmt, args);
  va_end(args);
  return n;
}

// Stamps in UTC, with the time taken before any rotation the message causes.
int mlog_tprintf(mlog_id_t id, const char *fmt, ...) {
  mlog_instance *log = find_log(id);
  if (log == nullptr || log->cfg == nullptr) return -1;
  char stamp[64] = "";
  time_t now = time(nullptr);
  struct tm utc {};
  if (gmtime_r(&now, &utc) != nullptr) {
    const char *tfmt = log->cfg->tfmt != nullptr ? log->cfg->tfmt : MLOG_TFMT_DFL;
    // strftime returns 0 when the result does not fit in the 64 bytes, and the buffer is then
    // undefined, so it is reset to an empty stamp.
    if (strftime(stamp, sizeof stamp, tfmt, &utc) == 0) stamp[0] = '\0';
  }
  const char *del = log->cfg->del != nullptr ? log->cfg->del : MLOG_DEL_DFL;
  va_list args;
  va_start(args, fmt);
  int n = vprint(id, stamp, del, fmt, args);
  va_end(args);
  return n;
}

}  // extern "C"
