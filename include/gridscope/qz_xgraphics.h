/* gridscope: two-dimensional drawing into an X drawable.
 *
 * xg_init makes a drawing record for one display and drawable and hands it
 * back as an opaque handle (null when the record cannot be made: no memory,
 * no matching visual or an unknown font; the reason is printed on standard
 * error). Coordinates are pixels of the drawable, origin top left, y down.
 * A style of 0 draws solid, any other value dashed. */
#ifndef GRIDSCOPE_QZ_XGRAPHICS_H
#define GRIDSCOPE_QZ_XGRAPHICS_H

#include <X11/Xlib.h>

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

QZ_EXPORT void xg_init(Display *display, Drawable drawable, int *bounds, const char *fontname, void **xgid);
/* Releases the record; its graphics contexts and font stay on the server. */
QZ_EXPORT void xg_free(void *xgid);
QZ_EXPORT void xg_drawpoint(void *xgid, int x, int y, unsigned int pixel, int style);
QZ_EXPORT void xg_drawline(void *xgid, int x1, int y1, int x2, int y2, unsigned int pixel, int style);
QZ_EXPORT void xg_drawrectangle(void *xgid, int x, int y, int width, int height, unsigned int pixel, int style);
QZ_EXPORT void xg_fillrectangle(void *xgid, int x, int y, int width, int height, unsigned int pixel, int style);
QZ_EXPORT void xg_drawtriangle(void *xgid, int x1, int y1, int x2, int y2, int x3, int y3, unsigned int pixel,
                               int style);
QZ_EXPORT void xg_filltriangle(void *xgid, int x1, int y1, int x2, int y2, int x3, int y3, unsigned int pixel,
                               int style);
QZ_EXPORT void xg_drawstring(void *xgid, int x, int y, const char *text, unsigned int pixel, int style);
QZ_EXPORT void xg_justify(void *xgid, const char *text, int *width, int *ascent, int *descent);
QZ_EXPORT void xg_setclip(void *xgid, int x, int y, int width, int height);

QZ_EXTERN_C_END

#endif
