// Attribute record read and write rules over the netCDF library.
#include "sonarcore/formats/caraibes/qz_netcdf_attributes.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sonarcore/io/qz_dynlib.hpp"
#include "sonarcore/io/qz_netcdf_header.hpp"

namespace qz::netcdf {

// Binds the netCDF entry points at run time and moves attributes between a file and fixed-width
// fields in memory. The table filled here is handed to the other functions as `nc`, and their
// netCDF calls go through it. The typed getters ask for an attribute's length before fetching it,
// because netCDF writes the whole attribute whatever the size of the destination. The record and
// table walkers choose a getter or put by type and report a failure without stopping. A caller of
// the read walkers therefore sees only the status of the last attribute, and the write walkers
// return nothing.
const Api *api() {
  return qz::dynlib::load<Api>("netCDF", QZ_NETCDF_SONAME, [](qz::dynlib::Symbols &s, Api &a) {
    s.get("nc_open", a.open);
    s.get("nc_create", a.create);
    s.get("nc_close", a.close);
    s.get("nc_inq_dimid", a.inq_dimid);
    s.get("nc_inq_dimlen", a.inq_dimlen);
    s.get("nc_inq_varid", a.inq_varid);
    s.get("nc_inq_varndims", a.inq_varndims);
    s.get("nc_inq_attlen", a.inq_attlen);
    s.get("nc_def_dim", a.def_dim);
    s.get("nc_def_var", a.def_var);
    s.get("nc_enddef", a.enddef);
    s.get("nc_get_att_short", a.get_att_short);
    s.get("nc_get_att_int", a.get_att_int);
    s.get("nc_get_att_double", a.get_att_double);
    s.get("nc_get_att_text", a.get_att_text);
    s.get("nc_put_att_short", a.put_att_short);
    s.get("nc_put_att_int", a.put_att_int);
    s.get("nc_put_att_double", a.put_att_double);
    s.get("nc_put_att_text", a.put_att_text);
    s.get("nc_get_vara_text", a.get_vara_text);
    s.get("nc_get_vara_short", a.get_vara_short);
    s.get("nc_get_vara_int", a.get_vara_int);
    s.get("nc_put_vara_text", a.put_vara_text);
    s.get("nc_put_vara_short", a.put_vara_short);
    s.get("nc_put_vara_int", a.put_vara_int);
    s.get("nc_strerror", a.strerror);
  });
}

void report(const Api &nc, int verbose, int status, const char *op, const char *var, const char *attr) {
  if (verbose < 2 || status == NC_NOERR) return;
  // An attribute name is joined to the variable's with an underscore: "nc_get_att", "mbDate" and
  // "units" print "nc_get_att mbDate_units error: ...". Global attributes pass null and print a
  // single name.
  if (attr != nullptr)
    std::fprintf(stderr, "%s %s_%s error: %s\n", op, var, attr, nc.strerror(status));
  else
    std::fprintf(stderr, "%s %s error: %s\n", op, var, nc.strerror(status));
}

int inq_varid_shaped(const Api &nc, int ncid, const char *name, int ndims, std::int32_t *id) {
  int varid = -1, n = -1;
  int status = nc.inq_varid(ncid, name, &varid);
  // Each step runs only while the status is good, so a failed lookup keeps its own error instead
  // of turning into NC_EVARSIZE.
  if (status == NC_NOERR) status = nc.inq_varndims(ncid, varid, &n);
  if (status == NC_NOERR && n != ndims) status = NC_EVARSIZE;
  *id = status == NC_NOERR ? varid : -1;
  return status;
}

void report_op(const Api &nc, int verbose, int status, const char *op) {
  if (verbose >= 2 && status != NC_NOERR) std::fprintf(stderr, "%s error: %s\n", op, nc.strerror(status));
}

int get_text(const Api &nc, int ncid, int varid, const char *name, char *field, std::size_t width) {
  std::size_t len = 0;
  int status = nc.inq_attlen(ncid, varid, name, &len);
  if (status != NC_NOERR) return status;
  if (len <= width) {
    // The text goes through a buffer so that `field` keeps its old content when the fetch fails.
    // Widths up to 256 use the stack, wider ones the vector.
    char buf[256 + 1];
    std::vector<char> big;
    char *dst = buf;
    if (width > 256) {
      big.resize(width);
      dst = big.data();
    }
    status = nc.get_att_text(ncid, varid, name, dst);
    if (status != NC_NOERR) return status;
    std::memcpy(field, dst, len);
    // netCDF adds no terminator, and a longer text may have been here before: with width 64 and 10
    // characters read, bytes 10 to 63 become NUL.
    std::memset(field + len, 0, width - len);
  } else {
    // netCDF cannot fetch part of an attribute, so there must be room for all of it: of 100
    // characters for a width of 64, 100 are fetched and the first 64 copied.
    std::vector<char> all(len);
    status = nc.get_att_text(ncid, varid, name, all.data());
    if (status != NC_NOERR) return status;
    std::memcpy(field, all.data(), width);
  }
  // A text that fills the field gives up its last character, so a width of 64 keeps at most 63.
  // The width must be at least 1.
  field[width - 1] = '\0';
  return NC_NOERR;
}

namespace {

// Shared body of the three numeric getters. `get` is the netCDF function for T and converts from
// the number type stored in the file. An attribute shorter than `capacity` fills only the leading
// elements; the rest of `out` keeps its values.
template <class T, class Get>
int get_numbers(const Api &nc, int ncid, int varid, const char *name, T *out, std::size_t capacity, Get get) {
  std::size_t len = 0;
  int status = nc.inq_attlen(ncid, varid, name, &len);
  if (status != NC_NOERR) return status;
  // Success without a value would let the caller take an old number for a new one, so an empty
  // attribute counts as an error.
  if (len == 0) return NC_EINVAL;
  if (len <= capacity) return get(ncid, varid, name, out);
  // With capacity 1 and 3 stored values, a direct fetch would write two values past `out`. All
  // three land here, and the first is copied only if the fetch succeeded.
  std::vector<T> all(len);
  status = get(ncid, varid, name, all.data());
  if (status == NC_NOERR) std::copy_n(all.begin(), capacity, out);
  return status;
}

}  // namespace

int get_shorts(const Api &nc, int ncid, int varid, const char *name, std::int16_t *out, std::size_t capacity) {
  return get_numbers(nc, ncid, varid, name, out, capacity, nc.get_att_short);
}
int get_ints(const Api &nc, int ncid, int varid, const char *name, std::int32_t *out, std::size_t capacity) {
  return get_numbers(nc, ncid, varid, name, out, capacity, nc.get_att_int);
}
int get_doubles(const Api &nc, int ncid, int varid, const char *name, double *out, std::size_t capacity) {
  return get_numbers(nc, ncid, varid, name, out, capacity, nc.get_att_double);
}

int read_attributes(const Api &nc, int verbose, int ncid, int varid, const char *varname, qz_netcdf_attributes &rec,
                    int status) {
  // Handing back the incoming status lets a loop over variables chain its calls: an absent
  // variable does not change the result so far.
  if (varid < 0) return status;
  constexpr std::size_t W = kAttributeTextWidth;
  // The helpers capture `status` by reference and overwrite it, so a later good read replaces an
  // earlier failure. A missing attribute leaves its field in `rec` as it was.
  auto text = [&](const char *attr, char *field) {
    status = get_text(nc, ncid, varid, attr, field, W);
    report(nc, verbose, status, "nc_get_att", varname, attr);
  };
  auto integer = [&](const char *attr, std::int32_t *field) {
    status = get_ints(nc, ncid, varid, attr, field, 1);
    report(nc, verbose, status, "nc_get_att", varname, attr);
  };
  // The flag picks the union member, which must be the one scale() and other users of `rec` look
  // at. netCDF converts the stored number, so a file with another numeric type still fills the
  // right member.
  auto number = [&](const char *attr, AttrNumber *field, bool is_double) {
    status = is_double ? get_doubles(nc, ncid, varid, attr, &field->d, 1) : get_ints(nc, ncid, varid, attr, &field->i, 1);
    report(nc, verbose, status, "nc_get_att", varname, attr);
  };
  text("type", rec.type);
  text("long_name", rec.long_name);
  text("name_code", rec.name_code);
  // For this shape the returned status is that of name_code; for the others it is that of
  // orientation.
  if (rec.shape == AttrShape::String) return status;
  text("units", rec.units);
  text("unit_code", rec.unit_code);
  number("add_offset", &rec.add_offset, rec.offset_is_double());
  number("scale_factor", &rec.scale_factor, rec.offset_is_double());
  number("minimum", &rec.minimum, rec.bounds_are_double());
  number("maximum", &rec.maximum, rec.bounds_are_double());
  integer("valid_minimum", &rec.valid_minimum);
  integer("valid_maximum", &rec.valid_maximum);
  integer("missing_value", &rec.missing_value);
  text("format_C", rec.format_C);
  text("orientation", rec.orientation);
  return status;
}

void write_attributes(const Api &nc, int verbose, int ncid, int varid, const char *varname,
                      const qz_netcdf_attributes &rec) {
  constexpr std::size_t W = kAttributeTextWidth;
  auto text = [&](const char *attr, const char *field) {
    report(nc, verbose, nc.put_att_text(ncid, varid, attr, W, field), "nc_put_att", "JJJJ", nullptr);
  };
  auto integer = [&](const char *attr, const std::int32_t *field) {
    report(nc, verbose, nc.put_att_int(ncid, varid, attr, NC_INT, 1, field), "nc_put_att", varname, attr);
  };
  auto number = [&](const char *attr, const AttrNumber *field, bool is_double) {
    // The type in the file follows the union member in use: `minimum` is put as NC_DOUBLE for Real
    // but as NC_INT for RealIntBounds.
    int status = is_double ? nc.put_att_double(ncid, varid, attr, NC_DOUBLE, 1, &field->d)
                           : nc.put_att_int(ncid, varid, attr, NC_INT, 1, &field->i);
    report(nc, verbose, status, "nc_put_att", varname, attr);
  };
  text("type", rec.type);
  text("long_name", rec.long_name);
  text("name_code", rec.name_code);
  if (rec.shape == AttrShape::String) return;
  text("units", rec.units);
  text("unit_code", rec.unit_code);
  number("add_offset", &rec.add_offset, rec.offset_is_double());
  number("scale_factor", &rec.scale_factor, rec.offset_is_double());
  number("minimum", &rec.minimum, rec.bounds_are_double());
  number("maximum", &rec.maximum, rec.bounds_are_double());
  integer("valid_minimum", &rec.valid_minimum);
  integer("valid_maximum", &rec.valid_maximum);
  integer("missing_value", &rec.missing_value);
  text("format_C", rec.format_C);
  text("orientation", rec.orientation);
}

int read_global_table(const Api &nc, int verbose, int ncid, void *base, std::span<const GlobalLayout> table) {
  int status = NC_NOERR;
  for (const GlobalLayout &g : table) {
    // The offset counts bytes from `base`, so the table must describe the very struct `base`
    // points to, and each entry's type must match its field.
    void *field = static_cast<char *>(base) + g.offset;
    switch (g.type) {
      case NC_CHAR: status = get_text(nc, ncid, NC_GLOBAL, g.name, static_cast<char *>(field), g.count); break;
      case NC_SHORT: status = get_shorts(nc, ncid, NC_GLOBAL, g.name, static_cast<std::int16_t *>(field), g.count); break;
      case NC_INT: status = get_ints(nc, ncid, NC_GLOBAL, g.name, static_cast<std::int32_t *>(field), g.count); break;
      // Types other than the three above are handled as doubles, 8 bytes a value.
      default: status = get_doubles(nc, ncid, NC_GLOBAL, g.name, static_cast<double *>(field), g.count); break;
    }
    report(nc, verbose, status, "nc_get_att", g.name, nullptr);
  }
  return status;
}

void write_global_table(const Api &nc, int verbose, int ncid, const void *base, std::span<const GlobalLayout> table) {
  for (const GlobalLayout &g : table) {
    const void *field = static_cast<const char *>(base) + g.offset;
    int status = NC_NOERR;
    switch (g.type) {
      // The count is the field's width, not the text's length: a 20-character field holding 5
      // characters is stored with its other 15 bytes as well.
      case NC_CHAR: status = nc.put_att_text(ncid, NC_GLOBAL, g.name, g.count, static_cast<const char *>(field)); break;
      case NC_SHORT:
        status = nc.put_att_short(ncid, NC_GLOBAL, g.name, NC_SHORT, g.count, static_cast<const std::int16_t *>(field));
        break;
      case NC_INT:
        status = nc.put_att_int(ncid, NC_GLOBAL, g.name, NC_INT, g.count, static_cast<const std::int32_t *>(field));
        break;
      default:
        status = nc.put_att_double(ncid, NC_GLOBAL, g.name, NC_DOUBLE, g.count, static_cast<const double *>(field));
        break;
    }
    report(nc, verbose, status, "nc_put_att", g.name, nullptr);
  }
}

int get_vara(const Api &nc, int ncid, nc_type type, int varid, const std::size_t *start, const std::size_t *count,
             void *data) {
  // `start` and `count` need one entry per dimension, and `data` room for the product of the
  // counts: {3, 256} of text fills 768 bytes. Other types take the text call, which netCDF refuses
  // for numeric variables.
  switch (type) {
    case NC_INT: return nc.get_vara_int(ncid, varid, start, count, static_cast<int *>(data));
    case NC_SHORT: return nc.get_vara_short(ncid, varid, start, count, static_cast<short *>(data));
    default: return nc.get_vara_text(ncid, varid, start, count, static_cast<char *>(data));
  }
}

int put_vara(const Api &nc, int ncid, nc_type type, int varid, const std::size_t *start, const std::size_t *count,
             const void *data) {
  // Same choice by type as get_vara. A classic file must have left define mode before values are
  // put.
  switch (type) {
    case NC_INT: return nc.put_vara_int(ncid, varid, start, count, static_cast<const int *>(data));
    case NC_SHORT: return nc.put_vara_short(ncid, varid, start, count, static_cast<const short *>(data));
    default: return nc.put_vara_text(ncid, varid, start, count, static_cast<const char *>(data));
  }
}

}  // namespace qz::netcdf
