// Simrad second-generation store: allocation of the store and its
// sub-records, release, clearing of the sidescan and the query slots.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "sonarcore/formats/simrad2/qzsys_simrad2.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad2.h"

// Creates, resets and releases the store that holds one record, and answers simple questions about
// its size and ping number. The main block is made zeroed, so its sub-record pointers start out
// null. The allocation calls test those pointers to decide between making a block and reusing it,
// and the release call walks the same pointers before freeing the store itself. Blocks are cleared
// bytewise with memset, which is why both structures must stay trivially copyable.
static_assert(std::is_trivially_copyable_v<qzsys_simrad2>);
static_assert(std::is_trivially_copyable_v<qzsys_simrad2_ping>);

namespace {

// Makes the sub-record behind `member` when it is absent; clears it when it
// is new or when `clear_existing`.
template <typename T>
int sub_alloc(int verbose, void *store_ptr, T *qzsys_simrad2::*member, bool clear_existing, int *error) {
  *error = QZ_ERROR_NONE;
  auto *store = static_cast<qzsys_simrad2 *>(store_ptr);
  if (store == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return QZ_FAILURE;
  }
  T *&sub = store->*member;
  if (sub == nullptr) {
    // The new block is zeroed right after allocation, because its readers rely on counts and
    // pointers starting at 0. On failure the allocator's status and error go back unchanged.
    const int status = QZ_MALLOCD(verbose, sizeof(T), &sub, error);
    if (status != QZ_SUCCESS) return status;
    std::memset(static_cast<void *>(sub), 0, sizeof(T));
  } else if (clear_existing) {
    // An existing block is reused rather than replaced, so pointers to it held elsewhere stay
    // valid while its old contents go.
    std::memset(static_cast<void *>(sub), 0, sizeof(T));
  }
  return QZ_SUCCESS;
}

// An absent sub-record counts as released, so callers need no null test of their own.
template <typename T>
int sub_free(int verbose, T *&sub, int *error) {
  if (sub == nullptr) return QZ_SUCCESS;
  return QZ_FREED(verbose, &sub, error);
}

// Zeroes the whole ping first and then writes the markers for fields where 0 would be a real
// value: position and sidescan. The order matters, since the memset would wipe the markers.
void init_ping(qzsys_simrad2_ping &p) {
  std::memset(static_cast<void *>(&p), 0, sizeof(p));
  p.png_latitude = QZSYS_SIMRAD2_INVALID_INT;
  p.png_longitude = QZSYS_SIMRAD2_INVALID_INT;
  // Flag 1 in each entry is the same value that extraction gives to empty beam slots.
  std::memset(p.png_beamflag, 1, sizeof(p.png_beamflag));
  std::memset(p.png_ssraw, QZSYS_SIMRAD2_INVALID_AMP, sizeof(p.png_ssraw));
  for (int i = 0; i < QZSYS_SIMRAD2_MAXPIXELS; ++i) {
    p.png_ss[i] = QZSYS_SIMRAD2_INVALID_AMP;
    p.png_ssalongtrack[i] = QZSYS_SIMRAD2_INVALID_AMP;
  }
}

}  // namespace

namespace qz::simrad2 {

// The ping is initialised only after a successful allocation; on failure `p` must not be used.
int make_ping(int verbose, qzsys_simrad2_ping *&p, int *error) {
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_simrad2_ping), &p, error);
  if (status == QZ_SUCCESS) init_ping(*p);
  return status;
}

}  // namespace qz::simrad2

extern "C" {

int qzsys_simrad2_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  const int status = QZ_MALLOCD(verbose, sizeof(qzsys_simrad2), store_ptr, error);
  if (status != QZ_SUCCESS) return status;
  auto *store = static_cast<qzsys_simrad2 *>(*store_ptr);
  // Null sub-record pointers come from this memset; without it the allocation and release calls
  // would act on garbage addresses.
  std::memset(static_cast<void *>(store), 0, sizeof(*store));
  store->numberheads = 1;
  // These copies write no terminator: the rest of each field is already 0 from the memset above.
  std::memcpy(store->par_dsh, "IN", 2);
  std::memcpy(store->par_p1g, "WGS_84", 7);
  std::memcpy(store->par_mrp, "HO", 2);
  return QZ_SUCCESS;
}
// The macro supplies the handler that the function-level try needs, here and at the other entry
// points.
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_survey_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  auto *store = static_cast<qzsys_simrad2 *>(store_ptr);
  if (store == nullptr) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    return QZ_FAILURE;
  }
  int status = QZ_SUCCESS;
  if (store->ping1 == nullptr) {
    status = QZ_MALLOCD(verbose, sizeof(qzsys_simrad2_ping), &store->ping1, error);
    if (status != QZ_SUCCESS) return status;
  }
  // Runs on a ping that already existed too, so each successful call leaves the first ping empty.
  init_ping(*store->ping1);
  // A second ping is made only for this two-head model. One that is already there is left with its
  // contents, unlike the first.
  if (store->sonar == QZSYS_SIMRAD2_EM3002 && store->ping2 == nullptr) status = qz::simrad2::make_ping(verbose, store->ping2, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_extraparameters_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  // An existing block is not cleared: it holds the `xtr_data` pointer, which the release call
  // frees, and zeroing it would lose that memory.
  return sub_alloc(verbose, store_ptr, &qzsys_simrad2::extraparameters, false, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_wc_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  // An existing block is cleared, so samples of the previous record do not show through.
  return sub_alloc(verbose, store_ptr, &qzsys_simrad2::wc, true, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_attitude_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return sub_alloc(verbose, store_ptr, &qzsys_simrad2::attitude, true, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_heading_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return sub_alloc(verbose, store_ptr, &qzsys_simrad2::heading, true, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_ssv_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return sub_alloc(verbose, store_ptr, &qzsys_simrad2::ssv, true, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_tilt_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return sub_alloc(verbose, store_ptr, &qzsys_simrad2::tilt, true, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  // Releasing nothing is a success.
  if (store_ptr == nullptr || *store_ptr == nullptr) return QZ_SUCCESS;
  auto *store = static_cast<qzsys_simrad2 *>(*store_ptr);
  // Every block is released even when one release fails.
  int status = QZ_SUCCESS;
  // Each release reports into `e`, so that a later success cannot overwrite an error already
  // passed to the caller. With several failures the last one is reported.
  int e = QZ_ERROR_NONE;
  const auto keep = [&](int s) {
    if (s != QZ_SUCCESS) {
      status = QZ_FAILURE;
      *error = e;
    }
  };
  keep(sub_free(verbose, store->ping1, &e));
  keep(sub_free(verbose, store->ping2, &e));
  // The data block hangs off `extraparameters`, so it has to go before its owner.
  if (store->extraparameters != nullptr) keep(sub_free(verbose, store->extraparameters->xtr_data, &e));
  keep(sub_free(verbose, store->extraparameters, &e));
  keep(sub_free(verbose, store->wc, &e));
  keep(sub_free(verbose, store->attitude, &e));
  keep(sub_free(verbose, store->heading, &e));
  keep(sub_free(verbose, store->ssv, &e));
  keep(sub_free(verbose, store->tilt, &e));
  // The store goes last, because the lines above still read its pointers.
  keep(QZ_FREED(verbose, store_ptr, &e));
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_zero_ss(int verbose, void *store_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  auto *store = static_cast<qzsys_simrad2 *>(store_ptr);
  // With no ping there is no sidescan to clear, which is not an error.
  if (store == nullptr || store->ping1 == nullptr) return QZ_SUCCESS;
  qzsys_simrad2_ping &p = *store->ping1;
  // png_ss_date through png_npixels, then the five beam arrays, lie together.
  auto *from = reinterpret_cast<unsigned char *>(&p.png_ss_date);
  auto *to = reinterpret_cast<unsigned char *>(&p.png_ssraw);
  // Depends on member order in the ping structure: whatever is declared from `png_ss_date` up to
  // `png_ssraw` is zeroed, including a field added there later.
  std::memset(from, 0, static_cast<std::size_t>(to - from));
  // Sample arrays get the empty marker instead of 0, since 0 would read as a real amplitude.
  std::memset(p.png_ssraw, QZSYS_SIMRAD2_INVALID_AMP, sizeof(p.png_ssraw));
  for (int i = 0; i < QZSYS_SIMRAD2_MAXPIXELS; ++i) {
    p.png_ss[i] = QZSYS_SIMRAD2_INVALID_AMP;
    p.png_ssalongtrack[i] = QZSYS_SIMRAD2_INVALID_AMP;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                             int *nss, int *error) try {
  const auto *store = static_cast<const qzsys_simrad2 *>(store_ptr);
  *kind = store->kind;
  *nbath = *namp = *nss = 0;
  // A survey store without its ping (never made by the readers) reports none.
  if (store->kind == QZ_DATA_DATA && store->ping1 != nullptr) {
    *nbath = *namp = store->ping1->png_nbeams_max;
    *nss = QZSYS_SIMRAD2_MAXPIXELS;
    // The second head adds its own counts: heads with 254 and 254 beams give 508, plus a second
    // full row of pixels.
    if (store->sonar == QZSYS_SIMRAD2_EM3002 && store->ping2 != nullptr) {
      *nbath += store->ping2->png_nbeams_max;
      *namp += store->ping2->png_nbeams_max;
      *nss += QZSYS_SIMRAD2_MAXPIXELS;
    }
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  const auto *d = static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  // Reads the descriptor's own store, not one passed by the caller; without a store or a ping the
  // number is 0.
  const auto *store = static_cast<const qzsys_simrad2 *>(d->own_store);
  *pingnumber = store != nullptr && store->ping1 != nullptr ? static_cast<unsigned>(store->ping1->png_count) : 0;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) try {
  *sonartype = QZ_SONARTYPE_MULTIBEAM;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error) try {
  *ss_type = 0;  // logarithmic (dB)
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
