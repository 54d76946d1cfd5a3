// Delaunay triangulation of a contour swath's good soundings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

#include "geomkit.h"
#include "geomkit_internal.hpp"
#include "sonarcore/qz_status.h"

namespace geomkit {

LocalFrame::LocalFrame(double lon0, double lat0) : lon0_(lon0), lat0_(lat0) {
  constexpr double kDtr = 0.017453292519943295;
  // Metres per degree on a sphere of the mean Earth radius: the frame only
  // needs to be conformal near the swath.
  constexpr double kMetresPerDegree = 111194.92664455873;
  ky_ = kMetresPerDegree;
  kx_ = kMetresPerDegree * std::cos(lat0 * kDtr);
}

std::vector<Edge> edges_of(const std::vector<Tri> &tris) {
  std::vector<Edge> edges;
  edges.reserve(tris.size() * 3);
  for (int t = 0; t < static_cast<int>(tris.size()); ++t)
    for (int k = 0; k < 3; ++k) {
      const int a = tris[t].v[k], b = tris[t].v[(k + 1) % 3];
      edges.push_back({std::min(a, b), std::max(a, b), t, k});
    }
  std::sort(edges.begin(), edges.end(), [](const Edge &l, const Edge &r) {
    return l.a != r.a ? l.a < r.a : (l.b != r.b ? l.b < r.b : (l.tri != r.tri ? l.tri < r.tri : l.k < r.k));
  });
  return edges;
}

}  // namespace geomkit

namespace {

using geomkit::Edge;
using geomkit::Tri;

double orient(const double *px, const double *py, int a, int b, int c) {
  return (px[b] - px[a]) * (py[c] - py[a]) - (py[b] - py[a]) * (px[c] - px[a]);
}

// Runs qhull's Delaunay triangulation over points (x, y); the triangles'
// vertex indices are positions in the input.
bool delaunay(int verbose, std::vector<double> &coords, int n, std::vector<Tri> &out) {
  out.clear();
  if (n < 3) return true;
  FILE *errfile = verbose > 0 ? stderr : std::fopen("/dev/null", "w");
  if (errfile == nullptr) return false;
  qhT qh_storage;
  qhT *qh = &qh_storage;
  QHULL_LIB_CHECK
  qh_zero(qh, errfile);
  char flags[] = "qhull d Qt Qbb Qc Qz";
  const int exitcode = qh_new_qhull(qh, 2, n, coords.data(), False, flags, nullptr, errfile);
  bool ok = true;
  if (exitcode == 0) {
    facetT *facet;
    vertexT *vertex, **vertexp;
    FORALLfacets {
      if (facet->upperdelaunay) continue;
      Tri t{};
      int k = 0;
      FOREACHvertex_(facet->vertices) {
        if (k < 3) t.v[k] = qh_pointid(qh, vertex->point);
        ++k;
      }
      if (k == 3 && t.v[0] >= 0 && t.v[0] < n && t.v[1] >= 0 && t.v[1] < n && t.v[2] >= 0 && t.v[2] < n)
        out.push_back(t);
    }
  } else if (exitcode != qh_ERRsingular && exitcode != qh_ERRprec && exitcode != qh_ERRinput) {
    ok = false;
  }
  // Collinear or too few distinct points (qh_ERRsingular and friends) give
  // no triangle rather than a failure.
  qh_freeqhull(qh, !qh_ALL);
  int curlong = 0, totlong = 0;
  qh_memfreeshort(qh, &curlong, &totlong);
  if (errfile != stderr) std::fclose(errfile);
  return ok;
}

}  // namespace

extern "C" int qz_triangulate(int verbose, qz_contour_struct *s, int *error) {
  *error = QZ_ERROR_NONE;
  s->npts = 0;
  s->ntri = 0;

  // 1. The good soundings become the points. A damaged ping can hold good
  // soundings at no place (NaN, infinities), which no triangle can have and
  // which make the ordering below and the triangulation library fail.
  const auto placed = [](const qz_contour_ping &p, int j) {
    return (p.beamflag[j] & 1) == 0 && std::isfinite(p.bathlon[j]) && std::isfinite(p.bathlat[j]) &&
           std::isfinite(p.bath[j]);
  };
  int ngood = 0;
  for (int i = 0; i < s->npings; ++i)
    for (int j = 0; j < s->pings[i].beams_bath; ++j)
      if (placed(s->pings[i], j)) ++ngood;
  if (qz_contour_alloc_points(verbose, s, ngood, error) != QZ_SUCCESS) return QZ_FAILURE;
  int n = 0;
  for (int i = 0; i < s->npings; ++i) {
    const qz_contour_ping &p = s->pings[i];
    for (int j = 0; j < p.beams_bath; ++j) {
      if (!placed(p, j)) continue;
      s->edge[n] = 0;
      s->pingid[n] = i;
      s->beamid[n] = j;
      s->x[n] = p.bathlon[j];
      s->y[n] = p.bathlat[j];
      s->z[n] = p.bath[j];
      if (n == 0 || p.bath[j] < s->bath_min) s->bath_min = p.bath[j];
      if (n == 0 || p.bath[j] > s->bath_max) s->bath_max = p.bath[j];
      ++n;
    }
  }
  s->npts = n;
  if (n < 3) return QZ_SUCCESS;

  // 2. Local metric frame; repeated positions enter once.
  const geomkit::LocalFrame frame(s->x[0], s->y[0]);
  std::vector<double> px(n), py(n);
  for (int i = 0; i < n; ++i) frame.to_metres(s->x[i], s->y[i], px[i], py[i]);
  // Positions too far for the metric frame (past a double) stay out too.
  std::vector<int> order;
  order.reserve(n);
  for (int i = 0; i < n; ++i)
    if (std::isfinite(px[i]) && std::isfinite(py[i])) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return px[a] != px[b] ? px[a] < px[b] : (py[a] != py[b] ? py[a] < py[b] : a < b); });
  std::vector<int> distinct;
  distinct.reserve(order.size());
  for (const int i : order)
    if (distinct.empty() || px[i] != px[distinct.back()] || py[i] != py[distinct.back()]) distinct.push_back(i);
  std::sort(distinct.begin(), distinct.end());
  std::vector<double> coords(2 * distinct.size());
  for (size_t i = 0; i < distinct.size(); ++i) {
    coords[2 * i] = px[distinct[i]];
    coords[2 * i + 1] = py[distinct[i]];
  }

  std::vector<Tri> tris;
  if (!delaunay(verbose, coords, static_cast<int>(distinct.size()), tris)) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  // Back to point indices, counter-clockwise, without flat triangles:
  // rounding of nearly collinear soundings leaves slivers of no area.
  std::vector<Tri> kept;
  kept.reserve(tris.size());
  for (Tri t : tris) {
    for (int &v : t.v) v = distinct[v];
    const double o = orient(px.data(), py.data(), t.v[0], t.v[1], t.v[2]);
    double longest = 0.0;
    for (int k = 0; k < 3; ++k) {
      const int a = t.v[k], b = t.v[(k + 1) % 3];
      longest = std::max(longest, (px[a] - px[b]) * (px[a] - px[b]) + (py[a] - py[b]) * (py[a] - py[b]));
    }
    if (std::fabs(o) <= 1e-10 * longest) continue;
    if (o < 0.0) std::swap(t.v[1], t.v[2]);
    kept.push_back(t);
  }

  // 3. Triangles spanning gaps: longest edge beyond scale x median edge.
  if (s->triangle_scale > 0.0 && !kept.empty()) {
    const std::vector<Edge> all = geomkit::edges_of(kept);
    std::vector<double> lengths;
    lengths.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i)
      if (i == 0 || all[i].a != all[i - 1].a || all[i].b != all[i - 1].b)
        lengths.push_back(std::hypot(px[all[i].a] - px[all[i].b], py[all[i].a] - py[all[i].b]));
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    const double limit = s->triangle_scale * lengths[lengths.size() / 2];
    std::erase_if(kept, [&](const Tri &t) {
      for (int k = 0; k < 3; ++k) {
        const int a = t.v[k], b = t.v[(k + 1) % 3];
        if (std::hypot(px[a] - px[b], py[a] - py[b]) > limit) return true;
      }
      return false;
    });
  }

  // 4. Neighbours across each edge.
  const int ntri = static_cast<int>(kept.size());
  if (qz_contour_alloc_triangles(verbose, s, ntri, error) != QZ_SUCCESS) return QZ_FAILURE;
  for (int t = 0; t < ntri; ++t)
    for (int k = 0; k < 3; ++k) {
      s->iv[k][t] = kept[t].v[k];
      s->ct[k][t] = -1;
      s->cs[k][t] = -1;
      s->ed[k][t] = 0;
    }
  const std::vector<Edge> edges = geomkit::edges_of(kept);
  for (size_t i = 0; i < edges.size();) {
    size_t j = i + 1;
    while (j < edges.size() && edges[j].a == edges[i].a && edges[j].b == edges[i].b) ++j;
    if (j - i == 2) {
      const Edge &e = edges[i], &f = edges[i + 1];
      s->ct[e.k][e.tri] = f.tri;
      s->cs[e.k][e.tri] = f.k;
      s->ct[f.k][f.tri] = e.tri;
      s->cs[f.k][f.tri] = e.k;
    } else if (j - i == 1) {
      s->edge[edges[i].a] = 1;
      s->edge[edges[i].b] = 1;
    }
    i = j;
  }
  s->ntri = ntri;
  if (verbose > 0)
    std::fprintf(stderr, "geomkit: %d points, %zu distinct, %d triangles\n", n, distinct.size(), ntri);
  return QZ_SUCCESS;
}
