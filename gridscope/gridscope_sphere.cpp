// The spheroid display and great-circle geometry; the Earth is a sphere.
#include <cmath>

#include "gridscope_internal.hpp"

// Turns longitude and latitude into rotated sphere coordinates and back, and solves distance,
// bearing and end point along great circles. The setup call builds a forward and a reverse matrix
// in the view, so it must run before either conversion. The great-circle functions use no view
// state and ignore their instance argument. Angles passed in and out of these are in degrees,
// apart from the matrix builder's radians, and distances are in the unit of GSC_RADIUS.
int gridscope_sphere_matrix(double phi, double theta, double psi, double *matrix) {
  const double cphi = std::cos(phi);
  const double sphi = std::sin(phi);
  const double ctheta = std::cos(theta);
  const double stheta = std::sin(theta);
  const double cpsi = std::cos(psi);
  const double spsi = std::sin(psi);
  matrix[0] = cpsi * cphi - ctheta * sphi * spsi;
  matrix[1] = ctheta * cphi * spsi + sphi * cpsi;
  matrix[2] = spsi * stheta;
  matrix[3] = -cphi * spsi - ctheta * sphi * cpsi;
  matrix[4] = ctheta * cphi * cpsi - spsi * sphi;
  matrix[5] = stheta * cpsi;
  matrix[6] = stheta * sphi;
  matrix[7] = -cphi * stheta;
  matrix[8] = ctheta;
  return 1;
}

// Multiplies by a matrix stored row by row. The output must not be the input array, because each
// row still reads all of v.
int gridscope_sphere_rotate(const double *matrix, const double *v, double *vr) {
  for (int r = 0; r < 3; r++) vr[r] = matrix[3 * r] * v[0] + matrix[3 * r + 1] * v[1] + matrix[3 * r + 2] * v[2];
  return 1;
}

int gridscope_sphere_setup(size_t instance, int earthcentered, double xlon, double ylat) {
  gridscope_view &view = gridscope_views[instance];
  const double lambda = xlon * GSC_DTR;
  const double phi = ylat * GSC_DTR;
  // Brings the reference point onto the positive z axis, with east along x and north along y. For
  // longitude 0 and latitude 0, the point (R, 0, 0) becomes (0, 0, R).
  gridscope_sphere_matrix(lambda - M_PI / 2, phi - M_PI / 2, M_PI, view.sphere_eulerforward);
  // The inverse takes the forward angles negated and in reverse order, so both lines must change
  // together.
  gridscope_sphere_matrix(-M_PI, M_PI / 2 - phi, M_PI / 2 - lambda, view.sphere_eulerreverse);
  view.sphere_reflon = xlon;
  view.sphere_reflat = ylat;
  view.sphere_refx = view.sphere_refy = view.sphere_refz = 0.0;
  // Needs the forward matrix set above. An earth-centred display keeps the reference at zero.
  if (earthcentered == 0)
    gridscope_sphere_forward(instance, xlon, ylat, &view.sphere_refx, &view.sphere_refy, &view.sphere_refz);
  return 1;
}

// The result stays relative to the sphere's centre; the stored reference offset is not subtracted
// here.
int gridscope_sphere_forward(size_t instance, double xlon, double ylat, double *xx, double *yy, double *zz) {
  const gridscope_view &view = gridscope_views[instance];
  const double lambda = xlon * GSC_DTR;
  const double phi = ylat * GSC_DTR;
  const double posu[3] = {GSC_RADIUS * std::cos(phi) * std::cos(lambda), GSC_RADIUS * std::cos(phi) * std::sin(lambda),
                          GSC_RADIUS * std::sin(phi)};
  double posr[3];
  gridscope_sphere_rotate(view.sphere_eulerforward, posu, posr);
  *xx = posr[0];
  *yy = posr[1];
  *zz = posr[2];
  return 1;
}

// Only the direction from the centre counts, so a point above or below the surface gives the same
// longitude and latitude.
int gridscope_sphere_inverse(size_t instance, double xx, double yy, double zz, double *xlon, double *ylat) {
  const gridscope_view &view = gridscope_views[instance];
  const double posr[3] = {xx, yy, zz};
  double posu[3];
  gridscope_sphere_rotate(view.sphere_eulerreverse, posr, posu);
  *xlon = std::atan2(posu[1], posu[0]) * GSC_RTD;
  *ylat = 90.0 - std::atan2(std::sqrt(posu[0] * posu[0] + posu[1] * posu[1]), posu[2]) * GSC_RTD;
  return 1;
}

namespace {

// Angular distance (radians) by the haversine form.
double angular_distance(double lon1, double lat1, double lon2, double lat2) {
  const double phi1 = lat1 * GSC_DTR;
  const double phi2 = lat2 * GSC_DTR;
  const double s1 = std::sin((phi1 - phi2) / 2);
  const double s2 = std::sin((lon1 - lon2) * GSC_DTR / 2);
  const double a = s1 * s1 + std::cos(phi1) * std::cos(phi2) * s2 * s2;
  // Rounding can push the value just above 1 for nearly opposite points, and asin would then
  // return NaN.
  return 2.0 * std::asin(std::sqrt(std::min(1.0, a)));
}

}  // namespace

int gridscope_greatcircle_dist(size_t, double lon1, double lat1, double lon2, double lat2, double *distance) {
  *distance = angular_distance(lon1, lat1, lon2, lat2) * GSC_RADIUS;
  return 1;
}

int gridscope_greatcircle_distbearing(size_t, double lon1, double lat1, double lon2, double lat2, double *bearing,
                                      double *distance) {
  const double d = angular_distance(lon1, lat1, lon2, lat2);
  *distance = d * GSC_RADIUS;
  const double phi1 = lat1 * GSC_DTR;
  const double phi2 = lat2 * GSC_DTR;
  // Catches starts within about 0.08 degrees of a pole, where the division by cos(phi1) breaks
  // down. From the north pole every way is south (180), from the south pole north (0).
  if (std::fabs(std::fabs(std::sin(phi1)) - 1.0) < 1e-6) {
    *bearing = lat1 > 0.0 ? 180.0 : 0.0;
    return 1;
  }
  double t3 = (std::sin(phi2) - std::cos(d) * std::sin(phi1)) / (std::sin(d) * std::cos(phi1));
  // Coincident points give 0 / 0, and 1 turns that into an angle of 0.
  if (std::isnan(t3)) t3 = 1.0;
  // Keeps rounding from taking acos outside its domain.
  t3 = std::max(-1.0, std::min(1.0, t3));
  const double theta = std::acos(t3) * GSC_RTD;
  double b = std::sin((lon1 - lon2) * GSC_DTR / 2) > 0.0 ? 360.0 - theta : theta;
  if (b < 0.0) b += 360.0;
  *bearing = b;
  return 1;
}

int gridscope_greatcircle_endposition(size_t, double lon1, double lat1, double bearing, double distance, double *lon2,
                                      double *lat2) {
  const double delta = distance / GSC_RADIUS;
  // The angle runs anticlockwise from north, which is why the longitude step is subtracted below.
  // Bearing 90 gives 270, whose sine is -1, so the longitude increases.
  const double beta = (360.0 - bearing) * GSC_DTR;
  const double phi1 = lat1 * GSC_DTR;
  const double lambda1 = lon1 * GSC_DTR;
  const double phi2 = std::asin(std::cos(phi1) * std::sin(delta) * std::cos(beta) + std::sin(phi1) * std::cos(delta));
  *lat2 = phi2 * GSC_RTD;
  // At a pole longitude has no meaning and the division by cos(phi2) would fail, so the starting
  // longitude is kept.
  if (std::cos(phi2) < 1e-6) {
    *lon2 = lon1;
  } else {
    const double lambda2 =
        std::fmod(lambda1 - std::asin(std::sin(beta) * std::sin(delta) / std::cos(phi2)) + M_PI, 2 * M_PI) - M_PI;
    *lon2 = lambda2 * GSC_RTD;
  }
  return 1;
}
