// The history the CARAIBES netCDF writers gather from comments: slots of a
// date, a time, a code, an author, a module and a comment, grown 20 at a
// time. Shared by the swath and the navigation writers.
#ifndef SONARCORE_FORMATS_CARAIBES_QZ_NETCDF_HISTORY_HPP
#define SONARCORE_FORMATS_CARAIBES_QZ_NETCDF_HISTORY_HPP

#include <cstddef>
#include <cstdint>

namespace qz::netcdf {

constexpr std::size_t kHistoryGrowth = 20;
constexpr std::size_t kHistoryNameLimit = 20;
constexpr std::size_t kHistoryCommentLimit = 256;

// The writer's own history: the addresses of a store's six array pointers
// (int32 dates and times, char codes, authors and modules of `name_width`
// characters, comments of `comment_width`), its capacity and its count.
struct History {
  void **date, **time, **code, **autor, **module, **comment;
  std::size_t *capacity;
  std::int16_t *count;
  std::size_t name_width, comment_width;
};

// Rows of another store's history, read only; `rows` is what its arrays
// hold and its count claims, whichever is smaller.
struct HistoryRows {
  const std::int32_t *date, *time;
  const char *autor, *module, *comment;
  std::size_t rows, name_width, comment_width;
};

// Grows `h` by `slots` cleared slots. When an array cannot be had the whole
// history goes (no slot is left pointing at a missing array): status 0 with
// the allocator's error.
int grow_history(int verbose, const char *source, const History &h, std::size_t slots, int *error);

// Turns one comment into a history record in the next free slot, growing
// the history by 20 slots when it is full. With `from` null the record is
// made here: author from USER or LOGNAME ("Unknown" without either), module
// "QZ-Suite", the clock's date and time. Otherwise the last record of `from`
// with the same comment is copied, and no record is made when none has it.
// `added` tells whether a record was made.
int add_history(int verbose, const char *source, const History &h, const HistoryRows *from, const char *comment,
                bool *added, int *error);

// Days since 1970-01-01 and milliseconds of the day of `t` seconds.
void history_stamp(double t, std::int32_t *date, std::int32_t *time);

}  // namespace qz::netcdf

#endif
