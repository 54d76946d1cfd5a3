// Format 88 driver internals: the driver's saved state in the descriptor,
// the record readers' and writers' signatures, the common reading and
// writing steps, and one field-table walker shared by reader, writer and
// dump of a record.
#ifndef SONARCORE_FORMATS_RESON7K_QZR_RESON7KR_HPP
#define SONARCORE_FORMATS_RESON7K_QZR_RESON7KR_HPP

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <bit>
#include <climits>
#include <type_traits>

#include "sonarcore/formats/reson7k/r7k_frame.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_reson7k.h"

// Record readers take one whole record (header at byte 0, `size` bytes as the
// header says); writers encode into the growable write buffer.
using qzr_reson7kr_reader_t = int (*)(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error);
using qzr_reson7kr_writer_t = int (*)(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k *store,
                                      int *size, int *error);

extern "C" {
int qzr_alm_reson7kr(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_reson7kr(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_reson7kr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_reson7kr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_reson7kr_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_reson7kr_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_reson7kr_chk_header(int verbose, void *sonarcore_ptr, const unsigned char *buffer, int *recordid, int *deviceid,
                            unsigned short *enumerator, int *size);
int qzr_reson7kr_chk_pingnumber(int verbose, int recordid, const unsigned char *buffer, int *ping_number);
int qzr_reson7kr_rd_header(int verbose, const unsigned char *buffer, int *index, qzsys_reson7k_header *header,
                           int *error);
int qzr_reson7kr_wr_header(int verbose, unsigned char *buffer, int *index, qzsys_reson7k_header *header, int *error);
}

// Reader and writer of one record type.
#define QZR_RESON7KR_CODEC(name)                                                                                     \
  extern "C" int qzr_reson7kr_rd_##name(int verbose, const unsigned char *buffer, qzsys_reson7k *store, int *error); \
  extern "C" int qzr_reson7kr_wr_##name(int verbose, int *bufferalloc, unsigned char **bufferptr,                    \
                                        qzsys_reson7k *store, int *size, int *error)

QZR_RESON7KR_CODEC(fileheader);
QZR_RESON7KR_CODEC(volatilesonarsettings);
QZR_RESON7KR_CODEC(remotecontrolsettings);
QZR_RESON7KR_CODEC(v2detectionsetup);
QZR_RESON7KR_CODEC(reserved);
QZR_RESON7KR_CODEC(configuration);
QZR_RESON7KR_CODEC(matchfilter);
QZR_RESON7KR_CODEC(v2firmwarehardwareconfiguration);
QZR_RESON7KR_CODEC(beamgeometry);
QZR_RESON7KR_CODEC(calibration);
QZR_RESON7KR_CODEC(bathymetry);
QZR_RESON7KR_CODEC(backscatter);
QZR_RESON7KR_CODEC(beam);
QZR_RESON7KR_CODEC(verticaldepth);
QZR_RESON7KR_CODEC(tvg);
QZR_RESON7KR_CODEC(image);
QZR_RESON7KR_CODEC(v2pingmotion);
QZR_RESON7KR_CODEC(v2beamformed);
QZR_RESON7KR_CODEC(v2detection);
QZR_RESON7KR_CODEC(v2rawdetection);
QZR_RESON7KR_CODEC(v2snippet);
QZR_RESON7KR_CODEC(calibratedsnippet);
QZR_RESON7KR_CODEC(processedsidescan);
QZR_RESON7KR_CODEC(reference);
QZR_RESON7KR_CODEC(sensoruncal);
QZR_RESON7KR_CODEC(sensorcal);
QZR_RESON7KR_CODEC(position);
QZR_RESON7KR_CODEC(geodesy);
QZR_RESON7KR_CODEC(navigation);
QZR_RESON7KR_CODEC(customattitude);
QZR_RESON7KR_CODEC(motion);
QZR_RESON7KR_CODEC(rollpitchheave);
QZR_RESON7KR_CODEC(heading);
QZR_RESON7KR_CODEC(attitude);
QZR_RESON7KR_CODEC(tide);
QZR_RESON7KR_CODEC(altitude);
QZR_RESON7KR_CODEC(depth);
QZR_RESON7KR_CODEC(svp);
QZR_RESON7KR_CODEC(ctd);
QZR_RESON7KR_CODEC(surveyline);
QZR_RESON7KR_CODEC(rec1022);
QZR_RESON7KR_CODEC(fsdwsslo);
QZR_RESON7KR_CODEC(fsdwsshi);
QZR_RESON7KR_CODEC(fsdwsb);
QZR_RESON7KR_CODEC(bluefin);
QZR_RESON7KR_CODEC(installation);
QZR_RESON7KR_CODEC(v2bite);
QZR_RESON7KR_CODEC(v27kcenterversion);
QZR_RESON7KR_CODEC(v28kwetendversion);
QZR_RESON7KR_CODEC(systemeventmessage);
QZR_RESON7KR_CODEC(roll);
QZR_RESON7KR_CODEC(pitch);
QZR_RESON7KR_CODEC(soundvelocity);
QZR_RESON7KR_CODEC(absorptionloss);
QZR_RESON7KR_CODEC(spreadingloss);

namespace qz::reson7k {

// The driver keeps its state in the descriptor's saved values.
enum SaveInt : int {
  kPendingRecord,
  kAssemblingPing,
  kRecordPing,
  kRecordType,
  kLastRecordType,
  kBufferAlloc,
  kRecordSize,
  kSkipReports,
  kRecordDevice,
  kRecordEnumerator,
  kFileheaderCount,
  kReturnedPing,
};
enum SaveValue : int {
  kPixelSize,
  kSwathWidth,
  kFsdwTime,
  kFsdwInterval,
  kLastPingTime,
  kBuffer,
  kSavedBuffer,
  kRecordEnd,  // stream position after the record returned (integer)
};

inline constexpr int kInitialBuffer = 600000;

inline int &saved(qz_io_descriptor *d, SaveInt i) {
  return d->save_int[i];
}
inline double &saved(qz_io_descriptor *d, SaveValue i) {
  return d->save_value[i].d;
}
inline void *&saved_ptr(qz_io_descriptor *d, SaveValue i) {
  return d->save_value[i].p;
}

// Sets the store's time from a record header's 7k time.
void set_time_from_header(const qzsys_reson7k_header &h, int time_i[7], double *time_d);

// ---- field tables ----------------------------------------------------------
// A record's layout is one function template over a walker: the reader's
// walker decodes through a bounded cursor, the writer's encodes, the dump's
// prints. Texts and byte runs are fixed-width arrays.

struct Decode {
  qz::r7k::Cursor &c;
  template <typename T>
  void operator()(const char *, T &v) {
    if constexpr (std::is_array_v<T>)
      c.bytes(v, sizeof(T));
    else
      v = c.template get<T>();
  }
};

template <typename W>
struct Encode {
  W &w;
  template <typename T>
  void operator()(const char *, const T &v) {
    if constexpr (std::is_array_v<T>)
      w.bytes(v, sizeof(T));
    else
      w.write(v);
  }
};
template <typename W>
Encode(W &) -> Encode<W>;

// Counts what a writer would write, so a record's length is known before a
// byte of it is encoded.
class Sizer {
 public:
  template <typename T>
  void write(T) noexcept {
    n_ += sizeof(T);
  }
  void bytes(const void *, std::size_t k) noexcept { n_ += k; }
  void zeros(std::size_t k) noexcept { n_ += k; }
  std::size_t count() const noexcept { return n_; }

 private:
  std::size_t n_ = 0;
};

// Prints "<prefix>     <name>:<blanks to column><value>" lines.
struct Print {
  const char *prefix;
  int column = 28;
  template <typename T>
  void operator()(const char *name, const T &v) const {
    const int pad = column - static_cast<int>(std::strlen(name)) - 1;
    std::fprintf(stderr, "%s     %s:%*s", prefix, name, pad > 1 ? pad : 1, "");
    if constexpr (std::is_array_v<T>) {
      using E = std::remove_extent_t<T>;
      if constexpr (std::is_same_v<E, char>) {
        // Texts that fill their whole width carry no terminator.
        std::fprintf(stderr, "%.*s\n", static_cast<int>(sizeof(T)), v);
      } else {
        for (std::size_t i = 0; i < std::extent_v<T>; ++i) std::fprintf(stderr, "%d ", static_cast<int>(v[i]));
        std::fprintf(stderr, "\n");
      }
    } else if constexpr (std::is_floating_point_v<T>) {
      std::fprintf(stderr, "%f\n", static_cast<double>(v));
    } else if constexpr (sizeof(T) == 8) {
      std::fprintf(stderr, "%" PRIu64 "\n", static_cast<uint64_t>(v));
    } else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 4) {
      std::fprintf(stderr, "%u\n", static_cast<unsigned>(v));
    } else {
      std::fprintf(stderr, "%d\n", static_cast<int>(v));
    }
  }
};

// ---- owned arrays ------------------------------------------------------------

// Grows every array of a group to `bytes` when the group's capacity is below
// it; arrays never shrink. A failed growth leaves the capacity 0.
template <typename... P>
bool grow_owned(int verbose, uint32_t &capacity, std::size_t bytes, int *error, P *&...arrays) {
  if (capacity >= bytes) return true;
  bool ok = bytes <= UINT32_MAX;
  ((ok = ok && QZ_REALLOCD(verbose, bytes, &arrays, error) == QZ_SUCCESS), ...);
  if (!ok) {
    capacity = 0;
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  capacity = static_cast<uint32_t>(bytes);
  return true;
}

// The same for arrays whose capacity counts entries: each array grows to n
// elements of its own width.
template <typename Cap, typename... P>
bool grow_entries(int verbose, Cap &capacity, std::size_t n, int *error, P *&...arrays) {
  if (capacity >= 0 && static_cast<std::size_t>(capacity) >= n) return true;
  bool ok = n <= INT32_MAX;
  ((ok = ok && QZ_REALLOCD(verbose, n * sizeof(P), &arrays, error) == QZ_SUCCESS), ...);
  if (!ok) {
    capacity = 0;
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  capacity = static_cast<Cap>(n);
  return true;
}

// A count the store has no room for: the writer refuses the record.
inline bool room_for(std::size_t count, std::size_t capacity, int *size_out, int *error) {
  if (count <= capacity) return true;
  *size_out = 0;
  *error = QZ_ERROR_WRONG_FORMAT;
  return false;
}

// Writes n elements of an array as they stand (little-endian host).
template <typename W, typename T>
void put_array(W &w, const T *src, std::size_t n) {
  if (n == 0) return;
  if (src != nullptr)
    w.bytes(src, n * sizeof(T));
  else
    w.zeros(n * sizeof(T));
}

// ---- common reading and writing steps -------------------------------------

// Dump opening of a record: the header dump and, at verbose 2, the call
// block; returns the line prefix of the fields.
const char *print_open(int verbose, const char *routine, const char *subname, const void *sub,
                       const qzsys_reson7k_header &header);
void print_close(int verbose, const char *routine);

// Decodes the header of `buffer` into `header` and hands a cursor over the
// record data (to the checksum) to `body`, which returns false for a record
// it cannot take. Then sets the store's kind, type and time, or kind 0 and
// error -9.
template <typename Body>
int read_record(int verbose, const unsigned char *buffer, qzsys_reson7k *store, qzsys_reson7k_header &header, int kind,
                Body &&body, int *error) {
  int index = 0;
  int status = qzr_reson7kr_rd_header(verbose, buffer, &index, &header, error);
  auto c = qz::r7k::Cursor::over(buffer, header.size, static_cast<std::size_t>(header.offset) + 4);
  if (!body(c) || !c.ok()) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    status = QZ_FAILURE;
  }
  if (status == QZ_SUCCESS) {
    store->kind = kind;
    store->type = static_cast<int>(header.record_type_id);
    set_time_from_header(header, store->time_i, &store->time_d);
  } else {
    store->kind = 0;
  }
  return status;
}

// Buffer growth and the size comparison, out of line.
bool grow_write_buffer(int verbose, int *bufferalloc, unsigned char **bufferptr, std::size_t size, int *error);
bool size_agrees(std::size_t size, std::size_t encoded, int line, int *size_out, int *error);

// The common writing steps: `size` is the record's length by its formula;
// `body(w)` puts the record data through a writer and is called twice, first
// to count (a length that disagrees with `size` fails with error 15 before
// anything is encoded), then to encode from byte 64. The frame is sealed
// with its size and checksum.
template <typename Body>
int write_record(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k_header &header,
                 std::size_t size, Body &&body, int *size_out, int *error) {
  *size_out = 0;
  Sizer sizer;
  body(sizer);
  if (!size_agrees(size, qz::r7k::kHeaderBytes + sizer.count() + qz::r7k::kChecksumBytes, __LINE__, size_out, error))
    return QZ_FAILURE;
  if (!grow_write_buffer(verbose, bufferalloc, bufferptr, size, error)) return QZ_FAILURE;
  unsigned char *buffer = *bufferptr;
  int index = 0;
  const int status = qzr_reson7kr_wr_header(verbose, buffer, &index, &header, error);
  qz::Writer w(buffer + index, 1);
  body(w);
  *size_out = static_cast<int>(qz::r7k::seal(buffer, static_cast<std::size_t>(w.pos() - buffer)));
  *error = QZ_ERROR_NONE;
  return status;
}

}  // namespace qz::reson7k

// Reader, writer and dump of a record of fixed length whose data are the
// fields that `layout(walk, subrecord)` lists; `kind` is the store's record
// kind after a read, `size` the whole record's length.
#define QZR_RESON7KR_FIXED_RECORD(codec, member, type, kind, size, layout)                                    \
  extern "C" int qzr_reson7kr_rd_##codec(int verbose, const unsigned char *buffer, qzsys_reson7k *store,      \
                                         int *error) try {                                                    \
    auto &v = store->member;                                                                                  \
    const int status = qz::reson7k::read_record(                                                              \
        verbose, buffer, store, v.header, kind,                                                               \
        [&](qz::r7k::Cursor &c) {                                                                             \
          layout(qz::reson7k::Decode{c}, v);                                                                  \
          return true;                                                                                        \
        },                                                                                                    \
        error);                                                                                               \
    if (verbose >= 2) qzsys_reson7k_print_##member(verbose, &v, error);                                       \
    return status;                                                                                            \
  }                                                                                                           \
  QZ_ENTRY_CATCH(error)                                                                                       \
  extern "C" int qzr_reson7kr_wr_##codec(int verbose, int *bufferalloc, unsigned char **bufferptr,            \
                                         qzsys_reson7k *store, int *size_out, int *error) try {               \
    auto &v = store->member;                                                                                  \
    if (verbose >= 2) qzsys_reson7k_print_##member(verbose, &v, error);                                       \
    return qz::reson7k::write_record(                                                                         \
        verbose, bufferalloc, bufferptr, v.header, size, [&](auto &w) { layout(qz::reson7k::Encode{w}, v); }, \
        size_out, error);                                                                                     \
  }                                                                                                           \
  QZ_ENTRY_CATCH(error)                                                                                       \
  extern "C" int qzsys_reson7k_print_##member(int verbose, const type *v, int *error) {                       \
    const char *func = "qzsys_reson7k_print_" #member;                                                        \
    layout(qz::reson7k::Print{qz::reson7k::print_open(verbose, func, #member, v, v->header)}, *v);            \
    qz::reson7k::print_close(verbose, func);                                                                  \
    *error = QZ_ERROR_NONE;                                                                                   \
    return QZ_SUCCESS;                                                                                        \
  }

#endif
