// Helpers of the HDCS store shared by its system module and the format 151
// driver: the store's owned arrays, which only grow, and the copy of a whole
// record between stores.
#ifndef SONARCORE_FORMATS_GENERIC_QZSYS_HDCS_INTERNAL_HPP
#define SONARCORE_FORMATS_GENERIC_QZSYS_HDCS_INTERNAL_HPP

#include "sonarcore/qzsys_hdcs.h"

namespace qz::hdcs {

// Room for n beam records (contents of a grown array are zero) or n raw
// samples; a failed growth leaves the array empty and returns the
// allocator's status and error.
int ensure_beams(int verbose, qzsys_hdcs &s, int n, int *error);
int ensure_ss_raw(int verbose, qzsys_hdcs &s, int n, int *error);

// Copies every value of `from` into `to`: kind, layout, summary, profile
// with its extension values, the first numDepths beams (the rest of
// maxBeams zero), the raw samples, the binned sidescan and the comment.
// The arrays of `to` are reused when large enough.
int copy_record(int verbose, const qzsys_hdcs &from, qzsys_hdcs &to, int *error);

// As copy_record, but the beams change hands: `to` takes the array of
// `from` (the rest of maxBeams cleared), `from` the old one of `to`, which
// may be smaller or absent. Copies when `from` has no room for maxBeams.
int move_record(int verbose, qzsys_hdcs &from, qzsys_hdcs &to, int *error);

// As copy_record, but the beams of `to` stay: they are those of `from`
// already, moved there with the last profile.
int copy_record_but_beams(int verbose, const qzsys_hdcs &from, qzsys_hdcs &to, int *error);

}  // namespace qz::hdcs

#endif
