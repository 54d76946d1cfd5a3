// Opening on input supplied by the caller instead of a file. Part of the
// library but offered to no program: no public header declares it.
#ifndef SONARCORE_IO_QZ_OPEN_INTERNAL_HPP
#define SONARCORE_IO_QZ_OPEN_INTERNAL_HPP

#include <cstddef>

#include "sonarcore/qz_io.h"

namespace qz::netcdf {
// I/O buffer asked for when a netCDF file is opened for reading (the library
// keeps two such pages); readers size blocks of records to fit one.
constexpr std::size_t kReadChunkBytes = std::size_t{1} << 20;
}  // namespace qz::netcdf

extern "C" {

// Builds a descriptor of file type 8 whose bytes come from `input_read`
// through qz_fileio_get; `input_open` makes the descriptor's input_source from
// `socket_definition`.
int qz_input_init(int verbose, char *socket_definition, int format, int pings, int lonflip, const double bounds[4],
                  const int btime_i[7], const int etime_i[7], double speedmin, double timegap, void **sonarcore_ptr,
                  double *btime_d, double *etime_d, int *beams_bath, int *beams_amp, int *pixels_ss,
                  qz_input_open_t input_open, qz_input_read_t input_read, qz_input_close_t input_close, int *error);
}

#endif
