// Read and write steps shared by formats 91 and 93, which differ only in
// their bathymetry records and their parameter record.
#ifndef SONARCORE_FORMATS_ELAC_ELAC_BCHRT_DRIVER_HPP
#define SONARCORE_FORMATS_ELAC_ELAC_BCHRT_DRIVER_HPP

#include <span>

#include "sonarcore/formats/elac/elac_records.hpp"
#include "sonarcore/formats/elac/qzsys_elac.h"

namespace qz::elac {

struct BchrtFormat {
  std::span<const RecordType> records;
  bool wide_beams;    // format 93: 32-bit depth and across-track in store units
  bool heave_offset;  // format 91: the parameter record carries heave_offset
};

int bchrt_alloc(int verbose, qz_io_descriptor &d, int *error);
int bchrt_free(int verbose, qz_io_descriptor &d, int *error);
int bchrt_read(int verbose, qz_io_descriptor &d, qzsys_elac *store, const BchrtFormat &f, int *error);
int bchrt_write(int verbose, qz_io_descriptor &d, const qzsys_elac *store, const BchrtFormat &f, int *error);

// Body length of a bathymetry record of P profiles.
constexpr size_t bath_body(int profiles, bool wide) {
  return 8 + static_cast<size_t>(profiles) * (wide ? 152 : 120) + kTrailerSize;
}

void decode_bath(const unsigned char *b, qzsys_elac &r, int profiles, bool wide) noexcept;
void encode_bath(const qzsys_elac &r, unsigned char *b, bool wide) noexcept;

}  // namespace qz::elac

#endif
