// Format 89 File Header (7200) and File Catalog (7300): readers, writers,
// printers, the entries recorded while writing, the catalog order and the
// catalog appended at close with its pointer patched into the File Header.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sonarcore/formats/reson7k/r7k_frame.hpp"
#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using namespace qz::reson7k3;

// Bytes before the first catalog entry: size 4, version 2, entry count 4 and reserved 4. The value
// is also written into the record as its `size` field.
constexpr std::size_t kCatalogFixed = 14;
// One entry as stored: size 4, offset 8, type, device and system 2 each, time 10, count 4 and
// eight reserved values of 2. It must match the fields read and written one by one below, not the
// size of the struct in memory, which holds more.
constexpr std::size_t kCatalogEntryBytes = 48;
// File Header bytes before the subsystem list: 44 of numbers and identifiers, then texts of 64,
// 16, 64 and 128.
constexpr std::size_t kFileHeaderFixed = 316;
// A 4-byte device identifier and a 2-byte enumerator.
constexpr std::size_t kSubsystemBytes = 6;

// Silent below verbosity 2, as is print_done, so the printers can call both without a test of
// their own.
void print_call(int verbose, const char *func, const void *record) {
  if (verbose < 2) return;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", func);
  std::fprintf(stderr, "dbg2  Input arguments:\n");
  std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
  std::fprintf(stderr, "dbg2       record:     %p\n", record);
}

// Reports fixed success values, so it belongs at the end of a printer that has nothing left to
// fail.
void print_done(int verbose, const char *func) {
  if (verbose < 2) return;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", func);
  std::fprintf(stderr, "dbg2  Return values:\n");
  std::fprintf(stderr, "dbg2       error:      %d\n", QZ_ERROR_NONE);
  std::fprintf(stderr, "dbg2  Return status:\n");
  std::fprintf(stderr, "dbg2       status:     %d\n", QZ_SUCCESS);
}

// Rank of ping records at equal times (a switch: the catalog sort asks it
// for every comparison).
int ping_rank(uint16_t type) {
  // Types not listed share rank 15, after the listed ones, and among themselves fall back to file
  // order. The numbers count only relative to each other.
  switch (type) {
    case 7000: return 0;
    case 7503: return 1;
    case 7002: return 2;
    case 7004: return 3;
    case 7027: return 4;
    case 7047: return 5;
    case 7007: return 6;
    case 7057: return 7;
    case 7028: return 8;
    case 7058: return 9;
    case 7018: return 10;
    case 7041: return 11;
    case 7048: return 12;
    case 7042: return 13;
    case 3199: return 14;
    default: return 15;
  }
}

// Category of an entry: file headers, then event messages, versions and
// configurations, then everything else by time.
int category(uint16_t type) {
  switch (type) {
    case 7200: return 0;
    case 7051: return 1;
    case 7022: return 2;
    case 7001: return 3;
    default: return 4;
  }
}

// A strict weak order on (category, time, rank, file order): at equal
// times other records come before ping records, which follow their rank.
bool catalog_less(const qzsys_reson7k3_FileCatalogEntry &a, const qzsys_reson7k3_FileCatalogEntry &b) {
  const int ca = category(a.type), cb = category(b.type);
  if (ca != cb) return ca < cb;
  if (a.time_d != b.time_d) return a.time_d < b.time_d;
  // Rank -1 puts a record that is not part of a ping ahead of rank 0: a 1003 with the very time of
  // a 7000 sorts before it. Ranks apply in category 4 only.
  const int ra = ca == 4 && a.pingrecord != 0 ? ping_rank(a.type) : -1;
  const int rb = cb == 4 && b.pingrecord != 0 ? ping_rank(b.type) : -1;
  if (ra != rb) return ra < rb;
  // The sequence differs for each entry, so two entries never tie. std::sort does not keep the
  // order of equal elements, and this makes the result repeatable without that.
  return a.sequence < b.sequence;
}

// Writes the 10 time bytes with the seconds between the day and the hours, the same order in which
// the catalog reader takes them.
void put_time(qz::Writer &w, const s7kTime &t) {
  w.write(t.Year);
  w.write(t.Day);
  w.write(t.Seconds);
  w.write(t.Hours);
  w.write(t.Minutes);
}

// Makes room for `n` entries in all, not `n` more. `nalloc` counts bytes, so it is compared with
// the byte size; callers that need entries must divide.
bool grow_entries(int verbose, qzsys_reson7k3_FileCatalog &c, std::size_t n, int *error) {
  const std::size_t bytes = n * sizeof(qzsys_reson7k3_FileCatalogEntry);
  if (c.nalloc >= 0 && static_cast<std::size_t>(c.nalloc) >= bytes) return true;
  // The limit is tested first, so a size that `nalloc` could not hold never reaches the allocator.
  if (bytes > INT32_MAX || QZ_REALLOCD(verbose, bytes, &c.filecatalogdata, error) != QZ_SUCCESS) {
    // Zero makes the next call allocate afresh instead of relying on room that may not be there.
    c.nalloc = 0;
    // The size limit sets no error of its own, so one is supplied here; an error left by the
    // allocator is kept.
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  c.nalloc = static_cast<int32_t>(bytes);
  return true;
}

}  // namespace

namespace qz::reson7k3 {

// Makes the caller's buffer at least `n` bytes long and leaves it alone when it already is, so one
// buffer serves frame after frame. It may move: take `*bufferptr` again after the call.
bool grow_buffer(int verbose, int *bufferalloc, unsigned char **bufferptr, std::size_t n, int *error) {
  if (*bufferalloc >= 0 && static_cast<std::size_t>(*bufferalloc) >= n) return true;
  if (n > INT32_MAX || QZ_REALLOCD(verbose, n, bufferptr, error) != QZ_SUCCESS) {
    *bufferalloc = 0;
    // Covers the case where `n` was over the limit and the allocator was not asked.
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  *bufferalloc = static_cast<int>(n);
  return true;
}

// Closes a frame whose content ends at `index` and checks it against the length worked out
// beforehand. The buffer needs room for the 4 checksum bytes past `index`. `*size` becomes the
// frame length on success and 0 on failure, so a caller cannot put a bad frame by its size.
int finish_frame(unsigned char *buffer, int index, int length, const char *file, int line, int *size, int *error) {
  qz::r7k::seal(buffer, static_cast<std::size_t>(index));
  // A mismatch means that the length formula and the fields written have drifted apart. For a
  // catalog of 2 entries the index is 64 + 14 + 96 = 174 and the length 178.
  if (length != index + static_cast<int>(qz::r7k::kChecksumBytes)) {
    std::fprintf(stderr, "Bad size comparison: file:%s line:%d size:%d index:%d\n", file, line, length, index + 4);
    *error = QZ_ERROR_WRONG_FORMAT;
    *size = 0;
    return QZ_FAILURE;
  }
  *size = length;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Appends the collected catalog at the end of the file and then fills in the pointer in the File
// Header. The catalog goes first: if it cannot be written, the function returns with the header's
// pointer still zero, which reads as no catalog, and not with a pointer to a broken one.
int finish_catalog(int verbose, qz_io_descriptor *d, int *error) {
  // The entries were gathered in the descriptor's own store by qzr_reson7k3_FileCatalog_update, so
  // they are taken from there and not from a store handed in by the caller.
  auto &store = *static_cast<qzsys_reson7k3 *>(d->own_store);
  qzsys_reson7k3_FileCatalog &c = store.FileCatalog.FileCatalog_write;
  *error = QZ_ERROR_NONE;
  if (d->qzfp == nullptr) return QZ_SUCCESS;
  // Nothing was written: no catalog, and no header to patch.
  if (saved(d, kFileHeaderCount) == 0 || saved(d, kCatalogPointer) == 0) return QZ_SUCCESS;
  if (std::fseek(d->qzfp, 0, SEEK_END) != 0) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  // Taken before the catalog is put, this is the offset at which its frame will start and the
  // value the pointer receives.
  const long end = std::ftell(d->qzfp);
  if (end < 0) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  qzsys_reson7k3_header &h = c.header;
  h = qzsys_reson7k3_header{};
  h.Version = 5;
  // The offset is counted from byte 4 of the frame, so 60 places the body at byte 64; the readers
  // add the same 4.
  h.Offset = 60;
  h.SyncPattern = 0x0000FFFF;
  // 64 bytes of header, 14 of fixed part and 4 of checksum make 82, plus 48 for each entry. The
  // catalog writer works out the same length itself, and the two must agree.
  h.Size = static_cast<uint32_t>(82 + 48 * static_cast<std::size_t>(c.n));
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count() %
                    1000000;
  int time_i[7] = {};
  int time_j[5] = {};
  qz_get_date(0, static_cast<double>(now), time_i);
  qz_get_jtime(0, time_i, time_j);
  h.s7kTime.Year = static_cast<uint16_t>(time_i[0]);
  // The second element of the converted time is the day of the year, which the record time holds
  // in place of month and day.
  h.s7kTime.Day = static_cast<uint16_t>(time_j[1]);
  h.s7kTime.Seconds = static_cast<float>(time_i[5] + usec * 1e-6);
  h.s7kTime.Hours = static_cast<uint8_t>(time_i[3]);
  h.s7kTime.Minutes = static_cast<uint8_t>(time_i[4]);
  h.RecordVersion = 1;
  h.RecordType = 7300;
  h.DeviceId = 7000;
  c.size = kCatalogFixed;
  c.version = 1;
  c.reserved = 0;

  int size = 0;
  // The writer may move the buffer, so the pointer is copied out and stored back straight after
  // the call, before the status is looked at. Otherwise a failure after a move would leave the
  // descriptor with a stale pointer.
  auto *buffer = static_cast<unsigned char *>(saved_ptr(d, kBuffer));
  int status = qzr_reson7k3_wr_FileCatalog(verbose, &saved(d, kBufferAlloc), &buffer, &store, &size, error);
  saved_ptr(d, kBuffer) = buffer;
  if (status != QZ_SUCCESS) return status;
  std::size_t n = static_cast<std::size_t>(size);
  status = qz_fileio_put(verbose, d, reinterpret_cast<const char *>(buffer), &n, error);
  if (status != QZ_SUCCESS) return status;

  // The pointer was written as zeros: the File Header's checksum grows by
  // the bytes of the pointer, and is patched with it.
  unsigned char patch[16];
  // The patch covers the last 16 bytes of the File Header frame: catalog size in 4, catalog offset
  // in 8 and the new checksum in 4.
  qz::put_le<uint32_t>(patch, static_cast<uint32_t>(size));
  qz::put_le<uint64_t>(patch + 4, static_cast<uint64_t>(end));
  // The checksum is a plain sum of bytes, so adding the 12 new ones to the saved sum is enough and
  // the header need not be read back. A size of 178 at offset 1000 (bytes 232 and 3) adds 178 +
  // 235 = 413.
  qz::put_le<uint32_t>(patch + 12,
                       static_cast<uint32_t>(saved(d, kFileHeaderChecksum)) + qz::r7k::byte_sum(patch, 12));
  if (std::fseek(d->qzfp, saved(d, kCatalogPointer), SEEK_SET) != 0) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  n = sizeof(patch);
  status = qz_fileio_put(verbose, d, reinterpret_cast<const char *>(patch), &n, error);
  // Puts the stream back at the end even when the patch failed, so it is not left inside the File
  // Header.
  std::fseek(d->qzfp, 0, SEEK_END);
  // Buffered output may fail only when it is flushed, so the result is tested here; an earlier
  // failure keeps its own status and error.
  if (status == QZ_SUCCESS && std::fflush(d->qzfp) != 0) {
    *error = QZ_ERROR_WRITE_FAIL;
    status = QZ_FAILURE;
  }
  return status;
}

}  // namespace qz::reson7k3

extern "C" {

// Decodes a complete 7200 frame into the store. The fixed part and the subsystems must be sound or
// the record is refused, while a missing or short catalog pointer only leaves the header without
// one.
int qzr_reson7k3_rd_FileHeader(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &fh = store.FileHeader;
  int index = 0;
  qzr_reson7k3_rd_header(verbose, buffer, &index, &fh.header, error);
  auto c = qz::r7k::Cursor::over(buffer, fh.header.Size, static_cast<std::size_t>(fh.header.Offset) + 4);
  c >> fh.file_identifier[0] >> fh.file_identifier[1] >> fh.version >> fh.reserved >> fh.session_identifier[0] >>
      fh.session_identifier[1] >> fh.record_data_size >> fh.number_subsystems;
  // The texts are copied at full width and may fill it without a terminating zero, so they must be
  // used with a length limit.
  c.bytes(fh.recording_name, sizeof(fh.recording_name));
  c.bytes(fh.recording_version, sizeof(fh.recording_version));
  c.bytes(fh.user_defined_name, sizeof(fh.user_defined_name));
  c.bytes(fh.notes, sizeof(fh.notes));
  // Subsystems beyond the store's room are refused with the record.
  bool ok = c.ok() && fh.number_subsystems <= static_cast<uint32_t>(kReson7k3MaxSubsystems) &&
            c.fits(fh.number_subsystems, kSubsystemBytes);
  // Entered only once the count is known to fit both the store's array and the record.
  for (uint32_t i = 0; ok && i < fh.number_subsystems; ++i)
    c >> fh.subsystem[i].device_identifier >> fh.subsystem[i].system_enumerator;
  // Cleared first, so that the pointer of a header read earlier into the same store does not
  // survive in one that has none.
  fh.optionaldata = 0;
  fh.file_catalog_size = 0;
  fh.file_catalog_offset = 0;
  const uint32_t opt = fh.header.OptionalDataOffset;
  if (ok && opt != 0) {
    // The optional part is found by its offset from the start of the record, so it gets a cursor
    // of its own; running past the end there does not spoil `c`.
    auto o = qz::r7k::Cursor::over(buffer, fh.header.Size, opt);
    o >> fh.file_catalog_size >> fh.file_catalog_offset;
    if (o.ok()) {
      fh.optionaldata = 1;
    } else {
      // A truncated pointer may have been read in part, so both halves are cleared together.
      fh.file_catalog_size = 0;
      fh.file_catalog_offset = 0;
    }
  }
  ok = ok && c.ok();
  if (!ok) {
    // Leaves a refused header with an empty list, so code that loops over the subsystems does not
    // meet unread ones.
    fh.number_subsystems = 0;
    store.kind = 0;
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  store.kind = QZ_DATA_HEADER;
  store.type = 7200;
  set_time(fh.header.s7kTime, store.time_i, &store.time_d);
  if (verbose >= 2) qzsys_reson7k3_print_FileHeader(verbose, &fh, error);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_FileHeader(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                               int *error) try {
  // Writes the header with a zero catalog pointer, whatever the store held before, because the
  // catalog's place is not known until close. The changed fields stay changed in the caller's
  // store.
  auto &fh = static_cast<qzsys_reson7k3 *>(store_ptr)->FileHeader;
  *size = 0;
  if (fh.number_subsystems > static_cast<uint32_t>(kReson7k3MaxSubsystems)) {
    *error = QZ_ERROR_WRONG_FORMAT;
    return QZ_FAILURE;
  }
  // finish_catalog adds the pointer's bytes to this frame's checksum, which comes out right only
  // if they were zero when the frame was sealed.
  fh.optionaldata = 1;
  fh.file_catalog_size = 0;
  fh.file_catalog_offset = 0;
  // Also the offset of the catalog pointer in the frame. With 2 subsystems it is 64 + 316 + 12 =
  // 392, and the whole frame takes 392 + 12 + 4 = 408 bytes.
  const int body = static_cast<int>(64 + kFileHeaderFixed + kSubsystemBytes * fh.number_subsystems);
  fh.header.OptionalDataOffset = static_cast<uint32_t>(body);
  fh.header.OptionalDataIdentifier = 7300;
  const int length = body + 12 + 4;
  fh.header.Size = static_cast<uint32_t>(length);
  if (verbose >= 2) qzsys_reson7k3_print_FileHeader(verbose, &fh, error);
  // Must come before the buffer pointer is taken, since growing may move the buffer.
  if (!grow_buffer(verbose, bufferalloc, bufferptr, static_cast<std::size_t>(length), error)) return QZ_FAILURE;
  unsigned char *buffer = *bufferptr;
  int index = 0;
  qzr_reson7k3_wr_header(verbose, buffer, &index, &fh.header, error);
  qz::Writer w(buffer + index, 1);
  w.write(fh.file_identifier[0]);
  w.write(fh.file_identifier[1]);
  w.write(fh.version);
  w.write(fh.reserved);
  w.write(fh.session_identifier[0]);
  w.write(fh.session_identifier[1]);
  w.write(fh.record_data_size);
  w.write(fh.number_subsystems);
  w.bytes(fh.recording_name, sizeof(fh.recording_name));
  w.bytes(fh.recording_version, sizeof(fh.recording_version));
  w.bytes(fh.user_defined_name, sizeof(fh.user_defined_name));
  w.bytes(fh.notes, sizeof(fh.notes));
  for (uint32_t i = 0; i < fh.number_subsystems; ++i) {
    w.write(fh.subsystem[i].device_identifier);
    w.write(fh.subsystem[i].system_enumerator);
  }
  // The pointer has to stay last: together with the checksum it forms the 16 bytes that are
  // overwritten at close.
  w.write(fh.file_catalog_size);
  w.write(fh.file_catalog_offset);
  return finish_frame(buffer, static_cast<int>(w.pos() - buffer), length, __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_FileCatalog(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  // Reads into `FileCatalog_read`, apart from the catalog being collected for writing, so reading
  // one does not disturb the other.
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &cat = store.FileCatalog.FileCatalog_read;
  int index = 0;
  qzr_reson7k3_rd_header(verbose, buffer, &index, &cat.header, error);
  auto c = qz::r7k::Cursor::over(buffer, cat.header.Size, static_cast<std::size_t>(cat.header.Offset) + 4);
  uint32_t n = 0;
  c >> cat.size >> cat.version >> n >> cat.reserved;
  // The count stays zero until the entries are decoded, so a refused catalog, or one that found no
  // memory, shows none.
  cat.n = 0;
  // The entries must fit the record before any room is made for them.
  if (!c.ok() || !c.fits(n, kCatalogEntryBytes)) {
    store.kind = 0;
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  if (!grow_entries(verbose, cat, n, error)) {
    store.kind = 0;
    return QZ_FAILURE;
  }
  // Entries of one day share the day's start, worked out once.
  uint16_t day_year = 0, day = 0;
  double day_start = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    auto &e = cat.filecatalogdata[i];
    // Remembers the place in the file, which the sort uses as its last key and which still tells
    // the original order afterwards.
    e.sequence = static_cast<int32_t>(i);
    // The size check before the loop covers all `n` entries, so the cursor is not tested again
    // inside it.
    c >> e.size >> e.offset >> e.type >> e.device >> e.system >> e.s7kTime.Year >> e.s7kTime.Day >>
        e.s7kTime.Seconds >> e.s7kTime.Hours >> e.s7kTime.Minutes >> e.count;
    for (uint16_t &r : e.reserved) c >> r;
    const s7kTime &t = e.s7kTime;
    // Only times within their normal ranges take the short way; others, including seconds that are
    // not a number, which fail both comparisons, go through the full conversion.
    if (t.Seconds >= 0.0f && t.Seconds < 60.0f && t.Hours < 24 && t.Minutes < 60) {
      // The test for the first entry is needed because a catalog starting with year 0 and day 0
      // would match the initial values and use a day start that was never worked out.
      if (i == 0 || t.Year != day_year || t.Day != day) {
        day_year = t.Year;
        day = t.Day;
        day_start = time_of(s7kTime{t.Year, t.Day, 0.0f, 0, 0});
      }
      // The seconds are split into whole seconds and whole microseconds, the rest being cut off.
      // 06:07:12.5 gives 21600 + 420 + 12 + 0.5 = 22032.5 s after the day's start.
      const int second = static_cast<int>(t.Seconds);
      const int usec = static_cast<int>((t.Seconds - static_cast<float>(second)) * 1000000.0f);
      e.time_d = day_start + t.Hours * 3600.0 + t.Minutes * 60.0 + second + usec * 1.0e-6;
    } else {
      e.time_d = time_of(t);
    }
    // The flag is not stored in the file, so it is derived from the type here, before the sort,
    // which depends on it.
    qzr_reson7k3_chk_pingrecord(verbose, e.type, &e.pingrecord);
  }
  cat.n = n;
  // Files written in catalog order need no sort.
  if (!std::is_sorted(cat.filecatalogdata, cat.filecatalogdata + n, catalog_less))
    std::sort(cat.filecatalogdata, cat.filecatalogdata + n, catalog_less);
  store.kind = QZ_DATA_HEADER;
  store.type = 7300;
  set_time(cat.header.s7kTime, store.time_i, &store.time_d);
  if (verbose >= 2) qzsys_reson7k3_print_FileCatalog(verbose, &cat, error);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_FileCatalog(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr, int *size,
                                int *error) try {
  // Writes the entries in the order they were collected, which is file order; sorting is left to
  // the reader.
  auto &cat = static_cast<qzsys_reson7k3 *>(store_ptr)->FileCatalog.FileCatalog_write;
  *size = 0;
  const std::size_t wanted = 82 + kCatalogEntryBytes * static_cast<std::size_t>(cat.n);
  // Frame lengths are ints. The limit is reached at 44739240 entries, and one more is refused
  // before anything is printed or allocated.
  if (wanted > INT32_MAX) {
    *error = QZ_ERROR_WRONG_FORMAT;
    return QZ_FAILURE;
  }
  const int length = static_cast<int>(wanted);
  if (verbose >= 2) qzsys_reson7k3_print_FileCatalog(verbose, &cat, error);
  if (!grow_buffer(verbose, bufferalloc, bufferptr, wanted, error)) return QZ_FAILURE;
  unsigned char *buffer = *bufferptr;
  int index = 0;
  // Unlike the File Header writer, this one puts the record header as it stands, so the caller
  // must already have set its Size to the same length.
  qzr_reson7k3_wr_header(verbose, buffer, &index, &cat.header, error);
  qz::Writer w(buffer + index, 1);
  w.write(cat.size);
  w.write(cat.version);
  w.write(cat.n);
  w.write(cat.reserved);
  for (uint32_t i = 0; i < cat.n; ++i) {
    // Only the stored fields are written; `sequence`, `time_d` and `pingrecord` exist in memory
    // alone and are rebuilt on reading.
    const auto &e = cat.filecatalogdata[i];
    w.write(e.size);
    w.write(e.offset);
    w.write(e.type);
    w.write(e.device);
    w.write(e.system);
    put_time(w, e.s7kTime);
    w.write(e.count);
    for (uint16_t r : e.reserved) w.write(r);
  }
  return finish_frame(buffer, static_cast<int>(w.pos() - buffer), length, __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_FileCatalog_update(int verbose, void *sonarcore_ptr, void * /*store_ptr*/, int size,
                                    const qzsys_reson7k3_header *header, int *error) try {
  // Records one frame just put, and has to be called once for each and in order: a frame put
  // without a call would make the counted end, and so the following offsets, too small.
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &cat = static_cast<qzsys_reson7k3 *>(d->own_store)->FileCatalog.FileCatalog_write;
  *error = QZ_ERROR_NONE;
  // Called after the frame is in the file: it ends at the stream position,
  // which is counted on from the frames put rather than asked of the stream
  // (a system call per frame).
  const long end = cat.written_end_known ? static_cast<long>(cat.written_end) + size
                   : d->qzfp != nullptr  ? std::ftell(d->qzfp)
                                         : -1;
  // Cleared until the entry is complete, so after a failure below the next call asks the stream
  // for its position again.
  cat.written_end_known = false;
  // Also catches an end of -1, from a missing stream or a failed position query, since any
  // positive size is greater.
  if (size <= 0 || end < size) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  const std::size_t entry_room = cat.nalloc > 0 ? static_cast<std::size_t>(cat.nalloc) / sizeof(*cat.filecatalogdata)
                                                : 0;
  if (entry_room < static_cast<std::size_t>(cat.n) + 1) {
    // Grows by half again what it holds: a step of a fixed count of entries
    // copied the whole catalog again and again through a long file.
    const std::size_t n = static_cast<std::size_t>(cat.n);
    constexpr std::size_t kMost = INT32_MAX / sizeof(*cat.filecatalogdata);
    // With 1000 entries the room goes to 2000, with 4000 to 6000: at least 1000 more, and half
    // again once that is larger. The cap holds the request within an int of bytes but never below
    // n + 1, so a full catalog is refused by grow_entries instead of being overrun.
    const std::size_t want = std::min(std::max(n + 1000, n + n / 2), std::max(kMost, n + 1));
    if (!grow_entries(verbose, cat, want, error)) return QZ_FAILURE;
  }
  // Taken after the growth, which may have moved the array.
  auto &e = cat.filecatalogdata[cat.n];
  e = qzsys_reson7k3_FileCatalogEntry{};
  e.sequence = static_cast<int32_t>(cat.n);
  e.time_d = time_of(header->s7kTime);
  qzr_reson7k3_chk_pingrecord(verbose, static_cast<int>(header->RecordType), &e.pingrecord);
  e.size = static_cast<uint32_t>(size);
  // The entry points at the start of the frame: one of 408 bytes ending at 1408 is found at 1000.
  e.offset = static_cast<uint64_t>(end - size);
  e.type = static_cast<uint16_t>(header->RecordType);
  e.device = static_cast<uint16_t>(header->DeviceId);
  e.system = header->SystemEnumerator;
  e.s7kTime = header->s7kTime;
  e.count = e.pingrecord != 0 ? 1 : 0;
  // The count goes up only when the entry is filled in, so a failed call leaves the catalog as it
  // was.
  cat.n++;
  cat.written_end = static_cast<uint64_t>(end);
  cat.written_end_known = true;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_FileHeader(int verbose, const qzsys_reson7k3_FileHeader *fh, int *error) try {
  const char *func = "qzsys_reson7k3_print_FileHeader";
  const char *p = "dbg2  ";
  print_call(verbose, func, fh);
  qzsys_reson7k3_print_header(verbose, &fh->header, error);
  std::fprintf(stderr, "%sStructure Contents:\n", p);
  std::fprintf(stderr, "%s     file_identifier:            0x%llx%llx\n", p,
               static_cast<unsigned long long>(fh->file_identifier[0]),
               static_cast<unsigned long long>(fh->file_identifier[1]));
  std::fprintf(stderr, "%s     version:                    %d\n", p, fh->version);
  std::fprintf(stderr, "%s     reserved:                   %d\n", p, fh->reserved);
  std::fprintf(stderr, "%s     session_identifier:         0x%llx%llx\n", p,
               static_cast<unsigned long long>(fh->session_identifier[0]),
               static_cast<unsigned long long>(fh->session_identifier[1]));
  std::fprintf(stderr, "%s     record_data_size:           %d\n", p, static_cast<int>(fh->record_data_size));
  std::fprintf(stderr, "%s     number_subsystems:          %d\n", p, static_cast<int>(fh->number_subsystems));
  // The precision bounds each text by its field width, because a text that fills its field has no
  // terminating zero. The widths are literals here and must follow the fields if those change.
  std::fprintf(stderr, "%s     recording_name:             %.*s\n", p, 64, fh->recording_name);
  std::fprintf(stderr, "%s     recording_version:          %.*s\n", p, 16, fh->recording_version);
  std::fprintf(stderr, "%s     user_defined_name:          %.*s\n", p, 64, fh->user_defined_name);
  std::fprintf(stderr, "%s     notes:                      %.*s\n", p, 128, fh->notes);
  // The printer also runs on headers that did not come from the reader, so the count is held to
  // the array's size before the loop.
  const uint32_t n = std::min<uint32_t>(fh->number_subsystems, kReson7k3MaxSubsystems);
  for (uint32_t i = 0; i < n; ++i) {
    std::fprintf(stderr, "%s     device_identifier:          %d\n", p, static_cast<int>(fh->subsystem[i].device_identifier));
    std::fprintf(stderr, "%s     system_enumerator:          %d\n", p, fh->subsystem[i].system_enumerator);
  }
  std::fprintf(stderr, "%s     optionaldata:                 %d\n", p, fh->optionaldata);
  std::fprintf(stderr, "%s     file_catalog_size:            %u\n", p, fh->file_catalog_size);
  std::fprintf(stderr, "%s     file_catalog_offset:          %llu\n", p,
               static_cast<unsigned long long>(fh->file_catalog_offset));
  print_done(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_FileCatalog(int verbose, const qzsys_reson7k3_FileCatalog *cat, int *error) try {
  const char *func = "qzsys_reson7k3_print_FileCatalog";
  const char *p = "dbg2  ";
  print_call(verbose, func, cat);
  qzsys_reson7k3_print_header(verbose, &cat->header, error);
  std::fprintf(stderr, "%sStructure Contents:\n", p);
  std::fprintf(stderr, "%s     size:                         %d\n", p, static_cast<int>(cat->size));
  std::fprintf(stderr, "%s     version:                      %d\n", p, cat->version);
  std::fprintf(stderr, "%s     n:                            %d\n", p, static_cast<int>(cat->n));
  std::fprintf(stderr, "%s     reserved:                     %d\n", p, static_cast<int>(cat->reserved));
  std::fprintf(stderr, "%s     list of data records (size offset type device system time count 8*reserved):\n", p);
  // An empty store serves as a set of counters, one per known record type, so the tally needs no
  // table of its own and leaves the caller's store untouched.
  qzsys_reson7k3 counts{};
  for (uint32_t i = 0; i < cat->n; ++i) {
    const auto &e = cat->filecatalogdata[i];
    std::fprintf(stderr,
                 "%s     %7d %7d %8u %llu %5u %4u %2u %4u-%3.3u-%2.2u:%2.2u:%9.6f %.6f %u %u %u %u %u %u %u %u %u\n", p,
                 static_cast<int>(i), e.sequence, e.size, static_cast<unsigned long long>(e.offset), e.type, e.device,
                 e.system, e.s7kTime.Year, e.s7kTime.Day, e.s7kTime.Hours, e.s7kTime.Minutes,
                 static_cast<double>(e.s7kTime.Seconds), e.time_d, e.count, e.reserved[0], e.reserved[1],
                 e.reserved[2], e.reserved[3], e.reserved[4], e.reserved[5], e.reserved[6], e.reserved[7]);
    // A type without a counter is passed over, so the counts printed below can add up to less than
    // the total.
    if (int *k = counter_of(counts, e.type); k != nullptr) ++*k;
  }
  std::fprintf(stderr, "\nCounts of record types (total:%d):\n", static_cast<int>(cat->n));
// Expanded once for each record in the list: the name becomes both the printed label and the
// counter member, so a record added to the list is printed without a change here. `id` and `flag`
// are there only to fit the list's form.
#define QZ_RESON7K3_PRINTCOUNT(id, name, flag) \
  std::fprintf(stderr, "%-43s%7d\n", "nrec_" #name ":", counts.nrec_##name);
  QZ_RESON7K3_RECORDS(QZ_RESON7K3_PRINTCOUNT)
#undef QZ_RESON7K3_PRINTCOUNT
  print_done(verbose, func);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
