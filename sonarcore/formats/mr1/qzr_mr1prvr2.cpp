// Driver of format 64, MR1 version 2, read and written through the
// BS-format library straight into the descriptor's own store.
//
// Reading: the file header, then its annotation line by line as comments
// (at most 255 characters each), then pings. Depths stored negative for
// flagged samples are turned positive with the sample's flag set. Writing:
// comments before the first other record become the header's annotation,
// one line each; later comments are dropped.
#include <rpc/xdr.h>

#include <algorithm>
#include <cstring>

#include "qzbsio.h"
#include "sonarcore/formats/mr1/qzr_mr1.h"
#include "sonarcore/formats/mr1/qzsys_mr1v2001.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

using Store = qzsys_mr1v2001;

// Leaves one character of the store's comment field for the NUL, which next_comment puts at this
// index when a piece has full length.
constexpr int kCommentMax = QZSYS_MR1V2001_COMMENT - 1;

// Annotation state of the open file; its text is tracked memory released
// with the work area.
struct Work {
  // 0 until the file header has been read or written. When reading it is set before the annotation
  // is copied, so a failed allocation there does not make the next call look for a second header.
  int header_done;
  char *hdr_comment;         // reading: the annotation; writing: joined comments
  // When writing this is not the text length, which gather_comment takes with strlen. Comments
  // "abc" and "de" give 5, then 9, while the text with its NUL takes 5, then 8.
  int hdr_comment_length;    // reading: its length; writing: the size allocated
  // Stays between 0 and hdr_comment_length; once the two are equal, pings follow.
  int hdr_comment_position;  // reading: characters already handed out
};

Work &work(qz_io_descriptor &d) {
  return *static_cast<Work *>(d.work_area);
}

// The counters go back to 0 along with the text, or read_data would go on handing out lines from
// freed memory. A failure to free stays in the local e and does not disturb the caller's error.
void drop_comments(int verbose, Work &w) {
  if (w.hdr_comment != nullptr) {
    int e = QZ_ERROR_NONE;
    QZ_FREED(verbose, &w.hdr_comment, &e);
  }
  w.hdr_comment_length = 0;
  w.hdr_comment_position = 0;
}

int fail(int *error, int code) {
  *error = code;
  return QZ_FAILURE;
}

int read_header(int verbose, qz_io_descriptor &d, Work &w, Store &s, int *error) {
  if (qzbs_rdbsfhdr(&s.header, static_cast<XDR *>(d.xdrs)) != QZBS_SUCCESS) return fail(error, QZ_ERROR_READ_EOF);
  w.header_done = 1;
  drop_comments(verbose, w);
  // With no annotation, length and position both stay 0 and read_data goes straight on to the
  // first ping.
  if (s.header.mf_count <= 0 || s.header.mf_log == nullptr) return QZ_SUCCESS;
  // The count bounds the search, so the text need not end in a NUL; an earlier NUL cuts it short.
  // A count of 10 with a NUL at index 6 gives n = 6.
  const size_t n = strnlen(s.header.mf_log, static_cast<size_t>(s.header.mf_count));
  if (QZ_MALLOCD(verbose, n + 1, &w.hdr_comment, error) != QZ_SUCCESS) return fail(error, QZ_ERROR_NO_MEMORY);
  std::memcpy(w.hdr_comment, s.header.mf_log, n);
  w.hdr_comment[n] = '\0';
  w.hdr_comment_length = static_cast<int>(n);
  w.hdr_comment_position = 0;
  return QZ_SUCCESS;
}

// The next annotation line, or its next 255 characters when longer.
void next_comment(Work &w, Store &s) {
  // Needs position < length, which read_data checks before calling.
  const char *start = w.hdr_comment + w.hdr_comment_position;
  const int left = w.hdr_comment_length - w.hdr_comment_position;
  const char *newline = static_cast<const char *>(std::memchr(start, '\n', static_cast<size_t>(left)));
  const int line = newline != nullptr ? static_cast<int>(newline - start) : left;
  // A line of 300 characters takes two calls: the first takes 255 and leaves the position inside
  // the line, the second takes the other 45.
  const int taken = std::min(line, kCommentMax);
  std::memcpy(s.comment, start, static_cast<size_t>(taken));
  s.comment[taken] = '\0';
  w.hdr_comment_position += taken;
  // The newline is skipped only once its line is used up. A line of exactly 255 characters thus
  // yields no empty comment after it, while a blank line yields one and still moves the position
  // on.
  if (taken == line && newline != nullptr) w.hdr_comment_position++;
  s.kind = QZ_DATA_COMMENT;
}

// Flagged depths stored negative become positive depths with the flag set.
void unflag_negative_depths(Store &s) {
  if ((s.ping.png_flags & QZBS_PNG_NEGDEPTH) == 0) return;
  // Samples are interleaved floats with the depth last: the depth of sample 2 is at index 5 with
  // stride 2 and at index 8 with stride 3.
  const int stride = (s.ping.png_flags & QZBS_PNG_BTYALONG) != 0 ? 3 : 2;
  for (int side = 0; side < 2; side++) {
    float *bty = s.data_ptrs.pd_bty[side];
    unsigned int *flags = s.data_ptrs.pd_btyflags[side];
    for (int i = 0; i < s.ping.png_sides[side].ps_btycount; i++) {
      float &depth = bty[stride * i + stride - 1];
      if (depth < 0.0f) {
        depth = -depth;
        flags[i] = 2;
      }
    }
  }
  // With the bit cleared, the ping header agrees with the depths now in memory, also when this
  // ping is written out again.
  s.ping.png_flags &= ~QZBS_PNG_NEGDEPTH;
}

// The steps depend on each other: the ping header gives the counts, the counts size the buffer,
// and the data pointers are taken last because growing the buffer may move it. The file version
// comes from s.header, so the file header must have been read into this same store.
int read_ping(qz_io_descriptor &d, Store &s, int *error) {
  auto *x = static_cast<XDR *>(d.xdrs);
  if (qzbs_rdpnghdr(&s.ping, x, s.header.mf_version) != QZBS_SUCCESS) return fail(error, QZ_ERROR_READ_EOF);
  if (qzbs_pngrealloc(&s.ping, &s.data_buffer, &s.data_size) != QZBS_SUCCESS) return fail(error, QZ_ERROR_NO_MEMORY);
  if (qzbs_rdpngdata(&s.ping, s.data_buffer, x) != QZBS_SUCCESS) return fail(error, QZ_ERROR_READ_EOF);
  if (qzbs_getpngdataptrs(&s.ping, s.data_buffer, &s.data_ptrs) != QZBS_SUCCESS) return fail(error, QZ_ERROR_READ_EOF);
  // Set only once the whole ping is in; a failed read leaves the kind of the record before it.
  s.kind = QZ_DATA_DATA;
  unflag_negative_depths(s);
  return QZ_SUCCESS;
}

int read_data(int verbose, qz_io_descriptor &d, Work &w, Store &s, int *error) {
  *error = QZ_ERROR_NONE;
  if (d.xdrs == nullptr) return fail(error, QZ_ERROR_READ_EOF);
  if (w.header_done == 0 && read_header(verbose, d, w, s, error) != QZ_SUCCESS) return QZ_FAILURE;
  // One record goes out per call, so the first ping is read only after as many calls as the
  // annotation has pieces.
  if (w.hdr_comment_position < w.hdr_comment_length) {
    next_comment(w, s);
    return QZ_SUCCESS;
  }
  return read_ping(d, s, error);
}

// Appends a comment and a newline to the annotation being gathered.
int gather_comment(int verbose, Work &w, const Store &s, int *error) {
  const size_t add = strnlen(s.comment, sizeof(s.comment));
  const size_t used = w.hdr_comment != nullptr ? std::strlen(w.hdr_comment) : 0;
  // Two extra bytes, for the newline and the NUL.
  const int size = w.hdr_comment_length + static_cast<int>(add) + 2;
  if (QZ_REALLOCD(verbose, static_cast<size_t>(size), &w.hdr_comment, error) != QZ_SUCCESS) return QZ_FAILURE;
  w.hdr_comment_length = size;
  // `used` is an offset taken before the reallocation, so it still holds if the block has moved.
  std::memcpy(w.hdr_comment + used, s.comment, add);
  w.hdr_comment[used + add] = '\n';
  w.hdr_comment[used + add + 1] = '\0';
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_header(qz_io_descriptor &d, Work &w, Store &s, int *error) {
  // The header is that of the store being written, but its annotation is replaced in that store by
  // the gathered comments.
  qzbs_replacestr(&s.header.mf_log, w.hdr_comment);
  if (qzbs_wrbsfhdr(&s.header, static_cast<XDR *>(d.xdrs)) != QZBS_SUCCESS) return fail(error, QZ_ERROR_WRITE_FAIL);
  w.header_done = 1;
  return QZ_SUCCESS;
}

int write_data(int verbose, qz_io_descriptor &d, Work &w, Store &s, int *error) {
  *error = QZ_ERROR_NONE;
  if (d.xdrs == nullptr) return fail(error, QZ_ERROR_WRITE_FAIL);
  if (w.header_done == 0) {
    // Nothing reaches the file yet: the text waits in memory for the first record of another kind,
    // and closing the format frees it unwritten.
    if (s.kind == QZ_DATA_COMMENT) return gather_comment(verbose, w, s, error);
    const int status = write_header(d, w, s, error);
    // A record that is neither comment nor ping still causes the header to be written before it is
    // refused, and this error replaces one from the header write.
    if (s.kind != QZ_DATA_DATA) return fail(error, QZ_ERROR_BAD_WRITE_KIND);
    if (status != QZ_SUCCESS) return QZ_FAILURE;
  }
  if (s.kind == QZ_DATA_COMMENT) return QZ_SUCCESS;
  if (s.kind != QZ_DATA_DATA) return fail(error, QZ_ERROR_BAD_WRITE_KIND);
  // A buffer shorter than its ping's counts is never written from.
  unsigned int need = 0;
  // The size is worked out from the ping's own counts, since the store may come from the caller. A
  // ping that needs 0 bytes passes even without a buffer.
  if (qzbs_pngdatasize(&s.ping, &need) != QZBS_SUCCESS ||
      (need > 0 && (s.data_buffer == nullptr || need > s.data_size)))
    return fail(error, QZ_ERROR_WRITE_FAIL);
  auto *x = static_cast<XDR *>(d.xdrs);
  if (qzbs_wrpnghdr(&s.ping, x) != QZBS_SUCCESS || qzbs_wrpngdata(&s.ping, s.data_buffer, x) != QZBS_SUCCESS)
    return fail(error, QZ_ERROR_WRITE_FAIL);
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

int qzr_alm_mr1prvr2(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_mr1prvr2";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Work));
  int status = QZ_MALLOCD(verbose, sizeof(Work), &d.work_area, error);
  if (status == QZ_SUCCESS) {
    // The null text pointer and zero counters are what gather_comment and drop_comments rely on at
    // their first call.
    work(d) = Work{};
    status = qzsys_mr1v2001_alloc(verbose, &d, &d.own_store, error);
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_mr1prvr2(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_mr1prvr2";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  int e = QZ_ERROR_NONE;
  if (d.work_area != nullptr) {
    // Must come before the work area is freed, as the only pointer to the text lives in it.
    drop_comments(verbose, work(d));
    if (QZ_FREED(verbose, &d.work_area, &e) != QZ_SUCCESS) status = QZ_FAILURE;
  }
  d.work_area_size = 0;
  // Tried even when freeing the work area failed, so one failure does not keep the store
  // allocated.
  if (d.own_store != nullptr && qzsys_mr1v2001_deall(verbose, &d, &d.own_store, &e) != QZ_SUCCESS) status = QZ_FAILURE;
  if (status != QZ_SUCCESS) *error = e;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_mr1prvr2(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_mr1prvr2";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Reading goes through the own store whatever the caller passes: the header is read once, and
  // its version and the growing data buffer are needed again for each ping.
  auto &s = *static_cast<Store *>(d.own_store);
  int status = read_data(verbose, d, work(d), s, error);
  // Error and kind are recorded on failure too, before a copy to the caller's store can change
  // *error.
  d.new_error = *error;
  d.new_kind = s.kind;
  // Records land in the own store; a caller's other store gets a copy.
  if (status == QZ_SUCCESS && store_ptr != nullptr && store_ptr != d.own_store)
    status = qzsys_mr1v2001_copy(verbose, &d, d.own_store, store_ptr, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_mr1prvr2(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_mr1prvr2";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<Store *>(store_ptr != nullptr ? store_ptr : d.own_store);
  const int status = write_data(verbose, d, work(d), s, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
