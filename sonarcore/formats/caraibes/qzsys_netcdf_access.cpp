// Read-side access to the CARAIBES swath store: counts, beams, navigation
// and altitude, with scaled integers turned to values by scale_factor only.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sonarcore/formats/caraibes/qzr_qznetcdf.hpp"
#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

using namespace qz::netcdf;

namespace {

bool has_amplitudes(const qzsys_netcdf &s) { return s.id[mbReflectivity] >= 0; }

// First-antenna value of a cycle array, 0 when the store holds none.
template <class T>
T first(const qzsys_netcdf &s, Var v) {
  const T *a = s.data<T>(v);
  return a != nullptr && s[Dim::AntennaNbr] > 0 ? a[0] : T{};
}

// Sounding arrays are read only while they hold the store's beam count.
bool soundings_present(const qzsys_netcdf &s) {
  return s.array[mbDepth] != nullptr && s.array[mbSFlag] != nullptr && s.array[mbAcrossDistance] != nullptr &&
         s.array[mbAlongDistance] != nullptr;
}

char beamflag_of(unsigned char flag) { return flag == 0 ? QZ_FLAG_NULL : flag == 2 ? QZ_FLAG_NONE : QZ_FLAG_MANUAL | QZ_FLAG_FLAG; }

double depth_factor(const qzsys_netcdf &s) {
  return static_cast<signed char>(first<char>(s, mbDepthScale)) * s.attr[mbDepthScale].scale();
}
double distance_factor(const qzsys_netcdf &s) {
  return static_cast<signed char>(first<char>(s, mbDistanceScale)) * s.attr[mbDistanceScale].scale();
}

void time_and_nav(const qzsys_netcdf &s, int time_i[7], double *time_d, double *navlon, double *navlat, double *speed,
                  double *heading) {
  *time_d = first<std::int32_t>(s, mbDate) * 86400.0 + first<std::int32_t>(s, mbTime) * 0.001;
  qz_get_date(0, *time_d, time_i);
  *navlon = first<std::int32_t>(s, mbAbscissa) * s.attr[mbAbscissa].scale();
  *navlat = first<std::int32_t>(s, mbOrdinate) * s.attr[mbOrdinate].scale();
  *heading = static_cast<std::uint16_t>(first<std::int16_t>(s, mbHeading)) * s.attr[mbHeading].scale();
  *speed = 0.0;
}

int other_kind(int kind, int *error) {
  *error = kind == QZ_DATA_COMMENT ? QZ_ERROR_COMMENT : QZ_ERROR_OTHER;
  return QZ_FAILURE;
}

}  // namespace

extern "C" int qzsys_netcdf_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                       int *namp, int *nss, int *error) try {
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  *nbath = *namp = *nss = 0;
  if (s.kind == QZ_DATA_DATA && soundings_present(s)) {
    *nbath = static_cast<int>(std::min<std::size_t>(s[Dim::BeamNbr], INT32_MAX));
    if (has_amplitudes(s) && s.array[mbReflectivity] != nullptr) *namp = *nbath;
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                    double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                    double *ssalongtrack, char *comment, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  *error = QZ_ERROR_NONE;
  if (s.kind == QZ_DATA_DATA) {
    time_and_nav(s, time_i, time_d, navlon, navlat, speed, heading);
    if (d != nullptr) d->beamwidth_xtrack = d->beamwidth_ltrack = 2.0;
    qzsys_netcdf_dimensions(verbose, sonarcore_ptr, store_ptr, kind, nbath, namp, nss, error);
    const double zf = depth_factor(s), xf = distance_factor(s);
    const auto *flag = s.data<unsigned char>(mbSFlag);
    const auto *depth = s.data<std::int32_t>(mbDepth);
    const auto *across = s.data<std::int16_t>(mbAcrossDistance);
    const auto *along = s.data<std::int16_t>(mbAlongDistance);
    for (int i = 0; i < *nbath; ++i) {
      beamflag[i] = beamflag_of(flag[i]);
      bath[i] = depth[i] * zf;
      bathacrosstrack[i] = across[i] * xf;
      bathalongtrack[i] = along[i] * xf;
    }
    const auto *refl = s.data<signed char>(mbReflectivity);
    const double af = s.attr[mbReflectivity].scale();
    for (int i = 0; i < *namp; ++i) amp[i] = refl[i] * af;
    return QZ_SUCCESS;
  }
  if (s.kind == QZ_DATA_COMMENT) {
    std::memcpy(comment, s.comment, sizeof s.comment - 1);
    comment[sizeof s.comment - 1] = '\0';
    return QZ_SUCCESS;
  }
  *error = QZ_ERROR_OTHER;
  return QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                        double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                        double *draft, double *roll, double *pitch, double *heave, int *error) try {
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  time_and_nav(s, time_i, time_d, navlon, navlat, speed, heading);
  *draft = s.mbDraught;
  *roll = first<std::int16_t>(s, mbRoll) * s.attr[mbRoll].scale();
  *pitch = first<std::int16_t>(s, mbPitch) * s.attr[mbPitch].scale();
  *heave = first<std::int16_t>(s, mbTransmissionHeave) * s.attr[mbTransmissionHeave].scale();
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             double *transducer_depth, double *altitude, int *error) try {
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  *transducer_depth = *altitude = 0.0;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  const std::int16_t dyn = first<std::int16_t>(s, mbDynamicDraught);
  *transducer_depth = dyn > 0 ? dyn * s.attr[mbDynamicDraught].scale()
                              : first<std::int16_t>(s, mbTransmissionHeave) * s.attr[mbTransmissionHeave].scale() + s.mbDraught;
  const std::int32_t vertical = first<std::int32_t>(s, mbVerticalDepth);
  if (vertical > 0) {
    *altitude = vertical * s.attr[mbVerticalDepth].scale() - *transducer_depth;
  } else if (soundings_present(s)) {
    const auto *flag = s.data<unsigned char>(mbSFlag);
    const auto *depth = s.data<std::int32_t>(mbDepth);
    const auto *across = s.data<std::int16_t>(mbAcrossDistance);
    int best_good = 10000000, best_any = 10000000;
    std::int32_t depth_good = 0, depth_any = 0;
    for (std::size_t i = 0; i < s[Dim::BeamNbr]; ++i) {
      const int x = std::abs(static_cast<int>(across[i]));
      if (flag[i] == 2 && x < best_good) best_good = x, depth_good = depth[i];
      if (flag[i] != 0 && x < best_any) best_any = x, depth_any = depth[i];
    }
    const double zf = depth_factor(s);
    if (depth_good > 0)
      *altitude = depth_good * zf - *transducer_depth;
    else if (depth_any > 0)
      *altitude = depth_any * zf - *transducer_depth;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                   double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error) try {
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  *nbeams = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzsys_netcdf_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                    int *detects, int *error) try {
  const auto &s = *static_cast<const qzsys_netcdf *>(store_ptr);
  *kind = s.kind;
  if (s.kind != QZ_DATA_DATA) return other_kind(s.kind, error);
  int namp = 0, nss = 0;
  qzsys_netcdf_dimensions(verbose, sonarcore_ptr, store_ptr, kind, nbeams, &namp, &nss, error);
  for (int i = 0; i < *nbeams; ++i) detects[i] = 0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzr_alm_qznetcdf(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const int status = qzsys_netcdf_alloc(verbose, d, &d->own_store, error);
  for (int i : {0, 1, 2, 3, 4}) d->save_int[i] = 0;
  d->save_value[0].d = 0.0;
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int qzr_dem_qznetcdf(int verbose, void *sonarcore_ptr, int *error) try {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  return qzsys_netcdf_deall(verbose, d, &d->own_store, error);
}
QZ_ENTRY_CATCH(error)
