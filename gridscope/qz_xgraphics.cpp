// Two-dimensional drawing into an X drawable: one record per drawable.
#include "gridscope/qz_xgraphics.h"

#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Puts Xlib drawing behind an opaque pointer: xg_init builds the record and the other calls cast
// it back. The record keeps two graphics contexts that differ only in line style, and pick_gc
// selects one and sets its colour before each draw, so no colour carries over between calls.
// Clipping does persist, which is why xg_setclip changes both. The drawing calls do not test the
// pointer, so callers must check it for null after xg_init.
struct xg_graphic {
  Display *dpy;
  Drawable xid;
  int bounds[4];
  int display_type;  // 0, PseudoColor or TrueColor as matched
  int display_depth;
  Visual *visual;
  XVisualInfo visinfo;
  unsigned int bg_pixel;
  unsigned int fg_pixel;
  GC gc_solid;
  GC gc_dash;
  XFontStruct *font_info;
};

xg_graphic *record(void *xgid) {
  return static_cast<xg_graphic *>(xgid);
}

// Style 0 selects the solid context and any other value the dashed one. Dashes show in lines and
// outlines; fills, points and text look the same in either. The colour is set in the shared
// context itself, so it holds only until the next call.
GC pick_gc(xg_graphic *g, unsigned int pixel, int style) {
  GC gc = style == 0 ? g->gc_solid : g->gc_dash;
  XSetForeground(g->dpy, gc, pixel);
  return gc;
}

// Finds the visual for the screen's default depth; false (after the
// message) when there is none.
bool match_visual(xg_graphic *g, int screen) {
  struct Want {
    int depth;
    int visual_class;
    int type;
  };
  const char *message = nullptr;
  // Candidates are tried in the order added. Depth 16 is the one case that needs both slots:
  // TrueColor first, PseudoColor as the fallback.
  Want wants[2] = {};
  int nwants = 0;
  switch (g->display_depth) {
    case 1:
      wants[nwants++] = {1, StaticGray, 0};
      message = "Error: Could not Match an 1 bit GrayScale plane\n";
      break;
    case 8:
      wants[nwants++] = {8, PseudoColor, PseudoColor};
      message = "Error: Could not Match an 8 bit Pseudo-Color plane\n";
      break;
    case 16:
      wants[nwants++] = {16, TrueColor, TrueColor};
      wants[nwants++] = {16, PseudoColor, PseudoColor};
      message = "Error: Could not Match a 16 bit TrueColor or Pseudocolor plane\n";
      break;
    case 24:
      wants[nwants++] = {24, TrueColor, TrueColor};
      message = "Error: Could not Match a 24 bit TrueColor plane\n";
      break;
    // Other depths, such as 30, take the screen's default visual unmatched and leave visinfo
    // zeroed. They share type 0 with the 1-bit case.
    default:
      g->visual = DefaultVisual(g->dpy, screen);
      g->display_type = 0;
      return true;
  }
  for (int k = 0; k < nwants; k++) {
    if (XMatchVisualInfo(g->dpy, screen, wants[k].depth, wants[k].visual_class, &g->visinfo)) {
      g->visual = g->visinfo.visual;
      g->display_type = wants[k].type;
      return true;
    }
  }
  std::fputs(message, stderr);
  return false;
}

}  // namespace

extern "C" void xg_init(Display *display, Drawable drawable, int *bounds, const char *fontname, void **xgid) {
  *xgid = nullptr;
  // A library never ends its host: every failure hands back null.
  auto *g = static_cast<xg_graphic *>(std::calloc(1, sizeof(xg_graphic)));
  if (g == nullptr) {
    std::fputs("Error: Could not allocate the drawing record\n", stderr);
    return;
  }
  g->dpy = display;
  g->xid = drawable;
  if (bounds != nullptr) std::memcpy(g->bounds, bounds, sizeof g->bounds);

  const int screen = DefaultScreen(display);
  g->display_depth = DefaultDepth(display, screen);
  if (!match_visual(g, screen)) {
    std::free(g);
    return;
  }
  g->bg_pixel = static_cast<unsigned int>(WhitePixel(display, screen));
  g->fg_pixel = static_cast<unsigned int>(BlackPixel(display, screen));

  // A null name takes the same failure path as a font that cannot be loaded. The contexts are
  // created only after this check.
  g->font_info = fontname != nullptr ? XLoadQueryFont(display, fontname) : nullptr;
  if (g->font_info == nullptr) {
    std::fprintf(stderr, "\nFailure to load font using XLoadQueryFont: %s\n", fontname != nullptr ? fontname : "");
    std::fprintf(stderr, "\tSource file: %s\n\tSource line: %d", __FILE__, __LINE__);
    std::fputs("\n", stderr);
    std::free(g);
    return;
  }

  XGCValues values;
  values.plane_mask = AllPlanes;
  values.foreground = g->fg_pixel;
  values.background = g->bg_pixel;
  values.font = g->font_info->fid;
  values.line_style = LineSolid;
  const unsigned long mask = GCPlaneMask | GCForeground | GCBackground | GCFont | GCLineStyle;
  g->gc_solid = XCreateGC(display, drawable, mask, &values);
  values.line_style = LineOnOffDash;
  g->gc_dash = XCreateGC(display, drawable, mask, &values);
  *xgid = g;
}

extern "C" void xg_free(void *xgid) {
  std::free(xgid);
}

extern "C" void xg_drawpoint(void *xgid, int x, int y, unsigned int pixel, int style) {
  xg_graphic *g = record(xgid);
  XDrawPoint(g->dpy, g->xid, pick_gc(g, pixel, style), x, y);
}

extern "C" void xg_drawline(void *xgid, int x1, int y1, int x2, int y2, unsigned int pixel, int style) {
  xg_graphic *g = record(xgid);
  XDrawLine(g->dpy, g->xid, pick_gc(g, pixel, style), x1, y1, x2, y2);
}

// An X outline reaches one pixel past its size: x 10 with width 5 touches columns 10 to 15, while
// xg_fillrectangle paints 10 to 14. Sizes must not be negative, as the cast makes them huge.
extern "C" void xg_drawrectangle(void *xgid, int x, int y, int width, int height, unsigned int pixel, int style) {
  xg_graphic *g = record(xgid);
  XDrawRectangle(g->dpy, g->xid, pick_gc(g, pixel, style), x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
}

extern "C" void xg_fillrectangle(void *xgid, int x, int y, int width, int height, unsigned int pixel, int style) {
  xg_graphic *g = record(xgid);
  XFillRectangle(g->dpy, g->xid, pick_gc(g, pixel, style), x, y, static_cast<unsigned>(width),
                 static_cast<unsigned>(height));
}

extern "C" void xg_drawtriangle(void *xgid, int x1, int y1, int x2, int y2, int x3, int y3, unsigned int pixel,
                                int style) {
  xg_graphic *g = record(xgid);
  // The third segment returns to the first corner to close the outline. X coordinates are 16-bit,
  // so they must lie in -32768 to 32767; 40000 would become -25536.
  XSegment segments[3] = {
      {static_cast<short>(x1), static_cast<short>(y1), static_cast<short>(x2), static_cast<short>(y2)},
      {static_cast<short>(x2), static_cast<short>(y2), static_cast<short>(x3), static_cast<short>(y3)},
      {static_cast<short>(x3), static_cast<short>(y3), static_cast<short>(x1), static_cast<short>(y1)}};
  XDrawSegments(g->dpy, g->xid, pick_gc(g, pixel, style), segments, 3);
}

extern "C" void xg_filltriangle(void *xgid, int x1, int y1, int x2, int y2, int x3, int y3, unsigned int pixel,
                                int style) {
  xg_graphic *g = record(xgid);
  XPoint points[3] = {{static_cast<short>(x1), static_cast<short>(y1)},
                      {static_cast<short>(x2), static_cast<short>(y2)},
                      {static_cast<short>(x3), static_cast<short>(y3)}};
  XFillPolygon(g->dpy, g->xid, pick_gc(g, pixel, style), points, 3, Convex, CoordModeOrigin);
}

// y is the baseline of the text, not its top. Only the glyph pixels are painted, so whatever lies
// behind them stays visible.
extern "C" void xg_drawstring(void *xgid, int x, int y, const char *text, unsigned int pixel, int style) {
  xg_graphic *g = record(xgid);
  XDrawString(g->dpy, g->xid, pick_gc(g, pixel, style), x, y, text, static_cast<int>(std::strlen(text)));
}

extern "C" void xg_justify(void *xgid, const char *text, int *width, int *ascent, int *descent) {
  xg_graphic *g = record(xgid);
  int direction = 0;
  int font_ascent = 0;
  int font_descent = 0;
  XCharStruct overall{};
  // Measures with the font that both contexts draw with. The results are the extents of this
  // string's own characters, so "ace" usually has a smaller ascent than "Ab"; the font-wide values
  // are dropped.
  XTextExtents(g->font_info, text, static_cast<int>(std::strlen(text)), &direction, &font_ascent, &font_descent,
               &overall);
  *width = overall.width;
  *ascent = overall.ascent;
  *descent = overall.descent;
}

extern "C" void xg_setclip(void *xgid, int x, int y, int width, int height) {
  xg_graphic *g = record(xgid);
  XRectangle rectangle = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(width),
                          static_cast<unsigned short>(height)};
  // Both contexts get the same rectangle, or clipping would depend on style. It replaces the
  // previous one and lasts until the next call; the zero origin makes x and y drawable
  // coordinates.
  XSetClipRectangles(g->dpy, g->gc_solid, 0, 0, &rectangle, 1, Unsorted);
  XSetClipRectangles(g->dpy, g->gc_dash, 0, 0, &rectangle, 1, Unsorted);
}
