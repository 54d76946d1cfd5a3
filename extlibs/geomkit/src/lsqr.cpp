// LSQR: Golub-Kahan bidiagonalisation with QR updates, reaching the
// matrix only through the caller's product.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "geomkit.h"

namespace {

// Scaled so that large residuals do not overflow the sum of squares, at
// the cost of a division per element.
double norm2_scaled(const double *v, int n) {
  // After each element, scale * scale * ssq equals the sum of squares so far, with scale the
  // largest magnitude met. For {3, 4}: ssq is 1 at scale 3, then 1 + 9/16 = 1.5625 at scale 4,
  // giving 4 * 1.25 = 5.
  double scale = 0.0, ssq = 1.0;
  for (int i = 0; i < n; ++i) {
    const double a = std::fabs(v[i]);
    // A zero met while scale is still 0 would reach the else branch and divide 0 by 0.
    if (a == 0.0) continue;
    if (scale < a) {
      ssq = 1.0 + ssq * (scale / a) * (scale / a);
      scale = a;
    } else {
      ssq += (a / scale) * (a / scale);
    }
  }
  return scale * std::sqrt(ssq);
}

// Plain sum of squares in four independent sums; the scaled form only when
// a square may have overflowed or underflowed.
double norm2(const double *v, int n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += v[i] * v[i];
    s1 += v[i + 1] * v[i + 1];
    s2 += v[i + 2] * v[i + 2];
    s3 += v[i + 3] * v[i + 3];
  }
  for (; i < n; ++i) s0 += v[i] * v[i];
  const double sum = (s0 + s1) + (s2 + s3);
  constexpr double kLow = 1.0e-280, kHigh = 1.0e280;
  // A zero sum fails this test too; the scaled form then returns exactly 0, which the solver's
  // beta > 0 and alfa > 0 checks rely on.
  if (sum > kLow && sum < kHigh) return std::sqrt(sum);
  return norm2_scaled(v, n);
}

void scale(double *v, int n, double f) {
  for (int i = 0; i < n; ++i) v[i] *= f;
}

// Givens rotation: c a + s b = r, -s a + c b = 0.
void sym_ortho(double a, double b, double &c, double &s, double &r) {
  if (b == 0.0) {
    c = a < 0.0 ? -1.0 : (a > 0.0 ? 1.0 : 0.0);
    s = 0.0;
    r = std::fabs(a);
  } else if (a == 0.0) {
    c = 0.0;
    s = b < 0.0 ? -1.0 : 1.0;
    r = std::fabs(b);
  } else if (std::fabs(b) > std::fabs(a)) {
    // Dividing the smaller by the larger keeps |tau| below 1, so its square cannot overflow. For a
    // = 3, b = 4: tau 0.75, s 0.8, c 0.6, r 5. Giving s the sign of b keeps r positive.
    const double tau = a / b;
    s = (b < 0.0 ? -1.0 : 1.0) / std::sqrt(1.0 + tau * tau);
    c = s * tau;
    r = b / s;
  } else {
    const double tau = b / a;
    c = (a < 0.0 ? -1.0 : 1.0) / std::sqrt(1.0 + tau * tau);
    s = c * tau;
    r = a / c;
  }
}

// Indexed by istop, so the order must follow the codes 0 to 7 set in qzlsqr_lsqr.
const char *kStopText[] = {"x = 0 is the exact solution",
                           "A x = b within atol and btol",
                           "least-squares solution within atol",
                           "condition estimate reached conlim",
                           "A x = b to machine precision",
                           "least-squares solution to machine precision",
                           "condition estimate beyond machine precision",
                           "iteration limit reached"};

}  // namespace

// On entry u holds the right-hand side b and is overwritten; v and w are work arrays of n. aprod
// must add to its target: mode 1 adds A v to u, mode 2 adds A' u to v. se and nout may be null,
// the result pointers may not.
extern "C" void qzlsqr_lsqr(int m, int n, qzlsqr_aprod aprod, double damp, void *usrwrk, double *u, double *v,
                            double *w, double *x, double *se, double atol, double btol, double conlim, int itnlim,
                            FILE *nout, int *istop_out, int *itn_out, double *anorm_out, double *acond_out,
                            double *rnorm_out, double *arnorm_out, double *xnorm_out) {
  constexpr double eps = std::numeric_limits<double>::epsilon();
  const double ctol = conlim > 0.0 ? 1.0 / conlim : 0.0;
  const double dampsq = damp * damp;
  int istop = 0, itn = 0;
  double anorm = 0.0, acond = 0.0, ddnorm = 0.0, res2 = 0.0, xnorm = 0.0, xxnorm = 0.0, z = 0.0;
  double cs2 = -1.0, sn2 = 0.0;

  std::fill(x, x + n, 0.0);
  if (se != nullptr) std::fill(se, se + n, 0.0);
  std::fill(v, v + n, 0.0);

  const double bnorm = norm2(u, m);
  double beta = bnorm, alfa = 0.0;
  // When b or A' b is zero, arnorm below is 0, so the loop is skipped and x = 0 is returned with
  // istop 0.
  if (beta > 0.0) {
    scale(u, m, 1.0 / beta);
    aprod(2, m, n, v, u, usrwrk);
    alfa = norm2(v, n);
  }
  if (alfa > 0.0) scale(v, n, 1.0 / alfa);
  std::copy(v, v + n, w);

  double rhobar = alfa, phibar = beta, rnorm = beta;
  double arnorm = alfa * beta;
  if (nout != nullptr)
    std::fprintf(nout, "LSQR: %d rows, %d columns, damp %g, atol %g, btol %g, conlim %g, itnlim %d\n", m, n, damp,
                 atol, btol, conlim, itnlim);

  if (arnorm > 0.0) {
    while (itn < itnlim) {
      ++itn;
      // Next bidiagonalisation step: beta u = A v - alfa u, alfa v = A' u - beta v.
      scale(u, m, -alfa);
      aprod(1, m, n, v, u, usrwrk);
      beta = norm2(u, m);
      // A zero beta leaves v and alfa alone; sym_ortho then gives sn = 0, so tau and arnorm become
      // 0 and the tests below end the loop.
      if (beta > 0.0) {
        scale(u, m, 1.0 / beta);
        // alfa is still the previous step's value here, so this must come before its update.
        anorm = std::sqrt(anorm * anorm + alfa * alfa + beta * beta + dampsq);
        scale(v, n, -beta);
        aprod(2, m, n, v, u, usrwrk);
        alfa = norm2(v, n);
        if (alfa > 0.0) scale(v, n, 1.0 / alfa);
      }

      // Damping rotation, then the rotation that removes beta.
      const double rhobar1 = std::sqrt(rhobar * rhobar + dampsq);
      const double cs1 = rhobar / rhobar1, sn1 = damp / rhobar1;
      const double psi = sn1 * phibar;
      phibar = cs1 * phibar;
      double cs, sn, rho;
      sym_ortho(rhobar1, beta, cs, sn, rho);
      const double theta = sn * alfa;
      rhobar = -cs * alfa;
      const double phi = cs * phibar;
      phibar = sn * phibar;
      const double tau = sn * phi;

      // Update x and w.
      const double t1 = phi / rho, t2 = -theta / rho, t3 = 1.0 / rho;
      double dknorm = 0.0;
      for (int j = 0; j < n; ++j) {
        const double dk = t3 * w[j];
        dknorm += dk * dk;
        if (se != nullptr) se[j] += dk * dk;
        x[j] += t1 * w[j];
        w[j] = v[j] + t2 * w[j];
      }
      ddnorm += dknorm;

      // Norm of x from the lower-bidiagonal solve of the rotations so far.
      const double delta = sn2 * rho, gambar = -cs2 * rho;
      const double rhs = phi - delta * z;
      const double zbar = rhs / gambar;
      // zbar is the provisional last component and z, below, its value after the next rotation;
      // the norm thus needs no pass over x.
      xnorm = std::sqrt(xxnorm + zbar * zbar);
      const double gamma = std::sqrt(gambar * gambar + theta * theta);
      cs2 = gambar / gamma;
      sn2 = theta / gamma;
      z = rhs / gamma;
      xxnorm += z * z;

      acond = anorm * std::sqrt(ddnorm);
      // psi is the share of the residual that the damping rotation splits off, so rnorm measures
      // the damped system, not only b - A x.
      res2 += psi * psi;
      rnorm = std::sqrt(phibar * phibar + res2);
      arnorm = alfa * std::fabs(tau);

      const double test1 = rnorm / bnorm;
      const double test2 = arnorm / (anorm * rnorm + eps);
      const double test3 = 1.0 / (acond + eps);
      const double t1n = test1 / (1.0 + anorm * xnorm / bnorm);
      const double rtol = btol + atol * anorm * xnorm / bnorm;
      // Later assignments win, so the lowest code that applies is reported: a pass that reaches
      // itnlim and also meets rtol returns 1, not 7.
      if (itn >= itnlim) istop = 7;
      // Adding to 1 asks whether the value is lost in rounding, which lets the loop end even with
      // zero tolerances.
      if (1.0 + test3 <= 1.0) istop = 6;
      if (1.0 + test2 <= 1.0) istop = 5;
      if (1.0 + t1n <= 1.0) istop = 4;
      if (test3 <= ctol) istop = 3;
      if (test2 <= atol) istop = 2;
      if (test1 <= rtol) istop = 1;
      if (istop != 0) break;
    }
  }

  if (se != nullptr) {
    // Degrees of freedom for the error estimate: with m = 10 and n = 4 it is 6 undamped and 10
    // damped; it stays 1 when m <= n without damping.
    double t = 1.0;
    if (m > n) t = m - n;
    if (dampsq > 0.0) t = m;
    t = rnorm / std::sqrt(t);
    for (int j = 0; j < n; ++j) se[j] = t * std::sqrt(se[j]);
  }

  if (nout != nullptr)
    std::fprintf(nout, "LSQR: istop %d (%s), itn %d, anorm %g, acond %g, rnorm %g, arnorm %g, xnorm %g\n", istop,
                 kStopText[istop], itn, anorm, acond, rnorm, arnorm, xnorm);
  *istop_out = istop;
  *itn_out = itn;
  *anorm_out = anorm;
  *acond_out = acond;
  *rnorm_out = rnorm;
  *arnorm_out = arnorm;
  *xnorm_out = xnorm;
}
