// Log segments: naming, finding existing segments and rotation at the byte
// limit.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mlog_internal.h"

namespace {

// Names segments as directory, file name, four-digit number and extension, and moves one file
// object between them by renaming it. At creation split_path must run first to fill the name parts
// and the file object; choose_segment then scans the directory to resume in an existing segment.
// Later limit_reached steps to the next number, empties the current segment or does nothing, as
// the flags say. The instance carries the state between calls: scur is the current number and slen
// the length checked against the byte limit.
constexpr char kSep = '/';
// Largest number that fits the four digits written by segment_path and read back by scan.
constexpr int kMaxSegment = 9999;
// File name used for the segments of a log whose path gives no name.
constexpr const char *kUnnamed = "mlog";

// Makes null the one sign for a missing part, so code that finds a non-null path, name or
// extension can count on at least one character.
char *dup_or_null(const std::string &text) {
  return text.empty() ? nullptr : strdup(text.c_str());
}

// Path "logs", name "app", extension "txt" and n 3 give "logs/app0003.txt". A path that already
// ends in a separator, such as "./", gets no second one.
std::string segment_path(const mlog_instance *log, int n) {
  std::string out;
  if (log->path != nullptr) {
    out = log->path;
    if (out.empty() || out.back() != kSep) out += kSep;
  }
  out += log->name != nullptr ? log->name : kUnnamed;
  char num[16];
  snprintf(num, sizeof num, "%04hd", static_cast<short>(n));
  out += num;
  if (log->ext != nullptr) {
    out += '.';
    out += log->ext;
  }
  return out;
}

// With no segment found, count is 0 and highest -1; newest and oldest are then meaningless zeros,
// so count has to be checked first.
struct ScanResult {
  uint16_t count = 0;
  int highest = -1;
  int newest = 0;
  int oldest = 0;
};

double modified_time(const std::string &path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -1.0;
  return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

ScanResult scan(const mlog_instance *log) {
  ScanResult res;
  const char *dir = log->path != nullptr ? log->path : ".";
  DIR *dp = opendir(dir);
  if (dp == nullptr) {
    fprintf(stderr, "Couldn't open the directory\n");
    return res;
  }
  const char *name = log->name != nullptr ? log->name : kUnnamed;
  size_t name_len = strlen(name);
  double newest_t = 0.0;
  // Nanosecond times so segments written within one second still order.
  double oldest_t = static_cast<double>(time(nullptr)) + 1.0;
  while (dirent *ent = readdir(dp)) {
    const char *base = strrchr(ent->d_name, kSep);
    base = base != nullptr ? base + 1 : ent->d_name;
    const char *hit = strstr(base, name);
    if (hit == nullptr) continue;
    short n = -1;
    // Reads at most four digits after the name: "app0012.txt" gives 12, while "app.txt" has no
    // number and is skipped.
    if (sscanf(hit + name_len, "%04hd", &n) != 1 || n < 0 || n > kMaxSegment) continue;
    res.count++;
    if (n > res.highest) res.highest = n;
    std::string full = std::string(dir) + (dir[strlen(dir) - 1] == kSep ? "" : "/") + ent->d_name;
    double t = modified_time(full);
    // A file whose time cannot be read still counts and can be the highest, but cannot become
    // newest or oldest.
    if (t <= 0.0) continue;
    if (t > newest_t) {
      newest_t = t;
      res.newest = n;
    }
    if (t < oldest_t) {
      oldest_t = t;
      res.oldest = n;
    }
  }
  closedir(dp);
  return res;
}

// Empties the current segment; writing restarts at its beginning.
void cut_segment(mlog_instance *log) {
  mfile_ftruncate(log->file, 0);
  // Truncating does not move the file position; without the seek, a write at the old offset would
  // leave a gap of zeros before it.
  mfile_seek(log->file, 0, MFILE_SET);
  log->slen = 0;
}

bool file_output_on(const mlog_config *cfg) {
  return (cfg->dest & MLOG_DEST_FILE) != 0 && (cfg->flags & MLOG_FILE_OFF) == 0;
}

}  // namespace

namespace mlog_seg {

bool split_path(mlog_instance *log, const char *file_path) {
  std::string dir_text, base;
  bool has_dir = false;
  if (strcmp(file_path, ".") != 0) {
    const char *p = file_path;
    while (*p == ' ' || *p == '\t') p++;
    std::string text = p;
    size_t lead = text.find_first_not_of(kSep);
    // Reduces several leading separators to one: "//var/app.txt" has lead 2, loses one character
    // and becomes "/var/app.txt".
    if (lead != std::string::npos && lead > 1)
      text.erase(0, lead - 1);
    else if (lead == std::string::npos && text.size() > 1)
      text.erase(1);
    size_t sep = text.rfind(kSep);
    if (sep == std::string::npos) {
      base = text;
    } else {
      has_dir = true;
      std::string before = text.substr(0, sep);
      // For "/app.txt" the text before the separator is empty and would be stored as null, meaning
      // the working directory, so the root is set explicitly.
      if (sep == 0)
        dir_text = std::string(1, kSep);
      else if (before == ".")
        dir_text = "./";
      else
        dir_text = before;
      base = text.substr(sep + 1);
    }
  } else {
    base.clear();
  }

  std::string name = base, ext;
  size_t dot = base.rfind('.');
  // A dot in first place starts a name, not an extension, so ".app" stays whole. "a.b.txt" splits
  // at the last dot into "a.b" and "txt".
  if (dot != std::string::npos && dot > 0) {
    name = base.substr(0, dot);
    if (dot + 1 < base.size())
      ext = base.substr(dot + 1);
    else
      name = base;  // a trailing dot stays in the name
  }

  log->path = has_dir ? dup_or_null(dir_text) : nullptr;
  log->name = dup_or_null(name);
  log->ext = dup_or_null(ext);
  log->file = mfile_file_new(segment_path(log, 0).c_str());
  return log->file != nullptr;
}

void choose_segment(mlog_instance *log) {
  if (log->file == nullptr || log->cfg == nullptr || log->name == nullptr) {
    fprintf(stderr, "invalid argument\n");
    return;
  }
  ScanResult res = scan(log);
  if (res.count == 0) return;

  const mlog_config *cfg = log->cfg;
  int chosen = res.highest;
  bool took_oldest = false;
  // The highest allowed number is in use, so numbering may have wrapped and the last written
  // segment is the one to resume. With lim_s 4 this applies when highest is 3; with highest 1 the
  // log simply goes on in segment 1.
  if (cfg->lim_s == static_cast<uint32_t>(res.highest) + 1) {
    chosen = res.newest;
  } else if (static_cast<uint32_t>(res.highest) >= cfg->lim_s) {
    chosen = res.oldest;
    took_oldest = true;
  }

  // A file object that was never opened has no access mode stored; open the
  // segment for appending so the log can go on writing in it.
  if (log->file->flags == 0) log->file->flags = O_WRONLY | O_APPEND;
  mfile_rename(log->file, segment_path(log, chosen).c_str());

  time_t now = time(nullptr);
  log->scur = static_cast<uint16_t>(chosen);
  if (took_oldest && chosen == 0) {
    cut_segment(log);
  } else {
    // Earlier content counts towards the byte limit, so slen starts at the size found; an error or
    // an empty file gives 0.
    int64_t size = mfile_fsize(log->file);
    log->slen = size > 0 ? static_cast<uint32_t>(size) : 0;
  }
  log->scount = res.count;
  log->stime = now;

  if (cfg->flags == MLOG_NOLIMIT || (cfg->flags & MLOG_FILE_OFF) != 0 || (cfg->dest & MLOG_DEST_FILE) == 0) return;
  bool due = false;
  // Needs both the flag and a nonzero limit. A segment of exactly lim_b bytes is kept; with lim_b
  // 100, one of 120 is emptied.
  if ((cfg->flags & MLOG_LIMIT_BYTES) != 0 && cfg->lim_b != 0 && cfg->lim_b < log->slen) {
    fprintf(stderr, "do rotate (lim_b)\n");
    due = true;
  }
  if ((cfg->flags & MLOG_LIMIT_TIME) != 0 && cfg->lim_t > 0 && cfg->lim_t < now - log->stime) due = true;
  if (due) cut_segment(log);
}

void limit_reached(mlog_instance *log) {
  const mlog_config *cfg = log->cfg;
  if ((cfg->flags & MLOG_SEGMENTS) != 0) {
    bool moved = false;
    if (log->name != nullptr && file_output_on(cfg)) {
      ScanResult res = scan(log);
      // With lim_s 4 the numbers run 0, 1, 2, 3 and back to 0. With lim_s 0 they climb to
      // kMaxSegment before restarting. Testing lim_s > 0 first keeps lim_s - 1 from wrapping.
      int next = (cfg->lim_s > 0 && log->scur < cfg->lim_s - 1) || cfg->lim_s == 0 ? log->scur + 1 : 0;
      if (next > kMaxSegment) next = 0;
      std::string old_path = log->file->path != nullptr ? log->file->path : "";
      if (mfile_rename(log->file, segment_path(log, next).c_str()) > 0) {
        // Must follow the rename: the file object now stands for the next segment, which may hold
        // text from an earlier round. Done sooner, it would empty the segment just finished.
        cut_segment(log);
        log->scur = static_cast<uint16_t>(next);
        log->scount = res.count;
        log->stime = time(nullptr);
        moved = true;
      } else if (!old_path.empty()) {
        // Stay writable in the segment we were in.
        mfile_rename(log->file, old_path.c_str());
      }
    }
    // slen and scur are unchanged in this case, so the next write over the limit tries to move
    // again.
    if (!moved) fprintf(stderr, "s_log_set_seg failed\n");
  } else if ((cfg->flags & MLOG_OVERWRITE) != 0) {
    cut_segment(log);
  }
}

}  // namespace mlog_seg
