/* gridscope: the binding of OpenGL contexts to X drawables.
 *
 * Each operation has the arguments, meaning and result of the GLX call of
 * the same role and hands that result back unchanged. */
#ifndef GRIDSCOPE_GRIDSCOPE_GLX_H
#define GRIDSCOPE_GRIDSCOPE_GLX_H

#include <GL/glx.h>

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

QZ_EXPORT XVisualInfo *gridscope_glx_choosevisual(Display *display, int screen, int *attributes);
QZ_EXPORT GLXContext gridscope_glx_createcontext(Display *display, XVisualInfo *visual, GLXContext share, Bool direct);
QZ_EXPORT Bool gridscope_glx_makecurrent(Display *display, GLXDrawable drawable, GLXContext context);
QZ_EXPORT void gridscope_glx_destroycontext(Display *display, GLXContext context);
QZ_EXPORT void gridscope_glx_swapbuffers(Display *display, GLXDrawable drawable);

QZ_EXTERN_C_END

#endif
