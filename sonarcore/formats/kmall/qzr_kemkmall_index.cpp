// Format 261: the datagram frame, the header codec and the datagram index.
//
// Datagram frame (offsets from the datagram's first byte, little-endian):
//   0  uint32   numBytesDgm    whole datagram, header and trailing copy included
//   4  char[4]  dgmType        "#MRZ", "#SKM", ...
//   8  uint8    dgmVersion
//   9  uint8    systemID
//  10  uint16   echoSounderID
//  12  uint32   time_sec       seconds since 1970
//  16  uint32   time_nanosec
//  20  ...      body
//  numBytesDgm-4  uint32  numBytesDgm again
//
// The index scan reads each header, checks the trailing length and, for ping
// datagrams, the ping counter and fan bytes, seeking over the bodies. A whole
// datagram of a type the table does not list is passed over by its length;
// other bytes that do not frame a datagram are skipped up to the next one.
// Each kind of skip (each unlisted type, and unframed bytes) is reported once
// per file at verbose 0 and every time from verbose 1; the counts are printed
// when the file is closed.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "sonarcore/formats/kmall/kmall_codec.hpp"
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace qz::kmall {

namespace {

constexpr std::array<const char *, 23> kTypeNames = {"",     "#IIP", "#IOP", "#IBE", "#IBR", "#IBS", "#SPO", "#SKM",
                                                     "#SVP", "#SVT", "#SCL", "#SDE", "#SHI", "#SHA", "#MRZ", "#MWC",
                                                     "#CPO", "#CHE", "#FCF", "#XQB", "#XQT", "#XQC", "#XQS"};

bool is_ping_type(int t) noexcept {
  return t == QZSYS_KMBES_MRZ || t == QZSYS_KMBES_XQT || t == QZSYS_KMBES_XQS || t == QZSYS_KMBES_MWC;
}

// Reading order: comments, then the installation, runtime, profile,
// calibration and file-marker groups, then everything else.
int group_of(int t) noexcept {
  switch (t) {
    case QZSYS_KMBES_XQC:
      return 0;
    case QZSYS_KMBES_IIP:
      return 1;
    case QZSYS_KMBES_IOP:
      return 2;
    case QZSYS_KMBES_SVP:
      return 3;
    case QZSYS_KMBES_FCF:
      return 4;
    case QZSYS_KMBES_XQB:
      return 5;
    default:
      return 6;
  }
}

// Order of a ping's datagrams among themselves.
int ping_rank(int t) noexcept {
  switch (t) {
    case QZSYS_KMBES_MRZ:
      return 1;
    case QZSYS_KMBES_XQT:
      return 2;
    case QZSYS_KMBES_XQS:
      return 3;
    case QZSYS_KMBES_MWC:
      return 4;
    default:
      return 0;
  }
}

// A total order: group, (ping) time, ping counter, type rank, fan, file order.
// The datagrams of one ping share the time of their #MRZ, so they stay
// together in type and fan order whatever their own times.
auto sort_key(const qzr_kemkmall_dgm_index &e) {
  const bool ping = is_ping_type(e.emdgm_type);
  return std::make_tuple(group_of(e.emdgm_type), ping ? e.ping_time_d : e.time_d, ping ? e.pingCnt : 0u,
                         ping_rank(e.emdgm_type), ping ? e.rxFanIndex : 0, e.file_order);
}

// Gives each ping datagram the time of the #MRZ with the same ping counter
// nearest to it in file order (its own time when there is none). Counters
// wrap after 65536 pings, so the nearest one is the ping's own. The ping
// datagrams are taken counter by counter, in file order within a counter:
// the work follows the file's datagrams, not the 65536 counters.
void set_ping_times(qzr_kemkmall_dgm_index *entries, std::size_t n) {
  constexpr std::size_t kCounters = 65536;
  std::vector<std::pair<std::size_t, std::size_t>> pings;  // counter, position
  for (std::size_t i = 0; i < n; i++)
    if (is_ping_type(entries[i].emdgm_type)) pings.emplace_back(entries[i].pingCnt % kCounters, i);
  std::sort(pings.begin(), pings.end());
  std::vector<int64_t> before(n, -1), after(n, -1);
  for (std::size_t g = 0; g < pings.size();) {
    std::size_t end = g + 1;
    while (end < pings.size() && pings[end].first == pings[g].first) end++;
    int64_t last = -1;
    for (std::size_t k = g; k < end; k++) {
      const std::size_t i = pings[k].second;
      if (entries[i].emdgm_type == QZSYS_KMBES_MRZ) last = static_cast<int64_t>(i);
      before[i] = last;
    }
    last = -1;
    for (std::size_t k = end; k-- > g;) {
      const std::size_t i = pings[k].second;
      if (entries[i].emdgm_type == QZSYS_KMBES_MRZ) last = static_cast<int64_t>(i);
      after[i] = last;
    }
    g = end;
  }
  for (std::size_t i = 0; i < n; i++) {
    auto &e = entries[i];
    e.ping_time_d = e.time_d;
    if (!is_ping_type(e.emdgm_type)) continue;
    const int64_t b = before[i], a = after[i];
    const auto at = static_cast<int64_t>(i);
    int64_t m = -1;
    if (b >= 0 && a >= 0)
      m = (at - b) <= (a - at) ? b : a;
    else
      m = b >= 0 ? b : a;
    if (m >= 0) e.ping_time_d = entries[m].time_d;
  }
}

constexpr char kUnframed[4] = {0, 0, 0, 0};  // tally key of bytes that frame no datagram

// Adds one skip to its kind's tally; true when it is the first of its kind
// in the file (or the tallies are full).
bool tally_skip(qzr_kemkmall_dgm_index_table &t, const char key[4], long long bytes) {
  for (int k = 0; k < t.num_skip_kinds; k++) {
    qzr_kemkmall_skip_tally &s = t.skips[k];
    if (std::memcmp(s.type, key, 4) != 0) continue;
    s.count++;
    s.bytes += static_cast<uint64_t>(bytes);
    return false;
  }
  if (t.num_skip_kinds < static_cast<int>(std::size(t.skips))) {
    qzr_kemkmall_skip_tally &s = t.skips[t.num_skip_kinds++];
    std::memcpy(s.type, key, 4);
    s.count = 1;
    s.bytes = static_cast<uint64_t>(bytes);
  }
  return true;
}

// The skipped-data notice; the explanation comes with the file's first one.
void skipped_notice(bool explain, bool datagram, long long skipped, const char *type, long long pos) {
  if (explain)
    std::fprintf(stderr,
                 "\nThe QZF_KEMKMALL module skipped data between identified\n"
                 "data records. Something is broken, most likely the data...\n"
                 "However, the data may include a data record type that we\n"
                 "haven't seen yet, or there could be an error in the code.\n"
                 "If skipped data are reported multiple times, please report this\n"
                 "to the QZ-Suite developers together with a sample of the data.\n");
  // A skip over a hole of a large file passes an int's range: the count is
  // printed whole.
  if (datagram)
    std::fprintf(stderr, "QZF_KEMKMALL skipped %lld bytes of datagram %.4s at file pos %lld\n", skipped, type, pos);
  else
    std::fprintf(stderr, "QZF_KEMKMALL skipped %lld bytes before record %.4s at file pos %lld\n", skipped, type, pos);
}

// Tallies one skip and reports it: the first of its kind in the file at any
// verbosity, every one from verbose 1.
void report_skip(int verbose, qzr_kemkmall_dgm_index_table &t, bool datagram, long long skipped, const char *type,
                 long long pos) {
  const bool explain = t.num_skip_kinds == 0;
  const bool first = tally_skip(t, datagram ? type : kUnframed, skipped);
  if (first || verbose >= 1) skipped_notice(explain, datagram, skipped, type, pos);
}

// Reads a file by position through one block of its own: the scan's small
// reads at nearby positions (header, trailer, ping fields, the next header)
// cost one system call a block and leave the stream alone. A read that jumps
// past the block (a trailer beyond a long body) fills a small block there, so
// that the bodies of long datagrams are not read for the index.
class BlockReader {
 public:
  // The block is not cleared: only what a read filled is looked at. It is
  // no larger than the file (a read never gets more), nor than kBlock.
  BlockReader(int fd, off_t file_size)
      : fd_(fd),
        size_(static_cast<std::size_t>(std::clamp<off_t>(file_size, kSmallBlock, kBlock))),
        block_(std::make_unique_for_overwrite<unsigned char[]>(size_)) {}

  // n bytes (a few; never more than a block) at pos into out; false past
  // the end of the file or on a failed read.
  bool read(off_t pos, void *out, std::size_t n) {
    if (pos < 0) return false;
    if (!holds(pos, n)) {
      if (n > kSmallBlock) return false;
      const bool onward = pos >= start_ && pos <= start_ + static_cast<off_t>(held_);
      if (!fill(pos, onward ? size_ : kSmallBlock)) return false;
      if (!holds(pos, n)) return false;
    }
    std::memcpy(out, block_.get() + (pos - start_), n);
    return true;
  }

  // As read, but only from what the block already holds.
  bool read_held(off_t pos, void *out, std::size_t n) const {
    if (pos < 0 || !holds(pos, n)) return false;
    std::memcpy(out, block_.get() + (pos - start_), n);
    return true;
  }

 private:
  static constexpr std::size_t kBlock = 1024 * 1024;
  static constexpr std::size_t kSmallBlock = 4 * 1024;

  bool holds(off_t pos, std::size_t n) const {
    return pos >= start_ && pos + static_cast<off_t>(n) <= start_ + static_cast<off_t>(held_);
  }

  bool fill(off_t pos, std::size_t want) {
    start_ = pos;
    held_ = read_at(fd_, block_.get(), want, static_cast<uint64_t>(pos));
    return held_ > 0;
  }

  int fd_;
  std::size_t size_;
  std::unique_ptr<unsigned char[]> block_;
  off_t start_ = 0;
  std::size_t held_ = 0;
};

// A whole datagram of a type the table does not list at `start`: "#" and
// three capitals or digits, a length that fits the file and a trailing copy
// that matches. False when it is none.
bool unlisted_datagram(BlockReader &file, const unsigned char *header, off_t start, off_t file_size, uint32_t &length) {
  const auto name_char = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  if (header[4] != '#' || !name_char(header[5]) || !name_char(header[6]) || !name_char(header[7])) return false;
  length = qz::get_le<uint32_t>(header);
  if (length < kHeaderSize + kTrailerSize || start + static_cast<off_t>(length) > file_size) return false;
  unsigned char tail[4];
  if (!file.read(start + length - kTrailerSize, tail, 4)) return false;
  return qz::get_le<uint32_t>(tail) == length;
}

int clamp_int(long long v) noexcept {
  return static_cast<int>(std::min<long long>(v, INT_MAX));
}

}  // namespace

void print_skip_counts(const qzr_kemkmall_dgm_index_table *table) {
  if (table == nullptr) return;
  for (int k = 0; k < table->num_skip_kinds; k++) {
    const qzr_kemkmall_skip_tally &s = table->skips[k];
    if (std::memcmp(s.type, kUnframed, 4) == 0)
      std::fprintf(stderr, "QZF_KEMKMALL skipped %llu bytes in %u gaps between datagrams\n",
                   static_cast<unsigned long long>(s.bytes), s.count);
    else
      std::fprintf(stderr, "QZF_KEMKMALL skipped %u datagrams %.4s (%llu bytes)\n", s.count, s.type,
                   static_cast<unsigned long long>(s.bytes));
  }
}

int dgm_type_id(const char type[4]) noexcept {
  if (type[0] != '#') return QZSYS_KMBES_UNKNOWN;
  for (int i = 1; i < static_cast<int>(kTypeNames.size()); i++)
    if (std::memcmp(type, kTypeNames[i], 4) == 0) return i;
  return QZSYS_KMBES_UNKNOWN;
}

}  // namespace qz::kmall

using namespace qz::kmall;

extern "C" {

int qzr_kemkmall_rd_hdr(int verbose, const char *buffer, qzsys_kmbes_header *header, int *emdgm_type, int *) {
  In in{reinterpret_cast<const unsigned char *>(buffer)};
  header_fields(in, *header);
  *emdgm_type = dgm_type_id(header->dgmType);
  if (verbose >= 5) {
    print_head(true, __func__);
    Print pr;
    header_fields(pr, *header);
    pr(*emdgm_type, "emdgm_type");
  }
  return QZ_SUCCESS;
}

int qzr_kemkmall_wr_header(int verbose, char **bufferptr, const qzsys_kmbes_header *header, int *) {
  Out out{reinterpret_cast<unsigned char *>(*bufferptr)};
  header_fields(out, *header);
  if (verbose >= 5) {
    print_head(false, __func__);
    Print pr;
    header_fields(pr, *header);
  }
  return QZ_SUCCESS;
}

int qzr_kemkmall_free_dgm_index_table(int verbose, void *sonarcore_ptr, int *error) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *table = index_table(d);
  int status = QZ_SUCCESS;
  if (table != nullptr) {
    if (table->entries != nullptr) status = QZ_FREED(verbose, &table->entries, error);
    if (table->window != nullptr) status = QZ_FREED(verbose, &table->window, error) && status;
    status = QZ_FREED(verbose, &table, error) && status;
  }
  d->save_value[kTableSlot].p = nullptr;
  return status;
}

namespace {

// A fresh table with room for `entries` (it grows by kTableStep beyond).
int make_table(int verbose, qz_io_descriptor *d, uint64_t entries, int *error) {
  qzr_kemkmall_free_dgm_index_table(verbose, d, error);
  d->save_int[kCursorSlot] = 0;
  qzr_kemkmall_dgm_index_table *table = nullptr;
  if (QZ_MALLOCD(verbose, sizeof(qzr_kemkmall_dgm_index_table), &table, error) != QZ_SUCCESS) return QZ_FAILURE;
  *table = {};
  d->save_value[kTableSlot].p = table;
  const int status = QZ_MALLOCD(verbose, entries * sizeof(qzr_kemkmall_dgm_index), &table->entries, error);
  table->num_alloc = status == QZ_SUCCESS ? entries : 0;
  return status;
}

}  // namespace

int qzr_kemkmall_create_dgm_index_table(int verbose, void *sonarcore_ptr, void *, int *error) {
  return make_table(verbose, static_cast<qz_io_descriptor *>(sonarcore_ptr), kTableStep, error);
}

int qzr_kemkmall_add_dgm_to_dgm_index_table(int verbose, qzr_kemkmall_dgm_index_table *table,
                                            const qzr_kemkmall_dgm_index *entry, int *error) {
  if (table->num_dgms >= table->num_alloc) {
    const uint64_t grown = table->num_alloc + kTableStep;
    if (QZ_REALLOCD(verbose, grown * sizeof(qzr_kemkmall_dgm_index), &table->entries, error) != QZ_SUCCESS) {
      table->num_dgms = 0;
      table->num_alloc = 0;
      return QZ_FAILURE;
    }
    table->num_alloc = grown;
  }
  table->entries[table->num_dgms] = *entry;
  table->entries[table->num_dgms].file_order = static_cast<uint32_t>(table->num_dgms);
  table->num_dgms++;
  return QZ_SUCCESS;
}

int qzr_kemkmall_dgm_compare(const void *a, const void *b) {
  const auto ka = sort_key(*static_cast<const qzr_kemkmall_dgm_index *>(a));
  const auto kb = sort_key(*static_cast<const qzr_kemkmall_dgm_index *>(b));
  return ka < kb ? -1 : (kb < ka ? 1 : 0);
}

int qzr_kemkmall_index_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *func = "qzr_kemkmall_index_data";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *store = static_cast<qzsys_kmbes *>(store_ptr);
  d->save_int[kIndexBuiltSlot] = 0;
  FILE *fp = d->qzfp;
  // Datagrams are found and read by position: a pipe gives none of them and
  // a device such as /dev/zero would be scanned without end, so only a
  // regular file is read, and anything else is refused aloud.
  const long long size = fp == nullptr ? 0 : qz::positioned_size(fp, "QZF_KEMKMALL", d->file, "datagrams");
  // No more entries than whole datagrams fit in the file: a small file's
  // table is small.
  const uint64_t most = size > 0 ? static_cast<uint64_t>(size) / (kHeaderSize + kTrailerSize) : 0;
  if (make_table(verbose, d, std::clamp<uint64_t>(most, 1, kTableStep), error) != QZ_SUCCESS)
    return qz::trace::finish(verbose, func, QZ_FAILURE, error);
  auto *table = index_table(d);

  *error = QZ_ERROR_NONE;
  if (fp == nullptr) {
    *error = QZ_ERROR_READ_EOF;
    d->save_int[kIndexBuiltSlot] = 1;
    return qz::trace::finish(verbose, func, QZ_FAILURE, error);
  }
  if (size < 0) {
    *error = QZ_ERROR_OPEN_FAIL;
    d->save_int[kIndexBuiltSlot] = kIndexRefused;
    return qz::trace::finish(verbose, func, QZ_FAILURE, error);
  }
  // A length reaching past the end of the file is a false header, not the end.
  const off_t file_size = static_cast<off_t>(size);
  BlockReader file(fileno(fp), file_size);

  std::array<unsigned char, kHeaderSize> window{};
  off_t pos = 0;
  // A header whose datagram runs past the end: the file is cut short there,
  // unless a whole datagram follows (then it was a false header).
  off_t cut_at = -1;
  for (;;) {
    window.fill(0);
    if (!file.read(pos, window.data(), kHeaderSize)) {
      *error = QZ_ERROR_READ_EOF;
      break;
    }
    uint32_t unlisted = 0;
    if (dgm_type_id(reinterpret_cast<const char *>(window.data()) + 4) == 0 &&
        unlisted_datagram(file, window.data(), pos, file_size, unlisted)) {
      report_skip(verbose, *table, true, unlisted, reinterpret_cast<const char *>(window.data()) + 4, pos);
      pos += static_cast<off_t>(unlisted);
      d->file_record_pos = clamp_int(pos);
      continue;
    }
    off_t cursor = pos + static_cast<off_t>(kHeaderSize);
    const auto scan = qz::frame_scan(
        window, [&file, &cursor](unsigned char &b) { return file.read(cursor++, &b, 1); },
        [](const auto &w) { return dgm_type_id(reinterpret_cast<const char *>(w.data()) + 4) != 0; });
    if (!scan.found) {
      *error = QZ_ERROR_READ_EOF;
      break;
    }
    const off_t here = cursor;
    const off_t start = here - static_cast<off_t>(kHeaderSize);
    d->file_record_pos = clamp_int(start);
    qzr_kemkmall_dgm_index entry{};
    int type = 0;
    qzr_kemkmall_rd_hdr(verbose, reinterpret_cast<const char *>(window.data()), &entry.header, &type, error);
    if (scan.skipped > 0) report_skip(verbose, *table, false, scan.skipped, entry.header.dgmType, here);

    // The ping fields while the block still holds them: the trailer may be
    // read from another block.
    const bool fields_of_ping = type == QZSYS_KMBES_MRZ || type == QZSYS_KMBES_MWC || type == QZSYS_KMBES_XQT;
    unsigned char cmn[12] = {};
    const bool cmn_held = fields_of_ping && file.read_held(start + 24, cmn, sizeof(cmn));

    // Lengths below a header plus trailer, or past the end of the file, and
    // a trailing copy that differs, mark a false header: search on 8 bytes in.
    const uint32_t length = entry.header.numBytesDgm;
    bool good = length >= kHeaderSize + kTrailerSize && start + static_cast<off_t>(length) <= file_size;
    if (good) {
      unsigned char tail[4];
      if (!file.read(start + length - kTrailerSize, tail, 4)) {
        *error = QZ_ERROR_READ_EOF;
        break;
      }
      good = qz::get_le<uint32_t>(tail) == length;
    }
    if (!good) {
      if (cut_at < 0 && length >= kHeaderSize + kTrailerSize && start + static_cast<off_t>(length) > file_size)
        cut_at = start;
      pos = start + 8;
      continue;
    }
    cut_at = -1;

    entry.time_d = header_time(entry.header);
    entry.emdgm_type = type;
    entry.file_offset = static_cast<uint64_t>(start);
    if (fields_of_ping) {
      if (!cmn_held && !file.read(start + 24, cmn, sizeof(cmn))) {
        *error = QZ_ERROR_READ_EOF;
        break;
      }
      entry.pingCnt = qz::get_le<uint16_t>(cmn + 2);
      entry.rxFansPerPing = cmn[4];
      entry.rxFanIndex = cmn[5];
      entry.swathsPerPing = cmn[6];
      if (type == QZSYS_KMBES_MWC && store != nullptr) store->xqb.watercolumn = 1;
    } else if (type == QZSYS_KMBES_XQS) {
      unsigned char pc[2];
      if (!file.read(start + 20, pc, sizeof(pc))) {
        *error = QZ_ERROR_READ_EOF;
        break;
      }
      entry.pingCnt = qz::get_le<uint16_t>(pc);
    }
    if (qzr_kemkmall_add_dgm_to_dgm_index_table(verbose, table, &entry, error) != QZ_SUCCESS) {
      // Memory ran out: the index stays unbuilt (error 1) rather than
      // leaving the file read as empty.
      fseeko(fp, 0, SEEK_SET);
      return qz::trace::finish(verbose, func, QZ_FAILURE, error);
    }
    pos = start + static_cast<off_t>(length);
    d->file_record_pos = clamp_int(pos);
  }

  if (cut_at >= 0) qz::trace::cut_short(func, "datagram", static_cast<long>(cut_at));
  d->save_int[kIndexBuiltSlot] = 1;
  d->save_int[kCursorSlot] = 0;
  int status = QZ_FAILURE;
  if (table->num_dgms > 0) {
    *error = QZ_ERROR_NONE;
    set_ping_times(table->entries, table->num_dgms);
    std::sort(
        table->entries, table->entries + table->num_dgms,
        [](const qzr_kemkmall_dgm_index &a, const qzr_kemkmall_dgm_index &b) { return sort_key(a) < sort_key(b); });
    status = QZ_SUCCESS;
  }
  fseeko(fp, 0, SEEK_SET);
  if (verbose >= 4) {
    std::fprintf(stderr, "\ndbg4  Datagram index of format 261 (%llu entries):\n",
                 static_cast<unsigned long long>(table->num_dgms));
    for (uint64_t i = 0; i < table->num_dgms; i++) {
      const auto &e = table->entries[i];
      std::fprintf(stderr, "dbg4       %6llu %.4s %17.6f offset:%llu order:%u ping:%u fan:%u/%u\n",
                   static_cast<unsigned long long>(i), e.header.dgmType, e.time_d,
                   static_cast<unsigned long long>(e.file_offset), e.file_order, e.pingCnt, e.rxFanIndex,
                   e.rxFansPerPing);
    }
  }
  return qz::trace::finish(verbose, func, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
