// The kmall store: allocation, release and the small slot functions.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_kmbes.h"

namespace {

// Zeroes a fresh store. Its whole pages are handed back to the kernel, which
// maps them again zero-filled when first touched: the store holds every
// record at its largest, a file uses a small part of it, and touching all of
// it up front costs more than reading a large file.
void zero_fill(void *block, std::size_t size) {
  const long page_size = sysconf(_SC_PAGESIZE);
  auto *p = static_cast<unsigned char *>(block);
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const auto page = static_cast<std::uintptr_t>(page_size > 0 ? page_size : 0);
  const std::uintptr_t first = page > 0 ? (begin + page - 1) / page * page : begin;
  const std::uintptr_t last = page > 0 ? (begin + size) / page * page : begin;
  if (last <= first || madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED) != 0) {
    std::memset(p, 0, size);
    return;
  }
  std::memset(p, 0, first - begin);
  std::memset(reinterpret_cast<void *>(last), 0, begin + size - last);
}

}  // namespace

extern "C" {

int qzsys_kmbes_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *func = "qzsys_kmbes_alloc";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  void *block = nullptr;
  if (QZ_MALLOCD(verbose, sizeof(qzsys_kmbes), &block, error) != QZ_SUCCESS)
    return qz::trace::finish(verbose, func, QZ_FAILURE, error);
  zero_fill(block, sizeof(qzsys_kmbes));
  *store_ptr = block;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, func, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_kmbes_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *func = "qzsys_kmbes_deall";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  if (*store_ptr == nullptr) {
    *error = QZ_ERROR_NONE;
    return qz::trace::finish(verbose, func, QZ_SUCCESS, error);
  }
  // Water-column arrays of every beam entry ever allocated, not only the
  // current beam count: a later ping with fewer beams keeps the others' arrays.
  auto *store = static_cast<qzsys_kmbes *>(*store_ptr);
  for (qzsys_kmbes_mwc &mwc : store->mwc) {
    if (mwc.beamData == nullptr) continue;
    const std::size_t held = mwc.beamDataAlloc / sizeof(qzsys_kmbes_mwc_beam);
    for (std::size_t i = 0; i < held; i++) {
      qzsys_kmbes_mwc_beam &beam = mwc.beamData[i];
      if (beam.sampleAmplitude != nullptr) QZ_FREED(verbose, &beam.sampleAmplitude, error);
      if (beam.samplePhase8 != nullptr) QZ_FREED(verbose, &beam.samplePhase8, error);
      if (beam.samplePhase16 != nullptr) QZ_FREED(verbose, &beam.samplePhase16, error);
      beam.sampleAmplitudeAlloc = beam.samplePhase8Alloc = beam.samplePhase16Alloc = 0;
    }
    QZ_FREED(verbose, &mwc.beamData, error);
    mwc.beamDataAlloc = 0;
  }
  const int status = QZ_FREED(verbose, store_ptr, error);
  return qz::trace::finish(verbose, func, status, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_kmbes_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                           int *nss, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  const auto *store = static_cast<const qzsys_kmbes *>(store_ptr);
  *kind = store->kind;
  if (*kind == QZ_DATA_DATA) {
    *nbath = store->num_soundings;
    *namp = store->num_soundings;
    *nss = store->num_pixels;
  } else {
    *nbath = 0;
    *namp = 0;
    *nss = 0;
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

int qzsys_kmbes_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  const auto *d = static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  const auto *store = static_cast<const qzsys_kmbes *>(d->own_store);
  if (store != nullptr && store->kind == QZ_DATA_DATA) *pingnumber = store->mrz[0].cmnPart.pingCnt;
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

int qzsys_kmbes_sonartype(int verbose, void *sonarcore_ptr, void *, int *sonartype, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  *sonartype = QZ_SONARTYPE_ECHOSOUNDER;  // 1 for every record, not the multibeam type
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

int qzsys_kmbes_sidescantype(int verbose, void *sonarcore_ptr, void *, int *ss_type, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  *ss_type = 1;  // sidescan type 1 for every record
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

}  // extern "C"
