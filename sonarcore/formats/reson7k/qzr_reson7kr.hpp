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

#include "sonarcore/formats/reson7k/r7k_fields.hpp"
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
  kStreamSized,  // the stream's buffer has been settled before its first read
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

// The field walkers and owned-array helpers are shared with format 89.
using qz::r7k::Decode;
using qz::r7k::Encode;
using qz::r7k::Sizer;
using qz::r7k::Print;
using qz::r7k::grow_owned;
using qz::r7k::grow_entries;
using qz::r7k::room_for;
using qz::r7k::put_array;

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
