// Record index of raw wide-swath lidar files (format 232) and the repair of
// their scan time stamps. The two heads' scans arrive interleaved and not in
// time order, so one pass over the file lists every record (class, time,
// offset, size), the list is sorted by time, and reads follow the list.
//
// The repair works on one or several files' merged tables: per head, scans
// whose stamp lies less than T = pulses x 2.3 / 40000 s after a whole minute
// and that jumped by more than T are anchors; the scans between anchors are
// spaced evenly, those outside extrapolated at the overall rate.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "sonarcore/formats/lidar/wissl_codec.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using Entry = qz_indextable_entry;
using qz::lidar::descriptor;
using qz::wissl::Store;

constexpr int kInitialRoom = 5000;

enum RecordClass : int32_t { kClassHeader = 0, kClassHeadA = 1, kClassHeadB = 2, kClassComment = 3 };

Entry *table(qz_io_descriptor &d) {
  return static_cast<Entry *>(d.indextable);
}

// Room for at least n entries; the table is never written past its room.
bool reserve(int verbose, qz_io_descriptor &d, int64_t n, int *error) {
  int &room = d.save_int[qz::wissl::kIndexAlloc];
  if (d.indextable != nullptr && n <= room) return true;
  if (n > INT_MAX / 2) return false;
  const int want = static_cast<int>(std::max<int64_t>(n, d.indextable != nullptr ? int64_t{room} * 2 : n));
  void *p = d.indextable;
  if (QZ_REALLOCD(verbose, static_cast<size_t>(want) * sizeof(Entry), &p, error) != QZ_SUCCESS) return false;
  d.indextable = p;
  room = want;
  return true;
}

bool add(int verbose, qz_io_descriptor &d, Entry e, int *error) {
  if (!reserve(verbose, d, int64_t{d.num_indextable} + 1, error)) return false;
  e.entry_number = d.num_indextable;
  e.sorted_position = -1;
  e.read_flag = 0;
  table(d)[d.num_indextable++] = e;
  return true;
}

// Time of a raw scan's stamp; a leap second (60) counts as second 59 plus one.
double scan_time(int verbose, const unsigned char *record) {
  Store t{};
  qz::wissl::scan_time_layout(qz::wissl::NamedDecode{{record + 2}}, t);
  int time_i[7] = {t.year, t.month, t.day, t.hour, t.minutes, t.seconds, static_cast<int>(t.nanoseconds * 0.001)};
  double time_d = 0.0;
  if (qz_get_time(verbose, time_i, &time_d) != QZ_SUCCESS && t.seconds == 60) {
    time_i[5] = 59;
    if (qz_get_time(verbose, time_i, &time_d) == QZ_SUCCESS) time_d += 1.0;
  }
  return time_d;
}

constexpr int64_t kStampBytes = 14;

// Stamps a window must hold at the least to be read through one.
constexpr int64_t kScansAWindow = 64;

// Size of the descriptor's file, -1 when it has none or it cannot be told.
int64_t size_of(qz_io_descriptor &d) {
  struct stat st{};
  if (d.qzfp == nullptr || fstat(fileno(d.qzfp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

void renumber(Entry *e, int n) {
  for (int i = 0; i < n; i++) e[i].sorted_position = i;
}

// One pass over the records after the file header; returns the status and
// error of the read that ended it.
int index_records(int verbose, qz_io_descriptor &d, Store &s, int64_t position, int *error) {
  unsigned char *buf = qz::wissl::buffer(d);
  const int64_t file_size = size_of(d);
  const size_t scan_bytes = s.size_pulse_record_raw;
  int heads[2] = {0, 0}, comments = 0;
  std::array<unsigned char, 2> id_bytes{};
  const auto known = [](const std::array<unsigned char, 2> &w) {
    const uint16_t id = qz::get_le<uint16_t>(w.data());
    return id == QZSYS_3DDWISSL_ID_RAW_A || id == QZSYS_3DDWISSL_ID_RAW_B || id == QZSYS_3DDWISSL_ID_COMMENT;
  };
  const auto next = [&](unsigned char &b) { return qz::lidar::get(verbose, d, &b, 1, error) == QZ_SUCCESS; };
  // Lists the scan whose id and stamp are in buf and that ends at `position`.
  const auto add_scan = [&](uint16_t id, const unsigned char *record) {
    Entry e{};
    const int head = id == QZSYS_3DDWISSL_ID_RAW_A ? 0 : 1;
    e.record_class = head == 0 ? kClassHeadA : kClassHeadB;
    e.class_counter = heads[head]++;
    e.recorded_time = e.corrected_time = scan_time(verbose, record);
    e.file_offset = position - static_cast<int64_t>(scan_bytes);
    e.size = scan_bytes;
    e.record_type = QZ_DATA_DATA;
    return add(verbose, d, e, error);
  };
  const int fd = d.qzfp != nullptr ? fileno(d.qzfp) : -1;
  bool stream_here = true;  // the stream stands at `position`
  // Scans' ids and stamps are read in place. Small scans come through a
  // window of the file in the record buffer (as reads by position do), one
  // read for all that begin within it; a window of larger ones would copy
  // far more of their pulses than the calls it saves cost (scans of 40 KB:
  // 2.5 times the time), so each of those has its stamp read alone.
  constexpr size_t kHead = 2 + kStampBytes;
  const int64_t window = static_cast<int64_t>(scan_bytes) * kScansAWindow <= qz::wissl::kReadWindow
                             ? qz::wissl::kReadWindow
                             : static_cast<int64_t>(kHead);
  int64_t window_at = 0;  // the window's file offset and the bytes it holds
  size_t window_bytes = 0;
  if (file_size >= 0 && fd >= 0) {
    const int64_t room = std::clamp<int64_t>(file_size - position, 0, window);
    if (qz::wissl::grow_buffer(verbose, d, static_cast<size_t>(room), error) != QZ_SUCCESS) return QZ_FAILURE;
    buf = qz::wissl::buffer(d);
  }
  for (;;) {
    // With the size known, a whole scan's id and stamp are read in place, so
    // the stream never copies the pulses in; anything else goes through it.
    if (file_size >= 0 && fd >= 0) {
      if (position < window_at ||
          position + static_cast<int64_t>(kHead) > window_at + static_cast<int64_t>(window_bytes)) {
        const size_t want = static_cast<size_t>(std::clamp<int64_t>(file_size - position, 0, window));
        const ssize_t got = want >= kHead ? pread(fd, buf, want, position) : 0;
        window_at = position;
        window_bytes = got > 0 ? static_cast<size_t>(got) : 0;
      }
      const unsigned char *head = buf + (position - window_at);
      const uint16_t id = window_bytes >= kHead ? qz::get_le<uint16_t>(head) : 0;
      if ((id == QZSYS_3DDWISSL_ID_RAW_A || id == QZSYS_3DDWISSL_ID_RAW_B) &&
          position + static_cast<int64_t>(scan_bytes) <= file_size) {
        // Counted as the stream would count the two reads.
        qz::count_on(d.file_bytes_read, static_cast<long long>(kHead));
        position += static_cast<int64_t>(scan_bytes);
        stream_here = false;
        if (!add_scan(id, head)) return QZ_SUCCESS;
        continue;
      }
      window_bytes = 0;  // the stream reads below go through the buffer
      if (!stream_here && !qz::wissl::seek(d, position, SEEK_SET)) return qz::lidar::fail(error, QZ_ERROR_READ_EOF);
      stream_here = true;
    }
    if (qz::lidar::get(verbose, d, id_bytes.data(), id_bytes.size(), error) != QZ_SUCCESS) return QZ_FAILURE;
    position += 2;
    const qz::FrameScanResult found = qz::frame_scan(id_bytes, next, known);
    position += found.skipped;
    if (!found.found) return QZ_FAILURE;
    const qz::FrameWatch watch("qzr_3dwisslr_index_data", "record", position - 2,
                               [&] { return *error == QZ_ERROR_READ_EOF; });
    const uint16_t id = qz::get_le<uint16_t>(id_bytes.data());
    if (id == QZSYS_3DDWISSL_ID_RAW_A || id == QZSYS_3DDWISSL_ID_RAW_B) {
      // Only the time stamp is needed; the pulses are passed over when the
      // file's size shows they are all there.
      const int64_t rest = static_cast<int64_t>(scan_bytes) - 2 - kStampBytes;
      if (file_size < 0) {
        if (qz::lidar::get(verbose, d, buf + 2, scan_bytes - 2, error) != QZ_SUCCESS) return QZ_FAILURE;
      } else if (position + kStampBytes + rest > file_size) {
        return qz::lidar::fail(error, QZ_ERROR_READ_EOF);
      } else if (qz::lidar::get(verbose, d, buf + 2, kStampBytes, error) != QZ_SUCCESS ||
                 !qz::wissl::seek(d, rest, SEEK_CUR)) {
        return qz::lidar::fail(error, QZ_ERROR_READ_EOF);
      }
      position += static_cast<int64_t>(scan_bytes) - 2;
      if (!add_scan(id, buf)) return QZ_SUCCESS;
    } else {
      size_t taken = 0;
      const int status = qz::wissl::read_comment(verbose, d, s, &taken, error);
      position += 2 + static_cast<int64_t>(taken);
      if (status != QZ_SUCCESS) return QZ_FAILURE;
      Entry e{};
      e.record_class = kClassComment;
      e.class_counter = comments++;
      e.recorded_time = d.num_indextable;
      e.file_offset = position - static_cast<int64_t>(taken) - 4;
      e.size = taken + 4;
      e.record_type = QZ_DATA_COMMENT;
      if (!add(verbose, d, e, error)) return QZ_SUCCESS;
    }
  }
}

bool by_recorded_time(const Entry &a, const Entry &b) {
  return a.recorded_time < b.recorded_time;
}
bool by_corrected_time(const Entry &a, const Entry &b) {
  return a.corrected_time < b.corrected_time;
}
bool by_class_file_counter(const Entry &a, const Entry &b) {
  if (a.record_class != b.record_class) return a.record_class < b.record_class;
  if (a.file_number != b.file_number) return a.file_number < b.file_number;
  return a.class_counter < b.class_counter;
}

// Repairs the corrected times of one head's run e[f..l].
void repair_run(Entry *e, int f, int l, double threshold) {
  std::vector<int> anchors;
  for (int j = f; j <= l; j++) {
    const double t = e[j].recorded_time;
    const double delta = j > f ? t - e[j - 1].recorded_time : 0.0;
    const double remainder = t - 60.0 * std::round(t / 60.0);
    const bool anchor = remainder >= 0.0 && remainder < threshold && std::fabs(delta) > threshold;
    e[j].corrected_time = anchor ? t : 0.0;
    if (anchor) anchors.push_back(j);
  }
  if (anchors.size() < 2) {
    for (int j = f; j <= l; j++) e[j].corrected_time = e[j].recorded_time;
    return;
  }
  const int first = anchors.front(), last = anchors.back();
  const double t_first = e[first].recorded_time, t_last = e[last].recorded_time;
  const double rate = (t_last - t_first) / (last - first);
  for (int j = f; j < first; j++) e[j].corrected_time = t_first + (j - first) * rate;
  for (int j = last + 1; j <= l; j++) e[j].corrected_time = t_last + (j - last) * rate;
  for (size_t k = 0; k + 1 < anchors.size(); k++) {
    const int p = anchors[k], q = anchors[k + 1];
    const double tp = e[p].recorded_time, step = (e[q].recorded_time - tp) / (q - p);
    for (int j = p + 1; j < q; j++) e[j].corrected_time = tp + (j - p) * step;
  }
}

// First and last positions of file n_file's entries of one class, or -1.
std::pair<int, int> span(const Entry *e, int n, int n_file, int record_class) {
  int first = -1, last = -1;
  for (int i = 0; i < n; i++) {
    if (e[i].file_number != n_file || e[i].record_class != record_class) continue;
    if (first < 0) first = i;
    last = i;
  }
  return {first, last};
}

}  // namespace

extern "C" {

int qzr_3dwisslr_index_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_3dwisslr_index_data";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  Store &s = *static_cast<Store *>(store_ptr);
  *error = QZ_ERROR_NONE;
  const int64_t start = qz::wissl::tell(d);
  d.file_record_pos = static_cast<int>(std::clamp<int64_t>(start, 0, INT_MAX));
  d.num_indextable = 0;
  // Built once, even when the file gives nothing to index.
  d.save_int[qz::wissl::kIndexBuilt] = 1;
  // Records are read by position, in time order: a pipe would be listed and
  // then give none of them, so anything but a regular file is refused aloud.
  if (d.qzfp != nullptr && qz::positioned_size(d.qzfp, "QZF_3DWISSLR", d.file, "records") < 0) {
    d.save_int[qz::wissl::kIndexBuilt] = qz::wissl::kIndexRefused;
    *error = QZ_ERROR_OPEN_FAIL;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (qz::wissl::grow_buffer(verbose, d, std::max(qz::wissl::kHeaderBytes, qz::wissl::kCommentBufferBytes), error) !=
          QZ_SUCCESS ||
      !reserve(verbose, d, kInitialRoom, error))
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);

  int status = QZ_SUCCESS;
  unsigned char *buf = qz::wissl::buffer(d);
  if (qz::lidar::get(verbose, d, buf, qz::wissl::kPreambleBytes, error) != QZ_SUCCESS) {
    status = QZ_FAILURE;
  } else if (qz::get_le<uint16_t>(buf) != QZSYS_3DDWISSL_ID_HEADER ||
             qz::get_le<uint16_t>(buf + 2) != QZSYS_3DDWISSL_MAGIC_RAW) {
    s.kind = QZ_DATA_NONE;
    *error = QZ_ERROR_BAD_FORMAT;
    status = QZ_FAILURE;
  } else {
    int8_t soundings = 0;
    qz::wissl::preamble_layout(qz::wissl::NamedDecode{{buf}}, s, soundings);
    s.soundings_per_pulse = static_cast<uint16_t>(static_cast<int>(soundings));
    const size_t rest = qz::wissl::header_rest_bytes(s);
    s.scan_count = uint32_t{s.heada_scans_per_file} + s.headb_scans_per_file;
    s.size_pulse_record_raw = static_cast<uint32_t>(qz::wissl::raw_scan_bytes(s));
    // Scans of a header whose pulses cannot hold its soundings are not
    // listed (reading the header refuses the file), nor is room made for
    // their size, which such a count can take into gigabytes.
    const bool fits = s.soundings_per_pulse <= QZSYS_3DDWISSL_SOUNDINGS_MAX;
    if (qz::lidar::get(verbose, d, buf + qz::wissl::kPreambleBytes, rest, error) != QZ_SUCCESS) {
      status = QZ_FAILURE;
    } else if (fits && qz::wissl::grow_buffer(verbose, d, s.size_pulse_record_raw, error) != QZ_SUCCESS) {
      status = QZ_FAILURE;
    } else {
      if (fits) {
        // Room for the scans the header counts, but no more than the file
        // can hold (a scan of soundings that fit is at least its fixed part).
        int64_t scans = s.scan_count;
        if (const int64_t bytes = size_of(d); bytes >= 0)
          scans = std::min<int64_t>(scans, bytes / static_cast<int64_t>(s.size_pulse_record_raw));
        if (scans + 1 >= d.save_int[qz::wissl::kIndexAlloc]) reserve(verbose, d, scans + 1, error);
      }
      Entry header{};
      header.record_class = kClassHeader;
      header.size = qz::wissl::kPreambleBytes + rest;
      header.record_type = QZ_DATA_PARAMETER;
      add(verbose, d, header, error);
      if (fits) status = index_records(verbose, d, s, start + static_cast<int64_t>(header.size), error);
    }
  }
  // Reads of a regular file then go by position, the stream left at 0.
  d.save_int[qz::wissl::kReadInPlace] = qz::wissl::seek(d, 0, SEEK_SET) && size_of(d) >= 0 ? 1 : 0;
  d.save_value[qz::wissl::kReadPosition].i = 0;
  d.save_value[qz::wissl::kWindowBytes].i = 0;
  if (d.num_indextable > 0) {
    *error = QZ_ERROR_NONE;
    status = QZ_SUCCESS;
    Entry *e = table(d);
    std::stable_sort(e, e + d.num_indextable, by_recorded_time);
    renumber(e, d.num_indextable);
  }
  d.save_int[qz::wissl::kCursor] = 0;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_indextablefix(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr,
                                 int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_indextablefix";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  auto *e = static_cast<Entry *>(indextable_ptr);
  if (e == nullptr || num_indextable <= 0) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  std::stable_sort(e, e + num_indextable, by_class_file_counter);
  renumber(e, num_indextable);
  const auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const Store *own = d != nullptr ? static_cast<const Store *>(d->own_store) : nullptr;
  const double threshold = (own != nullptr ? own->pulses_per_scan : 0) * 2.3 / 40000.0;
  for (int32_t head : {kClassHeadA, kClassHeadB}) {
    int f = -1, l = -1;
    for (int i = 0; i < num_indextable; i++) {
      if (e[i].record_class != head) continue;
      if (f < 0) f = i;
      l = i;
    }
    if (f >= 0) repair_run(e, f, l, threshold);
  }
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_3ddwissl_indextableapply(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr,
                                   int n_file, int *error) try {
  constexpr const char *kName = "qzsys_3ddwissl_indextableapply";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  if (sonarcore_ptr == nullptr) return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  Entry *own = table(d);
  const int n_own = own != nullptr ? d.num_indextable : 0;
  const auto *given = static_cast<const Entry *>(indextable_ptr);
  const int n_given = given != nullptr ? std::max(num_indextable, 0) : 0;
  for (int32_t head : {kClassHeadA, kClassHeadB}) {
    const auto [first, last] = span(given, n_given, n_file, head);
    if (first < 0) continue;
    // The last entry of the span with a counter wins, as a scan of the span
    // in table order for every own entry would have it.
    int32_t top = -1;
    for (int i = 0; i < n_own; i++)
      if (own[i].record_class == head) top = std::max(top, own[i].class_counter);
    if (top < 0) continue;
    std::vector<double> time(static_cast<size_t>(top) + 1, 0.0);
    std::vector<char> found(static_cast<size_t>(top) + 1, 0);
    for (int i = first; i <= last; i++) {
      const int32_t c = given[i].class_counter;
      if (c < 0 || c > top) continue;
      time[static_cast<size_t>(c)] = given[i].corrected_time;
      found[static_cast<size_t>(c)] = 1;
    }
    for (int i = 0; i < n_own; i++) {
      if (own[i].record_class != head || own[i].class_counter < 0) continue;
      const auto c = static_cast<size_t>(own[i].class_counter);
      if (found[c]) own[i].corrected_time = time[c];
    }
  }
  if (n_own > 0) {
    std::stable_sort(own, own + n_own, by_corrected_time);
    renumber(own, n_own);
  }
  d.save_int[qz::wissl::kCursor] = 0;
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
