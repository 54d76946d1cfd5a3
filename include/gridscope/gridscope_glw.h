/* The one way into the OpenGL drawing-area widget.
 *
 * The widget header declares its class variables with GLAPI, which Mesa
 * defines without "extern": every file including it directly would define
 * the variables. Include this header instead. */
#ifndef GRIDSCOPE_GRIDSCOPE_GLW_H
#define GRIDSCOPE_GRIDSCOPE_GLW_H

#include <GL/gl.h>
#undef GLAPI
#define GLAPI extern
#include <GL/GLwMDrawA.h>

#endif
