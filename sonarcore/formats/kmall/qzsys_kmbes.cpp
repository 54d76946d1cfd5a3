// The kmall store: allocation, release and the small slot functions.
#include <algorithm>
#include <cstddef>
#include <span>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/io/qz_zeroed_store.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_kmbes.h"

extern "C" {

int qzsys_kmbes_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  constexpr const char *func = "qzsys_kmbes_alloc";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  // 13.5 MB holding every record at its largest; a file touches little of it.
  void *block = qz::zeroed_store<sizeof(qzsys_kmbes)>();
  if (block == nullptr) {
    *error = QZ_ERROR_NO_MEMORY;
    return qz::trace::finish(verbose, func, QZ_FAILURE, error);
  }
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
  // Only the fans that ever held some are looked at: the others' pages were
  // never touched and stay so.
  auto *store = static_cast<qzsys_kmbes *>(*store_ptr);
  const int fans = std::clamp(store->mwc_fans_held, 0, QZSYS_KMBES_MAX_NUM_MWC_DGMS);
  for (qzsys_kmbes_mwc &mwc : std::span(store->mwc, static_cast<std::size_t>(fans))) {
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
  const bool unmapped = qz::release_zeroed_store<sizeof(qzsys_kmbes)>(*store_ptr);
  *store_ptr = nullptr;
  *error = unmapped ? QZ_ERROR_NONE : QZ_ERROR_BAD_DESCRIPTOR;
  return qz::trace::finish(verbose, func, unmapped ? QZ_SUCCESS : QZ_FAILURE, error);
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
