// Drivers of the fixed-record classic Sea Beam formats 11 to 15: one record
// per read or write between the descriptor's stream and the store, through
// the format's row of the codec table. Records are decoded where they lie in
// the read window, so a record costs no call into the stream of its own.
#include "sonarcore/formats/seabeam/qzr_sbfixed.h"

#include <cstdio>
#include <cstring>

#include "sonarcore/formats/qz71/generic_window.hpp"
#include "sonarcore/formats/seabeam/sb_fixed_codec.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

using qz::sbfixed::FixedFormat;
using qz::sbfixed::RecordKind;

// Format 15's counters of records read and written since the last pad; the
// read window keeps its state in the slots after the first.
constexpr int kSaveReadSincePad = 0;
constexpr int kSaveWrittenSincePad = qz::generic::Window::kFirstSaveSlot + 3;
constexpr int kRecordsPerBlock = 5;
constexpr int kPadBytes = 2;

// The work area: the kind of the record written last and its image (reading
// keeps the kind in the descriptor alone).
struct WorkArea {
  int32_t kind;
  unsigned char record[qz::sbfixed::kLargestRecord];
};

qz_io_descriptor &descriptor(void *p) {
  return *static_cast<qz_io_descriptor *>(p);
}

int alloc(int verbose, void *sonarcore_ptr, const FixedFormat &f, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  d.record_size = f.record_size;
  d.work_area_size = static_cast<int>(sizeof(int32_t)) + f.record_size;
  d.save_int[kSaveReadSincePad] = 0;
  d.save_int[kSaveWrittenSincePad] = 0;
  int status = QZ_MALLOCD(verbose, sizeof(WorkArea), &d.work_area, error);
  if (status == QZ_SUCCESS) {
    std::memset(d.work_area, 0, sizeof(WorkArea));
    status = qzsys_sb_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  }
  if (status == QZ_SUCCESS) std::memset(d.own_store, 0, sizeof(qzsys_sb));
  return qz::trace::finish(verbose, name, status, error);
}

int release(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  int e1 = QZ_ERROR_NONE, e2 = QZ_ERROR_NONE;
  const int s1 = QZ_FREED(verbose, &d.work_area, &e1);
  const int s2 = qzsys_sb_deall(verbose, sonarcore_ptr, &d.own_store, &e2);
  *error = e1 != QZ_ERROR_NONE ? e1 : e2;
  return qz::trace::finish(verbose, name, s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE, error);
}

int fail_read(int verbose, qz_io_descriptor &d, const char *name, int error_code, int *error) {
  *error = error_code;
  d.new_kind = QZ_DATA_DATA;
  d.new_error = error_code;
  return qz::trace::finish(verbose, name, QZ_FAILURE, error);
}

// Format 15's pad after every fifth record, skipped unseen; a missing one
// at the end of the file is no error and still counts as read.
void skip_pad(int verbose, qz_io_descriptor &d, qz::generic::Window &in) {
  int ignore = QZ_ERROR_NONE;
  if (in.peek(verbose, kPadBytes, &ignore) != nullptr) {
    in.consume(kPadBytes);
    return;
  }
  const int before = d.file_bytes_read;
  in.consume_rest();
  qz::generic::count_bytes(d, static_cast<size_t>(kPadBytes - qz::count_between(d.file_bytes_read, before)));
}

template <int Format>
[[gnu::always_inline]] inline int read(int verbose, void *sonarcore_ptr, void *store_ptr, const char *name,
                                       int *error) {
  constexpr const FixedFormat &f = qz::sbfixed::format_row(Format);
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  d.file_record_pos = d.file_bytes_read;
  qz::generic::Window in(d);
  int window_error = QZ_ERROR_NONE;
  const unsigned char *record = in.peek(verbose, static_cast<size_t>(f.record_size), &window_error);
  if (record == nullptr) {
    // A part record at the end is read and dropped.
    in.consume_rest();
    return fail_read(verbose, d, name, window_error == QZ_ERROR_NO_MEMORY ? window_error : QZ_ERROR_READ_EOF, error);
  }
  in.consume(static_cast<size_t>(f.record_size));
  // The record is decoded before the pad is looked for: the bytes stay valid
  // only until the next peek.
  const RecordKind kind = qz::sbfixed::read_record<Format>(record, static_cast<qzsys_sb *>(store_ptr));
  if (f.pad_after_five && ++d.save_int[kSaveReadSincePad] >= kRecordsPerBlock) {
    d.save_int[kSaveReadSincePad] = 0;
    skip_pad(verbose, d, in);
  }
  if (kind == RecordKind::Unusable) return fail_read(verbose, d, name, QZ_ERROR_UNINTELLIGIBLE, error);
  const int data_kind = kind == RecordKind::Comment ? QZ_DATA_COMMENT : QZ_DATA_DATA;
  *error = QZ_ERROR_NONE;
  d.new_kind = data_kind;
  d.new_error = QZ_ERROR_NONE;
  qz::trace::value(verbose, "kind", data_kind);
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

int write(int verbose, void *sonarcore_ptr, void *store_ptr, const FixedFormat &f, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  auto &w = *static_cast<WorkArea *>(d.work_area);
  const auto &s = *static_cast<const qzsys_sb *>(store_ptr);
  w.kind = s.kind;
  *error = QZ_ERROR_NONE;
  if (s.kind != QZ_DATA_DATA && s.kind != QZ_DATA_COMMENT) {
    if (verbose >= 5) std::fprintf(stderr, "\ndbg5  No data written in SONARCORE function <%s>\n", name);
    return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
  }
  qz::sbfixed::encode(f, s, w.record);
  if (std::fwrite(w.record, 1, static_cast<size_t>(f.record_size), d.qzfp) != static_cast<size_t>(f.record_size)) {
    *error = QZ_ERROR_WRITE_FAIL;
    return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  }
  if (f.pad_after_five && ++d.save_int[kSaveWrittenSincePad] >= kRecordsPerBlock) {
    d.save_int[kSaveWrittenSincePad] = 0;
    // A lost pad would shift every later record: report it as a short write.
    const unsigned char pad[kPadBytes] = {0, 0};
    if (std::fwrite(pad, 1, kPadBytes, d.qzfp) != kPadBytes) {
      *error = QZ_ERROR_WRITE_FAIL;
      return qz::trace::finish(verbose, name, QZ_FAILURE, error);
    }
  }
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

}  // namespace

#define QZR_SB_FIXED_DRIVER(fmt, id)                                                                      \
  int qzr_alm_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                                   \
    return alloc(verbose, sonarcore_ptr, qz::sbfixed::format_row(id), "qzr_alm_" #fmt, error);            \
  }                                                                                                       \
  QZ_ENTRY_CATCH(error)                                                                                   \
  int qzr_dem_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                                   \
    return release(verbose, sonarcore_ptr, "qzr_dem_" #fmt, error);                                       \
  }                                                                                                       \
  QZ_ENTRY_CATCH(error)                                                                                   \
  int qzr_rt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {                   \
    return qz::trace::untraced_apart<read<id>>(verbose, sonarcore_ptr, store_ptr, "qzr_rt_" #fmt, error); \
  }                                                                                                       \
  QZ_ENTRY_CATCH(error)                                                                                   \
  int qzr_wt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {                   \
    return write(verbose, sonarcore_ptr, store_ptr, qz::sbfixed::format_row(id), "qzr_wt_" #fmt, error);  \
  }                                                                                                       \
  QZ_ENTRY_CATCH(error)

extern "C" {
QZR_SB_FIXED_DRIVER(sbsiomrg, QZF_SBSIOMRG)
QZR_SB_FIXED_DRIVER(sbsiocen, QZF_SBSIOCEN)
QZR_SB_FIXED_DRIVER(sbsiolsi, QZF_SBSIOLSI)
QZR_SB_FIXED_DRIVER(sburicen, QZF_SBURICEN)
QZR_SB_FIXED_DRIVER(sburivax, QZF_SBURIVAX)
}
