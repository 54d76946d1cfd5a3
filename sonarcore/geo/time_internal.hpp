// Time conversions for the readers' per-record path.
#ifndef SONARCORE_GEO_TIME_INTERNAL_HPP
#define SONARCORE_GEO_TIME_INTERNAL_HPP

namespace qz {

// qz_get_itime followed by qz_get_time at verbose 0, in one call: the same
// time_i, time_d and warnings; false where either of them fails. For stores
// that keep year, day of year, minute of day, second and microsecond.
bool time_from_j(const int time_j[5], int time_i[7], double *time_d);
// The same of whole seconds with the fields passed apart, for a store that
// keeps them apart: they need no array built for the call.
bool time_from_j(int year, int yday, int minute, int second, int time_i[7], double *time_d);

}  // namespace qz

#endif
