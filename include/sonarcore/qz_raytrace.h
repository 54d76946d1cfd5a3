/* Acoustic ray tracing through layers of constant sound-speed gradient.
 *
 * A model (qz_rt_model, held by the caller as an untyped pointer) is built
 * from a profile of depth and speed nodes, depths increasing downward, and
 * traces any number of rays until qz_rt_deall releases it. One ray at a
 * time per process. */
#ifndef SONARCORE_QZ_RAYTRACE_H
#define SONARCORE_QZ_RAYTRACE_H

#include "qz_define.h"

/* raystat values of qz_rt */
#define QZ_RT_DOWN 1        /* launched downward, never turned */
#define QZ_RT_UP 2          /* launched upward or horizontally, never turned */
#define QZ_RT_TURNED_DOWN 3 /* last turned downward */
#define QZ_RT_TURNED_UP 4   /* last turned upward, or ran out of time in a bending layer */
#define QZ_RT_OUT_BOTTOM 5  /* left through the bottom of the deepest layer */
#define QZ_RT_OUT_TOP 6     /* left through the top of the shallowest layer */

QZ_EXTERN_C_BEGIN

/* Copies number_node (>= 2) nodes of strictly increasing depth (m) and sound
 * speed (m/s) into a new model. Other profiles fail with error 12. */
QZ_EXPORT int qz_rt_init(int verbose, int number_node, const double *depth, const double *velocity, void **modelptr,
                         int *error);

/* Frees the model and sets *modelptr to null. */
QZ_EXPORT int qz_rt_deall(int verbose, void **modelptr, int *error);

/* Traces one ray from source_depth (m) at source_angle (degrees from the
 * downward vertical; the sign gives the side) for end_time seconds.
 * ssv_mode 1 or 2 corrects the angle for the surface speed surface_vel
 * (mode 2 about null_angle) when surface_vel > 0. nplot_max > 0 asks for up
 * to nplot_max points in xplot and zplot, < 0 for up to -nplot_max points in
 * xplot only, 0 for none. x is the horizontal distance travelled (m), z the
 * depth reached (m). Fails with error 12 when the source depth lies outside
 * the model. */
QZ_EXPORT int qz_rt(int verbose, void *modelptr, double source_depth, double source_angle, double end_time,
                    int ssv_mode, double surface_vel, double null_angle, int nplot_max, int *nplot, double *xplot,
                    double *zplot, double *x, double *z, double *travel_time, int *raystat, int *error);

QZ_EXTERN_C_END

#endif
