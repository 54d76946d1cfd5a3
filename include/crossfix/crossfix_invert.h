// The navigation inversion: ties, global ties and fixed files in, a smooth
// offset for every section nav point out. Works on the open project of
// crfx (crossfix_prog.h).
#ifndef CROSSFIX_CROSSFIX_INVERT_H
#define CROSSFIX_CROSSFIX_INVERT_H

#include <vector>

#include "crossfix/crossfix_prog.h"

// Row-stored sparse matrix: row i uses slots start[i] .. start[i]+nia[i]-1;
// ncycle is the most entries a row of the problem may have.
struct crfx_sparse_matrix {
  int nrows;
  int ncols;
  int ncycle;
  std::vector<int> nia;
  std::vector<int> ia;
  std::vector<double> a;
  std::vector<size_t> start;
};

extern "C" {

// The solver's matrix-vector product: mode 1 y += A x, mode 2 x += A' y.
void crossfix_aprod(int mode, int m, int n, double x[], double y[], void *matrix);

int crossfix_invertnav(void);
int crossfix_invertnav_old(void);
int crossfix_invertnavold20200525(void);

// Tests only: when dir is not null every system handed to the solver is
// written there as system_<n>.txt (counts, rows, right-hand side, then the
// solution with istop and itn); null stops it.
void crossfix_invert_dump_systems(const char *dir);

}  // extern "C"

namespace crossfix {
// Tests only: the survey-average (problem 0) or full (problem 1) rows of
// the open project from its current offsets; returns the rows built.
int invert_rows_for_test(int problem, crfx_sparse_matrix &A, std::vector<double> &b);
}  // namespace crossfix

#endif
