// The navigation inversion: numbering of unknowns, surveys and chunks, the
// rows of the survey-average and full problems, the chunk relaxation, the
// LSQR solutions and the report.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "crossfix/crossfix_internal.hpp"
#include "crossfix/crossfix_invert.h"
#include "geomkit.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_status.h"

// Adjusts navigation so that tied points of crossing tracks agree: it turns observed tie offsets
// into sparse weighted rows and solves them by least squares. Each run numbers the nav points
// first, since the row builders and the relaxation look up columns and chunks through the ids
// stored then. The main path solves one offset per survey, relaxes chunks of track toward their
// ties, then solves all points for the remaining correction, each stage starting from the offsets
// the previous one left in the project. The matrix product here is the callback the solver uses
// for both problems.
extern "C" void crossfix_aprod(int mode, int m, int, double x[], double y[], void *matrix) {
  const auto &A = *static_cast<const crfx_sparse_matrix *>(matrix);
  // Mode 1 adds A x to y and mode 2 adds the transpose of A times y to x. LSQR expects both
  // products to accumulate, so neither vector is cleared here; clearing one would destroy the
  // solver's running state.
  if (mode == 1) {
    for (int i = 0; i < m; ++i) {
      const size_t base = A.start[i];
      double sum = 0.0;
      for (int k = 0; k < A.nia[i]; ++k) sum += A.a[base + k] * x[A.ia[base + k]];
      y[i] += sum;
    }
  } else if (mode == 2) {
    for (int i = 0; i < m; ++i) {
      // A row's entries lie side by side from start[i], so the transpose is applied by scattering
      // each row into x rather than by walking columns. No second, column-ordered copy of the
      // matrix is needed.
      const size_t base = A.start[i];
      for (int k = 0; k < A.nia[i]; ++k) x[A.ia[base + k]] += A.a[base + k] * y[i];
    }
  }
}

namespace {

// Directory for dumps of the solved systems; while it is empty dump_system returns at once. Set
// through crossfix_invert_dump_systems.
std::string g_dump_dir;
int g_dump_count = 0;

// One adjustable nav point with three columns: unknown u owns columns 3u (x), 3u + 1 (y) and 3u +
// 2 (z), in metres. A continuity of 0 marks the first point of an unbroken run and 1 a point
// joined to the one before it; status is that of the point's file.
struct Unknown {
  int continuity;
  double time;
  int status;
  int nties;
  int chunk;
};

// A stretch of consecutive unknowns, first to last inclusive, that the relaxation moves together.
// The center is the index at which the chunk's correction applies in full. A continuity of 0 means
// that the chunk begins a new run and is not joined to the chunk before it.
struct Chunk {
  int first = 0, last = 0, center = 0, continuity = 0;
};

// Three components in metres when used for corrections and averages. Earlier also stores raw nav
// offsets in it, where x and y are in degrees.
struct Vec3 {
  double x = 0, y = 0, z = 0;
};

// Weights of the rows: one set of builders serves every variant.
struct Weights {
  // With the default, an axis with an uncertainty of 2 gets the weight 1000 / 2 = 500, and one of
  // 10 gets 100, so the better determined directions of a tie dominate.
  double tie = 1000.0;        // times 1 / sigmar of the axis
  double global = 1000.0;     // times 1 / sigma (0: the constant below)
  double global_const = 0.0;  // used when global is 0
  double fixed = 1.0e6;
  double diff = 1000.0;       // factor of the difference weights
  // A value below 1 loosens the coupling between neighbouring points, so poor navigation can bend
  // further to meet its ties.
  double poor = 0.25;         // factor of differences touching poor navigation
  double vertical = 10.0;     // factor of the vertical difference rows
  bool second = true;         // second-difference rows
  double survey = 6000.0;     // entry of the absolute survey rows
};

// What an observed offset still leaves unexplained, in metres. The flags say which components
// count: h covers x and y together, v covers z. A component whose flag is off must be ignored,
// because initial_misfit fills in the numbers whatever the mode.
struct Residual {
  double x = 0, y = 0, z = 0;
  bool h = false, v = false;
};

// The two tests overlap on purpose: a tie of mode XYZ passes both, XY only this one and Z only the
// next. Any other status passes neither and so contributes no residual.
bool horizontal(int mode) { return mode == CRFX_TIE_XYZ || mode == CRFX_TIE_XY; }
bool vertical(int mode) { return mode == CRFX_TIE_XYZ || mode == CRFX_TIE_Z; }

const crfx_section &section_of(const crfx_project &p, int f, int s) { return p.files[f].sections[s]; }

// Observed offset minus the present one, where the present one is the second point's offset less
// the first's. If 12 m were observed and the points now differ by 5 m, 7 m remain. Horizontal nav
// offsets are stored in degrees, so they are divided by the degrees per metre before the
// comparison.
Residual tie_residual(const crfx_project &p, const crfx_crossing &c, const crfx_tie &t) {
  const crfx_section &s1 = section_of(p, c.file_id_1, c.section_1), &s2 = section_of(p, c.file_id_2, c.section_2);
  Residual r;
  r.h = horizontal(t.status);
  r.v = vertical(t.status);
  if (r.h) {
    r.x = t.offset_x_m - (s2.snav_lon_offset[t.snav_2] - s1.snav_lon_offset[t.snav_1]) / p.mtodeglon;
    r.y = t.offset_y_m - (s2.snav_lat_offset[t.snav_2] - s1.snav_lat_offset[t.snav_1]) / p.mtodeglat;
  }
  if (r.v) r.z = t.offset_z_m - (s2.snav_z_offset[t.snav_2] - s1.snav_z_offset[t.snav_1]);
  return r;
}

// A global tie has a single end, so the point's own offset is compared with the observed one. The
// caller must have checked the section with has_global, since g.snav is used as an index here.
Residual global_residual(const crfx_project &p, const crfx_section &s) {
  const crfx_globaltie &g = s.globaltie;
  Residual r;
  r.h = horizontal(g.status);
  r.v = vertical(g.status);
  if (r.h) {
    r.x = g.offset_x_m - s.snav_lon_offset[g.snav] / p.mtodeglon;
    r.y = g.offset_y_m - s.snav_lat_offset[g.snav] / p.mtodeglat;
  }
  if (r.v) r.z = g.offset_z_m - s.snav_z_offset[g.snav];
  return r;
}

bool has_global(const crfx_section &s) {
  return s.globaltie.status >= CRFX_TIE_XYZ && s.globaltie.status <= CRFX_TIE_Z && s.globaltie.snav >= 0 &&
         s.globaltie.snav < s.num_snav;
}

template <typename F>
void each_tie(crfx_project &p, F &&f) {
  // Visits ties in crossing order and skips crossings that are not set, whose ties must not
  // influence the solution. Counting, row building and reporting all go through this loop, so they
  // agree on which ties take part. The callback gets references and may write to the tie.
  for (int i = 0; i < p.num_crossings; ++i) {
    crfx_crossing &c = p.crossings[i];
    if (c.status != CRFX_CROSSING_SET) continue;
    for (int t = 0; t < c.num_ties; ++t) f(i, c, c.ties[t]);
  }
}

template <typename F>
void each_global(crfx_project &p, F &&f) {
  // Walks files and sections in order and passes on only sections with a usable global tie. As
  // with the ties, counting and building share this loop, which keeps the number of rows in step
  // with the space set aside for them.
  for (int i = 0; i < p.num_files; ++i)
    for (int s = 0; s < p.files[i].num_sections; ++s)
      if (has_global(p.files[i].sections[s])) f(i, s, p.files[i].sections[s]);
}

// Root mean square of the residual components counted by the tie modes;
// 0 when there is none.
struct Misfit {
  double sum = 0;
  int n = 0;
  // Horizontal counts as two components and vertical as one, so the mean is per component and not
  // per tie. A horizontal tie with residual 3 and 4 adds 25 over 2 components, giving sqrt(12.5),
  // about 3.54.
  void add(const Residual &r) {
    if (r.h) {
      sum += r.x * r.x + r.y * r.y;
      n += 2;
    }
    if (r.v) {
      sum += r.z * r.z;
      n += 1;
    }
  }
  double value() const { return n > 0 ? std::sqrt(sum / n) : 0.0; }
};

// Misfit of the offsets as they stand in the project now, so its value depends on when it is
// called. The stages call it just after they change the nav offsets.
double current_misfit(crfx_project &p) {
  Misfit m;
  each_tie(p, [&](int, crfx_crossing &c, crfx_tie &t) { m.add(tie_residual(p, c, t)); });
  each_global(p, [&](int, int, crfx_section &s) { m.add(global_residual(p, s)); });
  return m.value();
}

// Misfit with every adjustment at zero, taken straight from the observed offsets, so it does not
// matter what offsets an earlier run left behind. The number of counted components comes back in
// n; invert skips the relaxation when it is 0.
double initial_misfit(crfx_project &p, int &n) {
  Misfit m;
  each_tie(p, [&](int, crfx_crossing &, crfx_tie &t) {
    Residual r;
    r.h = horizontal(t.status);
    r.v = vertical(t.status);
    r.x = t.offset_x_m;
    r.y = t.offset_y_m;
    r.z = t.offset_z_m;
    m.add(r);
  });
  each_global(p, [&](int, int, crfx_section &s) {
    Residual r;
    r.h = horizontal(s.globaltie.status);
    r.v = vertical(s.globaltie.status);
    r.x = s.globaltie.offset_x_m;
    r.y = s.globaltie.offset_y_m;
    r.z = s.globaltie.offset_z_m;
    m.add(r);
  });
  n = m.n;
  return m.value();
}

// The model of one run.
struct Model {
  // Unknowns in file, section and point order. Neighbours in this list are neighbours along the
  // track unless the later one has continuity 0.
  std::vector<Unknown> nav;
  std::vector<Chunk> chunks;
  // Survey number of each file, from 0 upwards. Consecutive files that continue one another share
  // a number.
  std::vector<int> file_block;
  // Set to 1 for a survey as soon as one of its files has poor navigation; build_survey then
  // leaves that survey out of the zero-sum rows.
  std::vector<char> poor_block;
  int nblock = 0;
  int nnav() const { return static_cast<int>(nav.size()); }
};

// Unknowns, chunks and surveys. chunk_limit(file) gives the running
// distance beyond which a chunk closes.
template <typename Limit>
void number(crfx_project &p, Model &m, Limit &&chunk_limit) {
  m.nav.clear();
  // Starting with one open chunk means that close always has a chunk to finish and that the first
  // unknown has one to belong to, so neither needs a special case.
  m.chunks.assign(1, Chunk{});
  double sum = 0.0;
  // Finishes the open chunk at an inclusive last index. The center rounds down: a chunk from 10 to
  // 15 gets 12.
  auto close = [&](int last) {
    Chunk &c = m.chunks.back();
    c.last = last;
    c.center = (c.first + last) / 2;
  };
  for (int f = 0; f < p.num_files; ++f) {
    crfx_file &file = p.files[f];
    for (int s = 0; s < file.num_sections; ++s) {
      crfx_section &sec = file.sections[s];
      for (int k = 0; k < sec.num_snav; ++k) {
        // A continuing section shares its first point; the first section
        // of a project has nothing to share it with.
        if (k == 0 && sec.continuity == 1 && !m.nav.empty()) {
          // Two stored points that share an unknown use the same columns, so each solution moves
          // them alike and the track stays joined at the section boundary. No new unknown is made
          // and the distance sum runs on.
          sec.snav_invert_id[0] = m.nnav() - 1;
          continue;
        }
        const int u = m.nnav();
        sec.snav_invert_id[k] = u;
        // A first point that reaches this line is not shared, so it starts a new run. That
        // includes the first point of the project even if its section is flagged as continuing.
        const int continuity = k == 0 ? 0 : 1;
        if (k == 0) sum = 0.0;
        m.nav.push_back(Unknown{continuity, sec.snav_time_d[k], file.status, sec.snav_num_ties[k], 0});
        sum += sec.snav_distance[k];
        // A break in the track closes the chunk whatever its length, so a chunk holds points of
        // one run only. Otherwise the point that passes the limit opens the next chunk: with a
        // limit of 100 and steps of 0, 40, 40, 40 the sum reaches 120 at the fourth point, which
        // becomes the first of a new chunk. The test on u keeps the very first unknown in the
        // chunk already open.
        if (u > 0 && ((continuity == 0) || sum > chunk_limit(file))) {
          close(u - 1);
          Chunk next;
          next.first = u;
          next.continuity = continuity;
          m.chunks.push_back(next);
          sum = 0.0;
        }
        // Assigned after the chunk may have been changed, so a point that opens a chunk belongs to
        // the new one.
        m.nav[u].chunk = static_cast<int>(m.chunks.size()) - 1;
      }
    }
  }
  // The last chunk has no successor to close it. With no unknowns at all the index is held at 0
  // rather than -1.
  close(std::max(m.nnav() - 1, 0));

  m.file_block.assign(p.num_files, 0);
  m.nblock = 0;
  for (int f = 0; f < p.num_files; ++f) {
    const crfx_file &file = p.files[f];
    // A file starts a new survey unless its first section continues the file before it.
    // First-section continuities of 0, 1, 0 give the surveys 0, 0, 1. The first file opens survey
    // 0 in any case, and a file without sections gets a survey of its own.
    if (f == 0 || file.num_sections == 0 || file.sections[0].continuity == 0) m.nblock++;
    m.file_block[f] = m.nblock - 1;
  }
  m.poor_block.assign(std::max(m.nblock, 0), 0);
  for (int f = 0; f < p.num_files; ++f)
    if (p.files[f].status == CRFX_FILE_POORNAV) m.poor_block[m.file_block[f]] = 1;
}

// Row and column totals of both problems; those ending in _ba belong to the survey-average
// problem. Work allocates from these numbers and the builders do not check for room, so a change
// to the rows that a builder adds needs the same change in count_rows.
struct Counts {
  int ntie = 0, nglobal = 0, nfixed = 0, nsmooth = 0, nrows = 0, ncols = 0;
  int nblockties = 0, nblockglobalties = 0, nrows_ba = 3, ncols_ba = 0;
};

// Pair and survey averages of the survey-average problem.
struct Averages {
  int npairs = 0;
  // Ties per pair of surveys, with horizontal and vertical kept apart because a tie may count for
  // only one of them. The pairs lie in a triangular table: the pair i, j with j <= i sits at i (i
  // + 1) / 2 + j.
  std::vector<int> hcount, vcount;
  std::vector<Vec3> pair;
  std::vector<int> gx, gy, gz;  // counts per survey
  std::vector<Vec3> global;
};

Averages survey_averages(crfx_project &p, const Model &m) {
  Averages a;
  const int nb = m.nblock;
  // With 3 surveys the table has 6 places, the diagonal included. Diagonal places stay empty,
  // since ties within one survey are skipped below.
  a.npairs = nb * (nb + 1) / 2;
  a.hcount.assign(a.npairs, 0);
  a.vcount.assign(a.npairs, 0);
  a.pair.assign(a.npairs, Vec3{});
  a.gx.assign(nb, 0);
  a.gy.assign(nb, 0);
  a.gz.assign(nb, 0);
  a.global.assign(nb, Vec3{});
  // A lone survey has no other to be compared with. The zeroed tables are still returned at full
  // size, so the counting and printing code can index them.
  if (nb <= 1) return a;
  each_tie(p, [&](int, crfx_crossing &c, crfx_tie &t) {
    const int b1 = m.file_block[c.file_id_1], b2 = m.file_block[c.file_id_2];
    // Both ends would move by the same survey offset, so such a tie says nothing about the survey
    // problem. It takes part later, in the relaxation and the full solution.
    if (b1 == b2) return;
    // The larger number goes first, so either order of the two surveys lands in the same place:
    // surveys 1 and 2 give k = 2 * 3 / 2 + 1 = 4.
    const int i = std::max(b1, b2), j = std::min(b1, b2), k = i * (i + 1) / 2 + j;
    if (horizontal(t.status)) {
      a.pair[k].x += t.offset_x_m;
      a.pair[k].y += t.offset_y_m;
      a.hcount[k]++;
    }
    if (vertical(t.status)) {
      a.pair[k].z += t.offset_z_m;
      a.vcount[k]++;
    }
  });
  for (int k = 0; k < a.npairs; ++k) {
    if (a.hcount[k] > 0) {
      a.pair[k].x /= a.hcount[k];
      a.pair[k].y /= a.hcount[k];
    }
    if (a.vcount[k] > 0) a.pair[k].z /= a.vcount[k];
  }
  each_global(p, [&](int f, int, crfx_section &s) {
    const int b = m.file_block[f];
    if (horizontal(s.globaltie.status)) {
      a.global[b].x += s.globaltie.offset_x_m;
      a.gx[b]++;
      a.global[b].y += s.globaltie.offset_y_m;
      a.gy[b]++;
    }
    if (vertical(s.globaltie.status)) {
      a.global[b].z += s.globaltie.offset_z_m;
      a.gz[b]++;
    }
  });
  // A fixed file overrides the averages of its survey: the sum becomes 0 and the count 1, so the
  // survey is asked to stay at zero in those components. This has to come after the global ties
  // are summed, which would otherwise add to it, and before the division, which then leaves 0.
  for (int f = 0; f < p.num_files; ++f) {
    const int b = m.file_block[f], st = p.files[f].status;
    if (st == CRFX_FILE_FIXED || st == CRFX_FILE_FIXEDXY) {
      a.gx[b] = a.gy[b] = 1;
      a.global[b].x = a.global[b].y = 0.0;
    }
    if (st == CRFX_FILE_FIXED || st == CRFX_FILE_FIXEDZ) {
      a.gz[b] = 1;
      a.global[b].z = 0.0;
    }
  }
  for (int b = 0; b < nb; ++b) {
    if (a.gx[b] > 0) a.global[b].x /= a.gx[b];
    if (a.gy[b] > 0) a.global[b].y /= a.gy[b];
    if (a.gz[b] > 0) a.global[b].z /= a.gz[b];
  }
  return a;
}

Counts count_rows(crfx_project &p, const Model &m, const Averages &a, const Weights &w) {
  Counts n;
  // Three rows per tie whatever its mode. build_full writes a row for each uncertainty axis and
  // fills those that do not count with zeros.
  each_tie(p, [&](int, crfx_crossing &, crfx_tie &) { n.ntie += 3; });
  each_global(p, [&](int, int, crfx_section &s) {
    n.nglobal += (horizontal(s.globaltie.status) ? 2 : 0) + (vertical(s.globaltie.status) ? 1 : 0);
  });
  for (int f = 0; f < p.num_files; ++f) {
    const int st = p.files[f].status;
    const int per = st == CRFX_FILE_FIXED ? 3 : st == CRFX_FILE_FIXEDXY ? 2 : st == CRFX_FILE_FIXEDZ ? 1 : 0;
    // Counted per stored point and not per unknown. A point shared by two sections therefore gives
    // its rows twice, just as build_full adds them.
    for (int s = 0; s < p.files[f].num_sections; ++s) n.nfixed += per * p.files[f].sections[s].num_snav;
  }
  const int nnav = m.nnav();
  // Three rows for each joined pair of neighbours, and below three more for each joined triple. A
  // run of 5 points gives 4 pairs and 3 triples, so 12 + 9 = 21 rows.
  for (int i = 0; i + 1 < nnav; ++i)
    if (m.nav[i + 1].continuity == 1) n.nsmooth += 3;
  if (w.second)
    for (int i = 0; i + 2 < nnav; ++i)
      if (m.nav[i + 1].continuity == 1 && m.nav[i + 2].continuity == 1) n.nsmooth += 3;
  n.nrows = n.ntie + n.nglobal + n.nfixed + n.nsmooth;
  n.ncols = 3 * nnav;
  n.ncols_ba = 3 * m.nblock;
  if (m.nblock > 1) {
    for (int k = 0; k < a.npairs; ++k) n.nblockties += (a.hcount[k] > 0 ? 2 : 0) + (a.vcount[k] > 0 ? 1 : 0);
    for (int b = 0; b < m.nblock; ++b) n.nblockglobalties += (a.gx[b] > 0) + (a.gy[b] > 0) + (a.gz[b] > 0);
  }
  // The constant 3 stands for the zero-sum rows, one per axis, which build_survey adds whatever
  // the ties are.
  n.nrows_ba = n.nblockties + n.nblockglobalties + 3;
  return n;
}

// Rows appended one after another, each taking only the slots it uses.
struct Builder {
  crfx_sparse_matrix &A;
  std::vector<double> &b;
  // The next free row and the next free entry slot. Because the rows are packed, the start of each
  // must be recorded; it cannot be worked out from the row number.
  int row = 0;
  size_t pos = 0;
  template <class Entries>
  void append(const Entries &entries, double rhs) {
    // Recorded before pos moves on. crossfix_aprod, unit_columns and dump_system all find a row's
    // entries through start and nia alone.
    A.start[row] = pos;
    int k = 0;
    for (const auto &[col, val] : entries) {
      A.ia[pos + k] = col;
      A.a[pos + k] = val;
      ++k;
    }
    A.nia[row] = k;
    pos += k;
    b[row] = rhs;
    ++row;
  }
  void add(std::initializer_list<std::pair<int, double>> entries, double rhs) { append(entries, rhs); }
  void add_n(const std::vector<std::pair<int, double>> &entries, double rhs) { append(entries, rhs); }
};

// Resets the row lengths and starts along with the right-hand side, because one Work serves the
// survey problem first and the full problem after it. Old entry values may remain in ia and a:
// with a length of 0 no row reaches them until append overwrites them.
void clear_matrix(crfx_sparse_matrix &A, std::vector<double> &b, int nrows, int ncols, int ncycle) {
  A.nrows = nrows;
  A.ncols = ncols;
  A.ncycle = ncycle;
  std::fill(A.nia.begin(), A.nia.begin() + std::min<size_t>(A.nia.size(), nrows), 0);
  std::fill(A.start.begin(), A.start.begin() + std::min<size_t>(A.start.size(), nrows), 0);
  std::fill(b.begin(), b.end(), 0.0);
}

// The weight falls as the time step grows, so points far apart in time are free to differ more.
// With S = 10, a step of 50 and the default factor of 1000 it is 10 / 50 * 1000 = 200, or 50 when
// poor navigation is involved. Equal or reversed times would divide by zero or turn the sign, so
// they get a tiny constant weight instead.
double difference_weight(double dt, bool poor, double S, const Weights &w) {
  double weight = 1.0e-7;
  if (dt > 0.0) {
    weight = S / dt;
    if (poor) weight *= w.poor;
  }
  return weight * w.diff;
}

// The rows of the full problem from the current offsets; the residuals met
// give the misfit before the solution.
int build_full(crfx_project &p, const Model &m, const Weights &w, crfx_sparse_matrix &A, std::vector<double> &b,
               const Counts &n, Misfit &before, bool report) {
  // Six is the largest number of entries in a row of this problem, reached by the tie rows; Work
  // reserves slots on the same basis.
  clear_matrix(A, b, n.nrows, n.ncols, 6);
  Builder B{A, b};
  each_tie(p, [&](int, crfx_crossing &c, crfx_tie &t) {
    const crfx_section &s1 = section_of(p, c.file_id_1, c.section_1), &s2 = section_of(p, c.file_id_2, c.section_2);
    const int u1 = s1.snav_invert_id[t.snav_1], u2 = s2.snav_invert_id[t.snav_2];
    // Only a diagnostic: the tie is still used and its rows are added as for any other.
    if (report && t.snav_1_time_d == t.snav_2_time_d)
      std::fprintf(stderr, "ZERO TIME BETWEEN TIED POINTS!!  file:section:snav - %d:%d:%d   %d:%d:%d  DIFF:%f\n",
                   c.file_id_1, c.section_1, t.snav_1, c.file_id_2, c.section_2, t.snav_2,
                   t.snav_2_time_d - t.snav_1_time_d);
    // The residual is measured from the current offsets, so the solution of these rows is a
    // correction to be added to them and not a complete set of offsets.
    const Residual r = tie_residual(p, c, t);
    before.add(r);
    const double *axes[3] = {t.sigmax1, t.sigmax2, t.sigmax3};
    const double sig[3] = {t.sigmar1, t.sigmar2, t.sigmar3};
    for (int k = 0; k < 3; ++k) {
      // An axis with no positive uncertainty gets weight 0, which avoids a division by zero and
      // leaves an empty condition in that row.
      const double wk = sig[k] > 0.0 ? w.tie / sig[k] : 0.0;
      const double sx = axes[k][0], sy = axes[k][1], sz = axes[k][2];
      // The first two axes use only their horizontal parts and the third only its vertical part,
      // so horizontal and vertical corrections are not mixed in one row. Each row asks that the
      // second point's correction less the first's, taken along the axis, make up the residual
      // along that axis.
      if (k < 2) {
        const double hx = r.h ? wk * sx : 0.0, hy = r.h ? wk * sy : 0.0;
        B.add({{3 * u1, -hx}, {3 * u2, hx}, {3 * u1 + 1, -hy}, {3 * u2 + 1, hy}, {3 * u1 + 2, 0.0}, {3 * u2 + 2, 0.0}},
              wk * (r.x * sx + r.y * sy));
      } else {
        const double vz = r.v ? wk * sz : 0.0;
        B.add({{3 * u1, 0.0}, {3 * u2, 0.0}, {3 * u1 + 1, 0.0}, {3 * u2 + 1, 0.0}, {3 * u1 + 2, -vz}, {3 * u2 + 2, vz}},
              wk * r.z * sz);
      }
    }
  });
  each_global(p, [&](int f, int s, crfx_section &sec) {
    const crfx_globaltie &g = sec.globaltie;
    const int u = sec.snav_invert_id[g.snav];
    const Residual r = global_residual(p, sec);
    before.add(r);
    // The division relies on preconditions having refused global ties whose counted uncertainties
    // are not positive. With a zero global weight the uncertainty plays no part and each row gets
    // the same constant.
    auto weight = [&](double sigma) { return w.global > 0.0 ? w.global / sigma : w.global_const; };
    if (r.h) {
      if (report && w.global > 0.0) std::fprintf(stderr, "APPLYING WEIGHT: %f  ifile:%d isection:%d\n", weight(g.sigma_x), f, s);
      B.add({{3 * u, weight(g.sigma_x)}}, weight(g.sigma_x) * r.x);
      B.add({{3 * u + 1, weight(g.sigma_y)}}, weight(g.sigma_y) * r.y);
    }
    if (r.v) B.add({{3 * u + 2, weight(g.sigma_z)}}, weight(g.sigma_z) * r.z);
  });
  for (int f = 0; f < p.num_files; ++f) {
    const crfx_file &file = p.files[f];
    // A fully fixed file gives three rows per point, one fixed in position two and one fixed in
    // depth one. count_rows uses the same numbers, and both must change together.
    const bool fh = file.status == CRFX_FILE_FIXED || file.status == CRFX_FILE_FIXEDXY;
    const bool fv = file.status == CRFX_FILE_FIXED || file.status == CRFX_FILE_FIXEDZ;
    if (!fh && !fv) continue;
    for (int s = 0; s < file.num_sections; ++s) {
      const crfx_section &sec = file.sections[s];
      for (int k = 0; k < sec.num_snav; ++k) {
        const int u = sec.snav_invert_id[k];
        if (fh) {
          B.add({{3 * u, w.fixed}}, -file.block_offset_x);
          B.add({{3 * u + 1, w.fixed}}, -file.block_offset_y);
        }
        if (fv) B.add({{3 * u + 2, w.fixed}}, -file.block_offset_z);
      }
    }
  }
  // The smoothing setting is an exponent: a step of 1 in it makes the difference rows ten times
  // stronger. A setting of 2 gives 1 and a setting of 3 gives 10.
  const double S = std::pow(10.0, p.smoothing) / 100.0;
  const int nnav = m.nnav();
  for (int i = 0; i + 1 < nnav; ++i) {
    // No row links the end of one run to the start of the next, so separate tracks can move
    // independently of each other.
    if (m.nav[i + 1].continuity != 1) continue;
    const bool poor = m.nav[i].status == CRFX_FILE_POORNAV || m.nav[i + 1].status == CRFX_FILE_POORNAV;
    const double wd = difference_weight(m.nav[i + 1].time - m.nav[i].time, poor, S, w);
    // The target is zero, so these rows ask neighbouring points to take the same correction. They
    // act on the correction only; differences already present in the current offsets are not
    // pulled back.
    B.add({{3 * i, -wd}, {3 * i + 3, wd}}, 0.0);
    B.add({{3 * i + 1, -wd}, {3 * i + 4, wd}}, 0.0);
    B.add({{3 * i + 2, -w.vertical * wd}, {3 * i + 5, w.vertical * wd}}, 0.0);
  }
  if (w.second) {
    for (int i = 0; i + 2 < nnav; ++i) {
      // All three points must lie in one run, which needs both later points to be joined to their
      // predecessors.
      if (m.nav[i + 1].continuity != 1 || m.nav[i + 2].continuity != 1) continue;
      const bool poor = m.nav[i].status == CRFX_FILE_POORNAV || m.nav[i + 1].status == CRFX_FILE_POORNAV ||
                        m.nav[i + 2].status == CRFX_FILE_POORNAV;
      const double wd = difference_weight(m.nav[i + 2].time - m.nav[i].time, poor, S, w);
      // The combination first - 2 * middle + last is zero when the correction changes evenly.
      // Corrections of 1, 2, 3 give 0, while 1, 2, 5 give 2 and are penalised. A steady drift thus
      // costs nothing here, and a kink does.
      B.add({{3 * i, wd}, {3 * i + 3, -2 * wd}, {3 * i + 6, wd}}, 0.0);
      B.add({{3 * i + 1, wd}, {3 * i + 4, -2 * wd}, {3 * i + 7, wd}}, 0.0);
      B.add({{3 * i + 2, w.vertical * wd}, {3 * i + 5, -2 * w.vertical * wd}, {3 * i + 8, w.vertical * wd}}, 0.0);
    }
  }
  return B.row;
}

int build_survey(const Model &m, const Averages &a, const Weights &w, crfx_sparse_matrix &A, std::vector<double> &b,
                 const Counts &n, bool print_fix) {
  // The survey problem has just three columns per survey, so its matrix is tiny beside the full
  // one and reuses the start of the same arrays.
  clear_matrix(A, b, n.nrows_ba, n.ncols_ba, 3 * m.nblock);
  Builder B{A, b};
  for (int i = 0; i < m.nblock; ++i)
    for (int j = 0; j <= i; ++j) {
      const int k = i * (i + 1) / 2 + j;
      // Each pair that has ties gives one row per component, asking the offset of survey i less
      // that of survey j to equal the average. The weight is 1 however many ties went into it, so
      // a pair with one tie counts as much as a pair with hundreds.
      if (a.hcount[k] > 0) {
        B.add({{3 * j, -1.0}, {3 * i, 1.0}}, a.pair[k].x);
        B.add({{3 * j + 1, -1.0}, {3 * i + 1, 1.0}}, a.pair[k].y);
      }
      if (a.vcount[k] > 0) B.add({{3 * j + 2, -1.0}, {3 * i + 2, 1.0}}, a.pair[k].z);
    }
  for (int bl = 0; bl < m.nblock; ++bl) {
    const int counts[3] = {a.gx[bl], a.gy[bl], a.gz[bl]};
    const double avg[3] = {a.global[bl].x, a.global[bl].y, a.global[bl].z};
    for (int c = 0; c < 3; ++c) {
      if (counts[c] <= 0) continue;
      // Both sides carry the weight, so the value asked for is the plain average: with 6000 and an
      // average of 2.5 the row reads 6000 x = 15000. Against the pair rows of weight 1 this holds
      // the survey very close to its average.
      B.add({{3 * bl + c, w.survey}}, w.survey * avg[c]);
      if (print_fix) std::fprintf(stderr, "Fix %c block %d to %f\n", "XYZ"[c], bl, avg[c]);
    }
  }
  // Pair rows fix only differences, so adding one constant to all surveys would change nothing in
  // them. These rows settle that by asking the offsets to sum to zero on each axis. Surveys with
  // poor navigation enter with 0, so the good ones determine the level.
  for (int c = 0; c < 3; ++c) {
    std::vector<std::pair<int, double>> entries;
    for (int bl = 0; bl < m.nblock; ++bl) entries.emplace_back(3 * bl + c, m.poor_block[bl] ? 0.0 : 1.0);
    B.add_n(entries, 0.0);
  }
  return B.row;
}

// The offsets a run changes, kept to be put back when its solution is not
// a number: an overflow in the solver spreads to every nav point.
class Earlier {
 public:
  // Copies the offsets in file, section, point order into flat lists. The copy has no indices of
  // its own, so it can be restored only while the project has the same files, sections and points.
  explicit Earlier(const crfx_project &p) {
    for (int f = 0; f < p.num_files; ++f) {
      const crfx_file &file = p.files[f];
      files_.push_back({file.block, file.block_offset_x, file.block_offset_y, file.block_offset_z});
      for (int s = 0; s < file.num_sections; ++s) {
        const crfx_section &sec = file.sections[s];
        for (int k = 0; k < sec.num_snav; ++k)
          snavs_.push_back({sec.snav_lon_offset[k], sec.snav_lat_offset[k], sec.snav_z_offset[k]});
      }
    }
    num_surveys_ = p.num_surveys;
  }
  void restore(crfx_project &p) const {
    // A single running index into the flat list; the loops must keep the order of the constructor,
    // or offsets would return to the wrong points.
    size_t n = 0;
    for (int f = 0; f < p.num_files; ++f) {
      crfx_file &file = p.files[f];
      file.block = files_[f].block;
      file.block_offset_x = files_[f].x;
      file.block_offset_y = files_[f].y;
      file.block_offset_z = files_[f].z;
      for (int s = 0; s < file.num_sections; ++s) {
        crfx_section &sec = file.sections[s];
        for (int k = 0; k < sec.num_snav; ++k, ++n) {
          sec.snav_lon_offset[k] = snavs_[n].x;
          sec.snav_lat_offset[k] = snavs_[n].y;
          sec.snav_z_offset[k] = snavs_[n].z;
        }
      }
    }
    p.num_surveys = num_surveys_;
  }

 private:
  struct FileOffsets {
    int block;
    double x, y, z;
  };
  std::vector<FileOffsets> files_;
  std::vector<Vec3> snavs_;
  int num_surveys_ = 0;
};

// Checks the survey offsets as well as each nav point, since both are written to the project and a
// bad survey solution can show up in either.
bool finite_solution(const crfx_project &p) {
  for (int f = 0; f < p.num_files; ++f) {
    const crfx_file &file = p.files[f];
    if (!std::isfinite(file.block_offset_x) || !std::isfinite(file.block_offset_y) ||
        !std::isfinite(file.block_offset_z))
      return false;
    for (int s = 0; s < file.num_sections; ++s) {
      const crfx_section &sec = file.sections[s];
      for (int k = 0; k < sec.num_snav; ++k)
        if (!std::isfinite(sec.snav_lon_offset[k]) || !std::isfinite(sec.snav_lat_offset[k]) ||
            !std::isfinite(sec.snav_z_offset[k]))
          return false;
    }
  }
  return true;
}

// A solution that is not a number is neither kept nor saved: the earlier
// offsets come back and the run fails with a message.
bool keep_solution(crfx_project &p, const Earlier &earlier) {
  // Must run before the results are reported and saved. At this point the tie fields and the model
  // status have not been touched, so putting the offsets back is enough to keep the earlier
  // solution.
  if (finite_solution(p)) return true;
  earlier.restore(p);
  const char *why = "The solution is not a finite number: check the ties' offsets and uncertainties.";
  std::fprintf(stderr, "\nThe navigation inversion failed. %s\nThe earlier navigation is kept.\n\n", why);
  do_info_append("The navigation inversion failed: its solution is not a finite number.\n", 1);
  // The progress message is taken down first so that it does not stay up behind the error.
  do_message_hide();
  do_error_show("The navigation inversion failed:", why, "The earlier navigation is kept.");
  return false;
}

// Work arrays of one run, allocated before anything in the project changes.
struct Work {
  crfx_sparse_matrix A;
  std::vector<double> b, u, v, w, x;
  // found holds the whole offsets in column order, while x receives only the correction; solve
  // needs both to set its stopping tolerance.
  std::vector<double> colscale, found;  // unit-column factors; offsets found before the full solve
  Work(const Counts &n, const Model &m) {
    qz::maybe_throw_for_test("crossfix_invert_alloc");
    // The survey and full problems take turns in the same arrays, so each dimension is the larger
    // of the two. With few points and many surveys the survey problem can be the larger one.
    const int nrows_alloc = std::max(n.nrows, n.nrows_ba);
    const int ncols_alloc = 3 * std::max(m.nnav(), m.nblock);
    // The survey problem's rows hold two entries, its three sum rows one per survey.
    const size_t slots = std::max(static_cast<size_t>(6) * n.nrows,
                                  static_cast<size_t>(2) * n.nrows_ba + static_cast<size_t>(3) * std::max(m.nblock, 1));
    A.nia.assign(nrows_alloc, 0);
    A.start.assign(nrows_alloc, 0);
    A.ia.assign(slots, 0);
    A.a.assign(slots, 0.0);
    b.assign(nrows_alloc, 0.0);
    u.assign(nrows_alloc, 0.0);
    v.assign(ncols_alloc, 0.0);
    w.assign(ncols_alloc, 0.0);
    x.assign(ncols_alloc, 0.0);
    colscale.assign(ncols_alloc, 0.0);
    found.assign(ncols_alloc, 0.0);
  }
};

void dump_system(const crfx_sparse_matrix &A, int m, int n, const std::vector<double> &b, const std::vector<double> &x,
                 int istop, int itn) {
  if (g_dump_dir.empty()) return;
  // The number goes up with each solve, so a run with several surveys writes its survey system
  // first and its full system next. A file that cannot be opened is skipped without disturbing the
  // inversion.
  const std::string path = g_dump_dir + "/system_" + std::to_string(g_dump_count++) + ".txt";
  FILE *fp = std::fopen(path.c_str(), "w");
  if (fp == nullptr) return;
  std::fprintf(fp, "%d %d %d\n", m, n, A.ncycle);
  for (int i = 0; i < m; ++i) {
    // Seventeen significant digits are enough to read back the same double, so a dumped system can
    // be solved again from exactly the same numbers.
    std::fprintf(fp, "%d %.17g", A.nia[i], b[i]);
    for (int k = 0; k < A.nia[i]; ++k) std::fprintf(fp, " %d %.17g", A.ia[A.start[i] + k], A.a[A.start[i] + k]);
    std::fprintf(fp, "\n");
  }
  std::fprintf(fp, "%d %d\n", istop, itn);
  for (int j = 0; j < n; ++j) std::fprintf(fp, "%.17g\n", x[j]);
  std::fclose(fp);
}

// Divides every column of the first m rows by its length; the solver then
// works on unit columns and the solution is multiplied back by the same
// factors, left in f (1 for an empty column).
void unit_columns(crfx_sparse_matrix &A, int m, int n, std::vector<double> &f) {
  // First gathers the squared length of each column in f and then replaces it by the factor. A
  // column holding 3 and 4 has length 5 and factor 0.2, and its entries become 0.6 and 0.8. An
  // empty column keeps factor 1, which avoids dividing by zero.
  std::fill(f.begin(), f.begin() + n, 0.0);
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < A.nia[i]; ++k) f[A.ia[A.start[i] + k]] += A.a[A.start[i] + k] * A.a[A.start[i] + k];
  for (int j = 0; j < n; ++j) f[j] = f[j] > 0.0 ? 1.0 / std::sqrt(f[j]) : 1.0;
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < A.nia[i]; ++k) A.a[A.start[i] + k] *= f[A.ia[A.start[i] + k]];
}

// With whole_rhs set (>= 0) the full problem's correction solve: the
// columns are scaled to unit length first (its weights span 1 to 10^6; on
// unit columns the solver needs about half the iterations and meets its
// stop test closer to the answer), and the stop is measured against the
// whole offsets: whole_rhs is the right-hand side's length with every
// offset at zero, wk.found the offsets already found.
void solve(Work &wk, int m, int n, double whole_rhs = -1.0) {
  // The solver works on u and overwrites it, so it gets a copy. wk.b has to survive for the
  // tolerance below and for the dump.
  std::copy(wk.b.begin(), wk.b.begin() + m, wk.u.begin());
  std::fill(wk.x.begin(), wk.x.end(), 0.0);
  std::fill(wk.v.begin(), wk.v.end(), 0.0);
  std::fill(wk.w.begin(), wk.w.end(), 0.0);
  // The default of -1 selects a plain solve without scaling, as used for the survey problem. An
  // empty system also takes this path, with nothing to scale.
  const bool whole = whole_rhs >= 0.0 && m > 0 && n > 0;
  if (whole) unit_columns(wk.A, m, n, wk.colscale);
  // A correction to offsets already found starts the solver from them in
  // effect, but its stop test, residual <= btol |b| + atol |A| |x|, would
  // measure against the correction and chase it far below the accuracy of
  // solving for the whole offsets from zero. Measured against the whole
  // offsets instead (unit columns: |A| is at most the root of the column
  // count); a tenfold reduction of what is left is still asked for.
  double btol = 1.0e-6;
  if (whole) {
    double bsum = 0.0, ysum = 0.0;
    for (int i = 0; i < m; ++i) bsum += wk.b[i] * wk.b[i];
    // Dividing by the factor turns an offset in metres into the scaled variable of its unit
    // column: an offset of 10 with factor 0.2 becomes 50. This reverses the multiplication applied
    // to the solution at the end.
    for (int j = 0; j < n; ++j) ysum += (wk.found[j] / wk.colscale[j]) * (wk.found[j] / wk.colscale[j]);
    const double now = std::sqrt(bsum);
    const double limit = 1.0e-6 * (whole_rhs + std::sqrt(static_cast<double>(n)) * std::sqrt(ysum));
    // Say the whole problem has a limit of 0.001. If the remaining right-hand side has length 5,
    // btol becomes 0.0002; if it has length 0.005, the ratio 0.2 is cut to 0.1. The tolerance is
    // only ever loosened from 1e-6, and a zero right-hand side leaves it alone.
    if (now > 0.0 && limit > 1.0e-6 * now) btol = std::min(limit / now, 0.1);
  }
  int istop = 0, itn = 0;
  double anorm = 0, acond = 0, rnorm = 0, arnorm = 0, xnorm = 0;
  // For an empty system the solver is skipped and x keeps the zeros set above, so callers can add
  // it without a check. The number of iterations is limited to four per column.
  if (m > 0 && n > 0)
    qzlsqr_lsqr(m, n, crossfix_aprod, 0.0, &wk.A, wk.u.data(), wk.v.data(), wk.w.data(), wk.x.data(), nullptr,
                1.0e-6, btol, 1.0e7, 4 * n, stderr, &istop, &itn, &anorm, &acond, &rnorm, &arnorm, &xnorm);
  // Dumped before the solution is scaled back, so the matrix and x in the file belong to the same,
  // possibly scaled, variables.
  dump_system(wk.A, m, n, wk.b, wk.x, istop, itn);
  if (whole)
    for (int j = 0; j < n; ++j) wk.x[j] *= wk.colscale[j];
  std::fprintf(stderr, "\nInversion by LSQR completed\n");
  std::fprintf(stderr, "\tReason for termination:       %d\n", istop);
  std::fprintf(stderr, "\tNumber of iterations:         %d\n", itn);
  std::fprintf(stderr, "\tFrobenius norm:               %f\n (expected to be about %f)\n", anorm,
               std::sqrt(static_cast<double>(n)));
  std::fprintf(stderr, "\tCondition number of A:        %f\n", acond);
  std::fprintf(stderr, "\tRbar norm:                    %f\n", rnorm);
  std::fprintf(stderr, "\tResidual norm:                %f\n", arnorm);
  std::fprintf(stderr, "\tSolution norm:                %f\n", xnorm);
}

// Total size of the offsets, metres.
double total_size(const crfx_project &p) {
  // Root of the sum of squares over stored points, with degrees turned into metres so that the
  // three components can be added. relax compares the size of a step, summed over the same points,
  // with this value.
  double sum = 0.0;
  for (int f = 0; f < p.num_files; ++f)
    for (int s = 0; s < p.files[f].num_sections; ++s) {
      const crfx_section &sec = p.files[f].sections[s];
      for (int k = 0; k < sec.num_snav; ++k) {
        const double x = sec.snav_lon_offset[k] / p.mtodeglon, y = sec.snav_lat_offset[k] / p.mtodeglat,
                     z = sec.snav_z_offset[k];
        sum += x * x + y * y + z * z;
      }
    }
  return std::sqrt(sum);
}

// Which end of a tie gives way: the first chunk, the second, both by half, or neither. As a rule
// in kShare, fixed components stay put and poor navigation yields to better.
enum Share { kNone, kFirst, kSecond, kSplit };

// How a tie's residual moves its two chunks, by the statuses of the two
// files (poor, good, fixed, fixed xy, fixed z): horizontal, vertical.
constexpr Share kShare[5][5][2] = {
    {{kSplit, kSplit}, {kFirst, kFirst}, {kFirst, kFirst}, {kFirst, kFirst}, {kFirst, kFirst}},
    {{kSecond, kSecond}, {kSplit, kSplit}, {kFirst, kFirst}, {kFirst, kSplit}, {kSplit, kFirst}},
    {{kSecond, kSecond}, {kSecond, kSecond}, {kNone, kNone}, {kNone, kSecond}, {kSecond, kNone}},
    {{kSecond, kSecond}, {kSecond, kSplit}, {kNone, kFirst}, {kNone, kSplit}, {kSecond, kFirst}},
    {{kSecond, kSecond}, {kSplit, kSecond}, {kFirst, kNone}, {kFirst, kSecond}, {kSplit, kNone}},
};

// The residual is the observed value less second minus first, so it shrinks when the first end
// goes down or the second goes up; hence the opposite signs. A residual of 4 that is split gives
// -2 and +2, which together widen the difference by 4.
void share(Share how, double r, double &c1, double &c2) {
  switch (how) {
    case kFirst:
      c1 -= r;
      break;
    case kSecond:
      c2 += r;
      break;
    case kSplit:
      c1 -= 0.5 * r;
      c2 += 0.5 * r;
      break;
    case kNone:
      break;
  }
}

struct RelaxOptions {
  double threshold = 0.0001;  // loop while convergence exceeds this
  int max_iterations = 10000;
  // Multiplies the residuals of global ties before they join the tie corrections, giving absolute
  // positions more pull on a chunk.
  double global_factor = 1.0;
  // When true, corrections are blended only between chunks joined along the track; when false,
  // chunk breaks are ignored and blending runs across them.
  bool continuity_rules = true;
  // Fraction of the summed correction applied in one step. Corrections of a chunk are added up and
  // not averaged, so a chunk with many ties would overshoot without a small factor: 20 ties asking
  // for 2 m each sum to 40 m and move it by 0.04 m.
  double scale = 0.001;
  double smooth = 0.005;
  // Added to the relative change before it is compared with threshold, so the two must be chosen
  // together. After a min_change stop convergence is set to 0 without it.
  double convergence_bias = 0.0;
  bool old_messages = false;
  // Stop once a step moves the solution by no more than this fraction of
  // its size. The steps only shrink from there; the full solution takes up
  // what is left in far fewer operations, and more relaxing does not make
  // its work smaller.
  double min_change = 0.0;
};

void relax(crfx_project &p, const Model &m, const RelaxOptions &o, double initial, double &previous, double &final_) {
  const int nchunk = static_cast<int>(m.chunks.size());
  std::vector<Vec3> corr(nchunk);
  std::vector<int> count(nchunk);
  // Any value above the threshold would do; it only makes sure that the first step is taken.
  double convergence = 1000.0;
  for (int iter = 0; convergence > o.threshold && iter < o.max_iterations; ++iter) {
    std::fprintf(stderr, o.old_messages ? "\nStarting stage 2 relaxation iteration %d\n" : "\nStage 2 relaxation iteration %d\n",
                 iter);
    std::fill(corr.begin(), corr.end(), Vec3{});
    std::fill(count.begin(), count.end(), 0);
    Misfit sum;
    each_tie(p, [&](int, crfx_crossing &c, crfx_tie &t) {
      const int u1 = section_of(p, c.file_id_1, c.section_1).snav_invert_id[t.snav_1];
      const int u2 = section_of(p, c.file_id_2, c.section_2).snav_invert_id[t.snav_2];
      const int c1 = m.nav[u1].chunk, c2 = m.nav[u2].chunk;
      // The count only tells chunks with some constraint from those with none. It goes up even if
      // the tie's statuses let neither end move, and such a chunk keeps its zero correction
      // instead of borrowing one.
      count[c1]++;
      count[c2]++;
      const Residual r = tie_residual(p, c, t);
      sum.add(r);
      const int s1 = p.files[c.file_id_1].status, s2 = p.files[c.file_id_2].status;
      // The table covers the statuses 1 to 5. A tie with a file outside that range still counts in
      // the misfit but moves nothing, and the check keeps the index inside the table.
      if (s1 < 1 || s1 > 5 || s2 < 1 || s2 > 5) return;
      const Share h = kShare[s1 - 1][s2 - 1][0], v = kShare[s1 - 1][s2 - 1][1];
      // Corrections are only collected here; all ties see the same offsets, so their order does
      // not affect the step.
      share(h, r.x, corr[c1].x, corr[c2].x);
      share(h, r.y, corr[c1].y, corr[c2].y);
      share(v, r.z, corr[c1].z, corr[c2].z);
    });
    each_global(p, [&](int, int, crfx_section &sec) {
      const int c = m.nav[sec.snav_invert_id[sec.globaltie.snav]].chunk;
      count[c]++;
      const Residual r = global_residual(p, sec);
      sum.add(r);
      if (r.h) {
        corr[c].x += o.global_factor * r.x;
        corr[c].y += o.global_factor * r.y;
      }
      if (r.v) corr[c].z += o.global_factor * r.z;
    });
    // Chunks without constraint take their neighbours' corrections.
    int last = 0;
    for (int k = 0; k < nchunk; ++k) {
      if (count[k] <= 0) continue;
      // Fills the chunks between two constrained ones. Chunk 0 serves as the left end of the first
      // gap even if it has no constraint, and then contributes zero. Chunks after the last
      // constrained one are not reached and keep zero.
      if (k - last > 1) {
        for (int q = last + 1; q < k; ++q) {
          if (!o.continuity_rules) {
            const double f = static_cast<double>(q - last) / (k - last);
            corr[q] = {corr[last].x + f * (corr[k].x - corr[last].x), corr[last].y + f * (corr[k].y - corr[last].y),
                       corr[last].z + f * (corr[k].z - corr[last].z)};
          } else if (m.chunks[last + 1].continuity == 0) {
            // The gap begins with a new run, so the chunk on its left is no guide. It takes the
            // right-hand correction if that chunk continues the track, and otherwise stays at
            // zero.
            if (m.chunks[k].continuity == 1) corr[q] = corr[k];
          } else if (m.chunks[k].continuity == 0) {
            // The right-hand chunk starts a new run, so the gap follows the left one unchanged.
            corr[q] = corr[last];
          } else {
            // Interpolates by chunk number and not by distance: between constrained chunks 2 and
            // 5, chunk 3 takes a third of the way and chunk 4 two thirds.
            const double f = static_cast<double>(q - last) / (k - last);
            corr[q] = {corr[last].x + f * (corr[k].x - corr[last].x), corr[last].y + f * (corr[k].y - corr[last].y),
                       corr[last].z + f * (corr[k].z - corr[last].z)};
          }
        }
      }
      last = k;
    }
    for (Vec3 &c : corr) {
      c.x *= o.scale;
      c.y *= o.scale;
      c.z *= o.scale;
    }
    // All differences are taken before any correction is changed, so smoothing does not creep
    // along the track in loop order. Each joined pair then moves slightly together: with 0.005,
    // corrections of 0 and 10 become 0.05 and 9.95.
    std::vector<Vec3> d(nchunk);
    for (int k = 1; k < nchunk; ++k)
      if (m.chunks[k].continuity == 1)
        d[k] = {corr[k].x - corr[k - 1].x, corr[k].y - corr[k - 1].y, corr[k].z - corr[k - 1].z};
    for (int k = 1; k < nchunk; ++k) {
      if (m.chunks[k].continuity != 1) continue;
      corr[k - 1].x += o.smooth * d[k].x;
      corr[k - 1].y += o.smooth * d[k].y;
      corr[k - 1].z += o.smooth * d[k].z;
      corr[k].x -= o.smooth * d[k].x;
      corr[k].y -= o.smooth * d[k].y;
      corr[k].z -= o.smooth * d[k].z;
    }
    // The sum was gathered at the top of this step, so this is the misfit before the move, to be
    // set against the one measured after it.
    previous = sum.value();

    double size = 0.0;
    for (int f = 0; f < p.num_files; ++f)
      for (int s = 0; s < p.files[f].num_sections; ++s) {
        crfx_section &sec = p.files[f].sections[s];
        for (int k = 0; k < sec.num_snav; ++k) {
          const int u = sec.snav_invert_id[k], c = m.nav[u].chunk, mc = m.chunks[c].center;
          Vec3 v = corr[c];
          auto lerp = [&](int ca, int cb) {
            const int ma = m.chunks[ca].center, mb = m.chunks[cb].center;
            const double fr = mb != ma ? static_cast<double>(u - ma) / (mb - ma) : 0.0;
            v = {corr[ca].x + fr * (corr[cb].x - corr[ca].x), corr[ca].y + fr * (corr[cb].y - corr[ca].y),
                 corr[ca].z + fr * (corr[cb].z - corr[ca].z)};
          };
          // A point at a center takes its chunk's correction as it is, and so do the outer halves
          // of the first and last chunks, which have no neighbour on that side. Testing this first
          // also keeps c - 1 and c + 1 within the list in the branches below.
          if (u == mc || (c == 0 && u <= mc) || (c == nchunk - 1 && u >= mc)) {
          } else if (u < mc && (!o.continuity_rules || m.chunks[c].continuity == 1)) {
            // Blending between centers avoids a step in the track at the chunk boundary. With
            // centers at 10 and 20, the point 13 takes 0.7 of the first correction and 0.3 of the
            // second. At a break in the track the chunk's own correction stands.
            lerp(c - 1, c);
          } else if (u > mc && (!o.continuity_rules || m.chunks[c + 1].continuity == 1)) {
            lerp(c, c + 1);
          }
          // The correction is added to what the survey solution and earlier steps left, converted
          // from metres to degrees for the horizontal parts. Points that share an unknown get the
          // same amount and stay together.
          sec.snav_lon_offset[k] += v.x * p.mtodeglon;
          sec.snav_lat_offset[k] += v.y * p.mtodeglat;
          sec.snav_z_offset[k] += v.z;
          size += v.x * v.x + v.y * v.y + v.z * v.z;
        }
      }
    final_ = current_misfit(p);
    // Relative change of the misfit, whether it fell or rose. A previous misfit of zero leaves
    // nothing to improve and ends the loop; so does a value that is not a number, since its
    // comparison with the threshold is false.
    if (previous > 0.0) convergence = std::fabs(previous - final_) / previous + o.convergence_bias;
    else convergence = 0.0;
    const double total = total_size(p);
    if (o.min_change > 0.0 && std::sqrt(size) <= o.min_change * total) convergence = 0.0;
    if (o.old_messages) std::fprintf(stderr, "\nStage 2 iteration %d:\n", iter);
    std::fprintf(stderr,
                 " > Solution size:        %12g\n > Total solution size:  %12g\n > Initial misfit:       %12g\n > "
                 "Previous misfit:      %12g\n > Final misfit:         %12g\n > Convergence:          %12g\n",
                 std::sqrt(size), total, initial, previous, final_, convergence);
  }
}

// Unknowns without ties take the solution of the tied ones of their run.
void fill_untied(const Model &m, std::vector<double> &x) {
  const int nnav = m.nnav();
  // Index of the latest tied unknown in the present run, or -1. Only untied values are written and
  // only tied ones read, so filling one point does not influence the next.
  int last = -1;
  for (int i = 0; i < nnav; ++i) {
    if (m.nav[i].nties > 0) {
      last = i;
      continue;
    }
    int next = -1;
    for (int j = i + 1; j < nnav; ++j) {
      // The search stops at the start of the next run, so a solution is not borrowed across a
      // break in the track.
      if (m.nav[j].continuity == 0) break;
      if (m.nav[j].nties > 0) {
        next = j;
        break;
      }
    }
    auto copy = [&](int from) {
      for (int c = 0; c < 3; ++c) x[3 * i + c] = x[3 * from + c];
    };
    // The first point of a run forgets the tied point of the run before and can only copy from
    // ahead. A run without any tied point keeps the values the solver gave it.
    if (m.nav[i].continuity == 0) {
      last = -1;
      if (next >= 0) copy(next);
    } else if (last < 0) {
      if (next >= 0) copy(next);
    } else if (next >= 0) {
      // Between two tied points the value is interpolated by time. With 2 at time 100 and 6 at
      // time 200, a point at 125 gets 2 + 0.25 * 4 = 3. If both times are equal the earlier value
      // is used.
      const double dt = m.nav[next].time - m.nav[last].time;
      const double f = dt != 0.0 ? (m.nav[i].time - m.nav[last].time) / dt : 0.0;
      for (int c = 0; c < 3; ++c) x[3 * i + c] = x[3 * last + c] + f * (x[3 * next + c] - x[3 * last + c]);
    } else {
      // Past the last tied point of the run its value is carried on unchanged.
      copy(last);
    }
  }
}

void tie_fields(crfx_project &p, const crfx_crossing &c, crfx_tie &t) {
  const crfx_section &s1 = section_of(p, c.file_id_1, c.section_1), &s2 = section_of(p, c.file_id_2, c.section_2);
  const double dlon = s2.snav_lon_offset[t.snav_2] - s1.snav_lon_offset[t.snav_1];
  const double dlat = s2.snav_lat_offset[t.snav_2] - s1.snav_lat_offset[t.snav_1];
  const double dz = s2.snav_z_offset[t.snav_2] - s1.snav_z_offset[t.snav_1];
  // Differences this large are not taken as a solution: the fields are zeroed and the status is 1,
  // while 2 marks usable values. The limit applies to degrees for the first two and to metres for
  // the third.
  if (std::fabs(dlon) > 10000 || std::fabs(dlat) > 10000 || std::fabs(dz) > 10000) {
    t.inversion_status = 1;
    t.inversion_offset_x = t.inversion_offset_y = 0;
    t.inversion_offset_x_m = t.inversion_offset_y_m = t.inversion_offset_z_m = 0;
    t.dx_m = t.dy_m = t.dz_m = t.sigma_m = t.dr1 = t.dr2 = t.dr3 = t.rsigma = 0;
    return;
  }
  t.inversion_status = 2;
  t.inversion_offset_x = dlon;
  t.inversion_offset_y = dlat;
  t.inversion_offset_x_m = dlon / p.mtodeglon;
  t.inversion_offset_y_m = dlat / p.mtodeglat;
  t.inversion_offset_z_m = dz;
  // Error left after the inversion, observed less solved. Nothing here looks at the tie's mode, so
  // components that did not count are filled in too.
  t.dx_m = t.offset_x_m - t.inversion_offset_x_m;
  t.dy_m = t.offset_y_m - t.inversion_offset_y_m;
  t.dz_m = t.offset_z_m - t.inversion_offset_z_m;
  t.sigma_m = std::sqrt(t.dx_m * t.dx_m + t.dy_m * t.dy_m + t.dz_m * t.dz_m);
  // The error along one uncertainty axis in units of that axis's uncertainty: 3 m along an axis
  // with 1.5 gives 2. An axis without a positive uncertainty gives 0. rsigma then combines the
  // three as a length.
  auto dr = [&](const double *ax, double sr) {
    return sr > 0.0 ? std::fabs(t.dx_m * ax[0] + t.dy_m * ax[1] + t.dz_m * ax[2]) / sr : 0.0;
  };
  t.dr1 = dr(t.sigmax1, t.sigmar1);
  t.dr2 = dr(t.sigmax2, t.sigmar2);
  t.dr3 = dr(t.sigmax3, t.sigmar3);
  t.rsigma = std::sqrt(t.dr1 * t.dr1 + t.dr2 * t.dr2 + t.dr3 * t.dr3);
}

// Works like tie_fields with a single end: the solved offset is the nav point's own and not a
// difference of two. The section must have passed has_global.
void global_fields(crfx_project &p, crfx_section &s) {
  crfx_globaltie &g = s.globaltie;
  const double lo = s.snav_lon_offset[g.snav], la = s.snav_lat_offset[g.snav], z = s.snav_z_offset[g.snav];
  if (std::fabs(lo) > 10000 || std::fabs(la) > 10000 || std::fabs(z) > 10000) {
    g.inversion_status = 1;
    g.inversion_offset_x = g.inversion_offset_y = 0;
    g.inversion_offset_x_m = g.inversion_offset_y_m = g.inversion_offset_z_m = 0;
    g.dx_m = g.dy_m = g.dz_m = g.sigma_m = g.dr1 = g.dr2 = g.dr3 = g.rsigma = 0;
    return;
  }
  g.inversion_status = 2;
  g.inversion_offset_x = lo;
  g.inversion_offset_y = la;
  g.inversion_offset_x_m = lo / p.mtodeglon;
  g.inversion_offset_y_m = la / p.mtodeglat;
  g.inversion_offset_z_m = z;
  g.dx_m = g.offset_x_m - g.inversion_offset_x_m;
  g.dy_m = g.offset_y_m - g.inversion_offset_y_m;
  g.dz_m = g.offset_z_m - g.inversion_offset_z_m;
  g.sigma_m = std::sqrt(g.dx_m * g.dx_m + g.dy_m * g.dy_m + g.dz_m * g.dz_m);
  g.dr1 = g.sigma_x > 0 ? g.inversion_offset_x_m / g.sigma_x : 0.0;
  g.dr2 = g.sigma_y > 0 ? g.inversion_offset_y_m / g.sigma_y : 0.0;
  g.dr3 = g.sigma_z > 0 ? g.inversion_offset_z_m / g.sigma_z : 0.0;
  g.rsigma = std::sqrt(g.dr1 * g.dr1 + g.dr2 * g.dr2 + g.dr3 * g.dr3);
}

// Stages 1 and 2: true when the run may go on.
bool preconditions(crfx_project &p) {
  if (!p.open || p.num_crossings <= 0) return false;
  // Too few analyzed crossings would leave the solution poorly determined. Either ten are analyzed
  // or all true crossings are, so a small project can still be inverted once it is complete.
  if (!(p.num_crossings_analyzed >= 10 || p.num_truecrossings == p.num_truecrossings_analyzed)) return false;
  bool problem = false;
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    if (c.status != CRFX_CROSSING_SET) continue;
    for (int t = 0; t < c.num_ties; ++t) {
      const crfx_tie &tie = c.ties[t];
      // All three uncertainties must be positive whatever the tie's mode, since build_full divides
      // by them for each axis. A value that is not a number fails the comparison and is refused as
      // well. The loop goes on after a bad tie so that all of them are listed at once.
      if (tie.sigmar1 > 0 && tie.sigmar2 > 0 && tie.sigmar3 > 0) continue;
      std::fprintf(stderr,
                   "PROBLEM WITH TIE: %4d %2d %2.2d:%3.3d:%3.3d:%2.2d %2.2d:%3.3d:%3.3d:%2.2d %8.2f %8.2f %8.2f | %8.2f "
                   "%8.2f %8.2f\n",
                   i, t, p.files[c.file_id_1].block, c.file_id_1, c.section_1, tie.snav_1, p.files[c.file_id_2].block,
                   c.file_id_2, c.section_2, tie.snav_2, tie.offset_x_m, tie.offset_y_m, tie.offset_z_m, tie.sigmar1,
                   tie.sigmar2, tie.sigmar3);
      problem = true;
    }
  }
  // A global tie without a positive uncertainty in a counted component
  // would get an infinite weight; one whose offset is not a number (a
  // damaged home file reads "nan" as one) would spoil every nav point.
  bool unknown_offset = false;
  each_global(p, [&](int f, int s, crfx_section &sec) {
    const crfx_globaltie &g = sec.globaltie;
    const bool h = horizontal(g.status), v = vertical(g.status);
    // Only components that the mode counts are tested. Writing the test as not greater than zero
    // also catches a value that is not a number, which a test for less than or equal to zero would
    // let through.
    const bool bad_sigma = (h && (!(g.sigma_x > 0) || !(g.sigma_y > 0))) || (v && !(g.sigma_z > 0));
    const bool bad_offset =
        (h && (!std::isfinite(g.offset_x_m) || !std::isfinite(g.offset_y_m))) || (v && !std::isfinite(g.offset_z_m));
    if (!bad_sigma && !bad_offset) return;
    std::fprintf(stderr, "PROBLEM WITH GLOBAL TIE: %2.2d:%3.3d:%2.2d %8.2f %8.2f %8.2f | %8.2f %8.2f %8.2f\n", f, s,
                 g.snav, g.offset_x_m, g.offset_y_m, g.offset_z_m, g.sigma_x, g.sigma_y, g.sigma_z);
    // The flags are only ever raised, so a good tie later in the loop cannot clear an earlier
    // problem.
    problem = problem || bad_sigma;
    unknown_offset = unknown_offset || bad_offset;
  });
  if (problem)
    std::fprintf(stderr,
                 "\nThe inversion was not performed because there are one or more zero offset uncertainty values.\n");
  if (unknown_offset)
    std::fprintf(stderr, "\nThe inversion was not performed because one or more offsets are not finite numbers.\n");
  if (problem || unknown_offset) {
    std::fprintf(stderr, "Please fix the ties with problems noted above before trying again.\n\n");
    return false;
  }
  return true;
}

void print_preparation(const Model &m, const Counts &n) {
  std::fprintf(stderr, "\nCrossfix block average inversion preparation:\n");
  std::fprintf(stderr, "     nblock:            %d\n", m.nblock);
  std::fprintf(stderr, "     nblockties:        %d\n", n.nblockties);
  std::fprintf(stderr, "     nblockglobalties:  %d\n", n.nblockglobalties);
  std::fprintf(stderr, "     nrows_ba:          %d\n", n.nrows_ba);
  std::fprintf(stderr, "     ncols_ba:          %d\n", n.ncols_ba);
  std::fprintf(stderr, "\nCrossfix full inversion preparation:\n");
  std::fprintf(stderr, "     nnav:              %d\n", m.nnav());
  std::fprintf(stderr, "     ntie:              %d\n", n.ntie);
  std::fprintf(stderr, "     nglobal:           %d\n", n.nglobal);
  std::fprintf(stderr, "     nfixed:            %d\n", n.nfixed);
  std::fprintf(stderr, "     nsmooth:           %d\n", n.nsmooth);
  std::fprintf(stderr, "     nrows:             %d\n", n.nrows);
  std::fprintf(stderr, "     ncols:             %d\n", n.ncols);
  std::fprintf(stderr, "\nCrossfix inversion array allocation dimensions:\n");
  std::fprintf(stderr, "     nrows_alloc:       %d\n", std::max(n.nrows, n.nrows_ba));
  std::fprintf(stderr, "     ncols_alloc:       %d\n", 3 * std::max(m.nnav(), m.nblock));
}

void print_survey_table(const Model &m, const Averages &a) {
  std::fprintf(stderr, "Survey vs Survey tie counts and average offsets:\n");
  for (int i = 0; i < m.nblock; ++i)
    for (int j = 0; j <= i; ++j) {
      const int k = i * (i + 1) / 2 + j;
      std::fprintf(stderr, "%2d vs %2d: %5d xy ties  %5d z ties  Avg offsets: %8.3f %8.3f %8.3f\n", j, i, a.hcount[k],
                   a.vcount[k], a.pair[k].x, a.pair[k].y, a.pair[k].z);
    }
}

// Each nav point takes its file's survey offsets.
double apply_survey_solution(crfx_project &p, const Model &m, const std::vector<double> &x) {
  // Replaces the nav offsets instead of adding to them, and writes the survey offsets into each
  // file as well. x must hold three values per survey in the order of the survey numbers. The
  // result is the size of the solution in metres over all stored points.
  double size = 0.0;
  for (int f = 0; f < p.num_files; ++f) {
    crfx_file &file = p.files[f];
    const int b = m.file_block[f];
    file.block_offset_x = x[3 * b];
    file.block_offset_y = x[3 * b + 1];
    file.block_offset_z = x[3 * b + 2];
    for (int s = 0; s < file.num_sections; ++s) {
      crfx_section &sec = file.sections[s];
      for (int k = 0; k < sec.num_snav; ++k) {
        sec.snav_lon_offset[k] = file.block_offset_x * p.mtodeglon;
        sec.snav_lat_offset[k] = file.block_offset_y * p.mtodeglat;
        sec.snav_z_offset[k] = file.block_offset_z;
        size += file.block_offset_x * file.block_offset_x + file.block_offset_y * file.block_offset_y +
                file.block_offset_z * file.block_offset_z;
      }
    }
  }
  return std::sqrt(size);
}

void report_and_store(crfx_project &p, double final_misfit, double initial) {
  do_message_text("Outputting navigation solution...");
  char line[512];
  std::snprintf(line, sizeof(line), " > Final misfit:%12g\n > Initial misfit:%12g\n", final_misfit, initial);
  do_info_append(line, 0);
  do_info_append(" > Nav Tie Offsets (m):  id  observed  solution  error\n", 0);
  // Stores as well as prints: tie_fields writes the solved offsets and errors into the tie before
  // the line is formatted from them. It must therefore follow the last change to the nav offsets
  // and precede the save.
  each_tie(p, [&](int i, crfx_crossing &c, crfx_tie &t) {
    tie_fields(p, c, t);
    std::snprintf(line, sizeof(line),
                  " >     %4d   %10.3f %10.3f %10.3f   %10.3f %10.3f %10.3f   %10.3f %10.3f %10.3f   %10.3f\n", i,
                  t.offset_x_m, t.offset_y_m, t.offset_z_m, t.inversion_offset_x_m, t.inversion_offset_y_m,
                  t.inversion_offset_z_m, t.dx_m, t.dy_m, t.dz_m, t.sigma_m);
    do_info_append(line, 0);
  });
  do_info_append(" > Global Tie Offsets (m):  id  observed  solution  error\n", 0);
  each_global(p, [&](int f, int s, crfx_section &sec) {
    global_fields(p, sec);
    const crfx_globaltie &g = sec.globaltie;
    std::snprintf(line, sizeof(line),
                  " >     %2.2d:%2.2d:%2.2d %d   %10.3f %10.3f %10.3f   %10.3f %10.3f %10.3f   %10.3f %10.3f %10.3f\n", f,
                  s, g.snav, g.status, g.offset_x_m, g.offset_y_m, g.offset_z_m, g.inversion_offset_x_m,
                  g.inversion_offset_y_m, g.inversion_offset_z_m, g.dx_m, g.dy_m, g.dz_m);
    do_info_append(line, 0);
  });
}

// The offsets found so far into found, one value per column; returns the
// length of the full problem's right-hand side with every offset at zero
// (tie and global rows; the fixed rows then ask for nothing).
double whole_offsets(crfx_project &p, const Weights &w, int ncols, std::vector<double> &found) {
  std::fill(found.begin(), found.begin() + ncols, 0.0);
  for (int f = 0; f < p.num_files; ++f)
    for (int s = 0; s < p.files[f].num_sections; ++s) {
      const crfx_section &sec = p.files[f].sections[s];
      for (int k = 0; k < sec.num_snav; ++k) {
        const int u = sec.snav_invert_id[k];
        // Skips a point whose three columns would not all fit in the full problem, so found is not
        // written outside its range.
        if (u < 0 || 3 * u + 2 >= ncols) continue;
        found[3 * u] = sec.snav_lon_offset[k] / p.mtodeglon;
        found[3 * u + 1] = sec.snav_lat_offset[k] / p.mtodeglat;
        found[3 * u + 2] = sec.snav_z_offset[k];
      }
    }
  double sum = 0.0;
  each_tie(p, [&](int, crfx_crossing &, crfx_tie &t) {
    const double *axes[3] = {t.sigmax1, t.sigmax2, t.sigmax3};
    const double sig[3] = {t.sigmar1, t.sigmar2, t.sigmar3};
    const bool h = horizontal(t.status), v = vertical(t.status);
    for (int k = 0; k < 3; ++k) {
      // The weights and projections repeat those of build_full, with the observed offset in place
      // of the residual. If the two drifted apart, the tolerance in solve would compare lengths on
      // different scales. An x offset of 10 on axis (1, 0) with uncertainty 2 contributes 500 * 10
      // = 5000.
      const double wk = sig[k] > 0.0 ? w.tie / sig[k] : 0.0;
      const double r = k < 2 ? (h ? wk * (t.offset_x_m * axes[k][0] + t.offset_y_m * axes[k][1]) : 0.0)
                             : (v ? wk * t.offset_z_m * axes[k][2] : 0.0);
      sum += r * r;
    }
  });
  each_global(p, [&](int, int, crfx_section &sec) {
    const crfx_globaltie &g = sec.globaltie;
    auto weighted = [&](double sigma, double value) {
      const double r = (w.global > 0.0 ? w.global / sigma : w.global_const) * value;
      return r * r;
    };
    if (horizontal(g.status)) sum += weighted(g.sigma_x, g.offset_x_m) + weighted(g.sigma_y, g.offset_y_m);
    if (vertical(g.status)) sum += weighted(g.sigma_z, g.offset_z_m);
  });
  return std::sqrt(sum);
}

// Settings that distinguish the inversions sharing invert. The entry points fill it by position,
// so a new or moved field needs both of them changed.
struct Variant {
  const char *name;
  Weights weights;
  RelaxOptions relax;
  bool chunk_by_section_length;  // 25 x section_length instead of 10 x first section's distance
  bool block_fix_messages;
  double block_convergence_bias;  // < 0: no convergence line in the block summary
  bool warn_on_increase;
  double full_convergence_bias;
};

int invert(const Variant &var) {
  // Returns 1 both after a completed run and when the preconditions refuse it; 0 means that memory
  // ran out or that the solution was not finite. A caller cannot tell a refusal from success by
  // this value alone.
  crfx_project &p = crfx.project;
  if (crfx.crfx_verbose >= 2) std::fprintf(stderr, "\ndbg2  QZ function <%s> called\n", var.name);
  if (!preconditions(p)) return 1;

  std::fprintf(stderr, "\nInverting for navigation adjustment model...\n");
  do_message_show("Setting up navigation inversion...");
  Model m;
  if (var.chunk_by_section_length)
    number(p, m, [&](const crfx_file &) { return 25.0 * p.section_length; });
  else
    number(p, m, [&](const crfx_file &f) { return f.num_sections > 0 ? 10.0 * f.sections[0].distance : 0.0; });
  // Survey averages come from the observed offsets only.
  const Averages averages = survey_averages(p, m);
  // These totals size the work arrays, so they must come from the same weights as the builders
  // use; the second-difference rows are counted only if the weights ask for them.
  const Counts n = count_rows(p, m, averages, var.weights);
  int ncomponents = 0;
  const double initial = initial_misfit(p, ncomponents);

  // Everything is allocated before the first offset changes.
  std::unique_ptr<Work> work;
  std::unique_ptr<Earlier> earlier;
  try {
    work = std::make_unique<Work>(n, m);
    earlier = std::make_unique<Earlier>(p);
  } catch (const std::bad_alloc &) {
    // The offsets are still those of the earlier solution here; of the project's nav data only the
    // unknown ids have been renumbered.
    crfx.crfx_error = QZ_ERROR_NO_MEMORY;
    do_message_hide();
    return 0;
  }
  Work &wk = *work;

  // Each run starts from zero and not from the previous solution, because the observed tie offsets
  // are measured against the unadjusted navigation. Repeating an inversion with the same ties
  // therefore does not pile up corrections.
  for (int f = 0; f < p.num_files; ++f) {
    crfx_file &file = p.files[f];
    file.block = m.file_block[f];
    file.block_offset_x = file.block_offset_y = file.block_offset_z = 0.0;
    for (int s = 0; s < file.num_sections; ++s) {
      crfx_section &sec = file.sections[s];
      for (int k = 0; k < sec.num_snav; ++k) sec.snav_lon_offset[k] = sec.snav_lat_offset[k] = sec.snav_z_offset[k] = 0;
    }
  }
  p.num_surveys = m.nblock;
  double previous = initial, final_misfit = initial;

  if (m.nblock > 1) print_survey_table(m, averages);
  print_preparation(m, n);
  // With one survey there is nothing to shift relative to anything else, so the offsets stay at
  // zero and the relaxation starts from there.
  if (m.nblock > 1) {
    const int rows = build_survey(m, averages, var.weights, wk.A, wk.b, n, var.block_fix_messages);
    std::fprintf(stderr,
                 "\nAbout to call LSQR for preliminary block solution   rows: %d cols: %d  (expected rows:%d cols:%d)\n",
                 rows, n.ncols_ba, n.nrows_ba, n.ncols_ba);
    solve(wk, n.nrows_ba, n.ncols_ba);
    // The solution goes into the nav offsets at once, because the relaxation and the full problem
    // both measure their residuals from them.
    const double size = apply_survey_solution(p, m, wk.x);
    for (int b = 0; b < m.nblock; ++b)
      std::fprintf(stderr, "block[%d]:  block_offset_x:%f block_offset_y:%f block_offset_z:%f\n", b, wk.x[3 * b],
                   wk.x[3 * b + 1], wk.x[3 * b + 2]);
    final_misfit = current_misfit(p);
    std::fprintf(stderr,
                 "\nBlock inversion:\n > Solution size:        %12g\n > Total solution size:  %12g\n > Initial misfit:  "
                 "     %12g\n > Previous misfit:      %12g\n > Final misfit:         %12g\n",
                 size, size, initial, initial, final_misfit);
    if (var.block_convergence_bias >= 0.0)
      std::fprintf(stderr, " > Convergence:          %12g\n",
                   (initial > 0 ? (initial - final_misfit) / initial : 0.0) + var.block_convergence_bias);
  }

  // Without any residual component there is nothing to relax.
  if (ncomponents > 0) relax(p, m, var.relax, initial, previous, final_misfit);
  do_message_text("Completed chunk inversion...");

  do_message_text("Performing navigation inversion iteration 1 of 1...");
  const double S = std::pow(10.0, p.smoothing) / 100.0;
  if (var.full_convergence_bias > 0.0)
    std::fprintf(stderr,
                 "\n----------\n\nPreparing inversion iteration %d with smoothing %f ==> %f\n\t\trows: %d %d  cols: %d "
                 "%d\n",
                 0, p.smoothing, S, n.nrows, n.nrows, n.ncols, n.ncols);
  else
    std::fprintf(stderr,
                 "\n----------\n\nPreparing inversion iteration %d of %d with smoothing %f ==> %f\n\t\trows: %d %d  "
                 "cols: %d %d\n",
                 0, 1, p.smoothing, S, n.nrows, n.nrows, n.ncols, n.ncols);
  Misfit before;
  // Built after the relaxation, so the rows hold only what is still left to correct. The arrays of
  // the survey problem are reused; its solution is already in the project and its matrix is no
  // longer needed.
  const int rows = build_full(p, m, var.weights, wk.A, wk.b, n, before, true);
  previous = before.value();
  std::fprintf(stderr, "\nAbout to call LSQR rows: %d %d %d  cols: %d %d\n", n.nrows, n.nrows, rows, n.ncols, n.ncols);
  // Computing the whole right-hand side also fills wk.found, which solve reads for its tolerance.
  // Both describe the offsets before this correction is added.
  solve(wk, n.nrows, n.ncols, whole_offsets(p, var.weights, n.ncols, wk.found));
  // Done while x still holds corrections, before they are added. Untied points thus share the
  // correction of their tied neighbours and keep what the relaxation gave them.
  fill_untied(m, wk.x);
  double size = 0.0;
  for (int f = 0; f < p.num_files; ++f)
    for (int s = 0; s < p.files[f].num_sections; ++s) {
      crfx_section &sec = p.files[f].sections[s];
      for (int k = 0; k < sec.num_snav; ++k) {
        const int u = sec.snav_invert_id[k];
        const double x = wk.x[3 * u], y = wk.x[3 * u + 1], z = wk.x[3 * u + 2];
        sec.snav_lon_offset[k] += x * p.mtodeglon;
        sec.snav_lat_offset[k] += y * p.mtodeglat;
        sec.snav_z_offset[k] += z;
        size += x * x + y * y + z * z;
      }
    }
  final_misfit = current_misfit(p);
  // Signed here, unlike in relax: positive when the misfit fell and negative when it rose. A fall
  // from 10 to 8 gives 0.2. The variant's bias is added only if it is positive.
  const double convergence =
      (previous > 0.0 ? (previous - final_misfit) / previous : 0.0) + std::max(var.full_convergence_bias, 0.0);
  std::fprintf(stderr,
               "\nIteration %d:\n > Solution size:        %12g\n > Total solution size:  %12g\n > Initial misfit:      "
               " %12g\n > Previous misfit:      %12g\n > Final misfit:         %12g\n > Convergence:          %12g\n",
               0, std::sqrt(size), total_size(p), initial, previous, final_misfit, convergence);
  if (var.warn_on_increase && convergence < 0.0)
    std::fprintf(stderr, "WARNING: Inversion iteration terminated because misfit has increased!\n");
  // Placed before the tie fields, the statuses and the save, so a failed solution reaches none of
  // them.
  if (!keep_solution(p, *earlier)) return 0;
  do_message_text("Completed inversion...");

  report_and_store(p, final_misfit, initial);
  // The model now matches the ties, while a grid or plot made from the earlier offsets no longer
  // does. The statuses are set ahead of save_project, which writes the open project.
  p.inversion_status = CRFX_MODEL_CURRENT;
  p.modelplot_uptodate = 0;
  p.grid_status = CRFX_MODEL_OUTOFDATE;
  crossfix::save_project();
  do_message_hide();
  if (crfx.crfx_verbose >= 2) std::fprintf(stderr, "\ndbg2  QZ function <%s> completed\n", var.name);
  return 1;
}

}  // namespace

extern "C" void crossfix_invert_dump_systems(const char *dir) {
  // A null directory turns dumping off. The numbering starts again at 0, so calling this twice
  // with one directory overwrites the earlier dumps.
  g_dump_dir = dir != nullptr ? dir : "";
  g_dump_count = 0;
}

// The default inversion. The function has C linkage, so no exception may leave it: whatever
// escapes invert, including an allocation failure outside its own handler, ends here and is
// reported as lack of memory.
extern "C" int crossfix_invertnav(void) try {
  RelaxOptions r;
  // Ends the relaxation once a step is no more than a thousandth of the total offset size, since
  // the full solution that follows handles the remainder.
  r.min_change = 1.0e-3;
  const Variant v{"crossfix_invertnav", Weights{}, r, false, false, -1.0, true, 0.0};
  return invert(v);
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

namespace {

// Misfit of the single-pass inversion: three components per tie, a
// component the mode does not count taking the observed value 0.
double old_misfit(crfx_project &p, bool survey_relative_initial, int &n) {
  double sum = 0.0;
  n = 0;
  each_tie(p, [&](int, crfx_crossing &c, crfx_tie &t) {
    const crfx_section &s1 = section_of(p, c.file_id_1, c.section_1), &s2 = section_of(p, c.file_id_2, c.section_2);
    const bool h = horizontal(t.status), v = vertical(t.status);
    double dx = 0, dy = 0, dz = 0;
    // This form works from the files' survey offsets alone, so it can be called before they are
    // copied to the nav points. The other form reads the nav offsets and belongs after the final
    // solution.
    if (survey_relative_initial) {
      const crfx_file &f1 = p.files[c.file_id_1], &f2 = p.files[c.file_id_2];
      dx = f2.block_offset_x - f1.block_offset_x;
      dy = f2.block_offset_y - f1.block_offset_y;
      dz = f2.block_offset_z - f1.block_offset_z;
      const double rx = h ? t.offset_x_m - dx : 0.0, ry = h ? t.offset_y_m - dy : 0.0, rz = v ? t.offset_z_m - dz : 0.0;
      sum += rx * rx + ry * ry + rz * rz;
    } else {
      dx = (s2.snav_lon_offset[t.snav_2] - s1.snav_lon_offset[t.snav_1]) / p.mtodeglon;
      dy = (s2.snav_lat_offset[t.snav_2] - s1.snav_lat_offset[t.snav_1]) / p.mtodeglat;
      dz = s2.snav_z_offset[t.snav_2] - s1.snav_z_offset[t.snav_1];
      const double rx = (h ? t.offset_x_m : 0.0) - dx, ry = (h ? t.offset_y_m : 0.0) - dy,
                   rz = (v ? t.offset_z_m : 0.0) - dz;
      sum += rx * rx + ry * ry + rz * rz;
    }
    n += 3;
  });
  each_global(p, [&](int, int, crfx_section &sec) {
    const crfx_globaltie &g = sec.globaltie;
    // For the initial value a global tie counts with its full observed offset, and for the final
    // one with what the nav offsets leave of it.
    Residual r = survey_relative_initial ? Residual{g.offset_x_m, g.offset_y_m, g.offset_z_m,
                                                    horizontal(g.status), vertical(g.status)}
                                         : global_residual(p, sec);
    if (r.h) {
      sum += r.x * r.x + r.y * r.y;
      n += 2;
    }
    if (r.v) {
      sum += r.z * r.z;
      n += 1;
    }
  });
  return n > 0 ? std::sqrt(sum / n) : 0.0;
}

}  // namespace

// The single-pass inversion: survey averages, then one full problem of
// corrections relative to them with light weights and first differences.
extern "C" int crossfix_invertnav_old(void) try {
  crfx_project &p = crfx.project;
  if (crfx.crfx_verbose >= 2) std::fprintf(stderr, "\ndbg2  QZ function <%s> called\n", "crossfix_invertnav_old");
  if (!preconditions(p)) return 1;
  std::fprintf(stderr, "\nInverting for navigation adjustment model...\n");
  do_message_show("Setting up navigation inversion...");
  Weights w;
  // Ties weigh 1 / uncertainty and global ties a constant 10 whatever their uncertainty. All
  // weights are far smaller than the defaults, and what matters to the result is their ratio to
  // each other.
  w.tie = 1.0;
  w.global = 0.0;
  w.global_const = 10.0;
  w.fixed = 10.0;
  w.diff = 1.0;
  w.poor = 1.0;
  w.vertical = 1.0;
  w.second = false;
  w.survey = 1.0;
  Model m;
  number(p, m, [&](const crfx_file &f) { return f.num_sections > 0 ? 10.0 * f.sections[0].distance : 0.0; });
  const Averages averages = survey_averages(p, m);
  const Counts n = count_rows(p, m, averages, w);
  std::unique_ptr<Work> work;
  try {
    work = std::make_unique<Work>(n, m);
  } catch (const std::bad_alloc &) {
    crfx.crfx_error = QZ_ERROR_NO_MEMORY;
    do_message_hide();
    return 0;
  }
  Work &wk = *work;
  for (int f = 0; f < p.num_files; ++f) {
    p.files[f].block = m.file_block[f];
    p.files[f].block_offset_x = p.files[f].block_offset_y = p.files[f].block_offset_z = 0.0;
  }
  p.num_surveys = m.nblock;
  if (m.nblock > 1) print_survey_table(m, averages);
  print_preparation(m, n);
  if (m.nblock > 1) {
    const int rows = build_survey(m, averages, w, wk.A, wk.b, n, false);
    std::fprintf(stderr,
                 "\nAbout to call LSQR for preliminary block solution   rows: %d cols: %d  (expected rows:%d cols:%d)\n",
                 rows, n.ncols_ba, n.nrows_ba, n.ncols_ba);
    solve(wk, n.nrows_ba, n.ncols_ba);
    for (int f = 0; f < p.num_files; ++f) {
      const int b = m.file_block[f];
      p.files[f].block_offset_x = wk.x[3 * b];
      p.files[f].block_offset_y = wk.x[3 * b + 1];
      p.files[f].block_offset_z = wk.x[3 * b + 2];
    }
    for (int b = 0; b < m.nblock; ++b)
      std::fprintf(stderr, "block[%d]:  block_offset_x:%f block_offset_y:%f block_offset_z:%f\n", b, wk.x[3 * b],
                   wk.x[3 * b + 1], wk.x[3 * b + 2]);
  }
  int ncomponents = 0;
  // Taken while only the survey offsets are known; with a single survey these are zero, and the
  // tie part is then the observed offsets themselves.
  const double initial = old_misfit(p, true, ncomponents);
  // With the nav offsets at the survey offsets the residuals of the rows
  // are those relative to the surveys, and the solution adds to them.
  std::vector<double> zero(3 * std::max(m.nblock, 1), 0.0);
  // Gathers the survey offsets back into one list ordered by survey, the form that
  // apply_survey_solution takes. Files of the same survey write the same values. With a single
  // survey the list is all zeros, which clears the nav offsets left by an earlier run.
  for (int f = 0; f < p.num_files; ++f) {
    const int b = m.file_block[f];
    zero[3 * b] = p.files[f].block_offset_x;
    zero[3 * b + 1] = p.files[f].block_offset_y;
    zero[3 * b + 2] = p.files[f].block_offset_z;
  }
  apply_survey_solution(p, m, zero);
  const double S = std::pow(10.0, p.smoothing) / 100.0;
  (void)S;
  Misfit before;
  const int rows = build_full(p, m, w, wk.A, wk.b, n, before, true);
  std::fprintf(stderr, "\nAbout to call LSQR rows: %d %d %d  cols: %d %d\n", n.nrows, n.nrows, rows, n.ncols, n.ncols);
  // Without a third length the solver runs on the unscaled columns with its fixed tolerance. No
  // relaxation comes before it, and the solution is added below without filling untied points from
  // their neighbours.
  solve(wk, n.nrows, n.ncols);
  for (int f = 0; f < p.num_files; ++f)
    for (int s = 0; s < p.files[f].num_sections; ++s) {
      crfx_section &sec = p.files[f].sections[s];
      for (int k = 0; k < sec.num_snav; ++k) {
        const int u = sec.snav_invert_id[k];
        sec.snav_lon_offset[k] += wk.x[3 * u] * p.mtodeglon;
        sec.snav_lat_offset[k] += wk.x[3 * u + 1] * p.mtodeglat;
        sec.snav_z_offset[k] += wk.x[3 * u + 2];
      }
    }
  int nfinal = 0;
  const double final_misfit = old_misfit(p, false, nfinal);
  do_message_text("Completed inversion...");
  report_and_store(p, final_misfit, initial);
  p.inversion_status = CRFX_MODEL_CURRENT;
  p.grid_status = CRFX_MODEL_OUTOFDATE;
  crossfix::save_project();
  do_message_hide();
  return 1;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

// Runs the common sequence with coarser relaxation settings and without second differences. As in
// the other entry points, any exception is turned into an error code before it can reach a C
// caller.
extern "C" int crossfix_invertnavold20200525(void) try {
  Weights w;
  w.second = false;
  RelaxOptions r;
  // Together with the bias of 0.98 set below, a threshold of 1 means that the loop goes on while
  // the misfit changes by more than 2 percent per step, for at most 100 steps.
  r.threshold = 1.0;
  r.max_iterations = 100;
  // With the scale of 0.01 a global tie moves its chunk by 5 percent of its residual in each step,
  // while a tie that moves one end alone gives 1 percent.
  r.global_factor = 5.0;
  r.continuity_rules = false;
  r.scale = 0.01;
  r.smooth = 0.05;
  r.convergence_bias = 0.98;
  r.old_messages = true;
  const Variant v{"crossfix_invertnavold20200525", w, r, true, true, 0.9, false, 0.98};
  return invert(v);
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

namespace crossfix {

// The survey-average solution of the vertical adjustment: survey numbers
// and the files' survey offsets; the nav offsets are left alone. False
// when the preconditions refuse the run.
bool solve_survey_offsets() {
  crfx_project &p = crfx.project;
  // False can also mean that memory ran out; crfx_error is then set and the survey offsets have
  // already been cleared. On success the progress message is left on display.
  if (!preconditions(p)) return false;
  std::fprintf(stderr, "\nInverting for navigation adjustment model...\n");
  do_message_show("Setting up navigation inversion...");
  Model m;
  number(p, m, [&](const crfx_file &f) { return f.num_sections > 0 ? 10.0 * f.sections[0].distance : 0.0; });
  // Cleared before solving, so with a single survey, where no system is solved, the files end with
  // zero survey offsets and not with those of an earlier run.
  for (int f = 0; f < p.num_files; ++f) {
    p.files[f].block = m.file_block[f];
    p.files[f].block_offset_x = p.files[f].block_offset_y = p.files[f].block_offset_z = 0.0;
  }
  p.num_surveys = m.nblock;
  Weights w;
  w.survey = 1.0;
  const Averages averages = survey_averages(p, m);
  Counts n = count_rows(p, m, averages, w);
  // The printed counts of this operation: one row per counted component.
  n.ntie = n.nglobal = n.nfixed = n.nsmooth = 0;
  each_tie(p, [&](int, crfx_crossing &, crfx_tie &t) {
    n.ntie += t.status == CRFX_TIE_XYZ ? 3 : t.status == CRFX_TIE_XY ? 2 : t.status == CRFX_TIE_Z ? 1 : 0;
  });
  int npoints = 0;
  for (int f = 0; f < p.num_files; ++f) {
    const int st = p.files[f].status;
    const int per = st == CRFX_FILE_FIXED ? 3 : st == CRFX_FILE_FIXEDXY ? 2 : st == CRFX_FILE_FIXEDZ ? 1 : 0;
    for (int s = 0; s < p.files[f].num_sections; ++s) {
      const crfx_section &sec = p.files[f].sections[s];
      const int g = sec.globaltie.status;
      n.nglobal += g == CRFX_TIE_XYZ ? 3 : g == CRFX_TIE_XY ? 2 : g == CRFX_TIE_Z ? 1 : 0;
      n.nfixed += per;
      npoints += sec.num_snav - (sec.continuity == 1 ? 0 : 1);
    }
  }
  n.nsmooth = 3 * (npoints - 1);
  n.nrows = n.ntie + n.nglobal + n.nfixed + n.nsmooth;
  if (m.nblock <= 1) {
    n.nblockties = n.nblockglobalties = 0;
    n.nrows_ba = 3;
  }
  if (m.nblock > 1) print_survey_table(m, averages);
  print_preparation(m, n);
  std::unique_ptr<Work> work;
  try {
    work = std::make_unique<Work>(n, m);
  } catch (const std::bad_alloc &) {
    crfx.crfx_error = QZ_ERROR_NO_MEMORY;
    do_message_hide();
    return false;
  }
  Work &wk = *work;
  if (m.nblock > 1) {
    build_survey(m, averages, w, wk.A, wk.b, n, false);
    // A plain solve, since the survey problem starts from zero and has no offsets found earlier to
    // measure against.
    solve(wk, n.nrows_ba, n.ncols_ba);
    for (int f = 0; f < p.num_files; ++f) {
      const int b = m.file_block[f];
      p.files[f].block_offset_x = wk.x[3 * b];
      p.files[f].block_offset_y = wk.x[3 * b + 1];
      p.files[f].block_offset_z = wk.x[3 * b + 2];
    }
    for (int b = 0; b < m.nblock; ++b)
      std::fprintf(stderr, "block[%d]:  block_offset_x:%f block_offset_y:%f block_offset_z:%f\n", b, wk.x[3 * b],
                   wk.x[3 * b + 1], wk.x[3 * b + 2]);
  }
  return true;
}

// Tests only: numbers the open project and builds the survey-average
// (problem 0) or full (problem 1) rows from its current offsets, as the
// inversion hands them to the solver.
int invert_rows_for_test(int problem, crfx_sparse_matrix &A, std::vector<double> &b) {
  crfx_project &p = crfx.project;
  Model m;
  // Numbering writes the unknown ids into the open project even in this test path, while the
  // offsets themselves are only read.
  number(p, m, [&](const crfx_file &f) { return f.num_sections > 0 ? 10.0 * f.sections[0].distance : 0.0; });
  const Weights w;
  const Averages averages = survey_averages(p, m);
  const Counts n = count_rows(p, m, averages, w);
  Work wk(n, m);
  Misfit before;
  const int rows = problem == 0 ? build_survey(m, averages, w, wk.A, wk.b, n, false)
                                : build_full(p, m, w, wk.A, wk.b, n, before, false);
  A = wk.A;
  // The right-hand side is cut to the rows built, but the matrix keeps the full allocated arrays.
  // Its valid part is given by the returned row count together with start and nia.
  b.assign(wk.b.begin(), wk.b.begin() + rows);
  return rows;
}

}  // namespace crossfix
