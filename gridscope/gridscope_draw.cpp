// Drawing of a view at three resolutions into its OpenGL drawing area.
#include <GL/glu.h>
#include <Xm/Label.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gridscope/gridscope_glw.h"
#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_overlay.h"
#include "gridscope/gridscope_route.h"
#include "gridscope_internal.hpp"
#include "sonarcore/qz_status.h"

namespace {

// Turns a redraw request into a picture: the request clears plot_complete and runs one or two
// passes. A pass projects and contours what is not done yet, sets the matrices, paints the grid as
// triangle strips with the overlays after it, and swaps the buffers. Events can come in during the
// long stages, so plot_complete and a mark of the view are tested after them: a non-zero
// plot_complete means that a newer request has already drawn, and a mark that no longer fits means
// that the view was destroyed. A pass does nothing until gridscope_reset_glx has made a context.
bool bit_set(const unsigned char *bits, int k) {
  return ((bits[k / 8] >> (k % 8)) & 1) != 0;
}

// One request: counts the nesting, lets a newer request cut an older one short.
template <typename Passes>
int request(size_t instance, const char *name, Passes passes) {
  gridscope_view &view = gridscope_views[instance];
  if (view.data.active == 0) return QZ_SUCCESS;
  // Taken before the passes can let an event in, so that the test after them can tell this view
  // from a slot that was reset meanwhile.
  const gsc_view_mark mark = gsc_mark(view);
  view.plot_nesting++;
  // Zero means that a drawing is still wanted. If request B arrives while A draws, B sets this
  // back to 1 as it ends; A then finds it non-zero, stops and leaves B's picture on the screen.
  view.plot_complete = 0;
  const int status = passes(mark);
  // Destroyed by an event dispatched meanwhile: the slot is reset, its
  // counters and label belong to no view any more.
  if (gsc_view_gone(view, mark)) return status;
  if (view.plot_complete == 0) {
    view.plot_complete = 1;
    if (gsc.verbose >= 2)
      std::fprintf(stderr, "Plot finished! instance:%zu recursion:%d\n", instance, view.plot_nesting);
  }
  view.plot_nesting--;
  // A nested request still sees 1 or more here, so the closing message waits for the outermost
  // one.
  if (view.plot_nesting == 0 && view.message_on != 0) {
    gsc.done_messages++;
    do_gridscope_status("Done.", instance);
  }
  if (gsc.verbose >= 2) std::fprintf(stderr, "Done with %s %zd  recursion:%d\n\n", name, instance, view.plot_nesting);
  return status;
}

}  // namespace

int do_gridscope_status(const char *message, size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  view.message_on = 1;
  Widget label = view.w("gridscope_label_status");
  if (view.data.active == 0 || label == nullptr) return QZ_SUCCESS;
  XmString text = XmStringCreateLocalized(const_cast<char *>(message));
  if (text == nullptr) {
    XtWarning("Failed to update labelString");
    return QZ_SUCCESS;
  }
  XtVaSetValues(label, XmNlabelString, text, nullptr);
  // The label widget keeps a copy of its own, so the string made here has to be freed here.
  XmStringFree(text);
  return QZ_SUCCESS;
}

// Replaces the context of a view, for instance after its drawing area has changed; without a
// widget or a display it leaves the view as it is. The new context shares nothing with other
// contexts.
int gridscope_reset_glx(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  if (view.glwmda == nullptr || view.dpy == nullptr) return QZ_SUCCESS;
  if (view.glx_init != 0) {
    gridscope_glx_destroycontext(view.dpy, view.glx_context);
    view.glx_context = nullptr;
    view.glx_init = 0;
  }
  XtVaGetValues(view.glwmda, GLwNvisualInfo, &view.vi, nullptr);
  view.glx_context = gridscope_glx_createcontext(view.dpy, view.vi, nullptr, True);
  gridscope_glx_makecurrent(view.dpy, XtWindow(view.glwmda), view.glx_context);
  view.glx_init = 1;
  glViewport(0, 0, view.data.width, view.data.height);
  view.lastdrawrez = 0;
  // Display lists die with their context, so clearing these flags makes the next passes build the
  // contours again.
  view.contourlorez = view.contourhirez = view.contourfullrez = 0;
  view.aspect_ratio = static_cast<float>(view.data.width) / static_cast<float>(view.data.height);
  return QZ_SUCCESS;
}

// Loads both matrices for the display mode. The bounds are stored in the view in 3D as well, and
// gridscope_findpoint and gridscope_viewbounds use them to turn pixels or nodes into 2D positions.
void gsc_set_view_matrices(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // At zoom 1 the 2D area is 6 units wide. With zoom2d 2 and aspect_ratio 1.5, right becomes 1.5
  // and top 1.0.
  view.right = static_cast<float>(3.0 / view.zoom2d);
  view.left = static_cast<float>(-3.0 / view.zoom2d);
  view.top = static_cast<float>(3.0 / view.aspect_ratio / view.zoom2d);
  view.bottom = static_cast<float>(-3.0 / view.aspect_ratio / view.zoom2d);
  if (d.display_mode == 0)
    glOrtho(view.left, view.right, view.bottom, view.top, -5.0, 1000.0);
  else
    gluPerspective(40.0, view.aspect_ratio, 0.03, 3000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (d.display_mode == 0) {
    // With the near plane at -5 and the far plane at 1000, this shift keeps heights from -995 to
    // 10 in sight.
    glTranslatef(view.pan2d_x, view.pan2d_y, -5.0f);
  } else if (d.display_mode == 1) {
    // The 40 degrees of the perspective are vertical, so dividing by the aspect ratio keeps the
    // width in sight at this distance the same for wide and tall areas. OpenGL applies the calls
    // below to a vertex from last to first: model rotation, pan, view rotation, eye distance.
    const float distance = static_cast<float>(4.32 / view.aspect_ratio);
    glTranslatef(0.0f, 0.0f, view.eye_distance - distance);
    glRotatef(static_cast<float>(d.viewelevation3d - 90.0), 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(d.viewazimuth3d), 0.0f, 1.0f, 1.0f);
    glTranslatef(view.pan3d_x, view.pan3d_y, view.pan3d_z - distance);
    glRotatef(static_cast<float>(d.modelelevation3d - 90.0), 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(d.modelazimuth3d), 0.0f, 0.0f, 1.0f);
  }
}

// One pass at one resolution. Each preparing stage runs only while plot_complete is still zero,
// and the view is tested after it, because a destroyed view must not be touched again.
int gridscope_plot(size_t instance, int rez) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  if (view.glx_init == 0) return QZ_SUCCESS;
  const gsc_view_mark mark = gsc_mark(view);
  const Window window = XtWindow(view.glwmda);
  gridscope_glx_makecurrent(view.dpy, window, view.glx_context);

  if (view.plot_complete == 0) {
    if (view.projected == 0) {
      do_gridscope_status("Projecting data...", instance);
      // A pass that cannot project leaves its message in the status label.
      const int projected = gridscope_projectdata(instance);
      if (gsc_view_gone(view, mark)) return QZ_SUCCESS;
      if (projected != QZ_SUCCESS) {
        do_gridscope_status("Unable to project the grid; see the messages on standard error", instance);
        return QZ_SUCCESS;
      }
    }
    if (view.plot_complete == 0 && view.all_projected == 0) {
      do_gridscope_status("Projecting global data...", instance);
      gridscope_projectglobaldata(instance);
      if (gsc_view_gone(view, mark)) return QZ_SUCCESS;
    }
    if (view.plot_complete == 0 && d.grid_contour_mode == 1) {
      if (rez == GRIDSCOPE_REZ_FULL && view.contourfullrez == 0) {
        do_gridscope_status("Contouring data...", instance);
        gridscope_contour(instance, rez);
      } else if ((rez == GRIDSCOPE_REZ_HIGH && view.contourhirez == 0) ||
                 (rez == GRIDSCOPE_REZ_LOW && view.contourlorez == 0)) {
        gridscope_contour(instance, rez);
      }
      if (gsc_view_gone(view, mark)) return QZ_SUCCESS;
    }
  }
  // A full 3D pass takes in the whole grid; the other passes keep the last bounds until the
  // counter reaches 25.
  if (rez == GRIDSCOPE_REZ_FULL && d.display_mode == 1) {
    d.viewbounds[0] = 0;
    d.viewbounds[1] = d.primary_n_columns - 1;
    d.viewbounds[2] = 0;
    d.viewbounds[3] = d.primary_n_rows - 1;
  } else if (view.plots_since_bounds >= 25) {
    // Has to come before the clearing below: in 3D it paints its code colours into the same back
    // buffer and sets matrices of its own.
    gridscope_viewbounds(instance);
    view.plots_since_bounds = 0;
    if (d.display_mode == 1 && d.pick.npoints != 0) gridscope_picksize(instance);
  }
  if (view.plot_complete != 0) return QZ_SUCCESS;

  gsc_set_view_matrices(instance);
  glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
  // OpenGL clamps this value to 1, the farthest depth.
  glClearDepth(6000.0);
  glDepthFunc(GL_LESS);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  if (view.plot_complete == 0) {
    if (rez == GRIDSCOPE_REZ_FULL)
      do_gridscope_status("Drawing full rez...", instance);
    else if (rez == GRIDSCOPE_REZ_HIGH)
      do_gridscope_status("Drawing high rez...", instance);
    gridscope_drawdata(instance, rez);
    if (gsc_view_gone(view, mark)) return QZ_SUCCESS;
    // A drawing that was overtaken is not swapped in, as it would cover the newer picture with an
    // unfinished one.
    if (view.plot_complete == 0) {
      glFlush();
      gridscope_glx_makecurrent(view.dpy, window, view.glx_context);
      gridscope_glx_swapbuffers(view.dpy, window);
      gsc.swaps++;
    }
  }
  return QZ_SUCCESS;
}

int gridscope_drawdata(size_t instance, int rez) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  const gsc_view_mark mark = gsc_mark(view);
  // The bounds include both ends, hence the + 1.
  const int stride = gsc_stride(d, rez, d.viewbounds[1] - d.viewbounds[0] + 1, d.viewbounds[3] - d.viewbounds[2] + 1);
  if (d.display_mode == 1 || d.display_projection_mode == 3) glEnable(GL_DEPTH_TEST);
  gridscope_setcolorparms(instance);

  const float *histogram = nullptr;
  const int histogram_on[3] = {d.primary_histogram, d.primaryslope_histogram, d.secondary_histogram};
  int *histogram_set[3] = {&view.primary_histogram_set, &view.primaryslope_histogram_set,
                           &view.secondary_histogram_set};
  float *tables[3] = {view.primary_histogram_table, view.primaryslope_histogram_table, view.secondary_histogram_table};
  // The mode picks the flag, the switch and the table by the same index; a table is built when it
  // is first needed.
  if (d.grid_mode >= 0 && d.grid_mode <= 2 && histogram_on[d.grid_mode] != 0) {
    if (*histogram_set[d.grid_mode] == 0) gridscope_make_histogram(&view, &d, d.grid_mode);
    histogram = tables[d.grid_mode];
  }
  if (view.shade_mode == 3 && d.secondary_histogram != 0 && view.secondary_histogram_set == 0)
    gridscope_make_histogram(&view, &d, 2);

  if (d.primary_data != nullptr) {
    // Coloured by the secondary grid at full resolution, every node is done
    // again at each drawing (its cells change without marks); once, though:
    // a column is done as the right side of a strip, the first one also as
    // the left side, and the strip after it only draws it.
    const bool every_vertex = d.grid_mode == 2 && stride == 1;
    const int first_column = std::max(0, d.viewbounds[0]);
    // A strip joins column i to column i + stride, and the strict limit keeps the right-hand
    // column below viewbounds[1].
    for (int i = first_column; i < d.viewbounds[1] - stride; i += stride) {
      bool open = false;
      for (int j = std::max(0, d.viewbounds[2]); j < d.viewbounds[3]; j += stride) {
        for (int column : {i, i + stride}) {
          const bool again = every_vertex && (column != i || i == first_column);
          if (column >= d.primary_n_columns || j >= d.primary_n_rows) continue;
          // Nodes are stored column by column: with 50 rows, column 2 and row 7 give 107.
          const int k = column * d.primary_n_rows + j;
          bool empty = false;
          if (d.grid_mode == 2) {
            // Starting from the no-data value makes a node without a secondary value count as
            // empty.
            double secondary = d.secondary_nodatavalue;
            if (d.secondary_sameas_primary != 0 && d.secondary_data != nullptr && k < d.secondary_nxy)
              secondary = d.secondary_data[k];
            else if (d.secondary_sameas_primary == 0)
              gridscope_getsecondaryvalue(&view, &d, column, j, &secondary);
            empty = secondary == d.secondary_nodatavalue;
          }
          empty = empty || d.primary_data[k] == d.primary_nodatavalue;
          // Ending the strip at an empty node keeps triangles from spanning the hole; the next
          // filled node opens a new one.
          if (empty) {
            if (open) glEnd();
            open = false;
            continue;
          }
          if (!open) {
            glBegin(GL_TRIANGLE_STRIP);
            open = true;
          }
          // Heights and colours are worked out when a node is first drawn, and the packed bits,
          // lowest bit first, tell which are done. Both calls run between glBegin and glEnd, where
          // OpenGL allows little more than vertex and colour calls.
          if (again || !bit_set(d.primary_stat_z, k)) gridscope_zscalegridpoint(instance, k);
          if (again || !bit_set(d.primary_stat_color, k)) gridscope_colorpoint(&view, &d, histogram, column, j, k);
          glColor3f(d.primary_r[k], d.primary_g[k], d.primary_b[k]);
          glVertex3f(d.primary_x[k], d.primary_y[k], d.primary_z[k]);
        }
      }
      // Closed before the stop test, since a newer request may draw from there and cannot start
      // inside an open glBegin.
      if (open) glEnd();
      if (gsc_loop_stop(view, mark, i)) break;
    }
    // A destroyed view's arrays and context are gone: no further GL call.
    if (gsc_view_gone(view, mark)) return QZ_SUCCESS;
    // A newer request drew the view meanwhile; what is on screen is its drawing.
    if (view.plot_complete != 0) return QZ_SUCCESS;
  }
  if (d.grid_contour_mode == 1) {
    const int flags[4] = {0, view.contourlorez, view.contourhirez, view.contourfullrez};
    // List numbers are 1 to 3 for view 0 and 4 to 6 for view 1, so views do not collide and 0 is
    // not used.
    if (rez >= 1 && rez <= 3 && flags[rez] != 0) glCallList(static_cast<GLuint>(3 * instance + rez));
  }
  // The overlays follow the grid, so in flat 2D they paint over it. Where the depth test is on,
  // draped points pass it by their lift of 0.01.
  gridscope_drawpick(instance);
  gridscope_drawnavpick(instance);
  gridscope_drawsite(instance, rez);
  gridscope_drawroute(instance, rez);
  gridscope_drawvector(instance, rez);
  gridscope_drawnav(instance, rez);
  gridscope_drawarea(instance);
  gridscope_drawregion(instance);
  glDisable(GL_DEPTH_TEST);
  view.lastdrawrez = rez;
  return QZ_SUCCESS;
}

int gridscope_plotlow(size_t instance) {
  return request(instance, "gridscope_plotlow",
                 [&](const gsc_view_mark &) { return gridscope_plot(instance, GRIDSCOPE_REZ_LOW); });
}

int gridscope_plothigh(size_t instance) {
  return request(instance, "gridscope_plothigh",
                 [&](const gsc_view_mark &) { return gridscope_plot(instance, GRIDSCOPE_REZ_HIGH); });
}

int gridscope_plotfull(size_t instance) {
  return request(instance, "gridscope_plotfull",
                 [&](const gsc_view_mark &) { return gridscope_plot(instance, GRIDSCOPE_REZ_FULL); });
}

// Both passes belong to one request, so a newer one that finishes during the low pass also stops
// the high pass.
int gridscope_plotlowhigh(size_t instance) {
  return request(instance, "gridscope_plotlowhigh", [&](const gsc_view_mark &mark) {
    gridscope_plot(instance, GRIDSCOPE_REZ_LOW);
    if (gsc_view_gone(gridscope_views[instance], mark)) return QZ_SUCCESS;
    return gridscope_plot(instance, GRIDSCOPE_REZ_HIGH);
  });
}

// Skips the given view; a number that is no view, such as GRIDSCOPE_NVIEWS, redraws all active
// ones.
int gridscope_plotlowall(size_t instance) {
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (v != instance && gridscope_views[v].data.active != 0) gridscope_plotlow(v);
  return QZ_SUCCESS;
}

int gridscope_plothighall(size_t instance) {
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (v != instance && gridscope_views[v].data.active != 0) gridscope_plothigh(v);
  return QZ_SUCCESS;
}

// The low passes of the other views come first, so they all show a quick picture before the slower
// ones start.
int gridscope_plotlowhighall(size_t instance) {
  gridscope_plotlowall(instance);
  gridscope_plothighall(instance);
  return QZ_SUCCESS;
}

// The context is detached before it is destroyed, because GLX puts off destroying a current one.
// The reset comes last, after the arrays held by the view have been freed.
void gsc_release_view(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  if (view.glx_init != 0 && view.dpy != nullptr) {
    gridscope_glx_makecurrent(view.dpy, None, nullptr);
    gridscope_glx_destroycontext(view.dpy, view.glx_context);
  }
  view.glx_context = nullptr;
  view.glx_init = 0;
  gsc_free_primary(instance);
  gsc_free_secondary(instance);
  gsc_free_projections(instance);
  gridscope_reset(instance);
}

// Reports on standard error and returns success either way. Reading the error also clears it, so a
// later check does not report it again.
int gridscope_glerrorcheck(size_t instance, const char *sourcefile, int line, const char *sourcefunction) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR)
    std::fprintf(stderr, "GLerror: Instance:%zu %s:%d Function %s: OpenGL error: %s\n", instance, sourcefile, line,
                 sourcefunction, reinterpret_cast<const char *>(gluErrorString(error)));
  return QZ_SUCCESS;
}
