// Field-by-field listing of a WASSP record held in the store, for the
// verbose-5 trace of the reader and the writer.
#ifndef SONARCORE_FORMATS_WASSP_WASSP_DUMP_HPP
#define SONARCORE_FORMATS_WASSP_WASSP_DUMP_HPP

#include <cstdio>

#include "sonarcore/formats/wassp/qzsys_wassp.h"

namespace qz::wassp {

// The records in file-name order: GENBATHY, CORBATHY, RAWSONAR, GEN_SENS,
// NVUPDATE, WCD_NAVI, SENSPROP, SYS_PROP, SYS_CFG1, MCOMMENT, and any other
// kept whole.
enum class DumpRecord {
  genbathy,
  corbathy,
  rawsonar,
  gen_sens,
  nvupdate,
  wcd_navi,
  sensprop,
  sys_prop,
  sys_cfg1,
  mcomment,
  unknown1
};

// "\ndbg5  Values <what> in SONARCORE function <qzr_wasspenl_<rd|wr>_<record>>\n"
// and one line per field; `writing` picks "to be written" and the encoder.
void dump(std::FILE *out, bool writing, DumpRecord record, const qzsys_wassp &s);

}  // namespace qz::wassp

#endif
