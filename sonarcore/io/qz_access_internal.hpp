// Internal helpers shared by the record access functions, the single-record
// and binned readers and the record buffer.
#ifndef SONARCORE_IO_QZ_ACCESS_INTERNAL_HPP
#define SONARCORE_IO_QZ_ACCESS_INTERNAL_HPP

#include <cstddef>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"

// Registered arrays: growth of the ping arrays and translation of stale
// pointers (defined with the open/close code).
extern "C" {
QZ_EXPORT int qz_update_arrays(int verbose, void *sonarcore_ptr, int nbath, int namp, int nss, int *error);
QZ_EXPORT int qz_update_arrayptr(int verbose, void *sonarcore_ptr, void **handle, int *error);
}

namespace qz::access {

// Times at or below this mark a record without a valid time.
inline constexpr double kTimeUnset = -2209075200.0;
inline bool time_valid(double t) { return t > kTimeUnset; }

inline qz_io_descriptor *descriptor(void *p) { return static_cast<qz_io_descriptor *>(p); }

// The array classes of a reader's outputs.
enum class Group { Beams, Amplitudes, Pixels };

// Number of elements that a caller's output array can be trusted to hold:
// the registered length when the array is registered with the descriptor,
// else the maximum the caller was told when the file was opened (never a
// maximum that a later record raised). Capped by the current maximum.
int caller_capacity(const qz_io_descriptor *d, const void *array, Group group);

// True while the descriptor's own ping arrays are usable; false after a
// failed growth released them.
bool ping_arrays_ready(const qz_io_descriptor *d);

// Limit tests shared by the readers: bounds (-2), time window (-3).
// Returns 0 when the record passes.
int bounds_or_window_error(const qz_io_descriptor *d, double lon, double lat, double time_d);

// Distance (km) of a position from a reference, 0 without a valid reference.
double distance_km(int verbose, double lon, double lat, double ref_time_d, double ref_lon, double ref_lat);

}  // namespace qz::access

#endif
