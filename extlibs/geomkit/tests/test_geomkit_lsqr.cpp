// The LSQR solver against scipy's lsqr on the same sparse systems, and a
// small dense system against numpy's least squares.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "geomkit.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_geomkit_lsqr {

namespace {

// Checks qzlsqr_lsqr against reference answers that scipy and numpy compute in a separate Python
// process, and against systems whose answer is known beforehand. A system is held as triplets in
// Sparse; solve() gives it to the solver through the aprod callback, while scipy_lsqr() writes it
// to a text file for a generated script. Both return a Result, so status, iteration count, norms
// and solution can be compared field by field. The list from cases() is shared, and
// SpecificOutcomes picks its entries by index, so their order matters.
const std::string kPython = "/usr/bin/python3";

// An m x n matrix as (row, col, val) triplets in any order. A repeated position counts as the sum
// of its values: aprod applies each triplet in turn, and scipy's conversion from COO to CSR adds
// duplicates, so both solvers see the same matrix.
struct Sparse {
  int m = 0, n = 0;
  std::vector<int> row, col;
  std::vector<double> val;
  void add(int i, int j, double v) {
    row.push_back(i);
    col.push_back(j);
    val.push_back(v);
  }
};

// Mode 1 adds A x to y, any other mode adds the transpose of A times y to x. The output is added
// to, not cleared first. The sizes go unused because the loop runs over the triplets.
void aprod(int mode, int m, int n, double x[], double y[], void *usr) {
  (void)m, (void)n;
  const auto &a = *static_cast<const Sparse *>(usr);
  for (size_t k = 0; k < a.val.size(); ++k) {
    if (mode == 1)
      y[a.row[k]] += a.val[k] * x[a.col[k]];
    else
      x[a.col[k]] += a.val[k] * y[a.row[k]];
  }
}

// The counters start at -1 so that a result nobody filled in cannot pass for status 0 after 0
// iterations.
struct Result {
  int istop = -1, itn = -1;
  double rnorm = 0, arnorm = 0, xnorm = 0, anorm = 0, acond = 0;
  std::vector<double> x;
};

// The right-hand side is taken by value because the solver gets a writable pointer to it; the
// caller's copy stays as it was for the scipy run.
Result solve(const Sparse &a, std::vector<double> b, double atol, double btol, double conlim, int itnlim) {
  Result r;
  std::vector<double> v(a.n), w(a.n), se(a.n);
  r.x.assign(a.n, 1.0);  // the solver starts from zero whatever is there
  // The cast is needed because the context travels as a plain void pointer; aprod reads it back as
  // const, so the matrix is not changed.
  qzlsqr_lsqr(a.m, a.n, aprod, 0.0, const_cast<Sparse *>(&a), b.data(), v.data(), w.data(), r.x.data(), se.data(),
              atol, btol, conlim, itnlim, nullptr, &r.istop, &r.itn, &r.anorm, &r.acond, &r.rnorm, &r.arnorm,
              &r.xnorm);
  for (double s : se) EXPECT_TRUE(std::isfinite(s));
  return r;
}

// Runs scipy's lsqr on the same system; fails the test when scipy is missing.
Result scipy_lsqr(const Sparse &a, const std::vector<double> &b, double atol, double btol, double conlim, int itnlim) {
  qz::test::TempDir dir;
  const std::string data = dir.path("system.txt"), script = dir.path("lsqr.py");
  {
    // The enclosing braces close the stream, so the data is flushed to disk before Python opens
    // the file.
    std::ofstream f(data);
    // Seventeen significant digits carry a double through text unchanged, so scipy solves exactly
    // the same system.
    f.precision(17);
    // These seven values are what the script skips with p = 7: triplet k starts at token 7 + 3k
    // and the right-hand side at 7 + 3 nnz. A value added here must move that offset too.
    f << a.m << ' ' << a.n << ' ' << a.val.size() << ' ' << atol << ' ' << btol << ' ' << conlim << ' ' << itnlim
      << '\n';
    for (size_t k = 0; k < a.val.size(); ++k) f << a.row[k] << ' ' << a.col[k] << ' ' << a.val[k] << '\n';
    for (double v : b) f << v << '\n';
  }
  {
    std::ofstream f(script);
    f << "import sys\n"
         "import numpy as np\n"
         "from scipy.sparse import coo_matrix\n"
         "from scipy.sparse.linalg import lsqr\n"
         "t = open(sys.argv[1]).read().split()\n"
         "m, n, nnz = int(t[0]), int(t[1]), int(t[2])\n"
         "atol, btol, conlim, itnlim = float(t[3]), float(t[4]), float(t[5]), int(t[6])\n"
         "p = 7\n"
         "r = [int(t[p + 3 * k]) for k in range(nnz)]\n"
         "c = [int(t[p + 3 * k + 1]) for k in range(nnz)]\n"
         "v = [float(t[p + 3 * k + 2]) for k in range(nnz)]\n"
         "b = np.array([float(s) for s in t[p + 3 * nnz:]])\n"
         "A = coo_matrix((v, (r, c)), shape=(m, n)).tocsr()\n"
         "x, istop, itn, r1, r2, anorm, acond, arnorm, xnorm, var = lsqr(A, b, atol=atol, btol=btol, "
         "conlim=conlim, iter_lim=itnlim)\n"
         "print(istop, itn, repr(r2), repr(arnorm), repr(xnorm))\n"
         "print(' '.join(repr(float(e)) for e in x))\n";
  }
  Result r;
  // Standard error joins the output so that a Python traceback appears in the failure message.
  const std::string cmd = kPython + " " + script + " " + data + " 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) {
    ADD_FAILURE() << "cannot run " << kPython;
    return r;
  }
  std::string out;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, got);
  // A missing interpreter or module shows up here, since popen itself succeeds once the shell
  // starts. The early return leaves x empty, which the caller checks before indexing.
  const int status = pclose(p);
  if (status != 0) {
    ADD_FAILURE() << "scipy's lsqr did not run (python3-scipy is a build package):\n" << out;
    return r;
  }
  std::istringstream in(out);
  in >> r.istop >> r.itn >> r.rnorm >> r.arnorm >> r.xnorm;
  r.x.resize(a.n);
  for (double &e : r.x) in >> e;
  EXPECT_TRUE(in) << out;
  return r;
}

// The tolerance is relative for wanted values above 1 in size and absolute below: with tol 1e-6, a
// wanted 200 allows 2e-4 and a wanted 0.01 allows 1e-6.
void expect_near_rel(double got, double want, double tol, const char *what) {
  EXPECT_LE(std::fabs(got - want), tol * std::max(1.0, std::fabs(want))) << what << ": " << got << " vs " << want;
}

// The first entry of row i goes to column i % n, so with m >= n each column gets at least one
// entry. The other columns are drawn at random and may repeat within a row.
Sparse random_sparse(int m, int n, int per_row, unsigned seed) {
  Sparse a;
  a.m = m;
  a.n = n;
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> col(0, n - 1);
  std::uniform_real_distribution<double> val(-2.0, 2.0);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < per_row; ++k) a.add(i, k == 0 ? i % n : col(g), val(g));
  return a;
}

std::vector<double> random_rhs(int m, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> val(-10.0, 10.0);
  std::vector<double> b(m);
  for (double &v : b) v = val(g);
  return b;
}

struct Case {
  const char *name;
  Sparse a;
  std::vector<double> b;
  double conlim;
  int itnlim;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  {
    Sparse a = random_sparse(60, 20, 3, 1);
    out.push_back({"overdetermined", a, random_rhs(60, 2), 1e7, 80});
  }
  {
    // Column 5 repeats column 4: rank deficient.
    Sparse a = random_sparse(40, 12, 3, 3);
    // The count is taken before add() grows the vectors, so both loops below cover the original
    // entries and not the copies.
    const size_t nnz = a.val.size();
    for (size_t k = 0; k < nnz; ++k)
      if (a.col[k] == 4) a.add(a.row[k], 5, a.val[k]);
    // Clearing the original entries of column 5 leaves just the copies, so columns 4 and 5 are
    // equal and the rank is at most 11 of 12.
    for (size_t k = 0; k < nnz; ++k)
      if (a.col[k] == 5 && k < nnz) a.val[k] = 0.0;
    out.push_back({"rank deficient", a, random_rhs(40, 4), 1e7, 48});
  }
  {
    // Widely scaled columns with a small condition limit.
    Sparse a = random_sparse(30, 10, 2, 5);
    // Column j is scaled by 10^(j % 5), from 1 up to 10,000, which spreads the column norms far
    // enough to pass a condition limit of 10.
    for (size_t k = 0; k < a.val.size(); ++k) a.val[k] *= std::pow(10.0, a.col[k] % 5);
    for (int j = 0; j < 10; ++j) a.add(j, j, std::pow(10.0, -(j % 5)));
    out.push_back({"stopped by conlim", a, random_rhs(30, 6), 10.0, 40});
  }
  {
    Sparse a = random_sparse(50, 25, 4, 7);
    out.push_back({"stopped by itnlim", a, random_rhs(50, 8), 1e7, 3});
  }
  {
    Sparse a = random_sparse(20, 8, 2, 9);
    out.push_back({"zero right-hand side", a, std::vector<double>(20, 0.0), 1e7, 32});
  }
  return out;
}

TEST(GeomkitLsqr, MatchesScipyOnSparseSystems) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    const Result ours = solve(c.a, c.b, 1e-6, 1e-6, c.conlim, c.itnlim);
    const Result ref = scipy_lsqr(c.a, c.b, 1e-6, 1e-6, c.conlim, c.itnlim);
    // Stops here when scipy gave no solution, as the loop below would read past an empty vector.
    ASSERT_EQ(ref.x.size(), static_cast<size_t>(c.a.n));
    EXPECT_EQ(ours.istop, ref.istop);
    // Rounding can carry the two solvers across a stopping threshold at slightly different
    // iterations, so the counts need not be equal.
    EXPECT_LE(std::abs(ours.itn - ref.itn), 2);
    expect_near_rel(ours.rnorm, ref.rnorm, 1e-6, "rnorm");
    expect_near_rel(ours.arnorm, ref.arnorm, 1e-6, "arnorm");
    expect_near_rel(ours.xnorm, ref.xnorm, 1e-6, "xnorm");
    for (int j = 0; j < c.a.n; ++j) expect_near_rel(ours.x[j], ref.x[j], 1e-6, "x");
  }
}

TEST(GeomkitLsqr, SpecificOutcomes) {
  const std::vector<Case> all = cases();
  const Result zero = solve(all[4].a, all[4].b, 1e-6, 1e-6, 1e7, 32);
  EXPECT_EQ(zero.istop, 0);
  EXPECT_EQ(zero.itn, 0);
  for (double v : zero.x) EXPECT_EQ(v, 0.0);
  // Status 7 is the iteration limit, reached after 3 steps; status 3 below is the condition limit.
  // Indices 4, 3 and 2 refer to the order in cases().
  EXPECT_EQ(solve(all[3].a, all[3].b, 1e-6, 1e-6, 1e7, 3).istop, 7);
  EXPECT_EQ(solve(all[2].a, all[2].b, 1e-6, 1e-6, 10.0, 40).istop, 3);
}

// Squares of these right-hand sides overflow or underflow a double: the
// norms must still come out right, whatever way the solver forms them.
TEST(GeomkitLsqr, ExtremeRightHandSidesSolveExactly) {
  struct Mag {
    const char *name;
    double entry, rhs;
  };
  // 1e155 squared is 1e310, above the largest double of about 1.8e308; 1e-160 squared is 1e-320,
  // below the smallest normal one.
  for (const Mag &c : {Mag{"huge", 1.0, 1e155}, Mag{"tiny", 1.0, 1e-160}, Mag{"ordinary", 2.0, 3.0}}) {
    SCOPED_TRACE(c.name);
    // Two decoupled 2 x 1 blocks: x_j = b / entry exactly.
    Sparse a;
    a.m = 4;
    a.n = 2;
    // Rows 0 and 1 use column 0, rows 2 and 3 column 1. Both equations of a block agree, so the
    // residual is zero: entry 2 and right-hand side 3 give x = 1.5.
    for (int i = 0; i < 4; ++i) a.add(i, i / 2, c.entry);
    const std::vector<double> b(4, c.rhs);
    const Result r = solve(a, b, 1e-12, 1e-12, 1e12, 20);
    // A tiny right-hand side mistaken for zero would end with no iterations.
    EXPECT_GT(r.itn, 0);
    const double want = c.rhs / c.entry;
    // The bound is purely relative; expect_near_rel, with its floor of 1, would accept 0 for
    // 1e-160.
    for (int j = 0; j < 2; ++j) EXPECT_LE(std::fabs(r.x[j] - want), 1e-12 * std::fabs(want)) << r.x[j];
  }
}

TEST(GeomkitLsqr, DenseSystemMatchesNumpyLeastSquares) {
  // 6 x 3, full rank: LSQR converges to the least-squares solution.
  const double dense[6][3] = {{1, 2, 0}, {0, 1, 1}, {3, 0, 1}, {1, 1, 1}, {2, -1, 0}, {0, 0, 4}};
  const std::vector<double> b = {1, 2, 3, 4, 5, 6};
  Sparse a;
  a.m = 6;
  a.n = 3;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 3; ++j)
      if (dense[i][j] != 0) a.add(i, j, dense[i][j]);
  const Result ours = solve(a, b, 1e-12, 1e-12, 1e12, 50);
  // The matrix and right-hand side are written out again in the Python text, so a change to dense
  // or b has to be made here as well.
  const std::string cmd = kPython +
                          " -c \"import numpy as np; A=np.array([[1,2,0],[0,1,1],[3,0,1],[1,1,1],[2,-1,0],[0,0,4]],"
                          "float); b=np.arange(1,7,dtype=float); print(*[repr(float(v)) for v in "
                          "np.linalg.lstsq(A,b,rcond=None)[0]])\" 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  double ref[3] = {0, 0, 0};
  const int got = std::fscanf(p, "%lf %lf %lf", &ref[0], &ref[1], &ref[2]);
  ASSERT_EQ(pclose(p), 0) << "numpy did not run";
  ASSERT_EQ(got, 3);
  for (int j = 0; j < 3; ++j) expect_near_rel(ours.x[j], ref[j], 1e-6, "x");
}

}  // namespace

}  // namespace test_geomkit_lsqr
