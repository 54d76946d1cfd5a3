// Format 121: GSF files, read and written one record per call through the
// GSF library.
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/io/qz_byte_count.hpp"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_gsf.h"
#include "sonarcore/formats/gsf/qzr_gsfgenmb.h"

namespace {

// save_int slot of the parameters-written flag.
constexpr int kParamsWritten = 2;

void trace_called(int verbose, const char *fn, void *sonarcore_ptr, void *store_ptr) {
  qz::trace::called_on(verbose, fn, sonarcore_ptr);
  if (verbose >= 2 && store_ptr) std::fprintf(stderr, "dbg2       store_ptr:  %p\n", store_ptr);
}

// Record kind of each GSF record id.
struct KindRow {
  int record_id, kind;
};
constexpr KindRow kKinds[] = {
    {GSF_RECORD_HEADER, QZ_DATA_HEADER},
    {GSF_RECORD_SWATH_BATHYMETRY_PING, QZ_DATA_DATA},
    {GSF_RECORD_SOUND_VELOCITY_PROFILE, QZ_DATA_VELOCITY_PROFILE},
    {GSF_RECORD_PROCESSING_PARAMETERS, QZ_DATA_PROCESSING_PARAMETERS},
    {GSF_RECORD_SENSOR_PARAMETERS, QZ_DATA_PROCESSING_PARAMETERS},
    {GSF_RECORD_COMMENT, QZ_DATA_COMMENT},
    {GSF_RECORD_HISTORY, QZ_DATA_HISTORY},
    {GSF_RECORD_NAVIGATION_ERROR, QZ_DATA_NAVIGATION_ERROR},
    {GSF_RECORD_SWATH_BATHY_SUMMARY, QZ_DATA_SUMMARY},
    {GSF_RECORD_SINGLE_BEAM_PING, QZ_DATA_SINGLE_BEAM_PING},
    {GSF_RECORD_HV_NAVIGATION_ERROR, QZ_DATA_NAVIGATION_ERROR},
    {GSF_RECORD_ATTITUDE, QZ_DATA_ATTITUDE},
};

// The kind of a GSF record id; false for ids the system does not know.
bool kind_of(int record_id, int *kind) {
  for (const KindRow &r : kKinds)
    if (r.record_id == record_id) {
      *kind = r.kind;
      return true;
    }
  return false;
}

// Member m of the store and of the work area change places, 32 bytes at a
// time: the string instructions a plain swap of these blocks of up to 2 KB
// compiles to are slow here.
template <class Member>
bool exchange(gsfRecords &store, gsfRecords &work, Member gsfRecords::*m) {
  static_assert(std::is_trivially_copyable_v<Member>, "the records are plain C structs");
  auto *a = reinterpret_cast<unsigned char *>(&(store.*m));
  auto *b = reinterpret_cast<unsigned char *>(&(work.*m));
  constexpr size_t kPiece = 32, kWhole = sizeof(Member) / kPiece * kPiece;
  unsigned char t[kPiece];
  for (size_t i = 0; i < kWhole; i += kPiece) {
    std::memcpy(t, a + i, kPiece);
    std::memcpy(a + i, b + i, kPiece);
    std::memcpy(b + i, t, kPiece);
  }
  for (size_t i = kWhole; i < sizeof(Member); i++) std::swap(a[i], b[i]);
  return true;
}

// Exchanges the member of record id between the store and the work area;
// false where it must be copied. A decode sets every field of the member it
// reads (an intensity series' imagery block too, past the sensor's part), so
// what the work area held before does not show through.
bool swap_member(gsfRecords &store, gsfRecords &work, int id) {
  switch (id) {
    case GSF_RECORD_SWATH_BATHYMETRY_PING:
      return exchange(store, work, &gsfRecords::mb_ping);
    case GSF_RECORD_SOUND_VELOCITY_PROFILE:
      return exchange(store, work, &gsfRecords::svp);
    case GSF_RECORD_PROCESSING_PARAMETERS:
      return exchange(store, work, &gsfRecords::process_parameters);
    case GSF_RECORD_SENSOR_PARAMETERS:
      return exchange(store, work, &gsfRecords::sensor_parameters);
    case GSF_RECORD_COMMENT:
      return exchange(store, work, &gsfRecords::comment);
    case GSF_RECORD_HISTORY:
      return exchange(store, work, &gsfRecords::history);
    case GSF_RECORD_SINGLE_BEAM_PING:
      return exchange(store, work, &gsfRecords::sb_ping);
    case GSF_RECORD_HV_NAVIGATION_ERROR:
      return exchange(store, work, &gsfRecords::hv_nav_error);
    case GSF_RECORD_ATTITUDE:
      return exchange(store, work, &gsfRecords::attitude);
    default:  // no blocks of their own
      return false;
  }
}

void list_record(const qzsys_gsf &w, const char *what) {
  std::fprintf(stderr, "\ndbg4  %s GSF record id %d kind %d\n", what, w.dataID.recordID, w.kind);
  if (w.kind == QZ_DATA_COMMENT && w.records.comment.comment)
    std::fprintf(stderr, "dbg4       comment: %s\n", w.records.comment.comment);
  if (w.kind == QZ_DATA_DATA) {
    const gsfSwathBathyPing &p = w.records.mb_ping;
    std::fprintf(stderr, "dbg4       time %lld.%09ld lon %f lat %f beams %d sensor %d\n",
                 static_cast<long long>(p.ping_time.tv_sec), p.ping_time.tv_nsec, p.longitude, p.latitude,
                 p.number_beams, p.sensor_id);
    for (int i = 0; p.depth && i < p.number_beams; i++)
      std::fprintf(stderr, "dbg4       beam %4d depth %f\n", i, p.depth[i]);
  }
}

}  // namespace

extern "C" {

int qzr_alm_gsfgenmb(int verbose, void *sonarcore_ptr, int *error) try {
  trace_called(verbose, __func__, sonarcore_ptr, nullptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->work_area_size = sizeof(qzsys_gsf);
  int status = QZ_MALLOCD(verbose, sizeof(qzsys_gsf), &d->work_area, error);
  if (status == QZ_SUCCESS) std::memset(d->work_area, 0, sizeof(qzsys_gsf));
  int error2 = QZ_ERROR_NONE;
  const int status2 = qzsys_gsf_alloc(verbose, sonarcore_ptr, &d->own_store, &error2);
  if (status == QZ_SUCCESS && status2 != QZ_SUCCESS) *error = error2;
  status = status && status2;
  d->save_int[kParamsWritten] = 0;
  qz::trace::done(verbose, __func__, status, *error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_dem_gsfgenmb(int verbose, void *sonarcore_ptr, int *error) try {
  trace_called(verbose, __func__, sonarcore_ptr, nullptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  if (d->work_area) gsfFree(&static_cast<qzsys_gsf *>(d->work_area)->records);
  int status = QZ_FREED(verbose, &d->work_area, error);
  int error2 = QZ_ERROR_NONE;
  const int status2 = qzsys_gsf_deall(verbose, sonarcore_ptr, &d->own_store, &error2);
  if (status == QZ_SUCCESS && status2 != QZ_SUCCESS) *error = error2;
  status = status && status2;
  qz::trace::done(verbose, __func__, status, *error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_rt_gsfgenmb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  trace_called(verbose, __func__, sonarcore_ptr, store_ptr);
  qz::maybe_throw_for_test(__func__);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *w = static_cast<qzsys_gsf *>(d->work_area);
  auto *store = static_cast<qzsys_gsf *>(store_ptr);
  int status = QZ_SUCCESS;
  *error = QZ_ERROR_NONE;
  d->file_record_pos = d->file_bytes_read;

  const int bytes = gsfRead(d->gsf_handle, GSF_NEXT_RECORD, &w->dataID, &w->records, nullptr, 0);
  const int id = w->dataID.recordID;
  // The byte count places the next record, for the warning of a cut file.
  if (bytes > 0) qz::count_on(d->file_bytes_read, bytes);
  if (bytes < 0) {
    // A record whose framing holds but whose contents contradict its size is
    // skipped with a non-fatal error; memory run out fails the read, which
    // the end of the data would hide; anything else ends the data.
    const int gsf_error = gsfLastError();
    *error = gsf_error == GSF_ERR_DECODE      ? QZ_ERROR_UNINTELLIGIBLE
             : gsf_error == GSF_ERR_NO_MEMORY ? QZ_ERROR_NO_MEMORY
                                              : QZ_ERROR_READ_EOF;
    if (gsf_error == GSF_ERR_TRUNCATED) qz::trace::cut_short(__func__, "record", d->file_record_pos);
    status = QZ_FAILURE;
  } else if (int kind = 0; !kind_of(id, &kind)) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    status = QZ_FAILURE;
  } else {
    w->kind = kind;
    if (id == GSF_RECORD_SWATH_BATHYMETRY_PING) {
      gsfSwathBathyPing &p = w->records.mb_ping;
      if (gsfGetSwathBathyBeamWidths(&w->records, &d->beamwidth_ltrack, &d->beamwidth_xtrack) < 0)
        d->beamwidth_ltrack = d->beamwidth_xtrack = 0.0;
      // The ping is kept as read: a copy writes the arrays the file had and
      // no others (the store's slots treat missing arrays as zeros).
      const size_t n = size_t(std::max<int>(p.number_beams, 0));
      if (n > 0) {
        // Variable beams: the caller's arrays follow the largest counts a
        // ping extracted (as the store's dimensions give them).
        if (p.depth) d->beams_bath_max = std::max(d->beams_bath_max, int(n));
        if (p.mc_amplitude || p.mr_amplitude) d->beams_amp_max = std::max(d->beams_amp_max, int(n));
        if (p.brb_inten && p.brb_inten->time_series) {
          int pixels = 0;
          for (int i = 0; i < std::min(int(n), p.brb_inten->series_count); i++)
            pixels += p.brb_inten->time_series[i].sample_count;
          d->pixels_ss_max = std::max(d->pixels_ss_max, pixels);
        }
      }
    } else if (id == GSF_RECORD_COMMENT && !w->records.comment.comment) {
      *error = QZ_ERROR_UNINTELLIGIBLE;
      status = QZ_FAILURE;
    }
  }
  d->new_error = *error;
  d->new_kind = w->kind;
  if (verbose >= 4 && status == QZ_SUCCESS) list_record(*w, "Read");

  if (status == QZ_SUCCESS && store && store != w) {
    // Only the record just read goes over: the store keeps the last record
    // of every other type from earlier reads. A decode leaves its member
    // whole, so the member changes places with the store's instead of being
    // copied, and the next decode reuses the store's old blocks.
    if (!swap_member(store->records, w->records, id) && gsfCopyRecord(&store->records, &w->records, id) != 0) {
      *error = QZ_ERROR_NO_MEMORY;
      status = QZ_FAILURE;
    }
    store->dataID = w->dataID;
    store->kind = w->kind;
  }
  qz::trace::done(verbose, __func__, status, *error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzr_wt_gsfgenmb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  trace_called(verbose, __func__, sonarcore_ptr, store_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *w = static_cast<qzsys_gsf *>(d->work_area);
  auto *store = static_cast<qzsys_gsf *>(store_ptr);
  int status = QZ_SUCCESS;
  *error = QZ_ERROR_NONE;

  // Pings made elsewhere get processing parameters ahead of the first one; a
  // record read from a GSF file (it has a record number) is copied as it
  // came, so a copy holds the records its source had and no others.
  const qzsys_gsf &from = store ? *store : *w;
  const bool params_first =
      from.kind == QZ_DATA_DATA && d->save_int[kParamsWritten] == 0 && from.dataID.record_number == 0;
  // A ping is written from the store itself: a copy would release and make
  // again the blocks of the arrays a ping lacks whenever pings differ in
  // them. The writer settles the ping's scale factors, which are given back.
  const bool ping_in_place = store && store != w && store->dataID.recordID == GSF_RECORD_SWATH_BATHYMETRY_PING;
  if (store && store != w) {
    // Only what is written goes over to the work area.
    const int id = store->dataID.recordID;
    bool ok = ping_in_place || id < GSF_RECORD_HEADER || id > GSF_RECORD_ATTITUDE ||
              gsfCopyRecord(&w->records, &store->records, id) == 0;
    if (ok && params_first) ok = gsfCopyRecord(&w->records, &store->records, GSF_RECORD_PROCESSING_PARAMETERS) == 0;
    if (!ok) {
      *error = QZ_ERROR_NO_MEMORY;
      qz::trace::done(verbose, __func__, QZ_FAILURE, *error);
      return QZ_FAILURE;
    }
    w->dataID = store->dataID;
    w->kind = store->kind;
  }
  gsfRecords &records = ping_in_place ? store->records : w->records;
  if (verbose >= 4) list_record(ping_in_place ? *store : *w, "Writing");

  const int record_number = w->dataID.record_number;
  if (params_first) {
    w->dataID.recordID = GSF_RECORD_PROCESSING_PARAMETERS;
    if (gsfWrite(d->gsf_handle, &w->dataID, &w->records) < 0) {
      *error = QZ_ERROR_WRITE_FAIL;
      status = QZ_FAILURE;
    }
    w->dataID.recordID = GSF_RECORD_SWATH_BATHYMETRY_PING;
    d->save_int[kParamsWritten] = 1;
  } else if (w->kind == QZ_DATA_PROCESSING_PARAMETERS) {
    d->save_int[kParamsWritten] = 1;
  }
  const gsfScaleFactors scales = records.mb_ping.scaleFactors;
  if (gsfWrite(d->gsf_handle, &w->dataID, &records) < 0) {
    *error = QZ_ERROR_WRITE_FAIL;
    status = QZ_FAILURE;
  }
  if (ping_in_place) store->records.mb_ping.scaleFactors = scales;
  w->dataID.record_number = record_number;
  qz::trace::done(verbose, __func__, status, *error);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
