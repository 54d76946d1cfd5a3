// The beam, amplitude and sidescan arrays that swath-reading utilities
// register with an open file, and the time option they share.
#ifndef UTILITIES_QZ_SWATHARRAYS_HPP
#define UTILITIES_QZ_SWATHARRAYS_HPP

#include <cstdio>

#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qzswath {

// The library allocates, grows and frees these through their addresses; the
// pointers always hold the current arrays and become null at qz_close.
struct Arrays {
  char *beamflag = nullptr;
  double *bath = nullptr;
  double *bathacrosstrack = nullptr;
  double *bathalongtrack = nullptr;
  double *amp = nullptr;
  double *ss = nullptr;
  double *ssacrosstrack = nullptr;
  double *ssalongtrack = nullptr;

  // Registers all eight; stops at the first failure and returns its status.
  int register_with(int verbose, void *sonar, int *error) {
    const struct {
      int type;
      std::size_t size;
      void **handle;
    } arrays[] = {
        {QZ_ARRAYTYPE_BATH, sizeof(char), reinterpret_cast<void **>(&beamflag)},
        {QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(&bath)},
        {QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(&bathacrosstrack)},
        {QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(&bathalongtrack)},
        {QZ_ARRAYTYPE_AMP, sizeof(double), reinterpret_cast<void **>(&amp)},
        {QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(&ss)},
        {QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(&ssacrosstrack)},
        {QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(&ssalongtrack)},
    };
    for (const auto &a : arrays)
      if (qz_register_array(verbose, sonar, a.type, a.size, a.handle, error) != QZ_SUCCESS) return QZ_FAILURE;
    return QZ_SUCCESS;
  }
};

// The per-beam arrays that qz_ttimes fills, for the utilities that also
// want travel times and angles; registered like Arrays.
struct TtimesArrays {
  double *ttimes = nullptr;
  double *angles = nullptr;
  double *angles_forward = nullptr;
  double *angles_null = nullptr;
  double *heave = nullptr;
  double *alongtrack_offset = nullptr;

  int register_with(int verbose, void *sonar, int *error) {
    double **arrays[] = {&ttimes, &angles, &angles_forward, &angles_null, &heave, &alongtrack_offset};
    for (double **a : arrays)
      if (qz_register_array(verbose, sonar, QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(a), error) !=
          QZ_SUCCESS)
        return QZ_FAILURE;
    return QZ_SUCCESS;
  }
};

// "yr/mo/da/hr/mn/sc": the fields that convert replace the old ones, and
// the microseconds become 0.
inline void read_time(const char *arg, int time_i[7]) {
  std::sscanf(arg, "%d/%d/%d/%d/%d/%d", &time_i[0], &time_i[1], &time_i[2], &time_i[3], &time_i[4], &time_i[5]);
  time_i[6] = 0;
}

}  // namespace qzswath

#endif
