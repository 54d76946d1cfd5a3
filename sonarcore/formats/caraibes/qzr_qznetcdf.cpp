// Reader of the CARAIBES netCDF swath formats 75 and 76: the header on the
// first call, then the history as comments, then one cycle per call.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sonarcore/formats/caraibes/qz_netcdf_history.hpp"
#include "sonarcore/formats/caraibes/qzr_qznetcdf.hpp"
#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

using namespace qz::netcdf;

namespace {

// Moves CARAIBES swath data between a netCDF file and a qzsys_netcdf store, one record per call.
// Both directions walk the kVars table, whose index also picks the variable's id and its array in
// the store. The reader keeps its place in the descriptor's save_int slots, and a failed set-up
// makes its later calls fail too. The writer gathers comments in the descriptor's own store until
// the first data record. That record fixes the dimensions, defines the file and writes the fixed
// tables; it and later data records then add one cycle each.
constexpr const char *kSource = "qzr_qznetcdf";
// save_int slots
constexpr int kCalls = 0, kNextHistory = 1, kSetupFailed = 2, kNextCycle = 3, kEqualTimes = 4;

// Arrays of every variable, zeroed so that variables the file lacks read as 0.
// Those of a file read before into the store go first.
bool allocate_arrays(int verbose, qzsys_netcdf &s, int *error) {
  int status = QZ_SUCCESS;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const std::size_t bytes = s.elements(static_cast<Var>(v)) * kVars[v].element_size();
    int e = 0;
    if (s.array[v] != nullptr) qz_freed(verbose, kSource, __LINE__, &s.array[v], &e);
    if (qz_mallocd(verbose, kSource, __LINE__, bytes, &s.array[v], &e) == QZ_SUCCESS) {
      if (s.array[v] != nullptr) std::memset(s.array[v], 0, bytes);
    } else {
      status = QZ_FAILURE;
    }
  }
  if (status == QZ_SUCCESS) return true;
  int e = 0;
  // One failed allocation gives up the whole set, so the store is not left with some arrays filled
  // and others missing.
  for (auto &a : s.array) qz_freed(verbose, kSource, __LINE__, &a, &e);
  *error = QZ_ERROR_NO_MEMORY;
  return false;
}

// History, beam, antenna and profile tables; the history count is the
// number of records in use, checked against the rows held before.
int read_tables(const Api &nc, int verbose, int ncid, qzsys_netcdf &s) {
  int status = NC_NOERR;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const VarLayout &l = kVars[v];
    if (l.kind != Kind::Fixed || s.id[v] < 0) continue;
    // History tables are read only as far as they are in use: with 20 rows in the file and
    // mbNbrHistoryRec 3, count[0] is 3 and the other rows stay zero from allocate_arrays.
    std::size_t count[2] = {l.count == Dim::HistoryRecNbr ? static_cast<std::size_t>(s.mbNbrHistoryRec) : s[l.count],
                            l.width == Dim::None ? 0 : s[l.width]};
    const std::size_t start[2] = {0, 0};
    if (count[0] == 0 || (l.width != Dim::None && count[1] == 0)) continue;
    status = get_vara(nc, ncid, l.type, s.id[v], start, count, s.array[v]);
    report(nc, verbose, status, "nc_get_vara", l.name, nullptr);
  }
  return status;
}

// Bytes of the fixed tables and of one cycle of the variables the file has,
// as the header claims them.
std::size_t claimed_bytes(const qzsys_netcdf &s) {
  // The sum saturates: a header whose sizes would wrap size_t yields SIZE_MAX instead of a small
  // number that would pass the size check in setup.
  std::size_t total = 0;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const VarLayout &l = kVars[v];
    if (s.id[v] < 0 || (l.kind != Kind::Fixed && s[Dim::CycleNbr] == 0)) continue;
    std::size_t n = s[l.count];
    const std::size_t w = l.width == Dim::None ? 1 : s[l.width];
    // Dividing by w and by 4 first keeps n * w * element_size() from wrapping for elements of up
    // to 4 bytes. A width of 0 gives 0 bytes and must not reach the division.
    if (w != 0 && n > SIZE_MAX / w / 4) return SIZE_MAX;
    n *= w * l.element_size();
    if (n > SIZE_MAX - total) return SIZE_MAX;
    total += n;
  }
  return total;
}

// The order matters: the checks need the dimensions, the history count and the variable ids, and
// the arrays are allocated only once the claimed sizes have passed. The attribute records and
// tables come last because read_tables fills those arrays.
int setup(const Api &nc, int verbose, const char *path, int ncid, qzsys_netcdf &s, int *error) {
  if (read_dimensions(nc, verbose, ncid, s) != NC_NOERR) return QZ_FAILURE;
  if (read_globals(nc, verbose, ncid, s) != NC_NOERR) return QZ_FAILURE;
  if (read_variable_ids(nc, verbose, ncid, s) != NC_NOERR) return QZ_FAILURE;
  // More history records in use than rows in the file cannot be read.
  if (s.mbNbrHistoryRec < 0 || static_cast<std::size_t>(s.mbNbrHistoryRec) > s[Dim::HistoryRecNbr]) {
    if (verbose >= 2) std::fprintf(stderr, "mbNbrHistoryRec %d exceeds mbHistoryRecNbr\n", s.mbNbrHistoryRec);
    return QZ_FAILURE;
  }
  // A header claiming more data than the file holds is not believed.
  if (!fits_in_file(path, claimed_bytes(s))) {
    if (verbose >= 2) std::fprintf(stderr, "dimensions claim more data than the file holds\n");
    return QZ_FAILURE;
  }
  // Records the file cannot hold are not read: at least one cycle's values
  // of every variable it has per cycle.
  std::size_t cycle_bytes = 0;
  const char *cycle_var = nullptr;
  for (std::size_t v = 0; v < kVarCount; ++v)
    if (kVars[v].kind != Kind::Fixed && s.id[v] >= 0) {
      cycle_bytes += s[kVars[v].count] * kVars[v].element_size();
      cycle_var = kVars[v].name;
    }
  // A block dimension of 0 means the file is not blocked, so one record is one cycle. Otherwise a
  // record holds CIB_BLOCK_DIM cycles, and its size is that many times cycle_bytes.
  const std::size_t per_record = std::max<std::size_t>(s[Dim::CIB_BLOCK_DIM], 1);
  // If the record size would overflow, the count is left as the header gave it.
  if (cycle_bytes <= SIZE_MAX / per_record) {
    RecordLayout layout;
    const RecordLayout *classic = record_layout(path, &layout) ? &layout : nullptr;
    // From here on CycleNbr is the count the reader works with, as cycle_count derives the end of
    // data from it.
    s[Dim::CycleNbr] = records_in_file(path, classic, s[Dim::CycleNbr], cycle_bytes * per_record, cycle_var);
  }
  // The separate value -1 lets the caller return at once with the no-memory code. Going on to its
  // last branch would replace that code with QZ_ERROR_READ_EOF.
  if (!allocate_arrays(verbose, s, error)) return -1;
  if (read_attribute_records(nc, verbose, ncid, s) != NC_NOERR) return QZ_FAILURE;
  if (read_tables(nc, verbose, ncid, s) != NC_NOERR) return QZ_FAILURE;
  return QZ_SUCCESS;
}

// Total cycles over all records: CycleNbr 5 with blocks of 10 gives 50, while without blocks it is
// 5. The cap at INT_MAX is there because the reader counts cycles in int slots.
std::size_t cycle_count(const qzsys_netcdf &s) {
  std::size_t n = s[Dim::CycleNbr];
  if (s[Dim::CIB_BLOCK_DIM] != 0) n *= s[Dim::CIB_BLOCK_DIM];
  return std::min<std::size_t>(n, INT_MAX);
}

// Loads cycle c of the per-cycle variables into the store, overwriting the cycle before. In a
// blocked file c is split into record and place in the block: with blocks of 10, cycle 23 starts
// at {2, 3, 0}.
int read_cycle(const Api &nc, int verbose, int ncid, qzsys_netcdf &s, std::size_t c) {
  const bool blocked = s[Dim::CIB_BLOCK_DIM] != 0;
  std::size_t start[3] = {c, 0, 0};
  if (blocked) {
    start[0] = c / s[Dim::CIB_BLOCK_DIM];
    start[1] = c % s[Dim::CIB_BLOCK_DIM];
  }
  int status = NC_NOERR;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const VarLayout &l = kVars[v];
    if (l.kind == Kind::Fixed) continue;
    const std::size_t n = s[l.count];
    // What a program put in the store for the cycle before is not this one's.
    if (s.id[v] < 0) {
      if (s.array[v] != nullptr) std::memset(s.array[v], 0, s.elements(static_cast<Var>(v)) * l.element_size());
      continue;
    }
    if (n == 0) continue;
    std::size_t count[3] = {1, n, 0};
    // Blocked variables have three dimensions, record, place in block and value, so the value
    // count moves to the third position and one place is read.
    if (blocked) count[1] = 1, count[2] = n;
    status = get_vara(nc, ncid, l.type, s.id[v], start, count, s.array[v]);
    report(nc, verbose, status, "nc_get_vara", l.name, nullptr);
  }
  return status;
}

}  // namespace

extern "C" int qzr_rt_qznetcdf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_netcdf *>(store_ptr);
  const Api *nc = api();
  d->file_record_pos = d->file_bytes_read;
  int status = QZ_SUCCESS;

  if (d->save_int[kCalls] == 0) {
    // Marked before set-up runs, so a set-up that fails is not tried again on the next call.
    d->save_int[kCalls] = 1;
    if (nc == nullptr) {
      status = QZ_FAILURE;
    } else {
      status = setup(*nc, verbose, d->file, d->ncid, s, error);
      if (status == -1) {  // no memory: return at once
        d->save_int[kSetupFailed] = 1;
        return QZ_FAILURE;
      }
    }
    if (status != QZ_SUCCESS) d->save_int[kSetupFailed] = 1;
  }
  // Nothing after a failed set-up is safe to read.
  if (d->save_int[kSetupFailed] != 0) status = QZ_FAILURE;

  // Computed after set-up, which may have lowered CycleNbr.
  const int cycles = static_cast<int>(cycle_count(s));
  if (status == QZ_SUCCESS && s.mbNbrHistoryRec > d->save_int[kNextHistory]) {
    s.kind = QZ_DATA_COMMENT;
    const std::size_t width = s[Dim::CommentLength];
    const char *row = s.data<char>(mbHistComment) + static_cast<std::size_t>(d->save_int[kNextHistory]) * width;
    // Rows have a fixed width and need not end in a null character, so the copy stops at the row's
    // width, at its first null or one short of the buffer. The zeroed last byte ends the text.
    const std::size_t n = std::min(width, sizeof s.comment - 1);
    std::memset(s.comment, 0, sizeof s.comment);
    for (std::size_t i = 0; i < n && row[i] != '\0'; ++i) s.comment[i] = row[i];
    ++d->save_int[kNextHistory];
    ++d->save_int[kCalls];
  } else if (status == QZ_SUCCESS && cycles > d->save_int[kNextCycle]) {
    s.kind = QZ_DATA_DATA;
    const std::size_t c = static_cast<std::size_t>(d->save_int[kNextCycle]);
    if (read_cycle(*nc, verbose, d->ncid, s, c) != NC_NOERR) {
      status = QZ_FAILURE;
      *error = QZ_ERROR_READ_EOF;
    }
    // The position moves on even if the read failed, so the next call goes to the following cycle.
    ++d->save_int[kNextCycle];
    ++d->save_int[kCalls];
    std::int32_t *date = s.data<std::int32_t>(mbDate);
    std::int32_t *time = s.data<std::int32_t>(mbTime);
    // Date and time both 0 also covers a file without these variables, since their arrays are then
    // zeroed. A zero in just one of the two is accepted.
    if (date == nullptr || time == nullptr || (date[0] == 0 && time[0] == 0)) {
      status = QZ_FAILURE;
      *error = QZ_ERROR_UNINTELLIGIBLE;
    } else {
      // Joins whole days and milliseconds of the day into seconds: date 2 and time 3500 give
      // 172803.5.
      double t = date[0] * 86400.0 + time[0] * 0.001;
      if (t == d->save_value[0].d) {
        // Equal times are spread so that later steps see increasing times.
        const int n = ++d->save_int[kEqualTimes];
        t += n * 2 * 0.0000011;
        const double day = std::trunc(t / 86400.0);
        date[0] = static_cast<std::int32_t>(day);
        time[0] = static_cast<std::int32_t>((t - day * 86400.0) * 1000.0);
      } else {
        d->save_int[kEqualTimes] = 0;
        d->save_value[0].d = t;
      }
    }
  } else {
    // Reached at the end of the data and also after a failed set-up, so both come back as
    // QZ_ERROR_READ_EOF.
    s.kind = 0;
    *error = QZ_ERROR_READ_EOF;
    status = QZ_FAILURE;
  }
  d->new_error = *error;
  d->new_kind = s.kind;
  return status;
}
// Completes the function try block opened in the signature, so it must directly follow the body.
QZ_ENTRY_CATCH(error)

namespace {

constexpr int kCycleCounter = 3;

// Hands out pointers to the store's own array slots and counts, not copies, so the history
// functions can replace an array and raise a count in place.
History history_of(qzsys_netcdf &s) {
  return {&s.array[mbHistDate], &s.array[mbHistTime],   &s.array[mbHistCode],   &s.array[mbHistAutor],
          &s.array[mbHistModule], &s.array[mbHistComment], &s[Dim::HistoryRecNbr], &s.mbNbrHistoryRec,
          s[Dim::NameLength],   s[Dim::CommentLength]};
}

// Read-only view of a record's history, with the row count kept within 0 and the rows held: a
// count of 5 with 3 rows gives 3, and -1 gives 0.
HistoryRows rows_of(const qzsys_netcdf &s) {
  const std::size_t rows = std::min<std::size_t>(std::max<int>(s.mbNbrHistoryRec, 0), s[Dim::HistoryRecNbr]);
  return {s.data<std::int32_t>(mbHistDate), s.data<std::int32_t>(mbHistTime), s.data<char>(mbHistAutor),
          s.data<char>(mbHistModule),      s.data<char>(mbHistComment),     rows,
          s[Dim::NameLength],              s[Dim::CommentLength]};
}

// Adds the record's comment, and its history if it is a separate store, to the own history. When
// both are the same store a null source is passed, so the history is not merged with itself.
int history_step(int verbose, qz_io_descriptor *d, qzsys_netcdf &own, const qzsys_netcdf &rec, int *error) {
  const HistoryRows from = rows_of(rec);
  bool added = false;
  const int status = add_history(verbose, kSource, history_of(own), &rec == &own ? nullptr : &from, rec.comment,
                                 &added, error);
  d->save_int[kNextHistory] = own.mbNbrHistoryRec;
  return status;
}

// Returns false so that a check can report, set the error and leave in one return statement.
bool write_failed(int verbose, int *error, const char *what) {
  if (verbose >= 1) std::fprintf(stderr, "CARAIBES writer: %s\n", what);
  *error = QZ_ERROR_WRITE_FAIL;
  return false;
}

// The record must hold the first record's counts in every array written.
bool record_fits(int verbose, const qzsys_netcdf &own, const qzsys_netcdf &rec, bool format76, Kind kind, int *error) {
  // Larger records pass, because the writer takes its counts from the own store and puts only that
  // many values. Smaller ones would be read past their end.
  if (rec[Dim::AntennaNbr] < own[Dim::AntennaNbr] || rec[Dim::BeamNbr] < own[Dim::BeamNbr])
    return write_failed(verbose, error, "record holds fewer antennas or beams than the file");
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const VarLayout &l = kVars[v];
    if (l.kind != kind || (l.only76 && !format76)) continue;
    if (own[l.count] > 0 && rec.array[v] == nullptr) return write_failed(verbose, error, "record lacks an array");
  }
  return true;
}

// Both kinds of per-cycle array are checked before the first put, so a record that does not fit
// leaves no partly written cycle.
bool cycle_step(const Api &nc, int verbose, qz_io_descriptor *d, const qzsys_netcdf &own, const qzsys_netcdf &rec,
                bool format76, int *error) {
  if (!record_fits(verbose, own, rec, format76, Kind::Cycle, error) ||
      !record_fits(verbose, own, rec, format76, Kind::Sounding, error))
    return false;
  const std::size_t n = static_cast<std::size_t>(d->save_int[kCycleCounter]);
  const std::size_t b = own[Dim::CIB_BLOCK_DIM];
  std::size_t start[3] = {n, 0, 0};
  // With blocks of 5, cycle 7 goes to record 1, place 2, the same split read_cycle uses.
  if (b != 0) start[0] = n / b, start[1] = n % b;
  bool ok = true;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const VarLayout &l = kVars[v];
    if (l.kind == Kind::Fixed || (l.only76 && !format76)) continue;
    const std::size_t w = own[l.count];
    if (w == 0) continue;
    std::size_t count[3] = {1, w, 0};
    if (b != 0) count[1] = 1, count[2] = w;
    const int status = put_vara(nc, d->ncid, l.type, own.id[v], start, count, rec.array[v]);
    report(nc, verbose, status, "nc_put_vara", l.name, nullptr);
    if (status != NC_NOERR) ok = false;
  }
  // Also marks the file as defined: a value above 0 keeps qzr_wt_qznetcdf from calling define_file
  // again.
  ++d->save_int[kCycleCounter];
  if (!ok) *error = QZ_ERROR_WRITE_FAIL;
  return ok;
}

bool define_file(const Api &nc, int verbose, qz_io_descriptor *d, qzsys_netcdf &own, const qzsys_netcdf &rec,
                 bool format76, int *error) {
  // A history of length 0 would be a second unlimited dimension: keep one empty slot.
  if (own[Dim::HistoryRecNbr] == 0 && grow_history(verbose, kSource, history_of(own), 1, error) != QZ_SUCCESS)
    return false;
  // The first data record fixes these sizes for the whole file, and record_fits holds later
  // records to them. They must be set before that check and before the layout is defined.
  for (Dim dim : {Dim::CIB_BLOCK_DIM, Dim::AntennaNbr, Dim::BeamNbr, Dim::VelocityProfilNbr}) own[dim] = rec[dim];
  // Length 0 is NC_UNLIMITED in netCDF, so this is the dimension that grows as cycles are written.
  own[Dim::CycleNbr] = 0;
  if (!record_fits(verbose, own, rec, format76, Kind::Fixed, error)) return false;
  define_layout(nc, verbose, d->ncid, own, format76);
  // Global attributes from the record, the history count from the own store.
  qzsys_netcdf *globals = nullptr;
  int e = 0;
  if (qz_mallocd(verbose, kSource, __LINE__, sizeof(qzsys_netcdf), reinterpret_cast<void **>(&globals), &e) != QZ_SUCCESS) {
    *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  // The record is const, so the history count is swapped in a copy. The copy is shallow: its array
  // pointers still belong to the record, and only the struct itself is freed below.
  std::memcpy(static_cast<void *>(globals), &rec, sizeof rec);
  globals->mbNbrHistoryRec = own.mbNbrHistoryRec;
  write_globals(nc, verbose, d->ncid, *globals);
  qz_freed(verbose, kSource, __LINE__, reinterpret_cast<void **>(&globals), &e);
  write_attribute_records(nc, verbose, d->ncid, own, format76);
  // Ends define mode; the table values below are written after it, as classic netCDF files
  // require.
  report_op(nc, verbose, nc.enddef(d->ncid), "nc_enddef");

  bool ok = true;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const VarLayout &l = kVars[v];
    if (l.kind != Kind::Fixed || (l.only76 && !format76)) continue;
    const std::size_t start[2] = {0, 0};
    const std::size_t count[2] = {own[l.count], l.width == Dim::None ? 0 : own[l.width]};
    if (count[0] == 0 || (l.width != Dim::None && count[1] == 0)) continue;
    // History was gathered in the own store by history_step, so its tables come from there; the
    // other fixed tables come from the record.
    const void *data = l.count == Dim::HistoryRecNbr ? own.array[v] : rec.array[v];
    // Profile references are read at the record's width; it must match the file's.
    if (l.width != Dim::None && l.count != Dim::HistoryRecNbr && rec[l.width] != own[l.width])
      return write_failed(verbose, error, "profile reference width differs from the file's");
    const int status = put_vara(nc, d->ncid, l.type, own.id[v], start, count, data);
    report(nc, verbose, status, "nc_put_vara", l.name, nullptr);
    if (status != NC_NOERR) ok = false;
  }
  if (!ok) *error = QZ_ERROR_WRITE_FAIL;
  return ok;
}

}  // namespace

extern "C" int qzr_wt_qznetcdf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &own = *static_cast<qzsys_netcdf *>(d->own_store);
  const auto &rec = *static_cast<const qzsys_netcdf *>(store_ptr);
  const bool format76 = d->format == QZF_QZNCDFXT;
  const bool defined = d->save_int[kCycleCounter] > 0;
  // Comments can join the history only until the first cycle is written, since the history tables
  // go out with the definition. Later comments, like records of other kinds, return success
  // without being written.
  if (rec.kind == QZ_DATA_COMMENT && !defined) return history_step(verbose, d, own, rec, error);
  if (rec.kind != QZ_DATA_DATA) return QZ_SUCCESS;
  const Api *nc = api();
  if (nc == nullptr) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  if (!defined && !define_file(*nc, verbose, d, own, rec, format76, error)) return QZ_FAILURE;
  return cycle_step(*nc, verbose, d, own, rec, format76, error) ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)
