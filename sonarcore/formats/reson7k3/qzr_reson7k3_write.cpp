// Format 89 writing road: a File Header opens the file, comments handed in
// before it follow it, a ping goes out as its frames in fixed order, any
// other store as its one frame; every frame that reaches the file is
// recorded in the catalog written at close.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/reson7k/r7k_frame.hpp"
#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::reson7k3 {

// Encodes a record kept as raw bytes: a header built from m.header, then the bytes unchanged, then
// finish_frame to close it. size is 0 on every failure before that last step.
int write_raw(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k3_raw &m, int *size,
              int *error) {
  *size = 0;
  if (verbose >= 2) qzsys_reson7k3_print_header(verbose, &m.header, error);
  // Summed in size_t and checked against INT32_MAX before the casts to int below, as index and
  // size are counted in int.
  const std::size_t length = qz::r7k::kMinFrameBytes + static_cast<std::size_t>(m.nbytes);
  if (length > INT32_MAX) {
    *error = QZ_ERROR_WRONG_FORMAT;
    return QZ_FAILURE;
  }
  // Optional data that the kept bytes cannot hold is not written.
  if (m.header.OptionalDataOffset != 0 &&
      (m.header.OptionalDataOffset < qz::r7k::kHeaderBytes || m.header.OptionalDataOffset > 64 + m.nbytes)) {
    // Both fields are cleared together, so that no identifier names data that is not there. With
    // nbytes 100 an offset of 164 is kept and 165 is cleared.
    m.header.OptionalDataOffset = 0;
    m.header.OptionalDataIdentifier = 0;
  }
  if (!grow_buffer(verbose, bufferalloc, bufferptr, length, error)) return QZ_FAILURE;
  // Read back after the growth, which may have moved the buffer.
  unsigned char *buffer = *bufferptr;
  int index = 0;
  qzr_reson7k3_wr_header(verbose, buffer, &index, &m.header, error);
  if (m.nbytes > 0) std::memcpy(buffer + index, m.bytes, m.nbytes);
  index += static_cast<int>(m.nbytes);
  return finish_frame(buffer, index, static_cast<int>(length), __FILE__, __LINE__, size, error);
}

}  // namespace qz::reson7k3

namespace {

using namespace qz::reson7k3;

using Encoder = int (*)(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k3 &store, int *size,
                        int *error);

// Puts the encoded frame into the file, then records it in the catalog, so
// the catalog lists only frames that are in the file.
int put_frame(int verbose, qz_io_descriptor *d, qzsys_reson7k3 &store, const qzsys_reson7k3_header &header, int size,
              int *error) {
  // kBuffer already points at the new frame here, because write_frame stores the pointer back
  // before it calls this.
  std::size_t n = static_cast<std::size_t>(size);
  const int status =
      qz_fileio_put(verbose, d, static_cast<const char *>(saved_ptr(d, kBuffer)), &n, error);
  if (status != QZ_SUCCESS) {
    // Some of it may be in the file: where the file ends is asked again.
    static_cast<qzsys_reson7k3 *>(d->own_store)->FileCatalog.FileCatalog_write.written_end_known = false;
    return status;
  }
  return qzr_reson7k3_FileCatalog_update(verbose, d, &store, size, &header, error);
}

// Shared path of a frame: the encoder fills the descriptor's own buffer, which is reused from
// frame to frame, then put_frame writes and records it. header must refer to the member being
// encoded and not to a copy, as it is read after the encoder has changed it.
template <typename Encode>
int write_frame(int verbose, qz_io_descriptor *d, qzsys_reson7k3 &store, const qzsys_reson7k3_header &header,
                Encode &&encode, int *error) {
  int size = 0;
  auto *buffer = static_cast<unsigned char *>(saved_ptr(d, kBuffer));
  const int status = encode(&saved(d, kBufferAlloc), &buffer, &size);
  // Stored back before the status is tested: an encoder can move the buffer and then fail, and the
  // old pointer would be stale.
  saved_ptr(d, kBuffer) = buffer;
  if (status != QZ_SUCCESS) return status;
  return put_frame(verbose, d, store, header, size, error);
}

// Looks for the encoder in three steps: 7051 by name, then a codec, then the raw member through
// write_raw. A type found in none of them fails before anything reaches the file.
int write_member(int verbose, qz_io_descriptor *d, qzsys_reson7k3 &store, uint32_t type, int *error) {
  if (type == 7051)
    return write_frame(verbose, d, store, store.SystemEventMessage.header,
                       [&](int *alloc, unsigned char **buf, int *size) {
                         return qzr_reson7k3_wr_SystemEventMessage(verbose, alloc, buf, &store, size, error);
                       }, error);
  if (const RecordCodec *codec = record_codec(type); codec != nullptr)
    return write_frame(verbose, d, store, *codec->header(store),
                       [&](int *alloc, unsigned char **buf, int *size) {
                         return codec->write(verbose, alloc, buf, &store, size, error);
                       }, error);
  qzsys_reson7k3_raw *m = raw_member(store, type);
  if (m == nullptr) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return QZ_FAILURE;
  }
  return write_frame(verbose, d, store, m->header,
                     [&](int *alloc, unsigned char **buf, int *size) {
                       return write_raw(verbose, alloc, buf, *m, size, error);
                     }, error);
}

// Builds the header for a file whose first store brings none of its own. Starting from an empty
// value keeps out whatever an earlier File Header left in the store.
void default_file_header(qzsys_reson7k3_FileHeader &fh) {
  fh = qzsys_reson7k3_FileHeader{};
  fh.header.Version = 5;
  fh.header.Offset = 60;
  fh.header.SyncPattern = 0x0000FFFF;
  fh.header.OptionalDataIdentifier = 7300;
  fh.header.RecordVersion = 1;
  fh.header.RecordType = 7200;
  fh.header.DeviceId = 7000;
  fh.header.Reserved2 = 1;
  fh.version = 1;
}

// Keeps a comment until the File Header is written; none is dropped.
int hold_comment(int verbose, qzsys_reson7k3 &own, const qzsys_reson7k3_SystemEventMessage &m, int *error) {
  if (own.n_saved_comments >= own.saved_comments_alloc) {
    // Doubles: a fixed step copied every comment held so far again and again.
    const int room = static_cast<int>(std::min<long long>(
        INT_MAX / kReson7k3CommentLength, std::max(100LL, 2LL * std::max(own.saved_comments_alloc, 0))));
    // The room goes 0, 100, 200, 400 and so on up to INT_MAX / kReson7k3CommentLength. At that
    // limit it no longer exceeds the held count, and the comment is refused instead of being
    // written past the array.
    if (room <= own.n_saved_comments) return *error = QZ_ERROR_NO_MEMORY, QZ_FAILURE;
    if (QZ_REALLOCD(verbose, static_cast<std::size_t>(room) * kReson7k3CommentLength, &own.saved_comments, error) !=
        QZ_SUCCESS) {
      own.saved_comments_alloc = 0;
      own.n_saved_comments = 0;
      return QZ_FAILURE;
    }
    own.saved_comments_alloc = room;
  }
  char *slot = own.saved_comments[own.n_saved_comments++];
  std::size_t n = 0;
  // Stops at the given length, at a NUL or one short of the slot, whichever comes first, so the
  // NUL below fits. A null message is held as an empty text.
  if (m.message != nullptr)
    while (n < m.message_length && n + 1 < kReson7k3CommentLength && m.message[n] != '\0') ++n;
  if (n > 0) std::memcpy(slot, m.message, n);
  slot[n] = '\0';
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Writes the File Header, from the store if it holds a 7200 record and from defaults otherwise,
// then sends the held comments as 7051 frames. They come from own_store but are built in
// store.SystemEventMessage, so its earlier content is overwritten when there are any.
int write_file_header(int verbose, qz_io_descriptor *d, qzsys_reson7k3 &store, int *error) {
  if (store.type != 7200) default_file_header(store.FileHeader);
  // Taken before the write, since afterwards the position is past the header. Without a file
  // pointer it is -1, and no catalog pointer is kept.
  const long at = d->qzfp != nullptr ? std::ftell(d->qzfp) : -1;
  int status = write_frame(verbose, d, store, store.FileHeader.header,
                           [&](int *alloc, unsigned char **buf, int *size) {
                             return qzr_reson7k3_wr_FileHeader(verbose, alloc, buf, &store, size, error);
                           }, error);
  if (status != QZ_SUCCESS) return status;
  // Only the File Header that opens the file gets the catalog pointer.
  if (saved(d, kFileHeaderCount) == 0 && at == 0) {
    saved(d, kCatalogPointer) = static_cast<int>(store.FileHeader.header.OptionalDataOffset);
    const auto *buffer = static_cast<const unsigned char *>(saved_ptr(d, kBuffer));
    // Read back from the encoded frame, which is still in the buffer: the little-endian 32-bit
    // value right behind 12 bytes of optional data.
    saved(d, kFileHeaderChecksum) =
        static_cast<int>(qz::get_le<uint32_t>(buffer + store.FileHeader.header.OptionalDataOffset + 12));
  }
  // Counted as soon as the header is in the file, so that a later call does not write another one
  // even if a comment below fails.
  saved(d, kFileHeaderCount)++;

  auto &own = *static_cast<qzsys_reson7k3 *>(d->own_store);
  auto &m = store.SystemEventMessage;
  for (int i = 0; i < own.n_saved_comments; ++i) {
    const char *text = own.saved_comments[i];
    // The length includes the NUL, so "abc" gives 4. It is cut at 1023, and the last byte counted
    // is set to NUL either way.
    const std::size_t length = std::strlen(text) + 1;
    // Held comments take their time and device from the File Header, not from the header they were
    // handed in with.
    m.header = store.FileHeader.header;
    m.header.RecordType = 7051;
    m.header.OptionalDataOffset = 0;
    m.header.OptionalDataIdentifier = 0;
    m.serial_number = 0;
    m.event_id = 1;
    m.event_identifier = 0;
    m.message_length = static_cast<uint16_t>(length < 1023 ? length : 1023);
    if (m.message_alloc < kReson7k3CommentLength) {
      if (QZ_REALLOCD(verbose, kReson7k3CommentLength, &m.message, error) != QZ_SUCCESS) {
        m.message_alloc = 0;
        m.message_length = 0;
        continue;
      }
      m.message_alloc = kReson7k3CommentLength;
    }
    std::memcpy(m.message, text, m.message_length - 1u);
    m.message[m.message_length - 1u] = '\0';
    status = write_member(verbose, d, store, 7051, error);
    if (status != QZ_SUCCESS) return status;
  }
  own.n_saved_comments = 0;
  return QZ_SUCCESS;
}

// Frames of a ping, in the order they are written.
constexpr uint32_t kPingOrder[] = {7000, 7002, 7004, 7006, 7007, 7008, 7009, 7010, 7011, 7012, 7017,
                                   7018, 7027, 7028, 7041, 7042, 7047, 7048, 7057, 7058, 7503, 3199};

// Types that go out as one frame from a store that is not a ping. qzr_reson7k3_wr_data refuses a
// type missing here even if write_member could encode it, so a new record type needs an entry here
// or in kPingOrder.
bool writes_alone(uint32_t t) {
  return (t >= 1000 && t <= 1017) || t == 1020 || t == 1022 || t == 2004 || t == 3001 || t == 7001 || t == 7003 ||
         (t >= 7021 && t <= 7023) || t == 7030 || t == 7031 || (t >= 7050 && t <= 7055) || t == 7059 || t == 7400 ||
         t == 7500 || t == 7501 || t == 7502 || t == 7504 || t == 7510 || t == 7511 || (t >= 7610 && t <= 7614);
}

}  // namespace

extern "C" {

// Encodes a header at buffer + *index and moves index past it. Version, offset and sync pattern
// are forced, in the caller's header too, whatever a read left there; the other fields go out as
// given. The buffer must already have room for kHeaderBytes at that point.
int qzr_reson7k3_wr_header(int verbose, unsigned char *buffer, int *index, qzsys_reson7k3_header *h, int *error) try {
  h->Version = 5;
  h->Offset = 60;
  h->SyncPattern = 0x0000FFFF;
  if (verbose >= 2) qzsys_reson7k3_print_header(verbose, h, error);
  r7k_drf w{};
  w.protocol_ver = h->Version;
  w.offset = h->Offset;
  w.sync_pattern = h->SyncPattern;
  w.size = h->Size;
  w.opt_data_offset = h->OptionalDataOffset;
  w.opt_data_id = h->OptionalDataIdentifier;
  w._7ktime.year = h->s7kTime.Year;
  w._7ktime.day = h->s7kTime.Day;
  w._7ktime.seconds = h->s7kTime.Seconds;
  w._7ktime.hours = h->s7kTime.Hours;
  w._7ktime.minutes = h->s7kTime.Minutes;
  w.record_version = h->RecordVersion;
  w.record_type_id = h->RecordType;
  w.device_id = h->DeviceId;
  // The numbering is one apart on the two sides: Reserved goes to reserved0, Reserved2 to
  // reserved1, and so on.
  w.reserved0 = h->Reserved;
  w.sys_enumerator = h->SystemEnumerator;
  w.reserved1 = h->Reserved2;
  w.flags = h->Flags;
  w.reserved2 = h->Reserved3;
  w.reserved3 = h->Reserved4;
  w.total_frag_recs = h->FragmentedTotal;
  w.frag_number = h->FragmentNumber;
  qz::r7k::encode_drf(buffer + *index, w);
  *index += static_cast<int>(qz::r7k::kHeaderBytes);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &own = *static_cast<qzsys_reson7k3 *>(d->own_store);
  *error = QZ_ERROR_NONE;
  // Kept in locals because the steps below may change both fields in the store while they write
  // other frames.
  const int kind = store.kind;
  const auto type = static_cast<uint32_t>(store.type);

  // The first store that is not a comment brings out a File Header ahead of itself. A 7200 store
  // is the header itself, so nothing is left to write after it.
  if (type == 7200 || (saved(d, kFileHeaderCount) == 0 && kind != QZ_DATA_COMMENT)) {
    const int status = write_file_header(verbose, d, store, error);
    if (status != QZ_SUCCESS || type == 7200) return status;
    store.kind = kind;
    store.type = static_cast<int>(type);
  }
  if (kind == QZ_DATA_COMMENT && saved(d, kFileHeaderCount) == 0)
    return hold_comment(verbose, own, store.SystemEventMessage, error);

  if (kind == QZ_DATA_DATA) {
    // Refused whole before any of its frames reaches the file.
    if (store.has_RawDetection != 0 && !beams_readable(store.RawDetection)) {
      *error = QZ_ERROR_WRONG_FORMAT;
      return QZ_FAILURE;
    }
    // The table decides the sequence, not the order in which the records were read. A ping with no
    // flag set writes nothing and still succeeds.
    for (const uint32_t t : kPingOrder) {
      const int *flag = ping_flag(store, t);
      if (flag == nullptr || *flag == 0) continue;
      // Follows the frame being written, so after a ping the store is left with the type of the
      // last one.
      store.type = static_cast<int>(t);
      const int status = write_member(verbose, d, store, t, error);
      if (status != QZ_SUCCESS) return status;
    }
    return QZ_SUCCESS;
  }
  // A catalog read from another file lists that file's offsets, so it is accepted but not passed
  // on.
  if (type == 7300) return QZ_SUCCESS;
  // From here the type alone decides, so a comment handed in after the File Header must carry type
  // 7051.
  if (!writes_alone(type)) {
    std::fprintf(stderr, "call nothing bad kind: %d type %x\n", kind, static_cast<unsigned>(type));
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return QZ_FAILURE;
  }
  return write_member(verbose, d, store, type, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_reson7k3(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return qzr_reson7k3_wr_data(verbose, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_rd_SystemEventMessage(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try {
  auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);
  auto &m = store.SystemEventMessage;
  int index = 0;
  qzr_reson7k3_rd_header(verbose, buffer, &index, &m.header, error);
  // Starts at Offset + 4 from the start of the frame: with an Offset of 60 that is byte 64, right
  // behind the header.
  auto c = qz::r7k::Cursor::over(buffer, m.header.Size, static_cast<std::size_t>(m.header.Offset) + 4);
  uint16_t length = 0;
  c >> m.serial_number >> m.event_id >> length >> m.event_identifier;
  // A text length that runs past the frame is refused before the array is grown. Setting kind to 0
  // keeps the store from showing the kind of an earlier record.
  if (!c.ok() || !c.fits(length, 1)) {
    m.message_length = 0;
    store.kind = 0;
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  // The room always holds the text and its NUL.
  if (m.message_alloc < static_cast<uint32_t>(length) + 1) {
    if (QZ_REALLOCD(verbose, static_cast<std::size_t>(length) + 1, &m.message, error) != QZ_SUCCESS) {
      m.message_alloc = 0;
      m.message_length = 0;
      store.kind = 0;
      return QZ_FAILURE;
    }
    // The room counts the NUL: a text of 10 bytes records 11.
    m.message_alloc = static_cast<uint32_t>(length) + 1;
  }
  m.message_length = length;
  c.bytes(m.message, length);
  m.message[length] = '\0';
  store.kind = QZ_DATA_COMMENT;
  store.type = 7051;
  set_time(m.header.s7kTime, store.time_i, &store.time_d);
  if (verbose >= 2) qzsys_reson7k3_print_SystemEventMessage(verbose, &m, error);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzr_reson7k3_wr_SystemEventMessage(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,
                                       int *size, int *error) try {
  auto &m = static_cast<qzsys_reson7k3 *>(store_ptr)->SystemEventMessage;
  *size = 0;
  // A length beyond the text held would write bytes the store does not have.
  if (m.message_length > 0 && (m.message == nullptr || m.message_length > m.message_alloc)) {
    *error = QZ_ERROR_WRONG_FORMAT;
    return QZ_FAILURE;
  }
  // 82 is 64 bytes of header, 14 for the four fixed fields and 4 for the checksum, so a text of 5
  // bytes makes a frame of 87.
  const int length = 82 + m.message_length;
  // The frame ends with the text, so an offset left from a header that was read would point at
  // data not written.
  m.header.OptionalDataOffset = 0;
  m.header.OptionalDataIdentifier = 0;
  if (verbose >= 2) qzsys_reson7k3_print_SystemEventMessage(verbose, &m, error);
  if (!grow_buffer(verbose, bufferalloc, bufferptr, static_cast<std::size_t>(length), error)) return QZ_FAILURE;
  unsigned char *buffer = *bufferptr;
  int index = 0;
  qzr_reson7k3_wr_header(verbose, buffer, &index, &m.header, error);
  // The fields go out in the order qzr_reson7k3_rd_SystemEventMessage reads them, with the length
  // ahead of event_identifier; a change here must be made there too.
  qz::Writer w(buffer + index, 1);
  w.write(m.serial_number);
  w.write(m.event_id);
  w.write(m.message_length);
  w.write(m.event_identifier);
  if (m.message_length > 0) w.bytes(m.message, m.message_length);
  return finish_frame(buffer, static_cast<int>(w.pos() - buffer), length, __FILE__, __LINE__, size, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k3_print_SystemEventMessage(int verbose, const qzsys_reson7k3_SystemEventMessage *m, int *error) try {
  const char *p = "dbg2  ";
  qzsys_reson7k3_print_header(verbose, &m->header, error);
  std::fprintf(stderr, "%sStructure Contents:\n", p);
  std::fprintf(stderr, "%s     serial_number:              %llu\n", p, static_cast<unsigned long long>(m->serial_number));
  std::fprintf(stderr, "%s     event_id:                   %d\n", p, m->event_id);
  std::fprintf(stderr, "%s     message_length:             %d\n", p, m->message_length);
  std::fprintf(stderr, "%s     event_identifier:           %d\n", p, m->event_identifier);
  std::fprintf(stderr, "%s     message_alloc:              %d\n", p, static_cast<int>(m->message_alloc));
  // The precision limits the print to message_length bytes, as the text need not have a NUL within
  // them.
  std::fprintf(stderr, "%s     message:                    %.*s\n", p,
               m->message != nullptr ? static_cast<int>(m->message_length) : 0, m->message != nullptr ? m->message : "");
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
