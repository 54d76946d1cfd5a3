// geomkit speed: LSQR on a system shaped like the navigation inversion
// (time per iteration), triangulation and contouring of 10^5 soundings.
// Prints one line per operation: name, size, seconds, per-unit figure.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "geomkit.h"
#include "sonarcore/qz_status.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Row-stored sparse matrix with at most two entries a row.
struct Matrix {
  int m = 0;
  std::vector<int> col;     // 2 per row, -1 unused
  std::vector<double> val;  // 2 per row
};

// The product callback of LSQR: mode 1 adds A x to y, the other mode adds A transposed times y to
// x. Both add to what the vector already holds, so it must not be cleared here. Row i has its
// entries at 2i and 2i + 1.
void aprod(int mode, int m, int, double x[], double y[], void *usr) {
  const auto &a = *static_cast<const Matrix *>(usr);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < 2; ++k) {
      const int j = a.col[2 * i + k];
      if (j < 0) continue;
      if (mode == 1)
        y[i] += a.val[2 * i + k] * x[j];
      else
        x[j] += a.val[2 * i + k] * y[i];
    }
}

// The contouring hands its pen moves to plot, which only counts them, so no drawing cost enters
// the time.
int plots = 0;
void plot(double, double, int) {
  ++plots;
}
void newpen(int) {}

}  // namespace

int main() {
  // LSQR: 10^5 nav points x 3 offsets; smoothing between neighbours and
  // 20,000 ties between random points.
  const int n = 300000, ties = 20000, itnlim = 40;
  Matrix a;
  std::mt19937 g(1);
  std::uniform_int_distribution<int> point(0, n / 3 - 1), axis(0, 2);
  std::normal_distribution<double> misfit(0.0, 5.0);
  std::vector<double> rhs;
  // Each point has three unknowns in a row, so j and j + 3 are the same offset of neighbouring
  // points, and the row asks for a difference of zero.
  for (int j = 0; j + 3 < n; ++j) {
    a.col.insert(a.col.end(), {j, j + 3});
    a.val.insert(a.val.end(), {1.0, -1.0});
    rhs.push_back(0.0);
  }
  for (int t = 0; t < ties; ++t) {
    // Both ends of a tie share the axis: with c = 1, points 4 and 9 tie unknowns 13 and 28. The
    // right-hand side carries the same factor 10 as the entries, so the weight strengthens the tie
    // without changing the wanted difference.
    const int c = axis(g);
    a.col.insert(a.col.end(), {3 * point(g) + c, 3 * point(g) + c});
    a.val.insert(a.val.end(), {10.0, -10.0});
    rhs.push_back(10.0 * misfit(g));
  }
  a.m = static_cast<int>(rhs.size());
  std::vector<double> v(n), w(n), x(n);
  int istop = 0, itn = 0;
  double anorm, acond, rnorm, arnorm, xnorm;
  auto t0 = std::chrono::steady_clock::now();
  qzlsqr_lsqr(a.m, n, aprod, 0.0, &a, rhs.data(), v.data(), w.data(), x.data(), nullptr, 1e-6, 1e-6, 1e7, itnlim,
              nullptr, &istop, &itn, &anorm, &acond, &rnorm, &arnorm, &xnorm);
  const double lsqr_s = seconds_since(t0);
  // The divisor is at least 1, in case the solver stops before its first iteration.
  std::printf("lsqr\t%d x %d\t%.3f s\t%.2f ms/iteration (%d iterations)\n", a.m, n, lsqr_s,
              1000.0 * lsqr_s / std::max(itn, 1), itn);

  // 400 pings x 250 beams, 1 m apart with jitter, a rolling seafloor.
  const int pings = 400, beams = 250;
  qz_contour_struct *s = nullptr;
  int error = 0;
  if (qz_contour_init(0, &s, pings, beams, 1, 1, 0, 0, 0, 0, 1.0, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0, 10, 0, nullptr,
                      nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0.0, plot, newpen, nullptr, nullptr, nullptr,
                      &error) != QZ_SUCCESS)
    return 1;
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  s->npings = pings;
  for (int i = 0; i < pings; ++i) {
    qz_contour_ping &p = s->pings[i];
    p.beams_bath = beams;
    for (int j = 0; j < beams; ++j) {
      // With jitter of at most 0.3 m either way, neighbouring soundings stay at least 0.4 m apart,
      // so none coincide.
      const double east = j + jitter(g), north = i + jitter(g);
      p.beamflag[j] = 0;
      p.bathlon[j] = 5.0 + east / 78846.0;
      p.bathlat[j] = 45.0 + north / 111195.0;
      p.bath[j] = 100.0 + 10.0 * std::sin(east / 40.0) * std::cos(north / 55.0) + 0.05 * east;
    }
  }
  t0 = std::chrono::steady_clock::now();
  // The contouring below works on the triangles made here, so this step has to succeed first.
  if (qz_triangulate(0, s, &error) != QZ_SUCCESS) return 1;
  const double tri_s = seconds_since(t0);
  std::printf("triangulate\t%d soundings\t%.3f s\t%d triangles\n", s->npts, tri_s, s->ntri);
  t0 = std::chrono::steady_clock::now();
  if (qz_contour(0, s, &error) != QZ_SUCCESS) return 1;
  const double cont_s = seconds_since(t0);
  std::printf("contour\t%d triangles\t%.3f s\t%d plot calls at 1 m intervals\n", s->ntri, cont_s, plots);
  // Released last, since the row above still reads ntri from s.
  qz_contour_deall(0, s, &error);
  return 0;
}
