// Log instance shared by the log list and the segment handling.
#ifndef BEDMATCH_MFRAME_MLOG_INTERNAL_H
#define BEDMATCH_MFRAME_MLOG_INTERNAL_H

#include <ctime>

#include "bedmatch/mlog.h"

struct mlog_instance {
  mfile_file *file;
  char *path;  // directory, or null
  char *name;  // file name without number and extension, or null
  char *ext;   // extension without the dot, or null
  mlog_config *cfg;
  time_t stime;
  uint32_t slen;
  uint16_t scount;
  uint16_t scur;
};

// clang-format off
namespace mlog_seg __attribute__((visibility("hidden"))) {

// Splits the path into directory, name and extension and creates the file
// object for segment 0 (not opened). False when memory runs out.
bool split_path(mlog_instance *log, const char *file_path);
// Continues in an existing segment when the directory holds some.
void choose_segment(mlog_instance *log);
// The byte limit was reached: move on, cut back, or let the segment grow.
void limit_reached(mlog_instance *log);

}  // namespace mlog_seg
// clang-format on

#endif
