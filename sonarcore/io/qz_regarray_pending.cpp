// Stand-ins for the registered-array growth, used only until the open/close
// module provides the real definitions (which, being strong, take over).
#include <cstring>

#include "io/qz_access_internal.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

// Capacities grow in steps of 256 below 1024 and in steps of 1024 from there on, so a count that
// creeps up by a few does not reallocate on each call: 300 gives 512, 1000 gives 1024 and 1025
// gives 2048.
int round_up(int n) { return n < 1024 ? (n + 255) / 256 * 256 : (n + 1023) / 1024 * 1024; }

template <typename T>
bool grow(int verbose, T **array, int old_count, int new_count, int *error) {
  // Bytes past the old block are indeterminate after a reallocation, so a failure has to return
  // before the memset touches the array.
  if (QZ_REALLOCD(verbose, sizeof(T) * static_cast<size_t>(new_count), array, error) != QZ_SUCCESS) return false;
  // A negative count means nothing was held yet; clearing then starts at element 0 rather than in
  // front of the block.
  if (old_count < 0) old_count = 0;
  std::memset(*array + old_count, 0, sizeof(T) * static_cast<size_t>(new_count - old_count));
  return true;
}

}  // namespace

extern "C" {

__attribute__((weak)) int qz_update_arrays(int verbose, void *sonarcore_ptr, int nbath, int namp, int nss,
                                           int *error) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  bool ok = true;
  // Resizes the registered arrays of one type to the same rounded count as the descriptor's own
  // arrays. Unlike grow, it leaves the added elements uncleared. Once ok is false the loop does
  // nothing, so it may be called after a failed grow.
  auto regrow = [&](int type, int count) {
    for (int i = 0; ok && i < d->regarray_count; i++) {
      if (d->regarray_types[i] != type) continue;
      // The address is noted before the reallocation can move the block; qz_update_arrayptr
      // matches a caller's stale copy against it.
      d->regarray_old_pointers[i] = *d->regarray_handles[i];
      ok = QZ_REALLOCD(verbose, d->regarray_sizes[i] * static_cast<size_t>(count), d->regarray_handles[i], error) ==
           QZ_SUCCESS;
      d->regarray_pointers[i] = *d->regarray_handles[i];
    }
  };
  // The test is against the rounded capacity, so after a request for 300 beams one for 500 still
  // fits in 512 and changes nothing.
  if (nbath > d->beams_bath_alloc) {
    const int n = round_up(nbath), o = d->beams_bath_max;
    ok = grow(verbose, &d->beamflag, o, n, error) && grow(verbose, &d->bath, o, n, error) &&
         grow(verbose, &d->bath_acrosstrack, o, n, error) && grow(verbose, &d->bath_alongtrack, o, n, error) &&
         grow(verbose, &d->bath_num, o, n, error) && grow(verbose, &d->new_beamflag, o, n, error) &&
         grow(verbose, &d->new_bath, o, n, error) && grow(verbose, &d->new_bath_acrosstrack, o, n, error) &&
         grow(verbose, &d->new_bath_alongtrack, o, n, error);
    // The capacity is the rounded count, the maximum the count asked for.
    d->beams_bath_alloc = n;
    d->beams_bath_max = nbath;
    regrow(QZ_REGARRAY_BATHYMETRY, n);
    d->bath_arrays_grown = 1;
  }
  if (ok && namp > d->beams_amp_alloc) {
    const int n = round_up(namp), o = d->beams_amp_max;
    ok = grow(verbose, &d->amp, o, n, error) && grow(verbose, &d->amp_num, o, n, error) &&
         grow(verbose, &d->new_amp, o, n, error);
    d->beams_amp_alloc = n;
    d->beams_amp_max = namp;
    regrow(QZ_REGARRAY_AMPLITUDE, n);
    d->amp_arrays_grown = 1;
  }
  if (ok && nss > d->pixels_ss_alloc) {
    const int n = round_up(nss), o = d->pixels_ss_max;
    ok = grow(verbose, &d->ss, o, n, error) && grow(verbose, &d->ss_acrosstrack, o, n, error) &&
         grow(verbose, &d->ss_alongtrack, o, n, error) && grow(verbose, &d->ss_num, o, n, error) &&
         grow(verbose, &d->new_ss, o, n, error) && grow(verbose, &d->new_ss_acrosstrack, o, n, error) &&
         grow(verbose, &d->new_ss_alongtrack, o, n, error);
    d->pixels_ss_alloc = n;
    d->pixels_ss_max = nss;
    regrow(QZ_REGARRAY_SIDESCAN, n);
    d->ss_arrays_grown = 1;
  }
  if (!ok) {
    // The clean-up reports into its own variable.
    int e = 0;
    for (int i = 0; i < d->regarray_count; i++) QZ_FREED(verbose, d->regarray_handles[i], &e);
    void **arrays[] = {(void **)&d->beamflag, (void **)&d->bath, (void **)&d->bath_acrosstrack,
                       (void **)&d->bath_alongtrack, (void **)&d->bath_num, (void **)&d->new_beamflag,
                       (void **)&d->new_bath, (void **)&d->new_bath_acrosstrack, (void **)&d->new_bath_alongtrack,
                       (void **)&d->amp, (void **)&d->amp_num, (void **)&d->new_amp, (void **)&d->ss,
                       (void **)&d->ss_acrosstrack, (void **)&d->ss_alongtrack, (void **)&d->ss_num,
                       (void **)&d->new_ss, (void **)&d->new_ss_acrosstrack, (void **)&d->new_ss_alongtrack};
    for (void **a : arrays) QZ_FREED(verbose, a, &e);
    // With zero capacities the next positive request allocates again instead of relying on freed
    // arrays.
    d->beams_bath_alloc = d->beams_amp_alloc = d->pixels_ss_alloc = 0;
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  return QZ_SUCCESS;
}

__attribute__((weak)) int qz_update_arrayptr(int, void *sonarcore_ptr, void **handle, int *) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // Turns a pointer copied before a growth into the present one. A null old pointer is skipped,
  // since it would match any null handle.
  for (int i = 0; i < d->regarray_count; i++) {
    if (d->regarray_old_pointers[i] != nullptr && d->regarray_old_pointers[i] == *handle) {
      *handle = d->regarray_pointers[i];
      // Stopping at the first match keeps the new address from being compared with later old ones,
      // which the allocator may have reused. Without a match the handle stays as it is.
      break;
    }
  }
  return QZ_SUCCESS;
}

}  // extern "C"
