// Simrad first-generation store: allocation of the store and its survey
// record, release, dimensions and copying.
#include <cstring>
#include <type_traits>

#include "sonarcore/formats/simrad/qzsys_simrad.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"

// Manages a two-level store: a fixed-size top structure plus a survey record that is allocated
// separately and reached through the store's survey pointer. A store starts without that record
// and gains it on demand. Each store owns its record alone, so release frees both, and copying
// duplicates the contents, not the pointer. Both structures are cleared and copied as raw bytes,
// which these two assertions permit.
static_assert(std::is_trivially_copyable_v<qzsys_simrad>);
static_assert(std::is_trivially_copyable_v<qzsys_simrad_survey>);

namespace {

// Resets a record to an empty ping, whatever it held before. The full clear has to come first, or
// it would wipe the beam count and flags.
void init_survey(qzsys_simrad_survey &p) {
  std::memset(static_cast<void *>(&p), 0, sizeof(p));
  p.beams_bath = QZSYS_SIMRAD_MAXBEAMS;
  std::memset(p.beamflag, QZ_FLAG_NULL, sizeof(p.beamflag));
}

}  // namespace

extern "C" {

int qzsys_simrad_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_simrad), store_ptr, error);
  if (status != QZ_SUCCESS) return status;
  // Zeroing leaves survey null, which the other functions test to tell whether a record exists.
  std::memset(*store_ptr, 0, sizeof(qzsys_simrad));
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad_survey_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  auto *store = static_cast<qzsys_simrad *>(store_ptr);
  // An existing record is kept and reset below, so a repeated call discards its ping without
  // allocating again.
  if (store->survey == nullptr) {
    const int status = QZ_MALLOCD(verbose, sizeof(qzsys_simrad_survey), &store->survey, error);
    if (status != QZ_SUCCESS) return status;
  }
  init_survey(*store->survey);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  if (store_ptr == nullptr || *store_ptr == nullptr) return QZ_SUCCESS;
  auto *store = static_cast<qzsys_simrad *>(*store_ptr);
  int status = QZ_SUCCESS;
  // The record goes first, because the pointer to it lives inside the store freed next.
  if (store->survey != nullptr) status = QZ_FREED(verbose, &store->survey, error);
  // A separate code keeps an error from the first release intact when the second succeeds.
  int e = QZ_ERROR_NONE;
  if (QZ_FREED(verbose, store_ptr, &e) != QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = e;
  }
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                            int *nss, int *error) try {
  const auto *store = static_cast<const qzsys_simrad *>(store_ptr);
  *kind = store->kind;
  *nbath = *namp = *nss = 0;
  if (store->kind == QZ_DATA_DATA && store->survey != nullptr) {
    *nbath = *namp = store->survey->beams_bath;
    *nss = QZSYS_SIMRAD_MAXPIXELS;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  const auto *store = static_cast<const qzsys_simrad *>(store_ptr);
  auto *copy = static_cast<qzsys_simrad *>(copy_ptr);
  if (store == copy) return QZ_SUCCESS;
  const bool with_survey = store->kind == QZ_DATA_DATA && store->survey != nullptr;
  int status = QZ_SUCCESS;
  if (with_survey && copy->survey == nullptr) status = qzsys_simrad_survey_alloc(verbose, sonarcore_ptr, copy, error);
  // The block copy below overwrites copy->survey with the source's pointer, so the copy's own is
  // saved here and put back afterwards. Otherwise both stores would free the same record.
  qzsys_simrad_survey *own = copy->survey;
  std::memcpy(static_cast<void *>(copy), store, sizeof(*copy));
  copy->survey = own;
  if (with_survey && status == QZ_SUCCESS) {
    std::memcpy(static_cast<void *>(copy->survey), store->survey, sizeof(qzsys_simrad_survey));
  } else if (copy->survey != nullptr) {
    // The copy holds no survey ping: its old record is released, never shared.
    int e = QZ_ERROR_NONE;
    QZ_FREED(verbose, &copy->survey, &e);
  }
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
