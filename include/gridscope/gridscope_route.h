/* gridscope: routes that a host hands to the views and reads back.
 *
 * Routes live once for all views in the shared record (gridscope.h). Every
 * function takes verbose first and error last (gridscope_route_add has no
 * error) and returns 1 on success, 0 on failure. instance is a view 0 to 9.
 *
 * Reading a route: gridscope_getroutepointcount, then
 * gridscope_allocroutearrays with npoint + nintpoint entries, then
 * gridscope_getroute; gridscope_freeroutearrays when done. */
#ifndef GRIDSCOPE_GRIDSCOPE_ROUTE_H
#define GRIDSCOPE_GRIDSCOPE_ROUTE_H

#include <stddef.h>

#include "gridscope/gridscope.h"

QZ_EXTERN_C_BEGIN

/* Waypoint types; 0 marks a resampled point between waypoints. */
enum gridscope_waypoint_type {
  GRIDSCOPE_WAYPOINT_NONE = 0,
  GRIDSCOPE_WAYPOINT_SIMPLE = 1,
  GRIDSCOPE_WAYPOINT_TRANSIT = 2,
  GRIDSCOPE_WAYPOINT_STARTLINE = 3,
  GRIDSCOPE_WAYPOINT_ENDLINE = 4,
  GRIDSCOPE_WAYPOINT_STARTLINE2 = 5,
  GRIDSCOPE_WAYPOINT_ENDLINE2 = 6,
  GRIDSCOPE_WAYPOINT_STARTLINE3 = 7,
  GRIDSCOPE_WAYPOINT_ENDLINE3 = 8,
  GRIDSCOPE_WAYPOINT_STARTLINE4 = 9,
  GRIDSCOPE_WAYPOINT_ENDLINE4 = 10,
  GRIDSCOPE_WAYPOINT_STARTLINE5 = 11,
  GRIDSCOPE_WAYPOINT_ENDLINE5 = 12
};

QZ_EXPORT int gridscope_getroutecount(int verbose, size_t instance, int *nroute, int *error);
/* Waypoints and interior draped points of a route; 0 and 0 for an index
 * out of range. */
QZ_EXPORT int gridscope_getroutepointcount(int verbose, size_t instance, int route, int *npoint, int *nintpoint,
                                           int *error);
QZ_EXPORT int gridscope_getrouteselected(int verbose, size_t instance, int route, int *selected, int *error);
/* An index out of range: outputs zero or empty, QZ_ERROR_DATA_NOT_INSERTED. */
QZ_EXPORT int gridscope_getrouteinfo(int verbose, size_t instance, int working_route, int *nroutewaypoint,
                                     int *nroutpoint, char *routename, int *routecolor, int *routesize,
                                     double *routedistancelateral, double *routedistancetopo, int *error);
/* Appends a route of the points whose display position lies within 1000;
 * waypoint types outside 1 to 12 become 1 (in the host's array too). */
QZ_EXPORT int gridscope_addroute(int verbose, size_t instance, int npoint, const double *routelon,
                                 const double *routelat, int *waypoint, int routecolor, int routesize,
                                 int routeeditmode, const char *routename, int *iroute, int *error);
/* An index out of range: QZ_ERROR_DATA_NOT_INSERTED, nothing changes. */
QZ_EXPORT int gridscope_deleteroute(int verbose, size_t instance, int iroute, int *error);
QZ_EXPORT int gridscope_deleteallroutes(int verbose, size_t instance, int *error);
/* The route resampled along the terrain; the arrays hold npoint + nintpoint
 * entries. A missing array or an index out of range:
 * QZ_ERROR_DATA_NOT_INSERTED. */
QZ_EXPORT int gridscope_getroute(int verbose, size_t instance, int route, int *npointtotal, double *routelon,
                                 double *routelat, int *waypoint, double *routetopo, double *routebearing,
                                 double *distlateral, double *distovertopo, double *slope, int *routecolor,
                                 int *routesize, char *routename, int *error);
/* routelon and routelat always; the others when their address is given. */
QZ_EXPORT int gridscope_allocroutearrays(int verbose, int npointtotal, double **routelon, double **routelat,
                                         int **waypoint, double **routetopo, double **routebearing,
                                         double **distlateral, double **distovertopo, double **slope, int *error);
QZ_EXPORT int gridscope_freeroutearrays(int verbose, double **routelon, double **routelat, int **waypoint,
                                        double **routetopo, double **routebearing, double **distlateral,
                                        double **distovertopo, double **slope, int *error);
QZ_EXPORT int gridscope_enableviewroutes(int verbose, size_t instance, int *error);
QZ_EXPORT int gridscope_enableeditroutes(int verbose, size_t instance, int *error);
QZ_EXPORT int gridscope_enableviewties(int verbose, size_t instance, int *error);
/* Selects the last route of that exact name as a whole. */
QZ_EXPORT int gridscope_pick_routebyname(int verbose, size_t instance, const char *name, int *error);
/* Inserts one point at jnew of route inew (inew == nroute starts a route);
 * 0 when an index is out of range or storage cannot grow. */
QZ_EXPORT int gridscope_route_add(int verbose, size_t instance, int inew, int jnew, int waypoint, double xgrid,
                                  double ygrid, double xlon, double ylat, double zdata, double xdisplay,
                                  double ydisplay, double zdisplay);
/* Draws the routes in the view (its GL context current); returns 1. */
QZ_EXPORT int gridscope_drawroute(size_t instance, int rez);

QZ_EXTERN_C_END

#endif
