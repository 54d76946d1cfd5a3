// Ping arrays of the descriptor and the arrays callers register with it:
// the ping arrays made on the first binned read (most programs never bin),
// growth with the ping size, release at close.
#include "io/qz_trace.hpp"
#include <array>
#include <cstdio>
#include <cstring>

#include "sonarcore/io/qz_arrays_internal.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_memory_internal.hpp"

namespace {

constexpr const char *kSource = "qz_arrays";

enum Group { kBeams, kAmps, kPixels };

// One ping array: the descriptor's pointer to it, its element size and the
// count it follows. The allocator works on void *; the arrays are plain
// blocks of their type.
struct PingArray {
  void **ptr;
  size_t elem;
  Group group;
  bool flags;  // beam flags start out as null beams (1)
};

template <class T>
PingArray array_of(T *&p, Group g) {
  return {reinterpret_cast<void **>(&p), sizeof(T), g, false};
}
PingArray flags_of(char *&p) {
  return {reinterpret_cast<void **>(&p), 1, kBeams, true};
}

std::array<PingArray, 9> beam_group(qz_io_descriptor *d) {
  return {flags_of(d->beamflag),
          array_of(d->bath, kBeams),
          array_of(d->bath_acrosstrack, kBeams),
          array_of(d->bath_alongtrack, kBeams),
          array_of(d->bath_num, kBeams),
          flags_of(d->new_beamflag),
          array_of(d->new_bath, kBeams),
          array_of(d->new_bath_acrosstrack, kBeams),
          array_of(d->new_bath_alongtrack, kBeams)};
}
std::array<PingArray, 3> amp_group(qz_io_descriptor *d) {
  return {array_of(d->amp, kAmps), array_of(d->amp_num, kAmps), array_of(d->new_amp, kAmps)};
}
std::array<PingArray, 7> ss_group(qz_io_descriptor *d) {
  return {array_of(d->ss, kPixels),
          array_of(d->ss_acrosstrack, kPixels),
          array_of(d->ss_alongtrack, kPixels),
          array_of(d->ss_num, kPixels),
          array_of(d->new_ss, kPixels),
          array_of(d->new_ss_acrosstrack, kPixels),
          array_of(d->new_ss_alongtrack, kPixels)};
}

// The nineteen ping arrays in the order they are allocated at open.
std::array<PingArray, 19> open_order(qz_io_descriptor *d) {
  return {flags_of(d->beamflag),
          array_of(d->bath, kBeams),
          array_of(d->amp, kAmps),
          array_of(d->bath_acrosstrack, kBeams),
          array_of(d->bath_alongtrack, kBeams),
          array_of(d->bath_num, kBeams),
          array_of(d->amp_num, kAmps),
          array_of(d->ss, kPixels),
          array_of(d->ss_acrosstrack, kPixels),
          array_of(d->ss_alongtrack, kPixels),
          array_of(d->ss_num, kPixels),
          flags_of(d->new_beamflag),
          array_of(d->new_bath, kBeams),
          array_of(d->new_amp, kAmps),
          array_of(d->new_bath_acrosstrack, kBeams),
          array_of(d->new_bath_alongtrack, kBeams),
          array_of(d->new_ss, kPixels),
          array_of(d->new_ss_acrosstrack, kPixels),
          array_of(d->new_ss_alongtrack, kPixels)};
}

int count_for(const qz_io_descriptor *d, const PingArray &a) {
  switch (a.group) {
    case kBeams:
      return d->beams_bath_alloc;
    case kAmps:
      return d->beams_amp_alloc;
    default:
      return d->pixels_ss_alloc;
  }
}

// Allocated count for a growth request: multiples of 256 below 1024, else
// multiples of 1024.
// Counts come from data files; one that cannot be represented is refused
// (0) rather than wrapped.
int grown_count(int request) {
  const long long step = request < 1024 ? 256 : 1024;
  const long long count = ((static_cast<long long>(request) + step - 1) / step) * step;
  return count <= (1 << 30) ? static_cast<int>(count) : 0;
}

int class_count(const qz_io_descriptor *d, int type) {
  int n = 1;
  switch (type) {
    case QZ_ARRAYTYPE_BATH:
      n = d->beams_bath_alloc;
      break;
    case QZ_ARRAYTYPE_AMP:
      n = d->beams_amp_alloc;
      break;
    case QZ_ARRAYTYPE_SS:
      n = d->pixels_ss_alloc;
      break;
    default:
      break;
  }
  return n > 0 ? n : 1;
}

// Releases every registered array through its caller's variable.
bool release_registered(int verbose, qz_io_descriptor *d, int *error) {
  bool ok = true;
  for (int i = 0; i < d->regarray_count; i++) {
    if (qz_freed(verbose, kSource, __LINE__, d->regarray_handles[i], error) != QZ_SUCCESS) {
      ok = false;
      break;
    }
    d->regarray_pointers[i] = nullptr;
  }
  return ok;
}

// Grows one class of arrays to `count` elements; false when memory ran out.
template <size_t N>
bool grow_group(int verbose, qz_io_descriptor *d, const std::array<PingArray, N> &group, int type, int old_max,
                int count, int *error) {
  // Arrays not made yet are made at the grown count when first needed.
  for (const PingArray &a : group) {
    if (*a.ptr == nullptr) continue;
    // Through a copy, so a failed growth leaves the old block in place to be
    // released.
    void *p = *a.ptr;
    if (qz_reallocd(verbose, kSource, __LINE__, a.elem * static_cast<size_t>(count), &p, error) != QZ_SUCCESS)
      return false;
    *a.ptr = p;
  }
  const int from = old_max > 0 ? old_max : 0;
  for (const PingArray &a : group)
    if (*a.ptr != nullptr)
      memset(static_cast<char *>(*a.ptr) + a.elem * static_cast<size_t>(from), 0,
             a.elem * static_cast<size_t>(count - from));
  for (int i = 0; i < d->regarray_count; i++) {
    if (d->regarray_types[i] != type) continue;
    void **handle = d->regarray_handles[i];
    void *p = *handle;
    d->regarray_old_pointers[i] = p;
    if (qz_reallocd(verbose, kSource, __LINE__, d->regarray_sizes[i] * static_cast<size_t>(count), &p, error) !=
        QZ_SUCCESS)
      return false;  // the old block is still in place and is released with the others
    *handle = p;
    d->regarray_pointers[i] = p;
  }
  return true;
}

}  // namespace

namespace qz {

bool make_ping_arrays(int verbose, qz_io_descriptor *d, int *error) {
  for (const PingArray &a : open_order(d)) {
    const int n = count_for(d, a);
    if (*a.ptr != nullptr || n <= 0) continue;
    const size_t bytes = a.elem * static_cast<size_t>(n);
    // Zero pages from the allocator: a format's maxima can run to megabytes
    // that a small file never touches. At their own size, not padded to what
    // the C library would map fresh: a program that keeps its heap (most
    // read datalists) gets them from there, cleared whole at every file.
    if (qz::callocd(verbose, kSource, __LINE__, bytes, a.ptr, error) != QZ_SUCCESS)
      return false;
    if (a.flags) memset(*a.ptr, 1, bytes);
  }
  return true;
}

}  // namespace qz

extern "C" {

int qz_register_array(int verbose, void *sonarcore_ptr, int type, size_t size, void **handle, int *error) try {
  constexpr const char *func = "qz_register_array";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  if (d == nullptr || handle == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  if (d->regarray_count >= d->regarray_capacity) {
    const int capacity = d->regarray_capacity + 100;
    const auto n = static_cast<size_t>(capacity);
    if (qz_reallocd(verbose, kSource, __LINE__, n * sizeof(void **), reinterpret_cast<void **>(&d->regarray_handles),
                    error) != QZ_SUCCESS ||
        qz_reallocd(verbose, kSource, __LINE__, n * sizeof(void *), reinterpret_cast<void **>(&d->regarray_pointers),
                    error) != QZ_SUCCESS ||
        qz_reallocd(verbose, kSource, __LINE__, n * sizeof(void *),
                    reinterpret_cast<void **>(&d->regarray_old_pointers), error) != QZ_SUCCESS ||
        qz_reallocd(verbose, kSource, __LINE__, n * sizeof(int), reinterpret_cast<void **>(&d->regarray_types),
                    error) != QZ_SUCCESS ||
        qz_reallocd(verbose, kSource, __LINE__, n * sizeof(size_t), reinterpret_cast<void **>(&d->regarray_sizes),
                    error) != QZ_SUCCESS)
      return qz::trace::done(verbose, func, QZ_FAILURE, *error);
    for (int i = d->regarray_capacity; i < capacity; i++) {
      d->regarray_handles[i] = nullptr;
      d->regarray_pointers[i] = nullptr;
      d->regarray_old_pointers[i] = nullptr;
      d->regarray_types[i] = 0;
      d->regarray_sizes[i] = 0;
    }
    d->regarray_capacity = capacity;
  }

  const int count = class_count(d, type);
  if (qz_reallocd(verbose, kSource, __LINE__, size * static_cast<size_t>(count), handle, error) != QZ_SUCCESS)
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  const int i = d->regarray_count++;
  d->regarray_handles[i] = handle;
  d->regarray_pointers[i] = *handle;
  d->regarray_old_pointers[i] = nullptr;
  d->regarray_types[i] = type;
  d->regarray_sizes[i] = size;
  return qz::trace::done(verbose, func, QZ_SUCCESS, *error);
}
QZ_ENTRY_CATCH(error)

int qz_update_arrays(int verbose, void *sonarcore_ptr, int nbath, int namp, int nss, int *error) try {
  constexpr const char *func = "qz_update_arrays";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  bool ok = true;
  if (nbath > d->beams_bath_alloc) {
    const int count = grown_count(nbath);
    ok = count > 0 && grow_group(verbose, d, beam_group(d), QZ_ARRAYTYPE_BATH, d->beams_bath_max, count, error);
    if (ok) {
      d->beams_bath_alloc = count;
      d->beams_bath_max = nbath;
      d->bath_arrays_grown = 1;
    }
  }
  if (ok && namp > d->beams_amp_alloc) {
    const int count = grown_count(namp);
    ok = count > 0 && grow_group(verbose, d, amp_group(d), QZ_ARRAYTYPE_AMP, d->beams_amp_max, count, error);
    if (ok) {
      d->beams_amp_alloc = count;
      d->beams_amp_max = namp;
      d->amp_arrays_grown = 1;
    }
  }
  if (ok && nss > d->pixels_ss_alloc) {
    const int count = grown_count(nss);
    ok = count > 0 && grow_group(verbose, d, ss_group(d), QZ_ARRAYTYPE_SS, d->pixels_ss_max, count, error);
    if (ok) {
      d->pixels_ss_alloc = count;
      d->pixels_ss_max = nss;
      d->ss_arrays_grown = 1;
    }
  }
  if (!ok) {
    // Out of memory: nothing half-grown is left behind; the caller closes
    // the file. Registered arrays go through the library's own record of
    // their address, since a failed reallocation has nulled the variable.
    int e = QZ_ERROR_NONE;
    for (int i = 0; i < d->regarray_count; i++) {
      void *p = d->regarray_pointers[i];
      qz_freed(verbose, kSource, __LINE__, &p, &e);
      *d->regarray_handles[i] = nullptr;
      d->regarray_pointers[i] = nullptr;
    }
    for (const PingArray &a : open_order(d)) qz_freed(verbose, kSource, __LINE__, a.ptr, &e);
    d->beams_bath_alloc = d->beams_amp_alloc = d->pixels_ss_alloc = 0;
    *error = QZ_ERROR_NO_MEMORY;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  return qz::trace::done(verbose, func, QZ_SUCCESS, *error);
}
QZ_ENTRY_CATCH(error)

int qz_update_arrayptr(int verbose, void *sonarcore_ptr, void **handle, int *error) try {
  constexpr const char *func = "qz_update_arrayptr";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  if (d != nullptr && handle != nullptr && *handle != nullptr) {
    for (int i = 0; i < d->regarray_count; i++) {
      if (d->regarray_old_pointers[i] == *handle) {
        *handle = d->regarray_pointers[i];
        break;
      }
    }
  }
  return qz::trace::done(verbose, func, QZ_SUCCESS, *error);
}
QZ_ENTRY_CATCH(error)

int qz_list_arrays(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *func = "qz_list_arrays";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int count = d != nullptr ? d->regarray_count : 0;
  fprintf(stderr, "\nRegistered Array List (%d arrays):\n", count);
  for (int i = 0; i < count; i++)
    fprintf(stderr, "Array %d: handle:%p ptr:%p type:%d size:%zu\n", i, static_cast<void *>(d->regarray_handles[i]),
            d->regarray_pointers[i], d->regarray_types[i], d->regarray_sizes[i]);
  return qz::trace::done(verbose, func, QZ_SUCCESS, *error);
}
QZ_ENTRY_CATCH(error)

int qz_deall_ioarrays(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *func = "qz_deall_ioarrays";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  if (d == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  bool ok = true;
  for (const PingArray &a : open_order(d))
    if (qz_freed(verbose, kSource, __LINE__, a.ptr, error) != QZ_SUCCESS) ok = false;
  // The binned reads' record of the caller's arrays (plain data).
  if (d->binned_written != nullptr && qz_freed(verbose, kSource, __LINE__, &d->binned_written, error) != QZ_SUCCESS)
    ok = false;
  d->beams_bath_max = d->beams_amp_max = d->pixels_ss_max = 0;
  d->beams_bath_alloc = d->beams_amp_alloc = d->pixels_ss_alloc = 0;
  if (ok) ok = release_registered(verbose, d, error);
  d->regarray_count = 0;
  d->regarray_capacity = 0;
  void **lists[] = {reinterpret_cast<void **>(&d->regarray_handles), reinterpret_cast<void **>(&d->regarray_pointers),
                    reinterpret_cast<void **>(&d->regarray_old_pointers), reinterpret_cast<void **>(&d->regarray_types),
                    reinterpret_cast<void **>(&d->regarray_sizes)};
  for (void **list : lists) {
    if (!ok) break;
    if (qz_freed(verbose, kSource, __LINE__, list, error) != QZ_SUCCESS) ok = false;
  }
  return qz::trace::done(verbose, func, ok ? QZ_SUCCESS : QZ_FAILURE, *error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
