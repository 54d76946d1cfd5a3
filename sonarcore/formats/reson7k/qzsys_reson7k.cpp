// The 7k store: allocation, release, copy, and the dimension, ping-number,
// sonar-type and sidescan-type slots.
#include <cstring>
#include <memory>
#include <type_traits>

#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_reson7k.h"

namespace {

// The sub-records that a copy duplicates: those of the older record
// families. Pings' detection, snippet and newer records are not copied.
template <typename F>
void for_each_copied(qzsys_reson7k &to, const qzsys_reson7k &from, F &&copy) {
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

// Every owned array of a store with its capacity, for release and copy.
template <typename F>
void for_each_owned(qzsys_reson7k &s, F &&f) {
  for (auto &dev : s.configuration.device) f(dev.info_alloc, dev.info);
  f(s.v2firmwarehardwareconfiguration.info_alloc, s.v2firmwarehardwareconfiguration.info);
  f(s.backscatter.nalloc, s.backscatter.port_data, s.backscatter.stbd_data);
  for (auto &b : s.beam.snippets) {
    f(b.nalloc_amp, b.amplitude);
    f(b.nalloc_phase, b.phase);
  }
  f(s.tvg.nalloc, s.tvg.tvg);
  f(s.image.nalloc, s.image.image);
  f(s.v2pingmotion.nalloc, s.v2pingmotion.roll, s.v2pingmotion.heading, s.v2pingmotion.heave);
  for (auto &b : s.v2beamformed.amplitudephase) f(b.nalloc, b.amplitude, b.phase);
  for (auto &b : s.v2snippet.snippettimeseries) f(b.nalloc, b.amplitude);
  for (auto &b : s.calibratedsnippet.calibratedsnippettimeseries) f(b.nalloc, b.amplitude, b.footprints);
}

// The destination keeps its own block for one owned array and takes the
// source's `bytes` into it, grown when its capacity `keep_cap` is short.
template <typename T>
bool copy_owned(int verbose, T *&to, T *keep, uint32_t keep_cap, const T *from, std::size_t bytes, int *error) {
  to = keep;
  if (bytes == 0 || from == nullptr) return true;
  if (to == nullptr || keep_cap < bytes) {
    if (QZ_REALLOCD(verbose, bytes, &to, error) != QZ_SUCCESS) return false;
  }
  std::memcpy(to, from, bytes);
  return true;
}

uint32_t grown_capacity(bool ok, uint32_t keep, uint32_t from) { return ok ? (keep > from ? keep : from) : 0; }

bool copy_sub(int verbose, qzsys_reson7k_configuration &to, const qzsys_reson7k_configuration &from, int *error) {
  const qzsys_reson7k_configuration keep = to;
  to = from;
  bool ok = true;
  for (int i = 0; i < QZSYS_RESON7K_MAX_DEVICES; ++i) {
    auto &d = to.device[i];
    const auto &k = keep.device[i];
    const auto &f = from.device[i];
    const bool done = ok && copy_owned(verbose, d.info, k.info, k.info != nullptr ? k.info_alloc + 1 : 0, f.info,
                                       f.info != nullptr ? std::size_t{f.info_length} + 1 : 0, error);
    if (!done) d.info = k.info;
    d.info_alloc = done ? (f.info_length > k.info_alloc || k.info == nullptr ? f.info_length : k.info_alloc) : 0;
    if (!done) d.info_length = 0;
    ok = ok && done;
  }
  return ok;
}

bool copy_sub(int verbose, qzsys_reson7k_v2firmwarehardwareconfiguration &to,
              const qzsys_reson7k_v2firmwarehardwareconfiguration &from, int *error) {
  const auto keep = to;
  to = from;
  const bool ok = copy_owned(verbose, to.info, keep.info, keep.info != nullptr ? keep.info_alloc + 1 : 0, from.info,
                             from.info != nullptr ? std::size_t{from.info_length} + 1 : 0, error);
  if (!ok) to.info = keep.info;
  to.info_alloc = ok ? (from.info_length > keep.info_alloc || keep.info == nullptr ? from.info_length : keep.info_alloc)
                     : 0;
  if (!ok) to.info_length = 0;
  return ok;
}

bool copy_sub(int verbose, qzsys_reson7k_backscatter &to, const qzsys_reson7k_backscatter &from, int *error) {
  const auto keep = to;
  to = from;
  const bool ok = copy_owned(verbose, to.port_data, keep.port_data, keep.nalloc, from.port_data, from.nalloc, error) &&
                  copy_owned(verbose, to.stbd_data, keep.stbd_data, keep.nalloc, from.stbd_data, from.nalloc, error);
  if (!ok) to.port_data = keep.port_data, to.stbd_data = keep.stbd_data, to.number_samples = 0;
  to.nalloc = grown_capacity(ok, keep.nalloc, from.nalloc);
  return ok;
}

bool copy_sub(int verbose, qzsys_reson7k_beam &to, const qzsys_reson7k_beam &from, int *error) {
  const auto keep = std::make_unique<qzsys_reson7k_beam>(to);
  to = from;
  bool ok = true;
  for (int i = 0; i < QZSYS_RESON7K_MAX_BEAMS; ++i) {
    auto &b = to.snippets[i];
    const auto &k = keep->snippets[i];
    const auto &f = from.snippets[i];
    const bool amp = ok && copy_owned(verbose, b.amplitude, k.amplitude, k.nalloc_amp, f.amplitude, f.nalloc_amp, error);
    if (!amp) b.amplitude = k.amplitude;
    const bool phase = amp && copy_owned(verbose, b.phase, k.phase, k.nalloc_phase, f.phase, f.nalloc_phase, error);
    if (!phase) b.phase = k.phase;
    b.nalloc_amp = grown_capacity(phase, k.nalloc_amp, f.nalloc_amp);
    b.nalloc_phase = grown_capacity(phase, k.nalloc_phase, f.nalloc_phase);
    ok = ok && phase;
  }
  return ok;
}

bool copy_sub(int verbose, qzsys_reson7k_tvg &to, const qzsys_reson7k_tvg &from, int *error) {
  const auto keep = to;
  to = from;
  const bool ok = copy_owned(verbose, to.tvg, keep.tvg, keep.nalloc, from.tvg, from.nalloc, error);
  if (!ok) to.tvg = keep.tvg, to.n = 0;
  to.nalloc = grown_capacity(ok, keep.nalloc, from.nalloc);
  return ok;
}

bool copy_sub(int verbose, qzsys_reson7k_image &to, const qzsys_reson7k_image &from, int *error) {
  const auto keep = to;
  to = from;
  const bool ok = copy_owned(verbose, to.image, keep.image, keep.nalloc, from.image, from.nalloc, error);
  if (!ok) to.image = keep.image, to.width = to.height = 0;
  to.nalloc = grown_capacity(ok, keep.nalloc, from.nalloc);
  return ok;
}

template <typename Sub>
constexpr bool kOwnsArrays =
    std::is_same_v<Sub, qzsys_reson7k_configuration> ||
    std::is_same_v<Sub, qzsys_reson7k_v2firmwarehardwareconfiguration> ||
    std::is_same_v<Sub, qzsys_reson7k_backscatter> || std::is_same_v<Sub, qzsys_reson7k_beam> ||
    std::is_same_v<Sub, qzsys_reson7k_tvg> || std::is_same_v<Sub, qzsys_reson7k_image>;

// Sub-records without owned arrays are copied whole.
template <typename Sub>
bool copy_sub(int, Sub &to, const Sub &from, int *) {
  to = from;
  return true;
}

}  // namespace

extern "C" {

int qzsys_reson7k_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  *store_ptr = nullptr;
  if (QZ_MALLOCD(verbose, sizeof(qzsys_reson7k), store_ptr, error) != QZ_SUCCESS) {
    *store_ptr = nullptr;
    return QZ_FAILURE;
  }
  // Every field, header, count and capacity zero; owned arrays absent.
  auto *store = static_cast<qzsys_reson7k *>(*store_ptr);
  std::memset(static_cast<void *>(store), 0, sizeof(*store));
  store->current_ping_number = -1;
  store->bathymetry.swap_ltrack_xtrack = -1;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error) try {
  *error = QZ_ERROR_NONE;
  if (store_ptr == nullptr || *store_ptr == nullptr) return QZ_SUCCESS;
  auto *store = static_cast<qzsys_reson7k *>(*store_ptr);
  int status = QZ_SUCCESS;
  for_each_owned(*store, [&](uint32_t &capacity, auto *&...arrays) {
    capacity = 0;
    ((arrays != nullptr && QZ_FREED(verbose, &arrays, error) != QZ_SUCCESS ? status = QZ_FAILURE : 0), ...);
  });
  if (QZ_FREED(verbose, store_ptr, error) != QZ_SUCCESS) status = QZ_FAILURE;
  return status;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error) try {
  const auto *from = static_cast<const qzsys_reson7k *>(store_ptr);
  auto *to = static_cast<qzsys_reson7k *>(copy_ptr);
  *error = QZ_ERROR_NONE;
  if (from == to) return QZ_SUCCESS;
  to->kind = from->kind;
  to->type = from->type;
  to->time_d = from->time_d;
  std::memcpy(to->time_i, from->time_i, sizeof(to->time_i));
  // After a failed growth the remaining arrays are not copied; the fixed
  // parts still are.
  bool ok = true;
  for_each_copied(*to, *from, [&](auto &dst, const auto &src) {
    if (ok) {
      ok = copy_sub(verbose, dst, src, error);
    } else if constexpr (!kOwnsArrays<std::remove_reference_t<decltype(dst)>>) {
      dst = src;
    }
  });
  if (!ok) *error = QZ_ERROR_NO_MEMORY;
  return ok ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                             int *nss, int *error) try {
  const auto *store = static_cast<const qzsys_reson7k *>(store_ptr);
  *kind = store->kind;
  *nbath = *namp = 0;
  if (store->kind == QZ_DATA_DATA) *nbath = *namp = static_cast<int>(store->bathymetry.number_beams);
  *nss = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_reson7k_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error) try {
  const auto *d = static_cast<const qz_io_descriptor *>(sonarcore_ptr);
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
