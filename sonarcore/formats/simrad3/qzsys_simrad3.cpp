// Kongsberg third-generation store: allocation of the store and its
// sub-records, release, clearing of the seabed image, the query slots and
// the record copy.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "sonarcore/qz_io.h"
#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"
#include "sonarcore/io/qz_guard.hpp"

// Manages the lifetime of one record store: a block with the ping slots embedded in it and
// pointers to separately allocated sub-records. The allocators fill those pointers in, the queries
// read the slot that ping_index selects, and deall releases the sub-records before the store that
// points to them. slots_ready is a bit mask with one bit per slot, so a store can be created
// without clearing its large slots. Stores are cleared and copied as raw bytes, which this
// assertion permits. It also covers the embedded slots, but not the types behind the sub-record
// pointers.
static_assert(std::is_trivially_copyable_v<qzsys_simrad3>);

namespace {

// Allocates the sub-record behind `member` when it is absent; clears its
// first `clear` bytes when `clear_existing` or when it is new. Large trailing
// arrays that are only ever read below a count the same datagram sets are
// left as they are, so their pages are touched only when used.
template <typename T>
int sub_alloc(int verbose, void *store_ptr, T *qzsys_simrad3::*member, bool clear_existing, int *error,
              std::size_t clear = sizeof(T)) {
  auto *store = static_cast<qzsys_simrad3 *>(store_ptr);
  // A reference to the store's own pointer, so the allocation below lands directly in the store.
  T *&sub = store->*member;
  *error = QZ_ERROR_NONE;
  if (sub == nullptr) {
    const int status = QZ_MALLOCD(verbose, sizeof(T), &sub, error);
    if (status != QZ_SUCCESS) return status;
    // With a `clear` smaller than the type, the bytes past it stay indeterminate in a new block. A
    // reader of those arrays must therefore stop at the count the datagram set.
    std::memset(static_cast<void *>(sub), 0, clear);
  } else if (clear_existing) {
    // A reused block is wiped over the same range as a new one, so counts and values of an earlier
    // datagram do not carry over into the next.
    std::memset(static_cast<void *>(sub), 0, clear);
  }
  return QZ_SUCCESS;
}

template <typename T>
int sub_free(int verbose, T *&sub, int *error) {
  if (sub == nullptr) return QZ_SUCCESS;
  return QZ_FREED(verbose, &sub, error);
}

// Clears the seabed image and sidescan part of a slot: png_ss_read through
// png_ssalongtrack, which the layout keeps together at the end of the slot.
void zero_slot_ss(qzsys_simrad3_ping &p) {
  // The range is given by position, not by a list of fields: whatever is declared from png_ss_read
  // onward is cleared. A field that must survive the clearing has to be declared before
  // png_ss_read, and a new sidescan field after it.
  auto *from = reinterpret_cast<unsigned char *>(&p.png_ss_read);
  auto *to = reinterpret_cast<unsigned char *>(&p) + sizeof(p);
  std::memset(from, 0, static_cast<std::size_t>(to - from));
}

}  // namespace

namespace qz::simrad3 {

int alloc_store(int verbose, void **store_ptr, bool lazy_slots, int *error) {
  *error = QZ_ERROR_NONE;
  const int status = qz_mallocd(verbose, QZ_SOURCE_FILE, __LINE__, sizeof(qzsys_simrad3), store_ptr, error);
  if (status != QZ_SUCCESS) return status;
  auto *store = static_cast<qzsys_simrad3 *>(*store_ptr);
  if (!lazy_slots) {
    std::memset(static_cast<void *>(store), 0, sizeof(qzsys_simrad3));
    // One bit set for each slot, since the memset has just cleared them all. Four slots, for
    // instance, give (1 << 4) - 1 = 15, binary 1111.
    store->slots_ready = (1u << QZSYS_SIMRAD3_NUM_PING_STRUCTURES) - 1;
    return QZ_SUCCESS;
  }
  // Everything but the ping slots, which are cleared on first use.
  auto *bytes = reinterpret_cast<unsigned char *>(store);
  // The ping slots sit between other members, so the clearing is split into the bytes before them
  // and the bytes after them.
  constexpr std::size_t kSlots = offsetof(qzsys_simrad3, pings);
  constexpr std::size_t kAfter = kSlots + sizeof(qzsys_simrad3::pings);
  std::memset(bytes, 0, kSlots);
  // slots_ready lies outside the slots, so these two clears leave it 0 and no slot is marked
  // ready. Until a slot is first used its bytes are indeterminate, which is why code here asks
  // slot_used before it reads one.
  std::memset(bytes + kAfter, 0, sizeof(qzsys_simrad3) - kAfter);
  return QZ_SUCCESS;
}

void zero_slot_sidescan(qzsys_simrad3_ping &p) noexcept {
  zero_slot_ss(p);
}

}  // namespace qz::simrad3

extern "C" {

int qzsys_simrad3_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  return qz::simrad3::alloc_store(verbose, store_ptr, false, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_survey_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  // There is nothing to allocate, because the ping slots are part of the store itself.
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_extraparameters_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  // An existing block is kept as it is. It holds xtr_data, a pointer to a buffer of its own that
  // deall releases, and clearing the block would lose that pointer and leak the buffer.
  return sub_alloc(verbose, store_ptr, &qzsys_simrad3::extraparameters, false, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_attitude_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return sub_alloc(verbose, store_ptr, &qzsys_simrad3::attitude, true, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_netattitude_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  // Raw input rows are read only up to their counts.
  return sub_alloc(verbose, store_ptr, &qzsys_simrad3::netattitude, true, error,
                   offsetof(qzsys_simrad3_netattitude, nat_raw));
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_heading_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return sub_alloc(verbose, store_ptr, &qzsys_simrad3::heading, true, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_ssv_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return sub_alloc(verbose, store_ptr, &qzsys_simrad3::ssv, true, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_tilt_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return sub_alloc(verbose, store_ptr, &qzsys_simrad3::tilt, true, error);
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_wc_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  // Beams are read only below the beam count, each fully written by the reader.
  return sub_alloc(verbose, store_ptr, &qzsys_simrad3::wc, true, error, offsetof(qzsys_simrad3_watercolumn, wtc_beam));
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  // A null argument or an already null store counts as success.
  if (store_ptr == nullptr || *store_ptr == nullptr) return QZ_SUCCESS;
  auto *store = static_cast<qzsys_simrad3 *>(*store_ptr);
  int status = QZ_SUCCESS;
  // The data buffer goes first, because its pointer is stored in the block that the next step
  // frees.
  if (store->extraparameters != nullptr && store->extraparameters->xtr_data != nullptr)
    status &= QZ_FREED(verbose, &store->extraparameters->xtr_data, error);
  status &= sub_free(verbose, store->extraparameters, error);
  status &= sub_free(verbose, store->wc, error);
  status &= sub_free(verbose, store->attitude, error);
  status &= sub_free(verbose, store->netattitude, error);
  status &= sub_free(verbose, store->heading, error);
  status &= sub_free(verbose, store->ssv, error);
  status &= sub_free(verbose, store->tilt, error);
  // The store goes last, since the steps above still read their pointers from it.
  status &= qz_freed(verbose, QZ_SOURCE_FILE, __LINE__, store_ptr, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_zero_ss(int verbose, void *store_ptr, int *error) try {
  auto *store = static_cast<qzsys_simrad3 *>(store_ptr);
  // A null store is accepted and left alone. Slots not yet in use are skipped, so their memory is
  // not touched.
  if (store != nullptr)
    for (int i = 0; i < QZSYS_SIMRAD3_NUM_PING_STRUCTURES; ++i)
      if (qz::simrad3::slot_used(*store, i)) zero_slot_ss(store->pings[i]);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                             int *nss, int *error) try {
  const auto *store = static_cast<const qzsys_simrad3 *>(store_ptr);
  *kind = store->kind;
  if (store->kind == QZ_DATA_DATA) {
    // The mask keeps the index within 0 to 3: a ping_index of 5 selects slot 1. An unused slot
    // reports 0 beams, while the sidescan size is the full pixel array either way.
    const int i = store->ping_index & 3;
    *nbath = *namp = qz::simrad3::slot_used(*store, i) ? store->pings[i].png_nbeams : 0;
    *nss = QZSYS_SIMRAD3_MAXPIXELS;
  } else {
    *nbath = *namp = *nss = 0;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  const auto *d = static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  // The ping number comes from the descriptor's own store, not from one the caller passes. It is 0
  // when there is no such store or its current slot is unused.
  const auto *store = static_cast<const qzsys_simrad3 *>(d->own_store);
  const int i = store != nullptr ? store->ping_index & 3 : 0;
  *pingnumber =
      store != nullptr && qz::simrad3::slot_used(*store, i) ? static_cast<unsigned>(store->pings[i].png_count) : 0u;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) try {
  *sonartype = QZ_SONARTYPE_MULTIBEAM;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error) try {
  *ss_type = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad3_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  auto *src = static_cast<const qzsys_simrad3 *>(store_ptr);
  auto *dst = static_cast<qzsys_simrad3 *>(copy_ptr);
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself must stop here, as memcpy does not allow overlapping ranges.
  if (src == dst) return QZ_SUCCESS;

  // The destination gets its own sub-records; it never takes the source's.
  if (src->attitude && !dst->attitude && !qzsys_simrad3_attitude_alloc(verbose, sonarcore_ptr, dst, error))
    return QZ_FAILURE;
  if (src->netattitude && !dst->netattitude && !qzsys_simrad3_netattitude_alloc(verbose, sonarcore_ptr, dst, error))
    return QZ_FAILURE;
  if (src->heading && !dst->heading && !qzsys_simrad3_heading_alloc(verbose, sonarcore_ptr, dst, error))
    return QZ_FAILURE;
  if (src->ssv && !dst->ssv && !qzsys_simrad3_ssv_alloc(verbose, sonarcore_ptr, dst, error)) return QZ_FAILURE;
  if (src->tilt && !dst->tilt && !qzsys_simrad3_tilt_alloc(verbose, sonarcore_ptr, dst, error)) return QZ_FAILURE;

  // The byte copy below overwrites these pointers with the source's. Without saving them the
  // destination's blocks would leak, and both stores would later free the same memory.
  qzsys_simrad3_extraparameters *own_xtr = dst->extraparameters;
  qzsys_simrad3_attitude *own_att = dst->attitude;
  qzsys_simrad3_netattitude *own_nat = dst->netattitude;
  qzsys_simrad3_heading *own_hed = dst->heading;
  qzsys_simrad3_ssv *own_ssv = dst->ssv;
  qzsys_simrad3_tilt *own_tlt = dst->tilt;
  qzsys_simrad3_watercolumn *own_wc = dst->wc;

  // The header and the slots in use; the copy's other slots count as unused.
  {
    constexpr std::size_t kSlots = offsetof(qzsys_simrad3, pings);
    constexpr std::size_t kAfter = kSlots + sizeof(src->pings);
    // The allocations come before this point, so a failed one returns with the destination's
    // header and slots still unchanged. The two copies around the slots also bring over
    // slots_ready.
    std::memcpy(reinterpret_cast<unsigned char *>(dst), reinterpret_cast<const unsigned char *>(src), kSlots);
    std::memcpy(reinterpret_cast<unsigned char *>(dst) + kAfter, reinterpret_cast<const unsigned char *>(src) + kAfter,
                sizeof(qzsys_simrad3) - kAfter);
    for (int i = 0; i < QZSYS_SIMRAD3_NUM_PING_STRUCTURES; ++i)
      if (qz::simrad3::slot_used(*src, i))
        std::memcpy(static_cast<void *>(&dst->pings[i]), &src->pings[i], sizeof(qzsys_simrad3_ping));
  }

  dst->extraparameters = own_xtr;
  dst->wc = own_wc;
  dst->attitude = own_att;
  dst->netattitude = own_nat;
  dst->heading = own_hed;
  dst->ssv = own_ssv;
  dst->tilt = own_tlt;
  // A sub-record the source lacks is absent in the copy: the destination's
  // own block is released rather than dropped.
  int status = QZ_SUCCESS;
  // `to` cannot be null when `from` is set, because the allocations at the top gave the
  // destination a block for each sub-record passed here. A failed release clears `status` for good
  // but does not stop the remaining copies.
  auto copy_sub = [&](auto *from, auto *&to) {
    if (from != nullptr)
      std::memcpy(static_cast<void *>(to), from, sizeof(*to));
    else if (to != nullptr)
      status &= sub_free(verbose, to, error);
  };
  copy_sub(src->attitude, dst->attitude);
  copy_sub(src->netattitude, dst->netattitude);
  copy_sub(src->heading, dst->heading);
  copy_sub(src->ssv, dst->ssv);
  copy_sub(src->tilt, dst->tilt);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
