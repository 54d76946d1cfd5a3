// Field-by-field listing of a BottomChart record (formats 91 and 93) for the
// verbose-5 trace of the reader and the writer.
#ifndef SONARCORE_FORMATS_ELAC_ELAC_BCHRT_DUMP_HPP
#define SONARCORE_FORMATS_ELAC_ELAC_BCHRT_DUMP_HPP

#include <cstdint>
#include <cstdio>

#include "sonarcore/formats/elac/qzsys_elac.h"

namespace qz::elac {

// "\ndbg5  Values read in SONARCORE function <qzr_<format>_rd_<record>>\n"
// (or "to be written" and _wr_), then one line per field of record `id`;
// `format` is "bchrtunb" or "bchrxunb".
void bchrt_dump(std::FILE *out, bool writing, const char *format, uint8_t id, const qzsys_elac &r);

}  // namespace qz::elac

#endif
