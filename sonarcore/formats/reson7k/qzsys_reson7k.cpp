// The 7k store: allocation, release, copy, and the dimension, ping-number,
// sonar-type and sidescan-type slots.
#include <cstring>
#include <memory>
#include <type_traits>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_zeroed_store.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_reson7k.h"

namespace {

// The sub-records that a copy duplicates: those of the older record
// families. Pings' detection, snippet and newer records are not copied.
template <typename F>
void for_each_copied(qzsys_reson7k &to, const qzsys_reson7k &from, F &&copy) {
  // The order matters only when a growth fails: sub-records above the failing one have their
  // arrays by then, and array owners below it are left as they were.
  copy(to.reference, from.reference);
  copy(to.sensoruncal, from.sensoruncal);
  copy(to.sensorcal, from.sensorcal);
  copy(to.position, from.position);
  copy(to.customattitude, from.customattitude);
  copy(to.tide, from.tide);
  copy(to.altitude, from.altitude);
  copy(to.motion, from.motion);
  copy(to.depth, from.depth);
  copy(to.svp, from.svp);
  copy(to.ctd, from.ctd);
  copy(to.geodesy, from.geodesy);
  copy(to.rollpitchheave, from.rollpitchheave);
  copy(to.heading, from.heading);
  copy(to.surveyline, from.surveyline);
  copy(to.navigation, from.navigation);
  copy(to.attitude, from.attitude);
  copy(to.rec1022, from.rec1022);
  copy(to.fsdwsslo, from.fsdwsslo);
  copy(to.fsdwsshi, from.fsdwsshi);
  copy(to.fsdwsb, from.fsdwsb);
  copy(to.bluefin, from.bluefin);
  copy(to.volatilesettings, from.volatilesettings);
  copy(to.configuration, from.configuration);
  copy(to.matchfilter, from.matchfilter);
  copy(to.v2firmwarehardwareconfiguration, from.v2firmwarehardwareconfiguration);
  copy(to.beamgeometry, from.beamgeometry);
  copy(to.calibration, from.calibration);
  copy(to.bathymetry, from.bathymetry);
  copy(to.backscatter, from.backscatter);
  copy(to.beam, from.beam);
  copy(to.verticaldepth, from.verticaldepth);
  copy(to.tvg, from.tvg);
  copy(to.image, from.image);
  copy(to.systemeventmessage, from.systemeventmessage);
  copy(to.fileheader, from.fileheader);
}

// Every owned array of a store with its capacity, for release.
template <typename F>
void for_each_owned(qzsys_reson7k &s, F &&f) {
  // Each call passes a capacity by reference, then the arrays that share it, so the visitor can
  // reset the one and free the others. Release has no other list to go by: an owned array missing
  // here would leak.
  auto &ca = s.customattitude;
  f(ca.nalloc, ca.pitch, ca.roll, ca.heading, ca.heave, ca.pitchrate, ca.rollrate, ca.headingrate, ca.heaverate);
  f(s.motion.nalloc, s.motion.x, s.motion.y, s.motion.z, s.motion.xa, s.motion.ya, s.motion.za);
  f(s.svp.nalloc, s.svp.depth, s.svp.sound_velocity);
  f(s.ctd.nalloc, s.ctd.conductivity_salinity, s.ctd.temperature, s.ctd.pressure_depth, s.ctd.sound_velocity,
    s.ctd.absorption);
  f(s.surveyline.nalloc, s.surveyline.latitude, s.surveyline.longitude);
  f(s.attitude.nalloc, s.attitude.delta_time, s.attitude.roll, s.attitude.pitch, s.attitude.heave, s.attitude.heading);
  for (auto &ch : s.fsdwsslo.channel) f(ch.data_alloc, ch.data);
  for (auto &ch : s.fsdwsshi.channel) f(ch.data_alloc, ch.data);
  f(s.fsdwsb.channel.data_alloc, s.fsdwsb.channel.data);
  for (auto &dev : s.configuration.device) f(dev.info_alloc, dev.info);
  f(s.v2firmwarehardwareconfiguration.info_alloc, s.v2firmwarehardwareconfiguration.info);
  f(s.backscatter.nalloc, s.backscatter.port_data, s.backscatter.stbd_data);
  // Amplitude and phase have separate capacities and so take separate calls.
  for (auto &b : s.beam.snippets) {
    f(b.nalloc_amp, b.amplitude);
    f(b.nalloc_phase, b.phase);
  }
  f(s.tvg.nalloc, s.tvg.tvg);
  f(s.image.nalloc, s.image.image);
  // The v2 ping motion, beamformed, bite and snippet arrays and the calibrated snippets are
  // released here although for_each_copied does not visit them.
  f(s.v2pingmotion.nalloc, s.v2pingmotion.roll, s.v2pingmotion.heading, s.v2pingmotion.heave);
  for (auto &b : s.v2beamformed.amplitudephase) f(b.nalloc, b.amplitude, b.phase);
  f(s.v2bite.reports_alloc, s.v2bite.reports);
  f(s.systemeventmessage.message_alloc, s.systemeventmessage.message);
  for (auto &b : s.v2snippet.snippettimeseries) f(b.nalloc, b.amplitude);
  for (auto &b : s.calibratedsnippet.calibratedsnippettimeseries) f(b.nalloc, b.amplitude, b.footprints);
}

// How a capacity counts: entries of each array's own width, bytes, or the
// characters of a text held with its terminator.
enum class Unit { Entries, Bytes, Text };

// Bytes an array holds, given its capacity. A capacity of 10 for 4-byte entries gives 40 as
// Entries, 10 as Bytes and 11 as Text, the last counting the terminator. A null array holds 0
// whatever its capacity says, and a text that exists with capacity 0 still holds its 1 terminator
// byte.
template <typename Cap, typename T>
std::size_t held(Cap capacity, Unit unit, const T *array) {
  if (array == nullptr) return 0;
  if (capacity <= 0) return unit == Unit::Text ? 1 : 0;
  const auto n = static_cast<std::size_t>(capacity);
  return unit == Unit::Entries ? n * sizeof(T) : unit == Unit::Bytes ? n : n + 1;
}

// Copies one group of arrays sharing a capacity from `from` into `to`, which
// was assigned from `from` and whose own blocks `keep` remembers: `to` takes
// its own blocks back, grown where short, and the source's contents. On a
// failed growth the group's capacity becomes 0.
template <typename S, typename Cap, typename... T>
bool copy_group(int verbose, S &to, const S &keep, const S &from, Cap S::*cap, Unit unit, int *error,
                T *S::*...arrays) {
  ((to.*arrays = keep.*arrays), ...);
  // Until this point `to` carries the source's pointers and capacity. They must be replaced before
  // anything is grown, or the source's blocks would be reallocated.
  to.*cap = keep.*cap;
  // The fold below stops at the first array that fails. Those after it keep their own blocks with
  // the old contents, which is why callers zero the count on failure.
  bool ok = true;
  const auto one = [&](auto *&dst, std::size_t dst_bytes, const auto *src, std::size_t src_bytes) {
    // Nothing to copy counts as success, and the target's own block, if it has one, stays for
    // later use.
    if (src == nullptr || src_bytes == 0) return true;
    // A block that is long enough is used again, so copying many records into one store soon stops
    // allocating.
    if (dst == nullptr || dst_bytes < src_bytes) {
      if (QZ_REALLOCD(verbose, src_bytes, &dst, error) != QZ_SUCCESS) return false;
    }
    std::memcpy(dst, src, src_bytes);
    return true;
  };
  ((ok = ok && one(to.*arrays, held(keep.*cap, unit, keep.*arrays), from.*arrays, held(from.*cap, unit, from.*arrays))),
   ...);
  // A long enough block is kept and a short one grown, so the larger capacity holds: 10 before and
  // 25 in the source gives 25, while 40 before and 25 in the source stays 40.
  to.*cap = ok ? (keep.*cap > from.*cap ? keep.*cap : from.*cap) : Cap{};
  return ok;
}

using Beams = qzsys_reson7k_beamsamples;
using Device = qzsys_reson7k_device;
using Channel = qzsys_reson7k_fsdwchannel;

// Generic copy of a sub-record whose one group of arrays shares `cap`;
// `count` is zeroed when the copy fails.
template <typename S, typename Cap, typename Count, typename... T>
bool copy_one_group(int verbose, S &to, const S &from, Cap S::*cap, Unit unit, Count S::*count, int *error,
                    T *S::*...arrays) {
  // Remembers the target's own pointers, on the heap rather than the stack. It is made before the
  // assignment, so if this allocation throws, `to` is still untouched.
  const auto keep = std::make_unique<S>(to);
  // From here until copy_group puts the pointers back, both sub-records point at the same arrays.
  // A return in between would lead to a double release.
  to = from;
  const bool ok = copy_group(verbose, to, *keep, from, cap, unit, error, arrays...);
  // With a count of 0, code that loops up to the count does not touch arrays that were only partly
  // copied.
  if (!ok) to.*count = Count{};
  return ok;
}

// The overloads for attitude-like series, profiles and lines differ only in their member lists. A
// new array in such a sub-record must be added here and in for_each_owned, or the copy would keep
// pointing at the source's block.
bool copy_sub(int verbose, qzsys_reson7k_customattitude &to, const qzsys_reson7k_customattitude &from, int *error) {
  using S = qzsys_reson7k_customattitude;
  return copy_one_group(verbose, to, from, &S::nalloc, Unit::Entries, &S::n, error, &S::pitch, &S::roll, &S::heading,
                        &S::heave, &S::pitchrate, &S::rollrate, &S::headingrate, &S::heaverate);
}

bool copy_sub(int verbose, qzsys_reson7k_motion &to, const qzsys_reson7k_motion &from, int *error) {
  using S = qzsys_reson7k_motion;
  return copy_one_group(verbose, to, from, &S::nalloc, Unit::Entries, &S::n, error, &S::x, &S::y, &S::z, &S::xa, &S::ya,
                        &S::za);
}

bool copy_sub(int verbose, qzsys_reson7k_svp &to, const qzsys_reson7k_svp &from, int *error) {
  using S = qzsys_reson7k_svp;
  return copy_one_group(verbose, to, from, &S::nalloc, Unit::Entries, &S::n, error, &S::depth, &S::sound_velocity);
}

// The five profile arrays share one capacity counted in entries, so each is sized by its own
// element width.
bool copy_sub(int verbose, qzsys_reson7k_ctdprofile &to, const qzsys_reson7k_ctdprofile &from, int *error) {
  using S = qzsys_reson7k_ctdprofile;
  return copy_one_group(verbose, to, from, &S::nalloc, Unit::Entries, &S::n, error, &S::conductivity_salinity,
                        &S::temperature, &S::pressure_depth, &S::sound_velocity, &S::absorption);
}

bool copy_sub(int verbose, qzsys_reson7k_surveyline &to, const qzsys_reson7k_surveyline &from, int *error) {
  using S = qzsys_reson7k_surveyline;
  return copy_one_group(verbose, to, from, &S::nalloc, Unit::Entries, &S::n, error, &S::latitude, &S::longitude);
}

bool copy_sub(int verbose, qzsys_reson7k_attitude &to, const qzsys_reson7k_attitude &from, int *error) {
  using S = qzsys_reson7k_attitude;
  return copy_one_group(verbose, to, from, &S::nalloc, Unit::Entries, &S::n, error, &S::delta_time, &S::roll, &S::pitch,
                        &S::heave, &S::heading);
}

// The capacity of a text leaves out the terminator; Unit::Text adds that byte back, so the copy
// stays terminated when the source is.
bool copy_sub(int verbose, qzsys_reson7k_v2firmwarehardwareconfiguration &to,
              const qzsys_reson7k_v2firmwarehardwareconfiguration &from, int *error) {
  using S = qzsys_reson7k_v2firmwarehardwareconfiguration;
  return copy_one_group(verbose, to, from, &S::info_alloc, Unit::Text, &S::info_length, error, &S::info);
}

bool copy_sub(int verbose, qzsys_reson7k_systemeventmessage &to, const qzsys_reson7k_systemeventmessage &from,
              int *error) {
  using S = qzsys_reson7k_systemeventmessage;
  return copy_one_group(verbose, to, from, &S::message_alloc, Unit::Text, &S::message_length, error, &S::message);
}

// Here `nalloc` is already in bytes, whatever the sample width, so it must not be multiplied by
// the element size. The same holds for the tvg and image overloads below.
bool copy_sub(int verbose, qzsys_reson7k_backscatter &to, const qzsys_reson7k_backscatter &from, int *error) {
  using S = qzsys_reson7k_backscatter;
  return copy_one_group(verbose, to, from, &S::nalloc, Unit::Bytes, &S::number_samples, error, &S::port_data,
                        &S::stbd_data);
}

bool copy_sub(int verbose, qzsys_reson7k_tvg &to, const qzsys_reson7k_tvg &from, int *error) {
  using S = qzsys_reson7k_tvg;
  return copy_one_group(verbose, to, from, &S::nalloc, Unit::Bytes, &S::n, error, &S::tvg);
}

// A failed copy sets the height to 0, which leaves an image without rows rather than one with
// missing data.
bool copy_sub(int verbose, qzsys_reson7k_image &to, const qzsys_reson7k_image &from, int *error) {
  using S = qzsys_reson7k_image;
  return copy_one_group(verbose, to, from, &S::nalloc, Unit::Bytes, &S::height, error, &S::image);
}

// Copies the data block of one channel whose fixed fields the caller has already assigned. `keep`
// must be that channel as it was before the assignment.
bool copy_channel(int verbose, Channel &to, const Channel &keep, const Channel &from, int *error) {
  const bool ok = copy_group(verbose, to, keep, from, &Channel::data_alloc, Unit::Bytes, error, &Channel::data);
  if (!ok) to.number_samples = 0;
  return ok;
}

bool copy_sub(int verbose, qzsys_reson7k_fsdwss &to, const qzsys_reson7k_fsdwss &from, int *error) {
  const auto keep = to;
  to = from;
  bool ok = true;
  // The call stands to the left of `&& ok` so that the second channel is handled even after the
  // first fails. Skipped, it would still point at the source's block.
  for (int i = 0; i < 2; ++i) ok = copy_channel(verbose, to.channel[i], keep.channel[i], from.channel[i], error) && ok;
  return ok;
}

bool copy_sub(int verbose, qzsys_reson7k_fsdwsb &to, const qzsys_reson7k_fsdwsb &from, int *error) {
  const auto keep = to;
  to = from;
  return copy_channel(verbose, to.channel, keep.channel, from.channel, error);
}

bool copy_sub(int verbose, qzsys_reson7k_configuration &to, const qzsys_reson7k_configuration &from, int *error) {
  const auto keep = to;
  to = from;
  bool ok = true;
  // Runs over the full device array and not just the devices in use, because the assignment above
  // overwrote the info pointer of every slot.
  for (int i = 0; i < QZSYS_RESON7K_MAX_DEVICES; ++i) {
    const bool done = copy_group(verbose, to.device[i], keep.device[i], from.device[i], &Device::info_alloc, Unit::Text,
                                 error, &Device::info);
    // Only the device that failed loses its text; the others keep theirs.
    if (!done) to.device[i].info_length = 0;
    ok = ok && done;
  }
  return ok;
}

bool copy_sub(int verbose, qzsys_reson7k_beam &to, const qzsys_reson7k_beam &from, int *error) {
  // The snippets of all beams make this a large object, so the remembered copy goes on the heap.
  const auto keep = std::make_unique<qzsys_reson7k_beam>(to);
  to = from;
  bool ok = true;
  for (int i = 0; i < QZSYS_RESON7K_MAX_BEAMS; ++i) {
    // Both groups are copied before their results are combined. A short-circuit between them would
    // leave a phase pointer shared with the source after an amplitude failure.
    const bool amp = copy_group(verbose, to.snippets[i], keep->snippets[i], from.snippets[i], &Beams::nalloc_amp,
                                Unit::Bytes, error, &Beams::amplitude);
    const bool phase = copy_group(verbose, to.snippets[i], keep->snippets[i], from.snippets[i], &Beams::nalloc_phase,
                                  Unit::Bytes, error, &Beams::phase);
    ok = ok && amp && phase;
  }
  // One failed beam empties the whole sub-record, since the beam count is the only count reset
  // here.
  if (!ok) to.number_beams = 0;
  return ok;
}

// True for the types that have a copy_sub overload of their own. qzsys_reson7k_copy asks it after
// a failure, to learn whether a plain assignment would share pointers. A type given owned arrays
// must be added here as well as given an overload.
template <typename Sub>
constexpr bool kOwnsArrays =
    std::is_same_v<Sub, qzsys_reson7k_customattitude> || std::is_same_v<Sub, qzsys_reson7k_motion> ||
    std::is_same_v<Sub, qzsys_reson7k_svp> || std::is_same_v<Sub, qzsys_reson7k_ctdprofile> ||
    std::is_same_v<Sub, qzsys_reson7k_surveyline> || std::is_same_v<Sub, qzsys_reson7k_attitude> ||
    std::is_same_v<Sub, qzsys_reson7k_fsdwss> || std::is_same_v<Sub, qzsys_reson7k_fsdwsb> ||
    std::is_same_v<Sub, qzsys_reson7k_configuration> ||
    std::is_same_v<Sub, qzsys_reson7k_v2firmwarehardwareconfiguration> ||
    std::is_same_v<Sub, qzsys_reson7k_systemeventmessage> || std::is_same_v<Sub, qzsys_reson7k_backscatter> ||
    std::is_same_v<Sub, qzsys_reson7k_beam> || std::is_same_v<Sub, qzsys_reson7k_tvg> ||
    std::is_same_v<Sub, qzsys_reson7k_image>;

// Sub-records without owned arrays are copied whole.
template <typename Sub>
bool copy_sub(int, Sub &to, const Sub &from, int *) {
  // Overload resolution prefers the non-template functions above on an exact match, so this is
  // reached just by types without one. For a type with owned pointers it would leave two stores
  // owning one block.
  to = from;
  return true;
}

}  // namespace

extern "C" {

int qzsys_reson7k_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  // Every field, header, count and capacity zero; owned arrays absent.
  *store_ptr = qz::zeroed_store<sizeof(qzsys_reson7k)>();
  if (*store_ptr == nullptr) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  auto *store = static_cast<qzsys_reson7k *>(*store_ptr);
  // These two fields start at -1, where the rest of the store starts at zero.
  store->current_ping_number = -1;
  store->bathymetry.swap_ltrack_xtrack = -1;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  // A missing or already released store counts as success. The pointer is nulled at the end, so a
  // second call through the same pointer does nothing.
  if (store_ptr == nullptr || *store_ptr == nullptr) return QZ_SUCCESS;
  auto *store = static_cast<qzsys_reson7k *>(*store_ptr);
  int status = QZ_SUCCESS;
  // A failed release is noted in the status but does not stop the walk, so the remaining arrays
  // and the store itself are still released.
  for_each_owned(*store, [&](auto &capacity, auto *&...arrays) {
    capacity = 0;
    ((arrays != nullptr && QZ_FREED(verbose, &arrays, error) != QZ_SUCCESS ? status = QZ_FAILURE : 0), ...);
  });
  // The size given here must match the one used in qzsys_reson7k_alloc. The store goes last
  // because the array pointers live inside it.
  if (!qz::release_zeroed_store<sizeof(qzsys_reson7k)>(*store_ptr)) {
    *error = QZ_ERROR_BAD_DESCRIPTOR;
    status = QZ_FAILURE;
  }
  *store_ptr = nullptr;
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  const auto *from = static_cast<const qzsys_reson7k *>(store_ptr);
  auto *to = static_cast<qzsys_reson7k *>(copy_ptr);
  *error = QZ_ERROR_NONE;
  // Copying a store onto itself has nothing to do, and memcpy must not be given overlapping
  // blocks.
  if (from == to) return QZ_SUCCESS;
  // Of the store's own fields, just kind, type and time are taken over. Others, such as
  // current_ping_number and nrec_fileheader, keep the target's values.
  to->kind = from->kind;
  to->type = from->type;
  to->time_d = from->time_d;
  std::memcpy(to->time_i, from->time_i, sizeof(to->time_i));
  // After a failed growth the remaining arrays are not copied; the fixed
  // parts still are.
  bool ok = true;
  for_each_copied(*to, *from, [&](auto &dst, const auto &src) {
    if (ok) {
      // The first failure turns `ok` false for good, so no further growth is tried.
      ok = copy_sub(verbose, dst, src, error);
    } else if constexpr (!kOwnsArrays<std::remove_reference_t<decltype(dst)>>) {
      // Array owners do not get this assignment: it would overwrite their pointers with the
      // source's. They keep their earlier contents and blocks.
      dst = src;
    }
  });
  // A failed copy is reported as lack of memory, whatever code the allocation left in `error`.
  if (!ok) *error = QZ_ERROR_NO_MEMORY;
  return ok ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                             int *nss, int *error) try {
  const auto *store = static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = store->kind;
  *nbath = *namp = 0;
  // Amplitudes come one per beam, so both counts are the beam count. Other kinds of record report
  // 0.
  if (store->kind == QZ_DATA_DATA) *nbath = *namp = static_cast<int>(store->bathymetry.number_beams);
  *nss = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  const auto *d = static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  // The number comes from the descriptor's own store, not from one the caller passes, and is 0
  // while there is none.
  const auto *store = static_cast<const qzsys_reson7k *>(d->own_store);
  *pingnumber = store != nullptr ? store->bathymetry.ping_number : 0u;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error) {
  *sonartype = QZ_SONARTYPE_MULTIBEAM;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int qzsys_reson7k_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error) {
  *ss_type = 1;  // linear sidescan
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"
