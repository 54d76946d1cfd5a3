// History records of the CARAIBES netCDF writers.
#include "sonarcore/formats/caraibes/qz_netcdf_history.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace qz::netcdf {

namespace {

// Copies at most `limit` characters of `text` (stopping at its end) into a
// slot of `width`, padding with NUL; a text as long as the slot has no NUL.
void copy_bounded(char *slot, std::size_t width, const char *text, std::size_t text_width, std::size_t limit) {
  // The smallest bound wins: a 256-character source row copied to a 64-character slot with limit
  // 20 gives at most 20 characters, and the other 44 bytes become NUL.
  const std::size_t n = std::min({width, limit, text_width});
  std::size_t i = 0;
  // The index is tested before the character, so a source row without a NUL is not read past its
  // width.
  for (; i < n && text[i] != '\0'; ++i) slot[i] = text[i];
  std::memset(slot + i, 0, width - i);
}

// The last record whose comment equals `comment` (bounded by the row).
bool find_last(const HistoryRows &from, const char *comment, std::size_t *match) {
  if (from.comment == nullptr) return false;
  // Rows may lack a terminator, so the comparison stops at the row's width; a longer comment
  // matches on that leading part.
  const std::size_t n = std::min(from.comment_width, kHistoryCommentLimit);
  bool found = false;
  // There is no early exit, so the latest match wins: equal comments in rows 1 and 4 give 4.
  // Without a match `*match` is untouched.
  for (std::size_t i = 0; i < from.rows; ++i)
    if (std::strncmp(from.comment + i * from.comment_width, comment, n) == 0) found = true, *match = i;
  return found;
}

}  // namespace

void history_stamp(double t, std::int32_t *date, std::int32_t *time) {
  // Whole days are taken off first: t = 90061.5 gives day 1, and the 3661.5 seconds left become
  // 3661500 ms.
  const double day = std::trunc(t / 86400.0);
  *date = static_cast<std::int32_t>(day);
  *time = static_cast<std::int32_t>((t - day * 86400.0) * 1000.0);
}

int grow_history(int verbose, const char *source, const History &h, std::size_t slots, int *error) {
  const std::size_t old = *h.capacity, cap = old + slots;
  void **arrays[] = {h.date, h.time, h.code, h.autor, h.module, h.comment};
  // Bytes per slot, in the same order as `arrays`; the two lists must be changed together.
  const std::size_t slot_bytes[] = {4, 4, 1, h.name_width, h.name_width, h.comment_width};
  int status = QZ_SUCCESS;
  for (std::size_t k = 0; k < 6; ++k) {
    if (qz_reallocd(verbose, source, __LINE__, cap * slot_bytes[k], arrays[k], error) != QZ_SUCCESS) {
      status = QZ_FAILURE;
      continue;
    }
    // Only the new slots are cleared, so existing records survive: growing 20 slots of 256
    // characters by 20 clears 5120 bytes from byte 5120 on.
    if (slot_bytes[k] > 0) std::memset(static_cast<char *>(*arrays[k]) + old * slot_bytes[k], 0, slots * slot_bytes[k]);
  }
  if (status != QZ_SUCCESS) {
    // The frees report into a local, which leaves the caller's `*error` alone.
    int e = 0;
    for (void **a : arrays) qz_freed(verbose, source, __LINE__, a, &e);
    *h.capacity = 0;
    *h.count = 0;
    return QZ_FAILURE;
  }
  *h.capacity = cap;
  return QZ_SUCCESS;
}

int add_history(int verbose, const char *source, const History &h, const HistoryRows *from, const char *comment,
                bool *added, int *error) {
  *added = false;
  const std::size_t s = static_cast<std::size_t>(std::max<int>(*h.count, 0));
  if (s >= INT16_MAX) return QZ_SUCCESS;  // the count could not say more
  std::size_t match = 0;
  // The search comes before the growth, so a comment without a match costs no memory.
  if (from != nullptr && !find_last(*from, comment, &match)) return QZ_SUCCESS;
  if (s >= *h.capacity && grow_history(verbose, source, h, kHistoryGrowth, error) != QZ_SUCCESS) return QZ_FAILURE;
  const std::size_t nw = h.name_width, cw = h.comment_width;
  // Slot addresses are taken only after the growth, since reallocation can move the arrays.
  char *autor = static_cast<char *>(*h.autor) + s * nw;
  char *module = static_cast<char *>(*h.module) + s * nw;
  char *text = static_cast<char *>(*h.comment) + s * cw;
  std::int32_t *date = static_cast<std::int32_t *>(*h.date) + s;
  std::int32_t *time = static_cast<std::int32_t *>(*h.time) + s;
  if (from == nullptr) {
    const char *user = std::getenv("USER");
    if (user == nullptr) user = std::getenv("LOGNAME");
    if (user == nullptr) user = "Unknown";
    copy_bounded(autor, nw, user, kHistoryNameLimit, kHistoryNameLimit);
    copy_bounded(module, nw, "QZ-Suite", kHistoryNameLimit, kHistoryNameLimit);
    copy_bounded(text, cw, comment, kHistoryCommentLimit, kHistoryCommentLimit);
    history_stamp(static_cast<double>(std::time(nullptr)), date, time);
  } else {
    // The other store's texts are read at its own widths, never past a row.
    auto row = [&](const char *a, std::size_t width) { return a != nullptr ? a + match * width : ""; };
    // A missing array counts as width 0: nothing is read from it and the slot is filled with NUL.
    const std::size_t fnw = from->autor != nullptr ? from->name_width : 0;
    copy_bounded(autor, nw, row(from->autor, from->name_width), fnw, kHistoryNameLimit);
    copy_bounded(module, nw, row(from->module, from->name_width), from->module != nullptr ? from->name_width : 0,
                 kHistoryNameLimit);
    copy_bounded(text, cw, row(from->comment, from->comment_width), from->comment_width, kHistoryCommentLimit);
    *date = from->date != nullptr ? from->date[match] : 0;
    *time = from->time != nullptr ? from->time[match] : 0;
  }
  // Set to 1 for made and copied records alike, as HistoryRows carries no code.
  static_cast<char *>(*h.code)[s] = 1;
  // The count goes up only once the slot is filled, so the early returns above leave it unchanged
  // or, after a failed growth, at 0.
  ++*h.count;
  *added = true;
  return QZ_SUCCESS;
}

}  // namespace qz::netcdf
