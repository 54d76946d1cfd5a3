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

}  // namespace crossfix

#endif
