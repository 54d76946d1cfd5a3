// The 7k store: allocation, release, copy, and the dimension, ping-number,
// sonar-type and sidescan-type slots.
#include <cstring>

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
  return QZ_FREED(verbose, store_ptr, error);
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
  for_each_copied(*to, *from, [](auto &dst, const auto &src) { dst = src; });
  return QZ_SUCCESS;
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
