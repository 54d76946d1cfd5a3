// Helpers shared by the project sources.
#ifndef CROSSFIX_CROSSFIX_INTERNAL_HPP
#define CROSSFIX_CROSSFIX_INTERNAL_HPP

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "crossfix/crossfix_io.h"

namespace crossfix {

// A file written in memory and then put in place of the old one whole, so a
// failed or interrupted write leaves the previous version, and a reader
// never sees a half-written file.
class Replacement {
 public:
  explicit Replacement(std::string path) : path_(std::move(path)), f_(::open_memstream(&buf_, &len_)) {}
  Replacement(const Replacement &) = delete;
  Replacement &operator=(const Replacement &) = delete;
  ~Replacement() {
    if (f_ != nullptr) std::fclose(f_);
    std::free(buf_);
  }
  FILE *get() const { return f_; }
  // False when the text could not be written or put in place.
  bool commit();

 private:
  std::string path_;
  char *buf_ = nullptr;
  size_t len_ = 0;
  FILE *f_ = nullptr;
};

// Copies value into a text field; false when it does not fit whole.
bool set_text(char (&field)[CRFX_TEXT], const std::string &value);
// name, path, home, datadir and logfile from the path given to new or
// read; false when the name is empty or a field would overflow.
bool derive_names(const char *projectpath, crfx_project &project);
bool exists(const char *path);
// Keeps other sessions (a second interactive program, the merge tool) from
// opening the project whose data directory is datadir to change it, while
// owner has it open here: held until owner is closed or reset, or the
// process ends. False, holding nothing, when another session holds it; a
// file system that takes no locks holds nothing and gives true.
bool hold_project(const char *datadir, const crfx_project &owner);
// Lets go of what owner holds; crossfix_project_reset does it.
void release_project(const crfx_project &owner);
// The lines of a text, or of a text file read to its end, written here or
// on another system: without a leading byte-order mark, their line ends
// (LF, CR LF or a lone CR) or the blanks after their last word.
std::vector<std::string> text_lines(const std::string &text);
std::vector<std::string> text_lines(std::FILE *fp);

// Writes the open project. A failure is shown, and the edits stay counted
// as unsaved so the next autosave or the exit tries again; false then.
bool save_project();

// Crossing analysis helpers shared by the pickers.
void follow_selection(const crfx_crossing &c);
// A section of the project; null when either index is out of range.
const crfx_section *section_of(int file, int sec);
// The current crossing's file and section ids from c.
void copy_crossing_ids(const crfx_crossing &c);
// The current nav points and working offsets from tie t.
void load_tie(const crfx_tie &t);
// Makes crossing icrossing current with tie (the first when out of range,
// none when it has no ties) loaded into the working offsets.
void take_crossing(int icrossing, int tie);
// Moves the file selection to the crossing's file, keeping it when it is
// already one of the two.
void select_crossing_file(const crfx_crossing &c);
// The working offsets to the misfit minimum: 3-D, else the horizontal one.
void move_to_best(bool three_d);
// Loads the current crossing behind the "Loading crossing N..." message.
void load_with_message(int icrossing);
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
  virtual void text(void *, int, int, const char *, unsigned int, int) {}
  virtual void justify(void *, const char *text, int *width, int *ascent, int *descent);
  virtual void clip(void *, int, int, int, int) {}
};
PlotSink &plot_sink();
// Not owned; null restores the X layer.
void set_plot_sink(PlotSink *sink);

// Most contour vectors a list may hold; growth beyond fails as a failed
// reallocation would.
extern int contour_capacity_limit;

// Where the model plot placed a tie in its tie-offsets style.
struct TiePlace {
  int block_1 = -1, block_2 = -1;
  int index = -1;  // position in the plot, -1 not shown
};

// Model-plot state: the window's drawing resources, the zooms, and the
// geometry the last drawing left for the mouse.
struct ModelPlot {
  void *xgid = nullptr;
  int borders[4] = {0, 0, 0, 0};
  int width = 0, height = 0;
  int zoom = 0, zoom_start = 0, zoom_end = 0;
  int tiezoom = 0, tiezoom_start = 0, tiezoom_end = 0;
  int zoom_x1 = 0, zoom_x2 = 0;
  int xo = 50, yo_lon = 0, yo_lat = 0, yo_z = 0;
  double xscale = 0.0, yscale = 0.0, yzscale = 0.0;
  int start = 0, end = 0, count = 0;
  int tiestart = 0, tieend = 0, ntie = 0;
  int pickfile = -1, picksection = -1, picksnav = -1;
  std::vector<TiePlace> ties;  // crossing * CRFX_NTIE_MAX + tie
};
ModelPlot &modelplot();

// A longitude taken within half a turn of ref: the side of 180 (or of 0 in
// 0 to 360) that ref lies on. One without a number, or infinite, stays.
inline double lon_beside(double lon, double ref) {
  const double d = lon - ref;
  return std::fabs(d) > 180.0 && std::isfinite(d) ? lon - 360.0 * std::round(d / 360.0) : lon;
}

// The turn (0, or 360 either way) that takes section b's longitudes beside
// a's: sections either side of 180 lie a turn apart in their bounds.
inline double turn_between(const crfx_section &a, const crfx_section &b) {
  const double ma = 0.5 * (a.lonmin + a.lonmax), mb = 0.5 * (b.lonmin + b.lonmax);
  return lon_beside(mb, ma) - mb;
}

}  // namespace crossfix

// Draws the loaded crossing: mode 0 full, 1 drag, 2 zoom box started,
// 3 zoom box moved.
extern "C" {
void crossfix_naverr_plot(int plot_mode);
int crossfix_set_modelplot_graphics(void *xgid, const int *borders);
// Draws the current style now (the caller decides whether it is due).
void crossfix_modelplot_draw(void);
int crossfix_modelplot_pick(int x, int y);
int crossfix_modelplot_middlepick(int x, int y);
int crossfix_modelplot_setzoom(void);
int crossfix_modelplot_clearblock(void);
}

#endif
