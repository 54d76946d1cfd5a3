// The platform binding here is GLX: each operation is the GLX call itself.
#include "gridscope/gridscope_glx.h"

// Passes visual choice, context creation, binding, destruction and buffer swapping straight to
// GLX, keeping no state and returning GLX's results unchanged; a caller picks a visual, creates a
// context from it and makes that context current on a drawable before drawing into it.
extern "C" XVisualInfo *gridscope_glx_choosevisual(Display *display, int screen, int *attributes) {
  return glXChooseVisual(display, screen, attributes);
}

extern "C" GLXContext gridscope_glx_createcontext(Display *display, XVisualInfo *visual, GLXContext share,
                                                  Bool direct) {
  return glXCreateContext(display, visual, share, direct);
}

extern "C" Bool gridscope_glx_makecurrent(Display *display, GLXDrawable drawable, GLXContext context) {
  return glXMakeCurrent(display, drawable, context);
}

extern "C" void gridscope_glx_destroycontext(Display *display, GLXContext context) {
  glXDestroyContext(display, context);
}

extern "C" void gridscope_glx_swapbuffers(Display *display, GLXDrawable drawable) {
  glXSwapBuffers(display, drawable);
}
