// Pieces shared by the triangulation and the contouring.
#ifndef GEOMKIT_INTERNAL_HPP
#define GEOMKIT_INTERNAL_HPP

#include <vector>

namespace geomkit {

// Longitude and latitude (degrees) to metres east and north of an origin.
class LocalFrame {
 public:
  LocalFrame(double lon0, double lat0);
  void to_metres(double lon, double lat, double &x, double &y) const {
    x = (lon - lon0_) * kx_;
    y = (lat - lat0_) * ky_;
  }
  double kx() const { return kx_; }
  double ky() const { return ky_; }

 private:
  double lon0_, lat0_, kx_, ky_;
};

struct Tri {
  int v[3];
};

// Edge k of triangle tri (vertex k to vertex k+1), endpoints sorted a < b.
struct Edge {
  int a, b, tri, k;
};
// Every triangle edge, sorted so that the two sides of a shared edge sit
// next to each other.
std::vector<Edge> edges_of(const std::vector<Tri> &tris);

}  // namespace geomkit

#endif
