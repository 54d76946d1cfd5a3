// A look at a classic netCDF header before the netCDF library reads it: the
// library allocates whatever the header's counts and lengths say, so a
// damaged header of a few hundred bytes can ask for gigabytes.
//
//   if (!qz::netcdf::header_fits_file(path)) refuse the file;
//
// The same walk also tells where the record variables lie, for readers that
// take a block of records from the file at once.
#ifndef SONARCORE_IO_QZ_NETCDF_HEADER_HPP
#define SONARCORE_IO_QZ_NETCDF_HEADER_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::netcdf {

// False when `path` is a classic netCDF file (versions 1, 2 and 5) whose
// header does not fit in the file: a count, name or attribute that runs past
// its end, a variable naming a dimension the header lacks, or a dimension or
// one variable (one record of a record variable) larger than the whole file.
// True for every other file, which the library judges on its own. The record
// count is not judged: readers stop at the data's end.
bool header_fits_file(const char *path);

// A record variable: record r of it holds `bytes` big-endian bytes (its
// values, unpadded) at begin + r x recsize.
struct RecordVariable {
  std::string name;
  uint32_t type = 0;  // netCDF's type code
  uint64_t bytes = 0;
  uint64_t begin = 0;
};
struct RecordLayout {
  uint64_t recsize = 0;  // bytes from one record to the next
  std::vector<RecordVariable> variables;
};

// The record variables of a classic netCDF file whose header fits the file
// (as header_fits_file tells), with the record size the library reads them
// by; false for every other file.
bool record_layout(const char *path, RecordLayout *layout);

// Whether `bytes` of data can be in the file at `path`: a header claiming
// more than the file holds is not believed. True when the size is unknown.
bool fits_in_file(const char *path, std::size_t bytes);

// The records a file of `path` holds whole: a record count claimed by the
// header is cut to it (unchanged when the size is unknown). Counted from
// `layout`, the file's record layout (null when it is not a classic file),
// when `along`, a variable read along the counted dimension, is one of its
// record variables; otherwise at `record_bytes` each at least.
std::size_t records_in_file(const char *path, const RecordLayout *layout, std::size_t claimed, std::size_t record_bytes,
                            const char *along);

}  // namespace qz::netcdf

#endif
