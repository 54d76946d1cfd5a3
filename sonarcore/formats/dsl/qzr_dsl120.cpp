// Drivers of the DSL AMS-120 formats: 111 keeps a ping in two parallel
// files (BATH records and comments in the bathymetry file, AMP records in the
// amplitude file, paired by order), 112 keeps it as one record with both
// blocks. Both decode into a work record and copy it whole into the store.
#include <cstring>
#include <string>

#include "sonarcore/formats/dsl/qzr_dsl.h"
#include "sonarcore/formats/dsl/qzr_dsl120_codec.hpp"
#include "sonarcore/formats/dsl/qzsys_dsl.h"
#include "sonarcore/formats/dsl/qzsys_dsl_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

using qz::dsl::Flags;

// The layout is fixed per format where the entry points are generated and handed down as an
// argument. Only allocation, reading and writing branch on it; freeing is the same for both.
enum class Files { Parallel, Single };

constexpr float kAmpRecordAlt = -0.1f;  // what amplitude records of format 111 carry

// One Work hangs on the descriptor between allocation and free, and reading and writing share it.
// It is raw memory that no constructor runs on, and rec is copied with memcpy, so both members
// must stay plain data.
struct Work {
  qzsys_dsl rec;
  unsigned char buffer[qz::dsl::kMaxRecord];
};

Work &work(qz_io_descriptor &d) {
  return *static_cast<Work *>(d.work_area);
}

// The first file is always the bathymetry file: a name with "bat" pairs with
// the same name with "amp", a name with only "amp" swaps the two.
void name_second_file(qz_io_descriptor &d) {
  std::string first(d.file);
  std::string second;
  // "bat" is looked for first, so it decides when a name holds both words. For example,
  // "l1_bat.dat" keeps its place and file2 becomes "l1_amp.dat", while opening "l1_amp.dat" turns
  // file into "l1_bat.dat" and file2 into "l1_amp.dat".
  if (const size_t at = first.find("bat"); at != std::string::npos) {
    second = first;
    second.replace(at, 3, "amp");
  } else if (const size_t at2 = first.find("amp"); at2 != std::string::npos) {
    second = first;
    first.replace(at2, 3, "bat");
    std::memcpy(d.file, first.c_str(), first.size() + 1);  // same length as before
  }
  std::memset(d.file2, 0, sizeof(d.file2));
  // A name with neither word, or one too long for file2, leaves file2 empty rather than cut short.
  // The strict comparison keeps at least one of the zero bytes just set as the terminator.
  if (second.size() < sizeof(d.file2)) std::memcpy(d.file2, second.c_str(), second.size());
}

int fail(int *error, int code) {
  *error = code;
  return QZ_FAILURE;
}

int read_parallel(qz_io_descriptor &d, Work &w, int *error) {
  const auto first = qz::dsl::read_record(d.qzfp, w.rec, w.buffer, Flags::KeepOnZero, error);
  // Only an unintelligible record goes on to the pairing below. Any other failure, such as the end
  // of the file, ends the read before the amplitude file is touched.
  if (first.status != QZ_SUCCESS && *error != QZ_ERROR_UNINTELLIGIBLE) return QZ_FAILURE;
  // A ping record, even a refused one, has its partner in the amplitude
  // file: read it so the two files stay in step.
  const bool ping = first.status == QZ_SUCCESS ? w.rec.kind == QZ_DATA_DATA : first.ping_blocks;
  // Comments are written to the bathymetry file alone, so they must not use up an amplitude
  // record.
  if (!ping || d.qzfp2 == nullptr) return first.status;
  int e = QZ_ERROR_NONE;
  // The second read goes into the same record, so the amplitude block joins the bathymetry already
  // there. Its own error variable keeps the code of a refused first record from being overwritten.
  const auto second = qz::dsl::read_record(d.qzfp2, w.rec, w.buffer, Flags::KeepOnZero, &e);
  // The end of the amplitude file is reported in either case. Otherwise the first refusal wins: if
  // both records are refused, the caller sees the error of the bathymetry record, and if only the
  // amplitude record is refused, it sees that one.
  if (second.status != QZ_SUCCESS && (e == QZ_ERROR_READ_EOF || first.status == QZ_SUCCESS)) return fail(error, e);
  return first.status;
}

int read_data(qz_io_descriptor &d, Work &w, Files files, int *error) {
  *error = QZ_ERROR_NONE;
  if (d.qzfp == nullptr) return fail(error, QZ_ERROR_READ_EOF);
  if (files == Files::Parallel) return read_parallel(d, w, error);
  return qz::dsl::read_record(d.qzfp, w.rec, w.buffer, Flags::Take, error).status;
}

int write_comment(FILE *fp, Work &w, int *error) {
  qzsys_dsl &r = w.rec;
  // The length, header size and block count are set in the work record before the header is built
  // from it. The caller's store keeps its own values, because write_format works on a copy.
  r.rec_len = static_cast<int>(qz::dsl::kCommentRecordBytes);
  r.rec_hdr_len = static_cast<int>(qz::dsl::kHeaderBytes);
  r.num_data_types = 1;
  size_t n = qz::dsl::put_header(w.buffer, r);
  n += qz::dsl::put_comment_block(w.buffer + n, r);
  return qz::dsl::write_bytes(fp, w.buffer, n, error);
}

// One record of the header and one block; its length and block count are
// those of what is written, whatever the store held.
int write_one_block(FILE *fp, Work &w, bool bath, int *error) {
  qzsys_dsl &r = w.rec;
  r.rec_len =
      static_cast<int>(qz::dsl::kHeaderBytes + (bath ? qz::dsl::bath_block_bytes(r) : qz::dsl::amp_block_bytes(r)));
  r.num_data_types = 1;
  size_t n = qz::dsl::put_header(w.buffer, r);
  n += bath ? qz::dsl::put_bath(w.buffer + n, r) : qz::dsl::put_amp(w.buffer + n, r);
  return qz::dsl::write_bytes(fp, w.buffer, n, error);
}

// The header fields p_flags and alt are replaced just for this record and put back whether or not
// the write succeeds, so the work record still describes the ping itself afterwards.
int write_amp_record(FILE *fp, Work &w, int *error) {
  qzsys_dsl &r = w.rec;
  const int p_flags = r.p_flags;
  const float alt = r.alt;
  r.p_flags = 0;
  r.alt = kAmpRecordAlt;
  const int status = write_one_block(fp, w, false, error);
  r.p_flags = p_flags;
  r.alt = alt;
  return status;
}

int write_parallel_ping(qz_io_descriptor &d, Work &w, int *error) {
  const qzsys_dsl &r = w.rec;
  int status = QZ_SUCCESS;
  // With 1024 bins and no samples, the first file gets a bathymetry record and the second an
  // amplitude record without samples. With no bins and 500 samples, the same amplitude record goes
  // to both files, which keeps their ping counts equal.
  if (r.bat_num_bins > 0)
    status = write_one_block(d.qzfp, w, true, error);
  else if (r.amp_num_samp > 0)
    status = write_amp_record(d.qzfp, w, error);
  else
    return QZ_SUCCESS;  // nothing of the ping in either file
  // Every ping in the bathymetry file gets its amplitude record, even one
  // without samples, or the later pings would pair with the wrong records.
  if (d.qzfp2 != nullptr && write_amp_record(d.qzfp2, w, error) != QZ_SUCCESS) status = QZ_FAILURE;
  return status;
}

int write_single_ping(qz_io_descriptor &d, Work &w, int *error) {
  qzsys_dsl &r = w.rec;
  const size_t bath = qz::dsl::bath_block_bytes(r), amp = qz::dsl::amp_block_bytes(r);
  r.rec_len = static_cast<int>(qz::dsl::kHeaderBytes + bath + amp);
  // Both blocks are written even when one has a count of zero, so the block count is fixed at 2
  // here and the length is the header plus both block sizes.
  r.num_data_types = 2;
  size_t n = qz::dsl::put_header(w.buffer, r);
  n += qz::dsl::put_bath(w.buffer + n, r);
  n += qz::dsl::put_amp(w.buffer + n, r);
  return qz::dsl::write_bytes(d.qzfp, w.buffer, n, error);
}

int write_data(qz_io_descriptor &d, Work &w, Files files, int *error) {
  switch (w.rec.kind) {
    case QZ_DATA_COMMENT: {
      const int status = write_comment(d.qzfp, w, error);
      if (status == QZ_SUCCESS && files == Files::Single) *error = QZ_ERROR_NONE;
      return status;
    }
    case QZ_DATA_DATA:
      // Counts beyond the arrays would write what the store does not hold.
      if (!qz::dsl::counts_fit(w.rec)) return fail(error, QZ_ERROR_WRITE_FAIL);
      return files == Files::Parallel ? write_parallel_ping(d, w, error) : write_single_ping(d, w, error);
    default:
      // Kinds other than comments and pings are refused before anything is written.
      return fail(error, QZ_ERROR_BAD_WRITE_KIND);
  }
}

int alloc_format(int verbose, void *sonarcore_ptr, Files files, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Work));
  int status = QZ_MALLOCD(verbose, sizeof(Work), &d.work_area, error);
  if (status == QZ_SUCCESS) {
    // The record gets its starting values before the first read or write can use it. If the store
    // allocation below fails, the work area stays on the descriptor, where free_format can release
    // it.
    qz::dsl::reset(work(d).rec);
    status = qzsys_dsl_alloc(verbose, &d, &d.own_store, error);
  }
  if (status == QZ_SUCCESS && files == Files::Parallel) name_second_file(d);
  return qz::trace::finish(verbose, name, status, error);
}

int free_format(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  int e = QZ_ERROR_NONE;
  // Each pointer is tested on its own, so a half-finished allocation can be freed too, and a
  // failure here does not stop the store from being released.
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, &e) != QZ_SUCCESS) status = QZ_FAILURE;
  d.work_area_size = 0;
  if (d.own_store != nullptr && qzsys_dsl_deall(verbose, &d, &d.own_store, &e) != QZ_SUCCESS) status = QZ_FAILURE;
  if (status != QZ_SUCCESS) *error = e;
  return qz::trace::finish(verbose, name, status, error);
}

int read_format(int verbose, void *sonarcore_ptr, void *store_ptr, Files files, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Work &w = work(d);
  const int status = read_data(d, w, files, error);
  // The error and kind are recorded for failed reads as well, while the caller's store is
  // overwritten only after a successful one.
  d.new_error = *error;
  d.new_kind = w.rec.kind;
  if (status == QZ_SUCCESS && store_ptr != nullptr) std::memcpy(store_ptr, &w.rec, sizeof(w.rec));
  return qz::trace::finish(verbose, name, status, error);
}

int write_format(int verbose, void *sonarcore_ptr, void *store_ptr, Files files, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  Work &w = work(d);
  // Without a store, the record already in the work area is written, for instance the one left by
  // the last read.
  if (store_ptr != nullptr) std::memcpy(&w.rec, store_ptr, sizeof(w.rec));
  const int status = write_data(d, w, files, error);
  return qz::trace::finish(verbose, name, status, error);
}

}  // namespace

// Generates the five entry points of one format around the shared functions above. The name is
// pasted into both the function and its trace text, so dsl120pf gives qzr_rt_dsl120pf in each. The
// bodies are function try blocks because code below them can throw, such as the std::string work
// in name_second_file, and these functions have C linkage.
#define QZR_DSL120_FUNCTIONS(fmt, files)                                                  \
  int qzr_zero_##fmt(int verbose, void *data_ptr, int *error) try {                       \
    if (data_ptr != nullptr) qz::dsl::reset(*static_cast<qzsys_dsl *>(data_ptr));         \
    *error = QZ_ERROR_NONE;                                                               \
    return qz::trace::finish(verbose, "qzr_zero_" #fmt, QZ_SUCCESS, error);               \
  }                                                                                       \
  QZ_ENTRY_CATCH(error)                                                                   \
  int qzr_alm_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                   \
    return alloc_format(verbose, sonarcore_ptr, files, "qzr_alm_" #fmt, error);           \
  }                                                                                       \
  QZ_ENTRY_CATCH(error)                                                                   \
  int qzr_dem_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                   \
    return free_format(verbose, sonarcore_ptr, "qzr_dem_" #fmt, error);                   \
  }                                                                                       \
  QZ_ENTRY_CATCH(error)                                                                   \
  int qzr_rt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {   \
    return read_format(verbose, sonarcore_ptr, store_ptr, files, "qzr_rt_" #fmt, error);  \
  }                                                                                       \
  QZ_ENTRY_CATCH(error)                                                                   \
  int qzr_wt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {   \
    return write_format(verbose, sonarcore_ptr, store_ptr, files, "qzr_wt_" #fmt, error); \
  }                                                                                       \
  QZ_ENTRY_CATCH(error)

extern "C" {
// The names produced here must match the declarations in qzr_dsl.h, which the slot tables refer
// to.
QZR_DSL120_FUNCTIONS(dsl120pf, Files::Parallel)
QZR_DSL120_FUNCTIONS(dsl120sf, Files::Single)
}
