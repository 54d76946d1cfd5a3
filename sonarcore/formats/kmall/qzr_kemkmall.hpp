// Format 261 driver internals: the datagram index and the codec entry points.
//
// On the first read a file is scanned once into an index of its datagrams
// (time, type, position, ping counter and fan), sorted into reading order;
// reads then take datagrams in index order. Every datagram reader gets the
// whole datagram (numBytesDgm bytes) and its decoded header; every writer
// encodes one datagram into a buffer it grows to exactly the datagram's
// length and returns that length.
#ifndef SONARCORE_FORMATS_KMALL_QZR_KEMKMALL_HPP
#define SONARCORE_FORMATS_KMALL_QZR_KEMKMALL_HPP

#include <cstddef>
#include <cstdint>

#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qzsys_kmbes.h"

// One datagram of the index.
struct qzr_kemkmall_dgm_index {
  double time_d;  // datagram time
  int32_t emdgm_type;
  qzsys_kmbes_header header;
  uint64_t file_offset;  // position of the datagram's first byte
  uint32_t file_order;   // position in file order, 0 for the first datagram
  uint32_t pingCnt;      // #MRZ, #MWC, #XQT, #XQS; 0 otherwise
  uint8_t rxFansPerPing;
  uint8_t rxFanIndex;
  uint8_t swathsPerPing;
  double ping_time_d;  // sort time: the ping's #MRZ time for ping datagrams, time_d otherwise
};

// What the index scan passed over of one kind: whole datagrams of a type the
// table does not list (`type` "#SPE"...), or bytes that frame no datagram
// (`type` all zero).
struct qzr_kemkmall_skip_tally {
  char type[4];
  uint32_t count;  // datagrams, or gaps
  uint64_t bytes;
};

struct qzr_kemkmall_dgm_index_table {
  uint64_t num_dgms;   // entries in use
  uint64_t num_alloc;  // entries allocated
  qzr_kemkmall_dgm_index *entries;
  int num_skip_kinds;  // tallies in use
  qzr_kemkmall_skip_tally skips[16];
  // The reading pass's window on the file, read by position: a datagram
  // lying in it is decoded where it lies.
  unsigned char *window;
  uint64_t window_size;   // bytes of the block, settled before it is made
  uint64_t window_start;  // file position of window[0]
  uint64_t window_held;   // bytes held
  uint64_t last_end;      // file position just past the last datagram read
  uint32_t alone_in_a_row;  // datagrams read outside the window since it last served
};

namespace qz::kmall {

// Descriptor save_int slots and save_value slots kept between calls.
inline constexpr int kCursorSlot = 0;         // save_int: next index entry to read
inline constexpr int kIndexBuiltSlot = 1;     // save_int: 1 once the file was scanned
inline constexpr int kIndexRefused = -1;      // kIndexBuiltSlot: the file cannot be read by position
inline constexpr int kNavSourceSlot = 2;      // save_int: record kind feeding the navigation list
inline constexpr int kHeadingSourceSlot = 3;  // save_int: ... the heading list
inline constexpr int kAttitudeSourceSlot = 4;
inline constexpr int kDepthSourceSlot = 5;
inline constexpr int kPixelSizeSlot = 0;   // save_value: sidescan pixel size, carried from ping to ping
inline constexpr int kSwathWidthSlot = 1;  // save_value: sidescan swath width
inline constexpr int kTableSlot = 2;       // save_value: the index table (pointer)

inline constexpr std::size_t kHeaderSize = 20;
inline constexpr std::size_t kTrailerSize = 4;
inline constexpr std::size_t kTableStep = 4096;

inline qzr_kemkmall_dgm_index_table *index_table(qz_io_descriptor *d) {
  return static_cast<qzr_kemkmall_dgm_index_table *>(d->save_value[kTableSlot].p);
}

// n bytes at file position pos into out, by position (the stream is left
// alone); fewer only at the end of the file or on a failed read.
using qz::sys::read_at;

// Type id of a four-character type, 0 when unknown.
int dgm_type_id(const char type[4]) noexcept;

// Prints what the index scan of the file skipped, one line per kind; nothing
// when it skipped nothing. Called when the file is closed.
void print_skip_counts(const qzr_kemkmall_dgm_index_table *table);

// Decodes one whole datagram of type id `type` into the store through its
// reader; `fan` receives the fan index of #MRZ, #MWC and #XQT (0 otherwise).
int read_datagram(int verbose, const char *buffer, qzsys_kmbes *store, const qzsys_kmbes_header &h, int type, int *fan,
                  int *error);

}  // namespace qz::kmall

extern "C" {
QZ_EXPORT int qzr_kemkmall_rd_hdr(int verbose, const char *buffer, qzsys_kmbes_header *header, int *emdgm_type,
                                  int *error);
QZ_EXPORT int qzr_kemkmall_wr_header(int verbose, char **bufferptr, const qzsys_kmbes_header *header, int *error);
QZ_EXPORT int qzr_kemkmall_create_dgm_index_table(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_kemkmall_add_dgm_to_dgm_index_table(int verbose, qzr_kemkmall_dgm_index_table *table,
                                                      const qzr_kemkmall_dgm_index *entry, int *error);
QZ_EXPORT int qzr_kemkmall_free_dgm_index_table(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_kemkmall_dgm_compare(const void *a, const void *b);
QZ_EXPORT int qzr_kemkmall_index_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXPORT int qzr_kemkmall_rd_mrz(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                                  int *imrz, int *error);
QZ_EXPORT int qzr_kemkmall_wr_mrz(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, int imrz,
                                  size_t *size, int *error);
QZ_EXPORT int qzr_alm_kemkmall(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_kemkmall(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_kemkmall(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_kemkmall(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_kemkmall_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_kemkmall_wr_unknown(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size,
                                      int *error);
QZ_EXPORT int qzr_kemkmall_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_kemkmall_rd_unknown(int verbose, const char *buffer, void *store_ptr,
                                      const qzsys_kmbes_header *header, int *error);
QZ_EXPORT int qzr_kemkmall_rd_mwc(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                                  int *imwc, int *error);
QZ_EXPORT int qzr_kemkmall_wr_mwc(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, int imwc,
                                  size_t *size, int *error);
QZ_EXPORT int qzr_kemkmall_rd_xqt(int verbose, const char *buffer, void *store_ptr, const qzsys_kmbes_header *header,
                                  int *imrz, int *error);
QZ_EXPORT int qzr_kemkmall_wr_xqt(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, int imrz,
                                  size_t *size, int *error);

// The single-record datagrams: reader (whole datagram and its decoded
// header) and writer (into a buffer grown to the datagram's length).
#define QZR_KEMKMALL_CODEC(name)                                                                                       \
  QZ_EXPORT int qzr_kemkmall_rd_##name(int verbose, const char *buffer, void *store_ptr,                               \
                                       const qzsys_kmbes_header *header, int *error);                                  \
  QZ_EXPORT int qzr_kemkmall_wr_##name(int verbose, int *bufferalloc, char **bufferptr, void *store_ptr, size_t *size, \
                                       int *error);
QZR_KEMKMALL_CODEC(spo)
QZR_KEMKMALL_CODEC(skm)
QZR_KEMKMALL_CODEC(scl)
QZR_KEMKMALL_CODEC(sde)
QZR_KEMKMALL_CODEC(shi)
QZR_KEMKMALL_CODEC(sha)
QZR_KEMKMALL_CODEC(cpo)
QZR_KEMKMALL_CODEC(che)
QZR_KEMKMALL_CODEC(iip)
QZR_KEMKMALL_CODEC(iop)
QZR_KEMKMALL_CODEC(ibe)
QZR_KEMKMALL_CODEC(ibr)
QZR_KEMKMALL_CODEC(ibs)
QZR_KEMKMALL_CODEC(svp)
QZR_KEMKMALL_CODEC(svt)
QZR_KEMKMALL_CODEC(fcf)
QZR_KEMKMALL_CODEC(xqb)
QZR_KEMKMALL_CODEC(xqc)
QZR_KEMKMALL_CODEC(xqs)
#undef QZR_KEMKMALL_CODEC
}

#endif
