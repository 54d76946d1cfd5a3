// The attribute record every CARAIBES netCDF variable carries, the netCDF
// functions the CARAIBES drivers call, and the rules that read and write a
// record. Shared by the swath formats and the navigation format.
#ifndef SONARCORE_FORMATS_CARAIBES_QZ_NETCDF_ATTRIBUTES_HPP
#define SONARCORE_FORMATS_CARAIBES_QZ_NETCDF_ATTRIBUTES_HPP

#include <netcdf.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "sonarcore/io/qz_netcdf_header.hpp"

namespace qz::netcdf {

// netCDF functions, loaded with the library on first use.
struct Api {
  decltype(&nc_open) open;
  decltype(&nc_create) create;
  decltype(&nc_close) close;
  decltype(&nc_inq_dimid) inq_dimid;
  decltype(&nc_inq_dimlen) inq_dimlen;
  decltype(&nc_inq_varid) inq_varid;
  decltype(&nc_inq_varndims) inq_varndims;
  decltype(&nc_inq_attlen) inq_attlen;
  decltype(&nc_def_dim) def_dim;
  decltype(&nc_def_var) def_var;
  decltype(&nc_enddef) enddef;
  decltype(&nc_get_att_short) get_att_short;
  decltype(&nc_get_att_int) get_att_int;
  decltype(&nc_get_att_double) get_att_double;
  decltype(&nc_get_att_text) get_att_text;
  decltype(&nc_put_att_short) put_att_short;
  decltype(&nc_put_att_int) put_att_int;
  decltype(&nc_put_att_double) put_att_double;
  decltype(&nc_put_att_text) put_att_text;
  decltype(&nc_get_vara_text) get_vara_text;
  decltype(&nc_get_vara_short) get_vara_short;
  decltype(&nc_get_vara_int) get_vara_int;
  decltype(&nc_put_vara_text) put_vara_text;
  decltype(&nc_put_vara_short) put_vara_short;
  decltype(&nc_put_vara_int) put_vara_int;
  decltype(&nc_strerror) strerror;
};

// Null when the library or one of the functions is missing.
const Api *api();

constexpr std::size_t kAttributeTextWidth = 64;

enum class AttrShape : unsigned char {
  Integer,         // all seven numbers 32-bit integers
  Real,            // offset, scale and bounds doubles
  RealIntBounds,   // offset and scale doubles, bounds integers
  String,          // type, long_name and name_code only
};

union AttrNumber {
  std::int32_t i;
  double d;
};

}  // namespace qz::netcdf

// The fourteen attributes of one variable; which numbers are doubles is
// fixed by `shape`, never by the `type` text read from a file.
struct qz_netcdf_attributes {
  qz::netcdf::AttrShape shape;
  char type[qz::netcdf::kAttributeTextWidth];
  char long_name[qz::netcdf::kAttributeTextWidth];
  char name_code[qz::netcdf::kAttributeTextWidth];
  char units[qz::netcdf::kAttributeTextWidth];
  char unit_code[qz::netcdf::kAttributeTextWidth];
  char format_C[qz::netcdf::kAttributeTextWidth];
  char orientation[qz::netcdf::kAttributeTextWidth];
  qz::netcdf::AttrNumber add_offset;
  qz::netcdf::AttrNumber scale_factor;
  qz::netcdf::AttrNumber minimum;
  qz::netcdf::AttrNumber maximum;
  std::int32_t valid_minimum;
  std::int32_t valid_maximum;
  std::int32_t missing_value;

  bool offset_is_double() const { return shape == qz::netcdf::AttrShape::Real || shape == qz::netcdf::AttrShape::RealIntBounds; }
  bool bounds_are_double() const { return shape == qz::netcdf::AttrShape::Real; }
  double scale() const { return offset_is_double() ? scale_factor.d : scale_factor.i; }
};

namespace qz::netcdf {

// Reads a text attribute into a field of `width` characters: the field is
// cleared, a longer attribute cut, the field always terminated inside.
int get_text(const Api &nc, int ncid, int varid, const char *name, char *field, std::size_t width);
// Reads at most `capacity` values of a numeric attribute; extra values are
// dropped, never written past the field.
int get_shorts(const Api &nc, int ncid, int varid, const char *name, std::int16_t *out, std::size_t capacity);
int get_ints(const Api &nc, int ncid, int varid, const char *name, std::int32_t *out, std::size_t capacity);
int get_doubles(const Api &nc, int ncid, int varid, const char *name, double *out, std::size_t capacity);

// One global attribute: its name, netCDF type, number of values (characters
// for a text) and the offset of its field in the store.
struct GlobalLayout {
  const char *name;
  nc_type type;
  std::size_t count;
  std::size_t offset;
};

// Reads the table's attributes into the store at `base`, each read bounded by
// its field; every read is made, the status of the last is returned.
int read_global_table(const Api &nc, int verbose, int ncid, void *base, std::span<const GlobalLayout> table);
// Puts the table's attributes from the store at `base` at their full widths;
// failures are reported only.
void write_global_table(const Api &nc, int verbose, int ncid, const void *base, std::span<const GlobalLayout> table);

// A slice of an NC_INT, NC_SHORT or NC_CHAR variable, by its type.
int get_vara(const Api &nc, int ncid, nc_type type, int varid, const std::size_t *start, const std::size_t *count,
             void *data);
int put_vara(const Api &nc, int ncid, nc_type type, int varid, const std::size_t *start, const std::size_t *count,
             const void *data);

// Prints "<op> <item> error: <netCDF text>" at verbose 2 and above.
void report(const Api &nc, int verbose, int status, const char *op, const char *var, const char *attr);

// Looks a variable up by name and checks that it has `ndims` dimensions, so
// that start and count vectors of that length are all netCDF reads. A
// variable of another shape is taken as absent: `id` -1 and NC_EVARSIZE.
int inq_varid_shaped(const Api &nc, int ncid, const char *name, int ndims, std::int32_t *id);

// Prints "<op> error: <netCDF text>" at verbose 2 and above.
void report_op(const Api &nc, int verbose, int status, const char *op);

// Read rule: fills `rec` from the variable's attributes. A negative id skips
// the variable and returns `status` unchanged; otherwise the status of the
// last attribute read.
int read_attributes(const Api &nc, int verbose, int ncid, int varid, const char *varname, qz_netcdf_attributes &rec,
                    int status);

// Write rule: defines the variable's attributes (file in define mode).
// Failures are reported only.
void write_attributes(const Api &nc, int verbose, int ncid, int varid, const char *varname,
                      const qz_netcdf_attributes &rec);

}  // namespace qz::netcdf

#endif
