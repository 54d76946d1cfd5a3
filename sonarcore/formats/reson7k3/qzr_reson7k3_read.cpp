// Format 89 reading road: the driver's open and close, the frame test,
// ping numbers, and the loop that takes each frame (from the held-record
// buffer, the caller's input, or the file in file or catalog order), decides
// whether it closes the ping being gathered and hands it to its reader.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/formats/reson7k/r7k_frame.hpp"
#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_read_stream.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_preprocess.h"
#include <algorithm>

namespace qz::reson7k3 {

// Keeps a record that has no codec of its own as its header plus an uninterpreted body. The buffer
// must hold the whole frame, Size bytes long, because Size is checked here against the body offset
// but not against the buffer. obtain_frame has made sure of that before dispatch calls this.
int read_raw(int verbose, const unsigned char *buffer, qzsys_reson7k3 &store, qzsys_reson7k3_raw &m, int *error) {
  int index = 0;
  qzr_reson7k3_rd_header(verbose, buffer, &index, &m.header, error);
  const std::size_t size = m.header.Size;
  // Offset counts from the sync pattern, which sits 4 bytes into the frame, so an Offset of 60
  // puts the body at byte 64.
  const std::size_t begin = static_cast<std::size_t>(m.header.Offset) + 4;
  // The minimum size is tested first, so the unsigned subtraction is not evaluated for a tiny
  // frame, where it could wrap round to a huge limit.
  if (size < qz::r7k::kMinFrameBytes || begin > size - qz::r7k::kChecksumBytes) {
    store.kind = 0;
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  // The body runs from begin up to the checksum, so optional data behind the record data is kept
  // in the same block.
  const std::size_t n = size - qz::r7k::kChecksumBytes - begin;
  // The block is kept from one record to the next and grows when a longer body comes. nbytes tells
  // how much of it is current, nalloc how much there is.
  if (m.nalloc < n) {
    if (QZ_REALLOCD(verbose, n, &m.bytes, error) != QZ_SUCCESS) {
      // Both lengths go to zero with the failed allocation, so no later step trusts bytes that may
      // not be there.
      m.nalloc = 0;
      m.nbytes = 0;
      store.kind = 0;
      return QZ_FAILURE;
    }
    m.nalloc = static_cast<uint32_t>(n);
  }
  m.nbytes = static_cast<uint32_t>(n);
  if (n > 0) std::memcpy(m.bytes, buffer + begin, n);
  // The bytes are written back behind a 64-byte header.
  if (m.header.OptionalDataOffset != 0) m.header.OptionalDataOffset += 64 - static_cast<uint32_t>(begin);
  // The header now describes the 64-byte layout: 60 plus the 4 bytes before the sync pattern. The
  // optional data moved by the same distance as the body: with begin at 72, an optional offset of
  // 172 becomes 172 + 64 - 72 = 164. The unsigned sum also comes out right when the shift is
  // negative.
  m.header.Offset = 60;
  const uint32_t type = m.header.RecordType;
  store.kind = is_ping_record(type) ? QZ_DATA_DATA : QZ_DATA_STATUS;
  store.type = static_cast<int>(type);
  set_time(m.header.s7kTime, store.time_i, &store.time_d);
  if (verbose >= 2) qzsys_reson7k3_print_header(verbose, &m.header, error);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace qz::reson7k3

namespace {

using namespace qz::reson7k3;

// Fits accepted_type to the form the scan policy calls; read_aside uses the same test, so both
// roads take the same record types.
bool accepts(const qz::r7k::FrameId &id) {
  return accepted_type(id.type);
}

constexpr qz::r7k::ScanPolicy kPolicy{
    .format_label = "QZF_reson7k3", .record_label = "reson7k3", .function = "qzr_reson7k3_rd_data", .accepts = accepts};

// Fetch this pointer again after anything that may grow the buffers, since reallocation can move
// the block.
unsigned char *buffer_of(qz_io_descriptor *d) {
  return static_cast<unsigned char *>(saved_ptr(d, kBuffer));
}
unsigned char *held_buffer_of(qz_io_descriptor *d) {
  return static_cast<unsigned char *>(saved_ptr(d, kHeldBuffer));
}

// Grows both record buffers to n bytes; they never shrink.
unsigned char *grow_buffers(void *context, std::size_t n, int *error) {
  // The context is the descriptor, passed as void so that read_frame can call this when a frame is
  // longer than the buffer. Both buffers get the same size because whole frames are copied from
  // one to the other in both directions.
  auto *d = static_cast<qz_io_descriptor *>(context);
  if (QZ_REALLOCD(0, n, &saved_ptr(d, kBuffer), error) != QZ_SUCCESS ||
      QZ_REALLOCD(0, n, &saved_ptr(d, kHeldBuffer), error) != QZ_SUCCESS) {
    // One of the two may have grown already, so the common size is no longer known. Zero makes the
    // next size check ask for growth again.
    saved(d, kBufferAlloc) = 0;
    return nullptr;
  }
  saved(d, kBufferAlloc) = static_cast<int>(n);
  return buffer_of(d);
}

// Returns -1 when there is no stream or its size cannot be had; read_catalog takes a negative
// length as a reason to stay in file order.
long long file_length(FILE *fp) {
  struct stat st {};
  if (fp == nullptr || fstat(fileno(fp), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

// Leaves the identity of the current frame in the saved slots, where qzr_reson7k3_rd_data picks up
// type and size. A size of 0 marks a read that gave no record.
void note_frame(qz_io_descriptor *d, qzsys_reson7k3 &store, int type, int device, unsigned short enumerator, int size) {
  saved(d, kRecordType) = type;
  saved(d, kRecordDevice) = device;
  saved(d, kRecordEnumerator) = enumerator;
  saved(d, kRecordSize) = size;
  store.type = type;
}

// How far back the catalog is searched for a frame already taken aside.
constexpr int kAsideWindow = 64;

// A catalog frame away from the stream's position is read aside with
// pread, which leaves the stream and its buffer where they are. A frame
// that does not look whole is left to the seeking path.
bool read_aside(qz_io_descriptor *d, const qzsys_reson7k3_FileCatalogEntry &e, qzsys_reson7k3 &store, int *error) {
  // Sizes are kept as int further on and offsets go to pread as signed values, so an entry beyond
  // either range is refused before any cast.
  if (e.size < qz::r7k::kMinFrameBytes || e.size > INT32_MAX || e.offset > static_cast<uint64_t>(INT64_MAX)) return false;
  // A failed growth stays in this local error: the frame is not lost, as the caller goes on to
  // seek and read it through the stream.
  int grow_error = QZ_ERROR_NONE;
  if (static_cast<uint32_t>(saved(d, kBufferAlloc)) < e.size && grow_buffers(d, e.size, &grow_error) == nullptr)
    return false;
  // Taken after the growth above, which may have moved the buffer.
  unsigned char *buffer = buffer_of(d);
  const ssize_t got = pread(fileno(d->qzfp), buffer, e.size, static_cast<off_t>(e.offset));
  if (got != static_cast<ssize_t>(e.size)) return false;
  const qz::r7k::FrameId id = qz::r7k::peek(buffer);
  // The frame must carry the sync pattern, the size the catalog gives and an accepted type. A
  // catalog entry that disagrees with the file is thus left to the scanning reader.
  if (id.sync_pattern != R7K_DRF_SYNC_PATTERN || id.size != e.size || !accepts(id)) return false;
  saved(d, kLastRecordType) = static_cast<int>(id.type);
  d->file_record_pos = static_cast<int>(static_cast<uint32_t>(e.offset));
  note_frame(d, store, static_cast<int>(id.type), static_cast<int>(id.device), id.enumerator,
             static_cast<int>(id.size));
  *error = QZ_ERROR_NONE;
  return true;
}

// The stream stands on frames read aside already: read through them in
// its buffer rather than seek.
void step_over_taken(int verbose, qz_io_descriptor *d, const qzsys_reson7k3_FileCatalog &catalog, int next) {
  // The byte offset at which the stream stands, or -1 when it is not known. Being a reference, it
  // moves the saved position along with each frame read.
  int64_t &position = d->save_value[kFilePosition].i;
  // Say B at 1200 (300 bytes) was read aside, then A at 1000 (200 bytes) came from the stream, and
  // the next entry lies at 1500. The stream stands at 1200, finds B among the entries taken, reads
  // its 300 bytes and reaches 1500 without a seek. read_catalog has refused entries below the
  // minimum frame size, so each step moves forward.
  while (position >= 0 && static_cast<uint64_t>(position) != catalog.filecatalogdata[next].offset) {
    const auto *taken = static_cast<const qzsys_reson7k3_FileCatalogEntry *>(nullptr);
    // Searches backwards from the entry before next, so the frames taken most recently are found
    // first, and stops at the window's edge to keep the cost per frame bounded.
    for (int i = next - 1; i >= 0 && i >= next - kAsideWindow; --i)
      if (catalog.filecatalogdata[i].offset == static_cast<uint64_t>(position)) {
        taken = &catalog.filecatalogdata[i];
        break;
      }
    // Here the stream stands on something not yet taken, or on a frame too long for the buffer.
    // The position stays as it is, and the caller reads aside or seeks.
    if (taken == nullptr || taken->size > static_cast<uint32_t>(saved(d, kBufferAlloc))) return;
    std::size_t n = taken->size;
    int e = QZ_ERROR_NONE;
    // The record buffer serves as scratch space here; its contents are replaced by the frame
    // obtained next.
    if (qz_fileio_get(verbose, d, reinterpret_cast<char *>(buffer_of(d)), &n, &e) != QZ_SUCCESS || n != taken->size) {
      position = -1;  // the seeking path takes over
      return;
    }
    qz::count_on(d->file_bytes_read, static_cast<long long>(n));
    position += static_cast<int64_t>(n);
  }
}

// Step 1: one whole frame in the record buffer, or false with the error.
bool obtain_frame(int verbose, qz_io_descriptor *d, qzsys_reson7k3 &store, int *error) {
  int type = 0, device = 0, size = 0;
  unsigned short enumerator = 0;
  // A frame that closed the previous ping comes before any new input, otherwise the first record
  // of the following ping would be lost. The flag is cleared first so the frame is delivered once.
  if (saved(d, kHeldRecord) == 1) {
    saved(d, kHeldRecord) = 0;
    // The held copy carries no separate notes, so type, device and size are taken from its header
    // again.
    qzr_reson7k3_chk_header(verbose, d, held_buffer_of(d), &type, &device, &enumerator, &size);
    std::memcpy(buffer_of(d), held_buffer_of(d), static_cast<std::size_t>(size));
    note_frame(d, store, type, device, enumerator, size);
    return true;
  }
  if (d->qzfp == nullptr && d->input_source != nullptr) {
    // The caller's source delivers one whole frame per request.
    std::size_t got = static_cast<std::size_t>(saved(d, kBufferAlloc));
    // got goes in as the room in the buffer and comes back as the number of bytes delivered.
    if (qz_fileio_get(verbose, d, reinterpret_cast<char *>(buffer_of(d)), &got, error) != QZ_SUCCESS) return false;
    const int valid = got >= qz::r7k::kHeaderBytes
                          ? qzr_reson7k3_chk_header(verbose, d, buffer_of(d), &type, &device, &enumerator, &size)
                          : 0;
    // Noted before the verdict, so the slots describe a refused frame too; they are all zero when
    // it was shorter than a header.
    note_frame(d, store, type, device, enumerator, size);
    // The size passed through an int, so one of 2^31 or more is negative here. Converted to size_t
    // it becomes huge and fails the test against got.
    if (valid != 1 || static_cast<uint32_t>(size) < qz::r7k::kMinFrameBytes || static_cast<std::size_t>(size) > got) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      return false;
    }
    return true;
  }
  if (d->qzfp == nullptr) {
    *error = QZ_ERROR_READ_EOF;
    return false;
  }
  qz::size_read_stream(verbose, d, saved(d, kStreamSized));
  // Catalog order: position at the next entry; after the last one, read on
  // behind the furthest frame the catalog lists.
  const qzsys_reson7k3_FileCatalog &catalog = store.FileCatalog.FileCatalog_read;
  int &next = saved(d, kCatalogNext);
  // next runs one step past the list. With 3 entries, values 0 to 2 read the entries, 3 moves to
  // the resume offset, and 4 falls to the other branch, where the stream simply reads on.
  if (catalog.n > 0 && next >= 0 && static_cast<uint32_t>(next) <= catalog.n) {
    const bool listed = static_cast<uint32_t>(next) < catalog.n;
    // Must run before the position is compared below, since it may bring the stream exactly to the
    // wanted offset.
    if (listed) step_over_taken(verbose, d, catalog, next);
    const long long at = listed ? static_cast<long long>(catalog.filecatalogdata[next].offset)
                                : static_cast<long long>(d->save_value[kCatalogResume].i);
    // The saved position is left alone on this road, because pread did not move the stream. Only
    // next advances.
    if (at != d->save_value[kFilePosition].i && listed &&
        read_aside(d, catalog.filecatalogdata[next], store, error)) {
      next++;
      return true;
    }
    // A seek drops the stream's buffer: frames in file order need none.
    if (at != d->save_value[kFilePosition].i) std::fseek(d->qzfp, static_cast<long>(at), SEEK_SET);
    // Advanced before the read, so an entry that fails is passed over at the next call and not
    // tried again.
    next++;
    d->save_value[kFilePosition].i = at;
  } else {
    // In file order the position is not tracked; -1 also keeps the sum after the read from
    // starting at a wrong place.
    d->save_value[kFilePosition].i = -1;
  }
  qz::r7k::FrameId id;
  long long skipped = 0;
  // Scans from the stream's position for an accepted frame and may call grow_buffers, so the
  // record buffer can be at another address afterwards.
  const auto result = qz::r7k::read_frame(
      verbose, d, kPolicy, qz::r7k::ScanState{saved(d, kLastRecordType), saved(d, kSkipReports)}, buffer_of(d),
      static_cast<std::size_t>(saved(d, kBufferAlloc)), grow_buffers, d, &id, &skipped, error);
  note_frame(d, store, static_cast<int>(id.type), static_cast<int>(id.device), id.enumerator,
             result == qz::r7k::ReadResult::Record ? static_cast<int>(id.size) : 0);
  int64_t &position = d->save_value[kFilePosition].i;
  // A frame of 200 bytes read at 1000 leaves the position at 1200, and a next entry at 1200 then
  // needs no seek. If bytes were skipped to find the frame, the sum would be wrong, so the
  // position becomes unknown and the next entry is sought afresh.
  position = position >= 0 && result == qz::r7k::ReadResult::Record && skipped == 0
                 ? position + static_cast<int64_t>(id.size)
                 : -1;
  if (result != qz::r7k::ReadResult::Record) {
    // An end without a stated reason is reported as end of file, which lets qzr_reson7k3_rd_data
    // hand out a ping still being gathered.
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_READ_EOF;
    return false;
  }
  return true;
}

// A ping number that changes closes the ping only if one of these records has arrived; without
// one, gathering moves on to the new number.
bool has_detections(const qzsys_reson7k3 &s) {
  return s.has_RawDetection != 0 || s.has_SegmentedRawDetection != 0;
}

// The ping is complete: the frame just read waits for the next call.
void complete_ping(qz_io_descriptor *d, qzsys_reson7k3 &store) {
  store.kind = QZ_DATA_DATA;
  // The frame in the record buffer is not part of this ping. It is copied aside undecoded, and
  // obtain_frame brings it back at the next call, where assembling at -1 lets it open a new ping.
  saved(d, kHeldRecord) = 1;
  saved(d, kAssemblingPing) = -1;
  std::memcpy(held_buffer_of(d), buffer_of(d), static_cast<std::size_t>(saved(d, kRecordSize)));
  // Callers have checked has_detections, so one of the two headers belongs to this ping. The ping
  // is dated by its detection record, not by the frame that closed it.
  const qzsys_reson7k3_header &h =
      store.has_RawDetection != 0 ? store.RawDetection.header : store.SegmentedRawDetection.header;
  set_time(h.s7kTime, store.time_i, &store.time_d);
}

// Picks the time straight out of the undecoded frame, since it is needed before dispatch. The
// frame must be at least 30 bytes long.
s7kTime frame_time(const unsigned char *b) {
  s7kTime t{};
  t.Year = qz::get_le<uint16_t>(b + 20);
  t.Day = qz::get_le<uint16_t>(b + 22);
  t.Seconds = qz::get_le<float>(b + 24);
  t.Hours = b[28];
  t.Minutes = b[29];
  return t;
}

// Only a notice: no error is set, because the file can still be read without its catalog.
void report_catalog(const char *why) {
  std::fprintf(stderr, "QZF_reson7k3: file catalog not used (%s); reading in file order\n", why);
}

// The File Header points to a catalog: read it and, when it is sound, read
// the file in its order. A catalog that cannot be used leaves file order;
// the File Header itself is returned either way.
void read_catalog(int verbose, qz_io_descriptor *d, qzsys_reson7k3 &store) {
  qzsys_reson7k3_FileHeader &fh = store.FileHeader;
  qzsys_reson7k3_FileCatalog &catalog = store.FileCatalog.FileCatalog_read;
  // Emptied first, so that each way out before a successful decode leaves file order in force.
  catalog.n = 0;
  // Reading the catalog moves the stream; this is where it goes back to at the end.
  const long here = std::ftell(d->qzfp);
  const long long length = file_length(d->qzfp);
  uint64_t size = fh.file_catalog_size;
  // A size that is a multiple of 48 is raised by 82, so 480 becomes 562. The result is never a
  // multiple of 48 again, so applying the rule to a corrected size changes nothing. The caller has
  // excluded size 0.
  if (size % 48 == 0) size += 82;
  fh.file_catalog_size = static_cast<uint32_t>(size);
  const uint64_t offset = fh.file_catalog_offset;
  int error = QZ_ERROR_NONE;
  // The offset is compared with the length before it is subtracted from it; in unsigned arithmetic
  // the other order could wrap and let a bad offset pass.
  if (length < 0 || size < qz::r7k::kMinFrameBytes || size > INT32_MAX || offset > static_cast<uint64_t>(length) ||
      size > static_cast<uint64_t>(length) - offset) {
    report_catalog("it lies beyond the end of the file");
  } else if (static_cast<uint64_t>(saved(d, kBufferAlloc)) < size &&
             grow_buffers(d, static_cast<std::size_t>(size), &error) == nullptr) {
    report_catalog("no memory");
  } else {
    // The catalog overwrites the File Header in the record buffer, which is possible because that
    // header has been decoded into the store already.
    std::size_t got = static_cast<std::size_t>(size);
    std::fseek(d->qzfp, static_cast<long>(offset), SEEK_SET);
    // Besides a full read, the record found must be of type 7300 and must not claim more bytes
    // than were read, since the decoder works from this buffer.
    if (qz_fileio_get(verbose, d, reinterpret_cast<char *>(buffer_of(d)), &got, &error) != QZ_SUCCESS ||
        got != size || qz::r7k::peek(buffer_of(d)).type != 7300 || qz::r7k::peek(buffer_of(d)).size > size) {
      report_catalog("no catalog record at its offset");
    } else if (qzr_reson7k3_rd_FileCatalog(verbose, buffer_of(d), &store, &error) != QZ_SUCCESS) {
      report_catalog("its entries do not fit its record");
      catalog.n = 0;
    } else {
      // Every entry must lie inside the file, or the catalog is not used.
      uint64_t resume = 0;
      for (uint32_t i = 0; i < catalog.n; ++i) {
        const auto &e = catalog.filecatalogdata[i];
        if (e.size < qz::r7k::kMinFrameBytes || e.offset > static_cast<uint64_t>(length) ||
            e.size > static_cast<uint64_t>(length) - e.offset) {
          // Drops the whole catalog, not just the entry, and ends the loop at once. The zero also
          // keeps the block below from recording a resume offset.
          catalog.n = 0;
          report_catalog("an entry lies beyond the end of the file");
          break;
        }
        // Entries need not be sorted by offset, so the furthest end is kept: ends at 1200, 5000
        // and 3000 give 5000.
        if (e.offset + e.size > resume) resume = e.offset + e.size;
      }
      if (catalog.n > 0) {
        store.nrec_FileCatalog = 1;
        d->save_value[kCatalogResume].i = static_cast<long long>(resume);
      }
    }
  }
  // The catalog decoder was given the same store, so kind, type and time are set again to describe
  // the File Header that the caller receives.
  store.kind = QZ_DATA_HEADER;
  store.type = 7200;
  set_time(fh.header.s7kTime, store.time_i, &store.time_d);
  std::fseek(d->qzfp, here, SEEK_SET);
  // The position is known exactly here, so an entry that follows the File Header directly is read
  // without a seek.
  d->save_value[kFilePosition].i = here;
  // The File Header just read is usually entry 0; a catalog that does not
  // list it starts with a record still to be read.
  saved(d, kCatalogNext) = catalog.n > 0 && catalog.filecatalogdata[0].type == 7200 ? 1 : 0;
}

// Return hands the status to the caller now; Next keeps reading, either because the record was
// skipped or because it is stored as part of something still being gathered.
enum class Dispatch { Return, Next };

Dispatch dispatch(int verbose, qz_io_descriptor *d, qzsys_reson7k3 &store, uint32_t type, int *status, int *error) {
  // read_catalog can grow the buffers and make this pointer stale. The File Header branch returns
  // right after it and does not use the pointer again.
  const unsigned char *buffer = buffer_of(d);
  // The catalog is read through the File Header, so meeting it in the stream yields nothing to
  // return.
  if (type == 7300) return Dispatch::Next;
  if (type == 7200) {
    *status = qzr_reson7k3_rd_FileHeader(verbose, buffer, &store, error);
    if (*status != QZ_SUCCESS) return Dispatch::Return;
    store.nrec_FileHeader++;
    saved(d, kFileHeaderCount)++;
    // One catalog per file: a later File Header that points to a catalog
    // would restart the catalog order without end.
    if (d->qzfp != nullptr && store.FileHeader.file_catalog_size != 0 && store.FileHeader.file_catalog_offset != 0 &&
        saved(d, kCatalogNext) == 0)
      read_catalog(verbose, d, store);
    *error = QZ_ERROR_NONE;
    return Dispatch::Return;
  }
  if (type == 7051) {
    *status = qzr_reson7k3_rd_SystemEventMessage(verbose, buffer, &store, error);
    if (*status == QZ_SUCCESS) store.nrec_SystemEventMessage++;
    return Dispatch::Return;
  }
  // Types with a codec are decoded into their own structures, others are kept raw if the store has
  // a member for them, and the rest are skipped without an error.
  if (const RecordCodec *codec = record_codec(type); codec != nullptr) {
    *status = codec->read(verbose, buffer, &store, error);
  } else {
    qzsys_reson7k3_raw *member = raw_member(store, type);
    if (member == nullptr) return Dispatch::Next;
    *status = read_raw(verbose, buffer, store, *member, error);
  }
  if (*status != QZ_SUCCESS) return Dispatch::Return;
  // The counter is dereferenced directly, so a type given a codec or a raw member needs a counter
  // as well.
  ++*counter_of(store, type);
  // A ping flag marks the record as part of the current ping. It is stored and reading goes on, so
  // the caller sees the ping once, when qzr_reson7k3_rd_data finds it complete.
  if (int *flag = ping_flag(store, type); flag != nullptr) {
    *flag = 1;
    return Dispatch::Next;
  }
  // Type 7014 has no ping flag here but is still not returned by itself.
  return type == 7014 ? Dispatch::Next : Dispatch::Return;
}

// 180 divided by pi: the records carry angles in radians, the lists hold degrees.
constexpr double kRadToDeg = 57.29577951308232;

// Switches a list to a new source, emptying it so it never mixes two.
void take_source(qz_io_descriptor *d, SaveInt slot, int kind, int &count) {
  // A source of 0 means none chosen yet. When the kind is unchanged the list keeps its samples and
  // simply grows.
  if (saved(d, slot) != kind) {
    count = 0;
    saved(d, slot) = kind;
  }
}

// The interpolation lists, each fed by one record kind at a time. Fails
// (error 1) when a list cannot keep a sample: later pings would be placed
// without it.
int feed_lists(int verbose, qz_io_descriptor *d, const qzsys_reson7k3 &s, int *error) {
  int status = QZ_SUCCESS;
  const double t = s.time_d;
  switch (s.kind) {
    // Navigation records carry position and heading, and take over both lists whatever fed them
    // before.
    case QZ_DATA_NAV:
      take_source(d, kNavSource, QZ_DATA_NAV, d->nfix);
      status =
          qz_navint_add(verbose, d, t, kRadToDeg * s.Navigation.longitude, kRadToDeg * s.Navigation.latitude, error);
      take_source(d, kHeadingSource, QZ_DATA_NAV, d->nheading);
      if (status == QZ_SUCCESS) status = qz_hedint_add(verbose, d, t, kRadToDeg * s.Navigation.heading, error);
      break;
    case QZ_DATA_NAV1:
      // Position records start the list only when nothing feeds it; once Navigation does, they are
      // ignored.
      if (saved(d, kNavSource) == 0) take_source(d, kNavSource, QZ_DATA_NAV1, d->nfix);
      if (saved(d, kNavSource) == QZ_DATA_NAV1)
        status = qz_navint_add(verbose, d, t, kRadToDeg * s.Position.longitude, kRadToDeg * s.Position.latitude, error);
      break;
    case QZ_DATA_HEADING:
      // Heading records may displace the custom attitude's heading but not that of Navigation or
      // Attitude records.
      if (saved(d, kHeadingSource) == 0 || saved(d, kHeadingSource) == QZ_DATA_ATTITUDE2)
        take_source(d, kHeadingSource, QZ_DATA_HEADING, d->nheading);
      if (saved(d, kHeadingSource) == QZ_DATA_HEADING)
        status = qz_hedint_add(verbose, d, t, kRadToDeg * s.Heading.Heading, error);
      break;
    case QZ_DATA_ATTITUDE: {
      const auto &a = s.Attitude;
      // Limited to the allocated length as well, so a count larger than the arrays cannot lead the
      // loops past their end.
      const int n = std::min<int>(a.n, a.nalloc);
      take_source(d, kAttitudeSource, QZ_DATA_ATTITUDE, d->nattitude);
      // Sample times are offsets in milliseconds from the record time: a delta of 250 is placed at
      // t + 0.25 s. The loop stops at the first sample that cannot be added.
      for (int i = 0; i < n && status == QZ_SUCCESS; ++i)
        status = qz_attint_add(verbose, d, t + 0.001 * a.delta_time[i], a.heave[i], kRadToDeg * a.roll[i],
                               kRadToDeg * a.pitch[i], error);
      take_source(d, kHeadingSource, QZ_DATA_ATTITUDE, d->nheading);
      for (int i = 0; i < n && status == QZ_SUCCESS; ++i)
        status = qz_hedint_add(verbose, d, t + 0.001 * a.delta_time[i], kRadToDeg * a.heading[i], error);
      break;
    }
    case QZ_DATA_ATTITUDE1:
      // Roll, pitch and heave records rank between the two others: they displace custom attitude
      // but give way to Attitude records.
      if (saved(d, kAttitudeSource) == 0 || saved(d, kAttitudeSource) == QZ_DATA_ATTITUDE2)
        take_source(d, kAttitudeSource, QZ_DATA_ATTITUDE1, d->nattitude);
      if (saved(d, kAttitudeSource) == QZ_DATA_ATTITUDE1)
        status = qz_attint_add(verbose, d, t, s.RollPitchHeave.heave, kRadToDeg * s.RollPitchHeave.roll,
                               kRadToDeg * s.RollPitchHeave.pitch, error);
      break;
    case QZ_DATA_ATTITUDE2: {
      const auto &c = s.CustomAttitude;
      const int n = std::min<int>(c.n, c.nalloc);
      // The samples are evenly spaced: at a frequency of 50 the step is 0.02 s and sample 3 falls
      // at t + 0.06. A frequency of 0 avoids the division and puts all samples at the record time.
      const double step = c.frequency > 0.0f ? 1.0 / c.frequency : 0.0;
      // Custom attitude has the lowest rank: it feeds a list only while no other source has
      // claimed it.
      if (saved(d, kAttitudeSource) == 0) take_source(d, kAttitudeSource, QZ_DATA_ATTITUDE2, d->nattitude);
      if (saved(d, kAttitudeSource) == QZ_DATA_ATTITUDE2)
        for (int i = 0; i < n && status == QZ_SUCCESS; ++i)
          status =
              qz_attint_add(verbose, d, t + i * step, c.heave[i], kRadToDeg * c.roll[i], kRadToDeg * c.pitch[i], error);
      if (saved(d, kHeadingSource) == 0) take_source(d, kHeadingSource, QZ_DATA_ATTITUDE2, d->nheading);
      if (saved(d, kHeadingSource) == QZ_DATA_ATTITUDE2)
        for (int i = 0; i < n && status == QZ_SUCCESS; ++i)
          status = qz_hedint_add(verbose, d, t + i * step, kRadToDeg * c.heading[i], error);
      break;
    }
    case QZ_DATA_SONARDEPTH:
      take_source(d, kSensorDepthSource, QZ_DATA_SONARDEPTH, d->nsonardepth);
      status = qz_depint_add(verbose, d, t, s.Depth.depth, error);
      break;
    case QZ_DATA_ALTITUDE:
      if (saved(d, kAltitudeSource) == 0) take_source(d, kAltitudeSource, QZ_DATA_ALTITUDE, d->naltitude);
      if (saved(d, kAltitudeSource) == QZ_DATA_ALTITUDE)
        status = qz_altint_add(verbose, d, t, s.Altitude.Altitude, error);
      break;
    default:
      break;
  }
  return status;
}

// A ping read without soundings is preprocessed with the lists gathered so
// far and the file's platform model; one with soundings but no sidescan
// gets its sidescan from its snippets. A failure of either is returned with
// the ping still in the store, so reading goes on.
int complete_ping(int verbose, qz_io_descriptor *d, qzsys_reson7k3 &s, int *error) {
  // A detection record that is present but has no optional data means the soundings have still to
  // be computed.
  const bool no_soundings = (s.has_RawDetection != 0 && s.RawDetection.optionaldata == 0) ||
                            (s.has_SegmentedRawDetection != 0 && s.SegmentedRawDetection.optionaldata == 0);
  if (no_soundings) {
    if (saved(d, kPlatformBuilt) == 0) {
      // Kind and error are local copies, so building the model changes neither the store's kind
      // nor the caller's error unless memory ran out.
      int kind = s.kind, platform_error = QZ_ERROR_NONE;
      // A model memory ran out for fails the ping and is built again at the
      // next: pings would otherwise be placed without their offsets.
      if (qzsys_reson7k3_extract_platform(verbose, d, &s, &kind, &saved_ptr(d, kPlatform), &platform_error) !=
              QZ_SUCCESS &&
          platform_error == QZ_ERROR_NO_MEMORY) {
        *error = platform_error;
        return QZ_FAILURE;
      }
      // Set after other failures too, so the model is not tried again for each ping.
      saved(d, kPlatformBuilt) = 1;
    }
    // Zeroed at the start, so inputs not set below count as absent. The list pointers are the
    // descriptor's own arrays, not copies.
    qz_preprocess_pars pars{};
    // The sound speed profile is a single sample, the ping's own setting at the ping's own time.
    // pars points at these two locals, so it must not be used beyond this call.
    double soundspeed = s.SonarSettings.sound_velocity;
    double soundspeed_time = s.time_d;
    pars.n_nav = d->nfix;
    pars.nav_time_d = d->fix_time_d;
    pars.nav_lon = d->fix_lon;
    pars.nav_lat = d->fix_lat;
    pars.n_sensordepth = d->nsonardepth;
    pars.sensordepth_time_d = d->sonardepth_time_d;
    pars.sensordepth_sensordepth = d->sonardepth_sonardepth;
    pars.n_heading = d->nheading;
    pars.heading_time_d = d->heading_time_d;
    pars.heading_heading = d->heading_heading;
    pars.n_altitude = d->naltitude;
    pars.altitude_time_d = d->altitude_time_d;
    pars.altitude_altitude = d->altitude_altitude;
    pars.n_attitude = d->nattitude;
    pars.attitude_time_d = d->attitude_time_d;
    pars.attitude_roll = d->attitude_roll;
    pars.attitude_pitch = d->attitude_pitch;
    pars.attitude_heave = d->attitude_heave;
    pars.n_soundspeed = 1;
    pars.soundspeed_time_d = &soundspeed_time;
    pars.soundspeed_soundspeed = &soundspeed;
    pars.multibeam_sidescan_source = 2;
    pars.recalculate_bathymetry = 1;
    return qzsys_reson7k3_preprocess(verbose, d, &s, saved_ptr(d, kPlatform), &pars, error);
  }
  // Sidescan already in the file is left as it is. Pixel size and swath width are passed by
  // address from the saved slots, which start at 0 at open and last from ping to ping.
  if (s.has_ProcessedSideScan == 0)
    return qzsys_reson7k3_makess_source(verbose, d, &s, 7028, 0, &saved(d, kPixelSize), 0, &saved(d, kSwathWidth), 1,
                                        error);
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

// Decodes the fixed header at *index and moves *index past it, so a caller can go on with the
// body. The bytes must be there, as no length is passed in to check against.
int qzr_reson7k3_rd_header(int /*verbose*/, const unsigned char *buffer, int *index, qzsys_reson7k3_header *h,
                           int *error) try {
  r7k_drf w{};
  qz::r7k::decode_drf(buffer + *index, w);
  h->Version = w.protocol_ver;
  h->Offset = w.offset;
  h->SyncPattern = w.sync_pattern;
  h->Size = w.size;
  h->OptionalDataOffset = w.opt_data_offset;
  h->OptionalDataIdentifier = w.opt_data_id;
  h->s7kTime.Year = w._7ktime.year;
  h->s7kTime.Day = w._7ktime.day;
  h->s7kTime.Seconds = w._7ktime.seconds;
  h->s7kTime.Hours = w._7ktime.hours;
  h->s7kTime.Minutes = w._7ktime.minutes;
  h->RecordVersion = w.record_version;
  h->RecordType = w.record_type_id;
  h->DeviceId = w.device_id;
  h->Reserved = w.reserved0;
  h->SystemEnumerator = w.sys_enumerator;
  h->Reserved2 = w.reserved1;
  h->Flags = w.flags;
  h->Reserved3 = w.reserved2;
  h->Reserved4 = w.reserved3;
  h->FragmentedTotal = w.total_frag_recs;
  h->FragmentNumber = w.frag_number;
  *index += static_cast<int>(qz::r7k::kHeaderBytes);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_chk_header(int /*verbose*/, void * /*sonarcore_ptr*/, const unsigned char *buffer, int *recordid,
                            int *deviceid, unsigned short *enumerator, int *size) {
  // Gives 1 or 0, not a status. The outputs are filled even for a refused frame, and the size is
  // not judged here, so callers must check it themselves.
  const qz::r7k::FrameId id = qz::r7k::peek(buffer);
  *recordid = static_cast<int>(id.type);
  *deviceid = static_cast<int>(id.device);
  *enumerator = id.enumerator;
  *size = static_cast<int>(id.size);
  return id.sync_pattern == R7K_DRF_SYNC_PATTERN && accepted_type(id.type) ? 1 : 0;
}

// k counts from the Offset value, not from the body, which starts 4 bytes later. With an offset of
// 60, type 7009 has its number at byte 68. Records without a number give 0. Nothing is checked
// against the frame's length here; the caller must do that first.
int qzr_reson7k3_chk_pingnumber(int /*verbose*/, int recordid, const unsigned char *buffer, int *ping_number) {
  const uint16_t offset = qz::get_le<uint16_t>(buffer + 2);
  int k = 0;
  switch (recordid) {
    case 7009: k = 8; break;
    case 7011: k = 4; break;
    case 7014: k = 14; break;
    case 7047: k = 26; break;
    case 7004: k = 0; break;
    default: k = is_ping_record(static_cast<uint32_t>(recordid)) ? 12 : 0; break;
  }
  *ping_number = k == 0 ? 0 : static_cast<int>(qz::get_le<uint32_t>(buffer + offset + k));
  return QZ_SUCCESS;
}

int qzr_reson7k3_chk_pingrecord(int /*verbose*/, int recordid, int *pingrecord) {
  *pingrecord = is_ping_record(static_cast<uint32_t>(recordid)) ? 1 : 0;
  return QZ_SUCCESS;
}

int qzr_reson7k3_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // The number of the ping being gathered, or -1 for none. It refers to a saved slot, so a ping
  // can go on across calls that return other records in between.
  int &assembling = saved(d, kAssemblingPing);
  for (;;) {
    if (!obtain_frame(verbose, d, store, error)) {
      // When input ends, the ping gathered so far is returned as a success. The error comes up at
      // the next call, when assembling is -1. An unintelligible frame fails at once and leaves the
      // ping open.
      if (assembling >= 0 && *error != QZ_ERROR_UNINTELLIGIBLE) {
        *error = QZ_ERROR_NONE;
        saved(d, kHeldRecord) = 0;
        assembling = -1;
        store.kind = QZ_DATA_DATA;
        // No following frame closed this ping, so it takes the time of the last numbered frame
        // read.
        store.time_d = saved(d, kPingTime);
        qz_get_date(0, store.time_d, store.time_i);
        return QZ_SUCCESS;
      }
      return QZ_FAILURE;
    }
    const auto type = static_cast<uint32_t>(saved(d, kRecordType));
    saved(d, kLastRecordType) = static_cast<int>(type);
    // A frame whose body offset lies outside it cannot carry a ping number.
    const unsigned char *frame = buffer_of(d);
    const bool numbered = is_ping_numbered(type);
    const std::size_t frame_size = static_cast<uint32_t>(saved(d, kRecordSize));
    // The furthest number starts 26 bytes after the offset and is 4 bytes long, hence 30. With an
    // offset of 60 the frame must have 90 bytes plus the checksum; a shorter one leaves the ping
    // number at 0.
    const std::size_t number_end = static_cast<std::size_t>(qz::get_le<uint16_t>(frame + 2)) + 30;
    bool done = false;
    if (numbered) {
      int ping = 0;
      if (number_end + qz::r7k::kChecksumBytes <= frame_size)
        qzr_reson7k3_chk_pingnumber(verbose, static_cast<int>(type), frame, &ping);
      // Type 7004 yields no number and joins the ping being gathered. With none open it gets -1,
      // which neither opens nor closes a ping.
      if (type == 7004 && ping <= 0) ping = assembling;
      saved(d, kRecordPing) = ping;
      // The flags of the ping returned before are cleared when the next one starts, not when it is
      // returned, so the caller can still use them.
      if (assembling == -1 && ping >= 0) {
        assembling = ping;
        clear_ping_flags(store);
      } else if (assembling >= 0 && ping >= 0 && ping != assembling) {
        // A new number closes the old ping if it has detections; the frame is then held for the
        // next call. Otherwise gathering moves on to the new number and this frame is decoded
        // below.
        if (has_detections(store)) {
          complete_ping(d, store);
          done = true;
        } else {
          assembling = ping;
          saved(d, kHeldRecord) = 0;
        }
      }
    }
    // With a catalog in use, a record without a ping number also ends the ping. In plain file
    // order such records can lie between the records of one ping, so there only type 7300 does so.
    if (!done && assembling >= 0 &&
        (type == 7300 || (store.FileCatalog.FileCatalog_read.n > 0 && !numbered))) {
      if (has_detections(store)) {
        complete_ping(d, store);
        return QZ_SUCCESS;
      }
      assembling = saved(d, kRecordPing);
      saved(d, kHeldRecord) = 0;
    }
    if (done) return QZ_SUCCESS;
    // Set after the closing checks, so a frame that is being held does not yet change the ping
    // time.
    if (numbered) saved(d, kPingTime) = time_of(frame_time(frame));

    int status = QZ_SUCCESS;
    if (dispatch(verbose, d, store, type, &status, error) == Dispatch::Return) return status;
  }
}
QZ_ENTRY_CATCH(error)

int qzr_rt_reson7k3(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  int status = qzr_reson7k3_rd_data(verbose, sonarcore_ptr, store_ptr, error);
  // Navigation, heading, attitude, depth and altitude records are added here as they pass, so a
  // later ping without soundings finds them in the lists. A ping itself adds nothing.
  if (status == QZ_SUCCESS) status = feed_lists(verbose, d, store, error);
  if (status == QZ_SUCCESS && store.kind == QZ_DATA_DATA) status = complete_ping(verbose, d, store, error);
  // Kind and error are passed on after a failure as well, since the store may still hold a ping.
  d->new_kind = store.kind;
  d->new_error = *error;
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_alm_reson7k3(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->work_area_size = 0;
  // The status is held back until all slots are set: qzr_dem_reson7k3 tests the pointers, and must
  // find null and not leftovers even if this allocation failed.
  int status = qzsys_reson7k3_alloc(verbose, d, &d->own_store, error);
  saved(d, kAssemblingPing) = -1;
  for (SaveInt i : {kHeldRecord, kRecordType, kLastRecordType, kBufferAlloc, kRecordSize, kSkipReports, kRecordDevice,
                    kRecordEnumerator, kFileHeaderCount, kCatalogNext, kCatalogPointer, kFileHeaderChecksum})
    saved(d, i) = 0;
  saved(d, kPixelSize) = 0.0;
  saved(d, kSwathWidth) = 0.0;
  // Null pointers and a size of 0 are also the state from which grow_buffers makes its first
  // allocation.
  saved_ptr(d, kBuffer) = nullptr;
  saved_ptr(d, kHeldBuffer) = nullptr;
  saved_ptr(d, kPlatform) = nullptr;
  for (SaveInt i : {kPlatformBuilt, kNavSource, kSensorDepthSource, kHeadingSource, kAttitudeSource, kAltitudeSource,
                    kStreamSized})
    saved(d, i) = 0;
  if (status != QZ_SUCCESS) return status;
  if (grow_buffers(d, kInitialBuffer, error) == nullptr) return QZ_FAILURE;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_dem_reson7k3(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int catalog_error = QZ_ERROR_NONE;
  // Must run before anything is freed, as it is given the descriptor with its store still in
  // place. Its error is kept apart so that the frees below cannot overwrite it.
  const int catalog_status =
      d->file_mode == 1 && d->own_store != nullptr ? finish_catalog(verbose, d, &catalog_error) : QZ_SUCCESS;
  int status = QZ_SUCCESS;
  if (d->own_store != nullptr) status = qzsys_reson7k3_deall(verbose, d, &d->own_store, error);
  // Each free replaces the status before it, and the frees go on after a failure so that one bad
  // step does not keep the other blocks allocated.
  if (saved_ptr(d, kBuffer) != nullptr) status = QZ_FREED(verbose, &saved_ptr(d, kBuffer), error);
  if (saved_ptr(d, kHeldBuffer) != nullptr) status = QZ_FREED(verbose, &saved_ptr(d, kHeldBuffer), error);
  if (saved_ptr(d, kPlatform) != nullptr) {
    // The result of freeing the platform model is dropped on purpose and does not alter the status
    // of the close.
    int platform_error = QZ_ERROR_NONE;
    qz_platform_deall(verbose, &saved_ptr(d, kPlatform), &platform_error);
  }
  // Keeps the recorded size in step with the buffers, which are gone.
  saved(d, kBufferAlloc) = 0;
  // The catalog that did not reach the file is the close's failure.
  if (catalog_status != QZ_SUCCESS) {
    *error = catalog_error;
    return QZ_FAILURE;
  }
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
