// A look at a classic netCDF header before the netCDF library reads it: the
// library allocates whatever the header's counts and lengths say, so a
// damaged header of a few hundred bytes can ask for gigabytes.
//
//   if (!qz::netcdf::header_fits_file(path)) refuse the file;
#ifndef SONARCORE_IO_QZ_NETCDF_HEADER_HPP
#define SONARCORE_IO_QZ_NETCDF_HEADER_HPP

namespace qz::netcdf {

// False when `path` is a classic netCDF file (versions 1, 2 and 5) whose
// header does not fit in the file: a count, name or attribute that runs past
// its end, a variable naming a dimension the header lacks, or a dimension or
// one variable (one record of a record variable) larger than the whole file.
// True for every other file, which the library judges on its own. The record
// count is not judged: readers stop at the data's end.
bool header_fits_file(const char *path);

}  // namespace qz::netcdf

#endif
