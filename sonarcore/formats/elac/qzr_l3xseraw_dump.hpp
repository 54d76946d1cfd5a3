// Verbose-5 trace of the XSE frame readers and writers: each group's id and
// size as the walk meets it, then the frame's decoded (or to be encoded)
// values, one line each.
#ifndef SONARCORE_FORMATS_ELAC_QZR_L3XSERAW_DUMP_HPP
#define SONARCORE_FORMATS_ELAC_QZR_L3XSERAW_DUMP_HPP

#include <cstdio>

#include "sonarcore/formats/elac/xse_frames.hpp"
#include "sonarcore/qzsys_xse.h"

namespace qz::xse {

enum class DumpFrame { nav, svp, ship, comment, seabeam, multibeam, sidescan };

// "\ndbg5  Values read in SONARCORE function <qzr_l3xseraw_rd_<frame>>\n"
// (or "to be written" and _wr_), then the frame's fields.
void dump_values(std::FILE *out, bool writing, DumpFrame frame, const qzsys_xse &s);

// "\ndbg5  Groups read in SONARCORE function <...>\n" and one group line.
void dump_group_heading(std::FILE *out, DumpFrame frame);
void dump_group(std::FILE *out, int id, int size);

// The group walk of a frame reader, listing each group at verbose 5. One
// walk serves both so the decoder stays inlined in it.
template <typename Decode>
void walk_frame(int verbose, DumpFrame frame, const unsigned char *f, int length, Decode &&decode) {
  const bool trace = verbose >= 5;
  if (trace) dump_group_heading(stderr, frame);
  walk_groups(f, length, [&](int id, int size, Cursor &c) {
    if (trace) dump_group(stderr, id, size);
    return decode(id, size, c);
  });
}

}  // namespace qz::xse

#endif
