// Debug lines of format 89's preprocessing at verbose 2: the parameters and
// kluges, the time of each ping record, and the records of the ping whose
// bathymetry is recalculated.
#ifndef SONARCORE_FORMATS_RESON7K3_QZSYS_RESON7K3_PREPROCESS_TRACE_HPP
#define SONARCORE_FORMATS_RESON7K3_QZSYS_RESON7K3_PREPROCESS_TRACE_HPP

#include <cstdio>

#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/qz_preprocess.h"

namespace qz::reson7k3 {

void trace_preprocess_pars(std::FILE *out, const char *function, const qz_preprocess_pars &pars);
// "R7KRECID_<Record>: 7Ktime(...) ping_number:..." per ping record present.
void trace_ping_records(std::FILE *out, const qzsys_reson7k3 &s);
// "dbg2      read_<Record>: <flag> [optionaldata:<n>]" per ping flag.
void trace_ping_flags(std::FILE *out, const char *function, const qzsys_reson7k3 &s);

}  // namespace qz::reson7k3

#endif
