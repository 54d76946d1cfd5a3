/* gridscope: 3-D views of grids with shared overlays.
 *
 * The view library keeps ten view slots (instances 0 to 9) and one shared
 * overlay record. Hosts reach a view's data record through
 * gridscope_getdataptr and the shared record through gridscope_getsharedptr.
 * The shared record is read and written by address by other programs, so
 * its layout is fixed: natural alignment, fields in the order below. */
#ifndef GRIDSCOPE_GRIDSCOPE_H
#define GRIDSCOPE_GRIDSCOPE_H

#include <stddef.h>

#include "sonarcore/qz_define.h"

#define GRIDSCOPE_NVIEWS 10
#define GRIDSCOPE_TEXT_LENGTH 1024
#define GRIDSCOPE_NPICKNOTIFY 8
#define GRIDSCOPE_NACTIONS 25

QZ_EXTERN_C_BEGIN

/* Drawing resolutions. */
enum gridscope_rez { GRIDSCOPE_REZ_NONE = 0, GRIDSCOPE_REZ_LOW = 1, GRIDSCOPE_REZ_HIGH = 2, GRIDSCOPE_REZ_FULL = 3 };

/* Pick types; the notify of type t sits at gridscope_pick_notify[t - 1].
 * The eighth slot (vector picks) has no setter. */
enum gridscope_picktype {
  GRIDSCOPE_PICK_ONEPOINT = 1,
  GRIDSCOPE_PICK_TWOPOINT = 2,
  GRIDSCOPE_PICK_AREA = 3,
  GRIDSCOPE_PICK_REGION = 4,
  GRIDSCOPE_PICK_SITE = 5,
  GRIDSCOPE_PICK_ROUTE = 6,
  GRIDSCOPE_PICK_NAV = 7,
  GRIDSCOPE_PICK_VECTOR = 8
};

/* Overlay colour indices: the twelve entries of the overlay colour table. */
enum gridscope_color {
  GRIDSCOPE_COLOR_BLACK = 0,
  GRIDSCOPE_COLOR_WHITE = 1,
  GRIDSCOPE_COLOR_RED = 2,
  GRIDSCOPE_COLOR_YELLOW = 3,
  GRIDSCOPE_COLOR_GREEN = 4,
  GRIDSCOPE_COLOR_BLUEGREEN = 5,
  GRIDSCOPE_COLOR_BLUE = 6,
  GRIDSCOPE_COLOR_PURPLE = 7,
  GRIDSCOPE_COLOR_ORANGE = 8,
  GRIDSCOPE_COLOR_LIGHTGREY = 9,
  GRIDSCOPE_COLOR_DARKGREY = 10,
  GRIDSCOPE_COLOR_BROWN = 11,
  GRIDSCOPE_NCOLORS = 12
};

typedef void (*gridscope_instance_notify)(size_t instance);
typedef void (*gridscope_void_notify)(void);

/* A point seen by all views: one grid and one display coordinate per view. */
typedef struct {
  double xgrid[GRIDSCOPE_NVIEWS];
  double ygrid[GRIDSCOPE_NVIEWS];
  double xlon;
  double ylat;
  double zdata;
  double xdisplay[GRIDSCOPE_NVIEWS];
  double ydisplay[GRIDSCOPE_NVIEWS];
  double zdisplay[GRIDSCOPE_NVIEWS];
} gridscope_pointw;

typedef struct {
  gridscope_pointw endpoints[2];
  int nls;
  int nls_alloc;
  gridscope_pointw *lspoints; /* owned by the segment */
} gridscope_linesegmentw;

typedef struct {
  gridscope_pointw point;
  int color;
  int size;
  char name[GRIDSCOPE_TEXT_LENGTH];
} gridscope_site;

typedef struct {
  int color;
  int size;
  int editmode;
  char name[GRIDSCOPE_TEXT_LENGTH];
  double distancelateral;
  double distancetopo;
  int npoints;
  int npoints_alloc;
  int nroutepoint;
  int *waypoint;
  double *distlateral;
  double *distovertopo;
  gridscope_pointw *points;
  gridscope_linesegmentw *segments;
} gridscope_route;

/* A navigation track point's position. Track points are many, so their
 * grid and display coordinates are kept per view by the track (views,
 * drapeviews below), and only for the views that hold the track. */
typedef struct {
  double xlon;
  double ylat;
  double zdata;
} gridscope_navpos;

typedef struct {
  int draped;
  int selected;
  double time_d;
  double heading;
  double speed;
  gridscope_navpos point;
  gridscope_navpos pointport;
  gridscope_navpos pointcntr;
  gridscope_navpos pointstbd;
  int line;
  int shot;
  int cdp;
} gridscope_navpoint;

/* Index of each position of a track point in gridscope_navview. */
enum gridscope_navposition {
  GRIDSCOPE_NAV_POINT = 0,
  GRIDSCOPE_NAV_PORT = 1,
  GRIDSCOPE_NAV_CNTR = 2,
  GRIDSCOPE_NAV_STBD = 3
};

/* One view's coordinates of a track point: the grid position of point
 * (pointcntr lies at the same place) and the display positions of all four. */
typedef struct {
  double xgrid;
  double ygrid;
  double xdisplay[4];
  double ydisplay[4];
  double zdisplay[4];
} gridscope_navview;

/* One view's coordinates of a draped point of a track. */
typedef struct {
  double xgrid;
  double ygrid;
  double xdisplay;
  double ydisplay;
  double zdisplay;
} gridscope_navdrapeview;

/* Segment j joins the pointcntr of points j and j + 1; its nls draped
 * points, both ends included, are drape[first] to drape[first + nls - 1]. */
typedef struct {
  int first;
  int nls;
} gridscope_navsegment;

typedef struct {
  int color;
  int size;
  char name[GRIDSCOPE_TEXT_LENGTH];
  int pathstatus;
  char pathraw[GRIDSCOPE_TEXT_LENGTH];
  char pathprocessed[GRIDSCOPE_TEXT_LENGTH];
  int format;
  int swathbounds;
  int line;
  int shot;
  int cdp;
  int decimation;
  int npoints;
  int npoints_alloc;
  int nselected;
  gridscope_navpoint *navpts;
  gridscope_navsegment *segments;
  int ndrape;       /* draped points of all segments */
  int ndrape_alloc; /* capacity of drape and of every drapeviews entry */
  gridscope_navpos *drape;
  /* Per view, null for a view that does not hold the track: views[v] has
   * npoints_alloc entries, drapeviews[v] ndrape_alloc. */
  gridscope_navview *views[GRIDSCOPE_NVIEWS];
  gridscope_navdrapeview *drapeviews[GRIDSCOPE_NVIEWS];
} gridscope_nav;

typedef struct {
  int draped;
  int selected;
  gridscope_pointw point;
  double data;
} gridscope_vectorpoint;

typedef struct {
  int color;
  int size;
  char name[GRIDSCOPE_TEXT_LENGTH];
  int format;
  int npoints;
  int npoints_alloc;
  int nselected;
  double datamin;
  double datamax;
  gridscope_vectorpoint *vectorpts;
  gridscope_linesegmentw *segments;
} gridscope_vector;

typedef struct {
  int nselected;
  gridscope_pointw endpoints[2];
  gridscope_pointw marker_points[8];
  gridscope_linesegmentw segment;
  gridscope_linesegmentw marker_segments[4];
} gridscope_navpickw;

typedef struct {
  gridscope_navpickw navpick;
  int site_mode;
  int nsite;
  int nsite_alloc;
  int site_selected;
  gridscope_site *sites;
  int route_mode;
  int nroute;
  int nroute_alloc;
  int route_selected;
  int route_point_selected;
  gridscope_route *routes;
  int nav_mode;
  int nnav;
  int nnav_alloc;
  int nav_selected[2];
  int nav_point_selected[2];
  int nav_selected_pair[2];
  gridscope_nav *navs;
  int vector_mode;
  int nvector;
  int nvector_alloc;
  int vector_selected;
  int vector_point_selected;
  gridscope_vector *vectors;
} gridscope_shared;

/* Per-view point and segment: coordinates of one view only. */
typedef struct {
  double xgrid;
  double ygrid;
  double xlon;
  double ylat;
  double zdata;
  double xdisplay;
  double ydisplay;
  double zdisplay;
} gridscope_point;

typedef struct {
  gridscope_point endpoints[2];
  int nls;
  int nls_alloc;
  gridscope_point *lspoints; /* owned by the segment */
} gridscope_linesegment;

typedef struct {
  int boundary;
  double xgrid;
  double ygrid;
  double xlon;
  double ylat;
  double zdata;
  double distance;
  double distovertopo;
  double xdisplay;
  double ydisplay;
  double navprofile_depth;
  double navprofile_time_d;
  double slope;
  double bearing;
} gridscope_profilepoint;

typedef struct {
  int npoints;
  double range;
  double bearing;
  gridscope_point endpoints[2];
  gridscope_point marker_points[8];
  gridscope_linesegment segment;
  gridscope_linesegment marker_segments[4];
} gridscope_pointpick;

typedef struct {
  int status;
  int pickstage;
  double width;
  double length;
  double bearing;
  gridscope_point endpoints[2];
  gridscope_linesegment segment;
  gridscope_point corner_points[4];
  gridscope_linesegment segments[4];
} gridscope_areapick;

typedef struct {
  int status;
  int pickstage;
  double width;
  double height;
  gridscope_point corner_points[4];
  gridscope_linesegment segments[4];
} gridscope_regionpick;

typedef struct {
  int source;
  char source_name[GRIDSCOPE_TEXT_LENGTH];
  double length;
  double zmin;
  double zmax;
  int npoints;
  int npoints_alloc;
  gridscope_profilepoint *points;
} gridscope_profile;

/* The data of one view. */
typedef struct {
  gridscope_instance_notify gridscope_dismiss_notify;
  /* index t - 1 for pick type t (1 to 8) */
  gridscope_instance_notify gridscope_pick_notify[GRIDSCOPE_NPICKNOTIFY];
  gridscope_void_notify gridscope_sensitivity_notify;
  gridscope_instance_notify gridscope_colorchange_notify;

  int active;
  char title[GRIDSCOPE_TEXT_LENGTH];
  int xo;
  int yo;
  int width;
  int height;
  int lorez_dimension;
  int hirez_dimension;
  int lorez_navdecimate;
  int hirez_navdecimate;
  int profile_area_width;
  int profile_area_height;

  int display_mode;
  int mouse_mode;
  int grid_mode;
  int grid_contour_mode;
  int primary_histogram;
  int primaryslope_histogram;
  int secondary_histogram;
  int primary_colortable;
  int primary_colortable_mode;
  double primary_colortable_min;
  double primary_colortable_max;
  int primary_shade_mode;
  int slope_colortable;
  int slope_colortable_mode;
  double slope_colortable_min;
  double slope_colortable_max;
  int slope_shade_mode;
  int secondary_colortable;
  int secondary_colortable_mode;
  double secondary_colortable_min;
  double secondary_colortable_max;
  int secondary_shade_mode;

  double exageration;
  double modelelevation3d;
  double modelazimuth3d;
  double viewelevation3d;
  double viewazimuth3d;
  int viewbounds[4];
  double illuminate_magnitude;
  double illuminate_elevation;
  double illuminate_azimuth;
  double slope_magnitude;
  double overlay_shade_magnitude;
  double overlay_shade_center;
  int overlay_shade_mode;
  double contour_interval;

  double profile_exageration;
  int profile_widthfactor;
  double profile_slopethreshold;

  int primary_grid_projection_mode;
  char primary_grid_projection_id[GRIDSCOPE_TEXT_LENGTH];
  int secondary_grid_projection_mode;
  char secondary_grid_projection_id[GRIDSCOPE_TEXT_LENGTH];
  int display_projection_mode;
  char display_projection_id[GRIDSCOPE_TEXT_LENGTH];

  float primary_nodatavalue;
  int primary_nxy;
  int primary_n_columns;
  int primary_n_rows;
  double primary_min;
  double primary_max;
  double primary_xmin;
  double primary_xmax;
  double primary_ymin;
  double primary_ymax;
  double primary_dx;
  double primary_dy;
  float *primary_data; /* node k = i * n_rows + j */
  float *primary_x;
  float *primary_y;
  float *primary_z;
  float *primary_dxdz;
  float *primary_dydz;
  float *primary_r;
  float *primary_g;
  float *primary_b;
  unsigned char *primary_stat_color; /* node k is bit k % 8 of byte k / 8 */
  unsigned char *primary_stat_z;

  unsigned char secondary_sameas_primary;
  float secondary_nodatavalue;
  int secondary_nxy;
  int secondary_n_columns;
  int secondary_n_rows;
  double secondary_min;
  double secondary_max;
  double secondary_xmin;
  double secondary_xmax;
  double secondary_ymin;
  double secondary_ymax;
  double secondary_dx;
  double secondary_dy;
  float *secondary_data;

  int pick_label_kind;
  gridscope_pointpick pick;
  gridscope_areapick area;
  gridscope_regionpick region;
  gridscope_profile profile;

  int site_view_mode;
  int route_view_mode;
  int nav_view_mode;
  int navdrape_view_mode;
  int vector_view_mode;
  int profile_view_mode;
} gridscope_data;

/* Stores the address of view instance's data record; instances above 9
 * are refused (status 0, error QZ_ERROR_BAD_PARAMETER, handle null). */
QZ_EXPORT int gridscope_getdataptr(int verbose, size_t instance, void **datahandle, int *error);

/* Stores the address of the one shared overlay record; it stays valid for
 * the life of the process. */
QZ_EXPORT int gridscope_getsharedptr(int verbose, void **sharedhandle, int *error);

/* Clearing of a view's picks: the point pick, area, region and profile, and
 * the shared site, route and navigation selections (gridscope_clearpicks);
 * the navigation selections only (gridscope_clearnavpicks). Both redraw. */
QZ_EXPORT int gridscope_clearpicks(size_t instance);
QZ_EXPORT int gridscope_clearnavpicks(size_t instance);

/* The view's current topographic profile, for hosts. The host's arrays
 * come from gridscope_allocprofilearrays and must hold the profile's
 * npoints (gridscope_getprofilecount); gridscope_getprofile refuses a
 * missing array (status 0, QZ_ERROR_DATA_NOT_INSERTED). */
QZ_EXPORT int gridscope_getprofilecount(int verbose, size_t instance, int *npoints, int *error);
QZ_EXPORT int gridscope_allocprofilepoints(int verbose, int npoints, gridscope_profilepoint **points, int *error);
QZ_EXPORT int gridscope_freeprofilepoints(int verbose, gridscope_profilepoint **points, int *error);
QZ_EXPORT int gridscope_allocprofilearrays(int verbose, int npoints, double **distance, double **zdata, int **boundary,
                                           double **xlon, double **ylat, double **distovertopo, double **bearing,
                                           double **slope, int *error);
QZ_EXPORT int gridscope_freeprofilearrays(int verbose, double **distance, double **zdata, int **boundary,
                                          double **xlon, double **ylat, double **distovertopo, double **bearing,
                                          double **slope, int *error);
QZ_EXPORT int gridscope_getprofile(int verbose, size_t instance, char *source_name, double *length, double *zmin,
                                   double *zmax, int *npoints, double *distance, double *zdata, int *boundary,
                                   double *xlon, double *ylat, double *distovertopo, double *bearing, double *slope,
                                   int *error);

QZ_EXTERN_C_END

#endif
