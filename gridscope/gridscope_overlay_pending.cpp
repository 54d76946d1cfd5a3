// Stand-ins for picking services that are built elsewhere: weak, so the
// real definitions replace them when both are linked. Until then a pixel
// finds no grid and the pick label is left as it is.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gridscope_internal.hpp"

__attribute__((weak)) int gridscope_findpoint(size_t, int, int, int *found, double *, double *, double *, double *,
                                              double *, double *, double *, double *) {
  *found = 0;
  return 1;
}

__attribute__((weak)) int gridscope_pick_text(size_t) {
  return 1;
}

__attribute__((weak)) int gridscope_setlonlatstrings(double lon, double lat, char *londstring, char *latdstring,
                                                     char *lonmstring, char *latmstring) {
  if (lon > 180.0) lon -= 360.0;
  if (lon < -180.0) lon += 360.0;
  std::sprintf(londstring, "%.7f", lon);
  std::sprintf(latdstring, "%.7f", lat);
  const auto degmin = [](double value, char positive, char negative, char *out) {
    const double a = std::fabs(value);
    const int degrees = static_cast<int>(std::fmin(a, 1e9));
    std::sprintf(out, "%3d %10.6f %c", degrees, (a - degrees) * 60.0, value < 0.0 ? negative : positive);
  };
  degmin(lon, 'E', 'W', lonmstring);
  degmin(lat, 'N', 'S', latmstring);
  return 1;
}
