/* geomkit: the auxiliary geometry library of the navigation adjustment.
 *
 * - qzlsqr_lsqr: sparse least squares (LSQR iteration) through a
 *   caller-supplied matrix-vector product.
 * - The contour swath: a section's soundings, their Delaunay triangulation
 *   (qz_triangulate) and contours drawn through five plot callbacks
 *   (qz_contour).
 * - qz_read_gmt_grd: netCDF grids in both the current (x, y, z[y][x]) and
 *   the older (x_range, y_range, z_range, spacing, dimension, z) layout.
 *
 * Swath functions take verbose first and error last and return 1 on
 * success, 0 on failure, with the error codes of sonarcore/qz_status.h.
 */
#ifndef GEOMKIT_H
#define GEOMKIT_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------- LSQR */

/* mode 1: y += A x (y has m elements); mode 2: x += A' y. */
typedef void (*qzlsqr_aprod)(int mode, int m, int n, double x[], double y[], void *usrwrk);

/* Solves min ||A x - u|| (damp 0) or min ||[A; damp I] x - [u; 0]||.
 * u (m) holds the right-hand side and is overwritten; v, w (n) are scratch;
 * x (n) receives the solution; se (n), when not null, the standard-error
 * estimates. Stops on the atol/btol tests, on the condition estimate
 * reaching conlim (0: no limit) or after itnlim iterations.
 * istop: 0 x = 0 is the solution, 1 A x = u within atol/btol, 2 least-squares
 * solution within atol, 3 condition limit, 4-6 as 1-3 at machine precision,
 * 7 iteration limit. nout, when not null, gets a short log. */
void qzlsqr_lsqr(int m, int n, qzlsqr_aprod aprod, double damp, void *usrwrk, double *u, double *v, double *w,
                 double *x, double *se, double atol, double btol, double conlim, int itnlim, FILE *nout, int *istop,
                 int *itn, double *anorm, double *acond, double *rnorm, double *arnorm, double *xnorm);

/* ------------------------------------------------------- contour swath */

typedef void (*qz_contour_plot_f)(double x, double y, int ipen);
typedef void (*qz_contour_newpen_f)(int icolor);
typedef void (*qz_contour_setline_f)(int linewidth);
/* s[0..3]: offsets of left, centre, right justification and the width. */
typedef void (*qz_contour_justify_f)(double height, char *string, double *s);
typedef void (*qz_contour_plot_string_f)(double x, double y, double hgt, double angle, char *label);

struct qz_contour_ping {
  double time_d;
  double navlon, navlat, heading;
  int beams_bath;       /* beams in use */
  int beams_bath_alloc; /* capacity of the four arrays */
  char *beamflag;       /* bit 0 set: not a sounding */
  double *bath;         /* depth, m */
  double *bathlon, *bathlat;
};

/* Triangles: twelve integers each, kept as four arrays of three.
 *   iv[k][t]  vertex k of triangle t (point index), counter-clockwise in
 *             the local metric frame (east, north);
 *   ct[k][t]  the triangle across the edge from vertex k to vertex k+1
 *             (mod 3), -1 on the boundary;
 *   cs[k][t]  that edge's index in the neighbour (-1 on the boundary);
 *   ed[k][t]  0 (reserved).
 * Point tag: 1 on the boundary of the triangulation, else 0.
 * triangle_scale: 0 keeps every Delaunay triangle; above 0 drops those
 * whose longest edge exceeds triangle_scale times the median edge, so no
 * contour crosses a gap in the data. */
struct qz_contour_struct {
  int npings;
  int npings_max;
  int beams_bath;
  struct qz_contour_ping *pings;

  double contour_int, color_int, tick_int, label_int; /* intervals: depth m, depth m, along-contour m, along-contour m */
  double tick_len, label_hgt, label_spacing;          /* plot units */
  int ncolor;
  int contour_algorithm, plot_contours, plot_triangles, plot_track, plot_name, plot_pingnumber;

  double triangle_scale;
  double bath_min, bath_max;

  int npts, npts_alloc;
  int *edge;   /* point tag */
  int *pingid; /* ping index of each point */
  int *beamid; /* beam index of each point */
  double *x, *y, *z;

  int ntri, ntri_alloc;
  int *iv[3], *ct[3], *cs[3], *ed[3];

  qz_contour_plot_f plot;
  qz_contour_newpen_f newpen;
  qz_contour_setline_f setline;
  qz_contour_justify_f justify_string;
  qz_contour_plot_string_f plot_string;
};

int qz_contour_init(int verbose, struct qz_contour_struct **swath, int npings_max, int beams_bath,
                    int contour_algorithm, int plot_contours, int plot_triangles, int plot_track, int plot_name,
                    int plot_pingnumber, double contour_int, double color_int, double tick_int, double label_int,
                    double tick_len, double label_hgt, double label_spacing, int ncolor, int ncontour,
                    double *level_list, int *label_list, int *tick_list, double time_tick_int, double time_annot_int,
                    double date_annot_int, double time_tick_len, double name_hgt, int pingnumber_tick_int,
                    int pingnumber_annot_int, double pingnumber_tick_len, qz_contour_plot_f plot,
                    qz_contour_newpen_f newpen, qz_contour_setline_f setline, qz_contour_justify_f justify_string,
                    qz_contour_plot_string_f plot_string, int *error);
int qz_contour_deall(int verbose, struct qz_contour_struct *swath, int *error);

/* Grows the point (npts) or triangle (ntri) arrays to at least n; 0 and
 * QZ_ERROR_NO_MEMORY when that fails. */
int qz_contour_alloc_points(int verbose, struct qz_contour_struct *swath, int n, int *error);
int qz_contour_alloc_triangles(int verbose, struct qz_contour_struct *swath, int n, int *error);
/* Grows one ping's four beam arrays to at least n beams. */
int qz_contour_alloc_beams(int verbose, struct qz_contour_struct *swath, int ping, int n, int *error);

int qz_triangulate(int verbose, struct qz_contour_struct *swath, int *error);
int qz_contour(int verbose, struct qz_contour_struct *swath, int *error);

/* ---------------------------------------------------------- GMT grids */

/* No-data value of the grids read: NaN nodes, and nodes holding the z
 * variable's _FillValue or missing_value or lying outside its valid_range,
 * become this. */
#define QZ_GRD_NODATA (-9999999.0f)

/* Reads a netCDF grid. Nodes are in column-major order from the south-west
 * corner: node (i, j), column i along x and row j along y, is
 * data[i * n_rows + j]. xmin..ymax are the outer nodes' positions (pixel
 * registration gives the cell centres). Values are the stored ones times
 * the z variable's scale_factor plus its add_offset. The projection is mode
 * 1 with the well-known text of the CF grid_mapping variable that z names
 * (its crs_wkt or spatial_ref), else of a global "projection" text
 * attribute; mode 0, "Geographic", without either or when the text names a
 * geographic system (grid_projection_id holds 1024 bytes; a longer text
 * fails). The data array comes from qz_mallocd and is the caller's to
 * release with qz_freed. */
int qz_read_gmt_grd(int verbose, const char *grdfile, int *grid_projection_mode, char *grid_projection_id,
                    float *nodatavalue, int *nxy, int *n_columns, int *n_rows, double *min, double *max, double *xmin,
                    double *xmax, double *ymin, double *ymax, double *dx, double *dy, float **data, int *error);

#ifdef __cplusplus
}
#endif

#endif
