// The interactive program's windows: the decisions of the main window kept
// in plain functions (tested without a display), the window state and the
// callbacks that the widget tree attaches.
#ifndef CROSSFIX_CROSSFIX_GUI_HPP
#define CROSSFIX_CROSSFIX_GUI_HPP

#include <string>
#include <utility>
#include <vector>

#include "crossfix/crossfix_prog.h"

namespace crossfix::gui {

// ------------------------------------------------------- plain decisions

// Surveys as the list counts them: the count rises at each file whose
// survey equals the count so far.
int survey_count(const crfx_project &p);
// Blocks pair surveys s1 <= s2, numbered s2 (s2 + 1) / 2 + s1.
int block_number(int s1, int s2);
// The surveys of a block number; false for a negative number.
bool block_pair(int block, int &s1, int &s2);

const char *status_word(int status);
char crossing_char(int status);
const char *tie_mode_text(int mode);

// What the main list shows: header, lines and the line of the selection
// (-1 none).
struct ListContent {
  std::string header;
  std::vector<std::string> lines;
  int selected = -1;
};
ListContent list_content(const crfx_state &s, int block_select);

// The summary label's lines and the plain form echoed when verbose.
std::vector<std::string> summary_lines(const crfx_state &s);
std::string summary_plain(const crfx_state &s);
// A multi-line label in the compound-string syntax: one :t segment a line.
std::string label_lines_spec(const std::vector<std::string> &lines);

// Sensitivity of the main window's buttons, by widget name, in the order
// they are applied.
struct Flags {
  int work_mode = 0;  // crfx_naverr_mode
  bool visualization = false;
};
std::vector<std::pair<std::string, bool>> sensitivities(const crfx_state &s, const Flags &f);

// Interval scale snapping: the snapped value; max is updated.
int snap_interval(int value, int &max);
// Section-soundings scale range: the new maximum.
int soundings_maximum(int value, int min, int max);

// The import format id typed in the format field into format. Text with no
// number leaves format as it was; false for a number that is not a whole
// int (past an int, or followed by more than blanks).
bool format_field_value(const std::string &text, int &format);

// One item of the resource-setting callback's data.
struct SetValue {
  std::string widget, resource, value;
};
constexpr int kSetValuesMaxItems = 1024;
constexpr const char *kSetValuesSyntax =
    "Callback Error (BxSetValuesCB):\n\tSyntax Error - specify BxSetValuesCB data as\n\t    <Widget Name>.<Resource> = "
    "<Value>\n";
// Items of text; syntax_errors counts the syntax messages due.
std::vector<SetValue> parse_set_values(const char *text, int &syntax_errors);

// Keys crossing * 100 + tie of the ties listed in sorted order (largest
// error first).
std::vector<int> sorted_tie_keys(const crfx_state &s);

// The state of the window side (not saved).
struct GuiFlags {
  int block_select = -1;
  int modelplot = 0;
  int visualization = 0;
  int fileselection_mode = 0;
  int format = 0;
  int bias_mode = 0;
};
GuiFlags &flags();

// The model-plot window's label.
void modelplot_label();

// The 3-D view's display projection for a grid (mode, id).
struct DisplayProjection {
  int mode = 0;
  std::string id;
};
DisplayProjection display_projection(int grid_mode, const std::string &grid_id, double xmin, double xmax, double ymin,
                                     double ymax);
// One line of a section's navigation file.
struct NavRecord {
  double time_d = 0, lon = 0, lat = 0, heading = 0, speed = 0, sensordepth = 0;
  double port_lon = 0, port_lat = 0, stbd_lon = 0, stbd_lat = 0;
};
// The records up to the first line that does not convert; none when the
// file cannot be opened.
std::vector<NavRecord> read_nav_file(const std::string &path);

// Writes an open project with unsaved edits, then ends the process.
[[noreturn]] void exit_program(int status);

}  // namespace crossfix::gui

extern "C" {

int do_globaltie_listed(int ifile, int isection);
int crossfix_tie_compare(const void *a, const void *b);
// The crossing-analysis window's two labels.
void do_naverr_status_update(void);
void do_naverr_offsets_update(void);
// The 3-D view link.
int crossfix_open_visualization(int adjusted);
int crossfix_dismiss_visualization(void);
int crossfix_reset_visualization_navties(void);
int crossfix_visualization_selectcrossingfromroute(int icrossing, int itie);
int crossfix_visualization_selectcrossingfromnav(int ifile1, int isection1, int ifile2, int isection2);
void do_view_picks_update_view(void);
void do_visualize_sensitivity(void);
}

#endif
