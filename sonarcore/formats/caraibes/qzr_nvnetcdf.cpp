// Reader and writer of the CARAIBES netCDF navigation format 167: the
// header and history on the first call, then the history as comments, then
// one position per call; written back with the history before the first
// position.
#include "sonarcore/formats/caraibes/qzr_nvnetcdf.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>

#include "sonarcore/formats/caraibes/qzsys_navnetcdf.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_netcdf_header.hpp"
#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/io/qz_open_internal.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

using namespace qz::navnetcdf;
using qz::netcdf::Api;
using qz::netcdf::report;

namespace {

constexpr const char *kSource = "qzr_nvnetcdf";
// save_int slots
constexpr int kCalls = 0, kNextHistory = 1, kSetupFailed = 2, kNextPosition = 3;

// Positions are read from the file a block at a time: one netCDF call per
// variable per block instead of eleven per position. The variables of a
// record lie side by side, so a block whose records fit in netCDF's buffer
// is read from the file once for all of them.
constexpr std::size_t kBlock = 4096;
constexpr std::size_t kPositionVars = kNavVarCount - kNavHistoryVars;

// Where one variable's values go in the store; set once, for the variables
// the file has. `from`: where its value lies in a record of the file.
struct Lane {
  std::size_t var, offset, size, from;
};

struct PositionBlock {
  std::size_t length;  // positions per block, at most kBlock
  std::size_t first, count;
  bool whole;  // every read of the block succeeded
  bool raw;    // values holds the block's records as the file has them
  bool standard;  // every position variable, each in its standard slot
  std::size_t lanes;
  Lane lane[kPositionVars];
  // Records read from the file itself (one pread a block, decoded here
  // rather than value by value through the library); fd -1 without.
  int fd;
  std::size_t raw_length;  // positions per block read so
  std::uint64_t recsize, base;
  alignas(8) unsigned char values[kPositionVars][4 * kBlock];
};

// Positions per block: as many records as fit in the read buffer. A record
// takes at most the file's bytes over its record count (the header counted
// in), so the estimate errs towards short blocks.
std::size_t block_length(const char *path, std::size_t positions) {
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(path, ec);
  if (ec || positions == 0) return kBlock;
  const std::size_t record = std::max<std::size_t>(1, (static_cast<std::size_t>(bytes) + positions - 1) / positions);
  return std::clamp<std::size_t>(qz::netcdf::kReadChunkBytes / record, 1, kBlock);
}

constexpr bool is_position(std::size_t v) { return v >= kNavHistoryVars; }

// A record as our writer lays it out, and other writers as well: every
// position variable in definition order, each in a slot of 4 bytes (netCDF
// pads shorts and chars to 4). copy_position reads such records field by field.
constexpr std::size_t kStandardSlot = 4;
static_assert(kPositionVars == 11, "copy_position names every position field");

int read_dimensions(const Api &nc, int verbose, int ncid, qzsys_navnetcdf &s) {
  int status = NC_NOERR;
  for (std::size_t d = 0; d < kNavDimCount; ++d) {
    int dimid = -1;
    status = nc.inq_dimid(ncid, kNavDimNames[d], &dimid);
    report(nc, verbose, status, "nc_inq_dimid", kNavDimNames[d], nullptr);
    if (status != NC_NOERR) continue;
    std::size_t len = 0;
    status = nc.inq_dimlen(ncid, dimid, &len);
    report(nc, verbose, status, "nc_inq_dimlen", kNavDimNames[d], nullptr);
    if (status == NC_NOERR) s.dim[d] = len;
  }
  return status;  // the position dimension is the last
}

int read_variable_ids(const Api &nc, int verbose, int ncid, qzsys_navnetcdf &s) {
  int status = NC_NOERR;
  for (std::size_t v = 0; v < kNavVarCount; ++v) {
    const int ndims = kNavVars[v].width != NavDim::None ? 2 : 1;
    status = qz::netcdf::inq_varid_shaped(nc, ncid, kNavVars[v].name, ndims, &s.id[v]);
    report(nc, verbose, status, "nc_inq_varid", kNavVars[v].name, "id");
  }
  return status;  // mbPFlag is the last
}

// The history arrays of the variables the file has, at its lengths,
// cleared; all go when one fails. Those of a file read before into the
// store go first.
bool allocate_history(int verbose, qzsys_navnetcdf &s, int *error) {
  int status = QZ_SUCCESS, e = 0;
  for (std::size_t v = 0; v < kNavHistoryVars; ++v) {
    if (s.history[v] != nullptr) qz_freed(verbose, kSource, __LINE__, &s.history[v], &e);
    if (s.id[v] < 0) continue;
    const std::size_t bytes = s.history_bytes(static_cast<NavVar>(v));
    if (qz_mallocd(verbose, kSource, __LINE__, bytes, &s.history[v], &e) != QZ_SUCCESS)
      status = QZ_FAILURE;
    else if (s.history[v] != nullptr)
      std::memset(s.history[v], 0, bytes);
  }
  if (status == QZ_SUCCESS) return true;
  for (void *&a : s.history) qz_freed(verbose, kSource, __LINE__, &a, &e);
  *error = QZ_ERROR_NO_MEMORY;
  return false;
}

int read_history(const Api &nc, int verbose, int ncid, qzsys_navnetcdf &s) {
  int status = NC_NOERR;
  const std::size_t rows = static_cast<std::size_t>(s.mbNbrHistoryRec);
  for (std::size_t v = 0; v < kNavHistoryVars; ++v) {
    const NavVarLayout &l = kNavVars[v];
    const std::size_t width = l.width == NavDim::None ? 1 : s[l.width];
    if (s.id[v] < 0 || rows == 0 || width == 0) continue;
    const std::size_t start[2] = {0, 0}, count[2] = {rows, width};
    status = qz::netcdf::get_vara(nc, ncid, l.type, s.id[v], start, count, s.history[v]);
    report(nc, verbose, status, "nc_get_vara", l.name, nullptr);
  }
  return status;
}

enum class Setup { Ok, Failed, NoMemory };

// `layout`: the file's record layout, null when it is not a classic file.
Setup setup(const Api &nc, int verbose, const qz_io_descriptor &d, const qz::netcdf::RecordLayout *layout,
            qzsys_navnetcdf &s, int *error) {
  const int ncid = d.ncid;
  if (read_dimensions(nc, verbose, ncid, s) != NC_NOERR) return Setup::Failed;
  if (qz::netcdf::read_global_table(nc, verbose, ncid, &s, kNavGlobals) != NC_NOERR) return Setup::Failed;
  if (read_variable_ids(nc, verbose, ncid, s) != NC_NOERR) return Setup::Failed;
  // History that the arrays cannot hold, or that no variable gives, cannot be handed out.
  const bool history_unreadable = s.mbNbrHistoryRec > 0 && s.id[mbHistComment] < 0;
  if (s.mbNbrHistoryRec < 0 || static_cast<std::size_t>(s.mbNbrHistoryRec) > s[NavDim::HistoryRecNbr] ||
      history_unreadable) {
    if (verbose >= 2) std::fprintf(stderr, "mbNbrHistoryRec %d: history not readable\n", s.mbNbrHistoryRec);
    return Setup::Failed;
  }
  std::size_t history_bytes = 0;
  for (std::size_t v = 0; v < kNavHistoryVars; ++v) {
    const std::size_t b = s.id[v] >= 0 ? s.history_bytes(static_cast<NavVar>(v)) : 0;
    history_bytes = b > SIZE_MAX - history_bytes ? SIZE_MAX : history_bytes + b;
  }
  if (!qz::netcdf::fits_in_file(d.file, history_bytes)) {
    if (verbose >= 2) std::fprintf(stderr, "history of %zu bytes is larger than the file\n", history_bytes);
    return Setup::Failed;
  }
  // Positions the file cannot hold are not read.
  std::size_t position_bytes = 0;
  const char *position_var = nullptr;
  for (std::size_t v = kNavHistoryVars; v < kNavVarCount; ++v)
    if (s.id[v] >= 0) {
      position_bytes += kNavVars[v].element_size();
      position_var = kNavVars[v].name;
    }
  s[NavDim::PositionNbr] =
      qz::netcdf::records_in_file(d.file, layout, s[NavDim::PositionNbr], position_bytes, position_var);
  if (!allocate_history(verbose, s, error)) return Setup::NoMemory;
  int status = NC_NOERR;
  for (std::size_t v = 0; v < kNavVarCount; ++v)
    status = qz::netcdf::read_attributes(nc, verbose, ncid, s.id[v], kNavVars[v].name, s.attr[v], status);
  if (status != NC_NOERR) return Setup::Failed;
  if (read_history(nc, verbose, ncid, s) != NC_NOERR) return Setup::Failed;
  return Setup::Ok;
}

void load_block(const Api &nc, int ncid, const qzsys_navnetcdf &s, PositionBlock &b, std::size_t p) {
  b.first = p;
  b.whole = true;
  if (b.fd >= 0) {
    b.count = std::min(b.raw_length, s[NavDim::PositionNbr] - p);
    const std::size_t bytes = b.count * b.recsize;
    const std::uint64_t at = b.base + p * b.recsize;
    b.raw = static_cast<std::uint64_t>(static_cast<off_t>(at)) == at &&
            qz::sys::read_at(b.fd, b.values, bytes, at) == bytes;
    // A block the file does not hold whole goes through the library.
    if (b.raw) return;
  }
  b.raw = false;
  b.count = std::min(b.length, s[NavDim::PositionNbr] - p);
  // In file order: each read starts where the buffer holds the previous one.
  for (std::size_t v = kNavHistoryVars; v < kNavVarCount; ++v) {
    if (s.id[v] < 0) continue;
    const std::size_t start[1] = {p}, count[1] = {b.count};
    if (qz::netcdf::get_vara(nc, ncid, kNavVars[v].type, s.id[v], start, count, b.values[v - kNavHistoryVars]) !=
        NC_NOERR)
      b.whole = false;
  }
}

void set_lanes(const qzsys_navnetcdf &s, PositionBlock &b) {
  const auto *base = reinterpret_cast<const unsigned char *>(&s);
  b.lanes = 0;
  for (std::size_t v = kNavHistoryVars; v < kNavVarCount; ++v) {
    if (s.id[v] < 0) continue;
    const auto *field = static_cast<const unsigned char *>(s.position(static_cast<NavVar>(v)));
    b.lane[b.lanes++] = {v - kNavHistoryVars, static_cast<std::size_t>(field - base), kNavVars[v].element_size(), 0};
  }
}

// Direct reading when every position variable the file has is a record
// variable of one value of the type expected, within the record size of
// `classic`, the file's record layout (null when it is not a classic file).
bool set_direct(const qz::netcdf::RecordLayout *classic, const qzsys_navnetcdf &s, PositionBlock &b) {
  if (b.lanes == 0 || classic == nullptr || classic->recsize == 0 || classic->recsize > sizeof b.values) return false;
  const qz::netcdf::RecordLayout &layout = *classic;
  std::uint64_t begin[kPositionVars] = {};
  b.base = UINT64_MAX;
  for (std::size_t k = 0; k < b.lanes; ++k) {
    const NavVarLayout &want = kNavVars[b.lane[k].var + kNavHistoryVars];
    const auto found = std::find_if(layout.variables.begin(), layout.variables.end(),
                                    [&](const qz::netcdf::RecordVariable &r) { return r.name == want.name; });
    if (found == layout.variables.end() || found->type != static_cast<std::uint32_t>(want.type) ||
        found->bytes != b.lane[k].size)
      return false;
    begin[k] = found->begin;
    b.base = std::min(b.base, found->begin);
  }
  for (std::size_t k = 0; k < b.lanes; ++k) {
    b.lane[k].from = static_cast<std::size_t>(begin[k] - b.base);
    if (b.lane[k].from > layout.recsize - b.lane[k].size) return false;
  }
  b.recsize = layout.recsize;
  b.standard = b.lanes == kPositionVars;
  for (std::size_t k = 0; k < b.lanes; ++k)
    if (b.lane[k].var != k || b.lane[k].from != kStandardSlot * k) b.standard = false;
  b.raw_length = std::min<std::size_t>(kBlock, sizeof b.values / layout.recsize);
  return true;
}

// The values of position `i` of the block into the store.
void copy_position(const PositionBlock &b, std::size_t i, qzsys_navnetcdf &s) {
  auto *base = reinterpret_cast<unsigned char *>(&s);
  if (b.raw) {
    // Big-endian in the file, as the library would convert them.
    const unsigned char *record = &b.values[0][0] + i * b.recsize;
    if (b.standard) {
      // The same values as the loop below, field by field without the lane table.
      const auto slot = [&](std::size_t k) { return record + kStandardSlot * k; };
      s.mbDate = qz::get_be<std::int32_t>(slot(0));
      s.mbTime = qz::get_be<std::int32_t>(slot(1));
      s.mbOrdinate = qz::get_be<std::int32_t>(slot(2));
      s.mbAbscissa = qz::get_be<std::int32_t>(slot(3));
      s.mbAltitude = qz::get_be<std::int16_t>(slot(4));
      s.mbImmersion = qz::get_be<std::int16_t>(slot(5));
      s.mbHeading = qz::get_be<std::int32_t>(slot(6));
      s.mbSpeed = qz::get_be<std::int16_t>(slot(7));
      s.mbPType = static_cast<char>(*slot(8));
      s.mbPQuality = static_cast<char>(*slot(9));
      s.mbPFlag = static_cast<char>(*slot(10));
      return;
    }
    for (std::size_t k = 0; k < b.lanes; ++k) {
      const Lane &l = b.lane[k];
      const unsigned char *from = record + l.from;
      if (l.size == 4) {
        const auto v = qz::get_be<std::int32_t>(from);
        std::memcpy(base + l.offset, &v, 4);
      } else if (l.size == 2) {
        const auto v = qz::get_be<std::int16_t>(from);
        std::memcpy(base + l.offset, &v, 2);
      } else {
        base[l.offset] = *from;
      }
    }
    return;
  }
  for (std::size_t k = 0; k < b.lanes; ++k) {
    const Lane &l = b.lane[k];
    const unsigned char *from = b.values[l.var] + i * l.size;
    switch (l.size) {
      case 4: std::memcpy(base + l.offset, from, 4); break;
      case 2: std::memcpy(base + l.offset, from, 2); break;
      default: base[l.offset] = *from; break;
    }
  }
}

// A position outside the block in hand, or in a block with a failed read;
// the status of the last read made decides.
[[gnu::noinline]] int read_position_slow(int verbose, int ncid, qzsys_navnetcdf &s, PositionBlock *b,
                                         std::size_t p) {
  const bool in_block = b != nullptr && p - b->first < b->count;
  const Api *nc = qz::netcdf::api();
  if (nc == nullptr) return NC_ENOTNC;
  if (b != nullptr && !in_block) {
    load_block(*nc, ncid, s, *b, p);
    if (b->whole) {
      copy_position(*b, p - b->first, s);
      return NC_NOERR;
    }
  }
  // A block with a failed read is read value by value, each failure reported.
  int status = NC_NOERR;
  for (std::size_t v = kNavHistoryVars; v < kNavVarCount; ++v) {
    if (s.id[v] < 0) continue;
    const std::size_t start[1] = {p}, count[1] = {1};
    status =
        qz::netcdf::get_vara(*nc, ncid, kNavVars[v].type, s.id[v], start, count, s.position(static_cast<NavVar>(v)));
    report(*nc, verbose, status, "nc_get_vara", kNavVars[v].name, nullptr);
  }
  return status;
}

// One position, from the block in hand when it holds it whole.
int read_position(int verbose, int ncid, qzsys_navnetcdf &s, PositionBlock *b, std::size_t p) {
  // What a program put in the store for the position before is not this
  // one's: the values the file lacks read as 0.
  if (b == nullptr || !b->standard)
    for (std::size_t v = kNavHistoryVars; v < kNavVarCount; ++v)
      if (s.id[v] < 0) std::memset(s.position(static_cast<NavVar>(v)), 0, kNavVars[v].element_size());
  if (b != nullptr && b->whole && p - b->first < b->count) {
    copy_position(*b, p - b->first, s);
    return NC_NOERR;
  }
  return read_position_slow(verbose, ncid, s, b, p);
}

}  // namespace

extern "C" int qzr_alm_nvnetcdf(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qzsys_navnetcdf_alloc(verbose, d, &d->own_store, error);
  for (int i : {kCalls, kNextHistory, kSetupFailed, kNextPosition}) d->save_int[i] = 0;
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzr_dem_nvnetcdf(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int e = 0;
  if (d->work_area != nullptr) {
    if (const int fd = static_cast<PositionBlock *>(d->work_area)->fd; fd >= 0) close(fd);
    qz_freed(verbose, kSource, __LINE__, &d->work_area, &e);
  }
  d->work_area_size = 0;
  return qzsys_navnetcdf_deall(verbose, d, &d->own_store, error);
}
QZ_ENTRY_CATCH(error)

namespace {

// The first call's set-up: header, history and the block buffer. Out of the
// way of the calls that follow, one per position.
[[gnu::cold, gnu::noinline]] int first_call(int verbose, qz_io_descriptor *d, qzsys_navnetcdf &s, int *error) {
  d->save_int[kCalls] = 1;
  const Api *nc = qz::netcdf::api();
  // The header's record layout, walked once for the count and the block reads.
  qz::netcdf::RecordLayout layout;
  const qz::netcdf::RecordLayout *classic = qz::netcdf::record_layout(d->file, &layout) ? &layout : nullptr;
  const Setup result = nc != nullptr ? setup(*nc, verbose, *d, classic, s, error) : Setup::Failed;
  if (result != Setup::Ok) d->save_int[kSetupFailed] = 1;
  if (result == Setup::NoMemory) return QZ_FAILURE;
  // The block buffer is only a speed-up: without it positions are read one by one.
  if (result == Setup::Ok && d->work_area == nullptr) {
    int e = 0;
    if (qz_mallocd(verbose, kSource, __LINE__, sizeof(PositionBlock), &d->work_area, &e) == QZ_SUCCESS) {
      d->work_area_size = static_cast<int>(sizeof(PositionBlock));
      auto *b = static_cast<PositionBlock *>(d->work_area);
      b->length = block_length(d->file, s[NavDim::PositionNbr]);
      b->first = b->count = 0;
      b->whole = b->raw = b->standard = false;
      b->fd = -1;
      set_lanes(s, *b);
      if (set_direct(classic, s, *b)) b->fd = open(d->file, O_RDONLY | O_CLOEXEC);
    }
  }
  return QZ_SUCCESS;
}

}  // namespace

extern "C" int qzr_rt_nvnetcdf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_navnetcdf *>(store_ptr);
  d->file_record_pos = d->file_bytes_read;
  int status = QZ_SUCCESS;

  if (d->save_int[kCalls] == 0 && first_call(verbose, d, s, error) != QZ_SUCCESS) return QZ_FAILURE;
  const std::size_t history = static_cast<std::size_t>(d->save_int[kNextHistory]);
  const std::size_t p = static_cast<std::size_t>(d->save_int[kNextPosition]);
  if (d->save_int[kSetupFailed] != 0) {
    // Nothing after a failed set-up is safe to read.
    s.kind = 0;
    *error = QZ_ERROR_READ_EOF;
    status = QZ_FAILURE;
  } else if (s.mbNbrHistoryRec > d->save_int[kNextHistory]) {
    s.kind = QZ_DATA_COMMENT;
    const std::size_t width = s[NavDim::CommentLength];
    const char *row = static_cast<const char *>(s.history[mbHistComment]);
    const std::size_t n = row != nullptr ? std::min<std::size_t>(width, sizeof s.comment - 1) : 0;
    std::size_t i = 0;
    for (; i < n && row[history * width + i] != '\0'; ++i) s.comment[i] = row[history * width + i];
    std::memset(s.comment + i, 0, sizeof s.comment - i);
    ++d->save_int[kNextHistory];
    ++d->save_int[kCalls];
  } else if (s[NavDim::PositionNbr] > p && d->save_int[kNextPosition] < INT_MAX) {
    s.kind = QZ_DATA_DATA;
    if (read_position(verbose, d->ncid, s, static_cast<PositionBlock *>(d->work_area), p) != NC_NOERR) {
      status = QZ_FAILURE;
      *error = QZ_ERROR_READ_EOF;
    }
    ++d->save_int[kNextPosition];
    ++d->save_int[kCalls];
  } else {
    s.kind = 0;
    *error = QZ_ERROR_READ_EOF;
    status = QZ_FAILURE;
  }
  d->new_error = *error;
  d->new_kind = s.kind;
  return status;
}
QZ_ENTRY_CATCH(error)

namespace {

int write_failed(int verbose, int *error, const char *what) {
  if (verbose >= 1) std::fprintf(stderr, "CARAIBES navigation writer: %s\n", what);
  *error = QZ_ERROR_WRITE_FAIL;
  return QZ_FAILURE;
}

// Dimensions, variables, global and variable attributes, then the history.
// A variable whose definition failed keeps id -1 (netCDF's id of the global
// attributes), so nothing of it is put.
int define_file(const Api &nc, int verbose, int ncid, qzsys_navnetcdf &own, const qzsys_navnetcdf &rec,
                bool *defined_all, int *error) {
  own[NavDim::PositionNbr] = 0;
  // A history of length 0 would be a second unlimited dimension: keep one empty slot.
  if (own[NavDim::HistoryRecNbr] == 0 && qz::netcdf::grow_history(verbose, kSource, own.history_view(), 1, error) != QZ_SUCCESS)
    return QZ_FAILURE;
  int dimids[kNavDimCount];
  for (std::size_t k = 0; k < kNavDimCount; ++k) {
    const bool unlimited = k == static_cast<std::size_t>(NavDim::PositionNbr);
    const std::size_t len = unlimited ? NC_UNLIMITED : std::max<std::size_t>(own.dim[k], 1);
    dimids[k] = -1;
    report(nc, verbose, nc.def_dim(ncid, kNavDimNames[k], len, &dimids[k]), "nc_def_dim", kNavDimNames[k], nullptr);
  }
  *defined_all = true;
  for (std::size_t v = 0; v < kNavVarCount; ++v) {
    const NavVarLayout &l = kNavVars[v];
    int shape[2] = {dimids[static_cast<std::size_t>(l.count)], 0};
    int n = 1;
    if (l.width != NavDim::None) shape[n++] = dimids[static_cast<std::size_t>(l.width)];
    own.id[v] = -1;
    const int status = nc.def_var(ncid, l.name, l.type, n, shape, &own.id[v]);
    report(nc, verbose, status, "nc_def_var", l.name, "id");
    if (status != NC_NOERR) own.id[v] = -1, *defined_all = false;
  }
  // Global attributes of the record's store, but the history count of this file.
  const std::span<const qz::netcdf::GlobalLayout> globals(kNavGlobals);
  qz::netcdf::write_global_table(nc, verbose, ncid, &rec, globals.first(4));
  qz::netcdf::write_global_table(nc, verbose, ncid, &own, globals.subspan(4, 1));
  qz::netcdf::write_global_table(nc, verbose, ncid, &rec, globals.subspan(5));
  for (std::size_t v = 0; v < kNavVarCount; ++v)
    if (own.id[v] >= 0) qz::netcdf::write_attributes(nc, verbose, ncid, own.id[v], kNavVars[v].name, own.attr[v]);
  qz::netcdf::report_op(nc, verbose, nc.enddef(ncid), "nc_enddef");

  bool ok = true;
  for (std::size_t v = 0; v < kNavHistoryVars; ++v) {
    const NavVarLayout &l = kNavVars[v];
    const std::size_t width = l.width == NavDim::None ? 1 : own[l.width];
    if (own.id[v] < 0 || width == 0) continue;
    const std::size_t start[2] = {0, 0}, count[2] = {own[NavDim::HistoryRecNbr], width};
    const int status = qz::netcdf::put_vara(nc, ncid, l.type, own.id[v], start, count, own.history[v]);
    report(nc, verbose, status, "nc_put_vara", l.name, nullptr);
    if (status != NC_NOERR) ok = false;
  }
  return ok ? QZ_SUCCESS : write_failed(verbose, error, "the history could not be written");
}

bool write_position(const Api &nc, int verbose, int ncid, const qzsys_navnetcdf &own, const qzsys_navnetcdf &rec,
                    std::size_t p) {
  bool ok = true;
  for (std::size_t v = kNavHistoryVars; v < kNavVarCount; ++v) {
    if (own.id[v] < 0) continue;
    const std::size_t start[1] = {p}, count[1] = {1};
    const int status = qz::netcdf::put_vara(nc, ncid, kNavVars[v].type, own.id[v], start, count,
                                            rec.position(static_cast<NavVar>(v)));
    report(nc, verbose, status, "nc_put_vara", kNavVars[v].name, nullptr);
    if (status != NC_NOERR) ok = false;
  }
  return ok;
}

}  // namespace

extern "C" int qzr_wt_nvnetcdf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &own = *static_cast<qzsys_navnetcdf *>(d->own_store);
  const auto &rec = *static_cast<const qzsys_navnetcdf *>(store_ptr);
  const bool defined = d->save_int[kNextPosition] > 0;
  if (rec.kind == QZ_DATA_COMMENT) {
    if (defined) return QZ_SUCCESS;  // the history is in the file already
    const qz::netcdf::HistoryRows rows = rec.history_rows();
    bool added = false;
    const int status = qz::netcdf::add_history(verbose, kSource, own.history_view(), &rec == &own ? nullptr : &rows,
                                               rec.comment, &added, error);
    d->save_int[kNextHistory] = own.mbNbrHistoryRec;
    ++d->save_int[kCalls];
    return status;
  }
  if (rec.kind != QZ_DATA_DATA) return QZ_SUCCESS;
  const Api *nc = qz::netcdf::api();
  if (nc == nullptr) return write_failed(verbose, error, "netCDF library not available");
  bool defined_all = true;
  if (!defined && define_file(*nc, verbose, d->ncid, own, rec, &defined_all, error) != QZ_SUCCESS) return QZ_FAILURE;
  const bool ok = write_position(*nc, verbose, d->ncid, own, rec, static_cast<std::size_t>(d->save_int[kNextPosition]));
  ++d->save_int[kNextPosition];
  ++d->save_int[kCalls];
  if (!defined_all) return write_failed(verbose, error, "a variable could not be defined");
  if (!ok) return write_failed(verbose, error, "a position could not be written");
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)
