// File handles, record framing and the public read/write entry points.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include <unistd.h>

#include "internal.hpp"

namespace qzgsf {

namespace {

// Held per thread, so an error raised on one thread never replaces the code another thread is
// about to fetch.
thread_local int last_error = GSF_OK;

// Guards the slots only, not the File objects they point to.
std::mutex table_mutex;
// Slot i belongs to handle i + 1, so 0 is never a valid handle; a null slot is free.
std::array<std::unique_ptr<File>, GSF_MAX_OPEN_FILES> table;

// The second framing word splits into bit 31 (checksum present), bits 22 to 30 (reserved) and bits
// 0 to 21 (record id).
constexpr std::uint32_t kChecksumBit = 0x80000000u;
constexpr std::uint32_t kIdMask = 0x003FFFFFu;
constexpr std::uint32_t kReservedMask = 0x7FC00000u;
constexpr size_t kStreamBuffer = 1 << 16;  // writing
constexpr size_t kReadBlock = 1 << 18;

// The pointer outlives the lock, so callers must not close a handle while another thread is still
// reading or writing through it.
File *lookup(int handle) {
  std::lock_guard<std::mutex> lock(table_mutex);
  if (handle < 1 || handle > GSF_MAX_OPEN_FILES) return nullptr;
  return table[handle - 1].get();
}

// Makes k bytes available at f.in_pos, reading in large blocks straight into
// the handle's buffer.  GSF_OK, GSF_ERR_EOF when the file ends first (with
// whatever was there left available), or GSF_ERR_READ.
int fill(File &f, size_t k) {
  if (f.in_len - f.in_pos >= k) return GSF_OK;
  const size_t have = f.in_len - f.in_pos;
  // Moving the unread bytes to the front invalidates pointers into the buffer, which is why a
  // record body lasts only until the next read.
  if (f.in_pos) {
    std::memmove(f.in.get(), f.in.get() + f.in_pos, have);
    f.in_pos = 0;
    f.in_len = have;
  }
  // The unread bytes start at offset 0 by now, so copying in_len bytes keeps them all.
  if (f.in_size < k) {
    const size_t size = std::max(k, kReadBlock);
    auto grown = std::make_unique_for_overwrite<unsigned char[]>(size);
    if (f.in_len) std::memcpy(grown.get(), f.in.get(), f.in_len);
    f.in = std::move(grown);
    f.in_size = size;
  }
  while (f.in_len < k) {
    // Asks for all the free space, so one call may bring in several records and later fills return
    // at once. That space is never zero here (in_len < k <= in_size), so a result of 0 does mean
    // end of file.
    const ssize_t n = ::read(f.fd, f.in.get() + f.in_len, f.in_size - f.in_len);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return GSF_ERR_READ;
    if (n == 0) return GSF_ERR_EOF;
    f.in_len += static_cast<size_t>(n);
  }
  return GSF_OK;
}

// Frames the next record; its body stays valid in the handle's buffer until
// the next read.  Returns GSF_OK, GSF_ERR_EOF on a clean end, or the framing
// error.
int read_frame(File &f, std::uint32_t *idword, const unsigned char **body, size_t *size, size_t *consumed) {
  int err = fill(f, 8);
  if (err == GSF_ERR_EOF) {
    // No leftover bytes means the file ended on a record boundary; 1 to 7 leftover bytes are a
    // cut-off frame.
    const bool clean = f.in_len == f.in_pos;
    f.in_pos = f.in_len;
    return clean ? GSF_ERR_EOF : GSF_ERR_TRUNCATED;
  }
  if (err != GSF_OK) return err;
  const unsigned char *head = f.in.get() + f.in_pos;
  const std::uint32_t n = load_be32(head);
  *idword = load_be32(head + 4);
  size_t frame = 8;
  if (*idword & kChecksumBit) frame = 12;
  // The smallest real record (header) has 12 data bytes; nothing may exceed
  // the size every reader accepts.
  // Bodies are padded to four bytes, except by writers of version 1 files.
  if (n + (frame - 8) <= 8 || n > GSF_MAX_RECORD_SIZE || (f.major >= 2 && n % 4 != 0)) {
    // Steps over the framing alone, as the size cannot be used to find the next record. The min
    // matters because only 8 bytes are sure to be buffered while frame may be 12.
    f.in_pos += std::min(frame, f.in_len - f.in_pos);
    return GSF_ERR_RECORD_SIZE;
  }
  // in_pos still points at the framing, so the request covers it too: n = 20 with a checksum asks
  // for 32 bytes. The buffer may move here, so head is stale afterwards and body is computed
  // afresh.
  err = fill(f, frame + n);
  if (err != GSF_OK) {
    // Drops the partial record, so after a truncation the next call sees a clean end of file.
    f.in_pos = f.in_len;
    return err == GSF_ERR_EOF ? GSF_ERR_TRUNCATED : err;
  }
  *body = f.in.get() + f.in_pos + frame;
  *size = n;
  *consumed = frame + n;
  f.in_pos += frame + n;
  return GSF_OK;
}

int write_record(File &f, int id, gsfRecords *r) {
  // Encode into the handle's buffer so steady writing does not allocate.
  std::vector<unsigned char> &body = f.buf;
  // Discards the previous record but keeps the vector's capacity.
  body.assign(8, 0);  // framing, filled below
  Out out(body);
  int err = encode_record(f, id, r, out);
  // Nothing has reached the stream yet, so a record that fails to encode leaves the file
  // unchanged.
  if (err != GSF_OK) return err;
  while (body.size() % 4) body.push_back(0);
  // Counts the padding but not the framing: 22 encoded bytes make 30 with framing, are padded to
  // 32, and give 24 here.
  size_t data = body.size() - 8;
  if (data > GSF_MAX_RECORD_SIZE) return GSF_ERR_TOO_LONG;
  out.put_u32_at(0, static_cast<std::uint32_t>(data));
  out.put_u32_at(4, static_cast<std::uint32_t>(id));
  if (std::fwrite(body.data(), 1, body.size(), f.fp) != body.size()) return GSF_ERR_WRITE;
  f.record_count++;
  return GSF_OK;
}

// The flag is set only on success, so a failed header is tried again by the next write or by
// gsfClose.
int write_header_once(File &f) {
  if (f.header_written) return GSF_OK;
  gsfRecords *none = nullptr;
  int err = write_record(f, GSF_RECORD_HEADER, none);
  if (err == GSF_OK) f.header_written = true;
  return err;
}

}  // namespace

void set_error(int code) {
  last_error = code;
}

// Call only from inside a catch handler: the bare throw rethrows the current exception to sort it
// by type, and with none active it would terminate the program.
int entry_failed() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc &) {
    set_error(GSF_ERR_NO_MEMORY);
  } catch (...) {
    set_error(GSF_ERR_INTERNAL);
  }
  return -1;
}

}  // namespace qzgsf

using namespace qzgsf;

// Successful open, close, read and write calls reset the code to GSF_OK, so fetch it before making
// another call on the same thread.
extern "C" int gsfLastError(void) {
  return last_error;
}

// Returns string literals, never null, so the caller must not free them.
extern "C" const char *gsfErrorText(int code) {
  switch (code) {
    case GSF_OK:
      return "no error";
    case GSF_ERR_OPEN:
      return "cannot open file";
    case GSF_ERR_BAD_MODE:
      return "unsupported open mode";
    case GSF_ERR_NOT_GSF:
      return "not a GSF file";
    case GSF_ERR_BAD_HANDLE:
      return "bad GSF handle";
    case GSF_ERR_TOO_MANY_FILES:
      return "too many open GSF files";
    case GSF_ERR_EOF:
      return "end of file";
    case GSF_ERR_TRUNCATED:
      return "partial record at end of file";
    case GSF_ERR_RECORD_SIZE:
      return "invalid record size";
    case GSF_ERR_DECODE:
      return "record contents inconsistent with its size";
    case GSF_ERR_READ:
      return "read error";
    case GSF_ERR_WRITE:
      return "write error";
    case GSF_ERR_NO_MEMORY:
      return "out of memory";
    case GSF_ERR_UNKNOWN_RECORD:
      return "record id cannot be written";
    case GSF_ERR_SCALE:
      return "missing or invalid scale factor";
    case GSF_ERR_RANGE:
      return "value does not fit its field";
    case GSF_ERR_TOO_LONG:
      return "text or count too long for the record";
    case GSF_ERR_BAD_ARGUMENT:
      return "bad argument";
    case GSF_ERR_INTERNAL:
      return "internal error";
    default:
      return "unknown error";
  }
}

extern "C" int gsfOpen(const char *filename, int mode, int *handle) try {
  // Cleared first, so every later failure leaves a value that lookup rejects.
  if (handle) *handle = 0;
  if (!filename || !handle) {
    set_error(GSF_ERR_BAD_ARGUMENT);
    return -1;
  }
  if (mode != GSF_CREATE && mode != GSF_READONLY) {
    set_error(GSF_ERR_BAD_MODE);
    return -1;
  }
  auto f = std::make_unique<File>();
  f->mode = mode;
  f->fp = std::fopen(filename, mode == GSF_CREATE ? "wb" : "rb");
  if (!f->fp) {
    set_error(GSF_ERR_OPEN);
    return -1;
  }
  if (mode == GSF_READONLY) {
    // The first record must be a header naming the version; it is read again
    // as the first record.
    f->fd = fileno(f->fp);
    std::uint32_t idword = 0;
    const unsigned char *body = nullptr;
    size_t size = 0, consumed = 0;
    int err = read_frame(*f, &idword, &body, &size, &consumed);
    // The version parsed here decides whether read_frame demands four-byte padding.
    if (err != GSF_OK || (idword & kIdMask) != GSF_RECORD_HEADER ||
        !parse_version(reinterpret_cast<const char *>(body), size, &f->major, &f->minor)) {
      std::fclose(std::exchange(f->fp, nullptr));
      set_error(GSF_ERR_NOT_GSF);
      return -1;
    }
    // Rewinding in memory is enough, as the header frame still sits at the start of the buffer.
    // gsfRead then counts it as record 1.
    f->in_pos = 0;
  } else {
    // Must come before any other operation on the stream.
    std::setvbuf(f->fp, nullptr, _IOFBF, kStreamBuffer);
  }
  std::lock_guard<std::mutex> lock(table_mutex);
  for (int i = 0; i < GSF_MAX_OPEN_FILES; i++) {
    if (!table[i]) {
      table[i] = std::move(f);
      *handle = i + 1;
      set_error(GSF_OK);
      return 0;
    }
  }
  std::fclose(std::exchange(f->fp, nullptr));
  set_error(GSF_ERR_TOO_MANY_FILES);
  return -1;
}
QZGSF_ENTRY_CATCH

extern "C" int gsfClose(int handle) try {
  std::unique_ptr<File> f;
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    if (handle < 1 || handle > GSF_MAX_OPEN_FILES || !table[handle - 1]) {
      set_error(GSF_ERR_BAD_HANDLE);
      return -1;
    }
    // Emptying the slot under the lock frees the handle at once, so a second close gets
    // GSF_ERR_BAD_HANDLE, and the slower file work runs unlocked.
    f = std::move(table[handle - 1]);
  }
  int err = GSF_OK;
  // A created file with no records still gets its header, so it is a GSF file.
  if (f->mode == GSF_CREATE) err = write_header_once(*f);
  // Buffered data may only reach the file here, so a failed close counts as a write error unless
  // an earlier error is already held.
  if (std::fclose(std::exchange(f->fp, nullptr)) != 0 && err == GSF_OK) err = GSF_ERR_WRITE;
  set_error(err);
  return err == GSF_OK ? 0 : -1;
}
QZGSF_ENTRY_CATCH

extern "C" int gsfRead(int handle, int desiredRecord, gsfDataID *dataID, gsfRecords *rptr, unsigned char *buf,
                       int max_size) try {
  File *f = lookup(handle);
  if (!f || f->mode != GSF_READONLY) {
    set_error(GSF_ERR_BAD_HANDLE);
    return -1;
  }
  if (!dataID || !rptr || desiredRecord < 0) {
    set_error(GSF_ERR_BAD_ARGUMENT);
    return -1;
  }
  for (;;) {
    std::uint32_t idword = 0;
    const unsigned char *body = nullptr;
    size_t size = 0, consumed = 0;
    int err = read_frame(*f, &idword, &body, &size, &consumed);
    if (err != GSF_OK) {
      set_error(err);
      return -1;
    }
    // Skipped records count too, so record_number is the position in the file, not among the
    // matches.
    f->record_count++;
    int id = static_cast<int>(idword & kIdMask);
    if (desiredRecord != GSF_NEXT_RECORD && id != desiredRecord && id != GSF_RECORD_HEADER &&
        id != GSF_RECORD_SWATH_BATHYMETRY_PING)
      continue;  // headers and pings still pass through: they carry state
    dataID->checksumFlag = (idword & kChecksumBit) ? 1 : 0;
    dataID->reserved = static_cast<int>((idword & kReservedMask) >> 22);
    dataID->recordID = id;
    dataID->record_number = f->record_count;
    // Copies the body without its framing, silently cut to max_size.
    if (buf && max_size > 0) std::memcpy(buf, body, std::min(size, static_cast<size_t>(max_size)));
    // Ids we do not know come back undecoded: the caller decides.
    err = decode_record(*f, id, body, size, rptr);
    // The record is already consumed, so the next call goes on with the one after it.
    if (err != GSF_OK) {
      set_error(err);
      return -1;
    }
    // A header or ping that was not asked for has now updated the handle's state, so the search
    // goes on; rptr may have been overwritten meanwhile.
    if (desiredRecord != GSF_NEXT_RECORD && id != desiredRecord) continue;
    set_error(GSF_OK);
    return static_cast<int>(consumed);
  }
}
QZGSF_ENTRY_CATCH

extern "C" int gsfWrite(int handle, gsfDataID *dataID, gsfRecords *rptr) try {
  File *f = lookup(handle);
  if (!f || f->mode != GSF_CREATE) {
    set_error(GSF_ERR_BAD_HANDLE);
    return -1;
  }
  if (!dataID || !rptr) {
    set_error(GSF_ERR_BAD_ARGUMENT);
    return -1;
  }
  int id = dataID->recordID;
  if (id < GSF_RECORD_HEADER || id > GSF_RECORD_ATTITUDE) {
    set_error(GSF_ERR_UNKNOWN_RECORD);
    return -1;
  }
  int err = GSF_OK;
  // The first header comes from write_header_once, which ignores rptr; a later header is encoded
  // from rptr like other records.
  if (id == GSF_RECORD_HEADER && !f->header_written) {
    err = write_header_once(*f);
  } else {
    err = write_header_once(*f);
    if (err == GSF_OK) err = write_record(*f, id, rptr);
  }
  if (err != GSF_OK) {
    set_error(err);
    return -1;
  }
  dataID->record_number = f->record_count;
  set_error(GSF_OK);
  // The buffer holds the last record with framing and padding; a header written automatically
  // before it is not included.
  return static_cast<int>(f->buf.size());
}
QZGSF_ENTRY_CATCH
