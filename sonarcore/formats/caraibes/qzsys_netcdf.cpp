// Store of the CARAIBES netCDF swath formats: defaults, release, copy, and
// the header sections that the reader and the writer share.
#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <new>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

using namespace qz::netcdf;

// Counts one cycle's worth at most, since neither the cycle nor the block dimension enters. With 3
// history records, mbHistComment gives 3 * 256 = 768. The None test matters because None would
// index one past the end of dim.
std::size_t qzsys_netcdf::elements(Var v) const {
  const VarLayout &l = kVars[v];
  std::size_t n = (*this)[l.count];
  if (l.width != Dim::None) n *= (*this)[l.width];
  return n;
}

namespace {

constexpr const char *kSource = "qzsys_netcdf";

// Text longer than width - 1 is cut, and the last byte stays zero, so the field is always
// terminated.
void set_text(char *field, std::size_t width, const char *text) {
  std::memset(field, 0, width);
  std::strncpy(field, text, width - 1);
}

// The memset must come first: it nulls the array pointers and zeroes whatever is not set below, so
// nothing depends on the state of the allocated memory.
void set_defaults(qzsys_netcdf &s) {
  std::memset(static_cast<void *>(&s), 0, sizeof s);
  s.mbVersion = 108;
  set_text(s.mbName, 64, " ");
  set_text(s.mbClasse, 64, "MB_SWATH");
  set_text(s.mbTimeReference, 64, "Julian date for 1970/01/01 = 2 440 588");
  set_text(s.mbMeridian180, 64, " ");
  // Fills 63 of 64 bytes with blanks; the last byte keeps the zero from the memset and ends the
  // text. The 256-byte fields below work the same way with 255.
  for (char *f : {s.mbGeoDictionnary, s.mbGeoRepresentation, s.mbGeodesicSystem}) std::memset(f, ' ', 63);
  for (char *f : {s.mbEllipsoidName, s.mbProjParameterCode, s.mbShip, s.mbSurvey, s.mbReference, s.mbNavRef,
                  s.mbTideRef})
    std::memset(f, ' ', 255);
  s.mbProjType = -1;
  // Lengths not set here stay 0, so the history and sounding arrays start with no elements, while
  // mbVelProfilRef already counts 2 * 256 = 512.
  s[Dim::NameLength] = 20;
  s[Dim::CommentLength] = 256;
  s[Dim::AntennaNbr] = 1;
  s[Dim::VelocityProfilNbr] = 2;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const VarLayout &l = kVars[v];
    qz_netcdf_attributes &a = s.attr[v];
    // The zero left by the memset would not do as a marker, because 0 is a valid netCDF variable
    // id.
    s.id[v] = -1;
    a.shape = l.shape;
    set_text(a.type, 64, l.shape == AttrShape::Integer ? "integer" : l.shape == AttrShape::String ? "string" : "real");
    set_text(a.long_name, 64, l.long_name);
    set_text(a.name_code, 64, l.name_code);
    // Text variables have no numeric attributes; theirs stay zeroed.
    if (l.shape == AttrShape::String) continue;
    set_text(a.units, 64, l.units);
    set_text(a.unit_code, 64, l.unit_code);
    set_text(a.format_C, 64, l.format_C);
    set_text(a.orientation, 64, l.orientation);
    // Stores the value in the one member that matches the attribute's type. The choice matters for
    // fractions: a scale of 0.01 would become 0 in the integer member.
    auto num = [](double value, bool is_double) {
      AttrNumber n{};
      if (is_double)
        n.d = value;
      else
        n.i = static_cast<std::int32_t>(value);
      return n;
    };
    a.add_offset = num(l.add_offset, a.offset_is_double());
    a.scale_factor = num(l.scale_factor, a.offset_is_double());
    a.minimum = num(l.minimum, a.bounds_are_double());
    a.maximum = num(l.maximum, a.bounds_are_double());
    // The valid range and the missing value are 32-bit integers for real variables too, because
    // they refer to the stored number before scaling.
    a.valid_minimum = static_cast<std::int32_t>(l.valid_minimum);
    a.valid_maximum = static_cast<std::int32_t>(l.valid_maximum);
    a.missing_value = static_cast<std::int32_t>(l.missing_value);
  }
}

// The dimension whose growth sends a variable's array back to allocation.
Dim group_of(const VarLayout &l) { return l.count; }

}  // namespace

extern "C" int qzsys_netcdf_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  (void)sonarcore_ptr;
  int status = qz_mallocd(verbose, kSource, __LINE__, sizeof(qzsys_netcdf), store_ptr, error);
  if (status != QZ_SUCCESS) return status;
  // Starts the object's lifetime in the raw block; its members have no values until set_defaults
  // runs. No data array is allocated here.
  auto *s = new (*store_ptr) qzsys_netcdf;
  set_defaults(*s);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  (void)sonarcore_ptr;
  int status = QZ_SUCCESS;
  if (auto *s = static_cast<qzsys_netcdf *>(*store_ptr); s != nullptr) {
    // The arrays go before the store, which holds the only pointers to them used here. A null
    // store skips this loop.
    for (auto &a : s->array)
      if (a != nullptr) status &= qz_freed(verbose, kSource, __LINE__, &a, error);
  }
  status &= qz_freed(verbose, kSource, __LINE__, store_ptr, error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  (void)sonarcore_ptr;
  const auto &src = *static_cast<const qzsys_netcdf *>(store_ptr);
  auto &dst = *static_cast<qzsys_netcdf *>(copy_ptr);
  // Without this test a self-copy would free the arrays it is about to read.
  if (&src == &dst) return QZ_SUCCESS;
  int freed_error = 0;
  constexpr Dim kCopiedDims[] = {Dim::HistoryRecNbr, Dim::NameLength, Dim::CommentLength, Dim::AntennaNbr,
                                 Dim::BeamNbr,       Dim::CycleNbr,   Dim::VelocityProfilNbr};
  // Every copied array is allocated afresh, so the old ones go first (none
  // leaks). The destination's own amplitude-side arrays stay only while
  // their length does not change; otherwise they would no longer fit.
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const VarLayout &l = kVars[v];
    if (!l.copied()) {
      const Dim g = group_of(l);
      // Must be judged before the destination takes over the source's lengths. Going from 100 to
      // 120 beams drops mbReflectivity, for example, while an equal beam count keeps it with its
      // id and values.
      const bool resized = dst[g] != src[g] || (l.width != Dim::None && dst[l.width] != src[l.width]);
      if (!resized || dst.array[v] == nullptr) continue;
      dst.id[v] = -1;
    }
    if (dst.array[v] != nullptr) qz_freed(verbose, kSource, __LINE__, &dst.array[v], &freed_error);
  }
  // Set before the allocation loop, because elements() sizes the new arrays from the destination's
  // own lengths.
  for (Dim d : kCopiedDims) dst[d] = src[d];

  int status = QZ_SUCCESS;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    if (!kVars[v].copied()) continue;
    const std::size_t bytes = dst.elements(static_cast<Var>(v)) * kVars[v].element_size();
    int alloc_error = 0;
    status &= qz_mallocd(verbose, kSource, __LINE__, bytes, &dst.array[v], &alloc_error);
  }
  // The allocation loop runs to its end even after a failure, so whatever it did obtain is
  // released here.
  if (status != QZ_SUCCESS) {
    for (std::size_t v = 0; v < kVarCount; ++v)
      if (kVars[v].copied() && dst.array[v] != nullptr) qz_freed(verbose, kSource, __LINE__, &dst.array[v], &freed_error);
    // No group may claim elements it has no array for.
    for (Dim d : {Dim::HistoryRecNbr, Dim::AntennaNbr, Dim::BeamNbr, Dim::VelocityProfilNbr}) dst[d] = 0;
    *error = QZ_ERROR_NO_MEMORY;
    // Kind, global attributes, attribute records and comment are still the destination's old ones
    // at this point, as they are copied only after every allocation has succeeded.
    return QZ_FAILURE;
  }

  dst.kind = src.kind;
  // Global attributes sit between `kind` and the dimension lengths.
  constexpr std::size_t first = offsetof(qzsys_netcdf, mbVersion);
  // The range ends where dim starts, so the lengths set above are not touched, nor are the ids and
  // array pointers behind them.
  constexpr std::size_t last = offsetof(qzsys_netcdf, dim);
  std::memcpy(reinterpret_cast<char *>(&dst) + first, reinterpret_cast<const char *>(&src) + first, last - first);
  for (std::size_t v = 0; v < kVarCount; ++v) {
    if (!kVars[v].copied()) continue;
    dst.id[v] = src.id[v];
    dst.attr[v] = src.attr[v];
    const std::size_t bytes = dst.elements(static_cast<Var>(v)) * kVars[v].element_size();
    if (bytes > 0 && src.array[v] != nullptr) std::memcpy(dst.array[v], src.array[v], bytes);
  }
  std::memcpy(dst.comment, src.comment, sizeof dst.comment);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

namespace qz::netcdf {

int read_dimensions(const Api &nc, int verbose, int ncid, qzsys_netcdf &store) {
  int status = NC_NOERR;
  for (std::size_t d = 0; d < kDimCount; ++d) {
    int dimid = -1;
    status = nc.inq_dimid(ncid, kDimNames[d], &dimid);
    if (status != NC_NOERR) {
      // The block dimension is optional.
      if (d == static_cast<std::size_t>(Dim::CIB_BLOCK_DIM)) {
        if (verbose >= 2) std::fprintf(stderr, "nc_inq_dimid CIB_BLOCK_DIM not found: %s\n", nc.strerror(status));
        store.dim[d] = 0;
        status = NC_NOERR;
        continue;
      }
      report(nc, verbose, status, "nc_inq_dimid", kDimNames[d], nullptr);
      // The store keeps its earlier length for this dimension, such as the default 20 for
      // mbNameLength.
      continue;
    }
    std::size_t len = 0;
    status = nc.inq_dimlen(ncid, dimid, &len);
    report(nc, verbose, status, "nc_inq_dimlen", kDimNames[d], nullptr);
    if (status == NC_NOERR) store.dim[d] = len;
  }
  return status;
}

int read_globals(const Api &nc, int verbose, int ncid, qzsys_netcdf &store) {
  return read_global_table(nc, verbose, ncid, &store, kGlobals);
}

int read_variable_ids(const Api &nc, int verbose, int ncid, qzsys_netcdf &store) {
  int status = NC_NOERR;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    // Fixed variables have one dimension (two for texts); cycle and sounding
    // ones add the cycle dimension, and the block one when the file has it.
    const VarLayout &l = kVars[v];
    // In a file with the block dimension mbDepth has 1 + 2 = 3 dimensions, without it 2;
    // mbHistComment has 2 either way. The block length must therefore have been read already.
    const int ndims = (l.width != Dim::None ? 2 : 1) +
                      (l.kind == Kind::Fixed ? 0 : store[Dim::CIB_BLOCK_DIM] != 0 ? 2 : 1);
    status = inq_varid_shaped(nc, ncid, l.name, ndims, &store.id[v]);
    if (status != NC_NOERR) {
      if (verbose >= 2) {
        // The format-76 variables are naturally missing from a format-75 file, hence the milder
        // wording for them.
        const char *how = kVars[v].only76 ? "not found" : "error";
        const char *suffix = v == mbAzimutBeamAngle ? "" : "_id";
        std::fprintf(stderr, "nc_inq_varid %s%s %s: %s\n", kVars[v].name, suffix, how, nc.strerror(status));
      }
    }
  }
  return status;
}

int read_attribute_records(const Api &nc, int verbose, int ncid, qzsys_netcdf &store) {
  int status = NC_NOERR;
  // Each call receives the status of the one before and returns the next, so the result reflects
  // the whole chain only as far as read_attributes carries it on.
  for (std::size_t v = 0; v < kVarCount; ++v)
    status = read_attributes(nc, verbose, ncid, store.id[v], kVars[v].name, store.attr[v], status);
  return status;
}

int define_layout(const Api &nc, int verbose, int ncid, qzsys_netcdf &store, bool format76) {
  int status = NC_NOERR;
  int dimids[kDimCount];
  std::fill(std::begin(dimids), std::end(dimids), -1);
  for (std::size_t d = 0; d < kDimCount; ++d) {
    // A local copy, so the substitutions below reach the file but not the store: with no history
    // records the file gets length 1 and the store still says 0.
    std::size_t len = store.dim[d];
    if (d == static_cast<std::size_t>(Dim::CIB_BLOCK_DIM) && len == 0) continue;
    // netCDF takes a length of 0 as unlimited, which only the cycle dimension may be.
    if (d == static_cast<std::size_t>(Dim::CycleNbr))
      len = NC_UNLIMITED;
    else if (len == 0)
      len = 1;
    status = nc.def_dim(ncid, kDimNames[d], len, &dimids[d]);
    report(nc, verbose, status, "nc_def_dim", kDimNames[d], nullptr);
  }
  // Only a block dimension that was really defined has replaced its -1.
  const bool blocked = dimids[static_cast<std::size_t>(Dim::CIB_BLOCK_DIM)] >= 0;
  for (std::size_t v = 0; v < kVarCount; ++v) {
    const VarLayout &l = kVars[v];
    if (l.only76 && !format76) continue;
    // Three slots suffice because the rows with a text width are all Fixed: the longest shapes are
    // cycle, block, count. A cycle variable with a width in a blocked file would need a fourth.
    int shape[3];
    int n = 0;
    if (l.kind != Kind::Fixed) {
      // The unlimited dimension has to come first in the classic netCDF format.
      shape[n++] = dimids[static_cast<std::size_t>(Dim::CycleNbr)];
      if (blocked) shape[n++] = dimids[static_cast<std::size_t>(Dim::CIB_BLOCK_DIM)];
    }
    shape[n++] = dimids[static_cast<std::size_t>(l.count)];
    if (l.width != Dim::None) shape[n++] = dimids[static_cast<std::size_t>(l.width)];
    status = nc.def_var(ncid, l.name, l.type, n, shape, &store.id[v]);
    report(nc, verbose, status, "nc_def_var", l.name, "id");
  }
  return status;
}

void write_globals(const Api &nc, int verbose, int ncid, const qzsys_netcdf &store) {
  write_global_table(nc, verbose, ncid, &store, kGlobals);
}

void write_attribute_records(const Api &nc, int verbose, int ncid, const qzsys_netcdf &store, bool format76) {
  for (std::size_t v = 0; v < kVarCount; ++v) {
    // Same test as in define_layout, which gave these variables no id in this file.
    if (kVars[v].only76 && !format76) continue;
    write_attributes(nc, verbose, ncid, store.id[v], kVars[v].name, store.attr[v]);
  }
}

}  // namespace qz::netcdf
