/* gridscope: the 3-D soundings editor offered to swath-editing hosts.
 *
 * A host calls qz3dsoundings_startup once with its parent widget and
 * application context, then the setters of the notifies it serves, then
 * qz3dsoundings_open with a record it owns. The editor shows the soundings
 * in one window, works in the host's array in place and reports every flag
 * it changes through the edit notify. qz3dsoundings_end destroys the window
 * and empties the notify slots. One editor per process; every call runs on
 * the toolkit's event-loop thread. Every operation returns 1 (QZ_SUCCESS)
 * and sets error to 0 where it has one. */
#ifndef GRIDSCOPE_QZ3DSOUNDINGS_H
#define GRIDSCOPE_QZ3DSOUNDINGS_H

#include <X11/Intrinsic.h>
#include <stdint.h>

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

/* One sounding; the host fills the identity, flag, colour and position,
 * the editor the GL position and the pixel of the last draw (winy counted
 * from the bottom edge of the drawing). */
typedef struct {
  int32_t ifile;
  int32_t iping;
  int32_t ibeam;
  int32_t beamcolor; /* index into the eight-colour table: 0 black ... 7 purple */
  char beamflag;     /* bit 0 set: flagged (1 alone: null) */
  double x;
  double y;
  double z;
  float glx;
  float gly;
  float glz;
  float red; /* colour by topography, 0 to 1 */
  float green;
  float blue;
  int32_t winx;
  int32_t winy;
} qz3dsoundings_sounding;

/* The host's record; the editor keeps its address from qz3dsoundings_open
 * to the next open or end and frees nothing. */
typedef struct {
  void *host_a[3]; /* host data, never touched */
  double zorigin;  /* written: middle of the vertical range */
  double xmin;
  double ymin;
  double zmin; /* written, relative to zorigin */
  double xmax;
  double ymax;
  double zmax; /* written, relative to zorigin */
  double bearing;
  void *host_b[2]; /* host data, never touched */
  double scale;    /* host x, y to GL units */
  double zscale;   /* host z to GL units before exaggeration */
  int32_t num_soundings;
  int32_t num_soundings_unflagged; /* kept by the editor's edits */
  int32_t num_soundings_flagged;   /* kept by the editor's edits */
  qz3dsoundings_sounding *soundings;
} qz3dsoundings_data;

typedef void (*qz3dsoundings_dismiss_notify)(void);
/* flush: 1 for the one change of a Toggle or Pick click, 0 for each change
 * of another edit, 2 for the closing call (ifile, iping, ibeam 0, flag 1)
 * after such an edit changed anything. */
typedef void (*qz3dsoundings_edit_notify)(int ifile, int iping, int ibeam, char beamflag, int flush);
/* The host writes at most 1023 characters and a NUL into the 1024 bytes. */
typedef void (*qz3dsoundings_info_notify)(int ifile, int iping, int ibeam, char *infostring);
typedef void (*qz3dsoundings_bias_notify)(double rollbias, double pitchbias, double headingbias, double timelag,
                                          double snell);
typedef void (*qz3dsoundings_flagsparsevoxels_notify)(int sizemultiple, int nsoundingthreshold);
typedef void (*qz3dsoundings_colorsoundings_notify)(int color);
typedef void (*qz3dsoundings_optimizebiasvalues_notify)(int mode, double *rollbias, double *pitchbias,
                                                        double *headingbias, double *timelag, double *snell);

#define QZ3DSOUNDINGS_INFO_LENGTH 1024

QZ_EXPORT int qz3dsoundings_startup(int verbose, Widget parent, XtAppContext app_context, int *error);
QZ_EXPORT int qz3dsoundings_set_dismiss_notify(int verbose, qz3dsoundings_dismiss_notify notify, int *error);
QZ_EXPORT int qz3dsoundings_set_edit_notify(int verbose, qz3dsoundings_edit_notify notify, int *error);
QZ_EXPORT int qz3dsoundings_set_info_notify(int verbose, qz3dsoundings_info_notify notify, int *error);
QZ_EXPORT int qz3dsoundings_set_bias_notify(int verbose, qz3dsoundings_bias_notify notify, int *error);
QZ_EXPORT int qz3dsoundings_set_biasapply_notify(int verbose, qz3dsoundings_bias_notify notify, int *error);
QZ_EXPORT int qz3dsoundings_set_colorsoundings_notify(int verbose, qz3dsoundings_colorsoundings_notify notify,
                                                      int *error);
QZ_EXPORT int qz3dsoundings_open(int verbose, qz3dsoundings_data *soundingdata, int *error);
/* Draws only while the window exists (after open, before end). */
QZ_EXPORT int qz3dsoundings_plot(int verbose, int *error);
/* Degrees, seconds and the Snell factor; verbose is ignored. */
QZ_EXPORT int qz3dsoundings_get_bias_values(int verbose, double *rollbias, double *pitchbias, double *headingbias,
                                            double *timelag, double *snell);
QZ_EXPORT int qz3dsoundings_end(int verbose, int *error);

QZ_EXTERN_C_END

#endif
