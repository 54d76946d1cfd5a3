// Helpers shared by the project sources.
#ifndef CROSSFIX_CROSSFIX_INTERNAL_HPP
#define CROSSFIX_CROSSFIX_INTERNAL_HPP

#include <string>

#include "crossfix/crossfix_io.h"

namespace crossfix {

// Copies value into a text field; false when it does not fit whole.
bool set_text(char (&field)[CRFX_TEXT], const std::string &value);
// name, path, home, datadir and logfile from the path given to new or
// read; false when the name is empty or a field would overflow.
bool derive_names(const char *projectpath, crfx_project &project);
bool exists(const char *path);

// Crossing analysis helpers shared by the pickers.
void follow_selection(const crfx_crossing &c);
bool solve_survey_offsets();
bool modelplot_shown();
bool view_open();

// Where the crossing-analysis plot draws; the 2-D X layer unless replaced.
class PlotSink {
 public:
  virtual ~PlotSink() = default;
  virtual void fill(void *xg, int x, int y, int w, int h, unsigned int pixel, int style) = 0;
  virtual void rect(void *xg, int x, int y, int w, int h, unsigned int pixel, int style) = 0;
  virtual void line(void *xg, int x1, int y1, int x2, int y2, unsigned int pixel, int style) = 0;
};
// Not owned; null restores the X layer.
void set_plot_sink(PlotSink *sink);

// Most contour vectors a list may hold; growth beyond fails as a failed
// reallocation would.
extern int contour_capacity_limit;

}  // namespace crossfix

// Draws the loaded crossing: mode 0 full, 1 drag, 2 zoom box started,
// 3 zoom box moved.
extern "C" void crossfix_naverr_plot(int plot_mode);

#endif
